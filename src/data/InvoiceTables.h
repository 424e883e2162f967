#pragma once

#include "data/TaxUnitTables.h"

#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <vector>

class Database;

// The invoice records: headers in `title`, goods lines in `detail`, the
// buyers of 购货单位 and the work tables of the payment-collection print.
// Every value typed by a user is bound; dates are bound as the dialect
// stores them and read back as QDate.
class InvoiceTables {
public:
    explicit InvoiceTables(const Database& db) : m_db(db) {}

    // Columns of a header and of a line as the program reads and writes them
    // (keys first).
    static const QStringList& headerColumns();
    static const QStringList& lineColumns();

    // Headers whose 发票号码, 购货单位名称, 购货单位银行, 购货单位地址,
    // 购货纳税人识别号, 收款人 or 备注 contain the text, newest (highest cid)
    // first; an empty text lists every invoice. 开票日期 is a QDate.
    QList<QVariantMap> searchHeaders(const QString& text) const;
    // The same search with the columns of the invoice list only
    // (listColumns()), one value list per row: what a keystroke reads.
    static const QStringList& listColumns();
    std::vector<QVariantList> searchList(const QString& text) const;
    // One header by its cid (empty map when there is none).
    QVariantMap header(qint64 cid) const;
    // The lines of an invoice in entry order (id).
    QList<QVariantMap> lines(qint64 cid) const;
    // Writes a header with its lines in one transaction: the header is
    // updated (or added when it has no cid; the new cid is returned), lines
    // with an id are updated, lines without one are added, and the stored
    // lines whose ids are in `removedLineIds` are deleted. Money columns are
    // stored in whole cents. Throws DbError; then nothing is written.
    qint64 save(const QVariantMap& header, const QList<QVariantMap>& lines, const QList<qint64>& removedLineIds) const;
    // Deletes an invoice with all its lines in one transaction.
    void remove(qint64 cid) const;
    // The largest cid of title (0 when there is no invoice).
    qint64 largestCid() const;

    // Buyers, in the order of their names.
    struct Buyer {
        QVariant id; // dwid; invalid for a row not stored yet
        TaxUnit unit;
    };
    QList<Buyer> buyers() const;
    // Adds (no id) or updates a buyer; returns its dwid.
    QVariant saveBuyer(const Buyer& buyer) const;
    void removeBuyer(const QVariant& id) const;
    // Sellers for the seller pick list of an invoice (销货单位, in the order
    // of 中文简称).
    QList<TaxUnit> sellers() const;
    // The buyer names that invoices carry, sorted, each once.
    QStringList invoiceBuyerNames() const;

    // The goods-list data of one invoice: header row, lines in id order and
    // the totals zsl, zje and zse.
    QSqlQuery goodsHeader(qint64 cid) const;
    QSqlQuery goodsLines(qint64 cid) const;
    QSqlQuery goodsTotals(qint64 cid) const;

    // The payment-collection selection: unpaid only or every invoice, a date
    // range that applies only when both ends are given, and a buyer name
    // (empty: all buyers).
    struct PaymentSelection {
        bool unpaidOnly = false;
        QDate from;
        QDate to;
        QString buyer;
    };
    // Empties the work table (qry1, or qry3 for the unpaid print), fills it
    // with the selected invoices (cid, hcom = the number as text with the
    // leading blank of a positive number, two blanks and the buyer, tje =
    // 小写金额) and reads its rows back ordered by the text hcom, all in one
    // transaction that keeps other workstations printing at the same moment
    // out of the table until it is read. Rows as {cid, hcom, tje}.
    QList<QVariantMap> fillPaymentTable(const PaymentSelection& selection) const;
    // The work table of a print: qry3 for the unpaid invoices, else qry1.
    static QString paymentTable(bool unpaidOnly);

private:
    QSqlQuery search(const QStringList& columns, const QString& text) const;

    const Database& m_db;
};
