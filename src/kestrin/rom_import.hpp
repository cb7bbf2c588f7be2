// Importing a ROM for one emulator: the chosen file (or, for the Pelloria, the
// two EPROM halves joined; for the KD-7521, its update files converted) is
// recognised by its SHA-256 digest, refused when it is known to belong
// elsewhere or to be unusable, installed in the emulator's ROM folder (an
// identical file is reused) and kept only when the emulator accepts it.
// Every failure is one sentence for the user and leaves nothing behind.
//
// The GUI thread (reads and writes files, may take a moment).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace rom_import {

// 0-4 the library emulators (as `gear::Gear`), 5 Kestrin (Virus A, B, C and
// TI), 6 KesTIrin (Virus TI, TI2 and Snow).
enum class Target : std::uint8_t { Quillon, Tarnfell, Kd7521, Pelloria, Starwell, Kestrin, Kestirin };
inline constexpr std::size_t TARGETS = 7;

struct TargetInfo {
    const char* emulator;  // "Tarn Fell 2x"
    const char* hardware;  // "Clavia Nord Lead 2x"
    const char* folder;    // "Tarnfell2x"
    const char* needs;     // what the emulator needs
};
const TargetInfo& info(Target t);
bool is_virus(Target t);

struct Known {
    const char* sha256;
    const char* name;
    Target target;
    bool usable;
};
std::span<const Known> known_firmware();

struct Imported {
    std::string path;
    std::string note;
    bool known = false;
    Target target = Target::Quillon;
};
using Result = std::variant<Imported, std::string>;

Result import(Target target, const std::vector<std::string>& paths);
// Empty when the target's emulator accepts the file, else its words.
std::string accepts(Target target, const std::string& path);
std::string sha256(std::span<const std::uint8_t> bytes);
// $TDL_ROM_DIR/<folder>, or $HOME/Music/Tundrel Studio Pro/<folder>/roms.
std::string dest_dir(Target target);
std::string file_name(const std::string& path);

}  // namespace rom_import
