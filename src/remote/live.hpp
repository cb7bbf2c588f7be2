// The live set of a project: a library of patches, each a stack of layers
// that hand a key and velocity zone of the keyboard to one instrument track,
// and setlists that put patches in the order of a show.
//
// Patches, setlists and tracks refer to each other by id only; ids may
// dangle (a deleted track or patch) and are skipped where they are used.
//
// The records are built, edited and written on the GUI thread (and the
// threads that load documents); allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace json {
class Out;
class In;
}  // namespace json

namespace live {

// One layer of a patch. The default is the full-range layer.
struct Layer {
    static constexpr const char* json_name = "Layer";
    std::uint64_t track = 0;   // id of the instrument track played
    std::uint8_t lo = 0;       // lowest key, included
    std::uint8_t hi = 127;     // highest key, included
    std::uint8_t vlo = 1;      // lowest velocity, included
    std::uint8_t vhi = 127;    // highest velocity, included
    std::int8_t transpose = 0; // semitones added to the key
    bool on = true;            // off keeps the layer but silences it
    bool operator==(const Layer&) const = default;
};

struct LivePatch {
    static constexpr const char* json_name = "LivePatch";
    std::uint64_t id = 0;
    std::string name;
    std::array<std::uint8_t, 3> color{};  // red, green, blue
    std::vector<Layer> layers;            // stacking order
    std::optional<double> tempo;          // bpm given to the project when selected
    std::optional<std::uint8_t> program;  // MIDI program number that selects the patch
    std::string note;                     // performance note shown on stage
    std::optional<std::uint8_t> dice;     // quick-sound role that made the patch
    bool operator==(const LivePatch&) const = default;
};

struct Setlist {
    static constexpr const char* json_name = "Setlist";
    std::uint64_t id = 0;
    std::string name;
    std::vector<std::uint64_t> patches;  // show order; an id may repeat
    bool operator==(const Setlist&) const = default;
};

struct LiveSet {
    static constexpr const char* json_name = "LiveSet";
    std::vector<LivePatch> patches;  // library order
    std::vector<Setlist> setlists;   // display order
    std::optional<std::uint64_t> current;  // patch being played
    std::optional<std::uint64_t> setlist;  // setlist in use; none = library order
    std::uint8_t next_cc = 0;  // footswitch controller stepping forward; 0 = unassigned
    std::uint8_t prev_cc = 0;  // footswitch controller stepping back; 0 = unassigned
    std::string genre;         // quick-sound genre; empty = everything

    // The play order as patch ids: the chosen setlist's entries that name an
    // existing patch (repeats kept, possibly none), or, when no existing
    // setlist is chosen, every patch in library order.
    std::vector<std::uint64_t> order() const;

    bool operator==(const LiveSet&) const = default;
};

void json_write(json::Out& o, const Layer& v);
void json_read(json::In& in, Layer& v);
void json_write(json::Out& o, const LivePatch& v);
void json_read(json::In& in, LivePatch& v);
void json_write(json::Out& o, const Setlist& v);
void json_read(json::In& in, Setlist& v);
void json_write(json::Out& o, const LiveSet& v);
void json_read(json::In& in, LiveSet& v);

}  // namespace live
