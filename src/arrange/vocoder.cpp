#include "arrange/vocoder.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

#include "sound/fft.hpp"

namespace stretch {

namespace {

constexpr int size = 2048;
constexpr int bins = size / 2 + 1;
constexpr int hop = 512;
constexpr double two_pi = 2.0 * std::numbers::pi;

struct Plans {
    fft::Buffer<float> time{size};
    fft::Buffer<fftwf_complex> freq{bins};
    fftwf_plan fwd = nullptr;
    fftwf_plan inv = nullptr;
    Plans() {
        std::lock_guard lock(fft::planner_lock());
        fwd = fftwf_plan_dft_r2c_1d(size, time.data, freq.data, FFTW_ESTIMATE);
        inv = fftwf_plan_dft_c2r_1d(size, freq.data, time.data, FFTW_ESTIMATE);
        if (!fwd || !inv) {
            if (fwd) fftwf_destroy_plan(fwd);
            if (inv) fftwf_destroy_plan(inv);
            throw std::bad_alloc();
        }
    }
    ~Plans() {
        std::lock_guard lock(fft::planner_lock());
        fftwf_destroy_plan(fwd);
        fftwf_destroy_plan(inv);
    }
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;
};

std::int64_t round_away(double x) {
    if (!std::isfinite(x)) return 0;
    constexpr double lim = 9.0e18;
    if (x > lim) return static_cast<std::int64_t>(lim);
    if (x < -lim) return static_cast<std::int64_t>(-lim);
    return static_cast<std::int64_t>(std::round(x));
}

double principal(double r) { return r - std::round(r / two_pi) * two_pi; }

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

    Plans fft;
    std::vector<float> window(size);
    for (int n = 0; n < size; ++n)
        window[static_cast<std::size_t>(n)] = static_cast<float>(0.5 - 0.5 * std::cos(two_pi * n / size));
    std::vector<double> omega(bins);
    for (int k = 0; k < bins - 1; ++k) omega[static_cast<std::size_t>(k)] = two_pi * k / size;
    omega[bins - 1] = std::numbers::pi;

    // Per-channel spectra of the current frame.
    std::vector<std::vector<float>> spec_re(C, std::vector<float>(bins)), spec_im(C, std::vector<float>(bins));
    std::vector<float> mag(bins), prev_mag(bins, 0.0f);
    std::vector<double> phase_a(bins), prev_phase_a(bins, 0.0), phase_s(bins, 0.0);
    std::vector<int> owner(bins), peaks;
    peaks.reserve(bins);
    std::vector<double> rot_c(bins), rot_s(bins);

    // Overlap-add accumulators for the output positions [O, O + size) of the
    // current frame; the first hop is final once the frame is added.
    std::vector<std::vector<float>> acc(C, std::vector<float>(size, 0.0f));
    std::vector<float> norm(size, 0.0f);

    double prev_p = 0.0;
    bool first = true;
    for (std::int64_t O = -3 * hop * 2; O <= L; O += hop) {
        const std::int64_t F = O + size / 2;
        const double p = position(F);
        const std::int64_t a = round_away(p) - size / 2;

        // Analysis of every channel and of their sum.
        std::fill(mag.begin(), mag.end(), 0.0f);
        std::vector<double>& sum_re = rot_c;  // reused as the sum spectrum
        std::vector<double>& sum_im = rot_s;
        std::fill(sum_re.begin(), sum_re.end(), 0.0);
        std::fill(sum_im.begin(), sum_im.end(), 0.0);
        for (std::size_t c = 0; c < C; ++c) {
            const std::vector<float>& src = source[c];
            const std::int64_t N = static_cast<std::int64_t>(src.size());
            float* x = fft.time.data;
            for (int n = 0; n < size; ++n) {
                const std::int64_t i = a + n;
                x[n] = (i >= 0 && i < N) ? src[static_cast<std::size_t>(i)] * window[static_cast<std::size_t>(n)]
                                         : 0.0f;
            }
            fftwf_execute(fft.fwd);
            for (int k = 0; k < bins; ++k) {
                const float re = fft.freq.data[k][0], im = fft.freq.data[k][1];
                spec_re[c][static_cast<std::size_t>(k)] = re;
                spec_im[c][static_cast<std::size_t>(k)] = im;
                sum_re[static_cast<std::size_t>(k)] += re;
                sum_im[static_cast<std::size_t>(k)] += im;
            }
        }
        for (std::size_t k = 0; k < bins; ++k) {
            const float re = static_cast<float>(sum_re[k]), im = static_cast<float>(sum_im[k]);
            mag[k] = std::hypot(re, im);
            phase_a[k] = std::atan2(static_cast<double>(im), static_cast<double>(re));
        }

        // Phase decision.
        float E = 0.0f, Ep = 0.0f, flux = 0.0f, total = 0.0f;
        for (std::size_t k = 0; k < bins; ++k) {
            E += mag[k] * mag[k];
            Ep += prev_mag[k] * prev_mag[k];
            flux += std::max(mag[k] - prev_mag[k], 0.0f);
            total += mag[k];
        }
        const bool onset = E > 4.0f * std::max(Ep, 1e-12f) && flux / std::max(total, 1e-9f) > 0.35f;
        if (first || onset) {
            phase_s = phase_a;
        } else {
            const double d = p - prev_p;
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
                owner[static_cast<std::size_t>(k)] = peaks[j];
            }
            for (const int q : peaks) {
                const auto u = static_cast<std::size_t>(q);
                double freq = omega[u];
                if (std::abs(d) > 0.000001) freq += principal(phase_a[u] - prev_phase_a[u] - d * omega[u]) / d;
                phase_s[u] += hop * freq;
            }
            for (std::size_t k = 0; k < bins; ++k) {
                const auto q = static_cast<std::size_t>(owner[k]);
                if (q != k) phase_s[k] = phase_s[q] + phase_a[k] - phase_a[q];
            }
        }
        prev_phase_a = phase_a;
        prev_mag = mag;
        prev_p = p;
        first = false;

        for (std::size_t k = 0; k < bins; ++k) {
            const double r = phase_s[k] - phase_a[k];
            rot_c[k] = std::cos(r);
            rot_s[k] = std::sin(r);
        }

        // Synthesis into the accumulators.
        for (std::size_t c = 0; c < C; ++c) {
            for (std::size_t k = 0; k < bins; ++k) {
                const double re = spec_re[c][k], im = spec_im[c][k];
                fft.freq.data[k][0] = static_cast<float>(rot_c[k] * re - rot_s[k] * im);
                fft.freq.data[k][1] = static_cast<float>(rot_s[k] * re + rot_c[k] * im);
            }
            fft.freq.data[0][1] = 0.0f;
            fft.freq.data[bins - 1][1] = 0.0f;
            fftwf_execute(fft.inv);
            float* y = fft.time.data;
            float* dst = acc[c].data();
            for (int n = 0; n < size; ++n) dst[n] += y[n] * window[static_cast<std::size_t>(n)] / size;
        }
        for (int n = 0; n < size; ++n)
            norm[static_cast<std::size_t>(n)] += window[static_cast<std::size_t>(n)] * window[static_cast<std::size_t>(n)];

        // The first hop gets nothing from later frames: finish it and move on.
        for (int n = 0; n < hop; ++n) {
            const std::int64_t at = O + n;
            if (at < 0 || at >= L) continue;
            const float w = norm[static_cast<std::size_t>(n)];
            for (std::size_t c = 0; c < C; ++c)
                out[c][static_cast<std::size_t>(at)] = w > 0.001f ? acc[c][static_cast<std::size_t>(n)] / w : 0.0f;
        }
        for (std::size_t c = 0; c < C; ++c) {
            std::memmove(acc[c].data(), acc[c].data() + hop, sizeof(float) * (size - hop));
            std::fill(acc[c].end() - hop, acc[c].end(), 0.0f);
        }
        std::memmove(norm.data(), norm.data() + hop, sizeof(float) * (size - hop));
        std::fill(norm.end() - hop, norm.end(), 0.0f);
    }
    // The last frame starts at or before L, so every output position has
    // been finished.
    return out;
}

}  // namespace stretch
