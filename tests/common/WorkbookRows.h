#pragma once

#include "spreadsheet/SheetReader.h"

#include <QDebug>
#include <QList>
#include <QStringList>

// Every row of an exported workbook's sheet as the tests read it back: row 1
// (the title) first, then the rows after it, each without its trailing empty
// cells. Empty when the workbook cannot be read.
inline QList<QStringList> workbookRows(const QString& file, const QString& sheet = QStringLiteral("Sheet1"))
{
    QList<QStringList> rows;
    spreadsheet::SheetCallbacks cb;
    cb.header = [&](const spreadsheet::SheetHeader& h, QString*) {
        rows << h.columns;
        return true;
    };
    cb.row = [&](int, const QStringList& cells) {
        QStringList trimmed = cells;
        while (!trimmed.isEmpty() && trimmed.last().isEmpty())
            trimmed.removeLast();
        rows << trimmed;
        return true;
    };
    QString error;
    if (!spreadsheet::readSheet(file, sheet, cb, &error))
        qWarning() << error;
    return rows;
}
