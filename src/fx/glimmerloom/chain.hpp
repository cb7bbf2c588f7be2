// Glimmerloom's running chain: input, gate and compressor, drive pedal,
// amplifier and cabinet, room, lo-fi, the Shuttle feedback, swell, pitch,
// dust, modulation, delay, reverb, Odd Spaces and the looper, and the output
// stage, built once for a rate and run piece by piece with the current
// settings.
//
// The chain and its stages are made off the audio thread (the `make`
// functions and the constructor allocate; the Odd Spaces stage builds its
// rooms on its own "glx-odd" worker); the processing runs on the audio thread
// and allocates, locks and blocks on nothing. The status slots are atomics:
// the audio thread stores, `status_of` reads on the GUI thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fx/delay/echo.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/glimmerloom/amp.hpp"
#include "fx/glimmerloom/lofi.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/synthfx/dsp.hpp"
#include "fx/synthfx/state.hpp"
#include "sound/oversample.hpp"

namespace nebulo {
class NebuloState;
}  // namespace nebulo

namespace convolve {
class Convolver;
}  // namespace convolve

namespace glimmerloom {

// ---------------------------------------------------------------------------
// What the editor reads: one slot per insert id modulo 32.

struct StatusSlot {
    std::atomic<float> input{0}, drive{0}, modulation{0}, delay{0}, reverb{0}, output{0};
    std::atomic<std::uint32_t> loop_mode{0};
    std::atomic<float> loop_seconds{0}, loop_position{0};
    std::atomic<std::uint32_t> loop_layers{0};
    std::atomic<float> mod_phase{0}, swell{0};
    std::atomic<std::uint64_t> id{0};
};
extern std::array<StatusSlot, 32> STATUS;

// A slot's values as plain numbers.
struct Status {
    float input = 0, drive = 0, modulation = 0, delay = 0, reverb = 0, output = 0;
    std::uint32_t loop_mode = 0;
    float loop_seconds = 0, loop_position = 0;
    std::uint32_t loop_layers = 0;
    float mod_phase = 0, swell = 0;
};
// The values the insert published last; all 0 when another insert wrote its slot last.
Status status_of(std::uint64_t insert_id);

// ---------------------------------------------------------------------------
// The looper and the Odd Spaces section run at their places in the chain
// through these two stages. A chain without them passes the signal through
// at those places.

struct LoopReport {
    std::uint32_t mode = 0;     // 0 Off, 1 Record, 2 Play, 3 Overdub, 4 Stop
    float seconds = 0.0f;       // loop length, or the length recorded so far
    float position = 0.0f;      // 0..1 of the loop
    std::uint32_t layers = 0;
};

class LoopStage {
public:
    virtual ~LoopStage() = default;
    // One piece in place, reading the looper fields of the settings.
    virtual void process(const GlimmerloomParams& settings, double sample_rate, float* left, float* right,
                         std::size_t n) = 0;
    virtual LoopReport report() const = 0;
};

class SpaceStage {
public:
    virtual ~SpaceStage() = default;
    // One piece in place, on every piece (the stage handles its own switch).
    virtual void process(const GlimmerloomParams& settings, float* left, float* right, std::size_t n) = 0;
};

// The stages a new chain gets (stages.cpp); null passes the signal.
std::unique_ptr<LoopStage> make_loop_stage(double sample_rate);
std::unique_ptr<SpaceStage> make_space_stage(double sample_rate, const GlimmerloomParams& settings);

// ---------------------------------------------------------------------------
// Controls of one piece, after the Glimmer offsets, the LFOs and the clamps.

struct BlockControls {
    double volume = 1.0;
    float mod_depth = 0, mod_rate = 0, delay_ms = 0, delay_fb = 0, delay_mix = 0, verb_mix = 0, verb_tone = 0,
          verb_decay = 0, shimmer = 0, pitch_mix = 0, shuttle = 0, drive = 0, mod_mix = 0;
};

// Sums, level matches and blends the drive pedal.
struct Drive {
    std::array<oversample::Oversampler, 2> os;
    std::vector<double> scratch;                // 1024: both channels' oversampled pieces
    std::array<std::vector<float>, 2> dry;      // 256 each
    std::array<double, 2> split{}, tone{}, env{};
    double drive = 0.3, blend = 1.0, ms_dry = 0.0, ms_wet = 0.0, match = 1.0;
    static Drive make();
    void process(const GlimmerloomParams& p, double drive_amount, double sr, float* left, float* right, std::size_t n);
};

struct Grain {
    double start = 0, age = 0, length = 0, rate = 0, gain_l = 0, gain_r = 0;
    bool active = false;
};

// Swell, pitch and dust.
struct Texture {
    synthfx::PedalState crystal;
    std::array<synthfx::Shifter, 4> voices;  // left 1, left 2, right 1, right 2
    std::array<double, 2> tone{}, sub{};
    double pitch_mix = 0.0;
    std::vector<float> ring;
    std::size_t ring_pos = 0;
    double trigger = 0.0;
    std::uint64_t rng = 229998249115735ull;
    std::array<double, 2> dust_lp{};
    std::array<Grain, 24> grains{};
    double env = 0.0, slow = 0.0, ramp = 1.0;
    bool armed = true, ducking = false;
    static Texture make(double sr);
    void swell(const GlimmerloomParams& p, double sr, float* left, float* right, std::size_t n);
    void pitch(const GlimmerloomParams& p, double pitch_mix, double sr, double tempo, float* left, float* right,
               std::size_t n);
    void dust(const GlimmerloomParams& p, double sr, float* left, float* right, std::size_t n);
};

// The modulation stage's states.
struct Modu {
    synthfx::PedalState vibe;
    fx_mod::ChorusState chorus;
    fx_mod::FlangerState flanger;
    fx_mod::EnsembleState ensemble;
    fx_mod::RotaryState rotary;
    fx_mod::PhaserState phaser{};
    std::array<synthfx::Line, 2> lines{};
    double phase = 0.0;
    std::array<std::array<double, 2>, 2> svf{};
    int last_type = -1;
    double depth = 0.4, mix = 0.5;
    float meter = 0.0f;
    static Modu make(double sr);
};

class GlimmerloomState {
public:
    using Channels = std::vector<std::vector<float>>;
    // Builds every buffer and sub-effect for the rate (off the audio thread).
    // `impulse` is the user's impulse response, when the record names one and it loaded.
    static std::unique_ptr<GlimmerloomState> for_params(std::uint32_t sample_rate, const Channels* impulse,
                                                        const GlimmerloomParams& settings);
    ~GlimmerloomState();
    GlimmerloomState(const GlimmerloomState&) = delete;
    GlimmerloomState& operator=(const GlimmerloomState&) = delete;

    // Processes one piece in place: the left slice's length, at most 256
    // frames (longer ones run in pieces), the right at least as long.
    // Allocates nothing, takes no lock.
    void chunk(const GlimmerloomParams& p, float* left, float* right, std::size_t n, double tempo);
    // The modulation stage, called by `chunk`.
    void run_mod(const GlimmerloomParams& p, double tempo, const BlockControls& bc, float* left, float* right,
                 std::size_t n);

    // Written by the insert slot before every block; picks the status slot.
    std::uint64_t insert_id = 0;
    bool has_user_ir() const { return user_ir_ != nullptr; }

private:
    GlimmerloomState() = default;
    void piece(const GlimmerloomParams& p, float* left, float* right, std::size_t n, double tempo);
    BlockControls controls(const GlimmerloomParams& p, std::size_t n, double tempo);
    void input_stage(const GlimmerloomParams& p, float* left, float* right, std::size_t n);
    void room(const GlimmerloomParams& p, float* left, float* right, std::size_t n);
    void delay(const GlimmerloomParams& p, const BlockControls& bc, float* left, float* right, std::size_t n,
               double tempo);
    void reverb(const GlimmerloomParams& p, const BlockControls& bc, float* left, float* right, std::size_t n);
    void output_stage(const GlimmerloomParams& p, double volume, float* left, float* right, std::size_t n);
    void shuttle_capture(const GlimmerloomParams& p, const float* left, const float* right, std::size_t n);
    void publish(std::size_t n);

    double sr_ = 48000.0;
    // Input stage.
    double in_gain_ = 1.0, gate_env_ = 0.0, gate_gain_ = 1.0, comp_env_ = 0.0, comp_gain_ = 1.0;
    std::uint64_t gate_hold_ = 0;
    Drive drive_;
    std::unique_ptr<glimmerloom_amp::GuitarAmp> amp_;
    std::unique_ptr<convolve::Convolver> user_ir_;
    std::vector<float> room_ring_;
    std::size_t room_mask_ = 0, room_pos_ = 0;
    std::array<double, 2> room_lp_{};
    std::unique_ptr<glimmerloom_odd::Lofi> lofi_;
    Texture texture_;
    std::array<std::vector<float>, 2> shuttle_buf_;
    std::array<synthfx::Shifter, 2> shuttle_shift_;
    std::array<std::array<double, 2>, 2> shuttle_bp_{};
    Modu modu_;
    synthfx::PedalState reverse_;
    echo::EchoState echo_;
    std::unique_ptr<nebulo::NebuloState> verb_;
    std::unique_ptr<SpaceStage> odd_;
    std::unique_ptr<LoopStage> looper_;
    double width_ = 0.85, out_gain_ = 1.0;
    std::array<double, 2> lfo_phase_{0.0, 0.25}, lfo_prev_{}, lfo_next_{};
    std::uint64_t rng_ = 14493965907953ull;
    // Meters: input, drive, modulation, delay, reverb, output.
    std::array<float, 6> meters_{};
    std::uint64_t since_status_ = 0;
    float swell_gain_ = 1.0f;
};

}  // namespace glimmerloom
