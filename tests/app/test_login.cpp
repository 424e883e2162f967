/*
 * Exercises the login checks, the refusal throttle, and the login window. Table-driven rows pin
 * down how login::check compares names and passwords, and a fixed start time drives
 * login::Throttle. The window tests drive TloginForm through its objectNames inside a TestEnv:
 * some set 管理's password first, and each reads recorded messages from env.dialogs() instead of
 * real boxes. The last tests check that a message box keeps its default colours, that the window
 * is centred when TForm1::runLogin opens it, and that only the close button leaves it.
 */
#include "app/widgets/TForm1.h"
#include "app/widgets/TloginForm.h"
#include "common/TestSupport.h"
#include "data/Passwords.h"
#include "session/Login.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Builds a UserRecord with only a name and a stored password set.
UserRecord user(const QString& name, const QVariant& password)
{
    UserRecord u;
    u.name = name;
    u.password = password;
    return u;
}

// A null QVariant of type QString, meaning no password is stored. The rows below show that this
// differs from an empty text password.
const QVariant kNull = QVariant(QMetaType(QMetaType::QString));

} // namespace

namespace {

// The user 管理 gets the password "secret".
void setAdminPassword(TestEnv& env)
{
    // Stores the hash from passwords::hashForStorage, not the plain text.
    env.exec(QStringLiteral("UPDATE usertable SET 密码 = :p WHERE 用户 = '管理'"),
             {{QStringLiteral(":p"), passwords::hashForStorage(QStringLiteral("secret"))}});
}

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void check_data()
    {
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<int>("result");
        // The results are kept as ints so they fit in the data table and compare with QCOMPARE.
        const int ok = int(login::Result::Success), no = int(login::Result::Refused),
                  empty = int(login::Result::EmptyName);
        // Hashes once for all the rows that use a stored password.
        const QVariant hashed = passwords::hashForStorage(QStringLiteral("Abc 1"));
        QTest::newRow("no password, empty box") << "开单" << kNull << "开单"
                                                << "" << ok;
        // With no password stored, any typed name is accepted, but any typed password is refused.
        QTest::newRow("no password: name not compared") << "开单" << kNull << "别人"
                                                        << "" << ok;
        QTest::newRow("no password, typed one") << "开单" << kNull << "开单"
                                                << "x" << no;
        QTest::newRow("empty name") << "开单" << kNull << ""
                                    << "" << empty;
        // An empty text password makes the name count. "boss " matches "Boss" after trimming and
        // ASCII case folding.
        QTest::newRow("empty text password compares name")
            << u"Boss"_s << QVariant(QString(u""_s)) << u"boss "_s << u""_s << ok;
        QTest::newRow("empty text password, other name")
            << u"Boss"_s << QVariant(QString(u""_s)) << u"Bose"_s << u""_s << no;
        // Blanks are trimmed from both the name and the password, while the space inside "Abc 1"
        // is kept.
        QTest::newRow("ascii case folded, blanks trimmed") << "wang管理" << hashed << "  WANG管理 "
                                                           << " Abc 1 " << ok;
        QTest::newRow("password case matters") << "wang" << hashed << "wang"
                                               << "abc 1" << no;
        // Different Chinese characters are refused even when the password is right.
        QTest::newRow("chinese must match") << "王" << hashed << "汪"
                                            << "Abc 1" << no;
        QTest::newRow("right password, other user's name") << "wang" << hashed << "li"
                                                           << "Abc 1" << no;
    }
    void check()
    {
        QFETCH(QString, storedName);
        QFETCH(QVariant, stored);
        QFETCH(QString, typedName);
        QFETCH(QString, typedPassword);
        QFETCH(int, result);
        QCOMPARE(int(login::check(user(storedName, stored), typedName, typedPassword)), result);
    }

    void windowLogsInTheChosenUser()
    {
        TestEnv env;
        TloginForm form(env.session());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Choose 开单 from the drop-down: the name is filled, no password needed.
        QComboBox* box = form.findChild<QComboBox*>(QStringLiteral("userBox"));
        // The drop-down holds two users, and index 1 is 开单.
        QCOMPARE(box->count(), 2);
        box->setCurrentIndex(1);
        // activated is emitted only on a user's choice, so it is emitted by hand after
        // setCurrentIndex.
        Q_EMIT box->activated(1);
        QCOMPARE(box->currentText(), QStringLiteral("开单"));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(env.session().loggedIn());
        QCOMPARE(env.session().user().name, QStringLiteral("开单"));
        QVERIFY(!env.session().user().isAdmin());
        QVERIFY(env.dialogs().shown.isEmpty());
    }

    void windowRefusals()
    {
        TestEnv env;
        setAdminPassword(env);
        TloginForm form(env.session());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* box = form.findChild<QComboBox*>(QStringLiteral("userBox"));
        auto* pw = form.findChild<QLineEdit*>(QStringLiteral("passwordBox"));
        auto* login = form.findChild<QPushButton*>(QStringLiteral("BitBtn1"));

        // Clicking with no name typed asks for a user ID first.
        QTest::mouseClick(login, Qt::LeftButton);
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("请先选择或者输入用户ID!"));
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("信息"));
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::Exclamation);

        // The first record (管理) is selected until a choice is made; Enter moves to the password.
        box->setFocus();
        box->lineEdit()->setText(QStringLiteral("管理"));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QVERIFY(pw->hasFocus());
        QTest::keyClicks(pw, QStringLiteral("wrong"));
        QTest::mouseClick(login, Qt::LeftButton);
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("密码不正确,请重新输入!"));
        QVERIFY(!env.session().loggedIn());
        QVERIFY(form.isVisible());

        // After a single refusal there is no wait, so the right password logs in at once.
        pw->setText(QStringLiteral("secret"));
        QTest::mouseClick(login, Qt::LeftButton);
        QVERIFY(env.session().loggedIn());
        QVERIFY(env.session().user().isAdmin());
        // typedName keeps the name as it was typed.
        QCOMPARE(env.session().user().typedName, QStringLiteral("管理"));
    }

    // Wait after the n-th refusal in a row: none for the first three, then
    // doubling up to a minute.
    void throttle()
    {
        const QDateTime t0(QDate(2024, 5, 3), QTime(9, 0));
        login::Throttle th;
        // The waits are 0, 0, then 2 from the third refusal, doubling each time. The seventh
        // refusal would give 64 but is capped at 60.
        const QList<int> waits = {0, 0, 2, 4, 8, 16, 32, 60, 60, 60};
        for (int n = 1; n <= waits.size(); ++n) {
            th.refused(t0);
            QCOMPARE(th.waitSeconds(t0), waits[n - 1]);
        }
        // The wait counts down from the last refusal: 59 seconds later, 1 second is left.
        QCOMPARE(th.waitSeconds(t0.addSecs(59)), 1);
        QCOMPARE(th.waitSeconds(t0.addSecs(60)), 0);
        // A success resets the count, so one new refusal gives no wait.
        th.succeeded();
        th.refused(t0);
        QCOMPARE(th.waitSeconds(t0), 0);
    }

    // After three wrong passwords even the right one waits until the pause is over.
    void repeatedRefusalsSlowDown()
    {
        TestEnv env;
        setAdminPassword(env);
        TloginForm form(env.session());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* box = form.findChild<QComboBox*>(QStringLiteral("userBox"));
        auto* pw = form.findChild<QLineEdit*>(QStringLiteral("passwordBox"));
        auto* login = form.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        box->lineEdit()->setText(QStringLiteral("管理"));
        for (int i = 0; i < 3; ++i) {
            pw->setText(QStringLiteral("wrong"));
            QTest::mouseClick(login, Qt::LeftButton);
            QCOMPARE(env.dialogs().last()->text, QStringLiteral("密码不正确,请重新输入!"));
        }
        pw->setText(QStringLiteral("secret"));
        QTest::mouseClick(login, Qt::LeftButton);
        // The third refusal started a 2-second wait, so even the right password is held back.
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("密码错误次数过多，请 2 秒后再试。"));
        QVERIFY(!env.session().loggedIn());
        // Moving the test clock on by 2 seconds ends the wait.
        env.clock().set(env.clock().now().addSecs(2));
        QTest::mouseClick(login, Qt::LeftButton);
        QVERIFY(env.session().loggedIn());
    }

    void keyboardLoginRetypesTheRefusedPassword()
    {
        TestEnv env;
        setAdminPassword(env);
        TloginForm form(env.session());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* box = form.findChild<QComboBox*>(QStringLiteral("userBox"));
        auto* pw = form.findChild<QLineEdit*>(QStringLiteral("passwordBox"));
        // Keys go where the focus is, as from the keyboard.
        auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
        auto type = [](const char* text) { QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text)); };
        QVERIFY(box->hasFocus());
        box->lineEdit()->setText(QStringLiteral("管理")); // typed through an input method
        key(Qt::Key_Return);
        QVERIFY(pw->hasFocus());
        QVERIFY(env.dialogs().shown.isEmpty());

        // One Enter in the password box logs in, or refuses.
        type("secre");
        key(Qt::Key_Return);
        QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("密码不正确,请重新输入!")});
        QVERIFY(form.isVisible());
        // The refused password is gone: what is typed next is the whole password.
        QVERIFY(pw->hasFocus());
        QCOMPARE(pw->text(), QString());
        type("secret");
        key(Qt::Key_Return);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QVERIFY(env.session().loggedIn());
        // Over the whole test only the one refusal was shown.
        QCOMPARE(env.dialogs().shown.size(), 1);
    }

    void messageBoxOverTheWindowKeepsItsColours()
    {
        TestEnv env;
        TloginForm form(env.session());
        form.show();
        // The message box is parented to the login window, so it could inherit the window's
        // palette.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("信息"), QStringLiteral("密码不正确,请重新输入!"),
                        QMessageBox::Ok, &form);
        box.show();
        auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(text);
        text->ensurePolished();
        // The label's text colour must match that of a plain QMessageBox.
        QCOMPARE(text->palette().color(QPalette::WindowText), QMessageBox().palette().color(QPalette::WindowText));
        // The window's own captions stay white on its blue background.
        for (QLabel* l : form.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (l->text() == QStringLiteral("用 户："))
                QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    void opensCentredOnTheScreen()
    {
        TestEnv env;
        TForm1 main(env.session()); // still hidden while the login runs, as at start-up
        QRect shown;
        // The single shot fires inside runLogin's modal loop. It records the login window's frame
        // and then clicks BitBtn2, so runLogin returns false.
        QTimer::singleShot(0, this, [&] {
            if (auto* login = qobject_cast<TloginForm*>(QApplication::activeModalWidget())) {
                shown = login->frameGeometry();
                login->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click();
            }
        });
        QVERIFY(!main.runLogin());
        QVERIFY(!shown.isEmpty());
        // The login window is compared with the centre of the available area on the main window's
        // screen.
        const QPoint centre = main.screen()->availableGeometry().center();
        // Within the width of a window frame, which is not known before the window shows.
        QVERIFY2((shown.center() - centre).manhattanLength() <= 8,
                 qPrintable(QStringLiteral("centre %1,%2, screen centre %3,%4")
                                .arg(shown.center().x())
                                .arg(shown.center().y())
                                .arg(centre.x())
                                .arg(centre.y())));
    }

    void escapeDoesNotLeave()
    {
        TestEnv env;
        TloginForm form(env.session());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Escape leaves the window open; only BitBtn2 rejects it and leaves the session logged
        // out.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("BitBtn2")), Qt::LeftButton);
        QCOMPARE(form.result(), int(QDialog::Rejected));
        QVERIFY(!env.session().loggedIn());
    }
};

QTEST_MAIN(TestLogin)
#include "test_login.moc"
