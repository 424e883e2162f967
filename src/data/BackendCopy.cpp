#include "data/BackendCopy.h"

#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/Money.h"
#include "data/Schema.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>

namespace backendcopy {

namespace {

// Rows each table of a new database holds once it is seeded.
std::map<QString, qint64> seededRows()
{
    auto fresh = Database::openSqlite(QStringLiteral(":memory:"));
    schema::migrate(*fresh);
    std::map<QString, qint64> rows;
    for (const TableDef& t : schema::tables())
        rows[t.name] = fresh->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)).toLongLong();
    return rows;
}

// A read transaction on the source for the whole copy, so that the rows and
// the sums checked afterwards come from one state of it.
class Snapshot {
public:
    explicit Snapshot(const Database& db) : m_db(db) { m_db.execRaw(m_db.dialect().beginSnapshot()); }
    ~Snapshot()
    {
        try {
            m_db.execRaw(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // Nothing was written; the engine ends the transaction with the connection.
        }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

private:
    const Database& m_db;
};

QString columnList(const TableDef& t)
{
    QStringList names;
    for (const ColumnDef& c : t.columns)
        names << c.name;
    return names.join(QStringLiteral(", "));
}

// The columns as the copy reads them: times as the text of their clock, so
// that no time zone of the program or the server moves them.
QString selectList(const Dialect& d, const TableDef& t)
{
    QStringList exprs;
    for (const ColumnDef& c : t.columns)
        exprs << (c.type == ColumnType::DateTime ? d.wallClockText(c.name) : c.name);
    return exprs.join(QStringLiteral(", "));
}

bool isMoney(const ColumnDef& c)
{
    return c.type == ColumnType::Currency ||
           ((c.type == ColumnType::Double || c.type == ColumnType::Number) && money::isCentsColumn(c.name));
}

// The value of `c` read from `from`, as `to` stores it. Throws DbError for a
// value that has no meaning in the column (a date that is no date).
QVariant converted(const Dialect& from, const Dialect& to, const TableDef& t, const ColumnDef& c, qint64 row,
                   const QVariant& v)
{
    if (v.isNull())
        return {};
    const auto bad = [&](const QString& what) {
        return DbError(QStringLiteral("数据表 %1 第 %2 行的 %3 不是有效的%4：%5")
                           .arg(t.name)
                           .arg(row)
                           .arg(c.name, what, v.toString()));
    };
    // An empty text is an empty date or number.
    const bool blankText = v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty();
    switch (c.type) {
    case ColumnType::Text: {
        // A server holds no more characters than the column's width.
        const QString text = v.toString();
        const int width = c.size > 0 ? c.size : 255;
        if (text.size() > width)
            throw DbError(QStringLiteral("数据表 %1 第 %2 行的 %3 超过 %4 个字：%5")
                              .arg(t.name)
                              .arg(row)
                              .arg(c.name)
                              .arg(width)
                              .arg(text.left(40)));
        return text;
    }
    case ColumnType::Memo:
        return v.toString();
    case ColumnType::Long:
    case ColumnType::AutoNumber:
    case ColumnType::Double:
    case ColumnType::Number:
    case ColumnType::Currency:
        if (blankText)
            return {};
        if (v.typeId() == QMetaType::QString) {
            bool ok = false;
            v.toString().toDouble(&ok);
            if (!ok)
                throw bad(QStringLiteral("数字"));
        }
        return to.toSqlNumber(v);
    case ColumnType::YesNo:
        return to.toSqlBool(Dialect::fromSqlBool(v));
    case ColumnType::Date: {
        if (blankText)
            return {};
        const QDate d = from.fromSqlDate(v);
        if (!d.isValid())
            throw bad(QStringLiteral("日期"));
        return to.toSqlDate(d);
    }
    case ColumnType::DateTime: {
        if (blankText)
            return {};
        const QDateTime dt = Dialect::wallClockFromText(v.toString());
        if (!dt.isValid())
            throw bad(QStringLiteral("时间"));
        return to.toSqlWallClock(dt);
    }
    case ColumnType::Picture:
        return v.toByteArray();
    }
    return v;
}

// INSERT of `rows` rows of `t` with positional parameters.
QString insertSql(const TableDef& t, int rows)
{
    const QString one =
        QLatin1Char('(') + QStringList(int(t.columns.size()), QStringLiteral("?")).join(u',') + QLatin1Char(')');
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(t.name, columnList(t), QStringList(rows, one).join(QStringLiteral(", ")));
}

// Statements on the target that outlive its transaction: a server can only
// free a statement once a failed transaction is rolled back.
using Statements = std::list<QSqlQuery>;

qint64 copyTable(const Database& source, const Database& target, const TableDef& t, const ProgressFn& progress,
                 Statements& statements)
{
    QString select = QStringLiteral("SELECT %1 FROM %2").arg(selectList(source.dialect(), t), t.name);
    for (const ColumnDef& c : t.columns)
        if (c.type == ColumnType::AutoNumber)
            select += QStringLiteral(" ORDER BY %1").arg(c.name);

    // Forward only: the rows come one by one and the table is never held in memory.
    QSqlQuery in(source.connection());
    in.setForwardOnly(true);
    // Decimals of a server's NUMERIC columns come as their exact text.
    in.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!in.exec(select))
        throw DbError(QStringLiteral("读不出来源数据表 %1：%2").arg(t.name, Database::errorText(in.lastError())));

    const int width = int(t.columns.size());
    QSqlQuery& batch = statements.emplace_back(target.connection());
    bool batchPrepared = false;
    std::vector<QVariant> pending;
    pending.reserve(size_t(kRowsPerBatch) * width);
    qint64 written = 0;

    const auto flush = [&](QSqlQuery& q) {
        const qint64 rows = qint64(pending.size()) / width;
        for (int i = 0; i < int(pending.size()); ++i)
            q.bindValue(i, pending[size_t(i)]);
        if (!q.exec())
            throw DbError(QStringLiteral("数据表 %1 第 %2 至 %3 行写不进目标数据库：%4")
                              .arg(t.name)
                              .arg(written + 1)
                              .arg(written + rows)
                              .arg(Database::errorText(q.lastError())));
        written += rows;
        pending.clear();
        if (progress)
            progress({t.name, written, false});
    };

    qint64 row = 0;
    while (in.next()) {
        ++row;
        for (int i = 0; i < width; ++i)
            pending.push_back(converted(source.dialect(), target.dialect(), t, t.columns[size_t(i)], row, in.value(i)));
        if (qint64(pending.size()) == qint64(kRowsPerBatch) * width) {
            if (!batchPrepared) {
                if (!batch.prepare(insertSql(t, kRowsPerBatch)))
                    throw DbError(Database::errorText(batch.lastError()));
                batchPrepared = true;
            }
            flush(batch);
        }
    }
    if (in.lastError().isValid())
        throw DbError(QStringLiteral("读不出来源数据表 %1：%2").arg(t.name, Database::errorText(in.lastError())));
    in.finish();
    if (!pending.empty()) {
        QSqlQuery& rest = statements.emplace_back(target.connection());
        if (!rest.prepare(insertSql(t, int(qint64(pending.size()) / width))))
            throw DbError(Database::errorText(rest.lastError()));
        flush(rest);
    }
    if (progress)
        progress({t.name, written, true});
    return written;
}

// One figure the check compares: exact ones as the text of a whole number,
// sums of doubles within what their rounding allows.
struct Figure {
    QString column;
    QString expression;
    bool exact = true;
    int scale = 0; // a decimal column summed in units of 1/scale
};

std::vector<Figure> figures(const TableDef& t)
{
    std::vector<Figure> out{{QString(), QStringLiteral("COUNT(*)"), true}};
    for (const ColumnDef& c : t.columns) {
        switch (c.type) {
        case ColumnType::Long:
        case ColumnType::AutoNumber:
            out.push_back({c.name, QStringLiteral("COALESCE(SUM(%1), 0)").arg(c.name), true});
            break;
        case ColumnType::Double:
        case ColumnType::Number:
        case ColumnType::Currency:
            if (isMoney(c)) {
                // In the smallest unit the column holds: cents, or 1/10000 of a Currency.
                const int scale = money::isCentsColumn(c.name) ? 100 : 10000;
                out.push_back({c.name, QString(), true, scale});
            } else {
                out.push_back({c.name, QStringLiteral("COALESCE(SUM(%1), 0)").arg(c.name), false});
                out.push_back({c.name, QStringLiteral("COALESCE(SUM(ABS(%1)), 0)").arg(c.name), false});
            }
            break;
        default:
            break;
        }
    }
    return out;
}

std::vector<QVariant> measure(const Database& db, const TableDef& t, const std::vector<Figure>& fs)
{
    QStringList exprs;
    for (const Figure& f : fs)
        exprs << (f.scale ? db.dialect().exactSum(f.column, f.scale) : f.expression);
    QSqlQuery q(db.connection());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.exec(QStringLiteral("SELECT %1 FROM %2").arg(exprs.join(QStringLiteral(", ")), t.name)) || !q.next())
        throw DbError(QStringLiteral("无法核对数据表 %1：%2").arg(t.name, Database::errorText(q.lastError())));
    std::vector<QVariant> values;
    for (int i = 0; i < int(fs.size()); ++i)
        values.push_back(q.value(i));
    q.finish();
    return values;
}

// Whole numbers as text, whatever type the engine gave them.
QString wholeNumber(const QVariant& v)
{
    QString s = v.toString();
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0 && QStringView(s).mid(dot + 1).count(QLatin1Char('0')) == s.size() - dot - 1)
        s.truncate(dot);
    return s;
}

// A sum in units of 1/scale written as the decimal it stands for.
QString decimalText(const QVariant& units, int scale)
{
    QString digits = wholeNumber(units);
    if (scale <= 1)
        return digits;
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    const int places = int(std::lround(std::log10(double(scale))));
    if (digits.size() <= places)
        digits = QString(places + 1 - digits.size(), QLatin1Char('0')) + digits;
    digits.insert(digits.size() - places, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + digits : digits;
}

TableCheck check(const Database& source, const Database& target, const TableDef& t, QStringList* differences)
{
    const std::vector<Figure> fs = figures(t);
    const std::vector<QVariant> a = measure(source, t, fs);
    const std::vector<QVariant> b = measure(target, t, fs);
    TableCheck result;
    result.table = t.name;
    result.rows = a[0].toLongLong();
    for (size_t i = 0; i < fs.size(); ++i) {
        bool same = false;
        if (fs[i].exact) {
            same = wholeNumber(a[i]) == wholeNumber(b[i]);
        } else {
            // A sum of doubles may differ in its last bits with the order of
            // the additions; the sum of the magnitudes bounds that.
            const double scale = std::max(std::abs(a[i + 1].toDouble()), std::abs(b[i + 1].toDouble()));
            same = std::abs(a[i].toDouble() - b[i].toDouble()) <= 1e-9 * (scale + 1.0);
            if (same)
                same = std::abs(a[i + 1].toDouble() - b[i + 1].toDouble()) <= 1e-9 * (scale + 1.0);
        }
        if (!same) {
            if (fs[i].column.isEmpty())
                *differences << QStringLiteral("数据表 %1 的行数：来源 %2，目标 %3")
                                    .arg(t.name, a[i].toString(), b[i].toString());
            else
                *differences << QStringLiteral("数据表 %1 栏目 %2 的合计：来源 %3，目标 %4")
                                    .arg(t.name, fs[i].column, decimalText(a[i], fs[i].scale),
                                         decimalText(b[i], fs[i].scale));
        } else if (!fs[i].column.isEmpty() && !result.summedColumns.contains(fs[i].column)) {
            result.summedColumns << fs[i].column;
        }
        if (!fs[i].exact)
            ++i; // the magnitudes were compared with their sum
    }
    return result;
}

qint64 highWater(const Database& db, const TableDef& t, const ColumnDef& c)
{
    const qint64 handedOut = db.scalar(db.dialect().autoNumberHighWater(t.name, c.name)).toLongLong();
    const qint64 largest = db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(c.name, t.name)).toLongLong();
    return std::max(handedOut, largest);
}

} // namespace

QStringList targetProblems(const Database& target)
{
    const int version = schema::storedVersion(target);
    if (version != schema::currentVersion())
        return {QStringLiteral("目标数据库的版本 %1 不是本程序的版本 %2，应是刚建立的空数据库")
                    .arg(version)
                    .arg(schema::currentVersion())};
    QStringList problems;
    const std::map<QString, qint64> seeded = seededRows();
    for (const TableDef& t : schema::tables()) {
        const qint64 rows = target.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.name)).toLongLong();
        if (rows > seeded.at(t.name))
            problems << QStringLiteral("%1 有 %2 行").arg(t.name).arg(rows);
    }
    if (problems.isEmpty())
        return {};
    return {QStringLiteral("目标数据库已有数据（%1），只能复制到空数据库").arg(problems.join(QStringLiteral("、")))};
}

std::vector<TableCheck> copy(const Database& source, const Database& target, const ProgressFn& progress)
{
    const int version = schema::storedVersion(source);
    if (version == 0)
        throw DbError(QStringLiteral("来源不是本程序的数据库（缺少版本记录）"));
    if (version > schema::currentVersion())
        throw DbError(QStringLiteral("来源数据库的版本 %1 比本程序所知的版本 %2 新，请使用新版程序。")
                          .arg(version)
                          .arg(schema::currentVersion()));
    if (version < schema::currentVersion())
        throw DbError(QStringLiteral("来源数据库的版本 %1 比本程序的版本 %2 旧，请先用本程序打开它以升级。")
                          .arg(version)
                          .arg(schema::currentVersion()));

    Snapshot snapshot(source);
    Statements statements;
    Transaction tx(target);
    // Inside the transaction: on SQLite no other writer comes in between.
    const QStringList refused = targetProblems(target);
    if (!refused.isEmpty())
        throw DbError(refused.join(u'\n'));
    // The seed rows of the new database give way to the shop's own.
    for (const TableDef& t : schema::tables())
        target.execRaw(QStringLiteral("DELETE FROM %1").arg(t.name));
    for (const TableDef& t : schema::tables())
        copyTable(source, target, t, progress, statements);
    // The search index is built from the copied forms, as the target's engine
    // compares texts, rather than copied.
    formtextindex::rebuild(target);

    std::vector<TableCheck> checks;
    QStringList differences;
    for (const TableDef& t : schema::tables())
        checks.push_back(check(source, target, t, &differences));
    if (!differences.isEmpty())
        throw DbError(QStringLiteral("复制后核对不符，已全部撤销：\n%1").arg(differences.join(u'\n')));

    // Last, as a server does not take a sequence back with a rollback.
    for (const TableDef& t : schema::tables())
        for (const ColumnDef& c : t.columns)
            if (c.type == ColumnType::AutoNumber)
                for (const QString& sql :
                     target.dialect().setAutoNumberHighWater(t.name, c.name, highWater(source, t, c)))
                    target.execRaw(sql);
    tx.commit();
    return checks;
}

} // namespace backendcopy
