// chengyan-admin init / check

#include "AdminCommands.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "data/SqliteCopy.h"
#include "session/DataFolder.h"

#include <QFileInfo>

#include <cstdio>

namespace admin {

namespace {

// Long schema updates (the search index of a database with many forms)
// report how far they have come.
void printProgress(int version, qint64 done, qint64 total)
{
    // Progress goes to stderr, so that stdout carries only the final result line of init.
    std::fprintf(stderr, "升级到版本 %d：%lld / %lld\n", version, static_cast<long long>(done),
                 static_cast<long long>(total));
}

// init --db URI: the tables, view, indexes and seeds in an empty server
// database, or the missing migrations of one of ours.
int initServer(const QString& uri)
{
    try {
        const ServerAddress address = ServerAddress::parse(uri);
        auto db = Database::openPostgres(address);
        // A stored version above 0 counts as an existing database of ours. It is read before the
        // migration so that the message can tell a new database from an updated one.
        const bool existed = schema::storedVersion(*db) > 0;
        schema::migrate(*db, printProgress);
        // The version is read again after the migration, so the printed number is the one now
        // stored.
        std::printf("%s: %s (版本 %d)\n", existed ? "已是最新" : "已创建", qPrintable(address.uri()),
                    schema::storedVersion(*db));
    } catch (const DbError& e) {
        std::fprintf(stderr, "初始化失败: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

} // namespace

int init(const QStringList& args)
{
    const QString server = option(args, QStringLiteral("db"));
    // --db without --data initialises the server alone. --db together with --data first prepares
    // the folder and then initialises the server, and no SQLite file is created in that folder.
    if (!server.isEmpty() && option(args, QStringLiteral("data")).isEmpty())
        return initServer(server);
    if (!require(args, {QStringLiteral("data")}, "init --data DIR | init --db URI"))
        return 2;
    const QString dir = option(args, QStringLiteral("data"));
    if (!server.isEmpty()) {
        QString error;
        if (!datafolder::prepare(dir, &error)) {
            std::fprintf(stderr, "初始化失败: %s\n", qPrintable(error));
            return 1;
        }
        return initServer(server);
    }
    // This is checked before datafolder::open, so the message can say whether the folder's
    // database was created or only updated.
    const bool existed = QFileInfo::exists(datafolder::databaseFile(dir));
    try {
        auto db = datafolder::open(dir, QString(), {}, printProgress);
        std::printf("%s: %s (版本 %d)\n", existed ? "已是最新" : "已创建", qPrintable(db->filePath()),
                    schema::storedVersion(*db));
    } catch (const DbError& e) {
        std::fprintf(stderr, "初始化失败: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

int check(const QStringList& args)
{
    const QString server = option(args, QStringLiteral("db"));
    // With --db given, --data is not required, and the server is checked instead of any folder.
    if (server.isEmpty() && !require(args, {QStringLiteral("data")}, "check --data DIR | check --db URI"))
        return 2;
    // For a server, this label is replaced by address.uri() once the URI parses; a URI that fails
    // to parse is reported under the placeholder label.
    QString file = server.isEmpty() ? datafolder::databaseFile(option(args, QStringLiteral("data")))
                                    : QStringLiteral("postgresql://");
    // A missing folder database returns 1 before any open, so the check never creates a file.
    if (server.isEmpty() && !QFileInfo::exists(file)) {
        std::fprintf(stderr, "数据库不存在: %s\n", qPrintable(file));
        return 1;
    }
    QStringList problems;
    // A failure of the disk says nothing about the database on it.
    QString diskFault;
    try {
        std::unique_ptr<Database> db;
        if (server.isEmpty()) {
            // A file that is not a database is raised as NotDatabase, so it lands among the
            // problems and is not treated as a disk fault.
            if (const QString problem = sqlitecopy::fileProblem(file); !problem.isEmpty())
                throw DbError(problem, DbError::Kind::NotDatabase);
            // A check only reads: it works on a full disk as well.
            db = datafolder::openForReading(file);
            // openForReading can return null; the file is then opened directly in ReadOnly mode.
            if (!db)
                db = Database::openSqlite(file, Database::Access::ReadOnly);
        } else {
            const ServerAddress address = ServerAddress::parse(server);
            file = address.uri();
            db = Database::openPostgres(address);
        }
        problems = schema::check(*db);
        // Disk trouble that schema::check itself reports is moved into diskFault; if several such
        // problems appear, the last one is kept. The disk-fault branch below returns before the
        // problem list is printed.
        for (const QString& p : problems)
            if (p.contains(QLatin1String("磁盘已满")) || p.contains(QLatin1String("磁盘读写出错")))
                diskFault = p;
    } catch (const DbError& e) {
        // Only the DiskFull and DiskError kinds count as disk faults; every other DbError is
        // listed as a problem with the database.
        if (e.kind() == DbError::Kind::DiskFull || e.kind() == DbError::Kind::DiskError)
            diskFault = e.text();
        else
            problems << e.text();
    }
    // Free space is looked up only for a folder database, in the folder that holds the file. It
    // picks the wording: a disk fault while space remains is reported as a read/write error.
    const bool full = server.isEmpty() && datafolder::diskFull(QFileInfo(file).absolutePath());
    if (!diskFault.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n这是磁盘的问题，不说明数据库已损坏。%s\n",
                     full ? "磁盘已满，无法检查数据库" : "磁盘读写出错，无法检查数据库", qPrintable(file),
                     full ? "请腾出磁盘空间后再检查。" : "");
        std::fprintf(stderr, "  %s\n", qPrintable(diskFault));
        return 1;
    }
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "数据库有问题: %s\n", qPrintable(file));
        for (const QString& p : problems)
            std::fprintf(stderr, "  %s\n", qPrintable(p));
        return 1;
    }
    // A sound database on a full disk still exits with 0, but the user is warned that the program
    // can only open it read-only.
    if (full)
        std::fprintf(stderr, "警告: 磁盘已满：%s 所在的磁盘没有空间了，程序只能以只读方式打开数据库。\n",
                     qPrintable(file));
    std::printf("数据库完好: %s\n", qPrintable(file));
    return 0;
}

} // namespace admin
