#pragma once

#include "data/TaxUnitTables.h"
#include "models/RecordTableModel.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

class Database;

namespace invoices {

// The invoice records being worked on: the list of headers (the search
// result, newest first), the current invoice's header and its lines. The
// header and the lines are edited in memory and written together by save().
//
// Every change of the lines recomputes 小写金额 and 大写金额. A line derives
// 单价 from 其它4 (÷ the tax factor), 金额 from 数量 × 单价 and 税额 from 金额 ×
// 税率; each stays editable, and a typed 金额 stays until 数量 or 单价 change.
// While the invoice is marked paid its lines are read-only.
class InvoiceEditor : public QObject {
    Q_OBJECT
public:
    explicit InvoiceEditor(const Database& db, QObject* parent = nullptr);

    // The header list: columns InvoiceTables::listColumns().
    RecordTableModel& list() { return m_list; }
    // The current invoice's lines: columns InvoiceTables::lineColumns().
    RecordTableModel& lines() { return m_lines; }

    // Reloads the list with the search (an empty text lists every invoice)
    // and opens its first invoice (none when the list is empty). Throws DbError.
    void search(const QString& text);
    QString searchText() const { return m_searchText; }
    // Opens the invoice of a list row, dropping unsaved changes. Throws DbError.
    void openRow(int row);
    // The list row of the current invoice, -1 for a new one or none.
    int currentRow() const;

    bool hasInvoice() const { return m_hasInvoice; }
    qint64 cid() const; // 0 for an invoice not stored yet
    QVariant headerValue(const QString& column) const { return m_header.value(column); }
    const QVariantMap& header() const { return m_header; }
    // Sets a header value as the user typed it; the invoice becomes modified.
    void setHeaderValue(const QString& column, const QVariant& value);
    bool isPaid() const { return m_header.value(QStringLiteral("是否收款")).toBool(); }
    // A buyer or a seller chosen from its pick list: its four columns.
    void chooseBuyer(const TaxUnit& buyer);
    void chooseSeller(const TaxUnit& seller);

    // Whether the invoice has changes not saved yet.
    bool isModified() const { return m_modified; }

    // "&A 增加": a new invoice, not stored yet, 备注 " " and no lines.
    void addNew();
    // "&C 复制": a new invoice with the current one's buyer, seller and lines,
    // unpaid, without a number and date; nothing is stored yet.
    void copyCurrent();
    // "&S 保存": writes the header, its lines and the removed lines in one
    // transaction, reloads the list and the lines. Throws DbError.
    void save();
    // "&D 删除": deletes the current invoice with all its lines in one
    // transaction and opens the invoice now first in the list. Throws DbError.
    void removeCurrent();
    // Removes a line from the invoice (deleted from the database by save()).
    void removeLine(int row);
    // Appends an empty line; -1 while the invoice is paid or absent.
    int appendLine();

Q_SIGNALS:
    // The current invoice changed (another one opened, or its header values).
    void headerChanged();
    // The list was reloaded.
    void listReloaded();

private:
    void open(const QVariantMap& header, const QList<QVariantMap>& lines);
    void lineChanged(int row, const QString& field);
    void recomputeTotal();
    void applyLock();

    const Database& m_db;
    RecordTableModel m_list;
    RecordTableModel m_lines;
    QVariantMap m_header;
    QList<qint64> m_removedLines;
    QString m_searchText;
    bool m_hasInvoice = false;
    bool m_modified = false;
    bool m_loading = false;
};

} // namespace invoices
