// The users list behind the user management: who sees which rows, the limit
// of ten, passwords kept as hashes with "no password" and "empty" intact.

#include "common/TestSupport.h"
#include "data/Passwords.h"
#include "session/Backup.h"
#include "session/Login.h"
#include "session/UserAccounts.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

namespace {

// Builds the logged-in user that load receives. A null typed text makes typedName the stored name.
// Tests that give a typed text can differ from the stored name in blanks or letter case, so the
// lookup is tried against what the user actually typed.
CurrentUser userOf(const QString& name, const QString& right, const QString& typed = QString())
{
    CurrentUser u;
    u.name = name;
    u.right = right;
    u.typedName = typed.isNull() ? name : typed;
    return u;
}

// Inserts a row straight into usertable with an empty 职务. A null password is bound as a null
// QString, so the column holds SQL NULL ("no password") and not an empty string; the passwords
// test tells these two apart.
void addUser(TestEnv& env, const QString& name, const QString& right, const QVariant& password = QVariant())
{
    env.exec(QStringLiteral("INSERT INTO usertable (用户, 密码, 权限, 职务) VALUES (:u, :p, :r, '')"),
             {{QStringLiteral(":u"), name},
              {QStringLiteral(":p"), password.isNull() ? QVariant(QMetaType::fromType<QString>()) : password},
              {QStringLiteral(":r"), right}});
}

// The names of the rows the list holds, in the order the list keeps them, for comparing with an
// expected list.
QStringList names(const UserAccounts& accounts)
{
    QStringList out;
    for (const UserRow& r : accounts.rows())
        out << r.name;
    return out;
}

// Reads the user back the way the login reads it, so the checks see what the login would see. It
// returns a default UserRecord when no stored name matches exactly.
UserRecord stored(TestEnv& env, const QString& name)
{
    for (const UserRecord& u : login::loadUsers(env.db()))
        if (u.name == name)
            return u;
    return {};
}

} // namespace

class TestUserAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the right of the logged-in user, the name as typed, and the names the list
    // should show. The fresh environment must already hold 开单 and 管理; listByRight adds 财务员 and
    // Zhang (with an empty right), so the 管理 row expects all four.
    void listByRight_data()
    {
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{QStringLiteral("Zhang"), QStringLiteral("开单"), QStringLiteral("管理"),
                              QStringLiteral("财务员")};
        QTest::newRow("管理 sees everybody, ordered by name")
            << QStringLiteral("管理") << QStringLiteral("管理") << all;
        QTest::newRow("操作 sees the own row")
            << QStringLiteral("操作") << QStringLiteral("开单") << QStringList{QStringLiteral("开单")};
        QTest::newRow("财务 sees the own row")
            << QStringLiteral("财务") << QStringLiteral("财务员") << QStringList{QStringLiteral("财务员")};
        // Zhang is stored with an empty right, and logging in with an empty right yields only the
        // own row, as 操作 does.
        QTest::newRow("empty right counts as 操作")
            << QString() << QStringLiteral("Zhang") << QStringList{QStringLiteral("Zhang")};
        QTest::newRow("blanks around the typed name")
            << QStringLiteral("操作") << QStringLiteral(" 开单 ") << QStringList{QStringLiteral("开单")};
        // The lookup folds the letters a-z as the login does.
        QTest::newRow("typed in lower case")
            << QStringLiteral("操作") << QStringLiteral("zhang") << QStringList{QStringLiteral("Zhang")};
        QTest::newRow("typed in upper case")
            << QStringLiteral("操作") << QStringLiteral(" ZHANG") << QStringList{QStringLiteral("Zhang")};
        // Only the outer blanks are trimmed, so a blank inside the name makes no match and the
        // list stays empty.
        QTest::newRow("other characters match exactly")
            << QStringLiteral("操作") << QStringLiteral("开 单") << QStringList{};
    }
    // The trimmed typed text becomes the name, and the raw text stays in typedName. canAdd must
    // agree with rights::isAdmin for every row: here that is true for 管理 and false for the other
    // rights.
    void listByRight()
    {
        QFETCH(QString, right);
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        TestEnv env;
        addUser(env, QStringLiteral("财务员"), QStringLiteral("财务"));
        addUser(env, QStringLiteral("Zhang"), QString());
        UserAccounts accounts(env.db());
        // In the case rows the trimmed name is "zhang" or "ZHANG", which equals no stored name, so
        // Zhang can only be found through the letter folding.
        accounts.load(userOf(typed.trimmed(), right, typed));
        QCOMPARE(names(accounts), expected);
        QCOMPARE(accounts.canAdd(), rights::isAdmin(right));
    }

    // Two users from the environment plus 用户3 to 用户9 make nine. add returns the new zero-based
    // index 9, and saving brings the table to ten, the limit.
    void tenUsersAtMost()
    {
        TestEnv env;
        for (int i = 3; i <= 9; ++i)
            addUser(env, QStringLiteral("用户%1").arg(i), QStringLiteral("操作"));
        UserAccounts accounts(env.db());
        accounts.load(userOf(QStringLiteral("管理"), QStringLiteral("管理")));
        QCOMPARE(accounts.count(), 9);
        const int tenth = accounts.add();
        QCOMPARE(tenth, 9);
        accounts.setName(tenth, QStringLiteral("第十"));
        accounts.save();
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 10);

        // At ten users, add refuses with -1 and does not grow the list.
        QVERIFY(!accounts.canAdd());
        QCOMPARE(accounts.add(), -1);
        QCOMPARE(accounts.count(), 10);

        // remove writes at once: the table drops to nine with no save call. After that add gives
        // index 9 again.
        accounts.remove(0);
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 9);
        QVERIFY(accounts.canAdd());
        QCOMPARE(accounts.add(), 9);
    }

    // Whatever the window shows, the table never takes an eleventh user.
    void eleventhUserRefusedAtSave()
    {
        TestEnv env;
        UserAccounts accounts(env.db());
        accounts.load(userOf(QStringLiteral("管理"), QStringLiteral("管理")));
        // The row is added while the table holds only two users, so the list accepts it.
        accounts.setName(accounts.add(), QStringLiteral("新"));
        // Eight users written straight into the table bring it to ten, so saving the pending row
        // would make an eleventh.
        for (int i = 3; i <= 10; ++i)
            addUser(env, QStringLiteral("用户%1").arg(i), QStringLiteral("操作"));
        // The save throws DbError, the table stays at ten, and the pending row is still counted as
        // a change.
        QVERIFY_THROWS_EXCEPTION(DbError, accounts.save());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 10);
        QVERIFY(accounts.hasChanges());
    }

    // What is stored for the password field, and how the login then reacts.
    void passwords_data()
    {
        QTest::addColumn<QVariant>("before"); // stored before: null, "" or a password to hash
        QTest::addColumn<bool>("touched");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("storedKind"); // "null", "empty", "hash"
        QTest::addColumn<QString>("loginWith");
        QTest::addColumn<QString>("refusedWith");
        // A null QVariant stands for a stored SQL NULL. In "saved empty" a touched null QString is
        // expected to be stored as an empty string, and in "first password" the blanks around 密码9
        // must not count at login.
        const QVariant none;
        // An untouched NULL stays NULL: an empty password logs in and "x" is refused.
        QTest::newRow("untouched, no password") << none << false << QString() << "null"
                                                << ""
                                                << "x";
        QTest::newRow("untouched keeps the hash") << QVariant(QStringLiteral("alt-1")) << false << QString() << "hash"
                                                  << "alt-1"
                                                  << "";
        QTest::newRow("new password replaces the old")
            << QVariant(QStringLiteral("alt-1")) << true << QStringLiteral("neu-2") << "hash"
            << "neu-2"
            << "alt-1";
        QTest::newRow("saved empty") << QVariant(QStringLiteral("alt-1")) << true << QString() << "empty"
                                     << ""
                                     << "alt-1";
        QTest::newRow("first password") << none << true << QStringLiteral(" 密码9 ") << "hash"
                                        << "密码9"
                                        << "";
    }
    // Each row starts from a stored NULL, empty text or hash, optionally types a password, saves,
    // and then checks both the stored form and how the login reacts.
    void passwords()
    {
        QFETCH(QVariant, before);
        QFETCH(bool, touched);
        QFETCH(QString, typed);
        QFETCH(QString, storedKind);
        QFETCH(QString, loginWith);
        QFETCH(QString, refusedWith);
        TestEnv env;
        // A non-null before value is hashed with the storage routine, so the row holds what the
        // program itself would write.
        addUser(env, QStringLiteral("李四"), QStringLiteral("操作"),
                before.isNull() ? QVariant() : QVariant(passwords::hashForStorage(before.toString())));
        UserAccounts accounts(env.db());
        accounts.load(userOf(QStringLiteral("李四"), QStringLiteral("操作")));
        QCOMPARE(accounts.count(), 1);
        accounts.setName(0, QStringLiteral("李四"));
        if (touched)
            accounts.setPassword(0, typed);
        // Something else changes, so that the row is written in any case.
        accounts.setName(0, QStringLiteral("李四 "));
        accounts.setName(0, QStringLiteral("李四"));
        accounts.save();

        const UserRecord u = stored(env, QStringLiteral("李四"));
        // "null" means SQL NULL, "empty" means a non-null empty string, and "hash" is whatever
        // passwords::isHash accepts.
        if (storedKind == QLatin1String("null"))
            QVERIFY(u.password.isNull());
        else if (storedKind == QLatin1String("empty"))
            QVERIFY(!u.password.isNull() && u.password.toString().isEmpty());
        else
            QVERIFY(passwords::isHash(u.password.toString()));
        // loginWith must always succeed. refusedWith is checked only when it is non-empty; the
        // hash rows that start from NULL have no old password to refuse.
        QCOMPARE(login::check(u, QStringLiteral("李四"), loginWith), login::Result::Success);
        if (!refusedWith.isEmpty())
            QCOMPARE(login::check(u, QStringLiteral("李四"), refusedWith), login::Result::Refused);
        // hasPassword is true only for a hash; NULL and an empty string both count as having no
        // password.
        QCOMPARE(accounts.rows()[0].hasPassword(), storedKind == QLatin1String("hash"));
    }

    // An 操作 user changes the own name and password, never job or right,
    // and can neither add nor delete.
    void operatorEditsOnlyNameAndPassword()
    {
        TestEnv env;
        UserAccounts accounts(env.db());
        // A 操作 user loads only the own row and can neither add nor delete.
        accounts.load(userOf(QStringLiteral("开单"), QStringLiteral("操作")));
        QCOMPARE(accounts.count(), 1);
        QVERIFY(!accounts.canAdd());
        QCOMPARE(accounts.add(), -1);
        // The right and job edits are expected to be dropped: after save the row still reads 操作
        // and 开单员, which is the job already stored in the environment's row.
        accounts.setRight(0, QStringLiteral("管理"));
        accounts.setJob(0, QStringLiteral("老板"));
        accounts.setName(0, QStringLiteral("开单2"));
        accounts.setPassword(0, QStringLiteral("kd-7"));
        accounts.save();
        // remove on the own row leaves both the list and the table unchanged, which the row count
        // of two confirms.
        accounts.remove(0);
        QCOMPARE(accounts.count(), 1);

        QSqlQuery q = env.db().exec(QStringLiteral("SELECT 权限, 职务 FROM usertable WHERE 用户 = '开单2'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("操作"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("开单员"));
        // The empty password is refused and kd-7 succeeds, so the new password was stored with the
        // new name.
        QCOMPARE(login::check(stored(env, QStringLiteral("开单2")), QStringLiteral("开单2"), QString()),
                 login::Result::Refused);
        QCOMPARE(login::check(stored(env, QStringLiteral("开单2")), QStringLiteral("开单2"), QStringLiteral("kd-7")),
                 login::Result::Success);
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 2);
    }

    void failedSaveKeepsTheChanges()
    {
        TestEnv env;
        UserAccounts accounts(env.db());
        accounts.load(userOf(QStringLiteral("管理"), QStringLiteral("管理")));
        // Two pending changes: a new row 王五 to insert and a right change on row 0 to update.
        const int row = accounts.add();
        accounts.setName(row, QStringLiteral("王五"));
        accounts.setRight(0, QStringLiteral("财务"));
        // Makes every INSERT into usertable fail, so the save fails partway.
        env.addFault(QStringLiteral("no_insert"), QStringLiteral("INSERT"), QStringLiteral("usertable"),
                     QStringLiteral("gesperrt"));
        // After the failure the changes are kept and the table still has two rows.
        QVERIFY_THROWS_EXCEPTION(DbError, accounts.save());
        QVERIFY(accounts.hasChanges());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 2);
        // All or nothing: the update of the other row was rolled back too.
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable WHERE 权限 = '财务'")).toInt(), 0);
        // Once the fault is gone, the same pending changes save without being typed again. Nothing
        // is left pending, three rows exist, and the new row carries a positive uid from the
        // database.
        env.dropFault(QStringLiteral("no_insert"), QStringLiteral("usertable"));
        accounts.save();
        QVERIFY(!accounts.hasChanges());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 3);
        QVERIFY(accounts.rows()[row].uid > 0);
    }

    // A typed password never reaches the database file, its log or a backup.
    void noPasswordInTheClear()
    {
        TestEnv env;
        // The secret mixes ASCII and Chinese characters, and its bytes are searched both as UTF-8
        // and as UTF-16.
        const QString secret = QStringLiteral("Klartext-密码-4711");
        UserAccounts accounts(env.db());
        accounts.load(userOf(QStringLiteral("管理"), QStringLiteral("管理")));
        // The admin's own row and a new row both get the secret, so one update and one insert are
        // covered.
        accounts.setPassword(0, secret);
        const int row = accounts.add();
        accounts.setName(row, QStringLiteral("赵六"));
        accounts.setPassword(row, secret);
        accounts.save();
        const QString day = QDir(env.dir()).filePath(QStringLiteral("copy"));
        const backup::Outcome out = backup::copyDatabase(env.db(), day);
        QVERIFY(out.ok());

        const QString file = env.db().filePath();
        // The search covers the database file, its -wal and -journal companions, and the backup
        // copy. A file that cannot be opened, such as a journal that does not exist at the time,
        // is skipped.
        for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-journal"), out.file}) {
            QFile in(f);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = in.readAll();
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(f));
            // The UTF-16 pattern is the secret's code units in host byte order, two bytes each.
            const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
            QVERIFY2(!bytes.contains(utf16), qPrintable(f));
        }
        // The login still accepts the secret, so what was stored is a form the check can verify.
        QCOMPARE(login::check(stored(env, QStringLiteral("赵六")), QStringLiteral("赵六"), secret),
                 login::Result::Success);
    }
};

// The test opens no window, so it runs without a GUI application.
QTEST_GUILESS_MAIN(TestUserAccounts)
#include "test_useraccounts.moc"
