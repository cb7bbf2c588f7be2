// The utility effect kinds: the Gain insert and the Tuner. Each kind is named
// by a description the registry's list (fx/kinds.hpp) holds: its name in files,
// its typed record (none for a kind kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/utility/gain.hpp"
#include "fx/utility/tuner.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind gain_kind;
extern const insert::EffectKind tuner_kind;

struct Gain {
    static constexpr const char* name = "Gain";
    using Record = gain::GainParams;
    static constexpr const insert::EffectKind* entry = &gain_kind;
};
struct Tuner {
    static constexpr const char* name = "Tuner";
    using Record = tuner::TunerParams;
    static constexpr const insert::EffectKind* entry = &tuner_kind;
};

}  // namespace fx_kinds
