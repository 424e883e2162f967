#include "data/PickLists.h"

#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/Schema.h"

#include <QSqlQuery>

QStringList PickLists::values(const QString& table, const QString& column)
{
    const QString key = table + QLatin1Char('.') + column;
    const auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const TableDef* t = schema::table(table);
    if (!t || !t->column(column))
        throw DbError(QStringLiteral("未知栏目 %1").arg(key));
    // The five columns of the records filters have their values kept with
    // every write of a form: the list is read without going through the forms.
    if (table == QStringLiteral("shd") && formtextindex::pickColumns().contains(column)) {
        try {
            const QStringList kept = formtextindex::pickValues(m_db, column);
            m_cache.insert(key, kept);
            return kept;
        } catch (const DbError&) {
            // A database of an older version, opened for reading only: read the forms.
        }
    }
    QStringList list;
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> '' ORDER BY %1").arg(column, table));
    while (q.next())
        list << q.value(0).toString();
    m_cache.insert(key, list);
    return list;
}
