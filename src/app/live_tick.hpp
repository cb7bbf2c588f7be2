// Live Mode's work once a frame: patches selected by MIDI program change and
// by footswitch, and the resting list of the live tracks that play no layer
// of the current patch, handed to the engine when it changes.
//
// GUI thread only: reads the MIDI thread's program-change and control-change
// words and the router's held notes without waiting on them; allocates.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "app/app.hpp"

namespace live {

// How long a live track keeps running after it left the current patch or
// its last held note was seen, in seconds.
inline constexpr double REST_AFTER = 10.0;

// The tracks that may rest at `now` (seconds): every track that some layer
// plays and no layer of the current patch plays, once `REST_AFTER` has passed
// since it left the current patch or since a note was last held on it
// (`held` the router's held counts). Updates the deadlines in `deadlines`.
std::vector<std::uint64_t> resting(const LiveSet& s, std::map<std::uint64_t, double>& deadlines,
                                   const std::vector<std::pair<std::uint64_t, std::uint32_t>>& held, double now);

// Once a frame, always; `now` the GUI toolkit's input time in seconds.
void tick(app::App& a, double now);

}  // namespace live
