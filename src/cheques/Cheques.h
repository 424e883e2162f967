#pragma once

#include "data/Database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace report {
class Report;
struct PreparedReport;
} // namespace report

// The cheque register (zp) and the print of a cheque onto the bank's form.
namespace cheques {

// The date of a cheque as it is written on the form.
struct ChequeDate {
    QString yearCaps;  // 日期年大: 贰零壹零, each figure, no units
    QString monthCaps; // 日期月大: 零壹, 零贰, 叁 ... 玖, 零壹拾, 壹拾壹, 壹拾贰
    QString dayCaps;   // 日期日大: 零壹 ... 零玖, 零壹拾, 壹拾壹 ... 叁拾壹
    QString year;      // 日期年小: 2010
    QString month;     // 日期月小: 03
    QString day;       // 日期日小: 09
};
ChequeDate chequeDate(const QDate& date);
// 1 to 31 in capitals: below 10 the digit; else the tens digit (1 too), 拾,
// and the units digit unless 0.
QString smallNumberCaps(int n);

// The currencies in the order of the box, and the sign before an amount in
// figures: ￥, USD, HKD, EUR; empty for any other text.
const QStringList& currencies();
QString currencySign(const QString& currency);

// The amount for the digit boxes (jexx): the sign, then the figures of the
// amount with two decimals and without the point (the first 15 of them):
// 1234.5 -> ￥123450. Empty without an amount or a known currency.
QString digitBoxAmount(const QVariant& amount, const QString& currency);
// Those figures alone (123450); empty without an amount.
QString digitFigures(const QVariant& amount);
// The stub's amount (cje): the sign and the amount with two decimals,
// ￥1234.50. Empty without an amount or a known currency.
QString stubAmount(const QVariant& amount, const QString& currency);

// The four layouts of the print menu.
struct Layout {
    QString command;  // 支票打印(横打)
    QString mode;     // 横打
    QString key;      // gsxjhd: the template's name without .fr3
    bool stub = true; // whether the form has a stub to fill
    QString templateName() const { return key + QStringLiteral(".fr3"); }
};
const QList<Layout>& layouts();
const Layout* layoutByKey(const QString& key);
// Whether a print mode fills the stub: every mode but the two 无存根 ones
// (an empty mode too).
bool modeFillsStub(const QString& mode);

// The register's columns besides 编号, in the grid's order.
const QStringList& registerColumns();

// The memos of the template contract: (memo, column of zp) for the values
// taken as they stand; jexx, cje and mm are computed or typed.
const QList<QPair<QString, QString>>& bodyMemos();
const QList<QPair<QString, QString>>& stubMemos();

// Fills a loaded cheque template from a register row (values by column) and
// the unbound box mm; the stub memos only when `stub`. A memo the template
// lacks is skipped: the template is never written into.
void fill(report::Report& report, const QVariantMap& row, const QString& mm, bool stub);

// Loads the layout's template and fills it; nullopt with *error for a
// missing or damaged template.
std::optional<report::PreparedReport> prepare(const QString& dataDir, const Layout& layout, const QVariantMap& row,
                                              const QString& mm, bool stub, QString* error);

// The rows of zp.
class ChequeRegister {
public:
    explicit ChequeRegister(const Database& db) : m_db(db) {}
    // Every row, 编号 and registerColumns(), by 编号.
    QList<QVariantMap> rows() const;
    std::optional<QVariantMap> row(qint64 id) const;
    // Inserts (no 编号) or updates a row; 金额大写 is computed from 金额小写.
    // Returns the 编号.
    qint64 save(const QVariantMap& row) const;
    void remove(qint64 id) const;

private:
    const Database& m_db;
};

} // namespace cheques
