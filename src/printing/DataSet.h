#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QSqlQuery;

namespace report {

// Rows handed to a template under a dataset name. Data bands run over all
// rows; objects outside a data band see the current row.
class DataSet {
public:
    DataSet() = default;
    explicit DataSet(QStringList columns) : m_columns(std::move(columns)) {}

    // Reads every row of an executed query.
    static DataSet fromQuery(QSqlQuery& query);

    const QStringList& columns() const { return m_columns; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    void addRow(QVector<QVariant> row) { m_rows.push_back(std::move(row)); }

    // Column index without regard to case; -1 when there is no such column.
    int columnIndex(const QString& column) const;
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const { return value(row, columnIndex(column)); }

    int current() const { return m_current; }
    void setCurrent(int row) { m_current = row; }
    // Positions on the first row whose column equals value; false when none.
    bool locate(const QString& column, const QVariant& value);

private:
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_current = 0;
    mutable QHash<QString, int> m_index;
};

} // namespace report
