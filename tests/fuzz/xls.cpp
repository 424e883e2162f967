// The import's reading of an Excel 97-2003 workbook, through freexl.
#include "ImportSheet.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return readAsImportSheet(QStringLiteral("单位.xls"), data, size);
}
