// MIDI events built in one line for tests.
#pragma once

#include <cstdint>

#include "base/midi.hpp"

namespace events {

// An event of `kind` with its data bytes, value and frame offset in the block.
inline midi::Ev ev(std::uint8_t kind, std::uint8_t d1 = 0, std::uint8_t d2 = 0, float value = 0.0f,
                   std::uint64_t offset = 0) {
    midi::Ev e;
    e.kind = kind;
    e.d1 = d1;
    e.d2 = d2;
    e.value = value;
    e.offset = offset;
    return e;
}

}  // namespace events
