#pragma once

#include "printing/DataSet.h"
#include "printing/PreparedReport.h"
#include "printing/ReportTemplate.h"

#include <QHash>
#include <QVariant>

namespace report {

// What a template is laid out with: datasets and named values, keyed by
// their names in lower case (names are matched without regard to case).
struct ReportData {
    QHash<QString, DataSet> datasets;
    QHash<QString, QVariant> variables;
};

// Turns a template and its data into prepared pages. Bands never run into the
// page footer; a band that is taller than a whole page is placed on a page of
// its own. Pure and deterministic: the same input gives the same pages.
PreparedReport layoutReport(const Template& tpl, const ReportData& data);

} // namespace report
