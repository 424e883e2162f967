/*
 * Builds the SQL behind the records list over table shd: the grid's column list, the three kinds
 * of list (all forms, one node, a search), their order, the paged SELECT and the COUNT/SUM for the
 * footer. A search joins its conditions with AND: the text index's condition first when there is
 * one, then the free text over twelve columns, the date range on 日期2 and the five pick-list
 * filters. Every value is appended to m_params as its condition is added, and the page and count
 * statements are run with the same parameters.
 */
#include "forms/FormRecordsQuery.h"

#include "data/FormTextIndex.h"
#include "data/Rows.h"
#include "forms/FormTexts.h"

#include <QSqlQuery>

namespace {

// The twelve columns the free text looks through, with their parameters.
const std::pair<const char*, const char*> kFreeTextColumns[] = {
    {"日期", ":rq"},       {"送货单号", ":sno"},  {"工程名称", ":gcmc"}, {"状态", ":zt"},
    {"签回人员", ":qhry"}, {"委托单位", ":wtdw"}, {"审批单号", ":spdh"}, {"快递单号", ":kddh"},
    {"开单人员", ":kdry"}, {"接单人", ":jdr"},    {"录入人员", ":lrry"}, {"备注", ":bz"},
};

// The title defaults to the field name; visible("客户名称", "出版类别") shows the 客户名称 column under the
// title 出版类别.
RecordColumn visible(const char* field, const char* title = nullptr, bool sortable = true)
{
    return {QString::fromUtf8(field), title ? QString::fromUtf8(title) : QString::fromUtf8(field), true, sortable};
}

std::vector<RecordColumn> buildColumns()
{
    std::vector<RecordColumn> c = {
        visible("日期"),
        visible("送货单号"),
        visible("客户名称", "出版类别"),
        visible("状态"),
        visible("审批单号"),
        visible("项目编号"),
        visible("工程编号"),
        visible("总金额"),
        visible("工程阶段"),
        visible("工程名称"),
        visible("委托单位"),
        visible("专业分类"),
        visible("出版批次", nullptr, false),
        visible("出版性质", nullptr, false),
        visible("原因单"),
        visible("校审单"),
        visible("计算书"),
        visible("出版号"),
        visible("对外份数"),
        visible("设计份数"),
        visible("归档份数"),
        visible("发货方式"),
        visible("快递单号"),
        visible("部门"),
        visible("项目经理"),
        visible("经办人"),
        visible("接单人"),
        visible("装订要求"),
        visible("证书要求"),
        visible("封面颜色"),
        visible("内封要求"),
        visible("完成日期", nullptr, false),
        visible("签回人员"),
        visible("签回时间"),
        visible("开单人员"),
        visible("录入人员"),
        visible("录入时间"),
        visible("备注"),
    };
    // The seven yes/no columns come after all visible ones, hidden and not sortable, but they are
    // still in fieldNames and so still selected.
    for (const char* f : {"初稿", "分批", "最终", "新出", "修改", "追回", "翻印"})
        c.push_back({QString::fromUtf8(f), QString::fromUtf8(f), false, false});
    return c;
}

} // namespace

const std::vector<RecordColumn>& FormRecordsQuery::columns()
{
    // Built once, on the first call, and shared by fieldNames and isSortable.
    static const std::vector<RecordColumn> c = buildColumns();
    return c;
}

QStringList FormRecordsQuery::fieldNames()
{
    QStringList out;
    for (const RecordColumn& c : columns())
        out << c.field;
    return out;
}

bool FormRecordsQuery::isSortable(const QString& field)
{
    // A field that is not a grid column is not sortable, so sortBy refuses it.
    for (const RecordColumn& c : columns())
        if (c.field == field)
            return c.sortable;
    return false;
}

FormRecordsQuery FormRecordsQuery::all(const Dialect& dialect)
{
    return FormRecordsQuery(dialect, Kind::All);
}

FormRecordsQuery FormRecordsQuery::node(const Dialect& dialect, const QString& nodeName)
{
    FormRecordsQuery q(dialect, Kind::Node);
    q.m_where = QStringLiteral(" WHERE 客户名称 = :kh");
    q.m_params.emplace_back(QStringLiteral(":kh"), nodeName);
    return q;
}

void FormRecordsQuery::addLike(QStringList& parts, const QString& field, const QString& param, const QString& text)
{
    // For field 工程名称 and parameter :sgc this gives "(工程名称 <operator> :sgc<escape clause>)", with
    // the operator from the dialect, and binds the wildcard pattern made from the typed text under
    // that same parameter.
    parts << QStringLiteral("(%1 %2 %3%4)").arg(field, m_dialect->likeOperator(), param, Dialect::likeEscapeClause());
    m_params.emplace_back(param, Dialect::wildcardPattern(text));
}

FormRecordsQuery FormRecordsQuery::search(const Dialect& dialect, const RecordsFilter& f)
{
    return build(dialect, f, nullptr);
}

FormRecordsQuery FormRecordsQuery::search(const Database& db, const RecordsFilter& f)
{
    return build(db.dialect(), f, &db);
}

FormRecordsQuery FormRecordsQuery::build(const Dialect& dialect, const RecordsFilter& f, const Database* indexed)
{
    FormRecordsQuery q(dialect, Kind::Search);
    QStringList conditions;

    // The index names the forms that can hold the text: exactly those that
    // do for a short term, or a few more, which the LIKE comparison sorts out.
    std::optional<formtextindex::Condition> index;
    // The index is only asked with a Database and non-empty free text; the Dialect-only search
    // never uses it.
    if (indexed && !f.freeText.isEmpty()) {
        try {
            index = formtextindex::condition(*indexed, f.freeText);
        } catch (const DbError&) {
            // A database without the index (one of an older version, opened
            // for reading only) is searched by the comparison alone.
        }
    }
    // The index's condition comes first; counting puts its own in its place.
    if (index) {
        // The index's condition must stay the first entry, because the counting step replaces
        // conditions.front() with the index's counting form.
        conditions << index->sql;
        q.m_params.insert(q.m_params.end(), index->params.begin(), index->params.end());
    }
    QStringList anyOf;
    // An exact index condition already selects exactly the matching forms, so the twelve LIKE
    // comparisons are dropped.
    if (index && index->exact) {
        // Nothing more to compare.
    } else if (f.freeText.isEmpty()) {
        // An empty pattern matches every value that is there: the same rows,
        // without a dozen comparisons per form.
        for (const auto& [field, param] : kFreeTextColumns)
            anyOf << QStringLiteral("(%1 IS NOT NULL)").arg(QString::fromUtf8(field));
    } else {
        for (const auto& [field, param] : kFreeTextColumns)
            q.addLike(anyOf, QString::fromUtf8(field), QString::fromUtf8(param), f.freeText);
    }
    if (!anyOf.isEmpty())
        conditions << QLatin1Char('(') + anyOf.join(QStringLiteral(" OR ")) + QLatin1Char(')');

    // A range needs both boxes filled; with one blank box no range applies and no message is set.
    if (!f.startDate.trimmed().isEmpty() && !f.endDate.trimmed().isEmpty()) {
        const QDate from = formtext::parseDate(f.startDate);
        const QDate to = formtext::parseDate(f.endDate);
        if (!from.isValid() || !to.isValid()) {
            const bool startBad = !from.isValid();
            // When both boxes are wrong, the message names only the start box, because startBad is
            // checked first.
            q.m_dateProblem = QStringLiteral("“%1”中的“%2”不是日期，请输入如 2024/5/1 的日期；日期范围暂不生效。")
                                  .arg(startBad ? QStringLiteral("日期从：") : QStringLiteral("日期到："),
                                       startBad ? f.startDate : f.endDate);
        } else {
            // Both ends are inclusive, and the bound values are the dialect's SQL form of the
            // parsed dates.
            conditions << QStringLiteral("(日期2 >= :srq) AND (日期2 <= :trq)");
            q.m_params.emplace_back(QStringLiteral(":srq"), dialect.toSqlDate(from));
            q.m_params.emplace_back(QStringLiteral(":trq"), dialect.toSqlDate(to));
        }
    }
    // Each entry is "column|parameter", split at the bar; an empty box adds no condition.
    const std::pair<QString, const QString*> picks[] = {
        {QStringLiteral("工程名称|:sgc"), &f.projectName}, {QStringLiteral("委托单位|:scp"), &f.clientUnit},
        {QStringLiteral("状态|:szt"), &f.state},           {QStringLiteral("签回人员|:sqh"), &f.signedBackBy},
        {QStringLiteral("开单人员|:skd"), &f.issuedBy},
    };
    for (const auto& [spec, text] : picks) {
        if (text->isEmpty())
            continue;
        const QStringList parts = spec.split(QLatin1Char('|'));
        q.addLike(conditions, parts[0], parts[1], *text);
    }
    // conditions is never empty in a search: without an exact index there is always the free-text
    // group, so the WHERE always has a condition.
    q.m_where = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // The index's kept totals are used only when its condition stands alone: no date range and no
    // pick-list filter.
    if (index && index->exact && conditions.size() == 1)
        q.m_keptCountSql = index->countSql;
    if (index) {
        conditions.front() = index->countingSql;
        q.m_countWhere = QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    return q;
}

bool FormRecordsQuery::sortBy(const QString& field, Qt::SortOrder order)
{
    if (!isSortable(field))
        return false;
    m_sortField = field;
    m_sortOrder = order;
    return true;
}

QString FormRecordsQuery::orderBy() const
{
    if (!m_sortField.isEmpty()) {
        // Anything other than ascending sorts descending, and 送货单号 follows in the same direction
        // so that rows with equal values keep a fixed order between pages.
        const bool desc = m_sortOrder != Qt::AscendingOrder;
        const QString number = m_dialect->sortTerm(QStringLiteral("送货单号"), desc);
        if (m_sortField == QStringLiteral("送货单号"))
            return QStringLiteral(" ORDER BY ") + number;
        return QStringLiteral(" ORDER BY %1, %2").arg(m_dialect->sortTerm(m_sortField, desc), number);
    }
    // The newest first: by the date text, and in a search by number alone.
    const QString number = m_dialect->sortTerm(QStringLiteral("送货单号"), true);
    if (m_kind == Kind::Search)
        return QStringLiteral(" ORDER BY ") + number;
    return QStringLiteral(" ORDER BY %1, %2").arg(m_dialect->sortTerm(QStringLiteral("日期"), true), number);
}

QList<QPair<QString, bool>> FormRecordsQuery::orderTerms() const
{
    if (!m_sortField.isEmpty()) {
        // orderTerms gives the same terms as orderBy, as (column, descending) pairs.
        const bool desc = m_sortOrder == Qt::DescendingOrder;
        QList<QPair<QString, bool>> terms{{m_sortField, desc}};
        if (m_sortField != QStringLiteral("送货单号"))
            terms.append({QStringLiteral("送货单号"), desc});
        return terms;
    }
    if (m_kind == Kind::Search)
        return {{QStringLiteral("送货单号"), true}};
    return {{QStringLiteral("日期"), true}, {QStringLiteral("送货单号"), true}};
}

QString FormRecordsQuery::selectSql(const QStringList& columns) const
{
    // An empty list selects every grid column, including the hidden ones.
    const QStringList cols = columns.isEmpty() ? fieldNames() : columns;
    return QStringLiteral("SELECT %1 FROM shd%2%3").arg(cols.join(QStringLiteral(", ")), m_where, orderBy());
}

QString FormRecordsQuery::pageSql(int limit, int offset, const QStringList& columns) const
{
    // The limit and offset follow the ORDER BY, whose number tiebreak keeps the pages from
    // overlapping.
    return selectSql(columns) + m_dialect->limitOffset(limit, offset);
}

QString FormRecordsQuery::countSql() const
{
    if (!m_keptCountSql.isEmpty())
        return m_keptCountSql;
    // For all forms m_where is empty, so the count covers the whole of shd; a search with the
    // index counts through m_countWhere.
    return QStringLiteral("SELECT COUNT(*), SUM(总金额) FROM shd") + (m_countWhere.isEmpty() ? m_where : m_countWhere);
}

FormRecordsQuery::Totals FormRecordsQuery::totals(const Database& db) const
{
    QSqlQuery q = db.exec(countSql(), m_params);
    Totals t;
    // With no result row both stay zero, and a NULL sum (no forms) also gives 0.0.
    if (q.next()) {
        t.count = q.value(0).toLongLong();
        t.total = q.value(1).toDouble();
    }
    return t;
}

std::vector<QVariantMap> FormRecordsQuery::page(const Database& db, int limit, int offset,
                                                const QStringList& columns) const
{
    std::vector<QVariantMap> rows;
    QSqlQuery q = db.exec(pageSql(limit, offset, columns), m_params);
    while (q.next())
        rows.push_back(rowValues(q));
    return rows;
}

QString FormRecordsQuery::linesSql()
{
    return QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :sno ORDER BY id");
}

QStringList FormRecordsQuery::filterColumns()
{
    return {QStringLiteral("工程名称"), QStringLiteral("委托单位"), QStringLiteral("状态"), QStringLiteral("签回人员"),
            QStringLiteral("开单人员")};
}
