#include "masterdata/MaterialsList.h"

#include "data/Materials.h"
#include "spreadsheet/ModelRowSource.h"
#include "spreadsheet/SheetReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace materialslist {

namespace {

spreadsheet::ExportResult exportWith(LazyQueryModel& model, const QString& folder, const QString& sheetName,
                                     const QDateTime& time, const spreadsheet::ExportProgress& progress)
{
    QList<int> columns;
    QStringList titles;
    for (const ShownColumn& c : shownColumns()) {
        columns << model.fieldNames().indexOf(c.field);
        titles << c.title;
    }
    spreadsheet::ModelRowSource rows(&model, columns, titles);
    spreadsheet::ExportOptions options;
    options.title = exportTitle();
    options.sheetName = sheetName;
    options.time = time;
    return spreadsheet::exportRows(folder, options, rows, progress);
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

LazyQueryModel::Query query(const Dialect& dialect, const QString& searchText)
{
    LazyQueryModel::Query q;
    QStringList select{Materials::orderColumn()};
    for (const ShownColumn& c : shownColumns())
        select << c.field;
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
    model.setPageSize(100);
}

QString exportTitle()
{
    return QStringLiteral("材料资料");
}

spreadsheet::ExportResult exportList(LazyQueryModel& model, const QString& folder,
                                     const spreadsheet::ExportProgress& progress)
{
    // The export names its file after the title and the time; the sheet
    // takes the name the import will look for in that file.
    const QDateTime time = QDateTime::currentDateTime();
    const QString sheet = spreadsheet::sheetNameFor(spreadsheet::newExportFile(folder, exportTitle(), time));
    return exportWith(model, folder, sheet, time, progress);
}

spreadsheet::ExportResult exportListTo(LazyQueryModel& model, const QString& file,
                                       const spreadsheet::ExportProgress& progress)
{
    const QFileInfo target(file);
    const QString folder = target.absolutePath();
    spreadsheet::ExportResult r =
        exportWith(model, folder, spreadsheet::sheetNameFor(file), QDateTime::currentDateTime(), progress);
    if (!r.ok)
        return r;
    QFile::remove(target.absoluteFilePath());
    if (!QFile::rename(r.file, target.absoluteFilePath())) {
        QFile::remove(r.file);
        r.ok = false;
        r.error = QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(target.absoluteFilePath()));
        return r;
    }
    r.file = target.absoluteFilePath();
    return r;
}

} // namespace materialslist
