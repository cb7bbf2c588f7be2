// The list of sounds an instrument editor's library bar and browser show:
// read-only factory sounds followed by the user's saved sounds.
//
// GUI thread only; allocates.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace patchlib {

struct Entry {
    std::string key;       // "Factory/<name>" or "<category>/<name>"
    std::string category;
    std::string name;
    std::string detail;    // one-line description
    std::optional<std::string> file;  // the saved sound's file; none for factory sounds
    std::string tag;       // a short mark shown beside the name ("MINE" for a user's own kit); empty for none
    bool operator==(const Entry&) const = default;
};

struct Lib {
    std::vector<Entry> entries;
    std::vector<std::string> categories;
    std::string kind;  // names the preset folder and the favourites
};

}  // namespace patchlib
