// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the class benches measure with, the same for the drop-box and the class server.

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <vector>

namespace ClassBench {

using Clock = std::chrono::steady_clock;

inline double us(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// CPU seconds of the whole process (RUSAGE_SELF) or of the calling thread (RUSAGE_THREAD).
inline double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

} // namespace ClassBench
