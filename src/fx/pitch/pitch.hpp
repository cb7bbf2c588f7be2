// The pitch shifter and the pitch correction: their settings records with
// the JSON forms, summaries, factory presets and the latency each reports.
// The engines are in fx/pitch/engines.hpp, the running states in
// fx/pitch/state.hpp.
//
// Records, summaries, presets and JSON forms belong to the GUI thread (and
// the threads that read documents) and allocate. The latency functions
// allocate nothing and may run on any thread.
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

namespace fx_pitch {

// The pitch shifter's engines: a splice shifter (lowest latency), a
// pitch-synchronous grain shifter for voices, and a phase vocoder.
enum class PitchQuality : std::uint8_t { Fast, Vocal, High };
inline constexpr std::array<const char*, 3> pitch_quality_names{"Fast", "Vocal", "High"};

enum class Scale : std::uint8_t {
    Chromatic,
    Major,
    Minor,
    HarmonicMinor,
    MelodicMinor,
    PentatonicMajor,
    PentatonicMinor,
    Blues,
    Dorian,
    Phrygian,
    Lydian,
    Mixolydian,
    Locrian,
    WholeTone,
};
inline constexpr std::size_t scale_count = 14;
inline constexpr std::array<const char*, scale_count> scale_names{
    "Chromatic", "Major",  "Minor",    "HarmonicMinor", "MelodicMinor", "PentatonicMajor", "PentatonicMinor",
    "Blues",     "Dorian", "Phrygian", "Lydian",        "Mixolydian",   "Locrian",         "WholeTone"};
inline constexpr std::array<const char*, scale_count> scale_labels{
    "Chromatic", "Major",  "Minor",    "Harmonic minor", "Melodic minor", "Pentatonic major", "Pentatonic minor",
    "Blues",     "Dorian", "Phrygian", "Lydian",         "Mixolydian",    "Locrian",          "Whole tone"};
// The pitch classes a scale allows above its key, one bit per class (bit 0 the key).
std::uint16_t scale_classes(Scale s);

// The voice a pitch correction listens for, by its lowest pitch.
enum class VoiceRange : std::uint8_t { Bass, Low, Mid, High };
inline constexpr std::array<const char*, 4> voice_range_names{"Bass", "Low", "Mid", "High"};
double lowest_hz(VoiceRange r);

struct PitchParams {
    static constexpr const char* json_name = "PitchParams";
    float semitones = 12.0f;  // -24..24 when processing
    float cents = 0.0f;       // -100..100 when processing
    bool formant = false;     // keep formants (Vocal and High)
    PitchQuality quality = PitchQuality::High;
    float mix = 1.0f;  // wet share 0..1
    bool operator==(const PitchParams&) const = default;
    // The slot summary, e.g. "+12 st · High" or "-7 st +9 c · Vocal · formant".
    std::string detail() const;
};

struct TuneParams {
    static constexpr const char* json_name = "TuneParams";
    std::uint8_t key = 0;  // tonic pitch class, C = 0; used modulo 12
    Scale scale = Scale::Chromatic;
    float retune_ms = 20.0f;  // at most 2000 used; 0.5 or less is instant
    float humanize = 0.25f;   // share of the natural pitch movement kept, 0..1
    bool formant = true;
    float mix = 1.0f;
    VoiceRange range = VoiceRange::Low;
    float ref_hz = 440.0f;         // A4, 400..480 when processing
    float threshold_db = -50.0f;   // tracker gate, -80..-20 dBFS when processing
    bool operator==(const TuneParams&) const = default;
    // The slot summary, e.g. "Chromatic · 20 ms" or "A Minor · 80 ms".
    std::string detail() const;
};

// JSON: objects with the keys in member order. Reading takes an object (keys
// in any order, unknown keys skipped, missing keys at the defaults above) or
// an array of up to all the values in member order.
void json_write(json::Out& o, const PitchParams& v);
void json_read(json::In& in, PitchParams& v);
void json_write(json::Out& o, const TuneParams& v);
void json_read(json::In& in, TuneParams& v);

// 128 presets each: sixteen bases in eight variations.
std::vector<fx_presets::Expanded<PitchParams>> pitch_factory_presets();
std::vector<fx_presets::Expanded<TuneParams>> tune_factory_presets();

// The delay of a pitch-shifter quality at a rate, by which its wet and dry
// paths are both late. The first call for a rate measures it on a state
// built for that rate (off the audio thread); later calls look it up.
std::uint64_t pitch_latency(std::uint32_t sample_rate, PitchQuality quality);
// The delay of a pitch correction listening for a voice range.
std::uint64_t tune_latency(std::uint32_t sample_rate, VoiceRange range);

}  // namespace fx_pitch
