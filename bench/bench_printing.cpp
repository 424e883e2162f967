// Report engine: layout and PDF rendering of a long statement and of barcode
// label sheets, beside the same primitives drawn raw with QPainter.

#include "BenchSupport.h"

#include "printing/Renderer.h"
#include "printing/Report.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace report;

namespace {

// Builds a text box six units high in 9-point type with a frame; callers override the font, frame
// or position where needed.
ReportObject cell(const QString& name, const QString& text, double x, double w, HAlign align = HAlign::Left)
{
    ReportObject o;
    o.name = name;
    o.text = text;
    o.x = x;
    o.width = w;
    o.height = 6;
    o.font.pointSize = 9;
    o.hAlign = align;
    o.setFrame(true);
    return o;
}

Template statement()
{
    Template t;
    Band title;
    title.kind = BandKind::ReportTitle;
    title.height = 14;
    ReportObject head = cell(u"title"_s, u"出版对账单"_s, 0, 190, HAlign::Center);
    head.font.pointSize = 16;
    head.setFrame(false);
    title.objects << head;
    Band data;
    data.kind = BandKind::Data;
    data.dataset = u"cbdzdbdst"_s;
    data.height = 6;
    // The five columns sit side by side: widths 12 + 30 + 70 + 40 + 38 give 190, the width of the
    // title, footer and summary cells.
    data.objects << cell(u"n"_s, u"[LINE]"_s, 0, 12, HAlign::Center) << cell(u"no"_s, u"[cbdzdbdst.送货单号]"_s, 12, 30)
                 << cell(u"name"_s, u"[cbdzdbdst.工程名称]"_s, 42, 70)
                 << cell(u"dept"_s, u"[cbdzdbdst.部门]"_s, 112, 40)
                 << cell(u"amount"_s, u"[cbdzdbdst.总金额|#,##0.00]"_s, 152, 38, HAlign::Right);
    Band footer;
    footer.kind = BandKind::PageFooter;
    footer.height = 8;
    // The page footer sums 总金额 over its page, while the summary band below sums it over the whole
    // dataset.
    footer.objects << cell(u"psum"_s, u"本页小计 [SUM(cbdzdbdst.总金额)|#,##0.00]  第 [PAGE] 页 共 [PAGES] 页"_s, 0,
                           190, HAlign::Right);
    Band summary;
    summary.kind = BandKind::Summary;
    summary.height = 6;
    summary.objects << cell(u"total"_s, u"合计 [SUM(cbdzdbdst.总金额)|#,##0.00]"_s, 0, 190, HAlign::Right);
    t.bands << title << data << summary << footer;
    return t;
}

DataSet statementRows(int n)
{
    DataSet ds({u"送货单号"_s, u"工程名称"_s, u"部门"_s, u"总金额"_s});
    for (int i = 0; i < n; ++i)
        ds.addRow({QStringLiteral("2024050%1").arg(i, 5, 10, QLatin1Char('0')),
                   QStringLiteral("城西商业综合体二期施工图第%1册").arg(i % 40), QStringLiteral("第三设计所"),
                   125.5 + i % 97});
    return ds;
}

Template labelSheet()
{
    Template t;
    t.page.marginLeft = t.page.marginRight = 8;
    t.page.marginTop = t.page.marginBottom = 10;
    Band data;
    data.kind = BandKind::Data;
    data.dataset = u"tmbdst"_s;
    data.columns = 4;
    data.columnGap = 2;
    // With 10 mm top and bottom margins 277 mm remain: fifteen rows need 276 mm, a sixteenth would
    // need 294.4. Across, 194 mm less three 2 mm gaps leaves 47 mm per column for the 46 mm
    // barcode.
    data.height = 18.4; // fifteen rows of four labels on A4
    ReportObject bc;
    bc.kind = ObjectKind::Barcode;
    bc.name = u"barcode"_s;
    bc.text = u"[tmbdst.商品编号]"_s;
    bc.moduleWidth = 0.25;
    bc.width = 46;
    bc.height = 12;
    bc.font.pointSize = 7;
    ReportObject mc = cell(u"mc"_s, u"[tmbdst.名称] [tmbdst.售价|0.00]元"_s, 0, 46);
    // The text starts half a unit under the 12-unit barcode.
    mc.y = 12.5;
    mc.height = 5;
    mc.font.pointSize = 7;
    mc.setFrame(false);
    data.objects << bc << mc;
    t.bands << data;
    return t;
}

DataSet labelRows(int n)
{
    DataSet ds({u"商品编号"_s, u"名称"_s, u"售价"_s});
    // Codes step by seven, e.g. i = 2 gives "6910000014"; name and price are the same on every
    // label.
    for (int i = 0; i < n; ++i)
        ds.addRow({QStringLiteral("69%1").arg(10000000 + i * 7), QStringLiteral("铜版纸A3"), 1.5});
    return ds;
}

// The baseline: the same primitives drawn with plain QPainter calls, the
// painter scaled to mm and fonts set in points, no layout.
void drawRaw(const PreparedReport& r, const QString& file)
{
    QPdfWriter w(file);
    w.setResolution(1200);
    // The page setup comes from the first prepared page only, and every text is drawn in one
    // 9-point font, whatever the objects set.
    setupPagedDevice(w, r.pages.first());
    QPainter p(&w);
    // A 2,540 divisor makes s convert hundredths of a millimetre to dots: at 1200 dpi s is about
    // 0.472, so a 190 mm width (19,000) becomes about 8,976 dots.
    const double s = w.resolution() / 2540.0;
    QFont f(QStringLiteral("WenQuanYi Zen Hei"));
    f.setPointSizeF(9);
    p.setFont(f);
    for (int i = 0; i < r.pages.size(); ++i) {
        // Each page after the first starts with newPage, since the writer already holds an open
        // first page.
        if (i > 0)
            w.newPage();
        for (const Primitive& prim : r.pages[i].items) {
            const QRectF rect(prim.rect.x() * s, prim.rect.y() * s, prim.rect.width() * s, prim.rect.height() * s);
            switch (prim.kind) {
            case Primitive::Kind::Text:
                p.drawText(rect, prim.alignment, prim.text);
                break;
            case Primitive::Kind::Line:
                p.drawLine(rect.topLeft(), rect.bottomRight());
                break;
            case Primitive::Kind::Barcode:
                for (const QRectF& b : prim.bars)
                    p.fillRect(QRectF(rect.x() + b.x() * s * 100, rect.y() + b.y() * s * 100, b.width() * s * 100,
                                      b.height() * s * 100),
                               Qt::black);
                break;
            // Any other kind of primitive is drawn as a plain rectangle outline.
            default:
                p.drawRect(rect);
                break;
            }
        }
    }
}

} // namespace

int main(int argc, char* argv[])
{
    bench::offscreenUnlessSet();
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"out.pdf"_s);

    {
        Report rep;
        rep.setTemplate(statement());
        rep.setDataSet(u"cbdzdbdst"_s, statementRows(10000));
        PreparedReport prepared;
        // The layout-only runs keep their result, so the raw baseline draws these same primitives
        // without laying them out again.
        const double layout = bench::medianMs(3, [&] { prepared = rep.prepare(); });
        // Each engine run lays out again and writes the PDF, so layout and rendering are timed
        // together.
        const double engine = bench::medianMs(3, [&] {
            const PreparedReport r = rep.prepare();
            writePdf(r, pdf, nullptr);
        });
        const double raw = bench::medianMs(3, [&] { drawRaw(prepared, pdf); });
        const int pages = prepared.pageCount();
        bench::report("statement_10000_lines_layout_and_pdf", engine, "ms", raw,
                      "raw QPainter drawing of the same primitives to PDF");
        bench::report("statement_10000_lines_layout_only", layout, "ms", raw,
                      "raw QPainter drawing of the same primitives to PDF");
        // Pages per second is pages × 1000 over milliseconds, e.g. 1,000 pages in 4,000 ms gives
        // 250 pages/s; the ratio is raw time over engine time.
        std::printf("statement_pages_per_second: %.1f pages/s | baseline: %.1f pages/s (raw QPainter drawing) | ratio: "
                    "%.2f\n",
                    pages * 1000.0 / engine, pages * 1000.0 / raw, raw / engine);
    }
    {
        Report rep;
        rep.setTemplate(labelSheet());
        rep.setDataSet(u"tmbdst"_s, labelRows(60 * 20)); // 20 sheets of 60 labels
        PreparedReport prepared = rep.prepare();
        const double engine = bench::medianMs(3, [&] {
            const PreparedReport r = rep.prepare();
            writePdf(r, pdf, nullptr);
        });
        // Every run overwrites the same out.pdf, so only the last PDF written remains.
        const double raw = bench::medianMs(3, [&] { drawRaw(prepared, pdf); });
        bench::report("barcode_sheets_20x60_layout_and_pdf", engine, "ms", raw,
                      "raw QPainter drawing of the same bars and texts to PDF");
        std::printf("barcode_sheet_pages: %d\n", prepared.pageCount());
    }
    return 0;
}
