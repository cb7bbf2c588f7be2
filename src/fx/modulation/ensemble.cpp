// The string ensemble: three voices per channel under a slow chorus LFO and
// a fast vibrato LFO, both rotating phasors.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/modulation/laws.hpp"
#include "fx/modulation/mod.hpp"

namespace fx_mod {

// The voices reach back at most 20 + 2 + 0.4 = 22.4 ms, the longest delay plus both sweeps at full
// depth, and the lines must cover that. Raising a limit in process means checking the length here.
EnsembleState EnsembleState::make(std::uint32_t sample_rate) {
    EnsembleState s;
    for (auto& l : s.line) l = DelayLine::make(sample_rate, 0.03);
    return s;
}

// The ensemble's block runs in AVX2 where the processor has it (no fused
// products: the same samples as the baseline build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void EnsembleState::process(const EnsembleParams& p, float* left, float* right, std::size_t n, float sample_rate) {
    const double fs = sample_rate;
    const double t_depth = clamped(p.depth, 0.0, 1.0);
    const double t_shimmer = clamped(p.shimmer, 0.0, 1.0);
    const double t_tone = clamped(p.tone, 0.0, 1.0);
    const double t_mix = clamped(p.mix, 0.0, 1.0);
    const double t_delay = clamped(p.delay_ms, 3.0, 20.0);
    const double t_width = clamped(p.width, 0.0, 2.0);
    const double t_mono = p.mono_input ? 1.0 : 0.0;
    if (fresh) {
        depth = t_depth, shimmer = t_shimmer, tone = t_tone, mix = t_mix, delay = t_delay, width = t_width;
        mono = t_mono;
        fresh = false;
    }
    // A state without delay buffers, such as one not built by make, leaves the audio as it came.
    if (line[0].buf.empty() || line[1].buf.empty()) return;
    constexpr double TAU = 2.0 * std::numbers::pi;
    const double wc = TAU * clamped(p.rate_hz, 0.05, 3.0) / fs;
    const double wv = TAU * clamped(p.vibrato_hz, 2.0, 12.0) / fs;
    // The sines and cosines are computed once per block; inside the loop each LFO advances by a
    // plain complex multiplication. Rate changes therefore take effect at block boundaries,
    // without a jump in phase.
    const double cc = std::cos(wc), sc = std::sin(wc), cv = std::cos(wv), sv = std::sin(wv);
    const double g = 1.0 - std::exp(-TAU * std::min(4000.0, 0.49 * fs) / fs);
    // Samples per millisecond: 48 at 48000 Hz.
    const double v = fs / 1000.0;
    const double c = smoother_coef(fs);
    // Voice offsets as unit phasors: the left at 0, 120 and 240 degrees,
    // the right between them at 60, 180 and 300.
    constexpr double H = std::numbers::sqrt3 / 2.0;
    const double off_re[2][3] = {{1.0, -0.5, -0.5}, {0.5, -1.0, 0.5}};
    const double off_im[2][3] = {{0.0, H, -H}, {H, 0.0, -H}};
    // Scaling by the root of three keeps the power of three unrelated voices near that of one.
    const double norm = 1.0 / std::sqrt(3.0);

    for (std::size_t i = 0; i < n; ++i) {
        smooth(depth, t_depth, c);
        smooth(shimmer, t_shimmer, c);
        smooth(delay, t_delay, c);
        smooth(width, t_width, c);
        smooth(tone, t_tone, c);
        smooth(mix, t_mix, c);
        smooth(mono, t_mono, c);
        // The new real part waits in re because the next line still needs the old chorus_re;
        // storing it early would distort the rotation.
        double re = chorus_re * cc - chorus_im * sc;
        chorus_im = chorus_re * sc + chorus_im * cc;
        chorus_re = re;
        re = vib_re * cv - vib_im * sv;
        vib_im = vib_re * sv + vib_im * cv;
        vib_re = re;

        const double L = left[i], R = right[i];
        const double m = 0.5 * (L + R);
        // mono glides from 0 to 1, fading each line's input from its own channel to the mid, so
        // switching the option does not click.
        line[0].write(L + mono * (m - L));
        line[1].write(R + mono * (m - R));
        const double base = v * delay;
        const double slow = 2.0 * v * depth;
        const double fast = 0.4 * v * depth * shimmer;
        double wet[2];
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const DelayLine& dl = line[ch];
            double sum = 0.0;
            for (std::size_t k = 0; k < 3; ++k) {
                const double er = off_re[ch][k], ei = off_im[ch][k];
                // Each bracket is the sine of a sum of angles, the LFO's phase plus the voice's
                // offset. With the shortest delay of 3 ms and both sweeps full, d stays 0.6 ms
                // behind the write position, so the read never runs ahead of it.
                const double d = base + slow * (chorus_re * ei + chorus_im * er) + fast * (vib_re * ei + vib_im * er);
                sum += dl.read_cubic(d, dl.w);
            }
            double w = norm * sum;
            auto& s = lp[ch];
            // Two one-pole low-passes in a row; tone then fades from the plain sum at 0 to the
            // filtered one at 1.
            s[0] += g * (w - s[0]);
            s[1] += g * (s[0] - s[1]);
            wet[ch] = w + tone * (s[1] - w);
        }
        const double mid = 0.5 * (wet[0] + wet[1]);
        // Width scales only the side signal: 0 gives a mono wet sound, 1 leaves it as made and 2
        // doubles the difference.
        const double side = 0.5 * (wet[0] - wet[1]) * width;
        left[i] = static_cast<float>((1.0 - mix) * L + mix * (mid + side));
        right[i] = static_cast<float>((1.0 - mix) * R + mix * (mid - side));
    }
    // Repeated rotation lets rounding change the phasor's length, which would alter the sweep
    // depth, so it is brought back to 1 after the block. A collapsed or non-finite phasor restarts
    // at angle 0; a NaN fails the first test and lands there too.
    auto renormalise = [](double& pr, double& pi) {
        const double r = std::hypot(pr, pi);
        if (r > 0.5 && std::isfinite(r)) {
            pr /= r;
            pi /= r;
        } else {
            pr = 1.0;
            pi = 0.0;
        }
    };
    renormalise(chorus_re, chorus_im);
    renormalise(vib_re, vib_im);
    for (auto& s : lp)
        for (double& x : s) x = flushed(x);
}

}  // namespace fx_mod
