/*
 * Drives ReportOutput over queries built from the report descriptions and checks the results a
 * user would get. One case prints 60 forms to PDF and reads each page back with pdftotext,
 * checking row numbering, page subtotals and the grand total. The export cases change a copy of a
 * description as a window would, export a sheet and compare every cell. The remaining cases check
 * the templates a new data folder holds and how prepare reacts to a missing, damaged or incomplete
 * template. Each case builds its ReportQuery first, then hands the same filter to ReportOutput.
 */
#include "ReportsFixture.h"
#include "common/WorkbookRows.h"

#include "printing/TemplateFile.h"
#include "reports/ReportDescription.h"
#include "reports/ReportOutput.h"
#include "reports/ReportQuery.h"
#include "spreadsheet/SheetReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace reports;

namespace {

const ReportDescription& description(const QString& name)
{
    return *findReport(name);
}

// The last field, 2024-05-20, is the date titles take their year and month from, so titles read
// 2024年5月 whatever the boxes hold.
ReportFilter may(const QString& category = {})
{
    return {u"2024/5/1"_s, u"2024/5/31"_s, category, {}, QDate(2024, 5, 20)};
}

// Passing one number to both -f and -l extracts that page alone. -layout keeps a table row on one
// text line, so the patterns below can match line by line. A page past the end yields empty text.
QString pdfText(const QString& pdf, int page)
{
    QProcess p;
    p.start(u"pdftotext"_s,
            {u"-layout"_s, u"-f"_s, QString::number(page), u"-l"_s, QString::number(page), pdf, u"-"_s});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Drops thousands separators, so 2,287.50 reads as 2287.5.
double amount(const QString& text)
{
    return QString(text).remove(u',').toDouble();
}

} // namespace

class TestReportOutput : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A statement of 60 forms through its default template: every row once,
    // each page's sum of its own rows, the total of all.
    void statementThroughItsPdf()
    {
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        TestEnv env;
        double all = 0;
        // Numbers run from 20240500001 to 20240500060, with arg padding 7 to 00007. The amounts, i
        // × 1.25, sum to 1.25 × 1830 = 2287.5. The days, 1 + i % 28, stay within May 1 to 28,
        // inside may().
        for (int i = 1; i <= 60; ++i) {
            const double a = i * 1.25;
            all += a;
            reportsfixture::addReportForm(env, u"202405%1"_s.arg(i, 5, 10, QLatin1Char('0')), u"出版类"_s,
                                          QDate(2024, 5, 1 + i % 28), u"设计一所"_s, a);
        }
        const ReportQuery q = ReportQuery::build(env.db().dialect(), description(u"出版对账单"_s), may());
        const QString pdf = env.dir() + u"/statement.pdf"_s;
        QString error;
        QVERIFY2(ReportOutput(env.db(), env.dir()).writePdf(q, may(), pdf, &error), qPrintable(error));

        // A row holds its sequence number, a May date, an 11-digit form number and, last, an
        // amount with two decimals.
        const QRegularExpression row(uR"(^\s*(\d+)\s+2024年05月\d\d日\s+(\d{11})\s.*\s([\d,]+\.\d\d)(?:\s|$))"_s);
        const QRegularExpression pageSum(uR"(本页小计\s+金额：([\d,]+\.\d\d))"_s);
        // The pattern allows blanks between 合 and 计.
        const QRegularExpression total(uR"(合\s+计\s+([\d,]+\.\d\d))"_s);
        int rows = 0;
        int pages = 0;
        // Starts at -1 so that a PDF with no total line fails the last comparison.
        double totalShown = -1;
        // Pages are read until pdftotext returns blank text.
        for (int page = 1;; ++page) {
            const QString text = pdfText(pdf, page);
            if (text.trimmed().isEmpty())
                break;
            ++pages;
            QVERIFY(text.contains(u"出版对账单"_s) || page > 1);
            double onPage = 0;
            for (const QString& line : text.split(u'\n')) {
                const auto m = row.match(line);
                if (m.hasMatch()) {
                    ++rows;
                    // Sequence numbers must run on across pages and never restart at 1.
                    QCOMPARE(m.captured(1).toInt(), rows);
                    onPage += amount(m.captured(3));
                }
                if (const auto t = total.match(line); t.hasMatch())
                    totalShown = amount(t.captured(1));
            }
            const auto s = pageSum.match(text);
            QVERIFY2(s.hasMatch(), qPrintable(text));
            // The exact comparison holds because every amount is a multiple of 0.25, which doubles
            // add without rounding.
            QCOMPARE(amount(s.captured(1)), onPage);
        }
        // The 60 rows must not fit on one page, so subtotals are tested on at least two pages.
        QVERIFY(pages >= 2);
        QCOMPARE(rows, 60);
        QCOMPARE(totalShown, all);
        // The titles set before the preview.
        QVERIFY(pdfText(pdf, 1).contains(QRegularExpression(u"2024\\s*年\\s*5\\s*月"_s)));
    }

    void exportsReadBack_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("retitle"); // a column title changed for the case: field=title
        QTest::addColumn<QString>("hide");    // a column hidden for the case
        QTest::addColumn<QList<QStringList>>("sheet");
        const QStringList statementTitles{u"日期"_s,     u"送货单号"_s, u"工程名称"_s, u"工程阶段"_s,
                                          u"出版性质"_s, u"金额"_s,     u"经办人"_s,   u"备注"_s};
        // Expected rows stop at their last filled cell; 工程阶段 and 出版性质 are empty in the fixture.
        QTest::newRow("statement: title in C1, amounts as shown")
            << u"出版对账单"_s << QString() << QString()
            << QList<QStringList>{{{}, {}, u"2024年5月出版对账单"_s},
                                  statementTitles,
                                  {u"2024年05月01日"_s, u"20240500001"_s, u"工程051"_s, {}, {}, u"10.00"_s},
                                  {u"2024年05月15日"_s, u"20240500002"_s, u"工程052"_s, {}, {}, u"20.00"_s},
                                  {u"2024年05月31日"_s, u"20240500003"_s, u"工程053"_s, {}, {}, u"5.00"_s}};
        QTest::newRow("hidden column leaves no gap, blanks removed from titles")
            << u"出版对账单"_s << u"工程名称=工 程　名称 "_s << u"工程阶段"_s
            << QList<QStringList>{
                   {{}, {}, u"2024年5月出版对账单"_s},
                   {u"日期"_s, u"送货单号"_s, u"工程名称"_s, u"出版性质"_s, u"金额"_s, u"经办人"_s, u"备注"_s},
                   {u"2024年05月01日"_s, u"20240500001"_s, u"工程051"_s, {}, u"10.00"_s},
                   {u"2024年05月15日"_s, u"20240500002"_s, u"工程052"_s, {}, u"20.00"_s},
                   {u"2024年05月31日"_s, u"20240500003"_s, u"工程053"_s, {}, u"5.00"_s}};
        // Form 20240500001 has a 完成日期, but it does not appear. Form 20240500003 has no department,
        // so its row ends at the project name.
        QTest::newRow("project statistics: hidden 完成日期 not exported")
            << u"项目出版统计表"_s << QString() << QString()
            << QList<QStringList>{{{}, {}, u"2024年5月项目出版统计表"_s},
                                  {u"日期"_s, u"项目编号"_s, u"工程编号"_s, u"项目名称"_s, u"工程阶段"_s, u"专业分类"_s,
                                   u"出版批次"_s, u"出版性质"_s, u"部门"_s, u"对外份数"_s, u"委托单位"_s, u"备注"_s},
                                  {u"2024年05月01日"_s, {}, {}, u"工程051"_s, {}, {}, {}, {}, u"设计一所"_s},
                                  {u"2024年05月15日"_s, {}, {}, u"工程052"_s, {}, {}, {}, {}, u"设计二所"_s},
                                  {u"2024年05月31日"_s, {}, {}, u"工程053"_s}};
        // The category typed for this report only prefixes the title; its rows stay the May 出版类
        // forms.
        QTest::newRow("register: title in D1, 资料领用人 not exported")
            << u"出版资料发送登记表"_s << QString() << QString()
            << QList<QStringList>{{{}, {}, {}, u"出图类出版资料发送登记表"_s},
                                  {u"日期"_s, u"工程名称"_s, u"工程阶段"_s, u"专业分类"_s, u"项目经理"_s, u"对外份数"_s,
                                   u"发货方式"_s, u"快递单号"_s, u"设计份数"_s},
                                  {u"2024年05月01日"_s, u"工程051"_s},
                                  {u"2024年05月15日"_s, u"工程052"_s},
                                  {u"2024年05月31日"_s, u"工程053"_s}};
        // June's 晒图 A0 quantity of 10 lies outside may(), so A0 shows 2. Cells stay empty where a
        // method has no line of that size.
        QTest::newRow("cross table") << u"分类统计表"_s << QString() << QString()
                                     << QList<QStringList>{{{}, {}, u"2024年5月分类统计表"_s},
                                                           {u"制作方式"_s, u"A0"_s, u"A1"_s, u"A3"_s},
                                                           {u"复印"_s, {}, {}, u"5"_s},
                                                           {u"打印"_s, {}, u"4"_s},
                                                           {u"晒图"_s, u"2"_s, u"3"_s}};
    }
    void exportsReadBack()
    {
        QFETCH(QString, report);
        QFETCH(QString, retitle);
        QFETCH(QString, hide);
        QFETCH(QList<QStringList>, sheet);
        TestEnv env;
        reportsfixture::addForms(env);
        // The window's description, changed as the case says: a new window is a description.
        ReportDescription s = description(report);
        QStringList fields;
        for (ReportColumn& c : s.columns) {
            // Matching on the field plus = means a retitle for one field cannot touch another
            // field whose name merely begins the same way.
            if (!retitle.isEmpty() && retitle.startsWith(c.field + u'='))
                c.title = retitle.mid(c.field.size() + 1);
            // The exported fields are the visible ones minus the hidden one, in description order.
            if (c.visible && c.field != hide)
                fields << c.field;
        }
        // Reports with category filters get an empty box, meaning their default category. The
        // others get 出图类, which the register shows only in its title.
        const ReportFilter f = may(s.categoryFilters ? QString() : u"出图类"_s);
        const ReportQuery q = ReportQuery::build(env.db().dialect(), s, f);
        QTemporaryDir out;
        const spreadsheet::ExportResult r =
            ReportOutput(env.db(), env.dir())
                .exportSheet(q, f, out.path(), s.kind == Kind::Crosstab ? QStringList() : fields);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(workbookRows(r.file), sheet);
    }

    void emptyCrosstabExportsTheTitleAlone()
    {
        TestEnv env;
        reportsfixture::addForms(env);
        // January 2023 holds no forms, yet the title still reads May 2024, taken from the filter's
        // date.
        const ReportFilter f{u"2023/1/1"_s, u"2023/1/31"_s, {}, {}, QDate(2024, 5, 20)};
        const ReportQuery q = ReportQuery::build(env.db().dialect(), description(u"分类统计表"_s), f);
        QTemporaryDir out;
        const spreadsheet::ExportResult r = ReportOutput(env.db(), env.dir()).exportSheet(q, f, out.path());
        QVERIFY2(r.ok, qPrintable(r.error));
        // Only the title row comes back; no header row is written for the empty table.
        QCOMPARE(workbookRows(r.file), (QList<QStringList>{{{}, {}, u"2024年5月分类统计表"_s}}));
    }

    // A new data folder holds every report's template, with the named texts
    // the window sets and a data band over the window's dataset.
    void newDataFolderHasEveryTemplate()
    {
        TestEnv env;
        for (const ReportDescription* s : namedReports()) {
            if (s->templateName.isEmpty())
                continue; // exported only
            report::Template tpl;
            QString error;
            QVERIFY2(report::loadTemplate(QDir(env.dir()).filePath(s->templateName), &tpl, &error), qPrintable(error));
            for (const auto& text : s->texts)
                QVERIFY2(tpl.findObject(text.first), qPrintable(s->templateName + u" "_s + text.first));
            bool band = false;
            for (const report::Band& b : tpl.bands)
                band = band || (b.kind == report::BandKind::Data && b.dataset == s->datasetName);
            QVERIFY2(band, qPrintable(s->templateName));
            // Every template is on 210 by 297 paper, the A4 size.
            QCOMPARE(tpl.page.paperWidth, 210.0);
            QCOMPARE(tpl.page.paperHeight, 297.0);
        }
    }

    void templates_data()
    {
        QTest::addColumn<QByteArray>("content"); // the data folder's file; "-" none
        QTest::addColumn<bool>("prints");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("fileKept");
        // With no file present, prepare copies the default in and prints, so the file exists
        // afterwards.
        QTest::newRow("missing: the default is copied on first use") << QByteArray("-") << true << QString() << false;
        QTest::newRow("damaged: clear message, no print")
            << QByteArray("<report><band") << false << u"出版对账单.fr3"_s << true;
        // This template is well-formed and has a data band, but it lacks the yedit object, so the
        // error names it.
        QTest::newRow("without the title object: clear message")
            << QByteArray("<?xml version=\"1.0\"?><report version=\"1\"><page width=\"210\" height=\"297\"/>"
                          "<band kind=\"Data\" height=\"6\" name=\"d\" dataset=\"cbdzdbdst\"/></report>")
            << false << u"yedit"_s << true;
    }
    void templates()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, prints);
        QFETCH(QString, message);
        QFETCH(bool, fileKept);
        TestEnv env;
        reportsfixture::addForms(env);
        const QString file = QDir(env.dir()).filePath(u"出版对账单.fr3"_s);
        // The file is removed first so each case starts from exactly the content given.
        QFile::remove(file);
        if (content != "-") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const ReportQuery q = ReportQuery::build(env.db().dialect(), description(u"出版对账单"_s), may());
        QString error;
        const auto pages = ReportOutput(env.db(), env.dir()).prepare(q, may(), &error);
        QCOMPARE(bool(pages), prints);
        // An empty message matches any error text, so the printing cases check nothing here.
        QVERIFY2(error.contains(message), qPrintable(error));
        if (fileKept) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), content); // the shop's file is never replaced
        } else {
            QVERIFY(QFile::exists(file));
        }
    }
};

QTEST_MAIN(TestReportOutput)
#include "test_report_output.moc"
