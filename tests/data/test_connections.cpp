// Connections of one program to its database: a second connection for a
// worker thread, stopping its statement from another thread, and a lost race
// between two writers.

#include "common/TestSupport.h"
#include "session/Backup.h"
#include "session/DataFolder.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

class TestConnections : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A statement far too long to finish by itself is stopped through the
    // canceller: the worker gets an error and its connection stays usable.
    void longStatementIsStoppedFromAnotherThread()
    {
        TestEnv env;
        const QString endless =
            testbackend::isPostgres()
                ? u"SELECT pg_sleep(600)"_s
                : u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT MAX(x) FROM c"_s;
        std::atomic<Database::Canceller*> canceller{nullptr};
        std::atomic<bool> stopped{false};
        std::atomic<bool> released{false};
        QString error;
        int afterwards = 0;
        std::thread worker([&] {
            std::unique_ptr<Database> db = env.db().openAnother();
            std::unique_ptr<Database::Canceller> c = db->canceller();
            canceller = c.get();
            try {
                db->exec(endless);
            } catch (const DbError& e) {
                error = e.text();
            }
            stopped = true;
            // The main thread may be inside cancel() until it has seen that
            // the statement stopped; the canceller lives until then.
            while (!released)
                std::this_thread::yield();
            canceller = nullptr;
            afterwards = db->scalar(u"SELECT 1 + 1"_s).toInt();
        });
        // Cancel until the statement has stopped: a cancel that arrives
        // before the statement starts does nothing.
        while (!stopped) {
            QTest::qWait(50);
            if (Database::Canceller* c = canceller.load())
                c->cancel();
        }
        released = true;
        worker.join();
        QVERIFY(!error.isEmpty());
        QCOMPARE(afterwards, 2);
    }

    // A deadlock between two writers: the loser's error is transient, and
    // withRetries runs its transaction again until it goes through.
    void lostRaceIsRetried()
    {
        if (!testbackend::isPostgres())
            QSKIP("a write transaction takes the whole SQLite file: two writers wait, they never deadlock");
        TestEnv env;
        env.exec(u"CREATE TABLE pair (id INTEGER PRIMARY KEY, n INTEGER)"_s);
        env.exec(u"INSERT INTO pair VALUES (1, 0), (2, 0)"_s);
        // The other desk holds row 2 and will want row 1. A connection
        // belongs to the thread that opened it.
        std::atomic<bool> holding{false};
        int attempts = 0;
        bool transientSeen = false;
        std::thread otherDesk([&] {
            std::unique_ptr<Database> other = env.db().openAnother();
            other->execRaw(u"BEGIN"_s);
            other->exec(u"UPDATE pair SET n = n + 1 WHERE id = 2"_s);
            holding = true;
            QThread::msleep(300);
            try {
                other->exec(u"UPDATE pair SET n = n + 1 WHERE id = 1"_s);
                other->execRaw(u"COMMIT"_s);
            } catch (const DbError& e) {
                transientSeen = e.isTransient();
                other->execRaw(u"ROLLBACK"_s);
            }
        });
        while (!holding)
            QThread::msleep(10);
        try {
            withRetries([&] {
                ++attempts;
                Transaction tx(env.db());
                env.db().exec(u"UPDATE pair SET n = n + 10 WHERE id = 1"_s);
                env.db().exec(u"UPDATE pair SET n = n + 10 WHERE id = 2"_s);
                tx.commit();
            });
        } catch (const DbError& e) {
            otherDesk.join();
            QFAIL(qPrintable(e.text()));
        }
        otherDesk.join();
        // One of the two lost the race; whichever it was, nothing is half done.
        const int one = env.scalar(u"SELECT n FROM pair WHERE id = 1"_s).toInt();
        const int two = env.scalar(u"SELECT n FROM pair WHERE id = 2"_s).toInt();
        if (attempts > 1) {
            QCOMPARE(one, 11);
            QCOMPARE(two, 11);
        } else {
            QVERIFY(transientSeen);
            QCOMPARE(one, 10);
            QCOMPARE(two, 10);
        }
    }

    // A server that wants a password libpq cannot find asks for it; the
    // typed password works for every connection and every dump of the
    // program, and no file it writes holds it.
    void typedPasswordIsKeptInMemoryOnly()
    {
        if (!testbackend::isPostgres())
            QSKIP("an SQLite file has no password");
        qunsetenv("PGPASSWORD");
        const QString password = u"Pw-4711-geheim"_s;
        TestEnv env;
        try {
            env.db().execRaw(u"CREATE ROLE chengyan_pw LOGIN PASSWORD '%1'"_s.arg(password));
        } catch (const DbError&) {
            // Left by an earlier run on the same server.
        }
        const QString dbName = env.db().server().database + u"_pw"_s;
        env.db().execRaw(u"CREATE DATABASE \"%1\" OWNER chengyan_pw"_s.arg(dbName));
        ServerAddress address = env.db().server();
        address.user = u"chengyan_pw"_s;
        address.database = dbName;
        const QString uri = address.uri();
        QTemporaryDir dir;

        // Without a prompt the refusal says so.
        try {
            datafolder::open(dir.path(), uri);
            QFAIL("opened without a password");
        } catch (const DbError& e) {
            QCOMPARE(e.kind(), DbError::Kind::Password);
        }
        // A wrong password is asked for again; giving up stops.
        QList<bool> asked;
        const auto typing = [&](QStringList answers) {
            return [&asked, answers](const ServerAddress&, bool again) mutable -> std::optional<QString> {
                asked.append(again);
                if (answers.isEmpty())
                    return std::nullopt;
                return answers.takeFirst();
            };
        };
        QVERIFY_THROWS_EXCEPTION(DbError, datafolder::open(dir.path(), uri, typing({u"wrong"_s})));
        QCOMPARE(asked, (QList<bool>{false, true}));
        asked.clear();
        {
            std::unique_ptr<Database> db = datafolder::open(dir.path(), uri, typing({u"wrong"_s, password}));
            QCOMPARE(asked, (QList<bool>{false, true}));
            // Worker connections and the dump use it too.
            QCOMPARE(db->openAnother()->scalar(u"SELECT 1"_s).toInt(), 1);
            const backup::Outcome out = backup::backupTo(*db, dir.filePath(u"备份"_s), QDateTime::currentDateTime());
            QVERIFY2(out.ok(), qPrintable(out.message));
            QVERIFY(db->server().uri().indexOf(password) < 0);
        }
        QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int checked = 0;
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(password.toUtf8()), qPrintable(f.fileName()));
            ++checked;
        }
        QVERIFY(checked > 0);
        testbackend::dropDatabase(uri);
    }

    // A writer that keeps the file longer than a connection waits: the
    // user reads what happened, not the engine's "database is locked", and
    // nothing is written. The error is transient: a transaction run through
    // withRetries() waits for the file again before it gives up.
    void busyDatabaseIsReportedInWords()
    {
        if (testbackend::isPostgres())
            QSKIP("about the SQLite database file");
        TestEnv env;
        auto other = Database::openSqlite(env.db().filePath(), Database::Access::ReadWrite, 100);
        Transaction holding(env.db());
        env.exec(u"UPDATE djno SET 送货单号 = 7"_s);
        for (const QString& sql : {u"UPDATE djno SET 送货单号 = 8"_s, u"BEGIN IMMEDIATE"_s}) {
            try {
                other->execRaw(sql);
                QFAIL("the busy database was written");
            } catch (const DbError& e) {
                QVERIFY2(e.text().startsWith(u"数据库被另一个程序锁住"_s), qPrintable(e.text()));
                QVERIFY(e.isTransient());
            }
        }
    }

    // A read kept prepared hands over every row each time it runs, also
    // after so many other statements that the kept ones were let go; a failed
    // read leaves the connection usable.
    void keptReadsRunAgain()
    {
        TestEnv env;
        const Database& db = env.db();
        const QString numbers = u"SELECT n FROM (SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3) x "
                                u"WHERE n >= :from ORDER BY n"_s;
        const auto read = [&](int from) {
            QList<int> rows;
            db.eachRow(numbers, {{u":from"_s, from}}, [&](const QSqlQuery& q) { rows << q.value(0).toInt(); });
            return rows;
        };
        QCOMPARE(read(1), QList<int>({1, 2, 3}));
        QCOMPARE(read(3), QList<int>({3}));
        for (int i = 0; i < 250; ++i)
            QCOMPARE(db.scalar(u"SELECT %1 + :x"_s.arg(i), {{u":x"_s, 1}}).toInt(), i + 1);
        QCOMPARE(read(2), QList<int>({2, 3}));
        QVERIFY_THROWS_EXCEPTION(DbError, db.eachRow(u"SELECT no_such_column FROM djno"_s, {}, [](auto&) {}));
        QCOMPARE(read(4), QList<int>());
        QCOMPARE(read(1), QList<int>({1, 2, 3}));
    }

    void errorsOtherThanLostRacesAreNotRetried()
    {
        TestEnv env;
        int attempts = 0;
        QVERIFY_THROWS_EXCEPTION(DbError, withRetries([&] {
                                     ++attempts;
                                     env.db().exec(u"SELECT no_such_column FROM djno"_s);
                                 }));
        QCOMPARE(attempts, 1);
    }
};

QTEST_GUILESS_MAIN(TestConnections)
#include "test_connections.moc"
