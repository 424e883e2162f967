#include "session/Backup.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "session/DataFolder.h"
#include "session/DialogService.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QUuid>

#include <sqlite3.h>

#include <filesystem>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif
#include <system_error>

namespace backup {

namespace {

const QString kDbName = QStringLiteral("trfp.mdb");

// How long a step waits in total for a writer that holds the database.
constexpr int kBusyWaitMs = 15000;

std::filesystem::path fsPath(const QString& file)
{
    const QByteArray utf8 = file.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), static_cast<size_t>(utf8.size())));
}

// The side files SQLite keeps beside a database file.
void removeSideFiles(const QString& file)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
}

void removeWithSideFiles(const QString& file)
{
    QFile::remove(file);
    removeSideFiles(file);
}

// Renames `from` over `to`, replacing it in one step.
bool replaceFile(const QString& from, const QString& to, QString* error)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec) {
        *error = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    return true;
}

QString tempNameBeside(const QString& target)
{
    return target + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Waits until the file's data is on the disk, so that a rename never exposes
// a file whose content a power failure could still lose.
bool syncToDisk(const QString& file)
{
#ifdef Q_OS_WIN
    const int fd = ::_wopen(reinterpret_cast<const wchar_t*>(file.utf16()), _O_RDWR | _O_BINARY);
    if (fd < 0)
        return false;
    const bool ok = ::_commit(fd) == 0;
    ::_close(fd);
#else
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
#endif
    return ok;
}

QString sqliteText(sqlite3* h, int rc)
{
    const char* msg = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
    return QString::fromUtf8(msg ? msg : sqlite3_errstr(rc));
}

// Copies database `src` page by page into a new file `target` through the
// online backup API. While it copies, `src` holds one read transaction, so
// the copy is one consistent snapshot even while other connections write (a
// write-ahead log lets them go on). The target is left in rollback-journal
// mode so that it is one self-contained file. On failure the target is removed.
bool pageCopy(sqlite3* src, const QString& target, const Progress& progress, QString* error)
{
    int pageSize = 4096;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(src, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            pageSize = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    const int pagesPerStep = std::max(1, static_cast<int>(kStepBytes / std::max(512, pageSize)));

    // Hold a read transaction across all steps unless the caller already has one.
    const bool ownRead = sqlite3_get_autocommit(src) != 0;
    if (ownRead) {
        char* msg = nullptr;
        const int rc = sqlite3_exec(src, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) {
            *error = QString::fromUtf8(msg ? msg : sqlite3_errstr(rc));
            sqlite3_free(msg);
            sqlite3_exec(src, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }
    auto endRead = [&] {
        if (ownRead)
            sqlite3_exec(src, "COMMIT", nullptr, nullptr, nullptr);
    };

    sqlite3* dst = nullptr;
    const QByteArray targetName = target.toUtf8();
    int rc = sqlite3_open_v2(targetName.constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        *error = sqliteText(dst, rc);
        sqlite3_close(dst);
        endRead();
        removeWithSideFiles(target);
        return false;
    }
    sqlite3_busy_timeout(dst, kBusyWaitMs);
    // The target is a temporary file that is thrown away unless the copy
    // completes: no journal while copying, one sync at the end.
    sqlite3_exec(dst, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);

    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
        *error = sqliteText(dst, SQLITE_ERROR);
        sqlite3_close(dst);
        endRead();
        removeWithSideFiles(target);
        return false;
    }
    int waited = 0;
    for (;;) {
        rc = sqlite3_backup_step(b, pagesPerStep);
        if (rc == SQLITE_OK || rc == SQLITE_DONE) {
            if (progress)
                progress();
            if (rc == SQLITE_DONE)
                break;
            continue;
        }
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < kBusyWaitMs) {
            sqlite3_sleep(25);
            waited += 25;
            continue;
        }
        break;
    }
    sqlite3_backup_finish(b);
    endRead();
    if (rc != SQLITE_DONE) {
        *error = QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(dst);
        removeWithSideFiles(target);
        return false;
    }
    // The copied header may say "write-ahead log"; a backup is one plain file.
    rc = sqlite3_exec(dst, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *error = sqliteText(dst, rc);
        sqlite3_close(dst);
        removeWithSideFiles(target);
        return false;
    }
    rc = sqlite3_close(dst);
    if (rc != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errstr(rc));
        removeWithSideFiles(target);
        return false;
    }
    if (!syncToDisk(target)) {
        *error = QStringLiteral("无法写入磁盘：%1").arg(QDir::toNativeSeparators(target));
        removeWithSideFiles(target);
        return false;
    }
    return true;
}

sqlite3* liveHandle(const Database& db)
{
    return static_cast<sqlite3*>(db.sqliteHandle());
}

// Copies a database file that is not ours (a backup) into `target`, reading
// it only. False with a message when it is not a database.
bool copyFileThroughSqlite(const QString& file, const QString& target, const Progress& progress, QString* error)
{
    sqlite3* src = nullptr;
    const QByteArray name = file.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &src, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        *error = sqliteText(src, rc);
        sqlite3_close(src);
        return false;
    }
    const bool copied = pageCopy(src, target, progress, error);
    sqlite3_close(src);
    return copied;
}

// Integrity and schema of a copy; leaves it as one plain file when sound.
QStringList checkCopy(const QString& copy)
{
    QStringList problems;
    try {
        auto probe = Database::openSqlite(copy);
        problems = schema::check(*probe);
        if (problems.isEmpty())
            probe->execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
    } catch (const DbError& e) {
        problems << e.text();
    }
    return problems;
}

} // namespace

int progressMaximum(qint64 fileSize)
{
    return static_cast<int>(std::max<qint64>(0, fileSize) / kStepBytes + 2);
}

LastBackup readLast(const Database& db)
{
    LastBackup last;
    QSqlQuery q = db.exec(QStringLiteral("SELECT bk_time, bk_path FROM bktime"));
    if (q.next()) {
        last.time = q.value(0).toString();
        last.path = q.value(1).toString();
    }
    return last;
}

void recordBackup(const Database& db, const QDateTime& when, const QString& folder)
{
    Transaction tx(db);
    const SqlParams params{{QStringLiteral(":t"), timeText(when)}, {QStringLiteral(":p"), folder}};
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO bktime (bk_time, bk_path) VALUES (:t, :p)"), params);
    else
        db.exec(QStringLiteral("UPDATE bktime SET bk_time = :t, bk_path = :p"), params);
    tx.commit();
}

QString timeText(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy/M/d H:mm:ss"));
}

std::optional<QDateTime> parseTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* format : {"yyyy/M/d H:mm:ss", "yyyy-M-d H:mm:ss", "yyyy/M/d H:mm", "yyyy-MM-ddTHH:mm:ss"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

std::optional<QString> timeWithWeekday(const QString& stored)
{
    const std::optional<QDateTime> dt = parseTime(stored);
    if (!dt)
        return std::nullopt;
    return stored + QLatin1Char(' ') + QLocale().dayName(dt->date().dayOfWeek(), QLocale::ShortFormat);
}

Outcome copyDatabase(const Database& db, const QString& folder, const Progress& progress)
{
    sqlite3* src = liveHandle(db);
    if (!db.isOpen())
        return Outcome::failed(QStringLiteral("数据库未打开，无法备份"));
    if (!src)
        return Outcome::failed(QStringLiteral("服务器数据库请用数据库服务器的备份工具备份"));
    if (folder.trimmed().isEmpty())
        return Outcome::failed(QStringLiteral("数据备份保存路径不能为空!"));
    if (!QDir().mkpath(folder))
        return Outcome::failed(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const QString target = QDir(folder).filePath(kDbName);
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(db.filePath()).canonicalFilePath())
        return Outcome::failed(QStringLiteral("不能备份到数据库所在的文件夹"));
    const QString temp = tempNameBeside(target);
    QString error;
    if (!pageCopy(src, temp, progress, &error))
        return Outcome::failed(QStringLiteral("数据备份失败：%1").arg(error));
    // Side files of an older copy must never be applied to the new one.
    removeSideFiles(target);
    if (!replaceFile(temp, target, &error)) {
        removeWithSideFiles(temp);
        return Outcome::failed(QStringLiteral("数据备份失败：%1").arg(error));
    }
    return Outcome::done(target);
}

Outcome backupTo(const Database& db, const QString& folder, const QDateTime& when, const Progress& progress)
{
    Outcome out = copyDatabase(db, folder, progress);
    if (!out.ok())
        return out;
    try {
        recordBackup(db, when, folder);
    } catch (const DbError& e) {
        return Outcome::failed(e.text());
    }
    return out;
}

Outcome copyAtClose(Session& session)
{
    // A server database is backed up on its server, not by each workstation.
    if (!session.loggedIn() || session.dayBackupFolder().isEmpty() || !liveHandle(session.db()))
        return Outcome::done();
    Outcome out = backupTo(session.db(), session.dayBackupFolder(), session.clock().now());
    if (!out.ok())
        session.dialogs().error(out.message);
    return out;
}

QStringList checkFile(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return {QStringLiteral("文件不存在：%1").arg(QDir::toNativeSeparators(file))};
    // Look at a private copy, so that the chosen file is never touched.
    const QString probe = QDir::temp().filePath(
        QStringLiteral("chengyan-check-%1.db").arg(QUuid::createUuid().toString(QUuid::Id128).left(12)));
    QString error;
    if (!copyFileThroughSqlite(file, probe, {}, &error))
        return {error};
    const QStringList problems = checkCopy(probe);
    removeWithSideFiles(probe);
    return problems;
}

QString safetyFolder(const QString& dataDir, const QDateTime& now)
{
    return QDir(datafolder::backupRoot(dataDir))
        .filePath(QStringLiteral("恢复前") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

Outcome restoreFrom(Database& db, const QString& dataDir, const QString& file, const QDateTime& now,
                    const Progress& progress)
{
    const QString target = datafolder::databaseFile(dataDir);
    if (!liveHandle(db) || QFileInfo(db.filePath()).absoluteFilePath() != QFileInfo(target).absoluteFilePath())
        return Outcome::failed(QStringLiteral("只能恢复数据文件夹中的数据库 %1").arg(QDir::toNativeSeparators(target)));
    const QFileInfo info(file);
    if (!info.isFile())
        return Outcome::refused(QStringLiteral("备份文件不存在：%1").arg(QDir::toNativeSeparators(file)));
    if (info.canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return Outcome::refused(QStringLiteral("所选文件就是正在使用的数据库，无需恢复。"));

    const QString refusal = QStringLiteral("所选文件不是本程序的有效数据库，数据库未作任何更改。\n");

    // 1. Copy the chosen file through SQLite into the data folder (same file
    //    system as the database, so that the final rename is one step).
    const QString incoming = tempNameBeside(target);
    QString copyError;
    if (!copyFileThroughSqlite(file, incoming, progress, &copyError))
        return Outcome::refused(refusal + copyError);

    // 2. Check it: integrity and the schema of this program.
    const QStringList problems = checkCopy(incoming);
    if (!problems.isEmpty()) {
        removeWithSideFiles(incoming);
        return Outcome::refused(refusal + problems.join(QLatin1Char('\n')));
    }

    // 3. Keep a safety copy of the database that is about to be replaced.
    const Outcome safety = copyDatabase(db, safetyFolder(dataDir, now));
    if (!safety.ok()) {
        removeWithSideFiles(incoming);
        return Outcome::failed(QStringLiteral("无法保存当前数据库的安全副本，未恢复。\n") + safety.message);
    }

    // 4. Swap the files while no connection of ours is open. A log file that
    //    outlives our connection belongs to another program still using the
    //    database: replacing the file under it would lose its writes.
    db.close();
    auto reopenOld = [&](const QString& why) {
        removeWithSideFiles(incoming);
        try {
            db.reopen();
        } catch (const DbError& e) {
            return Outcome::failed(why + QLatin1Char('\n') + e.text());
        }
        return Outcome::failed(why);
    };
    if (QFileInfo::exists(target + QStringLiteral("-wal")))
        return reopenOld(QStringLiteral("数据库正被其他程序使用，请先关闭其他程序后再恢复。"));
    removeSideFiles(target);
    QString error;
    if (!replaceFile(incoming, target, &error))
        return reopenOld(QStringLiteral("数据恢复失败：%1").arg(error));

    // 5. Bring the connection onto the restored data.
    try {
        db.reopen();
        schema::migrate(db);
    } catch (const DbError& e) {
        return Outcome::failed(QStringLiteral("恢复后无法打开数据库：%1\n原数据库的安全副本在 %2")
                                   .arg(e.text(), QDir::toNativeSeparators(safety.file)));
    }
    return Outcome::done(safety.file);
}

Outcome restore(Session& session, const QString& file, const Progress& progress)
{
    Outcome out = restoreFrom(session.db(), session.dataDir(), file, session.clock().now(), progress);
    if (out.ok())
        session.notifyDatabaseReplaced();
    return out;
}

} // namespace backup
