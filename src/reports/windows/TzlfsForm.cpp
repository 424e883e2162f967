// TzlfsForm "出版资料发送登记表": the dispatch data of the forms of "出版类";
// the category box only prefixes the spreadsheet title.

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

// The lambda initializing the static runs only on the first call; later calls share its result.
const ReportDescription& zlfsReport()
{
    static const ReportDescription description = [] {
        ReportDescription s;
        s.className = u"TzlfsForm"_s;
        s.caption = u"出版资料发送登记表"_s;
        s.printButton = u"打印资料发送登记表&P"_s;
        s.kind = Kind::List;
        s.defaultCategory = u"出版类"_s;
        s.categoryFilters = false;
        s.gridName = u"zlgrid"_s;
        s.datasetName = u"zlfsbdst"_s;
        // Only 日期 and 快递单号 (120) and 工程名称 (200) set a width; the rest use 90. Neither count column
        // passes footerSum, so both keep its default of false.
        s.columns = {textColumn(u"日期"_s, {}, 120), textColumn(u"工程名称"_s, {}, 200), textColumn(u"工程阶段"_s),
                     textColumn(u"专业分类"_s),      textColumn(u"项目经理"_s),          countColumn(u"对外份数"_s),
                     textColumn(u"发货方式"_s),      textColumn(u"快递单号"_s, {}, 120), countColumn(u"设计份数"_s)};
        // 资料领用人 is not a grid column; it is listed only as a field of the template.
        s.templateOnlyFields = {u"资料领用人"_s};
        s.order = {{u"日期"_s, false}};
        s.keyColumn = u"送货单号"_s;
        s.templateName = u"出版资料发送登记表.fr3"_s;
        s.sheetTitle = u"{LB}出版资料发送登记表"_s;
        // Columns count from 1, with A as 1, so 4 is column D.
        s.titleColumn = 4; // D1
        return s;
    }();
    return description;
}

} // namespace reports
