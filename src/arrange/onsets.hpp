// Level envelopes and onset detection over them.
//
// Any thread but the audio thread (import, analysis and stem workers);
// allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stems {

// Root-mean-square of each consecutive window of `window` samples; the last
// window may be shorter and is averaged over its own length.
std::vector<float> window_rms(std::span<const float> samples, std::size_t window);

// Indices of envelope windows (256 samples each) where a sound starts: above
// `floor` times the peak, above `rise` times the loudest of the three windows
// before (plus a small noise term), and at least `gap` seconds after the
// previous onset.
std::vector<std::size_t> onsets(std::span<const float> env, std::uint32_t rate, double floor, double rise,
                                double gap);

}  // namespace stems
