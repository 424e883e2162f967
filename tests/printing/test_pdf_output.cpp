#include "PrintingTestSupport.h"

#include "printing/Renderer.h"
#include "printing/Report.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace report;
using namespace testing;

namespace {

QString run(const QString& program, const QStringList& args)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return QString();
    QProcess p;
    p.start(program, args);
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
    ReportObject label = text("label", "定位文字ABC", 20, 20, 100, 10);
    label.vAlign = VAlign::Top;
    label.font.pointSize = 12;
    t.bands << band(BandKind::ReportTitle, 40, {label});
    ReportObject code = text("code128", "CY-2024-0501", 0, 0, 60, 14);
    code.kind = ObjectKind::Barcode;
    code.moduleWidth = 0.33;
    ReportObject ean = text("ean", "690123456789", 80, 0, 60, 14);
    ean.kind = ObjectKind::Barcode;
    ean.barcodeType = BarcodeType::Ean13;
    t.bands << band(BandKind::Summary, 16, {code, ean});
    return layoutReport(t, {});
}

double ptToMm(double pt)
{
    return pt * 25.4 / 72.0;
}

} // namespace

class TestPdfOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("pdfinfo").isEmpty())
            QSKIP("poppler-utils are not installed");
        QVERIFY(m_dir.isValid());
        m_pdf = m_dir.filePath("样张.pdf");
        QString error;
        QVERIFY2(writePdf(sample(), m_pdf, &error), qPrintable(error));
    }

    void pageSizeIsExact()
    {
        const QString info = run("pdfinfo", {m_pdf});
        const QRegularExpressionMatch m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
        QVERIFY2(m.hasMatch(), qPrintable(info));
        QVERIFY(qAbs(ptToMm(m.captured(1).toDouble()) - 180) < 0.2);
        QVERIFY(qAbs(ptToMm(m.captured(2).toDouble()) - 80) < 0.2);
    }

    void fontsAreEmbedded()
    {
        const QStringList lines = run("pdffonts", {m_pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!lines.isEmpty());
        for (const QString& l : lines) {
            QVERIFY2(l.contains("WenQuanYi"), qPrintable(l));
            QVERIFY2(l.contains(QRegularExpression(R"(\syes\s+(yes|no)\s+yes\s)")), qPrintable(l)); // emb, uni
        }
    }

    void textExtractsAtItsPosition()
    {
        const QString html = run("pdftotext", {"-bbox", m_pdf, "-"});
        const QRegularExpressionMatch m =
            QRegularExpression(
                R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">定位文字ABC</word>)re")
                .match(html);
        QVERIFY2(m.hasMatch(), qPrintable(html));
        QVERIFY2(qAbs(ptToMm(m.captured(1).toDouble()) - 30.5) < 0.1, qPrintable(m.captured(1)));
        QVERIFY2(qAbs(ptToMm(m.captured(2).toDouble()) - 30.0) < 0.1, qPrintable(m.captured(2)));
    }

    void barcodesDecodeAt300Dpi()
    {
        if (QStandardPaths::findExecutable("zbarimg").isEmpty() || QStandardPaths::findExecutable("pdftoppm").isEmpty())
            QSKIP("zbarimg or pdftoppm is not installed");
        run("pdftoppm", {"-r", "300", "-png", "-singlefile", m_pdf, m_dir.filePath("page")});
        const QString decoded = run("zbarimg", {"--quiet", m_dir.filePath("page.png")});
        QVERIFY2(decoded.contains("CODE-128:CY-2024-0501"), qPrintable(decoded));
        QVERIFY2(decoded.contains("EAN-13:6901234567892"), qPrintable(decoded));
        // The same page painted straight onto an image decodes too.
        const QString png = m_dir.filePath("direct.png");
        QVERIFY(renderPageImage(sample().pages.first(), 300).save(png));
        const QString direct = run("zbarimg", {"--quiet", png});
        QVERIFY2(direct.contains("CODE-128:CY-2024-0501") && direct.contains("EAN-13:6901234567892"),
                 qPrintable(direct));
    }

private:
    QTemporaryDir m_dir;
    QString m_pdf;
};

QTEST_MAIN(TestPdfOutput)
#include "test_pdf_output.moc"
