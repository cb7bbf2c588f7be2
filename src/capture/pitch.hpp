// The pitch heard in a take, as a MIDI note number with fraction.
#pragma once

#include <cstddef>
#include <optional>

namespace tutora_capture {

std::optional<float> detect_pitch(const float* samples, std::size_t count, float rate);

}  // namespace tutora_capture
