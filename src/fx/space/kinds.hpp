// The reverbs' effect kinds: the convolution reverb ("Space") and the Nebulo
// algorithmic reverb. Each kind is named by a description the registry's list
// (fx/kinds.hpp) holds: its name in files, its typed record (none for a kind
// kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/space/nebulo.hpp"
#include "fx/space/space.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind space_kind;
extern const insert::EffectKind nebulo_kind;

struct Space {
    static constexpr const char* name = "Space";
    using Record = space::Space;
    static constexpr const insert::EffectKind* entry = &space_kind;
};
struct Nebulo {
    static constexpr const char* name = "Nebulo";
    using Record = nebulo::Nebulo;
    static constexpr const insert::EffectKind* entry = &nebulo_kind;
};

}  // namespace fx_kinds
