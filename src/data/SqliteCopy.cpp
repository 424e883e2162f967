#include "data/SqliteCopy.h"

#include "data/Database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sqlitecopy {

void ConnectionCloser::operator()(sqlite3* handle) const
{
    sqlite3_close_v2(handle);
}

void BackupFinisher::operator()(sqlite3_backup* backup) const
{
    sqlite3_backup_finish(backup);
}

namespace {

// The engine's words, led by the user's for a full or failing disk.
QString withDiskFault(int rc, const QString& text)
{
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("磁盘已满（%1）").arg(text);
    case SQLITE_IOERR:
        return QStringLiteral("磁盘读写出错（%1）").arg(text);
    default:
        return text;
    }
}

QString engineText(int rc)
{
    return withDiskFault(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

QString connectionText(sqlite3* handle, int rc)
{
    const char* msg = handle ? sqlite3_errmsg(handle) : nullptr;
    if (!msg)
        return engineText(rc);
    return withDiskFault(handle ? sqlite3_extended_errcode(handle) : rc, QString::fromUtf8(msg));
}

// Opens a connection; on failure `error` holds the engine's text.
Connection open(const QString& file, int flags, QString* error)
{
    sqlite3* raw = nullptr;
    const QByteArray name = file.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
    Connection handle(raw);
    if (rc != SQLITE_OK) {
        *error = connectionText(raw, rc);
        return nullptr;
    }
    return handle;
}

bool exec(sqlite3* handle, const char* sql, QString* error)
{
    char* msg = nullptr;
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &msg);
    if (rc == SQLITE_OK)
        return true;
    *error = msg ? withDiskFault(rc, QString::fromUtf8(msg)) : engineText(rc);
    sqlite3_free(msg);
    return false;
}

// First column of the first row of a pragma (empty when there is none).
QString pragmaText(sqlite3* handle, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    QString value;
    if (sqlite3_prepare_v2(handle, sql, -1, &raw, nullptr) == SQLITE_OK && sqlite3_step(raw) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
    sqlite3_finalize(raw);
    return value;
}

int pageSize(sqlite3* handle)
{
    bool ok = false;
    const int size = pragmaText(handle, "PRAGMA page_size").toInt(&ok);
    return ok && size > 0 ? size : 4096;
}

int pagesPerStep(sqlite3* handle)
{
    return std::max(1, static_cast<int>(kStepBytes / std::max(512, pageSize(handle))));
}

// Waits until the file's data is on the disk, so that a file that is renamed
// or reported as complete is never one a power failure could still lose.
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

// Steps a backup to its end, one progress notification per step; a step that
// finds the source busy is retried until kBusyWaitMs have passed.
int runToEnd(sqlite3_backup* job, int pages, const Progress& progress)
{
    int waited = 0;
    for (;;) {
        const int rc = sqlite3_backup_step(job, pages);
        if (rc == SQLITE_OK || rc == SQLITE_DONE) {
            if (progress)
                progress();
            if (rc == SQLITE_DONE)
                return rc;
            continue;
        }
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && waited < kBusyWaitMs) {
            sqlite3_sleep(25);
            waited += 25;
            continue;
        }
        return rc;
    }
}

// Ends a read transaction that copyInto opened, however copyInto returns.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* handle) : m_handle(handle), m_own(sqlite3_get_autocommit(handle) != 0) {}
    ~ReadTransaction()
    {
        if (m_own && m_open)
            sqlite3_exec(m_handle, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    // Begins the transaction and reads, so that every later step of the copy
    // sees this one snapshot. Nothing to do when the caller has one open.
    bool begin(QString* error)
    {
        if (!m_own)
            return true;
        m_open = true;
        return exec(m_handle, "BEGIN; SELECT count(*) FROM sqlite_master;", error);
    }

private:
    sqlite3* m_handle;
    bool m_own;
    bool m_open = false;
};

// Copies database `src` into the new file `target`. While it copies, `src`
// holds one read transaction, so the copy is one consistent snapshot even
// while other connections write (a write-ahead log lets them go on). The
// target is left in rollback-journal mode so that it is one self-contained
// file.
bool copyInto(sqlite3* src, const QString& target, const Progress& progress, QString* error)
{
    ReadTransaction read(src);
    if (!read.begin(error))
        return false;

    Connection dst = open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!dst)
        return false;
    sqlite3_busy_timeout(dst.get(), kBusyWaitMs);
    // The target is a new file that is thrown away unless the copy completes:
    // no journal while copying, one sync at the end.
    if (!exec(dst.get(), "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", error))
        return false;

    int rc = SQLITE_ERROR;
    {
        BackupJob job(sqlite3_backup_init(dst.get(), "main", src, "main"));
        if (!job) {
            *error = connectionText(dst.get(), SQLITE_ERROR);
            return false;
        }
        rc = runToEnd(job.get(), pagesPerStep(src), progress);
    }
    if (rc != SQLITE_DONE) {
        *error = engineText(rc);
        return false;
    }
    // The copied header may say "write-ahead log"; a copy is one plain file.
    if (!exec(dst.get(), "PRAGMA journal_mode=DELETE", error))
        return false;
    sqlite3* raw = dst.release();
    rc = sqlite3_close(raw);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(raw);
        *error = engineText(rc);
        return false;
    }
    if (!syncToDisk(target)) {
        *error = QStringLiteral("无法写入磁盘：%1").arg(QDir::toNativeSeparators(target));
        return false;
    }
    return true;
}

bool copyIntoOrRemove(sqlite3* src, const QString& target, const Progress& progress, QString* error)
{
    if (copyInto(src, target, progress, error))
        return true;
    removeWithSideFiles(target);
    return false;
}

} // namespace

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

bool isDiskFault(const QString& error)
{
    return error.startsWith(QLatin1String("磁盘已满")) || error.startsWith(QLatin1String("磁盘读写出错"));
}

QString fileProblem(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return QStringLiteral("不是文件");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取：%1").arg(f.errorString());
    const qint64 size = f.size();
    // A new database in WAL mode may hold everything in its log so far.
    const QFileInfo wal(file + QLatin1String("-wal"));
    // A database that another program creates right now is empty for a
    // moment: only a file that stayed empty is taken for a lost one.
    constexpr int kJustCreatedSecs = 30;
    if (size == 0)
        return (wal.exists() && wal.size() > 0) ||
                       info.lastModified().secsTo(QDateTime::currentDateTime()) < kJustCreatedSecs
                   ? QString()
                   : QStringLiteral("文件是空的（0 字节），里面没有资料");
    const QByteArray header = f.read(100);
    if (header.size() < 100)
        return QStringLiteral("文件只有 %1 字节，不是完整的数据库").arg(size);
    if (!header.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return QStringLiteral("不是数据库文件");
    const auto be = [&](int at, int bytes) {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | static_cast<quint8>(header[at + i]);
        return v;
    };
    const quint64 pageSize = be(16, 2) == 1 ? 65536 : be(16, 2);
    const quint64 pages = be(28, 4);
    // The page count in the header is valid when its change counter matches.
    const bool countValid = pages > 0 && be(24, 4) == be(92, 4);
    // While another program checkpoints its log into the file, the header
    // already counts pages that are still being written: with a log that
    // holds pages, SQLite itself judges the file when it reads it.
    const bool logHoldsPages = wal.exists() && wal.size() > 0;
    if (countValid && static_cast<quint64>(size) < pages * pageSize && !logHoldsPages)
        return QStringLiteral("文件不完整：应有 %1 字节，只有 %2 字节，可能被截断了").arg(pages * pageSize).arg(size);
    return {};
}

bool copyOpenDatabase(const Database& db, const QString& target, const Progress& progress, QString* error)
{
    auto* src = static_cast<sqlite3*>(db.sqliteHandle());
    if (!src) {
        *error = QStringLiteral("不是 SQLite 数据库");
        return false;
    }
    return copyIntoOrRemove(src, target, progress, error);
}

bool copyFile(const QString& file, Source source, const QString& target, const Progress& progress, QString* error)
{
    const int flags = source == Source::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    const Connection src = open(file, flags, error);
    if (!src)
        return false;
    sqlite3_busy_timeout(src.get(), kBusyWaitMs);
    return copyIntoOrRemove(src.get(), target, progress, error);
}

Replacement::Replacement(QString liveFile, QString source)
    : m_liveFile(std::move(liveFile)), m_source(std::move(source))
{
}

Replacement::~Replacement()
{
    // Finishing a job that has not run to its end rolls the live database's
    // transaction back; then the connections close.
    m_job.reset();
    m_sourceConnection.reset();
    m_live.reset();
}

Replacement::Lock Replacement::lock(int waitMs, QString* error)
{
    m_live = open(m_liveFile, SQLITE_OPEN_READWRITE, error);
    if (!m_live)
        return Lock::Failed;
    sqlite3_busy_timeout(m_live.get(), waitMs);
    // Readers go on beside the writer only with a write-ahead log; every
    // connection of this program asks for one.
    if (pragmaText(m_live.get(), "PRAGMA journal_mode=WAL").compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        *error = QStringLiteral("数据库无法使用预写日志（WAL），不能在使用中恢复");
        return Lock::Failed;
    }

    // A write-ahead log takes pages of one size only: bring the source to it.
    const int livePageSize = pageSize(m_live.get());
    m_sourceConnection = open(m_source, SQLITE_OPEN_READWRITE, error);
    if (!m_sourceConnection)
        return Lock::Failed;
    if (pageSize(m_sourceConnection.get()) != livePageSize) {
        const QByteArray sql = QByteArray("PRAGMA journal_mode=DELETE; PRAGMA page_size=") +
                               QByteArray::number(livePageSize) + QByteArray("; VACUUM;");
        if (!exec(m_sourceConnection.get(), sql.constData(), error))
            return Lock::Failed;
        if (pageSize(m_sourceConnection.get()) != livePageSize) {
            *error = QStringLiteral("无法把页面大小调整为 %1").arg(livePageSize);
            return Lock::Failed;
        }
    }
    m_pagesPerStep = pagesPerStep(m_live.get());

    m_job.reset(sqlite3_backup_init(m_live.get(), "main", m_sourceConnection.get(), "main"));
    if (!m_job) {
        *error = connectionText(m_live.get(), SQLITE_ERROR);
        return Lock::Failed;
    }
    // A step of no pages only opens the write transaction on the live
    // database; the job holds it until it is finished.
    const int rc = sqlite3_backup_step(m_job.get(), 0);
    if (rc == SQLITE_OK)
        return Lock::Held;
    m_job.reset();
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return Lock::Busy;
    *error = engineText(rc);
    return Lock::Failed;
}

bool Replacement::complete(const Progress& progress, QString* error)
{
    if (!m_job) {
        *error = QStringLiteral("数据库未锁定");
        return false;
    }
    // The last step commits: from SQLITE_DONE on, the live database holds
    // the new content whatever finishing the job reports.
    const int rc = runToEnd(m_job.get(), m_pagesPerStep, progress);
    m_job.reset();
    if (rc != SQLITE_DONE) {
        *error = engineText(rc);
        return false;
    }
    // Move the new pages from the log into the database file now rather than
    // at some later writer's commit; a reader that is still busy merely
    // leaves part of it for later.
    sqlite3_wal_checkpoint_v2(m_live.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return true;
}

} // namespace sqlitecopy
