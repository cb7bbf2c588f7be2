// The BriskGuitar's and the BriskBass's entries in the registry of
// instrument kinds (`instruments/common/registry.hpp`): their names in files,
// their records and what they do with them (`kind.cpp`).
//
// Any thread; constants.
#pragma once

#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/guitar_params.hpp"
#include "instruments/common/registry.hpp"

namespace briskguitar {

extern const instrument::KindOps guitar_ops;
extern const params_gen::Table guitar_params;
inline constexpr instrument::InstrumentKind guitar_kind
    {.name = "BriskGuitar", .record_name = "BriskGuitarParams", .ops = &guitar_ops, .params = &guitar_params,
     .menu = {80, "BriskGuitar \u00B7 electric guitar",
              "Add BriskGuitar (electric guitar: strings, pickups, pedals and amp, synthesized)"},
     .icon = "Guitar", .own_sound = "BriskGuitar synthesizes its strings"};
inline const instrument::InstrumentKind& instrument_kind(const BriskGuitarParams*) { return guitar_kind; }

}  // namespace briskguitar

namespace briskbass {

extern const instrument::KindOps bass_ops;
extern const params_gen::Table bass_params;
inline constexpr instrument::InstrumentKind bass_kind
    {.name = "BriskBass", .record_name = "BriskBassParams", .ops = &bass_ops, .params = &bass_params,
     .menu = {60, "BriskBass \u00B7 electric bass",
              "Add BriskBass (electric bass: strings, pickups and amp, synthesized)"},
     .icon = "Bass", .own_sound = "BriskBass synthesizes its strings", .glide = true};
inline const instrument::InstrumentKind& instrument_kind(const BriskBassParams*) { return bass_kind; }

}  // namespace briskbass
