// The whole Nord Lead 2x with the test firmware: loaded as the emulator
// library the host loads, booted, played by MIDI and measured; and as the
// device, whose MIDI out carries the firmware's answers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "n2xLib/n2xDevice.h"
#include "n2x_firmware.hpp"
#include "n2x_quiet.hpp"
#include "support/qx_library.hpp"
#include "synthLib/emulatorLibrary.hpp"

using namespace n2xtest;

namespace {

struct Measure {
  double rms = 0;
  double hz = 0;
};

// Level and pitch (from rising zero crossings) of one channel.
Measure measure(const std::vector<float>& s, double rate) {
  Measure m;
  if (s.empty()) return m;
  double sum = 0, mean = 0;
  for (float v : s) mean += v;
  mean /= double(s.size());
  for (float v : s) sum += (v - mean) * (v - mean);
  m.rms = std::sqrt(sum / double(s.size()));
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] - mean < 0 && s[i] - mean >= 0) {
      if (!crossings) first = i;
      last = i;
      ++crossings;
    }
  if (crossings > 1) m.hz = double(crossings - 1) * rate / double(last - first);
  return m;
}

TEST(N2xMachine, LibraryBootsPlaysANoteAndStops) {
  if (!haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  QuietLogs quiet;
  ASSERT_FALSE(firmware().empty());
  Scratch dir("lib");
  const auto good = (dir.path / "n2x.bin").string(), bad = (dir.path / "other.bin").string();
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(firmware().data()), std::streamsize(firmware().size()));
  std::vector<uint8_t> plain(firmware().size(), 0);
  std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));

  qxtest::Library lib(TDL_QX_TARNFELL);
  ASSERT_TRUE(lib.ok()) << dlerror();
  EXPECT_TRUE(lib.romValid(good.c_str()));
  EXPECT_FALSE(lib.romValid(bad.c_str()));
  char err[256] = {};
  EXPECT_EQ(lib.create(bad.c_str(), err, sizeof err, 48000.0f), nullptr);
  EXPECT_STREQ(err, "Not a Nord Lead 2x ROM");
  EXPECT_EQ(lib.create("", err, sizeof err, 48000.0f), nullptr);

  const float rate = 48000.0f;
  Emu* emu = lib.create(good.c_str(), err, sizeof err, rate);
  ASSERT_NE(emu, nullptr) << err;
  const uint32_t block = 256;
  std::vector<float> l(block), r(block);
  auto play = [&](int blocks) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      lib.process(emu, l.data(), r.data(), block, 120.0f);
      out.insert(out.end(), l.begin(), l.end());
    }
    return out;
  };
  EXPECT_LT(measure(play(20), rate).rms, 1e-4) << "silent before a note";
  lib.midi(emu, 0xC0, 5, 0, 0);  // a program change goes nowhere
  EXPECT_LT(measure(play(10), rate).rms, 1e-4);

  lib.midi(emu, 0x90, 60, 100, 0);
  play(20);
  const Measure on = measure(play(40), rate);
  // a saw of a quarter of full scale: rms 0.25 / sqrt(3); note << 12 a slot, two slots a frame
  EXPECT_NEAR(on.rms, 0.25 / std::sqrt(3.0), 0.03);
  EXPECT_NEAR(on.hz, 98304.0 * 2 * (60 << 12) / 16777216.0, 30.0);

  lib.midi(emu, 0x90, 72, 100, 0);
  play(20);
  EXPECT_NEAR(measure(play(40), rate).hz, 98304.0 * 2 * (72 << 12) / 16777216.0, 40.0) << "an octave up";

  lib.midi(emu, 0x80, 72, 0, 0);
  play(20);
  EXPECT_LT(measure(play(20), rate).rms, 1e-4) << "silent after the note-off";
  // its DSPs ran on the compiler, their service routines too (the
  // interrupt vectors aside)
  EXPECT_GT(lib.generatedShare(), 0.85);
  lib.destroy(emu);
}

TEST(N2xMachine, DeviceAnswersThroughTheFirmwareAndSavesItsState) {
  if (!haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  QuietLogs quiet;
  ASSERT_FALSE(firmware().empty());
  synthLib::DeviceCreateParams params;
  params.romData = firmware();
  params.romName = "n2x_test.bin";
  n2x::Device dev(params);
  {
    const auto& mem = dev.getHardware().getUC().memory();
    const uint32_t answer = uint32_t(mem[0x100000]) << 24 | uint32_t(mem[0x100001]) << 16 | uint32_t(mem[0x100002]) << 8 | mem[0x100003];
    EXPECT_EQ(answer, 0xC0FFEEu) << "a host command returns once DSP B has run it";
  }
  EXPECT_EQ(dev.getSamplerate(), 98304.0f);
  EXPECT_EQ(dev.getChannelCountOut(), 4u);
  EXPECT_EQ(dev.getChannelCountIn(), 0u);

  std::array<std::vector<float>, 4> bufs;
  synthLib::TAudioOutputs outs{};
  for (size_t k = 0; k < 4; ++k) { bufs[k].resize(512); outs[k] = bufs[k].data(); }
  const synthLib::TAudioInputs ins{};
  std::vector<synthLib::SMidiEvent> in, out, all;
  dev.process(ins, outs, 512, in, out);
  ASSERT_FALSE(out.empty()) << "the first MIDI out holds the arpeggiator-hold message";
  EXPECT_EQ(out.back().sysex, n2x::State::createArpHoldSysex(0));

  // MIDI is due at its offset in DSP B's frames since the boot, which run
  // ahead of the audio by the latency (here none) and one frame: offset 200
  // in a block after 512 frames waits while DSP B can have made no more than
  // 700 frames and reaches the serial port once DSP B has made frame 712
  {
    auto& hw = dev.getHardware();
    std::vector<synthLib::SMidiEvent> off{synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEOFF, 60, 0)};
    off[0].offset = 200;
    dev.process(ins, outs, 9, off, out);
    std::vector<synthLib::SMidiEvent> none;
    dev.process(ins, outs, 178, none, out);
    EXPECT_EQ(hw.getPendingMidiCount(), 1u) << "not yet at DSP B's frame " << hw.getMidiFrameCounter();
    dev.process(ins, outs, 64, none, out);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // a guard, not a pace
    while (hw.getPendingMidiCount() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(hw.getPendingMidiCount(), 0u) << "due at frame 712";
    EXPECT_GE(hw.getMidiFrameCounter(), 712u);
  }

  synthLib::SMidiEvent note(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 64, 99);
  in.push_back(note);
  for (int b = 0; b < 200; ++b) {
    dev.process(ins, outs, 512, in, out);
    in.clear();
    all.insert(all.end(), out.begin(), out.end());
    if (std::any_of(all.begin(), all.end(), [](const auto& e) { return e.status == 0x90; })) break;
  }
  auto it = std::find_if(all.begin(), all.end(), [](const auto& e) { return e.status == 0x90; });
  ASSERT_NE(it, all.end()) << "the firmware answers a note-on with the note DSP B echoed";
  EXPECT_EQ(it->data1, 64);
  EXPECT_EQ(it->data2, 99);

  EXPECT_EQ(dev.getDspClockHz(), 31457280u) << "the DSPs' clock as their firmware set it";

  // a Shift combination: Shift, then the button about 60 ms later, released
  // about 60 ms after that, then Shift; a second one meanwhile is ignored
  auto& hw = dev.getHardware();
  hw.pressShiftCombination(n2x::ButtonCombinationA);
  hw.pressShiftCombination(n2x::ButtonCombinationB);
  std::vector<std::pair<bool, bool>> seen;  // (Shift, button) after each 512 frames
  for (int b = 0; b < 40; ++b) {
    dev.process(ins, outs, 512, in, out);
    seen.emplace_back(hw.getButtonState(n2x::ButtonShift), hw.getButtonState(n2x::ButtonCombinationA));
    EXPECT_FALSE(hw.getButtonState(n2x::ButtonCombinationB));
  }
  // 5,898 frames a step: the button goes down in block 12 (6,144 frames), up in block 24, Shift in block 35
  EXPECT_EQ(seen[10], std::make_pair(true, false));
  EXPECT_EQ(seen[11], std::make_pair(true, true));
  EXPECT_EQ(seen[22], std::make_pair(true, true));
  EXPECT_EQ(seen[23], std::make_pair(true, false));
  EXPECT_EQ(seen[33], std::make_pair(true, false));
  EXPECT_EQ(seen[34], std::make_pair(false, false));

  std::vector<uint8_t> state;
  ASSERT_TRUE(dev.getState(state, synthLib::StateType::Global));
  EXPECT_EQ(state.size(), n2x::g_multiDumpSize);
}

}  // namespace

namespace {
// Device frames from a note-on sent at the start of a block to the first
// sounding output frame, with the host's latency at `latency` frames. Like a
// host that plays in real time, the next block is asked for only once the
// DSPs have run the latency ahead.
uint32_t framesToSound(uint32_t latency) {
  synthLib::DeviceCreateParams params;
  params.romData = firmware();
  params.romName = "n2x_test.bin";
  n2x::Device dev(params);
  dev.setExtraLatencySamples(latency);
  std::array<std::vector<float>, 4> bufs;
  synthLib::TAudioOutputs outs{};
  const uint32_t block = 64;
  for (size_t k = 0; k < 4; ++k) { bufs[k].resize(block); outs[k] = bufs[k].data(); }
  const synthLib::TAudioInputs ins{};
  std::vector<synthLib::SMidiEvent> in, out;
  auto& hw = dev.getHardware();
  auto play = [&] {
    dev.process(ins, outs, block, in, out);
    in.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // a guard, not a pace
    while (hw.getQueuedFrames() < latency && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  };
  for (uint32_t b = 0; b < 40 + latency / block; ++b) play();
  in.push_back(synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 100));
  for (uint32_t b = 0; b < 400; ++b) {
    play();
    for (uint32_t i = 0; i < block; ++i)
      if (std::fabs(bufs[0][i]) > 1e-3f) return b * block + i;
  }
  return ~0u;
}
}  // namespace

// MIDI stamped with a device frame reaches the firmware's serial port once
// DSP B has made that many frames since the device's first: the frames it
// made during the boot that the audio had not taken yet are the device's
// first frames and count. Offset 10 in the block after 1,000 frames is
// still waiting after 1,008 (DSP B runs the latency and one frame ahead of
// the audio, no more) and is delivered once the audio has taken 1,010.
TEST(N2xMachine, MidiReachesTheSerialPortAtTheFrameItNames) {
  if (!haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  QuietLogs quiet;
  ASSERT_FALSE(firmware().empty());
  for (const uint32_t latency : {0u, 64u}) {
    SCOPED_TRACE("latency " + std::to_string(latency));
    synthLib::DeviceCreateParams params;
    params.romData = firmware();
    params.romName = "n2x_test.bin";
    n2x::Device dev(params);
    dev.setExtraLatencySamples(latency);
    auto& hw = dev.getHardware();
    std::array<std::vector<float>, 4> bufs;
    synthLib::TAudioOutputs outs{};
    for (size_t k = 0; k < 4; ++k) { bufs[k].resize(1000); outs[k] = bufs[k].data(); }
    const synthLib::TAudioInputs ins{};
    std::vector<synthLib::SMidiEvent> none, out;
    dev.process(ins, outs, 1000, none, out);
    std::vector<synthLib::SMidiEvent> note{synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 100)};
    note[0].offset = 10;
    dev.process(ins, outs, 8, note, out);
    EXPECT_EQ(hw.getPendingMidiCount(), 1u) << "delivered before frame 1,010";
    dev.process(ins, outs, 2, none, out);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // a guard, not a pace
    while (hw.getPendingMidiCount() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(hw.getPendingMidiCount(), 0u) << "not delivered once DSP B has made frame 1,010; its MIDI frame count is "
                                            << hw.getMidiFrameCounter();
  }
}

// The host reports its latency as the time from MIDI to sound: a note sent
// with a latency of 512 frames sounds 512 frames later than without one
// (give or take the 68k's steps against the DSP frames), never twice that.
TEST(N2xMachine, ANoteSoundsTheHostsLatencyAfterItsMidi) {
  if (!haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  QuietLogs quiet;
  ASSERT_FALSE(firmware().empty());
  const uint32_t none = framesToSound(0), some = framesToSound(512);
  ASSERT_NE(none, ~0u);
  ASSERT_NE(some, ~0u);
  EXPECT_NEAR(double(some) - double(none), 512.0, 128.0);
}
