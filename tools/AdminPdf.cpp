// chengyan-admin pdf: a stored approval form through a template into a PDF file.

#include "AdminCommands.h"

#include "cheques/Cheques.h"
#include "data/Clock.h"
#include "data/Database.h"
#include "forms/FormPrinting.h"
#include "printing/Renderer.h"
#include "session/DataFolder.h"
#include "session/Session.h"
#include "session/SilentDialogs.h"

#include <QFileInfo>

#include <cstdio>

namespace admin {

namespace {

// pdf --cheque ID --template gsxjhd|gsxjzd|wcgzphd|wcgzpzd: a cheque of the
// register in the mode of its template, as the window's print commands do.
int chequePdf(const QStringList& args)
{
    const char* usage = "pdf --data DIR [--db URI] --cheque ID --template gsxjhd|gsxjzd|wcgzphd|wcgzpzd [--mm TEXT] "
                        "--out FILE";
    if (!require(args,
                 {QStringLiteral("data"), QStringLiteral("cheque"), QStringLiteral("template"), QStringLiteral("out")},
                 usage))
        return 2;
    // The template key is checked before the ID and before the database is opened; layoutByKey
    // returns null for any key outside the four layouts.
    const cheques::Layout* layout = cheques::layoutByKey(option(args, QStringLiteral("template")));
    if (!layout) {
        std::fprintf(stderr, "支票格式只能是 gsxjhd、gsxjzd、wcgzphd 或 wcgzpzd\n");
        return 2;
    }
    bool ok = false;
    // An ID that is not a number is a usage error with exit code 2.
    const qint64 id = option(args, QStringLiteral("cheque")).toLongLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "--cheque 要给出支票记录的编号\n");
        return 2;
    }
    auto db = openExisting(args);
    if (!db)
        return 1;
    try {
        // An ID with no row in the register exits with 1 rather than producing an empty PDF.
        const std::optional<QVariantMap> row = cheques::ChequeRegister(*db).row(id);
        if (!row) {
            std::fprintf(stderr, "没有编号为 %lld 的支票记录\n", id);
            return 1;
        }
        QString error;
        // --mm is optional and reaches prepare as an empty text when absent; whether the stub is
        // printed comes from the chosen layout.
        const auto pages = cheques::prepare(option(args, QStringLiteral("data")), *layout, *row,
                                            option(args, QStringLiteral("mm")), layout->stub, &error);
        const QString out = option(args, QStringLiteral("out"));
        if (!pages || !report::writePdf(*pages, out, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("已生成: %s\n", qPrintable(out));
    } catch (const DbError& e) {
        std::fprintf(stderr, "数据库错误: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

} // namespace

int pdf(const QStringList& args)
{
    // The bare --cheque flag selects the cheque path even without a value, in which case its own
    // require() then refuses. A cheque is checked before an invoice, so --cheque wins when both
    // are given.
    if (args.contains(QStringLiteral("--cheque")))
        return chequePdf(args);
    // An invoice is chosen only when --invoice has a value; otherwise --form becomes required
    // below.
    if (!option(args, QStringLiteral("invoice")).isEmpty())
        return pdfInvoice(args);
    const char* usage = "pdf --data DIR [--db URI] (--form NUMBER | --invoice CID) --template NAME --out FILE";
    if (!require(args,
                 {QStringLiteral("data"), QStringLiteral("form"), QStringLiteral("template"), QStringLiteral("out")},
                 usage))
        return 2;
    const QString dir = option(args, QStringLiteral("data"));
    const QString server = option(args, QStringLiteral("db"));
    // Only a folder database is checked for existence before the open; a server fails while
    // connecting instead.
    if (server.isEmpty() && !QFileInfo::exists(datafolder::databaseFile(dir))) {
        std::fprintf(stderr, "数据库不存在: %s\n", qPrintable(datafolder::databaseFile(dir)));
        return 1;
    }
    try {
        // Opening only reads: no schema change, no template copied in.
        auto db = server.isEmpty() ? datafolder::openExistingFile(datafolder::databaseFile(dir))
                                   : Database::openPostgres(ServerAddress::parse(server));
        SystemClock clock;
        // FormPrinter's PDF path asks nothing; what it reports goes to standard error.
        SilentDialogs dialogs(SilentDialogs::Messages::Printed);
        // The session is built on the folder even when the data come from a server, so the folder
        // still supplies what the printer reads from it.
        Session session(*db, dir, clock, dialogs);
        FormPrinter printer(session);
        QString error;
        const QString out = option(args, QStringLiteral("out"));
        // The form number is passed on as text and is not parsed here; the printer reports an
        // unknown number through error.
        if (!printer.pdfStoredForm(option(args, QStringLiteral("form")), option(args, QStringLiteral("template")), out,
                                   &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("已生成: %s\n", qPrintable(out));
    } catch (const DbError& e) {
        std::fprintf(stderr, "数据库错误: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

} // namespace admin
