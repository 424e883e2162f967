// The report windows over the generated forms (three lines each, spread over
// 2015 to 2024, half of them 出版类): a month's statement (first screen and
// footer sum), the department summary of a year, the cross table of a year's
// lines, a statement of about 40,000 rows through its template (what the
// preview needs before its first page and for the whole document), and the
// export of 100,000 rows. Each figure stands beside the same SQL run raw on
// SQLite (and raw libxlsxwriter for the export) in the same run.
//
//   bench_reports [FORMS...]       default: 100000 (under a minute once generated)
// For the shop-scale figures run `bench_reports 1000000` (a million forms,
// about 8,000 a month); the database is generated once under the temp folder
// and shared with bench_forms.

#include "BenchSupport.h"
#include "FormsData.h"

#include "models/LazyQueryModel.h"
#include "printing/Renderer.h"
#include "reports/ReportDescription.h"
#include "reports/ReportOutput.h"
#include "reports/ReportQuery.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QElapsedTimer>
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
        const auto pages = output.prepare(big, f, &error);
        if (!pages)
            qFatal("%s", qPrintable(error));
        const double laidOut = t.nsecsElapsed() / 1e6;
        report::renderPageImage(pages->pages.first(), 96);
        const double firstShown = t.nsecsElapsed() / 1e6;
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
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {100000};
    for (int n : sizes)
        measure(n);
    return 0;
}
