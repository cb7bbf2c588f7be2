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
inline constexpr instrument::InstrumentKind ferrovox_kind
    {.name = "Ferrovox", .record_name = "SynthParams", .ops = &ferrovox_ops, .params = &ferrovox_params,
     .menu = {10, "Ferrovox \u00B7 synth", "Add Ferrovox (synth)"}, .icon = "Synth", .glide = true};
inline const instrument::InstrumentKind& instrument_kind(const SynthParams*) { return ferrovox_kind; }

}  // namespace synth
