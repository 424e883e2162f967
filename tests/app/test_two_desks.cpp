// Two copies of the program on one database (the same SQLite file or the
// same server database), each with its own connection and session: a save
// over the other workstation's newer save is refused with who and when and
// the window reads the data again; an activated window shows the other
// workstation's changes.

#include "app/widgets/TForm1.h"
#include "common/FormsFixture.h"
#include "common/OtherDesk.h"
#include "forms/IssueCommands.h"
#include "forms/widgets/FormRecordsPanel.h"
#include "forms/widgets/TcxxgForm.h"
#include "models/RecordTableModel.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/OrderLinesPanel.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QDateTime kMorning(QDate(2024, 5, 3), QTime(9, 5));

QString refusedBy(const QString& what, const QString& who, const QString& when)
{
    return u"%1已被 %2 于 %3 修改，您的修改没有保存。已重新载入最新内容，请核对后再改。"_s.arg(what, who, when);
}

// Types over the text of a box as a user does (Chinese characters as an
// input method gives them: one key event each).
void typeOver(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void typeInto(OrderHeaderPanel* header, const QString& column, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(header->control(column));
    QVERIFY(edit);
    typeOver(edit, text);
}

QString shownText(OrderHeaderPanel* header, const QString& column)
{
    return qobject_cast<QLineEdit*>(header->control(column))->text();
}

// A window of the program after the login, on the node selected first.
std::unique_ptr<TForm1> openMainWindow(Session& session)
{
    auto form = std::make_unique<TForm1>(session);
    form->prepareAfterLogin();
    return form;
}

// Makes a window the active one, as a click into it does.
void activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

class TestTwoDesks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The header: the later save is refused, the other workstation's value
    // is shown, and a field only the refused user typed into keeps the text.
    void headerSaveOverNewerOrderIsRefused()
    {
        TestEnv env;
        const int psid = formsfixture::addNode(env, u"出版类"_s, {{u"工程名称"_s, u"原名"_s}, {u"备注"_s, u""_s}});
        env.loginAs(u"张三"_s);
        env.clock().set(kMorning);
        OtherDesk b(env, u"李四"_s, kMorning.addSecs(120));
        auto formA = openMainWindow(env.session());
        auto formB = openMainWindow(b.session());
        OrderHeaderPanel* headerA = formA->headerPanel();
        OrderHeaderPanel* headerB = formB->headerPanel();
        QCOMPARE(headerA->psid(), psid);
        QCOMPARE(headerB->psid(), psid);

        typeInto(headerA, u"工程名称"_s, u"甲方案"_s);
        QVERIFY(headerA->save());
        typeInto(headerB, u"工程名称"_s, u"乙方案"_s);
        typeInto(headerB, u"备注"_s, u"加急"_s);
        QVERIFY(!headerB->save());
        QCOMPARE(b.dialogs().texts(), QStringList{refusedBy(u"此工作单"_s, u"张三"_s, u"2024-05-03 09:05"_s)});
        const auto stored = [&](const QString& column) {
            return env.scalar(u"SELECT %1 FROM cust WHERE psid = :p"_s.arg(column), {{u":p"_s, psid}}).toString();
        };
        QCOMPARE(stored(u"工程名称"_s), u"甲方案"_s);
        QCOMPARE(stored(u"备注"_s), QString());

        // The window reads the order again once the error box is closed.
        QCoreApplication::processEvents();
        QCOMPARE(shownText(headerB, u"工程名称"_s), u"甲方案"_s);
        QCOMPARE(shownText(headerB, u"备注"_s), u"加急"_s);
        QVERIFY(headerB->hasPendingEdits());
        QVERIFY(headerB->save());
        QCOMPARE(stored(u"工程名称"_s), u"甲方案"_s);
        QCOMPARE(stored(u"备注"_s), u"加急"_s);
        QCOMPARE(stored(u"版本"_s), u"2"_s);
        QCOMPARE(stored(u"修改人员"_s), u"李四"_s);
    }

    // A line: the later post is refused and the grid shows the stored line.
    void linePostOverNewerOrderIsRefused()
    {
        TestEnv env;
        const int psid = formsfixture::addNode(env, u"出版类"_s);
        const int line = formsfixture::addLine(env, u"出版类"_s, {{u"数量"_s, 1}, {u"售价"_s, 2}, {u"金额"_s, 2}});
        env.loginAs(u"张三"_s);
        env.clock().set(kMorning);
        OtherDesk b(env, u"李四"_s, kMorning.addSecs(60));
        auto formA = openMainWindow(env.session());
        auto formB = openMainWindow(b.session());
        RecordTableModel* linesA = formA->linesPanel()->model();
        RecordTableModel* linesB = formB->linesPanel()->model();
        QCOMPARE(linesB->rowCount(), 1);

        QVERIFY(linesA->setData(linesA->index(0, linesA->fieldIndex(u"数量"_s)), 5.0));
        QVERIFY(formA->linesPanel()->postPending());
        QVERIFY(linesB->setData(linesB->index(0, linesB->fieldIndex(u"数量"_s)), 7.0));
        QVERIFY(!formB->linesPanel()->postPending());
        QCOMPARE(b.dialogs().texts(), QStringList{refusedBy(u"此工作单"_s, u"张三"_s, u"2024-05-03 09:05"_s)});
        QCOMPARE(env.scalar(u"SELECT 数量 FROM cust_sp WHERE id = :id"_s, {{u":id"_s, line}}).toDouble(), 5.0);
        QCoreApplication::processEvents();
        QCOMPARE(linesB->value(0, u"数量"_s).toDouble(), 5.0);
        QVERIFY(!formB->linesPanel()->hasPendingEdits());
        QCOMPARE(env.scalar(u"SELECT 版本 FROM cust WHERE psid = :p"_s, {{u":p"_s, psid}}).toInt(), 1);
    }

    // Activation reads what the other workstation saved and issued; a line
    // typed into and not posted yet stays until it is posted.
    void activationShowsOtherDesksChanges()
    {
        TestEnv env;
        const int psid = formsfixture::addNode(env, u"出版类"_s, {{u"工程名称"_s, u"原名"_s}});
        formsfixture::addLine(env, u"出版类"_s, {{u"数量"_s, 2}, {u"售价"_s, 1.5}, {u"金额"_s, 3}});
        formsfixture::setClearAfterIssue(env, false);
        env.loginAs(u"张三"_s);
        env.clock().set(kMorning);
        OtherDesk b(env, u"李四"_s, kMorning.addSecs(600));
        auto formA = openMainWindow(env.session());
        auto formB = openMainWindow(b.session());
        activate(formA.get());
        QCOMPARE(formA->recordsPanel()->recordsGrid()->rowCount(), 0);

        // The other workstation changes the header and issues a form.
        typeInto(formB->headerPanel(), u"工程名称"_s, u"新名"_s);
        QVERIFY(formB->headerPanel()->save());
        formB->issue(&IssueCommands::printLater);
        QCOMPARE(b.dialogs().texts(), QStringList{u"审批单已经保存!"_s});

        activate(formB.get());
        activate(formA.get());
        QCOMPARE(shownText(formA->headerPanel(), u"工程名称"_s), u"新名"_s);
        QCOMPARE(formA->linesPanel()->model()->value(0, u"数量"_s).toString(), QString());
        QCOMPARE(formA->recordsPanel()->recordsGrid()->rowCount(), 1);
        QVERIFY(env.dialogs().texts().isEmpty());

        // A line typed into stays as typed over an activation...
        RecordTableModel* linesA = formA->linesPanel()->model();
        QVERIFY(linesA->setData(linesA->index(0, linesA->fieldIndex(u"数量"_s)), 4.0));
        b.db().exec(u"UPDATE cust_sp SET 数量 = 9 WHERE 客户名称 = '出版类'"_s);
        typeInto(formB->headerPanel(), u"工程名称"_s, u"三改"_s);
        QVERIFY(formB->headerPanel()->save());
        activate(formB.get());
        activate(formA.get());
        QCOMPARE(linesA->value(0, u"数量"_s).toDouble(), 4.0);
        QCOMPARE(shownText(formA->headerPanel(), u"工程名称"_s), u"新名"_s);
        // ...and its post is refused; the order is read again.
        QVERIFY(!formA->linesPanel()->postPending());
        QCOMPARE(env.dialogs().texts(), QStringList{refusedBy(u"此工作单"_s, u"李四"_s, u"2024-05-03 09:15"_s)});
        QCoreApplication::processEvents();
        QCOMPARE(linesA->value(0, u"数量"_s).toDouble(), 9.0);
        QCOMPARE(shownText(formA->headerPanel(), u"工程名称"_s), u"三改"_s);
        QCOMPARE(env.scalar(u"SELECT 版本 FROM cust WHERE psid = :p"_s, {{u":p"_s, psid}}).toInt(), 3);
    }

    // Issuing rests on the order as the window shows it.
    void issueFromAnOutdatedOrderIsRefused()
    {
        TestEnv env;
        formsfixture::addNode(env, u"出版类"_s, {{u"工程名称"_s, u"原名"_s}});
        formsfixture::addLine(env, u"出版类"_s, {{u"数量"_s, 2}, {u"售价"_s, 1.5}, {u"金额"_s, 3}});
        env.loginAs(u"张三"_s);
        env.clock().set(kMorning);
        OtherDesk b(env, u"李四"_s, kMorning.addSecs(60));
        auto formA = openMainWindow(env.session());
        auto formB = openMainWindow(b.session());
        typeInto(formB->headerPanel(), u"工程名称"_s, u"新名"_s);
        QVERIFY(formB->headerPanel()->save());

        formA->issue(&IssueCommands::printLater);
        QCOMPARE(env.dialogs().texts(), QStringList{u"此工作单已被 李四 于 2024-05-03 09:06 修改，审批单没有开出。"
                                                    "已重新载入最新内容，请核对后再改。"_s});
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM shd"_s).toInt(), 0);
        QCOMPARE(shownText(formA->headerPanel(), u"工程名称"_s), u"新名"_s);
        env.dialogs().clear();
        formA->issue(&IssueCommands::printLater);
        QCOMPARE(env.dialogs().texts(), QStringList{u"审批单已经保存!"_s});
        QCOMPARE(env.scalar(u"SELECT 工程名称 FROM shd"_s).toString(), u"新名"_s);
    }

    // The record window: the later save of a form is refused; the window
    // shows the stored form and stays in its editing mode.
    void recordWindowSaveOverNewerFormIsRefused()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, u"20240500001"_s, 2);
        env.loginAs(u"张三"_s);
        env.clock().set(kMorning);
        OtherDesk b(env, u"李四"_s, kMorning.addSecs(60));
        TcxxgForm windowA(env.session());
        TcxxgForm windowB(b.session());
        QVERIFY(windowA.load(u"20240500001"_s));
        QVERIFY(windowB.load(u"20240500001"_s));
        windowA.startEditing();
        windowB.startEditing();
        auto* projectA = qobject_cast<QLineEdit*>(windowA.control(u"工程名称"_s));
        auto* projectB = qobject_cast<QLineEdit*>(windowB.control(u"工程名称"_s));
        typeOver(projectA, u"甲"_s);
        QVERIFY(windowA.save());
        typeOver(projectB, u"乙"_s);
        QVERIFY(!windowB.save());
        QCOMPARE(b.dialogs().texts(), QStringList{refusedBy(u"此审批单"_s, u"张三"_s, u"2024-05-03 09:05"_s)});
        QCOMPARE(env.scalar(u"SELECT 工程名称 FROM shd"_s).toString(), u"甲"_s);
        QCoreApplication::processEvents();
        QCOMPARE(projectB->text(), u"甲"_s);
        QVERIFY(windowB.isEditing());

        // Read again, the save goes through and moves the version on.
        typeOver(projectB, u"乙"_s);
        QVERIFY(windowB.save());
        QCOMPARE(env.scalar(u"SELECT 工程名称 FROM shd"_s).toString(), u"乙"_s);
        QCOMPARE(env.scalar(u"SELECT 修改人员 FROM shd"_s).toString(), u"李四"_s);
        QCOMPARE(env.scalar(u"SELECT 版本 FROM shd"_s).toInt(), 2);

        // Activated, the other window shows the change.
        activate(&windowB);
        activate(&windowA);
        QCOMPARE(projectA->text(), u"乙"_s);
    }
};

QTEST_MAIN(TestTwoDesks)
#include "test_two_desks.moc"
