// The user's own instrument presets: one JSON file per preset in a folder per
// instrument kind under the user's music folder.
//
// GUI thread only (the editors' library bars, browsers and save dialogs);
// allocates and reads or writes files. Never on the audio thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace presets {

// The name the studio shows for itself; also the folder of its presets.
inline constexpr const char* product_name = "Tundrel Studio Pro";

// The user's home folder: HOME, or the account's own folder when HOME is
// unset, so that nothing lands in the working folder.
std::string home();

// The user's music folder: the "XDG_MUSIC_DIR" line of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when that is unset), else
// <home>/Music.
std::filesystem::path music_dir();

// The folder of one kind's presets ("Ferrovox" for the synthesizer):
// <home>/Music/Tundrel Studio Pro/Presets/<kind>. Nothing is created.
std::string dir(std::string_view kind);

// A file stem that is safe in any folder: the name trimmed of surrounding
// white space, with "/", ":", "\" and NUL replaced by "-"; "Untitled" when
// nothing is left.
std::string file_name(std::string_view name);

// `text` without white space (ASCII or Unicode) at either end.
std::string_view trim(std::string_view text);
// The byte length of the white-space character (ASCII or Unicode, in UTF-8)
// that starts at `at`; 0 when none does.
std::size_t space_at(std::string_view text, std::size_t at);

// The ".json" files of a folder as (name without the extension, path),
// sorted by name regardless of case (names alike in the folder's order).
// Only regular files (links followed) count, never a save's temporary file.
// A missing or unreadable folder gives an empty list.
std::vector<std::pair<std::string, std::string>> list_in(const std::string& folder);

// The sorted entries of a folder that `keep(entry, error)` accepts (an entry
// whose test sets the error is left out); none when it cannot be listed.
template <class Keep>
std::vector<std::filesystem::path> listed(const std::filesystem::path& folder, Keep keep) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (keep(*it, e) && !e) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The path a preset of that name is saved at: "<file_name(name)>.json" in
// the kind's folder.
std::string path_for(std::string_view kind, std::string_view name);

// Replaces `path` with `text` through a temporary file beside it; the
// file system's message on failure, none on success. Creates no folders.
std::optional<std::string> write_file(const std::string& path, std::string_view text);

// A list read from disk and kept for two seconds, so that browsers drawing
// every frame do not read the folders every frame: `get` gives the kept list
// while it is younger than that (or the clock went back) and reads it again
// otherwise; `drop` makes the next `get` read.
template <class T>
class Fresh {
public:
    template <class Read>
    std::vector<T> get(Read read) {
        std::lock_guard guard(lock_);
        const auto now = std::chrono::steady_clock::now();
        if (!held_ || now - std::min(now, held_->first) >= std::chrono::seconds(2)) held_.emplace(now, read());
        return held_->second;
    }
    void drop() {
        std::lock_guard guard(lock_);
        held_.reset();
    }

private:
    std::mutex lock_;
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::vector<T>>> held_;
};

}  // namespace presets
