/*
 * Hands the rows of a table model, one at a time, to an export: the display texts of the chosen
 * columns, asking a lazily loading model for more rows whenever the loaded ones are used up.
 */
#include "spreadsheet/ModelRowSource.h"

#include <QAbstractItemModel>

namespace spreadsheet {

ModelRowSource::ModelRowSource(QAbstractItemModel* model, QList<int> columns, QStringList titles)
    : m_model(model), m_columns(std::move(columns)), m_titles(std::move(titles))
{
}

qint64 ModelRowSource::rowCount() const
{
    // A model that has been deleted (the QPointer is null) gives an empty export.
    if (!m_model)
        return 0;
    // A lazy model knows only the rows it has loaded.
    return m_model->canFetchMore({}) ? -1 : m_model->rowCount();
}

bool ModelRowSource::next(QStringList* values)
{
    if (!m_model)
        return false;
    // fetchMore may add several rows at once; the loop runs until the next row is loaded or the
    // model has no more.
    while (m_next >= m_model->rowCount() && m_model->canFetchMore({})) {
        const int before = m_model->rowCount();
        m_model->fetchMore({});
        // A fetch that adds no rows ends the loop, so a model that keeps claiming more cannot make
        // it spin forever.
        if (m_model->rowCount() == before)
            break;
    }
    if (m_next >= m_model->rowCount())
        return false;
    values->clear();
    for (const int column : m_columns)
        values->append(m_model->index(m_next, column).data(Qt::DisplayRole).toString());
    ++m_next;
    return true;
}

} // namespace spreadsheet
