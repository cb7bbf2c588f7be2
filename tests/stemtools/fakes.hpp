// Test doubles for the stem tools: a scratch folder, executable scripts that
// stand in for the outside tools, WAV files of known tones, zip archives
// written byte by byte (so that they may hold what a hostile archive holds),
// and a small HTTP server on 127.0.0.1 that serves files from memory.
// Thread rule: test thread only.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit/session.hpp"
#include "file_server.hpp"

namespace fakes {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& tag = {}) {
        dir = fs::temp_directory_path() / ("tdl-stems-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + tag);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
};

inline void script(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

inline void text(const fs::path& p, const std::string& t) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << t;
}

// A stereo tone of `seconds` at 48000 Hz.
inline void tone(const fs::path& p, double hz, double amp, double seconds = 1.0) {
    const auto n = static_cast<std::size_t>(48000 * seconds);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * hz * i / 48000.0));
    fs::create_directories(p.parent_path());
    ASSERT_EQ(app::write_wav_float(p.string(), {x, x}, 48000), "");
}

inline std::uint32_t crc32(const std::string& d) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : d) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

struct Entry {
    std::string name;
    std::string data;  // the link's target for a link
    bool link = false;
};

// A zip archive of stored (uncompressed) entries; names ending in "/" are folders.
inline std::string zip(const std::vector<Entry>& entries) {
    std::string out, central;
    const auto u16 = [](std::string& s, std::uint32_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto u32 = [&](std::string& s, std::uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    for (const Entry& e : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(e.data);
        const bool dir = !e.name.empty() && e.name.back() == '/';
        const std::uint32_t mode = e.link ? 0120777 : dir ? 040755 : 0100644;
        u32(out, 0x04034b50);
        u16(out, 10);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0);
        u16(out, 0x21);
        u32(out, crc);
        u32(out, static_cast<std::uint32_t>(e.data.size()));
        u32(out, static_cast<std::uint32_t>(e.data.size()));
        u16(out, static_cast<std::uint32_t>(e.name.size()));
        u16(out, 0);
        out += e.name;
        out += e.data;
        u32(central, 0x02014b50);
        u16(central, (3u << 8) | 20u);
        u16(central, 10);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0x21);
        u32(central, crc);
        u32(central, static_cast<std::uint32_t>(e.data.size()));
        u32(central, static_cast<std::uint32_t>(e.data.size()));
        u16(central, static_cast<std::uint32_t>(e.name.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, mode << 16);
        u32(central, offset);
        central += e.name;
    }
    const std::uint32_t cd_at = static_cast<std::uint32_t>(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size()));
    u32(out, cd_at);
    u16(out, 0);
    return out;
}

// Serves GET requests for the files it holds; 404 for anything else.
using Server = testsupport::FileServer;

}  // namespace fakes
