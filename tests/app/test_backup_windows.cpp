// The windows "数据备份" and "数据恢复", driven through their objectNames.

#include "app/widgets/Tsjbk_form.h"
#include "app/widgets/Tsjhf_form.h"
#include "common/TestSupport.h"
#include "session/Backup.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

template <typename T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

const QString kMarker = QStringLiteral("窗口测试项目");

int markers(TestEnv& env)
{
    return env
        .scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"), {{QStringLiteral(":n"), kMarker}})
        .toInt();
}

// A restore on a server keeps the replaced database beside the live one.
void dropKeptDatabase(TestEnv& env)
{
    // An empty server URI means the database is a file, so no database is kept beside it and
    // nothing needs dropping.
    if (env.serverUri().isEmpty())
        return;
    ServerAddress kept = ServerAddress::parse(env.serverUri());
    // Builds the kept database's name from the live database name and the test clock's current
    // time. Only the database part of the parsed address is changed before the drop.
    kept.database = backup::keptDatabaseName(kept.database, env.clock().now());
    testbackend::dropDatabase(kept.uri());
}

} // namespace

// Each test builds its own TestEnv and logs in before opening a window. Dialogs are never shown
// for real: the test queues paths and answers in env.dialogs(), then reads back what each dialog
// showed in shown and texts().
class TestBackupWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backupWindowPresetsAndBacksUpWithF2()
    {
        TestEnv env;
        env.loginAs();
        // Records an earlier backup so the window has a last time and path to show. The env clock
        // stands on 2024-05-03, as the expected day folder below shows.
        backup::recordBackup(env.db(), QDateTime(QDate(2024, 5, 2), QTime(17, 45, 3)), QStringLiteral("/mnt/u盘"));
        Tsjbk_form form(env.session());
        form.show();
        // The preset save path is the data folder for the current day. Opening the window also
        // creates that folder, which the isDir check confirms.
        const QString day = datafolder::dayFolder(env.dir(), QDate(2024, 5, 3));
        QCOMPARE(form.windowTitle(), QStringLiteral("数据备份"));
        QCOMPARE(child<QLineEdit>(form, "fpth_edit")->text(), day);
        QVERIFY(QFileInfo(day).isDir());
        // Month, day and hour have no leading zero, seconds are shown, and the short day name
        // follows. QLocale::dayName(4) is Thursday, and 2024-05-02 was a Thursday.
        QCOMPARE(child<QLabel>(form, "bk_lab")->text(),
                 QStringLiteral("2024/5/2 17:45:03 ") + QLocale().dayName(4, QLocale::ShortFormat));
        QCOMPARE(child<QPlainTextEdit>(form, "pthm")->toPlainText(), QStringLiteral("/mnt/u盘"));
        QCOMPARE(child<QPushButton>(form, "BitBtn1")->text(), QStringLiteral("备份 F2"));
        QCOMPARE(child<QPushButton>(form, "BitBtn2")->text(), QStringLiteral("关闭 Esc"));

        // The size is read before the backup runs, because the progress bar's maximum is derived
        // from the source's byte count.
        const qint64 size = backup::sourceBytes(env.db());
        // F2 starts the backup the same way as the button labelled "备份 F2".
        QTest::keyClick(&form, Qt::Key_F2);
        // The success message must be the only dialog shown.
        QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("数据备份完毕!")});
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("信息"));
        // The backup file is named by backup::fileName and placed directly in the day folder.
        QVERIFY(QFileInfo(QDir(day).filePath(backup::fileName(env.db()))).isFile());
        auto* bar = child<QProgressBar>(form, "ProgressBar1");
        QCOMPARE(bar->maximum(), backup::progressMaximum(size));
        QCOMPARE(bar->value(), bar->maximum());
        // The new backup is recorded with the folder it was written to, and the restore window
        // later reads this record back.
        QCOMPARE(backup::readLast(env.db()).path, day);
        // The labels are refreshed only at the next showing.
        QCOMPARE(child<QPlainTextEdit>(form, "pthm")->toPlainText(), QStringLiteral("/mnt/u盘"));
        // Hiding and showing the window again reloads the last backup record, so pthm now shows
        // the day folder.
        form.hide();
        form.show();
        QCOMPARE(child<QPlainTextEdit>(form, "pthm")->toPlainText(), day);
    }

    // On Cancel the folder box is emptied, and F2 then refuses.
    void folderDialog_data()
    {
        // Each row is one outcome of the folder dialog: a path returned, or the dialog cancelled.
        QTest::addColumn<bool>("cancel");
        QTest::newRow("chosen") << false;
        QTest::newRow("cancelled") << true;
    }
    void folderDialog()
    {
        QFETCH(bool, cancel);
        TestEnv env;
        env.loginAs();
        Tsjbk_form form(env.session());
        form.show();
        const QString chosen = QDir(env.dir()).filePath(QStringLiteral("U盘"));
        // When no path is queued, the folder dialog ends as if it were cancelled.
        if (!cancel)
            env.dialogs().paths.enqueue(chosen);
        // SpeedButton3 opens the folder chooser.
        QTest::mouseClick(child<QToolButton>(form, "SpeedButton3"), Qt::LeftButton);
        QCOMPARE(env.dialogs().shown[0].kind, QStringLiteral("folder"));
        QCOMPARE(env.dialogs().shown[0].title, QStringLiteral("选择保存路径"));
        QCOMPARE(child<QLineEdit>(form, "fpth_edit")->text(), cancel ? QString() : chosen);
        // Clearing the record makes the F2 outcome the only dialog left to check.
        env.dialogs().clear();
        QTest::keyClick(&form, Qt::Key_F2);
        if (cancel) {
            QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("数据备份保存路径不能为空!")});
            QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::Exclamation);
            // The refused backup leaves bktime empty, which is the table that records backups.
            QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt(), 0);
        } else {
            QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("数据备份完毕!")});
            QVERIFY(QFileInfo(QDir(chosen).filePath(backup::fileName(env.db()))).isFile());
            // The chosen folder, not the day folder, becomes the recorded last backup path.
            QCOMPARE(backup::readLast(env.db()).path, chosen);
        }
    }

    void backupWindowFollowsTheDay()
    {
        TestEnv env;
        env.loginAs();
        Tsjbk_form form(env.session());
        form.show();
        // Escape hides the window without destroying it, so the same object can be shown again.
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        // After the clock moves to the next day, showing the window again recomputes the preset
        // folder and creates it.
        env.clock().set(QDate(2024, 5, 4));
        form.show();
        const QString day = datafolder::dayFolder(env.dir(), QDate(2024, 5, 4));
        QCOMPARE(child<QLineEdit>(form, "fpth_edit")->text(), day);
        QVERIFY(QFileInfo(day).isDir());
    }

    void restoreWindowPresetAndEmptyBox()
    {
        TestEnv env;
        env.loginAs();
        backup::recordBackup(env.db(), QDateTime(QDate(2024, 5, 2), QTime(8, 0)), QStringLiteral("/备份/20240502"));
        Tsjhf_form form(env.session());
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("数据恢复"));
        // The preset restore file is the recorded backup folder, a slash, and backup::fileName.
        QCOMPARE(child<QLineEdit>(form, "fbk_edit")->text(),
                 QStringLiteral("/备份/20240502/") + backup::fileName(env.db()));
        // Only the start of the label is compared because the day name follows it. Note the hour
        // "8" with no leading zero.
        QVERIFY(child<QLabel>(form, "lbk_time")->text().startsWith(QStringLiteral("2024/5/2 8:00:00 ")));
        QCOMPARE(child<QPushButton>(form, "BitBtn1")->text(), QStringLiteral("恢复 F2"));

        // Nothing is queued, so the open dialog cancels, and the cancel empties the file box.
        QTest::mouseClick(child<QToolButton>(form, "SpeedButton1"), Qt::LeftButton); // cancelled
        QCOMPARE(env.dialogs().shown[0].kind, QStringLiteral("open"));
        // A server database comes back from a dump only; a file has no filter.
        QCOMPARE(env.dialogs().shown[0].text,
                 testbackend::isPostgres() ? QStringLiteral("数据库备份 (*.dump);;所有文件 (*)") : QString());
        QCOMPARE(child<QLineEdit>(form, "fbk_edit")->text(), QString());
        env.dialogs().clear();
        QTest::keyClick(&form, Qt::Key_F2);
        // The restore window's empty-path message and its title differ from those in the backup
        // window.
        QCOMPARE(env.dialogs().texts(), QStringList{QStringLiteral("数据保存路径不能为空!")});
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("提示信息"));
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::Exclamation);
    }

    // No: nothing happens. Yes: the backup comes back, the session announces it.
    void restoreAsksThenRestores_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void restoreAsksThenRestores()
    {
        QFETCH(bool, yes);
        TestEnv env;
        env.loginAs();
        // The temporary directory holds a copy taken before the marker row exists. Restoring that
        // copy should therefore bring the marker count back to 0.
        QTemporaryDir other;
        const backup::Outcome saved = backup::copyDatabase(env.db(), other.path());
        QVERIFY(saved.ok());
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});

        Tsjhf_form form(env.session());
        form.show();
        // The queued path is what the open dialog returns.
        env.dialogs().paths.enqueue(saved.file);
        QTest::mouseClick(child<QToolButton>(form, "SpeedButton1"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(form, "fbk_edit")->text(), saved.file);
        // Clearing the record makes shown[0] the confirmation question asked by the restore.
        env.dialogs().clear();
        // The queued answer replies to that confirmation question.
        env.dialogs().answers.enqueue(yes);
        // databaseReplaced is emitted only when a restore actually replaces the database.
        QSignalSpy replaced(&env.session(), &Session::databaseReplaced);
        QTest::mouseClick(child<QPushButton>(form, "BitBtn1"), Qt::LeftButton);

        QCOMPARE(env.dialogs().shown[0].kind, QStringLiteral("question"));
        QCOMPARE(env.dialogs().shown[0].text, QStringLiteral("您是否确定恢复备份资料吗?"));
        QCOMPARE(env.dialogs().shown[0].title, QStringLiteral("提示信息"));
        if (!yes) {
            // When the answer is No, the question is the only dialog shown and the database is
            // untouched.
            QCOMPARE(env.dialogs().shown.size(), 1);
            QCOMPARE(markers(env), 1);
            QCOMPARE(replaced.count(), 0);
            return;
        }
        QCOMPARE(env.dialogs().texts().last(), QStringLiteral("数据恢复完毕!"));
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(markers(env), 0);
        auto* bar = child<QProgressBar>(form, "ProgressBar1");
        // The progress maximum comes from the backup file's size, not from the live database's
        // size.
        QCOMPARE(bar->maximum(), backup::progressMaximum(QFileInfo(saved.file).size()));
        // Drops the database kept by the restore so it does not remain on the server after the
        // test.
        dropKeptDatabase(env);
    }

    // On a server, the desks connected to the database are named and the
    // user decides whether the restore disconnects them.
    void restoreAsksAboutOtherDesks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void restoreAsksAboutOtherDesks()
    {
        // Only a server database can have other connections to it.
        if (!testbackend::isPostgres())
            QSKIP("about the desks on a server database");
        QFETCH(bool, yes);
        TestEnv env;
        env.loginAs();
        QTemporaryDir other;
        const backup::Outcome saved = backup::copyDatabase(env.db(), other.path());
        QVERIFY(saved.ok());
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        // Opens a second connection to the same server database, which the restore is expected to
        // list as a connected desk.
        auto desk = Database::openPostgres(ServerAddress::parse(env.serverUri()));

        Tsjhf_form form(env.session());
        form.show();
        env.dialogs().paths.enqueue(saved.file);
        QTest::mouseClick(child<QToolButton>(form, "SpeedButton1"), Qt::LeftButton);
        env.dialogs().clear();
        // The first answer replies to the confirmation. The second replies to the question naming
        // the connected desks.
        env.dialogs().answers.enqueue(true);
        env.dialogs().answers.enqueue(yes);
        QTest::keyClick(&form, Qt::Key_F2);

        // A Yes adds the completion message as a third dialog. A No ends after the second
        // question.
        QCOMPARE(env.dialogs().shown.size(), yes ? 3 : 2);
        QCOMPARE(env.dialogs().shown[1].kind, QStringLiteral("question"));
        // On failure, the actual question text is printed.
        QVERIFY2(env.dialogs().shown[1].text.startsWith(QStringLiteral("以下工作站正连接着数据库")),
                 qPrintable(env.dialogs().shown[1].text));
        if (!yes) {
            QCOMPARE(markers(env), 1);
            // After a No, the second connection still runs queries.
            QCOMPARE(desk->scalar(QStringLiteral("SELECT COUNT(*) FROM cust")).toInt(), 1);
            return;
        }
        QCOMPARE(env.dialogs().texts().last(), QStringLiteral("数据恢复完毕!"));
        QCOMPARE(markers(env), 0);
        // After a Yes, the second connection was cut, so its next query throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, desk->scalar(QStringLiteral("SELECT COUNT(*) FROM cust")));
        dropKeptDatabase(env);
    }

    // A file of 200,000 bytes sets the bar to 5; not being a database, it is
    // refused with a message and the database stays as it was.
    void restoreRefusesWithAMessage()
    {
        TestEnv env;
        env.loginAs();
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        QTemporaryDir other;
        const QString file = QDir(other.path()).filePath(QStringLiteral("trfp.mdb"));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(200000, 'a'));
        }
        Tsjhf_form form(env.session());
        form.show();
        env.dialogs().paths.enqueue(file);
        QTest::mouseClick(child<QToolButton>(form, "SpeedButton1"), Qt::LeftButton);
        env.dialogs().clear();
        // The only queued answer replies to the confirmation; no desks question is expected here.
        env.dialogs().answers.enqueue(true);
        QTest::keyClick(&form, Qt::Key_F2);
        // The bar's maximum is set from the file size before the file is found to be invalid.
        QCOMPARE(child<QProgressBar>(form, "ProgressBar1")->maximum(), 5);
        QCOMPARE(env.dialogs().shown.size(), 2);
        QCOMPARE(env.dialogs().shown[1].kind, QStringLiteral("message"));
        QCOMPARE(env.dialogs().shown[1].title, QStringLiteral("提示信息"));
        // The refusal text depends on the backend: a server expects a backup file, and a file
        // setup expects a database.
        QVERIFY(env.dialogs().shown[1].text.startsWith(testbackend::isPostgres()
                                                           ? QStringLiteral("所选文件不是本程序的有效备份文件")
                                                           : QStringLiteral("所选文件不是本程序的有效数据库")));
        QCOMPARE(markers(env), 1);
    }
};

QTEST_MAIN(TestBackupWindows)
#include "test_backup_windows.moc"
