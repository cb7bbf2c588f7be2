// What every library bar and browser does with a library list: the category
// column, filtering by category and search words, stepping with wrap-around,
// and the favourites kept per library kind.
//
// Any thread but the audio thread; allocates. `favourites` and
// `toggle_favourite` read and write the file on the caller's thread; the
// frames use `favourites_shown` and `toggle_favourite_shown`, which leave the
// file to a worker.
#pragma once

#include <cstdint>
#include <functional>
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

// The favourites of a kind as a frame shows them: never reads the disk. The
// list last read (none before the first read); the first ask of a kind's
// folder, and an ask two seconds after its last read, queue a read on the
// favourites' worker, which calls the `favourites_wake` function when a read
// brings a different list.
std::vector<std::string> favourites_shown(std::string_view kind);
// `toggle_favourite` as a frame does it: the list shown changes at once and
// the file is written on the worker.
void toggle_favourite_shown(std::string_view kind, std::string_view key);
void favourites_wake(std::function<void()> wake);
// Waits until the worker has done every read and write asked so far (off
// the GUI thread, or as the studio closes).
void favourites_settle();

}  // namespace patchlib
