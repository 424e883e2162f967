/*
 * Imports tax units into the table TaxUnitTable selects, from a sheet with four named columns,
 * inside one transaction. A row is added only when its unit name is not already stored, and every
 * other row is skipped. importTaxUnits reads the sheet and counts the added and skipped rows.
 * runTaxUnitImport asks for the file and tells the user the outcome. runSellerImport does this for
 * sellers and then reloads the company data, showing any error through reportingErrors.
 */
#include "masterdata/SellerImport.h"

#include "data/Database.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "spreadsheet/SheetReader.h"

namespace masterdata {

TaxUnitImportResult importTaxUnits(const Database& db, TaxUnitTable table, const QString& file,
                                   const ImportProgress& progress)
{
    TaxUnitImportResult result;
    const TaxUnits units(db, table);
    QList<int> at;
    qint64 total = -1;
    qint64 done = 0;
    QString dbError;

    spreadsheet::SheetCallbacks callbacks;
    callbacks.header = [&](const spreadsheet::SheetHeader& header, QString* error) {
        total = header.rowsHint;
        if (progress)
            progress(0, total);
        // findColumns fills `at` with the sheet positions of the four titles in the order listed.
        // When a title is missing, the error stops the reading before any row is read.
        return spreadsheet::findColumns(header.columns,
                                        {QStringLiteral("单位名称"), QStringLiteral("纳税人识别号"),
                                         QStringLiteral("地址电话"), QStringLiteral("开户行及帐号")},
                                        &at, error);
    };
    callbacks.row = [&](int, const QStringList& cells) {
        // A short row yields empty texts for the cells it lacks.
        const TaxUnit unit{cells.value(at[0]), cells.value(at[1]), cells.value(at[2]), cells.value(at[3])};
        try {
            if (units.hasName(unit.name)) {
                ++result.skipped;
            } else {
                units.add(unit);
                ++result.added;
            }
        } catch (const DbError& e) {
            // Stops the reading; what was added so far stays.
            dbError = e.text();
            return false;
        }
        if (progress)
            progress(++done, total);
        return true;
    };
    QString error;
    // The try also covers opening and committing the transaction, so a failure there becomes
    // result.error instead of an exception.
    try {
        // The accepted rows are stored together or not at all.
        Transaction transaction(db);
        // The transaction is committed only when the sheet was read completely and no row hit a
        // database error. Otherwise it goes out of scope uncommitted.
        if (!spreadsheet::readImportSheet(file, callbacks, &error)) {
            result.error = error;
        } else if (!dbError.isEmpty()) {
            result.error = dbError;
        } else {
            transaction.commit();
            result.ok = true;
        }
    } catch (const DbError& e) {
        result.error = e.text();
    }
    // The counts are reset on any failure, so a caller never reports rows that were not stored.
    if (!result.ok) {
        result.added = 0;
        result.skipped = 0;
    }
    return result;
}

bool runTaxUnitImport(Session& session, TaxUnitTable table, const ImportProgress& progress)
{
    DialogService& dialogs = session.dialogs();
    const QString file = dialogs.openFile(QStringLiteral("打开"), session.dataDir(), QString());
    // An empty name means the file dialog was cancelled, and nothing is imported.
    if (file.isEmpty())
        return false;
    const TaxUnitImportResult r = importTaxUnits(session.db(), table, file, progress);
    if (r.ok)
        dialogs.message(QStringLiteral("操作提示"), QStringLiteral("导入操作成功！"), DialogService::Icon::Information);
    else
        dialogs.message(QStringLiteral("错误提示"), spreadsheet::kInvalidDataMessage, DialogService::Icon::Error);
    return r.ok;
}

bool runSellerImport(Session& session, const ImportProgress& progress)
{
    const bool imported = runTaxUnitImport(session, TaxUnitTable::Sellers, progress);
    // The company data is reloaded even when the import was cancelled or failed.
    reportingErrors(session.dialogs(), [&] { session.company().reload(); });
    return imported;
}

} // namespace masterdata
