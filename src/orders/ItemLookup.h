#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class Database;

// Adding order lines by an item's code: a barcode scanned or a code, name or
// short code typed into the box above the lines grid. The item found in the
// price list (sp) becomes a line of the node, or the quantity of the node's
// line with that item goes up by one.
class ItemLookup {
public:
    explicit ItemLookup(const Database& db) : m_db(db) {}

    // The price-list items whose 商品编号, 名称, 拼音码 or 五笔码 contain the
    // text (typed % and _ act as wildcards), at most `limit` of them, every
    // column of sp.
    QList<QVariantMap> itemsMatching(const QString& text, int limit) const;

    enum class Outcome {
        AddedItem,     // a new line with the item
        IncreasedItem, // the node's line with the item counts one more
        AddedCode,     // no item: a new line holding only the text as its code
        IncreasedCode, // no item: the node's line with that code counts one more
    };
    // Writes the line for one item found (`item`, a row of sp) or for none
    // (`item` empty: the text itself is the code). Run it inside the save of
    // the node's working order, so that it is one transaction. Throws DbError.
    Outcome apply(const QVariantMap& item, const QString& text, int psid, const QString& nodeName) const;

    // Quantity one more on the node's lines whose trimmed 商品编号 is `code`,
    // with 金额 and 税额 worked out again: N = (数量 × 售价 + 散数 × 散数单价)
    // × 折扣 / 100, 金额 = N + N × 税率 / 100, 税额 = N × 税率 / 100; empty
    // values count as 0, an empty 折扣 as 100. Throws DbError.
    void increaseQuantity(const QString& code, const QString& nodeName) const;

    // Whether the node has a line with exactly this 商品编号.
    bool nodeHasItem(const QString& code, const QString& nodeName) const;

private:
    const Database& m_db;
};

// The columns of a working line taken from a price-list item (a row of sp):
// its code, name, category, size, unit, price, origin and price with tax,
// the layered columns 类型 and 制作方式 that the grid shows, and, when the
// item has a count per unit, that count and the price of one piece
// (售价 ÷ 单位数量 in cents).
QVariantMap lineValuesFromItem(const QVariantMap& item);
