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
