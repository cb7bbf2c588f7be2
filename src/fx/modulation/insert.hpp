// The modulation effects as inserts: their running states in a slot.
//
// Off the audio thread (the GUI thread, the "au-load" worker or an offline
// render); allocates.
#pragma once

#include <cstdint>
#include <memory>

namespace insert {
struct Fx;
class FxState;
}  // namespace insert

namespace fx_mod {

// The state of a "Phaser", "Flanger", "Chorus", "Ensemble", "Rotary" or
// "Crusher" insert at the rate; none for other kinds.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate);

}  // namespace fx_mod
