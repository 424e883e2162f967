// Ttj_Form "送货统计报表": the issued forms line by line as a delivery
// statement, or their quantities and amounts per customer, vehicle,
// salesperson and month; eight reports chosen from the window's report menu,
// and the statement printed on dzd.fr3.

#include "reports/windows/Windows.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace reports {

namespace {

// Every delivery report reads from this join, and the LEFT JOIN keeps forms without lines.
const QString kLines = u"shd LEFT JOIN shdsp ON shd.送货单号 = shdsp.送货单号"_s;

// The window's boxes besides the dates; each report filters by some of them.
QList<FilterBox> deliveryBoxes(FilterBox::Match match)
{
    // Captures the one match rule, so all four boxes share it.
    auto box = [match](const QString& key, const QString& caption, const char* edit, const char* list,
                       const QString& table,
                       const QString& column) { return filterBox(key, caption, edit, list, table, column, match); };
    // Only the product box reads the line table shdsp; the others read the form table shd.
    return {box(u"customer"_s, u"客户名称："_s, "khedit", "skh", u"shd"_s, u"客户名称"_s),
            box(u"vehicle"_s, u"车牌："_s, "cpedit", "scp", u"shd"_s, u"送货车牌"_s),
            box(u"salesperson"_s, u"业务员："_s, "ywedit", "syw", u"shd"_s, u"业务员"_s),
            box(u"product"_s, u"产品名称："_s, "hpedit", "shp", u"shdsp"_s, u"名称"_s)};
}

// The grid's seventeen columns, each read from `expressions` (field ->
// SQL) and shown when its field is in `shown`; the others stay empty.
QList<ReportColumn> deliveryColumns(const QMap<QString, QString>& expressions, const QStringList& shown,
                                    const QString& keyTitle = {})
{
    // A field absent from expressions gets the SQL text NULL, so the column is still queried but
    // stays empty. It is shown only when it is listed in shown.
    auto col = [&](const QString& field, const QString& title, ReportColumn::Type type, int width) {
        ReportColumn c = textColumn(field, title, width);
        c.type = type;
        c.expression = expressions.value(field, u"NULL"_s);
        c.visible = shown.contains(field);
        return c;
    };
    using T = ReportColumn::Type;
    // The indices 2, 10 and 13 below, and index 3 in deliveryGroups, depend on this order.
    QList<ReportColumn> out{col(u"日期2"_s, u"日期"_s, T::Date, 100),
                            col(u"送货单号"_s, {}, T::Text, 100),
                            col(u"客户名称"_s, keyTitle, T::Text, 160),
                            col(u"月份"_s, {}, T::Text, 50),
                            col(u"送货车牌"_s, {}, T::Text, 90),
                            col(u"业务员"_s, {}, T::Text, 70),
                            col(u"商品编号"_s, {}, T::Text, 90),
                            col(u"名称"_s, {}, T::Text, 140),
                            col(u"规格型号"_s, {}, T::Text, 90),
                            col(u"单位"_s, {}, T::Text, 50),
                            col(u"数量"_s, {}, T::Number, 70),
                            col(u"售价"_s, {}, T::Money, 80),
                            col(u"折扣"_s, u"折扣%"_s, T::Number, 60),
                            col(u"金额"_s, {}, T::Money, 100),
                            col(u"状态"_s, {}, T::Text, 60),
                            col(u"类别"_s, {}, T::Text, 70),
                            col(u"备注"_s, {}, T::Text, 120)};
    // 客户名称 carries the footer label; 数量 and 金额 are summed.
    out[2].footerText = u"合计："_s;
    out[10].footerSum = true;
    out[13].footerSum = true;
    return out;
}

ReportDescription deliveryReport(const QString& name)
{
    ReportDescription s;
    s.className = u"Ttj_Form"_s;
    s.caption = name;
    s.windowTitle = u"送货统计报表"_s;
    s.printButton = u"打印对账单&P"_s;
    s.kind = Kind::Statement;
    s.categoryBox = false;
    s.boxes = deliveryBoxes(FilterBox::Match::AsTyped);
    s.fromCaption = u"日期 从："_s;
    s.dateColumn = u"shd.日期2"_s;
    s.source = kLines;
    s.gridName = u"tjgrid"_s;
    s.menuButton = u"选择报表&T"_s;
    // The menu and print fields hold functions rather than their results. deliveryReport runs
    // while deliveryReports and deliveryPrint are building their statics, so calling either of
    // them here would re-enter that initialisation.
    s.menu = &deliveryReports;
    s.printReport = &deliveryPrint;
    s.sheetTitle = name;
    return s;
}

// The statement: every line of every form (a form without lines gives one
// row with empty line columns), all columns but 月份.
ReportDescription deliveryLines(const QString& name)
{
    ReportDescription s = deliveryReport(name);
    QMap<QString, QString> e;
    // Form fields come from shd and line fields from shdsp; 月份 gets no expression, so it is NULL
    // and hidden.
    for (const QString& f : {u"送货单号"_s, u"客户名称"_s, u"送货车牌"_s, u"日期2"_s, u"状态"_s, u"业务员"_s})
        e.insert(f, u"shd."_s + f);
    for (const QString& f : {u"商品编号"_s, u"名称"_s, u"规格型号"_s, u"类别"_s, u"单位"_s, u"数量"_s, u"售价"_s,
                             u"折扣"_s, u"金额"_s, u"备注"_s})
        e.insert(f, u"shdsp."_s + f);
    // shown is only searched, so the sorted order of keys() does not matter, and every mapped
    // field is visible.
    s.columns = deliveryColumns(e, e.keys());
    // The hidden 行号 and 行键 follow as indices 17 and 18.
    s.columns += lineKeyColumns();
    s.keyColumn = u"行键"_s;
    return s;
}

// A grouped report: the key into 客户名称 (titled `keyTitle`), the month when
// `byMonth`, the sums of 数量 (hidden) and 金额.
ReportDescription deliveryGroups(const QString& name, const QString& key, const QString& keyTitle, bool byMonth)
{
    ReportDescription s = deliveryReport(name);
    s.kind = Kind::Summary;
    // Both sums are queried, but only 金额 is in shown.
    QMap<QString, QString> e{{u"数量"_s, u"Sum(shdsp.数量)"_s}, {u"金额"_s, u"Sum(shdsp.金额)"_s}};
    QStringList shown{u"金额"_s};
    QStringList group;
    if (!key.isEmpty()) {
        // The key's values land in the 客户名称 column whatever they are; for example, the vehicle
        // report shows shd.送货车牌 there under the title 送货车牌.
        e.insert(u"客户名称"_s, key);
        shown << u"客户名称"_s;
        group << key;
        s.order << QPair<QString, bool>(u"客户名称"_s, false);
    }
    if (byMonth) {
        e.insert(u"月份"_s, u"Month(shd.日期2)"_s);
        shown << u"月份"_s;
        group << u"Month(shd.日期2)"_s;
        s.order << QPair<QString, bool>(u"月份"_s, false);
    } else if (key == u"shd.客户名称"_s) {
        // An empty text constant in place of the month.
        e.insert(u"月份"_s, u"''"_s);
    }
    s.columns = deliveryColumns(e, shown, keyTitle);
    // The month-only report has no key, so its 月份 column, index 3, gets its title set here.
    if (key.isEmpty())
        s.columns[3].title = u"月份"_s;
    // usesDates follows byMonth, so it is false for the customer, vehicle and salesperson totals.
    s.usesDates = byMonth;
    // For example, customer by month gives "shd.客户名称, Month(shd.日期2)", month alone gives
    // "Month(shd.日期2)", and customer alone gives "shd.客户名称".
    s.sourceGroupBy = group.join(u", "_s);
    return s;
}

// Takes the description by value and returns the copy with the four filter rules set.
ReportDescription withFilters(ReportDescription s, const QStringList& filters, bool datesRequired,
                              const QStringList& required, const QString& warning)
{
    s.filters = filters;
    s.datesRequired = datesRequired;
    s.required = required;
    s.requiredWarning = warning;
    return s;
}

} // namespace

const QList<const ReportDescription*>& deliveryReports()
{
    static const ReportDescription statementReport = [] {
        // The statement filters by customer and product and requires nothing; its order is then
        // replaced with customer, date, form and line.
        ReportDescription s = withFilters(deliveryLines(u"送货对账单"_s), {u"customer"_s, u"product"_s}, false, {}, {});
        s.order = {{u"客户名称"_s, false}, {u"日期2"_s, false}, {u"送货单号"_s, false}, {u"行号"_s, false}};
        return s;
    }();
    // The month reports require the dates. Each keyed report requires its own box and names it in
    // the warning used when that box is empty.
    static const ReportDescription customerMonth =
        withFilters(deliveryGroups(u"送货统计报表(客户、月份)"_s, u"shd.客户名称"_s, u"客户名称"_s, true),
                    {u"customer"_s}, true, {u"customer"_s}, u"日期和客户不能为空!"_s);
    static const ReportDescription customer =
        withFilters(deliveryGroups(u"送货统计报表(客户)"_s, u"shd.客户名称"_s, u"客户名称"_s, false), {u"customer"_s},
                    false, {u"customer"_s}, u"客户不能为空!"_s);
    static const ReportDescription vehicleMonth =
        withFilters(deliveryGroups(u"送货统计报表(车牌、月份)"_s, u"shd.送货车牌"_s, u"送货车牌"_s, true),
                    {u"vehicle"_s}, true, {u"vehicle"_s}, u"日期和送货车牌不能为空!"_s);
    static const ReportDescription vehicle =
        withFilters(deliveryGroups(u"送货统计报表(车牌)"_s, u"shd.送货车牌"_s, u"送货车牌"_s, false), {u"vehicle"_s},
                    false, {u"vehicle"_s}, u"送货车牌不能为空!"_s);
    static const ReportDescription salesMonth =
        withFilters(deliveryGroups(u"送货统计报表(业务员、月份)"_s, u"shd.业务员"_s, u"业务员"_s, true),
                    {u"salesperson"_s}, true, {u"salesperson"_s}, u"日期和业务员不能为空!"_s);
    static const ReportDescription sales =
        withFilters(deliveryGroups(u"送货统计报表(业务员)"_s, u"shd.业务员"_s, u"业务员"_s, false), {u"salesperson"_s},
                    false, {u"salesperson"_s}, u"业务员不能为空!"_s);
    // No key and no box, so only the dates are required.
    static const ReportDescription month =
        withFilters(deliveryGroups(u"送货统计报表(月份)"_s, {}, {}, true), {}, true, {}, u"日期不能为空!"_s);
    // The list holds the eight reports in this order, with the statement first.
    static const QList<const ReportDescription*> list{&statementReport, &customerMonth, &customer, &vehicleMonth,
                                                      &vehicle,         &salesMonth,    &sales,    &month};
    return list;
}

const ReportDescription& deliveryPrint()
{
    static const ReportDescription description = [] {
        // The printed statement filters by customer only and sorts by date first, unlike the
        // on-screen statement, which sorts by customer first.
        ReportDescription s = withFilters(deliveryLines(u"对账单"_s), {u"customer"_s}, false, {}, {});
        s.order = {{u"日期2"_s, false}, {u"送货单号"_s, false}, {u"客户名称"_s, false}, {u"行号"_s, false}};
        s.templateName = u"dzd.fr3"_s;
        s.datasetName = u"dzdbdst"_s;
        return s;
    }();
    return description;
}

} // namespace reports
