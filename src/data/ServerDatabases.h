#pragma once

#include "data/Database.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// Whole databases on a PostgreSQL server: creating, renaming and dropping
// them, and the sessions connected to them. These statements act on a
// database from outside, so they run on a maintenance connection to another
// database of the same server.
namespace serverdb {

// Connects to the database "postgres" of the server of `server` (the same
// user, host and port), or to "template1" when that is missing. Throws DbError.
std::unique_ptr<Database> openMaintenance(const ServerAddress& server);

// A database name written as an SQL identifier.
QString quoted(const QString& name);

bool exists(const Database& maintenance, const QString& name);
// An empty UTF-8 database, owned by the connected user. Throws DbError.
void create(const Database& maintenance, const QString& name);
// Drops the database, disconnecting whoever is still on it. Throws DbError.
void drop(const Database& maintenance, const QString& name);
// Needs the database to have no sessions. Throws DbError.
void rename(const Database& maintenance, const QString& from, const QString& to);
// Renames `live` to `kept` and `incoming` to `live` in one transaction: the
// live name stands for the one database or the other, never for none, also
// when the program dies in between. New sessions to `live` wait for the end
// of the transaction. Needs both databases without sessions. Throws DbError.
void swap(const Database& maintenance, const QString& live, const QString& incoming, const QString& kept);
// Whether new sessions may connect to the database; existing ones stay.
void allowConnections(const Database& maintenance, const QString& name, bool allow);

// The server's number of the session of a connection.
int sessionId(const Database& db);

// The other sessions on a database, one line each as a user reads it:
// "192.168.1.20 chengyan 2024/5/3 9:12". Never the maintenance connection
// itself, nor the session `except` (see sessionId).
QStringList otherSessions(const Database& maintenance, const QString& name, int except = 0);
// Ends the other sessions on a database (their open transactions roll back)
// and waits up to `waitMs` for them to be gone. Returns those still there.
// `except` as in otherSessions.
QStringList disconnectOthers(const Database& maintenance, const QString& name, int except = 0, int waitMs = 10000);

// Size of the connected database in bytes, as the server counts it.
qint64 size(const Database& db);

// COUNT(*) of each of the given tables. Throws DbError when one cannot be read.
std::vector<std::pair<QString, qint64>> rowCounts(const Database& db, const QStringList& tables);

// Inside a write transaction: makes every other transaction that records a
// backup in bktime wait until this one ends; nothing else waits. Two desks
// that decide at the same moment whether a backup is due thus decide one
// after the other.
void lockBackupRecord(const Database& db);

} // namespace serverdb
