/*
 * Widget tests for the forms windows: the records panel with its search box, date range, state
 * filter, footers and lines grid; the record window TcxxgForm in viewing and editing; and the
 * column settings window Tsetlm_Form. Each test builds a fresh TestEnv, logs in with the right it
 * needs, seeds forms through addForms or raw SQL, then drives widgets found by object name and
 * checks both what they show and what ends up in shd and shdsp. Messages go through env.dialogs(),
 * which records each shown text and answers confirmations from a queue, so refusals are checked by
 * their text and no dialog blocks the run.
 */
#include "common/FormsFixture.h"

#include "data/FormTextIndex.h"
#include "forms/widgets/FormLinesGrid.h"
#include "forms/widgets/FormRecordsPanel.h"
#include "forms/widgets/TcxxgForm.h"
#include "forms/widgets/Tsetlm_Form.h"
#include "models/LazyQueryModel.h"
#include "models/RecordTableModel.h"
#include "ui/DataGrid.h"
#include "ui/DateBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

using namespace formsfixture;

namespace {

// kA and kB fall in May 2024 and kC on 1 June, which is what the date range checks below rely on.
const QString kA = QStringLiteral("20240500001");
const QString kB = QStringLiteral("20240500002");
const QString kC = QStringLiteral("20240600001");

void addForms(TestEnv& env)
{
    addForm(env, {{u"送货单号"_s, kA},
                  {u"客户名称"_s, u"出版类"_s},
                  {u"日期"_s, u"2024年05月01日"_s},
                  {u"日期2"_s, QDate(2024, 5, 1)},
                  {u"工程名称"_s, u"大楼"_s},
                  {u"状态"_s, u"未打印"_s},
                  {u"总金额"_s, 9.0},
                  {u"开单人员"_s, u"张三"_s}});
    addFormLine(env, kA,
                {{u"id"_s, 1},
                 {u"类型"_s, u"出图"_s},
                 {u"制作方式"_s, u"蓝图"_s},
                 {u"规格型号"_s, u"A1"_s},
                 {u"数量"_s, 1.0},
                 {u"售价"_s, 4.0},
                 {u"份数"_s, 1},
                 {u"金额"_s, 4.0}});
    // This line carries only amounts, so the lines footer of kA sums 4 + 5 = 9.00.
    addFormLine(env, kA, {{u"id"_s, 2}, {u"数量"_s, 1.0}, {u"售价"_s, 5.0}, {u"份数"_s, 1}, {u"金额"_s, 5.0}});
    addForm(env, {{u"送货单号"_s, kB},
                  {u"客户名称"_s, u"出版类"_s},
                  {u"日期"_s, u"2024年05月31日"_s},
                  {u"日期2"_s, QDate(2024, 5, 31)},
                  {u"工程名称"_s, u"桥梁"_s},
                  {u"状态"_s, u"已打印"_s},
                  {u"总金额"_s, 20.5},
                  {u"委托单位"_s, u"设计院"_s}});
    addFormLine(env, kB, {{u"id"_s, 1}, {u"数量"_s, 2.0}, {u"售价"_s, 10.25}, {u"份数"_s, 1}, {u"金额"_s, 20.5}});
    addForm(env, {{u"送货单号"_s, kC},
                  {u"客户名称"_s, u"出图类"_s},
                  {u"日期"_s, u"2024年06月01日"_s},
                  {u"日期2"_s, QDate(2024, 6, 1)},
                  {u"工程名称"_s, u"隧道"_s},
                  {u"状态"_s, u"已收款"_s},
                  {u"总金额"_s, 5.0}});
}

// A missing object name stops the run through qFatal instead of returning null, so a renamed
// widget fails right here rather than crashing later on a null pointer.
template <typename T>
T* find(QWidget& root, const QString& name)
{
    T* w = root.findChild<T*>(name);
    if (!w)
        qFatal("no widget %s", qPrintable(name));
    return w;
}

// Items are matched by their full text, accelerator included, e.g. "已作废 &F"; the return after
// qFatal only satisfies the compiler.
QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    qFatal("no menu item %s", qPrintable(text));
    return nullptr;
}

// Reads 送货单号 of every row the records model holds, in the order shown; on a long list that is only
// the rows fetched so far.
QStringList listed(FormRecordsPanel& panel)
{
    QStringList out;
    for (int r = 0; r < panel.recordsModel()->rowCount(); ++r)
        out << panel.recordsModel()->value(r, QStringLiteral("送货单号")).toString();
    return out;
}

// Reads the stored 状态 straight from shd, so the checks do not depend on the panel's model having
// been read again.
QString state(TestEnv& env, const QString& number)
{
    return env.scalar(QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = :n"), {{u":n"_s, number}}).toString();
}

} // namespace

class TestFormWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A search delay of 0 makes each change to a filter box apply at once, so the list can be
    // checked right after setText. In the 出版类 node kB comes before kA: it has the later date and
    // the higher number.
    void recordsListSearchAndFooter()
    {
        TestEnv env;
        env.loginAs();
        addForms(env);
        FormRecordsPanel panel(env.session());
        panel.setSearchDelay(0);
        panel.showNode(QStringLiteral("出版类"));
        QCOMPARE(listed(panel), (QStringList{kB, kA}));
        // 20.5 + 9 gives 29.50 with two decimals; the 状态 column's footer holds the caption 合计：.
        QCOMPARE(panel.recordsGrid()->footerText(QStringLiteral("总金额")), QStringLiteral("29.50"));
        QCOMPARE(panel.recordsGrid()->footerText(QStringLiteral("状态")), QStringLiteral("合计："));
        // The lines grid follows the current row, which is the first listed form, kB.
        QCOMPARE(panel.linesGrid()->number(), kB);

        // The search is not held to the 出版类 node: kC matches through its project 隧道, and clearing
        // the box lists all three forms.
        find<QLineEdit>(panel, u"searchEdit"_s)->setText(QStringLiteral("隧"));
        QCOMPARE(listed(panel), QStringList{kC});
        find<QLineEdit>(panel, u"searchEdit"_s)->clear();
        QCOMPARE(listed(panel), (QStringList{kC, kB, kA}));
        find<QLineEdit>(panel, u"startDateBox"_s)->setText(QStringLiteral("2024/5/1"));
        QCOMPARE(listed(panel).size(), 3); // one date alone is no range
        // The range includes both ends: kA on 5/1 and kB on 5/31 are listed, kC on 6/1 is not.
        find<QLineEdit>(panel, u"endDateBox"_s)->setText(QStringLiteral("2024/5/31"));
        QCOMPARE(listed(panel), (QStringList{kB, kA}));
        // With the state filter only kA is left; its two lines load and their footer is 4 + 5 =
        // 9.00.
        find<QLineEdit>(panel, u"stateFilter"_s)->setText(QStringLiteral("未打印"));
        QCOMPARE(listed(panel), QStringList{kA});
        QCOMPARE(panel.linesGrid()->model()->rowCount(), 2);
        QCOMPARE(panel.linesGrid()->grid()->footerText(QStringLiteral("金额")), QStringLiteral("9.00"));

        find<QLineEdit>(panel, u"stateFilter"_s)->clear();
        // 2024/5/32 is not a date: the label names the text, and the range is dropped, so all
        // three forms are listed again.
        find<QLineEdit>(panel, u"endDateBox"_s)->setText(QStringLiteral("2024/5/32"));
        QVERIFY(!find<QLabel>(panel, u"dateProblemLabel"_s)->isHidden());
        QVERIFY(find<QLabel>(panel, u"dateProblemLabel"_s)->text().contains(QStringLiteral("2024/5/32")));
        QCOMPARE(listed(panel).size(), 3);

        // Title sorting by 总金额, twice: largest first.
        panel.recordsModel()->sort(panel.recordsModel()->fieldIndex(QStringLiteral("总金额")), Qt::DescendingOrder);
        // Totals 20.5, 9 and 5 give kB, kA, kC.
        QCOMPARE(listed(panel), (QStringList{kB, kA, kC}));
    }

    // More forms than one page: the first page shows at once, the rest and
    // the footer's sum follow without moving the current row.
    void longListGetsItsFooterLater()
    {
        TestEnv env;
        env.loginAs();
        // 250 forms numbered 20240500001 to 20240500250: for x = 7, CAST(10007) is "10007" and
        // SUBSTR from 2 gives "0007". Each is worth 2.0 and its project is 大楼 followed by x.
        env.db().execRaw(QStringLiteral(
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 250) "
            "INSERT INTO shd (送货单号, 客户名称, 工程名称, 状态, 总金额) "
            "SELECT '2024050' || SUBSTR(CAST(10000 + x AS TEXT), 2), '出版类', '大楼' || x, '未打印', 2.0 FROM c"));
        // Written past the program: the search index is built anew.
        {
            Transaction tx(env.db());
            formtextindex::rebuild(env.db());
            tx.commit();
        }
        FormRecordsPanel panel(env.session());
        panel.setSearchDelay(0);
        find<QLineEdit>(panel, u"searchEdit"_s)->setText(QStringLiteral("大楼"));
        // The first page of 100 rows is there as soon as setText returns, with row 0 current,
        // while the footer is still empty.
        QCOMPARE(panel.recordsGrid()->currentRow(), 0);
        const QString first = panel.currentNumber();
        QCOMPARE(panel.recordsModel()->rowCount(), 100);
        QCOMPARE(panel.recordsGrid()->footerText(QStringLiteral("总金额")), QString()); // still counting
        // QTRY waits for the other 150 rows; the footer then reads 250 × 2.0 = 500.00, and the
        // current row and form stay as they were.
        QTRY_COMPARE(panel.recordsModel()->rowCount(), 250);
        QCOMPARE(panel.recordsGrid()->footerText(QStringLiteral("总金额")), QStringLiteral("500.00"));
        QCOMPARE(panel.recordsGrid()->currentRow(), 0);
        QCOMPARE(panel.currentNumber(), first);
    }

    // Every grid of the forms shows amounts with two decimals and dates as short dates.
    void gridsShowAmountsAndShortDates()
    {
        TestEnv env;
        env.loginAs();
        addForms(env);
        // 完成日期 is stored with a time of day; grids and the record window show it as 2024/5/20,
        // without leading zeros or the time.
        env.exec(u"UPDATE shd SET 完成日期 = '2024-05-20 00:00:00' WHERE 送货单号 = :n"_s, {{u":n"_s, kA}});
        FormRecordsPanel panel(env.session());
        panel.showAll();
        panel.selectNumber(kA);
        DataGrid* records = panel.recordsGrid();
        const int row = records->currentRow();
        QCOMPARE(records->displayText(row, QStringLiteral("完成日期")), QStringLiteral("2024/5/20"));
        QCOMPARE(records->displayText(row, QStringLiteral("总金额")), QStringLiteral("9.00"));

        TcxxgForm w(env.session());
        QVERIFY(w.load(kA));
        // The panel's lines grid and the record window's lines grid both show kA's first line as
        // 4.00 and its footer as 9.00.
        for (DataGrid* lines : {panel.linesGrid()->grid(), w.linesGrid()->grid()}) {
            QCOMPARE(lines->displayText(0, QStringLiteral("金额")), QStringLiteral("4.00"));
            QCOMPARE(lines->footerText(QStringLiteral("金额")), QStringLiteral("9.00"));
        }
        QCOMPARE(find<QLineEdit>(w, u"完成日期"_s)->text(), QStringLiteral("2024/5/20"));
    }

    void enterMovesFromStartToEndDate()
    {
        TestEnv env;
        FormRecordsPanel panel(env.session());
        // Focus and key events need a shown, active window; QTRY waits until the focus has
        // actually arrived.
        panel.show();
        QApplication::setActiveWindow(&panel);
        auto* start = find<QLineEdit>(panel, u"startDateBox"_s);
        start->setFocus();
        QTRY_VERIFY(start->hasFocus());
        QTest::keyClick(start, Qt::Key_Return);
        QTRY_VERIFY(find<QLineEdit>(panel, u"endDateBox"_s)->hasFocus());
    }

    void enterOnARowOpensTheRecordWindow()
    {
        TestEnv env;
        env.loginAs();
        addForms(env);
        FormRecordsPanel panel(env.session());
        panel.showAll();
        panel.show();
        QApplication::setActiveWindow(&panel);
        panel.selectNumber(kB);
        QWidget* view = panel.recordsGrid()->view();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QString opened;
        // The zero-delay timer runs inside the modal window's own event loop once Return opens it:
        // it notes the window's number and closes it with Escape. If no TcxxgForm is modal, opened
        // stays empty and the check below fails.
        QTimer::singleShot(0, this, [&] {
            auto* w = qobject_cast<TcxxgForm*>(QApplication::activeModalWidget());
            if (!w)
                return;
            opened = w->number();
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(opened, kB);
        // After the window closes, the selection is still on kB.
        QCOMPARE(panel.currentNumber(), kB);
    }

    void statusMenuUnderRights()
    {
        TestEnv env;
        // 会计 with the right 财务: 已作废 needs 管理 and is refused with kB left 已打印, while 已过账 is allowed
        // for 财务.
        env.loginAs(QStringLiteral("会计"), QStringLiteral("财务"));
        addForms(env);
        FormRecordsPanel panel(env.session());
        panel.showNode(QStringLiteral("出版类"));
        panel.selectNumber(kB);
        menuAction(panel.statusMenu(), QStringLiteral("已作废 &F"))->trigger();
        QCOMPARE(env.dialogs().texts(), QStringList{u"管理权限才能将审批单改为已作废状态,!"_s});
        QCOMPARE(state(env, kB), QStringLiteral("已打印"));
        menuAction(panel.statusMenu(), QStringLiteral("已过账 &G"))->trigger();
        QCOMPARE(state(env, kB), QStringLiteral("已过账"));
        // The list is read again and the form stays selected.
        QCOMPARE(panel.currentNumber(), kB);
        // Row 0 is kB, since the node lists it before kA.
        QCOMPARE(panel.recordsModel()->value(0, QStringLiteral("状态")).toString(), QStringLiteral("已过账"));
        menuAction(panel.statusMenu(), QStringLiteral("删除   &D"))->trigger();
        // kB is no longer 未打印, so the delete item refuses.
        QCOMPARE(env.dialogs().texts().last(), QStringLiteral("审批单不是未打印状态，不能删除审批单!"));
    }

    void linesPopupRefusesAndUnlocks()
    {
        TestEnv env;
        env.loginAs(QStringLiteral("开单"), QStringLiteral("操作"));
        addForms(env);
        FormRecordsPanel panel(env.session());
        panel.showNode(QStringLiteral("出版类"));
        FormLinesGrid* lines = panel.linesGrid();

        // Modify on an 已打印 form is refused and the lines grid stays locked.
        panel.selectNumber(kB); // 已打印
        lines->modifyAction()->trigger();
        QCOMPARE(env.dialogs().texts(), QStringList{u"审批单不是未打印状态，不能再修改!"_s});
        QVERIFY(lines->isLocked());

        panel.selectNumber(kA); // 未打印
        const auto storedLines = [&] {
            return env.scalar(u"SELECT COUNT(*) FROM shdsp WHERE 送货单号 = :n"_s, {{u":n"_s, kA}}).toInt();
        };
        RecordTableModel* m = lines->model();
        // "增加" starts a line without writing it; moving off it untouched leaves nothing.
        lines->addAction()->trigger();
        QVERIFY(!lines->isLocked());
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(lines->grid()->currentRow(), 2);
        QCOMPARE(storedLines(), 2);
        QVERIFY(!lines->hasPending());
        lines->grid()->setCurrentCell(0);
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(storedLines(), 2);

        lines->addAction()->trigger();
        QCOMPARE(m->rowCount(), 3);
        const int row = 2;
        // 金额 follows 数量 × 售价 × 份数 = 3 × 2.5 × 2 = 15. post writes the line with id 3, the next
        // after 1 and 2, and copies the form's 客户名称 into it.
        m->setData(m->index(row, m->fieldIndex(QStringLiteral("数量"))), 3.0);
        m->setData(m->index(row, m->fieldIndex(QStringLiteral("售价"))), 2.5);
        m->setData(m->index(row, m->fieldIndex(QStringLiteral("份数"))), 2);
        QCOMPARE(m->value(row, QStringLiteral("金额")).toDouble(), 15.0);
        QVERIFY(lines->post());
        QCOMPARE(env.scalar(u"SELECT 金额 FROM shdsp WHERE 送货单号 = :n AND id = 3"_s, {{u":n"_s, kA}}).toDouble(),
                 15.0);
        QCOMPARE(env.scalar(u"SELECT 客户名称 FROM shdsp WHERE 送货单号 = :n AND id = 3"_s, {{u":n"_s, kA}}).toString(),
                 QStringLiteral("出版类"));
        QCOMPARE(m->value(row, QStringLiteral("id")).toInt(), 3);

        // The queued true answers the confirmation, and the line just written is deleted, which
        // leaves two.
        env.dialogs().answers.enqueue(true);
        lines->deleteAction()->trigger();
        QCOMPARE(env.dialogs().texts().last(), QStringLiteral("您真的要删除这个商品吗?"));
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM shdsp WHERE 送货单号 = :n"_s, {{u":n"_s, kA}}).toInt(), 2);

        // Entering the records grid locks the lines again, and drops a line
        // started and left untouched.
        lines->addAction()->trigger();
        QCOMPARE(m->rowCount(), 3);
        // Emitting entered() stands for the user moving into the records grid.
        Q_EMIT panel.recordsGrid()->entered();
        QVERIFY(lines->isLocked());
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(storedLines(), 2);
    }

    void reprintMarksPrintedThenPrints()
    {
        TestEnv env;
        env.loginAs(QStringLiteral("开单"), QStringLiteral("操作"));
        addForms(env);
        FormRecordsPanel panel(env.session());
        QStringList printed;
        // Printing is replaced by a recorder of number, template caption and the state stored at
        // print time, so it shows that the state was changed before printing.
        panel.setPrintStoredForm([&](const QString& n, const QString& t) {
            printed << n + QLatin1Char('|') + t + QLatin1Char('|') + state(env, n);
        });
        panel.showAll();
        panel.selectNumber(kC); // 已收款
        find<QPushButton>(panel, u"reprintWorkOrderButton"_s)->click();
        // kC was 已收款; by the time it is printed it reads 已打印.
        QCOMPARE(printed, QStringList{kC + QStringLiteral("|出版工程单|已打印")});

        // A template that cannot be read: told so, and the form keeps its state.
        QFile::remove(env.dir() + QStringLiteral("/送货单.fr3"));
        const QString before = state(env, kA);
        panel.selectNumber(kA);
        find<QPushButton>(panel, u"reprintDeliveryButton"_s)->click();
        // With the template gone nothing is printed, the state is unchanged, and the message names
        // the file.
        QCOMPARE(state(env, kA), before);
        QCOMPARE(printed.size(), 1);
        QVERIFY(env.dialogs().last()->text.contains(QStringLiteral("送货单.fr3")));
    }

    void recordWindowModesAndSave()
    {
        TestEnv env;
        env.loginAs(QStringLiteral("会计"), QStringLiteral("财务"));
        addForms(env);
        TcxxgForm w(env.session());
        QVERIFY(w.load(kA));
        // 会计 with 财务 may only view: the edit and save buttons are disabled.
        QVERIFY(!w.editButton()->isEnabled());
        QVERIFY(!w.saveButton()->isEnabled());
        // Viewing: the fields are read-only, not disabled, so long texts can be scrolled and copied.
        for (const char* f : {"工程名称", "客户名称", "送货单号", "完成日期", "开单人员"}) {
            QVERIFY2(find<QLineEdit>(w, QString::fromUtf8(f))->isEnabled() &&
                         find<QLineEdit>(w, QString::fromUtf8(f))->isReadOnly(),
                     f);
        }
        QCOMPARE(find<QLineEdit>(w, u"工程名称"_s)->cursorPosition(), 0);
        QVERIFY(find<QComboBox>(w, u"出版批次"_s)->isEnabled());
        QVERIFY(find<QComboBox>(w, u"出版批次"_s)->lineEdit()->isReadOnly());
        QCOMPARE(find<QLineEdit>(w, u"工程名称"_s)->text(), QStringLiteral("大楼"));
        // 日期2 shows as yyyy-MM-dd, unlike the short dates of the grids.
        QCOMPARE(find<QLineEdit>(w, u"日期2"_s)->text(), QStringLiteral("2024-05-01"));

        // Logged in again with the defaults; kB is 已打印, so editing it is refused and the window
        // stays in viewing.
        env.loginAs();
        QVERIFY(w.load(kB));
        w.editButton()->click();
        QCOMPARE(env.dialogs().texts(), QStringList{u"审批单不是未打印状态，不能修改资料!"_s});
        QVERIFY(!w.isEditing());
        env.dialogs().clear();

        // On 未打印 kA editing opens the fields, but 送货单号 stays read-only.
        QVERIFY(w.load(kA));
        w.editButton()->click();
        QVERIFY(w.isEditing());
        QVERIFY(!find<QLineEdit>(w, u"工程名称"_s)->isReadOnly());
        QVERIFY(!find<QComboBox>(w, u"出版批次"_s)->lineEdit()->isReadOnly());
        QVERIFY(find<QLineEdit>(w, u"送货单号"_s)->isReadOnly());
        find<QLineEdit>(w, u"工程名称"_s)->setText(QStringLiteral("新大楼"));
        RecordTableModel* m = w.linesGrid()->model();
        // 数量 2 on the first line gives 2 × 4 = 8; saving stores 8 + 5 = 13 as the total and
        // 人民币壹拾叁圆整 as its capitals.
        m->setData(m->index(0, m->fieldIndex(QStringLiteral("数量"))), 2.0);
        QCOMPARE(m->value(0, QStringLiteral("金额")).toDouble(), 8.0);
        w.saveButton()->click();
        QCOMPARE(env.dialogs().texts(), QStringList{u"资料已保存！"_s});
        QVERIFY(!w.isEditing());
        QCOMPARE(env.scalar(u"SELECT 总金额 FROM shd WHERE 送货单号 = :n"_s, {{u":n"_s, kA}}).toDouble(), 13.0);
        QCOMPARE(env.scalar(u"SELECT 大写金额 FROM shd WHERE 送货单号 = :n"_s, {{u":n"_s, kA}}).toString(),
                 QStringLiteral("人民币壹拾叁圆整"));
        QCOMPARE(env.scalar(u"SELECT 工程名称 FROM shd WHERE 送货单号 = :n"_s, {{u":n"_s, kA}}).toString(),
                 QStringLiteral("新大楼"));
        // Opening the window does not touch 完成日期.
        QVERIFY(env.scalar(u"SELECT 完成日期 FROM shd WHERE 送货单号 = :n"_s, {{u":n"_s, kA}}).isNull());
    }

    // Closing writes only what was changed: the stored total, which differs
    // from the lines' sum here, shows whether the form was written.
    void recordWindowCloseWritesOnlyChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("project");
        // The stored total is set to 99 while the lines sum to 9. Closing untouched keeps 99; a
        // header change writes the form with its total from the lines, 4 + 5 = 9; a line change of
        // 数量 to 2 gives 8 + 5 = 13. 完成日期 survives every case, and no message is shown.
        QTest::newRow("nothing changed") << "" << 99.0 << "大楼";
        QTest::newRow("a header field") << "header" << 9.0 << "新大楼";
        QTest::newRow("a line") << "line" << 13.0 << "大楼";
    }
    void recordWindowCloseWritesOnlyChanges()
    {
        QFETCH(QString, change);
        QFETCH(double, total);
        QFETCH(QString, project);
        TestEnv env;
        env.loginAs();
        addForms(env);
        env.exec(u"UPDATE shd SET 总金额 = 99, 完成日期 = '2024-05-20 00:00:00' WHERE 送货单号 = :n"_s,
                 {{u":n"_s, kA}});
        TcxxgForm w(env.session());
        QVERIFY(w.load(kA));
        w.editButton()->click();
        QVERIFY(w.isEditing());
        if (change == QLatin1String("header"))
            find<QLineEdit>(w, u"工程名称"_s)->setText(QStringLiteral("新大楼"));
        if (change == QLatin1String("line")) {
            RecordTableModel* m = w.linesGrid()->model();
            m->setData(m->index(0, m->fieldIndex(QStringLiteral("数量"))), 2.0);
        }
        find<QPushButton>(w, u"closeButton"_s)->click();
        QCOMPARE(env.scalar(u"SELECT 总金额 FROM shd WHERE 送货单号 = :n"_s, {{u":n"_s, kA}}).toDouble(), total);
        QCOMPARE(env.scalar(u"SELECT 工程名称 FROM shd WHERE 送货单号 = :n"_s, {{u":n"_s, kA}}).toString(), project);
        // The date is read through the dialect, so the check holds whatever type the database
        // returns the column as.
        QCOMPARE(env.db().dialect().fromSqlDateTime(
                     env.scalar(u"SELECT 完成日期 FROM shd WHERE 送货单号 = :n"_s, {{u":n"_s, kA}})),
                 QDateTime(QDate(2024, 5, 20), QTime(0, 0)));
        QVERIFY(env.dialogs().shown.isEmpty());
    }

    void columnSettingsWindow()
    {
        TestEnv env;
        Tsetlm_Form w(env.session());
        QMap<QString, bool> applied;
        connect(&w, &Tsetlm_Form::settingsApplied, this, [&](const QMap<QString, bool>& m) { applied = m; });
        // The item code is shown until the shop unticks it: a scanned code shows.
        QVERIFY(w.checkBox(QStringLiteral("商品编号"))->isChecked());
        QCOMPARE(w.checkBox(QStringLiteral("商品编号"))->text(), QStringLiteral("商品编号/条码"));
        QVERIFY(!w.checkBox(QStringLiteral("采购单号"))->isChecked());
        w.checkBox(QStringLiteral("商品编号"))->setChecked(false);
        w.checkBox(QStringLiteral("采购单号"))->setChecked(true);
        w.checkBox(QStringLiteral("备注"))->setChecked(false);
        // BitBtn1 saves: it shows the message, emits the ticks through settingsApplied and stores
        // them in setlm as booleans read through fromSqlBool.
        find<QPushButton>(w, u"BitBtn1"_s)->click();
        QCOMPARE(env.dialogs().texts(), QStringList{u"设置已经保存！"_s});
        QVERIFY(!applied.value(QStringLiteral("商品编号")));
        QVERIFY(applied.value(QStringLiteral("采购单号")));
        QVERIFY(!Dialect::fromSqlBool(env.scalar(u"SELECT 商品编号 FROM setlm"_s)));
        QVERIFY(Dialect::fromSqlBool(env.scalar(u"SELECT 采购单号 FROM setlm"_s)));

        FormRecordsPanel panel(env.session());
        // Applied to a panel, 备注 is hidden, 金额 stays shown, and with 商品编号 unticked the grid has no
        // such column at all.
        panel.applyColumnSettings(applied);
        QVERIFY(!panel.linesGrid()->grid()->isColumnVisible(QStringLiteral("备注")));
        QVERIFY(panel.linesGrid()->grid()->isColumnVisible(QStringLiteral("金额")));
        QVERIFY(!panel.linesGrid()->grid()->column(QStringLiteral("商品编号")));
    }
};

// QTEST_MAIN rather than the GUI-less form, since these tests create widgets.
QTEST_MAIN(TestFormWindows)
#include "test_form_windows.moc"
