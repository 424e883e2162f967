#include "session/DataFolder.h"

#include <sys/stat.h>

#include "data/Database.h"
#include "data/Schema.h"
#include "data/SqliteCopy.h"
#include "session/Backup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>

namespace datafolder {

QString defaultPath()
{
    const QString env = qEnvironmentVariable("CHENGYAN_DATA");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir::homePath() + QStringLiteral("/.local/share/chengyan");
}

QString databaseFile(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("trfp.mdb"));
}

QString backupRoot(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("数据备份"));
}

QString dayFolder(const QString& dir, const QDate& day)
{
    return QDir(backupRoot(dir)).filePath(day.toString(QStringLiteral("yyyyMMdd")));
}

QString serverSettingsFile(const QString& dir)
{
    return QDir(dir).filePath(QStringLiteral("database.ini"));
}

QString upgradeFolder(const QString& dir, const QDateTime& now)
{
    return QDir(backupRoot(dir)).filePath(QStringLiteral("升级前") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

QString configuredServer(const QString& dir)
{
    const QString file = serverSettingsFile(dir);
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    // Settings that cannot be read must not quietly turn into "no server":
    // the folder's own trfp.mdb would then stand in for the shop's data.
    const auto unreadable = [&](const QString& why) {
        return DbError(QStringLiteral("无法读取数据库设置文件 %1：%2\n程序没有打开任何数据库。")
                           .arg(QDir::toNativeSeparators(file), why));
    };
    QFile probe(file);
    if (!info.isFile() || !probe.open(QIODevice::ReadOnly))
        throw unreadable(info.isFile() ? probe.errorString() : QStringLiteral("不是文件"));
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        throw unreadable(QStringLiteral("格式不对"));
    return settings.value(QStringLiteral("server")).toString().trimmed();
}

QString defaultsDir()
{
    // Without an application object (a bare test harness), the running
    // executable tells where the program lies.
    const QString programDir = QCoreApplication::instance()
                                   ? QCoreApplication::applicationDirPath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir::cleanPath(programDir + QStringLiteral("/../share/chengyan"));
}

QString defaultFile(const QString& name)
{
    return QDir(defaultsDir()).filePath(name);
}

namespace {

// The shop edits its copy, and only its owner reads it (the installed
// defaults may be read-only and readable by everyone).
void copyDefault(const QString& src, const QString& target)
{
    if (QFile::copy(src, target))
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QString templateFile(const QString& dir, const QString& name)
{
    const QString file = QDir(dir).filePath(name);
    if (!QFileInfo::exists(file))
        copyDefault(defaultFile(name), file);
    return file;
}

bool prepare(const QString& dir, QString* error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("无法创建数据文件夹 %1").arg(dir);
        return false;
    }
    const QString defaults = defaultsDir();
    if (!QFileInfo(defaults).isDir()) {
        if (error)
            *error = QStringLiteral("找不到默认模板文件夹 %1：程序没有安装完整，请重新安装。")
                         .arg(QDir::toNativeSeparators(defaults));
        return false;
    }
    QDirIterator it(defaults, QDir::Files);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString target = QDir(dir).filePath(QFileInfo(src).fileName());
        if (!QFileInfo::exists(target))
            copyDefault(src, target);
    }
    return true;
}

namespace {

std::unique_ptr<Database> connect(ServerAddress address, const PasswordPrompt& askPassword)
{
    for (int attempt = 0;; ++attempt) {
        try {
            return Database::openPostgres(address);
        } catch (const DbError& e) {
            if (e.kind() != DbError::Kind::Password || !askPassword || attempt >= kPasswordAttempts)
                throw;
            const std::optional<QString> typed = askPassword(address, attempt > 0);
            if (!typed)
                throw;
            address.password = *typed;
        }
    }
}

// Below this many free bytes a disk counts as full: SQLite cannot even set up
// its shared-memory and log files for a connection.
constexpr qint64 kFullBelowBytes = 1024 * 1024;

// A folder that was in use before: it keeps the backups of a database.
bool usedBefore(const QString& dir)
{
    return QFileInfo(backupRoot(dir)).isDir();
}

// Before a database of an older schema is brought up to date, a copy of it
// as it was goes into the data folder's 数据备份/升级前yyyyMMdd-HHmmss: a
// shop that must go back to the older program still has its data. The
// database is not touched when the copy cannot be made.
void keepCopyBeforeUpgrade(const Database& db, const QString& dir)
{
    const int stored = schema::storedVersion(db);
    if (stored == 0 || stored >= schema::currentVersion())
        return;
    const QString folder = upgradeFolder(dir, QDateTime::currentDateTime());
    const backup::Outcome copy = backup::copyDatabase(db, folder);
    if (!copy.ok())
        throw DbError(QStringLiteral("数据库是旧版本（数据库版本 %1，本程序为 %2），升级前无法保存它的安全副本，"
                                     "没有升级：\n%3")
                          .arg(stored)
                          .arg(schema::currentVersion())
                          .arg(copy.message));
}

// Opens the SQLite database `file` (creating it when missing), brought to
// this build's schema when `migrate`.
std::unique_ptr<Database> openFile(const QString& file, bool migrate, const schema::MigrationProgress& progress = {})
{
    const QString dir = QFileInfo(file).absolutePath();
    const QString shownFile = QDir::toNativeSeparators(file);
    const bool existed = QFileInfo::exists(file);
    try {
        std::unique_ptr<Database> db = Database::openSqlite(file);
        if (migrate) {
            keepCopyBeforeUpgrade(*db, dir);
            schema::migrate(*db, progress);
        } else
            schema::storedVersion(*db);
        return db;
    } catch (const DbError& e) {
        // A database that cannot be written is still read: the shop sees its
        // data, and every save is refused with a message.
        const bool full = e.kind() == DbError::Kind::DiskFull || diskFull(dir);
        const bool unwritable = full || e.kind() == DbError::Kind::DiskError || e.kind() == DbError::Kind::ReadOnly ||
                                !QFileInfo(dir).isWritable() || (existed && !QFileInfo(file).isWritable());
        if (existed && unwritable) {
            const QString why =
                full ? QStringLiteral("磁盘已满：数据库 %1 只能以只读方式打开。").arg(shownFile)
                     : QStringLiteral("数据文件夹不能写入：数据库 %1 只能以只读方式打开。").arg(shownFile);
            std::unique_ptr<Database> db = openForReading(file);
            // Its schema cannot be brought up to date without writing.
            if (db && schema::storedVersion(*db) == schema::currentVersion()) {
                db->setReadOnlyReason(why);
                return db;
            }
        }
        if (!existed && !full && !QFileInfo(dir).isWritable())
            throw DbError(QStringLiteral("无法打开数据库 %1：数据文件夹不能写入，无法在其中新建数据库。\n（%2）")
                              .arg(shownFile, e.text()),
                          e.kind());
        if (full)
            throw DbError(
                QStringLiteral("磁盘已满：无法打开数据库 %1，请腾出磁盘空间后再试。\n（%2）").arg(shownFile, e.text()),
                DbError::Kind::DiskFull);
        throw DbError(QStringLiteral("无法打开数据库 %1：%2").arg(shownFile, e.text()), e.kind());
    }
}

} // namespace

std::unique_ptr<Database> openForReading(const QString& file)
{
    const auto attempt = [&](Database::Access access) -> std::unique_ptr<Database> {
        try {
            std::unique_ptr<Database> db = Database::openSqlite(file, access);
            // The first read sets up SQLite's shared memory, or fails to.
            db->execRaw(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
            return db;
        } catch (const DbError&) {
            return nullptr;
        }
    };
    if (std::unique_ptr<Database> db = attempt(Database::Access::ReadOnly))
        return db;
    // A full disk cannot hold SQLite's shared-memory file. Without a log of
    // changes beside it, the file alone is the whole database, and no other
    // program can write to it while the disk stays full.
    const QFileInfo log(file + QStringLiteral("-wal"));
    if (log.exists() && log.size() > 0)
        return nullptr;
    return attempt(Database::Access::ReadOnlyUnshared);
}

bool diskFull(const QString& dir)
{
    const QStorageInfo disk(dir);
    return disk.isValid() && disk.bytesAvailable() < kFullBelowBytes;
}

std::unique_ptr<Database> open(const QString& dir, const QString& given, const PasswordPrompt& askPassword,
                               const std::function<void(int, qint64, qint64)>& progress)
{
    const QString server = given.isEmpty() ? configuredServer(dir) : given;
    const QString file = databaseFile(dir);
    const QString shownFile = QDir::toNativeSeparators(file);
    if (server.isEmpty() && !QFileInfo::exists(file) && usedBefore(dir))
        throw DbError(QStringLiteral("数据文件夹 %1 中没有数据库 trfp.mdb，但有数据备份：数据库可能被移走或删除了。\n"
                                     "为免用一个空数据库代替原有的资料，程序没有新建数据库。请把数据库放回，"
                                     "或从 数据备份 中恢复。")
                          .arg(QDir::toNativeSeparators(dir)));
    if (server.isEmpty()) {
        if (const QString problem = sqlitecopy::fileProblem(file); !problem.isEmpty())
            throw DbError(
                QStringLiteral("无法打开数据库 %1：%2\n程序没有改动这个文件。请从备份恢复。").arg(shownFile, problem),
                DbError::Kind::NotDatabase);
    }
    QString error;
    if (!prepare(dir, &error))
        throw DbError(error);
    if (!server.isEmpty()) {
        const ServerAddress address = ServerAddress::parse(server);
        std::unique_ptr<Database> db = connect(address, askPassword);
        try {
            keepCopyBeforeUpgrade(*db, dir);
            schema::migrate(*db, progress);
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("无法打开数据库 %1：%2").arg(address.uri(), e.text()));
        }
        return db;
    }
    return openFile(file, true, progress);
}

std::unique_ptr<Database> openExistingFile(const QString& file)
{
    return openFile(file, false);
}

QString readOnlyNotice(const Database& db)
{
    if (!db.isReadOnly())
        return {};
    return db.readOnlyReason() +
           QStringLiteral("\n可以查看资料，但不能保存任何修改（开单、保存、导入、恢复都不会进行）。"
                          "腾出磁盘空间或改正文件夹的权限后，请重新启动程序。");
}

QString prepareDayFolder(const QString& dir, const QDate& day)
{
    const QString folder = dayFolder(dir, day);
    QDir().mkpath(folder);
    return folder;
}

void keepNewFilesPrivate()
{
    ::umask(S_IRWXG | S_IRWXO);
}

} // namespace datafolder
