/*
 * Tests the cheque module end to end. It checks how dates and amounts are written for a cheque,
 * and how fill() puts a register row into a template's memos with or without a stub. It checks the
 * geometry of the four shipped templates and where the texts land, by rendering the sample cheque
 * to PDF and reading the words back with pdftotext. A last test drives the admin tool as a
 * separate process: it prints a stored cheque, refuses a missing one and refuses a template nested
 * too deep. printFidelity and adminPdf skip when pdftotext is not on the path.
 */
#include "common/AdminRun.h"
#include "common/TestSupport.h"

#include "cheques/ChequeForm.h"
#include "cheques/Cheques.h"
#include "data/Money.h"
#include "printing/Renderer.h"
#include "printing/Report.h"
#include "printing/TemplateFile.h"
#include "session/DataFolder.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace cheques;

namespace {

// Returns whatever the program wrote to standard output, waiting at most 30 seconds; the exit code
// is not looked at, so a program that fails to start or runs too long yields the output gathered
// so far, possibly none.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// PDF points are 1/72 inch: 72 pt gives 25.4 mm and 36 pt gives 12.7 mm.
double ptToMm(double pt)
{
    return pt * 25.4 / 72.0;
}

// The words of a PDF with their boxes in mm.
struct Word {
    QString text;
    QRectF mm;
};
QList<Word> pdfWords(const QString& pdf)
{
    // pdftotext -bbox writes each word as an element with its box in points; an element whose
    // attributes do not match the pattern in this order is dropped silently.
    const QString html = run(u"pdftotext"_s, {u"-bbox"_s, pdf, u"-"_s});
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const double x0 = ptToMm(m.captured(1).toDouble()), y0 = ptToMm(m.captured(2).toDouble());
        const double x1 = ptToMm(m.captured(3).toDouble()), y1 = ptToMm(m.captured(4).toDouble());
        out << Word{m.captured(5), QRectF(QPointF(x0, y0), QPointF(x1, y1))};
    }
    return out;
}

// The word of that text nearest to a point (the stub repeats some texts of the body).
const Word* findWord(const QList<Word>& words, const QString& text, QPointF near)
{
    // The first word with the text always becomes best because best is still null; later ones
    // replace it only when strictly closer, so of two equally distant words the first wins, and
    // null comes back when no word has exactly that text.
    const Word* best = nullptr;
    double distance = 0;
    for (const Word& w : words) {
        const double d = QLineF(w.mm.center(), near).length();
        if (w.text == text && (!best || d < distance)) {
            best = &w;
            distance = d;
        }
    }
    return best;
}

// A cheque of the register with every column filled, one word per value.
QVariantMap sampleCheque()
{
    // The amount is a number, not text: 1234.5 is what digitBoxAmount turns into ￥123450 and
    // stubAmount into ￥1234.50, as amounts_data shows.
    return {
        {u"银行名称"_s, u"工商银行"_s}, {u"日期年大"_s, u"贰零壹零"_s},   {u"日期月大"_s, u"零壹拾"_s},
        {u"日期日大"_s, u"零贰拾"_s},   {u"付款行名称"_s, u"城西支行"_s}, {u"出票人帐号"_s, u"6222001"_s},
        {u"收款人"_s, u"纸业公司"_s},   {u"金额小写"_s, 1234.5},          {u"金额大写"_s, u"壹仟贰佰叁拾肆圆伍角整"_s},
        {u"用途"_s, u"货款"_s},         {u"存根银行"_s, u"工行存根"_s},   {u"附加信息1"_s, u"附加甲"_s},
        {u"附加信息2"_s, u"附加乙"_s},  {u"附加信息3"_s, u"附加丙"_s},    {u"日期年小"_s, u"2010"_s},
        {u"日期月小"_s, u"10"_s},       {u"日期日小"_s, u"20"_s},         {u"单位主管"_s, u"王主管"_s},
        {u"会计"_s, u"李会计"_s},       {u"币别"_s, u"人民币"_s}};
}

// The memo's text in a filled sample: (memo, text).
QList<QPair<QString, QString>> expectedTexts()
{
    // Each body and stub memo is expected to show its column's value from the sample row; cje and
    // mm are added by hand because their texts are not a raw column: cje holds the stub form of
    // the amount, mm the 8866 that samplePdf passes to fill.
    QList<QPair<QString, QString>> out;
    const QVariantMap row = sampleCheque();
    for (const auto& [memo, column] : bodyMemos() + stubMemos())
        out << qMakePair(memo, row.value(column).toString());
    out << qMakePair(u"cje"_s, u"￥1234.50"_s) << qMakePair(u"mm"_s, u"8866"_s);
    return out;
}

report::Template shipped(const QString& key)
{
    report::Template t;
    QString error;
    // A template that fails to load ends the whole test run through qFatal with the loader's
    // message, not just the current test.
    if (!report::loadTemplate(datafolder::defaultFile(key + u".fr3"_s), &t, &error))
        qFatal("%s", qPrintable(error));
    return t;
}

// The PDF of the sample cheque through a shipped template.
QString samplePdf(const QTemporaryDir& dir, const Layout& layout, QPointF offsetMm = {})
{
    report::Report r;
    r.setTemplate(shipped(layout.key));
    // The layout's own stub mode decides whether the stub memos are filled, so the PDF shows
    // exactly what that layout prints.
    fill(r, sampleCheque(), u"8866"_s, layout.stub);
    const report::PreparedReport pages = r.prepare();
    const QString file = dir.filePath(layout.key + u".pdf"_s);
    // As the preview prints: the page at its size, the printer's offset applied.
    QPdfWriter writer(file);
    // At 1200 dpi one device pixel is 25.4 / 1200 ≈ 0.021 mm, well inside the 0.2 mm that
    // printFidelity allows.
    writer.setResolution(1200);
    // The page size is set before the QPainter exists, because beginning the painter starts the
    // PDF's first page with the layout then in force.
    report::setupPagedDevice(writer, pages.pages.first());
    QPainter painter(&writer);
    report::paintPage(painter, pages.pages.first(), writer.resolution(), offsetMm);
    // Ending the painter finishes the file, so it is complete before pdftotext reads it.
    painter.end();
    return file;
}

} // namespace

// Qt Test runs the private slots in order, feeding each slot the rows of the _data slot of the
// same name.
class TestCheques : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("written");
        // The expected six strings are year, month and day in capitals, then in figures with month
        // and day in two digits. Months 01, 02 and 10 and days 01, 09, 20 and 30 take a leading 零
        // in capitals; months 03 and 09 and days 11, 13 and 31 do not.
        QTest::newRow("2009-03-13") << QDate(2009, 3, 13)
                                    << QStringList{u"贰零零玖"_s, u"叁"_s, u"壹拾叁"_s, u"2009"_s, u"03"_s, u"13"_s};
        QTest::newRow("2010-10-20") << QDate(2010, 10, 20) << QStringList{u"贰零壹零"_s, u"零壹拾"_s, u"零贰拾"_s,
                                                                          u"2010"_s,     u"10"_s,     u"20"_s};
        QTest::newRow("2012-02-01") << QDate(2012, 2, 1)
                                    << QStringList{u"贰零壹贰"_s, u"零贰"_s, u"零壹"_s, u"2012"_s, u"02"_s, u"01"_s};
        QTest::newRow("January 30th") << QDate(2013, 1, 30) << QStringList{u"贰零壹叁"_s, u"零壹"_s, u"零叁拾"_s,
                                                                           u"2013"_s,     u"01"_s,   u"30"_s};
        QTest::newRow("December 31st") << QDate(2013, 12, 31) << QStringList{u"贰零壹叁"_s, u"壹拾贰"_s, u"叁拾壹"_s,
                                                                             u"2013"_s,     u"12"_s,     u"31"_s};
        QTest::newRow("November 11th") << QDate(2013, 11, 11) << QStringList{u"贰零壹叁"_s, u"壹拾壹"_s, u"壹拾壹"_s,
                                                                             u"2013"_s,     u"11"_s,     u"11"_s};
        QTest::newRow("September 9th") << QDate(2013, 9, 9)
                                       << QStringList{u"贰零壹叁"_s, u"玖"_s, u"零玖"_s, u"2013"_s, u"09"_s, u"09"_s};
    }
    void dates()
    {
        QFETCH(QDate, date);
        QFETCH(QStringList, written);
        const ChequeDate d = chequeDate(date);
        QCOMPARE((QStringList{d.yearCaps, d.monthCaps, d.dayCaps, d.year, d.month, d.day}), written);
    }

    void amounts_data()
    {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("stub");
        // digits gives the sign, then the yuan figures and two figures for jiao and fen with no
        // point: 0.05 gives ￥005 and 1 euro gives EUR100. The stub keeps two decimals. The sign
        // follows the currency; a missing amount or a currency outside the four listed gives empty
        // text for both.
        QTest::newRow("1234.5") << QVariant(1234.5) << u"人民币"_s << u"￥123450"_s << u"￥1234.50"_s;
        QTest::newRow("0.05") << QVariant(0.05) << u"人民币"_s << u"￥005"_s << u"￥0.05"_s;
        QTest::newRow("dollars") << QVariant(100) << u"美元"_s << u"USD10000"_s << u"USD100.00"_s;
        QTest::newRow("Hong Kong") << QVariant(8.8) << u"港币"_s << u"HKD880"_s << u"HKD8.80"_s;
        QTest::newRow("euro") << QVariant(1) << u"欧元"_s << u"EUR100"_s << u"EUR1.00"_s;
        QTest::newRow("15 figures at most")
            << QVariant(1234567890123.45) << u"人民币"_s << u"￥123456789012345"_s << u"￥1234567890123.45"_s;
        QTest::newRow("no amount") << QVariant() << u"人民币"_s << QString() << QString();
        QTest::newRow("other currency") << QVariant(5) << u"日元"_s << QString() << QString();
    }
    void amounts()
    {
        QFETCH(QVariant, amount);
        QFETCH(QString, currency);
        QFETCH(QString, digits);
        QFETCH(QString, stub);
        QCOMPARE(digitBoxAmount(amount, currency), digits);
        QCOMPARE(stubAmount(amount, currency), stub);
    }

    // A stub-less print leaves the stub memos as the template has them; a
    // template that lacks a memo is filled where it can and gains nothing.
    void fillFollowsTheMode()
    {
        report::Template t = shipped(u"gsxjhd"_s);
        // Puts a sentinel text into every stub memo and into cje, so that a memo fill leaves alone
        // keeps it; yt is then removed to give a template lacking a memo.
        for (const auto& [memo, column] : stubMemos())
            t.findObject(memo)->text = u"原样"_s;
        t.findObject(u"cje"_s)->text = u"原样"_s;
        QVector<report::ReportObject>& objects = t.bands.first().objects;
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [](const report::ReportObject& o) { return o.name == u"yt"_s; }),
                      objects.end());
        // Without a stub, the stub memos and cje keep the sentinel, while the body's jexx gets the
        // digit-box text of 1234.5 and mm the 8866 given.
        report::Report noStub;
        noStub.setTemplate(t);
        fill(noStub, sampleCheque(), u"8866"_s, false);
        for (const auto& [memo, column] : stubMemos())
            QCOMPARE(noStub.templ().findObject(memo)->text, u"原样"_s);
        QCOMPARE(noStub.templ().findObject(u"cje"_s)->text, u"原样"_s);
        QCOMPARE(noStub.templ().findObject(u"jexx"_s)->text, u"￥123450"_s);
        QCOMPARE(noStub.templ().findObject(u"mm"_s)->text, u"8866"_s);
        QVERIFY(!noStub.templ().findObject(u"yt"_s));
        // With a stub and an empty mm text, cgyx and cje are filled as well, and yt stays absent:
        // fill never adds an object the template lacks.
        report::Report withStub;
        withStub.setTemplate(t);
        fill(withStub, sampleCheque(), {}, true);
        QCOMPARE(withStub.templ().findObject(u"cgyx"_s)->text, u"工行存根"_s);
        QCOMPARE(withStub.templ().findObject(u"cje"_s)->text, u"￥1234.50"_s);
        QVERIFY(!withStub.templ().findObject(u"yt"_s));
    }

    // The shipped templates: 180 × 80 mm across, the same form turned onto a
    // portrait 80 × 180 mm sheet lengthwise; the memos at the form's places,
    // the stub's only with a stub; a non-printing picture of the form.
    void shippedTemplates_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stub");
        QTest::addColumn<QSizeF>("sheet");
        QTest::newRow("gsxjhd") << u"gsxjhd"_s << true << QSizeF(180, 80);
        QTest::newRow("gsxjzd") << u"gsxjzd"_s << true << QSizeF(80, 180);
        QTest::newRow("wcgzphd") << u"wcgzphd"_s << false << QSizeF(180, 80);
        QTest::newRow("wcgzpzd") << u"wcgzpzd"_s << false << QSizeF(80, 180);
    }
    void shippedTemplates()
    {
        QFETCH(QString, key);
        QFETCH(bool, stub);
        QFETCH(QSizeF, sheet);
        const Layout* layout = layoutByKey(key);
        QVERIFY(layout);
        QCOMPARE(layout->stub, stub);
        const report::Template t = shipped(key);
        QVERIFY(!t.background.isNull());
        for (const MemoPlace& place : formPlaces()) {
            const report::ReportObject* o = t.findObject(place.memo);
            // A memo must exist exactly when the layout has a stub or the place is not a stub
            // place, and then sit at the place's rectangle in mm.
            QCOMPARE(o != nullptr, stub || !place.stub);
            if (o)
                QCOMPARE(QRectF(o->x, o->y, o->width, o->height), place.mm);
        }
        report::Report r;
        r.setTemplate(t);
        fill(r, sampleCheque(), u"8866"_s, stub);
        const report::PreparedReport pages = r.prepare();
        QCOMPARE(pages.pageCount(), 1);
        const report::PreparedPage& page = pages.pages.first();
        // Prepared sizes are in hundredths of a mm: the 180 × 80 mm sheet has width 18000 and
        // height 8000.
        QCOMPARE(QSizeF(page.width / 100.0, page.height / 100.0), sheet);
        // Each figure of jexx in one digit cell, the last in the 分 cell.
        const QRectF cells = digitCellsBox();
        QList<int> used;
        for (const report::Primitive& p : page.items) {
            if (p.name != u"jexx"_s)
                continue;
            const double centre = (p.rect.x() + p.rect.width() / 2.0) / 100.0;
            // A figure's cell is the distance of its centre from the left of the digit cells
            // divided by kDigitCellWidth, rounded down; its centre must then lie within 0.01 mm of
            // that cell's middle.
            const int cell = static_cast<int>((centre - cells.left()) / kDigitCellWidth);
            QVERIFY(cell >= 0 && cell < kDigitCells);
            QVERIFY(qAbs(centre - (cells.left() + (cell + 0.5) * kDigitCellWidth)) < 0.01);
            used << cell;
        }
        // The seven characters of ￥123450 end in the fen cell 10 and so start with the sign in
        // cell 4; the comparison also needs the jexx primitives in left-to-right order.
        QCOMPARE(used, (QList<int>{4, 5, 6, 7, 8, 9, 10})); // ￥ 1 2 3 4 5 0
    }

    // Read back from the PDF, each memo's text lies within 0.2 mm of where
    // the template puts it (left-aligned texts from the memo's inner edge,
    // centred ones about its centre, each figure of jexx in its cell); a
    // printer's offset moves every text by that offset.
    void printFidelity_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QPointF>("offset");
        QTest::newRow("across") << u"gsxjhd"_s << QPointF();
        QTest::newRow("across, printer offset") << u"gsxjhd"_s << QPointF(1.5, -2);
        QTest::newRow("lengthwise") << u"gsxjzd"_s << QPointF();
        QTest::newRow("lengthwise, printer offset") << u"gsxjzd"_s << QPointF(-1, 2.5);
    }
    void printFidelity()
    {
        QFETCH(QString, key);
        QFETCH(QPointF, offset);
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        QTemporaryDir dir;
        const Layout* layout = layoutByKey(key);
        const report::Template tpl = shipped(key);
        // A lengthwise template marks its page as turned; onSheet then maps form points onto the
        // portrait sheet.
        const bool turned = tpl.page.turned;
        const QList<Word> words = pdfWords(samplePdf(dir, *layout, offset));
        // A point of the form on the sheet: turned a quarter clockwise, the
        // form's left edge along the sheet's right edge.
        auto onSheet = [&](QPointF p) {
            // Turning sends form point (x, y) to (kFormHeight − y, x). If kFormHeight is 80, the
            // form point (20, 10) lands at (70, 20). The printer's offset is added after turning,
            // so it is in sheet coordinates.
            const QPointF s = turned ? QPointF(kFormHeight - p.y(), p.x()) : p;
            return s + offset;
        };
        for (const auto& [memo, text] : expectedTexts()) {
            const report::ReportObject* o = tpl.findObject(memo);
            QVERIFY2(o, qPrintable(memo));
            // The anchor is the memo's centre for centred memos, otherwise 0.5 mm inside its left
            // edge, taken as where left-aligned text starts; vertically it is always the memo's
            // middle.
            const double x = o->hAlign == report::HAlign::Center ? o->x + o->width / 2 : o->x + 0.5;
            const QPointF expected = onSheet(QPointF(x, o->y + o->height / 2));
            // A text that pdftotext splits into several words has no exact match here, and the
            // check fails for it.
            const Word* w = findWord(words, text, expected);
            QVERIFY2(w, qPrintable(memo + u": "_s + text));
            // Turned, the text runs down the sheet: its start is the top.
            const QPointF got = turned
                                    ? QPointF(w->mm.center().x(),
                                              o->hAlign == report::HAlign::Center ? w->mm.center().y() : w->mm.top())
                                    : QPointF(o->hAlign == report::HAlign::Center ? w->mm.center().x() : w->mm.left(),
                                              w->mm.center().y());
            QVERIFY2(qAbs(got.x() - expected.x()) < 0.2 && qAbs(got.y() - expected.y()) < 0.2,
                     qPrintable(u"%1 at %2,%3, expected %4,%5"_s.arg(memo)
                                    .arg(got.x())
                                    .arg(got.y())
                                    .arg(expected.x())
                                    .arg(expected.y())));
        }
        // The figures of the amount, each centred in its digit cell.
        const QRectF cells = digitCellsBox();
        // Each figure of 123450 must come back as its own one-character word, and exactly six of
        // them: any other lone digit on the page breaks the count.
        const QString figures = u"123450"_s;
        QList<const Word*> digits;
        for (const Word& w : words)
            if (w.text.size() == 1 && figures.contains(w.text))
                digits << &w;
        QCOMPARE(digits.size(), figures.size());
        for (int i = 0; i < figures.size(); ++i) {
            // Figure i belongs to cell i + 5, since the sign takes cell 4; only the coordinate
            // along the text's direction is checked, and the digits are taken in the order
            // pdftotext lists them.
            const QPointF cellCentre = onSheet(QPointF(cells.left() + (i + 5.5) * kDigitCellWidth, cells.center().y()));
            const Word* w = digits.at(i);
            const QPointF c = w->mm.center();
            QVERIFY2(qAbs((turned ? c.y() : c.x()) - (turned ? cellCentre.y() : cellCentre.x())) < 0.2,
                     qPrintable(w->text));
        }
    }

    // The admin tool prints a stored cheque in the mode of its template.
    void adminPdf()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        TestEnv env;
        const qint64 id = ChequeRegister(env.db()).save(sampleCheque());
        QVERIFY(id > 0);
        const auto stored = ChequeRegister(env.db()).row(id);
        QCOMPARE(stored->value(u"金额大写"_s).toString(), AmountInCapitals(1234.5));
        // gsxjhd has a stub and wcgzphd does not: the body's 工商银行 must print in both, the stub's
        // 工行存根 only in gsxjhd.
        for (const QString& key : {u"gsxjhd"_s, u"wcgzphd"_s}) {
            const QString out = env.dir() + u"/"_s + key + u".pdf"_s;
            const auto r = admintool::admin(
                QStringList{u"pdf"_s} + env.adminDatabaseArgs() +
                QStringList{u"--cheque"_s, QString::number(id), u"--template"_s, key, u"--out"_s, out});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            const QString text = run(u"pdftotext"_s, {out, u"-"_s});
            QVERIFY(text.contains(u"工商银行"_s));
            // The stub is printed only by the layout with a stub.
            QCOMPARE(text.contains(u"工行存根"_s), key == u"gsxjhd"_s);
        }
        const auto missing = admintool::admin(
            QStringList{u"pdf"_s} + env.adminDatabaseArgs() +
            QStringList{u"--cheque"_s, u"999"_s, u"--template"_s, u"gsxjhd"_s, u"--out"_s, env.dir() + u"/x.pdf"_s});
        // Cheque 999 is not in the fresh database, so the tool must end with code 1, not crash
        // (-1) or succeed.
        QCOMPARE(missing.code, 1);

        // A shop's template that cannot be laid out is refused in words.
        QFile tpl(env.dir() + u"/gsxjhd.fr3"_s);
        // A copy of gsxjhd.fr3 must already be in the test folder: a missing file would open empty
        // and the check on first fails.
        QVERIFY(tpl.open(QIODevice::ReadWrite));
        QString text = QString::fromUtf8(tpl.readAll());
        const int first = text.indexOf(u"<object "_s);
        QVERIFY(first > 0);
        // Inserts before the first object a text memo whose expression nests 1 in 300 pairs of
        // parentheses; the tool must then exit with 1 and an error containing 嵌套 instead of
        // crashing.
        text.insert(first, u"<object kind=\"Text\" name=\"deep\" x=\"0\" y=\"0\" w=\"10\" h=\"5\"><text>["_s +
                               QString(300, u'(') + u"1"_s + QString(300, u')') + u"]</text></object>"_s);
        // Truncates before writing, so the new text replaces the old file instead of following it.
        tpl.resize(0);
        tpl.write(text.toUtf8());
        tpl.close();
        const auto deep = admintool::admin(QStringList{u"pdf"_s} + env.adminDatabaseArgs() +
                                           QStringList{u"--cheque"_s, QString::number(id), u"--template"_s, u"gsxjhd"_s,
                                                       u"--out"_s, env.dir() + u"/deep.pdf"_s});
        QCOMPARE(deep.code, 1);
        QVERIFY2(deep.err.contains(u"嵌套"_s), qPrintable(deep.err));
    }
};

// Builds the application object Qt Test needs and runs every private slot; the moc include
// supplies the meta-object code of the Q_OBJECT class declared in this file.
QTEST_MAIN(TestCheques)
#include "test_cheques.moc"
