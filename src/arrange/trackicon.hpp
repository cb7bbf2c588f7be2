// The icon kind of a track header and mixer strip.
//
// GUI thread (track headers, mixer strips and the file form); the names and
// shapes allocate nothing, the file form allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace json {
class Out;
class In;
}  // namespace json

namespace trackicon {

// Kinds in file order. A track without a stored kind shows one chosen from
// its instrument.
enum class TrackIcon : std::uint8_t {
    Note,
    Wave,
    Keys,
    Synth,
    Drums,
    Pads,
    Bass,
    Guitar,
    Mic,
    Strings,
    Brass,
    Pad,
    Organ,
    Sampler,
    Fx,
    Bus,     // mixer bus strips only
    Master,  // the master strip only
};

inline constexpr std::size_t kind_count = 17;

// The names written to the project file, in declaration order.
inline constexpr std::array<const char*, kind_count> names{
    "Note", "Wave",    "Keys", "Synth", "Drums", "Pads",    "Bass", "Guitar", "Mic",
    "Strings", "Brass", "Pad", "Organ", "Sampler", "Fx", "Bus", "Master"};

// The names shown to the user.
inline constexpr std::array<const char*, kind_count> display_names{
    "Instrument", "Audio", "Piano", "Synth",   "Drum kit", "Drum pads", "Bass", "Guitar", "Vocals",
    "Strings", "Brass and wind", "Pad", "Organ", "Sampler", "Effects", "Bus", "Master"};

// File name of a kind; "" for a value outside the enumeration.
const char* file_name(TrackIcon k);
// Display name of a kind; "" for a value outside the enumeration.
const char* display_name(TrackIcon k);
// Whether the user may choose the kind for a track (all but Bus and Master).
bool pickable(TrackIcon k);

// The kind of that file name ("Pads"); none for a name that is no kind.
// Each instrument kind names the icon its tracks show while they store none
// (`model::automatic_icon`).
std::optional<TrackIcon> named(std::string_view file_name);

// Design-grid points (10 by 10 units, centred on the icon) of the pictograms
// drawn from curves.
struct Point {
    float x = 0.0f, y = 0.0f;
};
// The three wave lines of the Pad icon, 25 points each.
std::array<std::array<Point, 25>, 3> pad_waves();
// The Mic icon's arc: 11 points around `centre` with scale `s`, left to
// right through the bottom.
std::array<Point, 11> mic_arc(Point centre, float s);

// Written as the file name ("Pads"); read from the name or {"Pads": null}.
void json_write(json::Out& o, const TrackIcon& v);
void json_read(json::In& in, TrackIcon& v);

}  // namespace trackicon
