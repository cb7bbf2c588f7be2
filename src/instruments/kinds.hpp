// Every instrument kind, in the order project files and the engine's plans
// number them: the one list of kinds. A new kind declares its entry in its
// own folder (`<family>/kind.hpp`, `kind.cpp`) and is added here.
//
// Any thread; constants.
#pragma once

#include <array>

#include "instruments/brisk_air/kind.hpp"
#include "instruments/brisk_keys/kind.hpp"
#include "instruments/brisk_strings/kind.hpp"
#include "instruments/briskbeat/kind.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/hosted/kind.hpp"
#include "instruments/padmora/kind.hpp"
#include "instruments/plyra/kind.hpp"
#include "instruments/ringmoss/kind.hpp"
#include "instruments/skyrell/kind.hpp"
#include "instruments/tutora/kind.hpp"

namespace instrument {

inline constexpr std::array<const InstrumentKind*, 15> kinds{
    &synth::ferrovox_kind,     &sampler::plyra_kind,        &sampler::padmora_kind, &kestrin_kind,
    &gear_kind,                &external_kind,              &tutora::tutora_kind,   &audio_unit_kind,
    &briskbeat::briskbeat_kind, &briskbass::bass_kind,      &briskkeys::briskkeys_kind,
    &briskguitar::guitar_kind, &briskair::briskair_kind,    &skyrell::skyrell_kind, &ringmoss::ringmoss_kind};

// The kinds' names, in the same order.
inline constexpr std::array<const char*, kinds.size()> kind_names = [] {
    std::array<const char*, kinds.size()> names{};
    for (std::size_t i = 0; i < kinds.size(); ++i) names[i] = kinds[i]->name;
    return names;
}();

}  // namespace instrument
