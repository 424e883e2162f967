#pragma once

#include "printing/DataSet.h"
#include "printing/PreparedReport.h"
#include "printing/ReportTemplate.h"

#include <QHash>
#include <QVariant>

#include <exception>
#include <utility>

namespace report {

// What a template is laid out with: datasets and named values, keyed by
// their names in lower case (names are matched without regard to case).
struct ReportData {
    QHash<QString, DataSet> datasets;
    QHash<QString, QVariant> variables;
};

// The longest text an object may print, in characters: several times what
// fits on the largest page in the smallest type.
constexpr int kMaxObjectText = 100000;

// Why a template cannot be laid out, in words for the user.
class ReportError : public std::exception {
public:
    explicit ReportError(QString text) : m_text(std::move(text)) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return "report cannot be laid out"; }

private:
    QString m_text;
};

// Turns a template and its data into prepared pages. Bands never run into the
// page footer; a band that is taller than a whole page is placed on a page of
// its own. Pure and deterministic: the same input gives the same pages.
// Throws ReportError for a template it refuses: an expression nested too
// deeply, or an object whose text is longer than kMaxObjectText.
PreparedReport layoutReport(const Template& tpl, const ReportData& data);

} // namespace report
