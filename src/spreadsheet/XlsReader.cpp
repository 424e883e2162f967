// Excel 97-2003 workbooks through freexl.
#include "models/CellFormat.h"
#include "spreadsheet/ReaderParts.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>

#include <freexl.h>

namespace spreadsheet::detail {

namespace {

struct Handle {
    const void* xls = nullptr;
    ~Handle()
    {
        if (xls)
            freexl_close(xls);
    }
};

QString cellText(const FreeXL_CellValue& cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return cells::number(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    case FREEXL_CELL_DATE: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? cellformat::shortDate(date) : text;
    }
    case FREEXL_CELL_DATETIME: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        const QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!when.isValid())
            return text;
        if (when.time() == QTime(0, 0))
            return cellformat::shortDate(when.date());
        return cellformat::shortDate(when.date()) + QLatin1Char(' ') + when.time().toString(QStringLiteral("H:mm:ss"));
    }
    case FREEXL_CELL_TIME: {
        const QString text = QString::fromUtf8(cell.value.text_value);
        const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
        return time.isValid() ? time.toString(QStringLiteral("H:mm:ss")) : text;
    }
    default:
        return QString();
    }
}

} // namespace

bool readXls(const QString& path, const QString& sheet, const SheetCallbacks& callbacks, QString* error)
{
    // freexl reads the whole workbook into memory; an .xls holds at most
    // 65,536 rows, and the file is refused above the cap of an entry.
    if (QFile(path).size() > kMaxEntryBytes) {
        *error = QStringLiteral("文件太大");
        return false;
    }
    Handle handle;
    if (freexl_open(QFile::encodeName(path).constData(), &handle.xls) != FREEXL_OK) {
        *error = QStringLiteral("文件不是有效的Excel 97-2003工作簿");
        return false;
    }
    unsigned int protectedFile = 0;
    if (freexl_get_info(handle.xls, FREEXL_BIFF_PASSWORD, &protectedFile) == FREEXL_OK &&
        protectedFile == FREEXL_BIFF_OBFUSCATED) {
        *error = QStringLiteral("工作簿有密码保护");
        return false;
    }
    unsigned int sheets = 0;
    if (freexl_get_info(handle.xls, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        sheets = 0;
    int found = -1;
    for (unsigned int i = 0; i < sheets && i < 65536 && found < 0; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle.xls, static_cast<unsigned short>(i), &name) == FREEXL_OK && name &&
            QString::fromUtf8(name).compare(sheet, Qt::CaseInsensitive) == 0)
            found = int(i);
    }
    if (found < 0) {
        *error = QStringLiteral("工作簿中没有名为“%1”的工作表").arg(sheet);
        return false;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle.xls, static_cast<unsigned short>(found)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle.xls, &rows, &columns) != FREEXL_OK) {
        *error = QStringLiteral("工作表“%1”无法读取").arg(sheet);
        return false;
    }
    RowDelivery delivery(callbacks);
    QStringList cells;
    for (unsigned int r = 0; r < rows; ++r) {
        cells.clear();
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle.xls, r, c, &cell) != FREEXL_OK) {
                *error = QStringLiteral("工作表“%1”的单元格无法读取").arg(sheet);
                return false;
            }
            cells.append(cellText(cell));
        }
        const qint64 hint = delivery.hasHeader() ? -1 : qint64(rows) - r - 1;
        switch (delivery.deliver(int(r) + 1, cells, hint, error)) {
        case RowDelivery::Outcome::Continue:
            break;
        case RowDelivery::Outcome::Stop:
            return true;
        case RowDelivery::Outcome::Refused:
            return false;
        }
    }
    return delivery.finish(error);
}

} // namespace spreadsheet::detail
