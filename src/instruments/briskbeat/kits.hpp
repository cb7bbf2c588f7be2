// The Briskbeat kit library: the factory kits and the user's own kits (one
// indented JSON file per kit, <kit folder>/<category>/<name>.json), listed
// for the library bar and browser, loaded by key ("909/Punchy Floor" for a
// factory kit, "user:<category>/<name>" for a user kit), compared with the
// record for the EDITED mark, saved and deleted. GUI thread only; all file
// work is synchronous.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "instruments/briskbeat/params.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/common/patchlib.hpp"

namespace briskbeat_ui {

// The sixteen genres, the first categories of the list.
inline constexpr std::array<const char*, 16> genres{
    "808",   "909",     "Techno",    "House",      "Trap",         "Hip-Hop",          "Electro",      "Minimal",
    "Industrial", "Lo-Fi", "Synthwave", "Breaks & DnB", "Glitch", "World Percussion", "Experimental", "Cinematic"};

// The kit folder: the "Briskbeat" preset folder.
std::string kit_folder();

// The factory kits are passed in (`briskbeat_presets::presets()` in the
// program), keyed by their records' `preset`.

// The list: the factory kits in their order, then the user kits of every
// category folder (folders and files by path; only "*.json" files directly
// inside a category folder), with the genres and then each user category
// not yet named as categories.
patchlib::Lib kit_list(std::span<const briskbeat_presets::Preset> factory, const std::string& folder);

// The kit a key names, made sane, its `preset` set to the key; none when the
// key names no kit, or names a user kit whose file cannot be read or holds
// no kit. A user key never leads outside the kit folder.
std::optional<briskbeat::BriskParams> load_key(std::string_view key, std::span<const briskbeat_presets::Preset> factory,
                                               const std::string& folder);

// True when the record was loaded from a kit that still exists and differs
// from it in any field (a NaN always differs).
bool edited(const briskbeat::BriskParams& record, std::span<const briskbeat_presets::Preset> factory,
            const std::string& folder);

// The kit name the bar shows for a key: the part after the last "/" (of
// the part after "user:" for a user kit).
std::string shown_name(std::string_view key);

// Loads the kit a key names into the record, keeping the record's sequencer
// switch; false (nothing changes) when the key loads nothing.
bool load_into(briskbeat::BriskParams& record, std::string_view key, std::span<const briskbeat_presets::Preset> factory,
               const std::string& folder);

// Saves the record as a user kit under a name and a category (file-safe
// forms of both), creating the folder; on success the record's `preset`
// becomes the kit's key. The status line text either way, and whether it saved.
struct Saved {
    bool ok = false;
    std::string status;
};
Saved save_kit(briskbeat::BriskParams& record, std::string_view name, std::string_view category,
               const std::string& folder);

// Removes a user kit's file; a failure is ignored.
void delete_kit(const std::string& path);

}  // namespace briskbeat_ui
