// Plays a Ringmoss state from a list of timed events, block by block as
// the engine would call it, with or without a running transport; and a dry
// sound to measure with.
// Thread rule: test thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/midi.hpp"
#include "instruments/ringmoss/engine.hpp"
#include "midi_events.hpp"

namespace ringmoss_rig {

using ringmoss::RingmossParams;
using ringmoss::RingmossState;

using events::BLOCK;

struct MossOut {
    std::vector<float> left, right;
};

struct Transport {
    bool playing = false;
    std::int64_t start = 0;  // song position of the first frame
    double tempo = 120.0;
};

// Events carry their frame from the start of the render in `offset`.
inline MossOut play_moss(RingmossState& st, const RingmossParams& p, std::vector<midi::Ev> evs, std::size_t frames,
                Transport t = {}, std::size_t block = BLOCK) {
    MossOut o;
    o.left.assign(frames, 0.0f);
    o.right.assign(frames, 0.0f);
    const auto run = [&](std::size_t at, std::size_t n, const std::vector<midi::Ev>& local) {
        st.process(t.start + static_cast<std::int64_t>(at), t.playing, p, local.data(), local.size(),
                   o.left.data() + at, n, o.right.data() + at, n, t.tempo);
    };
    events::in_blocks(std::move(evs), frames, block, run);
    return o;
}

inline MossOut play_moss(const RingmossParams& p, std::vector<midi::Ev> evs, std::size_t frames, Transport t = {}) {
    RingmossState st(48000);
    return play_moss(st, p, std::move(evs), frames, t);
}

inline midi::Ev key_on(std::uint8_t key, std::uint64_t at, std::uint8_t vel = 100) {
    return events::ev(midi::NOTE_ON, key, vel, 0.0f, at);
}
using events::off;

// A dry, steady sound: one oscillator, open filter, no modulation, no
// effects, unity output gain.
inline RingmossParams plain(float wave = 5) {
    RingmossParams p;
    p.osc1_wave = wave;
    p.osc1_detune = 0;
    p.osc1_level = 1;
    p.osc2_wave = 0;
    p.sub = 0;
    p.cutoff = 16000;
    p.resonance = 0;
    p.drive = 0;
    p.filter_env = 0;
    p.key_track = 0;
    p.amp_a = 0.001f;
    p.amp_s = 1;
    p.amp_r = 0.001f;
    p.lfo_filter = 0;
    p.vibrato = 0;
    p.chorus = 0;
    p.delay_mix = 0;
    p.reverb = 0;
    p.pump = 0;
    p.master = std::sqrt(0.8f);  // master² × 1.25 = 1
    return p;
}

}  // namespace ringmoss_rig
