// The phase vocoder behind time-stretched clip renders.
//
// The stretch workers (see stretch.hpp) call it; allocates. Never on the
// audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace stretch {

// Where the output frame centred at `centre` (output frames, may be
// negative) reads the source, in fractional source frames.
using SourcePosition = std::function<double(std::int64_t centre)>;

// Resynthesises `source` into `out_len` frames (at least 1), reading the
// source at `position` for every analysis frame. All channels share one
// analysis (the sum of their spectra) and keep their own spectra. Gives
// max(channel count, 1) channels; a source without channels renders silence.
// Works in 2048-frame windows with a 512-frame hop; apart from the result it
// holds only a few windows' worth of memory.
std::vector<std::vector<float>> vocode(std::span<const std::vector<float>> source, std::int64_t out_len,
                                       const SourcePosition& position);

}  // namespace stretch
