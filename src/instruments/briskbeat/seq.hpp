// The Briskbeat step sequencer: which pads the step sequence hits between two
// song positions. It keeps no clock of its own; the hits follow from the song
// position, the tempo, the sample rate and the kit alone, so playback, bounce
// and every repeat of a loop hit the same frames.
//
// Audio thread (and the bounce): `steps_between` locks and blocks on nothing
// and allocates only when `out` runs out of room, which the running state
// avoids by reserving it when it is made.
#pragma once

#include <cstdint>
#include <vector>

#include "instruments/briskbeat/params.hpp"

namespace briskbeat {

// One hit of the sequencer: the frame on the caller's scale, the pad and the
// velocity 0..1.
struct StepHit {
    std::int64_t frame = 0;
    std::uint8_t pad = 0;
    float velocity = 1.0f;
    bool operator==(const StepHit&) const = default;
};

// Step length in beats for a sequence rate (values above 3 act as 3).
double step_beats(std::uint8_t rate);

// Appends the hits whose frames lie in from .. to-1, in frame order (hits on
// one frame in order of step, lane and ratchet). Hits already in `out` stay
// where they are. Frame h of the grid is h step lengths into the song at
// `tempo` and `sample_rate`. Allocates only when `out` has no room left.
void steps_between(const BriskParams& params, std::int64_t from, std::int64_t to, std::vector<StepHit>& out,
                   double tempo, float sample_rate);

}  // namespace briskbeat
