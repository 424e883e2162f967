#pragma once

#include <optional>

// The money columns of one order line. An empty column is std::nullopt; in
// the arithmetic an empty number counts as 0, "present" means not empty.
struct LineMoney {
    std::optional<double> quantity;          // 数量
    std::optional<double> price;             // 售价
    std::optional<double> copies;            // 份数
    std::optional<double> looseCount;        // 散数
    std::optional<double> loosePrice;        // 散数单价
    std::optional<double> discount;          // 折扣 (percentage paid)
    std::optional<double> taxRate;           // 税率 (percent)
    std::optional<double> taxInclusivePrice; // 含税单价
    std::optional<double> tax;               // 税额
    std::optional<double> amount;            // 金额
};

// The line arithmetic: base amount from quantity, price, copies, loose pieces
// and discount; tax from the rate; the amount taken to cents once, from the
// unreduced base and tax. Runs after every change of 数量, 售价, 份数, 散数,
// 散数单价 or 折扣.
void LineAmounts(LineMoney& line);

// A change of 税率: derives 售价 from 含税单价 when both are present, empties
// 税额 when the rate was cleared, then runs LineAmounts.
void TaxRateChanged(LineMoney& line);

// A change of 含税单价: derives 售价 when the rate is present, then runs LineAmounts.
void TaxInclusivePriceChanged(LineMoney& line);
