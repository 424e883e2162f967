#pragma once

#include <QDate>
#include <QString>

#include <memory>

class Database;

// The data folder, the program's home on disk: it holds the
// database trfp.mdb, the report templates, the help document and 数据备份.
namespace datafolder {

// ~/.local/share/chengyan unless CHENGYAN_DATA names another folder.
QString defaultPath();

QString databaseFile(const QString& dir);
QString backupRoot(const QString& dir);
// 数据备份/yyyymmdd
QString dayFolder(const QString& dir, const QDate& day);

// Creates the folder when missing and copies the default templates and
// documents that are not there yet (a shop's own templates are never
// overwritten). Returns false with a message when the folder cannot be made.
bool prepare(const QString& dir, QString* error);

// Prepares the folder, opens (creating when missing) the database and brings
// its schema up to date. Throws DbError.
std::unique_ptr<Database> open(const QString& dir);

// Creates 数据备份 and the day folder when missing; returns the day folder.
// Failures are not reported here: they show up as a failed copy.
QString prepareDayFolder(const QString& dir, const QDate& day);

// From here on, files and folders that this process creates (the database,
// backups, safety copies, templates, exports) are readable by their owner
// only: other users of the computer must not read a shop's data.
void keepNewFilesPrivate();

} // namespace datafolder
