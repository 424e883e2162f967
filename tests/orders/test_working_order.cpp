// The order tab as a user works it: keyboard through the tree, the header and
// the lines grid, with the layered choice from the price list.

#include "app/widgets/TForm1.h"
#include "common/TestSupport.h"
#include "models/RecordTableModel.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/OrderLinesPanel.h"
#include "orders/widgets/ProjectTreePanel.h"
#include "ui/DataGrid.h"
#include "ui/PickListEdit.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTableView>
#include <QTest>

namespace {

void seed(TestEnv& env)
{
    env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类'), (2, 0, '出图类')"));
    env.exec(QStringLiteral("INSERT INTO sp (类别, 名称, 规格型号, 单位, 售价) VALUES "
                            "('出图', '晒图', 'A1', '张', 3.3), ('出图', '晒图', 'A0', '张', 6), "
                            "('出图', '彩喷', 'A1', '张', 12), ('装订', '胶装', '', '本', 5)"));
    env.exec(QStringLiteral("INSERT INTO shd (送货单号, 部门) VALUES ('X1', '设计一部'), ('X2', '设计二部')"));
}

// Opens the pick list of the current cell, chooses `value` with the keyboard and presses Enter.
void pick(DataGrid* grid, const QString& field, const QString& value)
{
    QCOMPARE(grid->currentField(), field);
    grid->editCurrentCell(true);
    auto* edit = qobject_cast<PickListEdit*>(grid->cellEditor());
    QVERIFY2(edit && edit->isPopupVisible(), qPrintable(field));
    QListWidget* list = edit->popupList();
    const auto found = list->findItems(value, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(value));
    list->setCurrentItem(found.first());
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(edit->text(), value);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class TestWorkingOrder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyboardPath()
    {
        TestEnv env(QDate(2024, 5, 3));
        seed(env);
        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.treePanel()->currentPsid(), 1);

        // Select the next node with the arrow key: header and lines follow.
        form.treePanel()->tree()->setFocus();
        QTest::keyClick(form.treePanel()->tree(), Qt::Key_Down);
        OrderHeaderPanel* header = form.headerPanel();
        QCOMPARE(header->khmc()->text(), QStringLiteral("出图类"));
        QCOMPARE(form.linesPanel()->nodeName(), QStringLiteral("出图类"));

        // Fill the header with Enter.
        auto* spno = qobject_cast<QLineEdit*>(header->control(QStringLiteral("审批单号")));
        spno->setFocus();
        QTest::keyClicks(spno, QStringLiteral("SP-9"));
        QTest::keyClick(spno, Qt::Key_Return);
        QVERIFY(header->kpdate()->hasFocus());
        QTest::keyClick(header->kpdate(), Qt::Key_Return);
        auto* project = qobject_cast<QLineEdit*>(header->control(QStringLiteral("项目编号")));
        QVERIFY(project->hasFocus());
        QTest::keyClicks(project, QStringLiteral("P-100"));
        QTest::keyClick(project, Qt::Key_Return);
        QVERIFY(header->control(QStringLiteral("工程编号"))->hasFocus());

        // The department pick list offers the values of issued forms.
        auto* dept = qobject_cast<PickListEdit*>(header->control(QStringLiteral("部门")));
        QVERIFY(dept);
        dept->setFocus();
        dept->showPopup();
        QCOMPARE(dept->popupList()->count(), 2);
        dept->choose(QStringLiteral("设计二部"));

        // Entering the grid saves the header.
        OrderLinesPanel* lines = form.linesPanel();
        DataGrid* grid = lines->grid();
        grid->view()->setFocus();
        QCOMPARE(env.scalar(QStringLiteral("SELECT 审批单号 FROM cust WHERE psid = 2")).toString(),
                 QStringLiteral("SP-9"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT 项目编号 FROM cust WHERE psid = 2")).toString(),
                 QStringLiteral("P-100"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT 部门 FROM cust WHERE psid = 2")).toString(),
                 QStringLiteral("设计二部"));

        // Add a line and choose type, way of making and size.
        lines->addLine();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(lines->model()->value(0, QStringLiteral("份数")).toInt(), 1);
        grid->setCurrentCell(0, QStringLiteral("类型"));
        pick(grid, QStringLiteral("类型"), QStringLiteral("出图"));
        pick(grid, QStringLiteral("制作方式"), QStringLiteral("晒图"));
        pick(grid, QStringLiteral("规格型号"), QStringLiteral("A1"));
        QCOMPARE(lines->model()->value(0, QStringLiteral("单位")).toString(), QStringLiteral("张"));
        QCOMPARE(lines->model()->value(0, QStringLiteral("售价")).toDouble(), 3.3);
        QCOMPARE(lines->model()->value(0, QStringLiteral("金额")).toDouble(), 0.0);

        // Type the quantity: amount, footer and capitals follow.
        grid->setCurrentCell(0, QStringLiteral("数量"));
        grid->editCurrentCell();
        QTest::keyClicks(grid->cellEditor(), QStringLiteral("2.5"));
        QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
        grid->setCurrentCell(0, QStringLiteral("份数"));
        grid->editCurrentCell();
        grid->cellEditor()->selectAll();
        QTest::keyClicks(grid->cellEditor(), QStringLiteral("2"));
        QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
        QCOMPARE(lines->model()->value(0, QStringLiteral("金额")).toDouble(), 16.5);
        QCOMPARE(grid->footerText(QStringLiteral("金额")), QStringLiteral("16.50"));
        QCOMPARE(form.jedx()->text(), QStringLiteral("人民币壹拾陆圆伍角整"));

        // Leaving the grid posts the line.
        spno->setFocus();
        QCOMPARE(env.scalar(QStringLiteral("SELECT 金额 FROM cust_sp WHERE 客户名称 = '出图类'")).toDouble(), 16.5);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 制作方式 FROM cust_sp")).toString(), QStringLiteral("晒图"));

        // Opening the type list again resets the layers below it.
        grid->setCurrentCell(0, QStringLiteral("类型"));
        grid->editCurrentCell(true);
        QCOMPARE(lines->model()->value(0, QStringLiteral("制作方式")).toString(), QString());
        QCOMPARE(lines->model()->value(0, QStringLiteral("份数")).toInt(), 1);
        QCOMPARE(lines->model()->value(0, QStringLiteral("金额")).toDouble(), 0.0);
        QCOMPARE(form.jedx()->text(), QStringLiteral("人民币零圆整"));
    }

    void menuCommands()
    {
        TestEnv env;
        seed(env);
        env.exec(QStringLiteral("INSERT INTO cust_sp (psid, 客户名称, 数量, 售价, 份数, 金额) VALUES "
                                "(1, '出版类', 1, 10, 1, 10), (1, '出版类', 2, 10, 1, 20), (2, '出图类', 1, 1, 1, 1)"));
        env.loginAs();
        OrderLinesPanel lines(env.session());
        lines.load(1, QStringLiteral("出版类"));
        QCOMPARE(lines.jedx()->text(), QStringLiteral("人民币叁拾圆整"));
        QCOMPARE(lines.grid()->footerText(QStringLiteral("数量")), QStringLiteral("3"));

        lines.grid()->setCurrentCell(0);
        lines.deleteLine(); // answered No
        QCOMPARE(lines.grid()->rowCount(), 2);
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("您是否确定要删除这笔记录吗?"));
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("提示信息"));
        env.dialogs().answers.enqueue(true);
        lines.deleteLine();
        QCOMPARE(lines.grid()->rowCount(), 1);
        QCOMPARE(lines.jedx()->text(), QStringLiteral("人民币贰拾圆整"));

        env.dialogs().answers.enqueue(true);
        lines.deleteAll();
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("您是否确定要删除这类别的所有送货清单记录吗?"));
        QCOMPARE(lines.grid()->rowCount(), 0);
        QCOMPARE(lines.jedx()->text(), QStringLiteral("人民币零圆整"));
        // Another node's lines are untouched.
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust_sp")).toInt(), 1);

        // The menu items, in order; the separator is a plain line without text.
        QStringList items;
        for (QAction* a : lines.grid()->popupMenu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") + a->text() : a->text());
        QCOMPARE(items, QStringList({"增加", "删除", "修改", "-", "全部删除"}));
    }

    void failedPostKeepsTheLine()
    {
        TestEnv env;
        seed(env);
        env.exec(QStringLiteral(
            "INSERT INTO cust_sp (psid, 客户名称, 数量, 售价, 份数, 金额) VALUES (1, '出版类', 1, 10, 1, 10)"));
        env.loginAs();
        OrderLinesPanel lines(env.session());
        lines.load(1, QStringLiteral("出版类"));
        env.exec(QStringLiteral(
            "CREATE TRIGGER locked BEFORE UPDATE ON cust_sp BEGIN SELECT RAISE(ABORT, 'database is locked'); END"));
        lines.model()->setValue(0, QStringLiteral("数量"), 3);
        QVERIFY(!lines.postPending());
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("error"));
        QCOMPARE(lines.model()->value(0, QStringLiteral("金额")).toDouble(), 30.0);
        QVERIFY(lines.model()->isPending(0));
        env.exec(QStringLiteral("DROP TRIGGER locked"));
        QVERIFY(lines.postPending());
        QCOMPARE(env.scalar(QStringLiteral("SELECT 金额 FROM cust_sp")).toDouble(), 30.0);
    }
};

QTEST_MAIN(TestWorkingOrder)
#include "test_working_order.moc"
