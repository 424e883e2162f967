// The import's reading of an .xlsx workbook, through minizip and the XML stream reader.
#include "ImportSheet.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return readAsImportSheet(QStringLiteral("单位.xlsx"), data, size);
}
