// The running state of one Tutora instrument: a fixed pool of voices and the
// key and controller state that turns note events into voices over the
// program taken from the shared cache, and the block renderer that plays
// them (envelopes, interpolation, filters, LFO, layers, tone and width).
//
// Built off the audio thread; everything after that runs on the audio thread
// without allocating or waiting.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "base/midi.hpp"
#include "instruments/tutora/cache.hpp"
#include "instruments/tutora/params.hpp"

namespace tutora {

struct Voice {
    std::array<float, 12> filter_state{};  // main filter (2 stages × 2 × L/R), region filter (2 × L/R)
    std::size_t region = 0;
    double pos = 0.0;   // play position in sample frames
    double step = 1.0;  // sample frames per output frame before bend and LFO
    std::uint64_t serial = 0;
    float vel = 0.0f;
    float gain_l = 0.0f, gain_r = 0.0f;
    float mod_gain = 1.0f;
    float layer_lo = std::numeric_limits<float>::quiet_NaN();
    float layer_mid = std::numeric_limits<float>::quiet_NaN();
    float layer_hi = std::numeric_limits<float>::quiet_NaN();
    float env = 0.0f;
    float env_time = 0.0f;
    float release_coef = 0.0f;
    float age = 0.0f;
    float rf_g = 0.0f, rf_k = 0.0f;
    float fenv = 0.0f;
    std::uint8_t note = 0;
    std::uint8_t stage = 0;  // 0 idle, 1 delay, 2 attack, 3 hold, 4 decay, 5 sustain, 6 release, 7 fade
    std::uint8_t fenv_stage = 0;  // 0 attack, 1 decay and sustain, 2 release
    bool released = false;
    bool pedal_held = false;
    bool looped = false;

    bool sounding() const { return stage != 0 && stage != 7; }
};

// Controller-layer information of a voice: the centres of its own layer and
// of the layers next to it (NaN where there is none).
struct Layers {
    float lo = std::numeric_limits<float>::quiet_NaN();
    float mid = std::numeric_limits<float>::quiet_NaN();
    float hi = std::numeric_limits<float>::quiet_NaN();
};

class TutoraState {
public:
    static constexpr std::size_t voice_count = 224;
    static constexpr std::size_t sub_block = 32;
    // Regions one note-on can start at once; further matches are left out.
    static constexpr std::size_t max_candidates = 256;

    // Off the audio thread: makes the interpolation table and asks the cache
    // for the settings' program.
    explicit TutoraState(const TutoraParams& settings);

    // Adds one block of n frames to left and right, applying the events (in
    // ascending order of offset) at their frames. Until the program is
    // loaded it only advances its clock.
    void process_at(const TutoraParams& s, std::span<const midi::Ev> events, float* left, float* right,
                    std::size_t n, float rate, double tempo);

    void event(const TutoraParams& s, const tutora_map::Program& p, const midi::Ev& e, float rate);
    void start(const TutoraParams& s, const tutora_map::Program& p, std::size_t region, std::uint8_t key,
               std::uint8_t vel, const Layers* layers, float rate, float extra_db);
    void release_samples(const TutoraParams& s, const tutora_map::Program& p, std::uint8_t key, float rate);
    void pedal_noise(const TutoraParams& s, const tutora_map::Program& p, bool down, float rate);

    // Voices sounding now (neither idle nor fading).
    std::size_t sounding() const;

    std::array<Voice, voice_count> voices{};
    std::array<float, sub_block> scratch_l{}, scratch_r{};
    std::array<bool, 128> pending_release{};
    SlotRef slot;
    ProgramRef program;
    std::uint64_t voice_counter = 0;
    std::array<std::uint8_t, 128> key_velocity{};
    std::array<std::uint64_t, 128> note_on_time{};
    std::array<std::uint32_t, 128> note_count{};
    std::array<float, 2> tone_state{};
    std::uint64_t clock = 0;
    double lfo_phase = 0.0;
    std::uint32_t held = 0;
    float bend = 0.0f;
    std::uint32_t last_ks_seq = 0xFFFFFFFFu;
    std::uint32_t rng = 0x9E3779B9u;
    std::uint32_t pedal_count = 0;
    float cc1_target = 0.0f, cc11_target = 1.0f;
    float cc1 = 0.0f, cc11 = 1.0f;
    float lfo_hold = 0.0f;
    bool ks_active = false;
    std::uint8_t ks_key = 0;
    bool pedal_down = false;
    bool ks_ready = false;
    bool cc1_seen = false, cc11_seen = false;

private:
    struct Layer {
        std::uint8_t lo = 0, hi = 0;
        float centre() const { return (static_cast<float>(lo) + static_cast<float>(hi)) * 0.5f; }
    };
    std::uint32_t next_random();
    float controller_position(const TutoraParams& s) const;
    bool pedal_counts_down(const TutoraParams& s) const { return pedal_down && s.pedal; }
    bool keyswitch_ok(const tutora_map::Region& r) const { return !r.sw_last || (ks_active && *r.sw_last == ks_key); }
    void note_on(const TutoraParams& s, const tutora_map::Program& p, std::uint8_t k, std::uint8_t v, float rate);
    void note_off(const TutoraParams& s, const tutora_map::Program& p, std::uint8_t k, float rate);
    void release_voice(const TutoraParams& s, const tutora_map::Program& p, Voice& v, float rate);
    void fade(Voice& v, float seconds, float rate);
    void render_voice(const TutoraParams& s, const tutora_map::Program& p, Voice& v, std::size_t n, float rate);

    // Scratch lists of a note-on, kept here so that the audio thread never allocates.
    std::array<std::uint32_t, max_candidates> candidates_{};
    std::array<Layer, max_candidates> layers_{};
    std::array<std::uint16_t, max_candidates> nearest_{};
    std::array<Layers, max_candidates> cand_layers_{};

    // Values of the current block and sub-block, read by `render_voice`.
    struct BlockValues {
        bool filter_runs = false;
        std::uint8_t mode = 0;  // 0 Lp24, 1 Lp12, 2 Bp, 3 Hp, 4 Notch
        float k = 2.0f;
        float fa = 0, fd = 0, fr = 0;  // filter envelope times
        bool custom_env = false;
        float attack_mult = 1.0f;
        bool lfo_on = false;
        float lfo_pitch = 0, lfo_cutoff = 0, lfo_amp = 0, lfo_pan = 0;
        float curve_exp = 1.0f;
        // Sub-block values.
        float lfo_value = 0.0f;
        float wheel = 1.0f;
        float bend_ratio = 1.0f;
        float expression = 1.0f;
        float position = 0.0f;
        float ca = 0, cd = 0, cr = 0;
    } bv_;
};

}  // namespace tutora
