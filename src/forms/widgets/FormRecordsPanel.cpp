/*
 * Builds the records tab: a filter row, a lazily paged list of issued forms from shd, and below it
 * a FormLinesGrid with the lines of the current form. Every list change goes through run, which
 * stores the query, reads the change counter, sets the model's query, refreshes the money footer
 * and reselects a row; row changes then load the lines grid. reload repeats the last query and
 * keeps the current form and any title sort, and reloadIfFormsChanged does so only when the
 * counter moved. The state menu, the reprint buttons and the record window change forms, then
 * reload and emit formsChanged.
 */
#include "forms/widgets/FormRecordsPanel.h"

#include "data/Database.h"
#include "data/RowVersions.h"
#include "forms/FormPrinting.h"
#include "forms/IssueCommands.h"
#include "forms/widgets/FormLinesGrid.h"
#include "forms/widgets/TcxxgForm.h"
#include "models/LazyQueryModel.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/DataGrid.h"
#include "ui/DateBox.h"
#include "ui/PickListEdit.h"

#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Places the caption in column col and the widget in col + 1 of the given row, and makes the
// caption the widget's buddy so its mnemonic focuses the widget. The widget is returned for
// assignment.
template <typename W>
W* labelled(QGridLayout* grid, int row, int col, const QString& caption, W* w, const char* name)
{
    auto* label = new QLabel(caption);
    label->setBuddy(w);
    w->setObjectName(QString::fromLatin1(name));
    grid->addWidget(label, row, col);
    grid->addWidget(w, row, col + 1);
    return w;
}

} // namespace

FormRecordsPanel::FormRecordsPanel(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_query(FormRecordsQuery::all(session.db().dialect()))
{
    setObjectName(QStringLiteral("FormRecordsPanel"));
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QGridLayout;
    buildFilters(filters);
    layout->addLayout(filters);

    m_dateProblem = new QLabel(this);
    m_dateProblem->setObjectName(QStringLiteral("dateProblemLabel"));
    m_dateProblem->setStyleSheet(QStringLiteral("color: red;"));
    m_dateProblem->hide();
    layout->addWidget(m_dateProblem);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    m_records = new DataGrid(session.dialogs(), splitter);
    m_records->setObjectName(QStringLiteral("recordsGrid"));
    m_records->setAccessibleName(QStringLiteral("审批单记录"));
    m_records->setToolTip(QStringLiteral("按 每栏标题 可以排序\n\n双击可以弹出界面查看审批单记录"));
    m_records->setReadOnly(true);
    m_records->setRowSelect(true);
    m_records->setEnterActivatesRow(true);
    m_model = new LazyQueryModel(session.db(), this);
    // Rows are keyed by 送货单号, which selectNumber relies on to find a form again after a reload.
    m_model->setKeyColumn(QStringLiteral("送货单号"));
    m_model->setPageSize(100);
    // The footer's sum comes with the row count, in the same pass over the forms.
    m_model->setAggregates({QStringLiteral("SUM(总金额)")});
    // A search shows its first page at once; the count and the sum follow.
    m_model->setBackgroundCount(true);
    setUpRecordColumns();
    m_records->setModel(m_model);
    // Each row's background follows its 状态 through formstate::rowColor; states with no colour keep
    // the grid's default.
    m_records->setRowStyler([this](int row) {
        RowStyle style;
        if (const auto c = formstate::rowColor(m_model->value(row, QStringLiteral("状态")).toString()))
            style.background = *c;
        return style;
    });
    m_lines = new FormLinesGrid(session, FormLinesGrid::Place::RecordsTab, splitter);
    splitter->addWidget(m_records);
    splitter->addWidget(m_lines);
    // The list gets three parts of the height and the lines two.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    m_searchTimer = new QTimer(this);
    // The timer is single-shot and restarted on every keystroke, so a delayed search runs once
    // after typing pauses.
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, &FormRecordsPanel::search);
    connect(m_records, &DataGrid::currentRowChanged, this, &FormRecordsPanel::onCurrentRowChanged);
    connect(m_records, &DataGrid::rowDoubleClicked, this, [this](int) { openRecordWindow(); });
    connect(m_records, &DataGrid::rowActivated, this, [this](int) { openRecordWindow(); });
    // Entering the list locks the lines grid, which also drops any untouched started line.
    connect(m_records, &DataGrid::entered, this, [this] { m_lines->setLocked(true); });
    connect(m_records, &DataGrid::sortRequested, this, [this](const QString& field, Qt::SortOrder order) {
        // The sort is kept in m_query so reload can apply it again. The lines are reloaded because
        // the current row may now hold another form.
        m_query.sortBy(field, order);
        updateFooter();
        onCurrentRowChanged(m_records->currentRow());
    });
    connect(m_model, &LazyQueryModel::fetchFailed, this, [this](const QString& e) { m_session.dialogs().error(e); });
    connect(m_model, &LazyQueryModel::countReady, this, &FormRecordsPanel::updateFooter);
    connect(m_lines, &FormLinesGrid::linesChanged, this, &FormRecordsPanel::formsChanged);
}

FormRecordsPanel::~FormRecordsPanel() = default;

void FormRecordsPanel::buildFilters(QGridLayout* grid)
{
    m_freeText = labelled(grid, 0, 0, QStringLiteral("智能查询："), new QLineEdit(this), "searchEdit");
    m_startDate = labelled(grid, 0, 2, QStringLiteral("日期从："), new DateBox(this), "startDateBox");
    m_endDate = labelled(grid, 0, 4, QStringLiteral("日期到："), new DateBox(this), "endDateBox");
    m_project = labelled(grid, 0, 6, QStringLiteral("工程名称："), new PickListEdit(this), "projectNameFilter");
    m_client = labelled(grid, 1, 0, QStringLiteral("委托单位："), new PickListEdit(this), "clientUnitFilter");
    m_state = labelled(grid, 1, 2, QStringLiteral("状态："), new PickListEdit(this), "stateFilter");
    m_signedBack = labelled(grid, 1, 4, QStringLiteral("签回人："), new PickListEdit(this), "signedBackFilter");
    m_issuedBy = labelled(grid, 1, 6, QStringLiteral("开单人："), new PickListEdit(this), "issuedByFilter");
    for (DateBox* d : {m_startDate, m_endDate})
        d->setDateFormat(QStringLiteral("yyyy/M/d"));

    auto* buttons = new QHBoxLayout;
    m_statusButton = new QPushButton(QStringLiteral("送货单操作 &E"), this);
    m_statusButton->setObjectName(QStringLiteral("statusButton"));
    auto* delivery = new QPushButton(QStringLiteral("送货单打印&P"), this);
    delivery->setObjectName(QStringLiteral("reprintDeliveryButton"));
    auto* workOrder = new QPushButton(QStringLiteral("工程单打印&C"), this);
    workOrder->setObjectName(QStringLiteral("reprintWorkOrderButton"));
    buttons->addWidget(m_statusButton);
    buttons->addWidget(delivery);
    buttons->addWidget(workOrder);
    grid->addLayout(buttons, 0, 8, 2, 1);

    m_statusMenu = new QMenu(this);
    m_statusMenu->setObjectName(QStringLiteral("statusMenu"));
    using I = FormWorkflow::Item;
    // Items are added in the enum's menu order, and each action passes its own item to
    // runStatusItem.
    for (I item : {I::NotPrinted, I::Printed, I::SignedBack, I::Posted, I::Paid, I::Voided, I::Delete}) {
        QAction* a = m_statusMenu->addAction(FormWorkflow::caption(item));
        connect(a, &QAction::triggered, this, [this, item] { runStatusItem(item); });
    }
    connect(m_statusButton, &QPushButton::clicked, this, [this] { m_statusMenu->popup(QCursor::pos()); });
    connect(delivery, &QPushButton::clicked, this, [this] { reprint(IssueCommands::deliveryNoteTemplate()); });
    connect(workOrder, &QPushButton::clicked, this, [this] { reprint(IssueCommands::workOrderTemplate()); });

    // All eight filter boxes share one handler; a delay of zero or less searches on every
    // keystroke.
    for (QLineEdit* box : std::initializer_list<QLineEdit*>{m_freeText, m_startDate, m_endDate, m_project, m_client,
                                                            m_state, m_signedBack, m_issuedBy})
        connect(box, &QLineEdit::textChanged, this, [this] {
            if (m_searchDelay <= 0)
                search();
            else
                m_searchTimer->start(m_searchDelay);
        });
    // Return in the start date box moves focus to the end date box.
    connect(m_startDate, &QLineEdit::returnPressed, this, [this] { m_endDate->setFocus(); });
}

void FormRecordsPanel::setSearchDelay(int ms)
{
    m_searchDelay = ms;
}

void FormRecordsPanel::setUpRecordColumns()
{
    QList<GridColumn> cols;
    for (const RecordColumn& rc : FormRecordsQuery::columns()) {
        GridColumn c = GridColumn::text(rc.field, rc.title == rc.field ? QString() : rc.title, 80);
        if (rc.field == QStringLiteral("总金额")) {
            c = GridColumn::money(rc.field);
            c.footer = GridColumn::Footer::External;
        } else if (rc.field == QStringLiteral("完成日期")) {
            c = GridColumn::date(rc.field);
        } else if (rc.field == QStringLiteral("状态")) {
            c.footer = GridColumn::Footer::Caption;
            c.footerText = QStringLiteral("合计：");
        } else if (rc.field == QStringLiteral("对外份数") || rc.field == QStringLiteral("设计份数") ||
                   rc.field == QStringLiteral("归档份数")) {
            c = GridColumn::integer(rc.field, {}, 60);
        }
        // The widths are set after the type choice, because the money, date and integer columns
        // replace c with their own defaults.
        if (rc.field == QStringLiteral("日期") || rc.field == QStringLiteral("送货单号") ||
            rc.field == QStringLiteral("录入时间") || rc.field == QStringLiteral("签回时间"))
            c.width = 115;
        if (rc.field == QStringLiteral("工程名称") || rc.field == QStringLiteral("委托单位"))
            c.width = 140;
        c.visible = rc.visible;
        c.sortable = rc.sortable;
        // Every record column is read-only; changes go through the menu and the record window.
        c.readOnly = true;
        cols << c;
    }
    m_records->setColumns(cols);
}

void FormRecordsPanel::showNode(const QString& nodeName)
{
    run(FormRecordsQuery::node(m_session.db().dialect(), nodeName));
}

void FormRecordsPanel::showAll()
{
    run(FormRecordsQuery::all(m_session.db().dialect()));
}

void FormRecordsPanel::search()
{
    // Stopping the timer keeps a pending delayed search from running again after this direct call.
    m_searchTimer->stop();
    const RecordsFilter f{m_freeText->text(), m_startDate->text(), m_endDate->text(),    m_project->text(),
                          m_client->text(),   m_state->text(),     m_signedBack->text(), m_issuedBy->text()};
    const FormRecordsQuery q = FormRecordsQuery::search(m_session.db(), f);
    // A date problem from the filter is shown in red above the list, yet the query still runs.
    m_dateProblem->setText(q.dateProblem());
    m_dateProblem->setVisible(!q.dateProblem().isEmpty());
    run(q);
}

void FormRecordsPanel::reload()
{
    // run clears the sort, so the query and its sort are copied first and restored afterwards. The
    // current form is then selected again, because sorting moves rows.
    const QString keep = currentNumber();
    const FormRecordsQuery q = m_query;
    run(q, keep);
    // A title sort stays in force across a reload.
    if (!q.sortField().isEmpty()) {
        m_query = q;
        m_model->sort(m_model->fieldIndex(q.sortField()), q.sortOrder());
        selectNumber(keep);
    }
}

bool FormRecordsPanel::reloadIfFormsChanged()
{
    // The reload is skipped while lines are being edited or have unposted changes, since it would
    // reload the lines grid and lose them.
    if (m_lines->hasPending() || m_lines->grid()->cellEditor())
        return false;
    const std::optional<qint64> changes =
        reportingErrors(m_session.dialogs(), [&] { return RowVersions::formChanges(m_session.db()); });
    // A read error or an unchanged counter means no reload; only a value different from the one
    // read at the last run triggers it.
    if (!changes || *changes == m_formChanges)
        return false;
    reload();
    return true;
}

void FormRecordsPanel::run(const FormRecordsQuery& query, const QString& keep)
{
    m_query = query;
    // A new query always starts unsorted; reload reapplies a title sort itself.
    m_query.clearSort();
    LazyQueryModel::Query lq;
    lq.select = FormRecordsQuery::fieldNames().join(QStringLiteral(", "));
    lq.from = QStringLiteral("shd");
    lq.where = m_query.condition();
    lq.params = m_query.params();
    // Only a search gets its own count statement; the other kinds leave countSql unset.
    if (m_query.kind() == FormRecordsQuery::Kind::Search)
        lq.countSql = m_query.countSql();
    for (const auto& [column, desc] : m_query.orderTerms())
        lq.order.append({column, desc});
    reportingErrors(m_session.dialogs(), [&] {
        // Read before the list: the list is never older than the counter.
        m_formChanges = RowVersions::formChanges(m_session.db());
        m_model->setQuery(lq);
    });
    m_records->clearSortIndicator();
    updateFooter();
    // A kept number is looked up; otherwise the first row becomes current. An empty list leaves no
    // row, so the lines grid is emptied.
    if (!keep.isEmpty())
        selectNumber(keep);
    else if (m_model->rowCount() > 0)
        m_records->setCurrentCell(0);
    onCurrentRowChanged(m_records->currentRow());
}

void FormRecordsPanel::updateFooter()
{
    if (!m_model->countKnown()) {
        m_records->setFooterValue(QStringLiteral("总金额"), QVariant()); // shown when the count arrives
        return;
    }
    // An empty list shows 0 without asking the database for a sum.
    if (m_model->rowCount() == 0) {
        m_records->setFooterValue(QStringLiteral("总金额"), 0.0);
        return;
    }
    reportingErrors(m_session.dialogs(), [&] {
        m_records->setFooterValue(QStringLiteral("总金额"), m_model->aggregate(QStringLiteral("SUM(总金额)")));
    });
}

void FormRecordsPanel::onCurrentRowChanged(int row)
{
    m_lines->load(row >= 0 && row < m_model->rowCount() ? m_model->value(row, QStringLiteral("送货单号")).toString()
                                                        : QString());
}

QString FormRecordsPanel::currentNumber() const
{
    const int row = m_records->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return {};
    return m_model->value(row, QStringLiteral("送货单号")).toString();
}

void FormRecordsPanel::selectNumber(const QString& number)
{
    // A form no longer in the list, or a failed lookup, falls back to the first row. An empty list
    // leaves row -1 and empties the lines grid.
    int row = reportingErrors(m_session.dialogs(), [&] { return m_model->findRow(number); }).value_or(-1);
    if (row < 0 && m_model->rowCount() > 0)
        row = 0;
    if (row >= 0)
        m_records->setCurrentCell(row);
    onCurrentRowChanged(row);
}

void FormRecordsPanel::setDefaultDates(const QDate& today)
{
    // The range runs from thirty days before the given day up to that day.
    m_startDate->setPickerDate(today.addDays(-30));
    m_endDate->setPickerDate(today);
}

void FormRecordsPanel::loadPickLists()
{
    // Each filter box is paired with the shd column its choices come from; for example, 签回人 uses
    // 签回人员 and 开单人 uses 开单人员.
    const std::pair<PickListEdit*, QString> lists[] = {{m_project, QStringLiteral("工程名称")},
                                                       {m_client, QStringLiteral("委托单位")},
                                                       {m_state, QStringLiteral("状态")},
                                                       {m_signedBack, QStringLiteral("签回人员")},
                                                       {m_issuedBy, QStringLiteral("开单人员")}};
    reportingErrors(m_session.dialogs(), [&] {
        for (const auto& [edit, column] : lists)
            edit->setItems(m_session.pickLists().formValues(column));
    });
}

void FormRecordsPanel::applyColumnSettings(const QMap<QString, bool>& shown)
{
    m_lines->applyColumnSettings(shown);
}

void FormRecordsPanel::runStatusItem(FormWorkflow::Item item)
{
    const QString number = currentNumber();
    if (number.isEmpty())
        return;
    // Only a change in the database leads to the reload and formsChanged; a refusal or an error
    // leaves the list as it is.
    if (!FormWorkflow(m_session).apply(item, number))
        return;
    reload();
    Q_EMIT formsChanged();
}

void FormRecordsPanel::reprint(const QString& templateName)
{
    const QString number = currentNumber();
    if (number.isEmpty())
        return;
    // The form is marked printed only when its template could be read and laid out.
    QString error;
    const auto pages = FormPrinter(m_session).prepareStoredForm(number, templateName, &error);
    if (!pages) {
        m_session.dialogs().message(QStringLiteral("信息"), error, DialogService::Icon::Exclamation);
        return;
    }
    // A failed state write stops here, after its error box, without showing the prepared pages.
    if (!FormWorkflow(m_session).markPrinted(number))
        return;
    reload();
    Q_EMIT formsChanged();
    // A print hook, when set, takes over from the built-in preview of the pages prepared above.
    if (m_print)
        m_print(number, templateName);
    else
        m_session.dialogs().previewReport(*pages);
    m_lines->reload();
}

TcxxgForm* FormRecordsPanel::recordWindow()
{
    // The record window is created once on first use and reused for every later opening.
    if (!m_recordWindow)
        m_recordWindow = new TcxxgForm(m_session, this);
    return m_recordWindow;
}

void FormRecordsPanel::openRecordWindow()
{
    const QString number = currentNumber();
    if (number.isEmpty())
        return;
    TcxxgForm* w = recordWindow();
    // A form that cannot be loaded opens no window.
    if (!w->load(number))
        return;
    w->exec();
    // After the modal window closes, the list is reloaded and formsChanged is emitted whether or
    // not anything was changed.
    reload();
    Q_EMIT formsChanged();
}
