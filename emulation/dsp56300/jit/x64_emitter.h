// The x86-64 back end's writer of one block: the frame, the register pool,
// temporaries, counters, side exits to the interpreter, hardware loop ends,
// the head a loop goes round to in place, pending condition codes and the
// calls back into the compiler, through AsmJit's x86 instruction list
// (x86::Builder). Baseline x86-64 (BMI2 where the host has it, chosen at run time; no AVX2).
// Used on the DSP thread while a block is compiled; allocates (the instruction
// list, cold paths), locks nothing.
#pragma once
#include <asmjit/x86.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/jit/jit_backend.h"
#include "dsp56300/jit/jit_emitter_state.h"
#include "dsp56300/jit/jit_flag_liveness.h"
#include "dsp56300/jit/jit_registers.h"

namespace dsp56k::jit::x64
{
    // Why a block failed where an instruction needed more temporaries than
    // there are.
    inline constexpr const char* NoTemporaryLeft = "no temporary register left";

    using namespace asmjit;
    using namespace asmjit::x86;

    // Pool slots in use on x86-64: rbx and r12 to r15 (saved by the
    // block), r8 and r9 (nothing in the pool lives across a call: every
    // call out of a block stores the pool first and forgets it, or leaves
    // the block).
    constexpr uint32_t HostPoolSlots = 7;
    static_assert(HostPoolSlots <= PoolSlots);

    // Writes one block: rbp holds the register file, the compiler sits in
    // the frame's first word; rax, rcx, rdx, rsi and rdi are the
    // temporaries of one instruction, r11 the result of the last
    // flag-setting instruction and r10 its C (bit 0) and V (bit 1). Instruction and cycle counts of the
    // generated instructions are added up at compile time and stored
    // before anything else looks at them.
    class BlockEmitter : public EmitterState
    {
    public:
        BlockEmitter(Builder& builder, DspRegs& regs, Memory& mem) : as(builder), m_regs(regs), m_mem(mem) {}

        // The frame: the compiler's address, a repeat count and where it
        // started, and whether a call out of an instruction's side path
        // asks the block to look for due services after it.
        static constexpr int32_t FrameSize = 56;
        static constexpr int32_t JitOffset = 0;
        static constexpr int32_t ScratchOffset = 8;
        static constexpr int32_t LeaveOffset = 24;
        // Two words for an instruction whose move and data ALU write the
        // same accumulator: its value before the ALU and the ALU's result.
        static constexpr int32_t SharedAccOffset = 32;
        // Below the frame while a side path calls out: every caller-saved
        // register the block uses (the temporaries, r8 to r11), each in
        // its word (savedSlot).
        static constexpr int32_t SavedCallSize = 80;
        static int32_t savedSlot(const Gp& r);

        void prologue();
        void epilogue();
        void storePc(uint32_t pc);
        // Calls the compiler's function at fn, the compiler in rdi
        // (arguments after it already in esi, edx, ecx).
        void callHelper(uint64_t fn);

        // An argument of callOut: a register's low word or a constant.
        struct CallArg
        {
            CallArg(const Gp& r) : reg(r), isReg(true) {}
            CallArg(uint32_t v) : value(v) {}
            Gp reg;
            uint32_t value = 0;
            bool isReg = false;
        };
        // A call out of the middle of an instruction, after writeBack (no
        // flags pending): the compiler's function at fn with args after
        // the compiler (up to three, each in a register or a constant). The
        // temporaries handed out so far and the pool's registers the call
        // may change (r8, r9) come back as they were; the function's
        // result is in r11d after it.
        void callOut(uint64_t fn, std::initializer_list<CallArg> args);
        // The same on a path of its own, entered at `from`, for an access
        // that calls out only when the units are due: every temporary and
        // r8, r9 kept, the result (when given) into `result`, then back to
        // `back`. At most one register argument (more mark the block failed).
        void coldCallOut(const Label& from, const Label& back, uint64_t fn, std::initializer_list<CallArg> args,
                         const Gp* result);
        // After writeBack and flushCounters, before a peripheral access that
        // compiled code makes itself: the test peripheralsIfDue makes. Jumps
        // to `due` where the units are due for a step at this instruction
        // (the access then calls out, which steps them and notes the
        // instruction); else notes the instruction as looked at, as
        // peripheralsIfDue does (s1, s2 scratch).
        void branchIfUnitsDue(const Label& due, const Gp& s1, const Gp& s2);

        // The instruction and cycle counters: added up while the block is
        // written, stored by flushCounters.
        void addCounters(uint64_t instructions, uint64_t cycles);
        void flushCounters();

        // ---- register pool

        // The host register (64 bits) holding DSP register p, loaded into
        // the pool when it is not there yet. X or Y held as its low word only
        // is made whole first, which changes the host's flags: fetch every
        // register before the instruction whose flags a branch, cmov or setcc
        // reads, never between them (evicting to make room does the same).
        Gp reg(uint32_t p);
        Gp regW(uint32_t p) { return reg(p).r32(); }
        // X or Y (p) for a read of its low word only: the host register,
        // whose low 24 bits are X0 (Y0); the high word is not brought in.
        Gp regLow(uint32_t p);
        // Where a read of X or Y (p) as 48 bits finds its high word in
        // bits 24 to 47: the host register, or the register file when
        // the pool holds only the low word.
        Operand highOf(uint32_t p)
        {
            if (cached(p) && m_pool.low[p])
                return qword_ptr(rbp, pregOffset(p));
            return reg(p);
        }
        // Whether X0 or Y0 (p of X or Y) may be written by writeLow: the
        // register file holds the high word (the register not changed
        // since it was loaded, or held as its low word already).
        bool lowWritable(uint32_t p) const { return !(cached(p) && m_pool.dirty[p] && !m_pool.low[p]); }
        // X or Y (p) for a read of one of its words: the low one (high
        // false) in the low 24 bits, the high one in bits 24 to 47.
        Operand half(uint32_t p, bool high) { return high ? highOf(p) : Operand(regLow(p)); }
        // X0 or Y0 from v's low 24 bits, the host register then holding
        // only the low word.
        void writeLow(uint32_t p, const Gp& v);
        // X or Y (p, in the pool) into the register file whole, the host
        // register then holding what the file holds.
        void storeWhole(uint32_t p);
        // DSP register p's word to read once: its pool register when it
        // has one, else its word in the register file (no slot taken, as
        // for an offset register beside an instruction that fills the pool).
        // A pool register is not kept for the instruction by this read: the
        // operand is for the host instruction written at once, and the
        // slot may go to a register the instruction needs after it.
        Operand wordOf(uint32_t p)
        {
            if (cached(p))
                return slotReg(uint32_t(m_pool.slotOf[p])).r32();
            return dword_ptr(rbp, pregOffset(p));
        }
        // The same for all 64 bits of a register that an instruction only
        // reads (MAX's and MAXM's A beside an XY move that fills the pool).
        Operand valueOf(uint32_t p)
        {
            if (cached(p))
                return reg(p);
            return qword_ptr(rbp, pregOffset(p));
        }
        // The address of X or Y memory in a pool slot, where one is free
        // or holds it already; else none (the caller loads it).
        Gp areaBaseReg(EMemArea area);
        void storeDirty(const Pool& pool);
        // The pending flags into SR and the changed registers into the
        // register file, which they stay in (before a call that may look
        // at the DSP's state).
        void writeBack();
        // Writes the changed registers back and forgets them all: before
        // the interpreter runs and where the block ends.
        void spill();

        // A register changed: a value from the pool's registers written
        // back when it leaves the pool; an address register no longer
        // known to point below a limit.
        void written(uint32_t p)
        {
            if (p >= P_R0 && p < P_R0 + 8)
                m_below[p - P_R0] = 0;
            EmitterState::written(p);
        }

        // The block's state here (see EmitterState); a read of the flags
        // taken as pending at a loop's head.
        CallState callState()
        {
            if (m_headFlags && m_lazy.pending)
                headFlagsRead = true;
            return EmitterState::callState();
        }

        // The registers the pool holds beyond those of other, unchanged
        // since they were loaded, forgotten (where two paths join, one of
        // which loaded more).
        void forgetCleanBeyond(const Pool& other)
        {
            for (uint32_t p = 0; p < P_Count; ++p)
                if (m_pool.slotOf[p] >= 0 && other.slotOf[p] < 0 && !m_pool.dirty[p])
                    m_pool.release(p);
        }

        // ---- address registers known to point below a limit (tested
        // since the last spill, and changed since only by steps that
        // keep them in their buffer); 0 when nothing is known.
        uint32_t addressBelow(uint32_t n) const { return m_below[n]; }
        void setAddressBelow(uint32_t n, uint32_t limit) { m_below[n] = limit; }

        // ---- condition codes

        // The host instruction just written only puts in r10 or r11 (reg)
        // what the pending flags are made of; the epilogue drops it where
        // nothing reads that register before it is written again.
        void flagStep(const Gp& reg) { m_flagSteps.push_back({as.cursor(), reg.id()}); }

        // Those of the last flag-setting instruction, not yet in SR, for
        // an instruction that reads them (as callState()).
        const LazyFlags& pendingFlags()
        {
            if (m_headFlags && m_lazy.pending)
                headFlagsRead = true;
            return m_lazy;
        }

        // The flags lz leaves pending into sr (s1, s2 scratch); with
        // lDone, L has the pending V already.
        // N, U and E are worked out for the scaling mode given (that of the
        // block when negative).
        void emitFlags(const LazyFlags& lz, const Gp& sr, const Gp& s1, const Gp& s2, bool lDone = false, int scalingMode = -1);
        // The pending V is in SR's L already (an overflow path that sets
        // both); cleared by every other instruction that sets flags.
        bool vInL = false;
        // The pending flags into SR (two temporaries for the while).
        void materialize(int scalingMode = -1);
        // Before an instruction sets flags that clear those bits: the
        // pending flags it does not cover go into SR first. Then r10 and
        // r11 are the instruction's, and endFlags leaves its flags pending.
        void beginFlags(uint32_t clear);
        // The note of unread flags n into the register file; flushNote
        // the block's own (which is then there).
        void storeNote(const FlagNote& n);
        void flushNote();
        // Before an instruction sets the flags in clear: the note it
        // takes over only in part stored while r11 still holds its result.
        void noteFlags(uint32_t clear)
        {
            if (noteKeepsPending(clear))
                flushNote();
            noteTakes(clear);
        }
        // After ANDI or ORI on MR (SR as it was in oldSr), the note in
        // the register file: its flags worked out again into SR where the
        // scaling mode changed.
        void rescaleNote(const Gp& oldSr);
        // A side path's counts, registers and flags into the register
        // file (rax and rcx scratch).
        void stubFlush(const CallState& state);

        // ---- modes known when the block was written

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

        // SR written whole by a move (the pending flags dropped): the
        // scaling and rounding modes are tested again.
        void srWritten(const Gp& v)
        {
            srWrittenInBlock = true;
            m_headFlags = false;
            noLoopEnd = false;
            forgetSr();
            as.mov(regW(P_SR), v.r32());
            written(P_SR);
        }

        // ---- temporaries of one instruction (64 bits; .r32() for words)

        Gp tmp();
        Gp tmpW() { return tmp().r32(); }
        // The most temporaries one instruction held since tmpHighReset.
        void tmpHighReset() { m_tmpHigh = m_tmpNext; }
        uint32_t tmpHigh() const { return m_tmpHigh; }
        // Calls out of the middle of an instruction written so far (callOut).
        uint32_t callsOut() const { return m_callsOut; }

        // SR's low byte (the condition codes) from ccr's (which is changed).
        void restoreCcr(const Gp& ccr)
        {
            const Gp sr = regW(P_SR);
            as.and_(ccr, 0xFF);
            as.and_(sr, ~0xFFu);
            as.or_(sr, ccr);
        }
        void jump(const Label& to) { as.jmp(to); }

        // ---- leaving the block

        // A side path taken before the instruction changed anything: the
        // interpreter runs it, then the block returns. With discard, the
        // block is dropped first (what it was written for no longer
        // holds) and written afresh when next run.
        Label sideExit(uint32_t pc, uint32_t next, bool discard = false);

        // After a generated instruction (counted already): when a hardware
        // loop ends here, the loop end runs in the compiler, and the block
        // goes round again when the loop's start is the block's and no
        // service is due, else returns.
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
        // pendingInstructions, pendingCycles: those generated but not yet in
        // the counters.
        void branchIfServiceDue(const Label& due, uint64_t pendingInstructions = 0, uint64_t pendingCycles = 0, bool asDistance = false);

        // After an instruction that called out to the peripherals or
        // wrote program memory: the block returns when a service became
        // due (an interrupt requested, the units due again, the DSP told
        // to stop) or code changed.
        void leaveIfServiceDue(uint32_t next);

        // The service count plus the count to come (the add's immediate,
        // set later) compared with the units' target; the add.
        InstNode* compareCountAhead();

        // A cold stub at `cold` that writes the block's state back as it
        // stands here and leaves the block with `next` as its PC.
        void exitFromCold(const Label& cold, uint32_t next);

        // After an instruction whose side path may have called out to
        // the peripherals: when it did, the block returns if a service
        // became due or code changed, as after leaveIfServiceDue.
        void leaveIfFlagged(uint32_t next);

        // A call out of a side path in the middle of an instruction that
        // leaves the block's state (callState), the temporaries and the
        // pending flags as they were: the callee finds the changed
        // registers, SR and the counters in the register file.
        void saveForCall(const CallState& s);
        void restoreAfterCall(const CallState& s);
        // Code out of the straight line, written after the block's exit.
        void cold(std::function<void()> f) { m_cold.push_back(std::move(f)); }
        // The host register of the pool slot holding p, which the pool must hold.
        Gp pooled(const Pool& pool, uint32_t p) const { return slotReg(uint32_t(pool.slotOf[p])); }

        // Calls the loop end helper with everything stored; goes round
        // the block again from its start when the helper says so.
        void loopEndCall(uint32_t opPc, uint32_t len);

        // The end of a block whose last instruction was a generated
        // branch, everything stored: the loop end check with the PC as it
        // is, and a branch back to the block's start stays in the block
        // while no service is due.
        void loopEndAtExit(uint32_t opPc, uint32_t len, bool mayReturnHere);

        // ---- the system stack and hardware loops (everything stored)

        // A subroutine call's push of the return address and SR.
        void pushReturn(uint32_t ret);
        // RTS: the PC from the top entry, which is popped.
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
        // DO and DOR (a count from a register or memory in edx): LA and
        // LC pushed, then the PC after the DO and SR; LF set, FV for a
        // forever loop. A count of 0 skips the body unless the
        // sixteen-bit mode reads it as 65536.
        void doStart(uint32_t la, bool forever, bool countInReg, uint32_t count, uint32_t next);
        // ENDDO: LF and FV from the saved SR, LA and LC from the entry
        // below it, both popped.
        void doEnd();

        // One instruction through the interpreter; leaves the block when
        // it reports that flow or code changed.
        void interpreted(uint32_t pc, uint32_t next, bool last, bool pcKnown);

        // ---- a hardware loop that goes round inside the block

        // What the code holds at the head of a loop that goes round
        // inside the block without storing and reloading its registers:
        // which DSP registers sit in which host registers (loaded when
        // the block is entered) and which modes are tested already.
        struct LoopHead
        {
            Pool pool;
            bool modeChecked[8]{};
            bool scaling = false, rounding = false;
            uint32_t below[8]{};
            // the flags the loop's end leaves pending (and whether L has V)
            LazyFlags lz;
            bool vInL = false;
        };
        // Set by the first writing where it reaches the loop's end or the
        // jump back: the counts from the block's start at the boundaries
        // inside a pass (see EmitterState::boundariesInPass); empty when
        // the pass is one instruction or they are known only when run.
        std::vector<PassBoundary> passBoundaries;
        bool passSeen = false;
        // The address of the loop's last word (its LA when the block was
        // written), ~0u when the block does not start a loop.
        uint32_t loopLast = ~0u;
        // Set for a first writing that only learns the state at that
        // loop's end (recorded when the block gets there with nothing
        // handed to the interpreter on the way).
        bool recordLoopEnd = false;
        bool recorded = false;
        LoopHead loopHead;
        // After the prologue, in the second writing: the registers of
        // loopHead loaded into their host registers. The caller then
        // tests the modes loopHead says are tested, and binds the head
        // with bindLoopHead.
        void loadLoopHead();
        // Right after the prologue (where a loop going round through the
        // prologue passes too): where the units come due at a boundary
        // inside the block's run, or inside the pass of a loop going round
        // in it, the block leaves before its first instruction when the
        // compiler's helper says so, which has the instructions up to that
        // boundary run as a block of their own. Written before the block's
        // instructions, and given the count from the block's start at the
        // last boundary inside through unitsDueInPass after them (0: the
        // test is dropped).
        void leaveIfUnitsDueInPass();
        void unitsDueInPass(uint64_t last);
        // After an instruction whose counts are known only when run (one on
        // the interpreter, a REP counted from a register or memory), not
        // the block's last: where the units are due there or come due at a
        // boundary on up to the next such instruction (set by
        // unitsDueInPass), the block leaves after it (PC next), and the
        // next block's entry runs on up to there.
        void leaveIfUnitsDueAhead(uint32_t next);
        // With keepFlags, the flags loopHead has pending are taken as
        // pending at the head too (r10 cleared on entry): the loop's end
        // leaves them so, and headFlagsRead tells whether anything read
        // them before an instruction set flags again (the block must then
        // be written without).
        void bindLoopHead(bool keepFlags);
        bool headFlagsRead = false;
        // LA is the loop's (tested at the head, not written since): the
        // other instructions need no test for a loop's end.
        bool laKnown = false;
        // No hardware loop ends in the block: LF clear or LA outside it
        // (tested at the head; SR, LA and the loops not written since).
        bool noLoopEnd = false;
        // The block writes SR: a loop ending in it leaves the block for
        // its next pass, whose modes (sixteen-bit arithmetic among them)
        // are tested again there.
        bool srWrittenInBlock = false;
        // The top stack entry's SSH is the block's start (tested at the
        // head, the stack not written since): a loop's end needs not look.
        bool startKnown = false;

        // A block whose last instruction jumps back to its start: the
        // first writing records the state there; the second goes round
        // from there to the head while no service is due, where target
        // (a temporary) is the block's start, or (isCondition) where it
        // is 1, the condition of a jump to the start.
        bool jumpBack = false;
        void jumpBackToHead(const Gp& target, bool isCondition);

        // The address updates generated beyond linear and modulo arithmetic;
        // a NOP before and after each instruction's code (a marker for
        // reading listings).
        AddressSupport addressing{};
        bool nopMarkers = false;
        // A hardware loop going round in the block leaves it instead when
        // its new count is a multiple of this (0: never).
        uint32_t loopExitPeriod = 0;
        // The passes of a REP loop start and end with the pool stored and
        // empty (where a pass from a full pool would leave other registers
        // in it than it found).
        bool spillRepeats = false;
        // A REP whose address registers are tested once before its passes
        // leaves for the interpreter where one points elsewhere, rather
        // than having its passes written again testing each access (which
        // an instruction holding many temporaries may not fit).
        bool repeatsTestedOnceOnly = false;
        // Where spillRepeats is set: the pool stored and emptied, between
        // two passes of a REP.
        void spillBetweenPasses()
        {
            if (!spillRepeats)
                return;
            newInstruction();
            spill();
        }
        // (a workspace's, attached to its code holder)
        Builder& as;
        uint64_t helperStep = 0, helperLoopEnd = 0, helperDiscard = 0, helperServiceInLoop = 0, helperBound = 0;
        uint64_t helperPeriphRead = 0, helperPeriphWrite = 0, helperProgramWrite = 0, helperSetModifier = 0;
        uint64_t helperMemRead = 0, helperMemWrite = 0, helperWait = 0, helperLongInterrupt = 0;
        uint64_t helperBusRead = 0, helperBusWrite = 0;
        bool inVector = false;
        bool dynamicFastInterrupts = false;  // JitConfig::dynamicFastInterrupts
        uint64_t* closedFormDivisions = nullptr;    // BlockTarget::closedFormDivisions
        const bool* codeChanged = nullptr;
        // Set by a peripheral access that stepped the units (BlockTarget).
        bool* unitsStepped = nullptr;
        bool peripheralAccess = false;  // BlockTarget
        // The blocks the exit may jump straight into (none: it returns).
        const BlockLinks* links = nullptr;
        DSP::ServiceWatch watch{};
        // the DSP the block is written for, whose peripherals' registers
        // the block may reach itself; null where every access calls out
        DSP* dsp = nullptr;
        uint32_t blockStart = 0;
        DspRegs& m_regs;
        Memory& m_mem;

    private:
        void evict(uint32_t p);
        // The host register r of p (held as its low word only) made whole
        // from the register file's high word (changes the host's flags).
        void mergeHigh(const Gp& r, uint32_t p);
        // p's pool register into the register file (made whole first).
        void storePooled(const Pool& pool, uint32_t p);
        // One entry pushed: SSH from esi, SSL from edi (eax, ecx scratch).
        void push();
        // SP and SC one up or down; the new SP in eax (ecx scratch).
        void stepStack(bool up);
        // rax = the top stack entry.
        void topEntry();
        static Gp slotReg(uint32_t s);
        void loadJit();
        // At the exit, the frame still set up: into the child the PC names
        // when the run loop would start it next with nothing to do before.
        void jumpToChild();
        // The block's frame taken down and the registers it saved restored.
        void popFrame();

        // The fast way round from a loop's end to the head (see
        // loopEndGuard), or false when the state there is not the head's.
        bool loopBackInPlace(const CallState& s) const;
        void recordHead(const CallState& s);
        // From the loop's end or the jump back (s: the state there) to
        // the head: the flags, the registers the head takes as unchanged,
        // the counts; the block returns at its start when a service is due
        // there or the units come due inside the next pass (last: the count
        // from the block's start at the last boundary inside it).
        void toHead(const CallState& s, bool lDone, uint64_t last);
        bool belowAsHead(const uint32_t (&below)[8]) const;
        void loopBack(const CallState& s, bool lDone, bool startKnown, uint32_t opPc, uint32_t len, const Label& back, uint64_t last);

        // The flag steps whose register nobody reads after them, dropped
        // (see flagStep): r10 and r11 followed through the block's code,
        // its side paths and loops included.
        void dropUnreadFlagSteps();
        std::vector<FlagStep> m_flagSteps;
        int32_t m_pushed = 0;   // bytes pushed below the frame by callOut
        uint32_t m_tmpHigh = 0;
        uint32_t m_callsOut = 0;
        // Where a block goes round, after the test for a service due: to
        // `due` as well (the note cleared) where a peripheral access of the
        // pass stepped the units (rax scratch).
        void branchIfUnitsStepped(const Label& due);
        // The pending flags are still those taken at the loop's head.
        bool m_headFlags = false;
        bool m_headNoLoopEnd = false;
        uint32_t m_spills = 0;
        uint32_t m_below[8]{};
        uint32_t m_spillsAtHead = ~0u;
        Label m_loopHead;
        Label m_exit;
        Label m_bodyStart;  // where the block goes round again, its pool empty
        // leaveIfUnitsDueInPass's test: its first and last node, the add of
        // the count at the pass's last boundary inside, its ways on and out
        BaseNode* m_dueFirst = nullptr;
        BaseNode* m_dueLast = nullptr;
        InstNode* m_dueAdd = nullptr;
        Label m_dueCold, m_dueBack;
        struct DueAhead
        {
            InstNode* add;
            size_t boundary;    // the boundary after the instruction
            uint64_t pending;   // the count generated but not yet stored there
        };
        std::vector<DueAhead> m_dueAhead;
        std::vector<std::function<void()>> m_cold;
    };
}
