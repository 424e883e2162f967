#pragma once

#include "data/SqliteCopy.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Database;
class Session;

// Backups and restores of the database: the file trfp.mdb, or a server
// database (see "On a server" below).
//
// A backup is a consistent copy of the live database taken through SQLite's
// online backup API while the program (and any other process) keeps the file
// open. It is written under a temporary name beside the target and renamed
// over trfp.mdb only when complete, so a failed backup never replaces a good
// one.
//
// A restore never replaces the file under other programs. It copies the
// chosen file into a private copy and checks it (integrity, one of our
// databases, brought to this build's schema) before it touches the live
// database. Then it takes the live database's write lock, keeps a safety copy
// of the current content, copies the checked pages into the live database in
// one commit, and only then lets other writers go on. Every save of another
// program therefore lands either before the safety copy or in the restored
// data, and programs that stay open read the restored data.
//
// On a server, a backup is a dump in pg_dump's custom format, trfp.dump,
// again written under a temporary name and renamed when complete. A restore
// checks the file with pg_restore --list, restores it into a new database on
// the same server, checks that database (one of ours, of this build's schema
// or an older one brought up to date, every table readable) and only then
// swaps it in: the live database is renamed to a dated name
// (DBNAME_before_restore_yyyyMMdd_HHmmss) and kept, the new one takes its
// name. A rename needs the database to itself, so the other desks connected
// to it are either a reason to refuse (OtherDesks::Refuse) or disconnected
// (OtherDesks::Disconnect): their open transactions roll back and their
// programs must be started again.
namespace backup {

// Bytes of database pages copied between two progress notifications.
constexpr qint64 kStepBytes = sqlitecopy::kStepBytes;

// Maximum of a progress bar for copying a file of the given size:
// size / 65536 + 2 (200,000 bytes give 5).
int progressMaximum(qint64 fileSize);

// Called once per step of about kStepBytes.
using Progress = sqlitecopy::Progress;

struct Outcome {
    enum class Kind { Done, Refused, Failed };
    Kind kind = Kind::Failed;
    QString message; // empty when done
    QString file;    // the file written (backup, or the safety copy of a restore)
    // Of a done one: what went wrong after the copy was made (it stays good).
    QString warning;

    bool ok() const { return kind == Kind::Done; }
    static Outcome done(const QString& file = QString()) { return {Kind::Done, QString(), file, QString()}; }
    static Outcome refused(const QString& text) { return {Kind::Refused, text, QString(), QString()}; }
    static Outcome failed(const QString& text) { return {Kind::Failed, text, QString(), QString()}; }
};

// The row of bktime: time and folder of the latest backup (empty when none).
struct LastBackup {
    QString time;
    QString path;
};
LastBackup readLast(const Database& db);
// Adds or overwrites the one row of bktime. Throws DbError.
void recordBackup(const Database& db, const QDateTime& when, const QString& folder);

// The date-time text stored in bk_time ("2024/5/3 9:05:07"), and read back.
QString timeText(const QDateTime& when);
std::optional<QDateTime> parseTime(const QString& text);
// The text of the "上次备份时间：" labels: the stored time, a blank and the
// short weekday name. nullopt when the text does not read as a date and time.
std::optional<QString> timeWithWeekday(const QString& stored);

// Name of a backup file in its folder: trfp.mdb for an SQLite database,
// trfp.dump for a server database.
QString fileName(const Database& db);

// Bytes a backup of the database reads (for the progress bar): the size of
// the file, or the server's size of the database. Throws DbError.
qint64 sourceBytes(const Database& db);

// Copies the live database into folder/trfp.mdb (folder/trfp.dump on a server) (the folder is created when
// missing; an existing trfp.mdb there is replaced only by a complete copy).
Outcome copyDatabase(const Database& db, const QString& folder, const Progress& progress = {});

// A manual backup: copyDatabase, then bktime records `when` and the folder.
// bktime stays as it was when the copy fails. A copy whose time cannot be
// recorded (a full disk, a database open for reading only) is still done,
// with a warning that says so.
Outcome backupTo(const Database& db, const QString& folder, const QDateTime& when, const Progress& progress = {});

// Removes the day folders (数据备份/yyyyMMdd) of the data folder that are
// older than the last `keepDays` days up to `today` (keepDays 1 keeps only
// today's). Other folders under 数据备份 (safety copies of restores and
// upgrades, a shop's own) are never touched. Returns the folders removed;
// `error` names those that could not be removed.
QStringList removeOldDayFolders(const QString& dataDir, const QDate& today, int keepDays, QString* error = nullptr);

// The automatic copy when the main window closes: into the session's day
// folder, recorded in bktime. Does nothing before a successful login, nor on
// a database open for reading only (nothing can have changed). A failure,
// or the warning of a copy made, is reported through the session's dialogs
// and returned.
// On a server only the first close of a day dumps the database, so that ten
// desks do not dump it ten times: the close holds the server's lock on the
// backup record (bktime) from reading it until the dump is recorded, so a
// desk closing meanwhile waits, then finds today's date and copies nothing.
// A failed dump leaves bktime as it was; the next close tries again.
Outcome copyAtClose(Session& session);

// Problems that keep a file from being restored (empty when it is a sound
// database of this program). Never changes the file.
QStringList checkFile(const QString& file);

// Replaces the content of the data folder's database by the backup file
// `file`, keeping a safety copy of the current content in a new folder under
// 数据备份 (see safetyFolder). The database stays in use by other programs
// throughout; a restore that cannot get hold of it within `busyWaitMs` is
// refused. The connection `db` (which must be the data folder's database) is
// reopened on the restored data. A file that is not a sound database of this
// program is refused. A refused or failed restore changes nothing and leaves
// no file behind; `file` of a done one is the safety copy.
Outcome restoreFrom(Database& db, const QString& dataDir, const QString& file, const QDateTime& now,
                    const Progress& progress = {}, int busyWaitMs = sqlitecopy::kBusyWaitMs);

// Problems that keep a dump from being restored: not a dump in pg_dump's
// custom format, or no dump of this program. Empty when it looks sound.
QStringList checkDump(const QString& file);

// What a restore on a server does about the other sessions on the database.
enum class OtherDesks { Refuse, Disconnect };

// The other desks connected to the server database of `db` (not `db`
// itself), one line each; empty for an SQLite database. Throws DbError.
QStringList otherDesks(const Database& db);

// Replaces the server database of `db` by the dump `file` (see above). The
// connection `db` is reopened on the restored data; `file` of a done outcome
// is the name under which the replaced database is kept. A refused or failed
// restore leaves the live database as it was, and no new database behind.
Outcome restoreServer(Database& db, const QString& file, const QDateTime& now, OtherDesks desks,
                      const Progress& progress = {});

// The name under which a restore at `now` keeps the database `live`:
// live_before_restore_yyyyMMdd_HHmmss, within the server's 63 bytes.
QString keptDatabaseName(const QString& live, const QDateTime& now);

// restoreFrom (restoreServer on a server) on the session's database;
// afterwards the session announces the new data so that every view re-reads.
Outcome restore(Session& session, const QString& file, const Progress& progress = {},
                OtherDesks desks = OtherDesks::Refuse);

// Folder of the safety copy that a restore at `now` keeps:
// 数据备份/恢复前yyyyMMdd-HHmmss. Further restores within the same second
// add -2, -3, ... so that no safety copy replaces another.
QString safetyFolder(const QString& dataDir, const QDateTime& now);

} // namespace backup
