// Sample files and instrument texts the Tutora tests and benchmark write:
// 16-bit WAV files of chosen points in a scratch folder of their own.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "instruments/tutora_cache.hpp"

namespace tutora_rig {

namespace fs = std::filesystem;

// A folder of its own per test process and tag.
inline fs::path scratch(const std::string& tag) {
    auto d = fs::temp_directory_path() / ("tdl_tutora_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

inline void put16(std::string& b, std::uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void put32(std::string& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A 16-bit WAV file of the given points (interleaved when stereo).
inline void write_wav(const fs::path& path, const std::vector<std::int16_t>& points, std::uint16_t channels = 1,
                      std::uint32_t sample_rate = 48000) {
    std::string b = "RIFF";
    put32(b, static_cast<std::uint32_t>(36 + points.size() * 2));
    b += "WAVEfmt ";
    put32(b, 16);
    put16(b, 1);
    put16(b, channels);
    put32(b, sample_rate);
    put32(b, sample_rate * channels * 2);
    put16(b, channels * 2);
    put16(b, 16);
    b += "data";
    put32(b, static_cast<std::uint32_t>(points.size() * 2));
    for (std::int16_t p : points) put16(b, static_cast<std::uint16_t>(p));
    std::ofstream(path, std::ios::binary) << b;
}

// A sine of `hz` at `amp` (of full scale), `seconds` long.
inline std::vector<std::int16_t> sine(double hz, double amp, double seconds = 1.0, std::uint32_t sample_rate = 48000) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * sample_rate));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amp * 32767.0 * std::sin(2.0 * M_PI * hz * i / sample_rate)));
    return s;
}

inline void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// Waits (at most ten seconds) for the slot's loader to finish.
inline bool wait_loaded(const tutora::SlotRef& slot) {
    for (int i = 0; i < 2000 && slot && !slot->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return slot && slot->done.load();
}

}  // namespace tutora_rig
