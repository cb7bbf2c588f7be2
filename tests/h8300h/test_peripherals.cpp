// The on-chip modules by their registers and interrupts: interrupt and
// system control, timers, serial channels, DMA, the A/D converter, and the
// machine that runs them.
#include "h8300h/adc.h"
#include "h8300h/machine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

// A machine whose CPU sleeps with interrupts masked while the modules work,
// so that runs end exactly where asked; its clock starts at 0 once asleep.
struct Chip {
  std::unique_ptr<h8300h::Machine> m = std::make_unique<h8300h::Machine>(4);
  h8300h::Peripherals& p = m->peripherals;
  Chip() {
    m->bus.map(0, 0x80000, emu::kMemory, nullptr, 0, 0);
    m->bus.memory[0] = m->bus.memory[1] = 0;
    m->bus.memory[2] = 0x10;
    m->bus.memory[3] = 0x00;
    m->bus.memory[0x1000] = 0x01;  // sleep
    m->bus.memory[0x1001] = 0x80;
    m->bus.memory[0x1002] = 0x40;  // bra .
    m->bus.memory[0x1003] = 0xFE;
    m->reset();
    m->step();
    m->cpu.elapsed = 0;
  }
  uint8_t rd(uint32_t a) { return m->bus.read8(a); }
  void wr(uint32_t a, uint8_t v) { m->bus.write8(a, v); }
  void wr16(uint32_t a, uint16_t v) { m->bus.write16(a, v); }
  bool level(unsigned v) const { return (p.levels >> v) & 1; }
  bool latched(unsigned v) const { return (p.latched >> v) & 1; }
  // Runs the machine to exactly state t (the CPU is idle: ends between instructions).
  void run_to(uint64_t t) {
    if (m->now() < t) m->run(t - m->now());
  }
};

TEST(H8300hInterrupts, ArbitrationByPriorityLevelAndVector) {
  Chip c;
  uint32_t v = 0;
  c.p.request(12);
  c.p.request(7);
  c.wr(0xFFFFF5, 0x01);
  ASSERT_TRUE(c.p.arbitrate(v, 0x80));
  EXPECT_EQ(v, 7u) << "NMI first, even with I set and UE = 1";
  c.p.clear_request(7);
  EXPECT_FALSE(c.p.arbitrate(v, 0x80)) << "UE = 1: I masks everything else";
  EXPECT_TRUE(c.p.arbitrate(v, 0x40)) << "UE = 1, UI set, I clear: acceptable";
  c.p.clear_request(12);
  // UE = 0: I and UI act as two masks.
  c.wr(0xFFFFF2, 0x03);
  c.wr(0xFFFFF8, 0x04);  // IPRA2: ITU channel 0 at level 1
  c.p.set_level(28, true);
  c.p.set_level(24, true);
  ASSERT_TRUE(c.p.arbitrate(v, 0x80));
  EXPECT_EQ(v, 24u) << "level 1 taken under I";
  EXPECT_FALSE(c.p.arbitrate(v, 0xC0)) << "I and UI mask both levels";
  c.p.set_level(24, false);
  EXPECT_FALSE(c.p.arbitrate(v, 0x80)) << "level 0 masked by I";
  ASSERT_TRUE(c.p.arbitrate(v, 0x00));
  EXPECT_EQ(v, 28u);
  c.p.set_level(53, true);
  ASSERT_TRUE(c.p.arbitrate(v, 0x00));
  EXPECT_EQ(v, 28u) << "two at level 0: the lower vector";
  c.wr(0xFFFFF9, 0x08);  // IPRB3: SCI0 at level 1
  ASSERT_TRUE(c.p.arbitrate(v, 0x00));
  EXPECT_EQ(v, 53u) << "level 1 beats a lower vector at level 0";
}

TEST(H8300hInterrupts, IrqPinsThroughIerAndIsr) {
  Chip c;
  uint32_t v = 0;
  c.p.request(15);  // IRQ3
  EXPECT_FALSE(c.p.arbitrate(v, 0x00)) << "IER bit 3 clear";
  EXPECT_EQ(c.rd(0xFFFFF6), 0x08) << "but ISR shows it";
  c.wr(0xFFFFF5, 0x08);
  ASSERT_TRUE(c.p.arbitrate(v, 0x00));
  EXPECT_EQ(v, 15u);
  c.p.request(12);
  c.p.isr_read_mask = 0;
  c.wr(0xFFFFF6, 0x00);
  EXPECT_TRUE(c.latched(15) && c.latched(12)) << "an ISR write without a read clears nothing";
  EXPECT_EQ(c.rd(0xFFFFF6), 0x09);
  c.wr(0xFFFFF6, 0x01);
  EXPECT_FALSE(c.latched(15));
  EXPECT_TRUE(c.latched(12)) << "only the bit read as 1 and written 0";
  c.p.set_level(13, true);
  c.rd(0xFFFFF6);
  c.wr(0xFFFFF6, 0x00);
  EXPECT_TRUE(c.level(13)) << "level requests stay";
  EXPECT_TRUE(c.p.standby_wake(0x00) == false) << "IER has only IRQ3";
  c.wr(0xFFFFF5, 0x02);
  EXPECT_TRUE(c.p.standby_wake(0x00));
}

TEST(H8300hSystemControl, RegistersKeepTheirFixedBits) {
  Chip c;
  struct Row {
    uint32_t at;
    uint8_t written, reads;
  };
  const Row rows[] = {{0xFFFFF2, 0x00, 0x02}, {0xFFFFEE, 0x00, 0xF0}, {0xFFFFF1, 0x00, 0xC4},
                      {0xFFFFF3, 0x00, 0x1E}, {0xFFFFF4, 0x5A, 0x5A}, {0xFFFFD0, 0x33, 0x33}};
  EXPECT_EQ(c.rd(0xFFFFF2), 0x0B) << "SYSCR after reset";
  EXPECT_EQ(c.rd(0xFFFFEC), 0x00) << "ABWCR in mode 4";
  for (const Row& r : rows) {
    c.wr(r.at, r.written);
    EXPECT_EQ(c.rd(r.at), r.reads) << std::hex << r.at;
  }
  EXPECT_EQ(c.m->bus.timing[9], (emu::AccessTiming{1, 3, 0, 0}));
  EXPECT_EQ(c.m->bus.timing[15], (emu::AccessTiming{2, 3, 0, 1}));
}

// Priority bits by vector, as the interrupt controller's table lists them.
TEST(H8300hInterrupts, EverySourceHasItsPriorityBit) {
  const std::pair<uint32_t, int> rows[] = {
      {12, 15}, {13, 14}, {14, 13}, {15, 13}, {16, 12}, {17, 12}, {20, 11}, {21, 11},
      {24, 10}, {25, 10}, {26, 10}, {28, 9},  {29, 9},  {30, 9},  {32, 8},  {33, 8},
      {34, 8},  {36, 7},  {37, 7},  {38, 7},  {40, 6},  {41, 6},  {42, 6},  {44, 5},
      {45, 5},  {46, 5},  {47, 5},  {52, 3},  {53, 3},  {54, 3},  {55, 3},  {56, 2},
      {57, 2},  {58, 2},  {59, 2},  {60, 1}};
  int want[64];
  for (int& w : want) w = -1;
  for (auto [v, bit] : rows) want[v] = bit;
  for (uint32_t v = 0; v < 64; ++v) EXPECT_EQ(h8300h::Peripherals::priority_bit(v), want[v]) << v;
  EXPECT_EQ(h8300h::Peripherals::priority_bit(100), -1);
  // One IPR bit at a time raises exactly the vectors of its row.
  Chip c;
  for (int bit = 0; bit < 16; ++bit) {
    c.wr(0xFFFFF8, uint8_t((1u << bit) >> 8));
    c.wr(0xFFFFF9, uint8_t(1u << bit));
    for (uint32_t v = 0; v < 64; ++v) EXPECT_EQ(c.p.high_priority(v), want[v] == bit) << v << " bit " << bit;
  }
}

TEST(H8300hInterrupts, RequestsLevelsAndWaking) {
  Chip c;
  uint32_t v = 0;
  // Vectors above 63 are no source at all.
  c.p.request(64);
  c.p.set_level(70, true);
  c.p.clear_request(64);
  EXPECT_EQ(c.p.latched | c.p.levels, 0u);
  // Acknowledging clears only the edge request; a level stays until dropped.
  c.wr(0xFFFFF2, 0x03);
  c.p.request(24);
  c.p.set_level(53, true);
  c.p.acknowledge(24);
  c.p.acknowledge(53);
  EXPECT_FALSE(c.latched(24));
  EXPECT_TRUE(c.level(53));
  ASSERT_TRUE(c.p.arbitrate(v, 0x00));
  EXPECT_EQ(v, 53u);
  c.p.set_level(53, false);
  EXPECT_FALSE(c.p.arbitrate(v, 0x00));
  // Only NMI and IRQ0-IRQ2 end a software standby, each as the masks allow.
  c.wr(0xFFFFF5, 0x3F);
  c.p.request(15);  // IRQ3
  c.p.set_level(24, true);
  EXPECT_FALSE(c.p.standby_wake(0x00));
  c.p.set_level(14, true);  // IRQ2 as a level
  EXPECT_TRUE(c.p.standby_wake(0x00));
  EXPECT_FALSE(c.p.standby_wake(0x80)) << "UE = 0, IRQ2 at level 0: I masks it";
  c.wr(0xFFFFF8, 0x20);  // IPRA5: IRQ2 and IRQ3 at level 1
  EXPECT_TRUE(c.p.standby_wake(0x80));
  EXPECT_FALSE(c.p.standby_wake(0xC0));
  c.wr(0xFFFFF5, 0x3B);  // IER2 off
  EXPECT_FALSE(c.p.standby_wake(0x00));
  c.p.request(7);
  EXPECT_TRUE(c.p.standby_wake(0xC0)) << "NMI wakes under any mask";
  // A source that the DMAC takes never reaches the level word.
  c.p.clear_request(7);
  c.wr(0xFFFF22, 0x20);
  c.wr(0xFFFF23, 0x00);
  c.wr16(0xFFFF24, 10);
  c.wr(0xFFFF26, 0x05);
  c.rd(0xFFFF27);
  c.wr(0xFFFF27, 0x84);  // DTE, SCI0 TXI as the source
  c.p.set_level(54, true);
  EXPECT_FALSE(c.level(54));
  EXPECT_EQ(c.rd(0xFFFF25), 9) << "one transfer";
}

TEST(H8300hSystemControl, ResetValuesFollowTheMode) {
  for (int mode : {1, 2, 3, 4, 5, 6, 7}) {
    h8300h::Machine m(mode);
    m.reset();
    auto rd = [&](uint32_t a) { return int(m.bus.read8(a)); };
    EXPECT_EQ(rd(0xFFFFEC), (mode == 1 || mode == 3) ? 0xFF : 0x00) << mode;
    EXPECT_EQ(rd(0xFFFFED), 0xFF);
    EXPECT_EQ(rd(0xFFFFEE), 0xF3);
    EXPECT_EQ(rd(0xFFFFEF), 0xFF);
    EXPECT_EQ(rd(0xFFFFF1), 0xC0 + mode);
    EXPECT_EQ(rd(0xFFFFF2), 0x0B);
    EXPECT_EQ(rd(0xFFFFF3), 0xFE);
    for (uint32_t a : {0xFFFFF4u, 0xFFFFF5u, 0xFFFFF6u, 0xFFFFF8u, 0xFFFFF9u, 0xFFFF40u}) EXPECT_EQ(rd(a), 0) << std::hex << a;
    // Areas: 8 or 16 bits as ABWCR says, 3 states with 3 programmed waits.
    const uint8_t width = (mode == 1 || mode == 3) ? 1 : 2;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.bus.timing[i], (emu::AccessTiming{width, 3, 3, 1})) << mode << " area " << i;
  }
}

// Records which timing classes the bus controller rewrote.
struct TimingSink : emu::CodeSink {
  std::vector<uint32_t> classes;
  void code_line_written(uint32_t) override {}
  void code_timing_changed() override {}
  void code_class_timing_changed(uint32_t c) override { classes.push_back(c); }
};

TEST(H8300hSystemControl, BusControllerTimesEachArea) {
  Chip c;
  TimingSink sink;
  emu::CodeSink* cpu_sink = c.m->bus.code_sink;
  c.m->bus.code_sink = &sink;
  c.wr(0xFFFFEC, 0x05);  // areas 0 and 2 eight bits wide
  EXPECT_EQ(sink.classes, (std::vector<uint32_t>{0, 2})) << "only the records that changed";
  c.wr(0xFFFFED, 0x0F);  // areas 0-3 three states
  c.wr(0xFFFFEF, 0x03);  // waits in areas 0 and 1
  c.wr(0xFFFFEE, 0x01);  // programmable waits, one
  EXPECT_EQ(c.rd(0xFFFFEE), 0xF1);
  const emu::AccessTiming areas[8] = {{1, 3, 1, 1}, {2, 3, 1, 1}, {1, 3, 0, 1}, {2, 3, 0, 1},
                                      {2, 2, 0, 1}, {2, 2, 0, 1}, {2, 2, 0, 1}, {2, 2, 0, 1}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c.m->bus.timing[i], areas[i]) << i;
  // Pin wait modes are not modelled: no waits at all.
  for (uint8_t wcr : {0x05, 0x09, 0x0D}) {
    c.wr(0xFFFFEE, wcr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.m->bus.timing[i].waits, 0) << int(wcr) << " " << i;
  }
  EXPECT_EQ(c.m->bus.timing[8], (emu::AccessTiming{2, 2, 0, 0}));
  // A record whose flag was cleared is written again even when equal.
  sink.classes.clear();
  c.m->bus.timing[3].flags = 0;
  c.m->bus.timing[15].flags = 0;
  c.m->bus.timing[9].flags = 1;
  c.wr(0xFFFFEF, 0x03);
  EXPECT_EQ(sink.classes, (std::vector<uint32_t>{3, 9, 15}));
  EXPECT_EQ(c.m->bus.timing[3].flags, 1);
  EXPECT_EQ(c.m->bus.timing[9], (emu::AccessTiming{1, 3, 0, 0}));
  EXPECT_EQ(c.m->bus.timing[15], (emu::AccessTiming{2, 3, 0, 1}));
  c.m->bus.code_sink = cpu_sink;
}

TEST(H8300hSystemControl, SoftwareStandbyResetsTheTimersItsOwnWay) {
  Chip c;
  c.wr(0xFFFF6E, 0x23);  // channel 1: TCR, TIOR, TIER, GRA changed
  c.wr(0xFFFF6F, 0x11);
  c.wr(0xFFFF70, 0xFF);
  c.wr16(0xFFFF74, 0x1234);
  c.wr(0xFFFF61, 0x01);
  c.wr(0xFFFF62, 0x02);
  c.wr(0xFFFF63, 0x03);
  c.wr(0xFFFF90, 0x04);
  c.wr(0xFFFF91, 0x10);
  c.wr(0xFFFF60, 0xE2);
  c.wr(0xFFFFA1, 0x1B);  // TPC
  c.wr(0xFFFFA3, 0x0F);
  c.wr(0xFFFFAF, 0x10);  // refresh: compare every 16 ticks of φ/2, CMIE
  c.wr(0xFFFFAD, 0x48);
  c.wr16(0xFFFFA8, 0xA521);  // watchdog: interval mode, φ/32
  c.wr16(0xFFFFAA, 0x5A40);  // RSTE
  c.wr(0xFFFFB0, 0x01);
  c.wr(0xFFFFB1, 0x05);
  c.wr(0xFFFF26, 0x77);
  c.run_to(9000);
  ASSERT_TRUE(c.level(20) && c.level(21)) << "both timers have fired";
  EXPECT_EQ(c.rd(0xFFFFAE), 4) << "4500 ticks, period 16";
  c.p.enter_software_standby();
  struct Row {
    uint32_t at;
    uint8_t reads;
  };
  const Row rows[] = {{0xFFFF60, 0xE0}, {0xFFFF61, 0xE0}, {0xFFFF62, 0x80}, {0xFFFF63, 0xC0}, {0xFFFF90, 0xFF},
                      {0xFFFF91, 0xFF}, {0xFFFF6E, 0x80}, {0xFFFF6F, 0x88}, {0xFFFF70, 0xF8}, {0xFFFF71, 0xF8},
                      {0xFFFF72, 0x00}, {0xFFFF74, 0xFF}, {0xFFFF75, 0xFF}, {0xFFFFA1, 0x1B}, {0xFFFFA3, 0x0F},
                      {0xFFFFAD, 0x0F}, {0xFFFFAE, 0x00}, {0xFFFFAF, 0x10}, {0xFFFFA8, 0x19}, {0xFFFFA9, 0x00},
                      {0xFFFFAB, 0x7F}, {0xFFFFB0, 0x00}, {0xFFFFB1, 0xFF}, {0xFFFF26, 0x00}, {0xFFFFED, 0xFF}};
  for (const Row& r : rows) EXPECT_EQ(c.rd(r.at), r.reads) << std::hex << r.at;
  EXPECT_FALSE(c.level(20));
  EXPECT_FALSE(c.level(21));
  // The refresh counter runs on from 0 with its prescaler; the watchdog stays stopped.
  c.run_to(9010);
  EXPECT_EQ(c.rd(0xFFFFAE), 5);
  c.run_to(9031);
  EXPECT_EQ(c.rd(0xFFFFAD) & 0x80, 0);
  c.run_to(9032);
  EXPECT_EQ(c.rd(0xFFFFAD) & 0x80, 0x80);
  EXPECT_FALSE(c.level(21)) << "CMIE was cleared";
  c.run_to(9000 + 3 * 8192);
  EXPECT_EQ(c.rd(0xFFFFA8), 0x19);
  EXPECT_FALSE(c.level(20));
  // A full reset: the pattern outputs are told once of their zero state.
  std::vector<std::pair<uint16_t, uint16_t>> told;
  c.p.tpc_output = [&](uint16_t o, uint16_t e) { told.push_back({o, e}); };
  c.p.reset();
  EXPECT_EQ(told, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}}));
  EXPECT_EQ(c.rd(0xFFFFA1), 0xFF);
  EXPECT_EQ(c.rd(0xFFFFA0), 0xF0);
  EXPECT_EQ(c.rd(0xFFFFAC), 0x02);
  EXPECT_EQ(c.rd(0xFFFFAD), 0x07);
  EXPECT_EQ(c.rd(0xFFFFAF), 0xFF);
  EXPECT_EQ(c.rd(0xFFFFA8), 0x18);
  EXPECT_EQ(c.rd(0xFFFFAB), 0x3F);
}

TEST(H8300hTimers, CompareMatchClearsTheCounterEveryPeriod) {
  Chip c;
  c.wr(0xFFFF64, 0x23);  // clear on GRA, φ/8
  c.wr16(0xFFFF6A, 100);
  c.wr(0xFFFF66, 0xF9);  // IMIEA
  c.wr(0xFFFF60, 0xE1);
  for (int t = 8; t < 800; t += 37) {
    c.run_to(uint64_t(t));
    EXPECT_EQ(c.rd(0xFFFF68) << 8 | c.rd(0xFFFF69), (t / 8) % 100);
  }
  c.run_to(799);
  EXPECT_FALSE(c.level(24));
  c.run_to(800);
  EXPECT_TRUE(c.level(24)) << "IMIA after 100 ticks of 8 states";
  c.rd(0xFFFF67);
  c.wr(0xFFFF67, 0xF8);
  EXPECT_FALSE(c.level(24));
  c.run_to(1599);
  EXPECT_FALSE(c.level(24));
  c.run_to(1600);
  EXPECT_TRUE(c.level(24));
}

TEST(H8300hTimers, OverflowStopAndLongGaps) {
  Chip c;
  // GRA = 0, clearing on GRA, φ: compare match and overflow on the same tick.
  c.wr(0xFFFF64, 0x20);
  c.wr16(0xFFFF6A, 0);
  c.wr(0xFFFF60, 0xE1);
  // GRB keeps its reset value H'FFFF and compares too.
  c.run_to(65534);
  EXPECT_EQ(c.p.itu[0].tsr, 0xF8);
  c.run_to(65535);
  EXPECT_EQ(c.p.itu[0].tsr, 0xFA) << "IMFB at H'FFFF";
  c.run_to(65536);
  EXPECT_EQ(c.rd(0xFFFF67), 0xFF) << "IMFA and OVF on the same tick";
  EXPECT_EQ(c.rd(0xFFFF68) << 8 | c.rd(0xFFFF69), 0);
  // Channel 1 free-running at φ/2 without interrupts, read after a long gap.
  c.wr(0xFFFF6E, 0x01);
  c.wr(0xFFFF60, 0xE3);
  const uint64_t t0 = c.m->now();
  c.run_to(t0 + 3 * 131072 + 1000);
  const uint64_t t = c.m->now();
  const int tcnt = c.rd(0xFFFF72) << 8 | c.rd(0xFFFF73);
  EXPECT_EQ(uint32_t(tcnt), uint32_t((t >> 1) - (t0 >> 1)) & 0xFFFF);
  EXPECT_EQ(c.rd(0xFFFF71) & 0x04, 0x04) << "overflow flag set";
  c.wr(0xFFFF60, 0xE0);
  const int stopped = c.rd(0xFFFF72) << 8 | c.rd(0xFFFF73);
  c.run_to(t + 5000);
  EXPECT_EQ(c.rd(0xFFFF72) << 8 | c.rd(0xFFFF73), stopped) << "TSTR = 0 keeps the count";
}

// The lazily counted channel against a counter stepped one tick at a time by
// the same rules, over random periods, clock selects, clearing sources and
// read times (several compare periods may pass between two reads).
TEST(H8300hTimers, LazyCountingMatchesTickByTickCounting) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Chip c;
    const unsigned tpsc = rng() % 4, clear = rng() % 3;
    auto pick = [&] { return uint16_t(rng() % 4 == 0 ? (rng() % 2 ? 0 : 0xFFFF) : rng() % 600); };
    const uint16_t gra = pick(), grb = pick();
    c.wr(0xFFFF64, uint8_t(clear << 5 | tpsc));
    c.wr16(0xFFFF6A, gra);
    c.wr16(0xFFFF6C, grb);
    c.run_to(rng() % 16);
    const uint64_t start = c.m->now();
    c.wr(0xFFFF60, 0xE1);
    uint32_t tcnt = 0;
    uint8_t flags = 0;
    uint64_t counted = 0;
    uint64_t t = start;
    for (int read = 0; read < 12; ++read) {
      t += rng() % (rng() % 3 == 0 ? 40000 : 700);
      c.run_to(t);
      const uint64_t ticks = (t >> tpsc) - (start >> tpsc);
      for (; counted < ticks; ++counted) {
        const uint32_t n = (tcnt + 1) & 0xFFFF;
        if (tcnt == 0xFFFF) flags |= 4;
        const bool a = n == gra, b = n == grb;
        if (a) flags |= 1;
        if (b) flags |= 2;
        tcnt = ((a && clear == 1) || (b && clear == 2)) ? 0 : n;
      }
      ASSERT_EQ(uint32_t(c.rd(0xFFFF68) << 8 | c.rd(0xFFFF69)), tcnt) << "t " << t << " tpsc " << tpsc << " clear " << clear
                                                                     << " gra " << gra << " grb " << grb;
      ASSERT_EQ(c.p.itu[0].tsr & 7, flags) << "t " << t;
    }
  }
}

// The refresh timer and the watchdog in interval mode against counters
// stepped one tick at a time, from random start values and clock selects,
// with their interrupts enabled.
TEST(H8300hTimers, EightBitTimersMatchTickByTickCounting) {
  const unsigned rfsh_shift[8] = {0, 1, 3, 5, 7, 9, 11, 12};
  const unsigned wdt_shift[8] = {1, 5, 6, 7, 8, 9, 11, 12};
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Chip c;
    const unsigned rcks = 1 + rng() % 3, wcks = rng() % 3;
    const uint8_t rtcor = uint8_t(rng() % 4 == 0 ? (rng() % 2 ? 0 : 0xFF) : rng() % 256);
    uint32_t rtcnt = rng() % 256, wtcnt = rng() % 256;
    c.run_to(rng() % 64);
    c.wr(0xFFFFAF, rtcor);
    c.wr(0xFFFFAE, uint8_t(rtcnt));
    c.wr16(0xFFFFA8, uint16_t(0x5A00 | wtcnt));
    const uint64_t start = c.m->now();
    c.wr(0xFFFFAD, uint8_t(0x40 | rcks << 3));
    c.wr16(0xFFFFA8, uint16_t(0xA520 | wcks));
    bool cmf = false, ovf = false;
    uint64_t rcounted = 0, wcounted = 0;
    uint64_t t = start;
    for (int read = 0; read < 12; ++read) {
      t += rng() % (rng() % 3 == 0 ? 60000 : 900);
      c.run_to(t);
      for (const uint64_t ticks = (t >> rfsh_shift[rcks]) - (start >> rfsh_shift[rcks]); rcounted < ticks; ++rcounted) {
        const uint32_t n = (rtcnt + 1) & 0xFF;
        if (n == rtcor) cmf = true;
        rtcnt = n == rtcor ? 0 : n;
      }
      for (const uint64_t ticks = (t >> wdt_shift[wcks]) - (start >> wdt_shift[wcks]); wcounted < ticks; ++wcounted) {
        if (wtcnt == 0xFF) ovf = true;
        wtcnt = (wtcnt + 1) & 0xFF;
      }
      // The interrupt levels first: they must have been raised by the
      // timers' own events, not by the reads that bring the counters up to date.
      ASSERT_EQ(c.level(21), cmf) << "t " << t << " cks " << rcks << " rtcor " << int(rtcor);
      ASSERT_EQ(c.level(20), ovf) << "t " << t << " cks " << wcks;
      ASSERT_EQ(c.rd(0xFFFFAE), rtcnt) << "t " << t;
      ASSERT_EQ((c.p.rtmcsr & 0x80) != 0, cmf) << "t " << t;
      ASSERT_EQ(c.rd(0xFFFFA9), wtcnt) << "t " << t;
      ASSERT_EQ((c.p.wdt_tcsr & 0x80) != 0, ovf) << "t " << t;
    }
  }
}

TEST(H8300hTimers, SoftwareStandbyStopsTheTimersAndKeepsTheRest) {
  Chip c;
  c.wr(0xFFFF64, 0x23);
  c.wr(0xFFFF60, 0xE1);
  c.wr16(0xFFFFA8, 0xA523);  // watchdog interval mode running, CKS 3
  c.wr(0xFFFFF9, 0x55);
  c.run_to(1000);
  c.p.enter_software_standby();
  EXPECT_EQ(c.rd(0xFFFF60), 0xE0);
  EXPECT_EQ(c.rd(0xFFFF68) << 8 | c.rd(0xFFFF69), 0);
  EXPECT_EQ(c.rd(0xFFFF64), 0x80);
  EXPECT_EQ(c.rd(0xFFFFA8), 0x1B) << "the watchdog keeps only its clock select";
  EXPECT_EQ(c.rd(0xFFFFF9), 0x55) << "interrupt control keeps its values";
  EXPECT_EQ(c.rd(0xFFFFB4), 0x84) << "the serial channels are reset";
}

TEST(H8300hTimers, PatternOutputsChangeOnCompareMatches) {
  Chip c;
  std::vector<std::pair<uint16_t, uint64_t>> out;
  c.p.tpc_output = [&](uint16_t o, uint16_t) { out.push_back({o, c.m->now()}); };
  c.wr(0xFFFFA0, 0x01);  // G0NOV
  c.wr(0xFFFFA1, 0xF0);  // groups 0 and 1 on channel 0
  c.wr(0xFFFFA3, 0xFF);  // NDERA
  c.wr(0xFFFFA5, 0x5A);  // NDR1 = 5, NDR0 = A
  EXPECT_EQ(c.rd(0xFFFFA5), 0x5A);
  EXPECT_EQ(c.rd(0xFFFFA7), 0xFF) << "shared trigger: the second address is unused";
  c.wr(0xFFFF64, 0x20);
  c.wr(0xFFFF65, 0x00);
  c.wr16(0xFFFF6A, 10);
  c.wr16(0xFFFF6C, 5);
  c.p.tpc_out = 0x00FF;
  c.wr(0xFFFF60, 0xE1);
  c.run_to(12);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0].first, 0x00F0) << "compare B clears group 0's enabled bits only";
  EXPECT_EQ(out[1].first, 0x005A) << "compare A loads both groups";
}

TEST(H8300hTimers, RefreshTimerPeriodsFollowRtcor) {
  for (auto [rtcor, ticks] : {std::pair{0xFF, 255}, std::pair{0x00, 256}, std::pair{0x10, 16}}) {
    Chip c;
    c.wr(0xFFFFAF, uint8_t(rtcor));
    c.wr(0xFFFFAD, 0x48);  // CMIE, φ/2
    const uint64_t period = uint64_t(ticks) * 2;
    c.run_to(period - 1);
    EXPECT_FALSE(c.level(21)) << rtcor;
    c.run_to(period);
    EXPECT_TRUE(c.level(21)) << rtcor;
    EXPECT_EQ(c.rd(0xFFFFAE), 0);
    c.wr(0xFFFFAD, 0x48);
    EXPECT_TRUE(c.level(21)) << "CMF stays without a read first";
    c.rd(0xFFFFAD);
    c.wr(0xFFFFAD, 0x48);
    EXPECT_FALSE(c.level(21));
  }
}

TEST(H8300hTimers, WatchdogKeysAndResetStatus) {
  Chip c;
  c.wr(0xFFFFA9, 0x77);
  EXPECT_EQ(c.rd(0xFFFFA9), 0x00) << "no key, no write";
  c.wr16(0xFFFFA8, 0x5A33);
  EXPECT_EQ(c.rd(0xFFFFA9), 0x33);
  c.wr16(0xFFFFA8, 0x5A00);
  EXPECT_EQ(c.rd(0xFFFFA9), 0x00);
  // Interval mode, φ/2: WOVI after 256 ticks.
  c.wr16(0xFFFFA8, 0xA520);
  EXPECT_EQ(c.rd(0xFFFFA8), 0x38);
  const uint64_t t0 = c.m->now();
  c.run_to((t0 & ~1ull) + 512 + 8);
  EXPECT_TRUE(c.level(20));
  EXPECT_EQ(c.rd(0xFFFFA8) & 0x80, 0x80);
  c.wr16(0xFFFFA8, 0xA500);
  EXPECT_FALSE(c.level(20)) << "OVF cleared after a read, timer stopped";
  // WRST clears only after a read and H'A500 to H'FFFFAA.
  c.p.rstcsr = 0xBF;
  c.wr16(0xFFFFAA, 0xA500);
  EXPECT_EQ(c.rd(0xFFFFAB) & 0x80, 0x80) << "the read comes after";
  c.wr16(0xFFFFAA, 0xA500);
  EXPECT_EQ(c.rd(0xFFFFAB) & 0x80, 0x00);
  c.wr16(0xFFFFAA, 0x5A40);
  EXPECT_EQ(c.rd(0xFFFFAB), 0x7F) << "RSTE written";
}

TEST(H8300hTimers, PrescalersOfEveryModule) {
  // ITU: φ, φ/2, φ/4, φ/8 from TPSC1-0; ten ticks to a compare match on GRA.
  for (unsigned tpsc = 0; tpsc < 4; ++tpsc) {
    Chip c;
    c.wr(0xFFFF64, uint8_t(0x20 | tpsc));
    c.wr16(0xFFFF6A, 10);
    c.wr(0xFFFF66, 0xF9);
    c.wr(0xFFFF60, 0xE1);
    const uint64_t due = uint64_t(10) << tpsc;
    c.run_to(due - 1);
    EXPECT_FALSE(c.level(24)) << tpsc;
    c.run_to(due);
    EXPECT_TRUE(c.level(24)) << tpsc;
  }
  // Refresh timer: CKS 1-7 divide by 2, 8, 32, 128, 512, 2048, 4096; four ticks to RTCOR.
  const unsigned rfsh_shift[8] = {0, 1, 3, 5, 7, 9, 11, 12};
  for (unsigned cks = 1; cks < 8; ++cks) {
    Chip c;
    c.wr(0xFFFFAF, 4);
    c.wr(0xFFFFAD, uint8_t(0x40 | cks << 3));
    const uint64_t due = uint64_t(4) << rfsh_shift[cks];
    c.run_to(due - 1);
    EXPECT_FALSE(c.level(21)) << cks;
    c.run_to(due);
    EXPECT_TRUE(c.level(21)) << cks;
  }
  {
    Chip c;
    c.wr(0xFFFFAF, 4);
    c.wr(0xFFFFAD, 0x40);  // CKS 0: stopped
    EXPECT_EQ(c.p.rfsh_event, 0u);
    c.run_to(100000);
    EXPECT_EQ(c.rd(0xFFFFAE), 0);
    EXPECT_FALSE(c.level(21));
  }
  // Watchdog: CKS 0-7 divide by 2, 32, 64, 128, 256, 512, 2048, 4096; 256 ticks to overflow.
  const unsigned wdt_shift[8] = {1, 5, 6, 7, 8, 9, 11, 12};
  for (unsigned cks = 0; cks < 8; ++cks) {
    Chip c;
    c.wr16(0xFFFFA8, uint16_t(0xA520 | cks));
    const uint64_t due = uint64_t(256) << wdt_shift[cks];
    c.run_to(due - 1);
    EXPECT_FALSE(c.level(20)) << cks;
    EXPECT_EQ(c.rd(0xFFFFA9), 255) << cks;
    c.run_to(due);
    EXPECT_TRUE(c.level(20)) << cks;
  }
}

TEST(H8300hTimers, ItuRegistersKeepTheirFixedBits) {
  Chip c;
  struct Row {
    uint32_t at;
    uint8_t written, reads;
  };
  const Row rows[] = {{0xFFFF60, 0x00, 0xE0}, {0xFFFF61, 0x00, 0xE0}, {0xFFFF62, 0x00, 0x80}, {0xFFFF63, 0x00, 0xC0},
                      {0xFFFF90, 0x00, 0xC0}, {0xFFFF91, 0x00, 0xEC}, {0xFFFF91, 0x13, 0xFF}, {0xFFFF64, 0x00, 0x80},
                      {0xFFFF65, 0x00, 0x00}, {0xFFFF66, 0x00, 0xF8}, {0xFFFF79, 0x5A, 0x5A}, {0xFFFF8C, 0x12, 0x12},
                      {0xFFFF8D, 0x34, 0x34}, {0xFFFF9E, 0x56, 0x56}, {0xFFFF9F, 0x78, 0x78}, {0xFFFF92, 0x03, 0x83}};
  for (const Row& r : rows) {
    c.wr(r.at, r.written);
    EXPECT_EQ(c.rd(r.at), r.reads) << std::hex << r.at;
  }
  EXPECT_EQ(c.p.itu[3].bra, 0x1234);
  EXPECT_EQ(c.p.itu[4].brb, 0x5678);
  EXPECT_EQ(c.p.itu[4].tcr, 0x83) << "channel 4's block starts at H'FFFF92";
  // TSR: a flag clears only when read as 1 and then written 0.
  c.p.itu[2].tsr = 0xFF;
  c.wr(0xFFFF7B, 0xF8);
  EXPECT_EQ(c.rd(0xFFFF7B), 0xFF) << "no read before the write";
  c.wr(0xFFFF7B, 0xFD);
  EXPECT_EQ(c.rd(0xFFFF7B), 0xFD) << "IMFB cleared, the others written 1";
  c.wr(0xFFFF7B, 0x00);
  c.p.itu[2].tsr |= 0x02;
  c.wr(0xFFFF7B, 0x00);
  EXPECT_EQ(c.rd(0xFFFF7B), 0xFA) << "a flag set after the read stays";
}

TEST(H8300hTimers, InputCaptureAndExternalClock) {
  for (unsigned io = 0; io < 8; ++io)
    for (bool rising : {true, false}) {
      Chip c;
      c.wr(0xFFFF64, 0x20);  // φ, cleared by GRA
      c.wr(0xFFFF65, uint8_t(io));
      c.wr(0xFFFF60, 0xE1);
      c.run_to(100);
      c.p.capture_a_edge(0, rising);
      const bool captures = (io == 4 && rising) || (io == 5 && !rising) || io >= 6;
      SCOPED_TRACE(testing::Message() << "TIOR " << io << (rising ? " rising" : " falling"));
      EXPECT_EQ(c.p.itu[0].gra, captures ? 100 : 0xFFFF);
      EXPECT_EQ(c.p.itu[0].tsr & 1, captures ? 1 : 0);
      c.run_to(150);
      EXPECT_EQ(c.p.tcnt(0), captures ? 50 : 150);
    }
  Chip c;
  c.wr(0xFFFF65, 0x04);
  c.p.capture_a(0);
  EXPECT_EQ(c.p.itu[0].tsr & 1, 0) << "a stopped channel captures nothing";
  EXPECT_EQ(c.p.tcnt(7), 0);
  // External clock: only pulses count, each one tick.
  c.wr(0xFFFF6E, 0x04);
  c.wr16(0xFFFF76, 2);  // GRB = 2
  c.wr(0xFFFF70, 0xFA);  // IMIEB
  c.p.tick_extclock(1);
  EXPECT_EQ(c.p.tcnt(1), 0) << "TSTR bit 1 clear";
  c.wr(0xFFFF60, 0xE2);
  EXPECT_EQ(c.p.itu[1].event, 0u);
  c.run_to(1000);
  EXPECT_EQ(c.p.tcnt(1), 0);
  c.p.tick_extclock(1);
  EXPECT_FALSE(c.level(29));
  c.p.tick_extclock(1);
  EXPECT_TRUE(c.level(29)) << "IMIB on the second pulse";
  EXPECT_EQ(c.p.tcnt(1), 2);
}

TEST(H8300hTimers, PatternRegistersByTrigger) {
  Chip c;
  int calls = 0;
  std::vector<uint16_t> outputs;
  c.p.tpc_output = [&](uint16_t o, uint16_t) { ++calls, outputs.push_back(o); };
  c.wr(0xFFFFA0, 0x00);
  EXPECT_EQ(c.rd(0xFFFFA0), 0xF0);
  c.wr(0xFFFFA1, 0xE4);  // groups 0-3 on channels 0-3
  c.wr(0xFFFFA5, 0x5A);
  c.wr(0xFFFFA7, 0x0C);
  c.wr(0xFFFFA4, 0x93);
  c.wr(0xFFFFA6, 0x07);
  EXPECT_EQ(c.rd(0xFFFFA5), 0x5F);
  EXPECT_EQ(c.rd(0xFFFFA7), 0xFC);
  EXPECT_EQ(c.rd(0xFFFFA4), 0x9F);
  EXPECT_EQ(c.rd(0xFFFFA6), 0xF7);
  c.wr(0xFFFFA1, 0x00);  // all on channel 0: the first address holds both nibbles
  EXPECT_EQ(c.rd(0xFFFFA5), 0x5C);
  EXPECT_EQ(c.rd(0xFFFFA7), 0xFF);
  EXPECT_EQ(c.rd(0xFFFFA4), 0x97);
  EXPECT_EQ(c.rd(0xFFFFA6), 0xFF);
  c.wr(0xFFFFA7, 0x01);
  c.wr(0xFFFFA6, 0x01);
  EXPECT_EQ(c.rd(0xFFFFA5), 0x5C) << "the second address ignores writes";
  EXPECT_EQ(c.rd(0xFFFFA4), 0x97);
  EXPECT_EQ(calls, 0) << "register writes do not drive the outputs";
  // Group 1 on channel 1: only its own compare match loads it.
  c.wr(0xFFFFA1, 0xE4);
  c.wr(0xFFFFA3, 0xF0);  // NDERA: TP7-TP4 only
  c.wr16(0xFFFF74, 5);
  c.wr16(0xFFFF6A, 3);
  c.wr(0xFFFF60, 0xE3);
  c.run_to(3);
  EXPECT_EQ(outputs, (std::vector<uint16_t>{0x0000})) << "channel 0's match: group 0 not enabled";
  c.run_to(5);
  EXPECT_EQ(outputs, (std::vector<uint16_t>{0x0000, 0x0050}));
}

// Counts the watchdog's reset requests.
struct Resets : h8300h::ResetSink {
  int count = 0;
  void watchdog_reset() override { ++count; }
};

TEST(H8300hTimers, WatchdogFlagsKeysAndModes) {
  Chip c;
  // Interval mode, φ/2: a gap past the overflow counts on from 0.
  c.wr16(0xFFFFA8, 0xA520);
  c.run_to(600);
  EXPECT_EQ(c.p.wdt_tcnt, 0) << "the event at 512 has counted it";
  EXPECT_EQ(c.rd(0xFFFFA9), 44);
  EXPECT_EQ(c.rd(0xFFFFAA), 0xFF);
  c.wr16(0xFFFFA8, 0xA5A0);
  EXPECT_EQ(c.p.wdt_tcsr & 0x80, 0x80) << "writing 1 keeps OVF";
  c.p.wdt_ovf_latch = false;
  c.wr16(0xFFFFA8, 0xA520);
  EXPECT_EQ(c.p.wdt_tcsr & 0x80, 0x80) << "0 without a read keeps OVF";
  c.rd(0xFFFFA8);
  c.wr16(0xFFFFA8, 0xA520);
  EXPECT_EQ(c.p.wdt_tcsr & 0x80, 0x00);
  EXPECT_FALSE(c.level(20));
  // Byte writes: the key lasts for one more byte.
  c.wr(0xFFFFA8, 0xA5);
  c.wr(0xFFFFA9, 0x00);
  EXPECT_EQ(c.rd(0xFFFFA8), 0x18);
  EXPECT_EQ(c.rd(0xFFFFA9), 0) << "TME 0 clears the counter";
  c.wr(0xFFFFA9, 0x22);
  EXPECT_EQ(c.rd(0xFFFFA8), 0x18) << "the key was used";
  c.wr16(0xFFFFA8, 0x1234);
  EXPECT_EQ(c.rd(0xFFFFA8), 0x18);
  EXPECT_EQ(c.rd(0xFFFFA9), 0);
  // RSTCSR: RSTE written with H'5A, WRST kept.
  c.p.rstcsr = 0xBF;
  c.wr16(0xFFFFAA, 0x5A00);
  EXPECT_EQ(c.rd(0xFFFFAB), 0xBF);
  c.wr16(0xFFFFAA, 0xA501);
  EXPECT_EQ(c.rd(0xFFFFAB), 0xBF) << "H'A5 clears WRST only with H'00";
  // Watchdog mode: the sink is told, even with RSTE 0; WOVI stays down.
  Resets resets;
  c.p.rstcsr = 0x3F;
  c.p.reset_sink = &resets;
  const uint64_t t0 = c.m->now();
  c.wr16(0xFFFFA8, 0xA560);
  c.run_to(((t0 >> 1) + 256) * 2);
  EXPECT_EQ(resets.count, 1);
  EXPECT_EQ(c.rd(0xFFFFA8) & 0xC0, 0xC0);
  EXPECT_EQ(c.rd(0xFFFFAB) & 0x80, 0x80) << "WRST";
  EXPECT_FALSE(c.level(20));
  c.p.reset_sink = nullptr;
  c.run_to(((t0 >> 1) + 512) * 2);
  EXPECT_EQ(resets.count, 1) << "no sink, no call";
}

TEST(H8300hTimers, RefreshModesAndCounterAboveRtcor) {
  Chip c;
  c.wr(0xFFFFAF, 10);
  c.wr(0xFFFFAE, 20);
  c.wr(0xFFFFAD, 0x48);  // CMIE, φ/2
  c.run_to(491);
  EXPECT_FALSE(c.level(21));
  EXPECT_EQ(c.rd(0xFFFFAE), 9) << "through 255 and 0 up to one below RTCOR";
  c.run_to(492);
  EXPECT_TRUE(c.level(21)) << "246 ticks to reach RTCOR from above";
  EXPECT_EQ(c.rd(0xFFFFAE), 0);
  // Memory-refresh mode takes CMIE away and most of the registers with it.
  c.wr(0xFFFFAC, 0x40);
  EXPECT_EQ(c.rd(0xFFFFAC), 0x42);
  EXPECT_EQ(c.rd(0xFFFFAD), 0x8F);
  EXPECT_FALSE(c.level(21));
  c.wr(0xFFFFAC, 0xFF);
  EXPECT_EQ(c.rd(0xFFFFAC), 0xE2) << "only bits 7-5 taken";
  c.wr(0xFFFFAF, 3);
  c.wr(0xFFFFAE, 3);
  EXPECT_EQ(c.rd(0xFFFFAF), 10);
  c.wr(0xFFFFAD, 0x70);
  EXPECT_EQ(c.rd(0xFFFFAD), 0x0F) << "CMF cleared after its read; CKS kept, CMIE stays off";
  c.wr(0xFFFFAC, 0x00);
  EXPECT_EQ(c.rd(0xFFFFAC), 0x02);
  c.wr(0xFFFFAF, 3);
  EXPECT_EQ(c.rd(0xFFFFAF), 3) << "interval mode again";
}

TEST(H8300hSerial, ReceivedBytesArriveFrameByFrame) {
  Chip c;
  c.wr(0xFFFFB0, 0x00);
  c.wr(0xFFFFB1, 15);
  EXPECT_EQ(h8300h::Peripherals::sci_frame_states(c.p.sci[0]), 5120u);
  const uint8_t bytes[] = {1, 2, 3};
  c.p.receive(0, bytes, 3);  // RE still 0: they wait
  c.run_to(20000);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x40, 0);
  const uint64_t t0 = c.m->now();
  c.wr(0xFFFFB2, 0x50);  // RE, RIE
  c.run_to(t0 + 5119);
  EXPECT_FALSE(c.level(53));
  c.run_to(t0 + 5120);
  EXPECT_TRUE(c.level(53));
  EXPECT_EQ(c.rd(0xFFFFB5), 1);
  c.run_to(t0 + 15360);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x60, 0x60) << "the later bytes overran";
  EXPECT_TRUE(c.level(52)) << "ERI";
  EXPECT_EQ(c.rd(0xFFFFB5), 1) << "RDR keeps the first";
  c.wr(0xFFFFB4, 0x00);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x60, 0x00);
  c.p.sci[1].smr = 0x68;
  c.p.sci[1].brr = 15;
  EXPECT_EQ(h8300h::Peripherals::sci_frame_states(c.p.sci[1]), 16u * 32 * 11) << "7 bits, parity, two stop bits";
  c.p.sci[1].smr = 0x29;
  EXPECT_EQ(h8300h::Peripherals::sci_frame_states(c.p.sci[1]), 16u * 128 * 12) << "8 bits, parity, two stop bits, φ/4";
}

TEST(H8300hSerial, TransmittedFramesFollowBackToBack) {
  Chip c;
  std::vector<std::pair<uint8_t, uint64_t>> sent;
  c.p.sci[0].on_transmit = [&](uint8_t v) { sent.push_back({v, c.m->now()}); };
  c.wr(0xFFFFB1, 15);
  c.wr(0xFFFFB2, 0x20);
  const uint64_t t0 = c.m->now();
  c.wr(0xFFFFB3, 0x41);
  c.rd(0xFFFFB4);
  c.wr(0xFFFFB4, 0x7F);
  c.wr(0xFFFFB3, 0x42);
  c.rd(0xFFFFB4);
  c.wr(0xFFFFB4, 0x7F);
  c.run_to(t0 + 10240);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, 0x41);
  EXPECT_EQ(sent[1].first, 0x42);
  EXPECT_EQ(sent[1].second - t0, 10240u) << "the second frame starts when the first ends";
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x84, 0x84) << "TDRE and TEND";
  // TE cleared in the middle of a frame: nothing is reported.
  c.wr(0xFFFFB3, 0x43);
  c.rd(0xFFFFB4);
  c.wr(0xFFFFB4, 0x7F);
  c.run_to(c.m->now() + 1000);
  c.wr(0xFFFFB2, 0x00);
  c.run_to(c.m->now() + 10000);
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x84, 0x84);
}

TEST(H8300hSerial, FrameLengthsByMode) {
  struct Row {
    uint8_t smr, brr;
    uint32_t states;
  };
  // Asynchronous: (N + 1) x 2^(2n + 5) per bit; start, data, parity, stop bits.
  // Synchronous: (N + 1) x 2^(2n + 2) per bit, eight bits.
  const Row rows[] = {{0x00, 15, 5120},     {0x40, 15, 4608},   {0x20, 0, 352},   {0x08, 1, 704},
                      {0x01, 0, 1280},      {0x02, 0, 5120},    {0x03, 255, 5242880}, {0x80, 0, 32},
                      {0x83, 1, 4096},      {0xE8, 3, 128}};
  for (const Row& r : rows) {
    h8300h::Peripherals::Sci s;
    s.smr = r.smr;
    s.brr = r.brr;
    EXPECT_EQ(h8300h::Peripherals::sci_frame_states(s), r.states) << std::hex << int(r.smr) << " " << std::dec << int(r.brr);
  }
}

TEST(H8300hSerial, ReceiverStoppedInAFrameLosesItsByte) {
  Chip c;
  c.wr(0xFFFFB1, 15);
  c.wr(0xFFFFB2, 0x10);
  const uint8_t bytes[] = {1, 2};
  const uint64_t t0 = c.m->now();
  c.p.receive(0, bytes, 2);
  c.p.receive(2, bytes, 2);
  c.run_to(t0 + 1000);
  c.wr(0xFFFFB2, 0x00);
  c.run_to(t0 + 20000);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x40, 0);
  const uint64_t t1 = c.m->now();
  c.wr(0xFFFFB2, 0x10);
  c.run_to(t1 + 5119);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x40, 0);
  c.run_to(t1 + 5120);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x40, 0x40);
  EXPECT_EQ(c.rd(0xFFFFB5), 2) << "the byte under way when RE went to 0 was lost";
  c.wr(0xFFFFB5, 0x99);
  EXPECT_EQ(c.rd(0xFFFFB5), 2) << "RDR ignores writes";
  c.wr(0xFFFFB4, 0xBF);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x40, 0) << "RDRF cleared after its read";
  // A reset discards what waits in the queue.
  c.p.receive(0, bytes, 2);
  c.p.reset();
  c.wr(0xFFFFB1, 15);
  c.wr(0xFFFFB2, 0x10);
  c.run_to(c.m->now() + 20000);
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x40, 0);
  EXPECT_TRUE(c.p.sci[0].rx_queue.empty());
}

TEST(H8300hSerial, StatusBitsAndInterruptLevels) {
  Chip c;
  std::vector<uint8_t> written;
  c.p.sci[1].on_tdr_write = [&](uint8_t v) { written.push_back(v); };
  c.wr(0xFFFFBB, 0x33);
  EXPECT_EQ(written, (std::vector<uint8_t>{0x33}));
  EXPECT_EQ(c.p.sci[1].ssr, 0x84) << "a TDR write alone leaves TDRE set";
  c.wr(0xFFFFBC, 0x07);
  EXPECT_EQ(c.rd(0xFFFFBC), 0x85) << "bits 7-3 unread stay, TEND kept, MPBT written";
  c.wr(0xFFFFBC, 0x00);
  EXPECT_EQ(c.rd(0xFFFFBC), 0x04) << "TDRE read, then cleared; MPBT written 0";
  // Each interrupt follows its enable and its flag, at channel 1's vectors.
  c.wr(0xFFFFBA, 0x04);
  EXPECT_TRUE(c.level(59)) << "TEI: TEIE and TEND";
  EXPECT_FALSE(c.level(58));
  c.p.sci[1].ssr |= 0x80;
  c.wr(0xFFFFBA, 0x80);
  EXPECT_TRUE(c.level(58)) << "TXI: TIE and TDRE";
  EXPECT_FALSE(c.level(59));
  c.wr(0xFFFFBA, 0x40);
  EXPECT_FALSE(c.level(56) || c.level(57));
  for (uint8_t err : {0x20, 0x10, 0x08}) {
    c.p.sci[1].ssr = uint8_t(0x80 | err);
    c.wr(0xFFFFBA, 0x40);
    EXPECT_TRUE(c.level(56)) << "ERI from " << int(err);
  }
  c.p.sci[1].ssr = 0x40;
  c.wr(0xFFFFBA, 0x40);
  EXPECT_TRUE(c.level(57));
  EXPECT_FALSE(c.level(56));
  EXPECT_FALSE(c.level(52) || c.level(53) || c.level(54) || c.level(55)) << "channel 0 untouched";
}

TEST(H8300hSerial, TheDmacFeedsTheTransmitter) {
  Chip c;
  std::vector<std::pair<uint8_t, uint64_t>> sent;
  std::vector<uint8_t> written;
  c.p.sci[0].on_transmit = [&](uint8_t v) { sent.push_back({v, c.m->now()}); };
  c.p.sci[0].on_tdr_write = [&](uint8_t v) { written.push_back(v); };
  c.m->bus.memory[0x2000] = 'A';
  c.m->bus.memory[0x2001] = 'B';
  c.m->bus.memory[0x2002] = 'C';
  c.wr(0xFFFF22, 0x20);
  c.wr(0xFFFF23, 0x00);
  c.wr16(0xFFFF24, 3);
  c.wr(0xFFFF26, 0xB3);
  c.rd(0xFFFF27);
  c.wr(0xFFFF27, 0x8C);  // DTE, DTIE, TXI0
  c.wr(0xFFFFB1, 15);
  const uint64_t t0 = c.m->now();
  c.wr(0xFFFFB2, 0xA0);  // TIE, TE
  EXPECT_EQ(written, (std::vector<uint8_t>{'A', 'B'})) << "one byte to the shifter, the next into TDR";
  c.run_to(t0 + 3 * 5120);
  ASSERT_EQ(sent.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sent[k].first, 'A' + k);
    EXPECT_EQ(sent[k].second, t0 + 5120u * (k + 1));
  }
  EXPECT_EQ(written.size(), 3u);
  EXPECT_TRUE(c.latched(44)) << "DEND0A after the third";
  EXPECT_TRUE(c.level(54)) << "with the channel done, TXI reaches the CPU";
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x84, 0x84);
}

TEST(H8300hDma, EnableNeedsAReadFirst) {
  Chip c;
  c.wr(0xFFFF27, 0x80);
  EXPECT_EQ(c.rd(0xFFFF27), 0x00);
  c.wr(0xFFFF27, 0x80);
  EXPECT_EQ(c.rd(0xFFFF27), 0x80);
  EXPECT_EQ(c.rd(0xFFFF20), 0xFF) << "MAR's top byte";
}

TEST(H8300hDma, ReceivedBytesGoToMemoryInsteadOfInterrupts) {
  Chip c;
  c.wr(0xFFFF21, 0x00);
  c.wr(0xFFFF22, 0x20);
  c.wr(0xFFFF23, 0x00);
  c.wr16(0xFFFF24, 3);
  c.wr(0xFFFF26, 0xB5);
  c.rd(0xFFFF27);
  c.wr(0xFFFF27, 0x8D);  // DTE, DTIE, RXI0
  c.wr(0xFFFFB1, 15);
  c.wr(0xFFFFB2, 0x50);
  const uint8_t bytes[] = {0x11, 0x22, 0x33};
  c.p.receive(0, bytes, 3);
  c.run_to(c.m->now() + 3 * 5120 + 10);
  EXPECT_EQ(c.m->bus.memory[0x2000], 0x11);
  EXPECT_EQ(c.m->bus.memory[0x2001], 0x22);
  EXPECT_EQ(c.m->bus.memory[0x2002], 0x33);
  EXPECT_EQ(c.rd(0xFFFF23), 0x03);
  EXPECT_EQ(c.rd(0xFFFF25), 0x00);
  EXPECT_EQ(c.rd(0xFFFF27) & 0x80, 0) << "done";
  EXPECT_FALSE(c.level(53)) << "no RXI reached the CPU";
  EXPECT_EQ(c.rd(0xFFFFB4) & 0x60, 0) << "RDRF cleared by the transfer, no overrun";
  EXPECT_TRUE(c.latched(44)) << "DEND0A";
}

TEST(H8300hDma, RepeatModeReturnsToItsStart) {
  Chip c;
  for (int i = 0; i < 4; ++i) c.m->bus.memory[0x2000 + i] = uint8_t(0xA0 + i);
  c.wr(0xFFFF32, 0x20);
  c.wr(0xFFFF33, 0x00);
  c.wr(0xFFFF34, 4);
  c.wr(0xFFFF35, 4);
  c.wr(0xFFFF36, 0x05);
  c.rd(0xFFFF37);
  c.wr(0xFFFF37, 0x90);  // DTE, RPE, ITU channel 0
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(c.p.dma_offer(24));
    EXPECT_EQ(c.m->bus.memory[0xFFFF05], 0xA0 + i % 4);
  }
  EXPECT_EQ(c.rd(0xFFFF33), 0x02) << "two into the second round";
  EXPECT_EQ(c.rd(0xFFFF37) & 0x80, 0x80) << "repeat mode never ends";
}

TEST(H8300hDma, FullAddressAutoRequestAndBlockTransfers) {
  Chip c;
  for (uint32_t i = 0; i < 0x10000; ++i) c.m->bus.memory[0x10000 + i] = uint8_t(i * 7);
  // Normal mode, auto-request, count 0 = 65536 bytes, both addresses counting up.
  c.wr(0xFFFF21, 0x01);
  c.wr(0xFFFF22, 0x00);
  c.wr(0xFFFF23, 0x00);
  c.wr(0xFFFF29, 0x03);
  c.wr(0xFFFF2A, 0x00);
  c.wr(0xFFFF2B, 0x00);
  c.rd(0xFFFF2F);
  c.wr(0xFFFF2F, 0x90);
  c.rd(0xFFFF27);
  const uint64_t t0 = c.m->now();
  c.wr(0xFFFF27, 0x96);
  EXPECT_EQ(c.m->bus.memory[0x3FFFF], uint8_t(0xFFFF * 7));
  EXPECT_EQ(c.m->bus.memory[0x30000], 0);
  EXPECT_EQ(c.rd(0xFFFF27) & 0x80, 0);
  EXPECT_EQ(c.rd(0xFFFF21), 0x02) << "MARA advanced by 65536";
  EXPECT_GT(c.m->now(), t0 + 65536) << "the CPU paid for the bus cycles";
  // Block mode: three blocks of 16 from a fixed source area, the destination advancing.
  Chip d;
  for (int i = 0; i < 16; ++i) d.m->bus.memory[0x2000 + i] = uint8_t(i + 1);
  d.wr(0xFFFF22, 0x20);
  d.wr(0xFFFF23, 0x00);
  d.wr(0xFFFF24, 16);
  d.wr(0xFFFF25, 16);
  d.wr(0xFFFF2A, 0x40);
  d.wr(0xFFFF2B, 0x00);
  d.wr16(0xFFFF2C, 3);
  d.rd(0xFFFF2F);
  d.wr(0xFFFF2F, 0x98);  // DTME, destination up, TMS: the source is the block area, ITU channel 0
  d.rd(0xFFFF27);
  d.wr(0xFFFF27, 0x9F);  // DTE, byte, source up, DTIE, full address, block mode
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(d.p.dma_offer(24));
  for (int k = 0; k < 48; ++k) EXPECT_EQ(d.m->bus.memory[0x4000 + k], k % 16 + 1) << k;
  EXPECT_EQ(d.rd(0xFFFF2A) << 8 | d.rd(0xFFFF2B), 0x4030);
  EXPECT_TRUE(d.latched(44)) << "DEND after the third block";
  EXPECT_FALSE(d.p.dma_offer(24));
  // NMI takes DTME away from a full-address group.
  d.rd(0xFFFF2F);
  d.wr(0xFFFF2F, 0x98);
  d.p.request(7);
  EXPECT_EQ(d.rd(0xFFFF2F) & 0x80, 0);
}

TEST(H8300hDma, SourcesOfShortAddressChannels) {
  const int want[8] = {24, 28, 32, 36, 54, 53, -1, -1};
  for (unsigned dts = 0; dts < 8; ++dts) EXPECT_EQ(h8300h::Peripherals::dma_source_vector(dts), want[dts]) << dts;
  Chip c;
  // Group 1, channel B: words, address counting down, DEND1B at the end.
  c.m->bus.memory[0x2010] = 0x12;
  c.m->bus.memory[0x2011] = 0x34;
  c.m->bus.memory[0x200E] = 0x56;
  c.m->bus.memory[0x200F] = 0x78;
  c.wr(0xFFFF39, 0x00);
  c.wr(0xFFFF3A, 0x20);
  c.wr(0xFFFF3B, 0x10);
  c.wr16(0xFFFF3C, 2);
  c.wr(0xFFFF3E, 0x40);
  c.rd(0xFFFF3F);
  c.wr(0xFFFF3F, 0xE8);  // DTE, word, DTID, DTIE, ITU channel 0
  EXPECT_TRUE(c.p.dma_offer(24));
  EXPECT_EQ(c.rd(0xFFFF40) << 8 | c.rd(0xFFFF41), 0x1234);
  EXPECT_FALSE(c.latched(47));
  EXPECT_TRUE(c.p.dma_offer(24));
  EXPECT_EQ(c.rd(0xFFFF40) << 8 | c.rd(0xFFFF41), 0x5678);
  EXPECT_EQ(c.rd(0xFFFF3B), 0x0C);
  EXPECT_EQ(c.rd(0xFFFF3F) & 0x80, 0);
  EXPECT_TRUE(c.latched(47)) << "DEND1B";
  EXPECT_FALSE(c.p.dma_offer(24));
  // Idle mode (RPE and DTIE): the address stays, the count runs out.
  c.wr(0xFFFF22, 0x20);
  c.wr(0xFFFF23, 0x00);
  c.wr16(0xFFFF24, 3);
  c.wr(0xFFFF26, 0x42);
  c.rd(0xFFFF27);
  c.wr(0xFFFF27, 0x99);  // DTE, RPE, DTIE, ITU channel 1
  for (uint8_t k = 1; k <= 3; ++k) {
    c.m->bus.memory[0x2000] = uint8_t(0x10 * k);
    EXPECT_TRUE(c.p.dma_offer(28));
    EXPECT_EQ(c.rd(0xFFFF42), 0x10 * k);
    EXPECT_EQ(c.rd(0xFFFF23), 0x00);
  }
  EXPECT_EQ(c.rd(0xFFFF27) & 0x80, 0);
  EXPECT_TRUE(c.latched(44));
  // Both channels of a group on one source run together; repeat mode raises nothing.
  Chip d;
  d.m->bus.memory[0x2000] = 0xAA;
  for (int k = 0; k < 3; ++k) d.m->bus.memory[0x3000 + k] = uint8_t(0xB0 + k);
  d.wr(0xFFFF22, 0x20);
  d.wr(0xFFFF2A, 0x30);
  d.wr(0xFFFF24, 1);
  d.wr(0xFFFF25, 1);
  d.wr16(0xFFFF2C, 5);
  d.wr(0xFFFF26, 0x44);
  d.wr(0xFFFF2E, 0x45);
  d.rd(0xFFFF27);
  d.wr(0xFFFF27, 0x92);  // repeat, ITU channel 2
  d.rd(0xFFFF2F);
  d.wr(0xFFFF2F, 0x82);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(d.p.dma_offer(32));
  EXPECT_EQ(d.rd(0xFFFF44), 0xAA);
  EXPECT_EQ(d.rd(0xFFFF45), 0xB2) << "channel B, counting up in normal mode";
  EXPECT_EQ(d.rd(0xFFFF23), 0x00) << "back at its start after each round of one";
  EXPECT_EQ(d.rd(0xFFFF2D), 2);
  EXPECT_FALSE(d.latched(44) || d.latched(45));
}

TEST(H8300hDma, TheDreqInput) {
  enum Kind { short_b, short_a, full_normal, full_block };
  struct Row {
    Kind kind;
    uint8_t dts;
    int transfers;  // after: low, low, high, low
  };
  const Row rows[] = {{short_b, 6, 2}, {short_b, 7, 3}, {short_a, 6, 0}, {short_a, 7, 0},
                      {full_normal, 6, 2}, {full_normal, 7, 3}, {full_block, 6, 2}, {full_block, 7, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " DTS " << int(r.dts));
    Chip c;
    auto enable = [&](uint32_t at, uint8_t v) {
      c.rd(at);
      c.wr(at, v);
    };
    std::function<int()> count;
    switch (r.kind) {
      case short_b:
      case short_a: {
        const uint32_t base = r.kind == short_b ? 0xFFFF28 : 0xFFFF20;
        c.wr(base + 2, 0x20);
        c.wr16(base + 4, 10);
        c.wr(base + 6, 0x40);
        enable(base + 7, uint8_t(0x80 | r.dts));
        count = [&c, base] { return 10 - (c.rd(base + 4) << 8 | c.rd(base + 5)); };
        break;
      }
      case full_normal:
        c.wr(0xFFFF22, 0x20);
        c.wr(0xFFFF2A, 0x30);
        c.wr16(0xFFFF24, 10);
        enable(0xFFFF2F, uint8_t(0x90 | r.dts));
        enable(0xFFFF27, 0x96);
        count = [&c] { return 10 - (c.rd(0xFFFF24) << 8 | c.rd(0xFFFF25)); };
        break;
      case full_block:
        c.wr(0xFFFF22, 0x20);
        c.wr(0xFFFF2A, 0x30);
        c.wr(0xFFFF24, 4);
        c.wr(0xFFFF25, 4);
        c.wr16(0xFFFF2C, 5);
        enable(0xFFFF2F, uint8_t(0x90 | r.dts));
        enable(0xFFFF27, 0x97);
        count = [&c] { return 5 - (c.rd(0xFFFF2C) << 8 | c.rd(0xFFFF2D)); };
        break;
    }
    EXPECT_EQ(count(), 0) << "nothing before the input moves";
    for (bool level : {false, false, true, false}) c.p.request_dreq(level);
    EXPECT_EQ(count(), r.transfers);
  }
}

TEST(H8300hDma, FullAddressStepsAndAutoStartOnDtme) {
  // SAID/SAIDE 00 and 10 hold the address, 01 counts up, 11 down.
  const int step[4] = {0, 1, 0, -1};
  for (unsigned s = 0; s < 4; ++s) {
    Chip c;
    c.wr(0xFFFF22, 0x20);
    c.wr(0xFFFF23, 0x10);
    c.wr(0xFFFF2A, 0x30);
    c.wr(0xFFFF2B, 0x10);
    c.wr16(0xFFFF24, 5);
    c.rd(0xFFFF27);
    c.wr(0xFFFF27, uint8_t(0x86 | s << 4));  // DTE first: no transfer without DTME
    EXPECT_EQ(c.rd(0xFFFF25), 5);
    c.rd(0xFFFF2F);
    c.wr(0xFFFF2F, uint8_t(0x80 | (3 - s) << 4));  // DTME: auto-request starts now
    EXPECT_EQ(c.rd(0xFFFF25), 0) << s;
    EXPECT_EQ(c.rd(0xFFFF23), 0x10 + 5 * step[s]) << s;
    EXPECT_EQ(c.rd(0xFFFF2B), 0x10 + 5 * step[3 - s]) << s;
    EXPECT_EQ(c.rd(0xFFFF27) & 0x80, 0);
    EXPECT_FALSE(c.latched(44)) << "DTIE clear";
  }
}

// A word unit is read whole before it is written: a destination one byte
// past the source receives the source's two old bytes.
TEST(H8300hDma, AWordIsReadWholeBeforeItIsWritten) {
  Chip c;
  c.m->bus.memory[0x2000] = 0xAA;
  c.m->bus.memory[0x2001] = 0xBB;
  c.m->bus.memory[0x2002] = 0xCC;
  c.wr(0xFFFF22, 0x20);
  c.wr(0xFFFF23, 0x00);
  c.wr(0xFFFF2A, 0x20);
  c.wr(0xFFFF2B, 0x01);
  c.wr16(0xFFFF24, 1);
  c.rd(0xFFFF2F);
  c.wr(0xFFFF2F, 0x90);  // DTME, destination up, auto-request
  c.rd(0xFFFF27);
  c.wr(0xFFFF27, 0xD6);  // DTE, word, source up, full address, normal mode
  EXPECT_EQ(c.rd(0xFFFF27) & 0x80, 0) << "the one unit moved";
  EXPECT_EQ(c.m->bus.memory[0x2000], 0xAA);
  EXPECT_EQ(c.m->bus.memory[0x2001], 0xAA);
  EXPECT_EQ(c.m->bus.memory[0x2002], 0xBB);
}

TEST(H8300hAdc, PolledAndInterruptDrivenConversions) {
  Chip c;
  int value = 1023;
  h8300h::Adc adc(*c.m, [&](unsigned ch) { return ch == 7 ? 1 : value; });
  c.m->mux.place(0xFFFFE0, 0xFFFFE9, &adc);
  EXPECT_EQ(c.rd(0xFFFFE0), 0xFF);
  EXPECT_EQ(c.rd(0xFFFFE1), 0xC0);
  value = 512;
  EXPECT_EQ(c.rd(0xFFFFE0), 0x80);
  EXPECT_EQ(c.rd(0xFFFFE1), 0x00);
  c.wr(0xFFFFE8, 0x20);
  const uint64_t t0 = c.m->now();
  c.run_to(t0 + 265);
  EXPECT_EQ(c.rd(0xFFFFE8), 0x20);
  c.run_to(t0 + 266);
  EXPECT_EQ(c.rd(0xFFFFE8), 0x80);
  c.wr(0xFFFFE8, 0x00);
  EXPECT_EQ(c.rd(0xFFFFE8), 0x00) << "read 1, written 0: cleared";
  // Scan, interrupt, CKS 1, group of channels 4-7.
  c.wr(0xFFFFE8, 0x7C);
  const uint64_t t1 = c.m->now();
  c.run_to(t1 + 133);
  EXPECT_FALSE(c.level(60));
  c.run_to(t1 + 134);
  EXPECT_TRUE(c.level(60));
  EXPECT_EQ(c.rd(0xFFFFE6), 0x00) << "CH2: the fourth register is channel 7";
  EXPECT_EQ(c.rd(0xFFFFE7), 0x40);
  c.run_to(t1 + 200);
  EXPECT_TRUE(c.level(60)) << "ADI stays up";
  c.p.sys_read(0);  // not a read of ADCSR
  c.wr(0xFFFFE8, 0x7C);
  EXPECT_TRUE(c.level(60)) << "no read first: ADF stays";
}

TEST(H8300hAdc, ChannelsPeriodsAndFlags) {
  Chip c;
  std::vector<unsigned> asked;
  h8300h::Adc adc(*c.m, [&](unsigned ch) {
    asked.push_back(ch);
    return int(100 * ch + 3);
  });
  c.m->mux.place(0xFFFFE0, 0xFFFFE9, &adc);
  // Register A-D is channel 0-3, or 4-7 with CH2; each byte asks anew.
  for (uint8_t csr : {0x00, 0x04}) {
    adc.adcsr = csr;
    for (unsigned r = 0; r < 4; ++r) {
      asked.clear();
      const unsigned ch = r + (csr ? 4 : 0);
      const int v = int(100 * ch + 3);
      EXPECT_EQ(c.rd(0xFFFFE0 + 2 * r), v >> 2) << ch;
      EXPECT_EQ(c.rd(0xFFFFE1 + 2 * r), (v & 3) << 6) << ch;
      EXPECT_EQ(asked, (std::vector<unsigned>{ch, ch}));
    }
  }
  adc.adcsr = 0;
  c.wr(0xFFFFE9, 0x00);
  EXPECT_EQ(c.rd(0xFFFFE9), 0x7F);
  c.wr(0xFFFFE9, 0x80);
  EXPECT_EQ(c.rd(0xFFFFE9), 0xFF);
  EXPECT_EQ(adc.read8(0xFFFFEA), 0);
  adc.write8(0xFFFFEA, 0x20);
  EXPECT_EQ(adc.adcsr, 0);
  // Polled single conversion at CKS 1: 134 states.
  uint64_t t = c.m->now();
  c.wr(0xFFFFE8, 0x28);
  EXPECT_EQ(adc.event, 0u) << "no event without ADIE";
  c.run_to(t + 133);
  EXPECT_EQ(c.rd(0xFFFFE8), 0x28);
  c.run_to(t + 134);
  EXPECT_EQ(c.rd(0xFFFFE8), 0x88);
  // A write completes a polled conversion first; unread, ADF stays.
  t = c.m->now();
  c.wr(0xFFFFE8, 0x20);
  c.run_to(t + 300);
  c.wr(0xFFFFE8, 0x00);
  EXPECT_EQ(c.rd(0xFFFFE8), 0x80);
  c.wr(0xFFFFE8, 0x00);
  EXPECT_EQ(c.rd(0xFFFFE8), 0x00);
  // Polled scan: the period start follows whole periods.
  t = c.m->now();
  c.wr(0xFFFFE8, 0x38);
  c.run_to(t + 3 * 134 + 5);
  EXPECT_EQ(c.rd(0xFFFFE8), 0xB8) << "scan goes on";
  EXPECT_EQ(adc.start, t + 3 * 134);
  EXPECT_FALSE(adc.settle_conversion());
  // Scan with the interrupt: ADI until read and written back with ADF 0.
  t = c.m->now();
  c.wr(0xFFFFE8, 0x78);
  EXPECT_EQ(c.rd(0xFFFFE8), 0x78) << "the write restarted the period and ADF read 1 was cleared";
  c.run_to(t + 133);
  EXPECT_FALSE(c.level(60));
  c.run_to(t + 134);
  EXPECT_TRUE(c.level(60));
  c.run_to(t + 268);
  EXPECT_EQ(adc.start, t + 268) << "one period after the other";
  EXPECT_TRUE(c.level(60));
  c.run_to(t + 300);
  EXPECT_EQ(c.rd(0xFFFFE8), 0xF8);
  c.wr(0xFFFFE8, 0x78);
  EXPECT_FALSE(c.level(60));
  c.run_to(t + 300 + 133);
  EXPECT_FALSE(c.level(60));
  c.run_to(t + 300 + 134);
  EXPECT_TRUE(c.level(60)) << "a period after the write";
  // Single with the interrupt at CKS 0: ADST and SCAN clear at the end.
  t = c.m->now();
  c.rd(0xFFFFE8);
  c.wr(0xFFFFE8, 0x60);
  c.run_to(t + 266);
  EXPECT_EQ(adc.adcsr, 0xC0);
  EXPECT_EQ(adc.event, 0u);
  adc.reset();
  EXPECT_EQ(adc.adcsr, 0);
  EXPECT_EQ(adc.adcr, 0x7F);
  EXPECT_FALSE(c.level(60));
}

TEST(H8300hMachine, RegisterFieldFallbackAndRunLengths) {
  Chip c;
  struct Window : emu::Device {
    uint8_t read8(uint32_t a) override { return uint8_t(a); }
    void write8(uint32_t, uint8_t) override {}
  } window;
  c.m->bus.memory[0xFFFF03] = 0x42;
  EXPECT_EQ(c.rd(0xFFFF03), 0x42);
  EXPECT_EQ(c.rd(0xFFFF12), 0xFF) << "no external window";
  c.m->bus.external_window = &window;
  EXPECT_EQ(c.rd(0xFFFF12), 0x12);
  EXPECT_EQ(c.m->fallback.read8(0xFFFF40), 0xFF);
  const uint64_t pc = c.m->cpu.pc;
  EXPECT_EQ(c.m->run(0), 0u);
  EXPECT_EQ(c.m->cpu.pc, pc);
  EXPECT_GE(c.m->run(1000), 1000u);
}

// Schedules an event a few states ahead when written, from inside a slice.
struct Scheduling : emu::Device {
  h8300h::Machine* m = nullptr;
  uint64_t ahead = 0;
  uint8_t read8(uint32_t) override { return 0; }
  void write8(uint32_t, uint8_t) override {
    m->scheduler.schedule(m->now() + ahead, [](void*, uint64_t, uint64_t) {}, nullptr);
  }
};

TEST(H8300hMachine, AnEarlierEventShortensTheRunningSlice) {
  for (uint64_t ahead : {40ull, 5000ull}) {
    Chip c;
    Scheduling dev;
    dev.m = c.m.get();
    dev.ahead = ahead;
    c.m->bus.map_device(0x400000, 0x400080, &dev);
    const uint8_t code[] = {0x6A, 0xA8, 0x00, 0x40, 0x00, 0x00, 0x40, 0xFE};  // mov.b r0l,@0x400000:24; bra .
    std::copy(std::begin(code), std::end(code), c.m->bus.memory.get() + 0x1000);
    c.m->cpu.invalidate_all();  // the sleeping code was decoded already
    c.m->cpu.pc = 0x1000;
    c.m->cpu.sleeping = false;
    c.m->cpu.lower(h8300h::sleep_entered);
    const uint64_t t0 = c.m->now();
    const uint64_t ran = c.m->cpu.run(2000);
    if (ahead < 2000) {
      EXPECT_LT(ran, 60u);
      EXPECT_GE(ran, 40u);
    } else {
      EXPECT_GE(ran, 2000u);
    }
    (void)t0;
  }
}

}  // namespace
