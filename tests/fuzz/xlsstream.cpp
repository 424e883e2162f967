// What the program reads from the .xls helper process: frames that a helper
// upset by a damaged workbook may have garbled. The input is fed in two
// pieces, split where its first byte says, and then ends.
#include "FuzzSupport.h"

#include "spreadsheet/ReaderParts.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    spreadsheet::SheetCallbacks callbacks;
    callbacks.header = [](const spreadsheet::SheetHeader& header, QString* error) {
        (void)spreadsheet::findColumns(header.columns, {QStringLiteral("单位名称")}, nullptr, error);
        return true;
    };
    qsizetype cells = 0;
    callbacks.row = [&](int, const QStringList& row) {
        for (const QString& cell : row)
            cells += cell.size();
        return true;
    };
    using Reader = spreadsheet::detail::XlsFrameReader;
    Reader reader(QStringLiteral("单位"), callbacks);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = size ? qsizetype(data[0]) % (qsizetype(size) + 1) : 0;
    QString error;
    if (reader.feed(bytes.left(split), &error) == Reader::State::More &&
        reader.feed(bytes.mid(split), &error) == Reader::State::More)
        (void)reader.endOfStream(&error);
    return 0;
}
