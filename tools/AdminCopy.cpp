// chengyan-admin copy: moving a shop between its data folder's SQLite file
// and a server database.

#include "AdminCommands.h"

#include "data/BackendCopy.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SqliteCopy.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace admin {

namespace {

// One usage line serves both directions: copyDatabase prints it when --from-data and --from are
// both given or both absent, and require() prints it when the matching --to or --to-data is
// missing.
constexpr const char* kUsage = "copy --from-data DIR --to URI | copy --from URI --to-data DIR";

// Brings a source of an older version up to date, as the program does when it
// opens one, and refuses one that is not sound.
void prepareSource(const Database& source)
{
    // Only a version between 1 and the current one is migrated; a stored version of 0, or one at
    // or above the current version, is left as it is for schema::check to judge.
    const int version = schema::storedVersion(source);
    if (version > 0 && version < schema::currentVersion()) {
        schema::migrate(source);
        std::printf("来源数据库已升级到版本 %d\n", schema::currentVersion());
    }
    // The check runs after the migration, so an old but sound source passes. Any problem becomes a
    // DbError, which both directions catch and report as a failed copy.
    const QStringList problems = schema::check(source);
    if (!problems.isEmpty())
        throw DbError(QStringLiteral("来源数据库有问题：\n  %1").arg(problems.join(QStringLiteral("\n  "))));
}

void printTable(const backendcopy::Progress& p)
{
    // Progress can arrive while a table is still being copied; only finished tables print, one
    // line each, with their final row count.
    if (p.tableDone)
        std::printf("  %s: %lld 行\n", qPrintable(p.table), static_cast<long long>(p.rows));
}

void printCheck(const std::vector<backendcopy::TableCheck>& checks)
{
    // The totals add up all tables: rows as qint64, and columns as the count of summed numeric
    // columns. For example, tables with 10 and 5 rows and 3 and 0 summed columns print 2 tables,
    // 15 rows and 3 columns.
    qint64 rows = 0;
    int columns = 0;
    for (const backendcopy::TableCheck& c : checks) {
        rows += c.rows;
        columns += int(c.summedColumns.size());
    }
    std::printf("核对无误: %d 个数据表共 %lld 行，行数和 %d 个数值栏目的合计两边一致\n", int(checks.size()),
                static_cast<long long>(rows), columns);
}

int toServer(const QString& dir, const QString& uri)
{
    const QString file = datafolder::databaseFile(dir);
    // A missing file is reported before anything is opened, so no empty SQLite file is left
    // behind.
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "数据库不存在: %s\n", qPrintable(QDir::toNativeSeparators(file)));
        return 1;
    }
    try {
        const ServerAddress address = ServerAddress::parse(uri);
        auto source = Database::openSqlite(file);
        // The source is prepared before the server is opened, so a refused source never touches
        // the target.
        prepareSource(*source);
        auto target = Database::openPostgres(address);
        // The target's tables are created or brought up to date first, so that backendcopy::copy
        // has a schema to fill.
        schema::migrate(*target);
        std::printf("复制 %s 到 %s\n", qPrintable(QDir::toNativeSeparators(file)), qPrintable(address.uri()));
        printCheck(backendcopy::copy(*source, *target, printTable));
        // The data folder is not switched to the server here; the user is only told which settings
        // line to add.
        std::printf("复制完毕。要让数据文件夹使用服务器数据库，在 %s 中写一行 server=%s\n",
                    qPrintable(QDir::toNativeSeparators(datafolder::serverSettingsFile(dir))),
                    qPrintable(address.uri()));
    } catch (const DbError& e) {
        std::fprintf(stderr, "复制失败: %s\n目标数据库没有写入任何数据。\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

int toDataFolder(const QString& uri, const QString& dir)
{
    QString error;
    // The folder must be usable before anything is copied; prepare's error text is printed as it
    // is.
    if (!datafolder::prepare(dir, &error)) {
        std::fprintf(stderr, "复制失败: %s\n", qPrintable(error));
        return 1;
    }
    const QString file = datafolder::databaseFile(dir);
    // This is recorded before openSqlite, which may create the file. It decides whether a failed
    // copy removes the file, and which of the two closing messages is printed.
    const bool existed = QFileInfo::exists(file);
    try {
        const ServerAddress address = ServerAddress::parse(uri);
        auto source = Database::openPostgres(address);
        prepareSource(*source);
        std::unique_ptr<Database> target;
        // Only failures on the target side reach this inner catch. A source failure is thrown
        // before the target file is opened, so it goes straight to the outer catch.
        try {
            target = Database::openSqlite(file);
            schema::migrate(*target);
            std::printf("复制 %s 到 %s\n", qPrintable(address.uri()), qPrintable(QDir::toNativeSeparators(file)));
            printCheck(backendcopy::copy(*source, *target, printTable));
        } catch (const DbError&) {
            // A database file this command created goes again with the failed copy.
            target.reset();
            if (!existed)
                sqlitecopy::removeWithSideFiles(file);
            // The error is rethrown so that the outer catch prints the one failure message and
            // returns 1.
            throw;
        }
    } catch (const DbError& e) {
        std::fprintf(stderr, "复制失败: %s\n%s\n", qPrintable(e.text()),
                     existed ? "数据文件夹的数据库没有写入任何数据。" : "没有留下数据库文件。");
        return 1;
    }
    std::printf("复制完毕。\n");
    // A settings file that cannot be read must not turn a finished copy into a failure, so its
    // DbError is swallowed and the notice is simply skipped.
    bool namesServer = false;
    try {
        namesServer = !datafolder::configuredServer(dir).isEmpty();
    } catch (const DbError&) {
        // Unreadable settings name no server the notice could speak of.
    }
    if (namesServer)
        std::printf("注意: %s 仍指向服务器数据库；删去其中的 server 一行后，程序才使用 trfp.mdb。\n",
                    qPrintable(QDir::toNativeSeparators(datafolder::serverSettingsFile(dir))));
    return 0;
}

} // namespace

int copyDatabase(const QStringList& args)
{
    const QString fromData = option(args, QStringLiteral("from-data"));
    const QString from = option(args, QStringLiteral("from"));
    // Exactly one source must be named. Both --from-data and --from together, or neither of them,
    // falls through to the usage error with exit code 2.
    if (!fromData.isEmpty() && from.isEmpty()) {
        if (!require(args, {QStringLiteral("to")}, kUsage))
            return 2;
        return toServer(fromData, option(args, QStringLiteral("to")));
    }
    if (!from.isEmpty() && fromData.isEmpty()) {
        if (!require(args, {QStringLiteral("to-data")}, kUsage))
            return 2;
        return toDataFolder(from, option(args, QStringLiteral("to-data")));
    }
    std::fprintf(stderr, "需要 --from-data 或 --from 之一\n用法: chengyan-admin %s\n", kUsage);
    return 2;
}

} // namespace admin
