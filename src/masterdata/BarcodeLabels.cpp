/*
 * Builds the label page for one material. fromRecord takes the material from a record, and
 * parseLabelCount turns the typed count into a number of cells. fillLabels loads the template,
 * supplies the one-row dataset tmbdst and hides the objects of the unused cells. prepareLabels
 * runs fillLabels on a fresh Report, then prepares the page and gives it a title ending in the
 * material's code.
 */
#include "masterdata/BarcodeLabels.h"

#include "printing/DataSet.h"
#include "printing/Report.h"

#include <algorithm>

namespace masterdata {

LabelMaterial LabelMaterial::fromRecord(const QVariantMap& row)
{
    LabelMaterial m;
    m.code = row.value(QStringLiteral("商品编号")).toString();
    m.name = row.value(QStringLiteral("名称")).toString();
    m.category = row.value(QStringLiteral("类别")).toString();
    m.size = row.value(QStringLiteral("规格型号")).toString();
    m.unit = row.value(QStringLiteral("单位")).toString();
    m.price = row.value(QStringLiteral("售价"));
    return m;
}

QString labelTemplateName()
{
    return QStringLiteral("sptm.fr3");
}

LabelCount parseLabelCount(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {0, QStringLiteral("请先输入打印条码数量!")};
    // The text is read as a 64-bit integer and clamped only after that, so "75" gives 60, "-4"
    // gives 0 and a huge number gives 60 without overflowing int. Text such as "3.5" or "abc" is
    // refused.
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok)
        return {0, QStringLiteral("打印条码数量必须是 0~60 的整数!")};
    return {static_cast<int>(std::clamp<qlonglong>(n, 0, kLabelCells)), QString()};
}

bool fillLabels(report::Report& report, const QString& templateFile, const LabelMaterial& material, int cells,
                QString* error)
{
    if (!report.load(templateFile, error))
        return false;
    report::DataSet rows({QStringLiteral("商品编号"), QStringLiteral("名称"), QStringLiteral("类别"),
                          QStringLiteral("规格型号"), QStringLiteral("单位"), QStringLiteral("售价")});
    rows.addRow({material.code, material.name, material.category, material.size, material.unit, material.price});
    report.setDataSet(QStringLiteral("tmbdst"), rows);
    // With cells = 12, cells 13 to 60 are hidden, five objects each, which makes 240 calls. A
    // negative count is treated as 0, so every cell is hidden.
    for (int k = qMax(cells, 0) + 1; k <= kLabelCells; ++k)
        for (const char* prefix : {"barcode", "sj", "je", "y", "mc"})
            report.hideObject(QString::fromLatin1(prefix) + QString::number(k));
    return true;
}

std::optional<report::PreparedReport> prepareLabels(const QString& templateFile, const LabelMaterial& material,
                                                    int cells, QString* error)
{
    report::Report report;
    if (!fillLabels(report, templateFile, material, cells, error))
        return std::nullopt;
    std::optional<report::PreparedReport> pages = report.prepare(error);
    if (!pages)
        return std::nullopt;
    // A template without a title gets 商品条码. The code is then appended after a space, so code A001
    // yields "商品条码 A001".
    if (pages->title.isEmpty())
        pages->title = QStringLiteral("商品条码");
    pages->title += QStringLiteral(" ") + material.code;
    return pages;
}

} // namespace masterdata
