// The amp as an insert effect: its running state in a slot.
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

namespace fx_amp {

// The state of an "Amp" insert; none for other kinds or a rate of 0.
std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& settings, std::uint32_t sample_rate);

}  // namespace fx_amp
