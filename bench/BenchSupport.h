#pragma once

// Helpers shared by the benchmark programs: a timer and the one output line
//   NAME: VALUE UNIT | baseline: VALUE UNIT (WHAT) | ratio: R

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

// The benchmarks run without a display unless one is asked for: before the
// application object is made.
inline void offscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The counts given as arguments (e.g. `bench_forms 50000`), or `defaults`.
inline QList<int> sizesFromArgs(int argc, char** argv, const QList<int>& defaults)
{
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    return sizes.isEmpty() ? defaults : sizes;
}

// Median wall time of `runs` calls of f, in milliseconds.
inline double medianMs(int runs, const std::function<void()>& f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline void report(const char* name, double value, const char* unit, double baseline, const char* baselineWhat)
{
    std::printf("%s: %.3f %s | baseline: %.3f %s (%s) | ratio: %.2f\n", name, value, unit, baseline, unit, baselineWhat,
                baseline > 0 ? value / baseline : 0.0);
    std::fflush(stdout);
}

} // namespace bench
