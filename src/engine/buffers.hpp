// The engine's block buffers: a block of samples, made with its full length
// so that no block ever resizes one.
//
// Thread rule: `buf` and `bufs` allocate (made off the audio thread, with the
// engine's storage or a lane); `zero` allocates nothing (any thread).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/dsp.hpp"
#include "engine/engine.hpp"

namespace engine {

// On cache lines (see dsp::Samples).
using Buf = dsp::Samples;

inline Buf buf() { return Buf(BLOCK, 0.0f); }

inline std::vector<Buf> bufs(std::size_t count) {
    std::vector<Buf> v;
    v.reserve(count);
    for (std::size_t i = 0; i < count; ++i) v.push_back(buf());
    return v;
}

inline void zero(float* x, std::size_t n) { std::fill_n(x, n, 0.0f); }

}  // namespace engine
