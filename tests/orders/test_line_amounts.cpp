/*
 * Table-driven checks of the line money calculation. Each data row fills the optional inputs of a
 * LineMoney, runs LineAmounts on it, and compares the tax and amount that come back. An unset
 * input or expected value is carried as std::nullopt. Three further slots drive the change
 * handlers TaxInclusivePriceChanged and TaxRateChanged directly and check price, tax and amount
 * after each call.
 */
#include "orders/LineAmounts.h"

#include <QTest>

#include <cmath>

using Opt = std::optional<double>;
// Registering std::optional<double> as a metatype lets QTest columns and QFETCH carry it, so a row
// can say "not set" rather than zero.
Q_DECLARE_METATYPE(Opt)

namespace {

// Shorthand for an unset input or expected output in the data rows.
const Opt none = std::nullopt;

} // namespace

class TestLineAmounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void amounts_data()
    {
        QTest::addColumn<Opt>("quantity");
        QTest::addColumn<Opt>("price");
        QTest::addColumn<Opt>("copies");
        QTest::addColumn<Opt>("looseCount");
        QTest::addColumn<Opt>("loosePrice");
        QTest::addColumn<Opt>("discount");
        QTest::addColumn<Opt>("taxRate");
        QTest::addColumn<Opt>("tax");
        QTest::addColumn<Opt>("amount");
        //                                     qty        price       copies    loose     looseP    disc      rate tax
        //                                     amount
        QTest::newRow("plain") << Opt(2.5) << Opt(3.3) << Opt(2) << none << none << none << none << none << Opt(16.5);
        // With no quantity the amount is expected to be 0, not unset, even though a price and
        // copies are given.
        QTest::newRow("empty quantity") << none << Opt(3.3) << Opt(1) << none << none << none << none << none << Opt(0);
        // 0.125 is exact in binary, so this row pins a true tie to the even cent: 0.12, not 0.13.
        QTest::newRow("exact half to even")
            << Opt(1) << Opt(0.125) << Opt(1) << none << none << none << none << none << Opt(0.12);
        QTest::newRow("above half goes up")
            << Opt(1) << Opt(0.135) << Opt(1) << none << none << none << none << none << Opt(0.14);
        // Tax is taken on quantity × price × copies: 1 × 100 × 2 = 200, and 17% of that is 34. The
        // amount adds the tax, giving 234.
        QTest::newRow("tax 17") << Opt(1) << Opt(100) << Opt(2) << none << none << none << Opt(17) << Opt(34)
                                << Opt(234);
        // The discount is the percentage kept, not the percentage taken off: 3 × 10 = 30 at 90
        // gives 27.
        QTest::newRow("discount 90") << Opt(3) << Opt(10) << Opt(1) << none << none << Opt(90) << none << none
                                     << Opt(27);
        // Loose pieces are added to the copies part: 2 × 10 × 1 + 3 × 0.5 = 21.5.
        QTest::newRow("loose pieces") << Opt(2) << Opt(10) << Opt(1) << Opt(3) << Opt(0.5) << none << none << none
                                      << Opt(21.5);
        // The discount covers the loose part too: 21.5 × 50% = 10.75.
        QTest::newRow("loose with discount")
            << Opt(2) << Opt(10) << Opt(1) << Opt(3) << Opt(0.5) << Opt(50) << none << none << Opt(10.75);
        // Discount comes before tax: 100 × 80% = 80, 13% of 80 is 10.4, and the amount is 90.4.
        QTest::newRow("discount and tax")
            << Opt(1) << Opt(100) << Opt(1) << none << none << Opt(80) << Opt(13) << Opt(10.4) << Opt(90.4);
        // 金额 is taken to cents once from the unreduced base and tax, so it may
        // differ by a cent from cents(base) + 税额: base 1.005 (stored slightly
        // below) at 6% gives 税额 0.06 and cents(base) 1.00, but 金额 = cents(1.0653) = 1.07.
        QTest::newRow("one cent difference")
            << Opt(1) << Opt(1.005) << Opt(1) << none << none << none << Opt(6) << Opt(0.06) << Opt(1.07);
    }
    // Only the input fields are copied in, and tax and amount are read back afterwards. A row
    // expecting none for tax therefore checks that no tax is written when the rate is unset.
    void amounts()
    {
        QFETCH(Opt, quantity);
        QFETCH(Opt, price);
        QFETCH(Opt, copies);
        QFETCH(Opt, looseCount);
        QFETCH(Opt, loosePrice);
        QFETCH(Opt, discount);
        QFETCH(Opt, taxRate);
        QFETCH(Opt, tax);
        QFETCH(Opt, amount);
        LineMoney m;
        m.quantity = quantity;
        m.price = price;
        m.copies = copies;
        m.looseCount = looseCount;
        m.loosePrice = loosePrice;
        m.discount = discount;
        m.taxRate = taxRate;
        LineAmounts(m);
        QCOMPARE(m.tax, tax);
        QCOMPARE(m.amount, amount);
    }

    // A tax-inclusive price is split back into net price and tax: 117 at 17% gives price 117 /
    // 1.17 = 100 and tax 17, while the amount stays 117.
    void taxInclusivePriceGivesPrice()
    {
        LineMoney m;
        m.quantity = 1;
        m.copies = 1;
        m.taxRate = 17;
        m.taxInclusivePrice = 117;
        TaxInclusivePriceChanged(m);
        QCOMPARE(m.price, Opt(100));
        QCOMPARE(m.tax, Opt(17));
        QCOMPARE(m.amount, Opt(117));
    }

    // Clearing the rate and calling TaxRateChanged again must leave tax unset, not 0, and bring
    // the amount back to the untaxed 2 × 100 = 200.
    void clearingTheRateRemovesTheTax()
    {
        LineMoney m;
        m.quantity = 1;
        m.price = 100;
        m.copies = 2;
        m.taxRate = 17;
        TaxRateChanged(m);
        QCOMPARE(m.amount, Opt(234));
        m.taxRate.reset();
        TaxRateChanged(m);
        QVERIFY(!m.tax);
        QCOMPARE(m.amount, Opt(200));
    }

    // Without a tax-inclusive price, a rate change only adds tax: 2 × 50 = 100, 10% gives 10, the
    // amount is 110, and the price is left as entered.
    void rateWithoutInclusivePriceKeepsPrice()
    {
        LineMoney m;
        m.quantity = 2;
        m.price = 50;
        m.copies = 1;
        m.taxRate = 10;
        TaxRateChanged(m);
        QCOMPARE(m.price, Opt(50));
        QCOMPARE(m.tax, Opt(10));
        QCOMPARE(m.amount, Opt(110));
    }
};

// QTEST_GUILESS_MAIN runs the slots without a widget application, since only plain structs and
// free functions are used.
QTEST_GUILESS_MAIN(TestLineAmounts)
#include "test_line_amounts.moc"
