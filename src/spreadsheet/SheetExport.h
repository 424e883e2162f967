#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class DialogService;

// Exporting a grid to a new .xlsx workbook, the same way for every grid of
// the program: the title in one cell (row 1, column 3 unless the window names
// another), the titles of the visible columns with their blanks removed in
// row 2, and from row 3 on one sheet row per grid row, every value as text.
// The sheet gets no formatting, sums or column widths.
namespace spreadsheet {

// The rows to export, pulled one at a time so that a lazy model or a query can
// feed the export without holding every row.
class RowSource {
public:
    virtual ~RowSource() = default;
    // The titles of the visible columns, in their order.
    virtual QStringList columnTitles() const = 0;
    // How many rows are to come, for the progress; -1 when unknown.
    virtual qint64 rowCount() const { return -1; }
    // The next row's values as text; false after the last row.
    virtual bool next(QStringList* values) = 0;
};

// Rows already held in memory.
class ListRowSource : public RowSource {
public:
    ListRowSource(QStringList titles, QList<QStringList> rows) : m_titles(std::move(titles)), m_rows(std::move(rows)) {}
    QStringList columnTitles() const override { return m_titles; }
    qint64 rowCount() const override { return m_rows.size(); }
    bool next(QStringList* values) override
    {
        if (m_next >= m_rows.size())
            return false;
        *values = m_rows.at(m_next++);
        return true;
    }

private:
    QStringList m_titles;
    QList<QStringList> m_rows;
    qsizetype m_next = 0;
};

struct ExportOptions {
    QString title;
    // The title's cell, zero-based: row 1, column 3 (C1) unless a window names another.
    int titleRow = 0;
    int titleColumn = 2;
    // The worksheet's name; Sheet1 when empty. An import reads a workbook by a
    // sheet named after the file, so a list meant to be imported again names it.
    QString sheetName;
    // Used in the file's name; the current time when not set.
    QDateTime time;
};

// Rows written so far and the rows expected (-1 when unknown). Returning false
// cancels the export: no file is left behind.
using ExportProgress = std::function<bool(qint64 done, qint64 total)>;

struct ExportResult {
    bool ok = false;
    bool cancelled = false;
    // The workbook written.
    QString file;
    QString error;
};

// 导出 in the data folder.
QString exportFolder(const QString& dataFolder);

// A name for a new workbook in `folder` that no file has yet: the title and the
// time, "出版对账单_20240520-083000.xlsx", with -2, -3 … added when taken.
// Characters a file name cannot hold are replaced by "_".
QString newExportFile(const QString& folder, const QString& title, const QDateTime& time);

// Writes the rows into a new workbook in `folder` (created when missing). The
// workbook is written under a temporary name and takes its own name only
// when complete, and never replaces a file.
ExportResult exportRows(const QString& folder, const ExportOptions& options, RowSource& rows,
                        const ExportProgress& progress = {});

// Opens the exported workbook with the desktop's spreadsheet application;
// where none can open it, tells the user where the file was saved.
void showExported(DialogService& dialogs, const QString& file);

// The text telling where a workbook was saved when no application opened it.
QString savedWithoutViewerMessage(const QString& file);

} // namespace spreadsheet
