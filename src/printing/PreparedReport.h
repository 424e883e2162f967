#pragma once

#include "printing/ReportTemplate.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>

// The outcome of a layout: pages of drawing primitives in integer hundredths
// of a millimetre from the paper's top-left corner. Tests assert on these;
// one painter routine draws them on every device.
namespace report {

struct Primitive {
    enum class Kind { Text, Line, Rect, Image, Barcode };
    Kind kind = Kind::Text;
    QString name; // the template object it came from
    QRect rect;   // 1/100 mm; a line runs from topLeft to (right+1, bottom+1), see lineEnd()
    QString text; // one line of text, or the barcode's data
    FontSpec font;
    int alignment = 0; // Qt::Alignment flags
    QColor color = Qt::black;
    int penWidth = 20; // 1/100 mm, lines and rectangles
    QColor fill;       // rectangles; invalid: none
    QImage image;
    bool keepAspect = true;
    QVector<QRectF> bars; // barcode bars in mm from the rect's top-left

    QPoint lineStart() const { return rect.topLeft(); }
    QPoint lineEnd() const { return QPoint(rect.x() + rect.width(), rect.y() + rect.height()); }
};

} // namespace report

// Every member moves by its bytes: pages of many thousand primitives grow
// without copying each one.
Q_DECLARE_TYPEINFO(report::Primitive, Q_RELOCATABLE_TYPE);

namespace report {

struct PreparedPage {
    int width = 21000; // 1/100 mm: the sheet
    int height = 29700;
    // The primitives lie on the form as laid out (height × width) and are
    // printed turned a quarter clockwise onto the sheet.
    bool turned = false;
    QVector<Primitive> items;

    // Texts of the page in order, for tests and searches.
    QStringList texts() const;
    // The first text primitive that came from the named object (nullptr if none).
    const Primitive* find(const QString& objectName) const;
};

struct PreparedReport {
    QString title;
    QVector<PreparedPage> pages;

    int pageCount() const { return static_cast<int>(pages.size()); }
};

inline int toHmm(double mm)
{
    return static_cast<int>(mm >= 0 ? mm * 100 + 0.5 : mm * 100 - 0.5);
}

} // namespace report
