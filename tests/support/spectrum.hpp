// Spectra of test signals under a Kaiser window whose side lobes lie far
// below anything measured (about -190 dB), so that spurious tones 100 dB or
// more under a test tone show. Test threads only; allocates.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "sound/fft.hpp"

namespace spectrum {

// Magnitudes of the n / 2 + 1 bins of n samples from `from`, scaled so that
// a sine of amplitude a centred on a bin reads a.
inline std::vector<double> magnitudes(const std::vector<float>& v, std::size_t from, std::size_t n) {
    constexpr double beta = 24.0;
    auto i0 = [](double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 300; ++k) {
            term *= (x / 2.0) / k;
            sum += term * term;
            if (term * term < sum * 1e-18) break;
        }
        return sum;
    };
    fft::RealDouble t(n);
    double wsum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double u = 2.0 * (double(i) + 0.5) / double(n) - 1.0;
        const double w = i0(beta * std::sqrt(1.0 - u * u)) / i0(beta);
        t.time()[i] = w * double(v[from + i]);
        wsum += w;
    }
    t.forward();
    std::vector<double> m(n / 2 + 1);
    for (std::size_t k = 0; k < m.size(); ++k) m[k] = 2.0 * std::abs(t.freq()[k]) / wsum;
    return m;
}

// The strongest bin outside `guard` bins either side of the bin nearest
// `hz`, relative to `level` (dB); the whole spectrum is searched.
inline double worst_spur_db(const std::vector<double>& m, double hz, double fs, std::size_t n, double level,
                            std::size_t guard = 16) {
    const auto at = static_cast<std::ptrdiff_t>(std::llround(hz * double(n) / fs));
    double worst = 1e-300;
    for (std::size_t k = 0; k < m.size(); ++k)
        if (std::abs(static_cast<std::ptrdiff_t>(k) - at) > static_cast<std::ptrdiff_t>(guard)) worst = std::max(worst, m[k]);
    return 20.0 * std::log10(worst / level);
}

}  // namespace spectrum
