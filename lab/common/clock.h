// SPDX-License-Identifier: MIT
// The one clock of the harness and the probe: monotonic nanoseconds (CLOCK_MONOTONIC, the same
// clock in every process and thread, so that a program's notes and its watcher's waits compare),
// and the deadline every wait counts down to.
#pragma once

#include <ctime>

namespace common {

inline long long nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

constexpr long long nsPerMs = 1000000LL;

// A point in time some milliseconds from when it is made.
class Deadline {
public:
    static Deadline afterMs(long long ms) { return Deadline(nowNs() + ms * nsPerMs); }
    static Deadline atNs(long long ns) { return Deadline(ns); }

    long long ns() const { return atNs_; }
    bool passed() const { return nowNs() >= atNs_; }
    // What is left, rounded up to whole milliseconds and never below 0: what poll waits at most.
    int leftMs() const
    {
        const long long left = atNs_ - nowNs();
        if (left <= 0)
            return 0;
        const long long ms = (left + nsPerMs - 1) / nsPerMs;
        return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
    }
    // The earlier of the two.
    Deadline orSooner(const Deadline &other) const { return other.atNs_ < atNs_ ? other : *this; }

private:
    explicit Deadline(long long ns) : atNs_(ns) {}
    long long atNs_;
};

// Sleeps for the time given, whole, however often a signal cuts the sleep short.
inline void sleepMs(long long ms)
{
    timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * nsPerMs};
    while (nanosleep(&left, &left) != 0) {}
}

}  // namespace common
