// Running MIDI effects: the state of one effect of a track's chain, which
// rewrites the block's event list in place.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/midi.hpp"

namespace midifx {

struct MidiFx;

struct BlockCtx {
    std::int64_t position = 0;  // tempo-equivalent song position of the block
    std::uint64_t n = 0;
    double tempo = 120.0;
    float sample_rate = 48000.0f;
    bool playing = false;
};

class MidiFxState {
public:
    virtual ~MidiFxState() = default;
    // Rewrites the block's events. A bypassed effect passes them on and
    // releases the notes it holds.
    virtual void run(const MidiFx& settings, const BlockCtx& ctx, midi::EvList& events, bool bypassed) = 0;
};

using MidiFxStates = std::vector<std::unique_ptr<MidiFxState>>;

}  // namespace midifx
