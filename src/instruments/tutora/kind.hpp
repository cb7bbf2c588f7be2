// The Tutora multisampler's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/tutora/params.hpp"

namespace tutora {

extern const instrument::KindOps tutora_ops;
extern const params_gen::Table tutora_params;
inline constexpr instrument::InstrumentKind tutora_kind
    {.name = "Tutora", .record_name = "TutoraParams", .ops = &tutora_ops, .params = &tutora_params,
     .menu = {30, "Tutora \u00B7 multisampler",
              "Add Tutora (multisampler: SFZ and SoundFont libraries, instruments you build or sample)"},
     .icon = "Note"};
inline const instrument::InstrumentKind& instrument_kind(const TutoraParams*) { return tutora_kind; }

}  // namespace tutora
