#pragma once

#include "printing/ReportTemplate.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QStringList>

#include <deque>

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
    // A font of the reference device with its line height. A report uses a
    // handful of fonts, asked for once per printed object.
    struct Measured {
        FontSpec spec;
        QFont font;
        double lineHeightMm = 0;
        int index = 0;
    };
    const Measured& measured(const FontSpec& spec);
    const QFont& font(const FontSpec& spec) { return measured(spec).font; }

    QImage m_device;
    std::deque<Measured> m_fonts; // stable addresses for m_last
    const Measured* m_last = nullptr;
    // Lines of texts wrapped before, by font, width and text: a long report
    // prints the same dates, units and names on many rows.
    QHash<QString, QStringList> m_wrapped;
};

} // namespace report
