// The Skyrell ambient pad's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/skyrell/params.hpp"

namespace skyrell {

extern const instrument::KindOps skyrell_ops;
extern const params_gen::Table skyrell_params;
inline constexpr instrument::InstrumentKind skyrell_kind
    {.name = "Skyrell", .record_name = "SkyrellParams", .ops = &skyrell_ops, .params = &skyrell_params,
     .menu = {100, "Skyrell \u00B7 northern lights",
              "Add Skyrell (aurora pads, star sparkles, ice bells and fjord echoes, played on a night sky)"},
     .icon = "Synth", .own_sound = "Skyrell paints its sound from light"};
inline const instrument::InstrumentKind& instrument_kind(const SkyrellParams*) { return skyrell_kind; }

}  // namespace skyrell
