// chengyan-xls FILE SHEET: reads the sheet SHEET of the Excel 97-2003
// workbook FILE with freexl and writes its cells to standard output in the
// stream of XlsStream.h. The program runs it for every .xls it reads, so
// that a workbook which makes freexl misbehave costs this process only.
#include "spreadsheet/XlsStream.h"

#include <QString>

#include <freexl.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace spreadsheet::xlsstream;

// Each frame goes to standard output as one kind byte, a four-byte little-endian payload length,
// then the payload.
class Writer {
public:
    void frame(Frame kind, const std::string& payload)
    {
        std::string head(1, char(kind));
        appendU32(head, std::uint32_t(payload.size()));
        std::fwrite(head.data(), 1, head.size(), stdout);
        std::fwrite(payload.data(), 1, payload.size(), stdout);
    }
    // Flushes so that a reader blocked on the pipe sees the frame, and reports whether any write
    // to standard output has failed.
    bool ok() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

    static void appendU32(std::string& out, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    }
    static void appendU64(std::string& out, std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(char((v >> (8 * i)) & 0xFF));
    }
    static void appendText(std::string& out, Cell kind, const char* text)
    {
        // A null text from freexl is sent as a zero-length text, the same as an empty string.
        const std::size_t length = text ? std::strlen(text) : 0;
        out.push_back(char(kind));
        appendU32(out, std::uint32_t(length));
        out.append(text ? text : "", length);
    }
};

// The refusal is one frame carrying a single reason byte; the exit status 1 comes after it, and
// the reading side judges the frame, not the status.
int refuse(Writer& out, Refusal why)
{
    out.frame(Refused, std::string(1, char(why)));
    out.ok();
    return 1;
}

// Closes the freexl handle on every return from main, including each refusal.
struct Handle {
    const void* xls = nullptr;
    ~Handle()
    {
        if (xls)
            freexl_close(xls);
    }
};

void limitResources()
{
    // A hostile workbook may declare a sheet of millions of cells; freexl
    // would allocate them all. Sanitizer builds reserve far more address
    // space for themselves, so there only the time is limited.
#ifndef CHENGYAN_NO_MEMORY_LIMIT
    const rlimit memory{2048ul * 1024 * 1024, 2048ul * 1024 * 1024};
    // Both limits are hard and soft at once: 2 GiB of address space and 120 seconds of CPU time.
    // Reaching the CPU limit ends the process, which the reading side sees as a stream with no End
    // frame.
    setrlimit(RLIMIT_AS, &memory);
#endif
    const rlimit cpu{120, 120};
    setrlimit(RLIMIT_CPU, &cpu);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        // Wrong arguments get exit status 2 and no frame at all.
        std::fprintf(stderr, "usage: chengyan-xls FILE SHEET\n");
        return 2;
    }
    limitResources();
    Writer out;
    const QString sheet = QString::fromUtf8(argv[2]);

    Handle handle;
    if (freexl_open(argv[1], &handle.xls) != FREEXL_OK)
        return refuse(out, NotWorkbook);
    unsigned int protectedFile = 0;
    if (freexl_get_info(handle.xls, FREEXL_BIFF_PASSWORD, &protectedFile) == FREEXL_OK &&
        protectedFile == FREEXL_BIFF_OBFUSCATED)
        return refuse(out, PasswordProtected);
    unsigned int sheets = 0;
    if (freexl_get_info(handle.xls, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        sheets = 0;
    int found = -1;
    // Sheet names compare case-insensitively and the first match wins. The scan stops at 65536
    // because each index is cast to unsigned short.
    for (unsigned int i = 0; i < sheets && i < 65536 && found < 0; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle.xls, static_cast<unsigned short>(i), &name) == FREEXL_OK && name &&
            QString::fromUtf8(name).compare(sheet, Qt::CaseInsensitive) == 0)
            found = int(i);
    }
    if (found < 0)
        return refuse(out, NoSuchSheet);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle.xls, static_cast<unsigned short>(found)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle.xls, &rows, &columns) != FREEXL_OK)
        return refuse(out, SheetUnreadable);
    {
        std::string payload;
        // The Dimensions frame carries the row count only and always precedes the first Row frame;
        // the column count travels with each row instead.
        Writer::appendU32(payload, rows);
        out.frame(Dimensions, payload);
    }
    std::string payload;
    for (unsigned int r = 0; r < rows; ++r) {
        payload.clear();
        // Row payload: the zero-based row index, the cell count, then for each cell a kind byte
        // followed by its value.
        Writer::appendU32(payload, r);
        Writer::appendU32(payload, columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle.xls, r, c, &cell) != FREEXL_OK)
                return refuse(out, CellUnreadable);
            switch (cell.type) {
            case FREEXL_CELL_INT:
                payload.push_back(char(Integer));
                // Integers are sign-extended to 64 bits, and doubles below are sent as their raw
                // IEEE bits, so the reading side rebuilds the exact value.
                Writer::appendU64(payload, std::uint64_t(std::int64_t(cell.value.int_value)));
                break;
            case FREEXL_CELL_DOUBLE: {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &cell.value.double_value, sizeof bits);
                payload.push_back(char(Number));
                Writer::appendU64(payload, bits);
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                Writer::appendText(payload, Text, cell.value.text_value);
                break;
            // Dates, date-times and times are sent as the text freexl gives; the reading side
            // reformats them.
            case FREEXL_CELL_DATE:
                Writer::appendText(payload, Date, cell.value.text_value);
                break;
            case FREEXL_CELL_DATETIME:
                Writer::appendText(payload, DateTime, cell.value.text_value);
                break;
            case FREEXL_CELL_TIME:
                Writer::appendText(payload, Time, cell.value.text_value);
                break;
            // Blank cells and any type not listed above are sent as Empty, with no value bytes.
            default:
                payload.push_back(char(Empty));
                break;
            }
        }
        out.frame(Row, payload);
        // Stops as soon as a write has failed, for example when the reading side closed the pipe,
        // instead of decoding the rest of the sheet.
        if (std::ferror(stdout))
            return 1;
    }
    // The End frame, an empty payload, is the only sign of a complete sheet.
    out.frame(End, {});
    return out.ok() ? 0 : 1;
}
