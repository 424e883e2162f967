#pragma once

#include "data/Dialect.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Database;

struct ColumnDef {
    QString name;
    ColumnType type;
    int size = 0;
    // The schema version that added the column.
    int since = 1;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    const ColumnDef* column(const QString& name) const;
    // The schema version that added the table.
    int since = 1;
};

namespace schema {

// The version a database has once every migration of this build has run.
int currentVersion();

// Every table of the program with its columns, as the data model defines them.
const std::vector<TableDef>& tables();
const TableDef* table(const QString& name);

// The line columns that the line grids show until a shop chooses otherwise
// (the seeded row of setlm). The item code is among them: a shop with a
// barcode scanner sees what it scanned.
QStringList defaultShownLineColumns();

// How far a long migration has come: its version, and done of total steps.
using MigrationProgress = std::function<void(int version, qint64 done, qint64 total)>;

// Creates the tables of a new database and seeds it, or brings an older one up
// to date. Each migration runs in its own transaction; one that works through
// every form commits batches on the way and reports them to `progress`, and
// goes on after its last batch when it was stopped. Throws DbError.
void migrate(const Database& db, const MigrationProgress& progress = {});

// Version recorded in the database, 0 when it has none.
int storedVersion(const Database& db);

// Problems found by comparing a database with the schema (missing tables or
// columns, a version this build does not know, failed integrity check). Empty
// when the database is sound.
QStringList check(const Database& db);

} // namespace schema
