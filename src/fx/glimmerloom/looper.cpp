/*
 * Records a stereo phrase, then plays it at a chosen speed on top of the live input, with overdubs
 * and one level of undo. process first reacts to the settings, in the order clear, undo, new state
 * through change_mode, and only then runs the frames. len_ tells whether a loop exists: while it
 * is 0 recording fills the buffers, and closing the loop sets it. prepare must give the buffers a
 * size first, since process returns at once while the capacity is 0.
 */
#include "fx/glimmerloom/looper.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/glimmerloom/params.hpp"

namespace glimmerloom {

namespace {

using mathconst::TWO_PI;

// x modulo m, made positive.
double wrap(double x, double m) {
    // fmod keeps the sign of x, so -0.5 in a loop of 100 first gives -0.5 and then 99.5. A tiny
    // negative remainder can round up to m itself, which would index past the end; the last line
    // turns that into 0.
    double y = std::fmod(x, m);
    if (y < 0.0) y += m;
    return y >= m ? 0.0 : y;
}

// Bounds what overdubbing can build up: a value up to 1.5 is stored as it is, and 2 becomes about
// 1.45.
float written(double v) { return static_cast<float>(std::fabs(v) > 1.5 ? 1.5 * std::tanh(v) : v); }

}  // namespace

LoopSettings loop_settings(const GlimmerloomParams& p) {
    return {p.loop_state, p.loop_level, p.loop_place, p.loop_speed,
            p.loop_fade,  p.loop_drift, p.loop_undo,  p.loop_clear};
}

void Looper::prepare(double sample_rate) {
    cap_ = static_cast<std::uint64_t>(std::floor(MAX_SECONDS * std::max(sample_rate, 1.0)));
    for (auto* b : {&loop_l_, &loop_r_, &undo_l_, &undo_r_}) b->assign(cap_, 0.0f);
    saved_.assign((cap_ + 63) / 64, 0);
    restart();
}

void Looper::reset() {
    std::fill(loop_l_.begin(), loop_l_.end(), 0.0f);
    std::fill(loop_r_.begin(), loop_r_.end(), 0.0f);
    restart();
}

void Looper::restart() {
    len_ = recorded_ = 0;
    pos_ = 0;
    mode_ = requested_ = LoopMode::Off;
    gate_ = drift_l_ = drift_r_ = drift_phase_ = 0;
    layers_ = 0;
    undo_available_ = undo_seen_ = clear_seen_ = false;
}

// Setting the length to 0 is enough to make the old samples unreachable. The mode stays, so a
// clear while recording begins the recording again.
void Looper::clear_loop() {
    layers_ = 0;
    undo_available_ = false;
    recorded_ = 0;
    pos_ = 0;
    len_ = 0;
}

// The undo copy of a layer is taken the first time the layer writes a
// position, whatever the speed or direction, so that undo puts back exactly
// the positions the layer passed over.
void Looper::start_layer() {
    std::fill_n(saved_.begin(), static_cast<std::ptrdiff_t>((len_ + 63) / 64), 0);
    undo_available_ = true;
}

void Looper::undo() {
    if (!undo_available_ || len_ == 0) return;
    const std::uint64_t words = (len_ + 63) / 64;
    for (std::uint64_t w = 0; w < words; ++w) {
        std::uint64_t bits = saved_[w];
        // Visits only the set bits: the count of trailing zeros finds the lowest, and the next
        // line clears it. In word 1, bits 3 and 5 restore frames 67 and 69.
        while (bits) {
            const std::uint64_t k = w * 64 + static_cast<std::uint64_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            if (k >= len_) break;
            loop_l_[k] = undo_l_[k];
            loop_r_[k] = undo_r_[k];
        }
    }
    undo_available_ = false;
    // The count does not drop below one layer here: 3 becomes 2, and 1 stays 1.
    layers_ = std::max<std::uint32_t>(layers_, 2) - 1;
}

// Runs once per change of the requested state. Play and Overdub close a recording by turning
// recorded_ into the length, at least 1 so that a loop exists. Play rewinds from Off, Stop or
// Record, but coming from Overdub it carries on from the current position. Off and Stop keep the
// loop.
void Looper::change_mode(LoopMode q) {
    const LoopMode old = mode_;
    const bool has_loop = len_ > 0;
    switch (q) {
        case LoopMode::Record:
            if (!(old == LoopMode::Overdub && has_loop)) clear_loop();
            recorded_ = 0;
            break;
        case LoopMode::Play:
            if (old == LoopMode::Off || old == LoopMode::Stop) {
                pos_ = 0;
            } else if (old == LoopMode::Record) {
                if (!has_loop) {
                    len_ = std::max<std::uint64_t>(recorded_, 1);
                    layers_ = 1;
                }
                pos_ = 0;
            }
            break;
        case LoopMode::Overdub:
            if (old == LoopMode::Record && !has_loop) {
                len_ = std::max<std::uint64_t>(recorded_, 1);
                pos_ = 0;
                layers_ = 2;
                start_layer();
            } else if (has_loop) {
                ++layers_;
                start_layer();
            }
            break;
        case LoopMode::Off:
        case LoopMode::Stop:
            break;
    }
    mode_ = q;
}

void Looper::process(const LoopSettings& s, double sample_rate, float* left, float* right, std::size_t n) {
    if (cap_ == 0) return;
    const auto q = static_cast<LoopMode>(choice(s.loop_state, 4));

    const bool c = s.loop_clear >= 0.5f;
    // Either direction of the switch counts as one press, and acting on the change alone keeps a
    // switch left on from clearing again in each block.
    if (c != clear_seen_) {
        clear_seen_ = c;
        clear_loop();
    }
    const bool u = s.loop_undo >= 0.5f;
    if (u != undo_seen_) {
        undo_seen_ = u;
        undo();
    }
    // Compared with the last request, not with mode_: when a full buffer turns Record into Play
    // below, the unchanged request must not restart the recording.
    if (q != requested_) {
        requested_ = q;
        change_mode(q);
    }

    const double sr = sample_rate;
    const double level = std::isnan(s.loop_level) ? 0.0 : std::clamp(static_cast<double>(s.loop_level), 0.0, 1.5);
    static constexpr double SPEEDS[] = {1.0, 0.5, -1.0, -0.5};
    const double speed = SPEEDS[choice(s.loop_speed, 3)];
    const double f = std::isnan(s.loop_fade) ? 0.0 : std::clamp(static_cast<double>(s.loop_fade), 0.0, 1.0);
    const double r = std::isnan(s.loop_drift) ? 0.0 : std::clamp(static_cast<double>(s.loop_drift), 0.0, 1.0);
    const double gate_k = 1.0 - std::exp(-1.0 / (0.005 * sr));
    const double drift_k = 1.0 - std::exp(-TWO_PI * std::min(18000.0 - 15000.0 * r, 0.45 * sr) / sr);
    const double wobble_step = 0.35 / sr;
    const double wobble_depth = 0.004 * r * sr;
    const double keep = 1.0 - 0.3 * f;

    for (std::size_t i = 0; i < n; ++i) {
        const float in_l = left[i], in_r = right[i];
        if (mode_ == LoopMode::Record && len_ == 0) {
            if (recorded_ < cap_) {
                loop_l_[recorded_] = in_l;
                loop_r_[recorded_] = in_r;
                ++recorded_;
            } else {
                len_ = cap_;
                mode_ = LoopMode::Play;
                layers_ = 1;
            }
        }
        const bool playing = mode_ == LoopMode::Play || mode_ == LoopMode::Overdub;
        const double target = playing && len_ > 0 ? 1.0 : 0.0;
        gate_ += (target - gate_) * gate_k;
        if (len_ == 0 || gate_ <= 0.0001) continue;

        const double L = static_cast<double>(len_);
        drift_phase_ += wobble_step;
        drift_phase_ -= std::floor(drift_phase_);
        const double p = wrap(pos_ + std::sin(TWO_PI * drift_phase_) * wobble_depth, L);
        const std::uint64_t i0 = static_cast<std::uint64_t>(p) % len_;
        const std::uint64_t i1 = i0 + 1 == len_ ? 0 : i0 + 1;
        const double frac = p - std::floor(p);
        double out_l = loop_l_[i0] + (static_cast<double>(loop_l_[i1]) - loop_l_[i0]) * frac;
        double out_r = loop_r_[i0] + (static_cast<double>(loop_r_[i1]) - loop_r_[i0]) * frac;
        if (r > 0.0) {
            drift_l_ += (out_l - drift_l_) * drift_k;
            drift_r_ += (out_r - drift_r_) * drift_k;
            out_l = drift_l_;
            out_r = drift_r_;
        }

        if (mode_ == LoopMode::Overdub) {
            const std::uint64_t w = static_cast<std::uint64_t>(pos_) % len_;
            std::uint64_t& word = saved_[w / 64];
            const std::uint64_t bit = std::uint64_t{1} << (w % 64);
            // At half speed a frame is visited twice in a row; without this test the second visit
            // would save a copy that already holds the new layer.
            if (!(word & bit)) {
                word |= bit;
                undo_l_[w] = loop_l_[w];
                undo_r_[w] = loop_r_[w];
            }
            loop_l_[w] = written(in_l + loop_l_[w] * keep);
            loop_r_[w] = written(in_r + loop_r_[w] * keep);
        }

        left[i] = static_cast<float>(in_l + out_l * level * gate_);
        right[i] = static_cast<float>(in_r + out_r * level * gate_);
        if (playing) pos_ = wrap(pos_ + speed, L);
    }
    // Drops values too small to matter before they decay into slow denormals, and keeps a
    // non-finite one out of the next block.
    for (double* m : {&drift_l_, &drift_r_})
        if (!std::isfinite(*m) || std::fabs(*m) < 1e-30) *m = 0.0;
}

LoopStatus Looper::status(double sample_rate) const {
    LoopStatus st;
    st.mode = mode_;
    const double sr = std::max(sample_rate, 1.0);
    st.seconds = static_cast<float>(static_cast<double>(len_ ? len_ : recorded_) / sr);
    if (len_ > 0)
        st.position = static_cast<float>(pos_ / static_cast<double>(len_));
    else
        st.position = mode_ == LoopMode::Record ? 1.0f : 0.0f;
    st.layers = layers_;
    return st;
}

}  // namespace glimmerloom
