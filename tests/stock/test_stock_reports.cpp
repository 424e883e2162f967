/*
 * Checks the stock alarm lists and the purchase statement against rows set up through addItem and
 * StockIn. column builds a ReportQuery for the database dialect from a report description and a
 * filter, runs it, and collects one field as strings, which the tests compare in order. The print
 * test runs ReportOutput::prepare on the same query. The admin test drives admintool::admin with
 * report arguments and checks exit codes and written files.
 */
#include "StockFixture.h"
#include "common/AdminRun.h"

#include "reports/ReportOutput.h"
#include "reports/ReportQuery.h"
#include "reports/windows/Windows.h"
#include "stock/StockIn.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace stockfixture;
using namespace reports;

namespace {

QStringList column(TestEnv& env, const ReportDescription& d, const ReportFilter& f, const QString& field)
{
    const ReportQuery q = ReportQuery::build(env.db().dialect(), d, f);
    // qFatal stops the whole run instead of failing one case, since a refused query leaves no rows
    // to compare.
    if (!q.ok())
        qFatal("query refused");
    const report::DataSet rows = q.dataSet(env.db());
    QStringList out;
    // A null field becomes an empty string, which is how a document without lines shows up in the
    // expected lists.
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, field).toString();
    return out;
}

// Two documents of supplier 甲 in May (one without lines) and one of 乙 in June.
void addDocuments(TestEnv& env)
{
    stock::StockIn s(env.db());
    auto a = s.create(env.clock(), u"管理"_s);
    a.supplier = u"甲纸业"_s;
    // The date is set after create and written by saveHeader, so the May and June split does not
    // depend on the clock.
    a.date = QDate(2024, 5, 2);
    s.saveHeader(a);
    s.saveLine(a.number, {{u"商品编号"_s, u"P1"_s}, {u"名称"_s, u"复印纸"_s}, {u"数量"_s, 2}, {u"进价"_s, 10}});
    s.saveLine(a.number, {{u"商品编号"_s, u"P2"_s}, {u"名称"_s, u"墨盒"_s}, {u"数量"_s, 1}, {u"进价"_s, 99}});
    auto b = s.create(env.clock(), u"管理"_s);
    b.supplier = u"甲纸业"_s;
    // Document b gets no lines; the statement still lists it as one row with an empty 名称.
    b.date = QDate(2024, 5, 31);
    s.saveHeader(b);
    auto c = s.create(env.clock(), u"管理"_s);
    c.supplier = u"乙公司"_s;
    c.date = QDate(2024, 6, 1);
    s.saveHeader(c);
    s.saveLine(c.number, {{u"商品编号"_s, u"P1"_s}, {u"名称"_s, u"复印纸"_s}, {u"数量"_s, 5}, {u"进价"_s, 10}});
}

} // namespace

class TestStockReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Below the lower limit: 5 < 10 is listed, 10 = 10 is not; above the
    // upper limit: an empty limit or stock is never listed.
    void stockAlarm()
    {
        // NOSTOCK has an empty stock, NOHIGH has no upper limit, and NOLOW has no lower limit, so
        // none of them appear in either list.
        TestEnv env;
        addItem(env, u"LOW"_s, u"少"_s, 5, 10, 100);
        addItem(env, u"EVEN"_s, u"平"_s, 10, 10, 100);
        addItem(env, u"NOSTOCK"_s, u"空库存"_s, none(), 10, 1);
        addItem(env, u"HIGH"_s, u"多"_s, 200, 10, 100);
        addItem(env, u"NOHIGH"_s, u"无上限"_s, 500, 10, none());
        addItem(env, u"NOLOW"_s, u"无下限"_s, -5, none(), none());
        QCOMPARE(column(env, stockBelowReport(), {}, u"商品编号"_s), QStringList{u"LOW"_s});
        QCOMPARE(column(env, stockAboveReport(), {}, u"商品编号"_s), QStringList{u"HIGH"_s});
        // Each list shows its own limit and hides the other.
        QVERIFY(stockBelowReport().column(u"库存下限"_s)->visible);
        QVERIFY(!stockBelowReport().column(u"库存上限"_s)->visible);
        QVERIFY(!stockAboveReport().column(u"库存下限"_s)->visible);
        QVERIFY(stockAboveReport().column(u"库存上限"_s)->visible);
    }

    void purchaseStatement_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QStringList>("names");
        const QString a = u"复印纸"_s, b = u"墨盒"_s;
        // By supplier (乙 sorts before 甲), date and number; a document
        // without lines is one row.
        QTest::newRow("all") << QString() << QString() << QString() << QString() << QStringList{a, a, b, QString()};
        QTest::newRow("only a from-date: no period")
            << u"2024/6/1"_s << QString() << QString() << QString() << QStringList{a, a, b, QString()};
        QTest::newRow("May, both ends included")
            << u"2024/5/2"_s << u"2024/5/31"_s << QString() << QString() << QStringList{a, b, QString()};
        // Both suppliers are stored as 甲纸业, so the bare 甲 matches nothing.
        QTest::newRow("supplier as typed: no wildcard added")
            << QString() << QString() << u"甲"_s << QString() << QStringList{};
        QTest::newRow("supplier with a typed wildcard")
            << QString() << QString() << u"甲%"_s << QString() << QStringList{a, b, QString()};
        // Matches the 复印纸 line of document c and the one of document a.
        QTest::newRow("item") << QString() << QString() << QString() << u"复印纸"_s << QStringList{a, a};
    }
    void purchaseStatement()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, supplier);
        QFETCH(QString, product);
        QFETCH(QStringList, names);
        TestEnv env;
        addDocuments(env);
        ReportFilter f;
        f.from = from;
        f.to = to;
        // Only non-empty values are inserted, so an empty table cell means that box is absent from
        // the filter.
        if (!supplier.isEmpty())
            f.boxes.insert(u"supplier"_s, supplier);
        if (!product.isEmpty())
            f.boxes.insert(u"product"_s, product);
        QCOMPARE(column(env, purchaseStatementReport(), f, u"名称"_s), names);
    }

    // The print lays out the default template with the rows under jhbdst;
    // the sheet carries the title 进货对账表.
    void purchaseStatementPrintAndSheet()
    {
        TestEnv env;
        addDocuments(env);
        const ReportQuery q = ReportQuery::build(env.db().dialect(), purchaseStatementReport(), {});
        ReportOutput out(env.db(), env.dir());
        QString error;
        // When prepare fails it returns an empty result and fills error, which QVERIFY2 then
        // prints.
        const auto pages = out.prepare(q, {}, &error);
        QVERIFY2(pages, qPrintable(error));
        QVERIFY(!pages->pages.isEmpty());
        QCOMPARE(ReportOutput::sheetOptions(purchaseStatementReport(), {}).title, u"进货对账表"_s);
        // findReport resolves window names and report titles to the same description objects, so
        // these checks compare addresses.
        QVERIFY(findReport(u"TjhdzForm"_s) == &purchaseStatementReport());
        QVERIFY(findReport(u"TkcbjForm"_s) == &stockAlarmWindow());
        QVERIFY(findReport(u"低于库存下限产品"_s) == &stockBelowReport());
    }

    // The admin tool serves both reports by name, with their filters.
    void adminReports()
    {
        TestEnv env;
        addDocuments(env);
        addItem(env, u"LOW"_s, u"少"_s, 5, 10, 100);
        const QString dir = env.dir();
        // Each run prepends the report command and the test database arguments to the given
        // options.
        const auto run = [&](const QStringList& args) {
            return admintool::admin(QStringList{u"report"_s} + env.adminDatabaseArgs() + args);
        };
        auto r = run({u"--name"_s, u"进货对账报表"_s, u"--supplier"_s, u"甲纸业"_s, u"--pdf"_s, dir + u"/jh.pdf"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(dir + u"/jh.pdf"_s).size() > 0);
        // Here the dates are given in year-month-day form with dashes, while the filter tests use
        // the slash form.
        r = run({u"--name"_s, u"TjhdzForm"_s, u"--from"_s, u"2024-05-01"_s, u"--to"_s, u"2024-05-31"_s, u"--xlsx"_s,
                 dir + u"/jh.xlsx"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        r = run({u"--name"_s, u"低于库存下限产品"_s, u"--xlsx"_s, dir + u"/low.xlsx"_s});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(QFileInfo(dir + u"/low.xlsx"_s).size() > 0);
        // The alarm has no print.
        QCOMPARE(run({u"--name"_s, u"高于库存上限产品"_s, u"--pdf"_s, dir + u"/high.pdf"_s}).code, 2);
    }
};

// QTEST_MAIN, not the guiless form, so the print and PDF paths run under a GUI application object.
QTEST_MAIN(TestStockReports)
#include "test_stock_reports.moc"
