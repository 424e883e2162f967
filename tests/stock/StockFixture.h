/*
 * Helpers for the stock tests that put items into the price-list table sp and read an item's 库存
 * back. addItem binds every optional value, turning an invalid QVariant into a typed null, and
 * stockOf is used to check stock after posting.
 */
#pragma once

#include "common/TestSupport.h"

#include <QVariant>

// Price-list items and stock-in documents for the stock tests.
namespace stockfixture {

// A null QVariant that still carries the Double type, so a bound parameter becomes a typed SQL
// NULL and passes the isValid checks in addItem.
inline QVariant none()
{
    return QVariant(QMetaType(QMetaType::Double));
}

// An item of the price list with its stock and limits (invalid: empty).
inline void addItem(TestEnv& env, const QString& code, const QString& name, const QVariant& stock,
                    const QVariant& low = none(), const QVariant& high = none(), const QVariant& price = 5,
                    const QVariant& discount = none())
{
    // Unit and category are fixed. The 拼音码 is the lower-cased code, so code "ABC" gets "abc". The
    // price defaults to 5.
    env.exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 单位, 类别, 库存, 库存下限, 库存上限, 进价, 折扣, 拼音码) "
                            "VALUES (:c, :n, '个', '纸张', :s, :l, :h, :p, :d, :py)"),
             {{QStringLiteral(":c"), code},
              {QStringLiteral(":n"), name},
              {QStringLiteral(":s"), stock.isValid() ? stock : none()},
              {QStringLiteral(":l"), low.isValid() ? low : none()},
              {QStringLiteral(":h"), high.isValid() ? high : none()},
              {QStringLiteral(":p"), price},
              {QStringLiteral(":d"), discount.isValid() ? discount : none()},
              {QStringLiteral(":py"), code.toLower()}});
}

inline QVariant stockOf(TestEnv& env, const QString& code)
{
    const QVariant v =
        env.scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = :c"), {{QStringLiteral(":c"), code}});
    // A null result, such as an empty 库存, gives an invalid QVariant; otherwise the value is
    // returned as a double.
    return v.isNull() ? QVariant() : QVariant(v.toDouble());
}

} // namespace stockfixture
