// Small SFZ instruments written by the tests: sine samples of chosen pitch
// and level as 16-bit WAV files in a scratch folder, the instrument text
// beside them, loaded through the shared cache and played block by block.
// Thread rule: test thread only.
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
#include "instruments/tutora/voice.hpp"
#include "midi_events.hpp"
#include "tutora_files.hpp"

namespace tutora_rig {

namespace fs = std::filesystem;

inline constexpr float rate = 48000.0f;

// One sine sample of an instrument the tests write.
struct Tone {
    std::string file;
    double hz = 0.0, amp = 0.0, seconds = 1.0;
};

// Writes the tones and the instrument text into a scratch folder of the tag;
// the instrument file's path.
inline fs::path program(const std::string& tag, const std::vector<Tone>& tones, const std::string& text) {
    const fs::path d = scratch(tag);
    for (const Tone& t : tones) write_wav(d / t.file, tone16(t.hz, t.amp, t.seconds));
    write_text(d / (tag + ".sfz"), text);
    return d / (tag + ".sfz");
}

using events::cc;
using events::off;
using events::on;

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
    // Forgets what was rendered so far.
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
