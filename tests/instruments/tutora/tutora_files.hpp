// Sample files and instrument texts the Tutora tests and benchmark write:
// 16-bit WAV files of chosen points in a scratch folder of their own.
// Thread rule: test thread only.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files.hpp"
#include "instruments/tutora/cache.hpp"
#include "soundfont/wav_build.hpp"

namespace tutora_rig {

namespace fs = std::filesystem;

// A folder of its own per test process and tag.
inline fs::path scratch(const std::string& tag) {
    auto d = fs::temp_directory_path() / ("tdl_tutora_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// A 16-bit WAV file of the given points (interleaved when stereo).
inline void write_wav(const fs::path& path, const std::vector<std::int16_t>& points, std::uint16_t channels = 1,
                      std::uint32_t sample_rate = 48000) {
    sf2test::write(path, wavtest::wav16(points, channels, sample_rate));
}

// A sine of `hz` at `amp` (of full scale), `seconds` long.
inline std::vector<std::int16_t> tone16(double hz, double amp, double seconds = 1.0, std::uint32_t sample_rate = 48000) {
    return wavtest::sine(hz, sample_rate, static_cast<std::size_t>(seconds * sample_rate), amp);
}

using tf::write_text;

// Waits (at most ten seconds) for the slot's loader to finish.
inline bool wait_loaded(const tutora::SlotRef& slot) {
    for (int i = 0; i < 2000 && slot && !slot->done.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return slot && slot->done.load();
}

}  // namespace tutora_rig
