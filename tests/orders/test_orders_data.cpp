// The working order's data: project tree operations, header save, lines and
// the layered choice from the price list, on a temporary database.

#include "common/TestSupport.h"
#include "orders/OrderHeader.h"
#include "orders/OrderLines.h"
#include "orders/ProjectTree.h"

#include <QSqlQuery>
#include <QTest>

namespace {

// Inserts one sp price-list row through named placeholders; a default QVariant price stores no
// price for that entry.
void addPrice(TestEnv& env, const QString& type, const QString& way, const QString& size, const QVariant& unit,
              const QVariant& price)
{
    env.exec(QStringLiteral("INSERT INTO sp (类别, 名称, 规格型号, 单位, 售价) VALUES (:a, :b, :c, :d, :e)"),
             {{QStringLiteral(":a"), type},
              {QStringLiteral(":b"), way},
              {QStringLiteral(":c"), size},
              {QStringLiteral(":d"), unit},
              {QStringLiteral(":e"), price}});
}

} // namespace

class TestOrdersData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("clean");
        QTest::newRow("trimmed") << "  出版类 "
                                 << "出版类";
        QTest::newRow("blanks only") << "   "
                                     << "";
        // The input is 127 characters, then a space and x. The expected 127 characters show the
        // name is shortened before it is trimmed, so neither the space nor x survives.
        QTest::newRow("cut before trim") << QString(127, QChar(0x51FA)) + QStringLiteral(" x")
                                         << QString(127, QChar(0x51FA));
        // Quotes and percent signs are kept exactly as typed.
        QTest::newRow("quote and percent") << "O'Neil 100%"
                                           << "O'Neil 100%";
    }
    void cleanName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, clean);
        QCOMPARE(ProjectTree::cleanName(typed), clean);
    }

    void addRenameDelete()
    {
        TestEnv env;
        ProjectTree tree(env.db());
        // Top-level nodes take father 0, which is also how children(0) lists the roots.
        const int top = tree.addNode(0, QStringLiteral("出版类"));
        const int child = tree.addNode(top, QStringLiteral("A项目"));
        QCOMPARE(tree.children(0).size(), 1);
        QCOMPARE(tree.children(top).first().psid, child);
        QCOMPARE(env.scalar(QStringLiteral("SELECT fatherId FROM cust WHERE psid = :p"), {{QStringLiteral(":p"), top}})
                     .toInt(),
                 0);

        // Lines follow the rename; issued forms keep the old name.
        OrderLines lines(env.db());
        lines.addLine(child, QStringLiteral("A项目"));
        // The line is added under the old name, and a shd form is also inserted under that name.
        env.exec(QStringLiteral("INSERT INTO shd (送货单号, 客户名称) VALUES ('1', 'A项目')"));
        const QString odd = QStringLiteral("B'项目 100%_");
        // Renaming by psid rewrites the node and its lines, which load looks up by name, but
        // leaves the shd form with the old name.
        tree.rename(child, odd);
        QCOMPARE(lines.load(odd).size(), 1);
        QCOMPARE(lines.load(QStringLiteral("A项目")).size(), 0);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 客户名称 FROM shd")).toString(), QStringLiteral("A项目"));
        QCOMPARE(
            env.scalar(QStringLiteral("SELECT 客户名称 FROM cust WHERE psid = :p"), {{QStringLiteral(":p"), child}})
                .toString(),
            odd);

        // Children are tested before lines.
        QCOMPARE(tree.canDelete(top), ProjectTree::DeleteCheck::HasChildren);
        QCOMPARE(tree.canDelete(child), ProjectTree::DeleteCheck::HasLines);
        lines.removeAll(odd);
        QCOMPARE(tree.canDelete(child), ProjectTree::DeleteCheck::Allowed);
        // With the line removed, the child can be deleted, and then top has nothing below it.
        tree.remove(child);
        QCOMPARE(tree.canDelete(top), ProjectTree::DeleteCheck::Allowed);
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust")).toInt(), 1);
    }

    void duplicateNamesShareLines()
    {
        TestEnv env;
        ProjectTree tree(env.db());
        const int a = tree.addNode(0, QStringLiteral("同名"));
        const int b = tree.addNode(0, QStringLiteral("同名"));
        OrderLines lines(env.db());
        lines.addLine(a, QStringLiteral("同名"));
        // Lines are looked up by name, so the line added under a is the one line for both nodes
        // named 同名.
        QCOMPARE(lines.load(QStringLiteral("同名")).size(), 1);
        // Moving goes by id: the dragged node moves, not the first of its name.
        const int target = tree.addNode(0, QStringLiteral("目标"));
        // move takes psids, so b is the node placed under target even though a has the same name.
        tree.move(b, target);
        QCOMPARE(tree.children(target).size(), 1);
        QCOMPARE(tree.children(target).first().psid, b);
    }

    void allNodesInCreationOrder()
    {
        TestEnv env;
        ProjectTree tree(env.db());
        const int a = tree.addNode(0, QStringLiteral("甲"));
        tree.addNode(a, QStringLiteral("甲1"));
        tree.addNode(0, QStringLiteral("乙"));
        const QList<TreeNodeRow> all = tree.allNodes();
        QCOMPARE(all.size(), 3);
        // allNodes lists rows in creation order, so 甲1 comes second, with its fatherId pointing to
        // 甲.
        QCOMPARE(all[1].fatherId, a);
    }

    void headerSaveAndNumbers()
    {
        TestEnv env;
        const int psid = ProjectTree(env.db()).addNode(0, QStringLiteral("出版类"));
        OrderHeaderStore store(env.db());
        // save takes a column-to-value map; keys that are not header columns, such as psid here,
        // are skipped, so the row keeps its own psid.
        store.save(psid, {{QStringLiteral("审批单号"), QStringLiteral("SP-1")},
                          {QStringLiteral("对外份数"), 3},
                          {QStringLiteral("psid"), 999}}); // not a header column: ignored
        const QVariantMap row = store.load(psid);
        QCOMPARE(row.value(QStringLiteral("审批单号")).toString(), QStringLiteral("SP-1"));
        QCOMPARE(row.value(QStringLiteral("对外份数")).toInt(), 3);
        QCOMPARE(row.value(QStringLiteral("psid")).toInt(), psid);
        // Loading a psid with no cust row gives an empty map.
        QVERIFY(store.load(psid + 100).isEmpty());

        const QString copies = QStringLiteral("对外份数");
        // Empty text parses to no value and no error, so an empty count field is not a mistake.
        QVERIFY(!orderheader::parseCount(copies, QString()).value);
        QVERIFY(orderheader::parseCount(copies, QString()).error.isEmpty());
        // Surrounding spaces are accepted around an integer.
        QCOMPARE(orderheader::parseCount(copies, QStringLiteral(" 12 ")).value, std::optional<int>(12));
        // Any non-digit makes the parse fail, and the message quotes both the field name and the
        // text.
        QCOMPARE(orderheader::parseCount(copies, QStringLiteral("12份")).error,
                 QStringLiteral("“对外份数”只能填写整数，“12份”不是整数。"));
        // Each header column has its own length limit.
        QCOMPARE(orderheader::maxLength(QStringLiteral("审批单号")), 50);
        QCOMPARE(orderheader::maxLength(QStringLiteral("工程名称")), 200);
    }

    void layeredChoice()
    {
        TestEnv env;
        addPrice(env, QStringLiteral("出图"), QStringLiteral("晒图"), QStringLiteral("A1"), QStringLiteral("张"), 3.5);
        addPrice(env, QStringLiteral("出图"), QStringLiteral("晒图"), QStringLiteral("A0"), QString(), 7);
        addPrice(env, QStringLiteral("出图"), QStringLiteral("彩喷"), QStringLiteral("A1"), QStringLiteral("张"),
                 QVariant());
        addPrice(env, QStringLiteral("装订"), QString(), QString(), QString(), QVariant());
        PriceList prices(env.db());
        // Types come back distinct and in ascending order, not in insertion order.
        QCOMPARE(prices.types(), QStringList({QStringLiteral("出图"), QStringLiteral("装订")}));
        QCOMPARE(prices.ways(QStringLiteral("出图")), QStringList({QStringLiteral("彩喷"), QStringLiteral("晒图")}));
        // An unknown type gives a list holding one empty string, not an empty list.
        QCOMPARE(prices.ways(QStringLiteral("没有")), QStringList({QString()}));
        // Sizes are also sorted: A1 was inserted before A0 but comes second.
        QCOMPARE(prices.sizes(QStringLiteral("出图"), QStringLiteral("晒图")),
                 QStringList({QStringLiteral("A0"), QStringLiteral("A1")}));

        // Choosing the size fills unit and price, sets 份数 1 and computes 金额.
        QVariantMap row = {{QStringLiteral("类型"), QStringLiteral("出图")},
                           {QStringLiteral("制作方式"), QStringLiteral("晒图")},
                           {QStringLiteral("规格型号"), QStringLiteral("A1")},
                           {QStringLiteral("数量"), 4},
                           {QStringLiteral("份数"), 3}};
        // Choosing the size fills unit 张 and price 3.5 and forces 份数 to 1, so 金额 = 4 × 3.5 × 1 =
        // 14.
        lineedit::sizeChanged(row, prices);
        QCOMPARE(row.value(QStringLiteral("单位")).toString(), QStringLiteral("张"));
        QCOMPARE(row.value(QStringLiteral("售价")).toDouble(), 3.5);
        QCOMPARE(row.value(QStringLiteral("份数")).toInt(), 1);
        QCOMPARE(row.value(QStringLiteral("金额")).toDouble(), 14.0);

        // An empty unit in the list leaves the line's unit; the price comes.
        row.insert(QStringLiteral("规格型号"), QStringLiteral("A0"));
        // columnChanged dispatches on the column name to the size handler. A0's list unit is
        // empty, so 张 stays, and its price 7 gives 4 × 7 = 28.
        lineedit::columnChanged(row, QStringLiteral("规格型号"), prices);
        QCOMPARE(row.value(QStringLiteral("单位")).toString(), QStringLiteral("张"));
        QCOMPARE(row.value(QStringLiteral("金额")).toDouble(), 28.0);

        // A size the list lacks keeps unit and price, 份数 still 1.
        row.insert(QStringLiteral("份数"), 2);
        row.insert(QStringLiteral("规格型号"), QStringLiteral("B5"));
        // B5 has no price-list entry, so unit and price keep their values, yet 份数 is still reset
        // to 1.
        lineedit::sizeChanged(row, prices);
        QCOMPARE(row.value(QStringLiteral("售价")).toDouble(), 7.0);
        QCOMPARE(row.value(QStringLiteral("份数")).toInt(), 1);

        // Opening the type list clears way, size and price: 份数 1, 金额 0.
        row.insert(QStringLiteral("份数"), 3);
        // Opening the type list clears everything below the type. With no price, 金额 becomes 0
        // while the type itself stays.
        lineedit::typeDropDown(row, prices);
        QCOMPARE(row.value(QStringLiteral("制作方式")).toString(), QString());
        QCOMPARE(row.value(QStringLiteral("规格型号")).toString(), QString());
        QVERIFY(row.value(QStringLiteral("售价")).isNull());
        QCOMPARE(row.value(QStringLiteral("份数")).toInt(), 1);
        QCOMPARE(row.value(QStringLiteral("金额")).toDouble(), 0.0);
        QCOMPARE(row.value(QStringLiteral("类型")).toString(), QStringLiteral("出图"));

        // Opening the way list clears size and price only.
        row.insert(QStringLiteral("制作方式"), QStringLiteral("晒图"));
        row.insert(QStringLiteral("规格型号"), QStringLiteral("A1"));
        lineedit::sizeChanged(row, prices);
        // The size is refilled first so there is a price to clear. Opening the way list then
        // clears size and price but keeps the way.
        lineedit::wayDropDown(row, prices);
        QCOMPARE(row.value(QStringLiteral("制作方式")).toString(), QStringLiteral("晒图"));
        QCOMPARE(row.value(QStringLiteral("规格型号")).toString(), QString());
        QCOMPARE(row.value(QStringLiteral("金额")).toDouble(), 0.0);
    }

    void linesAddUpdateDelete()
    {
        TestEnv env;
        const int psid = ProjectTree(env.db()).addNode(0, QStringLiteral("出版类"));
        OrderLines lines(env.db());
        // addLine returns the new line's id. The line starts with 份数 1 and is tied to the node's
        // psid.
        const int id = lines.addLine(psid, QStringLiteral("出版类"));
        QVariantMap row = lines.load(QStringLiteral("出版类")).first();
        QCOMPARE(row.value(QStringLiteral("份数")).toInt(), 1);
        QCOMPARE(row.value(QStringLiteral("psid")).toInt(), psid);
        // update writes only the given columns.
        lines.update(id, {{QStringLiteral("数量"), 2.5}, {QStringLiteral("备注"), QStringLiteral("加急")}});
        row = lines.load(QStringLiteral("出版类")).first();
        QCOMPARE(row.value(QStringLiteral("数量")).toDouble(), 2.5);
        // A key that is not a line column makes update throw DbError rather than run it.
        QVERIFY_THROWS_EXCEPTION(DbError, lines.update(id, {{QStringLiteral("x; DROP TABLE cust"), 1}}));
        lines.addLine(psid, QStringLiteral("出版类"));
        // remove deletes by id, so the second line added just before survives.
        lines.remove(id);
        QCOMPARE(lines.load(QStringLiteral("出版类")).size(), 1);
        // removeAll deletes every line under the name.
        lines.removeAll(QStringLiteral("出版类"));
        QCOMPARE(lines.load(QStringLiteral("出版类")).size(), 0);
    }

    void pickListsReadOncePerRun()
    {
        TestEnv env;
        env.exec(QStringLiteral(
            "INSERT INTO shd (送货单号, 部门) VALUES ('1', '设计一部'), ('2', ''), ('3', '设计一部'), ('4', NULL)"));
        // Form values are distinct, and empty strings and NULLs are dropped, so two non-empty rows
        // give one value.
        QCOMPARE(env.session().pickLists().formValues(QStringLiteral("部门")),
                 QStringList({QStringLiteral("设计一部")}));
        env.exec(QStringLiteral("INSERT INTO shd (送货单号, 部门) VALUES ('5', '二部')"));
        // The list is read once and kept, so the new row is not seen until reset.
        QCOMPARE(env.session().pickLists().formValues(QStringLiteral("部门")).size(), 1);
        env.session().pickLists().reset();
        QCOMPARE(env.session().pickLists().formValues(QStringLiteral("部门")).size(), 2);
        // A name that is not a form column throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, env.session().pickLists().formValues(QStringLiteral("部门; --")));
    }
};

QTEST_GUILESS_MAIN(TestOrdersData)
#include "test_orders_data.moc"
