// MIDI events built in one line for tests.
// Thread rule: test thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/midi.hpp"

namespace events {

// The block size the instrument rigs render in.
inline constexpr std::size_t BLOCK = 512;

// An event of `kind` with its data bytes, value and frame offset in the block.
inline midi::Ev ev(std::uint8_t kind, std::uint8_t d1 = 0, std::uint8_t d2 = 0, float value = 0.0f,
                   std::uint64_t offset = 0) {
    midi::Ev e;
    e.kind = kind;
    e.d1 = d1;
    e.d2 = d2;
    e.value = value;
    e.offset = offset;
    return e;
}

// A note starting, a note ending and a controller change at frame offset `at`:
// the helpers every instrument rig plays with.
inline midi::Ev on(std::uint8_t note, std::uint8_t vel = 100, std::uint64_t at = 0) {
    return ev(midi::NOTE_ON, note, vel, 0.0f, at);
}
inline midi::Ev off(std::uint8_t note, std::uint64_t at = 0) { return ev(midi::NOTE_OFF, note, 0, 0.0f, at); }
inline midi::Ev cc(std::uint8_t number, std::uint8_t value, std::uint64_t at = 0) {
    return ev(midi::CONTROLLER, number, value, 0.0f, at);
}

// Plays events whose `offset` counts from the start of a render block by
// block: `run(at, n, events)` for each block of at most `block` of the
// `frames` frames, with that block's events in order and their offsets
// counted from the block's start.
template <class Run>
void in_blocks(std::vector<midi::Ev> evs, std::size_t frames, std::size_t block, Run run) {
    std::stable_sort(evs.begin(), evs.end(), [](const midi::Ev& a, const midi::Ev& b) { return a.offset < b.offset; });
    std::size_t next = 0;
    std::vector<midi::Ev> local;
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        local.clear();
        while (next < evs.size() && evs[next].offset < at + n) {
            midi::Ev e = evs[next++];
            e.offset = e.offset > at ? e.offset - at : 0;
            local.push_back(e);
        }
        run(at, n, local);
    }
}

}  // namespace events
