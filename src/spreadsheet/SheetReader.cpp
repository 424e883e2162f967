/*
 * Picks the reader for a workbook by its content and turns cell values into the texts both readers
 * share. readSheet sniffs the leading bytes with kindOf and hands the file to detail::readXls or
 * detail::readXlsx, which feed each row they decode through RowDelivery. RowDelivery drops blank
 * rows, takes the first non-blank row as the header that fixes the width, and pads later rows to
 * that width. RowDelivery::finish runs at the end of a sheet so the header callback is called even
 * when every row was blank.
 */
#include "spreadsheet/SheetReader.h"

#include "models/CellFormat.h"
#include "spreadsheet/ReaderParts.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>

#include <cmath>

namespace spreadsheet {

QString sheetNameFor(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        return name.chopped(5);
    // Names of four characters or fewer give an empty sheet name.
    return name.size() > 4 ? name.chopped(4) : QString();
}

namespace {

enum class Kind { NotWorkbook, Xls, Xlsx };

Kind kindOf(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件: %1").arg(file.errorString());
        return Kind::NotWorkbook;
    }
    // Only the first eight bytes decide the kind: the zip signature means .xlsx and the
    // compound-file signature means .xls. A file shorter than eight bytes can still match the
    // four-byte zip prefix.
    const QByteArray head = file.read(8);
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return Kind::Xlsx;
    if (head == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return Kind::Xls;
    *error = head.isEmpty() ? QStringLiteral("文件是空的") : QStringLiteral("文件不是Excel工作簿");
    return Kind::NotWorkbook;
}

} // namespace

bool readSheet(const QString& path, const QString& sheet, const SheetCallbacks& callbacks, QString* error)
{
    QString ignored;
    // Callers may pass a null error; the message then goes to a local that is discarded, so the
    // readers below can always write through it.
    QString& message = error ? *error : ignored;
    message.clear();
    switch (kindOf(path, &message)) {
    case Kind::Xls:
        return detail::readXls(path, sheet, callbacks, &message);
    case Kind::Xlsx:
        return detail::readXlsx(path, sheet, callbacks, &message);
    case Kind::NotWorkbook:
        break;
    }
    return false;
}

bool readImportSheet(const QString& path, const SheetCallbacks& callbacks, QString* error)
{
    return readSheet(path, sheetNameFor(path), callbacks, error);
}

bool findColumns(const QStringList& columns, const QStringList& names, QList<int>* positions, QString* error)
{
    QList<int> found;
    for (const QString& name : names) {
        // indexOf takes the first match, so a name that appears twice in the header maps to its
        // leftmost column.
        const int at = columns.indexOf(name);
        if (at < 0) {
            if (error)
                *error = QStringLiteral("工作表缺少列“%1”").arg(name);
            return false;
        }
        found.append(at);
    }
    // positions is written only once every name was found; on failure it keeps whatever it held.
    if (positions)
        *positions = found;
    return true;
}

namespace cells {

QString number(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Negative zero also compares equal here, so it reads "0" rather than "-0".
    if (value == 0)
        return QStringLiteral("0");
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

QString dateTime(double serial, bool date1904, bool hasDate, bool hasTime)
{
    // Days from the epoch up to 9999-12-31; anything else is shown as a number.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return number(serial);
    double whole = std::floor(serial);
    // The fraction of a day becomes whole seconds; a fraction that rounds to 86400 carries into
    // the next day, so 0.9999999 reads as the following midnight.
    qint64 seconds = std::llround((serial - whole) * 86400.0);
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    const auto days = static_cast<qint64>(whole);
    QString dateText;
    if (date1904) {
        dateText = cellformat::shortDate(QDate(1904, 1, 1).addDays(days));
    } else if (days == 60) {
        // The day that the 1900 date system counts but the calendar lacks.
        dateText = QStringLiteral("1900/2/29");
    } else {
        // For the 1900 system, days below 60 count from 1899-12-31 and later days from 1899-12-30,
        // skipping the counted 1900-02-29. For example, serial 45432.5 gives 1899-12-30 plus 45432
        // days, 2024/5/20, with 43200 seconds, so "2024/5/20 12:00:00".
        dateText = cellformat::shortDate(QDate(1899, 12, days < 60 ? 31 : 30).addDays(days));
    }
    const QString timeText = QTime(0, 0).addSecs(seconds).toString(QStringLiteral("H:mm:ss"));
    if (!hasDate)
        return timeText;
    // A date-and-time cell that falls exactly at midnight shows the date alone.
    if (!hasTime || seconds == 0)
        return dateText;
    return dateText + QLatin1Char(' ') + timeText;
}

} // namespace cells

namespace detail {

RowDelivery::Outcome RowDelivery::deliver(int rowNumber, QStringList cells, qint64 rowsHint, QString* error)
{
    // Trailing empty cells are cut first, so a row of only empty cells becomes empty and is
    // skipped without counting as the header.
    while (!cells.isEmpty() && cells.constLast().isEmpty())
        cells.removeLast();
    if (cells.isEmpty())
        return Outcome::Continue;
    if (!m_headerSeen) {
        m_headerSeen = true;
        // The header's width, after trimming, is the minimum every later row is padded to; wider
        // rows keep their extra cells.
        m_width = int(cells.size());
        SheetHeader header{cells, rowsHint};
        // The rows hint reaches the callback only here, with the header; a refusal stops the read
        // with the callback's error.
        if (m_callbacks.header && !m_callbacks.header(header, error))
            return Outcome::Refused;
        return Outcome::Continue;
    }
    while (cells.size() < m_width)
        cells.append(QString());
    // A row callback returning false is a cancel (Stop), which the callers turn into success, not
    // an error.
    if (m_callbacks.row && !m_callbacks.row(rowNumber, cells))
        return Outcome::Stop;
    return Outcome::Continue;
}

bool RowDelivery::finish(QString* error)
{
    if (m_headerSeen)
        return true;
    m_headerSeen = true;
    // No non-blank row was ever seen: the header callback receives an empty header, so it can
    // refuse a blank sheet, for example for a missing column.
    if (m_callbacks.header && !m_callbacks.header(SheetHeader{}, error))
        return false;
    return true;
}

} // namespace detail

} // namespace spreadsheet
