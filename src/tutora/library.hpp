// The Tutora library: a folder tree in the user's music folder holding SFZ
// instruments (with their samples beside them) and SoundFont files, scanned
// into a shared list of entries that stays cached until the next rescan.
//
// Any thread but the audio thread (the GUI thread, preset look-ups); the
// cached list is guarded by its lock and a list handed out is never changed.
// Scanning allocates and reads folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "soundfont/sf2.hpp"

namespace tutora_ui {

// The user's music folder: the "XDG_MUSIC_DIR" line of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when that is unset), else
// <home>/Music, the home folder being presets::home().
std::filesystem::path music_dir();

// The text after the last "." of a file name; empty when there is none
// (no ".", or only a leading one as in ".wav", or the name "..").
std::string file_extension(const std::string& name);

// <music folder>/Tundrel Studio Pro/Tutora. Nothing is created.
std::filesystem::path library_dir();

// One instrument file of the library.
struct Entry {
    std::filesystem::path path;
    std::string category;  // first folder below the root, or "Loose files"
    std::string name;      // file name without its last extension
    std::vector<sf2::PresetInfo> presets;  // a SoundFont's presets, by bank then program
};

using Entries = std::shared_ptr<const std::vector<Entry>>;

// The deepest folder level read below the root.
inline constexpr unsigned kDeepest = 7;

// The folders one scan has read, known by their place on the disk (links
// followed): a folder that a link leads to again, from inside itself or from
// elsewhere, is read once, under the first path that reached it, so a loop
// or a fan of links costs no more than the folders there are.
class FoldersRead {
public:
    // True the first time the folder is met; false after, and for a folder
    // that cannot be looked at.
    bool first(const std::filesystem::path& folder);

private:
    std::set<std::pair<unsigned long long, unsigned long long>> seen_;
};

// Appends the files below the folder that `keep` takes, depth first with
// each folder's contents in path order: folders deeper than `deepest` are
// not read, nor a folder this walk has read already (see FoldersRead);
// with `skip_dot`, names beginning with "." are left out; unreadable
// folders and entries are skipped without a word.
void walk_files(const std::filesystem::path& folder, unsigned depth, unsigned deepest, bool skip_dot,
                bool (*keep)(const std::filesystem::path&), std::vector<std::filesystem::path>& found);

// Appends every ".sfz" and ".sf2" file (any case) below the folder, depth
// first with each folder's contents in path order. Names beginning with "."
// are left out; folders deeper than kDeepest are not read, nor a folder
// this walk has read already (see FoldersRead); unreadable folders and
// entries are skipped without a word.
void walk(const std::filesystem::path& folder, unsigned depth, std::vector<std::filesystem::path>& found);

// One entry per found file, in the same order; a SoundFont whose preset
// list cannot be read is listed without presets.
std::vector<Entry> expand_presets(const std::vector<std::filesystem::path>& found, const std::filesystem::path& root);

// The library's entries: the cached list, scanned first when none is held.
// A list handed out stays valid after a rescan.
Entries library();

// Forgets the cached list; the next library() call scans again.
void rescan();

}  // namespace tutora_ui
