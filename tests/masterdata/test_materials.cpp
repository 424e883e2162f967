#include "MaterialsFixture.h"

#include "data/Materials.h"
#include "masterdata/MaterialsImport.h"
#include "masterdata/MaterialsList.h"
#include "models/LazyQueryModel.h"
#include "spreadsheet/SheetReader.h"

#include <QTest>

using namespace materialsfixture;

namespace {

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

qint64 count(TestEnv& env, const QString& where = QStringLiteral("1=1"))
{
    return env.scalar(QStringLiteral("SELECT COUNT(*) FROM sp WHERE ") + where).toLongLong();
}

MaterialsImport::Result importFile(TestEnv& env, const QString& file)
{
    return MaterialsImport::run(env.db(), file, author());
}

const QStringList kTitles = {QStringLiteral("材料编号/条码"), QStringLiteral("类别"), QStringLiteral("制作方式"),
                             QStringLiteral("规格"),          QStringLiteral("单位"), QStringLiteral("单价")};

} // namespace

class TestMaterials : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every one of the seven columns is searched; typed quotes are plain
    // text, a typed % or _ is the wildcard it is.
    void searchFindsEachColumn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("code") << u"A-1"_qs << QStringList{u"A-100"_qs};
        QTest::newRow("name") << u"红"_qs << QStringList{u"B-200"_qs, u"F-600"_qs};
        QTest::newRow("category") << u"喷绘"_qs << QStringList{u"C-300"_qs};
        QTest::newRow("size") << u"A0"_qs << QStringList{u"D-400"_qs};
        QTest::newRow("unit") << u"平方"_qs << QStringList{u"E-500"_qs};
        QTest::newRow("pinyin") << u"hzp"_qs << QStringList{u"F-600"_qs};
        QTest::newRow("wubi") << u"xwgf"_qs << QStringList{u"G-700"_qs};
        QTest::newRow("case of latin letters") << u"HZP"_qs << QStringList{u"F-600"_qs};
        QTest::newRow("quote") << u"O'Neil"_qs << QStringList{u"H-800"_qs};
        QTest::newRow("double quote") << u"\"x"_qs << QStringList{};
        QTest::newRow("percent as wildcard") << u"A%0"_qs << QStringList{u"A-100"_qs, u"D-400"_qs};
        QTest::newRow("underscore as wildcard") << u"C_3"_qs << QStringList{u"C-300"_qs};
        QTest::newRow("no match") << u"; DROP TABLE sp; --"_qs << QStringList{};
    }
    void searchFindsEachColumn()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        TestEnv env;
        addMaterial(env, {{u"商品编号"_qs, u"A-100"_qs}, {u"名称"_qs, u"蓝图"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"B-200"_qs}, {u"名称"_qs, u"红纸"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"C-300"_qs}, {u"类别"_qs, u"喷绘"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"D-400"_qs}, {u"规格型号"_qs, u"A0"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"E-500"_qs}, {u"单位"_qs, u"平方"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"F-600"_qs}, {u"名称"_qs, u"红色照片"_qs}, {u"拼音码"_qs, u"hzp"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"G-700"_qs}, {u"五笔码"_qs, u"xwgf"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"H-800"_qs}, {u"名称"_qs, u"O'Neil 纸"_qs}});
        QCOMPARE(listedCodes(env, text), codes);
        QCOMPARE(count(env), 8);
    }

    // An empty search lists every material with a value in one of the seven
    // columns, in the order of 编号.
    void emptySearchListsMaterialsWithAValue()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_qs, u"2"_qs}});
        addMaterial(env, {{u"备注"_qs, u"只有备注"_qs}, {u"售价"_qs, 3.0}});
        addMaterial(env, {{u"五笔码"_qs, u"wb"_qs}, {u"商品编号"_qs, u"1"_qs}});
        QCOMPARE(listedCodes(env, QString()), (QStringList{u"2"_qs, u"1"_qs}));
    }

    void quickAddRefusesACodeThatOccurs()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_qs, u"X1"_qs}, {u"名称"_qs, u"纸6901A"_qs}});
        Materials materials(env.db());
        QVERIFY(!materials.addByCode(u"6901"_qs, author()));
        QCOMPARE(count(env), 1);
        // The typed text is looked for as it is: an underscore is no wildcard here.
        QVERIFY(!materials.addByCode(u"纸6901"_qs, author()));
        const auto id = materials.addByCode(u"6_01"_qs, author());
        QVERIFY(id);
        const auto m = materials.load(*id);
        QVERIFY(m);
        QCOMPARE(m->code, u"6_01"_qs);
        QVERIFY(m->name.isEmpty() && m->price.isNull() && m->picture.isEmpty());
        QCOMPARE(count(env, u"商品编号 = '6_01' AND 名称 IS NULL AND 类别 IS NULL"_qs), 1);
    }

    // Every column is written and read back, the picture's bytes among them;
    // a save that rests on an older version is refused.
    void saveWritesEveryColumn()
    {
        TestEnv env;
        Materials materials(env.db());
        const qint64 id = addMaterial(env, {{u"商品编号"_qs, u"6901"_qs}});
        Material m = *materials.load(id);
        m.category = u"纸张"_qs;
        m.name = u"铜版纸"_qs;
        m.size = u"A4"_qs;
        m.unit = u"包"_qs;
        m.price = 10.0;
        m.perUnit = 3.0;
        m.discount = 95.0;
        m.purchasePrice = 6.5;
        m.taxedPrice = 11.3;
        m.stock = 7.0;
        m.stockLow = 2.0;
        m.stockHigh = 50.0;
        m.origin = u"广州"_qs;
        m.pinyin = u"tbz"_qs;
        m.wubi = u"mthx"_qs;
        m.note = u"说明\n第二行"_qs;
        m.picture = QByteArray("\x89PNG\0\1\2", 7);
        const qint64 version = materials.save(m, author());
        const Material back = *materials.load(id);
        for (const QString& c : Materials::columns()) {
            const QVariant want = m.value(c), got = back.value(c);
            if (Materials::isNumberColumn(c))
                QCOMPARE(got.toDouble(), want.toDouble());
            else
                QCOMPARE(got.toString(), want.toString());
        }
        QCOMPARE(back.picture, m.picture);
        QCOMPARE(back.version, version);
        // m still rests on the version it was read with.
        QVERIFY_THROWS_EXCEPTION(StaleRowError, materials.save(m, author()));
        materials.remove(id);
        QVERIFY(!materials.load(id));
    }

    // One code stored once is updated, a new one added, a code stored twice
    // refused; the report counts them and names the refused row.
    void importUpdatesAddsAndRefuses()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_qs, u"6901"_qs}, {u"名称"_qs, u"旧名"_qs}, {u"备注"_qs, u"留着"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"TWICE"_qs}});
        addMaterial(env, {{u"商品编号"_qs, u"TWICE"_qs}});
        const QString file = workbook(env.dir(), u"材料"_qs, kTitles,
                                      {{u"6901"_qs, u"纸张"_qs, u"新名"_qs, u"A4"_qs, u"包"_qs, u"12.5"_qs},
                                       {u"NEW"_qs, u"纸张"_qs, u"新纸"_qs, u""_qs, u"张"_qs, u"1"_qs},
                                       {u""_qs, u""_qs, u"无编号"_qs, u""_qs, u""_qs, u""_qs},
                                       {u"TWICE"_qs, u""_qs, u"x"_qs, u""_qs, u""_qs, u""_qs}});
        const MaterialsImport::Result r = importFile(env, file);
        QVERIFY(r.ok);
        QCOMPARE(r.added, 2);
        QCOMPARE(r.updated, 1);
        QCOMPARE(r.refused.size(), 1);
        QCOMPARE(r.refused[0].row, 6);
        QCOMPARE(r.reportText(),
                 u"导入完成：增加 2 个材料，更新 1 个材料，拒绝 1 行。\r第 6 行：编号“TWICE”对应多个材料"_qs);
        const Material m = Materials(env.db()).byCode(u"6901"_qs).value(0);
        QCOMPARE(m.name, u"新名"_qs);
        QCOMPARE(m.price.toDouble(), 12.5);
        // Columns the sheet does not have stay as they were.
        QCOMPARE(m.note, u"留着"_qs);
        QCOMPARE(count(env, u"名称 = '无编号' AND 商品编号 IS NULL"_qs), 1);
        QCOMPARE(count(env, u"商品编号 = 'TWICE' AND 名称 IS NULL"_qs), 2);
    }

    // The same workbook twice: the second run updates every material and adds
    // none. A new code twice in one sheet adds it once; the second row updates it.
    void importTwiceAndDuplicateCodes()
    {
        TestEnv env;
        const QString file = workbook(env.dir(), u"材料"_qs, kTitles,
                                      {{u"N1"_qs, u"纸张"_qs, u"一"_qs, u""_qs, u""_qs, u"1"_qs},
                                       {u"N2"_qs, u"纸张"_qs, u"二"_qs, u""_qs, u""_qs, u"2"_qs},
                                       {u"N1"_qs, u"纸张"_qs, u"一改"_qs, u""_qs, u""_qs, u"3"_qs}});
        MaterialsImport::Result r = importFile(env, file);
        QVERIFY(r.ok);
        QCOMPARE(r.added, 2);
        QCOMPARE(r.updated, 1);
        r = importFile(env, file);
        QCOMPARE(r.added, 0);
        QCOMPARE(r.updated, 3);
        QCOMPARE(count(env), 2);
        QCOMPARE(count(env, u"商品编号 = 'N1' AND 名称 = '一改' AND 售价 = 3"_qs), 1);
    }

    // Headers by the column names of sp; a number that is no number refuses
    // its row with the row's number, the other rows are stored.
    void importByColumnNamesAndBadNumbers()
    {
        TestEnv env;
        const QString file = workbook(env.dir(), u"sp"_qs,
                                      {u"商品编号"_qs, u"名称"_qs, u"售价"_qs, u"单位数量"_qs, u"备注"_qs, u"别的"_qs},
                                      {{u"P1"_qs, u"纸"_qs, u"1.5"_qs, u"3"_qs, u"注"_qs, u"x"_qs},
                                       {u"P2"_qs, u"纸"_qs, u"十元"_qs, u""_qs, u""_qs, u""_qs},
                                       {u"P3"_qs, u"纸"_qs, u"2"_qs, u"1,5"_qs, u""_qs, u""_qs},
                                       {u"P4"_qs, u"纸"_qs, u" 4 "_qs, u""_qs, u""_qs, u""_qs}});
        const MaterialsImport::Result r = importFile(env, file);
        QVERIFY(r.ok);
        QCOMPARE(r.added, 2);
        QCOMPARE(r.refused.size(), 2);
        QCOMPARE(r.refused[0].row, 4);
        QCOMPARE(r.refused[1].row, 5);
        QVERIFY(r.reportText().contains(u"第 4 行：“售价”不是数字：十元"_qs));
        QCOMPARE(count(env, u"商品编号 = 'P1' AND 售价 = 1.5 AND 单位数量 = 3 AND 备注 = '注'"_qs), 1);
        QCOMPARE(count(env, u"商品编号 = 'P4' AND 售价 = 4"_qs), 1);
    }

    // A failure at one row stores none of the workbook's rows.
    void importStoresAllOrNone()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_qs, u"OLD"_qs}, {u"名称"_qs, u"旧"_qs}});
        QList<QStringList> rows;
        for (int i = 0; i < 50; ++i)
            rows << QStringList{u"M%1"_qs.arg(i), u""_qs, u"纸"_qs, u""_qs, u""_qs, u"1"_qs};
        rows.insert(1, {u"OLD"_qs, u""_qs, u"新"_qs, u""_qs, u""_qs, u""_qs});
        rows << QStringList{u"BAD"_qs, u""_qs, u""_qs, u""_qs, u""_qs, u""_qs};
        const QString file = workbook(env.dir(), u"材料"_qs, kTitles, rows);
        env.addFault(u"no_bad"_qs, u"INSERT"_qs, u"sp"_qs, u"refused"_qs, u"NEW.商品编号 = 'BAD'"_qs);
        QVERIFY_THROWS_EXCEPTION(DbError, importFile(env, file));
        QCOMPARE(count(env), 1);
        QCOMPARE(count(env, u"名称 = '旧'"_qs), 1);
        env.dropFault(u"no_bad"_qs, u"sp"_qs);
        const MaterialsImport::Result r = importFile(env, file);
        QCOMPARE(r.added, 51);
        QCOMPARE(r.updated, 1);
    }

    void importRefusesUnreadableFiles()
    {
        TestEnv env;
        // No code or name column.
        QString file = workbook(env.dir(), u"材料"_qs, {u"单位"_qs, u"单价"_qs}, {{u"包"_qs, u"1"_qs}});
        MaterialsImport::Result r = importFile(env, file);
        QVERIFY(!r.ok);
        QCOMPARE(r.reportText(), spreadsheet::kInvalidDataMessage);
        // A sheet not named after the file.
        file = workbook(env.dir(), u"别名"_qs, kTitles, {{u"1"_qs, u""_qs, u""_qs, u""_qs, u""_qs, u""_qs}});
        QFile::rename(file, env.dir() + u"/材料2.xlsx"_qs);
        r = importFile(env, env.dir() + u"/材料2.xlsx"_qs);
        QCOMPARE(r.error, spreadsheet::kInvalidDataMessage);
        // Not a workbook at all.
        QFile f(env.dir() + u"/坏.xls"_qs);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
        f.close();
        r = importFile(env, f.fileName());
        QCOMPARE(r.error, spreadsheet::kInvalidDataMessage);
        QCOMPARE(count(env), 0);
    }

    // The export writes the list as the window shows it (title, titles, rows
    // as text) into a sheet that an import reads again.
    void exportWritesTheListAndImportsAgain()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_qs, u"6901"_qs},
                          {u"类别"_qs, u"纸张"_qs},
                          {u"名称"_qs, u"铜版纸"_qs},
                          {u"规格型号"_qs, u"A4"_qs},
                          {u"单位"_qs, u"包"_qs},
                          {u"售价"_qs, 16.5}});
        addMaterial(env, {{u"商品编号"_qs, u"6902"_qs}, {u"售价"_qs, 3.0}});
        const QString file = env.dir() + u"/材料清单.xlsx"_qs;
        const spreadsheet::ExportResult r = materialslist::exportListTo(env.db(), QString(), file);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.file, file);
        QList<QStringList> rows;
        QStringList header;
        spreadsheet::SheetCallbacks cb;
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
        QCOMPARE(header.value(2), u"材料资料"_qs);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].mid(0, 6), kTitles);
        QCOMPARE(rows[1].mid(0, 6),
                 (QStringList{u"6901"_qs, u"纸张"_qs, u"铜版纸"_qs, u"A4"_qs, u"包"_qs, u"16.5"_qs}));
        QCOMPARE(rows[2].value(0), u"6902"_qs);
        QCOMPARE(rows[2].value(5), u"3"_qs);

        const MaterialsImport::Result again = importFile(env, file);
        QVERIFY(again.ok);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.updated, 2);
        QCOMPARE(again.refused.size(), 0);
        QCOMPARE(count(env), 2);
    }
};

QTEST_GUILESS_MAIN(TestMaterials)
#include "test_materials.moc"
