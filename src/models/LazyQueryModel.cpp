/*
 * Lists the rows of a query page by page. Pages of m_pageSize rows are read with LIMIT/OFFSET when
 * a cell asks for them and kept in m_pages, with m_recent ordering them for eviction past
 * m_cachePages. refresh() resets the model and either counts first (run) or, when a second
 * connection can be opened, reads only the first page and leaves the count and aggregates to a
 * worker thread. countArrived then inserts the rest of the rows. m_generation and CountJob tie
 * each count to the query that started it, and cancelCount runs before each new query so that a
 * stale count is stopped or ignored.
 */
#include "models/LazyQueryModel.h"
#include "models/ThreadHandoff.h"

#include "models/GridColumn.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

// What a count takes to its worker thread and brings back (see ThreadHandoff.h).
const char kCountHandOff = 0;

// A name containing a double quote or a parenthesis is left as it is, as already quoted or as an
// expression; any other name gets double quotes, so 单号 becomes "单号".
QString quoted(const QString& identifier)
{
    if (identifier.contains(QLatin1Char('"')) || identifier.contains(QLatin1Char('(')))
        return identifier;
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

// One background count. The worker registers its connection's canceller
// while the statement runs, so that a newer query can stop it (an interrupt on
// SQLite, the server's cancel request on PostgreSQL).
struct LazyQueryModel::CountJob {
    QMutex mutex;
    Database::Canceller* canceller = nullptr;
    bool stopped = false;

    // Refuses once cancelled, so a cancel that comes before the statement starts keeps it from
    // running at all.
    bool attach(Database::Canceller* c)
    {
        QMutexLocker lock(&mutex);
        if (stopped)
            return false;
        canceller = c;
        return true;
    }
    void detach()
    {
        QMutexLocker lock(&mutex);
        canceller = nullptr;
    }
    // Holds the same mutex as detach, which the worker calls before its canceller is destroyed, so
    // the canceller is never used after it is gone.
    void cancel()
    {
        QMutexLocker lock(&mutex);
        stopped = true;
        if (canceller)
            canceller->cancel();
    }
    bool cancelled()
    {
        QMutexLocker lock(&mutex);
        return stopped;
    }
};

LazyQueryModel::LazyQueryModel(const Database& db, QObject* parent) : FieldTableModel(parent), m_db(db)
{
    // One count at a time: a newer one waits until the interrupted one has stopped.
    m_workers.setMaxThreadCount(1);
}

// The worker's lambda uses this model and its database, so the model waits for the worker after
// stopping its count.
LazyQueryModel::~LazyQueryModel()
{
    cancelCount();
    m_workers.waitForDone();
}

QString LazyQueryModel::whereClause() const
{
    return m_query.where.trimmed().isEmpty() ? QString() : QStringLiteral(" WHERE ") + m_query.where;
}

QList<LazyQueryModel::SortTerm> LazyQueryModel::effectiveOrder() const
{
    // A user sort replaces the query's own order. The key column is appended as a tie-breaker in
    // the direction of the last term, so rows with equal values keep one fixed order across pages.
    // For example, 日期 descending with key id gives 日期 DESC, id DESC.
    QList<SortTerm> order = m_sort.isEmpty() ? m_query.order : m_sort;
    if (!m_key.isEmpty()) {
        const bool present =
            std::any_of(order.begin(), order.end(), [&](const SortTerm& t) { return t.column == m_key; });
        if (!present)
            order.append({m_key, !order.isEmpty() && order.last().descending});
    }
    return order;
}

QString LazyQueryModel::orderClause(const QList<SortTerm>& order, bool reversed) const
{
    if (order.isEmpty())
        return {};
    // Empty values sort as SQLite sorts them on every engine, which is also
    // the order the server's indexes (shd_number) are declared in: otherwise
    // a server sorts every row of the list before its first page.
    QStringList terms;
    for (const SortTerm& t : order)
        terms.append(m_db.dialect().sortTerm(quoted(t.column), t.descending != reversed));
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

void LazyQueryModel::setQuery(const Query& query)
{
    m_query = query;
    // A new query drops the user's sort.
    m_sort.clear();
    refresh();
}

void LazyQueryModel::resetOrder()
{
    m_sort.clear();
    refreshSameRows();
}

// m_sameRows is on only for this one refresh and is cleared on failure too, so runFirstPageOnly
// reuses a count only for a new order of the same rows.
void LazyQueryModel::refreshSameRows()
{
    m_sameRows = true;
    try {
        refresh();
    } catch (const DbError&) {
        m_sameRows = false;
        throw;
    }
    m_sameRows = false;
}

bool LazyQueryModel::canCountInBackground() const
{
    // A server database takes a second connection; so does an SQLite file,
    // but not an in-memory database, which no other connection sees.
    if (m_db.dialect().name() != QLatin1String("sqlite"))
        return true;
    const QString file = m_db.filePath();
    // A path that starts with ':' or is a "file:" URI is treated as unreachable from a second
    // connection.
    return !file.isEmpty() && !file.startsWith(QLatin1Char(':')) && !file.startsWith(QLatin1String("file:"));
}

// After a failure the model is left empty, with a known count of zero, and the error goes on to
// the caller. beginResetModel is matched by endResetModel on both paths.
void LazyQueryModel::refresh()
{
    cancelCount();
    beginResetModel();
    try {
        if (m_background && canCountInBackground())
            runFirstPageOnly();
        else
            run();
    } catch (const DbError&) {
        cancelCount();
        m_countKnown = true;
        m_count = 0;
        m_aggregateValues.clear();
        m_pages.clear();
        m_recent.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

QString LazyQueryModel::countSql() const
{
    // A countSql given with the query replaces the generated one. Its first column is taken as the
    // count and the rest as the aggregates, in the order of m_aggregates.
    if (!m_query.countSql.isEmpty())
        return m_query.countSql;
    QStringList figures{QStringLiteral("COUNT(*)")};
    figures += m_aggregates;
    return QStringLiteral("SELECT ") + figures.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_query.from +
           whereClause();
}

QVariantList LazyQueryModel::readCount(const Database& db) const
{
    QSqlQuery q = db.exec(countSql(), m_query.params);
    QVariantList figures;
    // An empty result gives an empty list, which run leaves as a count of zero.
    if (q.next())
        for (int i = 0; i < q.record().count(); ++i)
            figures.append(q.value(i));
    return figures;
}

void LazyQueryModel::clearState()
{
    m_pages.clear();
    m_recent.clear();
    m_lastError.clear();
    m_count = 0;
    m_countKnown = true;
    m_endReached = false;
    m_aggregateValues.clear();
    // Emptying the fields makes the next readRows take the column names afresh.
    setFields({});
}

void LazyQueryModel::run()
{
    clearState();
    const QVariantList figures = readCount(m_db);
    if (!figures.isEmpty()) {
        m_count = figures[0].toInt();
        m_aggregateValues = figures.mid(1);
    }
    // The first page also gives the column names (even when it is empty).
    Page first = fetchPage(0);
    m_pages.insert(0, std::move(first));
    m_recent.append(0);
}

// One row more than a page tells whether the first page is all there is.
// Only then is the count known at once; otherwise it is read in the background.
void LazyQueryModel::runFirstPageOnly()
{
    // A new order of the same rows keeps their count and aggregates.
    const bool reuse = m_sameRows && m_countKnown;
    const int knownCount = m_count;
    const QVariantList knownFigures = m_aggregateValues;
    clearState();
    // With a page size of 100, a result of 80 rows gives a count of 80 at once. A result of 101
    // rows is cut to 100, and the count stays unknown at 100 until the worker brings it, unless a
    // new order reuses a known count above 100.
    Page first = readRows(effectiveOrder(), false, m_pageSize + 1, 0, true);
    if (static_cast<int>(first.size()) <= m_pageSize) {
        m_count = static_cast<int>(first.size());
        readSmallAggregates(first);
    } else if (reuse && knownCount > m_pageSize) {
        first.resize(static_cast<size_t>(m_pageSize));
        m_count = knownCount;
        m_aggregateValues = knownFigures;
    } else {
        first.resize(static_cast<size_t>(m_pageSize));
        // Until the count arrives, rowCount gives the rows listed so far, and fetchMore grows it
        // page by page.
        m_count = m_pageSize;
        m_countKnown = false;
        startCount();
    }
    m_pages.insert(0, std::move(first));
    m_recent.append(0);
}

// The aggregates of a result that fits in one page: over the rows by their
// keys, so that a filter that had to scan every row is not scanned again.
void LazyQueryModel::readSmallAggregates(const Page& rows)
{
    if (m_aggregates.isEmpty())
        return;
    const QString head =
        QStringLiteral("SELECT ") + m_aggregates.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + m_query.from;
    const int k = fieldIndex(m_key);
    QSqlQuery q;
    // An empty result runs the aggregates over no rows to get the engine's values for an empty
    // set.
    if (rows.empty()) {
        q = m_db.exec(head + QStringLiteral(" WHERE 1 = 0"));
    } else if (k >= 0) {
        SqlParams params = m_query.params;
        QStringList names;
        // Each key becomes its own named parameter, :lazyk0, :lazyk1 and so on, next to the
        // query's own parameters.
        for (size_t i = 0; i < rows.size(); ++i) {
            names.append(QStringLiteral(":lazyk%1").arg(i));
            params.emplace_back(names.last(), rows[i][k]);
        }
        // The query's filter is parenthesised so that an OR inside it does not bind with the IN
        // condition.
        const QString cond = m_query.where.trimmed().isEmpty()
                                 ? QString()
                                 : QStringLiteral("(") + m_query.where + QStringLiteral(") AND ");
        q = m_db.exec(head + QStringLiteral(" WHERE ") + cond + quoted(m_key) + QStringLiteral(" IN (") +
                          names.join(QStringLiteral(", ")) + QStringLiteral(")"),
                      params);
    } else {
        // Without the key among the fields, the aggregates run over the whole filter.
        q = m_db.exec(head + whereClause(), m_query.params);
    }
    if (q.next())
        for (int i = 0; i < m_aggregates.size(); ++i)
            m_aggregateValues.append(q.value(i));
}

void LazyQueryModel::startCount()
{
    // The job is shared between m_job and the worker. The generation, SQL and parameters are
    // copied now, so a later query does not change what this worker runs.
    auto job = std::make_shared<CountJob>();
    m_job = job;
    const quint64 generation = m_generation;
    const Database& mainDb = m_db;
    const QString sql = countSql();
    const SqlParams params = m_query.params;
    // The model waits for its workers before it goes, so this outlives them.
    std::function<void()> count = [this, job, generation, &mainDb, sql, params] {
        // Each handOff on kCountHandOff is matched by a takeOver on the other side: one pair
        // before the worker starts and one when the result comes back to the model's thread.
        takeOver(&kCountHandOff);
        QVariantList figures;
        QString error;
        try {
            // A failure opening the second connection is caught by the outer try and becomes the
            // error text.
            const std::unique_ptr<Database> db = mainDb.openAnother();
            const std::unique_ptr<Database::Canceller> canceller = db->canceller();
            if (job->attach(canceller.get())) {
                try {
                    QSqlQuery q = db->exec(sql, params);
                    if (q.next())
                        for (int i = 0; i < q.record().count(); ++i)
                            figures.append(q.value(i));
                } catch (const DbError& e) {
                    error = e.text();
                }
                // Detaches before the canceller goes out of scope at the end of the block.
                job->detach();
            }
        } catch (const DbError& e) {
            error = e.text();
        }
        // A cancelled count posts nothing. A cancel that comes after this check is caught by the
        // generation test in countArrived.
        if (job->cancelled())
            return;
        std::function<void()> arrived = [this, generation, figures, error] {
            takeOver(&kCountHandOff);
            countArrived(generation, figures, error);
        };
        handOff(&kCountHandOff);
        // Queued, so countArrived runs on the model's own thread.
        QMetaObject::invokeMethod(this, std::move(arrived), Qt::QueuedConnection);
    };
    handOff(&kCountHandOff);
    // With one worker thread, this count queues behind any count still stopping.
    m_workers.start(std::move(count));
}

void LazyQueryModel::cancelCount()
{
    // Raising the generation makes countArrived ignore any result already posted; cancel also
    // interrupts the running statement.
    ++m_generation;
    if (m_job) {
        m_job->cancel();
        m_job.reset();
    }
}

void LazyQueryModel::countArrived(quint64 generation, const QVariantList& figures, const QString& error)
{
    // m_countKnown is also true when finishCount has already counted on this thread.
    if (generation != m_generation || m_countKnown)
        return; // a newer query took over
    m_job.reset();
    if (!error.isEmpty()) {
        // The rows read so far stay listed.
        m_countKnown = true;
        m_lastError = error;
        Q_EMIT fetchFailed(error);
        return;
    }
    applyCount(figures);
    Q_EMIT countReady();
}

// The rows beyond those listed so far are inserted, so that the current row
// and the scroll position stay.
void LazyQueryModel::applyCount(const QVariantList& figures)
{
    // For example, with 300 rows listed while the count ran, a count of 1250 inserts rows 300 to
    // 1249, and a count below the listed rows removes the surplus. Aggregates always take figures
    // after the first.
    const int count = figures.isEmpty() ? 0 : figures[0].toInt();
    m_aggregateValues = figures.mid(1);
    m_countKnown = true;
    if (count > m_count) {
        beginInsertRows({}, m_count, count - 1);
        m_count = count;
        endInsertRows();
    } else if (count < m_count) {
        beginRemoveRows({}, count, m_count - 1);
        m_count = count;
        endRemoveRows();
    }
}

// Counts on this thread when a caller needs the full count now, as findRow does, after cancelling
// the worker's count. On failure the count is still marked known, which ends fetchMore's paging,
// and the error goes on to the caller.
void LazyQueryModel::finishCount()
{
    if (m_countKnown)
        return;
    cancelCount();
    QVariantList figures;
    try {
        figures = readCount(m_db);
    } catch (const DbError&) {
        m_countKnown = true;
        throw;
    }
    applyCount(figures);
    Q_EMIT countReady();
}

LazyQueryModel::Page LazyQueryModel::fetchPage(int number) const
{
    // With a page size of 100 and a count of 1000, page 7 starts at 700, past 500, so it is read
    // reversed. Its end is 800, its limit 100 and its offset 200, which reads rows 799 down to
    // 700, and readRows puts them back in order.
    const int start = number * m_pageSize;
    // While the count is pending a page is read forwards, as far as it goes.
    const int end = m_countKnown ? qMin(m_count, start + m_pageSize) : start + m_pageSize;
    const QList<SortTerm> order = effectiveOrder();
    // Pages past the middle are read from the other end.
    const bool reversed = m_countKnown && !order.isEmpty() && start > m_count / 2;
    const int limit = qMax(0, end - start);
    const int offset = reversed ? m_count - end : start;
    return readRows(order, reversed, limit, offset, number == 0);
}

LazyQueryModel::Page LazyQueryModel::readRows(const QList<SortTerm>& order, bool reversed, int limit, int offset,
                                              bool atLeastOne) const
{
    // For page 0 a limit of 0 still runs the query with a LIMIT of 1, yet the loop never keeps
    // more than limit rows.
    const QString sql = QStringLiteral("SELECT ") + m_query.select + QStringLiteral(" FROM ") + m_query.from +
                        whereClause() + orderClause(order, reversed) +
                        m_db.dialect().limitOffset(qMax(limit, atLeastOne ? 1 : 0), offset);
    QSqlQuery q = m_db.exec(sql, m_query.params);
    // A counter of database reads, kept in a member that this const method still changes.
    ++m_pagesFetched;
    const QSqlRecord rec = q.record();
    // The names are taken only from the first read after clearState emptied them.
    if (fields().isEmpty()) {
        QStringList names;
        for (int i = 0; i < rec.count(); ++i)
            names.append(rec.fieldName(i));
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
            // Every null cell becomes one invalid QVariant, whatever type the driver gave it.
            row.append(v.isNull() ? QVariant() : v);
        }
        rows.push_back(std::move(row));
    }
    // Rows read in reversed order are turned back into the forward order.
    if (reversed)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// A hit moves the page to the end of m_recent. A miss reads the page and evicts the least recently
// used pages until there is room. Only the first failure since clearState is announced; later ones
// just return null, so a repainting grid does not repeat the error.
const LazyQueryModel::Page* LazyQueryModel::page(int number) const
{
    auto it = m_pages.find(number);
    if (it != m_pages.end()) {
        if (m_recent.isEmpty() || m_recent.last() != number) {
            m_recent.removeOne(number);
            m_recent.append(number);
        }
        return &it.value();
    }
    try {
        Page p = fetchPage(number);
        while (m_recent.size() >= m_cachePages)
            m_pages.remove(m_recent.takeFirst());
        m_recent.append(number);
        return &m_pages.insert(number, std::move(p)).value();
    } catch (const DbError& e) {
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
    // Rows beyond those listed so far give an empty value.
    if (c < 0 || row < 0 || row >= m_count)
        return {};
    return data(index(row, c), Qt::EditRole);
}

// Looks in the cached pages first, then asks the database for the key's row number under the same
// order through ROW_NUMBER. A row past those listed while the count is pending forces the count,
// so that the row exists in the model.
int LazyQueryModel::findRow(const QVariant& key) const
{
    if (m_key.isEmpty() || key.isNull())
        return -1;
    const int k = fieldIndex(m_key);
    if (k >= 0)
        for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
            for (size_t i = 0; i < it.value().size(); ++i)
                if (it.value()[i][k] == key)
                    return it.key() * m_pageSize + static_cast<int>(i);
    SqlParams params = m_query.params;
    params.emplace_back(QStringLiteral(":lazykey"), key);
    const QString sql = QStringLiteral("SELECT rn FROM (SELECT ") + quoted(m_key) +
                        QStringLiteral(" AS k, ROW_NUMBER() OVER (") + orderClause(effectiveOrder(), false).trimmed() +
                        QStringLiteral(") AS rn FROM ") + m_query.from + whereClause() +
                        QStringLiteral(") numbered WHERE k = :lazykey");
    const QVariant rn = m_db.scalar(sql, params);
    if (!rn.isValid())
        return -1;
    // ROW_NUMBER counts from 1, the model's rows from 0.
    const int row = rn.toInt() - 1;
    if (row >= m_count && !m_countKnown)
        const_cast<LazyQueryModel*>(this)->finishCount();
    return row;
}

QVariant LazyQueryModel::aggregate(const QString& expression) const
{
    // Aggregates among m_aggregates come from the last count and are empty while it is pending.
    // Any other expression, or one with no stored value, is evaluated over the filter on the spot.
    const int known = m_aggregates.indexOf(expression);
    if (known >= 0 && !m_countKnown)
        return {};
    if (known >= 0 && known < m_aggregateValues.size())
        return m_aggregateValues[known];
    return m_db.scalar(QStringLiteral("SELECT ") + expression + QStringLiteral(" FROM ") + m_query.from + whereClause(),
                       m_query.params);
}

bool LazyQueryModel::canFetchMore(const QModelIndex& parent) const
{
    // More can be fetched only while the count is pending and the listed rows end on a page
    // boundary, since a short page means the end was reached. With a page size of 100, 300 rows
    // allow more, and 250 do not.
    return !parent.isValid() && !m_countKnown && !m_endReached && m_count % m_pageSize == 0;
}

// While counting, scrolling to the end of the rows known so far reads the
// next page and lists it.
void LazyQueryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const Page* next = page(m_count / m_pageSize);
    // An empty or failed page sets m_endReached, which stops further reads until the count
    // arrives.
    if (!next || next->empty()) {
        m_endReached = true; // stop asking until the count comes
        return;
    }
    beginInsertRows({}, m_count, m_count + static_cast<int>(next->size()) - 1);
    m_count += static_cast<int>(next->size());
    endInsertRows();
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
    // The row's place within its page. A page shorter than expected, or a row with fewer columns,
    // gives an empty value.
    const size_t i = static_cast<size_t>(index.row() % m_pageSize);
    if (i >= p->size() || index.column() >= (*p)[i].size())
        return {};
    return (*p)[i][index.column()];
}

// Errors are reported through fetchFailed rather than thrown, since a view calls sort.
void LazyQueryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= fields().size())
        return;
    m_sort = {{fields()[column], order == Qt::DescendingOrder}};
    try {
        refreshSameRows();
    } catch (const DbError& e) {
        m_lastError = e.text();
        Q_EMIT fetchFailed(e.text());
    }
}
