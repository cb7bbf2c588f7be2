/*
 * Picks the modulation effect by the typed record the insert holds, makes its running state for
 * the sample rate and wraps both as a slot state.
 */
#include "fx/modulation/insert.hpp"

#include "fx/common/typed_insert.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

namespace fx_mod {

namespace {

// Tempo is fixed per effect at compile time: true for phaser, flanger and chorus, false for the
// other three.
template <class Params, class State, bool Tempo>
std::unique_ptr<insert::FxState> make(State st) {
    return fx_common::make_mod_insert<Params, State, Tempo>(std::move(st));
}

}  // namespace

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sr) {
    // A zero rate is refused before any state is made, since the delay lines are sized from it and
    // the effects divide by it.
    if (sr == 0) return nullptr;
    if (fx.get<PhaserParams>()) return make<PhaserParams, PhaserState, true>(PhaserState{});
    if (fx.get<FlangerParams>()) return make<FlangerParams, FlangerState, true>(FlangerState::make(sr));
    if (fx.get<ChorusParams>()) return make<ChorusParams, ChorusState, true>(ChorusState::make(sr));
    if (fx.get<EnsembleParams>()) return make<EnsembleParams, EnsembleState, false>(EnsembleState::make(sr));
    if (fx.get<RotaryParams>()) return make<RotaryParams, RotaryState, false>(RotaryState::make(sr));
    if (fx.get<CrusherParams>()) return make<CrusherParams, CrusherState, false>(CrusherState{});
    return nullptr;
}

}  // namespace fx_mod
