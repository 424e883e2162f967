#pragma once

#include <QString>
#include <QVariant>

namespace money {

// cents(x) of the line arithmetic: multiply by 100 in extended precision, take
// the nearest whole number with ties going to the even neighbour, divide by
// 100. Products and sums that lead here stay in extended precision, so
// 0.135 (stored slightly above) gives 0.14 while an exact 0.125 gives 0.12.
double cents(long double amount);

// A stored amount rounded to `decimals` places, halves to the even neighbour:
// the product is taken in double precision, so a value typed as 12.345 counts
// as the half it was meant to be (12.34) and 12.355 gives 12.36.
double roundTo(double amount, int decimals);
inline double roundCents(double amount)
{
    return roundTo(amount, 2);
}

// The money columns 总金额, 金额 and 税额 hold whole cents: every value
// written into one is a number rounded with roundCents(), never a sum or
// product with binary leftovers such as 0.30000000000000004.
bool isCentsColumn(const QString& column);
// The value to bind to a money column: numbers (and number texts) rounded to
// cents; empty values and other texts unchanged.
QVariant centsValue(const QVariant& value);

// Amount in Chinese financial capitals: 1010.5 -> 壹仟零壹拾圆伍角整, 0 -> 零圆整.
// Callers put "人民币" in front where a document needs it.
QString AmountInCapitals(double amount);

} // namespace money

using money::AmountInCapitals;
