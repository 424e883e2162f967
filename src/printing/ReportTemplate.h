#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>

// The model of a report template: one page description, a list of bands and
// the objects inside them. All geometry is in millimetres, relative to the
// band (objects) or to the page's printable area (bands stack from the top
// margin). Files and layout are kept apart (TemplateFile, ReportLayout).
namespace report {

enum class ObjectKind { Text, Picture, Barcode, Line, Rect };

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

enum class BarcodeType { Code128, Ean13 };

struct FontSpec {
    QString family = QStringLiteral("WenQuanYi Zen Hei");
    double pointSize = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const FontSpec&) const = default;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    double x = 0, y = 0, width = 30, height = 6; // mm inside the band
    bool visible = true;

    // Text: literal text with [expressions]; format applies to every
    // expression that carries no format of its own.
    QString text;
    QString format;
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Center;
    bool wordWrap = false;
    // Each character in a cell of its own, this wide (mm), the cells counted
    // from the aligned edge without padding: figures printed into the digit
    // boxes of a form. 0: the text as one run.
    double cellPitch = 0;
    // A text that needs more lines than fit makes its band taller.
    bool canGrow = false;
    QColor color = Qt::black;
    // Text set by the program through Report::setText: printed as it stands,
    // without expressions. Never saved.
    bool literal = false;

    // Frame around text and pictures; stroke of lines and rectangles.
    bool frameLeft = false, frameTop = false, frameRight = false, frameBottom = false;
    double lineWidth = 0.2; // mm
    QColor fillColor;       // invalid: no fill

    // Picture: the image (PNG bytes in the file). keepAspect centres it.
    QImage picture;
    bool keepAspect = true;

    // Barcode: the data expression is `text`; bars are sized by module width.
    BarcodeType barcodeType = BarcodeType::Code128;
    double moduleWidth = 0.33; // mm
    bool showBarcodeText = true;

    bool hasFrame() const { return frameLeft || frameTop || frameRight || frameBottom; }
    void setFrame(bool on) { frameLeft = frameTop = frameRight = frameBottom = on; }
};

enum class BandKind {
    ReportTitle,  // once, at the top of the first page
    PageHeader,   // top of every page
    ColumnHeader, // before the rows of the data band that follows, repeated after a page break
    GroupHeader,  // before each group of the data band that follows
    Data,         // once per row of its dataset
    GroupFooter,  // after each group of the data band before it
    Summary,      // once, after the last data band
    PageFooter,   // bottom of every page
};

struct Band {
    BandKind kind = BandKind::Data;
    QString name;
    double height = 10; // mm
    bool visible = true;
    // Data band: the dataset it runs over and its columns (rows fill across).
    QString dataset;
    int columns = 1;
    double columnGap = 0; // mm
    // Group header: the expression whose change starts a new group.
    QString groupExpression;
    // Start a new page before this band (report title, summary, group header).
    bool startNewPage = false;
    QVector<ReportObject> objects;
};

enum class Orientation { Portrait, Landscape };

struct PageSetup {
    // Paper size as loaded (portrait numbers); orientation swaps them.
    double paperWidth = 210, paperHeight = 297;
    Orientation orientation = Orientation::Portrait;
    // The form is laid out as width() × height() and printed turned a
    // quarter clockwise onto a sheet of height() × width(): a form fed
    // lengthwise into the printer.
    bool turned = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;

    double width() const { return orientation == Orientation::Portrait ? paperWidth : paperHeight; }
    double height() const { return orientation == Orientation::Portrait ? paperHeight : paperWidth; }
    double printableWidth() const { return width() - marginLeft - marginRight; }
};

struct Template {
    QString title;
    PageSetup page;
    QVector<Band> bands;
    // Picture of the paper form, shown in the designer only, never printed.
    QImage background;
    double backgroundOpacity = 0.4;

    // Objects are found by name without regard to case.
    ReportObject* findObject(const QString& name);
    const ReportObject* findObject(const QString& name) const;
    Band* findBand(BandKind kind);
    QString uniqueObjectName(const QString& prefix) const;
};

QString bandKindName(BandKind kind);
QString bandKindCaption(BandKind kind);
bool bandKindFromName(const QString& name, BandKind* kind);
QString objectKindName(ObjectKind kind);
bool objectKindFromName(const QString& name, ObjectKind* kind);

} // namespace report
