// The optimizer of generated host code on small hand-written lists: each
// list runs as written and as optimized on the same inputs and must give the
// same results, and the optimized list must have lost (or kept) exactly the
// instructions it should.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <asmjit/arm.h>

#include "dsp56300/jit/jit_optimizer.h"

using namespace asmjit;
using namespace asmjit::a64;
using asmjit::arm::ptr;
using dsp56k::JitOptimizer;

namespace
{
	// Code of the form void f(uint64_t* out, uint64_t in): stores what it
	// computes into out[0..3].
	using Fixture = std::function<void(Builder&)>;
	using Fn = void (*)(uint64_t*, uint64_t);

	struct Result
	{
		uint32_t instructions = 0;
		uint32_t changes = 0;
		std::vector<uint32_t> ids;	// instruction ids in order
		std::vector<uint64_t> out;	// per input, out[0..3]
	};

	// The fixture is emitted afresh into its own code holder on every call, so the plain and the
	// optimized run share no nodes. The optimizer works on the emitter's node list, so it runs
	// after the fixture and before finalize() turns the nodes into machine code.
	Result build(const Fixture& f, bool optimize, const std::vector<uint64_t>& inputs)
	{
		// Kept across calls; each call gives its function back with release(), so nothing piles up
		// between cases.
		static JitRuntime rt;
		CodeHolder code;
		code.init(rt.environment());
		dsp56k::JitEmitter b(&code);
		f(b);
		Result r;
		if (optimize)
			r.changes = JitOptimizer(b).optimize();
		// Counted after the optimizer and before assembling. Labels are nodes too and are skipped,
		// so ids holds instructions only.
		for (const BaseNode* n = b.firstNode(); n; n = n->next())
			if (n->isInst())
			{
				++r.instructions;
				// realId() leaves out the condition code, so b.ne is listed as plain kIdB.
				r.ids.push_back(n->as<InstNode>()->baseInst().realId());
			}
		EXPECT_EQ(b.finalize(), kErrorOk);
		Fn fn = nullptr;
		EXPECT_EQ(rt.add(&fn, &code), kErrorOk);
		if (!fn)
			return r;
		for (const uint64_t in : inputs)
		{
			// Cleared for every input, so slots a fixture leaves alone compare equal between the
			// two runs.
			uint64_t out[4] = {0, 0, 0, 0};
			fn(out, in);
			r.out.insert(r.out.end(), out, out + 4);
		}
		rt.release(fn);
		return r;
	}

	struct Case
	{
		const char* name;
		Fixture code;
		// A net count: an add rewritten as a mov counts as 0, and only a dropped instruction
		// counts as 1.
		uint32_t removed;					// instructions fewer after optimizing
		// When empty, only the outputs and the count are checked.
		std::vector<uint32_t> expectIds;	// the optimized list, when given
	};

	// The input arrives in x1. Zero takes the cbz branches below and the others fall through, so
	// both paths run; ~0 is the one value for which x1 + 1 wraps to 0.
	const std::vector<uint64_t> Inputs = {0, 1, 5, 0x80000000ull, ~uint64_t(0)};
}

TEST(DspCompilerOptimizer, FoldsPropagatesAndPrunesAndTheCodeStillComputesTheSame)
{
	const std::vector<Case> cases = {
		{"a constant folds into the add, the first move dies when overwritten",
			[](Builder& b) {
				b.mov(w9, 5);
				// Becomes mov w10, 8. With that, nothing reads the 5 in w9 before the next move
				// overwrites it, so the first move can go.
				b.add(w10, w9, 3);
				b.mov(w9, 7);
				b.str(x10, ptr(x0));
				b.str(x9, ptr(x0, 8));
				b.ret(x30);
			},
			1, {Inst::kIdMov, Inst::kIdMov, Inst::kIdStr, Inst::kIdStr, Inst::kIdRet}},
		{"a value changed on one path is unknown after the join",
			[](Builder& b) {
				const Label l = b.newLabel();
				b.mov(w9, 5);
				b.cbz(x1, l);
				// At the label w9 is 5 when x1 was 0 and 6 otherwise. The add must give 6 or 7, so
				// it has to stay an add.
				b.mov(w9, 6);
				b.bind(l);
				b.add(w10, w9, 1);
				b.str(x10, ptr(x0));
				b.ret(x30);
			},
			0, {Inst::kIdMov, Inst::kIdCbz, Inst::kIdMov, Inst::kIdAdd, Inst::kIdStr, Inst::kIdRet}},
		{"a value both paths agree on folds after the join",
			[](Builder& b) {
				const Label l = b.newLabel();
				b.mov(w9, 5);
				b.cbz(x1, l);
				b.mov(w9, 5);
				b.bind(l);
				// Folds to mov w10, 6. Both moves to w9 stay although the add no longer reads
				// them, so only the kind of one instruction changes.
				b.add(w10, w9, 1);
				b.str(x10, ptr(x0));
				b.ret(x30);
			},
			0, {Inst::kIdMov, Inst::kIdCbz, Inst::kIdMov, Inst::kIdMov, Inst::kIdStr, Inst::kIdRet}},
		{"a loop head reached again from below knows nothing",
			[](Builder& b) {
				const Label head = b.newLabel();
				b.mov(w9, 0);
				b.mov(w11, 3);
				b.bind(head);
				// Runs three times, w9 going 0, 2, 4, 6. Folding it with the 0 known from above
				// the label would give mov w9, 2 and store 2 instead of 6.
				b.add(w9, w9, 2);
				b.subs(w11, w11, 1);
				b.b_ne(head);
				b.str(x9, ptr(x0));
				b.ret(x30);
			},
			0, {Inst::kIdMov, Inst::kIdMov, Inst::kIdAdd, Inst::kIdSubs, Inst::kIdB, Inst::kIdStr, Inst::kIdRet}},
		{"nothing is known after an indirect branch",
			[](Builder& b) {
				const Label cont = b.newLabel();
				b.mov(w9, 5);
				// The target is only an address in x12, so the branch itself names no label.
				b.adr(x12, cont);
				b.br(x12);
				b.bind(cont);
				b.add(w10, w9, 1);
				b.str(x10, ptr(x0));
				b.ret(x30);
			},
			0, {}},
		{"an arithmetic shift fills from bit 31 and keeps no bit above it",
			[](Builder& b) {
				b.mov(w9, 0x80000000u);
				// Gives 0xFF800000. Writing w10 clears the upper half of x10, and the 64-bit store
				// shows whether the folded constant was sign-extended too far. The lsr by 4 gives
				// 0x08000000.
				b.asr(w10, w9, 8);
				b.str(x10, ptr(x0));
				b.lsr(w11, w9, 4);
				b.str(x11, ptr(x0, 8));
				// Overwrites w9 so that the first move is dead once both shifts are constants.
				// Without it w9 would still count as needed at the ret, as this last move itself
				// does.
				b.mov(w9, 0);
				b.ret(x30);
			},
			1, {Inst::kIdMov, Inst::kIdStr, Inst::kIdMov, Inst::kIdStr, Inst::kIdMov, Inst::kIdRet}},
		{"a known source register becomes an immediate, negation and inversion fold",
			[](Builder& b) {
				b.mov(x9, 12);
				b.mov(x10, x9);
				// Folds to -12 over 64 bits, while the mvn on w registers gives 0xFFFFFFF3 with
				// the upper half zero. Then neither x9 nor x10 is read before the moves at the
				// end, and their first two moves go.
				b.neg(x11, x10);
				b.mvn(w12, w10);
				b.str(x11, ptr(x0));
				b.str(x12, ptr(x0, 8));
				b.mov(x9, 0);
				b.mov(x10, 0);
				b.ret(x30);
			},
			2, {Inst::kIdMov, Inst::kIdMov, Inst::kIdStr, Inst::kIdStr, Inst::kIdMov, Inst::kIdMov, Inst::kIdRet}},
		{"a reload of a copied value is dropped or becomes a register move",
			[](Builder& b) {
				// The sum depends on the input, so no constant is known; only the fact that d3 and
				// x5 hold the same value can be used.
				b.add(x5, x1, 9);
				b.fmov(d3, x5);
				// Dropped, since x5 still holds what d3 was given. The next reload becomes mov x7,
				// x5 for the same reason.
				b.fmov(x5, d3);
				b.fmov(x7, d3);
				b.str(x5, ptr(x0));
				b.str(x7, ptr(x0, 8));
				b.ret(x30);
			},
			1, {Inst::kIdAdd, Inst::kIdFmov_v, Inst::kIdMov, Inst::kIdStr, Inst::kIdStr, Inst::kIdRet}},
		{"a copy whose general register changed in between stays a reload",
			[](Builder& b) {
				b.add(x5, x1, 9);
				b.fmov(d3, x5);
				// From here x5 is the input plus 10 while d3 still holds the input plus 9, so x7
				// has to come from d3.
				b.add(x5, x5, 1);
				b.fmov(x7, d3);
				b.str(x5, ptr(x0));
				b.str(x7, ptr(x0, 8));
				b.ret(x30);
			},
			0, {}},
		{"a compare nobody reads and stores stay; a flag-setting add whose flags are read stays",
			[](Builder& b) {
				b.cmp(x1, 3);
				// Its sum is overwritten before anyone reads it, but the cset needs its flags: x10
				// is 1 only for the input ~0.
				b.adds(x9, x1, 1);
				b.cset(w10, arm::CondCode::kEQ);
				b.str(x10, ptr(x0));
				b.mov(x9, 0);
				b.ret(x30);
			},
			0, {Inst::kIdCmp, Inst::kIdAdds, Inst::kIdCset, Inst::kIdStr, Inst::kIdMov, Inst::kIdRet}},
		{"results nobody reads are removed, loads are not",
			[](Builder& b) {
				b.ldr(x9, ptr(x0, 16));
				b.add(x10, x1, 1);
				// Its result is overwritten unread, so it goes; only then does the add before it
				// lose its one reader. Both are found only if removals carry on backwards through
				// the list.
				b.eor(x11, x1, x10);
				b.mov(x10, 3);
				b.str(x10, ptr(x0));
				b.mov(x11, 0);
				b.ret(x30);
			},
			2, {Inst::kIdLdr, Inst::kIdMov, Inst::kIdStr, Inst::kIdMov, Inst::kIdRet}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const Result plain = build(c.code, false, Inputs);
		const Result optimized = build(c.code, true, Inputs);
		EXPECT_EQ(plain.out, optimized.out);
		// Unsigned: a list that grew would wrap to a huge number and fail here as well.
		EXPECT_EQ(plain.instructions - optimized.instructions, c.removed);
		if (!c.expectIds.empty())
		{
			EXPECT_EQ(optimized.ids, c.expectIds);
		}
		if (c.removed)
		{
			EXPECT_GE(optimized.changes, c.removed);
		}
	}
}

TEST(DspCompilerOptimizer, FlagsAreLiveUntilTheNextWriterAndAtControlFlow)
{
	// Nothing is assembled or run here; the queries need only the node list.
	CodeHolder code;
	JitRuntime rt;
	code.init(rt.environment());
	dsp56k::JitEmitter b(&code);
	b.cmp(x1, 3);
	// cursor() is the node just written. The query asks about the flags after that node, not
	// before it.
	BaseNode* first = b.cursor();
	b.cset(w9, arm::CondCode::kEQ);
	BaseNode* reader = b.cursor();
	b.cmp(x1, 4);
	BaseNode* overwritten = b.cursor();
	b.cmp(x1, 5);
	b.ret(x30);
	JitOptimizer o(b);
	EXPECT_TRUE(o.areFlagsLive(first));
	EXPECT_FALSE(o.areFlagsLive(reader));	// the next compare writes them first
	EXPECT_FALSE(o.areFlagsLive(overwritten));
	// The node asked about is the compare with 5. No writer follows it before the ret, and flags
	// count as live where control leaves the list.
	EXPECT_TRUE(o.areFlagsLive(overwritten->next()));	// ret
}
