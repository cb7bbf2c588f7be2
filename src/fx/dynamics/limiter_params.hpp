// The mastering limiter's settings record, its JSON forms and its factory
// presets. The running limiter is in fx/dynamics/limiter.hpp.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fx/common/preset_expand.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace fx_master {

enum class LimitCharacter : std::uint8_t { Clean, Auto, Smooth, Loud };
inline constexpr std::array<const char*, 4> limit_character_names{"Clean", "Auto", "Smooth", "Loud"};

enum class LimitDither : std::uint8_t { Off, Bits24, Bits16, Bits16Shaped };
inline constexpr std::array<const char*, 4> limit_dither_names{"Off", "Bits24", "Bits16", "Bits16Shaped"};

struct LimiterParams {
    static constexpr const char* json_name = "LimiterParams";
    float gain_db = 0.0f;
    float ceiling_db = -1.0f;
    float release_ms = 120.0f;
    bool true_peak = true;
    float lookahead_ms = 2.0f;
    LimitCharacter character = LimitCharacter::Auto;
    float punch = 0.0f;
    float warmth = 0.0f;
    float glue = 0.0f;
    float tone_db = 0.0f;
    float width = 1.0f;
    float mono_bass_hz = 0.0f;
    float target_lufs = -14.0f;
    std::uint32_t lufs_reset = 0;
    float knee_db = 1.0f;
    float link = 1.0f;
    LimitDither dither = LimitDither::Off;

    bool operator==(const LimiterParams&) const = default;

    // The slot summary, e.g. "+0.0 dB in, ceiling -1.0 dB, Auto".
    std::string detail() const;
};

// JSON: an object with the seventeen keys in member order (a float that is
// not finite is written as null). Reading takes an object by key (unknown
// keys skipped) or an array of up to seventeen values in member order;
// a key left out takes a new limiter's value.
void json_write(json::Out& o, const LimiterParams& v);
void json_read(json::In& in, LimiterParams& v);

// The 128 factory presets: sixteen bases in eight variations each.
std::vector<fx_presets::Expanded<LimiterParams>> limiter_factory_presets();

}  // namespace fx_master
