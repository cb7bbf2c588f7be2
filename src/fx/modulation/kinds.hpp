// The modulation family's effect kinds: phaser, flanger, chorus, string
// ensemble, rotary speaker and bit crusher. Each kind is named by a description
// the registry's list (fx/kinds.hpp) holds: its name in files, its typed record
// (none for a kind kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/modulation/mod.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind phaser_kind;
extern const insert::EffectKind flanger_kind;
extern const insert::EffectKind chorus_kind;
extern const insert::EffectKind ensemble_kind;
extern const insert::EffectKind rotary_kind;
extern const insert::EffectKind crusher_kind;

struct Phaser {
    static constexpr const char* name = "Phaser";
    using Record = fx_mod::PhaserParams;
    static constexpr const insert::EffectKind* entry = &phaser_kind;
};
struct Flanger {
    static constexpr const char* name = "Flanger";
    using Record = fx_mod::FlangerParams;
    static constexpr const insert::EffectKind* entry = &flanger_kind;
};
struct Chorus {
    static constexpr const char* name = "Chorus";
    using Record = fx_mod::ChorusParams;
    static constexpr const insert::EffectKind* entry = &chorus_kind;
};
struct Ensemble {
    static constexpr const char* name = "Ensemble";
    using Record = fx_mod::EnsembleParams;
    static constexpr const insert::EffectKind* entry = &ensemble_kind;
};
struct Rotary {
    static constexpr const char* name = "Rotary";
    using Record = fx_mod::RotaryParams;
    static constexpr const insert::EffectKind* entry = &rotary_kind;
};
struct Crusher {
    static constexpr const char* name = "Crusher";
    using Record = fx_mod::CrusherParams;
    static constexpr const insert::EffectKind* entry = &crusher_kind;
};

}  // namespace fx_kinds
