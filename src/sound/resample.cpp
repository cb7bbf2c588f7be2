#include "sound/resample.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rate {

std::vector<float> resample(const std::vector<float>& in, std::uint32_t from, std::uint32_t to) {
    if (in.empty() || from == to || from == 0 || to == 0) return in;
    const double r = double(to) / double(from);
    // The pass band ends a little below the lower of the two Nyquist frequencies.
    const double c = 0.97 * std::min(r, 1.0);
    const auto w = std::int64_t(std::ceil(32.0 / c));
    const auto n = std::int64_t(in.size());
    const auto m = std::size_t(std::llround(r * double(in.size())));
    constexpr double pi = std::numbers::pi;
    std::vector<float> out(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double p = double(i) / r;
        const auto k0 = std::int64_t(std::floor(p));
        double sum = 0.0;
        for (std::int64_t k = std::max<std::int64_t>(k0 - w + 1, 0); k <= k0 + w && k < n; ++k) {
            const double d = p - double(k);
            const double x = c * d;
            const double h = std::abs(x) < 1e-12 ? 1.0 : std::sin(pi * x) / (pi * x);
            const double t = (d / double(w) + 1.0) / 2.0;
            if (t < 0.0 || t > 1.0) continue;
            // Four-term Blackman-Harris window.
            const double win = 0.35875 - 0.48829 * std::cos(2 * pi * t) + 0.14128 * std::cos(4 * pi * t) -
                               0.01168 * std::cos(6 * pi * t);
            sum += h * (c * double(in[std::size_t(k)])) * win;
        }
        out[i] = float(sum);
    }
    return out;
}

}  // namespace rate
