// The AArch64 back end's writer of one block: the frame, the pool of DSP
// registers (JitDspRegPool: x1 to x9, x14 to x17, and vector registers when those run
// out), pending condition codes, temporaries, counters, side exits to the
// interpreter, hardware loop ends, the system stack and the calls back into
// the compiler. Instructions are emitted into an AsmJit instruction list
// (JitEmitter) that the optimizer may rewrite before it becomes machine code.
// Used on the DSP thread while a block is compiled; allocates (the instruction
// list, cold paths, literals), locks nothing.
#pragma once
#include <asmjit/arm.h>
#include <asmjit/arm/a64builder.h>
#include <asmjit/arm/a64utils.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/jit/jit_backend.h"
#include "dsp56300/jit/jit_emitter_state.h"
#include "dsp56300/jit/jit_flag_liveness.h"
#include "dsp56300/jit/jit_emitter.h"
#include "dsp56300/jit/a64_dsp_regs.h"
#include "dsp56300/jit/a64_regpool.h"
#include "dsp56300/jit/jit_registers.h"
#include "dsp56300/jit/jit_regpool.h"
#include "dsp56300/jit/jit_stack_helper.h"

namespace dsp56k::jit::aarch64
{
    using namespace asmjit;
    using namespace asmjit::a64;
    using asmjit::arm::ptr;
    using asmjit::arm::ptr_post;
    using asmjit::arm::ptr_pre;
    using CC = asmjit::arm::CondCode;

    // Writes one block: x19 holds the compiler, x20 the register file,
    // x1 to x9, then x14 to x17, the pooled DSP registers (saved around calls
    // while they hold a value), x10 to x13 are temporaries of one instruction, v0, v30 and v31 the pending flags, x0 the one scratch (RegScratch).
    // Instruction and cycle counts of the generated instructions are added
    // up at compile time and stored before anything else looks at them.
    class BlockEmitter : public EmitterState
    {
    public:
        BlockEmitter(JitEmitter& builder, DspRegs& regs, Memory& mem) : as(builder), m_regs(regs), m_mem(mem)
        {
            m_stack.setLiveAtCall([this](JitStackHelper::LiveAtCall& live) { liveAtCall(live); });
        }
        // (a block left unfinished stores nothing on the way out)
        ~BlockEmitter() { m_dsp.reset(); }
        BlockEmitter(const BlockEmitter&) = delete;
        BlockEmitter& operator=(const BlockEmitter&) = delete;

        // x29, x30, x19 and x20, then scratch words: a repeat count and
        // where it started, and whether a call out of an instruction's side
        // path asks the block to look for due services after it. The pool
        // registers the block used are pushed above the frame.
        static constexpr int32_t FrameSize = 64;
        static constexpr int32_t ScratchOffset = 32;
        static constexpr int32_t LeaveOffset = 40;
        // Two words for an instruction whose move and data ALU write the
        // same accumulator: its value before the ALU and the ALU's result.
        static constexpr int32_t SharedAccOffset = 48;

        // The block's entry (frame, x19 and x20) and its exit, the cold
        // paths and the literals after it.
        void prologue();
        void epilogue();
        void mov32(const GpW& r, uint32_t v);
        void mov64(const GpX& r, uint64_t v);
        // A 64-bit constant in the block's literal pool.
        Label literal(uint64_t v);

        // A counter raised (or with down lowered) by n.
        void addCounter(int32_t offset, uint64_t n, bool down = false);

        // A counter raised by a number known only when running (in n) times a factor.
        void addCounterTimes(int32_t offset, const GpX& n, uint32_t factor);
        // The instruction and cycle counters: added up while the block is
        // written, stored by flushCounters.
        void addCounters(uint64_t instructions, uint64_t cycles);
        void flushCounters();
        void storePc(uint32_t pc);
        // Calls the compiler's entry point in the literal fn (x0 the
        // compiler) through the stack helper, which keeps what liveAtCall
        // tells around it.
        void callHelper(const Label& fn);
        // What a call out must keep that a called function may change.
        void liveAtCall(JitStackHelper::LiveAtCall& live);

        // ---- register pool (newInstruction starts the temporaries again at x10)

        // The host register holding DSP register p (a jit::PReg), loaded
        // into the pool when it is not there yet. It stays in that register
        // until the next instruction (locked in the pool), and so does SR
        // while flags are pending.
        GpX reg(uint32_t p);
        // Pool register r's host register, taken with the intents, SR kept
        // while flags are pending; x1 where the pool has none to give (the
        // pool has then failed the block, which is written again
        // interpreted), ok telling which.
        GpX take(PoolReg r, bool read, bool write, bool& ok);
        // Whether p is in a host register; p changed (stored when released).
        bool cached(uint32_t p) const;
        void written(uint32_t p) { m_dsp.setWritten(toPoolReg(p)); }
        JitDspRegPool& dspPool() { return m_dsp; }
        // A value's lock given up; one reg() took for the instruction stays.
        void unlockValue(PoolReg r)
        {
            if (!flagTest(m_instrLocks, r))
                m_dsp.unlock(r);
        }
        // The halves of X and Y beside the registers of jit::PReg: the pool
        // caches each apart from the whole (see JitRegPoolRegPair).
        static constexpr uint32_t P_X0 = P_Count, P_X1 = P_Count + 1, P_Y0 = P_Count + 2, P_Y1 = P_Count + 3;
        // The half a register code 4 to 7 (X0, X1, Y0, Y1) names.
        static uint32_t halfOf(uint32_t code) { return P_X0 + (code - 4); }
        static PoolReg toPoolReg(uint32_t p)
        {
            if (p >= P_Pool)
                return PoolReg(p - P_Pool);
            switch (p)
            {
            case P_X0: return DspX0;
            case P_X1: return DspX1;
            case P_Y0: return DspY0;
            case P_Y1: return DspY1;
            case P_SR: return DspSR;
            case P_A: return DspA;
            case P_B: return DspB;
            case P_X: return DspX;
            case P_Y: return DspY;
            default: return p < P_N0 ? PoolReg(DspR0 + (p - P_R0)) : PoolReg(DspN0 + (p - P_N0));
            }
        }
        GpW regW(uint32_t p) { return GpW(reg(p).id()); }
        // X (index 0) or Y (1) whole into d, with the halves written since
        // merged in; SR kept while flags are pending, as take() does.
        void wholeXY(const GpX& d, uint32_t index);
        // DSP register p's 32-bit word for one host instruction written at
        // once: its pool register when it has one, else loaded from the
        // register file into a temporary, no slot taken (an offset register
        // beside an instruction whose operands fill the pool). The pool
        // register is not kept for the instruction by this read.
        GpW wordOf(uint32_t p);
        // The same, read into t where the pool does not hold it in a host
        // register (its host register returned where it does).
        GpW wordInto(uint32_t p, const GpW& t);

        // The changed registers of a pool state into the register file.
        void storeWritten(const JitDspRegPool::State& pool);

        // The pending flags into SR and the changed registers into the
        // register file, which they stay in (before a call that may
        // look at the DSP's state).
        void writeBack();

        // After an instruction that called out to the peripherals: the
        // block returns when a service became due (an interrupt
        // requested, the units due again, the DSP told to stop) or code
        // changed.
        void leaveIfServiceDue(uint32_t next);

        // The service count plus the count to come (the literal `count`,
        // set later) compared with the units' target.
        void compareCountAhead(const Label& count);

        // A cold stub at `cold` that writes the block's state back as it
        // stands here and leaves the block with `next` as its PC.
        void exitFromCold(const Label& cold, uint32_t next);

        // After an instruction whose side path may have called out to
        // the peripherals: when it did, the block returns if a service
        // became due or code changed, as after leaveIfServiceDue.
        void leaveIfFlagged(uint32_t next);

        // The block's state at one point of its code (see EmitterState,
        // the pool's own), with the temporaries in use there.
        struct CallState : EmitterState::CallState
        {
            JitDspRegPool::State dsp;
            DspRegFlags instrLocks = 0;
        };
        struct CallSave : CallState
        {
            uint32_t liveTemps = 0; // bit n: xn (x10 to x13) holds a value
            bool vectorTemp = false;    // v1 (RegXMM) holds one
        };
        CallSave callState()
        {
            CallSave s;
            static_cast<EmitterState::CallState&>(s) = EmitterState::callState();
            s.dsp = m_dsp.capture();
            s.instrLocks = m_instrLocks;
            s.liveTemps = liveTemps();
            s.vectorTemp = m_xmmTemps.isInUse(regXMMTempA);
            return s;
        }
        // The state for a side path that stores the changed registers and
        // leaves the block (or goes back to where it branched off).
        CallState exitState()
        {
            CallState s;
            static_cast<EmitterState::CallState&>(s) = EmitterState::callState();
            s.dsp = m_dsp.capture(true);
            s.instrLocks = m_instrLocks;
            return s;
        }
        void restoreState(const CallState& s)
        {
            EmitterState::restoreState(s);
            m_dsp.restore(s.dsp);
            m_instrLocks = s.instrLocks;
        }
        // What a loop's back edge must find as its head left it.
        std::string snapshot() const { return EmitterState::snapshot() + m_dsp.signature(); }
        void newInstruction()
        {
            EmitterState::newInstruction();
            tmpRelease(0);
            unlockInstruction();
            // (not a parallel one unless its data ALU operation beside a
            // move says so: A and B written as themselves)
            m_dsp.setIsParallelOp(false, RegisterMask(0x3F));
            m_tempsHeldMost = std::max(m_tempsHeldMost, m_tempsHeldNow);
            m_tempsHeldNow = 0;
        }
        // The temporaries handed out and not given back, as a set.
        uint32_t liveTemps() const;
        // A call out of the middle of an instruction that leaves the
        // block's state (callState) and the temporaries as they were: the
        // temporaries in use at s, the pool registers holding a value at s
        // that the callee may change and the pending flags' registers are
        // pushed in 16-byte slots around it, newest popped first.
        void saveForCall(const CallSave& s);
        void restoreAfterCall(const CallSave& s);
        // Between the two: the values sources held before saveForCall
        // into targets (the call's argument registers), read from their
        // slots where the saves pushed them (the saves may have used
        // them since), else moved from the registers (nothing the saves
        // change; x0 opens a cycle among those moves). The block is
        // marked failed where that cannot be done.
        void savedValues(const std::vector<GpW>& targets, const std::vector<GpW>& sources);
        // Before restoreAfterCall: r holds v once restored (v written into
        // r's slot where the saves pushed r, else into r itself).
        void intoSaved(const GpW& r, const GpW& v);
        // Code out of the straight line, written after the block's exit.
        void cold(std::function<void()> f) { m_cold.push_back(std::move(f)); }

        // Writes the changed registers back and forgets them all: before
        // the interpreter runs and where the block ends.
        void spill();

        // ---- condition codes

        // The host instruction just written only puts in regFlagResult,
        // regFlagC or regFlagV (reg) what the pending flags are made of; the
        // epilogue drops it where nothing reads that register before it is
        // written again.
        void flagStep(const VecV& reg) { m_flagSteps.push_back({as.cursor(), reg.id()}); }

        // Those of the last flag-setting instruction, not yet in SR, for
        // an instruction that reads them.
        const LazyFlags& pendingFlags() const { return m_lazy; }

        // The flags lz leaves pending into sr (s1, s2 scratch).
        // N, U and E are worked out for the scaling mode given (that of the
        // block when negative).
        void emitFlags(const LazyFlags& lz, const GpW& sr, const GpX& s1, const GpX& s2, int scalingMode = -1);
        // The same, SR as it would then be into s1 and sr left as it is (s2
        // scratch; sr may be s2 itself, read only after the flags are made).
        void emitFlagsInto(const LazyFlags& lz, const GpX& s1, const GpX& s2, const std::function<GpW()>& sr);
        // The condition code bits lz makes into s1 (s2 scratch), without SR.
        void emitFlagBits(const LazyFlags& lz, const GpX& s1, const GpX& s2, int scalingMode);

        // The pending flags into SR.
        void materialize(int scalingMode = -1);

        // Before an instruction sets flags that clear those bits: the
        // pending flags it does not cover go into SR first.
        void beginFlags(uint32_t clear);

        // The note of unread flags n into the register file (through
        // scratch); flushNote the block's own (which is then there).
        void storeNote(const FlagNote& n, const GpW& scratch);
        void flushNote();
        // After ANDI or ORI on MR (SR as it was in oldSr), the note in
        // the register file: its flags worked out again into SR where the
        // scaling mode changed.
        void rescaleNote(const GpW& oldSr);

        // A side path's counts, registers and flags into the register file.
        void stubFlush(const CallState& state);
        // The note and the pending flags of a state into the register file
        // (SR's host register changed too when leaving the block).
        void flushFlags(const JitDspRegPool::State& pool, const FlagNote& note, const LazyFlags& lz, bool leaving);

        // ---- address modes known when the block was written

        // SR written whole: pending flags are gone, and the scaling and
        // rounding modes are checked again where next needed.
        void srWritten(const GpW& v);

        // ---- temporaries of one instruction

        // The next of x10 to x13 from the temporaries' pool, held until the
        // next instruction or tmpRelease (the block is marked failed when
        // they run out).
        GpX tmp();
        GpW tmpW() { return GpW(tmp().id()); }
        // What stands in for a temporary asked for when none is left (the
        // block is marked failed then, so its code never runs): the first
        // of the temporaries.
        static GpX standIn() { return g_regGPTemps[0]; }
        uint32_t tmpMark() const { return uint32_t(m_tmpTaken.size()); }
        // The temporaries taken with tmp() since mark go back, newest first.
        void tmpRelease(uint32_t mark)
        {
            while (m_tmpTaken.size() > mark)
            {
                m_temps.put(m_tmpTaken.back());
                m_tmpTaken.pop_back();
            }
        }
        // How many temporaries are left.
        uint32_t tmpsLeft() const { return uint32_t(m_temps.available()); }
        // The most temporaries (tmp() and RegGP alike) an instruction's
        // code held at once since tempsHeldFrom: noted whenever one is
        // handed out, up to the last newInstruction (where the code of an
        // instruction ends; the block's steps after it are not counted).
        void noteTempsHeld() { m_tempsHeldNow = std::max(m_tempsHeldNow, TempCount - tmpsLeft()); }
        void tempsHeldFrom() { m_tempsHeldNow = m_tempsHeldMost = 0; }
        uint32_t tempsHeldMost() const { return std::max(m_tempsHeldMost, m_tempsHeldNow); }
        JitRegpool& temps() { return m_temps; }
        // The vector temporary's pool: v1 alone (RegXMM).
        JitRegpool& xmmTemps() { return m_xmmTemps; }
        JitStackHelper& stack() { return m_stack; }
        // Whether r holds a DSP register of the pool that a called function
        // may change.
        bool poolHoldsVolatile(const GpX& r) const { return !JitStackHelper::isNonVolatile(r) && m_dsp.isInUse(r); }

        // Clears the bits of mask in a 32-bit register.
        void clearBits(const GpW& r, uint32_t mask);
        // After writeBack and flushCounters, before a peripheral access that
        // compiled code makes itself: the test peripheralsIfDue makes. Jumps
        // to `due` where the units are due for a step at this instruction
        // (the access then calls out, which steps them and notes the
        // instruction); else notes the instruction as looked at, as
        // peripheralsIfDue does (s and a temporary of its own scratch).
        void branchIfUnitsDue(const Label& due, const GpX& s);
        // Compares the 32-bit r with v: as an immediate where the
        // instruction takes one, else through the scratch register (a
        // temporary where that is claimed).
        void cmp32(const GpW& r, uint32_t v);
        // SR's low byte (the condition codes) from ccr's.
        void restoreCcr(const GpW& ccr) { as.bfxil(regW(P_SR), ccr, 0, 8); }
        void jump(const Label& to) { as.b(to); }

        // ---- leaving the block

        // A side path taken before the instruction changed anything: the
        // interpreter runs it, then the block returns.
        // With discard, the block is dropped first (what it was written
        // for no longer holds) and written afresh when next run.
        Label sideExit(uint32_t pc, uint32_t next, bool discard = false);

        // After a generated instruction (counted already): when a hardware
        // loop ends here, it goes round again or ends and the block returns.
        void loopEndGuard(uint32_t opPc, uint32_t len);

        // A hardware loop's end reached (everything stored, PC past the
        // last instruction): a forever loop or one with LC above 1 goes
        // back to its start, which, when it is this block's, runs here
        // while no service is due. The last pass ends in the helper.
        void loopAgainOrEnd(uint32_t opPc, uint32_t len);

        // What the DSP's serviceDue() tests, in place: a processing mode
        // other than the default or a long interrupt, the peripheral
        // target reached, a pending interrupt outside a long interrupt,
        // or the DSP told to stop.
        void branchIfServiceDue(const Label& due, uint64_t pendingInstructions = 0, uint64_t pendingCycles = 0);

        // Calls the loop end helper with everything stored; goes round
        // the block again from its start when the helper says so.
        void loopEndCall(uint32_t opPc, uint32_t len);

        // The end of a block whose last instruction was a generated
        // branch, everything stored: the loop end check with the PC as it
        // is, and a branch back to the block's start stays in the block.
        void loopEndAtExit(uint32_t opPc, uint32_t len, bool mayReturnHere);

        // A subroutine call's push of the return address and SR onto the
        // system stack (everything stored).
        void pushReturn(uint32_t ret);

        // One system stack entry from ssh and ssl, which it changes
        // (everything stored).
        void push(const GpW& ssh, const GpW& ssl);
        void pop();

        // SP and the stack counter one up or down; the new SP in sp, sc a
        // scratch register.
        void stepStack(bool up, const GpW& sp, const GpW& sc);

        // v = the top stack entry.
        void topEntry(const GpX& v);

        // DO and DOR (everything stored; with countInReg the count in
        // countReg, which this changes): LA and LC pushed, then the PC after the DO and SR; LF
        // set, FV for a forever loop. A count of 0 skips the body
        // unless the sixteen-bit mode reads it as 65536.
        void doStart(uint32_t la, bool forever, bool countInReg, uint32_t count, uint32_t next, const GpW& countReg);

        // ENDDO, and a BRKcc taken (everything stored): LF and FV from
        // the saved SR, LA and LC from the entry below it, both popped.
        void doEnd();

        // RTS: the PC from the top of the system stack, which is popped.
        void popReturn();
        // RTI: PC and SR from the top of the stack, popped; the core's mode
        // then lets no interrupt in before the next instruction.
        void popReturnFromInterrupt();
        // WAIT at pc through the core (everything stored, PC past it).
        void callWait(uint32_t pc);
        // A vector's call through the core: the long interrupt's entry
        // (everything stored).
        // The long interrupt's entry; with ifFast only in a fast interrupt,
        // else the return address ret and SR pushed as by a call.
        void callLongInterrupt(uint32_t ret, bool ifFast);

        // One instruction through the interpreter; leaves the block when
        // it reports that flow or code changed.
        void interpreted(uint32_t pc, uint32_t next, bool last, bool pcKnown);

        // Right after the prologue (where a loop going round through the
        // prologue passes too), with the compiler's helper for it: where
        // the units come due at a boundary inside the block's run, the
        // block leaves before its first instruction when the helper says
        // so, which has the instructions up to that boundary run as a
        // block of their own. Written before the block's instructions, and
        // given the count from the block's start at the last boundary
        // inside through unitsDueInPass after them (0: the test is dropped).
        void leaveIfUnitsDueInPass(bool helper);
        void unitsDueInPass(uint64_t last);
        // After an instruction whose counts are known only when run (one on
        // the interpreter, a REP counted from a register or memory), not
        // the block's last: where the units are due there or come due at a
        // boundary on up to the next such instruction (set by
        // unitsDueInPass), the block leaves after it (PC next), and the
        // next block's entry runs on up to there.
        void leaveIfUnitsDueAhead(uint32_t next);

        // The address updates generated beyond linear and modulo arithmetic;
        // a NOP before and after each instruction's code (a marker for
        // reading listings).
        AddressSupport addressing{};
        bool nopMarkers = false;
        // A hardware loop going round in the block leaves it instead when
        // its new count is a multiple of this (0: never).
        uint32_t loopExitPeriod = 0;
        // (a workspace's, attached to its code holder)
        JitEmitter& as;
        // The generators' access to the DSP registers.
        JitDspRegs dspRegs{*this};
        // The compiler's entry points in the literal pool.
        Label m_helper;
        Label m_loopEnd;
        Label m_discard;
        Label m_modeCheck;
        Label m_periphRead;
        Label m_periphWrite;
        Label m_programWrite;
        Label m_memRead;
        Label m_memWrite;
        Label m_busRead;
        Label m_busWrite;
        Label m_wait;
        Label m_longInterrupt;
        Label m_bound;
        bool inVector = false;
        bool dynamicFastInterrupts = false;  // JitConfig::dynamicFastInterrupts
        uint64_t* closedFormDivisions = nullptr;    // BlockTarget::closedFormDivisions
        // Sixteen-bit arithmetic (SR's SA) as the block is written for it:
        // the data ALU registers' sixteen-bit views on the bus. The block
        // belongs to the chain of that mode and is entered only in it; a
        // loop that wrote SR tests SA where it goes round.
        bool sixteenBit = false;
        // Where the block goes round after its code changed the mode or
        // wrote SR (at a loop's end, for its next pass): it leaves when SR's
        // mode bits are not modeSr any more, so that the pass runs on the
        // blocks written for the new mode (an M register written is tested
        // where the body uses it).
        void leaveIfModeChanged();
        // Back to the body's start for the loop's next pass, left first
        // where the mode may have changed.
        void goRound();
        // The block writes SR: a loop ending in it leaves the block for
        // its next pass, whose modes (sixteen-bit arithmetic among them)
        // are tested again there.
        bool srWrittenInBlock = false;
        const bool* codeChanged = nullptr;
        // Set by a peripheral access that stepped the units (BlockTarget).
        bool* unitsStepped = nullptr;
        bool peripheralAccess = false;  // BlockTarget
        // Where a block goes round, after the test for a service due: to
        // `due` as well (the note cleared) where a peripheral access of the
        // pass stepped the units (two temporaries).
        void branchIfUnitsStepped(const Label& due);
        // The blocks the exit may jump straight into (none: it returns).
        const BlockLinks* links = nullptr;
        // At the exit, the frame still set up: child the code of the child
        // the PC names when the run loop would start it next with nothing
        // to do before (x0 and w1 its arguments), else 0. child is a
        // temporary (x10 to x13: neither x0 nor x1, and nothing restored
        // after this touches it); the pool is empty by then, so x1 holds
        // no DSP register any more.
        void findChild(const GpX& child);
        DSP::ServiceWatch watch{};
        // the DSP the block is written for, whose peripherals' registers
        // the block may reach itself; null where every access calls out
        DSP* dsp = nullptr;
        uint32_t blockStart = 0;
        DspRegs& m_regs;
        Memory& m_mem;

    private:
        // The temporaries of the instructions, x10 first (x0 is the
        // scratch, RegScratch).
        static constexpr uint32_t TempCount = uint32_t(g_regGPTemps.size());
        // The most of them an instruction's code holds at once (all).
        static constexpr uint32_t MostHeld = TempCount;
        JitRegpool m_temps{g_regGPTemps[0], g_regGPTemps[1], g_regGPTemps[2], g_regGPTemps[3]};
        JitRegpool m_xmmTemps{regXMMTempA};
        bool m_scratchClaimed = false;
        friend class RegScratch;
        uint32_t m_tempsHeldMost = 0, m_tempsHeldNow = 0;
        std::vector<arm::Reg> m_tmpTaken;

        // The pool registers locked by reg() for the present instruction,
        // unlocked when the next begins.
        void unlockInstruction()
        {
            for (uint32_t i = 0; i < DspCount; ++i)
                if (flagTest(m_instrLocks, PoolReg(i)))
                    m_dsp.unlock(PoolReg(i));
            m_instrLocks = 0;
        }
        // SR's value in s: its host register, else in scratch.
        GpW srOf(const JitDspRegPool::State& s, const GpW& scratch);
        // Pool register r's 32-bit value in s, the same way.
        GpW pooledOf(const JitDspRegPool::State& s, PoolReg r, const GpW& scratch);
        // The vector registers holding spilled values in s that a called
        // function may change.
        static std::vector<VecV> spillsToKeep(const JitDspRegPool::State& s);
        // Inside saveForCall: the call's saves are made there.
        uint32_t m_callSaved = 0;

        // The flag steps whose register nobody reads after them, dropped
        // (see flagStep): the flags' registers followed through the block's code, its
        // side paths and loops included.
        void dropUnreadFlagSteps();
        std::vector<FlagStep> m_flagSteps;

        // Saves of the pool registers the block used, inserted before its
        // frame once the block is written, and restored after it at the exit.
        JitStackHelper m_stack{as};
        PushAllUsed m_saves{m_stack, as, false};
        JitDspRegPool m_dsp{{as, m_stack, m_temps, [this](const char* why) { fail(why); }, this}};
        DspRegFlags m_instrLocks = 0;
        BaseNode* m_restoreAt = nullptr;

        Label m_exit;
        Label m_bodyStart;
        // leaveIfUnitsDueInPass's test: its first and last node, the
        // literal of the count at the last boundary inside, its ways on and out
        BaseNode* m_dueFirst = nullptr;
        BaseNode* m_dueLast = nullptr;
        size_t m_dueLiteral = ~size_t(0);
        Label m_dueCold, m_dueBack;
        struct DueAhead
        {
            size_t literal;
            size_t boundary;    // the boundary after the instruction
            uint64_t pending;   // the count generated but not yet stored there
        };
        std::vector<DueAhead> m_dueAhead;
        std::vector<size_t> m_aheadLiterals;
        std::vector<std::pair<Label, uint64_t>> m_literals;
        std::vector<std::function<void()>> m_cold;
    };

    // The writer's one scratch register, x0, claimed for a few host
    // instructions that need nothing else (a counter's update, the PC's
    // store). It is also the first argument and the result of calls out,
    // so no claim lasts across one; a second claim while one is held marks
    // the block failed (it is written again, interpreted), and so does a
    // claim while x0 is loaded as a call's first argument.
    class RegScratch
    {
    public:
        explicit RegScratch(BlockEmitter& e, bool acquireNow = true) : m_e(e)
        {
            if (acquireNow)
                acquire();
        }
        ~RegScratch() { release(); }
        RegScratch(const RegScratch&) = delete;
        RegScratch& operator=(const RegScratch&) = delete;

        void acquire()
        {
            if (m_acquired)
                return;
            if (m_e.m_scratchClaimed)
                m_e.fail("the scratch register is claimed twice");
            if (m_e.stack().isUsedFuncArg(x0))
                m_e.fail("the scratch register holds a call's first argument");
            m_e.m_scratchClaimed = true;
            m_acquired = true;
        }
        void release()
        {
            if (!m_acquired)
                return;
            m_e.m_scratchClaimed = false;
            m_acquired = false;
        }
        bool isAcquired() const { return m_acquired; }
        static GpX get() { return x0; }

    private:
        BlockEmitter& m_e;
        bool m_acquired = false;
    };

    // Argument register n (x0 to x7) of a call being prepared, for the
    // scope that loads it and makes the call: the call's saves leave it
    // alone (it holds the argument, not a value to keep), and where a
    // pooled DSP register is held in it (x1 to x7, all of them pool
    // registers), that is pushed here, before the argument is loaded over
    // it, and popped after the call. x0, the writer's scratch and the call's result, holds
    // neither.
    class FuncArg
    {
    public:
        FuncArg(BlockEmitter& e, uint32_t n) : m_e(e), m_n(n)
        {
            if (n >= 1 && (e.temps().isInUse(get()) || e.poolHoldsVolatile(get())))
            {
                e.stack().push(get());
                m_pushed = true;
            }
            e.stack().registerFuncArg(n);
        }
        ~FuncArg()
        {
            m_e.stack().unregisterFuncArg(m_n);
            if (m_pushed)
                m_e.stack().pop(get());
        }
        FuncArg(const FuncArg&) = delete;
        FuncArg& operator=(const FuncArg&) = delete;

        GpX get() const { return g_funcArgGPs[m_n]; }
        GpW w() const { return GpW(m_n); }
        operator GpX() const { return get(); }

    private:
        BlockEmitter& m_e;
        const uint32_t m_n;
        bool m_pushed = false;
    };

    // A general register saved for a scope: pushed where the DSP register
    // pool holds a value in it or it is the register file's x20 (popped at
    // the scope's end), else left as it is.
    class PushGP
    {
    public:
        PushGP(BlockEmitter& e, const GpX& r) : m_e(e), m_r(r)
        {
            if (e.dspPool().isInUse(r) || r.id() == regDspPtr.id())
            {
                e.stack().push(r);
                m_pushed = true;
            }
        }
        ~PushGP()
        {
            if (m_pushed)
                m_e.stack().pop(m_r);
        }
        PushGP(const PushGP&) = delete;
        PushGP& operator=(const PushGP&) = delete;

        bool pushed() const { return m_pushed; }

    private:
        BlockEmitter& m_e;
        const GpX m_r;
        bool m_pushed = false;
    };

    // The vector temporary v1 for a scope, given back when released or at
    // the scope's end; a call out while it is held keeps it (its low 64
    // bits). A second one while it is held throws "DSP JIT: no more
    // temporary registers left".
    class RegXMM : public JitScopedReg
    {
    public:
        explicit RegXMM(BlockEmitter& e, bool acquireNow = true, bool weak = false)
            : JitScopedReg(e.xmmTemps(), &e.stack(), acquireNow, weak)
        {
        }
        VecV get() const { return VecV(reg().id()); }
        operator VecV() const { return get(); }
    };

    // A temporary of the block's pool (x10 to x13) for a scope: the one
    // on top when acquired, given back when released or at the scope's end.
    // With none left the block is marked failed (it is written again, all
    // interpreted) and standIn() stands in, as for tmp().
    class RegGP : public JitScopedReg
    {
    public:
        explicit RegGP(BlockEmitter& e, bool acquireNow = true, bool weak = false)
            : JitScopedReg(e.temps(), &e.stack(), false, weak), m_e(e)
        {
            if (acquireNow)
                acquire();
        }
        void acquire()
        {
            if (!isAcquired() && !m_e.temps().canHandOut(isWeak()))
            {
                m_e.fail("no temporary register left");
                return;
            }
            JitScopedReg::acquire();
            m_e.noteTempsHeld();
        }
        GpX get() const { return isAcquired() ? GpX(reg().id()) : BlockEmitter::standIn(); }
        GpW w() const { return GpW(get().id()); }
        operator GpX() const { return get(); }
        BlockEmitter& writer() const { return m_e; }

    private:
        BlockEmitter& m_e;
    };
}
