// The report windows over the generated forms (three lines each, spread over
// 2015 to 2024, half of them 出版类): a month's statement (first screen and
// footer sum), the department summary of a year, the cross table of a year's
// lines, a statement of about 40,000 rows through its template (what the
// preview needs before its first page and for the whole document), and the
// export of 100,000 rows. Each figure stands beside the same SQL run raw on
// SQLite (and raw libxlsxwriter for the export) in the same run. Then the
// delivery statistics (each grouped report over a year, the statement's first
// screen) and the profit list (first screen and footer sums, over a month and
// over every line); the generated forms get vehicles, salespeople, items and
// a price list for these the first time.
//
//   bench_reports [FORMS...]       default: 100000 (under a minute once generated)
// For the shop-scale figures run `bench_reports 1000000` (a million forms,
// about 8,000 a month); the database is generated once under the temp folder
// and shared with bench_forms.

#include "BenchSupport.h"
#include "FormsData.h"

#include "models/LazyQueryModel.h"
#include "printing/BackgroundLayout.h"
#include "printing/Renderer.h"
#include "reports/ReportDescription.h"
#include "reports/ReportOutput.h"
#include "reports/ReportQuery.h"
#include "reports/windows/Windows.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>

using namespace reports;
using formsdata::rawRun;

namespace {

const int kScreen = 60; // rows of one screen

ReportFilter period(const QDate& from, const QDate& to)
{
    return {from.toString(QStringLiteral("yyyy/M/d")), to.toString(QStringLiteral("yyyy/M/d")), {}, {}, to};
}

// The same cells through libxlsxwriter alone, the rows read raw from SQLite.
void rawExport(sqlite3* h, const ReportQuery& q, const QString& file)
{
    lxw_workbook* book = workbook_new(file.toUtf8().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 2, "title", nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, q.selectSql().toUtf8().constData(), -1, &st, nullptr);
    for (const auto& [name, value] : q.params()) {
        const QByteArray v = value.toString().toUtf8();
        sqlite3_bind_text(st, sqlite3_bind_parameter_index(st, name.toUtf8().constData()), v.constData(), v.size(),
                          SQLITE_TRANSIENT);
    }
    lxw_row_t row = 2;
    const int columns = q.description().columns.size();
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            worksheet_write_string(sheet, row, static_cast<lxw_col_t>(c), text ? text : "", nullptr);
        }
        ++row;
    }
    sqlite3_finalize(st);
    workbook_close(book);
}

// Vehicles, salespeople and items for the delivery and profit statistics:
// 20 vehicles, 15 salespeople, 50 items of which 45 are in the price list
// (one without 进价), every fourth line with a discount.
void addDeliveryData(sqlite3* h)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(h, "SELECT COUNT(*) FROM sp", -1, &st, nullptr);
    const bool done = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
    sqlite3_finalize(st);
    if (done)
        return;
    formsdata::rawExec(h, "BEGIN IMMEDIATE");
    formsdata::rawExec(h, "UPDATE shd SET 送货车牌 = '粤A' || (rowid % 20), 业务员 = '业务员' || (rowid % 15)");
    formsdata::rawExec(h, "UPDATE shdsp SET 商品编号 = 'SP' || (id % 50), 名称 = '商品' || (id % 50), "
                          "折扣 = CASE WHEN id % 4 = 0 THEN 90 END");
    for (int i = 0; i < 45; ++i) {
        const QByteArray sql = QStringLiteral("INSERT INTO sp (商品编号, 名称, 进价) VALUES ('SP%1', '商品%1', %2)")
                                   .arg(i)
                                   .arg(i == 7 ? QStringLiteral("NULL") : QString::number(0.25 + i % 10))
                                   .toUtf8();
        formsdata::rawExec(h, sql.constData());
    }
    formsdata::rawExec(h, "COMMIT");
    formsdata::rawExec(h, "ANALYZE");
}

ReportFilter boxes(const QDate& from, const QDate& to, const QMap<QString, QString>& more)
{
    ReportFilter f = from.isValid() ? period(from, to) : ReportFilter();
    f.boxes = more;
    return f;
}

// The first screen of a list with its footer sums, as the window opens it,
// beside the same count/sum and page SQL raw.
void firstScreen(const Database& db, sqlite3* h, const ReportQuery& q, const QByteArray& name, int runs)
{
    LazyQueryModel model(db);
    model.setKeyColumn(q.description().keyColumn);
    model.setPageSize(kScreen);
    bench::report(name.constData(),
                  bench::medianMs(runs,
                                  [&] {
                                      model.setAggregates(q.footerAggregates());
                                      model.setQuery(q.lazyQuery());
                                      model.data(model.index(kScreen - 1, 0));
                                  }),
                  "ms",
                  bench::medianMs(runs,
                                  [&] {
                                      rawRun(h, q.totalsSql(), q.params());
                                      rawRun(h, q.selectSql() + db.dialect().limitOffset(kScreen, 0), q.params());
                                  }),
                  "same count/sum and page SQL raw on SQLite");
}

// The generated forms copied into a folder of their own (the forms' folder is
// shared with other benchmarks and stays as generated), with the data above.
QString statisticsFolder(sqlite3* forms, int count)
{
    const QString dir = QDir::temp().filePath(QStringLiteral("chengyan-bench-statistics-%1").arg(count));
    if (!QFile::exists(datafolder::databaseFile(dir))) {
        const QString part = dir + QStringLiteral(".part");
        QDir(part).removeRecursively();
        QDir().mkpath(part);
        QString file = datafolder::databaseFile(part);
        file.replace(QLatin1Char('\''), QStringLiteral("''"));
        formsdata::rawExec(forms, (QStringLiteral("VACUUM INTO '") + file + QLatin1Char('\'')).toUtf8().constData());
        {
            auto db = datafolder::open(part);
            addDeliveryData(static_cast<sqlite3*>(db->sqliteHandle()));
        }
        if (!QDir().rename(part, dir))
            qFatal("cannot rename %s", qPrintable(part));
    }
    return dir;
}

void measureStatistics(sqlite3* forms, int count, const QByteArray& tag, int runs)
{
    auto opened = datafolder::open(statisticsFolder(forms, count));
    const Database& db = *opened;
    sqlite3* h = static_cast<sqlite3*>(db.sqliteHandle());
    const Dialect& d = db.dialect();
    const QDate jan(2024, 1, 1), dec(2024, 12, 31);
    // Each grouped report over a year (the three without months over every year).
    const QList<QPair<const char*, QMap<QString, QString>>> grouped{
        {"customer_month", {{QStringLiteral("customer"), QStringLiteral("出版类")}}},
        {"customer", {{QStringLiteral("customer"), QStringLiteral("出版类")}}},
        {"vehicle_month", {{QStringLiteral("vehicle"), QStringLiteral("粤A1")}}},
        {"vehicle", {{QStringLiteral("vehicle"), QStringLiteral("粤A1")}}},
        {"salesperson_month", {{QStringLiteral("salesperson"), QStringLiteral("业务员1")}}},
        {"salesperson", {{QStringLiteral("salesperson"), QStringLiteral("业务员1")}}},
        {"month", {}}};
    for (int i = 0; i < grouped.size(); ++i) {
        const ReportQuery q = ReportQuery::build(d, *deliveryReports().at(i + 1), boxes(jan, dec, grouped[i].second));
        if (!q.ok())
            qFatal("%s", qPrintable(q.problem()));
        bench::report((QByteArray("delivery_") + grouped[i].first + "_year@" + tag).constData(),
                      bench::medianMs(runs,
                                      [&] {
                                          LazyQueryModel m(db);
                                          m.setQuery(q.lazyQuery());
                                          q.footerSums(db);
                                      }),
                      "ms",
                      bench::medianMs(runs,
                                      [&] {
                                          rawRun(h, q.selectSql(), q.params());
                                          rawRun(h, q.totalsSql(), q.params());
                                      }),
                      "same grouped SQL and sums raw on SQLite");
    }
    // The statement of a customer over a month; every line of every form.
    firstScreen(db, h,
                ReportQuery::build(d, *deliveryReports().first(),
                                   boxes(QDate(2024, 5, 1), QDate(2024, 5, 31),
                                         {{QStringLiteral("customer"), QStringLiteral("出版类")}})),
                "delivery_statement_month_first_screen@" + tag, runs);
    firstScreen(db, h, ReportQuery::build(d, *deliveryReports().first(), ReportFilter()),
                "delivery_statement_all_first_screen@" + tag, runs);
    // The profit list over a month and over every line, with its sums of 数量 and 利润.
    firstScreen(db, h, ReportQuery::build(d, profitReport(), boxes(QDate(2024, 5, 1), QDate(2024, 5, 31), {})),
                "profit_month_first_screen@" + tag, runs);
    firstScreen(db, h, ReportQuery::build(d, profitReport(), ReportFilter()), "profit_all_first_screen@" + tag, runs);
    const ReportQuery all = ReportQuery::build(d, profitReport(), ReportFilter());
    bench::report(("profit_all_footer_sums@" + tag).constData(), bench::medianMs(runs, [&] { all.footerSums(db); }),
                  "ms", bench::medianMs(runs, [&] { rawRun(h, all.totalsSql(), all.params()); }),
                  "same COUNT/SUM raw on SQLite");
}

void measure(int forms)
{
    const QString dir = formsdata::sqliteFolder(forms);
    auto db = datafolder::open(dir);
    sqlite3* h = static_cast<sqlite3*>(db->sqliteHandle());
    const Dialect& d = db->dialect();
    const QByteArray tag = QByteArray::number(forms);
    auto name = [&](const char* what) { return QByteArray(what) + "@" + tag; };
    const int runs = forms > 200000 ? 3 : 5;
    // The forms span 3,650 days.
    auto daysFor = [&](int rows, double share) {
        return qBound(1, static_cast<int>(rows * 3650.0 / (forms * share)), 3650);
    };
    const QDate last(2024, 12, 29);

    // A month's statement: count, footer sum and the first screen, as the window opens it.
    const ReportQuery month =
        ReportQuery::build(d, *findReport(QStringLiteral("出版对账单")), period(QDate(2024, 5, 1), QDate(2024, 5, 31)));
    LazyQueryModel model(*db);
    model.setKeyColumn(month.description().keyColumn);
    model.setPageSize(kScreen);
    bench::report(name("month_statement_first_screen").constData(),
                  bench::medianMs(runs,
                                  [&] {
                                      model.setAggregates(month.footerAggregates());
                                      model.setQuery(month.lazyQuery());
                                      model.data(model.index(kScreen - 1, 0));
                                  }),
                  "ms",
                  bench::medianMs(runs,
                                  [&] {
                                      rawRun(h, month.totalsSql(), month.params());
                                      rawRun(h, month.selectSql() + d.limitOffset(kScreen, 0), month.params());
                                  }),
                  "same count/sum and page SQL raw on SQLite");
    bench::report(name("month_statement_footer_sum").constData(), bench::medianMs(runs, [&] { month.footerSums(*db); }),
                  "ms", bench::medianMs(runs, [&] { rawRun(h, month.totalsSql(), month.params()); }),
                  "same COUNT/SUM raw on SQLite");

    // The department summary over a year.
    const ReportQuery year = ReportQuery::build(d, *findReport(QStringLiteral("出版汇总表")),
                                                period(QDate(2024, 1, 1), QDate(2024, 12, 31)));
    bench::report(name("department_summary_year").constData(),
                  bench::medianMs(runs,
                                  [&] {
                                      LazyQueryModel m(*db);
                                      m.setQuery(year.lazyQuery());
                                      year.footerSums(*db);
                                  }),
                  "ms",
                  bench::medianMs(runs,
                                  [&] {
                                      rawRun(h, year.selectSql(), year.params());
                                      rawRun(h, year.totalsSql(), year.params());
                                  }),
                  "same grouped SQL and sums raw on SQLite");

    // The cross table of a year's lines.
    const ReportQuery cross = ReportQuery::build(d, *findReport(QStringLiteral("分类统计表")),
                                                 period(QDate(2024, 1, 1), QDate(2024, 12, 31)));
    bench::report(name("crosstab_year").constData(), bench::medianMs(runs, [&] { cross.crosstab(*db); }), "ms",
                  bench::medianMs(runs, [&] { rawRun(h, cross.crosstabSql(), cross.params()); }),
                  "same GROUP BY SQL raw on SQLite");

    // A statement of about 40,000 rows (1,000 pages) through its template.
    {
        const ReportFilter f = period(last.addDays(-daysFor(40000, 0.55) + 1), last);
        const ReportQuery big = ReportQuery::build(d, *findReport(QStringLiteral("出版对账单")), f);
        const ReportOutput output(*db, dir);
        QString error;
        QElapsedTimer t;
        t.start();
        // As the preview opens it: the first page at once, the rest behind.
        const auto layout = output.prepareInBackground(big, f, &error);
        if (!layout)
            qFatal("%s", qPrintable(error));
        report::renderPageImage(layout->firstPages().pages.first(), 96);
        const double firstShown = t.nsecsElapsed() / 1e6;
        const report::PreparedReport* pages = layout->wait();
        if (!pages)
            qFatal("%s", qPrintable(layout->error()));
        const double laidOut = t.nsecsElapsed() / 1e6;
        const double raw = bench::medianMs(1, [&] { rawRun(h, big.selectSql(), big.params()); });
        std::printf("# statement of %lld rows: %lld pages\n", static_cast<long long>(big.dataSet(*db).rowCount()),
                    static_cast<long long>(pages->pages.size()));
        bench::report(name("statement_1000_pages_first_page_shown").constData(), firstShown, "ms", raw,
                      "same SELECT raw on SQLite");
        bench::report(name("statement_1000_pages_whole_document").constData(), laidOut, "ms", raw,
                      "same SELECT raw on SQLite");
    }

    // Exporting 100,000 rows (or every form of a smaller database).
    {
        const ReportFilter f = period(last.addDays(-daysFor(100000, 1.0) + 1), last);
        const ReportQuery rows = ReportQuery::build(d, *findReport(QStringLiteral("校审单归档")), f);
        const ReportOutput output(*db, dir);
        QTemporaryDir out;
        long long written = 0;
        const double ours = bench::medianMs(1, [&] {
            const auto r = output.exportSheet(rows, f, out.path(), {}, [&](qint64 done, qint64) {
                written = done;
                return true;
            });
            if (!r.ok)
                qFatal("%s", qPrintable(r.error));
        });
        const double raw = bench::medianMs(1, [&] { rawExport(h, rows, out.filePath(QStringLiteral("raw.xlsx"))); });
        std::printf("# exported %lld rows\n", written);
        bench::report(name("export_100000_rows").constData(), ours, "ms", raw,
                      "same rows raw from SQLite into raw libxlsxwriter");
    }

    measureStatistics(h, forms, tag, runs);
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QGuiApplication app(argc, argv);
    const QList<int> sizes = bench::sizesFromArgs(argc, argv, {100000});
    for (int n : sizes)
        measure(n);
    return 0;
}
