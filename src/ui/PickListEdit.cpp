/*
 * A line edit with a tool button laid over its right end: as a drop-down the button toggles a list
 * of values, and as an ellipsis it only emits buttonClicked. The list is a QListWidget created on
 * the first opening and then reused. It is a child of the field with popup window flags, refilled
 * on each opening from the provider or else from setItems. Its keys pass through this object's
 * eventFilter, and a click, an activation or Return ends in choose(). Read-only state disables the
 * button and keeps the list shut.
 */
#include "ui/PickListEdit.h"

#include "data/PickLists.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

namespace {
constexpr int kVisibleItems = 12;
} // namespace

PickListEdit::PickListEdit(QWidget* parent, Button button) : QLineEdit(parent), m_kind(button)
{
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("pickButton"));
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setAutoRaise(false);
    if (m_kind == Button::DropDown) {
        m_button->setArrowType(Qt::DownArrow);
        m_button->setAccessibleName(QStringLiteral("下拉列表"));
    } else {
        m_button->setText(QStringLiteral("..."));
        m_button->setAccessibleName(QStringLiteral("选择"));
    }
    connect(m_button, &QToolButton::clicked, this, &PickListEdit::onButton);
    placeButton();
}

void PickListEdit::placeButton()
{
    // Button width is 18 at most and 14 at least: a field 22 high gives min(18, 20) = 18, and one
    // 14 high gives 12, raised to 14.
    const int w = qMax(14, qMin(18, height() - 2));
    const int frame = 1;
    m_button->setGeometry(width() - w - frame, frame, w, height() - 2 * frame);
    // The right text margin equals the button width, so typed text never runs under the button.
    setTextMargins(0, 0, w, 0);
}

void PickListEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

void PickListEdit::onButton()
{
    Q_EMIT buttonClicked();
    if (m_kind == Button::DropDown) {
        if (isPopupVisible())
            hidePopup();
        else
            showPopup();
    }
}

void PickListEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange)
        m_button->setEnabled(!isReadOnly());
}

void PickListEdit::showPopup()
{
    if (m_kind != Button::DropDown || isReadOnly())
        return;
    QStringList values = m_provider ? m_provider() : m_items;
    // An empty source still gives one blank row, so rowHeight and the current row below have an
    // item to use; choosing it empties the field.
    if (values.isEmpty())
        values.append(QString());
    if (!m_list) {
        // Parented to the field so that a cell editor keeps its focus chain while the list is open.
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("pickList"));
        m_list->setWindowFlags(Qt::Popup);
        m_list->setAccessibleName(QStringLiteral("下拉列表"));
        m_list->setUniformItemSizes(true);
        m_list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 2px 3px; }"));
        m_list->installEventFilter(this);
        connect(m_list, &QListWidget::itemClicked, this, &PickListEdit::onItemActivated);
        connect(m_list, &QListWidget::itemActivated, this, &PickListEdit::onItemActivated);
    }
    m_list->clear();
    m_list->addItems(values);
    // The row matching the field's text is current; text not in the list falls back to the first
    // row.
    const int current = values.indexOf(text());
    m_list->setCurrentRow(current >= 0 ? current : 0);

    const int rowHeight = qMax(m_list->sizeHintForRow(0), fontMetrics().height() + 2);
    const int shown = qMin(kVisibleItems, static_cast<int>(values.size()));
    // With rows 20 px high, 30 values and a 1 px frame: min(12, 30) = 12 rows, and 20 * 12 + 2 + 2
    // = 244 px.
    const int height = rowHeight * shown + 2 * m_list->frameWidth() + 2;
    int width = this->width();
    const int wanted = m_list->sizeHintForColumn(0) + 2 * m_list->frameWidth() +
                       (values.size() > kVisibleItems ? m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0) +
                       4;
    // At least as wide as the field and at most twice it: a 100 px field wanting 250 px gets 200,
    // and one wanting 80 gets 100.
    width = qMax(width, qMin(wanted, this->width() * 2));
    // Right edge under the button's right edge; below the field, above when no room.
    const QPoint buttonRight = m_button->mapToGlobal(QPoint(m_button->width(), m_button->height()));
    QPoint pos(buttonRight.x() - width, mapToGlobal(QPoint(0, this->height())).y());
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (pos.y() + height > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - height);
        pos.setX(qMax(avail.left(), pos.x()));
    }
    m_list->setGeometry(QRect(pos, QSize(width, height)));
    m_list->show();
    m_list->setFocus(Qt::PopupFocusReason);
}

void PickListEdit::hidePopup()
{
    if (m_list)
        m_list->hide();
}

bool PickListEdit::isPopupVisible() const
{
    return m_list && m_list->isVisible();
}

void PickListEdit::choose(const QString& value)
{
    hidePopup();
    // textEdited, as typing would emit it, comes only for a real change; itemChosen comes every
    // time.
    if (value != text()) {
        setText(value);
        Q_EMIT textEdited(value);
    }
    Q_EMIT itemChosen(value);
    setFocus(Qt::PopupFocusReason);
}

// Both list signals and Return land here; after the first, choose() has hidden the list, so the
// visibility check drops any second one.
void PickListEdit::onItemActivated(QListWidgetItem* item)
{
    // A click may report both itemClicked and itemActivated.
    if (item && isPopupVisible())
        choose(item->text());
}

void PickListEdit::keyPressEvent(QKeyEvent* event)
{
    // Alt+Down opens even with other modifiers held; F4 opens only when pressed bare.
    const bool open = (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
                      (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier);
    if (open && m_kind == Button::DropDown) {
        showPopup();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool PickListEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Return and Enter choose the current row, Escape closes and gives the field its focus back,
    // and F4 only closes; other keys reach the list.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            onItemActivated(m_list->currentItem());
            return true;
        case Qt::Key_Escape:
            hidePopup();
            setFocus(Qt::PopupFocusReason);
            return true;
        case Qt::Key_F4:
            hidePopup();
            return true;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void PickListEdit::setFormValuesProvider(Session& session, const QString& column)
{
    // session is captured by reference and must outlive the field; the column name is copied. A
    // failed read, once reported, becomes an empty list.
    setProvider([&session, column] {
        return reportingErrors(session.dialogs(), [&] { return session.pickLists().formValues(column); })
            .value_or(QStringList());
    });
}
