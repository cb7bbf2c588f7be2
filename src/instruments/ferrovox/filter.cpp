/*
 * Runs single audio samples through a resonant filter whose mode picks a branch of step:
 * state-variable sections, a chain of one-pole sections, three formant bands or a tuned delay
 * line. Tangents and exponentials are kept beside the values they came from and worked out again
 * only when those change. run and run_exact share the code and the state and differ only in their
 * math functions.
 */
#include "instruments/ferrovox/filter.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sound/synth_math.hpp"

namespace synth {

namespace {

using mathconst::PI;

// Vowel formants (Hz) that the cutoff of the formant mode sweeps through.
constexpr double VOWELS[5][3] = {
    {800, 1150, 2900}, {400, 1700, 2600}, {300, 2200, 3000}, {450, 800, 2830}, {325, 700, 2530}};

struct SvfOut {
    double band;
    double low;
};

// The coefficients of a trapezoidal state-variable section for g, the
// prewarped cutoff, and k, the damping.
inline Fst::Svf svf_coefs(double g, double k) {
    Fst::Svf c;
    c.a1 = 1.0 / (1.0 + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

// One section with its coefficients; band and low are its two integrator
// states.
inline SvfOut svf(const Fst::Svf& c, double& band_state, double& low_state, double u) {
    const double a1 = c.a1, a2 = c.a2, a3 = c.a3;
    const double e = u - low_state;
    const double band = a1 * band_state + a2 * e;
    const double low = low_state + a2 * band_state + a3 * e;
    // Trapezoidal update: the output is the mean of the old and new state, so the new state is
    // twice the output less the old one. State 0.2 and output 0.5 give 0.8.
    band_state = 2.0 * band - band_state;
    low_state = 2.0 * low - low_state;
    return {band, low};
}

// Resonance limited to 0 ... 1; not-a-number counts as none.
inline double limit_res(double res) { return res > 0.0 ? (res < 1.0 ? res : 1.0) : 0.0; }

}  // namespace

// The comb needs at least four entries: its delay is kept within 2 ... n - 2, which at n = 4
// leaves just 2.
Fst Fst::make(std::size_t line) {
    Fst s;
    s.comb.assign(std::max<std::size_t>(line, 4), 0.0f);
    return s;
}

// 48000 Hz gives 7680 + 4 = 7684 entries. A zero, negative or not-a-number rate fails the first
// test and gives 4.
std::size_t Fst::line_for_rate(double rate) {
    if (!(rate > 0.0)) return 4;
    // Clamped far above any sample rate this program runs at.
    return static_cast<std::size_t>(std::floor(std::min(rate, 1e7) * 4.0 / 25.0)) + 4;
}

template <class M>
double Fst::step(FilterMode mode, double x, double cutoff, double res, double rate) {
    const double r = limit_res(res);
    switch (mode) {
        case FilterMode::Lp24:
        case FilterMode::Lp12:
        case FilterMode::Bp:
        case FilterMode::Hp:
        case FilterMode::Notch: {
            const double w = PI * cutoff / rate;
            if (w != warp_in) {
                warp_in = w;
                warp_out = M::tan(w);
            }
            const double g = warp_out;
            const double k = 2.0 - 1.97 * r;
            const bool lp24 = mode == FilterMode::Lp24;
            // In Lp24 the first section is damped more heavily, so the peak comes mostly from the
            // second: at r = 1, k is 0.03 but ka is 0.818.
            const double ka = lp24 ? 2.0 - 0.6 * (2.0 - k) : k;
            // The mode need not be compared: with resonance, ka differs between Lp24 and the other
            // modes; without it both dampings are 2 and the coefficients agree.
            if (g != svf_g || k != svf_k || ka != svf_ka) {
                svf_g = g;
                svf_k = k;
                svf_ka = ka;
                svf_a = svf_coefs(g, ka);
                svf_b = lp24 ? svf_coefs(g, k) : svf_a;
            }
            if (lp24) {
                const SvfOut a = svf(svf_a, a_band, a_low, x);
                return svf(svf_b, b_band, b_low, a.low).low;
            }
            const SvfOut a = svf(svf_a, a_band, a_low, x);
            switch (mode) {
                case FilterMode::Lp12:
                    return a.low;
                case FilterMode::Bp:
                    return a.band;
                case FilterMode::Hp:
                    return x - k * a.band - a.low;
                default:
                    return x - k * a.band;
            }
        }
        case FilterMode::Ladder:
        case FilterMode::Acid: {
            const bool ladder = mode == FilterMode::Ladder;
            const double wc = -2.0 * PI * cutoff / rate;
            if (wc != pole_in) {
                pole_in = wc;
                pole_out = 1.0 - M::exp(wc);
            }
            const double c = pole_out;
            const double h = (ladder ? 4.1 : 5.2) * r;
            double f;
            if (ladder) {
                f = pole[3];
            } else {
                if (rate != acid_rate) {
                    acid_rate = rate;
                    acid_coef = 1.0 - M::exp(-2.0 * PI * 140.0 / rate);
                }
                // Taking away the slow average leaves the part of pole[2] above about 140 Hz, so
                // strong feedback does not thin out the bass.
                acid_smooth += acid_coef * (pole[2] - acid_smooth);
                f = pole[2] - acid_smooth;
            }
            // The inner tanh keeps the feedback within -h ... h, the outer one keeps u within -1
            // ... 1. Poles that start in that range and move by a c between 0 and 1 stay in it,
            // even at full resonance.
            const double u = M::tanh((1.0 + 0.4 * r) * x - h * M::tanh(f));
            pole[0] += c * (u - pole[0]);
            pole[1] += c * (pole[0] - pole[1]);
            pole[2] += c * (pole[1] - pole[2]);
            if (!ladder) return (1.0 + 0.3 * h) * pole[2];
            pole[3] += c * (pole[2] - pole[3]);
            return (1.0 + 0.3 * h) * pole[3];
        }
        case FilterMode::Formant: {
            // The band tunings follow the cutoff; worked out again when it moves.
            if (cutoff != formant_cutoff || rate != formant_rate) {
                formant_cutoff = cutoff;
                formant_rate = rate;
                double span = std::log2(cutoff / 20.0) / std::log2(1000.0);
                span = span > 0.0 ? (span < 1.0 ? span : 1.0) : 0.0;  // not-a-number counts as 0
                const double p = 4.0 * span;
                // Limited to 3 so that row + 1 exists: 20000 Hz gives p = 4, hence row 3 with t =
                // 1, the last vowel itself. 2000 Hz gives p = 2.67, row 2 and a first formant of
                // 300 + 0.67 * 150 = 400 Hz.
                const int row = std::min(static_cast<int>(std::floor(p)), 3);
                const double t = p - row;
                for (int j = 0; j < 3; ++j) {
                    double fj = VOWELS[row][j] + t * (VOWELS[row + 1][j] - VOWELS[row][j]);
                    fj = std::min(fj, 0.45 * rate);
                    formant_g[static_cast<std::size_t>(j)] = M::tan(PI * fj / rate);
                }
            }
            const double kf = 0.32 - 0.27 * r;
            double out = 0.0;
            constexpr double WEIGHT[3] = {1.0, 0.6, 0.35};
            // A band peaks at 1 / kf, so the factor kf levels it: resonance narrows the bands
            // without raising their peaks.
            for (std::size_t j = 0; j < 3; ++j)
                out += WEIGHT[j] * kf * svf(svf_coefs(formant_g[j], kf), f_band[j], f_low[j], x).band;
            return 2.4 * out;
        }
        default: {  // Comb, and every value above it
            const std::size_t n = comb.size();
            if (n < 4) return 0.55 * x;  // a stage that was never made has no line to ring in
            std::size_t w = comb_pos < n ? static_cast<std::size_t>(comb_pos) : 0;
            const double dn = static_cast<double>(n);
            double delay = rate / std::max(cutoff, 20.0);
            if (!(delay >= 2.0)) delay = 2.0;  // not-a-number too
            if (delay > dn - 2.0) delay = dn - 2.0;
            // w lies in [0, n) and delay in [2, n - 2], so w - delay lies in
            // (-n, n): one wrap brings it into the line.
            double q = static_cast<double>(w) - delay;
            if (q < 0.0) q += dn;
            const double fq = std::floor(q);
            std::size_t i0 = static_cast<std::size_t>(fq);
            // A q just below 0 can round up to n itself when dn is added; that position is entry
            // 0.
            if (i0 >= n) i0 -= n;
            const std::size_t i1 = (i0 + 1 == n) ? 0 : i0 + 1;
            const double t = q - fq;
            const double y = (1.0 - t) * comb[i0] + t * comb[i1];
            // At most 0.98 of the delayed sample goes back in, so the ringing dies away even at
            // full resonance.
            const double v = x + (0.45 + 0.53 * r) * y;
            const double sat = M::tanh(v);
            // Only finite values enter the line, so one bad input sample cannot
            // leave it ringing with not-a-number forever.
            comb[w] = std::isnan(sat) ? 0.0f : static_cast<float>(sat);
            comb_pos = (w + 1 == n) ? 0 : w + 1;
            return 0.55 * v;
        }
    }
}

template double Fst::step<math::Exact>(FilterMode, double, double, double, double);
template double Fst::step<math::Fast>(FilterMode, double, double, double, double);

double Fst::run(FilterMode mode, double x, double cutoff, double res, double rate) {
    return step<math::Fast>(mode, x, cutoff, res, rate);
}

double Fst::run_exact(FilterMode mode, double x, double cutoff, double res, double rate) {
    return step<math::Exact>(mode, x, cutoff, res, rate);
}

// The kept coefficients are not looked at: a not-a-number cutoff or rate spoils them only until
// finite values return, as the stored key then compares unequal and they are worked out again.
bool Fst::ok() const {
    bool fine = std::isfinite(a_band) && std::isfinite(a_low) && std::isfinite(b_band) && std::isfinite(b_low) &&
                std::isfinite(acid_smooth);
    for (double v : pole) fine = fine && std::isfinite(v);
    for (double v : f_band) fine = fine && std::isfinite(v);
    for (double v : f_low) fine = fine && std::isfinite(v);
    return fine;
}

// The kept coefficients stay: they follow from cutoff, resonance and rate, not from the signal.
void Fst::reset() {
    a_band = a_low = b_band = b_low = 0.0;
    pole.fill(0.0);
    acid_smooth = 0.0;
    f_band.fill(0.0);
    f_low.fill(0.0);
    std::fill(comb.begin(), comb.end(), 0.0f);
    comb_pos = 0;
}

}  // namespace synth
