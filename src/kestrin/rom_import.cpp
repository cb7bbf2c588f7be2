/*
 * Installs a firmware file the user picked into the folder of the instrument it serves. import
 * builds one image in memory, from a single file, two EPROM halves or a set of MIDI updates, looks
 * up its SHA-256 digest among the known ones, writes it under a free name and has the instrument's
 * own check judge the installed copy. A refusal comes back as a sentence to show, a success as an
 * Imported. Until that check passes, each way out tries to remove the file and the folders this
 * import made, while a matching file that was already installed is reused and left alone.
 */
#include "kestrin/rom_import.hpp"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "instruments/gear/library.hpp"
#include "kestrin/rom_info.hpp"

namespace rom_import {

namespace fs = std::filesystem;

namespace {

// Shared by two rows, since import lets either Virus target take the other's image and picks the
// folder itself.
constexpr const char* VIRUS_NEEDS =
    "a Virus operating system: for A, B or C a .bin read from the synth's flash chip or an official .mid OS update; "
    "for TI, TI2 or Snow the firmware .bin";

// info() indexes this by the numeric value of Target, so the rows must stand in the order of the
// enum.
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

// Matched against the digest of the finished image, after halves are joined or updates converted.
// A row whose last value is false is recognised only so that the refusal can name it. The rows for
// single EPROM halves serve when a half is picked for another target: under its own target, a file
// that is_half accepts is joined or refused before any digest is taken.
constexpr Known KNOWN_FIRMWARE[] = {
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

// Sizes in bytes: an image may have 16 KiB to 64 MiB, both ends included, and an EPROM half has
// exactly 128 KiB.
constexpr std::size_t MIN_SIZE = 16384;
constexpr std::size_t MAX_SIZE = 67108864;
constexpr std::size_t HALF = 131072;

// ext is given in lower case without the dot, so "OS.MID" matches "mid".
bool ext_is(const fs::path& p, const char* ext) {
    std::string e = p.extension().string();
    if (!e.empty()) e.erase(0, 1);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return e == ext;
}

// import compares the text returned by read with this one to show it without a "Could not read"
// prefix, so read has to return it unchanged.
constexpr const char* TOO_BIG = "That file is far too big to be a synth's firmware";

// The whole file, or the system's words why not (a file past the limit is
// not read, nor anything but a regular file: a pipe could block the reader).
std::variant<std::vector<std::uint8_t>, std::string> read(const std::string& path, std::size_t limit) {
    std::error_code ec;
    // status follows symbolic links, so a link to a pipe or a device is refused like the thing
    // itself.
    const auto st = fs::status(path, ec);
    if (ec) return ec.message();
    if (fs::is_fifo(st)) return std::string("it is a named pipe, not a file");
    if (fs::is_character_file(st) || fs::is_block_file(st)) return std::string("it is a device, not a file");
    if (fs::is_socket(st)) return std::string("it is a socket, not a file");
    if (!fs::is_regular_file(st)) return std::string("it is not a regular file");
    const auto size = fs::file_size(path, ec);
    if (ec) return ec.message();
    // Compared before the buffer is allocated, so an oversized file costs no memory. A file of
    // exactly the limit passes.
    if (size > limit) return std::string(TOO_BIG);
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::string(std::strerror(errno));
    std::vector<std::uint8_t> bytes(size);
    // An empty file yields an empty vector, which import turns away later as too small. A file
    // that shrank since its size was taken ends here, because the stream fails on a short read.
    if (size && !f.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return std::string("read error");
    return bytes;
}

// The size is compared first, so that the two bytes exist when they are looked at. The first byte
// tells the halves apart: 0xC0 on one, 0xDE on the other.
bool is_half(const std::vector<std::uint8_t>& b) { return b.size() == HALF && b[1] == 0 && (b[0] == 0xDE || b[0] == 0xC0); }

// The casts matter: isspace is undefined for a negative char. A text of nothing but spaces becomes
// empty.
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
    // The halves may come in either order, but the caller must have made sure that both have HALF
    // bytes and that one starts with 0xC0 and the other with 0xDE.
    const auto& c0 = a[0] == 0xC0 ? a : b;
    const auto& de = a[0] == 0xC0 ? b : a;
    out.assign(2 * HALF, 0);
    // The 0xC0 half supplies the even bytes and the other the odd ones, so a joined image begins
    // C0 DE 00 00.
    for (std::size_t i = 0; i < HALF; ++i) {
        out[2 * i] = c0[i];
        out[2 * i + 1] = de[i];
    }
    // The version text takes up bytes 47 to 50 of the image, with its point at 48; "2.33" there
    // makes a name ending in "2.33.bin". A pair without that point is not taken as an image,
    // though out has been overwritten by then.
    if (out[48] != '.') return false;
    name = "Microwave XT " + trim(std::string(out.begin() + 47, out.begin() + 51)) + ".bin";
    return true;
}

// The folders an import makes on the way to its ROM folder, removed again
// (when still empty) unless the import keeps its file there.
struct MadeFolders {
    std::vector<fs::path> made;  // outermost first
    bool keep = false;

    // Makes the folder and those above it that are missing.
    std::error_code make(const fs::path& dir) {
        std::error_code ec;
        std::vector<fs::path> missing;
        // Climbs from the wanted folder to the first one that exists. With only /a present, /a/b/c
        // collects c and then b, and the reversed insert below stores b, c. The loop ends at an
        // empty path for a relative folder, and at the root, which is its own parent.
        for (fs::path d = dir; !d.empty() && !fs::exists(d, ec); d = d.parent_path()) {
            missing.push_back(d);
            if (d == d.parent_path()) break;
        }
        fs::create_directories(dir, ec);
        // Recorded even when creation failed, since some of the folders may have been made before
        // the error.
        made.insert(made.end(), missing.rbegin(), missing.rend());
        return ec;
    }
    ~MadeFolders() {
        if (keep) return;
        // Innermost first, because a folder can go only once the one inside it has gone. Errors
        // land in ec and are ignored, as a destructor must not throw.
        std::error_code ec;
        // Only empty folders are removed.
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
    }
};

}  // namespace

const TargetInfo& info(Target t) { return TARGET_INFO[static_cast<std::size_t>(t)]; }
bool is_virus(Target t) { return t == Target::Kestrin || t == Target::Kestirin; }
std::span<const Known> known_firmware() { return KNOWN_FIRMWARE; }

// With TDL_ROM_DIR set, the instrument's folder lies directly below it; under the home folder
// there is one more level, "roms".
std::string dest_dir(Target t) {
    if (const char* d = std::getenv("TDL_ROM_DIR")) return (fs::path(d) / info(t).folder).string();
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "") / "Music/Tundrel Studio Pro" / info(t).folder / "roms").string();
}

// A path that ends in a slash has no file name and gets the stand-by "rom.bin".
std::string file_name(const std::string& path) {
    const std::string n = fs::path(path).filename().string();
    return n.empty() ? "rom.bin" : kestrin::cstr(n.c_str(), n.size() + 1);
}

// Returns an empty text for acceptance, otherwise the refusal. It takes a path, so import has to
// write the file before asking. The cast needs the targets outside the Virus pair to have the same
// numbers in gear::Gear.
std::string accepts(Target t, const std::string& path) {
    if (is_virus(t)) {
        const auto r = kestrin::rom_info(path);
        if (const auto* e = std::get_if<std::string>(&r)) return *e;
        return {};
    }
    return gear::rom_ok(static_cast<gear::Gear>(t), path);
}

// Gives 64 lower-case hex digits, the spelling used in KNOWN_FIRMWARE; upper-case digits would
// match no row.
std::string sha256(std::span<const std::uint8_t> bytes) {
    // FFmpeg's digest, which the studio links for decoding already.
    std::unique_ptr<AVSHA, decltype(&av_free)> ctx(av_sha_alloc(), &av_free);
    std::uint8_t digest[32];
    av_sha_init(ctx.get(), 256);
    av_sha_update(ctx.get(), bytes.data(), bytes.size());
    av_sha_final(ctx.get(), digest);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t v : digest) {
        // High half first: 0x7C becomes "7c".
        out.push_back(HEX[v >> 4]);
        out.push_back(HEX[v & 0xF]);
    }
    return out;
}

// Only paths[0] is the file to install. Further paths count as extra MIDI updates or as candidates
// for the second EPROM half, and are otherwise ignored.
Result import(Target target, const std::vector<std::string>& paths) {
    if (paths.empty()) return std::string("No file");
    std::error_code ec;
    if (fs::is_directory(paths[0], ec)) return std::string("Choose the ROM file itself, not a folder");
    std::vector<std::uint8_t> image;
    std::string name;
    const fs::path first(paths[0]);

    // One file of the update set is enough to pick: the other picked .mid files and those lying in
    // the same folder are added to it.
    if (target == Target::Kd7521 && ext_is(first, "mid")) {
        std::vector<fs::path> mids;
        for (const auto& p : paths)
            if (ext_is(p, "mid")) mids.emplace_back(p);
        for (fs::directory_iterator it(first.parent_path().empty() ? "." : first.parent_path(), ec), end; !ec && it != end;
             it.increment(ec))
            if (ext_is(it->path(), "mid") && std::find(mids.begin(), mids.end(), it->path()) == mids.end())
                mids.push_back(it->path());
        // Sorted by path, so that neither the order of picking nor that of the folder listing
        // affects the result.
        std::sort(mids.begin(), mids.end());
        // A fresh file of our own, so that no other file can stand in its place.
        std::string tmp = (fs::temp_directory_path() / "tdl-jp8000-XXXXXX").string();
        // mkstemp replaces the X characters inside tmp, so tmp holds the real name from here on.
        const int fd = ::mkstemp(tmp.data());
        if (fd < 0) return std::string("Could not create a temporary file for the update");
        ::close(fd);
        std::vector<std::string> texts;
        for (const auto& m : mids) texts.push_back(m.string());
        const std::string err = gear::kd_rom_from_midi(texts, tmp);
        auto bytes = err.empty() ? read(tmp, MAX_SIZE) : std::variant<std::vector<std::uint8_t>, std::string>(err);
        // Removed whether or not the conversion worked, ahead of the return for an error.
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
        // A complete image goes on as it is; only a half needs the search for its partner.
        if (is_half(image)) {
            std::vector<fs::path> candidates(paths.begin() + 1, paths.end());
            std::vector<fs::path> folder;
            for (fs::directory_iterator it(first.parent_path().empty() ? "." : first.parent_path(), ec), end;
                 !ec && it != end; it.increment(ec))
                folder.push_back(it->path());
            // Picked files are tried before the neighbours in the folder, and those in sorted
            // order, so that the same folder gives the same partner each time.
            std::sort(folder.begin(), folder.end());
            candidates.insert(candidates.end(), folder.begin(), folder.end());
            // A copy, because join_halves writes into image even when it rejects the pair, and the
            // next candidate must meet the untouched half.
            const std::vector<std::uint8_t> half = image;
            bool joined = false;
            for (const auto& c : candidates) {
                // Skips the first file itself, which the folder listing contains, even under
                // another spelling of its path.
                if (fs::equivalent(c, first, ec)) continue;
                // With HALF as the limit, larger files in the folder are passed over by their size
                // without being read.
                auto other = read(c.string(), HALF);
                const auto* b = std::get_if<std::vector<std::uint8_t>>(&other);
                // Two halves with the same first byte are the same side of a pair and cannot be
                // joined.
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
    // Repeated on the finished image, as joining or converting gives it a size that no single file
    // had.
    if (image.size() < MIN_SIZE) return std::string("That file is far too small to be a synth's firmware");
    if (image.size() > MAX_SIZE) return std::string(TOO_BIG);

    const std::string digest = sha256(image);
    const Known* row = nullptr;
    for (const Known& k : KNOWN_FIRMWARE)
        if (digest == k.sha256) row = &k;
    Target dest = target;
    if (row) {
        // The two Virus targets accept each other's images; for the rest, the recognised target
        // must be the chosen one.
        const bool compatible = row->target == target || (is_virus(row->target) && is_virus(target));
        if (!compatible)
            return std::string("That is the ") + row->name + ". It belongs to " + info(row->target).emulator + ", not " +
                   info(target).emulator;
        if (!row->usable)
            return std::string("That is the ") + row->name + ". " + info(target).emulator + " needs " + info(target).needs;
        // The recognised image decides the folder: one listed for Kestrin goes there even if
        // Kestirin was chosen.
        if (is_virus(target)) dest = row->target;
    }

    const fs::path dir = dest_dir(dest);
    // From here on, leaving without setting keep removes the folders made below, as far as they
    // are empty.
    MadeFolders folders;
    if ((ec = folders.make(dir))) return "Could not create " + dir.string() + ": " + ec.message();
    fs::path file = dir / name;
    const fs::path n(name);
    const std::string stem = n.has_stem() ? n.stem().string() : "rom";
    const std::string ext = n.extension().string();
    bool reuse = false;
    // With "os.bin" taken by other contents, "os (2).bin" is tried, then "os (3).bin". A taken
    // name with the same contents ends the search, so importing a file twice leaves one copy.
    for (int counter = 2; fs::exists(file, ec); ++counter) {
        auto existing = read(file.string(), MAX_SIZE);
        // A file that cannot be read, or is over the limit, counts as different and its name is
        // passed over.
        if (const auto* b = std::get_if<std::vector<std::uint8_t>>(&existing); b && sha256(*b) == digest) {
            reuse = true;
            break;
        }
        file = dir / (stem + " (" + std::to_string(counter) + ")" + ext);
    }
    if (!reuse) {
        std::ofstream out(file, std::ios::binary);
        if (!out || !out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()))) {
            // Taken before close and remove, either of which may change errno.
            const std::string why = std::strerror(errno);
            out.close();
            fs::remove(file, ec);
            return "Could not copy the file: " + why;
        }
    }
    // Has to come before accepts looks at the path. A reused file was not written by this import,
    // so nothing is forgotten for it.
    if (!reuse) {
        kestrin::forget(file.string());
        if (!is_virus(dest)) gear::forget_rom(static_cast<gear::Gear>(dest), file.string());
    }
    // Judges the installed copy, as a joined or converted image has no source file of its own.
    // After a refusal a new file is removed first, so that the destructor of folders then finds
    // its folder empty.
    if (const std::string refusal = accepts(dest, file.string()); !refusal.empty()) {
        if (!reuse) fs::remove(file, ec);
        return refusal;
    }

    // Accepted: the file stays, and with it the folders made for it.
    folders.keep = true;
    Imported r;
    r.path = file.string();
    r.known = row != nullptr;
    r.target = dest;
    if (row) {
        r.note = row->name;
    } else if (!is_virus(dest)) {
        r.note = info(dest).hardware;
    } else {
        // No digest told which Virus family this image belongs to, so the installed file itself is
        // asked.
        const Target own = kestrin::is_ti(r.path) ? Target::Kestirin : Target::Kestrin;
        // A reused file stays where it was, even in the other family's folder.
        if (!reuse && own != dest) {
            const fs::path other = fs::path(dest_dir(own)) / file.filename();
            // A failure here needs no handling: the rename then fails as well, and the file stays
            // in its first place.
            folders.make(other.parent_path());
            // A file of that name already there is the user's: it is never
            // replaced, and the new one stays where it was installed.
            bool moved = false;
            // When the check itself fails, the name counts as taken and nothing is moved.
            if (!fs::exists(other, ec) && !ec) {
                fs::rename(file, other, ec);
                moved = !ec;
            }
            if (moved) {
                // r follows the file only after a successful move; otherwise it keeps the first
                // path and target.
                kestrin::forget(other.string());
                r.path = other.string();
                r.target = own;
            }
        }
        // Asked at the final path. If it answers with an error text instead of a model, the note
        // falls back to the hardware name of the target.
        const auto ri = kestrin::rom_info(r.path);
        if (const auto* i = std::get_if<std::shared_ptr<const kestrin::RomInfo>>(&ri))
            r.note = "Access Virus " + trim((*i)->model);
        else
            r.note = info(r.target).hardware;
    }
    return r;
}

}  // namespace rom_import
