/*
 * Checks that a template saved by saveTemplate loads back whole with loadTemplate, that the
 * default templates in the data folder load with their named objects, and that damaged or missing
 * files are refused with a message naming the file. sample() builds a template with many fields
 * set away from their defaults: page, background image, text styling, a picture, a barcode, a
 * line, band columns and a group band. Comparing serializeTemplate of the loaded and the original
 * template checks every written field at once. The spot checks after it catch a field that saving
 * and serializing would both drop in the same way.
 */
#include "printing/TemplateFile.h"
#include "session/DataFolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace report;

namespace {

Template sample()
{
    Template t;
    t.title = QStringLiteral("条码标签");
    t.page.paperWidth = 180;
    t.page.paperHeight = 80;
    t.page.orientation = Orientation::Landscape;
    t.page.marginLeft = 3.5;
    QImage bg(40, 20, QImage::Format_RGB32);
    bg.fill(Qt::yellow);
    t.background = bg;
    t.backgroundOpacity = 0.25;

    Band title;
    title.kind = BandKind::ReportTitle;
    title.height = 22.25;
    ReportObject name;
    name.name = QStringLiteral("gsmc");
    // The text holds a bracketed field expression and the XML special characters <, &, > and
    // double quotes, which the file must escape and give back unchanged.
    name.text = QStringLiteral("澄砚图文 [xhbdbst.工程名称|0.00] <&> \"引号\"");
    name.font = {QStringLiteral("WenQuanYi Micro Hei"), 15.5, true, true, true};
    name.hAlign = HAlign::Right;
    name.vAlign = VAlign::Bottom;
    name.wordWrap = true;
    name.canGrow = true;
    name.frameLeft = name.frameBottom = true;
    name.lineWidth = 0.5;
    name.color = QColor(QStringLiteral("#b00000"));
    name.fillColor = QColor(QStringLiteral("#eeeeee"));
    name.visible = false;
    title.objects << name;
    ReportObject logo;
    logo.kind = ObjectKind::Picture;
    logo.name = QStringLiteral("gsbz");
    // A tiny ARGB image is enough to see that the picture's pixels and size survive the round
    // trip.
    QImage pic(8, 4, QImage::Format_ARGB32);
    pic.fill(Qt::blue);
    logo.picture = pic;
    logo.keepAspect = false;
    title.objects << logo;
    t.bands << title;

    Band data;
    data.kind = BandKind::Data;
    data.dataset = QStringLiteral("tmbdst");
    data.columns = 3;
    data.columnGap = 2.5;
    ReportObject bc;
    bc.kind = ObjectKind::Barcode;
    bc.name = QStringLiteral("barcode1");
    bc.text = QStringLiteral("[tmbdst.商品编号]");
    bc.barcodeType = BarcodeType::Ean13;
    bc.moduleWidth = 0.264;
    bc.showBarcodeText = false;
    data.objects << bc;
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.name = QStringLiteral("Line1");
    line.x = 1.25;
    line.width = 50;
    // A line of height 0 is a horizontal line, and a zero size must not be refused when loaded
    // back.
    line.height = 0;
    data.objects << line;
    t.bands << data;

    Band group;
    group.kind = BandKind::GroupHeader;
    // The group band has no objects, so the round trip also covers an empty band with only its own
    // fields set.
    group.groupExpression = QStringLiteral("[tmbdst.类别]");
    group.startNewPage = true;
    group.visible = false;
    t.bands << group;
    return t;
}

} // namespace

class TestTemplateFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("标签.fr3"));
        const Template t = sample();
        QString error;
        QVERIFY2(saveTemplate(t, file, &error), qPrintable(error));
        Template back;
        QVERIFY2(loadTemplate(file, &back, &error), qPrintable(error));
        // Everything written comes back: a second save gives the same bytes.
        QCOMPARE(serializeTemplate(back), serializeTemplate(t));
        QCOMPARE(back.page.width(), 80.0);
        QCOMPARE(back.bands.size(), 3);
        // Looking up GSMC finds the object saved as gsmc, so names are matched without regard to
        // case.
        const ReportObject* name = back.findObject(QStringLiteral("GSMC"));
        QVERIFY(name);
        QCOMPARE(name->text, t.bands[0].objects[0].text);
        QVERIFY(name->font == t.bands[0].objects[0].font);
        QCOMPARE(name->fillColor, QColor(QStringLiteral("#eeeeee")));
        QVERIFY(!name->visible && name->wordWrap && name->canGrow && name->frameLeft && !name->frameTop);
        QCOMPARE(back.findObject(QStringLiteral("gsbz"))->picture.size(), QSize(8, 4));
        QCOMPARE(back.background.pixelColor(0, 0), QColor(Qt::yellow));
        QCOMPARE(back.bands[1].columns, 3);
        QCOMPARE(back.bands[1].objects[0].barcodeType, BarcodeType::Ean13);
        QCOMPARE(back.bands[1].objects[0].moduleWidth, 0.264);
        QCOMPARE(back.bands[2].groupExpression, QStringLiteral("[tmbdst.类别]"));
    }

    void defaultTemplatesLoad_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("delivery note") << QStringLiteral("送货单");
        QTest::newRow("work order") << QStringLiteral("出版工程单");
    }
    void defaultTemplatesLoad()
    {
        QFETCH(QString, name);
        Template t;
        QString error;
        QVERIFY2(loadTemplate(datafolder::defaultFile(name + QStringLiteral(".fr3")), &t, &error), qPrintable(error));
        // Both shipped formats must define these object names, since printing fills them from the
        // form.
        for (const char* object : {"gsmc", "gsdz", "dhcz", "gsbz", "shrq", "shdno", "dxje"})
            QVERIFY2(t.findObject(QString::fromLatin1(object)), object);
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        // why is text the error must hold besides the file name. An empty string is contained in
        // any QString, so those rows check only the name.
        QTest::newRow("empty") << QByteArray() << QStringLiteral("report");
        QTest::newRow("not xml") << QByteArray("\x89PNG garbage \x01\x02") << QString();
        QTest::newRow("truncated") << QByteArray(
                                          "<report><page width=\"210\"/><band kind=\"Data\" height=\"5\"><object")
                                   << QString();
        QTest::newRow("other root") << QByteArray("<html/>") << QStringLiteral("report");
        // A number that does not parse must be reported with the attribute's name, here width.
        QTest::newRow("bad number") << QByteArray("<report><page width=\"abc\"/></report>") << QStringLiteral("width");
        QTest::newRow("negative height") << QByteArray("<report><band kind=\"Data\" height=\"-4\"/></report>")
                                         << QStringLiteral("height");
        QTest::newRow("unknown band") << QByteArray("<report><band kind=\"Nonsense\" height=\"4\"/></report>")
                                      << QStringLiteral("Nonsense");
        // Left and right margins of 30 mm each come to 60 mm on a 50 mm page, leaving no room to
        // print, so the load must fail.
        QTest::newRow("margins eat the page")
            << QByteArray("<report><page width=\"50\" height=\"50\" left=\"30\" right=\"30\"/></report>") << QString();
        // The picture element holds data that cannot be read as an image, and that must fail the
        // load and not give an empty picture.
        QTest::newRow("bad picture") << QByteArray("<report><band kind=\"Data\" height=\"4\"><object kind=\"Picture\" "
                                                   "name=\"p\"><picture>AAAA</picture></object></band></report>")
                                     << QString();
    }
    void badFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("送货单.fr3"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The target starts out filled from sample(), so after a failed load its title shows that
        // nothing was overwritten.
        Template t = sample();
        QString error;
        QVERIFY(!loadTemplate(file, &t, &error));
        QVERIFY2(error.contains(QStringLiteral("送货单.fr3")), qPrintable(error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QCOMPARE(t.title, sample().title); // untouched
    }

    void missingFile()
    {
        Template t;
        QString error;
        QVERIFY(!loadTemplate(QStringLiteral("/nonexistent/出版工程单.fr3"), &t, &error));
        // The message gives only the file's name, not its folder.
        QCOMPARE(error, QStringLiteral("找不到报表模板文件: 出版工程单.fr3"));
    }
};

QTEST_MAIN(TestTemplateFile)
#include "test_template_file.moc"
