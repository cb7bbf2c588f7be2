// What one thread needs of its own to render nodes (`Lane`): lane 0 is the
// rendering thread's, lanes 1.. the pool workers'.
//
// Thread rule: made off the audio thread (it allocates all it holds); during
// a block each lane is used by its one thread alone, without allocating.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/buffers.hpp"
#include "engine/engine.hpp"
#include "fx/insert_state.hpp"

namespace engine {

// What one thread needs of its own to render nodes: the event list of an
// instrument, the side-chain keys of a strip, the scratch of its inserts and
// the effect states they let go of (handed back after the block).
struct Lane {
    static constexpr std::size_t GARBAGE = 1024;
    midi::EvList events{MAX_EVENTS};
    Buf kin_l = buf(), kin_r = buf();
    std::vector<Buf> ik_l = bufs(8), ik_r = bufs(8);
    std::vector<std::pair<std::uint64_t, std::uint8_t>> ik_assign;
    insert::FxScratch scratch = insert::FxScratch::make(BLOCK);
    std::vector<std::unique_ptr<insert::FxState>> done;
    std::uint64_t rested = 0;  // instrument blocks left out at rest while playing, on this thread
    std::size_t index = 0;     // its place among the lanes
    // The chunk (after the first) whose sums the lane's own sums hold while
    // it runs; 0 when none does. A chunk run on the lane while another waits
    // for a key adds into its part directly.
    std::size_t sums_chunk = 0;

    Lane() {
        ik_assign.reserve(8);
        done.reserve(GARBAGE);
    }
};

}  // namespace engine
