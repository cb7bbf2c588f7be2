// The serial MIDI port over a microcontroller's SCI: what reaches the
// receiver when, and what the firmware's transmitter gives back.
#include <gtest/gtest.h>

#include <unistd.h>

#include "hardwareLib/sciMidi.h"
#include "mc68k/mc68k.h"

namespace {

struct Board : mc68k::Mc68k {
  uint16_t readImm16(uint32_t) override { return 0x4E71; }
};

// The words queued for the firmware, taken by reading SCDR with RE set.
struct Rig {
  int savedErr = dup(2);
  bool quiet = silence();
  Board uc;
  hwLib::SciMidi midi{uc.getQSM(), 44100.0f};
  static bool silence() {
    std::fflush(stderr);
    FILE* n = std::fopen("/dev/null", "w");
    if (!n) return false;
    dup2(fileno(n), 2);
    std::fclose(n);
    return true;
  }
  Rig() {
    uc.write16(0xFFFC0A, 0x000C);  // TE, RE
  }
  ~Rig() { std::fflush(stderr); dup2(savedErr, 2); close(savedErr); }
  std::vector<uint8_t> received() {
    std::vector<uint8_t> out;
    for (int guard = 0; guard < 100000; ++guard) {
      uc.exec();
      if (uc.read16(0xFFFC0C) & 0x40) out.push_back(uint8_t(uc.read16(0xFFFC0E)));
      else if (guard > 60 && (guard % 60) == 0 && out.size() == pendingCheck) break;
      if ((guard % 60) == 0) pendingCheck = out.size();
    }
    return out;
  }
  size_t pendingCheck = 0;
};

synthLib::SMidiEvent shortMsg(uint8_t s, uint8_t d1 = 0, uint8_t d2 = 0) {
  synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
  e.status = s; e.data1 = d1; e.data2 = d2;
  return e;
}
synthLib::SMidiEvent sysex(size_t n) {
  synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
  e.sysex.assign(n, 0x01);
  e.sysex.front() = 0xF0;
  e.sysex.back() = 0xF7;
  return e;
}

TEST(HwSciMidi, ShortMessagesGoAtOnceWithTheirDataBytes) {
  struct Row { synthLib::SMidiEvent e; std::vector<uint8_t> bytes; };
  const Row rows[] = {
    {shortMsg(0x90, 60, 100), {0x90, 60, 100}},
    {shortMsg(0xC5, 0x12, 0x77), {0xC5, 0x12}},
    {shortMsg(0xF8, 1, 2), {0xF8}},
    {shortMsg(0xF2, 1, 2), {0xF2, 1, 2}},
    {shortMsg(0xF7), {0xF7}},  // a stray end of SysEx is a plain byte
  };
  for (const Row& r : rows) {
    Rig rig;
    rig.midi.write(r.e);
    EXPECT_EQ(rig.received(), r.bytes);
  }
}

TEST(HwSciMidi, SysexIsHeldAndPacedByItsLength) {
  Rig rig;
  rig.midi.write(shortMsg(0x80, 1, 2));
  rig.midi.write(sysex(100));
  rig.midi.write(sysex(100));
  EXPECT_EQ(rig.received().size(), 3u) << "the SysEx waits for process";
  rig.midi.process(10);
  EXPECT_EQ(rig.received().size(), 100u);
  rig.midi.process(871);
  EXPECT_TRUE(rig.received().empty()) << "882 samples between the two, counted from the first's release";
  rig.midi.process(1);
  EXPECT_EQ(rig.received().size(), 100u);

  // while the firmware is in the middle of sending SysEx nothing is released
  rig.midi.write(sysex(1 + 1));
  rig.uc.write16(0xFFFC0E, 0xF0);
  std::vector<uint8_t> out{9, 9};
  rig.midi.read(out);
  EXPECT_EQ(out, std::vector<uint8_t>{0xF0});
  rig.midi.process(100000);
  EXPECT_TRUE(rig.received().empty());
  rig.uc.write16(0xFFFC0E, 0xF7);
  rig.midi.read(out);
  EXPECT_EQ(out, std::vector<uint8_t>{0xF7});
  rig.midi.read(out);
  EXPECT_EQ(out, std::vector<uint8_t>{0xF7}) << "nothing sent: the vector stays";
  rig.midi.process(882);
  EXPECT_EQ(rig.received().size(), 2u);
}

TEST(HwSciMidi, PacedBytesGoOneByOneAtTheirInterval) {
  Rig rig;
  // 44,100 x 0.001 s = 44.1 samples, truncated to 44 between two bytes
  rig.midi.setByteDelay(0.001f);
  rig.midi.write(shortMsg(0x90, 60, 100));
  EXPECT_TRUE(rig.received().empty()) << "paced bytes wait for process";
  rig.midi.process(1);
  EXPECT_EQ(rig.received(), std::vector<uint8_t>{0x90}) << "the first byte at once";
  rig.midi.process(42);
  EXPECT_TRUE(rig.received().empty()) << "43 of 44 samples gone";
  rig.midi.process(1);
  EXPECT_EQ(rig.received(), std::vector<uint8_t>{60});
  rig.midi.process(43);
  EXPECT_TRUE(rig.received().empty());
  rig.midi.process(1);
  EXPECT_EQ(rig.received(), std::vector<uint8_t>{100});

  // The interval runs down only while bytes wait: the last byte's 44 samples
  // are still ahead of a SysEx message released now, which is then paced
  // byte by byte too.
  rig.midi.process(1000);
  rig.midi.write(sysex(3));
  rig.midi.process(1);
  EXPECT_TRUE(rig.received().empty());
  rig.midi.process(43);
  EXPECT_EQ(rig.received(), std::vector<uint8_t>{0xF0});
  rig.midi.process(44);
  EXPECT_EQ(rig.received(), std::vector<uint8_t>{0x01});
  rig.midi.process(44);
  EXPECT_EQ(rig.received(), std::vector<uint8_t>{0xF7});
}

TEST(HwSciMidi, ASecondStartJoinsTheMessage) {
  Rig rig;
  for (uint8_t b : {0xF0, 0x01, 0xF0, 0x02, 0xF7}) rig.midi.write(b);
  rig.midi.process(1);
  EXPECT_EQ(rig.received(), (std::vector<uint8_t>{0xF0, 0x01, 0xF0, 0x02, 0xF7}));
}

}  // namespace
