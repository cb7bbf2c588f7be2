/*
 * Steps both cores through a frame, with the ERAM unit clocked beside core 1. runProgram is the
 * clock-by-clock path: stepClock does port stores, then the ERAM clock, then the instructions, and
 * after kExecSteps stepTail takes over. Three shortcuts exist: skipAhead passes over runs of nops,
 * runSequential runs core 1's whole frame before core 0's, and runInhibitedFrame plays back a list
 * of zero stores. The last two leave the cycle loop, so finishBatchedFrame raises their dint edges
 * afterwards. sync closes a frame and sets cycle to 0, on which the frame-start checks rely.
 */
#include "esp/interpreter.h"

#include <algorithm>
#include <cstring>

namespace esp {

namespace {

// A 24-bit operand times a signed 8-bit coefficient is at most 2^30 in size, so the product fits
// 32 bits before the shift.
int32_t productOf(int32_t v, int32_t c, uint32_t s) { return (sext24(v) * c) >> s; }

uint32_t ceilDiv(uint64_t a, uint64_t b) { return uint32_t((a + b - 1) / b); }

}  // namespace

template <int N>
Interpreter<N>::Interpreter(Runtime<N>* rt) : Base<N>(rt) {
  iramWriteTarget[0] = this->runtime->core[0].iram;
  iramWriteTarget[1] = this->runtime->core[1].iram;
}

// Gives the full register value; callers cut out bits 16-23 as the main coefficient or bits 9-15
// as its low part. Mode 0x10 turns a non-negative value into 0x7fffff minus it, so 0x100000
// becomes 0x6fffff; mode 8 inverts all bits.
template <int N>
uint32_t Interpreter<N>::coefficientValue(uint8_t selector, uint8_t mode) const {
  const Runtime<N>& r = *this->runtime;
  int32_t value;
  if (selector == 7)
    value = r.ports[5];
  else if (selector == 6)
    value = int32_t(uint32_t(r.eram.offsetRegister & 0xfff) << 11);
  else
    value = r.ports[selector & 7];
  if (mode == 0x10) return (uint32_t(value) & 0x7fffff) ^ (value < 0 ? 0xffffffffu : 0x7fffffu);
  if (mode == 8) return ~uint32_t(value);
  return uint32_t(value);
}

// Looks up the step without changing state, so port stores and GRAM conflicts can be settled
// before either core runs. execute resolves the same jump again and clears it.
template <int N>
const Instr* Interpreter<N>::fetch(uint32_t k) const {
  const CoreState& c = this->runtime->core[k];
  if (c.pc >= kFrameSteps) return nullptr;
  const uint32_t p = int32_t(c.pc) == c.jumpAt ? c.jumpTarget & 0x3ff : c.pc;
  return &this->image[k][p];
}

template <int N>
void Interpreter<N>::portStore(uint32_t k, const Instr& ins) {
  if (!(ins.portCores & (1u << k))) return;
  const CoreState& c = this->runtime->core[k];
  this->runtime->ports[ins.port] = sat24(ins.has(kPortB) ? c.readB() : c.readA());
}

template <int N>
void Interpreter<N>::idleClock(uint32_t k) {
  CoreState& c = this->runtime->core[k];
  c.skipPipeline(0);
  c.lastWasRegisterMac = 0;
  c.pushHistory();
}

template <int N>
void Interpreter<N>::execute(uint32_t k, const Instr& ins) {
  Runtime<N>& r = *this->runtime;
  CoreState& C = r.core[k];
  uint32_t p = C.pc;
  if (int32_t(p) == C.jumpAt) {
    p = C.jumpTarget & 0x3ff;
    C.jumpAt = -1;
  }
  C.pc = p + 1;
  if (ins.kind == kNop) {
    idleClock(k);
    return;
  }
  const uint32_t a = C.base + ins.address;
  int32_t* store = iramWriteTarget[k];
  // Reads come from iram, but stores go through this pointer, which routeStores may have aimed at
  // scratch.
  int32_t v = ins.has(kImmediate) ? int32_t(ins.immediate) : C.iram[a];
  int32_t c = int8_t(ins.coefficient);
  const uint32_t s = ins.shift;
  uint8_t t = 0;
  auto readSel = [&](bool b) { return b ? C.readB() : C.readA(); };
  switch (ins.kind) {
    case kMac:
    case kPlain:
      break;
    case kStoreAcc:
      v = sat24(readSel(ins.has(kSrcB)));
      store[a] = v;
      break;
    case kReadGram:
      v = r.gram[a];
      break;
    case kWriteGram:
      r.gram[a] = sat24(readSel(ins.has(kSrcB)));
      break;
    case kMacRegister: {
      const uint8_t cb = ins.coefficient;
      // Bit 2 of the coefficient byte asks for a store as well. With bits 3 and 4 also set the
      // stored value is full scale by sign, so 5 gives 0x7fffff and -5 gives -0x800000.
      if (cb & 4) {
        const int32_t x = readSel(ins.has(kAccB));
        const int32_t y = (cb & 0x1c) == 0x1c ? (x >= 0 ? 0x7fffff : -0x800000) : sat24(x);
        store[a] = y;
        v = y;
      }
      // Kept for control subop 6, which reads the low coefficient part under the same mode.
      C.savedMode = cb & 0x18;
      c = int8_t(uint8_t(coefficientValue(cb >> 5, cb & 0x18) >> 16));
      break;
    }
    case kControl: {
      if (!ins.has(kControlValid)) break;
      const bool xb = ins.has(kAccB);
      auto jump = [&] {
        C.jumpTarget = this->jumpWide ? (ins.word & 0x3ff) : (ins.word & 0xff);
        // Two more instructions run before the jump takes effect: one at step 100 sets 103, so 101
        // and 102 run and the target replaces 103.
        C.jumpAt = int32_t(p + 3);
      };
      switch (ins.subop) {
        case 0:
        case 1:
        case 2: {
          bool take = true;
          if (this->jumpWide) {
            const int32_t x = xb ? C.rawB() : C.rawA();
            take = ins.subop == 0 ? x == 0 : (ins.subop == 1 ? x < 0 : x >= 0);
          }
          if (take) jump();
          break;
        }
        case 3:
          jump();
          break;
        case 4:
          C.flagDint = readSel(xb) < 0;
          break;
        case 5:
          C.flagSync = readSel(xb) < 0;
          break;
        case 6:
          // Second half of a long multiply: the last operand drops 7 bits because coefficient bits
          // 9-15 weigh 1/128 of the high byte that the register MAC used. If no such MAC came on
          // the clock before, the instruction's own coefficient stays.
          v = C.lastOperand >> 7;
          if (C.lastWasRegisterMac) c = int32_t((coefficientValue(ins.coefficient >> 5, C.savedMode) >> 9) & 0x7f);
          break;
        case 7:
          if (k == 1) r.eram.offsetRegister = xb ? C.rawB() : C.rawA();
          break;
        case 10:
          r.hostReadRegister = sat24(readSel(xb));
          break;
        case 11:
          if (k == 1) r.eram.writeData = sat24(readSel(xb));
          break;
        case 12:
        case 13:
        case 14:
        case 15:
          // Core 0 gets 0, as only core 1 works with the ERAM registers. Subops 12 to 15 with
          // address | 0xf0 land in slots 0xfc to 0xff above the base.
          v = k == 0 ? 0 : r.eram.readData;
          store[C.base + (ins.address | 0xf0)] = v;
          break;
        default:
          break;
      }
      break;
    }
    case kStoreAccGram:
      v = sat24(readSel(ins.has(kSrcB)));
      r.gram[a] = v;
      break;
    case kStoreWrapped:
      v = sext24(C.readA());
      store[a] = v;
      break;
    case kStoreRectified:
      v = std::min(std::max(C.readA(), 0), 0x7fffff);
      store[a] = v;
      break;
    case kTrigger:
      t = 1;
      break;
    case kComplement:
      v = int32_t(~uint32_t(v) & 0x7fffff);
      break;
    case kMagnitudeInverse:
    case kMagnitude: {
      const int32_t x = C.readA();
      const int32_t y = sat24(x);
      store[a] = y;
      // Inverting a negative value gives its size less one, so -5 becomes 4. kMagnitudeInverse
      // flips the other sign and yields 0x7fffff minus that, here 0x7ffffb.
      const bool flip = ins.kind == kMagnitudeInverse ? x >= 0 : x < 0;
      v = int32_t((uint32_t(y) ^ (flip ? 0xffffffffu : 0u)) & 0x7fffff);
      break;
    }
    default:
      break;
  }
  // A skipped instruction only gets a zero operand: its store above has already happened, and
  // kLoad still clears the accumulator.
  if ((C.condition ? C.skipMaskNegative : C.skipMaskPositive) & 1) v = 0;
  int32_t& D = ins.has(kAccB) ? C.accB : C.accA;
  D = wrap30((ins.has(kLoad) ? 0 : D) + productOf(v, c, s));
  C.skipPipeline(t);
  C.lastOperand = v;
  C.lastWasRegisterMac = ins.kind == kMacRegister;
  C.pushHistory();
}

template <int N>
void Interpreter<N>::stallGram(uint32_t k) {
  CoreState& c = this->runtime->core[k];
  // A jump waits in clocks, not instructions, so a stall brings it one step nearer: set at step
  // 100 for 103 and stalled at 101, it replaces step 102. At pc + 1 it stays, so the waiting
  // instruction still runs first.
  if (c.jumpAt > int32_t(c.pc) + 1) --c.jumpAt;
  idleClock(k);
}

// These clocks run no instructions but keep multiplying into accumulator A. The first two take an
// operand from IRAM and the coefficient from the word at pc; later ones reuse that operand with
// words counted from the last written step.
template <int N>
void Interpreter<N>::stepTail(uint32_t k, uint32_t j, bool wrapOffset) {
  CoreState& C = this->runtime->core[k];
  if (C.pc < kFrameSteps) {
    const uint32_t p = C.pc;
    C.pc = p + 1;
    if (j <= 1) {
      const uint32_t w = this->programWords[k][p];
      const int32_t v = sext24(C.iram[C.base + (j == 1 && wrapOffset ? 255 : 0)]);
      C.lastOperand = v;
      C.accA = wrap30(C.accA + productOf(v, int8_t(w & 0xff), shiftForCode(w >> 8)));
    } else if (this->lastWritten[k] >= 0) {
      const uint32_t L = uint32_t(this->lastWritten[k]);
      // Each word serves two clocks: with L = 100, j = 4 and 5 both read step 101. For L below 768
      // the index stops at 767, otherwise it wraps at 1024.
      uint32_t idx = L + (j - 2) / 2;
      idx = L < 768 ? std::min(idx, 767u) : idx % 1024;
      const uint32_t w = this->programWords[k][idx];
      C.accA = wrap30(C.accA + productOf(C.lastOperand, int8_t(w & 0xff), shiftForCode(w >> 8)));
    }
  }
  idleClock(k);
}

template <int N>
void Interpreter<N>::eramClock(bool core1Active) {
  if constexpr (N > 0) {
    Runtime<N>& r = *this->runtime;
    const uint32_t cyc = r.cycle;
    const uint32_t pc = r.core[1].pc;
    // The op is read at the plain pc, without the jump lookup that fetch makes, so on the clock of
    // a jump it still comes from the step being replaced.
    const uint8_t op = core1Active && cyc < kExecSteps && pc < kFrameSteps ? this->image[1][pc].eramOp : 0;
    r.eram.clockStep(op, cyc < kExecSteps - 1 && core1Active, cyc != 757);
  } else {
    (void)core1Active;
  }
}

template <int N>
void Interpreter<N>::stepClock(bool core0, bool core1) {
  Runtime<N>& r = *this->runtime;
  const uint32_t cyc = r.cycle;
  const Instr* ins0 = core0 ? fetch(0) : nullptr;
  const Instr* ins1 = core1 ? fetch(1) : nullptr;
  if (cyc < kExecSteps) {
    // Both cores' port stores come before the instructions, so a port written on this clock is
    // already seen by a register MAC of either core. Core 1 wins if both write the same port.
    if (ins0) portStore(0, *ins0);
    if (ins1) portStore(1, *ins1);
  }
  // Clocked before core 1 executes: a writeData or offsetRegister set on this clock reaches the
  // unit on the next one, and pc still names the current step.
  eramClock(core1);
  const bool active[2] = {core0, core1};
  if (cyc >= kExecSteps) {
    for (uint32_t k = 0; k < 2; ++k) {
      if (active[k])
        stepTail(k, cyc - kExecSteps, !this->freezeSet());
      else if (r.core[k].pc < kFrameSteps)
        ++r.core[k].pc;
    }
    return;
  }
  if (ins0 && ins1 && ins0->has(kGram) && ins1->has(kGram))
    stallGram(0);
  else if (!core0) {
    if (r.core[0].pc < kFrameSteps) ++r.core[0].pc;
  } else if (ins0)
    execute(0, *ins0);
  if (!core1) {
    if (r.core[1].pc < kFrameSteps) ++r.core[1].pc;
  } else if (ins1)
    execute(1, *ins1);
}

template <int N>
void Interpreter<N>::receiveInputs(uint32_t cycle) {
  Runtime<N>& r = *this->runtime;
  int channel = -1;
  // Even channels 0 to 94 arrive every 16 cycles from cycle 2, so cycle 34 brings channel 4.
  // Channels 98 to 102 and 104 to 110 use cycles halfway between, so the groups never meet.
  if (cycle >= 2 && cycle <= 754 && (cycle - 2) % 16 == 0) {
    if (!(this->config[2] & 0x10)) channel = int((cycle - 2) / 8);
  } else if (cycle == 10 || cycle == 26 || cycle == 42) {
    channel = 98 + int((cycle - 10) / 8);
  } else if (cycle == 378 || cycle == 394 || cycle == 410 || cycle == 426) {
    channel = 104 + int((cycle - 378) / 8);
  }
  if (channel < 0) return;
  r.gram[r.core[0].base + uint32_t(channel)] = sext24(this->receiveInput(uint8_t(channel)));
}

template <int N>
void Interpreter<N>::refreshNopRuns() {
  if (nopRunsGeneration == this->generation) return;
  for (uint32_t k = 0; k < 2; ++k) {
    uint16_t next = 0;
    hasJumps[k] = 0;
    // Walked backwards so that each entry counts the nops from that step on: nop, nop, mac gives
    // 2, 1, 0.
    for (int32_t s = kSteps - 1; s >= 0; --s) {
      const Instr& ins = this->image[k][s];
      next = ins.kind == kNop ? uint16_t(next + 1) : 0;
      nopRuns[k][s] = next;
      if (s < int32_t(kFrameSteps) && ins.kind == kControl && ins.has(kControlValid) && ins.subop <= 3) hasJumps[k] = 1;
    }
  }
  nopRunsGeneration = this->generation;
}

template <int N>
void Interpreter<N>::refreshDintTimes(bool running) {
  const uint64_t key = (running ? 1u : 0u) + 2ull * this->dintFrameCycles;
  if (key == dintKey) return;
  const uint64_t F = this->dintFrameCycles;
  // Both edges scale with the frame length and are rounded up: 768 cycles give 38 and 550 when
  // running, 1024 cycles give 294 and 806 when stopped.
  if (running) {
    dintLow = ceilDiv(F * 38, 768);
    dintHigh = ceilDiv(F * 550, 768);
  } else {
    dintLow = ceilDiv(F * 294, 1024);
    dintHigh = ceilDiv(F * 806, 1024);
  }
  dintKey = key;
}

template <int N>
void Interpreter<N>::setDint(uint8_t v) {
  Runtime<N>& r = *this->runtime;
  if (v == r.dint) return;
  const uint8_t old = r.dint;
  r.dint = v;
  // Edges past the eighth are not logged but still reach the callback.
  if (dintEdgeCount < 8) dintEdges[dintEdgeCount++] = DintEdge{uint16_t(r.cycle), old, v};
  if (this->dintCallback) this->dintCallback(r.cycle, old, v);
}

// Bit 1 of dint is low from dintLow up to, but not including, dintHigh, and only in frames where
// the sync flag changed; bit 0 passes through.
template <int N>
void Interpreter<N>::updateDint() {
  const Runtime<N>& r = *this->runtime;
  uint8_t phase = 1;
  if (r.syncFlagChanged && dintLow <= r.cycle && r.cycle < dintHigh) phase = 0;
  setDint(uint8_t((r.dint & 1) | (phase << 1)));
}

template <int N>
void Interpreter<N>::routeStores() {
  Runtime<N>& r = *this->runtime;
  for (uint32_t k = 0; k < 2; ++k) {
    if (this->iramMode & (1u << k)) {
      // With its mode bit set a core reads zeros throughout the run: its IRAM is cleared and its
      // stores go to scratch, so they cannot refill it.
      std::fill(std::begin(r.core[k].iram), std::end(r.core[k].iram), 0);
      iramWriteTarget[k] = scratch[k];
    } else {
      iramWriteTarget[k] = r.core[k].iram;
    }
  }
}

template <int N>
bool Interpreter<N>::skipAhead(uint32_t end, bool a0, bool a1) {
  Runtime<N>& r = *this->runtime;
  if constexpr (N > 0) {
    // The unit would run its own clocks: skip only while it has nothing to do.
    if (!r.eram.idle()) return false;
  }
  uint32_t limit = std::min(end, kExecSteps);
  // Stops at the next dint time, because runProgram tests cycle for equality and would miss an
  // edge that a skip passed over.
  for (uint32_t t : {dintLow, dintHigh})
    if (t > r.cycle) limit = std::min(limit, t);
  uint32_t m = limit - r.cycle;
  const bool active[2] = {a0, a1};
  for (uint32_t k = 0; k < 2 && m; ++k) {
    if (!active[k]) continue;
    const CoreState& c = r.core[k];
    if (c.pc >= kFrameSteps || c.trigger || c.conditionDelay || (c.jumpAt >= 0 && c.jumpAt <= int32_t(c.pc))) return false;
    m = std::min(m, kFrameSteps - c.pc);
    // At jumpAt the next step comes from the target, not from this run of nops.
    if (c.jumpAt >= 0) m = std::min(m, uint32_t(c.jumpAt) - c.pc);
    m = std::min(m, uint32_t(nopRuns[k][c.pc]));
  }
  if (m == 0) return false;
  for (uint32_t k = 0; k < 2; ++k) {
    CoreState& c = r.core[k];
    if (!active[k]) {
      c.pc = std::min(c.pc + m, kFrameSteps);
      continue;
    }
    c.pc += m;
    // Sixteen shifts empty a 16-bit mask, and a shift count of 32 or more would be undefined.
    c.skipMaskPositive = m >= 16 ? 0 : uint16_t(c.skipMaskPositive >> m);
    c.skipMaskNegative = m >= 16 ? 0 : uint16_t(c.skipMaskNegative >> m);
    c.lastWasRegisterMac = 0;
    if (m <= 2) {
      for (uint32_t i = 0; i < m; ++i) c.pushHistory();
    } else {
      // The accumulators hold still during nops, so after three clocks the whole 3-entry ring
      // equals them. The indexes move on as if each push had been made.
      std::fill(std::begin(c.historyA), std::end(c.historyA), c.accA);
      std::fill(std::begin(c.historyB), std::end(c.historyB), c.accB);
      c.indexA = int32_t((uint32_t(c.indexA) + m) % 3);
      c.indexB = int32_t((uint32_t(c.indexB) + m) % 3);
    }
  }
  // Nops carry eramOp 0, so an idle unit would only have counted these clocks.
  if constexpr (N > 0) r.eram.clock += m;
  r.cycle += m;
  return true;
}

template <int N>
void Interpreter<N>::runProgram(uint32_t clocks) {
  Runtime<N>& r = *this->runtime;
  const uint8_t* cfg = this->config;
  refreshNopRuns();
  // Latched at cycle 0 only, so a change of this bit within a frame waits for the next one.
  if (r.cycle == 0) r.frameHold = (cfg[2] >> 6) & 1;
  const bool running = this->clockRunning();
  const bool a0 = (cfg[4] & 0x40) && !r.frameHold && !(cfg[2] & 1);
  const bool a1 = (cfg[4] & 0x80) && !r.frameHold;
  refreshDintTimes(running);
  routeStores();
  // The playback stands for a frame from its very start, so it needs both cores at step 0, no jump
  // waiting or in the program, and no input callback.
  if (inhibitEnabled && this->iramMode == 3 && running && a0 && a1 && !this->receiveInput && r.cycle == 0 &&
      !hasJumps[0] && !hasJumps[1] && r.core[0].pc == 0 && r.core[1].pc == 0 && r.core[0].jumpAt < 0 &&
      r.core[1].jumpAt < 0) {
    runInhibitedFrame(clocks);
    return;
  }
  const uint32_t end = r.cycle + clocks;
  while (r.cycle < end) {
    const bool canSkip = running && !this->receiveInput && this->iramMode == 0 && r.cycle < kExecSteps &&
                         (!a0 || (r.core[0].pc < kFrameSteps && nopRuns[0][r.core[0].pc])) &&
                         (!a1 || (r.core[1].pc < kFrameSteps && nopRuns[1][r.core[1].pc]));
    if (!(canSkip && skipAhead(end, a0, a1))) {
      if (running) {
        // Inputs land first, so the instructions of the same cycle can read the new sample.
        if (this->receiveInput) receiveInputs(r.cycle);
        stepClock(a0, a1);
      }
      ++r.cycle;
    }
    if (r.cycle == dintLow || r.cycle == dintHigh) updateDint();
  }
}

template <int N>
void Interpreter<N>::sync() {
  Runtime<N>& r = *this->runtime;
  if (this->clockRunning()) {
    const uint8_t f = r.core[this->syncFromCore1 ? 1 : 0].flagSync;
    // Compared with the flag from the previous sync: updateDint opens its window in the coming
    // frame only on a change.
    r.syncFlagChanged = f != r.syncFlag;
    r.syncFlag = f;
    if (this->receiveInput) r.gram[r.core[0].base + 95] = sext24(this->receiveInput(96));
    const bool advance = !this->freezeSet();
    r.syncCores(advance);
    if constexpr (N > 0) {
      if (advance) r.eram.frameStep();
    }
  }
  // Done before cycle is cleared, so the edge is logged at the cycle where the frame ended.
  setDint(uint8_t(r.core[this->dintFromCore1 ? 1 : 0].flagDint | 2));
  r.cycle = 0;
}

// Batches a frame only from cycle 0 with both cores on, normal IRAM and no input callback;
// otherwise runProgram does the work. Core 0 sees ports and GRAM as core 1 left them after its
// whole run, so the result equals runProgram's only for programs that do not depend on finer
// interleaving.
template <int N>
void Interpreter<N>::runSequential(uint32_t clocks) {
  Runtime<N>& r = *this->runtime;
  const uint8_t* cfg = this->config;
  if (!(clocks <= kFrameSteps && r.cycle == 0 && this->clockRunning() && !this->receiveInput && this->iramMode == 0 &&
        !(cfg[2] & 0x41) && (cfg[4] & 0xc0) == 0xc0 && !r.frameHold)) {
    runProgram(clocks);
    return;
  }
  r.frameHold = 0;
  iramWriteTarget[0] = r.core[0].iram;
  iramWriteTarget[1] = r.core[1].iram;
  const bool wrap = !this->freezeSet();
  uint8_t gramClock[kFrameSteps] = {};
  // Core 1 goes first because it never stalls: it marks its GRAM clocks in gramClock, and core 0
  // then waits on the same ones.
  for (int k = 1; k >= 0; --k) {
    CoreState& C = r.core[k];
    for (uint32_t i = 0; i < clocks; ++i) {
      // eramClock and portStore run outside stepClock here, and eramClock takes its op window and
      // strobe from r.cycle.
      r.cycle = i;
      const Instr* ins = fetch(uint32_t(k));
      if (i >= kExecSteps) {
        if (k == 1) eramClock(true);
        stepTail(uint32_t(k), i - kExecSteps, wrap);
        continue;
      }
      if (!ins) {
        if (k == 1) eramClock(true);
        continue;
      }
      if (k == 1 && ins->has(kGram)) gramClock[i] = 1;
      portStore(uint32_t(k), *ins);
      if (k == 1) eramClock(true);
      if (k == 0 && ins->has(kGram) && gramClock[i])
        stallGram(0);
      else
        execute(uint32_t(k), *ins);
    }
    (void)C;
  }
  // finishBatchedFrame raises an edge only if cycle lies below it, so it has to start from 0.
  r.cycle = 0;
  finishBatchedFrame(clocks);
}

// Walks the frame as stepClock would, GRAM stalls included, and notes where stores land without
// computing values; runInhibitedFrame writes 0 there. Events come out in clock order, ports before
// instructions and core 0 before core 1, and the playback cursor relies on the clock order.
template <int N>
void Interpreter<N>::buildInhibitedFrame(uint32_t clocks) {
  inhibitEvents.clear();
  uint32_t pc[2] = {0, 0};
  for (uint32_t i = 0; i < clocks; ++i) {
    const Instr* ins[2] = {nullptr, nullptr};
    for (uint32_t k = 0; k < 2; ++k)
      if (pc[k] < kFrameSteps && i < kExecSteps) ins[k] = &this->image[k][pc[k]];
    const bool stall = ins[0] && ins[1] && ins[0]->has(kGram) && ins[1]->has(kGram);
    for (uint32_t k = 0; k < 2; ++k)
      if (ins[k] && (ins[k]->portCores & (1u << k)))
        inhibitEvents.push_back({uint16_t(i), 1, uint8_t(k), ins[k]->port, 0});
    for (uint32_t k = 0; k < 2; ++k) {
      // A stalled core 0 keeps its pc and is looked at again on the next clock.
      if (k == 0 && stall) continue;
      if (const Instr* in = ins[k]) {
        if (in->kind == kWriteGram || in->kind == kStoreAccGram)
          inhibitEvents.push_back({uint16_t(i), 0, uint8_t(k), in->address, 0});
        if (in->kind == kControl && in->has(kControlValid)) {
          int type = -1;
          switch (in->subop) {
            case 4: type = 2; break;
            case 5: type = 3; break;
            case 7: type = k == 1 ? 4 : -1; break;
            case 10: type = 5; break;
            case 11: type = k == 1 ? 6 : -1; break;
            default: break;
          }
          if (type >= 0) inhibitEvents.push_back({uint16_t(i), uint8_t(type), uint8_t(k), 0, 0});
        }
      }
      if (pc[k] < kFrameSteps && (ins[k] || i >= kExecSteps)) ++pc[k];
    }
  }
  inhibitedEndPc[0] = pc[0];
  inhibitedEndPc[1] = pc[1];
  inhibitedClocks = clocks;
  inhibitedGeneration = this->generation;
}

template <int N>
void Interpreter<N>::runInhibitedFrame(uint32_t clocks) {
  Runtime<N>& r = *this->runtime;
  if (inhibitedGeneration != this->generation || inhibitedClocks != clocks) buildInhibitedFrame(clocks);
  r.frameHold = (this->config[2] >> 6) & 1;
  for (auto& c : r.core) {
    c.lastOperand = 0;
    c.accA = c.accB = 0;
    std::fill(std::begin(c.historyA), std::end(c.historyA), 0);
    std::fill(std::begin(c.historyB), std::end(c.historyB), 0);
    c.lastWasRegisterMac = 0;
    c.skipMaskPositive = c.skipMaskNegative = 0;
    c.conditionDelay = c.signDelay = c.trigger = c.condition = 0;
  }
  auto apply = [&](const InhibitEvent& e) {
    CoreState& c = r.core[e.core];
    switch (e.type) {
      case 0: r.gram[c.base + e.index] = 0; break;
      case 1: r.ports[e.index & 7] = 0; break;
      case 2: c.flagDint = 0; break;
      case 3: c.flagSync = 0; break;
      case 4: r.eram.offsetRegister = 0; break;
      case 5: r.hostReadRegister = 0; break;
      case 6: r.eram.writeData = 0; break;
      default: break;
    }
  };
  if constexpr (N > 0) {
    size_t next = 0;
    for (uint32_t i = 0; i < clocks; ++i) {
      // Step i equals core 1's pc here, since it starts at 0, never stalls and has no jumps.
      const uint8_t op = i < kExecSteps ? this->image[1][i].eramOp : 0;
      // The ERAM unit is really clocked, and before this clock's events, so a cleared writeData
      // counts from the next clock on, as in stepClock.
      r.eram.clockStep(op, i < kExecSteps - 1, i != 757);
      while (next < inhibitEvents.size() && inhibitEvents[next].clock == i) apply(inhibitEvents[next++]);
    }
  } else {
    for (const auto& e : inhibitEvents) apply(e);
  }
  r.core[0].pc = inhibitedEndPc[0];
  r.core[1].pc = inhibitedEndPc[1];
  ++inhibitedFrames;
  finishBatchedFrame(clocks);
}

template <int N>
void Interpreter<N>::finishBatchedFrame(uint32_t clocks) {
  Runtime<N>& r = *this->runtime;
  refreshDintTimes(this->clockRunning());
  // Moves cycle to the edge's own time so that setDint logs it there, as the clock-by-clock loop
  // would.
  if (clocks >= dintLow && r.cycle < dintLow) {
    r.cycle = dintLow;
    updateDint();
  }
  if (clocks >= dintHigh && r.cycle < dintHigh) {
    r.cycle = dintHigh;
    updateDint();
  }
  r.cycle = clocks;
}

template class Interpreter<0>;
template class Interpreter<17>;
template class Interpreter<18>;
template class Interpreter<19>;

}  // namespace esp
