// The voice section against a plain model of its laws, written here apart
// from the code under test: oscillators (saw, pulse, triangle, sine,
// hypersaw), hard sync, FM from oscillator 1 and from the operator, ring,
// sub and noise, unison detune and pan, glide, the character section, the
// four envelopes, both LFOs with their fades, the side chain, the matrix and
// the macro links, drive and the two filters (low-pass, high-pass, band-pass
// and ladder, serial and parallel). A note is started by the state itself;
// the model takes the voices from there and renders the same blocks, and the
// summed voices of the state (before the output stage) must agree sample by
// sample, at the sample rate and oversampled, in the exact and the fast build.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/midi.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/voice.hpp"

namespace voice_law {

using synth::FilterMode;
using synth::FmTarget;
using synth::LfoShape;
using synth::SynthParams;
using synth::Wave;
using modmatrix::Dst;
using modmatrix::Src;

constexpr double PI = std::numbers::pi;

// Truncation goes towards zero, so a negative input keeps its sign: frac(-0.25) is -0.25. That is
// enough for phases that only move forward; anything that can go below zero needs wrap.
double frac(double x) { return x - std::trunc(x); }
// Brings a phase of either sign back into one cycle, so -0.25 becomes 0.75. Phase modulation and
// the shifted edge of the pulse both produce negative values.
double wrap(double x) {
    const double f = frac(x);
    return f < 0 ? f + 1 : f;
}
// Must match the state's generator bit for bit, since noise, jitter, drift and the random LFO
// values all come from it. A state of zero would stay zero for good.
std::uint64_t xorshift(std::uint64_t x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}
// Keeps the top 53 bits, which a double holds exactly, so the result lies in [0, 1) and never
// reaches 1.
double unit(std::uint64_t x) { return static_cast<double>(x >> 11) * 0x1p-53; }

// ----------------------------------------------------------------- oscillator

double blep(double p, double dt) {
    // Just after the jump the correction rises from -1 to 0 within one step. For a saw at p = 0.05
    // with dt = 0.1, t is 0.5 and the result -0.25, which lifts the raw -0.9 to -0.65.
    if (p < dt) {
        const double t = p / dt;
        return 2 * t - t * t - 1;
    }
    // Just before the jump t runs from -1 to 0 and the correction climbs from 0 to 1, the mirror
    // of the branch above.
    if (p > 1 - dt) {
        const double t = (p - 1) / dt;
        return t * t + 2 * t + 1;
    }
    return 0;
}

// One oscillator step. The last field is the share of a step that has passed since the wrap, which
// hard sync needs to place the slave between two samples; it is 0 when nothing wrapped.
struct Tick {
    double sample;
    bool wrapped;
    double frac;
};

// Reads the sample at the current phase and advances afterwards. The offset moves only the point
// that is read, never the stored phase, so FM does not disturb the pitch or the moment of the
// sync.
Tick tick(std::array<double, 7>& ph, Wave wave, double inc, double pw, double spread, double offset) {
    if (wave == Wave::Hypersaw) {
        // Relative detuning of the seven saws at full spread; the first then runs at about 0.89
        // times the pitch. The middle entry is 0, so the fourth saw keeps the exact pitch and can
        // serve as the sync master.
        static constexpr double c[7] = {-0.11002313, -0.06288439, -0.01952356, 0, 0.01991221, 0.06216538, 0.10745242};
        Tick t{0, false, 0};
        for (int k = 0; k < 7; ++k) {
            const double ik = (spread * c[k] + 1) * inc;
            t.sample += (2 * ph[k] - 1) - blep(ph[k], ik);
            ph[k] = frac(ph[k] + ik);
            // Only the centre saw reports a wrap. After an advance its phase is below inc just
            // when it has passed 1. The partial sum is carried over, because the saws after it
            // still have to be added.
            if (k == 3 && ph[k] < inc) t = {t.sample, true, ph[k] / inc};
        }
        t.sample *= 0.3;
        return t;
    }
    const double q = wrap(ph[0] + offset);
    double s = 0;
    switch (wave) {
        case Wave::Saw: s = (2 * q - 1) - blep(q, inc); break;
        case Wave::Pulse: {
            const double w = std::clamp(pw, 0.05, 0.95);
            // The rising edge at 0 gets the correction with a plus and the falling edge at w with
            // a minus, taken at a phase shifted so that the edge sits at 0. At q = 0 this gives 1
            // - 1 = 0, the middle of the jump.
            s = (q < w ? 1.0 : -1.0) + blep(q, inc) - blep(wrap(q - w), inc);
            break;
        }
        // Runs from -1 at q = 0 through 0 at 0.25 to 1 at 0.5 and back. It has no jump, so it gets
        // no correction.
        case Wave::Triangle: s = 1 - 2 * std::abs(2 * q - 1); break;
        case Wave::Sine: s = std::sin(2 * PI * q); break;
        default: ADD_FAILURE() << "the model plays no wavetable"; break;
    }
    // The increment is capped at 0.45, so one step can wrap at most once. From 0.95 with inc 0.1
    // the phase becomes 0.05, and half a step has passed since the wrap.
    const double n = ph[0] + inc;
    ph[0] = n - std::trunc(n);
    return n >= 1 ? Tick{s, true, ph[0] / inc} : Tick{s, false, 0};
}

// ----------------------------------------------------------------- filter

struct Svf {
    // The memories of the two integrators, carried from sample to sample. They must see every
    // sample exactly once and in order.
    double ic1 = 0, ic2 = 0;
    void run(double g, double k, double u, double& band, double& low) {
        // Solves the feedback loop of the trapezoidal state-variable filter in closed form, so
        // band and low belong to the current input and need no delay in the loop.
        const double a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
        const double e = u - ic2;
        band = a1 * ic1 + a2 * e;
        low = ic2 + a2 * ic1 + a3 * e;
        // The trapezoidal update needs the new outputs and the old state together, so it comes
        // after both outputs are known.
        ic1 = 2 * band - ic1;
        ic2 = 2 * low - ic2;
    }
};

// State for one channel of one filter. The 24 dB low-pass uses both sections, the other
// state-variable modes only the first, and the ladder its own four poles.
struct Filter {
    Svf a, b;
    std::array<double, 4> pole{};
    double run(FilterMode m, double x, double cut, double res, double rate) {
        const double r = std::clamp(res, 0.0, 1.0);
        // The tangent makes the digital cutoff land on the wanted frequency. It stays finite and
        // positive because the callers hold the cutoff at or below 0.45 times the rate.
        const double g = std::tan(PI * cut / rate);
        // Damping falls from 2 without resonance to 0.03 at full resonance, so it never reaches
        // zero, where the filter would ring on for ever.
        const double k = 2 - 1.97 * r;
        double band, low, band2, low2;
        switch (m) {
            case FilterMode::Lp24:
                // The first section takes only part of the resonance: at full resonance its
                // damping is 0.818 while the second one's is 0.03, so one section makes the peak.
                a.run(g, 2 - 0.6 * (2 - k), x, band, low);
                b.run(g, k, low, band2, low2);
                return low2;
            case FilterMode::Lp12: a.run(g, k, x, band, low); return low;
            case FilterMode::Bp: a.run(g, k, x, band, low); return band;
            case FilterMode::Hp: a.run(g, k, x, band, low); return x - k * band - low;
            case FilterMode::Ladder: {
                const double c = 1 - std::exp(-2 * PI * cut / rate), h = 4.1 * r;
                // The feedback is the last pole from the previous sample, since the poles are only
                // updated below. Both tanh calls keep the loop bounded at high resonance.
                const double u = std::tanh((1 + 0.4 * r) * x - h * std::tanh(pole[3]));
                // Each pole is fed by the value its neighbour has just been given, so the order of
                // these four lines is part of the law.
                pole[0] += c * (u - pole[0]);
                pole[1] += c * (pole[0] - pole[1]);
                pole[2] += c * (pole[1] - pole[2]);
                pole[3] += c * (pole[2] - pole[3]);
                // The output gain rises with the resonance, from 1 without any to 2.23 at full (h
                // = 4.1).
                return (1 + 0.3 * h) * pole[3];
            }
            default: ADD_FAILURE() << "the model has no such filter"; return 0;
        }
    }
};

// ----------------------------------------------------------------- envelopes

double coef(double rate, double k, double t) { return 1 - std::exp(-1 / (rate * std::max(k * t, 0.0005))); }

// Stages are 0 attack, 1 decay and sustain, 2 release and 3 ended. Nothing here moves to stage 2:
// the model gets no note-offs, so a release can only come in with a voice that is taken over.
void adsr(double& level, int& stage, const synth::Adsr& e, double rate, double k) {
    switch (stage) {
        case 0:
            // Aims at 1.25 rather than 1, so that the curve crosses 1 in finite time. From zero it
            // needs ln 5 time constants of 0.75 a, about 1.21 times the attack setting. The floor
            // in coef keeps a zero attack from dividing by zero.
            level += coef(rate, k, 0.75 * e.a) * (1.25 - level);
            if (level >= 1) level = 1, stage = 1;
            break;
        // Sustain needs no stage of its own: the level keeps closing in on e.s and stays there.
        case 1: level += coef(rate, k, 0.25 * e.d) * (e.s - level); break;
        case 2:
            level += coef(rate, k, 0.25 * e.r) * (0 - level);
            // An exponential never reaches zero, so the release is cut off at 1e-5. Stage 3 of the
            // amplitude envelope is what takes the voice out of the sum.
            if (level < 1e-5) level = 0, stage = 3;
            break;
        default: break;
    }
}

// Maps 0 to 0 and 1 to 1 for every curve. At x = 0.5, c = 0.5 gives 0.875 (fast at first) and c =
// -0.5 gives 0.125 (slow at first). x must not exceed 1, which the callers test before they call.
double bend_shape(double x, double c) {
    if (c > 0) return 1 - std::pow(1 - x, 1 + 4 * c);
    if (c < 0) return std::pow(x, 1 - 4 * c);
    return x;
}

// ----------------------------------------------------------------- the model

struct Voice {
    std::uint8_t note;
    double vel, pitch, time, random;
    // Phases by oscillator, unison voice and saw. The plain waves use only the first of the seven.
    std::array<std::array<std::array<double, 7>, 8>, 3> ph;
    double sub_phase;
    std::uint64_t rng;
    std::array<double, 8> op_phase, op_out;
    double jitter, jitter_target;
    std::uint32_t jitter_count;
    double vary_pitch, vary_cutoff, vary_time;
    double fenv, aenv, openv;
    int fstage, astage, ostage;
    double mtime, menv, mrelease;
    int mstage;
    // One filter per channel, for the first and the second filter. They start at zero instead of
    // being copied, so the model has to be built before the state renders its first block.
    std::array<Filter, 2> f1, f2;

    // Stages are 0 delay, 1 attack, 2 hold, 3 decay, 4 sustain, 5 release and 6 ended. The clock
    // counts from the start of the stage and is advanced before the test. One call runs one stage,
    // so even a delay of zero uses up a sample.
    void mod_env(const synth::ModEnv& m, double rate) {
        mtime += 1 / rate;
        const double c = std::clamp<double>(m.curve, -1, 1);
        // The floor of 0.1 ms avoids a division by zero when a time is set to 0.
        auto x_of = [&](float t) { return mtime / std::max<double>(t, 0.0001); };
        switch (mstage) {
            case 0:
                if (mtime >= m.delay) mstage = 1, mtime = 0;
                break;
            case 1:
                if (x_of(m.a) >= 1) mstage = 2, mtime = 0, menv = 1;
                else menv = bend_shape(x_of(m.a), c);
                break;
            case 2:
                menv = 1;
                if (mtime >= m.hold) mstage = 3, mtime = 0;
                break;
            case 3:
                if (x_of(m.d) >= 1) menv = m.s, mstage = 4;
                else menv = 1 - (1 - m.s) * bend_shape(x_of(m.d), c);
                break;
            case 4: menv = m.s; break;
            case 5:
                // Falls from the level stored at the release, not from the sustain level, so a
                // note let go during its attack does not jump.
                if (x_of(m.r) >= 1) menv = 0, mstage = 6;
                else menv = mrelease * (1 - bend_shape(x_of(m.r), c));
                break;
            default: menv = 0; break;
        }
    }
};

// Copies everything that decides the voice's future: phases, generator state, envelope levels and
// stages. Value initialisation leaves the filters silent.
Voice take(const synth::Voice& v) {
    Voice m{};
    m.note = v.note;
    m.vel = v.velocity;
    m.pitch = v.pitch;
    m.time = v.note_time;
    m.random = v.note_random;
    for (int k = 0; k < 3; ++k)
        for (int u = 0; u < 8; ++u) m.ph[k][u] = v.oscs[k][u].phase;
    m.sub_phase = v.sub_phase;
    m.rng = v.noise_rng;
    for (int u = 0; u < 8; ++u) m.op_phase[u] = v.fm_phase[u], m.op_out[u] = v.fm_out[u];
    m.jitter = v.jitter;
    m.jitter_target = v.jitter_target;
    m.jitter_count = v.jitter_count;
    m.vary_pitch = v.vary_pitch;
    m.vary_cutoff = v.vary_cutoff;
    m.vary_time = v.vary_time;
    m.fenv = v.fenv_level, m.aenv = v.aenv_level, m.openv = v.openv_level;
    m.fstage = v.fenv_stage, m.astage = v.aenv_stage, m.ostage = v.openv_stage;
    m.mtime = v.menv_time, m.menv = v.menv_level, m.mrelease = v.menv_release_level, m.mstage = v.menv_stage;
    return m;
}

// Every shape spans -1 to 1. The default branch returns the held random value, which the caller
// renews when the phase wraps.
double lfo(LfoShape s, double ph, double held) {
    switch (s) {
        case LfoShape::Sine: return std::sin(2 * PI * ph);
        case LfoShape::Triangle: return 1 - 4 * std::abs(ph - 0.5);
        case LfoShape::Saw: return 2 * ph - 1;
        case LfoShape::Square: return ph < 0.5 ? 1 : -1;
        default: return held;
    }
}

struct Model {
    std::vector<Voice> voices;
    std::uint64_t rand_state = 0, note_counter = 0;
    double drift_phase = 0, drift_speed = 0, lfo1_phase = 0, lfo2_phase = 0, lfo1_held = 0, lfo2_held = 0;
    double cutoff_log2 = 0, bend = 0, wheel = 0, pressure = 0, brightness = 0, bend_amount = 0, sc_level = 0;

    // Has to run after the starting events and before the first render. The list of voices is
    // fixed from then on; a voice that ends is skipped, not removed.
    explicit Model(const synth::SynthState& st) {
        for (const synth::Voice& v : st.voices)
            if (v.sounding()) voices.push_back(take(v));
        rand_state = st.rand_state;
        note_counter = st.note_counter;
        drift_phase = st.drift_phase;
        drift_speed = st.drift_speed;
        lfo1_phase = st.lfo1_phase;
        lfo2_phase = st.lfo2_phase;
        lfo1_held = st.lfo1_random;
        lfo2_held = st.lfo2_random;
        cutoff_log2 = st.cutoff_log2;
        bend = st.bend;
        wheel = st.mod_wheel;
        pressure = st.pressure;
        brightness = st.brightness;
        bend_amount = st.bend_amount;
        sc_level = st.sc_level;
    }

    // One block of n frames without events (the patch uses no tempo sync, no
    // global destination and no controller-3 override); the voices' sum at
    // the voice rate goes to out_l and out_r.
    void block(const SynthParams& p, double sr, std::size_t frames, const std::vector<float>* key,
               std::vector<double>& out_l, std::vector<double>& out_r) {
        // Quality 0 runs at the sample rate, 2 at four times that and any other value at twice.
        // All times and increments of the voices below use the raised rate R.
        const int F = p.quality == 0 ? 1 : p.quality == 2 ? 4 : 2;
        const double R = sr * F;
        const std::size_t n = frames * F;
        out_l.assign(n, 0);
        out_r.assign(n, 0);

        // Side chain, per frame.
        std::vector<double> levels(frames);
        // A setting of -96 dB or less counts as fully off; 6 dB gives a factor of about 2.
        const double kg = p.sc.gain <= -96 ? 0 : std::pow(10.0, p.sc.gain / 20.0);
        const double att = std::exp(-1 / (std::max<double>(p.sc.attack, 0.1) * 0.001 * sr));
        const double rel = std::exp(-1 / (std::max<double>(p.sc.release, 1) * 0.001 * sr));
        for (std::size_t i = 0; i < frames; ++i) {
            const double x = key ? std::min(kg * std::abs((*key)[i]), 1.0) : 0;
            // att and rel are the shares kept per frame, hence the 1 - x. A rising key uses the
            // attack and a falling one the release. The follower runs at the sample rate, not at
            // R.
            sc_level += (x - sc_level) * (1 - (x > sc_level ? att : rel));
            levels[i] = sc_level;
        }

        // Macros: knob values as sources, link sums on the voice destinations.
        std::array<double, 4> macro{};
        // Indexed by the number of the destination. The link sums stay constant over the block,
        // and every voice starts its own sums from them.
        std::array<double, 33> sums{};
        for (std::size_t k = 0; k < 4; ++k)
            macro[k] = k < p.macros.size() ? std::clamp<double>(p.macros[k].value, 0, 1) : 0;
        for (const auto& m : p.macros)
            for (const auto& l : m.links)
                if (int(l.dst) < 29) sums[std::size_t(l.dst)] += l.amount * double(m.value);

        const double rate1 = std::clamp<double>(p.lfo1.rate, 0.005, 200), rate2 = std::clamp<double>(p.lfo2.rate, 0.005, 200);
        const int U = std::clamp<int>(p.unison, 1, 8);
        const double target = std::log2(std::max<double>(p.cutoff, 1));
        // A value that is not finite means no cutoff has been set yet. It then starts on the
        // target, so the first note does not sweep.
        if (!std::isfinite(cutoff_log2)) cutoff_log2 = target;

        for (std::size_t i = 0; i < n; ++i) {
            // One draw per oversampled frame, shared by all voices and made before anything else
            // uses it. An extra or missing draw would shift every later random value.
            rand_state = xorshift(rand_state);
            // Changes the drift speed about once in 40000 frames. The wobble then runs between
            // 0.35 and 0.95 Hz.
            if (std::uint32_t(rand_state >> 40) % 40000 == 0) drift_speed = unit(rand_state);
            drift_phase = frac(drift_phase + (0.35 + 0.6 * drift_speed) / R);
            const double wobble_src = std::sin(2 * PI * drift_phase);
            const double old1 = lfo1_phase, old2 = lfo2_phase;
            lfo1_phase = frac(lfo1_phase + rate1 / R);
            lfo2_phase = frac(lfo2_phase + rate2 / R);
            const std::uint64_t t = rand_state & 0xFFFF;
            // A phase lower than before means the LFO wrapped, and only then is a new value taken.
            // The remainder 0 to 2000 becomes -1 to 1 in steps of 0.001. Since i restarts with
            // each block, the model must be given the same block lengths as the state.
            if (lfo1_phase < old1) lfo1_held = double((i + t + note_counter * 0x9E3779B1ull) % 2001) / 1000 - 1;
            // The added 977 gives the second LFO a different value when both wrap in the same
            // frame.
            if (lfo2_phase < old2) lfo2_held = double((i + t + note_counter * 0x9E3779B1ull + 977) % 2001) / 1000 - 1;
            const double l1 = lfo(p.lfo1.shape, lfo1_phase, lfo1_held), l2 = lfo(p.lfo2.shape, lfo2_phase, lfo2_held);
            const double sc = levels[i / F];
            const double duck = std::max(1 - sc * std::clamp<double>(p.sc.duck, 0, 1), 0.0);
            // Smooths the cutoff in octaves with a time constant of 4 ms, once per frame and not
            // per voice.
            cutoff_log2 += (target - cutoff_log2) * (1 - std::exp(-1 / (R * 0.004)));

            for (Voice& v : voices) {
                if (v.astage == 3) continue;
                v.time += 1 / R;
                // Without glide the factor is 1 and the pitch jumps to the note at once; with
                // glide it closes in exponentially.
                v.pitch += (p.glide > 0 ? 1 - std::exp(-1 / (R * p.glide)) : 1) * (v.note - v.pitch);
                double jt = 0;
                if (p.character.jitter > 0) {
                    if (v.jitter_count == 0) {
                        v.rng = xorshift(v.rng);
                        // A single draw sets both the new target and how long it holds: u = 0
                        // gives the lowest target for 0.04 s, u near 1 the highest for almost 0.14
                        // s. The generator is shared with the noise below, so this draw has to
                        // come first.
                        const double u = unit(v.rng);
                        v.jitter_target = (2 * u - 1) * p.character.jitter * 0.4;
                        v.jitter_count = std::uint32_t(std::floor(R * (0.1 * u + 0.04)));
                    }
                    --v.jitter_count;
                    jt = v.jitter_target;
                }
                v.jitter += (jt - v.jitter) / (0.035 * R);
                const double k = 1 + v.vary_time * p.character.vary * 0.25;
                adsr(v.fenv, v.fstage, p.fenv, R, k);
                adsr(v.aenv, v.astage, p.aenv, R, k);
                v.mod_env(p.menv, R);
                // The amplitude envelope may have ended in this very sample; the voice then adds
                // nothing more.
                if (v.astage == 3) continue;
                const double fade1 = p.lfo1.fade > 0 ? std::min(v.time / p.lfo1.fade, 1.0) : 1;
                const double fade2 = p.lfo2.fade > 0 ? std::min(v.time / p.lfo2.fade, 1.0) : 1;
                // The operator's envelope stands still while the operator is off, and the time
                // variation does not apply to it (k = 1).
                if (p.fm_op.on) adsr(v.openv, v.ostage, p.fm_op.env, R, 1);

                // A fresh copy for each voice and sample, so the routes of one voice do not leak
                // into the next.
                std::array<double, 33> d = sums;
                // Indexed by the number of the Src value, so the order must follow that enum. The
                // key source is 0 at note 60 and 0.2 at note 72.
                const double src[18] = {0,      l1 * fade1, l2 * fade2,  v.menv,   v.fenv,   v.aenv,
                                        v.vel,  (v.note - 60) / 60.0,    wheel,    pressure, brightness,
                                        bend_amount, macro[0], macro[1], macro[2], macro[3], v.random, sc};
                for (const auto& s : p.matrix) {
                    const int dst = int(s.dst);
                    if (!s.on || s.src == Src::None || dst < 1 || dst > 28 || s.amount == 0) continue;
                    // Routes to the same destination add up. The via source scales the route:
                    // amount 0.3, source 0.5 and via 0.5 add 0.075.
                    d[dst] += s.amount * src[int(s.src)] * (s.via != Src::None ? src[int(s.via)] : 1.0);
                }
                auto D = [&](Dst x) { return d[std::size_t(x)]; };

                const double index = p.fm_op.on ? v.openv * std::max<double>(p.fm_op.amount + D(Dst::FmOp), 0) * 1.5 *
                                                      ((1 - p.fm_op.vel) + v.vel * p.fm_op.vel)
                                                : 0;
                const double lv1 = std::clamp<double>(p.osc1.level + D(Dst::Osc1Level), 0, 1.5);
                const double lv2 = std::clamp<double>(p.osc2.level + D(Dst::Osc2Level), 0, 1.5);
                const double lv3 = std::clamp<double>(p.osc3.level + D(Dst::Osc3Level), 0, 1.5);
                const double w = 0.4 * (l1 * fade1 * p.lfo1.pw + l2 * fade2 * p.lfo2.pw);
                const double pw1 = std::clamp(p.osc1.pw + w + 0.45 * D(Dst::Osc1Pw), 0.05, 0.95);
                const double pw2 = std::clamp(p.osc2.pw + w + 0.45 * D(Dst::Osc2Pw), 0.05, 0.95);
                const double pw3 = std::clamp(p.osc3.pw + w + 0.45 * D(Dst::Osc3Pw), 0.05, 0.95);
                const double hyper = std::clamp<double>(p.hyper + D(Dst::Hyper), 0, 1);
                const double ring = std::clamp<double>(p.ring + D(Dst::Ring), 0, 1);
                const double detune = std::clamp<double>(p.detune + D(Dst::Detune), 0, 1);
                const double fmd = std::max<double>(p.fm + sc * p.sc.fm + D(Dst::Fm), 0);
                // Fully up, the wheel adds half a semitone of vibrato from the first LFO, under
                // the same fade.
                const double lfo_pitch = fade1 * l1 * (p.lfo1.pitch + 0.5 * wheel) + fade2 * l2 * p.lfo2.pitch;
                const double P = v.pitch + bend + lfo_pitch + sc * p.sc.pitch + v.jitter +
                                 wobble_src * p.character.wobble * 0.3 + v.vary_pitch * p.character.drift * 0.12 +
                                 24 * D(Dst::Pitch);
                const double P1 = P + p.osc1.semi + p.osc1.fine / 100.0 + 24 * D(Dst::Osc1Pitch);
                const double P2 = P + p.osc2.semi + p.osc2.fine / 100.0 + 24 * D(Dst::Osc2Pitch);
                const double P3 = P + p.osc3.semi + p.osc3.fine / 100.0 + 24 * D(Dst::Osc3Pitch);
                // A target that names a single oscillator silences the other path; any other
                // target feeds both.
                const double A = p.fm_op.target != FmTarget::Osc2 ? 1 : 0, B = p.fm_op.target != FmTarget::Osc1 ? 1 : 0;
                auto inc = [&](double pitch) { return std::min(440 * std::pow(2.0, (pitch - 69) / 12) / R, 0.45); };

                double sum[2] = {0, 0};
                for (int u = 0; u < U; ++u) {
                    const double x = U > 1 ? 2.0 * u / (U - 1) - 1 : 0;
                    // Spreads the unison voices evenly in semitones: three voices at detune 0.3
                    // lie at -0.15, 0 and 0.15. A single voice has x = 0 and stays in tune.
                    const double dt = detune * x * 0.5;
                    double op = 0;
                    // At index 0 the operator does not run at all, so its phase waits where it
                    // was.
                    if (index > 0) {
                        const double ratio = std::clamp<double>(p.fm_op.ratio, 0.05, 32) * std::pow(2.0, p.fm_op.fine / 1200.0);
                        const double f = 440 * std::pow(2.0, (P + dt - 69) / 12) * ratio;
                        // The feedback uses the operator's own previous output, stored before it
                        // is scaled by the index. Its strength therefore does not depend on the
                        // modulation depth.
                        const double o = std::sin(2 * PI * (v.op_phase[u] + v.op_out[u] * p.fm_op.feedback * 0.35));
                        v.op_out[u] = o;
                        v.op_phase[u] = frac(v.op_phase[u] + std::min(f / R, 0.49));
                        op = o * index;
                    }
                    const double c1 = inc(P1 + dt), c2 = inc(P2 + dt), c3 = inc(P3 + dt);
                    const Tick s1 = tick(v.ph[0][u], p.osc1.wave, c1, pw1, hyper, A * op);
                    // Must come before the second oscillator's tick. Its phase is set to what it
                    // would have covered since the master's wrap: c2 = 0.02 and half a step give
                    // 0.01. Only the first phase is reset, so a hypersaw slave keeps its other
                    // six.
                    if (p.sync && s1.wrapped) v.ph[1][u][0] = c2 * s1.frac;
                    const Tick s2 = tick(v.ph[1][u], p.osc2.wave, c2, pw2, hyper, fmd * s1.sample * 0.5 + B * op);
                    double val = lv1 * s1.sample + lv2 * s2.sample + ring * s1.sample * s2.sample;
                    // The third oscillator advances only while it can be heard; at level 0 its
                    // phase stands still.
                    if (lv3 > 0) val += lv3 * tick(v.ph[2][u], p.osc3.wave, c3, pw3, hyper, 0).sample;
                    // Sub and noise are made once per voice, not per unison copy. The noise draw
                    // happens even at noise level 0, which keeps the generator in step.
                    if (u == 0) {
                        v.rng = xorshift(v.rng);
                        const double q = unit(v.rng);
                        const double sub = std::clamp<double>(p.sub + D(Dst::Sub), 0, 1);
                        const double noise = std::clamp<double>(p.noise + D(Dst::Noise), 0, 1);
                        // Half the first oscillator's increment puts the sub an octave below it.
                        // With unison this is the copy with x = -1, the lowest in pitch.
                        v.sub_phase = frac(v.sub_phase + 0.5 * c1);
                        val += 0.7 * (v.sub_phase < 0.5 ? sub : -sub) + 0.5 * noise * (2 * q - 1);
                    }
                    const double pan = std::clamp(x * p.spread + D(Dst::Pan), -1.0, 1.0);
                    // The side a voice leans to stays at full level and only the other one falls:
                    // pan 0.5 gives 0.5 left and 1 right. Dividing by the square root of the count
                    // keeps the loudness of unison steady.
                    sum[0] += val * std::min(1 - pan, 1.0) / std::sqrt(double(U));
                    sum[1] += val * std::min(1 + pan, 1.0) / std::sqrt(double(U));
                }

                double out[2];
                for (int ch = 0; ch < 2; ++ch) {
                    // All terms are octaves on top of the smoothed cutoff. Both channels get the
                    // same result; only their filter memories differ.
                    const double oct = fade1 * l1 * p.lfo1.cutoff + fade2 * l2 * p.lfo2.cutoff +
                                       v.fenv * (p.env_amt + 6 * D(Dst::FilterEnv)) * ((1 - p.vel_filter) + v.vel * p.vel_filter) +
                                       sc * p.sc.cutoff + p.key_track * (v.pitch - 60) / 12 + 6 * D(Dst::Cutoff) +
                                       0.3 * p.character.vary * v.vary_cutoff;
                    const double cut1 = std::clamp(std::pow(2.0, cutoff_log2 + oct), 20.0, 0.45 * R);
                    const double res1 = std::clamp<double>(p.reso + D(Dst::Reso), 0, 1);
                    const double gd = 1 + 6 * std::clamp<double>(p.drive + D(Dst::Drive), 0, 1);
                    // Dividing by tanh(gd) evens out the level as the drive rises. Without drive
                    // gd is 1, and a sum of 1 gives tanh(0.5) / tanh(1), about 0.61.
                    const double y = std::tanh(0.5 * gd * sum[ch]) / std::max(std::tanh(gd), 0.25);
                    const double o1 = v.f1[ch].run(p.mode, y, cut1, res1, R);
                    out[ch] = o1;
                    if (p.filter2.on) {
                        // The second filter takes its cutoff straight from the patch, without the
                        // 4 ms smoothing, the LFOs or the side chain.
                        const double cut2 = std::clamp(
                            std::max<double>(p.filter2.cutoff, 1) *
                                std::pow(2.0, 6 * D(Dst::Cutoff2) + v.fenv * p.filter2.env +
                                                  (v.pitch - 60) / 12 * p.filter2.key + 0.3 * p.character.vary * v.vary_cutoff),
                            20.0, 0.45 * R);
                        const double res2 = std::clamp<double>(p.filter2.reso + D(Dst::Reso2), 0, 1);
                        const double g2 = 1 + 6 * std::clamp<double>(p.filter2.drive, 0, 1);
                        // In parallel both filters hear the driven signal and their outputs are
                        // averaged; in series the second filter hears the first one's output.
                        const double in2 = p.filter2.parallel ? y : o1;
                        const double o2 = v.f2[ch].run(p.filter2.mode, std::tanh(g2 * in2) / std::max(std::tanh(g2), 0.25),
                                                       cut2, res2, R);
                        out[ch] = p.filter2.parallel ? (o1 + o2) * 0.5 : o2;
                    }
                }
                // Tremolo only lowers the level: an LFO at 1 leaves it alone and one at -1 takes
                // off the full amount. With amp 0.5 the gain moves between 0.5 and 1.
                const double lfo_amp = std::max(
                    1 - fade1 * p.lfo1.amp * (0.5 - 0.5 * l1) - fade2 * p.lfo2.amp * (0.5 - 0.5 * l2), 0.0);
                const double gain = ((1 - p.vel_amp) + v.vel * p.vel_amp) * v.aenv * lfo_amp * duck *
                                    std::clamp(1 + D(Dst::Amp), 0.0, 2.0);
                out_l[i] += out[0] * gain;
                out_r[i] += out[1] * gain;
            }
        }
    }
};

// ----------------------------------------------------------------- the check

struct Play {
    std::vector<midi::Ev> before;  // applied before the first block
    bool keyed = false;            // a side-chain key of gated tone bursts
};

midi::Ev event(std::uint8_t kind, std::uint8_t d1, std::uint8_t d2, float value = 0.0f) {
    midi::Ev e{};
    e.kind = kind;
    e.d1 = d1;
    e.d2 = d2;
    e.value = value;
    return e;
}
midi::Ev note(std::uint8_t n, std::uint8_t vel) { return event(midi::NOTE_ON, n, vel); }

// The largest difference between the state's voice sum and the model's over
// three blocks, relative to the model's peak (at least 1).
double worst_difference(const SynthParams& p, bool exact, const Play& play, std::size_t frames = 1600) {
    const double sr = 48000.0;
    synth::SynthState st = synth::SynthState::make(sr);
    st.reference = exact;
    // All events come before the model is built, so it starts from voices that are ready but have
    // not rendered yet.
    for (const midi::Ev& e : play.before) st.event(p, e);
    Model model(st);
    EXPECT_FALSE(model.voices.empty());

    std::vector<float> left(frames), right(frames), key(frames);
    std::vector<double> ml, mr;
    double worst = 0.0, peak = 0.0;
    // Several blocks in a row show whether state is carried over correctly from one block to the
    // next.
    for (std::size_t b = 0; b < 3; ++b) {
        // The gate counts frames across blocks and switches every 300, starting closed, so the
        // follower goes through both attack and release.
        for (std::size_t i = 0; i < frames; ++i)
            key[i] = static_cast<float>(0.8 * std::sin(0.01 * double(i)) * double(((i + b * frames) / 300) % 2));
        std::optional<synth::Key> k;
        if (play.keyed) k = synth::Key{key, key};
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        st.process_keyed(p, {}, k, left.data(), right.data(), frames, static_cast<float>(sr), 120.0);
        model.block(p, sr, frames, play.keyed ? &key : nullptr, ml, mr);
        // ml has one entry per oversampled frame, so the comparison happens before any
        // downsampling.
        for (std::size_t i = 0; i < ml.size(); ++i) {
            worst = std::max({worst, std::abs(st.mix_left[i] - ml[i]), std::abs(st.mix_right[i] - mr[i])});
            peak = std::max({peak, std::abs(ml[i]), std::abs(mr[i])});
        }
    }
    // Two silent renders would agree perfectly; this keeps such a case from passing.
    EXPECT_GT(peak, 0.05) << "the model rendered no sound";
    return worst / std::max(peak, 1.0);
}

// A patch with nearly every section at a value that matters, so that an error in any of them shows
// in the sum.
SynthParams busy() {
    SynthParams p = SynthParams::defaults();
    p.unison = 3;
    p.detune = 0.3f;
    p.spread = 1.0f;
    p.sub = 0.4f;
    p.noise = 0.2f;
    p.ring = 0.3f;
    p.fm = 0.4f;
    p.osc2.wave = Wave::Pulse;
    p.osc2.pw = 0.3f;
    p.osc3.level = 0.5f;
    p.osc3.wave = Wave::Triangle;
    p.lfo1.pitch = 0.3f;
    p.lfo1.cutoff = 1.0f;
    p.lfo1.pw = 0.5f;
    // The short times here fit the run: three blocks of 1600 frames at 48 kHz are 0.1 s, so this
    // fade ends within the first block and the 20 ms decay below gets close to its sustain.
    p.lfo1.fade = 0.03f;
    p.lfo2.amp = 0.5f;
    p.lfo2.rate = 3.0f;
    p.character = {0.5f, 0.5f, 0.5f, 0.5f};
    p.drive = 0.5f;
    p.reso = 0.6f;
    p.filter2 = {true, FilterMode::Lp12, 2000.0f, 0.3f, 0.2f, 1.0f, 0.5f, false};
    p.fm_op.on = true;
    p.fm_op.feedback = 0.3f;
    p.fm_op.fine = 10.0f;
    p.aenv.d = 0.02f;
    p.aenv.s = 0.3f;
    p.menv.curve = -0.4f;
    return p;
}

TEST(SynthVoiceLaws, TheVoicesFollowTheirLawsSampleBySample) {
    struct Case {
        std::string what;
        SynthParams p;
        Play play;
    };
    std::vector<Case> cases;
    cases.push_back({"init", SynthParams::defaults(), {{note(60, 100)}}});
    {
        SynthParams p = busy();
        cases.push_back({"busy, two notes", p, {{note(48, 90), note(67, 120)}}});
        // p is changed step by step and copied into each case, so every case in this group builds
        // on the settings of the one before it.
        p.filter2.parallel = true;
        p.filter2.mode = FilterMode::Hp;
        p.mode = FilterMode::Ladder;
        p.osc1.wave = Wave::Hypersaw;
        p.sync = true;
        p.fm_op.target = FmTarget::Osc2;
        cases.push_back({"parallel ladder, hypersaw, sync", p, {{note(52, 40)}}});
        p.osc1.wave = Wave::Sine;
        p.mode = FilterMode::Bp;
        p.lfo1.shape = LfoShape::Random;
        // At 40 Hz the LFO wraps about four times in 0.1 s, so several held values are compared
        // and not just the first.
        p.lfo1.rate = 40.0f;
        p.lfo2.shape = LfoShape::Square;
        p.fm_op.target = FmTarget::Osc1;
        cases.push_back({"random and square LFOs", p, {{note(52, 40)}}});
    }
    {
        SynthParams p = busy();
        p.mono = true;
        p.glide = 0.02f;
        p.unison = 2;
        // A legato change glides from 48 towards 60 with the wheel, bend
        // and channel pressure in place.
        cases.push_back({"mono legato glide", p,
                         {{note(48, 100), note(60, 100), event(midi::CONTROLLER, 1, 90),
                           event(midi::PITCH_BEND, 0, 0, 0.7f), event(midi::CHANNEL_PRESSURE, 80, 0)}}});
    }
    {
        SynthParams p = SynthParams::defaults();
        p.sc.gain = 6.0f;
        p.sc.duck = 0.5f;
        p.sc.cutoff = -2.0f;
        p.sc.pitch = 1.0f;
        p.sc.fm = 0.5f;
        p.sc.attack = 2.0f;
        p.sc.release = 50.0f;
        cases.push_back({"side chain", p, {{note(60, 100)}, true}});
    }
    for (const Case& c : cases)
        for (std::uint8_t quality : {0, 2})
            for (bool exact : {true, false}) {
                SynthParams p = c.p;
                p.quality = quality;
                // The same tight limit holds for the fast and the exact build, at one and at four
                // times the sample rate.
                EXPECT_LT(worst_difference(p, exact, c.play), 1e-9)
                    << c.what << ", quality " << int(quality) << (exact ? ", exact" : ", fast");
            }
}

// Without pedals and reverb and with the output filters open, the output
// stage at the sample rate is the DC blocker on the summed voices and the
// volume, ramped over each block from the last block's gain to this one's.
TEST(SynthVoiceLaws, TheOutputStageBlocksDcAndRampsTheVolumeOverTheBlock) {
    const float sr = 48000.0f;
    SynthParams p = SynthParams::defaults();
    p.quality = 0;
    synth::SynthState st = synth::SynthState::make(sr);
    st.event(p, note(45, 110));
    st.event(p, note(64, 90));

    // 10 pi / sr is 2 pi times 5 Hz over the rate, so the DC blocker has its corner near 5 Hz; r
    // is about 0.99935 here.
    const float r = 1.0f - std::min(10.0f * std::numbers::pi_v<float> / sr, 0.5f);
    // The memory of the blocker runs on across the blocks, so these live outside the loop.
    float x1[2] = {0, 0}, y1[2] = {0, 0};
    // Not a number stands for no earlier block. The first block then starts at its own gain and
    // has no ramp.
    float last_gain = std::nanf("");
    const std::vector<std::pair<float, std::size_t>> blocks{{-6.0f, 700}, {-20.0f, 333}, {3.0f, 1100}, {-96.0f, 600}, {-12.0f, 64}};
    for (const auto& [db, n] : blocks) {
        p.volume_db = db;
        std::vector<float> left(n, 0.25f), right(n, -0.25f);  // the stage adds to what is there
        st.process_keyed(p, {}, std::nullopt, left.data(), right.data(), n, sr, 120.0);
        const float g1 = db <= -96.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
        const float g0 = std::isfinite(last_gain) ? last_gain : g1;
        last_gain = g1;
        double worst = 0.0, heard = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            heard = std::max(heard, std::abs(double(left[k]) - 0.25));
            // k + 1 makes the last frame land on g1, where the next block's ramp takes over
            // without a step.
            const float g = g0 + (g1 - g0) * static_cast<float>(k + 1) / static_cast<float>(n);
            const double mixed[2] = {st.mix_left[k], st.mix_right[k]};
            const float got[2] = {left[k], right[k]};
            for (int c = 0; c < 2; ++c) {
                // Computed in float throughout, which sets the rounding error that the limit of
                // 2e-6 below has to allow for.
                const float x = static_cast<float>(mixed[c]);
                const float y = x - x1[c] + r * y1[c];
                x1[c] = x;
                y1[c] = y;
                const float want = (c == 0 ? 0.25f : -0.25f) + g * y;
                worst = std::max(worst, double(std::abs(got[c] - want)));
            }
        }
        EXPECT_LT(worst, 2e-6) << db << " dB";
        // Holds for the -96 dB block too, because its ramp starts at the gain of the 3 dB block
        // before it.
        EXPECT_GT(heard, 0.01) << db << " dB";
        if (db <= -96.0f) {
            EXPECT_EQ(left.back(), 0.25f) << "the ramp ends at silence on the last frame";
        }
    }
}

TEST(SynthVoiceLaws, EveryVoiceDestinationOfTheMatrixAndTheMacros) {
    SynthParams p = SynthParams::defaults();
    p.quality = 0;
    p.unison = 2;
    p.osc3.level = 0.4f;
    p.filter2.on = true;
    p.fm_op.on = true;
    p.sub = 0.2f;
    p.noise = 0.1f;
    p.lfo1.rate = 7.0f;
    p.lfo2.rate = 2.5f;
    p.macros[1].value = 0.7f;
    p.macros[2].value = 0.4f;
    // Each destination picks its sources by its number, which spreads the sources over the sweep.
    // Number 14 would take Lfo2 directly, and Velocity by way of FilterEnv.
    const Src sources[] = {Src::Lfo1,     Src::Lfo2, Src::ModEnv, Src::FilterEnv, Src::AmpEnv, Src::Velocity,
                           Src::Key,      Src::Random, Src::Macro2, Src::ModWheel, Src::Pressure, Src::Slide,
                           Src::Bend};
    const std::size_t count = std::size(sources);
    const Play play{{note(55, 100), note(62, 70), event(midi::CONTROLLER, 1, 64), event(midi::CONTROLLER, 74, 100),
                     event(midi::CHANNEL_PRESSURE, 50, 0), event(midi::PITCH_BEND, 0, 0, -0.6f)}};
    // Counts through the enum by number, so it covers just what lies between Pitch and Detune in
    // the declared order.
    for (int dst = int(Dst::Pitch); dst <= int(Dst::Detune); ++dst) {
        const Dst to = static_cast<Dst>(dst);
        // The patch is reused for every destination; without this, routes from the last round or
        // the defaults could mix in.
        for (auto& s : p.matrix) s = {};
        p.matrix[0] = {true, sources[dst % count], to, 0.3f, Src::None};
        p.matrix[1] = {true, sources[(dst + 4) % count], to, -0.2f, sources[(dst + 2) % count]};
        p.matrix[2] = {false, Src::Lfo1, to, 0.9f, Src::None};  // off: no route
        p.matrix[3] = {true, Src::None, to, 0.9f, Src::None};   // no source: no route
        // Replaces the link of the round before, so the macro and the matrix meet on the same
        // destination and their sums are tested together.
        p.macros[0].links = {{to, 0.25f}};
        EXPECT_LT(worst_difference(p, true, play, 1200), 1e-9) << "destination " << dst;
    }
}

}  // namespace voice_law
