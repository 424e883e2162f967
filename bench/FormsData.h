#pragma once

// The forms the benchmarks list, search and issue: `forms` approval forms of
// three lines each, spread over ten years (2015 to 2024), half of them in the
// node 出版类, with 5,000 projects, 300 client units (设计院第N分院), six states
// and 20 issuers. Generated once per size and kept: an SQLite data folder under
// the temp folder, or a database chengyan_bench_forms_N on a server.
// Also the raw runners: a statement straight through sqlite3 or libpq, every
// row and column read, for the baselines beside the program's figures.

#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/Libpq.h"
#include "data/Schema.h"
#include "data/ServerDatabases.h"
#include "forms/FormIssuer.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace formsdata {

// A raw SQLite statement: prepare, bind the same values, step through every row.
inline long long rawRun(sqlite3* h, const QString& sql, const SqlParams& params)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(h, text.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("raw prepare failed: %s\n%s", sqlite3_errmsg(h), text.constData());
    for (const auto& [name, value] : params) {
        const int i = sqlite3_bind_parameter_index(st, name.toUtf8().constData());
        if (i == 0)
            continue;
        if (value.typeId() == QMetaType::Double)
            sqlite3_bind_double(st, i, value.toDouble());
        else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(st, i, value.toLongLong());
        else {
            const QByteArray v = value.toString().toUtf8();
            sqlite3_bind_text(st, i, v.constData(), v.size(), SQLITE_TRANSIENT);
        }
    }
    long long rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            sqlite3_column_text(st, c);
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

inline void rawExec(sqlite3* h, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(h, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("raw exec failed: %s\n%s", err, sql);
}

struct Pools {
    QStringList nodes, projects, clients, states, people, signers;
};

inline Pools makePools()
{
    Pools p;
    p.nodes << QStringLiteral("出版类") << QStringLiteral("出图类");
    for (int i = 0; i < 18; ++i)
        p.nodes << QStringLiteral("项目分类%1").arg(i);
    for (int i = 0; i < 5000; ++i)
        p.projects << QStringLiteral("第%1号住宅楼工程").arg(i);
    for (int i = 0; i < 300; ++i)
        p.clients << QStringLiteral("设计院第%1分院").arg(i);
    p.states << QStringLiteral("未打印") << QStringLiteral("已打印") << QStringLiteral("已签回")
             << QStringLiteral("已过账") << QStringLiteral("已收款") << QStringLiteral("已作废");
    for (int i = 0; i < 20; ++i)
        p.people << QStringLiteral("开单员%1").arg(i);
    for (int i = 0; i < 10; ++i)
        p.signers << QStringLiteral("签收员%1").arg(i);
    return p;
}

inline void bindText(sqlite3_stmt* st, int i, const QString& s)
{
    const QByteArray v = s.toUtf8();
    sqlite3_bind_text(st, i, v.constData(), v.size(), SQLITE_TRANSIENT);
}

// Fills a new SQLite database with `forms` forms of three lines each, spread
// over ten years, half of them in the node 出版类.
inline void generateSqlite(const QString& dir, int forms)
{
    auto db = datafolder::open(dir);
    sqlite3* h = static_cast<sqlite3*>(db->sqliteHandle());
    const Pools p = makePools();
    QRandomGenerator rnd(42);
    rawExec(h, "BEGIN IMMEDIATE");
    sqlite3_stmt* head = nullptr;
    sqlite3_stmt* line = nullptr;
    sqlite3_prepare_v2(
        h,
        "INSERT INTO shd (送货单号, 客户名称, 日期, 日期2, 审批单号, 工程名称, 委托单位, 状态, 开单人员, "
        "签回人员, 快递单号, 备注, 录入人员, 总金额, 大写金额, 出版批次) VALUES "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
        -1, &head, nullptr);
    sqlite3_prepare_v2(
        h,
        "INSERT INTO shdsp (id, 送货单号, 客户名称, 类型, 制作方式, 规格型号, 单位, 数量, 份数, 售价, 金额) "
        "VALUES (?1, ?2, ?3, '出图', '蓝图', ?4, '张', ?5, 1, ?6, ?7)",
        -1, &line, nullptr);
    const QDate first(2015, 1, 1);
    const int days = 3650;
    QMap<QString, int> perMonth;
    long long lineId = 0;
    for (int i = 0; i < forms; ++i) {
        const QDate day = first.addDays(static_cast<qint64>(i) * days / forms);
        const QString month = day.toString(QStringLiteral("yyyyMM"));
        const int seq = ++perMonth[month];
        const QString number = month + QStringLiteral("%1").arg(seq, 5, 10, QLatin1Char('0'));
        const QString node = rnd.bounded(2) ? p.nodes[0] : p.nodes[rnd.bounded(p.nodes.size())];
        double total = 0;
        for (int l = 0; l < 3; ++l) {
            const double qty = 1 + rnd.bounded(20);
            const double price = 0.5 * (1 + rnd.bounded(40));
            total += qty * price;
            sqlite3_reset(line);
            sqlite3_bind_int64(line, 1, ++lineId);
            bindText(line, 2, number);
            bindText(line, 3, node);
            bindText(line, 4, QStringLiteral("A%1").arg(rnd.bounded(5)));
            sqlite3_bind_double(line, 5, qty);
            sqlite3_bind_double(line, 6, price);
            sqlite3_bind_double(line, 7, qty * price);
            if (sqlite3_step(line) != SQLITE_DONE)
                qFatal("line insert failed: %s", sqlite3_errmsg(h));
        }
        sqlite3_reset(head);
        bindText(head, 1, number);
        bindText(head, 2, node);
        bindText(head, 3, day.toString(QStringLiteral("yyyy年MM月dd日")));
        bindText(head, 4, day.toString(Qt::ISODate));
        bindText(head, 5, QStringLiteral("SP%1").arg(rnd.bounded(1000000)));
        bindText(head, 6, p.projects[rnd.bounded(p.projects.size())]);
        bindText(head, 7, p.clients[rnd.bounded(p.clients.size())]);
        bindText(head, 8, p.states[rnd.bounded(p.states.size())]);
        bindText(head, 9, p.people[rnd.bounded(p.people.size())]);
        if (rnd.bounded(3) == 0)
            bindText(head, 10, p.signers[rnd.bounded(p.signers.size())]);
        else
            sqlite3_bind_null(head, 10);
        bindText(head, 11, QStringLiteral("SF%1").arg(rnd.bounded(100000000)));
        if (rnd.bounded(10) == 0)
            bindText(head, 12, QStringLiteral("加急"));
        else
            sqlite3_bind_null(head, 12);
        bindText(head, 13, p.people[rnd.bounded(p.people.size())]);
        sqlite3_bind_double(head, 14, total);
        bindText(head, 15, QStringLiteral("人民币"));
        bindText(head, 16, QStringLiteral("初稿"));
        if (sqlite3_step(head) != SQLITE_DONE)
            qFatal("form insert failed: %s", sqlite3_errmsg(h));
    }
    sqlite3_finalize(head);
    sqlite3_finalize(line);
    // The program keeps the search index with every form it writes.
    formtextindex::rebuild(*db);
    rawExec(h, "COMMIT");
    rawExec(h, "ANALYZE");
}

// Issuing a form as plain SQL: the writes the program makes when it issues
// the working order of node :k (psid :p) as form :n, by user :u at time text
// :t, dated :d; without the search index and the program's own checks. Run
// in one write transaction.
inline QStringList rawIssueStatements(const Dialect& d)
{
    const QString header = FormIssuer::copiedHeaderColumns().join(QStringLiteral(", "));
    const QString lines = FormIssuer::copiedLineColumns().join(QStringLiteral(", "));
    return {
        QStringLiteral("SELECT 送货单号 FROM djno") + d.rowLockClause(),
        QStringLiteral("UPDATE cust SET 版本 = 版本 + 1, 修改人员 = :u, 修改时间 = :t WHERE psid = :p"),
        QStringLiteral("UPDATE rowversion SET 版本 = 版本 + 1 WHERE 表名 = 'shd'"),
        QStringLiteral(
            "INSERT INTO shd (送货单号, 客户名称, %1, 录入人员, 录入时间, 日期2, 总金额, 状态, 大写金额, 日期) "
            "SELECT :n, :k, %1, :u, :t, :d, (SELECT SUM(金额) FROM cust_sp WHERE 客户名称 = :k), "
            "'未打印', '', '' FROM cust WHERE psid = :p")
            .arg(header),
        QStringLiteral("INSERT INTO shdsp (%1, 送货单号) SELECT %1, :n FROM cust_sp WHERE 数量 > 0 AND 客户名称 = :k "
                       "ORDER BY id")
            .arg(lines),
        QStringLiteral("UPDATE djno SET 送货单号 = COALESCE(送货单号, 0) + 1"),
        QStringLiteral("UPDATE cust_sp SET 数量 = NULL, 散数 = NULL, 税额 = NULL, 金额 = NULL WHERE 客户名称 = :k"),
    };
}

// Terms typed into the records search that the benchmarks measure one by one:
// one, two and five characters, common and rare, with a label for the figures.
struct SearchTerm {
    const char* text;
    const char* label;
};
inline const SearchTerm kSearchTerms[] = {{"1", "1ch_common"}, {"急", "1ch"},      {"12", "2ch"},
                                          {"分院", "2ch_all"}, {"第123号", "5ch"}, {"SF1234567", "9ch_rare"}};

// The SQLite data folder of `forms` generated forms, generated when missing.
inline QString sqliteFolder(int forms)
{
    const QString dir = QDir::temp().filePath(QStringLiteral("chengyan-bench-forms-%1").arg(forms));
    if (!QFile::exists(datafolder::databaseFile(dir))) {
        std::printf("# generating %d forms in %s\n", forms, qPrintable(dir));
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        // Generated aside and renamed when complete: a run cut short leaves
        // no folder that looks generated.
        const QString part = dir + QStringLiteral(".part");
        QDir(part).removeRecursively();
        generateSqlite(part, forms);
        if (!QDir().rename(part, dir))
            qFatal("cannot rename %s", qPrintable(part));
        std::printf("# generated in %.1f s\n", t.elapsed() / 1000.0);
        std::fflush(stdout);
    }
    return dir;
}

// The same kind of forms on a server, set-based: one INSERT ... SELECT over
// generate_series for the lines and one for the headers, whose 总金额 is the
// sum of their lines. Runs in one transaction on a new, empty database.
inline void generatePostgres(const Database& db, int forms)
{
    const QString n = QString::number(forms);
    Transaction tx(db);
    db.execRaw(QStringLiteral(
                   "CREATE TEMP TABLE bench_forms ON COMMIT DROP AS "
                   "SELECT i, d, to_char(d, 'YYYYMM') || lpad((row_number() OVER (PARTITION BY to_char(d, 'YYYYMM') "
                   "ORDER BY i))::text, 5, '0') AS number, "
                   "CASE WHEN random() < 0.5 THEN '出版类' ELSE (CASE k WHEN 0 THEN '出版类' WHEN 1 THEN '出图类' "
                   "ELSE '项目分类' || (k - 2) END) END AS node "
                   "FROM (SELECT i, DATE '2015-01-01' + ((i - 1)::bigint * 3650 / %1)::int AS d, "
                   "floor(random() * 20)::int AS k FROM generate_series(1, %1) AS i) s")
                   .arg(n));
    db.execRaw(QStringLiteral(
        "INSERT INTO shdsp (id, 送货单号, 客户名称, 类型, 制作方式, 规格型号, 单位, 数量, 份数, 售价, 金额) "
        "SELECT (i - 1) * 3 + l, number, node, '出图', '蓝图', 'A' || floor(random() * 5)::int, '张', q, 1, p, q * p "
        "FROM (SELECT f.i, f.number, f.node, l, 1 + floor(random() * 20) AS q, 0.5 * (1 + floor(random() * 40)) AS p "
        "FROM bench_forms f CROSS JOIN generate_series(1, 3) AS l) x"));
    db.execRaw(QStringLiteral(
        "INSERT INTO shd (送货单号, 客户名称, 日期, 日期2, 审批单号, 工程名称, 委托单位, 状态, 开单人员, 签回人员, "
        "快递单号, 备注, 录入人员, 总金额, 大写金额, 出版批次) "
        "SELECT f.number, f.node, to_char(f.d, 'YYYY\"年\"MM\"月\"DD\"日\"'), f.d, "
        "'SP' || floor(random() * 1000000)::int, '第' || floor(random() * 5000)::int || '号住宅楼工程', "
        "'设计院第' || floor(random() * 300)::int || '分院', "
        "(ARRAY['未打印', '已打印', '已签回', '已过账', '已收款', '已作废'])[1 + floor(random() * 6)::int], "
        "'开单员' || floor(random() * 20)::int, "
        "CASE WHEN random() < 1.0 / 3 THEN '签收员' || floor(random() * 10)::int END, "
        "'SF' || floor(random() * 100000000)::bigint, CASE WHEN random() < 0.1 THEN '加急' END, "
        "'开单员' || floor(random() * 20)::int, t.total, '人民币', '初稿' "
        "FROM bench_forms f JOIN (SELECT 送货单号, SUM(金额) AS total FROM shdsp GROUP BY 送货单号) t "
        "ON t.送货单号 = f.number"));
    formtextindex::rebuild(db);
    tx.commit();
    db.execRaw(QStringLiteral("ANALYZE"));
}

// The server database of `forms` generated forms beside the one `server`
// names, generated when missing; one whose forms are not exactly `forms` (a
// generation that was cut short) is made anew.
inline std::unique_ptr<Database> postgresDatabase(const ServerAddress& server, int forms)
{
    ServerAddress a = server;
    a.database = QStringLiteral("chengyan_bench_forms_%1").arg(forms);
    {
        auto maintenance = serverdb::openMaintenance(server);
        if (serverdb::exists(*maintenance, a.database)) {
            auto db = Database::openPostgres(a);
            schema::migrate(*db);
            if (db->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toLongLong() == forms)
                return db;
            db.reset();
            serverdb::drop(*maintenance, a.database);
        }
        serverdb::create(*maintenance, a.database);
    }
    auto db = Database::openPostgres(a);
    schema::migrate(*db);
    std::printf("# generating %d forms in the server database %s\n", forms, qPrintable(a.database));
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    generatePostgres(*db, forms);
    std::printf("# generated in %.1f s\n", t.elapsed() / 1000.0);
    std::fflush(stdout);
    return db;
}

// A connection of libpq's own to a server database, for raw statements.
class RawPostgres {
public:
    explicit RawPostgres(const ServerAddress& a)
    {
        m_conn = connectLibpq(a);
        if (PQstatus(m_conn) != CONNECTION_OK)
            qFatal("raw connection failed: %s", PQerrorMessage(m_conn));
    }
    ~RawPostgres() { PQfinish(m_conn); }
    RawPostgres(const RawPostgres&) = delete;
    RawPostgres& operator=(const RawPostgres&) = delete;

    // Runs one statement with its named parameters (:name, sent as text for
    // the server to type) and reads every value of every row.
    long long run(const QString& sql, const SqlParams& params)
    {
        QString text;
        QStringList names;
        for (qsizetype i = 0; i < sql.size(); ++i) {
            const QChar c = sql[i];
            const bool starts = c == QLatin1Char(':') && i + 1 < sql.size() &&
                                (sql[i + 1].isLetter() || sql[i + 1] == QLatin1Char('_')) &&
                                (i == 0 || sql[i - 1] != QLatin1Char(':'));
            if (!starts) {
                text += c;
                continue;
            }
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            // Each use is a parameter of its own, so that the server types
            // each by its place (a name used for a varchar and a text column).
            names << sql.mid(i, j - i);
            text += QLatin1Char('$') + QString::number(names.size());
            i = j - 1;
        }
        std::vector<QByteArray> values;
        for (const QString& name : names) {
            QVariant value;
            for (const auto& [n, v] : params)
                if (n == name)
                    value = v;
            values.push_back(value.isNull() ? QByteArray() : value.toString().toUtf8());
        }
        std::vector<const char*> pointers;
        for (const QByteArray& v : values)
            pointers.push_back(v.isNull() ? nullptr : v.constData());
        PGresult* r = PQexecParams(m_conn, text.toUtf8().constData(), static_cast<int>(pointers.size()), nullptr,
                                   pointers.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(r);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            qFatal("raw statement failed: %s\n%s", PQresultErrorMessage(r), text.toUtf8().constData());
        const int rows = PQntuples(r);
        const int columns = PQnfields(r);
        long long length = 0;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                length += PQgetlength(r, row, column) + (PQgetvalue(r, row, column) != nullptr);
        PQclear(r);
        return rows + (length < 0);
    }

private:
    PGconn* m_conn = nullptr;
};

} // namespace formsdata
