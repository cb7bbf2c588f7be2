// The bit crusher: drive into a soft clipper, an anti-alias low-pass,
// sample-and-hold with a jittered period, quantising with optional dither,
// a tone low-pass and the dry/wet mix.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/eq/eq.hpp"
#include "fx/modulation/laws.hpp"
#include "fx/modulation/mod.hpp"

namespace fx_mod {

namespace {

// The frequency is passed as radians per sample, so only the ratio of fc to fs matters. Only the
// five coefficients are assigned; the filter's running memory is left alone, so a redesign between
// blocks does not restart it.
void design_lowpass(Biquad& q, double fs, double fc, double Q) {
    const eq::Section s = eq::bilinear(eq::Proto{3, 2.0 * std::numbers::pi * fc / fs, Q, Q});
    q.b0 = s.b0, q.b1 = s.b1, q.b2 = s.b2, q.a1 = s.a1, q.a2 = s.a2;
}

}  // namespace

// A xorshift generator scaled to at most 1. The seed in noise must not be zero, because shifts and
// exclusive-ors of zero give zero for ever.
double CrusherState::draw() {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return static_cast<double>(noise) / 4294967295.0;
}

void CrusherState::process(const CrusherParams& p, float* left, float* right, std::size_t n, float sample_rate) {
    const double fs = sample_rate;
    const double t_rate = clamped(p.rate_hz, 50.0, 96000.0);
    const double t_bits = clamped(p.bits, 1.0, 24.0);
    const double t_jitter = clamped(p.jitter, 0.0, 1.0);
    const double t_drive = clamped(p.drive, 0.0, 1.0);
    const double t_tone = clamped(p.tone, 0.0, 1.0);
    const double t_mix = clamped(p.mix, 0.0, 1.0);
    // The first block starts at its settings instead of gliding there from the defaults.
    if (fresh) {
        bits = t_bits, jitter = t_jitter, drive = t_drive, tone = t_tone, mix = t_mix;
        rate = t_rate;
        fresh = false;
    }
    // The rate glides in octaves, reaching a new setting in about 30 ms of blocks.
    if (rate != t_rate) {
        // The fraction of the remaining distance, in octaves, covered by this block: 480 samples
        // at 48000 Hz give 480 / 1440, a third. Blocks of 1440 or more land on the target at once.
        const double k = std::min(static_cast<double>(n) / (0.03 * fs), 1.0);
        rate = std::exp2(std::log2(rate) + k * (std::log2(t_rate) - std::log2(rate)));
    }
    const double r = rate;
    // Close to or above the sample rate the hold is skipped and a new value is taken at every
    // sample; at 48000 Hz the limit is 47952.
    const bool decimate = r < 0.999 * fs;
    const bool filtering = p.anti_alias && decimate;
    // aa_rate remembers the rate of the last design, so the filters are recomputed only once the
    // glide has moved by more than 0.2 percent.
    if (filtering && std::abs(r / aa_rate - 1.0) > 0.002) {
        aa_rate = r;
        const double fc = std::clamp(0.45 * r, 10.0, 0.49 * fs);
        for (auto& ch : aa) {
            // These two Q values make the pair of sections a fourth-order Butterworth low-pass.
            design_lowpass(ch[0], fs, fc, 0.5411961);
            design_lowpass(ch[1], fs, fc, 1.306563);
        }
    }
    const double c = smoother_coef(fs);
    // The tone filter follows where the smoothed tone will be at the block's end.
    const double tone_end =
        t_tone - (t_tone - tone) * std::pow(1.0 - c, static_cast<double>(std::min<std::size_t>(n, 4096)));
    const bool tone_open = tone_end >= 0.999;
    if (!tone_open) {
        // Tone maps to the cutoff exponentially: 0 gives 400 Hz, 0.5 about 2828 Hz and 1 gives
        // 20000 Hz.
        const double cut = 400.0 * std::pow(50.0, tone_end);
        if (std::abs(cut / tone_cutoff - 1.0) > 0.001) {
            tone_cutoff = cut;
            const double fc = std::clamp(std::min(cut, 0.45 * fs), 10.0, 0.49 * fs);
            for (auto& q : tone_bq) design_lowpass(q, fs, fc, 0.7071067811865476);
        }
    }
    const double step = r / fs;

    for (std::size_t i = 0; i < n; ++i) {
        smooth(bits, t_bits, c);
        smooth(jitter, t_jitter, c);
        smooth(drive, t_drive, c);
        smooth(tone, t_tone, c);
        smooth(mix, t_mix, c);
        const double inL = left[i], inR = right[i];
        double yL = inL, yR = inR;
        if (drive > 0.0) {
            // Full drive is 24 dB, and half of the decibels are taken back after the clipper:
            // drive 0.5 gives G near 3.98 and back near 0.5.
            const double G = std::pow(10.0, 24.0 * drive / 20.0);
            const double back = 1.0 / std::sqrt(G);
            yL = soft_clip(G * yL) * back;
            yR = soft_clip(G * yR) * back;
        }
        if (filtering) {
            yL = aa[0][1].run(aa[0][0].run(yL));
            yR = aa[1][1].run(aa[1][0].run(yR));
        }
        bool take = true;
        if (decimate) {
            // At 12000 Hz in a 48000 Hz stream the step is 0.25, so without jitter every fourth
            // sample is taken and held.
            phase += step * jitter_factor;
            if (phase < 1.0) {
                take = false;
            } else {
                // Keeping the fraction preserves the average rate when the period is not a whole
                // number of samples. Floor is needed because a jittered step near 1.5 can carry
                // the phase past 2.
                phase -= std::floor(phase);
                // Drawn once per held value, so one period keeps one speed; full jitter spreads
                // the factor over 0.5 to 1.5.
                jitter_factor = (draw() - 0.5) * jitter + 1.0;
            }
        }
        if (take) {
            // The quantising step for a range of -1 to 1: 8 bits give 1/128, and 1 bit gives a
            // step of 1.
            const double q = std::exp2(1.0 - bits);
            if (p.dither) {
                // The difference of two uniform draws is triangular noise within one step either
                // way. Each channel has its own pair, so their dither differs.
                const double u1 = draw(), u2 = draw(), u3 = draw(), u4 = draw();
                held_l = q * std::round((yL + q * (u1 - u2)) / q);
                held_r = q * std::round((yR + q * (u3 - u4)) / q);
            } else {
                held_l = q * std::round(yL / q);
                held_r = q * std::round(yR / q);
            }
        }
        double wL = held_l, wR = held_r;
        if (!tone_open) {
            wL = tone_bq[0].run(wL);
            wR = tone_bq[1].run(wR);
        }
        left[i] = static_cast<float>((1.0 - mix) * inL + mix * wL);
        right[i] = static_cast<float>((1.0 - mix) * inR + mix * wR);
    }
    for (auto& ch : aa)
        for (auto& q : ch) q.flush();
    for (auto& q : tone_bq) q.flush();
    held_l = flushed(held_l);
    held_r = flushed(held_r);
}

}  // namespace fx_mod
