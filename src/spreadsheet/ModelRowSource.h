#pragma once

#include "spreadsheet/SheetExport.h"

#include <QList>
#include <QPointer>

class QAbstractItemModel;

namespace spreadsheet {

// The rows of a table model as a grid shows them: the given columns (the
// visible ones, in the grid's order) with their titles, each cell's display
// text. A model that loads its rows lazily is asked for more as the export
// reaches its end, so that only what the model itself keeps is in memory.
class ModelRowSource : public RowSource {
public:
    ModelRowSource(QAbstractItemModel* model, QList<int> columns, QStringList titles);
    QStringList columnTitles() const override { return m_titles; }
    qint64 rowCount() const override;
    bool next(QStringList* values) override;

private:
    QPointer<QAbstractItemModel> m_model;
    QList<int> m_columns;
    QStringList m_titles;
    int m_next = 0;
};

} // namespace spreadsheet
