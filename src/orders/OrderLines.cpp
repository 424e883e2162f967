/*
 * Gathers three things around order lines. PriceList reads the layered price list in sp,
 * OrderLines writes a node's rows in cust_sp, and lineedit applies one edit to a row held as a
 * column map. lineedit turns the row into LineMoney with moneyOf, runs either the LineAmounts
 * rules or the size rule, which pulls unit and price from PriceList, and writes the result back
 * with setMoney. A line is created with both the node's 客户名称 and its psid, and load and removeAll
 * find lines by the name.
 */
#include "orders/OrderLines.h"

#include "data/Database.h"
#include "data/Rows.h"

#include <QSqlQuery>

namespace {

// Collects the first column of every row as text; the query is taken by value and read to its end.
QStringList column(QSqlQuery q)
{
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList blankWhenEmpty(QStringList list)
{
    // Gives callers at least one entry, a blank string, when nothing matches; types() does not use
    // it.
    if (list.isEmpty())
        list << QString();
    return list;
}

} // namespace

QStringList PriceList::types() const
{
    return column(m_db.exec(QStringLiteral("SELECT DISTINCT 类别 FROM sp ORDER BY 类别")));
}

QStringList PriceList::ways(const QString& type) const
{
    return blankWhenEmpty(
        column(m_db.exec(QStringLiteral("SELECT DISTINCT 名称 FROM sp WHERE 类别 = :lb ORDER BY 名称"),
                         {{QStringLiteral(":lb"), type}})));
}

QStringList PriceList::sizes(const QString& type, const QString& way) const
{
    return blankWhenEmpty(column(
        m_db.exec(QStringLiteral("SELECT DISTINCT 规格型号 FROM sp WHERE 类别 = :lb2 AND 名称 = :mc ORDER BY 规格型号"),
                  {{QStringLiteral(":lb2"), type}, {QStringLiteral(":mc"), way}})));
}

std::optional<PriceListPrice> PriceList::priceFor(const QString& type, const QString& way, const QString& size) const
{
    // When several rows share one type, way and size, the row with the lowest 编号 wins.
    QSqlQuery q = m_db.exec(
        QStringLiteral(
            "SELECT 单位, 售价 FROM sp WHERE 类别 = :lb2 AND 名称 = :mc AND 规格型号 = :xh ORDER BY 编号 LIMIT 1"),
        {{QStringLiteral(":lb2"), type}, {QStringLiteral(":mc"), way}, {QStringLiteral(":xh"), size}});
    if (!q.next())
        return std::nullopt;
    PriceListPrice p;
    // The unit and the price are each kept only when non-empty, and the price also only when its
    // text parses, so an unreadable 售价 leaves the price empty rather than 0.
    if (!q.value(0).isNull() && !q.value(0).toString().isEmpty())
        p.unit = q.value(0).toString();
    if (!q.value(1).isNull() && !q.value(1).toString().isEmpty()) {
        bool ok = false;
        const double v = q.value(1).toString().toDouble(&ok);
        if (ok)
            p.price = v;
    }
    return p;
}

QList<QVariantMap> OrderLines::load(const QString& nodeName) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT * FROM cust_sp WHERE 客户名称 = :kh ORDER BY id"),
                            {{QStringLiteral(":kh"), nodeName}});
    return allRows(q);
}

int OrderLines::addLine(int psid, const QString& nodeName) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO cust_sp (客户名称, psid, 份数, 金额) VALUES (:kh, :id, 1, 0)"),
                            {{QStringLiteral(":kh"), nodeName}, {QStringLiteral(":id"), psid}});
    // An insert that yields no id gives 0, as QVariant::toInt does for an invalid value.
    return q.lastInsertId().toInt();
}

void OrderLines::update(int id, const QVariantMap& values) const
{
    updateRow(m_db, QStringLiteral("cust_sp"), QStringLiteral("id"), id, values);
}

void OrderLines::remove(int id) const
{
    m_db.exec(QStringLiteral("DELETE FROM cust_sp WHERE id = :id"), {{QStringLiteral(":id"), id}});
}

void OrderLines::removeAll(const QString& nodeName) const
{
    // Lines are matched by 客户名称, not by psid.
    m_db.exec(QStringLiteral("DELETE FROM cust_sp WHERE 客户名称 = :Ckh"), {{QStringLiteral(":Ckh"), nodeName}});
}

namespace lineedit {

namespace {

std::optional<double> number(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    // Text is trimmed, and blank or unreadable text counts as empty; other types convert directly,
    // e.g. an int 3 becomes 3.0.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            return std::nullopt;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    return v.toDouble();
}

QVariant variant(const std::optional<double>& v)
{
    // An empty value becomes a null of type Double rather than an invalid QVariant.
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Double));
}

} // namespace

LineMoney moneyOf(const QVariantMap& row)
{
    LineMoney m;
    m.quantity = number(row.value(QStringLiteral("数量")));
    m.price = number(row.value(QStringLiteral("售价")));
    m.copies = number(row.value(QStringLiteral("份数")));
    m.looseCount = number(row.value(QStringLiteral("散数")));
    m.loosePrice = number(row.value(QStringLiteral("散数单价")));
    m.discount = number(row.value(QStringLiteral("折扣")));
    m.taxRate = number(row.value(QStringLiteral("税率")));
    m.taxInclusivePrice = number(row.value(QStringLiteral("含税单价")));
    m.tax = number(row.value(QStringLiteral("税额")));
    m.amount = number(row.value(QStringLiteral("金额")));
    return m;
}

void setMoney(QVariantMap& row, const LineMoney& m)
{
    row.insert(QStringLiteral("数量"), variant(m.quantity));
    row.insert(QStringLiteral("售价"), variant(m.price));
    // 份数 is stored as a whole number through qRound64, e.g. 2.5 becomes 3; an empty 份数 stays a
    // null LongLong.
    row.insert(QStringLiteral("份数"),
               m.copies ? QVariant(qRound64(*m.copies)) : QVariant(QMetaType(QMetaType::LongLong)));
    row.insert(QStringLiteral("散数"), variant(m.looseCount));
    row.insert(QStringLiteral("散数单价"), variant(m.loosePrice));
    row.insert(QStringLiteral("折扣"), variant(m.discount));
    row.insert(QStringLiteral("税率"), variant(m.taxRate));
    row.insert(QStringLiteral("含税单价"), variant(m.taxInclusivePrice));
    row.insert(QStringLiteral("税额"), variant(m.tax));
    row.insert(QStringLiteral("金额"), variant(m.amount));
}

void sizeChanged(QVariantMap& row, const PriceList& prices)
{
    const auto found =
        prices.priceFor(row.value(QStringLiteral("类型")).toString(), row.value(QStringLiteral("制作方式")).toString(),
                        row.value(QStringLiteral("规格型号")).toString());
    LineMoney m = moneyOf(row);
    if (found) {
        if (found->unit)
            row.insert(QStringLiteral("单位"), *found->unit);
        if (found->price)
            m.price = found->price;
    }
    // 份数 returns to 1 on every size change, whether or not the price list has a row; without a
    // row, the line keeps its 单位 and 售价.
    m.copies = 1;
    LineAmounts(m);
    setMoney(row, m);
}

void typeDropDown(QVariantMap& row, const PriceList& prices)
{
    row.insert(QStringLiteral("制作方式"), QString(QLatin1String("")));
    row.insert(QStringLiteral("规格型号"), QString(QLatin1String("")));
    // Because 售价 is cleared first, a lookup for the emptied way and size that finds no row leaves
    // 售价 empty, so the base counts only loose pieces.
    row.insert(QStringLiteral("售价"), QVariant(QMetaType(QMetaType::Double)));
    sizeChanged(row, prices);
}

void wayDropDown(QVariantMap& row, const PriceList& prices)
{
    row.insert(QStringLiteral("规格型号"), QString(QLatin1String("")));
    row.insert(QStringLiteral("售价"), QVariant(QMetaType(QMetaType::Double)));
    sizeChanged(row, prices);
}

bool isArithmeticColumn(const QString& c)
{
    static const QStringList cols = {QStringLiteral("数量"), QStringLiteral("售价"),     QStringLiteral("份数"),
                                     QStringLiteral("散数"), QStringLiteral("散数单价"), QStringLiteral("折扣"),
                                     QStringLiteral("税率"), QStringLiteral("含税单价")};
    return cols.contains(c);
}

void columnChanged(QVariantMap& row, const QString& column, const PriceList& prices)
{
    // A size change goes through the price list before the arithmetic; a column outside the
    // arithmetic list, such as 备注, changes nothing.
    if (column == QStringLiteral("规格型号")) {
        sizeChanged(row, prices);
        return;
    }
    if (!isArithmeticColumn(column))
        return;
    LineMoney m = moneyOf(row);
    // A change of 税率 or 含税单价 derives 售价 first; every other arithmetic column only recomputes the
    // amounts.
    if (column == QStringLiteral("税率"))
        TaxRateChanged(m);
    else if (column == QStringLiteral("含税单价"))
        TaxInclusivePriceChanged(m);
    else
        LineAmounts(m);
    setMoney(row, m);
}

} // namespace lineedit
