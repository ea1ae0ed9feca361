// Monotonic milliseconds and sleeping, without <chrono> (whose headers hold
// characters the code page 932 execution charset cannot express).
#pragma once
#include <cstdint>
#include <ctime>

namespace pola {

inline int64_t nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline void sleepMs(int64_t ms) {
    if (ms <= 0) return;
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1000000)};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

}  // namespace pola
