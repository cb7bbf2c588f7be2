/*
 * Runs stereo audio through a guitar-style effect chain, in place, in pieces of at most 256
 * samples. For each piece, the settings, the macro amount and two LFOs are first folded into one
 * set of control values; then the signal passes input gain, gate and compressor, drive, amp and
 * cabinet, room, lo-fi, textures, the modulation, delay and reverb trio, and the output gain. A
 * pitch-shifted, band-limited copy of each output piece is kept and mixed into the middle of the
 * chain on the next piece, so pieces must run in order. Levels, loop state and phases go to a
 * global table of atomics, which readers look up by insert id.
 */
#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/shared.hpp"
#include "sound/constants.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "fx/common/convolve.hpp"
#include "fx/common/master.hpp"
#include "fx/glimmerloom/lanes.hpp"
#include "fx/space/nebulo_state.hpp"
#include "sound/synth_math.hpp"

namespace glimmerloom {

// One slot per insert id modulo 32, so ids 5 and 37 share slot 5 and the last to publish owns it.
// The mask 31 in status_of and publish must stay equal to the table's size minus one, and the size
// a power of two.
std::array<StatusSlot, 32> STATUS{};

// Returns a default Status when the slot currently carries another id. The loads are separate and
// relaxed, so the fields may come from two successive publishes and should not be treated as one
// consistent snapshot.
Status status_of(std::uint64_t insert_id) {
    const StatusSlot& s = STATUS[insert_id & 31];
    if (s.id.load(std::memory_order_relaxed) != insert_id) return {};
    const auto r = std::memory_order_relaxed;
    return Status{s.input.load(r),        s.drive.load(r),        s.modulation.load(r),   s.delay.load(r),
                  s.reverb.load(r),       s.output.load(r),       s.loop_mode.load(r),    s.loop_seconds.load(r),
                  s.loop_position.load(r), s.loop_layers.load(r), s.mod_phase.load(r),    s.swell.load(r)};
}

namespace {

using mathconst::PI;
using glimmerloom_lanes::d4;
using glimmerloom_lanes::i4;
using glimmerloom_lanes::pow_above_one_lanes;
using glimmerloom_lanes::sel;
using glimmerloom_lanes::splat;
// Longest run handled with one set of control values. It also sizes shuttle_buf_ and the stack
// arrays in shuttle_capture, so piece must not be called with a larger n.
constexpr std::size_t PIECE = 256;


// Peak meter: takes a higher peak at once, else decays by the factor.
void meter(float& m, const float* l, const float* r, std::size_t n, float decay) {
    // The decay is applied once per call, not per sample, so a meter falls faster in real time
    // when pieces are short. A non-finite result restarts the meter at 0, since infinity times the
    // decay would never come down again.
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    const float next = peak > m ? peak : m * decay;
    m = std::isfinite(next) ? next : 0.0f;
}

// Semitones, used both for the reverb's shimmer interval and for the shuttle's pitch ratio. The
// last index is 5, the limit passed to choice; a longer table needs both calls changed.
constexpr double INTERVALS[] = {-12, 5, 7, 12, 19, 24};
// Delay lengths in beats, indexed up to 7. At tempo 120 a beat is 500 ms, so index 4 (0.75) gives
// 375 ms.
constexpr double DIVISIONS[] = {2, 1.5, 1, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25};

// The sample `t` (0..1) samples behind position `at` of the ring, four-point Catmull-Rom.
double catmull(const float* ring, std::size_t mask, std::size_t at, double t) {
    // p0 is one sample newer than `at`, p2 and p3 are one and two older. t = 0 yields p1 and t = 1
    // yields p2 exactly. Because p0 is newer, `at` must lie at least one sample behind the write
    // position. The unsigned subtraction may wrap below zero; the mask still lands on the right
    // cell because the ring's length is a power of two.
    const double p0 = ring[(at + 1) & mask], p1 = ring[at & mask], p2 = ring[(at - 1) & mask],
                 p3 = ring[(at - 2) & mask];
    return p1 + t * (0.5 * (p2 - p0) + t * (p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3 + t * (1.5 * (p1 - p2) + 0.5 * (p3 - p0))));
}

}  // namespace

GlimmerloomState::~GlimmerloomState() = default;

// Builds all stages for one sample rate, with 0 taken as 48000. The impulse is optional: a null,
// empty or practically silent one leaves user_ir_ null, and piece then skips the convolution.
std::unique_ptr<GlimmerloomState> GlimmerloomState::for_params(std::uint32_t sample_rate, const Channels* impulse,
                                                               const GlimmerloomParams& settings) {
    std::unique_ptr<GlimmerloomState> st(new GlimmerloomState());
    const double sr = sample_rate > 0 ? sample_rate : 48000.0;
    st->sr_ = sr;
    if (impulse) {
        Channels ch;
        // At most half a second of the impulse is kept, 24000 samples at 48000, and at most two
        // channels. Empty channels are dropped, so a second channel can end up as the first.
        const auto cap = static_cast<std::size_t>(std::floor(0.5 * sr));
        for (std::size_t c = 0; c < std::min<std::size_t>(impulse->size(), 2); ++c) {
            std::vector<float> v((*impulse)[c].begin(), (*impulse)[c].begin() + std::min(cap, (*impulse)[c].size()));
            if (!v.empty()) ch.push_back(std::move(v));
        }
        // The largest channel energy sets one scale for both channels: the louder gets a sum of
        // squares of 1 and the level balance between them survives. With energies 4 and 1, both
        // are multiplied by 0.5.
        double largest = 0.0;
        for (const auto& v : ch) {
            double e = 0.0;
            for (float x : v) e += static_cast<double>(x) * x;
            largest = std::max(largest, e);
        }
        if (!ch.empty() && largest > 1e-12) {
            const auto scale = static_cast<float>(1.0 / std::sqrt(largest));
            const auto b = static_cast<std::size_t>(std::floor(0.005 * sr));
            for (auto& v : ch) {
                const std::size_t n = v.size();
                for (std::size_t i = 0; i < n; ++i) {
                    double x = v[i] * scale;
                    // Linear fade over the last 5 ms, so that a cut impulse does not end in a
                    // step. With b = 240 the factor runs from 240/240 down to 1/240 on the last
                    // sample. Impulses no longer than the fade are left unfaded.
                    if (b < n && i >= n - b) x *= static_cast<double>(n - i) / static_cast<double>(b);
                    v[i] = static_cast<float>(x);
                }
            }
            st->user_ir_ = std::make_unique<convolve::Convolver>(convolve::Kernel::make(ch), 2);
        }
    }
    st->looper_ = make_loop_stage(sr);
    st->drive_ = Drive::make();
    st->amp_ = std::make_unique<glimmerloom_amp::GuitarAmp>(static_cast<std::uint32_t>(sr));
    // Room for 60 ms, rounded up to a power of two so that positions wrap with a mask: 2880
    // samples at 48000 become 4096. The longest room tap is 41.9 ms.
    const std::size_t ring = std::bit_ceil(std::max<std::size_t>(static_cast<std::size_t>(std::floor(0.06 * sr)), 4));
    st->room_ring_.assign(ring, 0.0f);
    st->room_mask_ = ring - 1;
    st->lofi_ = std::make_unique<glimmerloom_odd::Lofi>(sr);
    st->texture_ = Texture::make(sr);
    st->modu_ = Modu::make(sr);
    st->reverse_ = synthfx::PedalState::make(sr);
    st->echo_ = echo::EchoState::make(static_cast<std::uint32_t>(sr));
    st->verb_ = std::make_unique<nebulo::NebuloState>(nebulo::NebuloState::make(sr));
    st->shuttle_buf_[0].assign(PIECE, 0.0f);
    st->shuttle_buf_[1].assign(PIECE, 0.0f);
    st->shuttle_shift_ = {synthfx::Shifter::make(), synthfx::Shifter::make()};
    st->odd_ = make_space_stage(sr, settings);
    return st;
}

// Splits a buffer of any length into pieces, for example 600 samples into 256, 256 and 88. Control
// values are recomputed for each piece, so the way a buffer is split affects how finely the LFOs
// step.
void GlimmerloomState::chunk(const GlimmerloomParams& p, float* left, float* right, std::size_t n, double tempo) {
    for (std::size_t done = 0; done < n;) {
        const std::size_t m = std::min(PIECE, n - done);
        piece(p, left + done, right + done, m, tempo);
        done += m;
    }
}

// Call once per piece: it advances both LFO phases by n samples and may draw from rng_. Values
// start from the settings, get the glimmer offsets, then the LFO offsets, and are limited only at
// the end, so an LFO swing can pull back a sum that glimmer pushed past its range.
BlockControls GlimmerloomState::controls(const GlimmerloomParams& p, std::size_t n, double tempo) {
    // LFOs, valued at the end of the piece.
    std::array<double, 2> lfo{};
    const float rates[2] = {p.lfo1_rate, p.lfo2_rate};
    const float shapes[2] = {p.lfo1_shape, p.lfo2_shape};
    for (int k = 0; k < 2; ++k) {
        const double rate = std::clamp(static_cast<double>(rates[k]), 0.005, 20.0);
        const double old = lfo_phase_[k];
        // The phase counts cycles and is kept in 0..1. At 2 Hz a piece of 256 samples at 48000
        // adds about 0.0107. The finite check is needed because clamp passes a not-a-number rate
        // through, which would otherwise stick in the phase.
        double ph = old + static_cast<double>(n) * (std::isfinite(rate) ? rate : 0.005) / sr_;
        ph -= std::floor(ph);
        lfo_phase_[k] = ph;
        switch (choice(shapes[k], 3)) {
        case 0: lfo[k] = std::sin(2.0 * PI * ph); break;
        // Triangle: -1 at phase 0, 1 at phase 0.5, back to -1 at the wrap.
        case 1: lfo[k] = 1.0 - 4.0 * std::fabs(ph - 0.5); break;
        case 2:
            // A phase smaller than before means a cycle has ended: the old goal becomes the start
            // and a new random goal is drawn, so the curve stays continuous. The generator is a
            // xorshift, whose state must never be 0 since it would stay there. Its top 53 bits are
            // scaled to the range from -1 up to, but not including, 1.
            if (ph < old) {
                lfo_prev_[k] = lfo_next_[k];
                rng_ ^= rng_ << 13;
                rng_ ^= rng_ >> 7;
                rng_ ^= rng_ << 17;
                lfo_next_[k] = 2.0 * (static_cast<double>(rng_ >> 11) * 0x1.0p-53) - 1.0;
            }
            // A half cosine carries the value from lfo_prev_ at phase 0 to lfo_next_ at phase 1,
            // arriving with no slope.
            lfo[k] = lfo_prev_[k] + (0.5 - 0.5 * std::cos(PI * ph)) * (lfo_next_[k] - lfo_prev_[k]);
            break;
        default: lfo[k] = 2.0 * ph - 1.0; break;
        }
    }
    // One amount raises modulation, delay, reverb, shimmer and shuttle together. At g = 1 the
    // reverb decay is multiplied by 2.5, so 4 becomes 10, while the mixes and feedback get fixed
    // additions.
    const double g = u01(p.glimmer);
    double mod_depth = p.mod_depth + 0.25 * g, mod_rate = p.mod_rate, mod_mix = p.mod_mix + 0.15 * g;
    double delay_ms = p.delay_ms;
    if (is_on(p.delay_sync))
        delay_ms = 60000.0 / std::clamp(tempo, 20.0, 400.0) * DIVISIONS[choice(p.delay_div, 7)];
    double delay_fb = p.delay_fb + 0.18 * g, delay_mix = p.delay_mix + 0.12 * g;
    double verb_mix = p.verb_mix + 0.35 * g, shimmer = p.verb_shimmer + 0.35 * g;
    double decay = p.verb_decay * (1.0 + 1.5 * g), verb_tone = p.verb_tone;
    double pitch_mix = p.pitch_mix, shuttle = p.shuttle + 0.3 * g, drive = p.drive, volume = 1.0;
    const float targets[2] = {p.lfo1_target, p.lfo2_target};
    const float depths[2] = {p.lfo1_depth, p.lfo2_depth};
    // Both LFOs may have the same target; their offsets then add up, or multiply for the rate, the
    // time and the volume. Rates and times move in octaves: at full depth mod_rate swings between
    // a quarter and four times its value.
    for (int k = 0; k < 2; ++k) {
        const double depth = u01(depths[k]);
        const double a = depth * lfo[k];
        switch (choice(targets[k], 11)) {
        case 1: mod_depth += 0.5 * a; break;
        case 2: mod_rate *= std::pow(2.0, 2.0 * a); break;
        case 3: delay_ms *= std::pow(2.0, 0.5 * a); break;
        case 4: delay_fb += 0.35 * a; break;
        case 5: delay_mix += 0.4 * a; break;
        case 6: verb_mix += 0.45 * a; break;
        case 7: verb_tone += 0.45 * a; break;
        case 8: pitch_mix += 0.5 * a; break;
        case 9: shuttle += 0.5 * a; break;
        // Tremolo that only lowers the level: lfo = 1 leaves it alone and lfo = -1 gives 1 -
        // depth, so a depth of 0.5 swings between 1 and 0.5.
        case 10: volume *= 1.0 - 0.5 * depth * (1.0 - lfo[k]); break;
        case 11: drive += 0.5 * a; break;
        default: break;
        }
    }
    // Non-finite values fall to the lower bound, since clamp alone would let a not-a-number
    // through to the stages. The limits also catch long synced delays: at tempo 20 the two-beat
    // division asks for 6000 ms and gets 2000.
    const auto c = [](double v, double lo, double hi) {
        return static_cast<float>(std::isfinite(v) ? std::clamp(v, lo, hi) : lo);
    };
    BlockControls bc;
    bc.volume = volume;
    bc.mod_depth = c(mod_depth, 0, 1);
    bc.mod_rate = c(mod_rate, 0.02, 16);
    bc.delay_ms = c(delay_ms, 10, 2000);
    bc.delay_fb = c(delay_fb, 0, 0.95);
    bc.delay_mix = c(delay_mix, 0, 1);
    bc.verb_mix = c(verb_mix, 0, 1);
    bc.verb_tone = c(verb_tone, 0, 1);
    bc.verb_decay = c(decay, 0.2, 30);
    bc.shimmer = c(shimmer, 0, 0.95);
    bc.pitch_mix = c(pitch_mix, 0, 1);
    bc.shuttle = c(shuttle, 0, 1);
    bc.drive = c(drive, 0, 1);
    bc.mod_mix = c(mod_mix, 0, 1);
    return bc;
}

// In runs of up to 64 samples: the input gain, the gate and the
// compressor's envelope sample by sample, then the compressor's gain targets
// four at a time (the power law is the costly part and no sample's target
// waits on another's), then the gain's glide and the products. Each sample
// goes through the same operations as in one pass. AVX2 where the processor
// has it (no fused products: the same samples as the baseline build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void GlimmerloomState::input_stage(const GlimmerloomParams& p, float* left, float* right, std::size_t n) {
    const double sr = sr_;
    const double gain_target = std::pow(10.0, std::clamp(static_cast<double>(p.input_db), -24.0, 12.0) / 20.0);
    const double k_in = 1.0 - coef(0.02, sr);
    // A threshold of -90 dB or lower turns the gate off. Its envelope, hold and gain then stay as
    // they were and are not applied.
    const bool gate = p.gate_db > -90.0f;
    const double thr = std::pow(10.0, p.gate_db / 20.0);
    const auto hold = static_cast<std::uint64_t>(std::floor(0.05 * sr));
    const double g_att = 1.0 - coef(0.0005, sr), g_rel = 1.0 - coef(0.05, sr);
    const double g_open = 1.0 - coef(0.001, sr), g_close = 1.0 - coef(0.09, sr);
    const double cmp = u01(p.comp);
    const bool comp = cmp > 0.001;
    const double c_att = 1.0 - coef(0.006, sr), c_rel = 1.0 - coef(0.16, sr);
    // At cmp = 1 the threshold is -34 dB, the ratio 5, the exponent -0.8 and the makeup 9 dB. A
    // level 20 dB above the threshold has x = 10 and gain 10^-0.8, or -16 dB, leaving 4 dB above
    // it before makeup.
    const double c_thr = std::pow(10.0, (-26.0 * cmp - 8.0) / 20.0);
    const double ratio = 1.5 + 3.5 * cmp;
    const double expo = 1.0 / ratio - 1.0;
    const double makeup = std::pow(10.0, 9.0 * cmp / 20.0);
    constexpr std::size_t RUN = 64;
    double ls[RUN], rs[RUN];
    alignas(32) double over[RUN];
    for (std::size_t at = 0; at < n; at += RUN) {
        const std::size_t m = std::min(RUN, n - at);
        float* const lo = left + at;
        float* const ro = right + at;
        for (std::size_t i = 0; i < m; ++i) {
            // Gain glides toward its target on each sample, so a changed setting does not jump at
            // piece borders.
            in_gain_ += (gain_target - in_gain_) * k_in;
            double l = lo[i] * in_gain_, r = ro[i] * in_gain_;
            if (gate) {
                const double peak = std::max(std::fabs(l), std::fabs(r));
                gate_env_ += (peak - gate_env_) * (peak > gate_env_ ? g_att : g_rel);
                // The hold is reloaded on each sample whose envelope exceeds the threshold and
                // counts down afterwards, keeping the gate open for 50 ms more (2400 samples at
                // 48000). This bridges short dips that would make the gate flutter.
                if (gate_env_ > thr) gate_hold_ = hold;
                double target = 0.0;
                if (gate_hold_ > 0) {
                    target = 1.0;
                    --gate_hold_;
                }
                gate_gain_ += (target - gate_gain_) * (target > gate_gain_ ? g_open : g_close);
                l *= gate_gain_;
                r *= gate_gain_;
            }
            if (comp) {
                // The peak is taken after the gate, so the compressor follows the gated signal.
                // One envelope serves both channels, which keeps the stereo image from shifting
                // under compression.
                const double peak = std::max(std::fabs(l), std::fabs(r));
                comp_env_ += (peak - comp_env_) * (peak > comp_env_ ? c_att : c_rel);
                over[i] = std::max(comp_env_ / c_thr, 1e-9);
            }
            ls[i] = l;
            rs[i] = r;
        }
        if (comp) {
            // The gain targets x^(1 / ratio - 1) above the threshold (x > 1),
            // 1 below; an infinite or not-a-number x takes the library's power.
            for (std::size_t i = m; i < (m + 3) / 4 * 4; ++i) over[i] = 1.0;
            // Cells from m up to the next multiple of four were set to 1.0 above: with m = 6,
            // cells 6 and 7. The vector load thus reads no stale values, and RUN being a multiple
            // of four keeps it inside the array.
            for (std::size_t i = 0; i < m; i += 4) {
                d4 x{over[i], over[i + 1], over[i + 2], over[i + 3]};
                const i4 above = x > 1.0;
                const i4 finite = x <= std::numeric_limits<double>::max();
                // Lanes that are not above 1, or are infinite, get a harmless 2.0 as input to the
                // power. Their results are discarded: the outer sel puts in 1.0 for the former,
                // and the loop below recomputes the latter.
                const d4 y = sel(above, pow_above_one_lanes(sel(above & finite, x, splat(2.0)), expo), splat(1.0));
                for (int l = 0; l < 4; ++l) {
                    over[i + l] = y[l];
                    if (above[l] && !finite[l]) over[i + l] = std::pow(x[l], expo);
                }
            }
            for (std::size_t i = 0; i < m; ++i) {
                // The step is a fixed 5 percent per sample, on top of the envelope's own attack
                // and release, so this smoothing gets shorter in time as the sample rate rises.
                comp_gain_ += (over[i] - comp_gain_) * 0.05;
                ls[i] *= comp_gain_ * makeup;
                rs[i] *= comp_gain_ * makeup;
            }
        }
        for (std::size_t i = 0; i < m; ++i) {
            lo[i] = static_cast<float>(ls[i]);
            ro[i] = static_cast<float>(rs[i]);
        }
    }
    flush(gate_env_);
    flush(comp_env_);
}

// The room runs in AVX2 where the processor has it (no fused products: the
// same samples as the baseline build).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void GlimmerloomState::room(const GlimmerloomParams& p, float* left, float* right, std::size_t n) {
    // Each tap holds its delay in milliseconds, its gain and its pan from -1 (left) to 1 (right).
    // A pan of -0.55 sends 0.775 of the tap to the left and 0.225 to the right.
    static constexpr double taps[6][3] = {{7.1, 0.62, -0.55}, {11.3, 0.48, 0.6},  {17.9, 0.4, -0.25},
                                          {23.3, 0.33, 0.4},  {31.7, 0.26, -0.7}, {41.9, 0.2, 0.5}};
    // Written as a negated comparison so that a not-a-number amount also returns. The ring and
    // filters are not advanced while the room is off.
    if (!(p.room > 0.001f)) return;
    const double r = std::min(static_cast<double>(p.room), 1.0);
    const double len = static_cast<double>(room_ring_.size());
    // The taps' whole and fractional delays, fixed for the piece.
    std::size_t whole[6];
    double t[6];
    for (int k = 0; k < 6; ++k) {
        // A delay of at least 1 leaves catmull its newer neighbour, and the margin at the top
        // keeps its two older ones from wrapping onto new samples. At 48000, 7.1 ms is 340.8
        // samples: whole 340, t 0.8.
        const double d = std::clamp(taps[k][0] * 0.001 * sr_, 1.0, len - 4.0);
        const double fd = std::floor(d);
        whole[k] = static_cast<std::size_t>(fd);
        t[k] = d - fd;
    }
    const double a = pole_hz(std::min(0.45 * sr_, 5500.0), sr_);
    const float* ring = room_ring_.data();
    const std::size_t mask = room_mask_;
    for (std::size_t i = 0; i < n; ++i) {
        // The mono input is written before the taps are read, so a delay of d counts back from the
        // current sample.
        room_pos_ = (room_pos_ + 1) & room_mask_;
        room_ring_[room_pos_] = 0.5f * (left[i] + right[i]);
        double sl = 0.0, sr = 0.0;
        for (int k = 0; k < 6; ++k) {
            const double v = catmull(ring, mask, room_pos_ - whole[k], t[k]) * taps[k][1];
            sl += v * (1.0 - taps[k][2]) * 0.5;
            sr += v * (1.0 + taps[k][2]) * 0.5;
        }
        room_lp_[0] += (sl - room_lp_[0]) * a;
        room_lp_[1] += (sr - room_lp_[1]) * a;
        left[i] = static_cast<float>(left[i] + r * room_lp_[0]);
        right[i] = static_cast<float>(right[i] + r * room_lp_[1]);
    }
    flush(room_lp_[0]);
    flush(room_lp_[1]);
}

// Runs the reverse pedal for type 3 and the echo for the other types; the one not chosen is not
// advanced. Time, feedback and mix come from the block controls, already synced to the tempo and
// modulated. When off, the audio passes untouched and the meter just falls.
void GlimmerloomState::delay(const GlimmerloomParams& p, const BlockControls& bc, float* left, float* right,
                             std::size_t n, double tempo) {
    if (!is_on(p.delay_on)) {
        meters_[3] *= 0.9f;
        return;
    }
    const std::size_t type = choice(p.delay_type, 4);
    const float tone = static_cast<float>(u01(p.delay_tone));
    if (type == 3) {
        // Puts the time on a logarithmic 0..1 scale from 80 to 900 ms, 11.25 being 0.9 / 0.08. 300
        // ms gives about 0.55; times outside that span are held at its ends.
        const double a = std::log(std::clamp(bc.delay_ms / 1000.0, 0.08, 0.9) / 0.08) / std::log(11.25);
        const auto pedal = synthfx::Pedal::make(synthfx::PedalKind::Reverse, static_cast<float>(a),
                                                std::min(bc.delay_fb, 0.9f), tone, bc.delay_mix, true, false);
        reverse_.process(pedal, left, right, n, 1.0f, tempo);
    } else {
        echo::Echo e;
        // Sync is off because controls has already turned tempo and division into milliseconds and
        // let the LFOs bend the result.
        e.sync = false;
        e.time_ms = bc.delay_ms;
        e.feedback = bc.delay_fb;
        e.mix = bc.delay_mix;
        e.width = 1.0f;
        e.low_cut_hz = 90.0f;
        // The tone covers one decade: 1800 Hz at 0, about 5700 at 0.5, 18000 at 1.
        e.high_cut_hz = static_cast<float>(1800.0 * std::pow(10.0, tone));
        e.drive = type == 2 ? 0.0f : 0.25f;
        e.mod_rate_hz = 0.45f;
        e.mod_depth = static_cast<float>(u01(p.delay_mod));
        e.duck = 0.0f;
        e.diffusion = type == 2 ? 0.3f + 0.6f * p.delay_diffuse : static_cast<float>(0.8 * u01(p.delay_diffuse));
        e.offset_ms = type == 4 ? 0.0f : 8.0f;
        e.note = echo::Note::Quarter;
        e.feel = echo::Feel::Straight;
        e.mode = type == 1 ? echo::EchoMode::Analog : type == 2 ? echo::EchoMode::Digital : echo::EchoMode::Tape;
        e.ping_pong = type == 4;
        e.freeze = false;
        echo_.process(e, left, right, n, static_cast<float>(sr_), tempo);
    }
    meter(meters_[3], left, right, n, 0.96f);
}

// Fills a fresh settings object for each piece, while the reverb's state lives on in verb_. When
// off, the reverb is not advanced and its meter falls by a tenth per piece.
void GlimmerloomState::reverb(const GlimmerloomParams& p, const BlockControls& bc, float* left, float* right,
                              std::size_t n) {
    if (!is_on(p.verb_on)) {
        meters_[4] *= 0.9f;
        return;
    }
    nebulo::Nebulo v;
    v.on = true;
    v.mode = static_cast<nebulo::Mode>(choice(p.verb_type, 7));
    v.mix = bc.verb_mix;
    v.decay = bc.verb_decay;
    v.size = static_cast<float>(u01(p.verb_size));
    // The setting is in milliseconds and is divided into seconds here: 300 becomes 0.3.
    v.predelay = static_cast<float>(std::clamp(static_cast<double>(p.verb_predelay), 0.0, 300.0) / 1000.0);
    v.tone = bc.verb_tone;
    v.low_cut = std::clamp(p.verb_lowcut, 20.0f, 600.0f);
    v.modulation = static_cast<float>(u01(p.verb_mod));
    v.shimmer = bc.shimmer;
    v.interval = static_cast<float>(INTERVALS[choice(p.verb_interval, 5)]);
    v.freeze = is_on(p.freeze);
    verb_->process(v, left, right, n, 1.0f);
    meter(meters_[4], left, right, n, 0.985f);
}

// Scales the side signal for width, then applies the gain and the soft limit. A width of 0 gives
// mono; a width of 1 raises the side by 15 percent.
void GlimmerloomState::output_stage(const GlimmerloomParams& p, double volume, float* left, float* right,
                                    std::size_t n) {
    const double w = u01(p.width);
    const double target = volume * std::pow(10.0, std::clamp(static_cast<double>(p.output_db), -24.0, 12.0) / 20.0);
    const double kw = 1.0 - coef(0.03, sr_), kg = 1.0 - coef(0.02, sr_);
    const auto soft = [](double x) {
        const double a = std::fabs(x);
        // Levels up to 1.2 pass unchanged; above that the curve bends toward 1.5, so 2.0 comes out
        // near 1.45. An infinite input ends at 1.5 and a not-a-number at 0.
        if (a > 1.2) x = std::copysign(1.2 + 0.3 * std::tanh((a - 1.2) * 1.5), x);
        return std::isfinite(x) ? static_cast<float>(x) : 0.0f;
    };
    for (std::size_t i = 0; i < n; ++i) {
        width_ += (w - width_) * kw;
        out_gain_ += (target - out_gain_) * kg;
        const double mid = 0.5 * (static_cast<double>(left[i]) + right[i]);
        const double side = 0.5 * (static_cast<double>(left[i]) - right[i]) * width_ * 1.15;
        left[i] = soft(out_gain_ * (mid + side));
        right[i] = soft(out_gain_ * (mid - side));
    }
    meter(meters_[5], left, right, n, 0.93f);
}

// Shifts the finished output by the reverb's interval, band-limits it and stores it for the next
// piece to mix in. This closes a feedback loop whose delay is one piece. It runs even when the
// shuttle amount is 0, so the buffer is current once the amount is turned up.
void GlimmerloomState::shuttle_capture(const GlimmerloomParams& p, const float* left, const float* right,
                                       std::size_t n) {
    const double ratio = std::pow(2.0, INTERVALS[choice(p.verb_interval, 5)] / 12.0);
    const double W = std::clamp(0.05 * sr_, 64.0, 16384.0);
    const double a_low = pole_hz(std::min(0.45 * sr_, 220.0), sr_), a_band = pole_hz(std::min(0.45 * sr_, 6500.0), sr_);
    const float* in[2] = {left, right};
    const std::size_t m = std::min(n, PIECE);
    // The band-passed samples first, then their tanh four at a time.
    alignas(32) double bands[PIECE + 4];
    // The two channels' shifters run as a pair.
    alignas(32) double shifted[2][PIECE];
    for (std::size_t i = 0; i < m; ++i)
        synthfx::Shifter::tick_pair(shuttle_shift_[0], shuttle_shift_[1], in[0][i], in[1][i], ratio, W,
                                    shifted[0][i], shifted[1][i]);
    for (int c = 0; c < 2; ++c) {
        double& low = shuttle_bp_[c][0];
        double& band = shuttle_bp_[c][1];
        for (std::size_t i = 0; i < m; ++i) {
            const double y = shifted[c][i];
            low += (y - low) * a_low;
            // Subtracting the 220 Hz low-pass removes the lows, and the second pole removes what
            // lies above about 6500 Hz. This keeps rumble and hiss from building up as the sound
            // goes round the loop.
            band += ((y - low) - band) * a_band;
            bands[i] = band;
        }
        // Zeros after the last sample give the final group of four defined input when m is not a
        // multiple of four; that is why the array has four extra cells.
        for (std::size_t i = m; i < m + 4; ++i) bands[i] = 0.0;
        float* out = shuttle_buf_[c].data();
        for (std::size_t i = 0; i < m; i += 4) {
            glimmerloom_lanes::d4 b;
            __builtin_memcpy(&b, bands + i, sizeof b);
            // The tanh keeps each stored sample within -1..1, which bounds what the loop can feed
            // back however hot the output is.
            const glimmerloom_lanes::d4 t = glimmerloom_lanes::tanh4(b);
            for (std::size_t l = 0; l < 4 && i + l < m; ++l) out[i + l] = static_cast<float>(t[l]);
        }
        // The next piece may be longer than this one, and piece reads n samples of the buffer.
        // Without the zeros it would replay the tail of an older capture.
        std::fill(shuttle_buf_[c].begin() + static_cast<std::ptrdiff_t>(m), shuttle_buf_[c].end(), 0.0f);
        flush(low);
        flush(band);
    }
}

// Writes the slot at most once per 20 ms of audio. At 48000 that is 960 samples, reached on the
// fourth full piece (1024), after which the count restarts from 0.
void GlimmerloomState::publish(std::size_t n) {
    since_status_ += n;
    if (static_cast<double>(since_status_) < 0.02 * sr_) return;
    since_status_ = 0;
    StatusSlot& s = STATUS[insert_id & 31];
    const auto r = std::memory_order_relaxed;
    s.input.store(meters_[0], r);
    s.drive.store(meters_[1], r);
    s.modulation.store(meters_[2], r);
    s.delay.store(meters_[3], r);
    s.reverb.store(meters_[4], r);
    s.output.store(meters_[5], r);
    const LoopReport lr = looper_ ? looper_->report() : LoopReport{};
    s.loop_mode.store(lr.mode, r);
    s.loop_seconds.store(lr.seconds, r);
    s.loop_position.store(lr.position, r);
    s.loop_layers.store(lr.layers, r);
    s.mod_phase.store(static_cast<float>(modu_.phase), r);
    s.swell.store(swell_gain_, r);
    s.id.store(insert_id, r);
}

// Processes one piece in place, with n at most PIECE. The order of the calls is the sound of the
// chain: each meter reads the signal right after its stage, and the shuttle is captured after the
// output stage.
void GlimmerloomState::piece(const GlimmerloomParams& p, float* left, float* right, std::size_t n, double tempo) {
    if (n == 0) return;
    const BlockControls bc = controls(p, n, tempo);
    input_stage(p, left, right, n);
    meter(meters_[0], left, right, n, 0.93f);

    // Placed before the effects, the loop is coloured by everything that follows. Placed after
    // them it still precedes the output stage, so volume, width and the shuttle capture apply to
    // it in both cases.
    const bool post_loop = choice(p.loop_place, 1) == 1;
    // The looper's place before the effects.
    if (looper_ && !post_loop) looper_->process(p, sr_, left, right, n);

    if (is_on(p.drive_on)) drive_.process(p, bc.drive, sr_, left, right, n);
    meter(meters_[1], left, right, n, 0.93f);

    const std::size_t amp = choice(p.amp, 4);
    // Value 4 selects the user's impulse. The amp then runs with cabinet 0 and the convolver takes
    // over that role; it runs even when the amp is off.
    const std::size_t cab = choice(p.cab, 4);
    if (amp > 0) {
        // The amp gets a mono mix held in left, so its input loses any stereo difference. The
        // halving keeps identical channels at their level.
        for (std::size_t i = 0; i < n; ++i) left[i] = 0.5f * (left[i] + right[i]);
        const glimmerloom_amp::AmpSettings s{p.amp_gain,   p.amp_bass,   p.amp_mid,   p.amp_treble,
                                             p.amp_presence, p.amp_master, p.amp_level, p.mic};
        amp_->process(amp - 1, cab >= 4 ? 0 : cab, s, left, left, right, n);
    }
    if (cab >= 4 && user_ir_) {
        user_ir_->process(0, left, n);
        user_ir_->process(1, right, n);
        // Advanced once, after both channels, so that the two process calls see the same clock for
        // the same stretch of audio.
        user_ir_->clock += n;
    }
    room(p, left, right, n);

    const bool lofi_on = is_on(p.lofi_on);
    const bool lofi_end = choice(p.lofi_place, 1) == 1;
    const glimmerloom_odd::LofiControls lc{choice(p.lofi_type, 7), p.lofi_amount, p.lofi_noise,
                                          p.lofi_wobble,           p.lofi_tone,   p.lofi_mix};
    if (lofi_on && !lofi_end) lofi_->process(lc, left, right, n);

    // Mixes in the previous piece's capture at up to 0.55, ahead of the textures, delay and
    // reverb, so each trip round the loop passes through them again.
    if (bc.shuttle > 0.001f) {
        const float s = 0.55f * bc.shuttle;
        for (std::size_t i = 0; i < n; ++i) {
            left[i] += s * shuttle_buf_[0][i];
            right[i] += s * shuttle_buf_[1][i];
        }
    }
    texture_.swell(p, sr_, left, right, n);
    swell_gain_ = static_cast<float>(texture_.ramp);
    if (is_on(p.pitch_on)) texture_.pitch(p, bc.pitch_mix, sr_, tempo, left, right, n);
    texture_.dust(p, sr_, left, right, n);

    // Order 0 is modulation, delay, reverb; 1 is delay, modulation, reverb; 2 is delay, reverb,
    // modulation. The delay comes before the reverb in all three.
    const std::size_t order = p.order >= 1.5f ? 2 : choice(p.order, 2);
    if (order == 0) {
        run_mod(p, tempo, bc, left, right, n);
        delay(p, bc, left, right, n, tempo);
        reverb(p, bc, left, right, n);
    } else if (order == 1) {
        delay(p, bc, left, right, n, tempo);
        run_mod(p, tempo, bc, left, right, n);
        reverb(p, bc, left, right, n);
    } else {
        delay(p, bc, left, right, n, tempo);
        reverb(p, bc, left, right, n);
        run_mod(p, tempo, bc, left, right, n);
    }

    // Odd Spaces runs on every piece; it follows its own switch.
    if (odd_) odd_->process(p, left, right, n);
    if (lofi_on && lofi_end) lofi_->process(lc, left, right, n);
    // The looper's place after the effects.
    if (looper_ && post_loop) looper_->process(p, sr_, left, right, n);

    output_stage(p, bc.volume, left, right, n);
    shuttle_capture(p, left, right, n);
    // These gains glide from their own last value, so one non-finite value would persist through
    // all later pieces. Resetting to 1 lets the next piece start clean.
    for (double* v : {&in_gain_, &gate_gain_, &comp_gain_, &width_, &out_gain_})
        if (!std::isfinite(*v)) *v = 1.0;
    publish(n);
}

}  // namespace glimmerloom
