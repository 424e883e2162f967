#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Shared start-up of the fuzz targets. Each target defines
// LLVMFuzzerTestOneInput; libFuzzer calls it once per input.
namespace fuzzing {

// The application object the code under test expects: a QGuiApplication on
// the offscreen platform where fonts and painting are needed, else a
// QCoreApplication. Created once and never destroyed: libFuzzer ends the
// process with exit(), after which Qt's own globals are already gone.
inline void startApplication(bool gui)
{
    static QCoreApplication* app = nullptr;
    if (app)
        return;
    static int argc = 1;
    static char name[] = "chengyan-fuzz";
    static char* argv[] = {name, nullptr};
    if (gui) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = new QGuiApplication(argc, argv);
    } else {
        app = new QCoreApplication(argc, argv);
    }
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Writes the input into the file `name` of a private folder of the process
// and returns its path: for the readers that take a file.
inline QString writeInput(const QString& name, const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        abort();
    const QString file = dir.filePath(name);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    out.write(bytes(data, size));
    return file;
}

} // namespace fuzzing
