// The pitch family's effect kinds: the pitch shifter and the pitch correction
// ("Tune"). Each kind is named by a description the registry's list
// (fx/kinds.hpp) holds: its name in files, its typed record (none for a kind
// kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/pitch/pitch.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind pitch_kind;
extern const insert::EffectKind tune_kind;

struct Pitch {
    static constexpr const char* name = "Pitch";
    using Record = fx_pitch::PitchParams;
    static constexpr const insert::EffectKind* entry = &pitch_kind;
};
struct Tune {
    static constexpr const char* name = "Tune";
    using Record = fx_pitch::TuneParams;
    static constexpr const insert::EffectKind* entry = &tune_kind;
};

}  // namespace fx_kinds
