// Pitch of a mono recording by the squared-difference method: the first dip
// of the normalised difference below 0.15, refined on a parabola.
#include "capture/pitch.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tutora_capture {

// Estimates a fractional MIDI note number by comparing a stretch of sound with itself at growing
// lags and taking the first lag that repeats well as the period. The first 40 ms are skipped; too
// short a buffer, or no good repeat, gives an empty result.
std::optional<float> detect_pitch(const float* samples, std::size_t count, float rate) {
    const auto skip = static_cast<std::size_t>(rate * 0.04f);
    if (count < skip) return std::nullopt;
    const float* x = samples + skip;
    const std::size_t remaining = count - skip;
    const std::size_t window = std::min(remaining, static_cast<std::size_t>(rate * 0.25f));
    const std::size_t max_lag = std::min(static_cast<std::size_t>(rate / 27.0f), window / 2);
    const auto min_lag = static_cast<std::size_t>(rate / 4500.0f);
    if (max_lag <= min_lag + 2) return std::nullopt;
    // The longest lag plus W equals the window, so x[j + t] stays in the buffer. At 48000 Hz with
    // a full window: 12000 - 1777 = 10223.
    const std::size_t W = window - max_lag;
    if (W < 256) return std::nullopt;
    std::vector<float> d(max_lag + 1, 0.0f), nd(max_lag + 1, 1.0f);
    for (std::size_t t = 1; t <= max_lag; ++t) {
        float sum = 0.0f;
        for (std::size_t j = 0; j < W; ++j) {
            const float diff = x[j] - x[j + t];
            sum += diff * diff;
        }
        d[t] = sum;
    }
    float running = 0.0f;
    for (std::size_t t = 1; t <= max_lag; ++t) {
        running += d[t];
        // Silence leaves the running sum at 0; the value 1 then keeps it from passing as a dip.
        nd[t] = running > 0.0f ? d[t] * static_cast<float>(t) / running : 1.0f;
    }
    // Starting at 2 or later and stopping before max_lag keeps both neighbours in range.
    for (std::size_t t = std::max<std::size_t>(min_lag, 2); t + 1 <= max_lag; ++t) {
        if (nd[t] < 0.15f && nd[t] <= nd[t + 1]) {
            const float a = nd[t - 1], b = nd[t], c = nd[t + 1];
            const float den = c + (a - 2.0f * b);
            const float shift = std::fabs(den) > 1e-9f ? 0.5f * (a - c) / den : 0.0f;
            const float freq = rate / (static_cast<float>(t) + shift);
            return 12.0f * std::log2(freq / 440.0f) + 69.0f;
        }
    }
    return std::nullopt;
}

}  // namespace tutora_capture
