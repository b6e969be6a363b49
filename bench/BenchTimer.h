#pragma once
#include <QElapsedTimer>
#include <QVector>
#include <algorithm>
#include <functional>

// The median of the times, in milliseconds; the upper middle one of an even count.
inline double median(QVector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Milliseconds taken by one run of the work.
inline double timeMs(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

// The median time of the given number of runs of the work, in milliseconds.
inline double medianMs(int runs, const std::function<void()> &work)
{
    QVector<double> times;
    for (int i = 0; i < runs; ++i)
        times << timeMs(work);
    return median(times);
}
