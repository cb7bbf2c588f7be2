// The whole microQ with the test firmware: the device booted (the end of the
// boot seen on port F), played by MIDI and measured, its display, LEDs and
// flash as the firmware drives them, its SysEx through the state model to
// the firmware and back; and the emulator library the host loads.
#include <gtest/gtest.h>

#include <fstream>

#include "microq/mqDevice.h"
#include "mq_firmware.hpp"
#include "support/emu_quiet.hpp"
#include "support/pitch_measure.hpp"
#include "support/signal.hpp"
#include "support/qx_library.hpp"
#include "support/waldorf_rig.hpp"
#include "synthLib/frontPanel.hpp"

namespace {

using synthLib::SMidiEvent;

constexpr double kRate = 44100.0;

bool ready() { return m68kfw::haveTools() && !mqtest::firmware().empty(); }

struct Rig : waldorftest::Rig<mqLib::Device> {
  explicit Rig(const std::vector<uint8_t>& fw = mqtest::firmware(), uint32_t flags = 0)
      : waldorftest::Rig<mqLib::Device>(fw, 1, flags) {}
  mqLib::MqMc& mc() { return dev->getMicroQ().getHardware().getMqMc(); }
};

using waldorftest::sysex;

TEST(MqMachine, BootsWithDisplayLedsFlashAndHostCommand) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(4);
  std::array<char, 40> text;
  r.dev->getMicroQ().readLCD(text);
  EXPECT_EQ(std::string(text.begin(), text.begin() + 7), "MQ TEST");
  EXPECT_EQ(std::string(text.begin() + 20, text.end()), std::string(20, ' '));
  EXPECT_TRUE(r.dev->getMicroQ().getLedState(0));
  EXPECT_FALSE(r.dev->getMicroQ().getLedState(5));
  const auto& flash = r.mc().getFlashData();
  EXPECT_EQ(flash[0x70000], 0x12);
  EXPECT_EQ(flash[0x70001], 0x34);
  EXPECT_EQ(flash[0x70002], 0xFF);
  EXPECT_EQ(flash[0x7FFFF], 0xFF);
  EXPECT_EQ(std::string(flash.begin(), flash.begin() + 4), "2.23");  // the code's own sector is untouched
  const auto& ram = r.mc().getRam();
  EXPECT_EQ(uint32_t(ram[0x1F001]) << 16 | uint32_t(ram[0x1F002]) << 8 | ram[0x1F003], 0xC0FFEEu);
  // the start-up fetch and settings; the play mode single
  const auto* global = r.dev->getStateModel().getGlobal();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ((*global)[5 + 5], 64);
  EXPECT_EQ((*global)[5 + 21], 0);
  EXPECT_FALSE(r.dev->getStateModel().isMultiMode());
}

TEST(MqMachine, NotePitchLevelAndSilence) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(4);
  const uint8_t key = 57;
  EXPECT_TRUE(r.renderUntil(80, [&](const SMidiEvent& e) {
    return e.sysex.empty() && e.status == 0x90 && e.data1 == key;
  }, {SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, key, 90)}));
  r.audio.clear();
  r.render(16);
  const double expected = kRate * 2.0 * double(key << 12) / 16777216.0;
  const double hz = pm::peak_hz(r.audio, kRate, 0, r.audio.size(), expected * 0.8, expected * 1.2);
  EXPECT_NEAR(pm::cents(hz, expected), 0.0, 5.0);
  EXPECT_NEAR(sig::rms(r.audio), 0.25 / std::sqrt(3.0), 0.01);
  r.render(1, {SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEOFF, key, 0)});
  r.render(8);
  r.audio.clear();
  r.render(8);
  EXPECT_LT(sig::rms(r.audio), 1e-6);
}

// The firmware boots its DSP, asks it, resets it through QS3 (twice while the
// request stands), boots it again and asks again: the DSP really starts
// over, takes the new boot and plays.
TEST(MqMachine, FirmwareResetRestartsTheDsp) {
  if (!ready() || mqtest::resetFirmware().empty()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r(mqtest::resetFirmware());
  r.render(4);
  auto& hw = r.dev->getMicroQ().getHardware();
  EXPECT_EQ(hw.getResetCount(), 1u);
  const auto& ram = r.mc().getRam();
  auto word = [&](size_t a) { return uint32_t(ram[a + 1]) << 16 | uint32_t(ram[a + 2]) << 8 | ram[a + 3]; };
  EXPECT_EQ(word(0x1F000), 0xC0FFEEu);
  EXPECT_EQ(word(0x1F004), 0xC0FFEEu);  // the answer of the DSP booted again
  EXPECT_TRUE(hw.getDsp().isBooted());
  EXPECT_TRUE(hw.getDsp().hasThread());
  const uint8_t key = 64;
  EXPECT_TRUE(r.renderUntil(80, [&](const SMidiEvent& e) {
    return e.sysex.empty() && e.status == 0x90 && e.data1 == key;
  }, {SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, key, 90)}));
  r.audio.clear();
  r.render(8);
  const double expected = kRate * 2.0 * double(key << 12) / 16777216.0;
  EXPECT_NEAR(pm::cents(pm::peak_hz(r.audio, kRate, 0, r.audio.size(), expected * 0.8, expected * 1.2), expected),
              0.0, 5.0);
  EXPECT_EQ(hw.getResetCount(), 1u);
}

// With the voice expansion (bit 0 of the creation flags) the firmware boots
// three DSPs; its reset while it boots is carried out and counted, one after
// the start-up (note-on key 0) is not: the three DSPs run on.
TEST(MqMachine, VoiceExpansionBootsThreeDspsAndKeepsThemAfterTheStartUp) {
  if (!ready() || mqtest::expansionFirmware().empty())
    GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r(mqtest::expansionFirmware(), 1);
  auto& hw = r.dev->getMicroQ().getHardware();
  ASSERT_EQ(hw.getDspCount(), 3u);
  auto allRunning = [&] {
    for (size_t i = 0; i < 3; ++i)
      if (!hw.getDsp(i).isBooted() || !hw.getDsp(i).hasThread()) return false;
    return true;
  };
  EXPECT_TRUE(allRunning());
  EXPECT_EQ(hw.getResetCount(), 1u);
  const auto& ram = r.mc().getRam();
  EXPECT_EQ(uint32_t(ram[0x1F005]) << 16 | uint32_t(ram[0x1F006]) << 8 | ram[0x1F007], 0xC0FFEEu);
  r.render(2, {SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 0, 100)});
  EXPECT_EQ(hw.getResetCount(), 1u);
  EXPECT_TRUE(allRunning());
  // the firmware still answers: a note comes back
  EXPECT_TRUE(r.renderUntil(40, [](const SMidiEvent& e) { return e.sysex.empty() && e.status == 0x90 && e.data1 == 60; },
                            {SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 90)}));
}

TEST(MqMachine, SysExRoundTripsAndParameterRequests) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(2);
  std::vector<uint8_t> single{0xF0, 0x3E, 0x10, 0x00, 0x10, 0x20, 0x00, 0x01};
  for (int i = 1; i < 383; ++i) single.push_back(uint8_t(i & 0x7F));
  single.push_back(0x00);
  single.push_back(0xF7);
  ASSERT_EQ(single.size(), 392u);
  r.render(1, {sysex(single)});
  r.render(20);
  // a parameter request answered from the copy: index 5 of the edit buffer
  r.midiOut.clear();
  ASSERT_TRUE(r.renderUntil(2, [](const SMidiEvent& e) { return e.sysex.size() == 10 && e.sysex[4] == 0x30; },
                            {sysex({0xF0, 0x3E, 0x10, 0x00, 0x30, 0x00, 0x00, 0x05, 0xF7})}));
  const auto it = std::find_if(r.midiOut.begin(), r.midiOut.end(), [](const SMidiEvent& e) { return e.sysex.size() == 10; });
  EXPECT_EQ(it->sysex[8], single[7 + 5]);
  // the state moves to a fresh machine, and its firmware answers a request for it
  std::vector<uint8_t> state;
  ASSERT_TRUE(r.dev->getState(state, synthLib::StateType::Current));
  Rig other;
  other.render(2);
  ASSERT_TRUE(other.dev->setState(state, synthLib::StateType::Current));
  other.render(20);
  const auto* kept = other.dev->getStateModel().getSingle(0x20, 0);
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->size(), 392u);
  EXPECT_TRUE(std::equal(single.begin() + 7, single.begin() + 390, kept->begin() + 7));
  // a multi request the model cannot answer reaches the firmware; its sequencer multi comes back
  other.midiOut.clear();
  EXPECT_TRUE(other.renderUntil(40, [](const SMidiEvent& e) {
    return e.sysex.size() == 393 && e.sysex[4] == 0x11 && std::equal(e.sysex.begin() + 23, e.sysex.begin() + 39,
                                                                       std::string("From ZQV with <3").begin());
  }, {sysex({0xF0, 0x3E, 0x10, 0x00, 0x01, 0x00, 0x00, 0xF7})}));
}

TEST(MqMachine, FrontPanelMessagesAndEncoders) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(2);
  std::vector<SMidiEvent> req;
  synthLib::fp::sendRequestState(req, 0);
  r.midiOut.clear();
  r.render(1, req);
  ASSERT_GE(r.midiOut.size(), 3u);
  EXPECT_EQ(r.midiOut[0].sysex.size(), 57u);
  EXPECT_EQ(r.midiOut[1].sysex.size(), 71u);
  EXPECT_EQ(r.midiOut[2].sysex.size(), 12u);
  synthLib::FrontPanelTransport t;
  std::vector<uint8_t> text;
  t.evLcdText.addListener(0, [&](uint32_t, uint32_t, const std::vector<uint8_t>& c) { text = c; });
  EXPECT_TRUE(t.receive(r.midiOut[0].sysex));
  EXPECT_EQ(std::string(text.begin(), text.begin() + 7), "MQ TEST");
  std::vector<SMidiEvent> press;
  synthLib::fp::sendButton(press, 16, true);
  synthLib::fp::sendButton(press, 17, true);
  synthLib::fp::sendEncoder(press, 2, 3);
  r.render(1, press);
  EXPECT_TRUE(r.dev->getMicroQ().getButton(16));
  EXPECT_FALSE(r.dev->getMicroQ().getButton(17));
}

TEST(MqMachine, LibraryLoadsChecksTheSystemAndPlays) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  mqtest::Scratch dir("lib");
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto p = (dir.path / name).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  };
  const auto& fw = mqtest::firmware();
  const auto good = write("mq.bin", fw);
  std::vector<uint8_t> older = fw;
  older[3] = '2';  // "2.22"
  const auto wrongVersion = write("old.bin", older);
  const auto wrongSize = write("short.bin", std::vector<uint8_t>(fw.begin(), fw.begin() + 300000));

  qxtest::Library lib(TDL_QX_QUILLON);
  ASSERT_TRUE(lib.ok()) << dlerror();
  EXPECT_TRUE(lib.romValid(good.c_str()));
  EXPECT_FALSE(lib.romValid(wrongVersion.c_str()));
  EXPECT_FALSE(lib.romValid(wrongSize.c_str()));
  char err[256] = {};
  EXPECT_EQ(lib.create(wrongVersion.c_str(), err, sizeof err, 44100.0f), nullptr);
  EXPECT_STREQ(err, "Not a Waldorf microQ operating system");
  Emu* emu = lib.create(good.c_str(), err, sizeof err, 44100.0f);
  ASSERT_NE(emu, nullptr) << err;
  std::vector<float> l(441), rr(441), all;
  for (int b = 0; b < 10; ++b) lib.process(emu, l.data(), rr.data(), 441, 120.0f);
  lib.midi(emu, 0x90, 60, 100, 0);
  for (int b = 0; b < 60; ++b) {
    lib.process(emu, l.data(), rr.data(), 441, 120.0f);
    if (b >= 30) all.insert(all.end(), l.begin(), l.end());
  }
  const double expected = kRate * 2.0 * double(60 << 12) / 16777216.0;
  EXPECT_GT(sig::rms(all), 0.05);
  const double hz = pm::peak_hz(all, kRate, 0, all.size(), expected * 0.8, expected * 1.2);
  EXPECT_NEAR(pm::cents(hz, expected), 0.0, 10.0);
  lib.destroy(emu);
}

}  // namespace
