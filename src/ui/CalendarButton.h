#pragma once

#include <QDate>
#include <QToolButton>

class QCalendarWidget;

// A drop-down calendar that shows only its button. It keeps a date of its
// own; picking a day in the calendar emits datePicked.
class CalendarButton : public QToolButton {
    Q_OBJECT
public:
    explicit CalendarButton(QWidget* parent = nullptr);

    QDate date() const { return m_date; }
    // Sets the date without emitting datePicked.
    void setDate(const QDate& date);

    QCalendarWidget* calendar() const { return m_calendar; }

Q_SIGNALS:
    void datePicked(const QDate& date);

private:
    QDate m_date;
    QCalendarWidget* m_calendar = nullptr;
};
