// The emulated hardware synthesizers, the one list of them: each machine
// played by an emulator kind of the registry (`kind.hpp`: Kestrin, which
// hosts two machines, and Gear, which hosts the others by the "gear" member of
// its record), the names it is shown and saved under, and its place in the
// menu of new tracks. A new machine of an existing emulator is added here.
//
// Any thread; constants. `machine_record` allocates (the GUI thread).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <utility>

#include "instruments/hosted/kind.hpp"

namespace instrument {

struct Instrument;

struct Machine {
    const InstrumentKind* kind;  // the emulator kind that plays it
    const char* model;           // shown, and names new tracks ("Tarn Fell 2x")
    const char* hardware;        // the synthesizer it emulates, shown in the menu
    // The record's "gear" member naming it ("Tarnfell"); null for a
    // machine its kind plays without naming it.
    const char* file_name;
    int menu;  // place in the menu of new tracks, among the kinds' places
};

inline constexpr Machine machines[] = {
    {&kestrin_kind, "Kestrin", "Virus A/B/C", nullptr, 120},
    {&kestrin_kind, "KesTIrin", "Virus TI", nullptr, 130},
    {&gear_kind, "Quillon", "Waldorf microQ", "Quillon", 140},
    {&gear_kind, "Tarn Fell 2x", "Clavia Nord Lead 2x", "Tarnfell", 150},
    {&gear_kind, "KD-7521", "Roland JP-8000 / JP-8080", "Kd7521", 160},
    {&gear_kind, "Pelloria", "Waldorf Microwave II / XT", "Pelloria", 170},
    {&gear_kind, "Starwell II", "Novation Zorerodov II", "Starwell", 180},
};

// The machines of the Gear kind, numbered as its records' numeric "gear"
// member counts them (their order in the list).
std::span<const Machine* const> gear_machines();

// The menu's labels of a machine: "Quillon · Waldorf microQ emulation" and
// "Add Quillon (Waldorf microQ emulation)".
std::string machine_short_label(const Machine& m);
std::string machine_long_label(const Machine& m);

// The record a new track of the machine starts from: its kind, the machine
// named where the kind hosts several, and no ROM chosen yet.
Instrument machine_record(const Machine& m);
// Puts the ROM path into a machine's record ("rom").
void set_machine_rom(Instrument& inst, const std::string& rom);
// The machine's key in lower case: its library file name ("quillon",
// "kd7521"…), else its model ("kestrin", "kestirin").
std::string machine_key(const Machine& m);

// The search for a usable ROM of a machine in the user's folders: the
// library emulators' own, and the one installed at start by the emulators
// built outside this area; a path, or empty for none.
using MachineRomFinder = std::string (*)(const Machine& m);
void set_machine_rom_finder(MachineRomFinder finder);
// The ROM a new track of the machine starts with; empty when none was found.
// Reads the disk (the GUI thread).
std::string machine_rom(const Machine& m);
// The same for a library emulator whose ROM the settings may remember: the
// path `kept` holds under the machine's key (`machine_key`) while its library
// accepts it, else the first usable one of its folders, which is handed to
// `remember` with the key. Other machines: `machine_rom`.
std::string machine_rom(const Machine& m, std::span<const std::pair<std::string, std::string>> kept,
                        const std::function<void(const std::string& key, const std::string& path)>& remember);
// Puts the bank files the user's folders hold for a library emulator into
// its record ("files"); a machine of another kind is left as it is. Reads
// the disk, and may run the emulator once to read its own banks (the GUI
// thread).
void set_machine_banks(Instrument& inst, const Machine& m);

}  // namespace instrument
