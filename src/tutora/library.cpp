/*
 * Finds the instrument files below the library root and keeps them as one shared, read-only list.
 * library() hands out the cached pointer, or walks the tree, turns the found paths into entries
 * and stores the result. rescan() only empties the cache, so the cost of a new scan falls on the
 * next library() call.
 */
#include "tutora/library.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "instruments/common/presets.hpp"
#include "instruments/tutora/cache.hpp"
#include "soundfont/text.hpp"

namespace tutora_ui {

namespace fs = std::filesystem;

namespace {

// The letters are lowered before comparing, so "Piano.SF2" passes as "sf2".
bool instrument_file(const fs::path& p) {
    const std::string ext = file_extension(p.filename().string());
    if (ext.size() != 3 || !sftext::is_utf8(ext)) return false;
    std::string low = ext;
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return low == "sfz" || low == "sf2";
}

std::mutex cache_lock;
Entries cache;  // guarded by cache_lock

}  // namespace

std::string file_extension(const std::string& name) {
    // Only the text after the last dot counts: "a.tar.gz" gives "gz", and "Piano." gives nothing.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return {};
    return name.substr(dot + 1);
}

fs::path music_dir() { return presets::music_dir(); }

fs::path library_dir() { return tutora::library_root(); }

bool FoldersRead::first(const fs::path& folder) {
    struct stat st {};
    // stat follows links, so a link and its target yield the same device and inode pair and count
    // as one folder.
    if (::stat(folder.c_str(), &st) != 0) return false;
    return seen_.emplace(static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)).second;
}

namespace {

void walk_in(const fs::path& folder, unsigned depth, unsigned deepest, bool skip_dot,
             bool (*keep)(const fs::path&), std::vector<fs::path>& found, FoldersRead& read) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    std::vector<fs::path> names;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // A name that is not valid UTF-8 skips the dot test and is kept.
        if (skip_dot && sftext::is_utf8(name) && !name.empty() && name.front() == '.') continue;
        names.push_back(it->path());
    }
    // The iterator's order is unspecified. Sorting makes the list repeatable and settles which
    // path wins when two lead to one folder.
    std::sort(names.begin(), names.end());
    for (const fs::path& p : names) {
        std::error_code e;
        if (fs::is_directory(p, e)) {
            // The depth test comes first, so a folder met too deep is not marked as read and a
            // shorter path may still enter it.
            if (depth < deepest && read.first(p)) walk_in(p, depth + 1, deepest, skip_dot, keep, found, read);
        } else if (keep(p)) {
            found.push_back(p);
        }
    }
}

}  // namespace

void walk_files(const fs::path& folder, unsigned depth, unsigned deepest, bool skip_dot,
                bool (*keep)(const fs::path&), std::vector<fs::path>& found) {
    if (depth > deepest) return;
    FoldersRead read;
    // Records the starting folder itself, or a link back to it would have it read a second time.
    read.first(folder);
    walk_in(folder, depth, deepest, skip_dot, keep, found, read);
}

void walk(const fs::path& folder, unsigned depth, std::vector<fs::path>& found) {
    walk_files(folder, depth, kDeepest, true, instrument_file, found);
}

std::vector<Entry> expand_presets(const std::vector<fs::path>& found, const fs::path& root) {
    std::vector<Entry> out;
    out.reserve(found.size());
    for (const fs::path& f : found) {
        sf2::LibraryEntry e = sf2::library_entry(root, f);
        out.push_back({std::move(e.path), std::move(e.folder), std::move(e.name), std::move(e.presets)});
    }
    return out;
}

Entries library() {
    {
        // The lock is not held during the scan. Two threads may therefore both scan; each returns
        // its own list and the later one stays cached.
        std::lock_guard l(cache_lock);
        if (cache) return cache;
    }
    const fs::path root = library_dir();
    std::vector<fs::path> found;
    walk(root, 0, found);
    Entries list = std::make_shared<const std::vector<Entry>>(expand_presets(found, root));
    std::lock_guard l(cache_lock);
    cache = list;
    return list;
}

void rescan() {
    Entries old;
    {
        std::lock_guard l(cache_lock);
        old.swap(cache);
    }
    // The last reference to the old list, when it is ours, goes outside the lock.
}

}  // namespace tutora_ui
