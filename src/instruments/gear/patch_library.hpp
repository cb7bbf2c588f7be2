// What the patch bar and browser of an emulated instrument list: every user
// patch of the kind, then every factory program of the instrument's banks,
// with the categories to filter by; the unique labels that name banks in
// factory keys ("f/<bank label>/<index>"), and their reading back.
//
// GUI thread (the user list comes from the store, which reads files); the
// built lists are shared and never change, kept per kind and bank set under
// one lock held only for lookups.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instruments/common/patchlib.hpp"
#include "instruments/gear/patchlib.hpp"

namespace emu_lib {

// The fixed categories of user patches, in order.
const std::vector<std::string>& categories();

// A bank as the list names it: its name and its programs' names.
struct FactoryBank {
    std::string name;
    std::vector<std::string> programs;
    bool operator==(const FactoryBank&) const = default;
};
// The banks of an instrument's patch list.
std::vector<FactoryBank> factory_banks(const gear::PatchLib& list);

// One label per bank: its name, or "<name> (2)", "(3)"… when taken.
std::vector<std::string> bank_cats(const std::vector<std::string>& names);
// The bank whose label is `label`.
std::optional<std::size_t> bank_index(const std::vector<std::string>& names, std::string_view label);
// The bank label and program index of a factory key.
std::optional<std::pair<std::string, std::uint32_t>> parse_factory(std::string_view key);

// The list for the kind's user patches and these banks; `bank_set` tells
// bank sets apart (a record's library key, a Virus ROM's path): the list
// is built again only when the user patches changed, the set is new or its
// banks are not the ones it was built from (a set read again after its
// files changed).
std::shared_ptr<const patchlib::Lib> library(const std::string& kind, const std::string& bank_set,
                                             const std::vector<FactoryBank>& banks);

}  // namespace emu_lib
