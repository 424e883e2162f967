// chengyan-admin report: a report window run by its caption, with the same
// query, titles, template and spreadsheet as the window, into a PDF or .xlsx
// file; for month-end statements run by cron.

#include "AdminCommands.h"

#include "data/Database.h"
#include "reports/ReportDescription.h"
#include "reports/ReportOutput.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace admin {

namespace {

const char* kUsage = "report --data DIR [--db URI] --name 出版对账单 [--from DATE --to DATE] [--month YYYY-MM] "
                     "[--category TEXT] [--department TEXT] [--customer TEXT] [--vehicle TEXT] [--salesperson TEXT] "
                     "[--product TEXT] [--status TEXT] [--supplier TEXT] (--pdf FILE | --xlsx FILE)";

// The options of the further filter boxes (FilterBox::key).
const QStringList kBoxOptions{QStringLiteral("customer"), QStringLiteral("vehicle"), QStringLiteral("salesperson"),
                              QStringLiteral("product"),  QStringLiteral("status"),  QStringLiteral("supplier")};

// Every argument or query refusal exits with 2, so a script can tell a mistake in its call from a
// failed run, which exits with 1.
int refuse(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 2;
}

// The sheet title and the second element of every text pair are searched for the {Y} or {M}
// placeholders.
bool usesYearOrMonth(const reports::ReportDescription& description)
{
    QStringList patterns{description.sheetTitle};
    for (const auto& t : description.texts)
        patterns << t.second;
    for (const QString& p : patterns)
        if (p.contains(QStringLiteral("{Y}")) || p.contains(QStringLiteral("{M}")))
            return true;
    return false;
}

} // namespace

int report(const QStringList& args)
{
    if (!require(args, {QStringLiteral("data"), QStringLiteral("name")}, kUsage))
        return 2;
    const QStringList known{QStringLiteral("data"),     QStringLiteral("db"),         QStringLiteral("name"),
                            QStringLiteral("from"),     QStringLiteral("to"),         QStringLiteral("month"),
                            QStringLiteral("category"), QStringLiteral("department"), QStringLiteral("pdf"),
                            QStringLiteral("xlsx")};
    const QStringList options = known + kBoxOptions;
    // Arguments are read in steps of two, as option name and value, so only the names at even
    // positions are checked. In --name X --pdf out.pdf, for example, --name and --pdf are checked,
    // and X and out.pdf are not.
    for (int i = 0; i < args.size(); i += 2) {
        if (!args[i].startsWith(QStringLiteral("--")) || !options.contains(args[i].mid(2)))
            return refuse(
                QStringLiteral("不认识的参数: %1\n用法: chengyan-admin %2").arg(args[i], QString::fromUtf8(kUsage)));
    }
    const QString name = option(args, QStringLiteral("name"));
    // An unknown caption is refused together with the captions of all named reports, so the user
    // can pick one.
    const reports::ReportDescription* description = reports::findReport(name);
    if (!description) {
        QStringList names;
        for (const reports::ReportDescription* s : reports::namedReports())
            names << s->caption;
        return refuse(QStringLiteral("没有名为“%1”的报表。可用的报表: %2").arg(name, names.join(QStringLiteral("、"))));
    }
    // A filter the window has no box for is refused rather than ignored.
    if (args.contains(QStringLiteral("--category")) && (!description->categoryBox || !description->categoryFilters))
        return refuse(
            description->categoryBox
                ? QStringLiteral("“%1”的类别只用于标题，不筛选记录；不能用 --category。").arg(description->caption)
                : QStringLiteral("“%1”没有类别框，不能用 --category。").arg(description->caption));
    if (args.contains(QStringLiteral("--department")) && !description->departmentBox)
        return refuse(QStringLiteral("“%1”没有部门框，不能用 --department。").arg(description->caption));

    // Each further box option must name a box the report has, and that box must be among its
    // filters. The refusal quotes the box's caption with its last character dropped.
    for (const QString& key : kBoxOptions) {
        if (!args.contains(QStringLiteral("--") + key))
            continue;
        const reports::FilterBox* box = description->box(key);
        if (!box)
            return refuse(QStringLiteral("“%1”没有这个筛选框，不能用 --%2。").arg(description->caption, key));
        if (!description->filters.contains(key))
            return refuse(QStringLiteral("“%1”不按“%2”筛选，不能用 --%3。")
                              .arg(description->caption, box->caption.chopped(1), key));
    }

    const QString pdf = option(args, QStringLiteral("pdf"));
    const QString xlsx = option(args, QStringLiteral("xlsx"));
    // Equal emptiness means both outputs or neither were given; exactly one is required.
    if (pdf.isEmpty() == xlsx.isEmpty())
        return refuse(QStringLiteral("请给出 --pdf FILE 或 --xlsx FILE 之一。"));
    // A report without a print template can only be exported, so --pdf is refused up front.
    if (!pdf.isEmpty() && description->templateName.isEmpty())
        return refuse(QStringLiteral("“%1”没有打印格式，只能导出：请用 --xlsx FILE。").arg(description->caption));

    reports::ReportFilter filter;
    const QString from = option(args, QStringLiteral("from"));
    const QString to = option(args, QStringLiteral("to"));
    // A single date is refused, not taken as an open range.
    if (from.isEmpty() != to.isEmpty())
        return refuse(QStringLiteral("--from 和 --to 要一起给出（只有一个日期时不限日期）。"));
    // Each given date must be in ISO form; either one failing ends the command with exit code 2.
    for (const QString& d : {from, to})
        if (!d.isEmpty() && !QDate::fromString(d, Qt::ISODate).isValid())
            return refuse(QStringLiteral("“%1”不是日期，请写成 2024-05-01。").arg(d));
    filter.from = from;
    filter.to = to;
    filter.category = option(args, QStringLiteral("category"));
    filter.department = option(args, QStringLiteral("department"));
    // A box is added only when its option appears in the arguments, so the filter never holds keys
    // that were not asked for.
    for (const QString& key : kBoxOptions)
        if (args.contains(QStringLiteral("--") + key))
            filter.boxes.insert(key, option(args, key));
    // The year and month of the titles: --month, else --from; never today, so
    // that a statement run on 1 June for May is titled May.
    const QString month = option(args, QStringLiteral("month"));
    if (!month.isEmpty()) {
        // The day is appended to make a full ISO date: 2024-05 becomes 2024-05-01, while 2024-13
        // gives an invalid date and is refused.
        filter.titleDate = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
        if (!filter.titleDate.isValid())
            return refuse(QStringLiteral("--month “%1”不对，请写成 2024-05。").arg(month));
    } else if (!from.isEmpty()) {
        // --from has already been checked as a valid ISO date above, so it can supply the title's
        // year and month.
        filter.titleDate = QDate::fromString(from, Qt::ISODate);
    } else if (usesYearOrMonth(*description)) {
        return refuse(
            QStringLiteral("“%1”的标题有年月：请用 --month YYYY-MM 或 --from 指定。").arg(description->caption));
    }
    const QString out = pdf.isEmpty() ? xlsx : pdf;
    // An existing output file is refused before the database is opened, so nothing is overwritten.
    if (QFileInfo::exists(out))
        return refuse(QStringLiteral("文件已存在，不会覆盖: %1").arg(out));

    const QString dir = option(args, QStringLiteral("data"));
    const QString server = option(args, QStringLiteral("db"));
    if (server.isEmpty() && !QFileInfo::exists(datafolder::databaseFile(dir))) {
        std::fprintf(stderr, "数据库不存在: %s\n", qPrintable(datafolder::databaseFile(dir)));
        return 1;
    }
    try {
        auto db = server.isEmpty() ? datafolder::openExistingFile(datafolder::databaseFile(dir))
                                   : Database::openPostgres(ServerAddress::parse(server));
        // The query is built for the opened backend's SQL dialect. A query it cannot build is
        // refused with exit code 2, like the other argument errors.
        const reports::ReportQuery query = reports::ReportQuery::build(db->dialect(), *description, filter);
        if (!query.ok())
            return refuse(query.problem());
        const reports::ReportOutput output(*db, dir);
        QString error;
        if (!pdf.isEmpty()) {
            if (!output.writePdf(query, filter, pdf, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        } else {
            // The workbook is written beside its target and takes its name when complete.
            const QString folder = QFileInfo(xlsx).absolutePath();
            // The work folder lies in the target's own folder, so the rename below stays within
            // one directory. The QTemporaryDir removes itself and anything left in it on every
            // return.
            QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".report-XXXXXX")));
            if (!work.isValid()) {
                std::fprintf(stderr, "无法在 %s 中写文件\n", qPrintable(folder));
                return 1;
            }
            const spreadsheet::ExportResult result = output.exportSheet(query, filter, work.path());
            if (!result.ok) {
                std::fprintf(stderr, "%s\n", qPrintable(result.error));
                return 1;
            }
            // QFile::rename does not replace an existing file, so a file created at the target
            // meanwhile makes this fail instead of being overwritten.
            if (!QFile::rename(result.file, xlsx)) {
                std::fprintf(stderr, "无法写入 %s\n", qPrintable(xlsx));
                return 1;
            }
        }
        std::printf("已生成: %s\n", qPrintable(out));
    } catch (const DbError& e) {
        std::fprintf(stderr, "数据库错误: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

} // namespace admin
