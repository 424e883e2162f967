/*
 * Exercises layoutReport, BackgroundLayout and the Report facade on small templates built with the
 * band and text helpers, mostly the paged template below. Prepared pages measure in hundredths of
 * a millimetre, so the 100 mm page is 10000 and a 10 mm row is 1000, and every position check
 * relies on that scale. Each test lays out a template against datasets from numbers() or built by
 * hand and compares the texts, names and rectangles of the resulting primitives. Synchronous
 * layout reports errors by throwing ReportError, and a background job reports them through an
 * error string.
 */
#include "PrintingTestSupport.h"

#include "printing/BackgroundLayout.h"
#include "printing/Expression.h"
#include "printing/Report.h"
#include "printing/ReportLayout.h"

#include <QTest>

using namespace Qt::StringLiterals;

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
    // [PAGE]/[PAGES] needs the total page count, so a header is only final once every page is laid
    // out.
    t.bands << band(BandKind::PageHeader, 10, {text(u"ph"_s, u"[PAGE]/[PAGES]"_s, 0, 0, 80, 10)});
    Band data = band(BandKind::Data, 10, {text(u"val"_s, u"[ds.v]"_s, 0, 0, 20, 10)}, u"DS"_s);
    data.columns = columns;
    data.columnGap = 5;
    t.bands << data;
    // The summary's SUM and COUNT cover all rows, while the same SUM in the page footer covers
    // only that page's rows, as pageBreaks checks.
    t.bands << band(BandKind::Summary, 10, {text(u"total"_s, u"[SUM(ds.v)]|[COUNT(ds)]"_s, 0, 0, 80, 10)});
    t.bands << band(BandKind::PageFooter, 10, {text(u"psum"_s, u"[SUM(ds.v)]"_s, 0, 0, 80, 10)});
    return t;
}

// Inclusive list of numbers as text; range(7, 6) is empty, which a page holding no rows relies on.
QStringList range(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::number(i);
    return out;
}

// Inclusive sum, 0 when from > to, e.g. the empty second page of the six-row case.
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
    // A text far longer than a page can show is refused at once; a long one
    // that a page can still show is laid out.
    void overlongTextIsRefused()
    {
        ReportData data;
        data.datasets.insert(u"ds"_s, numbers(1, 2));
        // The first size, 10 << 20 = 10485760 characters, lies far beyond the limit and the second
        // is just one over it; both must throw.
        for (const qsizetype size : {qsizetype(10) << 20, qsizetype(kMaxObjectText) + 1}) {
            Template t = pagedTemplate();
            ReportObject big = text(u"big"_s, QString(size, u'字'), 0, 0, 80, 10);
            big.wordWrap = true;
            t.bands << band(BandKind::Summary, 10, {big});
            try {
                layoutReport(t, data);
                QFAIL("the template was laid out");
            } catch (const ReportError& e) {
                // The message names the offending object in curly quotes.
                QVERIFY2(e.text().contains(u"“big”"_s), qPrintable(e.text()));
            }
        }
        Template t = pagedTemplate();
        // 2000 repetitions of four characters give 8000 characters: many wrapped lines, yet layout
        // must still finish.
        ReportObject longText = text(u"long"_s, u"长文字 "_s.repeated(2000), 0, 0, 80, 10);
        longText.wordWrap = true;
        t.bands << band(BandKind::Summary, 10, {longText});
        QVERIFY(layoutReport(t, data).pageCount() >= 1);
    }

    void tooDeepExpressionNamesTheObject()
    {
        Template t = pagedTemplate();
        t.bands << band(BandKind::Summary, 10,
                        {text(u"deep"_s, u"["_s + u"("_s.repeated(20000) + u"1"_s + u")"_s.repeated(20000) + u"]"_s, 0,
                              0, 80, 10)});
        ReportData data;
        data.datasets.insert(u"ds"_s, numbers(1, 2));
        try {
            layoutReport(t, data);
            QFAIL("the template was laid out");
        } catch (const ReportError& e) {
            QVERIFY2(e.text().contains(u"“deep”"_s) && e.text().contains(QString::number(kMaxExpressionDepth)),
                     qPrintable(e.text()));
        }
    }

    void pageBreaks_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("rowsPerPage");
        QTest::addColumn<int>("summaryPage");
        // Six 10 mm rows fill the 60 mm body; the 10 mm summary fits after five rows but not after
        // six, and a page with no rows still exists to carry it.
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
        data.datasets.insert(u"ds"_s, numbers(rows));
        const PreparedReport r = layoutReport(pagedTemplate(), data);
        QCOMPARE(r.pageCount(), rowsPerPage.size());
        int first = 1;
        for (int p = 0; p < r.pageCount(); ++p) {
            const PreparedPage& page = r.pages[p];
            // 100 mm in hundredths of a millimetre.
            QCOMPARE(page.width, 10000);
            QCOMPARE(page.height, 10000);
            // On a page with no rows last = first - 1, so its expected row texts are empty and its
            // page sum is 0.
            const int last = first + rowsPerPage[p] - 1;
            QCOMPARE(textsOf(page, u"val"_s), range(first, last));
            // Page header with page number and count, footer with the page's sum.
            QCOMPARE(textsOf(page, u"ph"_s), QStringList{QStringLiteral("%1/%2").arg(p + 1).arg(r.pageCount())});
            QCOMPARE(textsOf(page, u"psum"_s), QStringList{QString::number(sumRange(first, last))});
            const QStringList total = textsOf(page, u"total"_s);
            QCOMPARE(total.size(), p + 1 == summaryPage ? 1 : 0);
            if (!total.isEmpty())
                QCOMPARE(total.first(), QStringLiteral("%1|%2").arg(sumRange(1, rows)).arg(rows));
            // Data rows stack from below the header and never reach into the footer.
            int y = 2000;
            for (const Primitive& prim : page.items) {
                if (prim.name == u"val"_s) {
                    QCOMPARE(prim.rect.top(), y);
                    y += 1000;
                }
                if (prim.name == u"val"_s || prim.name == u"total"_s)
                    QVERIFY(prim.rect.y() + prim.rect.height() <= 8000);
                if (prim.name == u"psum"_s)
                    QCOMPARE(prim.rect.top(), 8000);
            }
            first = last + 1;
        }
    }

    // A long report shows its first page while the rest is laid out on a
    // worker: the first page is the whole report's first page with the page
    // count still open; a short one comes complete; a page the worker cannot
    // lay out gives its error instead of a report.
    void backgroundLayout()
    {
        ReportData data;
        data.datasets.insert(u"ds"_s, numbers(25));
        const PreparedReport whole = layoutReport(pagedTemplate(), data);
        const auto job = BackgroundLayout::start(pagedTemplate(), data, 0);
        const PreparedReport& first = job->firstPages();
        QCOMPARE(first.pageCount(), 1);
        // The page count is not known yet, so an ellipsis stands in for it, while the footer sum
        // is already final.
        QCOMPARE(textsOf(first.pages[0], u"ph"_s), QStringList{u"1/…"_s});
        QCOMPARE(textsOf(first.pages[0], u"val"_s), range(1, 6));
        QCOMPARE(textsOf(first.pages[0], u"psum"_s), textsOf(whole.pages[0], u"psum"_s));
        // Blocks until the worker ends, returning the full report or null when a page failed.
        const PreparedReport* done = job->wait();
        QVERIFY(done);
        QVERIFY(job->finished());
        // 25 rows at six per page make pages of 6, 6, 6, 6 and 1.
        QCOMPARE(done->pageCount(), 5);
        for (int p = 0; p < whole.pageCount(); ++p)
            QCOMPARE(done->pages[p].texts(), whole.pages[p].texts());

        ReportData shortData;
        shortData.datasets.insert(u"ds"_s, numbers(3));
        const auto shortJob = BackgroundLayout::start(pagedTemplate(), shortData, 0);
        // Three rows fit on one page, so the job is finished when start() returns and the header
        // carries the real count.
        QVERIFY(shortJob->finished());
        QCOMPARE(textsOf(shortJob->firstPages().pages[0], u"ph"_s), QStringList{u"1/1"_s});

        // Row 20 (page 4) prints a text far longer than a page.
        ReportData bad;
        report::DataSet rows({u"v"_s, u"g"_s});
        for (int i = 1; i <= 25; ++i)
            rows.addRow({i == 20 ? QVariant(QString(kMaxObjectText + 1, u'字')) : QVariant(double(i)), u"A"_s});
        bad.datasets.insert(u"ds"_s, rows);
        const auto badJob = BackgroundLayout::start(pagedTemplate(), bad, 0);
        // The first page, rows 1 to 6, is still produced before the failure on page 4 shows up
        // through wait().
        QCOMPARE(badJob->firstPages().pageCount(), 1);
        QVERIFY(!badJob->wait());
        QVERIFY2(badJob->error().contains(u"“val”"_s), qPrintable(badJob->error()));

        // Closing the preview of a long report stops its worker.
        ReportData many;
        // 200000 rows cannot be finished by the time start() returns.
        many.datasets.insert(u"ds"_s, numbers(200000));
        const auto manyJob = BackgroundLayout::start(pagedTemplate(), many, 0);
        QVERIFY(!manyJob->finished());
    }

    void columnsFillAcross()
    {
        ReportData data;
        data.datasets.insert(u"ds"_s, numbers(7));
        const PreparedReport r = layoutReport(pagedTemplate(3), data);
        QCOMPARE(r.pageCount(), 1);
        // Column width (80 - 2 * 5) / 3 mm; rows run left to right, then down.
        struct Cell {
            int x, y;
        };
        // Step between columns is one column width plus one gap: 70/3 + 5 ≈ 28.33 mm, i.e. 2833
        // hundredths.
        const int colStep = qRound((70.0 / 3 + 5) * 100);
        const QVector<Cell> expected = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 2}};
        QVector<const Primitive*> cells;
        for (const Primitive& p : r.pages[0].items)
            if (p.name == u"val"_s)
                cells << &p;
        QCOMPARE(cells.size(), 7);
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(cells[i]->text, QString::number(i + 1));
            // 1000 is the left margin and 50 the half-millimetre text inset; one hundredth of
            // tolerance absorbs rounding of the fractional step.
            QVERIFY(qAbs(cells[i]->rect.left() - (1000 + 50 + expected[i].x * colStep)) <= 1);
            // Seven values in three columns make rows of 3, 3 and 1, each 10 mm lower than the
            // last.
            QCOMPARE(cells[i]->rect.top(), 2000 + expected[i].y * 1000);
        }
        // 1 + … + 7 = 28, one footer for all cells.
        QCOMPARE(textsOf(r.pages[0], u"psum"_s), QStringList{u"28"_s});
    }

    void groupsWithSums()
    {
        Template t = pagedTemplate();
        Band header = band(BandKind::GroupHeader, 5, {text(u"gh"_s, u"组 [ds.g] [COUNT(ds)]"_s, 0, 0, 80, 5)});
        header.groupExpression = u"[ds.g]"_s;
        // Inserting at 1 and then 3 yields page header, group header, data, group footer, summary,
        // page footer.
        t.bands.insert(1, header);
        t.bands.insert(3, band(BandKind::GroupFooter, 5, {text(u"gf"_s, u"小计 [SUM(ds.v)]"_s, 0, 0, 80, 5)}));
        // 400 mm paper keeps all groups on one page.
        t.page.paperHeight = 400;
        ReportData data;
        data.datasets.insert(u"ds"_s, numbers(5, 2));
        const PreparedReport r = layoutReport(t, data);
        QCOMPARE(r.pageCount(), 1);
        QCOMPARE(r.pages[0].texts(),
                 QStringList({u"1/1"_s, u"组 A 2"_s, u"1"_s, u"2"_s, u"小计 3"_s, u"组 B 2"_s, u"3"_s, u"4"_s,
                              u"小计 7"_s, u"组 C 1"_s, u"5"_s, u"小计 5"_s, u"15|5"_s, u"15"_s}));
    }

    void chineseTextWrapsAndGrowsItsBand()
    {
        Template t = pagedTemplate();
        // Band 1 is the data band; its val object now prints a name, wraps within its 20 mm width
        // and may grow the band.
        ReportObject& cell = t.bands[1].objects[0];
        cell.text = u"[ds.name]"_s;
        cell.wordWrap = true;
        cell.canGrow = true;
        cell.setFrame(true);
        t.bands[1].objects << text(u"after"_s, u"右"_s, 20, 0, 20, 10);
        t.bands[1].objects.last().setFrame(true);
        DataSet ds({u"name"_s});
        ds.addRow({QStringLiteral("出版印刷装订制图晒图复印名片制作工程")});
        ds.addRow({QStringLiteral("短")});
        ReportData data;
        data.datasets.insert(u"ds"_s, ds);
        const PreparedReport r = layoutReport(t, data);
        const QStringList lines = textsOf(r.pages[0], u"val"_s);
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(u'/')));
        // The joined lines must give back the whole text with nothing lost or added, followed by
        // the short second row.
        QCOMPARE(lines.join(QString()), QStringLiteral("出版印刷装订制图晒图复印名片制作工程短"));
        // The first row grew; the frame of its neighbour follows it; the second row starts below.
        int frameBottom = 0, secondRowTop = 0;
        for (const Primitive& p : r.pages[0].items) {
            // A vertical frame line of after at 3000, the 10 mm margin plus its 20 mm x; only the
            // first such line, from the first row, is taken.
            if (p.name == u"after"_s && p.kind == Primitive::Kind::Line && p.rect.width() == 0 &&
                p.rect.left() == 3000 && frameBottom == 0)
                frameBottom = p.rect.top() + p.rect.height();
            if (p.name == u"val"_s && p.text == QStringLiteral("短"))
                secondRowTop = p.rect.top();
        }
        // Unwrapped, the row would end at 3000 (20 mm plus 10 mm), so a larger bottom shows the
        // neighbour's frame stretched with the grown band.
        QVERIFY(frameBottom > 3000);
        QCOMPARE(secondRowTop, frameBottom);
    }

    void namedObjectsIgnoreCase()
    {
        Report rep;
        Template t = pagedTemplate();
        t.bands[0].objects << text(u"ShdNo"_s, u"template text"_s, 40, 0, 40, 10);
        t.bands[0].objects << text(u"Secret"_s, u"hidden"_s, 40, 0, 40, 10);
        rep.setTemplate(t);
        // Name lookup ignores case: SHDNO finds ShdNo, secret finds Secret, and Ds matches the ds
        // used in expressions.
        QVERIFY(rep.setText(u"SHDNO"_s, u"20240500001 [ds.v]"_s));
        QVERIFY(rep.hideObject(u"secret"_s));
        QVERIFY(!rep.setText(u"nosuch"_s, u"x"_s));
        // setPicture refuses a text object and returns false.
        QVERIFY(!rep.setPicture(u"shdno"_s, QImage(2, 2, QImage::Format_RGB32))); // not a picture object
        rep.setDataSet(u"Ds"_s, numbers(1));
        const PreparedReport r = rep.prepare();
        // A text set by the program is printed as it stands.
        QCOMPARE(textsOf(r.pages[0], u"ShdNo"_s), QStringList{u"20240500001 [ds.v]"_s});
        QVERIFY(textsOf(r.pages[0], u"Secret"_s).isEmpty());
        QCOMPARE(textsOf(r.pages[0], u"val"_s), QStringList{u"1"_s});
    }

    void headerObjectsSeeTheCurrentRow()
    {
        Template t = pagedTemplate();
        t.bands[0].objects << text(u"cur"_s, u"[ds.v]"_s, 40, 0, 40, 10);
        ReportData data;
        DataSet ds = numbers(4);
        // Zero-based: index 2 is the third row, value 3, which the page header shows.
        ds.setCurrent(2);
        data.datasets.insert(u"ds"_s, ds);
        const PreparedReport r = layoutReport(t, data);
        QCOMPARE(textsOf(r.pages[0], u"cur"_s), QStringList{u"3"_s});
    }

    void barcodeSizedByModule()
    {
        Template t = pagedTemplate();
        ReportObject bc = text(u"bc"_s, u"[ds.v]"_s, 0, 0, 80, 10);
        bc.kind = ObjectKind::Barcode;
        bc.text = u"6901234567892"_s;
        bc.barcodeType = BarcodeType::Ean13;
        bc.moduleWidth = 0.33;
        t.bands[0].objects = {bc};
        // No data at all; the barcode's text is a fixed literal.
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
        // The narrowest bar is one module; 1e-4 mm allows for floating-point error.
        QVERIFY(qAbs(narrowest - 0.33) < 1e-4);
        QVERIFY(bars->rect.width() < 4000);
        QCOMPARE(textsOf(r.pages[0], u"bc"_s), QStringList{u"6901234567892"_s});
    }
};

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
