// The disassembler's text, fed back to the assembler, gives the same words.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <unistd.h>

#include "dsp56300/disassembler.h"
#include "dsp56300/memory.h"
#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	// A line of the disassembler as a56 reads it back.
	std::string assemblerText(dsp56k::Disassembler& dis, std::string text, uint32_t word, uint32_t next, uint32_t addr,
							  uint32_t len)
	{
		// a56 wants the control-register and program-memory moves by their
		// own names, MOVEC and MOVEM.
		dsp56k::Disassembler::Line line;
		dis.disassemble(line, word, next, 0, 0, addr);
		switch (line.instA)
		{
		case dsp56k::Movec_ea: case dsp56k::Movec_aa: case dsp56k::Movec_S1D2: case dsp56k::Movec_xx:
			text.insert(4, "c");
			break;
		case dsp56k::Movem_ea: case dsp56k::Movem_aa:
			text.insert(4, "m");
			break;
		default:
			break;
		}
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
		// A short X or Y address has no mark ('>' marks a long one): a56
		// wants '<' for it.
		for (const char* area : {"x:$", "y:$"})
			for (size_t at = text.find(area); at != std::string::npos; at = text.find(area, at + 3))
				text.insert(at + 2, "<");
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
		return text;
	}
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
		text = assemblerText(dis, text, it->second, next == words.end() ? 0 : next->second, addr, len);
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
	EXPECT_TRUE(dis.addSymbol(dsp56k::Disassembler::SymbolP, 0xF1, "loopEnd"));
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
	EXPECT_TRUE(dis.addSymbol(dsp56k::Disassembler::SymbolX, 0x1234, "gain"));
	EXPECT_TRUE(dis.addSymbol(dsp56k::Disassembler::SymbolY, 0xFFFFC5, "M_PORT"));
	EXPECT_TRUE(dis.addSymbol(dsp56k::Disassembler::SymbolP, 0x1234, "table"));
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
		{0x07F084, 0x001234, "move    p:>table,x0"},
		{0x07F084, 0x001235, "move    p:>$1235,x0"},
		// (the accumulator's move beside the one to or from X0 or Y0)
		{0x083000, 0x001234, "move    a,x:>gain       x0,a"},
		{0x093000, 0xFFFFC4, "move    b,x:<<$ffffc4   x0,b"},
		{0x08B000, 0x001234, "move    y0,a            a,y:>$1234"},
		{0x09B000, 0xFFFFC5, "move    y0,b            b,y:<<M_PORT"},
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
	EXPECT_TRUE(dis.addSymbol(dsp56k::Disassembler::SymbolX, 0x10, "gain"));
	const Case named[] = {
		{0x241900, 0, "move    #volume,x0", 1},
		{0x44F400, 0x000019, "move    #>volume,x0", 2},
		{0x449000, 0, "move    x:gain,x0", 1},
		{0x44F000, 0x000019, "move    x:>$19,x0", 2},
	};
	for (const Case& c : named)
		check(c);
}

// A disassembled line keeps its parts apart: the mnemonic, the operands, the
// halves of the move, the instructions and the words.
TEST(DspDisassembler, LineHoldsPartsInstructionsAndWords)
{
	using dsp56k::Disassembler;
	dsp56k::Opcodes opcodes;
	Disassembler dis(opcodes);
	struct Case
	{
		uint32_t word, next;
		const char *opName, *ops, *moveA, *moveB;
		dsp56k::Instruction instA, instB;
		uint32_t words;
	};
	const Case cases[] = {
		{0x000000, 0, "nop", "", "", "", dsp56k::Nop, dsp56k::ResolveCache, 1},
		{0x44D809, 0, "tfr", "a,b", "x:(r0)+,x0", "", dsp56k::Tfr, dsp56k::Movex_ea, 1},
		{0xF09840, 0, "add", "x0,a", "x:(r0)+,x0", "y:(r4)+,y0", dsp56k::Add_SD, dsp56k::Movexy, 1},
		{0x44F000, 0x1234, "move", "", "x:>$1234,x0", "", dsp56k::Movex_ea, dsp56k::ResolveCache, 2},
		{0x0C0100, 0, "jmp", "func_000100", "", "", dsp56k::Jmp_xxx, dsp56k::ResolveCache, 1},
		{0x0AF0A0, 0x400, "jcc", "func_000400", "", "", dsp56k::Jcc_ea, dsp56k::ResolveCache, 2},
		{0x200000, 0, "dc", "$200000", "", "", dsp56k::ResolveCache, dsp56k::ResolveCache, 0},
		{0x000007, 0x1234, "dc", "$000007", "", "", dsp56k::ResolveCache, dsp56k::ResolveCache, 0},
	};
	for (const auto& c : cases)
	{
		Disassembler::Line line;
		EXPECT_EQ(dis.disassemble(line, c.word, c.next, 0x111111, 0x222222, 0x40), c.words) << std::hex << c.word;
		EXPECT_EQ(line.opName, c.opName) << std::hex << c.word;
		EXPECT_EQ(line.ops.str(), c.ops) << std::hex << c.word;
		EXPECT_EQ(line.moveA.str(), c.moveA) << std::hex << c.word;
		EXPECT_EQ(line.moveB.str(), c.moveB) << std::hex << c.word;
		EXPECT_EQ(line.instA, c.instA) << std::hex << c.word;
		EXPECT_EQ(line.instB, c.instB) << std::hex << c.word;
		EXPECT_EQ(line.opWordCount, c.words);
		EXPECT_EQ(line.pc, 0x40u);
		EXPECT_EQ(line.opcode, c.word);
		EXPECT_EQ(line.opcodeB, c.next);
		EXPECT_EQ(line.comment.str(), "");
		// the text form is the padded line
		std::string text;
		EXPECT_EQ(dis.disassemble(text, c.word, c.next, 0, 0, 0x40), c.words);
		EXPECT_EQ(text, Disassembler::formatLine(line, true));
	}

	Disassembler::Line line;
	dis.disassemble(line, 0x44D809, 0, 0, 0, 0x40);
	EXPECT_EQ(Disassembler::formatLine(line, true), "tfr     a,b             x:(r0)+,x0");
	EXPECT_EQ(Disassembler::formatLine(line, false), "tfr a,b x:(r0)+,x0");
	Disassembler::disassembleDC(line, 0x00ABCD);
	EXPECT_EQ(Disassembler::formatLine(line, false), "dc $00abcd");

	std::string text = "untouched";
	EXPECT_EQ(Disassembler::disassembleMotorola(text, 0x44D809, 0, 0), 0u);
	EXPECT_EQ(text, "");
}

// The operand texts the instructions are made of, counted from the current
// instruction where relative, named where a symbol is known.
TEST(DspDisassembler, OperandTextsAreNamedByTheirAreasSymbols)
{
	using dsp56k::Disassembler;
	const auto X = dsp56k::MemArea_X, Y = dsp56k::MemArea_Y, P = dsp56k::MemArea_P, L = dsp56k::EMemArea(3);
	dsp56k::Opcodes opcodes;
	Disassembler dis(opcodes);
	std::string text;
	dis.disassemble(text, 0x000000, 0, 0, 0, 0x100);	// the current instruction is at $100

	EXPECT_EQ(std::string(Disassembler::memArea(P)) + Disassembler::memArea(X) + Disassembler::memArea(Y) +
				  Disassembler::memArea(L) + Disassembler::memArea(dsp56k::EMemArea(7)),
			  "p:x:y:?:?:");
	EXPECT_EQ(Disassembler::memArea(0u), X);
	EXPECT_EQ(Disassembler::memArea(1u), Y);
	EXPECT_EQ(Disassembler::memArea(2u), P);
	EXPECT_EQ(Disassembler::getSymbolType(P), Disassembler::SymbolP);
	EXPECT_EQ(Disassembler::getSymbolType(X), Disassembler::SymbolX);
	EXPECT_EQ(Disassembler::getSymbolType(Y), Disassembler::SymbolY);
	EXPECT_EQ(Disassembler::getSymbolType(L), Disassembler::SymbolL);
	EXPECT_EQ(uint32_t(Disassembler::getSymbolType(dsp56k::EMemArea(4))), 5u);
	EXPECT_EQ(Disassembler::mmmrrrAddr(0x30, 0x1234), 0x1234u);
	EXPECT_EQ(Disassembler::mmmrrrAddr(0x34, 0x1234), 0x1234u);
	EXPECT_EQ(Disassembler::mmmrrrAddr(0x18, 0x1234), 0xFFFFFFFFu);
	EXPECT_EQ(Disassembler::peripheralQaddr(5), 0xFFFF85u);
	EXPECT_EQ(Disassembler::peripheralPaddr(5), 0xFFFFC5u);

	const auto texts = [&]() {
		return std::vector<std::string>{
			Disassembler::hex(31), dis.immediate(5), dis.immediateShort(5), dis.immediateLong(5),
			dis.absAddr(X, 0x1234, true, true), dis.absAddr(Y, 0x1234, false, false), dis.absShortAddr(P, 0x12),
			dis.peripheral(X, 4, 0xFFFFC0), dis.peripheralQ(Y, 5), dis.peripheralP(X, 4),
			dis.relativeAddr(P, 0xFFFFFD), dis.relativeAddr(P, 0), dis.relativeLongAddr(P, 3),
			dis.funcAbs(0x40), dis.funcAbs(0x400), dis.funcRel(0xFFFFFE), dis.funcRel(0x300),
			dis.mmmrrr(0x34, X, 0x5, true, true, false), dis.mmmrrr(0x30, X, 0xFFFFC4, true, true, false),
			dis.mmmrrr(0x30, X, 0x1234, true, true, false), dis.mmmrrr(0x30, L, 0x10, false, true, false),
			dis.mmmrrr(0x30, P, 0x400, false, true, true), dis.mmmrrr(0x2D, Y, 0, true, true, false),
			dis.mmmrrr(0x32, Y, 0, true, true, false), dis.bit(4, X, 0xFFFFC4), dis.bit(4, L, 0xFFFFC4)};
	};
	EXPECT_EQ(texts(), (std::vector<std::string>{
						   "$1f", "#$5", "#<$5", "#>$5", "x:>$1234", "$1234", "<$12", "x:<<$ffffc4", "y:<<$ffff85",
						   "x:<<$ffffc4", ">*-$3", ">*", "<*+$3", "int_000040", "func_000400", "int_0000fe",
						   "func_000400", "#>$5", "x:<<$ffffc4", "x:>$1234", ">$10", "func_000400", "y:(r5+n5)",
						   "", "#$4", "#$4"}));

	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolN, 5, "five"));
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolX, 0x1234, "xvar"));
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolY, 0x1234, "yvar"));
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolP, 0x12, "code"));
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolP, 0xFD, "back"));
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolP, 0x400, "far"));
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolX, 0xFFFFC4, "M_HPCR"));
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolY, 0xFFFF85, "M_Y5"));
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolL, 0x10, "pair"));
	EXPECT_TRUE(dis.addBitSymbol(Disassembler::SymbolX, 0xFFFFC4, 4, "HPCR_BIT4"));
	EXPECT_TRUE(dis.addBitSymbol(Disassembler::SymbolL, 0xFFFFC4, 4, "LBIT"));
	EXPECT_EQ(texts(), (std::vector<std::string>{
						   "$1f", "#five", "#<five", "#>five", "x:>xvar", "yvar", "<code", "x:<<M_HPCR", "y:<<M_Y5",
						   "x:<<M_HPCR", "back", ">*", "<*+$3", "int_000040", "far", "int_0000fe", "far", "#>five",
						   "x:<<M_HPCR", "x:>xvar", ">pair", "far", "y:(r5+n5)", "", "#HPCR_BIT4", "#$4"}));

	std::string name;
	EXPECT_TRUE(dis.getSymbol(Disassembler::SymbolY, 0x1234, name));
	EXPECT_EQ(name, "yvar");
	EXPECT_TRUE(dis.getSymbol(X, 0x1234, name));
	EXPECT_EQ(name, "xvar");
	EXPECT_TRUE(dis.getSymbol(L, 0x10, name));
	EXPECT_EQ(name, "pair");
	name = "kept";
	EXPECT_FALSE(dis.getSymbol(P, 0x1234, name));
	EXPECT_FALSE(dis.getSymbol(dsp56k::EMemArea(4), 0x10, name));
	EXPECT_EQ(name, "kept");
}

// The memory's symbols are taken by their area letters, upper or lower case;
// addresses with more than one name, and other letters, are left out.
TEST(DspDisassembler, MemorySymbolsByAreaLetter)
{
	using dsp56k::Disassembler;
	dsp56k::Memory mem(0x100);
	mem.setSymbol('P', 0x10, "pUpper");
	mem.setSymbol('p', 0x11, "pLower");
	mem.setSymbol('X', 0x10, "xUpper");
	mem.setSymbol('x', 0x11, "xLower");
	mem.setSymbol('Y', 0x10, "yUpper");
	mem.setSymbol('y', 0x11, "yLower");
	mem.setSymbol('L', 0x10, "lUpper");
	mem.setSymbol('l', 0x11, "lLower");
	mem.setSymbol('N', 0x10, "nUpper");
	mem.setSymbol('n', 0x11, "nLower");
	mem.setSymbol('Q', 0x12, "other");
	mem.setSymbol('X', 0x12, "one");
	mem.setSymbol('X', 0x12, "two");
	dsp56k::Opcodes opcodes;
	Disassembler dis(opcodes);
	EXPECT_TRUE(dis.addSymbol(Disassembler::SymbolY, 0x11, "first"));
	EXPECT_TRUE(dis.addSymbols(mem));

	struct Case
	{
		Disassembler::SymbolType type;
		uint32_t address;
		const char* name;	// null: none
	};
	const Case cases[] = {
		{Disassembler::SymbolP, 0x10, "pUpper"}, {Disassembler::SymbolP, 0x11, "pLower"},
		{Disassembler::SymbolX, 0x10, "xUpper"}, {Disassembler::SymbolX, 0x11, "xLower"},
		{Disassembler::SymbolY, 0x10, "yUpper"}, {Disassembler::SymbolY, 0x11, "first"},
		{Disassembler::SymbolL, 0x10, "lUpper"}, {Disassembler::SymbolL, 0x11, "lLower"},
		{Disassembler::SymbolN, 0x10, "nUpper"}, {Disassembler::SymbolN, 0x11, "nLower"},
		{Disassembler::SymbolX, 0x12, nullptr},  {Disassembler::SymbolP, 0x12, nullptr},
		{Disassembler::SymbolN, 0x12, nullptr},
	};
	for (const auto& c : cases)
	{
		std::string name;
		EXPECT_EQ(dis.getSymbol(c.type, c.address, name), c.name != nullptr) << c.type << " " << c.address;
		if (c.name)
			EXPECT_EQ(name, c.name);
	}
	// nothing new a second time
	EXPECT_FALSE(dis.addSymbols(mem));
	// and they name the operands
	std::string text;
	dis.disassemble(text, 0x40F000, 0x10, 0, 0, 0x40);
	EXPECT_EQ(text, "move    l:>lUpper,a10");
	dis.disassemble(text, 0x40F000, 0x11, 0, 0, 0x40);
	EXPECT_EQ(text, "move    l:>lLower,a10");
}

// The cache locks take a program address: a register mode without the space,
// an absolute address with it, without a forcing prefix.
TEST(DspDisassembler, CacheLockAddresses)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	struct Case
	{
		uint32_t word;
		const char* text;
		uint32_t words;
	};
	const Case cases[] = {
		{0x0BE081, "plock   (r0)", 1},
		{0x0BD881, "plock   (r0)+", 1},
		{0x0BF081, "plock   p:$345", 2},
		{0x0AD881, "punlock   (r0)+", 1},
		{0x0AF081, "punlock   p:$345", 2},
	};
	for (const auto& c : cases)
	{
		std::string text;
		EXPECT_EQ(dis.disassemble(text, c.word, 0x345, 0, 0, 0x40), c.words) << std::hex << c.word;
		EXPECT_EQ(text, c.text);
	}
}

// Every register-name table, through an instruction that prints it.
TEST(DspDisassembler, RegisterNames)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	struct Case
	{
		uint32_t word, next;
		const char* text;
	};
	const Case cases[] = {
		// EE: the four program-control registers ANDI and ORI work on
		{0x005AB8, 0, "andi    #$5a,mr"},
		{0x005AB9, 0, "andi    #$5a,ccr"},
		{0x005ABA, 0, "andi    #$5a,omr"},
		{0x005ABB, 0, "andi    #$5a,eom"},
		{0x0003FA, 0, "ori     #$3,omr"},
	};
	for (const auto& c : cases)
	{
		std::string text;
		dis.disassemble(text, c.word, c.next, 0, 0, 0x40);
		EXPECT_EQ(text, c.text) << std::hex << c.word;
	}

	const auto text = [&](uint32_t word, uint32_t next = 0) {
		std::string t;
		dis.disassemble(t, word, next, 0, 0, 0x40);
		return t;
	};
	// The six-bit register codes, where the core has a register for them.
	static const char* const reg6[64] = {
		"x0", "x1", "y0", "y1", "x0", "x1", "y0", "y1", "a0", "b0", "a2", "b2", "a1", "b1", "a", "b",
		"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7",
		"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "?", "?", "ep", "?", "?", "?", "?", "?",
		"vba", "sc", "?", "?", "?", "?", "?", "?", "sz", "sr", "omr", "sp", "ssh", "ssl", "la", "lc"};
	int named = 0;
	for (uint32_t e = 0; e < 64; ++e)
	{
		const std::string t = text(0x04C0A0 | (e << 8));	// move(c) <e>,m0
		if (t.rfind("dc", 0) == 0)
			continue;
		++named;
		EXPECT_EQ(t, "move    " + std::string(reg6[e]) + ",m0") << e;
	}
	EXPECT_GE(named, 40);
	// The control registers of MOVEC.
	static const std::pair<uint32_t, const char*> control[] = {
		{0, "m0"}, {7, "m7"}, {10, "ep"}, {16, "vba"}, {17, "sc"}, {24, "sz"}, {25, "sr"},
		{26, "omr"}, {27, "sp"}, {28, "ssh"}, {29, "ssl"}, {30, "la"}, {31, "lc"}};
	for (const auto& [code, name] : control)
		EXPECT_EQ(text(0x04C4A0 | code), "move    x0," + std::string(name)) << code;

	static const char* const sss[8] = {"?", "?", "a1", "b1", "x0", "y0", "x1", "y1"};
	static const char* const qqq[8] = {"?", "?", "a0", "b0", "x0", "y0", "x1", "y1"};
	static const char* const lll[8] = {"a10", "b10", "x", "y", "a", "b", "ab", "ba"};
	static const char* const pairs[16] = {"x0,x0", "y0,y0", "x1,x0", "y1,y0", "x0,y1", "y0,x0", "x1,y0", "y1,x1",
										  "x1,x1", "y1,y1", "x0,x1", "y0,y1", "y1,x0", "x0,y0", "y0,x1", "x1,y1"};
	static const char* const QQ[4] = {"y1", "x0", "y0", "x1"};
	static const char* const qq[4] = {"x0", "y0", "x1", "y1"};
	static const char* const ee[4] = {"x0", "x1", "a", "b"};
	static const char* const ff[4] = {"y0", "y1", "a", "b"};
	static const char* const jjj[8] = {"", "b", "x", "y", "x0", "y0", "x1", "y1"};
	static const char* const ggg[8] = {"b", "?", "?", "?", "x0", "y0", "x1", "y1"};
	for (uint32_t i = 2; i < 8; ++i)
	{
		EXPECT_EQ(text(0x0C1E10 | (i << 1)), "lsl     " + std::string(sss[i]) + ",a") << i;
		EXPECT_EQ(text(0x0C1B00 | (4 << 4) | (i << 1)), "insert   " + std::string(sss[i]) + ",x0,a") << i;
		EXPECT_EQ(text(0x0C1B00 | (i << 4) | (4 << 1)), "insert   x0," + std::string(qqq[i]) + ",a") << i;
	}
	for (uint32_t i = 0; i < 8; ++i)
	{
		const uint32_t l = ((i >> 2) << 19) | ((i & 3) << 16);
		EXPECT_EQ(text(0x40F000 | l, 0x10), "move    l:>$10," + std::string(lll[i])) << i;
		EXPECT_EQ(text(0x200080 | (i << 4)), "mpy     " + std::string(pairs[i]) + ",a") << i;
		if (i != 0)
			EXPECT_EQ(text(0x200000 | (i << 4)), "add     " + std::string(jjj[i]) + ",a") << i;
		if (i == 0 || i >= 4)
			EXPECT_EQ(text(0x0C1FF0 | (i << 1)), "cmpu    " + std::string(ggg[i]) + ",a") << i;
	}
	for (uint32_t i = 0; i < 16; ++i)
		EXPECT_EQ(text(0x012680 | i), "macsu   " + std::string(pairs[i]) + ",a") << i;
	for (uint32_t i = 0; i < 4; ++i)
	{
		EXPECT_EQ(text(0x0101C0 | (i << 4)), "mpy     " + std::string(QQ[i]) + ",#$1,a") << i;
		EXPECT_EQ(text(0x0141C0 | (i << 4), 5), "mpyi    #>$5," + std::string(qq[i]) + ",a") << i;
		EXPECT_EQ(text(0x018040 | (i << 4)), "div     " + std::string(qq[i]) + ",a") << i;
		std::string xy = "move    x:(r0)," + std::string(ee[i]);
		xy.resize(24, ' ');
		EXPECT_EQ(text(((0xC0u | (i << 2) | i) << 16) | 0x8000), xy + "y:(r4)," + ff[i]) << i;
	}
}

// Words of every row of the instruction table, their fields and extension
// words drawn at random: the text of each, fed back to a56, gives the same
// words (or words of the same text). a56 knows the DSP56000's instructions:
// the rows it has no syntax for are left out, and so are the short
// peripheral forms of the upper range ($FFFF80-$FFFFBF), which it takes
// for those of $FFFFC0-$FFFFFF, and LUA to a register other than R or N.
TEST(DspDisassembler, EveryRowReassemblesToItsWords)
{
	using namespace dsp56k;
	Opcodes opcodes;
	Disassembler dis(opcodes);
	std::mt19937 rnd(0x56300);
	uint32_t tried = 0, rows = 0;
	for (uint32_t row = 0; row < InstructionCount; ++row)
	{
		const OpcodeInfo& info = Opcodes::getOpcodeInfoAt(row);
		const Instruction inst = info.instruction;
		if (!info.pattern || !*info.pattern || hasField(inst, Field_qqqqqq) || hasField(inst, Field_qqqqq))
			continue;
		const uint32_t fixed = (info.mask0 | info.mask1) & 0xFFFFFF;
		uint32_t ignored = 0;
		for (uint32_t i = 0; i < 24 && info.pattern[i]; ++i)
			if (info.pattern[i] == 'o')
				ignored |= 1u << (23 - i);
		// a56 keeps eight bits of a loop count
		if (inst == Do_xxx || inst == Dor_xxx || inst == Rep_xxx)
			ignored |= 0xF;
		struct Entry
		{
			uint32_t addr, word, next;
			std::string text, shown;
		};
		std::vector<Entry> entries;
		const uint32_t base = 0x1000;
		for (uint32_t draw = 0; draw < 4000 && entries.size() < 8; ++draw)
		{
			// (bits the row ignores left 0, as a56 writes them)
			const uint32_t word = info.mask1 | (rnd() & ~fixed & ~ignored & 0xFFFFFF);
			Instruction a = InvalidInstruction, b = InvalidInstruction;
			if (isParallelOpcode(word))
			{
				const OpcodeInfo* alu = nullptr;
				const OpcodeInfo* move = opcodes.findParallelOpcodeInfo(word, alu);
				a = move ? move->instruction : InvalidInstruction;
				b = alu ? alu->instruction : InvalidInstruction;
			}
			else
				a = opcodes.findNonParallelOpcodeInfo(word)->instruction;
			if (a != inst && b != inst)
				continue;
			// extension words above the short forms' reach
			static const uint32_t kinds[] = {0x000040, 0x001000, 0x7FF000, 0xFFFF80, 0xFFFFC0};
			const uint32_t k = rnd() % 6;
			const uint32_t next = k < 5 ? kinds[k] | (rnd() & 0x3F) : (rnd() & 0xFFFFFF) | 0x40;
			const uint32_t addr = base + 2 * uint32_t(entries.size());
			std::string text;
			const uint32_t len = dis.disassemble(text, word, next, addr);
			// ('?' names a field value that stands for no register)
			if (!len || text.find('?') != std::string::npos || (inst == Lua_ea && getFieldValue(inst, Field_ddddd, word) < 0x10))
				continue;
			entries.push_back({addr, word, len == 2 ? next : ~0u, assemblerText(dis, text, word, next, addr, len), text});
		}
		if (entries.empty())
			continue;
		TempDir tmp(std::string("row") + std::to_string(row));
		auto assemble = [&](const std::vector<Entry>& list, std::map<uint32_t, uint32_t>& words) {
			{
				std::ofstream src(tmp.path / "row.asm");
				for (const Entry& e : list)
				{
					char org[32];
					std::snprintf(org, sizeof(org), "\torg\tp:$%x\n", e.addr);
					src << org << "\t" << e.text << "\n";
				}
			}
			if (!assembleFile(tmp.path / "row.asm", tmp.path / "row.lod"))
				return false;
			words = lodWords((tmp.path / "row.lod").string());
			return true;
		};
		std::map<uint32_t, uint32_t> again;
		if (!assemble(entries, again))
		{
			// line by line: a56 knows some of the row's operands only
			again.clear();
			for (const Entry& e : entries)
			{
				std::map<uint32_t, uint32_t> one;
				if (assemble({e}, one))
					again.insert(one.begin(), one.end());
			}
		}
		// (a56 writes no word for some forms it does not know)
		std::vector<Entry> known;
		for (const Entry& e : entries)
			if (again.count(e.addr))
				known.push_back(e);
		if (known.empty())
			continue;
		entries = known;
		++rows;
		tried += uint32_t(entries.size());
		for (const Entry& e : entries)
		{
			// a56 may choose another encoding of the same text (a short
			// peripheral form for an absolute address among them)
			std::string back;
			const auto n = again.find(e.addr + 1);
			dis.disassemble(back, again[e.addr], n == again.end() ? 0 : n->second, e.addr);
			if (back == e.shown)
				continue;
			EXPECT_EQ(again[e.addr], e.word) << std::hex << again[e.addr] << " " << info.syntax << ": " << e.text << " (" << std::hex << e.word << " " << e.next << ")";
			if (e.next != ~0u)
			{
				EXPECT_EQ(again[e.addr + 1], e.next) << info.syntax << ": " << e.text;
			}
		}
	}
	EXPECT_GE(rows, 110u);
	EXPECT_GT(tried, 700u);
}

// a56 takes an instruction it does not know, written alone, for a label and
// writes no word for it: the wrapper the round trips assemble through
// refuses such a source, as one with an error.
TEST(DspDisassembler, TheAssemblerWrapperRefusesALineWithoutCode)
{
	EXPECT_FALSE(assembleLines({"nop", "move x0,a"}).empty());
	EXPECT_TRUE(assembleLines({"nop", "frobnicate"}).empty());
	EXPECT_TRUE(assembleLines({"nop", "frobnicate a"}).empty());
}
