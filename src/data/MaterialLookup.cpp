/*
 * Finds the first sp row carrying exactly the given 商品编号 and returns every column by the name
 * taken from the result's record.
 */
#include "data/MaterialLookup.h"

#include "data/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

std::optional<QVariantMap> materialByCode(const Database& db, const QString& code)
{
    QSqlQuery q =
        db.exec(QStringLiteral("SELECT * FROM sp WHERE 商品编号 = :c ORDER BY 编号"), {{QStringLiteral(":c"), code}});
    if (!q.next())
        return std::nullopt;
    QVariantMap row;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        row.insert(r.fieldName(i), q.value(i));
    return row;
}
