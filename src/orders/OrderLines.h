#pragma once

#include "orders/LineAmounts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Database;

// Unit and price of a price-list row, each only when the list has a value.
struct PriceListPrice {
    std::optional<QString> unit;
    std::optional<double> price;
};

// The price list's layers (type -> way of making -> size) and the price lookup.
class PriceList {
public:
    explicit PriceList(const Database& db) : m_db(db) {}

    QStringList types() const;
    // A single blank entry when the list has none.
    QStringList ways(const QString& type) const;
    QStringList sizes(const QString& type, const QString& way) const;
    // The first matching row; nullopt when none matches.
    std::optional<PriceListPrice> priceFor(const QString& type, const QString& way, const QString& size) const;

private:
    const Database& m_db;
};

// The working-order lines of a node (cust_sp rows with the node's name).
class OrderLines {
public:
    explicit OrderLines(const Database& db) : m_db(db) {}

    // Every column of the node's lines, in id order.
    QList<QVariantMap> load(const QString& nodeName) const;
    // Appends a line with the node's name and id and 份数 1; returns its id.
    int addLine(int psid, const QString& nodeName) const;
    // Writes the given columns of one line.
    void update(int id, const QVariantMap& values) const;
    void remove(int id) const;
    void removeAll(const QString& nodeName) const;

private:
    const Database& m_db;
};

// The edits of one line held as column -> value (a cust_sp or shdsp row), with
// the clearing rules of the layered choice and the line arithmetic. Shared by
// the working order and the correction of issued forms.
namespace lineedit {

// The money columns of a row, and back.
LineMoney moneyOf(const QVariantMap& row);
void setMoney(QVariantMap& row, const LineMoney& money);

// The type's drop-down was opened: 制作方式 and 规格型号 emptied, 售价 cleared,
// then the size rule runs.
void typeDropDown(QVariantMap& row, const PriceList& prices);
// The way-of-making drop-down was opened: 规格型号 emptied, 售价 cleared, size rule.
void wayDropDown(QVariantMap& row, const PriceList& prices);
// 规格型号 changed: unit and price from the price list, 份数 back to 1, amounts.
void sizeChanged(QVariantMap& row, const PriceList& prices);
// A column changed by the user; runs whatever arithmetic follows from it.
void columnChanged(QVariantMap& row, const QString& column, const PriceList& prices);

// Whether a change of this column is followed by the line arithmetic.
bool isArithmeticColumn(const QString& column);

} // namespace lineedit
