// Backups and restores: consistent copies of a live database, bktime, the
// copy at close, and restores that refuse anything but a sound database.

#include "common/TestSupport.h"
#include "data/Schema.h"
#include "session/Backup.h"
#include "session/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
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

namespace {

const QString kMarker = QStringLiteral("恢复测试项目");

// Run as a separate process by the tests: keeps writing pairs of rows (one
// in cust, one in cust_sp, in one transaction) until it is killed.
int runWriter(const QString& file)
{
    auto db = Database::openSqlite(file);
    const QString padding(1500, QLatin1Char('x'));
    for (int n = 0;; ++n) {
        Transaction tx(*db);
        const QString name = QStringLiteral("写入%1").arg(n);
        db->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, :n, :p)"),
                 {{QStringLiteral(":n"), name}, {QStringLiteral(":p"), padding}});
        db->exec(QStringLiteral("INSERT INTO cust_sp (客户名称) VALUES (:n)"), {{QStringLiteral(":n"), name}});
        tx.commit();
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
    for (int n = 1; n <= count; ++n) {
        const QString name = QStringLiteral("%1-%2").arg(tag).arg(n);
        try {
            Transaction tx(*db);
            db->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                     {{QStringLiteral(":n"), name}});
            tx.commit();
        } catch (const DbError& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(e.text()));
            continue;
        }
        std::printf("%s\n", qPrintable(name));
        std::fflush(stdout);
    }
    return 0;
}

// Processes that keep saving into a database: `short` ones start, save one
// row and quit, `long` ones stay open for many saves. Each is started again
// when it ends until stop() is called. saved() holds every save a process
// reported; failures() every failed save.
class Savers : public QObject {
public:
    Savers(const QString& file, int shortOnes, int longOnes) : m_file(file)
    {
        for (int i = 0; i < shortOnes + longOnes; ++i)
            start(i, i < shortOnes ? 1 : 40, 0);
    }
    ~Savers() override { stop(); }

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
        p->setArguments(
            {QStringLiteral("--saver"), m_file, QStringLiteral("s%1r%2").arg(slot).arg(run), QString::number(count)});
        connect(p, &QProcess::readyReadStandardOutput, this, [this, p] { collect(*p); });
        connect(p, &QProcess::finished, this, [this, p, slot, count, run] {
            collect(*p);
            if (m_running)
                start(slot, count, run + 1);
        });
        p->start();
    }
    void collect(QProcess& p)
    {
        while (p.canReadLine())
            m_saved.insert(QString::fromUtf8(p.readLine()).trimmed());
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
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table))).toInt();
}

QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Everything in the data folder apart from the backup folder, with sizes.
QStringList dataFolderListing(const QString& dir)
{
    QStringList out;
    for (const QFileInfo& i : QDir(dir).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        out << i.fileName();
    return out;
}

} // namespace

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
        QCOMPARE(backup::timeText(at), QStringLiteral("2024/5/3 9:05:07"));
        QCOMPARE(backup::parseTime(backup::timeText(at)), std::optional<QDateTime>(at));
        QCOMPARE(*backup::timeWithWeekday(QStringLiteral("2024/5/3 9:05:07")),
                 QStringLiteral("2024/5/3 9:05:07 ") + QLocale().dayName(5, QLocale::ShortFormat));
        QVERIFY(!backup::timeWithWeekday(QStringLiteral("gestern")));
    }

    // A manual backup is a sound copy, recorded in bktime after the copy: the
    // copy itself holds the record of the backup before it.
    void backupCopiesAndRecords()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        const QString folder = QDir(env.dir()).filePath(QStringLiteral("外部备份"));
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
        QVERIFY(QDir(folder).entryList(QDir::Files) == QStringList{QStringLiteral("trfp.mdb")});

        const backup::LastBackup last = backup::readLast(env.db());
        QCOMPARE(last.time, QStringLiteral("2024/5/3 9:00:00"));
        QCOMPARE(last.path, folder);
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt(), 1);

        QVERIFY(backup::checkFile(out.file).isEmpty());
        auto copy = Database::openSqlite(out.file);
        QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"),
                              {{QStringLiteral(":n"), kMarker}})
                     .toInt(),
                 1);
        QCOMPARE(backup::readLast(*copy).path, QStringLiteral("前一次"));
    }

    void failedBackupLeavesBktimeAndReports_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("folder is a file") << QStringLiteral("file");
        QTest::newRow("trfp.mdb is a folder") << QStringLiteral("dir");
    }
    void failedBackupLeavesBktimeAndReports()
    {
        QFETCH(QString, obstacle);
        TestEnv env;
        env.loginAs();
        backup::recordBackup(env.db(), QDateTime(QDate(2024, 5, 2), QTime(18, 0)), QStringLiteral("旧路径"));
        const QString day = datafolder::dayFolder(env.dir(), env.clock().today());
        if (obstacle == QLatin1String("file")) {
            QDir().mkpath(datafolder::backupRoot(env.dir()));
            QFile f(day);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(QDir(day).filePath(QStringLiteral("trfp.mdb/x"))));
        }
        env.session().setDayBackupFolder(day);
        const backup::Outcome out = backup::copyAtClose(env.session());
        QVERIFY(!out.ok());
        QCOMPARE(env.dialogs().shown.size(), 1);
        QCOMPARE(env.dialogs().shown[0].kind, QStringLiteral("error"));
        QCOMPARE(backup::readLast(env.db()).path, QStringLiteral("旧路径"));
        if (obstacle == QLatin1String("dir"))
            QCOMPARE(QDir(day).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("trfp.mdb")});
    }

    void copyAtCloseOnlyAfterLogin()
    {
        TestEnv env;
        const QString day = datafolder::prepareDayFolder(env.dir(), env.clock().today());
        // Login abandoned: the day folder is not known yet, nothing is copied.
        QVERIFY(backup::copyAtClose(env.session()).ok());
        QVERIFY(!QFileInfo::exists(QDir(day).filePath(QStringLiteral("trfp.mdb"))));
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt(), 0);
    }

    // Two closes on one day: the second overwrites the day's copy, bktime
    // shows the second close, and the copy holds the state of the second run.
    void twoClosesOnOneDay()
    {
        TestEnv env;
        env.loginAs();
        const QString day = datafolder::prepareDayFolder(env.dir(), env.clock().today());
        env.session().setDayBackupFolder(day);
        env.clock().set(QDateTime(QDate(2024, 5, 3), QTime(12, 0, 1)));
        QVERIFY(backup::copyAtClose(env.session()).ok());
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        env.clock().set(QDateTime(QDate(2024, 5, 3), QTime(18, 30, 2)));
        QVERIFY(backup::copyAtClose(env.session()).ok());

        const backup::LastBackup last = backup::readLast(env.db());
        QCOMPARE(last.time, QStringLiteral("2024/5/3 18:30:02"));
        QCOMPARE(last.path, day);
        QCOMPARE(QDir(day).entryList(QDir::Files), QStringList{QStringLiteral("trfp.mdb")});
        auto copy = Database::openSqlite(QDir(day).filePath(QStringLiteral("trfp.mdb")));
        QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"),
                              {{QStringLiteral(":n"), kMarker}})
                     .toInt(),
                 1);
        QCOMPARE(backup::readLast(*copy).time, QStringLiteral("2024/5/3 12:00:01"));
        QVERIFY(env.dialogs().shown.isEmpty());
    }

    // Another process writes without pause while we take backups: every copy
    // is a sound database holding whole transactions only.
    void backupWhileAnotherProcessWrites()
    {
        TestEnv env;
        QProcess writer;
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.setArguments({QStringLiteral("--writer"), env.db().filePath()});
        writer.start();
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(10000));
        QTRY_VERIFY_WITH_TIMEOUT(countRows(env.db(), "cust") > 200, 20000);

        QTemporaryDir target;
        int lastCount = -1;
        for (int i = 0; i < 5; ++i) {
            const QString folder = QDir(target.path()).filePath(QString::number(i));
            const backup::Outcome out = backup::copyDatabase(env.db(), folder);
            QVERIFY2(out.ok(), qPrintable(out.message));
            QVERIFY2(backup::checkFile(out.file).join(QLatin1Char('\n')).isEmpty(),
                     qPrintable(backup::checkFile(out.file).join(QLatin1Char('\n'))));
            auto copy = Database::openSqlite(out.file);
            const int cust = countRows(*copy, "cust");
            QCOMPARE(countRows(*copy, "cust_sp"), cust);
            QVERIFY(cust >= lastCount);
            lastCount = cust;
            QThread::msleep(30);
        }
        writer.kill();
        writer.waitForFinished();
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
        QFETCH(QString, kind);
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        QTemporaryDir other;
        const QString file = QDir(other.path()).filePath(QStringLiteral("trfp.mdb"));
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
            QVERIFY(bytes.size() > 100000);
            if (kind == QLatin1String("truncated")) {
                bytes.truncate(bytes.size() / 2);
            } else {
                for (qsizetype i = bytes.size() - 40000; i < bytes.size() - 30000; ++i)
                    bytes[i] = char(0x5a ^ bytes[i]);
            }
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        } else if (kind == QLatin1String("foreign")) {
            auto db = Database::openSqlite(file);
            db->execRaw(QStringLiteral("CREATE TABLE contacts (name TEXT, phone TEXT)"));
            db->execRaw(QStringLiteral("INSERT INTO contacts VALUES ('a', '1')"));
            db->execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        const QByteArray chosenBefore = fileBytes(file);
        const QStringList before = dataFolderListing(env.dir());
        QSignalSpy replaced(&env.session(), &Session::databaseReplaced);

        const backup::Outcome out = backup::restore(env.session(), file);
        QCOMPARE(out.kind, backup::Outcome::Kind::Refused);
        QVERIFY(!out.message.isEmpty());
        QCOMPARE(replaced.count(), 0);
        QVERIFY(env.db().isOpen());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"),
                            {{QStringLiteral(":n"), kMarker}})
                     .toInt(),
                 1);
        QCOMPARE(dataFolderListing(env.dir()), before);
        QVERIFY(!QFileInfo::exists(datafolder::backupRoot(env.dir())));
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
        QFETCH(QString, kind);
        TestEnv env;
        env.loginAs();
        QTemporaryDir other;
        const QString folder = QDir(other.path()).filePath(QStringLiteral("备份"));
        QVERIFY(backup::backupTo(env.db(), folder, QDateTime(QDate(2024, 5, 1), QTime(8, 0))).ok());
        {
            auto file = Database::openSqlite(QDir(folder).filePath(QStringLiteral("trfp.mdb")));
            file->execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
            if (kind == QLatin1String("pages")) {
                file->execRaw(QStringLiteral("PRAGMA page_size=16384"));
                file->execRaw(QStringLiteral("VACUUM"));
                QCOMPARE(file->scalar(QStringLiteral("PRAGMA page_size")).toInt(), 16384);
            } else if (kind == QLatin1String("older")) {
                for (const char* index :
                     {"shd_pick_project", "shd_pick_client", "shd_pick_state", "shd_pick_signer", "shd_pick_issuer"})
                    file->execRaw(QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
                file->execRaw(QStringLiteral("DELETE FROM schema_version WHERE version > 1"));
            }
        }
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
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
        QVERIFY(schema::check(env.db()).isEmpty());
        QCOMPARE(schema::storedVersion(env.db()), schema::currentVersion());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'shd_pick_state'")).toInt(),
                 1);
        // Writing still works on the reopened connection.
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'after')"));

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
        TestEnv env;
        QTemporaryDir other;
        const QString file = backup::copyDatabase(env.db(), other.path()).file;
        auto program = Database::openSqlite(env.db().filePath());
        program->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                      {{QStringLiteral(":n"), kMarker}});

        const backup::Outcome first = backup::restoreFrom(env.db(), env.dir(), file, env.clock().now());
        QVERIFY2(first.ok(), qPrintable(first.message));
        QCOMPARE(countRows(*program, "cust"), 0);
        program->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'after')"));
        QCOMPARE(countRows(env.db(), "cust"), 1);

        const backup::Outcome second = backup::restoreFrom(env.db(), env.dir(), file, env.clock().now());
        QVERIFY2(second.ok(), qPrintable(second.message));
        QCOMPARE(countRows(*program, "cust"), 0);
        QCOMPARE(QFileInfo(first.file).path(), backup::safetyFolder(env.dir(), env.clock().now()));
        QCOMPARE(QFileInfo(second.file).path(), backup::safetyFolder(env.dir(), env.clock().now()) + u"-2"_s);
        QCOMPARE(namesIn(first.file), QSet<QString>{kMarker});
        QCOMPARE(namesIn(second.file), QSet<QString>{QStringLiteral("after")});
    }

    // A restore that cannot get hold of the database (another program is in
    // the middle of a save) is refused, changes nothing and leaves nothing
    // behind; the other program's save goes through.
    void restoreRefusedWhileAnotherProgramSaves()
    {
        TestEnv env;
        QTemporaryDir other;
        const QString file = backup::copyDatabase(env.db(), other.path()).file;
        const QStringList before = dataFolderListing(env.dir());
        auto program = Database::openSqlite(env.db().filePath());
        {
            Transaction tx(*program);
            program->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                          {{QStringLiteral(":n"), kMarker}});
            const backup::Outcome out = backup::restoreFrom(env.db(), env.dir(), file, env.clock().now(), {}, 200);
            QCOMPARE(out.kind, backup::Outcome::Kind::Refused);
            QVERIFY2(out.message.contains(QStringLiteral("正被其他程序使用")), qPrintable(out.message));
            tx.commit();
        }
        QVERIFY(!QFileInfo::exists(datafolder::backupRoot(env.dir())));
        QCOMPARE(dataFolderListing(env.dir()), before);
        QCOMPARE(namesIn(env.db().filePath()), QSet<QString>{kMarker});
    }

    // Restores run while other processes save rows, some of them starting,
    // saving once and quitting, others staying open. The database stays
    // sound, every restore does what it reports, and every save a process
    // reported is in the live database or in the safety copy of a restore.
    void restoresWhileOtherProcessesSave()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                 {{QStringLiteral(":n"), kMarker}});
        QTemporaryDir other;
        const QString file = backup::copyDatabase(env.db(), other.path()).file;
        env.exec(QStringLiteral("DELETE FROM cust"));

        Savers savers(env.db().filePath(), 2, 2);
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
            QTRY_VERIFY_WITH_TIMEOUT(savers.saved().size() > savedBefore + 3, 60000);
        }
        savers.stop();
        QVERIFY2(savers.failures().isEmpty(), qPrintable(savers.failures().join(QLatin1Char('\n'))));

        QCOMPARE(QSet<QString>(safetyCopies.begin(), safetyCopies.end()).size(), restores);
        QCOMPARE(QDir(datafolder::backupRoot(env.dir())).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), restores);
        auto live = Database::openSqlite(env.db().filePath());
        QCOMPARE(schema::check(*live), QStringList());
        QSet<QString> kept = namesIn(env.db().filePath());
        QVERIFY(kept.contains(kMarker));
        for (const QString& copy : safetyCopies) {
            QVERIFY(backup::checkFile(copy).isEmpty());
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
};

int main(int argc, char* argv[])
{
    if (argc >= 5 && qstrcmp(argv[1], "--saver") == 0) {
        QCoreApplication app(argc, argv);
        return runSaver(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QByteArray(argv[4]).toInt());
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
