// TxsdForm "校审单归档": the proofreading, reason and calculation entries of
// the forms of every category.

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

// Built once, by the lambda that initializes a function-local static; every later call returns a
// reference to that same description.
const ReportDescription& xsdReport()
{
    static const ReportDescription description = [] {
        ReportDescription s;
        s.className = u"TxsdForm"_s;
        s.caption = u"校审单归档"_s;
        s.printButton = u"打印校审单&P"_s;
        s.kind = Kind::List;
        s.categoryBox = false;
        s.gridName = u"xsdgrid"_s;
        s.datasetName = u"xsdbdst"_s;
        // 日期 is 120 wide and 工程名称 220; the other five take textColumn's default width of 90. The
        // field 专业分类 is shown under the title 专业.
        s.columns = {textColumn(u"日期"_s, {}, 120),
                     textColumn(u"工程名称"_s, {}, 220),
                     textColumn(u"专业分类"_s, u"专业"_s),
                     textColumn(u"校审单"_s),
                     textColumn(u"原因单"_s),
                     textColumn(u"计算书"_s),
                     textColumn(u"经办人"_s)};
        s.order = {{u"日期"_s, false}};
        s.keyColumn = u"送货单号"_s;
        s.emptyFooter = true;
        s.templateName = u"校审单.fr3"_s;
        // yedit and medit supply the {Y} and {M} placeholders that sheetTitle also uses, so both
        // read the same year and month.
        s.texts = {{u"yedit"_s, u"{Y}"_s}, {u"medit"_s, u"{M}"_s}};
        s.sheetTitle = u"{Y}年{M}月校审单归档"_s;
        return s;
    }();
    return description;
}

} // namespace reports
