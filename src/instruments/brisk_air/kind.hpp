// The BriskAir wind instrument's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/brisk_air/params.hpp"

namespace briskair {

extern const instrument::KindOps briskair_ops;
extern const params_gen::Table briskair_params;
inline constexpr instrument::InstrumentKind briskair_kind{"BriskAir", "BriskAirParams", &briskair_ops, &briskair_params};
inline const instrument::InstrumentKind& instrument_kind(const BriskAirParams*) { return briskair_kind; }

}  // namespace briskair
