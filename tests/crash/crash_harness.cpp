// The crash harness: a worker that writes to a data folder in a loop, killed
// with SIGKILL at random moments (a power cut, the task manager), and a
// driver that checks the database and the backups after every kill.
//
//   chengyan_crashtest [--kills N] [--seed S] [--scenario NAME,...]
//       runs N kills (default 50) on a new data folder and prints the figures;
//       exit 0 when no check found a violation. The backend is PostgreSQL when
//       CHENGYAN_TEST_BACKEND=postgresql (server from CHENGYAN_TEST_PG).
//   chengyan_crashtest --worker DIR SEED SCENARIO,...
//       the worker: runs the scenarios in random order until it is killed.
//       Scenarios: issue, record, backup, restore, import, index.
//
// Each write path of the program is one entry of kScenarios; a new one joins
// the harness by adding its entry (and, when it keeps a total of its own, a
// check in kChecks).

#include "common/FormsFixture.h"

#include "data/CompanyTable.h"
#include "data/FormTextIndex.h"
#include "data/Money.h"
#include "data/Numbering.h"
#include "data/Schema.h"
#include "data/ServerDatabases.h"
#include "forms/FormIssuer.h"
#include "forms/FormRecordEditor.h"
#include "masterdata/MaterialsImport.h"
#include "session/Backup.h"
#include "session/DataFolder.h"
#include "spreadsheet/SheetExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

const QString kNode = u"崩溃测试"_s;
const QStringList kProducts{u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s};
constexpr double kOpeningStock = 100000.0;
// Safety copies a restore keeps; older ones are removed so that a long run
// does not fill the disk.
constexpr int kKeptSafetyCopies = 4;
// The materials of one import: the same codes every time, with the import's
// own mark in 备注, so that a partly stored import shows.
constexpr int kImportedMaterials = 1000;
const QString kImportCategory = u"崩溃导入"_s;

[[noreturn]] void fail(int code, const QString& what)
{
    std::fprintf(stderr, "worker: %s\n", qPrintable(what));
    std::fflush(stderr);
    std::_Exit(code);
}

// --- The worker ---

struct Worker {
    Database& db;
    Session& session;
    Clock& clock;
    QRandomGenerator rng;
    int psid = 0;
    qint64 step = 0;

    double cents(int lo, int hi) { return rng.bounded(lo * 100, hi * 100) / 100.0; }
};

// Issues a form of 1 to 8 lines, with stock deduction. The form's 出版号
// holds its count of lines and its 备注 the mark that the record window
// writes into the header and every line at once.
void issueForm(Worker& w)
{
    const int lines = 1 + w.rng.bounded(8);
    w.db.exec(u"DELETE FROM cust_sp WHERE 客户名称 = :k"_s, {{u":k"_s, kNode}});
    double total = 0;
    for (int i = 0; i < lines; ++i) {
        const double amount = w.cents(1, 500);
        total += amount;
        QVariantMap l{{u"客户名称"_s, kNode},
                      {u"商品编号"_s, kProducts.at(w.rng.bounded(int(kProducts.size())))},
                      {u"类型"_s, u"出图"_s},
                      {u"规格型号"_s, u"A1"_s},
                      {u"数量"_s, double(1 + w.rng.bounded(5))},
                      {u"售价"_s, 1.5},
                      {u"金额"_s, amount},
                      {u"备注"_s, u"新"_s}};
        if (w.rng.bounded(2))
            l.insert(u"散数"_s, double(w.rng.bounded(8)));
        if (w.rng.bounded(2))
            l.insert(u"单位数量"_s, double(4 << w.rng.bounded(2)));
        formsfixture::insertRow(w.db, u"cust_sp"_s, l);
    }
    IssueRequest r;
    r.order.psid = w.psid;
    r.order.nodeName = kNode;
    r.order.header = {{u"出版号"_s, QString::number(lines)}, {u"备注"_s, u"新"_s}};
    r.order.shownNumber =
        showNextNumber(w.db, w.clock, DocumentNumbering::Series::ApprovalForm, savedNumberingSettings(w.db));
    r.order.date = w.clock.today();
    r.order.capitalsText = FormRecordEditor::totalsFor(total).capitals;
    r.deductStock = true;
    r.userName = u"开单"_s;
    const IssueResult result = FormIssuer(w.db, w.clock).store(r);
    if (result.status != IssueResult::Status::Stored)
        fail(3, u"form %1 not stored (status %2)"_s.arg(result.number).arg(int(result.status)));
}

// The record window saves new amounts of every line of a random form and
// the same mark into its header and lines.
void saveRecord(Worker& w)
{
    const QString number =
        w.db.scalar(u"SELECT 送货单号 FROM shd ORDER BY 送货单号 LIMIT 1 OFFSET :o"_s,
                    {{u":o"_s, w.rng.bounded(qMax(1, w.db.scalar(u"SELECT COUNT(*) FROM shd"_s).toInt()))}})
            .toString();
    if (number.isEmpty())
        return;
    const QString mark = u"改%1"_s.arg(w.rng.bounded(1000000));
    QMap<int, QVariantMap> lines;
    QSqlQuery q = w.db.exec(u"SELECT id FROM shdsp WHERE 送货单号 = :n"_s, {{u":n"_s, number}});
    while (q.next())
        lines.insert(q.value(0).toInt(), {{u"金额"_s, w.cents(1, 500)}, {u"备注"_s, mark}});
    FormRecordEditor(w.session).save(number, {{u"备注"_s, mark}}, lines);
}

QString backupFolder(const QString& dataDir, int n)
{
    return QDir(datafolder::backupRoot(dataDir)).filePath(u"备份%1"_s.arg(n));
}

void makeBackup(Worker& w)
{
    const backup::Outcome out =
        backup::backupTo(w.db, backupFolder(w.session.dataDir(), w.rng.bounded(3)), w.clock.now());
    if (!out.ok())
        fail(4, u"backup: "_s + out.message);
}

// Every file named like a backup under 数据备份: the copies and the safety
// copies of restores.
QStringList backupFiles(const QString& dataDir, const QString& name)
{
    QStringList files;
    QDirIterator it(datafolder::backupRoot(dataDir), {name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

void dropKeptDatabase(const Database& db, const QString& name)
{
    const auto maintenance = serverdb::openMaintenance(db.server());
    serverdb::drop(*maintenance, name);
}

void restoreBackup(Worker& w)
{
    const QString dataDir = w.session.dataDir();
    // Old safety copies go first (the newest ones stay).
    QStringList safety =
        QDir(datafolder::backupRoot(dataDir)).entryList({u"恢复前*"_s}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time);
    for (qsizetype i = kKeptSafetyCopies; i < safety.size(); ++i)
        QDir(QDir(datafolder::backupRoot(dataDir)).filePath(safety.at(i))).removeRecursively();
    const QStringList files = backupFiles(dataDir, backup::fileName(w.db));
    if (files.isEmpty())
        return;
    const QString file = files.at(w.rng.bounded(int(files.size())));
    const backup::Outcome out = backup::restoreFrom(w.db, dataDir, file, w.clock.now());
    if (!out.ok())
        fail(5, u"restore of %1: %2"_s.arg(file, out.message));
    if (!w.db.sqliteHandle())
        dropKeptDatabase(w.db, out.file);
}

// Imports a workbook of kImportedMaterials materials (added the first time,
// updated afterwards), each row marked with this import's mark.
void importMaterials(Worker& w)
{
    const QString folder = QDir(w.session.dataDir()).filePath(u"导入"_s);
    QDir(folder).removeRecursively();
    const QString mark = u"导入%1"_s.arg(w.rng.bounded(1000000));
    QList<QStringList> rows;
    for (int i = 0; i < kImportedMaterials; ++i)
        rows << QStringList{u"IMP%1"_s.arg(i), kImportCategory, u"材料%1"_s.arg(i), u"1.5"_s, mark};
    spreadsheet::ListRowSource source({u"材料编号/条码"_s, u"类别"_s, u"制作方式"_s, u"单价"_s, u"备注"_s}, rows);
    spreadsheet::ExportOptions options;
    options.title = u"材料"_s;
    options.sheetName = u"材料"_s;
    const spreadsheet::ExportResult made = spreadsheet::exportRows(folder, options, source);
    const QString file = QDir(folder).filePath(u"材料.xlsx"_s);
    if (!made.ok || !QFile::rename(made.file, file))
        fail(6, u"import workbook not written: "_s + made.error);
    const MaterialsImport::Result r = MaterialsImport::run(w.db, file, {u"开单"_s, w.clock.now()});
    if (!r.ok || r.added + r.updated != kImportedMaterials)
        fail(6, u"import: "_s + r.reportText());
}

// The migration that builds the search index of a database that has forms:
// the index is dropped and the migration run again. A build that a kill
// stopped goes on when the next worker opens the data folder.
void buildIndex(Worker& w)
{
    {
        Transaction tx(w.db);
        for (const char* t : {"shd_gram_bits", "shd_gram_byte", "shd_gram_bit", "shd_gram_form", "shd_gram_total",
                              "shd_pick", "shd_gram_build"})
            w.db.execRaw(u"DROP TABLE IF EXISTS %1"_s.arg(QString::fromLatin1(t)));
        w.db.execRaw(u"DELETE FROM schema_version WHERE version >= 4"_s);
        tx.commit();
    }
    schema::migrate(w.db);
}

struct Scenario {
    const char* name;
    void (*run)(Worker&);
};

// The write paths under test; each worker step runs one of them.
const Scenario kScenarios[] = {
    {"issue", issueForm},       {"record", saveRecord},      {"backup", makeBackup},
    {"restore", restoreBackup}, {"import", importMaterials}, {"index", buildIndex},
};

QStringList scenarioNames()
{
    QStringList names;
    for (const Scenario& s : kScenarios)
        names << QString::fromLatin1(s.name);
    return names;
}

int runWorker(const QString& dataDir, quint32 seed, const QStringList& names)
{
    std::vector<const Scenario*> chosen;
    for (const Scenario& s : kScenarios)
        if (names.contains(QString::fromLatin1(s.name)))
            chosen.push_back(&s);
    if (chosen.empty())
        fail(2, u"no scenario named %1"_s.arg(names.join(u',')));
    try {
        auto db = datafolder::open(dataDir);
        SystemClock clock;
        ScriptedDialogs dialogs;
        Session session(*db, dataDir, clock, dialogs);
        CurrentUser user;
        user.name = u"管理"_s;
        user.right = u"管理"_s;
        session.setUser(user);
        Worker w{*db, session, clock, QRandomGenerator(seed)};
        w.psid = db->scalar(u"SELECT psid FROM cust WHERE 客户名称 = :k"_s, {{u":k"_s, kNode}}).toInt();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        // Each step names itself, so that the driver knows what a kill hit.
        for (;; ++w.step) {
            const Scenario* s = chosen[w.rng.bounded(int(chosen.size()))];
            std::printf("%s\n", s->name);
            std::fflush(stdout);
            s->run(w);
        }
    } catch (const DbError& e) {
        fail(2, e.text());
    } catch (const IssueError& e) {
        fail(2, e.text());
    }
}

// --- The checks after a kill ---

using Violations = QStringList;

struct CheckContext {
    Database& db;
    QString dataDir;
    // Backup files already found sound, by path, with size and time: a
    // complete copy is never changed in place, only replaced by a rename.
    QHash<QString, QPair<qint64, QDateTime>>& soundBackups;
};

Violations integrity(CheckContext& c)
{
    return schema::check(c.db);
}

Violations formsComplete(CheckContext& c)
{
    Violations v;
    QSqlQuery q = c.db.exec(u"SELECT 送货单号, 出版号, 备注, 总金额, 大写金额, "
                            "(SELECT COUNT(*) FROM shdsp WHERE shdsp.送货单号 = shd.送货单号), "
                            "(SELECT SUM(金额) FROM shdsp WHERE shdsp.送货单号 = shd.送货单号), "
                            "(SELECT COUNT(*) FROM shdsp WHERE shdsp.送货单号 = shd.送货单号 "
                            " AND COALESCE(shdsp.备注, '') <> COALESCE(shd.备注, '')) FROM shd"_s);
    while (q.next()) {
        const QString n = q.value(0).toString();
        if (q.value(5).toInt() != q.value(1).toInt())
            v << u"form %1 has %2 of its %3 lines"_s.arg(n).arg(q.value(5).toInt()).arg(q.value(1).toString());
        const FormRecordEditor::Totals t = FormRecordEditor::totalsFor(q.value(6).toDouble());
        if (std::abs(q.value(3).toDouble() - t.total) > 0.001 || q.value(4).toString() != t.capitals)
            v << u"form %1: total %2 (%3), its lines sum to %4"_s.arg(n, q.value(3).toString(), q.value(4).toString())
                     .arg(t.total);
        if (q.value(7).toInt() != 0)
            v << u"form %1: %2 lines were saved apart from the header"_s.arg(n).arg(q.value(7).toInt());
    }
    const int orphans =
        c.db.scalar(u"SELECT COUNT(*) FROM shdsp WHERE 送货单号 NOT IN (SELECT 送货单号 FROM shd)"_s).toInt();
    if (orphans != 0)
        v << u"%1 lines belong to no form"_s.arg(orphans);
    return v;
}

Violations numbersUnique(CheckContext& c)
{
    Violations v;
    QSqlQuery q = c.db.exec(u"SELECT 送货单号, COUNT(*) FROM shd GROUP BY 送货单号 HAVING COUNT(*) > 1"_s);
    while (q.next())
        v << u"number %1 stored %2 times"_s.arg(q.value(0).toString(), q.value(1).toString());
    QSqlQuery counter = c.db.exec(u"SELECT 送货单日期, 送货单号 FROM djno"_s);
    if (!counter.next()) {
        // The counter row comes with the first form.
        if (c.db.scalar(u"SELECT COUNT(*) FROM shd"_s).toInt() != 0)
            v << u"forms stored, but no counter"_s;
        return v;
    }
    const QString prefix = counter.value(0).toString();
    const qint64 next = counter.value(1).toLongLong();
    QSqlQuery numbers = c.db.exec(u"SELECT 送货单号 FROM shd"_s);
    while (numbers.next()) {
        const QString n = numbers.value(0).toString();
        if (n.startsWith(prefix) && n.mid(prefix.size()).toLongLong() >= next)
            v << u"number %1 stored, the counter stands at %2"_s.arg(n).arg(next);
    }
    return v;
}

Violations stockFollowsLines(CheckContext& c)
{
    std::map<QString, double> expected;
    for (const QString& p : kProducts)
        expected[p] = kOpeningStock;
    QSqlQuery q = c.db.exec(u"SELECT 商品编号, 数量, 散数, 单位数量 FROM shdsp"_s);
    while (q.next())
        expected[q.value(0).toString()] -= FormIssuer::stockDeduction(q.value(1), q.value(2), q.value(3));
    Violations v;
    for (const auto& [code, stock] : expected) {
        const double have = c.db.scalar(u"SELECT 库存 FROM sp WHERE 商品编号 = :p"_s, {{u":p"_s, code}}).toDouble();
        if (std::abs(have - stock) > 0.001)
            v << u"stock of %1 is %2, the opening stock less the issued lines is %3"_s.arg(code).arg(have).arg(stock);
    }
    return v;
}

// Every file named like a backup is a complete, sound copy. Other files are
// the temporary names of copies under way (trfp.mdb.part-*), which a restore
// never offers.
Violations backupsComplete(CheckContext& c)
{
    Violations v;
    const QString name = backup::fileName(c.db);
    QDirIterator it(datafolder::backupRoot(c.dataDir), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.fileName() != name) {
            if (!f.fileName().startsWith(name + u".part-"_s))
                v << u"unexpected file %1"_s.arg(f.filePath());
            continue;
        }
        const QPair<qint64, QDateTime> stamp{f.size(), f.lastModified()};
        if (c.soundBackups.value(f.filePath()) == stamp)
            continue;
        const QStringList problems =
            c.db.sqliteHandle() ? backup::checkFile(f.filePath()) : backup::checkDump(f.filePath());
        if (problems.isEmpty())
            c.soundBackups.insert(f.filePath(), stamp);
        else
            v << u"backup %1: %2"_s.arg(f.filePath(), problems.join(u"; "_s));
    }
    return v;
}

// An import stores all its materials or none: either no imported material
// or all of them, all with the mark of one import.
Violations importAllOrNone(CheckContext& c)
{
    Violations v;
    QSqlQuery q =
        c.db.exec(u"SELECT COUNT(*), COUNT(DISTINCT 备注) FROM sp WHERE 类别 = :k"_s, {{u":k"_s, kImportCategory}});
    q.next();
    const int stored = q.value(0).toInt();
    const int marks = q.value(1).toInt();
    if (stored != 0 && stored != kImportedMaterials)
        v << u"%1 of the %2 imported materials are stored"_s.arg(stored).arg(kImportedMaterials);
    if (marks > 1)
        v << u"the imported materials carry the marks of %1 imports"_s.arg(marks);
    return v;
}

// The search index kept by the writes is the one built anew from the forms
// (once its build has finished; an unfinished one goes on at the next start).
Violations indexKept(CheckContext& c)
{
    if (schema::storedVersion(c.db) < 4)
        return {};
    const QStringList kept = formsfixture::indexRows(c.db);
    Transaction tx(c.db); // rolled back
    formtextindex::rebuild(c.db);
    const QStringList built = formsfixture::indexRows(c.db);
    if (kept == built)
        return {};
    return {u"the search index holds %1 rows, built anew %2"_s.arg(kept.size()).arg(built.size())};
}

struct Check {
    const char* name;
    Violations (*run)(CheckContext&);
};

const Check kChecks[] = {
    {"integrity", integrity},
    {"forms complete", formsComplete},
    {"numbers unique, counter ahead", numbersUnique},
    {"stock", stockFollowsLines},
    {"backups complete", backupsComplete},
    {"import all or none", importAllOrNone},
    {"search index kept", indexKept},
};

// --- The driver ---

// Private copies of killed restores: trfp.mdb.part-* beside the database, or
// DBNAME_restoring_* on the server. They are never taken for the data.
int leftoverCopies(TestEnv& env)
{
    if (env.db().sqliteHandle())
        return int(QDir(env.dir())
                       .entryList({u"trfp.mdb.part-*"_s}, QDir::Files)
                       .filter(QRegularExpression(u"part-[0-9a-f]+$"_s))
                       .size());
    const auto maintenance = serverdb::openMaintenance(env.db().server());
    return maintenance
        ->scalar(u"SELECT COUNT(*) FROM pg_database WHERE datname LIKE :n"_s,
                 {{u":n"_s, env.db().server().database + u"\\_restoring\\_%"_s}})
        .toInt();
}

struct Options {
    int kills = 50;
    quint32 seed = 0;
    QStringList scenarios = scenarioNames();
};

void prepare(TestEnv& env)
{
    formsfixture::setClearAfterIssue(env, false);
    formsfixture::addNode(env, kNode);
    for (const QString& p : kProducts)
        formsfixture::insertRow(env, u"sp"_s, {{u"商品编号"_s, p}, {u"库存"_s, kOpeningStock}});
}

int runDriver(const Options& o)
{
    std::printf("crash harness: %d kills, seed %u, scenarios %s, backend %s\n", o.kills, o.seed,
                qPrintable(o.scenarios.join(u',')), testbackend::isPostgres() ? "postgresql" : "sqlite");
    std::printf("replay with: --seed %u --kills %d --scenario %s\n", o.seed, o.kills,
                qPrintable(o.scenarios.join(u',')));
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    TestEnv env(QDate::currentDate());
    prepare(env);
    QRandomGenerator rng(o.seed);
    QHash<QString, QPair<qint64, QDateTime>> sound;
    std::map<std::string, int> violationsByCheck;
    std::map<std::string, int> killsByScenario;
    int violations = 0;
    int finishedOnItsOwn = 0;
    for (int kill = 1; kill <= o.kills; ++kill) {
        const quint32 workerSeed = rng.generate();
        // The kills take turns: each scenario alone (so that a slow one does
        // not draw most of the kills), then all of them mixed.
        const qsizetype turn = (kill - 1) % (o.scenarios.size() + (o.scenarios.size() > 1 ? 1 : 0));
        const QString scenarios = turn < o.scenarios.size() ? o.scenarios.at(turn) : o.scenarios.join(u',');
        const int delayMs = rng.bounded(20, 400);
        // A restore on a server needs the database to itself.
        env.db().close();
        QProcess worker;
        worker.setProcessChannelMode(QProcess::SeparateChannels);
        worker.start(QCoreApplication::applicationFilePath(),
                     {u"--worker"_s, env.dir(), QString::number(workerSeed), scenarios});
        if (!worker.waitForStarted() || !worker.waitForReadyRead(60000)) {
            std::printf("kill %d: the worker did not start: %s\n", kill, worker.readAllStandardError().constData());
            return 1;
        }
        QThread::msleep(static_cast<unsigned long>(delayMs));
        if (worker.state() == QProcess::Running) {
            worker.kill();
            worker.waitForFinished();
        } else {
            ++finishedOnItsOwn;
        }
        const QByteArray errors = worker.readAllStandardError();
        const QList<QByteArray> steps = worker.readAllStandardOutput().trimmed().split('\n');
        ++killsByScenario[steps.size() > 0 && !steps.back().isEmpty() && steps.back() != "ready"
                              ? steps.back().toStdString()
                              : "starting"];
        Violations found;
        if (worker.exitStatus() == QProcess::NormalExit)
            found
                << u"the worker stopped with code %1: %2"_s.arg(worker.exitCode()).arg(QString::fromLocal8Bit(errors));
        try {
            env.db().reopen();
            CheckContext context{env.db(), env.dir(), sound};
            for (const Check& c : kChecks) {
                const Violations v = c.run(context);
                violationsByCheck[c.name] += int(v.size());
                found << v;
            }
        } catch (const DbError& e) {
            found << u"the database cannot be read: %1"_s.arg(e.text());
        }
        if (!found.isEmpty()) {
            violations += int(found.size());
            std::printf("kill %d (worker seed %u, scenarios %s, after %d ms):\n", kill, workerSeed,
                        qPrintable(scenarios), delayMs);
            for (const QString& f : found)
                std::printf("  %s\n", qPrintable(f));
            std::fflush(stdout);
        }
    }
    const int forms = env.scalar(u"SELECT COUNT(*) FROM shd"_s).toInt();
    std::printf("crash harness: %d kills, %d violations, %d forms stored at the end, %lld s\n", o.kills, violations,
                forms, timer.elapsed() / 1000);
    std::printf("  kills during each scenario:");
    for (const auto& [name, n] : killsByScenario)
        std::printf(" %s %d", name.c_str(), n);
    std::printf("\n  temporary copies left by killed restores: %d\n", leftoverCopies(env));
    for (const auto& [name, n] : violationsByCheck)
        if (n)
            std::printf("  %s: %d\n", name.c_str(), n);
    return violations == 0 && finishedOnItsOwn == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == u"--worker"_s)
        return runWorker(args[1], args[2].toUInt(), args[3].split(u','));
    Options o;
    o.seed = QRandomGenerator::system()->generate();
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--kills"_s)
            o.kills = args[i + 1].toInt();
        else if (args[i] == u"--seed"_s)
            o.seed = args[i + 1].toUInt();
        else if (args[i] == u"--scenario"_s)
            o.scenarios = args[i + 1].split(u',');
        else {
            std::fprintf(stderr, "usage: %s [--kills N] [--seed S] [--scenario %s]\n", argv[0],
                         qPrintable(scenarioNames().join(u',')));
            return 2;
        }
    }
    return runDriver(o);
}
