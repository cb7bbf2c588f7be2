// The passes over an ESP core program: live values (a product nobody reads
// is dead, and taking the dead code out changes nothing the interpreter
// computes), operand facts, the register plan of a block, and the
// external-memory unit stepped on its control state alone.
#include "esp/coreProgram.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "core_program_walk.hpp"
#include "esp_test.hpp"

namespace {

using esp::CoreProgram;
using esp_test::word;

// Steps missing from the list keep the snapshot's default word, and a step listed twice takes its
// last word. The words go to index 0 of programWords, which belongs to core 0.
esp::ProgramSnapshot core0Program(std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
  esp::ProgramSnapshot s;
  for (auto [step, w] : words) s.programWords[0][step] = w;
  return s;
}

// Throws when no node covers the clock, so a wrong clock fails the test by name instead of
// indexing the nodes with a negative number. The result refers into g, which must outlive it.
const CoreProgram::Node& liveNode(const CoreProgram& g, uint32_t clock) {
  const int32_t i = esp_test::firstNodeAt(g, clock);
  if (i < 0) throw std::runtime_error("no node at clock " + std::to_string(clock));
  return g.nodes[size_t(i)];
}

// An operation holds no clocks itself: op.node leads to the node whose clock set is tested. The
// first match in block order is returned.
const CoreProgram::Operation& operationAt(const CoreProgram& g, uint32_t clock) {
  for (const auto& b : g.blocks)
    for (const auto& op : b.operations)
      if (g.nodes[op.node].clocks.test(clock)) return op;
  throw std::runtime_error("no operation at clock " + std::to_string(clock));
}

TEST(EspProgramAnalysis, LiveValuesOfProducts) {
  // Steps 100 and 101 accumulate into A; step 104 stores the delayed A (the
  // value after step 101); step 110 loads A afresh, so nothing older lives on.
  for (const bool secondLoads : {false, true}) {
    // The two passes differ in one word, the first argument at step 101: 0 adds onto A, 1 replaces
    // A.
    SCOPED_TRACE(secondLoads ? "second mac loads" : "second mac adds");
    const CoreProgram g = CoreProgram::build(
        core0Program({{100, word(0, 5, 0, 3)}, {101, word(secondLoads ? 1 : 0, 6, 0, 3)}, {104, word(2, 7, 0, 1)},
                      {110, word(1, 8, 0, 1)}}),
        0, 384, {}, false);
    // If step 101 loads, it overwrites the sum of step 100 before anything reads it, so that
    // product is dead. If it adds, the sum passes through step 101 into the store at 104. The
    // product of step 101 reaches that store in both passes.
    EXPECT_EQ(liveNode(g, 100).noProduct, secondLoads ? 1 : 0);
    EXPECT_EQ(liveNode(g, 101).noProduct, 0);
    // Clock 384 lies just past the last of the 384 clocks built, 0 to 383. All nine low bits are
    // expected there, so nothing counts as dead merely because the frame ends.
    EXPECT_EQ(liveNode(g, 384).liveIn, 0x1ff);
    // Nothing reads the operand of step 100 as lastOperand.
    EXPECT_EQ(liveNode(g, 100).keepOperand, 0);
    // Before step 100 A is dead when the second mac loads... unless the first adds to it.
    EXPECT_EQ((liveNode(g, 100).liveIn & 0x08) != 0, !secondLoads);
  }
}

TEST(EspProgramAnalysis, OperandFactsAndRegisterPlan) {
  // Steps 0 to 2 stand at the block start for the register checks. Steps 50 and 60 differ in the
  // second argument alone, 2 against 9, which isolates what the operand contributes.
  const CoreProgram g = CoreProgram::build(
      core0Program({{0, word(0, 5, 0, 1)}, {1, word(0, 6, 0, 1)}, {2, word(0, 7, 0, 1)}, {50, word(0, 2, 0, 1)},
                    {60, word(0, 9, 0, 1)}, {210, word(2, 8, 0, 1)}}),
      0, 384, {}, false);
  // With operand 2 the exponent is known when the program is built, here 10; with operand 9 it is
  // not, and -1 marks that.
  EXPECT_EQ(operationAt(g, 50).exponent, 10);
  EXPECT_EQ(operationAt(g, 50).operandClean, 1);
  EXPECT_EQ(operationAt(g, 60).exponent, -1);
  EXPECT_EQ(operationAt(g, 60).operandClean, 0);
  EXPECT_EQ(operationAt(g, 210).operandClean, 1);
  // From the block start: three macs into A take the three free registers in turn.
  EXPECT_EQ(operationAt(g, 0).destination, 12);
  // The plan of the first three clocks reads 26 into 12, 12 into 13, 13 into 14. Source 26 lies
  // outside the three destinations: it is where A stands before the block has written it.
  EXPECT_EQ(operationAt(g, 1).destination, 13);
  EXPECT_EQ(operationAt(g, 2).destination, 14);
  // Each sums onto the register the previous one wrote; the value of three clocks before is visible.
  EXPECT_EQ(operationAt(g, 0).sourceA, 26);
  EXPECT_EQ(operationAt(g, 1).sourceA, 12);
  EXPECT_EQ(operationAt(g, 2).sourceA, 13);
  // Clock 3 sees the result of clock 0, though 14 already holds the newest sum. Register 12
  // therefore has to stay untouched through clocks 1 and 2; reusing it earlier would lose a value
  // still to be read.
  EXPECT_EQ(operationAt(g, 3).visibleA, 12);
}

TEST(EspProgramAnalysis, ASkippedClockHasNoConstantExponent) {
  // A trigger at 40: the clocks 45-50 may be skipped, so their immediates are not known constants.
  const CoreProgram g =
      CoreProgram::build(core0Program({{40, word(20, 9, 0, 1)}, {46, word(0, 2, 0, 1)}, {52, word(0, 2, 0, 1)}}), 0,
                         384, {}, false);
  // Steps 46 and 52 hold the same word, so the different answers come from their clocks alone: 46
  // lies in the skippable stretch, 52 past it.
  EXPECT_EQ(operationAt(g, 46).exponent, -1);
  EXPECT_EQ(operationAt(g, 52).exponent, 10);
}

// Random programs: every step whose every node has a dead product and a dead
// operand, and that has no other effect, is replaced by a no-operation; one
// frame of both versions must leave the chips in the same state.
TEST(EspProgramAnalysis, RemovingDeadCodeChangesNothing) {
  // The fixed seed repeats the same draws on each run. Programs and data share this one generator,
  // so adding or moving a draw changes everything after it.
  std::mt19937 rng(11);
  int removed = 0;
  for (int p = 0; p < 12; ++p) {
    auto chip = esp_test::makeChip<0>();
    // The same host write goes to the pruned chip below; both need it, or the two would differ in
    // more than their programs.
    chip->hostWrite(0x2003, 0x54);
    for (uint32_t k = 0; k < 2; ++k) {
      // Counts across the words of one core, so it starts again for each core and must not be
      // reset inside the word loop.
      uint32_t jumps = 0;
      // The core number sits above ten address bits: core 1 starts at word 1024, and each core
      // fills the first 768 words of its range.
      for (uint32_t i = 0; i < 768; ++i) chip->setWord(k << 10 | i, esp_test::randomWord(rng, k, i, jumps, false));
    }
    const esp::ProgramSnapshot snap = esp_test::snapshotOf(*chip);
    esp_test::CoreGraphs graphs;
    try {
      graphs = esp_test::buildGraphs(snap, 384, false);
    } catch (const CoreProgram::CompileLimit&) {
      // A program over the build limit has no graph to prune and is passed over. The count at the
      // end of the test notices if too few programs were left.
      continue;
    }
    auto pruned = esp_test::makeChip<0>();
    pruned->hostWrite(0x2003, 0x54);
    for (uint32_t k = 0; k < 2; ++k) {
      const CoreProgram& g = k == 0 ? graphs.core0 : graphs.core1;
      std::set<uint32_t> live;
      // One address can have several nodes, reached in different states. A single node that needs
      // the product or the operand, or is live at the end, keeps the step for all of them.
      for (const auto& n : g.nodes)
        if (!n.idle && (!n.noProduct || n.keepOperand || g.liveAtEnd(n))) live.insert(n.address);
      // Steps without a non-idle node are absent from both sets. Being absent from live is
      // therefore no proof of being dead, and such steps keep their word.
      std::set<uint32_t> seen;
      for (const auto& n : g.nodes)
        if (!n.idle) seen.insert(n.address);
      for (uint32_t i = 0; i < 768; ++i) {
        uint32_t w = snap.programWords[k][i];
        const esp::Instr& ins = g.instruction(i);
        // Other kinds of instruction, and those whose portCores bit for this core is set, may act
        // beyond product and operand, so they stay even when both are dead.
        const bool plain = (ins.kind == esp::kMac || ins.kind == esp::kPlain || ins.kind == esp::kComplement) &&
                           !(ins.portCores & (1u << k));
        if (plain && seen.count(i) && !live.count(i)) {
          w = 0;
          ++removed;
        }
        pruned->setWord(k << 10 | i, w);
      }
    }
    // The full range of a signed 24-bit word.
    std::uniform_int_distribution<int32_t> value(-0x800000, 0x7fffff);
    for (int d = 0; d < 2; ++d) {
      auto& a = *chip->runtime;
      for (int k = 0; k < 2; ++k) {
        auto& c = a.core[k];
        // The shift of 0 to 11 bits mixes large and small values: 0x7fffff shifted by 11 leaves
        // 4095.
        for (auto& x : c.iram) x = value(rng) >> (rng() % 12);
        esp_test::presetA(c, value(rng));
        esp_test::presetB(c, value(rng));
        c.indexA = c.indexB = 0;
        c.pc = 0;
        c.jumpAt = -1;
        c.skipMaskPositive = c.skipMaskNegative = 0;
        c.conditionDelay = c.signDelay = c.trigger = 0;
        // Random, so that code depending on the condition is entered with either value.
        c.condition = rng() & 1;
        c.lastOperand = value(rng);
      }
      for (auto& x : a.gram) x = value(rng);
      for (auto& x : a.ports) x = value(rng);
      // Last preset before the whole runtime is copied to the pruned chip. Anything set on one
      // chip after that copy would show up as a difference that pruning did not cause.
      a.cycle = 0;
      *pruned->runtime = a;
      chip->runSequential(384);
      pruned->runSequential(384);
      ASSERT_EQ(esp_test::stateDifference(a, *pruned->runtime), "") << "program " << p << " data " << d;
      chip->sync();
      pruned->sync();
    }
  }
  // Guards against an empty success: if the analysis called everything live, or nearly all
  // programs were passed over, the comparisons would hold without testing anything.
  EXPECT_GT(removed, 100);
}

esp::ProgramSnapshot eramSettings(uint8_t mode, bool compression, uint32_t accessLength) {
  esp::ProgramSnapshot s;
  s.mode = mode;
  s.compression = compression ? 1 : 0;
  s.accessLength = accessLength;
  return s;
}

TEST(EspProgramAnalysis, ExternalMemoryControllerSteps) {
  using Step = CoreProgram::EramStep;
  {
    SCOPED_TRACE("a request in the fourth address clock chains at once");
    const auto s = eramSettings(0, false, 4);
    CoreProgram::Controller c;
    // Each call reads and advances the state in c, so the calls must follow the order of the
    // clocks. The last argument is the program step.
    EXPECT_TRUE(CoreProgram::lowerEram(s, c, 0x08, true, true, 0).starts);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_EQ(CoreProgram::lowerEram(s, c, 0, true, true, k).addressField, uint32_t(k));
    // The address phase is still running, so the write request is held in the controller. One step
    // later the phase ends and the held request starts in that same step.
    const Step pending = CoreProgram::lowerEram(s, c, 0x10, true, true, 4);
    EXPECT_TRUE(pending.capturesPending);
    const Step end = CoreProgram::lowerEram(s, c, 0, true, true, 5);
    EXPECT_TRUE(end.endsAddress);
    EXPECT_TRUE(end.chainedStart);
    EXPECT_TRUE(end.chainedFromPending);
    EXPECT_EQ(c.phase, 2);
    EXPECT_EQ(c.busy, 2);
    // The chained access has taken over the controller: its first field is recorded at step 5, and
    // the kind is now the held 0x10, not the 0x08 that began at step 0.
    EXPECT_EQ(c.fieldSteps[0], 5);
    EXPECT_EQ(c.addressBits, 0x1fu);
    EXPECT_EQ(c.accessKind, 0x10u);
  }
  {
    SCOPED_TRACE("the gap to the access before");
    // The boundary is tested from both sides: 12 clocks between requests give 1, 13 give 0. With
    // length 5 an address ends five clocks after its request, so for 12 the second ends at 17, the
    // last clock of the loop.
    for (const auto& [distance, known] : {std::pair{12, 1}, std::pair{13, 0}}) {
      const auto s = eramSettings(0x40, true, 5);
      CoreProgram::Controller c;
      std::vector<Step> steps;
      for (int32_t t = 0; t < distance + 6; ++t)
        steps.push_back(CoreProgram::lowerEram(s, c, (t == 0 || t == distance) ? 0x08 : 0, true, true, t));
      // The first access has none before it, hence -1, which is distinct from the 0 of a gap too
      // long.
      EXPECT_EQ(steps[5].gapKnown, -1) << distance;
      EXPECT_TRUE(steps[size_t(distance)].starts) << distance;
      EXPECT_TRUE(steps[size_t(distance + 5)].endsAddress) << distance;
      EXPECT_EQ(steps[size_t(distance + 5)].gapKnown, known) << distance;
    }
  }
  {
    SCOPED_TRACE("transfer halves");
    struct Case {
      const char* name;
      uint8_t mode;
      bool compression;
      uint32_t kind;
      int32_t lowHalfAt, commitAt;  // transfer clocks; -1 none
      bool endsAtAddress;
    };
    const Case cases[] = {
        {"raw write", 0, false, 0x10, -1, 6, false},
        {"raw read", 0, false, 0x08, -1, -1, true},
        {"compressed write", 0x40, true, 0x10, 6, 7, false},
        {"compressed read", 0x40, true, 0x08, 6, 7, false},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      const auto s = eramSettings(k.mode, k.compression, 5);
      CoreProgram::Controller c;
      int32_t low = -1, commit = -1;
      bool endsAtAddress = false;
      for (int32_t t = 0; t < 12; ++t) {
        // Taken before the call because the step advances the transfer clock. The check on
        // endsAddress below reads it after the call instead, where -1 means that no transfer
        // follows the address.
        const int32_t m = c.transferClock;
        const Step st = CoreProgram::lowerEram(s, c, t == 0 ? k.kind : 0, true, true, t);
        if (st.lowHalf) low = m;
        if (st.commit) commit = m;
        if (st.endsAddress) endsAtAddress = c.transferClock == -1;
      }
      EXPECT_EQ(low, k.lowHalfAt);
      EXPECT_EQ(commit, k.commitAt);
      EXPECT_EQ(endsAtAddress, k.endsAtAddress);
    }
  }
  {
    SCOPED_TRACE("windows");
    struct Case {
      // The steps at which address fields are taken after the request; the first -1 ends the list.
      int32_t steps[4];
      int32_t position;
      uint32_t mask;
    };
    // Each consecutive field adds five bits to the mask: two give 0x3ff, four give 0xfffff. The
    // position is one before the first step, 10 giving 9. A break in the steps, as from 10 to 12,
    // leaves no window.
    const Case cases[] = {
        {{10, 11, 12, 13}, 9, 0xfffff},
        {{10, 11, -1, -1}, 9, 0x3ff},
        {{10, 12, -1, -1}, -1, 0},
        {{756, -1, -1, -1}, -1, 0},
        {{0, 1, 2, 3}, -1, 0},
    };
    const auto s = eramSettings(0x40, true, 5);
    for (const Case& k : cases) {
      CoreProgram::Controller c;
      CoreProgram::lowerEram(s, c, 0x08, true, true, 0);
      // At most four steps follow the request, one short of the five that end an address of length
      // 5, so the window is inspected while the address is still being gathered.
      for (int32_t f = 0; f < 4 && k.steps[f] != -1; ++f) CoreProgram::lowerEram(s, c, 0, true, true, k.steps[f]);
      EXPECT_EQ(c.windowPosition, k.position) << k.steps[0] << "," << k.steps[1];
      EXPECT_EQ(c.windowMask, k.mask) << k.steps[0] << "," << k.steps[1];
    }
  }
}

}  // namespace
