#pragma once

#include "common/ScriptedDialogs.h"
#include "data/Clock.h"
#include "data/Database.h"
#include "session/Session.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The database engine a test program runs against: PostgreSQL when CTest
// registered it with CHENGYAN_TEST_BACKEND=postgresql, SQLite otherwise.
namespace testbackend {
bool isPostgres();
// Address of a new, empty server database of its own (server from
// CHENGYAN_TEST_PG); dropped again by dropDatabase(). A program whose backend
// is PostgreSQL but has no server exits with code 77 (skipped).
QString createDatabase();
void dropDatabase(const QString& uri);
} // namespace testbackend

// A fresh data folder with a new database (on the backend of the test
// program), a fixed clock, the scripted dialog service and a session logged
// in as the given user. One per test case.
class TestEnv {
public:
    explicit TestEnv(const QDate& today = QDate(2024, 5, 3));
    ~TestEnv();

    QString dir() const { return m_dir.path(); }
    Database& db() { return *m_db; }
    FixedClock& clock() { return m_clock; }
    ScriptedDialogs& dialogs() { return m_dialogs; }
    Session& session() { return *m_session; }

    // Logs the session in as 管理 (right 管理) or another user and right.
    void loginAs(const QString& name = QStringLiteral("管理"), const QString& right = QStringLiteral("管理"));

    // Runs a statement and fails the test when it does not work.
    void exec(const QString& sql, const SqlParams& params = {});
    QVariant scalar(const QString& sql, const SqlParams& params = {});

    // A fault for failure tests, on either backend: from now on each INSERT or
    // UPDATE (`event`) of a row of `table` fails with `message` while
    // `condition` holds (an SQL condition over NEW; empty: always).
    void addFault(const QString& name, const QString& event, const QString& table, const QString& message,
                  const QString& condition = QString());
    void dropFault(const QString& name, const QString& table);

    // Address of the server database; empty on SQLite.
    QString serverUri() const { return m_server; }
    // The admin tool's options that name this database: --data DIR, and
    // --db URI when it lies on a server.
    QStringList adminDatabaseArgs() const
    {
        QStringList args{QStringLiteral("--data"), dir()};
        if (!m_server.isEmpty())
            args << QStringLiteral("--db") << m_server;
        return args;
    }

private:
    QTemporaryDir m_dir;
    QString m_server;
    FixedClock m_clock;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
};
