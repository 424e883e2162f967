/*
 * A dialog that shows one report. It builds the date, category, department and extra pick boxes
 * and the buttons from the description, runs a ReportQuery on demand, and feeds the rows into a
 * paged LazyQueryModel or, for cross tables, an in-memory RecordTableModel. m_chosen names the
 * report that runQuery executes, m_description the report whose columns the grid shows, and
 * m_query the last query that ran; printing and export reuse that stored query. Footer sums come
 * from the lazy model's aggregates once its background count is known, or from a separate totals
 * query for summaries. Activating the window resets the date drop-downs to the last thirty days.
 */
#include "reports/widgets/ReportWindow.h"

#include "data/Clock.h"
#include "models/CellFormat.h"
#include "models/LazyQueryModel.h"
#include "models/RecordTableModel.h"
#include "reports/ReportOutput.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "spreadsheet/SheetExport.h"
#include "ui/CalendarButton.h"
#include "ui/DataGrid.h"
#include "ui/PickListEdit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace reports {

namespace {

QLabel* captionFor(const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

} // namespace

ReportWindow::ReportWindow(Session& session, const ReportDescription& description, QWidget* parent)
    : QDialog(parent), m_session(session), m_description(&description), m_chosen(&description)
{
    setObjectName(description.className);
    setWindowTitle(description.windowTitle.isEmpty() ? description.caption : description.windowTitle);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    buildUi();
    // The flag set here is consumed by onActivated, so the next activation after leaving the
    // program leaves the dates alone.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            m_leftProgram = true;
    });
}

ReportWindow::~ReportWindow() = default;

void ReportWindow::buildUi()
{
    auto* layout = new QVBoxLayout(this);
    if (!m_description->hint.isEmpty()) {
        auto* hint = new QLabel(m_description->hint, this);
        hint->setObjectName(QStringLiteral("hint"));
        layout->addWidget(hint);
    }
    auto* boxes = new QHBoxLayout;
    layout->addLayout(boxes);

    // The lambda writes through pointers to members, so each call fills m_fedit/m_fd or
    // m_tedit/m_td. The date boxes always exist, because filter() and onActivated use them, and
    // are hidden when the report has no dates.
    auto dateBox = [&](const QString& caption, const char* editName, const char* dropName, QLineEdit** edit,
                       CalendarButton** drop) {
        *edit = new QLineEdit(this);
        (*edit)->setObjectName(QString::fromLatin1(editName));
        (*edit)->setMinimumWidth(110);
        (*edit)->setMaximumWidth(140);
        *drop = new CalendarButton(this);
        (*drop)->setObjectName(QString::fromLatin1(dropName));
        (*drop)->setAccessibleName(caption);
        // Only a day picked by the user is written into the box.
        connect(*drop, &CalendarButton::datePicked, this,
                [edit = *edit](const QDate& day) { edit->setText(cellformat::shortDate(day)); });
        QLabel* label = captionFor(caption, *edit);
        boxes->addWidget(label);
        boxes->addWidget(*edit);
        boxes->addWidget(*drop);
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(*edit), static_cast<QWidget*>(*drop)})
            w->setVisible(m_description->dateBoxes);
    };
    dateBox(m_description->fromCaption, "fedit", "fd", &m_fedit, &m_fd);
    dateBox(QStringLiteral("到："), "tedit", "td", &m_tedit, &m_td);

    auto pickBox = [&](const QString& caption, const char* editName, const char* listName, const QString& column) {
        auto* edit = new PickListEdit(this);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->button()->setObjectName(QString::fromLatin1(listName));
        edit->setMinimumWidth(120);
        edit->setMaximumWidth(200);
        // The main window's lists of distinct values, read once per run.
        edit->setFormValuesProvider(m_session, column);
        boxes->addWidget(captionFor(caption, edit));
        boxes->addWidget(edit);
        return edit;
    };
    // m_lbedit and m_khedit stay null when their box is off; filter() checks for that.
    if (m_description->categoryBox)
        m_lbedit = pickBox(QStringLiteral("类别："), "lbedit", "slb", QStringLiteral("客户名称"));
    if (m_description->departmentBox)
        m_khedit = pickBox(QStringLiteral("部门："), "khedit", "skh", QStringLiteral("部门"));
    for (const FilterBox& box : m_description->boxes) {
        // Empty names are passed here and then overwritten with the names from the description.
        PickListEdit* edit = pickBox(box.caption, "", "", box.column);
        edit->setObjectName(box.editName);
        edit->button()->setObjectName(box.listName);
        // This provider replaces the form-values one with a lookup in the box's own table; any
        // error is reported through the dialogs and yields an empty list.
        edit->setProvider([&session = m_session, table = box.table, column = box.column] {
            return reportingErrors(session.dialogs(), [&] { return session.pickLists().values(table, column); })
                .value_or(QStringList());
        });
        // m_boxes is keyed by FilterBox::key, the same keys that build() looks up in filter.boxes.
        m_boxes.insert(box.key, edit);
    }
    boxes->addStretch(1);
    // Many boxes leave no room for the buttons beside them at 1366 pixels:
    // the buttons then get a line of their own under the boxes.
    QHBoxLayout* buttons = boxes;
    if (!m_description->boxes.isEmpty()) {
        buttons = new QHBoxLayout;
        layout->addLayout(buttons);
    }

    auto button = [&](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    // A menu with no menu button gives one button per report; with a menu button, the reports sit
    // in a popup menu instead.
    if (m_description->menu && m_description->menuButton.isEmpty()) {
        // A button per report: pressing it runs that report.
        for (const ReportDescription* r : m_description->menu()) {
            QPushButton* b = button(r->chooseButton, "");
            b->setObjectName(r->chooseButtonName);
            // chooseReport also sets m_chosen, so a later press of the run button reruns the
            // chosen report.
            connect(b, &QPushButton::clicked, this, [this, r] { chooseReport(*r); });
        }
    } else if (m_description->menu) {
        // The report menu: choosing a report runs it.
        QPushButton* choose = button(m_description->menuButton, "xzbb");
        m_menu = new QMenu(this);
        m_menu->setObjectName(QStringLiteral("bbpop"));
        for (const ReportDescription* r : m_description->menu()) {
            QAction* a = m_menu->addAction(r->caption);
            connect(a, &QAction::triggered, this, [this, r] { chooseReport(*r); });
        }
        connect(choose, &QPushButton::clicked, this, [this] { m_menu->popup(QCursor::pos()); });
    }
    // Without a run button, reports run only through the menu, on opening, or through print and
    // export.
    QPushButton* run = m_description->runButton ? button(QStringLiteral("确定 &T"), "tbtn") : nullptr;
    QPushButton* print = nullptr;
    if (!m_description->printButton.isEmpty())
        print = button(m_description->printButton, "BitBtn5");
    QPushButton* sheet = button(m_description->sheetButton, "BitBtn2");
    QPushButton* close = button(QStringLiteral("关闭 &X"), "BitBtn4");
    if (buttons != boxes)
        buttons->addStretch(1);
    if (run)
        connect(run, &QPushButton::clicked, this, [this] { runQuery(); });
    if (print)
        connect(print, &QPushButton::clicked, this, [this] { this->print(); });
    connect(sheet, &QPushButton::clicked, this, [this] { exportSheet(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_grid = new DataGrid(m_session.dialogs(), this);
    m_grid->setObjectName(m_description->gridName);
    m_grid->setAccessibleName(m_description->caption);
    m_grid->setReadOnly(true);
    m_grid->setRowSelect(true);
    m_grid->setFindEnabled(true);
    layout->addWidget(m_grid, 1);

    // Cross tables return before any lazy model is made, so m_model stays null; a non-null m_table
    // marks this mode throughout the class.
    if (m_description->kind == Kind::Crosstab) {
        m_table = new RecordTableModel(QStringList{QStringLiteral("制作方式")}, this);
        m_grid->setColumns({GridColumn::text(QStringLiteral("制作方式"), {}, 160)});
        m_grid->setModel(m_table);
        m_grid->setFooterVisible(false);
        return;
    }
    if (m_description->shadeRows)
        m_grid->setAlternateRowColor(DataGrid::lightGreen());
    m_grid->setFirstSortDescending(true);
    m_model = new LazyQueryModel(m_session.db(), this);
    m_model->setPageSize(100);
    // The background count emits countReady, which refreshes the footer sums once the count is
    // known.
    m_model->setBackgroundCount(true);
    // applyColumns sets the model's key column, so it must run after m_model exists.
    applyColumns(*m_description);
    m_grid->setModel(m_model);
    connect(m_model, &LazyQueryModel::fetchFailed, this, [this](const QString& e) { m_session.dialogs().error(e); });
    connect(m_model, &LazyQueryModel::countReady, this, &ReportWindow::updateFooter);
    // A report that lists on opening runs during construction, with whatever the boxes hold at
    // that moment.
    if (m_description->listsOnOpen)
        runQuery();
}

void ReportWindow::applyColumns(const ReportDescription& description)
{
    QList<GridColumn> columns;
    bool sums = false;
    for (const ReportColumn& c : description.columns) {
        GridColumn g = gridColumn(c);
        g.sortable = description.titleSort;
        // Alignment is cleared, so the grid's own default alignment applies to every column.
        g.alignment = {};
        columns << g;
        sums = sums || c.footerSum;
    }
    m_grid->setColumns(columns);
    m_model->setKeyColumn(description.keyColumn);
    // The footer is shown when any column sums or when the report asks for an empty footer.
    m_grid->setFooterVisible(sums || description.emptyFooter);
    // m_description is updated last; run() compares against it to decide whether the columns must
    // be rebuilt.
    m_description = &description;
}

void ReportWindow::setChosenReport(const ReportDescription& description)
{
    // Changes what runQuery will execute without running anything.
    m_chosen = &description;
}

bool ReportWindow::chooseReport(const ReportDescription& description)
{
    m_chosen = &description;
    return runQuery();
}

int ReportWindow::execMaximized()
{
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void ReportWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        onActivated();
}

void ReportWindow::onActivated()
{
    // Coming back from another application is no activation of the window.
    if (m_leftProgram) {
        m_leftProgram = false;
        return;
    }
    const QDate today = m_session.clock().today();
    // This sets the drop-downs' dates; only a day the user picks is written into the text boxes.
    m_fd->setDate(today.addDays(-30));
    m_td->setDate(today);
}

ReportFilter ReportWindow::filter() const
{
    ReportFilter f;
    f.from = m_fedit->text();
    f.to = m_tedit->text();
    f.category = m_lbedit ? m_lbedit->text() : QString();
    f.department = m_khedit ? m_khedit->text() : QString();
    // The title date comes from the to drop-down, not from the text in the to box.
    f.titleDate = m_td->date();
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it)
        f.boxes.insert(it.key(), it.value()->text());
    return f;
}

void ReportWindow::clearRows()
{
    // Resetting m_query makes printing and export treat the window as not yet queried.
    m_query.reset();
    if (m_table) {
        showCrosstab({});
        return;
    }
    m_model->setAggregates({});
    // A query that matches no row empties the lazy grid while keeping a valid statement.
    LazyQueryModel::Query none;
    none.select = QStringLiteral("*");
    none.from = QStringLiteral("shd");
    none.where = QStringLiteral("1 = 0");
    reportingErrors(m_session.dialogs(), [&] { m_model->setQuery(none); });
    updateFooter();
}

bool ReportWindow::runQuery()
{
    return run(*m_chosen);
}

bool ReportWindow::run(const ReportDescription& description)
{
    const ReportFilter f = filter();
    ReportQuery query = ReportQuery::build(m_session.db().dialect(), description, f);
    // The flag is kept so that exportSheet can fall back to the rows already shown.
    m_lastRunMissingInput = query.missingInput();
    // A missing input returns before clearRows, so the grid keeps its rows and m_query stays as it
    // was.
    if (query.missingInput()) {
        // The grid keeps the rows and columns it shows.
        m_session.dialogs().message(QStringLiteral("信息"), query.problem(), DialogService::Icon::Exclamation);
        return false;
    }
    if (!query.ok()) {
        clearRows();
        m_session.dialogs().message(QStringLiteral("提示信息"), query.problem(), DialogService::Icon::Exclamation);
        return false;
    }
    bool ok = false;
    if (m_table) {
        const std::optional<Crosstab> table =
            reportingErrors(m_session.dialogs(), [&] { return query.crosstab(m_session.db()); });
        if (table) {
            showCrosstab(*table);
            ok = true;
        }
    } else {
        // Columns are rebuilt only when a different report is run; applyColumns also moves
        // m_description to it.
        if (&description != m_description)
            applyColumns(description);
        // A summary's groups are summed on their own; other lists with the count.
        m_model->setAggregates(m_description->kind == Kind::Summary ? QStringList() : query.footerAggregates());
        ok = reportingErrors(m_session.dialogs(), [&] { m_model->setQuery(query.lazyQuery()); });
        m_grid->clearSortIndicator();
    }
    if (!ok) {
        clearRows();
        return false;
    }
    // The query is stored only after a run that succeeded; print and export build their output
    // from it.
    m_query = query;
    updateFooter();
    if (m_grid->rowCount() > 0)
        m_grid->setCurrentCell(0);
    return true;
}

void ReportWindow::showCrosstab(const Crosstab& table)
{
    QList<GridColumn> columns{GridColumn::text(QStringLiteral("制作方式"), {}, 160)};
    for (const QString& size : table.sizes)
        columns << GridColumn::number(size, {}, 80);
    // A new model is built for each table; the old one is deleted only after the grid has
    // switched, so the grid never points to a freed model.
    auto* model = new RecordTableModel(table.fields(), this);
    std::vector<QVariantList> rows;
    for (int i = 0; i < table.methods.size(); ++i)
        rows.push_back(table.row(i));
    model->setRows(std::move(rows));
    m_grid->setColumns(columns);
    m_grid->setModel(model);
    delete m_table;
    m_table = model;
}

void ReportWindow::updateFooter()
{
    // Cross tables have no lazy model and no footer.
    if (!m_model)
        return;
    // Summaries run the totals query on every call, including each countReady.
    if (m_query && m_description->kind == Kind::Summary) {
        const std::optional<QVariantMap> sums =
            reportingErrors(m_session.dialogs(), [&] { return m_query->footerSums(m_session.db()); });
        for (const ReportColumn& c : m_description->columns)
            if (c.footerSum)
                m_grid->setFooterValue(c.field, sums ? sums->value(c.field) : QVariant());
        return;
    }
    for (const ReportColumn& c : m_description->columns) {
        if (!c.footerSum)
            continue;
        QVariant sum;
        // Until a query has run and the count is known, every summed column shows an empty value.
        if (m_query && m_model->countKnown()) {
            // With zero rows, 0 is shown without running an aggregate.
            if (m_model->rowCount() == 0)
                sum = 0;
            else
                sum = reportingErrors(m_session.dialogs(), [&] {
                          return m_model->aggregate(m_query->footerAggregate(c.field));
                      }).value_or(QVariant());
        }
        m_grid->setFooterValue(c.field, sum);
    }
}

bool ReportWindow::print()
{
    // A window of several reports prints one report of its own.
    if (!(m_description->printReport ? run(m_description->printReport()) : runQuery()))
        return false;
    const ReportFilter f = filter();
    QString error;
    std::shared_ptr<report::BackgroundLayout> pages;
    ReportOutput output(m_session.db(), m_session.dataDir());
    // The layout is prepared in the background; a null result comes with a message in error.
    if (!reportingErrors(m_session.dialogs(), [&] { pages = output.prepareInBackground(*m_query, f, &error); }))
        return false;
    if (!pages) {
        m_session.dialogs().message(QStringLiteral("提示信息"), error, DialogService::Icon::Exclamation);
        return false;
    }
    // A statement of a thousand pages shows its first page at once.
    m_session.dialogs().previewReport(pages);
    return true;
}

bool ReportWindow::exportSheet()
{
    if (m_description->exportRunsQuery) {
        // A required box left empty: the warning, then the rows the grid still holds.
        if (!runQuery() && !(m_lastRunMissingInput && m_query))
            return false;
    } else if (!m_query) {
        m_session.dialogs().message(QStringLiteral("提示信息"),
                                    QStringLiteral("还没有查询，没有可导出的数据。请先按“确定”查询。"),
                                    DialogService::Icon::Exclamation);
        return false;
    }
    const ReportFilter f = filter();
    ReportOutput output(m_session.db(), m_session.dataDir());
    // Cross tables export all their fields (an empty list); other reports export only the fields
    // visible in the grid.
    const QStringList fields = m_table ? QStringList() : m_grid->visibleFields();
    const std::optional<spreadsheet::ExportResult> result = reportingErrors(m_session.dialogs(), [&] {
        return output.exportSheet(*m_query, f, spreadsheet::exportFolder(m_session.dataDir()), fields);
    });
    if (!result)
        return false;
    if (!result->ok) {
        // A cancelled export ends silently; any other failure shows its error text.
        if (!result->cancelled)
            m_session.dialogs().message(QStringLiteral("提示信息"), result->error, DialogService::Icon::Exclamation);
        return false;
    }
    spreadsheet::showExported(m_session.dialogs(), result->file);
    return true;
}

} // namespace reports
