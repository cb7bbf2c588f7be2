// The AArch64 instruction list the DSP blocks are written into, and the
// optimizer on lists written through it, checked by what they assemble to
// (AsmJit assembles AArch64 on any host). Where the host is AArch64, the
// helpers' results are run too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <asmjit/arm.h>

#include "dsp56300/jit/a64_mem.h"
#include "dsp56300/jit/jit_emitter.h"
#include "dsp56300/jit/jit_optimizer.h"
#include "a64_listing.h"

using namespace asmjit;
using namespace asmjit::a64;
using asmjit::arm::ptr;
using dsp56k::JitEmitter;
using dsp56k::JitOptimizer;
using CC = asmjit::arm::CondCode;

namespace
{
	using Writer = std::function<void(JitEmitter&)>;
	using Listing = std::vector<std::string>;

	class Errors : public ErrorHandler
	{
	public:
		void handleError(Error err, const char* message, BaseEmitter*) override
		{
			errors.push_back(std::to_string(err) + ": " + message);
		}
		std::vector<std::string> errors;
	};

	struct Assembled
	{
		Listing lines;	// instructions and labels as the assembler logged them
		std::vector<std::string> errors;
		uint32_t changes = 0;
		// whether each instruction writes the host flags (as the optimizer
		// sees it: the tables leave some flag writers out)
		std::vector<bool> writesFlags;
	};

	Assembled assemble(const Writer& w, bool optimize = false)
	{
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		Errors errors;
		code.setErrorHandler(&errors);
		StringLogger log;
		code.setLogger(&log);
		JitEmitter e(&code);
		w(e);
		Assembled a;
		if (optimize)
			a.changes = JitOptimizer(e).optimize();
		for (const BaseNode* n = e.firstNode(); n; n = n->next())
			if (n->isInst())
			{
				const InstNode* inst = n->as<InstNode>();
				InstRWInfo info;
				a.writesFlags.push_back(
					InstAPI::queryRWInfo(Arch::kAArch64, inst->baseInst(), inst->operands(), inst->opCount(), &info) != kErrorOk ||
					JitOptimizer::writesFlags(inst, info));
			}
		e.finalize();
		a.lines = a64listing::instructions(log.data());
		a.errors = errors.errors;
		return a;
	}

	std::string joined(const Listing& l)
	{
		std::string s;
		for (const auto& line : l)
			s += line + "\n";
		return s;
	}

	uint32_t nodeCount(const JitEmitter& e)
	{
		uint32_t n = 0;
		for (const BaseNode* node = e.firstNode(); node; node = node->next())
			++n;
		return n;
	}
}

TEST(DspCompilerEmitter, HelpersWriteTheirSequencesAndOnlyTheTestsTouchTheFlags)
{
	struct Case
	{
		const char* name;
		Writer write;
		Listing expect;
		bool flags;	// the sequence writes the host flags
	};
	const std::vector<Case> cases = {
		{"lea_ 4095: one add", [](JitEmitter& e) { e.lea_(x1, x2, 4095); }, {"add x1, x2, 4095"}, false},
		{"lea_ 0: still one add", [](JitEmitter& e) { e.lea_(x1, x2, 0); }, {"add x1, x2, 0"}, false},
		{"lea_ 4096: one add, shifted", [](JitEmitter& e) { e.lea_(x1, x2, 4096); }, {"add x1, x2, 4096"}, false},
		{"lea_ 0xFFF000: one add, shifted", [](JitEmitter& e) { e.lea_(x1, x2, 0xFFF000); }, {"add x1, x2, 16773120"}, false},
		{"lea_ 4097: mov and add", [](JitEmitter& e) { e.lea_(x1, x2, 4097); }, {"mov x1, 4097", "add x1, x1, x2"}, false},
		{"lea_ 2^24: mov and add", [](JitEmitter& e) { e.lea_(x1, x2, 1 << 24); }, {"mov x1, 16777216", "add x1, x1, x2"}, false},
		{"lea_ -1: one sub", [](JitEmitter& e) { e.lea_(x1, x2, -1); }, {"sub x1, x2, 1"}, false},
		{"lea_ -4096: one sub, shifted", [](JitEmitter& e) { e.lea_(x1, x2, -4096); }, {"sub x1, x2, 4096"}, false},
		{"lea_ -4097: the mov sign-extended", [](JitEmitter& e) { e.lea_(x1, x2, -4097); }, {"mov x1, -4097", "add x1, x1, x2"}, false},
		{"lea_ of a pointer: the distance from its base",
			[](JitEmitter& e) {
				static uint8_t object[0x2000];
				e.lea_(x3, x20, &object[0x1008], &object[8]);
			},
			{"add x3, x20, 4096"}, false},
		{"bsr: clz, neg, add 31", [](JitEmitter& e) { e.bsr(x3, w4); }, {"clz w3, w4", "neg x3, x3", "add x3, x3, 31"}, false},
		{"clr of a W view: wzr", [](JitEmitter& e) { e.clr(w5); }, {"mov w5, wzr"}, false},
		{"clr of an X view: xzr", [](JitEmitter& e) { e.clr(x5); }, {"mov x5, xzr"}, false},
		{"bitTest 31: the W view", [](JitEmitter& e) { e.bitTest(x1, 31); }, {"tst w1, 2147483648"}, true},
		{"bitTest 32: the X view", [](JitEmitter& e) { e.bitTest(w1, 32); }, {"tst x1, 4294967296"}, true},
		{"test_ of a register", [](JitEmitter& e) { e.test_(w1); }, {"tst w1, w1"}, true},
		{"test_ with a mask", [](JitEmitter& e) { e.test_(x2, Imm(0xFF)); }, {"tst x2, 255"}, true},
		{"cmov: csel keeping d", [](JitEmitter& e) { e.cmov(CC::kEQ, x1, x2); }, {"csel x1, x2, x1, 2"}, false},
		{"two-operand arithmetic",
			[](JitEmitter& e) {
				e.add(x1, x2);
				e.add(w1, Imm(7));
				e.sub(x1, x2);
				e.sub(w1, Imm(7));
				e.inc(w1);
				e.dec(x1);
				e.neg(x3);
			},
			{"add x1, x1, x2", "add w1, w1, 7", "sub x1, x1, x2", "sub w1, w1, 7", "add w1, w1, 1", "sub x1, x1, 1", "neg x3, x3"}, false},
		{"two-operand logic and shifts",
			[](JitEmitter& e) {
				e.and_(w1, w2);
				e.and_(x1, Imm(0xFF));
				e.or_(w1, w2);
				e.or_(w1, Imm(0xF0));
				e.xor_(x1, x2);
				e.shl(x1, x2);
				e.shl(x1, Imm(3));
				e.sal(w1, Imm(4));
				e.shr(w1, w2);
				e.shr(x1, Imm(5));
				e.sar(w1, Imm(8));
			},
			{"and w1, w1, w2", "and x1, x1, 255", "orr w1, w1, w2", "orr w1, w1, 240", "eor x1, x1, x2", "lsl x1, x1, x2", "lsl x1, x1, 3",
			 "lsl w1, w1, 4", "lsr w1, w1, w2", "lsr x1, x1, 5", "asr w1, w1, 8"},
			false},
		{"call through x30, ret",
			[](JitEmitter& e) {
				e.call(reinterpret_cast<const void*>(uintptr_t(0x123456789ABCull)));
				e.ret();
			},
			{"mov x30, 20015998343868", "blr x30", "ret x30"}, false},
		{"push and pop: one 16-byte slot each",
			[](JitEmitter& e) {
				e.push(x3);
				e.pop(x4);
			},
			{"str x3, [sp, -16]!", "ldr x4, [sp], 16"}, false},
		{"mov and move with memory: stores and loads at the register's width",
			[](JitEmitter& e) {
				e.mov(ptr(x20, 16), w3);
				e.mov(x3, ptr(x20, 24));
				e.move(w4, ptr(x20, 8));
				e.mov(x5, 77);	// a number is still an immediate
			},
			{"str w3, [x20, 16]", "ldr x3, [x20, 24]", "ldr w4, [x20, 8]", "mov x5, 77"}, false},
		{"movd and movq between general and vector registers",
			[](JitEmitter& e) {
				e.movd(v1, x2);
				e.movd(x2, v1);
				e.movq(v1, w2);
				e.movq(w2, v1);
			},
			{"fmov s1, w2", "fmov w2, s1", "fmov d1, x2", "fmov x2, d1"}, false},
		{"movd and movq with memory",
			[](JitEmitter& e) {
				e.movd(v1, ptr(x20, 8));
				e.movd(ptr(x20, 8), v1);
				e.movq(v1, ptr(x20, 16));
				e.movq(ptr(x20, 16), v1);
			},
			{"ldr s1, [x20, 8]", "str s1, [x20, 8]", "ldr d1, [x20, 16]", "str d1, [x20, 16]"}, false},
		{"vector copies: the low half or the whole register",
			[](JitEmitter& e) {
				e.movq(v1, v2);
				e.movdqa(v3, v4);
			},
			{"fmov d1, d2", "mov v3.16b, v4.16b"}, false},
		{"jumps",
			[](JitEmitter& e) {
				const Label l = e.newLabel();
				e.jmp(l);
				e.jz(l);
				e.jnz(l);
				e.jle(l);
				e.jge(l);
				e.jg(l);
				e.jb(l);
				e.bind(l);
			},
			{"b L0", "b.eq L0", "b.ne L0", "b.le L0", "b.ge L0", "b.gt L0", "b.cc L0", "L0:"}, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		const Assembled a = assemble(c.write);
		EXPECT_TRUE(a.errors.empty()) << a.errors.front();
		EXPECT_EQ(joined(a.lines), joined(c.expect));
		for (const bool f : a.writesFlags)
			EXPECT_EQ(f, c.flags);
	}
}

TEST(DspCompilerEmitter, LeaThatWouldNeedASecondRegisterWritesNothing)
{
	CodeHolder code;
	code.init(Environment(Arch::kAArch64));
	JitEmitter e(&code);
	e.nop();
	const uint32_t before = nodeCount(e);
	for (const int32_t offset : {4097, -4097, 1 << 24, 0x123457})
	{
		EXPECT_FALSE(e.lea_(x5, x5, offset)) << offset;
		EXPECT_EQ(nodeCount(e), before) << offset;
	}
	// an encodable offset into the same register is one add or sub
	EXPECT_TRUE(e.lea_(x5, x5, 8));
	EXPECT_TRUE(e.lea_(x5, x5, -8));
	EXPECT_EQ(nodeCount(e), before + 2);
}

TEST(DspCompilerEmitter, OptimizerOnListsWrittenThroughTheEmitter)
{
	struct Case
	{
		const char* name;
		Writer write;
		Listing expect;	// the list after optimizing
	};
	const std::vector<Case> cases = {
		{"a constant folds into the add; the first mov dies when overwritten before anything reads it",
			[](JitEmitter& e) {
				e.mov(w1, 5);
				e.add(w2, w1, 3);
				e.mov(w1, 9);
				e.ret();
			},
			{"mov w2, 8", "mov w1, 9", "ret x30"}},
		{"a branch between keeps the first mov: everything counts as live there",
			[](JitEmitter& e) {
				const Label l = e.newLabel();
				e.mov(w1, 5);
				e.add(w2, w1, 3);
				e.cbz(x0, l);
				e.mov(w1, 9);
				e.bind(l);
				e.ret();
			},
			{"mov w1, 5", "mov w2, 8", "cbz x0, L0", "mov w1, 9", "L0:", "ret x30"}},
		{"a value changed on the fall-through path is unknown at the branch's label",
			[](JitEmitter& e) {
				const Label l = e.newLabel();
				e.mov(w1, 5);
				e.cbz(x0, l);
				e.mov(w1, 7);
				e.bind(l);
				e.add(w2, w1, 1);
				e.ret();
			},
			{"mov w1, 5", "cbz x0, L0", "mov w1, 7", "L0:", "add w2, w1, 1", "ret x30"}},
		{"after ret nothing is known",
			[](JitEmitter& e) {
				const Label l = e.newLabel();
				e.mov(w1, 5);
				e.ret();
				e.bind(l);
				e.add(w2, w1, 1);
				e.ret();
			},
			{"mov w1, 5", "ret x30", "L0:", "add w2, w1, 1", "ret x30"}},
		{"after br nothing is known",
			[](JitEmitter& e) {
				e.mov(w1, 5);
				e.br(x9);
				e.add(w2, w1, 1);
				e.ret();
			},
			{"mov w1, 5", "br x9", "add w2, w1, 1", "ret x30"}},
		{"a loop head reached again from below knows nothing",
			[](JitEmitter& e) {
				const Label head = e.newLabel();
				e.mov(w1, 5);
				e.bind(head);
				e.add(w2, w1, 1);
				e.mov(w1, 7);
				e.cbnz(x0, head);
				e.ret();
			},
			{"mov w1, 5", "L0:", "add w2, w1, 1", "mov w1, 7", "cbnz x0, L0", "ret x30"}},
		{"a copy into a vector register read back into the same register is dropped",
			[](JitEmitter& e) {
				e.movq(v3, x5);
				e.add(x6, x7, 1);
				e.movq(x5, v3);
				e.ret();
			},
			{"fmov d3, x5", "add x6, x7, 1", "ret x30"}},
		{"read back into another register it becomes a register move",
			[](JitEmitter& e) {
				e.movq(v3, x5);
				e.movq(x7, v3);
				e.ret();
			},
			{"fmov d3, x5", "mov x7, x5", "ret x30"}},
		{"a 32-bit copy comes back as a 32-bit move",
			[](JitEmitter& e) {
				e.movq(v3, x5);
				e.movd(x7, v3);
				e.ret();
			},
			{"fmov d3, x5", "mov w7, w5", "ret x30"}},
		{"the source register mentioned in between: the reload stays",
			[](JitEmitter& e) {
				e.movq(v3, x5);
				e.mov(ptr(x20), x5);
				e.movq(x5, v3);
				e.ret();
			},
			{"fmov d3, x5", "str x5, [x20]", "fmov x5, d3", "ret x30"}},
		{"a cmp whose flags nobody reads stays",
			[](JitEmitter& e) {
				e.cmp(w2, w3);
				e.ret();
			},
			{"cmp w2, w3", "ret x30"}},
		{"a load whose result is overwritten stays: it has a memory operand",
			[](JitEmitter& e) {
				e.mov(w1, ptr(x2));
				e.mov(w1, 3);
				e.ret();
			},
			{"ldr w1, [x2]", "mov w1, 3", "ret x30"}},
		{"asr of a 32-bit value fills from bit 31, and the register holds no bit above 31",
			[](JitEmitter& e) {
				e.mov(w2, Imm(0x80000000u));
				e.asr(w1, w2, 8);
				e.add(x4, x1, 0);
				e.ret();
			},
			{"mov w2, 2147483648", "mov w1, 4286578688", "mov x4, 4286578688", "ret x30"}},
		{"a flag-setting add is not folded while its flags are read",
			[](JitEmitter& e) {
				e.mov(w1, 5);
				e.adds(w2, w1, 3);
				e.cset(w3, CC::kEQ);
				e.ret();
			},
			{"mov w1, 5", "adds w2, w1, 3", "cset w3, 2", "ret x30"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		const Assembled a = assemble(c.write, true);
		EXPECT_TRUE(a.errors.empty()) << a.errors.front();
		EXPECT_EQ(joined(a.lines), joined(c.expect));
	}
}

TEST(DspCompilerEmitter, JumpsToMoreLabelsThanThePendingListHoldsKeepTheirStates)
{
	// Each label is reached by a jump (w1 = 5) and by falling through
	// (w1 = 7): the add after it must not be folded, whichever label it
	// follows, however many are pending when the jumps are met.
	for (const uint32_t labels : {1u, 31u, 32u, 33u, 40u})
	{
		SCOPED_TRACE(labels);
		const Assembled a = assemble(
			[labels](JitEmitter& e) {
				std::vector<Label> targets;
				for (uint32_t i = 0; i < labels; ++i)
					targets.push_back(e.newLabel());
				e.mov(w1, 5);
				for (const Label& l : targets)
					e.cbz(x0, l);
				e.mov(w1, 7);
				// the last jump's label first, after it the others
				for (uint32_t i = labels; i-- > 0;)
				{
					e.bind(targets[i]);
					e.add(w2, w1, 1);
					e.str(w2, ptr(x20, int32_t(4 * i)));
					e.mov(w1, 7);
				}
				e.ret();
			},
			true);
		EXPECT_TRUE(a.errors.empty());
		uint32_t adds = 0;
		for (const auto& line : a.lines)
			adds += line == "add w2, w1, 1";
		EXPECT_EQ(adds, labels);
	}
}

// The distances from a base register that generated code takes as one
// load or store: -256 to 255 at every width, and for words and double words
// the multiples of the width up to 4095 of them. Each one taken assembles
// as a single instruction, loads and stores alike.
TEST(DspCompilerEmitter, FieldsWithinReachOfTheirBaseAssembleAsOneAccess)
{
	using dsp56k::jit::aarch64::Jitmem;
	struct Case
	{
		int64_t d;
		uint32_t size;
		bool reachable;
	};
	const std::vector<Case> cases = {
		{255, 1, true}, {255, 4, true}, {255, 8, true}, {256, 1, false}, {256, 4, true}, {256, 8, true},
		{16380, 4, true}, {16384, 4, false}, {16382, 4, false}, {32760, 8, true}, {32768, 8, false},
		{32764, 8, false}, {-256, 4, true}, {-256, 1, true}, {-257, 4, false}, {-257, 8, false},
		{0, 1, true}, {int64_t(1) << 31, 4, false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(Jitmem::reachable(c.d, c.size), c.reachable) << c.d << " at " << c.size << " bytes";
		if (!c.reachable)
			continue;
		const Assembled a = assemble([&](JitEmitter& e) {
			const arm::Mem m = ptr(x20, int32_t(c.d));
			if (c.size == 1)
			{
				e.ldrb(w1, m);
				e.strb(w1, m);
			}
			else if (c.size == 4)
			{
				e.ldr(w1, m);
				e.str(w1, m);
			}
			else
			{
				e.ldr(x1, m);
				e.str(x1, m);
			}
		});
		EXPECT_TRUE(a.errors.empty()) << c.d << " at " << c.size << " bytes";
		EXPECT_EQ(a.lines.size(), 2u) << c.d << " at " << c.size << " bytes";
	}
	// addresses 2^31 apart have no offset that fits
	const char* far = reinterpret_cast<const char*>(uintptr_t(1) << 32);
	EXPECT_EQ(Jitmem::pointerOffset(far + (int64_t(1) << 31), far), 0);
	EXPECT_EQ(Jitmem::pointerOffset(far + 0x1000, far), 0x1000);
}

#if defined(__aarch64__)
TEST(DspCompilerEmitter, HelperResultsWhenRun)
{
	// uint64_t f(uint64_t x): the helper's result for x, as the host computes it.
	struct Case
	{
		const char* name;
		Writer write;
		std::vector<std::pair<uint64_t, uint64_t>> inOut;
	};
	const std::vector<Case> cases = {
		{"bsr: the highest set bit, -1 for none",
			[](JitEmitter& e) { e.bsr(x0, w0); },
			{{0, ~uint64_t(0)}, {1, 0}, {2, 1}, {0x80000000ull, 31}, {0x180000000ull, 31}}},
		{"clr of a W view clears the whole register",
			[](JitEmitter& e) {
				e.mov(x0, -1);
				e.clr(w0);
			},
			{{0, 0}, {5, 0}}},
		{"inc, dec, neg, add and sub leave the flags a tst set for the jz after them",
			[](JitEmitter& e) {
				const Label zero = e.newLabel();
				const Label done = e.newLabel();
				e.mov(x1, 40);
				e.test_(x0);
				e.inc(x1);
				e.dec(x1);
				e.neg(x1);
				e.add(x1, Imm(3));
				e.sub(x1, Imm(1));
				e.jz(zero);
				e.mov(x0, 1);
				e.jmp(done);
				e.bind(zero);
				e.mov(x0, 2);
				e.bind(done);
			},
			{{0, 2}, {9, 1}}},
		{"bitTest at bit 31 and bit 32",
			[](JitEmitter& e) {
				e.mov(x1, 0);
				e.bitTest(x0, 31);
				e.cset(w2, CC::kNE);
				e.bitTest(x0, 32);
				e.cset(w3, CC::kNE);
				e.add(x0, x2, x3, arm::lsl(1));
			},
			{{0, 0}, {0x80000000ull, 1}, {0x100000000ull, 2}, {0x180000000ull, 3}}},
		{"lea_ of a negative distance",
			[](JitEmitter& e) {
				e.mov(x1, x0);
				e.lea_(x0, x1, -4097);
			},
			{{10000, 10000 - 4097}}},
	};
	JitRuntime rt;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		CodeHolder code;
		code.init(rt.environment());
		JitEmitter e(&code);
		c.write(e);
		e.ret();
		ASSERT_EQ(e.finalize(), kErrorOk);
		uint64_t (*fn)(uint64_t) = nullptr;
		ASSERT_EQ(rt.add(&fn, &code), kErrorOk);
		for (const auto& [in, out] : c.inOut)
			EXPECT_EQ(fn(in), out) << in;
		rt.release(fn);
	}
}
#endif

#if defined(__aarch64__)
#include "dsp56300/jit/a64_dsp_value.h"

namespace
{
	// A pool register's field in the register file, as the listings name it.
	std::string fieldAt(dsp56k::PoolReg r)
	{
		const int32_t o = dsp56k::JitDspRegPool::fieldOffset(r);
		return o ? "[x20, " + std::to_string(o) + "]" : std::string("[x20]");
	}

	// A script run in a block writer of its own, and the code it must write
	// there without failing the block.
	struct WriterCase
	{
		const char* name;
		std::function<void(dsp56k::jit::aarch64::BlockEmitter&)> script;
		Listing expected;
	};

	void expectWriterCases(const std::vector<WriterCase>& cases)
	{
		dsp56k::DspRegs regs{};
		dsp56k::Memory mem(0x1000);
		for (const WriterCase& c : cases)
		{
			SCOPED_TRACE(c.name);
			bool failed = true;
			const Assembled a = assemble([&](JitEmitter& as) {
				dsp56k::jit::aarch64::BlockEmitter e(as, regs, mem);
				c.script(e);
				failed = e.failed;
			});
			EXPECT_TRUE(a.errors.empty()) << joined(a.lines);
			EXPECT_FALSE(failed);
			EXPECT_EQ(joined(a.lines), joined(c.expected));
		}
	}
}

// The generators' operand: what each kind of value turns into and the code
// it writes for it, in a block writer on a list of its own.
TEST(DspCompilerEmitter, ValuesOfGeneratedCode)
{
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::DspValue;
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	size_t before = 0, afterFirst = 0, afterSecond = 0;
	const Assembled a = assemble([&](JitEmitter& as) {
		BlockEmitter e(as, regs, mem);
		auto count = [&] { return nodeCount(as); };

		// an immediate becomes a register when an instruction needs one, once
		DspValue imm(e, 0x123456, DspValue::Immediate24);
		EXPECT_FALSE(imm.hasReg());
		before = count();
		const GpW r = dsp56k::jit::aarch64::r32(imm);
		afterFirst = count();
		EXPECT_EQ(imm.getType(), DspValue::Temp24);
		EXPECT_EQ(dsp56k::jit::aarch64::r32(imm).id(), r.id());
		afterSecond = count();

		// copies: 0 cleared, into its own register nothing
		const DspValue zero(e, 0, DspValue::Immediate24);
		size_t n = count();
		zero.copyTo(x5);
		EXPECT_EQ(count(), n + 1);
		n = count();
		imm.copyTo(imm.get());
		EXPECT_EQ(count(), n);

		// views follow the bit count
		DspValue t(e, true);
		t.temp(DspValue::Temp48);
		EXPECT_TRUE(t.get().isGpX());
		t.temp(DspValue::Temp24);
		EXPECT_TRUE(t.get().isGpW());
		DspValue wide(e, uint64_t(0x123456789ABCull), DspValue::Immediate48);
		wide.immToTemp();
		EXPECT_EQ(wide.getType(), DspValue::Temp48);
		EXPECT_TRUE(wide.get().isGpX());

		// a DSP register of the pool, its width from the register
		DspValue acc(e, dsp56k::jit::P_A, true, false);
		const uint32_t held = e.reg(dsp56k::jit::P_A).id();
		EXPECT_EQ(acc.getType(), DspValue::DspReg56);
		EXPECT_TRUE(acc.isDspReg(dsp56k::jit::P_A));
		EXPECT_EQ(acc.get().id(), held);
		EXPECT_TRUE(acc.get().isGpX());
		// a copy into a temporary, the DSP register let go
		n = count();
		acc.toTemp();
		EXPECT_EQ(count(), n + 1);
		EXPECT_EQ(acc.getType(), DspValue::Temp56);
		EXPECT_FALSE(acc.isDspReg(dsp56k::jit::P_A));
		EXPECT_NE(acc.get().id(), held);
		const DspValue sr(e, dsp56k::jit::P_SR, true, false);
		EXPECT_EQ(sr.getType(), DspValue::DspReg24);
		EXPECT_TRUE(sr.get().isGpW());

		// moved: the target holds it, the source nothing
		DspValue moved(std::move(wide));
		EXPECT_EQ(moved.getType(), DspValue::Temp48);
		EXPECT_FALSE(wide.hasReg());
	});
	EXPECT_TRUE(a.errors.empty()) << joined(a.lines);
	EXPECT_GT(afterFirst, before);
	EXPECT_EQ(afterSecond, afterFirst);

	// constants widened while compiling
	EXPECT_EQ(DspValue::immediateTo56(0x800000), 0xFF80000000000000ull);
	EXPECT_EQ(DspValue::immediateTo56(0x7FFFFF), 0x007FFFFF00000000ull);
	struct Widen
	{
		bool isSigned;
		int64_t result;
	};
	for (const Widen& c : {Widen{true, 0x120000}, Widen{false, 0x12}})
	{
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		DspValue v(e, 0x12, DspValue::Immediate8);
		if (c.isSigned)
			v.convertSigned8To24();
		else
			v.convertUnsigned8To24();
		EXPECT_EQ(v.imm(), c.result) << c.isSigned;
		EXPECT_EQ(v.getType(), DspValue::Immediate24) << c.isSigned;
		EXPECT_EQ(v.getBitCount(), 24u) << c.isSigned;
	}
	EXPECT_EQ(DspValue::getBitCount(DspValue::Memory), 24u);
	EXPECT_EQ(DspValue::getBitCount(DspValue::Type(13)), 0u);
	EXPECT_EQ(DspValue::immTypeToTempType(DspValue::Immediate48), DspValue::Temp48);
	EXPECT_EQ(DspValue::immTypeToTempType(DspValue::DspReg24), DspValue::Invalid);
}
#endif

#if defined(__aarch64__)
// The register access of the generators (JitDspRegs), the pool's and the
// pairs' values, checked by the code they write in a block writer of their
// own: X read whole with a newer half merged in, the data ALU's writes into
// an accumulator or, beside a move that uses it, into its locked shadow,
// and the values the pool and the pairs hand out and take.
TEST(DspCompilerEmitter, RegisterAccessWritesTheCodeOfEachCase)
{
	using namespace dsp56k;
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::DspValue;
	using dsp56k::jit::aarch64::RegScratch;
	using dsp56k::jit::aarch64::poolP;
	using Case = WriterCase;
	const std::vector<Case> cases = {
		{"X0 written, X read whole: loaded, X0 merged in, copied; X0 stored into its bits at the end",
			[](BlockEmitter& e) {
				e.as.mov(e.dspPool().get(DspX0, false, true).w(), 1);
				e.dspRegs.getXY(x9, 0);
				EXPECT_TRUE(e.dspPool().isWritten(DspX0));
				e.dspPool().releaseAll();
			},
			{"mov w1, 1", "ldr x2, " + fieldAt(DspX), "bfi x2, x1, 0, 24", "mov x9, x2",
				"ldr x10, " + fieldAt(DspX), "bfi x10, x1, 0, 24", "str x10, " + fieldAt(DspX)}},
		{"Y1 written, Y read whole: Y1 merged into bits 24 to 47",
			[](BlockEmitter& e) {
				e.as.mov(e.dspPool().get(DspY1, false, true).w(), 2);
				e.dspRegs.getXY(x9, 1);
				e.dspPool().discard(DspY1);
				e.dspPool().releaseAll();
			},
			{"mov w1, 2", "ldr x2, " + fieldAt(DspY), "bfi x2, x1, 24, 24", "mov x9, x2"}},
		{"setALU outside a parallel instruction: the value copied into A as it is, masked, A stored",
			[](BlockEmitter& e) {
				DspValue v(e, uint64_t(0x0012345600000080ull), DspValue::Immediate56);
				const GpX h = e.dspRegs.setALU(0, v, true);
				EXPECT_EQ(h.id(), 1u);
				EXPECT_TRUE(e.dspPool().isWritten(DspA));
				EXPECT_FALSE(e.dspPool().isLocked(DspA));
				e.dspPool().releaseAll();
			},
			{"ldr x1, [L0]", "and x1, x1, -256", "str x1, " + fieldAt(DspA)}},
		{"setALU of a 24-bit value copies its 32 bits, no widening",
			[](BlockEmitter& e) {
				DspValue v(e, 0x800000, DspValue::Immediate24);
				e.dspRegs.setALU(1, v);
				e.dspPool().releaseAll();
			},
			{"movz w1, 128, 16", "str x1, " + fieldAt(DspB)}},
		{"setALU beside a move that reads A: the shadow written and locked, A read as it was, moved over at the end",
			[](BlockEmitter& e) {
				JitDspRegPool& p = e.dspPool();
				p.setIsParallelOp(true, RegisterMask(1));
				DspValue v(e, uint64_t(0x100), DspValue::Immediate56);
				e.dspRegs.setALU(0, v);
				EXPECT_TRUE(p.isLocked(DspAwrite));
				EXPECT_FALSE(p.isInUse(DspA));
				p.read(x9, DspA);
				p.parallelOpEpilog();
				EXPECT_FALSE(p.isLocked(DspAwrite));
				EXPECT_FALSE(p.isInUse(DspAwrite));
				EXPECT_TRUE(p.isWritten(DspA));
				p.setIsParallelOp(false, RegisterMask(0x3F));
				p.releaseAll();
			},
			{"movz w1, 256", "ldr x2, " + fieldAt(DspA), "mov x9, x2", "mov x2, x1", "str x2, " + fieldAt(DspA)}},
		{"setALU of B beside a move that reads A only: B itself",
			[](BlockEmitter& e) {
				JitDspRegPool& p = e.dspPool();
				p.setIsParallelOp(true, RegisterMask(7));
				DspValue v(e, uint64_t(0x100), DspValue::Immediate56);
				e.dspRegs.setALU(1, v);
				EXPECT_FALSE(p.isInUse(DspBwrite));
				EXPECT_TRUE(p.isWritten(DspB));
				p.parallelOpEpilog();
				p.setIsParallelOp(false, RegisterMask(0x3F));
				p.releaseAll();
			},
			{"movz w1, 256", "str x1, " + fieldAt(DspB)}},
		{"clrALU beside a move that writes B: the shadow cleared and locked, B stored from it",
			[](BlockEmitter& e) {
				JitDspRegPool& p = e.dspPool();
				p.setIsParallelOp(true, RegisterMask(16));
				e.dspRegs.clrALU(1);
				EXPECT_TRUE(p.isLocked(DspBwrite));
				EXPECT_FALSE(p.isInUse(DspB));
				p.parallelOpEpilog();
				p.setIsParallelOp(false, RegisterMask(0x3F));
				p.releaseAll();
			},
			{"mov x1, xzr", "mov x2, x1", "str x2, " + fieldAt(DspB)}},
		{"clrALU outside a parallel instruction: A cleared and stored",
			[](BlockEmitter& e) {
				e.dspRegs.clrALU(0);
				EXPECT_FALSE(e.dspPool().isLocked(DspA));
				e.dspPool().releaseAll();
			},
			{"mov x1, xzr", "str x1, " + fieldAt(DspA)}},
		{"the pool's value of R3: loaded once, locked while held; written back into R3 only marked written",
			[](BlockEmitter& e) {
				JitDspRegPool& p = e.dspPool();
				{
					DspValue r = p.read(DspR3);
					EXPECT_EQ(r.getType(), DspValue::DspReg24);
					EXPECT_TRUE(r.get().isGpW());
					EXPECT_TRUE(r.isPoolReg(DspR3));
					EXPECT_TRUE(p.isLocked(DspR3));
					p.write(DspR3, r);
					EXPECT_TRUE(p.isWritten(DspR3));
				}
				EXPECT_FALSE(p.isLocked(DspR3));
				p.releaseAll();
			},
			{"ldr w1, " + fieldAt(DspR3), "str w1, " + fieldAt(DspR3)}},
		{"the pool's write of a constant into LC and of R0's value into LA; PC set",
			[](BlockEmitter& e) {
				JitDspRegPool& p = e.dspPool();
				DspValue five(e, 5, DspValue::Immediate24);
				p.write(DspLC, five);
				DspValue r0 = p.read(DspR0);
				p.write(DspLA, r0);
				DspValue pc(e, 0x40, DspValue::Immediate24);
				e.dspRegs.setPC(pc);
				EXPECT_TRUE(p.isWritten(DspLA) && p.isWritten(DspLC) && p.isWritten(DspPC));
				EXPECT_FALSE(p.isWritten(DspR0));
				r0.release();
				p.releaseAll();
			},
			{"movz w1, 5", "ldr w2, " + fieldAt(DspR0), "mov w3, w2", "movz w4, 64", "str w4, " + fieldAt(DspPC),
				"str w1, " + fieldAt(DspLC), "str w3, " + fieldAt(DspLA)}},
		{"setXY0 and setXY1: both halves written, one store of both",
			[](BlockEmitter& e) {
				JitDspRegPool& p = e.dspPool();
				DspValue lo(e, 0x111111, DspValue::Immediate24), hi(e, 0x222222, DspValue::Immediate24);
				p.setXY0(1, lo);
				p.setXY1(1, hi);
				EXPECT_TRUE(p.isWritten(DspY0) && p.isWritten(DspY1));
				p.releaseAll();
			},
			{"movz w1, 4369", "movk w1, 17, 16", "movz w2, 8738", "movk w2, 34, 16",
				"lsl x10, x2, 24", "bfi x10, x1, 0, 24", "str x10, " + fieldAt(DspY)}},
		{"the pairs' values: X1 read from the register file, X0 taken for writing only and set from it",
			[](BlockEmitter& e) {
				JitRegPoolRegPair& x = e.dspPool().pair(0);
				EXPECT_EQ(&x.getBlock(), &e);
				DspValue hi = x.get1(true, false);
				EXPECT_EQ(hi.getType(), DspValue::DspReg24);
				EXPECT_TRUE(hi.isPoolReg(DspX1));
				x.set0(hi);
				EXPECT_TRUE(e.dspPool().isWritten(DspX0));
				EXPECT_FALSE(e.dspPool().isWritten(DspX1));
				DspValue lo = x.get0(false, true);
				EXPECT_TRUE(lo.isPoolReg(DspX0));
				hi.release();
				lo.release();
				e.dspPool().releaseAll();
			},
			{"ldr x1, " + fieldAt(DspX), "lsr x1, x1, 24", "mov w2, w1", "ldr x10, " + fieldAt(DspX),
				"bfi x10, x2, 0, 24", "str x10, " + fieldAt(DspX)}},
		{"getALU's value of B and the shadows' width: 56 bits in a 64-bit view",
			[](BlockEmitter& e) {
				EXPECT_EQ(&e.dspRegs.pool(), &e.dspPool());
				e.dspRegs.reset();
				EXPECT_EQ(e.dspRegs.ccrDirty(), 0u);
				{
					DspValue b = e.dspRegs.getALU(1);
					EXPECT_EQ(b.getType(), DspValue::DspReg56);
					EXPECT_TRUE(b.get().isGpX());
					EXPECT_TRUE(b.isPoolReg(DspB));
				}
				EXPECT_EQ(DspValue::getBitCount(DspAwrite), 56u);
				EXPECT_EQ(DspValue::getBitCount(poolP(DspBwrite)), 56u);
				EXPECT_EQ(DspValue::getBitCount(poolP(DspY)), 48u);
				EXPECT_EQ(DspValue::getBitCount(DspX1), 24u);
				DspValue shadow(e, DspAwrite, false, true);
				EXPECT_EQ(shadow.getType(), DspValue::DspReg56);
				EXPECT_TRUE(shadow.get().isGpX());
				e.dspPool().discard(DspAwrite);
				shadow.release();
				e.dspPool().releaseAll();
			},
			{"ldr x1, " + fieldAt(DspB)}},
		{"a value taking over the scratch claim: x0 in the type's view, the claim given back with the value",
			[](BlockEmitter& e) {
				{
					RegScratch s(e);
					DspValue v(e, std::move(s), DspValue::Temp24);
					EXPECT_FALSE(s.isAcquired());
					EXPECT_EQ(v.get().id(), 0u);
					EXPECT_TRUE(v.get().isGpW());
					EXPECT_EQ(v.getType(), DspValue::Temp24);
					EXPECT_TRUE(v.isTemp());
					e.as.mov(dsp56k::jit::aarch64::r32(v), 7);
				}
				{
					RegScratch again(e);
					EXPECT_FALSE(e.failed) << "the claim went with the value";
					DspValue w(e, std::move(again), DspValue::Temp56);
					EXPECT_TRUE(w.get().isGpX());
					DspValue moved(std::move(w));
					EXPECT_EQ(moved.get().id(), 0u);
				}
				RegScratch none(e, false);
				const DspValue empty(e, std::move(none), DspValue::Temp24);
				EXPECT_FALSE(empty.hasReg());
				RegScratch last(e);
				EXPECT_FALSE(e.failed);
			},
			{"mov w0, 7"}},
	};
	expectWriterCases(cases);
}
#endif

#if defined(__aarch64__)
#include "dsp56300/jit/a64_alu_regs.h"

// A copy of an accumulator in a temporary: loaded unless write-only,
// written back unless read-only, the temporary given back early by
// release; beside a move that reads the accumulator, the write-back goes
// to the shadow and the move still reads the value from before.
TEST(DspCompilerEmitter, AccumulatorCopiesLoadAndWriteBackAsAsked)
{
	using namespace dsp56k;
	using dsp56k::jit::aarch64::AluReg;
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::RegGP;
	using Case = WriterCase;
	const std::vector<Case> cases = {
		{"read-only copy of A: loaded, changed, not written back; A not written",
			[](BlockEmitter& e) {
				{
					AluReg a(e, 0, true);
					EXPECT_EQ(a.get().id(), 10u);
					e.as.add(a.get(), a.get(), 256);
				}
				EXPECT_FALSE(e.dspPool().isWritten(DspA));
				e.newInstruction();
				e.dspPool().releaseAll();
			},
			{"ldr x1, " + fieldAt(DspA), "mov x10, x1", "add x10, x10, 256"}},
		{"write-only copy of B: nothing loaded, written back and stored",
			[](BlockEmitter& e) {
				{
					AluReg b(e, 1, false, true);
					e.as.mov(b.get(), 0x100);
				}
				EXPECT_TRUE(e.dspPool().isWritten(DspB));
				e.newInstruction();
				e.dspPool().releaseAll();
			},
			{"mov x10, 256", "mov x1, x10", "str x1, " + fieldAt(DspB)}},
		{"copy of B: loaded, changed, written back into B's register",
			[](BlockEmitter& e) {
				{
					AluReg b(e, 1);
					e.as.lsl(b.get(), b.get(), 1);
				}
				EXPECT_TRUE(e.dspPool().isWritten(DspB));
				e.newInstruction();
				e.dspPool().releaseAll();
			},
			{"ldr x1, " + fieldAt(DspB), "mov x10, x1", "lsl x10, x10, 1", "mov x1, x10", "str x1, " + fieldAt(DspB)}},
		{"early release of a read-only copy: the temporary is the next one handed out, nothing written",
			[](BlockEmitter& e) {
				AluReg a(e, 0, true);
				const RegGP t(e);
				EXPECT_EQ(t.get().id(), 11u);
				a.release();
				const RegGP u(e);
				EXPECT_EQ(u.get().id(), 10u);
				a.release();
				e.as.mov(u.get(), t.get());
				EXPECT_FALSE(e.dspPool().isWritten(DspA));
				e.newInstruction();
				e.dspPool().releaseAll();
			},
			{"ldr x1, " + fieldAt(DspA), "mov x10, x1", "mov x10, x11"}},
		{"early release of a writable copy: written back then, not again at the end",
			[](BlockEmitter& e) {
				AluReg a(e, 0, false, true);
				e.as.mov(a.get(), 0x200);
				a.release();
				EXPECT_TRUE(e.dspPool().isWritten(DspA));
				const RegGP t(e);
				EXPECT_EQ(t.get().id(), 10u);
				e.as.mov(t.get(), 0);
				e.newInstruction();
				e.dspPool().releaseAll();
			},
			{"mov x10, 512", "mov x1, x10", "mov x10, 0", "str x1, " + fieldAt(DspA)}},
		{"beside a move that reads A: the copy written into the shadow, the move reads A from before, "
		 "a second copy sees the shadow; the shadow moved into A at the end",
			[](BlockEmitter& e) {
				JitDspRegPool& p = e.dspPool();
				p.setIsParallelOp(true, RegisterMask(7));
				{
					AluReg a(e, 0);
					e.as.add(a.get(), a.get(), 256);
				}
				EXPECT_TRUE(p.isLocked(DspAwrite));
				{
					AluReg again(e, 0, true);
					e.as.mov(x9, again.get());
				}
				p.read(x8, DspA);
				p.parallelOpEpilog();
				EXPECT_FALSE(p.isInUse(DspAwrite));
				EXPECT_TRUE(p.isWritten(DspA));
				e.newInstruction();
				p.releaseAll();
			},
			{"ldr x1, " + fieldAt(DspA), "mov x10, x1", "add x10, x10, 256", "mov x2, x10", "mov x10, x2",
				"mov x9, x10", "mov x8, x1", "mov x1, x2", "str x1, " + fieldAt(DspA)}},
	};
	expectWriterCases(cases);
}
#endif

#if defined(__aarch64__)
// The register file's fields reached as values (OMR, SP, SZ, VBA, EP, SC and
// any 24-bit field), SR bound as a value, the pool's transfers between the
// register file, host and spill registers, and the instruction start that
// leaves a parallel instruction's state behind, checked by the code they
// write. The registers named are those the writer hands out.
TEST(DspCompilerEmitter, RegisterFileAccessWritesTheCodeOfEachCase)
{
	using namespace dsp56k;
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::DspValue;
	using Listing = std::vector<std::string>;
	auto at = [](auto field) {
		const int32_t o = dsp56k::jit::off(field);
		return o ? "[x20, " + std::to_string(o) + "]" : std::string("[x20]");
	};
	auto w = [](const asmjit::arm::Gp& r) { return "w" + std::to_string(r.id()); };
	auto xr = [](const asmjit::arm::Gp& r) { return "x" + std::to_string(r.id()); };
	// the first temporaries and pool registers the writer hands out
	auto temp = [](BlockEmitter& e, size_t i) { return asmjit::arm::Gp(asmjit::arm::GpX(e.temps().registers()[i].id())); };
	auto held = [](size_t i) { return asmjit::arm::Gp(g_dspPoolGps[i]); };
	struct Case
	{
		const char* name;
		// writes the code and gives the listing expected of it
		std::function<Listing(BlockEmitter&)> script;
	};
	const std::vector<Case> cases = {
		{"OMR, SP, SZ, VBA and EP read into values: a 24-bit temporary unless the value has a 24-bit register",
			[&](BlockEmitter& e) -> Listing {
				DspValue omr(e);
				e.dspRegs.getOMR(omr);
				EXPECT_EQ(omr.getType(), DspValue::Temp24);
				EXPECT_TRUE(omr.get().isGpW());
				const std::string t0 = w(omr.get());
				EXPECT_EQ(t0, w(temp(e, 0)));
				e.dspRegs.getSP(omr);
				EXPECT_EQ(w(omr.get()), t0) << "a 24-bit register is loaded into";
				DspValue wide(e);
				wide.temp(DspValue::Temp56);
				const std::string t1 = w(wide.get());
				e.dspRegs.getSZ(wide);
				EXPECT_EQ(wide.getType(), DspValue::Temp24);
				EXPECT_TRUE(wide.get().isGpW());
				EXPECT_EQ(w(wide.get()), t1) << "a wider value's own temporary in its 32-bit view";
				DspValue vba(e), ep(e);
				e.dspRegs.getVBA(vba);
				e.dspRegs.getEP(ep);
				return {"ldr " + t0 + ", " + at(&DspRegs::omr), "ldr " + t0 + ", " + at(&DspRegs::sp),
					"ldr " + t1 + ", " + at(&DspRegs::sz), "ldr " + w(vba.get()) + ", " + at(&DspRegs::vba),
					"ldr " + w(ep.get()) + ", " + at(&DspRegs::ep)};
			}},
		{"OMR, SP, SZ, VBA and EP written from values: a register as it is, a constant through a temporary",
			[&](BlockEmitter& e) -> Listing {
				DspValue c(e, 0x123456, DspValue::Immediate24);
				e.dspRegs.setVBA(c);
				EXPECT_EQ(c.getType(), DspValue::Temp24);
				const std::string t0 = w(c.get());
				e.dspRegs.setOMR(c);
				e.dspRegs.setSP(c);
				e.dspRegs.setSZ(c);
				e.dspRegs.setEP(c);
				return {"movz " + t0 + ", 13398", "movk " + t0 + ", 18, 16", "str " + t0 + ", " + at(&DspRegs::vba),
					"str " + t0 + ", " + at(&DspRegs::omr), "str " + t0 + ", " + at(&DspRegs::sp),
					"str " + t0 + ", " + at(&DspRegs::sz), "str " + t0 + ", " + at(&DspRegs::ep)};
			}},
		{"SC as a value: an 8-bit temporary, one byte loaded and stored",
			[&](BlockEmitter& e) -> Listing {
				DspValue sc(e);
				e.dspRegs.getSC(sc);
				EXPECT_EQ(sc.getType(), DspValue::Temp8);
				EXPECT_EQ(sc.getBitCount(), 8u);
				EXPECT_TRUE(sc.get().isGpW());
				e.dspRegs.setSC(sc);
				DspValue five(e, 5, DspValue::Immediate8);
				e.dspRegs.setSC(five);
				return {"ldrb " + w(sc.get()) + ", " + at(&DspRegs::sc), "strb " + w(sc.get()) + ", " + at(&DspRegs::sc),
					"movz " + w(five.get()) + ", 5", "strb " + w(five.get()) + ", " + at(&DspRegs::sc)};
			}},
		{"load24 and store24 of any 24-bit field, as values",
			[&](BlockEmitter& e) -> Listing {
				DspValue la(e);
				e.dspRegs.load24(la, &DspRegs::la);
				EXPECT_EQ(la.getType(), DspValue::Temp24);
				e.dspRegs.store24(&DspRegs::lc, la);
				return {"ldr " + w(la.get()) + ", " + at(&DspRegs::la), "str " + w(la.get()) + ", " + at(&DspRegs::lc)};
			}},
		{"getSR binds the value to SR: loaded once, no copy, locked while held, not stored unwritten",
			[&](BlockEmitter& e) -> Listing {
				JitDspRegPool& p = e.dspPool();
				{
					DspValue sr(e);
					sr.temp(DspValue::Temp24);
					e.dspRegs.getSR(sr);
					EXPECT_TRUE(sr.isPoolReg(DspSR));
					EXPECT_EQ(sr.getType(), DspValue::DspReg24);
					EXPECT_TRUE(sr.get().isGpW());
					EXPECT_TRUE(p.isLocked(DspSR));
					EXPECT_EQ(w(sr.get()), w(held(0)));
				}
				EXPECT_FALSE(p.isLocked(DspSR));
				EXPECT_FALSE(p.isWritten(DspSR));
				p.releaseAll();
				return {"ldr " + w(held(0)) + ", " + at(&DspRegs::sr)};
			}},
		{"the pool's field transfers: 24-bit from and into host registers, from a spill register; X into a host register, Y from a spill register",
			[&](BlockEmitter& e) -> Listing {
				JitDspRegPool& p = e.dspPool();
				p.movDspReg(w9, &DspRegs::la);
				p.movDspReg(&DspRegs::lc, w9);
				p.movDspReg(&DspRegs::omr, JitDspRegPool::SpillReg{v6, 0});
				p.movDspReg(x9, &DspRegs::x);
				p.movDspReg(&DspRegs::y, JitDspRegPool::SpillReg{v5, 0});
				return {"ldr w9, " + at(&DspRegs::la), "str w9, " + at(&DspRegs::lc), "str s6, " + at(&DspRegs::omr),
					"ldr x9, " + at(&DspRegs::x), "str d5, " + at(&DspRegs::y)};
			}},
		{"the pool's loads and stores of 1, 4 and 8 bytes, and a spill register's 32 and 64 bits",
			[&](BlockEmitter& e) -> Listing {
				JitDspRegPool& p = e.dspPool();
				const asmjit::arm::Mem sc = p.makeDspPtr(&e.m_regs.sc, 1);
				const asmjit::arm::Mem sr = p.makeDspPtr(&e.m_regs.sr, 4);
				const asmjit::arm::Mem a = p.makeDspPtr(&e.m_regs.a, 8);
				p.mov(sc, x9, 1);
				p.mov(x9, sc, 1);
				p.mov(sr, x9, 4);
				p.mov(x9, sr, 4);
				p.mov(a, x9, 8);
				p.mov(x9, a, 8);
				const JitDspRegPool::SpillReg s{v3, 0};
				p.movd(sr, s);
				p.movd(s, sr);
				p.movq(a, s);
				p.movq(s, a);
				return {"strb w9, " + at(&DspRegs::sc), "ldrb w9, " + at(&DspRegs::sc), "str w9, " + at(&DspRegs::sr),
					"ldr w9, " + at(&DspRegs::sr), "str x9, " + at(&DspRegs::a), "ldr x9, " + at(&DspRegs::a),
					"str s3, " + at(&DspRegs::sr), "ldr s3, " + at(&DspRegs::sr), "str d3, " + at(&DspRegs::a),
					"ldr d3, " + at(&DspRegs::a)};
			}},
		{"a move into a spill register that nothing records: the vector register used, no spill move pending",
			[&](BlockEmitter& e) -> Listing {
				JitDspRegPool& p = e.dspPool();
				EXPECT_FALSE(e.stack().isUsed(v2));
				p.spillMove(JitDspRegPool::SpillReg{v2, 0}, x9);
				EXPECT_TRUE(e.stack().isUsed(v2));
				for (uint32_t r = 0; r < DspCount; ++r)
					EXPECT_FALSE(p.spillRecordOf(PoolReg(r)).pending()) << r;
				EXPECT_FALSE(p.isInUse(v2));
				return {"fmov d2, x9"};
			}},
		{"a new instruction leaves the parallel state behind: the data ALU writes A itself",
			[&](BlockEmitter& e) -> Listing {
				JitDspRegPool& p = e.dspPool();
				p.setIsParallelOp(true, RegisterMask(7));
				e.newInstruction();
				EXPECT_FALSE(p.parallelOp());
				EXPECT_EQ(p.parallelOpMoveRegs(), RegisterMask(0x3F));
				DspValue v(e, uint64_t(0x100), DspValue::Immediate56);
				e.dspRegs.setALU(0, v);
				EXPECT_FALSE(p.isInUse(DspAwrite));
				EXPECT_FALSE(p.isLocked(DspAwrite));
				EXPECT_TRUE(p.isWritten(DspA));
				p.releaseAll();
				return {"movz " + w(held(0)) + ", 256", "str " + xr(held(0)) + ", " + at(&DspRegs::a)};
			}},
	};
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		bool failed = true;
		Listing expected;
		const Assembled a = assemble([&](JitEmitter& as) {
			BlockEmitter e(as, regs, mem);
			expected = c.script(e);
			failed = e.failed;
		});
		EXPECT_TRUE(a.errors.empty()) << joined(a.lines);
		EXPECT_FALSE(failed);
		EXPECT_EQ(joined(a.lines), joined(expected));
	}

	// the operands of host fields: relative to x20 where one access reaches
	// them, else none
	CodeHolder code;
	code.init(Environment(Arch::kAArch64));
	JitEmitter as(&code);
	BlockEmitter e(as, regs, mem);
	const JitDspRegPool& p = e.dspPool();
	const uintptr_t base = reinterpret_cast<uintptr_t>(&regs);
	auto field = [&](int64_t d) { return reinterpret_cast<const void*>(base + uintptr_t(d)); };
	struct Reach
	{
		int32_t offset;
		uint32_t size;
		bool reached;
	};
	for (const Reach& r : {Reach{0, 8, true}, Reach{-256, 1, true}, Reach{255, 1, true}, Reach{256, 1, false},
						   Reach{-257, 4, false}, Reach{16380, 4, true}, Reach{16384, 4, false}, Reach{258, 4, false},
						   Reach{32760, 8, true}, Reach{260, 8, false}, Reach{4096, 2, false}})
	{
		const asmjit::arm::Mem m = p.makeDspPtr(field(r.offset), r.size);
		EXPECT_EQ(dsp56k::jit::aarch64::isValid(m), r.reached) << r.offset << " " << r.size;
		if (r.reached)
		{
			EXPECT_EQ(m.baseId(), 20u) << r.offset;
			EXPECT_EQ(m.offsetLo32(), r.offset) << r.offset;
		}
		EXPECT_EQ(JitDspRegPool::reachable(r.offset, r.size), r.reached) << r.offset << " " << r.size;
	}
	EXPECT_FALSE(dsp56k::jit::aarch64::isValid(p.makeDspPtr(field(int64_t(1) << 33), 8)));
}
#endif

#if defined(__aarch64__)
// The block writer's scratch register x0 and its temporaries: the
// temporaries never hand out x0, a second claim of the scratch, or one
// while x0 is loaded as a call's first argument, fails the block, and the counters' updates and the PC's store, run, give their sums
// through x0 alone.
TEST(DspCompilerEmitter, TheWritersScratchIsX0AndTheTemporariesKeepClearOfIt)
{
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::RegGP;
	using dsp56k::jit::aarch64::RegScratch;
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	{
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		std::vector<std::unique_ptr<RegGP>> held;
		for (uint32_t i = 10; i <= 13; ++i)
		{
			held.push_back(std::make_unique<RegGP>(e));
			EXPECT_EQ(held.back()->get().id(), i);
		}
		EXPECT_FALSE(e.failed);
		{
			const RegScratch s(e);
			EXPECT_TRUE(s.isAcquired());
			EXPECT_EQ(RegScratch::get().id(), 0u);
		}
		{
			const RegScratch again(e);
			EXPECT_FALSE(e.failed) << "a claim after the last one was given back";
		}
		const RegGP fifth(e);
		EXPECT_TRUE(e.failed) << "a fifth temporary";
	}
	{
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		const RegScratch s(e);
		const RegScratch second(e);
		EXPECT_TRUE(e.failed) << "the scratch claimed twice";
	}
	{
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		{
			const dsp56k::jit::aarch64::FuncArg a0(e, 0);
			const RegScratch s(e);
		}
		EXPECT_TRUE(e.failed) << "the scratch claimed while x0 is a call's first argument";
	}

	struct Case
	{
		uint64_t start;
		uint64_t n;
		bool down;
	};
	const std::vector<Case> cases = {
		{100, 5, false},
		{100, 0xFFF, false},
		{0x10000, 0x12345, false},
		{0x10000, 0x1000, true},
		{0, 0x1234567, false},
		{0x5000000, 0x2345678, true},
	};
	JitRuntime rt;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.n);
		CodeHolder code;
		code.init(rt.environment());
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		as.stp(x20, x30, asmjit::arm::ptr_pre(sp, -16));
		as.mov(x20, x0);
		BaseNode* const from = as.cursor();
		e.addCounter(dsp56k::jit::off(&dsp56k::DspRegs::cycles), c.n, c.down);
		e.storePc(0x123456);
		// nothing but x0 and the register file's x20
		for (const BaseNode* n = from->next(); n; n = n->next())
		{
			if (!n->isInst())
				continue;
			const InstNode* inst = n->as<InstNode>();
			for (uint32_t i = 0; i < inst->opCount(); ++i)
			{
				const Operand& o = inst->op(i);
				const uint32_t id = o.isReg() ? o.id() : o.isMem() ? o.as<asmjit::arm::Mem>().baseId() : 0;
				EXPECT_TRUE(id == 0 || id == 20) << "register " << id;
			}
		}
		as.ldp(x20, x30, asmjit::arm::ptr_post(sp, 16));
		as.ret();
		ASSERT_FALSE(e.failed);
		ASSERT_EQ(as.finalize(), kErrorOk);
		void (*fn)(dsp56k::DspRegs*) = nullptr;
		ASSERT_EQ(rt.add(&fn, &code), kErrorOk);
		dsp56k::DspRegs r{};
		r.cycles = c.start;
		fn(&r);
		EXPECT_EQ(r.cycles, c.down ? c.start - c.n : c.start + c.n);
		EXPECT_EQ(r.pc, 0x123456u);
		rt.release(fn);
	}
}
#endif

#if defined(__aarch64__)
// A call out of a block keeps the temporaries held at it (x10 and x11
// here), on the stack around the call, and so a pooled DSP register (in
// x1, where the pool puts its first); a DSP register in an argument
// register is pushed before the argument is loaded over it and popped
// after the call; a free argument register is not saved.
TEST(DspCompilerEmitter, ACallOutKeepsTheHeldTemporariesButNotItsArguments)
{
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::FuncArg;
	using dsp56k::jit::aarch64::RegGP;
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	enum class Save
	{
		None,
		AtTheCall,
		BeforeTheLoad
	};
	struct Case
	{
		const char* name;
		bool argument;	// x1 registered as the call's second argument
		bool held;		// R0 held by the pool in x1
		Save x1;
	};
	const std::vector<Case> cases = {
		{"x1 a DSP register", false, true, Save::AtTheCall},
		{"x1 a DSP register and an argument", true, true, Save::BeforeTheLoad},
		{"x1 an argument, no DSP register in it", true, false, Save::None},
		{"x1 free", false, false, Save::None},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const Assembled a = assemble([&](JitEmitter& as) {
			BlockEmitter e(as, regs, mem);
			const RegGP t1(e), t2(e);
			EXPECT_EQ(t1.get().id(), 10u);
			EXPECT_EQ(t2.get().id(), 11u);
			if (c.held)
			{
				EXPECT_EQ(e.reg(dsp56k::jit::P_R0).id(), 1u);
			}
			const Label fn = as.newLabel();
			{
				std::optional<FuncArg> arg;
				if (c.argument)
					arg.emplace(e, 1);
				as.mov(w1, 5);
				e.callHelper(fn);
			}
			as.nop();
			as.bind(fn);
			as.embedUInt64(0);
		});
		EXPECT_TRUE(a.errors.empty()) << joined(a.lines);
		auto at = [&](const std::string& line) {
			return size_t(std::find(a.lines.begin(), a.lines.end(), line) - a.lines.begin());
		};
		const size_t none = a.lines.size();
		const size_t load = at("mov w1, 5"), call = at("blr x30"), after = at("nop");
		ASSERT_LT(load, call) << joined(a.lines);
		ASSERT_LT(call, after) << joined(a.lines);
		for (const char* t : {"x10", "x11"})
		{
			const size_t push = at(std::string("str ") + t + ", [sp, -16]!"), pop = at(std::string("ldr ") + t + ", [sp], 16");
			EXPECT_GT(push, load) << t << "\n" << joined(a.lines);
			EXPECT_LT(push, call) << t << "\n" << joined(a.lines);
			EXPECT_GT(pop, call) << t << "\n" << joined(a.lines);
			EXPECT_LT(pop, after) << t << "\n" << joined(a.lines);
		}
		const size_t push = at("str x1, [sp, -16]!"), pop = at("ldr x1, [sp], 16");
		switch (c.x1)
		{
		case Save::None:
			EXPECT_EQ(push, none) << joined(a.lines);
			EXPECT_EQ(pop, none) << joined(a.lines);
			break;
		case Save::AtTheCall:
			EXPECT_GT(push, load) << joined(a.lines);
			EXPECT_LT(push, call) << joined(a.lines);
			EXPECT_GT(pop, call) << joined(a.lines);
			EXPECT_LT(pop, after) << joined(a.lines);
			break;
		case Save::BeforeTheLoad:
			EXPECT_LT(push, load) << joined(a.lines);
			EXPECT_GT(pop, call) << joined(a.lines);
			EXPECT_LT(pop, after) << joined(a.lines);
			break;
		}
	}
}
#endif

#if defined(__aarch64__)
// A word at a run-time address: the area's base goes into the read's own
// destination, which the load overwrites, unless that register holds the
// address (then into the scratch x0, as for every store); no temporary
// is taken for it.
TEST(DspCompilerEmitter, RunTimeAccessesPutTheAreasBaseWhereTheAddressSurvives)
{
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::DspValue;
	using dsp56k::jit::aarch64::Jitmem;
	struct Case
	{
		const char* name;
		bool store;
		uint32_t value, addr, base;
	};
	const Case cases[] = {
		{"read beside its address", false, 3, 4, 3},
		{"read into its address's register", false, 4, 4, 0},
		{"store", true, 3, 4, 0},
	};
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		Jitmem memory(e);
		const uint32_t free = e.tmpsLeft();
		DspValue v(e);
		v.set(GpW(c.value), DspValue::Temp24);
		if (c.store)
			memory.writeDspMemory(dsp56k::MemArea_X, GpW(c.addr), v, Jitmem::noRef());
		else
			memory.readDspMemory(v, dsp56k::MemArea_X, GpW(c.addr), Jitmem::noRef());
		EXPECT_EQ(e.tmpsLeft(), free);
		const InstNode* access = nullptr;
		for (BaseNode* n = as.firstNode(); n; n = n->next())
			if (n->isInst())
				access = n->as<InstNode>();
		ASSERT_NE(access, nullptr);
		ASSERT_EQ(access->opCount(), 2u);
		EXPECT_EQ(access->op(0).as<arm::Reg>().id(), c.value);
		const arm::Mem& m = access->op(1).as<arm::Mem>();
		EXPECT_EQ(m.baseId(), c.base);
		EXPECT_EQ(m.indexId(), c.addr);
	}
}
#endif

#if defined(__aarch64__)
// Words at addresses known while compiling, one after the other in one
// reference chain: a word within reach of the register the first access
// loaded (4 to 16380 bytes above it) is one load through that register
// with an offset; one beyond reach takes one addition from it, and the
// chain goes on from the new register.
TEST(DspCompilerEmitter, AccessesInOneReferenceChainReachNearbyWordsThroughTheRegisterTheyHold)
{
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::DspValue;
	using dsp56k::jit::aarch64::Jitmem;
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x8000);
	CodeHolder code;
	code.init(Environment(Arch::kAArch64));
	JitEmitter as(&code);
	BlockEmitter e(as, regs, mem);
	Jitmem memory(e);
	auto instructions = [&]() {
		uint32_t n = 0;
		for (BaseNode* node = as.firstNode(); node; node = node->next())
			n += node->isInst();
		return n;
	};
	auto lastAccess = [&]() {
		const InstNode* access = nullptr;
		for (BaseNode* node = as.firstNode(); node; node = node->next())
			if (node->isInst())
				access = node->as<InstNode>();
		return access->op(1).as<arm::Mem>();
	};
	DspValue v(e);
	Jitmem::MemoryRef ref = memory.readDspMemory(v, dsp56k::MemArea_X, 0x1000, Jitmem::noRef());
	ASSERT_TRUE(ref.holdsAddress());
	const uint32_t base = ref.baseReg.id();
	struct Step
	{
		uint32_t addr;		// the next word, in X
		uint32_t emitted;	// instructions it takes
		int32_t offset;		// of its load from the chain's register
		bool sameRegister;
	};
	const Step steps[] = {
		{0x1001, 1, 4, true},
		{0x1000 + 4095, 1, 16380, true},
		{0x0FFF, 1, -4, true},
		{0x1000 + 4096, 2, 0, false},	// 16384 bytes on: one addition
		{0x1000 + 4097, 1, 4, false},
	};
	for (const Step& s : steps)
	{
		SCOPED_TRACE(s.addr);
		const uint32_t before = instructions();
		DspValue w(e);
		ref = memory.readDspMemory(w, dsp56k::MemArea_X, s.addr, std::move(ref));
		EXPECT_EQ(instructions() - before, s.emitted);
		const arm::Mem m = lastAccess();
		EXPECT_EQ(m.offsetLo32(), s.offset);
		EXPECT_EQ(m.baseId() == base, s.sameRegister);
		EXPECT_EQ(m.baseId(), ref.baseReg.id());
	}
}
#endif

#if defined(__aarch64__)
// The pool's temporaries: handed out TempH first, each in one of the pool's
// host registers (x1 on), taken without a load and locked there, so that
// the pool moves a cached DSP register out of the way rather than it; one
// given back is the next handed out, and a call out keeps the register of
// one held. A value of the pooled kind takes one and gives it back when it
// goes (a move hands it over); a ninth while eight are held fails the block.
TEST(DspCompilerEmitter, PoolTemporariesGoOutTopFirstLockedAndANinthFailsTheBlock)
{
	using namespace dsp56k;
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::DSPRegTemp;
	using dsp56k::jit::aarch64::DspValue;
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	const Assembled a = assemble([&](JitEmitter& as) {
		BlockEmitter e(as, regs, mem);
		JitDspRegPool& pool = e.dspPool();
		const uint32_t before = nodeCount(as);
		{
			DSPRegTemp h(e);
			EXPECT_EQ(h.dspReg(), int32_t(TempH));
			EXPECT_EQ(h.get().id(), 1u);
			EXPECT_TRUE(pool.isLocked(TempH));
			EXPECT_EQ(nodeCount(as), before) << "a temporary is never loaded";
			EXPECT_EQ(e.tmpsLeft(), 4u) << "x10 to x13 stay free";
			{
				const DSPRegTemp g(e);
				EXPECT_EQ(g.dspReg(), int32_t(TempG));
				EXPECT_EQ(g.get().id(), 2u);
			}
			EXPECT_FALSE(pool.isLocked(TempG));
			EXPECT_FALSE(pool.isInUse(TempG));
			// given back: the next handed out
			DSPRegTemp again(e);
			EXPECT_EQ(again.dspReg(), int32_t(TempG));
			// moved: the target holds it, the source none
			DSPRegTemp moved(std::move(again));
			EXPECT_EQ(moved.dspReg(), int32_t(TempG));
			EXPECT_EQ(again.dspReg(), -1);
			EXPECT_TRUE(pool.isLocked(TempG));
			// the pool filled with DSP registers: the temporaries stay where
			// they are, the least recently used register is moved out instead
			for (uint32_t r = DspR0; r <= DspN4; ++r)
				pool.get(PoolReg(r), true, false);
			EXPECT_TRUE(pool.isInUse(TempH));
			EXPECT_FALSE(pool.isSpilled(TempH));
			EXPECT_FALSE(pool.isSpilled(TempG));
			EXPECT_EQ(pool.get(TempH, false, false).id(), 1u);
			EXPECT_TRUE(pool.isSpilled(DspR0));
			// a call out keeps them
			const Label fn = as.newLabel();
			as.nop();
			e.callHelper(fn);
			as.nop();
			as.bind(fn);
			as.embedUInt64(0);
		}
		EXPECT_FALSE(pool.isLocked(TempH));
		EXPECT_FALSE(pool.isLocked(TempG));
		EXPECT_EQ(pool.tempsHeld(), 0u);

		// the pooled kind of value
		{
			DspValue v(e, true);
			v.temp(DspValue::Temp24);
			EXPECT_EQ(pool.tempsHeld(), 1u);
			EXPECT_TRUE(pool.isLocked(TempH));
			EXPECT_TRUE(v.get().isGpW());
			EXPECT_EQ(v.get().id(), pool.get(TempH, false, false).id());
			EXPECT_EQ(e.tmpsLeft(), 4u);
			// the same temporary again for another type, in its view
			v.temp(DspValue::Temp56);
			EXPECT_EQ(pool.tempsHeld(), 1u);
			EXPECT_TRUE(v.get().isGpX());
			DspValue w(std::move(v));
			EXPECT_EQ(pool.tempsHeld(), 1u);
			EXPECT_FALSE(v.hasReg());
			EXPECT_EQ(w.get().id(), pool.get(TempH, false, false).id());
			w.releaseTemp();
			EXPECT_EQ(pool.tempsHeld(), 0u);
			EXPECT_FALSE(pool.isLocked(TempH));
		}
		{
			DSPRegTemp t(e);
			const uint32_t id = t.get().id();
			DspValue v(e, std::move(t), DspValue::Temp48);
			EXPECT_EQ(t.dspReg(), -1);
			EXPECT_TRUE(v.get().isGpX());
			EXPECT_EQ(v.get().id(), id);
			EXPECT_TRUE(pool.isLocked(TempH));
			// (a temporary asked for again takes the one it holds)
			v.temp(DspValue::Temp24);
			EXPECT_EQ(pool.tempsHeld(), 1u);
		}
		EXPECT_EQ(pool.tempsHeld(), 0u) << "given back when the value goes";
		EXPECT_FALSE(e.failed);
	});
	EXPECT_TRUE(a.errors.empty()) << joined(a.lines);
	// x1 and x2, the two temporaries' registers, saved around the call
	const auto at = [&](const std::string& line) {
		return size_t(std::find(a.lines.begin(), a.lines.end(), line) - a.lines.begin());
	};
	const size_t call = at("blr x30");
	ASSERT_LT(call, a.lines.size()) << joined(a.lines);
	for (const char* r : {"x1", "x2"})
	{
		EXPECT_LT(at(std::string("str ") + r + ", [sp, -16]!"), call) << r << "\n" << joined(a.lines);
		const size_t pop = at(std::string("ldr ") + r + ", [sp], 16");
		EXPECT_GT(pop, call) << r << "\n" << joined(a.lines);
		EXPECT_LT(pop, a.lines.size()) << r << "\n" << joined(a.lines);
	}

	// a ninth while eight are held: the block fails, the stand-in register
	// given, nothing taken
	for (const bool asValue : {false, true})
	{
		SCOPED_TRACE(asValue ? "a value" : "a temporary");
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		std::vector<DSPRegTemp> held;
		held.reserve(8);
		for (uint32_t i = 0; i < 8; ++i)
		{
			held.emplace_back(e);
			EXPECT_EQ(held.back().dspReg(), int32_t(TempH - i));
			EXPECT_NE(held.back().get().id(), BlockEmitter::standIn().id());
		}
		EXPECT_FALSE(e.failed);
		if (asValue)
		{
			DspValue v(e, true);
			v.temp(DspValue::Temp24);
			EXPECT_EQ(v.get().id(), BlockEmitter::standIn().id());
		}
		else
		{
			const DSPRegTemp ninth(e);
			EXPECT_EQ(ninth.dspReg(), -1);
			EXPECT_EQ(ninth.get().id(), BlockEmitter::standIn().id());
		}
		EXPECT_TRUE(e.failed);
		EXPECT_EQ(e.dspPool().tempsHeld(), 8u);
	}

	// a pool temporary still held where the whole pool is written back
	// fails the block (its register would be handed out again)
	{
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		const DSPRegTemp t(e);
		e.spill();
		EXPECT_TRUE(e.failed);
		EXPECT_EQ(e.dspPool().tempsHeld(), 0u);
	}
}

// The shift form's temporary: one of x10 to x13 made on the first acquire
// (a second takes nothing more), given back and forgotten on release, and
// moved with the value that holds it.
TEST(DspCompilerEmitter, AShiftTemporaryIsMadeOnItsFirstAcquireAndGoneOnRelease)
{
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::DspValue;
	using dsp56k::jit::aarch64::ShiftTemp;
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	CodeHolder code;
	code.init(Environment(Arch::kAArch64));
	JitEmitter as(&code);
	BlockEmitter e(as, regs, mem);
	{
		ShiftTemp s(e);
		EXPECT_FALSE(s.acquired());
		EXPECT_EQ(e.tmpsLeft(), 4u);
		s.acquire();
		s.acquire();
		EXPECT_TRUE(s.acquired());
		EXPECT_EQ(s.get().id(), 10u);
		EXPECT_EQ(e.tmpsLeft(), 3u);
		ShiftTemp m(std::move(s));
		EXPECT_FALSE(s.acquired());
		EXPECT_EQ(m.get().id(), 10u);
		EXPECT_EQ(e.tmpsLeft(), 3u);
		m.release();
		EXPECT_FALSE(m.acquired());
		EXPECT_EQ(e.tmpsLeft(), 4u);
		m.acquire();
		EXPECT_EQ(m.get().id(), 10u);
	}
	EXPECT_EQ(e.tmpsLeft(), 4u);
	{
		DspValue v(e, false, false, true);
		v.temp(DspValue::Temp24);
		EXPECT_EQ(v.get().id(), 10u);
		EXPECT_EQ(e.tmpsLeft(), 3u);
		v.temp(DspValue::Temp56);
		EXPECT_EQ(e.tmpsLeft(), 3u);
		DspValue w(std::move(v));
		EXPECT_EQ(w.get().id(), 10u);
		EXPECT_EQ(e.tmpsLeft(), 3u);
		w.releaseTemp();
		EXPECT_EQ(e.tmpsLeft(), 4u);
	}
	EXPECT_FALSE(e.failed);
}

// PushGP saves a register for a scope only where the DSP register pool
// holds a value in it, or it is the register file's x20.
TEST(DspCompilerEmitter, PushGPSavesARegisterOnlyWhereItHoldsSomething)
{
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::DSPRegTemp;
	using dsp56k::jit::aarch64::PushGP;
	using dsp56k::jit::aarch64::RegGP;
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	struct Case
	{
		const char* name;
		uint32_t reg;
		bool cacheR0;	// R0 into x1
		bool poolTemp;	// a pool temporary into x1 (x2 with R0 cached)
		bool gpTemp;	// x10 held as a temporary
		bool pushed;
	};
	const std::vector<Case> cases = {
		{"a DSP register in x1", 1, true, false, false, true},
		{"x1 free", 1, false, false, false, false},
		{"x2 free beside R0 in x1", 2, true, false, false, false},
		{"a pool temporary in x2", 2, true, true, false, true},
		{"x20, the register file", 20, false, false, false, true},
		{"x10 a temporary of the instruction", 10, false, false, true, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		bool pushed = false;
		const Assembled a = assemble([&](JitEmitter& as) {
			BlockEmitter e(as, regs, mem);
			if (c.cacheR0)
			{
				EXPECT_EQ(e.reg(dsp56k::jit::P_R0).id(), 1u);
			}
			std::optional<DSPRegTemp> t;
			if (c.poolTemp)
				t.emplace(e);
			std::optional<RegGP> g;
			if (c.gpTemp)
				g.emplace(e);
			{
				const PushGP p(e, GpX(c.reg));
				pushed = p.pushed();
				as.nop();
			}
			as.ret(x30);
		});
		EXPECT_TRUE(a.errors.empty()) << joined(a.lines);
		EXPECT_EQ(pushed, c.pushed);
		const std::string r = "x" + std::to_string(c.reg);
		const Listing expected = c.pushed ? Listing{"str " + r + ", [sp, -16]!", "nop", "ldr " + r + ", [sp], 16", "ret x30"}
										  : Listing{"nop", "ret x30"};
		// (after the load of R0 where it is cached)
		const Listing tail(a.lines.end() - std::min(a.lines.size(), expected.size()), a.lines.end());
		EXPECT_EQ(joined(tail), joined(expected)) << joined(a.lines);
	}
}

// The vector temporary: v1 alone, a second while it is held throws, one
// given back can be taken again; a call out saves v1 (its low 64 bits)
// only while it is held.
TEST(DspCompilerEmitter, TheVectorTemporaryIsV1AloneAndACallKeepsItOnlyWhileHeld)
{
	using dsp56k::jit::aarch64::BlockEmitter;
	using dsp56k::jit::aarch64::RegXMM;
	dsp56k::DspRegs regs{};
	dsp56k::Memory mem(0x1000);
	{
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		JitEmitter as(&code);
		BlockEmitter e(as, regs, mem);
		{
			const RegXMM v(e);
			EXPECT_EQ(v.get().id(), 1u);
			EXPECT_TRUE(v.get().isVec());
			try
			{
				const RegXMM second(e);
				ADD_FAILURE() << "a second vector temporary was handed out";
			}
			catch (const std::runtime_error& err)
			{
				EXPECT_STREQ(err.what(), "DSP JIT: no more temporary registers left");
			}
			EXPECT_TRUE(v.isAcquired());
		}
		const RegXMM again(e);
		EXPECT_EQ(again.get().id(), 1u);
		EXPECT_TRUE(e.stack().isUsed(again.get()));
	}
	for (const bool held : {true, false})
	{
		SCOPED_TRACE(held ? "held" : "given back");
		const Assembled a = assemble([&](JitEmitter& as) {
			BlockEmitter e(as, regs, mem);
			std::optional<RegXMM> v;
			v.emplace(e);
			if (!held)
				v.reset();
			const Label fn = as.newLabel();
			as.nop();
			e.callHelper(fn);
			as.nop();
			as.bind(fn);
			as.embedUInt64(0);
		});
		EXPECT_TRUE(a.errors.empty()) << joined(a.lines);
		const auto first = std::find(a.lines.begin(), a.lines.end(), "nop");
		const auto last = std::find(first + 1, a.lines.end(), "nop");
		ASSERT_NE(last, a.lines.end()) << joined(a.lines);
		const Listing call(first + 1, last);
		const Listing expected = held ? Listing{"sub sp, sp, 16", "str d1, [sp]", "ldr x30, [L0]", "blr x30", "ldr d1, [sp]",
												"add sp, sp, 16"}
									  : Listing{"ldr x30, [L0]", "blr x30"};
		EXPECT_EQ(joined(call), joined(expected));
	}
}
#endif
