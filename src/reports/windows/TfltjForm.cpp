// TfltjForm "分类统计表": production method by size over the lines of the
// issued forms (fltjb), with summed quantities. The grid's columns follow
// the data; the template reads the grouped lines (制作方式, 规格型号, 数量).

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

const ReportDescription& fltjReport()
{
    static const ReportDescription description = [] {
        ReportDescription s;
        s.className = u"TfltjForm"_s;
        s.caption = u"分类统计表"_s;
        s.printButton = u"打印项目统计表&P"_s;
        s.kind = Kind::Crosstab;
        s.categoryBox = false;
        s.gridName = u"fltjgrid"_s;
        s.datasetName = u"fldbdst"_s;
        s.templateName = u"分类统计表.fr3"_s;
        s.texts = {{u"yedit"_s, u"{Y}"_s}, {u"medit"_s, u"{M}"_s}};
        s.sheetTitle = u"{Y}年{M}月分类统计表"_s;
        return s;
    }();
    return description;
}

} // namespace reports
