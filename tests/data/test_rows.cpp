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

    void refusesColumnsTheTableDoesNotHave()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, 'n', 'keep')"));
        const QVariant psid = env.scalar(QStringLiteral("SELECT psid FROM cust WHERE 客户名称 = 'n'"));
        QVERIFY_THROWS_EXCEPTION(
            DbError, updateRow(env.db(), QStringLiteral("cust"), QStringLiteral("psid"), psid,
                               {{QStringLiteral("备注"), QStringLiteral("no")}, {QStringLiteral("备注 = 1; --"), 1}}));
        QVERIFY_THROWS_EXCEPTION(DbError, updateRow(env.db(), QStringLiteral("cust"), QStringLiteral("无此栏"), psid,
                                                    {{QStringLiteral("备注"), QStringLiteral("no")}}));
        QCOMPARE(env.scalar(QStringLiteral("SELECT 备注 FROM cust WHERE 客户名称 = 'n'")).toString(),
                 QStringLiteral("keep"));
    }
};

QTEST_GUILESS_MAIN(TestRows)
#include "test_rows.moc"
