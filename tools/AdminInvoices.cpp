// chengyan-admin pdf --invoice and import --buyers: an invoice or its goods
// list into a PDF file, and the buyer units of an Excel workbook.

#include "AdminCommands.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "invoices/InvoicePrinting.h"
#include "masterdata/SellerImport.h"
#include "session/Session.h"
#include "session/SilentDialogs.h"

#include <QDir>

#include <cstdio>

namespace admin {

int pdfInvoice(const QStringList& args)
{
    const char* usage = "pdf --data DIR [--db URI] --invoice CID --template NAME --out FILE";
    // requireDatabase accepts either --data or --db, but --data is required here as well, because
    // the Session is built on the folder even when a server holds the data.
    if (!requireDatabase(args, usage) ||
        !require(args, {QStringLiteral("data"), QStringLiteral("template"), QStringLiteral("out")}, usage))
        return 2;
    bool ok = false;
    // An empty or non-numeric value such as 12a fails toLongLong and exits with 2 before any
    // database is opened.
    const qint64 cid = option(args, QStringLiteral("invoice")).toLongLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "发票编号须是数字: %s\n", qPrintable(option(args, QStringLiteral("invoice"))));
        return 2;
    }
    auto db = openExisting(args);
    if (!db)
        return 1;
    SystemClock clock;
    // Messages that would otherwise go to dialogs are printed, because there is no window to show
    // them.
    SilentDialogs dialogs(SilentDialogs::Messages::Printed);
    Session session(*db, option(args, QStringLiteral("data")), clock, dialogs);
    QString error;
    const QString out = option(args, QStringLiteral("out"));
    // The printer reports a failure only through error, which is printed as it is, with exit code
    // 1.
    if (!invoices::InvoicePrinter(session).pdf(cid, option(args, QStringLiteral("template")), out, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("已生成: %s\n", qPrintable(out));
    return 0;
}

int importBuyers(const QStringList& args)
{
    const char* usage = "import --data DIR [--db URI] --buyers FILE";
    if (!requireDatabase(args, usage) || !require(args, {QStringLiteral("buyers")}, usage))
        return 2;
    auto db = openExisting(args);
    if (!db)
        return 1;
    const QString file = option(args, QStringLiteral("buyers"));
    // When r.ok is false the file was refused, and r.error says why; otherwise r.added and
    // r.skipped hold the counts.
    const masterdata::TaxUnitImportResult r = masterdata::importTaxUnits(*db, TaxUnitTable::Buyers, file);
    if (!r.ok) {
        std::fprintf(stderr, "无效的数据文件: %s\n%s\n", qPrintable(QDir::toNativeSeparators(file)),
                     qPrintable(r.error));
        return 1;
    }
    // Buyer units that already exist are counted as skipped; they are not changed.
    std::printf("导入操作成功！新增 %d 个购货单位，已有 %d 个未变。\n", r.added, r.skipped);
    return 0;
}

} // namespace admin
