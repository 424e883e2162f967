#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <stdexcept>

class Clock;
class Database;

// The working order of a project node as the order tab shows it at the moment
// of issuing.
struct OrderSnapshot {
    int psid = 0;
    QString nodeName; // 客户名称 of the node ("出版类别：")
    // cust column -> the value the header control shows: text of text fields,
    // the combo texts of 出版批次 and 出版性质, the text of the number fields.
    // Columns that are not in the map are taken from the stored cust row.
    QVariantMap header;
    QString shownNumber;  // "送货单号："
    QString dateText;     // the approval-date text box (stored as 日期)
    QDate date;           // the approval-date picker (stored as 日期2)
    QString capitalsText; // "金额(大写)：" (stored as 大写金额)
};

// Which working lines count as "lines with a quantity".
enum class IssuableLines {
    Quantity,        // 数量 > 0
    QuantityOrLoose, // 数量 > 0 or 散数 > 0
};

struct IssueRequest {
    OrderSnapshot order;
    IssuableLines rule = IssuableLines::Quantity;
    bool printed = false;         // 状态 已打印 rather than 未打印
    bool deductStock = false;     // lower sp.库存 by each line's deduction quantity
    bool clearAfterIssue = false; // the company's 是否删除 option
    QString userName;             // 录入人员
};

struct IssueResult {
    // NumberTaken: the number to store was already stored (another
    // workstation stored it in the same instant); nothing was written.
    enum class Status { Stored, NoQuantity, NumberTaken };
    Status status = Status::NoQuantity;
    QString number; // the number the form was stored under (or found taken)
};

// A header value that cannot be stored (a number field holding text).
class IssueError : public std::runtime_error {
public:
    explicit IssueError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Turns a working order into a stored approval form. Everything that belongs
// to one issue (the number check, the shd row, the shdsp rows, the stock
// deduction, the counter and the reset of the working order) runs in one
// transaction: either all of it is in the database or none of it.
class FormIssuer {
public:
    FormIssuer(const Database& db, const Clock& clock);

    // Whether the node has a working line the rule accepts (read only).
    bool hasIssuableLines(const QString& nodeName, IssuableLines rule) const;

    // Stores the form. NoQuantity when the node has no line the rule accepts,
    // NumberTaken when its number is already stored (nothing is written in
    // either case). Throws DbError or IssueError; on a throw nothing has been
    // written.
    IssueResult store(const IssueRequest& request) const;

    // The stock a line uses up: 数量 + 散数 / 单位数量 (the fraction to the even
    // hundredth). An empty 数量 counts as 0; an empty 散数, or an empty or zero
    // 单位数量, adds no fraction.
    static double stockDeduction(const QVariant& quantity, const QVariant& loose, const QVariant& perUnit);

    // The header columns a form copies from its working order, and the
    // columns copied from each working line into a form line.
    static QStringList copiedHeaderColumns();
    static QStringList copiedLineColumns();

private:
    IssueResult storeOnce(const IssueRequest& request, QString& number) const;
    bool isStored(const QString& number) const;
    QVariantMap headerValues(const OrderSnapshot& order) const;
    void insertHeader(const IssueRequest& request, const QString& number, const QVariantMap& header) const;
    void copyLines(const QString& nodeName, const QString& number) const;
    void deductStock(const QString& nodeName) const;
    void resetWorkingOrder(const OrderSnapshot& order, bool clearAll) const;

    const Database& m_db;
    const Clock& m_clock;
};
