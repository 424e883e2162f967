// chengyan-admin pdf: a stored approval form through a template into a PDF file.

#include "AdminCommands.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "forms/FormPrinting.h"
#include "session/DataFolder.h"
#include "session/Session.h"
#include "session/SilentDialogs.h"

#include <QFileInfo>

#include <cstdio>

namespace admin {

int pdf(const QStringList& args)
{
    if (!option(args, QStringLiteral("invoice")).isEmpty())
        return pdfInvoice(args);
    const char* usage = "pdf --data DIR [--db URI] (--form NUMBER | --invoice CID) --template NAME --out FILE";
    if (!require(args,
                 {QStringLiteral("data"), QStringLiteral("form"), QStringLiteral("template"), QStringLiteral("out")},
                 usage))
        return 2;
    const QString dir = option(args, QStringLiteral("data"));
    const QString server = option(args, QStringLiteral("db"));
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
        Session session(*db, dir, clock, dialogs);
        FormPrinter printer(session);
        QString error;
        const QString out = option(args, QStringLiteral("out"));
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
