// The EQ family's effect kinds: the parametric EQ, the passive EQ and the
// resonance suppressor (Plushen). Each kind is named by a description the
// registry's list (fx/kinds.hpp) holds: its name in files, its typed record
// (none for a kind kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/eq/eq.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind eq_kind;
extern const insert::EffectKind plushen_kind;
extern const insert::EffectKind passive_kind;

struct Eq {
    static constexpr const char* name = "Eq";
    using Record = eq::Eq;
    static constexpr const insert::EffectKind* entry = &eq_kind;
};
struct Plushen {
    static constexpr const char* name = "Plushen";
    using Record = plushen::PlushenParams;
    static constexpr const insert::EffectKind* entry = &plushen_kind;
};
struct Passive {
    static constexpr const char* name = "Passive";
    using Record = fx_master::PassiveEqParams;
    static constexpr const insert::EffectKind* entry = &passive_kind;
};

}  // namespace fx_kinds
