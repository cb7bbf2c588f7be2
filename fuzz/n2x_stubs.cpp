// The board calls of the Nord Lead 2x's state model, which the fuzz target
// never makes (its state model has no board), and the host-side MIDI clock
// of the channel translator, which it never runs: they stop the run if reached.
#include <cstdlib>

#include "n2xLib/n2xHardware.h"
#include "synthLib/plugin.hpp"

void synthLib::Plugin::insertMidiEvent(const synthLib::SMidiEvent&) { std::abort(); }

namespace n2x {
bool Hardware::sendMidi(const synthLib::SMidiEvent&) { std::abort(); }
void Hardware::pressShiftCombination(ButtonType) { std::abort(); }
void FrontPanelCS4::setKnobPosition(KnobType, uint8_t) { std::abort(); }
}  // namespace n2x

uint32_t mc68k::Mc68k::getAReg(int) const { std::abort(); }
