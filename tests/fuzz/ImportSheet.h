#pragma once

#include "FuzzSupport.h"

#include "spreadsheet/SheetReader.h"

// The input written as the workbook `fileName` (单位.xls or 单位.xlsx) and its
// sheet 单位 read row by row, as every import reads it. A refusal is an
// answer; a crash, a hang or unbounded memory is a fault.
inline int readAsImportSheet(const QString& fileName, const uint8_t* data, size_t size)
{
    const QString file = fuzzing::writeInput(fileName, data, size);
    spreadsheet::SheetCallbacks callbacks;
    QList<int> positions;
    callbacks.header = [&](const spreadsheet::SheetHeader& header, QString* error) {
        spreadsheet::findColumns(header.columns, {QStringLiteral("单位名称")}, &positions, error);
        return true;
    };
    qsizetype cells = 0;
    callbacks.row = [&](int, const QStringList& row) {
        for (const QString& cell : row)
            cells += cell.size();
        return true;
    };
    QString error;
    (void)spreadsheet::readImportSheet(file, callbacks, &error);
    return 0;
}
