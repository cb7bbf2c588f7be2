// The emulated machines of the track menus, each with the emulator its ROM
// import window is aimed at: the table the tests of every way a machine track
// is added walk.
//
// Test thread only; constants.
#pragma once

#include <array>
#include <utility>

#include "kestrin/rom_import.hpp"

namespace rom_targets {

inline constexpr std::array<std::pair<const char*, rom_import::Target>, 7> MACHINES{{
    {"Kestrin", rom_import::Target::Kestrin},
    {"KesTIrin", rom_import::Target::Kestirin},
    {"Quillon", rom_import::Target::Quillon},
    {"Tarn Fell 2x", rom_import::Target::Tarnfell},
    {"KD-7521", rom_import::Target::Kd7521},
    {"Pelloria", rom_import::Target::Pelloria},
    {"Starwell II", rom_import::Target::Starwell},
}};

}  // namespace rom_targets
