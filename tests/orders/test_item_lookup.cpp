// Adding order lines by code: the lookup box above the lines grid (a barcode
// scanner types into it), and an item chosen from the materials window.

#include "common/TestSupport.h"
#include "models/RecordTableModel.h"
#include "orders/ItemLookup.h"
#include "orders/widgets/ItemLookupPanel.h"
#include "orders/widgets/OrderLinesPanel.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

void seed(TestEnv& env)
{
    env.exec(u"INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类'), (2, 0, '出图类')"_s);
    env.exec(u"INSERT INTO sp (商品编号, 类别, 名称, 规格型号, 单位, 售价, 单位数量, 拼音码, 产地) VALUES "
             "('6901234567892', '纸张', '复印纸', 'A4', '包', 25.5, NULL, 'fyz', '山东'), "
             "('6907777000011', '纸张', '铜版纸', 'A3', '令', 10, 3, 'tbz', NULL), "
             "('6908888000022', '装订', '胶装', '', '本', 5, NULL, 'jz', NULL)"_s);
}

// The node's lines as code -> (数量, 金额).
QMap<QString, QPair<double, double>> linesOf(TestEnv& env, const QString& node)
{
    QMap<QString, QPair<double, double>> out;
    QSqlQuery q = env.db().exec(u"SELECT 商品编号, 数量, 金额 FROM cust_sp WHERE 客户名称 = '%1'"_s.arg(node));
    while (q.next())
        out.insert(q.value(0).toString(), {q.value(1).toDouble(), q.value(2).toDouble()});
    return out;
}

struct Window {
    explicit Window(TestEnv& env) : lines(env.session()), lookup(env.session(), lines)
    {
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(&lookup);
        layout->addWidget(&lines);
        lines.setMaterialsOpener([this](const QString& mode) {
            opened << mode;
            // The user's pick in the materials window, when the test scripts one.
            if (!pick.isEmpty())
                lines.chooseItem(pick);
        });
        lines.load(1, u"出版类"_s);
        host.show();
        QApplication::setActiveWindow(&host);
        lookup.input()->setFocus();
    }
    // What a scanner or the keyboard does: the text typed, then Enter.
    void scan(const QString& code)
    {
        lookup.input()->insert(code);
        QTest::keyClick(lookup.input(), Qt::Key_Return);
    }
    QWidget host;
    OrderLinesPanel lines;
    ItemLookupPanel lookup;
    QStringList opened;
    QVariantMap pick;
};

QVariantMap spRow(TestEnv& env, const QString& code)
{
    QVariantMap item;
    QSqlQuery q = env.db().exec(u"SELECT * FROM sp WHERE 商品编号 = :c"_s, {{u":c"_s, code}});
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            item.insert(q.record().fieldName(i), q.value(i));
    return item;
}

} // namespace

class TestItemLookup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookupOutcomes_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("amount");
        QTest::newRow("barcode twice") << QStringList{u"6901234567892"_s, u"6901234567892"_s} << u"6901234567892"_s
                                       << 2.0 << 51.0;
        QTest::newRow("by short code") << QStringList{u"fyz"_s} << u"6901234567892"_s << 1.0 << 25.5;
        QTest::newRow("unknown code") << QStringList{u" X-77 "_s} << u" X-77 "_s << 1.0 << 0.0;
        QTest::newRow("unknown code twice") << QStringList{u"X-77"_s, u"X-77 "_s} << u"X-77"_s << 2.0 << 0.0;
    }
    void lookupOutcomes()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, code);
        QFETCH(double, quantity);
        QFETCH(double, amount);
        TestEnv env;
        seed(env);
        env.loginAs();
        Window w(env);
        for (const QString& t : typed)
            w.scan(t);
        const auto lines = linesOf(env, u"出版类"_s);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.firstKey(), code);
        QCOMPARE(lines.first().first, quantity);
        QCOMPARE(lines.first().second, amount);
        // The box is emptied and keeps the focus for the next scan; the grid shows the line.
        QCOMPARE(w.lookup.input()->text(), QString());
        QVERIFY(w.lookup.input()->hasFocus());
        QCOMPARE(w.lines.model()->rowCount(), 1);
        QVERIFY(w.opened.isEmpty());
    }

    void foundItemFillsItsLine()
    {
        TestEnv env;
        seed(env);
        env.loginAs();
        Window w(env);
        w.scan(u"6907777000011"_s);
        QSqlQuery q =
            env.db().exec(u"SELECT 类型, 制作方式, 名称, 类别, 规格型号, 单位, 售价, 单位数量, 散数单价, 份数, "
                          "psid, 金额 FROM cust_sp"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"纸张"_s);
        QCOMPARE(q.value(1).toString(), u"铜版纸"_s);
        QCOMPARE(q.value(2).toString(), u"铜版纸"_s);
        QCOMPARE(q.value(3).toString(), u"纸张"_s);
        QCOMPARE(q.value(4).toString(), u"A3"_s);
        QCOMPARE(q.value(5).toString(), u"令"_s);
        QCOMPARE(q.value(6).toDouble(), 10.0);
        QCOMPARE(q.value(7).toDouble(), 3.0);
        QCOMPARE(q.value(8).toDouble(), 3.33);
        QCOMPARE(q.value(9).toInt(), 1);
        QCOMPARE(q.value(10).toInt(), 1);
        QCOMPARE(q.value(11).toDouble(), 10.0);
    }

    // The increase works the amounts out from every column of the line:
    // N = (数量 × 售价 + 散数 × 散数单价) × 折扣 / 100, 金额 = N + N × 税率 / 100.
    void increaseUsesDiscountTaxAndLoosePieces()
    {
        TestEnv env;
        seed(env);
        env.exec(u"INSERT INTO cust_sp (psid, 客户名称, 商品编号, 数量, 售价, 散数, 散数单价, 折扣, 税率, 份数) "
                 "VALUES (1, '出版类', 'Z1', 2, 10, 4, 1.5, 90, 10, 1), "
                 "(1, '出版类', 'Z2', NULL, 8, NULL, NULL, NULL, NULL, 1)"_s);
        ItemLookup lookup(env.db());
        lookup.increaseQuantity(u"Z1"_s, u"出版类"_s);
        lookup.increaseQuantity(u"Z2"_s, u"出版类"_s);
        QSqlQuery q = env.db().exec(u"SELECT 数量, 金额, 税额 FROM cust_sp ORDER BY 商品编号"_s);
        QVERIFY(q.next());
        // N = (3 × 10 + 4 × 1.5) × 0.9 = 32.4; tax 3.24.
        QCOMPARE(q.value(0).toDouble(), 3.0);
        QCOMPARE(q.value(1).toDouble(), 35.64);
        QCOMPARE(q.value(2).toDouble(), 3.24);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), 1.0);
        QCOMPARE(q.value(1).toDouble(), 8.0);
        QCOMPARE(q.value(2).toDouble(), 0.0);
    }

    void severalItemsOpenTheMaterialsWindow()
    {
        TestEnv env;
        seed(env);
        env.loginAs();
        Window w(env);
        w.scan(u"纸"_s);
        QCOMPARE(w.opened, QStringList{u"xz"_s});
        QCOMPARE(w.lookup.input()->text(), u"纸"_s);
        QVERIFY(linesOf(env, u"出版类"_s).isEmpty());

        // The item picked there is added as a scan adds it, twice counts 2,
        // and never overwrites the line the grid stands on.
        env.exec(u"INSERT INTO cust_sp (psid, 客户名称, 商品编号, 数量, 份数) VALUES (1, '出版类', 'KEEP', 7, 1)"_s);
        w.lines.reload();
        w.lines.grid()->setCurrentCell(0);
        w.pick = spRow(env, u"6907777000011"_s);
        w.scan(QString()); // Enter again on the text the box kept
        w.scan(u"纸"_s);
        QCOMPARE(w.lookup.input()->text(), QString());
        QCOMPARE(linesOf(env, u"出版类"_s).value(u"6907777000011"_s).first, 2.0);
        QCOMPARE(linesOf(env, u"出版类"_s).value(u"KEEP"_s).first, 7.0);
        QCOMPARE(w.opened.size(), 3);
        w.pick.clear();
        w.opened.clear();
        // An empty box does nothing.
        w.lookup.input()->clear();
        w.scan(u"  "_s);
        QVERIFY(w.opened.isEmpty());
        QCOMPARE(linesOf(env, u"出版类"_s).size(), 2);
    }

    // A scanner types fast and ends every code with Enter: twenty scans in a
    // row, queued before any is handled, give the right lines and counts.
    void twentyScansInARow()
    {
        TestEnv env;
        seed(env);
        env.loginAs();
        Window w(env);
        const QStringList codes = {u"6901234567892"_s, u"6907777000011"_s, u"6908888000022"_s, u"NEW-1"_s};
        for (int i = 0; i < 20; ++i) {
            const QString code = codes.at(i % codes.size());
            for (const QChar c : code)
                QCoreApplication::postEvent(w.lookup.input(),
                                            new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(w.lookup.input(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        }
        QCoreApplication::processEvents();
        const auto lines = linesOf(env, u"出版类"_s);
        QCOMPARE(lines.size(), 4);
        for (const QString& code : codes)
            QCOMPARE(lines.value(code).first, 5.0);
        QCOMPARE(lines.value(u"6901234567892"_s).second, 127.5);
        QCOMPARE(w.lines.model()->rowCount(), 4);
    }

    // An item chosen in the materials window goes into the current line; when
    // the node has it already the user is asked first.
    void chosenItemGoesIntoTheCurrentLine()
    {
        TestEnv env;
        seed(env);
        env.exec(u"INSERT INTO cust_sp (psid, 客户名称, 商品编号, 数量, 售价, 份数, 金额) VALUES "
                 "(1, '出版类', '6901234567892', 1, 25.5, 1, 25.5), (1, '出版类', '', 2, 1, 1, 2)"_s);
        env.loginAs();
        Window w(env);
        const QVariantMap item = spRow(env, u"6907777000011"_s);
        QVERIFY(!item.isEmpty());

        w.lines.grid()->setCurrentCell(1);
        QVERIFY(w.lines.chooseItem(item));
        QSqlQuery line = env.db().exec(u"SELECT 商品编号, 散数单价, 金额, 数量 FROM cust_sp ORDER BY id"_s);
        QVERIFY(line.next() && line.next());
        QCOMPARE(line.value(0).toString(), u"6907777000011"_s);
        QCOMPARE(line.value(1).toDouble(), 3.33);
        QCOMPARE(line.value(2).toDouble(), 20.0);
        QCOMPARE(line.value(3).toDouble(), 2.0);
        QVERIFY(env.dialogs().shown.isEmpty());

        // The same item again: asked, No keeps the line as it is.
        w.lines.grid()->setCurrentCell(0);
        QVERIFY(!w.lines.chooseItem(item));
        QCOMPARE(env.dialogs().last()->text, u"送货清单已存在此商品,是否确定输入重复商品?"_s);
        QCOMPARE(env.dialogs().last()->title, u"信息"_s);
        QCOMPARE(env.scalar(u"SELECT 商品编号 FROM cust_sp ORDER BY id"_s).toString(), u"6901234567892"_s);
        env.dialogs().answers.enqueue(true);
        QVERIFY(w.lines.chooseItem(item));
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM cust_sp WHERE 商品编号 = '6907777000011'"_s).toInt(), 2);
    }
};

QTEST_MAIN(TestItemLookup)
#include "test_item_lookup.moc"
