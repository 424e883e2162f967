// The check a restore runs on the chosen backup file before anything else:
// the input is written to a file and handed to backup::checkFile, which must
// answer with a list of problems (or none) and never crash.
#include "FuzzSupport.h"

#include "session/Backup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzzing::writeInput(QStringLiteral("trfp.mdb"), data, size);
    (void)backup::checkFile(file);
    return 0;
}
