// The two backends side by side at shop scale and beyond: SQLite and a
// PostgreSQL server, each holding the same kind of 1,000,000 approval forms
// (three lines each). Per backend, each operation as the program runs it and
// the same work as plain SQL (sqlite3 / libpq) in the same run:
//   - issuing a form of 50 lines (FormIssuer; raw: the same writes in one
//     transaction);
//   - a keystroke in the records search: until its first screen shows, and
//     until its count and footer sum are known (the records list's query and
//     lazy model; raw: the plain LIKE query without the index, first page, then COUNT/SUM);
//   - each search term of formsdata::kSearchTerms alone (one, two, five and
//     nine characters): its first page, and its count with the footer's sum;
//   - a month's statement: the forms and lines of one client unit in one
//     month with their sums (the records query with date bounds and the client
//     filter, every row read, then the lines of each form; raw: the forms, the
//     lines in one join, and COUNT/SUM).
//
//   bench_backends [--db postgresql://USER@HOST:PORT/DBNAME] [FORMS...]
//                                default: 1000000
// The server comes from --db or CHENGYAN_BENCH_PG; without one only SQLite is
// measured. The forms are generated once per size and kept: an SQLite data
// folder under the temp folder, a database chengyan_bench_forms_N on the server.

#include "BenchSupport.h"
#include "FormsData.h"

#include "data/Clock.h"
#include "data/CompanyTable.h"
#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/Numbering.h"
#include "forms/FormIssuer.h"
#include "forms/FormRecordsQuery.h"
#include "models/LazyQueryModel.h"
#include "session/DataFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

namespace {

// One backend: the program's connection and the raw runner beside it.
struct Backend {
    QString name;
    std::unique_ptr<Database> db;
    // Runs one statement raw, reading every row.
    std::function<void(const QString&, const SqlParams&)> raw;
    // What opens a write transaction there.
    QString begin;
};

struct Figures {
    double issue = 0, issueRaw = 0;
    double firstScreen = 0, firstScreenRaw = 0;
    double countReady = 0, countReadyRaw = 0;
    double statement = 0, statementRaw = 0;
};

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').mid(0, 3).join(' '));
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Issuing a form of 50 lines from a node of its own: as the program issues,
// and as plain SQL in one transaction (counter row locked, the node's version
// moved on, header with the lines' sum, lines copied, counter advanced, working
// lines emptied). The forms issued here are removed afterwards, so that the
// generated data stays as it was.
void measureIssuing(Backend& b, int runs, Figures& f)
{
    const Database& db = *b.db;
    const Dialect& d = db.dialect();
    FixedClock clock(QDate::currentDate());
    const QString nodeName = QStringLiteral("基准节点");
    const SqlParams node{{QStringLiteral(":k"), nodeName}};
    db.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) SELECT 0, :k WHERE NOT EXISTS "
                           "(SELECT 1 FROM cust WHERE 客户名称 = :k)"),
            node);
    const int psid = db.scalar(QStringLiteral("SELECT psid FROM cust WHERE 客户名称 = :k"), node).toInt();
    auto fillLines = [&] {
        db.exec(QStringLiteral("DELETE FROM cust_sp WHERE 客户名称 = :k"), node);
        for (int i = 0; i < 50; ++i)
            db.exec(QStringLiteral("INSERT INTO cust_sp (客户名称, psid, 类型, 数量, 份数, 售价, 金额) VALUES (:k, "
                                   ":p, '出图', 2, 1, 3, 6)"),
                    {{QStringLiteral(":k"), nodeName}, {QStringLiteral(":p"), psid}});
    };
    FormIssuer issuer(db, clock);
    const NumberingSettings settings = savedNumberingSettings(db);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        fillLines();
        IssueRequest r;
        r.order.psid = psid;
        r.order.nodeName = nodeName;
        r.order.shownNumber = showNextNumber(db, clock, DocumentNumbering::Series::ApprovalForm, settings);
        r.order.date = clock.today();
        r.userName = QStringLiteral("基准");
        QElapsedTimer t;
        t.start();
        if (issuer.store(r).status != IssueResult::Status::Stored)
            qFatal("the form was not issued");
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    f.issue = median(times);

    times.clear();
    for (int i = 0; i < runs; ++i) {
        fillLines();
        const SqlParams params{
            {QStringLiteral(":n"), QStringLiteral("RAW%1%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(i)},
            {QStringLiteral(":k"), nodeName},
            {QStringLiteral(":p"), psid},
            {QStringLiteral(":u"), QStringLiteral("基准")},
            {QStringLiteral(":t"), QDateTime::currentDateTime().toString(Qt::ISODate)},
            {QStringLiteral(":d"), d.toSqlDate(clock.today())}};
        QElapsedTimer t;
        t.start();
        b.raw(b.begin, {});
        for (const QString& sql : formsdata::rawIssueStatements(d))
            b.raw(sql, params);
        b.raw(QStringLiteral("COMMIT"), {});
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    f.issueRaw = median(times);

    // The forms issued here go again: the program's with the search index
    // kept, the raw ones (never indexed) plainly, so that the kept folder's
    // index stays true for the other benchmarks.
    QStringList issued;
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT 送货单号 FROM shd WHERE 客户名称 = :k AND 送货单号 NOT LIKE 'RAW%'"), node);
    while (q.next())
        issued << q.value(0).toString();
    q.finish();
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM shdsp WHERE 送货单号 IN (SELECT 送货单号 FROM shd WHERE 客户名称 = :k)"), node);
    for (const QString& number : issued) {
        const formtextindex::FormIndexWrite index(db, number);
        db.exec(QStringLiteral("DELETE FROM shd WHERE 送货单号 = :n"), {{QStringLiteral(":n"), number}});
        index.apply();
    }
    db.exec(QStringLiteral("DELETE FROM shd WHERE 客户名称 = :k"), node);
    tx.commit();
}

// Typing into "智能查询：" 1, 12, 12号 ...: each keystroke runs the search
// of the text so far through the lazy model as the records list sets it up
// (first page at once, count and footer sum from a worker with a connection
// of its own).
void measureSearch(Backend& b, int runs, Figures& f)
{
    const Database& db = *b.db;
    const Dialect& d = db.dialect();
    const QStringList keys = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("12号"),
                              QStringLiteral("12号住"), QStringLiteral("第12号")};
    auto filterOf = [&](int i) {
        RecordsFilter filter;
        filter.freeText = keys[i % keys.size()];
        return filter;
    };
    auto queryOf = [&](int i) { return FormRecordsQuery::search(db, filterOf(i)); };
    const int pageRows = 100;
    LazyQueryModel model(db);
    model.setKeyColumn(QStringLiteral("送货单号"));
    model.setPageSize(pageRows);
    model.setAggregates({QStringLiteral("SUM(总金额)")});
    model.setBackgroundCount(true);
    auto waitForCount = [&] {
        QElapsedTimer t;
        t.start();
        while (!model.countKnown() && t.elapsed() < 600000) {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
    };
    std::vector<double> first, ready;
    for (int i = 0; i < runs; ++i) {
        const FormRecordsQuery q = queryOf(i);
        LazyQueryModel::Query lq;
        lq.select = FormRecordsQuery::fieldNames().join(QStringLiteral(", "));
        lq.from = QStringLiteral("shd");
        lq.where = q.condition();
        lq.params = q.params();
        lq.countSql = q.countSql();
        for (const auto& [column, desc] : q.orderTerms())
            lq.order.append({column, desc});
        QElapsedTimer t;
        t.start();
        model.setQuery(lq);
        first.push_back(t.nsecsElapsed() / 1e6);
        waitForCount();
        model.aggregate(QStringLiteral("SUM(总金额)"));
        ready.push_back(t.nsecsElapsed() / 1e6);
    }
    f.firstScreen = median(first);
    f.countReady = median(ready);

    // The plain LIKE statements, without the search index: the first page in
    // the list's order, then the count with the footer's sum.
    const QString columns = FormRecordsQuery::fieldNames().join(QStringLiteral(", "));
    first.clear();
    ready.clear();
    for (int i = 0; i < runs; ++i) {
        const FormRecordsQuery q = FormRecordsQuery::search(d, filterOf(i));
        QElapsedTimer t;
        t.start();
        b.raw(QStringLiteral("SELECT %1 FROM shd%2 ORDER BY %3")
                      .arg(columns, q.where(), d.sortTerm(QStringLiteral("送货单号"), true)) +
                  d.limitOffset(pageRows, 0),
              q.params());
        first.push_back(t.nsecsElapsed() / 1e6);
        b.raw(q.countSql(), q.params());
        ready.push_back(t.nsecsElapsed() / 1e6);
    }
    f.firstScreenRaw = median(first);
    f.countReadyRaw = median(ready);
}

// Each term of the shared list on its own: the first page, and the count with
// the footer's sum, through the program's query (the search index) and as the
// plain LIKE statements raw.
void measureTerms(Backend& b, int runs, const QByteArray& tag)
{
    const Database& db = *b.db;
    const Dialect& d = db.dialect();
    const int pageRows = 100;
    for (const auto& [termText, label] : formsdata::kSearchTerms) {
        RecordsFilter f;
        f.freeText = QString::fromUtf8(termText);
        const FormRecordsQuery plain = FormRecordsQuery::search(d, f);
        const FormRecordsQuery indexed = FormRecordsQuery::search(db, f);
        const QByteArray suffix = QByteArray(label) + "@" + tag;
        bench::report(("search_index_first_page_" + suffix).constData(),
                      bench::medianMs(runs, [&] { FormRecordsQuery::search(db, f).page(db, pageRows, 0); }), "ms",
                      bench::medianMs(runs, [&] { b.raw(plain.pageSql(pageRows, 0), plain.params()); }),
                      "first page of the plain LIKE query raw");
        bench::report(("search_index_count_sum_" + suffix).constData(),
                      bench::medianMs(runs, [&] { FormRecordsQuery::search(db, f).totals(db); }), "ms",
                      bench::medianMs(runs, [&] { b.raw(plain.countSql(), plain.params()); }),
                      "count and sum of the plain LIKE query raw");
        if (indexed.totals(db).count != plain.totals(db).count)
            qFatal("the index lists other forms than the plain query for %s", termText);
    }
}

// March 2020 of one client unit: its forms (every row), their count and sum,
// and the lines of each form with their sum.
void measureStatement(Backend& b, int runs, Figures& f)
{
    const Database& db = *b.db;
    const Dialect& d = db.dialect();
    const QString client = QStringLiteral("设计院第17分院");
    const QDate from(2020, 3, 1);
    const QDate to(2020, 3, 31);
    RecordsFilter filter;
    filter.startDate = from.toString(QStringLiteral("yyyy/M/d"));
    filter.endDate = to.toString(QStringLiteral("yyyy/M/d"));
    filter.clientUnit = client;
    const FormRecordsQuery q = FormRecordsQuery::search(d, filter);
    double lineSum = 0;
    int forms = 0;
    int lines = 0;
    f.statement = bench::medianMs(runs, [&] {
        const auto rows = q.page(db, std::numeric_limits<int>::max() / 2, 0);
        const FormRecordsQuery::Totals totals = q.totals(db);
        forms = static_cast<int>(totals.count);
        lines = 0;
        lineSum = 0;
        for (const QVariantMap& row : rows)
            db.eachRow(FormRecordsQuery::linesSql(), {{QStringLiteral(":sno"), row.value(QStringLiteral("送货单号"))}},
                       [&](const QSqlQuery& l) {
                           lineSum += l.value(QStringLiteral("金额")).toDouble();
                           ++lines;
                       });
    });
    std::printf("# statement of %s for %s: %d forms, %d lines, lines' sum %.2f\n", qPrintable(client),
                qPrintable(from.toString(QStringLiteral("yyyy-MM"))), forms, lines, lineSum);

    const QString where = QStringLiteral(" WHERE shd.委托单位 = :c AND shd.日期2 >= :a AND shd.日期2 <= :b");
    const SqlParams params{{QStringLiteral(":c"), client},
                           {QStringLiteral(":a"), d.toSqlDate(from)},
                           {QStringLiteral(":b"), d.toSqlDate(to)}};
    const QString columns = FormRecordsQuery::fieldNames().join(QStringLiteral(", "));
    f.statementRaw = bench::medianMs(runs, [&] {
        b.raw(QStringLiteral("SELECT %1 FROM shd%2 ORDER BY 送货单号").arg(columns, where), params);
        b.raw(QStringLiteral("SELECT shdsp.* FROM shdsp JOIN shd ON shd.送货单号 = shdsp.送货单号%1 "
                             "ORDER BY shdsp.送货单号, shdsp.id")
                  .arg(where),
              params);
        b.raw(QStringLiteral("SELECT COUNT(*), SUM(总金额) FROM shd%1").arg(where), params);
    });
}

Figures measure(Backend& b, int forms)
{
    const int runs = forms > 200000 ? 5 : 9;
    Figures f;
    const QByteArray tag = b.name.toUtf8() + "@" + QByteArray::number(forms);
    auto name = [&](const char* what) { return QByteArray(what) + "@" + tag; };
    measureIssuing(b, 7, f);
    bench::report(name("issue_form_50_lines").constData(), f.issue, "ms", f.issueRaw,
                  "the same writes raw in one transaction");
    measureSearch(b, runs, f);
    bench::report(name("search_keystroke_first_screen").constData(), f.firstScreen, "ms", f.firstScreenRaw,
                  "the plain LIKE query's first page raw");
    bench::report(name("search_keystroke_count_and_sum").constData(), f.countReady, "ms", f.countReadyRaw,
                  "first page, then COUNT/SUM of the plain LIKE query raw");
    measureTerms(b, runs, tag);
    measureStatement(b, runs, f);
    bench::report(name("month_statement").constData(), f.statement, "ms", f.statementRaw,
                  "forms, lines in one join, COUNT/SUM raw");
    return f;
}

void printTable(int forms, const Figures& lite, const std::optional<Figures>& pg)
{
    std::printf("\n%d forms, median ms (load average %s)\n", forms, qPrintable(loadAverage()));
    std::printf("%-36s %14s %12s %14s %12s\n", "operation", "SQLite", "SQLite raw", "PostgreSQL", "PG raw");
    auto row = [&](const char* what, double Figures::*program, double Figures::*raw) {
        if (pg)
            std::printf("%-36s %14.2f %12.2f %14.2f %12.2f\n", what, lite.*program, lite.*raw, (*pg).*program,
                        (*pg).*raw);
        else
            std::printf("%-36s %14.2f %12.2f %14s %12s\n", what, lite.*program, lite.*raw, "-", "-");
    };
    row("issue a 50-line form", &Figures::issue, &Figures::issueRaw);
    row("search keystroke: first screen", &Figures::firstScreen, &Figures::firstScreenRaw);
    row("search keystroke: count and sum", &Figures::countReady, &Figures::countReadyRaw);
    row("month statement of one client", &Figures::statement, &Figures::statementRaw);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString server = qEnvironmentVariable("CHENGYAN_BENCH_PG");
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--db" && i + 1 < argc)
            server = QString::fromLocal8Bit(argv[++i]);
        else if (arg.toInt() > 0)
            sizes << arg.toInt();
        else {
            std::fprintf(stderr, "usage: %s [--db postgresql://USER@HOST:PORT/DBNAME] [FORMS...]\n", argv[0]);
            return 2;
        }
    }
    if (sizes.isEmpty())
        sizes = {1000000};
    std::optional<ServerAddress> address;
    try {
        if (!server.isEmpty())
            address = ServerAddress::parse(server);
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 2;
    }
    if (!address)
        std::printf("# no server given (--db URI or CHENGYAN_BENCH_PG): SQLite only\n");
    std::printf("# load average at start: %s\n", qPrintable(loadAverage()));
    try {
        for (int forms : sizes) {
            Backend lite{QStringLiteral("sqlite"),
                         datafolder::open(formsdata::sqliteFolder(forms)),
                         {},
                         QStringLiteral("BEGIN IMMEDIATE")};
            sqlite3* h = static_cast<sqlite3*>(lite.db->sqliteHandle());
            lite.raw = [h](const QString& sql, const SqlParams& params) { formsdata::rawRun(h, sql, params); };
            const Figures liteFigures = measure(lite, forms);
            lite.db.reset();

            std::optional<Figures> pgFigures;
            if (address) {
                Backend pg{QStringLiteral("postgresql"),
                           formsdata::postgresDatabase(*address, forms),
                           {},
                           QStringLiteral("BEGIN")};
                auto raw = std::make_shared<formsdata::RawPostgres>(pg.db->server());
                pg.raw = [raw](const QString& sql, const SqlParams& params) { raw->run(sql, params); };
                pgFigures = measure(pg, forms);
            }
            printTable(forms, liteFigures, pgFigures);
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
