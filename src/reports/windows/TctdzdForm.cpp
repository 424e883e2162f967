// TctdzdForm "出图对账单": the statement of the category "出图类".

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

const ReportDescription& ctdzdReport()
{
    static const ReportDescription description = [] {
        ReportDescription s = statement(u"出图对账单"_s, u"出图类"_s);
        s.className = u"TctdzdForm"_s;
        s.gridName = u"ctdzdgrid"_s;
        s.datasetName = u"ctdzdbdst"_s;
        // Ordered by the date text alone; forms of one date come by number, so that the
        // pages of a long list never overlap.
        s.order = {{u"日期"_s, false}};
        return s;
    }();
    return description;
}

} // namespace reports
