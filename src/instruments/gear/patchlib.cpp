/*
 * Gathers the banks of an instrument into one shared list, each patch being a name and the
 * messages that select or load it. Banks from the machine's own ROM come first, through the preset
 * functions of its library or from the ROM image and programs file, then those parsed from the
 * user's files. The result is cached by a key made from the parameters.
 */
#include "instruments/gear/patchlib.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <cstdio>
#include <optional>
#include <span>

#include "instruments/gear/library.hpp"
#include "instruments/gear/zorerodov_params.hpp"

namespace gear {

namespace fs = std::filesystem;

namespace {

// The whole file; none when it cannot be opened or read to its end.
std::optional<std::vector<std::uint8_t>> read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(f), {});
    if (f.bad()) return std::nullopt;
    return bytes;
}

// The JP-8000's presets, read through its library.
void kd_presets(const GearParams& p, std::vector<Bank>& out) {
    // A path with a NUL inside would be cut short by c_str() below and name another file.
    if (!rom_ok(p.gear, p.rom).empty() || p.rom.find('\0') != std::string::npos) return;
    const auto lib = load(p.gear);
    const auto* l = std::get_if<const Lib*>(&lib);
    if (!l || !(*l)->has_presets) return;
    const PresetFns& f = (*l)->presets;
    // From here on the table is open, and the close after the loop must be reached.
    void* table = f.open(p.rom.c_str());
    if (!table) return;
    int performances = 0;
    char letter = 'A';
    std::vector<std::uint8_t> buf(4096);
    for (std::uint32_t k = 0, banks = f.banks(table); k < banks; ++k) {
        Bank bank;
        bool last_performance = false;
        for (std::uint32_t q = 0, count = f.count(table, k); q < count; ++q) {
            Patch patch;
            for (std::uint32_t i = 0, n = f.messages(table, k, q); i < n; ++i) {
                // Cleared each time so that no bytes of the previous message remain; the length is
                // then capped at the buffer's size.
                std::fill(buf.begin(), buf.end(), 0);
                const std::size_t len = std::min<std::size_t>(f.message(table, k, q, i, buf.data(), buf.size()), buf.size());
                patch.sysex.emplace_back(buf.begin(), buf.begin() + std::ptrdiff_t(len));
            }
            if (!patch.sysex.empty()) {
                const auto& first = patch.sysex.front();
                // Byte 6 is the first address byte. It has to be read before the loop below
                // overwrites it with 0x01.
                last_performance = first.size() >= 7 && first[6] == 0x03;
                // The name is the 16 bytes from 10 to 25. Both ends are clamped, so an 18-byte
                // message gives 8 characters and one under 10 bytes an empty name.
                const std::size_t from = std::min<std::size_t>(10, first.size()), to = std::min<std::size_t>(26, first.size());
                patch.name = ascii(std::span(first).subspan(from, to - from));
            }
            // To the temporary patch: the address moved into the edit area, the checksum made again.
            for (auto& m : patch.sysex) {
                // Ten bytes up to the end of the address, the checksum and the end byte make 12;
                // anything shorter is left as it is.
                if (m.size() < 12) continue;
                const std::uint8_t a2 = m[8];
                // For addresses starting with 0x02 only the low bit of the third byte is kept:
                // 0x05 becomes 0x41.
                m[8] = m[6] == 0x02 ? std::uint8_t(0x40 + (a2 & 0x01)) : a2;
                m[6] = 0x01;
                m[7] = 0x00;
                unsigned sum = 0;
                // Address and data are summed, without checksum and end byte. The checksum brings
                // the low seven bits of the total to zero: a sum of 325 gives 59, and 384 is 3
                // times 128.
                for (std::size_t j = 6; j + 2 < m.size(); ++j) sum += m[j];
                m[m.size() - 2] = std::uint8_t((0u - sum) & 0x7F);
            }
            bank.patches.push_back(std::move(patch));
        }
        // The last patch with messages decides the kind of bank. Numbers and letters advance
        // separately, so neither series has gaps.
        bank.name = last_performance ? "Performances " + std::to_string(++performances)
                                     : std::string("Patches ") + letter++;
        out.push_back(std::move(bank));
    }
    f.close(table);
}

}  // namespace

std::vector<Bank> starwell_banks(std::optional<std::span<const std::uint8_t>> rom,
                                 std::optional<std::span<const std::uint8_t>> flash) {
    std::vector<Bank> banks;
    // a ROM that cannot be read has no programs to list
    if (!rom) return banks;
    const std::vector<std::string> names = zorerodov_panel::params::program_names(*rom, flash);
    for (std::size_t f = 0; f < 4; ++f) {
        Bank bank;
        bank.name = std::string("Bank ") + STARWELL_BANKS[f].first;
        for (std::uint8_t q = 0; q < 128; ++q) {
            Patch patch;
            // Names run through the four banks in one row: program 5 of the third bank is 2 * 128
            // + 5 = 261.
            const std::size_t n = f * 128 + q;
            char fallback[8];
            std::snprintf(fallback, sizeof fallback, "%c%03u", STARWELL_BANKS[f].first, unsigned(q));
            patch.name = n < names.size() ? names[n] : fallback;
            // Bank select, high then low part, must precede the program change, which is what
            // makes the new bank take effect.
            patch.sysex = {{0xB0, 0x00, 0x00}, {0xB0, 0x20, STARWELL_BANKS[f].second}, {0xC0, q}};
            bank.patches.push_back(std::move(patch));
        }
        banks.push_back(std::move(bank));
    }
    return banks;
}

std::shared_ptr<const PatchLib> library(const GearParams& p) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const PatchLib>> cache;
    std::string key = p.lib_key();
    if (p.gear == Gear::Starwell) {
        std::error_code ec;
        const auto t = fs::last_write_time(starwell_programs_file(), ec);
        // The programs file's time is part of the key, so a rewritten file leads to a new list. It
        // is taken before the file is read, so a write in between is picked up by the next call.
        key += "|" + (ec ? std::string("no time") : std::to_string(t.time_since_epoch().count()));
    }
    {
        std::lock_guard g(lock);
        if (auto it = cache.find(key); it != cache.end()) return it->second;
    }
    auto lib = std::make_shared<PatchLib>();
    if (p.gear == Gear::Kd7521) kd_presets(p, lib->banks);
    if (p.gear == Gear::Starwell && rom_ok(p.gear, p.rom).empty()) {
        const auto rom = read_all(p.rom);
        const auto flash = read_all(starwell_programs_file());
        // The spans only point into `rom` and `flash`, which must stay alive until the banks are
        // built.
        const auto span_of = [](const std::optional<std::vector<std::uint8_t>>& b) {
            return b ? std::optional<std::span<const std::uint8_t>>(*b) : std::nullopt;
        };
        lib->banks = starwell_banks(span_of(rom), span_of(flash));
    }
    for (const std::string& file : p.files)
        for (Bank& b : parse_bank_file(p.gear, file)) lib->banks.push_back(std::move(b));
    std::shared_ptr<const PatchLib> built = std::move(lib);
    // Building ran without the lock; if two threads built the same key, the later list replaces
    // the earlier, which its holders keep.
    std::lock_guard g(lock);
    cache[key] = built;
    return built;
}

}  // namespace gear
