// Tutora user presets: one settings record per JSON file in a category folder
// of the preset folder, listed through a cache that is read again after two
// seconds; and the loading of whatever the library offers (a user preset, one
// preset of a SoundFont, an SFZ or SoundFont file) into a track's settings.
// GUI thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "instruments/tutora/params.hpp"

namespace tutora_ui {

struct Preset {
    std::string id;        // category "/" name
    std::string category;  // the category folder's name
    std::string name;      // the file name without ".json"
    std::filesystem::path path;
    tutora::TutoraParams params;
};

// <home>/Music/Tundrel Studio Pro/Presets/Tutora.
std::filesystem::path presets_dir();

// A copy of the cached preset list, read again when it is two seconds old or
// older. Unreadable folders and files that hold no settings record are left out.
std::vector<Preset> presets();
// Empties the cache: the next `presets` call reads the folder again.
void presets_refresh();
// Removes a preset file (errors ignored) and empties the cache.
void delete_preset_file(const std::filesystem::path& path);

// Applies a library key to the settings: "preset:" and a preset id loads that
// preset whole; "<file>.sf2#bank:program" one preset of a SoundFont; any other
// text is the path of an instrument file, whose sound settings are kept.
// False only for a preset id no preset has, and then nothing changes.
bool load_key(tutora::TutoraParams& settings, const std::string& key);

}  // namespace tutora_ui
