// The EQ, the Plushen and the passive EQ as insert effects: their running
// states in a slot and the Plushen's latency.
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

namespace fx_eq {

// The state of an "Eq", "Plushen" or "Passive" insert; none for other kinds or a rate of 0.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate);

// Frame length of a "Plushen" insert, by which both its paths are late (0 for other kinds).
std::uint64_t plushen_latency(const insert::Fx& settings, std::uint32_t sample_rate);

}  // namespace fx_eq
