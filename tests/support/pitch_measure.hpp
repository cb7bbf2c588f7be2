// Pitch measurement for the pitch-effect tests: the frequency of the
// strongest component in a range, found on the windowed spectrum to well
// under a cent, and the distance of two frequencies in cents.
// Thread rule: any thread: plain functions of their arguments.
#pragma once

#include <cmath>
#include <vector>

#include "signal.hpp"

namespace pm {

inline double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

// The frequency of a MIDI note (A4 = 69 at 440 Hz), fractional notes too.
inline double note_hz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// Frequency of the strongest component between lo and hi Hz in v[from, to).
inline double peak_hz(const std::vector<float>& v, double fs, std::size_t from, std::size_t to, double lo, double hi) {
    double best = lo, amp = -1.0;
    const double step = std::max((hi - lo) / 60.0, 0.05);
    for (double f = lo; f <= hi; f += step) {
        const double a = sig::amplitude_at(v, f, fs, from, to);
        if (a > amp) {
            amp = a;
            best = f;
        }
    }
    // Golden-section refinement around the coarse peak.
    double a = best - step, b = best + step;
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = sig::amplitude_at(v, c, fs, from, to), fd = sig::amplitude_at(v, d, fs, from, to);
    for (int i = 0; i < 30; ++i) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = sig::amplitude_at(v, c, fs, from, to);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = sig::amplitude_at(v, d, fs, from, to);
        }
    }
    return 0.5 * (a + b);
}

// A voice-like tone: a band-limited pulse train at f0 shaped by three vowel
// formants, with a slight shimmer of level.
inline std::vector<float> voice(double f0, double fs, std::size_t n, double amp = 0.3) {
    std::vector<float> v(n, 0.0f);
    const double formants[3][2] = {{700, 110}, {1220, 120}, {2600, 160}};
    for (int k = 1; f0 * k < 0.45 * fs && k < 60; ++k) {
        const double f = f0 * k;
        double g = 0.0;
        for (const auto& fm : formants) {
            const double x = (f - fm[0]) / fm[1];
            g += 1.0 / (1.0 + x * x);
        }
        g = (0.15 + g) / k;
        for (std::size_t i = 0; i < n; ++i) v[i] += static_cast<float>(amp * g * std::sin(2.0 * sig::PI * f * i / fs + k));
    }
    return v;
}

}  // namespace pm
