/*
 * Turns pad hits into finished stereo sound. A hit takes a slot in a fixed voice pool, copies the
 * pad's settings into it and derives the constants that a per-model run function then works from.
 * Each block is cut into pieces of at most max_block frames, and each piece into spans that end
 * where the next MIDI event or sequencer hit falls, so hits land on their exact frame. Spans are
 * mixed into shared main, send and bus buffers, and the master section then processes the whole
 * piece once. The buffers and effect memories belong to one state and carry over from piece to
 * piece, so calls must come in playing order.
 */
#include "instruments/briskbeat/voice.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "instruments/briskbeat/math.hpp"
#include "instruments/briskbeat/run_impl.hpp"
#include "sound/cpu.hpp"

namespace briskbeat {

namespace {

// Per model: shortest decay (s), base frequency (Hz), longest decay (s),
// random start phases.
struct ModelSound {
    // The decay knob moves geometrically from shortest to longest. With 0.06 s and 1.8 s the ratio
    // is 30, so a knob at 0.5 gives 0.06 * sqrt(30), about 0.33 s.
    float shortest, base, longest;
    bool random_phases;
};
// Indexed by the numeric value of the pad's model, so the rows must stay in the order of the Model
// enum. A base of 1 turns the voice's frequency into a plain tuning factor.
constexpr std::array<ModelSound, model_count> sounds{{
    {0.06f, 48, 1.8f, false},   {0.05f, 52, 1.0f, false},  {0.06f, 185, 0.6f, false},  {0.04f, 1, 0.8f, false},
    {0.012f, 400, 0.16f, true}, {0.12f, 400, 1.4f, true},  {0.5f, 400, 4.5f, true},    {0.08f, 120, 1.2f, false},
    {0.04f, 545, 0.7f, true},   {0.006f, 1700, 0.08f, false}, {0.015f, 2500, 0.3f, false}, {0.04f, 60, 1.0f, false},
    {0.02f, 1, 2.0f, false},    {0.05f, 330, 2.0f, false}, {0.08f, 330, 3.0f, false},  {0.02f, 1, 0.4f, false},
}};

// Modulator ratios for FmPerc; prepare blends two neighbours, so color sweeps through them without
// jumps.
constexpr std::array<float, 7> fm_ratios{1.0f, 1.41f, 2.0f, 2.33f, 3.5f, 5.19f, 7.1f};
// Partials relative to the fundamental, one row per material. Color blends between adjacent rows,
// so the order of the rows is the order heard along the knob.
constexpr std::array<std::array<float, 4>, 4> modal_rows{{
    {1, 1.59f, 2.14f, 2.65f}, {1, 2.57f, 4.21f, 5.43f}, {1, 2.76f, 5.40f, 8.93f}, {1, 2.00f, 2.42f, 3.00f}}};
constexpr std::array<float, 6> metal_ratios{0.51325f, 0.761f, 0.924f, 1.30675f, 1.35f, 2.0f};
constexpr std::array<float, 4> modal_gain{30, 15, 10, 7.5f};

// Values this small are far below any step of the sound (-600 dB): taken to
// zero where tails decay, so that neither the output nor the memories ever
// reach the numbers too small for a float to hold in full, which the
// processor works through many times slower.
constexpr float tiny = 1e-30f;
// NaN fails the comparison and passes through unchanged; only tiny finite values and zeros become
// zero.
inline float settle(float x) { return std::fabs(x) < tiny ? 0.0f : x; }
void settle(float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) x[i] = settle(x[i]);
}
// A voice's decaying memories, after each of its runs.
void settle(Voice& v) {
    for (Svf& f : v.filters)
        for (float* x : {&f.m1, &f.m2, &f.low, &f.band, &f.high}) *x = settle(*x);
    for (float& x : v.model_mem) x = settle(x);
    for (float* x : {&v.env, &v.noise_lp, &v.transient_env, &v.shelf_low, &v.shelf_high, &v.crush_hold,
                     &v.drive_prev, &v.drive_prev_F})
        *x = settle(*x);
}

// Unlike std::clamp, a NaN comes out as the lower bound, so a broken setting can't spread into the
// voice or the mix.
float clampf(float x, float lo, float hi) {
    if (std::isnan(x)) return lo;
    return std::min(std::max(x, lo), hi);
}

}  // namespace

// Computes the filter coefficients for a cutoff and damping. The cutoff is held below 0.47 of the
// sample rate because the tangent runs off to infinity at one half.
void Svf::tune(float cutoff, float damping, float sr) {
    const float c = std::clamp(cutoff, 10.0f, 0.47f * sr);
    const float g = std::tan(std::numbers::pi_v<float> * c / sr);
    a1 = 1.0f / (1.0f + g * (g + damping));
    a2 = g * a1;
    a3 = g * a2;
    // Keeps the cutoff as it was asked for, not the clamped one used for the coefficients.
    fc = cutoff;
    k = damping;
}


// The run table is picked once per state, so all its voices go through the same build of the sound
// code.
BriskState::BriskState(std::uint32_t sample_rate) : runs_(&run_build()) { reset(sample_rate); }

// Returns the state to silence and sizes its buffers for the given rate. It allocates, while
// process works in the buffers set up here as long as blocks keep to the prepared length.
void BriskState::reset(std::uint32_t sample_rate) {
    // 8000 Hz is also the lowest rate hit_room reckons with; a lower rate here would break its
    // bound on the number of hits.
    sample_rate_ = static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000));
    voices_ = std::make_unique<std::array<Voice, voice_count>>();
    for (auto* w : {&main_left_, &main_right_, &verb_send_, &delay_send_, &verb_left_, &verb_right_, &punch_left_,
                    &punch_right_, &tape_left_, &tape_right_})
        w->assign(max_block, 0.0f);
    reverb_ = nebulo::NebuloState::make(sample_rate_);
    // Three seconds of delay memory. Longer echoes are shortened to fit: 1.5 beats at 20 BPM would
    // need 4.5 s.
    delay_left_.assign(static_cast<std::size_t>(3 * sample_rate_), 0.0f);
    delay_right_.assign(delay_left_.size(), 0.0f);
    delay_pos_ = 0;
    delay_lp_ = delay_hp_ = tape_bus_prev_ = tape_bus_lp_ = tape_prev_ = tape_lp_ = {};
    // Each remembered shaper value must match its remembered input, here shape 0 at input 0; a
    // mismatched pair would disturb the first frame.
    tape_bus_prev_F_.fill(shape_F(0, 0.0f));
    tape_prev_F_.fill(shape_F(0, 0.0f));
    punch_bus_env_ = punch_env_ = 0.0f;
    step_hits_.clear();
    // process passes this capacity to steps_between as its room, so collecting hits can't allocate
    // while playing.
    step_hits_.reserve(hit_room(max_block));
    for (auto* w : {&run_left_, &run_right_, &run_verb_, &run_delay_}) w->assign(max_block, 0.0f);
    for (BusSlot& b : bus_slots_) {
        b.bus = 0;
        b.left.assign(2 * max_block, 0.0f);
        b.right.assign(2 * max_block, 0.0f);
    }
    bus_count_ = 0;
    for (auto& row : send_routes_) row.fill(SendRoute{});
    taps_.count = 0;
    for (std::size_t k = 0; k < Taps::max; ++k) {
        taps_.left[k].assign(max_block, 0.0f);
        taps_.right[k].assign(max_block, 0.0f);
    }
    hit_count_ = 0;
    // A fixed seed makes the noise and the random phases repeat exactly after each reset for the
    // same series of hits.
    seed_ = 0x12345678u;
}

std::size_t BriskState::active_voices() const {
    return static_cast<std::size_t>(std::count_if(voices_->begin(), voices_->end(), [](const Voice& v) { return v.active; }));
}

// Only marks the voices. They stay active, so render goes on running them until their run ends
// them.
void BriskState::choke_all() {
    for (Voice& v : *voices_)
        if (v.active) v.choked = true;
}

// Starts a voice for pad p. Settings are read from the params at this moment, so later edits to
// most of them reach only later hits; the punch, tape and bus sends are read again while the voice
// sounds.
void BriskState::hit(const BriskParams& params, std::size_t p, float velocity) {
    if (p >= params.pads.size() || params.pads[p].mute) return;
    const Pad& pad = params.pads[p];
    const Master& M = params.master;
    const std::uint8_t c = pad.choke;
    // A hit chokes older voices of its own pad unless the pad is poly, and voices of other pads
    // that share its choke group. Group 0 means no group. This runs before a slot is taken, so the
    // new voice can't choke itself.
    for (Voice& v : *voices_) {
        if (!v.active || v.choked) continue;
        if (v.pad == p) {
            if (!pad.poly) v.choked = true;
        } else if (c != 0 && v.pad < params.pads.size() && params.pads[v.pad].choke == c) {
            v.choked = true;
        }
    }
    Voice* slot = nullptr;
    for (Voice& v : *voices_)
        if (!v.active) {
            slot = &v;
            break;
        }
    // With every slot busy the voice with the lowest stamp, the oldest hit, is overwritten at
    // once, even if it still sounds.
    if (!slot) {
        slot = &voices_->front();
        for (Voice& v : *voices_)
            if (v.stamp < slot->stamp) slot = &v;
    }
    ++hit_count_;
    seed_ = seed_ * 1664525u + 1013904223u;

    Voice& v = *slot;
    // Clears all memories of the slot's former voice, so every field must be set after this line.
    v = Voice{};
    v.active = true;
    v.stamp = hit_count_;
    // Setting the lowest bit keeps the noise seed from being zero.
    v.noise_seed = seed_ | 1u;
    v.pad = static_cast<std::uint8_t>(p);

    // A model number beyond the table plays as the last model instead of reading past the end of
    // sounds.
    const auto mi = std::min<std::size_t>(static_cast<std::size_t>(pad.model), model_count - 1);
    const Model m = static_cast<Model>(mi);
    const ModelSound& ms = sounds[mi];
    const float sr = sample_rate_;
    const float vv = clampf(velocity, 0, 1);
    const float s = clampf(pad.vel, 0, 1);
    const float level = pad.level <= -96.0f || std::isnan(pad.level) ? 0.0f : std::pow(10.0f, pad.level / 20.0f);
    // Squared velocity, scaled by the pad's sensitivity s. At half velocity s = 1 gives a quarter
    // of the level, while s = 0 gives the full level. An overflowing level counts as silence.
    const float amp = std::isfinite(level) ? level * (1 - (1 - vv * vv) * s) : 0.0f;
    v.freq = ms.base * std::exp2((pad.tune + M.tune_all) / 12.0f);
    // Catches a NaN or enormous tuning, which would otherwise poison the phases.
    if (!std::isfinite(v.freq)) v.freq = ms.base;
    const float d = clampf(pad.decay + 0.5f * M.decay_all, 0, 1);
    const float length = ms.shortest * std::pow(ms.longest / ms.shortest, d);
    // An exponential with this time constant falls to e^-6.9, about a thousandth, after twice the
    // length. The floor of 2 ms keeps the divisions by tau in prepare sound.
    v.tau = std::max(2 * length / 6.9f, 0.002f);
    v.env_coef = std::exp(-1.0f / (v.tau * sr));
    // Velocity 0.8 is the neutral point: with full sensitivity a hit at 1.0 is brighter by 0.05
    // and one near 0 darker by 0.2.
    v.tone = clampf(pad.tone + 0.5f * M.tone_all + (vv - 0.8f) * s * 0.25f, 0, 1);
    v.snap = clampf(pad.snap, 0, 1);
    v.color = clampf(pad.color, 0, 1);
    // The factor is 1 when velocity has no influence (s = 0). With s = 1 it runs from 0.75 at the
    // softest hit to 1 at the hardest.
    v.sweep = clampf(pad.sweep * (0.75f + 0.25f * s * vv + 0.25f * (1 - s)), 0, 1);
    v.drive = clampf(pad.drive + 0.5f * M.drive_all, 0, 1);
    v.crush = clampf(pad.crush, 0, 1);
    v.filter = clampf(pad.filter, -1, 1);
    v.reso = clampf(pad.reso, 0, 1);
    const float pan = clampf(pad.pan, -1, 1);
    const float quarter = std::numbers::pi_v<float> / 4;
    // Constant-power pan scaled to unity at the centre: sqrt(2) * sin(45 degrees) = 1 on both
    // sides. Hard right gives 0 on the left and about 1.41 on the right.
    v.gain_left = std::numbers::sqrt2_v<float> * std::sin(quarter * (1 - pan)) * amp;
    v.gain_right = std::numbers::sqrt2_v<float> * std::sin(quarter * (1 + pan)) * amp;
    v.verb_gain = clampf(pad.verb, 0, 1) * amp;
    v.delay_gain = clampf(pad.delay, 0, 1) * amp;
    v.attack = clampf(pad.attack, 0, 1);
    v.transient = clampf(pad.transient, -1, 1);
    v.noise = clampf(pad.noise, 0, 1);
    v.ring = clampf(pad.ring, 0, 1);
    // Spans 30 to 3000 Hz on a logarithmic scale, with the middle of the knob at 300 Hz.
    v.ring_freq = 30.0f * std::pow(100.0f, clampf(pad.ring_hz, 0, 1));
    v.low_gain = std::pow(10.0f, clampf(pad.low, -15, 15) / 20);
    v.high_gain = std::pow(10.0f, clampf(pad.high, -15, 15) / 20);
    v.width = clampf(pad.width, 0, 1);
    v.coef150 = 1 - std::exp(-two_pi * 150 / sr);
    v.coef4000 = 1 - std::exp(-two_pi * 4000 / sr);
    v.tone_coef = 1 - std::exp(-two_pi * (v.tone * 12000 + 500) / sr);
    v.shape = std::min<std::uint8_t>(pad.shape, 3);
    v.drive_prev_F = shape_F(v.shape, 0.0f);
    v.model = m;
    v.to_main = pad.to_main;

    // Uses the pad's raw snap, not the clamped copy. A snap of 1 starts phase 0 at 0.25, and the
    // cap of 2.5 limits the start to 1.
    if ((m == Model::Kick || m == Model::Tom) && pad.snap > 0.5f) v.phase[0] = (std::min(pad.snap, 2.5f) - 0.5f) * 0.5f;
    // The phases derive from the seed of this hit, so successive hits differ while the same
    // sequence of hits still renders alike.
    if (ms.random_phases)
        for (std::uint64_t i = 1; i <= 5; ++i) v.phase[i] = unit_from(seed_, i);
    // Must come last, as it derives its constants from the fields set above.
    prepare(v);
}

// Works out once per hit what would be costly per frame. The meaning of each entry in consts
// depends on the model, so a change here must go together with the run code of that model.
void BriskState::prepare(Voice& v) const {
    const float sr = sample_rate_;
    // Gives the exponent rate for a base-2 exponential: exp2(rate(T) * t) equals exp(-t / T).
    auto rate = [](float T) { return -std::numbers::log2e_v<float> / T; };
    auto& K = v.consts;
    const float c = v.color, tau = v.tau;
    switch (v.model) {
        case Model::Kick:
        case Model::Tom:
        case Model::Clave: {
            const float k = v.model == Model::Kick ? 1 + 5 * v.tone : v.model == Model::Tom ? 1 + 3 * v.tone : 1 + 2 * v.tone;
            K[0] = v.model == Model::Kick ? rate(0.008f + 0.09f * c * c) : rate(0.4f * tau);
            K[1] = k;
            // The factor that brings tanh(k * x) back to 1 at x = 1. k is at least 1 here, so the
            // divisor can't be zero.
            K[2] = 1 / std::tanh(k);
            break;
        }
        case Model::FmKick:
            // Snaps the ratio to halves from 0.5 to 3.5; color 0.5 gives 0.5 + 0.5 * 3 = 2.
            K[0] = 0.5f + 0.5f * std::round(6 * c);
            K[1] = 1 + 9 * v.tone;
            break;
        case Model::Snare:
            K[0] = rate(0.45f * tau);
            K[1] = rate(tau * (v.snap + 0.6f));
            K[2] = 3000 + 9000 * v.tone;
            K[3] = (0.4f + 1.6f * c) * (v.snap + 0.4f);
            break;
        case Model::Clap:
            // Whole numbers from 0 to 4, where 4 is reached only with color at exactly 1.
            K[0] = std::trunc(4 * c);
            K[1] = 0.006f + 0.012f * v.sweep;
            K[2] = 1 / (0.0004f + 0.002f * (1 - v.snap));
            K[3] = rate(tau);
            break;
        case Model::ClosedHat:
        case Model::OpenHat:
        case Model::Cymbal: {
            const bool cym = v.model == Model::Cymbal;
            // An exponent from 0.7 to 1.6 spreads the partials around the ratio 1: the ratio 2
            // becomes about 1.62 at color 0 and 3.03 at color 1.
            const float e = 0.7f + 0.9f * c;
            const float scale = cym ? 1.4f : 1.0f;
            for (int i = 0; i < 6; ++i) v.inc[i] = std::min(std::pow(metal_ratios[i], e) * v.freq * 400 * scale / sr, 0.45f);
            K[0] = 7500 * std::exp2(1.6f * v.tone - 0.8f) * (cym ? 0.8f : 1.0f);
            K[1] = rate(0.35f * tau);
            break;
        }
        case Model::Cowbell:
            v.inc[0] = std::min(v.freq / sr, 0.45f);
            // The second oscillator sits 1.3 to 1.75 times above the first; both are capped below
            // half a cycle per frame.
            v.inc[1] = std::min(v.freq * (1.3f + 0.45f * c) / sr, 0.45f);
            K[0] = 2000 * std::exp2(v.tone - 0.5f);
            K[1] = rate(0.012f + 0.03f * v.sweep);
            break;
        case Model::Zap:
            K[0] = rate(0.002f + 0.06f * v.sweep * v.sweep);
            K[1] = 600 * std::exp2(4 * v.tone);
            break;
        case Model::Rim: break;
        case Model::Noise: K[0] = rate(0.4f * tau); break;
        case Model::FmPerc: {
            const float x = 6 * c;
            const int i = std::min(static_cast<int>(x), 6);
            // Linear blend between neighbours. Color 0.25 gives x = 1.5 and 1.41 + 0.5 * (2 -
            // 1.41) = 1.705. At color 1, i is 6 and the fraction 0, and the inner min keeps the
            // second index inside the table.
            K[0] = fm_ratios[i] + (x - i) * (fm_ratios[std::min(i, 5) + 1] - fm_ratios[i]);
            K[1] = rate(0.005f + 0.25f * v.sweep * v.sweep);
            break;
        }
        case Model::Modal: {
            const float x = 3 * c;
            // Capped at 2 so that row i + 1 exists; color 1 then gives a fraction of 1, which is
            // exactly the last row.
            const int i = std::min(static_cast<int>(x), 2);
            const float fr = x - i;
            K[0] = 0.0005f + 0.004f * (1 - v.snap);
            for (int j = 0; j < 4; ++j) {
                v.modal_ratio[j] = modal_rows[i][j] + fr * (modal_rows[i + 1][j] - modal_rows[i][j]);
                // Higher partials die faster, and more so with tone. Partial 3 decays 2.5 times as
                // fast as the fundamental at tone 0 and 11.5 times at tone 1.
                const float r = std::exp(-(1 + j * (0.5f + 3 * v.tone)) / (tau * sr));
                v.modal_r[j] = r;
                v.modal_rr[j] = r * r;
                // Scaling the input by 1 - r * r offsets the greater build-up of partials that
                // ring longer.
                v.modal_in[j] = modal_gain[j] * (1 - r * r);
            }
            break;
        }
        case Model::Shaker:
            K[0] = 4000 * std::exp2(2 * v.tone - 0.5f);
            K[1] = 1 - 1 / (0.002f * sr);
            K[2] = 1 / (0.002f + 0.06f * v.sweep);
            break;
    }
    // Comes after the switch, which sets the increments. Oscillators the model leaves at zero get
    // 0 rather than an infinite reciprocal.
    for (int i = 0; i < 6; ++i) v.inv_inc[i] = v.inc[i] > 0 ? 1 / v.inc[i] : 0.0f;
    // The attack time grows with the square of the knob, up to 0.12 s: a knob at 0.5 gives 0.03 s.
    // Zero stands for no attack, which also avoids a division by zero.
    v.inv_attack_time = v.attack > 0.001f ? 1 / (0.12f * v.attack * v.attack) : 0.0f;
    v.transient_amount = v.transient * (v.transient > 0 ? 1.5f : 0.85f);
    v.transient_coef = 1 - 1 / (0.015f * sr);
    v.drive_gain = v.drive > 0.001f ? (1 + 24 * v.drive * v.drive) * (v.shape == 2 ? 0.6f : 1.0f) : 1.0f;
    v.drive_norm = 1 / std::sqrt(1 + 1.6f * v.drive);
    // The hold length goes from 1 to 21 frames, and the number of quantizer steps below falls from
    // 2^15 to 2^2.
    v.crush_len = 1 + 20 * v.crush * v.crush;
    v.crush_q = std::exp2(15 - 13 * v.crush);
    v.inv_crush_q = 1 / v.crush_q;
    v.pad_filter = std::fabs(v.filter) > 0.02f;
    // One knob for two filters: negative values sweep down from 20000 Hz to about 156 Hz, positive
    // ones up from 25 Hz to 6400 Hz. The dead zone around 0 turns the filter off.
    v.pad_fc = v.filter < 0 ? 20000 * std::exp2(7 * v.filter) : 25 * std::exp2(8 * v.filter);
    v.pad_k = 2 - 1.9f * v.reso;
    v.fade_step = 1 / (0.004f * sr);
    const bool long_tail = v.model == Model::Clap || v.model == Model::Modal || v.model == Model::Shaker;
    // Seven time constants leave under a thousandth of an exponential; clap, modal and shaker get
    // 0.15 s more.
    v.limit = 7 * tau + (long_tail ? 0.15f : 0.0f);
    // The exact comparison works because 0 dB yields a gain of exactly 1.
    v.shelves = v.low_gain != 1 || v.high_gain != 1;
    // 2 to 15 ms, capped at 767 frames. Full width at 48 kHz gives 720, while at 96 kHz the cap
    // applies and leaves about 8 ms.
    v.haas_delay = std::min<std::uint32_t>(static_cast<std::uint32_t>(sr * (0.002f + 0.013f * v.width)), 767);
}


#if defined(TDL_BRISK_AVX2)
extern const RunBuild avx2_runs;
constexpr const RunBuild* WIDE_RUNS = &avx2_runs;
#else
// Null when no wide build is compiled in, which leaves only the baseline to choose.
constexpr const RunBuild* WIDE_RUNS = nullptr;
#endif

namespace {

// One run function per model, ordered by the Model value that step and run index with.
const RunBuild baseline_runs{run_table(std::make_index_sequence<model_count>{}), "baseline"};

}  // namespace

// Without fused products, so AVX2 alone is enough.
const RunBuild& run_build() { return cpu::chosen(baseline_runs, WIDE_RUNS, cpu::avx2); }

// Gives the baseline table whatever the processor supports.
const RunBuild& baseline_run_build() { return baseline_runs; }

// Advances a voice by one frame through the same run function as whole blocks. The result tells
// whether the voice is still active after that frame.
bool BriskState::step(Voice& v, VoiceOut& out) {
    float l = 0, r = 0, vs = 0, ds = 0;
    runs_->run[static_cast<std::size_t>(v.model)](v, 1, sample_rate_, &l, &r, &vs, &ds);
    out = {l, r, vs, ds};
    return v.active;
}

// Writes into the shared run buffers, so a result must be mixed before the next voice runs, and
// len must not exceed max_block. Returns the number of frames to mix.
std::size_t BriskState::run(Voice& v, std::size_t len) {
    return runs_->run[static_cast<std::size_t>(v.model)](v, len, sample_rate_, run_left_.data(), run_right_.data(),
                                                         run_verb_.data(), run_delay_.data());
}

// Maps the buses the pads send to onto the few bus slots, in order of first use. Called once per
// block, before any voice is rendered.
void BriskState::route_sends(const BriskParams& params) {
    bus_count_ = 0;
    const std::size_t pads = std::min(params.pads.size(), pad_count);
    for (std::size_t j = 0; j < pad_count; ++j) {
        auto& row = send_routes_[j];
        row.fill(SendRoute{});
        if (j >= pads) continue;
        const auto& sends = params.pads[j].sends;
        for (std::size_t k = 0; k < std::min(sends.size(), sends_per_pad); ++k) {
            const sampler::PadSend& send = sends[k];
            if (!send.on) continue;
            std::size_t slot = 0;
            while (slot < bus_count_ && bus_slots_[slot].bus != send.bus) ++slot;
            if (slot == bus_count_) {
                // With all slots taken, a send to a further bus is dropped, but later sends to
                // buses that already have a slot still go through.
                if (bus_count_ == bus_slot_count) continue;
                bus_slots_[bus_count_++].bus = send.bus;
            }
            const float gain = send.level_db <= -96.0f || std::isnan(send.level_db)
                                   ? 0.0f
                                   : std::min(std::pow(10.0f, send.level_db / 20.0f), 1e30f);
            row[k] = SendRoute{static_cast<std::uint8_t>(slot), gain};
        }
    }
}

// Adds the frames from .. to-1 of the current piece for every active voice. done is the number of
// frames of the block already played in earlier pieces.
void BriskState::render(const BriskParams& params, std::size_t from, std::size_t to, std::size_t done) {
    for (Voice& v : *voices_) {
        if (!v.active) continue;
        // The parallel-bus sends follow the record while the voice sounds.
        float ps = 0.0f, ts = 0.0f;
        if (v.pad < params.pads.size()) {
            ps = clampf(params.pads[v.pad].punch_send, 0, 1);
            ts = clampf(params.pads[v.pad].tape_send, 0, 1);
        }
        // Only the frames the run reports are settled and mixed; anything behind them in the run
        // buffers may be left from another voice.
        const std::size_t len = run(v, to - from);
        for (std::vector<float>* b : {&run_left_, &run_right_, &run_verb_, &run_delay_}) settle(b->data(), len);
        settle(v);
        const float* L = run_left_.data();
        const float* R = run_right_.data();
        // A pad taken off the main output also loses its reverb and delay sends, but its punch,
        // tape, bus and direct outputs go on.
        if (v.to_main) {
            const float* V = run_verb_.data();
            const float* D = run_delay_.data();
            float* ml = main_left_.data() + from;
            float* mr = main_right_.data() + from;
            float* vs = verb_send_.data() + from;
            float* ds = delay_send_.data() + from;
            for (std::size_t i = 0; i < len; ++i) {
                ml[i] += L[i];
                mr[i] += R[i];
                vs[i] += V[i];
                ds[i] += D[i];
            }
        }
        auto add_scaled = [&](float g, float* dl, float* dr, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                dl[i] += g * L[i];
                dr[i] += g * R[i];
            }
        };
        if (ps > 0) add_scaled(ps, punch_left_.data() + from, punch_right_.data() + from, len);
        if (ts > 0) add_scaled(ts, tape_left_.data() + from, tape_right_.data() + from, len);
        // Bus sends and direct outputs count frames from the whole block's start.
        const std::size_t at = done + from;
        // The index is capped because a voice outlives the params it was started with.
        for (const SendRoute& route : send_routes_[std::min<std::size_t>(v.pad, pad_count - 1)]) {
            if (route.slot >= bus_count_) continue;
            BusSlot& b = bus_slots_[route.slot];
            if (at >= b.left.size()) continue;
            add_scaled(route.gain, b.left.data() + at, b.right.data() + at, std::min(len, b.left.size() - at));
        }
        for (std::size_t k = 0; k < std::min(taps_.count, Taps::max); ++k) {
            if (taps_.pads[k] != v.pad || at >= taps_.left[k].size()) continue;
            add_scaled(1.0f, taps_.left[k].data() + at, taps_.right[k].data() + at,
                       std::min(len, taps_.left[k].size() - at));
        }
    }
}

// Mixes the buses and effects into main and runs the master chain on n frames in place. The order
// matters: punch and tape returns, delay and reverb must be in main before the chain compresses
// and limits the sum.
void BriskState::master(const Master& m, std::size_t n, double tempo) {
    const float sr = sample_rate_;
    // Punch bus: hard compression of the pads' punch sends.
    const bool punch_sound = std::any_of(punch_left_.begin(), punch_left_.begin() + n, [](float x) { return x != 0; }) ||
                             std::any_of(punch_right_.begin(), punch_right_.begin() + n, [](float x) { return x != 0; });
    // Goes on after the input falls silent until the envelope has died away, then skips the work.
    if (punch_sound || punch_bus_env_ > 0.00001f) {
        const float ret = clampf(m.punch_ret, 0, 1.5f);
        const float att = std::exp(-1 / (0.001f * sr)), rel = std::exp(-1 / (0.07f * sr));
        for (std::size_t i = 0; i < n; ++i) {
            const float l = punch_left_[i], r = punch_right_[i];
            const float pk = std::max(std::fabs(l), std::fabs(r));
            const float c = pk > punch_bus_env_ ? att : rel;
            punch_bus_env_ += (pk - punch_bus_env_) * (1 - c);
            // Above 0.05 the gain nearly cancels the rise: an envelope of 0.5 gives 0.1^0.9, about
            // 0.126, so ten times the input comes out only about 1.26 times as loud.
            const float gain = punch_bus_env_ > 0.05f ? fast::pow(0.05f / punch_bus_env_, 0.9f) : 1.0f;
            main_left_[i] += 2.4f * ret * gain * l;
            main_right_[i] += 2.4f * ret * gain * r;
        }
    }
    // Tape bus: saturated and darkened.
    const bool tape_sound = std::any_of(tape_left_.begin(), tape_left_.begin() + n, [](float x) { return x != 0; }) ||
                            std::any_of(tape_right_.begin(), tape_right_.begin() + n, [](float x) { return x != 0; });
    // The lowpass memories still hold sound after the input stops; cutting them off at once could
    // click.
    if (tape_sound || std::fabs(tape_bus_lp_[0]) + std::fabs(tape_bus_lp_[1]) > 0.000001f) {
        const float ret = clampf(m.tape_ret, 0, 1.5f);
        const float c = 1 - std::exp(-two_pi * 8500 / sr);
        for (std::size_t i = 0; i < n; ++i) {
            const float yl = shaped(0, 4 * tape_left_[i], tape_bus_prev_[0], tape_bus_prev_F_[0]);
            const float yr = shaped(0, 4 * tape_right_[i], tape_bus_prev_[1], tape_bus_prev_F_[1]);
            tape_bus_lp_[0] += (0.5f * yl - tape_bus_lp_[0]) * c;
            tape_bus_lp_[1] += (0.5f * yr - tape_bus_lp_[1]) * c;
            main_left_[i] += ret * tape_bus_lp_[0];
            main_right_[i] += ret * tape_bus_lp_[1];
        }
    }
    // Ping-pong delay on the song tempo.
    if (m.delay > 0.001f && m.delay_on) {
        static constexpr double beats[] = {0.25, 1.0 / 3.0, 0.5, 0.75, 1.0, 1.5};
        const std::size_t len = delay_left_.size();
        const double bpm = tempo >= 20.0 ? tempo : 20.0;  // NaN too
        // Whole frames for the chosen note length: 0.75 beats at 120 BPM is 0.375 s, or 18000
        // frames at 48 kHz.
        const double want = std::trunc(beats[std::min<std::uint8_t>(m.delay_div, 5)] * 60.0 / bpm * sr);
        // Stays below the ring length so that the read position is always behind the write
        // position.
        const auto d = static_cast<std::size_t>(std::clamp(want, 16.0, static_cast<double>(len - 2)));
        const float fb = clampf(m.delay_fb, 0, 0.92f);
        const float clp = 1 - std::exp(-two_pi * 5500 / sr), chp = 1 - std::exp(-two_pi * 160 / sr);
        const float wet = 0.9f * m.delay;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t rp = delay_pos_ >= d ? delay_pos_ - d : delay_pos_ + len - d;
            const float dl = delay_left_[rp], dr = delay_right_[rp];
            // The send enters on the left only and each side feeds the other, so the echoes
            // alternate. Both outputs are read before the ring is written. Feedback is capped at
            // 0.92, so the echoes die out.
            const float in[2] = {delay_send_[i] + fb * dr, fb * dl};
            for (int c = 0; c < 2; ++c) {
                delay_lp_[c] += (in[c] - delay_lp_[c]) * clp;
                // A slow follower at 160 Hz is subtracted from the 5500 Hz lowpass, so each pass
                // round the loop loses some bass and treble.
                delay_hp_[c] += (delay_lp_[c] - delay_hp_[c]) * chp;
            }
            delay_left_[delay_pos_] = settle(delay_lp_[0] - delay_hp_[0]);
            delay_right_[delay_pos_] = settle(delay_lp_[1] - delay_hp_[1]);
            delay_pos_ = delay_pos_ + 1 < len ? delay_pos_ + 1 : 0;
            main_left_[i] += wet * dl;
            main_right_[i] += wet * dr;
        }
    }
    // Reverb: wet only, returned at the reverb level.
    if (m.verb > 0.001f && m.verb_on) {
        // The reverb works in place, so the mono send is copied to both sides first and the send
        // buffer stays as it was.
        std::copy_n(verb_send_.begin(), n, verb_left_.begin());
        std::copy_n(verb_send_.begin(), n, verb_right_.begin());
        const float s = clampf(m.verb_size, 0, 1);
        nebulo::Nebulo set;
        set.on = true;
        set.mode = m.verb_type == 0 ? nebulo::Mode::Room : m.verb_type == 1 ? nebulo::Mode::Plate : nebulo::Mode::Hall;
        set.mix = 1;
        // The square gives finer control over short tails: 0.4 s at size 0, 1.65 s at 0.5 and 5.4
        // s at 1.
        set.decay = 0.4f + 5 * s * s;
        set.size = 0.2f + 0.8f * s;
        set.predelay = 0.004f + 0.03f * s;
        set.tone = 0.55f;
        set.low_cut = 180;
        set.modulation = 0.35f;
        set.shimmer = 0.5f;
        set.interval = 12;
        set.freeze = false;
        reverb_.process(set, verb_left_.data(), verb_right_.data(), n, 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            main_left_[i] += m.verb * verb_left_[i];
            main_right_[i] += m.verb * verb_right_[i];
        }
    }
    // Master chain: punch, tape, width, volume and a soft limiter.
    const float p = m.punch_on ? clampf(m.punch, 0, 1) : 0.0f;
    const float tp = m.tape_on ? clampf(m.tape, 0, 1) : 0.0f;
    const float w = clampf(m.width, 0, 2);
    const float vol = m.volume_db <= -96.0f || std::isnan(m.volume_db) ? 0.0f
                                                                       : std::min(std::pow(10.0f, m.volume_db / 20), 1e30f);
    const float att = std::exp(-1 / (0.002f * sr)), rel = std::exp(-1 / (0.09f * sr));
    const float g = 1 + 3 * tp;
    const float ct = 1 - std::exp(-two_pi * (19000 - 9000 * tp) / sr);
    const float root_g = std::sqrt(g);
    // Leaves samples up to 0.9 untouched and bends the rest towards 1: an input of 1.0 gives 0.9 +
    // 0.1 * tanh(1), about 0.976.
    auto limit = [](float x) {
        const float a = std::fabs(x);
        if (!(a > 0.9f)) return x;
        return std::copysign(0.9f + 0.1f * fast::tanh((a - 0.9f) * 10.0f), x);
    };
    for (std::size_t i = 0; i < n; ++i) {
        float L = main_left_[i], R = main_right_[i];
        if (p > 0.001f) {
            const float pk = std::max(std::fabs(L), std::fabs(R));
            const float c = pk > punch_env_ ? att : rel;
            punch_env_ += (pk - punch_env_) * (1 - c);
            const float gain = punch_env_ > 0.08f ? fast::pow(0.08f / punch_env_, 0.85f) : 1.0f;
            // Adds a compressed copy to the dry sound and scales the sum back. At full punch an
            // envelope of 0.8 gives a gain near 0.14 and a total of (1 + 0.45) / 1.9, about 0.76,
            // while quiet sound rises by 4.2 / 1.9, about 2.2.
            L = (L + p * 3.2f * gain * L) / (1 + 0.9f * p);
            R = (R + p * 3.2f * gain * R) / (1 + 0.9f * p);
        }
        if (tp > 0.001f) {
            // Dividing by the root of the drive gain takes back only part of the boost, so more
            // tape also sounds louder at low levels.
            L = shaped(0, g * L, tape_prev_[0], tape_prev_F_[0]) / root_g;
            R = shaped(0, g * R, tape_prev_[1], tape_prev_F_[1]) / root_g;
            tape_lp_[0] += (L - tape_lp_[0]) * ct;
            tape_lp_[1] += (R - tape_lp_[1]) * ct;
            L = tape_lp_[0];
            R = tape_lp_[1];
        }
        if (std::fabs(w - 1) > 0.01f) {
            // Scales the difference of the sides: 0 gives mono, 2 doubles the stereo part, and the
            // sum of both sides stays the same.
            const float mid = (L + R) / 2, side = (L - R) / 2 * w;
            L = mid + side;
            R = mid - side;
        }
        main_left_[i] = settle(limit(vol * L));
        main_right_[i] = settle(limit(vol * R));
    }
    // Cleared once per piece rather than per frame, which is enough to stop decayed memories from
    // lingering at tiny values.
    for (float* x : {&punch_bus_env_, &punch_env_}) *x = settle(*x);
    for (auto* a : {&delay_lp_, &delay_hp_, &tape_bus_prev_, &tape_bus_prev_F_, &tape_bus_lp_, &tape_prev_,
                    &tape_prev_F_, &tape_lp_})
        for (float& x : *a) x = settle(x);
}

// Adds n frames to left and right without clearing them first. Events must be sorted by offset,
// which counts from the start of the block, while position counts frames of the song.
void BriskState::process(std::int64_t position, bool playing, const BriskParams& params, const midi::EvList& events,
                         float* left, float* right, std::size_t n, float sample_rate, double tempo) {
    route_sends(params);
    // Written as a negated test so that a NaN rate also ends up here. The outputs are left as they
    // are.
    if (!(std::fabs(sample_rate - sample_rate_) <= 1.0f)) {
        // Built for another rate: silent until the owner brings the new state.
        for (Voice& v : *voices_) v.active = false;
        // With no slots in use, the buses of this block count as absent rather than showing old
        // sound.
        bus_count_ = 0;
        return;
    }
    // The bus slots hold the whole block; longer blocks than prepared grow them.
    for (std::size_t k = 0; k < bus_count_; ++k) {
        BusSlot& b = bus_slots_[k];
        // Grows, and so allocates, only for blocks longer than the slots have held before.
        if (b.left.size() < n) {
            b.left.resize(n);
            b.right.resize(n);
        }
        std::fill_n(b.left.begin(), n, 0.0f);
        std::fill_n(b.right.begin(), n, 0.0f);
    }
    // Longer blocks are played in pieces of the prepared length.
    std::size_t done = 0;
    std::size_t ev = 0;
    while (done < n) {
        // Each piece fits the work buffers. The event index ev runs on across pieces, while the
        // step hits are collected anew for each.
        const std::size_t len = std::min(n - done, max_block);
        step_hits_.clear();
        if (playing)
            steps_between(params, position + static_cast<std::int64_t>(done),
                          position + static_cast<std::int64_t>(done + len), step_hits_, tempo, sample_rate_,
                          step_hits_.capacity());
        for (auto* w : {&main_left_, &main_right_, &verb_send_, &delay_send_, &punch_left_, &punch_right_, &tape_left_,
                        &tape_right_})
            std::fill_n(w->begin(), len, 0.0f);
        const std::int64_t base = position + static_cast<std::int64_t>(done);
        std::size_t cur = 0, si = 0;
        // Turns a block offset into one within this piece; valid only for offsets not before done,
        // which the caller checks first.
        auto ev_frame = [&](std::size_t i) { return static_cast<std::size_t>(events[i].offset) - done; };
        while (cur < len) {
            // Starts everything due at or before the current frame. MIDI goes before the
            // sequencer, so on a shared frame a step hit on a pad that isn't poly chokes the MIDI
            // hit.
            while (ev < events.size() && static_cast<std::size_t>(events[ev].offset) <= done + cur) {
                const midi::Ev& e = events[ev];
                if (e.kind == midi::NOTE_ON) {
                    // Pads lie on consecutive notes upwards from base_note; notes outside the pad
                    // range are ignored.
                    const int pad = static_cast<int>(e.d1) - static_cast<int>(params.base_note);
                    if (pad >= 0 && pad < static_cast<int>(pad_count)) hit(params, static_cast<std::size_t>(pad), e.d2 / 127.0f);
                } else if (e.kind == midi::ALL_NOTES_OFF) {
                    choke_all();
                }
                ++ev;
            }
            while (si < step_hits_.size() && static_cast<std::size_t>(step_hits_[si].frame - base) <= cur) {
                hit(params, step_hits_[si].pad, step_hits_[si].velocity);
                ++si;
            }
            // The span runs to the next event, the next step hit or the end of the piece. With
            // events at 100 and 300 in a piece of 512, the spans are 0..99, 100..299 and 300..511.
            std::size_t end = len;
            if (ev < events.size() && static_cast<std::size_t>(events[ev].offset) >= done)
                end = std::min(end, ev_frame(ev));
            if (si < step_hits_.size()) end = std::min(end, static_cast<std::size_t>(step_hits_[si].frame - base));
            // Guarantees at least one frame of progress, so the loop ends whatever the offsets
            // are.
            if (end <= cur) end = cur + 1;
            render(params, cur, end, done);
            cur = end;
        }
        // Runs after all spans, since the effects need the complete mix of the piece.
        master(params.master, len, tempo);
        for (std::size_t i = 0; i < len; ++i) {
            left[done + i] += main_left_[i];
            right[done + i] += main_right_[i];
        }
        done += len;
    }
}

// Renders a single full-velocity hit of one pad to mono, with a state of its own, so nothing that
// is playing is disturbed.
std::vector<float> render_pad(const Pad& pad, float sample_rate, float seconds) {
    BriskParams p = BriskParams::defaults();
    p.pads[0] = pad;
    // hit ignores a muted pad, so without this a muted pad would render as silence.
    p.pads[0].mute = false;
    p.pads[0].verb = 0;
    p.pads[0].delay = 0;
    p.master = Master{};
    p.master.punch = p.master.tape = p.master.verb = p.master.delay = 0;
    const float sr = std::max(sample_rate, 1.0f);
    BriskState state(static_cast<std::uint32_t>(sr));
    // Hit before the first process call, so the sound begins at frame 0.
    state.hit(p, 0, 1.0f);
    // A negative length gives an empty result.
    const auto frames = static_cast<std::size_t>(std::max(0.0f, sample_rate * seconds));
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    for (std::size_t at = 0; at < frames; at += 512) {
        const std::size_t len = std::min<std::size_t>(512, frames - at);
        // Not playing, so the default kit's sequence adds no hits. Passing the state's own rate
        // satisfies the rate check, even where the state raised it to its minimum.
        state.process(0, false, p, {}, l.data() + at, r.data() + at, len, state.sample_rate(), 120.0);
    }
    std::vector<float> out(frames);
    // The mean of both sides, so a centred sound keeps its level.
    for (std::size_t i = 0; i < frames; ++i) out[i] = 0.5f * (l[i] + r[i]);
    return out;
}

}  // namespace briskbeat
