// The modulation stage of the Glimmerloom chain: nine types, five through the
// shared modulation effects, Vibe through its pedal, and Vibrato, Tremolo and
// Harmonic computed here.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/shared.hpp"
#include "sound/constants.hpp"
#include "sound/synth_math.hpp"

namespace glimmerloom {

namespace {
using mathconst::PI;
using FM = synth::math::Fast;
// Beats per modulation cycle, so smaller means faster. mod_values picks entries 1 to 14 and hands
// the same index to the shared effects as fx_mod::Division, so changing this table alone would set
// the types timed here apart from those.
constexpr double BEATS[] = {16, 8, 4, 2, 4.0 / 3.0, 1.5, 1, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0, 0.125};
float f32(double v) { return static_cast<float>(v); }
}  // namespace

Modu Modu::make(double sr) {
    const auto rate = static_cast<std::uint32_t>(sr);
    Modu m{synthfx::PedalState::make(sr), fx_mod::ChorusState::make(rate), fx_mod::FlangerState::make(rate),
           fx_mod::EnsembleState::make(rate), fx_mod::RotaryState::make(rate)};
    // 30 ms of delay for Vibrato, which reads about 6.3 ms back at most; the floor of 4 keeps a
    // few frames even at tiny sample rates.
    const auto len = std::max<std::size_t>(static_cast<std::size_t>(std::floor(0.03 * sr)), 4);
    m.lines = {synthfx::Line::make(len), synthfx::Line::make(len)};
    return m;
}

namespace {

// The block's modulation settings as the types read them.
struct ModValues {
    double d, m;      // depth, mix
    double in, u, w;  // intensity, tone, width (0..1)
    bool sync;
    double f;  // rate in Hz (from the tempo when synced)
    fx_mod::Division div;
    float fsr;
    double tempo;
};

ModValues mod_values(const GlimmerloomParams& p, double tempo, const BlockControls& bc, double sr) {
    ModValues v;
    v.d = bc.mod_depth;
    v.m = bc.mod_mix;
    v.in = u01(p.mod_intensity);
    v.u = u01(p.mod_tone);
    v.w = u01(p.mod_width);
    v.sync = is_on(p.mod_sync);
    std::size_t k = 1;
    v.f = bc.mod_rate;
    {
        // The rate doubles as a choice of division: it is placed on a logarithmic scale from 0.03
        // to 12 Hz and rounded to entries 1 to 14. At 0.3 Hz the scale gives 0.384, so k is 6, one
        // beat, and at tempo 120 the synced rate is 2 Hz.
        const double x = std::clamp(std::log(bc.mod_rate / 0.03) / std::log(400.0), 0.0, 1.0);
        k = 1 + static_cast<std::size_t>(std::round(13.0 * (std::isfinite(x) ? x : 0.0)));
        // Putting the synced rate into f serves the types that are passed no sync flag, such as
        // rotary and ensemble. The tempo is limited so that the rate cannot be zero.
        if (v.sync) v.f = (std::clamp(tempo, 1.0, 999.0) / 60.0) / BEATS[k];
    }
    v.div = static_cast<fx_mod::Division>(k);
    v.fsr = f32(sr);
    v.tempo = tempo;
    return v;
}

// Intensity lengthens the delay from 7 to 13 ms and adds voices: 0 gives 2, 0.5 gives 3 and 1
// gives 4. Tone is turned round, because the effect takes an amount of darkening.
void chorus(Modu& md, const ModValues& v, float* left, float* right, std::size_t n) {
    fx_mod::ChorusParams c;
    c.rate_hz = f32(v.f);
    c.depth = f32(v.d);
    c.delay_ms = f32(7.0 + 6.0 * v.in);
    c.width = f32(v.w);
    c.darken = f32(0.6 * (1.0 - v.u));
    c.warmth = 0.25f;
    c.mix = f32(v.m);
    c.voices = static_cast<std::uint8_t>(2 + std::lround(2.0 * v.in));
    c.division = v.div;
    c.sync = v.sync;
    md.chorus.process(c, left, right, n, v.fsr, v.tempo);
}

void flanger(Modu& md, const ModValues& v, float* left, float* right, std::size_t n) {
    fx_mod::FlangerParams fl;
    fl.rate_hz = f32(v.f);
    fl.depth = f32(v.d);
    fl.manual_ms = f32(0.4 + 3.0 * v.u);
    fl.feedback = f32(0.85 * v.in);
    fl.stereo_deg = f32(180.0 * v.w);
    fl.mix = f32(v.m);
    fl.division = v.div;
    fl.sync = v.sync;
    fl.shape = fx_mod::LfoShape::Triangle;
    fl.through_zero = false;
    md.flanger.process(fl, left, right, n, v.fsr, v.tempo);
}

void phaser(Modu& md, const ModValues& v, float* left, float* right, std::size_t n) {
    fx_mod::PhaserParams ph;
    ph.rate_hz = f32(v.f);
    ph.depth = f32(v.d);
    ph.centre_hz = f32(300.0 * std::pow(2.0, 3.0 * v.u));
    ph.feedback = f32(0.8 * v.in);
    ph.stereo_deg = f32(180.0 * v.w);
    ph.mix = f32(v.m);
    // Grows in pairs from 4 to 12: intensity 0.3 gives 6 and 0.5 gives 8.
    ph.stages = static_cast<std::uint8_t>(4 + 2 * std::lround(4.0 * v.in));
    ph.division = v.div;
    ph.sync = v.sync;
    ph.shape = fx_mod::LfoShape::Sine;
    md.phaser.process(ph, left, right, n, v.fsr, v.tempo);
}

void rotary(Modu& md, const ModValues& v, float* left, float* right, std::size_t n) {
    fx_mod::RotaryParams r;
    r.horn_slow_hz = 0.8f;
    r.horn_fast_hz = 6.7f;
    r.drum_slow_hz = 0.67f;
    r.drum_fast_hz = 5.7f;
    r.inertia = 1.0f;
    r.crossover_hz = 800.0f;
    r.balance = 0.0f;
    r.horn_am = 0.55f;
    r.horn_doppler = 0.6f;
    r.drum_am = 0.35f;
    r.drum_doppler = 0.4f;
    r.spread = f32(v.w);
    r.distance = 0.3f;
    r.drive = f32(0.5 * v.in);
    r.mix = f32(v.m);
    // The rate does not set a rotor speed; it only picks slow below 2 Hz and fast from there up.
    // Depth and tone are not used by this type.
    r.speed = v.f >= 2.0 ? fx_mod::RotorSpeed::Fast : fx_mod::RotorSpeed::Slow;
    md.rotary.process(r, left, right, n, v.fsr);
}

void ensemble(Modu& md, const ModValues& v, float* left, float* right, std::size_t n) {
    fx_mod::EnsembleParams e;
    e.rate_hz = f32(v.f);
    e.vibrato_hz = 6.0f;
    e.depth = f32(v.d);
    e.shimmer = f32(v.in);
    e.delay_ms = 6.0f;
    e.width = f32(v.w);
    e.tone = f32(1.0 - v.u);
    e.mix = f32(v.m);
    e.mono_input = false;
    md.ensemble.process(e, left, right, n, v.fsr);
}

void vibe(Modu& md, const ModValues& v, float* left, float* right, std::size_t n) {
    // The rate is put on a 0 to 1 scale logarithmically: 0.5 Hz gives 0, 1 Hz about 0.23 and 10 Hz
    // gives 1.
    const auto pedal = synthfx::Pedal::make(synthfx::PedalKind::Vibe,
                                            f32(std::log(2.0 * std::clamp(v.f, 0.5, 10.0)) / std::log(20.0)),
                                            f32(v.d), f32(v.in), f32(std::max(v.m, 0.01)), true, false);
    md.vibe.process(pedal, left, right, n, 1.0f, v.tempo);
}

// Vibrato (1), Tremolo (4) and Harmonic (5), computed here sample by sample
// with the depth and mix smoothed.
void own_types(Modu& md, int type, const ModValues& v, double sr, float* left, float* right, std::size_t n) {
    const double d = v.d, m = v.m, in = v.in, u = v.u, w = v.w, f = v.f;
    const double a = 1.0 - std::exp(-1.0 / (0.03 * sr));
    const double kappa = 1.0 + 9.0 * in;
    // Intensity pushes Tremolo's sine towards a square; dividing by tanh of kappa keeps the peaks
    // at about 1 either way.
    const double th = std::tanh(kappa);
    const double fc = std::clamp(350.0 * std::pow(6.0, u), 10.0, 0.45 * sr);
    const double damp = 1.2 - 0.6 * in;
    const double g = std::tan(PI * fc / sr);
    // Coefficients of a state variable filter in trapezoidal form, worked out once a block. Its
    // split frequency runs from 350 to 2100 Hz with tone, and more intensity means less damping,
    // so more resonance there.
    const double a1 = 1.0 / (1.0 + g * (g + damp)), a2 = g * a1, a3 = g * a2;
    for (std::size_t i = 0; i < n; ++i) {
        md.depth += (d - md.depth) * a;
        md.mix += (m - md.mix) * a;
        const double D = md.depth, M = md.mix;
        md.phase += f / sr;
        md.phase -= std::floor(md.phase);
        if (!std::isfinite(md.phase)) md.phase = 0.0;
        // Width 1 puts the right channel half a cycle ahead, so the two move in opposition; width
        // 0 moves them together.
        const double s[2] = {FM::sin_cycles(md.phase), FM::sin_cycles(md.phase + 0.5 * w)};
        float* ch[2] = {left, right};
        if (type == 1) {
            md.lines[0].push(left[i]);
            md.lines[1].push(right[i]);
            const double e = 0.0028 * D * sr;
            for (int c = 0; c < 2; ++c) {
                // The centre of 3.5 ms exceeds the largest swing of 2.8 ms, so the read stays
                // about 0.7 ms or more behind the write.
                const double wet = md.lines[c].read(0.0035 * sr + s[c] * e);
                ch[c][i] = f32(ch[c][i] + M * (wet - ch[c][i]));
            }
        } else if (type == 4) {
            for (int c = 0; c < 2; ++c) {
                const double gain = 1.0 - 0.5 * D * (1.0 - FM::tanh(kappa * s[c]) / th);
                ch[c][i] = f32((1.0 - M) * ch[c][i] + M * gain * ch[c][i]);
            }
        } else {
            for (int c = 0; c < 2; ++c) {
                const double x = ch[c][i];
                double& m1 = md.svf[c][0];
                double& m2 = md.svf[c][1];
                const double e = x - m2;
                const double b = a1 * m1 + a2 * e;
                const double l = m2 + a2 * m1 + a3 * e;
                // Both outputs must be computed from the old memories before these two lines
                // replace them.
                m1 = 2.0 * b - m1;
                m2 = 2.0 * l - m2;
                double low = l, high = x - damp * b - l;
                // A non-finite value would otherwise stay in the memories for good.
                if (!std::isfinite(m1) || !std::isfinite(m2)) {
                    m1 = m2 = 0.0;
                    low = high = 0.0;
                }
                // The low and high bands swing against each other: at depth 1 and a sine of 1 the
                // low band is full and the high band silent.
                const double wet = low * (1.0 - 0.5 * D * (1.0 - s[c])) + high * (1.0 - 0.5 * D * (1.0 + s[c]));
                ch[c][i] = f32((1.0 - M) * x + M * wet);
            }
        }
    }
}

// The stage's meter: the block's peak, falling back slowly.
void mod_meter(Modu& md, const float* left, const float* right, std::size_t n) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    // Falls 5 percent per block, so its speed follows the block size: 0.8 reads 0.76 after a
    // silent block.
    const float next = peak > md.meter ? peak : md.meter * 0.95f;
    md.meter = std::isfinite(next) ? next : 0.0f;
}

}  // namespace

void GlimmerloomState::run_mod(const GlimmerloomParams& p, double tempo, const BlockControls& bc, float* left,
                               float* right, std::size_t n) {
    Modu& md = modu_;
    const double sr = sr_;
    if (is_on(p.mod_on)) {
        const int type = static_cast<int>(choice(p.mod_type, 8));
        if (type != md.last_type) {
            md.last_type = type;
            // Only Vibrato pushes into the lines, so without this a return to it would play what
            // was left from last time.
            md.lines[0].clear();
            md.lines[1].clear();
        }
        const ModValues v = mod_values(p, tempo, bc, sr);
        switch (type) {
            case 0: chorus(md, v, left, right, n); break;
            case 3: flanger(md, v, left, right, n); break;
            case 2: phaser(md, v, left, right, n); break;
            case 7: rotary(md, v, left, right, n); break;
            case 8: ensemble(md, v, left, right, n); break;
            case 6: vibe(md, v, left, right, n); break;
            default: own_types(md, type, v, sr, left, right, n); break;
        }
    }
    // Runs with the stage off as well, so the meter then shows the untouched signal.
    mod_meter(md, left, right, n);
    meters_[2] = md.meter;
}

}  // namespace glimmerloom
