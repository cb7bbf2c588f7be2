// The microQ with the busy DSP firmware: its DSP A 80-90 % busy at
// the machine's clock with every slot as the model gives it, and the whole
// machine playing a key of it at the saw's pitch and the averaged level.
#include <gtest/gtest.h>

#include "support/busy_dsp_check.hpp"
#include "support/emu_quiet.hpp"
#include "support/pitch_measure.hpp"
#include "support/signal.hpp"
#include "support/waldorf_rig.hpp"
#include "microq/mqDevice.h"
#include "mq_firmware.hpp"

namespace {

TEST(MqBusyFirmware, KeepsTheDspBusyAndSendsItsWork) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  mqtest::Scratch dir("busy_dsp");
  busydsp::expectBusyAndExact(busydsp::MicroQ, dir.path);
}

TEST(MqBusyFirmware, TheMachinePlaysTheAveragedSaw) {
  if (!m68kfw::haveTools() || mqtest::busyFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  waldorftest::Rig<mqLib::Device> r(mqtest::busyFirmware(), 1, 0);
  r.render(4);
  constexpr uint8_t Key = 60;
  const bool echoed = r.renderUntil(80, [&](const synthLib::SMidiEvent& e) {
    return e.sysex.empty() && e.status == 0x90 && e.data1 == Key;
  }, {synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, Key, 100)});
  EXPECT_TRUE(echoed) << "the firmware's note-on echo, through the DSP's host port";
  r.audio.clear();
  r.render(16);
  constexpr double Rate = 44100.0;
  const double expected = Rate * 2.0 * double(Key << 12) / 16777216.0;
  const double hz = pm::peak_hz(r.audio, Rate, 0, r.audio.size(), expected * 0.8, expected * 1.2);
  EXPECT_NEAR(pm::cents(hz, expected), 0.0, 5.0);
  EXPECT_NEAR(sig::rms(r.audio), busydsp::expectedRms(Key), 0.01);
}

}  // namespace
