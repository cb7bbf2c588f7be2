// A tiny stand-in for a KD-7521 emulator library, built by the tests only:
// the seven qx_ functions (a machine that makes silence and writes down, one
// line each, the MIDI, SysEx and process calls it gets: `kdtest_log`), the
// preset table functions over three banks (two of patches, one of
// performances) and the ROM builder, which joins eight update files. A ROM is
// any file that starts with "KDTEST".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#define KD_EXPORT extern "C" __attribute__((visibility("default")))

// The C interface's machine type; a test machine stands behind it.
struct Emu;

namespace {
struct Machine {
    int dummy = 0;
};
struct Table {
    int dummy = 0;
};

bool is_rom(const char* path) {
    std::ifstream f(path, std::ios::binary);
    char head[6] = {};
    return f.read(head, 6) && std::memcmp(head, "KDTEST", 6) == 0;
}

// A Roland data-set message at the address a0..a3 carrying a 16-byte name.
std::vector<std::uint8_t> message(std::uint8_t a0, std::uint8_t a2, std::uint8_t a3, const std::string& name) {
    std::vector<std::uint8_t> m{0xF0, 0x41, 0x10, 0x00, 0x06, 0x12, a0, 0x00, a2, a3};
    for (std::size_t i = 0; i < 16; ++i) m.push_back(i < name.size() ? std::uint8_t(name[i]) : 0x20);
    m.push_back(0x00);  // checksum, left wrong on purpose
    m.push_back(0xF7);
    return m;
}
}  // namespace

namespace {
std::mutex log_lock;
std::string calls;

void note(const std::string& line) {
    std::lock_guard g(log_lock);
    calls += line;
    calls += '\n';
}

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        s += b;
    }
    return s;
}
}  // namespace

// The calls written down so far, one a line ("midi 90 3C 64 @5", "sysex F0 01
// F7", "process 512"), copied when they fit; emptied when `clear` is set.
// Answers the length of the text.
KD_EXPORT std::size_t kdtest_log(char* dest, std::size_t capacity, int clear) {
    std::lock_guard g(log_lock);
    const std::size_t n = calls.size();
    if (dest && capacity >= n) std::memcpy(dest, calls.data(), n);
    if (clear) calls.clear();
    return n;
}

KD_EXPORT Emu* qx_create(const char* rom, char* err, std::size_t cap, float) {
    if (!rom || !is_rom(rom)) {
        if (err && cap) std::snprintf(err, cap, "%s", "Not a test ROM");
        return nullptr;
    }
    return reinterpret_cast<Emu*>(new Machine);
}
KD_EXPORT void qx_destroy(Emu* h) { delete reinterpret_cast<Machine*>(h); }
KD_EXPORT bool qx_rom_valid(const char* rom) { return rom && is_rom(rom); }
KD_EXPORT void qx_midi(Emu*, int status, int d1, int d2, std::uint32_t offset) {
    const std::uint8_t b[3] = {std::uint8_t(status), std::uint8_t(d1), std::uint8_t(d2)};
    note("midi " + hex(b, 3) + " @" + std::to_string(offset));
}
KD_EXPORT void qx_sysex(Emu*, const std::uint8_t* bytes, std::size_t n) { note("sysex " + hex(bytes, n)); }
KD_EXPORT void qx_process(Emu*, float* l, float* r, std::uint32_t n, float) {
    note("process " + std::to_string(n));
    std::memset(l, 0, n * sizeof(float));
    std::memset(r, 0, n * sizeof(float));
}
KD_EXPORT std::size_t qx_take_sysex(Emu*, std::uint8_t*, std::size_t) { return 0; }

KD_EXPORT void* kd_presets_open(const char* rom) { return rom && is_rom(rom) ? new Table : nullptr; }
KD_EXPORT void kd_presets_close(void* t) { delete static_cast<Table*>(t); }
KD_EXPORT std::uint32_t kd_presets_banks(void*) { return 3; }
KD_EXPORT std::uint32_t kd_presets_count(void*, std::uint32_t bank) { return bank == 2 ? 1 : 2; }
KD_EXPORT std::uint32_t kd_presets_messages(void*, std::uint32_t, std::uint32_t) { return 1; }
KD_EXPORT std::size_t kd_presets_message(void*, std::uint32_t bank, std::uint32_t preset, std::uint32_t,
                                         std::uint8_t* dest, std::size_t capacity) {
    const std::vector<std::uint8_t> m =
        bank == 2 ? message(0x03, 0x12, 0x34, "Perf " + std::to_string(preset))
                  : message(0x02, bank == 0 ? 0x05 : 0x01, preset == 0 ? 0x10 : 0x20,
                            "Patch " + std::to_string(bank) + std::to_string(preset));
    if (dest && capacity >= m.size()) std::memcpy(dest, m.data(), m.size());
    return m.size();
}
// Eight readable files make a ROM: "KDTEST" and the files' bytes in their
// order (1). Nine answer 2, which is no success either.
KD_EXPORT int kd_rom_from_midi(const char* const* paths, int count, const char* out) {
    if (count == 9) return 2;
    if (count != 8) return 0;
    std::string rom = "KDTEST";
    for (int i = 0; i < count; ++i) {
        std::ifstream f(paths[i], std::ios::binary);
        if (!f) return 0;
        rom.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    return o.write(rom.data(), std::streamsize(rom.size())) ? 1 : 0;
}
