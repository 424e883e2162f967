#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class Database;

// The distinct values that a column holds, offered in the pick lists of the
// order header, the records filters and the report windows ("select distinct
// 部门 from shd order by 部门"). Each list is read the first time it is asked
// for and then kept for the rest of the run, so values issued during the run
// are offered after the next start.
class PickLists {
public:
    explicit PickLists(const Database& db) : m_db(db) {}

    // Values of table.column in ascending order, without empty entries.
    // Throws DbError for a column the schema does not know.
    QStringList values(const QString& table, const QString& column);
    // Of a column of the issued forms (shd).
    QStringList formValues(const QString& column) { return values(QStringLiteral("shd"), column); }

    // Forgets every list (after the database was replaced).
    void reset() { m_cache.clear(); }

private:
    const Database& m_db;
    QHash<QString, QStringList> m_cache;
};
