/*
 * Turns cell values into the text a grid cell shows and the text its editor starts with, and
 * parses dates the user types. displayText and editText both branch on the column: date columns go
 * through dateOf and shortDate, numeric ones through toNumber and formatNumber, and any other
 * through plainText. A null value gives empty text in both. They differ only for numbers: display
 * applies the column's decimals and blankZero, while editing shows the value in full.
 */
#include "models/CellFormat.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>

namespace cellformat {

// When decimals < 0, the value is written with ten places, then trailing zeros and a bare point
// are stripped: 16.5 gives "16.5000000000" and then "16.5", and 3 gives "3". A value such as
// -0.00000000001 gives "-0.0000000000", is stripped to "-0" and becomes "0".
QString formatNumber(double value, int decimals)
{
    if (decimals >= 0)
        return QString::number(value, 'f', decimals);
    QString s = QString::number(value, 'f', 10);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

QString shortDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy/M/d"));
}

QDate dateOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate();
    case QMetaType::QDateTime:
        return value.toDateTime().date();
    // The month and day must have two digits each; the time part is optional and is dropped.
    case QMetaType::QString: {
        // "2024-05-20", "2024-05-20 00:00:00", "2024-05-20T00:00:00"
        static const QRegularExpression iso(
            QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T]\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?$"));
        const QRegularExpressionMatch m = iso.match(value.toString().trimmed());
        if (!m.hasMatch())
            return {};
        // Out-of-range parts such as 2024-13-01 make an invalid QDate, which callers treat as not
        // a date.
        return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    }
    default:
        return {};
    }
}

// The eight-digit form is tried first, then the separated one, whose two separators may differ:
// "2024-5月3" matches too.
QDate parseDate(const QString& text)
{
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?$"));
    const QString t = text.trimmed();
    QRegularExpressionMatch m = compact.match(t);
    if (!m.hasMatch())
        m = separated.match(t);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

namespace {

// Real numbers pass as they are. Any other value counts only if its whole trimmed text parses as a
// double: " 12 " gives 12, and "12元" gives nothing.
std::optional<double> toNumber(const QVariant& value)
{
    if (isNumberValue(value))
        return value.toDouble();
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// Text columns show dates from the engine (QPSQL gives QDate and QDateTime)
// the way the program writes them.
QString plainText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return shortDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly midnight shows as a date alone.
        if (dt.time() == QTime(0, 0))
            return shortDate(dt.date());
        return dt.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
    }
    default:
        return value.toString();
    }
}

} // namespace

QString displayText(const GridColumn& column, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (column.kind == GridColumn::Kind::Date) {
        const QDate d = dateOf(value);
        // A date column whose value holds no date shows the value as plain text.
        return d.isValid() ? shortDate(d) : plainText(value);
    }
    if (column.isNumeric()) {
        const auto n = toNumber(value);
        if (!n)
            return value.toString();
        // blankZero applies only after the value is known to be a number, so text such as "0元"
        // still shows.
        if (column.blankZero && *n == 0)
            return {};
        return formatNumber(*n, column.decimals);
    }
    return plainText(value);
}

QString editText(const GridColumn& column, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (column.kind == GridColumn::Kind::Date)
        return displayText(column, value);
    if (column.isNumeric()) {
        const auto n = toNumber(value);
        return n ? formatNumber(*n, -1) : value.toString();
    }
    return plainText(value);
}

} // namespace cellformat
