/*
 * Checks what ReportQuery::build makes of each report description and filter over the seeded
 * forms. The cases cover which forms the print's dataset and the lazy grid list, footer totals,
 * department summaries, cross tables, title texts, sheet title placement and date errors. Each
 * case builds a query, then reads it through q.dataSet, a LazyQueryModel fed by q.lazyQuery,
 * q.footerSums or q.crosstab. boxes stands for the four filter boxes with a fixed date of
 * 2024-05-20. The last case ties the descriptions to the window classes.
 */
#include "ReportsFixture.h"

#include "reports/ReportDescription.h"
#include "reports/ReportOutput.h"
#include "reports/ReportQuery.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace reports;

namespace {

const ReportDescription& description(const QString& name)
{
    // An unknown name stops the run here and prints the name, instead of failing later.
    const ReportDescription* s = findReport(name);
    if (!s)
        qFatal("no report %s", qPrintable(name));
    return *s;
}

// Reads one field of every row as text, in the dataset's order.
QStringList column(const report::DataSet& rows, const QString& field)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, field).toString();
    return out;
}

// Filter boxes: from, to, category, department.
ReportFilter boxes(const char* from, const char* to, const char* category = "", const char* department = "")
{
    // UTF-8 decoding lets the Chinese literals be passed as plain char strings; the date stays
    // 2024-05-20 for every case.
    return {QString::fromUtf8(from), QString::fromUtf8(to), QString::fromUtf8(category), QString::fromUtf8(department),
            QDate(2024, 5, 20)};
}

} // namespace

class TestReportQueries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void formLists_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<double>("total");
        const QString a = u"20240500001"_s, b = u"20240500002"_s, c = u"20240500003"_s, d = u"20240500004"_s,
                      e = u"20240500005"_s, f = u"20240600001"_s;
        // An empty box means the report's default category, here 出版类, over all dates: 10 + 20 + 5
        // + 100 = 135.
        QTest::newRow("empty category: the default category's forms")
            << u"出版对账单"_s << boxes("", "") << QStringList{a, b, c, f} << 135.0;
        QTest::newRow("drawing statement's default") << u"出图对账单"_s << boxes("", "") << QStringList{d} << 7.0;
        QTest::newRow("typed category") << u"出版对账单"_s << boxes("", "", "其他类") << QStringList{e} << 1.0;
        // A single bound sets no date condition at all, so every 出版类 form stays.
        QTest::newRow("only the from date: no date condition")
            << u"出版对账单"_s << boxes("2024/5/2", "") << QStringList{a, b, c, f} << 135.0;
        QTest::newRow("only the to date: no date condition")
            << u"出版对账单"_s << boxes("", "2024/5/2") << QStringList{a, b, c, f} << 135.0;
        // Slashed and dashed dates are both read, and equal bounds pick out the one day.
        QTest::newRow("one day on both bounds")
            << u"出版对账单"_s << boxes("2024/5/15", "2024-05-15") << QStringList{b} << 20.0;
        // Both ends count, so the forms of May 1 and May 31 are included: 10 + 20 + 5 = 35.
        QTest::newRow("bounds inclusive")
            << u"出版对账单"_s << boxes("2024/5/1", "2024/5/31") << QStringList{a, b, c} << 35.0;
        // Without a wildcard the department must match in whole: 10 + 100 = 110.
        QTest::newRow("department without wildcard matches whole")
            << u"出版对账单"_s << boxes("", "", "", "设计一所") << QStringList{a, f} << 110.0;
        // 设计 on its own equals no department, so nothing is listed and the total is 0.
        QTest::newRow("department start without % matches nothing")
            << u"出版对账单"_s << boxes("", "", "", "设计") << QStringList{} << 0.0;
        // % matches any run of characters, taking both 设计 departments but not 规划所 or the null one:
        // 10 + 20 + 100 = 130.
        QTest::newRow("department with %")
            << u"出版对账单"_s << boxes("", "", "", "设计%") << QStringList{a, b, f} << 130.0;
        // _ matches exactly one character.
        QTest::newRow("department with _")
            << u"出版对账单"_s << boxes("", "", "", "设计_所") << QStringList{a, b, f} << 130.0;
        QTest::newRow("dates, category and department")
            << u"出图对账单"_s << boxes("2024/5/1", "2024/5/31", "出图类", "设计%") << QStringList{d} << 7.0;
        // A total of 0.0 goes uncompared when the query has no footer aggregates; see the check at
        // the end of formLists.
        QTest::newRow("register keeps 出版类 whatever the box holds")
            << u"出版资料发送登记表"_s << boxes("", "", "出图类") << QStringList{a, b, c, f} << 0.0;
        // Rows come ordered by date, and by number within a day, so the three forms of May 15 sit
        // between May 1 and May 31.
        QTest::newRow("archive lists every category")
            << u"校审单归档"_s << boxes("", "") << QStringList{a, b, d, e, c, f} << 0.0;
        QTest::newRow("archive over a period")
            << u"校审单归档"_s << boxes("2024/5/15", "2024/5/15") << QStringList{b, d, e} << 0.0;
        // Unlike the register, this report filters by the typed category.
        QTest::newRow("project statistics: the box filters")
            << u"项目出版统计表"_s << boxes("", "", "出图类") << QStringList{d} << 0.0;
    }
    void formLists()
    {
        QFETCH(QString, report);
        QFETCH(ReportFilter, filter);
        QFETCH(QStringList, numbers);
        QFETCH(double, total);
        TestEnv env;
        reportsfixture::addForms(env);
        const ReportQuery q = ReportQuery::build(env.db().dialect(), description(report), filter);
        // build reports a bad filter through ok() and problem() rather than failing outright.
        QVERIFY(q.ok());
        // The print's rows.
        const report::DataSet rows = q.dataSet(env.db());
        QCOMPARE(column(rows, u"送货单号"_s), numbers);
        // The grid's rows and its footer, summed by the database.
        LazyQueryModel model(env.db());
        model.setKeyColumn(description(report).keyColumn);
        model.setAggregates(q.footerAggregates());
        model.setQuery(q.lazyQuery());
        QCOMPARE(model.rowCount(), numbers.size());
        for (int r = 0; r < numbers.size(); ++r)
            QCOMPARE(model.value(r, u"送货单号"_s).toString(), numbers[r]);
        if (!q.footerAggregates().isEmpty())
            QCOMPARE(model.aggregate(q.footerAggregate(u"总金额"_s)).toDouble(), total);
    }

    void summaryGroupsDepartments_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<QStringList>("rows"); // 部门:张数:金额
        QTest::addColumn<QString>("footer");   // 张数:金额
        // Forms without a department make up one row with an empty name, listed first. The footer
        // counts all four 出版类 forms, 135 in all.
        QTest::newRow("forms without a department in one row")
            << u"出版汇总表"_s << boxes("", "") << QStringList{u":1:5"_s, u"设计一所:2:110"_s, u"设计二所:1:20"_s}
            << u"4:135"_s;
        // May 1 to 15 leaves one form each for 设计一所 (10) and 设计二所 (20), and drops the
        // null-department form of May 31.
        QTest::newRow("period") << u"出版汇总表"_s << boxes("2024/5/1", "2024/5/15")
                                << QStringList{u"设计一所:1:10"_s, u"设计二所:1:20"_s} << u"2:30"_s;
        QTest::newRow("drawing summary") << u"出图汇总表"_s << boxes("", "") << QStringList{u"设计一所:1:7"_s}
                                         << u"1:7"_s;
        // With no rows, the footer sums read back as 0.
        QTest::newRow("empty result") << u"出图汇总表"_s << boxes("2023/1/1", "2023/1/31") << QStringList{} << u"0:0"_s;
    }
    void summaryGroupsDepartments()
    {
        QFETCH(QString, report);
        QFETCH(ReportFilter, filter);
        QFETCH(QStringList, rows);
        QFETCH(QString, footer);
        TestEnv env;
        reportsfixture::addForms(env);
        const ReportQuery q = ReportQuery::build(env.db().dialect(), description(report), filter);
        LazyQueryModel model(env.db());
        model.setQuery(q.lazyQuery());
        QStringList got;
        for (int r = 0; r < model.rowCount(); ++r)
            got << QStringLiteral("%1:%2:%3")
                       .arg(model.value(r, u"部门"_s).toString())
                       .arg(model.value(r, u"送货单张数"_s).toInt())
                       .arg(model.value(r, u"合计金额"_s).toDouble());
        QCOMPARE(got, rows);
        // The print's dataset has as many rows as the grid.
        QCOMPARE(column(q.dataSet(env.db()), u"部门"_s).size(), rows.size());
        const QVariantMap sums = q.footerSums(env.db());
        QCOMPARE(
            QStringLiteral("%1:%2").arg(sums.value(u"送货单张数"_s).toInt()).arg(sums.value(u"合计金额"_s).toDouble()),
            footer);
    }

    void dateBoxThatIsNoDateIsNamed_data()
    {
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<QString>("message");
        // Month 13 is not a date. The message names the box, 日期从, and quotes its text.
        QTest::newRow("from") << boxes("2024/13/1", "2024/5/31") << u"“日期从”中的“2024/13/1”不是日期"_s;
        QTest::newRow("to") << boxes("2024/5/1", "五月底") << u"“到”中的“五月底”不是日期"_s;
    }
    void dateBoxThatIsNoDateIsNamed()
    {
        QFETCH(ReportFilter, filter);
        QFETCH(QString, message);
        TestEnv env;
        const ReportQuery q = ReportQuery::build(env.db().dialect(), description(u"出版对账单"_s), filter);
        QVERIFY(!q.ok());
        // Only the start of the message is fixed, so it may go on after that.
        QVERIFY2(q.problem().startsWith(message), qPrintable(q.problem()));
    }

    void titles_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<QStringList>("texts"); // object=text, in the order they are set
        QTest::addColumn<QString>("sheetTitle");
        QTest::addColumn<int>("titleColumn");
        // An empty category and department leave the bare report name; yedit and medit come from
        // the filter's date.
        QTest::newRow("empty boxes: bare name, no category")
            << u"出版对账单"_s << boxes("", "") << QStringList{u"yedit=2024"_s, u"medit=5"_s, u"tdzd=出版对账单"_s}
            << u"2024年5月出版对账单"_s << 3;
        QTest::newRow("category and department")
            << u"出图对账单"_s << boxes("", "", "出图类", "设计%")
            << QStringList{u"yedit=2024"_s, u"medit=5"_s, u"tdzd=出图类设计%出图对账单"_s}
            << u"2024年5月出图类设计%出图对账单"_s << 3;
        ReportFilter typedOther = boxes("2023/1/1", "2023/12/31");
        // Typed dates from 2023 do not reach the titles, which keep 2024 and 5 from the filter's
        // date. The texts are set in the description's order.
        QTest::newRow("year and month from the drop-down, not the typed text")
            << u"出版汇总表"_s << typedOther << QStringList{u"tdzd=出版汇总表"_s, u"yedit=2024"_s, u"medit=5"_s}
            << u"2024年5月出版汇总表"_s << 3;
        // Here the category goes into memo19 but not into the sheet title.
        QTest::newRow("project statistics: category in memo19 only")
            << u"项目出版统计表"_s << boxes("", "", "出版类")
            << QStringList{u"memo19=出版类项目出版统计表"_s, u"yedit=2024"_s, u"medit=5"_s}
            << u"2024年5月项目出版统计表"_s << 3;
        // The register sets no texts and carries no date; its sheet title goes in column 4, cell
        // D1.
        QTest::newRow("register: category prefix, no date, D1") << u"出版资料发送登记表"_s << boxes("", "", "出图类")
                                                                << QStringList{} << u"出图类出版资料发送登记表"_s << 4;
        QTest::newRow("archive") << u"校审单归档"_s << boxes("", "") << QStringList{u"yedit=2024"_s, u"medit=5"_s}
                                 << u"2024年5月校审单归档"_s << 3;
        QTest::newRow("crosstab") << u"分类统计表"_s << boxes("", "") << QStringList{u"yedit=2024"_s, u"medit=5"_s}
                                  << u"2024年5月分类统计表"_s << 3;
    }
    void titles()
    {
        QFETCH(QString, report);
        QFETCH(ReportFilter, filter);
        QFETCH(QStringList, texts);
        QFETCH(QString, sheetTitle);
        QFETCH(int, titleColumn);
        const ReportDescription& s = description(report);
        QStringList got;
        // Each pair is an object name and a pattern that expandTitle fills in from the filter.
        for (const auto& [object, pattern] : s.texts)
            got << object + u"="_s + expandTitle(pattern, filter);
        QCOMPARE(got, texts);
        const spreadsheet::ExportOptions o = ReportOutput::sheetOptions(s, filter);
        QCOMPARE(o.title, sheetTitle);
        QCOMPARE(o.titleRow, 0);
        // The data gives columns counted from 1 and the options hold them counted from 0, so
        // column 3 becomes index 2, cell C1.
        QCOMPARE(o.titleColumn, titleColumn - 1);
    }

    void crosstab_data()
    {
        QTest::addColumn<ReportFilter>("filter");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("rows"); // cells joined by "|", empty where the pair has no lines
        // A size column appears once any method uses that size, and methods without it get empty
        // cells; for example, A3 is used only by 复印.
        QTest::newRow("a size of one method only is empty elsewhere")
            << boxes("2024/5/1", "2024/5/31") << QStringList{u"制作方式"_s, u"A0"_s, u"A1"_s, u"A3"_s}
            << QStringList{u"复印|||5"_s, u"打印||4|"_s, u"晒图|2|3|"_s};
        // With no dates, the June 晒图 A0 quantity of 10 adds to May's 2, giving 12.
        QTest::newRow("all periods sum the quantities")
            << boxes("", "") << QStringList{u"制作方式"_s, u"A0"_s, u"A1"_s, u"A3"_s}
            << QStringList{u"复印|||5"_s, u"打印||4|"_s, u"晒图|12|3|"_s};
        // There are no lines in 2023, so the table has only the method field and no rows.
        QTest::newRow("empty period: no size columns")
            << boxes("2023/1/1", "2023/12/31") << QStringList{u"制作方式"_s} << QStringList{};
    }
    void crosstab()
    {
        QFETCH(ReportFilter, filter);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, rows);
        TestEnv env;
        reportsfixture::addForms(env);
        const ReportQuery q = ReportQuery::build(env.db().dialect(), description(u"分类统计表"_s), filter);
        const Crosstab t = q.crosstab(env.db());
        QCOMPARE(t.fields(), fields);
        QStringList got;
        for (int i = 0; i < t.methods.size(); ++i) {
            QStringList cells;
            // Each row starts with the method name, then has one cell per size.
            for (const QVariant& v : t.row(i))
                cells << v.toString();
            got << cells.join(u'|');
        }
        QCOMPARE(got, rows);
    }

    void everyWindowIsDescribed()
    {
        // QCOMPARE on lists checks order too, so allReports must yield the classes in this order.
        const QStringList classes{u"TcbtjForm"_s, u"TzlfsForm"_s,  u"TxsdForm"_s,  u"TcbdzdForm"_s,
                                  u"TcbhzForm"_s, u"TctdzdForm"_s, u"TcthzForm"_s, u"TfltjForm"_s};
        QStringList got;
        for (const ReportDescription* s : allReports())
            got << s->className;
        QCOMPARE(got, classes);
        // findReport accepts the window class name as well as the report name and returns the same
        // description for both.
        QCOMPARE(findReport(u"出版对账单"_s), findReport(u"TcbdzdForm"_s));
    }
};

QTEST_GUILESS_MAIN(TestReportQueries)
#include "test_report_queries.moc"
