// Pitch of a tone measured from its rising zero crossings.
// Thread rule: any thread: a plain function of its arguments.
#pragma once

#include <cstddef>
#include <vector>

namespace testsig {

// Frequency in Hz over [from, to), each crossing placed by linear
// interpolation; 0 with fewer than two crossings.
inline double zero_cross_pitch(const std::vector<float>& v, std::size_t from, std::size_t to, double rate = 48000) {
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
            if (first < 0)
                first = t;
            else
                ++count;
            last = t;
        }
    return count > 0 ? rate * count / (last - first) : 0.0;
}

}  // namespace testsig
