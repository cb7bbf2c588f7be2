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

}  // namespace virustest
