/*
 * Measures text on a fixed 1200-dpi offscreen image and converts pixel results to millimetres, so
 * measurements do not depend on the screen or printer. Each distinct FontSpec is built once into a
 * device-bound font with its line height, kept in a deque and looked up linearly, with a shortcut
 * for the last one used. Results of wrap are cached by font index, width and text, and the cache
 * is cleared completely when it fills.
 */
#include "printing/TextMetrics.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace report {

namespace {

constexpr double kDpi = 1200.0;

double pxToMm(double px)
{
    // 1200 px gives 25.4 mm, so one millimetre is about 47.24 px.
    return px * 25.4 / kDpi;
}

// Wrapped texts remembered at most; the cache starts afresh beyond it.
constexpr int kMaxWrapped = 20000;

} // namespace

TextMetrics::TextMetrics() : m_device(1, 1, QImage::Format_Mono)
{
    // 1200 / 0.0254 ≈ 47244.09, which rounds to 47244 dots per metre. A QImage derives its logical
    // dpi from this value, so fonts bound to m_device resolve point sizes at 1200 dpi.
    const int dpm = qRound(kDpi / 0.0254);
    m_device.setDotsPerMeterX(dpm);
    m_device.setDotsPerMeterY(dpm);
}

QFont TextMetrics::makeFont(const FontSpec& spec)
{
    QFont f(spec.family);
    // The second family is a fallback for glyphs that the requested family lacks. Turning off
    // hinting keeps advances proportional to size, so 1200-dpi widths scale to other devices.
    f.setFamilies({spec.family, QStringLiteral("WenQuanYi Zen Hei")});
    f.setPointSizeF(spec.pointSize);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Returns a reference into the deque. push_back on a deque never moves existing elements, so the
// reference, m_last and older indices stay valid as new fonts are added.
const TextMetrics::Measured& TextMetrics::measured(const FontSpec& spec)
{
    if (m_last && m_last->spec == spec)
        return *m_last;
    auto it = std::find_if(m_fonts.begin(), m_fonts.end(), [&](const Measured& m) { return m.spec == spec; });
    if (it == m_fonts.end()) {
        Measured m;
        m.spec = spec;
        // Binding the font to m_device makes the metrics below use 1200 dpi instead of the
        // screen's dpi.
        m.font = QFont(makeFont(spec), &m_device);
        m.lineHeightMm = pxToMm(QFontMetricsF(m.font, &m_device).lineSpacing());
        // The index is the font's position in m_fonts and stands in for the whole spec in wrap's
        // cache key.
        m.index = static_cast<int>(m_fonts.size());
        m_fonts.push_back(std::move(m));
        it = std::prev(m_fonts.end());
    }
    m_last = &*it;
    return *it;
}

double TextMetrics::lineHeightMm(const FontSpec& spec)
{
    return measured(spec).lineHeightMm;
}

double TextMetrics::widthMm(const FontSpec& spec, const QString& text)
{
    return pxToMm(QFontMetricsF(font(spec), &m_device).horizontalAdvance(text));
}

QStringList TextMetrics::wrap(const FontSpec& spec, const QString& text, double widthMm)
{
    // Empty text still gives one empty line, so a text object keeps a line's height.
    if (text.isEmpty())
        return {QString()};
    const Measured& m = measured(spec);
    // Format: index|width|text. Writing the width with 17 digits keeps distinct doubles apart.
    // Neither the index nor the width can contain '|', so a '|' inside the text cannot make two
    // keys collide.
    const QString cacheKey =
        QString::number(m.index) + QLatin1Char('|') + QString::number(widthMm, 'g', 17) + QLatin1Char('|') + text;
    if (const auto hit = m_wrapped.constFind(cacheKey); hit != m_wrapped.constEnd())
        return *hit;
    QStringList out;
    const double widthPx = widthMm * kDpi / 25.4;
    QString normalized = text;
    // CRLF and lone CR are both turned into LF first, so each line-break style splits into the
    // same paragraphs.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QFont& f = font(spec);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& para : normalized.split(QLatin1Char('\n'))) {
        // An empty paragraph still produces an empty line, which keeps blank lines in the text.
        if (para.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(para, f, &m_device);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // With WrapAtWordBoundaryOrAnywhere, a word wider than the line is broken inside the
            // word.
            line.setLineWidth(widthPx);
            QString piece = para.mid(line.textStart(), line.textLength());
            // Spaces at a break stay on the end of the line in the layout. They are removed so
            // they do not add width to right-aligned or centred lines.
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            out << piece;
        }
        layout.endLayout();
    }
    // The whole cache is cleared at the limit instead of removing single entries, so its size
    // never goes past kMaxWrapped.
    if (m_wrapped.size() >= kMaxWrapped)
        m_wrapped.clear();
    m_wrapped.insert(cacheKey, out);
    return out;
}

} // namespace report
