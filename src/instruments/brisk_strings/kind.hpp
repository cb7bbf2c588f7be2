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
inline constexpr instrument::InstrumentKind guitar_kind{"BriskGuitar", "BriskGuitarParams", &guitar_ops, &guitar_params};
inline const instrument::InstrumentKind& instrument_kind(const BriskGuitarParams*) { return guitar_kind; }

}  // namespace briskguitar

namespace briskbass {

extern const instrument::KindOps bass_ops;
extern const params_gen::Table bass_params;
inline constexpr instrument::InstrumentKind bass_kind{"BriskBass", "BriskBassParams", &bass_ops, &bass_params};
inline const instrument::InstrumentKind& instrument_kind(const BriskBassParams*) { return bass_kind; }

}  // namespace briskbass
