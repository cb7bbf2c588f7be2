// Plushen, the resonance suppressor: a short-time spectral processor that
// finds narrow peaks standing out of the local spectrum and cuts them as
// they ring. Its settings, presets, running state and the views it
// publishes for its editor.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The running state is made
// off the audio thread (`make` or the constructor allocates everything); its
// `process` runs on the audio thread and allocates, locks and blocks on
// nothing. The view is published by `process` only when its lock is free (it
// never waits); `view` takes that lock and is called on the GUI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fx/common/preset_variants.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace plushen {

enum class PlushenMode : std::uint8_t { Soft, Hard };
enum class PlushenStereo : std::uint8_t { LeftRight, MidSide };
enum class PlushenResolution : std::uint8_t { Fast, Normal, Fine };
enum class BandShape : std::uint8_t { Bell, LowShelf, HighShelf };
inline constexpr std::array<const char*, 2> mode_names{"Soft", "Hard"};
inline constexpr std::array<const char*, 2> stereo_names{"LeftRight", "MidSide"};
inline constexpr std::array<const char*, 3> resolution_names{"Fast", "Normal", "Fine"};
inline constexpr std::array<const char*, 3> shape_names{"Bell", "LowShelf", "HighShelf"};

// A band of the sensitivity curve.
struct SensBand {
    static constexpr const char* json_name = "SensBand";
    bool on = true;
    BandShape shape = BandShape::Bell;
    float hz = 1000.0f;    // 20..20000
    float sens_db = 0.0f;  // -12..12; positive cuts more
    float q = 1.0f;        // 0.3..8
    bool operator==(const SensBand&) const = default;
};

// Members in written order; values are kept as stored and limited where used.
struct PlushenParams {
    static constexpr const char* json_name = "PlushenParams";
    PlushenMode mode = PlushenMode::Soft;
    float depth = 5.0f;         // 0..20: the cut is depth/10 times the excess
    float sharpness = 4.0f;     // 0..10: 10 keeps cuts one analysis point wide
    float selectivity = 3.5f;   // 0..10: threshold, 1.2 dB per unit
    float attack_ms = 5.0f;     // 0.5..200 at 1 kHz
    float release_ms = 50.0f;   // 5..2000 at 1 kHz
    float max_cut_db = 30.0f;   // 0..60
    float tilt_db = 0.0f;       // -12..12: tilt_db/5 dB per octave about 1 kHz
    float lo_hz = 20.0f;        // 10..20000
    float hi_hz = 20000.0f;     // 20..30000
    std::array<SensBand, 4> bands{{{true, BandShape::LowShelf, 150.0f, 0.0f, 1.0f},
                                   {true, BandShape::Bell, 800.0f, 0.0f, 1.0f},
                                   {true, BandShape::Bell, 3500.0f, 0.0f, 1.0f},
                                   {true, BandShape::HighShelf, 9000.0f, 0.0f, 1.0f}}};
    PlushenStereo stereo = PlushenStereo::LeftRight;
    float link = 1.0f;          // 0..1
    float balance = 0.0f;       // -1..1
    PlushenResolution resolution = PlushenResolution::Normal;
    float mix = 1.0f;           // 0..1
    float trim_db = 0.0f;       // -24..24
    bool delta = false;         // output what is removed

    bool operator==(const PlushenParams&) const = default;
    // Detection sensitivity in dB at a frequency.
    float sensitivity(float hz) const;
    // The slot summary, e.g. "Soft · depth 5.0".
    std::string detail() const;
};

// Analysis frame length, which is also the latency: 1024, 2048 or 4096,
// doubled above 64 kHz.
std::size_t frame_length(PlushenResolution r, std::uint32_t sample_rate);

inline constexpr std::size_t POINTS = 512;  // analysis points, 48 per octave from 20 Hz

// What a running suppressor shows its editor.
struct View {
    std::array<float, POINTS> spectrum_db{};
    std::array<float, POINTS> cut_db{};
    std::uint32_t points = 0;
};
// The latest view published under a key (the insert's id), if any.
std::optional<View> view(std::uint64_t key);

class PlushenState {
public:
    static constexpr std::size_t MAX_N = 8192;

    // Plans every frame length's transforms and allocates every buffer
    // (off the audio thread). Throws std::bad_alloc when planning fails.
    static std::unique_ptr<PlushenState> make(std::uint32_t sample_rate);
    ~PlushenState();
    PlushenState(const PlushenState&) = delete;
    PlushenState& operator=(const PlushenState&) = delete;

    // Processes n frames in place; returns (and keeps) the block meter in dB
    // (0 or negative: the deepest current cut). Allocates and waits for nothing.
    float process(const PlushenParams& p, float* left, float* right, std::size_t n);

    std::uint64_t view_key = 0;  // 0: publish nothing
    float meter_db = 0.0f;

private:
    struct Impl;
    explicit PlushenState(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

using Preset = preset_variants::Preset<PlushenParams>;
std::vector<Preset> factory_presets();

void json_write(json::Out& o, const PlushenParams& v);
void json_read(json::In& in, PlushenParams& v);

}  // namespace plushen
