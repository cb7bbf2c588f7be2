/*
 * Reads folders into sorted listings or long lists of audio files, and answers questions about
 * paths by their text alone. The path functions rest on one split into components plus a separate
 * check for a leading slash; they don't ask the disk, so links and ".." are not resolved. A
 * listing serves the plain view, while a walked list is what a filter searches, with relative()
 * giving the text to match. Nothing is kept between calls, so a walk on another thread shares no
 * state with the rest.
 */
#include "app/browser.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "instruments/common/sound_library.hpp"
#include "sound/import.hpp"

namespace browser {

namespace fs = std::filesystem;

namespace {

bool hidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// The error code form doesn't throw: an entry that has vanished or can't be read counts as no
// folder.
bool is_folder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);  // follows links
}

// "/a//./b/" gives "a" and "b". The leading slash is lost, so callers compare absolute() as well.
// The views point into the argument, which must outlive them.
std::vector<std::string_view> parts(std::string_view p) {
    std::vector<std::string_view> v;
    std::size_t b = 0;
    while (b < p.size()) {
        std::size_t e = p.find('/', b);
        if (e == std::string_view::npos) e = p.size();
        if (e > b && p.substr(b, e - b) != ".") v.push_back(p.substr(b, e - b));
        b = e + 1;
    }
    return v;
}

bool absolute(std::string_view p) { return !p.empty() && p.front() == '/'; }

}  // namespace

std::string lossy(std::string_view s) { return text::lossy(s); }

std::string lower(std::string_view text) { return sound_library::lower(lossy(text)); }

std::vector<Entry> list_folder(const std::string& folder) {
    std::vector<std::pair<std::string, Entry>> folders, files;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A read error part way ends the loop and keeps the entries found so far.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (hidden(name)) continue;
        // The lower-cased name is stored as the sort key, so it is worked out once per entry and
        // not in each comparison.
        if (is_folder(p)) folders.push_back({lower(name), {p.string(), true}});
        else if (import::is_audio(name)) files.push_back({lower(name), {p.string(), false}});
    }
    auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(folders.begin(), folders.end(), by_key);
    std::stable_sort(files.begin(), files.end(), by_key);
    std::vector<Entry> out;
    for (auto& f : folders) out.push_back(std::move(f.second));
    for (auto& f : files) out.push_back(std::move(f.second));
    return out;
}

void walk(const std::string& folder, int level, std::vector<std::string>& out) {
    // The file limit is tested on entering a folder, so a folder being read is finished and the
    // list can end up longer than MAX_FILES. The level limit also ends a walk through links that
    // lead back up.
    if (level > MAX_LEVEL || out.size() > MAX_FILES) return;
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec && entries.empty()) return;
    // Directory order is unspecified; sorting makes the same tree give the same list.
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    for (const auto& p : entries) {
        const std::string name = p.filename().string();
        if (hidden(name)) continue;
        if (is_folder(p)) walk(p.string(), level + 1, out);
        else if (import::is_audio(name)) out.push_back(p.string());
    }
}

std::string entry_name(const std::string& path) {
    const auto v = parts(path);
    if (v.empty() || v.back() == "..") return {};
    return lossy(v.back());
}

std::string folder_name(const std::string& path) {
    std::string n = entry_name(path);
    return n.empty() ? lossy(path) : n;
}

std::string shorten(std::string_view name, std::size_t max, std::size_t keep) {
    std::vector<std::size_t> starts;  // byte offsets of the characters
    // UTF-8 continuation bytes have the top bits 10, so other bytes start a character. Cutting at
    // such an offset can't split one.
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= max) return std::string(name);
    // keep must not exceed max, which makes the index valid. "Kick drum" with max 6 and keep 5
    // gives "Kick " and, trimmed, "Kick…".
    std::string out(name.substr(0, starts[keep]));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n')) out.pop_back();
    return out + "\u2026";
}

bool same_path(std::string_view a, std::string_view b) { return absolute(a) == absolute(b) && parts(a) == parts(b); }

bool under(std::string_view path, std::string_view root) {
    if (absolute(path) != absolute(root)) return false;
    const auto p = parts(path), r = parts(root);
    // Whole components are compared, so "/a/bc" is not under "/a/b". The size test comes first
    // because std::equal reads as many components of p as r has.
    return p.size() >= r.size() && std::equal(r.begin(), r.end(), p.begin());
}

std::optional<std::string> relative(std::string_view path, std::string_view root) {
    if (!under(path, root)) return std::nullopt;
    const auto p = parts(path);
    const std::size_t skip = parts(root).size();
    std::string out;
    for (std::size_t i = skip; i < p.size(); ++i) {
        if (!out.empty()) out += '/';
        out += p[i];
    }
    // For the root itself this is an empty string, which is not the same as none.
    return out;
}

std::optional<std::string> parent_of(std::string_view path) {
    const auto p = parts(path);
    if (p.empty()) return std::nullopt;
    // "/a" leads to "/", while "a" has nothing left and becomes ".".
    std::string out = absolute(path) ? "/" : "";
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += p[i];
    }
    if (out.empty()) out = ".";
    return out;
}

std::vector<std::string> crumbs(const std::string& root, const std::string& dir) {
    std::vector<std::string> out{root};
    const auto rel = relative(dir, root);
    if (!rel) return out;
    std::string at = root;
    for (auto c : parts(*rel)) {
        // A root that ends in a slash gets no second one: "/" and "a" make "/a".
        if (at.empty() || at.back() != '/') at += '/';
        at += c;
        out.push_back(at);
    }
    return out;
}

std::vector<Entry> shown(const std::vector<Entry>& entries, const std::vector<std::string>& found,
                         const std::optional<std::string>& dir, std::string_view filter) {
    // Without a filter the walked list isn't used, so the listing can be shown before the walk is
    // done.
    if (filter.empty()) return entries;
    const std::string query = lower(filter);
    std::vector<Entry> out;
    for (const auto& f : found) {
        // Folder names below dir take part in the match, but dir's own path does not. A file
        // outside dir is matched by its full path.
        const auto rel = dir ? relative(f, *dir) : std::nullopt;
        if (lower(rel ? *rel : f).find(query) != std::string::npos) out.push_back({f, false});
    }
    return out;
}

std::string empty_message(bool has_root, std::string_view filter) {
    if (!has_root) return "Choose a folder of samples with Root\u2026";
    return filter.empty() ? "This folder is empty." : "Nothing matches.";
}

std::string relative_name(const std::string& path, const std::optional<std::string>& dir) {
    const std::string name = entry_name(path);
    if (!dir) return name;
    const auto rel = relative(path, *dir);
    if (!rel) return name;
    const std::size_t slash = rel->rfind('/');
    if (slash == std::string::npos) return name;
    return lossy(std::string_view(*rel).substr(0, slash)) + "/" + name;
}

void toggle_favourite(std::vector<std::string>& favourites, const std::string& folder) {
    if (is_favourite(favourites, folder)) {
        // Compared by component, so a favourite saved with a trailing slash is removed too.
        std::erase_if(favourites, [&](const std::string& f) { return same_path(f, folder); });
    } else {
        favourites.push_back(folder);
    }
}

bool is_favourite(const std::vector<std::string>& favourites, const std::string& folder) {
    return std::any_of(favourites.begin(), favourites.end(), [&](const std::string& f) { return same_path(f, folder); });
}

}  // namespace browser
