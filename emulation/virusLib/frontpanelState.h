// What the Virus's front panel shows of the running machine: which parts
// received MIDI, and the phases of its LFOs read from the DSP's timers;
// written as one SysEx message in the Virus frame for the host.
//
// Owned by the device and touched on the thread that plays it (the
// microcontroller sets its flags under its own lock on the same thread).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "synthLib/midiTypes.hpp"

namespace dsp56k {
class DSP;
}

namespace virusLib {

// The first seven bytes of the front-panel message.
inline constexpr std::array<uint8_t, 7> g_midiDumpHeader{0xF0, 0x00, 0x20, 0x33, 0x01, 0x10, 0x09};

// The four bytes of an IEEE 754 single, least significant first.
void writeFloat(std::vector<uint8_t>& bytes, float value);

struct FrontpanelState {
    std::array<bool, 16> midiEventReceived{};
    // The LFO phases (three), then the two further phase values: the TI's
    // fourth LFO and the Snow's extra one.
    std::array<float, 5> lfoPhases{};

    void clear() {
        midiEventReceived.fill(false);
        lfoPhases.fill(0.0f);
    }
    // Phase `lfo` from timer `timer` of the DSP, `minimum` mapped to 0 and
    // `maximum` to 1; unchanged when the DSP has no timers.
    void updateLfoPhaseFromTimer(dsp56k::DSP& dsp, uint32_t lfo, uint32_t timer, float minimum = 0.0f,
                                 float maximum = 1.0f);
    static void updatePhaseFromTimer(float& out, dsp56k::DSP& dsp, uint32_t timer, float minimum = 0.0f,
                                     float maximum = 1.0f);
    // The phase of a timer whose load value is `load` and count `count`.
    static float timerPhase(uint32_t load, uint32_t count, float minimum, float maximum);
    // The event's SysEx bytes become the front-panel message.
    void toMidiEvent(synthLib::SMidiEvent& e) const;
};

}  // namespace virusLib
