/*
 * Reduces samples to a level envelope and picks the envelope windows where the level jumps, with
 * thresholds relative to the envelope's own peak.
 */
#include "arrange/onsets.hpp"

#include <algorithm>
#include <cmath>

namespace stems {

std::vector<float> window_rms(std::span<const float> samples, std::size_t window) {
    std::vector<float> out;
    if (window == 0) return out;
    // Rounded up for the shorter last window: 1000 samples by 256 make 4.
    out.reserve((samples.size() + window - 1) / window);
    for (std::size_t at = 0; at < samples.size(); at += window) {
        const std::size_t n = std::min(window, samples.size() - at);
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(samples[at + i]) * samples[at + i];
        out.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(n))));
    }
    return out;
}

std::vector<std::size_t> onsets(std::span<const float> env, std::uint32_t rate, double floor, double rise,
                                double gap) {
    std::vector<std::size_t> out;
    if (env.empty()) return out;
    const double peak = std::max(0.0, static_cast<double>(*std::max_element(env.begin(), env.end())));
    if (!(peak > 0.0)) return out;
    const double A = peak * floor;
    const double B = peak * 0.002;
    // Rounded up so the gap is never undercut: 48000 Hz and 0.05 s give 9.375, so 10 windows.
    const auto D = static_cast<std::size_t>(std::ceil(static_cast<double>(rate) * gap / 256.0));
    // Window 0 has nothing before it and is never reported.
    for (std::size_t k = 1; k < env.size(); ++k) {
        double Q = 0.0;
        for (std::size_t back = 1; back <= 3 && back <= k; ++back) Q = std::max(Q, static_cast<double>(env[k - back]));
        const double e = env[k];
        // With peak 1, rise 2 and Q 0.2, e must exceed 0.402.
        if (e > A && e > B + Q * rise && (out.empty() || k - out.back() >= D)) out.push_back(k);
    }
    return out;
}

}  // namespace stems
