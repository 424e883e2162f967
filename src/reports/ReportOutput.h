#pragma once

#include "printing/PreparedReport.h"
#include "reports/ReportQuery.h"
#include "spreadsheet/SheetExport.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Database;

namespace report {
class BackgroundLayout;
class Report;
} // namespace report

namespace reports {

// The print and the spreadsheet of a report window, the same for the window
// and for the admin tool: the template from the data folder with the
// window's rows under its dataset name and its named texts set, and the
// grid's visible columns exported with the window's title in its cell.
class ReportOutput {
public:
    ReportOutput(const Database& db, QString dataDir) : m_db(db), m_dataDir(std::move(dataDir)) {}

    // <data folder>/<template>; a data folder that lacks the file gets the
    // program's default first. A template the shop edited is never replaced.
    QString templateFile(const ReportDescription& description) const;

    // Runs the query and lays out the template. nullopt with *error for a
    // missing or damaged template (nothing is to be printed then). Throws DbError.
    std::optional<report::PreparedReport> prepare(const ReportQuery& query, const ReportFilter& filter,
                                                  QString* error) const;
    // The same for the preview: the first page at once, the rest laid out on
    // a worker thread. nullptr with *error as above. Throws DbError.
    std::shared_ptr<report::BackgroundLayout> prepareInBackground(const ReportQuery& query, const ReportFilter& filter,
                                                                  QString* error) const;
    // The same pages written to a PDF file. Throws DbError.
    bool writePdf(const ReportQuery& query, const ReportFilter& filter, const QString& file, QString* error) const;

    // Writes the rows into a new workbook in `folder`: the title in the
    // window's cell, the titles of `fields` (the grid's visible columns; all
    // the description's visible ones when empty) without blanks in row 2, the rows
    // from row 3, every value as the grid shows it. Throws DbError.
    spreadsheet::ExportResult exportSheet(const ReportQuery& query, const ReportFilter& filter, const QString& folder,
                                          const QStringList& fields = {},
                                          const spreadsheet::ExportProgress& progress = {}) const;

    // The workbook's options: the title and its cell.
    static spreadsheet::ExportOptions sheetOptions(const ReportDescription& description, const ReportFilter& filter);

private:
    // The template with its texts set and the query's rows; false with *error.
    bool load(report::Report& report, const ReportQuery& query, const ReportFilter& filter, QString* error) const;

    const Database& m_db;
    QString m_dataDir;
};

} // namespace reports
