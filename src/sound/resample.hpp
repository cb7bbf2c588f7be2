// Sample-rate conversion of one channel with a Kaiser-windowed sinc kernel:
// flat to 0.907 of the lower rate's Nyquist frequency (20 kHz at 44.1 kHz),
// more than 120 dB down from that Nyquist frequency on. Import, export and
// impulse responses all convert through it. Any thread; allocates.
#pragma once

#include <cstdint>
#include <vector>

namespace rate {

// The channel at `to` Hz. An empty input or equal rates give an exact copy.
// Pure: safe to call from several threads at once.
std::vector<float> resample(const std::vector<float>& in, std::uint32_t from, std::uint32_t to);

}  // namespace rate
