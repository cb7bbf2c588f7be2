// The Padmora drum sampler's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/padmora/params.hpp"

namespace sampler {

extern const instrument::KindOps padmora_ops;
extern const params_gen::Table padmora_params;
inline constexpr instrument::InstrumentKind padmora_kind
    {.name = "Padmora", .record_name = "KitParams", .ops = &padmora_ops, .params = &padmora_params,
     .menu = {40, "Padmora \u00B7 drum rack", "Add Padmora (drum rack)"}, .icon = "Pads", .pads = true, .takes_samples = true};
inline const instrument::InstrumentKind& instrument_kind(const KitParams*) { return padmora_kind; }

}  // namespace sampler
