#pragma once

#include "printing/PreparedReport.h"

#include <QImage>
#include <QPointF>
#include <QString>

class QPainter;
class QPagedPaintDevice;

namespace report {

// The one routine that draws a prepared page. The painter must not be scaled:
// coordinates are converted from 1/100 mm to device pixels here, with
// dotsPerInch the device's resolution, and fonts are sized in device pixels,
// so that a page is mm-exact on a PDF, a printer and a preview image alike.
// offsetMm shifts everything (per-printer offsets for overprinting).
void paintPage(QPainter& painter, const PreparedPage& page, double dotsPerInch, QPointF offsetMm = {});

// A page as an image at the given resolution, on white paper.
QImage renderPageImage(const PreparedPage& page, double dotsPerInch);

// Sets up a PDF writer or printer for the page: page size in mm, full page,
// no margins. Returns false when the device refuses the size.
bool setupPagedDevice(QPagedPaintDevice& device, const PreparedPage& page);

// Writes every page to a PDF file.
bool writePdf(const PreparedReport& report, const QString& file, QString* error);

} // namespace report
