// What every library bar and browser does with a library list: the category
// column, filtering by category and search words, stepping with wrap-around,
// and the favourites kept per library kind.
//
// GUI thread only; allocates (the favourites read and write their file).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/common/patchlib.hpp"

namespace patchlib {

// "All", "Favourites", then the library's own categories.
std::vector<std::string> categories(const Lib& lib);

// The entries of the chosen category ("All", "Favourites" by the given keys,
// or a category by its exact text) whose name and category hold every word
// of the search text, without regard to case; in library order.
std::vector<Entry> filtered(const Lib& lib, std::string_view category, std::string_view search,
                            const std::vector<std::string>& favourites);

// The entry `delta` places after the one with the key, wrapping around; the
// first (or, going back, the last) when the key is not listed.
std::optional<Entry> step(const std::vector<Entry>& entries, std::string_view key, std::int32_t delta);

// The favourite keys of a library kind, from "favourites.txt" in the kind's
// preset folder; none when the file is missing, unreadable or not UTF-8.
std::vector<std::string> favourites(std::string_view kind);

// Adds the key to the kind's favourites or removes its first occurrence. The
// file is replaced through a temporary one; a failure leaves it as it was.
void toggle_favourite(std::string_view kind, std::string_view key);

}  // namespace patchlib
