#include "PrintingTestSupport.h"

#include "printing/Report.h"
#include "printing/ReportLayout.h"

#include <QTest>

using namespace report;
using namespace testing;

namespace {

// 100 x 100 mm, margins 10: page header 10 mm, page footer 10 mm, so six data
// rows of 10 mm fit between y = 20 and y = 80 mm.
Template pagedTemplate(int columns = 1)
{
    Template t;
    t.page.paperWidth = 100;
    t.page.paperHeight = 100;
    t.page.marginLeft = t.page.marginTop = t.page.marginRight = t.page.marginBottom = 10;
    t.bands << band(BandKind::PageHeader, 10, {text("ph", "[PAGE]/[PAGES]", 0, 0, 80, 10)});
    Band data = band(BandKind::Data, 10, {text("val", "[ds.v]", 0, 0, 20, 10)}, "DS");
    data.columns = columns;
    data.columnGap = 5;
    t.bands << data;
    t.bands << band(BandKind::Summary, 10, {text("total", "[SUM(ds.v)]|[COUNT(ds)]", 0, 0, 80, 10)});
    t.bands << band(BandKind::PageFooter, 10, {text("psum", "[SUM(ds.v)]", 0, 0, 80, 10)});
    return t;
}

QStringList range(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

int sumRange(int from, int to)
{
    int s = 0;
    for (int i = from; i <= to; ++i)
        s += i;
    return s;
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageBreaks_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::addColumn<int>("summaryPage");
        QTest::newRow("no rows") << 0 << QList<int>{0} << 1;
        QTest::newRow("one row") << 1 << QList<int>{1} << 1;
        QTest::newRow("rows and summary fill the page") << 5 << QList<int>{5} << 1;
        QTest::newRow("rows fill the page, summary moves on") << 6 << QList<int>{6, 0} << 2;
        QTest::newRow("one row over") << 7 << QList<int>{6, 1} << 2;
        QTest::newRow("many pages") << 25 << QList<int>{6, 6, 6, 6, 1} << 5;
    }
    void pageBreaks()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, rowsPerPage);
        QFETCH(int, summaryPage);
        ReportData data;
        data.datasets.insert("ds", numbers(rows));
        const PreparedReport r = layoutReport(pagedTemplate(), data);
        QCOMPARE(r.pageCount(), rowsPerPage.size());
        int first = 1;
        for (int p = 0; p < r.pageCount(); ++p) {
            const PreparedPage& page = r.pages[p];
            QCOMPARE(page.width, 10000);
            QCOMPARE(page.height, 10000);
            const int last = first + rowsPerPage[p] - 1;
            QCOMPARE(textsOf(page, "val"), range(first, last));
            // Page header with page number and count, footer with the page's sum.
            QCOMPARE(textsOf(page, "ph"), QStringList{QStringLiteral("%1/%2").arg(p + 1).arg(r.pageCount())});
            QCOMPARE(textsOf(page, "psum"), QStringList{QString::number(sumRange(first, last))});
            const QStringList total = textsOf(page, "total");
            QCOMPARE(total.size(), p + 1 == summaryPage ? 1 : 0);
            if (!total.isEmpty())
                QCOMPARE(total.first(), QStringLiteral("%1|%2").arg(sumRange(1, rows)).arg(rows));
            // Data rows stack from below the header and never reach into the footer.
            int y = 2000;
            for (const Primitive& prim : page.items) {
                if (prim.name == "val") {
                    QCOMPARE(prim.rect.top(), y);
                    y += 1000;
                }
                if (prim.name == "val" || prim.name == "total")
                    QVERIFY(prim.rect.y() + prim.rect.height() <= 8000);
                if (prim.name == "psum")
                    QCOMPARE(prim.rect.top(), 8000);
            }
            first = last + 1;
        }
    }

    void columnsFillAcross()
    {
        ReportData data;
        data.datasets.insert("ds", numbers(7));
        const PreparedReport r = layoutReport(pagedTemplate(3), data);
        QCOMPARE(r.pageCount(), 1);
        // Column width (80 - 2 * 5) / 3 mm; rows run left to right, then down.
        struct Cell {
            int x, y;
        };
        const int colStep = qRound((70.0 / 3 + 5) * 100);
        const QVector<Cell> expected = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}};
        QVector<const Primitive*> cells;
        for (const Primitive& p : r.pages[0].items)
            if (p.name == "val")
                cells << &p;
        QCOMPARE(cells.size(), 7);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(cells[i]->text, QString::number(i + 1));
            QVERIFY(qAbs(cells[i]->rect.left() - (1000 + 50 + expected[i].x * colStep)) <= 1);
            QCOMPARE(cells[i]->rect.top(), 2000 + expected[i].y * 1000);
        }
        QCOMPARE(textsOf(r.pages[0], "psum"), QStringList{"28"});
    }

    void groupsWithSums()
    {
        Template t = pagedTemplate();
        Band header = band(BandKind::GroupHeader, 5, {text("gh", "组 [ds.g] [COUNT(ds)]", 0, 0, 80, 5)});
        header.groupExpression = "[ds.g]";
        t.bands.insert(1, header);
        t.bands.insert(3, band(BandKind::GroupFooter, 5, {text("gf", "小计 [SUM(ds.v)]", 0, 0, 80, 5)}));
        t.page.paperHeight = 400;
        ReportData data;
        data.datasets.insert("ds", numbers(5, 2));
        const PreparedReport r = layoutReport(t, data);
        QCOMPARE(r.pageCount(), 1);
        QCOMPARE(r.pages[0].texts(), QStringList({"1/1", "组 A 2", "1", "2", "小计 3", "组 B 2", "3", "4", "小计 7",
                                                  "组 C 1", "5", "小计 5", "15|5", "15"}));
    }

    void chineseTextWrapsAndGrowsItsBand()
    {
        Template t = pagedTemplate();
        ReportObject& cell = t.bands[1].objects[0];
        cell.text = "[ds.name]";
        cell.wordWrap = true;
        cell.canGrow = true;
        cell.setFrame(true);
        t.bands[1].objects << text("after", "右", 20, 0, 20, 10);
        t.bands[1].objects.last().setFrame(true);
        DataSet ds({"name"});
        ds.addRow({QStringLiteral("出版印刷装订制图晒图复印名片制作工程")});
        ds.addRow({QStringLiteral("短")});
        ReportData data;
        data.datasets.insert("ds", ds);
        const PreparedReport r = layoutReport(t, data);
        const QStringList lines = textsOf(r.pages[0], "val");
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join('/')));
        QCOMPARE(lines.join(QString()), QStringLiteral("出版印刷装订制图晒图复印名片制作工程短"));
        // The first row grew; the frame of its neighbour follows it; the second row starts below.
        int frameBottom = 0, secondRowTop = 0;
        for (const Primitive& p : r.pages[0].items) {
            if (p.name == "after" && p.kind == Primitive::Kind::Line && p.rect.width() == 0 && p.rect.left() == 3000 &&
                frameBottom == 0)
                frameBottom = p.rect.top() + p.rect.height();
            if (p.name == "val" && p.text == QStringLiteral("短"))
                secondRowTop = p.rect.top();
        }
        QVERIFY(frameBottom > 3000);
        QCOMPARE(secondRowTop, frameBottom);
    }

    void namedObjectsIgnoreCase()
    {
        Report rep;
        Template t = pagedTemplate();
        t.bands[0].objects << text("ShdNo", "template text", 40, 0, 40, 10);
        t.bands[0].objects << text("Secret", "hidden", 40, 0, 40, 10);
        rep.setTemplate(t);
        QVERIFY(rep.setText("SHDNO", "20240500001 [ds.v]"));
        QVERIFY(rep.hideObject("secret"));
        QVERIFY(!rep.setText("nosuch", "x"));
        QVERIFY(!rep.setPicture("shdno", QImage(2, 2, QImage::Format_RGB32))); // not a picture object
        rep.setDataSet("Ds", numbers(1));
        const PreparedReport r = rep.prepare();
        // A text set by the program is printed as it stands.
        QCOMPARE(textsOf(r.pages[0], "ShdNo"), QStringList{"20240500001 [ds.v]"});
        QVERIFY(textsOf(r.pages[0], "Secret").isEmpty());
        QCOMPARE(textsOf(r.pages[0], "val"), QStringList{"1"});
    }

    void headerObjectsSeeTheCurrentRow()
    {
        Template t = pagedTemplate();
        t.bands[0].objects << text("cur", "[ds.v]", 40, 0, 40, 10);
        ReportData data;
        DataSet ds = numbers(4);
        ds.setCurrent(2);
        data.datasets.insert("ds", ds);
        const PreparedReport r = layoutReport(t, data);
        QCOMPARE(textsOf(r.pages[0], "cur"), QStringList{"3"});
    }

    void barcodeSizedByModule()
    {
        Template t = pagedTemplate();
        ReportObject bc = text("bc", "[ds.v]", 0, 0, 80, 10);
        bc.kind = ObjectKind::Barcode;
        bc.text = "6901234567892";
        bc.barcodeType = BarcodeType::Ean13;
        bc.moduleWidth = 0.33;
        t.bands[0].objects = {bc};
        const PreparedReport r = layoutReport(t, {});
        const Primitive* bars = nullptr;
        for (const Primitive& p : r.pages[0].items)
            if (p.kind == Primitive::Kind::Barcode)
                bars = &p;
        QVERIFY(bars);
        // 95 modules of EAN-13 plus its quiet zones, at 0.33 mm each, not stretched to 80 mm.
        double narrowest = 100;
        for (const QRectF& b : bars->bars)
            narrowest = std::min(narrowest, b.width());
        QVERIFY(qAbs(narrowest - 0.33) < 1e-4);
        QVERIFY(bars->rect.width() < 4000);
        QCOMPARE(textsOf(r.pages[0], "bc"), QStringList{"6901234567892"});
    }
};

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
