// The steps of writing a planned instruction that are the same on every host,
// over a back end's generator or block writer: the data ALU operations routed
// to the generator method that writes each (one method per kind of operation,
// aluMultiply, aluAddSubtract, ..., taking the plan and the destination
// accumulator), the order of a subroutine call's or return's steps, what
// follows every instruction that goes on in the block, ENDDO, a REP's first
// pass and REP #xxx's later ones, an IFcc operation, which writer a planned
// instruction goes to, and when a displaced address wraps in its buffer.
// Only the code those methods emit differs between hosts.
// Used on the DSP thread while a block is compiled; allocates (IFcc's pool
// snapshots only), locks nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "dsp56300/jit/jit_plan.h"
#include "dsp56300/jit/jit_registers.h"

namespace dsp56k::jit
{
    // Writes p's data ALU operation through g (a generator that names this
    // function its friend); nothing for an instruction without one.
    template <typename G> void dispatchAlu(G& g, const Plan& p)
    {
        const uint32_t dp = p.d ? P_B : P_A;
        switch (p.alu)
        {
        case Plan::NoAlu: return;
        case Plan::Mul:
            if (p.factors)
                g.aluMultiplyFactors(p, dp);
            else
                g.aluMultiply(p, dp);
            return;
        case Plan::Cmpu: g.aluCompareUnsigned(p, dp); return;
        case Plan::Add: case Plan::Sub: case Plan::Cmp: g.aluAddSubtract(p, dp); return;
        case Plan::Tst: g.aluTest(p, dp); return;
        case Plan::Cmpm: g.aluCompareMagnitude(p, dp); return;
        case Plan::Scaled: g.aluScaled(p, dp); return;
        case Plan::Max: case Plan::Maxm: g.aluMax(p, dp); return;
        case Plan::Norm: g.aluNormalise(p, dp); return;
        case Plan::Normf: g.aluNormaliseFast(p, dp); return;
        case Plan::Clb: g.aluCountLeadingBits(p, dp); return;
        case Plan::Merge: g.aluMerge(p, dp); return;
        case Plan::Extract: g.aluExtract(p, dp); return;
        case Plan::Insert: g.aluInsert(p, dp); return;
        case Plan::Tfr: g.aluTransfer(p, dp); return;
        case Plan::Clr: g.aluClear(p, dp); return;
        case Plan::And: case Plan::Or: case Plan::Eor: g.aluLogic(p, dp); return;
        case Plan::Asl: g.aluShiftLeft(p, dp); return;
        case Plan::Asr: g.aluShiftRight(p, dp); return;
        case Plan::Rnd: g.aluRound(p, dp); return;
        case Plan::Tcc: g.aluTransferIf(p, dp); return;
        case Plan::Abs: case Plan::Neg: g.aluAbsNegate(p, dp); return;
        case Plan::Div: g.aluDivide(p, dp); return;
        case Plan::Lsl: case Plan::Lsr: case Plan::Rol: case Plan::Ror: case Plan::Not: g.aluLogicalShift(p, dp); return;
        case Plan::AndControl: case Plan::OrControl: g.aluControlLogic(p); return;
        }
    }

    // After an instruction generated through g that the block goes on
    // from (next its successor; loopPc and loopLen the instruction at which
    // a hardware loop may end, for a REP the repeated one): counted with its
    // cycles, the loop's end, the block left where a call out of it found a
    // service due or asked so, and PC stored where it is the block's last.
    template <typename E, typename G>
    void writeInstructionEnd(E& e, const G& g, uint32_t cycles, uint32_t loopPc, uint32_t loopLen, uint32_t next, bool last)
    {
        e.counted(cycles);
        e.newInstruction();
        e.loopEndGuard(loopPc, loopLen);
        if (g.calledOut())
            e.leaveIfServiceDue(next);
        if (g.mayLeave())
            e.leaveIfFlagged(next);
        if (last)
            e.storePc(next);
    }

    // Before the condition of IFcc and IFcc.U is tested: the modes tested
    // and the flags put into SR, and the registers a data ALU operation
    // uses in the pool (those it may change marked changed), so that the
    // path through the operation and the one skipping it leave the pool
    // alike as a rule.
    template <typename E, typename G> void beginConditional(E& e, G& g, const Plan& plan)
    {
        g.checkModes(plan);
        e.materialize();
        e.dropPendingFlags();
        // the condition read the flags: both paths find the note empty
        e.flushNote();
        for (const uint32_t p : {P_A, P_B, P_X, P_Y, P_SR})
            e.reg(p);
        for (const uint32_t p : {P_A, P_B, P_SR})
            e.written(p);
    }

    // The operation of IFcc and IFcc.U, the path where the condition holds,
    // after beginConditional and the condition's test (mark: the
    // temporaries before it; note: the flag note as the skip finds it):
    // the operation through g, with IFcc's
    // condition codes kept in a temporary and put back into SR through
    // e.restoreCcr, IFcc.U's left as the operation set them. The writer
    // puts it in an If with IfRelease::WhereChanged: where the operation
    // left the pool otherwise than the skip finds it, both paths store it
    // before they join.
    template <typename E, typename G, typename Note> void writeIfOperation(E& e, G& g, const Plan& plan, uint32_t mark, const Note& note)
    {
        // the operation takes the temporaries the condition had
        e.tmpRelease(mark);
        decltype(e.tmpW()) ccr;
        if (!plan.ifUpdates)
        {
            ccr = e.tmpW();
            e.as.mov(ccr, e.regW(P_SR));
        }
        g.run(plan);
        if (plan.ifUpdates)
        {
            e.materialize();
            e.dropPendingFlags();
            e.flushNote();
        }
        else
        {
            e.dropPendingFlags();
            e.restoreNote(note);
            e.restoreCcr(ccr);
            e.written(P_SR);
        }
    }

    // How a block writer writes a planned instruction, by what it does to
    // the flow.
    enum class PlannedFlow
    {
        Do,                 // DO, DOR
        EndDo,              // ENDDO
        Break,              // BRKcc
        ConditionalCall,    // JScc, BScc, BSR Rn
        CallOrReturn,       // JSR, BSR, RTS, RTI, WAIT (writeCallOrReturn)
        Jump,               // jumps and branches, also on a bit
        Conditional,        // IFcc, IFcc.U
        Straight,           // the block goes on after it
    };

    inline PlannedFlow plannedFlow(const Plan& plan)
    {
        if (plan.loop == Plan::DoLoop)
            return PlannedFlow::Do;
        if (plan.loop == Plan::EndDo)
            return PlannedFlow::EndDo;
        if (plan.loop == Plan::Brk)
            return PlannedFlow::Break;
        if (plan.branch == Plan::CondCall || (plan.branch == Plan::Call && plan.targetFromReg))
            return PlannedFlow::ConditionalCall;
        if (plan.branch == Plan::Call || plan.branch == Plan::Return || plan.branch == Plan::ReturnFromInterrupt ||
            plan.branch == Plan::Wait)
            return PlannedFlow::CallOrReturn;
        if (plan.branch != Plan::NoBranch)
            return PlannedFlow::Jump;
        if (plan.ifCondition)
            return PlannedFlow::Conditional;
        return PlannedFlow::Straight;
    }

    // A displacement (Rn + Nn, Rn + offset) in a modulo buffer wraps at
    // most once each way, and never where the buffer spans the whole
    // 24 bits or the offset's magnitude is a multiple of the buffer's size.
    inline bool displacementWraps(int32_t modulus, uint32_t addressMask, uint32_t magnitude)
    {
        return !(modulus == 0 && addressMask == 0xFFFFFF) && (magnitude & addressMask) != 0;
    }

    // ENDDO through e, after its newInstruction: the loop ended and the
    // block goes on.
    template <typename E> void writeEndDo(E& e, uint32_t cycles, uint32_t opPc, uint32_t opLen, uint32_t next, bool last)
    {
        e.counted(cycles);
        e.spill();
        e.doEnd();
        e.newInstruction();
        e.loopEndGuard(opPc, opLen);
        if (last)
            e.storePc(next);
    }

    // A REP's first pass: SR is counted as changed before it, as every
    // later pass finds it (a sticky L from the pass before).
    template <typename E, typename G> void repeatFirstPass(E& e, G& g, const Plan& plan)
    {
        e.regW(P_SR);
        e.written(P_SR);
        g.run(plan);
    }

    // REP #xxx's passes after the first (count in all, the cycles of one
    // pass rc): up to three written out, more through loop(), which
    // writes the host's loop of count - 1 passes; all counted (repeatLaterPasses:
    // the same, uncounted, for code written more than once).
    template <typename E, typename G, typename Loop>
    void repeatLaterPasses(E& e, G& g, const Plan& plan, uint32_t count, Loop loop)
    {
        if (count > 4)
            loop();
        else
            for (uint32_t i = 1; i < count; ++i)
            {
                e.newInstruction();
                g.run(plan);
            }
    }
    template <typename E, typename G, typename Loop>
    void repeatImmediatePasses(E& e, G& g, const Plan& plan, uint32_t count, uint32_t rc, Loop loop)
    {
        repeatLaterPasses(e, g, plan, count, loop);
        for (uint32_t i = 0; i < count; ++i)
            e.counted(rc);
    }

    // JSR, BSR, RTS, RTI and WAIT through the block writer e, after its
    // newInstruction: the pool stored, then the return address pushed and
    // the PC set, or the PC (and for RTI the SR) popped. A call of the
    // block's own start, and every return but RTI's (interrupts are looked
    // at after it), may go round inside the block.
    template <typename E>
    void writeCallOrReturn(E& e, const Plan& plan, uint32_t cycles, uint32_t opPc, uint32_t opLen, uint32_t blockStart)
    {
        if (plan.branch == Plan::Wait)
        {
            // the counters as the interpreter has them when it sleeps:
            // WAIT itself counted after
            e.spill();
            e.flushCounters();
            e.storePc((opPc + opLen) & 0xFFFFFF);
            e.callWait(opPc);
            e.counted(cycles);
            e.flushCounters();
            e.loopEndAtExit(opPc, opLen, false);
            return;
        }
        e.counted(cycles);
        e.spill();
        if (plan.branch == Plan::Call && plan.longInterrupt)
        {
            // in an interrupt vector: the long interrupt's entry, which
            // pushes the interrupted program's PC and SR (tested when run:
            // an ordinary call outside a fast interrupt)
            e.flushCounters();
            e.callLongInterrupt((opPc + opLen) & 0xFFFFFF, plan.longInterruptIfFast);
            e.storePc(plan.target);
        }
        else if (plan.branch == Plan::Call)
        {
            e.pushReturn((opPc + opLen) & 0xFFFFFF);
            e.storePc(plan.target);
        }
        else if (plan.branch == Plan::ReturnFromInterrupt)
            e.popReturnFromInterrupt();
        else
            e.popReturn();
        e.flushCounters();
        e.loopEndAtExit(opPc, opLen, plan.branch == Plan::Return || (plan.branch == Plan::Call && !plan.longInterrupt && plan.target == blockStart));
    }

    // A call into the DSP core (DEBUG, RESET, PFREE, PLOCK and the like)
    // through e, after its newInstruction and the operands' code: the pool
    // stored, the counters and the PC as the core finds them when it runs
    // the instruction; skipTo(skip) writes the host's branch past the call
    // where a condition does not hold, call() the call. The block is left
    // where the call made a service due or changed code.
    template <typename E, typename SkipTo, typename Call>
    void writeCoreCall(E& e, uint32_t cycles, uint32_t opPc, uint32_t opLen, bool last, SkipTo skipTo, Call call)
    {
        const uint32_t next = (opPc + opLen) & 0xFFFFFF;
        e.spill();
        e.flushCounters();
        e.storePc(next);
        const auto skip = e.as.newLabel();
        skipTo(skip);
        call();
        e.as.bind(skip);
        e.counted(cycles);
        e.newInstruction();
        e.loopEndGuard(opPc, opLen);
        e.leaveIfServiceDue(next);
        if (last)
            e.storePc(next);
    }

    // A core call with an immediate argument (DEBUG, DEBUGcc, RESET and the
    // like), through e and a back end's generator G, from the instruction's
    // newInstruction on: where cc is a condition code (0 and up), its test
    // first and skipUnless(c, skip) the host's branch to skip where c, the
    // condition's register, says it does not hold; call() the call.
    template <typename G, typename E, typename D, typename SkipUnless, typename Call>
    void writeCoreCallIf(E& e, D& dsp, uint32_t opPc, uint32_t opLen, bool last, int32_t cc, SkipUnless skipUnless, Call call)
    {
        const uint32_t next = (opPc + opLen) & 0xFFFFFF;
        e.newInstruction();
        G g(e, opPc, next);
        std::optional<decltype(g.conditionHolds(0u))> c;
        if (cc >= 0)
            c.emplace(g.conditionHolds(uint32_t(cc)));
        writeCoreCall(
            e, dsp.getOpcodeCycles(opPc), opPc, opLen, last,
            [&](const auto& skip) {
                if (c)
                    skipUnless(*c, skip);
            },
            call);
    }

    // A core call that takes an effective address (PLOCK's and the like:
    // MMM mmm, RRR rrr, the extension word ext), through e and a back end's
    // generator G: the address worked out as a jump through it takes its
    // target, Rn updated as its mode says; call(plan, address) writes the
    // call, the address in a host register where plan.targetFromReg, else
    // plan.target. False, with nothing written, where the address mode is
    // not compiled for the registers as they are.
    template <typename G, typename E, typename D, typename Call>
    bool writeCoreCallAtAddress(E& e, D& dsp, uint32_t opPc, uint32_t opLen, bool last, uint32_t mmm, uint32_t rrr, uint32_t ext, Call call)
    {
        Plan plan;
        plan.targetFromReg = mmm != 6;
        plan.targetMmm = mmm;
        plan.n = rrr;
        plan.target = mmm == 6 ? ext & 0xFFFFFF : 0;
        if (mmm == 6 && rrr != 0 && rrr != 4)
            return false;
        if (!addressModesKnown(plan, dsp.regs(), dsp.memory(), e.addressing))
            return false;
        const uint32_t next = (opPc + opLen) & 0xFFFFFF;
        e.newInstruction();
        G g(e, opPc, next);
        decltype(e.tmpW()) address;
        if (plan.targetFromReg)
        {
            g.checkModes(plan);
            address = e.tmpW();
            g.target(plan, address);
        }
        writeCoreCall(e, dsp.getOpcodeCycles(opPc), opPc, opLen, last, [](const auto&) {}, [&] { call(plan, address); });
        return true;
    }
}
