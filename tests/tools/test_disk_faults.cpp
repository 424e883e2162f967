// A disk that fills up or fails under issuing, the record window, backups,
// restores and PDF export: each time the user is told in Chinese what was not
// done and that the disk is full, the database is either unchanged or holds
// the whole change, and no partial file stays behind under a complete name.
// A disk that is already full at start still shows the shop its data.

#include "common/AdminRun.h"
#include "common/FailingVfs.h"
#include "common/FormsFixture.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "forms/FormRecordEditor.h"
#include "forms/IssueCommands.h"
#include "session/Backup.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using namespace formsfixture;

namespace {

const QString kNode = u"出版类"_s;
const QString kNo = u"20240500001"_s;
const QDateTime kWhen(QDate(2024, 5, 3), QTime(9, 5, 7));

using admintool::admin;
using admintool::Result;

// Every row of the tables an operation may change, as one text, with the
// data folder's path as DIR.
QString contents(const Database& db, const QString& dir)
{
    QString all;
    for (const QString& table : {u"shd"_s, u"shdsp"_s, u"djno"_s, u"cust"_s, u"cust_sp"_s, u"bktime"_s}) {
        QSqlQuery q = db.exec(u"SELECT * FROM %1 ORDER BY 1"_s.arg(table));
        while (q.next()) {
            all += table + u':';
            for (int i = 0; i < q.record().count(); ++i)
                all += q.value(i).toString() + u'|';
            all += u'\n';
        }
    }
    return all.replace(dir, u"DIR"_s);
}

QStringList partFiles(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.contains(u".part-"_s))
            found << f;
    }
    return found;
}

QVariantMap line(double qty, double amount)
{
    return {{u"类型"_s, u"出图"_s}, {u"规格型号"_s, u"A1"_s}, {u"单位"_s, u"张"_s}, {u"份数"_s, 1},
            {u"数量"_s, qty},       {u"售价"_s, 2.0},         {u"金额"_s, amount}};
}

// One operation of the program on a test's data folder. `prepare` runs on a
// working disk; `run` then runs on the failing one and returns what the user
// was told (empty when it worked without a word of trouble).
struct Operation {
    std::function<void(TestEnv&, const QString& spare)> prepare;
    std::function<QStringList(TestEnv&, const QString& spare)> run;
};

Operation operation(const QString& name)
{
    if (name == u"issue") {
        return {
            [](TestEnv& env, const QString&) {
                env.loginAs();
                setCounter(env, u"202405"_s, 5);
                addNode(env, kNode);
                addLine(env, kNode, line(2.0, 4.0));
                addLine(env, kNode, line(3.0, 6.0));
            },
            [](TestEnv& env, const QString&) {
                const int psid = env.scalar(u"SELECT psid FROM cust WHERE 客户名称 = :k"_s, {{u":k"_s, kNode}}).toInt();
                IssueCommands commands(env.session());
                commands.setPrintStoredForm([](const QString&, const QString&) {});
                commands.printLater(snapshot(env, psid, kNode, u"20240500005"_s));
                QStringList told = env.dialogs().texts();
                told.removeAll(u"审批单已经保存!"_s);
                return told;
            }};
    }
    if (name == u"record window") {
        return {[](TestEnv& env, const QString&) {
                    env.loginAs();
                    addForm(env, {{u"送货单号"_s, kNo}, {u"状态"_s, u"未打印"_s}, {u"总金额"_s, 9.0}});
                    addFormLine(env, kNo, {{u"id"_s, 7}, {u"数量"_s, 1.0}, {u"金额"_s, 4.0}});
                    addFormLine(env, kNo, {{u"id"_s, 9}, {u"数量"_s, 1.0}, {u"金额"_s, 5.0}});
                },
                [](TestEnv& env, const QString&) {
                    FormRecordEditor(env.session())
                        .saveCommand(kNo, {{u"工程名称"_s, u"新名称"_s}}, {{9, {{u"数量"_s, 2.0}, {u"金额"_s, 8.34}}}});
                    QStringList told = env.dialogs().texts();
                    told.removeAll(u"资料已保存！"_s);
                    return told;
                }};
    }
    if (name == u"backup") {
        return {[](TestEnv& env, const QString&) { addNode(env, kNode); },
                [](TestEnv& env, const QString&) {
                    const QString folder = datafolder::dayFolder(env.dir(), kWhen.date());
                    const backup::Outcome out = backup::backupTo(env.db(), folder, kWhen);
                    const QString copy = QDir(folder).filePath(u"trfp.mdb"_s);
                    if (!out.ok()) {
                        // A failed copy leaves no file that looks like a backup.
                        if (QFileInfo::exists(copy))
                            return QStringList{u"a failed backup left %1"_s.arg(copy)};
                        return QStringList{out.message};
                    }
                    // A copy reported as made is whole.
                    auto made = Database::openSqlite(copy, Database::Access::ReadOnly);
                    if (!schema::check(*made).isEmpty() ||
                        made->scalar(u"SELECT COUNT(*) FROM cust WHERE 客户名称 = :k"_s, {{u":k"_s, kNode}}).toInt() !=
                            1)
                        return QStringList{u"the backup reported as made is not whole"_s};
                    return out.warning.isEmpty() ? QStringList() : QStringList{out.warning};
                }};
    }
    // restore: the spare folder holds a backup with one more project.
    return {[](TestEnv& env, const QString& spare) {
                addNode(env, u"旧项目"_s);
                {
                    TestEnv other;
                    addNode(other, kNode);
                    QVERIFY(backup::copyDatabase(other.db(), spare).ok());
                }
            },
            [](TestEnv& env, const QString& spare) {
                const backup::Outcome out =
                    backup::restoreFrom(env.db(), env.dir(), QDir(spare).filePath(u"trfp.mdb"_s), kWhen);
                if (out.ok())
                    return QStringList();
                // A restore that did not happen keeps no safety folder either.
                QDir root(datafolder::backupRoot(env.dir()));
                if (!root.entryList({u"恢复前*"_s}, QDir::Dirs).isEmpty())
                    return QStringList{u"a failed restore left a safety folder"_s};
                return QStringList{out.message};
            }};
}

// Mounts a small tmpfs, a real disk that fills up; unmounted when it goes.
class SmallDisk {
public:
    explicit SmallDisk(const QString& size)
    {
        m_mounted = QProcess::execute(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size="_s + size, u"chengyan-test"_s,
                                                   m_point.path()}) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(u"umount"_s, {m_point.path()});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }
    QString path(const QString& name) const { return QDir(m_point.path()).filePath(name); }

    // Fills the disk to the last byte.
    void fill() const
    {
        QFile f(path(u"filler"_s));
        if (!f.open(QIODevice::WriteOnly))
            return;
        for (qint64 chunk : {qint64(1) << 16, qint64(4096), qint64(512), qint64(1)}) {
            const QByteArray bytes(chunk, 'x');
            while (f.write(bytes) == chunk && f.flush()) {
            }
        }
    }

private:
    QTemporaryDir m_point;
    bool m_mounted = false;
};

int markers(const Database& db)
{
    return db.scalar(u"SELECT COUNT(*) FROM cust WHERE 客户名称 = :k"_s, {{u":k"_s, kNode}}).toInt();
}

} // namespace

class TestDiskFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { failingvfs::install(); }

    // The operation runs again and again, its nth write to the data folder
    // failing (and every one after it) for n = 1, 2, ... until it runs
    // through: every outcome is the whole change or none of it, and a
    // change that was not made is reported with the full disk named.
    void failingWrites_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        for (const QString& name : {u"issue"_s, u"record window"_s, u"backup"_s, u"restore"_s})
            QTest::newRow(qPrintable(name + u", full"_s)) << name << SQLITE_FULL;
        QTest::newRow("issue, write error") << u"issue"_s << SQLITE_IOERR_WRITE;
    }
    void failingWrites()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        const Operation op = operation(name);
        const QString says = code == SQLITE_FULL ? u"磁盘已满"_s : u"磁盘读写出错"_s;
        // What the operation leaves on a working disk.
        QString done;
        {
            TestEnv env;
            QTemporaryDir spare;
            op.prepare(env, spare.path());
            QCOMPARE(op.run(env, spare.path()), QStringList());
            done = contents(env.db(), env.dir());
        }
        int refused = 0;
        // Every one of the first writes, then ever wider steps.
        for (int nth = 1;; nth += std::max(1, nth / 6)) {
            QVERIFY2(nth < 500, "the operation never ran through");
            TestEnv env;
            QTemporaryDir spare;
            op.prepare(env, spare.path());
            const QString before = contents(env.db(), env.dir());
            QStringList told;
            bool failed = false;
            {
                const failingvfs::Armed disk(env.dir(), nth, code);
                told = op.run(env, spare.path());
                failed = failingvfs::failed();
            }
            const QString after = contents(env.db(), env.dir());
            const QString where = u"write %1: %2"_s.arg(nth).arg(told.join(u" / "_s));
            QVERIFY2(after == before || after == done, qPrintable(where));
            QCOMPARE(env.db().scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
            QVERIFY2(partFiles(env.dir()).isEmpty(), qPrintable(partFiles(env.dir()).join(u", "_s)));
            if (!failed) {
                QCOMPARE(after, done);
                break;
            }
            // Whatever was not done is said once, with the disk named.
            if (after == before) {
                ++refused;
                QVERIFY2(told.size() == 1, qPrintable(where));
            }
            for (const QString& t : told)
                QVERIFY2(t.contains(says), qPrintable(where));
        }
        QVERIFY(refused > 0);
    }

    // A data disk that is full when the program starts: the database opens
    // for reading, says why, and refuses every write with a message; the
    // check calls it sound; a backup to another disk is made and says that
    // its time could not be recorded; nothing is written onto the full disk.
    void fullDataDisk()
    {
        const SmallDisk disk(u"4m"_s);
        if (!disk.mounted())
            QSKIP("no tmpfs can be mounted here (needs root)");
        const QString dir = disk.path(u"数据"_s);
        {
            auto db = datafolder::open(dir);
            db->exec(u"INSERT INTO cust (fatherId, 客户名称) VALUES (0, :k)"_s, {{u":k"_s, kNode}});
        }
        disk.fill();

        {
            auto db = datafolder::open(dir);
            QVERIFY(db->isReadOnly());
            const QString notice = datafolder::readOnlyNotice(*db);
            QVERIFY2(notice.contains(u"磁盘已满"_s) && notice.contains(u"只读"_s), qPrintable(notice));
            QCOMPARE(markers(*db), 1);
            try {
                db->exec(u"INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'x')"_s);
                QFAIL("a database open for reading took a write");
            } catch (const DbError& e) {
                QCOMPARE(e.kind(), DbError::Kind::ReadOnly);
                QVERIFY2(e.text().contains(u"没有保存"_s), qPrintable(e.text()));
            }
        }

        const Result check = admin({u"check"_s, u"--data"_s, dir});
        QVERIFY2(check.code == 0 && check.out.contains(u"数据库完好"_s), qPrintable(check.out + check.err));
        QVERIFY2(check.err.contains(u"磁盘已满"_s) && !check.err.contains(u"数据库有问题"_s), qPrintable(check.err));

        QTemporaryDir other;
        const Result away = admin({u"backup"_s, u"--data"_s, dir, u"--to"_s, other.path()});
        QVERIFY2(away.code == 0 && away.out.contains(u"数据备份完毕"_s), qPrintable(away.out + away.err));
        QVERIFY2(away.err.contains(u"磁盘已满"_s) && away.err.contains(u"备份的时间"_s), qPrintable(away.err));
        QCOMPARE(markers(*Database::openSqlite(QDir(other.path()).filePath(u"trfp.mdb"_s))), 1);

        const QString onFull = disk.path(u"备份"_s);
        const Result here = admin({u"backup"_s, u"--data"_s, dir, u"--to"_s, onFull});
        QVERIFY2(here.code == 1 && here.err.contains(u"磁盘已满"_s), qPrintable(here.out + here.err));
        QVERIFY(!QFileInfo::exists(QDir(onFull).filePath(u"trfp.mdb"_s)));
        QVERIFY(partFiles(disk.path(QString())).isEmpty());

        const Result restore =
            admin({u"restore"_s, u"--data"_s, dir, u"--from"_s, QDir(other.path()).filePath(u"trfp.mdb"_s)});
        QVERIFY2(restore.code == 1 && restore.err.contains(u"磁盘已满"_s), qPrintable(restore.out + restore.err));
        QVERIFY(partFiles(disk.path(QString())).isEmpty());
        QCOMPARE(markers(*datafolder::openExistingFile(datafolder::databaseFile(dir))), 1);
    }

    // A PDF exported onto a disk that fills up is reported, and no partial
    // PDF stays under the name.
    void pdfOntoFullDisk()
    {
        const SmallDisk disk(u"1m"_s);
        if (!disk.mounted())
            QSKIP("no tmpfs can be mounted here (needs root)");
        TestEnv env;
        storeSampleForm(env, kNo, 40);
        disk.fill();
        const QString out = disk.path(u"审批单.pdf"_s);
        const Result r =
            admin({u"pdf"_s, u"--data"_s, env.dir(), u"--form"_s, kNo, u"--template"_s, u"送货单"_s, u"--out"_s, out});
        QVERIFY2(r.code == 1 && r.err.contains(u"磁盘已满"_s) && r.err.contains(u"没有写成"_s),
                 qPrintable(r.out + r.err));
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(QDir(disk.path(QString())).entryList(QDir::Files), QStringList{u"filler"_s});
    }
};

QTEST_GUILESS_MAIN(TestDiskFaults)
#include "test_disk_faults.moc"
