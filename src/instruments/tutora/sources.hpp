// The folders of recordings the user has built Tutora instruments from,
// kept in the per-user data folder. An instrument built from a folder
// outside the library plays its recordings where they lie; only a folder on
// this list, named by the instrument's own default path, may be read from
// by an instrument in "My Instruments" besides the library itself.
//
// Any thread but the audio thread may call these: they allocate and block on
// the file system. Writers in one process are serialised by a lock; the file
// is replaced whole (through a ".tmp" name and a move), so a reader sees the
// old list or the new one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tutora {

// <data folder>/tutora-sources.json, the data folder being
// $XDG_DATA_HOME/tundrel-studio-pro when that is an absolute path, else
// <home>/.local/share/tundrel-studio-pro.
std::filesystem::path sources_file();

// The recorded folders, canonical, in the order they were first recorded. A
// missing, unreadable or damaged file gives an empty list.
std::vector<std::filesystem::path> recorded_sources();

// Adds the folder (canonicalised; links and ".." resolved) to the list when
// it is not on it yet. Empty on success, else a sentence saying why the list
// could not be saved; the list on disk is then left as it was.
std::string record_source(const std::filesystem::path& folder);

// The folder of the Tutora library that built instruments are written to.
std::filesystem::path my_instruments();

}  // namespace tutora
