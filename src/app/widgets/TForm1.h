#pragma once

#include <QMainWindow>

#include <functional>
#include <vector>

class QAction;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;
class Session;

// The main window: the hub from which every other window is opened. It
// assembles the panels of the working order and the records tab, holds the
// two pop-up menus and runs the start-up and close-down steps.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(Session& session, QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the login window modally. False when the login was abandoned: the
    // program then ends without any backup.
    bool runLogin();
    // The start-up steps after a successful login (tree, date, number, day folder).
    void prepareAfterLogin();

    QMenu* tjpop() const { return m_tjpop; }
    QMenu* xtpop() const { return m_xtpop; }
    QDateEdit* kp() const { return m_kp; }
    QLineEdit* kpdate() const { return m_kpdate; }
    QLineEdit* shdno() const { return m_shdno; }
    QLineEdit* jedx() const { return m_jedx; }
    QTabWidget* pageControl() const { return m_pages; }
    QWidget* leftPanel() const { return m_leftPanel; }

    // The approval date written as 2024年03月05日.
    static QString dateText(const QDate& date);

    // Whether the activation handler has opened the shared queries.
    bool sharedQueriesOpened() const { return m_sharedOpened; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct MenuEntry {
        QString caption;
        bool adminOnly = false;
        bool hidden = false;
        std::function<void()> open; // empty: the window is not part of this build yet
        QAction* action = nullptr;
    };

    void buildUi();
    QMenu* buildMenu(const QString& objectName, std::vector<MenuEntry>& entries);
    void applyRights();
    void onActivated();
    void openSharedQueries();
    void showNextNumber();
    void openHelp();
    void startCalculator();
    void showAbout();
    // Runs one start-up step; an error is shown and stops the steps after it.
    bool step(const std::function<void()>& f);

    Session& m_session;
    std::vector<MenuEntry> m_tjEntries;
    std::vector<MenuEntry> m_xtEntries;
    QMenu* m_tjpop = nullptr;
    QMenu* m_xtpop = nullptr;
    QTabWidget* m_pages = nullptr;
    QWidget* m_leftPanel = nullptr;
    QCheckBox* m_showTree = nullptr;
    QDateEdit* m_kp = nullptr;
    QLineEdit* m_kpdate = nullptr;
    QLineEdit* m_shdno = nullptr;
    QLineEdit* m_jedx = nullptr;
    QPushButton* m_printDelivery = nullptr;
    QPushButton* m_printWorkOrder = nullptr;
    QPushButton* m_printLater = nullptr;
    bool m_sharedOpened = false;
};
