#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// A table model whose columns are named fields. The horizontal header gives
// each column's field name under FieldNameRole and its title (at first the
// field name, changed with setHeaderData) under DisplayRole.
class FieldTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    const QStringList& fields() const { return m_fields; }
    int fieldIndex(const QString& field) const { return m_fields.indexOf(field); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

protected:
    // Names the columns; their titles start as the names.
    void setFields(const QStringList& fields);

private:
    QStringList m_fields;
    QStringList m_titles;
};
