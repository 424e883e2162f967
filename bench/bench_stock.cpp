// Stock at shop scale and beyond (default 100,000 stock-in documents and
// 100,000 materials; give other counts as the arguments):
//  (a) posting a 200-line document, beside the same 200 stock updates run
//      raw in one transaction;
//  (b) the purchase statement of a year (every row, as the print reads
//      them), beside the same join run raw;
//  (c) the stock alarm's list below the lower limit, beside its SQL run raw.

#include "BenchSupport.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "reports/ReportQuery.h"
#include "reports/windows/Windows.h"
#include "session/DataFolder.h"
#include "stock/StockIn.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The raw loops write their row counts here; a volatile store keeps the counting loop from being
// dropped by the optimizer.
volatile qint64 g_sink = 0;

// For example, i = 42 gives "6900000042".
QString code(int i)
{
    return QStringLiteral("69%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Fills sp in one transaction. Stock is i % 50 against a lower limit of 10, so stocks 0 to 9 are
// below it: one material in five, which is what the stock alarm lists.
void fillMaterials(const Database& db, int count)
{
    Transaction tx(db);
    QSqlQuery q =
        db.prepare(QStringLiteral("INSERT INTO sp (商品编号, 类别, 名称, 单位, 进价, 库存, 库存下限, 库存上限) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    const QStringList kinds = {QStringLiteral("纸张"), QStringLiteral("喷绘"), QStringLiteral("晒图"),
                               QStringLiteral("装订")};
    for (int i = 0; i < count; ++i)
        db.execPrepared(q, QVariantList{code(i), kinds[i % kinds.size()], QStringLiteral("材料%1").arg(i % 997),
                                        QStringLiteral("张"), 0.5 + i % 200, i % 50, 10, 40});
    tx.commit();
}

// Documents over two years, one in three without lines, the others with two.
void fillDocuments(const Database& db, int count, int materials)
{
    // Heads cycle over 730 days from 2023-01-01, up to 2024-12-30, so about half fall in the 2024
    // statement. Numbers join "JH", the month and i padded to six digits; for example, i = 5 gives
    // JH202301000005. Lines pick codes by (i * 7 + l) % materials, so materials must not be zero.
    Transaction tx(db);
    QSqlQuery head = db.prepare(
        QStringLiteral("INSERT INTO purm (单据编号, 日期, 供应商, 仓库名称, 工号, 状态) VALUES (?, ?, ?, ?, ?, ?)"));
    QSqlQuery line = db.prepare(QStringLiteral(
        "INSERT INTO purd (单据编号, 商品编号, 名称, 单位, 数量, 进价, 金额) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    const QDate first(2023, 1, 1);
    for (int i = 0; i < count; ++i) {
        const QDate day = first.addDays(i % 730);
        const QString number =
            QStringLiteral("JH%1%2").arg(day.toString(QStringLiteral("yyyyMM"))).arg(i, 6, 10, QLatin1Char('0'));
        db.execPrepared(head, QVariantList{number, db.dialect().toSqlDate(day), QStringLiteral("供应商%1").arg(i % 300),
                                           QStringLiteral("一号库"), QStringLiteral("管理"), QStringLiteral("已过账")});
        // Every third document (i = 0, 3, 6, ...) keeps only its head; the statement's LEFT JOIN
        // still returns it as one row with empty line columns.
        if (i % 3 == 0)
            continue;
        for (int l = 0; l < 2; ++l)
            db.execPrepared(line, QVariantList{number, code((i * 7 + l) % materials), QStringLiteral("材料"),
                                               QStringLiteral("张"), 3.0, 2.5, 7.5});
    }
    tx.commit();
}

// Builds kRuns documents of 200 lines each before any timing, so only post() is measured. Document
// r uses codes (r * 1000 + l * 37) % materials. The raw side uses the r = 0 codes.
void benchPosting(const Database& db, int materials)
{
    const FixedClock clock(QDateTime(QDate(2024, 12, 1), QTime(9, 0)));
    const stock::StockIn s(db);
    constexpr int kRuns = 7;
    QStringList numbers;
    for (int r = 0; r < kRuns; ++r) {
        const QString number = s.create(clock, QStringLiteral("管理")).number;
        // One transaction around the 200 saves, so they commit once and filling stays quick.
        Transaction tx(db);
        for (int l = 0; l < 200; ++l)
            s.saveLine(number, {{QStringLiteral("商品编号"), code((r * 1000 + l * 37) % materials)},
                                {QStringLiteral("数量"), 2},
                                {QStringLiteral("进价"), 1.5}});
        tx.commit();
        numbers << number;
    }
    // The raw updates: the same 200 codes, one prepared statement, one transaction.
    QStringList codes;
    for (int l = 0; l < 200; ++l)
        codes << code((l * 37) % materials);
    const auto rawUpdates = [&] {
        Transaction tx(db);
        QSqlQuery q = db.prepare(QStringLiteral("UPDATE sp SET 库存 = COALESCE(库存, 0) + ? WHERE 商品编号 = ?"));
        for (const QString& c : codes)
            db.execPrepared(q, QVariantList{2.0, c});
        tx.commit();
    };
    // Without this warm-up, the first timed raw run would pay for the first reads of the pages.
    rawUpdates(); // the pages of sp and its index read once, as for the posting
    const double raw = bench::medianMs(kRuns, rawUpdates);
    int next = 0;
    // numbers holds kRuns documents, and next moves on after each call, so each timed call posts a
    // different, unposted document.
    const double post = bench::medianMs(kRuns, [&] { s.post(numbers.at(next++)); });
    bench::report("stock_post_200_lines", post, "ms", raw, "200 raw stock updates in one transaction");
}

void benchStatement(const Database& db)
{
    reports::ReportFilter f;
    f.from = QStringLiteral("2024-01-01");
    f.to = QStringLiteral("2024-12-31");
    // The filter dates are the same year that the raw query binds through the dialect below.
    const reports::ReportQuery q = reports::ReportQuery::build(db.dialect(), reports::purchaseStatementReport(), f);
    int rows = 0;
    // rows keeps the count of the last run and is printed after timing.
    const double program = bench::medianMs(5, [&] { rows = q.dataSet(db).rowCount(); });
    const double raw = bench::medianMs(5, [&] {
        QSqlQuery r =
            db.exec(QStringLiteral(
                        "SELECT purm.日期, purm.单据编号, purm.供应商, purm.仓库名称, purm.工号, purd.商品编号, "
                        "purd.名称, purd.规格型号, purd.单位, purd.数量, purd.进价, purd.折扣, purd.金额, purd.类别, "
                        "purd.产地, purd.备注 FROM purm LEFT JOIN purd ON purm.单据编号 = purd.单据编号 "
                        "WHERE purm.日期 >= :fd AND purm.日期 <= :td ORDER BY purm.供应商, purm.日期, purm.单据编号"),
                    {{QStringLiteral(":fd"), db.dialect().toSqlDate(QDate(2024, 1, 1))},
                     {QStringLiteral(":td"), db.dialect().toSqlDate(QDate(2024, 12, 31))}});
        qint64 n = 0;
        // Reading a value of each row makes the driver fetch it, as the report's data set does,
        // rather than only stepping the cursor.
        while (r.next())
            n += r.value(0).isValid();
        g_sink = n;
    });
    std::printf("(purchase statement of 2024: %d rows)\n", rows);
    bench::report("stock_purchase_statement_year", program, "ms", raw, "the same join run raw");
}

void benchAlarm(const Database& db)
{
    // An empty filter: the alarm list is not limited by date.
    const reports::ReportQuery q = reports::ReportQuery::build(db.dialect(), reports::stockBelowReport(), {});
    int rows = 0;
    const double program = bench::medianMs(5, [&] { rows = q.dataSet(db).rowCount(); });
    const double raw = bench::medianMs(5, [&] {
        QSqlQuery r = db.exec(QStringLiteral("SELECT * FROM sp WHERE 库存 < 库存下限 ORDER BY 类别"));
        qint64 n = 0;
        while (r.next())
            n += r.value(0).isValid();
        g_sink = n;
    });
    std::printf("(stock alarm below the lower limit: %d items)\n", rows);
    bench::report("stock_alarm_below", program, "ms", raw, "select * from sp where 库存<库存下限 order by 类别, raw");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The first argument is the document count and the second the material count; each defaults to
    // 100,000.
    const int documents = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int materials = argc > 2 ? QByteArray(argv[2]).toInt() : 100000;
    QTemporaryDir root;
    // The temporary root and its data folder are removed when root goes out of scope at the end of
    // main.
    auto db = datafolder::open(root.path() + QStringLiteral("/data"));
    // Materials go in first because document lines and postings pick their codes from the range 0
    // to materials − 1.
    fillMaterials(*db, materials);
    fillDocuments(*db, documents, materials);
    benchPosting(*db, materials);
    benchStatement(*db);
    benchAlarm(*db);
    return 0;
}
