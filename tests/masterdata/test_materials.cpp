/*
 * Tests for the materials data layer: the search behind the list, quick add by code, versioned
 * saves, workbook import and export. Each test builds its own TestEnv and seeds table sp with
 * addMaterial. It then drives Materials, MaterialsImport or materialslist and checks the results
 * twice: through their return values and through raw SQL counts on sp. Imported rows are reported
 * by sheet row, where data row n is row n+2: the first data row is row 3.
 */
#include "MaterialsFixture.h"

#include "data/Materials.h"
#include "masterdata/MaterialsImport.h"
#include "masterdata/MaterialsList.h"
#include "models/LazyQueryModel.h"
#include "spreadsheet/SheetReader.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace materialsfixture;

namespace {

// Lists the codes the material list would show for a search text. It builds a LazyQueryModel on
// the env's database, lets materialslist::setUp configure it, then sets the search query in the
// database's dialect. The 商品编号 of every row is collected in model order, so tests compare both
// membership and order.
QStringList listedCodes(TestEnv& env, const QString& text)
{
    LazyQueryModel model(env.db());
    materialslist::setUp(model);
    model.setQuery(materialslist::query(env.db().dialect(), text));
    QStringList codes;
    for (int r = 0; r < model.rowCount(); ++r)
        codes << model.value(r, QStringLiteral("商品编号")).toString();
    return codes;
}

// The condition is spliced into the SQL as text, so callers pass only fixed literals; the default
// 1=1 counts every row of sp.
qint64 count(TestEnv& env, const QString& where = QStringLiteral("1=1"))
{
    return env.scalar(QStringLiteral("SELECT COUNT(*) FROM sp WHERE ") + where).toLongLong();
}

// Runs a whole import of one file as author(), returning the report that tests inspect.
MaterialsImport::Result importFile(TestEnv& env, const QString& file)
{
    return MaterialsImport::run(env.db(), file, author());
}

// The six column titles of the list, in order. Tests use them to build import workbooks and to
// check the title row of an export. The checks below show how they map: 材料编号/条码 to 商品编号, 制作方式 to
// 名称 and 单价 to 售价.
const QStringList kTitles = {QStringLiteral("材料编号/条码"), QStringLiteral("类别"), QStringLiteral("制作方式"),
                             QStringLiteral("规格"),          QStringLiteral("单位"), QStringLiteral("单价")};

} // namespace

// Every slot creates its own TestEnv, so no rows carry over from one test to the next.
class TestMaterials : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every one of the seven columns is searched; typed quotes are plain
    // text, a typed % or _ is the wildcard it is.
    void searchFindsEachColumn_data()
    {
        // Each data row pairs a search text with the codes expected, in list order.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("code") << u"A-1"_s << QStringList{u"A-100"_s};
        // 红 hits B-200 through 红纸 and F-600 through 红色照片, listed in that order.
        QTest::newRow("name") << u"红"_s << QStringList{u"B-200"_s, u"F-600"_s};
        QTest::newRow("category") << u"喷绘"_s << QStringList{u"C-300"_s};
        QTest::newRow("size") << u"A0"_s << QStringList{u"D-400"_s};
        QTest::newRow("unit") << u"平方"_s << QStringList{u"E-500"_s};
        QTest::newRow("pinyin") << u"hzp"_s << QStringList{u"F-600"_s};
        QTest::newRow("wubi") << u"xwgf"_s << QStringList{u"G-700"_s};
        // Upper case HZP still finds the pinyin hzp, so Latin letters match regardless of case.
        QTest::newRow("case of latin letters") << u"HZP"_s << QStringList{u"F-600"_s};
        QTest::newRow("quote") << u"O'Neil"_s << QStringList{u"H-800"_s};
        // No row contains "x, so the list is empty, yet the query still runs.
        QTest::newRow("double quote") << u"\"x"_s << QStringList{};
        // Traced: A%0 matches A-100 (% takes "-10") and D-400 through its 规格型号 A0 (% takes
        // nothing).
        QTest::newRow("percent as wildcard") << u"A%0"_s << QStringList{u"A-100"_s, u"D-400"_s};
        // The _ stands for exactly one character, here the dash in C-300.
        QTest::newRow("underscore as wildcard") << u"C_3"_s << QStringList{u"C-300"_s};
        // SQL typed as search text is only searched for; the count check after this shows sp still
        // holds all eight rows.
        QTest::newRow("no match") << u"; DROP TABLE sp; --"_s << QStringList{};
    }
    void searchFindsEachColumn()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        TestEnv env;
        // Each material sets its code plus one other column, so each search can hit a row through
        // that column alone.
        addMaterial(env, {{u"商品编号"_s, u"A-100"_s}, {u"名称"_s, u"蓝图"_s}});
        addMaterial(env, {{u"商品编号"_s, u"B-200"_s}, {u"名称"_s, u"红纸"_s}});
        addMaterial(env, {{u"商品编号"_s, u"C-300"_s}, {u"类别"_s, u"喷绘"_s}});
        addMaterial(env, {{u"商品编号"_s, u"D-400"_s}, {u"规格型号"_s, u"A0"_s}});
        addMaterial(env, {{u"商品编号"_s, u"E-500"_s}, {u"单位"_s, u"平方"_s}});
        addMaterial(env, {{u"商品编号"_s, u"F-600"_s}, {u"名称"_s, u"红色照片"_s}, {u"拼音码"_s, u"hzp"_s}});
        addMaterial(env, {{u"商品编号"_s, u"G-700"_s}, {u"五笔码"_s, u"xwgf"_s}});
        addMaterial(env, {{u"商品编号"_s, u"H-800"_s}, {u"名称"_s, u"O'Neil 纸"_s}});
        QCOMPARE(listedCodes(env, text), codes);
        QCOMPARE(count(env), 8);
    }

    // An empty search lists every material with a value in one of the seven
    // columns, in the order of 编号.
    void emptySearchListsMaterialsWithAValue()
    {
        TestEnv env;
        // The second material has only 备注 and 售价, outside the searched columns, so it is left out
        // of the list. The expected 2 then 1 follows insertion, not the codes' own order.
        addMaterial(env, {{u"商品编号"_s, u"2"_s}});
        addMaterial(env, {{u"备注"_s, u"只有备注"_s}, {u"售价"_s, 3.0}});
        addMaterial(env, {{u"五笔码"_s, u"wb"_s}, {u"商品编号"_s, u"1"_s}});
        QCOMPARE(listedCodes(env, QString()), (QStringList{u"2"_s, u"1"_s}));
    }

    void quickAddRefusesACodeThatOccurs()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_s, u"X1"_s}, {u"名称"_s, u"纸6901A"_s}});
        Materials materials(env.db());
        // 6901 occurs inside the name 纸6901A, so addByCode returns no id and stores nothing.
        QVERIFY(!materials.addByCode(u"6901"_s, author()));
        QCOMPARE(count(env), 1);
        // The typed text is looked for as it is: an underscore is no wildcard here.
        QVERIFY(!materials.addByCode(u"纸6901"_s, author()));
        // If _ were a wildcard, 6_01 would match 6901 in the stored name; being accepted shows the
        // match is literal.
        const auto id = materials.addByCode(u"6_01"_s, author());
        QVERIFY(id);
        const auto m = materials.load(*id);
        QVERIFY(m);
        QCOMPARE(m->code, u"6_01"_s);
        // A quick-added material holds only its code; name, price and picture come back empty or
        // null.
        QVERIFY(m->name.isEmpty() && m->price.isNull() && m->picture.isEmpty());
        // Checked in SQL as well: the untouched text columns are NULL, not empty strings.
        QCOMPARE(count(env, u"商品编号 = '6_01' AND 名称 IS NULL AND 类别 IS NULL"_s), 1);
    }

    // Every column is written and read back, the picture's bytes among them;
    // a save that rests on an older version is refused.
    void saveWritesEveryColumn()
    {
        TestEnv env;
        Materials materials(env.db());
        // addMaterial returns the new row's id, which load takes.
        const qint64 id = addMaterial(env, {{u"商品编号"_s, u"6901"_s}});
        Material m = *materials.load(id);
        m.category = u"纸张"_s;
        m.name = u"铜版纸"_s;
        m.size = u"A4"_s;
        m.unit = u"包"_s;
        m.price = 10.0;
        m.perUnit = 3.0;
        m.discount = 95.0;
        m.purchasePrice = 6.5;
        m.taxedPrice = 11.3;
        m.stock = 7.0;
        m.stockLow = 2.0;
        m.stockHigh = 50.0;
        m.origin = u"广州"_s;
        m.pinyin = u"tbz"_s;
        m.wubi = u"mthx"_s;
        m.note = u"说明\n第二行"_s;
        // The bytes include an embedded NUL, so the length 7 is passed explicitly to keep the
        // bytes after it.
        m.picture = QByteArray("\x89PNG\0\1\2", 7);
        // save returns the row's new version, which the reload must carry.
        const qint64 version = materials.save(m, author());
        const Material back = *materials.load(id);
        for (const QString& c : Materials::columns()) {
            const QVariant want = m.value(c), got = back.value(c);
            // Number columns compare as doubles, so a number read back in another representation
            // still counts as equal.
            if (Materials::isNumberColumn(c))
                QCOMPARE(got.toDouble(), want.toDouble());
            else
                QCOMPARE(got.toString(), want.toString());
        }
        // The picture is compared on its own, byte for byte.
        QCOMPARE(back.picture, m.picture);
        QCOMPARE(back.version, version);
        // m still rests on the version it was read with.
        QVERIFY_THROWS_EXCEPTION(StaleRowError, materials.save(m, author()));
        // After remove, load of the same id yields nothing.
        materials.remove(id);
        QVERIFY(!materials.load(id));
    }

    // One code stored once is updated, a new one added, a code stored twice
    // refused; the report counts them and names the refused row.
    void importUpdatesAddsAndRefuses()
    {
        TestEnv env;
        // 6901 is stored once with a 备注 the sheet has no column for; TWICE below is stored twice.
        addMaterial(env, {{u"商品编号"_s, u"6901"_s}, {u"名称"_s, u"旧名"_s}, {u"备注"_s, u"留着"_s}});
        addMaterial(env, {{u"商品编号"_s, u"TWICE"_s}});
        addMaterial(env, {{u"商品编号"_s, u"TWICE"_s}});
        // Four data rows, sheet rows 3 to 6: an update of 6901, a new code, a row with a name but
        // no code, and the doubled code.
        const QString file = workbook(env.dir(), u"材料"_s, kTitles,
                                      {{u"6901"_s, u"纸张"_s, u"新名"_s, u"A4"_s, u"包"_s, u"12.5"_s},
                                       {u"NEW"_s, u"纸张"_s, u"新纸"_s, u""_s, u"张"_s, u"1"_s},
                                       {u""_s, u""_s, u"无编号"_s, u""_s, u""_s, u""_s},
                                       {u"TWICE"_s, u""_s, u"x"_s, u""_s, u""_s, u""_s}});
        const MaterialsImport::Result r = importFile(env, file);
        QVERIFY(r.ok);
        // Added 2: NEW and the row without a code. Updated 1: 6901. The TWICE row is refused.
        QCOMPARE(r.added, 2);
        QCOMPARE(r.updated, 1);
        QCOMPARE(r.refused.size(), 1);
        // TWICE is the fourth data row, reported as row 6.
        QCOMPARE(r.refused[0].row, 6);
        // The summary and each refused row are joined by \r into one text.
        QCOMPARE(r.reportText(),
                 u"导入完成：增加 2 个材料，更新 1 个材料，拒绝 1 行。\r第 6 行：编号“TWICE”对应多个材料"_s);
        const Material m = Materials(env.db()).byCode(u"6901"_s).value(0);
        QCOMPARE(m.name, u"新名"_s);
        // 12.5 comes from the 单价 cell, which lands in price.
        QCOMPARE(m.price.toDouble(), 12.5);
        // Columns the sheet does not have stay as they were.
        QCOMPARE(m.note, u"留着"_s);
        // A row without a code is still added, with a NULL 商品编号.
        QCOMPARE(count(env, u"名称 = '无编号' AND 商品编号 IS NULL"_s), 1);
        // The refused row touched neither stored TWICE: both keep a NULL name although the sheet
        // gave x.
        QCOMPARE(count(env, u"商品编号 = 'TWICE' AND 名称 IS NULL"_s), 2);
    }

    // The same workbook twice: the second run updates every material and adds
    // none. A new code twice in one sheet adds it once; the second row updates it.
    void importTwiceAndDuplicateCodes()
    {
        TestEnv env;
        const QString file = workbook(env.dir(), u"材料"_s, kTitles,
                                      {{u"N1"_s, u"纸张"_s, u"一"_s, u""_s, u""_s, u"1"_s},
                                       {u"N2"_s, u"纸张"_s, u"二"_s, u""_s, u""_s, u"2"_s},
                                       {u"N1"_s, u"纸张"_s, u"一改"_s, u""_s, u""_s, u"3"_s}});
        // First run: N1 added, N2 added, then the third row updates N1 again, giving added 2 and
        // updated 1.
        MaterialsImport::Result r = importFile(env, file);
        QVERIFY(r.ok);
        QCOMPARE(r.added, 2);
        QCOMPARE(r.updated, 1);
        // Second run: all three rows find a stored code, so updated is 3 and nothing is added.
        r = importFile(env, file);
        QCOMPARE(r.added, 0);
        QCOMPARE(r.updated, 3);
        QCOMPARE(count(env), 2);
        // N1 ends with the values of its last row: name 一改 and price 3.
        QCOMPARE(count(env, u"商品编号 = 'N1' AND 名称 = '一改' AND 售价 = 3"_s), 1);
    }

    // Headers by the column names of sp; a number that is no number refuses
    // its row with the row's number, the other rows are stored.
    void importByColumnNamesAndBadNumbers()
    {
        TestEnv env;
        // The sheet is named sp and its headers are sp's own column names. The unknown header 别的
        // is ignored, since P1 is stored in full.
        const QString file =
            workbook(env.dir(), u"sp"_s, {u"商品编号"_s, u"名称"_s, u"售价"_s, u"单位数量"_s, u"备注"_s, u"别的"_s},
                     {{u"P1"_s, u"纸"_s, u"1.5"_s, u"3"_s, u"注"_s, u"x"_s},
                      {u"P2"_s, u"纸"_s, u"十元"_s, u""_s, u""_s, u""_s},
                      {u"P3"_s, u"纸"_s, u"2"_s, u"1,5"_s, u""_s, u""_s},
                      {u"P4"_s, u"纸"_s, u" 4 "_s, u""_s, u""_s, u""_s}});
        const MaterialsImport::Result r = importFile(env, file);
        QVERIFY(r.ok);
        // Only P1 and P4 are added. P2's 十元 is refused as row 4, and P3's 1,5 as row 5, so a
        // decimal comma is not a number here.
        QCOMPARE(r.added, 2);
        QCOMPARE(r.refused.size(), 2);
        QCOMPARE(r.refused[0].row, 4);
        QCOMPARE(r.refused[1].row, 5);
        QVERIFY(r.reportText().contains(u"第 4 行：“售价”不是数字：十元"_s));
        QCOMPARE(count(env, u"商品编号 = 'P1' AND 售价 = 1.5 AND 单位数量 = 3 AND 备注 = '注'"_s), 1);
        // The spaces around 4 are trimmed and the value is stored as 4.
        QCOMPARE(count(env, u"商品编号 = 'P4' AND 售价 = 4"_s), 1);
    }

    // A failure at one row stores none of the workbook's rows.
    void importStoresAllOrNone()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_s, u"OLD"_s}, {u"名称"_s, u"旧"_s}});
        QList<QStringList> rows;
        // Fifty materials M0 to M49, each priced 1; OLD is then placed as the second data row and
        // BAD as the last.
        for (int i = 0; i < 50; ++i)
            rows << QStringList{u"M%1"_s.arg(i), u""_s, u"纸"_s, u""_s, u""_s, u"1"_s};
        rows.insert(1, {u"OLD"_s, u""_s, u"新"_s, u""_s, u""_s, u""_s});
        rows << QStringList{u"BAD"_s, u""_s, u""_s, u""_s, u""_s, u""_s};
        const QString file = workbook(env.dir(), u"材料"_s, kTitles, rows);
        // From its arguments, this makes an INSERT into sp fail when the new 商品编号 is BAD; the
        // exception expected next bears this out.
        env.addFault(u"no_bad"_s, u"INSERT"_s, u"sp"_s, u"refused"_s, u"NEW.商品编号 = 'BAD'"_s);
        // A database failure leaves run as a DbError instead of becoming a refused row.
        QVERIFY_THROWS_EXCEPTION(DbError, importFile(env, file));
        // Only OLD remains and its name is still 旧, so the writes before BAD were undone as well.
        QCOMPARE(count(env), 1);
        QCOMPARE(count(env, u"名称 = '旧'"_s), 1);
        env.dropFault(u"no_bad"_s, u"sp"_s);
        const MaterialsImport::Result r = importFile(env, file);
        // Without the fault, 50 M rows plus BAD make 51 added; OLD is the one update.
        QCOMPARE(r.added, 51);
        QCOMPARE(r.updated, 1);
    }

    void importRefusesUnreadableFiles()
    {
        TestEnv env;
        // No code or name column.
        QString file = workbook(env.dir(), u"材料"_s, {u"单位"_s, u"单价"_s}, {{u"包"_s, u"1"_s}});
        MaterialsImport::Result r = importFile(env, file);
        QVERIFY(!r.ok);
        QCOMPARE(r.reportText(), spreadsheet::kInvalidDataMessage);
        // A sheet not named after the file.
        file = workbook(env.dir(), u"别名"_s, kTitles, {{u"1"_s, u""_s, u""_s, u""_s, u""_s, u""_s}});
        QFile::rename(file, env.dir() + u"/材料2.xlsx"_s);
        r = importFile(env, env.dir() + u"/材料2.xlsx"_s);
        // The sheet named 别名 no longer matches the file name 材料2 and is rejected with the same
        // message.
        QCOMPARE(r.error, spreadsheet::kInvalidDataMessage);
        // Not a workbook at all.
        QFile f(env.dir() + u"/坏.xls"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
        f.close();
        r = importFile(env, f.fileName());
        QCOMPARE(r.error, spreadsheet::kInvalidDataMessage);
        // None of the three files stored a row.
        QCOMPARE(count(env), 0);
    }

    // The export writes the list as the window shows it (title, titles, rows
    // as text) into a sheet that an import reads again.
    void exportWritesTheListAndImportsAgain()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_s, u"6901"_s},
                          {u"类别"_s, u"纸张"_s},
                          {u"名称"_s, u"铜版纸"_s},
                          {u"规格型号"_s, u"A4"_s},
                          {u"单位"_s, u"包"_s},
                          {u"售价"_s, 16.5}});
        addMaterial(env, {{u"商品编号"_s, u"6902"_s}, {u"售价"_s, 3.0}});
        const QString file = env.dir() + u"/材料清单.xlsx"_s;
        // An empty search exports the whole list.
        const spreadsheet::ExportResult r = materialslist::exportListTo(env.db(), QString(), file);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.file, file);
        QList<QStringList> rows;
        QStringList header;
        spreadsheet::SheetCallbacks cb;
        // The header callback receives the sheet's title line; its third column holds the title
        // checked below.
        cb.header = [&](const spreadsheet::SheetHeader& h, QString*) {
            header = h.columns;
            return true;
        };
        cb.row = [&](int, const QStringList& cells) {
            rows << cells;
            return true;
        };
        QString error;
        QVERIFY2(spreadsheet::readImportSheet(file, cb, &error), qPrintable(error));
        QCOMPARE(header.value(2), u"材料资料"_s);
        // Three rows: the column titles, then the two materials.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].mid(0, 6), kTitles);
        // Prices are written as text: 16.5 stays 16.5, and 3.0 is written as 3.
        QCOMPARE(rows[1].mid(0, 6), (QStringList{u"6901"_s, u"纸张"_s, u"铜版纸"_s, u"A4"_s, u"包"_s, u"16.5"_s}));
        QCOMPARE(rows[2].value(0), u"6902"_s);
        QCOMPARE(rows[2].value(5), u"3"_s);

        // The exported file imports as it is: both codes exist already, so both rows update and
        // nothing is added or refused.
        const MaterialsImport::Result again = importFile(env, file);
        QVERIFY(again.ok);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.updated, 2);
        QCOMPARE(again.refused.size(), 0);
        QCOMPARE(count(env), 2);
    }
};

// No widget is created here, so a GUI-less application suffices.
QTEST_GUILESS_MAIN(TestMaterials)
#include "test_materials.moc"
