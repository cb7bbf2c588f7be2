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
// Offered in the menu of new tracks through its machines (`machines.hpp`).
inline constexpr InstrumentKind kestrin_kind{
    .name = "Kestrin", .record_name = "KestrinParams", .ops = &kestrin_ops, .params = &kestrin_params, .icon = "Synth",
    .emulated = true};
extern const params_gen::Table gear_params;
inline constexpr InstrumentKind gear_kind{
    .name = "Gear", .record_name = "GearParams", .ops = &gear_ops, .params = &gear_params, .icon = "Synth",
    .emulated = true};
extern const params_gen::Table external_params;
inline constexpr InstrumentKind external_kind{
    .name = "External",
    .record_name = "ExtParams",
    .ops = &external_ops,
    .params = &external_params,
    .menu = {190, "External \u00B7 your hardware synth", "Add External instrument (hardware synth)", true},
    .icon = "Synth",
    .own_sound = "An external instrument plays your hardware",
    .external = true};
extern const params_gen::Table audio_unit_params;
inline constexpr InstrumentKind audio_unit_kind{
    .name = "AudioUnit", .record_name = "AuParams", .ops = &audio_unit_ops, .params = &audio_unit_params, .icon = "Note",
    .hosted = true, .display = "Audio Unit"};

}  // namespace instrument
