// chengyan-admin import / export --materials: the materials price list from
// and into Excel workbooks, for shops that script their data.

#include "AdminCommands.h"

#include "data/Database.h"
#include "masterdata/MaterialsImport.h"
#include "masterdata/MaterialsList.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace admin {

int importMaterials(const QStringList& args)
{
    // --buyers takes precedence: when it is given, importBuyers runs even if --materials is given
    // too.
    if (!option(args, QStringLiteral("buyers")).isEmpty())
        return importBuyers(args);
    const char* usage = "import --data DIR [--db URI] (--materials FILE | --buyers FILE)";
    if (!requireDatabase(args, usage) || !require(args, {QStringLiteral("materials")}, usage))
        return 2;
    auto db = openExisting(args);
    if (!db)
        return 1;
    const QString file = option(args, QStringLiteral("materials"));
    try {
        // The importer is given the tool's name and the current time to record with the import.
        const MaterialsImport::Result r =
            MaterialsImport::run(*db, file, {QStringLiteral("chengyan-admin"), QDateTime::currentDateTime()});
        // The window shows its texts with \r between lines; a terminal wants \n.
        const QString text = r.reportText().replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // r.ok false means the whole file was refused; the report goes to stderr together with the
        // file path.
        if (!r.ok) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(text), qPrintable(QDir::toNativeSeparators(file)));
            return 1;
        }
        std::printf("%s\n", qPrintable(text));
        // The report goes to stdout, but if any row was refused the exit code is still 1, so a
        // script can notice a partial import.
        return r.refused.isEmpty() ? 0 : 1;
    } catch (const DbError& e) {
        std::fprintf(stderr, "数据库错误: %s\n", qPrintable(e.text()));
        return 1;
    }
}

int exportMaterials(const QStringList& args)
{
    const char* usage = "export --data DIR [--db URI] --materials FILE.xlsx";
    if (!requireDatabase(args, usage) || !require(args, {QStringLiteral("materials")}, usage))
        return 2;
    const QString file = option(args, QStringLiteral("materials"));
    // The extension is compared case-insensitively and before the database is opened, so a wrong
    // name exits with 2 without touching the database.
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) {
        std::fprintf(stderr, "导出文件须以 .xlsx 结尾: %s\n", qPrintable(file));
        return 2;
    }
    auto db = openExisting(args);
    if (!db)
        return 1;
    try {
        qint64 rows = 0;
        const spreadsheet::ExportResult r =
            materialslist::exportListTo(*db, QString(), file, -1, [&](qint64 done, qint64) {
                rows = done;
                return true;
            });
        if (!r.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
            return 1;
        }
        std::printf("已导出 %lld 个材料: %s\n", static_cast<long long>(rows),
                    qPrintable(QDir::toNativeSeparators(r.file)));
        return 0;
    } catch (const DbError& e) {
        std::fprintf(stderr, "数据库错误: %s\n", qPrintable(e.text()));
        return 1;
    }
}

} // namespace admin
