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
inline constexpr instrument::InstrumentKind briskair_kind
    {.name = "BriskAir", .record_name = "BriskAirParams", .ops = &briskair_ops, .params = &briskair_params,
     .menu = {90, "BriskAir \u00B7 wind instruments",
              "Add BriskAir (flutes, reeds, saxophones and brass: blown tubes, synthesized)"},
     .icon = "Brass", .own_sound = "BriskAir synthesizes its wind instruments"};
inline const instrument::InstrumentKind& instrument_kind(const BriskAirParams*) { return briskair_kind; }

}  // namespace briskair
