#pragma once

#include "data/RowVersions.h"

#include <QList>
#include <QString>

#include <functional>

class Database;

// The import of materials from an Excel workbook (.xls or .xlsx) into the
// price list. The sheet is named after the file (单位.xls → 单位). Its first
// row names the columns, either by the list's titles ("材料编号/条码", "类别",
// "制作方式", "规格", "单位", "单价", "快捷拼音码", "折扣(%)", ...) or by the
// column names of sp (商品编号, 名称, 规格型号, 售价, 备注, ...); columns named
// otherwise are left alone. The code or the name column must be there.
//
// Each row: a code naming exactly one stored material updates it (the columns
// the sheet has, an empty cell empties the value); a new or empty code adds a
// material; a code naming several materials refuses the row, as does a
// number column holding text that is no number. A code that appears twice
// among the new rows adds the material once and the second row updates it.
// The accepted rows are written in one transaction: all of them or none.
class MaterialsImport {
public:
    struct Refusal {
        int row = 0; // the row's number in the sheet (the header is row 1)
        QString reason;
    };
    struct Result {
        bool ok = false; // the workbook was read and the rows were stored
        bool cancelled = false;
        QString error; // when not ok: the text for the user
        int added = 0;
        int updated = 0;
        QList<Refusal> refused;

        // What the window and the admin tool report: the counts, then the
        // refused rows with their numbers.
        QString reportText() const;
    };
    // Rows read so far and the rows the workbook declares (-1 when unknown).
    // Returning false cancels the import: nothing is stored.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // The column of sp a header names (by the list's title or the column
    // name), or an empty text.
    static QString columnFor(const QString& header);

    // Reads the workbook and stores its materials. Throws DbError when the
    // database fails (nothing is stored then).
    static Result run(const Database& db, const QString& file, const ChangeAuthor& by, const Progress& progress = {});
};
