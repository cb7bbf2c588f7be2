// Briskbeat's factory kits: sixteen genres, four grooves per genre and eight
// sound characters per groove, 512 kits in all. None is stored: each is
// computed from its genre's kit, bus settings and groove, a groove flavour,
// a character word and a seeded random pass, the same on every run and every
// machine. The list is built on first use and then only read.
//
// GUI thread (the kit browser and new tracks); the first use builds the list
// and allocates. Never on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/briskbeat/params.hpp"

namespace briskbeat_presets {

// One factory kit: its shown name ("Warm Boom"), the kit itself (its
// `preset` holds the key "808/Warm Boom") and its genre.
struct Preset {
    std::string name;
    briskbeat::BriskParams params;
    const char* genre = "";
};

// The 512 kits by genre, groove and word. Built by the first call (other
// threads wait for it), then shared read-only.
const std::vector<Preset>& presets();

// The factory kit a key names; none when no kit has that key.
const Preset* find(std::string_view key);

// The kit a new Briskbeat track starts from: "909/Punchy Floor", or the
// starting record when the list has no such kit.
briskbeat::BriskParams new_track_kit();

// The kit builders: sixteen pads each.
std::vector<briskbeat::Pad> base_kit();
std::vector<briskbeat::Pad> kit_808();
std::vector<briskbeat::Pad> kit_909();
std::vector<briskbeat::Pad> kit_techno();
std::vector<briskbeat::Pad> kit_house();
std::vector<briskbeat::Pad> kit_trap();
std::vector<briskbeat::Pad> kit_hiphop();
std::vector<briskbeat::Pad> kit_electro();
std::vector<briskbeat::Pad> kit_minimal();
std::vector<briskbeat::Pad> kit_industrial();
std::vector<briskbeat::Pad> kit_lofi();
std::vector<briskbeat::Pad> kit_synthwave();
std::vector<briskbeat::Pad> kit_breaks();
std::vector<briskbeat::Pad> kit_glitch();
std::vector<briskbeat::Pad> kit_world();
std::vector<briskbeat::Pad> kit_exp();
std::vector<briskbeat::Pad> kit_cine();

// The genres' master-bus (and for some, sequence) settings.
void bus_808(briskbeat::BriskParams& p);
void bus_909(briskbeat::BriskParams& p);
void bus_techno(briskbeat::BriskParams& p);
void bus_house(briskbeat::BriskParams& p);
void bus_trap(briskbeat::BriskParams& p);
void bus_hiphop(briskbeat::BriskParams& p);
void bus_electro(briskbeat::BriskParams& p);
void bus_minimal(briskbeat::BriskParams& p);
void bus_industrial(briskbeat::BriskParams& p);
void bus_lofi(briskbeat::BriskParams& p);
void bus_synthwave(briskbeat::BriskParams& p);
void bus_breaks(briskbeat::BriskParams& p);
void bus_glitch(briskbeat::BriskParams& p);
void bus_world(briskbeat::BriskParams& p);
void bus_exp(briskbeat::BriskParams& p);
void bus_cine(briskbeat::BriskParams& p);

// One lane of a groove: the lane (below 16) and its steps, one character
// each: "X" accented, "x" on, "o" on at 50 %, "r" two hits, "t" three hits,
// anything else off. The text's length is the lane's length (1 to 32).
struct LanePattern {
    std::size_t lane;
    std::string_view text;
};

// Empties every lane (32 steps off, length 16), then writes the given lanes.
void groove(briskbeat::BriskParams& p, std::span<const LanePattern> lanes);

// The random source of the kit builder: 32-bit xorshift (13, 17, 5), each
// draw from -1 to just below 1 with 24 bits.
struct Xorshift {
    std::uint32_t s;
    float operator()() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    }
};
using Random = std::function<float()>;

// The treatment of groove index 0 to 3 (the same in every genre).
void flavour(int groove_index, briskbeat::BriskParams& p, const Random& next);

// The sound character of a word; then master punch and tape are kept within
// 0..1 and swing within 0..0.6, whatever the word.
void word(std::string_view w, briskbeat::BriskParams& p);

}  // namespace briskbeat_presets
