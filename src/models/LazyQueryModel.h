#pragma once

#include "data/Database.h"
#include "models/FieldTableModel.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include <memory>
#include <vector>

// A read-only table over a query that may match a million rows. It never
// holds them all: it counts the rows, then fetches pages of rows as the view
// asks for them (ORDER BY ... LIMIT/OFFSET, bound parameters) and keeps a few
// pages in a small cache. Pages in the second half are read with the order
// reversed, so the last row comes as fast as the first.
//
// With background counting the first page shows at once: a query with more
// rows than one page is counted (with its aggregates) on a worker thread over
// a connection of its own, and the rows are inserted when the count arrives.
//
// A key column (unique, e.g. 送货单号) makes the order total and lets
// findRow() locate a record. Identifiers in LazyQuery come from the program,
// never from user input; user values go into params.
class LazyQueryModel : public FieldTableModel {
    Q_OBJECT
public:
    struct SortTerm {
        QString column;
        bool descending = false;
    };
    struct Query {
        QString select = QStringLiteral("*"); // column list
        QString from;                         // table (or join)
        QString where;                        // condition without WHERE; may be empty
        SqlParams params;
        QList<SortTerm> order; // the list's own order
        // A statement that gives the count and the aggregates (in the order
        // of setAggregates) with the same parameters, in place of the one
        // over `from` and `where`; empty for that one.
        QString countSql;
    };

    explicit LazyQueryModel(const Database& db, QObject* parent = nullptr);
    ~LazyQueryModel() override;

    // Counts large results on a worker thread (SQLite files only; elsewhere
    // the count stays synchronous). Off by default.
    void setBackgroundCount(bool on) { m_background = on; }
    bool backgroundCount() const { return m_background; }
    // Whether rowCount() and the aggregates are final (false while counting).
    bool countKnown() const { return m_countKnown; }
    // Waits for a pending count by counting now on this thread. Throws DbError.
    void finishCount();

    // Unique column appended to every order (and used by findRow).
    void setKeyColumn(const QString& column) { m_key = column; }
    QString keyColumn() const { return m_key; }
    // Rows per page (default 200) and pages kept (default 8).
    void setPageSize(int rows) { m_pageSize = qMax(1, rows); }
    void setCachePages(int pages) { m_cachePages = qMax(2, pages); }

    // Runs a new query: counts, reads the first page. Throws DbError; the
    // model is then empty.
    void setQuery(const Query& query);
    const Query& query() const { return m_query; }
    // Runs the current query again (the data changed). Throws DbError.
    void refresh();
    // Back to the query's own order (after title sorting). Throws DbError.
    void resetOrder();

    QStringList fieldNames() const { return fields(); }
    QVariant value(int row, const QString& field) const;
    // Row of the record whose key column equals key, or -1. Throws DbError.
    int findRow(const QVariant& key) const;
    // Aggregates over all matching rows, e.g. "SUM(总金额)" (footer sums),
    // read in the same statement as the row count on every (re)run, so they
    // cost no extra pass over the rows. Takes effect at the next run.
    void setAggregates(const QStringList& expressions)
    {
        m_aggregates = expressions;
        m_aggregateValues.clear();
    }
    // An aggregate over all matching rows: one named in setAggregates() as
    // of the last run (invalid while the count is pending), any other read
    // now. Throws DbError.
    QVariant aggregate(const QString& expression) const;

    // Figures for tests and benchmarks.
    int pagesFetched() const { return m_pagesFetched; }
    int cachedRows() const;
    QString lastError() const { return m_lastError; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Orders by a column (then the key) and reads again. A failure is
    // reported by fetchFailed and leaves the model empty.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // Reading a page failed while the view was painting (the rows show empty).
    void fetchFailed(const QString& error) const;
    // A count from the background arrived: the rows are inserted and the
    // aggregates are known.
    void countReady();

private:
    using Page = std::vector<QVariantList>;

    QString whereClause() const;
    QString orderClause(const QList<SortTerm>& order, bool reversed) const;
    QList<SortTerm> effectiveOrder() const;
    struct CountJob;

    // Forgets the rows, the count and the aggregates of the last run.
    void clearState();
    void run(); // count and first page, inside a model reset
    void runFirstPageOnly();
    void refreshSameRows();
    QString countSql() const;
    QVariantList readCount(const Database& db) const; // count, then the aggregates
    void readSmallAggregates(const Page& rows);
    void startCount();
    void cancelCount();
    void countArrived(quint64 generation, const QVariantList& figures, const QString& error);
    void applyCount(const QVariantList& figures);
    bool canCountInBackground() const;
    const Page* page(int number) const;
    Page fetchPage(int number) const;
    Page readRows(const QList<SortTerm>& order, bool reversed, int limit, int offset, bool atLeastOne) const;

    const Database& m_db;
    Query m_query;
    QList<SortTerm> m_sort; // title sort, replaces the query's order when set
    QString m_key;
    int m_count = 0;
    QStringList m_aggregates;
    QVariantList m_aggregateValues; // of m_aggregates, from the last run
    int m_pageSize = 200;
    int m_cachePages = 8;
    mutable QHash<int, Page> m_pages;
    mutable QList<int> m_recent; // most recently used last
    mutable int m_pagesFetched = 0;
    mutable QString m_lastError;
    bool m_background = false;
    bool m_countKnown = true;
    bool m_sameRows = false;   // a title sort: the count stays
    bool m_endReached = false; // while counting: no page past the rows listed
    quint64 m_generation = 0;
    std::shared_ptr<CountJob> m_job;
    QThreadPool m_workers;
};
