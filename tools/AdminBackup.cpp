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

// Opens the database that --db names, or else that of the data folder --data
// (its server when database.ini names one), without creating one.
std::unique_ptr<Database> openExisting(const QStringList& args)
{
    const QString dir = option(args, QStringLiteral("data"));
    QString server = option(args, QStringLiteral("db"));
    try {
        // --db wins; only without it is the data folder asked for a configured server.
        if (server.isEmpty() && !dir.isEmpty())
            server = datafolder::configuredServer(dir);
        // A server address opens Postgres; otherwise the database file inside the data folder is
        // used.
        if (!server.isEmpty())
            return Database::openPostgres(ServerAddress::parse(server));
        const QString file = datafolder::databaseFile(dir);
        // Checking that the file exists first means no new file is created, and the error names
        // the missing path.
        if (!QFileInfo::exists(file)) {
            std::fprintf(stderr, "数据库不存在: %s\n", qPrintable(QDir::toNativeSeparators(file)));
            return nullptr;
        }
        return datafolder::openExistingFile(file);
    } catch (const DbError& e) {
        // A DbError thrown anywhere in the try block prints its text and returns null; callers
        // turn that into exit code 1.
        std::fprintf(stderr, "无法打开数据库: %s\n", qPrintable(e.text()));
        return nullptr;
    }
}

// With --db no other option is needed; otherwise require checks for --data and reports the usage
// text.
bool requireDatabase(const QStringList& args, const char* usage)
{
    if (option(args, QStringLiteral("db")).isEmpty())
        return require(args, {QStringLiteral("data")}, usage);
    return true;
}

namespace {

// On failure, prints the message and returns 1. On success, prints doneText with the file, and
// prints any warning to stderr while still returning 0.
int report(const ::backup::Outcome& out, const char* doneText)
{
    if (!out.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(out.message));
        return 1;
    }
    std::printf("%s: %s\n", doneText, qPrintable(QDir::toNativeSeparators(out.file)));
    if (!out.warning.isEmpty())
        std::fprintf(stderr, "警告: %s\n", qPrintable(out.warning));
    return 0;
}

} // namespace

int backupData(const QStringList& args)
{
    const char* usage = "backup --data DIR [--to FOLDER] [--keep DAYS] | backup --db URI --to FOLDER";
    if (!requireDatabase(args, usage))
        return 2;
    const QString dir = option(args, QStringLiteral("data"));
    // Without --to: the data folder's day folder, as the program's own copy at
    // close; only there are old copies removed (--keep).
    if (dir.isEmpty() && !require(args, {QStringLiteral("to")}, usage))
        return 2;
    const QString keepText = option(args, QStringLiteral("keep"));
    bool keepOk = true;
    // An empty --keep gives 0, meaning no pruning. "abc" fails toInt, "0" is below 1, and any
    // --keep together with --to is rejected with exit code 2.
    const int keepDays = keepText.isEmpty() ? 0 : keepText.toInt(&keepOk);
    if (!keepOk || (!keepText.isEmpty() && keepDays < 1) ||
        (keepDays > 0 && !option(args, QStringLiteral("to")).isEmpty())) {
        std::fprintf(
            stderr,
            "--keep 需要一个正整数（保留最近几天的备份），且只用于数据文件夹的 数据备份\n用法: chengyan-admin %s\n",
            usage);
        return 2;
    }
    // The database is opened only after all argument checks pass, so bad usage returns 2 without
    // touching it.
    auto db = openExisting(args);
    if (!db)
        return 1;
    const QDateTime now = QDateTime::currentDateTime();
    const QString to = option(args, QStringLiteral("to"));
    const QString folder = to.isEmpty() ? datafolder::prepareDayFolder(dir, now.date()) : QDir(to).absolutePath();
    const int code = report(::backup::backupTo(*db, folder, now), "数据备份完毕");
    // Old copies are removed only after a successful backup and when keepDays > 0; a failed backup
    // never deletes anything.
    if (code != 0 || keepDays == 0)
        return code;
    QString error;
    // Each deleted folder is printed. A non-empty error turns the exit code into 1 even though the
    // new backup succeeded.
    for (const QString& old : ::backup::removeOldDayFolders(dir, now.date(), keepDays, &error))
        std::printf("已删除旧的备份: %s\n", qPrintable(QDir::toNativeSeparators(old)));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

int restoreData(const QStringList& args)
{
    const char* usage = "restore --data DIR | --db URI --from FILE [--disconnect]";
    if (!requireDatabase(args, usage) || !require(args, {QStringLiteral("from")}, usage))
        return 2;
    auto db = openExisting(args);
    if (!db)
        return 1;
    // A relative --from path is resolved against the current directory.
    const QString file = QDir(option(args, QStringLiteral("from"))).absolutePath();
    const QDateTime now = QDateTime::currentDateTime();
    // openExisting gives an empty file path only for a server database, so this branch restores
    // through restoreServer.
    if (db->filePath().isEmpty()) {
        // Without --disconnect, the restore uses OtherDesks::Refuse.
        const auto desks = args.contains(QStringLiteral("--disconnect")) ? ::backup::OtherDesks::Disconnect
                                                                         : ::backup::OtherDesks::Refuse;
        const ::backup::Outcome out = ::backup::restoreServer(*db, file, now, desks);
        if (out.ok())
            std::printf("数据恢复完毕。\n");
        return report(out, "原数据库保留为");
    }
    // Reached only when --data was given, since --db always opens a server database.
    const QString dir = QDir(option(args, QStringLiteral("data"))).absolutePath();
    const ::backup::Outcome out = ::backup::restoreFrom(*db, dir, file, now);
    if (out.ok())
        std::printf("数据恢复完毕。\n");
    return report(out, "原数据库的安全副本");
}

} // namespace admin
