/*
 * Turns prepared pages into drawing on a device. paintPage maps each primitive from hundredths of
 * a millimetre to device pixels and draws it; renderPageImage and writePdf set up an image or PDF
 * device and call it for each page. The resolution passed in drives both the coordinate scale and
 * the font size, so a page comes out the same size on any device. writePdf sizes the writer's page
 * before painting each page, and writes through a save file that replaces the target only on
 * success.
 */
#include "printing/Renderer.h"

#include "printing/TextMetrics.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace report {

namespace {

// Converts hundredths of a mm to device pixels. The offset is added to positions but not to
// lengths. At 1200 dpi, pxPerMm ≈ 47.24 and scale ≈ 0.4724, so 21000 hmm becomes about 9921 px.
struct Mapper {
    double scale; // device pixels per 1/100 mm
    QPointF offset;

    double x(int hmm) const { return hmm * scale + offset.x(); }
    double y(int hmm) const { return hmm * scale + offset.y(); }
    double len(int hmm) const { return hmm * scale; }
    QRectF rect(const QRect& r) const { return QRectF(x(r.x()), y(r.y()), len(r.width()), len(r.height())); }
};

QPageSize pageSizeOf(const PreparedPage& page)
{
    // ExactMatch keeps the page's own size instead of letting Qt settle on a nearby standard size.
    return QPageSize(QSizeF(page.width / 100.0, page.height / 100.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

void drawImage(QPainter& painter, const QRectF& box, const Primitive& p)
{
    QRectF target = box;
    // With keepAspect and a non-empty image, the image is scaled to the largest size that fits the
    // box and is centred in it. For example, a 200×100 image in a 100×100 box becomes 100×50,
    // placed 25 down. Otherwise the image is stretched to the box.
    if (p.keepAspect && p.image.width() > 0 && p.image.height() > 0) {
        const QSizeF fitted = QSizeF(p.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(box.x() + (box.width() - fitted.width()) / 2, box.y() + (box.height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    }
    painter.drawImage(target, p.image);
}

} // namespace

void paintPage(QPainter& painter, const PreparedPage& page, double dotsPerInch, QPointF offsetMm)
{
    const double pxPerMm = dotsPerInch / 25.4;
    // For a turned page the offset goes into the painter translation below, not into the mapper,
    // so it shifts the sheet in sheet coordinates rather than along the rotated form's axes.
    const Mapper m{pxPerMm / 100.0, page.turned ? QPointF() : offsetMm * pxPerMm};
    // Qt sizes a point font by the device's logical dpi. Scaling by dotsPerInch / logicalDpi makes
    // the glyphs match the resolution the coordinates use: 10 pt at 300 dpi on a 96-dpi logical
    // device is set as 31.25. Without a device the factor is 1.
    const double logicalDpi = painter.device() ? painter.device()->logicalDpiY() : dotsPerInch;
    painter.save();
    if (page.turned) {
        // The sheet's offset first, then the form turned a quarter clockwise
        // with its top-left corner at the sheet's top-right corner.
        painter.translate(offsetMm * pxPerMm);
        // page.width is the sheet's width, which for a turned page equals the form's height, so
        // after rotating, the form's full height spans the sheet's width.
        painter.translate(page.width / 100.0 * pxPerMm, 0);
        painter.rotate(90);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The last font set on the painter. A run of texts with the same spec skips building a QFont;
    // it starts empty, so the first text always sets one.
    QString fontKey;
    for (const Primitive& p : page.items) {
        switch (p.kind) {
        case Primitive::Kind::Text: {
            // Sized so that the glyphs come out at pointSize/72 inch on this device.
            const QString key = p.font.family + QString::number(p.font.pointSize) + QString::number(p.font.bold) +
                                QString::number(p.font.italic) + QString::number(p.font.underline);
            if (key != fontKey) {
                QFont f = TextMetrics::makeFont(p.font);
                f.setPointSizeF(p.font.pointSize * dotsPerInch / logicalDpi);
                painter.setFont(f);
                fontKey = key;
            }
            painter.setPen(p.color);
            // The layout has already split the lines. TextSingleLine keeps each primitive on one
            // line, and TextDontClip lets a text that overruns its rect still show.
            painter.drawText(m.rect(p.rect), p.alignment | Qt::TextSingleLine | Qt::TextDontClip, p.text);
            break;
        }
        case Primitive::Kind::Line: {
            // The pen is at least one device pixel wide, so a thin line stays visible at low
            // resolution. Square caps extend each end by half the pen width, so the frame lines of
            // a cell meet at the corners.
            QPen pen(p.color, std::max(1.0, m.len(p.penWidth)));
            pen.setCapStyle(Qt::SquareCap);
            painter.setPen(pen);
            painter.drawLine(QPointF(m.x(p.lineStart().x()), m.y(p.lineStart().y())),
                             QPointF(m.x(p.lineEnd().x()), m.y(p.lineEnd().y())));
            break;
        }
        case Primitive::Kind::Rect: {
            // A pen width of 0, as fills from the layout carry, draws no outline.
            if (p.penWidth > 0)
                painter.setPen(QPen(p.color, std::max(1.0, m.len(p.penWidth))));
            else
                painter.setPen(Qt::NoPen);
            painter.setBrush(p.fill.isValid() ? QBrush(p.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(m.rect(p.rect));
            painter.setBrush(Qt::NoBrush);
            break;
        }
        case Primitive::Kind::Image:
            drawImage(painter, m.rect(p.rect), p);
            break;
        case Primitive::Kind::Barcode: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.color);
            const QRectF box = m.rect(p.rect);
            // Bars are in mm relative to the primitive's rect, so they are scaled by pxPerMm
            // directly rather than through the mapper.
            for (const QRectF& bar : p.bars)
                painter.drawRect(QRectF(box.x() + bar.x() * pxPerMm, box.y() + bar.y() * pxPerMm, bar.width() * pxPerMm,
                                        bar.height() * pxPerMm));
            painter.setBrush(Qt::NoBrush);
            break;
        }
        }
    }
    painter.restore();
}

QImage renderPageImage(const PreparedPage& page, double dotsPerInch)
{
    const double pxPerMm = dotsPerInch / 25.4;
    // Rounded to whole pixels and at least 1 each way: A4 (21000×29700) at 96 dpi gives 794×1123.
    QImage img(std::max(1, qRound(page.width / 100.0 * pxPerMm)), std::max(1, qRound(page.height / 100.0 * pxPerMm)),
               QImage::Format_RGB32);
    // The image records its resolution, for example 3780 dots per metre at 96 dpi.
    const int dpm = qRound(dotsPerInch / 0.0254);
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    img.fill(Qt::white);
    QPainter painter(&img);
    paintPage(painter, page, dotsPerInch);
    painter.end();
    return img;
}

bool setupPagedDevice(QPagedPaintDevice& device, const PreparedPage& page)
{
    const QPageLayout layout(pageSizeOf(page), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    return device.setPageLayout(layout);
}

bool writePdf(const PreparedReport& report, const QString& file, QString* error)
{
    // A report with no pages produces no file and gives an error.
    if (report.pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("报表没有页面");
        return false;
    }
    // Written under a temporary name and renamed when complete: a failed
    // write (a full disk) leaves no partial PDF under the name.
    QSaveFile out(file);
    // Builds the message naming the file, with its own text when the target folder's disk is full,
    // and returns false. Returning before commit() makes the QSaveFile discard its temporary file.
    const auto failed = [&](const QString& why) {
        if (error) {
            const QString name = QDir::toNativeSeparators(file);
            *error = datafolder::diskFull(QFileInfo(file).absolutePath())
                         ? QStringLiteral("磁盘已满：PDF 文件 %1 没有写成，也没有留下不完整的文件。"
                                          "请腾出磁盘空间后再试。（%2）")
                               .arg(name, why)
                         : QStringLiteral("无法写入 PDF 文件 %1：%2").arg(name, why);
        }
        return false;
    };
    if (!out.open(QIODevice::WriteOnly))
        return failed(out.errorString());
    QPdfWriter writer(&out);
    // paintPage is given this resolution, so coordinates and font sizes agree with the writer.
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("澄砚出版印刷管理软件"));
    writer.setTitle(report.title);
    // The first page takes the layout in effect when painting begins, so it must be set before
    // begin().
    setupPagedDevice(writer, report.pages.first());
    QPainter painter;
    if (!painter.begin(&writer))
        return failed(QStringLiteral("无法开始绘制"));
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            // The layout is changed before newPage(), so each new page gets the size of the page
            // drawn on it.
            setupPagedDevice(writer, report.pages[i]);
            writer.newPage();
        }
        paintPage(painter, report.pages[i], writer.resolution());
    }
    painter.end();
    // Only a complete write replaces the file; a failure here leaves nothing under the name.
    if (!out.commit())
        return failed(out.errorString());
    return true;
}

} // namespace report
