/*
 * Turns a report description and the window's box texts into SQL fragments and bound parameters,
 * then builds the list, totals and cross-table statements from them. build() fills the condition
 * list and parameter list once; every later method reads those two lists together with the
 * description and dialect pointers it stored, so both objects must outlive the query and its
 * copies. filtersInside() decides whether the conditions go inside a FROM subquery (summaries and
 * joined sources) or into an outer WHERE, and selectSql, totalsSql and lazyQuery all follow that
 * choice. Cross tables read their own grouped lines and are pivoted in memory into method rows and
 * size columns.
 */
#include "reports/ReportQuery.h"

#include "models/CellFormat.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace reports {

namespace {

// The department box's text as a LIKE pattern: % and _ stay wildcards, only
// the escape character is escaped.
QString typedPattern(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        // Each typed backslash is doubled so the escape clause reads it literally: "A\B" becomes
        // "A\\B", while "10%" passes through unchanged and still matches as a wildcard.
        if (c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString sizeName(const QVariant& v)
{
    const QString s = v.toString();
    // A NULL and an empty size both map to the one empty-size name, so they end up in a single
    // column of the cross table.
    return s.isEmpty() ? emptySizeName() : s;
}

} // namespace

QString emptySizeName()
{
    return QStringLiteral("(空)");
}

QStringList Crosstab::fields() const
{
    // Each size text is itself a field name, so row() can emit its values index for index against
    // this list.
    return QStringList{QStringLiteral("制作方式")} + sizes;
}

QVariantList Crosstab::row(int index) const
{
    const QString& method = methods.at(index);
    QVariantList out{method};
    for (const QString& size : sizes) {
        const auto it = cells.constFind({method, size});
        // A pair with no lines gives an invalid QVariant, which shows as an empty cell rather than
        // 0.
        out << (it == cells.constEnd() ? QVariant() : QVariant(*it));
    }
    return out;
}

ReportQuery ReportQuery::build(const Dialect& dialect, const ReportDescription& description, const ReportFilter& filter)
{
    ReportQuery q;
    // Only pointers are kept: the description and dialect must stay alive for as long as this
    // query or any copy of it is used.
    q.m_description = &description;
    q.m_dialect = &dialect;
    // Required boxes first: nothing else is checked or run without them.
    bool missing = description.datesRequired && (filter.from.trimmed().isEmpty() || filter.to.trimmed().isEmpty());
    for (const QString& key : description.required)
        missing = missing || filter.boxes.value(key).isEmpty();
    if (missing) {
        // Returning here leaves no conditions or parameters; because the problem text is set, ok()
        // is false as well as missingInput().
        q.m_problem = description.requiredWarning;
        q.m_missingInput = true;
        return q;
    }
    if (!description.condition.isEmpty())
        q.m_conditions << QStringLiteral("(%1)").arg(description.condition);
    QString category;
    // Cross tables never get the category condition; other kinds get it only when the description
    // names a default category.
    if (description.kind != Kind::Crosstab && !description.defaultCategory.isEmpty()) {
        const QString typed = filter.category.trimmed();
        // Typed text is bound untrimmed once it holds any non-space character, so " A " is bound
        // as " A "; otherwise the default category is used.
        const QString lb =
            description.categoryFilters && !typed.isEmpty() ? filter.category : description.defaultCategory;
        category = QStringLiteral("(客户名称 = :lb)");
        // The exact text is kept in category so that the date step below can find and replace this
        // entry.
        q.m_conditions << category;
        q.m_params.emplace_back(QStringLiteral(":lb"), lb);
    }
    // The period applies only when both boxes hold text.
    if (description.usesDates && !filter.from.trimmed().isEmpty() && !filter.to.trimmed().isEmpty()) {
        const QDate from = cellformat::parseDate(filter.from);
        const QDate to = cellformat::parseDate(filter.to);
        if (!from.isValid() || !to.isValid()) {
            const bool fromBad = !from.isValid();
            // build does not stop here; callers must check ok() before running. When both dates
            // are invalid, the message names the from box.
            q.m_problem = QStringLiteral("“%1”中的“%2”不是日期，请输入如 2024/5/1 的日期。")
                              .arg(fromBad ? QStringLiteral("日期从") : QStringLiteral("到"),
                                   (fromBad ? filter.from : filter.to).trimmed());
        } else {
            q.m_conditions << QStringLiteral("(%1 >= :fd AND %1 <= :td)").arg(description.dateColumn);
            // Up to a year the period picks the few forms through the index of
            // 日期2; the category, half of a million forms, is then only
            // checked (the same comparison, written so that no engine reads
            // the category's index instead: a month's first screen takes
            // milliseconds instead of half a second).
            if (!category.isEmpty() && from.daysTo(to) <= 366)
                q.m_conditions.replace(q.m_conditions.indexOf(category), QStringLiteral("((客户名称 || '') = :lb)"));
            // Dates are bound in the dialect's own form rather than as the typed text.
            q.m_params.emplace_back(QStringLiteral(":fd"), dialect.toSqlDate(from));
            q.m_params.emplace_back(QStringLiteral(":td"), dialect.toSqlDate(to));
        }
    }
    if (description.departmentBox && !filter.department.isEmpty()) {
        // No wildcard is added here: "A" matches only "A", while a typed "A%" matches everything
        // that starts with A.
        q.m_conditions << QStringLiteral("(部门 %1 :sbm%2)").arg(dialect.likeOperator(), Dialect::likeEscapeClause());
        q.m_params.emplace_back(QStringLiteral(":sbm"), typedPattern(filter.department));
    }
    // n counts only the boxes that contribute, so the parameter names run :f0, :f1 and so on
    // without gaps.
    int n = 0;
    for (const FilterBox& box : description.boxes) {
        const QString text = filter.boxes.value(box.key);
        // A box must both hold text and be listed in description.filters; a box outside that list
        // is shown but never filters.
        if (text.isEmpty() || !description.filters.contains(box.key))
            continue;
        const QString name = QStringLiteral(":f%1").arg(n++);
        q.m_conditions << QStringLiteral("(%1 %2 %3%4)")
                              .arg(box.condition, dialect.likeOperator(), name, Dialect::likeEscapeClause());
        const QString pattern = typedPattern(text);
        // Contains wraps the pattern, so "ab" is bound as "%ab%"; any other match kind binds the
        // pattern as typed.
        q.m_params.emplace_back(name, box.match == FilterBox::Match::Contains
                                          ? QStringLiteral("%") + pattern + QStringLiteral("%")
                                          : pattern);
    }
    return q;
}

QStringList ReportQuery::fields() const
{
    QStringList out;
    for (const ReportColumn& c : m_description->columns)
        out << c.field;
    out += m_description->templateOnlyFields;
    // The key is appended only when it is not already listed, so the select list never names it
    // twice.
    if (!m_description->keyColumn.isEmpty() && !out.contains(m_description->keyColumn))
        out << m_description->keyColumn;
    return out;
}

QString ReportQuery::condition() const
{
    return m_conditions.join(QStringLiteral(" AND "));
}

bool ReportQuery::filtersInside() const
{
    return m_description->kind == Kind::Summary || !m_description->source.isEmpty();
}

QString ReportQuery::expression(const ReportColumn& column) const
{
    if (column.expression.isEmpty())
        return column.field;
    // A typed empty value, which every engine can order and compare.
    if (column.expression == QLatin1String("NULL"))
        return QStringLiteral("CAST(NULL AS VARCHAR(1))");
    return withDialectFunctions(column.expression);
}

QString ReportQuery::withDialectFunctions(QString sql) const
{
    // The pattern matches Month( with no parentheses inside, so for Month(a(b)) the inner call is
    // never matched.
    static const QRegularExpression month(QStringLiteral("Month\\(([^()]*)\\)"));
    QRegularExpressionMatch m;
    // Each pass searches from the start again, so the loop ends only if monthOf's output never
    // contains Month(...) itself.
    while ((m = month.match(sql)).hasMatch())
        sql.replace(m.capturedStart(), m.capturedLength(), m_dialect->monthOf(m.captured(1)));
    return sql;
}

QString ReportQuery::fromClause() const
{
    const QString where = m_conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition();
    if (!m_description->source.isEmpty()) {
        // The columns' values over the joined tables, filtered and grouped
        // inside; the grid pages, orders and sums over these rows by name.
        QStringList select;
        for (const ReportColumn& c : m_description->columns)
            select << QStringLiteral("%1 AS %2").arg(expression(c), c.field);
        QString sql =
            QStringLiteral("(SELECT %1 FROM %2%3").arg(select.join(QStringLiteral(", ")), m_description->source, where);
        // The GROUP BY goes through the same Month rewrite as the column expressions, so both
        // produce identical text.
        if (!m_description->sourceGroupBy.isEmpty())
            sql += QStringLiteral(" GROUP BY ") + withDialectFunctions(m_description->sourceGroupBy);
        return sql + QStringLiteral(") rows_");
    }
    if (m_description->kind != Kind::Summary)
        return QStringLiteral("shd");
    // One row per group; the grid pages and sums over the groups. Forms
    // without a value (none or empty) make one group, which sorts first on
    // every engine.
    const QString group = QStringLiteral("COALESCE(%1, '')").arg(m_description->groupBy);
    return QStringLiteral("(SELECT %1 AS %2, %3 FROM shd%4 GROUP BY %1) grouped")
        .arg(group, m_description->groupBy, m_description->aggregates.join(QStringLiteral(", ")), where);
}

LazyQueryModel::Query ReportQuery::lazyQuery() const
{
    LazyQueryModel::Query lq;
    // Fields the grid does not define stay hidden in it.
    lq.select = fields().join(QStringLiteral(", "));
    lq.from = fromClause();
    // The outer WHERE is set only when the conditions are not already inside the FROM subquery, so
    // they never apply twice.
    if (!filtersInside())
        lq.where = condition();
    // The parameters are the same in either placement, because the conditions use the same names
    // wherever they sit.
    lq.params = m_params;
    for (const auto& [column, desc] : m_description->order)
        lq.order.append({column, desc});
    return lq;
}

QString ReportQuery::footerAggregate(const QString& field) const
{
    return QStringLiteral("SUM(%1)").arg(field);
}

QStringList ReportQuery::footerAggregates() const
{
    QStringList out;
    for (const ReportColumn& c : m_description->columns)
        if (c.footerSum)
            out << footerAggregate(c.field);
    return out;
}

QString ReportQuery::totalsSql() const
{
    // COUNT(*) comes first, so footerSums reads the sums from index 1 onwards, in column order.
    const QStringList figures = QStringList{QStringLiteral("COUNT(*)")} + footerAggregates();
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(figures.join(QStringLiteral(", ")), fromClause());
    if (!filtersInside() && !m_conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition();
    return sql;
}

QVariantMap ReportQuery::footerSums(const Database& db) const
{
    QVariantMap out;
    QSqlQuery q = db.exec(totalsSql(), m_params);
    if (q.next()) {
        int i = 1;
        for (const ReportColumn& c : m_description->columns)
            if (c.footerSum) {
                const QVariant v = q.value(i++);
                // A sum over no rows is NULL and is reported as 0.
                out.insert(c.field, v.isNull() ? QVariant(0) : v);
            }
    }
    return out;
}

QString ReportQuery::selectSql() const
{
    QStringList order;
    for (const auto& [column, desc] : m_description->order)
        order << m_dialect->sortTerm(column, desc);
    // The key is added ascending as a final tie-break unless the order already holds (key,
    // ascending), so rows with equal sort values always come out in the same sequence.
    if (!m_description->keyColumn.isEmpty() && !m_description->order.contains({m_description->keyColumn, false}))
        order << m_dialect->sortTerm(m_description->keyColumn, false);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(fields().join(QStringLiteral(", ")), fromClause());
    if (!filtersInside() && !m_conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition();
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

report::DataSet ReportQuery::dataSet(const Database& db) const
{
    // For cross tables the dataset is the grouped lines (method, size, quantity), not the pivoted
    // grid.
    if (m_description->kind == Kind::Crosstab)
        return crosstabLines(db);
    QSqlQuery q = db.exec(selectSql(), m_params);
    return report::DataSet::fromQuery(q);
}

QString ReportQuery::crosstabSql() const
{
    // The cross table reads fltjb with the conditions always in an outer WHERE; build leaves out
    // the category condition for this kind.
    QString sql = QStringLiteral("SELECT 制作方式, 规格型号, SUM(数量) AS 数量 FROM fltjb");
    if (!m_conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition();
    return sql + QStringLiteral(" GROUP BY 制作方式, 规格型号 ORDER BY ") +
           m_dialect->sortTerm(QStringLiteral("制作方式"), false) + QStringLiteral(", ") +
           m_dialect->sortTerm(QStringLiteral("规格型号"), false);
}

report::DataSet ReportQuery::crosstabLines(const Database& db) const
{
    QSqlQuery q = db.exec(crosstabSql(), m_params);
    return report::DataSet::fromQuery(q);
}

Crosstab ReportQuery::crosstab(const Database& db) const
{
    Crosstab t;
    QSqlQuery q = db.exec(crosstabSql(), m_params);
    while (q.next()) {
        const QString method = q.value(0).toString();
        const QString size = sizeName(q.value(1));
        // Lines arrive ordered by method, so checking the last entry usually suffices; contains()
        // guards against the engine returning a method again later.
        if (t.methods.isEmpty() || t.methods.last() != method)
            if (!t.methods.contains(method))
                t.methods << method;
        if (!t.sizes.contains(size))
            t.sizes << size;
        // += merges lines that share a cell, for example a NULL size and an empty size under the
        // same method.
        t.cells[{method, size}] += q.value(2).toDouble();
    }
    // Sizes in ascending order of their values, whatever the engine's collation.
    std::sort(t.sizes.begin(), t.sizes.end());
    // Methods are sorted as well, so row indexes follow text order rather than the order in which
    // methods first appeared.
    std::sort(t.methods.begin(), t.methods.end());
    return t;
}

GridColumn gridColumn(const ReportColumn& c)
{
    GridColumn g;
    // A type with no case listed here leaves g default-constructed.
    switch (c.type) {
    case ReportColumn::Type::Money:
        g = GridColumn::money(c.field, c.title, c.width);
        break;
    case ReportColumn::Type::Integer:
        g = GridColumn::integer(c.field, c.title, c.width);
        break;
    case ReportColumn::Type::Number:
        g = GridColumn::number(c.field, c.title, c.width);
        break;
    case ReportColumn::Type::Date:
        g = GridColumn::date(c.field, c.title, c.width);
        break;
    case ReportColumn::Type::Text:
        g = GridColumn::text(c.field, c.title, c.width);
        break;
    }
    g.visible = c.visible;
    g.readOnly = true;
    if (!c.footerText.isEmpty()) {
        g.footer = GridColumn::Footer::Caption;
        g.footerText = c.footerText;
    }
    // This check comes after the caption, so a column with both settings shows the external sum
    // and not the caption.
    if (c.footerSum) {
        g.footer = GridColumn::Footer::External;
        g.footerColor = Qt::red;
    }
    return g;
}

QString expandTitle(const QString& pattern, const ReportFilter& filter)
{
    QString out = pattern;
    const QDate d = filter.titleDate;
    // An invalid title date leaves {Y} and {M} empty; {LB} and {KH} take the box texts untrimmed.
    out.replace(QStringLiteral("{Y}"), d.isValid() ? QString::number(d.year()) : QString());
    out.replace(QStringLiteral("{M}"), d.isValid() ? QString::number(d.month()) : QString());
    out.replace(QStringLiteral("{LB}"), filter.category);
    out.replace(QStringLiteral("{KH}"), filter.department);
    return out;
}

} // namespace reports
