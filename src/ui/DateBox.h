#pragma once

#include <QDate>
#include <QLineEdit>

#include <optional>

class QCalendarWidget;
class QToolButton;

// A text box for a date with a narrow calendar button at its right end. The
// text is the user's: it may be empty or hold anything; picking a day in the
// calendar writes it in the box's format (as if typed). date() reads the text
// leniently (2024-05-01, 2024/5/1, 2024.5.1, 20240501, 2024年5月1日). A
// read-only box keeps its calendar closed.
class DateBox : public QLineEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);

    // Format used when a day is picked; "yyyy-MM-dd" unless set.
    void setDateFormat(const QString& format) { m_format = format; }
    QString dateFormat() const { return m_format; }

    // The day the calendar opens on when the text is no date; does not touch the text.
    void setPickerDate(const QDate& date) { m_pickerDate = date; }
    QDate pickerDate() const { return m_pickerDate; }

    // The date in the text; nullopt when empty or not a date.
    std::optional<QDate> date() const { return parse(text()); }
    // Writes a date (an invalid date clears the text).
    void setDate(const QDate& date);

    QToolButton* button() const { return m_button; }
    void showCalendar();
    QCalendarWidget* calendar() const { return m_calendar; }
    // Picks a day as a click in the calendar does.
    void pick(const QDate& date);

    // Lenient reading of a typed date; nullopt when the text is no date.
    static std::optional<QDate> parse(const QString& text);

Q_SIGNALS:
    void datePicked(const QDate& date);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QToolButton* m_button = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QString m_format = QStringLiteral("yyyy-MM-dd");
    QDate m_pickerDate;
};
