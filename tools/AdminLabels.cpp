// chengyan-admin labels: barcode labels of a material through sptm.fr3 into a PDF file.

#include "AdminCommands.h"

#include "data/Database.h"
#include "data/Materials.h"
#include "masterdata/BarcodeLabels.h"
#include "printing/Renderer.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace admin {

int labels(const QStringList& args)
{
    const char* usage = "labels --data DIR [--db URI] --code CODE --count N --out FILE.pdf";
    // --db is optional here and only replaces the folder's database; the folder is still needed
    // for the template.
    if (!require(args, {QStringLiteral("data"), QStringLiteral("code"), QStringLiteral("count"), QStringLiteral("out")},
                 usage))
        return 2;
    const QString dir = option(args, QStringLiteral("data"));
    const QString server = option(args, QStringLiteral("db"));
    // The count is parsed before any file is touched, so a bad count is a usage error with exit
    // code 2. count.cells is the number of labels printed.
    const masterdata::LabelCount count = masterdata::parseLabelCount(option(args, QStringLiteral("count")));
    if (!count.refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(count.refusal));
        return 2;
    }
    // Only a folder database is checked for existence; a server is checked when it is opened.
    if (server.isEmpty() && !QFileInfo::exists(datafolder::databaseFile(dir))) {
        std::fprintf(stderr, "数据库不存在: %s\n", qPrintable(datafolder::databaseFile(dir)));
        return 1;
    }
    // The folder's own template; a folder made before the template existed
    // gets the default one.
    QString templateFile = QDir(dir).filePath(masterdata::labelTemplateName());
    // The template is taken from the folder even when --db is given.
    if (!QFileInfo::exists(templateFile))
        templateFile = datafolder::defaultFile(masterdata::labelTemplateName());
    try {
        // Opening only reads: no schema change, no template copied in.
        auto db = server.isEmpty() ? datafolder::openExistingFile(datafolder::databaseFile(dir))
                                   : Database::openPostgres(ServerAddress::parse(server));
        const QString code = option(args, QStringLiteral("code"));
        // byCode can return several materials; only the first is printed.
        const QList<Material> materials = Materials(*db).byCode(code);
        if (materials.isEmpty()) {
            std::fprintf(stderr, "没有商品编号为 %s 的商品\n", qPrintable(code));
            return 1;
        }
        QString error;
        const QString out = option(args, QStringLiteral("out"));
        const auto pages = masterdata::prepareLabels(
            templateFile, masterdata::LabelMaterial::fromRecord(materials.first().values()), count.cells, &error);
        // A failure while preparing the pages or while writing the PDF is reported through the
        // same error text.
        if (!pages || !report::writePdf(*pages, out, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("已生成: %s（%d 个条码）\n", qPrintable(out), count.cells);
    } catch (const DbError& e) {
        std::fprintf(stderr, "数据库错误: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

} // namespace admin
