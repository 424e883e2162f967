/*
 * Keeps two parallel lists of equal length: field names and titles. setFields resets both
 * together, and setHeaderData replaces only a title, so fieldIndex and FieldNameRole keep
 * answering with the names.
 */
#include "models/FieldTableModel.h"

#include "models/GridColumn.h"

void FieldTableModel::setFields(const QStringList& fields)
{
    m_fields = fields;
    m_titles = fields;
}

int FieldTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_fields.size());
}

QVariant FieldTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections out of range are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == FieldNameRole)
        return m_fields[section];
    if (role == Qt::DisplayRole)
        return m_titles[section];
    return {};
}

bool FieldTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_fields.size() ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    // DisplayRole and EditRole both set the title; the field name stays unchanged.
    m_titles[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}
