#include "session/DataFolder.h"

#include <sys/stat.h>

#include "data/Database.h"
#include "data/Schema.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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

QString configuredServer(const QString& dir)
{
    const QString file = serverSettingsFile(dir);
    if (!QFileInfo::exists(file))
        return {};
    return QSettings(file, QSettings::IniFormat).value(QStringLiteral("server")).toString().trimmed();
}

bool prepare(const QString& dir, QString* error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("无法创建数据文件夹 %1").arg(dir);
        return false;
    }
    // Default templates and documents are compiled into the program.
    QDirIterator it(QStringLiteral(":/templates"), QDir::Files);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString target = QDir(dir).filePath(QFileInfo(src).fileName());
        if (QFileInfo::exists(target))
            continue;
        // Copied from the program's resources, which are read-only; the shop
        // edits its copy, and only its owner reads it.
        if (QFile::copy(src, target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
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

} // namespace

std::unique_ptr<Database> open(const QString& dir, const QString& given, const PasswordPrompt& askPassword)
{
    const QString server = given.isEmpty() ? configuredServer(dir) : given;
    QString error;
    if (!prepare(dir, &error))
        throw DbError(error);
    if (!server.isEmpty()) {
        const ServerAddress address = ServerAddress::parse(server);
        std::unique_ptr<Database> db = connect(address, askPassword);
        try {
            schema::migrate(*db);
        } catch (const DbError& e) {
            throw DbError(QStringLiteral("无法打开数据库 %1：%2").arg(address.uri(), e.text()));
        }
        return db;
    }
    const QString file = databaseFile(dir);
    try {
        std::unique_ptr<Database> db = Database::openSqlite(file);
        schema::migrate(*db);
        return db;
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("无法打开数据库 %1：%2").arg(QDir::toNativeSeparators(file), e.text()));
    }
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
