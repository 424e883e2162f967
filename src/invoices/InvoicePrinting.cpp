/*
 * Binds an invoice's data to report templates in the data folder and turns them into previews or
 * PDF files. InvoicePrinter::fill reads the header first and then loads the template. It then sets
 * the hdbst, ddbst and sumdbst datasets from InvoiceTables queries, every header column as a named
 * variable and the line table cells c1..c67. prepare() builds pages from that; preview() reports
 * failures in dialogs, while pdf() returns them as text. PaymentPrinter fills the payment work
 * table, copies three columns into the 细表 dataset and prepares it in the background for the
 * preview.
 */
#include "invoices/InvoicePrinting.h"

#include "data/Database.h"
#include "invoices/InvoiceMath.h"
#include "printing/BackgroundLayout.h"
#include "printing/Renderer.h"
#include "printing/Report.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

namespace invoices {

namespace {

const QString kCaption = QStringLiteral("信息");

// The totals of sumdbst computed from the lines, for an invoice with no
// lines too (one row of empty sums).
report::DataSet totals(const InvoiceTables& tables, qint64 cid)
{
    QSqlQuery q = tables.goodsTotals(cid);
    return report::DataSet::fromQuery(q);
}

} // namespace

InvoicePrinter::InvoicePrinter(Session& session) : m_session(session) {}

const QStringList& InvoicePrinter::invoiceTemplates()
{
    static const QStringList names{QStringLiteral("zzsfp"), QStringLiteral("zzsfpa4")};
    return names;
}

const QStringList& InvoicePrinter::goodsListTemplates()
{
    static const QStringList names{QStringLiteral("fp"), QStringLiteral("fpqd02"), QStringLiteral("zyfpqd"),
                                   QStringLiteral("fpqd01"), QStringLiteral("fpqdA4")};
    return names;
}

QString InvoicePrinter::templateFile(const QString& name) const
{
    // The name is trimmed before ".fr3" is added, so " zzsfp " and "zzsfp" reach the same file.
    return m_session.dataFile(name.trimmed() + QStringLiteral(".fr3"));
}

bool InvoicePrinter::fill(report::Report& report, qint64 cid, const QString& templateName, QString* error) const
{
    const InvoiceTables tables(m_session.db());
    const QVariantMap header = tables.header(cid);
    // The invoice is checked before the template is loaded, so a missing invoice's error names the
    // cid.
    if (header.isEmpty()) {
        if (error)
            *error = QStringLiteral("没有这张发票（%1）").arg(cid);
        return false;
    }
    if (!report.load(templateFile(templateName), error))
        return false;
    QSqlQuery h = tables.goodsHeader(cid);
    report.setDataSet(QStringLiteral("hdbst"), report::DataSet::fromQuery(h));
    QSqlQuery l = tables.goodsLines(cid);
    report.setDataSet(QStringLiteral("ddbst"), report::DataSet::fromQuery(l));
    // Every print reads the totals of the invoice it prints.
    report.setDataSet(QStringLiteral("sumdbst"), totals(tables, cid));

    // Each header column becomes a variable under its own column name.
    for (auto it = header.cbegin(); it != header.cend(); ++it)
        report.setVariable(it.key(), it.value());
    // The lines are read again for the cells, separately from the ddbst dataset, with two decimals
    // for amounts.
    const QStringList cells = fillLineTable(tables.lines(cid), LineTableUse::Printing);
    // Cell n takes index n - 1: c1 is cells[0].
    for (int n = 1; n <= cells.size(); ++n)
        report.setVariable(lineTableCellName(n), cells.at(n - 1));
    return true;
}

std::optional<report::PreparedReport> InvoicePrinter::prepare(qint64 cid, const QString& templateName,
                                                              QString* error) const
{
    report::Report report;
    if (!fill(report, cid, templateName, error))
        return std::nullopt;
    return report.prepare(error);
}

void InvoicePrinter::fail(const QString& text) const
{
    m_session.dialogs().message(kCaption, text, DialogService::Icon::Exclamation);
}

bool InvoicePrinter::preview(qint64 cid, const QString& templateName)
{
    QString error;
    std::optional<report::PreparedReport> pages;
    // A DbError is shown by reportingErrors and ends here; other failures leave pages empty with
    // error set, and fail() shows that text.
    if (!reportingErrors(m_session.dialogs(), [&] { pages = prepare(cid, templateName, &error); }))
        return false;
    if (!pages) {
        fail(error);
        return false;
    }
    m_session.dialogs().previewReport(*pages);
    return true;
}

bool InvoicePrinter::design(const QString& templateName)
{
    return m_session.dialogs().designReport(templateFile(templateName));
}

bool InvoicePrinter::pdf(qint64 cid, const QString& templateName, const QString& outFile, QString* error) const
{
    // No dialog is shown here: a DbError becomes the *error text and a false result.
    try {
        const auto pages = prepare(cid, templateName, error);
        // A failed prepare keeps the error it set; writePdf runs only on prepared pages.
        return pages && report::writePdf(*pages, outFile, error);
    } catch (const DbError& e) {
        if (error)
            *error = e.text();
        return false;
    }
}

PaymentPrinter::PaymentPrinter(Session& session) : m_session(session) {}

QString PaymentPrinter::templateName(bool unpaidOnly)
{
    return unpaidOnly ? QStringLiteral("wsk.prt") : QStringLiteral("sk.prt");
}

bool PaymentPrinter::load(report::Report& report, const InvoiceTables::PaymentSelection& selection,
                          const QString& fromText, const QString& toText, QString* error) const
{
    // Cleared first, so an empty *error after a false result means the selection had no rows.
    if (error)
        error->clear();
    const QList<QVariantMap> rows = InvoiceTables(m_session.db()).fillPaymentTable(selection);
    // An empty selection returns before the template is read.
    if (rows.isEmpty())
        return false;
    report::DataSet data(QStringList{QStringLiteral("cid"), QStringLiteral("hcom"), QStringLiteral("tje")});
    for (const QVariantMap& r : rows)
        data.addRow({r.value(QStringLiteral("cid")), r.value(QStringLiteral("hcom")), r.value(QStringLiteral("tje"))});
    if (!report.load(m_session.dataFile(templateName(selection.unpaidOnly)), error))
        return false;
    report.setDataSet(QStringLiteral("细表"), std::move(data));
    report.setVariable(QStringLiteral("fd"), fromText);
    report.setVariable(QStringLiteral("td"), toText);
    return true;
}

std::optional<report::PreparedReport> PaymentPrinter::prepare(const InvoiceTables::PaymentSelection& selection,
                                                              const QString& fromText, const QString& toText,
                                                              QString* error) const
{
    report::Report report;
    if (!load(report, selection, fromText, toText, error))
        return std::nullopt;
    return report.prepare(error);
}

bool PaymentPrinter::preview(const InvoiceTables::PaymentSelection& selection, const QString& fromText,
                             const QString& toText)
{
    QString error;
    std::shared_ptr<report::BackgroundLayout> pages;
    // Loading and the background preparation both run inside reportingErrors, so a DbError while
    // filling the work table becomes a dialog and a false result.
    if (!reportingErrors(m_session.dialogs(), [&] {
            report::Report report;
            if (load(report, selection, fromText, toText, &error))
                pages = report.prepareInBackground(&error);
        }))
        return false;
    // No pages with an empty error means the selection had no rows, shown as a plain 没有记录 message;
    // any other error is shown with the exclamation icon.
    if (!pages) {
        m_session.dialogs().message(kCaption, error.isEmpty() ? QStringLiteral("没有记录") : error,
                                    error.isEmpty() ? DialogService::Icon::None : DialogService::Icon::Exclamation);
        return false;
    }
    // Years of invoices make thousands of pages: the first shows at once.
    m_session.dialogs().previewReport(pages);
    return true;
}

} // namespace invoices
