// TcbhzForm "出版汇总表": the summary of the category "出版类".

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

const ReportDescription& cbhzReport()
{
    static const ReportDescription description = [] {
        ReportDescription s = summary(u"出版汇总表"_s, u"出版类"_s);
        s.className = u"TcbhzForm"_s;
        s.gridName = u"cbhzgrid"_s;
        s.datasetName = u"cbhzbdst"_s;
        return s;
    }();
    return description;
}

} // namespace reports
