// The Nebulo algorithmic reverb's settings record (an insert kind's settings
// and the reverb section of the built-in instruments), its JSON forms and the
// factory presets. The running reverb is in fx/space/nebulo_state.hpp.
//
// GUI thread (and the threads that read documents and presets); allocates.
// The engine reads a copy of the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace json {
class Out;
class In;
struct Value;
}  // namespace json

namespace nebulo {

// The reverb kinds, written in files by name.
enum class Mode : std::uint8_t { Room = 0, Hall = 1, Plate = 2, Spring = 3, Cloud = 4, Bloom = 5, Shimmer = 6, Swell = 7 };

inline constexpr std::size_t mode_count = 8;
inline constexpr std::array<const char*, mode_count> mode_names{"Room",  "Hall",  "Plate",   "Spring",
                                                                "Cloud", "Bloom", "Shimmer", "Swell"};

// Members in written order; the initial values are the record's defaults and
// fill every key a stored record lacks. Values are stored unclamped.
struct Nebulo {
    static constexpr const char* json_name = "Nebulo";
    bool on = false;
    Mode mode = Mode::Hall;
    float mix = 0.3f;         // wet share
    float decay = 3.5f;       // seconds
    float size = 0.6f;        // 0..1
    float predelay = 0.02f;   // seconds
    float tone = 0.6f;        // brightness 0..1
    float low_cut = 120.0f;   // Hz
    float modulation = 0.4f;  // 0..1
    float shimmer = 0.5f;     // shimmer (or bloom) amount 0..1
    float interval = 12.0f;   // shimmer interval in semitones
    bool freeze = false;
    bool operator==(const Nebulo&) const = default;
};

// JSON: an object with all twelve keys in member order. Reading takes an
// object (any order, missing keys take the defaults, unknown keys skipped,
// repeated keys refused) or an array of the values in member order.
void json_write(json::Out& o, const Nebulo& v);
void json_read(json::In& in, Nebulo& v);
// Reads one record at the reader's position (the same as json_read).
void read_nebulo_record(json::In& in, Nebulo& v);

// The same forms in an untyped value tree. Reading gives the error text
// (empty on success) and leaves `out` unchanged on failure.
json::Value to_value(const Nebulo& v);
std::string from_value(const json::Value& v, Nebulo& out);
// The same reading without an error text and without allocating (for the
// audio thread); false, with `out` unchanged, where from_value would fail.
bool read_value_quiet(const json::Value& v, Nebulo& out);

// A factory preset of the insert kind.
struct Preset {
    std::string category;
    std::string name;
    Nebulo settings;
};
// Sixteen base presets, each in eight variations (the bare name first).
std::vector<Preset> factory_presets();

}  // namespace nebulo
