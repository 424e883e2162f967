#pragma once

#include "spreadsheet/SheetExport.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Import workbooks for the tests, written by the program's own export.
namespace sellerworkbook {

inline const QStringList kColumns{QStringLiteral("单位名称"), QStringLiteral("纳税人识别号"),
                                  QStringLiteral("地址电话"), QStringLiteral("开户行及帐号")};

// A workbook written by the export code, renamed to `fileName` in `dir`: the
// column titles in the first row (the title cell left empty), the rows below.
inline QString workbook(const QString& dir, const QString& fileName, const QString& sheet, const QStringList& titles,
                        const QList<QStringList>& rows)
{
    spreadsheet::ListRowSource source(titles, rows);
    spreadsheet::ExportOptions options;
    options.sheetName = sheet;
    options.time = QDateTime(QDate(2024, 5, 3), QTime(8, 30));
    const spreadsheet::ExportResult r =
        spreadsheet::exportRows(QDir(dir).filePath(QStringLiteral("made")), options, source);
    if (!r.ok)
        qFatal("workbook not written: %s", qPrintable(r.error));
    const QString path = QDir(dir).filePath(fileName);
    QFile::remove(path);
    if (!QFile::rename(r.file, path))
        qFatal("workbook not renamed");
    return path;
}

// 单位.xlsx with its sheet 单位 and the four columns.
inline QString sellers(const QString& dir, const QList<QStringList>& rows)
{
    return workbook(dir, QStringLiteral("单位.xlsx"), QStringLiteral("单位"), kColumns, rows);
}

} // namespace sellerworkbook
