// Words at the edges of the instruction table: register-field checks that
// reject a pattern match, forms that exclude an addressing mode, and the
// length of parallel words.
#include <gtest/gtest.h>

#include "dsp56300/opcodes.h"

TEST(DspOpcodeTable, RejectedFieldValuesAndLengths)
{
	using namespace dsp56k;
	Opcodes op;
	Instruction a, b;

	// ADD with JJJ = 0 would be ALU byte $00: the plain move, one instruction.
	EXPECT_EQ(op.getInstructionTypes(0x200000, a, b), 1u);
	EXPECT_EQ(a, Move_Nop);
	EXPECT_EQ(op.findParallelAluOpcodeInfo(0x200000), nullptr);
	// TFR with JJJ = 1 is no TFR (the byte is RND's).
	const OpcodeInfo* alu = op.findParallelAluOpcodeInfo(0x200011);
	ASSERT_NE(alu, nullptr);
	EXPECT_NE(alu->instruction, Tfr);
	// ADD with JJJ = 4 (X0) is ADD.
	alu = op.findParallelAluOpcodeInfo(0x200040);
	ASSERT_NE(alu, nullptr);
	EXPECT_EQ(alu->instruction, Add_SD);

	// 001ddddd with ddddd 0 to 3 is never a short immediate move.
	for (uint32_t w : {0x200000u, 0x210000u, 0x220000u, 0x230000u, 0x204000u, 0x202000u, 0x203000u})
	{
		const OpcodeInfo* none = nullptr;
		const OpcodeInfo* m = op.findParallelOpcodeInfo(w | 0x40, none);
		ASSERT_NE(m, nullptr) << std::hex << w;
		EXPECT_NE(m->instruction, Move_xx) << std::hex << w;
	}
	const OpcodeInfo* none = nullptr;
	EXPECT_EQ(op.findParallelOpcodeInfo(0x248040, none)->instruction, Move_xx);

	// DO and DOR with an absolute address as ea are no DO ea.
	EXPECT_NE(op.findNonParallelOpcodeInfo(0x067000)->instruction, Do_ea);
	EXPECT_NE(op.findNonParallelOpcodeInfo(0x067010)->instruction, Dor_ea);
	EXPECT_EQ(op.findNonParallelOpcodeInfo(0x066000)->instruction, Do_ea);
	EXPECT_EQ(op.findNonParallelOpcodeInfo(0x000203)->instruction, DoForever);
	EXPECT_EQ(op.findNonParallelOpcodeInfo(0x000202)->instruction, DorForever);

	// move x:>abs,x0 with add x0,a: two words
	EXPECT_EQ(op.getOpcodeLength(0x44F040), 2u);
	EXPECT_EQ(op.getInstructionTypes(0x44F040, a, b), 2u);
	EXPECT_EQ(op.getOpcodeLength(0x44D840), 1u);
}

TEST(DspOpcodeTable, WordsAtTheEdgesDecodeToTheirRows)
{
	using namespace dsp56k;
	Opcodes op;
	struct Case
	{
		const char* what;
		uint32_t word;
		Instruction a, b;
		uint32_t count, length;
	};
	const Case cases[] = {
		{"the zero word", 0x000000, Nop, InvalidInstruction, 1, 1},
		{"a move whose ALU byte matches no row", 0x200008, Move_Nop, InvalidInstruction, 1, 1},
		{"ALU byte $1D is MAX, not CMP", 0x20001D, Max, Move_Nop, 2, 1},
		{"ALU byte $15 is MAXM, not CMPM", 0x200015, Maxm, Move_Nop, 2, 1},
		{"bset #23,x0", 0x0AC477, Bset_D, InvalidInstruction, 1, 1},
		{"bset #24,x0 names no bit", 0x0AC478, Illegal, InvalidInstruction, 1, 1},
		{"btst #31,x0 names no bit", 0x0BC47F, Illegal, InvalidInstruction, 1, 1},
		{"a word no row matches", 0x000007, Illegal, InvalidInstruction, 1, 1},
		{"move #>imm,x0", 0x44F400, Movex_ea, InvalidInstruction, 1, 2},
		{"move x:>abs,x0", 0x44F000, Movex_ea, InvalidInstruction, 1, 2},
		{"move x:(r0)+,x0", 0x44D800, Movex_ea, InvalidInstruction, 1, 1},
		{"movem p:>abs,x0", 0x07F084, Movem_ea, InvalidInstruction, 1, 2},
		{"btst #3,#imm (immediate data)", 0x0B7423, Btst_ea, InvalidInstruction, 1, 2},
		{"btst #3,x:>abs", 0x0B7023, Btst_ea, InvalidInstruction, 1, 2},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		Instruction a, b;
		EXPECT_EQ(op.getInstructionTypes(c.word, a, b), c.count);
		EXPECT_EQ(a, c.a);
		EXPECT_EQ(b, c.b);
		EXPECT_EQ(op.getOpcodeLength(c.word), c.length);
	}

	// A store to an immediate is no X move (W = 0 with MMMRRR = 110100).
	Instruction a, b;
	op.getInstructionTypes(0x447400, a, b);
	EXPECT_NE(a, Movex_ea);
	// Only BTST tests immediate data: the bit instructions that write their
	// operand back have no immediate form.
	for (const auto& [word, inst] : {std::pair{0x0A7423u, Bset_ea}, std::pair{0x0A7403u, Bclr_ea}, std::pair{0x0B7403u, Bchg_ea}})
	{
		op.getInstructionTypes(word, a, b);
		EXPECT_NE(a, inst) << std::hex << word;
	}

	// Only the P-memory stores of MOVEM and MOVEP write program memory.
	EXPECT_TRUE(op.writesToPMemory(0x075084));	// movem x0,p:(r0)
	EXPECT_FALSE(op.writesToPMemory(0x07D084));	// movem p:(r0),x0
	EXPECT_FALSE(op.writesToPMemory(0x000000));
	EXPECT_FALSE(op.writesToPMemory(0x44D800));
	EXPECT_STREQ(mnemonic(Max), "max");
	EXPECT_STREQ(mnemonic(Ifcc), "");
}
