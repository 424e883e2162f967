// A data folder's database.ini and the server address it names: the input is
// written as the file, read the way a start reads it, and its address parsed.
// Both must answer with an address or a clear refusal, never crash or hang.
#include "FuzzSupport.h"

#include "data/Database.h"
#include "session/DataFolder.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace {
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void parse(const QString& text)
{
    try {
        const ServerAddress a = ServerAddress::parse(text);
        (void)a.uri();
        (void)a.where();
    } catch (const DbError&) {
        // A refusal with its message is the expected answer to most inputs.
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(false);
    return folder().isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile out(datafolder::serverSettingsFile(folder().path()));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            abort();
        out.write(fuzzing::bytes(data, size));
    }
    try {
        if (const QString server = datafolder::configuredServer(folder().path()); !server.isEmpty())
            parse(server);
    } catch (const DbError&) {
        // A settings file that cannot be read is refused with its message.
    }
    // The raw input as an address typed after --db.
    parse(QString::fromUtf8(fuzzing::bytes(data, size)));
    return 0;
}
