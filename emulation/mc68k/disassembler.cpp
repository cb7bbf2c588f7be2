// Disassembler of the 68020 integer instruction set, Motorola syntax.
#include "mc68k/m68k.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

using u32 = uint32_t;

// The decoder reaches memory only through this call, so the same code runs over a callback or over
// a byte image. w() keeps the low 16 bits of what comes back, so an implementation may leave the
// upper half dirty.
struct Reader {
  virtual ~Reader() = default;
  virtual u32 word(u32 address) = 0;
};

// State for decoding one instruction. pc0 stays on the opcode while pc moves past each word taken,
// so pc - pc0 ends up as the instruction length. run() takes the opcode and picks a handler by its
// top four bits; the handlers take extension words through w() and l() in the order they lie in
// memory and leave the text in out. Because a read moves pc, every word has to be fetched exactly
// once, even where its value is not printed.
struct Dis {
  Reader& rd;
  u32 pc0, pc;
  std::string out;
  Dis(Reader& r, u32 at) : rd(r), pc0(at), pc(at) {}

  u32 w() { u32 v = rd.word(pc) & 0xFFFF; pc += 2; return v; }
  // The high word comes first in memory. It is fetched in its own statement because C++ does not
  // fix the order in which the two operands of | are evaluated.
  u32 l() { u32 h = w(); return h << 16 | w(); }
  static std::string hex(u32 v) { char b[16]; std::snprintf(b, sizeof b, "$%x", v); return b; }
  // The negation goes through 64 bits because the lowest int32_t has no positive counterpart:
  // 0x80000000 prints as -$80000000, and -2 as -$2.
  static std::string shex(int32_t v) { return v < 0 ? "-" + hex(u32(-int64_t(v))) : hex(u32(v)); }
  static const char* size(int sz) { return sz == 0 ? ".b" : sz == 1 ? ".w" : ".l"; }
  // Bit 3 selects the address registers and the rest above it is ignored, so the top nibble of an
  // extension word can be passed as it is: 0x9000 >> 12 is 9, which gives a1.
  static std::string reg(u32 n) { return std::string(n & 8 ? "a" : "d") + char('0' + (n & 7)); }

  // Decodes the indexed modes from their extension word. base is an address register name or "pc";
  // base_pc matters only for "pc" and must be the address of the extension word itself, so the
  // caller saves it before this function reads.
  std::string index(const std::string& base, u32 base_pc) {
    u32 ext = w();
    std::string xn = reg(ext >> 12) + ((ext & 0x800) ? ".l" : ".w");
    u32 scale = 1u << ((ext >> 9) & 3);
    if (scale > 1) xn += "*" + std::to_string(scale);
    // Bit 8 clear means the brief format, with a signed 8-bit displacement in the same word.
    // 0x0C10 on a0 gives ($10,a0,d0.l*4): register 0, long index, scale field 2, displacement
    // 0x10. With pc as base the target address is printed in place of the displacement.
    if (!(ext & 0x100)) {
      int32_t d = int8_t(ext & 0xFF);
      if (base == "pc") return "(" + hex(base_pc + u32(d)) + ",pc," + xn + ")";
      return "(" + shex(d) + "," + base + "," + xn + ")";
    }
    // Full format from here on. A suppressed base register is still printed, with a z in front, as
    // in za0 or zpc, while a suppressed index is left out.
    std::string b = (ext & 0x80) ? std::string("z") + base : base;
    std::string bd;
    // Values 0 and 1 of this field take no words. The base displacement has to be read before the
    // outer one below, since that is their order in memory.
    switch ((ext >> 4) & 3) {
      case 2: bd = shex(int16_t(w())); break;
      case 3: bd = hex(l()); break;
      default: break;
    }
    std::string x = (ext & 0x40) ? "" : xn;
    u32 iis = ext & 7;
    // Joins the parts with commas and skips empty ones, so an absent displacement or index leaves
    // no stray comma.
    auto join = [](std::initializer_list<std::string> parts) {
      std::string s;
      for (const auto& p : parts) if (!p.empty()) s += (s.empty() ? "" : ",") + p;
      return s;
    };
    if (iis == 0) return "(" + join({bd, b, x}) + ")";
    std::string od;
    // The low two bits give the size of the outer displacement: 2 is a word, 3 a long, and 1 means
    // there is none.
    if ((iis & 3) == 2) od = shex(int16_t(w()));
    else if ((iis & 3) == 3) od = hex(l());
    // Bit 2 puts the index outside the brackets, to be added after the memory fetch; without it
    // the index is part of the address that is fetched from.
    if (iis & 4) return "([" + join({bd, b}) + "]" + (x.empty() ? "" : "," + x) + (od.empty() ? "" : "," + od) + ")";
    return "([" + join({bd, b, x}) + "]" + (od.empty() ? "" : "," + od) + ")";
  }

  // Formats one operand and consumes its extension words. sz (0 byte, 1 word, 2 long) only affects
  // immediates, where it decides how many words are taken; for other modes callers can pass any
  // size.
  std::string ea(int mode, int r, int sz) {
    std::string an = "a" + std::to_string(r);
    switch (mode) {
      case 0: return "d" + std::to_string(r);
      case 1: return an;
      case 2: return "(" + an + ")";
      case 3: return "(" + an + ")+";
      case 4: return "-(" + an + ")";
      case 5: return "(" + shex(int16_t(w())) + "," + an + ")";
      case 6: return index(an, 0);
      default:
        switch (r) {
          // Short absolute addresses are sign-extended to 32 bits, so 0x8000 prints as
          // $ffff8000.w.
          case 0: return hex(u32(int32_t(int16_t(w())))) + ".w";
          case 1: return hex(l()) + ".l";
          // The displacement counts from the address of its own word, so pc is saved before w()
          // moves it.
          case 2: { u32 b = pc; return "(" + hex(b + u32(int32_t(int16_t(w())))) + ",pc)"; }
          case 3: { u32 b = pc; return index("pc", b); }
          // A byte immediate still fills a whole word, with the value in its low half; taking less
          // would put pc out of step.
          case 4: return "#" + hex(sz == 2 ? l() : sz == 1 ? w() : w() & 0xFF);
          default: return "?";
        }
    }
  }
  std::string ea(u32 op, int sz) { return ea((op >> 3) & 7, op & 7, sz); }

  void emit(const std::string& m, const std::string& a = "") { out = a.empty() ? m : m + " " + a; }
  // Falls back to a data word. Handlers may already have taken extension words, so pc is set back
  // to just behind the opcode: the reported length is 2 and the following word is decoded afresh.
  void bad(u32 op) { pc = pc0 + 2; emit("dc.w", hex(op)); }

  static const char* cc(u32 c) {
    static const char* n[] = {"t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
    return n[c & 15];
  }
  // Lists registers from d0 to a7 whatever the mask order. Normally bit 0 is d0; for the
  // predecrement mode the mask is mirrored and bit 0 is a7. So 0x8000 reads as a7 normally and as
  // d0 when reversed.
  std::string movem_list(u32 mask, bool reversed) {
    std::string s;
    for (int i = 0; i < 16; ++i) {
      int bit = reversed ? 15 - i : i;
      if (mask & (1u << bit)) s += (s.empty() ? "" : "/") + reg(u32(i));
    }
    return s;
  }

  void run();
  void line0(u32 op);
  void line4(u32 op);
  void lineE(u32 op);
  void fpu(u32 op);
  bool cpu32(u32 op);
  std::string fea(u32 op, u32 fmt);
};

// Indexed by the condition number, so the order of the names is the encoding. Bit 5 of the six-bit
// field is dropped.
static const char* fcc(u32 c) {
  static const char* n[] = {"f", "eq", "ogt", "oge", "olt", "ole", "ogl", "or", "un", "ueq", "ugt", "uge", "ult", "ule", "ne", "t",
                            "sf", "seq", "gt", "ge", "lt", "le", "gl", "gle", "ngle", "ngl", "nle", "nlt", "nge", "ngt", "sne", "st"};
  return n[c & 31];
}

// an operand of a floating-point instruction; immediates take the format's size
std::string Dis::fea(u32 op, u32 fmt) {
  if ((op & 0x3F) != 0x3C) return ea(op, 2);
  // Words taken per format code, in the order of fmts in fpu(). The raw words are printed as one
  // run of hex digits, so the .d immediate for 1.0 becomes #$3ff0000000000000; a .b immediate
  // shows its full word.
  static const int words[8] = {2, 2, 6, 6, 1, 4, 1, 0};
  std::string s = "#$";
  for (int i = 0; i < words[fmt & 7]; ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "%04x", w());
    s += b;
  }
  return s;
}

// Coprocessor instructions with id 1. Bits 6 to 8 of the opcode separate the branches,
// conditionals and state saves from type 0, where a command word follows and its top three bits
// choose the form.
void Dis::fpu(u32 op) {
  static const char* fmts[] = {".l", ".s", ".x", ".p", ".w", ".d", ".b", ".p"};
  u32 type = (op >> 6) & 7;
  std::string rn = std::to_string(op & 7);
  if (type == 2 || type == 3) {
    u32 base = pc;
    int32_t d = type == 3 ? int32_t(l()) : int16_t(w());
    // A word branch on condition 0 with no displacement is the standard encoding of fnop, so it is
    // picked out before the branch text is built.
    if (op == 0xF280 && d == 0) { emit("fnop"); return; }
    emit(std::string("fb") + fcc(op & 0x3F) + (type == 3 ? ".l" : ".w"), hex(base + u32(d)));
    return;
  }
  if (type == 1) {
    u32 c = w() & 0x3F;
    int mode = (op >> 3) & 7, r = op & 7;
    if (mode == 1) {
      // The condition word has been taken by now, so base is the address of the displacement word,
      // four bytes past the opcode.
      u32 base = pc;
      int32_t d = int16_t(w());
      emit(std::string("fdb") + fcc(c), "d" + rn + "," + hex(base + u32(d)));
      return;
    }
    // Mode 7 with registers 2 to 4 cannot be a destination for fs, so these encodings serve the
    // trap forms, with a word, a long or no operand.
    if (mode == 7 && r >= 2 && r <= 4) {
      if (r == 2) { emit(std::string("ftrap") + fcc(c) + ".w", "#" + hex(w())); return; }
      if (r == 3) { emit(std::string("ftrap") + fcc(c) + ".l", "#" + hex(l())); return; }
      emit(std::string("ftrap") + fcc(c));
      return;
    }
    emit(std::string("fs") + fcc(c), ea(op, 0));
    return;
  }
  if (type == 4 || type == 5) { emit(type == 4 ? "fsave" : "frestore", ea(op, 2)); return; }
  if (type != 0) { bad(op); return; }
  u32 cmd = w();
  u32 opclass = cmd >> 13;
  std::string fpn = "fp" + std::to_string((cmd >> 7) & 7);
  if (opclass == 4 || opclass == 5) {
    // One bit per control register. A single register is written as fmove.l and a combination as
    // fmovem.l; class 4 loads the registers and class 5 stores them.
    u32 list = (cmd >> 10) & 7;
    std::string regs;
    if (list & 4) regs += "fpcr";
    if (list & 2) regs += std::string(regs.empty() ? "" : "/") + "fpsr";
    if (list & 1) regs += std::string(regs.empty() ? "" : "/") + "fpiar";
    bool one = list == 4 || list == 2 || list == 1;
    std::string e = fea(op, 0);
    emit(one ? "fmove.l" : "fmovem.l", opclass == 4 ? e + "," + regs : regs + "," + e);
    return;
  }
  if (opclass == 6 || opclass == 7) {
    std::string list;
    // With this bit set the register list is held in a data register at run time, so the register
    // is named instead.
    if (cmd & 0x800) list = "d" + std::to_string((cmd >> 4) & 7);
    else {
      // As with movem the mask is mirrored by mode, but here the predecrement form is the one
      // where bit n stands for fpn. A mask of 0x80 is fp7 with predecrement and fp0 otherwise.
      bool predec = ((op >> 3) & 7) == 4;
      for (int n = 0; n < 8; ++n)
        if (predec ? (cmd >> n) & 1 : (cmd >> (7 - n)) & 1) list += (list.empty() ? "fp" : "/fp") + std::to_string(n);
    }
    std::string e = ea(op, 2);
    emit("fmovem.x", opclass == 6 ? e + "," + list : list + "," + e);
    return;
  }
  if (opclass == 3) {
    u32 fmt = (cmd >> 10) & 7;
    std::string e = ea(op, 2);
    // Packed stores carry a k-factor. The static one is a signed 7-bit number: shifting left puts
    // its sign in bit 7, and the arithmetic shift back extends it, so 0x7F becomes 0xFE and then
    // -1. Format 7 takes it from a data register.
    std::string k = fmt == 3 ? "{#" + std::to_string(int(int8_t(cmd << 1) >> 1)) + "}" : fmt == 7 ? "{d" + std::to_string((cmd >> 4) & 7) + "}" : "";
    emit(std::string("fmove") + fmts[fmt], fpn + "," + e + k);
    return;
  }
  // Indexed by the low bits of the command word; nullptr marks operations that go to bad(). The
  // eight fsincos entries differ only in the register that takes the cosine.
  static const char* names[0x40] = {
      "fmove", "fint", "fsinh", "fintrz", "fsqrt", nullptr, "flognp1", nullptr, "fetoxm1", "ftanh", "fatan", nullptr,
      "fasin", "fatanh", "fsin", "ftan", "fetox", "ftwotox", "ftentox", nullptr, "flogn", "flog10", "flog2", nullptr,
      "fabs", "fcosh", "fneg", nullptr, "facos", "fcos", "fgetexp", "fgetman", "fdiv", "fmod", "fadd", "fmul",
      "fsgldiv", "frem", "fscale", "fsglmul", "fsub", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      "fsincos", "fsincos", "fsincos", "fsincos", "fsincos", "fsincos", "fsincos", "fsincos", "fcmp", nullptr, "ftst", nullptr,
      nullptr, nullptr, nullptr, nullptr};
  // Format code 7 on a memory source means a ROM constant, so it must be caught before the code is
  // used as a data format.
  if (opclass == 2 && ((cmd >> 10) & 7) == 7) { emit("fmovecr.x", "#" + hex(cmd & 0x7F) + "," + fpn); return; }
  if (opclass != 0 && opclass != 2) { bad(op); return; }
  u32 opm = cmd & 0x7F;
  const char* name = opm < 0x40 ? names[opm] : nullptr;
  if (!name) { bad(op); return; }
  // Register sources are always extended precision, and there the format bits hold the source
  // register number instead.
  u32 fmt = opclass == 0 ? 2 : (cmd >> 10) & 7;
  std::string src = opclass == 0 ? "fp" + std::to_string((cmd >> 10) & 7) : fea(op, fmt);
  std::string m = std::string(name) + fmts[fmt];
  // ftst has no destination, and fsincos has two: the cosine register from the low three bits,
  // then the sine register.
  if (opm == 0x3A) emit(m, src);
  else if ((opm & 0x78) == 0x30) emit(m, src + ",fp" + std::to_string(opm & 7) + ":" + fpn);
  else emit(m, src + "," + fpn);
}

// Opcodes starting with 0: bit operations, movep, immediate arithmetic, and the compare-and-swap
// and bounds-check forms that use size code 3. Where an extension word or immediate exists it is
// read before ea(), as it comes first in memory.
void Dis::line0(u32 op) {
  int mode = (op >> 3) & 7;
  static const char* bits[] = {"btst", "bchg", "bclr", "bset"};
  if (op & 0x100) {
    // An address register cannot be the target of a bit operation, so mode 1 is used for movep.
    // Bit 6 selects long and bit 7 the direction from register to memory.
    if (mode == 1) {
      int sz = (op & 0x40) ? 2 : 1;
      std::string m = "(" + shex(int16_t(w())) + ",a" + std::to_string(op & 7) + ")";
      std::string d = "d" + std::to_string((op >> 9) & 7);
      emit(std::string("movep") + size(sz), (op & 0x80) ? d + "," + m : m + "," + d);
      return;
    }
    emit(bits[(op >> 6) & 3], "d" + std::to_string((op >> 9) & 7) + "," + ea(op, 0));
    return;
  }
  u32 kind = (op >> 9) & 7;
  int szf = (op >> 6) & 3;
  if (kind == 4) {
    u32 n = w() & 0xFF;
    emit(bits[szf], "#" + std::to_string(n) + "," + ea(op, 0));
    return;
  }
  if (szf == 3) {
    // Size code 3 frees the operation field to hold the size: 0 to 2 are byte, word and long for
    // chk2 and cmp2, and 5 to 7 are the same sizes for cas.
    if (kind <= 2) {
      u32 ext = w();
      emit(std::string((ext & 0x800) ? "chk2" : "cmp2") + size(int(kind)), ea(op, int(kind)) + "," + reg(ext >> 12));
      return;
    }
    // An immediate cannot be swapped into; that pattern belongs to the two-operand cas2, which is
    // not decoded and ends in bad().
    if (kind >= 5 && (op & 0x3F) != 0x3C) {
      u32 ext = w();
      int sz = int(kind) - 5;
      emit(std::string("cas") + size(sz), "d" + std::to_string(ext & 7) + ",d" + std::to_string((ext >> 6) & 7) + "," + ea(op, sz));
      return;
    }
    bad(op);
    return;
  }
  static const char* names[] = {"ori", "andi", "subi", "addi", "", "eori", "cmpi", "moves"};
  // For ori, andi and eori an immediate as destination stands for the status register: the byte
  // size reaches ccr, the word size all of sr.
  if ((op & 0x3F) == 0x3C && (kind == 0 || kind == 1 || kind == 5) && szf < 2) {
    u32 v = w();
    emit(names[kind], "#" + hex(szf == 0 ? v & 0xFF : v) + (szf == 0 ? ",ccr" : ",sr"));
    return;
  }
  if (kind == 7) {
    u32 ext = w();
    std::string e = ea(op, szf);
    emit(std::string("moves") + size(szf), (ext & 0x800) ? reg(ext >> 12) + "," + e : e + "," + reg(ext >> 12));
    return;
  }
  // The immediate gets its own statement so that its words are taken before those of the
  // destination; inside one expression the order would not be guaranteed.
  std::string imm = "#" + hex(szf == 2 ? l() : szf == 1 ? w() : w() & 0xFF);
  emit(std::string(names[kind]) + size(szf), imm + "," + ea(op, szf));
}

// Opcodes starting with 4. Bits 8 to 11 choose the group, and within it specific patterns are
// tested before general ones, because many instructions sit in addressing modes that the general
// one cannot use.
void Dis::line4(u32 op) {
  int mode = (op >> 3) & 7, r = op & 7;
  std::string dn = "d" + std::to_string((op >> 9) & 7);
  if (op & 0x100) {
    if ((op & 0x1C0) == 0x1C0) {
      // lea from a data register makes no sense, and the a4 case of that gap is extb.l; it has to
      // be tested before lea.
      if ((op & 0xFFF8) == 0x49C0) { emit("extb.l", "d" + std::to_string(r)); return; }
      emit("lea", ea(op, 2) + ",a" + std::to_string((op >> 9) & 7));
      return;
    }
    int sz = (op & 0x80) ? 1 : 2;
    if ((op & 0x40) == 0) { emit(std::string("chk") + size(sz), ea(op, sz) + "," + dn); return; }
    bad(op);
    return;
  }
  u32 sub = (op >> 8) & 0xF;
  int szf = (op >> 6) & 3;
  static const char* un[] = {"negx", "", "clr", "", "neg", "", "not"};
  switch (sub) {
    case 0x0: case 0x2: case 0x4: case 0x6:
      if (szf == 3) {
        if (sub == 0) emit("move", "sr," + ea(op, 1));
        else if (sub == 2) emit("move", "ccr," + ea(op, 1));
        else if (sub == 4) emit("move", ea(op, 1) + ",ccr");
        else emit("move", ea(op, 1) + ",sr");
        return;
      }
      emit(std::string(un[sub]) + size(szf), ea(op, szf));
      return;
    case 0x8:
      if (szf == 0) {
        if (mode == 1) { emit("link.l", "a" + std::to_string(r) + ",#" + shex(int32_t(l()))); return; }
        emit("nbcd", ea(op, 0));
        return;
      }
      if (szf == 1) {
        if (mode == 0) { emit("swap", "d" + std::to_string(r)); return; }
        if (mode == 1) { emit("bkpt", "#" + std::to_string(r)); return; }
        emit("pea", ea(op, 2));
        return;
      }
      if (mode == 0) { emit(szf == 2 ? "ext.w" : "ext.l", "d" + std::to_string(r)); return; }
      // What remains of group 8 is movem to memory, which shares the block at the end of case 0xC.
      // Size codes 0 and 1 were dealt with above, so it cannot enter the long multiply and divide.
      [[fallthrough]];
    case 0xC:
      if (sub == 0xC && szf < 2) {
        u32 ext = w();
        bool sign = ext & 0x800;
        std::string e = ea(op, 2);
        std::string dl = "d" + std::to_string((ext >> 12) & 7), dh = "d" + std::to_string(ext & 7);
        if (szf == 0) {
          emit(std::string(sign ? "muls.l" : "mulu.l"), e + "," + ((ext & 0x400) ? dh + ":" + dl : dl));
        } else {
          // The quotient or low half is dl and the remainder or high half dh. A 64-bit dividend
          // prints as dh:dl. With a 32-bit one, differing registers give the divsl or divul form,
          // and equal ones mean no remainder is kept, so a single register is shown.
          bool wide = ext & 0x400;
          std::string m = sign ? "divs" : "divu";
          if (!wide && dh != dl) m += "l";
          emit(m + ".l", e + "," + ((wide || dh != dl) ? dh + ":" + dl : dl));
        }
        return;
      }
      {
        // The mask word precedes the extension words of the address. Bit 10 of the opcode means
        // memory to registers, a direction that never uses predecrement, hence the plain mask
        // order.
        u32 mask = w();
        int sz = (op & 0x40) ? 2 : 1;
        std::string e = ea(op, sz);
        if (op & 0x400) emit(std::string("movem") + size(sz), e + "," + movem_list(mask, false));
        else emit(std::string("movem") + size(sz), movem_list(mask, mode == 4) + "," + e);
      }
      return;
    case 0xA:
      // Both opcodes would otherwise match tas, since their size code is 3.
      if (op == 0x4AFC) { emit("illegal"); return; }
      if (op == 0x4AFA) { emit("bgnd"); return; }
      if (szf == 3) { emit("tas", ea(op, 0)); return; }
      emit(std::string("tst") + size(szf), ea(op, szf));
      return;
    case 0xE:
      if (szf == 1) {
        if ((op & 0x30) == 0) { emit("trap", "#" + std::to_string(op & 15)); return; }
        if ((op & 0x38) == 0x10) { emit("link.w", "a" + std::to_string(r) + ",#" + shex(int16_t(w()))); return; }
        if ((op & 0x38) == 0x18) { emit("unlk", "a" + std::to_string(r)); return; }
        if ((op & 0x30) == 0x20) {
          emit("move", (op & 8) ? "usp,a" + std::to_string(r) : "a" + std::to_string(r) + ",usp");
          return;
        }
        switch (op) {
          case 0x4E70: emit("reset"); return;
          case 0x4E71: emit("nop"); return;
          case 0x4E72: emit("stop", "#" + hex(w())); return;
          case 0x4E73: emit("rte"); return;
          case 0x4E74: emit("rtd", "#" + shex(int16_t(w()))); return;
          case 0x4E75: emit("rts"); return;
          case 0x4E76: emit("trapv"); return;
          case 0x4E77: emit("rtr"); return;
          // Bit 0 gives the direction, set for general to control register. Control register
          // numbers not listed print as ? while the length stays right.
          case 0x4E7A: case 0x4E7B: {
            u32 ext = w();
            const char* cr = "?";
            switch (ext & 0xFFF) {
              case 0x000: cr = "sfc"; break;
              case 0x001: cr = "dfc"; break;
              case 0x002: cr = "cacr"; break;
              case 0x800: cr = "usp"; break;
              case 0x801: cr = "vbr"; break;
              case 0x802: cr = "caar"; break;
              case 0x803: cr = "msp"; break;
              case 0x804: cr = "isp"; break;
              default: break;
            }
            emit("movec", (op & 1) ? reg(ext >> 12) + "," + cr : std::string(cr) + "," + reg(ext >> 12));
            return;
          }
          default: bad(op); return;
        }
      }
      if (szf < 2) { bad(op); return; }
      emit(szf == 2 ? "jsr" : "jmp", ea(op, 2));
      return;
    default: bad(op); return;
  }
}

// Shifts, rotates and bit fields. With size code 3 the operand is in memory: bit 11 set means a
// bit field, clear a word shifted by one place, with the kind moved up to bits 9 and 10.
void Dis::lineE(u32 op) {
  static const char* kinds[] = {"as", "ls", "rox", "ro"};
  int szf = (op >> 6) & 3;
  if (szf == 3) {
    if (op & 0x800) {
      static const char* bf[] = {"bftst", "bfextu", "bfchg", "bfexts", "bfclr", "bfffo", "bfset", "bfins"};
      u32 k = (op >> 8) & 7;
      u32 ext = w();
      std::string off = (ext & 0x800) ? "d" + std::to_string((ext >> 6) & 7) : std::to_string((ext >> 6) & 31);
      // A width of 0 stands for 32, as five bits cannot hold it.
      std::string wid = (ext & 0x20) ? "d" + std::to_string(ext & 7) : std::to_string((ext & 31) ? ext & 31 : 32);
      std::string e = ea(op, 0) + "{" + off + ":" + wid + "}";
      std::string dr = "d" + std::to_string((ext >> 12) & 7);
      if (k == 1 || k == 3 || k == 5) emit(bf[k], e + "," + dr);
      else if (k == 7) emit(bf[k], dr + "," + e);
      else emit(bf[k], e);
      return;
    }
    emit(std::string(kinds[(op >> 9) & 3]) + ((op & 0x100) ? "l" : "r") + ".w", ea(op, 1));
    return;
  }
  // Register form: 0xE148 has bit 8 set (left), size code 1, kind 1 and count 0, which stands for
  // 8, so it prints lsl.w #8,d0. With bit 5 set the count field names a data register.
  std::string m = std::string(kinds[(op >> 3) & 3]) + ((op & 0x100) ? "l" : "r") + size(szf);
  u32 c = (op >> 9) & 7;
  std::string cnt = (op & 0x20) ? "d" + std::to_string(c) : "#" + std::to_string(c ? c : 8);
  emit(m, cnt + ",d" + std::to_string(op & 7));
}

void Dis::run() {
  u32 op = w();
  int mode = (op >> 3) & 7, r = op & 7;
  u32 rn = (op >> 9) & 7;
  std::string dn = "d" + std::to_string(rn), an = "a" + std::to_string(rn);
  int opm = (op >> 6) & 7;
  switch (op >> 12) {
    case 0x0: line0(op); return;
    case 0x1: case 0x2: case 0x3: {
      // move has its own size coding: 1 is byte, 3 word and 2 long.
      int sz = (op >> 12) == 1 ? 0 : (op >> 12) == 3 ? 1 : 2;
      // The source comes first in memory, so it is formatted before the destination. The
      // destination field has register and mode swapped, which is why ea() gets them separately.
      std::string s = ea(op, sz);
      int dmode = (op >> 6) & 7;
      if (dmode == 1) { emit(std::string("movea") + size(sz), s + "," + an); return; }
      emit(std::string("move") + size(sz), s + "," + ea(dmode, int(rn), sz));
      return;
    }
    case 0x4: line4(op); return;
    case 0x5: {
      int szf = (op >> 6) & 3;
      if (szf == 3) {
        // Size code 3 turns addq and subq into the conditional group: mode 1 is the loop branch,
        // mode 7 with registers 2 to 4 the trap, and the rest set a byte.
        u32 c = (op >> 8) & 15;
        if (mode == 1) {
          u32 base = pc;
          int32_t d = int16_t(w());
          emit(c == 1 ? std::string("dbra") : std::string("db") + cc(c), "d" + std::to_string(r) + "," + hex(base + u32(d)));
          return;
        }
        if (mode == 7 && r >= 2 && r <= 4) {
          if (r == 2) { emit(std::string("trap") + cc(c) + ".w", "#" + hex(w())); return; }
          if (r == 3) { emit(std::string("trap") + cc(c) + ".l", "#" + hex(l())); return; }
          emit(std::string("trap") + cc(c));
          return;
        }
        emit(std::string("s") + cc(c), ea(op, 0));
        return;
      }
      u32 q = rn ? rn : 8;
      emit(std::string((op & 0x100) ? "subq" : "addq") + size(szf), "#" + std::to_string(q) + "," + ea(op, szf));
      return;
    }
    case 0x6: {
      // Branches count from the word after the opcode, whatever the displacement size. A byte of 0
      // announces a word and 0xFF a long, so neither is a short distance. 0x60FE at $1000 gives
      // $1002 - 2, that is bra.s $1000.
      u32 base = pc;
      int32_t d = int8_t(op & 0xFF);
      const char* sfx = ".s";
      if ((op & 0xFF) == 0) { d = int16_t(w()); sfx = ".w"; }
      else if ((op & 0xFF) == 0xFF) { d = int32_t(l()); sfx = ".l"; }
      u32 c = (op >> 8) & 15;
      std::string m = c == 0 ? "bra" : c == 1 ? "bsr" : std::string("b") + cc(c);
      emit(m + sfx, hex(base + u32(d)));
      return;
    }
    case 0x7: emit("moveq", "#" + shex(int8_t(op & 0xFF)) + "," + dn); return;
    case 0x8: case 0xC: {
      bool is_and = (op >> 12) == 0xC;
      if (opm == 3 || opm == 7) {
        const char* m = is_and ? (opm == 7 ? "muls.w" : "mulu.w") : (opm == 7 ? "divs.w" : "divu.w");
        emit(m, ea(op, 1) + "," + dn);
        return;
      }
      // Register-to-memory forms cannot have a register as destination, so modes 0 and 1 hold the
      // BCD, exchange and pack instructions. Mode 0 works on data registers; mode 1 mostly on
      // predecremented memory.
      if (opm >= 4 && mode <= 1) {
        std::string ry = "d" + std::to_string(r);
        if (opm == 4) {
          const char* m = is_and ? "abcd" : "sbcd";
          if (mode == 0) emit(m, ry + "," + dn);
          else emit(m, "-(a" + std::to_string(r) + "),-(" + an + ")");
          return;
        }
        if (is_and) {
          if (opm == 5 && mode == 0) emit("exg", dn + "," + ry);
          else if (opm == 5) emit("exg", an + ",a" + std::to_string(r));
          else if (opm == 6 && mode == 1) emit("exg", dn + ",a" + std::to_string(r));
          else bad(op);
          return;
        }
        if (opm == 5 || opm == 6) {
          std::string adj = "#" + hex(w());
          const char* m = opm == 5 ? "pack" : "unpk";
          if (mode == 0) emit(m, ry + "," + dn + "," + adj);
          else emit(m, "-(a" + std::to_string(r) + "),-(" + an + ")," + adj);
          return;
        }
        bad(op);
        return;
      }
      int sz = opm & 3;
      std::string m = std::string(is_and ? "and" : "or") + size(sz);
      if (opm & 4) emit(m, dn + "," + ea(op, sz));
      else emit(m, ea(op, sz) + "," + dn);
      return;
    }
    case 0x9: case 0xD: {
      bool add = (op >> 12) == 0xD;
      if (opm == 3 || opm == 7) {
        int sz = opm == 3 ? 1 : 2;
        emit(std::string(add ? "adda" : "suba") + size(sz), ea(op, sz) + "," + an);
        return;
      }
      int sz = opm & 3;
      // The same gap as above: a register destination here means addx or subx.
      if ((opm & 4) && mode <= 1) {
        std::string m = std::string(add ? "addx" : "subx") + size(sz);
        if (mode == 0) emit(m, "d" + std::to_string(r) + "," + dn);
        else emit(m, "-(a" + std::to_string(r) + "),-(" + an + ")");
        return;
      }
      std::string m = std::string(add ? "add" : "sub") + size(sz);
      if (opm & 4) emit(m, dn + "," + ea(op, sz));
      else emit(m, ea(op, sz) + "," + dn);
      return;
    }
    case 0xA: emit("dc.w", hex(op) + " ; line A"); return;
    case 0xB: {
      if (opm == 3 || opm == 7) {
        int sz = opm == 3 ? 1 : 2;
        emit(std::string("cmpa") + size(sz), ea(op, sz) + "," + an);
        return;
      }
      int sz = opm & 3;
      if (opm & 4) {
        if (mode == 1) { emit(std::string("cmpm") + size(sz), "(a" + std::to_string(r) + ")+,(" + an + ")+"); return; }
        emit(std::string("eor") + size(sz), dn + "," + ea(op, sz));
        return;
      }
      emit(std::string("cmp") + size(sz), ea(op, sz) + "," + dn);
      return;
    }
    case 0xE: lineE(op); return;
    default:
      // Coprocessor id 1 goes to fpu(). cpu32() may have taken a word before it declines, so pc is
      // set back before the data word is reported.
      if ((op & 0x0E00) == 0x0200) { fpu(op); return; }
      if ((op & 0xFFC0) == 0xF800 && cpu32(op)) return;
      pc = pc0 + 2;
      emit("dc.w", hex(op) + " ; line F");
      return;
  }
}

// LPSTOP and the table lookups; false leaves the word to the caller.
bool Dis::cpu32(u32 op) {
  const u32 ext = w();
  if (op == 0xF800 && ext == 0x01C0) { emit("lpstop", "#" + hex(w())); return true; }
  const int mode = (op >> 3) & 7, r = op & 7, sz = (ext >> 6) & 3;
  const bool mem = ext & 0x100;
  // These bits must be zero and size 3 is not defined. The next test accepts only addressing modes
  // without increment or decrement for the memory form, and only data registers for the
  // interpolating pair.
  if ((ext & 0x8200) || sz == 3) return false;
  if (mem ? (ext & 0x3F) || mode < 2 || mode == 3 || mode == 4 || (mode == 7 && r > 3) : mode != 0 || (ext & 0x38))
    return false;
  // 0xF810 with 0x1D40 is signed, unrounded, from memory, size 1 and register 1: tblsn.w (a0),d1.
  const std::string name = std::string("tbl") + (ext & 0x800 ? "s" : "u") + (ext & 0x400 ? "n" : "") + size(sz);
  const std::string dx = "d" + std::to_string((ext >> 12) & 7);
  emit(name, (mem ? ea(op, sz) : "d" + std::to_string(r) + ":d" + std::to_string(ext & 7)) + "," + dx);
  return true;
}

// buffer must hold 100 bytes; longer text is cut and still terminated. The result is the number of
// bytes consumed, so adding it to pc gives the next instruction.
unsigned disassemble(char* buffer, unsigned pc, Reader& reader) {
  Dis d(reader, pc);
  d.run();
  std::snprintf(buffer, 100, "%s", d.out.c_str());
  return d.pc - pc;
}

}  // namespace

unsigned m68k_disassemble_with(char* buffer, unsigned pc, unsigned (*read16)(void*, unsigned), void* context) {
  struct Hook : Reader {
    unsigned (*fn)(void*, unsigned);
    void* ctx;
    u32 word(u32 a) override { return fn(ctx, a); }
  } r;
  r.fn = read16;
  r.ctx = context;
  return disassemble(buffer, pc, r);
}

unsigned m68k_disassemble_raw(char* buffer, unsigned pc, const unsigned char* image, unsigned base, unsigned size,
                              unsigned cpu_type) {
  (void)cpu_type;
  struct Raw : Reader {
    const unsigned char* img; unsigned base, size;
    u32 word(u32 a) override {
      // Unsigned subtraction turns addresses below base into large offsets, so one comparison
      // covers both ends. Bytes outside the image read as 0, one at a time, so a word at an odd
      // end keeps its high byte.
      u32 o = a - base;
      u32 hi = o < size ? img[o] : 0, lo = o + 1 < size ? img[o + 1] : 0;
      return hi << 8 | lo;
    }
  } r;
  r.img = image; r.base = base; r.size = size;
  return disassemble(buffer, pc, r);
}
