/*
 * A line edit with a down-arrow tool button inside its right edge that opens a pop-up calendar.
 * Picking a day writes it into the text in m_format and emits textEdited and datePicked, so
 * listeners see the pick as typing. The calendar is created on first use and then reused, and it
 * opens on the typed date, else the picker date, else today. Reading a date goes through
 * cellformat::parseDate.
 */
#include "ui/DateBox.h"

#include "models/CellFormat.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QScreen>
#include <QToolButton>

DateBox::DateBox(QWidget* parent) : QLineEdit(parent)
{
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("dateButton"));
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setAccessibleName(QStringLiteral("选择日期"));
    m_button->setToolTip(QStringLiteral("选择日期"));
    connect(m_button, &QToolButton::clicked, this, &DateBox::showCalendar);
}

void DateBox::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // The button width is the height minus 2, clamped to 14..18. A 24 px box gets 18, and a 12 px
    // box gets 14. The right text margin keeps text from running under the button.
    const int w = qMax(14, qMin(18, height() - 2));
    m_button->setGeometry(width() - w - 1, 1, w, height() - 2);
    setTextMargins(0, 0, w, 0);
}

void DateBox::keyPressEvent(QKeyEvent* event)
{
    // Alt+Down or F4 opens the calendar instead of reaching the line edit.
    if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) || event->key() == Qt::Key_F4) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateBox::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ReadOnlyChange)
        m_button->setEnabled(!isReadOnly());
}

void DateBox::setDate(const QDate& date)
{
    setText(date.isValid() ? date.toString(m_format) : QString());
}

void DateBox::showCalendar()
{
    if (isReadOnly())
        return;
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("calendar"));
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setAccessibleName(QStringLiteral("日历"));
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, &DateBox::pick);
        connect(m_calendar, &QCalendarWidget::activated, this, &DateBox::pick);
    }
    QDate start = date().value_or(m_pickerDate);
    if (!start.isValid())
        start = QDate::currentDate();
    m_calendar->setSelectedDate(start);
    m_calendar->adjustSize();
    const QSize size = m_calendar->sizeHint();
    // The calendar opens below the box with the right edges aligned. It flips above the box when
    // it would pass the screen's bottom, and its left edge is clamped to the screen's left.
    QPoint pos = mapToGlobal(QPoint(width() - size.width(), height()));
    if (const QScreen* s = screen()) {
        const QRect avail = s->availableGeometry();
        if (pos.y() + size.height() > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        pos.setX(qMax(avail.left(), pos.x()));
    }
    m_calendar->setGeometry(QRect(pos, size));
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateBox::pick(const QDate& date)
{
    if (m_calendar)
        m_calendar->hide();
    if (!date.isValid())
        return;
    m_pickerDate = date;
    const QString t = date.toString(m_format);
    // textEdited is emitted only when the text actually changes, while datePicked is emitted for
    // every valid day.
    if (t != text()) {
        setText(t);
        Q_EMIT textEdited(t);
    }
    Q_EMIT datePicked(date);
    setFocus(Qt::PopupFocusReason);
}

std::optional<QDate> DateBox::parse(const QString& text)
{
    const QDate d = cellformat::parseDate(text);
    if (!d.isValid())
        return std::nullopt;
    return d;
}
