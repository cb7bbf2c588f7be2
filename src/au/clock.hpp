// The host clock (monotonic nanoseconds, as the engine's) and sleeping until
// an instant of it, resumed when interrupted.
//
// Any thread: `clock_ns` allocates, locks and blocks on nothing and may run
// on the audio thread; the sleep blocks and is for sender threads only.
#pragma once

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace au {

inline std::uint64_t clock_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

// Returns at once when the instant has passed.
inline void sleep_until_ns(std::uint64_t t) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(t / 1000000000ull);
    ts.tv_nsec = static_cast<long>(t % 1000000000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace au
