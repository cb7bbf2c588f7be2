#include "tutora/library.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "instruments/presets.hpp"
#include "soundfont/text.hpp"

namespace tutora_ui {

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The folder a user-dirs.dirs value names: "$HOME/..." or an absolute path,
// with backslash escapes undone. A value that is the home folder itself
// means the folder is switched off.
std::optional<fs::path> user_dir_value(std::string_view raw, const std::string& home) {
    std::string v;
    std::size_t i = 0;
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    if (i >= raw.size() || raw[i] != '"') return std::nullopt;
    for (++i; i < raw.size() && raw[i] != '"'; ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        v += raw[i];
    }
    if (i >= raw.size()) return std::nullopt;  // no closing quote
    constexpr std::string_view kHome = "$HOME";
    if (v.compare(0, kHome.size(), kHome) == 0) {
        std::string rest = v.substr(kHome.size());
        if (!rest.empty() && rest.front() != '/') return std::nullopt;
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        if (rest.empty()) return std::nullopt;
        return fs::path(home) / rest;
    }
    if (v.empty() || v.front() != '/') return std::nullopt;
    return fs::path(v);
}

std::optional<fs::path> xdg_music(const std::string& home) {
    std::string config = env("XDG_CONFIG_HOME");
    fs::path file;
    if (!config.empty() && config.front() == '/')
        file = fs::path(config) / "user-dirs.dirs";
    else
        file = fs::path(home) / ".config" / "user-dirs.dirs";
    std::ifstream in(file);
    std::optional<fs::path> found;
    std::string line;
    constexpr std::string_view kKey = "XDG_MUSIC_DIR=";
    while (std::getline(in, line)) {
        std::size_t b = 0;
        while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
        if (line.compare(b, kKey.size(), kKey) != 0) continue;
        // A later line overrides an earlier one, as when the file is sourced.
        found = user_dir_value(std::string_view(line).substr(b + kKey.size()), home);
    }
    return found;
}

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
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name == "..") return {};
    return name.substr(dot + 1);
}

fs::path music_dir() {
    const std::string home = presets::home();
    if (auto m = xdg_music(home)) return *m;
    return fs::path(home) / "Music";
}

fs::path library_dir() { return music_dir() / presets::product_name / "Tutora"; }

void walk(const fs::path& folder, unsigned depth, std::vector<fs::path>& found) {
    if (depth > kDeepest) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    std::vector<fs::path> names;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (sftext::is_utf8(name) && !name.empty() && name.front() == '.') continue;
        names.push_back(it->path());
    }
    std::sort(names.begin(), names.end());
    for (const fs::path& p : names) {
        std::error_code e;
        if (fs::is_directory(p, e))
            walk(p, depth + 1, found);
        else if (instrument_file(p))
            found.push_back(p);
    }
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
