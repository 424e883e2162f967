#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class CalendarButton;
class FormRecordsPanel;
class IssueCommands;
class Tsetlm_Form;
struct IssueOutcome;
struct OrderSnapshot;
class TepassForm;
class TJhForm;
class TzpForm;
class TSpForm;
class TtmForm;
class Tsjbk_form;
class Tsjhf_form;
class Txhdwform;
class OrderHeaderPanel;
class ItemLookupPanel;
class OrderLinesPanel;
class ProjectTreePanel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QWidget;
class Session;
class ShownRow;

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
    // Enables the menu items and the commands that need 管理 by the current
    // user's right (done at login).
    void applyRights();

    QMenu* tjpop() const { return m_tjpop; }
    QMenu* xtpop() const { return m_xtpop; }
    // The item of either pop-up menu with the given identifier: the window it
    // opens ("TcbtjForm", "Tsjbk_form", ...) or, for items that open no window,
    // "help", "vehicles" or "calculator".
    QAction* menuAction(const QString& id) const;
    static QString menuActionName(const QString& id);
    CalendarButton* kp() const;
    QLineEdit* kpdate() const;
    QLineEdit* shdno() const;
    QLineEdit* jedx() const;
    QTabWidget* pageControl() const { return m_pages; }
    QWidget* leftPanel() const { return m_leftPanel; }
    ProjectTreePanel* treePanel() const { return m_tree; }
    OrderHeaderPanel* headerPanel() const { return m_header; }
    OrderLinesPanel* linesPanel() const { return m_lines; }
    FormRecordsPanel* recordsPanel() const { return m_records; }
    // "材料资料", created once on first use and kept with its mode and search.
    TSpForm* materialsWindow();
    // "进货入库" and "支票打印", created once on first use.
    TJhForm* stockInWindow();
    TzpForm* chequeWindow();
    IssueCommands& issueCommands() const { return *m_issue; }
    // The version of the shown node's order, shared by the header and the lines.
    ShownRow* shownOrder() const { return m_order; }
    // What the window does when it becomes active: other workstations'
    // changes of the shown order and of the forms are read.
    void showOtherWorkstationsChanges();

    // Writes what the user typed into the order (header and lines) and into
    // the lines of the records tab; every command that leaves or acts on the
    // order runs this first. False when something was refused (the user was
    // told); `typedValueRefused` then tells a typed value that was refused
    // (its field keeps the text and the focus) from a database error.
    bool postPendingEdits(bool* typedValueRefused = nullptr);
    // The order tab as it stands, for issuing (pending edits are written first).
    OrderSnapshot orderSnapshot();
    // "以后打印&L", "送货单打印&P", "工程单打印&C" and the hidden "送货单预览打印&V".
    void issue(IssueOutcome (IssueCommands::*command)(const OrderSnapshot&));

    // Whether the activation handler has opened the shared queries.
    bool sharedQueriesOpened() const { return m_sharedOpened; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // An item of a pop-up menu; an entry without a caption is a separator.
    struct MenuEntry {
        QString id; // the action's objectName is menuActionName(id)
        QString caption;
        bool adminOnly = false;
        bool hidden = false;
        std::function<void()> open; // empty: the window is not part of this build yet
        QAction* action = nullptr;
    };

    void buildUi();
    QMenu* buildMenu(const QString& objectName, std::vector<MenuEntry>& entries);
    void onActivated();
    void openSharedQueries();
    void showNextNumber();
    void selectNode(int psid);
    // The database was replaced (a restore): every view reads it again.
    void reloadAll();
    void openHelp();
    // Shows a report window ("TcbdzdForm", ...) modally and maximized.
    void openReport(const QString& className);
    void startCalculator();
    void showAbout();
    // The status bar: who is logged in and where the data lies.
    void showSessionStatus();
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
    ProjectTreePanel* m_tree = nullptr;
    OrderHeaderPanel* m_header = nullptr;
    ItemLookupPanel* m_itemLookup = nullptr;
    OrderLinesPanel* m_lines = nullptr;
    FormRecordsPanel* m_records = nullptr;
    ShownRow* m_order = nullptr;
    Tsetlm_Form* m_columns = nullptr;
    std::unique_ptr<IssueCommands> m_issue;
    QPushButton* m_printDelivery = nullptr;
    QPushButton* m_printWorkOrder = nullptr;
    QPushButton* m_printLater = nullptr;
    QPushButton* m_previewPrint = nullptr;
    QPushButton* m_columnsButton = nullptr;
    QPushButton* m_stockInButton = nullptr;
    QPushButton* m_chequeButton = nullptr;
    QLabel* m_userStatus = nullptr;
    QLabel* m_dataStatus = nullptr;
    bool m_sharedOpened = false;
    TepassForm* m_epass = nullptr;
    TSpForm* m_spForm = nullptr;
    TtmForm* m_tm = nullptr;
    Tsjbk_form* m_sjbk = nullptr;
    Tsjhf_form* m_sjhf = nullptr;
    Txhdwform* m_xhdw = nullptr;
    TJhForm* m_jh = nullptr;
    TzpForm* m_zp = nullptr;
};
