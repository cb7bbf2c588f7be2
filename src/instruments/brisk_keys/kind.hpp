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
inline constexpr instrument::InstrumentKind briskkeys_kind{"BriskKeys", "BriskKeysParams", &briskkeys_ops, &briskkeys_params};
inline const instrument::InstrumentKind& instrument_kind(const BriskKeysParams*) { return briskkeys_kind; }

}  // namespace briskkeys
