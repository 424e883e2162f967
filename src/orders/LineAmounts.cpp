/*
 * Fills 售价, 税额 and 金额 of a LineMoney from its other columns; both change handlers derive 售价 first
 * and then run LineAmounts.
 */
#include "orders/LineAmounts.h"

#include "data/Money.h"

namespace {

long double value(const std::optional<double>& v)
{
    return v ? static_cast<long double>(*v) : 0.0L;
}

void derivePrice(LineMoney& line)
{
    // Runs only when both are present: 含税单价 113 with 税率 13 gives 售价 cents(113 / 1.13) =
    // cents(100).
    if (line.taxInclusivePrice && line.taxRate)
        line.price = money::cents(value(line.taxInclusivePrice) / (value(line.taxRate) / 100.0L + 1.0L));
}

} // namespace

void LineAmounts(LineMoney& line)
{
    // Products are taken left to right and stay in extended precision until cents().
    long double base;
    if (line.discount) {
        const long double d = value(line.discount);
        base = value(line.quantity) * value(line.price) * value(line.copies) * d / 100.0L +
               value(line.looseCount) * value(line.loosePrice) * d / 100.0L;
    } else {
        base = value(line.quantity) * value(line.price) * value(line.copies) +
               value(line.looseCount) * value(line.loosePrice);
    }
    if (line.taxRate)
        line.tax = money::cents(base * value(line.taxRate) / 100.0L);
    // With 税额 present, 金额 adds base × 税率 / 100, so base 50 at rate 13 gives 56.5; with 税额 empty,
    // 金额 is the base alone.
    if (line.tax)
        line.amount = money::cents(base + base * value(line.taxRate) / 100.0L);
    else
        line.amount = money::cents(base);
}

void TaxRateChanged(LineMoney& line)
{
    derivePrice(line);
    if (!line.taxRate)
        line.tax.reset();
    LineAmounts(line);
}

void TaxInclusivePriceChanged(LineMoney& line)
{
    derivePrice(line);
    LineAmounts(line);
}
