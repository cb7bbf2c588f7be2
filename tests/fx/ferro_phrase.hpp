// A phrase played by the Ferrovox synthesizer, as program material for the
// effects: chords, a bass line and a held lead with the modulation wheel.
// Thread rule: test thread only.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/midi.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/voice.hpp"
#include "signal.hpp"

namespace ferro {

// Renders `seconds` of the phrase at the rate with the default patch, each
// note at its velocity times `loudness` (1 loud .. small quiet).
inline sig::Stereo phrase(double rate, double seconds, double loudness = 1.0, unsigned seed = 0) {
    synth::SynthParams p = synth::SynthParams::defaults();
    synth::SynthState st = synth::SynthState::make(rate);
    const std::size_t frames = static_cast<std::size_t>(rate * seconds);
    const std::size_t beat = static_cast<std::size_t>(rate * 0.25);
    const std::uint8_t roots[4] = {45, 41, 48, 43};
    std::vector<midi::Ev> all;
    auto note = [&](std::uint8_t key, double vel, std::size_t at, std::size_t len) {
        const auto v = static_cast<std::uint8_t>(std::clamp(vel * loudness, 1.0, 127.0));
        all.push_back({midi::NOTE_ON, key, v, 0, 0.0f, at});
        all.push_back({midi::NOTE_OFF, key, 0, 0, 0.0f, at + len});
    };
    for (std::size_t bar = 0; bar * beat * 4 < frames; ++bar) {
        const std::uint8_t r = roots[(bar + seed) % 4];
        const std::size_t at = bar * beat * 4;
        for (std::uint8_t k : {r, std::uint8_t(r + 4), std::uint8_t(r + 7)}) note(k + 12, 80, at, beat * 3);
        for (std::size_t b = 0; b < 4; ++b) note(r - 12, b % 2 ? 70 : 110, at + b * beat, beat / 2);
        note(r + 24 + (bar % 2 ? 2 : 7), 100, at + beat, beat * 2);
    }
    sig::Stereo out(frames);
    constexpr std::size_t BLOCK = 512;
    std::vector<midi::Ev> events;
    for (std::size_t at = 0; at < frames; at += BLOCK) {
        const std::size_t n = std::min(BLOCK, frames - at);
        events.clear();
        for (midi::Ev e : all)
            if (e.offset >= at && e.offset < at + n) {
                e.offset -= at;
                events.push_back(e);
            }
        st.process_auto(p, events, std::nullopt, synth::Transport{}, out.l.data() + at, out.r.data() + at, n,
                        static_cast<float>(rate), 120.0);
    }
    return out;
}

}  // namespace ferro
