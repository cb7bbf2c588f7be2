// The user's own patches of every emulated synthesizer: one JSON file per
// patch in a category folder under the kind's preset folder, a cached list
// of them per kind (scanned at most every two seconds, with a version that
// changes only when the content did), lookup by key, save, rename or move,
// and delete.
//
// GUI thread; file work is synchronous. A patch file that cannot be read is
// left out of the list.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "instruments/gear/record.hpp"

namespace emu_lib {

struct UserPatch {
    std::string name;
    std::string cat;
    std::string from;
    std::uint32_t bank = 0;
    std::uint32_t program = 0;
    std::vector<std::vector<std::uint8_t>> sysex;
    std::vector<gear::Edit> edits;
    bool operator==(const UserPatch&) const = default;
};

struct Saved {
    std::string key;  // "u/<category>/<stem>"
    std::string path;
    UserPatch patch;
};

using List = std::shared_ptr<const std::vector<Saved>>;

std::pair<List, std::uint64_t> list(const std::string& kind);
void refresh(const std::string& kind);
std::optional<Saved> find(const std::string& kind, const std::string& key);
// The new key, or the error.
std::variant<std::string, std::string> save(const std::string& kind, const UserPatch& patch);
std::variant<std::string, std::string> rename(const std::string& kind, const std::string& key,
                                              const std::string& name, const std::string& cat);
void remove(const std::string& kind, const std::string& path);
void remove_empty_dir(const std::optional<std::string>& folder);

// The file form of a patch, and its reading (none for a file that is not one).
std::string to_json(const UserPatch& p);
std::optional<UserPatch> from_json(const std::string& text);

}  // namespace emu_lib
