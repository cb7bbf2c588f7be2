// The MIDI messages inside a TI control preset (a foreign state file): the
// chunks tagged "MIDI", each a header and then length-prefixed messages.
// Outside input: every read is bounds-checked, and bytes that are no such
// file give no events. Any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "synthLib/midiTypes.hpp"

namespace virusLib {

// Appends every message found (SysEx as SysEx, shorter ones as channel
// messages); true when at least one SysEx message was among them.
bool parseTIcontrolPreset(std::vector<synthLib::SMidiEvent>& events, const std::vector<uint8_t>& data);

}  // namespace virusLib
