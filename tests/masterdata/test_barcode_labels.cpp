/*
 * Tests label printing for one material. parseLabelCount turns the typed count into a cell count
 * or a refusal, and prepareLabels fills the sptm.fr3 template of the data folder, hiding the cells
 * past the count. TtmForm wires both to its buttons and to the dialog service, and the admin
 * tool's labels command writes the same page to a PDF. printedCells reads which numbered cells
 * reach the page, and upTo builds the expected list. The last test renders that PDF and scans
 * every cell with external tools, and it is skipped when they are absent.
 */
#include "common/AdminRun.h"
#include "common/TestSupport.h"

#include "masterdata/BarcodeLabels.h"
#include "masterdata/widgets/TtmForm.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using admintool::admin;

// One material with every field the label prints; its price 1.5 is expected on the label as ¥1.50.
masterdata::LabelMaterial material()
{
    return masterdata::LabelMaterial::fromRecord({{u"商品编号"_s, u"6901234567892"_s},
                                                  {u"名称"_s, u"铜版纸"_s},
                                                  {u"规格型号"_s, u"A4 157g"_s},
                                                  {u"单位"_s, u"张"_s},
                                                  {u"售价"_s, 1.5}});
}

// The cell numbers whose objects reach the page, per object prefix.
QList<int> printedCells(const report::PreparedReport& r, const QString& prefix)
{
    QList<int> cells;
    // Only the first page is read; each test here expects exactly one.
    for (const report::Primitive& p : r.pages.first().items) {
        if (!p.name.startsWith(prefix))
            continue;
        bool ok = false;
        // The number is whatever follows the prefix, so mc12 with prefix mc gives 12. Names whose
        // rest is not a whole number are skipped.
        const int k = p.name.mid(prefix.size()).toInt(&ok);
        // A cell counts once however many of its items match. Under the prefix barcode only
        // Barcode primitives count, so other objects whose names start with barcode are left out.
        if (ok && !cells.contains(k) && (prefix != u"barcode"_s || p.kind == report::Primitive::Kind::Barcode))
            cells << k;
    }
    // Sorted so that the result compares equal to upTo whatever order the items have on the page.
    std::sort(cells.begin(), cells.end());
    return cells;
}

// Gives 1..n in order; a value of 0 or less gives an empty list, matching a count of 0.
QList<int> upTo(int n)
{
    QList<int> out;
    for (int k = 1; k <= n; ++k)
        out << k;
    return out;
}

} // namespace

class TestBarcodeLabels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void labelCount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("refusal");
        const QString notWhole = u"打印条码数量必须是 0~60 的整数!"_s;
        QTest::newRow("empty") << "" << 0 << u"请先输入打印条码数量!"_s;
        // Text is trimmed first, so blanks alone are refused like empty text.
        QTest::newRow("blanks") << "  " << 0 << u"请先输入打印条码数量!"_s;
        QTest::newRow("5") << "5" << 5 << "";
        QTest::newRow("blanks around 7") << " 7 " << 7 << "";
        QTest::newRow("60") << "60" << 60 << "";
        // A count above 60 is capped at 60 without a refusal.
        QTest::newRow("more than 60") << "75" << 60 << "";
        QTest::newRow("0") << "0" << 0 << "";
        // A negative count becomes 0 cells without a refusal, the same as 0 itself.
        QTest::newRow("negative") << "-3" << 0 << "";
        QTest::newRow("not a number") << "abc" << 0 << notWhole;
        // A fraction is refused rather than rounded.
        QTest::newRow("fraction") << "2.5" << 0 << notWhole;
    }
    void labelCount()
    {
        QFETCH(QString, typed);
        QFETCH(int, cells);
        QFETCH(QString, refusal);
        const masterdata::LabelCount c = masterdata::parseLabelCount(typed);
        QCOMPARE(c.refusal, refusal);
        QCOMPARE(c.cells, cells);
    }

    // The default template holds 60 cells; the five objects of every cell
    // past the count are hidden.
    void cellsPastTheCountAreHidden_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("5") << 5;
        QTest::newRow("60") << 60;
        QTest::newRow("0") << 0;
    }
    void cellsPastTheCountAreHidden()
    {
        QFETCH(int, count);
        TestEnv env;
        QString error;
        // Prepared straight from the template file of the test's data folder, with no window
        // involved.
        const auto pages = masterdata::prepareLabels(env.session().dataFile(u"sptm.fr3"_s), material(), count, &error);
        QVERIFY2(pages, qPrintable(error));
        QCOMPARE(pages->pageCount(), 1);
        // Each of the five objects of a cell appears in cells 1..count only, so a count of 0
        // leaves none of them on the page.
        for (const char* prefix : {"barcode", "sj", "je", "y", "mc"})
            QCOMPARE(printedCells(*pages, QString::fromLatin1(prefix)), upTo(count));
        // The texts are checked on cell 1 only, which does not exist when the count is 0.
        if (count > 0) {
            const report::PreparedPage& page = pages->pages.first();
            QCOMPARE(page.find(u"mc1"_s)->text, u"铜版纸"_s);
            QCOMPARE(page.find(u"sj1"_s)->text, u"¥1.50"_s);
            QCOMPARE(page.find(u"je1"_s)->text, u"张"_s);
            QCOMPARE(page.find(u"y1"_s)->text, u"A4 157g"_s);
        }
    }

    // A data folder made before the template existed gets it on the next start.
    void existingFolderGetsTheTemplate()
    {
        TestEnv env;
        const QString file = env.session().dataFile(u"sptm.fr3"_s);
        // Checking the removal makes sure TestEnv had written the file before prepare has to
        // restore it.
        QVERIFY(QFile::remove(file));
        QString error;
        QVERIFY(datafolder::prepare(env.dir(), &error));
        QVERIFY(QFile::exists(file));
    }

    void window()
    {
        TestEnv env;
        TtmForm w(env.session());
        w.setMaterial(material());
        w.show();
        QCOMPARE(w.windowTitle(), u"打印条码"_s);
        auto* count = w.findChild<QLineEdit*>(u"labelCount"_s);
        QVERIFY(w.findChild<QLabel*>(u"note"_s)->text().contains(u"每页最多打印 60 个条码"_s));
        auto* print = w.findChild<QPushButton*>(u"printButton"_s);
        QCOMPARE(print->text(), u"打印条码&P"_s);
        QCOMPARE(w.findChild<QPushButton*>(u"closeButton"_s)->text(), u"关闭 Esc"_s);

        // With no count typed, the refusal appears as an information box without an icon. Nothing
        // is previewed, and focus goes back to the count box.
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(env.dialogs().last()->text, u"请先输入打印条码数量!"_s);
        QCOMPARE(env.dialogs().last()->title, u"信息"_s);
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::None);
        QVERIFY(env.dialogs().previews.isEmpty());
        QCOMPARE(w.focusWidget(), count);

        QTest::keyClicks(count, u"5"_s);
        QTest::mouseClick(print, Qt::LeftButton);
        // With 5 typed, the preview goes to the dialog service, one report with barcode cells
        // 1..5.
        QCOMPARE(env.dialogs().previews.size(), 1);
        QCOMPARE(printedCells(env.dialogs().previews.first(), u"barcode"_s), upTo(5));

        auto* design = w.findChild<QPushButton*>(u"designButton"_s);
        QCOMPARE(design->text(), u"条码设置&S"_s);
        QTest::mouseClick(design, Qt::LeftButton);
        // The design button hands the template path of the data folder to the dialog service's
        // designer.
        QCOMPARE(env.dialogs().designed, QStringList{env.session().dataFile(u"sptm.fr3"_s)});

        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void adminLabels_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // An empty message is contained in any stderr, so this row checks only the exit code and
        // the file.
        QTest::newRow("labels") << "6901234567892"
                                << "60" << 0 << "";
        // An unknown code fails with exit code 1, and the message names that code.
        QTest::newRow("unknown code") << "0000"
                                      << "5" << 1 << u"没有商品编号为 0000 的商品"_s;
        // A count that is not a number fails with exit code 2; the message only has to contain 整数.
        QTest::newRow("count not a number") << "6901234567892"
                                            << "x" << 2 << u"整数"_s;
    }
    void adminLabels()
    {
        QFETCH(QString, code);
        QFETCH(QString, count);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        TestEnv env;
        env.exec(u"INSERT INTO sp (商品编号, 名称, 单位, 售价) VALUES ('6901234567892', '铜版纸', '张', 1.5)"_s);
        const QString out = env.dir() + u"/labels.pdf"_s;
        QStringList args{u"labels"_s, u"--data"_s, env.dir(), u"--code"_s, code, u"--count"_s, count, u"--out"_s, out};
        // When a server backs the environment, its URI is passed as --db as well.
        if (!env.serverUri().isEmpty())
            args << u"--db"_s << env.serverUri();
        const admintool::Result r = admin(args);
        QCOMPARE(r.code, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The PDF must exist exactly when the command succeeded.
        QCOMPARE(QFile::exists(out), exitCode == 0);
    }

    // Every label of the PDF scans: the page rendered at 300 dpi, cut into
    // its 60 cells, each decoded by zbarimg.
    void everyLabelScans()
    {
        const QString pdftoppm = QStandardPaths::findExecutable(u"pdftoppm"_s);
        const QString zbarimg = QStandardPaths::findExecutable(u"zbarimg"_s);
        // Both tools are looked up on PATH, and without either one the test is skipped rather than
        // failed.
        if (pdftoppm.isEmpty() || zbarimg.isEmpty())
            QSKIP("pdftoppm (poppler-utils) or zbarimg (zbar-tools) is not installed; scripts/install-deps adds them");
        TestEnv env;
        const QString code = u"6901234567892"_s;
        env.exec(u"INSERT INTO sp (商品编号, 名称, 规格型号, 单位, 售价) VALUES (:c, '铜版纸', 'A4', '张', 1.5)"_s,
                 {{u":c"_s, code}});
        const QString pdf = env.dir() + u"/labels.pdf"_s;
        QStringList args{u"labels"_s,  u"--data"_s, env.dir(),  u"--code"_s, code,
                         u"--count"_s, u"60"_s,     u"--out"_s, pdf};
        if (!env.serverUri().isEmpty())
            args << u"--db"_s << env.serverUri();
        QCOMPARE(admin(args).code, 0);

        QProcess render;
        // -singlefile writes page.png without a page number suffix, at the 300 dpi that px assumes
        // below.
        render.start(pdftoppm, {u"-r"_s, u"300"_s, u"-png"_s, u"-singlefile"_s, pdf, env.dir() + u"/page"_s});
        QVERIFY(render.waitForFinished(60000));
        QCOMPARE(render.exitCode(), 0);
        const QImage page(env.dir() + u"/page.png"_s);
        QVERIFY(!page.isNull());
        // The cells of the default template: 4 columns of 49 mm and 15 rows
        // of 18 mm from the margins 7 mm (left) and 13 mm (top).
        const auto px = [](double mm) { return qRound(mm * 300 / 25.4); };
        QStringList cells;
        for (int k = 0; k < 60; ++k) {
            // Cell k sits in column k % 4 and row k / 4, and px converts mm at 300 dpi: px(49) =
            // qRound(578.74) = 579. For k = 5, column 1 and row 1 give x = px(56) = 661 and y =
            // px(31) = 366.
            const QRect cell(px(7 + (k % 4) * 49), px(13 + (k / 4) * 18), px(49), px(18));
            const QString file = env.dir() + u"/cell%1.png"_s.arg(k + 1);
            QVERIFY(page.copy(cell).save(file));
            cells << file;
        }
        QProcess scan;
        // One zbarimg run covers all 60 files; -q drops its summary, so stdout holds only the
        // decoded symbols.
        scan.start(zbarimg, QStringList{u"-q"_s, u"--nodbus"_s} + cells);
        QVERIFY(scan.waitForFinished(120000));
        const QStringList decoded = QString::fromUtf8(scan.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Sixty lines, all the same Code 128 value, are required.
        QCOMPARE(decoded.size(), 60);
        for (const QString& d : decoded)
            QCOMPARE(d, u"CODE-128:"_s + code);
    }
};

QTEST_MAIN(TestBarcodeLabels)
#include "test_barcode_labels.moc"
