// The microQ with the busy DSP firmware: its DSP A 80-90 % busy at
// the machine's clock with every slot as the model gives it, and the whole
// machine playing a key of it at the saw's pitch and the averaged level;
// with the voice expansion, the busy firmware of its three DSPs (each of
// the chain's three places 80-90 % busy) booting and its frames arriving.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "dsp56300/dsp.h"
#include "dsp56300/esai.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "support/busy_dsp_check.hpp"
#include "support/emu_quiet.hpp"
#include "support/pitch_measure.hpp"
#include "support/signal.hpp"
#include "support/waldorf_busy_check.hpp"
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
  waldorftest::expectPlaysTheAveragedSaw<mqLib::Device>(mqtest::busyFirmware(), 1, 44100.0);
}

// One DSP of the expansion's chain on the test thread, clocked as the board
// clocks it: the ESAI's frame syncs at 16 times the sample rate, each side
// served on every (divider + 1)-th of them.
struct ChainDsp {
  std::unique_ptr<dsp56k::Memory> mem = std::make_unique<dsp56k::Memory>(0x10000);
  std::unique_ptr<dsp56k::Peripherals56362> periph = std::make_unique<dsp56k::Peripherals56362>();
  std::unique_ptr<dsp56k::PeripheralsNop> py = std::make_unique<dsp56k::PeripheralsNop>();
  std::unique_ptr<dsp56k::DSP> dsp;
  ChainDsp(const std::vector<uint32_t>& words, uint32_t txDivider, uint32_t rxDivider) {
    dsp = std::make_unique<dsp56k::DSP>(*mem, periph.get(), py.get());
    dsp->setServiceInCycles(true);  // as the board's DSPs serve their units
    periph->setTimersDisabled(true);
    auto& clock = periph->getEsaiClock();
    clock.setExternalClockFrequency(33868800);
    clock.setSamplerate(705600);
    clock.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
    clock.setEsaiDivider(&periph->getEsai(), txDivider, rxDivider);
    for (uint32_t a = 0; a < words.size(); ++a) mem->set(dsp56k::MemArea_P, a, words[a]);
    dsp->clearOpcodeCache();
    busydsp::takeEmptyFramesWhenDry(esai());
  }
  dsp56k::Esai& esai() { return periph->getEsai(); }
};

// Each place of the chain (B: the host's input every 16th frame sync, its
// output every one; C: both every one; A: its input every one, its output
// every 16th), the program run as the machines run it and on the
// interpreter, frames passed B -> C -> A between runs: the share of each
// DSP's cycles it works rather than waits.
TEST(MqBusyFirmware, TheVoiceExpansionKeepsEachDspOfTheChainBusy) {
  if (!m68kfw::haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  mqtest::Scratch dir("vx_busy_dsp");
  const auto words = m68kfw::dspProgram(dir.path, std::string(TDL_MQ_FIRMWARE) + "/mq_vx_busy_dsp.asm");
  ASSERT_FALSE(words.empty()) << "the busy firmware did not assemble";
  for (const bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "the machines' batch path" : "the interpreter");
    std::array<ChainDsp, 3> chain{ChainDsp(words, 15, 0), ChainDsp(words, 0, 15), ChainDsp(words, 0, 0)};
    ChainDsp &a = chain[0], &b = chain[1], &c = chain[2];  // named references: a lambda may take them (clang 14)
    auto pass = [](ChainDsp& from, ChainDsp& to) {
      dsp56k::TxFrame f;
      dsp56k::RxFrame in;
      while (from.esai().tryReadTxFrame(f)) {
        dsp56k::copySlots(in, f);
        to.esai().tryWriteRxFrame(in);
      }
    };
    size_t outFrames = 0;
    auto runUntil = [&](size_t frames) {
      for (size_t rounds = 0; outFrames < frames; ++rounds) {
        ASSERT_LT(rounds, 100000u) << "A sent " << outFrames << " frames";
        if (b.esai().rxBacklog() == 0) b.esai().tryWriteRxFrame(dsp56k::RxFrame{});
        for (ChainDsp* d : {&b, &c, &a}) {
          if (batch) d->dsp->runBatch(16);
          else d->dsp->run(400);
          if (d == &b) pass(b, c);
          if (d == &c) pass(c, a);
        }
        dsp56k::TxFrame f;
        while (a.esai().tryReadTxFrame(f)) ++outFrames;
      }
    };
    runUntil(500);
    std::array<uint64_t, 3> c0{}, w0{};
    for (size_t i = 0; i < 3; ++i) {
      c0[i] = chain[i].dsp->regs().cycles;
      w0[i] = chain[i].dsp->waitedInstructions();
    }
    runUntil(500 + 4000);
    for (size_t i = 0; i < 3; ++i) {
      const uint64_t ran = chain[i].dsp->regs().cycles - c0[i], waited = chain[i].dsp->waitedInstructions() - w0[i];
      const double busy = double(ran - waited) / double(ran);
      EXPECT_GE(busy, 0.80) << "DSP " << char('A' + i);
      EXPECT_LE(busy, 0.90) << "DSP " << char('A' + i);
    }
  }
}

// The whole machine with the expansion: the three DSPs boot and run, the
// firmware's note-on echo comes back through DSP A's host port, and every
// output frame carries what the three DSPs marked on it, its word 0 the
// voices' sum: A's saw at the key's pitch and the averaged level (B and C,
// given no note, add silence).
TEST(MqBusyFirmware, TheVoiceExpansionBootsAndItsFramesArrive) {
  if (!m68kfw::haveTools() || mqtest::expansionBusyFirmware().empty())
    GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  waldorftest::Rig<mqLib::Device> r(mqtest::expansionBusyFirmware(), 1, 1);
  auto& hw = r.dev->getMicroQ().getHardware();
  ASSERT_EQ(hw.getDspCount(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(hw.getDsp(i).isBooted() && hw.getDsp(i).hasThread()) << i;
  r.render(4);
  constexpr uint8_t Key = 60;
  EXPECT_TRUE(r.renderUntil(2000, [&](const synthLib::SMidiEvent& e) {
    return e.sysex.empty() && e.status == 0x90 && e.data1 == Key;
  }, {synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, Key, 100)}))
      << "the firmware's note-on echo, through DSP A's host port";
  r.render(2);
  const size_t from = r.rendered[1].size();
  r.audio.clear();
  r.render(16);
  // slot 1 on the even outputs, slot 0 on the odd ones: word 1 as the three
  // DSPs marked it, word 2 as B, C and A carried it on
  const std::array<std::pair<size_t, uint32_t>, 4> marks{{{2, 0x600}, {3, 0x300}, {4, 0x10002}, {5, 0x10002}}};
  size_t wrong = 0;
  for (const auto& [ch, word] : marks)
    for (size_t j = from; j < r.rendered[ch].size(); ++j)
      if (r.rendered[ch][j] != float(word) / 8388608.0f && wrong++ < 8)
        ADD_FAILURE() << "frame " << j << " output " << ch << ": " << r.rendered[ch][j] * 8388608.0f;
  EXPECT_EQ(wrong, 0u);
  const double expected = 44100.0 * double(Key << 12) / 16777216.0;
  const double hz = pm::peak_hz(r.audio, 44100.0, 0, r.audio.size(), expected * 0.8, expected * 1.2);
  EXPECT_NEAR(pm::cents(hz, expected), 0.0, 5.0);
  EXPECT_NEAR(sig::rms(r.audio), busydsp::expectedRms(Key), 0.01);
}

}  // namespace
