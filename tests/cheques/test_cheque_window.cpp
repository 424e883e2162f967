/*
 * Tests the cheque window: the stored register shown in a grid with a footer sum, entering a new
 * cheque with the date and amount in capitals and a currency sign, saving, the print menu and its
 * layouts, confirmed deletion, and where the boxes lie on the screen. Each test starts a fresh
 * TestEnv, stores rows through cheques::ChequeRegister before the window opens, and makes the
 * window active before using it. Dialogs, previews, designer paths and yes/no answers are read
 * from and queued on env.dialogs() instead of being shown. The helpers read a box by its object
 * name and collect what a named memo prints on the first preview page.
 */
#include "common/GridTesting.h"
#include "common/TestSupport.h"

#include "cheques/Cheques.h"
#include "cheques/widgets/TzpForm.h"
#include "data/Money.h"
#include "models/RecordTableModel.h"
#include "ui/CalendarButton.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void activate(QWidget& w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Looks up a line edit by object name, so a renamed box fails here.
QString text(TzpForm& w, const char* box)
{
    return child<QLineEdit>(w, box)->text();
}

// The text a memo of the previewed page carries ("" when it printed nothing).
QString printed(const report::PreparedReport& pages, const QString& memo)
{
    // Joins the text of all Text primitives with that name on the first page only. It is empty
    // when the memo printed nothing.
    QString out;
    for (const report::Primitive& p : pages.pages.first().items)
        if (p.kind == report::Primitive::Kind::Text && p.name == memo)
            out += p.text;
    return out;
}

// Stores a 人民币 cheque to 纸业公司; the other columns are left unset.
void addStored(TestEnv& env, const QString& bank, double amount)
{
    cheques::ChequeRegister(env.db()).save(
        {{u"银行名称"_s, bank}, {u"金额小写"_s, amount}, {u"币别"_s, u"人民币"_s}, {u"收款人"_s, u"纸业公司"_s}});
}

} // namespace

class TestChequeWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The register's rows with the footer's sum of 金额小写 under "合计：".
    void registerAndFooter()
    {
        TestEnv env;
        addStored(env, u"工行"_s, 100.5);
        addStored(env, u"建行"_s, 20);
        TzpForm w(env.session());
        activate(w);
        QCOMPARE(columnValues(w.grid(), u"银行名称"_s), (QStringList{u"工行"_s, u"建行"_s}));
        // The footer sum is 100.5 + 20 = 120.50, shown with two decimals, and the next column's
        // footer carries the label.
        QCOMPARE(w.grid()->footerText(u"金额小写"_s), u"120.50"_s);
        QCOMPARE(w.grid()->footerText(u"金额大写"_s), u"合计："_s);
        // The first row is current on opening, and moving the current row refills the boxes.
        QCOMPARE(text(w, "yxmc"), u"工行"_s);
        QCOMPARE(text(w, "cskr"), u"纸业公司"_s);
        w.grid()->setCurrentCell(1);
        QCOMPARE(text(w, "yxmc"), u"建行"_s);
    }

    // "增加&A": 人民币, the focus in 银行名称, the date columns empty until a
    // date is picked; the pick writes all six. Typing an amount and leaving
    // the box stores its capitals; 港币 changes the sign, not the words;
    // "保存&S" writes the row and says so.
    void newChequeDateAmountCurrency()
    {
        TestEnv env;
        TzpForm w(env.session());
        activate(w);
        QTest::mouseClick(child<QPushButton>(w, "addButton"), Qt::LeftButton);
        QCOMPARE(w.rows()->rowCount(), 1);
        QCOMPARE(child<QComboBox>(w, "bb")->currentText(), u"人民币"_s);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(w, "yxmc"));
        // A new row has all six date columns empty until a date is picked.
        for (const char* c : {"日期年大", "日期月大", "日期日大", "日期年小", "日期月小", "日期日小"})
            QVERIFY(w.rows()->value(0, QString::fromUtf8(c)).toString().isEmpty());
        child<QLineEdit>(w, "yxmc")->insert(u"工商银行"_s);
        // Enter moves to the next box as Tab does.
        QTest::keyClick(child<QLineEdit>(w, "yxmc"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(w, "yyd"));
        // 2010-10-20 fills the three capital boxes with 贰零壹零, 零壹拾 and 零贰拾, and the three digit
        // boxes with 2010, 10 and 20.
        w.pickDate(QDate(2010, 10, 20));
        QCOMPARE((QStringList{text(w, "yyd"), text(w, "mmd"), text(w, "ddd"), text(w, "yyx"), text(w, "mmx"),
                              text(w, "ddx")}),
                 (QStringList{u"贰零壹零"_s, u"零壹拾"_s, u"零贰拾"_s, u"2010"_s, u"10"_s, u"20"_s}));
        auto* amount = child<QLineEdit>(w, "je");
        amount->setFocus();
        QTest::keyClicks(amount, u"0.05"_s);
        // Leaving the box with Tab is what writes the capitals and the ￥-signed copy of the
        // amount.
        QTest::keyClick(amount, Qt::Key_Tab);
        QCOMPARE(text(w, "jedx"), AmountInCapitals(0.05));
        QCOMPARE(child<QLabel>(w, "fh")->text(), u"￥"_s);
        QCOMPARE(text(w, "cje"), u"￥0.05"_s);
        auto* currency = child<QComboBox>(w, "bb");
        // Index 2 is expected to be 港币, as the stored row shows later. setCurrentIndex does not
        // emit activated, so the test emits it the way a user's pick does.
        currency->setCurrentIndex(2);
        Q_EMIT currency->activated(2);
        QCOMPARE(child<QLabel>(w, "fh")->text(), u"HKD"_s);
        QCOMPARE(text(w, "jedx"), AmountInCapitals(0.05));
        QVERIFY(w.save());
        QCOMPARE(env.dialogs().texts().last(), u"资料已经保存"_s);
        const auto rows = cheques::ChequeRegister(env.db()).rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(u"币别"_s).toString(), u"港币"_s);
        QCOMPARE(rows.first().value(u"日期月大"_s).toString(), u"零壹拾"_s);
        QCOMPARE(rows.first().value(u"金额大写"_s).toString(), AmountInCapitals(0.05));
        // Both amounts print with the sign of 港币.
        child<QLineEdit>(w, "mm")->setText(u"1234"_s);
        // Printing with the first layout sets the mode to 横打. The amount prints as its digits with
        // no decimal point, so 0.05 prints as 005 and, in printMenu, 12 prints as 1200.
        QVERIFY(w.printCheque(cheques::layouts().at(0)));
        const report::PreparedReport& pages = env.dialogs().previews.last();
        QCOMPARE(printed(pages, u"jexx"_s), u"HKD005"_s);
        QCOMPARE(printed(pages, u"cje"_s), u"HKD0.05"_s);
        QCOMPARE(printed(pages, u"mm"_s), u"1234"_s);
        QCOMPARE(w.printMode(), u"横打"_s);
    }

    // The print menu; a stub-less print fills no stub memo; a design
    // command opens the designer on the layout's template.
    void printMenu()
    {
        TestEnv env;
        cheques::ChequeRegister(env.db()).save({{u"银行名称"_s, u"工行"_s},
                                                {u"存根银行"_s, u"工行存根"_s},
                                                {u"金额小写"_s, 12},
                                                {u"币别"_s, u"人民币"_s}});
        TzpForm w(env.session());
        activate(w);
        QStringList items;
        for (QAction* a : w.printMenu()->actions())
            items << a->text();
        // Four print commands, a separator, then the four matching design commands in the same
        // order.
        QCOMPARE(items, (QStringList{u"支票打印(横打)"_s, u"支票打印(纵打)"_s, u"无存根支票打印(横打)"_s,
                                     u"无存根支票打印(纵打)"_s, u"----------------------------------"_s,
                                     u"支票打印(横打) 设置"_s, u"支票打印(纵打) 设置"_s, u"无存根支票打印(横打) 设置"_s,
                                     u"无存根支票打印(纵打) 设置"_s}));
        // Index 2 is the stub-less 横打 print, so the stub memos cgyx and cje stay empty.
        w.printMenu()->actions().at(2)->trigger();
        QCOMPARE(w.printMode(), u"无存根横打"_s);
        const report::PreparedReport& pages = env.dialogs().previews.last();
        QCOMPARE(printed(pages, u"yxmc"_s), u"工行"_s);
        QCOMPARE(printed(pages, u"jexx"_s), u"￥1200"_s);
        QVERIFY(printed(pages, u"cgyx"_s).isEmpty());
        QVERIFY(printed(pages, u"cje"_s).isEmpty());
        w.printMenu()->actions().at(1)->trigger();
        QCOMPARE(printed(env.dialogs().previews.last(), u"cgyx"_s), u"工行存根"_s);
        // Index 8 designs the stub-less 纵打 layout, and its template ends with wcgzpzd.fr3.
        w.printMenu()->actions().at(8)->trigger();
        QVERIFY(env.dialogs().designed.last().endsWith(u"wcgzpzd.fr3"_s));
        QCOMPARE(w.printMode(), u"纵打"_s);
    }

    // Deleting asks first; No keeps the row, Yes deletes it.
    void deleteAsks()
    {
        TestEnv env;
        addStored(env, u"工行"_s, 1);
        TzpForm w(env.session());
        activate(w);
        // The queued answer makes the first question come back as No.
        env.dialogs().answers.enqueue(false);
        QTest::mouseClick(child<QPushButton>(w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().last()->title, u"提示信息"_s);
        QCOMPARE(env.dialogs().last()->text, u"您是否确定要删除这笔支票记录吗?"_s);
        QCOMPARE(cheques::ChequeRegister(env.db()).rows().size(), 1);
        env.dialogs().answers.enqueue(true);
        QTest::mouseClick(child<QPushButton>(w, "deleteButton"), Qt::LeftButton);
        // Yes removes the row from both the register and the grid.
        QCOMPARE(cheques::ChequeRegister(env.db()).rows().size(), 0);
        QCOMPARE(w.grid()->rowCount(), 0);
    }

    // The window at 1366 × 768 (offscreen grab for a look).
    void looksLikeACheque()
    {
        TestEnv env;
        addStored(env, u"中国工商银行"_s, 1234.5);
        TzpForm w(env.session());
        w.resize(1366, 740);
        activate(w);
        // A grab is saved only when the directory variable is set; otherwise nothing is written.
        const QString out = qEnvironmentVariable("CHENGYAN_GRAB_DIR");
        if (!out.isEmpty())
            w.grab().save(out + u"/TzpForm.png"_s);
        // Every box lies on the cheque picture.
        QWidget* picture = child<QWidget>(w, "chequePicture");
        for (const char* box : {"yxmc", "yyd", "skr", "je", "jedx", "mm", "cgyx", "hj"}) {
            QWidget* b = child<QWidget>(w, box);
            // Each listed box's geometry must lie inside the picture's rectangle.
            QVERIFY2(picture->rect().contains(b->geometry()), box);
        }
    }
};

// The window is shown and activated, so a full QApplication is needed.
QTEST_MAIN(TestChequeWindow)
#include "test_cheque_window.moc"
