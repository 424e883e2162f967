// TjhdzForm "进货对账报表": the lines of the stock-in documents with their
// headers, a document without lines giving one row, filtered by the period,
// the supplier and the item name as typed. It opens on every line.

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

const ReportDescription& purchaseStatementReport()
{
    static const ReportDescription description = [] {
        ReportDescription s;
        s.className = u"TjhdzForm"_s;
        s.caption = u"进货对账报表"_s;
        s.printButton = u"打印对账单&P"_s;
        s.kind = Kind::Statement;
        s.categoryBox = false;
        // Both boxes match as typed, and their conditions become purm.供应商 and purd.名称.
        const auto typed = FilterBox::Match::AsTyped;
        s.boxes = {filterBox(u"supplier"_s, u"供应商："_s, "gysedit", "sgys", u"purm"_s, u"供应商"_s, typed),
                   filterBox(u"product"_s, u"产品名称："_s, "hpedit", "shp", u"purd"_s, u"名称"_s, typed)};
        s.filters = {u"supplier"_s, u"product"_s};
        s.fromCaption = u"日期 从："_s;
        s.dateColumn = u"purm.日期"_s;
        s.source = u"purm LEFT JOIN purd ON purm.单据编号 = purd.单据编号"_s;
        s.gridName = u"jhdzgrid"_s;
        s.datasetName = u"jhbdst"_s;
        using T = ReportColumn::Type;
        // Qualifies each field with its table, so ("数量", "purd") gives the expression "purd.数量".
        auto col = [](const QString& field, const QString& table, T type, int width) {
            ReportColumn c = textColumn(field, {}, width);
            c.expression = table + u"."_s + field;
            c.type = type;
            return c;
        };
        s.columns = {col(u"日期"_s, u"purm"_s, T::Date, 90),    col(u"单据编号"_s, u"purm"_s, T::Text, 110),
                     col(u"供应商"_s, u"purm"_s, T::Text, 140), col(u"仓库名称"_s, u"purm"_s, T::Text, 90),
                     col(u"工号"_s, u"purm"_s, T::Text, 60),    col(u"商品编号"_s, u"purd"_s, T::Text, 100),
                     col(u"名称"_s, u"purd"_s, T::Text, 140),   col(u"规格型号"_s, u"purd"_s, T::Text, 90),
                     col(u"单位"_s, u"purd"_s, T::Text, 50),    col(u"数量"_s, u"purd"_s, T::Number, 70),
                     col(u"进价"_s, u"purd"_s, T::Money, 80),   col(u"折扣"_s, u"purd"_s, T::Number, 60),
                     col(u"金额"_s, u"purd"_s, T::Money, 90),   col(u"类别"_s, u"purd"_s, T::Text, 80),
                     col(u"产地"_s, u"purd"_s, T::Text, 80),    col(u"备注"_s, u"purd"_s, T::Text, 140)};
        // The indices count from 0 in the list above: 8 is 单位, which carries the footer label, and
        // 9 is 数量 and 12 is 金额, both summed. They hold only because line and key are appended
        // after them, at the end.
        s.columns[8].footerText = u"合计："_s;
        s.columns[9].footerSum = true;
        s.columns[12].footerSum = true;
        ReportColumn line = textColumn(u"行号"_s);
        line.expression = u"purd.ID"_s;
        line.visible = false;
        ReportColumn key = textColumn(u"行键"_s);
        key.expression = u"purm.单据编号 || '-' || COALESCE(CAST(purd.ID AS VARCHAR(20)), '')"_s;
        key.visible = false;
        s.columns << line << key;
        // The line number comes last, so the lines of one document keep their order within
        // supplier, date and document.
        s.order = {{u"供应商"_s, false}, {u"日期"_s, false}, {u"单据编号"_s, false}, {u"行号"_s, false}};
        // The key must tell every row apart, and 单据编号 alone repeats on every line of a document.
        s.keyColumn = u"行键"_s;
        s.templateName = u"jhdzd.fr3"_s;
        // The sheet title has no {Y} or {M} patterns, unlike the statements' titles.
        s.sheetTitle = u"进货对账表"_s;
        s.listsOnOpen = true;
        return s;
    }();
    return description;
}

} // namespace reports
