// The Zorerodov II board devices by their registers: the flash chips'
// command sequences, the panel ports, the encoders' quadrature phases and
// the access logger.
#include "zorerodov/devices.h"
#include "zorerodov/state.h"

#include "support/env_var.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace zorerodov;

// The array is indexed by full bus address, so it spans 16 MB and starts zeroed. It is declared
// before the flash, which takes its raw pointer, so it is built first and freed last.
struct FlashChips : ::testing::Test {
  std::unique_ptr<uint8_t[]> high{new uint8_t[1u << 24]()};
  Flash flash{high.get()};
  // The chip argument is a base address such as 0x480000; the offsets 0x5555 and 0x2AAA are added
  // to it.
  void cmd(uint32_t chip, uint8_t v) {
    flash.write8(chip + 0x5555, 0xAA);
    flash.write8(chip + 0x2AAA, 0x55);
    flash.write8(chip + 0x5555, v);
  }
};

TEST_F(FlashChips, APageLoadStoresTheNext256BytesThenCommandsAgain) {
  // The write counter is a global shared with other tests, so only its growth is checked.
  const uint64_t w0 = g_flashWrites.load();
  cmd(0x400000, 0xA0);
  for (int i = 0; i < 256; ++i) flash.write8(0x401000 + uint32_t(i), uint8_t(i));
  EXPECT_EQ(g_flashWrites.load() - w0, 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(high[0x401000 + i], uint8_t(i));
  flash.write8(0x405555, 0xAA);
  EXPECT_EQ(high[0x405555], 0) << "a command byte again, not stored";
  // After AA the sequence wants 55 at offset 0x2AAA; this byte lies just past the loaded page,
  // where the array still held 0.
  flash.write8(0x401100, 0x77);
  EXPECT_EQ(high[0x401100], 0x77) << "a byte that breaks the sequence is stored";
}

TEST_F(FlashChips, ChipEraseClearsOnlyItsOwnChip) {
  high[0x400010] = 1;
  high[0x480010] = 2;
  high[0x500010] = 3;
  // An erase takes two sequences, 80 and then 10, each behind its own AA and 55. The chip covers
  // 0x480000 to 0x4FFFFF, so the bytes seeded on both sides must survive.
  cmd(0x480000, 0x80);
  flash.write8(0x485555, 0xAA);
  flash.write8(0x482AAA, 0x55);
  flash.write8(0x485555, 0x10);
  EXPECT_EQ(high[0x400010], 1);
  EXPECT_EQ(high[0x480010], 0xFF);
  EXPECT_EQ(high[0x4FFFFF], 0xFF);
  EXPECT_EQ(high[0x500010], 3);
}

TEST_F(FlashChips, IdModeAnswersTheMakerAndDevice) {
  high[0x480002] = 0x42;
  cmd(0x480000, 0x90);
  EXPECT_EQ(flash.read8(0x480000), 0x1F);
  EXPECT_EQ(flash.read8(0x480001), 0xA4);
  EXPECT_EQ(flash.read8(0x480002), 0x42);
  EXPECT_EQ(flash.read8(0x400001), 0xA4) << "one state for all chips";
  // F0 needs no AA and 55 before it, and written at one chip it ends the mode for the others too.
  flash.write8(0x401234, 0xF0);
  EXPECT_EQ(high[0x401234], 0) << "F0 leaves ID mode and stores nothing";
  EXPECT_EQ(flash.read8(0x480000), 0);
}

TEST(PanelPorts, ButtonsRowsAndLedLatches) {
  for (auto& b : g_btn) b = 0;
  for (auto& l : g_led) l = 0;
  Port4 p4;
  Port6 p6(&p4);
  // Button 29 is row 3, bit 5, hence the mask 0x20 and a port value of 0xDF.
  set_panel_bit(g_btn, 3 * 8 + 5, true);
  p6.write8(0, 0x03);
  EXPECT_EQ(p4.read8(0), uint8_t(~0x20)) << "a pressed button reads 0";
  p6.write8(0, 0x43);
  EXPECT_EQ(p4.read8(0), 0xFF) << "select bit 6";
  p6.write8(0, 0x11);
  EXPECT_EQ(p4.read8(0), 0xFF) << "row 17 does not exist";
  p4.write8(0, 0x5A);
  // Row 2 is selected with bit 7 low first, so that the next write raises bit 7 and latches port 4
  // into that row.
  p6.write8(0, 0x02);
  p6.write8(0, 0x82);
  EXPECT_EQ(g_led[2].load(), 0x5A);
  EXPECT_TRUE(panel_bit(g_led, 2 * 8 + 1));
  p4.write8(0, 0xFF);
  p6.write8(0, 0x82);
  EXPECT_EQ(g_led[2].load(), 0x5A) << "no rising edge, no latch";
  EXPECT_EQ(p6.read8(0), 0x82);
}

TEST(PanelPorts, EncoderStepsShowAsFourPhasesThenRest) {
  for (auto& e : g_encPending) e = 0;
  const testenv::Scoped no_rest("SN_ENCREST", std::nullopt);
  EncPort enc;
  enc.write8(0, 0xFF);
  EXPECT_EQ(enc.read8(0), 0x84 | 3 | 3 << 3 | 3 << 5) << "idle: both lines high";
  g_encPending[1] = 2;
  std::vector<int> phases;
  // Each read moves the encoder on by one phase: four for a step, 40 at rest, four for the second
  // step, then two spare.
  for (int i = 0; i < 4 + 40 + 4 + 2; ++i) phases.push_back((enc.read8(0) >> 3) & 3);
  // One line changes at a time, from rest at 3 through 2, 0 and 1 back to 3; a negative step runs
  // the other way round.
  const std::vector<int> step = {2, 0, 1, 3};
  EXPECT_EQ(std::vector<int>(phases.begin(), phases.begin() + 4), step);
  for (int i = 4; i < 44; ++i) EXPECT_EQ(phases[size_t(i)], 3) << "resting " << i;
  EXPECT_EQ(std::vector<int>(phases.begin() + 44, phases.begin() + 48), step);
  EXPECT_EQ(g_encPending[1].load(), 0);
  g_encPending[0] = -1;
  std::vector<int> down;
  for (int i = 0; i < 4; ++i) down.push_back(enc.read8(0) & 3);
  EXPECT_EQ(down, (std::vector<int>{1, 0, 2, 3}));
}

TEST(AccessLogger, CountsAccessesAndTheFirstProgramCounter) {
  auto m = std::make_unique<h8300h::Machine>(4);
  m->bus.map(0, 0x100000, emu::kMemory, nullptr, 0, 0);
  Logger log(m.get());
  m->bus.map_device(0x100000, 0x200000, &log);
  log.high[0x100010] = 0x12;
  log.high[0x100011] = 0x34;
  EXPECT_EQ(m->bus.read16(0x100010), 0x1234);
  // The pair holds reads, then writes; a 16-bit read adds 2 at its even address.
  EXPECT_EQ(log.counts[0x100010], (std::pair<uint64_t, uint64_t>{2, 0}));
  // mov.b r0l,@0x100020:24 at 0x1000, then bra .
  const uint8_t code[] = {0x6A, 0xA8, 0x00, 0x10, 0x00, 0x20, 0x40, 0xFE};
  std::copy(std::begin(code), std::end(code), m->bus.memory.get() + 0x1000);
  // The reset vector is big-endian, so these four bytes give a start address of 0x1000.
  m->bus.memory[0] = m->bus.memory[1] = m->bus.memory[3] = 0;
  m->bus.memory[2] = 0x10;
  m->reset();
  // Set after the reset, so that the reset cannot disturb it; r0l is the low byte of er0.
  m->cpu.er[0] = 0x99;
  m->run(100);
  EXPECT_EQ(log.high[0x100020], 0x99);
  EXPECT_EQ(log.counts[0x100020].second, 1u);
  EXPECT_EQ(log.first_pc[0x100020], 0x1000u);
}

}  // namespace
