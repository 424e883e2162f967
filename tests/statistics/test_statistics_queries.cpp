/*
 * Builds report queries straight from the report descriptions over the fixture deliveries and
 * checks their rows, warnings and footer sums without any window. run turns a description name and
 * a ReportFilter into either the rows as the grid would show them or "!" followed by the query's
 * problem, so warnings and rows compare in one list. Separate cases cover the delivery menu's
 * contents, the month report across years, the statement print's filters, the per-line profit
 * against the current 进价, the profit list's substring filters and the statement's footer.
 */
#include "StatisticsFixture.h"

#include "reports/ReportDescription.h"
#include "reports/ReportQuery.h"
#include "reports/windows/Windows.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace reports;
using namespace statisticsfixture;

namespace {

using Boxes = QMap<QString, QString>;

const ReportDescription& description(const QString& name)
{
    // An unknown name ends the test run, since every case depends on the description it names.
    const ReportDescription* s = findReport(name);
    if (!s)
        qFatal("no report %s", qPrintable(name));
    return *s;
}

QStringList run(TestEnv& env, const QString& name, const ReportFilter& filter)
{
    const ReportQuery q = ReportQuery::build(env.session().db().dialect(), description(name), filter);
    // A query that refuses its filter yields one entry holding the warning text behind "!".
    if (!q.ok())
        return {u"!"_s + q.problem()};
    return shownRows(env.session().db(), q);
}

} // namespace

class TestStatisticsQueries : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The report menu of the delivery statistics, in order.
    void deliveryMenuHasEightReports()
    {
        QStringList names;
        for (const ReportDescription* r : deliveryReports())
            names << r->caption;
        QCOMPARE(names,
                 (QStringList{u"送货对账单"_s, u"送货统计报表(客户、月份)"_s, u"送货统计报表(客户)"_s,
                              u"送货统计报表(车牌、月份)"_s, u"送货统计报表(车牌)"_s, u"送货统计报表(业务员、月份)"_s,
                              u"送货统计报表(业务员)"_s, u"送货统计报表(月份)"_s}));
        // The window id resolves to the first menu report, 对账单 to the print description, and
        // Tlrform to the profit report.
        QCOMPARE(findReport(u"Ttj_Form"_s), deliveryReports().first());
        QCOMPARE(findReport(u"对账单"_s), &deliveryPrint());
        QCOMPARE(findReport(u"Tlrform"_s), &profitReport());
    }

    // Each report's rows: the visible columns (statement: 日期 单号 客户 车牌
    // 业务员 编号 名称 规格 单位 数量 售价 折扣 金额 状态 类别 备注; grouped:
    // key, month, amount) for the boxes, or "!" and its warning.
    void eachReport_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Boxes>("more");
        QTest::addColumn<QStringList>("rows");
        const QString f = u"2009/12/1"_s, t = u"2010/2/28"_s;
        // A3 has no lines, so it appears once, with its line cells empty and only the form cells
        // and state filled.
        QTest::newRow("statement, customer 华%, lines and a form without")
            << u"送货对账单"_s << f << t << Boxes{{u"customer"_s, u"华%"_s}}
            << QStringList{u"2009/12/5/A1/华/粤A1/张三/P1/纸//个/10/8.00/90/72.00/已收款//"_s,
                           u"2009/12/5/A1/华/粤A1/张三/P2/墨//个/2/5.00//10.00/已收款//"_s,
                           u"2010/1/10/A2/华南/粤B2/李四/P1/纸//个/5/8.00//40.00/已打印//"_s,
                           u"2010/2/20/A3/华南/粤A1/张三/////////已收款//"_s};
        // Without % the customer must match exactly, so 华南 is left out.
        QTest::newRow("statement, customer 华 only as typed")
            << u"送货对账单"_s << QString() << QString() << Boxes{{u"customer"_s, u"华"_s}}
            << QStringList{u"2009/12/5/A1/华/粤A1/张三/P1/纸//个/10/8.00/90/72.00/已收款//"_s,
                           u"2009/12/5/A1/华/粤A1/张三/P2/墨//个/2/5.00//10.00/已收款//"_s};
        // The vehicle box is ignored here, since A1 on 粤A1 is still listed.
        QTest::newRow("statement, product, every date, vehicle box not used")
            << u"送货对账单"_s << QString() << QString() << Boxes{{u"product"_s, u"墨"_s}, {u"vehicle"_s, u"粤B2"_s}}
            << QStringList{u"2010/1/5/A5/东方/粤A1/王五/P2/墨//个/1/5.00//5.00/未打印//"_s,
                           u"2009/12/5/A1/华/粤A1/张三/P2/墨//个/2/5.00//10.00/已收款//"_s};
        QTest::newRow("customer and month")
            << u"送货统计报表(客户、月份)"_s << f << t << Boxes{{u"customer"_s, u"华%"_s}}
            << QStringList{u"华/12/82.00"_s, u"华南/1/40.00"_s, u"华南/2/"_s};
        // A missing end date alone is enough for the refusal, which names both dates and the
        // customer.
        QTest::newRow("customer and month without dates")
            << u"送货统计报表(客户、月份)"_s << f << QString() << Boxes{{u"customer"_s, u"华%"_s}}
            << QStringList{u"!日期和客户不能为空!"_s};
        // The 2010/1/1 to 2010/1/2 range would match no form, yet 华 still gets 82 and 华南 40, so
        // the dates are not applied.
        QTest::newRow("customer, dates ignored")
            << u"送货统计报表(客户)"_s << u"2010/1/1"_s << u"2010/1/2"_s << Boxes{{u"customer"_s, u"华%"_s}}
            << QStringList{u"华/82.00"_s, u"华南/40.00"_s};
        QTest::newRow("customer empty") << u"送货统计报表(客户)"_s << f << t << Boxes{}
                                        << QStringList{u"!客户不能为空!"_s};
        // For 粤A1: January has A5's 7, February has A3 with no amount, and December has A1's 82.
        QTest::newRow("vehicle and month")
            << u"送货统计报表(车牌、月份)"_s << f << t << Boxes{{u"vehicle"_s, u"粤A1"_s}}
            << QStringList{u"粤A1/1/7.00"_s, u"粤A1/2/"_s, u"粤A1/12/82.00"_s};
        QTest::newRow("vehicle and month, vehicle empty")
            << u"送货统计报表(车牌、月份)"_s << f << t << Boxes{{u"customer"_s, u"华"_s}}
            << QStringList{u"!日期和送货车牌不能为空!"_s};
        // 89 is A1's 82 plus A5's 7. A3 adds nothing.
        QTest::newRow("vehicle") << u"送货统计报表(车牌)"_s << QString() << QString()
                                 << Boxes{{u"vehicle"_s, u"粤A1"_s}} << QStringList{u"粤A1/89.00"_s};
        QTest::newRow("vehicle empty") << u"送货统计报表(车牌)"_s << f << t << Boxes{}
                                       << QStringList{u"!送货车牌不能为空!"_s};
        QTest::newRow("salesperson and month")
            << u"送货统计报表(业务员、月份)"_s << f << t << Boxes{{u"salesperson"_s, u"张三"_s}}
            << QStringList{u"张三/2/"_s, u"张三/12/82.00"_s};
        QTest::newRow("salesperson and month, no dates")
            << u"送货统计报表(业务员、月份)"_s << QString() << t << Boxes{{u"salesperson"_s, u"张三"_s}}
            << QStringList{u"!日期和业务员不能为空!"_s};
        QTest::newRow("salesperson") << u"送货统计报表(业务员)"_s << QString() << QString()
                                     << Boxes{{u"salesperson"_s, u"张%"_s}} << QStringList{u"张三/82.00"_s};
        QTest::newRow("salesperson empty")
            << u"送货统计报表(业务员)"_s << f << t << Boxes{} << QStringList{u"!业务员不能为空!"_s};
        // The customer box is ignored: January's 47 still includes 华南's A2 40 alongside 东方's A5 7.
        QTest::newRow("month, December to February")
            << u"送货统计报表(月份)"_s << f << t << Boxes{{u"customer"_s, u"东方"_s}}
            << QStringList{u"1/47.00"_s, u"2/"_s, u"12/82.00"_s};
        QTest::newRow("month without dates")
            << u"送货统计报表(月份)"_s << QString() << QString() << Boxes{} << QStringList{u"!日期不能为空!"_s};
    }
    void eachReport()
    {
        QFETCH(QString, report);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(Boxes, more);
        QFETCH(QStringList, rows);
        TestEnv env;
        addDeliveries(env);
        QCOMPARE(run(env, report, boxes(from, to, more)), rows);
    }

    // Two full years: twelve rows, each adding up that month of both years.
    void monthReportAddsUpYears()
    {
        TestEnv env;
        for (int year : {2009, 2010})
            for (int m = 1; m <= 12; ++m) {
                // Numbers such as N200903 keep the 24 forms distinct.
                const QString number = u"N%1%2"_s.arg(year).arg(m, 2, 10, QLatin1Char('0'));
                addDelivery(env, number, u"华"_s, u"粤A1"_s, QDate(year, m, 28), u"已收款"_s, u"张三"_s);
                // The amount is m in 2009 and 100·m in 2010, so each month sums to 101·m. March,
                // for example, gives 3 + 300 = 303.
                addItemLine(env, number, 1, u"P1"_s, u"纸"_s, 1, m, QVariant(), year == 2009 ? m : 100 * m);
            }
        QStringList expected;
        for (int m = 1; m <= 12; ++m)
            expected << u"%1/%2.00"_s.arg(m).arg(101 * m);
        QCOMPARE(run(env, u"送货统计报表(月份)"_s, boxes(u"2009/1/1"_s, u"2010/12/31"_s)), expected);
    }

    // The statement print: the date and customer filters, never the product;
    // ordered by date and number.
    void statementPrintRows()
    {
        TestEnv env;
        addDeliveries(env);
        // The product box 纸 must be ignored, which the A1 墨 line in the result proves.
        const ReportQuery q = ReportQuery::build(
            env.session().db().dialect(), deliveryPrint(),
            boxes(u"2009/12/1"_s, u"2010/2/28"_s, {{u"customer"_s, u"华%"_s}, {u"product"_s, u"纸"_s}}));
        const report::DataSet rows = q.dataSet(env.session().db());
        QStringList got;
        for (int r = 0; r < rows.rowCount(); ++r)
            got << rows.value(r, u"送货单号"_s).toString() + rows.value(r, u"名称"_s).toString();
        QCOMPARE(got, (QStringList{u"A1纸"_s, u"A1墨"_s, u"A2纸"_s, u"A3"_s}));
        QCOMPARE(deliveryPrint().templateName, u"dzd.fr3"_s);
        QCOMPARE(deliveryPrint().datasetName, u"dzdbdst"_s);
    }

    // The profit of each line against today's 进价; empty for an unknown
    // item, a missing 进价 and a form without lines.
    void profitPerLine_data()
    {
        QTest::addColumn<QString>("change");   // SQL run on the fixture first
        QTest::addColumn<QStringList>("rows"); // 单号 编号 数量 售价 折扣 进价 利润
        // Profit is 售价 × 数量 × 折扣 minus 数量 × 进价. A1 P1 gives 8 × 10 × 90% − 10 × 5 = 22. A4's P9 is
        // not in the price list, P3 has no 进价, and A3 has no line, so those profits stay empty.
        const QStringList base{u"A4/P9/3/4.00///"_s,
                               u"A5/P2/1/5.00//3.00/2.00"_s,
                               u"A5/P3/1/2.00///"_s,
                               u"A1/P1/10/8.00/90/5.00/22.00"_s,
                               u"A1/P2/2/5.00//3.00/4.00"_s,
                               u"A2/P1/5/8.00//5.00/15.00"_s,
                               u"A3//////"_s};
        QTest::newRow("as issued") << QString() << base;
        QStringList noDiscount = base;
        // With 折扣 null the line counts at full price: 80 − 50 = 30. 金额 stays 72, so the profit is
        // computed from 售价 and 折扣, not from 金额.
        noDiscount[3] = u"A1/P1/10/8.00//5.00/30.00"_s;
        QTest::newRow("without 折扣") << u"UPDATE shdsp SET 折扣 = NULL WHERE 送货单号 = 'A1' AND id = 1"_s
                                      << noDiscount;
        QStringList dearer = base;
        dearer[3] = u"A1/P1/10/8.00/90/6.00/12.00"_s;
        // The sale takes the 进价 in force now: A1 gives 72 − 60 = 12 and A2 gives 40 − 30 = 10.
        dearer[5] = u"A2/P1/5/8.00//6.00/10.00"_s;
        QTest::newRow("进价 changed after the sale") << u"UPDATE sp SET 进价 = 6 WHERE 商品编号 = 'P1'"_s << dearer;
    }
    void profitPerLine()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, rows);
        TestEnv env;
        addDeliveries(env);
        // The change runs before the query is built, so the query sees the altered rows.
        if (!change.isEmpty())
            env.session().db().exec(change);
        const ReportQuery q = ReportQuery::build(env.session().db().dialect(), profitReport(), ReportFilter());
        const report::DataSet data = q.dataSet(env.session().db());
        QStringList got;
        for (int r = 0; r < data.rowCount(); ++r) {
            QStringList cells;
            for (const QString& f :
                 {u"送货单号"_s, u"商品编号"_s, u"数量"_s, u"售价"_s, u"折扣"_s, u"进价"_s, u"利润"_s})
                cells << cellformat::displayText(gridColumn(*profitReport().column(f)), data.value(r, f));
            got << cells.join(QLatin1Char('/'));
        }
        QCOMPARE(got, rows);
        // Empty profits add nothing to the sum.
        const QVariantMap sums = q.footerSums(env.session().db());
        // The quantity sum counts lines with empty profit too: 3 + 1 + 1 + 10 + 2 + 5 = 22.
        QCOMPARE(sums.value(u"数量"_s).toDouble(), 22.0);
        // As issued, 2 + 22 + 4 + 15 = 43. Without 折扣, 2 + 30 + 4 + 15 = 51. With 进价 6, 2 + 12 + 4
        // + 10 = 28.
        const double profit = change.contains(u"进价"_s) ? 2 + 12 + 4 + 10 : change.isEmpty() ? 43 : 51;
        QCOMPARE(sums.value(u"利润"_s).toDouble(), profit);
    }

    // The profit filters match any part of the value.
    void profitFilters_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Boxes>("more");
        QTest::addColumn<QStringList>("forms");
        // 收 matches 已收款 and 收款中, which picks A4, A1's two lines and A3, but not 未打印 or 已打印.
        QTest::newRow("status 收") << QString() << QString() << Boxes{{u"status"_s, u"收"_s}}
                                   << QStringList{u"A4"_s, u"A1"_s, u"A1"_s, u"A3"_s};
        QTest::newRow("customer 南") << QString() << QString() << Boxes{{u"customer"_s, u"南"_s}}
                                     << QStringList{u"A2"_s, u"A3"_s};
        QTest::newRow("vehicle B") << QString() << QString() << Boxes{{u"vehicle"_s, u"B"_s}}
                                   << QStringList{u"A4"_s, u"A2"_s};
        QTest::newRow("salesperson and dates")
            << u"2010/1/1"_s << u"2010/1/31"_s << Boxes{{u"salesperson"_s, u"五"_s}} << QStringList{u"A5"_s, u"A5"_s};
        // With only the start date filled, no period applies, so December 2009's A1 stays. 华
        // matches 华南 as a substring.
        QTest::newRow("one date box: no period") << u"2010/1/1"_s << QString() << Boxes{{u"customer"_s, u"华"_s}}
                                                 << QStringList{u"A1"_s, u"A1"_s, u"A2"_s, u"A3"_s};
    }
    void profitFilters()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(Boxes, more);
        QFETCH(QStringList, forms);
        TestEnv env;
        addDeliveries(env);
        const ReportQuery q = ReportQuery::build(env.session().db().dialect(), profitReport(), boxes(from, to, more));
        const report::DataSet data = q.dataSet(env.session().db());
        QStringList got;
        for (int r = 0; r < data.rowCount(); ++r)
            got << data.value(r, u"送货单号"_s).toString();
        QCOMPARE(got, forms);
    }

    // The statement's footer: a form without lines adds nothing.
    void statementFooterSums()
    {
        TestEnv env;
        addDeliveries(env);
        const ReportQuery q = ReportQuery::build(env.session().db().dialect(), description(u"送货对账单"_s),
                                                 boxes({}, {}, {{u"customer"_s, u"华南"_s}}));
        // For 华南, A2's one line gives 5 and 40. A3 has no lines and adds nothing.
        const QVariantMap sums = q.footerSums(env.session().db());
        QCOMPARE(sums.value(u"数量"_s).toDouble(), 5.0);
        QCOMPARE(sums.value(u"金额"_s).toDouble(), 40.0);
    }
};

QTEST_GUILESS_MAIN(TestStatisticsQueries)
#include "test_statistics_queries.moc"
