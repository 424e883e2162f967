#pragma once

#include "printing/DataSet.h"
#include "printing/PreparedReport.h"

#include <QImage>
#include <QString>

#include <QVector>

#include <functional>
#include <optional>

class CompanyRecord;
class Database;
class Session;

namespace report {
class Report;
}

// The shop's own data as printed on its forms, from the session's company
// record (changes not saved yet included).
struct CompanyInfo {
    QString name;    // 中文名称
    QString address; // 公司地址
    QString phone;   // 公司电话
    QString fax;     // 公司传真
    QImage logo;     // 公司图标

    static CompanyInfo from(const CompanyRecord& record);
    // "电话: ... 传真: ..." (or "TEL: ... FAX: ..." in the designer); a part whose
    // value is empty is left out.
    QString phoneLine(bool latin = false) const;
};

// What an approval form template receives: the datasets xhbdbst (header row,
// positioned), sdbst (lines in id order) and dxjebDdst (the records list),
// and the texts of the named objects shrq, shdno and dxje.
struct FormPrintData {
    report::DataSet header;
    report::DataSet lines;
    report::DataSet records;
    QString approvalDate;  // shrq
    QString number;        // shdno
    QString amountInWords; // dxje
};

// Prints approval forms through the templates in the data folder
// (<name>.fr3): binds the datasets and fills the named objects gsmc, gsdz,
// dhcz, gsbz, shrq, shdno and dxje. A missing or unreadable template or form
// gives a clear message and nothing is shown.
class FormPrinter {
public:
    explicit FormPrinter(Session& session);

    // <data folder>/<name without surrounding blanks>.fr3
    QString templateFile(const QString& templateName) const;

    // A stored form: its shd row within the records of its project (the list
    // positioned on it), its shdsp lines in id order, its 日期, 送货单号 and
    // 大写金额. nullopt with *error when there is no such form.
    std::optional<FormPrintData> loadStoredForm(const QString& number, QString* error) const;

    // Loads the template and fills it with the form. latinPhone gives the
    // "TEL: ... FAX: ..." line of the designer.
    bool fill(report::Report& report, const FormPrintData& data, const QString& templateName, QString* error,
              bool latinPhone = false) const;

    // Lays out the form on the template; nullopt with *error on a missing or
    // unreadable template.
    std::optional<report::PreparedReport> prepare(const FormPrintData& data, const QString& templateName,
                                                  QString* error) const;
    std::optional<report::PreparedReport> prepareStoredForm(const QString& number, const QString& templateName,
                                                            QString* error) const;

    // Shows the modal preview (print, export from there). False, after a
    // message, when the template or the form is missing or unreadable.
    bool preview(const FormPrintData& data, const QString& templateName);
    bool previewStoredForm(const QString& number, const QString& templateName);

    // The same pages as the preview, written to a PDF file; no dialog, and
    // the form's state does not change.
    bool pdfStoredForm(const QString& number, const QString& templateName, const QString& outFile,
                       QString* error) const;

    // Opens the template designer on <name>.fr3; false after a message when
    // the template cannot be read. Whatever the user saves becomes the file.
    bool design(const QString& templateName);

private:
    void fail(const QString& text) const;
    // Prepares the pages and shows them; a database error or a missing
    // template is reported instead.
    bool showPreview(const std::function<std::optional<report::PreparedReport>(QString*)>& prepared);

    Session& m_session;
};

// The list of print formats (table bbmc): template names without ".fr3".
class PrintFormats {
public:
    struct Format {
        int id = 0; // 编号
        QString name;
    };

    explicit PrintFormats(const Database& db) : m_db(db) {}

    // In the order of 编号.
    QVector<Format> list() const;
    // Adds a row with the name as typed (an empty name adds an empty entry).
    void add(const QString& name);
    void remove(int id);

private:
    const Database& m_db;
};
