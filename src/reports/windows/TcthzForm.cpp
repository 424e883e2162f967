// TcthzForm "出图汇总表": the summary of the category "出图类".

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

const ReportDescription& cthzReport()
{
    static const ReportDescription description = [] {
        ReportDescription s = summary(u"出图汇总表"_s, u"出图类"_s);
        s.className = u"TcthzForm"_s;
        s.gridName = u"cthzgrid"_s;
        s.datasetName = u"cthzbdst"_s;
        return s;
    }();
    return description;
}

} // namespace reports
