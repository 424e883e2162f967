#include "data/ServerDatabases.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QThread>

namespace serverdb {

namespace {

constexpr qint64 kBackupRecordLock = 0x6379626b;

SqlParams nameParam(const QString& name)
{
    return {{QStringLiteral(":d"), name}};
}

} // namespace

std::unique_ptr<Database> openMaintenance(const ServerAddress& server)
{
    ServerAddress a = server;
    a.database = QStringLiteral("postgres");
    try {
        return Database::openPostgres(a);
    } catch (const DbError&) {
        a.database = QStringLiteral("template1");
        return Database::openPostgres(a);
    }
}

QString quoted(const QString& name)
{
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

bool exists(const Database& maintenance, const QString& name)
{
    return maintenance.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = :d"), nameParam(name))
               .toInt() > 0;
}

void create(const Database& maintenance, const QString& name)
{
    maintenance.execRaw(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(quoted(name)));
}

void drop(const Database& maintenance, const QString& name)
{
    maintenance.execRaw(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quoted(name)));
}

void rename(const Database& maintenance, const QString& from, const QString& to)
{
    maintenance.execRaw(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(quoted(from), quoted(to)));
}

void swap(const Database& maintenance, const QString& live, const QString& incoming, const QString& kept)
{
    Transaction tx(maintenance);
    rename(maintenance, live, kept);
    rename(maintenance, incoming, live);
    tx.commit();
}

void allowConnections(const Database& maintenance, const QString& name, bool allow)
{
    maintenance.execRaw(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS %2")
                            .arg(quoted(name), allow ? QStringLiteral("true") : QStringLiteral("false")));
}

int sessionId(const Database& db)
{
    return db.scalar(QStringLiteral("SELECT pg_backend_pid()")).toInt();
}

QStringList otherSessions(const Database& maintenance, const QString& name, int except)
{
    QSqlQuery q = maintenance.exec(
        QStringLiteral("SELECT COALESCE(host(client_addr), '本机'), COALESCE(application_name, ''), backend_start "
                       "FROM pg_stat_activity WHERE datname = :d AND pid <> pg_backend_pid() AND pid <> :p "
                       "ORDER BY backend_start"),
        {{QStringLiteral(":d"), name}, {QStringLiteral(":p"), except}});
    QStringList out;
    while (q.next()) {
        QStringList parts{q.value(0).toString()};
        if (!q.value(1).toString().isEmpty())
            parts << q.value(1).toString();
        parts << q.value(2).toDateTime().toLocalTime().toString(QStringLiteral("yyyy/M/d H:mm"));
        out << parts.join(QLatin1Char(' '));
    }
    return out;
}

QStringList disconnectOthers(const Database& maintenance, const QString& name, int except, int waitMs)
{
    maintenance.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                    "WHERE datname = :d AND pid <> pg_backend_pid() AND pid <> :p"),
                     {{QStringLiteral(":d"), name}, {QStringLiteral(":p"), except}});
    // The server ends a session at its next check; a session in the middle
    // of a statement takes a moment.
    QStringList left = otherSessions(maintenance, name, except);
    for (int waited = 0; !left.isEmpty() && waited < waitMs; waited += 50) {
        QThread::msleep(50);
        left = otherSessions(maintenance, name, except);
    }
    return left;
}

qint64 size(const Database& db)
{
    return db.scalar(QStringLiteral("SELECT pg_database_size(current_database())")).toLongLong();
}

std::vector<std::pair<QString, qint64>> rowCounts(const Database& db, const QStringList& tables)
{
    std::vector<std::pair<QString, qint64>> out;
    // The names are the schema's own, written as the schema created them.
    for (const QString& t : tables)
        out.emplace_back(t, db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t)).toLongLong());
    return out;
}

void lockBackupRecord(const Database& db)
{
    // An advisory lock, not a lock on the table: pg_dump locks every table
    // for reading as it starts, and would queue behind a second desk waiting
    // for a table lock that the first desk holds until its pg_dump ends.
    // The number is this program's own: "cy" and "bk" as bytes.
    db.execRaw(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kBackupRecordLock));
}

} // namespace serverdb
