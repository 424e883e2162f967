// The export of a grid to a workbook: the cells it writes, the file's name
// and folder, cancelling, and what the user sees afterwards.
#include "WorkbookFiles.h"
#include "common/ScriptedDialogs.h"
#include "spreadsheet/ModelRowSource.h"
#include "spreadsheet/SheetExport.h"

#include <QAbstractTableModel>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace spreadsheet;

namespace {

// A model that loads its rows three at a time, as the program's lazy grids do.
class LazyRows : public QAbstractTableModel {
public:
    // Starts with no rows loaded; total is how far fetchMore can go.
    explicit LazyRows(int total) : m_total(total) {}
    // Reports only the loaded rows, so a reader must call fetchMore to reach the rest.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_loaded; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // Each cell reads row-column, for example 7-2, so an exported cell shows which model cell
        // it copied.
        return QStringLiteral("%1-%2").arg(index.row()).arg(index.column());
    }
    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && m_loaded < m_total; }
    void fetchMore(const QModelIndex& parent) override
    {
        // Loads at most three rows per call: with total 8 the loaded count goes 3, 6, 8.
        const int more = qMin(3, m_total - m_loaded);
        // The insert notifications let attached views and row sources see the new rows.
        beginInsertRows(parent, m_loaded, m_loaded + more - 1);
        m_loaded += more;
        endInsertRows();
    }

private:
    int m_total;
    int m_loaded = 0;
};

} // namespace

class TestSheetExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cellsOfTitleHeaderAndValues();
    void headerWithoutRows();
    void neverOverwrites();
    void cancelLeavesNothing();
    void savedMessageWhenNoApplicationOpensIt();
    void namedSheetReadsByTheImportRule();
    void lazyModelExportsEveryRow();

private:
    // Shared by all tests and removed with the object; each test writes under its own subfolder or
    // name so files do not collide.
    QTemporaryDir m_dir;
    // A fixed time makes every export's file name end in 20240520-083000.
    const QDateTime m_time{QDate(2024, 5, 20), QTime(8, 30, 0)};
};

void TestSheetExport::cellsOfTitleHeaderAndValues()
{
    // Column titles with inner and outer spaces, and values a spreadsheet could take as a number,
    // formula or date, to show that each is written as text.
    ListRowSource rows({QStringLiteral("编 号"), QStringLiteral(" 单位 名称 "), QStringLiteral("金额")},
                       {{QStringLiteral("0012"), QStringLiteral("O'Neil 印刷"), QStringLiteral("16.50")},
                        {QStringLiteral("=1+1"), QString(), QStringLiteral("2024/5/20")}});
    QList<qint64> seen;
    // exportFolder gives the 导出 folder under the temporary directory; the progress callback lets
    // the export continue only when the total it is given is 2.
    const ExportResult result = exportRows(exportFolder(m_dir.path()), {QStringLiteral("出版对账单"), 0, 2, {}, m_time},
                                           rows, [&](qint64 done, qint64 total) {
                                               seen.append(done);
                                               return total == 2;
                                           });
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(QFileInfo(result.file).dir().dirName(), QStringLiteral("导出"));
    QCOMPARE(QFileInfo(result.file).fileName(), QStringLiteral("出版对账单_20240520-083000.xlsx"));
    // Progress ends at the number of rows written.
    QCOMPARE(seen.last(), 2);

    // Row 1 holds only the title in C1, so it is the row the reader takes for
    // the column names; row 2 the titles without blanks; then the values as
    // text, formulas and leading zeros included.
    const ReadBack back = readBack(result.file, QStringLiteral("Sheet1"));
    QVERIFY2(back.ok, qPrintable(back.error));
    // The header is row 1, where only C1 holds the title, so the first two names are empty.
    QCOMPARE(back.header, (QStringList{QString(), QString(), QStringLiteral("出版对账单")}));
    // Row numbers are the sheet's own, counted from 1: the names row is 2, the values 3 and 4.
    QCOMPARE(back.rowNumbers, (QList<int>{2, 3, 4}));
    QCOMPARE(back.rows.at(0),
             (QStringList{QStringLiteral("编号"), QStringLiteral("单位名称"), QStringLiteral("金额")}));
    QCOMPARE(back.rows.at(1),
             (QStringList{QStringLiteral("0012"), QStringLiteral("O'Neil 印刷"), QStringLiteral("16.50")}));
    QCOMPARE(back.rows.at(2), (QStringList{QStringLiteral("=1+1"), QString(), QStringLiteral("2024/5/20")}));
}

void TestSheetExport::headerWithoutRows()
{
    // A single column title and no rows, exported to a folder the test has not created.
    ListRowSource rows({QStringLiteral("名 称")}, {});
    const ExportResult result =
        exportRows(m_dir.filePath(QStringLiteral("empty")), {QStringLiteral("空表"), 0, 2, {}, m_time}, rows);
    QVERIFY2(result.ok, qPrintable(result.error));
    const ReadBack back = readBack(result.file, QStringLiteral("Sheet1"));
    QVERIFY2(back.ok, qPrintable(back.error));
    // Only the names row comes back, three cells wide because the title in C1 makes the sheet
    // three columns wide.
    QCOMPARE(back.rows, (QList<QStringList>{{QStringLiteral("名称"), QString(), QString()}}));
}

void TestSheetExport::neverOverwrites()
{
    const QString folder = m_dir.filePath(QStringLiteral("again"));
    QDir().mkpath(folder);
    // The name the first export would take is already used by an unrelated file.
    const QString taken = QDir(folder).filePath(QStringLiteral("材料_20240520-083000.xlsx"));
    {
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the shop's own file");
    }
    QStringList files;
    // Both exports run within the same second and share the base name.
    for (int i = 0; i < 2; ++i) {
        ListRowSource rows({QStringLiteral("a")}, {{QString::number(i)}});
        const ExportResult result = exportRows(folder, {QStringLiteral("材料"), 0, 2, {}, m_time}, rows);
        QVERIFY2(result.ok, qPrintable(result.error));
        files.append(QFileInfo(result.file).fileName());
    }
    // With the base name taken, the two exports get the suffixes -2 and -3 in turn.
    QCOMPARE(files, (QStringList{QStringLiteral("材料_20240520-083000-2.xlsx"),
                                 QStringLiteral("材料_20240520-083000-3.xlsx")}));
    QFile f(taken);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The existing file keeps its bytes.
    QCOMPARE(f.readAll(), QByteArray("the shop's own file"));
    // Hidden files are counted too, so no leftover file goes unseen: the old file plus two exports
    // make 3.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // A title a file name cannot hold is made one.
    QCOMPARE(QFileInfo(newExportFile(folder, QStringLiteral("a/b:c?"), m_time)).fileName(),
             QStringLiteral("a_b_c__20240520-083000.xlsx"));
}

void TestSheetExport::cancelLeavesNothing()
{
    const QString folder = m_dir.filePath(QStringLiteral("cancel"));
    // Three rows, written to a folder the test never creates.
    ListRowSource rows({QStringLiteral("a")}, {{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("3")}});
    // The callback returns false once two rows are reported done, which cancels the export.
    const ExportResult result = exportRows(folder, {QStringLiteral("取消"), 0, 2, {}, m_time}, rows,
                                           [](qint64 done, qint64) { return done < 2; });
    QVERIFY(!result.ok);
    QVERIFY(result.cancelled);
    QVERIFY(result.file.isEmpty());
    // Listing a folder that does not exist also gives an empty list, so this holds whether or not
    // the folder was made, as long as no file is left.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestSheetExport::savedMessageWhenNoApplicationOpensIt()
{
    const QString file = m_dir.filePath(QStringLiteral("x.xlsx"));
    struct Case {
        bool opens;
        QStringList kinds;
    };
    // One case where the document opens, and one where it does not and a message follows.
    for (const Case& c : {Case{true, {QStringLiteral("document")}},
                          Case{false, {QStringLiteral("document"), QStringLiteral("message")}}}) {
        ScriptedDialogs dialogs;
        // documentsOpen scripts whether opening the file as a document succeeds.
        dialogs.documentsOpen = c.opens;
        showExported(dialogs, file);
        QStringList kinds;
        for (const auto& shown : dialogs.shown)
            kinds.append(shown.kind);
        QCOMPARE(kinds, c.kinds);
        // The first dialog is the attempt to open the file, carrying the path as it was given.
        QCOMPARE(dialogs.shown.first().text, file);
        if (!c.opens) {
            // The fallback message shows the path with the platform's separators and carries the
            // information icon.
            QVERIFY(dialogs.last()->text.contains(QDir::toNativeSeparators(file)));
            QCOMPARE(dialogs.last()->icon, DialogService::Icon::Information);
        }
    }
}

void TestSheetExport::namedSheetReadsByTheImportRule()
{
    // No columns and no rows: the test needs only the title and the sheet name.
    ListRowSource rows({}, {});
    // Both the title and the sheet name are O'Neil, apostrophe included.
    ExportOptions options{QStringLiteral("O'Neil"), 0, 2, QStringLiteral("O'Neil"), m_time};
    const ExportResult result = exportRows(m_dir.filePath(QStringLiteral("named")), options, rows);
    QVERIFY2(result.ok, qPrintable(result.error));
    const QString renamed = QFileInfo(result.file).dir().filePath(QStringLiteral("O'Neil.xlsx"));
    // After the rename to O'Neil.xlsx, readBack with no sheet name must find the sheet by the
    // file-name rule.
    QVERIFY(QFile::rename(result.file, renamed));
    const ReadBack back = readBack(renamed);
    QVERIFY2(back.ok, qPrintable(back.error));
    // The title O'Neil sits in C1 of the header row.
    QCOMPARE(back.header, (QStringList{QString(), QString(), QStringLiteral("O'Neil")}));
}

void TestSheetExport::lazyModelExportsEveryRow()
{
    // The grid hides the model's column 1 and shows column 2 before column 0.
    LazyRows model(8);
    // Exports model column 2 and then 0 under the given titles, skipping column 1 as a grid that
    // hides it would.
    ModelRowSource rows(&model, {2, 0}, {QStringLiteral("乙"), QStringLiteral("甲")});
    // -1 means the row count is not known while the model can still fetch rows.
    QCOMPARE(rows.rowCount(), -1);
    const ExportResult result = exportRows(m_dir.filePath(QStringLiteral("lazy")), {QString(), 0, 0, {}, m_time}, rows);
    QVERIFY2(result.ok, qPrintable(result.error));
    const ReadBack back = readBack(result.file, QStringLiteral("Sheet1"));
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.header, (QStringList{QStringLiteral("乙"), QStringLiteral("甲")}));
    // All 8 rows arrive although the model held none at the start, so the export keeps fetching.
    QCOMPARE(back.rows.size(), 8);
    // 0-2 before 0-0 confirms the column order 2, 0.
    QCOMPARE(back.rows.first(), (QStringList{QStringLiteral("0-2"), QStringLiteral("0-0")}));
    QCOMPARE(back.rows.last(), (QStringList{QStringLiteral("7-2"), QStringLiteral("7-0")}));
}

// No GUI is needed, so QTEST_GUILESS_MAIN creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestSheetExport)
#include "test_sheetexport.moc"
