#pragma once

#include "data/Database.h"
#include "models/LazyQueryModel.h"

#include <QTemporaryDir>

#include <memory>

// A table "forms" of many rows for the tests of the lazy query model and of
// the grid that shows it.
namespace lazyfixture {

constexpr int kRows = 100000;

// grp of row x: a value with many ties, so that the key has to break them.
inline int groupOf(int x)
{
    return (x * 7919) % 1000;
}

// Rows x = 1..rows: 单号 "N000001", grp groupOf(x), 金额 x / 100, and a 名称
// that holds a quote and a percent sign in every thousandth row.
inline void createFormsTable(Database& db, int rows)
{
    db.execRaw(
        QStringLiteral("CREATE TABLE forms (id INTEGER PRIMARY KEY, 单号 TEXT, grp INTEGER, 金额 REAL, 名称 TEXT)"));
    db.execRaw(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                              "INSERT INTO forms SELECT x, printf('N%06d', x), (x * 7919) % 1000, x / 100.0, "
                              "CASE WHEN x % 1000 = 0 THEN 'O''Brien 5%' ELSE '设计院' || (x % 10) END FROM c")
                   .arg(rows));
    db.execRaw(QStringLiteral("CREATE INDEX forms_grp ON forms (grp, id)"));
}

// All rows by grp.
inline LazyQueryModel::Query listQuery()
{
    LazyQueryModel::Query q;
    q.from = QStringLiteral("forms");
    q.order = {{QStringLiteral("grp"), false}};
    return q;
}

// A database in a temporary folder that holds the table "forms".
struct FormsDatabase {
    QTemporaryDir dir;
    std::unique_ptr<Database> db;

    bool open(int rows = kRows)
    {
        if (!dir.isValid())
            return false;
        db = Database::openSqlite(dir.filePath(QStringLiteral("lazy.db")));
        createFormsTable(*db, rows);
        return true;
    }
};

} // namespace lazyfixture
