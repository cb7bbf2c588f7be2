// The running pedal: shared machinery and every pedal kind's signal path.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "fx/synthfx/state.hpp"
#include "sound/constants.hpp"

namespace synthfx {

namespace {

using mathconst::PI;
// One full turn in radians; phases here run from 0 to 1 and are multiplied by it just before a
// sine.
constexpr double TAU = 2.0 * PI;

using mathconst::clamp01;
// Wraps a phase into [0, 1). The upper test matters too: for x = -1e-20 the subtraction rounds to
// exactly 1.0, which comes back as 0 so that callers never see a full turn.
inline double frac(double x) {
    const double f = x - std::floor(x);
    return f >= 0.0 && f < 1.0 ? f : 0.0;  // also a phase that is not a number restarts
}
inline double sq(double x) { return x * x; }

// tanh(g x) / tanh(g), kept finite where tanh(g) reaches 0 (the limit there is x).
inline double shaped(double x, double g) {
    // The curve is the same for g and -g, so a tiny negative g may become the positive floor
    // without changing the result.
    if (std::fabs(g) < 1e-6) g = 1e-6;
    return std::tanh(g * x) / std::tanh(g);
}

// Knobs beyond their range would take the state-variable filters' damping
// below zero, where they grow without bound; the least damping is kept
// under what the knobs' own range reaches.
constexpr double MIN_DAMPING = 0.05;

// Base delays in seconds of the four allpasses in the ice. ice_length adds 1.3 ms on the right
// channel and scales by b + 0.5, so the longest is (0.032 + 0.0013) * 1.5, about 0.05 s. That has
// to stay below the 0.06 s which PedalState::make allocates, or the length is cut there.
constexpr double ice_times[4] = {0.011, 0.018, 0.025, 0.032};
// Semitones above the resonator's base note, one row per chord and one value per read head. The
// row count has to agree with the 4 given to step_index there.
constexpr double chords[4][3] = {{0, 12, 24}, {0, 7, 12}, {0, 4, 7}, {0, 3, 10}};

// Settings of one cabinet in the order `design` uses them: a high-pass (Hz, Q), two peaks (Hz, Q,
// dB) and a low-pass (Hz, Q). The rows below are filled by position, so moving a field changes the
// sound without any error from the compiler.
struct CabVoice {
    double hp, hp_q;
    double p1f, p1q, p1g;
    double p2f, p2q, p2g;
    double lp, lp_q;
};
// The first row reads as a high-pass at 80 Hz, +3 dB at 110 Hz, +4 dB at 2200 Hz and a low-pass at
// 5500 Hz. `follow` picks a row with step_index(a, 5), so a sixth row needs that count changed as
// well.
constexpr CabVoice cabinets[5] = {
    {80, 0.7, 110, 1.0, 3, 2200, 1.2, 4, 5500, 0.75},  {90, 0.7, 130, 1.0, 2, 1600, 1.5, 5, 4800, 0.8},
    {70, 0.7, 100, 0.9, 5, 500, 1.5, -4, 5000, 0.9},   {45, 0.7, 80, 0.9, 4, 800, 1.0, -3, 3500, 0.75},
    {400, 0.8, 1500, 0.8, 6, 3000, 1.0, 2, 3200, 0.9},
};

// `Shelf` is a high shelf: it lifts or cuts what lies above its frequency. Low and High ignore the
// gain passed to rbj.
enum class Rbj { Low, High, Peak, Shelf };

// Designs one section from frequency, Q and gain; the returned memories are zero. The frequency is
// held between 10 Hz and 0.45 fs, which keeps w inside (0, pi), where the sine, and with it alpha,
// stays above zero.
Biquad rbj(Rbj type, double f, double q, double gain_db, double fs) {
    f = std::clamp(f, 10.0, 0.45 * fs);
    const double w = TAU * f / fs;
    const double cw = std::cos(w), sw = std::sin(w);
    const double alpha = sw / (2.0 * q);
    // The divisor is 40 and not 20 because A enters the formulas twice. A peak of +6 dB has A =
    // 1.41, and at its centre the gain is (1 + alpha * A) / (1 + alpha / A) with the common terms
    // gone, that is A * A, about 2.
    const double A = std::pow(10.0, gain_db / 40.0);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
        case Rbj::Low:
            b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
            a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            break;
        case Rbj::High:
            b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
            a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
            break;
        case Rbj::Peak:
            b0 = 1 + alpha * A, b1 = -2 * cw, b2 = 1 - alpha * A;
            a0 = 1 + alpha / A, a1 = -2 * cw, a2 = 1 - alpha / A;
            break;
        case Rbj::Shelf: {
            const double r = 2 * std::sqrt(A) * alpha;
            b0 = A * ((A + 1) + (A - 1) * cw + r);
            b1 = -2 * A * ((A - 1) + (A + 1) * cw);
            b2 = A * ((A + 1) + (A - 1) * cw - r);
            a0 = (A + 1) - (A - 1) * cw + r;
            a1 = 2 * ((A - 1) - (A + 1) * cw);
            a2 = (A + 1) - (A - 1) * cw - r;
            break;
        }
    }
    // Everything is divided by a0 here, so `run` can take a0 as 1 and Biquad needs no field for
    // it.
    Biquad s;
    s.b0 = b0 / a0, s.b1 = b1 / a0, s.b2 = b2 / a0, s.a1 = a1 / a0, s.a2 = a2 / a0;
    return s;
}

// Runs one sample through a section. A result that is not finite clears all four memories and
// gives silence; without that, one bad value would go round through y1 and y2 for good. The bad
// input is not stored either.
inline double run(Biquad& s, double x) {
    const double y = s.b0 * x + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
    if (!std::isfinite(y)) {
        s.x1 = s.x2 = s.y1 = s.y2 = 0.0;
        return 0.0;
    }
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}


// Moves the memory y towards x by the share k and returns the new value, the low-passed signal.
// Callers write x - onepole(...) to get the matching high-pass from the same memory.
inline double onepole(double& y, double x, double k) { return y += k * (x - y); }

// A first-order allpass with coefficient c.
inline double ap1(double& st, double x, double c) {
    const double y = c * x + st;
    st = x - c * y;
    return y;
}

// One trapezoidal state-variable filter step: the low-pass and band-pass
// outputs, or false (and the memories cleared) when the step blows up.
inline bool svf(pedals::Svf& f, int ch, double x, double g, double damp, double& band, double& low) {
    const double a1 = 1.0 / (1.0 + g * (g + damp)), a2 = g * a1, a3 = g * a2;
    const double w = x - f.low[ch];
    band = a1 * f.band[ch] + a2 * w;
    low = f.low[ch] + a2 * f.band[ch] + a3 * w;
    // The memories hold the trapezoidal integrators' state, not the last outputs, hence twice the
    // new output less the old state. Both are tested before either is stored, so the pair never
    // ends up half updated.
    const double nb = 2 * band - f.band[ch], nl = 2 * low - f.low[ch];
    if (!std::isfinite(nb) || !std::isfinite(nl)) {
        f.band[ch] = f.low[ch] = 0.0;
        return false;
    }
    f.band[ch] = nb;
    f.low[ch] = nl;
    return true;
}

using synthfx::flush;
// Flushes each element of an array of memories. The using-declaration above is needed because this
// overload would otherwise hide the one for a single double, and the loop's call would find only
// the template.
template <std::size_t N>
inline void flush(double (&m)[N]) {
    for (double& v : m) flush(v);
}

// One block of one pedal: the settings, the shared state and the loop every
// kind runs its sample step in.
struct Block {
    // PedalState fills this struct by position in both `process` and `rest`, and many neighbours
    // are plain doubles, so a changed field order has to be carried into both places by hand. In
    // `rest` the two buffer pointers are null, so no `idle` may touch them.
    PedalCommon& com;
    const Pedal& pedal;
    const std::optional<double>& beat;
    float* left;
    float* right;
    std::size_t n;
    // m is the wet share from 0 to 1, s the smoothing step of the knobs per sample, spb the
    // seconds per beat and div the length of one synced LFO cycle in beats.
    double fs, tempo, m, s, spb, div;
    // The knob values as set on the pedal, towards which sa, sb and sc glide.
    double ta, tb, tc;
    // References into the PedalState, so the glide goes on from block to block instead of starting
    // again.
    double &sa, &sb, &sc;

    // One-pole coefficient of a low-pass at f Hz.
    double kf(double f) const { return 1.0 - std::exp(-TAU * std::min(f, 0.45 * fs) / fs); }
    // Coefficient of a first-order allpass at f Hz.
    double apc(double f) const {
        // At a quarter of the sample rate t is 1 and the coefficient 0; lower frequencies give
        // values towards -1. The cap at 0.45 fs keeps the tangent away from its pole at fs / 2, so
        // the result stays strictly between -1 and 1.
        const double t = std::tan(PI * std::min(f, 0.45 * fs) / fs);
        return (t - 1.0) / (t + 1.0);
    }

    // Moves the LFO phase on to sample i of the block (free at `rate` Hz, or
    // following the tempo division) and gives it.
    double lfo(double rate, std::size_t i) {
        // With a known beat the phase is worked out from the song position and cannot drift: at
        // 120 bpm, div 1 and beat 4.5, sample 0 has phase 0.5. Synced without a beat it adds up
        // steps at the tempo's speed, here two cycles a second. Only the free case uses `rate`.
        // The result is stored in com.p, so a change of mode goes on from the last phase.
        double& p = com.p;
        if (pedal.sync) {
            if (beat)
                p = frac((*beat + static_cast<double>(i) / fs * tempo / 60.0) / div);
            else
                p = frac(p + tempo / 60.0 / div / fs);
        } else {
            p = frac(p + rate / fs);
        }
        return p;
    }

    // Runs step(i, a, b, c, x, wet) for every sample, with the smoothed knobs,
    // the dry input and the wet output (the input until the step sets it),
    // then mixes the wet share in.
    template <class Step>
    void each(Step&& step) {
        // Works in place: both inputs are copied before anything is written. The knobs move first,
        // so the step sees the values after this sample's smoothing, and the idle functions have
        // to keep that order to land on the same state.
        for (std::size_t i = 0; i < n; ++i) {
            sa += s * (ta - sa);
            sb += s * (tb - sb);
            sc += s * (tc - sc);
            const double x[2] = {left[i], right[i]};
            double wet[2] = {x[0], x[1]};
            step(i, sa, sb, sc, x, wet);
            for (int ch = 0; ch < 2; ++ch)
                if (!std::isfinite(wet[ch])) wet[ch] = 0.0;
            // Written as dry plus a share of the difference, so a step that leaves `wet` alone
            // gives back the input whatever the mix.
            const float outl = static_cast<float>(x[0] + (wet[0] - x[0]) * m);
            const float outr = static_cast<float>(x[1] + (wet[1] - x[1]) * m);
            // The wet signal is already finite at this point. This last test catches an input that
            // was not, and a sum too large for a float.
            left[i] = std::isfinite(outl) ? outl : 0.0f;
            right[i] = std::isfinite(outr) ? outr : 0.0f;
        }
    }

    // One step of the smoothed knobs, as `each` takes it; whether it left
    // all three as they were, to the bit (every later step then does too).
    bool knobs_step() {
        // Compares with the value before and not with the target, since the glide can stop short
        // of the target once s times the distance is less than the rounding of the sum. Comparing
        // bits also lets a knob that is not a number count as still, where == would never hold.
        const double a = sa + s * (ta - sa), b = sb + s * (tb - sb), c = sc + s * (tc - sc);
        const bool still = std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(sa) &&
                           std::bit_cast<std::uint64_t>(b) == std::bit_cast<std::uint64_t>(sb) &&
                           std::bit_cast<std::uint64_t>(c) == std::bit_cast<std::uint64_t>(sc);
        sa = a, sb = b, sc = c;
        return still;
    }
    // The knobs through the block's samples of silence.
    void idle_knobs() {
        // Stops at the first step that changes nothing, so a pedal whose knobs have settled costs
        // one step a block.
        for (std::size_t i = 0; i < n && !knobs_step(); ++i) {
        }
    }
    // The knobs and the shared phase through the block's samples of silence,
    // the phase moving by step() a sample (read after the knobs' step, as
    // in the kind's step), and the delay lines' zeros counted on.
    template <class Step>
    void idle_phase(Step&& step) {
        // The knob step comes before step(), because a caller may read the smoothed knob inside
        // it, as the reverse does for its length.
        for (std::size_t i = 0; i < n; ++i) {
            knobs_step();
            com.p = frac(com.p + step());
        }
        com.skip_zeros(n);
    }
    // The knobs and the LFO through the block's samples of silence, the
    // LFO's free rate given by rate(a) as in the kind's step.
    template <class Rate>
    void idle_lfo(Rate&& rate) {
        // Two stages: sample by sample while the knobs still glide, then a shorter way for the
        // rest. i counts the samples already done, so the sample on which the knobs came to rest
        // is not moved twice.
        std::size_t i = 0;
        for (; i < n; ++i) {
            const bool still = knobs_step();
            lfo(rate(sa), i);
            if (still) {
                ++i;
                break;
            }
        }
        if (i >= n) return;
        // The knobs hold from here on: so does the rate.
        if (pedal.sync && beat) {
            lfo(0.0, n - 1);  // the phase follows the song alone
        } else {
            // The remaining steps are added one at a time and not as one product, so the rounding,
            // and with it the phase, is what the audible path would have reached.
            const double r = rate(sa);
            for (; i < n; ++i) lfo(r, i);
        }
    }
};

using Wet = double[2];
using Dry = const double[2];

// ------------------------------------------------------------------ drive

void run(pedals::None&, Block& bl) {
    // Leaves `wet` as the input, so the block passes through at any mix.
    bl.each([](std::size_t, double, double, double, Dry, Wet) {});
}

void run(pedals::Fuzz& k, Block& bl) {
    // Coefficients that depend on no knob are worked out once a block; those that follow a knob
    // belong inside the step, because the knobs glide from sample to sample.
    const double k60 = bl.kf(60), k900 = bl.kf(900), k1300 = bl.kf(1300), t16 = std::tanh(1.6);
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        const double g = 2.0 * std::pow(200.0, a);
        // Scales the output so that an input peak of 0.3 comes out near 0.3 at any gain: g runs
        // from 2 to 400, and without this the knob would mostly be a volume control.
        const double makeup = 0.3 / std::tanh(0.3 * g);
        const double level = std::pow(10.0, (24.0 * c - 18.0) / 20.0);
        const double t08 = std::tanh(0.08);
        for (int ch = 0; ch < 2; ++ch) {
            const double h = x[ch] - onepole(k.hp[ch], x[ch], k60);
            // The offset of 0.08 makes the clipping uneven between the two halves of the wave.
            // Taking tanh(0.08) off again keeps silence at exactly zero, which `zeros` and `idle`
            // build on.
            const double s1 = std::tanh(g * h + 0.08) - t08;
            const double y = makeup * std::tanh(1.6 * s1) / t16;
            const double l9 = onepole(k.body[ch], y, k900);
            const double l13 = onepole(k.edge[ch], y, k1300);
            // b fades from the part below 900 Hz to the part above 1300 Hz. The level knob runs
            // from -18 dB to +6 dB, with 0 dB at c = 0.75.
            wet[ch] = level * ((1.0 - b) * l9 + b * 1.4 * (y - l13)) * 1.6;
        }
    });
    // Once a block is enough to stop denormals, and it has a second use: a decaying one-pole can
    // take very long to reach zero by itself, and `zeros` accepts only exact zeros before the
    // pedal may rest.
    flush(k.hp), flush(k.body), flush(k.edge);
}

void run(pedals::OctaFuzz& k, Block& bl) {
    const double k30 = bl.kf(30), k80 = bl.kf(80);
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        const double g = 2.0 * std::pow(100.0, a);
        const double makeup = 0.3 / std::tanh(0.3 * g);
        const double kt = bl.kf(800.0 * std::pow(10.0, c));
        for (int ch = 0; ch < 2; ++ch) {
            const double h = x[ch] - onepole(k.hp[ch], x[ch], k80);
            // At b = 1 the wave is fully rectified, which doubles its pitch: each half of a sine
            // becomes a hump of the same sign. That leaves a constant offset, which the 30 Hz
            // stage below removes before the clipper.
            const double r = (1.0 - b) * h + b * 2.0 * std::fabs(h);
            const double u = r - onepole(k.dc[ch], r, k30);
            wet[ch] = 1.4 * onepole(k.tone[ch], makeup * std::tanh(g * u), kt);
        }
    });
    flush(k.hp), flush(k.dc), flush(k.tone);
}

void run(pedals::Tube& k, Block& bl) {
    const double k20 = bl.kf(20);
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        const double d = 1.0 + 30.0 * a * a;
        // Dividing by d keeps d * beta at 1.2 * b, so the bias point on the tanh curve depends on
        // the second knob alone and not on the drive.
        const double beta = 1.2 * b / d;
        const double tb0 = std::tanh(d * beta);
        // Half the peak-to-peak output for an input of +/-0.3. norm scales that back to 0.3: with
        // a = b = 0 the swing is tanh(0.3) = 0.291 and norm about 1.03. The floor of 0.001 guards
        // the division.
        const double swing = 0.5 * ((std::tanh(d * (beta + 0.3)) - tb0) - (std::tanh(d * (beta - 0.3)) - tb0));
        const double norm = 0.3 / std::max(swing, 0.001);
        const double kt = bl.kf(2000.0 * std::pow(10.0, c));
        for (int ch = 0; ch < 2; ++ch) {
            double y = (std::tanh(d * (beta + x[ch])) - tb0) * norm;
            y -= onepole(k.dc[ch], y, k20);
            wet[ch] = onepole(k.tone[ch], y, kt);
        }
    });
    flush(k.dc), flush(k.tone);
}

void run(pedals::LoFi& k, Block& bl) {
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        // The hold length runs from 1 to 41 samples and need not be whole. Because the remainder
        // stays in k.count, H = 1.5 takes two new values in every three samples, which is 1.5 on
        // average.
        const double H = 1.0 + 40.0 * b * b;
        k.count += 1.0;
        if (k.count >= H) {
            // q is the number of steps per unit of level, from 2048 at a = 0 down to 2 at a = 1,
            // where values round to multiples of 0.5.
            const double q = std::pow(2.0, 11.0 - 10.0 * a);
            for (int ch = 0; ch < 2; ++ch) k.held[ch] = std::round(x[ch] * q) / q;
            k.count -= H;
            // Also reached when the knob falls fast: a count of 30 against a new H of 5 leaves 25,
            // still above H, and would otherwise take a new value on each of the next samples
            // until it was used up.
            if (!(k.count < H)) k.count = 0.0;  // a hold length that is not a number
        }
        // Drawn on every sample, even with c at 0, so the generator moves at a fixed pace. The
        // noise peaks at 0.002 times c and goes through the tone filter with the held value.
        const double u = bl.com.random();
        const double noise = c * (u - 0.5) * 0.004;
        const double kt = bl.kf(18000.0 * std::pow(0.08, c));
        for (int ch = 0; ch < 2; ++ch) wet[ch] = onepole(k.tone[ch], k.held[ch] + noise, kt);
    });
    flush(k.tone);
}

// ------------------------------------------------------------------ filters

void run(pedals::EnvFilter& k, Block& bl) {
    const double k400 = bl.kf(400), k6 = bl.kf(6);
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        const double in = (std::fabs(x[0]) + std::fabs(x[1])) * 0.5;
        // Rises with the 400 Hz coefficient and falls with the 6 Hz one, so the filter opens at
        // once on an attack and closes slowly. One follower drives both channels and keeps the
        // stereo image in place.
        k.env += (in > k.env ? k400 : k6) * (in - k.env);
        const double damp = std::max(2.0 - 1.9 * b, MIN_DAMPING);
        const double base = 700.0 * c + 150.0;
        // The envelope is turned into octaves above the base frequency, at most 6. With a = 0.5
        // and an envelope of 0.2 that is 17 * 0.2 = 3.4 octaves.
        const double f = base * std::pow(2.0, std::min((30.0 * a + 2.0) * k.env, 6.0));
        const double g = std::tan(PI * std::clamp(f, 10.0, 0.45 * bl.fs) / bl.fs);
        for (int ch = 0; ch < 2; ++ch) {
            double band, low;
            wet[ch] = svf(k.svf, ch, x[ch], g, damp, band, low) ? 0.7 * low + 0.6 * band : 0.0;
        }
    });
    flush(k.svf.band), flush(k.svf.low), flush(k.env);
}

void run(pedals::AutoFilter& k, Block& bl) {
    bl.each([&](std::size_t i, double a, double b, double c, Dry x, Wet wet) {
        const double p = bl.lfo(0.05 * std::pow(160.0, clamp01(a)), i);
        const double damp = std::max(2.0 - 1.85 * c, MIN_DAMPING);
        const double depth = 5.0 * b;
        for (int ch = 0; ch < 2; ++ch) {
            const double ph = ch == 0 ? p : p + 0.25;
            // At full depth the cutoff sweeps from half an octave below 600 Hz, about 424 Hz, to
            // 4.5 octaves above it, about 13.6 kHz. The right channel runs a quarter of a cycle
            // ahead.
            const double f = 600.0 * std::pow(2.0, depth * (0.5 * std::sin(TAU * ph) + 0.5) - 0.5);
            const double g = std::tan(PI * std::clamp(f, 10.0, 0.45 * bl.fs) / bl.fs);
            double band, low;
            wet[ch] = svf(k.svf, ch, x[ch], g, damp, band, low) ? low : 0.0;
        }
    });
    flush(k.svf.band), flush(k.svf.low);
}

void run(pedals::Resonator& k, Block& bl) {
    const double k5000 = bl.kf(5000), fs = bl.fs;
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        // The knob spans 60 semitones from note 24 up, in the numbering where 69 is 440 Hz; a =
        // 0.75 gives exactly 69.
        const double f0 = 440.0 * std::pow(2.0, (60.0 * a + 24.0 - 69.0) / 12.0);
        const double* chord = chords[step_index(c, 4)];
        const double fb = 0.6 + 0.39 * b;
        for (int ch = 0; ch < 2; ++ch) {
            Line& L = bl.com.line[ch];
            double y = 0.0;
            // Each head reads one period of its note back, for example 109.09 samples for 440 Hz
            // at 48 kHz. The reads come before the push, so those periods are exact. The sum is
            // divided by 3 below, which keeps the loop gain under fb, at most 0.99 in the knob's
            // range.
            for (int v = 0; v < 3; ++v) y += L.read(fs / (f0 * std::pow(2.0, chord[v] / 12.0)));
            y = onepole(k.tone[ch], y / 3.0, k5000);
            // A sum too small to matter goes in as zero, so that a ring
            // that has died away leaves the lines empty.
            const double v = std::clamp(0.3 * x[ch] + fb * y, -4.0, 4.0);
            L.push(std::fabs(v) < 1e-30 ? 0.0 : v);
            wet[ch] = y;
        }
    });
    flush(k.tone);
}

void run(pedals::Exciter& k, Block& bl) {
    const double k9000 = bl.kf(9000);
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        // The corner runs from 1500 Hz to 10 kHz. The same low-pass is taken off twice in a row,
        // which gives a steeper high-pass, so that mainly the top reaches the tanh that makes the
        // new harmonics.
        const double kx = bl.kf(1500.0 * std::pow(20.0 / 3.0, clamp01(a)));
        for (int ch = 0; ch < 2; ++ch) {
            const double h1 = x[ch] - onepole(k.low1[ch], x[ch], kx);
            const double h2 = h1 - onepole(k.low2[ch], h1, kx);
            const double y = x[ch] + 0.5 * b * std::tanh(6.0 * h2);
            // Adds up to 1.5 times the part above 9 kHz, a lift to 2.5 times the level at the very
            // top.
            wet[ch] = y + 1.5 * c * (y - onepole(k.air[ch], y, k9000));
        }
    });
    flush(k.low1), flush(k.low2), flush(k.air);
}

// Designs the sections of cabinet `voice` with tone step `step`.
void design(pedals::Cabinet& k, std::size_t voice, int step, double tone, double fs) {
    // The voice and step are recorded so that `follow` can tell whether the next block needs a new
    // design.
    k.voice = voice;
    k.step = step;
    const CabVoice& c = cabinets[voice];
    Biquad d[5] = {
        rbj(Rbj::High, c.hp, c.hp_q, 0, fs),
        rbj(Rbj::Peak, c.p1f, c.p1q, c.p1g, fs),
        rbj(Rbj::Peak, c.p2f, c.p2q, c.p2g, fs),
        rbj(Rbj::Low, c.lp, c.lp_q, 0, fs),
        rbj(Rbj::Shelf, std::min(0.45 * fs, 3000.0), 1.0 / 1.414, (tone - 0.5) * 12.0, fs),
    };
    for (int ch = 0; ch < 2; ++ch)
        for (int s = 0; s < 5; ++s) {
            // Copies the five coefficients and leaves x1 to y2 alone: a sound still ringing in the
            // sections goes on through the new filter instead of being cut off.
            Biquad& b = k.sec[ch][s];
            b.b0 = d[s].b0, b.b1 = d[s].b1, b.b2 = d[s].b2, b.a1 = d[s].a1, b.a2 = d[s].a2;
        }
}

// Redesigns the cabinet when the smoothed knobs pick another cabinet or tone step.
void follow(pedals::Cabinet& k, double a, double b, double fs) {
    // Called once a block, before any sample runs, so the coefficients are constant within a
    // block. A fresh Biquad has zeros for coefficients and puts out silence, so the first call,
    // which finds k.voice empty, always designs.
    const std::size_t voice = step_index(a, 5);
    const double st = std::round(b * 20.0);
    // Tone moves in steps of 0.05, each worth 0.6 dB on the shelf. The clamp comes before the cast
    // because converting a double outside the range of int is undefined, and a value that is not
    // finite counts as step 0.
    const int step = std::isfinite(st) ? static_cast<int>(std::clamp(st, -1e6, 1e6)) : 0;
    if (!k.voice || *k.voice != voice || k.step != step) design(k, voice, step, b, fs);
}

void run(pedals::Cabinet& k, Block& bl) {
    const double fs = bl.fs;
    bl.each([&](std::size_t, double, double, double c, Dry x, Wet wet) {
        for (int ch = 0; ch < 2; ++ch) {
            double z = x[ch];
            for (auto& sec : k.sec[ch]) z = run(sec, z);
            Line& L = bl.com.line[ch];
            L.push(z);
            // Two fixed echoes at about 7 and 13 ms give a hint of a room. The push comes first
            // here, so a read of d lies d - 1 samples behind the current one.
            const double out = z + c * (0.3 * L.read(0.007 * fs) + 0.2 * L.read(0.0131 * fs));
            wet[ch] = 1.2 * out;
        }
    });
    for (auto& side : k.sec)
        for (auto& sec : side) flush(sec.x1), flush(sec.x2), flush(sec.y1), flush(sec.y2);
}

// ------------------------------------------------------------------ modulation

void run(pedals::Phaser& k, Block& bl) {
    bl.each([&](std::size_t i, double a, double b, double c, Dry x, Wet wet) {
        const double p = bl.lfo(0.05 * std::pow(160.0, clamp01(a)), i);
        // the knob's range gives at most 0.85; beyond 1 the loop would run away
        const double fb = std::clamp(0.85 * c, -0.95, 0.95);
        for (int ch = 0; ch < 2; ++ch) {
            const double ph = ch == 0 ? p : p + 0.25;
            const double f = std::min(250.0 * std::pow(2.0, 4.0 * b * (0.5 * std::sin(TAU * ph) + 0.5)), 0.45 * bl.fs);
            const double co = bl.apc(f);
            // The feedback uses the output of the sample before, since this one is not known until
            // all six stages have run.
            double y = x[ch] + fb * k.out[ch];
            for (int st = 0; st < 6; ++st) y = ap1(k.stage[ch][st], y, co);
            k.out[ch] = y;
            // The notches appear where the stages turn the phase by an odd number of half turns
            // and the sum with the dry signal cancels.
            wet[ch] = (y + x[ch]) * 0.5;
        }
    });
    for (auto& side : k.stage) flush(side);
    flush(k.out);
}

void run(pedals::Flanger&, Block& bl) {
    const double fs = bl.fs;
    bl.each([&](std::size_t i, double a, double b, double c, Dry x, Wet wet) {
        const double p = bl.lfo(0.03 * std::pow(400.0 / 3.0, clamp01(a)), i);
        // Feedback runs from -0.9 to 0.9 with none at c = 0.5, so the knob's two halves give
        // opposite colours.
        const double fb = 1.8 * c - 0.9;
        for (int ch = 0; ch < 2; ++ch) {
            const double ph = ch == 0 ? p : p + 0.25;
            // The delay sweeps from 0.3 ms to 6.3 ms at full depth. The read comes before the
            // push; the extra 1 keeps D above the lowest delay the line can give.
            const double D = 1.0 + fs * (0.0003 + 0.006 * b * (0.5 * std::sin(TAU * ph) + 0.5));
            Line& L = bl.com.line[ch];
            const double d = L.read(D);
            L.push(std::clamp(x[ch] + fb * d, -4.0, 4.0));
            wet[ch] = (d + x[ch]) * 0.6;
        }
    });
}

void run(pedals::Chorus&, Block& bl) {
    const double fs = bl.fs;
    bl.each([&](std::size_t i, double a, double b, double c, Dry x, Wet wet) {
        const double p = bl.lfo(0.1 * std::pow(40.0, clamp01(a)), i);
        const double md = 0.006 * b * fs;
        for (int ch = 0; ch < 2; ++ch) {
            Line& L = bl.com.line[ch];
            L.push(x[ch]);
            const double ph = ch == 0 ? p : p + 0.5 * c;
            const double v1 = L.read(0.012 * fs + md * (0.5 * std::sin(TAU * ph) + 0.5));
            // The second voice is centred 5 ms later and a third of a cycle ahead, so the two are
            // not at the same pitch offset for long. c shifts the right channel by up to half a
            // cycle.
            const double v2 = L.read(0.017 * fs + md * (0.5 * std::sin(TAU * (ph + 0.33)) + 0.5));
            wet[ch] = (v1 + v2) * 0.6;
        }
    });
}

void run(pedals::Vibe& k, Block& bl) {
    bl.each([&](std::size_t i, double a, double b, double c, Dry x, Wet wet) {
        const double p = bl.lfo(0.5 * std::pow(20.0, clamp01(a)), i);
        for (int ch = 0; ch < 2; ++ch) {
            double* mm = k.stage[ch];
            const double ph = ch == 0 ? p : p + 0.08;
            // The power of 1.8 makes the sweep linger at the bottom and peak briefly. Its base
            // lies between 0 and 1, as a fractional power needs.
            const double sv = std::pow(0.5 * std::sin(TAU * ph) + 0.5, 1.8);
            const double F = 220.0 * std::pow(2.0, 3.0 * b * sv);
            double y = x[ch];
            y = ap1(mm[0], y, bl.apc(F));
            y = ap1(mm[1], y, bl.apc(1.45 * F));
            y = ap1(mm[2], y, bl.apc(2.1 * F));
            y = ap1(mm[3], y, bl.apc(3.3 * F));
            // c fades from phased plus dry, which has notches, to the phased signal alone, where
            // only the pitch wobble is left. The level dips by up to 18 % along with the sweep.
            wet[ch] = (1.0 - 0.18 * b * sv) * (c * y + (1.0 - c) * (y + x[ch]) * 0.5);
        }
    });
    for (auto& side : k.stage) flush(side);
}

void run(pedals::Tremolo&, Block& bl) {
    bl.each([&](std::size_t i, double a, double b, double c, Dry x, Wet wet) {
        const double p = bl.lfo(0.5 * std::pow(2.0, 5.0 * clamp01(a)), i);
        // With c the drive runs from 1 to 15, which takes the sine to nearly a square. Dividing by
        // tanh(g) keeps the peaks at 1, so the depth does not change with the shape.
        const double w = shaped(std::sin(TAU * p), 14.0 * c + 1.0);
        const double gain = 1.0 - b * (0.5 - 0.5 * w);
        wet[0] = gain * x[0];
        wet[1] = gain * x[1];
    });
}

void run(pedals::RingMod&, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs;
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        // q is a slow 0.3 Hz wobble that bends the carrier by up to b octaves either way. It has
        // to move before p, which reads it, and `idle` repeats the same order.
        com.q = frac(com.q + 0.3 / fs);
        com.p = frac(com.p + 30.0 * std::pow(100.0, clamp01(a)) * std::pow(2.0, b * std::sin(TAU * com.q)) / fs);
        const double carrier = shaped(std::sin(TAU * com.p), 10.0 * c + 1.0);
        wet[0] = carrier * x[0];
        wet[1] = carrier * x[1];
    });
}

void run(pedals::Rotary& k, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs, k800 = bl.kf(800);
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        // The knob acts as a switch, but the speeds glide: the horn with a time constant of 0.7 s,
        // the heavier drum with 3 s. That is why the rates live in the shared state and not in the
        // step.
        const bool fast = a >= 0.5;
        com.horn_rate += ((fast ? 6.8 : 0.8) - com.horn_rate) / (0.7 * fs);
        com.drum_rate += ((fast ? 5.9 : 0.65) - com.drum_rate) / (3.0 * fs);
        com.horn_phase = frac(com.horn_phase + com.horn_rate / fs);
        com.drum_phase = frac(com.drum_phase + com.drum_rate / fs);
        const double G = 7.0 * b + 1.0;
        const double d = std::tanh(G * (x[0] + x[1]) * 0.5) / std::max(std::tanh(G), 0.5);
        const double l1 = onepole(k.low1, d, k800);
        const double l2 = onepole(k.low2, l1, k800);
        Line& L = com.line[0];
        L.push(d - l2);
        const double th = TAU * com.horn_phase;
        // The swinging delay, 0.25 to 0.95 ms, bends the pitch as a turning horn does. The right
        // ear reads the same line a quarter turn on, and the gains al and ar follow the same
        // angle.
        const double hl = L.read(fs * (0.00035 * std::sin(th) + 0.0006) + 1.0);
        const double hr = L.read(fs * (0.00035 * std::sin(th + PI / 2) + 0.0006) + 1.0);
        const double al = 0.35 * std::cos(th) + 0.65, ar = 0.35 * std::cos(th + PI / 2) + 0.65;
        const double ps = TAU * com.drum_phase;
        const double dl = l2 * (0.2 * std::sin(ps) + 0.8), dr = l2 * (0.2 * std::cos(ps) + 0.8);
        const double horn = 0.6 * c + 0.4, drum = 1.4 - horn;
        wet[0] = hl * al * horn + drum * dl;
        wet[1] = hr * ar * horn + drum * dr;
    });
    flush(k.low1), flush(k.low2);
}

void run(pedals::Warp& k, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs;
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        double u = com.random();
        // The chance of 1 / fs per sample renews the wow speed about once a second on average. The
        // speed changes in p's step and not in p itself, so the delay makes no jump.
        if (u < 1.0 / fs) k.wow = 0.4 + 0.6 * com.random();
        com.p = frac(com.p + (0.35 + 0.5 * k.wow) / fs);
        com.q = frac(com.q + 6.5 / fs);
        u = com.random();
        const double D = fs * (0.007 * a * (0.5 * std::sin(TAU * com.p) + 0.5) + 0.012 +
                               0.0005 * b * (0.5 * std::sin(TAU * com.q) + 0.5));
        const double kt = bl.kf(16000.0 * std::pow(0.2, c));
        const double noise = c * (u - 0.5) * 0.006;
        for (int ch = 0; ch < 2; ++ch) {
            Line& L = com.line[ch];
            L.push(x[ch]);
            const double y = shaped(L.read(D), 2.0 * c + 1.0);
            wet[ch] = onepole(k.tone[ch], y, kt) + noise;
        }
    });
    flush(k.tone);
}

// ------------------------------------------------------------------ pitch and time

// The ice's shift ratio and window with knobs a and b.
double ice_ratio(double a) { return std::pow(2.0, ice_steps[step_index(a, 6)] / 12.0); }
// The window in samples, 40 to 200 ms over the knob's range.
double ice_window(double b, double fs) { return (0.04 + 0.16 * b) * fs; }
// Sets the active length of allpass j of channel ch for knob b. What a
// shortened allpass leaves beyond its length is cleared: it would come back
// as a click, out of time, when the allpass grows again.
void ice_length(Ap& ap, int ch, int j, double b, double fs) {
    // At 48 kHz with b = 0.5 the left channel's first allpass gets floor(0.011 * 48000) = 528
    // samples. The negated test that follows also turns a length that is not a number into 1.
    double len = std::floor((ice_times[j] + 0.0013 * ch) * fs * (b + 0.5));
    const double cap = static_cast<double>(ap.samples.size());
    if (!(len >= 1.0)) len = 1.0;
    if (len > cap) len = cap;
    const auto n = static_cast<std::size_t>(len);
    if (n < ap.len) std::fill(ap.samples.begin() + static_cast<std::ptrdiff_t>(n),
                              ap.samples.begin() + static_cast<std::ptrdiff_t>(ap.len), 0.0f);
    // The position may now lie beyond the new length; step_heard and skip both wrap it before they
    // use it.
    ap.len = n;
}

void run(pedals::Ice& k, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs, k250 = bl.kf(250);
    // The ratio follows the first knob and the allpasses' lengths the
    // second: worked out again only when the knob has moved since the
    // sample before (once the knobs have settled, once a block).
    const auto same = [](double u, double v) { return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v); };
    // False at the start of each block, so the first sample always sets the ratio and the lengths,
    // and the placeholder values of the two stored knobs are never compared.
    bool known = false;
    double ratio_a = 0.0, ratio = 1.0, lengths_b = 0.0;
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        if (!known || !same(a, ratio_a)) ratio = ice_ratio(a), ratio_a = a;
        const bool lengths = !known || !same(b, lengths_b);
        lengths_b = b;
        known = true;
        const double window = ice_window(b, fs);
        const double fb = 0.82 * c;
        const double g = 0.35 * b + 0.4;
        bool heard = false;
        double shifted[2];
        // Both channels go in at one call because they share the ratio and window. The feedback is
        // the last sample's output, already bounded by the tanh below.
        Shifter::tick_pair(com.shift[0], com.shift[1], x[0] + fb * k.out[0], x[1] + fb * k.out[1], ratio, window,
                           shifted[0], shifted[1]);
        for (int ch = 0; ch < 2; ++ch) {
            const double y = shifted[ch];
            k.low[ch] += k250 * (y - k.low[ch]);
            // The part below 250 Hz is taken out inside the loop, so lows cannot pile up from one
            // pass to the next.
            double h = y - k.low[ch];
            for (int j = 0; j < 4; ++j) {
                Ap& ap = com.ap[ch][j];
                if (lengths) ice_length(ap, ch, j, b, fs);
                // Sums too small to matter go in as zeros, so that a tail
                // that has died away leaves the allpasses empty.
                h = ap.step_heard(h, g, heard);
            }
            // The tanh holds the fed-back value within +/-1, whatever the allpasses add up to.
            k.out[ch] = std::tanh(0.9 * h);
            wet[ch] = k.out[ch];
        }
        com.ap_heard(heard);
    });
    flush(k.out), flush(k.low);
    // Runs once a block, after the samples, because it may have to scan all eight buffers.
    com.check_aps();
}

void run(pedals::Whammy&, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs;
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        const double interval = whammy_steps[step_index(a, 9)];
        // The detune goes from -25 to +25 cents with none at b = 0.5. It is added on the left and
        // taken off on the right, so the two channels differ by twice that.
        const double det = (50.0 * b - 25.0) / 100.0;
        const double window = (0.03 + 0.09 * c) * fs;
        wet[0] = com.shift[0].tick(x[0], std::pow(2.0, (interval + det) / 12.0), window);
        wet[1] = com.shift[1].tick(x[1], std::pow(2.0, (interval - det) / 12.0), window);
    });
}

void run(pedals::TapeEcho& k, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs, k90 = bl.kf(90);
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        com.p = frac(com.p + 0.5 / fs);
        // The delay runs from 40 ms to 1.6 s. The right channel reads 1.5 % later, and with the
        // flutter the longest read is about 1.63 s, inside the 2.1 s the line holds.
        const double D = 0.04 * std::pow(40.0, clamp01(a)) * fs * (1.0 + 0.004 * c * std::sin(TAU * com.p));
        const double fb = 1.05 * b;
        const double kt = bl.kf(6500.0 * std::pow(2.0, -2.0 * c));
        for (int ch = 0; ch < 2; ++ch) {
            Line& L = com.line[ch];
            double e = onepole(k.tone[ch], L.read(ch == 0 ? D : 1.015 * D), kt);
            e -= onepole(k.dc[ch], e, k90);
            // The feedback can reach 1.05, above one, so the echoes may grow. The saturation on
            // the way into the line is what bounds them: at c = 0 the value never passes 1 /
            // tanh(1), about 1.31. The 90 Hz high-pass before it keeps rumble from building up.
            L.push(shaped(fb * e + x[ch], c + 1.0));
            wet[ch] = e;
        }
    });
    flush(k.tone), flush(k.dc);
}

void run(pedals::Reverse& k, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs;
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        const double len = 0.08 * std::pow(11.25, clamp01(a)) * fs;
        // The read delay grows by T / len = 2 samples for each sample written, so the head moves
        // backwards through the sound at normal speed.
        com.p = frac(com.p + 1.0 / len);
        const double T = 2.0 * len;
        const double p2 = frac(com.p + 0.5);
        const double d1 = T * com.p + 1.0, d2 = T * p2 + 1.0;
        // The two gains add up to 1 because the heads stand half a cycle apart. Each head jumps
        // from the far end back to delay 1 just where its own gain is 0, which hides the jump.
        const double g1 = sq(std::sin(PI * com.p)), g2 = sq(std::sin(PI * p2));
        const double kt = bl.kf(2000.0 * std::pow(9.0, c));
        for (int ch = 0; ch < 2; ++ch) {
            Line& L = com.line[ch];
            const double y = onepole(k.tone[ch], g1 * L.read(d1) + g2 * L.read(d2), kt);
            L.push(std::clamp(x[ch] + 0.8 * b * y, -4.0, 4.0));
            wet[ch] = y;
        }
    });
    flush(k.tone);
}

// The stutter's counter through one sample, the lines having taken it: at
// the end of a slice the next repeat, a new slice to repeat or none.
// Gives the slice's length.
double stutter_step(pedals::Stutter& k, PedalCommon& com, double a, double b, double c, double fs, double spb) {
    // A slice is at least 64 samples and at most 1.8 s, so that it fits the line. An upper bound
    // above the line's length would leave no slice that could be repeated.
    const double slice = std::max(std::min(spb * stutter_beats[step_index(a, 6)] * fs, 1.8 * fs), 64.0);
    const double before = com.stutter_count;
    com.stutter_count += 1.0;
    // A slice ends when the whole part of count / slice changes. The comparison also works while
    // the knob or the tempo is changing the slice's length.
    if (std::floor(before / slice) != std::floor(com.stutter_count / slice)) {
        // A repeat may only read audio the line still holds: the
        // oldest sample repeat j needs is (j + 1 + slow-down) slices old.
        const double size = static_cast<double>(com.line[0].size()) - 4.0;
        const double slow = std::clamp(0.85 * c, 0.0, 1.0);
        if (k.repeating && k.left >= 2 && (static_cast<double>(k.played + 2) + slow) * slice <= size) {
            --k.left;
            ++k.played;
            k.offset = 0.0;
        } else {
            const double u = com.random();
            if (u < b) {
                k.start = static_cast<double>(com.line[0].pos) - slice;
                // Gives 1, 2 or 3 plays with equal chance, the current one included; hence the
                // test above for at least 2 left before another play starts.
                k.left = static_cast<unsigned>(std::floor(3.0 * com.random())) + 1;
                k.played = 0;
                k.offset = 0.0;
                k.repeating = (1.0 + slow) * slice <= size;
            } else {
                k.repeating = false;
            }
        }
    }
    return slice;
}
// The place in the repeated slice one sample on.
void stutter_move(pedals::Stutter& k, double c, double slice) {
    // With c at 0 the place moves one sample at a time. At c = 1 it slows as it goes, down to 15 %
    // of normal speed near the end, so in one slice of time it covers only about 67 % of the
    // slice.
    k.offset = std::min(k.offset + 1.0 - 0.85 * c * k.offset / slice, slice);
}

void run(pedals::Stutter& k, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs, spb = bl.spb;
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        com.line[0].push(x[0]);
        com.line[1].push(x[1]);
        const double slice = stutter_step(k, com, a, b, c, fs, spb);
        if (k.repeating) {
            const double f = 0.003 * fs;
            // Fades over 3 ms at the start of the slice and before its end. While nothing repeats,
            // `wet` is not set and the input passes.
            const double env = std::min(std::min(k.offset / f, 1.0), std::clamp((slice - k.offset) / f, 0.0, 1.0));
            const double P = k.start + k.offset;
            const double fi = std::floor(P);
            const double t = P - fi;
            // The start may be negative when the line's position has just wrapped. Going through a
            // signed integer and then to size_t wraps modulo a power of two, so the mask still
            // picks the right sample: -1 gives the last one.
            const auto idx = static_cast<std::size_t>(static_cast<long long>(fi));
            for (int ch = 0; ch < 2; ++ch) {
                const Line& L = com.line[ch];
                const double s0 = L.samples[idx & L.mask], s1 = L.samples[(idx + 1) & L.mask];
                wet[ch] = env * (s0 + (s1 - s0) * t);
            }
            stutter_move(k, c, slice);
        }
    });
}

// The swell's follower and gain through one sample of level `in`.
void swell_step(pedals::Swell& k, double in, double a, double b, double c, double fs, double k300, double k8) {
    // Follows quickly upwards and slowly downwards, so the dips between the cycles of a low note
    // do not look like new notes.
    k.env += (in > k.env ? k300 : k8) * (in - k.env);
    const double T = (1.0 - b) * 0.08 + 0.002;
    // One note sets the gain to zero once. The swell is armed again only when the envelope falls
    // below 0.3 to 0.8 of the threshold, depending on c; a level hovering at the threshold would
    // otherwise restart it over and over.
    if (k.env > T && k.armed) {
        k.gain = 0.0;
        k.armed = false;
    }
    if (k.env < T * (0.5 * c + 0.3)) k.armed = true;
    // A straight rise to 1 over 50 ms to 2 s. The caller bends it into a smooth curve with no
    // corner at either end.
    k.gain = std::min(k.gain + 1.0 / (0.05 * std::pow(40.0, clamp01(a)) * fs), 1.0);
}

void run(pedals::Swell& k, Block& bl) {
    const double fs = bl.fs, k300 = bl.kf(300), k8 = bl.kf(8);
    bl.each([&](std::size_t, double a, double b, double c, Dry x, Wet wet) {
        swell_step(k, std::max(std::fabs(x[0]), std::fabs(x[1])), a, b, c, fs, k300, k8);
        const double w = k.gain * k.gain * (3.0 - 2.0 * k.gain);
        wet[0] = w * x[0];
        wet[1] = w * x[1];
    });
    flush(k.env);
}

// ------------------------------------------------------------------ silence

// Whether a kind's memories (and delay lines, shifters and allpasses) hold
// nothing but zeros, so that silence in gives silence out and leaves them
// as they are. The kinds whose noise sounds in silence (lo-fi, warp) say no.
template <class K>
bool zeros(const K&) {
    // The fallback for a kind with no overload of its own: it never rests, which costs time but
    // changes no sound. A new kind that should rest needs a `zeros` as well as an `idle` that fits
    // its step.
    return false;
}
template <std::size_t N>
bool zeros(const double (&m)[N]) {
    for (double v : m)
        if (v != 0.0) return false;
    return true;
}
bool zeros(const pedals::None&) { return true; }
bool zeros(const pedals::Fuzz& k) { return zeros(k.hp) && zeros(k.body) && zeros(k.edge); }
bool zeros(const pedals::OctaFuzz& k) { return zeros(k.hp) && zeros(k.dc) && zeros(k.tone); }
bool zeros(const pedals::Tube& k) { return zeros(k.dc) && zeros(k.tone); }
bool zeros(const pedals::Svf& k) { return zeros(k.band) && zeros(k.low); }
bool zeros(const pedals::EnvFilter& k) { return zeros(k.svf) && k.env == 0.0; }
bool zeros(const pedals::AutoFilter& k) { return zeros(k.svf); }
bool zeros(const pedals::Phaser& k) { return zeros(k.stage[0]) && zeros(k.stage[1]) && zeros(k.out); }
bool zeros(const pedals::Vibe& k) { return zeros(k.stage[0]) && zeros(k.stage[1]); }
bool zeros(const pedals::Tremolo&) { return true; }
bool zeros(const pedals::RingMod&) { return true; }
// The gain and the arming are left out because they only scale the input; `idle` carries them on
// through silence.
bool zeros(const pedals::Swell& k) { return k.env == 0.0; }
bool zeros(const pedals::Exciter& k) { return zeros(k.low1) && zeros(k.low2) && zeros(k.air); }
// The kinds with delay lines: their memories and both lines.
bool zeros(const pedals::Flanger&, const PedalCommon& com) { return com.lines_zero(); }
bool zeros(const pedals::Chorus&, const PedalCommon& com) { return com.lines_zero(); }
bool zeros(const pedals::Rotary& k, const PedalCommon& com) {
    return k.low1 == 0.0 && k.low2 == 0.0 && com.lines_zero();
}
bool zeros(const pedals::TapeEcho& k, const PedalCommon& com) { return zeros(k.tone) && zeros(k.dc) && com.lines_zero(); }
bool zeros(const pedals::Reverse& k, const PedalCommon& com) { return zeros(k.tone) && com.lines_zero(); }
bool zeros(const pedals::Cabinet& k, const PedalCommon& com) {
    for (const auto& side : k.sec)
        for (const Biquad& b : side)
            if (b.x1 != 0.0 || b.x2 != 0.0 || b.y1 != 0.0 || b.y2 != 0.0) return false;
    return com.lines_zero();
}
bool zeros(const pedals::Whammy&, const PedalCommon& com) { return com.shifters_zero(); }
bool zeros(const pedals::Resonator& k, const PedalCommon& com) { return zeros(k.tone) && com.lines_zero(); }
bool zeros(const pedals::Stutter&, const PedalCommon& com) { return com.lines_zero(); }
// Asks for the flag kept by check_aps instead of scanning the allpasses, since this question may
// come every block.
bool zeros(const pedals::Ice& k, const PedalCommon& com) {
    return zeros(k.out) && zeros(k.low) && com.shifters_zero() && com.aps_zero;
}
// Lets PedalState::silent ask all kinds in one way: those without delay lines come through here to
// the overloads above. Those must stay above this point, as ones declared later would not be found
// from inside the template.
template <class K>
bool zeros(const K& k, const PedalCommon&) {
    return zeros(k);
}

// A block of silence through a kind whose memories hold zeros: what its
// step moves on but the audio (the knobs, the LFOs, the swell's gain).
template <class K>
void idle(K&, Block& bl) {
    // Enough for kinds whose step has no phase or counter that moves in silence.
    bl.idle_knobs();
}
// The rate here and in the two like it repeats the one in the kind's own step. Both have to change
// together, or the LFO would stand elsewhere after a rest than after playing.
void idle(pedals::AutoFilter&, Block& bl) {
    bl.idle_lfo([](double a) { return 0.05 * std::pow(160.0, clamp01(a)); });
}
void idle(pedals::Phaser&, Block& bl) {
    bl.idle_lfo([](double a) { return 0.05 * std::pow(160.0, clamp01(a)); });
}
void idle(pedals::Vibe&, Block& bl) {
    bl.idle_lfo([](double a) { return 0.5 * std::pow(20.0, clamp01(a)); });
}
void idle(pedals::Tremolo&, Block& bl) {
    bl.idle_lfo([](double a) { return 0.5 * std::pow(2.0, 5.0 * clamp01(a)); });
}
void idle(pedals::Cabinet&, Block& bl) {
    bl.idle_knobs();
    bl.com.skip_zeros(bl.n);
}
void idle(pedals::Flanger&, Block& bl) {
    bl.idle_lfo([](double a) { return 0.03 * std::pow(400.0 / 3.0, clamp01(a)); });
    bl.com.skip_zeros(bl.n);
}
void idle(pedals::Chorus&, Block& bl) {
    bl.idle_lfo([](double a) { return 0.1 * std::pow(40.0, clamp01(a)); });
    bl.com.skip_zeros(bl.n);
}
void idle(pedals::TapeEcho&, Block& bl) {
    bl.idle_phase([&] { return 0.5 / bl.fs; });
}
// The length reads bl.sa at each call, after the knob's step, just as the audible path does.
void idle(pedals::Reverse&, Block& bl) {
    bl.idle_phase([&] { return 1.0 / (0.08 * std::pow(11.25, clamp01(bl.sa)) * bl.fs); });
}
void idle(pedals::Rotary&, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs;
    for (std::size_t i = 0; i < bl.n; ++i) {
        bl.knobs_step();
        const bool fast = bl.sa >= 0.5;
        com.horn_rate += ((fast ? 6.8 : 0.8) - com.horn_rate) / (0.7 * fs);
        com.drum_rate += ((fast ? 5.9 : 0.65) - com.drum_rate) / (3.0 * fs);
        com.horn_phase = frac(com.horn_phase + com.horn_rate / fs);
        com.drum_phase = frac(com.drum_phase + com.drum_rate / fs);
    }
    com.line[0].pos = (com.line[0].pos + bl.n) & com.line[0].mask;
}
void idle(pedals::Whammy&, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs;
    for (std::size_t i = 0; i < bl.n; ++i) {
        bl.knobs_step();
        const double interval = whammy_steps[step_index(bl.sa, 9)];
        const double det = (50.0 * bl.sb - 25.0) / 100.0;
        const double window = (0.03 + 0.09 * bl.sc) * fs;
        com.shift[0].skip(std::pow(2.0, (interval + det) / 12.0), window);
        com.shift[1].skip(std::pow(2.0, (interval - det) / 12.0), window);
    }
}
void idle(pedals::Resonator&, Block& bl) {
    bl.idle_knobs();
    bl.com.skip_zeros(bl.n);
}
void idle(pedals::Stutter& k, Block& bl) {
    PedalCommon& com = bl.com;
    for (std::size_t i = 0; i < bl.n; ++i) {
        bl.knobs_step();
        // The position moves one sample at a time before stutter_step, which measures a new slice
        // from it; skipping the whole block at once would place the slice's start wrongly. The
        // random draws also happen in the same order as when playing.
        com.skip_zeros(1);
        const double slice = stutter_step(k, com, bl.sa, bl.sb, bl.sc, bl.fs, bl.spb);
        if (k.repeating) stutter_move(k, bl.sc, slice);
    }
}
// Sample by sample while the knobs glide, because each change of b can shorten an allpass and so
// change where its position wraps.
void idle(pedals::Ice&, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs;
    std::size_t i = 0;
    for (; i < bl.n; ++i) {
        const bool still = bl.knobs_step();
        const double ratio = ice_ratio(bl.sa), window = ice_window(bl.sb, fs);
        for (int ch = 0; ch < 2; ++ch) {
            com.shift[ch].skip(ratio, window);
            for (int j = 0; j < 4; ++j) {
                Ap& ap = com.ap[ch][j];
                ice_length(ap, ch, j, bl.sb, fs);
                ap.skip(1);
            }
        }
        if (still) {
            ++i;
            break;
        }
    }
    if (i >= bl.n) return;
    // The knobs hold from here on: so do the ratio, the window and the lengths.
    const double ratio = ice_ratio(bl.sa), window = ice_window(bl.sb, fs);
    for (int ch = 0; ch < 2; ++ch) {
        for (std::size_t r = i; r < bl.n; ++r) com.shift[ch].skip(ratio, window);
        // With the length fixed, r single skips and one skip of r end at the same position. The
        // shifters' phase is a sum of rounded steps, so it still goes one by one above.
        for (Ap& ap : com.ap[ch]) ap.skip(bl.n - i);
    }
}
void idle(pedals::RingMod&, Block& bl) {
    PedalCommon& com = bl.com;
    const double fs = bl.fs;
    // No early end here: both phases go on moving after the knobs have settled.
    for (std::size_t i = 0; i < bl.n; ++i) {
        bl.knobs_step();
        com.q = frac(com.q + 0.3 / fs);
        com.p = frac(com.p + 30.0 * std::pow(100.0, clamp01(bl.sa)) * std::pow(2.0, bl.sb * std::sin(TAU * com.q)) / fs);
    }
}
void idle(pedals::Swell& k, Block& bl) {
    const double fs = bl.fs, k300 = bl.kf(300), k8 = bl.kf(8);
    for (std::size_t i = 0; i < bl.n; ++i) {
        const bool still = bl.knobs_step();
        const double a = bl.sa, b = bl.sb, c = bl.sc;
        // The loop may stop only when the knobs and all three values of the swell come out
        // unchanged, since then the next step has the same input and the same result.
        const pedals::Swell before = k;
        swell_step(k, 0.0, a, b, c, fs, k300, k8);
        // A step that changes nothing leaves every later one nothing to change.
        if (still && std::bit_cast<std::uint64_t>(k.env) == std::bit_cast<std::uint64_t>(before.env) &&
            std::bit_cast<std::uint64_t>(k.gain) == std::bit_cast<std::uint64_t>(before.gain) &&
            k.armed == before.armed)
            break;
    }
    flush(k.env);
}

// The memories of kind number `kind`, fresh; none for a number outside the list.
template <std::size_t... I>
pedals::State fresh(std::size_t kind, std::index_sequence<I...>) {
    // A table of makers, one per kind, indexed at run time because the variant needs its index at
    // compile time. Alternative 0 is the empty default, so kind 0 is alternative 1.
    static constexpr pedals::State (*make[])() = {
        []() -> pedals::State { return pedals::State(std::in_place_index<I + 1>); }...};
    return kind < sizeof...(I) ? make[kind]() : pedals::State{};
}

}  // namespace

// The variant's alternatives follow the kind numbers.
static_assert(std::is_same_v<std::variant_alternative_t<1 + static_cast<std::size_t>(PedalKind::Fuzz), pedals::State>,
                             pedals::Fuzz>);
// A kind added ahead of one of these three in the enum but not in the variant, or the other way
// round, stops the build here.
static_assert(std::is_same_v<std::variant_alternative_t<1 + static_cast<std::size_t>(PedalKind::Rotary), pedals::State>,
                             pedals::Rotary>);
static_assert(std::is_same_v<std::variant_alternative_t<1 + static_cast<std::size_t>(PedalKind::Exciter), pedals::State>,
                             pedals::Exciter>);

// A xorshift generator: a state of zero would stay zero for good, so rng has to start at something
// else. The top 53 bits divided by 2^53 give a value from 0 up to but not including 1, each exact
// in a double.
double PedalCommon::random() {
    std::uint64_t x = rng;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    rng = x;
    return static_cast<double>(x >> 11) / 9007199254740992.0;
}

// The order has to match line_at, since count_zeros compares entry ch with line_at(ch).
std::array<std::size_t, 4> PedalCommon::heads() const {
    return {line[0].pos, line[1].pos, shift[0].line.pos, shift[1].line.pos};
}

// Keeps for each line how many of its newest samples are zero, without scanning the whole line
// each block. With a run of 3, two pushed zeros make it 5; four pushed samples of which only the
// newest is zero make it 1. It never exceeds the line's size.
void PedalCommon::count_zeros(const std::array<std::size_t, 4>& before, std::size_t n) {
    for (std::size_t ch = 0; ch < 4; ++ch) {
        const Line& L = line_at(ch);
        const std::size_t size = L.size();
        // A block shorter than the line pushes fewer samples than it holds;
        // a longer one may have gone round it: then the whole line counts.
        const std::size_t pushed = n >= size ? size : ((L.pos - before[ch]) & L.mask);
        // A line the kind does not write keeps its count.
        if (pushed == 0) continue;
        std::size_t t = 0;
        while (t < pushed && L.samples[(L.pos - t) & L.mask] == 0.0f) ++t;
        zero_run[ch] = t == pushed ? std::min(zero_run[ch] + pushed, size) : t;
    }
}

// Gives the same result as pushing n zeros only if the lines hold nothing but zeros. The shifters'
// own lines are not moved here; Shifter::skip does that.
void PedalCommon::skip_zeros(std::size_t n) {
    for (Line& L : line) L.pos = (L.pos + n) & L.mask;
}

std::size_t PedalCommon::ap_size() const {
    std::size_t m = 0;
    for (const auto& side : ap)
        for (const Ap& a : side) m = std::max(m, a.samples.size());
    return m;
}

void PedalCommon::check_aps() {
    // The full scan is put off until the quiet count has reached the longest buffer's size, by
    // when zeros have gone round all of it.
    if (aps_zero || ap_quiet < ap_size()) return;
    for (const auto& side : ap)
        for (const Ap& a : side)
            if (std::any_of(a.samples.begin(), a.samples.end(), [](float v) { return v != 0.0f; })) {
                ap_quiet = 0;  // looked again after another allpass length
                return;
            }
    aps_zero = true;
}

// Every buffer is zero afterwards, so the counts are set to their full values to match; left as
// they were, the pedal would have to play a line's length of silence before it could rest.
void PedalCommon::clear_buffers() {
    for (std::size_t k = 0; k < 4; ++k) zero_run[k] = line_at(k).size();
    ap_quiet = ap_size();
    aps_zero = true;
    for (int c = 0; c < 2; ++c) {
        line[c].clear();
        shift[c].line.clear();
        shift[c].phase = 0.0;
        for (auto& a : ap[c]) std::fill(a.samples.begin(), a.samples.end(), 0.0f);
    }
}

PedalState PedalState::make(double sample_rate) {
    PedalState s;
    PedalCommon& c = s.common_;
    c.fs = sample_rate;
    // The longest reads need about 1.8 s, from the reverse and the stutter, so 2.1 s leaves room.
    // At 48 kHz that is 100800 samples, which the line rounds up to 131072.
    const double want = std::floor(sample_rate * 2.1);
    const std::size_t len = want > 4.0 ? static_cast<std::size_t>(want) : 4;
    for (int ch = 0; ch < 2; ++ch) {
        c.line[ch] = Line::make(len);
        c.shift[ch] = Shifter::make();
        const double ap = std::floor(0.06 * sample_rate);
        for (auto& a : c.ap[ch]) a = Ap::make(ap > 2.0 ? static_cast<std::size_t>(ap) : 2);
    }
    // New lines are already zero, so they count as such from the start. kind_ is still empty,
    // which makes the first block call `reset`.
    for (std::size_t k = 0; k < 4; ++k) c.zero_run[k] = c.line_at(k).size();
    c.ap_quiet = c.ap_size();
    return s;
}

// The smoothed knobs start at the pedal's values, so a new kind does not glide in from the old
// one's settings. The LFO phases p and q are not touched and run on.
void PedalState::reset(const Pedal& p) {
    common_.clear_buffers();
    memories_ = fresh(static_cast<std::size_t>(p.kind), std::make_index_sequence<pedal_kind_count>{});
    sa_ = p.a;
    sb_ = p.b;
    sc_ = p.c;
    kind_ = p.kind;
}

// The pedals work in series on the same two buffers, each fed with the output of the one before.
// State i belongs to place i on the board; where the two counts differ, the surplus is left alone.
void process_board(const std::vector<Pedal>& board, PedalState* states, std::size_t state_count, float* left,
                   float* right, std::size_t n, float amount, double tempo) {
    const std::size_t count = std::min(board.size(), state_count);
    for (std::size_t i = 0; i < count; ++i) states[i].process(board[i], left, right, n, amount, tempo);
}

// Tells whether a block of silence would come out as silence, so that `rest` can take the place of
// `process`. It looks only at the state: that the input is silent is for the caller to know. An
// unmade state or a pedal that is off passes its input, hence true; after a change of kind the
// memories belong to another pedal, hence false.
bool PedalState::silent(const Pedal& pedal) const {
    if (common_.line[0].samples.empty() || !pedal.on) return true;
    if (!kind_ || *kind_ != pedal.kind) return false;
    return std::visit([this](const auto& memories) { return zeros(memories, common_); }, memories_);
}

// Stands in for `process` on silent input when `silent` holds, and leaves the state as that would
// have. The steps and their order mirror `process`, so a change to one belongs in the other.
void PedalState::rest(const Pedal& pedal, std::size_t n, double tempo) {
    PedalCommon& com = common_;
    if (com.line[0].samples.empty()) return;
    if (!kind_ || *kind_ != pedal.kind) reset(pedal);
    if (!pedal.on) return;

    const double fs = com.fs;
    if (!std::isfinite(tempo)) tempo = 120.0;
    const double s = 1.0 - std::exp(-1.0 / (0.03 * fs));
    const double spb = 60.0 / std::max(tempo, 20.0);
    // Taken from the knob as set, not the smoothed one, so a synced LFO changes its division at
    // once and does not pass through the ones between.
    const double div = sync_division(pedal.a).beats;
    if (auto* cab = std::get_if<pedals::Cabinet>(&memories_)) follow(*cab, sa_, sb_, fs);
    if (n == 0) return;
    const double ta = pedal.a, tb = pedal.b, tc = pedal.c;
    Block block{com, pedal, beat, nullptr, nullptr, n, fs, tempo, 0.0, s, spb, div, ta, tb, tc, sa_, sb_, sc_};
    std::visit([&block](auto& memories) { idle(memories, block); }, memories_);

    // A smoothed knob that stopped being a number would stay so, since each step adds to it;
    // starting again from the target ends that at the block's edge.
    if (!std::isfinite(sa_)) sa_ = ta;
    if (!std::isfinite(sb_)) sb_ = tb;
    if (!std::isfinite(sc_)) sc_ = tc;
}

void PedalState::process(const Pedal& pedal, float* left, float* right, std::size_t n, float amount, double tempo) {
    PedalCommon& com = common_;
    if (com.line[0].samples.empty()) return;  // a state that was never made passes the block
    if (!kind_ || *kind_ != pedal.kind) reset(pedal);
    if (!pedal.on) return;

    const double fs = com.fs;
    if (!std::isfinite(tempo)) tempo = 120.0;
    double m = static_cast<double>(pedal.mix) * static_cast<double>(amount);
    // Written so that a mix that is not a number fails the first comparison and becomes 0, which
    // leaves the dry signal.
    m = m > 0.0 ? (m < 1.0 ? m : 1.0) : 0.0;
    // The knobs glide with a time constant of 30 ms: at 48 kHz each sample covers about 0.07 % of
    // the remaining distance.
    const double s = 1.0 - std::exp(-1.0 / (0.03 * fs));
    // 120 bpm gives 0.5 s a beat. The floor of 20 bpm limits it to 3 s and keeps a tempo of zero
    // or below out of the division.
    const double spb = 60.0 / std::max(tempo, 20.0);
    const double div = sync_division(pedal.a).beats;

    if (auto* cab = std::get_if<pedals::Cabinet>(&memories_)) follow(*cab, sa_, sb_, fs);
    if (n == 0) return;

    const double ta = pedal.a, tb = pedal.b, tc = pedal.c;
    Block block{com, pedal, beat, left, right, n, fs, tempo, m, s, spb, div, ta, tb, tc, sa_, sb_, sc_};
    // Taken before the samples run: count_zeros finds how many samples each line took from the
    // difference in position.
    const std::array<std::size_t, 4> before = com.heads();
    std::visit([&block](auto& memories) { run(memories, block); }, memories_);
    com.count_zeros(before, n);

    if (!std::isfinite(sa_)) sa_ = ta;
    if (!std::isfinite(sb_)) sb_ = tb;
    if (!std::isfinite(sc_)) sc_ = tc;
}

}  // namespace synthfx
