// The tape machine: a saturating record stage, a head bump and high
// roll-off set by the tape speed, wow and flutter as a moving delay,
// optional hiss, and a dry/wet mix with output gain.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The running state is made
// off the audio thread (`make` or the constructor allocates everything); its
// `process` runs on the audio thread and allocates, locks and blocks on
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/common/master.hpp"
#include "fx/common/preset_variants.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace fx_master {

enum class TapeSpeed : std::uint8_t { Slow, Medium, Fast };
inline constexpr std::array<const char*, 3> tape_speed_names{"Slow", "Medium", "Fast"};
// As the editor labels them.
inline constexpr std::array<const char*, 3> tape_speed_labels{"7.5 ips", "15 ips", "30 ips"};

struct TapeParams {
    static constexpr const char* json_name = "TapeParams";
    TapeSpeed speed = TapeSpeed::Medium;
    float drive_db = 6.0f;
    float bias = 0.3f;     // 0..1
    float bump = 1.0f;     // 0..2
    float wow = 0.15f;     // 0..1
    float flutter = 0.1f;  // 0..1
    float hiss = 0.0f;     // 0..1
    float out_db = 0.0f;   // -18..18
    float mix = 1.0f;      // 0..1
    bool operator==(const TapeParams&) const = default;
    // The slot summary, e.g. "15 ips · +6 dB drive".
    std::string detail() const;
};

struct TapeState {
    static constexpr std::size_t LINE = 4096;
    std::array<std::vector<float>, 2> wet, dry;  // LINE each
    std::size_t write = 0;
    // Per channel: head bump, 18 Hz high-pass, low-pass at F, low-pass at 1.4 F.
    std::array<std::array<Bq, 4>, 2> sections{};
    std::array<Bq, 2> hiss_hp{};
    double fs = 48000.0;
    std::uint8_t designed_speed = 3;  // none yet
    int designed_bump = 0;            // hundredths
    double wow_phase = 0.0, flutter_phase = 0.0;
    double drift = 0.0, target = 0.0;
    std::uint64_t counter = 0;
    std::uint32_t random = 22222;

    // Allocates the lines (off the audio thread).
    static TapeState make(std::uint32_t sample_rate);
    void process(const TapeParams& p, float* left, float* right, std::size_t n);

private:
    double next_noise();
};

// The tape's nominal delay in samples, by which wet and dry are both late:
// 4 ms, rounded to a whole sample.
std::uint64_t tape_delay(std::uint32_t sample_rate);

using TapePreset = preset_variants::Preset<TapeParams>;
std::vector<TapePreset> tape_factory_presets();

void json_write(json::Out& o, const TapeParams& v);
void json_read(json::In& in, TapeParams& v);

}  // namespace fx_master
