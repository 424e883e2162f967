#pragma once

#include "printing/ReportTemplate.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStringList>

namespace report {

// Measures text for the layout on a reference device of 1200 dpi, without
// hinting, so that line breaks do not depend on the device that prints.
class TextMetrics {
public:
    TextMetrics();

    static QFont makeFont(const FontSpec& spec);

    double lineHeightMm(const FontSpec& spec);
    double widthMm(const FontSpec& spec, const QString& text);
    // Lines of the text broken to the width (Chinese text breaks between any
    // two characters, other text at word boundaries where it can).
    QStringList wrap(const FontSpec& spec, const QString& text, double widthMm);

private:
    const QFont& font(const FontSpec& spec);

    QImage m_device;
    QHash<QString, QFont> m_fonts;
    QHash<QString, double> m_lineHeights;
};

} // namespace report
