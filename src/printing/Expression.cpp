/*
 * Evaluates and formats the bracketed expressions in report texts. A recursive-descent parser
 * handles + - * / with the usual precedence, parentheses, unary minus, quoted strings, numbers,
 * dataset.column fields, variables and the functions SUM, COUNT and CAPITALS. All lookups go
 * through the ExpressionContext. formatValue prints a result through a numeric pattern (0 and #)
 * or a date pattern. expandText replaces each [expression|format] in a text with the formatted
 * result.
 */
#include "printing/Expression.h"

#include "data/Money.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace report {

namespace {

// Names end at whitespace or at one of these punctuation marks; any other character, CJK included,
// can be part of a name.
bool isIdentChar(QChar c)
{
    if (c.isSpace())
        return false;
    switch (c.unicode()) {
    case '.':
    case ',':
    case '(':
    case ')':
    case '[':
    case ']':
    case '|':
    case '\'':
    case '"':
    case '+':
    case '-':
    case '*':
    case '/':
        return false;
    default:
        return true;
    }
}

// Null, invalid or blank values count as 0; other values must parse as a number from their trimmed
// text, so "abc" fails.
QVariant toNumber(const QVariant& v, bool* ok)
{
    if (!v.isValid() || v.isNull()) {
        *ok = true;
        return 0.0;
    }
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) {
        *ok = true;
        return 0.0;
    }
    return s.toDouble(ok);
}

// expression := term {(+|-) term}; term := factor {(*|/) factor}; m_pos is the cursor into m_s.
class Parser {
    // Counts one level of nesting while it lives.
    class DepthGuard {
    public:
        // Passing kMaxExpressionDepth levels throws ExpressionTooDeep; the destructor gives the
        // level back, also while an exception unwinds.
        explicit DepthGuard(int& depth) : m_depth(depth)
        {
            if (++m_depth > kMaxExpressionDepth)
                throw ExpressionTooDeep();
        }
        ~DepthGuard() { --m_depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

    private:
        int& m_depth;
    };

public:
    Parser(const QString& s, const ExpressionContext& ctx) : m_s(s), m_ctx(ctx) {}

    bool parse(QVariant* out)
    {
        QVariant v;
        if (!expression(&v))
            return false;
        skip();
        // Text left after a full expression fails the parse, for example "1 2".
        if (m_pos != m_s.size())
            return false;
        *out = v;
        return true;
    }

private:
    void skip()
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
    }
    // Skips whitespace first, so m_pos then points at the character tested.
    bool peek(QChar c)
    {
        skip();
        return m_pos < m_s.size() && m_s[m_pos] == c;
    }
    bool take(QChar c)
    {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }
    QString ident()
    {
        skip();
        const int start = m_pos;
        // Returns an empty string when no name character follows.
        while (m_pos < m_s.size() && isIdentChar(m_s[m_pos]))
            ++m_pos;
        return m_s.mid(start, m_pos - start);
    }

    bool arithmetic(QChar op, const QVariant& a, const QVariant& b, QVariant* out)
    {
        bool ok1 = false, ok2 = false;
        const double x = toNumber(a, &ok1).toDouble();
        const double y = toNumber(b, &ok2).toDouble();
        // Either operand that is not numeric fails the whole expression; text such as "3" counts
        // as a number.
        if (!ok1 || !ok2)
            return false;
        switch (op.unicode()) {
        case '+':
            *out = x + y;
            break;
        case '-':
            *out = x - y;
            break;
        case '*':
            *out = x * y;
            break;
        default:
            *out = y == 0 ? 0.0 : x / y;
            break;
        }
        return true;
    }

    bool expression(QVariant* out)
    {
        if (!term(out))
            return false;
        while (peek(QLatin1Char('+')) || peek(QLatin1Char('-'))) {
            // peek left m_pos on the operator, so this consumes it. The loop makes operators
            // left-associative: "10-3-2" gives 5.
            const QChar op = m_s[m_pos++];
            QVariant rhs;
            if (!term(&rhs) || !arithmetic(op, *out, rhs, out))
                return false;
        }
        return true;
    }

    bool term(QVariant* out)
    {
        if (!factor(out))
            return false;
        while (peek(QLatin1Char('*')) || peek(QLatin1Char('/'))) {
            const QChar op = m_s[m_pos++];
            QVariant rhs;
            if (!factor(&rhs) || !arithmetic(op, *out, rhs, out))
                return false;
        }
        return true;
    }

    bool scope(AggregateScope* s)
    {
        *s = AggregateScope::Default;
        // The scope after a comma is optional; without one it is Default, and an unknown word
        // fails.
        if (!take(QLatin1Char(',')))
            return true;
        const QString name = ident().toUpper();
        if (name == QLatin1String("PAGE"))
            *s = AggregateScope::Page;
        else if (name == QLatin1String("GROUP"))
            *s = AggregateScope::Group;
        else if (name == QLatin1String("REPORT"))
            *s = AggregateScope::Report;
        else
            return false;
        return true;
    }

    bool factor(QVariant* out)
    {
        // Every nesting (brackets, signs, function arguments) passes through here.
        const DepthGuard guard(m_depth);
        skip();
        if (m_pos >= m_s.size())
            return false;
        const QChar c = m_s[m_pos];
        if (c == QLatin1Char('(')) {
            ++m_pos;
            return expression(out) && take(QLatin1Char(')'));
        }
        if (c == QLatin1Char('-')) {
            ++m_pos;
            QVariant v;
            // Unary minus binds to a single factor as 0 - v, so "-2*3" is (-2)*3.
            return factor(&v) && arithmetic(QLatin1Char('-'), 0.0, v, out);
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A string ends at the next quote of the same kind; there is no escape, and a missing
            // closing quote fails.
            const int end = m_s.indexOf(c, m_pos + 1);
            if (end < 0)
                return false;
            *out = m_s.mid(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            return true;
        }
        if (c.isDigit()) {
            const int start = m_pos;
            while (m_pos < m_s.size() && (m_s[m_pos].isDigit() || m_s[m_pos] == QLatin1Char('.')))
                ++m_pos;
            bool ok = false;
            *out = m_s.mid(start, m_pos - start).toDouble(&ok);
            return ok;
        }
        const QString name = ident();
        if (name.isEmpty())
            return false;
        // A name followed by "(" is a function call; the name is upper-cased, so calls ignore
        // case.
        if (take(QLatin1Char('(')))
            return call(name.toUpper(), out);
        if (take(QLatin1Char('.'))) {
            const QString column = ident();
            if (column.isEmpty())
                return false;
            *out = m_ctx.field(name, column);
            return true;
        }
        *out = m_ctx.variable(name);
        return out->isValid();
    }

    bool call(const QString& fn, QVariant* out)
    {
        // Form: SUM(dataset.column[, scope]).
        if (fn == QLatin1String("SUM")) {
            const QString ds = ident();
            if (!take(QLatin1Char('.')))
                return false;
            const QString col = ident();
            AggregateScope s;
            if (ds.isEmpty() || col.isEmpty() || !scope(&s) || !take(QLatin1Char(')')))
                return false;
            *out = m_ctx.sum(ds, col, s);
            return true;
        }
        // Form: COUNT(dataset[, scope]).
        if (fn == QLatin1String("COUNT")) {
            const QString ds = ident();
            AggregateScope s;
            if (ds.isEmpty() || !scope(&s) || !take(QLatin1Char(')')))
                return false;
            *out = m_ctx.count(ds, s);
            return true;
        }
        if (fn == QLatin1String("CAPITALS")) {
            QVariant v;
            if (!expression(&v) || !take(QLatin1Char(')')))
                return false;
            bool ok = false;
            const double amount = toNumber(v, &ok).toDouble();
            if (!ok)
                return false;
            *out = AmountInCapitals(amount);
            return true;
        }
        // Any other function name fails.
        return false;
    }

    const QString& m_s;
    const ExpressionContext& m_ctx;
    int m_pos = 0;
    int m_depth = 0;
};

QString plainNumber(double v)
{
    if (std::isnan(v) || std::isinf(v))
        return {};
    if (v == 0)
        return QStringLiteral("0");
    // Ten decimals, then trailing zeros and the dot are cut: 2.5 becomes "2.5000000000" and then
    // "2.5". A tiny negative that rounds to "-0" prints "0".
    QString s = QString::number(v, 'f', 10);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QString plain(const QVariant& v)
{
    // Doubles print without trailing zeros, dates as yyyy-MM-dd and date-times with the time;
    // everything else uses QVariant::toString.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return plainNumber(v.toDouble());
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    default:
        return v.toString();
    }
}

QString groupThousands(const QString& digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A comma goes before every digit whose count from the right is a multiple of three:
        // "1234567" becomes "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

QString formatNumber(double v, const QString& format)
{
    // The pattern is the first run of 0 or # with any commas and dots inside it; text before it is
    // the prefix and text after it is the suffix. formatValue calls this only when a 0 or # is
    // present, so first is never -1.
    int first = -1, last = -1;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        const bool digit = c == QLatin1Char('0') || c == QLatin1Char('#');
        if (digit && first < 0)
            first = i;
        if (digit || (first >= 0 && (c == QLatin1Char(',') || c == QLatin1Char('.'))))
            last = i;
        else if (first >= 0)
            break;
    }
    const QString prefix = format.left(first);
    const QString suffix = format.mid(last + 1);
    const QString pattern = format.mid(first, last - first + 1);
    const int dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString decPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    const int maxDec = static_cast<int>(decPart.size());
    const int minDec = static_cast<int>(decPart.count(QLatin1Char('0')));
    // A % after the pattern scales first: 0.125 with "0.0%" gives "12.5%".
    if (suffix.contains(QLatin1Char('%')))
        v *= 100;
    v = money::roundTo(v, maxDec);
    QString s = QString::number(std::fabs(v), 'f', maxDec);
    // Optional # decimals are cut when they are zero. For example, 1234.5 with "#,##0.0#" gives
    // "1234.50", which is cut to "1234.5" and then grouped as "1,234.5".
    if (maxDec > minDec) {
        int keep = static_cast<int>(s.size()) - (maxDec - minDec);
        while (s.size() > keep && s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    QString whole = s.section(QLatin1Char('.'), 0, 0);
    const QString frac = s.contains(QLatin1Char('.')) ? s.mid(s.indexOf(QLatin1Char('.'))) : QString();
    // A pattern whose whole part has only # drops the leading zero: 0.5 with "#.00" gives ".50".
    if (whole == QLatin1String("0") && !intPart.contains(QLatin1Char('0')) && !frac.isEmpty())
        whole.clear();
    if (intPart.contains(QLatin1Char(',')))
        whole = groupThousands(whole);
    // The minus sign is kept only when a non-zero digit remains, so -0.001 with "0.00" prints
    // "0.00".
    const bool negative = v < 0 && (whole + frac).contains(QRegularExpression(QStringLiteral("[1-9]")));
    return prefix + (negative ? QStringLiteral("-") : QString()) + whole + frac + suffix;
}

} // namespace

bool evaluate(const QString& expression, const ExpressionContext& ctx, QVariant* result)
{
    Parser p(expression, ctx);
    return p.parse(result);
}

QString formatValue(const QVariant& value, const QString& format)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (format.isEmpty())
        return plain(value);
    // A format with 0 or # is numeric; text values are parsed from their trimmed text, and
    // anything that is not a number prints plain.
    if (format.contains(QLatin1Char('0')) || format.contains(QLatin1Char('#'))) {
        bool ok = false;
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return {};
        const double v = value.typeId() == QMetaType::QString ? text.toDouble(&ok) : value.toDouble(&ok);
        return ok ? formatNumber(v, format) : plain(value);
    }
    // Otherwise the format is a date pattern. The value is a date, a date-time, or ISO text; when
    // none of these applies it prints plain.
    QDateTime dt;
    if (value.typeId() == QMetaType::QDate)
        dt = QDateTime(value.toDate(), QTime(0, 0));
    else if (value.typeId() == QMetaType::QDateTime)
        dt = value.toDateTime();
    else
        dt = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt.isValid() ? dt.toString(format) : plain(value);
}

QString expandText(const QString& text, const QString& defaultFormat, const ExpressionContext& ctx)
{
    // Without a "[" the text is returned unchanged.
    if (!text.contains(QLatin1Char('[')))
        return text;
    QString out;
    out.reserve(text.size());
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(QLatin1Char('['), pos);
        if (open < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, open - pos);
        const int close = text.indexOf(QLatin1Char(']'), open + 1);
        if (close < 0) {
            out += QStringView(text).mid(open);
            break;
        }
        const QString inner = text.mid(open + 1, close - open - 1);
        // The format follows the last "|". The expression cannot contain "]", because close is the
        // first "]" after the "[".
        const int bar = inner.lastIndexOf(QLatin1Char('|'));
        const QString expr = bar < 0 ? inner : inner.left(bar);
        const QString fmt = bar < 0 ? defaultFormat : inner.mid(bar + 1);
        QVariant v;
        if (evaluate(expr, ctx, &v))
            out += formatValue(v, fmt);
        else
            out += QStringView(text).mid(open, close - open + 1);
        pos = close + 1;
    }
    return out;
}

bool mentionsPageCount(const QString& text)
{
    // Looks for PAGES anywhere in the text, ignoring case, without evaluating anything.
    return text.contains(QLatin1String("PAGES"), Qt::CaseInsensitive);
}

} // namespace report
