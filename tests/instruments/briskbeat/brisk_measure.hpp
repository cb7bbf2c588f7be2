// Measures the Briskbeat tests share: the frequency of a drum sound from its
// upward zero crossings.
// Thread rule: test thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace brisk_measure {

// The rate the drum tests render at.
inline constexpr float kRate = 48000.0f;

// Frequency from the upward zero crossings between two times (seconds) of
// a sound at `rate`; 0 without two crossings.
inline double pitch(const std::vector<float>& x, double from, double to, double rate = 48000.0) {
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = static_cast<std::size_t>(from * rate) + 1; i < static_cast<std::size_t>(to * rate); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = at;
            else ++count;
            last = at;
        }
    }
    return count > 0 ? count * rate / (last - first) : 0.0;
}

}  // namespace brisk_measure
