/*
 * Prints approval forms. loadStoredForm() reads a stored form into three data sets. fill() loads a
 * .fr3 template from the session's data files and gives it those sets plus the company's texts and
 * logo. prepare() renders the pages and titles them. The preview paths show errors in a dialog,
 * while pdfStoredForm() returns them through its error text. PrintFormats keeps the list of
 * template names in bbmc.
 */
#include "forms/FormPrinting.h"

#include "data/Database.h"
#include "printing/Renderer.h"
#include "printing/Report.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace {

const QString kCaption = QStringLiteral("提示信息");

// Blank phone or fax parts are left out, and the space goes only between two parts: "电话: 123"
// alone, or "电话: 123 传真: 456".
QString joinPhone(const QString& phoneLabel, const QString& phone, const QString& faxLabel, const QString& fax)
{
    QStringList parts;
    if (!phone.trimmed().isEmpty())
        parts << phoneLabel + phone.trimmed();
    if (!fax.trimmed().isEmpty())
        parts << faxLabel + fax.trimmed();
    return parts.join(QLatin1Char(' '));
}

} // namespace

CompanyInfo CompanyInfo::from(const CompanyRecord& record)
{
    CompanyInfo c;
    c.name = record.text(QStringLiteral("中文名称"));
    c.address = record.text(QStringLiteral("公司地址"));
    c.phone = record.text(QStringLiteral("公司电话"));
    c.fax = record.text(QStringLiteral("公司传真"));
    c.logo = record.logo();
    return c;
}

QString CompanyInfo::phoneLine(bool latin) const
{
    // latin picks the TEL:/FAX: labels instead of the Chinese ones.
    return latin ? joinPhone(QStringLiteral("TEL: "), phone, QStringLiteral("FAX: "), fax)
                 : joinPhone(QStringLiteral("电话: "), phone, QStringLiteral("传真: "), fax);
}

FormPrinter::FormPrinter(Session& session) : m_session(session) {}

QString FormPrinter::templateFile(const QString& templateName) const
{
    // Spaces around the name are dropped before .fr3 is appended.
    return m_session.dataFile(templateName.trimmed() + QStringLiteral(".fr3"));
}

std::optional<FormPrintData> FormPrinter::loadStoredForm(const QString& number, QString* error) const
{
    const Database& db = m_session.db();
    const QVariant customer =
        db.scalar(QStringLiteral("SELECT 客户名称 FROM shd WHERE 送货单号 = :n"), {{QStringLiteral(":n"), number}});
    // An invalid value is taken as no such form, while a valid but null 客户名称 still loads.
    if (!customer.isValid()) {
        if (error)
            *error = QStringLiteral("找不到送货单号为 %1 的审批单").arg(number);
        return std::nullopt;
    }
    FormPrintData data;
    // The records list of the form's project, as the records tab lists it.
    QSqlQuery records =
        customer.isNull()
            ? db.exec(QStringLiteral("SELECT * FROM shd WHERE 客户名称 IS NULL ORDER BY 日期 DESC, 送货单号 DESC"))
            : db.exec(QStringLiteral("SELECT * FROM shd WHERE 客户名称 = :c ORDER BY 日期 DESC, 送货单号 DESC"),
                      {{QStringLiteral(":c"), customer}});
    data.records = report::DataSet::fromQuery(records);
    // Makes this form the current row, which the header set and the three texts below read.
    data.records.locate(QStringLiteral("送货单号"), number);
    // The header set is a copy of the records set and so keeps its current row.
    data.header = data.records;
    QSqlQuery lines = db.exec(QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :n ORDER BY id"),
                              {{QStringLiteral(":n"), number}});
    data.lines = report::DataSet::fromQuery(lines);
    const int row = data.header.current();
    data.approvalDate = data.header.value(row, QStringLiteral("日期")).toString();
    data.number = data.header.value(row, QStringLiteral("送货单号")).toString();
    data.amountInWords = data.header.value(row, QStringLiteral("大写金额")).toString();
    return data;
}

bool FormPrinter::fill(report::Report& report, const FormPrintData& data, const QString& templateName, QString* error,
                       bool latinPhone) const
{
    if (templateName.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("请先选择打印报表格式");
        return false;
    }
    // A template that fails to load ends here with load()'s error text.
    if (!report.load(templateFile(templateName), error))
        return false;
    const CompanyInfo company = CompanyInfo::from(m_session.company());
    // Templates refer to the three sets by these names: header, lines and the records list.
    report.setDataSet(QStringLiteral("xhbdbst"), data.header);
    report.setDataSet(QStringLiteral("sdbst"), data.lines);
    report.setDataSet(QStringLiteral("dxjebDdst"), data.records);
    // A template shows a value by holding an object of that name; one
    // without it simply does not show the value.
    report.setText(QStringLiteral("gsmc"), company.name);
    report.setText(QStringLiteral("gsdz"), company.address);
    report.setText(QStringLiteral("dhcz"), company.phoneLine(latinPhone));
    report.setPicture(QStringLiteral("gsbz"), company.logo);
    report.setText(QStringLiteral("shrq"), data.approvalDate);
    report.setText(QStringLiteral("shdno"), data.number);
    report.setText(QStringLiteral("dxje"), data.amountInWords);
    // The same values for [name] expressions in other objects.
    report.setVariable(QStringLiteral("gsmc"), company.name);
    report.setVariable(QStringLiteral("shrq"), data.approvalDate);
    report.setVariable(QStringLiteral("shdno"), data.number);
    report.setVariable(QStringLiteral("dxje"), data.amountInWords);
    return true;
}

std::optional<report::PreparedReport> FormPrinter::prepare(const FormPrintData& data, const QString& templateName,
                                                           QString* error) const
{
    report::Report report;
    if (!fill(report, data, templateName, error))
        return std::nullopt;
    std::optional<report::PreparedReport> pages = report.prepare(error);
    if (!pages)
        return std::nullopt;
    // A template without its own title takes its trimmed name, and the form number is always
    // appended: template 审批单 and number A01 give "审批单 A01".
    if (pages->title.isEmpty())
        pages->title = templateName.trimmed();
    pages->title += QStringLiteral(" ") + data.number;
    return pages;
}

std::optional<report::PreparedReport> FormPrinter::prepareStoredForm(const QString& number, const QString& templateName,
                                                                     QString* error) const
{
    const auto data = loadStoredForm(number, error);
    if (!data)
        return std::nullopt;
    return prepare(*data, templateName, error);
}

void FormPrinter::fail(const QString& text) const
{
    m_session.dialogs().message(kCaption, text, DialogService::Icon::Exclamation);
}

bool FormPrinter::showPreview(const std::function<std::optional<report::PreparedReport>(QString*)>& prepared)
{
    QString error;
    std::optional<report::PreparedReport> pages;
    // A false result from reportingErrors ends the preview without showing the error text.
    if (!reportingErrors(m_session.dialogs(), [&] { pages = prepared(&error); }))
        return false;
    // Failures reported through the error text rather than thrown are shown here under the 提示信息
    // caption.
    if (!pages) {
        fail(error);
        return false;
    }
    m_session.dialogs().previewReport(*pages);
    return true;
}

bool FormPrinter::preview(const FormPrintData& data, const QString& templateName)
{
    return showPreview([&](QString* error) { return prepare(data, templateName, error); });
}

bool FormPrinter::previewStoredForm(const QString& number, const QString& templateName)
{
    return showPreview([&](QString* error) { return prepareStoredForm(number, templateName, error); });
}

bool FormPrinter::pdfStoredForm(const QString& number, const QString& templateName, const QString& outFile,
                                QString* error) const
{
    // No dialog here: a DbError thrown while loading or preparing becomes the error text and the
    // result false.
    try {
        const auto pages = prepareStoredForm(number, templateName, error);
        // writePdf runs only when pages were prepared.
        return pages && report::writePdf(*pages, outFile, error);
    } catch (const DbError& e) {
        if (error)
            *error = e.text();
        return false;
    }
}

bool FormPrinter::design(const QString& templateName)
{
    // The same empty-name check as fill(), but shown in a dialog with the caption 信息.
    if (templateName.trimmed().isEmpty()) {
        m_session.dialogs().message(QStringLiteral("信息"), QStringLiteral("请先选择打印报表格式"),
                                    DialogService::Icon::Exclamation);
        return false;
    }
    return m_session.dialogs().designReport(templateFile(templateName));
}

QVector<PrintFormats::Format> PrintFormats::list() const
{
    QVector<Format> out;
    // DISTINCT applies to the 编号 and 报表名称 pair; the list is ordered by 编号.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT DISTINCT 编号, 报表名称 FROM bbmc ORDER BY 编号"));
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toString()});
    return out;
}

void PrintFormats::add(const QString& name)
{
    // Only the name is written; 编号 is left to the database.
    m_db.exec(QStringLiteral("INSERT INTO bbmc (报表名称) VALUES (:n)"), {{QStringLiteral(":n"), name}});
}

void PrintFormats::remove(int id)
{
    // Removes by 编号, the number list() reports.
    m_db.exec(QStringLiteral("DELETE FROM bbmc WHERE 编号 = :id"), {{QStringLiteral(":id"), id}});
}
