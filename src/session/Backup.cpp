#include "session/Backup.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/ServerDatabases.h"
#include "data/SqliteCopy.h"
#include "session/DataFolder.h"
#include "session/DialogService.h"
#include "session/PgTools.h"
#include "session/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace backup {

namespace {

const QString kDbName = QStringLiteral("trfp.mdb");
const QString kDumpName = QStringLiteral("trfp.dump");
const QString kUnchanged = QStringLiteral("\n数据库未作任何更改。");

bool onServer(const Database& db)
{
    return !db.sqliteHandle() && !db.server().database.isEmpty();
}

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

// Writes folder/name through `copy` (which fills a new file): first under
// a temporary name beside it, renamed over the target once complete, so that
// a failed copy never replaces a good one.
Outcome writeCopy(const QString& folder, const std::function<bool(const QString&, QString*)>& copy,
                  const QString& name = kDbName)
{
    const QString target = QDir(folder).filePath(name);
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

namespace {

// recordBackup inside the caller's transaction.
void writeBackupRow(const Database& db, const QDateTime& when, const QString& folder)
{
    const SqlParams params{{QStringLiteral(":t"), timeText(when)}, {QStringLiteral(":p"), folder}};
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM bktime")).toInt() == 0)
        db.exec(QStringLiteral("INSERT INTO bktime (bk_time, bk_path) VALUES (:t, :p)"), params);
    else
        db.exec(QStringLiteral("UPDATE bktime SET bk_time = :t, bk_path = :p"), params);
}

} // namespace

void recordBackup(const Database& db, const QDateTime& when, const QString& folder)
{
    Transaction tx(db);
    if (onServer(db))
        serverdb::lockBackupRecord(db);
    writeBackupRow(db, when, folder);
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

QString fileName(const Database& db)
{
    return onServer(db) ? kDumpName : kDbName;
}

qint64 sourceBytes(const Database& db)
{
    return onServer(db) ? serverdb::size(db) : QFileInfo(db.filePath()).size();
}

Outcome copyDatabase(const Database& db, const QString& folder, const Progress& progress)
{
    if (!db.isOpen())
        return Outcome::failed(QStringLiteral("数据库未打开，无法备份"));
    if (folder.trimmed().isEmpty())
        return Outcome::failed(QStringLiteral("数据备份保存路径不能为空!"));
    if (!QDir().mkpath(folder))
        return Outcome::failed(QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder)));
    if (onServer(db)) {
        // pg_dump reads one snapshot: desks go on working during the dump.
        return writeCopy(
            folder,
            [&](const QString& temp, QString* error) { return pgtools::dump(db.server(), temp, progress, error); },
            kDumpName);
    }
    if (!db.sqliteHandle())
        return Outcome::failed(QStringLiteral("此数据库不能备份"));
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
        // A database open for reading only says why: a full disk, most often.
        out.warning = QStringLiteral("数据备份已完成：%1\n但没能记下这次备份的时间：%2")
                          .arg(QDir::toNativeSeparators(out.file),
                               db.isReadOnly() && !db.readOnlyReason().isEmpty() ? db.readOnlyReason() : e.text());
    }
    return out;
}

namespace {

// The copy at close on a server: the first close of the day dumps, holding
// bktime locked until the dump is recorded; a desk that closes meanwhile
// waits, then finds today's date and copies nothing.
Outcome dumpOncePerDay(const Database& db, const QString& folder, const QDateTime& now)
{
    try {
        Transaction tx(db);
        serverdb::lockBackupRecord(db);
        const std::optional<QDateTime> last = parseTime(readLast(db).time);
        if (last && last->date() == now.date())
            return Outcome::done();
        Outcome out = copyDatabase(db, folder);
        if (!out.ok())
            return out;
        writeBackupRow(db, now, folder);
        tx.commit();
        return out;
    } catch (const DbError& e) {
        return Outcome::failed(QStringLiteral("数据备份失败：%1").arg(e.text()));
    }
}

} // namespace

Outcome copyAtClose(Session& session)
{
    if (!session.loggedIn() || session.dayBackupFolder().isEmpty() || session.db().isReadOnly())
        return Outcome::done();
    const Database& db = session.db();
    Outcome out = onServer(db) ? dumpOncePerDay(db, session.dayBackupFolder(), session.clock().now())
                               : backupTo(db, session.dayBackupFolder(), session.clock().now());
    if (!out.ok())
        session.dialogs().error(out.message);
    else if (!out.warning.isEmpty())
        session.dialogs().message(QStringLiteral("数据备份"), out.warning, DialogService::Icon::Exclamation);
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

QStringList removeOldDayFolders(const QString& dataDir, const QDate& today, int keepDays, QString* error)
{
    QStringList removed;
    QStringList failed;
    const QDate oldestKept = today.addDays(1 - keepDays);
    const QDir root(datafolder::backupRoot(dataDir));
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDate day = QDate::fromString(name, QStringLiteral("yyyyMMdd"));
        if (name.size() != 8 || !day.isValid() || day >= oldestKept)
            continue;
        QDir folder(root.filePath(name));
        if (folder.removeRecursively())
            removed << folder.path();
        else
            failed << QDir::toNativeSeparators(folder.path());
    }
    if (error)
        *error =
            failed.isEmpty() ? QString() : QStringLiteral("无法删除旧的备份 %1").arg(failed.join(QStringLiteral("、")));
    return removed;
}

QString safetyFolder(const QString& dataDir, const QDateTime& now)
{
    return QDir(datafolder::backupRoot(dataDir))
        .filePath(QStringLiteral("恢复前") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

Outcome restoreFrom(Database& db, const QString& dataDir, const QString& file, const QDateTime& now,
                    const Progress& progress, int busyWaitMs)
{
    if (onServer(db))
        return restoreServer(db, file, now, OtherDesks::Refuse, progress);
    const QString target = datafolder::databaseFile(dataDir);
    if (!db.sqliteHandle() || QFileInfo(db.filePath()).absoluteFilePath() != QFileInfo(target).absoluteFilePath())
        return Outcome::failed(QStringLiteral("只能恢复数据文件夹中的数据库 %1").arg(QDir::toNativeSeparators(target)));
    const QFileInfo info(file);
    if (!info.isFile())
        return Outcome::refused(QStringLiteral("备份文件不存在：%1").arg(QDir::toNativeSeparators(file)));
    if (info.canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return Outcome::refused(QStringLiteral("所选文件就是正在使用的数据库，无需恢复。"));
    const Progress step = everySecondStep(progress);
    const QString& unchanged = kUnchanged;

    // 1. A private copy of the chosen file, checked and brought to this
    //    build's schema before the live database is touched.
    const TempFile incoming(tempNameBeside(target));
    QString error;
    // A full disk is no fault of the chosen file.
    const QString notDone = QStringLiteral("数据恢复没有进行：");
    if (!sqlitecopy::copyFile(file, sqlitecopy::Source::ReadOnly, incoming.name(), step, &error))
        return sqlitecopy::isDiskFault(error)
                   ? Outcome::failed(notDone + error + unchanged)
                   : Outcome::refused(QStringLiteral("所选文件不是本程序的有效数据库。\n") + error + unchanged);
    if (const QStringList problems = prepareCopy(incoming.name()); !problems.isEmpty()) {
        if (std::any_of(problems.begin(), problems.end(), sqlitecopy::isDiskFault))
            return Outcome::failed(notDone + problems.join(QLatin1Char('\n')) + unchanged);
        return Outcome::refused(QStringLiteral("所选文件不是本程序的有效数据库。\n") +
                                problems.join(QLatin1Char('\n')) + unchanged);
    }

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

Outcome restore(Session& session, const QString& file, const Progress& progress, OtherDesks desks)
{
    Outcome out = onServer(session.db())
                      ? restoreServer(session.db(), file, session.clock().now(), desks, progress)
                      : restoreFrom(session.db(), session.dataDir(), file, session.clock().now(), progress);
    if (out.ok())
        session.notifyDatabaseReplaced();
    return out;
}

// --- On a server ---

namespace {

// `base` cut to the server's limit of 63 bytes for a name together with
// `suffix` (whole characters only), then the suffix.
QString nameWithin63(const QString& base, const QString& suffix)
{
    QString b = base;
    while (!b.isEmpty() && (b + suffix).toUtf8().size() > 63)
        b.chop(b.back().isLowSurrogate() && b.size() >= 2 ? 2 : 1);
    return b + suffix;
}

// `name`, or name_2, name_3, ... when a database of that name exists.
QString freeName(const Database& maintenance, const QString& name)
{
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? name : nameWithin63(name, QStringLiteral("_%1").arg(n));
        if (!serverdb::exists(maintenance, candidate))
            return candidate;
    }
}

// Drops a database of our own when it goes, unless released.
class NewDatabase {
public:
    NewDatabase(const Database& maintenance, QString name) : m_maintenance(maintenance), m_name(std::move(name)) {}
    ~NewDatabase()
    {
        if (m_name.isEmpty())
            return;
        try {
            serverdb::drop(m_maintenance, m_name);
        } catch (const DbError&) {
            // Left for the administrator; its name says what it is.
        }
    }
    NewDatabase(const NewDatabase&) = delete;
    NewDatabase& operator=(const NewDatabase&) = delete;
    void release() { m_name.clear(); }

private:
    const Database& m_maintenance;
    QString m_name;
};

// Checks a restored database: one of ours, of this build's schema or an
// older one (then brought up to date), every table readable. Returns the
// problems.
QStringList checkRestored(const ServerAddress& address)
{
    try {
        auto probe = Database::openPostgres(address);
        const int version = schema::storedVersion(*probe);
        if (version <= 0)
            return {QStringLiteral("备份中没有本程序的数据表")};
        if (version > schema::currentVersion())
            return {QStringLiteral("备份来自较新版本的程序（数据库版本 %1，本程序为 %2），请先升级程序")
                        .arg(version)
                        .arg(schema::currentVersion())};
        if (version < schema::currentVersion())
            schema::migrate(*probe);
        if (QStringList problems = schema::check(*probe); !problems.isEmpty())
            return problems;
        QStringList tables;
        for (const TableDef& t : schema::tables())
            tables << t.name;
        serverdb::rowCounts(*probe, tables);
    } catch (const DbError& e) {
        return {e.text()};
    }
    return {};
}

} // namespace

QStringList checkDump(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return {QStringLiteral("文件不存在：%1").arg(QDir::toNativeSeparators(file))};
    QString error;
    const std::optional<QStringList> entries = pgtools::contents(file, &error);
    if (!entries)
        return {error};
    // Entries read "215; 1259 16390 TABLE public bktime OWNER".
    const auto holdsTable = [&](const QString& table) {
        return std::any_of(entries->begin(), entries->end(), [&](const QString& e) {
            return e.contains(QStringLiteral(" TABLE ")) && e.contains(QLatin1Char(' ') + table + QLatin1Char(' '));
        });
    };
    if (!holdsTable(QStringLiteral("schema_version")) || !holdsTable(QStringLiteral("bktime")))
        return {QStringLiteral("备份中没有本程序的数据表")};
    return {};
}

QStringList otherDesks(const Database& db)
{
    if (!onServer(db))
        return {};
    const auto maintenance = serverdb::openMaintenance(db.server());
    return serverdb::otherSessions(*maintenance, db.server().database, serverdb::sessionId(db));
}

QString keptDatabaseName(const QString& live, const QDateTime& now)
{
    return nameWithin63(live, QStringLiteral("_before_restore_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

Outcome restoreServer(Database& db, const QString& file, const QDateTime& now, OtherDesks desks,
                      const Progress& progress)
{
    if (!onServer(db))
        return Outcome::failed(QStringLiteral("只能恢复服务器上的数据库"));
    const ServerAddress live = db.server();
    const QString refusedFile = QStringLiteral("所选文件不是本程序的有效备份文件。\n");
    if (!QFileInfo(file).isFile())
        return Outcome::refused(QStringLiteral("备份文件不存在：%1").arg(QDir::toNativeSeparators(file)) + kUnchanged);

    // 1. The file: a dump of this program.
    if (const QStringList problems = checkDump(file); !problems.isEmpty())
        return Outcome::refused(refusedFile + problems.join(QLatin1Char('\n')) + kUnchanged);
    if (progress)
        progress();

    std::unique_ptr<Database> maintenance;
    try {
        maintenance = serverdb::openMaintenance(live);
    } catch (const DbError& e) {
        return Outcome::failed(QStringLiteral("数据恢复失败：%1").arg(e.text()) + kUnchanged);
    }
    const Database& m = *maintenance;

    // 2. Into a new database beside the live one, checked and brought to this
    //    build's schema before the live database is touched.
    ServerAddress incoming = live;
    QString kept;
    std::optional<NewDatabase> created;
    try {
        incoming.database =
            freeName(m, nameWithin63(live.database, QStringLiteral("_restoring_") +
                                                        QUuid::createUuid().toString(QUuid::Id128).left(8)));
        serverdb::create(m, incoming.database);
        created.emplace(m, incoming.database);
        kept = freeName(m, keptDatabaseName(live.database, now));
    } catch (const DbError& e) {
        return Outcome::failed(QStringLiteral("数据恢复失败：%1").arg(e.text()) + kUnchanged);
    }
    QString error;
    if (!pgtools::restore(incoming, file, &error))
        return Outcome::refused(refusedFile + error + kUnchanged);
    if (progress)
        progress();
    if (const QStringList problems = checkRestored(incoming); !problems.isEmpty())
        return Outcome::refused(refusedFile + problems.join(QLatin1Char('\n')) + kUnchanged);
    if (progress)
        progress();

    // 3. The swap. A database is renamed only when nobody is on it: the
    //    other desks on it are either a reason to refuse or disconnected.
    //    Both renames are one transaction on the server, so a program that
    //    dies during the swap leaves the live database as it was.
    // Our own session ends a moment after the connection closes; the rename
    // waits for it (a few seconds at most), and it is no other desk.
    int own = 0;
    try {
        own = serverdb::sessionId(db);
    } catch (const DbError&) {
        // A broken connection has no session left.
    }
    db.close();
    const auto reopenAfter = [&](Outcome out) {
        try {
            db.reopen();
        } catch (const DbError& e) {
            out.message += QStringLiteral("\n本程序无法重新连接数据库：%1").arg(e.text());
        }
        return out;
    };
    try {
        if (const QStringList others = serverdb::otherSessions(m, live.database, own); !others.isEmpty()) {
            const QStringList left =
                desks == OtherDesks::Disconnect ? serverdb::disconnectOthers(m, live.database, own) : others;
            if (!left.isEmpty())
                return reopenAfter(
                    Outcome::refused(QStringLiteral("以下工作站正连接着数据库，请先关闭它们的程序再恢复：\n") +
                                     left.join(QLatin1Char('\n')) + kUnchanged));
        }
        serverdb::swap(m, live.database, incoming.database, kept);
        created->release();
    } catch (const DbError& e) {
        return reopenAfter(Outcome::failed(QStringLiteral("数据恢复失败：%1").arg(e.text()) + kUnchanged));
    }

    // 4. This program's connection on the restored data.
    try {
        db.reopen();
    } catch (const DbError& e) {
        return Outcome::failed(
            QStringLiteral("数据已恢复，但本程序无法重新连接数据库：%1\n请重新启动程序。原数据库保留为 %2")
                .arg(e.text(), kept));
    }
    return Outcome::done(kept);
}

} // namespace backup
