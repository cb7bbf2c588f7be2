// The compressor, limiter, Doriv and multiband as insert effects: their
// running states in a slot and their latency.
//
// Off the audio thread (the GUI thread, the "au-load" worker or an offline
// render): building a state allocates; the latency functions allocate
// nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/limiter.hpp"

namespace insert {
struct Fx;
class FxState;
}  // namespace insert

namespace dyn {

// The state of a "Comp", "Limiter", "Opto" or "Multiband" insert; none for other kinds or unreadable settings.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate);

// The state of an "Opto" or "Multiband" insert; none otherwise.
std::unique_ptr<insert::FxState> build_master_state(const insert::Fx& settings, std::uint32_t sample_rate);

// Look-ahead of a "Comp" insert in frames (0 when off or for other kinds).
std::uint64_t comp_latency(const insert::Fx& settings, std::uint32_t sample_rate);
// Delay of a "Limiter" insert in frames (0 for other kinds or unreadable settings).
std::uint64_t limiter_latency(const insert::Fx& settings, std::uint32_t sample_rate);

}  // namespace dyn
