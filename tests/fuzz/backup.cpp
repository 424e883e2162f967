// The check a restore runs on the chosen backup file before anything else:
// the input is written to a file and handed to backup::checkFile, which must
// answer with a list of problems (or none) and never crash.
#include "FuzzSupport.h"

#include "session/Backup.h"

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
    const QString file = folder().filePath(QStringLiteral("trfp.mdb"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        out.write(fuzzing::bytes(data, size));
    }
    (void)backup::checkFile(file);
    return 0;
}
