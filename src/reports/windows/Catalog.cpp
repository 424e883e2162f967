/*
 * Builds report descriptions from shared pieces and keeps the lists used to look them up.
 * filterBox and the column helpers each fill one box or column. statement and summary give the
 * common shape that the single report files copy and then name with their class, grid and dataset.
 * allReports holds eight descriptions, and namedReports appends the delivery, print, profit,
 * stock-alarm and purchase ones after them. findReport walks that longer list in order, so the
 * first description whose caption or class name matches wins.
 */
#include "reports/windows/Windows.h"

using namespace Qt::StringLiterals;

namespace reports {

FilterBox filterBox(const QString& key, const QString& caption, const char* editName, const char* listName,
                    const QString& table, const QString& column, FilterBox::Match match)
{
    FilterBox b;
    b.key = key;
    b.caption = caption;
    b.editName = QString::fromLatin1(editName);
    b.listName = QString::fromLatin1(listName);
    b.table = table;
    b.column = column;
    // The condition is the qualified column: table "purm" and column "供应商" give "purm.供应商".
    b.condition = table + u"."_s + column;
    b.match = match;
    return b;
}

ReportColumn textColumn(const QString& field, const QString& title, int width)
{
    ReportColumn c;
    c.field = field;
    c.title = title;
    c.width = width;
    return c;
}

ReportColumn moneyColumn(const QString& field, const QString& title, bool footerSum)
{
    // Money columns take a fixed width of 100; count columns below take 90 and no title.
    ReportColumn c = textColumn(field, title, 100);
    c.type = ReportColumn::Type::Money;
    c.footerSum = footerSum;
    return c;
}

ReportColumn countColumn(const QString& field, bool footerSum)
{
    ReportColumn c = textColumn(field, {}, 90);
    c.type = ReportColumn::Type::Integer;
    c.footerSum = footerSum;
    return c;
}

QList<ReportColumn> lineKeyColumns()
{
    ReportColumn line = textColumn(u"行号"_s);
    line.expression = u"shdsp.id"_s;
    line.visible = false;
    ReportColumn key = textColumn(u"行键"_s);
    // COALESCE keeps the key from becoming NULL on a form without lines: form "A1" with line id 7
    // gives "A1-7", and the same form with no line gives "A1-".
    key.expression = u"shd.送货单号 || '-' || COALESCE(CAST(shdsp.id AS VARCHAR(20)), '')"_s;
    key.visible = false;
    return {line, key};
}

ReportDescription statement(const QString& name, const QString& defaultCategory)
{
    ReportDescription s;
    s.caption = name;
    // The '&' makes the next letter the button's shortcut, so "出版对账单" gives "打印出版对账单&P".
    s.printButton = u"打印"_s + name + u"&P"_s;
    s.kind = Kind::Statement;
    s.defaultCategory = defaultCategory;
    s.departmentBox = true;
    s.columns = {
        textColumn(u"日期"_s, {}, 120), textColumn(u"送货单号"_s, {}, 110), textColumn(u"工程名称"_s, {}, 220),
        textColumn(u"工程阶段"_s),      textColumn(u"出版性质"_s),          moneyColumn(u"总金额"_s, u"金额"_s, true),
        textColumn(u"经办人"_s),        textColumn(u"备注"_s, {}, 160)};
    s.keyColumn = u"送货单号"_s;
    s.templateName = name + u".fr3"_s;
    s.texts = {{u"yedit"_s, u"{Y}"_s}, {u"medit"_s, u"{M}"_s}, {u"tdzd"_s, u"{LB}{KH}"_s + name}};
    s.sheetTitle = u"{Y}年{M}月{LB}{KH}"_s + name;
    return s;
}

ReportDescription summary(const QString& name, const QString& defaultCategory)
{
    ReportDescription s;
    s.caption = name;
    s.printButton = u"打印"_s + name + u"&P"_s;
    s.kind = Kind::Summary;
    s.defaultCategory = defaultCategory;
    // One row per 部门 with its form count and amount total, both of them summed again in the
    // footer.
    s.columns = {textColumn(u"部门"_s, {}, 220), countColumn(u"送货单张数"_s, true),
                 moneyColumn(u"合计金额"_s, {}, true)};
    s.groupBy = u"部门"_s;
    s.aggregates = {u"Count(送货单号) AS 送货单张数"_s, u"Sum(总金额) AS 合计金额"_s};
    s.order = {{u"部门"_s, false}};
    s.templateName = name + u".fr3"_s;
    s.texts = {{u"tdzd"_s, u"{LB}"_s + name}, {u"yedit"_s, u"{Y}"_s}, {u"medit"_s, u"{M}"_s}};
    s.sheetTitle = u"{Y}年{M}月{LB}"_s + name;
    return s;
}

const QList<const ReportDescription*>& allReports()
{
    static const QList<const ReportDescription*> list = {&cbtjReport(), &zlfsReport(),  &xsdReport(),  &cbdzdReport(),
                                                         &cbhzReport(), &ctdzdReport(), &cthzReport(), &fltjReport()};
    return list;
}

const QList<const ReportDescription*>& namedReports()
{
    // Because allReports comes first, findReport("TkcbjForm") returns stockAlarmWindow rather than
    // the two alarm lists with the same class name, and "Ttj_Form" returns the first delivery
    // report.
    static const QList<const ReportDescription*> list =
        allReports() + deliveryReports() + QList<const ReportDescription*>{&deliveryPrint(), &profitReport()} +
        QList<const ReportDescription*>{&stockAlarmWindow(), &stockBelowReport(), &stockAboveReport(),
                                        &purchaseStatementReport()};
    return list;
}

const ReportDescription* findReport(const QString& captionOrClass)
{
    for (const ReportDescription* s : namedReports())
        if (s->caption == captionOrClass || s->className == captionOrClass)
            return s;
    return nullptr;
}

} // namespace reports
