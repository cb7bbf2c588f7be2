// The whole Microwave II/XT with the test firmware: the device booted and
// played by MIDI and measured, its panel, flash and host port as the
// firmware drives them, its SysEx through the state model to the firmware
// and back, the ROM waves and the wave preview; and the emulator library the
// host loads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <system_error>
#include <thread>

#include "microwave/xtDevice.h"
#include "support/pitch_measure.hpp"
#include "support/signal.hpp"
#include "support/qx_library.hpp"
#include "support/waldorf_rig.hpp"
#include "synthLib/frontPanel.hpp"
#include "support/emu_quiet.hpp"
#include "support/refused_threads.hpp"
#include "wait_for.hpp"
#include "xt_firmware.hpp"

namespace {

using synthLib::SMidiEvent;

constexpr double kRate = 40000.0;

bool ready() { return m68kfw::haveTools() && !xttest::firmware().empty(); }

struct Rig : waldorftest::Rig<xt::Device> {
  explicit Rig(const std::vector<uint8_t>& fw = xttest::firmware(), uint32_t flags = 0)
      : waldorftest::Rig<xt::Device>(fw, 0, flags) {}
  xt::XtUc& uc() { return dev->getXt().getHardware().getXtUc(); }
};

using waldorftest::sysex;

SMidiEvent note(uint8_t status, uint8_t key, uint8_t vel) {
  return SMidiEvent(synthLib::MidiEventSource::Host, synthLib::MidiStatusByte(status), key, vel);
}

TEST(XtMachine, BootsWithPanelFlashAndHostCommand) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(8);
  const auto lcd = r.uc().getLcd().chars();
  EXPECT_EQ(std::string(lcd.begin(), lcd.begin() + 7), "XT TEST");
  EXPECT_TRUE(r.dev->getXt().getLedState(0));
  EXPECT_FALSE(r.dev->getXt().getLedState(1));
  // the last sector erased, then $1234 programmed at its start
  const auto& flash = r.uc().getFlashData();
  EXPECT_EQ(flash[0x38000], 0x12);
  EXPECT_EQ(flash[0x38001], 0x34);
  EXPECT_EQ(flash[0x38002], 0xFF);
  EXPECT_EQ(flash[0x3FFFF], 0xFF);
  // the host command's answer, as the firmware read it from its host port
  const auto& ram = r.uc().getRam();
  EXPECT_EQ(uint32_t(ram[0x1F001]) << 16 | uint32_t(ram[0x1F002]) << 8 | ram[0x1F003], 0xC0FFEEu);
  // the start-up fetch: the firmware's global and mode dumps, the start-up settings in them
  const auto* global = r.dev->getStateModel().getGlobal();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ((*global)[5 + 16], 64);
  EXPECT_EQ((*global)[5 + 28], 3);
  EXPECT_EQ((*global)[5 + 1], 2);  // untouched: as the firmware has it
  EXPECT_NE(r.dev->getStateModel().getMode(), nullptr);
}

// With the voice expansion (bit 0 of the creation flags) the firmware boots
// three DSPs, which form a ring on their second serial interfaces, 0 to 1 to
// 2 to 0, each sending on the word it last received plus 1; the main DSP
// (2) sends that word as the board's audio. Each DSP starts with 64 silent
// frames and waits for the frames it is given, so the ring holds 192 frames
// for good: the word grows by 3 every time it has been round, and a lap
// takes those 192 frames.
TEST(XtMachine, VoiceExpansionRingCarriesAWordRoundAllThreeDsps) {
  if (!ready() || xttest::expansionFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r(xttest::expansionFirmware(), 1);
  auto& hw = r.dev->getXt().getHardware();
  ASSERT_EQ(hw.getDspCount(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(hw.getDsp(i).isBooted()) << i;
  EXPECT_EQ(&hw.getMainDsp(), &hw.getDsp(2));
  const auto& ram = r.uc().getRam();
  EXPECT_EQ(uint32_t(ram[0x1F001]) << 16 | uint32_t(ram[0x1F002]) << 8 | ram[0x1F003], 0xC0FFEEu);
  std::vector<uint32_t> words;
  for (int b = 0; b < 5; ++b) {
    r.dev->getXt().process(256, 0);
    const auto& out = hw.getAudioOutputs()[0];
    words.insert(words.end(), out.begin(), out.begin() + 256);
  }
  // the word grows by 3 a lap, one for each DSP it passes, and a lap takes
  // the 3 x 64 frames the ring holds, 8 ring frames a host frame
  const size_t from = 256;
  const double perLap = double(words.back() - words[from]) / double(words.size() - 1 - from) * (3.0 * 64.0 / 8.0);
  EXPECT_GT(perLap, 2.8);
  EXPECT_LT(perLap, 3.1);
  // Left alone, the main DSP holds once the host stops asking for audio and
  // the voice DSPs run dry: every frame the ring was given is still there,
  // none lost and none made up, but the one the main DSP is working on.
  auto& e0 = hw.getDsp(0).essi(1);
  auto& e1 = hw.getDsp(1).essi(1);
  auto& e2 = hw.getDsp(2).essi(1);
  size_t held = 0;
  EXPECT_TRUE(wait_for([&] {
    const bool dry = e0.isReceiveStarved() && e1.isReceiveStarved() && e0.rxBacklog() == 0 && e1.rxBacklog() == 0;
    const bool same = dry && e2.rxBacklog() == held;
    held = e2.rxBacklog();
    return same;
  }, std::chrono::seconds(5), std::chrono::milliseconds(5)));
  EXPECT_EQ(held, 3u * 64u - 1u);
}

// Host blocks longer than the DSPs' audio rings: the voice DSPs' own audio,
// which the board does not use, must not fill their rings and hold the ring
// on their second serial interfaces (and with it the main DSP) mid-block.
TEST(XtMachine, VoiceExpansionPlaysBlocksLongerThanTheAudioRings) {
  if (!ready() || xttest::expansionFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r(xttest::expansionFirmware(), 1);
  auto& hw = r.dev->getXt().getHardware();
  for (const uint32_t frames : {3000u, uint32_t(dsp56k::Audio::RingSize) + 2000u}) {
    for (int b = 0; b < 2; ++b) r.dev->getXt().process(frames, 0);
    const auto& out = hw.getAudioOutputs()[0];
    // the word keeps growing through the block: the ring went round
    EXPECT_GT(out[frames - 1], out[frames / 2]) << frames;
  }
}

// A wave for preview goes into the first DSP's memory only; with the voice
// expansion the other two keep what they hold there.
TEST(XtMachine, WavePreviewWritesTheFirstDspOnly) {
  if (!ready() || xttest::expansionFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r(xttest::expansionFirmware(), 1);
  auto& hw = r.dev->getXt().getHardware();
  ASSERT_EQ(hw.getDspCount(), 3u);
  xt::Wave w{};
  for (int i = 0; i < 64; ++i) w[size_t(i)] = int8_t(100 - i * 3);
  const auto row0 = [&](size_t dsp) {
    std::vector<uint32_t> words;
    for (uint32_t a = 0x20000; a < 0x24000; ++a) words.push_back(hw.getDsp(dsp).memory().get(dsp56k::MemArea_Y, a));
    return words;
  };
  const auto before1 = row0(1), before2 = row0(2);
  r.render(1, {sysex(xt::waves::createWaveData(w, xt::WaveId(uint16_t((10u << 7) | 3u)), true))});
  const auto first = row0(0);
  for (uint32_t slot : {0u, 10u, 63u}) {
    EXPECT_EQ(first[slot * 0x100 + 5], uint32_t(int32_t(w[5]) * 65536) & 0xFFFFFF) << slot;
    EXPECT_EQ(first[slot * 0x100 + 127], uint32_t(-int32_t(w[0]) * 65536) & 0xFFFFFF) << slot;
  }
  EXPECT_EQ(row0(1), before1);
  EXPECT_EQ(row0(2), before2);
}

TEST(XtMachine, NotePitchLevelEchoAndSilence) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(4);
  struct Case {
    uint8_t key;
  };
  for (const Case k : {Case{60}, Case{48}}) {
    r.audio.clear();
    r.midiOut.clear();
    const bool echoed = r.renderUntil(80, [&](const SMidiEvent& e) {
      return e.sysex.empty() && e.status == 0x90 && e.data1 == k.key && e.data2 == 100;
    }, {note(0x90, k.key, 100)});
    EXPECT_TRUE(echoed) << "the firmware's note-on echo, through the DSP's host port";
    r.audio.clear();
    r.render(16);
    // the saw's increment per slot is key << 12, two slots a frame
    const double expected = kRate * 2.0 * double(k.key << 12) / 16777216.0;
    const double hz = pm::peak_hz(r.audio, kRate, 0, r.audio.size(), expected * 0.8, expected * 1.2);
    EXPECT_NEAR(pm::cents(hz, expected), 0.0, 5.0) << int(k.key);
    // a saw of a quarter of full scale
    EXPECT_NEAR(sig::rms(r.audio), 0.25 / std::sqrt(3.0), 0.01);
  }
  r.render(1, {note(0x80, 48, 0)});
  r.render(8);
  r.audio.clear();
  r.render(8);
  EXPECT_LT(sig::rms(r.audio), 1e-6);
}

TEST(XtMachine, SysExThroughTheModelToTheFirmwareAndBack) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(2);
  // a single for the edit buffer: kept by the model and by the firmware
  std::vector<uint8_t> single{0xF0, 0x3E, 0x0E, 0x00, 0x10, 0x20, 0x00};
  for (int i = 0; i < 256; ++i) single.push_back(uint8_t(i & 0x7F));
  single.push_back(0x00);
  single.push_back(0xF7);
  r.render(1, {sysex(single)});
  r.render(20);
  // the model answers a request itself
  r.midiOut.clear();
  EXPECT_TRUE(r.renderUntil(4, [&](const SMidiEvent& e) { return e.sysex == single; },
                            {sysex({0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x20, 0x00, 0xF7})}));
  // a request the model cannot answer (a multi) goes to the firmware, which has none: nothing comes
  // the saved state carries the single; a fresh machine takes it, and its firmware answers with it
  std::vector<uint8_t> state;
  ASSERT_TRUE(r.dev->getState(state, synthLib::StateType::Current));
  Rig other;
  other.render(2);
  ASSERT_TRUE(other.dev->setState(state, synthLib::StateType::Current));
  other.render(20);
  const auto* kept = other.dev->getStateModel().getSingle(0x20, 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(std::equal(single.begin() + 7, single.begin() + 263, kept->begin() + 7));
  // ask the firmware of the other machine directly (the model has it too, so
  // empty the model's copy by a mode dump and ask again)
  other.render(1, {sysex({0xF0, 0x3E, 0x0E, 0x00, 0x17, 0x00, 0xF7})});
  EXPECT_EQ(other.dev->getStateModel().getSingle(0x20, 0)->at(0), 0);
  other.midiOut.clear();
  EXPECT_TRUE(other.renderUntil(40, [&](const SMidiEvent& e) {
    return e.sysex.size() == 265 && e.sysex[4] == 0x10 && std::equal(single.begin() + 7, single.begin() + 263, e.sysex.begin() + 7);
  }, {sysex({0xF0, 0x3E, 0x0E, 0x00, 0x00, 0x20, 0x00, 0xF7})}));
  // the firmware's answer is stored on its way out
  EXPECT_EQ(other.dev->getStateModel().getSingle(0x20, 0)->at(0), 0xF0);
}

TEST(XtMachine, FrontPanelMessages) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(2);
  std::vector<SMidiEvent> req;
  synthLib::fp::sendRequestState(req, 0);
  r.midiOut.clear();
  r.render(1, req);
  ASSERT_GE(r.midiOut.size(), 2u);
  synthLib::FrontPanelTransport t;
  std::vector<uint8_t> text;
  std::vector<bool> leds;
  t.evLcdText.addListener(0, [&](uint32_t, uint32_t, const std::vector<uint8_t>& c) { text = c; });
  t.evLeds.addListener(0, [&](const std::vector<bool>& l) { leds = l; });
  EXPECT_TRUE(t.receive(r.midiOut[0].sysex));
  EXPECT_TRUE(t.receive(r.midiOut[1].sysex));
  ASSERT_EQ(text.size(), 80u);
  EXPECT_EQ(std::string(text.begin(), text.begin() + 7), "XT TEST");
  ASSERT_EQ(leds.size(), 13u);
  EXPECT_TRUE(leds[0]);
  // a button press reaches the panel controller; index 7 is dropped
  std::vector<SMidiEvent> press;
  synthLib::fp::sendButton(press, 3, true);
  synthLib::fp::sendButton(press, 7, true);
  r.render(1, press);
  EXPECT_TRUE(r.dev->getXt().getButton(3));
  EXPECT_FALSE(r.dev->getXt().getButton(7));
}

TEST(XtMachine, RomWavesAndWavePreview) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(2);
  xt::Wave w{};
  for (int i = 0; i < 64; ++i) w[size_t(i)] = int8_t(i * 2 - 64);
  // a ROM wave replaced and read back, without the firmware
  r.render(1, {sysex(xt::waves::createWaveData(w, xt::WaveId(460), false))});
  r.midiOut.clear();
  const std::vector<uint8_t> request{0xF0, 0x3E, 0x0E, 0x00, 0x02, 0x03, 0x4C, 0xF7};  // wave 460
  ASSERT_TRUE(r.renderUntil(8, [&](const SMidiEvent& e) { return e.sysex.size() == 137; }, {sysex(request)}));
  xt::Wave back{};
  const auto it = std::find_if(r.midiOut.begin(), r.midiOut.end(), [](const SMidiEvent& e) { return e.sysex.size() == 137; });
  ASSERT_TRUE(xt::waves::parseWaveData(back, it->sysex));
  for (int i = 0; i < 64; ++i) EXPECT_EQ(back[size_t(i)], w[size_t(i)]) << i;
  EXPECT_EQ(r.uc().getFlashData()[0x18301 + 128 * 460], uint8_t(uint8_t(w[0]) ^ 0x80));
  // a wave for preview, row 3 slot 10: row 0 of the DSP's Y memory, every slot
  r.render(1, {sysex(xt::waves::createWaveData(w, xt::WaveId(uint16_t((10u << 7) | 3u)), true))});
  auto& mem = r.dev->getXt().getHardware().getDsp().memory();
  for (uint32_t slot : {0u, 10u, 63u}) {
    EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x20000 + slot * 0x100 + 1), uint32_t(int32_t(w[1]) * 65536) & 0xFFFFFF);
    // the first halving: the mean of samples 0 and 1
    EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x20000 + slot * 0x100 + 128), uint32_t(((w[0] + w[1]) >> 1) * 65536) & 0xFFFFFF);
  }
}

// A 68k thread the system will not start (here: a stack beyond the address
// space, which it cannot map) fails the machine's construction with the
// system error that says so.
TEST(XtMachine, AThreadTheSystemRefusesFailsTheStartAsSuch) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  const std::vector<uint8_t> fw = xttest::firmware();
  const testenv::Refusal r = testenv::start_with_threads_refused([&] {
    xt::Xt machine(fw, "test.bin");
  });
  EXPECT_EQ(r.what.rfind("thread constructor failed", 0), 0u) << r.what;
  EXPECT_TRUE(r.code) << "the system's code is kept";
}

TEST(XtMachine, LibraryLoadsChecksTheRomAndPlays) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  xttest::Scratch dir("lib");
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto p = (dir.path / name).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  };
  const auto& fw = xttest::firmware();
  const auto good = write("xt.bin", fw);
  std::vector<uint8_t> shortImage(fw.begin(), fw.begin() + 200000);
  const auto wrongSize = write("short.bin", shortImage);
  std::vector<uint8_t> noDot = fw;
  noDot[48] = 'x';
  const auto bad = write("nodot.bin", noDot);

  qxtest::Library lib(TDL_QX_PELLORIA);
  ASSERT_TRUE(lib.ok()) << dlerror();
  EXPECT_TRUE(lib.romValid(good.c_str()));
  EXPECT_FALSE(lib.romValid(wrongSize.c_str()));
  EXPECT_FALSE(lib.romValid(bad.c_str()));
  EXPECT_FALSE(lib.romValid((dir.path / "missing.bin").c_str()));
  char err[256] = {};
  EXPECT_EQ(lib.create(wrongSize.c_str(), err, sizeof err, 48000.0f), nullptr);
  EXPECT_NE(std::string(err).find("Microwave II/XT ROM"), std::string::npos) << err;

  Emu* emu = lib.create(good.c_str(), err, sizeof err, 48000.0f);
  ASSERT_NE(emu, nullptr) << err;
  std::vector<float> l(480), rr(480), all;
  for (int b = 0; b < 10; ++b) lib.process(emu, l.data(), rr.data(), 480, 120.0f);
  lib.midi(emu, 0x90, 60, 100, 0);
  for (int b = 0; b < 60; ++b) {
    lib.process(emu, l.data(), rr.data(), 480, 120.0f);
    if (b >= 30) all.insert(all.end(), l.begin(), l.end());
  }
  const double expected = kRate * 2.0 * double(60 << 12) / 16777216.0;
  EXPECT_GT(sig::rms(all), 0.05);
  const double hz = pm::peak_hz(all, 48000.0, 0, all.size(), expected * 0.8, expected * 1.2);
  EXPECT_NEAR(pm::cents(hz, expected), 0.0, 10.0);
  // its DSPs ran on the compiler, their service routines too (the
  // interrupt vectors aside)
  EXPECT_GT(lib.generatedShare(), 0.85);
  lib.destroy(emu);
}

// The host's extra latency is followed up to the device's largest, 16384
// frames: with the listening firmware (input passed through to the output)
// an impulse into both inputs comes out that many frames later (a latency
// above the largest counts as the largest). What the host gave before the
// firmware listened is not kept for it, so that no stale input adds to
// the latency.
TEST(XtMachine, AnImpulseComesOutTheExtraLatencyLater) {
  if (!ready() || xttest::listeningFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  const auto onset = [](uint32_t latency) {
    Rig r(xttest::listeningFirmware());
    r.dev->setExtraLatencySamples(latency);
    std::vector<float> in(512, 0.0f);
    r.ins = {in.data(), in.data(), nullptr, nullptr};
    // the latency counter moves a frame per host frame: well past it first
    const size_t before = (std::min<uint32_t>(latency, 16384) + 4096) / 512;
    r.render(before);
    const size_t impulseAt = 100;
    in[impulseAt] = 0.5f;
    r.render(1);
    in[impulseAt] = 0.0f;
    r.render((std::min<uint32_t>(latency, 16384) + 2048) / 512);
    for (size_t i = before * 512; i < r.rendered[0].size(); ++i)
      if (std::fabs(r.rendered[0][i]) > 0.25f || std::fabs(r.rendered[1][i]) > 0.25f)
        return int64_t(i - before * 512) - int64_t(impulseAt);
    return int64_t(-1);
  };
  const int64_t base = onset(0);
  ASSERT_GE(base, 0) << "the impulse passes through";
  EXPECT_LE(base, int64_t(wLib::Hardware::kStartCredits) + 2) << "the lock-step's start and the firmware's own frames";
  for (const uint32_t latency : {600u, 5000u, 16384u, 40000u}) {
    const int64_t want = base + int64_t(std::min<uint32_t>(latency, 16384));
    EXPECT_EQ(onset(latency), want) << "latency " << latency;
  }
}

// Renders r's blocks on a thread of its own: a board that hangs (the audio
// thread and a DSP waiting on each other) fails the test and ends the
// program with a message instead of leaving it waiting for ever. Two
// minutes is far beyond what the blocks take on a loaded machine.
void renderOrEnd(Rig& r, size_t blocks, const std::string& what) {
  auto rendered = std::async(std::launch::async, [&] { r.render(blocks); });
  if (rendered.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    std::printf("The board hung (%s): %zu blocks of 512 were not rendered within two minutes.\n", what.c_str(), blocks);
    std::fflush(stdout);
    std::_Exit(1);
  }
}

// A firmware that turns its receiver on after its transmitter, partway
// through a chunk of audio (it did not listen when the chunk began), finds
// the input of the frame it has reached: the board gave the input all the
// same, and the frames before passed unread. The DSP neither waits for
// input nobody gives (which would hold the audio thread waiting for its
// output) nor reads input given long before. Without the voice expansion
// the main DSP's receiver comes on late; with it the first voice DSP's,
// which sends what it hears round the ring to the main DSP's output.
TEST(XtMachine, AReceiverTurnedOnPartwayThroughAChunkGetsItsInput) {
  if (!ready() || xttest::lateListeningFirmware().empty() || xttest::expansionLateListeningFirmware().empty())
    GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  struct Case {
    const char* name;
    const std::vector<uint8_t>& firmware;
    uint32_t flags;
    size_t dsp;  // the DSP whose ESSI 0 receiver comes on late
  };
  const Case cases[] = {{"main DSP", xttest::lateListeningFirmware(), 0, 0},
                        {"voice expansion, first voice DSP", xttest::expansionLateListeningFirmware(), 1, 0}};
  for (const Case& c : cases) {
    // the receiver comes on at points spread over a chunk of 1024 frames
    for (uint32_t at = 1024; at < 2048; at += 171) {
      Rig r(c.firmware, c.flags);
      std::vector<float> in(512, 0.25f);
      r.ins = {in.data(), in.data(), nullptr, nullptr};
      auto& dsp = r.dev->getXt().getHardware().getDsp(c.dsp);
      auto& essi = dsp.essi(0);
      EXPECT_FALSE(essi.hasEnabledReceivers()) << c.name << ": the receiver is still off";
      // X:$14 counts the frames sent, X:$15 is the count the receiver comes on at
      dsp.memory().set(dsp56k::MemArea_X, 0x15, dsp.memory().get(dsp56k::MemArea_X, 0x14) + at);
      renderOrEnd(r, 12, std::string(c.name) + ", receiver on " + std::to_string(at) + " frames on");
      EXPECT_TRUE(essi.hasEnabledReceivers()) << c.name;
      // nothing piled up for it: its input ring holds no more than a chunk
      EXPECT_LE(essi.rxBacklog(), size_t(xt::Hardware::kChunk) + 8) << c.name;
      // the input passes through once the firmware listens: the last blocks carry it
      ASSERT_EQ(r.rendered[0].size(), 12u * 512u);
      for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 8 * 512; i < r.rendered[ch].size(); ++i)
          ASSERT_NEAR(r.rendered[ch][i], 0.25f, 0.001f)
              << c.name << ", receiver on at " << at << " channel " << ch << " frame " << i;
    }
  }
}

}  // namespace
