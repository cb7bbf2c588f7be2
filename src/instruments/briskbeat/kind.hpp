// The Briskbeat drum machine's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/briskbeat/params.hpp"

namespace briskbeat {

extern const instrument::KindOps briskbeat_ops;
extern const params_gen::Table briskbeat_params;
inline constexpr instrument::InstrumentKind briskbeat_kind
    {.name = "Briskbeat", .record_name = "BriskParams", .ops = &briskbeat_ops, .params = &briskbeat_params,
     .menu = {50, "Briskbeat \u00B7 synth drum machine", "Add Briskbeat (drum machine: every sound synthesized)"},
     .icon = "Drums", .own_sound = "Briskbeat synthesizes every sound", .pads = true};
inline const instrument::InstrumentKind& instrument_kind(const BriskParams*) { return briskbeat_kind; }

}  // namespace briskbeat
