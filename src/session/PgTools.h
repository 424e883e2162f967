#pragma once

#include "data/SqliteCopy.h"

#include <QString>
#include <QStringList>

#include <optional>

struct ServerAddress;

// PostgreSQL's own backup programs, pg_dump and pg_restore (Debian's
// postgresql-client), run as child processes. The server, user and database
// reach them through libpq's environment variables, never on a command line
// that other users of the computer can read; the password comes, as for the
// program itself, from ~/.pgpass or PGPASSWORD, and is never asked for.
namespace pgtools {

// Writes a dump of the server database in pg_dump's custom format into
// `file`. `progress` is called for every 64 KiB written. False with `error`
// when pg_dump is missing or fails (the file may then hold a part).
bool dump(const ServerAddress& server, const QString& file, const sqlitecopy::Progress& progress, QString* error);

// The table of contents of a dump (pg_restore --list), one entry a line
// without the comment lines; nullopt with `error` when the file is no dump.
std::optional<QStringList> contents(const QString& file, QString* error);

// Restores a dump into the (new, empty) server database, all in one
// transaction: on failure the database holds nothing of the dump. Objects
// belong to the restoring user.
bool restore(const ServerAddress& server, const QString& file, QString* error);

} // namespace pgtools
