// The whole-machine test of the busy DSP firmware on a Waldorf machine: the
// firmware echoes a note-on through the DSP's host port and the machine
// plays the key as the averaged saw, at its pitch and level.
// Thread rule: test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/busy_dsp.hpp"
#include "support/pitch_measure.hpp"
#include "support/signal.hpp"
#include "support/waldorf_rig.hpp"

namespace waldorftest {

// `vx`: the rig's voice-expansion argument; `rate`: the machine's sample rate.
template <class Device>
void expectPlaysTheAveragedSaw(const std::vector<uint8_t>& firmware, int vx, double rate) {
  Rig<Device> r(firmware, vx, 0);
  r.render(4);
  constexpr uint8_t Key = 60;
  const bool echoed = r.renderUntil(80, [&](const synthLib::SMidiEvent& e) {
    return e.sysex.empty() && e.status == 0x90 && e.data1 == Key;
  }, {synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, Key, 100)});
  EXPECT_TRUE(echoed) << "the firmware's note-on echo, through the DSP's host port";
  r.audio.clear();
  r.render(16);
  const double expected = rate * 2.0 * double(Key << 12) / 16777216.0;
  const double hz = pm::peak_hz(r.audio, rate, 0, r.audio.size(), expected * 0.8, expected * 1.2);
  EXPECT_NEAR(pm::cents(hz, expected), 0.0, 5.0);
  EXPECT_NEAR(sig::rms(r.audio), busydsp::expectedRms(Key), 0.01);
}

}  // namespace waldorftest
