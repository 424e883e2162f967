#pragma once

#include "printing/PreparedReport.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace report {
class Report;
}

// Barcode labels of one material through the template sptm.fr3 of the data
// folder: one page of 60 label cells. Cell k (1 to 60) consists of the
// objects barcode<k> (the material's code), sj<k> (price), je<k> (unit),
// y<k> (size) and mc<k> (name); they read the material from the dataset
// tmbdst. Cells past the number asked for are hidden.
namespace masterdata {

constexpr int kLabelCells = 60;

// The material the labels are printed for.
struct LabelMaterial {
    QString code;     // 商品编号
    QString name;     // 名称
    QString category; // 类别
    QString size;     // 规格型号
    QString unit;     // 单位
    QVariant price;   // 售价

    // From a row of sp, by column name.
    static LabelMaterial fromRecord(const QVariantMap& row);
};

QString labelTemplateName();

// The number typed into "打印条码数量：": the cells to print (0 to 60; more is
// 60, a negative number none), or the message that refuses the text.
struct LabelCount {
    int cells = 0;
    QString refusal; // empty when the text is accepted
};
LabelCount parseLabelCount(const QString& typed);

// Loads the template and fills it for `cells` labels of the material; false
// with *error when the template cannot be read.
bool fillLabels(report::Report& report, const QString& templateFile, const LabelMaterial& material, int cells,
                QString* error);
// The prepared page; nullopt with *error when the template cannot be read or laid out.
std::optional<report::PreparedReport> prepareLabels(const QString& templateFile, const LabelMaterial& material,
                                                    int cells, QString* error);

} // namespace masterdata
