// The import's reading of an Excel 97-2003 workbook, read through freexl: the input is written to 单位.xls and
// its sheet 单位 read row by row, as every import reads it. A refusal is an
// answer; a crash, a hang or unbounded memory is a fault.
#include "FuzzSupport.h"

#include "spreadsheet/SheetReader.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(false);
    return folder().isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = folder().filePath(QStringLiteral("单位.xls"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        out.write(fuzzing::bytes(data, size));
    }
    spreadsheet::SheetCallbacks callbacks;
    QList<int> positions;
    callbacks.header = [&](const spreadsheet::SheetHeader& header, QString* error) {
        spreadsheet::findColumns(header.columns, {QStringLiteral("单位名称")}, &positions, error);
        return true;
    };
    qsizetype cells = 0;
    callbacks.row = [&](int, const QStringList& row) {
        for (const QString& cell : row)
            cells += cell.size();
        return true;
    };
    QString error;
    (void)spreadsheet::readImportSheet(file, callbacks, &error);
    return 0;
}
