// How grid cells show values: numbers with their column's decimals, amounts
// with two, dates as short dates whatever form the engine returns them in.

#include "models/CellFormat.h"

#include <QDateTime>
#include <QTest>

class TestCellFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a column kind, a stored value, the cell text and the text an editor starts
    // from. Money shows two decimals but is edited without trailing zeros.
    void displayText_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("edited");
        const QString money = QStringLiteral("money"), number = QStringLiteral("number"), date = QStringLiteral("date"),
                      text = QStringLiteral("text");
        QTest::newRow("amount, whole") << money << QVariant(75) << "75.00"
                                       << "75";
        // 0.1 + 0.2 is not exactly 0.3 in binary; display rounds it to 0.30 and editing gives 0.3.
        QTest::newRow("amount, binary leftover") << money << QVariant(0.1 + 0.2) << "0.30"
                                                 << "0.3";
        // Money stored as text is read as a number, so 12.5 is shown as 12.50.
        QTest::newRow("amount as text") << money << QVariant(QStringLiteral("12.5")) << "12.50"
                                        << "12.5";
        QTest::newRow("number as it is") << number << QVariant(16.5) << "16.5"
                                         << "16.5";
        // An invalid QVariant gives empty text for both display and editing.
        QTest::newRow("empty") << money << QVariant() << ""
                               << "";
        // Short dates drop the time and the leading zeros of month and day, so 2024-05-20 00:00:00
        // becomes 2024/5/20.
        QTest::newRow("date-time text of SQLite")
            << date << QVariant(QStringLiteral("2024-05-20 00:00:00")) << "2024/5/20"
            << "2024/5/20";
        QTest::newRow("ISO date-time text") << date << QVariant(QStringLiteral("2024-05-20T08:30:00")) << "2024/5/20"
                                            << "2024/5/20";
        QTest::newRow("date text") << date << QVariant(QStringLiteral("2024-12-01")) << "2024/12/1"
                                   << "2024/12/1";
        QTest::newRow("QDateTime of a server")
            << date << QVariant(QDateTime(QDate(2024, 5, 20), QTime(0, 0))) << "2024/5/20"
            << "2024/5/20";
        QTest::newRow("QDate of a server") << date << QVariant(QDate(2024, 5, 20)) << "2024/5/20"
                                           << "2024/5/20";
        // Text in a date column that is not a date is shown and edited unchanged.
        QTest::newRow("date column, other text kept") << date << QVariant(QStringLiteral("下周")) << "下周"
                                                      << "下周";
        // Text columns still format QDate and QDateTime values. A time is written with an unpadded
        // hour and padded minutes and seconds: 9:05:07.
        QTest::newRow("text column, QDate") << text << QVariant(QDate(2024, 5, 3)) << "2024/5/3"
                                            << "2024/5/3";
        QTest::newRow("text column, QDateTime with time")
            << text << QVariant(QDateTime(QDate(2024, 5, 3), QTime(9, 5, 7))) << "2024/5/3 9:05:07"
            << "2024/5/3 9:05:07";
        // Only date types are formatted in a text column; an ISO string stays as typed.
        QTest::newRow("text column, ISO text stays text")
            << text << QVariant(QStringLiteral("2024-05-20")) << "2024-05-20"
            << "2024-05-20";
    }
    void displayText()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QFETCH(QString, edited);
        // The field name does not matter here; only the column kind picks the format.
        const QString f = QStringLiteral("f");
        const GridColumn column = kind == QLatin1String("money")    ? GridColumn::money(f)
                                  : kind == QLatin1String("number") ? GridColumn::number(f)
                                  : kind == QLatin1String("date")   ? GridColumn::date(f)
                                                                    : GridColumn::text(f);
        QCOMPARE(cellformat::displayText(column, value), shown);
        QCOMPARE(cellformat::editText(column, value), edited);
    }

    void parseDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::newRow("short date") << "2024/5/3" << QDate(2024, 5, 3);
        // Surrounding spaces are trimmed before parsing.
        QTest::newRow("ISO") << " 2024-05-03 " << QDate(2024, 5, 3);
        QTest::newRow("dots") << "2024.5.3" << QDate(2024, 5, 3);
        QTest::newRow("chinese") << "2024年5月3日" << QDate(2024, 5, 3);
        QTest::newRow("compact") << "20240503" << QDate(2024, 5, 3);
        // A form that parses but names a day that does not exist, like 30 February, gives an
        // invalid QDate, as does text that is not a date.
        QTest::newRow("no such day") << "2024/2/30" << QDate();
        QTest::newRow("not a date") << "明天" << QDate();
    }
    void parseDate()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QCOMPARE(cellformat::parseDate(typed), date);
    }
};

QTEST_GUILESS_MAIN(TestCellFormat)
#include "test_cellformat.moc"
