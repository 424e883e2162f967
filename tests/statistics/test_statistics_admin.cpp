/*
 * Drives the admin tool's report command against the fixture deliveries and checks what it
 * produces: each named report exported to a workbook and read back, the statement print rendered
 * to PDF and read through pdftotext, and the refusal of filters or outputs a report cannot take. A
 * case builds a fresh TestEnv, calls admintool::admin with the arguments withData assembles, and
 * looks at the exit code, the error text and the output file. Success means exit code 0; a refusal
 * means exit code 2, a message naming the problem and no output file.
 */
#include "StatisticsFixture.h"

#include "common/AdminRun.h"
#include "common/WorkbookRows.h"
#include "spreadsheet/SheetReader.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The report subcommand goes first, then the environment's database arguments, then the case's own
// arguments. Each case therefore names only the report, its filters and the output.
QStringList withData(const TestEnv& env, const QStringList& args)
{
    return QStringList{u"report"_s} + env.adminDatabaseArgs() + args;
}

// The title cell and every data row of an exported workbook, its cells
// joined by "/" (trailing empty cells dropped).
QStringList readBack(const QString& file)
{
    // Row 1 holds the column titles and is skipped, so the expected lists hold only the title and
    // the data rows. The title row is joined with no separator because its title cell follows
    // empty cells.
    const QList<QStringList> sheet = workbookRows(file);
    QStringList rows;
    for (qsizetype i = 0; i < sheet.size(); ++i)
        if (i != 1)
            rows << (i == 0 ? sheet[i].join(QString()) : sheet[i].join(QLatin1Char('/')));
    return rows;
}

} // namespace

class TestStatisticsAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each report of the delivery statistics, its statement print and the
    // profit list, by name with its filters: the title, then the rows.
    void reportsByName_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("rows");
        // The period runs from December 2009 to February 2010, which leaves out A4 (2009-01-15).
        const QStringList period{u"--from"_s, u"2009-12-01"_s, u"--to"_s, u"2010-02-28"_s};
        auto name = [](const QString& n) { return QStringList{u"--name"_s, n}; };
        // No dates are given, so every date counts. Only the P2 墨 lines match: A5's one and A1's
        // one.
        QTest::newRow("statement") << name(u"送货对账单"_s) + QStringList{u"--product"_s, u"墨"_s}
                                   << QStringList{u"送货对账单"_s,
                                                  u"2010/1/5/A5/东方/粤A1/王五/P2/墨//个/1/5.00//5.00/未打印"_s,
                                                  u"2009/12/5/A1/华/粤A1/张三/P2/墨//个/2/5.00//10.00/已收款"_s};
        // 华% matches 华 and 华南. 华 in December gives 72 + 10 = 82 and 华南 in January gives A2's 40.
        // A3 in February has no lines, so its empty amount is a trailing cell, is dropped, and
        // leaves "华南/2".
        QTest::newRow("customer and month")
            << name(u"送货统计报表(客户、月份)"_s) + period + QStringList{u"--customer"_s, u"华%"_s}
            << QStringList{u"送货统计报表(客户、月份)"_s, u"华/12/82.00"_s, u"华南/1/40.00"_s, u"华南/2"_s};
        QTest::newRow("customer") << name(u"送货统计报表(客户)"_s) + QStringList{u"--customer"_s, u"华"_s}
                                  << QStringList{u"送货统计报表(客户)"_s, u"华/82.00"_s};
        QTest::newRow("vehicle and month")
            << name(u"送货统计报表(车牌、月份)"_s) + period + QStringList{u"--vehicle"_s, u"粤B2"_s}
            << QStringList{u"送货统计报表(车牌、月份)"_s, u"粤B2/1/40.00"_s};
        // There are no dates here, so A4 of January 2009 counts: A2 40 + A4 12 = 52.
        QTest::newRow("vehicle") << name(u"送货统计报表(车牌)"_s) + QStringList{u"--vehicle"_s, u"粤B2"_s}
                                 << QStringList{u"送货统计报表(车牌)"_s, u"粤B2/52.00"_s};
        QTest::newRow("salesperson and month")
            << name(u"送货统计报表(业务员、月份)"_s) + period + QStringList{u"--salesperson"_s, u"王五"_s}
            << QStringList{u"送货统计报表(业务员、月份)"_s, u"王五/1/7.00"_s};
        // 李四 issued A2 and A4, so the total is again 40 + 12 = 52.
        QTest::newRow("salesperson") << name(u"送货统计报表(业务员)"_s) + QStringList{u"--salesperson"_s, u"李四"_s}
                                     << QStringList{u"送货统计报表(业务员)"_s, u"李四/52.00"_s};
        // January sums A2's 40 and A5's 5 + 2 into 47. February lists A3 with no amount.
        QTest::newRow("month") << name(u"送货统计报表(月份)"_s) + period
                               << QStringList{u"送货统计报表(月份)"_s, u"1/47.00"_s, u"2"_s, u"12/82.00"_s};
        // An exact 华南 gives A2's single line and A3, which has only its form cells and its state.
        QTest::newRow("statement print") << name(u"对账单"_s) + period + QStringList{u"--customer"_s, u"华南"_s}
                                         << QStringList{u"对账单"_s,
                                                        u"2010/1/10/A2/华南/粤B2/李四/P1/纸//个/5/8.00//40.00/已打印"_s,
                                                        u"2010/2/20/A3/华南/粤A1/张三/////////已收款"_s};
        // 打印 matches 未打印 and 已打印. A5 P2 makes 5 − 1×3 = 2 and A2 P1 makes 40 − 5×5 = 15. A5 P3 has
        // no 进价, so its trailing 进价 and profit cells are empty and dropped.
        QTest::newRow("profit, status") << name(u"利润统计"_s) + QStringList{u"--status"_s, u"打印"_s}
                                        << QStringList{
                                               u"利润统计"_s,
                                               u"2010/1/5/A5/东方/粤A1/王五/未打印/P2/墨/1/5.00//3.00/2.00"_s,
                                               u"2010/1/5/A5/东方/粤A1/王五/未打印/P3/胶带/1/2.00"_s,
                                               u"2010/1/10/A2/华南/粤B2/李四/已打印/P1/纸/5/8.00//5.00/15.00"_s};
    }
    void reportsByName()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, rows);
        TestEnv env;
        statisticsfixture::addDeliveries(env);
        const QString out = env.dir() + u"/out.xlsx"_s;
        // The << appends the format flag and the file to the fetched copy of args.
        const auto r = admintool::admin(withData(env, args << u"--xlsx"_s << out));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(readBack(out), rows);
    }

    void statementPdf()
    {
        // Without pdftotext the PDF cannot be read back, so the case is skipped rather than
        // failed.
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        TestEnv env;
        statisticsfixture::addDeliveries(env);
        const QString out = env.dir() + u"/dzd.pdf"_s;
        // 华% gives A1, A2 and A3, and the total 122.00 is 82 + 40.
        const auto r =
            admintool::admin(withData(env, {u"--name"_s, u"对账单"_s, u"--customer"_s, u"华%"_s, u"--pdf"_s, out}));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QProcess p;
        p.start(u"pdftotext"_s, {u"-layout"_s, out, u"-"_s});
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // Dates print as the grid shows them.
        for (const QString& s :
             {u"送货对账单"_s, u"A1"_s, u"A2"_s, u"A3"_s, u"122.00"_s, u"2009/12/5"_s, u"2010/2/20"_s})
            QVERIFY2(text.contains(s), qPrintable(text));
        // 东方's forms fall outside 华%, and dates must not appear in ISO form.
        QVERIFY(!text.contains(u"东方"_s));
        QVERIFY(!text.contains(u"2009-12-05"_s));
    }

    // A filter the report has no box for, or does not use, is refused, as is
    // a required box left out and a print of a report without a template.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("status on the delivery statement")
            << QStringList{u"--name"_s, u"送货对账单"_s, u"--status"_s, u"收"_s, u"--xlsx"_s} << u"没有这个筛选框"_s;
        QTest::newRow("vehicle on the customer report")
            << QStringList{u"--name"_s, u"送货统计报表(客户)"_s, u"--customer"_s, u"华"_s, u"--vehicle"_s, u"粤A1"_s,
                           u"--xlsx"_s}
            << u"不按“车牌”筛选"_s;
        QTest::newRow("product on the profit list")
            << QStringList{u"--name"_s, u"利润统计"_s, u"--product"_s, u"纸"_s, u"--xlsx"_s} << u"没有这个筛选框"_s;
        QTest::newRow("category on the profit list")
            << QStringList{u"--name"_s, u"利润统计"_s, u"--category"_s, u"x"_s, u"--xlsx"_s} << u"没有类别框"_s;
        QTest::newRow("required customer")
            << QStringList{u"--name"_s, u"送货统计报表(客户)"_s, u"--xlsx"_s} << u"客户不能为空!"_s;
        QTest::newRow("required dates") << QStringList{u"--name"_s, u"送货统计报表(月份)"_s, u"--xlsx"_s}
                                        << u"日期不能为空!"_s;
        QTest::newRow("print of a grouped report")
            << QStringList{u"--name"_s, u"送货统计报表(车牌)"_s, u"--vehicle"_s, u"粤A1"_s, u"--pdf"_s}
            << u"没有打印格式"_s;
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        TestEnv env;
        // The last argument of each case is the bare format flag, so the file extension follows
        // it.
        const QString out = env.dir() + (args.last() == u"--pdf"_s ? u"/out.pdf"_s : u"/out.xlsx"_s);
        const auto r = admintool::admin(withData(env, args << out));
        // Exit code 2 marks a refusal. The file check proves nothing was written before the
        // refusal.
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestStatisticsAdmin)
#include "test_statistics_admin.moc"
