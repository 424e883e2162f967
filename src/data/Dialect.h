#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// Column types of the schema, in the words the data model uses.
enum class ColumnType {
    Text,       // Text(n); n = 0 means a free width
    Memo,       // long text
    Long,       // 32-bit integer
    AutoNumber, // integer key filled by the database
    Double,
    Currency, // fixed point with four decimals
    Number,   // read and written as floating point
    YesNo,
    Date, // a calendar date (time 0)
    DateTime,
    Picture, // bytes of an image file
};

// What went wrong below the database: the disk or the file itself, rather
// than a statement.
enum class StorageFault {
    None,
    DiskFull,    // no space left for the write
    DiskError,   // the disk failed to read or write
    ReadOnly,    // the database is open for reading only
    NotDatabase, // the file is no database, or is damaged
    Locked,      // another program kept the database locked past the wait
};

// Everything that differs between the database engines we speak lives here.
// The data layer writes portable SQL and asks the dialect for the rest.
class Dialect {
public:
    virtual ~Dialect() = default;

    virtual QString name() const = 0;
    virtual QString qtDriver() const = 0;

    // DDL type for a column.
    virtual QString columnType(ColumnType type, int size) const = 0;
    virtual QString autoNumberColumn(const QString& column) const = 0;
    // DDL type for a column that holds whole cents (总金额, 金额, 税额), declared
    // in the data model as `declared`.
    virtual QString centsColumnType(ColumnType declared, int size) const = 0;

    // Statement that opens a transaction that will write.
    virtual QString beginWrite() const = 0;

    // Statement that opens a transaction that only reads and sees the
    // database as it was when it began, while others go on writing.
    virtual QString beginSnapshot() const = 0;

    // Query for the highest number an AutoNumber column has handed out (rows
    // since deleted count too); NULL or no row when it has handed out none.
    virtual QString autoNumberHighWater(const QString& table, const QString& column) const = 0;
    // Statements after which the AutoNumber column hands out numbers above
    // `value` (0: from 1 on).
    virtual QStringList setAutoNumberHighWater(const QString& table, const QString& column, qint64 value) const = 0;

    // Statements run once on every new connection (`readOnly`: one that only
    // reads).
    virtual QStringList connectionSetup(bool readOnly) const = 0;

    // Clause after a SELECT inside a write transaction that locks the rows it
    // reads until the commit (empty where the write transaction already holds
    // the whole database).
    virtual QString rowLockClause() const = 0;
    // Statement run inside a write transaction before a row is added to a
    // table that two writers might both find empty (empty when not needed).
    virtual QString tableLockForInsert(const QString& table) const = 0;
    // Whether an error code of the engine (QSqlError::nativeErrorCode) means
    // that the transaction lost a race with another one and may simply be run
    // again: a serialization failure or a deadlock.
    virtual bool isTransientError(const QString& nativeCode) const = 0;
    // Which fault of the disk or the file an error code of the engine means.
    virtual StorageFault storageFault(const QString& nativeCode) const = 0;
    // Whether any statement can be prepared; otherwise a statement without
    // parameters (DDL among them) is sent as it is.
    virtual bool preparesEveryStatement() const = 0;

    // Text concatenation of SQL expressions.
    virtual QString concat(const QStringList& parts) const = 0;
    // Month number (1..12) of a date column, as an integer expression.
    virtual QString monthOf(const QString& dateExpr) const = 0;
    // Sum of a decimal column in whole units of 1/`scale` (scale 100: cents),
    // computed exactly by the database.
    virtual QString exactSum(const QString& column, int scale) const = 0;
    // A number written as text (what Str() did).
    virtual QString numberAsText(const QString& expr) const = 0;
    // LIKE that ignores the case of ASCII letters.
    virtual QString likeOperator() const = 0;
    // A table of the texts of a JSON array of texts bound to `param`, for a
    // list of any length in one statement of a fixed text; its one column is
    // named value.
    virtual QString jsonTexts(const QString& param) const = 0;
    // What follows the column list of a CREATE TABLE whose rows are stored
    // in the order of their primary key.
    virtual QString clusteredTableSuffix() const = 0;
    // The primary key of `key` of a table whose rows are read by their key
    // for `covered` alone: on a server the key's index holds those columns
    // too, so that a search reads the index without the table.
    virtual QString coveringPrimaryKey(const QString& key, const QString& covered) const = 0;
    // What ends a subquery in FROM that is to be worked out on its own before
    // the query around it joins its rows.
    virtual QString subqueryFence() const = 0;
    // Whether `expr` is among the values of `select` (one column), the
    // values found once before any row is looked at: for a short list worked
    // out from the search index, which a planner cannot estimate.
    virtual QString amongFound(const QString& expr, const QString& select) const = 0;
    // One term of an ORDER BY or of a sorted index, with empty values (NULL)
    // sorting before every value as SQLite sorts them: last when descending.
    virtual QString sortTerm(const QString& expr, bool descending) const = 0;
    // LIMIT/OFFSET clause.
    QString limitOffset(int limit, int offset) const
    {
        return QStringLiteral(" LIMIT %1 OFFSET %2").arg(limit).arg(offset);
    }
    // true/false literals for Yes/No columns.
    virtual QString boolLiteral(bool value) const = 0;

    // Values bound to Date and DateTime columns, and read back from them.
    virtual QVariant toSqlDate(const QDate& date) const = 0;
    virtual QVariant toSqlDateTime(const QDateTime& dt) const = 0;
    virtual QDate fromSqlDate(const QVariant& value) const = 0;
    virtual QDateTime fromSqlDateTime(const QVariant& value) const = 0;
    // A DateTime column as text that shows its wall-clock time
    // ("yyyy-MM-dd HH:mm:ss", milliseconds where the column holds them).
    virtual QString wallClockText(const QString& column) const = 0;
    // Such a text as a time that stands for itself, in no time zone: a time
    // that a local clock skips (at a change to summer time) stays as written.
    // Invalid when the text is no time.
    static QDateTime wallClockFromText(const QString& text);
    // Value bound to a DateTime column that keeps the time as it reads (the
    // wall clock, milliseconds where the column holds them), whatever the
    // time zone of the program or the server.
    virtual QVariant toSqlWallClock(const QDateTime& dt) const = 0;
    // Value bound to a number column (Long, Double, Currency, money) that the
    // column stores exactly as given: a number or the decimal text of one, as
    // read from either engine.
    virtual QVariant toSqlNumber(const QVariant& number) const = 0;
    // Value bound to a Yes/No column, and read back from it.
    virtual QVariant toSqlBool(bool value) const = 0;
    static bool fromSqlBool(const QVariant& value);

    // Escapes %, _ and the escape character itself so that typed text matches
    // literally inside LIKE patterns; use with likeEscapeClause().
    static QString escapeLike(const QString& text);
    static QString likeEscapeClause() { return QStringLiteral(" ESCAPE '\\'"); }
    // "%" + escaped text + "%"
    static QString containsPattern(const QString& text)
    {
        return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
    }
    // "%" + text + "%" for search boxes whose typed % and _ act as wildcards;
    // only the escape character is escaped, so that a typed backslash is a
    // backslash. Use with likeEscapeClause().
    static QString wildcardPattern(const QString& text);
};

class SqliteDialect final : public Dialect {
public:
    QString name() const override { return QStringLiteral("sqlite"); }
    QString qtDriver() const override { return QStringLiteral("QSQLITE"); }
    QString columnType(ColumnType type, int size) const override;
    QString autoNumberColumn(const QString& column) const override;
    QString centsColumnType(ColumnType declared, int size) const override { return columnType(declared, size); }
    QString beginWrite() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    // In WAL mode a read transaction keeps its snapshot from its first read on.
    QString beginSnapshot() const override { return QStringLiteral("BEGIN DEFERRED"); }
    QString autoNumberHighWater(const QString& table, const QString& column) const override;
    QStringList setAutoNumberHighWater(const QString& table, const QString& column, qint64 value) const override;
    QStringList connectionSetup(bool readOnly) const override;
    // BEGIN IMMEDIATE takes the write lock of the whole file; a busy file is
    // waited for by the busy timeout, never reported as a lost race.
    QString rowLockClause() const override { return QString(); }
    QString tableLockForInsert(const QString&) const override { return QString(); }
    bool isTransientError(const QString&) const override { return false; }
    // SQLITE_FULL, SQLITE_IOERR, SQLITE_READONLY, SQLITE_CORRUPT,
    // SQLITE_NOTADB and SQLITE_BUSY, in their primary or extended codes.
    StorageFault storageFault(const QString& nativeCode) const override;
    bool preparesEveryStatement() const override { return true; }
    QString concat(const QStringList& parts) const override;
    QString monthOf(const QString& dateExpr) const override;
    QString numberAsText(const QString& expr) const override;
    QString exactSum(const QString& column, int scale) const override;
    QString likeOperator() const override { return QStringLiteral("LIKE"); }
    QString jsonTexts(const QString& param) const override { return QStringLiteral("json_each(%1)").arg(param); }
    QString clusteredTableSuffix() const override { return QStringLiteral(" WITHOUT ROWID"); }
    QString coveringPrimaryKey(const QString& key, const QString&) const override
    {
        return QStringLiteral("PRIMARY KEY (%1)").arg(key);
    }
    QString subqueryFence() const override { return QString(); }
    QString amongFound(const QString& expr, const QString& select) const override
    {
        return QStringLiteral("%1 IN (%2)").arg(expr, select);
    }
    QString sortTerm(const QString& expr, bool descending) const override;
    QString boolLiteral(bool value) const override { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    QVariant toSqlDate(const QDate& date) const override;
    QVariant toSqlDateTime(const QDateTime& dt) const override;
    QDate fromSqlDate(const QVariant& value) const override;
    QDateTime fromSqlDateTime(const QVariant& value) const override;
    QString wallClockText(const QString& column) const override { return column; }
    QVariant toSqlWallClock(const QDateTime& dt) const override { return toSqlDateTime(dt); }
    QVariant toSqlNumber(const QVariant& number) const override;
    QVariant toSqlBool(bool value) const override { return value ? 1 : 0; }
};

class PostgresDialect final : public Dialect {
public:
    QString name() const override { return QStringLiteral("postgresql"); }
    QString qtDriver() const override { return QStringLiteral("QPSQL"); }
    QString columnType(ColumnType type, int size) const override;
    QString autoNumberColumn(const QString& column) const override;
    // Exact decimals: a sum of cents never picks up binary leftovers.
    QString centsColumnType(ColumnType, int) const override { return QStringLiteral("NUMERIC(19,2)"); }
    QString beginWrite() const override { return QStringLiteral("BEGIN"); }
    QString beginSnapshot() const override
    {
        return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    }
    QString autoNumberHighWater(const QString& table, const QString& column) const override;
    QStringList setAutoNumberHighWater(const QString& table, const QString& column, qint64 value) const override;
    QStringList connectionSetup(bool readOnly) const override;
    QString rowLockClause() const override { return QStringLiteral(" FOR UPDATE"); }
    QString tableLockForInsert(const QString& table) const override;
    // 40001 serialization_failure, 40P01 deadlock_detected.
    bool isTransientError(const QString& nativeCode) const override;
    // 53100 disk_full, 58030 io_error, 25006 read_only_sql_transaction,
    // XX001 data_corrupted.
    StorageFault storageFault(const QString& nativeCode) const override;
    // PREPARE takes only SELECT, INSERT, UPDATE, DELETE and VALUES.
    bool preparesEveryStatement() const override { return false; }
    QString concat(const QStringList& parts) const override;
    QString monthOf(const QString& dateExpr) const override;
    QString numberAsText(const QString& expr) const override;
    QString exactSum(const QString& column, int scale) const override;
    QString likeOperator() const override { return QStringLiteral("ILIKE"); }
    QString jsonTexts(const QString& param) const override
    {
        return QStringLiteral("json_array_elements_text(CAST(%1 AS json))").arg(param);
    }
    QString clusteredTableSuffix() const override { return QString(); }
    QString coveringPrimaryKey(const QString& key, const QString& covered) const override
    {
        return QStringLiteral("PRIMARY KEY (%1) INCLUDE (%2)").arg(key, covered);
    }
    // PostgreSQL does not merge a subquery with an OFFSET into the query
    // around it.
    QString subqueryFence() const override { return QStringLiteral(" OFFSET 0"); }
    // As an array, which PostgreSQL works out first: as a subquery its
    // planner guesses the number of rows from the statistics of the tables
    // and may join every form by hash instead of looking up the few found.
    QString amongFound(const QString& expr, const QString& select) const override
    {
        return QStringLiteral("%1 = ANY(ARRAY(%2))").arg(expr, select);
    }
    // PostgreSQL puts NULL after every value unless told otherwise.
    QString sortTerm(const QString& expr, bool descending) const override;
    QString boolLiteral(bool value) const override { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    QVariant toSqlDate(const QDate& date) const override { return date; }
    QVariant toSqlDateTime(const QDateTime& dt) const override { return dt; }
    QDate fromSqlDate(const QVariant& value) const override;
    QDateTime fromSqlDateTime(const QVariant& value) const override;
    QString wallClockText(const QString& column) const override;
    // Text, so that no time zone conversion of the driver applies.
    QVariant toSqlWallClock(const QDateTime& dt) const override;
    // Decimal text: a NUMERIC column takes it digit for digit, a DOUBLE
    // PRECISION column as the same double.
    QVariant toSqlNumber(const QVariant& number) const override;
    QVariant toSqlBool(bool value) const override { return value; }
};
