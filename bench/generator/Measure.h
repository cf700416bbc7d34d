#pragma once
// Timing and memory measurement shared by the benchmarks.
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <functional>
#include <malloc.h>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), -1 when it cannot be read.
inline long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Starts a fresh peak: VmHWM goes back to the current resident size.
inline void resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Measure {
    std::vector<double> seconds;
    long peakGrowthKb = 0;
    double median() const { return bench::median(seconds); }
};

// Runs the work once, adding its time and keeping the largest growth of the peak memory.
inline void measure(Measure &m, const std::function<void()> &run)
{
    resetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    run();
    m.seconds.push_back(timer.nsecsElapsed() / 1e9);
    m.peakGrowthKb = std::max(m.peakGrowthKb, statusKb("VmHWM:") - before);
}

} // namespace bench
