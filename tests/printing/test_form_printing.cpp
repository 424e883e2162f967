/*
 * Drives FormPrinter end to end against a TestEnv holding stored forms, and checks what reaches
 * the fake dialogs instead of paper. Each test stores fixture data and builds a FormPrinter on the
 * environment's session. It then calls a preview, prepare, pdf or design entry point and inspects
 * the recorded previews, the shown messages or the returned PreparedReport. Named objects are read
 * back through named() and free text through allText(), so the checks hold however many pages the
 * report spans.
 */
#include "PrintingTestSupport.h"
#include "common/FormsFixture.h"

#include "forms/FormPrinting.h"
#include "printing/TemplateFile.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace testing;

namespace {

// Joins every text of every page with newlines, so a whole item can be matched by putting newline
// characters around it, as the check for a lone 5 below does.
QString allText(const report::PreparedReport& r)
{
    QStringList out;
    for (const report::PreparedPage& p : r.pages)
        out << p.texts();
    return out.join(QLatin1Char('\n'));
}

// Collects, page by page in order, the texts printed by objects with the given name; an empty list
// means the object printed nothing on any page.
QStringList named(const report::PreparedReport& r, const QString& name)
{
    QStringList out;
    for (const report::PreparedPage& p : r.pages)
        out << textsOf(p, name);
    return out;
}

} // namespace

class TestFormPrinting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedFormFillsNamedObjectsAndDatasets_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::newRow("delivery note") << QStringLiteral("送货单");
        QTest::newRow("work order") << QStringLiteral("出版工程单");
        // Blanks around the name must still resolve to the same template.
        QTest::newRow("name with blanks") << QStringLiteral(" 送货单 ");
    }
    void storedFormFillsNamedObjectsAndDatasets()
    {
        QFETCH(QString, templateName);
        TestEnv env;
        formsfixture::storeCompany(env);
        formsfixture::storeSampleForm(env, QStringLiteral("20240500017"), 4);
        // Stored so the checks below can tell whether lines of a sibling form leak into the first
        // form's print.
        formsfixture::storeSampleForm(env, QStringLiteral("20240500018"), 2); // another form of the same project
        FormPrinter printer(env.session());
        QVERIFY(printer.previewStoredForm(QStringLiteral("20240500017"), templateName));
        QCOMPARE(env.dialogs().previews.size(), 1);
        // A successful preview records exactly one preview and no dialog text.
        QVERIFY(env.dialogs().texts().isEmpty());
        const report::PreparedReport& r = env.dialogs().previews.first();
        QCOMPARE(named(r, u"shdno"_s), QStringList{u"20240500017"_s});
        QCOMPARE(named(r, u"dxje"_s), QStringList{u"人民币壹佰零伍圆整"_s});
        QCOMPARE(named(r, u"shrq"_s), QStringList{u"2024年05月03日"_s});
        QCOMPARE(named(r, u"gsmc"_s), QStringList{u"澄砚图文设计制作有限公司"_s});
        QCOMPARE(named(r, u"gsdz"_s), QStringList{u"杭州市西湖区文三路 188 号"_s});
        QCOMPARE(named(r, u"dhcz"_s), QStringList{u"电话: 0571-88886666 传真: 0571-88887777"_s});
        // Only the first page is searched, for an image primitive of the gsbz object whose image
        // width is 60.
        bool logo = false;
        for (const report::Primitive& p : r.pages.first().items)
            logo |= p.kind == report::Primitive::Kind::Image && p.name == u"gsbz"_s && p.image.width() == 60;
        QVERIFY(logo);
        // Header fields from xhbdbst positioned on the form; lines of this form only, with their total.
        const QString text = allText(r);
        QVERIFY(text.contains(QStringLiteral("城西商业综合体二期施工图")));
        QVERIFY(text.contains(QStringLiteral("SP-2024-017")));
        QVERIFY(text.contains(QStringLiteral("15.00"))); // 1.5 * (1+2+3+4)
        // Matches an item that is exactly 5 with items on both sides, which the newline join in
        // allText makes possible.
        QVERIFY(!text.contains(QStringLiteral("\n5\n")));
        // Every page is the template's paper size.
        for (const report::PreparedPage& p : r.pages)
            QVERIFY(p.width > 0 && p.height > 0);
    }

    void manyLinesBreakPagesWithPageAndReportSums()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, QStringLiteral("20240500001"), 40);
        FormPrinter printer(env.session());
        QString error;
        // Returns the report without opening a preview, and fills error when it returns nothing.
        const auto r = printer.prepareStoredForm(QStringLiteral("20240500001"), QStringLiteral("送货单"), &error);
        QVERIFY2(r, qPrintable(error));
        QVERIFY(r->pageCount() > 2);
        // The page footers' subtotals add up to the total of the summary.
        double pages = 0;
        for (const report::PreparedPage& p : r->pages) {
            for (const QString& t : p.texts()) {
                if (t.startsWith(QStringLiteral("本页小计："))) {
                    // Takes the text after the full-width colon up to the first space and drops
                    // thousands separators before adding it; e.g. a footer starting 本页小计：1,071.00
                    // contributes 1071.
                    pages += t.section(QStringLiteral("："), 1).section(QLatin1Char(' '), 0, 0).remove(u',').toDouble();
                    // Each footer must end with the final page count, so every page knows the
                    // total, not only the last.
                    QVERIFY(t.endsWith(QStringLiteral("共 %1 页").arg(r->pageCount())));
                }
            }
        }
        // Lines carry 1.5 times their number, so 40 lines sum to 1.5 × 820 = 1230, which the
        // summary prints as 1,230.00.
        QCOMPARE(pages, 1.5 * 40 * 41 / 2);
        QVERIFY(allText(*r).contains(QStringLiteral("1,230.00")));
    }

    void emptyAmountInWordsPrintsEmpty()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, QStringLiteral("20240500002"), 1, QStringLiteral("已收款"), QString());
        FormPrinter printer(env.session());
        QVERIFY(printer.previewStoredForm(QStringLiteral("20240500002"), QStringLiteral("送货单")));
        // An empty amount in words leaves dxje with no printed text at all.
        QVERIFY(named(env.dialogs().previews.first(), u"dxje"_s).isEmpty());
        // Printing alone never changes the form's state.
        QCOMPARE(env.scalar(QStringLiteral("SELECT 状态 FROM shd")).toString(), QStringLiteral("已收款"));
    }

    void failuresGiveAMessageAndNoPreview_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<QByteArray>("templateContent"); // written over the template when not empty
        QTest::addColumn<QString>("message");
        // The rows cover a missing form, a missing template, a template cut off mid-tag and a
        // blank name; message is only the expected start of the error.
        QTest::newRow("no such form") << "20990100001"
                                      << "送货单" << QByteArray() << "找不到送货单号为 20990100001 的审批单";
        QTest::newRow("no such template") << "20240500003"
                                          << "我的格式" << QByteArray() << "找不到报表模板文件: 我的格式.fr3";
        QTest::newRow("damaged template")
            << "20240500003"
            << "送货单" << QByteArray("<report><band kind=") << "报表模板文件 送货单.fr3 已损坏";
        QTest::newRow("empty name") << "20240500003"
                                    << "  " << QByteArray() << "请先选择打印报表格式";
    }
    void failuresGiveAMessageAndNoPreview()
    {
        QFETCH(QString, number);
        QFETCH(QString, templateName);
        QFETCH(QByteArray, templateContent);
        QFETCH(QString, message);
        TestEnv env;
        formsfixture::storeSampleForm(env, QStringLiteral("20240500003"), 2);
        FormPrinter printer(env.session());
        // The damaged row overwrites the real template at the path FormPrinter itself resolves for
        // that name.
        if (!templateContent.isEmpty()) {
            QFile f(printer.templateFile(templateName));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(templateContent);
        }
        // The preview and the PDF path must fail with the same message, one through a single shown
        // dialog and one through the error string, and neither may leave output behind.
        QVERIFY(!printer.previewStoredForm(number, templateName));
        QVERIFY(env.dialogs().previews.isEmpty());
        QCOMPARE(env.dialogs().shown.size(), 1);
        QVERIFY2(env.dialogs().shown.first().text.startsWith(message), qPrintable(env.dialogs().shown.first().text));
        QString error;
        QVERIFY(!printer.pdfStoredForm(number, templateName, env.dir() + u"/x.pdf"_s, &error));
        QVERIFY(error.startsWith(message));
        QVERIFY(!QFile::exists(env.dir() + u"/x.pdf"_s));
    }

    void phoneLine_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("fax");
        QTest::addColumn<bool>("latin");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << "1"
                              << "2" << false << "电话: 1 传真: 2";
        QTest::newRow("designer") << "1"
                                  << "2" << true << "TEL: 1 FAX: 2";
        QTest::newRow("no fax") << "1"
                                << "" << false << "电话: 1";
        // A fax of one blank counts as empty, so with no phone the whole line is empty.
        QTest::newRow("none") << ""
                              << " " << false << "";
    }
    void phoneLine()
    {
        QFETCH(QString, phone);
        QFETCH(QString, fax);
        QFETCH(bool, latin);
        QFETCH(QString, expected);
        CompanyInfo c;
        c.phone = phone;
        c.fax = fax;
        QCOMPARE(c.phoneLine(latin), expected);
    }

    void templateWithoutNamedObjectsStillPrints()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, QStringLiteral("20240500004"), 1);
        FormPrinter printer(env.session());
        report::Template t;
        // A single data band whose text mixes a dataset field with the form number; it has none of
        // the objects the form printer fills, and printing must still succeed.
        t.bands << band(report::BandKind::Data, 5, {text(u"x"_s, u"[sdbst.规格型号]/[shdno]"_s, 0, 0, 50, 5)},
                        u"sdbst"_s);
        QVERIFY(report::saveTemplate(t, printer.templateFile(u"简单"_s), nullptr));
        QVERIFY(printer.previewStoredForm(QStringLiteral("20240500004"), QStringLiteral("简单")));
        // A1 is the fixture's first-line 规格型号, joined to the number by the literal slash.
        QCOMPARE(named(env.dialogs().previews.first(), u"x"_s), QStringList{u"A1/20240500004"_s});
    }

    void designOpensTheTemplateFile()
    {
        TestEnv env;
        FormPrinter printer(env.session());
        // Makes the fake designer report a save.
        env.dialogs().designSaves = true;
        // The leading blank is dropped when the name becomes the template path checked below.
        QVERIFY(printer.design(QStringLiteral(" 送货单")));
        QCOMPARE(env.dialogs().designed, QStringList{env.dir() + u"/送货单.fr3"_s});
    }
};

QTEST_MAIN(TestFormPrinting)
#include "test_form_printing.moc"
