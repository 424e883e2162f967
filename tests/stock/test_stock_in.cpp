#include "StockFixture.h"
#include "common/OtherDesk.h"

#include "stock/StockIn.h"

#include <QTest>

using namespace Qt::StringLiterals;
using stock::StockIn;
using namespace stockfixture;

namespace {

QVariantMap line(const QString& code, double qty)
{
    return {{u"商品编号"_s, code}, {u"数量"_s, qty}, {u"进价"_s, 2.5}};
}

} // namespace

class TestStockIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineAmount_data()
    {
        QTest::addColumn<QVariant>("quantity");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("discount");
        QTest::addColumn<QVariant>("amount");
        QTest::newRow("discount 90") << QVariant(10) << QVariant(5) << QVariant(90) << QVariant(45.0);
        QTest::newRow("no discount") << QVariant(10) << QVariant(5) << QVariant() << QVariant(50.0);
        QTest::newRow("negative") << QVariant(-3) << QVariant(1.1) << QVariant() << QVariant(-3.3);
        QTest::newRow("no price") << QVariant(10) << QVariant() << QVariant(90) << QVariant();
    }
    void lineAmount()
    {
        QFETCH(QVariant, quantity);
        QFETCH(QVariant, price);
        QFETCH(QVariant, discount);
        QFETCH(QVariant, amount);
        const QVariant got = stock::lineAmount(quantity, price, discount);
        QCOMPARE(got.isValid(), amount.isValid());
        if (amount.isValid())
            QCOMPARE(got.toDouble(), amount.toDouble());
    }

    // A new document gets the next JH number, today's date and the clerk;
    // a line written with a discount gets its amount.
    void newDocumentAndLines()
    {
        TestEnv env(QDate(2024, 5, 3));
        StockIn s(env.db());
        const auto h = s.create(env.clock(), u"张三"_s);
        QCOMPARE(h.number, u"JH2024050001"_s);
        QCOMPARE(s.create(env.clock(), u"张三"_s).number, u"JH2024050002"_s);
        const auto stored = s.header(h.number);
        QVERIFY(stored);
        QCOMPARE(stored->date, QDate(2024, 5, 3));
        QCOMPARE(stored->clerk, u"张三"_s);
        QVERIFY(stored->state.isEmpty());
        s.saveLine(h.number, {{u"商品编号"_s, u"A"_s}, {u"数量"_s, 10}, {u"进价"_s, 5}, {u"折扣"_s, 90}});
        QCOMPARE(s.lines(h.number).first().value(u"金额"_s).toDouble(), 45.0);
    }

    // Scanned twice: one line of 数量 2 and 金额 2 × 进价, without the item's
    // discount; a code that matches nothing: a line of only that code.
    void lookupLines()
    {
        TestEnv env;
        addItem(env, u"690123"_s, u"复印纸"_s, 0, none(), none(), 12.5, 80);
        StockIn s(env.db());
        const QString number = s.create(env.clock(), u"管理"_s).number;
        QCOMPARE(s.lookup(number, u"690123"_s), StockIn::LookupOutcome::AddedItem);
        QCOMPARE(s.lookup(number, u"690123"_s), StockIn::LookupOutcome::IncreasedItem);
        QCOMPARE(s.lookup(number, u"XYZ-1"_s), StockIn::LookupOutcome::AddedCode);
        QCOMPARE(s.lookup(number, u"XYZ-1"_s), StockIn::LookupOutcome::IncreasedCode);
        const QList<QVariantMap> lines = s.lines(number);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value(u"名称"_s).toString(), u"复印纸"_s);
        QCOMPARE(lines[0].value(u"数量"_s).toDouble(), 2.0);
        QCOMPARE(lines[0].value(u"金额"_s).toDouble(), 25.0);
        QVERIFY(lines[0].value(u"折扣"_s).isNull());
        QCOMPARE(lines[1].value(u"商品编号"_s).toString(), u"XYZ-1"_s);
        QCOMPARE(lines[1].value(u"数量"_s).toDouble(), 2.0);
        QVERIFY(lines[1].value(u"名称"_s).toString().isEmpty());
        // Several items: nothing is written.
        addItem(env, u"690124"_s, u"复印纸B"_s, 0);
        QList<QVariantMap> found;
        QCOMPARE(s.lookup(number, u"复印纸"_s, &found), StockIn::LookupOutcome::Several);
        QCOMPARE(found.size(), 2);
        QCOMPARE(s.lines(number).size(), 2);
    }

    void posting_data()
    {
        QTest::addColumn<QVariant>("stock");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("after");
        QTest::newRow("empty stock, -3") << QVariant() << -3.0 << -3.0;
        QTest::newRow("7 plus 3") << QVariant(7) << 3.0 << 10.0;
        QTest::newRow("zero stock") << QVariant(0) << 4.0 << 4.0;
    }
    // Posting adds each line's quantity to its item's stock, an empty stock
    // counting 0; a code the price list lacks changes nothing. Posting again
    // is refused and leaves the stock as it is.
    void posting()
    {
        QFETCH(QVariant, stock);
        QFETCH(double, quantity);
        QFETCH(double, after);
        TestEnv env;
        addItem(env, u"A"_s, u"甲"_s, stock);
        addItem(env, u"OTHER"_s, u"乙"_s, 1);
        StockIn s(env.db());
        const QString number = s.create(env.clock(), u"管理"_s).number;
        s.saveLine(number, line(u"A"_s, quantity));
        s.saveLine(number, line(u"UNKNOWN"_s, 5));
        QCOMPARE(s.post(number), StockIn::PostOutcome::Posted);
        QCOMPARE(stockOf(env, u"A"_s).toDouble(), after);
        QCOMPARE(stockOf(env, u"OTHER"_s).toDouble(), 1.0);
        QVERIFY(s.header(number)->isPosted());
        QCOMPARE(s.post(number), StockIn::PostOutcome::AlreadyPosted);
        QCOMPARE(stockOf(env, u"A"_s).toDouble(), after);
    }

    // A failure in the middle of the stock updates: the document stays open
    // and no stock changed; posting again after the fault is gone works once.
    void failedPostingLeavesNothingPosted()
    {
        TestEnv env;
        addItem(env, u"A"_s, u"甲"_s, 1);
        addItem(env, u"B"_s, u"乙"_s, 2);
        StockIn s(env.db());
        const QString number = s.create(env.clock(), u"管理"_s).number;
        s.saveLine(number, line(u"A"_s, 10));
        s.saveLine(number, line(u"B"_s, 20));
        env.addFault(u"stock_fault"_s, u"UPDATE"_s, u"sp"_s, u"disk trouble"_s, u"NEW.商品编号 = 'B'"_s);
        QVERIFY_THROWS_EXCEPTION(DbError, s.post(number));
        QVERIFY(!s.header(number)->isPosted());
        QCOMPARE(stockOf(env, u"A"_s).toDouble(), 1.0);
        QCOMPARE(stockOf(env, u"B"_s).toDouble(), 2.0);
        env.dropFault(u"stock_fault"_s, u"sp"_s);
        QCOMPARE(s.post(number), StockIn::PostOutcome::Posted);
        QCOMPARE(stockOf(env, u"A"_s).toDouble(), 11.0);
        QCOMPARE(stockOf(env, u"B"_s).toDouble(), 22.0);
    }

    // Two workstations post the same document: it is posted once.
    void twoDesksPostOnce()
    {
        TestEnv env;
        addItem(env, u"A"_s, u"甲"_s, 0);
        StockIn here(env.db());
        const QString number = here.create(env.clock(), u"管理"_s).number;
        here.saveLine(number, line(u"A"_s, 3));
        OtherDesk other(env, u"李四"_s, QDateTime(QDate(2024, 5, 3), QTime(9, 0)));
        StockIn there(other.db());
        // Both saw the document open.
        QVERIFY(!here.header(number)->isPosted());
        QVERIFY(!there.header(number)->isPosted());
        QCOMPARE(there.post(number), StockIn::PostOutcome::Posted);
        QCOMPARE(here.post(number), StockIn::PostOutcome::AlreadyPosted);
        QCOMPARE(stockOf(env, u"A"_s).toDouble(), 3.0);
    }

    // The copy of a posted document is open, with a new number, the same
    // warehouse, supplier and lines, today's date and the current user.
    void copyOfPostedDocument()
    {
        TestEnv env(QDate(2024, 5, 3));
        addItem(env, u"A"_s, u"甲"_s, 0);
        StockIn s(env.db());
        auto h = s.create(env.clock(), u"张三"_s);
        h.warehouse = u"一号库"_s;
        h.supplier = u"纸业公司"_s;
        s.saveHeader(h);
        s.saveLine(h.number, line(u"A"_s, 4));
        s.saveLine(h.number, line(u"B"_s, 6));
        s.post(h.number);
        env.clock().set(QDate(2024, 5, 9));
        const auto c = s.copy(h.number, env.clock(), u"李四"_s);
        QVERIFY(c.number != h.number);
        const auto stored = s.header(c.number);
        QVERIFY(!stored->isPosted());
        QCOMPARE(stored->warehouse, u"一号库"_s);
        QCOMPARE(stored->supplier, u"纸业公司"_s);
        QCOMPARE(stored->date, QDate(2024, 5, 9));
        QCOMPARE(stored->clerk, u"李四"_s);
        const auto lines = s.lines(c.number);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1].value(u"商品编号"_s).toString(), u"B"_s);
        QCOMPARE(lines[1].value(u"数量"_s).toDouble(), 6.0);
        QCOMPARE(s.lines(h.number).size(), 2);
    }

    // The search lists only posted documents for "已过账"; a posted document
    // cannot be deleted or changed.
    void searchAndRefusals()
    {
        TestEnv env;
        StockIn s(env.db());
        const auto a = s.create(env.clock(), u"管理"_s);
        const auto b = s.create(env.clock(), u"管理"_s);
        s.saveLine(a.number, line(u"A"_s, 1));
        s.post(a.number);
        const auto found = s.headers(u"已过账"_s);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().number, a.number);
        QCOMPARE(s.headers().size(), 2);
        QCOMPARE(s.headers(u"2024-05"_s).size(), 2);
        QVERIFY(!s.remove(a.number));
        QVERIFY(s.header(a.number));
        QCOMPARE(s.lines(a.number).size(), 1);
        auto changed = a;
        changed.supplier = u"改了"_s;
        s.saveHeader(changed);
        QVERIFY(s.header(a.number)->supplier.isEmpty());
        QVERIFY(s.remove(b.number));
        QVERIFY(!s.header(b.number));
    }
};

QTEST_GUILESS_MAIN(TestStockIn)
#include "test_stock_in.moc"
