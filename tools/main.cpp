// chengyan-admin: command-line tasks on a data folder (create, check, back up,
// restore, print a form, barcode labels or a report, export a report or the
// materials list, import materials),
// for set-up and scheduled jobs.

#include "AdminCommands.h"
#include "data/Version.h"
#include "session/DataFolder.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace admin {

// Returns the argument right after the first exact "--name"; for example, with args ["--data",
// "/srv"], option(args, "data") gives "/srv". It returns an empty string if the flag is absent or
// is the last argument.
QString option(const QStringList& args, const QString& name)
{
    const int i = args.indexOf(QStringLiteral("--") + name);
    return (i >= 0 && i + 1 < args.size()) ? args[i + 1] : QString();
}

// Checks names in order and reports only the first missing one, with the command's usage line. A
// flag whose value is an empty string also counts as missing. An empty name list passes.
bool require(const QStringList& args, const QStringList& names, const char* usage)
{
    for (const QString& n : names) {
        if (option(args, n).isEmpty()) {
            std::fprintf(stderr, "缺少 --%s\n用法: chengyan-admin %s\n", qPrintable(n), usage);
            return false;
        }
    }
    return true;
}

namespace {

int printVersion(const QStringList&)
{
    std::printf("chengyan-admin %s\n", qPrintable(version::text(version::sourceRevision())));
    return 0;
}

// main matches the command word exactly against each entry's name field, and usage() prints the
// usage strings in this order.
const Command kCommands[] = {
    {"--version", "--version", printVersion},
    {"init", "init --data DIR | init --db postgresql://USER@HOST:PORT/DBNAME", init},
    {"check", "check --data DIR | check --db postgresql://USER@HOST:PORT/DBNAME", check},
    {"backup", "backup --data DIR [--to FOLDER] [--keep DAYS] | backup --db URI --to FOLDER", backupData},
    {"restore", "restore --data DIR | --db URI --from FILE [--disconnect]", restoreData},
    {"copy", "copy --from-data DIR --to postgresql://USER@HOST:PORT/DBNAME | copy --from URI --to-data DIR",
     copyDatabase},
    {"pdf",
     "pdf --data DIR [--db URI] ((--form NUMBER | --invoice CID) --template NAME | --cheque ID --template "
     "gsxjhd|gsxjzd|wcgzphd|wcgzpzd [--mm TEXT]) --out FILE",
     pdf},
    {"labels", "labels --data DIR [--db URI] --code CODE --count N --out FILE.pdf", labels},
    {"import", "import --data DIR [--db URI] (--materials FILE | --buyers FILE)", importMaterials},
    {"export", "export --data DIR [--db URI] --materials FILE.xlsx", exportMaterials},
    {"report",
     "report --data DIR [--db URI] --name 出版对账单 [--from DATE --to DATE] [--month YYYY-MM] [--category TEXT] "
     "[--department TEXT] [--customer TEXT] [--vehicle TEXT] [--salesperson TEXT] [--product TEXT] [--status TEXT] "
     "(--pdf FILE | --xlsx FILE)",
     report},
};

// Lists every command's usage and returns exit code 2, which main also uses for no command or an
// unknown one.
int usage()
{
    std::fprintf(stderr, "用法:\n");
    for (const Command& c : kCommands)
        std::fprintf(stderr, "  chengyan-admin %s\n", c.usage);
    return 2;
}

} // namespace
} // namespace admin

int main(int argc, char* argv[])
{
    // Rendering (PDF) needs a GUI application, but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable is read when the application is constructed, so the offscreen default
    // above must be set before this line.
    QGuiApplication app(argc, argv);
    // Called before any command runs, so it applies to every file the commands create.
    datafolder::keepNewFilesPrivate();
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return admin::usage();
    // Removes the command word so each handler receives only its options.
    const QString name = args.takeFirst();
    for (const admin::Command& c : admin::kCommands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    // The name must match exactly; prefixes or other casings are rejected here.
    std::fprintf(stderr, "未知命令: %s\n", qPrintable(name));
    return admin::usage();
}
