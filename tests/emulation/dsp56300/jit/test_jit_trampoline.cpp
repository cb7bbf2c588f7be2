// The trampoline's generated run loop and run-one function, driven with a
// run-function table of the test's own host functions, its per-step hooks,
// the release of code while compiled code runs, and the error handler's and
// logger's lines.
#include <gtest/gtest.h>

#include <asmjit/core.h>
#if defined(__aarch64__)
#include <asmjit/arm.h>
#include <asmjit/arm/a64assembler.h>
#else
#include <asmjit/x86.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/jit/jit_trampoline.h"
#include "dsp56300/logging.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"

using namespace dsp56k;

// (named: the test programs are built as one unit in batches)
namespace trampolinetest
{
namespace
{
	constexpr uint32_t MemSize = 0x1000;

	// A peripheral page whose service notes the instruction count it ran at
	// and asks for the next one `distance` instructions later.
	class CountingPeripherals : public PeripheralsNop
	{
	public:
		uint32_t exec() override
		{
			servedAt.push_back(dsp()->regs().instructions);
			return distance;
		}
		std::vector<uint64_t> servedAt;
		uint32_t distance = 1000;
	};

	// What the test's run functions and hooks saw, in order: "run PC" and
	// "hook" entries.
	struct Probe
	{
		DSP* dsp = nullptr;
		std::vector<std::string> events;
		uint64_t runs = 0;
		bool argumentsRight = true;    // every run got the register file and its PC
		// what the run at PC `at` does besides stepping PC
		uint32_t at = ~0u;
		enum class Action { None, JumpTo100, OtherTable, ServiceHook, ReleaseCode } action = Action::None;
		std::vector<DspRunFunc>* otherTable = nullptr;
		uint32_t hookCalls = 0;
		uint32_t hookDefaultAfter = ~0u; // the hook puts the default hook back after so many calls
		std::function<void()> release;
	};
	Probe* g_probe = nullptr;

	void testHook(DSP* dsp)
	{
		Probe& p = *g_probe;
		p.events.push_back("hook");
		if (++p.hookCalls >= p.hookDefaultAfter)
			dsp->setStepFunc(dsp->defaultStepFunc());
	}

	// One block's worth: PC to the next word, one instruction counted.
	void stepRun(DspRegs* regs, unsigned int pc) noexcept
	{
		Probe& p = *g_probe;
		p.argumentsRight = p.argumentsRight && regs == &p.dsp->regs() && pc == regs->pc;
		p.events.push_back("run " + std::to_string(pc));
		++p.runs;
		regs->pc = pc + 1;
		++regs->instructions;
		if (pc != p.at)
			return;
		switch (p.action)
		{
		case Probe::Action::None: break;
		case Probe::Action::JumpTo100: regs->pc = 0x100; break;
		case Probe::Action::OtherTable: p.dsp->setRunFuncTable(p.otherTable->data(), uint32_t(p.otherTable->size())); break;
		case Probe::Action::ServiceHook: p.dsp->setStepFunc(&testHook); break;
		case Probe::Action::ReleaseCode: p.release(); break;
		}
	}

	// The same through a second table: told apart by its events.
	void otherRun(DspRegs* regs, unsigned int pc) noexcept
	{
		g_probe->events.push_back("other " + std::to_string(pc));
		regs->pc = pc + 1;
		++regs->instructions;
	}

	// A DSP whose peripherals count their services, its trampoline over a
	// code runtime of the test's and a table of stepRun.
	struct Rig
	{
		Rig() : mem(MemSize), dsp(mem, &periph, nullptr), trampoline(dsp, blockCode), table(MemSize, &stepRun)
		{
			probe.dsp = &dsp;
			g_probe = &probe;
			trampoline.generateExecLoopFunc();
			trampoline.generateExecOneFunc();
			dsp.setRunFuncTable(table.data(), MemSize);
			dsp.regs().pc = 0x10;
		}
		~Rig() { g_probe = nullptr; }
		// The units next due n instructions from now.
		void dueIn(uint64_t n) { dsp.setPeripheralTarget(dsp.regs().instructions + n); }

		CountingPeripherals periph;
		Memory mem;
		DSP dsp;
		asmjit::JitRuntime blockCode;
		JitTrampoline trampoline;
		std::vector<DspRunFunc> table;
		Probe probe;
	};

	// Collects the log lines while it lives.
	struct LogCapture
	{
		LogCapture()
		{
			setLogFunction([this](const std::string& line) { lines.push_back(line); });
		}
		~LogCapture() { setLogFunction({}); }
		std::vector<std::string> lines;
	};

	// A function of one return instruction in the runtime: a block's code.
	void* addReturnCode(asmjit::JitRuntime& rt)
	{
		asmjit::CodeHolder code;
		code.init(rt.environment());
#if defined(__aarch64__)
		asmjit::a64::Assembler as(&code);
		as.ret(asmjit::a64::x30);
#else
		asmjit::x86::Assembler as(&code);
		as.ret();
#endif
		void* f = nullptr;
		EXPECT_EQ(rt.add(&f, &code), asmjit::kErrorOk);
		return f;
	}
}

TEST(JitTrampoline, generatesBothFunctionsAndStartsWithNothingRetired)
{
	Rig rig;
	EXPECT_TRUE(rig.trampoline.valid());
	EXPECT_EQ(rig.trampoline.nesting, 0);
	EXPECT_TRUE(rig.trampoline.retired.empty());
}

// Which blocks and hook calls one run of the loop makes, from PC 0x10 with a
// run function that adds one instruction per block.
TEST(JitTrampoline, runLoopCallsTheHookOnlyWhenItHasWork)
{
	struct Case
	{
		const char* name;
		uint64_t dueIn;             // units next due so many instructions ahead
		bool serviceHook;           // a hook other than the default one from the start
		uint32_t passes;
		uint32_t first;             // the step the first pass starts at
		uint64_t runs;              // blocks run
		std::vector<uint64_t> served;   // instruction counts (from the start) of the units' services
		uint32_t hookCalls;
	};
	const Case cases[] = {
		{"nothing due: no hook at all", 1000, false, 1, 0, 8, {}, 0},
		{"due at once: served before the first block", 0, false, 1, 0, 8, {0}, 0},
		{"count equal to the next-due count: served there", 3, false, 1, 0, 8, {3}, 0},
		{"due right after the last block of the pass", 8, false, 1, 0, 8, {}, 0},
		{"due at the first block of the second pass", 8, false, 2, 0, 16, {8}, 0},
		{"another hook: called before every block", 1000, true, 1, 0, 8, {}, 8},
		{"16 passes: 128 blocks", 1000, false, 16, 0, 128, {}, 0},
		{"no passes: nothing runs", 0, true, 0, 3, 0, {}, 0},
		{"first pass from its last step: one block", 1000, true, 1, 7, 1, {}, 1},
		{"first pass from its fourth step, then a whole one", 1000, true, 2, 3, 13, {}, 13},
		{"entered late, due at the fifth block", 4, false, 2, 5, 11, {4}, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Rig rig;
		rig.periph.distance = 1000;
		rig.dueIn(c.dueIn);
		if (c.serviceHook)
			rig.dsp.setStepFunc(&testHook);
		const uint64_t start = rig.dsp.regs().instructions;
		rig.trampoline.runLoop(c.passes, c.first);
		EXPECT_EQ(rig.probe.runs, c.runs);
		EXPECT_EQ(rig.dsp.regs().pc, 0x10 + c.runs);
		EXPECT_EQ(rig.dsp.regs().instructions - start, c.runs);
		std::vector<uint64_t> served;
		for (uint64_t at : rig.periph.servedAt)
			served.push_back(at - start);
		EXPECT_EQ(served, c.served);
		EXPECT_EQ(rig.probe.hookCalls, c.hookCalls);
		EXPECT_TRUE(rig.probe.argumentsRight);
		EXPECT_EQ(rig.trampoline.nesting, 0);
	}
}

TEST(JitTrampoline, hookRunsBeforeEachBlockAndTheLoopRereadsWhatItChanged)
{
	{
		SCOPED_TRACE("a hook that gives the default one back after two calls");
		Rig rig;
		rig.dueIn(1000);
		rig.dsp.setStepFunc(&testHook);
		rig.probe.hookDefaultAfter = 2;
		rig.trampoline.runLoop(1);
		const std::vector<std::string> expected = {"hook", "run 16", "hook", "run 17", "run 18", "run 19",
												   "run 20", "run 21", "run 22", "run 23"};
		EXPECT_EQ(rig.probe.events, expected);
	}
	{
		SCOPED_TRACE("a block that sets another hook: called before the very next block");
		Rig rig;
		rig.dueIn(1000);
		rig.probe.at = 0x12;
		rig.probe.action = Probe::Action::ServiceHook;
		rig.trampoline.runLoop(1);
		const std::vector<std::string> expected = {"run 16", "run 17", "run 18", "hook", "run 19", "hook", "run 20",
												   "hook", "run 21", "hook", "run 22", "hook", "run 23"};
		EXPECT_EQ(rig.probe.events, expected);
	}
	{
		SCOPED_TRACE("a block that jumps: the next block is that of the new PC");
		Rig rig;
		rig.dueIn(1000);
		rig.probe.at = 0x11;
		rig.probe.action = Probe::Action::JumpTo100;
		rig.trampoline.runLoop(1);
		const std::vector<std::string> expected = {"run 16", "run 17", "run 256", "run 257", "run 258", "run 259",
												   "run 260", "run 261"};
		EXPECT_EQ(rig.probe.events, expected);
		EXPECT_EQ(rig.dsp.regs().pc, 0x106u);
	}
	{
		SCOPED_TRACE("a block that publishes another table: the next block comes from it");
		Rig rig;
		rig.dueIn(1000);
		std::vector<DspRunFunc> other(MemSize, &otherRun);
		rig.probe.at = 0x15;
		rig.probe.action = Probe::Action::OtherTable;
		rig.probe.otherTable = &other;
		rig.trampoline.runLoop(1);
		const std::vector<std::string> expected = {"run 16", "run 17", "run 18", "run 19", "run 20", "run 21",
												   "other 22", "other 23"};
		EXPECT_EQ(rig.probe.events, expected);
	}
}

TEST(JitTrampoline, pcPastTheTableRunsTheDspsFunctionForIt)
{
	{
		SCOPED_TRACE("the test's function");
		Rig rig;
		rig.dueIn(1000);
		rig.dsp.setRunFuncTable(rig.table.data(), 0x12);
		rig.dsp.setBeyondTableFunc(+[](DSP* dsp) {
			g_probe->events.push_back("beyond " + std::to_string(dsp->regs().pc));
			dsp->regs().pc = 0x10;
		});
		rig.trampoline.runLoop(1);
		const std::vector<std::string> expected = {"run 16", "run 17", "beyond 18", "run 16", "run 17", "beyond 18",
												   "run 16", "run 17"};
		EXPECT_EQ(rig.probe.events, expected);
	}
	{
		SCOPED_TRACE("by default, one instruction on the interpreter (P holds NOPs)");
		Rig rig;
		rig.dueIn(1000);
		rig.dsp.setRunFuncTable(nullptr, MemSize);
		const uint64_t start = rig.dsp.regs().instructions;
		rig.trampoline.runLoop(1);
		EXPECT_TRUE(rig.probe.events.empty());
		EXPECT_EQ(rig.dsp.regs().pc, 0x18u);
		EXPECT_EQ(rig.dsp.regs().instructions - start, 8u);
	}
}

TEST(JitTrampoline, runOneRunsTheGivenFunctionWithTheRegisterFileAndAddress)
{
	Rig rig;
	rig.dsp.regs().pc = 0x345;
	rig.trampoline.runOne(&rig.dsp.regs(), 0x345, &stepRun);
	EXPECT_EQ(rig.probe.events, std::vector<std::string>{"run 837"});
	EXPECT_TRUE(rig.probe.argumentsRight);
	EXPECT_EQ(rig.dsp.regs().pc, 0x346u);
	EXPECT_EQ(rig.trampoline.nesting, 0);
	EXPECT_TRUE(rig.periph.servedAt.empty());   // no hook, however due
}

// Code released while compiled code runs stays allocated until the last
// entry into compiled code has returned.
TEST(JitTrampoline, codeReleasedWhileCodeRunsIsFreedWhenNestingReturnsToZero)
{
	Rig rig;
	rig.dueIn(1000);
	auto used = [&] { return rig.blockCode.allocator()->statistics().usedSize(); };
	const size_t empty = used();
	const auto block = reinterpret_cast<DspRunFunc>(addReturnCode(rig.blockCode));
	const size_t holding = used();
	ASSERT_GT(holding, empty);

	size_t usedWhileRunning = 0;
	int32_t nestingWhileRunning = 0;
	size_t retiredInner = 0, usedAfterInner = 0;
	rig.probe.at = 0x12;
	rig.probe.action = Probe::Action::ReleaseCode;
	rig.probe.release = [&] {
		// a block dropping its own code, from inside the batch and from
		// inside a run-one entry nested in it
		rig.trampoline.runOne(&rig.dsp.regs(), rig.dsp.regs().pc, +[](DspRegs*, unsigned int) noexcept {});
		nestingWhileRunning = rig.trampoline.nesting;
		rig.trampoline.releaseCode(block);
		usedWhileRunning = used();
		rig.trampoline.runOne(&rig.dsp.regs(), rig.dsp.regs().pc, +[](DspRegs*, unsigned int) noexcept {});
		retiredInner = rig.trampoline.retired.size();
		usedAfterInner = used();
	};
	rig.trampoline.runLoop(1);
	EXPECT_EQ(nestingWhileRunning, 1);
	EXPECT_EQ(usedWhileRunning, holding);
	EXPECT_EQ(retiredInner, 1u);        // a nested entry returning to 1 frees nothing
	EXPECT_EQ(usedAfterInner, holding);
	EXPECT_TRUE(rig.trampoline.retired.empty());
	EXPECT_EQ(used(), empty);
	EXPECT_EQ(rig.trampoline.nesting, 0);

	// with nothing running, released code is freed at once
	const auto other = reinterpret_cast<DspRunFunc>(addReturnCode(rig.blockCode));
	ASSERT_GT(used(), empty);
	rig.trampoline.releaseCode(other);
	EXPECT_TRUE(rig.trampoline.retired.empty());
	EXPECT_EQ(used(), empty);
}

TEST(JitTrampoline, errorHandlerNamesTheBlockBeingCompiled)
{
	LogCapture log;
	AsmJitErrorHandler handler;
	handler.handleError(asmjit::kErrorInvalidLabel, "Invalid label", nullptr);
	AsmJitErrorHandler::Block block;
	block.pcFirst = 0x1234;
	block.memSize = 26;
	block.disasm = "move x0,a";
	handler.block = &block;
	handler.handleError(asmjit::kErrorInvalidLabel, "Invalid label", nullptr);
	const std::string code = std::to_string(asmjit::kErrorInvalidLabel);
	const std::vector<std::string> expected = {
		"handleError@18: Error: " + code + " - Invalid label",
		"handleError@14: Error: " + code + " - Invalid label, block at PC 001234, P mem size 1a, disasm = move x0,a",
	};
	EXPECT_EQ(log.lines, expected);
	EXPECT_EQ(handler.errors, 2u);
}

TEST(JitTrampoline, codeHolderReportsAssemblerErrorsThroughTheHandler)
{
	Rig rig;
	LogCapture log;
	asmjit::CodeHolder code;
	rig.trampoline.initCodeHolder(code);
	EXPECT_EQ(code.baseAddress(), asmjit::Globals::kNoBaseAddress);
	EXPECT_EQ(code.logger(), nullptr);      // diagnostics off
#if defined(__aarch64__)
	asmjit::a64::Assembler as(&code);
#else
	asmjit::x86::Assembler as(&code);
#endif
	EXPECT_NE(as.bind(asmjit::Label(12345)), asmjit::kErrorOk);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].rfind("handleError@18: Error: " + std::to_string(asmjit::kErrorInvalidLabel) + " - ", 0), 0u)
		<< log.lines[0];
}

TEST(JitTrampoline, loggerWritesOneLinePerCallWithoutItsLineEnd)
{
	{
		LogCapture log;
		AsmJitLogger logger;
		logger.log("mov x0, x1\n");
		logger.log("ret\n\n");
		logger.log("b label", 1);
		const std::vector<std::string> expected = {"_log@30: mov x0, x1", "_log@30: ret\n", "_log@30: b"};
		EXPECT_EQ(log.lines, expected);
	}
	{
		SCOPED_TRACE("diagnostics on: the generated functions are listed");
		LogCapture log;
		CountingPeripherals periph;
		Memory mem(MemSize);
		DSP dsp(mem, &periph, nullptr);
		asmjit::JitRuntime blockCode;
		JitTrampoline trampoline(dsp, blockCode, true);
		trampoline.generateExecOneFunc();
		EXPECT_TRUE(trampoline.execOne);
		ASSERT_FALSE(log.lines.empty());
		for (const std::string& line : log.lines)
		{
			EXPECT_EQ(line.rfind("_log@30: ", 0), 0u) << line;
			EXPECT_NE(line.back(), '\n') << line;
		}
	}
}
}
