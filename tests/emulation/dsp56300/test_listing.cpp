// Program-memory listings with labels, callers and the peripheral blocks'
// register and bit names; bit operations named by their register's bits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "dsp56300/disassembler.h"
#include "dsp56300/logging.h"
#include "dsp56300/peripherals.h"
#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	std::string testName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

	std::string readFile(const std::filesystem::path& p)
	{
		std::ifstream f(p);
		std::stringstream s;
		s << f.rdbuf();
		return s.str();
	}

	std::vector<std::string> lines(const std::string& text)
	{
		std::vector<std::string> out;
		std::istringstream s(text);
		for (std::string l; std::getline(s, l);)
			out.push_back(l);
		return out;
	}

	// The index of the first line that starts with the text, or -1.
	int find(const std::vector<std::string>& ls, const std::string& start)
	{
		for (size_t i = 0; i < ls.size(); ++i)
			if (ls[i].rfind(start, 0) == 0)
				return int(i);
		return -1;
	}

	// An instruction line: address, text, then the comment column at 70.
	std::string row(const std::string& addrAndText, const std::string& comment)
	{
		std::string l = addrAndText;
		l.resize(std::max<size_t>(l.size(), 70), ' ');
		return l + "; " + comment;
	}

	// Collects the core's log lines while alive.
	struct ListingLogCapture
	{
		std::vector<std::string> lines;
		ListingLogCapture() { dsp56k::setLogFunction([this](const std::string& l) { lines.push_back(l); }); }
		~ListingLogCapture() { dsp56k::setLogFunction({}); }
	};
}

TEST(DspListing, SavedProgramShowsAddressesWordsLabelsCallersAndNames)
{
	Machine m;
	ASSERT_TRUE(m.load("listing"));
	dsp56k::Peripherals56303 block;
	TempDir dir("listing_" + testName());
	const auto file = dir.path / "prog.asm";
	ASSERT_TRUE(m.mem.saveAssembly(file.string(), 0, 0x111, true, false, &block, nullptr));
	const auto ls = lines(readFile(file));
	EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));

	const int start = find(ls, "start:");
	ASSERT_GE(start, 1);
	EXPECT_EQ(ls[start - 1], "") << "a label is set apart by an empty line";
	const std::vector<std::string> expected = {
		row("start:", "(callers: $000000 $000107)"),
		row("000100: bset    #HPCR_HEN,x:<<M_HPCR", "0a8426"),
		row("000101: movep   #>$19,x:<<M_HCR", "(bits: HCR_HF3 HCR_HF2 HCR_HRIE) 08f482 000019"),
		row("000103: jsr     frame", "0bf080 00010c"),
		row("000105: jsr     frame", "0bf080 00010c"),
		row("000107: jclr    #HSR_HRDF,x:<<M_HSR,start", "0a8380 000100"),
		"",
		row("done:", "(callers: done)"),
		row("000109: jmp     done", "0af080 000109"),
		// the separator after the jump stays where the left-out empty word was
		"",
		"",
		row("frame:", "(callers: $000103 $000105 frame)"),
		row("00010c: jset    #HSR_HTDE,x:<<M_HSR,frame", "0a83a1 00010c"),
		row("00010e: bclr    #$5,x:<<M_HDDR", "0a8805"),
		row("00010f: rts  ", "00000c"),
		// the empty words after it are left out, the separator after the
		// return stays in their place
		"",
	};
	ASSERT_EQ(ls.size(), size_t(start) + expected.size()) << "the empty words after the program are left out";
	for (size_t i = 0; i < expected.size(); ++i)
		EXPECT_EQ(ls[start + i], expected[i]) << "line " << start + i;

	// Interrupt vectors are labelled, by the block's names where it has them.
	EXPECT_EQ(ls[find(ls, "int_000000:") + 1], row("000000: jmp     start", "0af080 000100"));
	EXPECT_GE(find(ls, "int_ESSI0_TransmitData:"), 0);
	EXPECT_EQ(ls[find(ls, "int_hdi08_hostCommand:") + 1], row("000064: nop  ", "000000"));
}

TEST(DspListing, RangesPartlyOrWhollyOutsideProgramMemory)
{
	Machine m;
	ASSERT_TRUE(m.load("listing"));
	TempDir dir("listing_" + testName());
	ListingLogCapture log;

	// Only the words from the first address on come from memory; the ones before are zero.
	const auto partial = dir.path / "partial.asm";
	ASSERT_TRUE(m.mem.saveAssembly(partial.string(), 0x103, 0x4, false, false, nullptr, nullptr));
	auto ls = lines(readFile(partial));
	EXPECT_EQ(ls[find(ls, "int_000000:") + 1], row("000000: nop", "000000"));
	EXPECT_EQ(ls[find(ls, "000100:")], row("000100: nop", "000000"));
	EXPECT_EQ(find(ls, "frame:"), -1) << "a target beyond the listing has no label";
	EXPECT_EQ(ls.back(), row("000105: jsr     frame", "0bf080 00010c"));
	ASSERT_GE(find(ls, "000001:"), 0) << "without skipping, empty words are listed";
	EXPECT_EQ(ls[find(ls, "000001:")], row("000001: nop", "000000"));

	// A range running past the end of program memory stops there, without errors.
	m.setP(0x3FFF, 0x00000C);
	const auto tail = dir.path / "tail.asm";
	ASSERT_TRUE(m.mem.saveAssembly(tail.string(), 0x3FF0, 0xFFFFFFFF, true, false, nullptr, nullptr));
	ls = lines(readFile(tail));
	EXPECT_EQ(ls.back(), row("003fff: rts", "00000c"));

	// A range wholly outside gives an empty listing.
	const auto outside = dir.path / "outside.asm";
	ASSERT_TRUE(m.mem.saveAssembly(outside.string(), 0x4000, 0x100, true, false, nullptr, nullptr));
	EXPECT_TRUE(std::filesystem::exists(outside));
	EXPECT_EQ(readFile(outside), "");
	EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST(DspListing, FailedWriteIsReportedAndKeepsWhatWasThere)
{
	Machine m;
	ASSERT_TRUE(m.load("listing"));
	TempDir dir("listing_" + testName());
	ListingLogCapture log;

	EXPECT_FALSE(m.mem.saveAssembly((dir.path / "missing" / "prog.asm").string(), 0, 0x110, true, false, nullptr, nullptr));
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_NE(log.lines[0].find("prog.asm"), std::string::npos);

	// A folder in the way: the listing cannot replace it, and nothing is left behind.
	const auto taken = dir.path / "taken";
	std::filesystem::create_directories(taken / "inside");
	EXPECT_FALSE(m.mem.saveAssembly(taken.string(), 0, 0x110, true, false, nullptr, nullptr));
	EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
	EXPECT_FALSE(std::filesystem::exists(taken.string() + ".tmp"));

	// An earlier listing is replaced whole.
	const auto file = dir.path / "prog.asm";
	{
		std::ofstream(file) << "old listing, much longer than the new one would be if it were only overwritten\n";
	}
	ASSERT_TRUE(m.mem.saveAssembly(file.string(), 0x10F, 1, true, false, nullptr, nullptr));
	const auto ls = lines(readFile(file));
	EXPECT_EQ(find(ls, "old"), -1);
	EXPECT_EQ(ls.back(), row("00010f: rts", "00000c"));
}

TEST(DspListing, ListingOfNoWordsIsEmpty)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	std::string out = "untouched";
	EXPECT_FALSE(dis.disassembleMemoryBlock(out, {}, 0, true, true, true));
	EXPECT_EQ(out, "untouched");
	// Above the vectors only branch targets are labels; plain listing without addresses or words.
	ASSERT_TRUE(dis.disassembleMemoryBlock(out, {0x0C0402, 0x00000C, 0x000000}, 0x400, false, false, false));
	EXPECT_EQ(out, "jmp     func_000402\n\nrts  \n\n" + row("func_000402:", "(callers: $000400)") + "\nnop  \n");
}

// Bit operations on peripheral registers show the bits by name; a constant
// written to a register is spelled out bit by bit and field by field.
TEST(DspBitNames, BitOperationsOnPeripheralRegisters)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Peripherals56303 p56303;
	dsp56k::Peripherals56367 p56367;
	dsp56k::Peripherals56362 p56362(&p56367);
	dsp56k::Disassembler essi(opcodes), esai(opcodes);
	p56303.setSymbols(essi);
	p56362.setSymbols(esai);
	p56367.setSymbols(esai);

	struct Case
	{
		dsp56k::Disassembler* dis;
		uint32_t word, next;
		const char* text;
	};
	const Case cases[] = {
		{&essi, 0x013630, 0, "bset    #M_SSTE0,x:<<M_CRB0"},
		{&essi, 0x013520, 0, "bset    #M_PM0,x:<<M_CRA0"},
		{&essi, 0x01A787, 0x148, "jclr    #M_RDF,x:<<M_SSISR1,func_000148"},
		{&essi, 0x013637, 0, "bset    #M_SREIE,x:<<M_CRB0"},
		{&essi, 0x013425, 0, "bset    #$5,x:<<M_TSMA0"},
		{&essi, 0x0A8426, 0, "bset    #HPCR_HEN,x:<<M_HPCR"},
		{&esai, 0x01B38F, 0x148, "jclr    #M_TDE,x:<<M_SAISR,func_000148"},
		{&esai, 0x0193CF, 0x148, "jclr    #M_TDE,y:<<M_SAISR_1,func_000148"},
		{&esai, 0x013520, 0, "bset    #M_TE0,x:<<M_TCR"},
		{&esai, 0x013531, 0, "bset    #M_PADC,x:<<M_TCR"},
		{&esai, 0x013736, 0, "bset    #M_RIE,x:<<M_RCR"},
		{&esai, 0x013836, 0, "bset    #M_RFSD,x:<<M_RCCR"},
		{&esai, 0x013737, 0, "bset    #M_RLIE,x:<<M_RCR"},
		{&esai, 0x013600, 0, "bclr    #M_TPM0,x:<<M_TCCR"},
		// Registers without bit names, and bits that have none, stay numbers.
		{&essi, 0x010563, 0, "bset    #$3,y:<<$ffff85"},
		{&esai, 0x0A8805, 0, "bclr    #$5,x:<<M_HDDR"},
	};
	for (const auto& c : cases)
	{
		std::string text;
		c.dis->disassemble(text, c.word, c.next, 0);
		EXPECT_EQ(text, c.text) << std::hex << c.word;
	}

	dsp56k::Disassembler::Line line;
	essi.disassemble(line, 0x07F435, 0x180411, 0, 0, 0);
	EXPECT_EQ(dsp56k::Disassembler::formatLine(line, true), "movep   #>$180411,x:<<M_CRA0");
	EXPECT_EQ(line.comment.str(), "(bits: M_WL1 M_WL0 $a M_PM4 M_PM0 M_PM=$11 M_DC=$0 M_WL=$3)");
	essi.disassemble(line, 0x07F436, 0x000000, 0, 0, 0);
	EXPECT_EQ(line.comment.str(), "") << "a zero value has no bits to name";
	esai.disassemble(line, 0x07F435, 0x00003F, 0, 0, 0);
	EXPECT_EQ(line.comment.str(), "(bits: M_TE5 M_TE4 M_TE3 M_TE2 M_TE1 M_TE0 M_TEM=$3f M_TMOD=$0 M_TSWS=$0)");
	// An absolute address written to a register is spelled out the same way;
	// a register-indirect source has no known value.
	essi.disassemble(line, 0x07F035, 0x180411, 0, 0, 0);
	EXPECT_EQ(dsp56k::Disassembler::formatLine(line, true), "movep   x:>$180411,x:<<M_CRA0");
	EXPECT_EQ(line.comment.str(), "(bits: M_WL1 M_WL0 $a M_PM4 M_PM0 M_PM=$11 M_DC=$0 M_WL=$3)");
	essi.disassemble(line, 0x07D835, 0x180411, 0, 0, 0);
	EXPECT_EQ(dsp56k::Disassembler::formatLine(line, true), "movep   x:(r0)+,x:<<M_CRA0");
	EXPECT_EQ(line.comment.str(), "");
	// Reading a register leaves no comment.
	essi.disassemble(line, 0x077035, 0x180411, 0, 0, 0);
	EXPECT_EQ(dsp56k::Disassembler::formatLine(line, true), "movep   x:<<M_CRA0,x:>$180411");
	EXPECT_EQ(line.comment.str(), "");
}

TEST(DspBitNames, LaterNameOfAMaskReplacesTheEarlierOne)
{
	dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	EXPECT_TRUE(dis.addBitSymbol(dsp56k::Disassembler::SymbolX, 0xFFFFB6, 16, "first"));
	EXPECT_TRUE(dis.addBitMaskSymbol(dsp56k::Disassembler::SymbolX, 0xFFFFB6, 0x10000, "second"));
	EXPECT_FALSE(dis.addBitSymbol(dsp56k::Disassembler::SymbolX, 0xFFFFB6, 40, "none"));
	std::string text;
	dis.disassemble(text, 0x013630, 0, 0);
	EXPECT_EQ(text, "bset    #second,x:<<$ffffb6");
	// Bits of the same register in the other space are not named.
	dis.disassemble(text, 0x013670, 0, 0);
	EXPECT_EQ(text, "bset    #$10,y:<<$ffffb6");
}
