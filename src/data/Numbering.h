#pragma once

#include <QDate>
#include <QString>

class Clock;
class Database;

// The company options that choose the approval-form prefix.
struct NumberingSettings {
    QString monthDayFormat; // 月天格式: "每月从1开始", "每天从1开始", or anything else = custom
    QString customPrefix;   // 自定格式, taken exactly as stored
};

// Numbers of approval forms (送货单号) and stock-in documents (单据编号): a
// prefix and a zero-padded sequence, with the counters in the one-row table djno.
//
// None of these methods opens a transaction: issuing runs the check, the store
// and the advance in one transaction of its own. showNext() at start-up is
// wrapped by the caller (see showNextNumber()). showNext() and numberToStore()
// first take the counter row's lock, which another workstation's issuing then
// waits for until this transaction ends: no two transactions hand out the
// same number.
class DocumentNumbering {
public:
    enum class Series { ApprovalForm, StockIn };

    DocumentNumbering(const Database& db, const Clock& clock, Series series);

    // Prefix in force today: yyyymm, yyyymmdd or the custom text (forms); yyyymm (stock-in).
    static QString prefixFor(const NumberingSettings& settings, const QDate& today);
    // The counter written with exactly `digits` digits (more digits are kept as they are).
    static QString sequencePart(long long n, int digits);

    // "Show next number": brings djno in step with the date, the setting and
    // the documents stored today, and returns the number of the next document,
    // which is never one already stored under the prefix in force.
    QString showNext(const NumberingSettings& settings) const;
    // "Advance": adds 1 to the counter (then call showNext()).
    void advance() const;
    // "Number to store": the shown number, or its stem with the counter's value
    // when the counter moved on since it was shown.
    QString numberToStore(const QString& shown) const;

    int digits() const;

private:
    struct Columns;
    const Columns& columns() const;
    void ensureRow() const;
    void lockCounter() const;
    // The greatest sequence value among the stored numbers stem + digits; 0 when none.
    long long greatestStored(const QString& stem) const;

    const Database& m_db;
    const Clock& m_clock;
    Series m_series;
};

// Convenience for callers outside an issuing transaction: showNext() in a
// transaction of its own.
QString showNextNumber(const Database& db, const Clock& clock, DocumentNumbering::Series series,
                       const NumberingSettings& settings);
