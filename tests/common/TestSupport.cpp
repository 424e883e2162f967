#include "common/TestSupport.h"

#include "session/DataFolder.h"

#include <QCoreApplication>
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
    const QString name = QStringLiteral("t_%1_%2_%3")
                             .arg(QCoreApplication::applicationName().isEmpty() ? QStringLiteral("test")
                                                                                : QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter);
    try {
        m.execRaw(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    } catch (const DbError& e) {
        qFatal("cannot create test database %s: %s", qPrintable(name), qPrintable(e.text()));
    }
    ServerAddress a = m.server();
    a.database = name;
    return a.uri();
}

void dropDatabase(const QString& uri)
{
    const QString name = ServerAddress::parse(uri).database;
    try {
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
    if (testbackend::isPostgres())
        m_server = testbackend::createDatabase();
    m_db = datafolder::open(m_dir.path(), m_server);
    m_session = std::make_unique<Session>(*m_db, m_dir.path(), m_clock, m_dialogs);
}

TestEnv::~TestEnv()
{
    m_session.reset();
    m_db.reset();
    if (!m_server.isEmpty())
        testbackend::dropDatabase(m_server);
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
