#pragma once

#include "data/Database.h"
#include "models/GridColumn.h"
#include "models/LazyQueryModel.h"
#include "printing/DataSet.h"
#include "reports/ReportDescription.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace reports {

// The filter boxes of a report window as they stand.
struct ReportFilter {
    QString from;                      // fedit: "日期  从："
    QString to;                        // tedit: "到："
    QString category;                  // lbedit: "类别："
    QString department;                // khedit: "部门："
    QDate titleDate;                   // the to-date drop-down td: the year and month of the titles
    QMap<QString, QString> boxes = {}; // the further boxes by key (FilterBox::key)
};

// The production methods by size of a period: one row per method, one
// column per size in ascending order, each cell the summed quantity
// (invalid where the pair has no lines).
struct Crosstab {
    QStringList sizes;
    QStringList methods;
    QMap<QPair<QString, QString>, double> cells; // (method, size) -> sum

    // The grid's fields: 制作方式, then the sizes.
    QStringList fields() const;
    // Row values in the order of fields().
    QVariantList row(int index) const;
};

// The name a size without a value gets as a column of the cross table.
QString emptySizeName();

// The query of a report window, rebuilt from its boxes: the window's fixed
// pieces, the category (or the default one), the period when both date
// boxes hold text (compared as dates; bounds inclusive), the department
// pattern, in which a typed % or _ is the wildcard and none is added. Every
// value is bound.
class ReportQuery {
public:
    static ReportQuery build(const Dialect& dialect, const ReportDescription& description, const ReportFilter& filter);

    // A date box whose text is no date: the message naming the box; the
    // query must not run. Empty when the boxes are fine.
    const QString& problem() const { return m_problem; }
    bool ok() const { return m_problem.isEmpty(); }
    // The problem is a required box left empty: the window warns (caption
    // "信息") and keeps the rows it shows.
    bool missingInput() const { return m_missingInput; }

    const ReportDescription& description() const { return *m_description; }
    const SqlParams& params() const { return m_params; }

    // The rows for a lazy grid, with the footer sums as aggregates.
    LazyQueryModel::Query lazyQuery() const;
    // SUM(...) of every footer column, in column order.
    QStringList footerAggregates() const;
    QString footerAggregate(const QString& field) const;
    // The footer sums read on their own: {field -> sum}. For summaries, whose
    // grouped rows the lazy model cannot sum alongside its count.
    QVariantMap footerSums(const Database& db) const;
    // COUNT(*) and the footer sums over all rows.
    QString totalsSql() const;
    // Every row in the window's order, with the template-only fields too.
    QString selectSql() const;
    report::DataSet dataSet(const Database& db) const;
    // The grouped lines of the cross table (制作方式, 规格型号, 数量) and the
    // cross table built from them.
    QString crosstabSql() const;
    report::DataSet crosstabLines(const Database& db) const;
    Crosstab crosstab(const Database& db) const;

private:
    // The grid's columns, the template's further fields and the key.
    QStringList fields() const;
    QString fromClause() const;
    QString condition() const;
    // Whether the conditions go into the FROM subquery (summaries, joins).
    bool filtersInside() const;
    // A column's SQL for the select list of a joined query.
    QString expression(const ReportColumn& column) const;
    // Month(x) written as the dialect's month number of x.
    QString withDialectFunctions(QString sql) const;

    const ReportDescription* m_description = nullptr;
    const Dialect* m_dialect = nullptr;
    QStringList m_conditions;
    SqlParams m_params;
    QString m_problem;
    bool m_missingInput = false;
};

// The grid column of a report column (titles centred by the grid).
GridColumn gridColumn(const ReportColumn& column);

// The text of a title pattern ({Y}, {M}, {LB}, {KH}) for the boxes.
QString expandTitle(const QString& pattern, const ReportFilter& filter);

} // namespace reports
