/*
 * Rounds money amounts and writes them in Chinese financial capitals. cents works in extended
 * precision, while roundTo rounds a double-precision product. centsValue applies roundCents to
 * values bound to a money column and leaves nulls, non-numeric texts and non-finite numbers as
 * they are. AmountInCapitals splits the whole part into four-digit groups, has groupText spell
 * each group with its inner zeros, and joins the groups with 万, 亿 and 圆 before appending 角 and 分.
 */
#include "data/Money.h"

#include <cmath>

namespace money {

double cents(long double amount)
{
    // nearbyintl rounds with the current mode, which is to-nearest-even.
    return static_cast<double>(std::nearbyintl(amount * 100.0L) / 100.0L);
}

double roundTo(double amount, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // volatile forces the product to be rounded to a double before nearbyint sees it, so leftover
    // extended-precision bits cannot change which side of a tie it falls on.
    volatile double scaled = amount * scale; // rounded to double, as stored values are
    return std::nearbyint(scaled) / scale;
}

bool isCentsColumn(const QString& column)
{
    return column == QStringLiteral("总金额") || column == QStringLiteral("金额") || column == QStringLiteral("税额");
}

QVariant centsValue(const QVariant& value)
{
    if (value.isNull())
        return value;
    bool ok = false;
    const double amount = value.toDouble(&ok);
    if (!ok || !std::isfinite(amount))
        return value;
    return roundCents(amount);
}

namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

struct GroupText {
    QString text;
    bool startsWithZero = false;
};

// One group of four digits: thousands, hundreds, tens, units.
GroupText groupText(int g)
{
    static const QString places[4] = {QStringLiteral("仟"), QStringLiteral("佰"), QStringLiteral("拾"), QString()};
    GroupText out;
    if (g == 0)
        return out;
    // For example, g = 1010 gives {1,0,1,0}: 壹仟, then a pending zero, then 零壹拾. The trailing 0
    // leaves a pending zero that nothing follows, so it is dropped.
    const int digits[4] = {g / 1000 % 10, g / 100 % 10, g / 10 % 10, g % 10};
    bool pendingZero = false;
    bool written = false;
    for (int i = 0; i < 4; ++i) {
        const int d = digits[i];
        if (d != 0) {
            if (pendingZero)
                out.text += kDigits[0];
            out.text += kDigits[d];
            out.text += places[i];
            pendingZero = false;
            written = true;
        } else if (i == 0) {
            // A missing thousands digit is only recorded here; the caller writes 零 between groups
            // for it.
            out.startsWithZero = true;
        } else if (written) {
            pendingZero = true;
        }
    }
    return out;
}

} // namespace

QString AmountInCapitals(double amount)
{
    // Not a number and the infinities have no digits to write.
    if (!std::isfinite(amount))
        return QString();
    const long double whole = std::trunc(static_cast<long double>(amount));
    const long long cents =
        static_cast<long long>(std::floor((static_cast<long double>(amount) - whole) * 100.0L + 0.5L));

    // Groups of four digits from the right: [3] units, [2] 万, [1] 亿, [0] 万亿.
    // Digits beyond sixteen are dropped; taking them off first (fmod is
    // exact) keeps every step below exact, also for the largest amounts.
    long double integer = std::fmod(whole, 1e16L);
    int groups[4] = {0, 0, 0, 0};
    for (int i = 3; i >= 0 && integer > 0; --i) {
        // Each pass peels off the lowest four digits: 123456789 gives groups[3] = 6789, then
        // groups[2] = 2345, then groups[1] = 1.
        const long double c = std::trunc(integer / 10000.0L) * 10000.0L;
        groups[i] = static_cast<int>(integer - c);
        integer = c / 10000.0L;
    }

    if (groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 && cents == 0)
        return QStringLiteral("零圆整");

    // Fraction text.
    const int fen = static_cast<int>(cents % 10);
    const int jiao = static_cast<int>(cents / 10);
    QString fraction;
    if (fen > 0)
        fraction = kDigits[fen] + QStringLiteral("分");
    if (jiao > 0) {
        if (!fraction.isEmpty())
            fraction = kDigits[jiao % 10] + QStringLiteral("角") + fraction;
        else
            fraction = kDigits[jiao % 10] + QStringLiteral("角整");
    }
    const bool zeroBeforeFen = jiao == 0 && fen > 0;

    static const QString units[4] = {QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万"),
                                     QStringLiteral("圆")};
    QString out;
    bool written = false;
    for (int i = 0; i < 4; ++i) {
        const GroupText g = groupText(groups[i]);
        if (!g.text.isEmpty()) {
            // For example, 10005 has groups 1 and 5, and the second starts with a zero, giving
            // 壹万零伍圆.
            if (written && g.startsWithZero)
                out += kDigits[0];
            out += g.text;
            out += units[i];
            written = true;
        } else if (written) {
            // An empty 亿 or units group still needs its unit after higher digits. For example,
            // 100000000 becomes 壹亿圆整.
            if (i == 1)
                out += QStringLiteral("亿");
            else if (i == 3)
                out += QStringLiteral("圆");
        }
    }

    if (fraction.isEmpty()) {
        out += QStringLiteral("整");
    } else {
        // A 分 with no 角 after a written whole part takes a 零, as in 壹圆零伍分.
        if (zeroBeforeFen && written)
            out += kDigits[0];
        out += fraction;
    }
    return out;
}

} // namespace money
