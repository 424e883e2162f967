/*
 * Defines the materials list's columns, its lazy query and its export. query and ListRows both
 * build on shownColumns, so the window and the exported workbook use the same fields and titles.
 * exportList and exportListTo both go through exportWith, which streams rows from one forward
 * query through ListRows into spreadsheet::exportRows. exportListTo writes into the target's
 * folder under the export's own name and then moves that file onto the requested path.
 */
#include "masterdata/MaterialsList.h"

#include "data/Materials.h"
#include "models/CellFormat.h"
#include "spreadsheet/SheetReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace materialslist {

namespace {

// The list's rows straight from one forward query.
class ListRows : public spreadsheet::RowSource {
public:
    // Fields, titles and number flags are filled in the same order, so index c means the same
    // column in all three.
    ListRows(const Database& db, const QString& searchText, qint64 rows) : m_rows(rows)
    {
        QStringList columns;
        for (const ShownColumn& c : shownColumns()) {
            columns << c.field;
            m_titles << c.title;
            m_number << Materials::isNumberColumn(c.field);
        }
        // The search's condition is applied here, so only the matching rows are exported.
        m_query = Materials(db).listRows(Materials::search(db.dialect(), searchText), columns);
    }
    QStringList columnTitles() const override { return m_titles; }
    qint64 rowCount() const override { return m_rows; }
    bool next(QStringList* values) override
    {
        if (!m_query.next())
            return false;
        values->clear();
        for (int c = 0; c < m_titles.size(); ++c) {
            // The query's first column is skipped: the shown columns are read from index 1
            // onwards.
            const QVariant v = m_query.value(c + 1);
            // Number columns go through formatNumber. A null value stays an empty text rather than
            // becoming 0.
            values->append(m_number[c] && !v.isNull() ? cellformat::formatNumber(v.toDouble(), -1) : v.toString());
        }
        return true;
    }

private:
    QSqlQuery m_query;
    QStringList m_titles;
    QList<bool> m_number;
    qint64 m_rows;
};

spreadsheet::ExportResult exportWith(const Database& db, const QString& searchText, const QString& folder,
                                     const QString& sheetName, const QDateTime& time, qint64 rows,
                                     const spreadsheet::ExportProgress& progress)
{
    // `rows` is passed through as the count reported by rowCount; the source never counts the
    // query.
    ListRows source(db, searchText, rows);
    spreadsheet::ExportOptions options;
    options.title = exportTitle();
    options.sheetName = sheetName;
    options.time = time;
    return spreadsheet::exportRows(folder, options, source, progress);
}

} // namespace

const QList<ShownColumn>& shownColumns()
{
    static const QList<ShownColumn> list = {
        {QStringLiteral("商品编号"), QStringLiteral("材料编号/条码")},
        {QStringLiteral("类别"), QStringLiteral("类别")},
        {QStringLiteral("名称"), QStringLiteral("制作方式")},
        {QStringLiteral("规格型号"), QStringLiteral("规格")},
        {QStringLiteral("单位"), QStringLiteral("单位")},
        {QStringLiteral("售价"), QStringLiteral("单价")},
    };
    return list;
}

ShownColumn pickingColumn()
{
    return {QStringLiteral("拼音码"), QStringLiteral("快捷拼音码")};
}

LazyQueryModel::Query query(const Dialect& dialect, const QString& searchText)
{
    LazyQueryModel::Query q;
    // The order column comes first, then the shown columns in their display order, then the
    // picking column.
    QStringList select{Materials::orderColumn()};
    for (const ShownColumn& c : shownColumns())
        select << c.field;
    select << pickingColumn().field;
    q.select = select.join(QStringLiteral(", "));
    q.from = Materials::table();
    const MaterialSearch s = Materials::search(dialect, searchText);
    q.where = s.where;
    q.params = s.params;
    q.order = {{Materials::orderColumn(), false}};
    return q;
}

void setUp(LazyQueryModel& model)
{
    model.setKeyColumn(Materials::orderColumn());
    // The key column is the one the query orders by.
    model.setPageSize(100);
}

QString exportTitle()
{
    return QStringLiteral("材料资料");
}

spreadsheet::ExportResult exportList(const Database& db, const QString& searchText, const QString& folder, qint64 rows,
                                     const spreadsheet::ExportProgress& progress)
{
    // The export names its file after the title and the time; the sheet
    // takes the name the import will look for in that file.
    const QDateTime time = QDateTime::currentDateTime();
    // The same `time` is handed to exportWith, so the sheet name and the export share one
    // timestamp.
    const QString sheet = spreadsheet::sheetNameFor(spreadsheet::newExportFile(folder, exportTitle(), time));
    return exportWith(db, searchText, folder, sheet, time, rows, progress);
}

spreadsheet::ExportResult exportListTo(const Database& db, const QString& searchText, const QString& file, qint64 rows,
                                       const spreadsheet::ExportProgress& progress)
{
    const QFileInfo target(file);
    spreadsheet::ExportResult r = exportWith(db, searchText, target.absolutePath(), spreadsheet::sheetNameFor(file),
                                             QDateTime::currentDateTime(), rows, progress);
    if (!r.ok)
        return r;
    // The existing target is removed first because QFile::rename does not overwrite an existing
    // file.
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(r.file, target.absoluteFilePath())) {
        // When the move fails, the freshly written export is deleted, so no stray workbook stays
        // in the folder.
        QFile::remove(r.file);
        r.ok = false;
        r.error = QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(target.absoluteFilePath()));
        return r;
    }
    // On success, `file` names the requested path instead of the temporary export name.
    r.file = target.absoluteFilePath();
    return r;
}

} // namespace materialslist
