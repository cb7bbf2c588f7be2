// The kinds whose sound is made outside this area, each an entry in the
// registry of instrument kinds (`instruments/common/registry.hpp`): the
// emulated machines (Kestrin and Gear, silent until their emulators run), the
// external hardware instruments and the hosted plug-ins (built by the maker
// `set_hosted_maker` installs). Their records are kept as read.
//
// Any thread; constants.
#pragma once

#include "instruments/common/registry.hpp"

namespace instrument {

extern const KindOps kestrin_ops;
extern const KindOps gear_ops;
extern const KindOps external_ops;
extern const KindOps audio_unit_ops;
extern const params_gen::Table kestrin_params;
inline constexpr InstrumentKind kestrin_kind{"Kestrin", "KestrinParams", &kestrin_ops, &kestrin_params};
extern const params_gen::Table gear_params;
inline constexpr InstrumentKind gear_kind{"Gear", "GearParams", &gear_ops, &gear_params};
extern const params_gen::Table external_params;
inline constexpr InstrumentKind external_kind{"External", "ExtParams", &external_ops, &external_params};
extern const params_gen::Table audio_unit_params;
inline constexpr InstrumentKind audio_unit_kind{"AudioUnit", "AuParams", &audio_unit_ops, &audio_unit_params};

}  // namespace instrument
