// The whole microQ with the test firmware: the device booted (the end of the
// boot seen on port F), played by MIDI and measured, its display, LEDs and
// flash as the firmware drives them, its SysEx through the state model to
// the firmware and back; and the emulator library the host loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <system_error>
#include <tuple>

#include "microq/mqDevice.h"
#include "microq/mqLogging.h"
#include "mq_firmware.hpp"
#include "support/emu_quiet.hpp"
#include "support/refused_threads.hpp"
#include "support/file_log_check.hpp"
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

TEST(MqMachine, BootsWithDisplayLedsFlashHostCommandAndDumps) {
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
  // button 15 was down while the system booted, and let go after it
  EXPECT_EQ(ram[0x1F020], 0x80);
  EXPECT_FALSE(r.dev->getMicroQ().getButton(15));
  // the start-up fetch and settings; the play mode single
  const auto* global = r.dev->getStateModel().getGlobal();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ((*global)[5 + 5], 64);
  EXPECT_EQ((*global)[5 + 21], 0);
  EXPECT_FALSE(r.dev->getStateModel().isMultiMode());

  // the debugging dumps: the 68k's RAM, flash and code, the DSP's program
  // as a listing and its X and Y memory
  mqtest::Scratch dir("dumps");
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  auto& mc = r.mc();
  auto& dsp = r.dev->getMicroQ().getHardware().getDsp();
  // the 68k runs on while the RAM is written out: each byte written is the
  // RAM's byte as it was just before or just after
  const std::vector<uint8_t> before(ram.begin(), ram.end());
  EXPECT_TRUE(mc.dumpMemory("ram"));
  const std::vector<uint8_t> after(ram.begin(), ram.end());
  EXPECT_TRUE(mc.dumpROM("rom"));
  EXPECT_TRUE(mc.dumpAssembly(0x80130, 12));
  EXPECT_TRUE(dsp.dumpPMem("dsp"));
  dsp.memory().set(dsp56k::MemArea_X, 0x3000, 0x123456);
  dsp.memory().set(dsp56k::MemArea_Y, 0x3001, 0xABCDEF);
  EXPECT_TRUE(dsp.dumpXYMem("dsp"));
  EXPECT_FALSE(mc.dumpMemory("no/such/folder/ram"));
  std::filesystem::current_path(here);
  auto bytes = [&](const char* name) { return m68kfw::slurp(dir.path / name); };
  const auto dumped = bytes("ram.bin");
  ASSERT_EQ(dumped.size(), before.size());
  size_t other = 0;
  for (size_t i = 0; i < dumped.size(); ++i) other += dumped[i] != before[i] && dumped[i] != after[i];
  EXPECT_EQ(other, 0u) << "bytes of the RAM dump that the RAM never held";
  EXPECT_EQ(uint32_t(dumped[0x1F001]) << 16 | uint32_t(dumped[0x1F002]) << 8 | dumped[0x1F003], 0xC0FFEEu);
  const auto rom = bytes("rom.bin");
  ASSERT_EQ(rom.size(), 524288u);
  EXPECT_EQ(rom, flash);
  // from $80130 up to $8013C, an instruction a line
  std::ifstream code(dir.path / ("mq_68k_" + std::to_string(0x80130) + "-" + std::to_string(0x8013C) + ".asm"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(code, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 7), "80130: ");
  EXPECT_NE(lines[0].find("2700"), std::string::npos) << lines[0];  // move.w #$2700, SR
  EXPECT_EQ(lines[1].substr(0, 7), "80134: ");
  const auto listing = bytes("dsp.asm");
  EXPECT_NE(std::string(listing.begin(), listing.end()).find("c0ffee"), std::string::npos);
  // three bytes a word, the most significant first
  for (const auto& [file, address, value] :
       {std::tuple{"dsp_X.txt", 0x3000u, 0x123456u}, std::tuple{"dsp_Y.txt", 0x3001u, 0xABCDEFu}}) {
    EXPECT_EQ(std::filesystem::file_size(dir.path / file), 3u * 0x800000u);
    std::ifstream mem(dir.path / file, std::ios::binary);
    mem.seekg(3 * address);
    std::array<unsigned char, 3> w{};
    mem.read(reinterpret_cast<char*>(w.data()), 3);
    EXPECT_EQ(uint32_t(w[0]) << 16 | uint32_t(w[1]) << 8 | w[2], value) << file;
  }
}

TEST(MqMachine, NotePitchLevelAndSilence) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r;
  r.render(4);
  const uint8_t key = 57;
  EXPECT_TRUE(r.renderUntil(2000, [&](const SMidiEvent& e) {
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
  EXPECT_TRUE(r.renderUntil(2000, [&](const SMidiEvent& e) {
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
// three DSPs; its reset while it boots is carried out and counted. The
// host's input then passes B, C and A (each DSP of the test program passes
// every slot on and marks its words) and comes out of A behind the 64 silent
// frames that lead B's input, always the same number of frames later, frame
// by frame in order: no DSP of the chain
// runs on frames it was not given. A reset the firmware asks for after the
// start-up (note-on key 0) is not carried out: the stream goes on unbroken.
TEST(MqMachine, VoiceExpansionChainsBCAAtOneRateAndKeepsItsDspsAfterTheStartUp) {
  if (!ready() || mqtest::expansionFirmware().empty())
    GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r(mqtest::expansionFirmware(), 1);
  auto& mq = r.dev->getMicroQ();
  auto& hw = mq.getHardware();
  ASSERT_EQ(hw.getDspCount(), 3u);
  auto allRunning = [&] {
    for (size_t i = 0; i < 3; ++i)
      if (!hw.getDsp(i).isBooted() || !hw.getDsp(i).hasThread()) return false;
    return true;
  };
  EXPECT_TRUE(allRunning());
  EXPECT_EQ(hw.getResetCount(), 1u);
  const auto& ram = r.mc().getRam();
  auto word = [&](size_t a) { return uint32_t(ram[a + 1]) << 16 | uint32_t(ram[a + 2]) << 8 | ram[a + 3]; };
  EXPECT_EQ(word(0x1F004), 0xC0FFEEu);
  // button 15 was down through the boot, the expansion's start-up among it
  EXPECT_EQ(ram[0x1F020], 0x80);
  EXPECT_FALSE(mq.getButton(15));
  // host command $92 is not given to the DSP (its handler would answer
  // $BADBAD): the firmware went on only once the DSP had raised HF2
  EXPECT_EQ(ram[0x1F010] & 0x08, 0x08);
  EXPECT_EQ(word(0x1F008), 0xC0FFEEu);
  // after host command $82 the next word waited until the DSP had done its
  // batch (it answers $DEAD00 to a word that comes during one)
  EXPECT_EQ(word(0x1F014), 0x000123u);
  // the second $82, whose vector's second word the DSP had made $7E1201,
  // announced no batch: the next word went to the DSP at once and came
  // during the batch
  EXPECT_EQ(word(0x1F018), 0xDEAD00u);
  // A's $654300 reached the firmware as it was; of the firmware's three
  // reads of A's empty register before the first audio frame, the two
  // before it gave way, the one after did not; B and C never gave way
  EXPECT_EQ(word(0x1F01C), 0x654300u);
  for (const auto& [i, marker, gaveWay] :
       {std::tuple{0u, true, 2u}, std::tuple{1u, false, 0u}, std::tuple{2u, false, 0u}}) {
    EXPECT_EQ(hw.getDsp(i).hasSentMarker(), marker) << i;
    EXPECT_EQ(hw.getDsp(i).timesGivenWay(), gaveWay) << i;
  }

  // Input frame k (from 1): input 0 carries k << 4 on slot 0, input 1 the
  // same with bit 22 set on slot 1.
  constexpr uint32_t kBlock = 256, kBlocks = 4;
  std::array<std::vector<uint32_t>, 6> out;
  uint32_t sent = 0;
  auto play = [&](uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
      hw.ensureBufferSize(kBlock);
      auto& in = hw.getAudioInputs();
      for (uint32_t i = 0; i < kBlock; ++i) {
        in[0][i] = (++sent) << 4;
        in[1][i] = in[0][i] | 0x400000;
      }
      mq.process(kBlock, 0);
      for (size_t c = 0; c < 6; ++c)
        out[c].insert(out[c].end(), hw.getAudioOutputs()[c].begin(), hw.getAudioOutputs()[c].begin() + kBlock);
    }
  };
  play(kBlocks / 2);
  r.dev->getMicroQ().sendMidiEvent(SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 0, 100));
  play(kBlocks - kBlocks / 2);
  const size_t delay = size_t(std::find_if(out[1].begin(), out[1].end(), [](uint32_t w) { return w != 0; }) - out[1].begin());
  // the 64 silent frames, and one frame the test program takes: A puts a
  // slot's words into its transmitters while the slot before goes out, from
  // the frames it received until then. Now and then (about one start-up in a
  // hundred on a busy machine) the chain starts one frame later still; every
  // frame after it comes in order, both slots together, as checked below.
  EXPECT_TRUE(delay == 64u + 1u || delay == 64u + 2u) << delay;
  size_t wrong = 0;
  for (size_t j = 0; j < out[1].size(); ++j) {
    const uint32_t expected = j < delay ? 0 : uint32_t(j - delay + 1) << 4;
    // slot 0 on the odd outputs, slot 1 on the even ones; words 1 and 2 as
    // the three DSPs marked them, so all four words of both slots came along
    const std::array<uint32_t, 6> want{j < delay ? 0 : expected | 0x400000, expected, 0x600, 0x300, 0x10002, 0x10002};
    for (size_t c = 0; c < 6; ++c)
      if (out[c][j] != want[c] && wrong++ < 8)
        ADD_FAILURE() << "frame " << j << " output " << c << ": " << std::hex << out[c][j] << " instead of " << want[c];
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(hw.getResetCount(), 1u);
  EXPECT_TRUE(allRunning());
  // the firmware still answers: a note comes back
  EXPECT_TRUE(r.renderUntil(2000, [](const SMidiEvent& e) { return e.sysex.empty() && e.status == 0x90 && e.data1 == 60; },
                            {SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 90)}));
  // the device's DSP clock is DSP A's: B and C keep their speed
  EXPECT_TRUE(r.dev->setDspClockPercent(50));
  EXPECT_EQ(r.dev->getDspClockPercent(), 50u);
  for (const auto& [i, percent] : {std::pair{0u, 50u}, {1u, 100u}, {2u, 100u}})
    EXPECT_EQ(hw.getDsp(i).clock().getSpeedPercent(), percent) << i;
}

// The chain's output as the device renders it, from float input to float
// output on all six channels, must stay the same to the bit: frame k of
// input 0 is k * 2^-19 (the word k << 4), of input 1 that plus 0.5, and the
// six outputs of 3,072 frames from the first one that carries input are
// hashed. The expected hash is that of the device as it rendered before its
// code was shared with the Microwave II/XT's.
// The host's extra latency is followed up to the device's largest, 16384
// frames: with the voice expansion's chain (the host's input passes B, C
// and A) input frame k, which carries k, comes out that many frames later
// than without latency once the latency has grown (a frame a host frame),
// every frame in order, and a latency above the largest counts as the
// largest. The chain itself starts on the same frame but now and then one
// later (see the test above), for each start-up on its own.
TEST(MqMachine, VoiceExpansionFollowsTheExtraLatency) {
  if (!ready() || mqtest::expansionFirmware().empty())
    GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  for (const uint32_t latency : {0u, 600u, 5000u, 16384u, 40000u}) {
    const uint32_t followed = std::min<uint32_t>(latency, 16384);
    Rig r(mqtest::expansionFirmware(), 1);
    auto& mq = r.dev->getMicroQ();
    auto& hw = mq.getHardware();
    constexpr uint32_t kBlock = 1024;
    std::vector<uint32_t> out;
    uint32_t sent = 0;
    // the latency grows over its first frames, then two blocks more at full latency
    while (out.size() < 2 * followed + 3 * kBlock) {
      hw.ensureBufferSize(kBlock);
      auto& in = hw.getAudioInputs();
      for (uint32_t i = 0; i < kBlock; ++i) {
        in[0][i] = (++sent) << 4;
        in[1][i] = in[0][i] | 0x400000;
      }
      mq.process(kBlock, latency);
      out.insert(out.end(), hw.getAudioOutputs()[1].begin(), hw.getAudioOutputs()[1].begin() + kBlock);
    }
    // the last two blocks: frame j carries input frame j - delay + 1
    const size_t from = out.size() - 2 * kBlock;
    const size_t delay = from + 1 - (out[from] >> 4);
    EXPECT_TRUE(delay == followed + 64u + 1u || delay == followed + 64u + 2u) << "latency " << latency << ": " << delay;
    size_t wrong = 0;
    for (size_t j = from; j < out.size(); ++j)
      if (out[j] != uint32_t(j + 1 - delay) << 4 && wrong++ < 4)
        ADD_FAILURE() << "latency " << latency << ", frame " << j << ": " << std::hex << out[j];
    EXPECT_EQ(wrong, 0u) << "latency " << latency;
  }
}

TEST(MqMachine, VoiceExpansionDeviceOutputIsTheSameToTheBit) {
  if (!ready() || mqtest::expansionFirmware().empty())
    GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  Rig r(mqtest::expansionFirmware(), 1);
  std::array<std::vector<float>, 2> input{std::vector<float>(512), std::vector<float>(512)};
  r.ins[0] = input[0].data();
  r.ins[1] = input[1].data();
  uint32_t sent = 0;
  for (int b = 0; b < 8; ++b) {
    for (size_t i = 0; i < 512; ++i) {
      input[0][i] = float(++sent) / 524288.0f;
      input[1][i] = input[0][i] + 0.5f;
    }
    r.render(1);
  }
  const auto& slot0 = r.rendered[1];
  const size_t first = size_t(std::find_if(slot0.begin(), slot0.end(), [](float v) { return v != 0.0f; }) - slot0.begin());
  ASSERT_LT(first, 512u);
  EXPECT_EQ(slot0[first], 1.0f / 524288.0f);
  EXPECT_EQ(waldorftest::sampleBitsHash(r.rendered, 6, first, 3072), 0xC2D4840ADA2D435Bull);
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
  // the firmware drew its panel once: blocks without a request send none,
  // and the change flags taken by each block stay clear
  const auto isPanel = [](const SMidiEvent& e) { return e.sysex.size() > 5 && e.sysex[1] == 0x7D; };
  r.midiOut.clear();
  r.render(3);
  EXPECT_EQ(std::count_if(r.midiOut.begin(), r.midiOut.end(), isPanel), 0);
  EXPECT_EQ(r.dev->getMicroQ().getDirtyFlags(), 0u);
  // a request is answered whole though nothing changed
  r.render(1, req);
  EXPECT_EQ(std::count_if(r.midiOut.begin(), r.midiOut.end(), isPanel), 3);
}

// The end of the DSP's boot is reported through the microQ's own log, not
// the emulators' shared one.
TEST(MqMachine, BootEndIsReportedThroughTheMicroQsOwnLog) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  std::mutex m;
  std::vector<std::string> own, shared;
  baseLib::logging::setLogFunc([&](const std::string& l) {
    std::lock_guard lock(m);
    own.push_back(l);
  });
  Logging::setLogFunc([&](const std::string& l) {
    std::lock_guard lock(m);
    shared.push_back(l);
  });
  {
    synthLib::DeviceCreateParams p;
    p.romData = mqtest::firmware();
    p.romName = "test.bin";
    mqLib::Device dev(p);  // returns once the firmware has booted its DSP
  }
  baseLib::logging::setLogFunc({});
  Logging::setLogFunc([](const std::string&) {});
  auto booted = [](const std::string& l) { return l.find("boot finished") != std::string::npos; };
  const std::regex line("onDspBooted@[0-9]+: DSP 0 boot finished, switching to runtime HDI08 callback");
  EXPECT_EQ(std::count_if(own.begin(), own.end(), [&](const std::string& l) { return std::regex_match(l, line); }), 1);
  EXPECT_EQ(std::count_if(own.begin(), own.end(), booted), 1);
  EXPECT_EQ(std::count_if(shared.begin(), shared.end(), booted), 0);
}

// A 68k thread the system will not start (here: no stack it could map)
// fails the machine's construction with the system error that says so.
TEST(MqMachine, AThreadTheSystemRefusesFailsTheStartAsSuch) {
  if (!ready()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  m68kfw::QuietLogs quiet;
  const std::vector<uint8_t> fw = mqtest::firmware();
  const testenv::Refusal r = testenv::start_with_threads_refused([&] {
    mqLib::MicroQ mq(mqLib::BootMode::Default, fw, "test.bin");
  });
  EXPECT_EQ(r.what.rfind("thread constructor failed", 0), 0u) << r.what;
  EXPECT_TRUE(r.code) << "the system's code is kept";
}

// The microQ's own file log writes every line before the library goes.
TEST(MqLogging, FileLinesAreWrittenBeforeTheLibraryGoes) {
  filelogcheck::check(baseLib::logging::logToFile, baseLib::logging::buildOutfilename);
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
  // its DSPs ran on the compiler, their service routines too (the
  // interrupt vectors aside)
  EXPECT_GT(lib.generatedShare(), 0.85);
  lib.destroy(emu);
}

}  // namespace
