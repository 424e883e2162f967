/*
 * Shows and edits the lines of one issued form in a grid backed by a RecordTableModel. Editing is
 * unlocked only after FormWorkflow::mayEditLines accepts the menu action. Each value change runs
 * FormLines::columnChanged to fill the dependent fields, and posting a row inserts or updates it
 * through the shown form's save, so writes rest on the form version the grid shows. Started lines
 * are kept unpending and dropped by dropUntouchedNewLines when left or locked without input, and
 * successful writes emit linesChanged.
 */
#include "forms/widgets/FormLinesGrid.h"

#include "data/Database.h"
#include "forms/ColumnSettings.h"
#include "forms/FormLines.h"
#include "forms/FormWorkflow.h"
#include "models/RecordTableModel.h"
#include "orders/OrderLines.h"
#include "orders/widgets/LineColumns.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "session/ShownRow.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QMenu>
#include <QSqlQuery>
#include <QVBoxLayout>

FormLinesGrid::FormLinesGrid(Session& session, Place place, QWidget* parent)
    : QWidget(parent), m_session(session), m_place(place)
{
    // The price list is held through a raw pointer and freed in the destructor; the column option
    // lambdas below use it for every lookup.
    m_prices = new PriceList(session.db());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new DataGrid(session.dialogs(), this);
    m_grid->setObjectName(QStringLiteral("linesGrid"));
    m_grid->setAccessibleName(QStringLiteral("审批单明细"));
    layout->addWidget(m_grid);
    m_model = new RecordTableModel(linecolumns::fields(QStringLiteral("shdsp")), this);
    m_model->setPoster([this](RecordTableModel& model, int row) {
        // Every model field of the row is copied into one map, so the whole line is written and
        // not only the edited cell.
        QVariantMap values;
        for (const QString& f : model.fields())
            values.insert(f, model.value(row, f));
        const FormLines lines(m_session.db());
        const QVariant id = model.value(row, QStringLiteral("id"));
        // A started line is stored the first time it is posted.
        int added = -1;
        m_form->save([&] {
            if (id.isNull())
                added = lines.insertLine(m_number, values);
            else
                lines.update(m_number, id.toInt(), values);
        });
        // The new id goes back into the model, so the next post of the same row updates it instead
        // of inserting it again; -1 means nothing was inserted.
        if (added >= 0)
            model.setValue(row, QStringLiteral("id"), added);
        Q_EMIT linesChanged();
    });
    setUpColumns();
    m_grid->setModel(m_model);
    m_grid->setAlternateRowColor(DataGrid::lightGreen());
    connect(m_model, &RecordTableModel::valueChanged, this, &FormLinesGrid::onValueChanged);
    connect(m_grid, &DataGrid::currentRowChanged, this, [this] { dropUntouchedNewLines(); });

    QMenu* menu = m_grid->popupMenu();
    m_add = menu->addAction(QStringLiteral("增加"));
    m_modify = menu->addAction(QStringLiteral("修改"));
    m_delete = menu->addAction(QStringLiteral("删除"));
    connect(m_add, &QAction::triggered, this, &FormLinesGrid::addLine);
    connect(m_modify, &QAction::triggered, this, &FormLinesGrid::modifyLine);
    connect(m_delete, &QAction::triggered, this, &FormLinesGrid::deleteLine);
    // The grid starts locked, so nothing can be typed before a menu action has checked the form's
    // state.
    setLocked(true);
    m_ownForm = new ShownRow(m_session, VersionedRow::Form, this);
    setShownForm(m_ownForm);
}

void FormLinesGrid::setShownForm(ShownRow* form)
{
    // The method disconnects only when leaving the grid's own form and reconnects only when
    // returning to it, so calling it twice with the own form does not double the reload.
    if (m_form == m_ownForm && m_ownForm)
        disconnect(m_ownForm, nullptr, this, nullptr);
    m_form = form;
    if (m_form == m_ownForm)
        connect(m_form, &ShownRow::moved, this, [this] {
            // What the form allows may have changed with it (a print): the
            // next change goes through "修改" again.
            setLocked(true);
            reload();
        });
}

FormLinesGrid::~FormLinesGrid()
{
    delete m_prices;
}

void FormLinesGrid::setUpColumns()
{
    linecolumns::Options options;
    options.types = [this](int) { return m_prices->types(); };
    // Each list narrows on the row's earlier choices: the ways depend on 类型, and the sizes depend
    // on 类型 and 制作方式.
    options.ways = [this](int row) { return m_prices->ways(m_model->value(row, QStringLiteral("类型")).toString()); };
    options.sizes = [this](int row) {
        return m_prices->sizes(m_model->value(row, QStringLiteral("类型")).toString(),
                               m_model->value(row, QStringLiteral("制作方式")).toString());
    };
    options.captionField = m_place == Place::RecordsTab ? QStringLiteral("单位") : QStringLiteral("规格型号");
    options.compact = true;
    options.withHidden = m_place == Place::RecordWindow;
    m_grid->setColumns(linecolumns::columns(options));
}

void FormLinesGrid::load(const QString& number)
{
    m_number = number;
    if (number.isEmpty()) {
        m_model->clear();
        return;
    }
    const bool loaded = reportingErrors(m_session.dialogs(), [&] {
        // The version is read before the lines: they are never older than it.
        if (m_form == m_ownForm)
            m_form->follow(number);
        QSqlQuery q = m_session.db().exec(QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :sno ORDER BY id"),
                                          {{QStringLiteral(":sno"), number}});
        m_model->load(q);
    });
    // After a read error the grid is emptied rather than left showing another form's lines.
    if (!loaded)
        m_model->clear();
}

void FormLinesGrid::setLocked(bool locked)
{
    m_locked = locked;
    m_grid->setReadOnly(locked);
    if (locked)
        dropUntouchedNewLines();
}

void FormLinesGrid::dropUntouchedNewLines()
{
    // A started line that nothing was typed into was never stored; once the
    // user moves off it (or the grid is locked) it is gone.
    // Removing the current row moves the current row: that change comes back here.
    if (m_dropping)
        return;
    // While the grid is locked the current row is not spared, so locking removes every untouched
    // started line.
    const int current = m_locked ? -1 : m_grid->currentRow();
    QList<int> untouched;
    // Rows are collected from the bottom up, so removing them in that order never shifts a row
    // that is still waiting to be removed.
    for (int row = m_model->rowCount() - 1; row >= 0; --row)
        if (row != current && m_model->value(row, QStringLiteral("id")).isNull() && !m_model->isPending(row))
            untouched << row;
    m_dropping = true;
    for (int row : std::as_const(untouched))
        m_model->removeRowAt(row);
    m_dropping = false;
}

bool FormLinesGrid::hasPending() const
{
    return m_model->hasPending();
}

bool FormLinesGrid::post()
{
    return m_grid->postAllRows();
}

void FormLinesGrid::addLine()
{
    if (m_number.isEmpty())
        return;
    FormWorkflow wf(m_session);
    if (!wf.mayEditLines(FormWorkflow::LineAction::Add, m_number)) {
        setLocked(true);
        return;
    }
    // Pending edits are written first; if that fails, no new line is started.
    if (!post())
        return;
    const auto values =
        reportingErrors(m_session.dialogs(), [&] { return FormLines(m_session.db()).newLine(m_number); });
    if (!values)
        return;
    setLocked(false);
    // Nothing is written until something is typed into the new line.
    const int row = m_model->appendRow(*values);
    // Marking the row not pending keeps posting from writing it. With its null id, it is exactly
    // what dropUntouchedNewLines looks for, and it survives only while it is the current row of an
    // unlocked grid.
    m_model->setPending(row, false);
    m_grid->setCurrentCell(row);
}

void FormLinesGrid::modifyLine()
{
    if (m_number.isEmpty())
        return;
    if (!FormWorkflow(m_session).mayEditLines(FormWorkflow::LineAction::Modify, m_number)) {
        setLocked(true);
        return;
    }
    setLocked(false);
    if (m_grid->currentRow() >= 0)
        m_grid->editCurrentCell();
}

void FormLinesGrid::deleteLine()
{
    const int row = m_grid->currentRow();
    if (m_number.isEmpty() || row < 0)
        return;
    if (!FormWorkflow(m_session).mayEditLines(FormWorkflow::LineAction::Delete, m_number)) {
        setLocked(true);
        return;
    }
    const QString question = m_place == Place::RecordsTab ? QStringLiteral("您真的要删除这个商品吗?")
                                                          : QStringLiteral("您真的要删除这个记录吗?");
    if (!m_session.dialogs().question(QStringLiteral("信息"), question))
        return;
    // Nothing is written for such a row, so linesChanged is not emitted.
    if (m_model->value(row, QStringLiteral("id")).isNull()) {
        m_model->removeRowAt(row); // started, never stored
        return;
    }
    const int id = m_model->value(row, QStringLiteral("id")).toInt();
    // The delete goes through the shown form's saveReporting; on false the grid is left as it was.
    const bool removed = m_form->saveReporting([&] { FormLines(m_session.db()).remove(m_number, id); });
    if (!removed)
        return;
    reload();
    Q_EMIT linesChanged();
}

void FormLinesGrid::onValueChanged(int row, const QString& field)
{
    // This guards against the setValue calls below, which raise valueChanged again for each field
    // they write.
    if (m_applying)
        return;
    QVariantMap values;
    for (const QString& f : m_model->fields())
        values.insert(f, m_model->value(row, f));
    // The copy lets only the fields that columnChanged actually altered be written back. The
    // edited field itself is skipped, so the user's input is not overwritten.
    const QVariantMap before = values;
    if (!reportingErrors(m_session.dialogs(), [&] { FormLines::columnChanged(values, field, *m_prices); }))
        return;
    m_applying = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key() != field && before.value(it.key()) != it.value())
            m_model->setValue(row, it.key(), it.value());
    m_applying = false;
}

void FormLinesGrid::applyColumnSettings(const QMap<QString, bool>& shown)
{
    ColumnSettings::apply(shown, [this](const QString& field, bool visible) {
        if (!m_grid->column(field))
            return false;
        m_grid->setColumnVisible(field, visible);
        return true;
    });
}
