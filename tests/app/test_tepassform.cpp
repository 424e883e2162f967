// The user management window "增加用户、设置权限、密码", driven through its objectNames.

#include "app/widgets/TepassForm.h"
#include "common/TestSupport.h"
#include "data/Passwords.h"
#include "session/Login.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Aborts the whole run with qFatal naming the objectName when the child is absent, so a renamed
// widget gives a clear message rather than a null dereference.
template <typename T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Reads the users back through login::loadUsers and searches them by name; when no user matches it
// returns a default UserRecord, so an empty name means the user is gone.
UserRecord stored(TestEnv& env, const QString& name)
{
    for (const UserRecord& u : login::loadUsers(env.db()))
        if (u.name == name)
            return u;
    return {};
}

// Counts usertable rows straight from the database, so it shows what was saved, independent of the
// grid.
int userCount(TestEnv& env)
{
    return env.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt();
}

} // namespace

class TestTepassForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A manager sees both users of the fresh environment in the grid, while an operator sees only
    // the row for their own account.
    void fieldsAndButtonsByRight_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("rows");
        QTest::newRow("管理") << QStringLiteral("管理") << QStringLiteral("管理") << 2;
        QTest::newRow("操作") << QStringLiteral("开单") << QStringLiteral("操作") << 1;
    }
    void fieldsAndButtonsByRight()
    {
        QFETCH(QString, user);
        QFETCH(QString, right);
        QFETCH(int, rows);
        TestEnv env;
        env.loginAs(user, right);
        TepassForm form(env.session());
        form.show();
        const bool admin = right == QStringLiteral("管理");
        QCOMPARE(form.windowTitle(), QStringLiteral("增加用户、设置权限、密码"));
        QCOMPARE(child<QTableWidget>(form, "DBGrid1")->rowCount(), rows);
        // Job, right, add and delete are for managers only; an operator keeps only the fields and
        // buttons needed to change their own entry.
        for (const char* name : {"jobEdit", "rightBox", "addButton", "deleteButton"})
            QVERIFY2(child<QWidget>(form, name)->isVisible() == admin, name);
        for (const char* name : {"userEdit", "passwordEdit", "editButton", "saveButton", "closeButton"})
            QVERIFY2(child<QWidget>(form, name)->isVisible(), name);
        if (!admin)
            QCOMPARE(child<QLineEdit>(form, "userEdit")->text(), QStringLiteral("开单"));
        // The right box lists the three rights and then one empty entry, in that order.
        if (admin) {
            auto* box = child<QComboBox>(form, "rightBox");
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            QCOMPARE(items,
                     (QStringList{QStringLiteral("管理"), QStringLiteral("财务"), QStringLiteral("操作"), QString()}));
        }
    }

    // The operator sets a password; the next login needs it.
    void operatorChangesOwnPassword()
    {
        TestEnv env;
        env.loginAs(QStringLiteral("开单"), QStringLiteral("操作"));
        TepassForm form(env.session());
        form.show();
        // editButton has to be pressed before typing so that the new password is taken by the
        // save.
        QTest::mouseClick(child<QPushButton>(form, "editButton"), Qt::LeftButton);
        QTest::keyClicks(child<QLineEdit>(form, "passwordEdit"), QStringLiteral("kd88"));
        QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("资料已保存!")});
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("信息"));
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::None);
        const UserRecord u = stored(env, QStringLiteral("开单"));
        // Once the password is set, an empty password is refused and only kd88 is accepted.
        QCOMPARE(login::check(u, QStringLiteral("开单"), QString()), login::Result::Refused);
        QCOMPARE(login::check(u, QStringLiteral("开单"), QStringLiteral("kd88")), login::Result::Success);
    }

    // A stored password shows as a stand-in, never as its hash; saving
    // untouched keeps it; clearing it saves an empty password.
    void storedPasswordIsNeverShown()
    {
        TestEnv env;
        // The hash is written with a bound parameter straight into usertable, so the form has to
        // load a password it never saw typed.
        const QString hash = passwords::hashForStorage(QStringLiteral("geheim"));
        env.exec(QStringLiteral("UPDATE usertable SET 密码 = :p WHERE 用户 = '开单'"), {{QStringLiteral(":p"), hash}});
        env.loginAs(QStringLiteral("开单"), QStringLiteral("操作"));
        TepassForm form(env.session());
        form.show();
        auto* pw = child<QLineEdit>(form, "passwordEdit");
        QVERIFY(!pw->text().isEmpty());
        // The field shows a placeholder and not the stored hash; checking for "argon" is how the
        // test catches the hash text appearing in the field.
        QVERIFY(!pw->text().contains(QLatin1String("argon")));
        QCOMPARE(pw->echoMode(), QLineEdit::Password);

        // Appending X renames 开单 to 开单X; saving with the password field untouched must keep the
        // stored hash exactly.
        QTest::keyClicks(child<QLineEdit>(form, "userEdit"), QStringLiteral("X"));
        QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);
        QCOMPARE(stored(env, QStringLiteral("开单X")).password.toString(), hash);

        pw->setFocus();
        pw->selectAll();
        // Deleting the placeholder stores an empty but non-null password, which login then accepts
        // with an empty entry.
        QTest::keyClick(pw, Qt::Key_Backspace);
        QCOMPARE(pw->text(), QString());
        QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);
        const UserRecord u = stored(env, QStringLiteral("开单X"));
        QVERIFY(!u.password.isNull() && u.password.toString().isEmpty());
        QCOMPARE(login::check(u, QStringLiteral("开单X"), QString()), login::Result::Success);
    }

    // With ten users "&A增加" refuses; after a deletion it works again.
    void tenUsersThenDelete()
    {
        TestEnv env;
        // Adds 用户03 to 用户10 with two-digit zero padding; with the two starting users that makes
        // ten.
        for (int i = 3; i <= 10; ++i)
            env.exec(QStringLiteral("INSERT INTO usertable (用户, 权限) VALUES (:u, '操作')"),
                     {{QStringLiteral(":u"), QStringLiteral("用户%1").arg(i, 2, 10, QLatin1Char('0'))}});
        env.loginAs();
        TepassForm form(env.session());
        form.show();
        auto* grid = child<QTableWidget>(form, "DBGrid1");
        QCOMPARE(grid->rowCount(), 10);
        QTest::mouseClick(child<QPushButton>(form, "addButton"), Qt::LeftButton);
        // At ten users the add is refused with a message and no grid row is added.
        QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("用户已超过10个，不能再增加")});
        QCOMPARE(grid->rowCount(), 10);

        // No keeps the row; Yes deletes it at once.
        env.dialogs().clear();
        grid->setCurrentCell(0, 0);
        const QString first = grid->item(0, 0)->text();
        // Queued answers reply to the confirmation questions in order: false is No and keeps the
        // user, true is Yes and deletes at once.
        env.dialogs().answers.enqueue(false);
        QTest::mouseClick(child<QPushButton>(form, "deleteButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().shown[0].text, QStringLiteral("您是否真的要删除这笔用户记录吗?"));
        QCOMPARE(env.dialogs().shown[0].icon, DialogService::Icon::Question);
        QCOMPARE(userCount(env), 10);
        env.dialogs().answers.enqueue(true);
        QTest::mouseClick(child<QPushButton>(form, "deleteButton"), Qt::LeftButton);
        QCOMPARE(userCount(env), 9);
        QVERIFY(stored(env, first).name.isEmpty());

        env.dialogs().clear();
        QTest::mouseClick(child<QPushButton>(form, "addButton"), Qt::LeftButton);
        // After one deletion, adding works again with no message and adds a grid row for the new
        // user.
        QVERIFY(env.dialogs().shown.isEmpty());
        QCOMPARE(grid->rowCount(), 10);
        // The focus check also passes when the window is not active, where focus cannot be
        // checked.
        QVERIFY(child<QLineEdit>(form, "userEdit")->hasFocus() || !form.isActiveWindow());
        QTest::keyClicks(child<QLineEdit>(form, "userEdit"), QStringLiteral("Xinren"));
        child<QComboBox>(form, "rightBox")->setCurrentText(QStringLiteral("财务"));
        QTest::keyClicks(child<QLineEdit>(form, "jobEdit"), QStringLiteral("Kuaiji"));
        // The typed name appears in the grid row before saving.
        QCOMPARE(grid->item(grid->currentRow(), 0)->text(), QStringLiteral("Xinren"));
        QTest::mouseClick(child<QPushButton>(form, "saveButton"), Qt::LeftButton);
        const UserRecord u = stored(env, QStringLiteral("Xinren"));
        QCOMPARE(u.right, QStringLiteral("财务"));
        QCOMPARE(u.job, QStringLiteral("Kuaiji"));
        // A password that was never typed stays NULL in the database, unlike the empty string
        // saved when a password is cleared.
        QVERIFY(u.password.isNull());
        QCOMPARE(userCount(env), 10);
    }

    // Changes not saved are dropped when the window is closed and opened again.
    void unsavedChangesAreDropped()
    {
        // Closing hides the form; showing it again reloads the grid from the database, so the
        // unsaved Linshi row is gone.
        TestEnv env;
        env.loginAs();
        TepassForm form(env.session());
        form.show();
        QTest::mouseClick(child<QPushButton>(form, "addButton"), Qt::LeftButton);
        QTest::keyClicks(child<QLineEdit>(form, "userEdit"), QStringLiteral("Linshi"));
        QTest::mouseClick(child<QPushButton>(form, "closeButton"), Qt::LeftButton);
        QVERIFY(!form.isVisible());
        form.show();
        QCOMPARE(child<QTableWidget>(form, "DBGrid1")->rowCount(), 2);
        QCOMPARE(userCount(env), 2);
        // Moving through the users does not change who is logged in.
        child<QTableWidget>(form, "DBGrid1")->setCurrentCell(1, 0);
        // Changing the current row only picks a user to edit; the session keeps the logged-in user
        // 管理.
        QCOMPARE(env.session().user().name, QStringLiteral("管理"));
    }
};

QTEST_MAIN(TestTepassForm)
#include "test_tepassform.moc"
