// The Briskbeat voices: the running state of a Briskbeat instrument as far as
// it plays pads. A pad hit freezes the pad's sound into one voice of a fixed
// pool; each voice runs its drum model and the common chain (noise layer,
// ring, attack, transient, drive, crush, filter, choke fade, EQ, width, pan).
//
// Everything the audio thread needs is allocated when the state is made: a
// hit and a block allocate nothing for blocks up to `max_block` frames, the
// sequencer's hits included (room for the densest block the studio's tempo
// range allows; a denser one, beyond that range, leaves its latest hits out).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/midi.hpp"
#include "fx/space/nebulo_state.hpp"
#include "instruments/briskbeat/params.hpp"
#include "instruments/briskbeat/seq.hpp"

namespace briskbeat {

// The trapezoidal state-variable filter; coefficients are recomputed only
// when the cutoff or the damping change.
struct Svf {
    float fc = -1.0f, k = -1.0f;
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float m1 = 0.0f, m2 = 0.0f;
    float low = 0.0f, band = 0.0f, high = 0.0f;
    [[gnu::always_inline]] void run(float x, float cutoff, float damping, float sample_rate) {
        retune(cutoff, damping, sample_rate);
        step(x);
    }
    // Tunes to a cutoff and damping unless the filter is tuned to them.
    [[gnu::always_inline]] void retune(float cutoff, float damping, float sample_rate) {
        if (cutoff != fc || damping != k) tune(cutoff, damping, sample_rate);
    }
    // One sample at the coefficients as they are.
    [[gnu::always_inline]] void step(float x) {
        const float d = x - m2;
        band = a1 * m1 + a2 * d;
        low = m2 + a2 * m1 + a3 * d;
        m1 = 2 * band - m1;
        m2 = 2 * low - m2;
        high = x - k * band - low;
    }
    // Works out the coefficients for a new cutoff and damping.
    void tune(float cutoff, float damping, float sample_rate);
};

// One xorshift draw from -1 to just below 1.
[[gnu::always_inline]] inline float noise_draw(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
}

struct Voice {
    // Running state.
    std::array<float, 768> haas{};
    std::uint32_t haas_pos = 0;
    std::array<Svf, 4> filters{};  // 0..2 the drum model's, 3 the pad filter
    std::array<float, 6> phase{};
    std::array<float, 6> inc{};
    std::array<float, 8> model_mem{};
    std::uint64_t stamp = 0;
    float t = 0.0f;
    std::uint32_t samples = 0;
    float env = 1.0f;
    float fade = 1.0f;
    std::uint32_t noise_seed = 1;
    float grain = 0.0f;
    float noise_cutoff = 0.0f;
    float drive_prev = 0.0f;
    float drive_prev_F = 0.0f;  // the shaper's antiderivative at drive_prev
    float crush_count = 0.0f;
    float crush_hold = 0.0f;
    float noise_lp = 0.0f;
    float ring_phase = 0.0f;
    float transient_env = 1.0f;
    float shelf_low = 0.0f, shelf_high = 0.0f;
    bool active = false;
    bool choked = false;
    std::uint8_t pad = 0;

    // Sound, frozen at the hit.
    float freq = 0, tau = 0, tone = 0, snap = 0, color = 0, sweep = 0, drive = 0, crush = 0, filter = 0, reso = 0;
    float gain_left = 0, gain_right = 0, verb_gain = 0, delay_gain = 0, env_coef = 0;
    float attack = 0, transient = 0, noise = 0, ring = 0, ring_freq = 0, low_gain = 1, high_gain = 1, width = 0;
    float coef150 = 0, coef4000 = 0, tone_coef = 0;
    std::uint8_t shape = 0;
    Model model = Model::Kick;
    bool to_main = true;

    // Worked out from the sound at the hit, so that the samples need no
    // division or exponential of their own: the drum model's constants, the
    // squares' reciprocal increments, the Modal resonators, and the common
    // chain's gains, rates and switches.
    std::array<float, 4> consts{};
    std::array<float, 6> inv_inc{};
    std::array<float, 4> modal_ratio{}, modal_r{}, modal_rr{}, modal_in{}, modal_a{};
    float modal_P = -1;  // the pitch factor modal_a was worked out for
    float inv_attack_time = 0, transient_amount = 0, transient_coef = 0, drive_gain = 1, drive_norm = 1;
    float crush_len = 1, crush_q = 1, inv_crush_q = 1, pad_fc = 0, pad_k = 0, fade_step = 0, limit = 0;
    std::uint32_t haas_delay = 0;
    bool pad_filter = false, shelves = false;
};

// The run loop of one drum model: voice v over up to `len` samples at a
// sample rate into left, right, reverb send and delay send; the samples it
// gave (fewer when the voice ends).
using RunFn = std::size_t (*)(Voice& v, std::size_t len, float sample_rate, float* left, float* right, float* verb,
                              float* delay);
// The run loops of every model, compiled for one kind of processor.
struct RunBuild {
    std::array<RunFn, model_count> run;
    const char* name;  // "avx2" or "baseline"
};
// The loops this processor runs: the AVX2 build on x86-64 processors that
// have it, else the baseline build. Both give the same samples.
const RunBuild& run_build();
// The baseline build, on every processor.
const RunBuild& baseline_run_build();

// What one voice sample gives: left, right, reverb send and delay send.
struct VoiceOut {
    float left = 0, right = 0, verb = 0, delay = 0;
};

// The summed signal of every pad send to one mixer bus in the current block.
struct BusSlot {
    std::uint64_t bus = 0;
    std::vector<float> left, right;
};

// Where one pad send goes this block: a bus slot (255 for none) at a gain.
struct SendRoute {
    std::uint8_t slot = 255;
    float gain = 0.0f;
};

// The pads played to outputs of their own: up to eight pad numbers, set by
// the caller before a block, each with a stereo buffer the voices of that
// pad are added into. The caller clears the buffers.
struct Taps {
    static constexpr std::size_t max = 8;
    std::array<std::uint8_t, max> pads{};
    std::size_t count = 0;
    std::array<std::vector<float>, max> left, right;
};

class BriskState {
public:
    static constexpr std::size_t voice_count = 64;
    static constexpr std::size_t max_block = 4096;
    static constexpr std::size_t bus_slot_count = 8;
    static constexpr std::size_t sends_per_pad = 4;

    // A state for the sample rate (below 8000 Hz taken as 8000).
    explicit BriskState(std::uint32_t sample_rate);

    // Starts a voice for pad `pad` at velocity 0..1: chokes what the pad's
    // poly switch and choke group cut, then takes a free voice or the oldest.
    void hit(const BriskParams& params, std::size_t pad, float velocity);
    // Every sounding voice fades out over 4 ms.
    void choke_all();

    // Adds one block into left and right (n frames): the sequencer's hits
    // from `position` while `playing`, note-ons of the events, split at every
    // hit. The pads' bus sends go to the bus slots, tapped pads to their taps.
    // A state is made for one sample rate: at any other rate (more than 1 Hz
    // away) the block stops every voice and adds nothing, and the owner builds
    // a state for the new rate off the audio thread.
    void process(std::int64_t position, bool playing, const BriskParams& params, const midi::EvList& events,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo);

    // One sample of voice v; false once the voice has stopped.
    bool step(Voice& v, VoiceOut& out);

    float sample_rate() const { return sample_rate_; }
    // The run loops the voices use; a state starts with `run_build()`.
    const RunBuild& runs() const { return *runs_; }
    void use_runs(const RunBuild& b) { runs_ = &b; }
    std::size_t active_voices() const;
    const std::array<Voice, voice_count>& voices() const { return *voices_; }

    // The direct outputs: set the pads and clear the buffers before a block.
    Taps& taps() { return taps_; }
    // After a block: slots 0 .. bus_count() - 1 hold that block's bus sends.
    const std::array<BusSlot, bus_slot_count>& bus_slots() const { return bus_slots_; }
    std::size_t bus_count() const { return bus_count_; }

private:
    void reset(std::uint32_t sample_rate);
    // Works out the hit voice's constants from its sound.
    void prepare(Voice& v) const;
    // Hands out the bus slots of the pads' sends for this block.
    void route_sends(const BriskParams& params);
    // Renders voice v from block frame `from` to `to` (`done` frames of the
    // whole block lie before this piece) and routes its samples.
    void render(const BriskParams& params, std::size_t from, std::size_t to, std::size_t done);
    // Runs voice v over up to `len` samples into the run buffers; the number
    // of samples it gave (it stops early when the voice ends).
    std::size_t run(Voice& v, std::size_t len);
    // The punch and tape buses, the delay, the reverb and the master chain
    // on the first n frames of the work buffers.
    void master(const Master& m, std::size_t n, double tempo);

    const RunBuild* runs_;
    std::unique_ptr<std::array<Voice, voice_count>> voices_;
    // Work buffers of one block: the main mix, the mono sends, the reverb's
    // copy and the two parallel buses.
    std::vector<float> main_left_, main_right_, verb_send_, delay_send_, verb_left_, verb_right_;
    std::vector<float> punch_left_, punch_right_, tape_left_, tape_right_;
    // Master bus.
    nebulo::NebuloState reverb_;
    std::vector<float> delay_left_, delay_right_;
    std::size_t delay_pos_ = 0;
    std::array<float, 2> delay_lp_{}, delay_hp_{};
    float punch_bus_env_ = 0.0f;
    std::array<float, 2> tape_bus_prev_{}, tape_bus_prev_F_{}, tape_bus_lp_{};
    float punch_env_ = 0.0f;
    std::array<float, 2> tape_prev_{}, tape_prev_F_{}, tape_lp_{};
    std::vector<StepHit> step_hits_;
    // One voice's samples of the current run: left, right, reverb and delay sends.
    std::vector<float> run_left_, run_right_, run_verb_, run_delay_;
    std::array<BusSlot, bus_slot_count> bus_slots_;
    std::size_t bus_count_ = 0;
    std::array<std::array<SendRoute, sends_per_pad>, pad_count> send_routes_{};
    Taps taps_;
    std::uint64_t hit_count_ = 0;
    std::uint32_t seed_ = 0x12345678u;
    float sample_rate_ = 48000.0f;
};

// One pad hit once at full velocity, mono, trunc(sample_rate * seconds)
// samples: the sound the editor draws.
std::vector<float> render_pad(const Pad& pad, float sample_rate, float seconds);

}  // namespace briskbeat
