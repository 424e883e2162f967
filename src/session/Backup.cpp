#include "session/Backup.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SqliteCopy.h"
#include "session/DataFolder.h"
#include "session/DialogService.h"
#include "session/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QUuid>

#include <filesystem>
#include <memory>
#include <system_error>

namespace backup {

namespace {

const QString kDbName = QStringLiteral("trfp.mdb");

std::filesystem::path fsPath(const QString& file)
{
    const QByteArray utf8 = file.toUtf8();
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(utf8.constData()), static_cast<size_t>(utf8.size())));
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

// A file of our own that is removed, with SQLite's side files, when it goes.
class TempFile {
public:
    explicit TempFile(QString name) : m_name(std::move(name)) {}
    ~TempFile() { sqlitecopy::removeWithSideFiles(m_name); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

// Writes folder/trfp.mdb through `copy` (which fills a new file): first under
// a temporary name beside it, renamed over trfp.mdb once complete, so that a
// failed copy never replaces a good one.
Outcome writeCopy(const QString& folder, const std::function<bool(const QString&, QString*)>& copy)
{
    const QString target = QDir(folder).filePath(kDbName);
    const TempFile temp(tempNameBeside(target));
    QString error;
    if (!copy(temp.name(), &error))
        return Outcome::failed(QStringLiteral("数据备份失败：%1").arg(error));
    // Side files of an older copy must never be applied to the new one.
    sqlitecopy::removeSideFiles(target);
    if (!replaceFile(temp.name(), target, &error))
        return Outcome::failed(QStringLiteral("数据备份失败：%1").arg(error));
    return Outcome::done(target);
}

// Checks a private copy of a chosen file: its integrity, and that it is a
// database of this program. A sound copy of an older version is brought to
// this build's schema and left as one plain file. Returns the problems.
QStringList prepareCopy(const QString& copy)
{
    QStringList problems;
    try {
        auto probe = Database::openSqlite(copy);
        const int version = schema::storedVersion(*probe);
        if (version > 0 && version < schema::currentVersion())
            schema::migrate(*probe);
        problems = schema::check(*probe);
        if (problems.isEmpty())
            probe->execRaw(QStringLiteral("PRAGMA journal_mode=DELETE"));
    } catch (const DbError& e) {
        problems << e.text();
    }
    return problems;
}

// Creates the safety folder of a restore at `now` under a name no earlier
// restore has used: 恢复前yyyyMMdd-HHmmss, then -2, -3, ... for further
// restores in the same second. Creating the folder claims the name, also
// against other programs. Empty with `error` when no folder can be made.
QString claimSafetyFolder(const QString& dataDir, const QDateTime& now, QString* error)
{
    const QString base = safetyFolder(dataDir, now);
    if (!QDir().mkpath(datafolder::backupRoot(dataDir))) {
        *error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(datafolder::backupRoot(dataDir)));
        return {};
    }
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        if (QDir().mkdir(candidate))
            return candidate;
        if (!QFileInfo::exists(candidate)) {
            *error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(candidate));
            return {};
        }
    }
}

// A restore copies the chosen file's pages twice, into a private copy and then
// into the database: every second step moves the progress on.
Progress everySecondStep(const Progress& progress)
{
    if (!progress)
        return {};
    return [progress, steps = std::make_shared<int>(0)] {
        if (++*steps % 2 == 0)
            progress();
    };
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
    if (!db.isOpen())
        return Outcome::failed(QStringLiteral("数据库未打开，无法备份"));
    if (!db.sqliteHandle())
        return Outcome::failed(QStringLiteral("服务器数据库请用数据库服务器的备份工具备份"));
    if (folder.trimmed().isEmpty())
        return Outcome::failed(QStringLiteral("数据备份保存路径不能为空!"));
    if (!QDir().mkpath(folder))
        return Outcome::failed(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    const QString target = QDir(folder).filePath(kDbName);
    if (QFileInfo(target).canonicalFilePath() == QFileInfo(db.filePath()).canonicalFilePath())
        return Outcome::failed(QStringLiteral("不能备份到数据库所在的文件夹"));
    return writeCopy(folder, [&](const QString& temp, QString* error) {
        return sqlitecopy::copyOpenDatabase(db, temp, progress, error);
    });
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
    if (!session.loggedIn() || session.dayBackupFolder().isEmpty() || !session.db().sqliteHandle())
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
    const TempFile probe(QDir::temp().filePath(
        QStringLiteral("chengyan-check-%1.db").arg(QUuid::createUuid().toString(QUuid::Id128).left(12))));
    QString error;
    if (!sqlitecopy::copyFile(file, sqlitecopy::Source::ReadOnly, probe.name(), {}, &error))
        return {error};
    return prepareCopy(probe.name());
}

QString safetyFolder(const QString& dataDir, const QDateTime& now)
{
    return QDir(datafolder::backupRoot(dataDir))
        .filePath(QStringLiteral("恢复前") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

Outcome restoreFrom(Database& db, const QString& dataDir, const QString& file, const QDateTime& now,
                    const Progress& progress, int busyWaitMs)
{
    const QString target = datafolder::databaseFile(dataDir);
    if (!db.sqliteHandle() || QFileInfo(db.filePath()).absoluteFilePath() != QFileInfo(target).absoluteFilePath())
        return Outcome::failed(QStringLiteral("只能恢复数据文件夹中的数据库 %1").arg(QDir::toNativeSeparators(target)));
    const QFileInfo info(file);
    if (!info.isFile())
        return Outcome::refused(QStringLiteral("备份文件不存在：%1").arg(QDir::toNativeSeparators(file)));
    if (info.canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return Outcome::refused(QStringLiteral("所选文件就是正在使用的数据库，无需恢复。"));
    const Progress step = everySecondStep(progress);
    const QString unchanged = QStringLiteral("\n数据库未作任何更改。");

    // 1. A private copy of the chosen file, checked and brought to this
    //    build's schema before the live database is touched.
    const TempFile incoming(tempNameBeside(target));
    QString error;
    if (!sqlitecopy::copyFile(file, sqlitecopy::Source::ReadOnly, incoming.name(), step, &error))
        return Outcome::refused(QStringLiteral("所选文件不是本程序的有效数据库。\n") + error + unchanged);
    if (const QStringList problems = prepareCopy(incoming.name()); !problems.isEmpty())
        return Outcome::refused(QStringLiteral("所选文件不是本程序的有效数据库。\n") +
                                problems.join(QLatin1Char('\n')) + unchanged);

    // 2. Hold the live database: from here to the end no other connection, of
    //    this program or another, can commit. Writers wait and then write into
    //    the restored data.
    sqlitecopy::Replacement replacement(target, incoming.name());
    switch (replacement.lock(busyWaitMs, &error)) {
    case sqlitecopy::Replacement::Lock::Held:
        break;
    case sqlitecopy::Replacement::Lock::Busy:
        return Outcome::refused(QStringLiteral("数据库正被其他程序使用，请稍后再恢复。") + unchanged);
    case sqlitecopy::Replacement::Lock::Failed:
        return Outcome::failed(QStringLiteral("数据恢复失败：%1").arg(error) + unchanged);
    }

    // 3. The safety copy: with the lock held it holds every save committed
    //    before the restore.
    const QString folder = claimSafetyFolder(dataDir, now, &error);
    const Outcome safety =
        folder.isEmpty() ? Outcome::failed(error) : writeCopy(folder, [&](const QString& temp, QString* e) {
            return sqlitecopy::copyFile(target, sqlitecopy::Source::Shared, temp, {}, e);
        });
    if (!safety.ok()) {
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        return Outcome::failed(QStringLiteral("无法保存当前数据库的安全副本，未恢复。\n") + safety.message);
    }

    // 4. The chosen data into the live database, in one commit.
    if (!replacement.complete(step, &error)) {
        QDir(folder).removeRecursively();
        return Outcome::failed(QStringLiteral("数据恢复失败：%1").arg(error) + unchanged);
    }

    // 5. A statement of this program that is still open goes on reading the
    //    old data: a fresh connection reads the restored data everywhere.
    try {
        db.reopen();
    } catch (const DbError& e) {
        return Outcome::failed(
            QStringLiteral("数据已恢复，但本程序无法重新打开数据库：%1\n请重新启动程序。原数据库的安全副本在 %2")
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
