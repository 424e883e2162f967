// TcbtjForm "项目出版统计表": the forms of a category with their project data,
// sortable by a click on any title.

#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

const ReportDescription& cbtjReport()
{
    // Built once, on the first call; later calls return the same object.
    static const ReportDescription description = [] {
        ReportDescription s;
        s.className = u"TcbtjForm"_s;
        s.caption = u"项目出版统计表"_s;
        s.printButton = u"打印项目统计表&P"_s;
        s.kind = Kind::List;
        s.defaultCategory = u"出版类"_s;
        s.gridName = u"cbgrid"_s;
        s.datasetName = u"cbdbdst"_s;
        // Built apart so that its type and visibility can be set before it goes into the list
        // below.
        ReportColumn finished = textColumn(u"完成日期"_s);
        finished.type = ReportColumn::Type::Date;
        finished.visible = false; // for the template only
        // This order is the grid's column order; 工程名称 is shown under the title 项目名称 at width 200.
        s.columns = {textColumn(u"日期"_s, {}, 120),
                     textColumn(u"项目编号"_s),
                     textColumn(u"工程编号"_s),
                     textColumn(u"工程名称"_s, u"项目名称"_s, 200),
                     textColumn(u"工程阶段"_s),
                     textColumn(u"专业分类"_s),
                     textColumn(u"出版批次"_s),
                     textColumn(u"出版性质"_s),
                     finished,
                     textColumn(u"部门"_s),
                     countColumn(u"对外份数"_s),
                     textColumn(u"委托单位"_s, {}, 150),
                     textColumn(u"备注"_s, {}, 150)};
        s.order = {{u"日期"_s, false}, {u"出版号"_s, false}};
        s.keyColumn = u"送货单号"_s;
        s.titleSort = true;
        s.templateName = u"项目出版统计表.fr3"_s;
        // Template object memo19 gets the title pattern with its {LB} prefix, and yedit and medit
        // get the {Y} and {M} patterns; the sheet title carries no {LB}.
        s.texts = {{u"memo19"_s, u"{LB}项目出版统计表"_s}, {u"yedit"_s, u"{Y}"_s}, {u"medit"_s, u"{M}"_s}};
        s.sheetTitle = u"{Y}年{M}月项目出版统计表"_s;
        return s;
    }();
    return description;
}

} // namespace reports
