// The drive pedal, swell, pitch and dust stages of the Glimmerloom chain.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "fx/common/master.hpp"
#include "sound/constants.hpp"
#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/lanes.hpp"
#include "fx/glimmerloom/shared.hpp"
#include "sound/synth_math.hpp"

namespace glimmerloom {

namespace {
using mathconst::PI;
using FM = synth::math::Fast;
const double TANH_012 = std::tanh(0.12);

// x[i] = tanh(x[i]) for i < n, four at a time (Fast::tanh's bits); in AVX2
// where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void tanh_run(double* x, std::size_t n) {
    using glimmerloom_lanes::d4;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const d4 y = glimmerloom_lanes::tanh4(d4{x[i], x[i + 1], x[i + 2], x[i + 3]});
        for (int l = 0; l < 4; ++l) x[i + l] = y[l];
    }
    if (i < n) {
        d4 v{0.5, 0.5, 0.5, 0.5};
        for (std::size_t l = 0; i + l < n; ++l) v[l] = x[i + l];
        const d4 y = glimmerloom_lanes::tanh4(v);
        for (std::size_t l = 0; i + l < n; ++l) x[i + l] = y[l];
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Drive pedal

Drive Drive::make() {
    Drive d;
    d.os = {oversample::Oversampler::make(), oversample::Oversampler::make()};
    d.scratch.assign(1024, 0.0);
    d.dry[0].assign(256, 0.0f);
    d.dry[1].assign(256, 0.0f);
    return d;
}

// The drive pedal runs in AVX2 where the processor has it (no fused products: the
// same samples as the baseline build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void Drive::process(const GlimmerloomParams& p, double D, double sr, float* left, float* right, std::size_t n) {
    const std::size_t type = choice(p.drive_type, 3);
    const double t = u01(p.drive_tone);
    const double level = std::pow(10.0, std::clamp(static_cast<double>(p.drive_level), -12.0, 12.0) / 20.0);
    const double m = u01(p.drive_mix);
    const double R = 2.0 * sr;
    const double k_drive = 1.0 - std::exp(-1.0 / (R * 0.03));
    const double k_blend = 1.0 - std::exp(-1.0 / (sr * 0.03));
    const double a_tone = pole_hz(std::min(1800.0 * std::pow(6.0, t), 0.45 * R), R);
    const double split_hz = type == 1 ? 160.0 : type == 3 ? 600.0 : 90.0;
    const double a_split = pole_hz(std::min(split_hz, 0.45 * R), R);
    float* ch[2] = {left, right};
    const std::size_t over = 2 * n;
    // The two channels go side by side through each pass (neither waits on
    // the other); the smoothed drive and the normalising gain that follows
    // it are the same for both.
    double* xs[2] = {scratch.data(), scratch.data() + 512};
    for (int c = 0; c < 2; ++c) {
        std::copy_n(ch[c], n, dry[c].data());
        os[c].up(std::span<const float>(ch[c], n), std::span<double>(xs[c], over));
    }
    double s = drive;
    // The normalising gain is taken again only when the smoothed drive moves.
    double norm_s = -1.0, norm = 1.0;
    if (type == 1) {
        for (std::size_t i = 0; i < over; ++i) {
            s += (D - s) * k_drive;
            const double k = 1.0 + 40.0 * s;
            if (s != norm_s) {
                norm_s = s;
                norm = 1.0 / std::max((2.0 / PI) * std::atan(k), 0.3);
            }
            for (int c = 0; c < 2; ++c) {
                const double x = xs[c][i];
                split[c] += (x - split[c]) * a_split;
                const double hp = x - split[c];
                const double y = split[c] + 0.55 * ((2.0 / PI) * std::atan(k * hp)) * norm;
                tone[c] += (y - tone[c]) * a_tone;
                xs[c][i] = tone[c];
            }
        }
    } else {
        // The tanh shapers' arguments hang on the smoothed drive and the
        // split filter, not on what the shapers give: they are worked out
        // first, their tanh taken four at a time, and the rest (the fuzz's
        // envelope and second shaper, the tone filter) follows.
        double arg[2][512], nrm[512];
        for (std::size_t i = 0; i < over; ++i) {
            s += (D - s) * k_drive;
            double k = 0.0;
            if (type == 0) {
                k = 1.0 + 24.0 * s;
                if (s != norm_s) {
                    norm_s = s;
                    norm = 1.0 / std::max(FM::tanh(0.35 * k), 0.2);
                }
            } else if (type == 3) {
                k = 1.0 + 16.0 * s;
                if (s != norm_s) {
                    norm_s = s;
                    norm = 1.0 / std::max(FM::tanh(0.5 * k), 0.3);
                }
            }
            for (int c = 0; c < 2; ++c) {
                const double x = xs[c][i];
                split[c] += (x - split[c]) * a_split;
                const double hp = x - split[c];
                if (type == 0)
                    arg[c][i] = k * x + 0.12;
                else if (type == 2)
                    arg[c][i] = x * (2.0 + 120.0 * s);
                else
                    arg[c][i] = k * (x + 1.6 * hp);
            }
            nrm[i] = norm;
        }
        tanh_run(arg[0], over);
        tanh_run(arg[1], over);
        if (type == 2) {
            for (std::size_t i = 0; i < over; ++i)
                for (int c = 0; c < 2; ++c) {
                    const double y1 = arg[c][i];
                    env[c] += (std::fabs(y1) - env[c]) * 0.0005;
                    arg[c][i] = 1.8 * y1 * (1.0 - 0.35 * env[c]);
                }
            tanh_run(arg[0], over);
            tanh_run(arg[1], over);
        }
        for (std::size_t i = 0; i < over; ++i)
            for (int c = 0; c < 2; ++c) {
                const double y = type == 0   ? 0.35 * (arg[c][i] - TANH_012) * nrm[i]
                                 : type == 2 ? 0.42 * arg[c][i]
                                             : 0.5 * arg[c][i] * nrm[i];
                tone[c] += (y - tone[c]) * a_tone;
                xs[c][i] = tone[c];
            }
    }
    for (int c = 0; c < 2; ++c) {
        os[c].down(std::span<const double>(xs[c], over), std::span<float>(ch[c], n));
        flush(split[c]);
        flush(tone[c]);
        flush(env[c]);
    }
    drive = s;
    const double k_ms = 1.0 - coef(0.3, sr), k_match = 1.0 - coef(0.05, sr);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = 0.5 * (dry[0][i] + dry[1][i]);
        const double w = 0.5 * (static_cast<double>(left[i]) + right[i]);
        ms_dry += (d * d - ms_dry) * k_ms;
        ms_wet += (w * w - ms_wet) * k_ms;
        const double target =
            ms_dry > 1e-9 && ms_wet > 1e-9 ? std::clamp(std::sqrt(ms_dry / ms_wet), 0.2, 3.0) : match;
        match += (target - match) * k_match;
        blend += (m - blend) * k_blend;
        left[i] = static_cast<float>((1.0 - blend) * dry[0][i] + blend * level * match * left[i]);
        right[i] = static_cast<float>((1.0 - blend) * dry[1][i] + blend * level * match * right[i]);
    }
    flush(ms_dry);
    flush(ms_wet);
}

// ---------------------------------------------------------------------------
// Swell, pitch and dust

Texture Texture::make(double sr) {
    Texture t;
    t.crystal = synthfx::PedalState::make(sr);
    for (auto& v : t.voices) v = synthfx::Shifter::make();
    t.ring.assign(std::max<std::size_t>(static_cast<std::size_t>(std::floor(2.0 * sr)), 4), 0.0f);
    return t;
}

void Texture::swell(const GlimmerloomParams& p, double sr, float* left, float* right, std::size_t n) {
    const double s = u01(p.swell);
    if (!(s > 0.001)) {
        ramp = 1.0;
        return;
    }
    const double T = std::clamp(static_cast<double>(p.swell_ms), 30.0, 3000.0);
    const double up = 1.0 - coef(0.002, sr), down = 1.0 - coef(0.03, sr), slow_k = 1.0 - coef(0.25, sr);
    const double fall = 1.0 / (0.002 * sr), rise = 1.0 / (T * 0.001 * sr);
    for (std::size_t i = 0; i < n; ++i) {
        const double peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        env += (peak - env) * (env < peak ? up : down);
        slow += (env - slow) * slow_k;
        if (armed && env > 0.004 && env > 2.2 * slow && ramp > 0.3) {
            ducking = true;
            armed = false;
        }
        if (env < 1.2 * slow) armed = true;
        if (ducking) {
            ramp -= fall;
            if (ramp <= 0.0) {
                ramp = 0.0;
                ducking = false;
            }
        } else {
            ramp = std::min(ramp + rise, 1.0);
        }
        const double g = (1.0 - s) + s * ramp * ramp;
        left[i] = static_cast<float>(left[i] * g);
        right[i] = static_cast<float>(right[i] * g);
    }
    flush(env);
    flush(slow);
}

void Texture::pitch(const GlimmerloomParams& p, double mix_target, double sr, double tempo, float* left, float* right,
                    std::size_t n) {
    struct Voicing {
        double r1, r2, window;
    };
    static constexpr Voicing table[] = {{2, 0, 0.045},      {0.5, 0, 0.045},      {2, 0.5, 0.045},
                                        {1.4983, 0, 0.045}, {1.4983, 2, 0.045},   {1.0069, 0.9931, 0.03},
                                        {0, 0, 0},          {0.5, 1.4983, 0.045}};
    const std::size_t type = choice(p.pitch_type, 7);
    const double tone_u = u01(p.pitch_tone);
    if (type == 6) {
        const auto pedal = synthfx::Pedal::make(synthfx::PedalKind::Ice, static_cast<float>(0.5 + 0.17 * tone_u), 0.55f,
                                                static_cast<float>(0.35 + 0.3 * tone_u),
                                                static_cast<float>(std::min(mix_target, 0.85)), true, false);
        crystal.process(pedal, left, right, n, 1.0f, tempo);
        return;
    }
    const Voicing& v = table[type];
    const double a_mix = 1.0 - coef(0.04, sr);
    const double a_sub = pole_hz(std::min(0.45 * sr, 900.0), sr);
    const double a_tone = pole_hz(std::min(1500.0 * std::pow(8.0, tone_u), 0.45 * sr), sr);
    const double W = std::clamp(sr * v.window, 64.0, 16384.0);
    const bool detune = type == 5;
    float* ch[2] = {left, right};
    for (std::size_t i = 0; i < n; ++i) {
        pitch_mix += (mix_target - pitch_mix) * a_mix;
        // Each voice's shifters of the two channels run as a pair.
        double first[2], second[2];
        synthfx::Shifter::tick_pair(voices[0], voices[2], ch[0][i], ch[1][i], v.r1, W, first[0], first[1]);
        if (v.r2 > 0.0) synthfx::Shifter::tick_pair(voices[1], voices[3], ch[0][i], ch[1][i], v.r2, W, second[0], second[1]);
        for (int c = 0; c < 2; ++c) {
            const double x = ch[c][i];
            double o1 = first[c];
            double wet;
            if (v.r2 > 0.0) {
                double o2 = second[c];
                if (v.r2 < 0.75) {
                    sub[c] += (o2 - sub[c]) * a_sub;
                    o2 = 1.3 * sub[c];
                }
                // Detune: the right channel carries the lower voice alone.
                wet = detune && c == 1 ? o2 : 0.65 * (o1 + o2);
            } else {
                if (v.r1 < 0.75) {
                    sub[c] += (o1 - sub[c]) * a_sub;
                    o1 = 1.3 * sub[c];
                }
                wet = o1;
            }
            tone[c] += (wet - tone[c]) * a_tone;
            ch[c][i] = static_cast<float>(x * (1.0 - 0.35 * pitch_mix) + pitch_mix * tone[c]);
        }
    }
    for (double* m : {&tone[0], &tone[1], &sub[0], &sub[1]}) flush(*m);
}

void Texture::dust(const GlimmerloomParams& p, double sr, float* left, float* right, std::size_t n) {
    const std::size_t len = ring.size();
    const double a = u01(p.dust);
    const bool play = a > 0.001;
    const double z = u01(p.dust_size);
    const double G = sr * (0.04 + 0.5 * z * z);
    const double density = 2.0 + 34.0 * a;
    const double q = 0.55 * a / std::sqrt(1.0 + 0.25 * density * G / sr);
    const double a_lp = pole_hz(std::min(0.45 * sr, 7000.0), sr);
    const double dlen = static_cast<double>(len);
    const auto uniform = [this] {
        rng ^= rng << 13;
        rng ^= rng >> 7;
        rng ^= rng << 17;
        return static_cast<double>(rng >> 11) * 0x1.0p-53;
    };
    const auto wrap = [dlen](double x) {
        x = std::fmod(x, dlen);
        return x < 0.0 ? x + dlen : x;
    };
    for (std::size_t i = 0; i < n; ++i) {
        ring[ring_pos] = 0.5f * (left[i] + right[i]);
        ring_pos = (ring_pos + 1) % len;
        if (!play) continue;
        trigger += density / sr;
        if (trigger >= 1.0) {
            trigger -= 1.0;
            for (Grain& g : grains) {
                if (g.active) continue;
                const double u1 = uniform(), u2 = uniform(), u3 = uniform(), u4 = uniform(), u5 = uniform(),
                             u6 = uniform();
                const double speed = u1 < 0.55 ? 1.0 : u1 < 0.8 ? 2.0 : u1 < 0.9 ? 0.5 : 1.5;
                g.rate = speed * (1.0 + 0.006 * (u2 - 0.5)) * (u3 < 0.25 ? -1.0 : 1.0);
                const double back = std::max(std::min(sr * (0.05 + 1.4 * u4) + 2.0 * G, dlen - 2.5 * G - 2.0), 2.0 * G);
                g.start = wrap(static_cast<double>(ring_pos) - back);
                const double pan = 2.0 * u5 - 1.0;
                g.gain_l = std::sqrt((1.0 - pan) / 2.0);
                g.gain_r = std::sqrt((1.0 + pan) / 2.0);
                g.length = G * (0.6 + 0.8 * u6);
                g.age = 0.0;
                g.active = true;
                break;
            }
        }
        double sl = 0.0, sr_sum = 0.0;
        for (Grain& g : grains) {
            if (!g.active) continue;
            const double f = g.age / g.length;
            if (f >= 1.0) {
                g.active = false;
                continue;
            }
            const double pos = wrap(g.start + g.age * g.rate);
            const double fp = std::floor(pos);
            const std::size_t i0 = static_cast<std::size_t>(fp) % len, i1 = (i0 + 1) % len;
            const double s = FM::sin_cycles(0.5 * f);
            const double value = (ring[i0] + (ring[i1] - ring[i0]) * (pos - fp)) * s * s;
            sl += value * g.gain_l;
            sr_sum += value * g.gain_r;
            g.age += 1.0;
        }
        dust_lp[0] += (sl - dust_lp[0]) * a_lp;
        dust_lp[1] += (sr_sum - dust_lp[1]) * a_lp;
        left[i] = static_cast<float>(left[i] + q * dust_lp[0]);
        right[i] = static_cast<float>(right[i] + q * dust_lp[1]);
    }
    flush(dust_lp[0]);
    flush(dust_lp[1]);
}

}  // namespace glimmerloom
