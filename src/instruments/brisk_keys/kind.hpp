// The BriskKeys keyboard's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/brisk_keys/params.hpp"

namespace briskkeys {

extern const instrument::KindOps briskkeys_ops;
extern const params_gen::Table briskkeys_params;
inline constexpr instrument::InstrumentKind briskkeys_kind
    {.name = "BriskKeys", .record_name = "BriskKeysParams", .ops = &briskkeys_ops, .params = &briskkeys_params,
     .menu = {70, "BriskKeys \u00B7 pianos and electric pianos",
              "Add BriskKeys (grand, upright, tine and reed electric pianos, clav and bells, synthesized)"},
     .icon = "Keys", .own_sound = "BriskKeys synthesizes its pianos"};
inline const instrument::InstrumentKind& instrument_kind(const BriskKeysParams*) { return briskkeys_kind; }

}  // namespace briskkeys
