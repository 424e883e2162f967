// TkcbjForm "库存报警查询": the items of the price list whose stock fell
// below their lower limit or rose above their upper limit. An item whose
// stock or limit is empty is never listed (a comparison with an empty value
// is never true).

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

namespace {

ReportDescription alarmList(bool low)
{
    ReportDescription s;
    s.className = u"TkcbjForm"_s;
    s.caption = low ? u"低于库存下限产品"_s : u"高于库存上限产品"_s;
    s.kind = Kind::List;
    s.categoryBox = false;
    s.dateBoxes = false;
    s.usesDates = false;
    s.runButton = false;
    s.chooseButton = low ? u"低于下限&D"_s : u"高于上限&C"_s;
    s.chooseButtonName = low ? u"dxbtn"_s : u"gxbtn"_s;
    s.condition = low ? u"库存 < 库存下限"_s : u"库存 > 库存上限"_s;
    s.source = u"sp"_s;
    s.gridName = u"kcgrid"_s;
    using T = ReportColumn::Type;
    auto col = [](const QString& field, const QString& title, T type, int width) {
        ReportColumn c = textColumn(field, title, width);
        c.type = type;
        return c;
    };
    s.columns = {col(u"商品编号"_s, {}, T::Text, 100),
                 col(u"名称"_s, {}, T::Text, 160),
                 col(u"单位"_s, {}, T::Text, 50),
                 col(u"库存"_s, {}, T::Number, 70),
                 col(u"库存下限"_s, {}, T::Number, 70),
                 col(u"库存上限"_s, {}, T::Number, 70),
                 col(u"售价"_s, {}, T::Number, 70),
                 col(u"进价"_s, {}, T::Number, 70),
                 col(u"折扣"_s, u"折扣(%)"_s, T::Number, 60),
                 col(u"规格型号"_s, {}, T::Text, 100),
                 col(u"类别"_s, {}, T::Text, 90),
                 col(u"产地"_s, {}, T::Text, 90),
                 col(u"编号"_s, {}, T::Integer, 50)};
    s.columns[low ? 5 : 4].visible = false;
    s.columns.last().visible = false;
    s.order = {{u"类别"_s, false}};
    s.keyColumn = u"编号"_s;
    s.sheetButton = u"导出&Excel "_s;
    // The export copies the grid as the last list left it, under its title.
    s.exportRunsQuery = false;
    s.sheetTitle = s.caption;
    return s;
}

} // namespace

const ReportDescription& stockBelowReport()
{
    static const ReportDescription description = alarmList(true);
    return description;
}

const ReportDescription& stockAboveReport()
{
    static const ReportDescription description = alarmList(false);
    return description;
}

const QList<const ReportDescription*>& stockAlarmReports()
{
    static const QList<const ReportDescription*> list = {&stockBelowReport(), &stockAboveReport()};
    return list;
}

const ReportDescription& stockAlarmWindow()
{
    static const ReportDescription description = [] {
        ReportDescription s = alarmList(true);
        s.caption = u"库存报警查询"_s;
        s.chooseButton.clear();
        s.menu = &stockAlarmReports;
        s.sheetTitle.clear();
        return s;
    }();
    return description;
}

} // namespace reports
