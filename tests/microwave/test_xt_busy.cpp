// The Microwave II/XT with the busy DSP firmware: its DSP 80-90 % busy at
// the machine's clock with every slot as the model gives it, and the whole
// machine playing a key of it at the saw's pitch and the averaged level;
// with the voice expansion, the busy firmware of its three DSPs 80-90 %
// busy beside their ring, booting and its frames arriving.
#include <gtest/gtest.h>

#include <memory>

#include "dsp56300/dsp.h"
#include "dsp56300/essi.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "support/busy_dsp_check.hpp"
#include "support/emu_quiet.hpp"
#include "support/pitch_measure.hpp"
#include "support/signal.hpp"
#include "support/waldorf_busy_check.hpp"
#include "support/waldorf_rig.hpp"
#include "microwave/xtDevice.h"
#include "xt_firmware.hpp"

namespace {

TEST(XtBusyFirmware, KeepsTheDspBusyAndSendsItsWork) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  xttest::Scratch dir("busy_dsp");
  busydsp::expectBusyAndExact(busydsp::Microwave, dir.path);
}

TEST(XtBusyFirmware, TheMachinePlaysTheAveragedSaw) {
  if (!m68kfw::haveTools() || xttest::busyFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  waldorftest::expectPlaysTheAveragedSaw<xt::Device>(xttest::busyFirmware(), 0, 40000.0);
}

// One DSP of the expansion clocked as the board clocks it (the serial
// clock at eight times the sample rate: the ring on ESSI 1 every frame
// sync, the audio on ESSI 0 every eighth), its ring's output given back to
// its own input (each DSP of the ring does the same work), run as the
// machines run it and on the interpreter: the share of its cycles it works
// rather than waits.
TEST(XtBusyFirmware, TheVoiceExpansionKeepsEachDspBusyBesideItsRing) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  xttest::Scratch dir("vx_busy_dsp");
  const auto words = m68kfw::dspProgram(dir.path, std::string(TDL_XT_FIRMWARE) + "/xt_vx_busy_dsp.asm");
  ASSERT_FALSE(words.empty()) << "the busy firmware did not assemble";
  for (const bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "the machines' batch path" : "the interpreter");
    dsp56k::Memory mem(0x10000);
    dsp56k::Peripherals56303 periph;
    dsp56k::PeripheralsNop py;
    dsp56k::DSP dsp(mem, &periph, &py);
    dsp.setServiceInCycles(true);  // as the machine's DSP serves its units
    auto& clock = periph.getEssiClock();
    clock.setExternalClockFrequency(10240000);
    clock.setSamplerate(320000);
    clock.setEsaiDivider(&periph.getEssi(0), 7, 7);
    clock.setEsaiDivider(&periph.getEssi(1), 0, 0);
    clock.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
    for (uint32_t a = 0; a < words.size(); ++a) mem.set(dsp56k::MemArea_P, a, words[a]);
    dsp.clearOpcodeCache();
    auto& ring = periph.getEssi(1);
    auto& audio = periph.getEssi(0);
    busydsp::takeEmptyFramesWhenDry(ring);
    busydsp::takeEmptyFramesWhenDry(audio);
    size_t outFrames = 0;
    auto runUntil = [&](size_t frames) {
      for (size_t rounds = 0; outFrames < frames; ++rounds) {
        ASSERT_LT(rounds, 100000u) << "ESSI 0 sent " << outFrames << " frames";
        if (batch) dsp.runBatch(16);
        else dsp.run(400);
        dsp56k::TxFrame f;
        dsp56k::RxFrame in;
        while (ring.tryReadTxFrame(f)) {
          dsp56k::copySlots(in, f);
          ring.tryWriteRxFrame(in);
        }
        while (audio.tryReadTxFrame(f)) ++outFrames;
      }
    };
    runUntil(500);
    const uint64_t c0 = dsp.regs().cycles, w0 = dsp.waitedInstructions();
    runUntil(500 + 4000);
    const uint64_t ran = dsp.regs().cycles - c0, waited = dsp.waitedInstructions() - w0;
    const double busy = double(ran - waited) / double(ran);
    EXPECT_GE(busy, 0.80);
    EXPECT_LE(busy, 0.90);
  }
}

// The whole machine with the expansion: the three DSPs boot and run, the
// firmware's note-on echo comes back through the main DSP's host port, and
// the main DSP's frames carry its saw at the key's pitch (stepped each
// slot) and the averaged level.
TEST(XtBusyFirmware, TheVoiceExpansionBootsAndItsFramesArrive) {
  if (!m68kfw::haveTools() || xttest::expansionBusyFirmware().empty())
    GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  waldorftest::Rig<xt::Device> r(xttest::expansionBusyFirmware(), 0, 1);
  auto& hw = r.dev->getXt().getHardware();
  ASSERT_EQ(hw.getDspCount(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(hw.getDsp(i).isBooted() && hw.getDsp(i).hasThread()) << i;
  r.render(4);
  constexpr uint8_t Key = 60;
  EXPECT_TRUE(r.renderUntil(80, [&](const synthLib::SMidiEvent& e) {
    return e.sysex.empty() && e.status == 0x90 && e.data1 == Key;
  }, {synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, Key, 100)}))
      << "the firmware's note-on echo, through the main DSP's host port";
  r.render(2);
  r.audio.clear();
  r.render(16);
  const double expected = 40000.0 * 2.0 * double(Key << 12) / 16777216.0;
  const double hz = pm::peak_hz(r.audio, 40000.0, 0, r.audio.size(), expected * 0.8, expected * 1.2);
  EXPECT_NEAR(pm::cents(hz, expected), 0.0, 5.0);
  EXPECT_NEAR(sig::rms(r.audio), busydsp::expectedRms(Key), 0.01);
}

}  // namespace
