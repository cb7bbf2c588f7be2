// The Ferrovox synthesizer's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/ferrovox/params.hpp"

namespace synth {

extern const instrument::KindOps ferrovox_ops;
extern const params_gen::Table ferrovox_params;
inline constexpr instrument::InstrumentKind ferrovox_kind{"Ferrovox", "SynthParams", &ferrovox_ops, &ferrovox_params};
inline const instrument::InstrumentKind& instrument_kind(const SynthParams*) { return ferrovox_kind; }

}  // namespace synth
