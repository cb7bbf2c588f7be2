// The BriskKeys sound library: the thirty factory sounds and the user's own
// sounds ("keys" records in files under the "BriskKeys" preset folder, by
// category), listed together for the editor's library bar and browser.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "instruments/keys_params.hpp"
#include "instruments/patchlib.hpp"
#include "instruments/sound_library.hpp"

namespace briskkeys_presets {

// The kind's description for the sound library: "BriskKeys", member "keys",
// the categories offered when saving, the record reader, the factory table
// and the summary; the output level is left out of the edited mark.
sound_library::Kind kind();

// The record as the library holds it, and back (the error text on failure).
json::Value to_value(const briskkeys::BriskKeysParams& p);
std::string from_value(const json::Value& v, briskkeys::BriskKeysParams& out);

// The library in the user's preset folder, made on first use.
sound_library::Library& store();

// Factory sounds then saved sounds, each with its summary.
std::shared_ptr<const patchlib::Lib> library(sound_library::Library& lib = store());
// The sound under `key` ("Factory/<name>" or "<category>/<name>") with its
// "patch" set to the key; none when no sound matches.
std::optional<briskkeys::BriskKeysParams> find(std::string_view key, sound_library::Library& lib = store());
// True when the sound the record was loaded from exists and differs from it
// in any field but the output level.
bool edited(const briskkeys::BriskKeysParams& p, sound_library::Library& lib = store());
// Stores the sound under the library's name rule; its key or the error text.
sound_library::Result save(std::string_view name, std::string_view category, const briskkeys::BriskKeysParams& p,
                           sound_library::Library& lib = store());
// Renames or moves a saved sound, never over another one.
sound_library::Result rename(std::string_view key, std::string_view name, std::string_view category,
                             sound_library::Library& lib = store());
// Removes a saved sound's file (a path the list gave) and its emptied folder.
void remove(const std::string& path, sound_library::Library& lib = store());

}  // namespace briskkeys_presets
