#include "data/Rows.h"

#include "data/Database.h"
#include "data/Money.h"
#include "data/Schema.h"

#include <QHash>
#include <QSqlRecord>
#include <QStringList>

namespace {

// The data model's spelling of a column name: a server folds unquoted names
// to lower case (fatherId comes back as fatherid).
QString modelSpelling(const QString& name)
{
    static const QHash<QString, QString> mixed = [] {
        QHash<QString, QString> h;
        for (const TableDef& t : schema::tables())
            for (const ColumnDef& c : t.columns)
                if (c.name != c.name.toLower())
                    h.insert(c.name.toLower(), c.name);
        return h;
    }();
    return mixed.value(name, name);
}

} // namespace

QVariantMap rowValues(const QSqlQuery& query)
{
    const QSqlRecord r = query.record();
    QVariantMap row;
    for (int i = 0; i < r.count(); ++i) {
        // An empty value reads as empty text on every backend (SQLite's own
        // form), not as the 0 of a typed null.
        const QVariant v = r.value(i);
        row.insert(modelSpelling(r.fieldName(i)), v.isNull() ? QVariant(QMetaType::fromType<QString>()) : v);
    }
    return row;
}

QList<QVariantMap> allRows(QSqlQuery& query)
{
    QList<QVariantMap> list;
    while (query.next())
        list << rowValues(query);
    return list;
}

namespace {

// "c = :p0, ..." (joined by separator), binding each value under prefix + n.
// Values written into money columns are taken to whole cents.
QString assignments(const TableDef& table, const QVariantMap& values, const QString& prefix, const QString& separator,
                    bool writing, SqlParams& params)
{
    QStringList parts;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!table.column(it.key()))
            throw DbError(QStringLiteral("未知栏目 %1").arg(it.key()));
        const QString p = prefix + QString::number(parts.size());
        parts << it.key() + QStringLiteral(" = ") + p;
        params.emplace_back(p, writing && money::isCentsColumn(it.key()) ? money::centsValue(it.value()) : it.value());
    }
    return parts.join(separator);
}

} // namespace

void updateRow(const Database& db, const QString& table, const QVariantMap& key, const QVariantMap& values)
{
    const TableDef* def = schema::table(table);
    if (!def)
        throw DbError(QStringLiteral("未知数据表 %1").arg(table));
    if (key.isEmpty())
        throw DbError(QStringLiteral("数据表 %1 的更新缺少条件").arg(table));
    SqlParams params;
    const QString sets = assignments(*def, values, QStringLiteral(":v"), QStringLiteral(", "), true, params);
    const QString where = assignments(*def, key, QStringLiteral(":k"), QStringLiteral(" AND "), false, params);
    if (values.isEmpty())
        return;
    db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets, where), params);
}

void updateRow(const Database& db, const QString& table, const QString& keyColumn, const QVariant& key,
               const QVariantMap& values)
{
    updateRow(db, table, QVariantMap{{keyColumn, key}}, values);
}
