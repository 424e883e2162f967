/*
 * Sets up each test's data folder and database on SQLite or on a PostgreSQL server, and turns SQL
 * failures into fatal test failures. On PostgreSQL one maintenance connection per process creates
 * a uniquely named database for every TestEnv. Its address is stored in the folder's server
 * settings before the folder is opened, and the destructor drops the database once the session and
 * connection are gone.
 */
#include "common/TestSupport.h"

#include "session/DataFolder.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace testbackend {

bool isPostgres()
{
    return qEnvironmentVariable("CHENGYAN_TEST_BACKEND") == QLatin1String("postgresql");
}

namespace {

Database& maintenance()
{
    // Opened once per process on first use; exit code 77 tells CTest the test was skipped rather
    // than failed.
    static std::unique_ptr<Database> db = [] {
        const QString uri = qEnvironmentVariable("CHENGYAN_TEST_PG");
        if (uri.isEmpty()) {
            std::fputs("SKIP: no PostgreSQL server (CHENGYAN_TEST_PG is not set; scripts/test starts one)\n", stderr);
            std::exit(77);
        }
        try {
            return Database::openPostgres(ServerAddress::parse(uri));
        } catch (const DbError& e) {
            qFatal("%s", qPrintable(e.text()));
        }
        return std::unique_ptr<Database>();
    }();
    return *db;
}

} // namespace

QString createDatabase()
{
    static int counter = 0;
    Database& m = maintenance();
    // The counter keeps several TestEnvs of one program apart and the pid keeps parallel programs
    // apart, e.g. the third database of tst_forms with pid 4242 is t_tst_forms_4242_3.
    const QString name = QStringLiteral("t_%1_%2_%3")
                             .arg(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("test")
                                                                                : QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter);
    try {
        // template0 yields an empty database whatever was added to template1, and allows the UTF8
        // encoding to be chosen freely.
        m.execRaw(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    } catch (const DbError& e) {
        qFatal("cannot create test database %s: %s", qPrintable(name), qPrintable(e.text()));
    }
    // Same server and credentials as the maintenance connection; only the database name changes.
    ServerAddress a = m.server();
    a.database = name;
    return a.uri();
}

void dropDatabase(const QString& uri)
{
    const QString name = ServerAddress::parse(uri).database;
    try {
        // FORCE ends connections still open on it; a failure only warns so that teardown goes on.
        maintenance().execRaw(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
    } catch (const DbError& e) {
        qWarning("cannot drop test database %s: %s", qPrintable(name), qPrintable(e.text()));
    }
}

} // namespace testbackend

TestEnv::TestEnv(const QDate& today) : m_clock(today)
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary folder");
    if (testbackend::isPostgres()) {
        m_server = testbackend::createDatabase();
        // Other processes on this folder (workers, the admin tool) reach the
        // same server database.
        QSettings(datafolder::serverSettingsFile(m_dir.path()), QSettings::IniFormat)
            .setValue(QStringLiteral("server"), m_server);
    }
    m_db = datafolder::open(m_dir.path());
    m_session = std::make_unique<Session>(*m_db, m_dir.path(), m_clock, m_dialogs);
}

TestEnv::~TestEnv()
{
    // The session holds a reference to the database, so it must go first, and the connection is
    // closed before the database is dropped.
    m_session.reset();
    m_db.reset();
    if (!m_server.isEmpty())
        testbackend::dropDatabase(m_server);
}

void TestEnv::addFault(const QString& name, const QString& event, const QString& table, const QString& message,
                       const QString& condition)
{
    if (m_server.isEmpty()) {
        // An empty condition leaves out the WHEN clause, so the trigger fires on every row;
        // RAISE(ABORT) fails the statement.
        exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                 .arg(name, event, table, condition.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(condition),
                      message));
        return;
    }
    // PostgreSQL triggers need a function; it shares the trigger's name, and RETURN NEW lets the
    // row through when the condition is false.
    exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (%2) THEN "
                        "RAISE EXCEPTION '%3'; END IF; RETURN NEW; END $$")
             .arg(name, condition.isEmpty() ? QStringLiteral("true") : condition, message));
    exec(
        QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, event, table));
}

void TestEnv::dropFault(const QString& name, const QString& table)
{
    if (m_server.isEmpty()) {
        // SQLite trigger names are unique per database, so the table is not needed here.
        exec(QStringLiteral("DROP TRIGGER %1").arg(name));
        return;
    }
    exec(QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table));
    // The function goes after the trigger, which depends on it.
    exec(QStringLiteral("DROP FUNCTION %1()").arg(name));
}

void TestEnv::loginAs(const QString& name, const QString& right)
{
    CurrentUser u;
    u.name = name;
    u.right = right;
    u.typedName = name;
    m_session->setUser(u);
}

void TestEnv::exec(const QString& sql, const SqlParams& params)
{
    try {
        m_db->exec(sql, params);
    } catch (const DbError& e) {
        // qFatal ends the whole test program, printing the statement and the database's error.
        qFatal("SQL failed: %s\n%s", qPrintable(sql), qPrintable(e.text()));
    }
}

QVariant TestEnv::scalar(const QString& sql, const SqlParams& params)
{
    try {
        return m_db->scalar(sql, params);
    } catch (const DbError& e) {
        qFatal("SQL failed: %s\n%s", qPrintable(sql), qPrintable(e.text()));
    }
    return {};
}
