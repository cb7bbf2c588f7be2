#include "arrange/vocoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "sound/fft.hpp"

namespace stretch {

namespace {

constexpr int size = 2048;
constexpr int bins = size / 2 + 1;
constexpr int hop = 512;
constexpr double two_pi = 2.0 * std::numbers::pi;

std::int64_t round_away(double x) {
    if (!std::isfinite(x)) return 0;
    constexpr double lim = 9.0e18;
    if (x > lim) return static_cast<std::int64_t>(lim);
    if (x < -lim) return static_cast<std::int64_t>(-lim);
    return static_cast<std::int64_t>(std::round(x));
}

double principal(double r) { return r - std::round(r / two_pi) * two_pi; }

// The working state of one render: the current frame's spectra, the last
// frame's analysis, the synthesis phases, and the overlap-add accumulators
// for the output positions [O, O + size) of the current frame (the first hop
// is final once the frame is added).
struct Vocoder {
    explicit Vocoder(std::size_t channels)
        : spec_re(channels, std::vector<float>(bins)), spec_im(channels, std::vector<float>(bins)),
          acc(channels, std::vector<float>(size, 0.0f)) {
        for (int n = 0; n < size; ++n)
            window[static_cast<std::size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(two_pi * n / size));
        for (int k = 0; k < bins - 1; ++k) omega[static_cast<std::size_t>(k)] = two_pi * k / size;
        omega[bins - 1] = std::numbers::pi;
        peaks.reserve(bins);
    }

    fft::Real fft{size};
    std::vector<float> window = std::vector<float>(size);
    std::vector<double> omega = std::vector<double>(bins);
    // Per-channel spectra of the current frame.
    std::vector<std::vector<float>> spec_re, spec_im;
    std::vector<float> mag = std::vector<float>(bins), prev_mag = std::vector<float>(bins, 0.0f);
    std::vector<double> phase_a = std::vector<double>(bins), prev_phase_a = std::vector<double>(bins, 0.0),
                        phase_s = std::vector<double>(bins, 0.0);
    std::vector<int> owner = std::vector<int>(bins), peaks;
    std::vector<double> rot_c = std::vector<double>(bins), rot_s = std::vector<double>(bins);
    std::vector<std::vector<float>> acc;
    std::vector<float> norm = std::vector<float>(size, 0.0f);
    double prev_p = 0.0;
    bool first = true;
};

// Analysis of every channel read from source frame `a` on, and of their sum:
// the channels' spectra, and the sum's magnitudes and phases.
[[gnu::always_inline]] inline void analyse(Vocoder& v, std::span<const std::vector<float>> source, std::int64_t a) {
    const std::size_t C = source.size();
    std::fill(v.mag.begin(), v.mag.end(), 0.0f);
    std::vector<double>& sum_re = v.rot_c;  // reused as the sum spectrum
    std::vector<double>& sum_im = v.rot_s;
    std::fill(sum_re.begin(), sum_re.end(), 0.0);
    std::fill(sum_im.begin(), sum_im.end(), 0.0);
    for (std::size_t c = 0; c < C; ++c) {
        const std::vector<float>& src = source[c];
        const std::int64_t N = static_cast<std::int64_t>(src.size());
        float* x = v.fft.time();
        for (int n = 0; n < size; ++n) {
            const std::int64_t i = a + n;
            x[n] = (i >= 0 && i < N) ? src[static_cast<std::size_t>(i)] * v.window[static_cast<std::size_t>(n)] : 0.0f;
        }
        v.fft.forward();
        for (int k = 0; k < bins; ++k) {
            const float re = v.fft.freq()[k].real(), im = v.fft.freq()[k].imag();
            v.spec_re[c][static_cast<std::size_t>(k)] = re;
            v.spec_im[c][static_cast<std::size_t>(k)] = im;
            sum_re[static_cast<std::size_t>(k)] += re;
            sum_im[static_cast<std::size_t>(k)] += im;
        }
    }
    for (std::size_t k = 0; k < bins; ++k) {
        const float re = static_cast<float>(sum_re[k]), im = static_cast<float>(sum_im[k]);
        v.mag[k] = std::hypot(re, im);
        v.phase_a[k] = std::atan2(static_cast<double>(im), static_cast<double>(re));
    }
}

// The synthesis phases of the frame read at source position `p`: the
// analysis phases at the first frame and at an onset, else each peak
// advanced by its measured frequency and the bins around it locked to it.
[[gnu::always_inline]] inline void decide_phases(Vocoder& v, double p) {
    float E = 0.0f, Ep = 0.0f, flux = 0.0f, total = 0.0f;
    for (std::size_t k = 0; k < bins; ++k) {
        E += v.mag[k] * v.mag[k];
        Ep += v.prev_mag[k] * v.prev_mag[k];
        flux += std::max(v.mag[k] - v.prev_mag[k], 0.0f);
        total += v.mag[k];
    }
    const bool onset = E > 4.0f * std::max(Ep, 1e-12f) && flux / std::max(total, 1e-9f) > 0.35f;
    if (v.first || onset) {
        std::copy(v.phase_a.begin(), v.phase_a.end(), v.phase_s.begin());
    } else {
        const double d = p - v.prev_p;
        std::vector<float>& mag = v.mag;
        std::vector<int>& peaks = v.peaks;
        peaks.clear();
        for (int k = 2; k <= bins - 3; ++k) {
            const auto u = static_cast<std::size_t>(k);
            if (mag[u] > mag[u - 1] && mag[u] >= mag[u + 1] && mag[u] > mag[u - 2] && mag[u] >= mag[u + 2])
                peaks.push_back(k);
        }
        if (peaks.empty()) peaks.push_back(0);
        // Nearest peak of every bin; ties go to the lower one.
        std::size_t j = 0;
        for (int k = 0; k < bins; ++k) {
            while (j + 1 < peaks.size() && std::abs(peaks[j + 1] - k) < std::abs(peaks[j] - k)) ++j;
            v.owner[static_cast<std::size_t>(k)] = peaks[j];
        }
        for (const int q : peaks) {
            const auto u = static_cast<std::size_t>(q);
            double freq = v.omega[u];
            if (std::abs(d) > 0.000001) freq += principal(v.phase_a[u] - v.prev_phase_a[u] - d * v.omega[u]) / d;
            v.phase_s[u] += hop * freq;
        }
        for (std::size_t k = 0; k < bins; ++k) {
            const auto q = static_cast<std::size_t>(v.owner[k]);
            if (q != k) v.phase_s[k] = v.phase_s[q] + v.phase_a[k] - v.phase_a[q];
        }
    }
    // (all of them `bins` long)
    std::copy(v.phase_a.begin(), v.phase_a.end(), v.prev_phase_a.begin());
    std::copy(v.mag.begin(), v.mag.end(), v.prev_mag.begin());
    v.prev_p = p;
    v.first = false;
}

// Every channel's spectrum turned to the synthesis phases, back to time and
// added into the accumulators.
[[gnu::always_inline]] inline void synthesise(Vocoder& v) {
    for (std::size_t k = 0; k < bins; ++k) {
        const double r = v.phase_s[k] - v.phase_a[k];
        v.rot_c[k] = std::cos(r);
        v.rot_s[k] = std::sin(r);
    }
    for (std::size_t c = 0; c < v.acc.size(); ++c) {
        for (std::size_t k = 0; k < bins; ++k) {
            const double re = v.spec_re[c][k], im = v.spec_im[c][k];
            v.fft.freq()[k] = {static_cast<float>(v.rot_c[k] * re - v.rot_s[k] * im), static_cast<float>(v.rot_s[k] * re + v.rot_c[k] * im)};
        }
        v.fft.freq()[0].imag(0.0f);
        v.fft.freq()[bins - 1].imag(0.0f);
        v.fft.inverse();
        float* y = v.fft.time();
        float* dst = v.acc[c].data();
        for (int n = 0; n < size; ++n) dst[n] += y[n] * v.window[static_cast<std::size_t>(n)] / size;
    }
    for (int n = 0; n < size; ++n)
        v.norm[static_cast<std::size_t>(n)] += v.window[static_cast<std::size_t>(n)] * v.window[static_cast<std::size_t>(n)];
}

// The first hop of the frame at output position `O` gets nothing from later
// frames: it is normalised into `out` (within its `L` frames), and the
// accumulators move on by a hop.
[[gnu::always_inline]] inline void finish_hop(Vocoder& v, std::vector<std::vector<float>>& out, std::int64_t O, std::int64_t L) {
    const std::size_t C = v.acc.size();
    for (int n = 0; n < hop; ++n) {
        const std::int64_t at = O + n;
        if (at < 0 || at >= L) continue;
        const float w = v.norm[static_cast<std::size_t>(n)];
        for (std::size_t c = 0; c < C; ++c)
            out[c][static_cast<std::size_t>(at)] = w > 0.001f ? v.acc[c][static_cast<std::size_t>(n)] / w : 0.0f;
    }
    for (std::size_t c = 0; c < C; ++c) {
        std::memmove(v.acc[c].data(), v.acc[c].data() + hop, sizeof(float) * (size - hop));
        std::fill(v.acc[c].end() - hop, v.acc[c].end(), 0.0f);
    }
    std::memmove(v.norm.data(), v.norm.data() + hop, sizeof(float) * (size - hop));
    std::fill(v.norm.end() - hop, v.norm.end(), 0.0f);
}

}  // namespace

std::vector<std::vector<float>> vocode(std::span<const std::vector<float>> source, std::int64_t out_len,
                                       const SourcePosition& position) {
    const std::int64_t L = std::max<std::int64_t>(out_len, 1);
    const std::size_t C = source.size();
    const std::size_t outs = std::max<std::size_t>(C, 1);
    // Built one by one: filling from a prototype would hold a third copy.
    std::vector<std::vector<float>> out(outs);
    for (auto& ch : out) ch.assign(static_cast<std::size_t>(L), 0.0f);
    // Nothing to read: the render stays silent.
    if (C == 0) return out;

    Vocoder v(C);
    for (std::int64_t O = -3 * hop * 2; O <= L; O += hop) {
        const std::int64_t F = O + size / 2;
        const double p = position(F);
        analyse(v, source, round_away(p) - size / 2);
        decide_phases(v, p);
        synthesise(v);
        finish_hop(v, out, O, L);
    }
    // The last frame starts at or before L, so every output position has
    // been finished.
    return out;
}

}  // namespace stretch
