// TcbdzdForm "出版对账单": the statement of the category "出版类".

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

const ReportDescription& cbdzdReport()
{
    static const ReportDescription description = [] {
        ReportDescription s = statement(u"出版对账单"_s, u"出版类"_s);
        s.className = u"TcbdzdForm"_s;
        s.gridName = u"cbdzdgrid"_s;
        s.datasetName = u"cbdzdbdst"_s;
        // Forms of one date come in the order of their numbers.
        s.order = {{u"日期"_s, false}, {u"送货单号"_s, false}};
        return s;
    }();
    return description;
}

} // namespace reports
