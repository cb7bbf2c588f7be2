// The running Nebulo reverb and its insert state.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fx/insert.hpp"
#include "sound/constants.hpp"
#include "fx/insert_state.hpp"
#include "fx/space/nebulo_state.hpp"
#include "sound/synth_math.hpp"

namespace nebulo {

namespace {

using mathconst::PI;
constexpr double TAU = 2.0 * PI;
// Undoes the gain of the unnormalised eight-point transform, so the mix of the lines keeps its
// energy. With line gains of 1 a frozen tank then neither grows nor fades, short of the limiter.
constexpr double HALF_SQRT_HALF = 0.35355339059327373;  // 1 / sqrt(8)

struct ModeShape {
    double size, diffusion, modulation;
};
// Indexed by the value of `Mode`, so the rows must keep the enum's order. `size` scales the tank
// delays, `diffusion` is the coefficient given to the diffusers, and `modulation` scales how far
// the delays swing.
constexpr ModeShape modes[mode_count] = {
    {0.55, 0.55, 0.6},  // Room
    {1.25, 0.68, 1.0},  // Hall
    {0.85, 0.78, 0.8},  // Plate
    {0.4, 0.6, 0.5},    // Spring
    {1.6, 0.8, 2.2},    // Cloud
    {1.3, 0.72, 1.2},   // Bloom
    {1.4, 0.72, 1.4},   // Shimmer
    {1.2, 0.68, 1.0},   // Swell
};

constexpr double diff_ms[4] = {4.7, 3.6, 12.7, 9.3};
constexpr double spring_ms[8] = {1.1, 1.7, 2.3, 2.9, 1.3, 1.9, 2.6, 3.1};
constexpr double tank_ms[8] = {31.7, 37.3, 41.9, 47.3, 53.9, 61.1, 67.3, 73.9};
// Cycles per second before `rate_scale`; a different rate for each line keeps the swings from
// falling into step.
constexpr double mod_rates[8] = {0.09, 0.22, 0.35, 0.48, 0.61, 0.74, 0.87, 1.0};

// A NaN fails the first comparison and comes out as `lo`.
inline double clampd(double v, double lo, double hi) { return v > lo ? (v < hi ? v : hi) : lo; }
inline double frac(double x) {
    const double f = x - std::floor(x);
    // The difference can round up to exactly 1: for x = -1e-20 the floor is -1 and the result is
    // 1.0. That case, and a NaN, give 0.
    return f >= 0.0 && f < 1.0 ? f : 0.0;
}
std::size_t samples_for(double n) { return n > 2.0 ? static_cast<std::size_t>(n) : 2; }
// The corner is held below half the rate. For 200 Hz at 48000 the coefficient is about 0.026.
inline double onepole_coef(double f, double sr) { return 1.0 - std::exp(-TAU * std::min(f, 0.45 * sr) / sr); }

// A value for a line that circulates it: too small to matter, zero, so a
// dying tail ends in silence instead of running on denormals for ever.
inline float quiet_float(double v) { return std::fabs(v) < 1e-30 ? 0.0f : static_cast<float>(v); }

// The tank lines' modulated delays for the next m samples, eight lines at
// once in two vectors of four (in AVX2 where the processor has it): each lane
// takes the very steps of `frac` and synth::math::Fast::sin_cycles (a phase
// in [0, 2) loses its whole part by one subtraction, the same bits), so every
// delay is the one a line would work out alone. A phase outside [0, 2) takes
// `frac` itself.
using d4 = double __attribute__((vector_size(32)));
using i4 = std::int64_t __attribute__((vector_size(32)));
using u4 = std::uint64_t __attribute__((vector_size(32)));
// Four-double vectors are passed in registers only where AVX is on; the note
// about that is of no concern here (the functions are inlined, nothing crosses
// a library edge), so this file is built without it.
inline __attribute__((always_inline)) d4 pick(const i4& m, const d4& a, const d4& b) {
    // Works on bits, so each lane of `m` must be all ones or all zeros, as vector comparisons
    // give.
    return (d4)(((u4)a & (u4)m) | ((u4)b & ~(u4)m));
}

constexpr std::size_t AHEAD = 64;

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void line_delays(double (*out)[8], std::size_t m, double* phase, const double* rate, const double* d, double depth,
                 bool freeze) {
    // Lanes 0 to 3 run through all m samples, then lanes 4 to 7. The phases are written back m
    // steps further on, frozen or not, so the next call continues where this one ended.
    for (std::size_t quad = 0; quad < 8; quad += 4) {
        d4 ph, r, base;
        __builtin_memcpy(&ph, phase + quad, sizeof ph);
        __builtin_memcpy(&r, rate + quad, sizeof r);
        __builtin_memcpy(&base, d + quad, sizeof base);
        // A frozen tank reads at whole, unmoving delays, with no fractional part left to
        // interpolate on each round.
        const d4 still{std::round(d[quad]), std::round(d[quad + 1]), std::round(d[quad + 2]), std::round(d[quad + 3])};
        for (std::size_t k = 0; k < m; ++k) {
            const d4 x = ph + r;
            const i4 in_range = (x >= 0.0) & (x < 2.0);
            ph = pick(x < 1.0, x, x - 1.0);
            if ((in_range[0] & in_range[1] & in_range[2] & in_range[3]) == 0)
                for (std::size_t l = 0; l < 4; ++l)
                    if (!in_range[l]) ph[l] = frac(x[l]);
            d4 delay;
            if (freeze) {
                delay = still;
            } else {
                d4 f = ph - synth::math::poly::round_near(ph);
                // Folds the phase into a quarter wave either side of zero, where `sin_quarter`
                // applies. A phase of 0.4 becomes 0.1, which has the same sine.
                f = pick(f > 0.25, 0.5 - f, pick(f < -0.25, -0.5 - f, f));
                // The sine plus one runs from 0 to 2, so the delay swings between `base` and `base
                // + 2 * depth` and does not drop below the nominal length.
                delay = base + depth * (synth::math::poly::sin_quarter(f) + 1.0);
            }
            __builtin_memcpy(out[k] + quad, &delay, sizeof delay);
        }
        __builtin_memcpy(phase + quad, &ph, sizeof ph);
    }
}

// A whole sample length between 1 and the buffer's size.
std::size_t active_length(double len, std::size_t cap) {
    double t = std::trunc(len);
    // Written as a negated test so that a NaN also becomes 1.
    if (!(t >= 1.0)) t = 1.0;
    if (t > static_cast<double>(cap)) t = static_cast<double>(cap);
    return static_cast<std::size_t>(t);
}

}  // namespace

// Buffers are sized here for the longest settings, so that a block only has to change lengths and
// positions.
NebuloState NebuloState::make(double sr) {
    NebuloState s;
    s.sr_ = sr;
    auto at_least4 = [](double n) { return n > 4.0 ? static_cast<std::size_t>(n) : std::size_t{4}; };
    for (int c = 0; c < 2; ++c) {
        // The pre-delay is clamped to 0.5 s in `process`, which fits in this 0.52 s.
        s.pre_[c] = synthfx::Line::make(at_least4(std::floor(0.52 * sr)));
        s.bloom_[c] = synthfx::Line::make(at_least4(std::floor(0.4 * sr)));
        // The longest use is Cloud at size 1 on the right channel: 3 * 1.1 * 1.07 is about 3.53
        // times the base length, inside the 4.2 allowed. Anything longer is cut by
        // `active_length`.
        for (int j = 0; j < 4; ++j) s.diff_[c][j] = synthfx::Ap::make(samples_for(std::floor(diff_ms[j] * sr / 1000.0 * 4.2)));
        for (int j = 0; j < 8; ++j)
            s.spring_[c][j] = synthfx::Ap::make(samples_for(std::floor(spring_ms[j] * sr / 1000.0 * 1.2)));
    }
    for (std::size_t i = 0; i < LINES; ++i) {
        // Cloud at full size reaches 1.6 * 1.75 = 2.8 times the base length, and the modulation
        // adds at most 2 * 0.0012 * 2.2 = 0.00528 s. Raising a mode's size or modulation means
        // checking both allowances.
        s.tank_[i] = synthfx::Line::make(at_least4(std::floor(tank_ms[i] * sr / 1000.0 * 3.6 + 0.01 * sr)));
        s.mod_phase_[i] = static_cast<double>(i) / 8.0;
    }
    s.shim_ = synthfx::Line::make(32768);
    // `longest_` is the size of the largest buffer: after that many samples of writing only zeros,
    // no buffer in use can still hold old sound.
    s.longest_ = s.shim_.size();
    for (int c = 0; c < 2; ++c) {
        s.longest_ = std::max({s.longest_, s.pre_[c].size(), s.bloom_[c].size()});
        for (const synthfx::Ap& a : s.diff_[c]) s.longest_ = std::max(s.longest_, a.samples.size());
        for (const synthfx::Ap& a : s.spring_[c]) s.longest_ = std::max(s.longest_, a.samples.size());
    }
    for (const synthfx::Line& l : s.tank_) s.longest_ = std::max(s.longest_, l.size());
    return s;
}

void NebuloState::clear() {
    auto zero = [](synthfx::Ap& a) { std::fill(a.samples.begin(), a.samples.end(), 0.0f); };
    for (int c = 0; c < 2; ++c) {
        pre_[c].clear();
        bloom_[c].clear();
        for (auto& a : diff_[c]) zero(a);
        for (auto& a : spring_[c]) zero(a);
    }
    for (auto& l : tank_) l.clear();
    shim_.clear();
    shim_phase_ = 0.0;
    for (std::size_t i = 0; i < LINES; ++i) lp_[i] = hp_[i] = 0.0;
    // The buffers are all zero now, so the count jumps straight to the value that `silent` waits
    // for.
    still_ = longest_;
}

// Shared by `process` and `rest`, and must run before either touches the lines. The first block
// with the record off clears the sound and empties `mode_`; later ones find it empty and do no
// work.
bool NebuloState::start_block(const Nebulo& st) {
    if (!st.on) {
        if (mode_) {
            clear();
            mode_.reset();
        }
        return false;
    }
    const std::size_t mi = std::min<std::size_t>(static_cast<std::size_t>(st.mode), mode_count - 1);
    const Mode mode = static_cast<Mode>(mi);
    if (mode_ != mode) {
        // A mode change drops the old tail, as it would otherwise ring on through lines of other
        // lengths. With no mode set there is nothing to drop.
        if (mode_) clear();
        mode_ = mode;
    }
    const double sr = sr_;
    const double B = mode == Mode::Cloud ? 3.0 : 1.0;
    const double z = static_cast<double>(st.size) * 0.5 + 0.6;
    for (int j = 0; j < 4; ++j) {
        // Hall with size 0.6 at 48000: z is 0.9, so the first diffuser is 203.04 samples, cut to
        // 203. The right channel's is 7 percent longer, 217, which makes the two sides differ.
        const double base = sr * B * z * diff_ms[j] / 1000.0;
        synthfx::Ap& l = diff_[0][j];
        synthfx::Ap& r = diff_[1][j];
        const std::size_t was_l = l.len, was_r = r.len;
        l.len = active_length(base, l.samples.size());
        r.len = active_length(1.07 * base, r.samples.size());
        // A shortened diffuser may leave its position past the new end, so it starts again from 0.
        if (l.pos >= l.len) l.pos = 0;
        if (r.pos >= r.len) r.pos = 0;
        // A longer diffuser reaches cells it last wrote long ago: the count
        // of silent frames starts again.
        if (l.len != was_l || r.len != was_r) still_ = 0;
    }
    return true;
}

inline double NebuloState::swell_step(double v, double fast_k, double slow_k, double R) {
    sw_fast_ += fast_k * (v - sw_fast_);
    sw_slow_ += slow_k * (v - sw_slow_);
    // An onset is the fast follower rising well over the slow one; the 0.003 keeps faint noise
    // after silence from counting. The gain then drops to 0, and no new onset counts until the
    // fast follower falls below 1.3 times the slow one, so a held note triggers once.
    if (sw_armed_ && sw_fast_ > 2.5 * sw_slow_ + 0.003) {
        sw_gain_ = 0.0;
        sw_armed_ = false;
    }
    if (sw_fast_ < 1.3 * sw_slow_) sw_armed_ = true;
    // The gain closes 1/R of its distance to 1 per sample, reaching about 63 percent after R
    // samples. Size 0.6 at 48000 gives R = 47520, just under a second.
    if (R > 0.0) sw_gain_ += (1.0 - sw_gain_) / std::max(R, 1.0);
    else sw_gain_ = 1.0;
    return sw_gain_;
}

bool NebuloState::silent() const {
    if (shim_.samples.empty() || !mode_) return true;
    // Zeros written for `longest_` samples account for the buffers; the last output and the
    // filters carry sound of their own and are checked apart.
    if (still_ < longest_ || prev_l_ != 0.0 || prev_r_ != 0.0) return false;
    for (std::size_t i = 0; i < LINES; ++i)
        if (lp_[i] != 0.0 || hp_[i] != 0.0) return false;
    return true;
}

// Stands in for `process` over n samples of silence, and is meant for a state where `silent`
// holds: positions move on without cells being read or written. Phases, window and swell must use
// the same formulas as `process`, or sound that returns later would differ.
void NebuloState::rest(const Nebulo& st, std::size_t n) {
    if (shim_.samples.empty() || !start_block(st)) return;
    const Mode mode = *mode_;
    const double sr = sr_;
    // Lines and all-passes holding zeros only move their positions.
    auto skip = [n](synthfx::Line& l) { l.pos = (l.pos + n) & l.mask; };
    // Reducing n first keeps the sum small, and a length of 0 avoids the division.
    auto skip_ap = [n](synthfx::Ap& a) { a.pos = a.len ? (a.pos + n % a.len) % a.len : 0; };
    for (int c = 0; c < 2; ++c) {
        skip(pre_[c]);
        if (mode == Mode::Bloom) skip(bloom_[c]);
        if (mode == Mode::Spring)
            for (auto& a : spring_[c]) skip_ap(a);
        for (auto& a : diff_[c]) skip_ap(a);
    }
    for (auto& l : tank_) skip(l);
    // The clocks step sample by sample, as in `process`: sums that wrap
    // cannot be taken in one step to the same bits.
    // Phases in [0, 2) take the fraction without a call: the same bits.
    auto next = [](double x) { return x >= 0.0 && x < 2.0 ? (x < 1.0 ? x : x - 1.0) : frac(x); };
    const double rate_scale = static_cast<double>(st.modulation) + 0.6;
    double rate[LINES];
    for (std::size_t i = 0; i < LINES; ++i) rate[i] = rate_scale * mod_rates[i] / sr;
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < LINES; ++i) mod_phase_[i] = next(mod_phase_[i] + rate[i]);
    if (mode == Mode::Shimmer) {
        skip(shim_);
        const double ratio = std::pow(2.0, static_cast<double>(st.interval) / 12.0);
        const double W = std::min(32768.0 / 2.0, std::max(0.09 * sr, 64.0));
        for (std::size_t k = 0; k < n; ++k) shim_phase_ = next(shim_phase_ + (1.0 - ratio) / W);
    }
    if (mode == Mode::Swell) {
        const double fast_k = onepole_coef(200.0, sr), slow_k = onepole_coef(2.0, sr);
        const double R = 0.9 * sr * (static_cast<double>(st.size) + 0.5);
        // The followers are fed zeros for each sample, so the swell is as ready for the next onset
        // as if silence had been processed.
        for (std::size_t k = 0; k < n; ++k) (void)swell_step(0.0, fast_k, slow_k, R);
        for (double* m : {&sw_fast_, &sw_slow_})
            if (!std::isfinite(*m)) *m = 0.0;
    }
    still_ += n;
}

// The tank's eight lines go four at a time in AVX2 where the processor has it
// (no fused products: the same samples as the baseline build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void NebuloState::process(const Nebulo& st, float* left, float* right, std::size_t n, float wet_scale) {
    if (shim_.samples.empty()) return;  // a state that was never made passes the block
    if (!start_block(st)) return;
    const Mode mode = *mode_;
    const ModeShape& shape = modes[static_cast<std::size_t>(mode)];
    const double sr = sr_;
    const bool freeze = st.freeze;

    // The size setting spans factors of 0.35 to 1.75. Hall at 0.6 gives S = 1.4875, so at 48000
    // the first line is about 2263 samples long.
    const double S = shape.size * (clampd(st.size, 0.0, 1.0) * 1.4 + 0.35);
    double d[LINES], g[LINES];
    double a_d = 1.0;
    const double T60 = clampd(st.decay, 0.1, 60.0);
    for (std::size_t i = 0; i < LINES; ++i) {
        d[i] = tank_ms[i] * S * sr / 1000.0;
        // Sets a loss of 60 dB after T60 seconds whatever the line's length, so longer lines lose
        // more per round. The 2263-sample line with a decay of 3.5 s gets a gain of about 0.911.
        g[i] = freeze ? 1.0 : std::pow(10.0, -3.0 * d[i] / (sr * T60));
    }
    // Tone moves the damping corner from 1500 Hz at 0 up four octaves to 24000 Hz at 1; 0.6 gives
    // about 7900 Hz. `onepole_coef` lowers it where the rate is too small.
    if (!freeze) a_d = onepole_coef(1500.0 * std::pow(2.0, 4.0 * clampd(st.tone, 0.0, 1.0)), sr);
    const double a_h = onepole_coef(clampd(st.low_cut, 20.0, 1000.0), sr);
    const double rate_scale = static_cast<double>(st.modulation) + 0.6;
    const double depth = sr * shape.modulation * clampd(st.modulation, 0.0, 1.0) * 0.0012;
    const double M = std::max(sr * clampd(st.predelay, 0.0, 0.5), 1.0);
    const double ratio = std::pow(2.0, static_cast<double>(st.interval) / 12.0);
    const bool bloom = mode == Mode::Bloom;
    const bool shimmer = mode == Mode::Shimmer;
    const bool swell = mode == Mode::Swell;
    const bool spring = mode == Mode::Spring;
    // Lies between 0.55 and 0.9; staying under 1 makes the bloom loop die away.
    const double f_b = clampd(st.shimmer, 0.0, 1.0) * 0.35 + 0.55;
    const double A_s = clampd(st.shimmer, 0.0, 1.0) * 0.55;
    const double wet = clampd(static_cast<double>(st.mix) * static_cast<double>(wet_scale), 0.0, 1.0);

    const double sw_fast_k = onepole_coef(200.0, sr), sw_slow_k = onepole_coef(2.0, sr);
    const double R = 0.9 * sr * (static_cast<double>(st.size) + 0.5);
    const double C_L = 0.11 * sr * (static_cast<double>(st.size) + 0.7), C_R = 1.13 * C_L;
    // The window is 0.09 s, 4320 samples at 48000. Its cap of 16384 is half the size asked for
    // `shim_`, which leaves room for the two extra samples in the reads below.
    const double W = std::min(32768.0 / 2.0, std::max(0.09 * sr, 64.0));
    double rate[LINES];
    for (std::size_t i = 0; i < LINES; ++i) rate[i] = rate_scale * mod_rates[i] / sr;

    double delays[AHEAD][LINES];
    double tops[LINES];
    for (std::size_t i = 0; i < LINES; ++i) tops[i] = tank_[i].top();
    for (std::size_t k = 0; k < n; ++k) {
        // Works out the next 64 samples of delays, or fewer at the end of the block. It also
        // advances `mod_phase_` by just that many steps, so the count passed must match the
        // samples used.
        if (k % AHEAD == 0) line_delays(delays, std::min(AHEAD, n - k), mod_phase_, rate, d, depth, freeze);
        const double* delay_of = delays[k % AHEAD];
        const double xl = left[k], xr = right[k];
        bool heard = xl != 0.0 || xr != 0.0;  // anything but zero written this sample
        pre_[0].push(xl);
        pre_[1].push(xr);
        double a = pre_[0].read(M), b = pre_[1].read(M);
        if (swell) {
            // Follows the louder side of the input before the pre-delay, while the gain acts on
            // the delayed signal.
            const double gain = swell_step(std::max(std::fabs(xl), std::fabs(xr)), sw_fast_k, sw_slow_k, R);
            a *= gain;
            b *= gain;
        }
        // Placed after the pre-delay, which goes on taking input while frozen.
        if (freeze) a = b = 0.0;
        if (spring) {
            for (auto& ap : spring_[0]) a = ap.step_heard(a, 0.62, heard);
            for (auto& ap : spring_[1]) b = ap.step_heard(b, 0.62, heard);
        }
        for (int j = 0; j < 4; ++j) {
            a = diff_[0][j].step_heard(a, shape.diffusion, heard);
            b = diff_[1][j].step_heard(b, shape.diffusion, heard);
        }
        double N = a, O = b;
        if (bloom) {
            // The taps are read before the push, and their sum with the input is written back, so
            // the sound builds up over repeated passes.
            const double P = bloom_[0].read(C_L), Q = bloom_[1].read(C_R);
            const float wl = quiet_float(N + f_b * P), wr = quiet_float(O + f_b * Q);
            bloom_[0].push(wl);
            bloom_[1].push(wr);
            heard = heard || wl != 0.0f || wr != 0.0f;
            N = 0.3 * N + P;
            O = 0.3 * O + Q;
        }

        double y[LINES];
        for (std::size_t i = 0; i < LINES; ++i) {
            y[i] = tank_[i].read_within(delay_of[i], 2.0, tops[i]);
            if (!freeze) {
                // The first filter takes off highs; the second follows the lows of that result,
                // which are then subtracted. Freezing skips both, as they would wear the held
                // sound away a little on each round.
                lp_[i] += a_d * (y[i] - lp_[i]);
                hp_[i] += a_h * (lp_[i] - hp_[i]);
                y[i] = lp_[i] - hp_[i];
            }
        }

        // Unnormalised 8-point Hadamard transform in natural order.
        double H[LINES];
        for (std::size_t i = 0; i < LINES; ++i) H[i] = y[i];
        for (std::size_t h = 1; h < LINES; h <<= 1)
            for (std::size_t i = 0; i < LINES; i += h << 1)
                for (std::size_t j = i; j < i + h; ++j) {
                    // Passes with h = 1, 2 and 4 make each output a signed sum of all eight
                    // inputs, so every line feeds every other.
                    const double u = H[j], v = H[j + h];
                    H[j] = u + v;
                    H[j + h] = u - v;
                }

        double s = 0.0;
        if (shimmer) {
            // Takes the tank output of the sample before, since this sample's is not known until
            // the lines are mixed below.
            const float ws = static_cast<float>((prev_l_ + prev_r_) * 0.5);
            shim_.push(ws);
            heard = heard || ws != 0.0f;
            // At 12 semitones the ratio is 2, so the phase falls by 1/W and the delay shrinks by
            // one sample per sample: the tap reads at double speed, an octave up.
            shim_phase_ = frac(shim_phase_ + (1.0 - ratio) / W);
            const double sn = synth::math::Fast::sin_cycles(0.5 * shim_phase_);
            const double w = sn * sn;
            // Two taps half a window apart, with weights that add up to 1. Each has weight 0 at
            // the moment its phase wraps, which hides the jump in its read position.
            s = A_s * (shim_.read(W * shim_phase_ + 2.0) * w + shim_.read(W * frac(shim_phase_ + 0.5) + 2.0) * (1.0 - w));
        }
        // A frozen tank takes no input: it circulates what it holds.
        const double in_even = freeze ? 0.0 : 0.5 * (s + N);
        const double in_odd = freeze ? 0.0 : 0.5 * (s + O);
        for (std::size_t j = 0; j < LINES; ++j) {
            // Even lines take the left input and odd lines the right; the transform then spreads
            // both over the tank.
            double u = HALF_SQRT_HALF * g[j] * H[j] + ((j & 1) ? in_odd : in_even);
            // Values up to 2 pass unchanged and larger ones bend towards 3: an input of 3 gives 2
            // + tanh(1), about 2.76. This bounds the loop when the shimmer feeds it.
            if (std::fabs(u) > 2.0) u = std::copysign(2.0 + synth::math::Fast::tanh(std::fabs(u) - 2.0), u);
            // A NaN slips through the comparison above and would circulate for good, so it is
            // stopped before the push.
            if (!std::isfinite(u)) u = 0.0;
            const float w = quiet_float(u);
            tank_[j].push(w);
            heard = heard || w != 0.0f;
        }
        // A single nonzero write starts the count of silent samples again.
        still_ = heard ? 0 : still_ + 1;

        // Both sides are drawn from the same eight lines, and the different signs are what set
        // them apart.
        const double L = HALF_SQRT_HALF * (y[0] - y[1] + y[2] + y[3] - y[4] + y[5] - y[6] + y[7]);
        const double Rr = HALF_SQRT_HALF * (y[0] + y[1] - y[2] + y[3] + y[4] - y[5] - y[6] - y[7]);
        prev_l_ = L;
        prev_r_ = Rr;
        // At wet 0 the input comes through as it was; at wet 1 only the tank is left, at 0.8 of
        // its level.
        left[k] = static_cast<float>(xl + wet * (0.8 * L - xl));
        right[k] = static_cast<float>(xr + wet * (0.8 * Rr - xr));
    }

    for (std::size_t i = 0; i < LINES; ++i) {
        // The filters feed on their own last value, so a NaN would stay and a fading one would
        // sink into denormals; `silent` also needs them to reach exactly 0.
        if (!std::isfinite(lp_[i]) || std::fabs(lp_[i]) < 1e-30) lp_[i] = 0.0;
        if (!std::isfinite(hp_[i]) || std::fabs(hp_[i]) < 1e-30) hp_[i] = 0.0;
    }
    for (double* m : {&sw_fast_, &sw_slow_, &prev_l_, &prev_r_})
        if (!std::isfinite(*m)) *m = 0.0;
}

// ---------------------------------------------------------------------------
// Insert

namespace {

class InsertState final : public insert::FxState {
public:
    explicit InsertState(double sr) : reverb_(NebuloState::make(sr)) {}

    const char* kind() const override { return "Nebulo"; }

    void process(const insert::Fx& fx, float* left, float* right, std::size_t n, float, double) override {
        const Nebulo* settings = fx.get<Nebulo>();
        if (!settings) return;
        // The slot's on switch governs, not the record's own.
        Nebulo on = *settings;
        on.on = true;
        reverb_.process(on, left, right, n, 1.0f);
    }

    std::optional<std::uint64_t> tail(const insert::Fx&, float, double) const override {
        // No length is worked out ahead: the tail is unknown while anything sounds and 0 once the
        // state is silent.
        if (!reverb_.silent()) return std::nullopt;
        return 0;
    }

    void rest(const insert::Fx& fx, std::size_t n, float, double) override {
        const Nebulo* settings = fx.get<Nebulo>();
        if (!settings) return;
        Nebulo on = *settings;
        // Forced on as in `process`; with the record's own switch off, `start_block` would clear
        // the reverb and the clocks would stand still.
        on.on = true;
        reverb_.rest(on, n);
    }

private:
    NebuloState reverb_;
};

}  // namespace

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate) {
    // Gives null for a slot that holds another record, or for a rate of 0, by which the delay
    // formulas could not work.
    if (!settings.get<Nebulo>() || sample_rate == 0) return nullptr;
    return std::make_unique<InsertState>(static_cast<double>(sample_rate));
}

}  // namespace nebulo
