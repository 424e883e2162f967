#pragma once

#include "reports/ReportDescription.h"

// The report windows, one description each, and the shapes they share.
namespace reports {

// A column of a report grid.
ReportColumn textColumn(const QString& field, const QString& title = {}, int width = 90);
ReportColumn moneyColumn(const QString& field, const QString& title = {}, bool footerSum = false);
ReportColumn countColumn(const QString& field, bool footerSum = false);
// A filter box over table.column with its pick list of the column's values.
FilterBox filterBox(const QString& key, const QString& caption, const char* editName, const char* listName,
                    const QString& table, const QString& column, FilterBox::Match match);
// The hidden columns of a list of form lines (shd LEFT JOIN shdsp): 行号, the
// line within its form, for the order, and 行键, unique per row (a form
// without lines has one row), the key the grid reads its rows by.
QList<ReportColumn> lineKeyColumns();

// The statement of a category: the forms one per row with their amounts;
// `name` is the report's name in its titles, button and template.
ReportDescription statement(const QString& name, const QString& defaultCategory);
// The summary of a category: one row per department with its forms and amount.
ReportDescription summary(const QString& name, const QString& defaultCategory);

const ReportDescription& cbtjReport();  // 项目出版统计表
const ReportDescription& zlfsReport();  // 出版资料发送登记表
const ReportDescription& xsdReport();   // 校审单归档
const ReportDescription& cbdzdReport(); // 出版对账单
const ReportDescription& cbhzReport();  // 出版汇总表
const ReportDescription& ctdzdReport(); // 出图对账单
const ReportDescription& cthzReport();  // 出图汇总表
const ReportDescription& fltjReport();  // 分类统计表

// Ttj_Form 送货统计报表: the eight reports of its menu, and its statement print.
const QList<const ReportDescription*>& deliveryReports();
const ReportDescription& deliveryPrint(); // 对账单
const ReportDescription& profitReport();  // Tlrform 利润统计

// TkcbjForm 库存报警查询: its two lists, each run by a button of its own.
const ReportDescription& stockAlarmWindow();
const QList<const ReportDescription*>& stockAlarmReports();
const ReportDescription& stockBelowReport();        // 低于库存下限产品
const ReportDescription& stockAboveReport();        // 高于库存上限产品
const ReportDescription& purchaseStatementReport(); // TjhdzForm 进货对账报表

} // namespace reports
