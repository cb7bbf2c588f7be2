/*
 * Takes a stereo block through a fixed order of stages: width, saturation, band filters,
 * sample-and-hold with quantising, a wobbling delay, noises, then trim and dry/wet mix. A row of
 * LOFI_TYPES decides which stages run and how strongly, and kinds 5 and 7 add a small branch of
 * their own. process calls configure when the kind or the quantised tone moves; configure designs
 * the filters and lists the live ones, which process then walks for each frame. Phases, envelopes,
 * delay lines and the random state carry over between blocks, so one object serves one stream.
 */
#include "fx/glimmerloom/lofi.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/common/master.hpp"
#include "fx/glimmerloom/lanes.hpp"
#include "sound/synth_math.hpp"

namespace glimmerloom_odd {

namespace {
using mathconst::PI;
using FM = synth::math::Fast;
constexpr std::size_t LINE = 4096;

double round_half_away(double x) { return std::round(x); }
double sgn(double x) { return std::signbit(x) ? -1.0 : 1.0; }
double frac(double x) { return x - std::floor(x); }
}  // namespace

// clang-format off
const std::array<LofiType, 8> LOFI_TYPES{{
    // drive lo/hi, wow Hz/ms, flutter Hz/ms; cuts, steep, peaks; hold, bits, mu, hard, width, trim; noises
    {1.4, 4, 0.25, 0.6, 0, 0, 320, 3300, true, 1, {{{1100, 1, 4}, {}, {}}}, 0, 0, false, false, 0, -1.9,
     0.2, 1, 0.3, 0, 0, 0.4},
    {1.1, 2.2, 0.55, 4, 6.5, 0.25, 55, 7500, false, 1, {{{180, 0.7, 1.5}, {}, {}}}, 0, 0, false, false, 0.45, -5,
     1, 0, 0, 0.15, 0, 1},
    {2, 7, 0, 0, 0, 0, 750, 5200, true, 3, {{{1800, 3, 9}, {3700, 4, 6}, {2600, 3, -7}}}, 0, 0, false, true, 0, 0.9,
     0.15, 0, 0, 0, 1, 0},
    {1.2, 3, 0, 0, 0, 0, 300, 3400, true, 1, {{{1500, 1.2, 3}, {}, {}}}, 8000, 8, true, false, 0, 0.3,
     0.35, 0, 0, 1, 0, 0},
    {1.2, 2.6, 1.3, 1.5, 0, 0, 230, 4600, true, 3, {{{700, 1.6, 6}, {1450, 2, 4}, {2900, 2.5, 3}}}, 0, 0, false, false,
     0, -3.2, 0.5, 0, 1, 0.25, 0, 0},
    {3, 10, 0, 0, 0, 0, 480, 2600, true, 1, {{{1300, 1.5, 5}, {}, {}}}, 11025, 0, false, true, 0, -4.9,
     0.3, 1, 0, 0, 0, 0},
    {1.1, 2.4, 0.8, 2.2, 9, 0.18, 35, 11000, false, 2, {{{90, 0.8, 2}, {6000, 0.7, -2}, {}}}, 0, 0, false, false, 0.85,
     -4.5, 1, 0, 0, 0, 0, 0.25},
    {1.5, 5, 0.4, 3, 11, 0.6, 140, 7000, false, 1, {{{2400, 1, 3}, {}, {}}}, 7000, 6, false, true, 0.3, -6.7,
     0.2, 0.4, 0.8, 0, 0, 1.2},
}};
// clang-format on

Lofi::Lofi(double sample_rate) : sr_(sample_rate > 0.0 ? sample_rate : 48000.0) {
    line_[0].assign(LINE, 0.0f);
    line_[1].assign(LINE, 0.0f);
    configure(0, 0.5);
}

// Xorshift generator giving a uniform number from 0 up to but not including 1: the top 53 bits are
// scaled by 2 to the power -53. The state must never be zero, since shifts and exclusive-ors would
// keep it there. It starts from a fixed seed, so a fresh object repeats the same noise.
double Lofi::draw() {
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 7;
    rng_ ^= rng_ << 17;
    return static_cast<double>(rng_ >> 11) * 0x1.0p-53;
}

void Lofi::configure(std::uint64_t kind, double tone) {
    using namespace glimmerloom_amp;
    kind = std::min<std::uint64_t>(kind, 7);
    const LofiType& t = LOFI_TYPES[kind];
    // Tone moves the cuts and peaks together by up to an octave either way: 0 gives 0.5, 0.5 gives
    // 1 and 1 gives 2.
    const double k = std::pow(2.0, 2.0 * (tone - 0.5));
    // Keeps designs below half the sample rate. Row 6 at tone 1 asks for a high cut of 22000 Hz,
    // which becomes 21600 Hz at 48 kHz.
    const double cap = 0.45 * sr_;
    for (auto& ch : sig_) {
        Bq fresh[7];
        fresh[0].set(high_pass(k * t.low_cut_hz, 0.707), sr_);
        fresh[1].set(high_pass(k * t.low_cut_hz, 0.707), sr_);
        const double hc = std::min(k * t.high_cut_hz, cap);
        fresh[2].set(low_pass(hc, 0.707), sr_);
        if (t.steep)
            fresh[3].set(low_pass(hc, 0.9), sr_);
        else
            fresh[3] = pass_through();
        for (std::size_t i = 0; i < 3; ++i) {
            if (i < t.peak_count)
                fresh[4 + i].set(peaking(std::min(k * t.peaks[i].hz, cap), t.peaks[i].q, t.peaks[i].db), sr_);
            else
                fresh[4 + i] = pass_through();
        }
        for (std::size_t i = 0; i < 7; ++i) ch[i] = fresh[i];
    }
    // The sections that are not pass-through, in order: those alone run.
    live_count_ = 0;
    for (std::size_t i = 0; i < 7; ++i)
        if (i < 3 || (i == 3 && t.steep) || (i >= 4 && i - 4 < t.peak_count)) live_[live_count_++] = i;
    for (auto& ch : noise_f_) {
        Bq s, c, b;
        s.set(peaking(2500, 0.5, 12), sr_);
        c.set(low_pass(3500, 0.9), sr_);
        b.set(peaking(3200, 3, 15), sr_);
        ch = {s, c, b};
    }
    // A change of tone alone keeps the delay and the held samples, so a tone sweep does not empty
    // the wobbling sound; another kind must not replay what the previous one left.
    if (kind != configured_) {
        std::fill(line_[0].begin(), line_[0].end(), 0.0f);
        std::fill(line_[1].begin(), line_[1].end(), 0.0f);
        held_ = {0.0, 0.0};
    }
    configured_ = kind;
}

// The lo-fi unit runs in AVX2 where the processor has it (no fused products: the
// same samples as the baseline build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void Lofi::process(const LofiControls& c, float* left, float* right, std::size_t n) {
    const std::uint64_t kind = std::min<std::uint64_t>(c.kind, 7);
    // Tone is compared in steps of 1/64, so small moves do not redesign the filters and wipe their
    // memory: 0.505 gives 32, the same as 0.5, while 0.51 gives 33.
    const auto step = static_cast<std::uint32_t>(static_cast<std::int64_t>(round_half_away(64.0 * c.tone)));
    if (kind != key_kind_ || step != key_step_) {
        configure(kind, c.tone);
        key_kind_ = kind;
        key_step_ = step;
    }
    const LofiType& t = LOFI_TYPES[kind];
    const auto u01 = [](float v) { return std::clamp(static_cast<double>(v), 0.0, 1.0); };
    const double amount = u01(c.amount), noise = u01(c.noise), wobble = u01(c.wobble), mix = u01(c.mix);
    const double a = 1.0 - std::exp(-1.0 / (0.02 * sr_));
    const double trim = std::pow(10.0, t.trim_db / 20.0);
    // Drive moves on a ratio scale: row 0 runs from 1.4 to 4, and amount 0.5 gives about 2.37,
    // their geometric mean.
    const double drive_span = std::log2(t.drive_hi / t.drive_lo);
    // Without wobble the delay is left out altogether, along with the roughly 6 ms it adds to the
    // wet sound.
    const bool wobbling = wobble > 0.0 && std::max(t.wow_ms, t.flutter_ms) > 0.0;

    for (std::size_t i = 0; i < n; ++i) {
        amount_ += a * (amount - amount_);
        mix_ += a * (mix - mix_);
        const double xl = std::isfinite(left[i]) ? left[i] : 0.0;
        const double xr = std::isfinite(right[i]) ? right[i] : 0.0;
        const double M = 0.5 * (xl + xr);
        double y[2] = {M + t.stereo_width * (xl - M), M + t.stereo_width * (xr - M)};
        env_ += (std::fabs(M) - env_) * (std::fabs(M) > env_ ? 0.01 : 0.0005);

        // The drive and the quantiser's steps follow the smoothed amount,
        // worked out again only when it moved.
        if (amount_ != drive_for_ || drive_kind_ != kind) {
            drive_for_ = amount_;
            drive_kind_ = kind;
            drive_ = t.drive_lo * FM::exp2(drive_span * amount_);
            norm_ = std::max(FM::tanh(drive_), 0.3);
            // Rising amount costs up to two bits: 8 bits at amount 0.5 give 2 to the power 6, or
            // 64 steps each side of zero.
            if (t.bits > 0.0) steps_ = std::pow(2.0, t.bits - 2.0 * amount_ - 1.0);
        }
        const double drive = drive_, norm = norm_;
        // Both channels' tanh in one four-lane pass (the same bits as one at a time).
        const double vs[2] = {drive * y[0], drive * y[1]};
        const glimmerloom_lanes::d4 th = glimmerloom_lanes::tanh4(glimmerloom_lanes::d4{vs[0], vs[1], 0.5, 0.5});
        double z[2];
        for (int ch = 0; ch < 2; ++ch) {
            const double v = vs[ch];
            const double s = t.hard ? 0.8 * std::clamp(v, -1.0, 1.0) + 0.2 * th[ch] : th[ch];
            z[ch] = s / norm;
        }
        // The two channels' sections side by side: neither waits on the other.
        for (std::size_t k = 0; k < live_count_; ++k) {
            z[0] = sig_[0][live_[k]].process(z[0]);
            z[1] = sig_[1][live_[k]].process(z[1]);
        }
        y[0] = z[0];
        y[1] = z[1];

        if (t.hold_hz > 0.0) {
            drift_phase_ = frac(drift_phase_ + 0.37 / sr_);
            // Captures per frame: 8000 Hz at amount 0.5 and 48 kHz gives 0.133, so a value is held
            // for seven or eight frames.
            double inc = t.hold_hz * (1.0 - 0.4 * amount_) / sr_;
            if (c.kind >= 7) inc *= 1.0 + 0.45 * amount_ * FM::sin_cycles(drift_phase_);
            hold_phase_ += inc;
            if (hold_phase_ >= 1.0) {
                // Keeping the fraction makes captures average the wanted rate. The phase starts at
                // 1, so the very first frame captures.
                hold_phase_ -= std::floor(hold_phase_);
                for (int ch = 0; ch < 2; ++ch) {
                    const double cl = std::clamp(y[ch], -1.0, 1.0);
                    double h = cl;
                    if (t.bits > 0.0) {
                        const double steps = steps_;
                        if (t.mu_law) {
                            // Mu-law companding: the level is quantised on a logarithmic scale and
                            // expanded again, which gives quiet sounds finer steps. With 64 steps,
                            // 0.1 maps to 0.591, rounds to 38/64 and returns as about 0.1016.
                            const double u = sgn(cl) * std::log1p(255.0 * std::fabs(cl)) / std::log(256.0);
                            const double q = round_half_away(u * steps) / steps;
                            h = sgn(q) * (std::pow(2.0, 8.0 * std::fabs(q)) - 1.0) / 255.0;
                        } else {
                            h = round_half_away(cl * steps) / steps;
                        }
                    }
                    held_[ch] = h;
                }
            }
            y[0] = held_[0];
            y[1] = held_[1];
        }

        if (wobbling) {
            wow_ = frac(wow_ + t.wow_hz * (1.0 + 0.1 * wander_) / sr_);
            flutter_ = frac(flutter_ + t.flutter_hz / sr_);
            // A random walk that bends the wow rate; the small pull towards zero keeps it from
            // wandering off.
            if (i % 64 == 0) wander_ += 0.3 * (draw() - 0.5) - 0.01 * wander_;
            const double ms = std::max(
                6.0 + wobble * (t.wow_ms * FM::sin_cycles(wow_) + t.flutter_ms * FM::sin_cycles(flutter_)),
                0.3);
            const double d = std::min(sr_ * ms / 1000.0, 4092.0);
            // Adding LINE keeps the position positive before the cast to an unsigned index. With
            // write_ at 100 and a delay of 288.5 it is 3907.5, halfway between cells 3907 and
            // 3908.
            const double p = static_cast<double>(write_) - d + static_cast<double>(LINE);
            const double fp = std::floor(p);
            const std::size_t j = static_cast<std::size_t>(fp) % LINE, j1 = (j + 1) % LINE;
            const double fr = p - fp;
            for (int ch = 0; ch < 2; ++ch) {
                line_[ch][write_] = static_cast<float>(y[ch]);
                y[ch] = line_[ch][j] + (line_[ch][j1] - line_[ch][j]) * fr;
            }
            write_ = (write_ + 1) % LINE;
        }

        if (noise > 0.0) {
            if (t.dropouts > 0.0) {
                double target = 1.0;
                if (drop_count_ > 0) {
                    --drop_count_;
                    target = 0.15;
                } else if (draw() < t.dropouts * noise * 1.5 / sr_) {
                    // A dropout lasts 40 to 290 ms, and a new one cannot begin until the count
                    // runs out.
                    drop_count_ = static_cast<std::uint64_t>(sr_ * (0.04 + 0.25 * draw()));
                    if (drop_count_ > 0) {
                        --drop_count_;
                        target = 0.15;
                    }
                }
                drop_gain_ += (target - drop_gain_) * (target < drop_gain_ ? 0.004 : 0.0008);
            }
            double crackle = 0.0;
            // Chance per frame of a single click; dividing by the rate makes it about 18 a second
            // when crackle and noise are both 1, at any sample rate.
            if (t.crackle > 0.0 && draw() < t.crackle * noise * 18.0 / sr_) crackle = 2.0 * draw() - 1.0;
            hum_ = frac(hum_ + 50.0 / sr_);
            // A noise the kind does not have is skipped with its filter:
            // its filter starts from silence again whenever the kind changes.
            const double h =
                t.hum > 0.0 ? 0.4 * t.hum * (0.6 * FM::sin_cycles(hum_) + 0.3 * FM::sin_cycles(3.0 * hum_)) : 0.0;
            // The static of kind 5 fades as the signal gets louder and is gone once the envelope
            // reaches 1/12.
            const double duck = kind == 5 ? std::clamp(1.0 - 12.0 * env_, 0.0, 1.0) : 1.0;
            for (int ch = 0; ch < 2; ++ch) {
                const double w = 2.0 * draw() - 1.0;
                hiss_[ch] += 0.6 * (w - hiss_[ch]);
                const double hiss = 0.6 * t.hiss * (w - hiss_[ch]);
                const double stat = t.static_noise > 0.0 ? t.static_noise * noise_f_[ch][0].process(0.25 * w) : 0.0;
                const double crk = t.crackle > 0.0 ? 0.8 * noise_f_[ch][1].process(4.0 * crackle) : 0.0;
                const double b = t.buzz > 0.0 ? noise_f_[ch][2].process(w) : 0.0;
                const double v = y[ch];
                // Buzz is scaled by the signal, so it stops in silence and is at full strength
                // from a level of one third.
                y[ch] = drop_gain_ * v + 0.06 * noise * (h + crk + hiss + duck * stat) +
                        0.4 * noise * t.buzz * std::min(3.0 * std::fabs(v), 1.0) * b;
            }
        }

        // The noises are part of the wet signal, so mix 0 removes them too.
        const double ol = trim * y[0] * mix_ + xl * (1.0 - mix_);
        const double orr = trim * y[1] * mix_ + xr * (1.0 - mix_);
        left[i] = std::isfinite(ol) ? static_cast<float>(ol) : 0.0f;
        right[i] = std::isfinite(orr) ? static_cast<float>(orr) : 0.0f;
    }
    for (auto& ch : sig_)
        for (Bq& q : ch) q.flush();
    for (auto& ch : noise_f_)
        for (Bq& q : ch) q.flush();
    for (double& h : held_)
        if (!std::isfinite(h)) h = 0.0;
    if (!std::isfinite(env_)) env_ = 0.0;
}

}  // namespace glimmerloom_odd
