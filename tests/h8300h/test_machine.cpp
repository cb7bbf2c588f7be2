// The machine's run loop: due events, slices and the reset that the
// watchdog asks for, counted in CPU states.
#include "board.hpp"

#include <gtest/gtest.h>

namespace {

using h8300h_test::Board;

// Asks the machine for a reset on its first write, as the watchdog does.
struct ResetOnWrite : emu::Device {
  h8300h::Machine* m = nullptr;
  int writes = 0;
  uint8_t read8(uint32_t) override { return 0; }
  void write8(uint32_t, uint8_t) override {
    if (writes++ == 0) m->watchdog_reset();
  }
};

TEST(H8300hMachineRun, AResetAskedForInsideASliceIsCarriedOutWhenTheCpuReturns) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ResetOnWrite dev;
  dev.m = b.m.get();
  b.m->bus.map_device(0x400000, 0x400080, &dev);
  ASSERT_TRUE(b.load(R"(
	mov.w @0x2000:24,r0
	inc.w #1,r0
	mov.w r0,@0x2000:24
	mov.b r0l,@0x400000:24
	mov.w @0x2004:24,r1
	inc.w #1,r1
	mov.w r1,@0x2004:24
spin:
	bra spin
)"));
  std::fill(b.mem() + 0x2000, b.mem() + 0x2008, uint8_t(0));
  ASSERT_EQ(b.m->reset_count, 1u) << "the load's reset";
  // The request stops the slice at the next instruction boundary; the rest
  // of the run passes without executing and the reset is carried out when
  // the CPU returns to the machine.
  EXPECT_EQ(b.m->run(400), 400u);
  EXPECT_EQ(dev.writes, 1);
  EXPECT_EQ(b.m->reset_count, 2u) << "counted once";
  EXPECT_EQ(b.mem16(0x2004), 0u) << "nothing behind the request ran";
  EXPECT_EQ(b.m->cpu.pc, 0x1000u) << "at the reset vector";
  b.m->run(400);
  EXPECT_EQ(dev.writes, 2) << "one write in each pass";
  EXPECT_EQ(b.m->reset_count, 2u) << "the second write asks for nothing";
  EXPECT_EQ(b.mem16(0x2000), 2u) << "the program ran from its reset vector again";
  EXPECT_EQ(b.mem16(0x2004), 1u) << "the instructions behind the request ran only in the second pass";
  EXPECT_EQ(b.m->cpu.pc, b.at("spin"));
}

// A due event that asks for a reset and raises an interrupt in one batch:
// the reset comes first and the interrupt stacks nothing.
TEST(H8300hMachineRun, AnInterruptRaisedBesideAResetRequestIsNotTaken) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load("main:\n\tbra main\nhandler:\n\tbra handler\n"));
  b.set_vector(12, b.at("handler"));
  b.m->cpu.er[7] = 0x3000;
  b.m->cpu.ccr = 0x00;
  b.m->peripherals.sys_write(0xFFFFF5, 0x01);
  std::fill(b.mem() + 0x2FF0, b.mem() + 0x3000, uint8_t(0x5A));
  struct Both {
    h8300h::Machine* m;
  } both{b.m.get()};
  b.m->scheduler.schedule(
      b.m->now() + 10,
      [](void* c, uint64_t, uint64_t) {
        auto* m = static_cast<Both*>(c)->m;
        m->watchdog_reset();
        m->peripherals.request(12);
      },
      &both);
  b.m->run(100);
  EXPECT_EQ(b.m->reset_count, 2u) << "the load's reset and the one asked for";
  for (uint32_t a = 0x2FF0; a < 0x3000; ++a) ASSERT_EQ(b.mem()[a], 0x5A) << "nothing stacked at " << std::hex << a;
  EXPECT_NE(b.m->cpu.pc, b.at("handler"));
}

TEST(H8300hMachineRun, ARunOfNoStatesRunsTheDueEventsOnceAndNoInstruction) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load("\tinc.b r0l\nspin:\n\tbra spin\n"));
  int ran = 0;
  b.m->scheduler.schedule(b.m->now(), [](void* c, uint64_t, uint64_t) { ++*static_cast<int*>(c); }, &ran);
  const uint32_t pc = b.m->cpu.pc;
  EXPECT_EQ(b.m->run(0), 0u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(b.m->cpu.pc, pc);
  EXPECT_EQ(b.m->cpu.er[0], 0u) << "no instruction ran";
}

}  // namespace
