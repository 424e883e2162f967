/*
 * Keeps the choice of shown line columns in the one-row table setlm, with one boolean column per
 * setting, named like the grid field it governs. read() falls back to defaults() while setlm has
 * no row, and write() inserts that row the first time and updates it afterwards. The settings list
 * fixes both the column order of the SQL and the order in which apply() calls setVisible.
 */
#include "forms/ColumnSettings.h"

#include "data/Database.h"
#include "data/Schema.h"

#include <QSqlQuery>

// Built on the first call and kept from then on. The column names are put straight into the SQL
// text of read() and write().
const std::vector<ColumnSettings::Setting>& ColumnSettings::settings()
{
    static const std::vector<Setting> s = {
        {QStringLiteral("采购单号"), QStringLiteral("采购单号")},
        {QStringLiteral("商品编号"), QStringLiteral("商品编号/条码")},
        {QStringLiteral("名称"), QStringLiteral("名称")},
        {QStringLiteral("规格型号"), QStringLiteral("规格型号")},
        {QStringLiteral("数量"), QStringLiteral("数量")},
        {QStringLiteral("售价"), QStringLiteral("售价")},
        {QStringLiteral("散数"), QStringLiteral("散数")},
        {QStringLiteral("散数单价"), QStringLiteral("散数单价")},
        {QStringLiteral("折扣"), QStringLiteral("折扣")},
        {QStringLiteral("税率"), QStringLiteral("税率")},
        {QStringLiteral("含税单价"), QStringLiteral("含税单价")},
        {QStringLiteral("税额"), QStringLiteral("税额")},
        {QStringLiteral("金额"), QStringLiteral("金额")},
        {QStringLiteral("单位"), QStringLiteral("单位")},
        {QStringLiteral("产地"), QStringLiteral("产地")},
        {QStringLiteral("类别"), QStringLiteral("类别")},
        {QStringLiteral("备注"), QStringLiteral("备注")},
    };
    return s;
}

QMap<QString, bool> ColumnSettings::defaults()
{
    QMap<QString, bool> m;
    const QStringList shown = schema::defaultShownLineColumns();
    // A column is shown by default exactly when schema::defaultShownLineColumns() lists it, and
    // every setting gets an entry.
    for (const Setting& s : settings())
        m.insert(s.column, shown.contains(s.column));
    return m;
}

QMap<QString, bool> ColumnSettings::read() const
{
    QStringList cols;
    for (const Setting& s : settings())
        cols << s.column;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT %1 FROM setlm").arg(cols.join(QStringLiteral(", "))));
    // With no row yet the choice is the default one; otherwise only the first row returned is
    // read.
    if (!q.next())
        return defaults();
    QMap<QString, bool> m;
    for (int i = 0; i < cols.size(); ++i)
        m.insert(cols[i], Dialect::fromSqlBool(q.value(i)));
    return m;
}

void ColumnSettings::write(const QMap<QString, bool>& shown) const
{
    const Dialect& d = m_db.dialect();
    QStringList cols;
    QStringList holders;
    QStringList sets;
    SqlParams params;
    for (const Setting& s : settings()) {
        // Placeholders are numbered by position, :c0 to :c16, so one parameter list serves both
        // the INSERT and the UPDATE.
        const QString p = QStringLiteral(":c%1").arg(cols.size());
        cols << s.column;
        holders << p;
        sets << QStringLiteral("%1 = %2").arg(s.column, p);
        // A column missing from the map keeps its default rather than turning false.
        params.emplace_back(p, d.toSqlBool(shown.value(s.column, defaults().value(s.column))));
    }
    // The row count and the write run in one transaction; the UPDATE has no WHERE because it
    // changes the single row.
    Transaction tx(m_db);
    if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM setlm")).toLongLong() == 0)
        m_db.exec(QStringLiteral("INSERT INTO setlm (%1) VALUES (%2)")
                      .arg(cols.join(QStringLiteral(", ")), holders.join(QStringLiteral(", "))),
                  params);
    else
        m_db.exec(QStringLiteral("UPDATE setlm SET %1").arg(sets.join(QStringLiteral(", "))), params);
    tx.commit();
}

void ColumnSettings::apply(const QMap<QString, bool>& shown,
                           const std::function<bool(const QString&, bool)>& setVisible)
{
    // Columns absent from the map are skipped, leaving those grid fields as they are.
    for (const Setting& s : settings())
        if (shown.contains(s.column))
            setVisible(s.column, shown.value(s.column));
}
