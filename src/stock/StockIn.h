#pragma once

#include "data/Database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class Clock;

namespace stock {

// The state of a posted stock-in document.
QString postedState();

// A stock-in document's header (a row of purm).
struct StockInHeader {
    QString number;    // 单据编号
    QDate date;        // 日期
    QString supplier;  // 供应商
    QString warehouse; // 仓库名称
    QString clerk;     // 工号
    QString state;     // 状态: empty, or "已过账"

    bool isPosted() const { return state == postedState(); }
};

// The fields of a stock-in line (purd), in the grid's order, after ID.
const QStringList& lineFields();

// 金额 of a line: 进价 × 数量 × 折扣 ÷ 100 with a discount, else 进价 × 数量;
// an empty quantity or price gives an empty amount.
QVariant lineAmount(const QVariant& quantity, const QVariant& price, const QVariant& discount);

// The stock-in documents (purm) and their lines (purd), and the posting of a
// document onto the stock of the price list (sp).
class StockIn {
public:
    explicit StockIn(const Database& db) : m_db(db) {}

    // The headers: all of them in stored order for an empty text, else those
    // whose date, number, supplier, warehouse, clerk or state contains the
    // text, by number.
    QList<StockInHeader> headers(const QString& search = {}) const;
    std::optional<StockInHeader> header(const QString& number) const;
    // The lines of a document, ID first, then lineFields(), by ID.
    QList<QVariantMap> lines(const QString& number) const;

    // A new open document: the stock-in counter is advanced and the next
    // number stored with today's date and the clerk, in one transaction.
    StockInHeader create(const Clock& clock, const QString& clerk) const;
    // Writes the header's date, supplier, warehouse and clerk (the number
    // and the state stay). Refused for a posted document.
    void saveHeader(const StockInHeader& h) const;
    // Inserts (no ID) or updates a line of an open document; returns the ID.
    qint64 saveLine(const QString& number, const QVariantMap& line) const;
    void removeLine(qint64 id) const;

    enum class LookupOutcome { Posted, AddedItem, IncreasedItem, AddedCode, IncreasedCode, Several };
    // The item box: the price-list items whose code, name, pinyin or wubi
    // code contain the text. One: its line (quantity one more, or a new line
    // of 1); none: a line of the text as its code, the same way; several:
    // nothing is written (`found` gets them).
    LookupOutcome lookup(const QString& number, const QString& text, QList<QVariantMap>* found = nullptr) const;
    // The price-list items the lookup finds for the text.
    QList<QVariantMap> itemsMatching(const QString& text) const;

    enum class PostOutcome { Posted, AlreadyPosted };
    // Marks the document posted and adds every stored line's quantity to its
    // item's stock (an empty stock counting 0), all in one transaction: the
    // state changes only where it is still open, and a document another desk
    // posted meanwhile posts nothing. A failure leaves the document open and
    // the stock untouched.
    PostOutcome post(const QString& number) const;

    // A new open document with the warehouse, supplier and lines of
    // `number`, today's date and the clerk, in one transaction.
    StockInHeader copy(const QString& number, const Clock& clock, const QString& clerk) const;
    // Deletes an open document with its lines; false for a posted one.
    bool remove(const QString& number) const;

    QStringList warehouses() const;
    QStringList suppliers() const;

private:
    StockInHeader insertHeader(const Clock& clock, const QString& clerk, const QString& warehouse,
                               const QString& supplier) const;
    void increase(const QString& number, const QString& code) const;
    bool hasLine(const QString& number, const QString& code) const;
    StockInHeader headerOf(const QSqlQuery& q) const;

    const Database& m_db;
};

} // namespace stock
