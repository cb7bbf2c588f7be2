// Walks an ESP chip's interpreter clock by clock beside the control graphs
// of both cores and reports the first clock at which the graph's state, its
// successors or its external-memory controller disagree with the chip.
// Thread rule: test thread only.
#pragma once

#include "esp/coreProgram.h"
#include "esp/interpreter.h"

#include <cstdint>
#include <random>
#include <string>

namespace esp_test {

// Copies the program and memory settings out of the chip by value, so a snapshot shows the chip as
// it stood at this call and later changes to the chip don't reach it. Both cores go into one
// snapshot because either graph can be built from it.
template <int N>
esp::ProgramSnapshot snapshotOf(const esp::Interpreter<N>& chip) {
  esp::ProgramSnapshot s;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 1024; ++i) s.programWords[k][i] = chip.programWords[k][i];
  const auto& e = chip.runtime->eram;
  s.mode = e.mode;
  s.compression = e.compression;
  s.timingBit = e.timingBit;
  s.jumpWide = chip.jumpWide;
  s.accessLength = e.accessLength;
  return s;
}

// The first node (in creation order) live at a clock; -1 none.
inline int32_t firstNodeAt(const esp::CoreProgram& g, uint32_t clock) {
  for (size_t i = 0; i < g.nodes.size(); ++i)
    if (g.nodes[i].clocks.test(clock)) return int32_t(i);
  return -1;
}

// Owns both graphs. GraphWalk keeps only pointers into this object, so it has to outlive every
// walk made from it.
struct CoreGraphs {
  esp::CoreProgram core1;
  esp::CoreProgram core0;
};

// Core 1 has to be built first: its gramClocks are an input to core 0's build, while core 1 itself
// gets an empty set in that place.
inline CoreGraphs buildGraphs(const esp::ProgramSnapshot& s, uint32_t clocks, bool externalMemory) {
  CoreGraphs g;
  g.core1 = esp::CoreProgram::build(s, 1, clocks, {}, externalMemory);
  g.core0 = esp::CoreProgram::build(s, 0, clocks, g.core1.gramClocks, externalMemory);
  return g;
}

// The interpreter's side of one core at the start of a clock, checked against a graph state.
template <int N>
class GraphWalk {
 public:
  // Construct this with the chip at the start of the frame and call run before anything else steps
  // it. The conditions saved here stand for the frame's incoming ones, and difference falls back
  // on them for as long as the graph names no conditionSlot.
  GraphWalk(esp::Interpreter<N>& chip, const CoreGraphs& graphs, bool externalMemory)
      : m_chip(chip), m_eram(externalMemory) {
    m_graph[0] = &graphs.core0;
    m_graph[1] = &graphs.core1;
    for (int k = 0; k < 2; ++k) m_startCondition[k] = chip.runtime->core[k].condition;
    m_frameClock = chip.runtime->eram.clock;
  }

  // Runs the frame; returns "" or the first disagreement.
  std::string run(uint32_t clocks) {
    // Steps the caller's chip for real, so the chip is left at the clock where the walk stopped.
    // Both cores begin at node 0 of their graphs.
    esp::Runtime<N>& r = *m_chip.runtime;
    int32_t node[2] = {0, 0};
    const uint32_t end = m_graph[0]->endClock;
    for (uint32_t i = 0; i < clocks; ++i) {
      r.cycle = i;
      const esp::CoreProgram::State* st[2] = {};
      const esp::CoreProgram::Node* nd[2] = {};
      for (int k = 0; k < 2; ++k) {
        const esp::CoreProgram::Node& n = m_graph[k]->nodes[size_t(node[k])];
        nd[k] = &n;
        // A node's clock set is consulted no further than the end clock, since the node no longer
        // changes after it; later clocks are told apart by tailSteps instead.
        if (!n.clocks.test(std::min(i, end)))
          return where(k, i) + "node " + std::to_string(node[k]) + " is not live here";
        // From kExecSteps on, one node covers many clocks, so the state comes from its tail step
        // for that clock. The size test has to come before the indexing below.
        if (i >= esp::kExecSteps) {
          if (n.tailSteps.size() != clocks - esp::kExecSteps) return where(k, i) + "tail steps missing";
          st[k] = &n.tailSteps[i - esp::kExecSteps].state;
        } else {
          st[k] = &n.state;
        }
        const std::string d = difference(k, *st[k]);
        if (!d.empty()) return where(k, i) + d;
        // Kept out of difference because it applies to the node the walk stands on, not to
        // candidate successors.
        if (k == 1 && m_eram) {
          const std::string e = fieldCheck(i >= esp::kExecSteps ? n.tailSteps[i - esp::kExecSteps].eramStep.before
                                                                  : n.state.controller);
          if (!e.empty()) return where(k, i) + e;
        }
      }
      // Read before the step, because stepping moves the clock and may close the address phase.
      // With startClock 100 this holds at clock 105.
      const bool endAddress = r.eram.addressActive && r.eram.clock - r.eram.startClock == 5;
      const uint64_t before = r.eram.clock;
      m_chip.stepClock(true, true);
      if constexpr (N > 0) {
        if (endAddress) m_addressEnded = true;
        // Seen after the step: a startClock equal to the clock just run means an unchained address
        // phase began on it.
        if (r.eram.addressActive && !r.eram.addressChained && r.eram.startClock == before) m_started = true;
      }
      for (int k = 0; k < 2; ++k) {
        // Records the sign of accA as the step left it. This must precede the successor search,
        // whose states may already refer to the slot just written.
        const int32_t slot = i >= esp::kExecSteps ? st[k]->predicate.triggerSlot : nd[k]->sampleSlot;
        if (slot >= 0) m_slots[k][slot] = r.core[k].accA < 0;
      }
      if (i >= end) continue;  // tail clocks: the node stays
      for (int k = 0; k < 2; ++k) {
        const esp::CoreProgram::Node& n = *nd[k];
        int32_t found = -1;
        int matches = 0;
        // The chip now stands at the start of the next clock, so each successor's state is
        // compared with it directly. A negative index means that edge is absent.
        for (const int32_t s : {n.stall, n.next, n.taken}) {
          if (s < 0) continue;
          if (difference(k, m_graph[k]->nodes[size_t(s)].state).empty()) {
            found = s;
            ++matches;
          }
        }
        // Exactly one edge must fit. Zero means the graph lacks the path the chip took; two or
        // more mean its states can't tell the paths apart, and two edges to the same node count as
        // two.
        if (matches != 1)
          return where(k, i) + "after node " + std::to_string(node[k]) + ": " + std::to_string(matches) +
                 " successors match (" + (n.next >= 0 ? difference(k, m_graph[k]->nodes[size_t(n.next)].state) : "") +
                 "/" + (n.taken >= 0 ? difference(k, m_graph[k]->nodes[size_t(n.taken)].state) : "") + ")";
        node[k] = found;
      }
    }
    for (int k = 0; k < 2; ++k) {
      const auto& n = m_graph[k]->nodes[size_t(node[k])];
      if (!n.clocks.test(end)) return where(k, clocks) + "the frame ends outside the end clock";
      // No further node state describes the point after the last tail clock, so the last tail
      // step's after state is used.
      const std::string d = difference(k, clocks > esp::kExecSteps ? n.tailSteps.back().after : n.state);
      if (!d.empty()) return where(k, clocks) + "at the end: " + d;
    }
    return "";
  }

 private:
  static std::string where(int k, uint32_t i) {
    return "core " + std::to_string(k) + " clock " + std::to_string(i) + ": ";
  }

  // Returns the first mismatch, or "" when the state fits. It serves both as the check of the
  // current node and as the test that picks a successor, so loosening a comparison can make two
  // successors match.
  std::string difference(int k, const esp::CoreProgram::State& s) const {
    const esp::CoreState& c = m_chip.runtime->core[k];
    if (s.pc != c.pc) return "pc " + std::to_string(s.pc) + " vs " + std::to_string(c.pc);
    if (s.jumpAt != c.jumpAt) return "jumpAt " + std::to_string(s.jumpAt) + " vs " + std::to_string(c.jumpAt);
    // The target matters only while a jump is pending, and only its low 10 bits count: 0x412 on
    // the chip equals 0x012 in the graph.
    if (s.jumpAt >= 0 && s.jumpTarget != (c.jumpTarget & 0x3ff)) return "jump target";
    if (int32_t(s.ringIndex) != c.indexA || int32_t(s.ringIndex) != c.indexB) return "ring index";
    // A negative value here or in savedMode means the graph makes no claim, so the chip's value is
    // accepted.
    if (s.lastWasRegisterMac >= 0 && s.lastWasRegisterMac != c.lastWasRegisterMac) return "lastWasRegisterMac";
    if (s.savedMode >= 0 && s.savedMode != c.savedMode) return "savedMode";
    const esp::CoreProgram::Predicate& p = s.predicate;
    if (p.skipMaskPositive != c.skipMaskPositive || p.skipMaskNegative != c.skipMaskNegative) return "skip masks";
    if ((p.triggerSlot >= 0) != (c.trigger != 0)) return "trigger";
    uint32_t delays = 0;
    uint32_t signs = 0;
    // Rebuilds the chip's bit masks from slots. With delaySlots {2, -1, 5}, slot 2 holding 1 and
    // slot 5 holding 0, delays is 0b101 and signs 0b001. Sign bits of the chip outside delays are
    // ignored.
    for (uint32_t j = 0; j < 3; ++j) {
      if (p.delaySlots[j] < 0) continue;
      delays |= 1u << j;
      signs |= uint32_t(m_slots[k][p.delaySlots[j]]) << j;
    }
    if (delays != c.conditionDelay) return "condition delay";
    if (signs != (c.signDelay & delays)) return "sign delay";
    const int cond = p.conditionSlot < 0 ? m_startCondition[k] : m_slots[k][p.conditionSlot];
    if (cond != c.condition) return "condition";
    if (k == 1 && m_eram) return controllerDifference(s.controller);
    return "";
  }

  // The chip keeps absolute clocks and the graph relative ones, so each is converted first:
  // busyUntil 110 at clock 105 gives busy 5, and a time already past gives 0.
  std::string controllerDifference(const esp::CoreProgram::Controller& c) const {
    if constexpr (N > 0) {
      const auto& e = m_chip.runtime->eram;
      const uint64_t t = e.clock;
      const int32_t phase = e.addressActive ? int32_t(t - e.startClock) : -1;
      const int32_t transfer = e.transferActive ? int32_t(t - e.transferStart) : -1;
      const int32_t busy = e.busyUntil > t ? int32_t(e.busyUntil - t) : 0;
      // Stays -1 until an address phase has ended within this walk, then counts from transferStart
      // and saturates at 18, so 30 clocks also reads as 18.
      const int32_t gap = m_addressEnded ? int32_t(std::min<uint64_t>(t - e.transferStart, 18)) : -1;
      if (c.phase != phase) return "eram phase " + std::to_string(c.phase) + " vs " + std::to_string(phase);
      if (c.transferClock != transfer)
        return "eram transfer clock " + std::to_string(c.transferClock) + " vs " + std::to_string(transfer);
      if (c.busy != busy) return "eram busy " + std::to_string(c.busy) + " vs " + std::to_string(busy);
      if (c.gap != gap) return "eram gap " + std::to_string(c.gap) + " vs " + std::to_string(gap);
      // Only bits 3 and 4 of an op make its kind: 0x1a gives 0x18, and ops 0 to 7 give 0.
      if (c.accessKind != (e.addressActive ? e.addressOp & 0x18u : 0u)) return "eram access kind";
      if (c.transferKind != (e.transferActive ? e.transferOp & 0x18u : 0u)) return "eram transfer kind";
      if (c.pendingKind != (e.pendingOp & 0x18u)) return "eram pending kind";
      if (c.chained != (e.addressActive && e.addressChained)) return "eram chained";
      if (c.transferChained != (e.transferActive && e.transferChained)) return "eram transfer chained";
      if (c.started != m_started) return "eram started";
    } else {
      (void)c;
    }
    return "";
  }

  // The address fields the controller says were supplied, read from the program, equal the unit's.
  std::string fieldCheck(const esp::CoreProgram::Controller& c) const {
    // Acts only at phase 5. Each supplied field is weighted by 5 bits more than the one before, so
    // ops 3 and 2 in the first two fields give 3 + 64 = 67; a field with a negative step adds
    // nothing.
    if constexpr (N > 0) {
      const auto& e = m_chip.runtime->eram;
      if (!e.addressActive || c.phase != 5) return "";
      uint32_t offset = 0;
      for (int k = 0; k < 4; ++k)
        if (c.fieldSteps[k] >= 0) offset += uint32_t(m_chip.image[1][c.fieldSteps[k]].eramOp) << (5 * k);
      if (offset != e.addressOffset) return "address fields " + std::to_string(offset) + " vs " + std::to_string(e.addressOffset);
      if (c.windowPosition >= 0 && (m_chip.eramWindows[c.windowPosition] & c.windowMask) != e.addressOffset)
        return "address window";
    } else {
      (void)c;
    }
    return "";
  }

  esp::Interpreter<N>& m_chip;
  const esp::CoreProgram* m_graph[2];
  bool m_eram;
  int m_startCondition[2] = {};
  // Last sampled accA sign per core and slot, 1 for negative; slot numbers must stay below 8.
  // Nothing resets these or the two flags below, so one object serves one run.
  uint8_t m_slots[2][8] = {};
  uint64_t m_frameClock = 0;
  bool m_addressEnded = false;
  bool m_started = false;
};

// Random program words of one core: mostly arithmetic, with GRAM accesses,
// triggers, register macs, port stores, flags and a few jumps.
inline uint32_t randomWord(std::mt19937& rng, uint32_t core, uint32_t step, uint32_t& jumps, bool eramOps) {
  // The caller keeps jumps across the words of a program. Once it reaches 2, or from step 740 on,
  // picks 8 to 11 fall through to the control branch below.
  std::uniform_int_distribution<uint32_t> any(0, 0xffffffffu);
  const uint32_t r = any(rng);
  const uint32_t pick = r % 100;
  uint32_t w;
  if (pick < 8) {
    w = 0;
  } else if (pick < 12 && jumps < 2 && step < 740) {
    // A valid control word with a jump subop; targets near the step, backward ones rarer.
    ++jumps;
    const uint32_t subop = (r >> 8) & 3;
    // Gives 0 to 39, or -30 to 9 one time in four. The clamp then holds the target in 0 to 760:
    // step 10 with reach -30 yields 0.
    const int32_t reach = int32_t((r >> 12) % 40) - ((r >> 20) % 4 == 0 ? 30 : 0);
    const uint32_t target = uint32_t(std::clamp<int32_t>(int32_t(step) + reach, 0, 760));
    w = 13u << 18 | (0xC0u | ((r >> 24) & 0x30) | subop) << 10 | (target & 0x3ff);
  } else if (pick < 20) {
    // Other control subops (flags, offset, host register, reads of the read-data register).
    static constexpr uint32_t kSubops[] = {4, 5, 6, 7, 10, 11, 12, 15};
    const uint32_t subop = kSubops[(r >> 8) % 8];
    w = 13u << 18 | (0xC0u | ((r >> 24) & 0x30) | subop) << 10 | (r & 0x3ff);
  } else if (pick < 24) {
    // A port store.
    w = 13u << 18 | 0xAu << 14 | ((r >> 8) & 7) << 11 | ((r >> 11) & 1) << 10 | (r & 0x3ff);
  } else if (pick < 27) {
    w = 20u << 18 | (r & 0x3ffff);  // trigger
  } else if (pick < 40) {
    static constexpr uint32_t kGram[] = {8, 9, 10, 11, 14, 15};
    w = kGram[(r >> 20) % 6] << 18 | (r & 0x3ffff);
  } else if (pick < 46) {
    w = 12u << 18 | (r & 0x3ffff);  // macRegister
  } else {
    w = ((r >> 18) % 32) << 18 | (r & 0x3ffff);
  }
  if (core == 1 && eramOps) {
    // One word in four gets an op from 8 to 31, the rest 0 to 7. The op fills bits 23 to 27, above
    // the 5-bit opcode at bit 18, which is why core 1 keeps 28 bits and core 0 only 24.
    const uint32_t op = (r >> 27) % 4 == 0 ? 8 + (any(rng) % 24) : any(rng) % 8;
    w |= op << 23;
  }
  return core == 0 ? w & 0xffffff : w & 0xfffffff;
}

}  // namespace esp_test
