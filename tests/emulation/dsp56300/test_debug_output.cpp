// Debug output of the core: the register dump with changes marked, trace
// lines, the core dump and its stack walk, the report of an unimplemented
// instruction, condition texts and debugger attachment.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "dsp56300/logging.h"
#ifdef TDL_DSP_JIT
#include "dsp56300/jit/jit.h"
#endif
#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	// Collects both log sinks.
	struct Captured
	{
		// Both sinks are set through free functions and their lambdas hold this object's address,
		// so it must stay in place while installed. The console and the file log land in separate
		// strings, each message closed by a newline, which lets tests compare whole lines.
		Captured()
		{
			dsp56k::setLogFunction([this](const std::string& s) { console += s + "\n"; });
			dsp56k::setFileLogFunction([this](const std::string& s) { file += s + "\n"; });
		}
		// The sinks are emptied before the strings go away, so no later message reaches a dead
		// object. They are set to empty functions, not to what was installed before, so a second
		// instance nested in a first would end the first one's capture.
		~Captured()
		{
			dsp56k::setLogFunction({});
			dsp56k::setFileLogFunction({});
		}
		std::string console, file;
	};

	// Returns the labels of the marked values in the order of the dump: "ictr=   {000001}" yields
	// "ictr", while an unbraced "r3=$000000" yields nothing.
	std::vector<std::string> braced(const std::string& dump)
	{
		// "label={value}" pairs: the label is the word before the brace.
		std::vector<std::string> labels;
		const std::regex re(R"(([a-z0-9]+)=\s*\{)");
		// The default-constructed iterator is the end marker. The iterators refer to both the dump
		// and the expression, which is why the expression is a named local.
		for (std::sregex_iterator it(dump.begin(), dump.end(), re), end; it != end; ++it)
			labels.push_back((*it)[1]);
		return labels;
	}

	std::string dumpOf(const dsp56k::DSP& dsp)
	{
		std::ostringstream s;
		dsp.dumpRegisters(s);
		return s.str();
	}
}

TEST(DspDebugOutput, RegisterDumpMarksWhatChanged)
{
	Captured log;
	Machine m;
	m.setP(0x40, 0x200040);	// add x0,a
	m.setP(0x41, 0x000000);
	m.dsp.clearOpcodeCache();
	m.dsp.regs().pc = 0x40;
	// X0 is the low half of X, so this makes X0 = 1. The add lines it up with A1, which gives A =
	// $00000001000000.
	m.dsp.regs().x = 1;
	m.dsp.regs().sr |= 4;	// Z, cleared by the add
	// Takes the values set by hand as the previous ones; otherwise the first dump could mark them
	// as changes.
	m.dsp.updatePreviousRegisterStates();
	const std::string before = dumpOf(m.dsp);
	EXPECT_EQ(before.find('{'), std::string::npos) << before;
	EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 16);
	EXPECT_NE(before.find("  hit=   000000   miss=   000000 replace=000000\n"), std::string::npos) << before;
	EXPECT_NE(before.find("   x=       $000000000001    y=       $000000000000\n"), std::string::npos) << before;

	m.dsp.exec();
	const std::string after = dumpOf(m.dsp);
	// One add changes five entries: A and its part A1, PC from $40 to $41, SR by losing Z, and the
	// instruction count from 0 to 1. A0 and A2 stay 0 and X is only read, so they carry no mark.
	EXPECT_EQ(braced(after), (std::vector<std::string>{"a", "a1", "pc", "sr", "ictr"})) << after;
	EXPECT_NE(after.find("   a=     {$00000001000000}"), std::string::npos) << after;
	EXPECT_NE(after.find("ictr=   {000001}"), std::string::npos) << after << " (decimal)";
	EXPECT_NE(after.find(std::string(41, ' ') + "r3=$000000"), std::string::npos);

	// The list of changes grows with updates and may already hold entries from the setup, so only
	// what is added past this index is checked.
	const size_t changesBefore = m.dsp.getRegChanges().size();
	m.dsp.updatePreviousRegisterStates();
	const auto& changes = m.dsp.getRegChanges();
	ASSERT_EQ(changes.size() - changesBefore, 5u);
	EXPECT_EQ(dsp56k::g_regNames[changes[changesBefore].reg], std::string("a"));
	// The change is filed under the address of the instruction that made it, although PC has
	// already moved on to $41.
	EXPECT_EQ(changes[changesBefore].pc, 0x40u);
	EXPECT_EQ(dumpOf(m.dsp).find('{'), std::string::npos);

	dsp56k::SRegs regs{};
	m.dsp.readDebugRegs(regs);
	EXPECT_EQ(regs.a1, 1u);
	EXPECT_EQ(regs.pc, 0x41u);
	EXPECT_EQ(regs.ictr, 1u);
}

TEST(DspDebugOutput, TraceLinesAndTheCoreDump)
{
	Captured log;
	Machine m;
	// The last argument is the number of words. With 1 the extension word $123456 is left out and
	// its column stays blank; with 2 it is printed.
	m.dsp.traceOp(0x40, 0x200040, 0x123456, 1);
	m.dsp.traceOp(0x41, 0x0AF080, 0x000100, 2);
	EXPECT_EQ(log.file, "p:$000040 200040        = add     x0,a\np:$000041 0af080 000100 = jmp     func_000100\n");

	// With SP = 0 the dump lists one stack entry.
	m.setP(0x40, 0x200040);
	m.dsp.clearOpcodeCache();
	m.dsp.regs().pc = 0x40;
	m.dsp.exec();
	std::ostringstream dump;
	m.dsp.coreDump(dump);
	const std::string text = dump.str();
	// Searching backwards from position 0 can only match at the very start, so this tests a
	// prefix. The instruction named is the one just executed at $40, not the one PC now points to.
	EXPECT_EQ(text.rfind("Current Instruction: add     x0,a\nCurrent Opcode: $200040 ($0)\n\nStack:\n$00: ", 0), 0u) << text;
	EXPECT_EQ(text.find("$01: "), std::string::npos);
	EXPECT_NE(text.find("\nRegisters:\n"), std::string::npos);
	EXPECT_EQ(text.find('{'), std::string::npos) << "the dump updates the previous values first";

	// A call entry shows the call before its return address; a return address of 0 or 1 shows itself.
	m.setP(0x100, 0x0BF080);	// jsr $200
	m.setP(0x101, 0x000200);
	m.dsp.regs().sp = 2;
	// A stack entry holds the return address in its upper 24 bits and the saved SR in its lower
	// 24. The two-word jsr at $100 returns to $102, so the walk has to look back from there to
	// find the call.
	m.dsp.regs().ss[2] = (uint64_t(0x102) << 24) | 0x300;
	m.dsp.regs().ss[1] = (uint64_t(0x1) << 24) | 0x0;
	std::ostringstream walk;
	m.dsp.coreDump(walk);
	// Both one word back (the extension $000200 reads as a one-word instruction) and two words
	// back qualify; the second line has no index.
	EXPECT_NE(walk.str().find("$02: $000102:$000300 - pc:$000101 - debug  \n$000102:$000300 - pc:$000100 - jsr     func_000200\n"),
			  std::string::npos)
		<< walk.str();
	EXPECT_NE(walk.str().find("$01: $000001:$000000 - pc:$000001 - "), std::string::npos) << walk.str();
}

TEST(DspDebugOutput, AnUnimplementedInstructionIsReportedAndSkipped)
{
	Captured log;
	Machine m;
	m.setP(0x40, 0x0AE0C0);	// vsl a,0,l:(r0)
	m.setP(0x41, 0x200040);	// add x0,a
	m.dsp.clearOpcodeCache();
	m.dsp.regs().pc = 0x40;
	m.dsp.regs().x = 2;
	// Standard error is captured around this one step only, because the report is expected there
	// as well as in the console log.
	testing::internal::CaptureStderr();
	m.dsp.exec();
	const std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err, "*** DSP errNotImplemented: VSL at PC $000040\n");
	EXPECT_NE(log.console.find("\nNot Implemented: VSL\nCurrent Instruction: "), std::string::npos) << log.console;
	EXPECT_NE(log.console.find("errNotImplemented@"), std::string::npos) << "the logging prefix";
	EXPECT_EQ(m.dsp.regs().pc, 0x41u);
	m.dsp.exec();
	// The 56-bit accumulator is kept eight bits up in its 64-bit word, so A1 sits in bits 32 to
	// 55. X0 = 2 added to A therefore reads as 2 here.
	EXPECT_EQ(uint32_t(m.dsp.regs().a >> 32) & 0xFFFFFF, 2u) << "execution goes on";
}

TEST(DspDebugOutput, ConditionTextsStackLinesAndDebuggers)
{
	Captured log;
	Machine m;
	// Eight flag letters and the terminating zero. The letters run from bit 7 down to bit 0 and a
	// set flag is upper case: $21 sets bits 5 and 0, hence the E and the C.
	char buf[9];
	m.dsp.regs().sr = (m.dsp.regs().sr & ~0xFFu) | 0x21;	// E and C
	m.dsp.sr_debug(buf);
	EXPECT_STREQ(buf, "slEunzvC");

	m.dsp.dumpCCCC();
	// With C and E set, carry clear is 0. Extension set prints the masked bit itself, 32, rather
	// than 1. Not normalized is 1 because E is set and Z is clear.
	EXPECT_NE(log.console.find("CCCC Carry Clear        0\n"), std::string::npos) << log.console;
	EXPECT_NE(log.console.find("CCCC Extension Set      32\n"), std::string::npos) << log.console;
	EXPECT_NE(log.console.find("CCCC Not normalized     1\n"), std::string::npos) << log.console;

	m.dsp.regs().sp = 5;
	// The indent is one tab per stack level, so SP = 5 gives five tabs.
	EXPECT_EQ(m.dsp.getSSindent(), "\t\t\t\t\t");
	log.console.clear();
	// The three names containing an upper-case "DO" must leave no line; "op_Dor" differs only in
	// case and must leave one.
	for (const char* name : {"DO", "op_Dor", "ENDDO", "op_DOR_S"})
		m.dsp.logSC(name);
	EXPECT_TRUE(log.console.find("func=op_Dor") != std::string::npos) << "\"Dor\" is not \"DO\"";
	EXPECT_EQ(log.console.find("func=DO"), std::string::npos);
	EXPECT_EQ(log.console.find("ENDDO"), std::string::npos);
	EXPECT_EQ(log.console.find("op_DOR_S"), std::string::npos);
	EXPECT_NE(log.console.find("\t\t\t\t\t SC=000000 pcOld="), std::string::npos) << log.console;

	struct Debugger : dsp56k::DebuggerInterface
	{
		void onAttach(dsp56k::DSP&) override { events += "a"; }
		void onDetach(dsp56k::DSP&) override { events += "d"; }
		std::string events;
	} one, two;
	// Attaching the same debugger twice notifies it once, and attaching another detaches the
	// first. The closing null detaches the second, so each sees one attach and one detach, and the
	// core keeps no pointer to these locals, which are destroyed before it.
	m.dsp.setDebugger(&one);
	m.dsp.setDebugger(&one);
	m.dsp.setDebugger(&two);
	m.dsp.setDebugger(nullptr);
	EXPECT_EQ(one.events, "ad");
	EXPECT_EQ(two.events, "ad");
	EXPECT_STREQ(m.dsp.getASM(0, 0), "");
}

TEST(DspDebugOutput, DebugInstructionsLogAndTellTheDebugger)
{
	struct Debugger : dsp56k::DebuggerInterface
	{
		void onAttach(dsp56k::DSP&) override {}
		void onDetach(dsp56k::DSP&) override {}
		void onDebugInstruction(dsp56k::DSP& dsp) override { reached.push_back(dsp.regs().pc); }
		std::vector<uint32_t> reached;
	};
	struct Case
	{
		uint32_t word;
		bool attached;
		// Two strings stand for one expected log line. The conditional form that holds logs its
		// own line and then that of the plain DEBUG, hence four strings.
		std::vector<std::string> lines;	// "function@" prefixes and texts, in order
	};
	// SR carry clear: debugcc (cccc 0) holds, debugcs (cccc 8) does not.
	const Case cases[] = {
		{0x000200, false, {"op_Debug@", "Entering DEBUG mode"}},
		{0x000200, true, {"op_Debug@", "Entering DEBUG mode"}},
		{0x000300, true,
		 {"op_Debugcc@", "Entering DEBUG mode because condition is met", "op_Debug@", "Entering DEBUG mode"}},
		{0x000308, true, {}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << c.word << " attached " << c.attached);
		Captured log;
		Machine m;
		Debugger d;
		if (c.attached)
			m.dsp.setDebugger(&d);
		m.setP(0x40, c.word);
		m.setP(0x41, 0x200040);	// add x0,a
		m.dsp.clearOpcodeCache();
		m.dsp.regs().pc = 0x40;
		m.dsp.regs().x = 2;
		m.dsp.regs().sr &= ~1u;
		m.dsp.exec();
		std::vector<std::string> lines;
		size_t at = 0;
		// Cuts the console text at its newlines. Every captured message ends in one, so nothing is
		// left over after the last.
		for (size_t nl; (nl = log.console.find('\n', at)) != std::string::npos; at = nl + 1)
			lines.push_back(log.console.substr(at, nl - at));
		ASSERT_EQ(lines.size() * 2, c.lines.size()) << log.console;
		for (size_t i = 0; i < lines.size(); ++i)
		{
			const std::string& prefix = c.lines[2 * i];
			const std::string& text = c.lines[2 * i + 1];
			ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
			const size_t colon = lines[i].find(": ");
			ASSERT_NE(colon, std::string::npos) << lines[i];
			// A line reads "op_Debug@", digits, ": " and the text. Only the digits are required
			// here, not their value, so moving the logging code does not break the test.
			const std::string number = lines[i].substr(prefix.size(), colon - prefix.size());
			EXPECT_FALSE(number.empty()) << lines[i];
			EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << "a source line number: " << lines[i];
			EXPECT_EQ(lines[i].substr(colon + 2), text);
		}
		// The conditional form that holds logs two lines but still gives one notice; the one whose
		// condition fails gives none.
		EXPECT_EQ(d.reached.size(), c.attached && !c.lines.empty() ? 1u : 0u) << "one notice per DEBUG reached";
		for (uint32_t pc : d.reached)
			EXPECT_EQ(pc, 0x41u) << "told after the instruction, before the next";
		EXPECT_EQ(m.dsp.regs().pc, 0x41u);
		m.dsp.exec();
		EXPECT_EQ(uint32_t(m.dsp.regs().a >> 32) & 0xFFFFFF, 2u) << "execution goes on";
		if (c.attached)
			m.dsp.setDebugger(nullptr);
	}
}

TEST(DspDebugOutput, AnAttachedDebuggerHearsOfTheCodeCompiledSoFar)
{
	// A loop of two blocks: the one at $40 branches to the one at $44,
	// which jumps back.
	Machine m;
	m.setP(0x40, 0x000008);  // inc a
	m.setP(0x41, 0x000008);  // inc a
	m.setP(0x42, 0x0AF080);  // jmp >$44
	m.setP(0x43, 0x000044);
	m.setP(0x44, 0x000009);  // inc b
	m.setP(0x45, 0x0C0040);  // jmp <$40
	m.dsp.clearOpcodeCache();
	m.dsp.regs().pc = 0x40;

	struct Debugger : dsp56k::DebuggerInterface
	{
		// The marker ~0u lies outside the 24-bit address range, so it cannot be confused with a
		// block's start and shows where the attach falls among the block notices.
		void onAttach(dsp56k::DSP&) override { events.push_back(~0u); }
		void onDetach(dsp56k::DSP&) override {}
		void onCodeBlock(dsp56k::DSP&, uint32_t start, uint32_t mode) override
		{
			events.push_back(start);
			modes.push_back(mode);
		}
		std::vector<uint32_t> events, modes;
	};

	// before any batch nothing is compiled
	Debugger early;
	m.dsp.setDebugger(&early);
	EXPECT_EQ(early.events, std::vector<uint32_t>{~0u});
	m.dsp.setDebugger(nullptr);

	m.dsp.runBatch(64);
	// B is only incremented in the block at $44, so a positive value proves that the batch ran
	// both blocks.
	ASSERT_GT(m.dsp.regs().b, 0);
	Debugger d;
	m.dsp.setDebugger(&d);
#ifdef TDL_DSP_JIT
	// Blocks are expected only where the JIT generates every group; in other builds the attach
	// notice must be the sole event.
	constexpr bool compiled = dsp56k::JitGeneratesAllGroups;
#else
	constexpr bool compiled = false;
#endif
	if (!compiled)
	{
		// the interpreter compiles nothing
		EXPECT_EQ(d.events, std::vector<uint32_t>{~0u});
		return;
	}
	// the attach notification first, then each block once, in address order
	EXPECT_EQ(d.events, (std::vector<uint32_t>{~0u, 0x40, 0x44}));
	ASSERT_EQ(d.modes.size(), 2u);
	EXPECT_EQ(d.modes[0], d.modes[1]) << "one mode: one chain";
	m.dsp.setDebugger(nullptr);
}

TEST(DspDebugOutput, TracesNameWhatTheMemoryNamedBeforeTheCoreWasBuilt)
{
	// A program loaded (with its labels) before the core is built: the
	// core's traces use its names.
	dsp56k::Memory mem(0x1000);
	// The label has to be in the memory before the core is constructed below. Without a name the
	// target $100 would be printed as func_000100.
	mem.setSymbol('P', 0x100, "voice_loop");
	dsp56k::PeripheralsNop px, py;
	dsp56k::DSP dsp(mem, &px, &py);
	Captured log;
	dsp.traceOp(0x41, 0x0AF080, 0x000100, 2);
	EXPECT_EQ(log.file, "p:$000041 0af080 000100 = jmp     voice_loop\n");
}
