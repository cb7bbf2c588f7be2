// The host-clock time of the block being rendered, for instruments that send
// MIDI out to hardware with a timestamp. Written by the block renderer at the
// start of every block before any instrument runs; each rendering thread
// has its own.
#pragma once

#include <cstdint>

namespace external {

// Host clock time (nanoseconds of the monotonic clock) at which the block's
// first frame is heard; 0 when there is none (offline rendering, no callback time).
inline thread_local std::uint64_t BLOCK_HOST = 0;
// Host clock ticks per audio frame.
inline thread_local double TICKS_PER_FRAME = 0.0;

}  // namespace external
