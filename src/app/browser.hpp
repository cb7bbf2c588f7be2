// The sample browser's model without the application: reading a folder into
// its listing, the bounded walk of every audio file below it, the filter,
// the path crumbs, folder names and the comparisons of paths by component.
// The application object holds the browser's state and calls these.
//
// GUI thread (listing, filter, crumbs) and the browser's worker (`walk`);
// pure apart from reading folders; allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

// The walk reads folders down to this level below the one walked (level 0)…
inline constexpr int MAX_LEVEL = 6;
// …and no further folder once the list holds more than this many files.
inline constexpr std::size_t MAX_FILES = 20000;
// Files above this size are not decoded for listening.
inline constexpr std::uintmax_t PREVIEW_CAP = std::uintmax_t{256} << 20;

struct Entry {
    std::string path;
    bool folder = false;
    bool operator==(const Entry&) const = default;
};

// A folder's listing: sub-folders (links followed) first, then audio files,
// each group in the byte order of the lower-cased names (stable); hidden
// entries and other files are left out. Empty when the folder cannot be read.
std::vector<Entry> list_folder(const std::string& folder);
// Appends the audio files in and below `folder` depth first, entries in the
// byte order of their names; stops at MAX_LEVEL and MAX_FILES.
void walk(const std::string& folder, int level, std::vector<std::string>& out);

// Text with invalid UTF-8 replaced (U+FFFD).
std::string lossy(std::string_view bytes);
// Lower case of text (invalid UTF-8 replaced first).
std::string lower(std::string_view text);

// The last component of a path when it is a normal name, else empty.
std::string entry_name(const std::string& path);
// The last component when it is a normal name, else the whole path.
std::string folder_name(const std::string& path);
// Longer than `max` characters: the first `keep`, trailing white space
// removed, then "…".
std::string shorten(std::string_view name, std::size_t max, std::size_t keep);

// Paths compared component by component ("a//b/" equals "a/b").
bool same_path(std::string_view a, std::string_view b);
// `path` lies in or below `root` (component-wise prefix).
bool under(std::string_view path, std::string_view root);
// `path` relative to `root` when it lies under it, else none.
std::optional<std::string> relative(std::string_view path, std::string_view root);
// The folder above a path (none at the file-system root).
std::optional<std::string> parent_of(std::string_view path);

// The root, then the root joined with each further component of `dir`
// relative to it; the root alone when `dir` is not under it.
std::vector<std::string> crumbs(const std::string& root, const std::string& dir);

// What the list shows: the listing for an empty query, else every walked
// file whose lower-cased path relative to `dir` contains the lower-cased
// query, as files.
std::vector<Entry> shown(const std::vector<Entry>& entries, const std::vector<std::string>& found,
                         const std::optional<std::string>& dir, std::string_view filter);
// "Choose a folder of samples with Root…", "This folder is empty." or
// "Nothing matches." for an empty list.
std::string empty_message(bool has_root, std::string_view filter);
// The name shown on hover: the file's folder relative to `dir`, "/", the
// name, when it lies in a sub-folder; else the name.
std::string relative_name(const std::string& path, const std::optional<std::string>& dir);

// Favourites: removes every entry equal to `folder`, or appends it.
void toggle_favourite(std::vector<std::string>& favourites, const std::string& folder);
bool is_favourite(const std::vector<std::string>& favourites, const std::string& folder);

}  // namespace browser
