/*
 * Tests the import of tax-unit names from a workbook into the seller and buyer tables. Each test
 * builds a fresh TestEnv and writes a workbook into its folder with the sellerworkbook helpers. It
 * then runs either importTaxUnits directly or runSellerImport through the session, which takes its
 * file from the paths queued on the scripted dialogs. It checks the returned counts, the names
 * read back by storedNames and the dialogs recorded in shown. With no path queued, the file dialog
 * counts as cancelled.
 */
#include "SellerWorkbook.h"
#include "common/TestSupport.h"

#include "masterdata/SellerImport.h"
#include "spreadsheet/SheetExport.h"
#include "spreadsheet/SheetReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Returns the non-null 单位名称 values of one table in dwid order. The table name is pasted into the
// SQL text, so only the fixed table names used by these tests should go there.
QStringList storedNames(TestEnv& env, const QString& table = u"销货单位"_s)
{
    QStringList names;
    QSqlQuery q = env.db().exec(u"SELECT 单位名称 FROM %1 WHERE 单位名称 IS NOT NULL ORDER BY dwid"_s.arg(table));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace

class TestSellerImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The same workbook twice adds its rows once; a name that occurs twice in
    // one sheet is added once; a quote in a name is a name like any other.
    void addsNewNamesOnce()
    {
        TestEnv env;
        const QString file =
            sellerworkbook::sellers(env.dir(), {{u"甲公司"_s, u"9133"_s, u"杭州 0571-1"_s, u"工行 001"_s},
                                                {u"O'Neil 商贸"_s, u"9144"_s, u"上海"_s, u"建行 002"_s},
                                                {u"甲公司"_s, u"另一个"_s, u"别处"_s, u"农行"_s}});
        // Collects the done argument of each progress call, so the last entry shows how many data
        // rows were read.
        QList<qint64> progress;
        const auto first = masterdata::importTaxUnits(env.db(), TaxUnitTable::Sellers, file,
                                                      [&](qint64 done, qint64) { progress << done; });
        QVERIFY2(first.ok, qPrintable(first.error));
        // Of the three rows, 甲公司 occurs twice: the first is added and the second is skipped,
        // giving 2 added and 1 skipped. The duplicate still counts toward progress, which ends at
        // 3.
        QCOMPARE(first.added, 2);
        QCOMPARE(first.skipped, 1);
        QCOMPARE(progress.last(), 3);
        QCOMPARE(storedNames(env), (QStringList{u"甲公司"_s, u"O'Neil 商贸"_s}));
        // Joins the other three columns with '|' so that one query shows they came from the first
        // 甲公司 row and not from the later duplicate.
        QCOMPARE(env.scalar(u"SELECT 纳税人识别号 || '|' || 地址电话 || '|' || 开户行及帐号 FROM 销货单位 "
                            u"WHERE 单位名称 = '甲公司'"_s)
                     .toString(),
                 u"9133|杭州 0571-1|工行 001"_s);

        // No progress callback this time. All three rows now match stored names, so all are
        // skipped and the table still holds two names.
        const auto second = masterdata::importTaxUnits(env.db(), TaxUnitTable::Sellers, file);
        QVERIFY(second.ok);
        QCOMPARE(second.added, 0);
        QCOMPARE(second.skipped, 3);
        QCOMPARE(storedNames(env).size(), 2);
    }

    // The same import serves the buyers' table.
    void buyersTable()
    {
        TestEnv env;
        const QString file = sellerworkbook::sellers(env.dir(), {{u"乙公司"_s, u"1"_s, u"2"_s, u"3"_s}});
        // Buyers writes to 购货单位, and the seller table must stay empty.
        QVERIFY(masterdata::importTaxUnits(env.db(), TaxUnitTable::Buyers, file).ok);
        QCOMPARE(storedNames(env, u"购货单位"_s), QStringList{u"乙公司"_s});
        QVERIFY(storedNames(env).isEmpty());
    }

    // The sheet is named after the file; a workbook not readable as asked
    // imports nothing and says so.
    void refusedWorkbooks_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("ok");
        // Only this row succeeds: the sheet name must equal the file's base name, 单位.
        QTest::newRow("sheet named after the file") << u"单位.xlsx"_s << u"单位"_s << sellerworkbook::kColumns << true;
        QTest::newRow("other sheet name") << u"单位.xlsx"_s << u"Sheet1"_s << sellerworkbook::kColumns << false;
        QTest::newRow("sheet of another file's name")
            << u"单位2.xlsx"_s << u"单位"_s << sellerworkbook::kColumns << false;
        // mid(0, 3) keeps the first three titles, so one required column is missing.
        QTest::newRow("column missing") << u"单位.xlsx"_s << u"单位"_s << sellerworkbook::kColumns.mid(0, 3) << false;
        // An empty title list marks the case that writes tab-separated text into an .xls file
        // instead of building a workbook.
        QTest::newRow("not a workbook") << u"单位.xls"_s << QString() << QStringList() << false;
    }
    void refusedWorkbooks()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, sheet);
        QFETCH(QStringList, titles);
        QFETCH(bool, ok);
        TestEnv env;
        QString file;
        if (titles.isEmpty()) {
            file = QDir(env.dir()).filePath(fileName);
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("单位名称\t纳税人识别号\n甲\t1\n");
        } else {
            // The single data row is cut to as many cells as there are titles, so it fits the
            // shortened header too.
            QList<QStringList> rows{QStringList{u"甲公司"_s, u"1"_s, u"2"_s, u"3"_s}.mid(0, titles.size())};
            file = sellerworkbook::workbook(env.dir(), fileName, sheet, titles, rows);
        }
        // The file dialog returns this queued path.
        env.dialogs().paths.enqueue(file);
        QCOMPARE(masterdata::runSellerImport(env.session()), ok);
        QCOMPARE(env.dialogs().shown.size(), 2); // the file dialog, then the outcome
        const auto& said = env.dialogs().shown.last();
        if (ok) {
            QCOMPARE(said.title, u"操作提示"_s);
            QCOMPARE(said.text, u"导入操作成功！"_s);
            QCOMPARE(said.icon, DialogService::Icon::Information);
            QCOMPARE(storedNames(env), QStringList{u"甲公司"_s});
        } else {
            QCOMPARE(said.title, u"错误提示"_s);
            // Every refused workbook gets the same invalid-data message, whatever the reason.
            QCOMPARE(said.text, spreadsheet::kInvalidDataMessage);
            QCOMPARE(said.icon, DialogService::Icon::Error);
            QVERIFY(storedNames(env).isEmpty());
        }
    }

    // A database error ends the import and stores none of its rows.
    void anErrorStoresNoRow()
    {
        TestEnv env;
        // Makes an INSERT into 销货单位 fail with 磁盘已满 when the name is '丙', the third of four rows. 甲
        // and 乙 come before it, and the empty table afterwards shows that they are not kept.
        env.addFault(u"no_c"_s, u"INSERT"_s, u"销货单位"_s, u"磁盘已满"_s, u"NEW.单位名称 = '丙'"_s);
        const QString file = sellerworkbook::sellers(env.dir(), {{u"甲"_s, u""_s, u""_s, u""_s},
                                                                 {u"乙"_s, u""_s, u""_s, u""_s},
                                                                 {u"丙"_s, u""_s, u""_s, u""_s},
                                                                 {u"丁"_s, u""_s, u""_s, u""_s}});
        env.dialogs().paths.enqueue(file);
        QVERIFY(!masterdata::runSellerImport(env.session()));
        // The user sees the general invalid-data message, not the database's own text.
        QCOMPARE(env.dialogs().last()->text, spreadsheet::kInvalidDataMessage);
        QVERIFY(storedNames(env).isEmpty());
    }

    // Every run reads the company record anew, also after a cancelled file
    // dialog: changes that were pending are dropped.
    void reloadsTheRecordInEveryCase_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("imported") << false;
    }
    void reloadsTheRecordInEveryCase()
    {
        QFETCH(bool, cancel);
        TestEnv env;
        CompanyRecord& record = env.session().company();
        const QString saved = record.text(u"公司地址"_s);
        // Leaves an unsaved change in the company record; every run must discard it and leave
        // editing, whether cancelled or imported.
        record.setText(u"公司地址"_s, u"未保存的地址"_s);
        if (!cancel)
            env.dialogs().paths.enqueue(sellerworkbook::sellers(env.dir(), {{u"甲"_s, u""_s, u""_s, u""_s}}));
        QCOMPARE(masterdata::runSellerImport(env.session()), !cancel);
        // A cancelled run shows only the file dialog; an import also shows its outcome.
        QCOMPARE(env.dialogs().shown.size(), cancel ? 1 : 2);
        QVERIFY(!record.isEditing());
        QCOMPARE(record.text(u"公司地址"_s), saved);
    }
};

QTEST_GUILESS_MAIN(TestSellerImport)
#include "test_seller_import.moc"
