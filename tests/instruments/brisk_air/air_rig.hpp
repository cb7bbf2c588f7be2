// Plays a BriskAir state from a list of timed events and measures what it
// gives: the rendered pair, block by block as the engine would call it.
// Thread rule: test thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/midi.hpp"
#include "instruments/brisk_air/voice.hpp"
#include "midi_events.hpp"

namespace airrig {

using events::BLOCK;

struct Out {
    std::vector<float> left, right;
    // The two channels summed.
    std::vector<float> mono() const {
        std::vector<float> m(left.size());
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = left[i] + right[i];
        return m;
    }
};

// Events carry their frame from the start of the render in `offset`.
inline Out play_air(briskair::BriskAirState& st, const briskair::BriskAirParams& p, std::vector<midi::Ev> evs,
                std::size_t frames, std::size_t block = BLOCK) {
    Out o;
    o.left.assign(frames, 0.0f);
    o.right.assign(frames, 0.0f);
    const auto run = [&](std::size_t at, std::size_t n, const std::vector<midi::Ev>& local) {
        st.process(p, local.data(), local.size(), o.left.data() + at, n, o.right.data() + at, n);
    };
    events::in_blocks(std::move(evs), frames, block, run);
    return o;
}

inline Out play_air(const briskair::BriskAirParams& p, std::vector<midi::Ev> evs, std::size_t frames,
                std::uint32_t rate = 48000) {
    briskair::BriskAirState st(rate);
    return play_air(st, p, std::move(evs), frames);
}

using events::cc;
using events::off;
using events::on;

inline double hz_of(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

}  // namespace airrig
