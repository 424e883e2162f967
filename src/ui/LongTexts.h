#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;
class QHelpEvent;
class QWidget;

// Texts longer than their place: a cell or tree item that cuts its text off
// shows the whole text as its tooltip, and fields that may not be changed are
// read-only rather than disabled, so that their text can still be scrolled,
// selected and copied.

// For a delegate's helpEvent(): shows `option.text` (the text as the item
// paints it, from initStyleOption) as the tooltip when the item's text
// rectangle cuts it off. False, leaving the event to the item's own or the
// view's tooltip, when the whole text is visible.
bool showCutOffText(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option);

// Item delegate of trees and lists: the standard painting, with the whole
// text of a cut-off item as its tooltip.
class CutOffTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// Makes an entry field read-only, or editable again, without disabling it:
// line edits (a pick-list or calendar button beside the text no longer opens)
// and editable combo boxes (their list no longer opens and their arrow keys
// no longer change the text).
void setFieldReadOnly(QWidget* field, bool readOnly);
