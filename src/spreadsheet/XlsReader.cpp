// Excel 97-2003 workbooks, read by freexl in the helper process chengyan-xls
// (XlsHelperMain.cpp). This side starts it, checks every frame it sends and
// hands the rows on; a helper that dies, hangs or sends nonsense makes the
// workbook count as damaged.
#include "models/CellFormat.h"
#include "spreadsheet/ReaderParts.h"
#include "spreadsheet/XlsStream.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTime>

#include <cstring>

namespace spreadsheet::detail {

namespace {

using namespace xlsstream;

// The generic message for any stream the helper sends that does not follow the frame rules, and
// for unknown refusal codes.
const QString kDamaged = QStringLiteral("文件不是有效的Excel 97-2003工作簿");

// How long the helper may stay silent before the reading gives up.
constexpr int kQuietLimitMs = 30000;

QString helperPath()
{
    // The helper is looked for first beside the application, then in libexec/chengyan next to its
    // folder, then in the build tree. The first executable file found wins, and an empty result
    // means none was found.
    const QString name = QStringLiteral("chengyan-xls");
    QStringList folders;
    if (QCoreApplication::instance()) {
        const QString here = QCoreApplication::applicationDirPath();
        folders << here << here + QStringLiteral("/../libexec/chengyan");
    }
#ifdef CHENGYAN_BUILD_BIN_DIR
    // Test programs and fuzz targets live in other folders of the build tree.
    folders << QStringLiteral(CHENGYAN_BUILD_BIN_DIR);
#endif
    for (const QString& folder : std::as_const(folders)) {
        const QFileInfo helper(QDir(folder).filePath(name));
        if (helper.isFile() && helper.isExecutable())
            return helper.absoluteFilePath();
    }
    return {};
}

QString refusalText(unsigned char code, const QString& sheet)
{
    switch (code) {
    case PasswordProtected:
        return QStringLiteral("工作簿有密码保护");
    case NoSuchSheet:
        return QStringLiteral("工作簿中没有名为“%1”的工作表").arg(sheet);
    case SheetUnreadable:
        return QStringLiteral("工作表“%1”无法读取").arg(sheet);
    case CellUnreadable:
        return QStringLiteral("工作表“%1”的单元格无法读取").arg(sheet);
    default:
        return kDamaged;
    }
}

QString dateText(const QByteArray& raw)
{
    const QString text = QString::fromUtf8(raw);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    // freexl sends ISO dates such as 2024-05-20, shown as the short date; any text that does not
    // parse is passed on unchanged.
    return date.isValid() ? cellformat::shortDate(date) : text;
}

QString dateTimeText(const QByteArray& raw)
{
    const QString text = QString::fromUtf8(raw);
    const QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!when.isValid())
        return text;
    // A date-time at exactly midnight shows the date alone, the same rule cells::dateTime keeps
    // for .xlsx.
    if (when.time() == QTime(0, 0))
        return cellformat::shortDate(when.date());
    return cellformat::shortDate(when.date()) + QLatin1Char(' ') + when.time().toString(QStringLiteral("H:mm:ss"));
}

QString timeText(const QByteArray& raw)
{
    const QString text = QString::fromUtf8(raw);
    const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    // Drops the leading zero of the hour: 08:30:00 becomes 8:30:00.
    return time.isValid() ? time.toString(QStringLiteral("H:mm:ss")) : text;
}

// Reads the values of one payload, refusing anything that runs past its end.
class PayloadReader {
public:
    explicit PayloadReader(const char* data, qsizetype size) : m_data(data), m_size(size) {}

    bool u8(unsigned char* v)
    {
        // m_pos never exceeds m_size, so this subtraction and the one in bytes cannot go negative.
        if (m_size - m_pos < 1)
            return false;
        *v = static_cast<unsigned char>(m_data[m_pos++]);
        return true;
    }
    bool u32(quint32* v)
    {
        quint64 wide = 0;
        if (!bytes(4, &wide))
            return false;
        *v = quint32(wide);
        return true;
    }
    bool u64(quint64* v) { return bytes(8, v); }
    bool text(QByteArray* v)
    {
        quint32 length = 0;
        // The length is compared with the bytes left as 64-bit unsigned values, so a huge declared
        // length fails instead of wrapping.
        if (!u32(&length) || quint64(m_size - m_pos) < length)
            return false;
        *v = QByteArray(m_data + m_pos, qsizetype(length));
        m_pos += qsizetype(length);
        return true;
    }
    bool atEnd() const { return m_pos == m_size; }

private:
    bool bytes(int count, quint64* v)
    {
        if (m_size - m_pos < count)
            return false;
        quint64 value = 0;
        for (int i = 0; i < count; ++i)
            value |= quint64(static_cast<unsigned char>(m_data[m_pos + i])) << (8 * i);
        m_pos += count;
        *v = value;
        return true;
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

// One row frame as the cells' texts; false when the frame is malformed.
bool rowCells(PayloadReader& in, quint32* index, QStringList* cells)
{
    quint32 count = 0;
    // The cell count is capped at kMaxColumns before reserve, so a bogus count cannot trigger a
    // huge allocation.
    if (!in.u32(index) || !in.u32(&count) || count > quint32(kMaxColumns))
        return false;
    cells->clear();
    cells->reserve(int(count));
    for (quint32 c = 0; c < count; ++c) {
        unsigned char kind = 0;
        if (!in.u8(&kind))
            return false;
        quint64 bits = 0;
        QByteArray raw;
        switch (kind) {
        case Empty:
            cells->append(QString());
            break;
        case Integer:
            if (!in.u64(&bits))
                return false;
            // The 64 bits are read back as signed, undoing the helper's sign extension.
            cells->append(QString::number(qint64(bits)));
            break;
        case Number: {
            if (!in.u64(&bits))
                return false;
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            cells->append(cells::number(value));
            break;
        }
        case Text:
        case Date:
        case DateTime:
        case Time:
            if (!in.text(&raw))
                return false;
            cells->append(kind == Text       ? QString::fromUtf8(raw)
                          : kind == Date     ? dateText(raw)
                          : kind == DateTime ? dateTimeText(raw)
                                             : timeText(raw));
            break;
        default:
            return false;
        }
    }
    // A row frame must be used up exactly; leftover bytes make it malformed.
    return in.atEnd();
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
    const QString helper = helperPath();
    if (helper.isEmpty()) {
        *error = QStringLiteral("找不到读取Excel 97-2003工作簿的程序chengyan-xls，请重新安装本程序");
        return false;
    }
    QProcess child;
    child.setProgram(helper);
    // The absolute path keeps the file valid whatever working directory the child gets.
    child.setArguments({QFileInfo(path).absoluteFilePath(), sheet});
    // The child's standard error is discarded; only the frames on standard output count.
    child.setStandardErrorFile(QProcess::nullDevice());
    // Opened read-only: the helper gets no input, and its output is read here frame by frame.
    child.start(QIODevice::ReadOnly);
    // Every return below passes through this guard: a helper still running is killed and waited on
    // for up to five seconds.
    const auto stop = qScopeGuard([&child] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
    });
    if (!child.waitForStarted(kQuietLimitMs)) {
        *error = QStringLiteral("无法启动读取Excel 97-2003工作簿的程序: %1").arg(child.errorString());
        return false;
    }

    XlsFrameReader reader(sheet, callbacks);
    for (;;) {
        if (child.bytesAvailable() == 0) {
            // Once the helper has exited and its output is drained, reaching here means no End
            // frame or cancel came, so endOfStream reports the workbook as damaged.
            if (child.state() == QProcess::NotRunning)
                return reader.endOfStream(error) == XlsFrameReader::State::Succeeded;
            // It is a timeout only if the helper is still running. If it exited during the wait,
            // the loop goes round again to drain what it wrote.
            if (!child.waitForReadyRead(kQuietLimitMs) && child.state() != QProcess::NotRunning) {
                *error = QStringLiteral("读取工作簿超时，文件可能已损坏");
                return false;
            }
        }
        switch (reader.feed(child.readAll(), error)) {
        case XlsFrameReader::State::More:
            break;
        case XlsFrameReader::State::Succeeded:
            return true;
        case XlsFrameReader::State::Failed:
            return false;
        }
    }
}

XlsFrameReader::State XlsFrameReader::feed(const QByteArray& bytes, QString* error)
{
    // Bytes are buffered because a read may end in the middle of a frame; incomplete frames wait
    // for the next feed.
    m_buffer.append(bytes);
    qsizetype pos = 0;
    State state = State::More;
    // Complete frames are handled in order until one ends the read; after Succeeded or Failed, any
    // later bytes are left unread.
    while (state == State::More && m_buffer.size() - pos >= 5) {
        const auto kind = static_cast<unsigned char>(m_buffer.at(pos));
        quint32 length = 0;
        for (int i = 0; i < 4; ++i)
            length |= quint32(static_cast<unsigned char>(m_buffer.at(pos + 1 + i))) << (8 * i);
        // The declared length is checked before the body arrives, so an absurd length fails at
        // once instead of buffering.
        if (length > kMaxFrameBytes) {
            *error = kDamaged;
            return State::Failed;
        }
        if (m_buffer.size() - pos - 5 < qsizetype(length))
            break;
        state = frame(kind, m_buffer.constData() + pos + 5, qsizetype(length), error);
        pos += 5 + qsizetype(length);
    }
    // Only consumed bytes are removed, so a partial frame at the end stays at the front of the
    // buffer.
    m_buffer.remove(0, pos);
    return state;
}

XlsFrameReader::State XlsFrameReader::endOfStream(QString* error)
{
    // The helper ended without finishing the sheet: freexl gave up on it.
    *error = kDamaged;
    return State::Failed;
}

XlsFrameReader::State XlsFrameReader::frame(unsigned char kind, const char* data, qsizetype size, QString* error)
{
    PayloadReader in(data, size);
    switch (kind) {
    case Dimensions: {
        quint32 rows = 0;
        if (!in.u32(&rows) || !in.atEnd())
            break;
        // Kept to work out the rows hint once the header row is known.
        m_declaredRows = rows;
        return State::More;
    }
    case Row: {
        quint32 index = 0;
        QStringList cells;
        if (!rowCells(in, &index, &cells) || index >= quint32(kMaxRows))
            break;
        // The hint is computed only for the row that may become the header: the rows declared
        // after it. For example, 101 declared rows with the header at index 0 gives 100. Later
        // rows pass -1, which deliver ignores.
        const qint64 hint = m_delivery.hasHeader() || m_declaredRows < 0 ? -1 : m_declaredRows - index - 1;
        // Sheet row numbers are one-based, so index 0 is row 1.
        switch (m_delivery.deliver(int(index) + 1, cells, hint, error)) {
        case RowDelivery::Outcome::Continue:
            return State::More;
        case RowDelivery::Outcome::Stop:
            return State::Succeeded;
        case RowDelivery::Outcome::Refused:
            return State::Failed;
        }
        break;
    }
    case Refused: {
        unsigned char code = 0;
        // A Refused frame without its reason byte falls through to the generic damaged message.
        if (!in.u8(&code))
            break;
        *error = refusalText(code, m_sheet);
        return State::Failed;
    }
    case End:
        // End finishes the delivery, so a sheet with no non-blank row still reaches the header
        // callback, with an empty header.
        return m_delivery.finish(error) ? State::Succeeded : State::Failed;
    default:
        break;
    }
    *error = kDamaged;
    return State::Failed;
}

} // namespace spreadsheet::detail
