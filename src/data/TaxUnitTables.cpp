/*
 * Reads and writes rows of one of two unit tables, chosen at construction. Every query takes its
 * table name from tableName(), so the enum value alone picks the table.
 */
#include "data/TaxUnitTables.h"

#include "data/Database.h"

TaxUnits::TaxUnits(const Database& db, TaxUnitTable table) : m_db(db), m_table(table) {}

QString TaxUnits::tableName() const
{
    // Any value other than Sellers names 购货单位.
    return m_table == TaxUnitTable::Sellers ? QStringLiteral("销货单位") : QStringLiteral("购货单位");
}

bool TaxUnits::hasName(const QString& name) const
{
    return m_db
        .exec(QStringLiteral("SELECT 1 FROM %1 WHERE 单位名称 = :n").arg(tableName()), {{QStringLiteral(":n"), name}})
        .next();
}

void TaxUnits::add(const TaxUnit& unit) const
{
    m_db.exec(QStringLiteral("INSERT INTO %1 (单位名称, 纳税人识别号, 地址电话, 开户行及帐号) VALUES (:n, :t, :a, :b)")
                  .arg(tableName()),
              {{QStringLiteral(":n"), unit.name},
               {QStringLiteral(":t"), unit.taxId},
               {QStringLiteral(":a"), unit.address},
               {QStringLiteral(":b"), unit.bank}});
}
