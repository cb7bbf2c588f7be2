// The Ringmoss synthesizer's entry in the registry of instrument kinds
// (`instruments/common/registry.hpp`): its name in files, its record and
// what it does with it (`kind.cpp`).
//
// Any thread; a constant.
#pragma once

#include "instruments/common/registry.hpp"
#include "instruments/ringmoss/params.hpp"

namespace ringmoss {

extern const instrument::KindOps ringmoss_ops;
extern const params_gen::Table ringmoss_params;
inline constexpr instrument::InstrumentKind ringmoss_kind
    {.name = "Ringmoss", .record_name = "RingmossParams", .ops = &ringmoss_ops, .params = &ringmoss_params,
     .menu = {110, "Ringmoss \u00B7 party synth",
              "Add Ringmoss (anthem supersaws, hoovers, plucks and hard techno basses, with an arpeggiator, a "
              "trance gate and a tempo pump)"},
     .icon = "Synth", .own_sound = "Ringmoss is a synthesizer"};
inline const instrument::InstrumentKind& instrument_kind(const RingmossParams*) { return ringmoss_kind; }

}  // namespace ringmoss
