#pragma once

#include "session/Login.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class Session;

// "登录": asks who is working before the main window appears. Accepted on a
// successful login (the session then holds the current user), rejected by
// "&X 退出".
class TloginForm : public QDialog {
    Q_OBJECT
public:
    explicit TloginForm(Session& session, QWidget* parent = nullptr);

    QComboBox* userBox() const { return m_user; }
    QLineEdit* passwordBox() const { return m_password; }

    // "&L 登录": checks the typed name and password and accepts the window,
    // or says why not.
    void logIn();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadUsers();
    void chooseUser(int index);
    // "密码不正确,请重新输入!" with the password box emptied and focused.
    void refuse();

    Session& m_session;
    QList<UserRecord> m_users;
    int m_selected = 0;
    QComboBox* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_exit = nullptr;
    bool m_closingByButton = false;
    login::Throttle m_throttle;
};
