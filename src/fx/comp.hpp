// Settings of the compressor: the one on every channel strip, and the
// compressor insert effect, which keeps the same record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace json {
class Out;
class In;
}  // namespace json

namespace comp {

// The compressor's character. Stored in files by name.
enum class Mode : std::uint8_t {
    Clean = 0,   // peak detection with a 10 ms hold, knee as set, no colour
    Vca = 1,     // 5 ms RMS detection, light saturation
    Bus = 2,     // 10 ms RMS, knee of at least 3 dB, program-dependent release
    Fet = 3,     // peak detection, feedback, fast attack, most saturation
    Opto = 4,    // 20 ms RMS, feedback, slow attack, wide knee, two-stage release
    VariMu = 5,  // 15 ms RMS, ratio grows with level, even harmonics
};

inline constexpr std::array<const char*, 6> mode_names{"Clean", "Vca", "Bus", "Fet", "Opto", "VariMu"};

// Members are in the order they are written. The initial values are those of
// a new channel strip's compressor (an insert added from the effect list is
// the same, switched on).
struct Comp {
    static constexpr const char* json_name = "Comp";
    bool on = false;
    Mode mode = Mode::Clean;
    float threshold_db = -18.0f;
    float ratio = 3.0f;            // below 1 acts as 1
    float knee_db = 6.0f;          // raised to the character's minimum
    float attack_ms = 10.0f;
    float release_ms = 120.0f;     // below 1 acts as 1
    bool auto_release = false;     // two-stage release
    float makeup_db = 0.0f;
    bool auto_gain = false;        // half the reduction at 0 dB as make-up
    float sc_hpf_hz = 0.0f;        // key high-pass; 0 or below = off
    float mix = 1.0f;              // wet share 0..1
    float drive = 0.0f;            // saturation 0..1
    bool stereo_link = true;       // link the channels' gain reduction
    std::optional<std::uint64_t> sidechain;  // track keying the detector; none = own input
    std::optional<std::uint8_t> sc_pad;      // pad on the key track
    float sc_lpf_hz = 0.0f;        // key low-pass; 0 or below = off
    bool sc_listen = false;        // hear the filtered key instead
    float input_db = 0.0f;         // -96 or below = silence
    float range_db = 60.0f;        // largest reduction; 60 or more = unlimited
    float lookahead_ms = 0.0f;     // 0..10
    float link = 1.0f;             // amount of linking 0..1 when stereo_link is set
    bool mid_side = false;
    float sc_bell_hz = 3000.0f;
    float sc_bell_db = 0.0f;       // below 0.05 in magnitude = off
    bool delta = false;            // output only what is removed

    // The compressor of every new channel.
    static Comp defaults();
    bool operator==(const Comp&) const = default;
};

// The running detector and gain of one compressor. The gain computer comes
// with the dynamics effects; until then a state passes the signal unchanged
// and reports no reduction.
struct CompState {
    float gain_reduction_db = 0.0f;  // current reduction, 0 or negative
    static CompState make() { return CompState{}; }
    // Compresses n frames in place, detecting on the key pair when given.
    void process_keyed(const Comp& settings, float* left, float* right, std::size_t n, const float* key_left,
                       const float* key_right, float sample_rate);
};

void json_write(json::Out& o, const Comp& v);
void json_read(json::In& in, Comp& v);

}  // namespace comp
