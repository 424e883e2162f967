/*
 * Drives the invoice windows through Qt Test the way a keyboard user would. Each test builds a
 * TestEnv with its database and dialog recorder, opens one window, and checks both the widgets and
 * the stored rows. The helpers in the anonymous namespace turn user actions into events: command
 * finds the button carrying an Alt shortcut, sends the keystroke to the focused widget and waits
 * for the button to come up; pick drives a pick list with F4 and Return; typeCell edits one grid
 * cell and leaves it with Tab. Answers to questions and file choices are queued on env.dialogs()
 * before the action that asks them, and the recorded messages and previews are read back
 * afterwards.
 */
#include "InvoiceFixture.h"
#include "common/GridTesting.h"
#include "common/TestSupport.h"
#include "masterdata/SellerWorkbook.h"

#include "invoices/InvoiceEditor.h"
#include "invoices/widgets/TForm2.h"
#include "invoices/widgets/TfpglForm.h"
#include "invoices/widgets/Tghdwform.h"
#include "invoices/widgets/TjsForm.h"
#include "invoices/widgets/TsetfpForm.h"
#include "printing/PreparedReport.h"
#include "ui/DateBox.h"
#include "ui/PickListEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using invoicefixture::line;

namespace {

// Shows the window and waits until it is the active one, so that key events sent afterwards reach
// it and focus widgets resolve inside it. A failing QVERIFY here returns only from this helper;
// the failure is recorded but the calling test keeps running.
void activate(QWidget& w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Types text as keys, also characters that no key of the ASCII table has.
void typeText(QWidget* w, const QString& text)
{
    // Each QChar goes out as its own click with Key_unknown and the character as text, so
    // characters outside the key table, such as Chinese names, arrive as typed input and not as a
    // key code.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Presses Alt and a letter where the focus is, as the user gives a command,
// and waits until the button it presses has come up again (a button clicks
// when it is released).
void command(QWidget& w, Qt::Key key)
{
    // If several visible buttons carry the same Alt shortcut, the last one found is used; hidden
    // buttons are skipped because their shortcut is inactive.
    QPushButton* button = nullptr;
    for (QPushButton* b : w.findChildren<QPushButton*>())
        if (b->isVisible() && b->shortcut() == QKeySequence(Qt::AltModifier | key))
            button = b;
    QVERIFY(button);
    // The keystroke goes to the focused widget, falling back to the window, so the shortcut is
    // resolved from where the user is, the same way a real Alt press would be.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
    QTest::keyClick(target, key, Qt::AltModifier);
    // Waiting for the button to be up again makes sure its clicked handler has run before the test
    // reads the results.
    QVERIFY(QTest::qWaitFor([button] { return !button->isDown(); }));
}

// Chooses a value from the pick list of a box with the keyboard.
void pick(PickListEdit* edit, const QString& value)
{
    edit->setFocus();
    // F4 opens the pick list; the QVERIFY fails the helper at once if the popup did not appear.
    QTest::keyClick(edit, Qt::Key_F4);
    QVERIFY(edit->isPopupVisible());
    QListWidget* list = edit->popupList();
    // An exact match is required, so "甲" would not select "甲公司"; a missing value is reported with
    // its text.
    const auto found = list->findItems(value, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(value));
    list->setCurrentItem(found.first());
    // Return both chooses the current item and closes the popup, which the next check confirms.
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!edit->isPopupVisible());
    // The window the list popped up from is the active one again.
    edit->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(edit->window()));
}

// Types a value into a cell of the lines grid and leaves the cell with Tab.
void typeCell(DataGrid* grid, int row, const QString& field, const QString& text)
{
    // Selects the cell by field name and opens its line editor; a read-only grid yields no editor
    // and the QVERIFY below stops the helper.
    grid->setCurrentCell(row, field);
    grid->editCurrentCell();
    QLineEdit* editor = grid->cellEditor();
    QVERIFY2(editor, qPrintable(field));
    // Selecting all first makes the typed text replace what the cell held instead of being added
    // to it.
    editor->selectAll();
    typeText(editor, text);
    // Tab leaves the cell, which commits the value and lets the grid recompute the derived
    // columns.
    QTest::keyClick(editor, Qt::Key_Tab);
}

// The child of that name; the test stops when the window has none.
template <typename W>
W* part(QWidget& w, const QString& name)
{
    // qFatal ends the whole test run instead of returning, because callers dereference the result
    // at once and a null child would crash them anyway.
    W* c = w.findChild<W*>(name);
    if (!c)
        qFatal("no child %s", qUtf8Printable(name));
    return c;
}

QString box(QWidget& w, const QString& name)
{
    // The current text of a named QLineEdit child, read through part so a missing box stops the
    // run.
    return part<QLineEdit>(w, name)->text();
}

} // namespace

// Window tests; each slot runs in its own TestEnv, so no data carries over from one test to the
// next.
class TestInvoiceWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A shop types an invoice with its buyer and seller and two lines, saves
    // it, and deletes it again, with the keyboard.
    void typeSaveAndDeleteAnInvoice()
    {
        TestEnv env;
        env.loginAs();
        // The buyer is stored before the form opens so that its pick list already contains it.
        InvoiceTables(env.db()).saveBuyer({{}, {u"甲公司"_s, u"9133A"_s, u"杭州 0571-1"_s, u"工行 001"_s}});
        // The UPDATE has no WHERE, so every 销货单位 row gets these details; the seller pick list
        // below then offers 澄砚图文 with tax id 9133Y.
        env.exec(u"UPDATE 销货单位 SET 单位名称 = '澄砚图文', 纳税人识别号 = '9133Y', 地址电话 = '杭州 0571-2', "
                 u"开户行及帐号 = '建行 002'"_s);
        TfpglForm form(env.session());
        activate(form);
        QCOMPARE(form.windowTitle(), u"发票管理"_s);

        // Alt+A starts a new invoice; its total shows 0.00 and its 备注 holds a single space.
        command(form, Qt::Key_A);
        QCOMPARE(box(form, u"小写金额"_s), u"0.00"_s);
        QCOMPARE(box(form, u"备注"_s), u" "_s);
        typeText(part<QLineEdit>(form, u"发票号码"_s), u"12345678"_s);
        typeText(part<DateBox>(form, u"开票日期"_s), u"2024-05-20"_s);
        // Picking the buyer and seller fills their other boxes, which the next two checks read
        // back (bank from the buyer, tax id from the seller).
        pick(part<PickListEdit>(form, u"购货单位名称"_s), u"甲公司"_s);
        pick(part<PickListEdit>(form, u"销货单位名称"_s), u"澄砚图文"_s);
        QCOMPARE(box(form, u"购货单位银行"_s), u"工行 001"_s);
        QCOMPARE(box(form, u"销货纳税人识别号"_s), u"9133Y"_s);

        DataGrid* grid = part<DataGrid>(form, u"detailGrid"_s);
        grid->setFocus();
        // Down from the grid moves onto the first line of the new invoice.
        QTest::keyClick(grid->view(), Qt::Key_Down); // the first line
        typeCell(grid, 0, u"货物应税名称"_s, u"晒图"_s);
        typeCell(grid, 0, u"数量"_s, u"10"_s);
        typeCell(grid, 0, u"单价"_s, u"10"_s);
        // 10 × 10 = 100.00 and 100 × 17 % = 17.00, shown in the next two checks.
        typeCell(grid, 0, u"税率"_s, u"17"_s);
        QCOMPARE(grid->displayText(0, u"金额"_s), u"100.00"_s);
        QCOMPARE(grid->displayText(0, u"税额"_s), u"17.00"_s);
        // Down from the last line appends a second one, so the current cell is placed on row 0
        // first and the view must have focus for the key to move rows.
        grid->setCurrentCell(0, u"税额"_s);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), Qt::Key_Down);
        QCOMPARE(grid->rowCount(), 2);
        typeCell(grid, 1, u"货物应税名称"_s, u"装订"_s);
        typeCell(grid, 1, u"数量"_s, u"5"_s);
        // 11.7 ÷ 1.17 gives 单价 10, then 5 × 10 = 50 and 50 × 17 % = 8.5; the header total is 100 +
        // 17 + 50 + 8.5 = 175.50.
        typeCell(grid, 1, u"其它4"_s, u"11.7"_s); // 单价 10
        typeCell(grid, 1, u"税率"_s, u"17"_s);
        QCOMPARE(grid->displayText(1, u"单价"_s), u"10"_s);
        QCOMPARE(box(form, u"小写金额"_s), u"175.50"_s);
        QCOMPARE(box(form, u"大写金额"_s), u"壹佰柒拾伍圆伍角整"_s);

        // Alt+S saves; the success message, the stored total and both stored lines are checked,
        // and the title grid now lists the new number.
        command(form, Qt::Key_S);
        QCOMPARE(env.dialogs().last()->text, u"资料保存成功!"_s);
        QCOMPARE(env.scalar(u"SELECT 小写金额 FROM title WHERE 发票号码 = 12345678"_s).toDouble(), 175.5);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM detail"_s).toInt(), 2);
        QCOMPARE(columnValues(part<DataGrid>(form, u"titleGrid"_s), u"发票号码"_s), QStringList{u"12345678"_s});

        // The yes answer is queued before Alt+D so the delete question is answered at once,
        // without a dialog waiting for input.
        env.dialogs().answers.enqueue(true);
        command(form, Qt::Key_D);
        QCOMPARE(env.dialogs().last()->text, u"您是否真的要删除这笔记录吗?"_s);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM title"_s).toInt(), 0);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM detail"_s).toInt(), 0);
        // With no invoice left, the header boxes are empty.
        QCOMPARE(box(form, u"购货单位名称"_s), QString());
    }

    // The paid box makes the lines read-only; unticking it frees them. The
    // copy is unpaid and has no number.
    void paidBoxAndCopy()
    {
        TestEnv env;
        env.loginAs(u"王会计"_s, u"财务"_s);
        // Two lines, 10 × 10 and 5 × 10, at the fixture rate, give the 175.50 total checked after
        // the copy.
        invoicefixture::store(env.db(), 77, u"甲公司"_s, {line(u"晒图"_s, 10, 10), line(u"装订"_s, 5, 10)});
        TfpglForm form(env.session());
        activate(form);
        DataGrid* grid = part<DataGrid>(form, u"detailGrid"_s);
        QCOMPARE(grid->rowCount(), 2);
        QVERIFY(!grid->isReadOnly());
        auto* paid = part<QCheckBox>(form, u"是否收款"_s);
        paid->setFocus();
        // Space ticks the paid box, which makes the lines grid read-only; opening a cell then
        // yields no editor.
        QTest::keyClick(paid, Qt::Key_Space);
        QVERIFY(grid->isReadOnly());
        grid->setCurrentCell(0, u"数量"_s);
        grid->editCurrentCell();
        QVERIFY(!grid->cellEditor());
        QTest::keyClick(paid, Qt::Key_Space);
        QVERIFY(!grid->isReadOnly());
        // Ticked again before saving, so the stored invoice is paid and the copy below can show
        // that it comes out unpaid.
        QTest::keyClick(paid, Qt::Key_Space);
        command(form, Qt::Key_S);

        // Alt+C copies the current invoice: number cleared, buyer and total kept, paid box cleared
        // and lines editable again.
        command(form, Qt::Key_C);
        QCOMPARE(box(form, u"发票号码"_s), QString());
        QCOMPARE(box(form, u"购货单位名称"_s), u"甲公司"_s);
        QCOMPARE(box(form, u"小写金额"_s), u"175.50"_s);
        QVERIFY(!paid->isChecked());
        QVERIFY(!grid->isReadOnly());
        QCOMPARE(grid->rowCount(), 2);
    }

    // Searching re-reads the list, newest first, over the seven columns.
    void searchBox()
    {
        TestEnv env;
        env.loginAs();
        // Two stored invoices; the list shows the newer one first and the form shows its buyer.
        invoicefixture::store(env.db(), 1, u"甲公司"_s, {});
        invoicefixture::store(env.db(), 2, u"乙公司"_s, {});
        TfpglForm form(env.session());
        activate(form);
        DataGrid* list = part<DataGrid>(form, u"titleGrid"_s);
        QCOMPARE(columnValues(list, u"发票号码"_s), (QStringList{u"2"_s, u"1"_s}));
        QCOMPARE(box(form, u"购货单位名称"_s), u"乙公司"_s);
        // Typing into the search box re-reads the list at once, without a command, and the form
        // follows the first row left.
        typeText(part<QLineEdit>(form, u"findEdit"_s), u"甲"_s);
        QCOMPARE(columnValues(list, u"发票号码"_s), QStringList{u"1"_s});
        QCOMPARE(box(form, u"购货单位名称"_s), u"甲公司"_s);
    }

    // "设置及打印" shows the line table filled for viewing; the overprint
    // fills it for printing.
    void lineTableWindow()
    {
        TestEnv env;
        env.loginAs();
        invoicefixture::store(env.db(), 1, u"甲公司"_s, {line(u"晒图"_s, 1, 1234.5, 13)});
        TfpglForm form(env.session());
        activate(form);
        // Printing fills the settings window with printing formats: 1234.5 becomes 1234.50 in cell
        // 6, the rate 13 becomes 13% in cell 7, and one preview is recorded.
        form.printInvoice(u"zzsfp"_s, false);
        QCOMPARE(env.dialogs().previews.size(), 1);
        QCOMPARE(form.settingsWindow()->cell(6), u"1234.50"_s);
        QCOMPARE(form.settingsWindow()->cell(7), u"13%"_s);
        // The zero-delay timer fires inside the event loop that showLineTable runs, accepting the
        // settings window so the call returns.
        QTimer::singleShot(0, form.settingsWindow(), &QDialog::accept);
        form.showLineTable();
        // Viewing keeps the number as stored, 1234.5, both in the line's amount cell and in the
        // amount total of cell 66.
        QCOMPARE(form.settingsWindow()->cell(6), u"1234.5"_s);
        QCOMPARE(form.settingsWindow()->cell(66), u"1234.5"_s);
        QStringList captions;
        // Separators are recorded as "-" so the expected list checks both the captions and where
        // the menu is divided.
        for (QAction* a : form.printMenu()->actions())
            captions << (a->isSeparator() ? u"-"_s : a->text());
        QCOMPARE(captions,
                 (QStringList{u"发票套打 &S"_s, u"发票套打位置、字体、大小调整 &T"_s, u"发票打印 (A4) &U"_s,
                              u"发票打印位置、字体、大小调整 (A4) &V"_s, u"-"_s,
                              u"销售货物或者提供应税劳务清单(24cmX28cm 有孔)"_s, u"销售货物或者提供应税劳务清单(A4)"_s,
                              u"增值税应税货物或劳务销货清单打印(A4)"_s, u"增值税专用发票销货清单打印(套打)"_s,
                              u"发票预览打印"_s, u"设置及打印"_s, u"-"_s, u"收款情况打印"_s}));
        // The designer commands open the template file.
        form.printMenu()->findChild<QAction*>(u"zzsfpa4Design"_s)->trigger();
        // The designer command is expected to name the template from the session's data directory
        // and nothing more.
        QCOMPARE(env.dialogs().designed, QStringList{env.session().dataFile(u"zzsfpa4.fr3"_s)});
    }

    // The calculator both ways, and its messages for an empty box.
    void calculator()
    {
        TestEnv env;
        // The calculator needs only the dialog recorder, since it stores nothing.
        TjsForm form(env.dialogs());
        activate(form);
        auto* in = part<QLineEdit>(form, u"Edit1"_s);
        in->setFocus();
        typeText(in, u"117"_s);
        // In the first direction 117 including tax gives 117 ÷ 1.17 = 100.
        command(form, Qt::Key_T);
        QCOMPARE(box(form, u"Edit2"_s), u"100"_s);

        auto* other = part<QRadioButton>(form, u"RadioButton2"_s);
        other->setFocus();
        // Switching direction clears both boxes of the first direction, as the next checks show.
        QTest::keyClick(other, Qt::Key_Space);
        QVERIFY(other->isChecked());
        QCOMPARE(box(form, u"Edit1"_s), QString());
        QCOMPARE(box(form, u"Edit2"_s), QString());
        // With Edit3 empty, Alt+T only shows a message with the title 信息 and computes nothing.
        command(form, Qt::Key_T);
        QCOMPARE(env.dialogs().last()->text, u"请输入不含税价"_s);
        QCOMPARE(env.dialogs().last()->title, u"信息"_s);
        typeText(part<QLineEdit>(form, u"Edit3"_s), u"100"_s);
        // 100 without tax gives 100 × 1.17 = 117 in Edit4.
        command(form, Qt::Key_T);
        QCOMPARE(box(form, u"Edit4"_s), u"117"_s);

        auto* first = part<QRadioButton>(form, u"RadioButton1"_s);
        first->setFocus();
        // Switching back clears Edit4, and an empty Edit1 gives the message for the price with
        // tax.
        QTest::keyClick(first, Qt::Key_Space);
        QCOMPARE(box(form, u"Edit4"_s), QString());
        command(form, Qt::Key_T);
        QCOMPARE(env.dialogs().last()->text, u"请输入含税价"_s);
    }

    // The buyers window: import, add, delete with its question, and the
    // question on closing with an unsaved row.
    void buyersWindow()
    {
        TestEnv env;
        Tghdwform form(env.session());
        activate(form);
        env.dialogs().paths.enqueue(
            sellerworkbook::workbook(env.dir(), u"购货单位.xlsx"_s, u"购货单位"_s, sellerworkbook::kColumns,
                                     {{u"乙公司"_s, u"1"_s, u"2"_s, u"3"_s}, {u"甲公司"_s, u"4"_s, u"5"_s, u"6"_s}}));
        command(form, Qt::Key_I);
        QCOMPARE(env.dialogs().last()->text, u"导入操作成功！"_s);
        DataGrid* grid = part<DataGrid>(form, u"DBGrid1"_s);
        // The rows keep the order they had in the sheet.
        QCOMPARE(columnValues(grid, u"单位名称"_s), (QStringList{u"乙公司"_s, u"甲公司"_s}));

        // Yes is queued for the delete question; deleting the first row leaves one buyer stored.
        env.dialogs().answers.enqueue(true);
        grid->setCurrentCell(0);
        command(form, Qt::Key_D);
        QCOMPARE(env.dialogs().last()->text, u"您是否真的要删除这笔记录吗?"_s);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 购货单位"_s).toInt(), 1);

        command(form, Qt::Key_A);
        // Alt+A appended an empty row after the one remaining, so the new buyer is typed into row
        // 1.
        typeCell(grid, 1, u"单位名称"_s, u"丙公司"_s);
        env.dialogs().answers.enqueue(true);
        // Closing with an unsaved row asks whether to save; the queued yes stores 丙公司 before the
        // window closes.
        form.reject();
        QCOMPARE(env.dialogs().last()->text, u"您修改了这笔记录,要保存吗?"_s);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 购货单位 WHERE 单位名称 = '丙公司'"_s).toInt(), 1);
    }

    // Payment collection: nothing selected says so; the unpaid print
    // leaves out the paid invoices; the order is by the text hcom.
    void paymentWindow()
    {
        TestEnv env;
        TForm2 form(env.session());
        activate(form);
        // Alt+P with no invoices at all only says 没有记录 and makes no preview.
        command(form, Qt::Key_P);
        QCOMPARE(env.dialogs().last()->text, u"没有记录"_s);
        QVERIFY(env.dialogs().previews.isEmpty());

        invoicefixture::store(env.db(), 9, u"甲公司"_s, {line(u"a"_s, 1, 1)});
        // Invoice 10 is stored paid, invoice 9 unpaid.
        invoicefixture::store(env.db(), 10, u"甲公司"_s, {line(u"a"_s, 1, 2)}, QDate(2024, 5, 3), true);
        command(form, Qt::Key_P);
        QCOMPARE(env.dialogs().previews.size(), 1);
        const QStringList all = env.dialogs().previews.last().pages.first().texts();
        QVERIFY(all.indexOf(u" 10  甲公司"_s) >= 0);
        // hcom is compared as text, so " 10" comes before " 9": the second character 1 sorts
        // before 9.
        QVERIFY(all.indexOf(u" 10  甲公司"_s) < all.indexOf(u" 9  甲公司"_s));
        // Alt+W prints the unpaid invoices only, so paid invoice 10 is missing from its page.
        command(form, Qt::Key_W);
        const QStringList unpaid = env.dialogs().previews.last().pages.first().texts();
        QVERIFY(unpaid.contains(u" 9  甲公司"_s));
        QVERIFY(!unpaid.contains(u" 10  甲公司"_s));
    }
};

QTEST_MAIN(TestInvoiceWindows)
#include "test_invoice_windows.moc"
