// The control graph of an ESP core against the interpreter: fixed programs
// for the shapes the graph must take (chains, one-way and two-way jumps, GRAM
// stalls, trigger slots, the node limit), and random programs whose graphs
// must follow the interpreter clock by clock for every data value tried.
#include "esp/coreProgram.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core_program_walk.hpp"
#include "esp_test.hpp"

namespace {

using esp::CoreProgram;
using esp_test::control;
using esp_test::word;

// A program of nops in both cores, with the given words placed.
esp::ProgramSnapshot program(std::initializer_list<std::pair<uint32_t, uint32_t>> words, bool jumpWide = true) {
  esp::ProgramSnapshot s;
  for (auto [flat, w] : words) s.programWords[flat >> 10][flat & 1023] = w;
  s.jumpWide = jumpWide ? 1 : 0;
  return s;
}

TEST(EspCoreProgram, NoOperationsMakeOneChainInTwoBlocks) {
  const CoreProgram g = CoreProgram::build(program({}), 0, 384, {}, false);
  ASSERT_EQ(g.nodes.size(), 385u);
  for (uint32_t k = 0; k < 385; ++k) {
    EXPECT_TRUE(g.nodes[k].clocks.test(k)) << k;
    EXPECT_EQ(g.nodes[k].clocks.count(), 1u) << k;
    EXPECT_EQ(g.nodes[k].state.pc, k);
  }
  ASSERT_EQ(g.blocks.size(), 2u);
  EXPECT_EQ(g.blocks[0].operations.size(), 384u);
  EXPECT_EQ(g.blocks[1].operations.size(), 1u);
  EXPECT_EQ(g.blocks[1].operations[0].node, 384u);
  EXPECT_EQ(g.countsClocks, 0);
  EXPECT_EQ(g.endClock, 384u);
}

TEST(EspCoreProgram, JumpShapes) {
  struct Case {
    const char* name;
    uint32_t subop;
    bool jumpWide;
    bool twoWay;
  };
  const Case cases[] = {
      {"jump", 3, true, false},
      {"conditional jump", 1, true, true},
      {"conditional jump without wide jumps", 1, false, false},
      {"jump if zero", 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CoreProgram g = CoreProgram::build(program({{10, control(0xC0 | c.subop, 4)}}, c.jumpWide), 0, 384, {}, false);
    const int32_t j = esp_test::firstNodeAt(g, 10);
    ASSERT_GE(j, 0);
    const auto& n = g.nodes[size_t(j)];
    EXPECT_EQ(n.address, 10u);
    EXPECT_TRUE(n.conditionalEnd);
    EXPECT_EQ(n.twoWay, c.twoWay);
    EXPECT_EQ(n.next >= 0, c.twoWay);
    ASSERT_GE(n.taken, 0);
    const auto& t = g.nodes[size_t(n.taken)];
    EXPECT_EQ(t.state.jumpAt, 13);
    EXPECT_EQ(t.state.jumpTarget, 4u);
    // Steps 11 and 12 run, then the target.
    const auto& s11 = t;
    ASSERT_GE(s11.next, 0);
    const auto& s12 = g.nodes[size_t(s11.next)];
    ASSERT_GE(s12.next, 0);
    const auto& landing = g.nodes[size_t(s12.next)];
    EXPECT_EQ(s11.address, 11u);
    EXPECT_EQ(s12.address, 12u);
    EXPECT_EQ(landing.address, 4u);
    EXPECT_EQ(landing.state.pc, 13u);
    ASSERT_GE(landing.next, 0);
    EXPECT_EQ(g.nodes[size_t(landing.next)].state.jumpAt, -1);
    EXPECT_EQ(g.nodes[size_t(landing.next)].address, 5u);
  }
}

TEST(EspCoreProgram, GramConflictGivesCore0AStallSuccessor) {
  const esp::ProgramSnapshot s = program({{20, word(8, 3, 0, 1)}, {1024 + 20, word(14, 5, 0, 1)}, {30, word(8, 3, 0, 1)}});
  const CoreProgram g1 = CoreProgram::build(s, 1, 384, {}, false);
  EXPECT_TRUE(g1.gramClocks.test(20));
  EXPECT_EQ(g1.gramClocks.count(), 1u);
  const CoreProgram g0 = CoreProgram::build(s, 0, 384, g1.gramClocks, false);
  const auto& n = g0.nodes[size_t(esp_test::firstNodeAt(g0, 20))];
  ASSERT_GE(n.stall, 0);
  const auto& stalled = g0.nodes[size_t(n.stall)];
  EXPECT_EQ(stalled.state.pc, n.state.pc);
  EXPECT_EQ(stalled.state.ringIndex, (n.state.ringIndex + 1) % 3);
  EXPECT_TRUE(stalled.clocks.test(21));
  // No conflict at step 30: no stall there, and the stalled path stays one clock late.
  for (const auto& m : g0.nodes)
    if (m.address == 30 && !m.idle) {
      EXPECT_LT(m.stall, 0);
    }
  EXPECT_EQ(g0.nodes[size_t(esp_test::firstNodeAt(g0, 384))].clocks.count(), 1u);
}

TEST(EspCoreProgram, TriggerSlotsFollowThePipeline) {
  const uint32_t T = 40;
  const CoreProgram g = CoreProgram::build(program({{T, word(20, 0x20, 0, 5)}}), 0, 384, {}, false);
  EXPECT_EQ(g.savesPredicates, 1);
  const auto node = [&](uint32_t clock) -> const CoreProgram::Node& { return g.nodes[size_t(esp_test::firstNodeAt(g, clock))]; };
  EXPECT_EQ(node(T).sampleSlot, -1);
  EXPECT_EQ(node(T + 1).sampleSlot, 0);
  EXPECT_EQ(node(T + 4).predicate.conditionSlot, -1);
  EXPECT_EQ(node(T + 5).predicate.conditionSlot, 0);
  for (uint32_t c = T; c <= T + 12; ++c) {
    const bool positive = c == T + 5 || c == T + 6;
    const bool negative = c >= T + 7 && c <= T + 10;
    EXPECT_EQ((node(c).predicate.skipMaskPositive & 1) != 0, positive) << c;
    EXPECT_EQ((node(c).predicate.skipMaskNegative & 1) != 0, negative) << c;
  }
}

TEST(EspCoreProgram, TooManyStatesExceedTheLimit) {
  // A conditional jump at every step: paths fan out over pcs and pending jumps.
  esp::ProgramSnapshot s;
  for (uint32_t i = 0; i < 760; ++i) s.programWords[0][i] = control(0xC0, (i * 7 + 5) % 760);
  try {
    (void)CoreProgram::build(s, 0, 768, {}, false);
    FAIL() << "no limit";
  } catch (const CoreProgram::CompileLimit& e) {
    EXPECT_STREQ(e.what(), "ESP control-flow graph exceeds compile limit");
  }
}

template <int N>
void walkRandomPrograms(uint32_t seed, int programs, uint32_t clocks) {
  std::mt19937 rng(seed);
  int built = 0;
  for (int p = 0; p < programs; ++p) {
    auto chip = esp_test::makeChip<N>();
    if constexpr (N > 0) {
      static constexpr uint8_t kModes[] = {0x00, 0x20, 0x40, 0x60};
      chip->hostWrite(0x2003, uint8_t(kModes[rng() % 4] | ((rng() & 1) ? 0x10 : 0)));
      chip->hostWrite(0x2005, uint8_t((rng() % 3 == 0) ? 0x10 : 0));
    } else {
      chip->hostWrite(0x2003, uint8_t(0x44 | ((rng() % 4) ? 0x10 : 0)));
    }
    for (uint32_t k = 0; k < 2; ++k) {
      uint32_t jumps = 0;
      for (uint32_t i = 0; i < 768; ++i) chip->setWord(k << 10 | i, esp_test::randomWord(rng, k, i, jumps, N > 0));
    }
    chip->flushSchedule();
    const esp::ProgramSnapshot snap = esp_test::snapshotOf(*chip);
    esp_test::CoreGraphs graphs;
    try {
      graphs = esp_test::buildGraphs(snap, clocks, N > 0);
    } catch (const CoreProgram::CompileLimit&) {
      continue;
    }
    ++built;
    // Two data sets per program: the jumps and skips go either way.
    for (int d = 0; d < 2; ++d) {
      auto& r = *chip->runtime;
      esp_test::randomData(*chip, rng);
      ASSERT_TRUE(chip->batchedFrameReady());
      esp_test::GraphWalk<N> walk(*chip, graphs, N > 0);
      const std::string d0 = walk.run(clocks);
      ASSERT_EQ(d0, "") << "program " << p << " data " << d << " seed " << seed;
      chip->sync();
      if constexpr (N > 0) {
        // The next frame starts only with the unit idle.
        for (int i = 0; i < 64 && !(r.eram.idle() && r.eram.busyUntil <= r.eram.clock); ++i) r.eram.clockStep(0, false, true);
      }
    }
  }
  // Some random programs have more control states than a kernel may take.
  EXPECT_GE(built, programs / 2);
}

TEST(EspCoreProgram, RandomProgramsFollowTheInterpreter) {
  walkRandomPrograms<0>(1, 10, 384);
  walkRandomPrograms<0>(2, 6, 768);
}

TEST(EspCoreProgram, RandomProgramsWithExternalMemoryFollowTheInterpreter) {
  walkRandomPrograms<17>(3, 10, 384);
  walkRandomPrograms<17>(4, 6, 768);
}

}  // namespace
