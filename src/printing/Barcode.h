#pragma once

#include "printing/ReportTemplate.h"

#include <QRectF>
#include <QString>
#include <QVector>

namespace report {

// The bars of one barcode, in millimetres from its top-left corner, sized by
// the module width (the width of the narrowest bar) and never stretched.
struct BarcodeBars {
    QVector<QRectF> bars;
    double width = 0;  // mm, quiet zones that the symbology demands included
    double height = 0; // mm
    QString text;      // human-readable text (EAN-13 with its check digit)
    QString error;     // why the data could not be encoded; bars empty then
};

BarcodeBars encodeBarcode(BarcodeType type, const QString& data, double moduleWidthMm, double barHeightMm);

} // namespace report
