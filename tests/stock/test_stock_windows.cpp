#include "StockFixture.h"
#include "common/GridTesting.h"

#include "models/RecordTableModel.h"
#include "reports/ReportDescription.h"
#include "reports/widgets/ReportWindow.h"
#include "stock/StockIn.h"
#include "stock/widgets/TJhForm.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace stockfixture;

namespace {

void activate(QWidget& w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

void typeIntoItemBox(TJhForm& w, const QString& text)
{
    auto* box = child<QLineEdit>(w, "spedit");
    box->setFocus();
    box->setText(text);
    QTest::keyClick(box, Qt::Key_Return);
}

QAction* menuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    qFatal("no menu item");
}

} // namespace

class TestStockWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A new document by its button; a barcode typed twice into the item box
    // is one line of 数量 2; posting adds it to the stock and locks the
    // document; posting again, deleting the document or a line is refused.
    void enterPostAndLock()
    {
        TestEnv env(QDate(2024, 5, 3));
        env.loginAs(u"张三"_s, u"管理"_s);
        addItem(env, u"690123"_s, u"复印纸"_s, 7, none(), none(), 12.5);
        TJhForm w(env.session());
        activate(w);
        QTest::mouseClick(child<QPushButton>(w, "addButton"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(w, "djbh")->text(), u"JH2024050001"_s);
        QCOMPARE(child<QLineEdit>(w, "gh")->text(), u"张三"_s);
        QCOMPARE(child<QLineEdit>(w, "rq")->text(), u"2024-05-03"_s);
        typeIntoItemBox(w, u"690123"_s);
        typeIntoItemBox(w, u"690123"_s);
        QCOMPARE(columnValues(w.grid(), u"数量"_s), QStringList{u"2"_s});
        QCOMPARE(columnValues(w.grid(), u"金额"_s), QStringList{u"25.00"_s});
        QCOMPARE(w.grid()->footerText(u"金额"_s), u"25.00"_s);
        QVERIFY(child<QLineEdit>(w, "spedit")->text().isEmpty());
        // A line typed into the grid and not yet written is posted too.
        const int row = w.lines()->appendRow({{u"商品编号"_s, u"690123"_s}, {u"数量"_s, 1}, {u"进价"_s, 12.5}});
        w.grid()->setCurrentCell(row, u"数量"_s);
        QTest::mouseClick(child<QPushButton>(w, "postButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().texts().last(), u"进货单货品已经过账!"_s);
        QCOMPARE(stockOf(env, u"690123"_s).toDouble(), 10.0);
        QCOMPARE(child<QLineEdit>(w, "zt")->text(), u"已过账"_s);
        QVERIFY(!child<QWidget>(w, "Panel1")->isEnabled());
        QVERIFY(w.grid()->isReadOnly());

        QTest::mouseClick(child<QPushButton>(w, "postButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().texts().last(), u"此进货单已经过账,不能再过账!"_s);
        QCOMPARE(stockOf(env, u"690123"_s).toDouble(), 10.0);
        QTest::mouseClick(child<QPushButton>(w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().texts().last(), u"进货单已过账，不能删除！"_s);
        // The grid's context menu leads to the same refusals.
        menuItem(w.grid()->popupMenu(), u"删除 &D"_s)->trigger();
        QCOMPARE(env.dialogs().texts().last(), u"进货货品已经过账,不能删除!"_s);
        menuItem(w.grid()->popupMenu(), u"增加 &A"_s)->trigger();
        typeIntoItemBox(w, u"690123"_s);
        QCOMPARE(env.dialogs().texts().last(), u"进货单已经过账，不能再增加商品!"_s);
        QCOMPARE(w.grid()->rowCount(), 2);
    }

    // The window at 1366 × 768, its boxes and grid in view (an offscreen grab
    // for a look when CHENGYAN_GRAB_DIR names a folder).
    void fitsTheScreen()
    {
        TestEnv env;
        env.loginAs();
        addItem(env, u"690123"_s, u"复印纸"_s, 7, none(), none(), 12.5);
        TJhForm w(env.session());
        w.resize(1366, 740);
        activate(w);
        w.addDocument();
        typeIntoItemBox(w, u"690123"_s);
        typeIntoItemBox(w, u"XYZ"_s);
        for (const char* name : {"spedit", "djbh", "ckmc", "gh", "rq", "gys", "jhgrid", "postButton"}) {
            QWidget* c = child<QWidget>(w, name);
            QVERIFY2(c->isVisible() && w.rect().contains(QRect(c->mapTo(&w, QPoint()), c->size())), name);
        }
        const QString out = qEnvironmentVariable("CHENGYAN_GRAB_DIR");
        if (!out.isEmpty())
            w.grab().save(out + u"/TJhForm.png"_s);
    }

    // Several items found: the price list opens in mode "jhxz" and the item
    // picked there fills the current line; Enter in a header box moves on
    // as Tab does.
    void severalItemsAndEnter()
    {
        TestEnv env;
        env.loginAs();
        addItem(env, u"P1"_s, u"复印纸甲"_s, 0, none(), none(), 3);
        addItem(env, u"P2"_s, u"复印纸乙"_s, 0, none(), none(), 4, 95);
        TJhForm w(env.session());
        QStringList opened;
        w.setMaterialsOpener([&](const QString& mode) { opened << mode; });
        activate(w);
        w.addDocument();
        typeIntoItemBox(w, u"复印纸"_s);
        QCOMPARE(opened, QStringList{u"jhxz"_s});
        QCOMPARE(child<QLineEdit>(w, "spedit")->text(), u"复印纸"_s);
        QVERIFY(w.chooseItem({{u"商品编号"_s, u"P2"_s}, {u"名称"_s, u"复印纸乙"_s}, {u"进价"_s, 4}, {u"折扣"_s, 95}}));
        QCOMPARE(columnValues(w.grid(), u"商品编号"_s), QStringList{u"P2"_s});
        QCOMPARE(columnValues(w.grid(), u"折扣"_s), QStringList{u"95"_s});
        auto* warehouse = child<QLineEdit>(w, "ckmc");
        warehouse->setFocus();
        QTest::keyClick(warehouse, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(w, "gh"));
    }

    // 金额 follows 数量, 进价 and 折扣 as they are typed.
    void amountFollowsTheLine()
    {
        TestEnv env;
        env.loginAs();
        TJhForm w(env.session());
        activate(w);
        w.addDocument();
        w.addLine();
        RecordTableModel* m = w.lines();
        m->setValue(0, u"数量"_s, 10);
        m->setValue(0, u"进价"_s, 5);
        QCOMPARE(m->value(0, u"金额"_s).toDouble(), 50.0);
        m->setValue(0, u"折扣"_s, 90);
        QCOMPARE(m->value(0, u"金额"_s).toDouble(), 45.0);
        QVERIFY(w.save());
        QCOMPARE(env.dialogs().texts().last(), u"进货资料已经保存！"_s);
        const auto lines = stock::StockIn(env.db()).lines(w.current().number);
        QCOMPARE(lines.first().value(u"金额"_s).toDouble(), 45.0);
    }

    // The browse tab's search lists the posted documents for "已过账"; the
    // copy of a posted document is open with the same lines.
    void browseAndCopy()
    {
        TestEnv env;
        env.loginAs();
        stock::StockIn s(env.db());
        const auto a = s.create(env.clock(), u"管理"_s);
        s.saveLine(a.number, {{u"商品编号"_s, u"A"_s}, {u"数量"_s, 3}});
        s.post(a.number);
        s.create(env.clock(), u"管理"_s);
        TJhForm w(env.session());
        activate(w);
        child<QLineEdit>(w, "cxedit")->setText(u"已过账"_s);
        QCOMPARE(columnValues(w.headersGrid(), u"单据编号"_s), QStringList{a.number});
        Q_EMIT w.headersGrid()->rowDoubleClicked(0);
        QCOMPARE(child<QTabWidget>(w, "PageControl1")->currentIndex(), 0);
        QCOMPARE(w.current().number, a.number);
        QTest::mouseClick(child<QPushButton>(w, "copyButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().texts().last(), u"进货单资料已复制"_s);
        QVERIFY(w.current().number != a.number);
        QVERIFY(!w.current().isPosted());
        QCOMPARE(columnValues(w.grid(), u"商品编号"_s), QStringList{u"A"_s});
        QVERIFY(!w.grid()->isReadOnly());
    }

    // The stock alarm: the grid is empty until a list is chosen; each list
    // shows its limit; the export copies what the grid shows.
    void stockAlarmWindow()
    {
        TestEnv env;
        env.loginAs();
        addItem(env, u"LOW"_s, u"少"_s, 5, 10, 100);
        addItem(env, u"HIGH"_s, u"多"_s, 200, 10, 100);
        reports::ReportWindow w(env.session(), *reports::findReport(u"TkcbjForm"_s));
        activate(w);
        QCOMPARE(w.windowTitle(), u"库存报警查询"_s);
        QVERIFY(!w.findChild<QPushButton*>(u"tbtn"_s));
        QVERIFY(!child<QLineEdit>(w, "fedit")->isVisibleTo(&w));
        QCOMPARE(w.grid()->rowCount(), 0);
        QTest::mouseClick(child<QPushButton>(w, "dxbtn"), Qt::LeftButton);
        QCOMPARE(columnValues(w.grid(), u"商品编号"_s), QStringList{u"LOW"_s});
        QVERIFY(w.grid()->isColumnVisible(u"库存下限"_s));
        QVERIFY(!w.grid()->isColumnVisible(u"库存上限"_s));
        QTest::mouseClick(child<QPushButton>(w, "gxbtn"), Qt::LeftButton);
        QCOMPARE(columnValues(w.grid(), u"商品编号"_s), QStringList{u"HIGH"_s});
        QVERIFY(!w.grid()->isColumnVisible(u"库存下限"_s));
        QVERIFY(w.grid()->isColumnVisible(u"库存上限"_s));
        QCOMPARE(child<QPushButton>(w, "BitBtn2")->text(), u"导出&Excel "_s);
    }

    // The purchase statement opens on every line, a document without lines
    // as one row; the boxes stay empty.
    void purchaseStatementOpensOnEveryLine()
    {
        TestEnv env;
        env.loginAs();
        stock::StockIn s(env.db());
        auto a = s.create(env.clock(), u"管理"_s);
        a.supplier = u"甲纸业"_s;
        s.saveHeader(a);
        s.saveLine(a.number, {{u"商品编号"_s, u"P1"_s}, {u"名称"_s, u"复印纸"_s}, {u"数量"_s, 2}, {u"进价"_s, 10}});
        auto b = s.create(env.clock(), u"管理"_s);
        b.supplier = u"乙公司"_s;
        s.saveHeader(b);
        reports::ReportWindow w(env.session(), *reports::findReport(u"TjhdzForm"_s));
        activate(w);
        QCOMPARE(columnValues(w.grid(), u"供应商"_s), (QStringList{u"乙公司"_s, u"甲纸业"_s}));
        QVERIFY(child<QLineEdit>(w, "fedit")->text().isEmpty());
    }
};

QTEST_MAIN(TestStockWindows)
#include "test_stock_windows.moc"
