#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Database;
struct ServerAddress;

// The data folder, the program's home on disk: it holds the
// database trfp.mdb, the report templates, the help document and 数据备份.
namespace datafolder {

// ~/.local/share/chengyan unless CHENGYAN_DATA names another folder.
QString defaultPath();

QString databaseFile(const QString& dir);
QString backupRoot(const QString& dir);
// 数据备份/yyyymmdd
QString dayFolder(const QString& dir, const QDate& day);

// 数据备份/升级前yyyyMMdd-HHmmss: the copy of a database of an older schema
// that open() keeps before it brings the database up to date.
QString upgradeFolder(const QString& dir, const QDateTime& now);

// database.ini of the folder: a line server=postgresql://USER@HOST:PORT/DBNAME
// makes the folder's database that server database, so that a workstation's
// shortcut needs no arguments. It never holds a password.
QString serverSettingsFile(const QString& dir);
// The server the folder names there; empty when none. Throws DbError when
// the file is there but cannot be read.
QString configuredServer(const QString& dir);

// The folder of the default templates and documents (the help document) that
// every data folder gets a copy of: share/chengyan beside the folder of the
// program, as installed (<prefix>/bin/chengyan, <prefix>/share/chengyan).
// A build tree has the same layout (build/bin, build/share/chengyan, copied
// there from the sources' templates/ when the build is configured).
QString defaultsDir();
// A default template or document by its file name (送货单.fr3, 帮助.html).
QString defaultFile(const QString& name);

// <dir>/<name>: the folder's own template or document. A folder that lacks
// it gets the default first; a template the shop edited is never replaced.
QString templateFile(const QString& dir, const QString& name);

// Creates the folder when missing and copies the default templates and
// documents that are not there yet (a shop's own templates are never
// overwritten). Returns false with a message when the folder cannot be made
// or the default templates cannot be found.
bool prepare(const QString& dir, QString* error);

// Asks for the password of a server that wants one (`again`: the last one
// was refused). nullopt when the user gives up.
using PasswordPrompt = std::function<std::optional<QString>(const ServerAddress& server, bool again)>;
// How often a refused password may be typed again.
constexpr int kPasswordAttempts = 3;

// Prepares the folder, opens (creating when missing) the database and brings
// its schema up to date. The database is the server database of `server` (a
// postgresql:// address) when one is given, else the one the folder's
// settings name, else the folder's trfp.mdb. A server that wants a password
// libpq cannot find is asked for one through `askPassword` (when given); the
// password stays in memory, with the connection. Throws DbError.
//
// A bad folder never turns into a new empty database in place of the shop's
// data: a folder that has backups but lost its trfp.mdb, a trfp.mdb that is
// empty, cut short or no database, and settings that cannot be read are
// refused with a message. A database of an older schema is copied into
// upgradeFolder() before it is brought up to date, and left as it is when
// the copy fails. A trfp.mdb on a full disk or in a folder that
// cannot be written is opened for reading only (Database::isReadOnly; see
// readOnlyNotice). A long schema update reports to `progress`.
std::unique_ptr<Database> open(const QString& dir, const QString& server = QString(),
                               const PasswordPrompt& askPassword = {},
                               const std::function<void(int, qint64, qint64)>& progress = {});

// Opens the existing SQLite database `file` as it is (no schema update), for
// reading only when its disk is full or it cannot be written. Throws DbError.
std::unique_ptr<Database> openExistingFile(const QString& file);

// The existing SQLite database `file` opened for reading only, also on a full
// disk; nullptr when it cannot be read.
std::unique_ptr<Database> openForReading(const QString& file);

// Whether the disk that holds `dir` is (nearly) full: too full for SQLite to
// set up a connection's log files.
bool diskFull(const QString& dir);

// What the user is told at start about a database that open() could only
// open for reading: why, and what that means. Empty for a writable one.
QString readOnlyNotice(const Database& db);

// Creates 数据备份 and the day folder when missing; returns the day folder.
// Failures are not reported here: they show up as a failed copy.
QString prepareDayFolder(const QString& dir, const QDate& day);

// From here on, files and folders that this process creates (the database,
// backups, safety copies, templates, exports) are readable by their owner
// only: other users of the computer must not read a shop's data.
void keepNewFilesPrivate();

} // namespace datafolder
