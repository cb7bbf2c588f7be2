// Sample-rate conversion of one channel with a windowed-sinc kernel.
#pragma once

#include <cstdint>
#include <vector>

namespace rate {

// The channel at `to` Hz. An empty input or equal rates give an exact copy.
// Pure: safe to call from several threads at once.
std::vector<float> resample(const std::vector<float>& in, std::uint32_t from, std::uint32_t to);

}  // namespace rate
