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
constexpr double BEATS[] = {16, 8, 4, 2, 4.0 / 3.0, 1.5, 1, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0, 0.125};
float f32(double v) { return static_cast<float>(v); }
}  // namespace

Modu Modu::make(double sr) {
    const auto rate = static_cast<std::uint32_t>(sr);
    Modu m{synthfx::PedalState::make(sr), fx_mod::ChorusState::make(rate), fx_mod::FlangerState::make(rate),
           fx_mod::EnsembleState::make(rate), fx_mod::RotaryState::make(rate)};
    const auto len = std::max<std::size_t>(static_cast<std::size_t>(std::floor(0.03 * sr)), 4);
    m.lines = {synthfx::Line::make(len), synthfx::Line::make(len)};
    return m;
}

void GlimmerloomState::run_mod(const GlimmerloomParams& p, double tempo, const BlockControls& bc, float* left,
                               float* right, std::size_t n) {
    Modu& md = modu_;
    const double sr = sr_;
    if (is_on(p.mod_on)) {
        const int type = static_cast<int>(choice(p.mod_type, 8));
        if (type != md.last_type) {
            md.last_type = type;
            md.lines[0].clear();
            md.lines[1].clear();
        }
        const double d = bc.mod_depth, m = bc.mod_mix;
        const double in = u01(p.mod_intensity), u = u01(p.mod_tone), w = u01(p.mod_width);
        const bool sync = is_on(p.mod_sync);
        std::size_t k = 1;
        double f = bc.mod_rate;
        {
            const double x = std::clamp(std::log(bc.mod_rate / 0.03) / std::log(400.0), 0.0, 1.0);
            k = 1 + static_cast<std::size_t>(std::round(13.0 * (std::isfinite(x) ? x : 0.0)));
            if (sync) f = (std::clamp(tempo, 1.0, 999.0) / 60.0) / BEATS[k];
        }
        const auto div = static_cast<fx_mod::Division>(k);
        const float fsr = f32(sr);
        switch (type) {
        case 0: {
            fx_mod::ChorusParams c;
            c.rate_hz = f32(f);
            c.depth = f32(d);
            c.delay_ms = f32(7.0 + 6.0 * in);
            c.width = f32(w);
            c.darken = f32(0.6 * (1.0 - u));
            c.warmth = 0.25f;
            c.mix = f32(m);
            c.voices = static_cast<std::uint8_t>(2 + std::lround(2.0 * in));
            c.division = div;
            c.sync = sync;
            md.chorus.process(c, left, right, n, fsr, tempo);
            break;
        }
        case 3: {
            fx_mod::FlangerParams fl;
            fl.rate_hz = f32(f);
            fl.depth = f32(d);
            fl.manual_ms = f32(0.4 + 3.0 * u);
            fl.feedback = f32(0.85 * in);
            fl.stereo_deg = f32(180.0 * w);
            fl.mix = f32(m);
            fl.division = div;
            fl.sync = sync;
            fl.shape = fx_mod::LfoShape::Triangle;
            fl.through_zero = false;
            md.flanger.process(fl, left, right, n, fsr, tempo);
            break;
        }
        case 2: {
            fx_mod::PhaserParams ph;
            ph.rate_hz = f32(f);
            ph.depth = f32(d);
            ph.centre_hz = f32(300.0 * std::pow(2.0, 3.0 * u));
            ph.feedback = f32(0.8 * in);
            ph.stereo_deg = f32(180.0 * w);
            ph.mix = f32(m);
            ph.stages = static_cast<std::uint8_t>(4 + 2 * std::lround(4.0 * in));
            ph.division = div;
            ph.sync = sync;
            ph.shape = fx_mod::LfoShape::Sine;
            md.phaser.process(ph, left, right, n, fsr, tempo);
            break;
        }
        case 7: {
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
            r.spread = f32(w);
            r.distance = 0.3f;
            r.drive = f32(0.5 * in);
            r.mix = f32(m);
            r.speed = f >= 2.0 ? fx_mod::RotorSpeed::Fast : fx_mod::RotorSpeed::Slow;
            md.rotary.process(r, left, right, n, fsr);
            break;
        }
        case 8: {
            fx_mod::EnsembleParams e;
            e.rate_hz = f32(f);
            e.vibrato_hz = 6.0f;
            e.depth = f32(d);
            e.shimmer = f32(in);
            e.delay_ms = 6.0f;
            e.width = f32(w);
            e.tone = f32(1.0 - u);
            e.mix = f32(m);
            e.mono_input = false;
            md.ensemble.process(e, left, right, n, fsr);
            break;
        }
        case 6: {
            const auto pedal = synthfx::Pedal::make(synthfx::PedalKind::Vibe,
                                                    f32(std::log(2.0 * std::clamp(f, 0.5, 10.0)) / std::log(20.0)),
                                                    f32(d), f32(in), f32(std::max(m, 0.01)), true, false);
            md.vibe.process(pedal, left, right, n, 1.0f, tempo);
            break;
        }
        default: {
            // Vibrato (1), Tremolo (4), Harmonic (5).
            const double a = 1.0 - std::exp(-1.0 / (0.03 * sr));
            const double kappa = 1.0 + 9.0 * in;
            const double th = std::tanh(kappa);
            const double fc = std::clamp(350.0 * std::pow(6.0, u), 10.0, 0.45 * sr);
            const double damp = 1.2 - 0.6 * in;
            const double g = std::tan(PI * fc / sr);
            const double a1 = 1.0 / (1.0 + g * (g + damp)), a2 = g * a1, a3 = g * a2;
            for (std::size_t i = 0; i < n; ++i) {
                md.depth += (d - md.depth) * a;
                md.mix += (m - md.mix) * a;
                const double D = md.depth, M = md.mix;
                md.phase += f / sr;
                md.phase -= std::floor(md.phase);
                if (!std::isfinite(md.phase)) md.phase = 0.0;
                const double s[2] = {FM::sin_cycles(md.phase), FM::sin_cycles(md.phase + 0.5 * w)};
                float* ch[2] = {left, right};
                if (type == 1) {
                    md.lines[0].push(left[i]);
                    md.lines[1].push(right[i]);
                    const double e = 0.0028 * D * sr;
                    for (int c = 0; c < 2; ++c) {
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
                        m1 = 2.0 * b - m1;
                        m2 = 2.0 * l - m2;
                        double low = l, high = x - damp * b - l;
                        if (!std::isfinite(m1) || !std::isfinite(m2)) {
                            m1 = m2 = 0.0;
                            low = high = 0.0;
                        }
                        const double wet = low * (1.0 - 0.5 * D * (1.0 - s[c])) + high * (1.0 - 0.5 * D * (1.0 + s[c]));
                        ch[c][i] = f32((1.0 - M) * x + M * wet);
                    }
                }
            }
            break;
        }
        }
    }
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    const float next = peak > md.meter ? peak : md.meter * 0.95f;
    md.meter = std::isfinite(next) ? next : 0.0f;
    meters_[2] = md.meter;
}

}  // namespace glimmerloom
