/*
 * Finds dumps and ROM images in the user's folders and turns dumps into named banks of patches. A
 * file's bytes are cut into system-exclusive messages, directly or through the tracks of a MIDI
 * file; messages whose size and header bytes fit the instrument become patches, grouped by a byte
 * they carry. find_banks uses the same parser as a filter, so a file that yields no bank is not
 * listed. For one instrument it may first have the emulator dump its banks into a file, which must
 * happen before the folder walk that picks it up.
 */
#include "instruments/gear/banks.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <cstdio>

#include "base/text.hpp"
#include "instruments/gear/library.hpp"

namespace gear {

namespace fs = std::filesystem;

// A message is kept only when it runs from F0 to F7 with nothing but data bytes between. A new F0
// starts over, another status byte drops the message, and so does the end of the data: F0 01 F0 02
// F7 gives just F0 02 F7.
std::vector<std::vector<std::uint8_t>> split_sysex(std::span<const std::uint8_t> bytes) {
    std::vector<std::vector<std::uint8_t>> out;
    std::optional<std::vector<std::uint8_t>> cur;
    for (const std::uint8_t b : bytes) {
        if (b == 0xF0) {
            cur = std::vector<std::uint8_t>{0xF0};
            continue;
        }
        if (!cur) continue;
        if (b >= 0x80 && b != 0xF7) {
            cur.reset();
            continue;
        }
        cur->push_back(b);
        if (b == 0xF7) {
            out.push_back(std::move(*cur));
            cur.reset();
        }
    }
    return out;
}

std::string ascii(std::span<const std::uint8_t> bytes) {
    std::string s;
    for (const std::uint8_t b : bytes) s.push_back(b >= 0x20 && b <= 0x7E ? char(b) : ' ');
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

namespace {

// A variable-length number: every byte with its top bit set continues it,
// however many there are; false when the data ends inside it.
bool varlen(std::span<const std::uint8_t> d, std::size_t& at, std::uint32_t& value) {
    value = 0;
    while (at < d.size()) {
        const std::uint8_t b = d[at++];
        // Seven bits per byte, highest first: 81 00 gives 1 * 128 + 0 = 128. Beyond 32 bits the
        // upper ones are shifted out.
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

}  // namespace

// Tracks are found by searching for their MTrk mark, so the file header and anything between
// tracks is stepped over. Events other than dumps are decoded just far enough to know their
// length, which is needed to reach the next one.
std::vector<std::vector<std::uint8_t>> smf_sysex(std::span<const std::uint8_t> bytes) {
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t scan = 0;
    // A dump left open by an F0 event waits for its F7 continuation, in a later track too.
    std::optional<std::vector<std::uint8_t>> unfinished;
    while (bytes.size() >= 8 && scan <= bytes.size() - 8) {
        if (!(bytes[scan] == 'M' && bytes[scan + 1] == 'T' && bytes[scan + 2] == 'r' && bytes[scan + 3] == 'k')) {
            ++scan;
            continue;
        }
        const std::uint32_t len = std::uint32_t(bytes[scan + 4]) << 24 | std::uint32_t(bytes[scan + 5]) << 16 |
                                  std::uint32_t(bytes[scan + 6]) << 8 | bytes[scan + 7];
        const std::size_t start = scan + 8;
        const std::size_t end = std::min<std::size_t>(bytes.size(), start + std::size_t(len));
        const auto track = bytes.subspan(start, end - start);
        std::size_t at = 0;
        std::uint8_t running = 0;
        while (at < track.size()) {
            std::uint32_t delta = 0;
            if (!varlen(track, at, delta) || at >= track.size()) break;
            const std::uint8_t b = track[at];
            if (b == 0xFF) {
                at += 2;  // the meta event and its type
                std::uint32_t n = 0;
                if (at > track.size() || !varlen(track, at, n)) break;
                at += n;
            } else if (b == 0xF0 || b == 0xF7) {
                ++at;
                std::uint32_t n = 0;
                if (!varlen(track, at, n)) break;
                const std::size_t take = std::min<std::size_t>(n, track.size() - std::min(at, track.size()));
                std::vector<std::uint8_t> msg;
                // The stored length does not count the F0, so it is put back here. An F7 event has
                // only its payload, which is joined to a waiting dump if there is one.
                if (b == 0xF0) {
                    msg.push_back(0xF0);
                } else if (unfinished) {
                    msg = std::move(*unfinished);
                    unfinished.reset();
                }
                msg.insert(msg.end(), track.begin() + std::ptrdiff_t(at), track.begin() + std::ptrdiff_t(at + take));
                at += take;
                // A complete dump leaves a dump still waiting for its rest as it is.
                if (!msg.empty() && msg.back() == 0xF7) {
                    // An F7 event may also carry bytes that are no dump; without a leading F0 they
                    // are dropped.
                    if (msg.front() == 0xF0) out.push_back(std::move(msg));
                } else {
                    unfinished = std::move(msg);
                }
            } else {
                if (b >= 0x80) {
                    running = b;
                    ++at;
                }
                // Running status: a data byte in place of a status byte reuses the last status.
                // Program change and channel pressure (C0 ... DF) take one data byte, the other
                // channel messages two.
                at += (running >= 0xC0 && running <= 0xDF) ? 1 : 2;
            }
        }
        scan = start + std::size_t(len);
        if (scan < start) break;  // the length wrapped around
    }
    return out;
}

std::vector<Bank> parse_bank_bytes(Gear kind, std::span<const std::uint8_t> bytes, const std::string& stem,
                                   const std::vector<std::string>& names) {
    const bool smf = bytes.size() >= 4 && bytes[0] == 'M' && bytes[1] == 'T' && bytes[2] == 'h' && bytes[3] == 'd';
    const auto messages = smf ? smf_sysex(bytes) : split_sysex(bytes);
    // a file name is bytes on this system: shown and stored as text, it is
    // made valid UTF-8
    std::string label = text::lossy(stem);
    // Numbers are shown one higher: bank7 becomes Bank 8. from_chars takes no plus sign, hence the
    // skip, and the whole rest must be digits, so bankroll keeps its name. Adding in 64 bits keeps
    // 4294967295 from wrapping to 0.
    if (stem.size() > 4 && stem.compare(0, 4, "bank") == 0) {
        const char* b = stem.data() + 4;
        const char* e = stem.data() + stem.size();
        if (*b == '+') ++b;
        std::uint32_t n = 0;
        const auto [p, ec] = std::from_chars(b, e, n);
        if (ec == std::errc{} && p == e && b != e) label = "Bank " + std::to_string(std::uint64_t(n) + 1);
    }
    std::vector<std::pair<std::uint8_t, std::vector<Patch>>> groups;
    // Groups stay in the order their keys first appear, which decides the letters below. The
    // returned reference holds only until the next call, since adding a group can move the others.
    auto group = [&groups](std::uint8_t key) -> std::vector<Patch>& {
        for (auto& g : groups)
            if (g.first == key) return g.second;
        groups.emplace_back(key, std::vector<Patch>{});
        return groups.back().second;
    };
    for (const auto& m : messages) {
        Patch p;
        std::uint8_t key = 0;
        // The size test comes first in each branch, so the fixed offsets after it are in range.
        // The key is read from the message; the patch's copy then gets fixed values in two bytes
        // and no longer tells its group.
        if (kind == Gear::Quillon && m.size() == 392 && m[1] == 0x3E && m[4] == 0x10) {
            key = m[5];
            p.name = ascii(std::span(m).subspan(370, 16));
            p.sysex.push_back(m);
            p.sysex[0][5] = 0x20;
            p.sysex[0][6] = 0x00;
        } else if (kind == Gear::Tarnfell && m.size() == 139 && m[1] == 0x33 && m[3] == 0x04 && m[4] != 0) {
            key = m[4];
            // This name does not come from the message: byte 5 picks an entry of the names list,
            // and a number past its end gives an empty name.
            p.name = m[5] < names.size() ? names[m[5]] : std::string();
            p.sysex.push_back(m);
            p.sysex[0][4] = 0x00;
            p.sysex[0][5] = 0x00;
        } else if (kind == Gear::Pelloria && m.size() == 265 && m[1] == 0x3E && m[2] == 0x0E && m[4] == 0x10) {
            key = m[5];
            p.name = ascii(std::span(m).subspan(247, 16));
            p.sysex.push_back(m);
            p.sysex[0][5] = 0x30;
            p.sysex[0][6] = 0x00;
        } else {
            continue;
        }
        group(key).push_back(std::move(p));
    }
    std::vector<Bank> banks;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Bank b;
        // A single group keeps the bare label. With more, bank7 gives Bank 8 A, Bank 8 B and so
        // on, starting again at A after 26.
        b.name = groups.size() < 2 ? label : label + " " + std::string(1, char('A' + i % 26));
        b.patches = std::move(groups[i].second);
        banks.push_back(std::move(b));
    }
    return banks;
}

std::vector<Bank> parse_bank_file(Gear kind, const std::string& path) {
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream f(path, std::ios::binary);
        if (f) bytes.assign(std::istreambuf_iterator<char>(f), {});
    }
    std::vector<std::string> names;
    fs::path np(path);
    np.replace_extension("names.txt");
    if (std::ifstream nf(np); nf) {
        std::string line;
        while (std::getline(nf, line)) {
            const auto a = line.find_first_not_of(" \t\r\n\v\f");
            // Blank lines are kept as empty names, because a line's position is the number the
            // dumps refer to.
            names.push_back(a == std::string::npos ? std::string()
                                                   : text::lossy(line.substr(a, line.find_last_not_of(" \t\r\n\v\f") - a + 1)));
        }
    }
    return parse_bank_bytes(kind, bytes, fs::path(path).stem().string(), names);
}

// The order matters: find_rom returns the first match, and find_banks writes its generated file
// under the second folder. FOLDERS is indexed by the enum's value, so the two must stay in step.
// Without HOME the paths are relative.
std::vector<std::string> data_dirs(Gear kind) {
    const char* home = std::getenv("HOME");
    const fs::path h(home ? home : "");
    static constexpr const char* FOLDERS[GEAR_COUNT] = {"Quillon", "Tarnfell2x", "KD7521", "Pelloria", "Starwell"};
    const char* folder = FOLDERS[static_cast<std::size_t>(kind)];
    return {(h / "Music/Tundrel Studio Pro" / folder).string(), (h / "Documents/Lantern Folk" / folder).string()};
}

namespace {

// `files_in`, remembering the folders entered (by their real paths) so that a
// link to a folder is followed once and a link back up the tree ends the walk.
void files_in(const fs::path& folder, const std::vector<std::string>& extensions, bool recursive,
              std::vector<std::string>& out, std::vector<fs::path>& entered) {
    std::error_code ec;
    if (recursive) {
        // A folder that cannot be resolved, such as a missing one, ends here without an error.
        const fs::path real = fs::canonical(folder, ec);
        if (ec) return;
        if (std::find(entered.begin(), entered.end(), real) != entered.end()) return;
        entered.push_back(real);
    }
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // Directory order is unspecified; sorting makes the result, and so the ROM that find_rom
    // picks, repeatable.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& p : entries) {
        if (fs::is_directory(p, ec)) {
            if (recursive) files_in(p, extensions, true, out, entered);
            continue;
        }
        const std::string name = p.filename().string();
        const auto dot = name.rfind('.');
        // No dot, or only a leading one as in .mid, counts as no extension. Callers must pass
        // extensions in lower case and without the dot.
        if (dot == std::string::npos || dot == 0) continue;
        std::string ext = name.substr(dot + 1);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) out.push_back(p.string());
    }
}

}  // namespace

void files_in(const std::string& folder, const std::vector<std::string>& extensions, bool recursive,
              std::vector<std::string>& out) {
    std::vector<fs::path> entered;
    files_in(fs::path(folder), extensions, recursive, out, entered);
}

std::optional<std::string> find_rom(Gear kind) {
    // The roms subfolder is searched before the folder itself, and the first folder's files before
    // the second's. An empty string from rom_ok means the file is accepted.
    for (const std::string& dir : data_dirs(kind)) {
        std::vector<std::string> candidates;
        files_in((fs::path(dir) / "roms").string(), {"bin", "mid"}, false, candidates);
        files_in(dir, {"bin", "mid"}, false, candidates);
        // the answer goes into records and settings, which hold UTF-8 text:
        // a file whose path is not valid UTF-8 cannot be named there, so it is
        // passed over for the next one
        for (const std::string& c : candidates)
            if (text::lossy(c) == c && rom_ok(kind, c).empty()) return c;
    }
    return std::nullopt;
}

std::vector<std::string> find_banks(Gear kind) {
    std::vector<std::string> exts;
    if (kind == Gear::Quillon || kind == Gear::Pelloria) exts = {"mid", "syx"};
    else if (kind == Gear::Tarnfell) exts = {"syx"};
    else return {};
    // The Microwave's own banks, read once out of its ROM by the emulator itself.
    const auto dirs = data_dirs(kind);
    if (kind == Gear::Pelloria) {
        const fs::path internal = fs::path(dirs[1]) / "Internal banks.syx";
        std::error_code ec;
        // The emulator runs only while the generated file does not exist, so a successful dump is
        // paid for once.
        if (const auto rom = find_rom(kind); rom && !fs::is_regular_file(internal, ec) && rom_ok(kind, *rom).empty()) {
            const auto lib = load(kind);
            if (const auto* l = std::get_if<const Lib*>(&lib); l && rom->find('\0') == std::string::npos) {
                char err[256] = {};
                if (Emu* h = (*l)->create(rom->c_str(), err, sizeof err, 48000.0f)) {
                    std::vector<float> a(512), b(512);
                    // 120 blocks of 512 samples at 48000 per second let the emulator run for 1.28
                    // seconds before the request; the 300 blocks after it leave 3.2 seconds for
                    // the answer.
                    for (int i = 0; i < 120; ++i) (*l)->process(h, a.data(), b.data(), 512, 120.0f);
                    const std::uint8_t ask[] = {0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x10, 0x00, 0xF7};
                    (*l)->sysex(h, ask, sizeof ask);
                    for (int i = 0; i < 300; ++i) (*l)->process(h, a.data(), b.data(), 512, 120.0f);
                    std::vector<std::uint8_t> bytes((*l)->take_sysex(h, nullptr, 0));
                    if (!bytes.empty()) (*l)->take_sysex(h, bytes.data(), bytes.size());
                    (*l)->destroy(h);
                    std::vector<std::uint8_t> out;
                    for (const auto& m : split_sysex(bytes)) {
                        if (m.size() == 265 && m[4] == 0x10) {
                            out.insert(out.end(), m.begin(), m.end());
                        } else if (m.size() >= 9 && m[4] == 0x10 && m[5] == 0x10) {
                            // A bulk dump is 7 header bytes, n blocks of 256 and 2 closing bytes.
                            // Each block becomes a single dump of 7 + 256 + 2 = 265 bytes, the
                            // size parse_bank_bytes accepts. Its position is split into 7-bit
                            // parts, as data bytes stay below 0x80: block 200 gets 1 and 72. The
                            // first part is later the group key, so 256 blocks make two banks.
                            for (std::size_t i = 0; i < (m.size() - 9) / 256; ++i) {
                                std::vector<std::uint8_t> one{0xF0, 0x3E, 0x0E, 0x00, 0x10,
                                                              std::uint8_t(i >> 7), std::uint8_t(i & 0x7F)};
                                unsigned sum = 0;
                                for (std::size_t k = 0; k < 256; ++k) {
                                    one.push_back(m[7 + 256 * i + k]);
                                    sum += m[7 + 256 * i + k];
                                }
                                one.push_back(std::uint8_t(sum & 0x7F));
                                one.push_back(0xF7);
                                out.insert(out.end(), one.begin(), one.end());
                            }
                        }
                    }
                    // With no usable answer nothing is written, so the next call tries again.
                    if (!out.empty()) {
                        fs::create_directories(internal.parent_path(), ec);
                        std::ofstream(internal, std::ios::binary)
                            .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
                    }
                } else {
                    std::fprintf(stderr, "Pelloria: %.*s\n", int(sizeof err), err);
                }
            }
        }
    }
    std::vector<std::string> files;
    for (const std::string& d : dirs) files_in(d, exts, true, files);
    std::vector<std::string> out;
    for (const std::string& f : files) {
        // the answer goes into records, which hold UTF-8 text; a path that is
        // not cannot be named there
        if (text::lossy(f) != f) continue;
        bool in_roms = false;
        for (const std::string& d : dirs) {
            const fs::path roms = fs::path(d) / "roms";
            const fs::path p(f);
            // The comparison goes by path component, so a folder named roms2 is not taken for
            // roms. ROM images may share the mid extension with banks, which is why this folder is
            // left out.
            in_roms |= std::mismatch(roms.begin(), roms.end(), p.begin(), p.end()).first == roms.end();
        }
        if (!in_roms && !parse_bank_file(kind, f).empty()) out.push_back(f);
    }
    return out;
}

}  // namespace gear
