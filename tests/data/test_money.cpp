/*
 * Data-driven Qt tests check the text AmountInCapitals gives for money amounts, including amounts
 * no form holds, the cent rounding of money::roundCents and money::cents, and the GBK byte
 * counting, cutting and round trip of the gbk helpers. Each slot ending in _data builds named
 * rows, and Qt then runs the slot of the same name without _data once per row, fetching the
 * columns and comparing.
 */
#include "data/GbkText.h"
#include "data/Money.h"

#include <QTest>

#include <limits>

class TestMoney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void capitals_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        const struct {
            double amount;
            const char* text;
        } cases[] = {
            {0, "零圆整"},
            {0.05, "伍分"},
            {0.5, "伍角整"},
            {0.55, "伍角伍分"},
            {1, "壹圆整"},
            {1.05, "壹圆零伍分"},
            {1.5, "壹圆伍角整"},
            {10, "壹拾圆整"},
            {101, "壹佰零壹圆整"},
            {1010, "壹仟零壹拾圆整"},
            {1010.5, "壹仟零壹拾圆伍角整"},
            {10500, "壹万零伍佰圆整"},
            {200010, "贰拾万零壹拾圆整"},
            {100000500, "壹亿零伍佰圆整"},
            {100005000, "壹亿伍仟圆整"},
            {1000000000000, "壹万亿圆整"},
            {123456789.12, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖圆壹角贰分"},
            {99999999.99, "玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分"},
            // Inner zeros, a zero thousands place after a written group, the
            // fraction edge that is not carried, and negative amounts.
            {100010001, "壹亿零壹万零壹圆整"},
            {20000000.1, "贰仟万圆壹角整"},
            {1.999, "壹圆零角整"},
            {-3, "零圆整"},
            {-3.5, "整"},
        };
        // Each row is named after its amount with three decimals, so 1010.5 becomes "1010.500" and
        // -3 becomes "-3.000", which keeps the names distinct.
        for (const auto& c : cases)
            QTest::newRow(QByteArray::number(c.amount, 'f', 3).constData()) << c.amount << QString::fromUtf8(c.text);
    }
    void capitals()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(AmountInCapitals(amount), text);
    }

    // Amounts no form holds, as a damaged file or a broken sum may bring:
    // no number gives no text, and beyond sixteen digits only the lowest
    // sixteen are written (the largest double once gave a negative group).
    void capitalsOfAmountsBeyondRange_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << QString();
        QTest::newRow("infinity") << inf << QString();
        QTest::newRow("minus infinity") << -inf << QString();
        // The expected text comes from AmountInCapitals on an amount within sixteen digits, so
        // these rows check that the huge amount reads the same as that amount rather than pinning
        // a literal text.
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << AmountInCapitals(4026184124858368.0);
        QTest::newRow("1e300") << 1e300 << AmountInCapitals(6865459400540160.0);
        QTest::newRow("twenty digits") << 12345678901234567890.0 << AmountInCapitals(5678901234567168.0);
    }
    void capitalsOfAmountsBeyondRange()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(AmountInCapitals(amount), text);
    }

    void roundCents_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("cents");
        // By these expectations, roundCents treats these amounts as ties and rounds to the even
        // cent: 0.125 gives 0.12 and 0.135 gives 0.14. Also, -1.005 gives -1.0 and not -1.01.
        QTest::newRow("12.345 down to even") << 12.345 << 12.34;
        QTest::newRow("12.355 up to even") << 12.355 << 12.36;
        QTest::newRow("0.125 tie to even") << 0.125 << 0.12;
        QTest::newRow("0.135 tie to even") << 0.135 << 0.14;
        QTest::newRow("already cents") << 19.99 << 19.99;
        QTest::newRow("negative") << -1.005 << -1.0;
        QTest::newRow("large") << 1234567.891 << 1234567.89;
    }
    void roundCents()
    {
        QFETCH(double, amount);
        QFETCH(double, cents);
        QCOMPARE(money::roundCents(amount), cents);
    }

    void centsExtended_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("cents");
        QTest::newRow("exact half to even") << 0.125 << 0.12;
        QTest::newRow("stored above half") << 0.135 << 0.14;
        QTest::newRow("12.345 is above half in extended") << 12.345 << 12.35;
        QTest::newRow("2.675 is below half") << 2.675 << 2.67;
    }
    void centsExtended()
    {
        QFETCH(double, price);
        QFETCH(double, cents);
        // The price is widened to long double before the call, so money::cents gets the double's
        // stored binary value. Thus 12.345 gives 12.35 here, while roundCents gives 12.34 for the
        // same input.
        QCOMPARE(money::cents(static_cast<long double>(price) * 1.0L), cents);
    }

    void gbk_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("cutTo");
        QTest::addColumn<QString>("cut");
        // A Chinese character counts two bytes and a cut never splits one. So "A出B" cut to 2 keeps
        // only "A", and the full-width colon cut to 1 leaves nothing.
        QTest::newRow("ascii") << "abc" << 3 << 2 << "ab";
        QTest::newRow("chinese counts two") << "出版类" << 6 << 5 << "出版";
        QTest::newRow("mixed, no split") << "A出B" << 4 << 2 << "A";
        QTest::newRow("fits exactly") << "出版" << 4 << 4 << "出版";
        QTest::newRow("empty") << "" << 0 << 3 << "";
        QTest::newRow("full-width colon") << "：" << 2 << 1 << "";
    }
    void gbk()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(int, cutTo);
        QFETCH(QString, cut);
        QCOMPARE(gbk::byteLength(text), bytes);
        QCOMPARE(gbk::cutToBytes(text, cutTo), cut);
        // Encoding and then decoding must give back every row's text unchanged, the empty text
        // included.
        QCOMPARE(gbk::decode(gbk::encode(text)), text);
    }

    void gbkCutOf255()
    {
        // A tree name is cut to 255 bytes: 127 Chinese characters fit, the 128th would split.
        const QString name(200, QChar(0x51FA)); // 出
        const QString cut = gbk::cutToBytes(name, 255);
        QCOMPARE(cut.size(), 127);
        // The cut holds 254 bytes, one under the limit, since the odd byte cannot hold half a
        // character.
        QCOMPARE(gbk::byteLength(cut), 254);
    }
};

QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"
