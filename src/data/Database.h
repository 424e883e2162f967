#pragma once

#include "data/Dialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// A failed database statement. Its text is the engine's own, so that the
// user sees what the database said; the action that raised it stops.
class DbError : public std::runtime_error {
public:
    enum class Kind {
        Statement,
        // The transaction lost a race with another workstation's (a
        // serialization failure or a deadlock) and was rolled back; running it
        // again may work.
        LostRace,
        // Another program held the database locked for longer than the wait
        // for it; nothing was done, and running it again may work.
        Busy,
        // The server refused the connection for want of the right password.
        Password,
        // The disk is full: the statement wrote nothing (its transaction is
        // rolled back).
        DiskFull,
        // The disk failed to read or write.
        DiskError,
        // The database is open for reading only and refused a write.
        ReadOnly,
        // The file is no database, or is damaged.
        NotDatabase,
    };
    explicit DbError(const QString& text, Kind kind = Kind::Statement)
        : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind)
    {
    }
    QString text() const { return m_text; }
    Kind kind() const { return m_kind; }
    bool isTransient() const { return m_kind == Kind::LostRace || m_kind == Kind::Busy; }

private:
    QString m_text;
    Kind m_kind = Kind::Statement;
};

class QSqlError;

// The user's words for a fault of the disk or the file, followed by the
// engine's own (`engineText`); empty for StorageFault::None. They say what
// did not happen, and that the data stayed as it was.
QString storageFaultText(StorageFault fault, const QString& engineText);
// The error kind of a fault of the disk or the file.
DbError::Kind kindOf(StorageFault fault);

// Named parameters of a statement: {":kh", value}. Names are ASCII.
using SqlParams = std::vector<std::pair<QString, QVariant>>;

// Where a server database lives: postgresql://USER@HOST:PORT/DBNAME (the
// scheme postgres:// too). USER, :PORT and /DBNAME may be left out; HOST may be
// a socket folder written percent-encoded (%2Fvar%2Frun%2Fpostgresql). A
// password is never part of it: libpq reads it from ~/.pgpass or PGPASSWORD,
// or the user types it at start (kept in `password`, in memory only).
struct ServerAddress {
    QString user;
    QString host;
    int port = -1;
    QString database;
    // Typed at start; never part of uri() or where(), never written anywhere.
    QString password;

    static bool isServerUri(const QString& text);
    // Throws DbError with a message for a text that is no such address (or
    // holds a password).
    static ServerAddress parse(const QString& uri);
    QString uri() const;
    // Host and port as a user reads them: "db.example:5432".
    QString where() const;
};

// How long an SQLite connection waits for another writer to finish.
constexpr int kSqliteBusyWaitMs = 15000;

// The one connection of the program to its database. All SQL goes through here.
class Database {
public:
    enum class Access {
        ReadWrite,
        // Reads only; every write fails with DbError::Kind::ReadOnly. For a
        // database whose disk is full: the shop still sees its data.
        ReadOnly,
        // ReadOnly, and without SQLite's shared-memory file, which a full
        // disk cannot hold. Only for a file that no one writes meanwhile and
        // whose write-ahead log is empty: changes that others make are not
        // seen.
        ReadOnlyUnshared,
    };
    // Opens (and creates when missing) an SQLite database file; ReadOnly never
    // creates one. A statement that finds the file busy with another writer
    // waits up to `busyWaitMs` for it, then fails with a DbError that says so
    // in words. Throws DbError.
    static std::unique_ptr<Database> openSqlite(const QString& file, Access access = Access::ReadWrite,
                                                int busyWaitMs = kSqliteBusyWaitMs);
    // Connects to a PostgreSQL database. Throws DbError naming the host when
    // the server cannot be reached; its kind is Password when the server
    // wants a password that libpq did not have, or refused the one it had.
    static std::unique_ptr<Database> openPostgres(const ServerAddress& server);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const Dialect& dialect() const { return *m_dialect; }
    QSqlDatabase connection() const;
    QString connectionName() const { return m_connectionName; }
    // File of an SQLite database; empty for a server database.
    QString filePath() const { return m_file; }
    // Address of a server database; empty for an SQLite file.
    const ServerAddress& server() const { return m_server; }
    bool isOpen() const;
    // Whether the database was opened for reading only (see Access).
    bool isReadOnly() const { return m_access != Access::ReadWrite; }
    // Why the database was opened for reading only, in the user's words.
    QString readOnlyReason() const { return m_readOnlyReason; }
    void setReadOnlyReason(const QString& why) { m_readOnlyReason = why; }

    // Closes the connection (for a restore) and opens it again.
    void close();
    void reopen();

    // Prepares, binds and runs a statement; throws DbError on failure.
    QSqlQuery exec(const QString& sql, const SqlParams& params = {}) const;
    // Runs a statement whose rows are not read (a write), kept prepared on the
    // connection so that it runs again without being prepared anew: for the
    // statements of every write of a form. Returns the number of rows it
    // changed; throws DbError.
    int run(const QString& sql, const SqlParams& params = {}) const;
    // A statement prepared once, for running it many times with new values
    // (bulk writes); run it with execPrepared(). Throws DbError.
    QSqlQuery prepare(const QString& sql) const;
    // Binds the values and runs a statement from prepare(); throws DbError.
    void execPrepared(QSqlQuery& query, const SqlParams& params) const;
    // The same with the values in the order of the statement's placeholders
    // (faster than by name, for many rows).
    void execPrepared(QSqlQuery& query, const QVariantList& values) const;
    // First column of the first row, or an invalid QVariant when there is none.
    // The statement stays prepared on the connection, as a write does.
    QVariant scalar(const QString& sql, const SqlParams& params = {}) const;
    // Runs a read kept prepared, as scalar() does, and hands each of its rows
    // to `row`; the statement is finished afterwards. For the reads of every
    // write of a form. As with every read here, `row` runs no statement on
    // this connection: a server would drop the rows not read yet. Throws
    // DbError.
    void eachRow(const QString& sql, const SqlParams& params, const std::function<void(const QSqlQuery&)>& row) const;
    // Runs one statement without parameters (DDL, transaction control, pragmas).
    void execRaw(const QString& sql) const;

    // The engine's own words for a failed statement or connection.
    static QString errorText(const QSqlError& error);

    // Whether a table (or view) exists.
    bool hasTable(const QString& name) const;

    // A second connection to the same database (for a worker thread, which
    // then owns it). Throws DbError.
    std::unique_ptr<Database> openAnother() const;

    // Lets another thread stop the statement that runs on this connection;
    // the statement then fails with an error. Made on the connection's own
    // thread while it is open; cancel() is safe from any thread as long as the
    // canceller lives, and does nothing when no statement runs.
    class Canceller {
    public:
        virtual ~Canceller() = default;
        virtual void cancel() = 0;
    };
    std::unique_ptr<Canceller> canceller() const;

    // Native sqlite3* handle of an SQLite connection (nullptr otherwise).
    void* sqliteHandle() const;
    // Stops the statement running on the connection of an sqliteHandle() (it
    // then fails). Safe from any thread while that connection is open.
    static void interruptSqlite(void* handle);

private:
    Database(std::unique_ptr<Dialect> dialect, QString connectionName, QString file);
    void open();
    DbError errorOf(const QSqlError& e) const;

    std::unique_ptr<Dialect> m_dialect;
    QString m_connectionName;
    QString m_file;
    ServerAddress m_server;
    Access m_access = Access::ReadWrite;
    QString m_readOnlyReason;
    // How an SQLite connection waits for a busy file; see installBusyWait().
    struct BusyWait {
        int waitMs = kSqliteBusyWaitMs;
        qint64 startedNs = 0;
    };
    BusyWait m_busyWait;
    void installBusyWait();
    // Statements kept prepared, by their text; emptied when the connection
    // closes, and when it holds many (texts made for one use only).
    mutable QHash<QString, QSqlQuery> m_kept;
    QSqlQuery& kept(const QString& sql) const;
    void bindAndRun(QSqlQuery& q, const SqlParams& params) const;
};

// Sleeps a few milliseconds, more with each attempt and with some jitter, so
// that two desks that collided do not collide again in step.
void pauseBeforeRetry(int attempt);

// How often withRetries() runs a transaction that keeps losing races.
constexpr int kTransientAttempts = 5;

// Runs `body` (which opens and commits its own Transaction) again when it
// fails with a transient error, up to kTransientAttempts times in all, with a
// short growing pause between; the last error is thrown. Other errors are
// thrown at once.
template <class Body>
auto withRetries(Body&& body) -> decltype(body())
{
    for (int attempt = 1;; ++attempt) {
        try {
            return body();
        } catch (const DbError& e) {
            if (!e.isTransient() || attempt >= kTransientAttempts)
                throw;
            pauseBeforeRetry(attempt);
        }
    }
}
// A write transaction: BEGIN IMMEDIATE on SQLite, BEGIN on a server. Rolls back in the destructor
// unless commit() was called. Not nestable.
class Transaction {
public:
    explicit Transaction(const Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    const Database& m_db;
    bool m_done = false;
};
