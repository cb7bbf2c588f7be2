// The Plyra sampler's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/plyra/params.hpp"

namespace sampler {

extern const instrument::KindOps plyra_ops;
extern const params_gen::Table plyra_params;
inline constexpr instrument::InstrumentKind plyra_kind
    {.name = "Plyra", .record_name = "SamplerParams", .ops = &plyra_ops, .params = &plyra_params,
     .menu = {20, "Plyra \u00B7 sampler", "Add Plyra (sampler)"}, .icon = "Sampler", .glide = true, .takes_samples = true};
inline const instrument::InstrumentKind& instrument_kind(const SamplerParams*) { return plyra_kind; }

}  // namespace sampler
