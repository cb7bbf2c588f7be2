// A synthesizer state with its patch, driven block by block as the engine
// drives it, for the note, voice and modulation tests.
// Thread rule: test thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/midi.hpp"
#include "midi_events.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/voice.hpp"

namespace rig {

using events::cc;
using events::ev;
using events::off;
using events::on;
inline midi::Ev bend(float value) { return ev(midi::PITCH_BEND, 0, 0, value); }
inline midi::Ev all_off(std::uint64_t at = 0) { return ev(midi::ALL_NOTES_OFF, 0, 0, 0.0f, at); }
inline midi::Ev expr(std::uint8_t note, std::uint8_t kind, float value) {
    return ev(midi::EXPRESSION, note, kind, value);
}

struct Synth {
    double sr;
    synth::SynthParams p = synth::SynthParams::defaults();
    synth::SynthState st;
    synth::Transport tr{};
    double bpm = 120.0;
    std::int64_t frames_done = 0;  // frames run so far
    std::vector<float> left, right;

    // Quality 0 unless asked: the voice rate is then the sample rate.
    explicit Synth(double rate = 48000.0) : sr(rate), st(synth::SynthState::make(rate)) { p.quality = 0; }

    // The voice rate of the patch's quality.
    double voice_rate() const { return sr * (p.quality == 0 ? 1.0 : p.quality == 2 ? 4.0 : 2.0); }

    // Applies an event at once, outside any block.
    void send(const midi::Ev& e) { st.event(p, e); }

    // One block through the block entry. While playing, the song position
    // follows the frames run.
    void run(std::size_t n, const std::vector<midi::Ev>& events = {},
             const std::optional<synth::Key>& key = std::nullopt) {
        left.assign(n, 0.0f);
        right.assign(n, 0.0f);
        st.process_auto(p, events, key, tr, left.data(), right.data(), n, static_cast<float>(sr), bpm);
        frames_done += static_cast<std::int64_t>(n);
        if (tr.playing) tr.position += static_cast<std::int64_t>(n);
    }
    // n blocks of one frame each.
    void frames(std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) run(1);
    }

    synth::Voice& voice(std::size_t i) { return st.voices[i]; }
    std::size_t sounding() const {
        std::size_t c = 0;
        for (const auto& v : st.voices) c += v.sounding() ? 1 : 0;
        return c;
    }
};

}  // namespace rig
