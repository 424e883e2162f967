// Bad data folders and files at start: each gives one clear message, or a
// safe fallback, never a crash and never a new empty database in place of the
// shop's data. Through datafolder::open, as the program starts, and through
// the admin tool.

#include "common/AdminRun.h"
#include "common/FormsFixture.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SqliteCopy.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using admintool::admin;
using admintool::Result;

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A database of this program with enough rows to span many pages, closed.
void makeDatabase(const QString& dir, int version = 0)
{
    auto db = datafolder::open(dir);
    const QString padding(4000, u'z');
    for (int i = 0; i < 40; ++i)
        db->exec(u"INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, 'p', :p)"_s, {{u":p"_s, padding}});
    if (version > 0)
        db->exec(u"INSERT INTO schema_version (version, applied) VALUES (:v, '')"_s, {{u":v"_s, version}});
}

using Setup = std::function<void(const QString& dir)>;

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestBadDataFolders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Folders that are refused: datafolder::open throws one message that
    // names the fault, and the admin tool's init exits 1 with it; the folder
    // holds afterwards what it held before (no new trfp.mdb either).
    void refused_data()
    {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("says");
        const auto db = [](const QString& dir) { return datafolder::databaseFile(dir); };
        QTest::newRow("folder is a file") << Setup([](const QString& dir) {
            QDir().mkpath(QFileInfo(dir).absolutePath());
            writeFile(dir, "x");
        }) << u"无法创建数据文件夹"_s;
        QTest::newRow("database gone, backups stay")
            << Setup([](const QString& dir) { QDir().mkpath(datafolder::backupRoot(dir)); })
            << u"没有数据库 trfp.mdb"_s;
        QTest::newRow("not a database") << Setup([db](const QString& dir) {
            QDir().mkpath(dir);
            writeFile(db(dir), QByteArray("送货单 2024 年\n").repeated(300));
        }) << u"不是数据库文件"_s;
        QTest::newRow("empty file") << Setup([db](const QString& dir) {
            QDir().mkpath(dir);
            writeFile(db(dir), {});
            // Empty for a while: not a database that is being created.
            QFile f(db(dir));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }) << u"空的"_s;
        QTest::newRow("header cut short") << Setup([db](const QString& dir) {
            makeDatabase(dir);
            writeFile(db(dir), bytesOf(db(dir)).left(60));
        }) << u"不是完整的数据库"_s;
        QTest::newRow("truncated") << Setup([db](const QString& dir) {
            makeDatabase(dir);
            const QByteArray all = bytesOf(db(dir));
            writeFile(db(dir), all.left(all.size() / 2));
        }) << u"不完整"_s;
        QTest::newRow("database is a folder")
            << Setup([db](const QString& dir) { QDir().mkpath(db(dir)); }) << u"不是文件"_s;
        QTest::newRow("newer schema") << Setup([](const QString& dir) {
            makeDatabase(dir, schema::currentVersion() + 1);
        }) << u"比本程序所知的版本"_s;
        QTest::newRow("settings unreadable")
            << Setup([](const QString& dir) { QDir().mkpath(datafolder::serverSettingsFile(dir)); })
            << u"无法读取数据库设置文件"_s;
    }
    void refused()
    {
        QFETCH(Setup, setup);
        QFETCH(QString, says);
        QTemporaryDir tmp;
        const QString dir = QDir(tmp.path()).filePath(u"数据"_s);
        setup(dir);
        const QString file = datafolder::databaseFile(dir);
        const bool existed = QFileInfo::exists(file);
        const QByteArray before = bytesOf(file);
        try {
            datafolder::open(dir);
            QFAIL("the folder was taken");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(says), qPrintable(e.text()));
        }
        const Result init = admin({u"init"_s, u"--data"_s, dir});
        QVERIFY2(init.code == 1 && init.err.contains(says), qPrintable(init.out + init.err));
        QCOMPARE(QFileInfo::exists(file), existed);
        QCOMPARE(bytesOf(file), before);
        if (QFileInfo(file).isFile()) {
            const Result check = admin({u"check"_s, u"--data"_s, dir});
            QVERIFY2(check.code == 1 && !check.err.isEmpty(), qPrintable(check.out + check.err));
        }
    }

    // While another program checkpoints its log, the file's header already
    // counts pages the file does not have yet. That is no truncated file: a
    // desk that starts in that moment opens the database.
    void fileBeingCheckpointedIsNoTruncation()
    {
        QTemporaryDir tmp;
        const QString dir = QDir(tmp.path()).filePath(u"数据"_s);
        makeDatabase(dir);
        const QString file = datafolder::databaseFile(dir);
        auto other = Database::openSqlite(file);
        other->execRaw(u"PRAGMA wal_autocheckpoint = 0"_s);
        for (int i = 0; i < 40; ++i)
            other->exec(u"INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, 'q', :p)"_s,
                        {{u":p"_s, QString(4000, u'y')}});
        QVERIFY(QFileInfo(file + u"-wal"_s).size() > 0);
        // The header as a checkpoint writes it first: twice the pages.
        QByteArray bytes = bytesOf(file);
        const quint32 pages =
            (quint8(bytes[28]) << 24) | (quint8(bytes[29]) << 16) | (quint8(bytes[30]) << 8) | quint8(bytes[31]);
        for (int i = 0; i < 4; ++i)
            bytes[28 + i] = char(((pages * 2) >> (8 * (3 - i))) & 0xFF);
        writeFile(file, bytes);
        QCOMPARE(sqlitecopy::fileProblem(file), QString());
        // Without a log holding pages, the same file is a truncated one.
        other.reset();
        QVERIFY(QFile::remove(file + u"-wal"_s) || !QFileInfo::exists(file + u"-wal"_s));
        writeFile(file, bytes);
        QVERIFY(sqlitecopy::fileProblem(file).contains(u"不完整"_s));
    }

    // A missing folder is a first start: the folder and a new database are
    // made.
    void missingFolderIsMade()
    {
        QTemporaryDir tmp;
        const QString dir = QDir(tmp.path()).filePath(u"新/数据"_s);
        auto db = datafolder::open(dir);
        QVERIFY(!db->isReadOnly());
        QCOMPARE(schema::storedVersion(*db), schema::currentVersion());
    }

    // A folder that cannot be written (a read-only mount; for root, file
    // permissions do not hold) opens its database for reading and says so; a
    // folder without a database there gives a message.
    void unwritableFolder()
    {
        QTemporaryDir point;
        if (QProcess::execute(u"mount"_s,
                              {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=8m"_s, u"chengyan-test"_s, point.path()}) != 0)
            QSKIP("no tmpfs can be mounted here (needs root)");
        const auto unmount = qScopeGuard([&] { QProcess::execute(u"umount"_s, {point.path()}); });
        const QString dir = QDir(point.path()).filePath(u"数据"_s);
        const QString empty = QDir(point.path()).filePath(u"空"_s);
        makeDatabase(dir);
        QVERIFY(QDir().mkpath(empty));
        QCOMPARE(QProcess::execute(u"mount"_s, {u"-o"_s, u"remount,ro"_s, point.path()}), 0);

        auto db = datafolder::open(dir);
        QVERIFY(db->isReadOnly());
        const QString notice = datafolder::readOnlyNotice(*db);
        QVERIFY2(notice.contains(u"不能写入"_s) && notice.contains(u"只读"_s), qPrintable(notice));
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM cust WHERE 客户名称 = 'p'"_s).toInt(), 40);
        db.reset();

        try {
            datafolder::open(empty);
            QFAIL("a database was made in a folder that cannot be written");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(u"无法打开数据库"_s), qPrintable(e.text()));
        }
    }

    // Another program holds the database locked: after the busy wait, one
    // message says so.
    void lockedDatabase()
    {
        QTemporaryDir tmp;
        const QString dir = QDir(tmp.path()).filePath(u"数据"_s);
        makeDatabase(dir);
        auto holder = Database::openSqlite(datafolder::databaseFile(dir));
        holder->execRaw(u"PRAGMA locking_mode=EXCLUSIVE"_s);
        holder->execRaw(u"BEGIN EXCLUSIVE"_s);
        holder->execRaw(u"INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'lock')"_s);
        try {
            datafolder::open(dir);
            QFAIL("a locked database was taken");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(u"另一个程序锁住"_s), qPrintable(e.text()));
        }
        holder->execRaw(u"ROLLBACK"_s);
    }

    // A template that cannot be read: the folder opens (the shop's file is
    // never overwritten), and printing with it gives a message.
    void templateUnreadable()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, u"20240500001"_s, 2);
        const QString name = QDir(env.dir()).filePath(u"送货单.fr3"_s);
        QVERIFY(QFile::remove(name) && QDir().mkpath(name));
        QVERIFY(datafolder::open(env.dir()));
        QVERIFY(QFileInfo(name).isDir());
        const QString out = QDir(env.dir()).filePath(u"x.pdf"_s);
        const Result r = admin({u"pdf"_s, u"--data"_s, env.dir(), u"--form"_s, u"20240500001"_s, u"--template"_s,
                                u"送货单"_s, u"--out"_s, out});
        QVERIFY2(r.code == 1 && r.err.contains(u"送货单"_s), qPrintable(r.out + r.err));
        QVERIFY(!QFileInfo::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestBadDataFolders)
#include "test_bad_data_folders.moc"
