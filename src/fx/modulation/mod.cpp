// What the modulation effects share, and the phaser, flanger and chorus.
#include "fx/modulation/mod.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "fx/glimmerloom/lanes.hpp"
#include "fx/modulation/laws.hpp"
#include "sound/synth_math.hpp"

namespace fx_mod {

namespace {

// synth::math::Fast::sin_cycles of n values in place, four at a time: each
// lane takes the function's own steps, so each gets the bits it would give.
// Inlined where it is called, so that the chorus's AVX2 build runs it in
// AVX2 too.
[[gnu::always_inline]] inline void sin_cycles_in_place(double* x, std::size_t n) {
    using v4 = double __attribute__((vector_size(32)));
    using m4 = std::int64_t __attribute__((vector_size(32)));
    using b4 = std::uint64_t __attribute__((vector_size(32)));
    // Lane-wise choice: a comparison gives all ones or all zeros per lane, so the bit operations
    // take a where m holds and b elsewhere, without a branch.
    const auto pick = [](const m4& m, const v4& a, const v4& b) {
        return (v4)(((b4)a & (b4)m) | ((b4)b & ~(b4)m));
    };
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        v4 v;
        __builtin_memcpy(&v, x + i, sizeof v);
        const v4 mag = (v4)((b4)v & 0x7FFFFFFFFFFFFFFFull);
        // A comparison with NaN is false, so NaN, infinity and magnitudes from 2^50 up are marked
        // not ok and redone below by the scalar function.
        const m4 ok = mag < 0x1p50;
        v4 r = v - synth::math::poly::round_near(v);
        // Folds the rest of the phase, -0.5..0.5, into the quarter range sin_quarter takes. A
        // phase of 1.4 leaves 0.4, which folds to 0.5 - 0.4 = 0.1, a point with the same sine.
        r = pick(r > 0.25, 0.5 - r, pick(r < -0.25, -0.5 - r, r));
        v4 y = synth::math::poly::sin_quarter(r);
        if ((ok[0] & ok[1] & ok[2] & ok[3]) == 0)
            for (int l = 0; l < 4; ++l)
                if (!ok[l]) y[l] = synth::math::Fast::sin_cycles(v[l]);
        __builtin_memcpy(x + i, &y, sizeof y);
    }
    // The last one to three values when n is not a multiple of four. The chorus passes 8 values
    // per sample, so its calls leave none.
    for (; i < n; ++i) x[i] = synth::math::Fast::sin_cycles(x[i]);
}

// Four lanes of DelayLine::read_cubic at once: each lane takes the read's
// own steps (its clamp, its whole and fractional parts, the Catmull-Rom
// cubic of the four points), so each gets the bits a read alone gives.
using d4 = double __attribute__((vector_size(32)));
using i4 = std::int64_t __attribute__((vector_size(32)));
using u4 = std::uint64_t __attribute__((vector_size(32)));

// Takes a where the lane's mask is all ones and b where it is all zeros; m must come from a vector
// comparison.
[[gnu::always_inline]] inline d4 pick4(const i4& m, const d4& a, const d4& b) {
    return (d4)(((u4)a & (u4)m) | ((u4)b & ~(u4)m));
}

[[gnu::always_inline]] inline d4 read_cubic4(const DelayLine& dl, d4 d, std::size_t ref) {
    const d4 lo = d4{} + 1.0, hi = d4{} + (static_cast<double>(dl.buf.size()) - 4.0);
    // The two comparisons stand in the order std::clamp makes them, so a lane at a bound or
    // outside it ends up as in read_cubic.
    d = pick4(d < lo, lo, pick4(hi < d, hi, d));
    // The floor of 1 <= d < 2^52: d rounded to a whole number by the sum
    // with 2^52, one less where that went up.
    const d4 magic = d4{} + 0x1p52;
    const d4 near = (d + magic) - magic;
    // With d = 5.7, near is 6, which lies above d, so kf becomes 5 and t 0.7.
    const d4 kf = near - pick4(near > d, d4{} + 1.0, d4{});
    const d4 t = d - kf;
    // Adding 2^52 puts the whole number in the low bits of the double, so subtracting the bit
    // patterns yields it as an integer without a conversion per lane.
    const u4 k = (u4)(kf + magic) - (u4)magic;
    d4 ym, y0, y1, y2;
    for (int l = 0; l < 4; ++l) {
        // May wrap below zero; the mask brings it back because the length is a power of two. With
        // ref 2, k 5 and mask 15 the index is 13. As k is at least 1, i + 1 never passes ref, the
        // newest sample.
        const std::size_t i = ref - static_cast<std::size_t>(k[l]);
        ym[l] = dl.buf[(i + 1) & dl.mask];
        y0[l] = dl.buf[i & dl.mask];
        y1[l] = dl.buf[(i - 1) & dl.mask];
        y2[l] = dl.buf[(i - 2) & dl.mask];
    }
    // The same expression as cubic in mod.hpp, term for term. Regrouping either one alone could
    // change the rounding and break the match between the two reads.
    return y0 + t * (0.5 * (y1 - ym) +
                     t * (ym - 2.5 * y0 + 2.0 * y1 - 0.5 * y2 + t * (1.5 * (y0 - y1) + 0.5 * (y2 - ym))));
}

// Indexed by Division's value, so the entries must keep the enum's order. A triplet is two thirds
// of its plain note (Half 2, HalfT 4/3) and a dotted note one and a half times it (Quarter 1,
// QuarterD 1.5).
constexpr double BEATS[division_count] = {16.0, 8.0, 4.0, 2.0, 4.0 / 3.0, 1.5, 1.0, 2.0 / 3.0,
                                          0.75, 0.5, 1.0 / 3.0, 0.375, 0.25, 1.0 / 6.0, 0.125};
}  // namespace

double division_beats(Division d) {
    // A value past the enum's end takes the last entry, 0.125 beats, instead of reading outside
    // the table.
    return BEATS[std::min<std::size_t>(static_cast<std::size_t>(d), division_count - 1)];
}

Division slower(Division d) {
    const auto i = static_cast<std::size_t>(d);
    // Index 0 is tested first because the unsigned subtraction would wrap. A value past the end
    // counts as one past the last, so it lands on ThirtySecond.
    return static_cast<Division>(i == 0 ? 0 : std::min(i, division_count) - 1);
}

Division faster(Division d) {
    const auto i = static_cast<std::size_t>(d);
    return static_cast<Division>(std::min(i + 1, division_count - 1));
}

std::string rate_text(bool sync, Division division, float rate_hz) {
    if (sync) return division_texts[std::min<std::size_t>(static_cast<std::size_t>(division), division_count - 1)];
    char buf[48];
    // The choice looks at the stored rate, not the rounded one: 0.35 gives "0.35 Hz", 6.5 gives
    // "6.5 Hz" and 0.996 gives "1.00 Hz".
    std::snprintf(buf, sizeof buf, rate_hz < 1.0f ? "%.2f Hz" : "%.1f Hz", static_cast<double>(rate_hz));
    return buf;
}

double synced_rate(double tempo, Division division) {
    // Beats per second over beats per cycle: 120 and Bar1 give 120 / 60 / 4 = 0.5 Hz. The callers
    // do not apply their free-rate limits to this result.
    return std::clamp(tempo, 1.0, 999.0) / 60.0 / division_beats(division);
}

double soft_clip(double y) {
    const double a = std::abs(y);
    if (!(a > 0.7)) return y;  // also passes NaN
    // The curve meets the straight part with the same value and slope at 0.7 and stays within ±1:
    // an input of 1.0 gives about 0.93. This bounds what the phaser and flanger feed back.
    return std::copysign(0.7 + 0.3 * synth::math::Fast::tanh((a - 0.7) / 0.3), y);
}

DelayLine DelayLine::make(std::uint32_t sample_rate, double seconds) {
    // The 16 extra samples leave room for the cubic's neighbouring points. At 48000 Hz, 0.03 s
    // asks for about 1456 samples and rounds up to 2048, whose mask is 2047.
    const auto want = std::max<std::size_t>(
        static_cast<std::size_t>(std::floor(static_cast<double>(sample_rate) * seconds)) + 16, 8);
    DelayLine d;
    d.buf.assign(std::bit_ceil(want), 0.0f);
    d.mask = d.buf.size() - 1;
    return d;
}

void DelayLine::write(double x) {
    // The index moves first, so w names the newest sample after the call. The line must have been
    // made: an empty buffer has no slot to store to, which is why the flanger and chorus return
    // early.
    w = (w + 1) & mask;
    buf[w] = flushed_sample(x);
}

void Biquad::flush() {
    z1 = flushed(z1);
    z2 = flushed(z2);
}

// ---------------------------------------------------------------- phaser

void PhaserState::process(const PhaserParams& p, float* left, float* right, std::size_t n, float sample_rate,
                          double tempo) {
    // Runs both channels in place through a chain of first-order all-pass stages swept by one LFO.
    // Settings become targets here and glide per sample; the members carry the state to the next
    // block.
    const double fs = sample_rate;
    // Kept in octaves so that the sweep and the smoothing move by equal pitch ratios. At 700 Hz
    // and depth 0.7 the swing is 1.75 octaves each way, about 208 to 2355 Hz.
    const double t_centre = std::log2(clamped(p.centre_hz, 50.0, 8000.0));
    const double t_depth = clamped(p.depth, 0.0, 1.0) * 2.5;
    const double t_fb = clamped(p.feedback, -0.95, 0.95);
    const double t_mix = clamped(p.mix, 0.0, 1.0);
    // The first block starts at its settings instead of gliding up from zero.
    if (fresh) {
        centre = t_centre, depth = t_depth, feedback = t_fb, mix = t_mix;
        fresh = false;
    }
    const std::size_t stages = std::clamp<std::size_t>(p.stages, 2, 12);
    const double rate = p.sync ? synced_rate(tempo, p.division)
                               : clamped(p.rate_hz, 0.01, 10.0);
    const double off = clamped(p.stereo_deg, 0.0, 180.0) / 360.0;
    // Keeps the swept frequency below half the rate, where the tangent below has its pole.
    const double top = std::log2(0.45 * fs);
    const double c = smoother_coef(fs);
    const double step = rate / fs;
    const double w = std::numbers::pi / fs;

    auto channel = [&](float* io, std::size_t i, double o, std::array<double, 12>& mem, double& fb) {
        const double l = lfo(p.shape, phase + o);
        const double f = std::exp2(std::clamp(centre + l * depth, 4.3, top));
        const double u = std::tan(w * f);
        // All-pass coefficient for a 90 degree shift at f. The stages leave levels alone and turn
        // the phase, so the notches come from mixing with the dry signal.
        const double a = (u - 1.0) / (u + 1.0);
        const double in = io[i];
        // fb is the chain's clipped output from the sample before, as this sample's is not known
        // yet.
        double x = in + feedback * fb;
        for (std::size_t k = 0; k < stages; ++k) {
            const double y = a * x + mem[k];
            mem[k] = x - a * y;
            x = y;
        }
        fb = soft_clip(x);
        io[i] = static_cast<float>((1.0 - mix) * in + mix * x);
    };

    for (std::size_t i = 0; i < n; ++i) {
        phase = frac(phase + step);
        smooth(centre, t_centre, c);
        smooth(depth, t_depth, c);
        smooth(feedback, t_fb, c);
        smooth(mix, t_mix, c);
        channel(left, i, 0.0, mem_l, fb_l);
        channel(right, i, off, mem_r, fb_r);
    }
    // Stages not in use are zeroed, so raising the count later does not bring back old memory.
    // Flushing also keeps a NaN from outliving the block.
    for (auto* mem : {&mem_l, &mem_r})
        for (std::size_t k = 0; k < 12; ++k) (*mem)[k] = k < stages ? flushed((*mem)[k]) : 0.0;
    fb_l = flushed(fb_l);
    fb_r = flushed(fb_r);
}

// ---------------------------------------------------------------- flanger

FlangerState FlangerState::make(std::uint32_t sample_rate) {
    FlangerState s;
    // The longest free sweep is 10 + 6 = 16 ms, so 30 ms holds it with room to spare.
    for (auto& l : s.line) l = DelayLine::make(sample_rate, 0.03);
    return s;
}

void FlangerState::process(const FlangerParams& p, float* left, float* right, std::size_t n, float sample_rate,
                           double tempo) {
    const double fs = sample_rate;
    const double t_depth = clamped(p.depth, 0.0, 1.0);
    const double t_manual = clamped(p.manual_ms, 0.05, 10.0);
    const double t_fb = clamped(p.feedback, -0.95, 0.95);
    const double t_mix = clamped(p.mix, 0.0, 1.0);
    if (fresh) {
        depth = t_depth, manual = t_manual, feedback = t_fb, mix = t_mix;
        fresh = false;
    }
    // A state that did not come from make has no lines; the audio then passes unchanged.
    if (line[0].buf.empty() || line[1].buf.empty()) return;
    const double rate = p.sync ? synced_rate(tempo, p.division)
                               : clamped(p.rate_hz, 0.01, 10.0);
    const double off = clamped(p.stereo_deg, 0.0, 180.0) / 360.0;
    const double v = fs / 1000.0;
    const double b = 3.2 * v;
    const double c = smoother_coef(fs);
    const double R = dc_pole(fs);
    float* io[2] = {left, right};

    for (std::size_t i = 0; i < n; ++i) {
        smooth(depth, t_depth, c);
        smooth(manual, t_manual, c);
        smooth(feedback, t_fb, c);
        smooth(mix, t_mix, c);
        phase = frac(phase + rate / fs);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            DelayLine& dl = line[ch];
            const std::size_t w = dl.w;
            const double l = lfo(p.shape, phase + (ch ? off : 0.0));
            double wet;
            if (p.through_zero) {
                // The fixed path of 3.2 ms. The second path swings 3 ms times depth around the
                // same delay, so the two meet when the LFO crosses zero; manual plays no part
                // here.
                const double d0 = std::min(std::max(b - 1.0, 1.0), static_cast<double>(dl.size()) - 4.0);
                const double d1 = b + 3.0 * v * depth * l - 1.0;
                wet = 0.5 * (dl.read_cubic(d0, w) + dl.read_cubic(d1, w));
            } else {
                // Maps the LFO to 0..1, so manual is the shortest delay: 0.6 ms at depth 0.7
                // sweeps to 4.8 ms. One sample comes off because the current input is not written
                // yet.
                wet = dl.read_cubic(v * (manual + 6.0 * depth * (0.5 * l + 0.5)) - 1.0, w);
            }
            // The DC blocker sits in the feedback path alone, since a constant offset would
            // otherwise build up around the loop; the output takes wet as read.
            const double y = wet - dc_x[ch] + R * dc_y[ch];
            dc_x[ch] = wet;
            dc_y[ch] = y;
            const double in = io[ch][i];
            dl.write(in + feedback * soft_clip(y));
            io[ch][i] = static_cast<float>((1.0 - mix) * in + mix * wet);
        }
    }
    for (std::size_t ch = 0; ch < 2; ++ch) {
        dc_x[ch] = flushed(dc_x[ch]);
        dc_y[ch] = flushed(dc_y[ch]);
    }
}

// ---------------------------------------------------------------- chorus

ChorusState ChorusState::make(std::uint32_t sample_rate) {
    ChorusState s;
    // Delay reaches 40 ms and the swing 4 ms, so 44 ms is the longest read.
    for (auto& l : s.line) l = DelayLine::make(sample_rate, 0.06);
    return s;
}

// The chorus block runs in AVX2 where the processor has it (no fused products:
// the same samples as the baseline build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void ChorusState::process(const ChorusParams& p, float* left, float* right, std::size_t n, float sample_rate,
                          double tempo) {
    const double fs = sample_rate;
    const std::size_t voices = std::clamp<std::size_t>(p.voices, 1, 4);
    const double t_depth = clamped(p.depth, 0.0, 1.0);
    const double t_delay = clamped(p.delay_ms, 1.5, 40.0);
    const double t_width = clamped(p.width, 0.0, 1.0);
    const double t_darken = clamped(p.darken, 0.0, 1.0);
    const double t_warmth = clamped(p.warmth, 0.0, 1.0);
    const double t_mix = clamped(p.mix, 0.0, 1.0);
    if (fresh) {
        depth = t_depth, delay = t_delay, width = t_width, darken = t_darken, warmth = t_warmth, mix = t_mix;
        fresh = false;
    }
    if (line[0].buf.empty() || line[1].buf.empty()) return;
    const double rate = p.sync ? synced_rate(tempo, p.division)
                               : clamped(p.rate_hz, 0.02, 8.0);
    // Slightly different speeds keep the voices from moving in step; at 0.55 Hz the second runs at
    // about 0.48 Hz.
    static constexpr double MULT[4] = {1.0, 0.87, 1.19, 0.77};
    const double g = 1.0 - std::exp(-2.0 * std::numbers::pi * std::min(3000.0, 0.49 * fs) / fs);
    const double v = fs / 1000.0;
    const double c = smoother_coef(fs);
    // Voices that do not line up add in power, so the sum is divided by the root of their number:
    // four voices are halved.
    const double norm = 1.0 / std::sqrt(static_cast<double>(voices));
    const double spread = 1.0 / static_cast<double>(voices);
    float* io[2] = {left, right};

    // What does not hang on the signal (the voices' phases, the smoothed
    // settings and the voices' sines) is worked out up to 64 samples ahead.
    struct Ahead {
        double centre, swing, darken, warmth, mix;
    };
    constexpr std::size_t AHEAD = 64;
    Ahead ahead[AHEAD];
    double sines[AHEAD][2][4];
    for (std::size_t i0 = 0; i0 < n; i0 += AHEAD) {
        const std::size_t m = std::min(AHEAD, n - i0);
        for (std::size_t j = 0; j < m; ++j) {
            for (std::size_t k = 0; k < voices; ++k) phase[k] = frac(phase[k] + rate * MULT[k] / fs);
            smooth(depth, t_depth, c);
            smooth(delay, t_delay, c);
            smooth(width, t_width, c);
            smooth(darken, t_darken, c);
            smooth(warmth, t_warmth, c);
            smooth(mix, t_mix, c);
            // In samples. The swing stays at or under 85% of the delay, so a read never reaches
            // zero delay: 9 ms at depth 0.45 gives 4 * 0.45 = 1.8 ms, a range of 7.2 to 10.8 ms.
            ahead[j] = {v * delay, v * std::min(0.85 * delay, 4.0) * depth, darken, warmth, mix};
            for (std::size_t ch = 0; ch < 2; ++ch) {
                // Full width puts the right channel's LFOs half a cycle from the left's.
                const double o = ch ? width * 0.5 : 0.0;
                for (std::size_t k = 0; k < 4; ++k)
                    sines[j][ch][k] = k < voices ? phase[k] + static_cast<double>(k) * spread + o : 0.0;
            }
        }
        // The table is contiguous, eight values per sample, so the first m samples are filled in
        // one pass.
        sin_cycles_in_place(&sines[0][0][0], 8 * m);
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t i = i0 + j;
            const Ahead& a = ahead[j];
            const double in[2] = {io[0][i], io[1][i]};
            // Written before the reads, so distances count from the current input and need no
            // one-sample correction as in the flanger.
            line[0].write(in[0]);
            line[1].write(in[1]);
            double wet[2];
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const DelayLine& dl = line[ch];
                // All four voices' reads at once (those past `voices` unused).
                const double* sn = sines[j][ch];
                const d4 taps = read_cubic4(dl, a.centre + a.swing * d4{sn[0], sn[1], sn[2], sn[3]}, dl.w);
                double w = 0.0;
                for (std::size_t k = 0; k < voices; ++k) w += taps[k];
                w *= norm;
                auto& s = lp[ch];
                // The filters run even when darken is 0, so raising it later blends in an
                // up-to-date low-passed signal.
                s[0] += g * (w - s[0]);
                s[1] += g * (s[0] - s[1]);
                wet[ch] = w + a.darken * (s[1] - w);
            }
            if (a.warmth > 0.0) {
                // Both channels' tanh in one pass, each lane by Fast::tanh's steps.
                const double q = 2.5 * a.warmth + 1.0;
                const d4 t = glimmerloom_lanes::tanh4(d4{q * wet[0], q * wet[1], 0.5, 0.5});
                // Dividing by q restores unit slope, so quiet signals keep their level and loud
                // ones bend. The last two lanes are filler.
                for (std::size_t ch = 0; ch < 2; ++ch) wet[ch] += a.warmth * (t[ch] / q - wet[ch]);
            }
            for (std::size_t ch = 0; ch < 2; ++ch)
                io[ch][i] = static_cast<float>((1.0 - a.mix) * in[ch] + a.mix * wet[ch]);
        }
    }
    for (auto& s : lp)
        for (double& m : s) m = flushed(m);
}

}  // namespace fx_mod
