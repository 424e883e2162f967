#pragma once

#include <QDate>
#include <QDateTime>

// Source of "today" and "now". Everything that depends on the date (numbering,
// day folders, default dates) asks a Clock, so tests can fix the day.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still at a set moment until it is moved.
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime at) : m_now(std::move(at)) {}
    explicit FixedClock(QDate day) : m_now(day, QTime(9, 0)) {}
    QDateTime now() const override { return m_now; }
    void set(QDateTime at) { m_now = std::move(at); }
    void set(QDate day) { m_now = QDateTime(day, QTime(9, 0)); }

private:
    QDateTime m_now;
};
