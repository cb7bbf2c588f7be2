// Edits of an emulated instrument's settings (a library emulator's record,
// kind "Gear", or a Virus track's, kind "Kestrin") and of an external
// hardware instrument's: a new ROM with bank and program 0 after an import,
// and a whole settings object from the editor pages, previewed while a
// gesture lasts and committed when it ends.
//
// GUI thread only (changes the open project).
#pragma once

#include <cstdint>
#include <string>

namespace json {
struct Value;
}

namespace app {

class Session;

// Gives track `track` the ROM at `path` with bank and program 0, as one undo
// step, when its instrument is the emulator of import target `target` (0-4
// the library emulators by their kind number, 5 and 6 the Virus). False,
// and nothing changed, for a missing track or an instrument of another kind.
bool set_emulator_rom(Session& s, std::uint64_t track, std::uint8_t target, const std::string& path);

// Replaces the settings of the track's emulated instrument (kind "Gear" or
// "Kestrin"); one undo step when `commit`, else a preview the next commit
// keeps. False when the track holds no such instrument or nothing changed.
bool set_emulator_settings(Session& s, std::uint64_t track, const json::Value& settings, bool commit);
// The same for the track's external hardware instrument (kind "External").
bool set_external_settings(Session& s, std::uint64_t track, const json::Value& settings, bool commit);
// The same for the track's hosted plug-in instrument (kind "AudioUnit"): its
// saved reference, with the plug-in's state taken when an edit ended.
bool set_hosted_settings(Session& s, std::uint64_t track, const json::Value& settings, bool commit);

}  // namespace app
