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
inline constexpr instrument::InstrumentKind plyra_kind{"Plyra", "SamplerParams", &plyra_ops, &plyra_params};
inline const instrument::InstrumentKind& instrument_kind(const SamplerParams*) { return plyra_kind; }

}  // namespace sampler
