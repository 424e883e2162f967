// Moving a shop: the SQLite file of a data folder copied onto the database of
// the test's backend (a server database on the PostgreSQL run) and back.

#include "common/FormsFixture.h"
#include "common/TestSupport.h"
#include "data/BackendCopy.h"
#include "data/FormTextIndex.h"
#include "data/Schema.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>

using namespace Qt::StringLiterals;
using formsfixture::insertRow;

namespace {

const QString kLongText =
    u"北京市海淀区中关村大街“印务”部，‘单引号’ 'quote' \\backslash\\ 与 100% 的 _下划线_\n第二行"_s;

// A shop's SQLite database with forms, lines, working orders, materials,
// invoices and cheques: Chinese texts, empty values, amounts down to the cent
// and up to 12345678.99, dates, times and Yes/No values.
std::unique_ptr<Database> makeShop(const QTemporaryDir& tmp)
{
    auto db = Database::openSqlite(QDir(tmp.path()).filePath(u"shop.mdb"_s));
    schema::migrate(*db);
    for (const QString& name : {u"出版工程"_s, u"设计院"_s, u"已删的节点"_s})
        insertRow(*db, u"cust"_s,
                  {{u"fatherId"_s, 0},
                   {u"客户名称"_s, name},
                   {u"工程名称"_s, u"北京大学新校区"_s},
                   {u"初稿"_s, true},
                   {u"分批"_s, false},
                   {u"对外份数"_s, 3},
                   {u"完成日期"_s, u"2024-05-03 14:30:00"_s}});
    // The highest number handed out stays taken.
    db->execRaw(u"DELETE FROM cust WHERE 客户名称 = '已删的节点'"_s);
    // More lines than one batch holds.
    for (int i = 1; i <= 2 * backendcopy::kRowsPerBatch + 3; ++i)
        insertRow(*db, u"cust_sp"_s,
                  {{u"psid"_s, 1},
                   {u"客户名称"_s, u"出版工程"_s},
                   {u"名称"_s, u"图纸%1"_s.arg(i)},
                   {u"数量"_s, i / 3.0},
                   {u"售价"_s, 0.1},
                   {u"散数单价"_s, 1.2345},
                   {u"金额"_s, i % 2 ? 0.01 : 12345678.99},
                   {u"税额"_s, 0.3}});
    insertRow(*db, u"shd"_s,
              {{u"送货单号"_s, u"SH240503-001"_s},
               {u"客户名称"_s, u"设计院"_s},
               {u"日期"_s, u"2024-05-03"_s},
               {u"日期2"_s, QDate(2024, 5, 3)},
               {u"总金额"_s, 12345678.99},
               {u"大写金额"_s, u"人民币壹仟贰佰叁拾肆万伍仟陆佰柒拾捌圆玖角玖分"_s},
               {u"备注"_s, kLongText},
               {u"是否收款"_s, true},
               {u"最终"_s, false},
               {u"完成日期"_s, u"2024-05-03 08:05:09"_s}});
    insertRow(*db, u"shd"_s,
              {{u"送货单号"_s, u"SH240504-002"_s},
               {u"客户名称"_s, u"出版工程"_s},
               {u"日期2"_s, QDate(2024, 5, 4)},
               {u"总金额"_s, 0.01},
               {u"是否收款"_s, false}});
    insertRow(*db, u"shdsp"_s,
              {{u"id"_s, 1},
               {u"送货单号"_s, u"SH240503-001"_s},
               {u"名称"_s, u"铜版纸"_s},
               {u"数量"_s, 2.5},
               {u"售价"_s, 1.0 / 3.0},
               {u"金额"_s, 12345678.99}});
    insertRow(*db, u"shdsp"_s,
              {{u"id"_s, 2}, {u"送货单号"_s, u"SH240504-002"_s}, {u"名称"_s, u"晒图"_s}, {u"金额"_s, 0.01}});
    insertRow(*db, u"sp"_s,
              {{u"商品编号"_s, u"A-01"_s},
               {u"名称"_s, u"硫酸纸"_s},
               {u"售价"_s, 0.35},
               {u"商品图标"_s, QByteArray("\x89PNG\0\x01\xff", 7)},
               {u"备注"_s, kLongText}});
    insertRow(*db, u"usertable"_s,
              {{u"用户"_s, u"会计"_s}, {u"密码"_s, u"$argon2id$v=19$x"_s}, {u"权限"_s, u"操作"_s}});
    insertRow(*db, u"title"_s,
              {{u"发票号码"_s, 123},
               {u"开票日期"_s, u"2024-05-31 23:59:59"_s},
               {u"购货单位名称"_s, u"设计院"_s},
               {u"小写金额"_s, 351.0},
               {u"是否收款"_s, true}});
    insertRow(*db, u"detail"_s,
              {{u"cid"_s, 1}, {u"货物应税名称"_s, u"*印刷品*图纸"_s}, {u"金额"_s, 300.0}, {u"税额"_s, 51.0}});
    insertRow(*db, u"purm"_s, {{u"单据编号"_s, u"JC001"_s}, {u"日期"_s, u"2024-04-30 09:00:00"_s}});
    // The half hour that New York's clocks skip when summer time begins.
    insertRow(*db, u"purm"_s, {{u"单据编号"_s, u"JC002"_s}, {u"日期"_s, u"2024-03-10 02:30:00"_s}});
    insertRow(*db, u"purd"_s, {{u"单据编号"_s, u"JC001"_s}, {u"进价"_s, 0.0125}, {u"金额"_s, 99.99}});
    insertRow(*db, u"zp"_s, {{u"收款人"_s, u"纸业公司"_s}, {u"金额小写"_s, 1234.5}});
    insertRow(*db, u"djno"_s, {{u"送货单日期"_s, u"20240504"_s}, {u"送货单号"_s, 2}});
    return db;
}

// Every row of a table, each value as its column means it on its engine,
// sorted.
QStringList rows(const Database& db, const TableDef& t)
{
    const Dialect& d = db.dialect();
    QStringList names;
    for (const ColumnDef& c : t.columns)
        names << (c.type == ColumnType::DateTime ? d.wallClockText(c.name) : c.name);
    QSqlQuery q = db.exec(u"SELECT %1 FROM %2"_s.arg(names.join(u", "_s), t.name));
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < int(t.columns.size()); ++i) {
            const QVariant v = q.value(i);
            if (v.isNull()) {
                values << u"NULL"_s;
                continue;
            }
            switch (t.columns[size_t(i)].type) {
            case ColumnType::Date:
                values << d.fromSqlDate(v).toString(Qt::ISODate);
                break;
            case ColumnType::DateTime:
                values << Dialect::wallClockFromText(v.toString()).toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
                break;
            case ColumnType::YesNo:
                values << (Dialect::fromSqlBool(v) ? u"yes"_s : u"no"_s);
                break;
            case ColumnType::Picture:
                values << QString::fromLatin1(v.toByteArray().toHex());
                break;
            case ColumnType::Long:
            case ColumnType::AutoNumber:
                values << QString::number(v.toLongLong());
                break;
            case ColumnType::Double:
            case ColumnType::Number:
            case ColumnType::Currency:
                values << QString::number(v.toDouble(), 'g', 17);
                break;
            default:
                values << u"'%1'"_s.arg(v.toString());
            }
        }
        out << values.join(u" | "_s);
    }
    out.sort();
    return out;
}

// Every row of a table of an SQLite database as SQLite writes its values as
// literals: the storage class shows (12 and 12.0 and '12' differ).
QStringList literalRows(const Database& db, const TableDef& t)
{
    QStringList quoted;
    for (const ColumnDef& c : t.columns)
        quoted << u"quote(%1)"_s.arg(c.name);
    QSqlQuery q = db.exec(u"SELECT %1 FROM %2"_s.arg(quoted.join(u" || ' | ' || "_s), t.name));
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    out.sort();
    return out;
}

void compareEveryTable(const Database& a, const Database& b)
{
    for (const TableDef& t : schema::tables()) {
        const QStringList left = rows(a, t);
        const QStringList right = rows(b, t);
        QVERIFY2(left == right, qPrintable(u"%1:\n%2\n--\n%3"_s.arg(t.name, left.join(u'\n'), right.join(u'\n'))));
    }
}

int count(const Database& db, const QString& table)
{
    return db.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(table)).toInt();
}

// A trigger on the target that adds a cent to every form's amount once it is
// written, so that the sums differ although every row went in.
void addAmountBump(TestEnv& env, bool add)
{
    if (env.serverUri().isEmpty()) {
        env.exec(add ? u"CREATE TRIGGER bump AFTER INSERT ON shd BEGIN "
                       "UPDATE shd SET 总金额 = 总金额 + 0.01 WHERE rowid = NEW.rowid; END"_s
                     : u"DROP TRIGGER bump"_s);
        return;
    }
    if (add) {
        env.exec(u"CREATE FUNCTION bump() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                 "NEW.总金额 := NEW.总金额 + 0.01; RETURN NEW; END $$"_s);
        env.exec(u"CREATE TRIGGER bump BEFORE INSERT ON shd FOR EACH ROW EXECUTE FUNCTION bump()"_s);
    } else {
        env.exec(u"DROP TRIGGER bump ON shd"_s);
        env.exec(u"DROP FUNCTION bump()"_s);
    }
}

} // namespace

class TestBackendCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A program whose clock skips an hour in spring: a time of that hour
    // must arrive as written.
    void initTestCase()
    {
        qputenv("TZ", "America/New_York");
        tzset();
    }

    // SQLite -> the test's backend -> SQLite gives the shop's data back value
    // for value; new rows on either side get numbers of their own.
    void roundTripKeepsEveryValue()
    {
        QTemporaryDir tmp;
        auto shop = makeShop(tmp);
        TestEnv env;
        QStringList done;
        qint64 linesSeen = 0;
        const auto checks = backendcopy::copy(*shop, env.db(), [&](const backendcopy::Progress& p) {
            if (p.tableDone)
                done << p.table;
            else if (p.table == u"cust_sp"_s)
                linesSeen = p.rows;
        });
        QCOMPARE(done.size(), int(schema::tables().size()));
        QCOMPARE(linesSeen, qint64(2 * backendcopy::kRowsPerBatch + 3));
        const auto shd = std::find_if(checks.begin(), checks.end(), [](const auto& c) { return c.table == u"shd"_s; });
        QVERIFY(shd != checks.end());
        QCOMPARE(shd->rows, qint64(2));
        QVERIFY(shd->summedColumns.contains(u"总金额"_s));
        compareEveryTable(*shop, env.db());
        // The search index of the copy is built from the copied forms.
        const QString postings = formtextindex::postingsSql();
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM (%1) p WHERE gram = 'h2'"_s.arg(postings)).toInt(), 2);
        QCOMPARE(
            env.scalar(u"SELECT COUNT(*) FROM (%1) p WHERE gram = '3-' AND 送货单号 = 'SH240503-001'"_s.arg(postings))
                .toInt(),
            1);
        // The amounts arrive digit for digit.
        QCOMPARE(env.scalar(u"SELECT CAST(总金额 AS TEXT) FROM shd WHERE 送货单号 = 'SH240503-001'"_s).toString(),
                 u"12345678.99"_s);
        QCOMPARE(env.scalar(u"SELECT CAST(总金额 AS TEXT) FROM shd WHERE 送货单号 = 'SH240504-002'"_s).toString(),
                 u"0.01"_s);

        auto back = Database::openSqlite(QDir(tmp.path()).filePath(u"back.mdb"_s));
        schema::migrate(*back);
        backendcopy::copy(env.db(), *back);
        for (const TableDef& t : schema::tables())
            QCOMPARE(literalRows(*back, t), literalRows(*shop, t));

        // Node 3 was handed out and deleted before the move.
        for (const Database* db : {&env.db(), back.get()}) {
            db->exec(u"INSERT INTO cust (fatherId, 客户名称) VALUES (0, '新节点')"_s);
            QCOMPARE(db->scalar(u"SELECT psid FROM cust WHERE 客户名称 = '新节点'"_s).toInt(), 4);
            db->exec(u"INSERT INTO usertable (用户) VALUES ('新用户')"_s);
            QCOMPARE(db->scalar(u"SELECT uid FROM usertable WHERE 用户 = '新用户'"_s).toInt(), 4);
        }
    }

    // A target that holds a shop's data, or a source this build does not
    // know, is refused and the target keeps what it held.
    void refusals_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");
        QTest::newRow("target holds a form") << "form" << u"目标数据库已有数据（shd 有 1 行）"_s;
        QTest::newRow("source from a newer program") << "newer" << u"来源数据库的版本 99 比本程序所知的版本"_s;
    }
    void refusals()
    {
        QFETCH(QString, cause);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        auto shop = makeShop(tmp);
        TestEnv env;
        if (cause == u"form"_s)
            insertRow(env.db(), u"shd"_s, {{u"送货单号"_s, u"X-1"_s}, {u"总金额"_s, 5.0}});
        else
            shop->execRaw(u"INSERT INTO schema_version (version) VALUES (99)"_s);
        const int forms = count(env.db(), u"shd"_s);
        try {
            backendcopy::copy(*shop, env.db());
            QFAIL("the copy was not refused");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
        QCOMPARE(count(env.db(), u"shd"_s), forms);
        QCOMPARE(count(env.db(), u"cust"_s), 0);
        QCOMPARE(count(env.db(), u"usertable"_s), 2);
    }

    // A copy that fails anywhere, in the middle of a table or at the check
    // after the last one, leaves the target as new: a later copy then works.
    void failureLeavesTargetEmpty_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message");
        QTest::newRow("a row the target refuses") << "fault" << u"纸张已停用"_s;
        QTest::newRow("a date that is no date") << "date" << u"数据表 shd 第 2 行的 日期2 不是有效的日期：2024-02-30"_s;
        QTest::newRow("a number that is no number")
            << "number" << u"数据表 shdsp 第 2 行的 数量 不是有效的数字：两箱"_s;
        QTest::newRow("a text wider than its column") << "text" << u"数据表 shd 第 2 行的 客户名称 超过 250 个字"_s;
        QTest::newRow("sums differ after writing")
            << "sums" << u"数据表 shd 栏目 总金额 的合计：来源 12345679.00，目标 12345679.02"_s;
    }
    void failureLeavesTargetEmpty()
    {
        QFETCH(QString, cause);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        auto shop = makeShop(tmp);
        TestEnv env;
        if (cause == u"fault"_s)
            env.addFault(u"paper_gone"_s, u"INSERT"_s, u"shdsp"_s, u"纸张已停用"_s, u"NEW.名称 = '晒图'"_s);
        else if (cause == u"date"_s)
            shop->execRaw(u"UPDATE shd SET 日期2 = '2024-02-30' WHERE 送货单号 = 'SH240504-002'"_s);
        else if (cause == u"number"_s)
            shop->execRaw(u"UPDATE shdsp SET 数量 = '两箱' WHERE 送货单号 = 'SH240504-002'"_s);
        else if (cause == u"text"_s)
            shop->exec(u"UPDATE shd SET 客户名称 = :n WHERE 送货单号 = 'SH240504-002'"_s,
                       {{u":n"_s, QString(251, QChar(0x5370))}});
        else
            addAmountBump(env, true);
        try {
            backendcopy::copy(*shop, env.db());
            QFAIL("the copy did not fail");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        }
        QCOMPARE(backendcopy::targetProblems(env.db()), QStringList());
        for (const char* table : {"cust", "cust_sp", "shd", "shdsp"})
            QCOMPARE(count(env.db(), QString::fromUtf8(table)), 0);
        QCOMPARE(count(env.db(), u"usertable"_s), 2);

        if (cause == u"fault"_s)
            env.dropFault(u"paper_gone"_s, u"shdsp"_s);
        else if (cause == u"date"_s)
            shop->execRaw(u"UPDATE shd SET 日期2 = '2024-05-04' WHERE 送货单号 = 'SH240504-002'"_s);
        else if (cause == u"number"_s)
            shop->execRaw(u"UPDATE shdsp SET 数量 = 2 WHERE 送货单号 = 'SH240504-002'"_s);
        else if (cause == u"text"_s)
            shop->exec(u"UPDATE shd SET 客户名称 = :n WHERE 送货单号 = 'SH240504-002'"_s,
                       {{u":n"_s, QString(250, QChar(0x5370))}});
        else
            addAmountBump(env, false);
        backendcopy::copy(*shop, env.db());
        compareEveryTable(*shop, env.db());
    }
};

QTEST_GUILESS_MAIN(TestBackendCopy)
#include "test_backend_copy.moc"
