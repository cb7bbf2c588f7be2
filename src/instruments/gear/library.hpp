// The emulator libraries: finding the shared library of a kind, opening it
// and binding its C functions into a table that lives until the process ends,
// and deciding whether a ROM file can be used by asking that library. Both
// outcomes, failures included, are kept for the life of the process (a ROM's
// until a file is written at its path: `forget_rom`).
//
// Any thread but the audio thread: `load` and `rom_ok` block on their lock
// and, on a first call, on the file system and the dynamic loader (`loaded`
// never waits). The audio thread only calls through a `Lib` reference
// handed to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "instruments/gear/record.hpp"

// A running machine, the library's own: the type of its C interface, so
// that the functions bound from it keep their exact type.
struct Emu;

namespace gear {

using ::Emu;

struct PresetFns {
    void* (*open)(const char* rom) = nullptr;
    void (*close)(void* table) = nullptr;
    std::uint32_t (*banks)(void* table) = nullptr;
    std::uint32_t (*count)(void* table, std::uint32_t bank) = nullptr;
    std::uint32_t (*messages)(void* table, std::uint32_t bank, std::uint32_t preset) = nullptr;
    std::size_t (*message)(void* table, std::uint32_t bank, std::uint32_t preset, std::uint32_t index,
                           std::uint8_t* dest, std::size_t capacity) = nullptr;
};

// The Starwell's panel functions act on the one machine of its process: no handle.
struct PanelFns {
    bool (*ready)() = nullptr;
    bool (*screen)(char* dest80) = nullptr;  // the two 40-character lines; true once the machine is up
    void (*button)(std::uint32_t index, int down) = nullptr;
    void (*encoder)(std::uint32_t index, int delta) = nullptr;
    void (*leds)(std::uint8_t* dest17) = nullptr;
};

// The function table of one library.
struct Lib {
    Emu* (*create)(const char* rom, char* err, std::size_t capacity, float rate) = nullptr;
    void (*destroy)(Emu* h) = nullptr;
    bool (*rom_valid)(const char* rom) = nullptr;
    void (*midi)(Emu* h, int status, int d1, int d2, std::uint32_t offset) = nullptr;
    void (*sysex)(Emu* h, const std::uint8_t* bytes, std::size_t n) = nullptr;
    void (*process)(Emu* h, float* left, float* right, std::uint32_t frames, float tempo) = nullptr;
    std::size_t (*take_sysex)(Emu* h, std::uint8_t* dest, std::size_t capacity) = nullptr;
    bool has_presets = false;
    PresetFns presets;  // the KD-7521 only
    // The KD-7521 only; answers 1 when it wrote the image, anything else when not.
    int (*rom_from_midi)(const char* const* paths, int count, const char* out) = nullptr;
    bool has_panel = false;
    PanelFns panel;  // the Starwell only
};

// A library's table, or the plain sentence telling why there is none.
using LoadResult = std::variant<const Lib*, std::string>;
// Empty on success.
using RomCheck = std::string;

LoadResult load(Gear kind);
// The kind's library when an earlier `load` bound it, without waiting: none
// while it has not been loaded, failed to load, or another thread loads one.
// For the GUI thread.
const Lib* loaded(Gear kind);
RomCheck rom_ok(Gear kind, const std::string& rom);
// Drops the answer about `rom` (a file was written there).
void forget_rom(Gear kind, const std::string& rom);

// Where a kind's library is looked for, first first: the program's folder D
// joined with "../lib/tundrel-studio-pro", D itself and D's parent (none
// when D is the root folder). Folders that do not exist are left out.
std::vector<std::string> candidate_paths(Gear kind, const std::string& program_path);

// One load from the given program path, without the process-wide memory
// (`load` is this, once per kind, from the running program's path).
LoadResult load_from(Gear kind, const std::string& program_path);

// The program path `load` looks beside; the running program's own unless a
// tool or test run from elsewhere names another before the first load.
void use_program_path(std::string path);

// Builds the KD-7521's flash image at `out` from the JP-8000 OS update's
// Standard MIDI Files through the library `lib` (or the bound KD-7521 library).
// Empty on success, else the sentence to show; paths holding a NUL byte are
// left out. Blocks until the library has finished.
std::string kd_rom_from_midi(const LoadResult& lib, const std::vector<std::string>& paths, const std::string& out);
std::string kd_rom_from_midi(const std::vector<std::string>& paths, const std::string& out);

// The Starwell's flash file: $HOME/Music/Tundrel Studio Pro/Starwell/programs.flash
// (relative to the current folder when HOME is not set).
std::string starwell_programs_file();
// A flash file an earlier version left in the data folder
// ($XDG_DATA_HOME/tundrel-studio-pro/Starwell, else ~/.local/share/…) moves to
// `starwell_programs_file` when none is there yet, so its programs are kept.
// True when it moved (or, across file systems, was copied).
bool move_earlier_starwell_flash();

}  // namespace gear
