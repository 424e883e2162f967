/*
 * A read-only table model over an SQL query that counts rows up front and loads them in fixed-size
 * pages on demand, keeping at most m_cachePages pages with the least recently used evicted first.
 * refresh resets the model around run, which counts rows (and any registered aggregate expressions
 * in the same statement) and loads page 0, whose record also supplies the field names. Pages are
 * read in the user's sort, or else the query's order, with the key column appended as a
 * tie-breaker. Pages past the middle are read from the far end. A failed page fetch is reported
 * through fetchFailed at most once until the next run.
 */
#include "ui/LazyQueryModel.h"

#include "ui/GridColumn.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

QString quoted(const QString& identifier)
{
    // Text with a double quote or parenthesis is taken as already quoted or as an expression and
    // passed as is. So name becomes "name", while lower(name) stays unchanged.
    if (identifier.contains(QLatin1Char('"')) || identifier.contains(QLatin1Char('(')))
        return identifier;
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

LazyQueryModel::LazyQueryModel(const Database& db, QObject* parent) : FieldTableModel(parent), m_db(db) {}

QString LazyQueryModel::whereClause() const
{
    return m_query.where.trimmed().isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_query.where;
}

QList<LazyQueryModel::SortTerm> LazyQueryModel::effectiveOrder() const
{
    // A user sort replaces the query's order. The key is appended when absent, with the direction
    // of the last term (ascending when there is none), so the order is total: [date DESC] with key
    // id becomes [date DESC, id DESC].
    QList<SortTerm> order = m_sort.isEmpty() ? m_query.order : m_sort;
    if (!m_key.isEmpty()) {
        const bool present = std::any_of(order.begin(), order.end(), [&](const SortTerm& t) { return t.column == m_key; });
        if (!present)
            order.append({m_key, !order.isEmpty() && order.last().descending});
    }
    return order;
}

QString LazyQueryModel::orderClause(const QList<SortTerm>& order, bool reversed) const
{
    if (order.isEmpty())
        return {};
    QStringList terms;
    for (const SortTerm& t : order)
        terms.append(quoted(t.column) + ((t.descending != reversed) ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

void LazyQueryModel::setQuery(const Query& query)
{
    m_query = query;
    // A new query drops any user sort.
    m_sort.clear();
    refresh();
}

void LazyQueryModel::resetOrder()
{
    m_sort.clear();
    refresh();
}

void LazyQueryModel::refresh()
{
    beginResetModel();
    try {
        run();
    } catch (const DbError&) {
        // On failure the cached state is cleared and the reset ended before rethrowing, so views
        // see an empty model and begin/end stay paired.
        m_count = 0;
        m_aggregateValues.clear();
        m_pages.clear();
        m_recent.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void LazyQueryModel::run()
{
    m_pages.clear();
    m_recent.clear();
    m_lastError.clear();
    m_count = 0;
    m_aggregateValues.clear();
    // Clearing the fields makes the first page fetch rebuild the names from its record.
    setFields({});
    QStringList figures{QStringLiteral("COUNT(*)")};
    figures += m_aggregates;
    QSqlQuery count = m_db.exec(QStringLiteral("SELECT ") + figures.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                    + m_query.from + whereClause(),
                                m_query.params);
    // If the count statement yields no row, the count stays 0 and no aggregate values are kept.
    if (count.next()) {
        m_count = count.value(0).toInt();
        for (int i = 1; i < figures.size(); ++i)
            m_aggregateValues.append(count.value(i));
    }
    // The first page also gives the column names (even when it is empty).
    Page first = fetchPage(0);
    m_pages.insert(0, std::move(first));
    m_recent.append(0);
}

LazyQueryModel::Page LazyQueryModel::fetchPage(int number) const
{
    // With a page size of 100 and 250 rows, page 2 spans 200..250. Since 200 > 125 it is read
    // reversed with limit 50 and offset 0, then flipped back. Page 1 (start 100) is read forwards
    // at offset 100. Without an order, row positions are not defined, so no page is read reversed.
    const int start = number * m_pageSize;
    const int end = qMin(m_count, start + m_pageSize);
    const QList<SortTerm> order = effectiveOrder();
    // Pages past the middle are read from the other end.
    const bool reversed = !order.isEmpty() && start > m_count / 2;
    const int limit = qMax(0, end - start);
    const int offset = reversed ? m_count - end : start;
    const QString sql = QStringLiteral("SELECT ") + m_query.select + QStringLiteral(" FROM ") + m_query.from
        + whereClause() + orderClause(order, reversed) + m_db.dialect().limitOffset(qMax(limit, number == 0 ? 1 : 0), offset);
    QSqlQuery q = m_db.exec(sql, m_query.params);
    ++m_pagesFetched;
    const QSqlRecord rec = q.record();
    if (fields().isEmpty()) {
        QStringList names;
        for (int i = 0; i < rec.count(); ++i)
            names.append(rec.fieldName(i));
        // fetchPage is const because data() reaches it through page(), yet the first fetch after
        // run must still set the field names.
        const_cast<LazyQueryModel*>(this)->setFields(names);
    }
    Page rows;
    rows.reserve(limit);
    const int columns = rec.count();
    while (q.next() && static_cast<int>(rows.size()) < limit) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            QVariant v = q.value(c);
            // Database nulls become invalid QVariants, so every empty cell compares the same way.
            row.append(v.isNull() ? QVariant() : v);
        }
        rows.push_back(std::move(row));
    }
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

const LazyQueryModel::Page* LazyQueryModel::page(int number) const
{
    auto it = m_pages.find(number);
    if (it != m_pages.end()) {
        // A hit moves the page to the end of m_recent, which is kept oldest first.
        if (m_recent.isEmpty() || m_recent.last() != number) {
            m_recent.removeOne(number);
            m_recent.append(number);
        }
        return &it.value();
    }
    try {
        Page p = fetchPage(number);
        // Pages are evicted from the front of m_recent until there is room, then the new page is
        // added as the most recent.
        while (m_recent.size() >= m_cachePages)
            m_pages.remove(m_recent.takeFirst());
        m_recent.append(number);
        return &m_pages.insert(number, std::move(p)).value();
    } catch (const DbError& e) {
        // Only the first failure since the last run is reported; later failures just return null,
        // which data() turns into empty cells.
        if (m_lastError.isEmpty()) {
            m_lastError = e.text();
            Q_EMIT fetchFailed(e.text());
        }
        return nullptr;
    }
}

int LazyQueryModel::cachedRows() const
{
    int n = 0;
    for (const Page& p : m_pages)
        n += static_cast<int>(p.size());
    return n;
}

QVariant LazyQueryModel::value(int row, const QString& field) const
{
    const int c = fieldIndex(field);
    // Unknown fields and rows outside 0..count-1 give an invalid value; in-range reads may fetch a
    // page.
    if (c < 0 || row < 0 || row >= m_count)
        return {};
    return data(index(row, c), Qt::EditRole);
}

int LazyQueryModel::findRow(const QVariant& key) const
{
    if (m_key.isEmpty() || key.isNull())
        return -1;
    const int k = fieldIndex(m_key);
    // Cached pages are searched first: item 7 on page 3 with a page size of 100 is row 307.
    if (k >= 0)
        for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
            for (size_t i = 0; i < it.value().size(); ++i)
                if (it.value()[i][k] == key)
                    return it.key() * m_pageSize + static_cast<int>(i);
    SqlParams params = m_query.params;
    params.emplace_back(QStringLiteral(":lazykey"), key);
    // Otherwise the database numbers the rows in the forward effective order and returns the key's
    // row number, which is 1-based, hence the minus one; no match gives -1.
    const QString sql = QStringLiteral("SELECT rn FROM (SELECT ") + quoted(m_key) + QStringLiteral(" AS k, ROW_NUMBER() OVER (")
        + orderClause(effectiveOrder(), false).trimmed() + QStringLiteral(") AS rn FROM ") + m_query.from + whereClause()
        + QStringLiteral(") numbered WHERE k = :lazykey");
    const QVariant rn = m_db.scalar(sql, params);
    return rn.isValid() ? rn.toInt() - 1 : -1;
}

QVariant LazyQueryModel::aggregate(const QString& expression) const
{
    const int known = m_aggregates.indexOf(expression);
    // Expressions registered in m_aggregates come from the count statement; any other expression
    // costs a query of its own.
    if (known >= 0 && known < m_aggregateValues.size())
        return m_aggregateValues[known];
    return m_db.scalar(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM ") + m_query.from + whereClause(),
                       m_query.params);
}

int LazyQueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant LazyQueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || index.row() >= m_count)
        return {};
    const Page* p = page(index.row() / m_pageSize);
    if (!p)
        return {};
    // A row past the end of a short page, or a column past a row's length, yields an empty value.
    const size_t i = static_cast<size_t>(index.row() % m_pageSize);
    if (i >= p->size() || index.column() >= (*p)[i].size())
        return {};
    return (*p)[i][index.column()];
}

void LazyQueryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= fields().size())
        return;
    // A new sort is a single term that replaces any earlier one.
    m_sort = {{fields()[column], order == Qt::DescendingOrder}};
    try {
        refresh();
    } catch (const DbError& e) {
        m_lastError = e.text();
        Q_EMIT fetchFailed(e.text());
    }
}
