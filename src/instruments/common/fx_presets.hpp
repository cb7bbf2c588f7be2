// The preset library of each insert effect kind: the factory presets built
// in, and the user's presets, one JSON file per preset in a folder per kind
// with one subfolder per category, cached and listed for the preset bar.
//
// The editors' library bars, browsers and save dialogs call it on the GUI
// thread, but any thread other than the audio thread may: the cached lists
// are guarded by their own locks. Allocates and reads or writes files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fx/insert.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace fx_presets {

struct FxPreset {
    static constexpr const char* json_name = "FxPreset";
    std::string name;
    std::string cat;
    insert::Fx fx;
    bool operator==(const FxPreset&) const = default;
};
// {"name", "cat", "fx"}; reading takes the keys in any order ("name" and
// "cat" empty when missing, "fx" required) or the array of the three.
void json_write(json::Out& o, const FxPreset& v);
void json_read(json::In& in, FxPreset& v);

// A preset as the library holds it. The key of a user preset is its
// category folder, "/" and its file name without ".json"; of a factory
// preset "factory/", the category, "/" and the name.
struct Saved {
    std::string key;
    std::string path;  // empty for a factory preset
    FxPreset preset;
};
using List = std::shared_ptr<const std::vector<Saved>>;

// The kind text of an effect's display name: "Effects/" and the name, made
// once and kept for the life of the process (the same storage every call).
const std::string& kind(std::string_view display_name);

// The user presets of the kind, sorted by name (case-blind), and the
// generation of the list, which moves only when the content read from the
// folder changes. The folder is read again when the list is 2 seconds old.
std::pair<List, std::uint64_t> list(const std::string& kind);
// Makes the next `list` read the folder.
void refresh(const std::string& kind);
// The preset with exactly this key: a user preset first, then a factory one.
std::optional<Saved> find(const std::string& kind, std::string_view key);
// The kind's factory presets, in their order.
std::vector<Saved> factory(const std::string& kind);

// A new key, or the reason there is none.
struct Result {
    std::string key;
    std::string error;  // empty on success
    explicit operator bool() const { return error.empty(); }
};
// Writes the preset into the kind's folder, in its category's subfolder
// ("Other" for a blank category), through a temporary file that replaces the
// final name; returns its key or the file system's message.
Result save(const std::string& kind, const FxPreset& preset);
// Stores the preset under a new name and category, removing the old file
// (and its folder when that is left empty) and moving a favourite mark.
Result rename(const std::string& kind, std::string_view old_key, std::string_view name, std::string_view cat);

// The favourite keys of the kind ("favourites.txt" in its folder), in file order.
std::vector<std::string> favourites(const std::string& kind);
// Adds the key to the favourites or removes it; the file system's message on failure.
std::optional<std::string> toggle_favourite(const std::string& kind, std::string_view key);

// The library view the preset bar lists: user presets, then factory ones.
struct Entry {
    std::string key, cat, name, detail;
    std::optional<std::string> path;  // user presets only
};
struct Lib {
    std::vector<Entry> entries;
    std::vector<std::string> categories;
    std::string kind;
};
std::shared_ptr<const Lib> library(const std::string& kind);

}  // namespace fx_presets
