// The echo and the tape as insert effects: their running states in a slot
// and the tape's latency.
//
// Off the audio thread (the GUI thread, the "au-load" worker or an offline
// render): building a state allocates; the latency allocates nothing.
#pragma once

#include <cstdint>
#include <memory>

namespace insert {
struct Fx;
class FxState;
}  // namespace insert

namespace fx_delay {

// The state of an "Echo" or "Tape" insert at the rate; none for other kinds or a rate of 0.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate);

// Nominal delay of a "Tape" insert, wet and dry alike (0 for other kinds).
std::uint64_t tape_latency(const insert::Fx& settings, std::uint32_t sample_rate);

}  // namespace fx_delay
