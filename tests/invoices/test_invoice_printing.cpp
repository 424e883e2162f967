/*
 * Checks invoice and payment printing end to end. Invoices are stored with the fixture, then
 * prepared or written to PDF by InvoicePrinter and PaymentPrinter. The PDFs are read back with
 * poppler's pdftotext, either as word boxes converted to millimetres or as laid-out text.
 * paymentPrint inspects the prepared pages directly, and the last test drives the admin command
 * line for PDF export and buyer import.
 */
#include "InvoiceFixture.h"
#include "common/AdminRun.h"
#include "common/TestSupport.h"
#include "masterdata/SellerWorkbook.h"

#include "invoices/InvoicePrinting.h"
#include "printing/PreparedReport.h"
#include "printing/TemplateFile.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using invoicefixture::line;

namespace {

// One word from pdftotext -bbox, its box already converted from points to millimetres so it can be
// compared with template coordinates.
struct Word {
    QRectF box; // mm
    QString text;
};

// An inch is 72 points and 25.4 mm, so 72 pt gives 25.4 mm and 1 pt is about 0.353 mm.
double ptToMm(double pt)
{
    return pt * 25.4 / 72.0;
}

// Returns the program's standard output decoded as UTF-8 and waits at most 60 s. A program that
// fails to start yields an empty text, and standard error is never read.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The words of every page of a PDF with their boxes, read back by pdftotext.
QList<Word> pdfWords(const QString& pdf)
{
    const QString html = run(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    // Each match is one <word> element of the -bbox output. The pattern accepts only unsigned
    // decimal coordinates, so a word with a negative coordinate is not returned.
    static const QRegularExpression re(
        uR"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"_s);
    QList<Word> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const double x0 = ptToMm(m.captured(1).toDouble());
        const double y0 = ptToMm(m.captured(2).toDouble());
        // Width and height are the differences of the converted corners. Only &amp; is unescaped,
        // so text with other entities keeps them and would not equal its expected word.
        words.push_back({QRectF(x0, y0, ptToMm(m.captured(3).toDouble()) - x0, ptToMm(m.captured(4).toDouble()) - y0),
                         m.captured(5).replace(u"&amp;"_s, u"&"_s)});
    }
    return words;
}

QString layoutText(const QString& pdf)
{
    // -layout keeps the relative placement of text, and separates pages with form feeds that
    // twelveLineGoodsListOnSeveralPages splits on.
    return run(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
}

void requirePoppler()
{
    // pdftotext comes with poppler-utils and is looked up on the PATH.
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("poppler-utils are not installed");
}

// An invoice whose every field prints one word of its own.
qint64 fullInvoice(const Database& db)
{
    // Eight lines at 13 % with quantities 3, 6, … 24 and prices 11.25 … 18.25, each with its own
    // unit text, so every cell of the goods table prints a distinct first word.
    QList<QVariantMap> lines;
    for (int i = 1; i <= 8; ++i) {
        QVariantMap l = line(u"货物%1"_s.arg(i), i * 3, 10.25 + i, 13, u"规格%1"_s.arg(i));
        l.insert(u"单位"_s, u"单位%1"_s.arg(i));
        lines << l;
    }
    const qint64 cid = invoicefixture::store(db, 12345678, u"杭州甲乙印务有限公司"_s, lines, QDate(2024, 5, 20));
    // The stored header is read back and given buyer and seller fields that store fixes or leaves
    // out, each a single word, then saved with the lines read back from the table.
    QVariantMap h = InvoiceTables(db).header(cid);
    h.insert(u"购货纳税人识别号"_s, u"91330100MA2B"_s);
    h.insert(u"购货单位地址"_s, u"杭州市文三路1号0571-88886666"_s);
    h.insert(u"购货单位银行"_s, u"工商银行文三路支行1202"_s);
    h.insert(u"销货纳税人识别号"_s, u"91330100MA2S"_s);
    h.insert(u"销货单位地址"_s, u"杭州市拱墅区0571-1"_s);
    h.insert(u"销货单位银行"_s, u"建设银行3300"_s);
    h.insert(u"备注"_s, u"五月份晒图"_s);
    InvoiceTables(db).save(h, InvoiceTables(db).lines(cid), {});
    return cid;
}

} // namespace

class TestInvoicePrinting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In the PDF of zzsfp.fr3 every field's text lies within 0.2 mm of its
    // object in the template: the left edge of a left-aligned text (after
    // the text inset of 0.5 mm), the right edge of a right-aligned one, and
    // the top of both.
    void overprintLiesWhereTheTemplateSays()
    {
        requirePoppler();
        TestEnv env;
        const qint64 cid = fullInvoice(env.db());
        invoices::InvoicePrinter printer(env.session());
        const QString pdf = env.dir() + u"/zzsfp.pdf"_s;
        QString error;
        // The invoice is both written to PDF and prepared, so each printed primitive can be found
        // by its template object's name.
        QVERIFY2(printer.pdf(cid, u"zzsfp"_s, pdf, &error), qPrintable(error));
        const auto pages = printer.prepare(cid, u"zzsfp"_s, &error);
        QVERIFY(pages);
        report::Template tpl;
        QVERIFY(report::loadTemplate(printer.templateFile(u"zzsfp"_s), &tpl, &error));
        // The position check below reads only the objects of this single band.
        QCOMPARE(tpl.page.width(), 240.0);
        QCOMPARE(tpl.page.height(), 140.0);
        QVERIFY(!tpl.background.isNull());
        QCOMPARE(tpl.bands.size(), 1);

        const QList<Word> words = pdfWords(pdf);
        int checked = 0;
        for (const report::ReportObject& o : tpl.bands.first().objects) {
            const report::Primitive* printed = pages->pages.first().find(o.name);
            QVERIFY2(printed, qPrintable(o.name));
            // Only the first space-separated word is matched, because pdftotext splits words at
            // spaces. Objects that print nothing are skipped and not counted.
            const QString first = printed->text.split(u' ', Qt::SkipEmptyParts).value(0);
            if (first.isEmpty())
                continue;
            // Expected edges in mm are the margin plus the object offset, moved 0.5 mm inward. For
            // example, marginLeft 10, x 20 and width 30 give left 30.5 and right 59.5.
            const double left = tpl.page.marginLeft + o.x + 0.5;
            const double right = tpl.page.marginLeft + o.x + o.width - 0.5;
            const double top = tpl.page.marginTop + o.y;
            const bool rightAligned = o.hAlign == report::HAlign::Right;
            // best is the smallest, over all words with that text, of the larger of the horizontal
            // and vertical error. A repeated word passes if any copy lies in place, and 1e9
            // remains when no word matches.
            double best = 1e9;
            for (const Word& w : words)
                if (w.text == first)
                    best = qMin(
                        best, qMax(qAbs((rightAligned ? w.box.right() : w.box.left()) - (rightAligned ? right : left)),
                                   qAbs(w.box.top() - top)));
            QVERIFY2(best <= 0.2, qPrintable(u"%1 %2: %3 mm"_s.arg(o.name, first).arg(best)));
            ++checked;
        }
        // Header, 64 cells, 3 sums, the amounts, seller, remark and payee.
        QVERIFY2(checked >= 80, qPrintable(QString::number(checked)));
    }

    // The A4 print carries the same values.
    void a4Print()
    {
        requirePoppler();
        TestEnv env;
        const qint64 cid = fullInvoice(env.db());
        const QString pdf = env.dir() + u"/a4.pdf"_s;
        QString error;
        QVERIFY2(invoices::InvoicePrinter(env.session()).pdf(cid, u"zzsfpa4"_s, pdf, &error), qPrintable(error));
        const QString text = layoutText(pdf);
        // Each value comes from fullInvoice: its number, its date as printed, the buyer, a name
        // and a model from the lines, the 13 % rate and the remark.
        for (const QString& s : {u"12345678"_s, u"2024年05月20日"_s, u"杭州甲乙印务有限公司"_s, u"货物8"_s, u"规格3"_s,
                                 u"13%"_s, u"五月份晒图"_s})
            QVERIFY2(text.contains(s), qPrintable(s));
    }

    // A goods list runs over as many pages as its lines need, with the
    // totals of each page and the grand totals of the invoice.
    void twelveLineGoodsListOnSeveralPages()
    {
        requirePoppler();
        TestEnv env;
        QList<QVariantMap> lines;
        // Quantities 1 to 12 at a price of 100 give 7,800, which at the default 17 % yields a tax
        // of 1,326 and a total of 9,126. The last page must show all of these, the total also in
        // capitals. Each name is followed by sixty copies of one character so that it wraps.
        for (int i = 1; i <= 12; ++i) {
            // Long names wrap onto several lines of their row.
            lines << line(u"品名%1"_s.arg(i, 2, 10, QLatin1Char('0')) + QString(60, QChar(0x6674)), i, 100);
        }
        // This invoice of 9,999 is prepared before each list; its amount must never show in the
        // list's PDF.
        const qint64 other = invoicefixture::store(env.db(), 1, u"乙"_s, {line(u"别的"_s, 1, 9999)});
        const qint64 cid = invoicefixture::store(env.db(), 2, u"甲"_s, lines);
        invoices::InvoicePrinter printer(env.session());
        QString error;
        for (const QString& name : invoices::InvoicePrinter::goodsListTemplates()) {
            // Another invoice printed before does not lend its sums.
            QVERIFY(printer.prepare(other, u"fpqd02"_s, &error));
            const auto pages = printer.prepare(cid, name, &error);
            QVERIFY2(pages, qPrintable(error));
            QVERIFY2(pages->pageCount() > 1, qPrintable(name));
            const QString pdf = env.dir() + u"/%1.pdf"_s.arg(name);
            QVERIFY2(printer.pdf(cid, name, pdf, &error), qPrintable(error));
            // Spaces inside a text do not survive the reading back.
            const QString text = layoutText(pdf).remove(u' ');
            for (int i = 1; i <= 12; ++i)
                QVERIFY2(text.contains(u"品名%1"_s.arg(i, 2, 10, QLatin1Char('0'))), qPrintable(name));
            QVERIFY2(text.contains(u"第1页/共%1页"_s.arg(pages->pageCount())), qPrintable(name));
            // value() returns an empty text if fewer pages were read back than prepared, which
            // then fails the total checks.
            const QStringList pageTexts = text.split(u'\f');
            QVERIFY2(pageTexts.first().contains(u"小计"_s), qPrintable(name));
            const QString last = pageTexts.value(pages->pageCount() - 1);
            QVERIFY2(last.contains(u"总计"_s), qPrintable(name));
            QVERIFY2(last.contains(u"7,800.00"_s), qPrintable(name));
            QVERIFY2(last.contains(u"1,326.00"_s), qPrintable(name)); // 17 % of 7,800
            QVERIFY2(last.contains(u"玖仟壹佰贰拾陆圆整"_s), qPrintable(name));
            QVERIFY2(!text.contains(u"9,999.00"_s), qPrintable(name));
        }
    }

    // The payment print lists the work table's rows under "细表" with the
    // period in fd and td.
    void paymentPrint()
    {
        TestEnv env;
        invoicefixture::store(env.db(), 9, u"甲公司"_s, {line(u"a"_s, 1, 100)}, QDate(2024, 5, 1));
        invoicefixture::store(env.db(), 10, u"乙公司"_s, {line(u"a"_s, 1, 50)}, QDate(2024, 5, 2));
        invoices::PaymentPrinter printer(env.session());
        QString error;
        const auto pages = printer.prepare({false, QDate(2024, 5, 1), QDate(2024, 5, 31), {}}, u"2024-05-01"_s,
                                           u"2024-05-31"_s, &error);
        QVERIFY2(pages, qPrintable(error));
        const QStringList texts = pages->pages.first().texts();
        QVERIFY(texts.contains(u"开票日期：2024-05-01 至 2024-05-31"_s));
        // Invoice 10 must be listed above invoice 9. 175.50 is 100 plus 50 with 17 % tax, 150 ×
        // 1.17.
        QVERIFY(texts.indexOf(u" 10  乙公司"_s) < texts.indexOf(u" 9  甲公司"_s));
        QVERIFY(texts.contains(u"175.50"_s));
        QVERIFY(texts.contains(u"合计：2 张"_s));
        // A period in 2025 holds no invoices. It yields no pages, yet leaves error empty: an empty
        // result is not an error.
        QVERIFY(!printer.prepare({true, QDate(2025, 1, 1), QDate(2025, 1, 2), {}}, {}, {}, &error));
        QVERIFY(error.isEmpty());
    }

    // chengyan-admin pdf --invoice and import --buyers.
    void adminCommands()
    {
        requirePoppler();
        TestEnv env;
        const qint64 cid = fullInvoice(env.db());
        const QString out = env.dir() + u"/admin.pdf"_s;
        // Exporting an existing invoice exits with 0 and prints the buyer. Invoice 999 is not
        // stored, so that export exits with 1.
        auto r = admintool::admin(
            QStringList{u"pdf"_s} + env.adminDatabaseArgs() +
            QStringList{u"--invoice"_s, QString::number(cid), u"--template"_s, u"zzsfp"_s, u"--out"_s, out});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(layoutText(out).contains(u"杭州甲乙印务有限公司"_s));
        r = admintool::admin(QStringList{u"pdf"_s} + env.adminDatabaseArgs() +
                             QStringList{u"--invoice"_s, u"999"_s, u"--template"_s, u"fpqdA4"_s, u"--out"_s, out});
        QCOMPARE(r.code, 1);

        // Two rows with the same buyer name import as one row of 购货单位. The workbook 客户.xlsx with
        // its sheet Sheet1 is refused with exit code 1 and adds nothing.
        const QString book =
            sellerworkbook::workbook(env.dir(), u"购货单位.xlsx"_s, u"购货单位"_s, sellerworkbook::kColumns,
                                     {{u"甲公司"_s, u"1"_s, u"2"_s, u"3"_s}, {u"甲公司"_s, u"4"_s, u"5"_s, u"6"_s}});
        r = admintool::admin(QStringList{u"import"_s} + env.adminDatabaseArgs() + QStringList{u"--buyers"_s, book});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 购货单位"_s).toInt(), 1);
        const QString sheet1 = sellerworkbook::workbook(env.dir(), u"客户.xlsx"_s, u"Sheet1"_s,
                                                        sellerworkbook::kColumns, {{u"乙公司"_s, u""_s, u""_s, u""_s}});
        r = admintool::admin(QStringList{u"import"_s} + env.adminDatabaseArgs() + QStringList{u"--buyers"_s, sheet1});
        QCOMPARE(r.code, 1);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 购货单位"_s).toInt(), 1);
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test.
QTEST_MAIN(TestInvoicePrinting)
#include "test_invoice_printing.moc"
