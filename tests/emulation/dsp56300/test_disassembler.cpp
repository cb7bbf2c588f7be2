// The disassembler's text, fed back to the assembler, gives the same words.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "dsp56300/disassembler.h"
#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
}

class DisassemblerRoundTrip : public ::testing::TestWithParam<const char*>
{
};

TEST_P(DisassemblerRoundTrip, ReassemblesToTheSameWords)
{
	const auto words = programWords(GetParam());
	ASSERT_FALSE(words.empty());
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);

	TempDir tmp(std::string("rt_") + GetParam());
	const auto& dir = tmp.path;
	const auto src = dir / "rt.asm";
	const auto out = dir / "rt.lod";
	std::ofstream asmFile(src);
	std::map<uint32_t, std::string> texts;
	for (auto it = words.begin(); it != words.end();)
	{
		const uint32_t addr = it->first;
		const auto next = words.find(addr + 1);
		std::string text;
		const uint32_t len = dis.disassemble(text, it->second, next == words.end() ? 0 : next->second, addr);
		texts[addr] = text;
		// Jump targets are named after their address (int_000040,
		// func_000123): a56 gets the address back, marked short ('<') where
		// the jump took one word.
		for (const char* prefix : {"int_", "func_"})
		{
			const size_t at = text.find(prefix);
			if (at == std::string::npos)
				continue;
			const size_t digits = at + std::strlen(prefix);
			const std::string address = "$" + text.substr(digits, 6);
			text = text.substr(0, at) + (len == 1 ? "<" : "") + address + text.substr(digits + 6);
		}
		// a56 takes long absolute addresses without the '>' mark; it knows '#>'
		// for long immediates except on movec.
		const bool movec = text.rfind("movec", 0) == 0;
		for (size_t pos = text.find('>'); pos != std::string::npos; pos = text.find('>', pos))
		{
			if (pos > 0 && text[pos - 1] == '#' && !movec)
				++pos;
			else
				text.erase(pos, 1);
		}
		char org[32];
		std::snprintf(org, sizeof(org), "\torg\tp:$%x\n", addr);
		asmFile << org << "\t" << text << "\n";
		std::advance(it, len == 2 && next != words.end() ? 2 : 1);
	}
	asmFile.close();

	ASSERT_TRUE(assembleFile(src, out)) << "the assembler rejected the listing in " << src;

	auto again = lodWords(out.string());
	for (const auto& [addr, w] : words)
	{
		auto t = texts.lower_bound(addr);
		if (t == texts.end() || t->first != addr)
			t = std::prev(t);
		EXPECT_EQ(again[addr], w) << "at p:$" << std::hex << addr << ": " << t->second;
	}
}

INSTANTIATE_TEST_SUITE_P(Programs, DisassemblerRoundTrip, ::testing::Values("alu", "moves", "flow", "irq"));

TEST(DspDisassembler, WordsWithoutAnInstructionAreData)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	struct Case
	{
		uint32_t word, next;
		const char* text;
		uint32_t words;
	};
	const Case cases[] = {
		{0x000000, 0, "nop  ", 1},
		{0x200000, 0, "dc      $200000", 0},			// a move that moves nothing and no ALU part
		{0x200008, 0, "dc      $200008", 0},			// an ALU byte of no operation
		{0x000007, 0, "dc      $000007", 0},			// no row at all
		{0x200040, 0, "add     x0,a", 1},
		{0x44F000, 0x001234, "move    x:>$1234,x0", 2},
		{0x44F400, 0x123456, "move    #>$123456,x0", 2},
		{0x40F000, 0x000010, "move    l:>$10,a10", 2},
	};
	for (const auto& c : cases)
	{
		std::string text;
		EXPECT_EQ(dis.disassemble(text, c.word, c.next, 0x40), c.words) << std::hex << c.word;
		EXPECT_EQ(text, c.text);
	}
}

TEST(DspDisassembler, LoopEndsAndRelativeAddresses)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	struct Case
	{
		uint32_t word, next, pc;
		const char* text;
	};
	const Case cases[] = {
		{0x060380, 0x000042, 0x40, "do      #<$3,>$43"},
		{0x06C410, 0xFFFFF0, 0x100, "dor     x0,>*-$f"},	// displacement -16, loop end one further
		{0x06C410, 0x000004, 0x100, "dor     x0,>*+$5"},
		{0x000202, 0xFFFFFE, 0x100, "dor forever,   >*-$1"},
	};
	for (const auto& c : cases)
	{
		std::string text;
		EXPECT_EQ(dis.disassemble(text, c.word, c.next, c.pc), 2u) << std::hex << c.word;
		EXPECT_EQ(text, c.text);
	}
	// a symbol at the target names it
	EXPECT_TRUE(dis.addSymbol(dsp56k::MemArea_P, 0xF1, "loopEnd"));
	std::string text;
	dis.disassemble(text, 0x06C410, 0xFFFFF0, 0x100);
	EXPECT_EQ(text, "dor     x0,loopEnd");
}

TEST(DspDisassembler, SignsBitNumbersAndDisplacements)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	struct Case
	{
		uint32_t word, next;
		const char* text;
		uint32_t words;
	};
	const Case cases[] = {
		// a product is signed only when it is negated
		{0x200080, 0, "mpy     x0,x0,a", 1},
		{0x200084, 0, "mpy     -x0,x0,a", 1},
		{0x2000D1, 0, "mpyr    y0,x0,a", 1},
		{0x0141C1, 0x400001, "mpyri   #>$400001,x0,a", 2},
		{0x0141CF, 0x400001, "macri   -#>$400001,x0,b", 2},
		{0x012480, 0, "dmac    ss x0,x0,a", 1},
		{0x012490, 0, "dmac    ss -x0,x0,a", 1},
		// bit numbers are hex like every other number
		{0x0AF96C, 0, "bset    #$c,sr", 1},
		{0x0CC48C, 0x10, "brclr   #$c,x0,int_000050", 2},
		// a long displacement off an address register keeps its sign
		{0x0A70C4, 0xFFFFF0, "move    x:(r0-$10),x0", 2},
		{0x0A70C4, 0x000010, "move    x:(r0+$10),x0", 2},
	};
	for (const auto& c : cases)
	{
		std::string text;
		EXPECT_EQ(dis.disassemble(text, c.word, c.next, 0x40), c.words) << std::hex << c.word;
		EXPECT_EQ(text, c.text);
	}
}

TEST(DspDisassembler, AbsoluteDataAddressesAreNamedOrPeripheral)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	EXPECT_TRUE(dis.addSymbol(dsp56k::MemArea_X, 0x1234, "gain"));
	EXPECT_TRUE(dis.addSymbol(dsp56k::MemArea_Y, 0xFFFFC5, "M_PORT"));
	EXPECT_TRUE(dis.addSymbol(dsp56k::MemArea_P, 0x1234, "table"));
	struct Case
	{
		uint32_t word, next;
		const char* text;
	};
	const Case cases[] = {
		{0x44F000, 0xFFFFC4, "move    x:<<$ffffc4,x0"},
		{0x44F000, 0x001234, "move    x:>gain,x0"},
		{0x4EF000, 0x001234, "move    y:>$1234,y0"},
		{0x4EF000, 0xFFFFC5, "move    y:<<M_PORT,y0"},
		{0x447000, 0xFFFFC4, "move    x0,x:<<$ffffc4"},
		{0x07F084, 0x001234, "movem   p:>table,x0"},
		{0x07F084, 0x001235, "movem   p:>$1235,x0"},
	};
	for (const auto& c : cases)
	{
		std::string text;
		EXPECT_EQ(dis.disassemble(text, c.word, c.next, 0x40), 2u) << std::hex << c.word;
		EXPECT_EQ(text, c.text);
	}
}

TEST(DspDisassembler, ColumnsNamedConstantsAndShortAddresses)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	struct Case
	{
		uint32_t word, next;
		const char* text;
		uint32_t words;
	};
	const auto check = [&](const Case& c) {
		std::string text;
		EXPECT_EQ(dis.disassemble(text, c.word, c.next, 0x40), c.words) << std::hex << c.word;
		EXPECT_EQ(text, c.text) << std::hex << c.word;
	};
	// The mnemonic and two spaces, then the operands from column 8, the move
	// from column 24 and its second half from column 40 (8 and 24 without
	// operands).
	const Case columns[] = {
		{0x44D809, 0, "tfr     a,b             x:(r0)+,x0", 1},
		{0xF09800, 0, "move    x:(r0)+,x0      y:(r4)+,y0", 1},
		{0xF09840, 0, "add     x0,a            x:(r0)+,x0      y:(r4)+,y0", 1},
		{0x0C0100, 0, "jmp     func_000100", 1},
		{0x00000C, 0, "rts  ", 1},
		// a short absolute X or Y address is the bare address
		{0x449000, 0, "move    x:$10,x0", 1},
		{0x0A1083, 0x400, "jclr    #$3,x:$10,func_000400", 2},
	};
	for (const Case& c : columns)
		check(c);
	// Named constants name immediates, named addresses the short ones.
	EXPECT_TRUE(dis.addSymbol(dsp56k::Disassembler::SymbolN, 0x19, "volume"));
	EXPECT_TRUE(dis.addSymbol(dsp56k::MemArea_X, 0x10, "gain"));
	const Case named[] = {
		{0x241900, 0, "move    #volume,x0", 1},
		{0x44F400, 0x000019, "move    #>volume,x0", 2},
		{0x449000, 0, "move    x:gain,x0", 1},
		{0x44F000, 0x000019, "move    x:>$19,x0", 2},
	};
	for (const Case& c : named)
		check(c);
}
