// Automation recording modes of a track.
//
// Any thread; constants only.
#pragma once

#include <array>
#include <cstdint>

namespace autorec {

enum class Mode : std::uint8_t { Off, Read, Touch, Latch, Write };
inline constexpr std::array<const char*, 5> mode_names{"Off", "Read", "Touch", "Latch", "Write"};

}  // namespace autorec
