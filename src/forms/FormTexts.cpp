#include "forms/FormTexts.h"

#include <QRegularExpression>

namespace formtext {

QString stamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
}

QString shortDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy/M/d"));
}

QString approvalDateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QDate parseDate(const QString& text)
{
    static const QRegularExpression separated(
        QStringLiteral("^\\s*(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?\\s*$"));
    static const QRegularExpression compact(QStringLiteral("^\\s*(\\d{4})(\\d{2})(\\d{2})\\s*$"));
    QRegularExpressionMatch m = separated.match(text);
    if (!m.hasMatch())
        m = compact.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace formtext
