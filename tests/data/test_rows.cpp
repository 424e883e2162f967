/*
 * Tests of the row helpers on a test database. updateRow is called with a key of one column or of
 * several, and changes only the matching row. On write, it rounds values of money columns to whole
 * cents, and it refuses names of columns the table lacks by throwing DbError before anything is
 * written. The read helpers allRows and rowValues turn query rows into maps keyed by column name,
 * with an empty number read as null.
 */
#include "common/TestSupport.h"
#include "data/Rows.h"

#include <QTest>

class TestRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void updatesOnlyTheKeyedRow()
    {
        TestEnv env;
        env.exec(
            QStringLiteral("INSERT INTO shdsp (id, 送货单号, 数量, 备注) VALUES (1, 'A', 1, 'x'), (2, 'A', 2, 'y'), "
                           "(1, 'B', 3, 'z')"));
        // The key has two columns, so only the row with 送货单号 'A' and id 1 changes. Rows (2, 'A')
        // and (1, 'B') each share one key part and keep their values.
        updateRow(env.db(), QStringLiteral("shdsp"),
                  {{QStringLiteral("送货单号"), QStringLiteral("A")}, {QStringLiteral("id"), 1}},
                  {{QStringLiteral("数量"), 9}, {QStringLiteral("备注"), QStringLiteral("改")}});
        QSqlQuery q = env.db().exec(QStringLiteral("SELECT * FROM shdsp ORDER BY 送货单号, id"));
        const QList<QVariantMap> rows = allRows(q);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].value(QStringLiteral("数量")).toDouble(), 9.0);
        QCOMPARE(rows[0].value(QStringLiteral("备注")).toString(), QStringLiteral("改"));
        QCOMPARE(rows[1].value(QStringLiteral("备注")).toString(), QStringLiteral("y"));
        QCOMPARE(rows[2].value(QStringLiteral("备注")).toString(), QStringLiteral("z"));
    }

    // Money columns in shdsp, cust_sp and shd are stored rounded to cents. Typed 12.345 becomes
    // 12.34, and the text "7.125" is converted and becomes 7.12. The quantity column 数量 keeps the
    // raw sum.
    void moneyColumnsHoldWholeCents_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("written");
        QTest::addColumn<double>("stored");
        const double sum = 0.1 + 0.2; // 0.30000000000000004
        QTest::newRow("line amount, a sum") << "shdsp"
                                            << "金额" << QVariant(sum) << 0.3;
        QTest::newRow("line tax, typed to the mill") << "shdsp"
                                                     << "税额" << QVariant(12.345) << 12.34;
        QTest::newRow("working line amount") << "cust_sp"
                                             << "金额" << QVariant(1.1 * 3) << 3.3;
        QTest::newRow("form total") << "shd"
                                    << "总金额" << QVariant(sum) << 0.3;
        QTest::newRow("number text") << "shdsp"
                                     << "金额" << QVariant(QStringLiteral("7.125")) << 7.12;
        QTest::newRow("quantity is no money") << "shdsp"
                                              << "数量" << QVariant(sum) << sum;
    }
    void moneyColumnsHoldWholeCents()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QVariant, written);
        QFETCH(double, stored);
        TestEnv env;
        // cust_sp is keyed by id and the other tables by 送货单号, so a row with key 1 is inserted for
        // updateRow to find.
        const QString key = table == QLatin1String("cust_sp") ? QStringLiteral("id") : QStringLiteral("送货单号");
        env.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (1)").arg(table, key));
        updateRow(env.db(), table, key, 1, {{column, written}});
        // Exactly, not within a tolerance.
        const double v = env.scalar(QStringLiteral("SELECT %1 FROM %2").arg(column, table)).toDouble();
        QVERIFY2(v == stored, qPrintable(QString::number(v, 'g', 17)));
        // An empty QVariant is stored as NULL, not as 0, so the cent rounding lets null through.
        updateRow(env.db(), table, key, 1, {{column, QVariant()}});
        QVERIFY(env.scalar(QStringLiteral("SELECT %1 FROM %2").arg(column, table)).isNull());
    }

    // A row reads the same on every backend: columns under the data model's
    // spelling, and an empty number as empty text rather than 0.
    void rowsReadAlikeOnEveryBackend()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (7, 'n')"));
        QSqlQuery q = env.db().exec(QStringLiteral("SELECT fatherId, 对外份数 FROM cust"));
        QVERIFY(q.next());
        const QVariantMap row = rowValues(q);
        QCOMPARE(row.value(QStringLiteral("fatherId")).toInt(), 7);
        // 对外份数 was never set, so it reads as null and converts to an empty string rather than "0".
        QVERIFY(row.value(QStringLiteral("对外份数")).isNull());
        QCOMPARE(row.value(QStringLiteral("对外份数")).toString(), QString());
    }

    void refusesColumnsTheTableDoesNotHave()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, 'n', 'keep')"));
        const QVariant psid = env.scalar(QStringLiteral("SELECT psid FROM cust WHERE 客户名称 = 'n'"));
        // The second name carries SQL text and is refused. The valid 备注 in the same call is not
        // written either, as the final check of "keep" shows.
        QVERIFY_THROWS_EXCEPTION(
            DbError, updateRow(env.db(), QStringLiteral("cust"), QStringLiteral("psid"), psid,
                               {{QStringLiteral("备注"), QStringLiteral("no")}, {QStringLiteral("备注 = 1; --"), 1}}));
        // An unknown key column is refused the same way.
        QVERIFY_THROWS_EXCEPTION(DbError, updateRow(env.db(), QStringLiteral("cust"), QStringLiteral("无此栏"), psid,
                                                    {{QStringLiteral("备注"), QStringLiteral("no")}}));
        QCOMPARE(env.scalar(QStringLiteral("SELECT 备注 FROM cust WHERE 客户名称 = 'n'")).toString(),
                 QStringLiteral("keep"));
    }
};

QTEST_GUILESS_MAIN(TestRows)
#include "test_rows.moc"
