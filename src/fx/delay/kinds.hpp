// The delay family's effect kinds: the delay ("Echo") and the tape machine.
// Each kind is named by a description the registry's list (fx/kinds.hpp) holds:
// its name in files, its typed record (none for a kind kept as read) and its
// entry.
//
// Any thread: the entries are constants, defined in kinds.cpp beside this file.
#pragma once

#include "fx/delay/echo.hpp"
#include "fx/delay/tape.hpp"

namespace insert {
struct EffectKind;
}  // namespace insert

namespace fx_kinds {

extern const insert::EffectKind echo_kind;
extern const insert::EffectKind tape_kind;

struct Echo {
    static constexpr const char* name = "Echo";
    using Record = echo::Echo;
    static constexpr const insert::EffectKind* entry = &echo_kind;
};
struct Tape {
    static constexpr const char* name = "Tape";
    using Record = fx_master::TapeParams;
    static constexpr const insert::EffectKind* entry = &tape_kind;
};

}  // namespace fx_kinds
