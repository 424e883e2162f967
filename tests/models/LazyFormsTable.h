#pragma once

#include "common/TestSupport.h"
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
    db.execRaw(QStringLiteral(
        "CREATE TABLE forms (id INTEGER PRIMARY KEY, 单号 TEXT, grp INTEGER, 金额 DOUBLE PRECISION, 名称 TEXT)"));
    const bool server = db.dialect().name() == QLatin1String("postgresql");
    const QString numbers = server ? QStringLiteral("generate_series(1, %1) AS c(x)").arg(rows) : QStringLiteral("c");
    const QString number =
        server ? QStringLiteral("'N' || lpad(CAST(x AS TEXT), 6, '0')") : QStringLiteral("printf('N%06d', x)");
    db.execRaw((server ? QString()
                       : QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                        "WHERE x < %1) ")
                             .arg(rows)) +
               QStringLiteral("INSERT INTO forms SELECT x, %1, (x * 7919) % 1000, x / 100.0, "
                              "CASE WHEN x % 1000 = 0 THEN 'O''Brien 5%' ELSE '设计院' || (x % 10) END FROM %2")
                   .arg(number, numbers));
    db.execRaw(QStringLiteral("CREATE INDEX forms_grp ON forms (grp, id)"));
    if (server)
        db.execRaw(QStringLiteral("ANALYZE forms"));
}

// All rows by grp.
inline LazyQueryModel::Query listQuery()
{
    LazyQueryModel::Query q;
    q.from = QStringLiteral("forms");
    q.order = {{QStringLiteral("grp"), false}};
    return q;
}

// A database that holds the table "forms": a file in a temporary folder, or
// a server database of its own when the test runs on PostgreSQL.
struct FormsDatabase {
    QTemporaryDir dir;
    QString server;
    std::unique_ptr<Database> db;

    bool open(int rows = kRows)
    {
        if (!dir.isValid())
            return false;
        if (testbackend::isPostgres()) {
            server = testbackend::createDatabase();
            db = Database::openPostgres(ServerAddress::parse(server));
        } else {
            db = Database::openSqlite(dir.filePath(QStringLiteral("lazy.db")));
        }
        createFormsTable(*db, rows);
        return true;
    }
    ~FormsDatabase()
    {
        db.reset();
        if (!server.isEmpty())
            testbackend::dropDatabase(server);
    }
};

} // namespace lazyfixture
