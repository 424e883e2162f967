/*
 * Holds the rows of an executed query in memory for a report. Column lookups by name ignore case
 * and are cached under the spelling asked for. value() returns an invalid QVariant outside the
 * table, and locate() moves the current row to the first match.
 */
#include "printing/DataSet.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace report {

DataSet DataSet::fromQuery(QSqlQuery& query)
{
    // Column names come from the query's record, in its order.
    const QSqlRecord rec = query.record();
    QStringList cols;
    for (int i = 0; i < rec.count(); ++i)
        cols << rec.fieldName(i);
    DataSet ds(cols);
    while (query.next()) {
        // Each row has one slot per column.
        QVector<QVariant> row(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            row[i] = query.value(i);
        ds.addRow(std::move(row));
    }
    return ds;
}

int DataSet::columnIndex(const QString& column) const
{
    // Remembered under the spelling asked for: templates ask for the same few
    // names once per printed row.
    auto it = m_index.constFind(column);
    if (it != m_index.constEnd())
        return *it;
    int found = -1;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    }
    // A miss is cached as -1 too, so an unknown name is searched only once.
    m_index.insert(column, found);
    return found;
}

QVariant DataSet::value(int row, int column) const
{
    // Out-of-range rows and columns, -1 included, give an invalid QVariant.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows[row].size())
        return {};
    return m_rows[row][column];
}

bool DataSet::locate(const QString& column, const QVariant& value)
{
    const int c = columnIndex(column);
    for (int r = 0; r < rowCount(); ++r) {
        // A match as variants or as text counts, so the number 5 matches the string "5". When
        // nothing matches, the current row stays as it was.
        if (m_rows[r].value(c) == value || m_rows[r].value(c).toString() == value.toString()) {
            m_current = r;
            return true;
        }
    }
    return false;
}

} // namespace report
