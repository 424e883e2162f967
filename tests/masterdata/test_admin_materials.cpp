/*
 * Runs the admin tool in-process through admintool::admin and checks its exit code, its printed
 * summary and the rows left in the sp table. The workbooks come from the program's own export
 * through materialsfixture, so the import reads what the export writes. The export test then
 * imports its own output back and expects no change.
 */
#include "MaterialsFixture.h"

#include "common/AdminRun.h"
#include "masterdata/MaterialsImport.h"
#include "spreadsheet/SheetReader.h"

#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace materialsfixture;
using admintool::admin;

namespace {

// Appends this environment's database arguments so the tool works on the test's own store. Calls
// built without this helper, as the one with --data, get none.
QStringList withDatabase(const TestEnv& env, const QStringList& args)
{
    return args + env.adminDatabaseArgs();
}

} // namespace

// chengyan-admin import and export --materials, as a shop's script runs them.
class TestAdminMaterials : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importReportsAndFailsOnRefusedRows()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_s, u"6901"_s}});
        const QString file = workbook(env.dir(), u"材料"_s, {u"材料编号/条码"_s, u"制作方式"_s, u"单价"_s},
                                      {{u"6901"_s, u"铜版纸"_s, u"3"_s}, {u"6902"_s, u"白卡"_s, u"4"_s}});
        // 6901 already exists and is updated, while 6902 is new: one added, one updated, nothing
        // refused.
        admintool::Result r = admin(withDatabase(env, {u"import"_s, u"--materials"_s, file}));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), u"导入完成：增加 1 个材料，更新 1 个材料，拒绝 0 行。"_s);
        // The test expects both rows to carry a 名称 afterwards, including 6901, which was stored
        // without one.
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM sp WHERE 名称 IS NOT NULL"_s).toInt(), 2);

        const QString bad = workbook(env.dir(), u"坏数"_s, {u"材料编号/条码"_s, u"单价"_s},
                                     {{u"7001"_s, u"1"_s}, {u"7002"_s, u"一元"_s}});
        r = admin(withDatabase(env, {u"import"_s, u"--materials"_s, bad}));
        QCOMPARE(r.code, 1);
        // Data starts at sheet row 3, so 7002, the second data row, is reported as row 4. Its 单价
        // column is named “售价” in the message. One refused row makes the exit code 1, yet 7001 is
        // still added.
        QCOMPARE(r.out.trimmed(),
                 u"导入完成：增加 1 个材料，更新 0 个材料，拒绝 1 行。\n第 4 行：“售价”不是数字：一元"_s);

        // A file that is no such workbook stores nothing.
        QFile::copy(bad, env.dir() + u"/别的.xlsx"_s);
        // The copy keeps the sheet name 坏数 under the file name 别的, and the tool refuses the whole
        // file. The count staying at 3 shows nothing of it was stored.
        r = admin(withDatabase(env, {u"import"_s, u"--materials"_s, env.dir() + u"/别的.xlsx"_s}));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(u"无效的数据文件"_s), qPrintable(r.err));
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM sp"_s).toInt(), 3);

        // Without database arguments and with --data instead of --materials, the exit code is 2,
        // unlike the 1 of refused rows.
        r = admin({u"import"_s, u"--data"_s, env.dir()});
        QCOMPARE(r.code, 2);
    }

    void exportWritesTheNamedWorkbook()
    {
        TestEnv env;
        addMaterial(env, {{u"商品编号"_s, u"6901"_s}, {u"名称"_s, u"铜版纸"_s}, {u"售价"_s, 2.5}});
        addMaterial(env, {{u"商品编号"_s, u"6902"_s}});
        const QString file = env.dir() + u"/清单.xlsx"_s;
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // The file already holding the bytes old must be replaced by the export.
        admintool::Result r = admin(withDatabase(env, {u"export"_s, u"--materials"_s, file}));
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(u"已导出 2 个材料"_s), qPrintable(r.out));
        QList<QStringList> rows;
        spreadsheet::SheetCallbacks cb;
        cb.header = [](const spreadsheet::SheetHeader&, QString*) { return true; };
        cb.row = [&](int, const QStringList& cells) { return rows << cells, true; };
        QString error;
        QVERIFY2(spreadsheet::readImportSheet(file, cb, &error), qPrintable(error));
        // Two materials give three rows at the row callback, with 6901 second.
        QCOMPARE(rows.size(), 3);
        // Columns 0, 2 and 5 hold 商品编号, 名称 and 售价, and the price 2.5 comes back as the text 2.5.
        QCOMPARE(rows[1].mid(0, 6), (QStringList{u"6901"_s, u""_s, u"铜版纸"_s, u""_s, u""_s, u"2.5"_s}));
        // Nothing else is left beside it.
        QCOMPARE(QDir(env.dir()).entryList({u"*.part"_s, u".*.part"_s}, QDir::Files | QDir::Hidden).size(), 0);

        // Imported again, the list changes nothing.
        r = admin(withDatabase(env, {u"import"_s, u"--materials"_s, file}));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.trimmed(), u"导入完成：增加 0 个材料，更新 2 个材料，拒绝 0 行。"_s);

        r = admin(withDatabase(env, {u"export"_s, u"--materials"_s, env.dir() + u"/清单.csv"_s}));
        // A .csv target is rejected with exit code 2.
        QCOMPARE(r.code, 2);
    }
};

QTEST_GUILESS_MAIN(TestAdminMaterials)
#include "test_admin_materials.moc"
