// The KD-7521 boards with the test firmware: the step and frame timing, the
// bus map, the boot hold, MIDI in and out at the cable rate, queued SysEx that
// a later dump replaces, the LCD and button link of the front panel, a note
// that sounds at its pitch and velocity, and the busy firmware's work on
// every chip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "baseLib/logging.hpp"
#include "kd_firmware.hpp"
#include "roland.hpp"
#include "kdLib/kdBoard.h"
#include "kdLib/kdRom.h"
#include "synthLib/device.hpp"
#include "synthLib/frontPanel.hpp"

namespace {

// Each chip of the board's chip set: the rack's or the keyboard's.
template <class F>
void forEachChip(kdLib::Kd7521& board, bool rack, F& f) {
  if (rack)
    board.rackChips()->forEach(f);
  else
    board.keyboardChips()->forEach(f);
}

using kdLib::Kd7521;
using synthLib::SMidiEvent;

struct Firmware {
  std::vector<uint8_t> keyboard, rack;
  std::string error;
  Firmware() {
    keyboard = kd_test::firmwareImage(false, error);
    if (error.empty()) rack = kd_test::firmwareImage(true, error);
  }
  const std::vector<uint8_t>& image(bool isRack) const { return isRack ? rack : keyboard; }
};

const Firmware& firmware() {
  static const Firmware f;
  return f;
}

#define NEED_FIRMWARE()                                   \
  do {                                                    \
    if (!firmware().error.empty()) GTEST_SKIP() << firmware().error; \
  } while (false)

SMidiEvent shortMessage(uint8_t status, uint8_t d1, uint8_t d2) {
  return SMidiEvent(synthLib::MidiEventSource::Host, synthLib::MidiStatusByte(status), d1, d2);
}

// Mean absolute left sample over n rendered samples.
double level(Kd7521& board, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const auto s = board.renderSample();
    sum += std::abs(double(int32_t(uint32_t(s.first) << 8) >> 8));
  }
  return sum / n;
}

std::vector<SMidiEvent> drain(Kd7521& board) {
  std::vector<SMidiEvent> out;
  board.readMidiOut(out);
  return out;
}

TEST(KdBoard, StepsFollowTheH8Clock) {
  NEED_FIRMWARE();
  for (bool rack : {false, true}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    Kd7521 board(firmware().image(rack), {});
    EXPECT_EQ(board.isJp8080(), rack);
    size_t pairs = 0;
    uint64_t before = 0;
    for (int s = 0; s < 441; ++s) {
      board.step();
      const uint64_t now = board.machine().now();
      EXPECT_GE(now - before, 355u);  // 362 or 363 asked for, less what the last step overshot
      before = now;
      size_t n = 0;
      while (board.sampleCount() > pairs + n) ++n;
      pairs += n;
    }
    // 441 steps ask for 160,000 cycles, and each may overshoot by the rest of
    // an instruction; the frames follow the cycles run.
    const uint64_t now = board.machine().now();
    EXPECT_GE(now, 160000u);
    EXPECT_LT(now, 160000u + 441 * 12);
    EXPECT_EQ(board.sampleCount(), now * 1323 / 625 / 384);
    EXPECT_FALSE(board.machine().cpu.halted);
  }
}

TEST(KdBoard, BusMap) {
  NEED_FIRMWARE();
  std::vector<std::string> lines;
  Logging::setLogFunc([&](const std::string& l) { lines.push_back(l); });
  Kd7521 board(firmware().keyboard, std::vector<uint8_t>(Kd7521::kRamSize, 0x5A));
  auto& bus = board.machine().bus;
  EXPECT_EQ(bus.read8(0x800000), 0);
  EXPECT_EQ(bus.read8(0x800000), 0);
  EXPECT_EQ(bus.read8(0x600003), 0);  // key scanner
  EXPECT_EQ(bus.read8(0x600006), 0);  // the panel page's catch-all
  Logging::setLogFunc({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Unmapped read at 800000"), std::string::npos);
  EXPECT_NE(lines[1].find("Unmapped read at 600006"), std::string::npos);
  // ROM writes are ignored; the RAM image is loaded when it has the right size.
  const uint8_t rom0 = bus.read8(0x10);
  bus.write8(0x10, uint8_t(~rom0));
  EXPECT_EQ(bus.read8(0x10), rom0);
  EXPECT_EQ(bus.read8(0x23FFFF), 0x5A);
  Kd7521 shortRam(firmware().keyboard, std::vector<uint8_t>(Kd7521::kRamSize - 1, 0x5A));
  EXPECT_EQ(shortRam.machine().bus.read8(0x200000), 0);
  // The JP-8000 chip window reaches chip 3's host registers at 0x40C000.
  bus.write8(0x40E005, 0x10);
  EXPECT_EQ(board.keyboardChips()->chip<3>().config(5), 0x10);
}

// Which accesses of each board reach the catch-all: the ends of the ROM,
// the chip window, the LCD, DINT status and panel pages are mapped, the
// bytes just past them are not.
TEST(KdBoard, UnmappedAddressesOfBothBoards) {
  NEED_FIRMWARE();
  struct Case {
    bool rack;
    uint32_t address;
    bool unmapped;
  };
  const Case cases[] = {
      {false, 0x07FFFF, false}, {false, 0x080000, true},  {false, 0x23FFFF, false}, {false, 0x240000, true},
      {false, 0x40FFFF, false}, {false, 0x410000, true},  {false, 0x600005, false}, {false, 0x600080, true},
      {false, 0x2C0001, true},  {false, 0x41C005, true},  {true, 0x0FFFFF, false},  {true, 0x100000, true},
      {true, 0x23FFFF, false},  {true, 0x240000, true},   {true, 0x413FFF, false},  {true, 0x414000, true},
      {true, 0x2C0001, false},  {true, 0x2C0000, true},   {true, 0x2C0002, true},   {true, 0x41C004, false},
      {true, 0x41C005, false},  {true, 0x41C003, true},   {true, 0x41C006, true},   {true, 0x600004, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rack ? "JP-8080 " : "JP-8000 ") << std::hex << c.address);
    Kd7521 board(firmware().image(c.rack), {});
    std::vector<std::string> lines;
    Logging::setLogFunc([&](const std::string& l) { lines.push_back(l); });
    board.machine().bus.read8(c.address);
    Logging::setLogFunc({});
    EXPECT_EQ(lines.size(), c.unmapped ? 1u : 0u);
  }
}

TEST(KdBoard, BootHoldThenEchoAtTheCableRate) {
  NEED_FIRMWARE();
  Kd7521 board(firmware().keyboard, {});
  board.addMidiEvent(shortMessage(0x90, 60, 100));
  for (int i = 0; i < 200; ++i) board.renderSample();
  EXPECT_EQ(board.pendingMidiCount(), 1u);
  kd_test::fastForward(board, Kd7521::kBootHoldCycles - 2000);
  board.step();
  EXPECT_EQ(board.pendingMidiCount(), 1u);
  while (board.machine().now() < Kd7521::kBootHoldCycles) board.step();
  EXPECT_EQ(board.pendingMidiCount(), 1u);  // released at the start of the next step
  board.step();
  EXPECT_EQ(board.pendingMidiCount(), 0u);
  // Three bytes at 3,125 per second take about 85 samples in, and as many back out.
  const uint32_t start = board.sampleCount();
  std::vector<SMidiEvent> out;
  while (board.sampleCount() - start < 400) {
    board.renderSample();
    for (auto& e : drain(board))
      if (e.source == synthLib::MidiEventSource::Device) out.push_back(e);
  }
  // The firmware's active-sensing byte is not passed on; the echoed note is.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].status, 0x90);
  EXPECT_EQ(out[0].data1, 60);
  EXPECT_EQ(out[0].data2, 100);
  EXPECT_EQ(out[0].source, synthLib::MidiEventSource::Device);
}

// The left samples of n rendered.
std::vector<double> left(Kd7521& board, int n) {
  std::vector<double> out(static_cast<size_t>(n));
  for (auto& x : out) x = double(int32_t(uint32_t(board.renderSample().first) << 8) >> 8);
  return out;
}

// The fundamental of a wave with one rising zero crossing a period: the
// crossings found by linear interpolation, their count over the time from
// the first to the last. 0 when there are fewer than two.
double fundamental(const std::vector<double>& x, double rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = double(i - 1) + -x[i - 1] / (x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}

double peak(const std::vector<double>& x) {
  double p = 0;
  for (double v : x) p = std::max(p, std::abs(v));
  return p;
}

// The oscillator of the last chip plays the note's pitch at its velocity on
// either board, with the plain firmware and with every chip busy; the note
// off of another note leaves it, its own note off silences it.
TEST(KdBoard, ANoteSoundsAtItsPitchAndVelocity) {
  NEED_FIRMWARE();
  std::string error;
  const std::vector<uint8_t> busy[2] = {kd_test::firmwareImage(false, error, true),
                                        kd_test::firmwareImage(true, error, true)};
  ASSERT_EQ(error, "");
  const struct {
    uint8_t note, velocity;
    double hz;
  } notes[] = {{69, 100, 440.0}, {81, 64, 880.0}, {45, 127, 110.0}, {33, 90, 55.0}, {100, 40, 2637.02}};
  for (bool isBusy : {false, true})
    for (bool rack : {false, true}) {
      SCOPED_TRACE(std::string(rack ? "JP-8080" : "JP-8000") + (isBusy ? " busy" : ""));
      Kd7521 board(isBusy ? busy[rack ? 1 : 0] : firmware().image(rack), {});
      kd_test::fastForward(board, Kd7521::kBootHoldCycles + 1);
      EXPECT_EQ(peak(left(board, 200)), 0.0);
      for (const auto& n : notes) {
        SCOPED_TRACE(int(n.note));
        board.addMidiEvent(shortMessage(0x90, n.note, n.velocity));
        left(board, 300);  // the message reaches the firmware and the chip
        const auto x = left(board, 44100);
        EXPECT_NEAR(fundamental(x, 88200.0), n.hz, n.hz * 0.005);
        // A saw of the phase's full range times velocity / 128.
        EXPECT_NEAR(peak(x), 0x800000 * n.velocity / 128.0, 0x800000 * 0.01);
      }
      board.addMidiEvent(shortMessage(0x80, 64, 0));
      left(board, 300);
      EXPECT_GT(peak(left(board, 200)), 0.0) << "another note's note off";
      board.addMidiEvent(shortMessage(0x90, 100, 0));
      left(board, 300);
      EXPECT_EQ(peak(left(board, 200)), 0.0) << "the sounding note's note off";
    }
}

// The chips compile their settled programs on their workers and run the
// kernels from then on; the note sounds as it did interpreted.
TEST(KdBoard, CompiledChipsSoundTheNote) {
  NEED_FIRMWARE();
  for (bool rack : {false, true}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    Kd7521 board(firmware().image(rack), {});
    kd_test::fastForward(board, Kd7521::kBootHoldCycles + 1);
    board.addMidiEvent(shortMessage(0x90, 69, 100));
    auto compiledChips = [&] {
      int n = 0;
      auto count = [&](auto& chip, size_t) { n += chip.statistics().compiledFrames > 0 ? 1 : 0; };
      forEachChip(board, rack, count);
      return n;
    };
    const int chips = rack ? 5 : 4;
    // Waits for the compile workers, however loaded the machine; the bound
    // only keeps a chip that never compiles from hanging the test.
    for (int i = 0; i < 20000 && compiledChips() < chips; ++i) level(board, 100);
#if TDL_ESP_JIT
    EXPECT_EQ(compiledChips(), chips);
#endif
    EXPECT_NEAR(fundamental(left(board, 44100), 88200.0), 440.0, 2.2) << "at " << board.sampleCount();
  }
}

// The busy firmware fills 80-90 % of each core's steps on every chip, writes
// its echo into the external memories, and the work of the first chip
// reaches the right output through the others.
TEST(KdBoard, BusyFirmwareWorksEveryChip) {
  NEED_FIRMWARE();
  for (bool rack : {false, true}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    std::string error;
    const auto rom = kd_test::firmwareImage(rack, error, true);
    ASSERT_EQ(error, "");
    auto render = [&](bool muteFirst) {
      Kd7521 board(rom, {});
      kd_test::fastForward(board, Kd7521::kBootHoldCycles + 1);
      auto each = [&](auto& chip, size_t i) {
        for (uint32_t core = 0; core < 2; ++core) {
          int used = 0;
          for (uint32_t s = 0; s < 384; ++s) {
            const uint32_t a = (core << 10 | s) * 4;
            used += (chip.readPRAM(a) | chip.readPRAM(a + 1) | chip.readPRAM(a + 2)) != 0 ? 1 : 0;
          }
          EXPECT_GE(used, 384 * 8 / 10) << "chip " << i << " core " << core;
          EXPECT_LE(used, 384 * 9 / 10) << "chip " << i << " core " << core;
        }
        // Chip 0's core 0 oscillator stands still without its increment.
        if (muteFirst && i == 0) chip.writePMem32(1, 0);
      };
      forEachChip(board, rack, each);
      std::vector<double> right;
      for (int i = 0; i < 4000; ++i) right.push_back(double(int32_t(uint32_t(board.renderSample().second) << 8) >> 8));
      // Core 1 wrote its echo into the external memory of every chip that has one.
      auto memory = [&](auto& chip, size_t i) {
        const auto& data = chip.runtime().eram.data;
        if (data.size() == 1) return;
        const auto written = std::count_if(data.begin(), data.end(), [](int32_t v) { return v != 0; });
        EXPECT_GT(written, 1000) << "chip " << i;
      };
      forEachChip(board, rack, memory);
      return right;
    };
    const auto whole = render(false);
    const auto muted = render(true);
    const double p = peak(whole);
    EXPECT_GT(p, 0x800000 * 0.01);
    EXPECT_LT(p, 0x7FFFFF) << "not clipped";
    double difference = 0;
    for (size_t i = 0; i < whole.size(); ++i) difference = std::max(difference, std::abs(whole[i] - muted[i]));
    EXPECT_GT(difference, p * 0.01) << "chip 0 reaches the output";
  }
}

// The busy firmware's voices, the MIDI voice sounding, come out the same to
// the bit from compiled chips as from interpreted ones; the kernels are made
// on the board thread, so that every run adopts them at the same frame.
TEST(KdBoard, BusyFirmwareSoundsTheSameCompiled) {
  NEED_FIRMWARE();
  for (bool rack : {false, true}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    std::string error;
    const auto rom = kd_test::firmwareImage(rack, error, true);
    ASSERT_EQ(error, "");
    auto render = [&](esp::Engine engine) {
      Kd7521 board(rom, {});
      kd_test::fastForward(board, Kd7521::kBootHoldCycles + 1);
      auto each = [&](auto& chip, size_t) {
        chip.setEngine(engine);
        chip.setBackgroundCompile(false);
      };
      forEachChip(board, rack, each);
      board.addMidiEvent(shortMessage(0x90, 57, 90));
      std::vector<Kd7521::Sample> out;
      for (int i = 0; i < 3000; ++i) out.push_back(board.renderSample());
      uint64_t compiled = 0;
      auto count = [&](auto& chip, size_t) { compiled += chip.statistics().compiledFrames; };
      forEachChip(board, rack, count);
      return std::make_pair(out, compiled);
    };
    const auto interpreted = render(esp::Engine::Interpreter);
    const auto compiled = render(esp::Engine::Compiled);
    EXPECT_EQ(interpreted.second, 0u);
    size_t changes = 0;  // both channels move, or the comparison would prove little
    for (size_t i = 1; i < interpreted.first.size(); ++i)
      changes += interpreted.first[i].first != interpreted.first[i - 1].first &&
                         interpreted.first[i].second != interpreted.first[i - 1].second
                     ? 1
                     : 0;
    EXPECT_GT(changes, 2000u);
#if TDL_ESP_JIT
    EXPECT_GT(compiled.second, 0u);
#endif
    size_t first = 0;
    while (first < compiled.first.size() && compiled.first[first] == interpreted.first[first]) ++first;
    EXPECT_EQ(first, interpreted.first.size()) << "compiled differs from sample " << first;
  }
}

TEST(KdBoard, RackRoutesChannelsBySerialPort) {
  NEED_FIRMWARE();
  struct Case {
    const char* name;
    bool rack;
    uint8_t routing;  // the RAM byte at 0x217028
    uint8_t status;
    bool toA, toB;
  };
  const Case cases[] = {
      {"JP-8080 channel 2 matches", true, 2, 0x92, false, true},
      {"JP-8080 channel 0 does not", true, 2, 0x90, true, false},
      {"JP-8080 above 15 takes every channel", true, 16, 0x95, false, true},
      {"JP-8080 clock goes to both", true, 2, 0xF8, true, true},
      {"JP-8000 has one port", false, 2, 0x92, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kd7521 board(firmware().image(c.rack), {});
    kd_test::fastForward(board, Kd7521::kBootHoldCycles + 1);
    board.machine().bus.write8(Kd7521::kRoutingByte, c.routing);
    board.addMidiEvent(c.status >= 0xF0 ? SMidiEvent(synthLib::MidiEventSource::Host, c.status)
                                        : shortMessage(c.status, 64, 1));
    std::vector<SMidiEvent> echoed;
    for (int i = 0; i < 400; ++i) {
      board.renderSample();
      for (auto& e : drain(board))
        if (e.source == synthLib::MidiEventSource::Device) echoed.push_back(e);
    }
    EXPECT_EQ(echoed.size(), c.toA ? 1u : 0u);
    EXPECT_EQ(board.machine().peripherals.sci[1].rx_queue.size(), c.toB ? (c.status >= 0xF0 ? 1u : 3u) : 0u);
  }
}

// SysEx queued for serial channel 0 behind one that is still being sent: a
// full dump of the temporary performance or of one of its patches drops the
// waiting messages it replaces, and the two universal tuning messages never
// reach the firmware. The firmware echoes what it receives; a closing marker
// shows that everything before it has gone through.
TEST(KdBoard, QueuedSysexDropsSupersededDumpsAndTuning) {
  NEED_FIRMWARE();
  using Bytes = std::vector<uint8_t>;
  const Bytes patchA = kd_test::rolandDataSet({0x01, 0x00, 0x40, 0x10}, {1, 2});
  const Bytes patchB = kd_test::rolandDataSet({0x01, 0x00, 0x42, 0x10}, {3});
  const Bytes common = kd_test::rolandDataSet({0x01, 0x00, 0x10, 0x00}, {4});
  const Bytes patchDump = kd_test::rolandDataSet({0x01, 0x00, 0x40, 0x00}, Bytes(239, 5));
  const Bytes shortPatchDump = kd_test::rolandDataSet({0x01, 0x00, 0x40, 0x00}, Bytes(238, 5));
  const Bytes performanceDump = kd_test::rolandDataSet({0x01, 0x00, 0x00, 0x00}, Bytes(36, 6));
  const Bytes shortPerformanceDump = kd_test::rolandDataSet({0x01, 0x00, 0x00, 0x00}, Bytes(35, 6));
  const Bytes userPatch = kd_test::rolandDataSet({0x02, 0x00, 0x40, 0x10}, {7});
  const Bytes tuningDump = {0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x00, 0x10, 0x20, 0xF7};
  const Bytes tuningRequest = {0xF0, 0x7E, 0x7F, 0x08, 0x00, 0x00, 0xF7};
  const Bytes fineTuning = {0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x00, 0x40, 0xF7};
  const Bytes fineTuningLonger = {0xF0, 0x7F, 0x7F, 0x04, 0x03, 0x00, 0x40, 0x00, 0xF7};
  const Bytes busy = {0xF0, 0x7D, 0x01, 0xF7};  // taken up first: never waits in the queue
  const Bytes marker = {0xF0, 0x7D, 0x02, 0xF7};
  const auto sysex = [](const Bytes& m) {
    SMidiEvent e(synthLib::MidiEventSource::Host);
    e.sysex = m;
    return e;
  };
  struct Case {
    const char* name;
    std::vector<Bytes> sent, received;
  };
  const Case cases[] = {
      {"a patch dump drops its own block only", {patchA, patchB, patchDump}, {patchB, patchDump}},
      {"a patch dump one byte short drops nothing", {patchA, shortPatchDump}, {patchA, shortPatchDump}},
      {"a performance dump drops the whole temporary area",
       {common, patchA, userPatch, performanceDump},
       {userPatch, performanceDump}},
      {"a performance dump one byte short drops nothing", {common, shortPerformanceDump}, {common, shortPerformanceDump}},
      {"tuning dumps and master fine tuning are dropped",
       {tuningDump, tuningRequest, fineTuning, fineTuningLonger},
       {tuningRequest, fineTuningLonger}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Kd7521 board(firmware().keyboard, {});
    kd_test::fastForward(board, Kd7521::kBootHoldCycles + 1);
    board.addMidiEvent(sysex(busy));
    board.step();  // the first message is on its way
    for (const Bytes& m : c.sent) board.addMidiEvent(sysex(m));
    board.addMidiEvent(sysex(marker));
    std::vector<Bytes> echoed;
    // bounded: every byte of the longest case takes well under 8 of these samples
    for (uint32_t start = board.sampleCount(); board.sampleCount() - start < 8 * 400 * 10;) {
      board.renderSample();
      for (auto& e : drain(board))
        if (e.source == synthLib::MidiEventSource::Device && !e.sysex.empty()) echoed.push_back(e.sysex);
      if (!echoed.empty() && echoed.back() == marker) break;
    }
    ASSERT_FALSE(echoed.empty());
    ASSERT_EQ(echoed.front(), busy);
    ASSERT_EQ(echoed.back(), marker);
    EXPECT_EQ(std::vector<Bytes>(echoed.begin() + 1, echoed.end() - 1), c.received);
  }
}

TEST(KdBoard, RackInputStartsFourFramesLateAndKeepsItsOrder) {
  NEED_FIRMWARE();
  // Each frame's input pair lands in chip 0's GRAM at 0x60 (left) and 0x64
  // (right); the ring moves every word one offset a frame, so after frame F
  // the right input of frame F - k is at 0x65 + k and, for k below 4, the
  // left one at 0x61 + k.
  for (bool rack : {true, false}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    Kd7521 board(firmware().image(rack), {});
    const int32_t first = 1000, pairs = 6;
    for (int32_t i = 0; i < pairs; ++i) board.setInput({first + i, -(first + i)});
    // frames 1 to 4 silent, then the pairs in order, then silence again
    const auto expected = [&](int64_t frame) -> int32_t {
      if (!rack || frame <= 4 || frame > 4 + pairs) return 0;
      return first + int32_t(frame - 5);
    };
    const auto gram = [&](int offset) {
      return rack ? board.rackChips()->readGRAM(0, uint8_t(offset)) : board.keyboardChips()->readGRAM(0, uint8_t(offset));
    };
    // looked at early (the first frames) and late (the last pairs and after)
    for (const uint32_t until : {6u, 13u}) {
      while (board.sampleCount() < until) board.step();
      const int64_t frames = board.sampleCount();
      for (int64_t k = 0; k < std::min<int64_t>(7, frames); ++k) {
        const int64_t frame = frames - k;
        SCOPED_TRACE(frame);
        EXPECT_EQ(gram(0x65 + int(k)), -expected(frame));
        if (k < 4) {
          EXPECT_EQ(gram(0x61 + int(k)), expected(frame));
        }
      }
    }
  }
}

TEST(KdBoard, FrontPanelLink) {
  NEED_FIRMWARE();
  Kd7521 board(firmware().keyboard, {});
  for (int i = 0; i < 100; ++i) board.renderSample();
  // The firmware's LCD writes went out as text messages; the last holds its text.
  std::vector<uint32_t> widths;
  std::vector<uint8_t> text;
  synthLib::FrontPanelTransport panel;
  int cgMessages = 0;
  panel.evLcdText.addListener(1, [&](const uint32_t& w, const uint32_t&, const std::vector<uint8_t>& t) {
    widths.push_back(w);
    text = t;
  });
  panel.evLcdCgRam.addListener(1, [&](const std::array<uint8_t, 64>&) { ++cgMessages; });
  for (const auto& e : drain(board)) EXPECT_TRUE(panel.receive(e.sysex));
  ASSERT_FALSE(widths.empty());
  EXPECT_EQ(widths.back(), 20u);
  ASSERT_EQ(text.size(), 40u);
  EXPECT_EQ(std::string(text.begin(), text.begin() + 7), "KD TEST");
  EXPECT_EQ(std::string(text.begin() + 7, text.end()), std::string(33, ' '));

  // A state request is answered even though nothing changed.
  std::vector<SMidiEvent> request;
  synthLib::fp::sendRequestState(request, 0);
  widths.clear();
  board.addMidiEvent(request.at(0));
  for (const auto& e : drain(board)) panel.receive(e.sysex);
  EXPECT_EQ(widths.size(), 1u);
  EXPECT_EQ(cgMessages, 1);
  EXPECT_EQ(board.pendingMidiCount(), 0u);

  // Buttons press the key matrix at once; an index beyond the port does nothing.
  std::vector<SMidiEvent> buttons;
  synthLib::fp::sendButton(buttons, 67, true);
  synthLib::fp::sendButton(buttons, 0x100 + 3, true);
  for (const auto& b : buttons) board.addMidiEvent(b);
  auto& port = board.port();
  port.write8(0xFFFFD3, 8);
  EXPECT_EQ(port.read8(0xFFFFD6), 0xF7);
  port.write8(0xFFFFD3, 0);
  EXPECT_EQ(port.read8(0xFFFFD6), 0xF7);  // 0x103 is key 3 once cut to eight bits
}

// The JP-8080's frame loop feeds analog input 0 from chip 0's GRAM word E8
// (its top ten of 24 bits after the last frame of a step); the right input
// samples, which the GRAM ring carries up from 64h, bring it a known value.
// On a JP-8000 every input keeps its middle value.
TEST(KdBoard, RackFeedsAnalogInputZeroFromChipZero) {
  NEED_FIRMWARE();
  for (bool rack : {true, false}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    Kd7521 board(firmware().image(rack), {});
    const int32_t right = 0x5A5A5A;  // top ten bits 0x169
    int seen = 0, differing = 0;
    for (int s = 0; s < 400; ++s) {
      board.setInput({0, right});
      board.setInput({0, right});
      board.step();
      if (!rack) continue;
      const int32_t e8 = board.rackChips()->readGRAM(0, 0xE8);
      differing += board.faders().value(0) != ((e8 >> 6) & 0x3FF) ? 1 : 0;
      seen += e8 == right ? 1 : 0;
    }
    if (rack) {
      EXPECT_EQ(differing, 0) << "steps whose input 0 is not chip 0's E8";
      EXPECT_GT(seen, 100) << "the input reached E8";
      EXPECT_EQ(board.faders().value(0), 0x169);
    }
    for (uint32_t i = rack ? 1 : 0; i < 64; ++i) EXPECT_EQ(board.faders().value(i), 512) << "input " << i;
  }
}

// Bit 4 of the JP-8080's I/O byte at FFFFD2 follows the frame phase (bit 1)
// of chip 0's DINT output: set from it at construction, then rewritten
// (the other bits kept) at every change of the phase inside the frames,
// with either engine setting. The phase drops in a frame after the sync
// flag of core 0 has changed, which the test does at every step.
TEST(KdBoard, RackPortBitFollowsChipZeroFramePhase) {
  NEED_FIRMWARE();
  // Stands in for the register: keeps the byte and counts the writes.
  struct Register : emu::Device {
    uint8_t value = 0;
    std::vector<uint8_t> writes;
    uint8_t read8(uint32_t) override { return value; }
    void write8(uint32_t, uint8_t v) override {
      writes.push_back(v);
      value = v;
    }
  };
  std::string error;
  const auto busy = kd_test::firmwareImage(true, error, true);  // every chip runs
  ASSERT_EQ(error, "");
  for (esp::Engine engine : {esp::Engine::Interpreter, esp::Engine::Compiled}) {
    SCOPED_TRACE(engine == esp::Engine::Compiled ? "compiled" : "interpreted");
    Kd7521 board(busy, {});
    auto& chip0 = board.rackChips()->chip<0>();
    const uint8_t start = board.machine().bus.read8(0xFFFFD2);
    EXPECT_EQ((start >> 4) & 1, (chip0.readDint() >> 1) & 1);
    Register reg;
    reg.value = uint8_t(start ^ 0x0F);  // the other bits must come back as they are
    board.machine().mux.place(0xFFFFD2, 0xFFFFD2, &reg);
    board.setEspEngine(engine);
    int edges = 0;
    for (int s = 0; s < 3000; ++s) {
      // A changed sync flag lowers the phase for the middle of the next frame.
      chip0.runtime().core[0].flagSync ^= 1;
      chip0.drainDintEdges();
      board.step();
      for (uint32_t e = 0; e < chip0.dintEdgeCount(); ++e)
        edges += ((chip0.dintEdge(e).oldValue ^ chip0.dintEdge(e).newValue) & 2) ? 1 : 0;
    }
    EXPECT_GT(edges, 1000);
    EXPECT_EQ(int(reg.writes.size()), edges);
    int wrong = 0;
    for (size_t i = 0; i < reg.writes.size(); ++i) {
      const uint8_t expected = uint8_t((start ^ 0x0F) ^ (i % 2 == 0 ? 0x10 : 0));
      wrong += reg.writes[i] != expected ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "each write flips bit 4 alone";
    EXPECT_EQ((reg.value >> 4) & 1, (chip0.readDint() >> 1) & 1);
  }
}
// Firmware that scans every row of the key matrix and logs each change it
// sees (the scan count, the row and its new value), so that the RAM image of
// a factory reset shows which keys the reset pressed and released, and when.
// With FAULT it meets an invalid instruction at the first change instead.
std::vector<uint8_t> keyLogFirmware(bool rack, bool fault, std::string& error) {
  error = h8300h_test::tools_missing();
  if (!error.empty()) return {};
  std::string source = std::string("\t.equ ROWS,") + (rack ? "8" : "32") + "\n\t.equ FAULT," + (fault ? "1" : "0") + R"(
	.h8300h
	.section .text
	.global	_start
_start:
	.long	start
	.org	0x100
start:
	mov.l	#0x200010,er2
	mov.b	#32,r3l
	mov.b	#0xFF,r0l
init:
	mov.b	r0l,@er2
	adds	#1,er2
	dec.b	r3l
	bne	init
	mov.l	#0x200100,er5
	sub.l	er4,er4
scan:
	inc.l	#1,er4
	mov.l	er4,@0x200000:24
	mov.b	#0,r3l
	mov.l	#0x200010,er2
row:
	mov.b	r3l,@0xFFFFD3:8
	mov.b	@0xFFFFD6:8,r0l
	mov.b	@er2,r0h
	cmp.b	r0l,r0h
	beq	same
	.if FAULT
	.byte	0x00,0x01
	.endif
	mov.b	r0l,@er2
	mov.l	er4,@er5
	mov.b	r3l,@(4,er5)
	mov.b	r0l,@(5,er5)
	add.l	#8,er5
same:
	adds	#1,er2
	inc.b	r3l
	cmp.b	#ROWS,r3l
	bne	row
	bra	scan
)";
  const h8300h_test::Assembled a = h8300h_test::assemble(source, 0);
  if (!a.error.empty()) {
    error = a.error;
    return {};
  }
  std::vector<uint8_t> rom(rack ? kdLib::Rom::kSize8080 : kdLib::Rom::kSize8000, 0xFF);
  std::copy(a.bytes.begin(), a.bytes.end(), rom.begin());
  return rom;
}

// The factory reset presses its keys at the steps of its script, 2,600,000
// cycles apart, and takes the RAM at step 60; the steps are counted from the
// firmware's scans, with the gap between the first two actions as one step.
TEST(KdBoard, FactoryResetPressesItsKeysOnSchedule) {
  struct Change {
    int step, key;
    bool pressed;
    bool operator==(const Change&) const = default;
  };
  for (bool rack : {false, true}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    std::string error;
    const std::vector<uint8_t> rom = keyLogFirmware(rack, false, error);
    if (!error.empty()) GTEST_SKIP() << error;
    const std::vector<uint8_t> ram = Kd7521::createFactoryRam(rom);
    ASSERT_EQ(ram.size(), Kd7521::kRamSize);
    auto u32 = [&](size_t at) { return uint32_t(ram[at] << 24 | ram[at + 1] << 16 | ram[at + 2] << 8 | ram[at + 3]); };
    struct Seen {
      uint32_t scan;
      int key;
      bool pressed;
    };
    std::vector<Seen> seen;
    uint8_t rows[32];
    std::fill(std::begin(rows), std::end(rows), uint8_t(0xFF));
    for (size_t at = 0x100; u32(at) != 0 && at + 8 <= ram.size(); at += 8) {
      const uint8_t r = ram[at + 4] & 31, v = ram[at + 5];
      for (int bit = 0; bit < 8; ++bit)
        if ((rows[r] ^ v) >> bit & 1) seen.push_back({u32(at), r * 8 + bit, !(v >> bit & 1)});
      rows[r] = v;
    }
    ASSERT_GE(seen.size(), 2u);
    const double first = seen[0].scan, unit = double(seen[1].scan) - first;
    ASSERT_GT(unit, 100.0);
    auto stepOf = [&](uint32_t scan) { return 4 + int(std::lround((double(scan) - first) / unit)); };
    std::vector<Change> got;
    for (const Seen& s : seen) got.push_back({stepOf(s.scan), s.key, s.pressed});
    std::vector<Change> expected;
    if (rack) {
      expected = {{4, 50, true}, {5, 50, false}, {6, 38, true}};
      for (int i = 7; i <= 17; ++i) expected.push_back({i, 38, i % 2 == 0});
      for (const Change& c : {Change{20, 61, true}, {21, 61, false}, {22, 51, true}, {23, 51, false}})
        expected.push_back(c);
    } else {
      expected = {{4, 67, true}, {5, 91, true}, {6, 67, false}, {6, 91, false}};
      for (int i = 8; i <= 38; ++i) expected.push_back({i, 80, i % 2 == 0});
      for (const Change& c : {Change{40, 75, true}, {40, 80, false}, {41, 75, false}}) expected.push_back(c);
    }
    // Keys that change at the same step may be seen in either order.
    const auto byStepAndKey = [](const Change& a, const Change& b) { return a.step != b.step ? a.step < b.step : a.key < b.key; };
    std::stable_sort(got.begin(), got.end(), byStepAndKey);
    std::sort(expected.begin(), expected.end(), byStepAndKey);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].step, expected[i].step);
      EXPECT_EQ(got[i].key, expected[i].key);
      EXPECT_EQ(got[i].pressed, expected[i].pressed);
    }
    EXPECT_EQ(stepOf(u32(0)), 60) << "the RAM is taken at step 60";
    // A firmware that faults only once the reset has started pressing keys.
    const std::vector<uint8_t> faulting = keyLogFirmware(rack, true, error);
    ASSERT_EQ(error, "");
    try {
      Kd7521::createFactoryRam(faulting);
      ADD_FAILURE() << "no exception";
    } catch (const synthLib::DeviceException& e) {
      EXPECT_EQ(std::string(e.what()), "The firmware faulted during the factory reset boot.");
    }
  }
}

}  // namespace
