/*
 * Turns a report description and its query into a report window's outputs: laid-out pages (whole,
 * in the background or as a PDF) and a spreadsheet. Every print path goes through load(), which
 * reads the template, sets its named texts from the filter and hands it the query's data set.
 * prepare, prepareInBackground and writePdf differ only in what they do with the loaded report.
 * The spreadsheet streams the query's rows through QueryRowSource, formatted as the grid shows
 * them; a crosstab instead builds its whole table as a list.
 */
#include "reports/ReportOutput.h"

#include "data/Database.h"
#include "models/CellFormat.h"
#include "printing/BackgroundLayout.h"
#include "printing/Renderer.h"
#include "printing/Report.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace reports {

namespace {

// The rows of the report's query as the grid shows them, read as the export
// goes, so that no list is held in memory whole.
class QueryRowSource : public spreadsheet::RowSource {
public:
    // Each column's format and record index are found once here, so next() only reads and formats.
    QueryRowSource(QSqlQuery query, QList<const ReportColumn*> columns) : m_query(std::move(query)), m_columns(columns)
    {
        for (const ReportColumn* c : m_columns) {
            m_grid << gridColumn(*c);
            m_index << m_query.record().indexOf(c->field);
        }
    }
    QStringList columnTitles() const override
    {
        QStringList out;
        for (const ReportColumn* c : m_columns)
            out << c->shownTitle();
        return out;
    }
    bool next(QStringList* values) override
    {
        // The end of the query ends the export; the caller's list is cleared and refilled for each
        // row.
        if (!m_query.next())
            return false;
        values->clear();
        for (int i = 0; i < m_columns.size(); ++i)
            *values << cellformat::displayText(m_grid[i], m_query.value(m_index[i]));
        return true;
    }

private:
    QSqlQuery m_query;
    QList<const ReportColumn*> m_columns;
    QList<GridColumn> m_grid;
    QList<int> m_index;
};

spreadsheet::ListRowSource crosstabRows(const Crosstab& t)
{
    QList<QStringList> rows;
    for (int i = 0; i < t.methods.size(); ++i) {
        QStringList r;
        for (const QVariant& v : t.row(i))
            r << (v.typeId() == QMetaType::Double ? cellformat::formatNumber(v.toDouble(), -1) : v.toString());
        rows << r;
    }
    // An empty period exports the title alone.
    return spreadsheet::ListRowSource(rows.isEmpty() ? QStringList() : t.fields(), rows);
}

} // namespace

QString ReportOutput::templateFile(const ReportDescription& description) const
{
    return datafolder::templateFile(m_dataDir, description.templateName);
}

bool ReportOutput::load(report::Report& report, const ReportQuery& query, const ReportFilter& filter,
                        QString* error) const
{
    const ReportDescription& description = query.description();
    // The template first: a missing or damaged one stops before the query.
    if (!report.load(templateFile(description), error))
        return false;
    // Texts are set in the description's order; the first object the template lacks stops the load
    // with an error naming the template file with native separators.
    for (const auto& [object, pattern] : description.texts) {
        if (!report.setText(object, expandTitle(pattern, filter))) {
            if (error)
                *error = QStringLiteral("报表格式文件 %1 中没有名为 %2 的文本，无法打印。")
                             .arg(QDir::toNativeSeparators(report.fileName()), object);
            return false;
        }
    }
    report.templ().title = description.caption;
    report.setDataSet(description.datasetName, query.dataSet(m_db));
    return true;
}

std::optional<report::PreparedReport> ReportOutput::prepare(const ReportQuery& query, const ReportFilter& filter,
                                                            QString* error) const
{
    report::Report report;
    if (!load(report, query, filter, error))
        return std::nullopt;
    return report.prepare(error);
}

std::shared_ptr<report::BackgroundLayout>
ReportOutput::prepareInBackground(const ReportQuery& query, const ReportFilter& filter, QString* error) const
{
    report::Report report;
    if (!load(report, query, filter, error))
        return nullptr;
    return report.prepareInBackground(error);
}

bool ReportOutput::writePdf(const ReportQuery& query, const ReportFilter& filter, const QString& file,
                            QString* error) const
{
    const auto pages = prepare(query, filter, error);
    // When prepare fails, *error already holds its message and no file is written.
    return pages && report::writePdf(*pages, file, error);
}

spreadsheet::ExportOptions ReportOutput::sheetOptions(const ReportDescription& description, const ReportFilter& filter)
{
    spreadsheet::ExportOptions o;
    o.title = expandTitle(description.sheetTitle, filter);
    // The description counts from one and the options from zero: the default C1 (column 3, row 1)
    // becomes column 2, row 0.
    o.titleRow = description.titleRow - 1;
    o.titleColumn = description.titleColumn - 1;
    return o;
}

spreadsheet::ExportResult ReportOutput::exportSheet(const ReportQuery& query, const ReportFilter& filter,
                                                    const QString& folder, const QStringList& fields,
                                                    const spreadsheet::ExportProgress& progress) const
{
    const ReportDescription& description = query.description();
    const spreadsheet::ExportOptions options = sheetOptions(description, filter);
    // A crosstab has no fixed columns, so the table its query builds is exported instead of the
    // grid's columns.
    if (description.kind == Kind::Crosstab) {
        spreadsheet::ListRowSource rows = crosstabRows(query.crosstab(m_db));
        return spreadsheet::exportRows(folder, options, rows, progress);
    }
    QList<const ReportColumn*> columns;
    // Without a field list, the visible columns go in the description's order; with one, the
    // list's order is kept and names the description lacks are dropped.
    if (fields.isEmpty()) {
        for (const ReportColumn& c : description.columns)
            if (c.visible)
                columns << &c;
    } else {
        for (const QString& f : fields)
            if (const ReportColumn* c = description.column(f))
                columns << c;
    }
    QueryRowSource rows(m_db.exec(query.selectSql(), query.params()), columns);
    return spreadsheet::exportRows(folder, options, rows, progress);
}

} // namespace reports
