// Backups and restores: consistent copies of a live database, bktime, the
// copy at close, and restores that refuse anything but a sound database.

#include "common/TestSupport.h"
#include "data/Schema.h"
#include "data/ServerDatabases.h"
#include "session/Backup.h"
#include "session/DataFolder.h"
#include "session/PgTools.h"
#include "session/SilentDialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

// Cases about the SQLite file itself (pages, locks, side files, the safety
// copy beside it) have no counterpart on a server.
#define SQLITE_FILE_ONLY()                                                                                             \
    if (testbackend::isPostgres())                                                                                     \
    QSKIP("about the SQLite database file")
// Cases about dumps of a server database.
#define SERVER_ONLY()                                                                                                  \
    if (!testbackend::isPostgres())                                                                                    \
    QSKIP("about a server database")

namespace {

// The database at `where`: a server address or an SQLite file.
std::unique_ptr<Database> openAt(const QString& where)
{
    // A text that parses as a server URI opens a PostgreSQL connection; anything else is taken as
    // an SQLite file path.
    return ServerAddress::isServerUri(where) ? Database::openPostgres(ServerAddress::parse(where))
                                             : Database::openSqlite(where);
}

// Name of a single cust row that tests insert before a change; counting it tells which state of
// the data a database holds.
const QString kMarker = QStringLiteral("恢复测试项目");

// Run as a separate process by the tests: keeps writing pairs of rows (one
// in cust, one in cust_sp, in one transaction) until it is killed.
int runWriter(const QString& file)
{
    auto db = openAt(file);
    // On a server the column holds 200 characters.
    const QString padding(db->sqliteHandle() ? 1500 : 200, QLatin1Char('x'));
    // The loop never ends; the test stops the writer by killing the process.
    for (int n = 0;; ++n) {
        // Both inserts share one transaction, so a consistent copy always holds as many rows in
        // cust as in cust_sp; the tests compare the two counts.
        Transaction tx(*db);
        const QString name = QStringLiteral("写入%1").arg(n);
        db->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, :n, :p)"),
                 {{QStringLiteral(":n"), name}, {QStringLiteral(":p"), padding}});
        db->exec(QStringLiteral("INSERT INTO cust_sp (客户名称) VALUES (:n)"), {{QStringLiteral(":n"), name}});
        tx.commit();
        // One dot per commit, flushed at once: the parent's waitForReadyRead returns on the first,
        // which shows the writer is running.
        std::fputc('.', stdout);
        std::fflush(stdout);
    }
}

// Run as a separate process by the tests: saves `count` rows named
// TAG-1, TAG-2, ... in cust, one transaction each, and reports each save on
// stdout once its commit has returned, as a program tells its user "saved".
// A failed save is reported on stderr.
int runSaver(const QString& file, const QString& tag, int count)
{
    auto db = Database::openSqlite(file);
    // With tag s1r0 and count 3 the rows are s1r0-1, s1r0-2 and s1r0-3.
    for (int n = 1; n <= count; ++n) {
        const QString name = QStringLiteral("%1-%2").arg(tag).arg(n);
        // A failing save goes to stderr and the loop moves on, so one error does not end the run.
        try {
            Transaction tx(*db);
            db->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                     {{QStringLiteral(":n"), name}});
            tx.commit();
        } catch (const DbError& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(e.text()));
            continue;
        }
        // Printed only after commit() returned without throwing, so stdout lists exactly the saves
        // this process may claim as done.
        std::printf("%s\n", qPrintable(name));
        std::fflush(stdout);
    }
    return 0;
}

// Run as a separate process by the tests: a desk on the server database
// `uri` that closes its main window when a line arrives on stdin. Prints
// "dumped", "skipped" or the failure.
int runCloser(const QString& uri, const QString& folder)
{
    auto db = Database::openPostgres(ServerAddress::parse(uri));
    // A fixed clock puts every closer process on the same day, so they compete for that day's
    // single dump.
    FixedClock clock(QDateTime(QDate(2024, 5, 3), QTime(18, 0)));
    SilentDialogs dialogs;
    Session session(*db, folder, clock, dialogs);
    CurrentUser user;
    user.name = QStringLiteral("管理");
    user.right = QStringLiteral("管理");
    session.setUser(user);
    // Setting the day folder stands for a finished login; without it copyAtClose copies nothing,
    // as copyAtCloseOnlyAfterLogin shows.
    session.setDayBackupFolder(folder);
    // The parent reads ready from each closer before writing to any, then releases them all
    // together through stdin.
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    // A closed stdin ends the process with 1 before any copy.
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    const backup::Outcome out = backup::copyAtClose(session);
    // ok() with an empty file is a close that made no dump, printed as skipped.
    std::printf("%s\n", out.ok() ? (out.file.isEmpty() ? "skipped" : "dumped") : qPrintable(out.message));
    return out.ok() ? 0 : 1;
}

// Run as a separate process by the tests: restores the dump into the server
// database at `uri`, refusing when other desks are on it.
int runRestorer(const QString& uri, const QString& dump)
{
    auto db = Database::openPostgres(ServerAddress::parse(uri));
    // Refuse makes the restore fail rather than disconnect other desks on the database.
    const backup::Outcome out =
        backup::restoreServer(*db, dump, QDateTime::currentDateTime(), backup::OtherDesks::Refuse);
    std::printf("%s\n", out.ok() ? "restored" : qPrintable(out.message));
    return out.ok() ? 0 : 1;
}

// The same server with another database.
QString databaseUri(const QString& uri, const QString& name)
{
    // Everything in uri is kept except the database name.
    ServerAddress a = ServerAddress::parse(uri);
    a.database = name;
    return a.uri();
}

// Names of the server's databases that start with `prefix`.
QStringList databasesLike(const QString& uri, const QString& prefix)
{
    // Lists pg_database through a maintenance connection; the filter is a plain prefix test, so
    // the live name also matches every name that extends it.
    auto m = serverdb::openMaintenance(ServerAddress::parse(uri));
    QSqlQuery q = m->exec(QStringLiteral("SELECT datname FROM pg_database ORDER BY datname"));
    QStringList out;
    while (q.next())
        if (q.value(0).toString().startsWith(prefix))
            out << q.value(0).toString();
    return out;
}

int markerCount(const Database& db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"), {{QStringLiteral(":n"), kMarker}})
        .toInt();
}

// Processes that keep saving into a database: `short` ones start, save one
// row and quit, `long` ones stay open for many saves. Each is started again
// when it ends until stop() is called. saved() holds every save a process
// reported; failures() every failed save.
class Savers : public QObject {
public:
    // Slots below shortOnes save one row per run and the rest save 40; every slot starts at run 0.
    Savers(const QString& file, int shortOnes, int longOnes) : m_file(file)
    {
        for (int i = 0; i < shortOnes + longOnes; ++i)
            start(i, i < shortOnes ? 1 : 40, 0);
    }
    ~Savers() override { stop(); }

    // m_running is cleared first so that no finished handler starts a replacement; then each
    // process ever started, including those long ended, is waited for up to 60 s and its last
    // output collected.
    void stop()
    {
        m_running = false;
        for (const auto& p : m_processes) {
            p->waitForFinished(60000);
            collect(*p);
        }
    }
    const QSet<QString>& saved() const { return m_saved; }
    const QStringList& failures() const { return m_failures; }

private:
    void start(int slot, int count, int run)
    {
        auto* p = new QProcess(this);
        m_processes.push_back(p);
        p->setProgram(QCoreApplication::applicationFilePath());
        // The tag s<slot>r<run> keeps names unique across slots and restarts: slot 2 in its fourth
        // run saves s2r3-1 onward.
        p->setArguments(
            {QStringLiteral("--saver"), m_file, QStringLiteral("s%1r%2").arg(slot).arg(run), QString::number(count)});
        // Lines are read as they arrive, so saved() grows while the test polls it.
        connect(p, &QProcess::readyReadStandardOutput, this, [this, p] { collect(*p); });
        // The last output is collected before a replacement starts with the next run number.
        connect(p, &QProcess::finished, this, [this, p, slot, count, run] {
            collect(*p);
            if (m_running)
                start(slot, count, run + 1);
        });
        p->start();
    }
    void collect(QProcess& p)
    {
        // Only whole lines are taken; a partial line stays buffered until the next call.
        while (p.canReadLine())
            m_saved.insert(QString::fromUtf8(p.readLine()).trimmed());
        // stderr is read whole; each nonempty batch becomes one entry in failures().
        const QString errors = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (!errors.isEmpty())
            m_failures << errors;
    }

    QString m_file;
    bool m_running = true;
    std::vector<QProcess*> m_processes;
    QSet<QString> m_saved;
    QStringList m_failures;
};

// The cust names of a database file.
QSet<QString> namesIn(const QString& file)
{
    auto db = Database::openSqlite(file);
    QSet<QString> names;
    QSqlQuery q = db->exec(QStringLiteral("SELECT 客户名称 FROM cust"));
    while (q.next())
        names.insert(q.value(0).toString());
    return names;
}

int countRows(const Database& db, const char* table)
{
    // The table name is pasted into the SQL text, so only the fixed names the tests pass belong
    // here.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table))).toInt();
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in the data folder apart from the backup folder, with sizes.
QStringList dataFolderListing(const QString& dir)
{
    QStringList out;
    // QDir::Files lists only top-level files, so the backup folder and the safety copies inside it
    // never appear.
    for (const QFileInfo& i : QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        out << i.fileName();
    return out;
}

} // namespace

// Backup and restore cases run against whichever backend testbackend selects; the two macros skip
// the cases that belong to the other backend.
class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void progressMaximum_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("maximum");
        QTest::newRow("empty") << qint64(0) << 2;
        QTest::newRow("just under one step") << qint64(65535) << 2;
        QTest::newRow("one step") << qint64(65536) << 3;
        QTest::newRow("200,000 bytes") << qint64(200000) << 5;
        // Every row agrees with size / 65536 + 2 in whole numbers: 200,000 / 65536 = 3, plus 2 is
        // 5; 1 GiB / 65536 = 16384, plus 2 is 16386.
        QTest::newRow("1 GiB") << qint64(1) * 1024 * 1024 * 1024 << 16386;
    }
    void progressMaximum()
    {
        QFETCH(qint64, size);
        QFETCH(int, maximum);
        QCOMPARE(backup::progressMaximum(size), maximum);
    }

    void timeTextReadsBackWithWeekday()
    {
        const QDateTime at(QDate(2024, 5, 3), QTime(9, 5, 7));
        // Month, day and hour carry no leading zero; minutes and seconds do.
        QCOMPARE(backup::timeText(at), QStringLiteral("2024/5/3 9:05:07"));
        QCOMPARE(backup::parseTime(backup::timeText(at)), std::optional<QDateTime>(at));
        // The weekday follows a space in the locale's short form; QLocale numbers days from Monday
        // as 1, so 5 is Friday.
        QCOMPARE(*backup::timeWithWeekday(QStringLiteral("2024/5/3 9:05:07")),
                 QStringLiteral("2024/5/3 9:05:07 ") + QLocale().dayName(5, QLocale::ShortFormat));
        // Text that is not a time gives an empty optional.
        QVERIFY(!backup::timeWithWeekday(QStringLiteral("gestern")));
    }

    // A manual backup is a sound copy, recorded in bktime after the copy: the
    // copy itself holds the record of the backup before it.
    void backupCopiesAndRecords()
    {
        SQLITE_FILE_ONLY();
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        const QString folder = QDir(env.dir()).filePath(QStringLiteral("外部备份"));
        // An earlier record, so the copy can show which record it holds.
        backup::recordBackup(env.db(), QDateTime(QDate(2024, 5, 2), QTime(18, 0)), QStringLiteral("前一次"));
        // Enough data for several steps of progress.
        const QString padding(60000, QLatin1Char('y'));
        for (int i = 0; i < 8; ++i)
            env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, 'p', :p)"),
                     {{QStringLiteral(":p"), padding}});

        int steps = 0;
        const backup::Outcome out = backup::backupTo(env.db(), folder, env.clock().now(), [&steps] { ++steps; });
        QVERIFY2(out.ok(), qPrintable(out.message));
        QCOMPARE(out.file, QDir(folder).filePath(QStringLiteral("trfp.mdb")));
        QVERIFY(steps >= 4);
        // The target folder holds the copy alone, with no side files.
        QVERIFY(QDir(folder).entryList(QDir::Files) == QStringList{QStringLiteral("trfp.mdb")});

        const backup::LastBackup last = backup::readLast(env.db());
        QCOMPARE(last.time, QStringLiteral("2024/5/3 9:00:00"));
        QCOMPARE(last.path, folder);
        // One row in bktime: the new record replaces the earlier one rather than adding to it.
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt(), 1);

        // checkFile returns a list of problems; an empty list means the copy passed.
        QVERIFY(backup::checkFile(out.file).isEmpty());
        auto copy = Database::openSqlite(out.file);
        QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"),
                              {{QStringLiteral(":n"), kMarker}})
                     .toInt(),
                 1);
        // The copy still carries the earlier record, which shows the new one was written only
        // after copying.
        QCOMPARE(backup::readLast(*copy).path, QStringLiteral("前一次"));
    }

    void failedBackupLeavesBktimeAndReports_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("folder is a file") << QStringLiteral("file");
        QTest::newRow("the backup file's name is a folder") << QStringLiteral("dir");
    }
    void failedBackupLeavesBktimeAndReports()
    {
        QFETCH(QString, obstacle);
        TestEnv env;
        env.loginAs();
        backup::recordBackup(env.db(), QDateTime(QDate(2024, 5, 2), QTime(18, 0)), QStringLiteral("旧路径"));
        const QString day = datafolder::dayFolder(env.dir(), env.clock().today());
        // For file, a plain file sits where the day folder should go; for dir, a folder with a
        // child takes the backup file's name.
        if (obstacle == QLatin1String("file")) {
            QDir().mkpath(datafolder::backupRoot(env.dir()));
            QFile f(day);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(QDir(QDir(day).filePath(backup::fileName(env.db()))).filePath(u"x"_s)));
        }
        env.session().setDayBackupFolder(day);
        const backup::Outcome out = backup::copyAtClose(env.session());
        QVERIFY(!out.ok());
        // The failure is reported once, as an error dialog.
        QCOMPARE(env.dialogs().shown.size(), 1);
        QCOMPARE(env.dialogs().shown[0].kind, QStringLiteral("error"));
        QCOMPARE(backup::readLast(env.db()).path, QStringLiteral("旧路径"));
        // Nothing else was written into the day folder beside the obstacle.
        if (obstacle == QLatin1String("dir"))
            QCOMPARE(QDir(day).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{backup::fileName(env.db())});
    }

    void copyAtCloseOnlyAfterLogin()
    {
        TestEnv env;
        // The day folder exists, but without loginAs or setDayBackupFolder the session does not
        // know it.
        const QString day = datafolder::prepareDayFolder(env.dir(), env.clock().today());
        // Login abandoned: the day folder is not known yet, nothing is copied.
        QVERIFY(backup::copyAtClose(env.session()).ok());
        QVERIFY(!QFileInfo::exists(QDir(day).filePath(backup::fileName(env.db()))));
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt(), 0);
    }

    // Two closes on one day: the second overwrites the day's copy, bktime
    // shows the second close, and the copy holds the state of the second run.
    void twoClosesOnOneDay()
    {
        SQLITE_FILE_ONLY();
        TestEnv env;
        env.loginAs();
        const QString day = datafolder::prepareDayFolder(env.dir(), env.clock().today());
        env.session().setDayBackupFolder(day);
        env.clock().set(QDateTime(QDate(2024, 5, 3), QTime(12, 0, 1)));
        // The first close copies; the marker is inserted only afterwards.
        QVERIFY(backup::copyAtClose(env.session()).ok());
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        env.clock().set(QDateTime(QDate(2024, 5, 3), QTime(18, 30, 2)));
        QVERIFY(backup::copyAtClose(env.session()).ok());

        const backup::LastBackup last = backup::readLast(env.db());
        QCOMPARE(last.time, QStringLiteral("2024/5/3 18:30:02"));
        QCOMPARE(last.path, day);
        // Same name in the same folder: the second copy replaced the first.
        QCOMPARE(QDir(day).entryList(QDir::Files), QStringList{QStringLiteral("trfp.mdb")});
        auto copy = Database::openSqlite(QDir(day).filePath(QStringLiteral("trfp.mdb")));
        QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"),
                              {{QStringLiteral(":n"), kMarker}})
                     .toInt(),
                 1);
        // The copy holds the first close's time, because each close records itself only after
        // copying.
        QCOMPARE(backup::readLast(*copy).time, QStringLiteral("2024/5/3 12:00:01"));
        QVERIFY(env.dialogs().shown.isEmpty());
    }

    // Another process writes without pause while we take backups: every copy
    // is a sound database holding whole transactions only.
    void backupWhileAnotherProcessWrites()
    {
        SQLITE_FILE_ONLY();
        TestEnv env;
        QProcess writer;
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.setArguments({QStringLiteral("--writer"), env.db().filePath()});
        writer.start();
        QVERIFY(writer.waitForStarted());
        // The first dot from the writer shows it is running; the test then waits until it has
        // committed over 200 row pairs.
        QVERIFY(writer.waitForReadyRead(10000));
        QTRY_VERIFY_WITH_TIMEOUT(countRows(env.db(), "cust") > 200, 20000);

        QTemporaryDir target;
        int lastCount = -1;
        for (int i = 0; i < 5; ++i) {
            const QString folder = QDir(target.path()).filePath(QString::number(i));
            // Each round copies into a new folder, so copies never overwrite each other.
            const backup::Outcome out = backup::copyDatabase(env.db(), folder);
            QVERIFY2(out.ok(), qPrintable(out.message));
            QVERIFY2(backup::checkFile(out.file).join(QLatin1Char('\n')).isEmpty(),
                     qPrintable(backup::checkFile(out.file).join(QLatin1Char('\n'))));
            auto copy = Database::openSqlite(out.file);
            const int cust = countRows(*copy, "cust");
            // Equal counts in the two tables show that no copy caught half a transaction.
            QCOMPARE(countRows(*copy, "cust_sp"), cust);
            // Copies taken later never hold fewer rows.
            QVERIFY(cust >= lastCount);
            lastCount = cust;
            // A short pause lets more commits land between copies.
            QThread::msleep(30);
        }
        writer.kill();
        writer.waitForFinished();
        // The live count passing the last copy's shows the writer was still committing while the
        // copies were taken.
        QVERIFY(countRows(env.db(), "cust") > lastCount);
    }

    void restoreRefusesUnsoundFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << QStringLiteral("text");
        QTest::newRow("empty file") << QStringLiteral("empty");
        QTest::newRow("truncated copy") << QStringLiteral("truncated");
        QTest::newRow("damaged page") << QStringLiteral("damaged");
        QTest::newRow("another program's SQLite file") << QStringLiteral("foreign");
        QTest::newRow("missing file") << QStringLiteral("missing");
    }
    void restoreRefusesUnsoundFiles()
    {
        SQLITE_FILE_ONLY();
        QFETCH(QString, kind);
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        QTemporaryDir other;
        const QString file = QDir(other.path()).filePath(QStringLiteral("trfp.mdb"));
        // text and empty are files that are no database at all; missing creates nothing.
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                f.write(QByteArray("这不是数据库\n").repeated(500));
        } else if (kind == QLatin1String("truncated") || kind == QLatin1String("damaged")) {
            const QString padding(50000, QLatin1Char('z'));
            for (int i = 0; i < 6; ++i)
                env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, 'p', :p)"),
                         {{QStringLiteral(":p"), padding}});
            const QString good =
                backup::copyDatabase(env.db(), QDir(other.path()).filePath(QStringLiteral("good"))).file;
            QByteArray bytes = fileBytes(good);
            // The copy must exceed 100,000 bytes so that the damaged range below lies inside it.
            QVERIFY(bytes.size() > 100000);
            if (kind == QLatin1String("truncated")) {
                // truncated keeps the first half of the bytes.
                bytes.truncate(bytes.size() / 2);
            } else {
                // damaged XORs with 0x5a each of the 10,000 bytes that start 40,000 before the
                // end.
                for (qsizetype i = bytes.size() - 40000; i < bytes.size() - 30000; ++i)
                    bytes[i] = char(0x5a ^ bytes[i]);
            }
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        } else if (kind == QLatin1String("foreign")) {
            // foreign is a sound SQLite file with a table of its own; the DELETE journal mode
            // leaves its content in the one file rather than in a side file.
            auto db = Database::openSqlite(file);
            db->execRaw(QStringLiteral("CREATE TABLE contacts (name TEXT, phone TEXT)"));
            db->execRaw(QStringLiteral("INSERT INTO contacts VALUES ('a', '1')"));
            db->execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        // Snapshots taken before the restore: the chosen file's bytes, the data-folder listing and
        // a spy on databaseReplaced.
        const QByteArray chosenBefore = fileBytes(file);
        const QStringList before = dataFolderListing(env.dir());
        QSignalSpy replaced(&env.session(), &Session::databaseReplaced);

        // The restore goes through the session; every kind must come back Refused with a message.
        const backup::Outcome out = backup::restore(env.session(), file);
        QCOMPARE(out.kind, backup::Outcome::Kind::Refused);
        QVERIFY(!out.message.isEmpty());
        QCOMPARE(replaced.count(), 0);
        QVERIFY(env.db().isOpen());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"),
                            {{QStringLiteral(":n"), kMarker}})
                     .toInt(),
                 1);
        // A refusal leaves no new file in the data folder and does not even create the backup
        // folder, so no safety copy was made.
        QCOMPARE(dataFolderListing(env.dir()), before);
        QVERIFY(!QFileInfo::exists(datafolder::backupRoot(env.dir())));
        // The chosen file itself is left byte for byte as it was.
        QCOMPARE(fileBytes(file), chosenBefore);
    }

    // The chosen file may have another page size than the database, or come
    // from an older version of the program.
    void restoreBringsBackTheBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("backup as written") << QStringLiteral("plain");
        QTest::newRow("larger pages") << QStringLiteral("pages");
        QTest::newRow("older version") << QStringLiteral("older");
    }
    // After a restore the session's connection shows the restored data, the
    // replaced database is kept as a safety copy, and bktime is the file's.
    void restoreBringsBackTheBackup()
    {
        SQLITE_FILE_ONLY();
        QFETCH(QString, kind);
        TestEnv env;
        env.loginAs();
        QTemporaryDir other;
        const QString folder = QDir(other.path()).filePath(QStringLiteral("备份"));
        // A first backup, recorded at an earlier time, is the file to restore; bktime was empty
        // when it was copied.
        QVERIFY(backup::backupTo(env.db(), folder, QDateTime(QDate(2024, 5, 1), QTime(8, 0))).ok());
        {
            auto file = Database::openSqlite(QDir(folder).filePath(QStringLiteral("trfp.mdb")));
            // The journal mode goes to DELETE first, since SQLite changes the page size only
            // outside WAL mode; VACUUM then rebuilds the file with the new size.
            file->execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
            if (kind == QLatin1String("pages")) {
                file->execRaw(QStringLiteral("PRAGMA page_size=16384"));
                file->execRaw(QStringLiteral("VACUUM"));
                QCOMPARE(file->scalar(QStringLiteral("PRAGMA page_size")).toInt(), 16384);
            } else if (kind == QLatin1String("older")) {
                // older drops five indexes and every schema_version row above 1, so the restore
                // has to bring the file up to date.
                for (const char* index :
                     {"shd_pick_project", "shd_pick_client", "shd_pick_state", "shd_pick_signer", "shd_pick_issuer"})
                    file->execRaw(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
                file->execRaw(QStringLiteral("DELETE FROM schema_version WHERE version > 1"));
            }
        }
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        // A second backup writes a bktime row into the live database, so an empty bktime after the
        // restore shows it came from the file.
        QVERIFY(
            backup::backupTo(env.db(), QDir(other.path()).filePath(QStringLiteral("later")), env.clock().now()).ok());

        QSignalSpy replaced(&env.session(), &Session::databaseReplaced);
        int steps = 0;
        const backup::Outcome out =
            backup::restore(env.session(), QDir(folder).filePath(QStringLiteral("trfp.mdb")), [&steps] { ++steps; });
        QVERIFY2(out.ok(), qPrintable(out.message));
        QVERIFY(steps >= 1);
        QCOMPARE(replaced.count(), 1);

        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"),
                            {{QStringLiteral(":n"), kMarker}})
                     .toInt(),
                 0);
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt(), 0);
        // The restored file passes the schema check at the current version, and the dropped index
        // exists again.
        QVERIFY(schema::check(env.db()).isEmpty());
        QCOMPARE(schema::storedVersion(env.db()), schema::currentVersion());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'shd_pick_state'")).toInt(),
                 1);
        // Writing still works on the reopened connection.
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'after')"));

        // out.file is the safety copy of the replaced database, in the safety folder for the
        // clock's now, and it holds the marker.
        QCOMPARE(out.file,
                 QDir(backup::safetyFolder(env.dir(), env.clock().now())).filePath(QStringLiteral("trfp.mdb")));
        auto safety = Database::openSqlite(out.file);
        QCOMPARE(safety
                     ->scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"),
                              {{QStringLiteral(":n"), kMarker}})
                     .toInt(),
                 1);
        // No temporary files are left beside the database.
        for (const QString& name : dataFolderListing(env.dir()))
            QVERIFY2(!name.contains(QLatin1String(".part-")), qPrintable(name));
    }

    // Other programs keep the database open across restores: they read the
    // restored data without reopening and write into it. Restores within one
    // second keep one safety copy each.
    void restoreUnderAnOpenConnection()
    {
        SQLITE_FILE_ONLY();
        TestEnv env;
        QTemporaryDir other;
        // The copy is taken while cust is still empty.
        const QString file = backup::copyDatabase(env.db(), other.path()).file;
        // program stands for another process's connection, opened before the restore and never
        // reopened.
        auto program = Database::openSqlite(env.db().filePath());
        program->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                      {{QStringLiteral(":n"), kMarker}});

        const backup::Outcome first = backup::restoreFrom(env.db(), env.dir(), file, env.clock().now());
        QVERIFY2(first.ok(), qPrintable(first.message));
        // The open connection reads the restored, empty cust at once.
        QCOMPARE(countRows(*program, "cust"), 0);
        program->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'after')"));
        // Its write goes into the restored database, which the environment's connection also sees.
        QCOMPARE(countRows(env.db(), "cust"), 1);

        const backup::Outcome second = backup::restoreFrom(env.db(), env.dir(), file, env.clock().now());
        QVERIFY2(second.ok(), qPrintable(second.message));
        QCOMPARE(countRows(*program, "cust"), 0);
        QCOMPARE(QFileInfo(first.file).path(), backup::safetyFolder(env.dir(), env.clock().now()));
        // Both restores share one second; the second's safety folder takes the suffix -2 rather
        // than overwriting the first.
        QCOMPARE(QFileInfo(second.file).path(), backup::safetyFolder(env.dir(), env.clock().now()) + u"-2"_s);
        // Each safety copy holds the state it replaced: first the marker, then the row written
        // between the restores.
        QCOMPARE(namesIn(first.file), QSet<QString>{kMarker});
        QCOMPARE(namesIn(second.file), QSet<QString>{QStringLiteral("after")});
    }

    // A restore that cannot get hold of the database (another program is in
    // the middle of a save) is refused, changes nothing and leaves nothing
    // behind; the other program's save goes through.
    void restoreRefusedWhileAnotherProgramSaves()
    {
        SQLITE_FILE_ONLY();
        TestEnv env;
        QTemporaryDir other;
        const QString file = backup::copyDatabase(env.db(), other.path()).file;
        const QStringList before = dataFolderListing(env.dir());
        auto program = Database::openSqlite(env.db().filePath());
        {
            // program holds a write transaction open during the restore.
            Transaction tx(*program);
            program->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                          {{QStringLiteral(":n"), kMarker}});
            const backup::Outcome out = backup::restoreFrom(env.db(), env.dir(), file, env.clock().now(), {}, 200);
            QCOMPARE(out.kind, backup::Outcome::Kind::Refused);
            QVERIFY2(out.message.contains(QStringLiteral("正被其他程序使用")), qPrintable(out.message));
            // The other program's commit still succeeds after the refusal.
            tx.commit();
        }
        QVERIFY(!QFileInfo::exists(datafolder::backupRoot(env.dir())));
        QCOMPARE(dataFolderListing(env.dir()), before);
        // Only the marker committed by the other program is in the live file.
        QCOMPARE(namesIn(env.db().filePath()), QSet<QString>{kMarker});
    }

    // Restores run while other processes save rows, some of them starting,
    // saving once and quitting, others staying open. The database stays
    // sound, every restore does what it reports, and every save a process
    // reported is in the live database or in the safety copy of a restore.
    void restoresWhileOtherProcessesSave()
    {
        SQLITE_FILE_ONLY();
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        QTemporaryDir other;
        // The file to restore holds only the marker; then the live cust is emptied, so any name
        // other than the marker came from a saver.
        const QString file = backup::copyDatabase(env.db(), other.path()).file;
        env.exec(QStringLiteral("DELETE FROM cust"));

        // Two savers that quit after one row, and two that stay for 40.
        Savers savers(env.db().filePath(), 2, 2);
        // Restores start only after 20 saves have been reported.
        QTRY_VERIFY_WITH_TIMEOUT(savers.saved().size() >= 20, 60000);
        const int restores = 12;
        QStringList safetyCopies;
        for (int i = 0; i < restores; ++i) {
            // Three restores within each second.
            const QDateTime at = env.clock().now().addSecs(i / 3);
            const int savedBefore = savers.saved().size();
            const backup::Outcome out = backup::restoreFrom(env.db(), env.dir(), file, at);
            QVERIFY2(out.ok(), qPrintable(out.message));
            safetyCopies << out.file;
            QVERIFY(QFileInfo(out.file).isFile());
            // More than three new saves between restores, so saves overlap every restore.
            QTRY_VERIFY_WITH_TIMEOUT(savers.saved().size() > savedBefore + 3, 60000);
        }
        savers.stop();
        QVERIFY2(savers.failures().isEmpty(), qPrintable(savers.failures().join(QLatin1Char('\n'))));

        // Twelve distinct safety copies, each in its own folder under the backup root.
        QCOMPARE(QSet<QString>(safetyCopies.begin(), safetyCopies.end()).size(), restores);
        QCOMPARE(QDir(datafolder::backupRoot(env.dir())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), restores);
        auto live = Database::openSqlite(env.db().filePath());
        QCOMPARE(schema::check(*live), QStringList());
        QSet<QString> kept = namesIn(env.db().filePath());
        // The marker is back because the last restore put it there.
        QVERIFY(kept.contains(kMarker));
        for (const QString& copy : safetyCopies) {
            QVERIFY(backup::checkFile(copy).isEmpty());
            // A save counts as kept if its name is in the live file or in any safety copy; each
            // copy must also pass checkFile.
            kept.unite(namesIn(copy));
        }
        QStringList lost;
        for (const QString& name : savers.saved())
            if (!kept.contains(name))
                lost << name;
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("%1 of %2 saves lost: %3")
                                                .arg(lost.size())
                                                .arg(savers.saved().size())
                                                .arg(lost.mid(0, 10).join(QLatin1Char(' ')))));
    }
    // --- Server databases ---

    // Another process writes without pause while we dump: every dump holds
    // whole transactions only, and brings back what it holds.
    void serverBackupWhileAnotherProcessWrites()
    {
        SERVER_ONLY();
        TestEnv env;
        QProcess writer;
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.setArguments({QStringLiteral("--writer"), env.serverUri()});
        writer.start();
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(10000));
        QTRY_VERIFY_WITH_TIMEOUT(countRows(env.db(), "cust") > 200, 20000);

        QTemporaryDir target;
        QStringList dumps;
        for (int i = 0; i < 3; ++i) {
            const backup::Outcome out =
                backup::copyDatabase(env.db(), QDir(target.path()).filePath(QString::number(i)));
            QVERIFY2(out.ok(), qPrintable(out.message));
            // A server backup is a dump file rather than a database copy.
            QCOMPARE(QFileInfo(out.file).fileName(), QStringLiteral("trfp.dump"));
            QCOMPARE(backup::checkDump(out.file), QStringList());
            dumps << out.file;
        }
        writer.kill();
        writer.waitForFinished();
        // The final row count, taken after the writer is dead.
        const int written = countRows(env.db(), "cust");

        int lastCount = -1;
        for (const QString& dump : dumps) {
            // Each dump is restored with Disconnect; out.file is then the kept old database's
            // name, dropped so that kept copies do not pile up on the server.
            const backup::Outcome out =
                backup::restoreServer(env.db(), dump, env.clock().now(), backup::OtherDesks::Disconnect);
            QVERIFY2(out.ok(), qPrintable(out.message));
            testbackend::dropDatabase(databaseUri(env.serverUri(), out.file));
            const int cust = countRows(env.db(), "cust");
            QCOMPARE(countRows(env.db(), "cust_sp"), cust);
            // Every dump held over 200 rows, never fewer than the one before, and fewer than the
            // final count.
            QVERIFY(cust > 200);
            QVERIFY(cust >= lastCount);
            QVERIFY(cust < written);
            lastCount = cust;
        }
    }

    void serverRestoreRefusesUnsoundFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text file") << QStringLiteral("text");
        QTest::newRow("empty file") << QStringLiteral("empty");
        // sqlite is a migrated SQLite file under the dump's name.
        QTest::newRow("SQLite backup") << QStringLiteral("sqlite");
        QTest::newRow("truncated dump") << QStringLiteral("truncated");
        QTest::newRow("another program's dump") << QStringLiteral("foreign");
        QTest::newRow("missing file") << QStringLiteral("missing");
    }
    // A refused restore leaves the live database as it was, opened, and no
    // new database on the server.
    void serverRestoreRefusesUnsoundFiles()
    {
        SERVER_ONLY();
        QFETCH(QString, kind);
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        QTemporaryDir other;
        const QString file = QDir(other.path()).filePath(QStringLiteral("trfp.dump"));
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                f.write(QByteArray("这不是备份\n").repeated(500));
        } else if (kind == QLatin1String("sqlite")) {
            {
                auto db = Database::openSqlite(file);
                schema::migrate(*db);
                db->execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
            }
        } else if (kind == QLatin1String("truncated")) {
            // Enough rows that hardly compress for a dump of some size.
            env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称, 备注) SELECT 0, g::text, "
                                    "md5(g::text) || md5((g * 7)::text) || md5((g * 13)::text) "
                                    "FROM generate_series(1, 3000) g"));
            // The 3000 rows added above carry 96 hex characters each, so the dump of them has some
            // size.
            const backup::Outcome good = backup::copyDatabase(env.db(), QDir(other.path()).filePath(u"good"_s));
            QVERIFY2(good.ok(), qPrintable(good.message));
            QByteArray bytes = fileBytes(good.file);
            // Three quarters of the dump is kept.
            bytes.truncate(bytes.size() * 3 / 4);
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        } else if (kind == QLatin1String("foreign")) {
            // foreign dumps a separate database with a table of its own, then drops that database.
            const QString uri = testbackend::createDatabase();
            {
                auto db = Database::openPostgres(ServerAddress::parse(uri));
                db->execRaw(QStringLiteral("CREATE TABLE contacts (name TEXT, phone TEXT)"));
                db->execRaw(QStringLiteral("INSERT INTO contacts VALUES ('a', '1')"));
            }
            QString error;
            QVERIFY2(pgtools::dump(ServerAddress::parse(uri), file, {}, &error), qPrintable(error));
            testbackend::dropDatabase(uri);
        }
        const QString live = ServerAddress::parse(env.serverUri()).database;
        // Databases whose names start with the live name must match before and after: no incoming
        // copy is left on the server.
        const QStringList databasesBefore = databasesLike(env.serverUri(), live);
        QSignalSpy replaced(&env.session(), &Session::databaseReplaced);

        const backup::Outcome out = backup::restore(env.session(), file);
        QCOMPARE(out.kind, backup::Outcome::Kind::Refused);
        QVERIFY2(out.message.contains(QStringLiteral("数据库未作任何更改")), qPrintable(out.message));
        QCOMPARE(replaced.count(), 0);
        QVERIFY(env.db().isOpen());
        QCOMPARE(markerCount(env.db()), 1);
        QCOMPARE(databasesLike(env.serverUri(), live), databasesBefore);
    }

    void serverRestoreSwapsAndKeepsTheOldDatabase_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("dump as written") << false;
        QTest::newRow("dump of an older version") << true;
    }
    // The dump comes back under the live name, the session reads it, and the
    // replaced database is kept under a dated name.
    void serverRestoreSwapsAndKeepsTheOldDatabase()
    {
        SERVER_ONLY();
        QFETCH(bool, older);
        TestEnv env;
        env.loginAs();
        QTemporaryDir other;
        const QString folder = QDir(other.path()).filePath(QStringLiteral("备份"));
        // older makes the live database look like an older version before the dump, then migrates
        // it back, so only the dump is old.
        if (older) {
            for (const char* index :
                 {"shd_pick_project", "shd_pick_client", "shd_pick_state", "shd_pick_signer", "shd_pick_issuer"})
                env.exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
            env.exec(QStringLiteral("DELETE FROM schema_version WHERE version > 1"));
        }
        // The dump lands in folder as trfp.dump and is recorded in the live bktime.
        QVERIFY(backup::backupTo(env.db(), folder, QDateTime(QDate(2024, 5, 1), QTime(8, 0))).ok());
        if (older)
            schema::migrate(env.db());
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});

        QSignalSpy replaced(&env.session(), &Session::databaseReplaced);
        const QString dump = QDir(folder).filePath(QStringLiteral("trfp.dump"));
        const backup::Outcome out = backup::restore(env.session(), dump);
        QVERIFY2(out.ok(), qPrintable(out.message));
        QCOMPARE(replaced.count(), 1);
        const QString live = ServerAddress::parse(env.serverUri()).database;
        // out.file names the database the replaced one was kept as, from keptDatabaseName with the
        // clock's now.
        QCOMPARE(out.file, backup::keptDatabaseName(live, env.clock().now()));

        QCOMPARE(env.db().server().database, live);
        QCOMPARE(markerCount(env.db()), 0);
        // The dump was taken before backupTo recorded itself, so the restored bktime is empty.
        QCOMPARE(backup::readLast(env.db()).time, QString());
        QCOMPARE(schema::check(env.db()), QStringList());
        QCOMPARE(schema::storedVersion(env.db()), schema::currentVersion());
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'after')"));

        const QString keptUri = databaseUri(env.serverUri(), out.file);
        {
            auto kept = Database::openPostgres(ServerAddress::parse(keptUri));
            QCOMPARE(markerCount(*kept), 1);
            // The kept database is the replaced live one: it has the marker and the record
            // backupTo left.
            QCOMPARE(backup::readLast(*kept).path, folder);
        }
        // Nothing else is left on the server.
        QCOMPARE(databasesLike(env.serverUri(), live), (QStringList{live, out.file}));
        testbackend::dropDatabase(keptUri);
    }

    // Another desk on the database: refused and nothing changes, unless the
    // restore disconnects it; the desk's connection is then gone.
    void serverRestoreWithAnotherDeskConnected_data()
    {
        QTest::addColumn<bool>("disconnect");
        QTest::newRow("refused") << false;
        QTest::newRow("disconnected") << true;
    }
    void serverRestoreWithAnotherDeskConnected()
    {
        SERVER_ONLY();
        QFETCH(bool, disconnect);
        TestEnv env;
        QTemporaryDir other;
        const backup::Outcome saved = backup::copyDatabase(env.db(), other.path());
        QVERIFY2(saved.ok(), qPrintable(saved.message));
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        // desk is a second connection to the live database, which otherDesks reports as one other
        // desk.
        auto desk = Database::openPostgres(ServerAddress::parse(env.serverUri()));
        QCOMPARE(backup::otherDesks(env.db()).size(), 1);

        const auto desks = disconnect ? backup::OtherDesks::Disconnect : backup::OtherDesks::Refuse;
        const backup::Outcome out = backup::restoreServer(env.db(), saved.file, env.clock().now(), desks);
        const QString live = ServerAddress::parse(env.serverUri()).database;
        if (!disconnect) {
            QCOMPARE(out.kind, backup::Outcome::Kind::Refused);
            QVERIFY2(out.message.contains(QStringLiteral("正连接着数据库")), qPrintable(out.message));
            QCOMPARE(markerCount(env.db()), 1);
            QCOMPARE(markerCount(*desk), 1);
            // Refused: nothing changed on either connection, and no other database with the live
            // prefix appeared.
            QCOMPARE(databasesLike(env.serverUri(), live), QStringList{live});
            // New connections are allowed again.
            QCOMPARE(markerCount(*Database::openPostgres(ServerAddress::parse(env.serverUri()))), 1);
            return;
        }
        QVERIFY2(out.ok(), qPrintable(out.message));
        QCOMPARE(markerCount(env.db()), 0);
        // After a disconnecting restore, the desk's old connection fails on its next query.
        QVERIFY_THROWS_EXCEPTION(DbError, markerCount(*desk));
        desk.reset();
        // Once desk is released, no other desk remains.
        QCOMPARE(backup::otherDesks(env.db()), QStringList());
        testbackend::dropDatabase(databaseUri(env.serverUri(), out.file));
    }

    // A program killed in the middle of swapping the restored database in
    // (a power cut) leaves the live database as it was, open to every desk.
    void serverRestoreKilledDuringTheSwapKeepsTheLiveDatabase()
    {
        SERVER_ONLY();
        TestEnv env;
        QTemporaryDir other;
        const backup::Outcome saved = backup::copyDatabase(env.db(), other.path());
        QVERIFY2(saved.ok(), qPrintable(saved.message));
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        // The test's own connection is closed so it does not count as another desk, which Refuse
        // would turn away.
        env.db().close();
        const QString live = ServerAddress::parse(env.serverUri()).database;
        QProcess restorer;
        restorer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        restorer.start(QCoreApplication::applicationFilePath(), {u"--restorer"_s, env.serverUri(), saved.file});
        QVERIFY(restorer.waitForStarted());

        // A session on the incoming database holds the swap at its rename for
        // a moment: the restorer is killed there.
        QString incoming;
        // Waits for the incoming database, named with the live name plus _restoring_, to appear on
        // the server.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(incoming = databasesLike(env.serverUri(), live + u"_restoring_"_s).value(0)).isEmpty(), 60000);
        // holder keeps a session on the incoming database, which holds up its rename.
        auto holder = Database::openPostgres(ServerAddress::parse(databaseUri(env.serverUri(), incoming)));
        auto maintenance = serverdb::openMaintenance(ServerAddress::parse(env.serverUri()));
        // True while pg_stat_activity shows an active ALTER DATABASE statement that names the
        // incoming database and RENAME.
        const auto renaming = [&] {
            return maintenance
                       ->scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' AND "
                                               "query LIKE 'ALTER DATABASE%' AND query LIKE :q"),
                                {{QStringLiteral(":q"), u"%"_s + incoming + u"%RENAME%"_s}})
                       .toInt() > 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(renaming(), 60000);
        // The restorer dies while the rename is under way.
        restorer.kill();
        QVERIFY(restorer.waitForFinished());
        holder.reset();

        // A new connection to the live name must open; a DbError fails the test with its text.
        std::unique_ptr<Database> desk;
        try {
            desk = Database::openPostgres(ServerAddress::parse(env.serverUri()));
        } catch (const DbError& e) {
            QFAIL(qPrintable(e.text()));
        }
        QCOMPARE(markerCount(*desk), 1);
        // No database was left under the _before_restore_ prefix, so the live one was never moved
        // aside.
        QCOMPARE(databasesLike(env.serverUri(), live + u"_before_restore_"_s), QStringList());
        testbackend::dropDatabase(databaseUri(env.serverUri(), incoming));
        // The environment's connection, closed above, is opened again.
        env.db().reopen();
    }

    // Only the first close of a day dumps; a failed dump is tried again at
    // the next close.
    void serverCopyAtCloseOncePerDay()
    {
        SERVER_ONLY();
        TestEnv env;
        env.loginAs();
        const QString day = datafolder::prepareDayFolder(env.dir(), env.clock().today());
        env.session().setDayBackupFolder(day);
        const QString dump = QDir(day).filePath(QStringLiteral("trfp.dump"));

        // A failed dump (the target is a folder) records nothing.
        QVERIFY(QDir().mkpath(QDir(dump).filePath(u"x"_s)));
        env.clock().set(QDateTime(QDate(2024, 5, 3), QTime(8, 30)));
        QVERIFY(!backup::copyAtClose(env.session()).ok());
        QCOMPARE(env.dialogs().shown.size(), 1);
        QCOMPARE(backup::readLast(env.db()).time, QString());
        // The obstacle is removed and the dialogs cleared before the next close.
        QVERIFY(QDir(dump).removeRecursively());
        env.dialogs().clear();

        env.clock().set(QDateTime(QDate(2024, 5, 3), QTime(12, 0, 1)));
        backup::Outcome out = backup::copyAtClose(env.session());
        QVERIFY2(out.ok(), qPrintable(out.message));
        QCOMPARE(out.file, dump);
        QCOMPARE(backup::checkDump(dump), QStringList());
        QCOMPARE(backup::readLast(env.db()).time, QStringLiteral("2024/5/3 12:00:01"));
        // The dump is deleted, so the next close can show whether it writes a new one.
        QVERIFY(QFile::remove(dump));

        env.clock().set(QDateTime(QDate(2024, 5, 3), QTime(18, 30, 2)));
        out = backup::copyAtClose(env.session());
        QVERIFY(out.ok());
        // The later close that day is ok but writes no file and keeps the earlier time, so the
        // once-per-day rule does not go by whether the file exists.
        QVERIFY(!QFileInfo::exists(dump));
        QCOMPARE(backup::readLast(env.db()).time, QStringLiteral("2024/5/3 12:00:01"));

        env.clock().set(QDateTime(QDate(2024, 5, 4), QTime(9, 15)));
        QVERIFY(backup::copyAtClose(env.session()).ok());
        // A close on the next day dumps again.
        QVERIFY(QFileInfo::exists(dump));
        QCOMPARE(backup::readLast(env.db()).time, QStringLiteral("2024/5/4 9:15:00"));
        QVERIFY(env.dialogs().shown.isEmpty());
    }

    // Four desks close at the same moment: one dumps, the others skip.
    void serverDesksClosingTogetherDumpOnce()
    {
        SERVER_ONLY();
        TestEnv env;
        QTemporaryDir desks;
        std::vector<std::unique_ptr<QProcess>> closers;
        for (int i = 0; i < 4; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProgram(QCoreApplication::applicationFilePath());
            // Each closer gets its own folder, so bktime tells which one dumped.
            p->setArguments(
                {QStringLiteral("--closer"), env.serverUri(), QDir(desks.path()).filePath(QString::number(i))});
            p->start();
            QVERIFY(p->waitForStarted());
            closers.push_back(std::move(p));
        }
        for (auto& p : closers) {
            QVERIFY(p->waitForReadyRead(30000));
            QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
        }
        // All four are released only after each has said ready.
        for (auto& p : closers)
            p->write("go\n");
        QStringList results;
        QString dumpedBy;
        for (int i = 0; i < 4; ++i) {
            QVERIFY(closers[i]->waitForFinished(60000));
            const QString result = QString::fromUtf8(closers[i]->readAllStandardOutput()).trimmed();
            results << result;
            if (result == QLatin1String("dumped"))
                dumpedBy = QDir(desks.path()).filePath(QString::number(i));
        }
        results.sort();
        // Sorted results: exactly one dumped, three skipped.
        QCOMPARE(results, (QStringList{u"dumped"_s, u"skipped"_s, u"skipped"_s, u"skipped"_s}));
        QCOMPARE(backup::readLast(env.db()).path, dumpedBy);
        QCOMPARE(backup::checkDump(QDir(dumpedBy).filePath(u"trfp.dump"_s)), QStringList());
    }

    // chengyan-admin backs up the server a data folder names, and restores
    // the dump once no other desk is on the database. The password given to
    // it in the environment goes into no file.
    void serverAdminBackupAndRestore()
    {
        SERVER_ONLY();
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        QTemporaryDir other;
        const QByteArray password = "Kennwort-7f3a91";
        // Runs the admin program with the password only in PGPASSWORD; returns its exit code, or
        // -1 if it crashed or was killed.
        const auto admin = [&](const QStringList& args, QString* out) {
            QProcess p;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PGPASSWORD"), QString::fromLatin1(password));
            p.setProcessEnvironment(environment);
            p.start(QStringLiteral(CHENGYAN_ADMIN), args);
            p.waitForFinished(60000);
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        };
        QString text;
        QCOMPARE(admin({u"backup"_s, u"--data"_s, env.dir(), u"--to"_s, other.path()}, &text), 0);
        const QString dump = QDir(other.path()).filePath(u"trfp.dump"_s);
        QVERIFY2(text.contains(dump), qPrintable(text));
        QCOMPARE(backup::readLast(env.db()).path, other.path());
        // Every file under both folders, hidden ones and subfolders included, is searched for the
        // password's bytes.
        for (const QString& folder : {other.path(), env.dir()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                QVERIFY2(!fileBytes(file).contains(password), qPrintable(file));
            }
        }
        env.exec(QStringLiteral("DELETE FROM cust"));

        // This test's own connection is another desk.
        QCOMPARE(admin({u"restore"_s, u"--db"_s, env.serverUri(), u"--from"_s, dump}, &text), 1);
        QVERIFY2(text.contains(QStringLiteral("正连接着数据库")), qPrintable(text));
        // With --disconnect the same restore succeeds, with exit code 0.
        QCOMPARE(admin({u"restore"_s, u"--db"_s, env.serverUri(), u"--from"_s, dump, u"--disconnect"_s}, &text), 0);
        QVERIFY2(text.contains(QStringLiteral("数据恢复完毕")), qPrintable(text));
        // The restore dropped the test's connection, so it is reopened.
        env.db().reopen();
        QCOMPARE(markerCount(env.db()), 1);
        const QString live = ServerAddress::parse(env.serverUri()).database;
        const QStringList kept = databasesLike(env.serverUri(), live + u"_before_restore_"_s);
        QCOMPARE(kept.size(), 1);
        // Exactly one kept database appeared; it is dropped so the server is left as it was found.
        testbackend::dropDatabase(databaseUri(env.serverUri(), kept[0]));
    }
};

// The same executable is the test and each helper process; the first argument picks the role.
int main(int argc, char* argv[])
{
    // Each count matches what the helper needs, here program, flag, file, tag and count; a shorter
    // command line falls through to the tests.
    if (argc >= 5 && qstrcmp(argv[1], "--saver") == 0) {
        QCoreApplication app(argc, argv);
        return runSaver(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
    }
    if (argc >= 4 && qstrcmp(argv[1], "--closer") == 0) {
        QCoreApplication app(argc, argv);
        return runCloser(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc >= 4 && qstrcmp(argv[1], "--restorer") == 0) {
        QCoreApplication app(argc, argv);
        return runRestorer(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc >= 3 && qstrcmp(argv[1], "--writer") == 0) {
        QCoreApplication app(argc, argv);
        return runWriter(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestBackup t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_backup.moc"
