/*
 * Supplies a data grid's cell delegate, its table view and its footer strip, plus the parser that
 * turns typed cell text into values by column kind. The delegate builds line editors (plain,
 * drop-down list or ellipsis button) for editable columns, records the open editor on the view,
 * and on commit parses the text with gridformat::parse, handing refused text to the grid's
 * rejectEdit instead of the model. While a numeric editor holds refused text, the delegate's event
 * filter blocks Enter, Tab and focus loss, shows the error and pulls the focus back. With no
 * editor open, the view hands Enter, Down and Delete to the grid first. The footer paints each
 * column's footer text under its header section and is repainted when the view scrolls sideways,
 * and every part reaches columns, row styles and actions through the shared DataGrid pointer.
 */
#include "ui/DataGridParts.h"

#include "models/CellFormat.h"
#include "ui/DataGrid.h"
#include "ui/PickListEdit.h"

#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace gridformat {

std::optional<QVariant> parse(const GridColumn& column, const QString& text, QString* error)
{
    if (!column.isNumeric())
        return QVariant(text);
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QVariant();
    bool ok = false;
    if (column.kind == GridColumn::Kind::Integer) {
        const qlonglong v = t.toLongLong(&ok);
        if (ok)
            return QVariant(v);
        if (error)
            *error = refusedNumberText(column.title.isEmpty() ? column.field : column.title, text, true);
        return std::nullopt;
    }
    double v = t.toDouble(&ok);
    if (!ok)
        v = QLocale::system().toDouble(t, &ok);
    if (ok && std::isfinite(v))
        return QVariant(v);
    if (error)
        *error = refusedNumberText(column.title.isEmpty() ? column.field : column.title, text, false);
    return std::nullopt;
}

} // namespace gridformat

// ---------------------------------------------------------------- GridDelegate

GridDelegate::GridDelegate(DataGrid* grid) : CutOffTextDelegate(grid), m_grid(grid) {}

// May return null when the grid has no column for this view column; every caller checks.
const GridColumn* GridDelegate::columnOf(const QModelIndex& index) const
{
    return m_grid->columnAt(index.column());
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const GridColumn* col = columnOf(index);
    // Returning null leaves the cell without an editor, so the view does not enter editing.
    if (!col || col->readOnly || m_grid->isReadOnly())
        return nullptr;
    QLineEdit* editor = nullptr;
    const int row = index.row();
    if (col->hasPickList()) {
        auto* e = new PickListEdit(parent, PickListEdit::Button::DropDown);
        const QString field = col->field;
        DataGrid* grid = m_grid;
        // The provider captures the field name and row, not the column pointer, so it looks the
        // column up again each time the list is asked for. A per-row pickProvider wins over the
        // static pickList, and an unknown field gives an empty list.
        e->setProvider([grid, field, row]() -> QStringList {
            const GridColumn* c = grid->column(field);
            if (!c)
                return {};
            return c->pickProvider ? c->pickProvider(row) : c->pickList;
        });
        editor = e;
    } else if (col->editButton) {
        auto* e = new PickListEdit(parent, PickListEdit::Button::Ellipsis);
        const QString field = col->field;
        DataGrid* grid = m_grid;
        // The persistent index and the QPointer guard let the click handler cope with the
        // editButton callback changing rows or destroying the editor. The row is read only while
        // the index is valid, and the editor is refilled only if it still exists.
        const QPersistentModelIndex pindex(index);
        QPointer<PickListEdit> guard(e);
        connect(e, &PickListEdit::buttonClicked, e, [this, grid, field, pindex, guard]() {
            const GridColumn* c = grid->column(field);
            if (c && c->editButton && pindex.isValid())
                c->editButton(pindex.row());
            if (guard && pindex.isValid())
                setEditorData(guard, pindex);
        });
        editor = e;
    } else {
        editor = new QLineEdit(parent);
    }
    editor->setObjectName(QStringLiteral("cellEditor"));
    editor->setFrame(false);
    editor->setAccessibleName(col->title.isEmpty() ? col->field : col->title);
    // Numeric editors switch off input methods and align right, matching how numeric cells are
    // painted.
    if (col->isNumeric()) {
        editor->setAttribute(Qt::WA_InputMethodEnabled, false);
        editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Recording the editor lets refuses() and destroyEditor() tell whether a given widget is the
    // editor currently open.
    m_grid->gridView()->setOpenEditor(editor);
    return editor;
}

void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Clears the record only when it names this editor, so destroying an older editor does not
    // forget a newer one.
    if (m_grid->gridView()->openEditor() == editor)
        m_grid->gridView()->setOpenEditor(nullptr);
    QStyledItemDelegate::destroyEditor(editor, index);
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    const GridColumn* col = columnOf(index);
    if (!e || !col)
        return;
    e->setText(cellformat::editText(*col, index.data(Qt::EditRole)));
    // Selecting the whole text makes the first typed key replace the old value.
    e->selectAll();
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    const GridColumn* col = columnOf(index);
    if (!e || !col)
        return;
    const QVariant current = index.data(Qt::EditRole);
    // Unchanged text writes nothing (an empty text cell stays as it was).
    if (e->text() == cellformat::editText(*col, current))
        return;
    QString error;
    const auto value = gridformat::parse(*col, e->text(), &error);
    // Refused text goes to the grid with its row, column and text, and the model is left
    // untouched.
    if (!value) {
        m_grid->rejectEdit(index.row(), index.column(), e->text());
        return;
    }
    // For a numeric column, blank text arrives here as an invalid QVariant and clears the cell.
    model->setData(index, *value, Qt::EditRole);
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// Display text comes from cellformat::displayText over the EditRole value. Missing alignment parts
// are filled in: right for numbers or left otherwise, and vertically centred. For example, a
// numeric column set to AlignTop paints as AlignTop|AlignRight.
void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const GridColumn* col = columnOf(index);
    if (col) {
        option->text = cellformat::displayText(*col, index.data(Qt::EditRole));
        Qt::Alignment a = col->alignment;
        if (!(a & Qt::AlignHorizontal_Mask))
            a |= col->isNumeric() ? Qt::AlignRight : Qt::AlignLeft;
        if (!(a & Qt::AlignVertical_Mask))
            a |= Qt::AlignVCenter;
        option->displayAlignment = a;
        option->features |= QStyleOptionViewItem::HasDisplay;
    }
    const RowStyle style = m_grid->rowStyle(index.row());
    if (col && col->background.isValid())
        option->backgroundBrush = col->background;
    // The row style's background is assigned after the column's, so it overrides the column
    // colour.
    if (style.background.isValid())
        option->backgroundBrush = style.background;
    if (style.foreground.isValid()) {
        option->palette.setColor(QPalette::Text, style.foreground);
        option->palette.setColor(QPalette::WindowText, style.foreground);
    }
}

// The button is 16 px wide, or half the cell when that is narrower, flush with the right edge and
// inset by one pixel top and bottom. For a cell from x 0 to 99 and 20 px high, w is 16 and the
// rectangle is left 84, top 1, 15 wide and 18 high.
QRect GridDelegate::buttonRect(const QRect& cell)
{
    const int w = qMin(16, cell.width() / 2);
    return QRect(cell.right() - w + 1, cell.top() + 1, w - 1, cell.height() - 2);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GridColumn* col = columnOf(index);
    // These are the same conditions editorEvent checks, so a button is painted only where a click
    // on it opens the list.
    const bool button = col && col->alwaysShowButton && col->hasPickList() && !col->readOnly && !m_grid->isReadOnly();
    if (!button) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem textOption = option;
    const QRect b = buttonRect(option.rect);
    // The text is painted over the whole cell, and the button bevel and arrow are then drawn over
    // its right end.
    QStyledItemDelegate::paint(painter, textOption, index);
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : nullptr;
    // Without a widget there is no style to draw the button, so only the text is shown.
    if (!style)
        return;
    QStyleOptionButton panel;
    panel.rect = b;
    panel.state = QStyle::State_Enabled | QStyle::State_Raised;
    panel.palette = option.palette;
    style->drawControl(QStyle::CE_PushButtonBevel, &panel, painter, w);
    QStyleOption arrow;
    arrow.rect = b.adjusted(3, 4, -3, -4);
    arrow.state = QStyle::State_Enabled;
    arrow.palette = option.palette;
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, w);
}

// A left press inside a painted button schedules the editor through a zero-delay timer, so it runs
// after the view has handled the press. The persistent index makes the callback a no-op if the row
// has gone by then.
bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const GridColumn* col = columnOf(index);
        auto* me = static_cast<QMouseEvent*>(event);
        if (col && col->alwaysShowButton && col->hasPickList() && !col->readOnly && !m_grid->isReadOnly() &&
            me->button() == Qt::LeftButton && buttonRect(option.rect).contains(me->position().toPoint())) {
            const QPersistentModelIndex pindex(index);
            DataGrid* grid = m_grid;
            QTimer::singleShot(0, grid, [grid, pindex]() {
                if (!pindex.isValid())
                    return;
                grid->setCurrentCell(pindex.row(), grid->fieldAt(pindex.column()));
                grid->editCurrentCell(true);
            });
            return false; // let the view make the cell current as well
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Only a QLineEdit that is the view's open editor in a numeric column can be refused. The column
// comes from the view's current index, not from the editor itself, and report decides whether the
// grid shows the error.
bool GridDelegate::refuses(QWidget* editor, bool report) const
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    GridView* view = m_grid->gridView();
    if (!e || view->openEditor() != editor)
        return false;
    const QModelIndex index = view->currentIndex();
    const GridColumn* col = columnOf(index);
    if (!col || !col->isNumeric())
        return false;
    QString error;
    if (gridformat::parse(*col, e->text(), &error))
        return false;
    if (report)
        m_grid->showError(error);
    return true;
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QWidget*>(object);
    if (!editor)
        return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Refused text swallows Enter and keeps the editor open. Otherwise the text is
            // committed, the editor closed and the focus moved on by the grid.
            if (refuses(editor, true))
                return true;
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            m_grid->focusNextControl();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // A refused Tab or Backtab is swallowed; an accepted one falls through to the base
            // filter, which commits and moves to the next cell.
            if (refuses(editor, true))
                return true;
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut && refuses(editor, false)) {
        // Keep the refused text in its editor. A message box or the editor's
        // own pop-up takes the focus for a while; any other move is answered
        // with the error and the focus comes back.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            QPointer<QWidget> guard(editor);
            DataGrid* grid = m_grid;
            QTimer::singleShot(0, grid, [this, grid, guard]() {
                // Checked again after the focus has moved: the editor must still exist, still be
                // the open one and still hold refused text before the error is shown and the focus
                // brought back.
                if (guard && grid->gridView()->openEditor() == guard && refuses(guard, true))
                    guard->setFocus(Qt::OtherFocusReason);
            });
        }
        // Swallowing this focus-out keeps the base filter from committing and closing the editor
        // with refused text.
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------- GridView

GridView::GridView(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

void GridView::commitAndClose(QWidget* editor)
{
    // Committing before closing keeps the typed text from being lost when the editor goes.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // Outside editing, Enter moves through the grid. A plain Down or a Delete (plain or with Ctrl)
    // is consumed only when the grid's handler returns true. Every other key, and every key while
    // editing, reaches QTableView.
    if (state() != EditingState) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            m_grid->moveNext();
            return;
        }
        if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && m_grid->appendOnDown())
            return;
        if (event->key() == Qt::Key_Delete &&
            (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::ControlModifier) &&
            m_grid->deleteCurrentRow())
            return;
    }
    QTableView::keyPressEvent(event);
}

void GridView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex at = indexAt(event->pos());
    // A right click on another row makes the clicked cell current before the menu opens; a click
    // on the current row keeps its column.
    if (at.isValid() && at.row() != currentIndex().row())
        setCurrentIndex(at);
    m_grid->showPopupMenu(event->globalPos());
}

void GridView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Footer cells follow the header sections' viewport positions, so any horizontal scroll must
    // repaint the footer.
    if (dx != 0)
        m_grid->footerWidget()->update();
}

// ---------------------------------------------------------------- GridFooter

GridFooter::GridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid)
{
    setObjectName(QStringLiteral("gridFooter"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize GridFooter::sizeHint() const
{
    // One text line plus 8 px of padding; the 100 px width is nominal, since the policy fixes only
    // the height.
    return QSize(100, fontMetrics().height() + 8);
}

void GridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor back = palette().color(QPalette::Button);
    const QColor line = palette().color(QPalette::Mid);
    p.fillRect(rect(), back);
    p.setPen(line);
    p.drawLine(0, 0, width(), 0);

    QTableView* view = m_grid->view();
    const QHeaderView* header = view->horizontalHeader();
    // The left edge is the frame plus the vertical header when visible, where the viewport starts.
    // The clip keeps text of scrolled-off columns from drawing over that area.
    const int left = view->frameWidth() + (view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0);
    const int viewportRight = left + view->viewport()->width();
    p.setClipRect(QRect(left, 0, viewportRight - left, height()));
    for (const GridColumn& col : m_grid->columns()) {
        const int c = m_grid->modelColumn(col.field);
        // Columns the view does not show (no model column, or a hidden section) get no footer
        // cell.
        if (c < 0 || header->isSectionHidden(c))
            continue;
        // Section positions are relative to the viewport. With a 1 px frame, a 30 px vertical
        // header and a section at viewport x 50, the footer cell starts at x 81.
        const int x = left + header->sectionViewportPosition(c);
        const QRect cell(x, 0, header->sectionSize(c), height());
        p.setPen(line);
        // The separator is drawn even when the cell has no text, so the footer grid lines stay
        // continuous.
        p.drawLine(cell.right(), 0, cell.right(), height());
        const QString text = m_grid->footerText(col.field);
        if (text.isEmpty())
            continue;
        QFont f = font();
        // Sum and External footers are bold; Caption footers align right, and the rest follow the
        // column's numeric kind.
        if (col.footer == GridColumn::Footer::Sum || col.footer == GridColumn::Footer::External)
            f.setBold(true);
        p.setFont(f);
        p.setPen(col.footerColor.isValid() ? col.footerColor : palette().color(QPalette::ButtonText));
        Qt::Alignment a = col.footer == GridColumn::Footer::Caption
                              ? Qt::AlignRight
                              : (col.isNumeric() ? Qt::AlignRight : Qt::AlignLeft);
        p.drawText(cell.adjusted(3, 0, -4, 0), int(a | Qt::AlignVCenter), text);
    }
}
