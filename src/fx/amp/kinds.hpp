// The guitar and bass amp's effect kind. Each kind is named by a description
// the registry's list (fx/kinds.hpp) holds: its name in files, its typed record
// (none for a kind kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/amp/amp.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind amp_kind;

struct Amp {
    static constexpr const char* name = "Amp";
    using Record = fx_amp::AmpParams;
    static constexpr const insert::EffectKind* entry = &amp_kind;
};

}  // namespace fx_kinds
