// Tlrform "利润统计": the lines of the issued forms with the profit of each,
// computed against the purchase price the price list holds now.

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

const ReportDescription& profitReport()
{
    static const ReportDescription description = [] {
        ReportDescription s;
        s.className = u"Tlrform"_s;
        s.caption = u"利润统计"_s;
        s.kind = Kind::Statement;
        s.categoryBox = false;
        s.hint = u"不选择条件则查询所有出货利润，查询条件可以按要求增减，不要的查询条件清空即可。"_s;
        // All four boxes read from shd and match by containment.
        auto box = [](const QString& key, const QString& caption, const char* edit, const char* list,
                      const QString& column) {
            return filterBox(key, caption, edit, list, u"shd"_s, column, FilterBox::Match::Contains);
        };
        s.boxes = {box(u"customer"_s, u"客户："_s, "khedit", "skh", u"客户名称"_s),
                   box(u"vehicle"_s, u"车牌："_s, "cpedit", "scp", u"送货车牌"_s),
                   box(u"status"_s, u"状态："_s, "ztedit", "szt", u"状态"_s),
                   box(u"salesperson"_s, u"业务员："_s, "ywedit", "syw", u"业务员"_s)};
        s.filters = {u"customer"_s, u"vehicle"_s, u"status"_s, u"salesperson"_s};
        s.fromCaption = u"日期从："_s;
        s.dateColumn = u"shd.日期2"_s;
        // The parentheses join the lines to their forms first, then to the price list by 商品编号; an
        // item missing from sp leaves sp.进价 empty.
        s.source = u"(shd LEFT JOIN shdsp ON shd.送货单号 = shdsp.送货单号) "
                   u"LEFT JOIN sp ON shdsp.商品编号 = sp.商品编号"_s;
        s.gridName = u"lrgrid"_s;
        auto col = [](const QString& field, const QString& expression, const QString& title, ReportColumn::Type type,
                      int width) {
            ReportColumn c = textColumn(field, title, width);
            c.expression = expression;
            c.type = type;
            return c;
        };
        using T = ReportColumn::Type;
        // A worked profit: 数量 2, 售价 50, 折扣 80 and 进价 30 give 2 × (50 × 80 / 100 − 30) = 20; with
        // no 折扣 the same line gives 2 × (50 − 30) = 40.
        s.columns = {
            col(u"日期2"_s, u"shd.日期2"_s, u"日期"_s, T::Date, 100),
            col(u"送货单号"_s, u"shd.送货单号"_s, {}, T::Text, 100),
            col(u"客户名称"_s, u"shd.客户名称"_s, {}, T::Text, 160),
            col(u"送货车牌"_s, u"shd.送货车牌"_s, {}, T::Text, 90), col(u"业务员"_s, u"shd.业务员"_s, {}, T::Text, 70),
            col(u"状态"_s, u"shd.状态"_s, {}, T::Text, 60), col(u"商品编号"_s, u"shdsp.商品编号"_s, {}, T::Text, 90),
            col(u"名称"_s, u"shdsp.名称"_s, {}, T::Text, 140), col(u"数量"_s, u"shdsp.数量"_s, {}, T::Number, 70),
            col(u"售价"_s, u"shdsp.售价"_s, {}, T::Money, 80),
            col(u"折扣"_s, u"shdsp.折扣"_s, u"折扣%"_s, T::Number, 60), col(u"进价"_s, u"sp.进价"_s, {}, T::Money, 80),
            // 数量 × (售价 × 折扣 ÷ 100 − 进价), without a discount
            // 数量 × (售价 − 进价); empty without a 进价 (an item
            // missing from the price list, a form without lines).
            col(u"利润"_s,
                u"shdsp.数量 * (CASE WHEN shdsp.折扣 IS NOT NULL THEN shdsp.售价 * shdsp.折扣 / 100.0 "
                u"ELSE shdsp.售价 END - sp.进价)"_s,
                {}, T::Money, 100)};
        // The thirteen columns above take indices 0 to 12, so the hidden 行号 and 行键 become 13 and
        // 14.
        s.columns += lineKeyColumns();
        // Index 7 is 名称, which carries the footer label; 8 is 数量 and 12 is 利润, the two footer
        // sums.
        s.columns[7].footerText = u"合计:"_s;
        s.columns[8].footerSum = true;
        s.columns[12].footerSum = true;
        // Sorting on the hidden 行号 keeps the lines of each form in id order.
        s.order = {{u"客户名称"_s, false}, {u"送货单号"_s, false}, {u"行号"_s, false}};
        s.keyColumn = u"行键"_s;
        s.shadeRows = true;
        s.sheetButton = u"导出 &Excel"_s;
        // The export is not preceded by a query run, so the sheet follows what the grid last
        // loaded.
        s.exportRunsQuery = false;
        s.sheetTitle = u"利润统计"_s;
        return s;
    }();
    return description;
}

} // namespace reports
