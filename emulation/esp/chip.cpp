/*
 * Implements the host's writes to the chip, its reset and the movement of its delay rings. Program
 * bytes collect in a latch; the fourth commits a word through commitHostWord to setWord, which
 * keeps the raw word, decoded instruction, coefficient table and ERAM windows in step. Changes
 * that affect program structure or the ERAM schedule raise the generation counter. setWord merely
 * marks the schedule dirty, so flushSchedule must follow a group of writes, as hostWrite does.
 */
#include "esp/chip.h"

#include <algorithm>
#include <cstring>

namespace esp {

void CoreState::resetState() { *this = CoreState{}; }

// The live words are the 256 in a row from the base: cell c sits at c when c >= base, otherwise at
// c + 256. With base 3, cell 5 is at 5 and cell 2 at 258. Moving the base means moving the cells
// whose side changes.
void relayRing(int32_t* ring, uint32_t b, uint32_t nb) {
  b &= 0xff;
  nb &= 0xff;
  if (nb == b) return;
  // One step back moves a single cell: from base 3 to 2, ring[258] goes to ring[2].
  if (nb == ((b - 1) & 0xff) && b != 0) {
    ring[nb] = ring[nb + 256];
    return;
  }
  // Stepping back from 0 to 255 moves cells 0 to 254 to the upper half; cell 255 stays in place.
  if (b == 0 && nb == 255) {
    std::memcpy(ring + 256, ring, 255 * sizeof(int32_t));
    return;
  }
  // Any other move goes through a copy, so that no cell is overwritten before it has been read.
  int32_t cells[256];
  for (uint32_t c = 0; c < 256; ++c) cells[c] = ring[c >= b ? c : c + 256];
  for (uint32_t c = 0; c < 256; ++c) ring[c >= nb ? c : c + 256] = cells[c];
}

template <int N>
void Runtime<N>::syncCores(bool advance) {
  // Saved before the loop changes it: the shared ring follows core 0's base and still has to be
  // moved from the old one.
  const uint32_t oldBase0 = core[0].base;
  for (auto& c : core) {
    c.pc = 0;
    if (advance) {
      const uint32_t nb = (c.base - 1) & 0xff;
      relayRing(c.iram, c.base, nb);
      c.base = nb;
    }
  }
  if (advance) relayRing(gram, oldBase0, core[0].base);
}

template <int N>
void Runtime<N>::freezeCores() {
  const uint32_t oldBase0 = core[0].base;
  for (auto& c : core) {
    uint32_t nb = c.base;
    // Lowers the upper four bits by one, modulo 16, and keeps the lower four: 0x25 becomes 0x15
    // and 0x05 becomes 0xF5, while 0x2A stays.
    if (!(nb & 8)) nb = (nb & 0x0f) | ((((nb >> 4) - 1) & 0xf) << 4);
    relayRing(c.iram, c.base, nb);
    c.base = nb;
  }
  relayRing(gram, oldBase0, core[0].base);
}

// Without a runtime the chip creates and owns one. A runtime passed in is borrowed, must outlive
// the chip, and is cleared by the reset here.
template <int N>
Base<N>::Base(Runtime<N>* rt) {
  if (!rt) {
    ownedRuntime = std::make_unique<Runtime<N>>();
    rt = ownedRuntime.get();
  }
  runtime = rt;
  reset();
}

// Clears the program and the runtime, including a borrowed one. The callbacks,
// externalClockPresent and dintFrameCycles keep their values.
template <int N>
void Base<N>::reset() {
  std::memset(programWords, 0, sizeof(programWords));
  for (auto& core : image)
    for (auto& slot : core) slot = Instr{};
  std::memset(latch, 0, sizeof(latch));
  hostWordMode = 0;
  static constexpr uint8_t kReset[8] = {0xAA, 0x00, 0x90, 0x54, 0xC7, 0x00, 0x00, 0x00};
  // Copied without going through hostWrite, so the fields hostWrite derives from these registers
  // are set by hand below and must agree with the table.
  std::memcpy(config, kReset, sizeof(config));
  lastWritten[0] = lastWritten[1] = -1;
  iramMode = 0;
  jumpWide = 1;
  dintFromCore1 = syncFromCore1 = 0;
  // Counts on instead of restarting, so the number from before the reset does not seem current.
  ++generation;
  for (auto& t : coefficientTables) {
    std::fill(std::begin(t.scaledCoefficients), std::end(t.scaledCoefficients), int16_t(0));
    std::fill(std::begin(t.shifts), std::end(t.shifts), uint8_t(7));
  }
  std::fill(std::begin(eramWindows), std::end(eramWindows), 0u);
  Runtime<N>& r = *runtime;
  for (auto& c : r.core) c.resetState();
  std::fill(std::begin(r.gram), std::end(r.gram), 0);
  std::fill(std::begin(r.ports), std::end(r.ports), 0);
  r.hostReadRegister = 0;
  r.eram.reset();
  r.syncFlag = r.syncFlagChanged = 0;
  r.dint = 2;
  r.cycle = 0;
  r.frameHold = 0;
  r.eram.setMode(config[3] & 0x60, (config[5] & 0x10) != 0);
  scheduleValid = scheduleDirty = 0;
}

// The signature covers core 1's first 768 ERAM operations and the access length. It is stored even
// when the generation is not raised, so later changes are compared with the latest schedule.
template <int N>
void Base<N>::computeSchedule(bool raiseGeneration) {
  uint8_t ops[768];
  for (uint32_t i = 0; i < 768; ++i) ops[i] = image[1][i].eramOp;
  const uint32_t L = runtime->eram.accessLength;
  const uint64_t sig = eramScheduleSignature(ops, L);
  scheduleMode = L;
  scheduleValid = 1;
  if (raiseGeneration && sig != scheduleSignature) ++generation;
  scheduleSignature = sig;
}

template <int N>
void Base<N>::flushSchedule() {
  // One recomputation serves a whole commit, which can set up to ten words.
  if (!scheduleDirty) return;
  scheduleDirty = 0;
  computeSchedule();
}

template <int N>
void Base<N>::hostWrite(uint32_t a, uint8_t v) {
  a &= 0x3fff;
  if (a < 0x2000) {
    latch[a & 3] = v;
    // The address of the fourth byte alone selects the word; the latch is shared by all addresses.
    if ((a & 3) == 3) {
      commitHostWord(a);
      flushSchedule();
    }
    return;
  }
  if (a > 0x2007) return;
  // Tested before the register is overwritten, so repeating a write with the bit still set does
  // not step the bases again.
  const bool freezeEdge = a == 0x2001 && (v & 0x40) && !(config[1] & 0x40);
  config[a - 0x2000] = v;
  Runtime<N>& r = *runtime;
  switch (a - 0x2000) {
    case 5: {
      iramMode = (v >> 5) & 3;
      r.core[0].historyZeroA = r.core[0].historyZeroB = (v >> 5) & 1;
      r.core[1].historyZeroA = r.core[1].historyZeroB = (v >> 6) & 1;
      // Every write with the bit set clears the core's memory again, not just the first.
      if (v & 0x20) std::fill(std::begin(r.core[0].iram), std::end(r.core[0].iram), 0);
      if (v & 0x40) std::fill(std::begin(r.core[1].iram), std::end(r.core[1].iram), 0);
      r.eram.setMode(r.eram.mode, (v & 0x10) != 0);
      break;
    }
    case 1:
      if (freezeEdge) {
        r.freezeCores();
        r.eram.freezeStep();
      }
      dintFromCore1 = (v >> 4) & 1;
      syncFromCore1 = (v >> 5) & 1;
      break;
    case 3:
      hostWordMode = v & 3;
      jumpWide = (v >> 4) & 1;
      r.eram.setMode(v & 0x60, r.eram.timingBit);
      // A new access length makes a new signature but no new program generation.
      if (r.eram.accessLength != scheduleMode || !scheduleValid) computeSchedule(false);
      break;
    default:
      break;
  }
}

template <int N>
void Base<N>::commitHostWord(uint32_t a) {
  // For address 0x1007 the slot is 1, the core 1 and the flat word 0x401.
  const uint32_t s = (a >> 2) & 0x3ff;
  const uint32_t c = (a >> 12) & 1;
  const uint32_t w = (a >> 2) & 0x7ff;
  const bool both = (config[3] & 0x08) != 0;
  lastWritten[c] = int32_t(s);
  if (both) lastWritten[1 - c] = int32_t(s);
  const uint32_t value = uint32_t(latch[0]) | uint32_t(latch[1]) << 8 | uint32_t(latch[2]) << 16 |
                         uint32_t(latch[3]) << 24;
  // In this mode the write is a read request: the word goes to hostReadRegister and the program
  // stays unchanged.
  if (hostWordMode == 3) {
    runtime->hostReadRegister = int32_t(programWords[c][s]);
    return;
  }
  const uint32_t count = hostWordMode == 0 ? 1 : (hostWordMode == 1 ? 2 : 5);
  // A group that would run past the last word is dropped whole.
  if (w + count > 2048) return;
  uint32_t results[5];
  uint32_t targets[5];  // flat word addresses (bit 10 = core)
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t flat;
    if (s < 768)
      flat = (c << 10) | std::min(s + k, 767u);
    else
      flat = w + k;
    targets[k] = flat;
    const uint32_t old = programWords[flat >> 10][flat & 0x3ff];
    if (hostWordMode == 0)
      results[k] = value;
    else if (hostWordMode == 1)
      results[k] = (old & ~0x3ffu) | ((value >> (10 * k)) & 0x3ff);
    else
      results[k] = (old & ~(0x1fu << 23)) | (((value >> (3 + 5 * k)) & 0x1f) << 23);
  }
  // Written after all results are computed, so each is built from the words before the commit. The
  // mirrored core receives the same full word, not a merge with its own bits.
  for (uint32_t k = 0; k < count; ++k) {
    setWord(targets[k], results[k]);
    if (both) setWord(targets[k] ^ 0x400, results[k]);
  }
}

namespace {

// Reduces a word to the bits whose change raises the generation. Mostly the low ten bits drop out,
// so 0x100005 and 0x100006 share a key. The top bit keeps the key of a nonzero word apart from
// that of 0.
uint32_t structuralKey(uint32_t w) {
  if (w == 0) return 0;
  const uint32_t op4 = (w >> 16) & 0x7c;
  uint32_t key;
  if (op4 == 0x30) {
    key = w & 0x7fffff;
  } else if (op4 == 0x34 && (((w >> 16) & 3) == 3 || (w & 0x33c00) == 0x11400) && ((w >> 10) & 0xf) != 6) {
    key = w & 0x7fffff;
  } else {
    key = w & 0x7ffc00;
    if (op4 >= 0x20 && op4 <= 0x2c) key |= w & 0x200;
  }
  return key | 0x80000000u;
}

}  // namespace

template <int N>
void Base<N>::refreshEramWindow(uint32_t j) {
  uint32_t win = 0;
  for (uint32_t k = 1; k <= 4; ++k) {
    const uint32_t step = j + k;
    // The step after j takes the lowest five bits and the fourth one bits 15 to 19; steps past the
    // executed ones stay zero.
    if (step < kExecSteps) win |= uint32_t(image[1][step].eramOp) << (5 * (k - 1));
  }
  eramWindows[j] = win;
}

template <int N>
void Base<N>::setWord(uint32_t wa, uint32_t x) {
  const uint32_t c = (wa >> 10) & 1;
  const uint32_t s = wa & 0x3ff;
  x &= c == 0 ? 0xffffffu : 0xfffffffu;
  const uint32_t old = programWords[c][s];
  // Rewriting the same word costs nothing and keeps the generation.
  if (old == x) return;
  if (c == 1 && s < 768 && ((old ^ x) & 0x0c000000u)) ++generation;
  programWords[c][s] = x;
  Instr& ins = image[c][s];
  ins.decode(x);
  // Scaled as if the shift were 7: coefficient 0xff with shift 3 gives -1 * 16 = -16.
  coefficientTables[c].scaledCoefficients[s] = int16_t(int32_t(int8_t(ins.coefficient)) * (1 << (7 - ins.shift)));
  coefficientTables[c].shifts[s] = ins.shift;
  if (structuralKey(old) != structuralKey(x)) ++generation;
  if (c == 1 && (old ^ x) > 0x7fffff) {
    // A step's operation appears in the windows of up to four steps before it, so a change at step
    // 2 refreshes 1 and 0. The word must be decoded first, as the windows read the image.
    for (int32_t j = int32_t(s) - 1; j >= std::max(int32_t(s) - 4, 0); --j) refreshEramWindow(uint32_t(j));
    scheduleDirty = 1;
  }
}

// True only at a frame's start with nothing pending: no jump, skip or trigger in flight, histories
// at index 0 and not forced to zero, no input callback, and both cores on the same base.
template <int N>
bool Base<N>::batchedFrameReady() const {
  const Runtime<N>& r = *runtime;
  if (r.cycle != 0 || receiveInput || !clockRunning()) return false;
  if ((config[4] & 0xc0) != 0xc0 || r.frameHold) return false;
  if (config[2] & 0x41) return false;
  if (config[5] & 0x60) return false;
  for (const auto& c : r.core) {
    if (c.pc != 0 || c.jumpAt >= 0 || c.indexA != 0 || c.indexB != 0) return false;
    if (c.historyZeroA || c.historyZeroB) return false;
    if (c.skipMaskPositive || c.skipMaskNegative || c.conditionDelay || c.trigger) return false;
  }
  return r.core[0].base == r.core[1].base;
}

// The member templates are defined in this source file, so another N needs its own lines here to
// link.
template struct Runtime<0>;
template struct Runtime<17>;
template struct Runtime<18>;
template struct Runtime<19>;
template struct Base<0>;
template struct Base<17>;
template struct Base<18>;
template struct Base<19>;

}  // namespace esp
