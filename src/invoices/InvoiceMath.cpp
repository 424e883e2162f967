/*
 * Free functions for the invoice arithmetic: the tax factor, the price without tax, line amounts
 * and taxes rounded through the money helpers, and the invoice total. They also cover the price
 * calculator and the 67 text cells of the line table. fillLineTable formats quantities and prices
 * with shortestNumber. When printing, it gives amounts two fixed decimals.
 */
#include "invoices/InvoiceMath.h"

#include "data/Money.h"
#include "models/GridColumn.h"

#include <QLocale>

namespace invoices {

namespace {

bool isEmpty(const QVariant& v)
{
    return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty();
}

} // namespace

double taxFactor(double percent)
{
    // 17 gives 1.17; 0 gives 1, so a zero rate passes prices through unchanged.
    return 1.0 + percent / 100.0;
}

double priceWithoutTax(double priceWithTax, double percent)
{
    return money::roundTo(priceWithTax / taxFactor(percent), 7);
}

double lineAmount(double quantity, double price)
{
    // The product is formed in long double and only then rounded to cents: 2 × 100 gives 200.
    return money::cents(static_cast<long double>(quantity) * price);
}

double lineTax(double amount, double ratePercent)
{
    return money::cents(static_cast<long double>(amount) * ratePercent / 100.0L);
}

double invoiceTotal(double amountSum, double taxSum)
{
    return money::roundCents(amountSum + taxSum);
}

QString shortestNumber(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

CalculatorResult calculate(CalculatorDirection direction, const QString& input, double percent)
{
    CalculatorResult r;
    const bool included = direction == CalculatorDirection::IncludedToExcluded;
    const QString typed = input.trimmed();
    if (typed.isEmpty()) {
        // The error names the field the direction reads from.
        r.error = included ? QStringLiteral("请输入含税价") : QStringLiteral("请输入不含税价");
        return r;
    }
    bool ok = false;
    // QLocale::c() reads '.' as the decimal point whatever the system locale is.
    const double x = QLocale::c().toDouble(typed, &ok);
    if (!ok) {
        r.error = refusedNumberText(included ? QStringLiteral("含税价") : QStringLiteral("不含税价"), typed, false);
        return r;
    }
    // 117 at 17 % gives 100 one way and 100 gives 117 the other; rounding to 9 decimals then drops
    // the floating-point tail of the division or product.
    const double y = included ? x / taxFactor(percent) : x * taxFactor(percent);
    r.ok = true;
    r.text = shortestNumber(money::roundTo(y, 9));
    return r;
}

QString lineTableCellName(int n)
{
    return QStringLiteral("c%1").arg(n);
}

QStringList fillLineTable(const QList<QVariantMap>& lines, LineTableUse use)
{
    QStringList cells(kLineTableCells);
    const bool printing = use == LineTableUse::Printing;
    const auto amountText = [&](double v) { return printing ? QString::number(v, 'f', 2) : shortestNumber(v); };
    double quantity = 0;
    double amount = 0;
    double tax = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const QVariantMap& line = lines.at(n);
        const QVariant q = line.value(QStringLiteral("数量"));
        const QVariant a = line.value(QStringLiteral("金额"));
        const QVariant t = line.value(QStringLiteral("税额"));
        quantity += isEmpty(q) ? 0 : q.toDouble();
        amount += isEmpty(a) ? 0 : a.toDouble();
        tax += isEmpty(t) ? 0 : t.toDouble();
        // Lines after the eighth still count in the sums but fill no cells.
        if (n >= kLineTableLines)
            continue;
        const int base = n * 8;
        const auto put = [&](int i, const QString& column, const std::function<QString(double)>& number) {
            const QVariant v = line.value(column);
            if (isEmpty(v))
                return;
            // An empty value leaves the cell as the empty string it started as; without a
            // formatter the value's own text is used.
            cells[base + i] = number ? number(v.toDouble()) : v.toString();
        };
        put(0, QStringLiteral("货物应税名称"), {});
        put(1, QStringLiteral("规格型号"), {});
        put(2, QStringLiteral("单位"), {});
        put(3, QStringLiteral("数量"), shortestNumber);
        put(4, QStringLiteral("单价"), shortestNumber);
        put(5, QStringLiteral("金额"), amountText);
        put(6, QStringLiteral("税率"), [](double v) { return shortestNumber(v) + QLatin1Char('%'); });
        put(7, QStringLiteral("税额"), amountText);
    }
    // The sums take indices 64..66 (c65..c67); the amount and tax sums are rounded to cents, the
    // quantity sum is not.
    cells[64] = shortestNumber(quantity);
    cells[65] = amountText(money::roundCents(amount));
    cells[66] = amountText(money::roundCents(tax));
    return cells;
}

} // namespace invoices
