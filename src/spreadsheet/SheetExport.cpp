/*
 * Writes the rows of a RowSource into an .xlsx workbook through libxlsxwriter: a title cell, a
 * header row of column titles, then the data rows, all under a dot-prefixed temporary name in the
 * export folder. The progress callback is asked before each row and may cancel. Only a fully
 * written and closed workbook is renamed to a free name built from title and time; a cancel, a
 * write failure or a close failure deletes the temporary file instead. The helpers around it turn
 * a title into a file name and show a finished file.
 */
#include "spreadsheet/SheetExport.h"

#include "session/DialogService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <xlsxwriter.h>

namespace spreadsheet {

namespace {

// The longest text a cell of a workbook holds.
constexpr qsizetype kMaxCellText = 32767;

QString safeFileTitle(const QString& title)
{
    QString out;
    // Control characters and characters that file systems reserve become '_': "  a/b:c  " gives
    // "a_b_c".
    for (const QChar c : title.trimmed()) {
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // A leading dot is replaced too, so the file name never starts with a dot.
    if (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_');
    out.truncate(100);
    // A title that is empty or all blanks gives the name "导出".
    return out.isEmpty() ? QStringLiteral("导出") : out;
}

QString withoutBlanks(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

QByteArray cellBytes(const QString& text)
{
    // The cut counts UTF-16 units before the text turns into UTF-8.
    return (text.size() > kMaxCellText ? text.left(kMaxCellText) : text).toUtf8();
}

class Workbook {
public:
    Workbook(const QString& file, bool constantMemory, const QString& sheetName)
    {
        lxw_workbook_options options{};
        // In constant-memory mode libxlsxwriter writes each row out as the next one begins, so
        // cells must come in row order.
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        m_book = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        if (m_book) {
            const QByteArray name = sheetName.toUtf8();
            // With no name given, the library picks its own default sheet name.
            m_sheet = workbook_add_worksheet(m_book, sheetName.isEmpty() ? nullptr : name.constData());
        }
    }
    ~Workbook() { close(); }
    bool isValid() const { return m_sheet != nullptr; }
    bool write(qint64 row, int column, const QString& text)
    {
        // An empty text writes no cell and counts as success.
        if (text.isEmpty())
            return true;
        const QByteArray bytes = cellBytes(text);
        m_error = worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), bytes.constData(), nullptr);
        return m_error == LXW_NO_ERROR;
    }
    lxw_error close()
    {
        if (!m_book)
            return m_error;
        // Only the first error is kept; m_book is cleared so the destructor's later close()
        // returns that error without closing twice.
        const lxw_error closing = workbook_close(m_book);
        m_book = nullptr;
        if (m_error == LXW_NO_ERROR)
            m_error = closing;
        return m_error;
    }
    QString errorText() const { return QString::fromUtf8(lxw_strerror(m_error)); }

private:
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_error m_error = LXW_NO_ERROR;
};

} // namespace

QString exportFolder(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("导出"));
}

QString newExportFile(const QString& folder, const QString& title, const QDateTime& time)
{
    const QString base = safeFileTitle(title) + QLatin1Char('_') + time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QDir dir(folder);
    QString file = dir.filePath(base + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = dir.filePath(QStringLiteral("%1-%2.xlsx").arg(base).arg(n));
    return file;
}

ExportResult exportRows(const QString& folder, const ExportOptions& options, RowSource& rows,
                        const ExportProgress& progress)
{
    ExportResult result;
    if (!QDir().mkpath(folder)) {
        result.error = QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(folder));
        return result;
    }
    const QDateTime time = options.time.isValid() ? options.time : QDateTime::currentDateTime();
    // The random 64-bit hex part keeps exports of the same title running at once from sharing a
    // temporary file.
    const QString temporary = QDir(folder).filePath(QStringLiteral(".%1.%2.part")
                                                        .arg(safeFileTitle(options.title))
                                                        .arg(QRandomGenerator::global()->generate64(), 0, 16));
    // Rows go out in order and are not kept, unless the title sits below the
    // header.
    const int firstRow = 1;
    // Constant memory is used only when the title lies above the header: titleRow 0 gives it,
    // while titleRow 3 would make the title cell the first one written, below rows still to come,
    // so all rows are kept in memory.
    Workbook book(temporary, options.titleRow <= firstRow - 1, options.sheetName);
    if (!book.isValid()) {
        // Closing here frees a workbook that was made although its sheet could not be added.
        book.close();
        QFile::remove(temporary);
        result.error = QStringLiteral("无法建立工作簿 %1").arg(QDir::toNativeSeparators(temporary));
        return result;
    }
    const QStringList titles = rows.columnTitles();
    const qint64 total = rows.rowCount();
    // An empty title writes nothing and still succeeds.
    bool written = book.write(options.titleRow, options.titleColumn, options.title);
    // The header row is written even when there are no rows: an empty export
    // still shows what it would have held.
    for (int c = 0; written && c < titles.size(); ++c)
        written = book.write(firstRow, c, withoutBlanks(titles.at(c)));
    qint64 done = 0;
    QStringList values;
    while (written) {
        // Progress gets the rows written so far and the total, which may be -1; returning false
        // cancels, which leaves error empty.
        if (progress && !progress(done, total)) {
            result.cancelled = true;
            break;
        }
        if (!rows.next(&values))
            break;
        // Values past the number of titles are dropped; missing ones leave their cells blank.
        for (int c = 0; written && c < values.size() && c < titles.size(); ++c)
            written = book.write(firstRow + 1 + done, c, values.at(c));
        ++done;
    }
    const bool closed = book.close() == LXW_NO_ERROR;
    // A cancelled export is no error: the temporary file goes and error stays empty.
    if (result.cancelled || !written || !closed) {
        if (!result.cancelled)
            result.error = QStringLiteral("导出失败: %1").arg(book.errorText());
        QFile::remove(temporary);
        return result;
    }
    // The last call reports the finished count; its answer no longer matters.
    if (progress)
        progress(done, total);
    // rename() never replaces a file: when the name was taken meanwhile, the
    // next one is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt asks newExportFile again, which picks the first name not yet taken at that
        // moment.
        const QString file = newExportFile(folder, options.title, time);
        if (QFile::rename(temporary, file)) {
            result.ok = true;
            result.file = file;
            return result;
        }
    }
    QFile::remove(temporary);
    result.error = QStringLiteral("无法保存到文件夹 %1").arg(QDir::toNativeSeparators(folder));
    return result;
}

QString savedWithoutViewerMessage(const QString& file)
{
    return QStringLiteral("数据已导出到\r%1\r没有找到可以打开它的电子表格程序。").arg(QDir::toNativeSeparators(file));
}

void showExported(DialogService& dialogs, const QString& file)
{
    // The message appears only when no program could open the file.
    if (!dialogs.openDocument(file))
        dialogs.message(QStringLiteral("数据导出"), savedWithoutViewerMessage(file), DialogService::Icon::Information);
}

} // namespace spreadsheet
