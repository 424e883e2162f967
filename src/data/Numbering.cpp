#include "data/Numbering.h"

#include "data/Clock.h"
#include "data/Database.h"

#include <QSqlQuery>

#include <algorithm>

struct DocumentNumbering::Columns {
    QString prefix;    // djno column with the prefix in force
    QString counter;   // djno column with the next sequence number
    QString docTable;  // table of stored documents
    QString docNumber; // their number column
    QString docDate;   // their date column
    QString literal;   // text before the prefix in a number
    int digits;
};

DocumentNumbering::DocumentNumbering(const Database& db, const Clock& clock, Series series)
    : m_db(db), m_clock(clock), m_series(series)
{
}

const DocumentNumbering::Columns& DocumentNumbering::columns() const
{
    static const Columns form{QStringLiteral("送货单日期"),
                              QStringLiteral("送货单号"),
                              QStringLiteral("shd"),
                              QStringLiteral("送货单号"),
                              QStringLiteral("日期2"),
                              QString(),
                              5};
    static const Columns stock{QStringLiteral("进仓单日期"),
                               QStringLiteral("进仓单号"),
                               QStringLiteral("purm"),
                               QStringLiteral("单据编号"),
                               QStringLiteral("日期"),
                               QStringLiteral("JH"),
                               4};
    return m_series == Series::ApprovalForm ? form : stock;
}

int DocumentNumbering::digits() const
{
    return columns().digits;
}

QString DocumentNumbering::prefixFor(const NumberingSettings& settings, const QDate& today)
{
    if (settings.monthDayFormat == QStringLiteral("每月从1开始"))
        return today.toString(QStringLiteral("yyyyMM"));
    if (settings.monthDayFormat == QStringLiteral("每天从1开始"))
        return today.toString(QStringLiteral("yyyyMMdd"));
    return settings.customPrefix;
}

QString DocumentNumbering::sequencePart(long long n, int digits)
{
    return QStringLiteral("%1").arg(n, digits, 10, QLatin1Char('0'));
}

void DocumentNumbering::ensureRow() const
{
    const auto missing = [this] { return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM djno")).toLongLong() == 0; };
    if (!missing())
        return;
    // Two workstations must not both add the one row.
    if (const QString lock = m_db.dialect().tableLockForInsert(QStringLiteral("djno")); !lock.isEmpty()) {
        m_db.execRaw(lock);
        if (!missing())
            return;
    }
    m_db.execRaw(QStringLiteral("INSERT INTO djno (送货单日期, 送货单号, 进仓单日期, 进仓单号) VALUES ('', 1, '', 1)"));
}

void DocumentNumbering::lockCounter() const
{
    ensureRow();
    m_db.scalar(QStringLiteral("SELECT 送货单号 FROM djno") + m_db.dialect().rowLockClause());
}

QString DocumentNumbering::showNext(const NumberingSettings& settings) const
{
    const Columns& c = columns();
    const QDate today = m_clock.today();
    const QString prefix =
        m_series == Series::ApprovalForm ? prefixFor(settings, today) : today.toString(QStringLiteral("yyyyMM"));
    lockCounter();

    QSqlQuery row = m_db.exec(QStringLiteral("SELECT %1 FROM djno").arg(c.prefix));
    const bool hasRow = row.next();
    const QString stored = hasRow ? row.value(0).toString() : QString();
    row.finish();

    if (!hasRow || stored.trimmed() != prefix.trimmed()) {
        ensureRow();
        m_db.run(QStringLiteral("UPDATE djno SET %1 = :p, %2 = 1").arg(c.prefix, c.counter),
                 {{QStringLiteral(":p"), prefix}});
        return c.literal + prefix + sequencePart(1, c.digits);
    }

    // Follow the greatest number among the documents dated today.
    const Dialect& d = m_db.dialect();
    const QVariant greatest = m_db.scalar(
        QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 >= :d0 AND %3 < :d1").arg(c.docNumber, c.docTable, c.docDate),
        {{QStringLiteral(":d0"), d.toSqlDate(today)}, {QStringLiteral(":d1"), d.toSqlDate(today.addDays(1))}});
    if (!greatest.isNull()) {
        bool ok = false;
        const long long last = greatest.toString().right(c.digits).toLongLong(&ok);
        // A stored number whose tail is not digits does not move the counter.
        if (ok)
            m_db.run(QStringLiteral("UPDATE djno SET %1 = :n").arg(c.counter), {{QStringLiteral(":n"), last + 1}});
    }
    // Never a number that is already stored: a form stored under today's
    // prefix but dated another day (an approval date picked in the past)
    // still holds its number.
    long long n = m_db.scalar(QStringLiteral("SELECT %1 FROM djno").arg(c.counter)).toLongLong();
    if (const long long taken = greatestStored(c.literal + prefix); taken >= n) {
        n = taken + 1;
        m_db.run(QStringLiteral("UPDATE djno SET %1 = :n").arg(c.counter), {{QStringLiteral(":n"), n}});
    }
    return c.literal + prefix + sequencePart(n, c.digits);
}

long long DocumentNumbering::greatestStored(const QString& stem) const
{
    const Columns& c = columns();
    // The numbers stem + `digits` characters lie between stem + "0…0" and
    // stem + "9…9"; the range keeps the search on the index. Walking down from
    // the top, the first number whose tail is all digits is the greatest one.
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT %1 FROM %2 WHERE %1 >= :lo AND %1 <= :hi ORDER BY %1 DESC").arg(c.docNumber, c.docTable),
        {{QStringLiteral(":lo"), stem + QString(c.digits, QLatin1Char('0'))},
         {QStringLiteral(":hi"), stem + QString(c.digits, QLatin1Char('9'))}});
    while (q.next()) {
        const QString number = q.value(0).toString();
        if (number.size() != stem.size() + c.digits || !number.startsWith(stem))
            continue;
        const QString tail = number.right(c.digits);
        if (std::all_of(tail.cbegin(), tail.cend(),
                        [](QChar ch) { return ch >= QLatin1Char('0') && ch <= QLatin1Char('9'); }))
            return tail.toLongLong();
    }
    return 0;
}

void DocumentNumbering::advance() const
{
    const Columns& c = columns();
    ensureRow();
    m_db.run(QStringLiteral("UPDATE djno SET %1 = COALESCE(%1, 0) + 1").arg(c.counter));
}

QString DocumentNumbering::numberToStore(const QString& shown) const
{
    const Columns& c = columns();
    lockCounter();
    const QVariant v = m_db.scalar(QStringLiteral("SELECT %1 FROM djno").arg(c.counter));
    const long long counter = v.toLongLong();
    bool ok = false;
    const long long seq = shown.right(c.digits).toLongLong(&ok);
    if (ok && seq == counter)
        return shown;
    const QString stem = shown.left(qMax(0, shown.size() - c.digits));
    return stem + sequencePart(counter, c.digits);
}

QString showNextNumber(const Database& db, const Clock& clock, DocumentNumbering::Series series,
                       const NumberingSettings& settings)
{
    return withRetries([&] {
        Transaction tx(db);
        const QString n = DocumentNumbering(db, clock, series).showNext(settings);
        tx.commit();
        return n;
    });
}
