// Issuing from the order tab of the main window, down to the records tab and
// the printed preview.

#include "app/widgets/TForm1.h"
#include "common/TestSupport.h"
#include "forms/widgets/FormRecordsPanel.h"
#include "models/LazyQueryModel.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/OrderLinesPanel.h"
#include "printing/PreparedReport.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class TestIssuingFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void issueLaterThenPrint()
    {
        // The env date 2024-05-03 fixes the note numbers below. One category with psid 1 gets two
        // lines, and the second line has quantity 0.
        TestEnv env(QDate(2024, 5, 3));
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类')"));
        env.exec(QStringLiteral(
            "INSERT INTO cust_sp (psid, 客户名称, 类型, 制作方式, 规格型号, 数量, 售价, 份数, 金额) VALUES "
            "(1, '出版类', '出图', '晒图', 'A1', 4, 3.3, 1, 13.2), (1, '出版类', '出图', '晒图', 'A0', 0, 6, 1, 0)"));
        // Marks every 销货单位 row as not deleted. The dialect's boolean literal keeps the statement
        // valid on each backend.
        env.exec(QStringLiteral("UPDATE 销货单位 SET 是否删除 = ") + env.db().dialect().boolLiteral(false));
        env.loginAs(QStringLiteral("开单"), QStringLiteral("操作"));
        TForm1 form(env.session());
        form.prepareAfterLogin();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The number is the year and month followed by a five-digit sequence: 202405 followed by
        // 00001.
        QCOMPARE(form.shdno()->text(), QStringLiteral("20240500001"));
        auto* spno = qobject_cast<QLineEdit*>(form.headerPanel()->control(QStringLiteral("审批单号")));
        spno->setText(QStringLiteral("SP-1")); // typed but not yet saved: issuing takes it
        // The extra key makes the unsaved text "SP-1a", which is the value expected in shd.
        QTest::keyClicks(spno, QStringLiteral("a"));

        // "Print later" saves the note as 未打印 and advances the number to …002. It also adds a row
        // to the records tab.
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("printLaterButton")), Qt::LeftButton);
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("审批单已经保存!"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT 审批单号 FROM shd WHERE 送货单号 = '20240500001'")).toString(),
                 QStringLiteral("SP-1a"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT 状态 FROM shd")).toString(), QStringLiteral("未打印"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT 录入人员 FROM shd")).toString(), QStringLiteral("开单"));
        // Only one line is stored, so the line with quantity 0 is left out of shdsp.
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM shdsp")).toInt(), 1);
        QCOMPARE(form.shdno()->text(), QStringLiteral("20240500002"));
        QCOMPARE(form.recordsPanel()->recordsGrid()->rowCount(), 1);

        // The delivery note: stored as 已打印 and previewed under its stored number.
        env.exec(QStringLiteral("UPDATE cust_sp SET 数量 = 2, 金额 = 6.6 WHERE 规格型号 = 'A1'"));
        form.linesPanel()->reload();
        // Printing the delivery note stores it as 已打印 and opens one preview. The number then moves
        // on to …003.
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("printDeliveryButton")), Qt::LeftButton);
        QCOMPARE(env.scalar(QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = '20240500002'")).toString(),
                 QStringLiteral("已打印"));
        QCOMPARE(env.dialogs().previews.size(), 1);
        QVERIFY(env.dialogs().previews.first().pageCount() >= 1);
        QCOMPARE(form.shdno()->text(), QStringLiteral("20240500003"));
        QCOMPARE(form.recordsPanel()->recordsGrid()->rowCount(), 2);
    }

    void previewPrintReachesTheFormatChoiceAndTheDesigner()
    {
        TestEnv env(QDate(2024, 5, 3));
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类')"));
        env.exec(QStringLiteral("INSERT INTO cust_sp (psid, 客户名称, 类型, 规格型号, 数量, 售价, 份数, 金额) VALUES "
                                "(1, '出版类', '出图', 'A1', 4, 3.3, 1, 13.2)"));
        // With 送货单 as the default format, preview printing opens the format choice for that
        // report.
        env.exec(QStringLiteral("UPDATE 销货单位 SET 默认格式 = '送货单'"));
        env.loginAs();
        TForm1 form(env.session());
        form.prepareAfterLogin();
        form.show();
        // The window must be active for Alt keys to reach its buttons.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("previewPrintButton"))->isVisible());

        // "送货单预览打印&V" by its Alt key; in the format choice, "报表设置&S" then "关闭 &X".
        // An Alt key clicks its button a moment later, from the event loop.
        QString choiceTitle;
        bool designEnabled = false;
        // The format choice is modal and opens from the event loop. This zero-interval timer
        // checks on each loop pass until the choice is the active window, and only then sends its
        // keys.
        auto* watch = new QTimer(this);
        connect(watch, &QTimer::timeout, this, [&, watch] {
            // Keys reach the window once it is the active one.
            QWidget* choice = QApplication::activeModalWidget();
            if (!choice || QApplication::activeWindow() != choice)
                return;
            watch->stop();
            choiceTitle = choice->windowTitle();
            // The design button's state is read before the choice is closed, while the button
            // still exists.
            designEnabled = choice->findChild<QPushButton*>(QStringLiteral("designButton"))->isEnabled();
            QTest::keyClick(choice, Qt::Key_S, Qt::AltModifier);
            QTest::keyClick(choice, Qt::Key_X, Qt::AltModifier);
        });
        watch->start(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::AltModifier);
        // Spins the event loop until the choice has been handled and no modal window remains.
        QTRY_VERIFY(!choiceTitle.isEmpty() && !QApplication::activeModalWidget());
        QCOMPARE(choiceTitle, QStringLiteral("选择送货单打印格式"));
        QVERIFY(designEnabled);
        // The designer was opened once, on 送货单.fr3 in the env folder.
        QCOMPARE(env.dialogs().designed, QStringList{env.dir() + QStringLiteral("/送货单.fr3")});
        QCOMPARE(env.scalar(QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = '20240500001'")).toString(),
                 QStringLiteral("已打印"));
    }
};

QTEST_MAIN(TestIssuingFlow)
#include "test_issuing_flow.moc"
