/*
 * Finds, names, reads and writes preset files, kept in one folder per kind below the user's home.
 * A save turns the typed name into a file name with trim and file_name, creates the folder, then
 * hands the JSON text to write_file; a load goes the other way and returns either parameters or an
 * error text. No state is kept between calls, so every call looks at the environment and the disk
 * afresh. Failures come back as values: an error text, or a list that is short or empty.
 */
#include "instruments/presets.hpp"

#include "json/file.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

// Returns the byte length of the UTF-8 white space character that starts at i, or 0 if none does.
// The bytes C2 A0 give 2, and a sequence cut off by the end of the text gives 0.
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
    // The character must start exactly len bytes back and be len bytes long. Continuation bytes
    // are 0x80 or above, so the tail of a longer character cannot pass for a one-byte space.
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (space_at(s, end - len) == len) return len;
    return 0;
}

}  // namespace

std::string dir(std::string_view kind) {
    return (fs::path(home()) / "Music" / product_name / "Presets" / fs::path(std::string(kind))).string();
}

// The result is a view into the caller's text and lives only as long as that text does.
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
    // "Bass/Lead: 1" becomes "Bass-Lead- 1". Different names can therefore lead to the same file.
    for (char& c : out)
        if (c == '/' || c == ':' || c == '\\' || c == '\0') c = '-';
    return out.empty() ? "Untitled" : out;
}

std::vector<std::pair<std::string, std::string>> list_in(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // A folder that cannot be opened sets ec, so the loop is skipped and the list is empty.
    for (; !ec && it != end; it.increment(ec)) {
        // Regular files only (through links): a pipe or a device is never read.
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        const fs::path& p = it->path();
        if (json::is_temporary_name(p.filename().string())) continue;
        out.emplace_back(p.stem().string(), p.string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

Loaded load(const std::string& path) {
    Loaded r;
    json::FileText f = json::read_file(path, json::preset_file_cap);
    if (!f.ok) {
        r.error = std::move(f.error);
        return r;
    }
    synth::SynthParams p{};
    if (std::string err = synth::from_json(f.text, p); !err.empty()) {
        r.error = path + ": " + err;
        return r;
    }
    // The parameters are handed over only after a parse without error, so a failed load leaves
    // r.params as it was constructed.
    r.params = std::move(p);
    return r;
}

std::optional<std::string> write_file(const std::string& path, std::string_view text) {
    json::Saved s = json::save_file(path, text);
    if (!s.error.empty()) return std::move(s.error);
    return std::nullopt;
}

std::string path_for(std::string_view kind, std::string_view name) {
    return (fs::path(dir(kind)) / (file_name(name) + ".json")).string();
}

std::optional<std::string> save(std::string_view kind, std::string_view name, const synth::SynthParams& params) {
    std::error_code ec;
    fs::create_directories(dir(kind), ec);
    if (ec) return ec.message();
    return write_file(path_for(kind, name), synth::to_json(params, true));
}

}  // namespace presets
