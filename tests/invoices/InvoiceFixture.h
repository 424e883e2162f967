/*
 * Builds invoice lines and whole invoices for the invoice tests. Every amount is derived through
 * the same invoices:: math the program uses, so stored figures agree with what the printers
 * compute. line() makes one goods line as a map. store() sums a list of such lines into a header
 * that carries the total in figures and in capitals, then saves both through InvoiceTables. Lines
 * passed to store should come from line() or carry 金额 and 税额 themselves, because store reads only
 * those two keys.
 */
#pragma once

#include "data/InvoiceTables.h"
#include "data/Money.h"
#include "invoices/InvoiceMath.h"

#include <QDate>
#include <QList>
#include <QVariantMap>

// Invoices stored the way the invoice window stores them.
namespace invoicefixture {

// A line of 数量 × 单价 at 税率 %, with its amounts derived.
inline QVariantMap line(const QString& name, double quantity, double price, double rate = 17,
                        const QString& model = QStringLiteral("A4"))
{
    // The tax is computed from this derived amount rather than from quantity and price, so 金额 and
    // 税额 of a line stay consistent with each other.
    const double amount = invoices::lineAmount(quantity, price);
    return {{QStringLiteral("货物应税名称"), name},
            {QStringLiteral("规格型号"), model},
            {QStringLiteral("单位"), QStringLiteral("张")},
            {QStringLiteral("数量"), quantity},
            {QStringLiteral("单价"), price},
            {QStringLiteral("金额"), amount},
            {QStringLiteral("税率"), rate},
            {QStringLiteral("税额"), invoices::lineTax(amount, rate)}};
}

// Stores an invoice with these lines; its total follows the lines. Returns its cid.
inline qint64 store(const Database& db, qint64 number, const QString& buyer, const QList<QVariantMap>& lines,
                    const QDate& date = QDate(2024, 5, 3), bool paid = false)
{
    // Only 金额 and 税额 of each line are summed. A line lacking either key adds 0, since an invalid
    // QVariant converts to 0.0. An empty list gives invoiceTotal(0, 0).
    double amount = 0;
    double tax = 0;
    for (const QVariantMap& l : lines) {
        amount += l.value(QStringLiteral("金额")).toDouble();
        tax += l.value(QStringLiteral("税额")).toDouble();
    }
    const double total = invoices::invoiceTotal(amount, tax);
    // 大写金额 is built from the same total as 小写金额, so the two agree. The buyer's tax id, address and
    // bank and the seller's name are fixed for every stored invoice.
    const QVariantMap header{{QStringLiteral("发票号码"), number},
                             {QStringLiteral("开票日期"), date},
                             {QStringLiteral("购货单位名称"), buyer},
                             {QStringLiteral("购货纳税人识别号"), QStringLiteral("91330100MA2XXXX")},
                             {QStringLiteral("购货单位地址"), QStringLiteral("杭州市文三路1号")},
                             {QStringLiteral("购货单位银行"), QStringLiteral("工行文三路支行")},
                             {QStringLiteral("销货单位名称"), QStringLiteral("澄砚图文")},
                             {QStringLiteral("小写金额"), total},
                             {QStringLiteral("大写金额"), AmountInCapitals(total)},
                             {QStringLiteral("是否收款"), paid},
                             {QStringLiteral("收款人"), QStringLiteral("王会计")},
                             {QStringLiteral("备注"), QStringLiteral(" ")}};
    return InvoiceTables(db).save(header, lines, {});
}

} // namespace invoicefixture
