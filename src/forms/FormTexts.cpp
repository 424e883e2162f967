/*
 * Converts between the date and time texts used on forms and QDate/QDateTime, passing the short
 * date and parsing on to cellformat.
 */
#include "forms/FormTexts.h"

#include "models/CellFormat.h"

namespace formtext {

QString stamp(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
}

QString shortDate(const QDate& date)
{
    return cellformat::shortDate(date);
}

QString approvalDateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QDate parseDate(const QString& text)
{
    return cellformat::parseDate(text);
}

} // namespace formtext
