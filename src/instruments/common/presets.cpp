#include "instruments/common/presets.hpp"

#include "base/text.hpp"
#include "instruments/common/sound_library.hpp"
#include "json/file.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <system_error>

namespace presets {

namespace fs = std::filesystem;

std::string home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    // No HOME: the account's home folder, so presets never land in the
    // working folder.
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
    return "/";
}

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

}  // namespace

fs::path music_dir() {
    const std::string h = home();
    if (auto m = xdg_music(h)) return *m;
    return fs::path(h) / "Music";
}

std::size_t space_at(std::string_view s, std::size_t i) {
    if (i >= s.size()) return 0;
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    if (c == 0xc2 && i + 1 < s.size() && (b(i + 1) == 0x85 || b(i + 1) == 0xa0)) return 2;
    if (i + 2 >= s.size()) return 0;
    const unsigned c1 = b(i + 1), c2 = b(i + 2);
    if (c == 0xe1 && c1 == 0x9a && c2 == 0x80) return 3;  // U+1680
    if (c == 0xe2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8a) || c2 == 0xa8 || c2 == 0xa9 || c2 == 0xaf))
        return 3;                                          // U+2000-200A, U+2028, U+2029, U+202F
    if (c == 0xe2 && c1 == 0x81 && c2 == 0x9f) return 3;  // U+205F
    if (c == 0xe3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
    return 0;
}

namespace {

// Length of the white space that ends just before `end`.
std::size_t space_before(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (space_at(s, end - len) == len) return len;
    return 0;
}

}  // namespace

std::string dir(std::string_view kind) {
    return (fs::path(home()) / "Music" / product_name / "Presets" / fs::path(std::string(kind))).string();
}

std::string_view trim(std::string_view name) {
    std::size_t b = 0, e = name.size();
    while (b < e) {
        const std::size_t n = space_at(name, b);
        if (n == 0) break;
        b += n;
    }
    while (e > b) {
        const std::size_t n = space_before(name, e);
        if (n == 0) break;
        e -= n;
    }
    return name.substr(b, e - b);
}

std::string file_name(std::string_view name) {
    std::string out(trim(name));
    for (char& c : out)
        if (c == '/' || c == ':' || c == '\\' || c == '\0') c = '-';
    return out.empty() ? "Untitled" : out;
}

std::vector<std::pair<std::string, std::string>> list_in(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Regular files only (through links): a pipe or a device is never read.
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        const fs::path& p = it->path();
        // the extension "json" exactly (".json" alone has none)
        const std::string file = p.filename().string();
        const std::size_t dot = file.rfind('.');
        if (dot == std::string::npos || dot == 0 || file.compare(dot, std::string::npos, ".json") != 0) continue;
        if (json::is_temporary_name(file)) continue;
        out.emplace_back(text::lossy(std::string_view(file).substr(0, dot)), p.string());  // shown as text, read by its path
    }
    // by name regardless of case; names alike keep the folder's order
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return sound_library::sort_lower(a.first) < sound_library::sort_lower(b.first); });
    return out;
}

std::optional<std::string> write_file(const std::string& path, std::string_view text) {
    json::Saved s = json::save_file(path, text);
    if (!s.error.empty()) return std::move(s.error);
    return std::nullopt;
}

std::string path_for(std::string_view kind, std::string_view name) {
    return (fs::path(dir(kind)) / (file_name(name) + ".json")).string();
}

}  // namespace presets
