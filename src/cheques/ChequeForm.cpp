/*
 * The cheque form's geometry in millimetres and its drawing. formPlaces is a static table of memo
 * rectangles, and the stub's twelve carry the stub flag. drawChequeForm paints the frame, the
 * perforation, the captions, the underlines under the memo places and the ruled digit cells,
 * reading positions from that table so text and lines agree. defaultTemplate turns the same table
 * into the text objects of one report band and renders the drawing at 8 dots per mm as the
 * template's background picture.
 */
#include "cheques/ChequeForm.h"

#include "printing/ReportTemplate.h"

#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace cheques {

namespace {

const QString kFont = u"WenQuanYi Zen Hei"_s;

// Draws with TextDontClip, so a caption longer than its rectangle spills past it rather than being
// cut; the default alignment is left and vertically centred.
void caption(QPainter& p, const QRectF& r, const QString& text, int align = Qt::AlignLeft | Qt::AlignVCenter)
{
    p.drawText(r, align | Qt::TextDontClip, text);
}

} // namespace

// Built once as a function-local static, so the pointers returned by formPlace stay valid for the
// program's life.
const QList<MemoPlace>& formPlaces()
{
    // The stub: 4 … 46 mm; the body: 54 … 178 mm.
    static const QList<MemoPlace> places = {
        {u"cgyx"_s, {4, 9, 42, 5}, true},
        {u"fjxx1"_s, {4, 19, 42, 5}, true},
        {u"fjxx2"_s, {4, 25, 42, 5}, true},
        {u"fjxx3"_s, {4, 31, 42, 5}, true},
        {u"yyx"_s, {16.5, 38, 9, 5}, true},
        {u"mmx"_s, {28.5, 38, 5, 5}, true},
        {u"ddx"_s, {36.5, 38, 5, 5}, true},
        {u"cskr"_s, {16.5, 46, 29.5, 5}, true},
        {u"cje"_s, {16.5, 53, 29.5, 5}, true},
        {u"cyt"_s, {16.5, 60, 29.5, 5}, true},
        {u"zg"_s, {16.5, 70, 10, 5}, true},
        {u"hj"_s, {34, 70, 12, 5}, true},
        {u"yxmc"_s, {80, 3, 70, 7}},
        {u"yyd"_s, {84, 13, 20, 5}},
        {u"mmd"_s, {107, 13, 12, 5}},
        {u"ddd"_s, {122, 13, 14, 5}},
        {u"fkh"_s, {158, 13, 20, 5}},
        {u"skr"_s, {66, 20, 72, 5}},
        {u"cprzh"_s, {156, 20, 22, 5}},
        {u"jedx"_s, {72, 30, 54, 7}},
        {u"jexx"_s, {kFormWidth - 2 - kDigitCells * kDigitCellWidth, 30, kDigitCells * kDigitCellWidth, 7}},
        {u"yt"_s, {66, 41, 60, 5}},
        {u"mm"_s, {142, 41, 36, 5}},
    };
    return places;
}

const MemoPlace* formPlace(const QString& memo)
{
    // Linear search in table order; the first matching memo wins, and nullptr means the name is
    // not in the table.
    for (const MemoPlace& p : formPlaces())
        if (p.memo == memo)
            return &p;
    return nullptr;
}

// jexx ends 2 mm inside the right edge: x = 180 − 2 − 11 × 4.5 = 128.5 and width 49.5, so the
// cells span 128.5 … 178 mm, the body's right edge.
QRectF digitCellsBox()
{
    return formPlace(u"jexx"_s)->mm;
}

void drawChequeForm(QPainter& p, bool stub)
{
    // save and restore bracket every pen, brush and font change, so the caller's painter state is
    // the same afterwards.
    p.save();
    QPen pen(QColor(0x2e, 0x6b, 0x4f));
    pen.setWidthF(0.25);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QFont f(kFont);
    f.setPixelSize(3);
    p.setFont(f);
    p.fillRect(QRectF(0, 0, kFormWidth, kFormHeight), QColor(0xee, 0xf6, 0xef));
    p.drawRect(QRectF(0.5, 0.5, kFormWidth - 1, kFormHeight - 1));
    // The perforation between stub and body.
    QPen dash = pen;
    dash.setStyle(Qt::DashLine);
    p.setPen(dash);
    // The dashed line sits at x = 50 mm, the stub's width, running from 1 mm below the top to 1 mm
    // above the bottom.
    p.drawLine(QPointF(kStubWidth, 1), QPointF(kStubWidth, kFormHeight - 1));
    p.setPen(pen);
    auto underline = [&](const QRectF& r) { p.drawLine(r.bottomLeft(), r.bottomRight()); };
    auto place = [](const char* memo) { return formPlace(QString::fromLatin1(memo))->mm; };
    if (stub) {
        caption(p, QRectF(4, 2, 42, 5), u"支 票 存 根"_s, Qt::AlignCenter);
        caption(p, QRectF(4, 14, 42, 5), u"附加信息"_s);
        for (const char* m : {"cgyx", "fjxx1", "fjxx2", "fjxx3"})
            underline(place(m));
        caption(p, QRectF(4, 38, 12, 5), u"出票日期"_s);
        caption(p, QRectF(25.5, 38, 3, 5), u"年"_s);
        caption(p, QRectF(33.5, 38, 3, 5), u"月"_s);
        caption(p, QRectF(41.5, 38, 3, 5), u"日"_s);
        caption(p, QRectF(4, 46, 12, 5), u"收款人："_s);
        caption(p, QRectF(4, 53, 12, 5), u"金  额："_s);
        caption(p, QRectF(4, 60, 12, 5), u"用  途："_s);
        for (const char* m : {"cskr", "cje", "cyt"})
            underline(place(m));
        caption(p, QRectF(4, 70, 12, 5), u"单位主管"_s);
        caption(p, QRectF(28, 70, 6, 5), u"会计"_s);
    }
    // The body.
    QFont title = f;
    title.setPixelSize(5);
    title.setBold(true);
    p.setFont(title);
    caption(p, QRectF(54, 3, 124, 7), u"支  票"_s, Qt::AlignRight | Qt::AlignVCenter);
    p.setFont(f);
    underline(place("yxmc"));
    caption(p, QRectF(54, 13, 30, 5), u"出票日期(大写)"_s);
    caption(p, QRectF(104, 13, 3, 5), u"年"_s);
    caption(p, QRectF(119, 13, 3, 5), u"月"_s);
    caption(p, QRectF(136, 13, 3, 5), u"日"_s);
    caption(p, QRectF(146, 13, 12, 5), u"付款行："_s);
    caption(p, QRectF(54, 20, 12, 5), u"收款人："_s);
    caption(p, QRectF(138, 20, 18, 5), u"出票人账号："_s);
    for (const char* m : {"yyd", "mmd", "ddd", "fkh", "skr", "cprzh"})
        underline(place(m));
    // Amount: capitals on the left, the digit cells with their units on the right.
    const QRectF amount(54, 26, 124, 12);
    p.drawRect(amount);
    caption(p, QRectF(55, 30, 17, 7), u"人民币\n(大写)"_s, Qt::AlignLeft | Qt::AlignVCenter);
    const QRectF cells = digitCellsBox();
    // With cells.left() = 128.5 and the amount box running from 26 to 38 mm, this line splits off
    // the figures area. The horizontal rule at cells.top() = 30 leaves a 4 mm band above the cells
    // for the unit captions.
    p.drawLine(QPointF(cells.left(), amount.top()), QPointF(cells.left(), amount.bottom()));
    p.drawLine(QPointF(cells.left(), cells.top()), QPointF(amount.right(), cells.top()));
    static const QString units = u"亿千百十万千百十元角分"_s;
    QFont small = f;
    small.setPixelSize(2);
    p.setFont(small);
    // Cell i starts at 128.5 + 4.5 i, e.g. cell 10 (分) at 173.5. Cell 0 shares its left edge with
    // the line drawn above, so separators start at i = 1; the units string has eleven characters,
    // one for each cell.
    for (int i = 0; i < kDigitCells; ++i) {
        const double x = cells.left() + i * kDigitCellWidth;
        if (i > 0)
            p.drawLine(QPointF(x, amount.top()), QPointF(x, amount.bottom()));
        caption(p, QRectF(x, amount.top(), kDigitCellWidth, cells.top() - amount.top()), units.at(i), Qt::AlignCenter);
    }
    p.setFont(f);
    caption(p, QRectF(54, 41, 12, 5), u"用途："_s);
    caption(p, QRectF(130, 50, 12, 5), u"币别："_s);
    caption(p, QRectF(130, 41, 12, 5), u"密码："_s);
    underline(place("yt"));
    underline(place("mm"));
    caption(p, QRectF(54, 50, 70, 5), u"上列款项请从"_s);
    caption(p, QRectF(54, 56, 70, 5), u"我账户内支付"_s);
    caption(p, QRectF(54, 68, 40, 5), u"出票人签章"_s);
    caption(p, QRectF(130, 68, 14, 5), u"复核"_s);
    caption(p, QRectF(155, 68, 14, 5), u"记账"_s);
    p.restore();
}

report::Template defaultTemplate(bool stub, bool turned)
{
    report::Template t;
    t.title = stub ? u"支票"_s : u"无存根支票"_s;
    // Landscape 180 × 80 mm; for the lengthwise feed the same form turned.
    t.page.paperWidth = kFormHeight;
    t.page.paperHeight = kFormWidth;
    t.page.orientation = report::Orientation::Landscape;
    t.page.turned = turned;
    t.page.marginLeft = t.page.marginTop = t.page.marginRight = t.page.marginBottom = 0;
    report::Band band;
    band.kind = report::BandKind::ReportTitle;
    band.name = u"ReportTitle1"_s;
    band.height = kFormHeight;
    for (const MemoPlace& place : formPlaces()) {
        // Stub places are left out of layouts without a stub, so those templates have no stub
        // memos to fill.
        if (place.stub && !stub)
            continue;
        report::ReportObject o;
        o.kind = report::ObjectKind::Text;
        o.name = place.memo;
        o.x = place.mm.x();
        o.y = place.mm.y();
        o.width = place.mm.width();
        o.height = place.mm.height();
        o.font.family = kFont;
        o.font.pointSize = 10;
        o.hAlign = report::HAlign::Left;
        o.vAlign = report::VAlign::Center;
        if (place.memo == u"jedx"_s || place.memo == u"yxmc"_s)
            o.font.bold = true;
        if (place.memo == u"yxmc"_s)
            o.hAlign = report::HAlign::Center;
        if (place.memo == u"jexx"_s) {
            // Right-aligned, each figure in one digit cell.
            o.hAlign = report::HAlign::Right;
            o.cellPitch = kDigitCellWidth;
            o.vAlign = report::VAlign::Bottom;
            o.height = place.mm.height();
        }
        band.objects.push_back(o);
    }
    t.bands.push_back(band);
    // The non-printing picture: the form itself, at 8 dots per mm.
    QImage picture(qRound(kFormWidth * 8), qRound(kFormHeight * 8), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(8, 8);
    drawChequeForm(painter, stub);
    painter.end();
    t.background = picture;
    return t;
}

} // namespace cheques
