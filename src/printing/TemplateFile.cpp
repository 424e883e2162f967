/*
 * Converts a report Template to and from UTF-8 XML. serializeTemplate writes a report element,
 * then page, an optional background and each band with its objects through writeObject. Most
 * attributes that hold a default value are left out, and Reader fills the same defaults back in
 * when it reads. Reader walks report, then page, background or band, then object, then text or
 * picture, and skips unknown elements. It keeps only the first error and stops its loops once one
 * is recorded. parseTemplate moves the result into *out only on success, and loadTemplate and
 * saveTemplate add file handling and messages that name the file.
 */
#include "printing/TemplateFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace report {

namespace {

// An unlisted enum value falls back to "left", which is also what Reader picks for a missing or
// unknown halign.
const char* alignName(HAlign a)
{
    switch (a) {
    case HAlign::Left:
        return "left";
    case HAlign::Center:
        return "center";
    case HAlign::Right:
        return "right";
    }
    return "left";
}

// The fallback "center" matches Reader's default for a missing or unknown valign.
const char* alignName(VAlign a)
{
    switch (a) {
    case VAlign::Top:
        return "top";
    case VAlign::Center:
        return "center";
    case VAlign::Bottom:
        return "bottom";
    }
    return "center";
}

// Uses ten significant digits without trailing zeros, so 210 gives "210" and 0.1 gives "0.1".
// Values within the readable ranges (at most 2000 mm) never switch to exponent notation.
QString num(double v)
{
    return QString::number(v, 'g', 10);
}

// Encodes the image as PNG into an in-memory buffer and returns it as base64. The output is plain
// ASCII, so the callers' fromLatin1 keeps it intact. If saving fails, the result is empty, and
// Reader::image turns empty data into a null image without an error.
QByteArray pngBytes(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toBase64();
}

// Writes attribute names that Reader::readObject looks up. Flags appear only when they differ from
// Reader's flag() defaults (visible, keepAspect and hrt default to on; bold, wrap and grow default
// to off), so a missing attribute reads back as the same value.
void writeObject(QXmlStreamWriter& w, const ReportObject& o)
{
    // A default-built object gives the reference values that color and lineWidth are compared
    // against.
    const ReportObject d; // defaults are not written
    w.writeStartElement(QStringLiteral("object"));
    w.writeAttribute(QStringLiteral("kind"), objectKindName(o.kind));
    w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("x"), num(o.x));
    w.writeAttribute(QStringLiteral("y"), num(o.y));
    w.writeAttribute(QStringLiteral("w"), num(o.width));
    w.writeAttribute(QStringLiteral("h"), num(o.height));
    if (!o.visible)
        w.writeAttribute(QStringLiteral("visible"), QStringLiteral("0"));
    // Font and text attributes go out only for text-like kinds. Reader reads them for every kind,
    // so the other kinds get its defaults.
    if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Barcode) {
        w.writeAttribute(QStringLiteral("font"), o.font.family);
        w.writeAttribute(QStringLiteral("size"), num(o.font.pointSize));
        if (o.font.bold)
            w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
        if (o.font.italic)
            w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
        if (o.font.underline)
            w.writeAttribute(QStringLiteral("underline"), QStringLiteral("1"));
        w.writeAttribute(QStringLiteral("halign"), QString::fromLatin1(alignName(o.hAlign)));
        w.writeAttribute(QStringLiteral("valign"), QString::fromLatin1(alignName(o.vAlign)));
        if (o.wordWrap)
            w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("1"));
        if (o.canGrow)
            w.writeAttribute(QStringLiteral("grow"), QStringLiteral("1"));
        if (o.cellPitch > 0)
            w.writeAttribute(QStringLiteral("pitch"), num(o.cellPitch));
        if (!o.format.isEmpty())
            w.writeAttribute(QStringLiteral("format"), o.format);
        // name() writes the "#rrggbb" form, which the QColor(QString) constructor in Reader::color
        // parses back.
        if (o.color != d.color)
            w.writeAttribute(QStringLiteral("color"), o.color.name());
    }
    // Sides go out as letters in the order L, T, R, B. Reader tests each letter with contains(),
    // so order and duplicates do not matter.
    if (o.hasFrame()) {
        QString f;
        if (o.frameLeft)
            f += QLatin1Char('L');
        if (o.frameTop)
            f += QLatin1Char('T');
        if (o.frameRight)
            f += QLatin1Char('R');
        if (o.frameBottom)
            f += QLatin1Char('B');
        w.writeAttribute(QStringLiteral("frame"), f);
    }
    if (o.lineWidth != d.lineWidth)
        w.writeAttribute(QStringLiteral("line"), num(o.lineWidth));
    if (o.fillColor.isValid())
        w.writeAttribute(QStringLiteral("fill"), o.fillColor.name());
    if (o.kind == ObjectKind::Picture && !o.keepAspect)
        w.writeAttribute(QStringLiteral("keepAspect"), QStringLiteral("0"));
    if (o.kind == ObjectKind::Barcode) {
        // Every type other than Ean13 is written as code128.
        w.writeAttribute(QStringLiteral("barcode"),
                         o.barcodeType == BarcodeType::Ean13 ? QStringLiteral("ean13") : QStringLiteral("code128"));
        w.writeAttribute(QStringLiteral("module"), num(o.moduleWidth));
        if (!o.showBarcodeText)
            w.writeAttribute(QStringLiteral("hrt"), QStringLiteral("0"));
    }
    if (!o.text.isEmpty())
        w.writeTextElement(QStringLiteral("text"), o.text);
    // Pictures go into a child element as base64 PNG and are only written for the Picture kind.
    // Reader accepts a picture child under any object.
    if (o.kind == ObjectKind::Picture && !o.picture.isNull())
        w.writeTextElement(QStringLiteral("picture"), QString::fromLatin1(pngBytes(o.picture)));
    w.writeEndElement();
}

// Reads one template from XML bytes with a single forward pass of m_r. The read functions for each
// element read their attributes at the current start element and must leave the stream after that
// element's end, or the parent loop would misplace the next sibling.
class Reader {
public:
    explicit Reader(const QByteArray& xml) : m_r(xml) {}

    // Fills *tpl in place. On failure it may hold part of a template, which parseTemplate then
    // drops. The root must be a report element, and only its title attribute is read; other root
    // attributes are ignored.
    bool read(Template* tpl, QString* error)
    {
        if (!m_r.readNextStartElement() || m_r.name() != QLatin1String("report")) {
            fail(QStringLiteral("不是报表模板（缺少 report 元素）"));
        } else {
            tpl->title = m_r.attributes().value(QLatin1String("title")).toString();
            // The loop stops at the first recorded failure, so later elements are never read.
            while (!m_failed && m_r.readNextStartElement()) {
                const auto n = m_r.name();
                if (n == QLatin1String("page"))
                    readPage(&tpl->page);
                else if (n == QLatin1String("background"))
                    readBackground(tpl);
                else if (n == QLatin1String("band"))
                    readBand(tpl);
                else
                    m_r.skipCurrentElement();
            }
        }
        // Stream errors such as malformed XML count only if no value error came first, so the
        // message always names the earliest problem.
        if (!m_failed && m_r.hasError())
            fail(m_r.errorString());
        if (m_failed && error)
            *error = QStringLiteral("第 %1 行: %2").arg(m_r.lineNumber()).arg(m_message);
        return !m_failed;
    }

private:
    // Keeps the first message only. Later calls during the same element (for example from several
    // bad attributes) do not overwrite it.
    void fail(const QString& message)
    {
        if (!m_failed) {
            m_failed = true;
            m_message = message;
        }
    }

    // A missing attribute gives an empty string, which the callers treat as "not set".
    QString attr(const char* name) const { return m_r.attributes().value(QLatin1String(name)).toString(); }
    bool has(const char* name) const { return m_r.attributes().hasAttribute(QLatin1String(name)); }
    // Only the exact value "1" counts as true, so visible="true" reads as false; a missing
    // attribute gives def.
    bool flag(const char* name, bool def) const { return has(name) ? attr(name) == QLatin1String("1") : def; }

    // Returns def when the attribute is missing. When the value does not parse or lies outside
    // [min, max], it also returns def but records a failure. Writing the check as !(v >= min && v
    // <= max) also rejects NaN, which fails both comparisons. Example: size="0.5" against the
    // range 1..500 fails.
    double number(const char* name, double def, double min, double max)
    {
        if (!has(name))
            return def;
        bool ok = false;
        const double v = attr(name).toDouble(&ok);
        if (!ok || !(v >= min && v <= max)) {
            fail(QStringLiteral("属性 %1 的值“%2”无效").arg(QLatin1String(name), attr(name)));
            return def;
        }
        return v;
    }

    // A missing attribute gives def. An unparsable value records a failure and returns the invalid
    // colour, which is harmless because the whole read is then dropped.
    QColor color(const char* name, const QColor& def)
    {
        if (!has(name))
            return def;
        QColor c(attr(name));
        if (!c.isValid())
            fail(QStringLiteral("颜色“%1”无效").arg(attr(name)));
        return c;
    }

    // Reads the element's whole text and so leaves the stream after its end tag. Empty text gives
    // a null image without an error, while non-empty data that will not decode as an image fails.
    QImage image()
    {
        const QByteArray data = QByteArray::fromBase64(m_r.readElementText().toLatin1());
        QImage img;
        if (!data.isEmpty() && !img.loadFromData(data))
            fail(QStringLiteral("图片数据无效"));
        return img;
    }

    // Every missing attribute keeps the value *p already has, so Template's own page defaults
    // apply. Any orientation other than "landscape" reads as portrait.
    void readPage(PageSetup* p)
    {
        p->paperWidth = number("width", p->paperWidth, 10, 2000);
        p->paperHeight = number("height", p->paperHeight, 10, 2000);
        p->orientation =
            attr("orientation") == QLatin1String("landscape") ? Orientation::Landscape : Orientation::Portrait;
        p->turned = flag("turned", false);
        p->marginLeft = number("left", p->marginLeft, 0, 500);
        p->marginTop = number("top", p->marginTop, 0, 500);
        p->marginRight = number("right", p->marginRight, 0, 500);
        p->marginBottom = number("bottom", p->marginBottom, 0, 500);
        // The margins are checked together after all are read. They must leave a positive
        // printable width and height as PageSetup computes them.
        if (p->printableWidth() <= 0 || p->height() - p->marginTop - p->marginBottom <= 0)
            fail(QStringLiteral("页边距大于纸张"));
        // The page has no children that are read, so everything inside it is skipped to reach its
        // end tag.
        m_r.skipCurrentElement();
    }

    // The background's base64 PNG is the element's own text, so image() consumes the element here.
    void readBackground(Template* tpl)
    {
        tpl->backgroundOpacity = number("opacity", tpl->backgroundOpacity, 0, 1);
        tpl->background = image();
    }

    // The band is appended even after a failure, but a failed read is never handed to the caller.
    void readBand(Template* tpl)
    {
        Band b;
        if (!bandKindFromName(attr("kind"), &b.kind))
            fail(QStringLiteral("未知的区域类型“%1”").arg(attr("kind")));
        b.name = attr("name");
        b.height = number("height", b.height, 0, 2000);
        b.visible = flag("visible", true);
        b.dataset = attr("dataset");
        // The value is truncated to int after the range check, so columns="2.7" gives 2. A missing
        // value gives 1, matching the writer, which writes columns only above 1.
        b.columns = static_cast<int>(number("columns", 1, 1, 50));
        b.columnGap = number("columnGap", 0, 0, 500);
        b.groupExpression = attr("group");
        b.startNewPage = flag("newPage", false);
        while (!m_failed && m_r.readNextStartElement()) {
            if (m_r.name() == QLatin1String("object"))
                readObject(&b);
            else
                m_r.skipCurrentElement();
        }
        tpl->bands.push_back(b);
    }

    // Objects are appended to the band in document order, and that order is their index within the
    // band.
    void readObject(Band* band)
    {
        ReportObject o;
        if (!objectKindFromName(attr("kind"), &o.kind))
            fail(QStringLiteral("未知的对象类型“%1”").arg(attr("kind")));
        o.name = attr("name");
        // x and y default to 0, and offsets of up to 2000 mm either way are allowed. width and
        // height keep ReportObject's defaults when missing.
        o.x = number("x", 0, -2000, 2000);
        o.y = number("y", 0, -2000, 2000);
        o.width = number("w", o.width, 0, 2000);
        o.height = number("h", o.height, 0, 2000);
        o.visible = flag("visible", true);
        // The family is replaced only when the attribute exists, so a missing font keeps
        // ReportObject's default family. An empty font="" is taken as an empty family.
        if (has("font"))
            o.font.family = attr("font");
        o.font.pointSize = number("size", o.font.pointSize, 1, 500);
        o.font.bold = flag("bold", false);
        o.font.italic = flag("italic", false);
        o.font.underline = flag("underline", false);
        const QString h = attr("halign");
        o.hAlign = h == QLatin1String("center")  ? HAlign::Center
                   : h == QLatin1String("right") ? HAlign::Right
                                                 : HAlign::Left;
        const QString v = attr("valign");
        o.vAlign = v == QLatin1String("top")      ? VAlign::Top
                   : v == QLatin1String("bottom") ? VAlign::Bottom
                                                  : VAlign::Center;
        o.wordWrap = flag("wrap", false);
        o.cellPitch = number("pitch", 0, 0, 100);
        o.canGrow = flag("grow", false);
        o.format = attr("format");
        o.color = color("color", o.color);
        const QString f = attr("frame");
        o.frameLeft = f.contains(QLatin1Char('L'));
        o.frameTop = f.contains(QLatin1Char('T'));
        o.frameRight = f.contains(QLatin1Char('R'));
        o.frameBottom = f.contains(QLatin1Char('B'));
        o.lineWidth = number("line", o.lineWidth, 0, 20);
        o.fillColor = color("fill", QColor());
        o.keepAspect = flag("keepAspect", true);
        const QString bc = attr("barcode");
        // A missing barcode attribute is fine and gives Code128, but any value other than the two
        // names fails.
        if (!bc.isEmpty() && bc != QLatin1String("code128") && bc != QLatin1String("ean13"))
            fail(QStringLiteral("未知的条码类型“%1”").arg(bc));
        o.barcodeType = bc == QLatin1String("ean13") ? BarcodeType::Ean13 : BarcodeType::Code128;
        o.moduleWidth = number("module", o.moduleWidth, 0.05, 5);
        o.showBarcodeText = flag("hrt", true);
        // If a text or picture child appears more than once, the last one wins. Other children are
        // skipped.
        while (!m_failed && m_r.readNextStartElement()) {
            if (m_r.name() == QLatin1String("text"))
                o.text = m_r.readElementText();
            else if (m_r.name() == QLatin1String("picture"))
                o.picture = image();
            else
                m_r.skipCurrentElement();
        }
        band->objects.push_back(o);
    }

    QXmlStreamReader m_r;
    bool m_failed = false;
    QString m_message;
};

} // namespace

// Reads into a local Template so that *out stays unchanged on any failure and only a fully read
// template replaces it.
bool parseTemplate(const QByteArray& xml, Template* out, QString* error)
{
    Template tpl;
    Reader reader(xml);
    if (!reader.read(&tpl, error))
        return false;
    *out = std::move(tpl);
    return true;
}

// Reports a missing file, an open failure and a parse failure with separate messages, each naming
// only the file name without its directory. The parse message wraps Reader's message, which
// includes the line number.
bool loadTemplate(const QString& file, Template* out, QString* error)
{
    QFile f(file);
    // Checking for existence first gives a "not found" message instead of QFile's generic open
    // error.
    if (!QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("找不到报表模板文件: %1").arg(QFileInfo(file).fileName());
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开报表模板文件 %1: %2").arg(QFileInfo(file).fileName(), f.errorString());
        return false;
    }
    QString why;
    if (!parseTemplate(f.readAll(), out, &why)) {
        if (error)
            *error = QStringLiteral("报表模板文件 %1 已损坏，无法读取（%2）").arg(QFileInfo(file).fileName(), why);
        return false;
    }
    return true;
}

// Uses auto-formatting with a one-space indent. The version attribute is written, but Reader does
// not check it. Every page attribute is always written, and the background only when an image is
// set.
QByteArray serializeTemplate(const Template& tpl)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    if (!tpl.title.isEmpty())
        w.writeAttribute(QStringLiteral("title"), tpl.title);
    const PageSetup& p = tpl.page;
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("width"), num(p.paperWidth));
    w.writeAttribute(QStringLiteral("height"), num(p.paperHeight));
    w.writeAttribute(QStringLiteral("orientation"), p.orientation == Orientation::Landscape
                                                        ? QStringLiteral("landscape")
                                                        : QStringLiteral("portrait"));
    if (p.turned)
        w.writeAttribute(QStringLiteral("turned"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("left"), num(p.marginLeft));
    w.writeAttribute(QStringLiteral("top"), num(p.marginTop));
    w.writeAttribute(QStringLiteral("right"), num(p.marginRight));
    w.writeAttribute(QStringLiteral("bottom"), num(p.marginBottom));
    w.writeEndElement();
    if (!tpl.background.isNull()) {
        w.writeStartElement(QStringLiteral("background"));
        w.writeAttribute(QStringLiteral("opacity"), num(tpl.backgroundOpacity));
        w.writeCharacters(QString::fromLatin1(pngBytes(tpl.background)));
        w.writeEndElement();
    }
    for (const Band& b : tpl.bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("kind"), bandKindName(b.kind));
        if (!b.name.isEmpty())
            w.writeAttribute(QStringLiteral("name"), b.name);
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        if (!b.visible)
            w.writeAttribute(QStringLiteral("visible"), QStringLiteral("0"));
        if (!b.dataset.isEmpty())
            w.writeAttribute(QStringLiteral("dataset"), b.dataset);
        // columns and columnGap are written together and only for more than one column. With one
        // column the gap has no effect, and Reader defaults it to 0.
        if (b.columns > 1) {
            w.writeAttribute(QStringLiteral("columns"), QString::number(b.columns));
            w.writeAttribute(QStringLiteral("columnGap"), num(b.columnGap));
        }
        if (!b.groupExpression.isEmpty())
            w.writeAttribute(QStringLiteral("group"), b.groupExpression);
        if (b.startNewPage)
            w.writeAttribute(QStringLiteral("newPage"), QStringLiteral("1"));
        for (const ReportObject& o : b.objects)
            writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// QSaveFile writes to a temporary file and replaces the target only on commit(). If open, write or
// commit fails, the existing file is not replaced. The checks short-circuit, so the message comes
// from the step that failed.
bool saveTemplate(const Template& tpl, const QString& file, QString* error)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(serializeTemplate(tpl)) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法保存报表模板文件 %1: %2").arg(QFileInfo(file).fileName(), f.errorString());
        return false;
    }
    return true;
}

} // namespace report
