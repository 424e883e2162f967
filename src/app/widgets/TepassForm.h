#pragma once

#include "session/UserAccounts.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class Session;

// "增加用户、设置权限、密码": an administrator keeps every user (name,
// password, job title, right); anybody else changes the own name and
// password. Changes are written by "&S保存"; a deletion at once.
class TepassForm : public QDialog {
    Q_OBJECT
public:
    explicit TepassForm(Session& session, QWidget* parent = nullptr);

    const UserAccounts& accounts() const { return m_accounts; }
    int currentRow() const { return m_current; }

    void addClick();    // "&A增加"
    void editClick();   // "&E修改"
    void saveClick();   // "&S保存"
    void deleteClick(); // "&D删除"

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reload();
    void fillGrid();
    void showRow(int row);
    void selectRow(int row);
    void updateGridRow(int row);
    void passwordEdited(const QString& text);

    Session& m_session;
    UserAccounts m_accounts;
    int m_current = -1;
    bool m_showing = false;             // filling the fields, not the user typing
    bool m_passwordPlaceholder = false; // the password box shows a stand-in for a stored password

    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_jobLabel = nullptr;
    QLineEdit* m_job = nullptr;
    QLabel* m_rightLabel = nullptr;
    QComboBox* m_right = nullptr;
    QLabel* m_rightNote = nullptr;
    QTableWidget* m_grid = nullptr;
};
