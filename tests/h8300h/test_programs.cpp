// Whole programs assembled by binutils-h8300-hms with results worked out
// independently here: sorting, recursion, a CRC, decimal conversion, and
// programs driven by the timer and serial interrupts.
#include "board.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <gtest/gtest.h>

namespace {

using h8300h_test::Board;

// Runs until the program reaches `done` (a BRA to itself) or the budget ends.
void run_to(Board& b, const std::string& label, uint64_t budget = 2'000'000) {
  const uint32_t done = b.at(label);
  for (uint64_t t = 0; t < budget && b.m->cpu.pc != done; t += 1000) b.m->run(1000);
  ASSERT_EQ(b.m->cpu.pc, done) << "the program did not finish";
}

TEST(H8300hPrograms, BubbleSortOfSignedWords) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(R"(
	mov.l #0x3000,er7
	mov.w #15,r3
outer:
	mov.l #0x2000,er1
	mov.w r3,r4
inner:
	mov.w @er1,r0
	mov.w @(2:16,er1),r2
	cmp.w r2,r0
	ble noswap
	mov.w r2,@er1
	mov.w r0,@(2:16,er1)
noswap:
	adds #2,er1
	dec.w #1,r4
	bne inner
	dec.w #1,r3
	bne outer
done:
	bra done
)"));
  std::vector<int16_t> data = {300, -5, 7, 32767, -32768, 0, 12, 12, -1, 99, 1000, -200, 5, 4, 3, 2};
  for (size_t i = 0; i < data.size(); ++i) {
    b.mem()[0x2000 + 2 * i] = uint8_t(uint16_t(data[i]) >> 8);
    b.mem()[0x2001 + 2 * i] = uint8_t(data[i]);
  }
  run_to(b, "done");
  std::sort(data.begin(), data.end());
  for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(int16_t(b.mem16(uint32_t(0x2000 + 2 * i))), data[i]) << i;
}

TEST(H8300hPrograms, RecursiveFibonacciThroughTheStack) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(R"(
	mov.l #0x8000,er7
	mov.w #20,r0
	jsr @fib:24
	mov.l er0,@0x2000:24
done:
	bra done
; r0 = n in, er0 = fib(n) out; keeps er1
fib:
	cmp.w #2,r0
	bcc big
	extu.l er0
	rts
big:
	push.l er1
	mov.w r0,r1
	dec.w #1,r0
	bsr fib:16
	push.l er0
	mov.w r1,r0
	subs #2,er0
	jsr @fib:24
	pop.l er1
	add.l er1,er0
	pop.l er1
	rts
)"));
  run_to(b, "done", 20'000'000);
  uint32_t f0 = 0, f1 = 1;
  for (int i = 0; i < 20; ++i) {
    const uint32_t f2 = f0 + f1;
    f0 = f1;
    f1 = f2;
  }
  EXPECT_EQ(b.mem32(0x2000), f0);
  EXPECT_EQ(b.m->cpu.er[7], 0x8000u);
}

uint16_t crc16_ccitt(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc = uint16_t(crc ^ (p[i] << 8));
    for (int k = 0; k < 8; ++k) crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

TEST(H8300hPrograms, Crc16OfABlock) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(R"(
	mov.l #0x2100,er1
	mov.w #0xffff,r0
	mov.b #64,r3l
byte:
	mov.b @er1+,r2l
	xor.b r2l,r0h
	mov.b #8,r3h
bit:
	shll.w r0
	bcc nox
	xor.w #0x1021,r0
nox:
	dec.b r3h
	bne bit
	dec.b r3l
	bne byte
	mov.w r0,@0x2000:24
done:
	bra done
)"));
  uint8_t data[64];
  for (int i = 0; i < 64; ++i) data[i] = uint8_t(i * 37 + 11);
  std::copy(std::begin(data), std::end(data), b.mem() + 0x2100);
  run_to(b, "done");
  EXPECT_EQ(b.mem16(0x2000), crc16_ccitt(data, 64));
}

TEST(H8300hPrograms, DecimalDigitsByDivision) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(R"(
	mov.l #0x2010,er2
	mov.l #54321,er1
	mov.w #10,r3
next:
	divxu.w r3,er1
	mov.w e1,r0
	add.b #0x30,r0l
	mov.b r0l,@-er2
	extu.l er1
	bne next
	mov.l er2,@0x2000:24
done:
	bra done
)"));
  run_to(b, "done");
  const uint32_t start = b.mem32(0x2000);
  EXPECT_EQ(start, 0x200Bu);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.mem()) + start, 5), "54321");
}

// The ITU's channel 0 at φ/8, cleared on GRA = 100, interrupts every 800 states.
TEST(H8300hPrograms, TimerInterruptsWakeASleepingLoop) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(R"(
	mov.l #0x3000,er7
	mov.b #0x23,r0l
	mov.b r0l,@0x64:8
	mov.w #100,r0
	mov.w r0,@0xffff6a:24
	mov.b #0xf9,r0l
	mov.b r0l,@0x66:8
	mov.b #0xe1,r0l
	mov.b r0l,@0x60:8
	andc #0x7f,ccr
idle:
	sleep
	bra idle
handler:
	bclr #0,@0x67:8
	inc.w #1,r6
	rte
)"));
  b.set_vector(24, b.at("handler"));
  b.m->run(80'400);
  EXPECT_EQ(b.m->cpu.er[6] & 0xFFFF, 100u);
  EXPECT_TRUE(b.m->cpu.sleeping);
}

// The ITU's compare match A (vector 24) and the refresh timer's compare match
// (vector 21) both pending when the program unmasks: the handlers log the
// order in which the CPU takes them under each priority setting. Both I and
// UI mask everything while the program sets the sources up.
TEST(H8300hPrograms, PendingInterruptsAreTakenByPriorityThenVector) {
  H8_SKIP_WITHOUT_TOOLS();
  struct Row {
    const char* name;
    uint8_t syscr, ipra, ccr;
    std::vector<uint8_t> order;  // 1 = ITU, 2 = refresh
  };
  const Row rows[] = {
      {"one level: the lower vector first", 0x0B, 0x00, 0x00, {2, 1}},
      {"ITU at level 1 before a lower vector", 0x0B, 0x04, 0x00, {1, 2}},
      {"UE = 0 with I set: only the level-1 source", 0x03, 0x04, 0x80, {1}},
      {"UE = 0 with I and UI set: neither", 0x03, 0x04, 0xC0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Board b;
    char setup[200];
    std::snprintf(setup, sizeof setup,
                  "\tmov.b #0x%02x,r0l\n\tmov.b r0l,@0xf2:8\n\tmov.b #0x%02x,r0l\n\tmov.b r0l,@0xf8:8\n",
                  r.syscr, r.ipra);
    char unmask[40];
    std::snprintf(unmask, sizeof unmask, "\tldc #0x%02x,ccr\n", r.ccr);
    ASSERT_TRUE(b.load(std::string("\tldc #0xc0,ccr\n\tmov.l #0x3000,er7\n\tmov.l #0x2100,er5\n") + setup + R"(
	mov.b #0x20,r0l
	mov.b r0l,@0x64:8
	mov.w #50,r0
	mov.w r0,@0xffff6a:24
	mov.b #0xf9,r0l
	mov.b r0l,@0x66:8
	mov.b #20,r0l
	mov.b r0l,@0xaf:8
	mov.b #0x48,r0l
	mov.b r0l,@0xad:8
	mov.b #0xe1,r0l
	mov.b r0l,@0x60:8
itu:
	btst #0,@0x67:8
	beq itu
	mov.b #0xe0,r0l
	mov.b r0l,@0x60:8
rfsh:
	btst #7,@0xad:8
	beq rfsh
	mov.b #0xc0,r0l
	mov.b r0l,@0xad:8
)" + unmask + R"(
idle:
	sleep
	bra idle
on_itu:
	bclr #0,@0x67:8
	mov.b #1,r0l
	mov.b r0l,@er5
	adds #1,er5
	rte
on_rfsh:
	bclr #7,@0xad:8
	mov.b #2,r0l
	mov.b r0l,@er5
	adds #1,er5
	rte
)"));
    b.set_vector(24, b.at("on_itu"));
    b.set_vector(21, b.at("on_rfsh"));
    b.m->run(5000);
    ASSERT_TRUE(b.m->cpu.sleeping) << "the program reached its idle loop";
    const uint32_t logged = (b.m->cpu.er[5] - 0x2100) & 0xFFFFFF;
    EXPECT_EQ(std::vector<uint8_t>(b.mem() + 0x2100, b.mem() + 0x2100 + std::min<uint32_t>(logged, 8)), r.order);
  }
}

// SLEEP with SSBY set: the timers stop and return to their reset state until
// IRQ0 from the board wakes the program.
TEST(H8300hPrograms, SoftwareStandbyStopsTheTimersUntilIrq0) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(R"(
	mov.l #0x3000,er7
	mov.b #0x23,r0l
	mov.b r0l,@0x64:8
	mov.b #0xe1,r0l
	mov.b r0l,@0x60:8
	mov.w #0xa523,r0
	mov.w r0,@0xffffa8:24
	mov.b #0x01,r0l
	mov.b r0l,@0xf5:8
	mov.b #0xeb,r0l
	mov.b r0l,@0xf2:8
	andc #0x7f,ccr
	sleep
	mov.b @0x60:8,r1l
	mov.b @0x64:8,r2l
	mov.b @0xa8:8,r3l
done:
	bra done
irq0:
	inc.w #1,r6
	rte
)"));
  b.set_vector(12, b.at("irq0"));
  b.m->cpu.er[6] = 0;
  for (int i = 0; i < 100 && !b.m->cpu.standby; ++i) b.m->run(100);
  ASSERT_TRUE(b.m->cpu.standby);
  EXPECT_EQ(b.m->peripherals.itu[0].event, 0u) << "no timer event while in standby";
  EXPECT_EQ(b.m->peripherals.wdt_event, 0u);
  b.m->run(100'000);
  EXPECT_TRUE(b.m->cpu.standby) << "only NMI or IRQ0-IRQ2 end it";
  b.m->peripherals.request(12);
  run_to(b, "done");
  EXPECT_EQ(b.m->cpu.er[6] & 0xFFFF, 1u) << "the handler ran once";
  EXPECT_EQ(b.m->cpu.er[1] & 0xFF, 0xE0u) << "TSTR";
  EXPECT_EQ(b.m->cpu.er[2] & 0xFF, 0x80u) << "channel 0's TCR";
  EXPECT_EQ(b.m->cpu.er[3] & 0xFF, 0x1Bu) << "TCSR keeps only its clock select";
}

TEST(H8300hPrograms, SerialEchoByReceiveInterrupts) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(R"(
	mov.l #0x3000,er7
	mov.b #0,r0l
	mov.b r0l,@0xb0:8
	mov.b #15,r0l
	mov.b r0l,@0xb1:8
	mov.b #0x70,r0l
	mov.b r0l,@0xb2:8
	andc #0x7f,ccr
idle:
	sleep
	bra idle
rx:
	mov.b @0xb5:8,r0l
	inc.b r0l
	mov.b r0l,@0xb3:8
	mov.b @0xb4:8,r1l
	mov.b #0x3f,r1l
	mov.b r1l,@0xb4:8
	rte
)"));
  b.set_vector(53, b.at("rx"));
  std::vector<std::pair<uint8_t, uint64_t>> sent;
  b.m->peripherals.sci[0].on_transmit = [&](uint8_t v) { sent.push_back({v, b.m->now()}); };
  b.m->run(1000);
  const uint8_t in[] = {0x10, 0x41, 0xFE};
  const uint64_t t0 = b.m->now();
  b.m->peripherals.receive(0, in, 3);
  b.m->run(30'000);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].first, 0x11);
  EXPECT_EQ(sent[1].first, 0x42);
  EXPECT_EQ(sent[2].first, 0xFF);
  EXPECT_GE(sent[0].second, t0 + 2 * 5120) << "a frame in, then a frame out";
  EXPECT_EQ(b.m->peripherals.sci[0].ssr & 0x20, 0) << "no overrun";
}

TEST(H8300hPrograms, TheWatchdogResetsTheMachine) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(R"(
	mov.w @0x2000:24,r0
	inc.w #1,r0
	mov.w r0,@0x2000:24
	mov.w #0x5a00,r0
	mov.w r0,@0xffffa8:24
	mov.w #0xa578,r0
	mov.w r0,@0xffffa8:24
spin:
	bra spin
)"));
  b.mem()[0x2000] = b.mem()[0x2001] = 0;
  // Watchdog mode, φ/2: overflow 512 states after it starts. The slice that
  // follows the overflow passes without executing and the reset takes effect
  // when it returns, at the end of this run.
  b.m->run(1000);
  EXPECT_EQ(b.m->reset_count, 2u) << "the load's reset and the watchdog's";
  EXPECT_EQ(b.mem16(0x2000), 1u) << "nothing ran between the overflow and the reset";
  EXPECT_EQ(b.m->peripherals.rstcsr, 0x3F) << "WRST reads 0 after every reset";
  for (int i = 0; i < 8 && b.mem16(0x2000) < 2; ++i) b.m->step();
  EXPECT_EQ(b.mem16(0x2000), 2u) << "the program started again";
  EXPECT_EQ(b.m->reset_count, 2u);
}

}  // namespace

namespace {

TEST(H8300hPrograms, RandomMemoryRunsOrHaltsWithinItsRules) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    h8300h_test::Board b;
    uint32_t s = seed;
    for (uint32_t a = 0x1000; a < 0x3000; ++a) {
      s = s * 1664525u + 1013904223u;
      b.mem()[a] = uint8_t(s >> 24);
    }
    b.set_vector(0, 0x1000);
    b.m->reset();
    b.m->cpu.er[7] = 0x8000;
    const uint64_t ran = b.m->run(200'000);
    EXPECT_GE(ran, 200'000u) << seed;
    if (b.m->cpu.halted) {
        EXPECT_EQ(b.m->cpu.decode_at(b.m->cpu.halt_pc).op, h8300h::op_invalid) << seed;
    }
  }
}

}  // namespace
