// The passes over a core program's graph: live values, core 1's
// external-memory traffic, and the register plan of a block.
#include "esp/coreProgram.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace esp {

namespace {

constexpr uint16_t kAllLive = 0x1ff;

bool readsVisible(const Instr& ins, uint32_t core, bool jumpWide, bool& fromB) {
  const bool srcB = ins.has(kSrcB);
  switch (ins.kind) {
    case kStoreAcc:
    case kWriteGram:
    case kStoreAccGram:
      fromB = srcB;
      return true;
    case kMacRegister:
      fromB = ins.has(kAccB);
      return (ins.coefficient & 4) != 0;
    case kStoreWrapped:
    case kStoreRectified:
    case kMagnitudeInverse:
    case kMagnitude:
      fromB = false;
      return true;
    case kControl:
      if (!ins.has(kControlValid)) return false;
      fromB = ins.has(kAccB);
      switch (ins.subop) {
        case 4:
        case 5:
        case 10:
          return true;
        case 0:
        case 1:
        case 2:
          return jumpWide;
        case 7:
        case 11:
          return core == 1;
        default:
          return false;
      }
    default:
      return false;
  }
}

// A backward fixed point over a small value per node, 0 at the start: each
// pass visits the nodes from the last created to node 0, step(node, the OR of
// its successors' values) gives the node's value, and passes repeat until one
// changes nothing.
template <typename Step>
void backwardFixedPoint(std::vector<CoreProgram::Node>& nodes, Step step) {
  std::vector<uint8_t> value(nodes.size(), 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = nodes.size(); i-- > 0;) {
      CoreProgram::Node& n = nodes[i];
      uint8_t after = 0;
      if (n.next >= 0) after |= value[size_t(n.next)];
      if (n.taken >= 0) after |= value[size_t(n.taken)];
      const uint8_t v = step(n, after);
      if (v != value[i]) {
        value[i] = v;
        changed = true;
      }
    }
  }
}

}  // namespace

uint16_t CoreProgram::transferValues(const ProgramSnapshot& snap, Node& node, uint16_t d, bool forced) {
  if (node.idle) return d;
  const Instr& ins = instruction(node.address);
  const bool sampled = node.sampleSlot >= 0;
  // The histories move on by one entry in every clock.
  uint16_t m = uint16_t(((d & 0x03) << 1) | ((d & 0x30) << 1));
  const bool needA = (d & 0x0c) || sampled;
  const bool needB = (d & 0xc0) != 0;
  if (forced || ins.kind == kNop) {
    if (needA) m |= 0x08;
    if (needB) m |= 0x80;
    m |= d & 0x100;
    if (!forced) {
      node.noProduct = 1;
      node.keepOperand = 0;
    }
    return m;
  }
  const bool toB = ins.has(kAccB);
  const bool needTarget = toB ? needB : needA;
  const bool needOther = toB ? needA : needB;
  const uint16_t targetBit = toB ? 0x80 : 0x08;
  const uint16_t otherBit = toB ? 0x08 : 0x80;
  if (needTarget && !ins.has(kLoad)) m |= targetBit;
  if (needOther) m |= otherBit;
  node.noProduct = needTarget ? 0 : 1;
  node.keepOperand = (d & 0x100) ? 1 : 0;

  if (ins.portCores & (1u << core)) m |= ins.has(kPortB) ? 0x10 : 0x01;
  bool fromB = false;
  if (readsVisible(ins, core, snap.jumpWide != 0, fromB)) m |= fromB ? 0x10 : 0x01;
  if (ins.kind == kControl && ins.has(kControlValid) && ins.subop == 6 && (needTarget || (d & 0x100))) m |= 0x100;
  return m;
}

void CoreProgram::analyzeValues(const ProgramSnapshot& snap) {
  for (Node& n : nodes) {
    n.liveIn = n.liveOut = 0;
    n.noProduct = 0;
    n.keepOperand = 1;
  }
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t i = nodes.size(); i-- > 0;) {
      Node& n = nodes[i];
      uint16_t out = 0;
      if (n.next >= 0) out |= nodes[size_t(n.next)].liveIn;
      if (n.taken >= 0) out |= nodes[size_t(n.taken)].liveIn;
      n.liveOut = out;
      uint16_t m = transferValues(snap, n, out);
      if (n.stall >= 0 && !n.idle) {
        const uint16_t s = nodes[size_t(n.stall)].liveIn;
        m |= transferValues(snap, n, s, true);
        const Instr& ins = instruction(n.address);
        if (ins.portCores & (1u << core)) m |= ins.has(kPortB) ? 0x10 : 0x01;
      }
      if (liveAtEnd(n)) m = kAllLive;
      if (m != n.liveIn) {
        n.liveIn = m;
        changed = true;
      }
    }
  }
}

void CoreProgram::analyzeEramValues(const ProgramSnapshot& snap) {
  // Bit 0: the read-data register is read later; bit 1: the packed read latch is.
  backwardFixedPoint(nodes, [&](Node& n, uint8_t v) -> uint8_t {
    EramStep& S = n.eramStep;
    if (S.endsAddress) {
      bool forcedData = false, forcedPacked = false;
      if (!snap.timingBit && snap.mode != 0x60 && S.before.accessKind == 0x10 &&
          (snap.compression || snap.mode != 0 || S.strobe)) {
        forcedData = !snap.compression;
        forcedPacked = snap.compression != 0;
      }
      S.updateReadData = ((v & 1) || forcedData) ? 1 : 0;
      S.updateReadPacked = ((v & 2) || forcedPacked) ? 1 : 0;
      v = 0;
    }
    if (S.before.transferKind == 0x10) {
      if (S.lowHalf && S.strobe && !S.before.transferChained) v |= 1;
      if (snap.compression && (S.lowHalf || (S.commit && S.strobe))) v |= 2;
    }
    if (liveAtEnd(n)) v |= 3;
    return v;
  });
}

void CoreProgram::analyzeReadLatch(const ProgramSnapshot& snap) {
  if (!snap.compression || snap.timingBit || snap.mode == 0x60) return;
  // The read-data register is read before the latch is next updated.
  backwardFixedPoint(nodes, [&](Node& n, uint8_t after) -> uint8_t {
    EramStep& S = n.eramStep;
    bool f = after != 0;
    if (!n.idle) {
      const Instr& ins = instruction(n.address);
      if (ins.kind == kControl && ins.has(kControlValid) && ins.subop >= 12) f = true;
    }
    S.readLatchMode = 0;
    if (S.endsAddress && (S.before.accessKind == 0x10 || S.before.chained || S.gapKnown != 1)) {
      if (f) S.readLatchMode = 1;
      const bool unchainedRead = S.before.accessKind != 0x10 && !S.before.chained;
      if (!(unchainedRead && S.gapKnown == -1)) f = false;
    }
    if (S.commit) {
      if (f && S.strobe) S.readLatchMode |= 4;
      if (S.strobe) f = false;
    }
    if (S.lowHalf) {
      if (f) S.readLatchMode |= 2;
      f = false;
    }
    return (f || liveAtEnd(n)) ? 1 : 0;
  });
}

void CoreProgram::optimize(const ProgramSnapshot& snap, Block& block) {
  (void)snap;
  if (block.operations.empty() || nodes[block.operations.front().node].idle) return;
  block.endLive = uint8_t(nodes[block.operations.back().node].liveOut & 0xff);
  // The registers of history entries 0-2 and of the accumulator.
  uint8_t a[4] = {12, 13, 14, 26};
  uint8_t b[4] = {15, 16, 17, 27};
  static constexpr uint8_t kRegistersA[4] = {12, 13, 14, 26};
  static constexpr uint8_t kRegistersB[4] = {15, 16, 17, 27};
  for (Operation& op : block.operations) {
    const Node& n = nodes[op.node];
    const Instr& ins = instruction(n.address);
    op.noProduct = n.noProduct;
    op.keepOperand = n.keepOperand;
    const bool imm = ins.has(kImmediate);
    switch (ins.kind) {
      case kStoreAcc:
      case kStoreAccGram:
      case kStoreWrapped:
      case kStoreRectified:
      case kComplement:
      case kMagnitudeInverse:
      case kMagnitude:
        op.operandClean = 1;
        break;
      case kMac:
      case kWriteGram:
      case kControl:
      case kTrigger:
      case kPlain:
        op.operandClean = imm ? 1 : 0;
        break;
      case kMacRegister:
        op.operandClean = (imm || (ins.coefficient & 4)) ? 1 : 0;
        break;
      default:
        op.operandClean = 0;
        break;
    }
    op.exponent = -1;
    const bool constantOperand = ins.kind == kMac || ins.kind == kWriteGram || ins.kind == kControl ||
                                 ins.kind == kTrigger || ins.kind == kPlain;
    if (constantOperand && imm && !(n.predicate.skipMaskPositive & 1) && !(n.predicate.skipMaskNegative & 1))
      op.exponent = 6 * int32_t(ins.address) - 2;

    op.visibleA = a[0];
    op.visibleB = b[0];
    op.sourceA = a[3];
    op.sourceB = b[3];
    const bool toB = ins.has(kAccB);
    uint8_t* t = toB ? b : a;
    op.destination = t[3];
    if (ins.kind != kNop && !n.noProduct) {
      const uint8_t* candidates = toB ? kRegistersB : kRegistersA;
      for (int k = 0; k < 4; ++k) {
        if (candidates[k] != t[1] && candidates[k] != t[2]) {
          t[3] = candidates[k];
          break;
        }
      }
      op.destination = t[3];
    }
    for (uint8_t* h : {a, b}) {
      h[0] = h[1];
      h[1] = h[2];
      h[2] = h[3];
    }
  }
  std::copy(std::begin(a), std::end(a), block.registersA);
  std::copy(std::begin(b), std::end(b), block.registersB);
}

}  // namespace esp
