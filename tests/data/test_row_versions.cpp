// Two workstations on one database, each with its own connection: a save
// resting on an older version of a row than the stored one is refused with
// who changed the row and when, and the row keeps the first save.

#include "common/FormsFixture.h"
#include "common/OtherDesk.h"
#include "data/RowVersions.h"
#include "data/Schema.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct VersionedTable {
    VersionedRow kind;
    QString table;
    QString key;
    QString column; // a column both workstations change
};

VersionedTable versioned(const QString& name)
{
    if (name == u"order"_s)
        return {VersionedRow::Order, u"cust"_s, u"psid"_s, u"工程名称"_s};
    if (name == u"form"_s)
        return {VersionedRow::Form, u"shd"_s, u"送货单号"_s, u"工程名称"_s};
    return {VersionedRow::Material, u"sp"_s, u"编号"_s, u"名称"_s};
}

// A row of the kind, with its key.
QVariant addRow(TestEnv& env, VersionedRow kind)
{
    switch (kind) {
    case VersionedRow::Order:
        return formsfixture::addNode(env, u"出版类"_s);
    case VersionedRow::Form:
        formsfixture::addForm(env, {{u"送货单号"_s, u"20240500001"_s}, {u"客户名称"_s, u"出版类"_s}});
        return u"20240500001"_s;
    case VersionedRow::Material:
        env.exec(u"INSERT INTO sp (商品编号, 类别, 名称) VALUES ('M1', '出图', '晒图')"_s);
        return env.scalar(u"SELECT MAX(编号) FROM sp"_s);
    }
    return {};
}

void write(const Database& db, const VersionedTable& t, const QVariant& key, const QString& value)
{
    db.exec(u"UPDATE %1 SET %2 = :v WHERE %3 = :k"_s.arg(t.table, t.column, t.key), {{u":v"_s, value}, {u":k"_s, key}});
}

} // namespace

class TestRowVersions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void laterSaveOverNewerVersionIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("order") << u"order"_s
                               << u"此工作单已被 张三 于 2024-05-03 09:05 修改，您的修改没有保存。"
                                  "已重新载入最新内容，请核对后再改。"_s;
        QTest::newRow("form") << u"form"_s
                              << u"此审批单已被 张三 于 2024-05-03 09:05 修改，您的修改没有保存。"
                                 "已重新载入最新内容，请核对后再改。"_s;
        QTest::newRow("material") << u"material"_s
                                  << u"此材料已被 张三 于 2024-05-03 09:05 修改，您的修改没有保存。"
                                     "已重新载入最新内容，请核对后再改。"_s;
    }
    void laterSaveOverNewerVersionIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        const VersionedTable t = versioned(kind);
        TestEnv env;
        const QVariant key = addRow(env, t.kind);
        OtherDesk a(env, u"张三"_s, QDateTime(QDate(2024, 5, 3), QTime(9, 5, 30)));
        OtherDesk b(env, u"李四"_s, QDateTime(QDate(2024, 5, 3), QTime(9, 7)));
        const RowVersions atA(a.db(), t.kind);
        const RowVersions atB(b.db(), t.kind);
        // Both read the row at its first version.
        const qint64 shownA = atA.read(key)->version;
        const qint64 shownB = atB.read(key)->version;
        QCOMPARE(shownA, 0);
        QCOMPARE(shownB, 0);
        const qint64 formsBefore = RowVersions::formChanges(env.db());

        QCOMPARE(atA.save(key, shownA, {u"张三"_s, a.clock().now()}, [&] { write(a.db(), t, key, u"甲"_s); }), 1);
        bool ran = false;
        try {
            atB.save(key, shownB, {u"李四"_s, b.clock().now()}, [&] {
                ran = true;
                write(b.db(), t, key, u"乙"_s);
            });
            QFAIL("the later save was taken");
        } catch (const StaleRowError& e) {
            QCOMPARE(e.text(), refusal);
            QVERIFY(e.stored());
            QCOMPARE(e.stored()->version, 1);
        }
        QVERIFY(!ran);
        const auto column = [&](const QString& c) {
            return env.scalar(u"SELECT %1 FROM %2 WHERE %3 = :k"_s.arg(c, t.table, t.key), {{u":k"_s, key}});
        };
        QCOMPARE(column(t.column).toString(), u"甲"_s);
        QCOMPARE(column(u"版本"_s).toInt(), 1);
        QCOMPARE(column(u"修改人员"_s).toString(), u"张三"_s);
        QCOMPARE(column(u"修改时间"_s).toString(), u"2024-05-03 09:05:30"_s);

        // Read again, the second workstation's save goes through and moves the version on.
        const qint64 reread = atB.read(key)->version;
        QCOMPARE(atB.save(key, reread, {u"李四"_s, b.clock().now()}, [&] { write(b.db(), t, key, u"乙"_s); }), 2);
        QCOMPARE(column(t.column).toString(), u"乙"_s);
        QCOMPARE(column(u"版本"_s).toInt(), 2);
        QCOMPARE(column(u"修改人员"_s).toString(), u"李四"_s);
        // Only changes of forms move the counter of form changes.
        QCOMPARE(RowVersions::formChanges(env.db()) - formsBefore, t.kind == VersionedRow::Form ? 2 : 0);
    }

    // A database of the version before gets the versions: its rows start at
    // 0 and the counter of form changes is there.
    void olderDatabaseGetsTheVersions()
    {
        TestEnv env;
        const int psid = formsfixture::addNode(env, u"出版类"_s);
        for (const char* table : {"cust", "shd", "sp"})
            for (const char* column : {"版本", "修改人员", "修改时间"})
                env.exec(u"ALTER TABLE %1 DROP COLUMN %2"_s.arg(QLatin1String(table), QString::fromUtf8(column)));
        env.exec(u"DROP TABLE rowversion"_s);
        env.exec(u"DELETE FROM schema_version WHERE version >= 3"_s);
        QCOMPARE(schema::storedVersion(env.db()), 2);

        schema::migrate(env.db());
        QCOMPARE(schema::storedVersion(env.db()), schema::currentVersion());
        QCOMPARE(schema::check(env.db()), QStringList());
        QCOMPARE(RowVersions(env.db(), VersionedRow::Order).read(psid)->version, 0);
        QCOMPARE(RowVersions::formChanges(env.db()), 0);
        RowVersions(env.db(), VersionedRow::Order).save(psid, 0, {u"张三"_s, env.clock().now()}, [] {});
        QCOMPARE(RowVersions(env.db(), VersionedRow::Order).read(psid)->version, 1);
    }

    // A save of a row deleted in the meantime is refused as well.
    void saveOfDeletedRowIsRefused()
    {
        TestEnv env;
        const int psid = formsfixture::addNode(env, u"出版类"_s);
        env.exec(u"DELETE FROM cust"_s);
        try {
            RowVersions(env.db(), VersionedRow::Order).save(psid, 0, {u"张三"_s, env.clock().now()}, [] {});
            QFAIL("a save of a deleted row was taken");
        } catch (const StaleRowError& e) {
            QCOMPARE(e.text(), u"此工作单已被别的电脑删除，您的修改没有保存。"_s);
            QVERIFY(!e.stored());
        }
    }

    // Issuing a form from a node changes the node's order and adds a form.
    void issueMovesTheOrderAndTheFormsOn()
    {
        TestEnv env;
        const int psid = formsfixture::addNode(env, u"出版类"_s);
        formsfixture::addLine(env, u"出版类"_s, {{u"数量"_s, 2}, {u"售价"_s, 1.5}, {u"金额"_s, 3}});
        const qint64 formsBefore = RowVersions::formChanges(env.db());
        IssueRequest request;
        request.order = formsfixture::snapshot(env, psid, u"出版类"_s, QString());
        request.userName = u"开单"_s;
        QCOMPARE(FormIssuer(env.db(), env.clock()).store(request).status, IssueResult::Status::Stored);
        const std::optional<RowStamp> order = RowVersions(env.db(), VersionedRow::Order).read(psid);
        QCOMPARE(order->version, 1);
        QCOMPARE(order->user, u"开单"_s);
        QCOMPARE(order->time, env.clock().now());
        QCOMPARE(RowVersions::formChanges(env.db()), formsBefore + 1);
    }
};

QTEST_GUILESS_MAIN(TestRowVersions)
#include "test_row_versions.moc"
