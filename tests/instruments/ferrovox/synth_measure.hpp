// Signal measurements for the synthesizer's oscillator and filter tests:
// a plain radix-2 FFT, the response of a sequence at one frequency, and a
// pitch finder. Independent of the code under test.
// Thread rule: test thread only.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

namespace measure {

inline constexpr double PI = std::numbers::pi;

inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// In-place forward FFT (e^{-j...}) of a power-of-two length.
inline void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2.0 * PI / static_cast<double>(len);
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, ang * static_cast<double>(k));
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Spectrum of a real sequence of power-of-two length.
inline std::vector<std::complex<double>> spectrum(std::span<const double> x) {
    std::vector<std::complex<double>> a(x.begin(), x.end());
    fft(a);
    return a;
}

// Sum of x[n] e^{-j 2 pi f n / rate}: the response of an impulse response at f.
inline std::complex<double> dtft(std::span<const double> x, double f, double rate) {
    const std::complex<double> step = std::polar(1.0, -2.0 * PI * f / rate);
    std::complex<double> rot{1.0, 0.0};
    std::complex<double> acc{0.0, 0.0};
    for (std::size_t n = 0; n < x.size(); ++n) {
        acc += x[n] * rot;
        rot *= step;
        if ((n & 1023) == 1023) rot /= std::abs(rot);  // keep the rotor on the unit circle
    }
    return acc;
}

// The sequence multiplied by a four-term Blackman-Harris window.
inline std::vector<double> windowed(std::span<const double> x) {
    std::vector<double> w(x.size());
    const double n = static_cast<double>(x.size() - 1);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = 2.0 * PI * static_cast<double>(i) / n;
        w[i] = x[i] * (0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t));
    }
    return w;
}

// Frequency of the strongest component between lo and hi (Hz) of an already
// windowed signal: grid search, then golden-section refinement.
inline double peak_frequency(std::span<const double> win, double rate, double lo, double hi) {
    auto mag = [&](double f) { return std::abs(dtft(win, f, rate)); };
    constexpr int GRID = 48;
    double best = lo;
    double best_mag = -1.0;
    const double step = (hi - lo) / GRID;
    for (int i = 0; i <= GRID; ++i) {
        const double f = lo + step * i;
        const double m = mag(f);
        if (m > best_mag) {
            best_mag = m;
            best = f;
        }
    }
    double a = std::max(lo, best - step);
    double b = std::min(hi, best + step);
    const double gr = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - gr * (b - a);
    double d = a + gr * (b - a);
    double mc = mag(c);
    double md = mag(d);
    while (b - a > 1e-5) {
        if (mc > md) {
            b = d;
            d = c;
            md = mc;
            c = b - gr * (b - a);
            mc = mag(c);
        } else {
            a = c;
            c = d;
            mc = md;
            d = a + gr * (b - a);
            md = mag(d);
        }
    }
    return (a + b) / 2.0;
}

inline double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

}  // namespace measure
