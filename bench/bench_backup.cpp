// Backup and restore of a large database beside a plain file copy of the same
// file, measured in the same run. The size is CHENGYAN_BENCH_BACKUP_MB
// (default 1024); the database is generated in a temporary folder and
// removed afterwards. CHENGYAN_BENCH_RUNS sets the runs per figure (default 1).

#include "BenchSupport.h"

#include "data/Database.h"
#include "session/Backup.h"
#include "session/DataFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// Fills order headers with long remarks until the file reaches `bytes`.
void fill(Database& db, qint64 bytes)
{
    const QString file = db.filePath();
    const int batch = 5000;
    for (int round = 0;; ++round) {
        db.execRaw(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        if (QFileInfo(file).size() >= bytes)
            break;
        Transaction tx(db);
        db.execRaw(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                  "INSERT INTO cust (fatherId, 客户名称, 工程名称, 委托单位, 备注) "
                                  "SELECT %2, '项目' || (%2 * %1 + i), '工程' || i, '委托单位' || (i % 97), "
                                  "hex(randomblob(900)) FROM n")
                       .arg(batch)
                       .arg(round));
        tx.commit();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = envInt("CHENGYAN_BENCH_BACKUP_MB", 1024);
    const int runs = envInt("CHENGYAN_BENCH_RUNS", 1);

    QTemporaryDir tmp(QDir(QStringLiteral("/tmp")).filePath(QStringLiteral("chengyan-bench-backup-XXXXXX")));
    if (!tmp.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString dataDir = QDir(tmp.path()).filePath(QStringLiteral("data"));
    std::unique_ptr<Database> db = datafolder::open(dataDir);
    std::fprintf(stderr, "generating a database of %lld MB ...\n", static_cast<long long>(megabytes));
    fill(*db, megabytes * 1024 * 1024);
    const QString dbFile = db->filePath();
    const qint64 size = QFileInfo(dbFile).size();
    std::fprintf(stderr, "database: %.1f MB\n", static_cast<double>(size) / (1024.0 * 1024.0));

    // Baseline: a plain copy of the same (closed-to-writers, checkpointed) file.
    const QString plain = QDir(tmp.path()).filePath(QStringLiteral("plain.mdb"));
    auto plainCopy = [&] {
        QFile::remove(plain);
        if (!QFile::copy(dbFile, plain))
            std::fprintf(stderr, "plain copy failed\n");
    };
    plainCopy(); // warms the page cache for both sides alike
    const double copyMs = bench::medianMs(runs, plainCopy);
    QFile::remove(plain);

    const QString folder = QDir(tmp.path()).filePath(QStringLiteral("backup"));
    bool ok = true;
    const double backupMs = bench::medianMs(runs, [&] {
        const backup::Outcome out = backup::backupTo(*db, folder, QDateTime::currentDateTime());
        if (!out.ok()) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(out.message));
            ok = false;
        }
    });
    const QString backupFile = QDir(folder).filePath(QStringLiteral("trfp.mdb"));

    // A restore copies the file through SQLite into a private copy, checks its
    // integrity and schema, then, holding the database, keeps a safety copy of
    // it and copies the checked pages into it.
    const double restoreMs = bench::medianMs(runs, [&] {
        const backup::Outcome out = backup::restoreFrom(*db, dataDir, backupFile, QDateTime::currentDateTime());
        if (!out.ok()) {
            std::fprintf(stderr, "restore failed: %s\n", qPrintable(out.message));
            ok = false;
            return;
        }
        QDir(QFileInfo(out.file).path()).removeRecursively();
    });

    const QByteArray size_ = QByteArray::number(megabytes);
    bench::report(QByteArray("backup_" + size_ + "MB").constData(), backupMs, "ms", copyMs,
                  "plain file copy of the same database file");
    bench::report(QByteArray("restore_" + size_ + "MB").constData(), restoreMs, "ms", copyMs,
                  "plain file copy of the same database file");
    db.reset();
    return ok ? 0 : 1;
}
