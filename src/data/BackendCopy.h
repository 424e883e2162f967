#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Database;

// Moving a shop between database engines: every table of the program from one
// database into another, for example from the SQLite file of a data folder
// onto a server database, or back.
namespace backendcopy {

// Rows inserted by one statement.
constexpr int kRowsPerBatch = 100;

struct Progress {
    QString table;
    qint64 rows = 0;        // rows of the table copied so far
    bool tableDone = false; // every row of the table is copied
};
using ProgressFn = std::function<void(const Progress&)>;

// What the check after a copy compared for one table.
struct TableCheck {
    QString table;
    qint64 rows = 0;
    // Number columns whose sums agree on both sides.
    QStringList summedColumns;
};

// Why a database cannot receive a copy: it holds data beyond the rows a new
// database is seeded with, or its schema is not the one of this build. Empty
// when it can.
QStringList targetProblems(const Database& target);

// Copies every table of the program from `source` into `target`, whose schema
// this build has just created (schema::migrate); the seed rows of the new
// database are replaced. Keys are kept, and the target's AutoNumber columns
// go on after the highest number the source handed out.
//
// Everything is written in one transaction on the target, row by row from a
// snapshot of the source. Before it commits, every table must hold the same
// number of rows on both sides and the same sums of its number and money
// columns, as the two databases compute them. Throws DbError when the target
// or the source is refused, a row cannot be written or the check finds a
// difference; the target then holds what it held before.
std::vector<TableCheck> copy(const Database& source, const Database& target, const ProgressFn& progress = {});

} // namespace backendcopy
