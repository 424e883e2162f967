/*
 * Writes one laid-out sample report to PDF and checks the file with external poppler tools and the
 * zbar decoder, run through QProcess. initTestCase builds the PDF once in a temporary directory
 * and every later test reads that same file, so it must run first; without pdfinfo the whole suite
 * is skipped. The tests compare page size, embedded fonts, one text's position and the decoded
 * barcodes with the template's millimetre geometry, converting PDF points through ptToMm.
 */
#include "PrintingTestSupport.h"

#include "printing/Renderer.h"
#include "printing/Report.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace report;
using namespace testing;

namespace {

// Runs a tool and returns its standard output, or an empty string when the tool is not on the
// path.
QString run(const QString& program, const QStringList& args)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return QString();
    QProcess p;
    p.start(program, args);
    // Waits at most 30 seconds; whatever was written by then is returned.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// 180 x 80 mm, margins 10; a text whose left edge is at 30.5 mm from the
// paper's left (margin + x + text inset) and whose top is at 30 mm.
PreparedReport sample()
{
    Template t;
    t.page.paperWidth = 180;
    t.page.paperHeight = 80;
    ReportObject label = text(u"label"_s, u"定位文字ABC"_s, 20, 20, 100, 10);
    label.vAlign = VAlign::Top;
    label.font.pointSize = 12;
    t.bands << band(BandKind::ReportTitle, 40, {label});
    // No barcode type is set, so the default applies; the decode check expects CODE-128.
    ReportObject code = text(u"code128"_s, u"CY-2024-0501"_s, 0, 0, 60, 14);
    code.kind = ObjectKind::Barcode;
    code.moduleWidth = 0.33;
    // Twelve digits; the decoded value expected below has a thirteenth check digit, which the
    // layout appends.
    ReportObject ean = text(u"ean"_s, u"690123456789"_s, 80, 0, 60, 14);
    ean.kind = ObjectKind::Barcode;
    ean.barcodeType = BarcodeType::Ean13;
    t.bands << band(BandKind::Summary, 16, {code, ean});
    return layoutReport(t, {});
}

double ptToMm(double pt)
{
    // 72 points and 25.4 mm per inch: 85.04 pt is 30 mm.
    return pt * 25.4 / 72.0;
}

} // namespace

class TestPdfOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        QVERIFY(m_dir.isValid());
        // A non-ASCII file name, so writePdf is also run on such a path.
        m_pdf = m_dir.filePath(u"样张.pdf"_s);
        QString error;
        QVERIFY2(writePdf(sample(), m_pdf, &error), qPrintable(error));
    }

    void pageSizeIsExact()
    {
        const QString info = run(u"pdfinfo"_s, {m_pdf});
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)")).match(info);
        QVERIFY2(m.hasMatch(), qPrintable(info));
        QVERIFY(qAbs(ptToMm(m.captured(1).toDouble()) - 180) < 0.2);
        QVERIFY(qAbs(ptToMm(m.captured(2).toDouble()) - 80) < 0.2);
    }

    void fontsAreEmbedded()
    {
        // pdffonts prints two header lines before one row per font.
        const QStringList lines = run(u"pdffonts"_s, {m_pdf}).split(u'\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!lines.isEmpty());
        for (const QString& l : lines) {
            QVERIFY2(l.contains(u"WenQuanYi"_s), qPrintable(l));
            // Embedded and Unicode-mapped must be yes; the subset column between them may be
            // either.
            QVERIFY2(l.contains(QRegularExpression(QStringLiteral(R"(\syes\s+(yes|no)\s+yes\s)"))),
                     qPrintable(l)); // emb, uni
        }
    }

    void textExtractsAtItsPosition()
    {
        // -bbox makes pdftotext emit each word with its box in points; "-" sends it to standard
        // output.
        const QString html = run(u"pdftotext"_s, {u"-bbox"_s, m_pdf, u"-"_s});
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral(
                    R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">定位文字ABC</word>)re"))
                .match(html);
        QVERIFY2(m.hasMatch(), qPrintable(html));
        QVERIFY2(qAbs(ptToMm(m.captured(1).toDouble()) - 30.5) < 0.1, qPrintable(m.captured(1)));
        // 0.1 mm tolerance is under a third of a point.
        QVERIFY2(qAbs(ptToMm(m.captured(2).toDouble()) - 30.0) < 0.1, qPrintable(m.captured(2)));
    }

    void barcodesDecodeAt300Dpi()
    {
        if (QStandardPaths::findExecutable(u"zbarimg"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty())
            QSKIP("zbarimg or pdftoppm is not installed");
        // -singlefile drops the page-number suffix, so the image is page.png.
        run(u"pdftoppm"_s, {u"-r"_s, u"300"_s, u"-png"_s, u"-singlefile"_s, m_pdf, m_dir.filePath(u"page"_s)});
        const QString decoded = run(u"zbarimg"_s, {u"--quiet"_s, m_dir.filePath(u"page.png"_s)});
        QVERIFY2(decoded.contains(u"CODE-128:CY-2024-0501"_s), qPrintable(decoded));
        QVERIFY2(decoded.contains(u"EAN-13:6901234567892"_s), qPrintable(decoded));
        // The same page painted straight onto an image decodes too.
        const QString png = m_dir.filePath(u"direct.png"_s);
        QVERIFY(renderPageImage(sample().pages.first(), 300).save(png));
        const QString direct = run(u"zbarimg"_s, {u"--quiet"_s, png});
        QVERIFY2(direct.contains(u"CODE-128:CY-2024-0501"_s) && direct.contains(u"EAN-13:6901234567892"_s),
                 qPrintable(direct));
    }

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

QTEST_MAIN(TestPdfOutput)
#include "test_pdf_output.moc"
