/*
 * Calls admintool::admin with the report command against seeded forms and checks what it writes or
 * refuses. withData builds each argument list from the report subcommand, then the environment's
 * database arguments, then the case's own. titleCell reads back a workbook's title. The title
 * cases export to xlsx, and the PDF case reads its file back through pdftotext. The refusal cases
 * expect exit code 2, a message in the error text and no output file.
 */
#include "ReportsFixture.h"

#include "common/AdminRun.h"
#include "common/WorkbookRows.h"
#include "spreadsheet/SheetReader.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList withData(const TestEnv& env, const QStringList& args)
{
    return QStringList{u"report"_s} + env.adminDatabaseArgs() + args;
}

// Joining the first row with no separator drops its empty cells, so the title is found whether it
// sits in C1 or D1.
QString titleCell(const QString& file)
{
    return workbookRows(file).value(0).join(QString());
}

} // namespace

class TestReportAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The year and month of the titles: --month, else --from; never today.
    void titlesFromMonthOrFrom_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");
        QTest::newRow("month") << QStringList{u"--name"_s, u"出版对账单"_s, u"--month"_s, u"2024-05"_s}
                               << u"2024年5月出版对账单"_s;
        // With --from and --to, the title takes the year and month of --from, so it reads April
        // although the range ends in May.
        QTest::newRow("from") << QStringList{u"--name"_s,     u"出版对账单"_s, u"--from"_s,
                                             u"2024-04-01"_s, u"--to"_s,       u"2024-05-31"_s}
                              << u"2024年4月出版对账单"_s;
        // Category, then department, go between the month and the report name, with the % kept as
        // typed.
        QTest::newRow("category and department")
            << QStringList{u"--name"_s,     u"出图对账单"_s, u"--month"_s,      u"2024-05"_s,
                           u"--category"_s, u"出图类"_s,     u"--department"_s, u"设计%"_s}
            << u"2024年5月出图类设计%出图对账单"_s;
        QTest::newRow("register without month")
            << QStringList{u"--name"_s, u"出版资料发送登记表"_s} << u"出版资料发送登记表"_s;
    }
    void titlesFromMonthOrFrom()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        // The environment is dated 2024-06-01, so a title taken from that date would read 6月,
        // which no expected title does.
        TestEnv env(QDate(2024, 6, 1));
        reportsfixture::addForms(env);
        const QString out = env.dir() + u"/out.xlsx"_s;
        // Appending to args changes only this fetched copy.
        const auto r = admintool::admin(withData(env, args << u"--xlsx"_s << out));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(titleCell(out), title);
    }

    void statementPdf()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        TestEnv env;
        reportsfixture::addForms(env);
        const QString out = env.dir() + u"/may.pdf"_s;
        const auto r = admintool::admin(withData(env, {u"--name"_s, u"出版对账单"_s, u"--from"_s, u"2024-05-01"_s,
                                                       u"--to"_s, u"2024-05-31"_s, u"--pdf"_s, out}));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QProcess p;
        p.start(u"pdftotext"_s, {u"-layout"_s, out, u"-"_s});
        QVERIFY(p.waitForFinished(60000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        // The three May forms of 出版类 are in range; 20240500004 and 20240500005 belong to other
        // categories.
        for (const QString& number : {u"20240500001"_s, u"20240500002"_s, u"20240500003"_s})
            QVERIFY2(text.contains(number), qPrintable(text));
        QVERIFY(!text.contains(u"20240600001"_s));
        // 35.00 is the range's total: 10 + 20 + 5.
        QVERIFY(text.contains(u"35.00"_s));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("department on a summary")
            << QStringList{u"--name"_s, u"出版汇总表"_s, u"--month"_s, u"2024-05"_s, u"--department"_s, u"x"_s}
            << u"没有部门框"_s;
        QTest::newRow("category on the archive")
            << QStringList{u"--name"_s, u"校审单归档"_s, u"--month"_s, u"2024-05"_s, u"--category"_s, u"x"_s}
            << u"没有类别框"_s;
        QTest::newRow("category on the register")
            << QStringList{u"--name"_s, u"出版资料发送登记表"_s, u"--category"_s, u"出图类"_s} << u"只用于标题"_s;
        QTest::newRow("unknown report") << QStringList{u"--name"_s, u"年报表"_s} << u"没有名为“年报表”的报表"_s;
        QTest::newRow("unknown option") << QStringList{u"--name"_s, u"出版对账单"_s, u"--client"_s, u"x"_s}
                                        << u"不认识的参数: --client"_s;
        // A statement without --month or --from has no date for its title, so it is refused.
        QTest::newRow("no date for the title") << QStringList{u"--name"_s, u"出版对账单"_s} << u"--month"_s;
        QTest::newRow("one date alone") << QStringList{u"--name"_s, u"出版对账单"_s, u"--from"_s, u"2024-05-01"_s}
                                        << u"--from 和 --to"_s;
        // Only ISO dates are accepted here, while the query tests pass slashed dates straight to
        // the filter.
        QTest::newRow("not an ISO date") << QStringList{u"--name"_s,   u"出版对账单"_s, u"--from"_s,
                                                        u"2024/5/1"_s, u"--to"_s,       u"2024-05-31"_s}
                                         << u"“2024/5/1”不是日期"_s;
    }
    void refusals()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // No forms are seeded, because these cases are judged on their arguments alone.
        TestEnv env;
        const QString out = env.dir() + u"/out.pdf"_s;
        const auto r = admintool::admin(withData(env, args << u"--pdf"_s << out));
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A refused run leaves the output path unwritten.
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestReportAdmin)
#include "test_report_admin.moc"
