#pragma once

// The stream in which chengyan-xls hands the cells of one worksheet to the
// program. freexl reads Excel 97-2003 workbooks in that separate process,
// so that a damaged workbook which upsets freexl ends that process, never
// the program.
//
// The stream is a sequence of frames: a kind byte, the payload's length as a
// 32-bit little-endian number, the payload. Numbers in payloads are
// little-endian as well.
//
//   'D'  rows the sheet declares: u32
//   'R'  one row: u32 row index (from 0), u32 cell count, then per cell one
//        kind byte and its value:
//          0 empty
//          1 integer: i64
//          2 number: the 8 bytes of an IEEE double
//          3 text, 4 date (YYYY-MM-DD), 5 date and time (YYYY-MM-DD HH:MM:SS),
//          6 time (HH:MM:SS): u32 length, then that many bytes of UTF-8
//   'E'  the workbook is refused: a code byte (below)
//   'Z'  the end of the sheet
//
// Anything else, a frame cut short or a process that ends without 'Z' or 'E'
// is a damaged workbook to the reading side.
namespace spreadsheet::xlsstream {

enum Frame : unsigned char {
    Dimensions = 'D',
    Row = 'R',
    Refused = 'E',
    End = 'Z',
};

enum Cell : unsigned char {
    Empty = 0,
    Integer = 1,
    Number = 2,
    Text = 3,
    Date = 4,
    DateTime = 5,
    Time = 6,
};

enum Refusal : unsigned char {
    NotWorkbook = 1,
    PasswordProtected = 2,
    NoSuchSheet = 3,
    SheetUnreadable = 4,
    CellUnreadable = 5,
};

// The largest frame the reading side accepts: a BIFF8 row holds at most 256
// cells of at most 32,767 characters each.
constexpr unsigned int kMaxFrameBytes = 32u * 1024 * 1024;

} // namespace spreadsheet::xlsstream
