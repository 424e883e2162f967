// The materials price list at shop scale and beyond (default 20,000
// materials; give another count as the argument, e.g. 100000):
//  (a) a search keystroke: the list's count and first page, beside the same
//      two statements run raw; and the first screen as the window shows it
//      (the count on a worker thread), beside the first page run raw;
//  (b) the export of the whole list, beside a bare libxlsxwriter loop that
//      writes the same cells;
//  (c) the import of that workbook into an empty list, beside reading the
//      same workbook alone, with the peak memory of each.

#include "BenchSupport.h"

#include "data/Database.h"
#include "data/Materials.h"
#include "masterdata/MaterialsImport.h"
#include "masterdata/MaterialsList.h"
#include "models/LazyQueryModel.h"
#include "session/DataFolder.h"
#include "spreadsheet/SheetReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <vector>

namespace {

// Each timed lambda writes its result here, and a volatile write cannot be dropped, so the counted
// and read rows stay part of the measured work.
volatile qint64 g_sink = 0;

// Returns the number after a field of /proc/self/status, in KiB: for "VmHWM:\t  52344 kB" the text
// after the field trims to "52344 kB" and its first space-separated word gives 52344. Returns 0
// when the file cannot be opened or no line starts with the field.
long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(field))
            return l.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Starts a new high-water mark of the resident memory at the present use.
void resetPeak()
{
    // Writing "5" to this Linux file resets VmHWM to the present resident size. If the file cannot
    // be opened nothing happens and the old peak stays.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// All rows go in under one transaction, committed once at the end, and any failed insert aborts
// the benchmark through qFatal.
void fill(const Database& db, int count)
{
    Transaction tx(db);
    QSqlQuery q(db.connection());
    q.prepare(QStringLiteral("INSERT INTO sp (商品编号, 类别, 名称, 规格型号, 单位, 售价, 拼音码) "
                             "VALUES (:a, :b, :c, :d, :e, :f, :g)"));
    const QStringList kinds = {QStringLiteral("纸张"), QStringLiteral("喷绘"), QStringLiteral("晒图"),
                               QStringLiteral("装订")};
    const QStringList names = {QStringLiteral("铜版纸"), QStringLiteral("红色卡纸"), QStringLiteral("蓝图"),
                               QStringLiteral("写真"), QStringLiteral("白卡")};
    for (int i = 0; i < count; ++i) {
        // Codes are "69" plus the index padded to eight digits, e.g. i = 42 gives "6900000042", so
        // they are distinct for any count up to 10^8.
        q.bindValue(QStringLiteral(":a"), QStringLiteral("69%1").arg(i, 8, 10, QLatin1Char('0')));
        q.bindValue(QStringLiteral(":b"), kinds[i % kinds.size()]);
        // Names cycle through the five words, so the rows with i % 5 == 1 carry "红色卡纸" and hold
        // the searched character 红; the suffix i % 97 varies the names.
        q.bindValue(QStringLiteral(":c"), names[i % names.size()] + QString::number(i % 97));
        q.bindValue(QStringLiteral(":d"), QStringLiteral("A%1").arg(i % 5));
        q.bindValue(QStringLiteral(":e"), i % 2 ? QStringLiteral("张") : QStringLiteral("平方"));
        q.bindValue(QStringLiteral(":f"), 0.5 + i % 200);
        q.bindValue(QStringLiteral(":g"), QStringLiteral("p%1").arg(i % 1000));
        if (!q.exec())
            qFatal("insert failed");
    }
    tx.commit();
}

void benchSearch(const Database& db, int count)
{
    const QString text = QStringLiteral("红");
    LazyQueryModel model(db);
    materialslist::setUp(model);
    const LazyQueryModel::Query query = materialslist::query(db.dialect(), text);
    // Each of nine runs sets the query afresh, then reads the row count and the first row, so both
    // the count and the first page are fetched inside the time.
    const double listMs = bench::medianMs(9, [&] {
        model.setQuery(query);
        g_sink = model.rowCount() + model.value(0, QStringLiteral("编号")).toLongLong();
    });
    const MaterialSearch s = Materials::search(db.dialect(), text);
    // The raw pair uses the where clause and parameters from Materials::search and the model
    // query's select list: a COUNT, then the first 100 rows ordered by 编号.
    const double rawMs = bench::medianMs(9, [&] {
        QSqlQuery c = db.exec(QStringLiteral("SELECT COUNT(*) FROM sp WHERE ") + s.where, s.params);
        c.next();
        QSqlQuery p = db.exec(QStringLiteral("SELECT ") + query.select + QStringLiteral(" FROM sp WHERE ") + s.where +
                                  QStringLiteral(" ORDER BY 编号 LIMIT 100"),
                              s.params);
        // The count and the page's row number are added so the results of both statements are
        // read.
        qint64 n = c.value(0).toLongLong();
        while (p.next())
            ++n;
        g_sink = n;
    });
    bench::report(qPrintable(QStringLiteral("materials_search_keystroke@%1").arg(count)), listMs, "ms", rawMs,
                  "the same count and first page run raw");

    // As the window runs it: the first screen shows at once, the count follows.
    LazyQueryModel shown(db);
    materialslist::setUp(shown);
    // With the count on a worker thread, the time below covers what the window shows first, and
    // rowCount is read without waiting for the count.
    shown.setBackgroundCount(true);
    const double shownMs = bench::medianMs(9, [&] {
        shown.setQuery(query);
        g_sink = shown.rowCount() + shown.value(0, QStringLiteral("编号")).toLongLong();
    });
    // Called after the timed runs and before the raw page is timed.
    shown.finishCount();
    // This baseline is the page alone, with no COUNT, matching what the first screen waits for.
    const double pageMs = bench::medianMs(9, [&] {
        QSqlQuery p = db.exec(QStringLiteral("SELECT ") + query.select + QStringLiteral(" FROM sp WHERE ") + s.where +
                                  QStringLiteral(" ORDER BY 编号 LIMIT 100"),
                              s.params);
        qint64 n = 0;
        while (p.next())
            ++n;
        g_sink = n;
    });
    bench::report(qPrintable(QStringLiteral("materials_search_first_screen@%1").arg(count)), shownMs, "ms", pageMs,
                  "the same first page run raw");
}

// The workbook the export writes, by hand: title, titles, rows of text.
void bareExport(const QString& file, const std::vector<std::vector<QByteArray>>& rows, const QStringList& titles)
{
    // In constant-memory mode libxlsxwriter streams each row to disk and accepts rows only in
    // ascending order, which holds here: title row 0, titles row 1, data from row 2.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 2, "材料资料", nullptr);
    for (int c = 0; c < titles.size(); ++c)
        worksheet_write_string(sheet, 1, lxw_col_t(c), titles[c].toUtf8().constData(), nullptr);
    lxw_row_t r = 2;
    for (const auto& row : rows) {
        for (size_t c = 0; c < row.size(); ++c)
            worksheet_write_string(sheet, r, lxw_col_t(c), row[c].constData(), nullptr);
        ++r;
    }
    // Writes the workbook to the file and frees the book.
    workbook_close(book);
}

QString benchExport(const Database& db, int count, const QString& dir)
{
    QString file;
    const double exportMs = bench::medianMs(3, [&] {
        // The output folder is removed before each run, so every export writes into an empty
        // folder; the file of the last run is returned for the import.
        QDir(dir + QStringLiteral("/导出")).removeRecursively();
        const spreadsheet::ExportResult r =
            materialslist::exportList(db, QString(), dir + QStringLiteral("/导出"), count);
        if (!r.ok)
            qFatal("export failed");
        file = r.file;
    });
    // The same cells, read into memory beforehand.
    std::vector<std::vector<QByteArray>> rows;
    QStringList titles;
    for (const auto& c : materialslist::shownColumns())
        titles << c.title;
    // The rows are read before the timing, so the bare figure covers only the writing.
    QSqlQuery q = db.exec(QStringLiteral("SELECT 商品编号, 类别, 名称, 规格型号, 单位, 售价 FROM sp ORDER BY 编号"));
    while (q.next()) {
        std::vector<QByteArray> row;
        for (int c = 0; c < 6; ++c)
            row.push_back(c == 5 ? QByteArray::number(q.value(c).toDouble()) : q.value(c).toString().toUtf8());
        rows.push_back(std::move(row));
    }
    const double bareMs = bench::medianMs(3, [&] { bareExport(dir + QStringLiteral("/bare.xlsx"), rows, titles); });
    bench::report(qPrintable(QStringLiteral("materials_export@%1").arg(count)), exportMs, "ms", bareMs,
                  "bare libxlsxwriter loop writing the same cells");
    return file;
}

void benchImport(const QString& file, int count, const QString& root)
{
    // Reading the workbook alone.
    resetPeak();
    const long before = statusKb("VmRSS:");
    const double readMs = bench::medianMs(3, [&] {
        spreadsheet::SheetCallbacks cb;
        cb.header = [](const spreadsheet::SheetHeader&, QString*) { return true; };
        cb.row = [](int, const QStringList&) { return true; };
        QString error;
        if (!spreadsheet::readImportSheet(file, cb, &error))
            qFatal("read failed");
    });
    const long readPeak = statusKb("VmHWM:");

    int run = 0;
    long importPeak = 0;
    const double importMs = bench::medianMs(3, [&] {
        // Each run opens a new folder (import1, import2, import3), so every import goes into an
        // empty list.
        const QString dir = root + QStringLiteral("/import%1").arg(++run);
        auto db = datafolder::open(dir);
        // Reset after opening, so the peak starts from the memory of the open database; the
        // highest peak of the three runs is kept.
        resetPeak();
        const MaterialsImport::Result r =
            MaterialsImport::run(*db, file, {QStringLiteral("bench"), QDateTime::currentDateTime()});
        importPeak = qMax(importPeak, statusKb("VmHWM:"));
        // The import must add exactly as many materials as were filled, or the benchmark aborts.
        if (!r.ok || r.added != count)
            qFatal("import failed");
    });
    bench::report(qPrintable(QStringLiteral("materials_import@%1").arg(count)), importMs, "ms", readMs,
                  "reading the same workbook alone");
    // The ratio is import peak over reading peak, e.g. 90,000 KiB over 60,000 KiB gives 1.50; it
    // prints 0 when statusKb found no VmHWM.
    std::printf("materials_import_peak_rss@%d: %ld KiB | baseline: %ld KiB (peak while reading the same workbook "
                "alone; %ld KiB before) | ratio: %.2f\n",
                count, importPeak, readPeak, before, readPeak > 0 ? double(importPeak) / double(readPeak) : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument converts to 0, which fills no materials.
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/data");
    auto db = datafolder::open(dir);
    fill(*db, count);
    benchSearch(*db, count);
    // The import needs the file this export returns, so the export runs first.
    const QString file = benchExport(*db, count, dir);
    benchImport(file, count, root.path());
    return 0;
}
