#include "kestrin/rom_import.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "instruments/gear/library.hpp"
#include "kestrin/rom_info.hpp"

namespace rom_import {

namespace fs = std::filesystem;

namespace {

constexpr const char* VIRUS_NEEDS =
    "a Virus operating system: for A, B or C a .bin read from the synth's flash chip or an official .mid OS update; "
    "for TI, TI2 or Snow the firmware .bin";

constexpr std::array<TargetInfo, TARGETS> TARGET_INFO{{
    {"Quillon", "Waldorf microQ", "Quillon", "a microQ operating system (.mid OS update, or a .bin flash dump)"},
    {"Tarn Fell 2x", "Clavia Nord Lead 2x", "Tarnfell2x", "a Nord Lead 2x ROM dump (.bin)"},
    {"KD-7521", "Roland JP-8000 / JP-8080", "KD7521",
     "a JP-8000 flash image, Roland's eight JP-8000 OS update .mid files, or a JP-8080 flash dump (.bin)"},
    {"Pelloria", "Waldorf Microwave II / XT", "Pelloria",
     "a Microwave II/XT ROM: one 256 KB .bin, or both 128 KB EPROM halves in one folder"},
    {"Starwell II", "Novation Zorerodov II", "Starwell", "the Zorerodov II keyboard's OS ROM (one 1 MB .bin, OS 2.0)"},
    {"Kestrin", "Access Virus A, B, C and TI", "Kestrin", VIRUS_NEEDS},
    {"KesTIrin", "Access Virus TI, TI2 and Snow", "KesTIrin", VIRUS_NEEDS},
}};

constexpr Known KNOWN[] = {
    {"7cced72a1465feca71163117934082386da5799eedd48150be2fa6e00962242f", "Access Virus B, OS 4.9", Target::Kestrin, true},
    {"1fd10f4e0a880bd1eae2f40ad0f8d6f3ecd0205768a35fbf2341de2d94096dce", "Access Virus C, OS 5.5", Target::Kestrin, true},
    {"8e3daea8552f9ecb1b7205bb5f81e7391dcf406e86af81fc7124dba00fb5cd6a", "Access Virus TI2 firmware", Target::Kestirin, true},
    {"acbdf045ba31ffe108dc6246daed6876796e0a042e72d4496905c7c2504dceea", "Waldorf microQ OS 2.23 (official .mid update)",
     Target::Quillon, true},
    {"3a3e59da471b584e5b4207b292742aff4516516b9eebcf1fd8b1dc81c658eb33", "Waldorf microQ OS 2.23 (flash dump)",
     Target::Quillon, true},
    {"5256d2ebe23c39ef01590a78e2f9718ae3d356394f9a82f476ffecc302282f63", "Clavia Nord Lead 2X ROM", Target::Tarnfell, true},
    {"d2c7f2ccf457553c5c05b2095a187f700e481c67a4bbde1ef793f5241f7d3061", "Roland JP-8000, version 1.05", Target::Kd7521, true},
    {"9d923096c708a48d7d468107708ec76c41f26271addc5108fbd124f7575b227a", "Roland JP-8080, version 1.04", Target::Kd7521, true},
    {"722bf7610de6d6e4fa7a7108f6fc6509914cd99a85dd53a9199f78b1a456f99e", "Waldorf Microwave II/XT, OS 2.33",
     Target::Pelloria, true},
    {"13f27640908e40697946a5708b9e7569113375f8ce4f23041a85fec1bde066a4",
     "Waldorf Microwave II/XT, OS 2.33 (lower EPROM half)", Target::Pelloria, true},
    {"b1b853db9d333fa8fba01bcf37e9c9e3daa86648d3cfac56337e131eb7e8dda9",
     "Waldorf Microwave II/XT, OS 2.33 (upper EPROM half)", Target::Pelloria, true},
    {"9eaeec99b1281f4afcf52682f18fb0fae922ce71aa119029c2c5f64d009f1718", "Novation Zorerodov II keyboard, OS 2.0",
     Target::Starwell, true},
    {"77c843a16e4f7b831153e2a6a530ef8287b56f036beca8f860e2cac8b066e3cc", "Novation Zorerodov II keyboard, OS 1.5",
     Target::Starwell, false},
    {"7a478843887b3e31e9c026d87059d8ff8bd42513c51e175905d4e83cf3b2b569", "Novation Zorerodov II rack, OS 1.3",
     Target::Starwell, false},
    {"6aa22afb8cd78d872a89226de7eb7b7a330a231089b4c6812a69a2f7855a571b", "Novation Zorerodov II rack, OS 1.5",
     Target::Starwell, false},
    {"0430e77f428097981bd0410e25bdf6256818bf6e85da1a2e62b4c51705a2b8ae", "Novation Zorerodov II rack, OS 2.0",
     Target::Starwell, false},
};

constexpr std::size_t MIN_SIZE = 16384;
constexpr std::size_t MAX_SIZE = 67108864;
constexpr std::size_t HALF = 131072;

bool ext_is(const fs::path& p, const char* ext) {
    std::string e = p.extension().string();
    if (!e.empty()) e.erase(0, 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return e == ext;
}

constexpr const char* TOO_BIG = "That file is far too big to be a synth's firmware";

// The whole file, or the system's words why not (a file past the limit is not read).
std::variant<std::vector<std::uint8_t>, std::string> read(const std::string& path, std::size_t limit) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return ec.message();
    if (size > limit) return std::string(TOO_BIG);
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::string(std::strerror(errno));
    std::vector<std::uint8_t> bytes(size);
    if (size && !f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return std::string("read error");
    return bytes;
}

bool is_half(const std::vector<std::uint8_t>& b) { return b.size() == HALF && b[1] == 0 && (b[0] == 0xDE || b[0] == 0xC0); }

std::string trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// The Microwave image of two EPROM halves, named after its version; none
// when the pair does not make one.
bool join_halves(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::vector<std::uint8_t>& out,
                 std::string& name) {
    const auto& c0 = a[0] == 0xC0 ? a : b;
    const auto& de = a[0] == 0xC0 ? b : a;
    out.assign(2 * HALF, 0);
    for (std::size_t i = 0; i < HALF; ++i) {
        out[2 * i] = c0[i];
        out[2 * i + 1] = de[i];
    }
    if (out[48] != '.') return false;
    name = "Microwave XT " + trim(std::string(out.begin() + 47, out.begin() + 51)) + ".bin";
    return true;
}

}  // namespace

const TargetInfo& info(Target t) { return TARGET_INFO[static_cast<std::size_t>(t)]; }
bool is_virus(Target t) { return t == Target::Kestrin || t == Target::Kestirin; }
std::span<const Known> known_firmware() { return KNOWN; }

std::string dest_dir(Target t) {
    if (const char* d = std::getenv("TDL_ROM_DIR")) return (fs::path(d) / info(t).folder).string();
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "") / "Music/Tundrel Studio Pro" / info(t).folder / "roms").string();
}

std::string file_name(const std::string& path) {
    const std::string n = fs::path(path).filename().string();
    return n.empty() ? "rom.bin" : kestrin::cstr(n.c_str(), n.size() + 1);
}

std::string accepts(Target t, const std::string& path) {
    if (is_virus(t)) {
        const auto r = kestrin::rom_info(path);
        if (const auto* e = std::get_if<std::string>(&r)) return *e;
        return {};
    }
    return gear::rom_ok(static_cast<gear::Gear>(t), path);
}

std::string sha256(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint32_t K[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    auto block = [&](const std::uint8_t* p) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 | std::uint32_t(p[4 * i + 2]) << 8 |
                   p[4 * i + 3];
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
            const std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
    };
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) block(bytes.data() + i);
    std::uint8_t tail[128] = {};
    const std::size_t rest = n - i;
    if (rest) std::memcpy(tail, bytes.data() + i, rest);
    tail[rest] = 0x80;
    const std::size_t len = rest + 1 + 8 <= 64 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t(n) * 8;
    for (int k = 0; k < 8; ++k) tail[len - 1 - k] = static_cast<std::uint8_t>(bits >> (8 * k));
    block(tail);
    if (len == 128) block(tail + 64);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (std::uint32_t v : h)
        for (int k = 28; k >= 0; k -= 4) out.push_back(HEX[(v >> k) & 0xF]);
    return out;
}

Result import(Target target, const std::vector<std::string>& paths) {
    if (paths.empty()) return std::string("No file");
    std::error_code ec;
    if (fs::is_directory(paths[0], ec)) return std::string("Choose the ROM file itself, not a folder");
    std::vector<std::uint8_t> image;
    std::string name;
    const fs::path first(paths[0]);

    if (target == Target::Kd7521 && ext_is(first, "mid")) {
        std::vector<fs::path> mids;
        for (const auto& p : paths)
            if (ext_is(p, "mid")) mids.emplace_back(p);
        for (fs::directory_iterator it(first.parent_path().empty() ? "." : first.parent_path(), ec), end; !ec && it != end;
             it.increment(ec))
            if (ext_is(it->path(), "mid") && std::find(mids.begin(), mids.end(), it->path()) == mids.end())
                mids.push_back(it->path());
        std::sort(mids.begin(), mids.end());
        const auto lib = gear::load(gear::Gear::Kd7521);
        if (const auto* e = std::get_if<std::string>(&lib)) return *e;
        const std::string tmp = (fs::temp_directory_path() / ("tdl-jp8000-" + std::to_string(::getpid()) + ".bin")).string();
        std::vector<std::string> texts;
        std::vector<const char*> ptrs;
        for (const auto& m : mids) texts.push_back(m.string());
        for (const auto& t : texts) ptrs.push_back(t.c_str());
        const bool ok = std::get<const gear::Lib*>(lib)->rom_from_midi(ptrs.data(), ptrs.size(), tmp.c_str());
        auto bytes = ok ? read(tmp, MAX_SIZE) : std::variant<std::vector<std::uint8_t>, std::string>(
                                                    std::string("The update files could not be converted"));
        fs::remove(tmp, ec);
        if (const auto* e = std::get_if<std::string>(&bytes)) return *e;
        image = std::move(std::get<std::vector<std::uint8_t>>(bytes));
        name = "JP-8000 OS 1.05 (from Roland update).bin";
    } else if (target == Target::Pelloria) {
        auto bytes = read(paths[0], MAX_SIZE);
        if (const auto* e = std::get_if<std::string>(&bytes))
            return *e == TOO_BIG ? *e : "Could not read " + paths[0] + ": " + *e;
        image = std::move(std::get<std::vector<std::uint8_t>>(bytes));
        name = file_name(paths[0]);
        if (is_half(image)) {
            std::vector<fs::path> candidates(paths.begin() + 1, paths.end());
            std::vector<fs::path> folder;
            for (fs::directory_iterator it(first.parent_path().empty() ? "." : first.parent_path(), ec), end;
                 !ec && it != end; it.increment(ec))
                folder.push_back(it->path());
            std::sort(folder.begin(), folder.end());
            candidates.insert(candidates.end(), folder.begin(), folder.end());
            const std::vector<std::uint8_t> half = image;
            bool joined = false;
            for (const auto& c : candidates) {
                if (fs::equivalent(c, first, ec)) continue;
                auto other = read(c.string(), HALF);
                const auto* b = std::get_if<std::vector<std::uint8_t>>(&other);
                if (!b || !is_half(*b) || (*b)[0] == half[0]) continue;
                if (join_halves(half, *b, image, name)) {
                    joined = true;
                    break;
                }
            }
            if (!joined)
                return std::string("That is one half of a Microwave II/XT EPROM pair. Choose both halves together, or "
                                   "put them in the same folder");
        }
    } else {
        auto bytes = read(paths[0], MAX_SIZE);
        if (const auto* e = std::get_if<std::string>(&bytes)) return *e == TOO_BIG ? *e : "Could not read the file: " + *e;
        image = std::move(std::get<std::vector<std::uint8_t>>(bytes));
        name = file_name(paths[0]);
    }
    if (image.size() < MIN_SIZE) return std::string("That file is far too small to be a synth's firmware");
    if (image.size() > MAX_SIZE) return std::string(TOO_BIG);

    const std::string digest = sha256(image);
    const Known* row = nullptr;
    for (const Known& k : KNOWN)
        if (digest == k.sha256) row = &k;
    Target dest = target;
    if (row) {
        const bool compatible = row->target == target || (is_virus(row->target) && is_virus(target));
        if (!compatible)
            return std::string("That is the ") + row->name + ". It belongs to " + info(row->target).emulator + ", not " +
                   info(target).emulator;
        if (!row->usable)
            return std::string("That is the ") + row->name + ". " + info(target).emulator + " needs " + info(target).needs;
        if (is_virus(target)) dest = row->target;
    }

    const fs::path dir = dest_dir(dest);
    fs::create_directories(dir, ec);
    if (ec) return "Could not create " + dir.string() + ": " + ec.message();
    fs::path file = dir / name;
    const fs::path n(name);
    const std::string stem = n.has_stem() ? n.stem().string() : "rom";
    const std::string ext = n.extension().string();
    bool reuse = false;
    for (int counter = 2; fs::exists(file, ec); ++counter) {
        auto existing = read(file.string(), MAX_SIZE);
        if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&existing); b && sha256(*b) == digest) {
            reuse = true;
            break;
        }
        file = dir / (stem + " (" + std::to_string(counter) + ")" + ext);
    }
    if (!reuse) {
        std::ofstream out(file, std::ios::binary);
        if (!out || !out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()))) {
            const std::string why = std::strerror(errno);
            out.close();
            fs::remove(file, ec);
            return "Could not copy the file: " + why;
        }
    }
    if (const std::string refusal = accepts(dest, file.string()); !refusal.empty()) {
        if (!reuse) fs::remove(file, ec);
        return refusal;
    }

    Imported r;
    r.path = file.string();
    r.known = row != nullptr;
    r.target = dest;
    if (row) {
        r.note = row->name;
    } else if (!is_virus(dest)) {
        r.note = info(dest).hardware;
    } else {
        const Target own = kestrin::is_ti(r.path) ? Target::Kestirin : Target::Kestrin;
        if (!reuse && own != dest) {
            const fs::path other = fs::path(dest_dir(own)) / file.filename();
            fs::create_directories(other.parent_path(), ec);
            fs::rename(file, other, ec);
            if (!ec) {
                r.path = other.string();
                r.target = own;
            }
        }
        const auto ri = kestrin::rom_info(r.path);
        if (const auto* i = std::get_if<std::shared_ptr<const kestrin::RomInfo>>(&ri))
            r.note = trim("Access Virus " + (*i)->model);
        else
            r.note = info(r.target).hardware;
    }
    return r;
}

}  // namespace rom_import
