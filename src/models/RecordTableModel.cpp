/*
 * Implements the in-memory record table. load() matches query columns to fields by name and hands
 * the rows to setRows(), which resets the model and drops pending marks. Edits from setData() and
 * setValue() pass through assign(), which ignores unchanged values, marks the row pending and
 * emits dataChanged and valueChanged. postRow() calls the poster only for pending rows and clears
 * the mark only when it returns normally. removeRowAt() and sort() renumber the pending marks so
 * they stay with their rows.
 */
#include "models/RecordTableModel.h"

#include "models/GridColumn.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <exception>
#include <numeric>

#include "data/Database.h"

namespace {

// Empty first; numbers by value; everything else as text.
int compareValues(const QVariant& a, const QVariant& b)
{
    // A null value and an empty string both count as empty, so they compare equal and order before
    // anything else: compareValues(QVariant(), "") is 0 and compareValues("", 5) is -1.
    const bool ea = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool eb = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (ea || eb)
        return ea == eb ? 0 : (ea ? -1 : 1);
    if (isNumberValue(a) && isNumberValue(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Reached when either side fails isNumberValue; the case-sensitive text comparison puts "10"
    // before "9".
    return QString::compare(a.toString(), b.toString());
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    // A null matches only a null, so replacing a null with a non-null value always counts as a
    // change.
    if (a.isNull() != b.isNull())
        return false;
    return a.isNull() || a == b;
}

} // namespace

RecordTableModel::RecordTableModel(const QStringList& fields, QObject* parent) : FieldTableModel(parent)
{
    setFields(fields);
}

void RecordTableModel::load(QSqlQuery& query)
{
    std::vector<QVariantList> rows;
    const QSqlRecord rec = query.record();
    // Maps each field to the query's column index; -1 means the query lacks that field, and every
    // row then holds an empty value there.
    std::vector<int> source(fields().size(), -1);
    for (int i = 0; i < fields().size(); ++i)
        source[i] = rec.indexOf(fields()[i]);
    while (query.next()) {
        QVariantList row;
        row.reserve(fields().size());
        for (int s : source) {
            QVariant v = s >= 0 ? query.value(s) : QVariant();
            // Turns typed nulls from the driver into invalid QVariants, the model's only form of
            // an empty value.
            if (v.isNull())
                v = QVariant();
            row.append(v);
        }
        rows.push_back(std::move(row));
    }
    setRows(std::move(rows));
}

void RecordTableModel::setRows(std::vector<QVariantList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Pads short rows to one value per field, because data() indexes cells without checking the
    // row's length.
    for (auto& r : m_rows)
        while (r.size() < fields().size())
            r.append(QVariant());
    // The pending marks were row numbers of the old rows, so they no longer apply.
    m_pending.clear();
    endResetModel();
}

void RecordTableModel::clear()
{
    setRows({});
}

QVariant RecordTableModel::value(int row, const QString& field) const
{
    const int c = fieldIndex(field);
    if (row < 0 || row >= rowCount() || c < 0)
        return {};
    return m_rows[row][c];
}

void RecordTableModel::setValue(int row, const QString& field, const QVariant& value)
{
    const int c = fieldIndex(field);
    if (row < 0 || row >= rowCount() || c < 0)
        return;
    assign(row, c, value);
}

bool RecordTableModel::assign(int row, int column, const QVariant& value)
{
    QVariant v = value.isNull() ? QVariant() : value;
    // An unchanged value returns false with no signals and leaves the row's pending state as it
    // was.
    if (sameValue(m_rows[row][column], v))
        return false;
    m_rows[row][column] = v;
    // The row is pending before the signals go out, so valueChanged handlers that set other fields
    // see it pending already.
    m_pending.insert(row);
    const QModelIndex i = index(row, column);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
    Q_EMIT valueChanged(row, fields()[column]);
    return true;
}

int RecordTableModel::appendRow(const QVariantMap& values)
{
    const int row = rowCount();
    QVariantList r;
    r.reserve(fields().size());
    for (const QString& f : fields())
        r.append(values.value(f));
    beginInsertRows({}, row, row);
    m_rows.push_back(std::move(r));
    m_pending.insert(row);
    endInsertRows();
    return row;
}

void RecordTableModel::removeRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    QSet<int> pending;
    // Marks above the removed row move down one: pending {2, 5} with row 3 removed becomes {2, 4};
    // a mark on the removed row is dropped.
    for (int p : std::as_const(m_pending)) {
        if (p < row)
            pending.insert(p);
        else if (p > row)
            pending.insert(p - 1);
    }
    m_pending = pending;
    endRemoveRows();
}

int RecordTableModel::findRow(const QString& field, const QVariant& value) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        return -1;
    for (int r = 0; r < rowCount(); ++r)
        if (compareValues(m_rows[r][c], value) == 0)
            return r;
    return -1;
}

double RecordTableModel::sum(const QString& field) const
{
    const int c = fieldIndex(field);
    if (c < 0)
        return 0;
    double s = 0;
    for (const auto& r : m_rows)
        s += r[c].toDouble();
    return s;
}

void RecordTableModel::setPending(int row, bool pending)
{
    if (pending)
        m_pending.insert(row);
    else
        m_pending.remove(row);
}

bool RecordTableModel::postRow(int row, QString* error)
{
    if (!m_pending.contains(row))
        return true;
    if (m_poster) {
        try {
            // The poster may call setValue() on this row, which marks it pending again; the
            // removal below clears that after a success.
            m_poster(*this, row);
        } catch (const DbError& e) {
            if (error)
                *error = e.text();
            return false;
        } catch (const std::exception& e) {
            if (error)
                *error = QString::fromUtf8(e.what());
            return false;
        }
    }
    // Without a poster, posting only clears the pending mark.
    m_pending.remove(row);
    return true;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_rows[index.row()][index.column()];
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // Returns true even when assign() found the value unchanged.
    assign(index.row(), index.column(), value);
    return true;
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (m_editable)
        f |= Qt::ItemIsEditable;
    return f;
}

void RecordTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> perm(m_rows.size());
    std::iota(perm.begin(), perm.end(), 0);
    std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
        const int c = compareValues(m_rows[a][column], m_rows[b][column]);
        // stable_sort keeps rows with equal keys in their current order; descending reverses the
        // comparison, so empty values come last.
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    std::vector<int> newPos(perm.size());
    std::vector<QVariantList> rows;
    rows.reserve(m_rows.size());
    for (size_t i = 0; i < perm.size(); ++i) {
        // newPos maps each old row to its new row: perm {2, 0, 1} gives newPos {1, 2, 0}.
        newPos[perm[i]] = static_cast<int>(i);
        rows.push_back(std::move(m_rows[perm[i]]));
    }
    m_rows = std::move(rows);
    QSet<int> pending;
    for (int p : std::as_const(m_pending))
        pending.insert(newPos[p]);
    m_pending = pending;
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
        to.append(index(newPos[i.row()], i.column()));
    // Persistent indexes such as the selection and current cell follow their rows, between
    // layoutAboutToBeChanged and layoutChanged.
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
