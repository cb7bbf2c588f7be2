// Small SFZ instruments written by the tests: sine samples of chosen pitch
// and level as 16-bit WAV files in a scratch folder, the instrument text
// beside them, loaded through the shared cache and played block by block.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/midi.hpp"
#include "instruments/tutora_voice.hpp"

namespace tutora_rig {

namespace fs = std::filesystem;

inline constexpr float rate = 48000.0f;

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

inline midi::Ev on(std::uint8_t key, std::uint8_t vel, std::uint64_t at = 0) {
    return midi::Ev{midi::NOTE_ON, key, vel, 0, 0.0f, at};
}
inline midi::Ev off(std::uint8_t key, std::uint64_t at = 0) { return midi::Ev{midi::NOTE_OFF, key, 0, 0, 0.0f, at}; }
inline midi::Ev cc(std::uint8_t num, std::uint8_t value, std::uint64_t at = 0) {
    return midi::Ev{midi::CONTROLLER, num, value, 0, 0.0f, at};
}

// One instrument playing: its settings, its state with the program loaded.
struct Player {
    tutora::TutoraParams settings;
    std::unique_ptr<tutora::TutoraState> state;
    std::vector<float> left, right;

    explicit Player(tutora::TutoraParams s) : settings(std::move(s)) {
        state = std::make_unique<tutora::TutoraState>(settings);
        EXPECT_TRUE(wait_loaded(state->slot)) << "the program did not load";
        if (state->slot) {
            EXPECT_EQ(state->slot->error_text(), "");
        }
    }
    // Renders `frames` frames in 512-frame blocks, the events applied in the
    // first block (offsets inside it).
    void play(std::size_t frames, std::vector<midi::Ev> events = {}) {
        std::size_t done = 0;
        while (done < frames) {
            const std::size_t n = std::min<std::size_t>(512, frames - done);
            std::vector<float> l(n, 0.0f), r(n, 0.0f);
            state->process_at(settings, done == 0 ? events : std::vector<midi::Ev>{}, l.data(), r.data(), n, rate,
                              120.0);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
            done += n;
        }
    }
    // Plays a note `hold` frames long and returns to silence by the end.
    void clear() {
        left.clear();
        right.clear();
    }
};

// Settings playing the instrument file.
inline tutora::TutoraParams settings_for(const fs::path& sfz) {
    tutora::TutoraParams s;
    s.path = sfz.string();
    return s;
}

}  // namespace tutora_rig
