#pragma once

// Helpers shared by the benchmark programs: a timer and the one output line
//   NAME: VALUE UNIT | baseline: VALUE UNIT (WHAT) | ratio: R

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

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
