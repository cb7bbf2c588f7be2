// The running Ringmoss synthesizer: 24 voices of two unison oscillators,
// sub and noise through drive, filter and Grit, played by the keys or by the
// arpeggiator against the song's tempo, and the effects bus (bass summing,
// trance gate, chorus, ping-pong delay, reverb, Pump with the master level,
// width, DC blocking and soft clipping).
//
// A state is built off the audio thread with every buffer it will use;
// `process` runs on the audio thread and allocates, frees and locks nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/midi.hpp"
#include "instruments/ringmoss/params.hpp"

namespace ringmoss {

inline constexpr std::size_t voice_count = 24;
inline constexpr std::size_t max_unison = 7;
inline constexpr std::size_t max_held = 16;
inline constexpr std::size_t max_arp_notes = 8;
// Events, arpeggiator steps and smoothing move in steps of at most this many frames.
inline constexpr std::size_t sub_block = 16;

enum Stage : std::uint8_t { Attack, Decay, Sustain, Release, Idle };

struct Voice {
    std::array<std::array<float, 4>, 2> svf{};     // per channel: two filter stages of two states
    std::array<std::array<float, 5>, 2> ladder{};  // per channel: four one-pole stages and the last output
    std::uint64_t stamp = 0;                       // start stamp of its note (lower is older)
    std::array<double, max_unison> phase1{}, phase2{};
    double sub_phase = 0.0;
    std::array<double, max_unison> inc1{}, inc2{};
    double sub_inc = 0.0;
    int note = 60;  // the note it sounds
    int key = 60;   // the played key it answers to
    float velocity = 0.8f;
    float pitch = 60.0f;   // moves toward `target` with glide
    float target = 60.0f;
    float amp = 0.0f;
    float fenv = 0.0f;
    Stage amp_stage = Idle;
    Stage fenv_stage = Idle;
    float cutoff = -1.0f;  // smoothed cutoff in Hz; negative until set
    std::uint32_t seed = 1;
    bool active = false;
    bool gate = false;       // its key (or arpeggiator step) is still down
    bool arp = false;        // started by the arpeggiator
    bool sustained = false;  // released while the pedal was down
    bool fade = false;       // fading out before restarting
};

struct Comb {
    std::vector<float> line;
    std::size_t pos = 0;
    float store = 0.0f;
};

struct Ap {
    std::vector<float> line;
    std::size_t pos = 0;
};

class RingmossState {
public:
    explicit RingmossState(std::uint32_t sample_rate);

    // Adds one block of the instrument into `left` and `right` (the shorter
    // length of the two): `position` is the song position of the block's
    // first frame, `events` are in ascending offset order, `tempo` in beats
    // per minute.
    void process(std::int64_t position, bool playing, const RingmossParams& p, const midi::Ev* events,
                 std::size_t event_count, float* left, std::size_t left_len, float* right, std::size_t right_len,
                 double tempo);

    const std::array<Voice, voice_count>& voice_pool() const { return voices_; }
    bool asleep() const { return asleep_; }
    std::uint64_t arp_counter() const { return arp_counter_; }

private:
    using Values = std::array<float, param_count>;

    // Per sub-block values shared by all voices.
    struct Block {
        float lfo = 0.0f;
        float pw = 0.5f;
        float vibrato = 0.0f;
        std::array<double, max_unison> ratio1{}, ratio2{};
        std::size_t count1 = 0, count2 = 0;
        float norm1 = 1.0f, norm2 = 1.0f;
        int wave1 = 0, wave2 = -1;
        float glide_step = 0.0f;
        float amp_att = 0, amp_dec = 0, amp_rel = 0, flt_att = 0, flt_dec = 0, flt_rel = 0;
        float cutoff_base = 0.0f;  // log2 of the cutoff over 20 Hz with the Hype octaves and LFO
        float cutoff_follow = 0.0f;
        float q = 1.0f, k = 1.0f;
        int filter = 0;
        float resonance = 0.0f;
        float drive = 0.0f, drive_in = 1.0f, drive_out = 1.0f;
        float grit = 0.0f;
        float sub_gain = 0.0f, noise_gain = 0.0f;
    };

    void event(const midi::Ev& e, const Values& caller, bool playing, std::size_t offset);
    void hold(int key, std::uint8_t velocity, bool down);
    void note_on(int key, bool from_arp, float velocity, float play_mode, float chord);
    void randomize(Voice& v);
    void release(Voice& v);
    void reset(Voice& v);
    std::size_t arp_step(const Values& caller, double clock, std::size_t w, std::size_t end);
    void release_arp_notes();
    void prepare(Block& b, std::size_t len, double clock);
    void render_voice(Voice& v, const Block& b, std::size_t len);
    void bus(std::size_t len, double clock);
    // The bus's passes, per sample in this order after its values are
    // worked out: bass summing, the trance gate (at frame t of the song),
    // chorus, ping-pong delay, reverb, pump and master, then (after the
    // width) the DC blocker and soft clip, which also meters.
    struct BusValues;
    BusValues bus_values() const;
    [[gnu::always_inline]] inline void bass_sum(float& l, float& r, const BusValues& b);
    [[gnu::always_inline]] inline void trance_gate(float& l, float& r, double t, const BusValues& b);
    [[gnu::always_inline]] inline void chorus(float& l, float& r, const BusValues& b);
    [[gnu::always_inline]] inline void ping_pong(float& l, float& r, const BusValues& b);
    [[gnu::always_inline]] inline void reverb(float& l, float& r, const BusValues& b);
    [[gnu::always_inline]] inline void pump(float& l, float& r, const BusValues& b);
    [[gnu::always_inline]] inline void dc_clip(float& l, float& r, float& block_peak);
    void fall_asleep();
    void publish();
    float uniform();

    std::array<Voice, voice_count> voices_{};
    Values params_{};  // the working copy, smoothed toward the caller's record
    bool primed_ = false;
    float sample_rate_ = 48000.0f;
    std::uint32_t rng_ = 0xC4110A11u;
    std::uint64_t stamp_ = 1;
    std::size_t play_mode_ = 0;
    std::array<int, max_held> held_{};
    std::array<std::uint8_t, max_held> held_vel_{};
    std::size_t held_len_ = 0;
    std::uint64_t arp_counter_ = 0;
    std::array<int, max_arp_notes> arp_notes_{};
    std::size_t arp_len_ = 0;
    std::optional<std::int64_t> arp_last_step_;
    bool arp_pending_ = false;
    double arp_release_at_ = 0.0;
    double arp_step_len_ = 16.0;
    double arp_gate_len_ = 1.0;
    std::size_t arp_oct_ = 1;
    std::size_t arp_mode_ = 0;
    double free_clock_ = 0.0;
    float bend_ = 0.0f;
    float mod_wheel_ = 0.0f;
    bool sustain_ = false;
    float lfo_phase_ = 0.0f;
    float lfo_hold_ = 0.0f;
    float vib_phase_ = 0.0f;
    double beat_phase_ = 0.0, beat_count_ = 0.0;
    float pump_env_ = 0.0f;
    bool pump_attack_ = false;
    float gate_gain_ = 1.0f;
    double fpb_ = 19200.0;  // frames per beat of the current block

    // Effects.
    std::array<float, 2> bass_lp_{};
    std::vector<float> chorus_l_, chorus_r_;
    std::size_t chorus_pos_ = 0;
    float chorus_phase_ = 0.0f;
    std::vector<float> delay_l_, delay_r_;
    std::size_t delay_pos_ = 0;
    std::array<float, 2> delay_damp_{};
    std::vector<float> pre_l_, pre_r_;
    std::size_t pre_pos_ = 0;
    std::array<Comb, 8> combs_{};
    std::array<Ap, 4> allpasses_{};
    std::array<float, 4> dc_{};

    std::array<float, sub_block> scratch_l_{}, scratch_r_{};
    std::array<float, 2> meter_{};
    float peak_ = 0.0f;
    float silence_ = 0.0f;
    bool asleep_ = true;
};

}  // namespace ringmoss
