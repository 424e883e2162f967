/*
 * Shows an item view cell's whole text as its tooltip when the cell cuts it off, and makes line
 * edits and combo boxes read-only without disabling them. For combo boxes the read-only state is
 * one child event filter, found again by its object name, so repeated calls neither stack filters
 * nor leave one behind.
 */
#include "ui/LongTexts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QToolTip>

bool showCutOffText(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option)
{
    if (!event || event->type() != QEvent::ToolTip || !view || option.text.isEmpty())
        return false;
    const QStyle* style = view->style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    // The view draws the text inside a margin on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // With a text 120 px wide, a 110 px rectangle and a margin of 3, 120 > 104 and the tooltip
    // shows; equal widths count as fitting.
    if (option.fontMetrics.horizontalAdvance(option.text) <= textRect.width() - 2 * margin)
        return false;
    // Passing option.rect as the tip's area lets Qt hide the tooltip once the cursor leaves the
    // cell.
    QToolTip::showText(event->globalPos(), option.text, view->viewport(), option.rect);
    return true;
}

bool CutOffTextDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // An item with its own ToolTipRole data keeps it: only items without one get the cut-off text.
    if (index.isValid() && event && event->type() == QEvent::ToolTip && !index.data(Qt::ToolTipRole).isValid()) {
        QStyleOptionViewItem opt = option;
        // initStyleOption puts the index's display text and font into the copy, so the width is
        // measured on the text the item paints.
        initStyleOption(&opt, index);
        if (showCutOffText(event, view, opt))
            return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

namespace {

// Keeps a combo box's value as it is: the list does not open, and neither the
// arrow keys nor the wheel choose another entry. Its text stays selectable.
class ComboLock : public QObject {
public:
    explicit ComboLock(QComboBox* combo) : QObject(combo)
    {
        setObjectName(QStringLiteral("readOnlyLock"));
        combo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        case QEvent::KeyPress:
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_F4:
            case Qt::Key_Space:
                // Up, Down, PageUp and PageDown change the current entry; F4 and Space open the
                // list.
                return true;
            default:
                break;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void setFieldReadOnly(QWidget* field, bool readOnly)
{
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setReadOnly(readOnly);
        return;
    }
    auto* combo = qobject_cast<QComboBox*>(field);
    if (!combo)
        return;
    // An editable combo's own line edit refuses typing; the lock below covers only the list and
    // the keys that change the entry.
    if (combo->lineEdit())
        combo->lineEdit()->setReadOnly(readOnly);
    QObject* lock = combo->findChild<QObject*>(QStringLiteral("readOnlyLock"), Qt::FindDirectChildrenOnly);
    if (readOnly && !lock)
        new ComboLock(combo);
    else if (!readOnly && lock)
        delete lock;
}
