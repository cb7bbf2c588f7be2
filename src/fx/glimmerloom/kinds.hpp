// Glimmerloom's effect kind. Each kind is named by a description the registry's
// list (fx/kinds.hpp) holds: its name in files, its typed record (none for a
// kind kept as read) and its entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/glimmerloom/params.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind glimmerloom_kind;

struct Glimmerloom {
    static constexpr const char* name = "Glimmerloom";
    using Record = glimmerloom::GlimmerloomParams;
    static constexpr const insert::EffectKind* entry = &glimmerloom_kind;
};

}  // namespace fx_kinds
