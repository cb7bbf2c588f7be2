// Single instructions, many of them DSP56300-only forms that a56 cannot
// assemble: each is written as the family's encoding, checked for what it does
// and round-tripped through the disassembler.
#include <gtest/gtest.h>

#include <functional>

#include "dsp56300/disassembler.h"
#include "dsp_test_helpers.h"

using namespace dsptest;
using dsp56k::DspRegs;

namespace
{
	// Runs one encoded instruction at a time on a fresh machine and compares registers, flags,
	// stack and memory with worked results. The two tests hold tables of rows, and both loop over
	// them through runCase, which places the words at p:$40, applies the row's setup, executes
	// once and calls its check. The same words then go through the disassembler, so text, encoding
	// and length have to agree. Accumulators sit in 64-bit integers with the 56-bit value in the
	// upper bits and the low eight bits zero, so accOf(1) is 0x100.
	int64_t accOf(int64_t value56) { return value56 << 8; }
	// A1 is bits 24 to 47 of the 56-bit value, hence bits 32 to 55 here; the mask drops the
	// extension byte.
	uint32_t a1(const DspRegs& r) { return uint32_t(r.a >> 32) & 0xFFFFFF; }
	uint32_t b1(const DspRegs& r) { return uint32_t(r.b >> 32) & 0xFFFFFF; }

	// Rows fill these fields by position, so their order matters. The number of words doubles as
	// the expected instruction length.
	struct InstructionsCase
	{
		const char* text;				// what the disassembler prints
		std::vector<uint32_t> words;	// the instruction and its extension word
		// May be null when the starting state of a fresh machine will do.
		std::function<void(DspRegs&)> setup;
		// Must be set: runCase calls it without testing it, unlike setup.
		std::function<void(const Machine&, const DspRegs&)> check;
	};

	// Each row gets its own Machine, so no register, flag or memory word carries over from the row
	// before.
	void runCase(const InstructionsCase& c)
	{
		SCOPED_TRACE(c.text);
		Machine m;
		// Recognisable contents: memory words and peripheral registers derive from their address.
		for (uint32_t a = 0; a < 0x400; ++a)
		{
			// X and Y use different factors, so a read from the wrong space shows: x:$25 holds
			// $252525 but y:$25 holds $4A4A4A.
			m.mem.set(dsp56k::MemArea_X, a, (a * 0x010101) & 0xFFFFFF);
			m.mem.set(dsp56k::MemArea_Y, a, (a * 0x020202) & 0xFFFFFF);
		}
		for (uint32_t a = 0xFFFF80; a <= 0xFFFFFF; ++a)
			m.periphX.write(a, ((a & 0xFF) * 0x010101) & 0xFFFFFF);
		for (size_t i = 0; i < c.words.size(); ++i)
			m.setP(0x40 + uint32_t(i), c.words[i]);
		// A zero word (nop) follows the instruction, so what comes after it is known.
		m.setP(0x40 + uint32_t(c.words.size()), 0x000000);
		// The program words have just changed, so anything decoded from the old ones must go
		// before exec.
		m.dsp.clearOpcodeCache();
		m.dsp.regs().pc = 0x40;
		// Runs last before exec, so a row's values override the defaults set above.
		if (c.setup)
			c.setup(m.dsp.regs());
		m.dsp.exec();
		c.check(m, m.dsp.regs());

		dsp56k::Disassembler dis(m.dsp.opcodes());
		std::string text;
		// The address is passed because branch targets print as absolute labels: $10 at $40 gives
		// int_000050. A one-word instruction passes 0 as its extension word.
		const uint32_t len = dis.disassemble(text, c.words[0], c.words.size() > 1 ? c.words[1] : 0, 0x40);
		EXPECT_EQ(text, c.text);
		EXPECT_EQ(len, c.words.size());
		// The length is also looked up from the first word alone and must match.
		EXPECT_EQ(m.dsp.opcodes().getOpcodeLength(c.words[0]), c.words.size());
	}

	// Bit masks for the condition codes in the low byte of SR.
	constexpr uint32_t INSTRUCTIONS_C = 1, INSTRUCTIONS_V = 2, INSTRUCTIONS_Z = 4, INSTRUCTIONS_N = 8, INSTRUCTIONS_L = 0x40;
}

TEST(DspInstructions, DataAluForms)
{
	// Bit field rows pack the width above the offset: $8004 takes 8 bits from bit 4, so $ABC gives
	// $AB, or -$55 when sign-extended. Insert with $4008 puts the 4-bit value 5 at bit 8, turning
	// $FFFFFF into $FFF5FF. In the dmac row the accumulator first moves down 24 bits to $100, then
	// gains 1 * 1 doubled, as fractional products are.
	const std::vector<InstructionsCase> cases = {
		{"add     #<$10,a", {0x015080}, [](DspRegs& r) { r.a = 0; },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.a, accOf(0x10LL << 24)); }},
		{"add     #>$123456,b", {0x0140C8, 0x123456}, [](DspRegs& r) { r.b = 0; },
		 [](const Machine&, const DspRegs& r) {
			 EXPECT_EQ(b1(r), 0x123456u);
			 // Both words were consumed: $40 + 2.
			 EXPECT_EQ(r.pc, 0x42u);
		 }},
		{"sub     #>$1,a", {0x0140C4, 0x000001}, [](DspRegs& r) { r.a = 0; },
		 [](const Machine&, const DspRegs& r) {
			 EXPECT_EQ(a1(r), 0xFFFFFFu);
			 // 0 - 1 borrows, and the borrow appears as carry.
			 EXPECT_TRUE(r.sr & INSTRUCTIONS_C);
			 EXPECT_TRUE(r.sr & INSTRUCTIONS_N);
		 }},
		{"lsl     #$4,a", {0x0C1E88}, [](DspRegs& r) { r.a = accOf(0x10LL << 24); },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(a1(r), 0x100u); }},
		{"clb     a,b", {0x0C1E01}, [](DspRegs& r) { r.a = accOf(1); },
		 [](const Machine&, const DspRegs& r) {
			 // The value 1 has 55 leading zeros in 56 bits, and the result is 9 - 55 = -46.
			 EXPECT_EQ(b1(r), uint32_t(-46) & 0xFFFFFF);
			 EXPECT_TRUE(r.sr & INSTRUCTIONS_N);
		 }},
		{"max     a,b", {0x20001D}, [](DspRegs& r) { r.a = accOf(5); r.b = accOf(3); },
		 [](const Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.b, accOf(5));
			 // Carry is clear because a, the larger, was copied into b.
			 EXPECT_FALSE(r.sr & INSTRUCTIONS_C);
		 }},
		{"cmpu    x0,a", {0x0C1FF8}, [](DspRegs& r) { r.a = accOf(0x12345600000000LL); r.x = 0x123456; },
		 [](const Machine&, const DspRegs& r) { EXPECT_FALSE(r.sr & INSTRUCTIONS_Z); }},
		{"extractu   #$8004,a,b", {0x0C1881, 0x008004}, [](DspRegs& r) { r.a = accOf(0xABC); },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.b, accOf(0xAB)); }},
		{"extract   #$8004,a,b", {0x0C1801, 0x008004}, [](DspRegs& r) { r.a = accOf(0xABC); },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.b, accOf(-0x55)); }},
		{"insert   #$4008,x0,a", {0x0C1940, 0x004008}, [](DspRegs& r) { r.a = accOf(0xFFFFFF); r.x = 0x5; },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.a, accOf(0xFFF5FF)); }},
		{"inc     a", {0x000008}, [](DspRegs& r) { r.a = -0x100; },
		 [](const Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.a, 0);
			 // The start value -$100 is -1 in 56 bits, so adding one wraps to zero with a carry
			 // out.
			 EXPECT_EQ(r.sr & (INSTRUCTIONS_C | INSTRUCTIONS_Z), INSTRUCTIONS_C | INSTRUCTIONS_Z);
		 }},
		{"dec     b", {0x00000B}, [](DspRegs& r) { r.b = 0; },
		 [](const Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.b, -0x100);
			 EXPECT_TRUE(r.sr & INSTRUCTIONS_C);
		 }},
		{"mpy     x0,#$1,a", {0x0101D0}, [](DspRegs& r) { r.x = 0x400000; },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(a1(r), 0x200000u); }},
		{"mpy     x0,#$0,a", {0x0100D0}, [](DspRegs& r) { r.x = 0x400000; },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(a1(r), 0xC00000u); }},
		{"mac     x0,#$0,a", {0x0100D2}, [](DspRegs& r) { r.x = 0x400000; r.a = 0; },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(a1(r), 0x400000u); }},
		{"mpysu   x0,x0,a", {0x012780}, [](DspRegs& r) { r.x = 0xFFFFFF; },
		 [](const Machine&, const DspRegs& r) {
			 // -1 (signed) times 16777215 (unsigned)
			 EXPECT_EQ(r.a, int64_t(uint64_t(-16777215LL) << 9));
		 }},
		{"mpyi    #>$400000,x0,b", {0x0141C8, 0x400000}, [](DspRegs& r) { r.x = 0x400000; },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(b1(r), 0x200000u); }},
		{"abs     a", {0x200026}, [](DspRegs& r) { r.a = int64_t(0x8000000000000000ull); r.sr &= ~0xFFu; },
		 [](const Machine&, const DspRegs& r) {
			 // The most negative value has no positive counterpart and stays as it is, with
			 // overflow flagged. Setup cleared the flags first, so V and L must come from this
			 // instruction.
			 EXPECT_EQ(r.a, int64_t(0x8000000000000000ull));
			 EXPECT_EQ(r.sr & (INSTRUCTIONS_V | INSTRUCTIONS_L), INSTRUCTIONS_V | INSTRUCTIONS_L);
		 }},
		{"asl     #$1,a,a", {0x0C1D02}, [](DspRegs& r) { r.a = accOf(0x40000000000000LL); r.sr &= ~0xFFu; },
		 [](const Machine&, const DspRegs& r) {
			 // Bit 54 moves into the sign bit, which changes the sign and sets V; the bit shifted
			 // out was 0, so C stays clear.
			 EXPECT_EQ(r.sr & (INSTRUCTIONS_C | INSTRUCTIONS_V | INSTRUCTIONS_L), INSTRUCTIONS_V | INSTRUCTIONS_L);
		 }},
		{"asr     #$0,b,b", {0x0C1C81}, [](DspRegs& r) { r.b = accOf(3); r.sr |= INSTRUCTIONS_C | INSTRUCTIONS_V; },
		 [](const Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.b, accOf(3));
			 // Setup raised both flags, so this shows that even a shift by zero clears them.
			 EXPECT_EQ(r.sr & (INSTRUCTIONS_C | INSTRUCTIONS_V), 0u);
		 }},
		{"normf   x0,a", {0x0C1E28}, [](DspRegs& r) { r.x = 0xFFFFFE; r.a = accOf(1); },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.a, accOf(4)); }},
		{"merge   x0,b", {0x0C1B89}, [](DspRegs& r) { r.x = 0x000ABC; r.b = accOf(0x123LL << 24); },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(b1(r), 0xABC123u); }},
		{"dmac    ss x0,x0,a", {0x012480}, [](DspRegs& r) { r.a = accOf(0x100000000LL); r.x = 0x000001; },
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.a, accOf(0x100 + 2)); }},
	};
	for (const auto& c : cases)
		runCase(c);
}

TEST(DspInstructions, MovesAndProgramControlForms)
{
	// Displacements count from the instruction's own address, $40. The brclr row jumps to $48
	// because bit 5 of $C4C4C4 is clear.
	const std::vector<InstructionsCase> cases = {
		{"move    x:(r1+$5),a", {0x0211DE}, [](DspRegs& r) { r.r[1] = 0x20; },
		 [](const Machine& m, const DspRegs& r) {
			 // The displacement only forms the address $25; r1 itself is not updated.
			 EXPECT_EQ(r.r[1], 0x20u);
			 EXPECT_EQ(a1(r), m.x(0x25));
		 }},
		{"move    y:(r2+$100),x0", {0x0B72C4, 0x000100}, [](DspRegs& r) { r.r[2] = 0x10; },
		 [](const Machine& m, const DspRegs& r) { EXPECT_EQ(uint32_t(r.x & 0xFFFFFF), m.y(0x110)); }},
		{"lra     >*+$10,r3", {0x044053, 0x000010}, nullptr,
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.r[3], 0x50u); }},
		{"lua     (r0+$3),n1", {0x040039}, [](DspRegs& r) { r.r[0] = 0x100; },
		 [](const Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.n[1], 0x103u);
			 EXPECT_EQ(r.r[0], 0x100u);
		 }},
		{"bra     int_000050", {0x0D10C0, 0x000010}, nullptr,
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.pc, 0x50u); }},
		{"bsr     int_000030", {0x0D1080, 0xFFFFF0}, nullptr,
		 [](const Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.pc, 0x30u);
			 EXPECT_EQ(r.sp, 1u);
			 // The upper part of the stack entry is the return address, just past the two-word
			 // bsr. The offset $FFFFF0 is -$10, hence the target $30.
			 EXPECT_EQ(uint32_t(r.ss[1] >> 24), 0x42u);
		 }},
		{"bra     int_00003f", {0x050FDF}, nullptr,
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.pc, 0x3Fu); }},
		{"brclr   #$5,x:<<$ffffc4,int_000048", {0x0CC405, 0x000008}, nullptr,
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.pc, 0x48u); }},
		{"dor     #<$3,>*+$5", {0x060390, 0x000004}, nullptr,
		 [](const Machine&, const DspRegs& r) {
			 // LA is the last word of the loop, $40 + 4, while the disassembler prints the address
			 // after it, *+$5.
			 EXPECT_EQ(r.la, 0x44u);
			 EXPECT_EQ(r.lc, 3u);
			 EXPECT_TRUE(r.sr & (1u << dsp56k::SR_LF));
			 // Starting a loop pushes two entries: the old LA and LC, then PC and SR.
			 EXPECT_EQ(r.sp, 2u);
		 }},
		{"move    #$5,sr", {0x0505B9}, nullptr,
		 [](const Machine&, const DspRegs& r) { EXPECT_EQ(r.sr, 5u); }},
		{"tne     x0,a r0,r1", {0x032841}, [](DspRegs& r) { r.sr = 0; r.x = 0x7; r.r[0] = 0x99; },
		 [](const Machine&, const DspRegs& r) {
			 // With SR zero, Z is clear and the condition holds, so both the accumulator and the
			 // address register transfers take place.
			 EXPECT_EQ(a1(r), 7u);
			 EXPECT_EQ(r.r[1], 0x99u);
		 }},
		{"movep   x:<<$ffffc4,x:(r0)", {0x086084}, [](DspRegs& r) { r.r[0] = 0x30; },
		 [](const Machine& m, const DspRegs&) { EXPECT_EQ(m.x(0x30), 0xC4C4C4u); }},
		{"movep   p:(r0),x:<<$ffffc4", {0x08E044}, [](DspRegs& r) { r.r[0] = 0x40; },
		 [](const Machine& m, const DspRegs&) {
			 // The peripheral read is not const, so the cast is needed here. r0 points at $40,
			 // where the instruction itself lies.
			 EXPECT_EQ(const_cast<Machine&>(m).periphX.read(0xFFFFC4, dsp56k::Nop), 0x08E044u) << "its own word";
		 }},
		{"bset    #$3,x:<<$ffff85", {0x010523}, nullptr,
		 [](const Machine& m, const DspRegs& r) {
			 EXPECT_EQ(const_cast<Machine&>(m).periphX.read(0xFFFF85, dsp56k::Nop), 0x858585u | 8u);
			 // Carry receives the bit as it was before being set.
			 EXPECT_FALSE(r.sr & INSTRUCTIONS_C) << "bit 3 of $858585 was clear";
		 }},
	};
	for (const auto& c : cases)
		runCase(c);
}
