#include "fx/dynamics/limiter.hpp"
#include "sound/cpu.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace fx_master {

namespace {

// A stored value, or the fallback where it is not a number.
double fin(float x, double fallback) { return std::isfinite(x) ? static_cast<double>(x) : fallback; }

double clampd(float x, double lo, double hi, double fallback) { return std::clamp(fin(x, fallback), lo, hi); }

double coef(double seconds, double fs) { return std::exp(-1.0 / (std::max(seconds, 1e-5) * fs)); }

double bessel_i0(double x) {
    double sum = 0.0, term = 1.0;  // (x/2)^k / k!
    for (int k = 0; k < 40; ++k) {
        if (k > 0) term *= (x / 2.0) / k;
        sum += term * term;
    }
    return sum;
}

double hold_seconds(LimitCharacter c) {
    switch (c) {
        case LimitCharacter::Clean: return 0.0;
        case LimitCharacter::Auto: return 0.012;
        case LimitCharacter::Smooth: return 0.020;
        default: return 0.008;
    }
}

std::uint64_t lookahead_samples(const LimiterParams& p, double fs) {
    double secs = clampd(p.lookahead_ms, 0.5, 10.0, 2.0) * 0.001;
    if (p.character == LimitCharacter::Smooth) secs *= 1.6;
    std::uint64_t L = static_cast<std::uint64_t>(std::floor(secs * fs));
    L = std::min<std::uint64_t>(L, 1022);
    return L < 9 ? 8 : L;
}

// Delay of the twice-oversampled saturation stage's round trip, in samples.
constexpr std::uint64_t SATURATION_DELAY = 4;

}  // namespace

std::string LimiterParams::detail() const {
    char buf[96];
    const auto c = static_cast<std::size_t>(character);
    std::snprintf(buf, sizeof buf, "%+.1f dB in, ceiling %.1f dB, %s", static_cast<double>(gain_db),
                  static_cast<double>(ceiling_db), c < limit_character_names.size() ? limit_character_names[c] : "?");
    return buf;
}

LimitTiming limit_timing(const LimiterParams& p, double fs) {
    LimitTiming t;
    t.L = lookahead_samples(p, fs);
    t.W = t.L + static_cast<std::uint64_t>(std::floor(fs * hold_seconds(p.character))) + 1;
    t.u = t.L / 2;
    t.v = t.L - t.u + 1;
    const double factor =
        p.character == LimitCharacter::Smooth ? 1.8 : p.character == LimitCharacter::Loud ? 0.5 : 1.0;
    const double base = std::fmax(fin(p.release_ms, 120.0), 1.0) * factor;
    const double fast = p.character == LimitCharacter::Clean ? base : 0.35 * base;
    const double attack = p.character == LimitCharacter::Smooth ? 120.0 : 60.0;
    auto c = [&](double ms) { return std::exp(-1.0 / (std::max(ms, 0.01) * 0.001 * fs)); };
    t.c_fast = c(fast);
    t.c_slow_release = c(3.0 * base);
    t.c_slow_attack = c(attack);
    t.slow = p.character != LimitCharacter::Clean;
    return t;
}

std::uint64_t limiter_latency(const LimiterParams& p, std::uint32_t sample_rate) {
    if (sample_rate == 0) return 0;
    const bool saturate = clampd(p.warmth, 0.0, 1.0, 0.0) > 0.0 || p.character == LimitCharacter::Loud;
    return lookahead_samples(p, static_cast<double>(sample_rate)) + TP_LAG + (saturate ? SATURATION_DELAY : 0);
}

const TpKernel& tp_kernel() {
    static const TpKernel k = [] {
        TpKernel t{};
        constexpr double half = TP_TAPS / 2, beta = 5.0;
        for (std::size_t i = 0; i < 8; ++i) {
            double sum = 0.0;
            for (std::size_t j = 0; j < TP_TAPS; ++j) {
                const double c = static_cast<double>(j) - static_cast<double>(TP_LAG) - static_cast<double>(i) / 8.0;
                const double s = std::abs(c) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * c) / (std::numbers::pi * c);
                const double x = c / half;
                const double w = std::abs(x) >= 1.0 ? 0.0 : bessel_i0(beta * std::sqrt(1.0 - x * x)) / bessel_i0(beta);
                t[i][j] = s * w;
                sum += t[i][j];
            }
            for (double& v : t[i]) v /= sum;
        }
        return t;
    }();
    return k;
}

namespace {

// Phases 1 to 4 split into their even and odd halves, in single precision.
// Phase i gives e + o at tap j and e - o at its mirror TP_TAPS - 1 - j, and
// phase 8 - i the reverse; phase 4 is its own mirror (no odd half). With
// s = w[j] + w[mirror] and d = w[j] - w[mirror], phase i is the sum of
// e s + o d over half the taps, phase 8 - i the sum of e s - o d.
struct TpHalves {
    static constexpr std::size_t HALF = TP_TAPS / 2;
    alignas(32) std::array<std::array<float, HALF>, 4> e{};
    alignas(32) std::array<std::array<float, HALF>, 3> o{};
    double gather = 0.0;  // the largest sum of the taps' magnitudes over the phases
};

const TpHalves& tp_halves() {
    static const TpHalves h = [] {
        TpHalves t;
        const TpKernel& K = tp_kernel();
        for (std::size_t i = 1; i <= 4; ++i)
            for (std::size_t j = 0; j < TpHalves::HALF; ++j) {
                const double a = K[i][j], b = K[i][TP_TAPS - 1 - j];
                t.e[i - 1][j] = static_cast<float>((a + b) / 2.0);
                if (i < 4) t.o[i - 1][j] = static_cast<float>((a - b) / 2.0);
            }
        for (std::size_t i = 1; i < 8; ++i) {
            double sum = 0.0;
            for (double v : K[i]) sum += std::abs(v);
            t.gather = std::max(t.gather, sum);
        }
        return t;
    }();
    return h;
}

}  // namespace

double limit_gain(double peak, double C, double k) {
    if (!(peak > 1e-9)) return 0.0;
    const double H = 20.0 * std::log10(std::max(peak, 1e-12));
    if (k < 0.01) return std::min(C - H, 0.0);
    const double J = C - k;
    if (H <= J) return 0.0;
    return C - k * std::exp(-(H - J) / k) - H;
}

LimitChannel LimitChannel::make(std::size_t window) {
    LimitChannel c;
    c.queue.resize(std::bit_ceil(std::max<std::size_t>(window, 4096) + 2));
    c.ring1.assign(1024, 0.0);
    c.ring2.assign(1024, 0.0);
    c.line.assign(TP_TAPS - 1 + RUN, 0.0f);
    c.peaks.assign(RUN, 0.0f);
    (void)tp_halves();  // built here rather than on the audio thread
    return c;
}

namespace {

// True peaks of `Lanes` windows side by side: out[k] from x[k .. k + TP_TAPS - 1].
// The pairs of phases come out as e s + o d and e s - o d, whose larger
// magnitude is |sum e s| + |sum o d|.
void peaks4(const float* x, float* out) {
    using v4 = float __attribute__((vector_size(16)));
    const TpHalves& H = tp_halves();
    v4 e0{}, e1{}, e2{}, e3{}, o0{}, o1{}, o2{};
    for (std::size_t j = 0; j < TpHalves::HALF; ++j) {
        v4 a, b;
        std::memcpy(&a, x + j, sizeof a);
        std::memcpy(&b, x + TP_TAPS - 1 - j, sizeof b);
        const v4 s = a + b, d = a - b;
        e0 += H.e[0][j] * s;
        e1 += H.e[1][j] * s;
        e2 += H.e[2][j] * s;
        e3 += H.e[3][j] * s;
        o0 += H.o[0][j] * d;
        o1 += H.o[1][j] * d;
        o2 += H.o[2][j] * d;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        const float m = std::max({std::abs(e0[k]) + std::abs(o0[k]), std::abs(e1[k]) + std::abs(o1[k]),
                                  std::abs(e2[k]) + std::abs(o2[k]), std::abs(e3[k])});
        out[k] = std::max(m, std::abs(x[k + TP_LAG]));
    }
}

#if defined(__x86_64__)
// The same, eight at a time, with fused multiply-adds.
__attribute__((target("avx2,fma"))) void peaks8_avx2(const float* x, float* out) {
    const TpHalves& H = tp_halves();
    __m256 e0 = _mm256_setzero_ps(), e1 = e0, e2 = e0, e3 = e0, o0 = e0, o1 = e0, o2 = e0;
    for (std::size_t j = 0; j < TpHalves::HALF; ++j) {
        const __m256 a = _mm256_loadu_ps(x + j), b = _mm256_loadu_ps(x + TP_TAPS - 1 - j);
        const __m256 s = _mm256_add_ps(a, b), d = _mm256_sub_ps(a, b);
        e0 = _mm256_fmadd_ps(_mm256_broadcast_ss(&H.e[0][j]), s, e0);
        e1 = _mm256_fmadd_ps(_mm256_broadcast_ss(&H.e[1][j]), s, e1);
        e2 = _mm256_fmadd_ps(_mm256_broadcast_ss(&H.e[2][j]), s, e2);
        e3 = _mm256_fmadd_ps(_mm256_broadcast_ss(&H.e[3][j]), s, e3);
        o0 = _mm256_fmadd_ps(_mm256_broadcast_ss(&H.o[0][j]), d, o0);
        o1 = _mm256_fmadd_ps(_mm256_broadcast_ss(&H.o[1][j]), d, o1);
        o2 = _mm256_fmadd_ps(_mm256_broadcast_ss(&H.o[2][j]), d, o2);
    }
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 m = _mm256_max_ps(_mm256_add_ps(_mm256_andnot_ps(sign, e0), _mm256_andnot_ps(sign, o0)),
                             _mm256_add_ps(_mm256_andnot_ps(sign, e1), _mm256_andnot_ps(sign, o1)));
    m = _mm256_max_ps(m, _mm256_add_ps(_mm256_andnot_ps(sign, e2), _mm256_andnot_ps(sign, o2)));
    m = _mm256_max_ps(m, _mm256_andnot_ps(sign, e3));
    m = _mm256_max_ps(m, _mm256_andnot_ps(sign, _mm256_loadu_ps(x + TP_LAG)));
    _mm256_storeu_ps(out, m);
}

const bool kWide = cpu::avx2_fma();
#else
constexpr bool kWide = false;
void peaks8_avx2(const float* x, float* out) {
    peaks4(x, out);
    peaks4(x + 4, out + 4);
}
#endif

// Runs `lanes` windows at a time; the last few go through a copy padded with
// silence, by the same arithmetic.
template <std::size_t Lanes>
void run_peaks(const float* x, std::size_t n, float* out, void (*body)(const float*, float*)) {
    std::size_t k = 0;
    for (; k + Lanes <= n; k += Lanes) body(x + k, out + k);
    if (k == n) return;
    float pad[Lanes + TP_TAPS - 1] = {};
    float last[Lanes];
    std::copy(x + k, x + n + TP_TAPS - 1, pad);
    body(pad, last);
    std::copy(last, last + (n - k), out + k);
}

// Copies samples onto a detector's line. Values below 1e-30 (some 600 dB
// down) go on as silence, so that the single-precision sums never work on
// subnormal numbers, which many processors take far longer over.
void to_line(const float* x, std::size_t n, float* line) {
    for (std::size_t i = 0; i < n; ++i) line[i] = std::abs(x[i]) < 1e-30f ? 0.0f : x[i];
}

#if defined(__x86_64__)
// e^x, four at a time: e^r 2^k with x = k ln 2 + r, |r| <= ln 2 / 2 (ln 2 in
// two parts), and e^r by its series to r^13 (off by less than 1e-17), each
// step a fused multiply-add.
constexpr double LOG2E = 1.4426950408889634;
constexpr double LN2_HI = 6.93147180369123816490e-01;
constexpr double LN2_LO = 1.90821492927058770002e-10;
constexpr std::array<double, 14> EXP_SERIES = {
    1.0, 1.0, 1.0 / 2, 1.0 / 6, 1.0 / 24, 1.0 / 120, 1.0 / 720, 1.0 / 5040, 1.0 / 40320, 1.0 / 362880,
    1.0 / 3628800, 1.0 / 39916800, 1.0 / 479001600, 1.0 / 6227020800};

__attribute__((target("avx2,fma"))) void exp_four(const double* x, double* out) {
    const __m256d v = _mm256_loadu_pd(x);
    const __m256d k =
        _mm256_round_pd(_mm256_mul_pd(v, _mm256_set1_pd(LOG2E)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d nk = _mm256_sub_pd(_mm256_setzero_pd(), k);
    const __m256d r = _mm256_fmadd_pd(nk, _mm256_set1_pd(LN2_LO), _mm256_fmadd_pd(nk, _mm256_set1_pd(LN2_HI), v));
    __m256d p = _mm256_set1_pd(EXP_SERIES[13]);
    for (std::size_t c = 13; c-- > 0;) p = _mm256_fmadd_pd(p, r, _mm256_set1_pd(EXP_SERIES[c]));
    // 2^k: k + 1023 into the exponent's bits, by way of 1.5 * 2^52.
    const __m256d t = _mm256_add_pd(k, _mm256_set1_pd(1023.0 + 6755399441055744.0));
    const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(t), 52));
    const __m256d keep = _mm256_cmp_pd(v, _mm256_set1_pd(-708.0), _CMP_GT_OQ);
    _mm256_storeu_pd(out, _mm256_and_pd(_mm256_mul_pd(p, scale), keep));
}
#endif

}  // namespace

void exp_nonpositive(const double* x, std::size_t n, double* out, bool wide) {
#if defined(__x86_64__)
    if (wide && kWide) {
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) exp_four(x + i, out + i);
        if (i < n) {  // the last few through a padded copy, to the same bits
            double pad[4] = {}, last[4];
            std::copy(x + i, x + n, pad);
            exp_four(pad, last);
            std::copy(last, last + (n - i), out + i);
        }
        return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) out[i] = x[i] > -708.0 ? std::exp(x[i]) : 0.0;
}

bool true_peak_wide() { return kWide; }

void true_peaks(const float* x, std::size_t n, float* out, bool wide) {
    if (wide && kWide)
        run_peaks<8>(x, n, out, peaks8_avx2);
    else
        run_peaks<4>(x, n, out, peaks4);
}

void LimitChannel::detect_run(bool true_peak, const float* x, std::size_t n) {
    n = std::min(n, RUN);
    float* w = line.data();
    to_line(x, n, w + TP_TAPS - 1);
    if (true_peak)
        true_peaks(w, n, peaks.data(), kWide);
    else
        for (std::size_t i = 0; i < n; ++i) peaks[i] = std::abs(w[i + TP_LAG]);
    std::copy(w + n, w + n + TP_TAPS - 1, w);  // the last TP_TAPS - 1 samples to the front
}

double LimitChannel::detect(bool true_peak, double x) {
    const auto f = static_cast<float>(x);
    detect_run(true_peak, &f, 1);
    return peaks[0];
}

void LimitChannel::follow_run(const double* g, std::size_t count, std::uint64_t n0, const LimitTiming& t,
                              double* out) {
    if (count == 0) return;
    // The running values live in locals for the run, out of the object.
    const std::size_t mask = queue.size() - 1;
    Entry* q = queue.data();
    std::size_t head = q_head, size = q_size;
    double f = fast, s = slow, s1 = sum1, s2 = sum2;
    double *r1 = ring1.data(), *r2 = ring2.data();
    std::size_t a = i1, b = i2;
    if (n0 != next_n) {  // after a clear or a jump: find the ring positions again
        a = static_cast<std::size_t>(n0 % t.u);
        b = static_cast<std::size_t>(n0 % t.v);
    }
    const double per_u = 1.0 / static_cast<double>(t.u), per_v = 1.0 / static_cast<double>(t.v);
    const double release_fast = 1.0 - t.c_fast, attack_slow = 1.0 - t.c_slow_attack,
                 release_slow = 1.0 - t.c_slow_release;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t n = n0 + k;
        const double gk = g[k];
        while (size > 0 && q[(head + size - 1) & mask].g >= gk) --size;
        if (size == queue.size()) {  // cannot happen with the window the channel was made for: drop the oldest
            head = (head + 1) & mask;
            --size;
        }
        q[(head + size) & mask] = {n, gk};
        ++size;
        while (q[head].n + t.W <= n) {
            head = (head + 1) & mask;
            --size;
        }
        // Each envelope moves from where it is towards -K; the step to -K is
        // formed beside the envelope's own chain of operations.
        const double K = q[head].g;
        if (f <= -K)
            f = -K;
        else
            f = t.c_fast * f - release_fast * K;
        double r = f;
        if (t.slow) {
            s = s < -K ? t.c_slow_attack * s - attack_slow * K : t.c_slow_release * s - release_slow * K;
            r = std::max(f, s);
        }
        s1 += r - r1[a];
        r1[a] = r;
        const double m1 = s1 * per_u;
        s2 += m1 - r2[b];
        r2[b] = m1;
        if (++a == t.u) a = 0;
        if (++b == t.v) b = 0;
        out[k] = s2 * per_v;
        if ((n & 0xFFFF) == 0) {  // now and then, the sums again from the rings against drift
            sum1 = s1;
            sum2 = s2;
            resum(t);
            s1 = sum1;
            s2 = sum2;
        }
    }
    q_head = head;
    q_size = size;
    fast = f;
    slow = s;
    sum1 = s1;
    sum2 = s2;
    i1 = a;
    i2 = b;
    next_n = n0 + count;
}

void LimitChannel::clear() {
    q_head = q_size = 0;
    next_n = ~std::uint64_t{0};
    fast = slow = 0.0;
    std::fill(ring1.begin(), ring1.end(), 0.0);
    std::fill(ring2.begin(), ring2.end(), 0.0);
    sum1 = sum2 = 0.0;
}

void LimitChannel::take_follower(const LimitChannel& o) {
    const std::size_t mask = queue.size() - 1;
    for (std::size_t k = 0; k < o.q_size; ++k) queue[(o.q_head + k) & mask] = o.queue[(o.q_head + k) & mask];
    q_head = o.q_head;
    q_size = o.q_size;
    std::copy(o.ring1.begin(), o.ring1.end(), ring1.begin());
    std::copy(o.ring2.begin(), o.ring2.end(), ring2.begin());
    fast = o.fast;
    slow = o.slow;
    sum1 = o.sum1;
    sum2 = o.sum2;
    i1 = o.i1;
    i2 = o.i2;
    next_n = o.next_n;
}

void LimitChannel::resum(const LimitTiming& t) {
    sum1 = 0.0;
    for (std::size_t i = 0; i < t.u; ++i) sum1 += ring1[i];
    sum2 = 0.0;
    for (std::size_t i = 0; i < t.v; ++i) sum2 += ring2[i];
}

LimiterState LimiterState::make(std::uint32_t sample_rate) {
    LimiterState s;
    s.fs = sample_rate > 0 ? static_cast<double>(sample_rate) : 48000.0;
    s.delay_l.assign(DELAY, 0.0f);
    s.delay_r.assign(DELAY, 0.0f);
    // The longest window: the longest look-ahead and the longest hold.
    const auto window = static_cast<std::size_t>(1022 + std::ceil(s.fs * 0.020) + 2);
    for (auto& c : s.lim) c = LimitChannel::make(window);
    for (auto& c : s.meter) c = LimitChannel::make(64);
    for (auto& o : s.os) o = oversample::Oversampler::make();
    s.scratch_l.assign(CHUNK, 0.0f);
    s.scratch_r.assign(CHUNK, 0.0f);
    s.reduce_l.assign(CHUNK, 0.0);
    s.reduce_r.assign(CHUNK, 0.0);
    s.gain_l.assign(CHUNK, 1.0);
    s.gain_r.assign(CHUNK, 1.0);
    s.peak_delay_l.assign(DELAY, 0.0f);
    s.peak_delay_r.assign(DELAY, 0.0f);
    for (MeterLine& m : s.meter_line)
        for (auto* v : {&m.x, &m.gain, &m.peak}) v->assign(TP_TAPS - 1 + CHUNK, 0.0f);
    s.meter_stats.assign(4 * ((TP_TAPS - 1 + CHUNK + 7) / 8), 0.0f);
    s.over.assign(2 * CHUNK, 0.0);
    s.loudness = Loudness::make(sample_rate);
    return s;
}

void LimiterState::process(const LimiterParams& p, float* left, float* right, std::size_t frames) {
    if (frames == 0) {
        reduction_db = 0.0f;
        peak_db = -120.0f;
        return;
    }
    double max_r = 0.0, max_peak = 0.0;
    for (std::size_t at = 0; at < frames; at += CHUNK) {
        const std::size_t k = std::min(CHUNK, frames - at);
        chunk(p, left + at, right + at, k, max_r, max_peak);
    }
    reduction_db = static_cast<float>(-max_r);
    peak_db = static_cast<float>(20.0 * std::log10(std::max(max_peak, 1e-6)));
}

double LimiterState::dither(int ch, LimitDither d, double x) {
    const double q = d == LimitDither::Bits24 ? std::ldexp(1.0, -23) : std::ldexp(1.0, -15);
    std::uint32_t& g = dither_gen[static_cast<std::size_t>(ch)];
    auto draw = [&g] {
        g ^= g << 13;
        g ^= g >> 17;
        g ^= g << 5;
        return static_cast<double>(g) / 4294967295.0;
    };
    const double r1 = draw();
    const double r2 = draw();
    auto& e = shaping[static_cast<std::size_t>(ch)];
    const double S = d == LimitDither::Bits16Shaped
                         ? 2.033 * e[0] - 2.165 * e[1] + 1.959 * e[2] - 1.590 * e[3] + 0.6149 * e[4]
                         : 0.0;
    double y = q * std::round((x - S) / q + (r1 - r2));
    y = std::clamp(y, -1.0, 1.0 - q);
    if (d == LimitDither::Bits16Shaped) {
        for (std::size_t i = 4; i > 0; --i) e[i] = e[i - 1];
        e[0] = y - (x - S);
    }
    return y;
}

// What a chunk runs with, read from the parameters once per chunk.
struct LimiterState::Settings {
    double in_gain, C, ceiling, w, t, width, glue, punch, mono_bass, knee, link;
    bool loud, width_on, colour_on, saturate, true_peak;
    double pg, pp, drive, bias;
    LimitDither dither;
};

LimiterState::Settings LimiterState::settings(const LimiterParams& p) {
    Settings s;
    const double gain_db = fin(p.gain_db, 0.0);
    s.in_gain = std::pow(10.0, gain_db / 20.0);
    // With true peaks on, the detector and the output are held at eight
    // points a sample step; between two of them a band-limited signal can
    // rise by up to 1 / cos(pi / 16) over them (content at half the rate),
    // so the points are held that far under the ceiling.
    s.C = std::min(fin(p.ceiling_db, 0.0), 0.0) + (p.true_peak ? TP_GRID_DB : 0.0);
    s.ceiling = std::pow(10.0, s.C / 20.0);
    s.w = clampd(p.warmth, 0.0, 1.0, 0.0);
    s.t = clampd(p.tone_db, -6.0, 6.0, 0.0);
    s.width = clampd(p.width, 0.0, 2.0, 1.0);
    s.glue = clampd(p.glue, 0.0, 1.0, 0.0);
    s.punch = clampd(p.punch, 0.0, 1.0, 0.0);
    s.mono_bass = fin(p.mono_bass_hz, 0.0);
    s.knee = std::clamp(fin(p.knee_db, 0.0), 0.0, 6.0);
    s.link = clampd(p.link, 0.0, 1.0, 1.0);
    s.true_peak = p.true_peak;
    s.dither = p.dither;
    s.loud = p.character == LimitCharacter::Loud;
    s.width_on = s.width != 1.0 || s.mono_bass > 19.0;
    s.colour_on = s.w > 0.0 || std::abs(s.t) > 0.01;
    s.saturate = s.w > 0.0 || s.loud;
    s.pg = 1.0 / (1.5 + 2.5 * s.glue) - 1.0;
    s.pp = 0.8 * s.punch;
    s.drive = 1.2 + 0.8 * s.w;
    s.bias = 0.12 * s.w;
    return s;
}

void LimiterState::follow_settings(const LimiterParams& p, const Settings& s, const LimitTiming& tm) {
    // A new look-ahead restarts the followers.
    if (tm.L != L) {
        for (auto& c : lim) c.clear();
        twin = share_linked;
        L = tm.L;
        steady = 0;
    }
    if (!s.true_peak) steady = 0;
    // Loudness restart, in place.
    if (p.lufs_reset != last_lufs_reset) {
        last_lufs_reset = p.lufs_reset;
        std::fill(loudness.counts.begin(), loudness.counts.end(), 0u);
        std::fill(loudness.sums.begin(), loudness.sums.end(), 0.0);
        for (Bq* q : {&loudness.pre_l, &loudness.hp_l, &loudness.pre_r, &loudness.hp_r}) q->s1 = q->s2 = 0.0;
        loudness.block_energy = 0.0;
        loudness.block_count = 0;
        loudness.ring.fill(0.0);
        loudness.ring_at = 0;
        loudness.filled = 0;
        loudness.momentary = loudness.short_term = loudness.integrated = -70.0f;
    }
    // Filter designs follow their settings.
    if (!designed || s.t != last_tone || s.w != last_warmth || s.mono_bass != last_mono_bass) {
        designed = true;
        last_tone = static_cast<float>(s.t);
        last_warmth = static_cast<float>(s.w);
        last_mono_bass = static_cast<float>(s.mono_bass);
        for (std::size_t c = 0; c < 2; ++c) {
            Bq::shelf_s(colour[3 * c], true, fs, 700.0, s.t / 2.0, 1.0);
            Bq::shelf_s(colour[3 * c + 1], false, fs, 700.0, 1.5 * s.w - s.t / 2.0, 1.0);
            Bq::shelf_s(colour[3 * c + 2], true, fs, 11000.0, -1.2 * s.w, 1.0);
        }
        Bq::highpass(side_hp, fs, std::max(s.mono_bass, 20.0), 0.707);
    }
}

void LimiterState::pre_stages(const Settings& s, const float* left, const float* right, std::size_t frames) {
    // The stages' time constants.
    const double c05 = coef(0.0005, fs), c25 = coef(0.025, fs), c15 = coef(0.015, fs), c180 = coef(0.180, fs),
                 c30 = coef(0.030, fs), c300 = coef(0.300, fs);

    // With none of them on, the input gain alone, in a loop the compiler
    // runs on vectors (the same values).
    const bool plain = !s.width_on && !s.colour_on && !(s.glue > 0.0) && !(s.punch > 0.0);
    for (std::size_t i = 0; plain && i < frames; ++i) {
        const double l = s.in_gain * left[i], r = s.in_gain * right[i];
        scratch_l[i] = static_cast<float>(std::isfinite(l) ? l : 0.0);
        scratch_r[i] = static_cast<float>(std::isfinite(r) ? r : 0.0);
    }
    for (std::size_t i = 0; !plain && i < frames; ++i) {
        double l = s.in_gain * left[i], r = s.in_gain * right[i];
        // Anything not a number enters as silence, so no stage keeps it.
        if (!std::isfinite(l)) l = 0.0;
        if (!std::isfinite(r)) r = 0.0;
        if (s.width_on) {
            double sd = (l - r) / 2.0;
            if (s.mono_bass > 19.0) sd = side_hp.process(sd);
            const double m = (l + r) / 2.0;
            l = m + s.width * sd;
            r = m - s.width * sd;
        }
        if (s.colour_on) {
            l = colour[2].process(colour[1].process(colour[0].process(l)));
            r = colour[5].process(colour[4].process(colour[3].process(r)));
        }
        if (s.glue > 0.0) {
            const double pw = (l * l + r * r) / 2.0;
            glue_env = pw + (glue_env - pw) * (pw > glue_env ? c30 : c300);
            const double level = std::sqrt(glue_env);
            constexpr double knee_level = 0.15848931924611134;
            const double G = level > knee_level ? std::pow(level / knee_level, s.pg) : 1.0;
            const double m = (G - 1.0) * s.glue + 1.0;
            l *= m;
            r *= m;
        }
        if (s.punch > 0.0) {
            const double x = std::max(std::abs(l), std::abs(r));
            punch_fast = x + (punch_fast - x) * (x > punch_fast ? c05 : c25);
            punch_slow = x + (punch_slow - x) * (x > punch_slow ? c15 : c180);
            const double ratio = std::clamp(punch_fast / std::max(punch_slow, 1e-6), 1.0, 4.0);
            const double m = std::pow(ratio, s.pp);
            l *= m;
            r *= m;
        }
        scratch_l[i] = static_cast<float>(l);
        scratch_r[i] = static_cast<float>(r);
    }
}

void LimiterState::saturation(const Settings& s, std::size_t frames) {
    const double T = s.ceiling * std::pow(10.0, (std::max(lim[0].slow, twin ? lim[0].slow : lim[1].slow) + 1.0) / 20.0);
    const double kc = 0.4125375446227544 * T;
    const double tb = std::tanh(s.bias);
    const double norm = s.drive * (1.0 - tb * tb);
    for (std::size_t c = 0; c < 2; ++c) {
        std::vector<float>& sc = c == 0 ? scratch_l : scratch_r;
        const std::size_t m = os[c].up(std::span<const float>(sc.data(), frames), over);
        for (std::size_t j = 0; j < m; ++j) {
            double y = over[j];
            if (s.w > 0.0) y += ((std::tanh(s.bias + s.drive * y) - tb) / norm - y) * s.w;
            if (s.loud && std::abs(y) > T) y = std::copysign(T + kc * std::tanh((std::abs(y) - T) / kc), y);
            over[j] = y;
        }
        os[c].down(std::span<const double>(over.data(), m), std::span<float>(sc.data(), frames));
    }
}

bool LimiterState::reductions(const Settings& s, const LimitTiming& tm, std::size_t frames) {
    const double C = s.C, knee = s.knee, link = s.link;
    // The detectors find the chunk's peaks first, then the gain follows them
    // sample by sample. Peaks safely below the knee take nothing and skip
    // the logarithm.
    static_assert(CHUNK <= LimitChannel::RUN);
    lim[0].detect_run(s.true_peak, scratch_l.data(), frames);
    lim[1].detect_run(s.true_peak, scratch_r.data(), frames);
    const float* peak_l = lim[0].peaks.data();
    const float* peak_r = lim[1].peaks.data();
    const double quiet = std::pow(10.0, (C - (knee < 0.01 ? 0.0 : knee)) / 20.0) * 0.999;
    double* red_l = reduce_l.data();
    double* red_r = reduce_r.data();
    if (link == 1.0) {
        // Both channels take the deeper reduction: one follower serves both.
        for (std::size_t i = 0; i < frames; ++i) {
            const double pl = peak_l[i], pr = peak_r[i];
            const double gl = pl < quiet ? 0.0 : limit_gain(pl, C, knee);
            const double gr = pr < quiet ? 0.0 : limit_gain(pr, C, knee);
            red_l[i] = std::min(gl, gr);
        }
        if (twin) {
            lim[0].follow_run(red_l, frames, n, tm, red_l);
            return true;
        }
        std::copy(red_l, red_l + frames, red_r);
        lim[0].follow_run(red_l, frames, n, tm, red_l);
        lim[1].follow_run(red_r, frames, n, tm, red_r);
        return false;
    }
    if (twin) {
        lim[1].take_follower(lim[0]);
        twin = false;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        const double pl = peak_l[i], pr = peak_r[i];
        const double gl = pl < quiet ? 0.0 : limit_gain(pl, C, knee);
        const double gr = pr < quiet ? 0.0 : limit_gain(pr, C, knee);
        const double m = std::min(gl, gr);
        red_l[i] = m + (1.0 - link) * (gl - m);
        red_r[i] = m + (1.0 - link) * (gr - m);
    }
    lim[0].follow_run(red_l, frames, n, tm, red_l);
    lim[1].follow_run(red_r, frames, n, tm, red_r);
    return false;
}

void LimiterState::gains(bool shared, std::size_t frames, double& max_r) {
    constexpr double db_to_ln = 0.11512925464970229;  // ln 10 / 20
    for (std::size_t c = 0; c < (shared ? 1u : 2u); ++c) {
        const double* red = c == 0 ? reduce_l.data() : reduce_r.data();
        double* g = c == 0 ? gain_l.data() : gain_r.data();
        for (std::size_t i = 0; i < frames; ++i) g[i] = -std::max(red[i], 0.0) * db_to_ln;
        exp_nonpositive(g, frames, g, kWide);
        for (std::size_t i = 0; i < frames; ++i) {
            if (!(red[i] > 0.0)) g[i] = 1.0;
            max_r = std::max(max_r, red[i]);
        }
    }
}

void LimiterState::output(const Settings& s, bool shared, float* left, float* right, std::size_t frames) {
    const float* peak_l = lim[0].peaks.data();
    const float* peak_r = lim[1].peaks.data();
    const double* gl = gain_l.data();
    const double* gr = shared ? gl : gain_r.data();
    const auto rd = static_cast<std::size_t>((DELAY - L - TP_LAG) % DELAY);
    for (std::size_t i = 0; i < frames; ++i) {
        const double xl = scratch_l[i], xr = scratch_r[i];
        const std::size_t wi = static_cast<std::size_t>(write_index);
        delay_l[wi] = static_cast<float>(xl);
        delay_r[wi] = static_cast<float>(xr);
        peak_delay_l[wi] = peak_l[i];
        peak_delay_r[wi] = peak_r[i];
        const std::size_t ri = wi + rd >= DELAY ? wi + rd - DELAY : wi + rd;
        const double al = gl[i], ar = gr[i];
        const double ul = al * delay_l[ri], ur = ar * delay_r[ri];
        double ol = std::clamp(ul, -s.ceiling, s.ceiling);
        double orr = std::clamp(ur, -s.ceiling, s.ceiling);
        const std::size_t at = TP_TAPS - 1 + i;
        meter_line[0].x[at] = delay_l[ri];
        meter_line[1].x[at] = delay_r[ri];
        meter_line[0].gain[at] = ol == ul ? static_cast<float>(al) : 0.0f;
        meter_line[1].gain[at] = orr == ur ? static_cast<float>(ar) : 0.0f;
        meter_line[0].peak[at] = peak_delay_l[ri];
        meter_line[1].peak[at] = peak_delay_r[ri];
        write_index = write_index + 1 == DELAY ? 0 : write_index + 1;
        ++n;
        if (s.dither != LimitDither::Off) {
            ol = dither(0, s.dither, ol);
            orr = dither(1, s.dither, orr);
        }
        // Each reduction has been read: its place takes the output for the loudness meter.
        reduce_l[i] = ol;
        reduce_r[i] = orr;
        left[i] = static_cast<float>(ol);
        right[i] = static_cast<float>(orr);
    }
    loudness.feed_run(reduce_l.data(), reduce_r.data(), frames);
}

void LimiterState::chunk(const LimiterParams& p, float* left, float* right, std::size_t frames, double& max_r,
                         double& max_peak) {
    const Settings s = settings(p);
    // 1. Timing, the loudness restart and the filter designs follow the settings.
    const LimitTiming tm = limit_timing(p, fs);
    follow_settings(p, s, tm);
    // 2. Pre-stages: width, colour, glue and punch.
    pre_stages(s, left, right, frames);
    // 3. Saturation and the Loud clipper at twice the rate.
    if (s.saturate) saturation(s, frames);
    // 4. Limiting and dither: the reductions, the gains they come to (linked
    // channels share theirs), then the delayed signal times its gain.
    const bool shared = reductions(s, tm, frames);
    gains(shared, frames, max_r);
    output(s, shared, left, right, frames);
    // 5. The meters read the output as written.
    const bool bounded = s.true_peak && s.dither == LimitDither::Off && steady >= DELAY + TP_TAPS;
    float top = static_cast<float>(max_peak);
    top = meter_peak(0, left, frames, top, bounded);
    top = meter_peak(1, right, frames, top, bounded);
    max_peak = std::max(max_peak, static_cast<double>(top));
    steady += frames;
}

float LimiterState::meter_peak(std::size_t c, const float* out, std::size_t frames, float top, bool bounded) {
    float* line = meter[c].line.data();
    float* peaks = meter[c].peaks.data();
    MeterLine& ml = meter_line[c];
    to_line(out, frames, line + TP_TAPS - 1);
    // Every window's reading is at least its middle sample.
    for (std::size_t k = 0; k < frames; ++k) top = std::max(top, std::abs(line[k + TP_LAG]));
    if (!bounded) {
        true_peaks(line, frames, peaks, kWide);
        for (std::size_t k = 0; k < frames; ++k) top = std::max(top, peaks[k]);
    } else {
        // An output window is its input window (on the delay line) times
        // gains between a_lo and a_hi, so each value between its samples is
        // at most a_hi times the input's, which the detector found, plus
        // (a_hi - a_lo) times the most the interpolator gathers from the
        // input window. Eight windows at a time, over the line's groups of
        // eight: those that cannot pass what is already read are left out,
        // and the largest reading stays the same.
        const std::size_t len = TP_TAPS - 1 + frames, groups = (len + 7) / 8;
        float* st = meter_stats.data();
        for (std::size_t b = 0; b < groups; ++b) {
            float g_hi = 0.0f, g_lo = 1.0f, x_hi = 0.0f, p_hi = 0.0f;
#if defined(__x86_64__)
            if (8 * b + 8 <= len) {  // four at a time (no value here is not a number)
                const float* g = ml.gain.data() + 8 * b;
                const float* x = ml.x.data() + 8 * b;
                const float* pk = ml.peak.data() + 8 * b;
                const __m128 sign = _mm_set1_ps(-0.0f);
                const __m128 ga = _mm_loadu_ps(g), gb = _mm_loadu_ps(g + 4);
                const __m128 hi = _mm_max_ps(ga, gb), lo = _mm_min_ps(ga, gb);
                const __m128 xa = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(x)), _mm_andnot_ps(sign, _mm_loadu_ps(x + 4)));
                const __m128 pa = _mm_max_ps(_mm_loadu_ps(pk), _mm_loadu_ps(pk + 4));
                alignas(16) float v[4][4];
                _mm_store_ps(v[0], hi);
                _mm_store_ps(v[1], lo);
                _mm_store_ps(v[2], xa);
                _mm_store_ps(v[3], pa);
                st[4 * b] = std::max({v[0][0], v[0][1], v[0][2], v[0][3]});
                st[4 * b + 1] = std::min({v[1][0], v[1][1], v[1][2], v[1][3], g_lo});
                st[4 * b + 2] = std::max({v[2][0], v[2][1], v[2][2], v[2][3], x_hi});
                st[4 * b + 3] = std::max({v[3][0], v[3][1], v[3][2], v[3][3], p_hi});
                continue;
            }
#endif
            for (std::size_t q = 8 * b; q < std::min(8 * b + 8, len); ++q) {
                g_hi = std::max(g_hi, ml.gain[q]);
                g_lo = std::min(g_lo, ml.gain[q]);
                x_hi = std::max(x_hi, std::abs(ml.x[q]));
                p_hi = std::max(p_hi, ml.peak[q]);
            }
            st[4 * b] = g_hi;
            st[4 * b + 1] = g_lo;
            st[4 * b + 2] = x_hi;
            st[4 * b + 3] = p_hi;
        }
        // Windows k .. k + 7 take the line from k to k + 70 and end at k + 63 .. k + 70.
        const double gather = tp_halves().gather;
        for (std::size_t k = 0; k < frames; k += 8) {
            const std::size_t b0 = k / 8, b1 = std::min(b0 + 8, groups - 1);
            double a_hi = 0.0, a_lo = 1.0, x_hi = 0.0;
            for (std::size_t b = b0; b <= b1; ++b) {
                a_hi = std::max(a_hi, static_cast<double>(st[4 * b]));
                a_lo = std::min(a_lo, static_cast<double>(st[4 * b + 1]));
                x_hi = std::max(x_hi, static_cast<double>(st[4 * b + 2]));
            }
            double p_hi = st[4 * (b0 + 7) + 3];
            if (b0 + 8 < groups) p_hi = std::max(p_hi, static_cast<double>(st[4 * (b0 + 8) + 3]));
            // The margins cover rounding in both interpolations and in the
            // gains, and the values the lines take as silence.
            const double bound = a_hi * p_hi + ((a_hi - a_lo) * gather + 1e-4) * x_hi + 1e-28;
            if (bound < top) continue;
            const std::size_t m = std::min<std::size_t>(8, frames - k);
            true_peaks(line + k, m, peaks + k, kWide);
            for (std::size_t j = 0; j < m; ++j) top = std::max(top, peaks[k + j]);
        }
    }
    // The last TP_TAPS - 1 samples of every line to the front.
    for (float* v : {line, ml.x.data(), ml.gain.data(), ml.peak.data()})
        std::copy(v + frames, v + frames + TP_TAPS - 1, v);
    return top;
}

}  // namespace fx_master
