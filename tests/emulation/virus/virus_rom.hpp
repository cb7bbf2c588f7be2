// Test ROM images for the Virus machine, packed from firmware written here
// (tests/emulation/dsp56300/asm/virus_fw.asm) in the A/B/C image layout: the
// boot program and the command stream in five chunks from 0x18000, the OS
// version text, the multi at 0x48000 and six banks of 128 singles from 0x50000.
// Images are written to files for the tests that load them from disk.
//
// Test thread only.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dsp_test_helpers.h"
#include "support/midi_file.hpp"

namespace virustest {

// Writes an image (or any bytes) to `path`, making its folder first.
inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline constexpr uint32_t BootAddress = 0x1000;
inline constexpr size_t LevelParam = 40;  // the test firmware's level

// The words of the command stream: each run of consecutive program words
// below the boot program as a count, an address and the words; then 0.
inline std::vector<uint32_t> commandStream(const std::map<uint32_t, uint32_t>& words) {
    std::vector<uint32_t> out;
    auto it = words.begin();
    while (it != words.end() && it->first < BootAddress) {
        const uint32_t start = it->first;
        std::vector<uint32_t> run;
        uint32_t next = start;
        while (it != words.end() && it->first == next && it->first < BootAddress) {
            run.push_back(it->second);
            ++it;
            ++next;
        }
        out.push_back(uint32_t(run.size()));
        out.push_back(start);
        out.insert(out.end(), run.begin(), run.end());
    }
    out.push_back(0);
    return out;
}

inline void putChunk(std::vector<uint8_t>& rom, size_t at, uint8_t id, const std::vector<uint32_t>& items) {
    rom[at] = id;
    rom[at + 1] = uint8_t(items.size() / 256 + 1);
    rom[at + 2] = uint8_t(items.size() % 256);
    for (size_t i = 0; i < items.size(); ++i) {
        rom[at + 3 + i * 3] = uint8_t(items[i] >> 16);
        rom[at + 4 + i * 3] = uint8_t(items[i] >> 8);
        rom[at + 5 + i * 3] = uint8_t(items[i]);
    }
}

inline std::array<uint8_t, 256> single(int bank, int program) {
    std::array<uint8_t, 256> s{};
    s[0] = 5;  // the version of an A/B/C single
    for (size_t i = 1; i < 240; ++i) s[i] = uint8_t((i * 7 + size_t(program)) & 0x7F);
    s[LevelParam] = uint8_t(32 + program % 64);  // program 0 plays at a quarter, 32 at a half
    char name[11];
    std::snprintf(name, sizeof name, "Test %c%03d ", 'A' + bank, program);
    std::memcpy(&s[240], name, 10);
    return s;
}

// A 512 KiB image (or 256 KiB, which has no presets) of the test firmware.
// `program` is the firmware: "virus_fw" (B and C, on the ESAI) or
// "virus_fw_a" (the A, on ESSI0, with an A's version text).
inline std::vector<uint8_t> image(size_t size = 0x80000, const char* version = "(C)ACCESS [TEST OS] [VC 6.5]",
                                  const char* program = "virus_fw") {
    const auto words = dsptest::programWords(program);
    std::vector<uint32_t> boot;
    for (const auto& [a, w] : words)
        if (a >= BootAddress) boot.push_back(w);
    std::vector<uint32_t> first{uint32_t(boot.size()), BootAddress};
    first.insert(first.end(), boot.begin(), boot.end());
    const auto stream = commandStream(words);
    first.insert(first.end(), stream.begin(), stream.end());

    std::vector<uint8_t> rom(size, 0xFF);
    putChunk(rom, 0x18000, 4, first);
    for (uint8_t id = 3, k = 1; k <= 4; --id, ++k) putChunk(rom, 0x18000 + k * 0x8000, id, {});
    std::memcpy(&rom[0x100], version, std::strlen(version));
    if (size < 0x80000) return rom;
    std::array<uint8_t, 256> multi{};
    std::memcpy(&multi[4], "Init Multi", 10);
    multi[240] = 'M';
    std::memcpy(&rom[0x48000], multi.data(), 256);
    for (int b = 0; b < 6; ++b)
        for (int p = 0; p < 128; ++p) {
            const auto s = single(b, p);
            std::memcpy(&rom[0x50000 + size_t(b) * 0x8000 + size_t(p) * 256], s.data(), 256);
        }
    return rom;
}

// An unpacked TI-family DSP firmware (1 MiB, 15 chunks from 0x70000) of
// the test firmware `program`, with an "Init Multi" record after the chunks.
inline std::vector<uint8_t> tiImage(const char* program = "virus_fw") {
    const auto words = dsptest::programWords(program);
    std::vector<uint32_t> boot;
    for (const auto& [a, w] : words)
        if (a >= BootAddress) boot.push_back(w);
    std::vector<uint32_t> first{uint32_t(boot.size()), BootAddress};
    first.insert(first.end(), boot.begin(), boot.end());
    const auto stream = commandStream(words);
    first.insert(first.end(), stream.begin(), stream.end());
    std::vector<uint8_t> rom(0x100000, 0xFF);
    putChunk(rom, 0x70000, 14, first);
    for (uint8_t k = 1; k <= 14; ++k) putChunk(rom, 0x70000 + size_t(k) * 0x8000, uint8_t(14 - k), {});
    std::memcpy(&rom[0x100], "(C)ACCESS [TEST OS] [TI 5.0]", 28);
    std::vector<uint8_t> multi(512, 0);
    std::memcpy(&multi[4], "Init Multi", 10);
    std::fill(multi.begin() + 139, multi.begin() + 155, uint8_t('@'));
    std::memcpy(&rom[0x20000], multi.data(), 512);
    return rom;
}

// A chunk of a container: four name characters, a big-endian size, the data.
inline void appendChunk(std::vector<uint8_t>& out, const char* name, const std::vector<uint8_t>& data) {
    out.insert(out.end(), name, name + 4);
    const uint32_t n = uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
    out.insert(out.end(), data.begin(), data.end());
}

inline std::vector<uint8_t> container(const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> out{'F', 'O', 'R', 'M', 0, 0, 0, 0};
    for (const auto& [name, data] : chunks) appendChunk(out, name, data);
    return out;
}

// A packed file's chunk data: 35-byte records holding 32 bytes each, then 2 final bytes.
inline std::vector<uint8_t> packed(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < file.size(); i += 32) {
        out.insert(out.end(), {0x01, 0x02, 0x03});
        for (size_t k = 0; k < 32; ++k) out.push_back(i + k < file.size() ? file[i + k] : 0);
    }
    out.insert(out.end(), {0xAA, 0xBB});
    return out;
}

// A TI installer: the file table, then one firmware container per named
// model holding its DSP part ("F") and its preset file ("P").
struct InstallerPart {
    const char* name;  // "vti.bin", "vti_2.bin", "vti_snow.bin"
    std::vector<uint8_t> dsp, presets;
};
inline std::vector<uint8_t> installer(const std::vector<InstallerPart>& parts) {
    std::vector<uint8_t> table{0};
    for (const auto& p : parts) {
        table.insert(table.end(), p.name, p.name + std::strlen(p.name));
        table.push_back(0);
    }
    std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks{{"TABL", table}};
    for (const auto& p : parts) {
        std::vector<std::pair<const char*, std::vector<uint8_t>>> inner{{"F000", packed(p.dsp)}};
        if (!p.presets.empty()) inner.push_back({"P000", packed(p.presets)});
        chunks.push_back({"FIRM", container(inner)});
    }
    return container(chunks);
}

// A TI-family operating-system installer (`name`: "vti.bin" the TI,
// "vti_snow.bin" the Snow) of the TI test firmware `program`, with 512 TI
// singles, padded with zeros to `size` bytes when it is shorter (0x600000
// is the size of an OS installer).
inline std::vector<uint8_t> tiInstaller(size_t size = 0, const char* name = "vti.bin", const char* program = "virus_fw_ti") {
    std::vector<uint8_t> presets(0x40000, 0);
    for (int p = 0; p < 512; ++p) {
        auto s = single(p / 128, p % 128);
        s[0] = 12;  // a TI single of 512 bytes
        std::memcpy(&presets[size_t(p) * 512], s.data(), s.size());
    }
    auto out = installer({{name, tiImage(program), presets}});
    if (out.size() < size) out.resize(size, 0);
    return out;
}

// One OS-update packet: type 0x50, the index, the payload's bytes as nibble
// pairs (low first) and the checksum; `badSum` spoils the checksum.
inline std::vector<uint8_t> updatePacket(uint8_t msb, uint8_t lsb, const uint8_t* bytes, size_t n, bool badSum = false,
                                         uint8_t type = 0x50) {
    std::vector<uint8_t> m{0xF0, 0x00, 0x20, 0x33, 0x01, type, msb, lsb};
    for (size_t i = 0; i < n; ++i) {
        m.push_back(bytes[i] & 0x0F);
        m.push_back(bytes[i] >> 4);
    }
    uint32_t sum = 0;
    for (size_t i = 5; i < m.size(); ++i) sum += m[i];
    m.push_back(uint8_t((sum + (badSum ? 1 : 0)) & 0x7F));
    m.push_back(0xF7);
    return m;
}

// The packets of an update carrying `data` in sectors from `firstSector`
// (32 KiB each, 512 packets of 64 bytes), ended by the marker `end`.
inline std::vector<std::vector<uint8_t>> updatePackets(const std::vector<uint8_t>& data, uint8_t firstSector,
                                                       uint8_t end = 127) {
    std::vector<std::vector<uint8_t>> out;
    const uint8_t none[2] = {0, 0};
    const size_t sectors = (data.size() + 0x7FFF) / 0x8000;
    for (size_t s = 0; s < sectors; ++s) {
        out.push_back(updatePacket(0x7F, uint8_t(firstSector + s), none, 2));
        for (size_t k = 0; k < 512; ++k)
            out.push_back(updatePacket(uint8_t(k / 4), uint8_t(k % 4), data.data() + s * 0x8000 + k * 64, 64));
    }
    out.push_back(updatePacket(0x7F, end, none, 2));
    return out;
}

using testsupport::midiFile;

}  // namespace virustest
