// The KD-7521 ESP chip sets: bus addresses to chips and their host windows,
// the GRAM routes between chips, the frame clock and the DINT status
// register.
#include "kdLib/kdChipSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kdLib::devices::GramRoute;
using kdLib::devices::KeyboardChips;
using kdLib::devices::RackChips;

TEST(KdChipSet, AddressesSelectChips) {
  struct Case {
    uint32_t address;
    size_t keyboard, rack;
  };
  // The chip number is the offset from 0x400000 divided by 0x4000: 0x408123 gives 2 on both
  // boards. An address past the last window stays with the last chip, so 0x410000 is chip 3 on the
  // keyboard and chip 4 on the rack.
  const Case cases[] = {{0x400000, 0, 0}, {0x403FFF, 0, 0}, {0x404000, 1, 1}, {0x408123, 2, 2},
                        {0x40C123, 3, 3}, {0x40FFFF, 3, 3}, {0x410000, 3, 4}, {0x413FFF, 3, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(KeyboardChips::select(c.address), c.keyboard) << std::hex << c.address;
    EXPECT_EQ(RackChips::select(c.address), c.rack) << std::hex << c.address;
  }
}

// A host register write through the bus lands in the selected chip only.
template <typename Chips>
void checkHostWindows(Chips& chips, const std::vector<uint32_t>& windows) {
  for (size_t k = 0; k < windows.size(); ++k) {
    SCOPED_TRACE(k);
    // Each pass writes one more chip, so after pass k chips 0 to k hold 0x40 + i and the later
    // ones still read 0. A write that reached a wrong chip would show in either half of that
    // check.
    chips.write8(windows[k] + 0x2006, uint8_t(0x40 + k));
    chips.forEach([&](auto& chip, size_t i) { EXPECT_EQ(chip.config(6), i <= k ? 0x40 + i : 0) << i; });
    chips.visit(k, [](auto& chip) { chip.runtime().hostReadRegister = int32_t(0x0A0B0C0D); });
    // The host sees the 32-bit register low byte first: lane 0 reads 0x0D and lane 3 reads 0x0A.
    for (uint32_t lane = 0; lane < 4; ++lane)
      EXPECT_EQ(chips.read8(windows[k] + 0x120 + lane), uint8_t(0x0A0B0C0D >> (8 * lane)));
  }
}

TEST(KdChipSet, HostWindows) {
  KeyboardChips keyboard(kdLib::devices::keyboardRoutes());
  checkHostWindows(keyboard, {0x400000, 0x404000, 0x408000, 0x40C000});
  RackChips rack(kdLib::devices::rackRoutes());
  checkHostWindows(rack, {0x400000, 0x404000, 0x408000, 0x40C000, 0x410000});
  // The frame length of 384 cycles is the same one that framesDue counts by.
  rack.forEach([](auto& chip, size_t) {
    EXPECT_EQ(chip.interpreter().externalClockPresent, 1);
    EXPECT_EQ(chip.interpreter().dintFrameCycles, 384u);
  });
}

// Fills every chip's GRAM window with values naming chip and offset.
template <typename Chips>
void fill(Chips& chips) {
  // Offsets stay below 1000, so no two words in the set share a value: chip 4's 0x90 holds 4144
  // and chip 1's 0x90 holds 1144.
  for (size_t c = 0; c < Chips::kChips; ++c)
    for (uint32_t o = 0; o < 256; ++o) chips.writeGRAM(c, int32_t(c * 1000 + o), uint8_t(o));
}

TEST(KdChipSet, RoutesCopyBetweenChips) {
  struct Copy {
    size_t chip;
    uint8_t offset;
    size_t fromChip;  // the word it must hold, as filled in
    uint8_t fromOffset;
  };
  // Rows whose two chips and offsets are equal are words the routes must leave alone. In the
  // others the source lies 0x80 above the destination. The rack's routes close a ring, with chip 4
  // feeding chip 0: offset 0x10 there must become 4144.
  const std::vector<Copy> rackCopies = {
      {0, 0x10, 4, 0x90}, {0, 0x12, 4, 0x92}, {0, 0x14, 0, 0x14}, {1, 0x10, 0, 0x90}, {1, 0x16, 0, 0x96},
      {1, 0x0E, 1, 0x0E}, {1, 0x11, 1, 0x11}, {2, 0x00, 1, 0x80}, {2, 0x16, 1, 0x96}, {3, 0x16, 2, 0x96},
      {4, 0x12, 3, 0x92}, {4, 0x14, 4, 0x14}, {4, 0x92, 4, 0x92},
  };
  RackChips rack(kdLib::devices::rackRoutes());
  rack.visit(0, [](auto& chip) { chip.runtime().core[0].base = 0x21; });  // offsets follow each chip's ring base
  fill(rack);
  rack.copyRoutes();
  for (const Copy& c : rackCopies)
    EXPECT_EQ(rack.readGRAM(c.chip, c.offset), int32_t(c.fromChip * 1000 + c.fromOffset))
        << c.chip << " " << std::hex << int(c.offset);

  // Chip 0's word at 0x00 is expected unchanged here, while chips 1 to 3 each take words from the
  // chip before.
  const std::vector<Copy> keyboardCopies = {
      {1, 0x00, 0, 0x80}, {1, 0x04, 0, 0x84}, {1, 0x06, 1, 0x06}, {2, 0x0A, 1, 0x8A}, {3, 0x0E, 2, 0x8E},
      {3, 0x20, 2, 0xA0}, {3, 0x22, 2, 0xA2}, {3, 0x10, 3, 0x10}, {3, 0x1E, 3, 0x1E}, {0, 0x00, 0, 0x00},
      {3, 0x01, 3, 0x01},
  };
  KeyboardChips keyboard(kdLib::devices::keyboardRoutes());
  fill(keyboard);
  keyboard.copyRoutes();
  for (const Copy& c : keyboardCopies)
    EXPECT_EQ(keyboard.readGRAM(c.chip, c.offset), int32_t(c.fromChip * 1000 + c.fromOffset))
        << c.chip << " " << std::hex << int(c.offset);
}

TEST(KdChipSet, LaterRoutesSeeEarlierOnes) {
  // A route names the source chip, then the destination chip. The source word is read 0x80 away
  // from the given offset, wrapping at 256, so 0x90 reads 0x10 and 0x10 reads 0x90. The first
  // route therefore writes the very word that the second one reads.
  KeyboardChips chips({{0, 1, 0x90, 0x90}, {1, 2, 0x10, 0x10}, {3, 3, 0x00, 0x00}});
  fill(chips);
  chips.copyRoutes();
  EXPECT_EQ(chips.readGRAM(1, 0x90), 16);   // chip 0's 0x10
  // Had all sources been read before any copy, this would be chip 1's own 1000 + 0x90 = 1144.
  EXPECT_EQ(chips.readGRAM(2, 0x10), 16);   // through chip 1's 0x90, already copied
  EXPECT_EQ(chips.readGRAM(3, 0x00), 3000 + 0x80);  // within one chip
}

TEST(KdChipSet, FrameClock) {
  struct Step {
    uint64_t clock;
    uint64_t frames;
    uint64_t remainder;
  };
  // The clock is absolute and each call counts from the one before, carrying the cycles left over.
  // From 384 to 1200 are 816 cycles, two frames and 48 over; the next 336 complete a frame with
  // those 48. A repeated clock yields nothing.
  const Step steps[] = {{383, 0, 383}, {384, 1, 0}, {384, 0, 0}, {1200, 2, 48}, {1536, 1, 0}, {1536 + 767, 1, 383}};
  RackChips chips(kdLib::devices::rackRoutes());
  uint64_t total = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(chips.framesDue(s.clock), s.frames) << s.clock;
    EXPECT_EQ(chips.m_clockRemainder, s.remainder) << s.clock;
    total += s.frames;
  }
  // However the time is cut into calls, no frame is lost or counted twice: 2303 / 384 is 5.
  EXPECT_EQ(total, (1536 + 767) / 384);
}

TEST(KdChipSet, DintStatus) {
  RackChips chips(kdLib::devices::rackRoutes());
  kdLib::devices::DintStatus<RackChips> status(chips);
  struct Case {
    uint8_t dints[5];
    uint8_t expected;
  };
  // Bit i of the register is bit 0 of chip i's dint; bit 1 has no effect on it. So {1, 0, 0, 2, 1}
  // sets bits 0 and 4, which is 0x11.
  const Case cases[] = {{{3, 3, 3, 3, 3}, 0x1F}, {{2, 2, 3, 2, 2}, 0x04}, {{2, 2, 2, 2, 2}, 0x00}, {{1, 0, 0, 2, 1}, 0x11}};
  for (const Case& c : cases) {
    chips.forEach([&](auto& chip, size_t i) { chip.runtime().dint = c.dints[i]; });
    EXPECT_EQ(status.read8(0x2C0001), c.expected);
    // Writing changes nothing, and the even address reads the same status as the odd one.
    status.write8(0x2C0001, 0xFF);
    EXPECT_EQ(status.read8(0x2C0000), c.expected);
  }
}

}  // namespace
