// Velocity-layer detection: one note played at 32 velocities, and the
// velocities at which its sound changes character (a new recorded sample)
// rather than merely growing louder.
//
// The sampling worker thread; pure functions that allocate. Never on the
// audio thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sampling/plan.hpp"

namespace convert {

// (velocity, mono samples) of one probe note.
using Window = std::pair<std::uint8_t, std::vector<float>>;

// The probe plan: the probe note at 4, 8, ... 124 and 127.
std::vector<SampleSet::Pair> probe_plan(const SampleSet& set);
inline constexpr float PROBE_HOLD = 0.4f;
inline constexpr float PROBE_RELEASE = 0.2f;

// The 0.6 s analysis window of each probe note, cut from a capture of two
// channels that began at `capture_start`.
std::vector<Window> analysis_windows(const std::vector<PlannedNote>& notes, const std::vector<float>& left,
                                     const std::vector<float>& right, std::int64_t capture_start,
                                     std::uint32_t rate);

// The top velocity of each layer found, ascending and ending in 127 (at most
// `most` entries); empty when no change of layer shows.
std::vector<std::uint8_t> detect_layers(const std::vector<Window>& windows, std::uint32_t rate, std::size_t most);

}  // namespace convert
