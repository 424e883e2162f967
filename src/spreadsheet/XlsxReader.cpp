// Office Open XML workbooks: a zip of XML parts, read through minizip and
// QXmlStreamReader. The sheet's XML is parsed as it inflates, a piece at a
// time, so that only one row is held at once; the shared strings and the
// styles are read whole, within their caps.
#include "spreadsheet/ReaderParts.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <unzip.h>

#include <memory>

namespace spreadsheet::detail {

namespace {

// Text of all shared strings together, in characters; each string also
// counts kStringCost towards it, so that millions of empty strings are
// refused as well.
constexpr qint64 kMaxSharedText = 64LL * 1024 * 1024;
constexpr qint64 kStringCost = 16;
// This one cap applies twice in readStyles: to the custom numFmt entries and to the cellXfs
// styles. Reaching either refuses the workbook rather than cutting the list short.
constexpr int kMaxFormats = 65536;
// Deflate cannot shrink data more than about 1032 to 1; an entry inflating
// further than its stored size allows is not honest deflate data.
constexpr qint64 kMaxRatio = 1100;
// EntryXml counts one level for each StartElement and gives it back at each EndElement.
constexpr int kMaxDepth = 64;
// This is the most unzReadCurrentFile is asked for per call, so each refill of EntryXml adds at
// most this much to the parser's buffer.
constexpr int kChunk = 64 * 1024;

// Zip owns one minizip handle and at most one open entry at a time; opening another entry first
// closes the current one. Once any open or read fails, m_failed stays true for good. That is how
// EntryXml tells a damaged entry from a clean end of data.
class Zip {
public:
    // unzOpen64 gives null for a file that is not a readable zip. isValid reports that, and the
    // other members assume it was checked first.
    explicit Zip(const QString& path) : m_file(unzOpen64(QFile::encodeName(path).constData())) {}
    // The open entry is closed before the archive, since the entry belongs to the handle.
    ~Zip()
    {
        if (m_open)
            unzCloseCurrentFile(m_file);
        if (m_file)
            unzClose(m_file);
    }
    bool isValid() const { return m_file != nullptr; }

    // Opens the entry `name` for reading; false when the archive lacks it.
    bool open(const QString& name, QString* error)
    {
        // An entry still open from an earlier part is closed here, so a caller may move on to
        // another part before reaching the end of the first.
        closeEntry();
        // Case mode 2 asks minizip for a case-insensitive name match. When the name is absent, no
        // error is written and m_failed stays false, so callers read an empty error as a missing
        // part rather than a damaged one.
        if (unzLocateFile(m_file, name.toUtf8().constData(), 2) != UNZ_OK)
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(m_file) != UNZ_OK) {
            *error = QStringLiteral("工作簿的“%1”部分已损坏").arg(name);
            m_failed = true;
            return false;
        }
        // m_open is set before the size check, so the closeEntry below really closes the entry
        // just opened.
        m_open = true;
        m_name = name;
        // The size the entry declares gives an early refusal. read() checks the bytes actually
        // inflated as well, because the declared size need not be true.
        if (info.uncompressed_size > quint64(kMaxEntryBytes)) {
            *error = QStringLiteral("工作簿的“%1”部分解压后太大").arg(name);
            m_failed = true;
            closeEntry();
            return false;
        }
        // m_read restarts for each entry, while m_total keeps growing across every entry opened on
        // this Zip, so the total cap covers all the parts read together.
        m_read = 0;
        m_stored = qint64(info.compressed_size);
        return true;
    }

    // The next piece of the open entry; empty at its end or on an error (then
    // failed() is true and `error` says why).
    QByteArray read(QString* error)
    {
        if (!m_open)
            return {};
        QByteArray buffer(kChunk, Qt::Uninitialized);
        // unzReadCurrentFile returns the count of bytes inflated, 0 at the end of the entry, and a
        // negative value on an error.
        const int got = unzReadCurrentFile(m_file, buffer.data(), kChunk);
        if (got < 0) {
            *error = QStringLiteral("工作簿的“%1”部分已损坏").arg(m_name);
            m_failed = true;
            closeEntry();
            return {};
        }
        if (got == 0) {
            // Closing at the end is where minizip checks the CRC, so a mismatch fails the entry
            // even though every byte was delivered.
            if (unzCloseCurrentFile(m_file) != UNZ_OK) {
                *error = QStringLiteral("工作簿的“%1”部分校验失败").arg(m_name);
                m_failed = true;
            }
            m_open = false;
            return {};
        }
        m_read += got;
        m_total += got;
        // The ratio test gets 1 MiB of slack. An entry stored in 10,000 bytes may reach (10,000 +
        // 1,048,576) × 1100 = 1,164,433,600 inflated bytes before that test trips, so the other
        // two caps also stay in force.
        if (m_read > kMaxEntryBytes || m_total > kMaxTotalBytes || m_read > (m_stored + 1024 * 1024) * kMaxRatio) {
            *error = QStringLiteral("工作簿的“%1”部分解压后太大").arg(m_name);
            m_failed = true;
            closeEntry();
            return {};
        }
        // The buffer shrinks to the bytes actually inflated, so the parser never sees its
        // uninitialised tail.
        buffer.resize(got);
        return buffer;
    }
    bool failed() const { return m_failed; }

private:
    void closeEntry()
    {
        if (m_open)
            unzCloseCurrentFile(m_file);
        m_open = false;
    }

    unzFile m_file = nullptr;
    bool m_open = false;
    bool m_failed = false;
    QString m_name;
    qint64 m_read = 0;
    qint64 m_total = 0;
    qint64 m_stored = 0;
};

// A pull parser over one zip entry, fed as it inflates. Refuses documents
// with a DTD (no entity tricks) and nesting deeper than kMaxDepth.
class EntryXml {
public:
    // XML errors and the Zip's read errors go to the same error string.
    EntryXml(Zip& zip, QString* error) : m_zip(zip), m_error(error) {}

    // QXmlStreamReader reports PrematureEndOfDocumentError when its buffered data runs out. next()
    // then pulls another inflated piece and tries again, so callers see one unbroken token stream.
    // After the entry yields an empty piece, m_atEnd is set and the same error counts as a
    // truncated document.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_atEnd) {
                    const QByteArray piece = m_zip.read(m_error);
                    // This is checked before the piece: on a zip failure, read() has already
                    // written its message, so fail() gets an empty one and keeps it.
                    if (m_zip.failed())
                        return fail(QString());
                    if (piece.isEmpty())
                        m_atEnd = true;
                    else
                        m_xml.addData(piece);
                    continue;
                }
                return fail(QStringLiteral("工作簿的XML格式有误: %1").arg(m_xml.errorString()));
            }
            // Any DTD is refused, and so is any EntityReference token the reader hands back, so no
            // declared or unresolved entity reaches the callers.
            if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
                return fail(QStringLiteral("工作簿含有不接受的XML声明"));
            if (token == QXmlStreamReader::StartElement && ++m_depth > kMaxDepth)
                return fail(QStringLiteral("工作簿的XML嵌套太深"));
            if (token == QXmlStreamReader::EndElement)
                --m_depth;
            return token;
        }
    }
    // After next() returned Invalid: whether that was the end of the document.
    bool ok() const { return m_ok; }
    // These views point into the reader's buffer and hold only until the next call to next().
    QStringView name() const { return m_xml.name(); }
    QStringView text() const { return m_xml.text(); }
    // This matches the local name only and ignores any prefix, so r:id is found as "id". The first
    // match wins, and an absent attribute gives an empty string.
    QString attribute(QStringView local) const
    {
        for (const auto& a : m_xml.attributes())
            if (a.name() == local)
                return a.value().toString();
        return {};
    }

private:
    QXmlStreamReader::TokenType fail(const QString& message)
    {
        if (!message.isEmpty())
            *m_error = message;
        m_ok = false;
        return QXmlStreamReader::Invalid;
    }

    Zip& m_zip;
    QString* m_error;
    QXmlStreamReader m_xml;
    bool m_atEnd = false;
    bool m_ok = true;
    int m_depth = 0;
};

bool isEnd(QXmlStreamReader::TokenType token)
{
    return token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument;
}

// The end of a document reached without an error.
bool finished(QXmlStreamReader::TokenType token, const EntryXml& xml)
{
    return token == QXmlStreamReader::EndDocument && xml.ok();
}

// A part's path inside the archive from a relationship target of the workbook.
QString partPath(const QString& target)
{
    // An absolute target only loses its leading slash: "/xl/styles.xml" becomes "xl/styles.xml".
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // Other targets are taken relative to xl/. "." and empty segments are dropped, and ".."
    // removes one segment but never climbs above the root. For example,
    // "../xl/worksheets/sheet1.xml" becomes "xl/../xl/worksheets/sheet1.xml", then
    // "xl/worksheets/sheet1.xml".
    QStringList parts = QStringLiteral("xl/%1").arg(target).split(QLatin1Char('/'));
    QStringList out;
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            out.isEmpty() ? void() : out.removeLast();
        else if (part != QLatin1String(".") && !part.isEmpty())
            out.append(part);
    }
    return out.join(QLatin1Char('/'));
}

// This says which parts of a date or time a numeric cell shows; with both false, the cell shows a
// plain number.
struct DateKind {
    bool date = false;
    bool time = false;
};

// Any id outside these ranges, including ids that readStyles found no custom format for, gives a
// plain number.
DateKind builtInKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return {true, false};
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return {false, true};
    if (id == 22)
        return {true, true};
    return {};
}

// Whether a number format code shows a date, a time or both: its date and
// time letters outside quoted text, escapes and bracketed colours.
DateKind codeKind(const QString& code)
{
    // This collects the lowercased format characters that can still mean a date or a time; the
    // tests after the loop look only at this.
    QString letters;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // A backslash, _ or * acts on the character after it, so that character is skipped and
            // can never count as a date letter.
            ++i;
        } else if (c == QLatin1Char('[')) {
            // [h], [hh], [mm] and [ss] count as time by adding an "h". Any other bracketed text is
            // dropped whole, and an unclosed bracket ends the scan.
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            const QString inside = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (inside == QLatin1String("h") || inside == QLatin1String("hh") || inside == QLatin1String("mm") ||
                inside == QLatin1String("ss"))
                letters += QLatin1Char('h');
            if (close < 0)
                break;
            i = close;
        } else if (c == QLatin1Char(';')) {
            // Only the first section, up to the first semicolon, decides the kind.
            break;
        } else {
            letters += c.toLower();
        }
    }
    // This test runs on the letters kept from outside quotes and brackets, so a quoted "General"
    // does not count.
    if (letters.contains(QLatin1String("general")))
        return {};
    DateKind kind;
    // "m" means minutes when h or s also appear and months otherwise. So "mm:ss" is a time only,
    // "yyyy-mm" a date, and "d h:mm" both.
    kind.time = letters.contains(QLatin1Char('h')) || letters.contains(QLatin1Char('s'));
    kind.date = letters.contains(QLatin1Char('y')) || letters.contains(QLatin1Char('d')) ||
                (letters.contains(QLatin1Char('m')) && !kind.time);
    return kind;
}

// Workbook holds what the parts read before the sheet provide. The strings and styles paths start
// at their usual places and are replaced by whatever the relationships name. styles is indexed by
// a cell's s attribute.
struct Workbook {
    QString sheetPart;
    QString stringsPart = QStringLiteral("xl/sharedStrings.xml");
    QString stylesPart = QStringLiteral("xl/styles.xml");
    bool date1904 = false;
    QStringList strings;
    QList<DateKind> styles;
};

// This reads two parts in turn. workbook.xml gives the date system and the relationship id of the
// first sheet whose name matches, ignoring case. The relationships part then maps that id to the
// sheet's part and names the strings and styles parts.
bool readWorkbookPart(Zip& zip, const QString& sheet, Workbook* book, QString* error)
{
    if (!zip.open(QStringLiteral("xl/workbook.xml"), error)) {
        // An empty error here means workbook.xml is absent rather than damaged, so the file is not
        // an Excel workbook.
        if (error->isEmpty())
            *error = QStringLiteral("文件不是Excel工作簿");
        return false;
    }
    EntryXml xml(zip, error);
    QString relation;
    auto token = xml.next();
    for (; !isEnd(token); token = xml.next()) {
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QString v = xml.attribute(u"date1904");
            // Only "1", or "true" in any case, selects the 1904 system; any other value, or none,
            // keeps the 1900 system.
            book->date1904 = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (xml.name() == QLatin1String("sheet") && relation.isEmpty() &&
                   xml.attribute(u"name").compare(sheet, Qt::CaseInsensitive) == 0) {
            relation = xml.attribute(u"id");
        }
    }
    // A parse error, a zip failure or a truncated document ends the loop without EndDocument, and
    // its error is already set.
    if (!finished(token, xml))
        return false;
    if (relation.isEmpty()) {
        *error = QStringLiteral("工作簿中没有名为“%1”的工作表").arg(sheet);
        return false;
    }
    if (!zip.open(QStringLiteral("xl/_rels/workbook.xml.rels"), error)) {
        if (error->isEmpty())
            *error = QStringLiteral("工作簿缺少关系部分");
        return false;
    }
    EntryXml rels(zip, error);
    token = rels.next();
    for (; !isEnd(token); token = rels.next()) {
        if (token != QXmlStreamReader::StartElement || rels.name() != QLatin1String("Relationship"))
            continue;
        const QString type = rels.attribute(u"Type");
        const QString target = partPath(rels.attribute(u"Target"));
        // The sheet's own Id is tested first, so the relationship that matched it is never also
        // taken as strings or styles.
        if (rels.attribute(u"Id") == relation)
            book->sheetPart = target;
        else if (type.endsWith(QLatin1String("/sharedStrings")))
            book->stringsPart = target;
        else if (type.endsWith(QLatin1String("/styles")))
            book->stylesPart = target;
    }
    if (!finished(token, rels))
        return false;
    if (book->sheetPart.isEmpty()) {
        *error = QStringLiteral("工作表“%1”在工作簿中找不到").arg(sheet);
        return false;
    }
    return true;
}

// This part is optional: a missing one leaves the list empty and succeeds, while a damaged one
// fails. The t elements inside phonetic runs (rPh) are skipped by counting rPh depth. The t runs
// of a rich-text si are joined in order.
bool readSharedStrings(Zip& zip, Workbook* book, QString* error)
{
    if (!zip.open(book->stringsPart, error))
        return error->isEmpty();
    EntryXml xml(zip, error);
    qint64 total = 0;
    int phonetic = 0;
    bool inText = false;
    QString current;
    auto token = xml.next();
    for (; !isEnd(token); token = xml.next()) {
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("si")) {
                current.clear();
                total += kStringCost;
            } else if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t"))
                inText = phonetic == 0;
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("si")) {
                // Strings are appended in document order, which is the order the s cells index
                // them by.
                book->strings.append(current);
            } else if (xml.name() == QLatin1String("rPh")) {
                --phonetic;
            } else if (xml.name() == QLatin1String("t")) {
                inText = false;
            }
        } else if (token == QXmlStreamReader::Characters && inText) {
            total += xml.text().size();
            current += xml.text();
        }
        // The cap is checked after every token. About four million empty strings already reach the
        // 64 MiB cap through kStringCost alone.
        if (total > kMaxSharedText) {
            *error = QStringLiteral("工作簿的共享文字太多");
            return false;
        }
    }
    return finished(token, xml);
}

// Entries go into styles in cellXfs order, so a cell's s index picks its entry. A numFmt read
// earlier in the part is classified by codeKind and replaces the built-in meaning of its id; any
// other id falls back to builtInKind.
bool readStyles(Zip& zip, Workbook* book, QString* error)
{
    if (!zip.open(book->stylesPart, error))
        return error->isEmpty();
    EntryXml xml(zip, error);
    QHash<int, DateKind> custom;
    bool inCellXfs = false;
    auto token = xml.next();
    for (; !isEnd(token); token = xml.next()) {
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                if (custom.size() >= kMaxFormats) {
                    *error = QStringLiteral("工作簿的格式太多");
                    return false;
                }
                // A missing numFmtId reads as 0, and a repeated id replaces the earlier entry.
                custom.insert(xml.attribute(u"numFmtId").toInt(), codeKind(xml.attribute(u"formatCode")));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                if (book->styles.size() >= kMaxFormats) {
                    *error = QStringLiteral("工作簿的格式太多");
                    return false;
                }
                const int id = xml.attribute(u"numFmtId").toInt();
                book->styles.append(custom.contains(id) ? custom.value(id) : builtInKind(id));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return finished(token, xml);
}

// "BC12" → column 54 (zero-based), -1 when it names none; the row part is
// ignored.
int columnOf(const QString& reference)
{
    int column = 0;
    qsizetype i = 0;
    // At most four leading letters are read, and the first non-letter stops the scan. Letters are
    // base-26 digits with A as 1: in "BC12", B gives 2, then 2 × 26 + 3 = 55, and minus one gives
    // 54. A reference starting with a digit gives -1.
    for (; i < reference.size() && i < 4; ++i) {
        const QChar c = reference.at(i).toUpper();
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        column = column * 26 + (c.unicode() - 'A' + 1);
    }
    return i == 0 ? -1 : column - 1;
}

// Cell holds one c element as it is read: type is its t attribute, style its s index (-1 when
// absent), value the text of v, and inlineText the t runs of an inline string.
struct Cell {
    int column = 0;
    QString type;
    int style = -1;
    QString value;
    QString inlineText;
};

bool cellText(const Cell& cell, const Workbook& book, QString* text, QString* error)
{
    const QString& t = cell.type;
    if (t == QLatin1String("s")) {
        bool ok = false;
        const int index = cell.value.trimmed().toInt(&ok);
        // A shared-string index that is not a number or lies outside the list refuses the whole
        // sheet.
        if (!ok || index < 0 || index >= book.strings.size()) {
            *error = QStringLiteral("工作簿引用了不存在的共享文字");
            return false;
        }
        *text = book.strings.at(index);
    } else if (t == QLatin1String("inlineStr")) {
        *text = cell.inlineText;
    } else if (t == QLatin1String("b")) {
        *text = cell.value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (t == QLatin1String("d")) {
        // The ISO text becomes a serial day count from 1899-12-30 plus the fraction of the day.
        // For example, 1900-01-01 12:00 gives 2 + 0.5 = 2.5, passed in the 1900 system and shown
        // as date and time. Text that does not parse passes through as written.
        const QDateTime when = QDateTime::fromString(cell.value.trimmed(), Qt::ISODate);
        *text = when.isValid() ? cells::dateTime(double(QDate(1899, 12, 30).daysTo(when.date())) +
                                                     when.time().msecsSinceStartOfDay() / 86400000.0,
                                                 false, true, true)
                               : cell.value;
    } else if (t.isEmpty() || t == QLatin1String("n")) {
        bool ok = false;
        const double number = cell.value.trimmed().toDouble(&ok);
        // A number that does not parse is passed on exactly as stored.
        if (!ok) {
            *text = cell.value;
        } else if (cell.style >= 0 && cell.style < book.styles.size() &&
                   (book.styles.at(cell.style).date || book.styles.at(cell.style).time)) {
            const DateKind kind = book.styles.at(cell.style);
            *text = cells::dateTime(number, book.date1904, kind.date, kind.time);
        } else {
            *text = cells::number(number);
        }
    } else {
        *text = cell.value; // "str" (a formula's text) and "e" (an error such as #N/A)
    }
    return true;
}

// Streams the sheet. Each row gathers its cells into a list indexed by column and hands the list
// to RowDelivery when the row closes. The row ends at the last cell given, so trailing empty
// columns are not added. Outside sheetData, only dimension is used.
bool readSheetPart(Zip& zip, const Workbook& book, const SheetCallbacks& callbacks, QString* error)
{
    if (!zip.open(book.sheetPart, error)) {
        if (error->isEmpty())
            *error = QStringLiteral("工作簿缺少工作表部分");
        return false;
    }
    EntryXml xml(zip, error);
    RowDelivery delivery(callbacks);
    qint64 rowsHint = -1;
    int rowNumber = 0;
    int nextColumn = 0;
    QStringList row;
    Cell cell;
    // in says which text the Characters tokens belong to: a v value, an inline t run, or neither.
    enum class In { None, Value, InlineText } in = In::None;
    int phonetic = 0;
    bool inSheetData = false;
    auto token = xml.next();
    for (; !isEnd(token); token = xml.next()) {
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("dimension")) {
                // "A1:E100000": the rows below the header, as a guide.
                const QString ref = xml.attribute(u"ref");
                const qsizetype colon = ref.indexOf(QLatin1Char(':'));
                const qsizetype digits =
                    colon < 0 ? -1 : ref.indexOf(QRegularExpression(QStringLiteral("[0-9]")), colon);
                // For "A1:E100000", the first digit after the colon is at index 4, and "100000" −
                // 1 gives a hint of 99,999. A ref without a colon gives no hint.
                if (digits > 0)
                    rowsHint = qMax<qint64>(-1, ref.mid(digits).toLongLong() - 1);
            } else if (name == QLatin1String("sheetData")) {
                inSheetData = true;
            } else if (!inSheetData) {
            } else if (name == QLatin1String("row")) {
                const QString r = xml.attribute(u"r");
                // A row without r follows the one before it. Rows count from 1, and any number
                // outside 1 to kMaxRows refuses the sheet.
                rowNumber = r.isEmpty() ? rowNumber + 1 : r.toInt();
                if (rowNumber < 1 || rowNumber > kMaxRows) {
                    *error = QStringLiteral("工作表的行号超出范围");
                    return false;
                }
                row.clear();
                nextColumn = 0;
            } else if (name == QLatin1String("c")) {
                cell = Cell{};
                const QString r = xml.attribute(u"r");
                // A cell without r takes the column after the previous cell of the same row.
                cell.column = r.isEmpty() ? nextColumn : columnOf(r);
                if (cell.column < 0 || cell.column >= kMaxColumns) {
                    *error = QStringLiteral("工作表的列超出范围");
                    return false;
                }
                cell.type = xml.attribute(u"t");
                const QString s = xml.attribute(u"s");
                // An s that is not a number reads as style 0.
                cell.style = s.isEmpty() ? -1 : s.toInt();
            } else if (name == QLatin1String("v")) {
                in = In::Value;
            } else if (name == QLatin1String("rPh")) {
                ++phonetic;
            } else if (name == QLatin1String("t")) {
                in = phonetic == 0 ? In::InlineText : In::None;
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (in == In::Value)
                cell.value += xml.text();
            else if (in == In::InlineText)
                cell.inlineText += xml.text();
            // Value and inline text together may hold 4 × 32,767 characters; the cap is checked as
            // each piece arrives.
            if (cell.value.size() + cell.inlineText.size() > 32767 * 4) {
                *error = QStringLiteral("工作表的单元格文字太长");
                return false;
            }
        } else if (token == QXmlStreamReader::EndElement && inSheetData) {
            const QStringView name = xml.name();
            if (name == QLatin1String("v") || name == QLatin1String("t")) {
                in = In::None;
            } else if (name == QLatin1String("rPh")) {
                --phonetic;
            } else if (name == QLatin1String("c")) {
                // nextColumn follows the cell just closed, so the next cell without r takes the
                // column after it.
                nextColumn = cell.column + 1;
                QString text;
                if (!cellText(cell, book, &text, error))
                    return false;
                // Gaps before this column are padded with empty strings. A second cell in the same
                // column replaces the first.
                while (row.size() <= cell.column)
                    row.append(QString());
                row[cell.column] = text;
            } else if (name == QLatin1String("row")) {
                // The rows left after this one are passed along, for example 99,999 − 1 + 1 =
                // 99,999 at row 1. The count never drops below 0, and it is -1 when the sheet gave
                // no hint.
                switch (delivery.deliver(rowNumber, row, rowsHint < 0 ? -1 : qMax<qint64>(0, rowsHint - rowNumber + 1),
                                         error)) {
                case RowDelivery::Outcome::Continue:
                    break;
                case RowDelivery::Outcome::Stop:
                    // Stopping early counts as success and returns without reading the rest of the
                    // part or calling finish.
                    return true;
                case RowDelivery::Outcome::Refused:
                    return false;
                }
            } else if (name == QLatin1String("sheetData")) {
                inSheetData = false;
            }
        }
    }
    if (!finished(token, xml))
        return false;
    // finish runs only after the whole part was read without an error.
    return delivery.finish(error);
}

} // namespace

bool readXlsx(const QString& path, const QString& sheet, const SheetCallbacks& callbacks, QString* error)
{
    Zip zip(path);
    if (!zip.isValid()) {
        *error = QStringLiteral("文件不是有效的Excel工作簿(zip结构损坏)");
        return false;
    }
    Workbook book;
    // The order matters, since the sheet needs the strings and styles already loaded. && stops at
    // the first failure, which leaves its error set. All parts share one Zip, so its total cap
    // covers them together.
    return readWorkbookPart(zip, sheet, &book, error) && readSharedStrings(zip, &book, error) &&
           readStyles(zip, &book, error) && readSheetPart(zip, book, callbacks, error);
}

} // namespace spreadsheet::detail
