// chengyan-admin backup / restore: the same copies as the program's windows,
// for scheduled jobs (cron).

#include "AdminCommands.h"

#include "data/Database.h"
#include "session/Backup.h"
#include "session/DataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace admin {

namespace {

// Opens the database of a data folder without creating one.
std::unique_ptr<Database> openExisting(const QString& dir)
{
    const QString file = datafolder::databaseFile(dir);
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "数据库不存在: %s\n", qPrintable(QDir::toNativeSeparators(file)));
        return nullptr;
    }
    try {
        return Database::openSqlite(file);
    } catch (const DbError& e) {
        std::fprintf(stderr, "无法打开数据库: %s\n", qPrintable(e.text()));
        return nullptr;
    }
}

int report(const ::backup::Outcome& out, const char* doneText)
{
    if (!out.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(out.message));
        return 1;
    }
    std::printf("%s: %s\n", doneText, qPrintable(QDir::toNativeSeparators(out.file)));
    return 0;
}

} // namespace

int backupData(const QStringList& args)
{
    const char* usage = "backup --data DIR --to FOLDER";
    if (!require(args, {QStringLiteral("data"), QStringLiteral("to")}, usage))
        return 2;
    auto db = openExisting(option(args, QStringLiteral("data")));
    if (!db)
        return 1;
    const QString folder = QDir(option(args, QStringLiteral("to"))).absolutePath();
    return report(::backup::backupTo(*db, folder, QDateTime::currentDateTime()), "数据备份完毕");
}

int restoreData(const QStringList& args)
{
    const char* usage = "restore --data DIR --from FILE";
    if (!require(args, {QStringLiteral("data"), QStringLiteral("from")}, usage))
        return 2;
    const QString dir = QDir(option(args, QStringLiteral("data"))).absolutePath();
    auto db = openExisting(dir);
    if (!db)
        return 1;
    const ::backup::Outcome out = ::backup::restoreFrom(
        *db, dir, QDir(option(args, QStringLiteral("from"))).absolutePath(), QDateTime::currentDateTime());
    if (out.ok())
        std::printf("数据恢复完毕。\n");
    return report(out, "原数据库的安全副本");
}

} // namespace admin
