#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class Database;
class PriceList;

// The lines of an issued form (shdsp rows with its 送货单号), as the records
// tab and the record window change them. A line is known by the form's
// number and its id (ids are unique within a form, not across forms).
class FormLines {
public:
    explicit FormLines(const Database& db) : m_db(db) {}

    // Every column of the form's lines, in id order.
    QList<QVariantMap> load(const QString& number) const;
    // What a line started by "增加" holds before anything is typed into it:
    // the form's 送货单号 and 客户名称, 份数 1. Reads only.
    QVariantMap newLine(const QString& number) const;
    // Stores a new line of the form (份数 1 unless the values say otherwise)
    // with the given columns and returns its id, the next id of the form.
    // Throws DbError, also when the form is no longer stored.
    int addLine(const QString& number, const QVariantMap& values = {}) const;
    // addLine() inside a write transaction the caller opened.
    int insertLine(const QString& number, const QVariantMap& values = {}) const;
    // Writes the given columns of one line.
    void update(const QString& number, int id, const QVariantMap& values) const;
    void remove(const QString& number, int id) const;
    // Sum of 金额 over the form's lines.
    double amountSum(const QString& number) const;

    // A column of a form line was changed by the user: a new 规格型号 looks
    // up unit and price (each only when the price list has one; the new price
    // recomputes the amounts); 数量, 售价, 份数 and the other money columns
    // recompute 税额 and 金额. A change of 金额 itself triggers nothing.
    static void columnChanged(QVariantMap& row, const QString& column, const PriceList& prices);

    // The columns a user edit may write.
    static bool isLineColumn(const QString& column);

private:
    const Database& m_db;
};
