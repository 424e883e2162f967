/*
 * Tests of document numbering against a test database whose clock the test sets. A single row in
 * djno holds the approval-form prefix and counter, and shd holds issued forms with their approval
 * dates. The helpers seed those tables, and nextNumber calls showNextNumber for the approval
 * series. Each test checks the shown number and the counter left in djno. The DocumentNumbering
 * tests follow the order of use: showNext, then numberToStore when saving, then advance, then
 * showNext again.
 */
#include "common/TestSupport.h"
#include "data/CompanyTable.h"
#include "data/Numbering.h"

#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Setting texts from the company record. The rows show that the month setting gives a yyyyMM
// prefix, the day setting yyyyMMdd, and the custom setting the custom prefix. Any other text,
// empty included, acts as custom.
const QString kMonth = QStringLiteral("每月从1开始");
const QString kDay = QStringLiteral("每天从1开始");
const QString kCustom = QStringLiteral("自定格式");

// The table is emptied first, so there is exactly one counter row, with the prefix and counter
// given. The two other columns get fixed values.
void setCounter(TestEnv& env, const QString& prefix, int n)
{
    env.exec(QStringLiteral("DELETE FROM djno"));
    env.exec(QStringLiteral("INSERT INTO djno (送货单日期, 送货单号, 进仓单日期, 进仓单号) VALUES (:p, :n, '', 1)"),
             {{QStringLiteral(":p"), prefix}, {QStringLiteral(":n"), n}});
}

// Only the number and the approval date are written. The date goes through the dialect's text
// form, so it compares as the backend stores dates.
void addForm(TestEnv& env, const QString& number, const QDate& day)
{
    env.exec(QStringLiteral("INSERT INTO shd (送货单号, 日期2) VALUES (:n, :d)"),
             {{QStringLiteral(":n"), number}, {QStringLiteral(":d"), env.db().dialect().toSqlDate(day)}});
}

QString nextNumber(TestEnv& env, const NumberingSettings& s)
{
    return showNextNumber(env.db(), env.clock(), DocumentNumbering::Series::ApprovalForm, s);
}

} // namespace

class TestNumbering : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showNext_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("storedPrefix");
        QTest::addColumn<int>("storedCounter");
        QTest::addColumn<QStringList>("forms"); // "number approval-date"; today is 2024-05-03
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("counterAfter");
        const QStringList none;
        // A shown number is the prefix followed by a five-digit counter, e.g. "202405" and 8 give
        // "20240500008". When the stored prefix is of an earlier month, the counter restarts at 1
        // and is stored as 1.
        QTest::newRow("new month restarts")
            << kMonth << "" << u"202404"_s << 37 << QStringList{u"20240400036 2024-04-30"_s} << u"20240500001"_s << 1;
        QTest::newRow("same month, no form today") << kMonth << ""
                                                   << "202405" << 8 << none << "20240500008" << 8;
        // Forms dated today with the current prefix decide the next number: the greatest of 11 and
        // 9 is 11, so 12 is shown and stored even though the counter was 8. The April form does
        // not count.
        QTest::newRow("follows today's greatest")
            << kMonth << ""
            << "202405" << 8
            << QStringList{u"20240500011 2024-05-03"_s, u"20240500009 2024-05-03"_s, u"20240400050 2024-04-30"_s}
            << "20240500012" << 12;
        QTest::newRow("today's greatest moves the counter back")
            << kMonth << "" << u"202405"_s << 20 << QStringList{u"20240500011 2024-05-03"_s} << u"20240500012"_s << 12;
        // A number already stored is skipped whatever its date. Today's greatest is 1, but 00002
        // exists from May 2, so 3 is shown.
        QTest::newRow("never a stored number dated another day")
            << kMonth << "" << u"202405"_s << 2 << QStringList{u"20240500001 2024-05-03"_s, u"20240500002 2024-05-02"_s}
            << u"20240500003"_s << 3;
        QTest::newRow("stored number ahead of the counter, none today")
            << kMonth << "" << u"202405"_s << 4 << QStringList{u"20240500006 2024-04-20"_s} << u"20240500007"_s << 7;
        // Only numbers of exactly the prefix and five digits count. Thus 202404... has another
        // prefix, and 2024050000090 has a seven-digit tail.
        QTest::newRow("other prefixes do not count")
            << kMonth << "" << u"202405"_s << 4
            << QStringList{u"20240400090 2024-05-01"_s, u"2024050000090 2024-05-01"_s} << u"20240500004"_s << 4;
        QTest::newRow("day prefix") << kDay << ""
                                    << "20240503" << 12 << none << "2024050300012" << 12;
        QTest::newRow("switch day to month") << kMonth << ""
                                             << "20240503" << 4 << none << "20240500001" << 1;
        QTest::newRow("custom prefix") << kCustom << "SP"
                                       << "SP" << 3 << none << "SP00003" << 3;
        QTest::newRow("custom prefix, stored ahead")
            << kCustom << "SP" << u"SP"_s << 3 << QStringList{u"SP00005 2024-01-02"_s, u"SP00004 2024-05-03"_s}
            << u"SP00006"_s << 6;
        // The custom prefix is shown with its leading blank, but it matches the stored "SP" after
        // trimming, so the counter 3 carries on.
        QTest::newRow("custom blank kept, compared trimmed") << kCustom << " SP"
                                                             << "SP" << 3 << none << " SP00003" << 3;
        QTest::newRow("unknown setting is custom") << ""
                                                   << ""
                                                   << "" << 41 << none << "00041" << 41;
        QTest::newRow("five digits at most") << kMonth << ""
                                             << "202405" << 99999 << none << "20240599999" << 99999;
        // Tails with characters other than digits are ignored. In the next row, the valid 00009
        // still moves the number to 10.
        QTest::newRow("bad tail ignored")
            << kMonth << "" << u"202405"_s << 8 << QStringList{u"202405000AB 2024-05-03"_s, u"202405000:1 2024-05-02"_s}
            << u"20240500008"_s << 8;
        QTest::newRow("bad tail above a good one")
            << kMonth << "" << u"202405"_s << 8 << QStringList{u"202405000AB 2024-05-03"_s, u"20240500009 2024-05-01"_s}
            << u"20240500010"_s << 10;
    }
    void showNext()
    {
        QFETCH(QString, format);
        QFETCH(QString, custom);
        QFETCH(QString, storedPrefix);
        QFETCH(int, storedCounter);
        QFETCH(QStringList, forms);
        QFETCH(QString, shown);
        QFETCH(int, counterAfter);
        TestEnv env(QDate(2024, 5, 3));
        setCounter(env, storedPrefix, storedCounter);
        for (const QString& f : forms) {
            // Each form text splits at its space into the number and an ISO date.
            const QStringList parts = f.split(QLatin1Char(' '));
            addForm(env, parts[0], QDate::fromString(parts[1], Qt::ISODate));
        }
        QCOMPARE(nextNumber(env, {format, custom}), shown);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toInt(), counterAfter);
    }

    void emptyCounterTableGetsItsRow()
    {
        TestEnv env(QDate(2024, 5, 3));
        env.exec(QStringLiteral("DELETE FROM djno"));
        // With no counter row, showing a number creates exactly one row holding the month prefix
        // and counter 1.
        QCOMPARE(nextNumber(env, {kMonth, {}}), QStringLiteral("20240500001"));
        QSqlQuery q = env.db().exec(QStringLiteral("SELECT 送货单日期, 送货单号 FROM djno"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("202405"));
        QCOMPARE(q.value(1).toInt(), 1);
        QVERIFY(!q.next());
    }

    void settingsFromCompanyRecord()
    {
        TestEnv env;
        env.exec(QStringLiteral("UPDATE 销货单位 SET 月天格式 = :m, 自定格式 = :c"),
                 {{QStringLiteral(":m"), kCustom}, {QStringLiteral(":c"), QStringLiteral(" JX")}});
        // The settings come from the company record, keeping the custom prefix's leading blank.
        // With no company row, the custom prefix reads as an empty string.
        const NumberingSettings s = savedNumberingSettings(env.db());
        QCOMPARE(s.monthDayFormat, kCustom);
        QCOMPARE(s.customPrefix, QStringLiteral(" JX"));
        env.exec(QStringLiteral("DELETE FROM 销货单位"));
        QCOMPARE(savedNumberingSettings(env.db()).customPrefix, QString());
    }

    void numberToStore_data()
    {
        QTest::addColumn<QString>("shownNumber");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("stored");
        // numberToStore keeps the stem of the shown number, everything before the last five
        // digits, and appends the stored counter. So "20240500005" with counter 7 gives
        // "20240500007", and an April stem stays April.
        QTest::newRow("counter moved on") << "20240500005" << 7 << "20240500007";
        QTest::newRow("counter unchanged") << "20240500005" << 5 << "20240500005";
        QTest::newRow("stem kept as shown") << "20240400005" << 6 << "20240400006";
        QTest::newRow("custom stem") << " SP00003" << 4 << " SP00004";
    }
    void numberToStore()
    {
        QFETCH(QString, shownNumber);
        QFETCH(int, counter);
        QFETCH(QString, stored);
        TestEnv env;
        setCounter(env, QStringLiteral("202405"), counter);
        DocumentNumbering n(env.db(), env.clock(), DocumentNumbering::Series::ApprovalForm);
        QCOMPARE(n.numberToStore(shownNumber), stored);
    }

    void advanceThenShowNext()
    {
        // Shown 20240500005 while two forms were issued elsewhere: stored as 7, advance gives 8.
        TestEnv env(QDate(2024, 5, 3));
        setCounter(env, QStringLiteral("202405"), 7);
        DocumentNumbering n(env.db(), env.clock(), DocumentNumbering::Series::ApprovalForm);
        const QString number = n.numberToStore(QStringLiteral("20240500005"));
        addForm(env, number, QDate(2024, 5, 3));
        n.advance();
        QCOMPARE(n.showNext({kMonth, {}}), QStringLiteral("20240500008"));
    }

    void monthEndLeavesOldPrefixUntilNextShow()
    {
        TestEnv env(QDate(2024, 4, 30));
        setCounter(env, QStringLiteral("202404"), 1);
        // The number is shown on April 30. The save comes after midnight, yet numberToStore keeps
        // the shown April stem, and only the next showNext switches to the May prefix and restarts
        // at 1.
        const QString shown = nextNumber(env, {kMonth, {}});
        QCOMPARE(shown, QStringLiteral("20240400001"));
        env.clock().set(QDate(2024, 5, 1));
        DocumentNumbering n(env.db(), env.clock(), DocumentNumbering::Series::ApprovalForm);
        QCOMPARE(n.numberToStore(shown), QStringLiteral("20240400001"));
        n.advance();
        QCOMPARE(n.showNext({kMonth, {}}), QStringLiteral("20240500001"));
    }

    void stockInSeries()
    {
        TestEnv env(QDate(2024, 5, 3));
        DocumentNumbering n(env.db(), env.clock(), DocumentNumbering::Series::StockIn);
        // Stock-in numbers are "JH", then yyyyMM, then four digits. Two advances move the counter
        // from 1 to 3, a purchase row numbered 7 today lifts the next number to 8, and a new month
        // restarts at 1.
        QCOMPARE(n.showNext({}), QStringLiteral("JH2024050001"));
        n.advance();
        n.advance();
        QCOMPARE(n.showNext({}), QStringLiteral("JH2024050003"));
        env.exec(
            QStringLiteral("INSERT INTO purm (单据编号, 日期) VALUES ('JH2024050007', :d)"),
            {{QStringLiteral(":d"), env.db().dialect().toSqlDateTime(QDateTime(QDate(2024, 5, 3), QTime(10, 30)))}});
        QCOMPARE(n.showNext({}), QStringLiteral("JH2024050008"));
        env.clock().set(QDate(2024, 6, 1));
        QCOMPARE(n.showNext({}), QStringLiteral("JH2024060001"));
        // The approval-form counter was not touched by the stock-in series.
        QCOMPARE(env.scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNumbering)
#include "test_numbering.moc"
