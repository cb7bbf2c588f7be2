// The emulated synthesizers played through a library of their own (the
// Quillon, Tarn Fell 2x, KD-7521, Pelloria and Starwell II): their kinds, a
// patch as the SysEx messages that make it, and the saved record of such a
// track, read from the settings the Gear kind keeps and written back whole.
//
// Any thread; the readers allocate (never on the audio thread).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {
struct Value;
}

namespace gear {

enum class Gear : std::uint8_t { Quillon = 0, Tarnfell = 1, Kd7521 = 2, Pelloria = 3, Starwell = 4 };
inline constexpr std::size_t GEAR_COUNT = 5;

struct GearInfo {
    const char* json_name;  // "Kd7521"
    const char* shown;      // "KD-7521"
    const char* library;    // "libqx_kd7521.so"
    const char* rom_kind;   // what its ROM must be, after "Not "
    // Seconds a sampling run lets the machine play before its first note
    // (its firmware starts that slowly); 0: the usual half second.
    float lead_in = 0;
};

inline constexpr std::array<GearInfo, GEAR_COUNT> GEARS{{
    {"Quillon", "Quillon", "libqx_quillon.so", "a microQ operating system (.mid OS update, or a .bin flash dump)"},
    {"Tarnfell", "Tarn Fell 2x", "libqx_tarnfell.so", "a Nord Lead 2x ROM dump (.bin)"},
    {"Kd7521", "KD-7521", "libqx_kd7521.so",
     "a JP-8000 flash image, Roland's eight JP-8000 OS update .mid files, or a JP-8080 flash dump (.bin)"},
    {"Pelloria", "Pelloria", "libqx_pelloria.so",
     "a Microwave II/XT ROM: one 256 KB .bin, or both 128 KB EPROM halves in one folder"},
    {"Starwell", "Starwell II", "libqx_starwell.so",
     "the Zorerodov II keyboard's OS ROM (one 1 MB .bin, OS 2.0)", 11.0f},
}};

inline const GearInfo& info(Gear g) { return GEARS[static_cast<std::size_t>(g)]; }
std::optional<Gear> gear_named(std::string_view json_name);

// One patch: sent in order, its messages put the machine into the sound.
struct Patch {
    std::string name;
    std::vector<std::vector<std::uint8_t>> sysex;
    bool operator==(const Patch&) const = default;
};

struct Edit {
    std::uint16_t index = 0;
    std::uint8_t value = 0;
    bool operator==(const Edit&) const = default;
};

struct GearParams {
    Gear gear = Gear::Quillon;
    std::string rom;
    std::vector<std::string> files;
    std::uint32_t bank = 0;
    std::uint32_t program = 0;
    float gain_db = 0.0f;
    std::vector<Edit> edits;
    std::string user;
    std::optional<Patch> base;
    bool operator==(const GearParams&) const = default;

    // "<kind>|<rom>|<files joined by |>": records with equal keys share a
    // patch list, and a change of key restarts the machine.
    std::string lib_key() const;
};

// The record held in the settings object; a plain sentence when a field is
// not what it must be. The kind is its name, or an object holding only the
// name (value null); older files give its number in the list of machines.
struct ReadResult {
    std::optional<GearParams> params;
    std::string error;
};
ReadResult read_params(const json::Value& settings);

// The record as it is written: every key, in the order gear, rom, files,
// bank, program, gain_db, edits, user, base (null when there is none); the
// kind by its name, a patch as {"name", "sysex"}.
json::Value to_value(const GearParams& p);

}  // namespace gear
