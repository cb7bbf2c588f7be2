// Insert slots of a channel and the settings of the effect each one holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/tagged.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace insert {

// The effect kinds, by the name written in files, in declaration order (the
// order an unknown-kind error lists them in).
inline constexpr std::size_t kind_count = 24;
inline constexpr std::array<const char*, kind_count> kind_names{
    "Echo",      "Space",  "Phaser", "Flanger",   "Chorus", "Ensemble", "Rotary",  "Crusher",
    "Amp",       "Pitch",  "Tune",   "Eq",        "Comp",   "Multiband", "Limiter", "Tape",
    "AudioUnit", "Passive", "Nebulo", "Opto",     "Plushen", "Gain",    "Tuner",   "Glimmerloom",
};

// Position of a kind name in `kind_names`, or none for a name that is not a kind.
std::optional<std::size_t> kind_index(std::string_view name);

// The settings of one insert effect: its kind name and that kind's settings
// record, kept as read until the effect's own code reads it.
struct Fx {
    json::Tagged data;
    const std::string& kind() const { return data.kind; }
    bool operator==(const Fx&) const = default;
};

struct Insert {
    static constexpr const char* json_name = "Insert";
    std::uint64_t id = 0;
    bool on = true;
    Fx fx;
    std::string preset;  // empty when no preset is loaded
    bool operator==(const Insert&) const = default;
};

// Writes {"Kind": settings}.
void json_write(json::Out& o, const Fx& v);
// Reads {"Kind": settings}: the kind must be one of `kind_names` and carry a
// record (an object or an array); a bare kind name or a second member fails.
void json_read(json::In& in, Fx& v);
// Writes {"id", "on", "fx", "preset"}, leaving "preset" out when empty.
void json_write(json::Out& o, const Insert& v);
// Reads an insert slot: "id", "on" and "fx" are required, "preset" defaults to empty.
void json_read(json::In& in, Insert& v);

}  // namespace insert
