#pragma once

#include "models/LazyQueryModel.h"
#include "spreadsheet/SheetExport.h"

#include <QList>
#include <QString>

// The materials list as the window "材料资料" shows it: its columns, its
// search and its export. Shared by the window and the admin tool.
namespace materialslist {

struct ShownColumn {
    QString field;
    QString title;
};
// The shown columns, left to right: 商品编号 "材料编号/条码", 类别, 名称
// "制作方式", 规格型号 "规格", 单位, 售价 "单价".
const QList<ShownColumn>& shownColumns();

// The column the list shows only when it picks items for a stock-in
// document: 拼音码 "快捷拼音码".
ShownColumn pickingColumn();

// The lazy list's statement for a search text (see Materials::search),
// ordered by 编号. Reads the shown columns, the picking column and 编号,
// never the pictures.
LazyQueryModel::Query query(const Dialect& dialect, const QString& searchText);
// A lazy model set up for the list (key 编号); the query is not run yet.
void setUp(LazyQueryModel& model);

// The title of the list's exports, used for the file's name too.
QString exportTitle();

// Exports the list for a search text with the list's columns into a new
// workbook in `folder` (the shared export layout), reading the rows once in
// the list's order. The sheet is named after the file, so that the workbook
// can be imported again. `rows`: how many there are, for the progress (-1:
// unknown). Throws DbError.
spreadsheet::ExportResult exportList(const Database& db, const QString& searchText, const QString& folder,
                                     qint64 rows = -1, const spreadsheet::ExportProgress& progress = {});
// The same into exactly `file` (replacing it); the sheet is named after it.
spreadsheet::ExportResult exportListTo(const Database& db, const QString& searchText, const QString& file,
                                       qint64 rows = -1, const spreadsheet::ExportProgress& progress = {});

} // namespace materialslist
