/*
 * Implements the per-engine SQL pieces declared for the data layer. Static helpers shared by both
 * engines handle booleans, wall-clock text and LIKE patterns, followed by one block of overrides
 * for SQLite and one for PostgreSQL. Each override returns one of three things: a SQL fragment
 * built by substituting the caller's expressions into a template, a list of statements to run, or
 * a value converted for binding or back after reading. The dialect objects keep no fields, so
 * their methods may be called in any order.
 */
#include "data/Dialect.h"

#include <QLocale>
#include <QRegularExpression>

bool Dialect::fromSqlBool(const QVariant& value)
{
    // NULL is false. Text is trimmed and lower-cased first, so " TRUE " and "-1" are true while
    // "yes" and "0" are false. Any other type is true when its integer value is nonzero.
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t") ||
               s == QLatin1String("-1");
    }
    return value.toLongLong() != 0;
}

QDateTime Dialect::wallClockFromText(const QString& text)
{
    const QString t = text.trimmed();
    // The first ten characters must form an ISO date, otherwise the result is invalid.
    const QDate date = QDate::fromString(t.left(10), Qt::ISODate);
    if (!date.isValid())
        return {};
    // Skips the date and its one separator (space or T). A date alone leaves an empty clock, which
    // means midnight.
    QString clock = t.mid(11);
    // A zone written after the time does not move the clock shown.
    const qsizetype zone = clock.indexOf(QRegularExpression(QStringLiteral("[Z+-]")));
    if (zone >= 0)
        clock.truncate(zone);
    QTime time(0, 0);
    if (!clock.isEmpty()) {
        time = QTime::fromString(clock, Qt::ISODateWithMs);
        if (!time.isValid())
            return {};
    }
    // UTC has no clock changes; the digits are what counts.
    return QDateTime(date, time, Qt::UTC);
}

QString Dialect::escapeLike(const QString& text)
{
    QString out;
    // Only a lower bound: each escaped character adds one more.
    out.reserve(text.size());
    for (const QChar c : text) {
        // For example, "50%_a\b" becomes "50\%\_a\\b", to be matched with the ESCAPE '\' clause.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString Dialect::wildcardPattern(const QString& text)
{
    QString out(QLatin1Char('%'));
    for (const QChar c : text) {
        // Only backslashes are doubled, so "a_b\c" becomes "%a_b\\c%" with _ still a wildcard.
        // Empty text gives "%%", which matches every non-NULL value.
        if (c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('%');
}

// ---- SQLite ----------------------------------------------------------------

QString SqliteDialect::columnType(ColumnType type, int size) const
{
    // A size of zero or below gets VARCHAR(255). AutoNumber is a plain INTEGER here because its
    // key clause comes from autoNumberColumn.
    switch (type) {
    case ColumnType::Text:
        return size > 0 ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("VARCHAR(255)");
    case ColumnType::Memo:
        return QStringLiteral("TEXT");
    case ColumnType::Long:
        return QStringLiteral("INTEGER");
    case ColumnType::AutoNumber:
        return QStringLiteral("INTEGER");
    case ColumnType::Double:
    case ColumnType::Number:
        return QStringLiteral("REAL");
    case ColumnType::Currency:
        return QStringLiteral("NUMERIC(19,4)");
    case ColumnType::YesNo:
        return QStringLiteral("BOOLEAN");
    case ColumnType::Date:
        return QStringLiteral("DATE");
    case ColumnType::DateTime:
        return QStringLiteral("DATETIME");
    case ColumnType::Picture:
        return QStringLiteral("BLOB");
    }
    // Reached only for a value outside the enumerators, since every enumerator returns from its
    // case.
    return QStringLiteral("TEXT");
}

QString SqliteDialect::autoNumberColumn(const QString& column) const
{
    // AUTOINCREMENT makes SQLite keep the highest key handed out in sqlite_sequence, the table
    // that autoNumberHighWater reads and setAutoNumberHighWater rewrites.
    return column + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
}

QStringList SqliteDialect::connectionSetup(bool readOnly) const
{
    // A reader takes the journal mode the file has: changing it is a write.
    if (readOnly)
        return {QStringLiteral("PRAGMA foreign_keys=OFF")};
    // WAL lets readers go on while one writer writes. Foreign keys are off for both readers and
    // writers.
    return {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
            QStringLiteral("PRAGMA foreign_keys=OFF")};
}

StorageFault SqliteDialect::storageFault(const QString& nativeCode) const
{
    bool ok = false;
    const int code = nativeCode.toInt(&ok);
    if (!ok)
        return StorageFault::None;
    // Extended codes keep the primary code in the low byte, so 266 & 0xff gives 10. Text that is
    // no number maps to None.
    switch (code & 0xff) {
    case 13: // SQLITE_FULL
        return StorageFault::DiskFull;
    case 10: // SQLITE_IOERR
        return StorageFault::DiskError;
    case 8: // SQLITE_READONLY
        return StorageFault::ReadOnly;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return StorageFault::NotDatabase;
    case 5: // SQLITE_BUSY, after the busy timeout
        return StorageFault::Locked;
    default:
        return StorageFault::None;
    }
}

QString SqliteDialect::concat(const QStringList& parts) const
{
    // The parentheses keep the || chain one term inside a larger expression.
    return QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

QString SqliteDialect::monthOf(const QString& dateExpr) const
{
    // strftime yields text such as "03"; the cast turns it into 3.
    return QStringLiteral("CAST(strftime('%m', %1) AS INTEGER)").arg(dateExpr);
}

QString SqliteDialect::numberAsText(const QString& expr) const
{
    return QStringLiteral("CAST(%1 AS TEXT)").arg(expr);
}

QString SqliteDialect::exactSum(const QString& column, int scale) const
{
    // Whole numbers add up without rounding (an overflow is an error).
    return QStringLiteral("COALESCE(SUM(CAST(ROUND(%1 * %2) AS INTEGER)), 0)").arg(column).arg(scale);
}

QString SqliteDialect::sortTerm(const QString& expr, bool descending) const
{
    // SQLite already puts NULL first when ascending and last when descending.
    return expr + (descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
}

QVariant SqliteDialect::toSqlDate(const QDate& date) const
{
    // A null of string type, so the column gets NULL.
    if (!date.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    return date.toString(Qt::ISODate);
}

QVariant SqliteDialect::toSqlDateTime(const QDateTime& dt) const
{
    if (!dt.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    // Milliseconds are dropped; fromSqlDateTime reads this format first.
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDate SqliteDialect::fromSqlDate(const QVariant& value) const
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    // Only the first ten characters count, so stored date-time text also yields its date.
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

QDateTime SqliteDialect::fromSqlDateTime(const QVariant& value) const
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString s = value.toString();
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Next tries ISO text with T, then a date alone at midnight. Anything else stays invalid.
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

QString SqliteDialect::autoNumberHighWater(const QString& table, const QString&) const
{
    // The column is not used because sqlite_sequence is keyed by table. A table that has handed
    // out no number has no row.
    return QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = '%1'").arg(table);
}

QStringList SqliteDialect::setAutoNumberHighWater(const QString& table, const QString&, qint64 value) const
{
    // Delete then insert, since there may be no row to update. A value of 0 stores seq 0, so the
    // next key is 1.
    return {QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'").arg(table),
            QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('%1', %2)").arg(table).arg(value)};
}

QVariant SqliteDialect::toSqlNumber(const QVariant& number) const
{
    // A decimal text read from a server's NUMERIC column is stored as the
    // double the program itself would have written.
    if (number.typeId() != QMetaType::QString)
        return number;
    bool ok = false;
    const QString text = number.toString();
    // Text without '.' or 'e' is tried as a 64-bit integer first, so "1234" binds as 1234. Integer
    // text that overflows fails here and is read as a double.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        const qlonglong whole = text.toLongLong(&ok);
        if (ok)
            return whole;
    }
    const double value = text.toDouble(&ok);
    // "12.50" becomes 12.5. Text that is no number is bound unchanged.
    return ok ? QVariant(value) : number;
}

// ---- PostgreSQL ------------------------------------------------------------

QString PostgresDialect::columnType(ColumnType type, int size) const
{
    switch (type) {
    case ColumnType::Text:
        return size > 0 ? QStringLiteral("VARCHAR(%1)").arg(size) : QStringLiteral("VARCHAR(255)");
    case ColumnType::Memo:
        return QStringLiteral("TEXT");
    case ColumnType::Long:
    case ColumnType::AutoNumber:
        return QStringLiteral("INTEGER");
    case ColumnType::Double:
    case ColumnType::Number:
        return QStringLiteral("DOUBLE PRECISION");
    case ColumnType::Currency:
        return QStringLiteral("NUMERIC(19,4)");
    case ColumnType::YesNo:
        return QStringLiteral("BOOLEAN");
    case ColumnType::Date:
        return QStringLiteral("DATE");
    case ColumnType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case ColumnType::Picture:
        return QStringLiteral("BYTEA");
    }
    return QStringLiteral("TEXT");
}

QString PostgresDialect::autoNumberColumn(const QString& column) const
{
    // BY DEFAULT still accepts explicit keys. pg_get_serial_sequence finds this identity's
    // sequence for the high-water methods.
    return column + QStringLiteral(" INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

QStringList PostgresDialect::connectionSetup(bool) const
{
    // readOnly is ignored: readers and writers get the same setup.
    return {QStringLiteral("SET client_encoding TO 'UTF8'"),
            // Compiling a statement to machine code costs about 100 ms, more
            // than any statement of this program gains by it; servers before
            // version 11 have no such setting.
            QStringLiteral("SELECT set_config('jit', 'off', false) WHERE current_setting('server_version_num')::int "
                           ">= 110000")};
}

QString PostgresDialect::tableLockForInsert(const QString& table) const
{
    // A lock of the transaction named after the table: it keeps the other
    // adders out until the commit and blocks no reader or other writer.
    // Outside a transaction it is released at once, and harmless.
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('%1'))").arg(table);
}

bool PostgresDialect::isTransientError(const QString& nativeCode) const
{
    // Exact comparison; any other code, empty included, is not transient.
    return nativeCode == QLatin1String("40001") || nativeCode == QLatin1String("40P01");
}

StorageFault PostgresDialect::storageFault(const QString& nativeCode) const
{
    if (nativeCode == QLatin1String("53100"))
        return StorageFault::DiskFull;
    if (nativeCode == QLatin1String("58030"))
        return StorageFault::DiskError;
    if (nativeCode == QLatin1String("25006"))
        return StorageFault::ReadOnly;
    if (nativeCode == QLatin1String("XX001"))
        return StorageFault::NotDatabase;
    // Unknown SQLSTATEs map to None.
    return StorageFault::None;
}

QString PostgresDialect::concat(const QStringList& parts) const
{
    return QLatin1Char('(') + parts.join(QStringLiteral(" || ")) + QLatin1Char(')');
}

QString PostgresDialect::monthOf(const QString& dateExpr) const
{
    // EXTRACT does not yield an integer type, hence the cast.
    return QStringLiteral("CAST(EXTRACT(MONTH FROM %1) AS INTEGER)").arg(dateExpr);
}

QString PostgresDialect::numberAsText(const QString& expr) const
{
    return QStringLiteral("CAST(%1 AS TEXT)").arg(expr);
}

QString PostgresDialect::exactSum(const QString& column, int scale) const
{
    // Casting to NUMERIC first keeps the product and the sum exact decimals. ROUND then rounds
    // each value half away from zero, so 12.345 * 100 gives 1235. The result stays NUMERIC, and is
    // 0 when there are no rows.
    return QStringLiteral("COALESCE(SUM(ROUND(CAST(%1 AS NUMERIC) * %2)), 0)").arg(column).arg(scale);
}

QString PostgresDialect::sortTerm(const QString& expr, bool descending) const
{
    // This matches the order SQLite uses by default.
    return expr + (descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" ASC NULLS FIRST"));
}

QDate PostgresDialect::fromSqlDate(const QVariant& value) const
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    // toDate takes a QDate or ISO date text alike.
    return value.toDate();
}

QDateTime PostgresDialect::fromSqlDateTime(const QVariant& value) const
{
    if (value.isNull())
        return {};
    return value.toDateTime();
}

QString PostgresDialect::autoNumberHighWater(const QString& table, const QString& column) const
{
    // The column name is taken literally, and unquoted names are folded to
    // lower case when a table is created.
    return QStringLiteral("SELECT pg_sequence_last_value(CAST(pg_get_serial_sequence('%1', '%2') AS regclass))")
        .arg(table, column.toLower());
}

QStringList PostgresDialect::setAutoNumberHighWater(const QString& table, const QString& column, qint64 value) const
{
    const QString sequence = QStringLiteral("pg_get_serial_sequence('%1', '%2')").arg(table, column.toLower());
    // For zero or below, setval with false makes the next key 1 and reads back as NULL. Otherwise
    // the next key is value + 1.
    if (value <= 0)
        return {QStringLiteral("SELECT setval(%1, 1, false)").arg(sequence)};
    return {QStringLiteral("SELECT setval(%1, %2)").arg(sequence).arg(value)};
}

QString PostgresDialect::wallClockText(const QString& column) const
{
    // to_char always writes three millisecond digits, which wallClockFromText reads with
    // ISODateWithMs.
    return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS.MS')").arg(column);
}

QVariant PostgresDialect::toSqlWallClock(const QDateTime& dt) const
{
    if (!dt.isValid())
        return QVariant(QMetaType(QMetaType::QString));
    // The date and time are written as they stand, with no zone conversion. Milliseconds appear
    // only when nonzero.
    return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                        : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant PostgresDialect::toSqlNumber(const QVariant& number) const
{
    // NULL passes through unchanged.
    if (number.isNull())
        return number;
    if (number.typeId() == QMetaType::Double || number.typeId() == QMetaType::Float)
        return QString::number(number.toDouble(), 'g', QLocale::FloatingPointShortest);
    return number.toString();
}
