// chengyan-admin's init, check, backup, restore and copy, run as the processes a
// shop's scheduled jobs start: exit codes, what they print, what they leave.

#include "common/AdminRun.h"
#include "common/TestSupport.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/Version.h"
#include "session/Backup.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kMarker = QStringLiteral("命令行测试项目");

using admintool::admin;
using admintool::Result;

// A data folder holding a database of this program with one marked project
// and, when `padded`, enough data to span many pages. No connection stays open.
QString makeDataFolder(const QTemporaryDir& tmp, bool padded = false)
{
    const QString dir = QDir(tmp.path()).filePath(QStringLiteral("数据"));
    auto db = datafolder::open(dir);
    db->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"), {{QStringLiteral(":n"), kMarker}});
    if (padded) {
        const QString padding(50000, QLatin1Char('z'));
        for (int i = 0; i < 6; ++i)
            db->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称, 备注) VALUES (0, 'p', :p)"),
                     {{QStringLiteral(":p"), padding}});
    }
    return dir;
}

int markers(const QString& file)
{
    auto db = Database::openSqlite(file);
    return db
        ->scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 = :n"), {{QStringLiteral(":n"), kMarker}})
        .toInt();
}

void damage(const QString& file)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    QVERIFY(bytes.size() > 100000);
    for (qsizetype i = bytes.size() - 40000; i < bytes.size() - 30000; ++i)
        bytes[i] = char(0x5a ^ bytes[i]);
    f.seek(0);
    f.write(bytes);
}

} // namespace

// Any permission for the group or for others.
constexpr QFileDevice::Permissions kOthersOrGroup = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;

class TestAdminCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // init creates a data folder with a sound database, and says so; a second
    // run finds it up to date.
    void initCreatesADataFolder()
    {
        QTemporaryDir tmp;
        const QString dir = QDir(tmp.path()).filePath(QStringLiteral("新数据"));
        Result r = admin({QStringLiteral("init"), QStringLiteral("--data"), dir});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("已创建")), qPrintable(r.out));
        auto db = Database::openSqlite(datafolder::databaseFile(dir));
        QCOMPARE(schema::check(*db), QStringList());
        db.reset();
        r = admin({QStringLiteral("init"), QStringLiteral("--data"), dir});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("已是最新")), qPrintable(r.out));
        // Nothing it wrote is readable by other users of the computer.
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY(it.hasNext());
        while (it.hasNext())
            QVERIFY2(!(QFileInfo(it.next()).permissions() & kOthersOrGroup), qPrintable(it.filePath()));
    }

    // init --db creates the schema in an empty server database and finds it up
    // to date the second time; a database holding other tables is refused
    // and left as it was.
    void initOnServer()
    {
        if (!testbackend::isPostgres())
            QSKIP("runs against the PostgreSQL server");
        const QString empty = testbackend::createDatabase();
        Result r = admin({u"init"_s, u"--db"_s, empty});
        QVERIFY2(r.code == 0 && r.out.contains(u"已创建"_s), qPrintable(r.out + r.err));
        r = admin({u"init"_s, u"--db"_s, empty});
        QVERIFY2(r.code == 0 && r.out.contains(u"已是最新"_s), qPrintable(r.out + r.err));
        r = admin({u"check"_s, u"--db"_s, empty});
        QVERIFY2(r.code == 0 && r.out.contains(u"数据库完好"_s), qPrintable(r.out + r.err));

        const QString foreign = testbackend::createDatabase();
        Database::openPostgres(ServerAddress::parse(foreign))
            ->execRaw(u"CREATE TABLE contacts (name TEXT, phone TEXT)"_s);
        r = admin({u"init"_s, u"--db"_s, foreign});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"其它数据表"_s) && r.err.contains(u"contacts"_s), qPrintable(r.err));
        {
            auto db = Database::openPostgres(ServerAddress::parse(foreign));
            QVERIFY(!db->hasTable(u"shd"_s));
            QVERIFY(!db->hasTable(u"schema_version"_s));
        }
        testbackend::dropDatabase(empty);
        testbackend::dropDatabase(foreign);
    }

    // A server that does not answer, or an address with a password in it,
    // ends the command with a message; the password is never repeated.
    void serverAddressProblems_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing listens") << u"postgresql://shop@127.0.0.1:1/trfp"_s << u"127.0.0.1:1"_s;
        QTest::newRow("no such socket folder")
            << u"postgresql://shop@%2Fnonexistent%2Fpg/trfp"_s << u"/nonexistent/pg"_s;
        QTest::newRow("password in the address") << u"postgresql://shop:geheim77@127.0.0.1:1/trfp"_s << u"PGPASSWORD"_s;
        QTest::newRow("not a server address") << u"mysql://shop@127.0.0.1/trfp"_s << u"postgresql://"_s;
    }
    void serverAddressProblems()
    {
        QFETCH(QString, uri);
        QFETCH(QString, message);
        for (const QString& command : {u"init"_s, u"check"_s}) {
            const Result r = admin({command, u"--db"_s, uri});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
            QVERIFY(!(r.out + r.err).contains(u"geheim77"_s));
        }
    }

    // copy moves a data folder's database onto an empty server database and
    // back into a new data folder, printing each table's rows and the check.
    // Once the target holds the shop, a copy onto it is refused and it keeps
    // what it holds.
    void copyMovesAShop()
    {
        if (!testbackend::isPostgres())
            QSKIP("runs against the PostgreSQL server");
        QTemporaryDir tmp;
        const QString dir = makeDataFolder(tmp);
        const QString server = testbackend::createDatabase();
        const QString back = QDir(tmp.path()).filePath(u"回到单机"_s);
        Result r = admin({u"copy"_s, u"--from-data"_s, dir, u"--to"_s, server});
        QVERIFY2(r.code == 0 && r.out.contains(u"cust: 1 行"_s) && r.out.contains(u"核对无误"_s),
                 qPrintable(r.out + r.err));
        r = admin({u"copy"_s, u"--from"_s, server, u"--to-data"_s, back});
        QVERIFY2(r.code == 0 && r.out.contains(u"cust: 1 行"_s) && r.out.contains(u"核对无误"_s),
                 qPrintable(r.out + r.err));
        QCOMPARE(markers(datafolder::databaseFile(back)), 1);

        const QStringList again[] = {{u"copy"_s, u"--from-data"_s, dir, u"--to"_s, server},
                                     {u"copy"_s, u"--from"_s, server, u"--to-data"_s, back}};
        for (const QStringList& args : again) {
            r = admin(args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(u"已有数据"_s), qPrintable(r.err));
        }
        QCOMPARE(markers(datafolder::databaseFile(back)), 1);
        QCOMPARE(Database::openPostgres(ServerAddress::parse(server))->scalar(u"SELECT COUNT(*) FROM cust"_s).toInt(),
                 1);
        testbackend::dropDatabase(server);
    }

    // An amount of the server with more digits than an SQLite number keeps
    // would arrive changed: the check finds it, the copy fails and the data
    // folder is left without the database the copy had begun.
    void copyRefusesToChangeAnAmount()
    {
        if (!testbackend::isPostgres())
            QSKIP("runs against the PostgreSQL server");
        QTemporaryDir tmp;
        const QString server = testbackend::createDatabase();
        QCOMPARE(admin({u"init"_s, u"--db"_s, server}).code, 0);
        Database::openPostgres(ServerAddress::parse(server))
            ->execRaw(u"INSERT INTO cust_sp (客户名称, 散数单价) VALUES ('大额', 12345678901234.5678)"_s);
        const QString back = QDir(tmp.path()).filePath(u"回到单机"_s);
        const Result r = admin({u"copy"_s, u"--from"_s, server, u"--to-data"_s, back});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"核对不符"_s) && r.err.contains(u"散数单价"_s), qPrintable(r.err));
        QVERIFY(!r.out.contains(u"核对无误"_s));
        QVERIFY(!QFileInfo::exists(datafolder::databaseFile(back)));
        testbackend::dropDatabase(server);
    }

    // What copy does without a complete pair of places, or when one cannot be
    // reached; a data folder it could not fill gets no database file.
    void copyProblems_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("without --to") << QStringList{u"--from-data"_s, u"DATA"_s} << 2 << u"缺少 --to"_s;
        QTest::newRow("without --to-data")
            << QStringList{u"--from"_s, u"postgresql://x@h/db"_s} << 2 << u"缺少 --to-data"_s;
        QTest::newRow("without a source")
            << QStringList{u"--to"_s, u"postgresql://x@h/db"_s} << 2 << u"--from-data 或 --from"_s;
        QTest::newRow("no database in the folder")
            << QStringList{u"--from-data"_s, u"EMPTY"_s, u"--to"_s, u"postgresql://shop@127.0.0.1:1/trfp"_s} << 1
            << u"数据库不存在"_s;
        QTest::newRow("a server that does not answer")
            << QStringList{u"--from"_s, u"postgresql://shop@127.0.0.1:1/trfp"_s, u"--to-data"_s, u"EMPTY"_s} << 1
            << u"127.0.0.1:1"_s;
    }
    void copyProblems()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        const QString data = makeDataFolder(tmp);
        const QString empty = QDir(tmp.path()).filePath(u"空"_s);
        args.replaceInStrings(u"DATA"_s, data);
        args.replaceInStrings(u"EMPTY"_s, empty);
        args.prepend(u"copy"_s);
        const Result r = admin(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(datafolder::databaseFile(empty)));
    }

    void check_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("sound") << "sound" << 0 << "数据库完好";
        QTest::newRow("damaged pages") << "damaged" << 1 << "数据库有问题";
        QTest::newRow("another program's database") << "foreign" << 1 << "不是本程序的数据库";
        QTest::newRow("not a database") << "text" << 1 << "数据库有问题";
        QTest::newRow("no database") << "missing" << 1 << "数据库不存在";
        QTest::newRow("without --data") << "sound" << 2 << "缺少 --data";
    }
    void check()
    {
        QFETCH(QString, state);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        QString dir = QDir(tmp.path()).filePath(QStringLiteral("数据"));
        const QString file = datafolder::databaseFile(dir);
        if (state == QLatin1String("sound") || state == QLatin1String("damaged")) {
            dir = makeDataFolder(tmp, true);
            if (state == QLatin1String("damaged"))
                damage(file);
        } else if (state == QLatin1String("foreign")) {
            QVERIFY(QDir().mkpath(dir));
            auto db = Database::openSqlite(file);
            db->execRaw(QStringLiteral("CREATE TABLE contacts (name TEXT, phone TEXT)"));
        } else if (state == QLatin1String("text")) {
            QVERIFY(QDir().mkpath(dir));
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("这不是数据库\n").repeated(500));
        }
        QStringList args{QStringLiteral("check")};
        if (code != 2)
            args << QStringLiteral("--data") << dir;
        const Result r = admin(args);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(message), qPrintable(r.out + r.err));
    }

    // backup writes a sound copy into the folder and records it in bktime.
    void backup_data()
    {
        QTest::addColumn<bool>("withData");
        QTest::addColumn<bool>("withTarget");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("into a new folder") << true << true << 0 << "数据备份完毕";
        QTest::newRow("no database") << false << true << 1 << "数据库不存在";
    }
    void backup()
    {
        QFETCH(bool, withData);
        QFETCH(bool, withTarget);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        const QString dir = withData ? makeDataFolder(tmp) : QDir(tmp.path()).filePath(QStringLiteral("空"));
        const QString folder = QDir(tmp.path()).filePath(QStringLiteral("备份/今天"));
        QStringList args{QStringLiteral("backup"), QStringLiteral("--data"), dir};
        if (withTarget)
            args << QStringLiteral("--to") << folder;
        const Result r = admin(args);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(message), qPrintable(r.out + r.err));
        const QString copy = QDir(folder).filePath(QStringLiteral("trfp.mdb"));
        QCOMPARE(QFileInfo::exists(copy), code == 0);
        if (code != 0)
            return;
        QCOMPARE(backup::checkFile(copy), QStringList());
        QVERIFY(!(QFileInfo(copy).permissions() & kOthersOrGroup));
        QCOMPARE(markers(copy), 1);
        auto db = Database::openSqlite(datafolder::databaseFile(dir));
        QCOMPARE(backup::readLast(*db).path, folder);
    }

    // Without --to, backup writes today's folder under 数据备份, as the
    // program does when it closes; --keep DAYS then removes the day folders
    // before the last DAYS days, and nothing else there.
    void backupIntoTheDayFolder_data()
    {
        QTest::addColumn<QString>("keep");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("daysAgoKept");
        QTest::newRow("every day kept") << "" << 0 << QList<int>{0, 1, 2, 3, 40};
        QTest::newRow("three days") << "3" << 0 << QList<int>{0, 1, 2};
        QTest::newRow("today only") << "1" << 0 << QList<int>{0};
        QTest::newRow("no days") << "0" << 2 << QList<int>{1, 2, 3, 40};
        QTest::newRow("not a number") << "七" << 2 << QList<int>{1, 2, 3, 40};
    }
    void backupIntoTheDayFolder()
    {
        QFETCH(QString, keep);
        QFETCH(int, code);
        QFETCH(QList<int>, daysAgoKept);
        QTemporaryDir tmp;
        const QString dir = makeDataFolder(tmp);
        const QDate today = QDate::currentDate();
        const QStringList others{u"恢复前20200101-000000"_s, u"升级前20200101-000000"_s, u"12345678"_s, u"旧的"_s};
        for (int ago : {1, 2, 3, 40})
            QVERIFY(QDir().mkpath(datafolder::dayFolder(dir, today.addDays(-ago))));
        for (const QString& other : others)
            QVERIFY(QDir().mkpath(QDir(datafolder::backupRoot(dir)).filePath(other)));
        QStringList args{u"backup"_s, u"--data"_s, dir};
        if (!keep.isEmpty())
            args << u"--keep"_s << keep;
        const Result r = admin(args);
        QCOMPARE(r.code, code);
        if (code == 0)
            QCOMPARE(markers(QDir(datafolder::dayFolder(dir, today)).filePath(u"trfp.mdb"_s)), 1);
        else
            QVERIFY2(r.err.contains(u"--keep"_s), qPrintable(r.err));
        QStringList expected = others;
        for (int ago : daysAgoKept)
            expected << today.addDays(-ago).toString(u"yyyyMMdd"_s);
        expected.sort();
        QCOMPARE(QDir(datafolder::backupRoot(dir)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), expected);
    }

    // --version of both programs: the version, the schema version and the
    // revision of the sources, without a display.
    void version_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("chengyan") << QStringLiteral(CHENGYAN_PROGRAM);
        QTest::newRow("chengyan-admin") << QStringLiteral(CHENGYAN_ADMIN);
    }
    void version()
    {
        QFETCH(QString, program);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"QT_QPA_PLATFORM"_s);
        env.remove(u"DISPLAY"_s);
        p.setProcessEnvironment(env);
        p.start(program, {u"--version"_s});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QFileInfo(program).fileName() + u" 版本 "_s + version::number());
        QCOMPARE(lines[1], u"数据库版本 %1"_s.arg(schema::currentVersion()));
        QVERIFY2(lines[2].startsWith(u"源代码修订 "_s) && lines[2].size() > 6, qPrintable(lines[2]));
    }

    // restore brings a backup back and names the safety copy it kept; a file
    // that is not a sound database is refused and nothing is left behind.
    void restore_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("a backup") << "backup" << 0 << "数据恢复完毕";
        QTest::newRow("a damaged backup") << "damaged" << 1 << "不是本程序的有效数据库";
        QTest::newRow("without --from") << "" << 2 << "缺少 --from";
    }
    void restore()
    {
        QFETCH(QString, source);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        const QString dir = makeDataFolder(tmp, true);
        const QString file = QDir(tmp.path()).filePath(QStringLiteral("备份/trfp.mdb"));
        {
            auto db = Database::openSqlite(datafolder::databaseFile(dir));
            QVERIFY(backup::copyDatabase(*db, QFileInfo(file).path()).ok());
            db->exec(QStringLiteral("DELETE FROM cust WHERE 客户名称 = :n"), {{QStringLiteral(":n"), kMarker}});
        }
        if (source == QLatin1String("damaged"))
            damage(file);
        QStringList args{QStringLiteral("restore"), QStringLiteral("--data"), dir};
        if (!source.isEmpty())
            args << QStringLiteral("--from") << file;
        const Result r = admin(args);
        QCOMPARE(r.code, code);
        QVERIFY2((code == 0 ? r.out : r.err).contains(message), qPrintable(r.out + r.err));
        QCOMPARE(markers(datafolder::databaseFile(dir)), code == 0 ? 1 : 0);
        const QStringList kept = QDir(datafolder::backupRoot(dir)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (code != 0) {
            QCOMPARE(kept, QStringList());
            return;
        }
        QCOMPARE(kept.size(), 1);
        const QString safety = QDir(QDir(datafolder::backupRoot(dir)).filePath(kept[0])).filePath(u"trfp.mdb"_s);
        QVERIFY2(r.out.contains(QDir::toNativeSeparators(safety)), qPrintable(r.out));
        QCOMPARE(markers(safety), 0);
    }
};

QTEST_GUILESS_MAIN(TestAdminCommands)
#include "test_admin_commands.moc"
