#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The arithmetic of the invoice records: the tax factor that a price
// including tax is divided by, the amounts of a line, the invoice total and
// the price calculator.
namespace invoices {

// The tax rate, in percent, that a price including tax (其它4 of a line, the
// calculator) is taken to contain. A setting may pass another rate; this is
// the default.
inline constexpr double kDefaultIncludedTaxPercent = 17.0;

// 1 + percent / 100: 1.17 by default.
double taxFactor(double percent = kDefaultIncludedTaxPercent);

// 单价 from 其它4: the price including tax divided by the tax factor, rounded
// to 7 decimals (halves to even): 117 gives 100, 1 gives 0.8547009.
double priceWithoutTax(double priceWithTax, double percent = kDefaultIncludedTaxPercent);

// 金额 of a line: 数量 × 单价 in whole cents (halves to the even cent).
double lineAmount(double quantity, double price);
// 税额 of a line: 金额 × 税率 / 100 in whole cents.
double lineTax(double amount, double ratePercent);

// 小写金额: the sum of 金额 and 税额 over the lines, in whole cents.
double invoiceTotal(double amountSum, double taxSum);

// A number in its shortest decimal form (at most 15 significant digits, no
// thousands separators): 100, 0.8547009, 1234.5.
QString shortestNumber(double value);

// The calculator (价税计算): the typed text must be a number. The result is
// rounded to 9 decimals and shown in its shortest form.
struct CalculatorResult {
    bool ok = false;
    QString text;  // the result, when ok
    QString error; // why the input was refused
};
enum class CalculatorDirection { IncludedToExcluded, ExcludedToIncluded };
CalculatorResult calculate(CalculatorDirection direction, const QString& input,
                           double percent = kDefaultIncludedTaxPercent);

// The 67 cells of the line table: eight cells for each of the first eight
// lines (货物应税名称, 规格型号, 单位, 数量, 单价, 金额, 税率, 税额), then the sums of
// 数量, 金额 and 税额 over every line. Index 0 is cell 1.
inline constexpr int kLineTableLines = 8;
inline constexpr int kLineTableCells = 67;
enum class LineTableUse {
    Printing, // 金额, 税额 and their sums with two decimals
    Viewing,  // every number in its shortest form
};
// Lines as {column -> value}; empty values leave their cells empty.
QStringList fillLineTable(const QList<QVariantMap>& lines, LineTableUse use);
// The name a template uses for cell n (1..67): c1 ... c67.
QString lineTableCellName(int n);

} // namespace invoices
