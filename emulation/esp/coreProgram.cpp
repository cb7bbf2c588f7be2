/*
 * Turns one core's program into a graph of control states. build decodes the program, walks it
 * clock by clock from the frame-start state, adds tail steps to the nodes alive at clock 756, runs
 * the value analyses and cuts the graph into blocks. The walk has to run first, since tail and
 * blocks are made from its nodes. A state is looked up by its full key, so equal states share a
 * node. stepPredicate and lowerEram move the skip pipeline and the external-memory controller on
 * by one clock, for the walk and the tail alike.
 */
#include "esp/coreProgram.h"

#include "esp/chip.h"

#include <algorithm>
#include <map>

namespace esp {

namespace {

bool isJump(const Instr& ins) { return ins.kind == kControl && ins.has(kControlValid) && ins.subop <= 3; }

// The skip pipeline of one clock on slot numbers; trigger tells whether the clock runs a trigger.
CoreProgram::Predicate stepPredicate(const CoreProgram::Predicate& p, bool trigger) {
  CoreProgram::Predicate n = p;
  // A trigger at clock 10 shows as triggerSlot at 11 and sets mask bits at 12. Bits 3 and 4 reach
  // bit 0 at clocks 15 and 16, bits 5 to 8 at 17 to 20.
  n.skipMaskPositive = (p.skipMaskPositive >> 1) | (p.triggerSlot >= 0 ? 0x18u : 0u);
  n.skipMaskNegative = (p.skipMaskNegative >> 1) | (p.triggerSlot >= 0 ? 0x1e0u : 0u);
  if (trigger) {
    n.triggerSlot = int32_t(p.nextSlot);
    // At most five successive slots are held at once (condition, three delays, new trigger), so
    // wrapping at eight reuses none of them.
    n.nextSlot = (p.nextSlot + 1) % 8;
  } else {
    n.triggerSlot = -1;
  }
  // With no slot arriving the old condition stays. The slot of a trigger at clock 10 passes the
  // three delays at 12 to 14 and becomes the condition at 15, together with the first mask bit.
  n.conditionSlot = p.delaySlots[0] != -1 ? p.delaySlots[0] : p.conditionSlot;
  n.delaySlots[0] = p.delaySlots[1];
  n.delaySlots[1] = p.delaySlots[2];
  n.delaySlots[2] = p.triggerSlot;
  return n;
}

}  // namespace

CoreProgram::EramStep CoreProgram::lowerEram(const ProgramSnapshot& snap, Controller& c, uint32_t a, bool mayStart,
                                             bool strobe, int32_t s) {
  EramStep r;
  r.before = c;
  r.request = a;
  r.strobe = strobe ? 1 : 0;
  const int32_t L = int32_t(snap.accessLength);
  const bool raw00 = snap.raw00();
  const bool longTransfer = snap.longAccess();
  const int32_t b = c.busy;
  int32_t p = c.phase;
  int32_t B = b;

  // Address phase: a start from idle, or one address field.
  if (b == 0 && mayStart && a != 0 && p == -1) {
    // Phase 0 exists only within this call and leaves it as 1. An access started at clock 0 thus
    // takes its fields at clocks 1 to 4 and ends its address phase at 5.
    r.starts = 1;
    c.accessKind = a;
    c.chained = false;
    c.started = true;
    std::fill(std::begin(c.fieldSteps), std::end(c.fieldSteps), -1);
    c.addressBits = 0;
    p = 0;
    B = L;
    r.events |= 1 | 4;
  } else if (p >= 1 && p <= 4) {
    r.addressField = uint32_t(p);
    c.fieldSteps[p - 1] = s;
    // Five bits a field, cut to 18 in all: field 4 adds only bits 15 to 17.
    c.addressBits |= (0x1fu << (5 * (p - 1))) & 0x3ffff;
    // With accessLength 4 the unit is free again while the last field is still coming in, so the
    // request is kept in pendingKind and starts at the next clock's address end.
    if (p == 4 && a != 0 && b == 0 && mayStart) {
      r.capturesPending = 1;
      c.pendingKind = a;
    }
  }

  // Transfer.
  const int32_t m = c.transferClock;
  // The running transfer is handled before the address end below reloads transferClock. With
  // timingBit and accessLength 5, an access chained at clock 5 ends its address at clock 10, just
  // when the former transfer ends; the other order would lose that end.
  if (m >= 0) {
    if (snap.timingBit) {
      if (strobe) {
        if (m == 6) r.transferMask = snap.compression ? 0xffu : (raw00 ? 0xffffffu : 0xfffu);
        if (m == 10) r.transferMask = snap.compression ? 0xff00u : (raw00 ? 0u : 0xfff000u);
      }
      if (m >= (raw00 ? 6 : 10)) {
        r.transferEnds = 1;
        c.transferClock = -1;
      }
    } else if (snap.mode == 0x60) {
      // transferClock is first seen here as 6. Kind 0x10 begins there with k 0 and ends at 10;
      // other kinds begin with k 1, since their mask 0xf was already given at the address end, and
      // end at 9.
      const int32_t k = m - 5 - (c.transferKind == 0x10 ? 1 : 0);
      if (strobe) {
        static constexpr uint32_t kMasks[5] = {0xf, 0xf0, 0, 0xf00, 0xf000};
        if (k >= 0 && k <= 4) r.transferMask = kMasks[k];
      }
      if (m >= (c.transferKind == 0x10 ? 10 : 9)) {
        r.transferEnds = 1;
        c.transferClock = -1;
      }
    } else if (!raw00) {
      if (m == 6) r.lowHalf = 1;
      if (m == 7) {
        r.commit = 1;
        c.transferClock = -1;
      }
    } else if (m == 6) {
      r.commit = 1;
      c.transferClock = -1;
    }
  }

  // End of the address phase, and a chained start.
  if (p == 5) {
    r.endsAddress = 1;
    r.gapKnown = c.gap == -1 ? -1 : (c.gap < 18 ? 1 : 0);
    c.gap = 5;
    r.firstAddressBits = c.addressBits;
    c.addressBits = 0;
    c.transferKind = c.accessKind;
    c.transferChained = c.chained;
    c.phase = -1;
    c.transferClock = 5;
    if (longTransfer) r.addressEndMask = (!snap.timingBit && strobe && c.accessKind != 0x10) ? 0xfu : 0u;
    if (raw00 && c.accessKind != 0x10) c.transferClock = -1;
    if ((b == 0 && a != 0 && mayStart) || c.pendingKind != 0) {
      const bool fromPending = c.pendingKind != 0;
      r.chainedStart = 1;
      r.chainedFromPending = fromPending ? 1 : 0;
      c.accessKind = fromPending ? c.pendingKind : a;
      std::fill(std::begin(c.fieldSteps), std::end(c.fieldSteps), -1);
      c.addressBits = 0;
      if (fromPending) {
        c.fieldSteps[0] = s;
        c.addressBits = 0x1f;
      }
      c.chained = true;
      c.pendingKind = 0;
      // A pending request belongs to the clock before, so this clock supplies its first field, the
      // next one its second, and its busy time is one shorter.
      c.phase = fromPending ? 2 : 1;
      B = fromPending ? L - 1 : L;
      r.events |= 0xf;
    } else {
      c.accessKind = 0;
      c.chained = false;
      r.events |= 1 | 2 | 8;
    }
  } else if (p == -1) {
    c.accessKind = 0;
    c.chained = false;
  } else {
    c.phase = p + 1;
  }

  if (c.transferClock == -1) {
    c.transferKind = 0;
    c.transferChained = false;
  } else {
    ++c.transferClock;
  }
  if (c.gap != -1) c.gap = std::min(c.gap + 1, 18);
  c.busy = std::max(B - 1, 0);

  // The window of the chip's eramWindows table that holds the supplied fields.
  c.windowPosition = -1;
  c.windowMask = 0;
  const int32_t s0 = c.fieldSteps[0];
  // Fields from successive steps form a window that starts one step before the first. Steps 41 and
  // 42 give position 40 and mask 0x3ff; a jump between fields breaks the run and leaves position
  // -1.
  if (s0 > 0) {
    int32_t count = 0;
    bool consecutive = true;
    for (int32_t k = 0; k < 4 && c.fieldSteps[k] != -1; ++k) {
      if (c.fieldSteps[k] != s0 + k || c.fieldSteps[k] >= int32_t(kGraphClocks)) consecutive = false;
      ++count;
    }
    for (int32_t k = count; k < 4; ++k)
      if (c.fieldSteps[k] != -1) consecutive = false;
    if (consecutive) {
      c.windowPosition = s0 - 1;
      c.windowMask = (1u << (5 * count)) - 1;
    }
  }

  if (r.commit || r.transferEnds) r.events |= 2;
  r.after = c;
  return r;
}

namespace {

// The walk of a core's states clock by clock: a node for each distinct state, linked to the states it
// moves to at the next clock.
struct StateWalk {
  CoreProgram& g;
  const ProgramSnapshot& snap;
  const CoreProgram::ClockSet& otherGramClocks;
  bool eram;
  bool tagging;
  std::map<CoreProgram::State, uint32_t> index{};
  std::vector<uint32_t> following{};
  uint32_t clock = 0;

  // The node of a state, new the first time the state is seen.
  uint32_t nodeFor(CoreProgram::State st) {
    // A target left over from a landed jump would keep equal states apart.
    if (st.jumpAt < 0) st.jumpTarget = 0;
    if (auto it = index.find(st); it != index.end()) return it->second;
    if (g.nodes.size() >= CoreProgram::kMaxNodes) throw CoreProgram::CompileLimit();
    const uint32_t id = uint32_t(g.nodes.size());
    index.emplace(st, id);
    CoreProgram::Node n;
    n.state = st;
    n.idle = st.pc >= kFrameSteps;
    n.address = !n.idle && int32_t(st.pc) == st.jumpAt ? st.jumpTarget : st.pc;
    n.predicate = st.predicate;
    n.sampleSlot = st.predicate.triggerSlot;
    const Instr* ins = n.idle ? nullptr : &g.instruction(n.address);
    n.successorPredicate = n.idle ? st.predicate : stepPredicate(st.predicate, ins->kind == kTrigger);
    if (eram) {
      CoreProgram::Controller c = st.controller;
      // The memory request and its address field come from pc even on a landing clock, where the
      // instruction itself comes from the jump target.
      const uint32_t request = n.idle ? 0u : g.instruction(st.pc).eramOp & 0x18u;
      n.eramStep = CoreProgram::lowerEram(snap, c, request, !st.noEramStart, true, n.idle ? -1 : int32_t(st.pc));
      if (ins && ins->kind == kControl && ins->has(kControlValid) && ins->subop == 7) {
        n.eramStep.secondAddressBits = n.eramStep.after.addressBits;
        n.eramStep.after.addressBits = 0;
      }
    }
    g.nodes.push_back(std::move(n));
    return id;
  }

  // The node of a state at the next clock, queued for that clock the first time it is reached there.
  int32_t link(const CoreProgram::State& st) {
    const uint32_t id = nodeFor(st);
    // The clock bit doubles as the queued mark, so a node that several others lead to is stepped
    // once per clock. Links made in the last clock set the bit that liveAtEnd tests.
    if (!g.nodes[id].clocks.test(clock + 1)) {
      g.nodes[id].clocks.set(clock + 1);
      following.push_back(id);
    }
    return int32_t(id);
  }

  // Links a node to the nodes its clock leads to: the next step, a taken jump, a stall on global memory.
  void step(uint32_t id) {
    const uint32_t i = clock;
    // Copies: link() may grow the node list.
    const CoreProgram::State st = g.nodes[id].state;
    const bool idle = g.nodes[id].idle;
    const uint32_t address = g.nodes[id].address;
    const CoreProgram::Predicate successor = g.nodes[id].successorPredicate;
    const CoreProgram::Controller after = g.nodes[id].eramStep.after;
    CoreProgram::State base = st;
    if (tagging) {
      base.clockTag = i + 1;
      base.noEramStart = i + 1 >= CoreProgram::kGraphClocks - 1;
    }
    if (eram) base.controller = after;
    if (idle) {
      const int32_t n = link(base);
      g.nodes[id].next = n;
      return;
    }
    const Instr& ins = g.instruction(address);
    if (ins.kind == kTrigger) g.savesPredicates = 1;
    if (ins.has(kGram)) g.gramClocks.set(i);
    if (g.core == 0 && ins.has(kGram) && otherGramClocks.test(i)) {
      CoreProgram::State stalled = st;
      // A pending jump lands by clocks, not steps: with pc 21 and jumpAt 23, a stall brings jumpAt
      // to 22. It stops at pc + 1, as jumpAt equal to pc would run the target instead of the held
      // step.
      if (stalled.jumpAt > int32_t(stalled.pc) + 1) --stalled.jumpAt;
      stalled.ringIndex = (st.ringIndex + 1) % 3;
      stalled.lastWasRegisterMac = 0;
      stalled.predicate = stepPredicate(st.predicate, false);
      const int32_t n = link(stalled);
      g.nodes[id].stall = n;
      g.nodes[id].stallSampleSlot = st.predicate.triggerSlot;
    }
    base.pc = address + 1;
    base.ringIndex = (st.ringIndex + 1) % 3;
    base.lastWasRegisterMac = ins.kind == kMacRegister ? 1 : 0;
    if (ins.kind == kMacRegister) base.savedMode = ins.coefficient & 0x18;
    base.predicate = successor;
    const bool landing = int32_t(st.pc) == st.jumpAt;
    CoreProgram::State next = base;
    if (landing) next.jumpAt = -1;
    if (isJump(ins)) {
      g.nodes[id].conditionalEnd = true;
      const bool twoWay = ins.subop <= 2 && snap.jumpWide;
      g.nodes[id].twoWay = twoWay;
      if (twoWay) {
        const int32_t n = link(next);
        g.nodes[id].next = n;
      }
      CoreProgram::State taken = base;
      // Two more steps run before the landing: a jump at 20 is followed by 21 and 22, and at pc 23
      // the target is executed instead.
      taken.jumpAt = int32_t(address + 3);
      taken.jumpTarget = snap.jumpWide ? (ins.word & 0x3ff) : (ins.word & 0xff);
      const int32_t t = link(taken);
      g.nodes[id].taken = t;
    } else {
      const int32_t n = link(next);
      g.nodes[id].next = n;
    }
  }

  void run() {
    nodeFor(CoreProgram::State{});
    g.nodes[0].clocks.set(0);
    std::vector<uint32_t> frontier{0};
    for (clock = 0; clock < g.endClock; ++clock) {
      following.clear();
      // A node reached again at a later clock is stepped again, to mark its successors and
      // gramClocks for that clock too.
      for (const uint32_t id : frontier) step(id);
      std::sort(following.begin(), following.end());
      frontier.swap(following);
    }
  }
};

// Tail clocks of the nodes the graph ends in.
void addTailSteps(CoreProgram& g, const ProgramSnapshot& snap, uint32_t clocks, bool eram) {
  for (CoreProgram::Node& n : g.nodes) {
    if (!n.clocks.test(CoreProgram::kGraphClocks)) continue;
    CoreProgram::State st = n.state;
    for (uint32_t a = CoreProgram::kGraphClocks; a < clocks; ++a) {
      CoreProgram::TailStep t;
      t.state = st;
      t.step = st.pc;
      t.clock = a;
      // Moves st.controller on by reference, so t.after below holds the new controller. No access
      // can start in the tail, but one already under way can finish.
      if (eram) t.eramStep = CoreProgram::lowerEram(snap, st.controller, 0, false, a != 757, -1);
      if (st.pc < kFrameSteps) ++st.pc;
      st.ringIndex = (st.ringIndex + 1) % 3;
      st.lastWasRegisterMac = 0;
      st.predicate = stepPredicate(st.predicate, false);
      t.after = st;
      n.tailSteps.push_back(t);
    }
  }
}

// Blocks: straight runs of nodes with one way in.
void formBlocks(CoreProgram& g, const ProgramSnapshot& snap) {
  std::vector<uint32_t> predecessors(g.nodes.size(), 0);
  for (const CoreProgram::Node& n : g.nodes)
    for (const int32_t s : {n.next, n.taken, n.stall})
      if (s >= 0) ++predecessors[size_t(s)];
  g.blockOfNode.assign(g.nodes.size(), CoreProgram::kNone);
  for (uint32_t first = 0; first < g.nodes.size(); ++first) {
    if (g.blockOfNode[first] != CoreProgram::kNone) continue;
    CoreProgram::Block block;
    const uint32_t number = uint32_t(g.blocks.size());
    uint32_t id = first;
    for (;;) {
      CoreProgram::Operation op;
      op.node = id;
      block.operations.push_back(op);
      g.blockOfNode[id] = number;
      const CoreProgram::Node& n = g.nodes[id];
      // A jump, a possible stall or an idle clock ends the block, as does a node without a next
      // one.
      if (n.idle || n.conditionalEnd || n.stall >= 0 || n.next < 0) break;
      const CoreProgram::Node& m = g.nodes[size_t(n.next)];
      // Such a node begins a block of its own or already has one; the end clock therefore falls on
      // a block boundary.
      if (predecessors[size_t(n.next)] > 1 || g.blockOfNode[size_t(n.next)] != CoreProgram::kNone ||
          g.liveAtEnd(m) || m.stall >= 0 || m.idle)
        break;
      id = uint32_t(n.next);
    }
    g.optimize(snap, block);
    g.blocks.push_back(std::move(block));
  }
}

}  // namespace

CoreProgram CoreProgram::build(const ProgramSnapshot& snap, uint32_t core, uint32_t clocks,
                               const ClockSet& otherGramClocks, bool externalMemory) {
  CoreProgram g;
  g.core = core & 1;
  g.endClock = std::min(clocks, kGraphClocks);
  g.m_image.resize(1024);
  for (uint32_t s = 0; s < 1024; ++s) {
    // Decoded instructions are used only when all 1024 of both cores are there; otherwise, as with
    // a request from fillRequest, the words are decoded here.
    if (snap.instructions.size() == 2048)
      g.m_image[s] = snap.instructions[g.core * 1024 + s];
    else
      g.m_image[s].decode(snap.programWords[g.core][s]);
  }
  const bool eram = g.core == 1 && externalMemory;
  bool tagging = false;
  // Tagging stops states of different clocks from merging, which costs nodes, so it is limited to
  // frames past clock 754 whose core 1 program has bit 26 or 27 set in some step.
  if (eram && clocks > 754)
    for (uint32_t s = 0; s < kFrameSteps; ++s)
      if (snap.programWords[1][s] & (3u << 26)) tagging = true;

  StateWalk{g, snap, otherGramClocks, eram, tagging}.run();
  if (clocks > kGraphClocks) addTailSteps(g, snap, clocks, eram);

  g.analyzeValues(snap);
  if (eram) {
    g.analyzeEramValues(snap);
    g.analyzeReadLatch(snap);
  }

  // A node live at the end clock and also at 700, say, does not by itself tell that the frame is
  // over.
  for (const Node& n : g.nodes)
    if (g.liveAtEnd(n) && n.clocks.count() > 1) g.countsClocks = 1;

  formBlocks(g, snap);
  return g;
}

}  // namespace esp
