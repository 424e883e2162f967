#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Texts the approval forms write and read: stamps, dates typed by users.
namespace formtext {

// A moment as the forms store it in 录入时间 and 签回时间: the short date
// followed by the long time of the Chinese desktop, e.g. "2024/5/3 9:05:07".
QString stamp(const QDateTime& at);

// A date as the date boxes show it after a pick ("2024/5/3").
QString shortDate(const QDate& date);

// The approval-date text: 2024年05月01日.
QString approvalDateText(const QDate& date);

// A date typed by a user: 2024/5/3, 2024-05-03, 2024.5.3, 2024年5月3日 or
// 20240503. An invalid QDate when the text is not one of them.
QDate parseDate(const QString& text);

} // namespace formtext
