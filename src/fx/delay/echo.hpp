// The delay insert ("Echo"): tape, analog and digital characters, free or
// tempo-synced time, filtered and saturated feedback, time modulation, a
// stereo offset, ping-pong, diffusion, freeze, ducking and a width-controlled
// dry/wet mix.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The running state is made
// off the audio thread (`make` or the constructor allocates everything); its
// `process` runs on the audio thread and allocates, locks and blocks on
// nothing. `delay_seconds` allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fx/common/preset_variants.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace echo {

enum class EchoMode : std::uint8_t { Tape, Analog, Digital };
inline constexpr std::array<const char*, 3> mode_names{"Tape", "Analog", "Digital"};

enum class Note : std::uint8_t { Whole, Half, Quarter, Eighth, Sixteenth, ThirtySecond };
inline constexpr std::array<const char*, 6> note_names{"Whole", "Half", "Quarter", "Eighth", "Sixteenth", "ThirtySecond"};

enum class Feel : std::uint8_t { Straight, Dotted, Triplet };
inline constexpr std::array<const char*, 3> feel_names{"Straight", "Dotted", "Triplet"};

struct Echo {
    static constexpr const char* json_name = "Echo";
    bool sync = true;
    Note note = Note::Eighth;
    Feel feel = Feel::Dotted;
    float time_ms = 375.0f;  // free time
    float feedback = 0.35f;  // 0..1.2
    float mix = 0.25f;
    bool ping_pong = false;
    float width = 1.0f;  // 0..2
    float low_cut_hz = 120.0f;
    float high_cut_hz = 6000.0f;
    float drive = 0.15f;
    float mod_rate_hz = 0.6f;
    float mod_depth = 0.15f;
    float duck = 0.0f;
    EchoMode mode = EchoMode::Tape;
    float diffusion = 0.0f;
    float offset_ms = 0.0f;  // right repeats later than left by this much
    bool freeze = false;
    bool operator==(const Echo&) const = default;
};

// The delay time in seconds for the tempo (synced or free), held to 1 ms .. 4 s.
double delay_seconds(const Echo& e, double tempo);

struct EchoState {
    std::array<std::vector<float>, 2> line;
    std::size_t write = 0;
    // Diffusion all-passes: per channel four lines, with shared indices.
    std::array<std::array<std::vector<float>, 4>, 2> ap;
    std::array<std::size_t, 4> ap_index{};
    double delay = 0.0, offset = 0.0, feedback = 0.0, mix = 0.0, width = 0.0, drive = 0.0, depth = 0.0,
           diffusion = 0.0, freeze = 0.0, low_cut = 0.0, high_cut = 0.0;
    double lc_coef = 0.0, hc_coef = 1.0, an_coef = 1.0;
    struct Channel {
        double lc = 0.0, hc = 0.0, an1 = 0.0, an2 = 0.0, dc_x = 0.0, dc_y = 0.0;
    };
    std::array<Channel, 2> ch{};
    double mod_phase = 0.0, drift_phase = 0.0;
    double duck_env = 0.0, duck_db = 0.0;
    std::uint64_t random = 0x2545F4914F6CDD1Dull;
    std::uint64_t counter = 0;
    bool first = true;
    // Frames in a row whose input, line writes and output were all zero, and
    // whether the last block left every smoothed setting where its next step
    // keeps it and every filter memory at zero.
    std::uint64_t still = 0;
    bool settled = false;
    // Frames in a row, while diffusing, whose all-pass writes were all zero.
    std::uint64_t ap_still = 0;

    // Allocates every line for the rate (off the audio thread).
    static EchoState make(std::uint32_t sample_rate);
    // The line's value `delay` samples behind the write index, by cubic interpolation.
    double read(std::size_t which, double delay) const;
    // Processes the blocks in place (the right block at least as long as the left).
    void process(const Echo& e, float* left, float* right, std::size_t n, float sample_rate, double tempo);
    // 0 once the whole line and the diffusion all-passes hold silence and
    // nothing but the wow's clock and the all-passes' indices move in
    // silence, else none: the analog character's hiss is part of its sound
    // and goes on for as long as the echo runs, so it never rests.
    std::optional<std::uint64_t> tail(const Echo& e, float sample_rate, double tempo) const;
    // n frames of silence once the tail has run out: the wow's phase, the
    // step counter and the all-passes' indices move on as `process` would
    // move them.
    void rest(const Echo& e, std::size_t n, float sample_rate, double tempo);

private:
    double noise();
};

using EchoPreset = preset_variants::Preset<Echo>;
std::vector<EchoPreset> factory_presets();

void json_write(json::Out& o, const Echo& v);
// A key left out takes a new echo's value. A failure leaves `v` as it was.
void json_read(json::In& in, Echo& v);
inline void read_echo_record(json::In& in, Echo& v) { json_read(in, v); }

}  // namespace echo
