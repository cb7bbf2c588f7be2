// The saves and restores of an AArch64 block's registers, checked by what
// they assemble to (AsmJit assembles AArch64 on any host).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <asmjit/arm.h>

#include "dsp56300/jit/jit_emitter.h"
#include "dsp56300/jit/jit_stack_helper.h"
#include "a64_listing.h"

using namespace asmjit;
using namespace asmjit::a64;
using dsp56k::JitEmitter;
using dsp56k::JitStackHelper;
using dsp56k::PushAllUsed;

namespace
{
	// The instructions and labels the writer leaves, as the assembler logs them.
	std::string listing(const std::function<void(JitEmitter&, JitStackHelper&)>& write)
	{
		CodeHolder code;
		code.init(Environment(Arch::kAArch64));
		StringLogger log;
		// Attached before the emitter is made. The text appears when finalize() assembles the
		// nodes, so it is read only after that.
		code.setLogger(&log);
		JitEmitter e(&code);
		{
			// The helper goes out of scope before finalize(), so the restores its destructor
			// writes are part of the listing.
			JitStackHelper stack(e);
			write(e, stack);
		}
		EXPECT_EQ(e.finalize(), kErrorOk);
		return a64listing::joined(a64listing::instructions(log.data()));
	}

	// Brings the expected lines into the same joined form that listing() returns.
	std::string lines(const std::vector<std::string>& l) { return a64listing::joined(l); }

	// A block: the saves' place, a body using `used`, the restores, ret.
	void block(JitEmitter& e, JitStackHelper& stack, const std::vector<arm::Reg>& used)
	{
		// Made before any register is marked used. It holds the place for the saves, which can be
		// chosen only when the body is complete.
		PushAllUsed saves(stack, e, true);
		for (const arm::Reg& r : used)
		{
			stack.setUsed(r);
			// The body names registers by number alone, so w22 and x22 both show up as "mov x22,
			// 1" in the expected lines.
			if (r.isVec())
				e.movi(VecV(r.id()).b16(), 0);
			else
				e.mov(GpX(r.id()), 1);
		}
		// Must come before popAll(): the saves are settled here, and popAll() restores only what
		// has been pushed.
		saves.end();
		stack.popAll();
		e.ret();
	}
}

TEST(DspCompilerStack, ABlockSavesThePreservedRegistersItUsedAtItsStart)
{
	struct Case
	{
		const char* name;
		std::vector<arm::Reg> used;
		std::vector<std::string> expect;
	};
	// Each register takes a 16-byte slot although only 8 bytes are stored, because AArch64 needs
	// sp aligned to 16 for such accesses. With a vector register among them, one adjustment covers
	// all slots: v9 and x19 take 32 bytes, at offsets 0 and 16. General registers alone use a
	// pre-indexed store each and come back in reverse order.
	const std::vector<Case> cases = {
		{"v9 and x19: one sp adjustment, offset stores and loads",
			{v9, x19},
			{"sub sp, sp, 32", "str d9, [sp]", "str x19, [sp, 16]", "movi v9.16b, 0", "mov x19, 1", "ldr d9, [sp]", "ldr x19, [sp, 16]",
			 "add sp, sp, 32", "ret x30"}},
		{"x19 and x21 only: a pre-indexed store each, restored x21 first",
			{x19, x21},
			{"str x19, [sp, -16]!", "str x21, [sp, -16]!", "mov x19, 1", "mov x21, 1", "ldr x21, [sp], 16", "ldr x19, [sp], 16", "ret x30"}},
		{"volatile registers need no saves",
			{x3, x17, v2, v16, v31},
			{"mov x3, 1", "mov x17, 1", "movi v2.16b, 0", "movi v16.16b, 0", "movi v31.16b, 0", "ret x30"}},
		{"a register used through two views is saved once",
			{w22, x22, x29, x18},
			{"str x22, [sp, -16]!", "str x29, [sp, -16]!", "str x18, [sp, -16]!", "mov x22, 1", "mov x22, 1", "mov x29, 1", "mov x18, 1",
			 "ldr x18, [sp], 16", "ldr x29, [sp], 16", "ldr x22, [sp], 16", "ret x30"}},
		{"v8 and v15 are the preserved vector registers",
			{v7, v8, v15, v16},
			{"sub sp, sp, 32", "str d8, [sp]", "str d15, [sp, 16]", "movi v7.16b, 0", "movi v8.16b, 0", "movi v15.16b, 0", "movi v16.16b, 0",
			 "ldr d8, [sp]", "ldr d15, [sp, 16]", "add sp, sp, 32", "ret x30"}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(listing([&](JitEmitter& e, JitStackHelper& s) { block(e, s, c.used); }), lines(c.expect));
	}
}

TEST(DspCompilerStack, PushesAndPopsNestAndAnEmptyPopWritesNothing)
{
	EXPECT_EQ(listing([](JitEmitter& e, JitStackHelper& s) {
		// Nothing has been pushed, so neither pop has a slot to restore, and moving sp by 0 bytes
		// needs no instruction either. The ret alone remains.
		s.pop();
		s.popAll();
		s.stackRegSub(0);
		s.stackRegAdd(0);
		e.ret();
	}),
		lines({"ret x30"}));

	EXPECT_EQ(listing([](JitEmitter& e, JitStackHelper& s) {
		// A general register goes down with one pre-indexed store, a vector register with a
		// separate sp adjustment and a store of its low 64 bits. Both take 16 bytes, which makes
		// the 32 checked below.
		s.push(x3);
		s.push(v0);
		EXPECT_EQ(s.pushedBytes(), 32u);
		// Without an argument the latest push is undone, here v0. That leaves x3 on top for the
		// next pop.
		s.pop();
		s.pop(arm::Reg(x3));
		EXPECT_EQ(s.pushedBytes(), 0u);
		s.pop(arm::Reg(x3));	// nothing left: nothing written
		e.ret();
	}),
		lines({"str x3, [sp, -16]!", "sub sp, sp, 16", "str d0, [sp]", "ldr d0, [sp]", "add sp, sp, 16", "ldr x3, [sp], 16", "ret x30"}));

	// What is still pushed when the helper goes is restored.
	EXPECT_EQ(listing([](JitEmitter&, JitStackHelper& s) { s.push(x5); }), lines({"str x5, [sp, -16]!", "ldr x5, [sp], 16"}));
}

TEST(DspCompilerStack, TheUsedListKeepsEachRegisterOnceUntilReset)
{
	CodeHolder code;
	code.init(Environment(Arch::kAArch64));
	JitEmitter e(&code);
	JitStackHelper s(e);
	// w21 and x21 are one entry, so marking both and then clearing x21 once leaves neither view
	// used.
	s.setUsed(w21);
	s.setUsed(x21);
	s.setUsed(v9);
	EXPECT_TRUE(s.isUsed(x21));
	EXPECT_TRUE(s.isUsed(w21));
	EXPECT_TRUE(s.isUsed(v9));
	EXPECT_FALSE(s.isUsed(x9));	// the same number, another group
	s.setUnused(x21);
	EXPECT_FALSE(s.isUsed(w21));
	// v9 was never cleared by itself, so this shows that reset() empties the whole list.
	s.reset();
	EXPECT_FALSE(s.isUsed(v9));
	EXPECT_TRUE(JitStackHelper::blockMustPreserve(x18));
	EXPECT_TRUE(JitStackHelper::blockMustPreserve(x29));
	EXPECT_FALSE(JitStackHelper::blockMustPreserve(x17));
	EXPECT_FALSE(JitStackHelper::blockMustPreserve(x30));
	// The AArch64 calling convention has a called function keep the low 64 bits of v8 to v15,
	// which is why the saves above store d registers.
	EXPECT_TRUE(JitStackHelper::isNonVolatile(v8));
	EXPECT_FALSE(JitStackHelper::isNonVolatile(v16));
}

TEST(DspCompilerStack, ACallKeepsTheLiveRegistersACalledFunctionMayChange)
{
	// What the block writer reports live at a call, and the saves around it:
	// vector registers first, general ones after them, restored the other
	// way round; the registers a called function keeps, the registered
	// arguments and what an enclosing save keeps already are left alone.
	struct Case
	{
		const char* name;
		std::vector<GpX> gps;
		std::vector<VecV> vecs;
		// Runs on the same helper just before the call, to register arguments or push registers
		// the call then has to take into account.
		std::function<void(JitEmitter&, JitStackHelper&)> around;	// before the call
		std::vector<std::string> expect;
	};
	const auto none = [](JitEmitter&, JitStackHelper&) {};
	// Traced for x3 and v2: d2 is stored first and x3 below it, so after the blr x3 is on top of
	// the stack and has to be loaded first.
	const std::vector<Case> cases = {
		{"nothing live: the call alone", {}, {}, none, {"blr x16"}},
		{"a temporary and a spilled value",
			{x3},
			{v2},
			none,
			{"sub sp, sp, 16", "str d2, [sp]", "str x3, [sp, -16]!", "blr x16", "ldr x3, [sp], 16", "ldr d2, [sp]", "add sp, sp, 16"}},
		{"preserved registers need no save", {x21, x19, x3}, {v8, v15}, none, {"str x3, [sp, -16]!", "blr x16", "ldr x3, [sp], 16"}},
		{"a registered argument is not saved",
			{x1, x2},
			{},
			[](JitEmitter&, JitStackHelper& s) { s.registerFuncArg(1); },
			{"str x2, [sp, -16]!", "blr x16", "ldr x2, [sp], 16"}},
		{"an argument given up again is saved",
			{x1},
			{},
			[](JitEmitter&, JitStackHelper& s) {
				s.registerFuncArg(1);
				// Taking the argument back makes x1 an ordinary live register again, so it gets
				// its store and load around the blr.
				s.unregisterFuncArg(1);
			},
			{"str x1, [sp, -16]!", "blr x16", "ldr x1, [sp], 16"}},
		{"what an enclosing save keeps is not saved again",
			{x3, x4},
			{v2},
			[](JitEmitter&, JitStackHelper& s) {
				// These two pushes open the expected listing. The call then adds only x4, since x3
				// and v2 already have a copy on the stack.
				s.push(x3);
				s.push(v2);
			},
			{"str x3, [sp, -16]!", "sub sp, sp, 16", "str d2, [sp]", "str x4, [sp, -16]!", "blr x16", "ldr x4, [sp], 16"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::string all = listing([&](JitEmitter& e, JitStackHelper& s) {
			// Set before the call is written, because call() learns from this callback which
			// registers hold values that must survive.
			s.setLiveAtCall([&](JitStackHelper::LiveAtCall& live) {
				live.gps = c.gps;
				live.vecs = c.vecs;
			});
			c.around(e, s);
			// Taken after the case's own pushes, so the check after the call covers only what
			// call() itself saves. In the enclosing-save case it is 32 both times.
			const uint32_t before = s.pushedBytes();
			s.call([&] { e.blr(x16); });
			EXPECT_EQ(s.pushedBytes(), before);
			// (what the case pushed itself goes when the helper does)
			s.reset();
		});
		EXPECT_EQ(all, lines(c.expect));
	}

	// the argument registers by number
	EXPECT_TRUE(JitStackHelper::isFuncArg(x0, 1));
	// The second parameter is a count of arguments: with 1 only x0 qualifies, with 0 not even
	// that. A count of 12 still ends at x7, because the calling convention passes at most eight
	// integer arguments in registers.
	EXPECT_FALSE(JitStackHelper::isFuncArg(x1, 1));
	EXPECT_FALSE(JitStackHelper::isFuncArg(x0, 0));
	EXPECT_TRUE(JitStackHelper::isFuncArg(x7, 12));
	EXPECT_FALSE(JitStackHelper::isFuncArg(x8, 12));
	CodeHolder code;
	code.init(Environment(Arch::kAArch64));
	JitEmitter e(&code);
	JitStackHelper s(e);
	EXPECT_FALSE(s.isUsedFuncArg(x2));
	// Here the number is an index and not a count: 2 marks x2 alone.
	s.registerFuncArg(2);
	EXPECT_TRUE(s.isUsedFuncArg(x2));
	EXPECT_FALSE(s.isUsedFuncArg(x3));
}
