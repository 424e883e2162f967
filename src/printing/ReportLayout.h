#pragma once

#include "printing/DataSet.h"
#include "printing/PreparedReport.h"
#include "printing/ReportTemplate.h"

#include <QHash>
#include <QVariant>

#include <atomic>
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

// Where a layout may stop early: after its first pages (a preview shows them
// while the rest is laid out), or when another thread asks it to.
struct LayoutLimits {
    int maxPages = 0; // 0: every page
    const std::atomic_bool* cancel = nullptr;
};

// Stands in the first pages of a report for the page count while the last
// page is not known yet.
inline constexpr char16_t kUnknownPageCount[] = u"…";

// Turns a template and its data into prepared pages. Bands never run into the
// page footer; a band that is taller than a whole page is placed on a page of
// its own. Pure and deterministic: the same input gives the same pages.
// Throws ReportError for a template it refuses: an expression nested too
// deeply, or an object whose text is longer than kMaxObjectText.
PreparedReport layoutReport(const Template& tpl, const ReportData& data);
// The same within limits: the pages up to the limit, the page count printed
// as kUnknownPageCount when the layout stopped early. A cancelled layout
// returns what it had.
PreparedReport layoutReport(const Template& tpl, const ReportData& data, const LayoutLimits& limits,
                            bool* complete = nullptr);

} // namespace report
