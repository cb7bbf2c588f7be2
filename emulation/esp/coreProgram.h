// The control graph of one ESP core's frame, as the code generator needs it:
// the core's control logic (pending jumps, conditional jumps, GRAM stalls
// against the other core, the conditional-skip pipeline and, for core 1 of a
// chip with external memory, the external-memory unit) walked clock by clock
// from the frame-start state with every data value unknown. Distinct control
// states become nodes, states that meet again merge (loops become cycles),
// straight runs become blocks. Then the analyses: live values, the two
// external-memory traffic passes, and a register plan per block.
// Thread rule: built, analysed and read on one thread (a compile worker's);
// it holds only its own copy of the program.
#pragma once

#include "esp/instr.h"
#include "esp/programSnapshot.h"

#include <bitset>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace esp {

class CoreProgram {
 public:
  static constexpr uint32_t kMaxNodes = 8192;
  static constexpr uint32_t kGraphClocks = 756;
  static constexpr uint32_t kNone = ~0u;

  // Bit c: something happens at clock c (0-768).
  using ClockSet = std::bitset<769>;

  struct CompileLimit : std::runtime_error {
    CompileLimit() : std::runtime_error("ESP control-flow graph exceeds compile limit") {}
  };

  // The skip pipeline with sampled signs replaced by slot numbers.
  struct Predicate {
    uint32_t skipMaskPositive = 0;
    uint32_t skipMaskNegative = 0;
    uint32_t nextSlot = 0;
    int32_t triggerSlot = -1;
    int32_t conditionSlot = -1;  // -1: the condition the core had at frame start
    int32_t delaySlots[3] = {-1, -1, -1};

    auto key() const {
      return std::tie(skipMaskPositive, skipMaskNegative, nextSlot, triggerSlot, conditionSlot, delaySlots[0],
                      delaySlots[1], delaySlots[2]);
    }
    bool operator<(const Predicate& o) const { return key() < o.key(); }
    bool operator==(const Predicate& o) const { return key() == o.key(); }
  };

  // The external-memory unit's control state without any run-time value.
  struct Controller {
    int32_t phase = -1;          // 1-4: field the next clock supplies; 5: next clock ends it; -1 none
    int32_t transferClock = -1;  // clocks since the start of the access in transfer; -1 none
    int32_t busy = 0;            // clocks until a new access may start
    int32_t gap = -1;            // clocks since the start of the access that last ended its address phase, at most 18
    uint32_t accessKind = 0;     // op & 0x18 of the access being addressed
    uint32_t transferKind = 0;
    uint32_t pendingKind = 0;
    bool chained = false;
    bool transferChained = false;
    bool started = false;
    int32_t fieldSteps[4] = {-1, -1, -1, -1};
    uint32_t addressBits = 0;
    // Follow from fieldSteps; not compared.
    int32_t windowPosition = -1;
    uint32_t windowMask = 0;

    auto key() const {
      return std::tie(phase, transferClock, busy, gap, accessKind, transferKind, pendingKind, chained,
                      transferChained, started, fieldSteps[0], fieldSteps[1], fieldSteps[2], fieldSteps[3],
                      addressBits);
    }
    bool operator<(const Controller& o) const { return key() < o.key(); }
    bool operator==(const Controller& o) const { return key() == o.key(); }
  };

  // What the external-memory unit does in one clock.
  struct EramStep {
    Controller before;
    Controller after;
    uint32_t request = 0;
    uint32_t addressField = 0;
    uint32_t firstAddressBits = 0;
    uint32_t secondAddressBits = 0;
    uint32_t events = 0;
    int32_t gapKnown = -1;
    uint8_t starts = 0;
    uint8_t capturesPending = 0;
    uint8_t lowHalf = 0;
    uint8_t commit = 0;
    uint8_t endsAddress = 0;
    uint8_t chainedStart = 0;
    uint8_t chainedFromPending = 0;
    uint32_t transferMask = 0;
    uint32_t addressEndMask = 0;
    uint8_t transferEnds = 0;
    uint8_t strobe = 1;
    uint8_t updateReadData = 1;
    uint8_t updateReadPacked = 1;
    uint32_t readLatchMode = 7;
  };

  // The merge key of the graph.
  struct State {
    uint32_t pc = 0;
    uint32_t ringIndex = 0;
    uint32_t clockTag = 0;
    int32_t lastWasRegisterMac = -1;  // -1: read from the chip at run time
    int32_t savedMode = -1;           // -1: read from the chip at run time
    int32_t jumpAt = -1;
    uint32_t jumpTarget = 0;
    bool noEramStart = false;
    Controller controller;
    Predicate predicate;

    auto key() const {
      return std::tie(pc, ringIndex, clockTag, lastWasRegisterMac, savedMode, jumpAt, jumpTarget, noEramStart,
                      controller, predicate);
    }
    bool operator<(const State& o) const { return key() < o.key(); }
    bool operator==(const State& o) const { return key() == o.key(); }
  };

  // One tail clock (756 and after) of a node live at the end clock.
  struct TailStep {
    State state;      // at the start of the clock
    State after;      // after it
    uint32_t step = 0;  // the program step accumulated (state.pc); 768 or more: none
    EramStep eramStep;
    uint32_t clock = 0;
  };

  struct Node {
    State state;
    uint32_t address = 0;  // the step executed: the jump target when pc equals jumpAt, else pc
    int32_t next = -1;
    int32_t taken = -1;
    int32_t stall = -1;
    bool conditionalEnd = false;
    bool twoWay = false;
    bool idle = false;
    EramStep eramStep;
    Predicate predicate;           // the skip test of the clock reads this
    Predicate successorPredicate;  // the pipeline after the clock
    int32_t sampleSlot = -1;       // the slot the clock writes the sign of A into; -1 none
    int32_t stallSampleSlot = -1;  // the same for a stalled clock
    uint16_t liveIn = 0;
    uint16_t liveOut = 0;
    uint8_t noProduct = 0;
    uint8_t keepOperand = 1;
    std::vector<TailStep> tailSteps;
    ClockSet clocks;
  };

  struct Operation {
    uint32_t node = 0;
    uint8_t visibleA = 12;  // register of the delayed (visible) A
    uint8_t visibleB = 15;
    uint8_t sourceA = 26;  // register of the current A
    uint8_t sourceB = 27;
    uint8_t destination = 26;  // register receiving the new accumulator value
    uint8_t noProduct = 0;
    uint8_t keepOperand = 1;
    uint8_t operandClean = 0;
    int32_t exponent = -1;
  };

  struct Block {
    std::vector<Operation> operations;
    // Registers of history entries 0, 1, 2 and of the accumulator after the block's last clock.
    uint8_t registersA[4] = {12, 13, 14, 26};
    uint8_t registersB[4] = {15, 16, 17, 27};
    uint8_t endLive = 0;  // low 8 bits of the last node's liveOut
  };

  uint32_t core = 0;
  uint32_t endClock = 0;
  uint8_t savesPredicates = 0;
  uint8_t countsClocks = 0;
  std::vector<Node> nodes;
  std::vector<Block> blocks;
  std::vector<uint32_t> blockOfNode;
  ClockSet gramClocks;

  // Throws CompileLimit when the states exceed kMaxNodes.
  static CoreProgram build(const ProgramSnapshot& snapshot, uint32_t core, uint32_t clocks,
                           const ClockSet& otherGramClocks, bool externalMemory);

  // One clock of the external-memory unit on the controller alone; c moves on by that clock.
  static EramStep lowerEram(const ProgramSnapshot& snapshot, Controller& c, uint32_t request, bool mayStart,
                            bool strobe, int32_t step);

  void analyzeValues(const ProgramSnapshot& snapshot);
  uint16_t transferValues(const ProgramSnapshot& snapshot, Node& node, uint16_t liveOut, bool forced = false);
  void analyzeEramValues(const ProgramSnapshot& snapshot);
  void analyzeReadLatch(const ProgramSnapshot& snapshot);
  void optimize(const ProgramSnapshot& snapshot, Block& block);

  // The decoded instruction of a step of this core.
  const Instr& instruction(uint32_t step) const { return m_image[step & 1023]; }
  bool liveAtEnd(const Node& n) const { return n.clocks.test(endClock); }

 private:
  std::vector<Instr> m_image;
};

}  // namespace esp
