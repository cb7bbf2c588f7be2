// The Briskbeat step sequencer: which pads the step sequence hits between two
// song positions. It keeps no clock of its own; the hits follow from the song
// position, the tempo, the sample rate and the kit alone, so playback, bounce
// and every repeat of a loop hit the same frames.
//
// Audio thread (and the bounce): `steps_between` locks and blocks on nothing
// and never grows `out` past the room its caller gives; the running state
// reserves `hit_room` of its longest block when it is made, so it never
// allocates. `hit_room` and `step_beats` may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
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

// The most hits `steps_between` gives for a span of `frames` frames at the
// fastest step the studio plays (1/32 at tempo::kMaxBpm and 8000 Hz, the
// lowest rate a running state takes), with every step of every lane on, four
// ratchets each and any swing.
std::size_t hit_room(std::size_t frames);

// Appends the hits whose frames lie in from .. to-1, in frame order (hits on
// one frame in order of step, lane and ratchet). Hits already in `out` stay
// where they are. Frame h of the grid is h step lengths into the song at
// `tempo` and `sample_rate`. `out` never holds more than `room` hits: steps
// are visited in grid order, and once `out` is full the rest of the span is
// left out (only a span denser than hit_room allows, beyond the studio's
// tempo range, comes to that). Allocates only when `room` exceeds what `out`
// has reserved. Returns the number of hits left out.
std::size_t steps_between(const BriskParams& params, std::int64_t from, std::int64_t to, std::vector<StepHit>& out,
                          double tempo, float sample_rate,
                          std::size_t room = std::numeric_limits<std::size_t>::max());

}  // namespace briskbeat
