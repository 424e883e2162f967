#pragma once

#include "data/InvoiceTables.h"
#include "printing/PreparedReport.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class Session;

namespace report {
class Report;
}

namespace invoices {

// The invoice printouts, through templates in the data folder.
//
// The invoice itself (zzsfp.fr3 on the pre-printed form, zzsfpa4.fr3 on A4)
// receives the header columns of the invoice as named values ([发票号码],
// [开票日期], [购货单位名称], ..., [小写金额], [大写金额], [收款人], [备注]) and
// the 67 cells of the line table as [c1] ... [c67], filled for printing.
// It receives the goods-list datasets as well.
//
// The goods lists (fp, fpqd02, zyfpqd, fpqd01, fpqdA4) receive the datasets
// hdbst (the header row), ddbst (the lines in entry order) and sumdbst (the
// totals zsl, zje and zse), all of the invoice printed.
class InvoicePrinter {
public:
    explicit InvoicePrinter(Session& session);

    // The invoice templates and the goods-list templates, without ".fr3".
    static const QStringList& invoiceTemplates();
    static const QStringList& goodsListTemplates();
    // <data folder>/<name>.fr3
    QString templateFile(const QString& name) const;

    // Loads the template and binds the invoice; for the invoice templates
    // also the named values and the cells. False with *error for a missing
    // invoice or an unreadable template. Throws DbError.
    bool fill(report::Report& report, qint64 cid, const QString& templateName, QString* error) const;
    std::optional<report::PreparedReport> prepare(qint64 cid, const QString& templateName, QString* error) const;

    // The modal preview of the invoice through the template; false after a
    // message when it cannot be shown.
    bool preview(qint64 cid, const QString& templateName);
    // The designer on the template file (whatever the user saves becomes it).
    bool design(const QString& templateName);
    // The same pages as the preview, into a PDF file; no dialog.
    bool pdf(qint64 cid, const QString& templateName, const QString& outFile, QString* error) const;

private:
    void fail(const QString& text) const;

    Session& m_session;
};

// The payment-collection print (收款情况打印): sk.prt lists every selected
// invoice, wsk.prt the unpaid ones. The rows go to the template under the
// dataset "细表" (cid, hcom, tje), with the report variables fd and td holding
// the texts of the two date boxes.
class PaymentPrinter {
public:
    explicit PaymentPrinter(Session& session);

    static QString templateName(bool unpaidOnly); // "sk.prt" or "wsk.prt"

    // Fills the work table and prepares the pages; nullopt when the selection
    // is empty (*error empty) or the template cannot be read (*error says
    // why). Throws DbError.
    std::optional<report::PreparedReport> prepare(const InvoiceTables::PaymentSelection& selection,
                                                  const QString& fromText, const QString& toText, QString* error) const;
    // The button: "没有记录" for an empty selection, else the modal preview.
    // Returns whether the preview was shown.
    bool preview(const InvoiceTables::PaymentSelection& selection, const QString& fromText, const QString& toText);

private:
    // Fills the work table and loads the template with its rows; false when
    // the selection is empty (*error empty) or the template cannot be read.
    bool load(report::Report& report, const InvoiceTables::PaymentSelection& selection, const QString& fromText,
              const QString& toText, QString* error) const;

    Session& m_session;
};

} // namespace invoices
