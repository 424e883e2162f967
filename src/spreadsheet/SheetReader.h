#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Reading a worksheet of an Excel workbook as a table: the first row names the
// columns, every cell comes as text. Excel 97-2003 workbooks (.xls) and Office
// Open XML workbooks (.xlsx) are read; which one a file is follows from its
// content, not its name.
//
// Numbers come in their shortest decimal form (16.5, 3, 12345678901), dates
// as the program's short date (2024/5/20), a date with a time of day as
// "2024/5/20 8:30:00", a time alone as "8:30:00", booleans as TRUE / FALSE,
// empty cells as empty text. Rows whose cells are all empty are left out.
//
// Rows are handed over one by one as they are read, so that a sheet of any
// length is read in bounded memory. Damaged or hostile files are refused with
// an error: an .xlsx entry that inflates past kMaxEntryBytes, a workbook
// whose entries together inflate past kMaxTotalBytes, truncated or malformed
// files.
namespace spreadsheet {

// What every import shows when the workbook cannot be read as asked: not a
// workbook, no sheet of the name, a column missing.
inline const QString kInvalidDataMessage =
    QStringLiteral("无效的数据文件,\r请检查EXCEL数据格式是否正确\r是否跟要求一致");

constexpr qint64 kMaxEntryBytes = 256LL * 1024 * 1024;
constexpr qint64 kMaxTotalBytes = 512LL * 1024 * 1024;
// The widest sheet Excel makes; cells to the right of it are refused.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

// The sheet an import file must hold: the file's name without its folder and
// without its last four characters (单位.xls → 单位). For a name ending in
// .xlsx the whole extension goes (单位.xlsx → 单位).
QString sheetNameFor(const QString& path);

struct SheetHeader {
    QStringList columns;
    // The number of data rows the workbook declares; -1 when it declares none.
    // A guide for a progress bar, not a promise.
    qint64 rowsHint = -1;
};

struct SheetCallbacks {
    // The column names: the first row that is not blank, up to its last cell
    // with text. Return false to stop reading with `error` set, e.g. for a
    // missing column.
    std::function<bool(const SheetHeader& header, QString* error)> header;
    // One data row: its number in the sheet (the header's row counts) and its
    // cells, at least as many as the header has columns (cells further right
    // are kept). Return false to stop reading (a cancel); readSheet then
    // returns true.
    std::function<bool(int rowNumber, const QStringList& cells)> row;
};

// Reads the sheet named `sheet` of the workbook `path`. False with a message
// in `error` (a plain description of what is wrong) when the file is not a
// workbook, is damaged or too large, has no such sheet, or the header callback
// refused it.
bool readSheet(const QString& path, const QString& sheet, const SheetCallbacks& callbacks, QString* error);

// Reads the sheet the name rule gives for the file (sheetNameFor).
bool readImportSheet(const QString& path, const SheetCallbacks& callbacks, QString* error);

// The positions of `names` in `columns`; false with an error naming the first
// one missing. Names compare exactly, as the workbook writes them.
bool findColumns(const QStringList& columns, const QStringList& names, QList<int>* positions, QString* error);

// Cell texts shared by both readers.
namespace cells {
// 16.5, 3, 12345678901, 0.1, -2.25: no exponent, no trailing zeros.
QString number(double value);
// A spreadsheet date serial (days since the epoch of the workbook's date
// system) as short date, date and time, or time of day. `date1904` for
// workbooks that count from 1904.
QString dateTime(double serial, bool date1904, bool hasDate, bool hasTime);
} // namespace cells

} // namespace spreadsheet
