// The rotary speaker: mono input, an oversampled preamp, a crossover into
// horn and drum, and for each rotor a short line whose delay and gain follow
// its angle as two microphones hear it.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "fx/eq/eq.hpp"
#include "fx/modulation/laws.hpp"
#include "fx/modulation/mod.hpp"

namespace fx_mod {

namespace {

// Copies only the five coefficients and nothing else in the filter, so a crossover change between
// blocks does not itself reset the filter's memory.
void load(Biquad& q, const eq::Section& s) {
    q.b0 = s.b0, q.b1 = s.b1, q.b2 = s.b2, q.a1 = s.a1, q.a2 = s.a2;
}

}  // namespace

// The buffer sizes match what process checks for: one chunk of mono samples, and twice that for
// the preamp, which runs at double rate.
RotaryState RotaryState::make(std::uint32_t sample_rate) {
    RotaryState s;
    s.os = oversample::Oversampler::make();
    s.horn = DelayLine::make(sample_rate, 0.01);
    s.drum = DelayLine::make(sample_rate, 0.01);
    s.scratch.assign(CHUNK, 0.0f);
    s.over.assign(2 * CHUNK, 0.0);
    return s;
}

void RotaryState::process(const RotaryParams& p, float* left, float* right, std::size_t n, float sample_rate) {
    // A state that did not come from make has empty buffers, so the block is left as it was.
    if (scratch.size() < CHUNK || over.size() < 2 * CHUNK || horn.buf.empty() || drum.buf.empty()) return;
    const double fs = sample_rate;
    const double v = fs / 1000.0;
    constexpr double PI = std::numbers::pi;

    // The filters are redesigned only when the crossover setting or the sample rate differs from
    // the last call. The comparison uses the setting before clamping.
    if (p.crossover_hz != cached_crossover || fs != cached_rate) {
        cached_crossover = p.crossover_hz;
        cached_rate = fs;
        const double fc = std::min(clamped(p.crossover_hz, 200.0, 3000.0), 0.49 * fs);
        const double w = 2.0 * PI * fc / fs;
        // Each band runs the same section twice in series. With this Q the pairs form a
        // fourth-order Linkwitz-Riley split, whose bands stay in phase with each other.
        constexpr double Q = 0.7071067811865476;
        const eq::Section lo = eq::bilinear(eq::Proto{3, w, Q, Q});
        const eq::Section hi = eq::bilinear(eq::Proto{4, w, Q, Q});
        load(xo[0], lo);
        load(xo[1], lo);
        load(xo[2], hi);
        load(xo[3], hi);
    }

    // Any speed other than Slow or Fast leaves both targets at zero, so the rotors coast to a
    // stop.
    double t_horn = 0.0, t_drum = 0.0;
    if (p.speed == RotorSpeed::Slow) {
        t_horn = clamped(p.horn_slow_hz, 0.2, 2.5);
        t_drum = clamped(p.drum_slow_hz, 0.1, 2.5);
    } else if (p.speed == RotorSpeed::Fast) {
        t_horn = clamped(p.horn_fast_hz, 3.0, 10.0);
        t_drum = clamped(p.drum_fast_hz, 2.0, 9.0);
    }
    const double dist = clamped(p.distance, 0.0, 1.0);
    const double near = 1.0 - 0.6 * dist;
    const double b = clamped(p.balance, -1.0, 1.0);
    // Balance only turns one rotor down and never boosts the other: 0.5 gives horn 1.0 and drum
    // 0.5.
    const double t_hg = std::min(1.0 + b, 1.0), t_dg = std::min(1.0 - b, 1.0);
    const double t_ham = clamped(p.horn_am, 0.0, 1.0) * near;
    // Doppler depth is in samples. At 48 kHz v is 48, so full depth swings the horn delay by 26.4
    // samples either way.
    const double t_hd = clamped(p.horn_doppler, 0.0, 1.0) * 0.55 * v;
    const double t_dam = clamped(p.drum_am, 0.0, 1.0) * near;
    const double t_dd = clamped(p.drum_doppler, 0.0, 1.0) * 0.35 * v;
    const double t_spread = clamped(p.spread, 0.0, 1.0) * PI / 2.0;
    const double t_cross = dist * 0.3;
    const double t_mix = clamped(p.mix, 0.0, 1.0);
    const double t_drive = clamped(p.drive, 0.0, 1.0);
    // The first block jumps straight to its targets, rotor speeds included, instead of gliding
    // from the initial values.
    if (fresh) {
        horn_gain = t_hg, drum_gain = t_dg, horn_am = t_ham, horn_dop = t_hd, drum_am = t_dam, drum_dop = t_dd;
        spread = t_spread, crossfeed = t_cross, mix = t_mix, drive = t_drive;
        horn_speed = t_horn, drum_speed = t_drum;
        fresh = false;
    }
    const double c = smoother_coef(fs);
    // Drive is smoothed inside the oversampled loop, so its coefficient is worked out for twice
    // the rate.
    const double c2 = smoother_coef(2.0 * fs);
    const double u = clamped(p.inertia, 0.1, 4.0);
    auto pole = [&](double tau) { return std::exp(-1.0 / std::max(tau * fs, 1.0)); };
    // Time constants in seconds, scaled by inertia. At inertia 1 the horn covers about 63% of a
    // speed-up in 0.6 s, while the drum needs 3.5 s.
    const double horn_up = pole(0.6 * u), horn_down = pole(u), drum_up = pole(3.5 * u), drum_down = pole(3.0 * u);
    const double a_s = std::exp(-2.0 * PI * std::min(0.49 * fs, 4000.0) / fs);
    const double R = dc_pole(fs);
    // The centre delay exceeds the deepest swing, so reads stay behind the write point: at 48 kHz
    // the horn ranges from 31.2 to 84 samples.
    const double base = 1.2 * v;
    constexpr double TAU = 2.0 * PI;

    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(n - done, CHUNK);
        float* L = left + done;
        float* Rr = right + done;
        for (std::size_t j = 0; j < m; ++j) scratch[j] = 0.5f * (L[j] + Rr[j]);
        const std::size_t up = os.up(std::span<const float>(scratch.data(), m), std::span<double>(over.data(), 2 * m));
        for (std::size_t k = 0; k < up; ++k) {
            smooth(drive, t_drive, c2);
            const double e = drive;
            if (e > 0.0) {
                const double x = over[k];
                const double t = std::tanh(0.25 * e);
                const double kk = 9.0 * e + 1.0;
                // The bias makes clipping asymmetric, and subtracting t keeps silence at zero.
                // Dividing by the root of the slope tames the gain: at drive 1 small signals rise
                // about 3.07 times, not 9.4. Drive also sets the blend, so low settings fade in
                // from the clean sample.
                over[k] = x + std::min(e, 1.0) * ((std::tanh(0.25 * e + kk * x) - t) / std::sqrt(kk * (1.0 - t * t)) - x);
            }
        }
        os.down(std::span<const double>(over.data(), up), std::span<float>(scratch.data(), m));

        for (std::size_t j = 0; j < m; ++j) {
            smooth(horn_gain, t_hg, c);
            smooth(drum_gain, t_dg, c);
            smooth(horn_am, t_ham, c);
            smooth(horn_dop, t_hd, c);
            smooth(drum_am, t_dam, c);
            smooth(drum_dop, t_dd, c);
            smooth(spread, t_spread, c);
            smooth(crossfeed, t_cross, c);
            smooth(mix, t_mix, c);
            horn_speed += (t_horn - horn_speed) * (1.0 - (t_horn > horn_speed ? horn_up : horn_down));
            drum_speed += (t_drum - drum_speed) * (1.0 - (t_drum > drum_speed ? drum_up : drum_down));
            // The horn angle grows and the drum angle shrinks, so the rotors turn in opposite
            // directions. fmod keeps the sign of its input, hence the added turn that brings
            // negative angles back into range.
            horn_angle = std::fmod(horn_angle + TAU * horn_speed / fs, TAU);
            if (horn_angle < 0.0) horn_angle += TAU;
            drum_angle = std::fmod(drum_angle - TAU * drum_speed / fs, TAU);
            if (drum_angle < 0.0) drum_angle += TAU;

            const double x0 = scratch[j];
            // A one-pole DC blocker removes the offset that the asymmetric preamp adds to a
            // signal.
            const double x = x0 - dc_x + R * dc_y;
            dc_x = x0;
            dc_y = x;
            const double low = xo[1].run(xo[0].run(x));
            const double high = xo[3].run(xo[2].run(x));
            horn.write(high);
            drum.write(low);

            const double h = horn_angle, d = drum_angle, s = spread;
            double wet[2];
            for (std::size_t ch = 0; ch < 2; ++ch) {
                // The microphones sit at equal angles either side of centre, left at plus spread
                // and right at minus spread.
                const double sgn = ch ? -1.0 : 1.0;
                const double hr = horn.read_cubic(base + std::sin(h + sgn * s) * horn_dop, horn.w);
                const double dr = drum.read_cubic(base + std::sin(d + sgn * s) * drum_dop, drum.w);
                shadow[ch] += (1.0 - a_s) * (hr - shadow[ch]);
                const double ch_h = horn_am * (0.5 - 0.5 * std::cos(h + sgn * s));
                // As the horn turns away it gets both quieter and duller. With ch_h at 0.5, the
                // output is half of an even mix of the direct and low-passed signals.
                const double horn_term = (1.0 - ch_h) * (hr - ch_h * (hr - shadow[ch])) * horn_gain;
                const double drum_term = (1.0 - drum_am * (0.5 - 0.5 * std::cos(d + sgn * s))) * dr * drum_gain;
                wet[ch] = horn_term + drum_term;
            }
            const double inL = L[j], inR = Rr[j];
            // The dry part is the original stereo input, not the driven mono sum. At full distance
            // each side takes 0.7 of its own wet signal and 0.3 of the other's.
            L[j] = static_cast<float>(mix * (wet[0] + crossfeed * (wet[1] - wet[0])) + (1.0 - mix) * inL);
            Rr[j] = static_cast<float>(mix * (wet[1] + crossfeed * (wet[0] - wet[1])) + (1.0 - mix) * inR);
        }
        done += m;
    }
    // These memories feed the next call, so they are flushed once per block rather than per
    // sample.
    dc_x = flushed(dc_x);
    dc_y = flushed(dc_y);
    for (auto& q : xo) q.flush();
    for (double& s : shadow) s = flushed(s);
    if (!std::isfinite(horn_speed)) horn_speed = 0.0;
    if (!std::isfinite(drum_speed)) drum_speed = 0.0;
}

}  // namespace fx_mod
