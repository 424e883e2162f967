// The template reader, the layout of what it read and the PDF output of the
// pages, as when a template from another computer is previewed or printed.
// Refusals are answers, not faults: parseTemplate returning false, and
// layoutReport throwing ReportError.
#include "FuzzSupport.h"

#include "printing/Renderer.h"
#include "printing/ReportLayout.h"
#include "printing/TemplateFile.h"

#include <QBuffer>
#include <QDate>
#include <QPainter>
#include <QPdfWriter>

using namespace report;

namespace {

// The datasets of the default templates: three lines and one header row.
ReportData sampleData()
{
    ReportData data;
    DataSet lines(QStringList{QStringLiteral("类型"), QStringLiteral("规格型号"), QStringLiteral("单位"),
                              QStringLiteral("数量"), QStringLiteral("售价"), QStringLiteral("金额"),
                              QStringLiteral("份数"), QStringLiteral("制作方式"), QStringLiteral("单双面"),
                              QStringLiteral("备注")});
    for (int i = 1; i <= 3; ++i)
        lines.addRow({QStringLiteral("胶版纸"), QStringLiteral("A4 80g"), QStringLiteral("令"), i * 2, 12.5, i * 25.0,
                      i, QStringLiteral("胶印"), QStringLiteral("双面"), QStringLiteral("加急")});
    data.datasets.insert(QStringLiteral("sdbst"), lines);
    DataSet header(QStringList{QStringLiteral("工程编号"), QStringLiteral("工程名称"), QStringLiteral("委托单位"),
                               QStringLiteral("完成日期")});
    header.addRow(
        {QStringLiteral("CY-2024-0001"), QStringLiteral("年鉴"), QStringLiteral("出版社"), QDate(2024, 5, 1)});
    data.datasets.insert(QStringLiteral("xhbdbst"), header);
    data.variables.insert(QStringLiteral("shrq"), QDate(2024, 5, 2));
    return data;
}

// The same drawing as writePdf, into memory instead of a file.
void renderPdf(const PreparedReport& report)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(1200);
    writer.setTitle(report.title);
    setupPagedDevice(writer, report.pages.first());
    QPainter painter;
    if (!painter.begin(&writer))
        return;
    for (int i = 0; i < report.pages.size(); ++i) {
        if (i > 0) {
            setupPagedDevice(writer, report.pages[i]);
            writer.newPage();
        }
        paintPage(painter, report.pages[i], writer.resolution());
    }
    painter.end();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ReportData reportData = sampleData();
    Template tpl;
    QString error;
    if (!parseTemplate(fuzzing::bytes(data, size), &tpl, &error))
        return 0;
    (void)serializeTemplate(tpl);
    PreparedReport report;
    try {
        report = layoutReport(tpl, reportData);
    } catch (const ReportError&) {
        return 0;
    }
    if (!report.pages.isEmpty())
        renderPdf(report);
    return 0;
}
