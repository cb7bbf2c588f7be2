/*
 * Compiles one run of both ESP cores, up to 768 clocks, into a native function. A CoreProgram per
 * core gives the blocks, nodes and register plan; the emitter walks the blocks, keeps accumulators
 * and their history in fixed registers between blocks, and writes the state back to the chip in
 * exit code for the nodes where the run can end. Core 1 comes first, because it drives the
 * external memory unit and marks the clocks on which it uses GRAM, which core 0 then tests for
 * stalls. The external-memory helpers hand values on in fixed low registers (w5 address, w6 value,
 * w7 packed word), so the order of their calls matters. A failure on the way gives a null kernel
 * instead of an exception.
 */
#include "esp/jit/emitter.h"

#include "esp/jitRuntime.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace esp {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

using Layout = JitFrameLayout;
using Node = CoreProgram::Node;
using Operation = CoreProgram::Operation;

// Chip-state offsets of the emitted loads and stores.
struct CoreField {
  // These are byte offsets from the start of a CoreState, for use with reg::core.
  static constexpr int32_t historyA = offsetof(CoreState, historyA);
  static constexpr int32_t accA = offsetof(CoreState, accA);
  static constexpr int32_t indexA = offsetof(CoreState, indexA);
  static constexpr int32_t historyB = offsetof(CoreState, historyB);
  static constexpr int32_t accB = offsetof(CoreState, accB);
  static constexpr int32_t indexB = offsetof(CoreState, indexB);
  static constexpr int32_t pc = offsetof(CoreState, pc);
  static constexpr int32_t jumpAt = offsetof(CoreState, jumpAt);
  static constexpr int32_t jumpTarget = offsetof(CoreState, jumpTarget);
  static constexpr int32_t lastOperand = offsetof(CoreState, lastOperand);
  static constexpr int32_t savedMode = offsetof(CoreState, savedMode);
  static constexpr int32_t lastWasRegisterMac = offsetof(CoreState, lastWasRegisterMac);
  static constexpr int32_t skipMaskPositive = offsetof(CoreState, skipMaskPositive);
  static constexpr int32_t skipMaskNegative = offsetof(CoreState, skipMaskNegative);
  static constexpr int32_t conditionDelay = offsetof(CoreState, conditionDelay);
  static constexpr int32_t signDelay = offsetof(CoreState, signDelay);
  static constexpr int32_t trigger = offsetof(CoreState, trigger);
  static constexpr int32_t condition = offsetof(CoreState, condition);
  static constexpr int32_t flagDint = offsetof(CoreState, flagDint);
  static constexpr int32_t flagSync = offsetof(CoreState, flagSync);
};

template <int N>
struct RuntimeField {
  static constexpr int32_t core(uint32_t k) { return int32_t(offsetof(Runtime<N>, core) + k * sizeof(CoreState)); }
  static constexpr int32_t gram = offsetof(Runtime<N>, gram);
  static constexpr int32_t ports = offsetof(Runtime<N>, ports);
  static constexpr int32_t hostReadRegister = offsetof(Runtime<N>, hostReadRegister);
  static constexpr int32_t eram = offsetof(Runtime<N>, eram);
  // The external-memory offsets in this struct count from the Runtime, not from its memory unit.
  // Code that uses reg::eram as base has to subtract `eram`.
  static constexpr int32_t eramClock = eram + offsetof(EramRuntime<N>, clock);
  static constexpr int32_t offsetRegister = eram + offsetof(EramRuntime<N>, offsetRegister);
  static constexpr int32_t writeData = eram + offsetof(EramRuntime<N>, writeData);
  static constexpr int32_t readData = eram + offsetof(EramRuntime<N>, readData);
  // From a core's ring pointer (its iram at the base) to the GRAM word at the same base.
  static constexpr int32_t gramFromRing(uint32_t k) { return gram - core(k) - int32_t(offsetof(CoreState, iram)); }
};

// External-memory unit fields, from x25.
template <int N>
struct EramField {
  using E = EramRuntime<N>;
  static constexpr int32_t readData = offsetof(E, readData), writeData = offsetof(E, writeData),
                           offsetRegister = offsetof(E, offsetRegister), readPacked = offsetof(E, readPacked),
                           fetchLatch = offsetof(E, fetchLatch), writePacked = offsetof(E, writePacked),
                           eramBase = offsetof(E, eramBase), address = offsetof(E, address),
                           addressOffset = offsetof(E, addressOffset), highBank = offsetof(E, highBank),
                           offsetBits = offsetof(E, offsetBits), writeLatch = offsetof(E, writeLatch),
                           clock = offsetof(E, clock), dataClock = offsetof(E, dataClock),
                           startClock = offsetof(E, startClock), transferStart = offsetof(E, transferStart),
                           busyUntil = offsetof(E, busyUntil), transferOp = offsetof(E, transferOp),
                           addressOp = offsetof(E, addressOp), transferActive = offsetof(E, transferActive),
                           addressActive = offsetof(E, addressActive), transferChained = offsetof(E, transferChained),
                           addressChained = offsetof(E, addressChained), lowAddress = offsetof(E, lowAddress),
                           wordLatch = offsetof(E, wordLatch), pendingOp = offsetof(E, pendingOp);
};

// Without kControlValid a control instruction performs no control operation, yet it still fetches
// its operand like an ordinary one.
bool isControl(const Instr& ins) { return ins.kind == kControl && ins.has(kControlValid); }

// Kinds that make their own operand and fetch nothing from memory.
bool fetchesOperand(const Instr& ins) {
  switch (ins.kind) {
    case kStoreAcc:
    case kReadGram:
    case kStoreAccGram:
    case kStoreWrapped:
    case kStoreRectified:
    case kMagnitudeInverse:
    case kMagnitude:
      return false;
    case kMacRegister:
      // Coefficient bit 2 makes the instruction store the accumulator and multiply the stored
      // value, so there is nothing to fetch.
      return !(ins.coefficient & 4);
    case kControl:
      // Valid subop 6 reuses the last operand, and 12 and up take the external memory's read data.
      return !(isControl(ins) && (ins.subop == 6 || ins.subop >= 12));
    default:
      return true;
  }
}

bool controlSubop(const Instr& ins, uint32_t lo, uint32_t hi) { return isControl(ins) && ins.subop >= lo && ins.subop <= hi; }

std::atomic<uint32_t> g_dumpSerial[4];

// Gives compiles running at the same time different dump file names. Relaxed order is enough,
// since only the uniqueness of the number matters and no other data depends on it.
uint32_t dumpSerial(int n) {
  const int i = n == 0 ? 0 : (n == 17 ? 1 : (n == 18 ? 2 : 3));
  return g_dumpSerial[i].fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

template <class Isa>
JitEmitter<Isa>::JitEmitter(asmjit::CodeHolder& code, const ProgramSnapshot& snapshot, unsigned clocks)
    : m_isa(code), m_snapshot(snapshot), m_clocks(clocks) {}

template <class Isa>
JitEmitter<Isa>::~JitEmitter() = default;

// Takes the snapshot by value because it fills in the decoded instructions itself. Returns null
// for more than 768 clocks, for an exception or assembler error while emitting, for a failed
// placement, and for code that codeAcceptable refuses. A kernel that is returned stays in the
// memory of `runtime`.
template <class Isa>
Kernel JitEmitter<Isa>::compile(asmjit::JitRuntime& runtime, ProgramSnapshot snapshot, unsigned clocks) {
  if (clocks > 768) return nullptr;
  snapshot.instructions.resize(2048);
  // The table holds 1024 steps per core: the upper part of i picks the core and the low ten bits
  // the step, so entry 1030 is core 1, step 6.
  for (uint32_t i = 0; i < 2048; ++i) snapshot.instructions[i].decode(snapshot.programWords[i >> 10][i & 1023]);
  asmjit::CodeHolder code;
  code.init(runtime.environment());
  EmitErrors errors;
  code.setErrorHandler(&errors);
  asmjit::FileLogger logger;
  FILE* dump = nullptr;
  if (const char* folder = std::getenv("ESP_JIT_DUMP")) {
    char name[1024];
    std::snprintf(name, sizeof name, "%s/kernel_%03u_clocks%u.asm", folder, dumpSerial(N), clocks);
    dump = std::fopen(name, "w");
    if (dump) {
      logger.setFile(dump);
      code.setLogger(&logger);
    }
  }
  Kernel kernel = nullptr;
  // liveWord throws when a program word is needed but its pointer was not loaded; catching it here
  // turns that into a null kernel.
  try {
    JitEmitter emitter(code, snapshot, clocks);
    emitter.emit();
  } catch (const std::exception&) {
    errors.failed = true;
  }
  if (!errors.failed && runtime.add(&kernel, &code) != asmjit::kErrorOk) kernel = nullptr;
  if (errors.failed) kernel = nullptr;
  // The check needs the placed code, in which the labels have become real distances. Refused code
  // is given back to the runtime before null is returned.
  if (kernel && !Isa::codeAcceptable(reinterpret_cast<const void*>(kernel), code.codeSize())) {
    runtime.release(kernel);
    kernel = nullptr;
  }
  if (dump) std::fclose(dump);
  return kernel;
}

// Builds both programs, sizes the stack frame, then emits prologue, core 1, core 0, epilogue and
// the remaining clamps.
template <class Isa>
void JitEmitter<Isa>::emit() {
  // Core 1's program has to exist first: its gramClocks go into the build of core 0, whose nodes
  // get their stall successors from it.
  m_core1 = std::make_unique<CoreProgram>(CoreProgram::build(m_snapshot, 1, m_clocks, CoreProgram::ClockSet(), N != 0));
  m_core0 = std::make_unique<CoreProgram>(CoreProgram::build(m_snapshot, 0, m_clocks, m_core1->gramClocks, N != 0));
  for (const Node& n : m_core0->nodes)
    if (n.stall >= 0) m_gramStall = true;
  // Saved predicates need at least 16 bytes of stack. The loop below enlarges the frame to cover
  // the highest sample slot in steps of 16: slot 20 gives 16 + 16 = 32.
  m_frameSize = (m_core0->savesPredicates || m_core1->savesPredicates) ? 16 : 0;
  for (const CoreProgram* p : {m_core0.get(), m_core1.get()})
    for (const Node& n : p->nodes)
      for (int32_t slot : {n.sampleSlot, n.stallSampleSlot})
        if (slot >= 0) m_frameSize = std::max(m_frameSize, (uint32_t(slot) & 0x7ffffff0u) + 16);

  m_isa.prologue(m_frameSize);
  m_isa.ldr(reg::runtime, reg::frame, Layout::runtime, 8);
  if constexpr (N != 0) {
    m_isa.add(reg::eram, reg::runtime, RuntimeField<N>::eram, true);
    m_isa.ldr(reg::packed, reg::frame, Layout::externalPacked, 8);
  }
  // One byte per clock. Marks left by an earlier run would stall core 0 on the wrong clocks, so
  // the map starts at zero; without a possible stall it is not used.
  if (m_gramStall) m_isa.zeroBytes(reg::frame, Layout::gramClocks, 768);
  // Core 1 runs to its end before core 0 starts, so its marks are complete when core 0 tests them.
  emitCore(1);
  emitCore(0);
  m_isa.epilogue(m_frameSize);
  // This follows the return, so execution cannot fall into it and no branch around it is needed.
  m_isa.emitColdCode();
}

// Emits one core: load the state its first node needs, jump to the entry block, then the blocks,
// the pending clamps and the exits. The label vectors are rebuilt here, so they belong to the core
// being emitted.
template <class Isa>
void JitEmitter<Isa>::emitCore(uint32_t core) {
  const CoreProgram& p = program(core);
  // Possible stalls make the clock a run-time value in both cores. When it is not counted,
  // packWriteData uses the clock register as a cache.
  m_counting = m_gramStall || p.countsClocks;
  m_blockLabels.clear();
  m_exitLabels.clear();
  for (size_t i = 0; i < p.blocks.size(); ++i) m_blockLabels.push_back(m_isa.newLabel());
  for (size_t i = 0; i < p.nodes.size(); ++i) m_exitLabels.push_back(m_isa.newLabel());
  m_end = m_isa.newLabel();

  m_isa.add(reg::core, reg::runtime, RuntimeField<N>::core(core), true);
  m_isa.ldr(reg::ring, reg::frame, Layout::ring(core), 8);
  m_isa.ldr(reg::coefficients, reg::frame, Layout::coefficients(core), 8);
  // Bits 0-2 are history A, bit 3 accumulator A, bits 4-6 history B, bit 7 accumulator B and bit 8
  // the last operand. 0x109 loads the first history word of A, accumulator A and the last operand.
  // History slots are read in the order 0, 1, 2, which is saveCore's mapping for ring index 0.
  const uint16_t live = p.nodes[0].liveIn;
  for (int i = 0; i < 3; ++i)
    if (live >> i & 1) m_isa.ldr(reg::canonicalA[i], reg::core, CoreField::historyA + 4 * i, 4);
  if (live & 8) m_isa.ldr(reg::canonicalA[3], reg::core, CoreField::accA, 4);
  for (int i = 0; i < 3; ++i)
    if (live >> (4 + i) & 1) m_isa.ldr(reg::canonicalB[i], reg::core, CoreField::historyB + 4 * i, 4);
  if (live & 0x80) m_isa.ldr(reg::canonicalB[3], reg::core, CoreField::accB, 4);
  // Program words: read by the tail, subop 6 and the external-memory ops and address fields of live words.
  m_wordsLoaded = loadsProgramWords(core);
  if (m_wordsLoaded) m_isa.ldr(reg::words, reg::frame, Layout::words(core), 8);
  if (live & 0x100) m_isa.ldr(reg::lastOperand, reg::core, CoreField::lastOperand, 4);
  if (m_counting) m_isa.movImm(reg::clock, 0);
  // The entry node's block need not be the first one emitted.
  m_isa.b(m_blockLabels[p.blockOfNode[0]]);

  computeBlockFacts(core);
  for (uint32_t b = 0; b < p.blocks.size(); ++b) emitBlock(core, b);
  if (m_isa.clampsPending()) m_isa.flushColdCode();
  // Exits exist just for nodes that can be reached at the end clock; emitBlock branches to them
  // under the same test.
  for (uint32_t n = 0; n < p.nodes.size(); ++n)
    if (p.nodes[n].clocks.test(p.endClock)) emitExit(core, n);
  m_isa.bind(m_end);
}

// Records what an instruction leaves behind: a cell is clean once a value within the signed 24-bit
// range was stored there. The stores listed here saturate or wrap their value first.
template <class Isa>
void JitEmitter<Isa>::Facts::apply(const Instr& ins, const Operation& op, bool clean) {
  switch (ins.kind) {
    case kStoreAcc:
    case kStoreWrapped:
    case kStoreRectified:
    case kMagnitudeInverse:
    case kMagnitude:
      cleanIram.set(ins.address);
      break;
    case kMacRegister:
      if (ins.coefficient & 4) cleanIram.set(ins.address);
      break;
    case kWriteGram:
    case kStoreAccGram:
      cleanGram.set(ins.address);
      break;
    default:
      // These subops write cells 240 to 255; address 5 means cell 245.
      if (controlSubop(ins, 12, 15)) cleanIram.set(240 + (ins.address & 15));
      break;
  }
  // The last operand changes only when the operation keeps its operand, and then it is as clean as
  // that operand was.
  if (op.keepOperand) cleanOperand = clean ? 1 : 0;
}

// Tells whether the operand is known to lie in the signed 24-bit range, which emitProduct takes as
// a hint. It answers from m_facts as they stand before the instruction, and Facts::apply needs the
// answer, so it has to run first.
template <class Isa>
bool JitEmitter<Isa>::operandClean(uint32_t core, const Instr& ins) const {
  const Operation& o = *m_op;
  if (o.operandClean) return true;
  // Here emitArithmetic does not make the operand at all, so nothing can be claimed about it.
  if ((o.noProduct || o.exponent >= 0) && !o.keepOperand) return false;
  if (controlSubop(ins, 6, 6)) return m_facts.cleanOperand != 0;
  if (controlSubop(ins, 12, 15)) return true;
  switch (ins.kind) {
    case kStoreAcc:
    case kStoreAccGram:
    case kStoreWrapped:
    case kStoreRectified:
    case kMagnitudeInverse:
    case kMagnitude:
      return false;
    case kMacRegister:
      if (ins.coefficient & 4) return false;
      break;
    case kReadGram:
      return m_facts.cleanGram.test(ins.address);
    default:
      break;
  }
  (void)core;
  return ins.has(kImmediate) || m_facts.cleanIram.test(ins.address);
}

// A forward data-flow pass: facts at the end of a block are intersected into its successors until
// nothing changes. If cell 10 is stored on one of two paths into a block, it is not clean there.
// Facts can only be removed, so the loop ends. emitBlock starts from the result, hence the call
// before the blocks are emitted.
template <class Isa>
void JitEmitter<Isa>::computeBlockFacts(uint32_t core) {
  const CoreProgram& p = program(core);
  Facts full;
  full.cleanIram.set();
  full.cleanGram.set();
  full.cleanOperand = 1;
  // Blocks start with the best case and lose what a predecessor cannot confirm; starting from
  // nothing would lose facts that hold around loops.
  m_blockFacts.assign(p.blocks.size(), full);
  // Memory and last operand come from outside the kernel on entry, so nothing is known about them.
  m_blockFacts[p.blockOfNode[0]] = Facts();
  bool changed = true;
  while (changed) {
    changed = false;
    for (uint32_t b = 0; b < p.blocks.size(); ++b) {
      const CoreProgram::Block& block = p.blocks[b];
      const Facts entry = m_blockFacts[b];
      m_facts = entry;
      // An idle node stands for a clock without an instruction, so it passes its facts on
      // unchanged.
      const Node& first = p.nodes[block.operations.front().node];
      if (!first.idle) {
        for (const Operation& op : block.operations) {
          m_op = &op;
          const Instr& ins = instruction(core, p.nodes[op.node].address);
          m_facts.apply(ins, op, operandClean(core, ins));
        }
      }
      auto meet = [&](int32_t node, const Facts& f) {
        if (node < 0) return;
        Facts& t = m_blockFacts[p.blockOfNode[size_t(node)]];
        Facts n = t;
        n.cleanIram &= f.cleanIram;
        n.cleanGram &= f.cleanGram;
        n.cleanOperand &= f.cleanOperand;
        if (!(n == t)) {
          t = n;
          changed = true;
        }
      };
      const Node& last = p.nodes[block.operations.back().node];
      if (first.idle) {
        meet(first.next, m_facts);
      } else {
        meet(last.taken, m_facts);
        // A conditional end that is not two-way is taken for certain, so the following node is no
        // successor.
        if (!(last.conditionalEnd && !last.twoWay)) meet(last.next, m_facts);
      }
      // The stall branch leaves before the first instruction takes effect, so its successor gets
      // the facts from block entry, not those from the end.
      meet(first.stall, entry);
    }
  }
}

// Emits the end-clock test, the operations, the move of live values back to the canonical
// registers, the branch out and, last, the stall path. Inside a block values may sit in other
// registers; at its borders the canonical ones hold them, which lets blocks be joined in whatever
// order.
template <class Isa>
void JitEmitter<Isa>::emitBlock(uint32_t core, uint32_t b) {
  const CoreProgram& p = program(core);
  const CoreProgram::Block& block = p.blocks[b];
  const uint32_t H = p.endClock;
  if (m_isa.coldCodeFar()) m_isa.flushColdCode();
  m_facts = m_blockFacts[b];
  m_dirty = 0;
  // Another way into the block may not have filled the cache register, so a cached packed word is
  // not carried over.
  m_packCached = false;
  m_isa.bind(m_blockLabels[b]);

  const uint32_t firstId = block.operations.front().node;
  const Node& F = p.nodes[firstId];
  // The run may end at this block. If the end clock is the only clock at which the node occurs,
  // the exit is certain; otherwise the clock register decides at run time.
  if (F.clocks.test(H)) {
    if (F.clocks.count() == 1) {
      m_isa.b(m_exitLabels[firstId]);
      return;
    }
    const asmjit::Label go = m_isa.newLabel();
    m_isa.cmpImm(reg::clock, H);
    // The short conditional branch skips a plain one, which has the longer reach that a distant
    // exit may need.
    m_isa.bcond(Cond::ne, go);
    m_isa.b(m_exitLabels[firstId]);
    m_isa.bind(go);
  }
  if (F.idle) {
    // Step 768 lies past the program, so no word is read and the operation is 0. The last argument
    // makes the memory unit advance its clock here, since eramClockAdvance is not reached on this
    // path.
    if (core == 1 && N != 0) emitEram(F.eramStep, 768, 0, true);
    if (m_counting) m_isa.add(reg::clock, reg::clock, 1);
    if (F.next >= 0) branchTo(p.blockOfNode[size_t(F.next)], b, false);
    return;
  }

  const asmjit::Label stallLabel = m_isa.newLabel();
  // Counts operations whose clocks are not yet in the clock register, so that a block normally
  // needs one addition.
  uint32_t uncounted = 0;
  for (const Operation& op : block.operations) {
    m_op = &op;
    m_node = &p.nodes[op.node];
    const Instr& ins = instruction(core, m_node->address);
    publishCoefficient(core, ins);
    if (core == 1 && N != 0) emitEram(m_node->eramStep, m_node->state.pc, uint32_t(&op - block.operations.data()), false);
    if (m_gramStall && ins.has(kGram)) {
      // The GRAM map is indexed by the current clock, so the register must be exact here. For a
      // third operation the two before it are added first.
      if (m_counting && uncounted) {
        m_isa.add(reg::clock, reg::clock, uncounted);
        uncounted = 0;
      }
      // Core 1 sets the byte of its clock; core 0 reads the byte of the same clock and goes to the
      // stall path if it is set. An access by core 1 at clock 40 thus stalls core 0 at its clock
      // 40.
      if (core == 1) {
        m_isa.add(reg::address, reg::frame, Layout::gramClocks, true);
        m_isa.movImm(0, 1);
        m_isa.strIdx(0, reg::address, reg::clock, 0, 1);
      } else if (m_node->stall >= 0) {
        m_isa.add(reg::address, reg::frame, Layout::gramClocks, true);
        m_isa.ldrIdx(0, reg::address, reg::clock, 0, 1);
        m_isa.cbnz(0, stallLabel);
      }
    }
    emitArithmetic(core, m_node->address);
    ++uncounted;
  }
  if (m_counting && uncounted) m_isa.add(reg::clock, reg::clock, uncounted);
  // The memory unit's stored clock stays at its block-entry value until here; emitEram adds the
  // operation's index for times in between.
  if (core == 1) eramClockAdvance(uint32_t(block.operations.size()));

  // Block end: wrap and move the live values back to their registers.
  AccumulatorPlan a, bb;
  a.liveMask = block.endLive & 15;
  bb.liveMask = block.endLive >> 4;
  for (int i = 0; i < 4; ++i) {
    a.regs[i] = block.registersA[i];
    bb.regs[i] = block.registersB[i];
  }
  // m_dirty names the registers that received a product in this block, so the others need no
  // wrapping.
  m_isa.normalizeAccumulator(a, reg::canonicalA, m_dirty);
  m_isa.normalizeAccumulator(bb, reg::canonicalB, m_dirty);

  const Node& L = p.nodes[block.operations.back().node];
  if (L.conditionalEnd) {
    const asmjit::Label notTaken = m_isa.newLabel();
    // A two-way end tests the flag left by emitControl; otherwise the jump is certain and no test
    // is emitted.
    if (L.twoWay) m_isa.cbz(reg::condition, notTaken);
    // The target is a constant known from the taken node, but the chip state must still show it,
    // so it is written on the taken path alone.
    m_isa.movImm(0, p.nodes[size_t(L.taken)].state.jumpTarget);
    m_isa.str(0, reg::core, CoreField::jumpTarget, 4);
    m_isa.b(m_blockLabels[p.blockOfNode[size_t(L.taken)]]);
    if (L.twoWay) {
      m_isa.bind(notTaken);
      branchTo(p.blockOfNode[size_t(L.next)], b, F.stall >= 0);
    }
  } else if (L.next >= 0) {
    branchTo(p.blockOfNode[size_t(L.next)], b, F.stall >= 0);
  }

  if (F.stall >= 0) {
    // A stalled clock executes nothing; the accumulators enter the history.
    m_isa.bind(stallLabel);
    if (F.stallSampleSlot >= 0) m_isa.predicateSample(reg::canonicalA[3], uint32_t(F.stallSampleSlot));
    // The history moves up from its oldest entry, so each value is read before it is overwritten;
    // the accumulator itself stays. The canonical registers are still valid because the stall is
    // decided at the first operation.
    for (const int* h : {reg::canonicalA, reg::canonicalB}) {
      m_isa.mov(h[0], h[1]);
      m_isa.mov(h[1], h[2]);
      m_isa.mov(h[2], h[3]);
    }
    // No earlier operation is waiting in `uncounted` at this point, so the stall adds just its own
    // clock.
    if (m_counting) m_isa.add(reg::clock, reg::clock, 1);
    m_isa.b(m_blockLabels[p.blockOfNode[size_t(F.stall)]]);
  }
}

// A block that follows the one being emitted is reached by falling through,
// unless code of this block (its stall path) comes after the branch.
template <class Isa>
void JitEmitter<Isa>::branchTo(uint32_t target, uint32_t current, bool codeFollows) {
  if (target == current + 1 && !codeFollows) return;
  m_isa.b(m_blockLabels[target]);
}

template <class Isa>
void JitEmitter<Isa>::eramClockAdvance(uint32_t clocks) {
  if constexpr (N != 0) {
    if (!clocks) return;
    // The field offset is counted from the Runtime, so the unit's own position is taken off to fit
    // reg::eram.
    m_isa.ldr(0, reg::eram, RuntimeField<N>::eramClock - RuntimeField<N>::eram, 8);
    m_isa.add(0, 0, clocks, true);
    m_isa.str(0, reg::eram, RuntimeField<N>::eramClock - RuntimeField<N>::eram, 8);
  } else {
    (void)clocks;
  }
}

// Writes back the state for a run that ends at this node. Much of it (pc, jump step, ring index)
// is a compile-time constant of the node, which is why the nodes have exits of their own.
template <class Isa>
void JitEmitter<Isa>::emitExit(uint32_t core, uint32_t id) {
  const CoreProgram& p = program(core);
  const Node& X = p.nodes[id];
  m_isa.bind(m_exitLabels[id]);
  // These flags describe the code emitted just before, but an exit is entered by a branch from its
  // block, so they must not carry over.
  m_rawReadEnds = false;
  m_packCached = false;
  m_isa.movImm(0, X.state.pc);
  m_isa.str(0, reg::core, CoreField::pc, 4);
  m_isa.movImm(0, uint32_t(X.state.jumpAt));
  m_isa.str(0, reg::core, CoreField::jumpAt, 4);
  savePredicate(core, X.state.predicate);
  saveCore(X.state);
  if (core == 1 && N != 0) {
    eramImmediate(X.state.controller);
    eramVariable(X.state.controller.addressBits);
  }
  // Tail clocks begin at 756, so shorter runs have none. The normal state is saved first because
  // the tail reads lastOperand back from the chip and overwrites pc, accumulators and ring
  // indexes.
  if (m_clocks >= 757) emitTail(core, X);
  m_isa.b(m_end);
}

// Stores registers in the chip's ring layout.
template <class Isa>
void JitEmitter<Isa>::saveCore(const CoreProgram::State& s) {
  // A negative value means that it was not known at compile time; the field in memory is then left
  // as it is.
  if (s.lastWasRegisterMac >= 0) {
    m_isa.movImm(0, uint32_t(s.lastWasRegisterMac));
    m_isa.str(0, reg::core, CoreField::lastWasRegisterMac, 1);
  }
  if (s.savedMode >= 0) {
    m_isa.movImm(0, uint32_t(s.savedMode));
    m_isa.str(0, reg::core, CoreField::savedMode, 1);
  }
  m_isa.str(reg::lastOperand, reg::core, CoreField::lastOperand, 4);
  // Canonical register 0 is the oldest entry and belongs in the slot the ring index points to.
  // With index 2, registers 0, 1 and 2 go to slots 2, 0 and 1.
  const uint32_t i = s.ringIndex;
  m_isa.movImm(1, i);
  for (uint32_t k = 0; k < 3; ++k) {
    m_isa.str(reg::canonicalA[k], reg::core, CoreField::historyA + int32_t(4 * ((i + k) % 3)), 4);
    m_isa.str(reg::canonicalB[k], reg::core, CoreField::historyB + int32_t(4 * ((i + k) % 3)), 4);
  }
  m_isa.str(reg::canonicalA[3], reg::core, CoreField::accA, 4);
  m_isa.str(1, reg::core, CoreField::indexA, 4);
  m_isa.str(reg::canonicalB[3], reg::core, CoreField::accB, 4);
  m_isa.str(1, reg::core, CoreField::indexB, 4);
}

// Rebuilds the chip's predicate fields from constants and from the one-byte samples kept on the
// stack. A core that does not save predicates leaves the fields alone.
template <class Isa>
void JitEmitter<Isa>::savePredicate(uint32_t core, const CoreProgram::Predicate& q) {
  if (!program(core).savesPredicates) return;
  m_isa.movImm(0, q.skipMaskPositive & 0xffff);
  m_isa.str(0, reg::core, CoreField::skipMaskPositive, 2);
  m_isa.movImm(0, q.skipMaskNegative & 0xffff);
  m_isa.str(0, reg::core, CoreField::skipMaskNegative, 2);
  m_isa.movImm(0, q.triggerSlot >= 0 ? 1 : 0);
  m_isa.str(0, reg::core, CoreField::trigger, 1);
  // w0 gathers the sampled signs, one bit per delay step, while `mask` notes at compile time which
  // steps have a sample. Slots 4, -1 and 6 give bits 0 and 2, so the mask is 5.
  m_isa.movImm(0, 0);
  uint32_t mask = 0;
  for (int k = 0; k < 3; ++k) {
    if (q.delaySlots[k] < 0) continue;
    m_isa.ldr(1, kSp, q.delaySlots[k], 1);
    m_isa.orrReg(0, 0, 1, k);
    mask |= 1u << k;
  }
  m_isa.str(0, reg::core, CoreField::signDelay, 1);
  m_isa.movImm(0, mask);
  m_isa.str(0, reg::core, CoreField::conditionDelay, 1);
  // Without a sampled condition the one in memory is still the current one.
  if (q.conditionSlot >= 0) {
    m_isa.ldr(0, kSp, q.conditionSlot, 1);
    m_isa.str(0, reg::core, CoreField::condition, 1);
  }
}

// Runs the clocks after the program's end. Each step may multiply a 24-bit operand by the
// coefficient in a program word and add the result to accumulator A; accumulator B does not
// change.
template <class Isa>
void JitEmitter<Isa>::emitTail(uint32_t core, const Node& X) {
  const int acc = reg::canonicalA[3];
  for (const CoreProgram::TailStep& t : X.tailSteps) {
    const uint32_t a = t.clock;
    if (core == 1 && N != 0) emitEram(t.eramStep, 768, 0, true);
    const asmjit::Label skip = m_isa.newLabel();
    // Past step 767 there is no word to multiply by; the sample and history updates below still
    // take place.
    if (t.state.pc <= 767) {
      if (a == 756) {
        liveWord(t.state.pc, 7);
        m_isa.ldr(6, reg::ring, 0, 4);
        m_isa.sbfx(6, 6, 0, 24);
        m_isa.str(6, reg::core, CoreField::lastOperand, 4);
      } else if (a == 757) {
        liveWord(t.state.pc, 7);
        m_isa.ldr(5, reg::frame, Layout::freezeClear, 4);
        m_isa.cmpImm(5, 0);
        // A nonzero freezeClear selects cell 255, zero selects cell 0. The constant is loaded
        // between compare and select, so that load must leave the flags alone.
        m_isa.movImm(5, 0xff);
        m_isa.csel(5, 5, kZr, Cond::ne);
        m_isa.ldrIdx(6, reg::ring, 5, 2, 4);
        m_isa.sbfx(6, 6, 0, 24);
        m_isa.str(6, reg::core, CoreField::lastOperand, 4);
      } else {
        m_isa.ldr(5, reg::frame, Layout::lastWritten(core), 4);
        // A negative lastWritten means there is no step to use, and the multiplication is skipped.
        m_isa.tbnz(5, 31, skip);
        // The word moves on one step every two clocks from lastWritten. Below 0x300 it stops at
        // 0x2ff: 0x2fe at clock 764 gives 0x301, hence 0x2ff. From 0x300 up it wraps in ten bits:
        // 0x3ff at clock 760 gives 0.
        m_isa.add(6, 5, (a - 758) / 2);
        m_isa.movImm(7, 0x2ff);
        m_isa.cmpReg(6, 7);
        m_isa.csel(7, 6, 7, Cond::lo);
        m_isa.andImm(6, 6, 0x3ff);
        m_isa.cmpImm(5, 0x300);
        m_isa.csel(6, 7, 6, Cond::lo);
        if (!m_wordsLoaded) throw std::logic_error("ESP kernel reads a program word it did not load");
        m_isa.ldrIdx(7, reg::words, 6, 2, 4);
        m_isa.ldr(6, reg::core, CoreField::lastOperand, 4);
        // The interpreter multiplies the 24-bit value of lastOperand.
        m_isa.sbfx(6, 6, 0, 24);
      }
      // The low byte is the signed coefficient, and bits 8-9 choose the shift.
      m_isa.sbfx(8, 7, 0, 8);
      m_isa.smull(8, 6, 8);
      m_isa.ubfx(7, 7, 8, 2);
      m_isa.shiftImm(Shift::lsl, 7, 7, 2);
      // Four shift counts packed in nibbles, lowest first: selectors 0, 1, 2 and 3 give 7, 6, 5
      // and 3. The selector was multiplied by 4 to become a bit position.
      m_isa.movImm(9, 0x3567);
      m_isa.shiftReg(Shift::lsr, 7, 9, 7);
      m_isa.andImm(7, 7, 0xf);
      m_isa.shiftReg(Shift::asr, 8, 8, 7, true);
      m_isa.addReg(acc, acc, 8);
      m_isa.sbfx(acc, acc, 0, 30);
    }
    m_isa.bind(skip);
    if (t.state.predicate.triggerSlot >= 0) m_isa.predicateSample(acc, uint32_t(t.state.predicate.triggerSlot));
    // The history has three slots, so only the last three clocks can still be seen in it. In a run
    // of 768 clocks these are 765, 766 and 767.
    if (m_clocks - a <= 3) {
      m_isa.str(acc, reg::core, CoreField::historyA + int32_t(4 * t.state.ringIndex), 4);
      m_isa.str(reg::canonicalB[3], reg::core, CoreField::historyB + int32_t(4 * t.state.ringIndex), 4);
    }
  }
  if (X.tailSteps.empty()) return;
  // The tail has moved past the state emitExit saved, so these stores replace it.
  const CoreProgram::State& last = X.tailSteps.back().after;
  m_isa.movImm(5, last.pc);
  m_isa.str(5, reg::core, CoreField::pc, 4);
  m_isa.str(kZr, reg::core, CoreField::lastWasRegisterMac, 1);
  m_isa.movImm(5, last.ringIndex);
  m_isa.str(acc, reg::core, CoreField::accA, 4);
  m_isa.str(5, reg::core, CoreField::indexA, 4);
  m_isa.str(reg::canonicalB[3], reg::core, CoreField::accB, 4);
  m_isa.str(5, reg::core, CoreField::indexB, 4);
  if (core == 1 && N != 0) {
    eramImmediate(last.controller);
    eramVariable(last.controller.addressBits);
  }
  savePredicate(core, last.predicate);
}

// Has to cover the cases in which liveWord is called. If one were left out, liveWord would throw
// and the kernel would be lost; if none applies, the load of the pointer is saved.
template <class Isa>
bool JitEmitter<Isa>::loadsProgramWords(uint32_t core) const {
  if (m_clocks >= 757) return true;
  for (const Node& n : program(core).nodes) {
    // An access reads its op, and the address fields the windows do not hold, from the live words.
    if (core == 1 && N != 0 &&
        (n.eramStep.starts || n.eramStep.chainedStart || n.state.controller.started || n.eramStep.after.started))
      return true;
    // Subop 6 reads its own word for the coefficient of its product.
    if (!n.idle && !n.noProduct && controlSubop(instruction(core, n.address), 6, 6)) return true;
  }
  return false;
}

template <class Isa>
void JitEmitter<Isa>::liveWord(uint32_t step, int r) {
  // A word read without the pointer loaded would read through a stale register: no kernel then.
  if (!m_wordsLoaded) throw std::logic_error("ESP kernel reads a program word it did not load");
  m_isa.ldr(r, reg::words, int32_t(step * 4), 4);
}

// An accumulator is a 30-bit value, and the register's two top bits may be stale until the block
// end wraps it, so it is sign-extended before use. With `sat` the result is also limited to 24
// bits.
template <class Isa>
void JitEmitter<Isa>::loadPipe(bool accB, int dst, bool sat) {
  m_isa.sbfx(dst, accB ? m_op->visibleB : m_op->visibleA, 0, 30);
  if (sat) m_isa.saturate(dst);
}

template <class Isa>
void JitEmitter<Isa>::publishCoefficient(uint32_t core, const Instr& ins) {
  // portCores has one bit per core; an instruction without this core's bit publishes nothing.
  if (!(ins.portCores & (1u << core))) return;
  m_isa.portStore(ins.has(kPortB) ? m_op->visibleB : m_op->visibleA, ins.port, RuntimeField<N>::ports, Layout::sources);
}

template <class Isa>
void JitEmitter<Isa>::emitPredicateSample(int r) {
  if (m_node->sampleSlot >= 0) m_isa.predicateSample(r, uint32_t(m_node->sampleSlot));
}

// Handles the two independent parts of the instruction: an optional store of the accumulator,
// whose value becomes the operand, and a coefficient taken from a source register instead of the
// program word.
template <class Isa>
void JitEmitter<Isa>::emitMacRegister(const Instr& I, int& operand, CoefficientFrom& from) {
  const uint8_t cb = I.coefficient;
  if (cb & 4) {
    // With coefficient bits 2 to 4 set, full scale by sign is stored. Bit 29 spreads to 0 or -1,
    // and the xor gives 0x7fffff for a value not below zero and -0x800000 for a negative one.
    if ((cb & 0x1c) == 0x1c) {
      m_isa.sbfx(0, I.has(kAccB) ? int(m_op->visibleB) : int(m_op->visibleA), 29, 1);
      m_isa.eorImm(0, 0, 0x7fffff);
    } else {
      loadPipe(I.has(kAccB), 0, true);
    }
    m_isa.str(0, reg::ring, int32_t(I.address) * 4, 4);
    operand = 0;
  }
  if (!m_op->noProduct) {
    // The top three bits of the field choose the source. After the transform, bits 16-23 of the
    // value serve as the signed coefficient, left in w1 for emitProduct.
    m_isa.ldr(1, reg::frame, Layout::sources + 4 * (cb >> 5), 4);
    m_isa.transformCoefficient(cb & 0x18);
    m_isa.sbfx(1, 1, 16, 8);
    from = CoefficientFrom::register1;
  }
}

// `o` is the register that receives a fetched operand and `e` tells whether the operand is needed
// at all. Subops that make their own operand set `operand`, and one with its own coefficient sets
// `from`.
template <class Isa>
void JitEmitter<Isa>::emitControl(uint32_t core, uint32_t s, const Instr& I, int o, bool e, int& operand,
                                  CoefficientFrom& from) {
  const CoreProgram::Operation& O = *m_op;
  auto vAcc = [&] { return I.has(kAccB) ? int(O.visibleB) : int(O.visibleA); };
  switch (I.subop) {
    case 0:
    case 1:
    case 2:
      // Subops 0, 1 and 2 test the accumulator for zero, negative and not negative. The flag stays
      // in reg::condition until the block end tests it.
      if (m_snapshot.jumpWide) {
        loadPipe(I.has(kAccB), 2, false);
        m_isa.cmpImm(2, 0);
        m_isa.setCondition(reg::condition, I.subop == 0 ? Cond::eq : (I.subop == 1 ? Cond::lt : Cond::ge));
      }
      break;
    case 4:
    case 5:
      // Bit 29 is the sign of the 30-bit accumulator, so the flag is 1 for a negative value.
      m_isa.ubfx(2, vAcc(), 29, 1);
      m_isa.str(2, reg::core, I.subop == 4 ? CoreField::flagDint : CoreField::flagSync, 1);
      break;
    case 6: {
      // The operand is the last operand shifted right by 7. When it is kept, the shift is done in
      // place in the last-operand register; otherwise w0 takes the result and the old value
      // survives.
      if (e) {
        if (o == reg::operand)
          m_isa.shiftImm(Shift::asr, 0, reg::lastOperand, 7);
        else
          m_isa.shiftLastInput(7);
      }
      if (!O.noProduct) {
        liveWord(s, 1);
        const int32_t wasRegister = m_node->state.lastWasRegisterMac;
        const asmjit::Label plain = m_isa.newLabel();
        const asmjit::Label done = m_isa.newLabel();
        // Whether a register MAC came before may be known (0 or 1) or open (negative). Only the
        // open case emits both ways of forming the coefficient with a run-time test; the known
        // cases emit one and no branch.
        if (wasRegister < 0) {
          m_isa.ldr(11, reg::core, CoreField::lastWasRegisterMac, 1);
          m_isa.cbz(11, plain);
        }
        if (wasRegister != 0) {
          m_isa.ubfx(1, 1, 5, 3);
          m_isa.coefficient(m_node->state.savedMode, Layout::sources, CoreField::savedMode);
          m_isa.ubfx(1, 1, 9, 7);
          if (wasRegister < 0) m_isa.b(done);
        }
        m_isa.bind(plain);
        // After an ordinary instruction the coefficient is simply the signed low byte of the word.
        if (wasRegister != 1) m_isa.sbfx(1, 1, 0, 8);
        m_isa.bind(done);
        from = CoefficientFrom::register1;
      }
      break;
    }
    case 7:
      if (core == 1) {
        loadPipe(I.has(kAccB), 2, false);
        m_isa.str(2, reg::runtime, RuntimeField<N>::offsetRegister, 4);
        m_isa.publishVarOffsetField(2, 3, Layout::sources);
      }
      break;
    case 10:
      loadPipe(I.has(kAccB), 2, true);
      m_isa.str(2, reg::runtime, RuntimeField<N>::hostReadRegister, 4);
      break;
    case 11:
      if (core == 1) {
        loadPipe(I.has(kAccB), 2, true);
        m_isa.str(2, reg::runtime, RuntimeField<N>::writeData, 4);
        // The cached packed word was made from the old writeData.
        m_packCached = false;
      }
      break;
    case 12:
    case 13:
    case 14:
    case 15:
      // Read data belongs to core 1; core 0 stores zero in the cell and multiplies zero.
      if (core == 0)
        m_isa.movImm(0, 0);
      else
        m_isa.ldr(0, reg::runtime, RuntimeField<N>::readData, 4);
      m_isa.str(0, reg::ring, int32_t(240 + (I.address & 15)) * 4, 4);
      operand = 0;
      break;
    default:
      break;
  }
}

// A skipped clock multiplies a zero operand.
template <class Isa>
void JitEmitter<Isa>::emitSkippedOperand(const CoreProgram::Predicate& P) {
  // Bit 0 of a mask means that this clock is skipped for that state of the condition. Both set
  // gives zero without a test. With the positive one alone, w0 survives when the condition is
  // nonzero; with the negative one alone, when it is zero.
  if ((P.skipMaskPositive & 1) && (P.skipMaskNegative & 1)) {
    m_isa.movImm(0, 0);
  } else {
    if (P.conditionSlot < 0)
      m_isa.ldr(2, reg::core, CoreField::condition, 1);
    else
      m_isa.ldr(2, kSp, P.conditionSlot, 1);
    m_isa.cmpImm(2, 0);
    m_isa.csel(0, 0, kZr, (P.skipMaskPositive & 1) ? Cond::ne : Cond::eq);
  }
}

// One instruction in fixed order: fetch the operand, do the kind's own store or control work, zero
// the operand if skipped, keep it as last operand, multiply into the destination, sample the sign.
template <class Isa>
void JitEmitter<Isa>::emitArithmetic(uint32_t core, uint32_t s) {
  const Instr& I = instruction(core, s);
  const Operation& O = *m_op;
  const CoreProgram::Predicate& P = m_node->predicate;
  if (I.kind == kNop) {
    // A no-operation changes no accumulator but still has its clock, so a planned sample is taken
    // from the unchanged A.
    emitPredicateSample(O.sourceA);
    return;
  }
  // Tells whether the operand value is needed: by a real multiplication, or because it is kept as
  // the last operand. If not, its load can be left out.
  const bool e = (O.noProduct || O.exponent >= 0) ? O.keepOperand != 0 : true;
  const bool skipBit = ((P.skipMaskPositive | P.skipMaskNegative) & 1) != 0;
  const bool fetches = fetchesOperand(I);
  const bool sub6 = controlSubop(I, 6, 6);
  // A kept operand is loaded straight into the last-operand register, which saves a move. That is
  // not possible when it is changed afterwards, by a skip or a complement, because those steps
  // work on w0.
  const int o = (O.keepOperand && e && !skipBit && ((fetches && I.kind != kComplement) || I.kind == kReadGram || sub6))
                    ? reg::lastOperand
                    : reg::operand;
  int operand = o;
  const int vA = O.visibleA;
  auto vSrc = [&] { return I.has(kSrcB) ? int(O.visibleB) : vA; };
  CoefficientFrom from = CoefficientFrom::table;

  if (e && fetches) {
    if (I.has(kImmediate))
      m_isa.movImm(o, I.immediate);
    else
      m_isa.ldr(o, reg::ring, int32_t(I.address) * 4, 4);
  }
  const int32_t gram = RuntimeField<N>::gramFromRing(core) + int32_t(I.address) * 4;
  switch (I.kind) {
    case kStoreAcc:
      m_isa.sbfx(0, vSrc(), 0, 30);
      m_isa.saturate(0);
      m_isa.str(0, reg::ring, int32_t(I.address) * 4, 4);
      operand = 0;
      break;
    case kReadGram:
      if (e) m_isa.ldr(o, reg::ring, gram, 4);
      break;
    case kWriteGram:
      m_isa.sbfx(2, vSrc(), 0, 30);
      m_isa.saturate(2);
      m_isa.str(2, reg::ring, gram, 4);
      break;
    case kMacRegister:
      emitMacRegister(I, operand, from);
      break;
    case kControl:
      if (I.has(kControlValid)) emitControl(core, s, I, o, e, operand, from);
      break;
    case kStoreAccGram:
      m_isa.sbfx(0, vSrc(), 0, 30);
      m_isa.saturate(0);
      m_isa.str(0, reg::ring, gram, 4);
      operand = 0;
      break;
    case kStoreWrapped:
      // Keeps the low 24 bits instead of saturating: 0x800000 becomes -0x800000, where kStoreAcc
      // would store 0x7fffff.
      m_isa.sbfx(0, vA, 0, 24);
      m_isa.str(0, reg::ring, int32_t(I.address) * 4, 4);
      operand = 0;
      break;
    case kStoreRectified:
      m_isa.sbfx(0, vA, 0, 30);
      m_isa.saturate(0);
      m_isa.cmpImm(0, 0);
      m_isa.csel(0, 0, kZr, Cond::ge);
      m_isa.str(0, reg::ring, int32_t(I.address) * 4, 4);
      operand = 0;
      break;
    case kComplement:
      if (e) {
        // The inverse within 23 bits: 5 becomes 0x7ffffa.
        m_isa.mvn(0, 0);
        m_isa.andImm(0, 0, 0x7fffff);
      }
      break;
    case kMagnitudeInverse:
    case kMagnitude:
      m_isa.sbfx(0, vA, 0, 30);
      m_isa.saturate(0);
      m_isa.str(0, reg::ring, int32_t(I.address) * 4, 4);
      // The cell gets the signed value, while the operand is folded. For kMagnitude a negative
      // value is inverted, so -5 gives 4. kMagnitudeInverse inverts the others: 5 gives 0x7ffffa
      // and -5 gives 0x7ffffb.
      if (e) {
        m_isa.mvn(2, 0);
        m_isa.cmpImm(0, 0);
        m_isa.csel(0, 2, 0, I.kind == kMagnitudeInverse ? Cond::ge : Cond::lt);
        m_isa.andImm(0, 0, 0x7fffff);
      }
      operand = 0;
      break;
    default:
      break;
  }

  // Comes before the copy below, so a skipped clock leaves zero as the last operand too. The store
  // to memory above has already happened and is not undone.
  if (e && skipBit) emitSkippedOperand(P);
  if (O.keepOperand && operand == reg::operand) m_isa.mov(reg::lastOperand, 0);
  const bool clean = operandClean(core, I);
  m_facts.apply(I, O, clean);
  const bool toB = I.has(kAccB);
  if (!O.noProduct) {
    m_isa.emitProduct(O.destination, toB ? O.sourceB : O.sourceA, operand, I.has(kLoad), clean, s, from, O.exponent);
    // The new value may exceed 30 bits; the mark tells the block end to wrap it.
    m_dirty |= 1u << O.destination;
  }
  // The sample follows accumulator A: its new value if the product went there, otherwise the one
  // it had.
  emitPredicateSample((!O.noProduct && !toB) ? O.destination : O.sourceA);
}

// ---- core 1's external-memory unit

template <class Isa>
void JitEmitter<Isa>::eramByte(int32_t field, uint32_t value) {
  m_isa.storeImm(reg::eram, field, value, 1);
}

// Emits one clock of the external-memory unit from the step the program builder worked out. w0
// holds this clock's five-bit operation field and x2 the unit's clock; eramChainedStart, the last
// user, needs both, so the helpers in between leave these registers alone. The running transfer is
// dealt with before the ended address phase replaces it.
template <class Isa>
void JitEmitter<Isa>::emitEram(const CoreProgram::EramStep& S, uint32_t pc, uint32_t j, bool end) {
  {
    using F = EramField<N>;
    const uint32_t L = m_snapshot.accessLength;
    // A raw read without a strobe left its transfer open for one more step; this closes it.
    if (m_rawReadEnds) {
      eramByte(F::transferActive, 0);
      m_rawReadEnds = false;
    }
    if (S.endsAddress) eramImmediate(S.before);
    if (S.starts || S.capturesPending || S.chainedStart) {
      // The field sits in bits 23-27 of the program word. Steps beyond 767 have no word and count
      // as operation 0.
      if (pc <= 767) {
        liveWord(pc, 0);
        m_isa.ubfx(0, 0, 23, 5);
      } else {
        m_isa.movImm(0, 0);
      }
    }
    if (end || S.starts || S.chainedStart) {
      m_isa.ldr(2, reg::eram, F::clock, 8);
      // The clock in memory is that of the block's start; for the fourth operation j is 3.
      if (j) m_isa.add(2, 2, j, true);
      if (end) {
        m_isa.add(3, 2, 1, true);
        m_isa.str(3, reg::eram, F::clock, 8);
      }
    }
    // A start that is not chained: note the operation, the start clock and the busy time, and
    // clear the offset parts that later clocks collect.
    if (S.starts) {
      eramByte(F::addressActive, 1);
      eramByte(F::addressChained, 0);
      m_isa.str(0, reg::eram, F::addressOp, 1);
      m_isa.str(2, reg::eram, F::startClock, 8);
      m_isa.add(3, 2, L, true);
      m_isa.str(3, reg::eram, F::busyUntil, 8);
      m_isa.str(kZr, reg::eram, F::addressOffset, 4);
      m_isa.str(kZr, reg::eram, F::offsetBits, 4);
    }
    eramVariable(S.firstAddressBits);
    if (S.capturesPending) m_isa.str(0, reg::eram, F::pendingOp, 1);
    extendedTransfer(S.transferMask, S.before.transferKind == 0x10);
    if (S.transferEnds) eramByte(F::transferActive, 0);
    if (S.lowHalf) emitEramLow(S);
    if (S.commit) emitEramCommit(S);
    if (S.endsAddress) emitEramAddress(S);
    eramVariable(S.secondAddressBits);
  }
}

template <class Isa>
void JitEmitter<Isa>::eramImmediate(const CoreProgram::Controller& c) {
  if (!c.started) return;
  // The offset comes ready-made from a table of windows, or is put together from up to four
  // five-bit fields of live words. Fields 3 and 1 in the first two places give 3 + 32 = 35. The
  // mask 0xfffff covers four full fields, so no masking is needed then.
  if (c.windowPosition >= 0) {
    m_isa.ldr(reg::address, reg::frame, Layout::externalWindows, 8);
    m_isa.ldr(3, reg::address, c.windowPosition * 4, 4);
    if (c.windowMask != 0xfffff) m_isa.andImm(3, 3, c.windowMask);
  } else {
    m_isa.movImm(3, 0);
    for (int k = 0; k < 4; ++k) {
      if (c.fieldSteps[k] < 0) continue;
      liveWord(uint32_t(c.fieldSteps[k]), 4);
      m_isa.ubfx(4, 4, 23, 5);
      m_isa.addReg(3, 3, 4, Shift::lsl, 5 * k);
    }
  }
  m_isa.str(3, reg::eram, EramField<N>::addressOffset, 4);
}

template <class Isa>
void JitEmitter<Isa>::eramVariable(uint32_t mask) {
  if (!mask) return;
  m_isa.ldr(3, reg::eram, EramField<N>::offsetRegister, 4);
  m_isa.shiftImm(Shift::lsr, 3, 3, 12);
  m_isa.andImm(3, 3, mask);
  // The bits are or-ed in because masks at different clocks deliver different bits; a start clears
  // the field.
  m_isa.ldr(4, reg::eram, EramField<N>::offsetBits, 4);
  m_isa.orrReg(4, 4, 3);
  m_isa.str(4, reg::eram, EramField<N>::offsetBits, 4);
}

// readData = the 24-bit value of w6.
template <class Isa>
void JitEmitter<Isa>::storeReadData() {
  m_isa.sbfx(6, 6, 0, 24);
  m_isa.str(6, reg::eram, EramField<N>::readData, 4);
}

// readData = the value of the packed word in w7.
template <class Isa>
void JitEmitter<Isa>::storeUnpacked() {
  unpackEramNative();
  m_isa.str(6, reg::eram, EramField<N>::readData, 4);
}

// writePacked takes the high byte of the packed word in w7.
template <class Isa>
void JitEmitter<Isa>::mergeWritePackedNext() {
  m_isa.ldr(8, reg::eram, EramField<N>::writePacked, 2);
  m_isa.shiftImm(Shift::lsr, 9, 7, 8);
  m_isa.bfi(8, 9, 8, 8);
  m_isa.str(8, reg::eram, EramField<N>::writePacked, 2);
}

// w7 = the packed form of writeData, packed once per block where a register
// can keep it (w21 when the core counts no clocks; a spill slot on x86-64).
template <class Isa>
void JitEmitter<Isa>::packWriteData() {
  // Without clock counting the clock register is free. On ARM there is no other candidate, so a
  // counting core packs the word again at each use.
  const int cache = !m_counting ? reg::clock : (Isa::kArm64 ? -1 : 18);
  if (cache >= 0 && m_packCached) {
    // On this path w6 is not loaded, so a caller that needs writeData itself must load it.
    m_isa.mov(7, cache);
    return;
  }
  m_isa.ldr(6, reg::eram, EramField<N>::writeData, 4);
  packEramNative();
  if (cache >= 0) {
    m_isa.mov(cache, 7);
    m_packCached = true;
  }
}

// w7 = the packed form of the 24-bit value in w6 (w6 becomes sign-extended; w4, w8, w9 scratch).
template <class Isa>
void JitEmitter<Isa>::packEramNative() {
  m_isa.sbfx(6, 6, 0, 24);
  // Xor with the sign gives the magnitude, with ~x for negative values, so one set of limits
  // serves both signs.
  m_isa.shiftImm(Shift::asr, 8, 6, 31);
  m_isa.eorReg(8, 6, 8);
  // Counting the limits reached gives an exponent from 0 to 3 and a shift of 4, 6, 8 or 10, which
  // leaves a 14-bit signed mantissa. 0x12345 has exponent 0 and packs to 0x1234; 0x100000 has
  // exponent 2 and packs to 0x9000.
  m_isa.cmpImm(8, 0x20000);
  m_isa.cset(9, Cond::hs);
  m_isa.cmpImm(8, 0x80000);
  m_isa.cset(4, Cond::hs);
  m_isa.addReg(9, 9, 4);
  m_isa.cmpImm(8, 0x200000);
  m_isa.cset(4, Cond::hs);
  m_isa.addReg(9, 9, 4);
  m_isa.shiftImm(Shift::lsl, 8, 9, 1);
  m_isa.add(8, 8, 4);
  m_isa.shiftReg(Shift::asr, 7, 6, 8);
  m_isa.andImm(7, 7, 0x3fff);
  m_isa.orrReg(7, 7, 9, 14);
}

// w6 = the value of the packed word in w7 (w8 scratch).
template <class Isa>
void JitEmitter<Isa>::unpackEramNative() {
  m_isa.ubfx(8, 7, 14, 2);
  m_isa.shiftImm(Shift::lsl, 8, 8, 1);
  m_isa.add(8, 8, 4);
  // The bits dropped in packing come back as zeros: 0x1234 unpacks to 0x12340.
  m_isa.sbfx(6, 7, 0, 14);
  m_isa.shiftReg(Shift::lsl, 6, 6, 8);
}

// One half of the word at the address in w5 takes the value in w6.
template <class Isa>
void JitEmitter<Isa>::writePhaseNative(bool high, bool writeData) {
  const uint32_t mask = EramRuntime<N>::kMask;
  m_isa.andImm(5, 5, mask);
  m_isa.ldr(11, reg::frame, Layout::externalData, 8);
  if (m_snapshot.compression) {
    if (writeData)
      packWriteData();
    else
      packEramNative();
    // The memory is kept twice, packed and as plain words. The merged packed word is unpacked
    // again below so that both copies agree.
    m_isa.ldrIdx(8, reg::packed, 5, 1, 2);
    // The half written comes from the new packed word, the other from the stored one.
    if (high) {
      // With a new word 0xabcd and a stored 0x1234, the high half gives 0xab34 and the low half
      // 0x12cd.
      m_isa.bfxil(7, 8, 0, 8);
    } else {
      m_isa.shiftImm(Shift::lsr, 9, 8, 8);
      m_isa.bfi(7, 9, 8, 8);
    }
    m_isa.andImm(7, 7, 0xffff);
    m_isa.strIdx(7, reg::packed, 5, 1, 2);
    unpackEramNative();
    m_isa.strIdx(6, 11, 5, 2, 4);
  } else if (m_snapshot.raw00()) {
    m_isa.sbfx(6, 6, 0, 24);
    m_isa.strIdx(6, 11, 5, 2, 4);
  } else {
    // Without packing, the halves are 12 bits each: the stored word keeps the half that is not
    // being written.
    m_isa.ldrIdx(7, 11, 5, 2, 4);
    m_isa.andImm(7, 7, high ? 0xfffu : 0xfff000u);
    m_isa.andImm(6, 6, high ? 0xfff000u : 0xfffu);
    m_isa.orrReg(6, 6, 7);
    m_isa.sbfx(6, 6, 0, 24);
    m_isa.strIdx(6, 11, 5, 2, 4);
  }
}

// Moves the bits in m from the transfer's source into the read register and keeps the others, so a
// transfer spread over several clocks fills it piece by piece.
template <class Isa>
void JitEmitter<Isa>::extendedTransfer(uint32_t m, bool write) {
  using F = EramField<N>;
  if (!m) return;
  const bool compressed = m_snapshot.compression != 0;
  if (write) {
    if (m_snapshot.timingBit && (m_snapshot.raw00() || m_snapshot.mode == 0x60)) return;
    if (compressed) {
      packWriteData();
    } else {
      m_isa.ldr(6, reg::eram, F::writeData, 4);
      m_isa.mov(7, 6);
    }
  } else {
    if (m_snapshot.timingBit) return;
    m_isa.ldr(5, reg::eram, F::address, 4);
    m_isa.andImm(5, 5, EramRuntime<N>::kMask);
    if (compressed) {
      m_isa.ldrIdx(7, reg::packed, 5, 1, 2);
    } else {
      m_isa.ldr(11, reg::frame, Layout::externalData, 8);
      m_isa.ldrIdx(6, 11, 5, 2, 4);
      packEramNative();
    }
  }
  m_isa.ldr(8, reg::eram, compressed ? F::readPacked : F::readData, compressed ? 2 : 4);
  m_isa.andImm(8, 8, ~m);
  m_isa.andImm(7, 7, m);
  m_isa.orrReg(7, 7, 8);
  if (compressed) {
    m_isa.andImm(7, 7, 0xffff);
    m_isa.str(7, reg::eram, F::readPacked, 2);
    storeUnpacked();
  } else {
    m_isa.sbfx(7, 7, 0, 24);
    m_isa.str(7, reg::eram, F::readData, 4);
  }
}

// The first half of the data phase. A write puts its low half at lowAddress; a read shows the low
// half that was fetched at the address phase.
template <class Isa>
void JitEmitter<Isa>::emitEramLow(const CoreProgram::EramStep& S) {
  using F = EramField<N>;
  const bool write = S.before.transferKind == 0x10;
  const bool compressed = m_snapshot.compression != 0;
  if (write) {
    // Writes the value latched when the transfer began, since writeData may have changed. A
    // chained access leaves this write out.
    if (S.strobe && !S.before.transferChained) {
      m_isa.ldr(5, reg::eram, F::lowAddress, 4);
      m_isa.ldr(6, reg::eram, F::writeLatch, 4);
      writePhaseNative(false);
    }
    if (compressed) {
      // The packed write data is renewed here, and its high byte goes into writePacked for the
      // commit.
      packWriteData();
      mergeWritePackedNext();
      m_isa.str(7, reg::eram, F::readPacked, 2);
      if (updatesReadData(S, 1)) storeUnpacked();
    } else {
      m_isa.ldr(6, reg::eram, F::writeData, 4);
      storeReadData();
    }
  } else if (compressed) {
    m_isa.ldr(7, reg::eram, F::fetchLatch, 1);
    // With just the low byte known, it fills both halves: 0x34 reads as 0x3434. The unpacked case
    // below does the same with 12 bits: 0xabc becomes 0xabcabc.
    m_isa.orrReg(7, 7, 7, 8);
    m_isa.str(7, reg::eram, F::readPacked, 2);
    if (updatesReadData(S, 1)) storeUnpacked();
  } else {
    m_isa.ldr(6, reg::eram, F::wordLatch, 4);
    m_isa.andImm(6, 6, 0xfff);
    m_isa.orrReg(6, 6, 6, 12);
    storeReadData();
  }
}

// The second half of the data phase: the high half is written or read, and the transfer ends.
template <class Isa>
void JitEmitter<Isa>::emitEramCommit(const CoreProgram::EramStep& S) {
  using F = EramField<N>;
  const bool write = S.before.transferKind == 0x10;
  const bool compressed = m_snapshot.compression != 0;
  eramByte(F::transferActive, 0);
  // In this mode the whole word was already moved at the address phase, so a write only has to
  // show its data in readData.
  if (m_snapshot.raw00()) {
    if (write) {
      m_isa.ldr(6, reg::eram, F::writeData, 4);
      storeReadData();
    }
    return;
  }
  // Without a strobe the transfer ends but moves no high half.
  if (!S.strobe) return;
  if (write) {
    if (compressed) {
      packWriteData();
      mergeWritePackedNext();
      m_isa.ldr(5, reg::eram, F::address, 4);
      m_isa.ldr(6, reg::eram, F::writeData, 4);
      writePhaseNative(true, true);
      // readPacked = (writePacked & 0xff00) | (readPacked & 0xff)
      m_isa.ldr(7, reg::eram, F::writePacked, 2);
      m_isa.ldr(8, reg::eram, F::readPacked, 2);
      m_isa.bfxil(7, 8, 0, 8);
      m_isa.str(7, reg::eram, F::readPacked, 2);
      if (updatesReadData(S, 2)) storeUnpacked();
    } else {
      m_isa.ldr(5, reg::eram, F::address, 4);
      m_isa.ldr(6, reg::eram, F::writeData, 4);
      writePhaseNative(true);
      // The read register keeps its low 12 bits and takes the high 12 from the data just written.
      m_isa.ldr(7, reg::eram, F::readData, 4);
      m_isa.andImm(7, 7, 0xfff);
      m_isa.ldr(6, reg::eram, F::writeData, 4);
      m_isa.andImm(6, 6, 0xfff000);
      m_isa.orrReg(6, 6, 7);
      storeReadData();
    }
  } else {
    m_isa.ldr(5, reg::eram, F::address, 4);
    m_isa.andImm(5, 5, EramRuntime<N>::kMask);
    if (compressed) {
      // The high byte is read from memory now, at the full address, while the low byte was latched
      // earlier from lowAddress, so the two can come from different words.
      m_isa.ldrIdx(7, reg::packed, 5, 1, 2);
      m_isa.andImm(7, 7, 0xff00);
      m_isa.ldr(8, reg::eram, F::fetchLatch, 1);
      m_isa.orrReg(7, 7, 8);
      m_isa.str(7, reg::eram, F::readPacked, 2);
      if (updatesReadData(S, 2)) storeUnpacked();
    } else {
      m_isa.ldr(11, reg::frame, Layout::externalData, 8);
      m_isa.ldrIdx(6, 11, 5, 2, 4);
      m_isa.andImm(6, 6, 0xfff000);
      m_isa.ldr(7, reg::eram, F::wordLatch, 4);
      m_isa.andImm(7, 7, 0xfff);
      m_isa.orrReg(6, 6, 7);
      storeReadData();
    }
  }
}

// Into transfer: the ended address phase's operation, start and write data move to the transfer.
template <class Isa>
void JitEmitter<Isa>::eramIntoTransfer(const CoreProgram::EramStep& S, bool gapAtRunTime) {
  using F = EramField<N>;
  const bool raw00 = m_snapshot.raw00();
  const bool chained = S.before.chained;
  m_isa.ldr(3, reg::eram, F::startClock, 8);
  // The gap to the previous transfer goes into x1 for eramWordAtAddress. It has to be taken before
  // transferStart is overwritten below.
  if (gapAtRunTime) {
    m_isa.ldr(4, reg::eram, F::transferStart, 8);
    m_isa.subReg(1, 3, 4, true);
  }
  eramByte(F::transferActive, 1);
  eramByte(F::addressActive, 0);
  eramByte(F::transferChained, chained ? 1 : 0);
  m_isa.ldr(4, reg::eram, F::addressOp, 1);
  m_isa.str(4, reg::eram, F::transferOp, 1);
  m_isa.str(3, reg::eram, F::transferStart, 8);
  m_isa.add(3, 3, raw00 ? ERAM_COMMIT_STAGE_RAW_SINGLE : ERAM_COMMIT_STAGE, true);
  m_isa.str(3, reg::eram, F::dataClock, 8);
  // The write data is latched where a later clock writes it out.
  if (S.updateReadData) {
    m_isa.ldr(6, reg::eram, F::writeData, 4);
    m_isa.str(6, reg::eram, F::writeLatch, 4);
  } else {
    ++m_eramUpdatesLeftOut;
  }
  if (S.updateReadPacked) {
    packWriteData();
    m_isa.str(7, reg::eram, F::writePacked, 2);
  } else {
    ++m_eramUpdatesLeftOut;
  }
}

// Bits 0, 1 and 2 of readLatchMode stand for the address phase, the low half and the commit. A
// clear bit lets the caller leave out the unpacking, and the omission is counted.
template <class Isa>
bool JitEmitter<Isa>::updatesReadData(const CoreProgram::EramStep& S, uint32_t bit) {
  if (S.readLatchMode & (1u << bit)) return true;
  ++m_eramUpdatesLeftOut;
  return false;
}

// The address: the offset on the base, in its bank; without a strobe only its low nine bits reach the low address.
template <class Isa>
void JitEmitter<Isa>::eramAddress(const CoreProgram::EramStep& S) {
  using F = EramField<N>;
  const uint32_t type = S.before.accessKind;
  // The old address is read before it is replaced; without a strobe its upper bits go into
  // lowAddress.
  m_isa.ldr(3, reg::eram, F::address, 4);
  m_isa.ldr(4, reg::eram, F::addressOffset, 4);
  m_isa.ldr(6, reg::eram, F::eramBase, 4);
  // Kind 0x18 builds the address from the base with parts masked out; other kinds add an 18-bit
  // offset to the base.
  if (type == 0x18) {
    m_isa.movImm(7, 0);
    static constexpr uint32_t kGroups[4][2] = {{0, 0x1f}, {5, 0x3e0}, {10, 0x7c00}, {15, 0xf8000}};
    // Bits 0, 5, 10 and 15 of the offset each clear a five-bit group of the base, as neg turns the
    // single bit into a full mask. An offset of 0x21 clears the low ten bits.
    for (const auto& g : kGroups) {
      m_isa.ubfx(8, 4, int(g[0]), 1);
      m_isa.neg(8, 8);
      m_isa.andImm(8, 8, g[1]);
      m_isa.orrReg(7, 7, 8);
    }
    m_isa.bicReg(5, 6, 7);
    m_isa.ldr(6, reg::eram, F::offsetBits, 4);
    m_isa.addReg(5, 5, 6);
    // Bit 1 of the offset adds one to the address, and bit 8 selects the bank. highBank stays in
    // memory, so accesses of other kinds use the bank chosen last.
    m_isa.ubfx(6, 4, 1, 1);
    m_isa.addReg(5, 5, 6);
    m_isa.andImm(6, 4, 0x100);
    m_isa.str(6, reg::eram, F::highBank, 4);
  } else {
    m_isa.andImm(5, 4, 0x3ffff);
    m_isa.addReg(5, 5, 6);
  }
  m_isa.ldr(6, reg::eram, F::highBank, 4);
  m_isa.cmpImm(6, 0);
  m_isa.movImm(6, 0x40000);
  m_isa.csel(6, 6, kZr, Cond::ne);
  m_isa.addReg(5, 5, 6);
  m_isa.andImm(5, 5, 0x7ffff);
  m_isa.str(5, reg::eram, F::address, 4);
  if (S.strobe) {
    m_isa.str(5, reg::eram, F::lowAddress, 4);
  } else {
    // With an old address of 0x12345 and a new one of 0x00678, lowAddress becomes 0x12278.
    m_isa.andImm(3, 3, 0xfffffe00u);
    m_isa.andImm(4, 5, 0x1ff);
    m_isa.orrReg(3, 3, 4);
    m_isa.str(3, reg::eram, F::lowAddress, 4);
  }
}

// The word at the address: packed, native or raw, read or written.
template <class Isa>
void JitEmitter<Isa>::eramWordAtAddress(const CoreProgram::EramStep& S, bool gapAtRunTime) {
  using F = EramField<N>;
  const uint32_t mask = EramRuntime<N>::kMask;
  const bool write = S.before.accessKind == 0x10;
  const bool compressed = m_snapshot.compression != 0;
  const bool raw00 = m_snapshot.raw00();
  // Unpacked words in a nonzero mode, which are moved in two 12-bit halves.
  const bool u01 = !compressed && m_snapshot.mode != 0;
  const bool chained = S.before.chained;
  if (m_snapshot.longAccess()) extendedTransfer(S.addressEndMask, write);
  if (compressed) {
    if (write) {
      packWriteData();
      // The read register keeps its high byte and takes the low byte of the new packed word.
      m_isa.ldr(8, reg::eram, F::readPacked, 2);
      m_isa.shiftImm(Shift::lsr, 8, 8, 8);
      m_isa.bfi(7, 8, 8, 8);
      m_isa.andImm(7, 7, 0xffff);
      m_isa.str(7, reg::eram, F::readPacked, 2);
      if (updatesReadData(S, 0)) storeUnpacked();
    } else {
      m_isa.ldr(5, reg::eram, F::lowAddress, 4);
      m_isa.andImm(5, 5, mask);
      m_isa.ldrIdx(7, reg::packed, 5, 1, 2);
      // A chained read shows the high byte in both halves: 0x9034 is latched as 0x9090.
      if (chained) {
        m_isa.shiftImm(Shift::lsr, 8, 7, 8);
        m_isa.andImm(7, 7, 0xff00);
        m_isa.orrReg(7, 7, 8);
      }
      m_isa.str(7, reg::eram, F::fetchLatch, 2);
      // gapKnown is 1 when the gap is known to be short, in which case the read register keeps its
      // value, and negative when it is decided at run time.
      if (chained || S.gapKnown != 1) {
        // readPacked keeps its high byte and takes the fetched low byte.
        const bool readData = updatesReadData(S, 0);
        m_isa.ldr(8, reg::eram, F::readPacked, 2);
        if (readData) m_isa.ldr(9, reg::eram, F::readData, 4);
        m_isa.bfxil(8, 7, 0, 8);
        // Unpacking uses w8 as scratch, so the merged word moves to w7 and the old one is loaded
        // again below.
        m_isa.mov(7, 8);
        if (readData) unpackEramNative();
        if (gapAtRunTime) {
          // A start 12 clocks or less after the previous transfer's keeps both.
          m_isa.ldr(8, reg::eram, F::readPacked, 2);
          m_isa.cmpImm(1, 12, true);
          m_isa.csel(7, 8, 7, Cond::ls);
          if (readData) {
            m_isa.cmpImm(1, 12, true);
            m_isa.csel(6, 9, 6, Cond::ls);
          }
        }
        m_isa.str(7, reg::eram, F::readPacked, 2);
        if (readData) m_isa.str(6, reg::eram, F::readData, 4);
      }
    }
  }
  if (u01) {
    if (write) {
      m_isa.ldr(6, reg::eram, F::writeData, 4);
    } else {
      m_isa.ldr(5, reg::eram, F::lowAddress, 4);
      m_isa.andImm(5, 5, mask);
      m_isa.ldr(11, reg::frame, Layout::externalData, 8);
      m_isa.ldrIdx(6, 11, 5, 2, 4);
    }
    // The whole word is latched, since the later half steps take their low 12 bits from it.
    m_isa.str(6, reg::eram, F::wordLatch, 4);
    m_isa.andImm(6, 6, 0xfff);
    m_isa.ldr(7, reg::eram, F::readData, 4);
    m_isa.andImm(7, 7, 0xfff000);
    m_isa.orrReg(6, 6, 7);
    storeReadData();
  }
  // The transfer stays active for now, and emitEram closes it at its next step.
  if (raw00 && !S.strobe && !write) m_rawReadEnds = true;
  // With a strobe the whole word moves at once. A read is then finished, while a write stays
  // active until its commit.
  if (raw00 && S.strobe) {
    m_isa.ldr(5, reg::eram, F::address, 4);
    m_isa.andImm(5, 5, mask);
    m_isa.ldr(11, reg::frame, Layout::externalData, 8);
    if (write) {
      m_isa.ldr(6, reg::eram, F::writeData, 4);
      m_isa.sbfx(6, 6, 0, 24);
      m_isa.strIdx(6, 11, 5, 2, 4);
      m_isa.str(6, reg::eram, F::readData, 4);
    } else {
      m_isa.ldrIdx(6, 11, 5, 2, 4);
      storeReadData();
      eramByte(F::transferActive, 0);
    }
  }
}

// A chained access starts at once.
template <class Isa>
void JitEmitter<Isa>::eramChainedStart(const CoreProgram::EramStep& S) {
  using F = EramField<N>;
  // Started from a pending operation, the access counts from one clock earlier, and this clock's
  // field in w0 is already its first offset part. Otherwise w0 is the operation itself and the
  // offset starts at zero.
  const bool P = S.chainedFromPending != 0;
  eramByte(F::addressActive, 1);
  eramByte(F::addressChained, 1);
  if (P)
    m_isa.ldr(3, reg::eram, F::pendingOp, 1);
  else
    m_isa.mov(3, 0);
  m_isa.str(3, reg::eram, F::addressOp, 1);
  m_isa.add(3, 2, P ? -1 : 0, true);
  m_isa.str(3, reg::eram, F::startClock, 8);
  m_isa.add(3, 3, m_snapshot.accessLength, true);
  m_isa.str(3, reg::eram, F::busyUntil, 8);
  if (P)
    m_isa.str(0, reg::eram, F::addressOffset, 4);
  else
    m_isa.str(kZr, reg::eram, F::addressOffset, 4);
  m_isa.str(kZr, reg::eram, F::offsetBits, 4);
  m_isa.str(kZr, reg::eram, F::pendingOp, 1);
}

// The end of an address phase. The order matters: the operation, start clock and offset of the
// ended phase are used up by the first three steps, and a chained start then overwrites them for
// the next access.
template <class Isa>
void JitEmitter<Isa>::emitEramAddress(const CoreProgram::EramStep& S) {
  const bool write = S.before.accessKind == 0x10;
  const bool compressed = m_snapshot.compression != 0;
  // Only an unchained packed read depends on the gap, and code for it is needed just when the
  // builder could not settle it.
  const bool gapAtRunTime = compressed && !write && !S.before.chained && S.gapKnown < 0;
  eramIntoTransfer(S, gapAtRunTime);
  eramAddress(S);
  eramWordAtAddress(S, gapAtRunTime);
  if (S.chainedStart) eramChainedStart(S);
}

#pragma GCC diagnostic pop

// The member bodies are defined here, so other source files can link against these values of N
// alone. A further value needs an entry in this list and in the compileKernel list, and would
// share the last dump counter.
template class JitEmitter<HostIsa<0>>;
template class JitEmitter<HostIsa<17>>;
template class JitEmitter<HostIsa<18>>;
template class JitEmitter<HostIsa<19>>;

// The dispatcher's entry: kernels of this machine's back end in the process's code runtime.
template <int N>
KernelFunction compileKernel(const ProgramSnapshot& snapshot, uint32_t clocks) {
  return JitEmitter<HostIsa<N>>::compile(jitRuntime(), snapshot, clocks);
}

template KernelFunction compileKernel<0>(const ProgramSnapshot&, uint32_t);
template KernelFunction compileKernel<17>(const ProgramSnapshot&, uint32_t);
template KernelFunction compileKernel<18>(const ProgramSnapshot&, uint32_t);
template KernelFunction compileKernel<19>(const ProgramSnapshot&, uint32_t);

}  // namespace esp
