// What the instruction analysis says about real opcode words: registers read
// and written, branch targets and memory operands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp56300/disassembler.h"
#include "dsp56300/instruction_analysis.h"
#include "dsp_test_helpers.h"

using namespace dsptest;
using namespace dsp56k;
using R = dsp56k::Register;

namespace
{
	// Ors the mask of each listed register, so a table can name a group: {R::A, R::CCR} sets the
	// bits of a0, a1, a2 and ccr. Order and duplicates make no difference, and an empty list gives
	// RegisterMask::None.
	RegisterMask maskOf(const std::vector<R>& regs)
	{
		RegisterMask m = RegisterMask::None;
		for (R r : regs)
			m |= convert(r);
		return m;
	}

	// Turns a mask into a list of register names, so that a failed comparison prints "a0 a1 a2
	// ccr" and not a 64-bit number. The tests compare these strings, not the masks themselves.
	std::string names(RegisterMask m)
	{
		// Entry i names bit i of the mask, so the order has to follow the numbering of the single
		// registers. Both sides of a comparison go through this table.
		static const char* const n[] = {"a0", "a1", "a2", "b0", "b1", "b2", "x0", "x1", "y0", "y1", "r0", "r1", "r2",
										"r3", "r4", "r5", "r6", "r7", "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7",
										"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "pc", "la", "lc", "ssh", "ssl",
										"sp", "sc", "ep", "vba", "sz", "emr", "mr", "ccr", "eom", "com"};
		std::string s;
		// 49 is the length of the table above and has to change with it. Higher bits are not
		// printed; the loop at the end of RegisterGroupsExpandToTheirParts checks that convert
		// sets none of them.
		for (int i = 0; i < 49; ++i)
			if (uint64_t(m) & (uint64_t(1) << i))
				s += std::string(s.empty() ? "" : " ") + n[i];
		// An empty mask prints as "-", which stays visible in a failure message where an empty
		// string would not.
		return s.empty() ? "-" : s;
	}

	std::string disassemble(uint32_t word, uint32_t ext, uint32_t pc)
	{
		// Static, so the opcode table is built on the first call and shared by later ones; the
		// disassembler itself is made anew for each word.
		static const Opcodes opcodes;
		Disassembler dis(opcodes);
		std::string text;
		dis.disassemble(text, word, ext, pc);
		return text;
	}

	// One source line with the registers expected on each side. Groups are allowed in both lists
	// because maskOf expands them.
	struct RegisterCase
	{
		const char* source;
		std::vector<R> written;
		std::vector<R> read;
	};
}

// The sources are assembled together, then each opcode word is analysed and matched to its row by
// index.
TEST(InstructionAnalysis, RegistersReadAndWrittenByAssembledInstructions)
{
	// The address mode decides which address registers count as read: (r0)+ needs r0 and m0, while
	// (r1)+n1 needs n1 as well. Row order matters around the two rep rows, since the row after
	// each is the instruction being repeated and must be one the assembler accepts there.
	const std::vector<RegisterCase> cases = {
		{"nop", {}, {}},
		// the X1X0 operand pair stands for both registers
		{"mpy x1,x0,a", {R::A, R::CCR}, {R::X0, R::X1}},
		// both halves of a parallel word: the ALU part and a post-increment move
		{"tfr a,b x:(r0)+,x0", {R::B, R::CCR, R::R0, R::X0}, {R::A, R::R0, R::M0}},
		{"add x0,a x:(r1)+n1,y0", {R::A, R::CCR, R::R1, R::Y0}, {R::A, R::X0, R::R1, R::N1, R::M1}},
		// an XY move: the Y side takes its register from the upper bank
		{"move x:(r1)+n1,x0 y:(r5)+,y1", {R::X0, R::Y1, R::R1, R::R5}, {R::R1, R::N1, R::M1, R::R5, R::M5}},
		{"move x0,x:(r2) a,y:(r6)-", {R::R2, R::R6}, {R::X0, R::A, R::R2, R::N2, R::M2, R::R6, R::M6}},
		// indexed addressing reads Rn, Nn and Mn and updates nothing
		{"move a,x:(r2+n2)", {}, {R::A, R::R2, R::N2, R::M2}},
		{"jmp (r3)", {R::PC}, {R::R3}},
		{"jsr $100", {R::PC, R::SSH, R::SSL}, {}},
		{"do x0,$200", {R::SSH, R::SSL, R::LA, R::LC}, {R::X0, R::LA, R::LC}},
		{"rti", {R::PC, R::SR}, {R::SSH}},
		{"enddo", {R::LA, R::LC, R::SP}, {R::SP, R::SSH, R::SSL}},
		{"movec m0,x:(r5)-", {R::R5}, {R::M0, R::R5, R::M5}},
		{"movec x:$5,m0", {R::M0}, {}},
		{"andi #$fe,ccr", {R::CCR}, {R::CCR}},
		{"lua (r0)+n0,r1", {R::R0, R::R1}, {R::R0, R::N0, R::M0}},
		{"move #$12,r3", {R::R3}, {}},
		{"movem p:(r4)+,b", {R::B, R::R4}, {R::R4, R::M4}},
		{"movem a1,p:$20", {}, {R::A1}},
		{"bchg #3,sr", {R::SR}, {R::SR}},
		{"tgt x0,a r0,r1", {R::A, R::R1}, {R::CCR, R::X0, R::R0}},
		{"move l:$10,ab", {R::A, R::B}, {}},
		{"move a,l:(r3)+", {R::R3}, {R::A, R::R3, R::M3}},
		{"movep x:<<$ffe5,x0", {R::X0}, {}},
		{"movep b,y:<<$ffc0", {}, {R::B}},
		// (a56 takes only some instructions after a REP)
		{"rep #5", {R::LC}, {R::LC}},
		{"tst a", {R::CCR}, {R::A}},
		{"rep x:(r2)", {R::LC}, {R::LC, R::R2}},
		{"cmp y0,b", {R::CCR}, {R::B, R::Y0}},
	};

	std::vector<std::string> lines;
	for (const auto& c : cases)
		lines.emplace_back(c.source);
	const auto words = assembleLines(lines);
	// Fatal, because the loop below uses one index for both lists and a missing word would shift
	// the rows or run past the end.
	ASSERT_EQ(words.size(), cases.size());

	const Opcodes opcodes;
	for (size_t i = 0; i < cases.size(); ++i)
	{
		// Neither mask gets a start value here, so getRegisters has to set both, even for nop,
		// which touches no register.
		RegisterMask written, read;
		const bool any = opcodes.getRegisters(written, read, words[i].first);
		const RegisterMask expectW = maskOf(cases[i].written);
		const RegisterMask expectR = maskOf(cases[i].read);
		EXPECT_EQ(names(written), names(expectW)) << cases[i].source << " (written)";
		EXPECT_EQ(names(read), names(expectR)) << cases[i].source << " (read)";
		// The return value tells whether either mask has a bit: false for nop, true for "jmp
		// (r3)". The namespace is spelled out because the local variable any hides the function.
		EXPECT_EQ(any, dsp56k::any(expectW) || dsp56k::any(expectR)) << cases[i].source;
	}
}

TEST(InstructionAnalysis, RegistersOfDsp56300OnlyInstructions)
{
	// Hand-encoded words, each checked against its disassembly first.
	const struct
	{
		uint32_t word;
		const char* text;
		std::vector<R> written;
		std::vector<R> read;
	} cases[] = {
		{0x0C1E25, "normf   a1,b", {R::B, R::CCR}, {R::B, R::A1}},
		{0x0C1FF9, "cmpu    x0,b", {R::CCR}, {R::B, R::X0}},
		{0x0C1FF1, "cmpu    a,b", {R::CCR}, {R::A, R::B}},
		{0x0C1E01, "clb     a,b", {R::B, R::CCR}, {R::A, R::B}},
		{0x0C1D0B, "asl     #$5,a,b", {R::B, R::CCR}, {R::A}},
		{0x0C1A8D, "extractu   x1,a,b", {R::B, R::CCR}, {R::A}},
		{0x0C1B89, "merge   x0,b", {R::B, R::CCR}, {R::X0}},
		{0x01D81D, "norm    r0,b", {R::B, R::CCR}, {R::B, R::R0}},
		{0x0D1AC0, "bra     r2", {R::PC}, {R::PC, R::R2}},
		{0x04C013, "lra     r0,r3", {R::R3, R::CCR}, {R::PC, R::R0}},
		{0x0A7284, "move    x0,x:(r2+$3)", {}, {R::X0, R::R2, R::M2}},	// reg form with a 24-bit offset word
	};

	// Extension word 3 goes to all rows, but it shows up just in the last one, as the offset in
	// x:(r2+$3). A text mismatch means the encoding is not the instruction that the row describes.
	for (const auto& c : cases)
		EXPECT_EQ(disassemble(c.word, 3, 0x100), c.text) << std::hex << c.word;
	const Opcodes opcodes;
	for (const auto& c : cases)
	{
		RegisterMask written, read;
		opcodes.getRegisters(written, read, c.word);
		EXPECT_EQ(names(written), names(maskOf(c.written))) << c.text << " (written)";
		EXPECT_EQ(names(read), names(maskOf(c.read))) << c.text << " (read)";
	}
}

TEST(InstructionAnalysis, RegisterGroupsExpandToTheirParts)
{
	// A mask holds no order, so AB and BA expand to the same six bits, as X0Y1 and Y1X0 do to the
	// same two. X1X1 names one register twice and collapses to a single bit.
	const struct
	{
		R group;
		std::vector<R> parts;
	} cases[] = {
		{R::A, {R::A0, R::A1, R::A2}},
		{R::B10, {R::B0, R::B1}},
		{R::AB, {R::A0, R::A1, R::A2, R::B0, R::B1, R::B2}},
		{R::BA, {R::A0, R::A1, R::A2, R::B0, R::B1, R::B2}},
		{R::Y, {R::Y0, R::Y1}},
		{R::X1X1, {R::X1}},
		{R::X0Y1, {R::X0, R::Y1}},
		{R::Y1X0, {R::X0, R::Y1}},
		{R::SR, {R::EMR, R::MR, R::CCR}},
		{R::OMR, {R::EOM, R::COM}},
		{R::LC, {R::LC}},
		{R::Invalid, {}},
	};
	for (const auto& c : cases)
	{
		// Built straight from the enum values as bit numbers, without maskOf, so convert is not
		// checked against itself. The shift is done in 64 bits because register numbers go beyond
		// 31.
		uint64_t expect = 0;
		for (R r : c.parts)
			expect |= uint64_t(1) << int(r);
		EXPECT_EQ(uint64_t(convert(c.group)), expect) << int(c.group);
	}
	// no group sets a bit above the single registers
	for (int r = 0; r < int(R::Count); ++r)
		EXPECT_EQ(uint64_t(convert(R(r))) >> 49, 0u) << r;
}

TEST(InstructionAnalysis, FieldDecodersFollowTheRegisterCodes)
{
	EXPECT_EQ(getRegisterDDDDDD(4), R::X0);
	EXPECT_EQ(getRegisterDDDDDD(0x0E), R::A);
	EXPECT_EQ(getRegisterDDDDDD(0x1F), R::N7);
	EXPECT_EQ(getRegisterDDDDDD(0x3A), R::OMR);
	EXPECT_EQ(getRegisterDDDDDD(0x28), R::Invalid);
	// 64 no longer fits the six-bit field; the decoder has to answer Invalid for it, as it does
	// for the unassigned code 0x28.
	EXPECT_EQ(getRegisterDDDDDD(64), R::Invalid);
	EXPECT_EQ(getRegister_ddddd_pcr(0x19), R::SR);
	EXPECT_EQ(getRegister_ddddd_pcr(8), R::Invalid);
	EXPECT_EQ(getRegister_JJJ(0, 1), R::A);
	EXPECT_EQ(getRegister_JJJ(1, 0), R::B);
	EXPECT_EQ(getRegister_qqq(1), R::Invalid);
	EXPECT_EQ(getRegister_sss(3), R::B1);
	// a field the row does not have names nothing
	EXPECT_EQ(getRegister(Nop, Field_d, 0), R::Invalid);
	// 0x200010 is a genuine word of this row (add b,a), so Invalid comes from the absent field and
	// not from a foreign opcode.
	EXPECT_EQ(getRegister(Add_SD, Field_S, 0x200010), R::Invalid);
}

TEST(InstructionAnalysis, BranchTargets)
{
	// Relative branches count from the address of the instruction itself: extension 0xFFFFF0 is
	// -16, and 0x200 - 0x10 = 0x1F0. Jumps take the address as it stands, whatever pc is. A target
	// held in a register gives RuntimeTarget. DO is not a branch, although its extension word
	// holds an address: 0x1FF, the last word of the loop, shown as $200.
	const struct
	{
		uint32_t word, ext, pc;
		const char* text;	// disassembly at pc
		uint32_t target;
	} cases[] = {
		// short displacement 0x1FF is -1
		{0x050FDF, 0, 0x100, "bra     int_0000ff", 0xFF},
		{0x050C10, 0, 0x100, "bra     func_000110", 0x110},
		{0x0D10C0, 0xFFFFF0, 0x200, "bra     func_0001f0", 0x1F0},
		{0x0D1AC0, 0, 0x100, "bra     r2", RuntimeTarget},
		{0x0C0123, 0, 0x40, "jmp     func_000123", 0x123},
		{0x0AF080, 0x1234, 0x40, "jmp     func_001234", 0x1234},
		{0x0AE080, 0, 0x40, "jmp     (r0)", RuntimeTarget},
		{0x0AF0AA, 0x234, 0x40, "jeq     func_000234", 0x234},
		{0x0A1083, 0x400, 0x40, "jclr    #$3,x:$10,func_000400", 0x400},
		{0x0CC485, 0x10, 0x300, "brclr   #$5,x0,func_000310", 0x310},
		{0x06C400, 0x1FF, 0x40, "do      x0,>$200", NoBranchTarget},
		{0x200040, 0, 0x40, "add     x0,a", NoBranchTarget},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(disassemble(c.word, c.ext, c.pc), c.text) << std::hex << c.word;
		Instruction a, b;
		static const Opcodes opcodes;
		opcodes.getInstructionTypes(c.word, a, b);
		// Just the first instruction type is passed on; the second one from getInstructionTypes
		// plays no part in the target.
		EXPECT_EQ(getBranchTarget(a, c.word, c.ext, c.pc), c.target) << c.text;
	}
	// the two halves of the 9-bit displacement read as one field
	EXPECT_EQ(getFieldValue(Bra_xxx, Field_aaaa, Field_aaaaa, 0x050FDF), 0x1FFu);
	// Here dd is 0 and ddd is 4, so the joined value is 0 * 8 + 4 = 4, the code that
	// getRegisterDDDDDD turns into X0. In the line above, both parts are all ones: 0xF * 32 + 0x1F
	// = 0x1FF.
	EXPECT_EQ(getFieldValue(Movex_ea, Field_dd, Field_ddd, 0x44D800), 0x04u);
}

TEST(InstructionAnalysis, MemoryOperandsOfAssembledInstructions)
{
	// With a register address the operand is still found and its area known, but the address is
	// RuntimeTarget. Short peripheral addresses come back as full 24-bit ones, so $ffe5 becomes
	// 0xFFFFE5.
	const struct
	{
		const char* source;
		bool found;
		uint32_t address;
		EMemArea area;
	} cases[] = {
		{"move x:<$12,a", true, 0x12, MemArea_X},
		{"move y:$1234,x0", true, 0x1234, MemArea_Y},
		{"move x:(r0)+,x0", true, RuntimeTarget, MemArea_X},
		{"add x0,a y:(r4)-,y1", true, RuntimeTarget, MemArea_Y},
		{"movep x:<<$ffe5,x0", true, 0xFFFFE5, MemArea_X},
		{"movep b,y:<<$ffc1", true, 0xFFFFC1, MemArea_Y},
		{"movem p:<$20,x0", true, 0x20, MemArea_P},
		{"movem p:(r1),x0", true, RuntimeTarget, MemArea_P},
		{"movec y:<$5,m0", true, 0x5, MemArea_Y},
		{"add     x0,a", false, NoMemoryAddress, MemArea_COUNT},
		{"bset #1,x:<$20", false, NoMemoryAddress, MemArea_COUNT},
		{"nop", false, NoMemoryAddress, MemArea_COUNT},
	};
	std::vector<std::string> lines;
	for (const auto& c : cases)
		lines.emplace_back(c.source);
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), std::size(cases));

	const Opcodes opcodes;
	for (size_t i = 0; i < words.size(); ++i)
	{
		// These start values differ from NoMemoryAddress and MemArea_COUNT, so the rows with found
		// = false pass only if the call overwrites both outputs.
		uint32_t address = 0;
		EMemArea area = MemArea_P;
		// The second word is needed for absolute operands: in "move y:$1234,x0" the address is
		// stored there.
		EXPECT_EQ(opcodes.getMemoryAddress(address, area, words[i].first, words[i].second), cases[i].found)
			<< cases[i].source;
		EXPECT_EQ(address, cases[i].address) << cases[i].source;
		EXPECT_EQ(area, cases[i].area) << cases[i].source;
	}
}

// Clock cycles by instruction and address mode, worked out by hand as base
// plus the extra for Nn or pre-decrement modes, or both extras for an
// absolute address or immediate; a parallel word costs its dearer half.
TEST(InstructionAnalysis, CyclesByAddressMode)
{
	// Rows that differ just in address mode show the extra cost: x:(r0)+ takes 1 cycle and
	// x:(r0)+n0 takes 2. In "add x0,a x:(r1)+n1,y0" the move costs 2 and the add 1, so the word
	// costs 2, not 3.
	const struct
	{
		const char* source;
		uint32_t cycles;
	} cases[] = {
		{"nop", 1},
		{"move x:(r0)+,x0", 1},
		{"move x:(r0)+n0,x0", 2},
		{"move x:-(r0),x0", 2},
		{"move x:(r0),x0", 1},
		{"move x:$1234,x0", 3},
		{"move #>$123456,x0", 3},
		{"move x:<$12,x0", 1},
		{"move x0,x:<$12", 2},
		{"add x0,a x:(r1)+n1,y0", 2},
		{"add x0,a x:(r1)+,y0", 1},
		{"move l:(r3)+n3,a", 2},
		{"move l:$1234,a", 2},
		{"move a,x:(r0)+n0 x0,a", 2},
		{"movec x:$1234,m0", 3},
		{"movem p:(r4)+,b", 6},
		{"movem p:(r4+n4),b", 7},
		{"movem p:$1234,b", 7},
		{"movem a1,p:<$20", 6},
		{"jmp (r3)", 3},
		{"jmp (r3)+n3", 4},
		{"jmp $12345", 4},
		{"jmp <$100", 3},
		{"jcc (r3)+n3", 4},
		{"bset #3,x:(r0)-n0", 3},
		{"bset #3,x:$1234", 3},
		{"bset #3,x:<$12", 2},
		{"jclr #3,x:(r0)+n0,$100", 5},
		{"jclr #3,x:(r0)+,$100", 4},
		{"do x:(r2)+n2,$200", 6},
		{"do #5,$200", 5},
		{"rep x:(r2)", 5},
		{"movep x:(r1)+n1,x:<<$ffe5", 3},
		{"movep x:$1234,x:<<$ffe5", 3},
		{"rts", 3},
		{"wait", 10},
		{"reset", 7},
	};
	std::vector<std::string> lines;
	for (const auto& c : cases)
		lines.emplace_back(c.source);
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), std::size(cases));
	const Opcodes opcodes;
	for (size_t i = 0; i < words.size(); ++i)
	{
		Instruction a, b;
		opcodes.getInstructionTypes(words[i].first, a, b);
		// calcCycles gets both halves of a parallel word, to pick the dearer, and the opcode word,
		// from which it can read the address mode. The extension word is not passed, so the cost
		// cannot depend on its value.
		EXPECT_EQ(calcCycles(a, b, words[i].first), cases[i].cycles) << cases[i].source;
	}
}
