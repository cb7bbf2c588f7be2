// The values that move a synthesizer voice while it renders: the side-chain
// follower, the two global LFOs (free or locked to the tempo), the shared
// wobble oscillator, the character section (jitter, wobble, drift, vary), the
// four envelopes of each voice, the smoothed filter cutoff, and the
// modulation matrix and macros of the patch.
//
// Everything here runs on the audio thread inside `SynthState::process_keyed`:
// once per block (`mod_block`), once per sub-block (`mod_subblock`), once per
// sample at the voice rate (`mod_sample`) and once per voice-sample
// (`mod_voice`). Nothing allocates, locks or throws.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "midifx/modmatrix.hpp"

namespace synth {

struct SynthParams;
struct SynthState;
struct Voice;
struct Adsr;
struct ModEnv;
enum class LfoShape : std::uint8_t;

// ------------------------------------------------------------- random numbers

// One step of the 64-bit xorshift generator every random value here uses.
constexpr std::uint64_t xorshift(std::uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}
// The uniform value in [0, 1) of a generator state.
inline double unit_of(std::uint64_t x) { return static_cast<double>(x >> 11) * 0x1p-53; }
// Steps the generator and gives the uniform value of the new state.
inline double next_unit(std::uint64_t& x) { return unit_of(xorshift(x)); }

// ------------------------------------------------------------- tempo divisions

// A tempo division of a synced LFO: the label the editors show and the length
// of one LFO cycle in beats.
struct LfoDiv {
    const char* label;
    double beats;
};
inline constexpr std::array<LfoDiv, 15> LFO_DIVS{{
    {"4 bars", 16.0},
    {"2 bars", 8.0},
    {"1 bar", 4.0},
    {"1/2", 2.0},
    {"1/2T", 4.0 / 3.0},
    {"1/4.", 1.5},
    {"1/4", 1.0},
    {"1/4T", 2.0 / 3.0},
    {"1/8.", 0.75},
    {"1/8", 0.5},
    {"1/8T", 1.0 / 3.0},
    {"1/16.", 0.375},
    {"1/16", 0.25},
    {"1/16T", 1.0 / 6.0},
    {"1/32", 0.125},
}};
// The division an LFO's `div` chooses; values above the last count as the last.
constexpr const LfoDiv& lfo_div(std::uint8_t div) { return LFO_DIVS[div < LFO_DIVS.size() ? div : LFO_DIVS.size() - 1]; }

// ------------------------------------------------------------- envelope stages

// Filter, amplifier and FM operator envelopes.
inline constexpr std::uint8_t ENV_ATTACK = 0;
inline constexpr std::uint8_t ENV_DECAY = 1;  // decay, then sustain
inline constexpr std::uint8_t ENV_RELEASE = 2;
inline constexpr std::uint8_t ENV_IDLE = 3;

// The modulation envelope.
inline constexpr std::uint8_t MENV_DELAY = 0;
inline constexpr std::uint8_t MENV_ATTACK = 1;
inline constexpr std::uint8_t MENV_HOLD = 2;
inline constexpr std::uint8_t MENV_DECAY = 3;
inline constexpr std::uint8_t MENV_SUSTAIN = 4;
inline constexpr std::uint8_t MENV_RELEASE = 5;
inline constexpr std::uint8_t MENV_IDLE = 6;

// Per-sample coefficients of one envelope at the voice rate: the share of the
// distance to the segment's goal covered in one sample.
struct AdsrCoefs {
    double attack = 1.0;
    double decay = 1.0;
    double release = 1.0;
    double sustain = 0.0;
};
// Coefficients for an envelope at rate R whose times are scaled by k. Each
// time constant is held at 0.5 ms or more (a time that is not a number counts
// as 0).
AdsrCoefs adsr_coefs(const Adsr& env, double rate, double k);
// Advances an envelope by one sample: attack toward 1.25 (ending at 1),
// decay toward the sustain level, release toward 0 (ending below 1e-5). At
// most one stage change per sample. A level that is not finite restarts at 0.
inline void adsr_step(double& level, std::uint8_t& stage, const AdsrCoefs& c) {
    switch (stage) {
        case ENV_ATTACK:
            level += c.attack * (1.25 - level);
            if (level >= 1.0) {
                level = 1.0;
                stage = ENV_DECAY;
            }
            break;
        case ENV_DECAY:
            level += c.decay * (c.sustain - level);
            break;
        case ENV_RELEASE:
            // level + c.release * (0.0 - level) to the bit (the product of
            // a negated level is the negated product, and adding a negated
            // value is subtracting it), one step shorter from level to level.
            level -= c.release * level;
            if (level < 1e-5) {
                level = 0.0;
                stage = ENV_IDLE;
            }
            break;
        default:
            break;
    }
    // A branch the levels never take while finite: a select here would sit
    // in the chain from each sample's level to the next one's (the empty
    // statement keeps the compiler from making one of the branch).
    if (!std::isfinite(level)) [[unlikely]] {
        asm volatile("");
        level = 0.0;
        if (stage == ENV_RELEASE) stage = ENV_IDLE;
    }
}

// The modulation envelope's segment bend: x (0 ... 1) through the curve
// (-1 ... 1, 0 straight).
double menv_shape(double x, double curve);
// The same bend computed without the C library's pow: within 1e-14 of
// menv_shape (measured in tests/instruments/ferrovox/mod_test.cpp) at a
// fraction of its cost.
double menv_shape_fast(double x, double curve);
// Advances a voice's modulation envelope by dt seconds; `exact` bends its
// segments by menv_shape (the reference render), else by menv_shape_fast.
void menv_step(Voice& v, const ModEnv& env, double dt, bool exact);
// How many of the next steps of dt (at most `len`) keep the envelope inside
// its attack, decay or release; 0 in any other stage. Such steps only move
// the envelope's time, and menv_bend then gives the level of the last.
std::size_t menv_inside(const Voice& v, const ModEnv& env, double dt, std::size_t len);
// Sets the level of an envelope inside its attack, decay or release from its
// time, as menv_step does; leaves it alone in any other stage.
void menv_bend(Voice& v, const ModEnv& env, bool exact);

// The output of an LFO shape at a phase (0 ... 1), with the held value of the
// random shape.
double lfo_value(LfoShape shape, double phase, double held);

// ------------------------------------------------------------- matrix

// A matrix slot that acts on single voices.
struct Route {
    std::uint8_t src = 0;
    std::uint8_t dst = 0;
    std::uint8_t via = 0;
    double amount = 0.0;
};

// One value per destination (`modmatrix::Dst`).
using DstValues = std::array<double, modmatrix::dst_count>;
// One value per source (`modmatrix::Src`).
using SrcValues = std::array<double, modmatrix::src_count>;

// ------------------------------------------------------------- side-chain key

// The external signal that keys the side chain; a channel shorter than the
// block reads as silence where it has no samples.
struct Key {
    std::span<const float> left;
    std::span<const float> right;
};

// ------------------------------------------------------------- working values

// Indices of the automation values of the block's transport record.
inline constexpr std::size_t AUTO_CUTOFF = 0;
inline constexpr std::size_t AUTO_RESO = 1;
inline constexpr std::size_t AUTO_DRIVE = 2;
inline constexpr std::size_t AUTO_ENV = 3;
inline constexpr std::size_t AUTO_FM = 4;
inline constexpr std::size_t AUTO_FX = 5;
inline constexpr std::size_t AUTO_REVERB = 6;
inline constexpr std::size_t AUTO_VOLUME = 7;
inline constexpr std::size_t AUTO_COUNT = 8;
// The parameter ids (in the Ferrovox parameter table) of the automated values,
// by index: cutoff, reso, drive, env amt, fm, out fx amount, nebulo mix, volume.
inline constexpr std::array<std::uint32_t, AUTO_COUNT> AUTO_PARAMS{12, 13, 14, 15, 11, 68, 58, 21};

// Values fixed for a block, or for a sub-block between two events.
struct BlockMod {
    std::size_t frames = 0;   // n, the block length
    std::size_t factor = 1;   // F, the oversampling factor
    std::size_t shift = 0;    // log2 F
    double sample_rate = 0;   // sr
    double rate = 0;          // R = sr * F, the voice rate
    double inv_rate = 0;      // 1 / R
    std::size_t unison = 1;   // U, 1 ... 8
    double unison_gain = 1;   // 1 / sqrt(U)

    // The patch values the automation may replace, as they hold for the
    // current sub-block (Hz, 0 ... 1, octaves, FM depth).
    double cutoff = 0;
    double reso = 0;
    double drive = 0;
    double env_amt = 0;
    double fm = 0;
    double cutoff_target = 0;  // log2 of the effective cutoff, at least 0
    bool any_mod = false;      // a route or a non-zero macro sum acts on the voices

    // Block-constant coefficients.
    double glide = 1;          // share of the distance to the note covered per sample
    double cutoff_smooth = 1;  // share of the distance to the cutoff target per sample
    double jitter_smooth = 1;  // share of the distance to the jitter target per sample
    AdsrCoefs fenv{};          // filter envelope, unscaled times
    AdsrCoefs aenv{};          // amplifier envelope, unscaled times
    AdsrCoefs openv{};         // FM operator envelope
};

// Values shared by every voice for one sample at the voice rate.
struct SampleMod {
    double lfo1 = 0;    // LFO 1 output, -1 ... 1, without fade
    double lfo2 = 0;    // LFO 2 output
    double wobble = 0;  // the shared wobble oscillator, -1 ... 1
    double sc = 0;      // side-chain level of the sample's frame, 0 ... 1
    double duck = 1;    // level factor of the side-chain ducking, 0 ... 1
};

// What one voice's sound path needs for one sample besides the voice, the
// patch and the shared values.
struct VoiceMod {
    DstValues d{};          // summed modulation per destination
    double fade1 = 1;       // LFO 1 fade-in factor, 0 ... 1
    double fade2 = 1;       // LFO 2 fade-in factor
    double wobble = 0;      // semitones
    double drift = 0;       // semitones, fixed per note
    double filter_vary = 0; // octaves, fixed per note (both filters)
    double lfo_amp = 1;     // level factor of the LFO amplitude depths, 0 ... 1
    // The sub-block `d` was last filled for (`SynthState::mod_epoch`): within
    // it only the destinations of the routes change from voice to voice.
    std::uint64_t epoch = ~std::uint64_t{0};
};

// ------------------------------------------------------------- the passes

// Per block, before the sub-blocks: the side-chain follower over the block's
// n frames, the routes, the macros, the global modulation, the LFO rates and
// the tempo alignment of synced LFOs. `sample_rate` is sr (not R).
void mod_block(SynthState& st, const SynthParams& p, const std::optional<Key>& key, std::size_t n,
               double sample_rate, double bpm);
// The side-chain follower alone (part of `mod_block`).
void side_chain_block(SynthState& st, const SynthParams& p, const std::optional<Key>& key, std::size_t n,
                      double sample_rate);
// Per block, after `mod_block` and before the sub-blocks: the block-constant
// coefficients at the voice rate.
void mod_coefs(SynthState& st, const SynthParams& p);
// Per sub-block: the effective values of the automated parameters and the
// cutoff target.
void mod_subblock(SynthState& st, const SynthParams& p);
// Per sample at the voice rate: i is the sample's index in the sub-block, j
// its index in the block. Fills `st.sample`; without `sines` the values that
// are sines of a phase (the wobble, sine-shaped LFOs) are left at 0 for the
// caller, who takes them for a whole run at once from the phases the state
// holds after each sample.
void mod_sample(SynthState& st, const SynthParams& p, std::size_t i, std::size_t j, bool sines = true);
// `mod_sample` without the sines over `len` samples from sample i of the
// sub-block (sample j of the block), into the run's room: each sample's
// shared values (`sample`), smoothed cutoff (`cutoff_log2`) and the phases of
// the wobble and the LFOs. The same steps to the bit, with the moving values
// kept in registers for the run.
void mod_sample_run(SynthState& st, const SynthParams& p, std::size_t i, std::size_t j, std::size_t len);
// `mod_sample_run` for a run no voice sounds in: the same steps of the
// moving values and the same shared values of the last sample (`sample`,
// without the sines), leaving the run's room as it is.
void mod_rest_run(SynthState& st, const SynthParams& p, std::size_t i, std::size_t j, std::size_t len);
// Per sounding voice and sample, after `mod_sample`: time and glide, jitter,
// the envelopes, the LFO fades and the voice's modulation values. Returns
// false when the amplifier envelope ended its release in this sample (the
// voice is idle and makes no sound from this sample on).
// A source's value for a voice as `mod_voice` reads it, with the LFOs and
// the side chain at zero (a source that is none, or not a source, reads 0).
double held_source(const SynthState& st, const Voice& v, const SynthParams& p, std::uint8_t src);
bool mod_voice(SynthState& st, Voice& v, const SynthParams& p, VoiceMod& out);
// `mod_voice` over up to `len` samples of the run, with the shared values of
// each sample from the run's room, while no route acts on single voices
// (`st.route_count` is 0): the same steps to the bit, with what stays put
// taken once. Keeps each sample's moving values in the run's m_ arrays (and
// the voice's noise draw in `draw`); the fade factors only while an LFO fade
// lasts. (The note time and the operator envelope are stored on every
// sample, read or not: stored under a condition they made sixteen held
// voices about 6 % slower.) Returns the number of samples the voice
// sounds for (fewer than `len` where it fell idle or was idle).
std::size_t mod_voice_run(SynthState& st, Voice& v, const SynthParams& p, VoiceMod& out, std::size_t len);

}  // namespace synth
