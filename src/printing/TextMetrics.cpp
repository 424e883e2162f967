#include "printing/TextMetrics.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace report {

namespace {

constexpr double kDpi = 1200.0;

double pxToMm(double px)
{
    return px * 25.4 / kDpi;
}

QString key(const FontSpec& s)
{
    return QStringLiteral("%1|%2|%3%4%5").arg(s.family).arg(s.pointSize).arg(s.bold).arg(s.italic).arg(s.underline);
}

} // namespace

TextMetrics::TextMetrics() : m_device(1, 1, QImage::Format_Mono)
{
    const int dpm = qRound(kDpi / 0.0254);
    m_device.setDotsPerMeterX(dpm);
    m_device.setDotsPerMeterY(dpm);
}

QFont TextMetrics::makeFont(const FontSpec& spec)
{
    QFont f(spec.family);
    f.setFamilies({spec.family, QStringLiteral("WenQuanYi Zen Hei")});
    f.setPointSizeF(spec.pointSize);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

const QFont& TextMetrics::font(const FontSpec& spec)
{
    const QString k = key(spec);
    auto it = m_fonts.find(k);
    if (it == m_fonts.end())
        it = m_fonts.insert(k, QFont(makeFont(spec), &m_device));
    return *it;
}

double TextMetrics::lineHeightMm(const FontSpec& spec)
{
    const QString k = key(spec);
    auto it = m_lineHeights.constFind(k);
    if (it != m_lineHeights.constEnd())
        return *it;
    const double h = pxToMm(QFontMetricsF(font(spec), &m_device).lineSpacing());
    m_lineHeights.insert(k, h);
    return h;
}

double TextMetrics::widthMm(const FontSpec& spec, const QString& text)
{
    return pxToMm(QFontMetricsF(font(spec), &m_device).horizontalAdvance(text));
}

QStringList TextMetrics::wrap(const FontSpec& spec, const QString& text, double widthMm)
{
    QStringList out;
    const double widthPx = widthMm * kDpi / 25.4;
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QFont& f = font(spec);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& para : normalized.split(QLatin1Char('\n'))) {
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
            line.setLineWidth(widthPx);
            QString piece = para.mid(line.textStart(), line.textLength());
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            out << piece;
        }
        layout.endLayout();
    }
    return out;
}

} // namespace report
