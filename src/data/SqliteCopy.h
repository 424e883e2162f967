#pragma once

#include <QString>

#include <functional>
#include <memory>

class Database;
struct sqlite3;
struct sqlite3_backup;

// Page copies of SQLite database files through SQLite's online backup API,
// and the replacement of a live database's content by another file's.
namespace sqlitecopy {

// Bytes of database pages copied between two progress notifications.
constexpr qint64 kStepBytes = 65536;

// How long a copy waits in total for another connection that holds the
// database before it gives up.
constexpr int kBusyWaitMs = 15000;

// Called once per step of about kStepBytes.
using Progress = std::function<void()>;

// Owners that close a connection or finish a backup when they go, so that no
// early return leaves one open.
struct ConnectionCloser {
    void operator()(sqlite3* handle) const;
};
struct BackupFinisher {
    void operator()(sqlite3_backup* backup) const;
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;
using BackupJob = std::unique_ptr<sqlite3_backup, BackupFinisher>;

// Copies the database open on `db` page by page into the new file `target`.
// The copy is one consistent snapshot even while other connections write, and
// one self-contained file on the disk when this returns true. On failure the
// target is removed and `error` says why.
bool copyOpenDatabase(const Database& db, const QString& target, const Progress& progress, QString* error);

// How copyFile opens its source.
enum class Source {
    ReadOnly, // a file that is only read and never changed (a chosen backup)
    Shared    // a database that other programs may be writing
};

// Copies the database file `file` into the new file `target`, as
// copyOpenDatabase does. False with a message when `file` is not a database.
bool copyFile(const QString& file, Source source, const QString& target, const Progress& progress, QString* error);

// Whether a message of these copies (or a DbError's text) says that the
// disk is full or failed, rather than that a file is bad.
bool isDiskFault(const QString& error);

// What keeps the file `file` from being a whole SQLite database, judged from
// its size and header without opening it: empty (and not just created), cut
// short, or no database.
// Empty when it looks whole or does not exist.
QString fileProblem(const QString& file);

// The side files SQLite keeps beside a database file (-wal, -shm, -journal).
void removeSideFiles(const QString& file);
void removeWithSideFiles(const QString& file);

// Replaces the content of a live database by the content of another database
// file, through one write transaction on the live database.
//
// lock() takes the live database's write lock: from then on no other
// connection, of this program or another, can commit, while readers go on
// reading the content as it was. complete() copies every page of the source
// and commits; connections that stay open read the new content from their
// next transaction on. Writers that waited for the lock write into the new
// content. A replacement that is not completed is rolled back when it goes,
// and the live database stays as it was.
class Replacement {
public:
    // `source` is a private file of the caller: lock() may rewrite it to the
    // page size of the live database.
    Replacement(QString liveFile, QString source);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    enum class Lock { Held, Busy, Failed };
    // Waits up to `waitMs` for the write lock. Busy when another connection
    // held it all that time; Failed with `error` on any other problem.
    Lock lock(int waitMs, QString* error);

    // Copies the source into the live database and commits; the lock ends.
    bool complete(const Progress& progress, QString* error);

private:
    QString m_liveFile;
    QString m_source;
    Connection m_live;
    Connection m_sourceConnection;
    BackupJob m_job;
    int m_pagesPerStep = 16;
};

} // namespace sqlitecopy
