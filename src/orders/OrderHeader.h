#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class Database;

// The fields of a working-order header, in the Enter order of the panel.
struct HeaderField {
    enum class Kind { Text, Combo, Number };
    int row;        // panel row, 1-based
    QString label;  // caption, ending in a full-width colon
    QString column; // cust column
    Kind kind;
    bool pickList;     // offers the distinct values of issued forms
    QStringList items; // combo box items
};

namespace orderheader {

// The editable fields of the header (出版类别, 送货单号 and 审批日期 are not cust columns).
const QList<HeaderField>& fields();
const HeaderField* field(const QString& column);

// Maximum length of a text column in characters; 0 when free.
int maxLength(const QString& column);

// A number field's text: nullopt for empty, the integer otherwise; an error
// text naming the field (caption) when it is not a whole number.
struct ParsedCount {
    std::optional<int> value;
    QString error;
};
ParsedCount parseCount(const QString& caption, const QString& text);

} // namespace orderheader

// Reads and writes the header of a node's working order (its cust row).
class OrderHeaderStore {
public:
    explicit OrderHeaderStore(const Database& db) : m_db(db) {}

    // Every column of the node's row; empty when the node does not exist.
    QVariantMap load(int psid) const;
    // Writes the given header columns to the node's row.
    void save(int psid, const QVariantMap& values) const;

private:
    const Database& m_db;
};
