/*
 * Runs the external memory unit clock by clock. clockStep first feeds the op to the address phase,
 * then moves the transfer under way, and at clock 5 of the address phase turns that access into
 * the new transfer, perhaps chaining the next one. An address phase can thus overlap the transfer
 * before it, and each has its own start clock, op and chained flag. setMode picks the word form
 * and whether transfers take the short path or tickExtendedTransfer. eramScheduleSignature replays
 * only the start rules, without touching memory.
 */
#include "esp/eram.h"

#include <algorithm>

namespace esp {

// Indexed by mode bits 5-6, then by the timing bit: mode 0x20 takes 5 clocks without the timing
// bit and 8 with it. The result sets busyUntil, so with 4 or 5 the next op can chain onto the
// address phase, while with 8 it must start afresh afterwards.
uint32_t eramAccessLength(uint8_t mode, bool timingBit) {
  static constexpr uint8_t kLen[4][2] = {{4, 5}, {5, 8}, {5, 5}, {8, 8}};
  return kLen[(mode >> 5) & 3][timingBit ? 1 : 0];
}

template <int N>
void EramRuntime<N>::reset() {
  std::fill(data.begin(), data.end(), 0);
  std::fill(packed.begin(), packed.end(), 0);
  readData = writeData = offsetRegister = 0;
  readPacked = fetchLatch = writePacked = 0;
  eramBase = address = addressOffset = highBank = offsetBits = 0;
  writeLatch = 0;
  clock = dataClock = startClock = transferStart = busyUntil = 0;
  transferOp = addressOp = transferActive = addressActive = 0;
  transferChained = addressChained = 0;
  lowAddress = wordLatch = 0;
  pendingOp = 0;
}

template <int N>
void EramRuntime<N>::setMode(uint8_t newMode, bool timing) {
  mode = newMode & 0x60;
  const bool wantCompression = (mode & 0x40) != 0;
  // While compression is off, writePhase updates data alone, so packed has gone stale and is
  // rebuilt on the switch. If compression was already on, packed is current and is left alone.
  if (wantCompression && !compression)
    for (uint32_t i = 0; i < kSize; ++i) packed[i] = uint16_t(packEram(data[i]));
  compression = wantCompression;
  timingBit = timing;
  uncompressed01 = mode == 0x20 && !compression;
  raw00 = mode == 0 && !compression;
  longAccess = mode == 0x60 || timingBit;
  accessLength = eramAccessLength(mode, timingBit);
}

template <int N>
void EramRuntime<N>::freezeStep() {
  uint32_t b = eramBase;
  uint32_t out = b & 0xf;
  for (int g = 1; g <= 4; ++g) {
    const int lo = 4 * g;
    const uint32_t width = g == 4 ? 3 : 4;
    const uint32_t m = (1u << width) - 1;
    uint32_t field = (b >> lo) & m;
    // The test reads the old base b, not out, so no borrow ripples through the groups. Base
    // 0x00008 becomes 0x7ff08: bit 3 holds the second digit at 0, the next two wrap to 0xf and the
    // 3-bit top group to 7.
    if (!((b >> (lo - 1)) & 1)) field = (field - 1) & m;
    out |= field << lo;
  }
  eramBase = out & 0x7ffff;
}

template <int N>
void EramRuntime<N>::writePhase(uint32_t addr, bool high, int32_t value) {
  const uint32_t a = addr & kMask;
  if (raw00) {
    data[a] = sext24(value);
  } else if (!compression) {
    const uint32_t m = high ? 0xfff000u : 0xfffu;
    data[a] = sext24(int32_t((uint32_t(data[a]) & ~m) | (uint32_t(value) & m)));
  } else {
    const uint32_t m = high ? 0xff00u : 0xffu;
    packed[a] = uint16_t((uint32_t(packEram(value)) & m) | (packed[a] & ~m));
    // data is derived again after each half, so between the two halves it holds a mix of old and
    // new. The exponent sits in the high byte, so the mix can differ widely from both values.
    data[a] = unpackEram(packed[a]);
  }
}

template <int N>
uint16_t EramRuntime<N>::readPackedAt(uint32_t addr) const {
  const uint32_t a = addr & kMask;
  return compression ? packed[a] : uint16_t(packEram(data[a]));
}

template <int N>
void EramRuntime<N>::tickExtendedTransfer(uint64_t t, bool strobe) {
  const int64_t d = int64_t(t - transferStart);
  const uint32_t type = transferOp & 0x18;
  const bool write = type == 0x10;
  uint32_t width = 0, shift = 0;
  int64_t end;
  if (timingBit) {
    if (raw00) {
      width = d == 6 ? 24 : 0;
      end = 6;
    } else {
      if (d == 6 || d == 10) {
        width = compression ? 8 : 12;
        shift = d == 10 ? width : 0;
      }
      end = 10;
    }
  } else {
    // The four nibbles go at k = 0, 1, 3 and 4 with a gap at 2, so a read moves them at clocks 5,
    // 6, 8 and 9 of the access and a write one clock later.
    const int64_t k = d - 5 - (write ? 1 : 0);
    static constexpr uint8_t kW[5] = {4, 4, 0, 4, 4};
    static constexpr uint8_t kS[5] = {0, 4, 0, 8, 12};
    if (k >= 0 && k <= 4) {
      width = kW[k];
      shift = kS[k];
    }
    end = write ? 10 : 9;
  }
  // Without the strobe this clock's bits are dropped, but the transfer still ends on time below.
  if (strobe && width) {
    const uint32_t m = ((1u << width) - 1) << shift;
    if (write) {
      const uint32_t src = compression ? uint32_t(packEram(writeData)) : uint32_t(writeData);
      if (!(timingBit && (raw00 || mode == 0x60))) {
        if (compression) {
          readPacked = uint16_t((readPacked & ~m) | (src & m));
          readData = unpackEram(readPacked);
        } else {
          readData = sext24(int32_t((uint32_t(readData) & ~m) | (src & m)));
        }
      }
    } else if (!timingBit) {
      if (compression) {
        readPacked = uint16_t((readPacked & ~m) | (packed[address & kMask] & m));
        readData = unpackEram(readPacked);
      } else {
        readData = sext24(int32_t((uint32_t(readData) & ~m) | (uint32_t(packEram(data[address & kMask])) & m)));
      }
    }
  }
  if (d >= end) transferActive = 0;
}

namespace {

// The address phase's clocks: a new access starting, or one of the four
// field clocks adding its op and offset bits. Gives the clock's place in the
// address phase; `free` tells whether the unit could start an access.
template <int N>
[[gnu::always_inline]] inline int64_t addressClock(EramRuntime<N>& e, uint64_t t, uint8_t op, bool mayStart, bool& free) {
  int64_t d = int64_t(t - e.startClock);
  free = false;
  bool started = false;
  if (mayStart && t >= e.busyUntil) {
    free = true;
    if ((op & 0x18) && !e.addressActive) {
      e.addressActive = 1;
      e.addressChained = 0;
      e.addressOp = op;
      e.startClock = t;
      e.busyUntil = t + e.accessLength;
      e.addressOffset = 0;
      e.offsetBits = 0;
      d = 0;
      started = true;
    }
  }
  // Fields land at bits 0, 5, 10 and 15: ops 3, 1, 0, 0 after the start give an offset of 3 + 32 =
  // 35. The offset register's bits are let in field by field, and 0x3ffff cuts the last field to
  // three bits.
  if (!started && e.addressActive && d >= 1 && d <= 4) {
    const uint32_t s = uint32_t(5 * (d - 1));
    e.addressOffset += uint32_t(op) << s;
    e.offsetBits |= (uint32_t(e.offsetRegister) >> 12) & (0x1fu << s) & 0x3ffff;
  }
  // With a length of 4 the unit is free again on the fourth field clock, so this op is both that
  // field and the next start. It waits in pendingOp until the address phase ends one clock later.
  if ((op & 0x18) && free && e.addressActive && d == 4) e.pendingOp = op;
  return d;
}

// A short access's two transfer halves: the first the clock before the data
// clock, the second on it.
template <int N>
[[gnu::always_inline]] inline void transferClock(EramRuntime<N>& e, uint64_t t, bool strobe) {
  const bool w = (e.transferOp & 0x18) == 0x10;
  if (t + 1 == e.dataClock) {
    if (e.compression) {
      if (w) {
        // The low half comes from writeLatch, taken at the end of the address phase, while the
        // high half uses writeData as it stands on the data clock. A chained write leaves the low
        // half in memory unchanged.
        if (strobe && !e.transferChained) e.writePhase(e.lowAddress, false, e.writeLatch);
        e.writePacked = uint16_t((packEram(e.writeData) & 0xff00) | (e.writePacked & 0xff));
        e.readPacked = uint16_t(packEram(e.writeData));
        e.readData = unpackEram(e.readPacked);
      } else {
        // Until the high half arrives, the low byte stands in both bytes: 0xab reads as 0xabab.
        e.readPacked = uint16_t((e.fetchLatch & 0xff) | ((e.fetchLatch & 0xff) << 8));
        e.readData = unpackEram(e.readPacked);
      }
    } else if (e.uncompressed01) {
      if (w) {
        if (strobe && !e.transferChained) e.writePhase(e.lowAddress, false, e.writeLatch);
        e.readData = sext24(e.writeData);
      } else {
        const uint32_t x = e.wordLatch & 0xfff;
        e.readData = sext24(int32_t(x << 12 | x));
      }
    }
  } else if (t == e.dataClock) {
    e.transferActive = 0;
    if (e.raw00) {
      if (w) e.readData = sext24(e.writeData);
    } else if (e.uncompressed01) {
      if (w) {
        if (strobe) {
          e.writePhase(e.address, true, e.writeData);
          e.readData = sext24(int32_t((uint32_t(e.writeData) & 0xfff000) | (uint32_t(e.readData) & 0xfff)));
        }
      } else if (strobe) {
        e.readData = sext24(int32_t((uint32_t(e.data[e.address & e.kMask]) & 0xfff000) | (e.wordLatch & 0xfff)));
      }
    } else if (e.compression) {
      if (w) {
        if (strobe) {
          e.writePacked = uint16_t((packEram(e.writeData) & 0xff00) | (e.writePacked & 0xff));
          e.writePhase(e.address, true, e.writeData);
          e.readPacked = uint16_t((e.writePacked & 0xff00) | (e.readPacked & 0xff));
          e.readData = unpackEram(e.readPacked);
        }
      } else if (strobe) {
        const uint16_t p = e.readPackedAt(e.address);
        e.readPacked = uint16_t((p & 0xff00) | (e.fetchLatch & 0xff));
        e.readData = unpackEram(e.readPacked);
      }
    }
  }
}

// The end of the address phase: the access becomes the transfer with its
// address worked out, its first half moves, and a pending or new op starts
// the next address phase chained to it.
template <int N>
[[gnu::always_inline]] inline void endAddressPhase(EramRuntime<N>& e, uint64_t t, uint8_t op, bool free, bool strobe) {
  e.writeLatch = e.writeData;
  // Kept for the 13-clock test below, since transferStart is overwritten next.
  const uint64_t oldTransferStart = e.transferStart;
  e.transferActive = 1;
  e.addressActive = 0;
  e.transferOp = e.addressOp;
  e.transferChained = e.addressChained;
  e.transferStart = e.startClock;
  e.dataClock = e.startClock + (e.raw00 ? ERAM_COMMIT_STAGE_RAW_SINGLE : ERAM_COMMIT_STAGE);
  e.writePacked = uint16_t(packEram(e.writeData));
  const uint32_t f = e.addressOffset;
  const uint32_t type = e.addressOp & 0x18;
  uint32_t a;
  if (type == 0x18) {
    // Multiplying by 31 widens each flag at bit 0, 5, 10 or 15 to its whole 5-bit field: f &
    // 0x8421 = 0x21 gives 0x3ff, which clears the low ten bits of the base before the offset bits
    // are added.
    a = (e.eramBase & ~((f & 0x8421) * 31)) + ((f >> 1) & 1) + e.offsetBits;
    e.highBank = f & 0x100;
  } else {
    a = (f & 0x3ffff) + e.eramBase;
  }
  // An access of type 0x18 sets highBank, and it stays in force for the accesses of other types
  // that follow.
  if (e.highBank) a += 0x40000;
  const uint32_t oldAddress = e.address;
  e.address = a & 0x7ffff;
  // Without the strobe only the low nine bits of the new address get through; the rest stay from
  // the access before.
  e.lowAddress = strobe ? (a & 0x7ffff) : ((oldAddress & ~0x1ffu) | (a & 0x1ff));
  // Called for this same clock, because a mode 0x60 read moves its first nibble at clock 5. It
  // needs address, transferOp and transferStart already set.
  if (e.longAccess) e.tickExtendedTransfer(t, strobe);
  const bool write = type == 0x10;
  if (e.compression) {
    if (write) {
      e.readPacked = uint16_t((e.readPacked & 0xff00) | (packEram(e.writeData) & 0xff));
      e.readData = unpackEram(e.readPacked);
    } else {
      const uint16_t p = e.packed[e.lowAddress & e.kMask];
      e.fetchLatch = p;
      bool keep = false;
      // A chained read takes the high byte for the low one too: 0x12ab becomes 0x1212.
      if (e.transferChained)
        e.fetchLatch = uint16_t((p >> 8) | (p & 0xff00));
      else if (e.startClock - oldTransferStart < 13)
        keep = true;
      // An unchained read that starts fewer than 13 clocks after the previous transfer's start
      // leaves the old low byte readable for now; fetchLatch already holds the new one.
      if (!keep) {
        e.readPacked = uint16_t((e.readPacked & 0xff00) | (e.fetchLatch & 0xff));
        e.readData = unpackEram(e.readPacked);
      }
    }
  }
  if (e.uncompressed01) {
    const int32_t v = write ? e.writeData : e.data[e.lowAddress & e.kMask];
    e.wordLatch = uint32_t(v);
    e.readData = sext24(int32_t((uint32_t(e.readData) & 0xfff000) | (uint32_t(v) & 0xfff)));
  }
  // Raw mode moves the whole word here. A read is then finished, while a write stays active until
  // clock 6 of the access.
  if (e.raw00 && strobe) {
    if (write) {
      e.data[a & e.kMask] = sext24(e.writeData);
      e.readData = sext24(e.writeLatch);
    } else {
      e.readData = sext24(e.data[a & e.kMask]);
      e.transferActive = 0;
    }
  }
  if (((op & 0x18) && free) || e.pendingOp) {
    const bool P = e.pendingOp != 0;
    e.addressActive = 1;
    e.addressChained = 1;
    e.addressOp = P ? e.pendingOp : op;
    // A pending op began one clock ago, so its start is dated back and the current op already
    // counts as its first field, both in the offset and in the offset register's bits.
    e.startClock = t - (P ? 1 : 0);
    e.busyUntil = e.startClock + e.accessLength;
    e.addressOffset = P ? op : 0;
    e.offsetBits = P ? (uint32_t(e.offsetRegister) >> 12) & 0x1f : 0;
    e.pendingOp = 0;
  }
}

}  // namespace

template <int N>
void EramRuntime<N>::clockStep(uint8_t op, bool mayStart, bool strobe) {
  const uint64_t t = clock;
  clock = t + 1;
  // An idle unit still counts the clock, because starts and ends are measured against it.
  if (op == 0 && !transferActive && !addressActive && !pendingOp) return;
  bool free = false;
  const int64_t d = addressClock(*this, t, op, mayStart, free);
  if (longAccess) {
    if (transferActive) tickExtendedTransfer(t, strobe);
  } else if (transferActive) {
    transferClock(*this, t, strobe);
  }
  // Must come last: it replaces transferOp, dataClock and other state that the step above still
  // needs for the old transfer.
  if (addressActive && d == 5) endAddressPhase(*this, t, op, free, strobe);
}

// Start clocks, start ops and a tag for the kind of chaining enter the hash, but not the address
// fields between them. Programs that differ only in those offsets therefore get the same
// signature.
uint64_t eramScheduleSignature(const uint8_t* ops, uint32_t L) {
  uint64_t h = 0x14650fb0739d0383ull;
  auto fold = [&h](uint64_t q) { h = (h ^ q) * 0x100000001b3ull; };
  bool active = false;
  uint32_t start = 0, prevEnd = 0;
  uint8_t pending = 0;
  for (uint32_t i = 0; i < 768; ++i) {
    const uint8_t op = i < 756 ? ops[i] : 0;
    const bool canStart = i < 755 && i >= prevEnd;
    if (!active) {
      if (op >= 8 && canStart) {
        active = true;
        start = i;
        prevEnd = i + L;
        pending = 0;
        fold(i);
        fold(op);
      }
      continue;
    }
    const uint32_t d = i - start;
    if (d == 4) {
      if (canStart && op >= 8) pending = op;
    } else if (d == 5) {
      // A pending op goes before a new one, as in endAddressPhase.
      if (pending) {
        start = i - 1;
        fold(start);
        fold(pending);
        fold(1);
        pending = 0;
        prevEnd = start + L;
      } else if (op >= 8 && canStart) {
        start = i;
        fold(start);
        fold(op);
        fold(2);
        prevEnd = start + L;
      } else {
        active = false;
      }
    }
  }
  return h;
}

// The member bodies live in this .cpp, so a size can be linked from elsewhere only if it is listed
// here. With N = 0 both arrays hold one word and kMask is 0.
template struct EramRuntime<0>;
template struct EramRuntime<17>;
template struct EramRuntime<18>;
template struct EramRuntime<19>;

}  // namespace esp
