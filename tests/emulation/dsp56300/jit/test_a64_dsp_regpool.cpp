// The AArch64 pool of DSP registers, checked by the code it writes (AsmJit
// assembles AArch64 on any host): one load and one store per register and
// block, eviction into vector registers and the removal of spill moves never
// needed, the temporaries' order, locks by register masks, the shadows of a
// parallel instruction, and X and Y cached whole and as halves.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <asmjit/arm.h>

#include "dsp56300/jit/a64_regpool.h"
#include "dsp56300/jit/jit_registers.h"
#include "a64_listing.h"

using namespace asmjit;
using namespace asmjit::a64;
using namespace dsp56k;

// (named: the unity build joins this file with others)
namespace dspRegPoolTest
{
    // What one script left behind: the listing as text, the reasons the pool gave for refusing the
    // block, and whether v2 became a register to save. run() fills it and the test at the end
    // compares it with a Case.
    struct Outcome
    {
        std::vector<std::string> lines;
        std::vector<std::string> failures;
        // Only v2 is tracked, the first vector register the pool spills into in these cases; a
        // second spill goes to v3 and does not show here.
        bool v2Saved = false;    // v2 still among the registers the block saves
    };

    using Script = std::function<void(JitDspRegPool&, JitEmitter&)>;

    // Plays one script against a fresh pool and emitter, so host registers are handed out from x1
    // again in each case and the expected listings can name them outright. Nothing is executed;
    // only the text of the assembled code is kept.
    Outcome run(const Script& script)
    {
        // Declared before the pool because the failure callback holds a reference to it and may
        // still be called while the pool is being destroyed.
        Outcome out;
        CodeHolder code;
        code.init(Environment(Arch::kAArch64));
        StringLogger log;
        // Attached before any code is emitted. The listing in the log is the only evidence the
        // expected lines are compared with.
        code.setLogger(&log);
        JitEmitter e(&code);
        JitStackHelper stack(e);
        // (the block's own temporaries, x10 first)
        JitRegpool temps{g_regGPTemps[0], g_regGPTemps[1], g_regGPTemps[2], g_regGPTemps[3]};
        {
            // The inner scope ends the pool's life before finalize(). What is still cached then is
            // written back at the closing brace, so a script without releaseAll() gets its stores
            // in the listing too. The callback only collects the reasons, and the script goes on
            // after a failure.
            JitDspRegPool pool({e, stack, temps, [&](const char* why) { out.failures.emplace_back(why); }});
            script(pool, e);
            // Read while the pool still exists, after all the script's own evictions and
            // write-backs. A spill whose move was removed again must leave v2 unmarked here.
            out.v2Saved = stack.isUsed(v2);
        }
        // Comes after the pool's end and before the log is read, so the text holds the final code:
        // spill moves taken out again are absent, and stores placed back at a spill point stand
        // where they belong.
        EXPECT_EQ(e.finalize(), kErrorOk);
        out.lines = a64listing::instructions(log.data());
        return out;
    }

    // A register's field as the listing shows its address.
    std::string at(PoolReg r)
    {
        const int32_t o = JitDspRegPool::fieldOffset(r);
        // The listing leaves out an offset of zero, so the first field is plain [x20], while a
        // field at offset 8 would read [x20, 8].
        return o ? "[x20, " + std::to_string(o) + "]" : "[x20]";
    }

    // The pool's last five host registers (x9, then x14 to x17, after x1
    // to x8): N3 to N7 read in turn, locked with lock. In an expected
    // listing, Extra stands for their loads.
    const std::string Extra = "(N3 to N7 loaded)";
    // The listing text for these loads names x9 and x14 to x17, so a script must already hold
    // eight registers, in x1 to x8, when it calls this. With lock set, each call needs a matching
    // unlockExtra() before everything is released.
    void fillExtra(JitDspRegPool& p, bool lock)
    {
        // Counts from 3 so that N0, N1 and N2 stay uncached; the cases use N0 and N1 as the
        // newcomers that need room. Adding i to DspN0 relies on the eight N registers being
        // consecutive in PoolReg.
        for (uint32_t i = 3; i < 8; ++i)
        {
            // The two flags of get() are read and write. Read alone loads the value and leaves the
            // register clean, so giving it up later costs no store.
            p.get(PoolReg(DspN0 + i), true, false);
            if (lock)
                p.lock(PoolReg(DspN0 + i));
        }
    }
    void unlockExtra(JitDspRegPool& p)
    {
        // Has to run before releaseAll() in a script that locked them, since a lock still held
        // there makes the block fail.
        for (uint32_t i = 3; i < 8; ++i)
            p.unlock(PoolReg(DspN0 + i));
    }

    // The pool's thirteen host registers: R0 to R7 read in turn (x1 to
    // x8), then N3 to N7 (x9, x14 to x17). In an expected listing, Filled
    // stands for their loads.
    const std::string Filled = "(R0 to R7, N3 to N7 loaded)";
    // Leaves the pool full with R0 as the least recently used register, so outside REP code the
    // next get() of another register evicts R0 from x1. It must be the script's first use of the
    // pool, or the loads would land in other registers than Filled names.
    void fillWithR(JitDspRegPool& p, bool writeR0)
    {
        // With writeR0 the first get() asks for read and write, which marks R0 as changed although
        // no instruction alters it. The loads stay the same; only the later need for a store
        // differs.
        for (uint32_t i = 0; i < 8; ++i)
            p.get(PoolReg(DspR0 + i), true, i == 0 && writeR0);
        // Left unlocked, so all thirteen registers remain candidates for eviction.
        fillExtra(p, false);
    }

    // Replaces the placeholder lines by the load instructions they stand for and copies every
    // other line as it is, so that the whole listing can be compared.
    std::vector<std::string> expanded(const std::vector<std::string>& lines)
    {
        std::vector<std::string> out;
        for (const std::string& l : lines)
        {
            // No continue here: Filled also needs the N loads, which the next test adds for both
            // placeholders. R0 gives w1 and R7 gives w8.
            if (l == Filled)
                for (uint32_t i = 0; i < 8; ++i)
                    out.push_back("ldr w" + std::to_string(1 + i) + ", " + at(PoolReg(DspR0 + i)));
            if (l == Filled || l == Extra)
            {
                // The host registers skip from x9 to x14: i = 3 gives w9, i = 4 gives w14 and i =
                // 7 gives w17.
                for (uint32_t i = 3; i < 8; ++i)
                    out.push_back("ldr w" + std::to_string(i == 3 ? 9 : 10 + i) + ", " + at(PoolReg(DspN0 + i)));
                continue;
            }
            out.push_back(l);
        }
        return out;
    }

    // One row of the table. The fields are filled by position, so a row that sets fails must spell
    // out v2Saved before it.
    struct Case
    {
        const char* name;
        Script script;
        // Matched line by line in order, so a missing, extra or moved instruction fails the case.
        // The placeholders Filled and Extra may stand among the lines.
        std::vector<std::string> expected;  // the whole listing
        bool v2Saved = false;
        // Says only that at least one failure was reported, not which one or how many.
        bool fails = false;                 // the block is reported as not writable
    };

    // The table is built at the first call and kept, so the reference stays valid. Each script is
    // independent of the others, because run() gives it a new pool.
    const std::vector<Case>& cases()
    {
        static const std::vector<Case> c = {
            {"R0 read twice and written: one load, one store at the end",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // Both calls must give the same host register: the addition appears as w1 to w1.
                 // The second call adds the written mark without loading again.
                 const GpX a = p.get(DspR0, true, false);
                 const GpX b = p.get(DspR0, true, true);
                 e.add(b.w(), a.w(), 1);
                 p.releaseAll();
             },
             {"ldr w1, " + at(DspR0), "add w1, w1, 1", "str w1, " + at(DspR0)}},
            {"read and released unwritten: no store",
             [](JitDspRegPool& p, JitEmitter&) {
                 p.get(DspN3, true, false);
                 EXPECT_TRUE(p.release(DspN3));
                 p.releaseAll();
             },
             {"ldr w1, " + at(DspN3)}},
            {"written without a read: stored, never loaded",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // With read false the old value is not fetched, so the caller has to write the
                 // register in full; its content before that is undefined.
                 e.mov(p.get(DspSR, false, true).w(), 5);
                 p.releaseAll();
             },
             {"mov w1, 5", "str w1, " + at(DspSR)}},
            {"a fourteenth register spills the least recently used to v2; its move goes when never read back",
             [](JitDspRegPool& p, JitEmitter& e) {
                 fillWithR(p, false);
                 p.get(DspN0, true, false);
                 EXPECT_TRUE(p.isSpilled(DspR0));
                 // A marker after the eviction. In the next case it shows that the store of R0
                 // stands before it and not at the block's end.
                 e.nop();
                 p.releaseAll();
             },
             {Filled,
              "ldr w1, " + at(DspN0), "nop"}},
            {"a written register spilled and never read back is stored right after the spill point",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // R0 is marked written here. Its store must come before the load of N0, because
                 // both use w1 and the load destroys the only copy left once the spill move is
                 // dropped.
                 fillWithR(p, true);
                 p.get(DspN0, true, false);
                 e.nop();
                 p.releaseAll();
             },
             {Filled,
              "str w1, " + at(DspR0), "ldr w1, " + at(DspN0), "nop"}},
            {"a spilled register read back keeps its move and the vector register",
             [](JitDspRegPool& p, JitEmitter&) {
                 // N0 takes x1 from R0. Reading R0 back then evicts R1 from x2, so R0 returns in
                 // x2 and is stored from there; its written mark has survived the trip through d2.
                 fillWithR(p, true);
                 p.get(DspN0, true, false);
                 p.get(DspR0, true, false);  // spills R1 (used longest ago now)
                 p.releaseAll();
             },
             {Filled,
              // R1's own spill move is gone again (never read back)
              "fmov d2, x1", "ldr w1, " + at(DspN0), "fmov x2, d2", "str w2, " + at(DspR0)},
             true},
            {"a spilled register read into a hint stays spilled",
             [](JitDspRegPool& p, JitEmitter&) {
                 fillWithR(p, false);
                 p.get(DspN0, true, false);
                 // With a hint register the value is copied straight from d2 into x11. No pool
                 // register is needed for it, so nothing else is evicted.
                 EXPECT_EQ(p.get(x11, DspR0, true, false).id(), 11u);
                 EXPECT_TRUE(p.isSpilled(DspR0));
                 p.releaseAll();
             },
             {Filled,
              "fmov d2, x1", "ldr w1, " + at(DspN0), "fmov x11, d2"},
             true},
            {"a written X0 is never evicted",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // X0 in x1 is the oldest entry when N0 wants room, but it is passed over for
                 // being written, and R0 in x2 goes instead. There is no releaseAll() here, so the
                 // write-back of X0 comes from the pool's destruction.
                 e.mov(p.get(DspX0, false, true).w(), 7);
                 for (uint32_t i = 0; i < 7; ++i)
                     p.get(PoolReg(DspR0 + i), true, false);
                 fillExtra(p, false);
                 p.get(DspN0, true, false);
                 EXPECT_FALSE(p.isSpilled(DspX0));
                 EXPECT_TRUE(p.isSpilled(DspR0));
             },
             {"mov w1, 7", "ldr w2, " + at(DspR0), "ldr w3, " + at(DspR1), "ldr w4, " + at(DspR2),
              "ldr w5, " + at(DspR3), "ldr w6, " + at(DspR4), "ldr w7, " + at(DspR5), "ldr w8, " + at(DspR6),
              Extra, "fmov d2, x2", "ldr w2, " + at(DspN0),
              // the pool's end: X0 stored into its half of X
              "ldr x10, " + at(DspX), "bfi x10, x1, 0, 24", "str x10, " + at(DspX)},
             true},
            {"room wanted where only written halves may go: the least recently used half is stored",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // Four written halves in x1 to x4 and nine locked registers fill all thirteen
                 // places, so nothing can be spilled and a half has to be stored to make room.
                 e.mov(p.get(DspX0, false, true).w(), 1);
                 e.mov(p.get(DspX1, false, true).w(), 2);
                 e.mov(p.get(DspY0, false, true).w(), 3);
                 e.mov(p.get(DspY1, false, true).w(), 4);
                 for (uint32_t i = 0; i < 4; ++i)
                 {
                     p.get(PoolReg(DspR0 + i), true, false);
                     p.lock(PoolReg(DspR0 + i));
                 }
                 fillExtra(p, true);
                 EXPECT_EQ(p.get(DspN0, true, false).id(), x1.id());
                 // X1 was stored together with X0 and is clean now although it was not evicted, so
                 // releaseAll() has only the two halves of Y left to store.
                 EXPECT_FALSE(p.isWritten(DspX1));
                 for (uint32_t i = 0; i < 4; ++i)
                     p.unlock(PoolReg(DspR0 + i));
                 unlockExtra(p);
                 p.releaseAll();
             },
             {"mov w1, 1", "mov w2, 2", "mov w3, 3", "mov w4, 4", "ldr w5, " + at(DspR0), "ldr w6, " + at(DspR1),
              "ldr w7, " + at(DspR2), "ldr w8, " + at(DspR3), Extra,
              // X0 goes, and X1 with it in one store
              "lsl x10, x2, 24", "bfi x10, x1, 0, 24", "str x10, " + at(DspX), "ldr w1, " + at(DspN0),
              "lsl x10, x4, 24", "bfi x10, x3, 0, 24", "str x10, " + at(DspY)}},
            {"X read whole from its clean halves, one of them spilled: X loaded, nothing more wanted",
             [](JitDspRegPool& p, JitEmitter&) {
                 // The halves take x1 and x2 and R0 to R5 take x3 to x8. N0 then pushes X0 out of
                 // x1.
                 p.get(DspX0, true, false);
                 p.get(DspX1, true, false);
                 for (uint32_t i = 0; i < 6; ++i)
                     p.get(PoolReg(DspR0 + i), true, false);
                 fillExtra(p, true);
                 p.get(DspN0, true, false);
                 EXPECT_TRUE(p.isSpilled(DspX0));
                 for (uint32_t i = 0; i < 6; ++i)
                     p.lock(PoolReg(DspR0 + i));
                 // With N0 locked as well, twelve of the thirteen registers are fixed and only x2,
                 // holding X1, can be given up. X is loaded there; both halves are clean, so the
                 // register file already has their values and their spill moves can go.
                 p.lock(DspN0);
                 p.getXY(x11, 0);
                 for (uint32_t i = 0; i < 6; ++i)
                     p.unlock(PoolReg(DspR0 + i));
                 unlockExtra(p);
                 p.unlock(DspN0);
                 p.releaseAll();
             },
             {"ldr x1, " + at(DspX), "and w1, w1, 16777215", "ldr x2, " + at(DspX), "lsr x2, x2, 24",
              "ldr w3, " + at(DspR0), "ldr w4, " + at(DspR1), "ldr w5, " + at(DspR2), "ldr w6, " + at(DspR3),
              "ldr w7, " + at(DspR4), "ldr w8, " + at(DspR5), Extra, "ldr w1, " + at(DspN0), "ldr x2, " + at(DspX),
              "mov x11, x2"}},
            {"a written half stored for a call goes into the cached whole before it counts as clean",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // X is cached in x1 before its half changes, so x1 is out of date as soon as X0
                 // is written in w2.
                 p.getXY(x11, 0);
                 e.mov(p.get(DspX0, false, true).w(), 1);
                 p.debugStoreAll();
                 // Once the written mark is gone nothing else would tell that x1 lacks the new X0.
                 // Without the insert into x1, the second whole read would give x12 the old half.
                 p.clearWrittenAll();
                 p.getXY(x12, 0);
                 p.releaseAll();
             },
             {"ldr x1, " + at(DspX), "mov x11, x1", "mov w2, 1", "ldr x10, " + at(DspX), "bfi x10, x2, 0, 24",
              "str x10, " + at(DspX), "bfi x1, x2, 0, 24", "mov x12, x1"}},
            {"every host register locked: no room, the block fails",
             [](JitDspRegPool& p, JitEmitter&) {
                 // Eight R registers and five N registers are all locked, which leaves no
                 // candidate for eviction.
                 for (uint32_t i = 0; i < 8; ++i)
                 {
                     p.get(PoolReg(DspR0 + i), true, false);
                     p.lock(PoolReg(DspR0 + i));
                 }
                 fillExtra(p, true);
                 EXPECT_FALSE(p.canMakeSpace(DspN0));
                 // The caller gets an invalid register and the failure is reported through the
                 // callback; no load of N0 is written.
                 EXPECT_EQ(p.get(DspN0, true, false).id(), BaseReg::kIdBad);
                 // The locks are taken off first because releaseAll() reports a failure of its own
                 // for a locked register, which would hide whether the refused get() did.
                 for (uint32_t i = 0; i < 8; ++i)
                     p.unlock(PoolReg(DspR0 + i));
                 unlockExtra(p);
                 p.releaseAll();
             },
             {Filled},
             false, true},
            {"outside REP code a freed register goes to the back of the free ones",
             [](JitDspRegPool& p, JitEmitter&) {
                 p.get(DspR0, true, false);
                 p.get(DspR1, true, false);
                 // x1 is free again, but registers never used so far come before it, so R2 is
                 // loaded into w3.
                 p.release(DspR0);
                 p.get(DspR2, true, false);
                 p.releaseAll();
             },
             {"ldr w1, " + at(DspR0), "ldr w2, " + at(DspR1), "ldr w3, " + at(DspR2)}},
            {"inside REP code a freed register is the next handed out",
             [](JitDspRegPool& p, JitEmitter&) {
                 // The same steps as in the case before, with only this flag added: R2 now takes
                 // over w1 at once.
                 p.setRepeatFlag(true);
                 p.get(DspR0, true, false);
                 p.get(DspR1, true, false);
                 p.release(DspR0);
                 p.get(DspR2, true, false);
                 p.releaseAll();
             },
             {"ldr w1, " + at(DspR0), "ldr w2, " + at(DspR1), "ldr w1, " + at(DspR2)}},
            {"inside REP code a newly cached register is the first to be evicted",
             [](JitDspRegPool& p, JitEmitter&) {
                 p.setRepeatFlag(true);
                 fillWithR(p, false);
                 p.get(DspN0, true, false);
                 // N7 was cached last, in x17, and is the one to go, whereas outside REP code it
                 // would have been R0. It is clean and not read back, so its spill leaves no
                 // instruction.
                 EXPECT_TRUE(p.isSpilled(DspN7));
                 p.releaseAll();
             },
             {Filled,
              "ldr w17, " + at(DspN0)}},
            {"writing A without reading it drops the shadow's pending value",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // DspAwrite is the shadow that takes A's new value while a parallel instruction
                 // runs. It gets x1 here, and the later full write of A in x2 makes that value
                 // obsolete, so only x2 is stored.
                 p.setIsParallelOp(true, RegisterMask(7));
                 e.mov(p.get(DspAwrite, false, true), 1);
                 p.setIsParallelOp(false, RegisterMask(0x3F));
                 e.mov(p.get(DspA, false, true), 2);
                 EXPECT_FALSE(p.isInUse(DspAwrite));
                 p.releaseAll();
             },
             // (the shadow's host register goes to the back of the free ones)
             {"mov x1, 1", "mov x2, 2", "str x2, " + at(DspA)}},
            {"a parallel instruction's move reads the old A; afterwards A holds the ALU's result",
             [](JitDspRegPool& p, JitEmitter& e) {
                 p.setIsParallelOp(true, RegisterMask(7));
                 const GpX shadow = p.get(DspAwrite, false, true);
                 // The lock keeps the result in its register while the move part asks for others.
                 // The script never unlocks it: parallelOpEpilog() ends the shadow's use, and the
                 // block does not fail.
                 p.lock(DspAwrite);
                 e.mov(shadow, 3);                       // the ALU part
                 const GpX old = p.get(DspA, true, false);
                 e.mov(x11, old);                         // the move part
                 // Copies the shadow into A only now, after the move has read the old value. Done
                 // earlier, x11 would receive 3 instead of what A held before the instruction.
                 p.parallelOpEpilog();
                 EXPECT_TRUE(p.isWritten(DspA));
                 EXPECT_FALSE(p.isInUse(DspAwrite));
                 p.setIsParallelOp(false, RegisterMask(0x3F));
                 p.releaseAll();
             },
             {"mov x1, 3", "ldr x2, " + at(DspA), "mov x11, x2", "mov x2, x1", "str x2, " + at(DspA)}},
            {"the shadow's result reaches A where A is not held",
             [](JitDspRegPool& p, JitEmitter& e) {
                 p.setIsParallelOp(true, RegisterMask(7));
                 e.mov(p.get(DspAwrite, false, true), 4);
                 p.lock(DspAwrite);
                 // A gets a register without a load, since the result replaces it in full.
                 p.parallelOpEpilog();
                 p.setIsParallelOp(false, RegisterMask(0x3F));
                 p.releaseAll();
             },
             {"mov x1, 4", "mov x2, x1", "str x2, " + at(DspA)}},
            {"debugStoreAll then releaseAll stores each written register twice",
             [](JitDspRegPool& p, JitEmitter& e) {
                 e.mov(p.get(DspR3, false, true).w(), 1);
                 p.get(DspR4, true, false);
                 // Stores the value but leaves the written mark, so the store at the end is not
                 // saved. R4 is clean and is stored by neither call.
                 p.debugStoreAll();
                 EXPECT_TRUE(p.isWritten(DspR3));
                 p.releaseAll();
             },
             {"mov w1, 1", "ldr w2, " + at(DspR4), "str w1, " + at(DspR3), "str w1, " + at(DspR3)}},
            {"X0 written, then X read whole: the half inserted; X0 stored into its half, X never",
             [](JitDspRegPool& p, JitEmitter& e) {
                 e.mov(p.get(DspX0, false, true).w(), 1);
                 // The whole is loaded from the register file, which still has the old X0, so the
                 // newer half must be inserted before x11 gets its copy. X itself does not become
                 // written by this.
                 p.getXY(x11, 0);
                 p.releaseAll();
             },
             {"mov w1, 1", "ldr x2, " + at(DspX), "bfi x2, x1, 0, 24", "mov x11, x2",
              "ldr x10, " + at(DspX), "bfi x10, x1, 0, 24", "str x10, " + at(DspX)}},
            {"X0 and X1 written: one shift, one insert, one store",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // Both halves together cover all 48 bits of X, so the old value need not be
                 // loaded: 2 shifted left by 24 with 1 inserted gives $2000001.
                 e.mov(p.get(DspX0, false, true).w(), 1);
                 e.mov(p.get(DspX1, false, true).w(), 2);
                 p.releaseAll();
             },
             {"mov w1, 1", "mov w2, 2", "lsl x10, x2, 24", "bfi x10, x1, 0, 24", "str x10, " + at(DspX)}},
            {"X0 read while X is cached: extracted, no memory access",
             [](JitDspRegPool& p, JitEmitter&) {
                 p.getXY(x11, 0);
                 // X0 gets a pool register of its own, x2, taken from bits 0 to 23 of x1, and is
                 // then copied to the register asked for.
                 p.getXY0(w12, 0);
                 p.releaseAll();
             },
             {"ldr x1, " + at(DspX), "mov x11, x1", "ubfx x2, x1, 0, 24", "mov w12, w2"}},
            {"X1 and Y0 read from the register file",
             [](JitDspRegPool& p, JitEmitter&) {
                 // Both start from a 64-bit load of the whole pair. The upper half is shifted down
                 // by 24; the lower half is masked with 16777215, which is $FFFFFF.
                 p.get(DspX1, true, false);
                 p.get(DspY0, true, false);
                 p.releaseAll();
             },
             {"ldr x1, " + at(DspX), "lsr x1, x1, 24", "ldr x2, " + at(DspY), "and w2, w2, 16777215"}},
            {"X read whole from its clean cached halves: X stays uncached",
             [](JitDspRegPool& p, JitEmitter&) {
                 p.get(DspX0, true, false);
                 p.get(DspX1, true, false);
                 // Both halves are at hand, so the whole is put together directly in x11 and
                 // neither a load nor another pool register is spent on it.
                 p.getXY(x11, 0);
                 EXPECT_FALSE(p.isInUse(DspX));
                 p.releaseAll();
             },
             {"ldr x1, " + at(DspX), "and w1, w1, 16777215", "ldr x2, " + at(DspX), "lsr x2, x2, 24",
              "lsl x11, x2, 24", "bfi x11, x1, 0, 24"}},
            {"a half stored while X is cached goes into the cached X too",
             [](JitDspRegPool& p, JitEmitter& e) {
                 p.getXY(x11, 0);
                 e.mov(p.get(DspX1, false, true).w(), 1);
                 // Storing a single half means loading X into x10, inserting at bit 24 and storing
                 // it back. The same insert into x1 keeps the cached whole equal to the register
                 // file, so the two reads that follow see the new X1.
                 p.release(DspX1);
                 p.getXY0(w12, 0);
                 p.getXY1(w13, 0);
                 p.releaseAll();
             },
             {"ldr x1, " + at(DspX), "mov x11, x1", "mov w2, 1", "ldr x10, " + at(DspX), "bfi x10, x2, 24, 24",
              "str x10, " + at(DspX), "bfi x1, x2, 24, 24", "ubfx x3, x1, 0, 24", "mov w12, w3",
              "ubfx x4, x1, 24, 24", "mov w13, w4"}},
            {"a register still locked where everything is written back: the block fails",
             [](JitDspRegPool& p, JitEmitter&) {
                 p.get(DspR0, false, true);
                 p.lock(DspR0);
                 // The locked R0 is not stored even though it is marked written, so the listing
                 // stays empty and the failure is the only result.
                 p.releaseAll();
             },
             {}, false, true},
            {"a copy between two spilled registers keeps the source's spill move and stores the copy",
             [](JitDspRegPool& p, JitEmitter&) {
                 fillWithR(p, false);
                 p.get(DspN0, true, false);
                 p.get(DspN1, true, false);
                 EXPECT_TRUE(p.isSpilled(DspR0) && p.isSpilled(DspR1));
                 // The destination comes first. R0 lies in v2 and R1 in v3, so the copy is made
                 // between vector registers without bringing either back.
                 EXPECT_TRUE(p.move(DspR1, DspR0));
                 // The script marks R1 itself, which brings about the store from s3. R1's own
                 // spill move is gone because the copy replaces that value.
                 p.setWritten(DspR1);
                 p.releaseAll();
             },
             {Filled,
              "fmov d2, x1", "ldr w1, " + at(DspN0), "ldr w2, " + at(DspN1), "mov v3.16b, v2.16b",
              "str s3, " + at(DspR1)},
             true},
            {"X written whole and X0 after it: the whole is stored first, the newer half over it",
             [](JitDspRegPool& p, JitEmitter& e) {
                 // Two written versions of the low half exist now, the 3 in X and the newer 1 in
                 // X0. Storing X last would put the 3 back over the 1.
                 e.mov(p.get(DspX, false, true), 3);
                 e.mov(p.get(DspX0, false, true).w(), 1);
                 p.releaseAll();
             },
             {"mov x1, 3", "mov w2, 1", "str x1, " + at(DspX), "ldr x10, " + at(DspX), "bfi x10, x2, 0, 24",
              "str x10, " + at(DspX)}},
            {"X0 released alone while X is written whole: X goes to the register file first",
             [](JitDspRegPool& p, JitEmitter& e) {
                 e.mov(p.get(DspX, false, true), 3);
                 e.mov(p.get(DspX0, false, true).w(), 1);
                 // X cannot stay behind as written: its later store would overwrite the half
                 // released here. It is therefore stored and dropped before X0 goes out.
                 p.release(DspX0);
                 EXPECT_FALSE(p.isInUse(DspX));
                 p.releaseAll();
             },
             {"mov x1, 3", "mov w2, 1", "str x1, " + at(DspX), "ldr x10, " + at(DspX), "bfi x10, x2, 0, 24",
              "str x10, " + at(DspX)}},
            {"temporaries: TempH first, then TempG, and TempG again once given back; a ninth is refused",
             [](JitDspRegPool& p, JitEmitter&) {
                 EXPECT_EQ(p.aquireTemp(), TempH);
                 EXPECT_EQ(p.aquireTemp(), TempG);
                 p.releaseTemp(TempG);
                 EXPECT_EQ(p.aquireTemp(), TempG);
                 // A temporary gets its host register only through get(). Giving it back frees
                 // that register with no store, because a temporary has no field in the register
                 // file.
                 const GpX t = p.get(TempG, false, true);
                 EXPECT_TRUE(p.isInUse(t));
                 p.releaseTemp(TempG);
                 EXPECT_FALSE(p.isInUse(t));
                 // TempH is still held from the start, so these seven make eight. The next request
                 // gets DspCount, which means no temporary, and the block is reported as failed.
                 for (int i = 0; i < 7; ++i)
                     EXPECT_NE(p.aquireTemp(), DspCount);
                 EXPECT_EQ(p.aquireTemp(), DspCount);
             },
             {}, false, true},
            {"locked by masks: X0's bit alone takes X0, not X",
             [](JitDspRegPool& p, JitEmitter&) {
                 // The first mask names the registers read, the second those written. The
                 // registers locked come back as a list, which is handed to unlock() afterwards.
                 const auto locked = p.lock(RegisterMask(1ull << 6), RegisterMask(0));
                 EXPECT_EQ(locked, std::vector<PoolReg>{DspX0});
                 EXPECT_FALSE(p.isInUse(DspX));
                 p.unlock(locked);
                 p.releaseAll();
             },
             {"ldr x1, " + at(DspX), "and w1, w1, 16777215"}},
            {"locked by masks: X0's and X1's bits take X too; R2 written is marked so",
             [](JitDspRegPool& p, JitEmitter&) {
                 // Bits 6 and 7 together ask for both halves, so X is cached first and the halves
                 // are extracted from it. R2, bit 12, is only written and so takes w1 without a
                 // load.
                 const auto locked = p.lock(RegisterMask(3ull << 6), RegisterMask(1ull << 12));
                 EXPECT_EQ(locked, (std::vector<PoolReg>{DspR2, DspX, DspX0, DspX1}));
                 EXPECT_TRUE(p.isWritten(DspR2));
                 // A locked register is not given up; release() reports that by returning false.
                 EXPECT_FALSE(p.release(DspX0));
                 p.unlock(locked);
                 p.releaseAll();
             },
             // X0 and X1 come out of the cached X
             {"ldr x2, " + at(DspX), "ubfx x3, x2, 0, 24", "ubfx x4, x2, 24, 24", "str w1, " + at(DspR2)}},
            {"locked by masks inside a parallel instruction: A's write bits lock its shadow",
             [](JitDspRegPool& p, JitEmitter&) {
                 p.setIsParallelOp(true, RegisterMask(7));
                 const auto locked = p.lock(RegisterMask(0), RegisterMask(7));
                 EXPECT_EQ(locked, std::vector<PoolReg>{DspAwrite});
                 EXPECT_FALSE(p.isInUse(DspA));
                 // No parallelOpEpilog() follows in this script, so the shadow is not copied to
                 // A's register; its x1 is stored straight into A's field.
                 p.unlock(locked);
                 p.setIsParallelOp(false, RegisterMask(0x3F));
                 p.releaseAll();
             },
             {"str x1, " + at(DspA)}},
        };
        return c;
    }

    using a64listing::joined;
}

// Goes through the whole table even when a case fails, since the checks are expectations that do
// not stop the test.
TEST(JitA64DspRegPool, WritesTheCodeOfEachCase)
{
    using namespace dspRegPoolTest;
    for (const Case& c : cases())
    {
        // Puts the case's name into the message of each failure below, including those raised
        // inside the script while run() plays it.
        SCOPED_TRACE(c.name);
        const Outcome o = run(c.script);
        // Compared as one text each, so a mismatch shows the two listings in full.
        EXPECT_EQ(joined(o.lines), joined(expanded(c.expected)));
        EXPECT_EQ(o.v2Saved, c.v2Saved);
        EXPECT_EQ(!o.failures.empty(), c.fails);
    }
}
