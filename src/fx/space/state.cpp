// The running convolution reverb: predelay, the head and tail convolvers,
// wet filters, a slow chorus, ducking under the dry signal, width and mix.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/space/state.hpp"
#include "sound/constants.hpp"

namespace space {

namespace {

using mathconst::TWO_PI;

// The chorus oscillators turn by a fixed step each sample (`adv`, radians at
// rate `r`); their cosines come from rotating (cos, sin) by that step, taken
// afresh every 32 samples from the phases themselves so that no error builds
// up. Rendering and resting turn them alike.
struct ChorusSteps {
    // Index k goes with phase_[k]: 0 and 1 are the fast oscillators of left and right, 2 and 3 the
    // slow ones. Their rates are 0.31, 0.43, 0.117 and 0.089 Hz, so the two channels drift apart.
    double adv[4], c[4], s[4];
    explicit ChorusSteps(double r)
        : adv{TWO_PI * 0.31 / r, TWO_PI * 0.43 / r, TWO_PI * 0.117 / r, TWO_PI * 0.089 / r} {
        for (std::size_t k = 0; k < 4; ++k) {
            c[k] = std::cos(adv[k]);
            s[k] = std::sin(adv[k]);
        }
    }
};

constexpr std::size_t MOD = 4096;

// True for values to be replaced by zero: leftovers too small to matter, and infinities or NaN,
// which would otherwise circulate in a filter's feedback.
inline bool tiny(double v) { return !std::isfinite(v) || std::fabs(v) < 1e-30; }

}  // namespace

SpaceState::SpaceState(std::shared_ptr<const convolve::Kernel> kernel, std::uint32_t sample_rate)
    : head_(kernel, 2) {
    // The late part is optional. Without a tail convolver, process takes the whole wet signal from
    // the head.
    if (kernel->tail && !kernel->tail->channels.empty())
        tail_ = std::make_unique<convolve::Convolver>(kernel->tail, 2);
    // Room for the longest predelay, a quarter of a second, and a few samples for interpolation.
    // At 48000 this is 12004 slots, so process's cap of ring minus 3 leaves the full 12000
    // reachable.
    const std::size_t ring = sample_rate / 4 + 4;
    for (auto& p : pre_) p.assign(ring, 0.0f);
    for (auto& b : blocks_) b.assign(CHUNK, 0.0f);
    for (auto& m : mod_) m.assign(MOD, 0.0f);
    // New convolvers and lines hold silence throughout, as after any length
    // of it: a new reverb fed silence may rest once its settings settle.
    quiet_in_ = quiet_wet_ = std::uint64_t{1} << 62;
}

Biquad Biquad::design(bool high, double corner, double rate, double q) {
    // The clamp keeps the corner off 0, where the next line would be 0/0, and just below pi, where
    // the tangent runs away.
    const double w = std::clamp(corner * TWO_PI / rate, 1e-6, 3.1384510609362035);
    // Prewarps the bilinear transform so that the response at the corner is exact: the gain there
    // equals q, about -3 dB for 0.707.
    const double K = w / std::tan(w / 2.0);
    const double a0 = w * w + (w / q) * K + K * K;
    Biquad b;
    if (high) {
        b.b0 = K * K / a0;
        b.b1 = -2.0 * K * K / a0;
        b.b2 = K * K / a0;
    } else {
        b.b0 = w * w / a0;
        b.b1 = 2.0 * w * w / a0;
        b.b2 = w * w / a0;
    }
    b.a1 = 2.0 * (w * w - K * K) / a0;
    b.a2 = (w * w - (w / q) * K + K * K) / a0;
    return b;
}

// Works from the gliding corners, not their targets, and leaves the filter memories alone, so it
// can run in the middle of sound. Both channels share the coefficients.
void SpaceState::design(float sample_rate) {
    hp_ = Biquad::design(true, hp_hz_, sample_rate, 0.707);
    lp_ = Biquad::design(false, lp_hz_, sample_rate, 0.707);
}

void SpaceState::predelay_in(const float* L, const float* R, std::size_t n, std::size_t done, double sl,
                             double P_t, std::size_t& loud_in) {
    const std::size_t rl = pre_[0].size();
    for (std::size_t i = 0; i < n; ++i) {
        predelay_ += sl * (P_t - predelay_);
        // The write comes before the read, so a predelay of 0 returns the current sample.
        pre_[0][pre_write_] = L[i];
        pre_[1][pre_write_] = R[i];
        if (L[i] != 0.0f || R[i] != 0.0f) loud_in = done + i + 1;
        const double pos = static_cast<double>(pre_write_) - predelay_;
        const double fl = std::floor(pos);
        auto j = static_cast<std::int64_t>(fl) % static_cast<std::int64_t>(rl);
        // The remainder of a negative number is negative in C++, hence the correction. With the
        // write slot at 2, a delay of 5.25 and 12004 slots, pos is -3.25 and its floor -4, which
        // wraps to slot 12000; q is 0.75, so slot 12001 gets the larger share.
        if (j < 0) j += static_cast<std::int64_t>(rl);
        const auto j0 = static_cast<std::size_t>(j);
        const std::size_t j1 = (j0 + 1) % rl;
        const auto q = static_cast<float>(pos - fl);
        const float vl = (1.0f - q) * pre_[0][j0] + q * pre_[0][j1];
        const float vr = (1.0f - q) * pre_[1][j0] + q * pre_[1][j1];
        blocks_[0][i] = vl;
        blocks_[1][i] = vr;
        // The tail needs its own copy because the convolvers leave their output in the block they
        // are given.
        blocks_[2][i] = vl;
        blocks_[3][i] = vr;
        pre_write_ = (pre_write_ + 1) % rl;
    }
}

void SpaceState::convolve(std::size_t n) {
    head_.process(0, blocks_[0].data(), n);
    head_.process(1, blocks_[1].data(), n);
    // The clock moves once per block, after both channels, so left and right are processed at the
    // same clock value.
    head_.clock += n;
    if (tail_) {
        tail_->process(0, blocks_[2].data(), n);
        tail_->process(1, blocks_[3].data(), n);
        tail_->clock += n;
    }
}

// Called once per frame, but moves the corners on every 32nd call. The glide is by ratio, so it
// sounds even across octaves; at 48000 glide is about 0.022, and a step from 80 towards 160 Hz
// gives about 81.2. Both corners must be above zero, which the limits in process ensure.
void SpaceState::retune(float sample_rate, double hp_t, double lp_t, double glide) {
    if (counter_ % 32 == 0) {
        const double nh = hp_hz_ * std::pow(hp_t / hp_hz_, glide);
        const double nlp = lp_hz_ * std::pow(lp_t / lp_hz_, glide);
        // Once the corners have all but arrived, the tangent and divisions of a redesign are
        // skipped.
        const bool moved = std::fabs(nh - hp_hz_) > 1e-6 * hp_hz_ || std::fabs(nlp - lp_hz_) > 1e-6 * lp_hz_;
        hp_hz_ = nh;
        lp_hz_ = nlp;
        if (moved) design(sample_rate);
    }
    ++counter_;
}

double SpaceState::tone(std::size_t c, double x, bool hp_on, bool lp_on) {
    if (hp_on) x = hp_.run(x, hp_z_[c]);
    if (lp_on) x = lp_.run(x, lp_z_[c]);
    return x;
}

bool SpaceState::chorus(double (&wet)[2], double depth_t, double sl, const double* adv, const double* step_c,
                        const double* step_s) {
    depth_ += sl * (depth_t - depth_);
    mod_[0][mod_write_] = static_cast<float>(wet[0]);
    mod_[1][mod_write_] = static_cast<float>(wet[1]);
    // Tested after narrowing to float, so a wet value too small for a float counts as silence,
    // just as the line stores it.
    const bool wet_heard = mod_[0][mod_write_] != 0.0f || mod_[1][mod_write_] != 0.0f;
    // With almost no depth the wet signal passes undelayed, but the line was still written above,
    // so recent history is ready when the depth rises.
    if (depth_ > 1e-4) {
        turn(adv, step_c, step_s);
        // phase_: left fast, right fast, left slow, right slow
        for (std::size_t c = 0; c < 2; ++c) {
            const double fast = osc_c_[c], slow = osc_c_[2 + c];  // their cosines
            // Each cosine term runs from 0 to 1, so the delay stays between 0 and depth_. At a
            // depth of 57.6, a fast cosine of -1 with a slow one of 1 gives 40.32 samples.
            const double delay = depth_ * (0.7 * (0.5 - 0.5 * fast) + 0.3 * (0.5 - 0.5 * slow));
            const double pos = static_cast<double>(mod_write_) - delay;
            const double bf = std::floor(pos);
            const double t = pos - bf;
            const auto base = static_cast<std::int64_t>(bf);
            auto at = [&](std::int64_t k) {
                // With a short delay the later neighbours would lie past the newest sample, in the
                // oldest slots. At slot 100 with a delay of 0.5, p2 asks for 101 and gets 100
                // again.
                const std::int64_t idx = std::min<std::int64_t>(k, static_cast<std::int64_t>(mod_write_));
                const std::int64_t w = ((idx % static_cast<std::int64_t>(MOD)) + static_cast<std::int64_t>(MOD)) %
                                       static_cast<std::int64_t>(MOD);
                return static_cast<double>(mod_[c][static_cast<std::size_t>(w)]);
            };
            const double pm = at(base - 1), p0 = at(base), p1 = at(base + 1), p2 = at(base + 2);
            // Cubic interpolation through four points: t of 0 gives p0 and t of 1 gives p1, so the
            // curve joins up from one sample to the next.
            wet[c] = p0 + t * (0.5 * (p1 - pm) +
                               t * (pm - 2.5 * p0 + 2.0 * p1 - 0.5 * p2 + t * (1.5 * (p0 - p1) + 0.5 * (p2 - pm))));
        }
    } else {
        osc_left_ = 0;  // the phases stand still; take them afresh when the chorus returns
    }
    mod_write_ = (mod_write_ + 1) % MOD;
    return wet_heard;
}

// Runs after each chunk. Zeroing tiny filter memories also brings them to the exact zero that
// settled_ asks for.
void SpaceState::flush_chunk() {
    for (auto* z : {&hp_z_, &lp_z_})
        for (auto& side : *z)
            for (double& w : side)
                if (tiny(w)) w = 0.0;
    if (!std::isfinite(env_)) env_ = 0.0;
    if (!std::isfinite(duck_db_)) duck_db_ = 0.0;
}

void SpaceState::process(const Space& s, float* left, std::size_t nl, float* right, std::size_t nr, float sample_rate) {
    const std::size_t frames = std::min(nl, nr);
    if (frames == 0) return;
    const double r = sample_rate;
    const double ring = static_cast<double>(pre_[0].size());
    const double m_t = std::clamp(s.mix, 0.0f, 1.0f);
    const double P = std::clamp(s.predelay_ms, 0.0f, 250.0f) * 0.001 * r;
    // The ring was sized from the constructor's rate, so this cap holds the read inside it if a
    // higher rate is passed here.
    const double P_t = std::min(P, ring - 3.0);
    const double hp_t = std::min(0.45 * r, std::max<double>(s.low_cut_hz, 10.0));
    const double lp_t = std::min(0.45 * r, std::max<double>(s.high_cut_hz, 200.0));
    const bool hp_on = s.low_cut_hz > 10.5f;
    const bool lp_on = s.high_cut_hz < 19999.0f;
    const double width_t = std::clamp(s.width, 0.0f, 2.0f);
    const double gain_t = s.gain_db <= -96.0f ? 0.0 : std::pow(10.0, static_cast<double>(s.gain_db) / 20.0);
    const double b = std::clamp(s.balance, -1.0f, 1.0f);
    // Balance only ever turns one side down: 0.5 gives early 0.5 and late 1, and 0 leaves both at
    // 1.
    const double early_t = std::min(1.0 - b, 1.0), late_t = std::min(1.0 + b, 1.0);
    const double depth_t = std::clamp(s.modulation, 0.0f, 1.0f) * 0.0012 * r;
    const double duck_depth = -30.0 * std::clamp(s.duck, 0.0f, 1.0f);

    const double o = 1.0 - std::exp(-1.0 / (0.02 * r));
    const double sl = 1.0 - std::exp(-1.0 / (0.06 * r));
    const double det_att = std::exp(-1.0 / (0.002 * r)), det_rel = std::exp(-1.0 / (0.04 * r));
    const double duck_att = std::exp(-1.0 / (0.015 * r)), duck_rel = std::exp(-1.0 / (0.4 * r));
    // The exponent uses 32 samples because retune applies this factor once per 32 frames.
    const double glide = 1.0 - std::exp(-32.0 / (0.03 * r));
    const ChorusSteps steps(r);
    const double* adv = steps.adv;
    const double* step_c = steps.c;
    const double* step_s = steps.s;

    std::size_t loud_in = 0, loud_wet = 0;  // one past the last frame of sound, from `done` 0
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, CHUNK);
        float* L = left + done;
        float* R = right + done;

        // The first block starts at the targets instead of gliding from initial values. The design
        // call is needed here because retune redesigns only when a corner moves.
        if (first_) {
            first_ = false;
            predelay_ = P_t;
            hp_hz_ = hp_t;
            lp_hz_ = lp_t;
            mix_ = m_t;
            width_ = width_t;
            gain_ = gain_t;
            early_ = early_t;
            late_ = late_t;
            depth_ = depth_t;
            design(sample_rate);
        }

        // Predelay into the convolver blocks, and the convolvers.
        predelay_in(L, R, n, done, sl, P_t, loud_in);
        convolve(n);

        // Per sample: the tone filters, the chorus, the ducking and the mix.
        for (std::size_t i = 0; i < n; ++i) {
            retune(sample_rate, hp_t, lp_t, glide);
            early_ += o * (early_t - early_);
            late_ += o * (late_t - late_);

            double wet[2];
            for (std::size_t c = 0; c < 2; ++c) {
                // Without a tail there is nothing to balance, so the larger gain is used, which
                // settles at 1 for any balance.
                const double x = tail_ ? early_ * blocks_[c][i] + late_ * blocks_[2 + c][i]
                                       : std::max(early_, late_) * blocks_[c][i];
                wet[c] = tone(c, x, hp_on, lp_on);
            }
            const bool wet_heard = chorus(wet, depth_t, sl, adv, step_c, step_s);

            double G = 1.0;
            // After duck is set to 0 this keeps running until the reduction has faded to within
            // 0.001 dB, so the wet level does not jump.
            if (s.duck > 0.0f || duck_db_ < -0.001) {
                // Reads the dry input, so it must come before the mix below overwrites L[i] and
                // R[i].
                const double x = std::max(std::fabs(L[i]), std::fabs(R[i]));
                env_ = x + (env_ - x) * (x > env_ ? det_att : det_rel);
                const double level = 20.0 * std::log10(std::max(env_, 1e-9));
                // Ducking starts at -45 dB and is complete at -15, with a smooth curve between.
                // With duck at 0.3 the depth is -9 dB; a level of -30 gives u of 0.5 and a target
                // of -4.5 dB.
                const double u = std::clamp((level + 45.0) / 30.0, 0.0, 1.0);
                const double target = duck_depth * u * u * (3.0 - 2.0 * u);
                // Going deeper uses the 15 ms time, recovering the 400 ms one.
                duck_db_ += (target - duck_db_) * (1.0 - (target < duck_db_ ? duck_att : duck_rel));
                G = std::pow(10.0, duck_db_ / 20.0);
            }

            mix_ += o * (m_t - mix_);
            width_ += o * (width_t - width_);
            gain_ += o * (gain_t - gain_);
            const double mid = (wet[0] + wet[1]) / 2.0;
            // Width 0 collapses the wet signal to mono, 1 leaves it unchanged and 2 doubles the
            // difference between the sides.
            const double side = (wet[0] - wet[1]) / 2.0 * width_;
            L[i] = static_cast<float>(mix_ * (mid + side) * G * gain_ + (1.0 - mix_) * L[i]);
            R[i] = static_cast<float>(mix_ * (mid - side) * G * gain_ + (1.0 - mix_) * R[i]);
            if (wet_heard || L[i] != 0.0f || R[i] != 0.0f) loud_wet = done + i + 1;
        }

        flush_chunk();
        done += n;
    }

    // Counts silent frames up to the end of the call. If the last sound in 512 frames was at index
    // 99, loud_in is 100 and the count restarts at 412; a wholly silent call adds to it.
    quiet_in_ = loud_in == 0 ? quiet_in_ + frames : frames - loud_in;
    quiet_wet_ = loud_wet == 0 ? quiet_wet_ + frames : frames - loud_wet;
    // Asks whether another step would change the value, not whether it equals its target, since
    // rounding can stall a smoother just short. Skipping such steps in rest then loses nothing.
    auto stays = [](double x, double target, double k) { return x + k * (target - x) == x; };
    settled_ = !first_ && stays(predelay_, P_t, sl) && stays(early_, early_t, o) && stays(late_, late_t, o) &&
               stays(depth_, depth_t, sl) && stays(mix_, m_t, o) && stays(width_, width_t, o) &&
               stays(gain_, gain_t, o) && hp_hz_ * std::pow(hp_t / hp_hz_, glide) == hp_hz_ &&
               lp_hz_ * std::pow(lp_t / lp_hz_, glide) == lp_hz_ && !(s.duck > 0.0f || duck_db_ < -0.001);
    for (const auto* z : {&hp_z_, &lp_z_})
        for (const auto& side : *z)
            for (double w : side) settled_ = settled_ && w == 0.0;
}

void SpaceState::turn(const double* adv, const double* step_c, const double* step_s) {
    for (std::size_t k = 0; k < 4; ++k) {
        phase_[k] += adv[k];
        // One subtraction is enough because a step is a tiny fraction of a turn.
        if (phase_[k] >= TWO_PI) phase_[k] -= TWO_PI;
    }
    if (osc_left_ == 0) {
        for (std::size_t k = 0; k < 4; ++k) {
            osc_c_[k] = std::cos(phase_[k]);
            osc_s_[k] = std::sin(phase_[k]);
        }
        osc_left_ = 32;
    } else {
        for (std::size_t k = 0; k < 4; ++k) {
            // The new cosine waits in a temporary because the sine on the next line still needs
            // the old one.
            const double c = osc_c_[k] * step_c[k] - osc_s_[k] * step_s[k];
            osc_s_[k] = osc_s_[k] * step_c[k] + osc_c_[k] * step_s[k];
            osc_c_[k] = c;
        }
    }
    --osc_left_;
}

// Gives no value while sound may remain and 0 once nothing is left. Input must have been silent
// for the predelay ring plus the convolvers' span, and the wet signal for a whole chorus line.
std::optional<std::uint64_t> SpaceState::tail() const {
    // The convolvers hold the response's length of what came in, and two
    // periods of the longest partition besides.
    std::size_t span = head_.kernel().len;
    if (tail_) span = std::max(span, tail_->kernel().len);
    span += 2 * 16384 + convolve::HEAD;
    if (!settled_ || quiet_in_ < pre_[0].size() + span || quiet_wet_ < MOD) return std::nullopt;
    return 0;
}

// Stands in for process on silent frames once tail gives 0. Buffers hold only zeros by then, so
// just positions, oscillators and counters move.
void SpaceState::rest(const Space& s, std::size_t n, float sample_rate) {
    (void)s;
    const double r = sample_rate;
    pre_write_ = static_cast<std::size_t>((pre_write_ + n) % pre_[0].size());
    head_.skip(n);
    if (tail_) tail_->skip(n);
    if (depth_ > 1e-4) {
        const ChorusSteps steps(r);
        // Turned frame by frame, as process does, so the rounding and the 32-sample refresh fall
        // in the same places.
        for (std::size_t i = 0; i < n; ++i) turn(steps.adv, steps.c, steps.s);
    } else {
        osc_left_ = 0;
    }
    mod_write_ = static_cast<std::size_t>((mod_write_ + n) % MOD);
    // Keeps retune's 32-frame grid where processing would have left it.
    counter_ += n;
    quiet_in_ += n;
    quiet_wet_ += n;
}

}  // namespace space
