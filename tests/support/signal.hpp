// Test signals and their measures: sines and noise, levels, the level of one
// frequency, and a pair of channels.
// Thread rule: test thread only.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace sig {

constexpr double PI = 3.14159265358979323846;

// Left and right channels of a block or a render.
struct Stereo {
    std::vector<float> l, r;
    Stereo() = default;
    Stereo(std::vector<float> left, std::vector<float> right) : l(std::move(left)), r(std::move(right)) {}
    // Both channels n frames long, at `fill`.
    explicit Stereo(std::size_t n, float fill = 0.0f) : l(n, fill), r(n, fill) {}
};

// The mid of a pair: each frame's mean of left and right.
inline std::vector<float> mono(const Stereo& s) {
    std::vector<float> m(s.l.size());
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5f * (s.l[i] + s.r[i]);
    return m;
}

inline std::vector<float> sine(double hz, double fs, std::size_t n, double amp = 1.0, double phase = 0.0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(amp * std::sin(2 * PI * hz * i / fs + phase));
    return v;
}

// White noise in [-amp, amp] from a fixed seed.
inline std::vector<float> noise(std::size_t n, double amp = 1.0, std::uint32_t seed = 12345) {
    std::vector<float> v(n);
    std::uint32_t s = seed;
    for (auto& x : v) {
        s = s * 1664525u + 1013904223u;
        x = static_cast<float>(amp * (static_cast<double>(s >> 8) / 8388608.0 - 1.0));
    }
    return v;
}

inline double rms(const float* x, std::size_t n) {
    double e = 0;
    for (std::size_t i = 0; i < n; ++i) e += static_cast<double>(x[i]) * x[i];
    return n ? std::sqrt(e / static_cast<double>(n)) : 0.0;
}
inline double rms(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    if (to > v.size()) to = v.size();
    return from < to ? rms(v.data() + from, to - from) : 0.0;
}
// RMS of channel `ch` of an interleaved buffer over frames [from, to).
inline double rms(const std::vector<float>& v, std::size_t ch, std::size_t channels, std::size_t from,
                  std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += double(v[i * channels + ch]) * v[i * channels + ch];
    return to > from ? std::sqrt(s / double(to - from)) : 0.0;
}

// Amplitude of the component at hz over the span (a windowed single-bin DFT).
inline double amplitude_at(const std::vector<float>& v, double hz, double fs, std::size_t from = 0,
                           std::size_t to = SIZE_MAX) {
    if (to > v.size()) to = v.size();
    const std::size_t n = to - from;
    double re = 0, im = 0, wsum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * PI * (i + 0.5) / n);  // Hann
        const double ph = 2 * PI * hz * static_cast<double>(i) / fs;
        re += w * v[from + i] * std::cos(ph);
        im -= w * v[from + i] * std::sin(ph);
        wsum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// Energy of the span's spectrum between lo and hi Hz (Hann window, plain DFT bins).
inline double band_energy(const std::vector<float>& v, double lo, double hi, double fs, std::size_t from,
                          std::size_t n) {
    double e = 0;
    const double df = fs / static_cast<double>(n);
    for (std::size_t k = static_cast<std::size_t>(std::ceil(lo / df)); k * df <= hi; ++k) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * PI * i / n);
            const double ph = 2 * PI * static_cast<double>(k) * static_cast<double>(i) / static_cast<double>(n);
            re += w * v[from + i] * std::cos(ph);
            im -= w * v[from + i] * std::sin(ph);
        }
        e += re * re + im * im;
    }
    return e;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

inline bool all_finite(const std::vector<float>& v) {
    for (float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

// The first sample at or after `from` that is not zero; the length when none is.
inline std::size_t first_nonzero(const std::vector<float>& v, std::size_t from = 0) {
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i] != 0.0f) return i;
    return v.size();
}

inline double peak(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    if (to > v.size()) to = v.size();
    double p = 0;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(static_cast<double>(v[i])));
    return p;
}

}  // namespace sig
