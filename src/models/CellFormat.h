#pragma once

#include "models/GridColumn.h"

#include <QDate>
#include <QString>
#include <QVariant>

// How values look in the program's grids, in one place for all of them:
// numbers with their column's decimals (amounts with two), dates as short
// dates, whatever the engine returned (a QDate, a QDateTime, or ISO text such
// as "2024-05-20 00:00:00").
namespace cellformat {

// A number with `decimals` places, or as it is (16.5, 3, 0.125) when decimals < 0.
QString formatNumber(double value, int decimals);

// The short date the program writes: "2024/5/20".
QString shortDate(const QDate& date);
// The calendar date a value holds: a QDate, a QDateTime, or an ISO date or
// date-time text. Invalid for anything else.
QDate dateOf(const QVariant& value);
// A date typed by a user: 2024/5/3, 2024-05-03, 2024.5.3, 2024年5月3日 or
// 20240503 (blanks around it allowed). Invalid for anything else.
QDate parseDate(const QString& text);

// The text a cell of the column shows for a value.
QString displayText(const GridColumn& column, const QVariant& value);
// The text a cell editor of the column starts with.
QString editText(const GridColumn& column, const QVariant& value);

} // namespace cellformat
