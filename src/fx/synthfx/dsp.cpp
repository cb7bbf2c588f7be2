// The delay line, pitch shifter and allpass shared by the pedals and the
// reverb, and the instrument output stage.
#include <algorithm>
#include <bit>
#include <cmath>

#include "fx/synthfx/state.hpp"
#include "sound/constants.hpp"
#include "sound/synth_math.hpp"

namespace synthfx {

namespace {
using mathconst::PI;
}

// The length is rounded up to a power of two so that `& mask` can stand in for a modulo: a len of
// 2400 gives 4096 samples and a mask of 4095.
Line Line::make(std::size_t len) {
    Line l;
    const std::size_t n = std::bit_ceil(std::max<std::size_t>(len, 4));
    l.samples.assign(n, 0.0f);
    l.mask = n - 1;
    l.pos = 0;
    return l;
}

// Leaves pos where it is; with every sample zero the write position makes no difference to what is
// read.
void Line::clear() { std::fill(samples.begin(), samples.end(), 0.0f); }

// 32768 is twice the largest window, so the longest delay a head asks for, just under 16384 + 2,
// fits the line.
Shifter Shifter::make() {
    Shifter s;
    s.line = Line::make(32768);
    return s;
}

namespace {

// The window in samples and the heads' phase one sample on.
double shifter_window(double window) { return std::clamp(std::isfinite(window) ? window : 64.0, 64.0, 16384.0); }
// The phase is the delay as a fraction of the window. At ratio 2 it falls by 1/w, so the delay
// shrinks one sample per sample and the head reads at double speed; at ratio 1 it stands still.
// The range test also catches a tiny negative phase that rounds up to exactly 1.0 after the wrap.
double shifter_phase(double phase, double ratio, double w) {
    double ph = phase + (1.0 - ratio) / w;
    ph -= std::floor(ph);
    if (!(ph >= 0.0 && ph < 1.0)) ph = 0.0;  // a ratio that is not a number
    return ph;
}

}  // namespace

// Moves position and phase as tick does, but writes nothing: the slot keeps its old sample, so
// this matches a tick on silence only if the line already holds zeros.
void Shifter::skip(double ratio, double window) {
    line.pos = (line.pos + 1) & line.mask;
    phase = shifter_phase(phase, ratio, shifter_window(window));
}

namespace {

// One step of a shifter's two heads: the phase moves on, and the heads' taps
// (which depend on the phase and the line's length only) and the crossfade's
// gain for the nearer head.
struct Heads {
    Line::Tap near, far;
    double g;
};
[[gnu::always_inline]] inline Heads step_heads(Shifter& sh, double ratio, double window) {
    const double w = shifter_window(window);
    const double ph = shifter_phase(sh.phase, ratio, w);
    sh.phase = ph;
    double q = ph + 0.5;
    q -= std::floor(q);
    // This is sin(pi * ph), so the near head's gain is zero just where its phase wraps and its
    // delay jumps; the far head, half a window away, then has gain 1. At ph = 0.25 both get 0.5.
    const double s = synth::math::Fast::sin_cycles(0.5 * ph);
    return {sh.line.tap(w * ph + 2.0, 1.0), sh.line.tap(w * q + 2.0, 1.0), s * s};
}

[[gnu::always_inline]] inline double heads_out(const Line& line, const Heads& h) {
    return line.at(h.near) * h.g + line.at(h.far) * (1.0 - h.g);
}

}  // namespace

double Shifter::tick(double x, double ratio, double window) {
    line.push(x);
    return heads_out(line, step_heads(*this, ratio, window));
}

void Shifter::tick_pair(Shifter& a, Shifter& b, double x0, double x1, double ratio, double window, double& y0,
                        double& y1) {
    // Where a head reads depends on the phase and the line's length only.
    if (a.phase != b.phase || a.line.size() != b.line.size()) {
        y0 = a.tick(x0, ratio, window);
        y1 = b.tick(x1, ratio, window);
        return;
    }
    a.line.push(x0);
    b.line.push(x1);
    const Heads h = step_heads(a, ratio, window);
    // Keeps the two phases equal, so the next call can share one head computation again.
    b.phase = a.phase;
    y0 = heads_out(a.line, h);
    y1 = heads_out(b.line, h);
}

Ap Ap::make(std::size_t n) {
    Ap a;
    a.samples.assign(std::max<std::size_t>(n, 2), 0.0f);
    a.pos = 0;
    // Taken from the buffer, not from n, so an n of 0 or 1 gives a length of 2.
    a.len = a.samples.size();
    return a;
}

// ---------------------------------------------------------------------------
// Output stage

OutState OutState::make(double sample_rate) {
    OutState s;
    s.fs_ = sample_rate;
    const double want = std::floor(0.05 * sample_rate);
    // 50 ms covers the longest read of 13.7 ms. A rate that is negative or not a number fails the
    // comparison and gets 4, so it never reaches the cast.
    s.line_ = Line::make(want > 4.0 ? static_cast<std::size_t>(want) : 4);
    return s;
}

namespace {

struct SvfCoef {
    double a1, a2, a3, k;
};

// The tangent pre-warps the corner and grows without bound towards fs / 2, hence the callers'
// clamp to 0.45 fs. At f = fs / 4, g is 1 and with k = 1.414 a1, a2 and a3 are all about 0.293.
SvfCoef svf_coef(double f, double k, double fs) {
    const double g = std::tan(PI * f / fs);
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    return {a1, a2, g * a2, k};
}

// One step; returns false (memories and outputs zeroed) when a memory goes bad.
inline bool svf_step(const SvfCoef& c, double x, double& band, double& low, double& band_out, double& low_out) {
    const double w = x - low;
    const double b = c.a1 * band + c.a2 * w;
    const double l = low + c.a2 * band + c.a3 * w;
    // The memories are trapezoidal integrator states, not the outputs: each new state mirrors the
    // old one about the output.
    const double nb = 2.0 * b - band;
    const double nl = 2.0 * l - low;
    // Without this reset one bad sample would stay in the feedback for good.
    if (!std::isfinite(nb) || !std::isfinite(nl)) {
        band = low = 0.0;
        band_out = low_out = 0.0;
        return false;
    }
    band = nb;
    low = nl;
    band_out = b;
    low_out = l;
    return true;
}

}  // namespace

void OutState::process(float* left, float* right, std::size_t n, float width, float low_cut, float high_cut) {
    if (n == 0 || line_.samples.empty()) return;  // a state that was never made passes the block
    const double fs = fs_;
    const double w = std::clamp(static_cast<double>(width), 0.0, 1.0);
    const double k = 1.0 - std::exp(-2.0 * PI * std::min(0.45 * fs, 200.0) / fs);
    const double G = 1.2 * w + 1.0;
    const double lc = low_cut, hc = high_cut;
    const bool widen = w > 0.001;
    const bool do_lc = lc > 21.0;
    const bool do_hc = hc < 19500.0;
    const SvfCoef clc = svf_coef(std::clamp(lc, 10.0, 0.45 * fs), 1.414, fs);
    const SvfCoef chc = svf_coef(std::clamp(hc, 10.0, 0.45 * fs), 1.414, fs);
    const double d7 = 0.0071 * fs, d13 = 0.0137 * fs;
    for (std::size_t i = 0; i < n; ++i) {
        double x[2] = {left[i], right[i]};
        if (widen) {
            const double v = (x[0] + x[1]) * 0.5;
            mid_lp_ += k * (v - mid_lp_);
            // Only the mid signal above roughly 200 Hz enters the line, so the added width leaves
            // the bass centred.
            line_.push(v - mid_lp_);
            const double t7 = line_.read(d7), t13 = line_.read(d13);
            const double s = G * (x[0] - x[1]) * 0.5 + (t7 - t13) * w * 0.45;
            // The side part is added left and subtracted right, so the mono sum stays 2v at any
            // width. At width 1 the original side is scaled by 2.2.
            x[0] = v + s;
            x[1] = v - s;
        }
        for (int c = 0; c < 2; ++c) {
            double band, low;
            if (do_lc) {
                // High-pass is the input less the damped band and the low output; 1.414 must match
                // the k given to clc.
                x[c] = svf_step(clc, x[c], lc_band_[c], lc_low_[c], band, low) ? x[c] - 1.414 * band - low : 0.0;
            }
            if (do_hc) {
                x[c] = svf_step(chc, x[c], hc_band_[c], hc_low_[c], band, low) ? low : 0.0;
            }
        }
        left[i] = static_cast<float>(x[0]);
        right[i] = static_cast<float>(x[1]);
    }
    flush(mid_lp_);
    for (int c = 0; c < 2; ++c) {
        flush(lc_band_[c]);
        flush(lc_low_[c]);
        flush(hc_band_[c]);
        flush(hc_low_[c]);
    }
}

// Tests for exact zeros, memories first because scanning the line costs more. Samples left in the
// line when widening is turned off keep this false, as nothing overwrites them; an empty line
// counts as silent.
bool OutState::silent() const {
    if (mid_lp_ != 0.0) return false;
    for (int c = 0; c < 2; ++c)
        if (lc_band_[c] != 0.0 || lc_low_[c] != 0.0 || hc_band_[c] != 0.0 || hc_low_[c] != 0.0) return false;
    return std::all_of(line_.samples.begin(), line_.samples.end(), [](float x) { return x == 0.0f; });
}

}  // namespace synthfx
