#pragma once

#include "common/TestSupport.h"
#include "data/Materials.h"
#include "spreadsheet/SheetExport.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Materials and workbooks for the tests of the price list.
namespace materialsfixture {

inline ChangeAuthor author()
{
    return {QStringLiteral("管理"), QDateTime(QDate(2024, 5, 3), QTime(9, 0))};
}

// Stores a material with the given columns; returns its 编号.
inline qint64 addMaterial(TestEnv& env, const QVariantMap& values)
{
    Material m;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m.setValue(it.key(), it.value());
    return Materials(env.db()).insert(m, author());
}

// A workbook `name`.xlsx in `dir` with a sheet of the same name, written by
// the program's export: a title in row 1, the titles in row 2, the rows from
// row 3 on.
inline QString workbook(const QString& dir, const QString& name, const QStringList& titles,
                        const QList<QStringList>& rows)
{
    spreadsheet::ListRowSource source(titles, rows);
    spreadsheet::ExportOptions options;
    options.title = QStringLiteral("材料导入");
    options.sheetName = name;
    const spreadsheet::ExportResult r = spreadsheet::exportRows(dir + QStringLiteral("/made"), options, source);
    if (!r.ok)
        qFatal("workbook not written");
    const QString file = QDir(dir).filePath(name + QStringLiteral(".xlsx"));
    QFile::remove(file);
    QFile::rename(r.file, file);
    return file;
}

} // namespace materialsfixture
