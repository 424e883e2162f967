#pragma once

#include "data/TaxUnitTables.h"

#include <QString>

#include <functional>

class Database;
class Session;

// Importing units with their tax details from a workbook: the sheet named
// after the file (单位.xls and 单位.xlsx hold a sheet 单位) with the columns
// 单位名称, 纳税人识别号, 地址电话 and 开户行及帐号; other columns are ignored.
// A row whose 单位名称 is already stored is skipped, so that importing the same
// workbook twice adds its rows once, and a second row with the same new name
// is skipped too. The rows are stored in one transaction: an error stores
// none of them.
namespace masterdata {

// The progress of an import: rows done and the rows the workbook declares
// (-1 when it declares none).
using ImportProgress = std::function<void(qint64 done, qint64 total)>;

struct TaxUnitImportResult {
    bool ok = false;
    int added = 0;
    int skipped = 0;
    // What went wrong, for a log; the user is shown kInvalidDataMessage.
    QString error;
};

TaxUnitImportResult importTaxUnits(const Database& db, TaxUnitTable table, const QString& file,
                                   const ImportProgress& progress = {});

// The import command of a window: asks for the file, imports it into the
// table and says how it went ("导入操作成功！" or the invalid-data message).
// Returns whether rows were imported (false too for a cancelled dialog).
bool runTaxUnitImport(Session& session, TaxUnitTable table, const ImportProgress& progress = {});

// The command "&I导入销货单位": asks for the file, imports it into 销货单位
// and says how it went ("导入操作成功！" or the invalid-data message). In
// every case, also after a cancelled file dialog, the company record is read
// anew, dropping changes that were pending. Returns whether rows were imported.
bool runSellerImport(Session& session, const ImportProgress& progress = {});

} // namespace masterdata
