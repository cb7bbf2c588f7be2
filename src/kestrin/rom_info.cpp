/*
 * Reads a Virus ROM through the emulator library, copies out its model and presets, and answers
 * later questions about the same path from memory. A question goes to the map under the lock, then
 * to the file with the lock released, then back to the map. A count per path tells whether the
 * file was replaced during the read. The family test and the folder search ask the same way and
 * share the kept answers.
 */
#include "kestrin/rom_info.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "base/text.hpp"
#include "virusLib/kestrinInterface.h"

namespace kestrin {

namespace fs = std::filesystem;

// Index 25 gives "Z" and 26 gives "27", since the numbers count from 1.
std::string RomInfo::bank_name(std::size_t index) {
    if (index < 26) return std::string(1, static_cast<char>('A' + index));
    return std::to_string(index + 1);
}

namespace {

// The length of the white space character (Unicode's White_Space) that ends
// `s`, or 0.
std::size_t trailing_space(const std::string& s) {
    // strchr also matches the NUL that ends its list, so without the last test a trailing zero
    // byte would count as white space.
    if (!s.empty() && std::strchr(" \t\r\n\v\f", s.back()) && s.back() != '\0') return 1;
    // Whole UTF-8 sequences of two or three bytes are compared, so the last byte of some other
    // character is not cut off.
    static const char* const WIDE[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                       "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
                                       "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
                                       "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const char* w : WIDE) {
        const std::size_t n = std::strlen(w);
        if (s.size() >= n && s.compare(s.size() - n, n, w) == 0) return n;
    }
    return 0;
}

}  // namespace

std::string cstr(const char* buffer, std::size_t capacity) {
    const std::size_t n = buffer ? strnlen(buffer, capacity) : 0;
    std::string out = text::lossy(std::string_view(buffer ? buffer : "", n));
    for (std::size_t k; (k = trailing_space(out)) > 0;) out.resize(out.size() - k);
    return out;
}

namespace {

RomResult examine(const std::string& path) {
    if (path.empty()) return std::string("No ROM chosen");
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return "ROM not found: " + path;
    // The C call below would stop at the first NUL and open a shorter path than the one asked
    // about.
    if (path.find('\0') != std::string::npos) return std::string("Bad path");
    void* rom = kestrin_rom_open(path.c_str());
    if (!rom) return std::string("Not a Virus A, B, C or TI operating system ROM");
    auto info = std::make_shared<RomInfo>();
    char name[64] = {};
    kestrin_rom_model(rom, name, sizeof name);
    info->model = cstr(name, sizeof name);
    const int banks = kestrin_rom_banks(rom);
    for (int b = 0; b < banks; ++b) {
        std::vector<Preset> bank;
        for (int p = 0; p < 128; ++p) {
            Preset preset;
            // The presets share this buffer; clearing it keeps an earlier name from showing
            // through.
            std::memset(name, 0, sizeof name);
            // The first refused program ends its bank; later banks are still tried.
            if (!kestrin_rom_single(rom, b, p, preset.data.data(), name, sizeof name)) break;
            preset.name = cstr(name, sizeof name);
            bank.push_back(std::move(preset));
        }
        if (!bank.empty()) info->banks.push_back(std::move(bank));
    }
    kestrin_rom_close(rom);
    if (info->banks.empty()) return std::string("The ROM has no patches");
    return std::shared_ptr<const RomInfo>(std::move(info));
}

}  // namespace

namespace {

// The answers so far; never destroyed, as a worker may ask while the
// program ends.
struct Cache {
    std::mutex lock;
    std::map<std::string, RomResult> known;
    std::map<std::string, unsigned> forgotten;  // times each path was forgotten
};
Cache& cache() {
    static Cache* c = new Cache;
    return *c;
}

}  // namespace

// If the count is 0 when the read starts and `forget` makes it 1 meanwhile, this caller still gets
// the answer, but the next one reads the file again.
RomResult rom_info(const std::string& path) {
    Cache& c = cache();
    unsigned generation = 0;
    {
        std::lock_guard g(c.lock);
        if (auto it = c.known.find(path); it != c.known.end()) return it->second;
        generation = c.forgotten[path];
    }
    // Read without the lock, so that questions about other paths are not held up; two threads may
    // both read the same new file.
    RomResult r = examine(path);
    std::lock_guard g(c.lock);
    // an answer read while the file was replaced is not kept
    if (c.forgotten[path] == generation) c.known[path] = r;
    return r;
}

// Erasing deals with an answer already kept, the count with one still being read; both change
// under one lock.
void forget(const std::string& path) {
    Cache& c = cache();
    std::lock_guard g(c.lock);
    c.known.erase(path);
    ++c.forgotten[path];
}

// An unreadable ROM also answers false, so false alone does not prove an older model.
bool is_ti(const std::string& path) {
    const RomResult r = rom_info(path);
    const auto* info = std::get_if<std::shared_ptr<const RomInfo>>(&r);
    return info && ((*info)->model.find("TI") != std::string::npos || (*info)->model.find("Snow") != std::string::npos);
}

std::vector<emu_lib::FactoryBank> factory_banks(const RomResult& rom) {
    std::vector<emu_lib::FactoryBank> out;
    const auto* info = std::get_if<std::shared_ptr<const RomInfo>>(&rom);
    if (!info) return out;
    for (std::size_t b = 0; b < (*info)->banks.size(); ++b) {
        emu_lib::FactoryBank f{"Bank " + RomInfo::bank_name(b), {}};
        for (const Preset& p : (*info)->banks[b]) f.programs.push_back(p.name);
        out.push_back(std::move(f));
    }
    return out;
}

std::string find_in(const std::string& word) {
    return find_in(word, [](const std::string&) { return true; });
}

std::string find_in(const std::string& word, const std::function<bool(const std::string&)>& accept) {
    const char* home = std::getenv("HOME");
    if (!home) return {};
    const fs::path h(home);
    for (const fs::path& folder : {h / "Music/Tundrel Studio Pro" / word / "roms",
                                   h / "Documents/Lantern Folk" / word / "roms", h / "Music/Tundrel Studio Pro" / word}) {
        // A missing folder sets the error, which skips its loop, and the search goes on with the
        // next folder.
        std::error_code ec;
        std::vector<std::string> kept;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const auto dot = name.rfind('.');
            if (dot == std::string::npos || dot == 0) continue;
            std::string ext = name.substr(dot + 1);
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext == "bin" || ext == "mid") kept.push_back(it->path().string());
        }
        // Directory order is unspecified; sorting makes the choice repeatable.
        std::sort(kept.begin(), kept.end());
        for (const std::string& p : kept)
            if (std::holds_alternative<std::shared_ptr<const RomInfo>>(rom_info(p)) && accept(p)) return p;
    }
    return {};
}

}  // namespace kestrin
