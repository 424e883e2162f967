/*
 * Finds price-list items that match typed or scanned text and turns the result into lines of a
 * node's working order. itemsMatching searches sp. apply either adds a new line, built by
 * lineValuesFromItem and priced through lineedit::columnChanged, or raises the quantity of the
 * node's existing line through increaseQuantity. Each lookup of a line matches cust_sp by 商品编号
 * together with the node's 客户名称.
 */
#include "orders/ItemLookup.h"

#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Money.h"
#include "data/Rows.h"
#include "orders/OrderLines.h"

#include <QSqlQuery>

#include <optional>

namespace {

// Reads a column as a number from its trimmed text: null or unreadable text such as "abc" gives
// nullopt, and " 12.5 " gives 12.5.
std::optional<double> number(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

bool hasValue(const QVariant& v)
{
    return !v.isNull() && !v.toString().trimmed().isEmpty();
}

} // namespace

QList<QVariantMap> ItemLookup::itemsMatching(const QString& text, int limit) const
{
    const Dialect& d = m_db.dialect();
    const QString like = d.likeOperator();
    const QString esc = Dialect::likeEscapeClause();
    const QString pattern = Dialect::wildcardPattern(text);
    // The same pattern is bound to four placeholders, one for each searched column, and each is
    // followed by the dialect's escape clause; the limit comes from the dialect with offset 0.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT * FROM sp WHERE (商品编号 %1 :bh%2) OR (名称 %1 :mc%2) OR "
                                           "(拼音码 %1 :pym%2) OR (五笔码 %1 :wbm%2) ORDER BY 编号%3")
                                .arg(like, esc, d.limitOffset(limit, 0)),
                            {{QStringLiteral(":bh"), pattern},
                             {QStringLiteral(":mc"), pattern},
                             {QStringLiteral(":pym"), pattern},
                             {QStringLiteral(":wbm"), pattern}});
    return allRows(q);
}

bool ItemLookup::nodeHasItem(const QString& code, const QString& nodeName) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT 商品编号 FROM cust_sp WHERE 商品编号 = :spno AND 客户名称 = :kf"),
                            {{QStringLiteral(":spno"), code}, {QStringLiteral(":kf"), nodeName}});
    return q.next();
}

ItemLookup::Outcome ItemLookup::apply(const QVariantMap& item, const QString& text, int psid,
                                      const QString& nodeName) const
{
    OrderLines lines(m_db);
    if (!item.isEmpty()) {
        const QString code = item.value(QStringLiteral("商品编号")).toString();
        if (nodeHasItem(code, nodeName)) {
            increaseQuantity(code, nodeName);
            return Outcome::IncreasedItem;
        }
        QVariantMap values = lineValuesFromItem(item);
        // With 含税单价 removed, moneyOf reads it as empty and setMoney writes it back as a null, so
        // the new line starts without a tax-inclusive price.
        values.remove(QStringLiteral("含税单价"));
        // Treating 数量 as the changed column runs LineAmounts: 售价 12.5 with no 散数, 折扣 or 税率 gives
        // base 1 × 12.5 × 1 = 12.5 and 金额 cents(12.5).
        values.insert(QStringLiteral("数量"), 1);
        values.insert(QStringLiteral("份数"), 1);
        // The line arithmetic of a typed price, quantity and copies.
        lineedit::columnChanged(values, QStringLiteral("数量"), PriceList(m_db));
        lines.update(lines.addLine(psid, nodeName), values);
        return Outcome::AddedItem;
    }
    // With no item, the trimmed text is the code and both sides of the search are trimmed, so " A1
    // " finds a line stored as "A1"; a new line keeps the text as typed.
    const QString code = text.trimmed();
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT id FROM cust_sp WHERE TRIM(商品编号) = :bh AND TRIM(客户名称) = :kh"),
                  {{QStringLiteral(":bh"), code}, {QStringLiteral(":kh"), nodeName.trimmed()}});
    if (q.next()) {
        increaseQuantity(code, nodeName);
        return Outcome::IncreasedCode;
    }
    lines.update(lines.addLine(psid, nodeName), {{QStringLiteral("商品编号"), text}, {QStringLiteral("数量"), 1}});
    return Outcome::AddedCode;
}

void ItemLookup::increaseQuantity(const QString& code, const QString& nodeName) const
{
    // Read and written in the caller's transaction, which has claimed the
    // node's order: no other workstation changes these lines meanwhile. The
    // amounts are stored in cents, as every write of a money column is.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT id, 数量, 售价, 散数, 散数单价, 折扣, 税率 FROM cust_sp "
                                           "WHERE TRIM(商品编号) = :bh AND TRIM(客户名称) = :kh"),
                            {{QStringLiteral(":bh"), code.trimmed()}, {QStringLiteral(":kh"), nodeName.trimmed()}});
    struct Line {
        QVariant id;
        double quantity, price, loose, loosePrice, discount, taxRate;
    };
    QList<Line> lines;
    while (q.next()) {
        // An empty or unreadable column counts as 0, except 折扣, which counts as 100, so a line
        // without a discount is charged in full.
        auto value = [&](int i, double empty) { return number(q.value(i)).value_or(empty); };
        lines.append({q.value(0), value(1, 0), value(2, 0), value(3, 0), value(4, 0), value(5, 100), value(6, 0)});
    }
    // All rows are read first, then every matching line is raised. E.g. 数量 2, 售价 10, 散数 3, 散数单价
    // 1.5, 折扣 90, 税率 13 give n = 3, net = (30 + 4.5) × 0.9 = 31.05, tax = 4.0365, 金额 = 35.0865.
    for (const Line& l : lines) {
        const double n = l.quantity + 1;
        const double net = (n * l.price + l.loose * l.loosePrice) * l.discount / 100;
        const double tax = net * l.taxRate / 100;
        updateRow(m_db, QStringLiteral("cust_sp"), QStringLiteral("id"), l.id,
                  {{QStringLiteral("数量"), n}, {QStringLiteral("金额"), net + tax}, {QStringLiteral("税额"), tax}});
    }
}

QVariantMap lineValuesFromItem(const QVariantMap& item)
{
    QVariantMap values;
    for (const char* column : {"商品编号", "名称", "类别", "规格型号", "单位", "售价", "产地", "含税单价"}) {
        const QString name = QString::fromUtf8(column);
        values.insert(name, item.value(name));
    }
    // The grid shows an item by its layers, as a line chosen from the list.
    values.insert(QStringLiteral("类型"), item.value(QStringLiteral("类别")));
    values.insert(QStringLiteral("制作方式"), item.value(QStringLiteral("名称")));
    const auto perUnit = number(item.value(QStringLiteral("单位数量")));
    // The count must be present, numeric and non-zero, so the division never divides by zero; 售价
    // 24 with 单位数量 12 gives 散数单价 cents(2), and an empty 售价 gives 0.
    if (hasValue(item.value(QStringLiteral("单位数量"))) && perUnit && *perUnit != 0) {
        values.insert(QStringLiteral("单位数量"), *perUnit);
        values.insert(QStringLiteral("散数单价"),
                      money::cents((long double)number(item.value(QStringLiteral("售价"))).value_or(0) / *perUnit));
    }
    return values;
}
