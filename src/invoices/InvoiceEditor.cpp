/*
 * Keeps the invoice list, the open invoice's header map and its lines. The list and lines are two
 * RecordTableModels; derived line amounts and header totals follow every edit. search() fills the
 * list and opens its first row through openRow(), which reads the header and lines and hands them
 * to open(). addNew() and copyCurrent() also pass unstored data through open(). m_loading mutes
 * lineChanged and recomputeTotal while rows are replaced, m_modified tracks unsaved changes, and
 * applyLock() makes the lines read-only while 是否收款 is set.
 */
#include "invoices/InvoiceEditor.h"

#include "data/InvoiceTables.h"
#include "data/Money.h"
#include "invoices/InvoiceMath.h"

namespace invoices {

namespace {

// Invalid, null or whitespace-only values count as empty, so a typed 0 does not.
bool isEmpty(const QVariant& v)
{
    return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty();
}

std::vector<QVariantList> asRows(const QList<QVariantMap>& maps, const QStringList& columns)
{
    std::vector<QVariantList> rows;
    rows.reserve(maps.size());
    for (const QVariantMap& m : maps) {
        QVariantList row;
        for (const QString& c : columns) {
            const QVariant v = m.value(c);
            // Empty strings become null QVariants, so an untouched text cell is held as null
            // rather than as an empty string.
            row << (v.typeId() == QMetaType::QString && v.toString().isEmpty() ? QVariant() : v);
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace

InvoiceEditor::InvoiceEditor(const Database& db, QObject* parent)
    : QObject(parent), m_db(db), m_list(InvoiceTables::listColumns()), m_lines(InvoiceTables::lineColumns())
{
    m_list.setEditable(false);
    // The lines are written with the header by save(); moving between rows
    // writes nothing.
    m_lines.setPoster([](RecordTableModel&, int) {});
    connect(&m_lines, &RecordTableModel::valueChanged, this, &InvoiceEditor::lineChanged);
    // Removing or inserting rows changes the sums, so both recompute; while m_loading is set
    // recomputeTotal ignores them.
    connect(&m_lines, &QAbstractItemModel::rowsRemoved, this, [this] { recomputeTotal(); });
    connect(&m_lines, &QAbstractItemModel::rowsInserted, this, [this] { recomputeTotal(); });
    applyLock();
}

void InvoiceEditor::search(const QString& text)
{
    m_searchText = text;
    m_list.setRows(InvoiceTables(m_db).searchList(text));
    Q_EMIT listReloaded();
    if (m_list.rowCount() == 0) {
        // m_hasInvoice is still true here, so without m_loading the clearing of the lines would
        // recompute a total for the invoice being dropped.
        m_loading = true;
        m_header.clear();
        m_removedLines.clear();
        m_lines.clear();
        m_loading = false;
        m_hasInvoice = false;
        m_modified = false;
        applyLock();
        Q_EMIT headerChanged();
        return;
    }
    openRow(0);
}

void InvoiceEditor::openRow(int row)
{
    if (row < 0 || row >= m_list.rowCount())
        return;
    // The cid comes from the list, so row must index the current search result.
    const qint64 id = m_list.value(row, QStringLiteral("cid")).toLongLong();
    const InvoiceTables tables(m_db);
    QVariantMap header = tables.header(id);
    if (header.isEmpty()) {
        // Deleted by another workstation: the list row as it was read.
        for (const QString& c : InvoiceTables::listColumns())
            header.insert(c, m_list.value(row, c));
    }
    open(header, tables.lines(id));
}

int InvoiceEditor::currentRow() const
{
    const qint64 id = cid();
    // A new invoice has cid 0 and is not in the list, so it gets -1 without a lookup.
    return id > 0 ? m_list.findRow(QStringLiteral("cid"), id) : -1;
}

qint64 InvoiceEditor::cid() const
{
    return m_header.value(QStringLiteral("cid")).toLongLong();
}

void InvoiceEditor::open(const QVariantMap& header, const QList<QVariantMap>& lines)
{
    // m_loading is set before the rows are replaced, so signals raised by setRows change neither
    // m_modified nor the totals.
    m_loading = true;
    m_header = header;
    m_removedLines.clear();
    m_lines.setRows(asRows(lines, InvoiceTables::lineColumns()));
    m_hasInvoice = true;
    m_loading = false;
    m_modified = false;
    // Reloading the lines recomputes the total, as every change of them does.
    recomputeTotal();
    // The lock is applied after the header is in place because it follows the header's 是否收款.
    applyLock();
    Q_EMIT headerChanged();
}

void InvoiceEditor::setHeaderValue(const QString& column, const QVariant& value)
{
    // An equal value is ignored, so it neither marks the invoice modified nor emits; with no
    // invoice open nothing is kept.
    if (!m_hasInvoice || m_header.value(column) == value)
        return;
    m_header.insert(column, value);
    m_modified = true;
    // Only 是否收款 affects the lock: ticking it makes the lines read-only at once.
    if (column == QStringLiteral("是否收款"))
        applyLock();
    Q_EMIT headerChanged();
}

void InvoiceEditor::chooseBuyer(const TaxUnit& buyer)
{
    setHeaderValue(QStringLiteral("购货单位名称"), buyer.name);
    setHeaderValue(QStringLiteral("购货纳税人识别号"), buyer.taxId);
    setHeaderValue(QStringLiteral("购货单位地址"), buyer.address);
    setHeaderValue(QStringLiteral("购货单位银行"), buyer.bank);
}

void InvoiceEditor::chooseSeller(const TaxUnit& seller)
{
    setHeaderValue(QStringLiteral("销货单位名称"), seller.name);
    setHeaderValue(QStringLiteral("销货纳税人识别号"), seller.taxId);
    setHeaderValue(QStringLiteral("销货单位地址"), seller.address);
    setHeaderValue(QStringLiteral("销货单位银行"), seller.bank);
}

void InvoiceEditor::addNew()
{
    open({{QStringLiteral("备注"), QStringLiteral(" ")}, {QStringLiteral("是否收款"), false}}, {});
    // open() clears m_modified, so it is set afterwards: a new invoice counts as unsaved before
    // anything is typed. With no cid in the header, cid() gives 0.
    m_modified = true;
}

void InvoiceEditor::copyCurrent()
{
    if (!m_hasInvoice)
        return;
    QVariantMap header{{QStringLiteral("备注"), QStringLiteral(" ")}, {QStringLiteral("是否收款"), false}};
    // Only the buyer and seller columns are copied; number, date, cid and totals are left out, and
    // open() recomputes the totals from the copied lines.
    for (const QString& c :
         {QStringLiteral("购货单位名称"), QStringLiteral("购货纳税人识别号"), QStringLiteral("购货单位地址"),
          QStringLiteral("购货单位银行"), QStringLiteral("销货单位名称"), QStringLiteral("销货纳税人识别号"),
          QStringLiteral("销货单位地址"), QStringLiteral("销货单位银行")})
        header.insert(c, m_header.value(c));
    QList<QVariantMap> lines;
    for (int r = 0; r < m_lines.rowCount(); ++r) {
        QVariantMap line;
        for (const QString& c : InvoiceTables::lineColumns())
            if (c != QStringLiteral("id") && c != QStringLiteral("cid"))
                line.insert(c, m_lines.value(r, c));
        lines << line;
    }
    open(header, lines);
    m_modified = true;
}

void InvoiceEditor::save()
{
    if (!m_hasInvoice)
        return;
    QList<QVariantMap> lines;
    for (int r = 0; r < m_lines.rowCount(); ++r) {
        QVariantMap line;
        for (const QString& c : InvoiceTables::lineColumns())
            line.insert(c, m_lines.value(r, c));
        lines << line;
    }
    // The id returned by the write is the one the invoice is reopened with below.
    const qint64 id = InvoiceTables(m_db).save(m_header, lines, m_removedLines);
    m_modified = false;
    // The list shows what is stored, with the saved invoice current.
    m_list.setRows(InvoiceTables(m_db).searchList(m_searchText));
    Q_EMIT listReloaded();
    const InvoiceTables tables(m_db);
    // Reopening from the database replaces the in-memory rows with what was stored and clears
    // m_removedLines, so a second save does not delete those ids again.
    open(tables.header(id), tables.lines(id));
}

void InvoiceEditor::removeCurrent()
{
    if (!m_hasInvoice)
        return;
    // An unsaved invoice (cid 0) has nothing stored; search() still runs and opens the first
    // listed invoice, dropping the new one.
    if (cid() > 0)
        InvoiceTables(m_db).remove(cid());
    search(m_searchText);
}

void InvoiceEditor::removeLine(int row)
{
    // On a paid invoice the request is ignored silently and the line stays.
    if (row < 0 || row >= m_lines.rowCount() || isPaid())
        return;
    const qint64 id = m_lines.value(row, QStringLiteral("id")).toLongLong();
    // Only stored lines (id > 0) are queued for deletion; an appended, unsaved line just leaves
    // the model.
    if (id > 0)
        m_removedLines << id;
    m_modified = true;
    // m_modified is set first; the removal's rowsRemoved signal then recomputes the total.
    m_lines.removeRowAt(row);
}

int InvoiceEditor::appendLine()
{
    if (!m_hasInvoice || isPaid())
        return -1;
    return m_lines.appendRow();
}

void InvoiceEditor::lineChanged(int row, const QString& field)
{
    // Values set by open() or search() while loading are not user edits.
    if (m_loading)
        return;
    m_modified = true;
    const auto value = [&](const QString& c) { return m_lines.value(row, c); };
    // 其它4 of 117 gives 单价 100 through priceWithoutTax; 数量 2 with 单价 100 gives 金额 200; 金额 200 with
    // 税率 13 gives 税额 26.
    if (field == QStringLiteral("其它4")) {
        if (!isEmpty(value(field)))
            m_lines.setValue(row, QStringLiteral("单价"), priceWithoutTax(value(field).toDouble()));
    } else if (field == QStringLiteral("数量") || field == QStringLiteral("单价")) {
        const QVariant q = value(QStringLiteral("数量"));
        const QVariant p = value(QStringLiteral("单价"));
        // With either operand empty the old 金额 stays as it was.
        if (!isEmpty(q) && !isEmpty(p))
            m_lines.setValue(row, QStringLiteral("金额"), lineAmount(q.toDouble(), p.toDouble()));
    } else if (field == QStringLiteral("金额") || field == QStringLiteral("税率")) {
        const QVariant a = value(QStringLiteral("金额"));
        const QVariant t = value(QStringLiteral("税率"));
        if (!isEmpty(a) && !isEmpty(t))
            m_lines.setValue(row, QStringLiteral("税额"), lineTax(a.toDouble(), t.toDouble()));
    }
    // Every edit, even of a text column, recomputes the total.
    recomputeTotal();
}

void InvoiceEditor::recomputeTotal()
{
    if (m_loading || !m_hasInvoice)
        return;
    // Sums of the 金额 and 税额 columns rounded to cents: 200 and 26 give 226.
    const double total = invoiceTotal(m_lines.sum(QStringLiteral("金额")), m_lines.sum(QStringLiteral("税额")));
    const QString words = AmountInCapitals(total);
    const QVariant stored = m_header.value(QStringLiteral("小写金额"));
    // The header is rewritten, and the invoice marked modified, only when the total or its
    // capitals differ. Opening a stored invoice whose totals already match therefore leaves
    // m_modified false.
    if (isEmpty(stored) || stored.toDouble() != total ||
        m_header.value(QStringLiteral("大写金额")).toString() != words) {
        m_header.insert(QStringLiteral("小写金额"), total);
        m_header.insert(QStringLiteral("大写金额"), words);
        m_modified = true;
    }
    // Emitted even when the totals were already right.
    Q_EMIT headerChanged();
}

void InvoiceEditor::applyLock()
{
    // Editable only with an invoice open and 是否收款 not set.
    m_lines.setEditable(m_hasInvoice && !isPaid());
}

} // namespace invoices
