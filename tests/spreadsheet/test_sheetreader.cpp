// Reading workbooks: the sheet-name rule, cells as text, and files that are
// damaged or built to do harm.
#include "WorkbookFiles.h"
#include "spreadsheet/SheetExport.h"
#include "spreadsheet/SheetReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <xlsxwriter.h>
#include <zip.h>

using namespace spreadsheet;

namespace {

// Fixture files live in the folder the build passes as CHENGYAN_SHEET_FIXTURES.
QString fixture(const QString& name)
{
    return QStringLiteral(CHENGYAN_SHEET_FIXTURES "/") + name;
}

// One file of a hand-built zip archive: its path inside the archive and its bytes.
struct Entry {
    QString name;
    QByteArray data;
    // The entry is `data` repeated this many times.
    int repeat = 1;
};

// A zip archive of the given entries, deflated.
bool writeZip(const QString& path, const QList<Entry>& entries)
{
    // APPEND_STATUS_CREATE makes a new archive rather than appending to an existing one.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    // ok turns false at the first failing call; through the && chains every later call is skipped,
    // though the loop still visits each entry.
    bool ok = true;
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        // Deflate at level 1; the last argument turns on zip64 records.
        ok = ok && zipOpenNewFileInZip64(zip, e.name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         Z_DEFLATED, 1, 1) == ZIP_OK;
        // Writing the chunk repeat times builds a large entry without holding it in memory: 300
        // writes of 1 MiB make 300 MiB.
        for (int i = 0; ok && i < e.repeat; ++i)
            ok = zipWriteInFileInZip(zip, e.data.constData(), unsigned(e.data.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    // zipClose runs even after a failure so the handle is released, and the result is true only if
    // it and every entry succeeded.
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// A relationships part mapping rId1 to worksheets/sheet1.xml, shared by the hand-built workbooks
// below.
const QByteArray kRels = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>");

// A workbook part listing one sheet with the given name, linked through rId1 to kRels.
QByteArray workbookXml(const QByteArray& sheetName)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
                             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                             "relationships\"><sheets><sheet name=\"") +
           sheetName + QByteArrayLiteral("\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
}

} // namespace

class TestSheetReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sheetNameRule_data();
    void sheetNameRule();
    void numbersAndDatesAsText();
    void xlsFixture();
    void xlsxFromLibxlsxwriter();
    void missingSheetAndColumn();
    void refusedFiles_data();
    void refusedFiles();
    void cancelStopsReading();

private:
    // Returns the path written, or an empty string when the file could not be opened.
    QString writeFile(const QString& name, const QByteArray& data);
    QTemporaryDir m_dir;
};

QString TestSheetReader::writeFile(const QString& name, const QByteArray& data)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(data);
    return path;
}

void TestSheetReader::sheetNameRule_data()
{
    // Each row pairs a path with the sheet name the import rule must derive from it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sheet");
    // Folders are ignored: only the file's base name counts.
    QTest::newRow("xls") << QStringLiteral("/tmp/a b/单位.xls") << QStringLiteral("单位");
    QTest::newRow("xlsx drops the whole extension") << QStringLiteral("购货单位.xlsx") << QStringLiteral("购货单位");
    QTest::newRow("xlsx in capitals") << QStringLiteral("客户.XLSX") << QStringLiteral("客户");
    // For other extensions the last four characters are cut: price list.csv loses .csv.
    QTest::newRow("last four characters") << QStringLiteral("price list.csv") << QStringLiteral("price list");
    QTest::newRow("apostrophe") << QStringLiteral("O'Neil.xls") << QStringLiteral("O'Neil");
    // A name that is only .xls leaves an empty sheet name.
    QTest::newRow("short name") << QStringLiteral(".xls") << QString();
}

void TestSheetReader::sheetNameRule()
{
    QFETCH(QString, path);
    QFETCH(QString, sheet);
    QCOMPARE(sheetNameFor(path), sheet);
}

void TestSheetReader::numbersAndDatesAsText()
{
    struct Number {
        double value;
        const char* text;
    };
    // Numbers print in their shortest exact form without an exponent: 1e20 gives 21 digits, and -0
    // prints as 0.
    for (const Number& n :
         {Number{16.5, "16.5"}, Number{3, "3"}, Number{12345678901.0, "12345678901"}, Number{0.1, "0.1"},
          Number{-2.25, "-2.25"}, Number{-0.0, "0"}, Number{1e20, "100000000000000000000"}})
        QCOMPARE(cells::number(n.value), QString::fromUtf8(n.text));

    struct Serial {
        double serial;
        bool date1904, hasDate, hasTime;
        const char* text;
    };
    // Serials count days: 45432 is 2024/5/20 in the 1900 system, and the fraction .5 adds
    // 12:00:00.
    for (const Serial& s : {
             // hasTime on a whole serial still gives the date alone; a serial below 1 with no date
             // gives the time only; 60 gives 1900/2/29, the day the 1900 system counts, so 61 is
             // 1900/3/1; 0 in the 1904 system is 1904/1/1; -1 and 1e12 print as plain numbers.
             Serial{45432, false, true, false, "2024/5/20"},
             Serial{45432.5, false, true, true, "2024/5/20 12:00:00"},
             Serial{45432, false, true, true, "2024/5/20"},
             Serial{0.25, false, false, true, "6:00:00"},
             Serial{1, false, true, false, "1900/1/1"},
             Serial{59, false, true, false, "1900/2/28"},
             Serial{60, false, true, false, "1900/2/29"},
             Serial{61, false, true, false, "1900/3/1"},
             Serial{0, true, true, false, "1904/1/1"},
             Serial{-1, false, true, false, "-1"},
             Serial{1e12, false, true, false, "1000000000000"},
         })
        QCOMPARE(cells::dateTime(s.serial, s.date1904, s.hasDate, s.hasTime), QString::fromUtf8(s.text));
}

// readBack gets no sheet name, so the rule picks 单位 from the file name instead of the first sheet.
void TestSheetReader::xlsFixture()
{
    // 单位.xls holds a sheet Sheet1 before the sheet 单位; see fixtures/make_xls.py.
    const ReadBack back = readBack(fixture(QStringLiteral("单位.xls")));
    QVERIFY2(back.ok, qPrintable(back.error));
    // The header is the first row's names, and the rows start at sheet row 2.
    QCOMPARE(back.header, (QStringList{QStringLiteral("单位名称"), QStringLiteral("纳税人识别号"),
                                       QStringLiteral("数量"), QStringLiteral("日期"), QStringLiteral("金额")}));
    QCOMPARE(back.rows.size(), 2);
    // Numbers and dates come back as text: 3, 16.5 and 2024/5/20, with the long identifier
    // untouched.
    QCOMPARE(back.rows.at(0), (QStringList{QStringLiteral("O'Neil 印刷厂"), QStringLiteral("91110000600037341L"),
                                           QStringLiteral("3"), QStringLiteral("2024/5/20"), QStringLiteral("16.5")}));
    // Empty cells stay as empty strings so each value keeps its column position, and 12345678901
    // is written in full.
    QCOMPARE(back.rows.at(1), (QStringList{QStringLiteral("空白行之后"), QString(), QStringLiteral("12345678901"),
                                           QString(), QStringLiteral("0.1")}));
    QCOMPARE(back.rowNumbers, (QList<int>{2, 3}));
}

void TestSheetReader::xlsxFromLibxlsxwriter()
{
    // Shared strings, numbers, dates in two formats, a time, a boolean, a
    // blank row and empty cells, in a sheet that is not the first.
    const QString path = m_dir.filePath(QStringLiteral("O'Neil.xlsx"));
    // The file is named O'Neil.xlsx, so the rule asks for the second sheet, named O'Neil, which
    // comes after an empty Sheet1.
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    workbook_add_worksheet(book, "Sheet1");
    lxw_worksheet* sheet = workbook_add_worksheet(book, "O'Neil");
    lxw_format* date = workbook_add_format(book);
    // Four formats: a date, a date with time, a time and a money format, each applied to a number
    // cell below.
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy/m/d h:mm");
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "hh:mm:ss");
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "0.00");
    const char* titles[] = {"名称", "数量", "日期", "时间", "结清", "金额"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c], nullptr);
    worksheet_write_string(sheet, 1, 0, "O'Neil's", nullptr);
    worksheet_write_number(sheet, 1, 1, 12345678901.0, nullptr);
    // lxw_datetime holds year, month, day, hour, minute and second; the time-only value below
    // leaves the date at zero.
    lxw_datetime day{2024, 5, 20, 0, 0, 0};
    worksheet_write_datetime(sheet, 1, 2, &day, date);
    lxw_datetime clock{0, 0, 0, 8, 30, 0};
    worksheet_write_datetime(sheet, 1, 3, &clock, time);
    worksheet_write_boolean(sheet, 1, 4, 1, nullptr);
    worksheet_write_number(sheet, 1, 5, 16.5, money);
    // Row index 2 is left blank, so the second data row is sheet row 4.
    worksheet_write_string(sheet, 3, 0, "纸", nullptr);
    worksheet_write_number(sheet, 3, 1, -0.125, nullptr);
    lxw_datetime moment{2024, 1, 2, 9, 15, 0};
    worksheet_write_datetime(sheet, 3, 2, &moment, dateTime);
    worksheet_write_boolean(sheet, 3, 4, 0, nullptr);
    // Column index 7 is H, two columns past the six names.
    worksheet_write_string(sheet, 3, 7, "右边", nullptr);
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);

    const ReadBack back = readBack(path);
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.header.size(), 6);
    // The blank row is skipped, while the numbers keep the sheet's own rows: 2 and 4.
    QCOMPARE(back.rowNumbers, (QList<int>{2, 4}));
    // Dates and times come back in the reader's own form, not the cell format: yyyy-mm-dd becomes
    // 2024/5/20, the 0.00 money cell still reads 16.5, and booleans read TRUE and FALSE.
    QCOMPARE(back.rows.at(0),
             (QStringList{QStringLiteral("O'Neil's"), QStringLiteral("12345678901"), QStringLiteral("2024/5/20"),
                          QStringLiteral("8:30:00"), QStringLiteral("TRUE"), QStringLiteral("16.5")}));
    // Cells right of the last column name are kept.
    QCOMPARE(back.rows.at(1),
             (QStringList{QStringLiteral("纸"), QStringLiteral("-0.125"), QStringLiteral("2024/1/2 9:15:00"), QString(),
                          QStringLiteral("FALSE"), QString(), QString(), QStringLiteral("右边")}));
}

void TestSheetReader::missingSheetAndColumn()
{
    // The workbook's file name asks for a sheet it does not hold.
    const QString other = m_dir.filePath(QStringLiteral("客户.xls"));
    // A copy named 客户.xls makes the rule ask for a sheet 客户 that the fixture lacks.
    QVERIFY(QFile::copy(fixture(QStringLiteral("单位.xls")), other));
    ReadBack back = readBack(other);
    QVERIFY(!back.ok);
    // The error names the sheet that was looked for.
    QVERIFY2(back.error.contains(QStringLiteral("客户")), qPrintable(back.error));
    QVERIFY(back.rows.isEmpty());

    // A column the import needs is not among the names of the first row.
    QList<int> positions;
    QString error;
    const QStringList header{QStringLiteral("单位名称"), QStringLiteral("纳税人识别号")};
    // Positions follow the order of the requested names: the second header column comes first,
    // giving 1, 0.
    QVERIFY(findColumns(header, {QStringLiteral("纳税人识别号"), QStringLiteral("单位名称")}, &positions, &error));
    QCOMPARE(positions, (QList<int>{1, 0}));
    // One missing name fails the whole lookup, and the error names the missing column.
    QVERIFY(!findColumns(header, {QStringLiteral("单位名称"), QStringLiteral("地址电话")}, &positions, &error));
    QVERIFY(error.contains(QStringLiteral("地址电话")));

    // The header callback refuses the sheet: reading stops before any row.
    SheetCallbacks callbacks;
    int rows = 0;
    // findColumns gets no positions list here; it only tests and explains, and its false return
    // refuses the sheet.
    callbacks.header = [](const SheetHeader& h, QString* e) {
        return findColumns(h.columns, {QStringLiteral("地址电话")}, nullptr, e);
    };
    callbacks.row = [&](int, const QStringList&) {
        ++rows;
        return true;
    };
    // Reading returns false and carries the header callback's error.
    QVERIFY(!readImportSheet(fixture(QStringLiteral("单位.xls")), callbacks, &error));
    QVERIFY(error.contains(QStringLiteral("地址电话")));
    QCOMPARE(rows, 0);
}

void TestSheetReader::refusedFiles_data()
{
    // Each row gives a file to read and a fragment its error must contain.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("because");

    // A zero-byte file must be refused with a message containing 空.
    QTest::newRow("0-byte file") << writeFile(QStringLiteral("空.xlsx"), {}) << QStringLiteral("空");
    // Plain text saved under an .xls name.
    QTest::newRow("text") << writeFile(QStringLiteral("文本.xls"), "单位名称\n甲\n")
                          << QStringLiteral("不是Excel工作簿");

    // A workbook cut off halfway: its central directory is gone.
    const QString sheetName = QStringLiteral("半截");
    ListRowSource rows({QStringLiteral("a")}, {{QStringLiteral("1")}});
    // A valid workbook is exported first, its sheet named 半截 so that the rule can find it by name.
    const ExportResult whole =
        exportRows(m_dir.filePath(QStringLiteral("whole")),
                   {QString(), 0, 2, sheetName, QDateTime(QDate(2024, 1, 1), QTime(0, 0))}, rows);
    QVERIFY(whole.ok);
    QFile f(whole.file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Half its bytes are written under 半截.xlsx, which keeps the name rule satisfied, so the
    // refusal comes from the damaged zip.
    QTest::newRow("truncated zip") << writeFile(sheetName + QStringLiteral(".xlsx"), bytes.left(bytes.size() / 2))
                                   << QStringLiteral("zip");

    QFile xls(fixture(QStringLiteral("单位.xls")));
    QVERIFY(xls.open(QIODevice::ReadOnly));
    // Keeps only the first 1536 bytes of the xls fixture.
    QTest::newRow("truncated xls") << writeFile(QStringLiteral("单位.xls"), xls.read(1536))
                                   << QStringLiteral("Excel 97-2003");
    // A workbook on which freexl reads outside its buffers (found by fuzzing):
    // the helper process that runs freexl fails, the reading refuses the file.
    QFile overread(fixture(QStringLiteral("../../fuzz/corpus/xls/freexl-overread.xls")));
    QVERIFY(overread.open(QIODevice::ReadOnly));
    QTest::newRow("freexl over-read") << writeFile(QStringLiteral("单位.xls"), overread.readAll())
                                      << QStringLiteral("Excel 97-2003");

    // A sheet that inflates to 300 MiB of blanks from a few hundred KiB.
    const QString bomb = m_dir.filePath(QStringLiteral("炸弹.xlsx"));
    // Three parts: the workbook, its relationships, and a sheet of 300 × 1 MiB of spaces.
    QVERIFY(writeZip(bomb, {{QStringLiteral("xl/workbook.xml"), workbookXml("炸弹")},
                            {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels},
                            {QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(1024 * 1024, ' '), 300}}));
    // The archive stays under 2 MiB, so its size on disk alone does not show how large it
    // inflates.
    QVERIFY(QFileInfo(bomb).size() < 2 * 1024 * 1024);
    QTest::newRow("zip bomb") << bomb << QStringLiteral("太大");

    // Entities declared in a DTD (the billion laughs) are not accepted.
    const QString laughs = m_dir.filePath(QStringLiteral("笑.xlsx"));
    // Entity b expands to eight copies of a; the reader must reject the DTD rather than expand it.
    QVERIFY(
        writeZip(laughs, {{QStringLiteral("xl/workbook.xml"),
                           QByteArrayLiteral("<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaa\"><!ENTITY b "
                                             "\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><workbook><sheets><sheet name=\"&b;\" "
                                             "r:id=\"rId1\"/></sheets></workbook>")},
                          {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels}}));
    QTest::newRow("entities") << laughs << QStringLiteral("XML");

    // A cell far right of the widest sheet Excel makes.
    const QString wide = m_dir.filePath(QStringLiteral("宽.xlsx"));
    // A single cell at column ZZZZ, far past XFD, the last column Excel allows.
    QVERIFY(
        writeZip(wide, {{QStringLiteral("xl/workbook.xml"), workbookXml("宽")},
                        {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels},
                        {QStringLiteral("xl/worksheets/sheet1.xml"),
                         QByteArrayLiteral("<worksheet><sheetData><row r=\"1\"><c r=\"ZZZZ1\" "
                                           "t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData></worksheet>")}}));
    QTest::newRow("huge dimensions") << wide << QStringLiteral("列");

    // A shared string the workbook does not have.
    const QString dangling = m_dir.filePath(QStringLiteral("悬.xlsx"));
    // The cell refers to shared string 7, but the archive holds no shared strings part.
    QVERIFY(writeZip(dangling, {{QStringLiteral("xl/workbook.xml"), workbookXml("悬")},
                                {QStringLiteral("xl/_rels/workbook.xml.rels"), kRels},
                                {QStringLiteral("xl/worksheets/sheet1.xml"),
                                 QByteArrayLiteral("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" "
                                                   "t=\"s\"><v>7</v></c></row></sheetData></worksheet>")}}));
    QTest::newRow("dangling shared string") << dangling << QStringLiteral("共享文字");
}

void TestSheetReader::refusedFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, because);
    // Each file must fail, and its error must contain the row's fragment; otherwise the full error
    // is printed.
    const ReadBack back = readBack(path);
    QVERIFY(!back.ok);
    QVERIFY2(back.error.contains(because), qPrintable(back.error));
}

void TestSheetReader::cancelStopsReading()
{
    // Fifty one-cell rows give the reader enough to be stopped partway.
    QList<QStringList> many;
    for (int i = 0; i < 50; ++i)
        many.append({QString::number(i)});
    ListRowSource rows({QStringLiteral("n")}, many);
    // The sheet is named 多 and read back by that name.
    const ExportResult result =
        exportRows(m_dir.filePath(QStringLiteral("many")),
                   {QString(), 0, 0, QStringLiteral("多"), QDateTime(QDate(2024, 1, 1), QTime(0, 0))}, rows);
    QVERIFY(result.ok);
    SheetCallbacks callbacks;
    int seen = 0;
    // -2 shows that the header callback has not run yet.
    qint64 hint = -2;
    callbacks.header = [&](const SheetHeader& h, QString*) {
        hint = h.rowsHint;
        return true;
    };
    // Returns false on the fifth row, which stops the reading.
    callbacks.row = [&](int, const QStringList&) { return ++seen < 5; };
    QString error;
    // A stop by the row callback is not an error, so readSheet still returns true.
    QVERIFY(readSheet(result.file, QStringLiteral("多"), callbacks, &error));
    // Exactly five rows were delivered, none after the stop.
    QCOMPARE(seen, 5);
    // Row 1 holds nothing but the title (in A1 here), row 2 the column names.
    QVERIFY(hint >= 50);

    // An .xls stops as well: its reader in the helper process is ended.
    seen = 0;
    // For the .xls file, the first row already stops the reading.
    callbacks.row = [&](int, const QStringList&) { return ++seen < 1; };
    // readImportSheet likewise returns true after a stop.
    QVERIFY(readImportSheet(fixture(QStringLiteral("单位.xls")), callbacks, &error));
    QCOMPARE(seen, 1);
}

// No GUI is needed, so QTEST_GUILESS_MAIN creates only a QCoreApplication.
QTEST_GUILESS_MAIN(TestSheetReader)
#include "test_sheetreader.moc"
