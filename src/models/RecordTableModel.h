#pragma once

#include "models/FieldTableModel.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QSqlQuery;

// An editable in-memory table of records (field -> value), for grids whose
// rows are written back one at a time. Edits mark their row as pending; the
// owner's poster writes a pending row when DataGrid posts it (the user moved
// to another row or left the grid). A poster that throws keeps the row and
// its values pending, so nothing the user typed is lost.
//
// Empty values are invalid QVariants. Number columns hold doubles or integers.
class RecordTableModel : public FieldTableModel {
    Q_OBJECT
public:
    // Writes row `row` to the database. Throws DbError (or any std::exception)
    // to refuse; may set values of the row (a new id) through setValue().
    using Poster = std::function<void(RecordTableModel& model, int row)>;

    explicit RecordTableModel(const QStringList& fields, QObject* parent = nullptr);

    // Replaces all rows with the rows of a query (columns matched by name;
    // fields the query lacks stay empty). Pending marks are dropped.
    void load(QSqlQuery& query);
    // Replaces all rows; each row holds one value per field.
    void setRows(std::vector<QVariantList> rows);
    void clear();

    QVariant value(int row, const QString& field) const;
    // Sets a value as the program (not the user) does. Marks the row pending
    // when the value changed and emits valueChanged.
    void setValue(int row, const QString& field, const QVariant& value);
    // Appends a row (values by field name), pending; returns its index.
    int appendRow(const QVariantMap& values = {});
    // Removes a row from the model only (the owner deletes it from the database).
    void removeRowAt(int row);
    // First row whose field equals value, or -1.
    int findRow(const QString& field, const QVariant& value) const;
    // Sum of a number field over all rows, empty values counting 0.
    double sum(const QString& field) const;

    bool isPending(int row) const { return m_pending.contains(row); }
    bool hasPending() const { return !m_pending.isEmpty(); }
    void setPending(int row, bool pending);

    void setPoster(Poster poster) { m_poster = std::move(poster); }
    // Writes a pending row through the poster. Returns false and sets `error`
    // when the poster failed; the row stays pending. Rows that are not pending
    // post successfully without calling the poster.
    bool postRow(int row, QString* error = nullptr);

    // Whether the user may edit cells (DataGrid's read-only columns and
    // read-only state come on top of this).
    void setEditable(bool editable) { m_editable = editable; }
    bool isEditable() const { return m_editable; }

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Stable in-memory sort; empty values first in ascending order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // A value of a row changed, by the user (setData) or by setValue().
    // Handlers may set other fields of the row (computed amounts).
    void valueChanged(int row, const QString& field);

private:
    bool assign(int row, int column, const QVariant& value);

    std::vector<QVariantList> m_rows;
    QSet<int> m_pending;
    Poster m_poster;
    bool m_editable = true;
};
