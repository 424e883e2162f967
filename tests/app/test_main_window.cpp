/*
 * Drives the main window TForm1 through its public accessors and objectNames inside a TestEnv that
 * supplies the session, the database, a fixed date and a recording dialog service. Each test
 * builds its own TestEnv and form, logs in by one of two routes, then checks the result. One route
 * calls loginAs directly. The other answers the modal login window from a zero-delay timer.
 * prepareAfterLogin must run after the login for the tree, the records, the number and the day
 * backup folder to be filled. Menu items are looked up by id through menuAction, so captions and
 * enabled states can be checked per user right.
 */
#include "app/widgets/TAboutForm.h"
#include "app/widgets/TForm1.h"
#include "app/widgets/TloginForm.h"
#include "common/TestSupport.h"
#include "data/Schema.h"
#include "data/Version.h"
#include "forms/widgets/FormRecordsPanel.h"
#include "models/LazyQueryModel.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/ProjectTreePanel.h"
#include "session/Backup.h"
#include "ui/CalendarButton.h"
#include "ui/EnterPressesButtons.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Flattens a menu into its captions, with each separator turned into "-", so one QStringList
// comparison pins both the item order and where the separators sit.
QStringList captions(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

// Each slot gets a fresh TestEnv, so no database rows, dialogs or session state carry over from
// one test to the next.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Checks the title, the two tabs and the exact layout of the statistics menu and the system
    // menu; the "vehicles" action exists but stays hidden even though its caption 车牌资料 appears in
    // the system menu list.
    void titleTabsAndMenus()
    {
        TestEnv env;
        env.loginAs();
        TForm1 form(env.session());
        QCOMPARE(form.windowTitle(), QStringLiteral("澄砚出版印刷管理软件V1.8 专业版"));
        QCOMPARE(form.pageControl()->count(), 2);
        QCOMPARE(form.pageControl()->tabText(0), QStringLiteral("项目出版(图)审批单"));
        QCOMPARE(form.pageControl()->tabText(1), QStringLiteral("项目出版(图)审批单记录"));
        QCOMPARE(
            captions(form.tjpop()),
            QStringList({u"项目出版统计表"_s, u"出版资料发送登记表"_s, u"校审单归档"_s, u"-"_s, u"出版对账单"_s,
                         u"出版汇总表"_s, u"-"_s, u"出图对账单"_s, u"出图汇总表"_s, u"-"_s, u"分类统计表"_s, u"-"_s,
                         u"送货单统计"_s, u"利润统计"_s, u"-"_s, u"进货入库"_s, u"库存报警查询"_s, u"进货对账单"_s}));
        QCOMPARE(captions(form.xtpop()),
                 QStringList({u"帮助"_s, u"-"_s, u"用户管理"_s, u"公司资料"_s, u"材料资料"_s, u"发票管理"_s,
                              u"车牌资料"_s, u"-"_s, u"数据备份"_s, u"数据恢复"_s, u"-"_s, u"计算器"_s, u"关于"_s}));
        // menuAction must return a non-null action here; a missing id would crash the test rather
        // than fail it.
        QVERIFY(!form.menuAction(QStringLiteral("vehicles"))->isVisible());
    }

    // The empty right is a row of its own, so an unknown or blank right must behave like 财务 or 操作
    // and never like 管理.
    void rightsGreyOutManagementItems_data()
    {
        QTest::addColumn<QString>("right");
        QTest::newRow("管理") << "管理";
        QTest::newRow("财务") << "财务";
        QTest::newRow("操作") << "操作";
        QTest::newRow("empty") << "";
    }
    void rightsGreyOutManagementItems()
    {
        QFETCH(QString, right);
        TestEnv env;
        TForm1 form(env.session());
        // The form is built before this login, so the test calls applyRights itself to pick up the
        // right from the data row.
        env.loginAs(QStringLiteral("某人"), right);
        form.applyRights();
        const auto item = [&form](const char* id) { return form.menuAction(QString::fromLatin1(id)); };
        if (right != QStringLiteral("管理")) {
            for (const char* id : {"TcbdzdForm", "TcbhzForm", "TctdzdForm", "TcthzForm", "TfltjForm", "Txhdwform",
                                   "TSpForm", "Tsjhf_form"})
                QVERIFY2(!item(id)->isEnabled(), id);
        }
        // The delivery and profit statistics, stock-in, the stock alarm and the
        // purchase statement: only with 管理.
        for (const char* id : {"Ttj_Form", "Tlrform", "TJhForm", "TkcbjForm", "TjhdzForm"})
            QCOMPARE(item(id)->isEnabled(), right == QStringLiteral("管理"));
        // The purchase buttons stay visible for every right; only their enabled state follows 管理.
        for (const char* name : {"jhButton", "zpButton"}) {
            auto* b = form.findChild<QPushButton*>(QString::fromLatin1(name));
            QVERIFY(b->isVisibleTo(&form));
            QCOMPARE(b->isEnabled(), right == QStringLiteral("管理"));
        }
        // Always available: help, user management, backup, calculator, about.
        for (const char* id : {"help", "TepassForm", "Tsjbk_form", "calculator", "TAboutForm"})
            QVERIFY2(item(id)->isEnabled(), id);
        // The restore item Tsjhf_form is enabled exactly when the right is 管理, which also covers
        // the 管理 row that the loop above skips.
        QCOMPARE(item("Tsjhf_form")->isEnabled(), right == QStringLiteral("管理"));
        // The invoice records: 管理 and 财务.
        QCOMPARE(item("TfpglForm")->isEnabled(), right == QStringLiteral("管理") || right == QStringLiteral("财务"));
        // "设置显示栏目" below the lines grid is shown to everybody, usable with 管理.
        auto* columns = form.findChild<QPushButton*>(QStringLiteral("setlmButton"));
        // Uses isVisibleTo rather than isVisible because the form is never shown in this test.
        QVERIFY(columns->isVisibleTo(&form));
        QCOMPARE(columns->isEnabled(), right == QStringLiteral("管理"));
    }

    // "关于" shows what --version prints: the program sets it as the
    // application version at start.
    void aboutShowsTheVersion()
    {
        // The version text is built from a fixed commit string and set as the application version
        // before the about form is created, so the label must match it exactly and carry the
        // current schema version number.
        const QString text = version::text(u"1a2b3c4d5e6f"_s);
        QCoreApplication::setApplicationVersion(text);
        TAboutForm about;
        QCOMPARE(about.findChild<QLabel*>(u"versionLabel"_s)->text(), text);
        QVERIFY(text.contains(u"数据库版本 "_s + QString::number(schema::currentVersion())));
    }

    // The status bar label reads "用户：" followed by the name and the right in full-width
    // parentheses, built from the session after loginAs.
    void statusBarShowsUserAndDataFolder()
    {
        TestEnv env;
        env.loginAs(QStringLiteral("王会计"), QStringLiteral("财务"));
        TForm1 form(env.session());
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("userStatus"))->text(), QStringLiteral("用户：王会计（财务）"));
        // The data label depends on how the environment stores data: with no server URI it shows
        // the local folder with native separators, otherwise host/database.
        const ServerAddress server = env.db().server();
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("dataStatus"))->text(),
                 env.serverUri().isEmpty() ? QStringLiteral("数据文件夹：") + QDir::toNativeSeparators(env.dir())
                                           : QStringLiteral("服务器：%1/%2").arg(server.host, server.database));
        QVERIFY(form.statusBar()->isVisibleTo(&form));
    }

    void closeCopiesTheDatabaseOnlyAfterLogin()
    {
        // The fixed date 2024-03-05 makes the day backup folder "数据备份/20240305" under the data
        // directory.
        TestEnv env(QDate(2024, 3, 5));
        {
            // Abandoned login: no day folder known, no copy, no record.
            TForm1 form(env.session());
            // Closing a form whose login never finished must neither copy the database nor add a
            // bktime row.
            form.close();
        }
        // The copy is looked for under the name backup::fileName gives for this database, inside
        // the day folder.
        QVERIFY(!QFileInfo::exists(env.dir() + QStringLiteral("/数据备份/20240305/") + backup::fileName(env.db())));
        QVERIFY(!env.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt());

        env.loginAs();
        TForm1 form(env.session());
        // prepareAfterLogin is what fixes the day folder; close then copies into it and records
        // bk_path without a trailing slash.
        form.prepareAfterLogin();
        form.close();
        QVERIFY(QFileInfo::exists(env.dir() + QStringLiteral("/数据备份/20240305/") + backup::fileName(env.db())));
        QCOMPARE(env.scalar(QStringLiteral("SELECT bk_path FROM bktime")).toString(),
                 env.dir() + QStringLiteral("/数据备份/20240305"));
    }

    // Runs the real login path: runLogin blocks in the modal login window, so the answer has to
    // come from a timer.
    void startUpThroughTheLoginWindow()
    {
        TestEnv env(QDate(2024, 3, 5));
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类')"));
        TForm1 form(env.session());
        // Answer the modal login window as a user would: choose 开单, press 登录.
        QTimer::singleShot(0, this, [] {
            auto* login = qobject_cast<TloginForm*>(QApplication::activeModalWidget());
            QVERIFY(login);
            // Emitting activated(1) stands in for the user picking the second entry of the user
            // box, which the test expects to be 开单.
            Q_EMIT login->userBox()->activated(1);
            QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        });
        QVERIFY(form.runLogin());
        form.prepareAfterLogin();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(env.session().user().name, QStringLiteral("开单"));
        QCOMPARE(form.treePanel()->currentPsid(), 1);
        QCOMPARE(form.shdno()->text(), QStringLiteral("20240300001"));
        // The logged-in user 开单 is not a manager, so the statement items are disabled once the
        // login completes.
        QVERIFY(!form.menuAction(QStringLiteral("Txhdwform"))->isEnabled());
        QVERIFY(!form.menuAction(QStringLiteral("TcbdzdForm"))->isEnabled());
        QVERIFY(env.dialogs().texts().isEmpty());
        // The user chosen at the login shows in the status bar.
        QVERIFY(form.findChild<QLabel*>(QStringLiteral("userStatus"))->text().contains(QStringLiteral("开单")));

        // Abandoning the login ends the program: runLogin says so.
        TForm1 other(env.session());
        QTimer::singleShot(0, this, [] {
            auto* login = qobject_cast<TloginForm*>(QApplication::activeModalWidget());
            QVERIFY(login);
            QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        });
        // Clicking BitBtn2 abandons the login and runLogin returns false; the caller then ends the
        // program.
        QVERIFY(!other.runLogin());
    }

    // The only cust rows are those from TestEnv, and the shd rows name a category that has no
    // node.
    void startUpWithEmptyDatabase()
    {
        TestEnv env(QDate(2024, 3, 5));
        env.loginAs();
        // Forms whose nodes were deleted: with no node to select, the records tab lists them all.
        env.exec(
            QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 日期) VALUES "
                           "('20240300001', '旧类', '2024年03月01日'), ('20240300002', '旧类', '2024年03月02日')"));
        TForm1 form(env.session());
        form.prepareAfterLogin();
        // Both orphaned forms are listed, and the last one, 20240300002, becomes current.
        QCOMPARE(form.recordsPanel()->recordsModel()->rowCount(), 2);
        QCOMPARE(form.recordsPanel()->currentNumber(), QStringLiteral("20240300002"));
        QCOMPARE(form.treePanel()->tree()->topLevelItemCount(), 0);
        // With an empty tree no node is selected, so the header holds psid 0.
        QCOMPARE(form.headerPanel()->psid(), 0);
        // The approval date text uses the 年月日 format of the fixed date, and the picker holds the
        // same date.
        QCOMPARE(form.kpdate()->text(), QStringLiteral("2024年03月05日"));
        QCOMPARE(form.kp()->date(), QDate(2024, 3, 5));
        QCOMPARE(form.shdno()->text(), QStringLiteral("20240300001"));
        // prepareAfterLogin creates the day backup folder on disk and stores its path in the
        // session, without showing any dialog.
        QVERIFY(QFileInfo::exists(env.dir() + QStringLiteral("/数据备份/20240305")));
        QCOMPARE(env.session().dayBackupFolder(), env.dir() + QStringLiteral("/数据备份/20240305"));
        QVERIFY(env.dialogs().shown.isEmpty());
    }

    // Node 1 is a root with child 2, and node 3 is a second root; the first leaf in tree order is
    // 2, so its name and approval number fill the header.
    void startUpSelectsFirstLeaf()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称, 审批单号) VALUES "
                                "(1, 0, '出版类', ''), (2, 1, '设计院', 'SP-7'), (3, 0, '出图类', '')"));
        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        QCOMPARE(form.treePanel()->currentPsid(), 2);
        QCOMPARE(form.headerPanel()->khmc()->text(), QStringLiteral("设计院"));
        QCOMPARE(qobject_cast<QLineEdit*>(form.headerPanel()->control(QStringLiteral("审批单号")))->text(),
                 QStringLiteral("SP-7"));
    }

    // Keys typed ahead at start-up (a second Enter after the login, then a
    // name) reach the tree, never the approval date.
    void startUpFocusIsOnTheTree()
    {
        // Focus has to be on the tree once the window is active; the Return and the letters "jb"
        // must leave both the date text and the selection unchanged.
        TestEnv env(QDate(2024, 3, 5));
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类')"));
        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        form.show();
        // Offscreen or slow platforms may not activate the window on their own, so the test sets
        // it active and waits for it.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), form.treePanel()->tree());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("jb"));
        QCOMPARE(form.kpdate()->text(), QStringLiteral("2024年03月05日"));
        QCOMPARE(QApplication::focusWidget(), form.treePanel()->tree());
        QCOMPARE(form.treePanel()->currentPsid(), 1);
    }

    // Each Alt letter belongs to one visible button on either tab; Alt+L is the
    // command that issues forms, and Enter presses a focused button.
    void buttonKeys()
    {
        TestEnv env(QDate(2024, 3, 5));
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类')"));
        env.exec(QStringLiteral("INSERT INTO cust_sp (psid, 客户名称, 数量, 售价, 份数, 金额) VALUES "
                                "(1, '出版类', 2, 5, 1, 10)"));
        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Both tabs are checked in turn; isVisible limits the scan to buttons on the current tab
        // plus those visible on both.
        for (int tab : {1, 0}) {
            form.pageControl()->setCurrentIndex(tab);
            QHash<QChar, QString> seen;
            for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
                // The mnemonic is the character after the first '&'; buttons with no '&', or with
                // '&' as the last character, are skipped.
                const qsizetype amp = b->text().indexOf(QLatin1Char('&'));
                if (!b->isVisible() || amp < 0 || amp + 1 >= b->text().size())
                    continue;
                // Upper-casing makes "&a" and "&A" count as the same Alt key.
                const QChar letter = b->text().at(amp + 1).toUpper();
                QVERIFY2(!seen.contains(letter), qPrintable(seen.value(letter) + QStringLiteral(" / ") + b->text()));
                seen.insert(letter, b->text());
            }
            // At least seven distinct mnemonics per tab guards against buttons losing their '&'
            // unnoticed.
            QVERIFY(seen.size() >= 7);
        }

        QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
        // A mnemonic presses its button with a short animation.
        QTRY_VERIFY(env.dialogs().last());
        // The cust_sp row gives the node a line, so the save through Alt+L succeeds and writes
        // exactly one shd row.
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("审批单已经保存!"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 1);

        // The filter is parented to the form and removed at the end, so Enter-to-press never leaks
        // into later tests.
        auto* enter = new EnterPressesButtons(&form);
        qApp->installEventFilter(enter);
        auto* addSibling = form.treePanel()->findChild<QPushButton*>(QStringLiteral("addSiblingButton"));
        addSibling->setFocus();
        QTest::keyClick(addSibling, Qt::Key_Return);
        // The add-sibling button asks for the new name through an input dialog, which the dialog
        // service records with kind "input".
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("input"));
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("新增同级类别"));
        qApp->removeEventFilter(enter);
    }

    // A picked date that differs from today is set on both the picker and the text field before
    // the window is activated again.
    void activationResetsPickerNotText()
    {
        TestEnv env(QDate(2024, 3, 5));
        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.kp()->setDate(QDate(2024, 2, 1));
        // Emitting datePicked imitates a user choice, so the form treats the date as chosen and
        // not only as set.
        Q_EMIT form.kp()->datePicked(QDate(2024, 2, 1));
        form.kpdate()->setText(QStringLiteral("2024年02月01日"));
        QEvent activation(QEvent::ActivationChange);
        QApplication::setActiveWindow(&form);
        QApplication::sendEvent(&form, &activation);
        // After activation the picker returns to the fixed date while the typed text stays; QTRY
        // allows the reset to arrive through the event loop.
        QTRY_COMPARE(form.kp()->date(), QDate(2024, 3, 5));
        QCOMPARE(form.kpdate()->text(), QStringLiteral("2024年02月01日"));
        // Activation also opens the shared queries.
        QVERIFY(form.sharedQueriesOpened());
    }

    // The "显示类别" box starts checked with the left panel shown; unchecking it hides the panel at
    // once.
    void showTreeCheckBoxHidesThePanel()
    {
        TestEnv env;
        env.loginAs();
        TForm1 form(env.session());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* box = form.findChild<QCheckBox*>(QStringLiteral("xslb"));
        QCOMPARE(box->text(), QStringLiteral("显示类别"));
        QVERIFY(box->isChecked());
        QVERIFY(form.leftPanel()->isVisible());
        box->setChecked(false);
        QVERIFY(!form.leftPanel()->isVisible());
    }

    // Help and the calculator hand a document or a program to the desktop through the dialog
    // service, and nothing else is shown to the user.
    void helpAndCalculatorAreQuietWhenMissing()
    {
        TestEnv env;
        env.loginAs();
        TForm1 form(env.session());
        form.menuAction(QStringLiteral("help"))->trigger();
        form.menuAction(QStringLiteral("calculator"))->trigger();
        // Asked the desktop, nothing shown to the user.
        QVERIFY(env.dialogs().texts().isEmpty());
        // The shown entries follow the trigger order: first the help document ending in 帮助.doc,
        // then the program.
        QCOMPARE(env.dialogs().shown.first().kind, QStringLiteral("document"));
        QVERIFY(env.dialogs().shown.first().text.endsWith(QStringLiteral("帮助.doc")));
        QCOMPARE(env.dialogs().shown.last().kind, QStringLiteral("program"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
