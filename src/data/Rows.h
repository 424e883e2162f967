#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

class Database;

// The row the query stands on as {column -> value}.
QVariantMap rowValues(const QSqlQuery& query);
// Every row from the query's next one to its end.
QList<QVariantMap> allRows(QSqlQuery& query);

// Writes values into the row(s) of a table whose key columns hold the given
// values: "UPDATE table SET c = :v0, ... WHERE k = :k0 AND ...". Column names
// come from the program, never from input: a name the schema of the table
// does not know raises DbError and nothing is written. No values, no statement.
// Values for the money columns 总金额, 金额 and 税额 are written in whole
// cents (money::centsValue).
void updateRow(const Database& db, const QString& table, const QVariantMap& key, const QVariantMap& values);
void updateRow(const Database& db, const QString& table, const QString& keyColumn, const QVariant& key,
               const QVariantMap& values);
