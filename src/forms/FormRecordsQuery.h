#pragma once

#include "data/Database.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// The filter panel of the records tab, as the boxes hold it.
struct RecordsFilter {
    QString freeText;     // "智能查询："
    QString startDate;    // "日期从："
    QString endDate;      // "日期到："
    QString projectName;  // "工程名称："
    QString clientUnit;   // "委托单位："
    QString state;        // "状态："
    QString signedBackBy; // "签回人："
    QString issuedBy;     // "开单人："
};

// One column of the records grid.
struct RecordColumn {
    QString field;
    QString title;
    bool visible = true;
    bool sortable = true;
};

// The statement behind the records list: all forms, a node's forms, or a
// search. Everything typed by users is bound; a % or _ typed into a search
// box acts as the LIKE wildcard it is. The list is read a page at a time and its footer sums come
// from the database, so no list ever needs all its rows in memory.
class FormRecordsQuery {
public:
    // All forms, newest approval date first, then highest number.
    static FormRecordsQuery all(const Dialect& dialect);
    // The forms of one project node, in the same order.
    static FormRecordsQuery node(const Dialect& dialect, const QString& nodeName);
    // The search of the filter panel, highest number first, each form's
    // twelve free-text columns compared with LIKE.
    static FormRecordsQuery search(const Dialect& dialect, const RecordsFilter& filter);
    // The same search narrowed first by the substring index of the forms
    // (data/FormTextIndex) where it serves the free text: the same rows.
    static FormRecordsQuery search(const Database& db, const RecordsFilter& filter);

    enum class Kind { All, Node, Search };
    Kind kind() const { return m_kind; }

    // A text for the user when a date box holds text that is not a date (the
    // date range is then left out); empty otherwise.
    const QString& dateProblem() const { return m_dateProblem; }

    // Title sorting: replaces the list's order by one column (the number
    // breaks ties, so pages never overlap). False for a column that does not sort.
    bool sortBy(const QString& field, Qt::SortOrder order);
    void clearSort() { m_sortField.clear(); }
    const QString& sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // " WHERE ..." (or empty) and its parameters.
    const QString& where() const { return m_where; }
    const SqlParams& params() const { return m_params; }
    // The condition without " WHERE " (empty for all forms).
    QString condition() const { return m_where.isEmpty() ? QString() : m_where.mid(7); }
    // " ORDER BY ..."
    QString orderBy() const;
    // The list's own order as (column, descending) terms, for a lazy model.
    QList<QPair<QString, bool>> orderTerms() const;

    // SELECT of the given columns (all the grid's columns when empty).
    QString selectSql(const QStringList& columns = {}) const;
    // One page of the list.
    QString pageSql(int limit, int offset, const QStringList& columns = {}) const;
    // COUNT(*) and SUM(总金额) of the list: from the index's kept totals for a
    // search of one short term alone, otherwise over the listed forms.
    QString countSql() const;

    struct Totals {
        qlonglong count = 0;
        double total = 0.0; // sum of 总金额
    };
    // The footer: how many forms are listed and the sum of their 总金额.
    Totals totals(const Database& db) const;
    // One page of rows, each {field -> value}.
    std::vector<QVariantMap> page(const Database& db, int limit, int offset, const QStringList& columns = {}) const;

    // The columns of the records grid, left to right: the visible ones with
    // their titles, then the hidden yes/no columns.
    static const std::vector<RecordColumn>& columns();
    static QStringList fieldNames();
    static bool isSortable(const QString& field);

    // The lines of a form, in id order ("select * from shdsp where 送货单号=:sno order by id").
    static QString linesSql();

    // The columns of the five pick-list filters, in panel order.
    static QStringList filterColumns();

private:
    FormRecordsQuery(const Dialect& dialect, Kind kind) : m_dialect(&dialect), m_kind(kind) {}
    void addLike(QStringList& parts, const QString& field, const QString& param, const QString& text);
    static FormRecordsQuery build(const Dialect& dialect, const RecordsFilter& filter, const Database* indexed);

    const Dialect* m_dialect;
    Kind m_kind;
    QString m_where;
    SqlParams m_params;
    QString m_sortField;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QString m_dateProblem;
    QString m_keptCountSql;
    // The same condition in the form that counts soonest (empty: m_where).
    QString m_countWhere;
};
