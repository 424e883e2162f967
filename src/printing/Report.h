#pragma once

#include "printing/DataSet.h"
#include "printing/PreparedReport.h"
#include "printing/ReportLayout.h"
#include "printing/ReportTemplate.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace report {

class BackgroundLayout;

// A template with its data: what a window loads, fills and prepares. Named
// objects and dataset names are matched without regard to case.
class Report {
public:
    // Loads a template file; on failure the report keeps what it had and
    // *error says why (missing file, unreadable or damaged file).
    bool load(const QString& file, QString* error);
    void setTemplate(Template tpl, const QString& file = QString());

    const Template& templ() const { return m_tpl; }
    Template& templ() { return m_tpl; }
    const QString& fileName() const { return m_file; }

    // Replaces the whole text of a text (or barcode) object, printed as it
    // stands; false when the template has no object of that name.
    bool setText(const QString& objectName, const QString& text);
    bool setPicture(const QString& objectName, const QImage& picture);
    bool hideObject(const QString& objectName);

    void setDataSet(const QString& name, DataSet rows);
    DataSet* dataSet(const QString& name);
    // A value for [name] expressions.
    void setVariable(const QString& name, const QVariant& value);

    // Throws ReportError for a template that cannot be laid out.
    PreparedReport prepare() const;
    // The same with a refusal in words: nullopt and *error says why.
    std::optional<PreparedReport> prepare(QString* error) const;
    // The first page now and the rest on a worker thread (BackgroundLayout);
    // nullptr with *error when the first page cannot be laid out.
    std::shared_ptr<BackgroundLayout> prepareInBackground(QString* error) const;

private:
    Template m_tpl;
    QString m_file;
    ReportData m_data;
};

} // namespace report
