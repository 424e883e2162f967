#pragma once

#include "spreadsheet/SheetReader.h"

#include <QList>
#include <QString>
#include <QStringList>

// A whole sheet read into memory, for checking what a workbook holds.
struct ReadBack {
    bool ok = false;
    QString error;
    QStringList header;
    QList<int> rowNumbers;
    QList<QStringList> rows;
};

// Reads the sheet `sheet` of `path`, or the one the import name rule gives
// when `sheet` is empty.
inline ReadBack readBack(const QString& path, const QString& sheet = QString())
{
    ReadBack out;
    spreadsheet::SheetCallbacks callbacks;
    callbacks.header = [&](const spreadsheet::SheetHeader& header, QString*) {
        out.header = header.columns;
        return true;
    };
    callbacks.row = [&](int number, const QStringList& cells) {
        out.rowNumbers.append(number);
        out.rows.append(cells);
        return true;
    };
    out.ok = sheet.isEmpty() ? spreadsheet::readImportSheet(path, callbacks, &out.error)
                             : spreadsheet::readSheet(path, sheet, callbacks, &out.error);
    return out;
}
