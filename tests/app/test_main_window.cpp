#include "app/widgets/TForm1.h"
#include "app/widgets/TloginForm.h"
#include "common/TestSupport.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/ProjectTreePanel.h"
#include "ui/CalendarButton.h"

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

namespace {

QStringList captions(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void titleTabsAndMenus()
    {
        TestEnv env;
        env.loginAs();
        TForm1 form(env.session());
        QCOMPARE(form.windowTitle(), QStringLiteral("澄砚出版印刷管理软件V1.8 专业版"));
        QCOMPARE(form.pageControl()->count(), 2);
        QCOMPARE(form.pageControl()->tabText(0), QStringLiteral("项目出版(图)审批单"));
        QCOMPARE(form.pageControl()->tabText(1), QStringLiteral("项目出版(图)审批单记录"));
        QCOMPARE(captions(form.tjpop()),
                 QStringList({"项目出版统计表", "出版资料发送登记表", "校审单归档", "-", "出版对账单", "出版汇总表",
                              "-", "出图对账单", "出图汇总表", "-", "分类统计表"}));
        QCOMPARE(captions(form.xtpop()), QStringList({"帮助", "-", "用户管理", "公司资料", "材料资料", "车牌资料", "-",
                                                      "数据备份", "数据恢复", "-", "计算器", "关于"}));
        QVERIFY(!form.xtpop()->actions()[5]->isVisible()); // 车牌资料
    }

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
        env.loginAs(QStringLiteral("某人"), right);
        form.applyRights();
        const QList<QAction*> tj = form.tjpop()->actions();
        const QList<QAction*> xt = form.xtpop()->actions();
        const QList<QAction*> adminOnly = {tj[4], tj[5], tj[7], tj[8], tj[10], xt[3], xt[4], xt[8]};
        if (right != QStringLiteral("管理")) {
            for (QAction* a : adminOnly)
                QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
        }
        // Always available: help, user management, backup, calculator, about.
        for (QAction* a : {xt[0], xt[2], xt[7], xt[10], xt[11]})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));
        QCOMPARE(xt[8]->isEnabled(), right == QStringLiteral("管理")); // 数据恢复
        // "设置显示栏目" below the lines grid is shown to everybody, usable with 管理.
        auto* columns = form.findChild<QPushButton*>(QStringLiteral("setlmButton"));
        QVERIFY(columns->isVisibleTo(&form));
        QCOMPARE(columns->isEnabled(), right == QStringLiteral("管理"));
    }

    void statusBarShowsUserAndDataFolder()
    {
        TestEnv env;
        env.loginAs(QStringLiteral("王会计"), QStringLiteral("财务"));
        TForm1 form(env.session());
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("userStatus"))->text(), QStringLiteral("用户：王会计（财务）"));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("dataStatus"))->text(),
                 QStringLiteral("数据文件夹：") + QDir::toNativeSeparators(env.dir()));
        QVERIFY(form.statusBar()->isVisibleTo(&form));
    }

    void closeCopiesTheDatabaseOnlyAfterLogin()
    {
        TestEnv env(QDate(2024, 3, 5));
        {
            // Abandoned login: no day folder known, no copy, no record.
            TForm1 form(env.session());
            form.close();
        }
        QVERIFY(!QFileInfo::exists(env.dir() + QStringLiteral("/数据备份/20240305/trfp.mdb")));
        QVERIFY(!env.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt());

        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        form.close();
        QVERIFY(QFileInfo::exists(env.dir() + QStringLiteral("/数据备份/20240305/trfp.mdb")));
        QCOMPARE(env.scalar(QStringLiteral("SELECT bk_path FROM bktime")).toString(),
                 env.dir() + QStringLiteral("/数据备份/20240305"));
    }

    void startUpThroughTheLoginWindow()
    {
        TestEnv env(QDate(2024, 3, 5));
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类')"));
        TForm1 form(env.session());
        // Answer the modal login window as a user would: choose 开单, press 登录.
        QTimer::singleShot(0, this, [] {
            auto* login = qobject_cast<TloginForm*>(QApplication::activeModalWidget());
            QVERIFY(login);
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
        QVERIFY(!form.xtpop()->actions()[3]->isEnabled()); // 公司资料
        QVERIFY(!form.tjpop()->actions()[4]->isEnabled()); // 出版对账单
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
        QVERIFY(!other.runLogin());
    }

    void startUpWithEmptyDatabase()
    {
        TestEnv env(QDate(2024, 3, 5));
        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        QCOMPARE(form.treePanel()->tree()->topLevelItemCount(), 0);
        QCOMPARE(form.headerPanel()->psid(), 0);
        QCOMPARE(form.kpdate()->text(), QStringLiteral("2024年03月05日"));
        QCOMPARE(form.kp()->date(), QDate(2024, 3, 5));
        QCOMPARE(form.shdno()->text(), QStringLiteral("20240300001"));
        QVERIFY(QFileInfo::exists(env.dir() + QStringLiteral("/数据备份/20240305")));
        QCOMPARE(env.session().dayBackupFolder(), env.dir() + QStringLiteral("/数据备份/20240305"));
        QVERIFY(env.dialogs().shown.isEmpty());
    }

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

    void activationResetsPickerNotText()
    {
        TestEnv env(QDate(2024, 3, 5));
        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.kp()->setDate(QDate(2024, 2, 1));
        Q_EMIT form.kp()->datePicked(QDate(2024, 2, 1));
        form.kpdate()->setText(QStringLiteral("2024年02月01日"));
        QEvent activation(QEvent::ActivationChange);
        QApplication::setActiveWindow(&form);
        QApplication::sendEvent(&form, &activation);
        QTRY_COMPARE(form.kp()->date(), QDate(2024, 3, 5));
        QCOMPARE(form.kpdate()->text(), QStringLiteral("2024年02月01日"));
        QVERIFY(form.sharedQueriesOpened());
    }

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

    void helpAndCalculatorAreQuietWhenMissing()
    {
        TestEnv env;
        env.loginAs();
        TForm1 form(env.session());
        form.xtpop()->actions()[0]->trigger();
        form.xtpop()->actions()[10]->trigger();
        // Asked the desktop, nothing shown to the user.
        QVERIFY(env.dialogs().texts().isEmpty());
        QCOMPARE(env.dialogs().shown.first().kind, QStringLiteral("document"));
        QVERIFY(env.dialogs().shown.first().text.endsWith(QStringLiteral("帮助.doc")));
        QCOMPARE(env.dialogs().shown.last().kind, QStringLiteral("program"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
