/*
 * Keeps a list of sample folders as a JSON file in the user's data folder. Adding one resolves it
 * to a canonical path, reads the current list, appends the path and writes the whole file again,
 * all under one lock from the read onwards. Reading filters and normalises each entry, so that the
 * comparison with a new folder works on paths of the same form. Functions that can fail for the
 * user return a message, and an empty string means success.
 */
#include "instruments/tutora/sources.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "instruments/common/presets.hpp"
#include "instruments/tutora/cache.hpp"
#include "json/file.hpp"
#include "json/json.hpp"

namespace tutora {

namespace fs = std::filesystem;

namespace {

std::mutex write_lock;  // one read-change-write of the list at a time

// Paths that are not UTF-8 cannot be JSON strings: they are kept as the hex
// digits of their bytes in a list of their own.
std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The byte must be unsigned: as a signed char, 0xE9 would be negative and index outside
    // `digits`, instead of giving "e9".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Takes just the lower-case digits that to_hex writes. After a false result `out` may hold the
// bytes decoded so far and must not be used.
bool from_hex(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// Only absolute paths without NUL bytes are taken from the file.
void keep(std::vector<fs::path>& out, const std::string& text) {
    // A NUL would end the path early in system calls, which would then open a different folder
    // from the one listed.
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos) return;
    // Works on the text alone, so a folder that is currently missing, such as one on an unplugged
    // drive, stays listed. "/a/../b" and "/b" become one entry.
    fs::path p = fs::path(text).lexically_normal();
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
}

std::vector<fs::path> parse(const std::string& text) {
    std::vector<fs::path> out;
    try {
        json::In in(text);
        in.begin_object();
        std::string_view key;
        while (in.next_key(key)) {
            const bool plain = key == "folders", raw = key == "raw_folders";
            if (!plain && !raw) {
                in.skip_value();
                continue;
            }
            in.begin_array();
            while (in.next_element()) {
                std::string s = in.read_string();
                if (raw) {
                    std::string bytes;
                    if (!from_hex(s, bytes)) in.fail("a folder is not written in hex digits");
                    s = std::move(bytes);
                }
                keep(out, s);
            }
        }
        in.finish();
    } catch (const json::ParseError&) {
        return {};  // a damaged list counts as empty; the next build writes it anew
    }
    return out;
}

// The strict form resolves symbolic links but needs the folder to exist; the fallback resolves as
// much of the path as exists. If that fails too, the result is an empty path, which record_source
// rejects as not absolute.
fs::path canonical_folder(const fs::path& folder) {
    std::error_code ec;
    fs::path p = fs::canonical(folder, ec);
    if (ec) p = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    return p.lexically_normal();
}

}  // namespace

fs::path sources_file() {
    fs::path dir;
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and the usual
    // folder under the home directory is used.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        dir = fs::path(xdg) / "tundrel-studio-pro";
    else
        dir = fs::path(presets::home()) / ".local" / "share" / "tundrel-studio-pro";
    return dir / "tutora-sources.json";
}

fs::path my_instruments() { return library_root() / "My Instruments"; }

std::vector<fs::path> recorded_sources() {
    // A file that cannot be read gives an empty list, with no error to the caller.
    const json::FileText file = json::read_file(sources_file().string(), json::list_file_cap);
    if (!file.ok) return {};
    return parse(file.text);
}

std::string record_source(const fs::path& folder) {
    const fs::path canon = canonical_folder(folder);
    if (!canon.is_absolute()) return "The folder " + folder.string() + " could not be found";
    std::lock_guard g(write_lock);
    // Read again inside the lock, so a folder added by another thread in the meantime is not lost.
    // recorded_sources must not take write_lock itself, as std::mutex cannot be locked twice by
    // one thread.
    std::vector<fs::path> list = recorded_sources();
    // A folder already listed counts as success and leaves the file untouched.
    if (std::find(list.begin(), list.end(), canon) != list.end()) return {};
    list.push_back(canon);
    std::string text;
    json::Out o(text, true);
    o.begin_object();
    o.key("folders");
    o.begin_array();
    // This loop and the one below test the same condition in opposite senses, so each path lands
    // in exactly one of the two lists.
    for (const fs::path& p : list)
        if (json::valid_utf8(p.string())) o.str(p.string());
    o.end_array();
    o.key("raw_folders");
    o.begin_array();
    for (const fs::path& p : list)
        if (!json::valid_utf8(p.string())) o.str(to_hex(p.string()));
    o.end_array();
    o.end_object();
    text += '\n';
    // Checked before the disk is touched, so a failed conversion leaves the old list in place.
    if (o.failed()) return o.error();
    const fs::path file = sources_file();
    std::error_code ec;
    // A folder that already exists is no error here; `ec` is set just when it cannot be made.
    fs::create_directories(file.parent_path(), ec);
    if (ec) return "The folder " + file.parent_path().string() + " could not be made: " + ec.message();
    const json::Saved saved = json::save_file(file.string(), text);
    if (!saved.error.empty()) return "The list of sample folders could not be saved: " + saved.error;
    return {};
}

}  // namespace tutora
