// The disassembler against binutils' objdump: every instruction of a program
// covering the instruction forms gets the same length, and its mnemonic
// names the same operation.
#include "reference.hpp"

#include "mc68k/m68k.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

using namespace mc68k_test;

namespace {

// This text is only assembled and decoded, never run, so privileged instructions, traps and jumps
// to nowhere useful can stand side by side. Branches aim at the current address, as in `.` or
// `.+4`, and so need no labels. A new line added here is checked without further code, but
// binutils must accept it, since an error in one line ends the whole comparison.
const char* const kProgram = R"(
  move.l (%a0)+,%d1
  move.w -(%a1),(12,%a2)
  move.b (-3,%a3,%d4.w*2),0x1234.w
  move.l ([16,%a0],8),%d1
  move.l ([16,%a0],%d7.l*4,4),%d1
  move.l ([0x12345,%a0,%d7.l*4],-4),%d1
  move.l (0x1000,%a0,%d7.w),%d1
  move.w (8,%pc),%d0
  move.l #0x12345678,0x123456.l
  movea.w %d0,%a1
  moveq #-5,%d3
  movem.l %d0-%d3/%a4,-(%sp)
  movem.w (%a1)+,%d4-%d6
  movep.l %d0,(1,%a0)
  lea (12,%a0),%a1
  pea (4,%pc)
  add.l %d0,%d1
  add.w %d1,(%a0)
  adda.l #100000,%a2
  addq.b #3,(%a0)+
  addx.l -(%a0),-(%a1)
  sub.b #5,%d2
  subx.w %d1,%d2
  cmp.l (%a0),%d1
  cmpa.w %d1,%a1
  cmpm.b (%a0)+,(%a1)+
  cmpi.w #7,(2,%a0)
  and.w #0xff,%d1
  or.l %d0,(%a1)
  eor.b %d1,%d2
  eori.w #0x2700,%sr
  ori.b #1,%ccr
  neg.l %d0
  negx.b (%a0)
  not.w %d1
  clr.l (%a0)
  tst.b (%a1)+
  ext.w %d0
  ext.l %d0
  extb.l %d1
  swap %d3
  exg %d0,%a1
  mulu.w %d0,%d1
  muls.l %d0,%d2:%d1
  mulu.l (%a0),%d3
  divs.w #7,%d0
  divu.l %d1,%d2
  divul.l %d1,%d3:%d2
  divs.l %d1,%d3:%d2
  abcd %d0,%d1
  sbcd -(%a0),-(%a1)
  nbcd %d1
  pack %d0,%d1,#0
  unpk -(%a0),-(%a1),#0x3030
  asl.l #3,%d0
  lsr.w %d1,%d2
  roxl.b #1,%d3
  ror.l %d4,%d5
  asr.w (%a0)
  btst #3,%d0
  bchg %d1,(%a0)
  bclr #7,(1,%a1)
  bset %d2,%d3
  bfextu %d0{2:12},%d1
  bfins %d1,(%a0){%d2:%d3}
  bfffo (4,%a1){0:32},%d4
  bftst %d0{31:1}
  cmp2.w (%a0),%d1
  chk2.l (%a1),%a2
  chk.w #5,%d1
  cas.l %d0,%d1,(%a0)
  tas (%a0)
  seq %d0
  sne (%a0)
  dbra %d1,.
  dbne %d2,.
  bra.s .+4
  bne.w .+200
  bsr.l .+70000
  jsr (%a0)
  jmp (8,%pc)
  rts
  rtr
  rte
  rtd #8
  link.w %a6,#-16
  link.l %a5,#-100000
  unlk %a6
  trap #5
  trapv
  trapeq.w #1
  trapne
  move.w %sr,%d0
  move.w %d0,%ccr
  move.w %ccr,(%a0)
  move.l %usp,%a1
  movec %d0,%vbr
  movec %msp,%a3
  moves.l %d0,(%a0)
  nop
  stop #0x2700
  reset
  illegal
  fmove.l %d0,%fp0
  fmove.d #0r1.5,%fp1
  fmove.x #0r2.5,%fp2
  fmove.s #0r3.5,%fp2
  fmove.w #7,%fp2
  fadd.x %fp1,%fp2
  fsub.d (%a0),%fp3
  fmul.s (8,%a1),%fp4
  fdiv.b %d1,%fp5
  fsqrt.x %fp1,%fp1
  fsincos.x %fp0,%fp1:%fp2
  fcmp.x %fp0,%fp1
  ftst.x %fp3
  fmove.x %fp0,(%a0)
  fmove.d %fp1,-(%sp)
  fmove.l %fp2,%d0
  fmove.p %fp3,(%a1){#3}
  fmovecr.x #0x32,%fp0
  fmove.l %fpcr,%d1
  fmove.l #0,%fpcr
  fmovem.l %fpcr/%fpsr,(%a0)
  fmovem.x %fp0-%fp3,-(%sp)
  fmovem.x (%sp)+,%fp0-%fp3
  fmovem.x %d3,(%a0)
  fbeq .+10
  fbngt.l .+100000
  fsogt %d0
  fdbne %d1,.
  ftrapun
  fnop
  fsave -(%sp)
  frestore (%sp)+
)";

TEST(Mc68kDisassembler, LengthsAndMnemonicsAgreeWithObjdump) {
  Tools tools = find_tools();
  // Without the tools the test counts as skipped, not failed, and nothing below runs.
  if (!tools.missing.empty()) GTEST_SKIP() << tools.missing;
  std::vector<uint8_t> bytes;
  std::string listing;
  // The base 0x10000 has to match the one used below for the end of the program and for the
  // decoder's buffer.
  std::string err = assemble(tools, kProgram, 0x10000, bytes, listing);
  ASSERT_TRUE(err.empty()) << err;
  // objdump lines: "   10000:\tmovel %a0@+,%d1"
  std::vector<std::pair<uint32_t, std::string>> ref;
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    auto colon = line.find(":\t");
    // Keeps instruction lines only: they are indented and have a colon and a tab after the
    // address. Headings, blank lines and section labels drop out here.
    if (colon == std::string::npos || line.empty() || line[0] != ' ') continue;
    uint32_t addr = uint32_t(std::stoul(line.substr(0, colon), nullptr, 16));
    std::string text = line.substr(colon + 2);
    // Keeps the mnemonic alone. An instruction without operands has no space, so `find` gives npos
    // and the whole text is taken.
    ref.emplace_back(addr, text.substr(0, text.find(' ')));
  }
  // Guards against a listing that was not understood: with an empty `ref` the loop would compare
  // nothing and the test would pass.
  ASSERT_GT(ref.size(), 100u);
  for (size_t i = 0; i < ref.size(); ++i) {
    uint32_t addr = ref[i].first;
    // An instruction's expected length is the distance to the next listed address; the last one
    // runs to the end of the bytes.
    uint32_t next = i + 1 < ref.size() ? ref[i + 1].first : 0x10000 + uint32_t(bytes.size());
    char text[128];
    // Each decode starts at objdump's address, not where our previous one ended, so one wrong
    // length does not upset the instructions after it.
    unsigned len = m68k_disassemble_raw(text, addr, bytes.data(), 0x10000, unsigned(bytes.size()), M68K_CPU_TYPE_68020);
    EXPECT_EQ(len, next - addr) << "at " << std::hex << addr << ": ours \"" << text << "\", objdump " << ref[i].second;
    // the operation: our mnemonic without its size suffix begins objdump's
    std::string ours = text;
    ours = ours.substr(0, ours.find(' '));
    // objdump joins the size letter to the name, so `move.l` is cut to `move`, which begins
    // `movel`. A word we fail to decode, written as `dc.w`, becomes `dc` and fails the comparison.
    ours = ours.substr(0, ours.find('.'));
    std::string theirs = ref[i].second;
    if (ours == "dbra") ours = "dbf";
    // The shortened name begins objdump's name whether or not that has the extra l.
    if (ours == "divul" || ours == "divsl") ours = ours.substr(0, 4);
    EXPECT_EQ(theirs.compare(0, ours.size(), ours), 0) << "at " << std::hex << addr << ": ours \"" << text
                                                       << "\", objdump " << theirs;
  }
}

// Needs no outside tools, so it also runs where the comparison with objdump is skipped. It pins
// the exact text, operands included, which that comparison leaves out.
TEST(Mc68kDisassembler, WritesMotorolaSyntax) {
  struct Row { std::vector<uint8_t> code; const char* text; };
  const Row rows[] = {
    {{0x20, 0x18}, "move.l (a0)+,d0"},
    {{0x4E, 0x75}, "rts"},
    {{0x70, 0xFB}, "moveq #-$5,d0"},
    {{0x66, 0xFE}, "bne.s $1000"},
    {{0x4C, 0xDF, 0x00, 0x0F}, "movem.l (a7)+,d0/d1/d2/d3"},
    // the microcontroller's additions, as binutils assembles them with -mcpu32
    {{0xF8, 0x10, 0x19, 0x00}, "tbls.b (a0),d1"},
    {{0xF8, 0x28, 0x45, 0x00, 0x00, 0x08}, "tblun.b ($8,a0),d4"},
    {{0xF8, 0x05, 0x78, 0x46}, "tbls.w d5:d6,d7"},
    {{0xF8, 0x00, 0x24, 0x81}, "tblun.l d0:d1,d2"},
    {{0xF8, 0x00, 0x01, 0xC0, 0x20, 0x00}, "lpstop #$2000"},
    {{0xF8, 0x18}, "dc.w $f818 ; line F"},
  };
  for (const Row& r : rows) {
    char text[128];
    // The address shows up in branch targets: `bne.s` with displacement 0xFE, or -2, counts from
    // 0x1002 and so prints $1000.
    unsigned len = m68k_disassemble_raw(text, 0x1000, r.code.data(), 0x1000, unsigned(r.code.size()), M68K_CPU_TYPE_68020);
    // Each row must hold exactly one instruction with all its extension words, because the decoded
    // length has to equal the row's size.
    EXPECT_EQ(len, r.code.size());
    EXPECT_STREQ(text, r.text);
  }
}

}  // namespace
