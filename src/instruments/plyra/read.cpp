/*
 * Computes the value of a sample between its frames, either by a cubic through four neighbours or
 * by a weighted sum over a kernel table. The general reader rejects unusable positions and then
 * picks one of the two; the kernel table is computed on first use and shared from then on. Both
 * readers treat frames outside the sample as silence, so callers may read past either end.
 */
#include "instruments/plyra/read.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sampler {

double bessel_i0(double x) {
    const double half = x / 2.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 30; ++k) {
        // Term k is (x/2)^2k / (k!)^2, so each follows from the last without computing a
        // factorial.
        term *= (half / k) * (half / k);
        sum += term;
    }
    return sum;
}

namespace {

SincTable build_table() {
    constexpr double cutoff = 0.94;
    constexpr double beta = 8.6;
    const double width = static_cast<double>(sinc_half_width);
    const double norm = bessel_i0(beta);
    SincTable t{};
    for (std::size_t j = 0; j < t.size(); ++j) {
        const double a = static_cast<double>(j) / sinc_steps;
        if (a >= width) {
            t[j] = 0.0f;
            continue;
        }
        // At distance 0 the quotient would be 0/0; its limit there is the cutoff itself.
        const double c = a == 0.0 ? cutoff : std::sin(cutoff * std::numbers::pi * a) / (std::numbers::pi * a);
        const double w = bessel_i0(beta * std::sqrt(std::max(1.0 - (a / width) * (a / width), 0.0))) / norm;
        t[j] = static_cast<float>(c * w);
    }
    return t;
}

inline double at(const float* ch, std::size_t n, std::int64_t i) {
    return i >= 0 && static_cast<std::uint64_t>(i) < n ? static_cast<double>(ch[i]) : 0.0;
}

}  // namespace

const SincTable& sinc_table() {
    static const SincTable table = build_table();
    return table;
}

Frame read_hermite(const Sample& s, double p) {
    const double fl = std::floor(p);
    const auto i = static_cast<std::int64_t>(fl);
    const double t = p - fl;
    auto spline = [&](const float* ch) {
        const double xm = at(ch, s.n, i - 1), x0 = at(ch, s.n, i), x1 = at(ch, s.n, i + 1), x2 = at(ch, s.n, i + 2);
        // The curve passes through x0 at t = 0 and x1 at t = 1. Neighbours 0, 1, 1, 0 give 1.125
        // halfway.
        return x0 + t * (0.5 * (x1 - xm) + t * (xm - 2.5 * x0 + 2.0 * x1 - 0.5 * x2 + t * (1.5 * (x0 - x1) + 0.5 * (x2 - xm))));
    };
    return {spline(s.left), spline(s.right)};
}

Frame read_sinc(const Sample& s, double p, double r, const SincTable& table) {
    // A ratio of 2 doubles the kernel's width: 16 taps per side and 128 table steps per frame, so
    // 16 frames still end at entry 2048. Ratios beyond 4 widen it no further, which bounds the
    // work per read.
    const double stretch = std::clamp(r, 1.0, 4.0);
    const auto taps = static_cast<std::int64_t>(std::ceil(8.0 * stretch));
    const auto base = static_cast<std::int64_t>(std::floor(p));
    const double scale = static_cast<double>(sinc_steps) / stretch;
    double wsum = 0.0, lsum = 0.0, rsum = 0.0;
    for (std::int64_t k = base - taps + 1; k <= base + taps; ++k) {
        const double d = std::abs(p - static_cast<double>(k)) * scale;
        if (!(d < 2048.0)) continue;  // beyond the kernel (or not a number)
        const auto q = static_cast<std::size_t>(d);
        const double w = table[q] + (d - static_cast<double>(q)) * (table[q + 1] - table[q]);
        // Weights of frames outside the sample count too, so the sum fades towards the ends
        // instead of being scaled up there.
        wsum += w;
        if (k >= 0 && static_cast<std::uint64_t>(k) < s.n) {
            lsum += w * s.left[k];
            rsum += w * s.right[k];
        }
    }
    if (!(std::abs(wsum) > 1e-9)) return {};
    return {lsum / wsum, rsum / wsum};
}

Frame read(const Sample& s, double p, double r, std::uint8_t quality) {
    // A position far beyond any sample (or not a number) reads silence.
    if (!(std::abs(p) < 1e15) || s.n == 0) return {};
    if (quality == 0) return read_hermite(s, p);
    return read_sinc(s, p, r, sinc_table());
}

}  // namespace sampler
