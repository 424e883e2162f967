#include "app/widgets/TForm1.h"

#include "app/widgets/TAboutForm.h"
#include "app/widgets/TepassForm.h"
#include "app/widgets/TloginForm.h"
#include "app/widgets/Tsjbk_form.h"
#include "app/widgets/Tsjhf_form.h"
#include "cheques/widgets/TzpForm.h"
#include "data/Clock.h"
#include "data/Database.h"
#include "data/Numbering.h"
#include "forms/ColumnSettings.h"
#include "forms/FormPrinting.h"
#include "forms/IssueCommands.h"
#include "forms/widgets/FormLinesGrid.h"
#include "forms/widgets/FormRecordsPanel.h"
#include "forms/widgets/TSprnForm.h"
#include "forms/widgets/Tsetlm_Form.h"
#include "invoices/widgets/TfpglForm.h"
#include "masterdata/widgets/TSpForm.h"
#include "masterdata/widgets/TtmForm.h"
#include "masterdata/widgets/Txhdwform.h"
#include "orders/OrderLines.h"
#include "orders/widgets/ItemLookupPanel.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/OrderLinesPanel.h"
#include "orders/widgets/ProjectTreePanel.h"
#include "reports/ReportDescription.h"
#include "reports/widgets/ReportWindow.h"
#include "session/Backup.h"
#include "session/DataFolder.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "session/ShownRow.h"
#include "stock/widgets/TJhForm.h"
#include "ui/CalendarButton.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

TForm1::TForm1(Session& session, QWidget* parent) : QMainWindow(parent), m_session(session)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("澄砚出版印刷管理软件V1.8 专业版"));
    // The windows opened from the menus are created once and keep their state.
    m_epass = new TepassForm(m_session, this);
    m_sjbk = new Tsjbk_form(m_session, this);
    m_xhdw = new Txhdwform(m_session, this);
    m_sjhf = new Tsjhf_form(m_session, this);
    m_columns = new Tsetlm_Form(m_session, this);
    m_issue = std::make_unique<IssueCommands>(m_session);
    // The hidden preview command lets the user choose a print format for the stored form.
    m_issue->setChooseFormat([this](const QString& number) {
        QString error;
        if (auto data = FormPrinter(m_session).loadStoredForm(number, &error))
            TSprnForm(m_session, *data, this).exec();
        else
            m_session.dialogs().message(QStringLiteral("信息"), error, DialogService::Icon::Exclamation);
    });
    buildUi();
    connect(&m_session, &Session::databaseReplaced, this, &TForm1::reloadAll);
}

TForm1::~TForm1() = default;

CalendarButton* TForm1::kp() const
{
    return m_header->kp();
}

QLineEdit* TForm1::kpdate() const
{
    return m_header->kpdate();
}

QLineEdit* TForm1::jedx() const
{
    return m_lines->jedx();
}

QLineEdit* TForm1::shdno() const
{
    return m_header->shdno();
}

void TForm1::buildUi()
{
    auto* central = new QWidget(this);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 4);

    // Left panel: the project tree and its four buttons.
    m_leftPanel = new QWidget(central);
    m_leftPanel->setObjectName(QStringLiteral("leftPanel"));
    m_leftPanel->setFixedWidth(225);
    auto* leftLayout = new QVBoxLayout(m_leftPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_tree = new ProjectTreePanel(m_session, m_leftPanel);
    leftLayout->addWidget(m_tree);
    outer->addWidget(m_leftPanel);
    connect(m_tree, &ProjectTreePanel::nodeSelected, this, &TForm1::selectNode);
    m_tree->setLeaveGuard([this] { return postPendingEdits(); });

    // Centre: the two tabs, with the three buttons level with them at the right.
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(m_pages, 1);

    auto* corner = new QWidget(m_pages);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 4, 2);
    auto* reportsButton = new QPushButton(QStringLiteral("统计报表 &R"), corner);
    reportsButton->setObjectName(QStringLiteral("tjbbButton"));
    auto* systemButton = new QPushButton(QStringLiteral("系统 &S"), corner);
    systemButton->setObjectName(QStringLiteral("xtButton"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭 &X"), corner);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    for (QPushButton* b : {reportsButton, systemButton, closeButton}) {
        b->setFocusPolicy(Qt::NoFocus);
        cornerLayout->addWidget(b);
    }
    m_pages->setCornerWidget(corner, Qt::TopRightCorner);

    // Tab 1: the working order.
    auto* orderTab = new QWidget(m_pages);
    orderTab->setObjectName(QStringLiteral("TabSheet1"));
    auto* orderLayout = new QVBoxLayout(orderTab);

    m_header = new OrderHeaderPanel(m_session, orderTab);
    orderLayout->addWidget(m_header);
    m_lines = new OrderLinesPanel(m_session, orderTab);
    m_itemLookup = new ItemLookupPanel(m_session, *m_lines, orderTab);
    m_lines->setMaterialsOpener([this](const QString& mode) { materialsWindow()->openInMode(mode); });
    orderLayout->addWidget(m_itemLookup);
    orderLayout->addWidget(m_lines, 1);
    // One version for the node's order: the header reads it with its row,
    // and when another workstation moved it the header reads its row again
    // before the lines read theirs.
    m_order = new ShownRow(m_session, VersionedRow::Order, this);
    m_header->setShownOrder(m_order);
    m_lines->setShownOrder(m_order);
    // The header is saved when the focus goes into the lines grid.
    connect(m_lines, &OrderLinesPanel::entered, m_header, &OrderHeaderPanel::save);
    connect(m_tree, &ProjectTreePanel::nodeRenamed, this, &TForm1::selectNode);

    auto* bottomBar = new QHBoxLayout;
    m_showTree = new QCheckBox(QStringLiteral("显示类别"), orderTab);
    m_showTree->setObjectName(QStringLiteral("xslb"));
    m_showTree->setChecked(true);
    connect(m_showTree, &QCheckBox::toggled, m_leftPanel, &QWidget::setVisible);
    m_printDelivery = new QPushButton(QStringLiteral("送货单打印&P"), orderTab);
    m_printDelivery->setObjectName(QStringLiteral("printDeliveryButton"));
    m_printWorkOrder = new QPushButton(QStringLiteral("工程单打印&C"), orderTab);
    m_printWorkOrder->setObjectName(QStringLiteral("printWorkOrderButton"));
    m_printLater = new QPushButton(QStringLiteral("以后打印&L"), orderTab);
    m_printLater->setObjectName(QStringLiteral("printLaterButton"));
    // Shown, unlike the edition it follows: through the format choice a shop
    // reaches the designer and fits its delivery note to its own paper.
    m_previewPrint = new QPushButton(QStringLiteral("送货单预览打印&V"), orderTab);
    m_previewPrint->setObjectName(QStringLiteral("previewPrintButton"));
    m_columnsButton = new QPushButton(QStringLiteral("设置显示栏目"), orderTab);
    m_columnsButton->setObjectName(QStringLiteral("setlmButton"));
    // Stock-in and cheques, for the 管理 right.
    m_stockInButton = new QPushButton(QStringLiteral("进货入库&J"), orderTab);
    m_stockInButton->setObjectName(QStringLiteral("jhButton"));
    m_chequeButton = new QPushButton(QStringLiteral("支票打印&Z"), orderTab);
    m_chequeButton->setObjectName(QStringLiteral("zpButton"));
    connect(m_stockInButton, &QPushButton::clicked, this, [this] {
        if (postPendingEdits())
            stockInWindow()->exec();
    });
    connect(m_chequeButton, &QPushButton::clicked, this, [this] {
        if (postPendingEdits())
            chequeWindow()->exec();
    });
    bottomBar->addWidget(m_showTree);
    bottomBar->addWidget(m_columnsButton);
    bottomBar->addWidget(m_stockInButton);
    bottomBar->addWidget(m_chequeButton);
    bottomBar->addStretch();
    for (QPushButton* b : {m_previewPrint, m_printDelivery, m_printWorkOrder, m_printLater})
        bottomBar->addWidget(b);
    connect(m_printLater, &QPushButton::clicked, this, [this] { issue(&IssueCommands::printLater); });
    connect(m_printDelivery, &QPushButton::clicked, this, [this] { issue(&IssueCommands::printDeliveryNote); });
    connect(m_printWorkOrder, &QPushButton::clicked, this, [this] { issue(&IssueCommands::printWorkOrder); });
    connect(m_previewPrint, &QPushButton::clicked, this, [this] { issue(&IssueCommands::previewPrint); });
    connect(m_columnsButton, &QPushButton::clicked, m_columns, &QDialog::exec);
    orderLayout->addLayout(bottomBar);
    m_pages->addTab(orderTab, QStringLiteral("项目出版(图)审批单"));

    // Tab 2: the issued approval forms of the current project.
    auto* recordsTab = new QWidget(m_pages);
    recordsTab->setObjectName(QStringLiteral("TabSheet2"));
    auto* recordsLayout = new QVBoxLayout(recordsTab);
    recordsLayout->setContentsMargins(0, 0, 0, 0);
    m_records = new FormRecordsPanel(m_session, recordsTab);
    recordsLayout->addWidget(m_records);
    // Column settings confirmed in their window apply to both line grids at once.
    connect(m_columns, &Tsetlm_Form::settingsApplied, m_lines, &OrderLinesPanel::applyColumnSettings);
    connect(m_columns, &Tsetlm_Form::settingsApplied, m_records, &FormRecordsPanel::applyColumnSettings);
    m_pages->addTab(recordsTab, QStringLiteral("项目出版(图)审批单记录"));

    setCentralWidget(central);

    m_userStatus = new QLabel(this);
    m_userStatus->setObjectName(QStringLiteral("userStatus"));
    m_dataStatus = new QLabel(this);
    m_dataStatus->setObjectName(QStringLiteral("dataStatus"));
    statusBar()->addWidget(m_userStatus);
    statusBar()->addWidget(m_dataStatus, 1);
    showSessionStatus();

    // Pop-up menus. The order of the items is the order the shop knows; every
    // item is found by its identifier (the window it opens).
    m_tjEntries = {
        {QStringLiteral("TcbtjForm"), QStringLiteral("项目出版统计表"), false, false,
         [this] { openReport(QStringLiteral("TcbtjForm")); }},
        {QStringLiteral("TzlfsForm"), QStringLiteral("出版资料发送登记表"), false, false,
         [this] { openReport(QStringLiteral("TzlfsForm")); }},
        {QStringLiteral("TxsdForm"), QStringLiteral("校审单归档"), false, false,
         [this] { openReport(QStringLiteral("TxsdForm")); }},
        {},
        {QStringLiteral("TcbdzdForm"), QStringLiteral("出版对账单"), true, false,
         [this] { openReport(QStringLiteral("TcbdzdForm")); }},
        {QStringLiteral("TcbhzForm"), QStringLiteral("出版汇总表"), true, false,
         [this] { openReport(QStringLiteral("TcbhzForm")); }},
        {},
        {QStringLiteral("TctdzdForm"), QStringLiteral("出图对账单"), true, false,
         [this] { openReport(QStringLiteral("TctdzdForm")); }},
        {QStringLiteral("TcthzForm"), QStringLiteral("出图汇总表"), true, false,
         [this] { openReport(QStringLiteral("TcthzForm")); }},
        {},
        {QStringLiteral("TfltjForm"), QStringLiteral("分类统计表"), true, false,
         [this] { openReport(QStringLiteral("TfltjForm")); }},
        {},
        {QStringLiteral("Ttj_Form"), QStringLiteral("送货单统计"), true, false,
         [this] { openReport(QStringLiteral("Ttj_Form")); }},
        {QStringLiteral("Tlrform"), QStringLiteral("利润统计"), true, false,
         [this] { openReport(QStringLiteral("Tlrform")); }},
        {},
        {QStringLiteral("TJhForm"), QStringLiteral("进货入库"), true, false, [this] { stockInWindow()->exec(); }},
        {QStringLiteral("TkcbjForm"), QStringLiteral("库存报警查询"), true, false,
         [this] { openReport(QStringLiteral("TkcbjForm")); }},
        {QStringLiteral("TjhdzForm"), QStringLiteral("进货对账单"), true, false,
         [this] { openReport(QStringLiteral("TjhdzForm")); }},
    };
    m_xtEntries = {
        {QStringLiteral("help"), QStringLiteral("帮助"), false, false, [this] { openHelp(); }},
        {},
        {QStringLiteral("TepassForm"), QStringLiteral("用户管理"), false, false, [this] { m_epass->exec(); }},
        {QStringLiteral("Txhdwform"), QStringLiteral("公司资料"), true, false, [this] { m_xhdw->exec(); }},
        {QStringLiteral("TSpForm"), QStringLiteral("材料资料"), true, false, [this] { materialsWindow()->exec(); }},
        {QStringLiteral("TfpglForm"), QStringLiteral("发票管理"), false, false,
         [this] {
             auto* w = findChild<TfpglForm*>();
             (w ? w : new TfpglForm(m_session, this))->exec();
         }},
        {QStringLiteral("vehicles"), QStringLiteral("车牌资料"), false, true, {}},
        {},
        {QStringLiteral("Tsjbk_form"), QStringLiteral("数据备份"), false, false, [this] { m_sjbk->exec(); }},
        {QStringLiteral("Tsjhf_form"), QStringLiteral("数据恢复"), true, false, [this] { m_sjhf->exec(); }},
        {},
        {QStringLiteral("calculator"), QStringLiteral("计算器"), false, false, [this] { startCalculator(); }},
        {QStringLiteral("TAboutForm"), QStringLiteral("关于"), false, false, [this] { showAbout(); }},
    };
    m_tjpop = buildMenu(QStringLiteral("tjpop"), m_tjEntries);
    m_xtpop = buildMenu(QStringLiteral("xtpop"), m_xtEntries);
    applyRights();

    connect(reportsButton, &QPushButton::clicked, this, [this] { m_tjpop->popup(QCursor::pos()); });
    connect(systemButton, &QPushButton::clicked, this, [this] { m_xtpop->popup(QCursor::pos()); });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

QMenu* TForm1::buildMenu(const QString& objectName, std::vector<MenuEntry>& entries)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(objectName);
    for (MenuEntry& e : entries) {
        if (e.caption.isEmpty()) {
            e.action = menu->addSeparator();
            continue;
        }
        e.action = menu->addAction(e.caption);
        e.action->setObjectName(menuActionName(e.id));
        e.action->setVisible(!e.hidden);
        if (e.open)
            connect(e.action, &QAction::triggered, this, [this, open = e.open] {
                if (postPendingEdits())
                    open();
            });
    }
    return menu;
}

TSpForm* TForm1::materialsWindow()
{
    if (!m_spForm) {
        m_spForm = new TSpForm(m_session, this);
        m_spForm->setChooser(QStringLiteral("xz"),
                             [this](const Material& m) { return m_lines->chooseItem(m.values()); });
        m_spForm->setLabelsOpener([this](const Material& m) {
            if (!m_tm)
                m_tm = new TtmForm(m_session, m_spForm);
            m_tm->setMaterial(masterdata::LabelMaterial::fromRecord(m.values()));
            m_tm->exec();
        });
    }
    return m_spForm;
}

TJhForm* TForm1::stockInWindow()
{
    if (!m_jh) {
        m_jh = new TJhForm(m_session, this);
        // The price list picks an item for the current stock-in line.
        m_jh->setMaterialsOpener([this](const QString& mode) {
            materialsWindow()->setChooser(mode, [this](const Material& m) { return m_jh->chooseItem(m.values()); });
            materialsWindow()->openInMode(mode);
        });
    }
    return m_jh;
}

TzpForm* TForm1::chequeWindow()
{
    if (!m_zp)
        m_zp = new TzpForm(m_session, this);
    return m_zp;
}

QString TForm1::menuActionName(const QString& id)
{
    return QStringLiteral("menu_") + id;
}

QAction* TForm1::menuAction(const QString& id) const
{
    return findChild<QAction*>(menuActionName(id));
}

void TForm1::openReport(const QString& className)
{
    // Each report window is made once and keeps its boxes and rows while the program runs.
    auto* window = findChild<reports::ReportWindow*>(className);
    if (!window) {
        const reports::ReportDescription* description = reports::findReport(className);
        if (!description)
            return;
        window = new reports::ReportWindow(m_session, *description, this);
    }
    window->execMaximized();
}

void TForm1::applyRights()
{
    const bool admin = m_session.user().isAdmin();
    for (auto* entries : {&m_tjEntries, &m_xtEntries})
        for (MenuEntry& e : *entries)
            if (!e.caption.isEmpty())
                e.action->setEnabled(bool(e.open) && (!e.adminOnly || admin));
    // The invoice records are the office's: 管理 and 财务.
    menuAction(QStringLiteral("TfpglForm"))->setEnabled(admin || m_session.user().isFinance());
    m_columnsButton->setEnabled(admin);
    m_stockInButton->setEnabled(admin);
    m_chequeButton->setEnabled(admin);
}

void TForm1::showSessionStatus()
{
    const CurrentUser& user = m_session.user();
    m_userStatus->setText(
        m_session.loggedIn()
            ? QStringLiteral("用户：%1（%2）").arg(user.name, user.right.isEmpty() ? rights::operation() : user.right)
            : QString());
    m_dataStatus->setText(m_session.dataLocation());
}

bool TForm1::runLogin()
{
    TloginForm login(m_session, this);
    if (login.exec() != QDialog::Accepted)
        return false;
    applyRights();
    showSessionStatus();
    return true;
}

bool TForm1::step(const std::function<void()>& f)
{
    try {
        return reportingErrors(m_session.dialogs(), f);
    } catch (const std::exception& e) {
        m_session.dialogs().error(QString::fromUtf8(e.what()));
    }
    return false;
}

void TForm1::prepareAfterLogin()
{
    const QDate today = m_session.clock().today();
    const bool ok = step([&] {
                        m_tree->build();
                        m_tree->tree()->setFocus();
                        m_tree->selectFirstLeaf();
                        // Before any node is selected, the records tab lists all forms.
                        if (!m_tree->tree()->currentItem())
                            m_records->showAll();
                    }) &&
                    step([&] {
                        kp()->setDate(today);
                        m_pages->setCurrentIndex(0);
                        kpdate()->setText(OrderHeaderPanel::dateText(kp()->date()));
                    }) &&
                    step([&] {
                        showNextNumber();
                        // The first focus stays on the tree: keys typed ahead
                        // of the window (an Enter left over from the login)
                        // then never reach a header field, where Enter would
                        // jump into the date text and select it.
                        m_tree->tree()->setFocus();
                    }) &&
                    step([&] {
                        m_records->setDefaultDates(today);
                        m_lines->setTypes(PriceList(m_session.db()).types());
                        // The stored column choice is shown from the start.
                        const auto shown = ColumnSettings(m_session.db()).read();
                        m_lines->applyColumnSettings(shown);
                        m_records->applyColumnSettings(shown);
                    });
    Q_UNUSED(ok);
    // The day folder is prepared in any case, so that the copy at close has a place.
    m_session.setDayBackupFolder(datafolder::prepareDayFolder(m_session.dataDir(), today));
}

void TForm1::showNextNumber()
{
    Database& db = m_session.db();
    shdno()->setText(::showNextNumber(db, m_session.clock(), DocumentNumbering::Series::ApprovalForm,
                                      m_session.company().numbering()));
}

void TForm1::selectNode(int psid)
{
    // Pending edits of the node being left are written first.
    m_header->save();
    m_lines->postPending();
    m_header->load(psid);
    m_lines->load(m_header->psid(), m_header->nodeName());
    if (m_header->psid() > 0)
        m_records->showNode(m_header->nodeName());
    else
        m_records->showAll();
}

bool TForm1::postPendingEdits(bool* typedValueRefused)
{
    FormLinesGrid* formLines = m_records->linesGrid();
    // Typed values first, so that a refused one stops before anything is written.
    const bool accepted =
        m_header->checkTypedValues() && m_lines->grid()->commitEditor() && formLines->grid()->commitEditor();
    if (typedValueRefused)
        *typedValueRefused = !accepted;
    return accepted && m_header->save() && m_lines->postPending() && formLines->post();
}

OrderSnapshot TForm1::orderSnapshot()
{
    OrderSnapshot s;
    s.psid = m_header->psid();
    s.nodeName = m_header->nodeName();
    s.header = m_header->values();
    s.shownNumber = shdno()->text();
    s.dateText = kpdate()->text();
    s.date = kp()->date();
    s.capitalsText = jedx()->text();
    return s;
}

void TForm1::issue(IssueOutcome (IssueCommands::*command)(const OrderSnapshot&))
{
    if (m_header->psid() == 0)
        return;
    // What the user typed is written first; a refused value stops the command.
    if (!postPendingEdits())
        return;
    // The form copies the order as this window shows it: not when another
    // workstation changed the order since it was read.
    if (m_order->refuseIfMoved(QStringLiteral("审批单没有开出")))
        return;
    const IssueOutcome outcome = ((*m_issue).*command)(orderSnapshot());
    if (!outcome.nextNumber.isEmpty())
        shdno()->setText(outcome.nextNumber);
    if (!outcome.stored)
        return;
    m_header->load(m_header->psid());
    m_lines->reload();
    m_records->reload();
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        onActivated();
}

void TForm1::onActivated()
{
    if (!m_session.loggedIn())
        return;
    kp()->setDate(m_session.clock().today());
    if (!m_sharedOpened)
        openSharedQueries();
    showOtherWorkstationsChanges();
}

void TForm1::showOtherWorkstationsChanges()
{
    // A line typed into and not written yet stays as it is: reading the
    // order again would throw it away. Its save rests on the version the
    // window shows, so it is refused with who changed the order and when,
    // and the order is read again then. Typed header fields survive a
    // reload where the other workstation left the field as it was.
    if (!m_lines->hasPendingEdits())
        m_order->reloadIfMoved();
    m_records->reloadIfFormsChanged();
}

void TForm1::openSharedQueries()
{
    // Opened once per run; later activations leave them as they are. The
    // header's pick lists are read the first time each one opens.
    m_sharedOpened = true;
    step([&] { m_records->loadPickLists(); });
    // The company record that printing and numbering use from now on.
    if (!m_session.company().isEditing())
        step([&] { m_session.company().reload(); });
}

void TForm1::openHelp()
{
    // The help document lies in the data folder; nothing is shown when it or
    // an application for it is missing.
    for (const char* name : {"帮助.doc", "帮助.html"}) {
        const QString path = m_session.dataFile(QString::fromUtf8(name));
        if (m_session.dialogs().openDocument(path))
            return;
    }
}

void TForm1::startCalculator()
{
    m_session.dialogs().startProgram({QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
                                      QStringLiteral("mate-calc"), QStringLiteral("galculator"),
                                      QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc"),
                                      QStringLiteral("calc.exe")});
}

void TForm1::showAbout()
{
    TAboutForm about(this);
    about.exec();
}

void TForm1::reloadAll()
{
    step([&] {
        m_tree->build();
        m_tree->selectFirstLeaf();
        if (!m_tree->tree()->currentItem())
            selectNode(0);
        showNextNumber();
        m_lines->setTypes(PriceList(m_session.db()).types());
        m_records->loadPickLists();
    });
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // What the user typed is written before the copy is made. A refused typed
    // value keeps the window open on the field to correct; a database error
    // has been shown and does not keep the program from ending.
    bool refused = false;
    if (!postPendingEdits(&refused) && refused) {
        event->ignore();
        return;
    }
    // The copy of the database into the day's folder; nothing when the login was abandoned.
    backup::copyAtClose(m_session);
    QMainWindow::closeEvent(event);
}
