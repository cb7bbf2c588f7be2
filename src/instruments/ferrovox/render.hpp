// The synthesizer's sound path: `render_voice` (one voice-sample at the voice
// rate) and `render_output` (the output stage of a block), declared with the
// running state in voice.hpp and defined in render.cpp.
//
// Audio thread: both functions allocate, lock and block on nothing.
#pragma once

#include <cstddef>

#include "instruments/ferrovox/voice.hpp"

namespace synth {

// The output stage works in chunks of at most this many frames, on buffers
// of fixed size.
inline constexpr std::size_t OUT_CHUNK = 512;

}  // namespace synth
