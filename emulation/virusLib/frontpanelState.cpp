/*
 * Collects timer positions and received-MIDI flags in a plain state struct and packs them into one
 * SysEx message. Phases reach the message only through the stored array: the update calls write
 * them and toMidiEvent reads whatever was stored last, so the updates have to come first.
 */
#include "virusLib/frontpanelState.h"

#include <cstring>

#include "dsp56300/dsp.h"
#include "dsp56300/peripherals.h"

namespace virusLib {

// Least significant byte first by shifting, so host byte order does not matter: 1.0f (0x3F800000)
// goes out as 00 00 80 3F.
void writeFloat(std::vector<uint8_t>& bytes, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Share of the way from load to 0xFFFFFF, rescaled without clamping. Load 0xFFFF9B and count
// 0xFFFFCD give 50/100 = 0.5; with the range 0 to 0.5 that becomes 1.0. A load of 0xFFFFFF leaves
// no span and counts as fraction 0.
float FrontpanelState::timerPhase(uint32_t load, uint32_t count, float minimum, float maximum) {
    const uint32_t covered = (count - load) & 0xFFFFFFFFu;
    const uint32_t span = 0xFFFFFFu - load;
    const float fraction = span ? static_cast<float>(covered) / static_cast<float>(span) : 0.0f;
    return (fraction - minimum) * (1.0f / (maximum - minimum));
}

void FrontpanelState::updatePhaseFromTimer(float& out, dsp56k::DSP& dsp, uint32_t timer, float minimum, float maximum) {
    dsp56k::IPeripherals* p = dsp.getPeriph(0);
    const dsp56k::Timers* timers = nullptr;
    if (auto* a = dynamic_cast<dsp56k::Peripherals56362*>(p)) timers = &a->getTimers();
    else if (auto* b = dynamic_cast<dsp56k::Peripherals56303*>(p)) timers = &b->getTimers();
    if (!timers) return;
    const dsp56k::Timer& t = timers->timer(static_cast<int>(timer));
    out = timerPhase(t.tlr & 0xFFFFFF, t.tcr & 0xFFFFFF, minimum, maximum);
}

void FrontpanelState::updateLfoPhaseFromTimer(dsp56k::DSP& dsp, uint32_t lfo, uint32_t timer, float minimum,
                                              float maximum) {
    if (lfo < lfoPhases.size()) updatePhaseFromTimer(lfoPhases[lfo], dsp, timer, minimum, maximum);
}

void FrontpanelState::toMidiEvent(synthLib::SMidiEvent& e) const {
    auto& b = e.sysex;
    b.assign(g_midiDumpHeader.begin(), g_midiDumpHeader.end());
    // Flags 14 and 15 go here because the next two bytes carry seven flags each, which keeps all
    // three below 0x80.
    b.push_back(static_cast<uint8_t>((midiEventReceived[14] ? 1 : 0) | (midiEventReceived[15] ? 2 : 0)));
    uint8_t upper = 0, lower = 0;
    for (int i = 0; i < 7; ++i) {
        if (midiEventReceived[static_cast<std::size_t>(7 + i)]) upper |= static_cast<uint8_t>(1u << i);
        if (midiEventReceived[static_cast<std::size_t>(i)]) lower |= static_cast<uint8_t>(1u << i);
    }
    b.push_back(upper);
    b.push_back(lower);
    for (float v : lfoPhases) writeFloat(b, v);
    b.push_back(0xF7);
}

}  // namespace virusLib
