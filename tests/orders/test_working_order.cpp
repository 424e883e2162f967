// The order tab as a user works it: keyboard through the tree, the header and
// the lines grid, with the layered choice from the price list.

#include "app/widgets/TForm1.h"
#include "common/TestSupport.h"
#include "models/RecordTableModel.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/OrderLinesPanel.h"
#include "orders/widgets/ProjectTreePanel.h"
#include "session/Backup.h"
#include "ui/DataGrid.h"
#include "ui/PickListEdit.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

void seed(TestEnv& env)
{
    env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类'), (2, 0, '出图类')"));
    env.exec(QStringLiteral("INSERT INTO sp (类别, 名称, 规格型号, 单位, 售价) VALUES "
                            "('出图', '晒图', 'A1', '张', 3.3), ('出图', '晒图', 'A0', '张', 6), "
                            "('出图', '彩喷', 'A1', '张', 12), ('装订', '胶装', '', '本', 5)"));
    env.exec(QStringLiteral("INSERT INTO shd (送货单号, 部门) VALUES ('X1', '设计一部'), ('X2', '设计二部')"));
}

// Opens the pick list of the current cell, chooses `value` with the keyboard
// and presses Tab, which goes on to the next cell.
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
    QTest::keyClick(edit, Qt::Key_Tab);
}

// The main window on node 出版类 with one line (数量 1, 售价 10), shown and active.
struct OrderWindow {
    TestEnv env{QDate(2024, 5, 3)};
    std::unique_ptr<TForm1> form;

    OrderWindow()
    {
        seed(env);
        env.exec(QStringLiteral("INSERT INTO cust_sp (psid, 客户名称, 类型, 数量, 售价, 份数, 金额) VALUES "
                                "(1, '出版类', '出图', 1, 10, 1, 10)"));
        env.loginAs();
        form = std::make_unique<TForm1>(env.session());
        form->prepareAfterLogin();
        form->show();
        QApplication::setActiveWindow(form.get());
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the main window did not become active");
    }

    DataGrid* grid() const { return form->linesPanel()->grid(); }
    QLineEdit* copies() const
    {
        return qobject_cast<QLineEdit*>(form->headerPanel()->control(QStringLiteral("对外份数")));
    }

    // Types into the 数量 cell of the line without leaving the cell editor.
    void typeQuantity(const QString& text)
    {
        grid()->setFocus();
        grid()->setCurrentCell(0, QStringLiteral("数量"));
        grid()->editCurrentCell();
        QLineEdit* editor = grid()->cellEditor();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    // Types into 对外份数 and stays in the field.
    void typeCopies(const QString& text)
    {
        copies()->setFocus();
        QVERIFY(copies()->hasFocus());
        QTest::keyClicks(copies(), text);
    }

    // Runs a command of the main window as the user gives it.
    void run(const QString& command)
    {
        if (command == QStringLiteral("关闭 &X")) {
            // (The windows opened from the menus have close buttons of the same name.)
            QWidget* corner = form->pageControl()->cornerWidget();
            QTest::mouseClick(corner->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
        } else if (command == QStringLiteral("title bar")) {
            form->close(); // the close box sends the same close event
        } else if (command == QStringLiteral("以后打印&L")) {
            QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("printLaterButton")), Qt::LeftButton);
        } else if (command == QStringLiteral("帮助")) {
            form->xtpop()->actions()[0]->trigger();
        } else if (command == QStringLiteral("数据备份")) {
            // The backup window is modal: note what the database holds while it is open, then close it.
            QTimer::singleShot(0, form.get(), [this] {
                quantityWhileBackupOpen = env.scalar(QStringLiteral("SELECT 数量 FROM cust_sp"));
                if (QWidget* w = QApplication::activeModalWidget())
                    w->close();
            });
            form->menuAction(QStringLiteral("Tsjbk_form"))->trigger();
        } else if (command == QStringLiteral("another node")) {
            QTreeWidget* tree = form->treePanel()->tree();
            const QRect rect = tree->visualItemRect(form->treePanel()->itemFor(2));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        } else if (command == QStringLiteral("Tab")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else {
            QFAIL(qPrintable(command));
        }
    }

    QVariant quantityWhileBackupOpen;
};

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

        // Tab walks the header in reading order: 审批单号 comes before the date.
        auto* spno = qobject_cast<QLineEdit*>(header->control(QStringLiteral("审批单号")));
        QWidget* shdno = form.shdno();
        shdno->setFocus();
        for (QWidget* next :
             {static_cast<QWidget*>(spno), static_cast<QWidget*>(header->kpdate()),
              header->findChild<QWidget*>(QStringLiteral("kp")), header->control(QStringLiteral("项目编号"))}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }

        // Fill the header with Enter.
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
        // Typing into the capitals box changes nothing: it is what the form stores.
        QTest::keyClicks(form.jedx(), QStringLiteral("abc"));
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
        QCOMPARE(items, QStringList({u"增加"_s, u"删除"_s, u"修改"_s, u"-"_s, u"全部删除"_s}));
    }

    // A quantity typed into the lines grid is written before any command that
    // leaves or acts on the order, also when the command's button never takes the focus.
    void typedLineIsWrittenBeforeEachCommand_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("written"); // where the typed quantity must be in the database
        QTest::newRow("close button") << "关闭 &X"
                                      << "SELECT 数量 FROM cust_sp";
        QTest::newRow("close box") << "title bar"
                                   << "SELECT 数量 FROM cust_sp";
        QTest::newRow("issue") << "以后打印&L"
                               << "SELECT 数量 FROM shdsp";
        QTest::newRow("menu") << "帮助"
                              << "SELECT 数量 FROM cust_sp";
        QTest::newRow("backup") << "数据备份"
                                << "SELECT 数量 FROM cust_sp";
        QTest::newRow("another node") << "another node"
                                      << "SELECT 数量 FROM cust_sp";
    }
    void typedLineIsWrittenBeforeEachCommand()
    {
        QFETCH(QString, command);
        QFETCH(QString, written);
        OrderWindow w;
        w.typeQuantity(QStringLiteral("5"));
        w.run(command);
        QCOMPARE(w.env.scalar(written).toDouble(), 5.0);
        for (const ScriptedDialogs::Shown& shown : w.env.dialogs().shown)
            QVERIFY2(shown.kind != QStringLiteral("error"), qPrintable(shown.text));
        if (command == QStringLiteral("数据备份"))
            QCOMPARE(w.quantityWhileBackupOpen.toDouble(), 5.0);
        if (command == QStringLiteral("关闭 &X") || command == QStringLiteral("title bar")) {
            // The day's copy, made at close, holds the quantity as well.
            QVERIFY(!w.form->isVisible());
            const QString file = w.env.dir() + QStringLiteral("/数据备份/20240503/") + backup::fileName(w.env.db());
            QVERIFY(QFileInfo::exists(file));
            if (w.env.serverUri().isEmpty()) {
                auto copy = Database::openSqlite(file);
                QCOMPARE(copy->scalar(QStringLiteral("SELECT 数量 FROM cust_sp")).toDouble(), 5.0);
            }
        }
    }

    // Text in a number field is refused once, with a message that names the
    // field; the field keeps the text and the focus, and the command stops.
    void refusedNumberStopsTheCommand_data()
    {
        QTest::addColumn<QString>("where"); // header: 对外份数; lines: the 数量 cell
        QTest::addColumn<QString>("command");
        for (const QString& command :
             {QStringLiteral("Tab"), QStringLiteral("another node"), QStringLiteral("关闭 &X"),
              QStringLiteral("title bar"), QStringLiteral("以后打印&L"), QStringLiteral("帮助")}) {
            QTest::addRow("header, %s", qPrintable(command)) << "header" << command;
            QTest::addRow("lines, %s", qPrintable(command)) << "lines" << command;
        }
    }
    void refusedNumberStopsTheCommand()
    {
        QFETCH(QString, where);
        QFETCH(QString, command);
        OrderWindow w;
        const bool inHeader = where == QStringLiteral("header");
        if (inHeader)
            w.typeCopies(QStringLiteral("abc"));
        else
            w.typeQuantity(QStringLiteral("abc"));
        w.run(command);
        QCoreApplication::processEvents();

        const QString message = inHeader ? QStringLiteral("“对外份数”只能填写整数，“abc”不是整数。")
                                         : QStringLiteral("“数量”只能填写数字，“abc”不是数字。");
        QCOMPARE(w.env.dialogs().texts(), QStringList{message});
        QCOMPARE(w.env.dialogs().last()->kind, QStringLiteral("error"));
        QLineEdit* field = inHeader ? w.copies() : w.grid()->cellEditor();
        QVERIFY(field);
        QTRY_VERIFY(field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("abc"));
        // The command did not happen.
        QVERIFY(w.form->isVisible());
        QCOMPARE(w.form->treePanel()->currentPsid(), 1);
        QCOMPARE(w.form->headerPanel()->khmc()->text(), QStringLiteral("出版类"));
        QCOMPARE(w.env.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 2); // the seeded forms only
        QCOMPARE(w.env.dialogs().shown.size(), 1); // the help document was not opened

        // Corrected, the next command goes through.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("3"));
        w.run(QStringLiteral("another node"));
        QCOMPARE(w.form->treePanel()->currentPsid(), 2);
        QCOMPARE(w.env
                     .scalar(inHeader ? QStringLiteral("SELECT 对外份数 FROM cust WHERE psid = 1")
                                      : QStringLiteral("SELECT 数量 FROM cust_sp"))
                     .toInt(),
                 3);
    }

    // The lines grid's own keys: Down below the last line, Enter, Delete.
    void linesGridKeys()
    {
        OrderWindow w;
        DataGrid* grid = w.grid();
        RecordTableModel* model = w.form->linesPanel()->model();
        const auto stored = [&] { return w.env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust_sp")).toInt(); };
        grid->setFocus();
        grid->setCurrentCell(0, QStringLiteral("数量"));

        // Down on the last line starts a new one; left untouched, it goes away again.
        QTest::keyClick(grid->view(), Qt::Key_Down);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(model->value(1, QStringLiteral("份数")).toInt(), 1);
        QCOMPARE(model->value(1, QStringLiteral("金额")).toDouble(), 0.0);
        QTest::keyClick(grid->view(), Qt::Key_Up);
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(stored(), 1);

        // Typed into, it is written for the node when the focus leaves the grid:
        // Enter in the cell editor commits and goes on to the next control.
        QTest::keyClick(grid->view(), Qt::Key_Down);
        QTest::keyClicks(grid->view(), QStringLiteral("2"));
        QVERIFY(grid->cellEditor());
        QTest::keyClick(grid->cellEditor(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w.form->jedx());
        QCOMPARE(stored(), 2);
        QSqlQuery last =
            w.env.db().exec(QStringLiteral("SELECT 客户名称, psid, 数量, 份数 FROM cust_sp ORDER BY id DESC"));
        QVERIFY(last.next());
        QCOMPARE(last.value(0).toString(), QStringLiteral("出版类"));
        QCOMPARE(last.value(1).toInt(), 1);
        QCOMPARE(last.value(2).toDouble(), 2.0);
        QCOMPARE(last.value(3).toDouble(), 1.0);
        QCOMPARE(w.form->jedx()->text(), QStringLiteral("人民币壹拾圆整"));

        // With the grid focused, Enter goes from column to column and from the last back to the first.
        grid->setFocus();
        const QStringList fields = grid->visibleFields();
        grid->setCurrentCell(1, fields.last());
        QTest::keyClick(grid->view(), Qt::Key_Return);
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(grid->currentField(), fields.first());
        QTest::keyClick(grid->view(), Qt::Key_Return);
        QCOMPARE(grid->currentField(), fields.at(1));
        QVERIFY(grid->view()->hasFocus());

        // The delete key asks first; No keeps the line.
        QTest::keyClick(grid->view(), Qt::Key_Delete);
        QCOMPARE(w.env.dialogs().last()->text, QStringLiteral("您是否确定要删除这笔记录吗?"));
        QCOMPARE(w.env.dialogs().last()->kind, QStringLiteral("question"));
        QCOMPARE(stored(), 2);
        w.env.dialogs().answers.enqueue(true);
        QTest::keyClick(grid->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(stored(), 1);
        QCOMPARE(grid->rowCount(), 1);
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
        env.addFault(QStringLiteral("locked"), QStringLiteral("UPDATE"), QStringLiteral("cust_sp"),
                     QStringLiteral("database is locked"));
        lines.model()->setValue(0, QStringLiteral("数量"), 3);
        QVERIFY(!lines.postPending());
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("error"));
        QCOMPARE(lines.model()->value(0, QStringLiteral("金额")).toDouble(), 30.0);
        QVERIFY(lines.model()->isPending(0));
        env.dropFault(QStringLiteral("locked"), QStringLiteral("cust_sp"));
        QVERIFY(lines.postPending());
        QCOMPARE(env.scalar(QStringLiteral("SELECT 金额 FROM cust_sp")).toDouble(), 30.0);
    }
};

QTEST_MAIN(TestWorkingOrder)
#include "test_working_order.moc"
