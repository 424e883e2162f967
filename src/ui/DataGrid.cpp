/*
 * Implements the grid widget on top of a GridView, a GridDelegate, a GridFooter and a
 * RefusalNotice, whose shared state lives in Private. applyColumns matches the column definitions
 * to model columns by field name, filling defOfModelColumn and ordering, sizing and hiding header
 * sections; it runs again on setColumns, setModel and every model reset. Posting is driven by the
 * view: onCurrentChanged posts the pending row being left through RecordTableModel and returns to
 * it on failure, and focus leaving for another control of the window commits the editor and posts
 * too. Footer sums are cached until a data, insert or remove signal marks them stale.
 */
#include "ui/DataGrid.h"

#include "models/CellFormat.h"
#include "models/RecordTableModel.h"
#include "session/DialogService.h"
#include "ui/DataGridParts.h"
#include "ui/PickListEdit.h"
#include "ui/RefusalNotice.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

// State shared by the grid and its friend parts; the view, footer, delegate and refusal notice are
// made in the constructor, while menu stays null until popupMenu is first called.
struct DataGrid::Private {
    DialogService* dialogs = nullptr;
    QList<GridColumn> columns;
    // A QPointer, so model() and every check of d->model read null once the unowned model is
    // destroyed.
    QPointer<QAbstractItemModel> model;
    GridView* view = nullptr;
    GridFooter* footer = nullptr;
    GridDelegate* delegate = nullptr;
    QMenu* menu = nullptr;
    RefusalNotice* refusal = nullptr;
    // Rebuilt only by applyColumns, so its size is the model's column count at the last match;
    // columns beyond it read as undefined.
    std::vector<int> defOfModelColumn; // model column -> index in columns, or -1
    std::function<RowStyle(int)> styler;
    QColor alternate;
    std::function<bool()> appendHandler;
    std::function<void()> deleteHandler;
    // The row appended by moving below the last one, while the user is on it.
    QPersistentModelIndex appended;
    QHash<QString, QVariant> footerValues;
    // Mutable so the const footerText can fill this cache lazily; while sumsValid is false the
    // next Sum footer recomputes every Sum column.
    mutable QHash<QString, double> sums;
    mutable bool sumsValid = false;
    // Model column of the last title click, or -1 after setModel or clearSortIndicator; sortOrder
    // means nothing while it is -1.
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    bool firstSortDescending = false;
    // Set while the deferred return to a row that failed to post moves the current index, so
    // onCurrentChanged ignores that move.
    bool restoring = false;
    // True between a rejectEdit call and its deferred reopen; further refusals in that gap are
    // dropped.
    bool rejectPending = false;
    QList<QMetaObject::Connection> modelConnections;
    // Kept apart from modelConnections because it ties to the application object, which outlives
    // the grid, and is cut in the destructor.
    QMetaObject::Connection focusConnection;
    // What the find box last looked for.
    QString findText;

    // Linear search; with duplicate field names the first definition wins, and -1 means no
    // definition.
    int indexOfField(const QString& field) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].field == field)
                return i;
        return -1;
    }
};

DataGrid::DataGrid(DialogService& dialogs, QWidget* parent) : QWidget(parent), d(new Private)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    d->view = new GridView(this);
    d->view->setObjectName(QStringLiteral("gridView"));
    d->delegate = new GridDelegate(this);
    d->view->setItemDelegate(d->delegate);
    d->view->setSelectionMode(QAbstractItemView::SingleSelection);
    d->view->setSelectionBehavior(QAbstractItemView::SelectItems);
    // These triggers must match the ones setReadOnly restores when editing is turned back on.
    d->view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    d->view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are fixed at the font height plus 8 pixels, e.g. 24 for a 16-pixel font.
    d->view->verticalHeader()->setDefaultSectionSize(d->view->fontMetrics().height() + 8);
    d->view->verticalHeader()->setMinimumSectionSize(d->view->fontMetrics().height() + 4);
    d->view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    d->view->verticalHeader()->setVisible(false);
    d->view->horizontalHeader()->setSectionsClickable(true);
    d->view->horizontalHeader()->setHighlightSections(false);
    d->view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    d->view->setWordWrap(false);
    layout->addWidget(d->view);
    d->refusal = new RefusalNotice(dialogs, this);
    d->footer = new GridFooter(this);
    layout->addWidget(d->footer);
    // Focus given to the grid goes to the view, which is why onFocusChanged counts descendants of
    // the grid as inside.
    setFocusProxy(d->view);
    d->dialogs = &dialogs;

    QHeaderView* header = d->view->horizontalHeader();
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::onTitleClicked);
    // The footer draws under the header sections, so it is repainted on every resize, move, header
    // geometry change and horizontal scroll to stay aligned.
    connect(header, &QHeaderView::sectionResized, d->footer, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, d->footer, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, d->footer, qOverload<>(&QWidget::update));
    connect(d->view->horizontalScrollBar(), &QScrollBar::valueChanged, d->footer, qOverload<>(&QWidget::update));
    connect(d->view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT rowDoubleClicked(index.row()); });
    // focusChanged reports every focus move in the program; onFocusChanged keeps only moves into
    // and out of the grid.
    d->focusConnection = connect(qApp, &QApplication::focusChanged, this, &DataGrid::onFocusChanged);
}

DataGrid::~DataGrid()
{
    // The inner parts call back into the grid: take them down while it is whole.
    disconnect(d->focusConnection);
    // Model and selection signals could otherwise reach invalidateFooter or onCurrentChanged while
    // the grid is being torn down.
    for (const auto& c : d->modelConnections)
        disconnect(c);
    if (QWidget* editor = d->view->openEditor())
        d->view->discardEditor(editor);
    // Deleting the view and delegate here, instead of leaving them to the QWidget base, runs their
    // destruction while d is still valid.
    delete d->view;
    d->view = nullptr;
    delete d->delegate;
    d->delegate = nullptr;
}

// ---------------------------------------------------------------- columns

void DataGrid::setColumns(const QList<GridColumn>& columns)
{
    d->columns = columns;
    applyColumns();
}

const QList<GridColumn>& DataGrid::columns() const
{
    return d->columns;
}

// The pointer aims into the stored list and is only good until setColumns replaces it.
const GridColumn* DataGrid::column(const QString& field) const
{
    const int i = d->indexOfField(field);
    return i >= 0 ? &d->columns[i] : nullptr;
}

const GridColumn* DataGrid::columnAt(int modelColumn) const
{
    // Model columns past those known at the last applyColumns, or without a definition, give
    // nullptr.
    if (modelColumn < 0 || modelColumn >= static_cast<int>(d->defOfModelColumn.size()))
        return nullptr;
    const int i = d->defOfModelColumn[modelColumn];
    return i >= 0 ? &d->columns[i] : nullptr;
}

QString DataGrid::fieldAt(int modelColumn) const
{
    const GridColumn* c = columnAt(modelColumn);
    return c ? c->field : QString();
}

void DataGrid::setColumnVisible(const QString& field, bool visible)
{
    const int i = d->indexOfField(field);
    if (i < 0)
        return;
    // The flag is stored even when the field has no model column, so a later applyColumns applies
    // it.
    d->columns[i].visible = visible;
    const int c = modelColumn(field);
    if (c >= 0)
        d->view->horizontalHeader()->setSectionHidden(c, !visible);
    d->footer->update();
}

bool DataGrid::isColumnVisible(const QString& field) const
{
    // Reads the header rather than the definition, so a field missing from the model counts as
    // hidden.
    const int c = modelColumn(field);
    return c >= 0 && !d->view->horizontalHeader()->isSectionHidden(c);
}

void DataGrid::setPickList(const QString& field, const QStringList& items)
{
    const int i = d->indexOfField(field);
    if (i >= 0)
        d->columns[i].pickList = items;
}

QStringList DataGrid::visibleFields() const
{
    QStringList out;
    const QHeaderView* header = d->view->horizontalHeader();
    // Walks visual positions, so the order follows sections the user has dragged; sections with no
    // definition are skipped.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c) && columnAt(c))
            out.append(fieldAt(c));
    }
    return out;
}

static QString modelFieldName(const QAbstractItemModel* model, int column)
{
    // FieldNameRole is tried first; without it the header's display text serves as the field name.
    const QVariant f = model->headerData(column, Qt::Horizontal, FieldNameRole);
    if (f.isValid())
        return f.toString();
    return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

void DataGrid::applyColumns()
{
    QAbstractItemModel* m = d->model;
    // Mapping and cached sums are dropped first, so with no model every column reads as undefined
    // and the footer repaints empty.
    d->defOfModelColumn.clear();
    d->sumsValid = false;
    if (!m) {
        d->footer->update();
        return;
    }
    const int n = m->columnCount();
    // Each model column maps to its definition or -1; when two model columns carry one field both
    // map to it, but only the first, kept in modelOfDef, is titled, sized and placed.
    d->defOfModelColumn.assign(n, -1);
    std::vector<int> modelOfDef(d->columns.size(), -1);
    for (int c = 0; c < n; ++c) {
        const int i = d->indexOfField(modelFieldName(m, c));
        d->defOfModelColumn[c] = i;
        if (i >= 0 && modelOfDef[i] < 0)
            modelOfDef[i] = c;
    }
    QHeaderView* header = d->view->horizontalHeader();
    // Matched columns go to visual positions 0, 1, 2 in definition order: with definitions a, b, c
    // and model columns c, a, section a moves to 0, c is then already at 1, and b is skipped.
    int visual = 0;
    for (int i = 0; i < d->columns.size(); ++i) {
        const int c = modelOfDef[i];
        if (c < 0)
            continue;
        const GridColumn& col = d->columns[i];
        // The title is written into the model's header data, falling back to the field when the
        // title is empty.
        m->setHeaderData(c, Qt::Horizontal, col.title.isEmpty() ? col.field : col.title, Qt::DisplayRole);
        header->resizeSection(c, col.width);
        const int from = header->visualIndex(c);
        if (from != visual)
            header->moveSection(from, visual);
        ++visual;
    }
    for (int c = 0; c < n; ++c) {
        const int i = d->defOfModelColumn[c];
        // A model column is shown only when it has a definition marked visible.
        header->setSectionHidden(c, i < 0 || !d->columns[i].visible);
    }
    d->footer->update();
}

// ---------------------------------------------------------------- model

void DataGrid::setModel(QAbstractItemModel* model)
{
    // The previous model's connections are cut first so its signals stop reaching the grid.
    for (const auto& c : d->modelConnections)
        disconnect(c);
    d->modelConnections.clear();
    d->model = model;
    d->view->setModel(model);
    // The sort mark is cleared because sortColumn names a column of the old model.
    d->sortColumn = -1;
    d->view->horizontalHeader()->setSortIndicatorShown(false);
    if (model) {
        auto& mc = d->modelConnections;
        // Any change in values or row count marks the footer sums stale; they are recomputed only
        // when the footer next asks.
        mc.append(connect(model, &QAbstractItemModel::dataChanged, this, &DataGrid::invalidateFooter));
        mc.append(connect(model, &QAbstractItemModel::rowsInserted, this, &DataGrid::invalidateFooter));
        mc.append(connect(model, &QAbstractItemModel::rowsRemoved, this, &DataGrid::invalidateFooter));
        // A reset may bring other columns (a new query): match them again.
        // The new rows are shown from the top.
        mc.append(connect(model, &QAbstractItemModel::modelReset, this, [this]() {
            applyColumns();
            d->view->scrollToTop();
        }));
        // The view creates a new selection model in setModel, so this connection must follow that
        // call.
        mc.append(connect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                          &DataGrid::onCurrentChanged));
    }
    applyColumns();
}

QAbstractItemModel* DataGrid::model() const
{
    return d->model;
}

RecordTableModel* DataGrid::recordModel() const
{
    // Null when the model is of another type or has been destroyed; posting and the appended-row
    // handling then do nothing.
    return qobject_cast<RecordTableModel*>(d->model.data());
}

int DataGrid::modelColumn(const QString& field) const
{
    const int i = d->indexOfField(field);
    if (i < 0)
        return -1;
    // Returns the first model column mapped to the definition, the one applyColumns placed.
    for (int c = 0; c < static_cast<int>(d->defOfModelColumn.size()); ++c)
        if (d->defOfModelColumn[c] == i)
            return c;
    return -1;
}

int DataGrid::rowCount() const
{
    return d->model ? d->model->rowCount() : 0;
}

QString DataGrid::displayText(int row, const QString& field) const
{
    const GridColumn* col = column(field);
    const int c = modelColumn(field);
    if (!col || c < 0 || !d->model)
        return {};
    return cellformat::displayText(*col, d->model->index(row, c).data(Qt::EditRole));
}

void DataGrid::setFindEnabled(bool enabled)
{
    // A false argument does nothing, and a later call finds the named shortcut and returns, so the
    // shortcuts are made at most once.
    if (!enabled || findChild<QShortcut*>(QStringLiteral("findShortcut")))
        return;
    // WidgetWithChildrenShortcut makes Ctrl+F and F3 fire only while the focus is inside the grid.
    auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    find->setObjectName(QStringLiteral("findShortcut"));
    connect(find, &QShortcut::activated, this, [this] {
        // The box opens with the last text; a cancelled or empty answer keeps it and searches
        // nothing.
        const auto text = d->dialogs->inputText(QStringLiteral("查找"), QStringLiteral("查找内容："), d->findText);
        if (text && !text->isEmpty()) {
            d->findText = *text;
            findNext();
        }
    });
    auto* again = new QShortcut(QKeySequence::FindNext, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(again, &QShortcut::activated, this, [this] {
        if (!d->findText.isEmpty())
            findNext();
    });
}

bool DataGrid::find(const QString& text)
{
    d->findText = text;
    return findNext();
}

bool DataGrid::findNext()
{
    const int rows = rowCount();
    if (rows == 0 || d->findText.isEmpty())
        return false;
    // From the cell after the current one, row by row, the visible columns
    // in their order, round to the current cell again.
    QStringList fields;
    // Candidate fields follow definition order, not the header's visual order.
    for (const GridColumn& c : std::as_const(d->columns))
        if (isColumnVisible(c.field))
            fields << c.field;
    if (fields.isEmpty())
        return false;
    // With no current cell the search starts as if row 0's first field were current, so that cell
    // is checked last.
    const int startRow = qMax(0, currentRow());
    const QModelIndex cur = d->view->currentIndex();
    int startField = 0;
    // startField stays 0 when the current column is hidden or undefined.
    if (cur.isValid())
        for (int f = 0; f < fields.size(); ++f)
            if (modelColumn(fields[f]) == cur.column())
                startField = f;
    // Cells are numbered row × fields + field and walked modulo the count: with 3 rows, 2 fields
    // and the current cell at row 1, field 1 (number 3), steps 1 to 6 visit 4, 5, 0, 1, 2, 3, so
    // the current cell comes last.
    const qint64 cells = qint64(rows) * fields.size();
    for (qint64 step = 1; step <= cells; ++step) {
        const qint64 at = (qint64(startRow) * fields.size() + startField + step) % cells;
        const int row = int(at / fields.size());
        const QString& field = fields[int(at % fields.size())];
        if (displayText(row, field).contains(d->findText, Qt::CaseInsensitive)) {
            setCurrentCell(row, field);
            return true;
        }
    }
    // When nothing matches, the current cell stays where it was.
    d->dialogs->message(QStringLiteral("查找"), QStringLiteral("找不到“%1”。").arg(d->findText),
                        DialogService::Icon::Information);
    return false;
}

QTableView* DataGrid::view() const
{
    return d->view;
}

GridView* DataGrid::gridView() const
{
    return d->view;
}

QWidget* DataGrid::footerWidget() const
{
    return d->footer;
}

// ---------------------------------------------------------------- current cell

int DataGrid::currentRow() const
{
    const QModelIndex i = d->view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QString DataGrid::currentField() const
{
    return fieldAt(d->view->currentIndex().column());
}

void DataGrid::setCurrentCell(int row, const QString& field)
{
    // Rows out of range, or no model, leave the current cell unchanged.
    if (!d->model || row < 0 || row >= d->model->rowCount())
        return;
    // Column choice falls back in turn: the named field, the current column if shown, the first
    // visible field, then model column 0.
    int c = field.isEmpty() ? -1 : modelColumn(field);
    if (c < 0) {
        const int keep = d->view->currentIndex().column();
        c = keep >= 0 && !d->view->isColumnHidden(keep) ? keep : -1;
    }
    if (c < 0) {
        const QStringList fields = visibleFields();
        c = fields.isEmpty() ? 0 : modelColumn(fields.first());
    }
    const QModelIndex i = d->model->index(row, c);
    d->view->setCurrentIndex(i);
    d->view->scrollTo(i);
}

void DataGrid::editCurrentCell(bool openPickList)
{
    const QModelIndex i = d->view->currentIndex();
    if (!i.isValid())
        return;
    // An editor already open is kept; the pick list opens only when the editor is a PickListEdit.
    if (!d->view->openEditor())
        d->view->edit(i);
    if (openPickList)
        if (auto* e = qobject_cast<PickListEdit*>(d->view->openEditor()))
            e->showPopup();
}

QLineEdit* DataGrid::cellEditor() const
{
    return qobject_cast<QLineEdit*>(d->view->openEditor());
}

bool DataGrid::commitEditor()
{
    QWidget* editor = d->view->openEditor();
    if (!editor)
        return true;
    // Only number columns are checked here, by parsing the editor's text with the column's
    // definition; no open editor counts as success.
    if (const GridColumn* col = columnAt(d->view->currentIndex().column()); col && col->isNumeric()) {
        auto* e = qobject_cast<QLineEdit*>(editor);
        QString error;
        if (e && !gridformat::parse(*col, e->text(), &error)) {
            // The editor keeps the refused text and the focus.
            showError(error);
            e->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    d->view->commitAndClose(editor);
    return true;
}

void DataGrid::moveNext()
{
    if (!d->model)
        return;
    const QModelIndex cur = d->view->currentIndex();
    const QStringList fields = visibleFields();
    if (fields.isEmpty())
        return;
    if (!cur.isValid()) {
        setCurrentCell(0, fields.first());
        return;
    }
    // From the last column back to the first of the same row.
    const int at = fields.indexOf(fieldAt(cur.column()));
    // indexOf gives -1 when the current column is hidden, so (-1 + 1) % n lands on the first
    // field; with fields a, b, c and c current, (2 + 1) % 3 = 0 returns to a.
    setCurrentCell(cur.row(), fields[(at + 1) % fields.size()]);
}

void DataGrid::focusNextControl()
{
    // The first control after the grid in the window's tab order.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        // Widgets inside the grid or in another window are skipped, as are those with a focus
        // proxy; the walk ends when the chain comes back to the grid.
        if (isAncestorOf(w) || w->window() != window())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool DataGrid::isUntouchedAppendedRow(int row) const
{
    const RecordTableModel* rm = recordModel();
    // Needs a RecordTableModel; a tracked row counts as touched once it has pending edits.
    return rm && d->appended.isValid() && d->appended.row() == row && !rm->isPending(row);
}

void DataGrid::leaveAppendedRow()
{
    if (!d->appended.isValid())
        return;
    const int row = d->appended.row();
    // Computed before clearing d->appended, which isUntouchedAppendedRow reads.
    const bool untouched = isUntouchedAppendedRow(row);
    // Cleared before the removal so a current-row change caused by removing the row no longer
    // finds it tracked.
    d->appended = QPersistentModelIndex();
    // A line appended and left without a change is given up, as if never added.
    if (untouched)
        recordModel()->removeRowAt(row);
}

bool DataGrid::appendOnDown()
{
    // Returns true when Down has been handled, false when the view should move normally.
    if (!d->appendHandler || !d->model || m_readOnly)
        return false;
    const int row = currentRow();
    const bool empty = d->model->rowCount() == 0;
    // Down appends below the last line, and starts the first line of an empty grid.
    if (!empty && (row < 0 || row != d->model->rowCount() - 1))
        return false;
    // Example: with 5 rows and row 4 current, Down checks that row 4 is not an untouched new row,
    // posts it, calls the handler and moves to the new row 5.
    if (!empty) {
        // On a new line that has nothing typed yet, Down stays.
        if (isUntouchedAppendedRow(row))
            return true;
        // A failed post still returns true, so Down does not leave the row that could not be
        // written.
        if (!postCurrentRow())
            return true;
    }
    const QStringList fields = visibleFields();
    // The new row opens in the current column, or in the first visible one when the grid was
    // empty.
    const QString field = empty ? (fields.isEmpty() ? QString() : fields.first()) : currentField();
    // A handler returning false added no row; the key is still consumed.
    if (!d->appendHandler())
        return true;
    const int last = d->model->rowCount() - 1;
    // A persistent index keeps tracking the row when rows above it are inserted or removed.
    d->appended = QPersistentModelIndex(d->model->index(last, 0));
    setCurrentCell(last, field);
    return true;
}

bool DataGrid::deleteCurrentRow()
{
    // Returns false, leaving the key to the view, without a handler, in read-only mode or with no
    // current row.
    if (!d->deleteHandler || m_readOnly || currentRow() < 0)
        return false;
    d->deleteHandler();
    return true;
}

void DataGrid::setDeleteHandler(std::function<void()> handler)
{
    d->deleteHandler = std::move(handler);
}

void DataGrid::setAppendHandler(std::function<bool()> handler)
{
    d->appendHandler = std::move(handler);
}

// ---------------------------------------------------------------- posting

bool DataGrid::postCurrentRow()
{
    // The editor is committed first so its text is in the model before the post; a refused editor
    // stops the post.
    if (!commitEditor())
        return false;
    RecordTableModel* rm = recordModel();
    const int row = currentRow();
    // Models other than RecordTableModel, and no current row, count as success.
    if (!rm || row < 0)
        return true;
    QString error;
    if (rm->postRow(row, &error))
        return true;
    showError(error);
    Q_EMIT postFailed(row, error);
    return false;
}

bool DataGrid::postAllRows()
{
    if (!commitEditor())
        return false;
    RecordTableModel* rm = recordModel();
    if (!rm)
        return true;
    // rowCount is read on each pass; rows without pending edits are skipped and the loop stops at
    // the first failure.
    for (int row = 0; row < rm->rowCount(); ++row) {
        QString error;
        if (rm->isPending(row) && !rm->postRow(row, &error)) {
            showError(error);
            setCurrentCell(row);
            Q_EMIT postFailed(row, error);
            return false;
        }
    }
    return true;
}

void DataGrid::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // Moves between cells of one row are ignored, so posting happens only when the row changes.
    if (d->restoring || current.row() == previous.row())
        return;
    RecordTableModel* rm = recordModel();
    // An untouched appended row being left is removed instead of posted; currentRow is read again
    // because the removal may shift rows.
    if (previous.isValid() && d->appended.isValid() && d->appended.row() == previous.row()) {
        const bool untouched = isUntouchedAppendedRow(previous.row());
        leaveAppendedRow();
        if (untouched) {
            Q_EMIT currentRowChanged(currentRow());
            return;
        }
    }
    // The bound check covers a previous row that no longer exists.
    if (rm && previous.isValid() && previous.row() < rm->rowCount() && rm->isPending(previous.row())) {
        const int row = previous.row();
        QString error;
        if (!rm->postRow(row, &error)) {
            showError(error);
            Q_EMIT postFailed(row, error);
            // Back to the row that could not be written, once the view has settled.
            const QPersistentModelIndex back(rm->index(row, previous.column()));
            // With the grid as context object the call is dropped if the grid is destroyed first.
            QTimer::singleShot(0, this, [this, back]() {
                if (!back.isValid())
                    return;
                d->restoring = true;
                d->view->setCurrentIndex(back);
                d->restoring = false;
                Q_EMIT currentRowChanged(back.row());
            });
            // No currentRowChanged is sent for the row just entered, since the grid goes back to
            // the failed row.
            return;
        }
    }
    Q_EMIT currentRowChanged(current.isValid() ? current.row() : -1);
}

void DataGrid::onFocusChanged(QWidget* old, QWidget* now)
{
    const bool wasIn = old && (old == this || isAncestorOf(old));
    const bool isIn = now && (now == this || isAncestorOf(now));
    // Entering from outside only emits entered; nothing is posted.
    if (!wasIn && isIn) {
        Q_EMIT entered();
        return;
    }
    // Leaving for another control of the same window; message boxes, pop-ups
    // and other windows do not count.
    if (wasIn && !isIn && now && now->window() == window()) {
        // The focus may move before the editor hears of it: commit it first.
        if (recordModel() && commitEditor()) {
            // An untouched appended row is removed before posting, so it is never written; a
            // refused editor keeps the focus and skips both steps, and with other models nothing
            // is committed here.
            leaveAppendedRow();
            postCurrentRow();
        }
    }
}

void DataGrid::rejectEdit(int row, int modelColumn, const QString& text)
{
    // Only the first refusal is kept until the deferred call runs, so one message shows per user
    // action.
    if (d->rejectPending)
        return;
    d->rejectPending = true;
    // Reopen the editor on the refused cell with the refused text once the
    // view has finished closing it, then say why.
    QTimer::singleShot(0, this, [this, row, modelColumn, text]() {
        d->rejectPending = false;
        const GridColumn* col = columnAt(modelColumn);
        // The model or row may have changed before the call runs.
        if (!d->model || !col || row >= d->model->rowCount())
            return;
        setCurrentCell(row, col->field);
        d->view->setFocus(Qt::OtherFocusReason);
        d->view->edit(d->view->currentIndex());
        if (auto* e = qobject_cast<QLineEdit*>(d->view->openEditor())) {
            e->setText(text);
            e->selectAll();
        }
        QString error;
        // Parsing again only recovers the error text for this column.
        gridformat::parse(*col, text, &error);
        showError(error);
    });
}

void DataGrid::showError(const QString& text)
{
    d->refusal->show(text);
}

// ---------------------------------------------------------------- footer

void DataGrid::invalidateFooter()
{
    // Only marks the cache stale and repaints; the sums are recomputed in footerText.
    d->sumsValid = false;
    d->footer->update();
}

double DataGrid::columnSum(const QString& field) const
{
    // RecordTableModel supplies its own sum; other models are summed over EditRole, and values
    // that do not convert count as 0.
    if (RecordTableModel* rm = recordModel())
        return rm->sum(field);
    const int c = modelColumn(field);
    if (!d->model || c < 0)
        return 0;
    double s = 0;
    const int rows = d->model->rowCount();
    for (int r = 0; r < rows; ++r)
        s += d->model->index(r, c).data(Qt::EditRole).toDouble();
    return s;
}

void DataGrid::setFooterValue(const QString& field, const QVariant& value)
{
    // Stored per field even without a matching column; a null value shows a blank footer.
    d->footerValues.insert(field, value);
    d->footer->update();
}

QString DataGrid::footerText(const QString& field) const
{
    const GridColumn* col = column(field);
    if (!col)
        return {};
    // A footerDecimals of -2 takes the column's own decimals.
    const int decimals = col->footerDecimals == -2 ? col->decimals : col->footerDecimals;
    switch (col->footer) {
    case GridColumn::Footer::None:
        return {};
    case GridColumn::Footer::Caption:
        return col->footerText;
    case GridColumn::Footer::External: {
        const QVariant v = d->footerValues.value(field);
        if (v.isNull())
            return {};
        bool ok = false;
        // Values that convert to a number are formatted, e.g. the text "12.5" with 2 decimals;
        // others are shown as text.
        const double n = v.toDouble(&ok);
        return ok ? cellformat::formatNumber(n, decimals) : v.toString();
    }
    case GridColumn::Footer::Sum:
        // The first Sum footer asked after a change fills sums for every Sum column at once, so
        // one repaint sums each column once.
        if (!d->sumsValid) {
            d->sums.clear();
            for (const GridColumn& c : d->columns)
                if (c.footer == GridColumn::Footer::Sum)
                    d->sums.insert(c.field, columnSum(c.field));
            d->sumsValid = true;
        }
        return cellformat::formatNumber(d->sums.value(field), decimals);
    }
    return {};
}

void DataGrid::setFooterVisible(bool visible)
{
    d->footer->setVisible(visible);
}

// ---------------------------------------------------------------- look

void DataGrid::setRowStyler(std::function<RowStyle(int)> styler)
{
    d->styler = std::move(styler);
    d->view->viewport()->update();
}

void DataGrid::setAlternateRowColor(const QColor& color)
{
    d->alternate = color;
    d->view->viewport()->update();
}

QColor DataGrid::alternateRowColor() const
{
    return d->alternate;
}

RowStyle DataGrid::rowStyle(int row) const
{
    RowStyle s;
    if (d->styler)
        s = d->styler(row);
    // The styler's background wins; the tint falls only on odd rows (1, 3, 5, the second, fourth,
    // sixth) that have none.
    if (!s.background.isValid() && d->alternate.isValid() && row % 2 == 1)
        s.background = d->alternate;
    return s;
}

void DataGrid::setRowSelect(bool rowSelect)
{
    d->view->setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DataGrid::setEnterActivatesRow(bool activates)
{
    // The filter is installed or removed only on a change of state, so it is never installed
    // twice.
    if (activates && !m_enterActivates)
        d->view->installEventFilter(this);
    else if (!activates && m_enterActivates)
        d->view->removeEventFilter(this);
    m_enterActivates = activates;
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only on key presses while no editor is open; Enter with no current row passes on to the
    // view.
    if (watched == d->view && event->type() == QEvent::KeyPress && !d->view->openEditor()) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && currentRow() >= 0) {
            Q_EMIT rowActivated(currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DataGrid::clearSortIndicator()
{
    // Only the mark and sortField change; the model's row order is left as it is.
    d->sortColumn = -1;
    d->view->horizontalHeader()->setSortIndicatorShown(false);
}

int DataGrid::sortField(QString* field) const
{
    if (field)
        *field = d->sortColumn >= 0 ? fieldAt(d->sortColumn) : QString();
    // The order as an int, or -1 with an empty field when no column is sorted.
    return d->sortColumn >= 0 ? static_cast<int>(d->sortOrder) : -1;
}

void DataGrid::setFirstSortDescending(bool descending)
{
    d->firstSortDescending = descending;
}

void DataGrid::onTitleClicked(int section)
{
    const GridColumn* col = columnAt(section);
    if (!col || !col->sortable || !d->model)
        return;
    // The current row is posted first; a failed post cancels the sort.
    if (!postCurrentRow())
        return;
    // The first click on a column sorts in the first direction, further clicks alternate.
    const Qt::SortOrder first = d->firstSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
    const Qt::SortOrder other = d->firstSortDescending ? Qt::AscendingOrder : Qt::DescendingOrder;
    // The same column in the first direction flips to the other, anything else starts at the
    // first: ascending first gives ascending, descending, ascending on three clicks of one column.
    const Qt::SortOrder order = (d->sortColumn == section && d->sortOrder == first) ? other : first;
    d->sortColumn = section;
    d->sortOrder = order;
    QHeaderView* header = d->view->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(section, order);
    const QString field = col->field;
    d->model->sort(section, order);
    Q_EMIT sortRequested(field, order);
}

// ---------------------------------------------------------------- editing and menu

void DataGrid::setReadOnly(bool readOnly)
{
    // An open editor is committed first; if its text is refused the editor stays open.
    if (readOnly && d->view->openEditor())
        commitEditor();
    m_readOnly = readOnly;
    d->view->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                      : QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    d->view->viewport()->update();
}

QMenu* DataGrid::popupMenu()
{
    // Created on first call; showPopupMenu does nothing until it has actions.
    if (!d->menu) {
        d->menu = new QMenu(this);
        d->menu->setObjectName(QStringLiteral("gridPopupMenu"));
    }
    return d->menu;
}

void DataGrid::showPopupMenu(const QPoint& globalPos)
{
    if (!d->menu || d->menu->actions().isEmpty())
        return;
    // Emitted before exec so connected slots run before the menu appears.
    Q_EMIT popupMenuAboutToShow(currentRow());
    d->menu->exec(globalPos);
}

void DataGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set only when the view has no accessible name, taking the grid's accessible name or else its
    // objectName.
    if (d->view->accessibleName().isEmpty())
        d->view->setAccessibleName(accessibleName().isEmpty() ? objectName() : accessibleName());
}
