// The pitch shifter and pitch correction as insert effects: their running
// states in a slot and the latency they report.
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

namespace fx_pitch {

// The state of a "Pitch" or "Tune" insert; none for other kinds.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate);
// The delay of a "Pitch" or "Tune" insert in frames, wet and dry alike (0 for other kinds).
std::uint64_t insert_latency(const insert::Fx& settings, std::uint32_t sample_rate);

}  // namespace fx_pitch
