// Writing one block in x86-64 code: its instructions one after the other,
// each generated or handed to the interpreter, REP with the instruction it
// repeats, and the jumps, branches, calls, returns and hardware loops that end
// a block.
#include "dsp56300/jit/jit_backend.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "dsp56300/jit/jit_dispatch.h"
#include "dsp56300/jit/jit_if.h"
#include "dsp56300/jit/jit_dsp_mode.h"
#include "dsp56300/jit/jit_ops.h"
#include "dsp56300/jit/jit_plan.h"
#include "dsp56300/jit/x64_emitter.h"
#include "dsp56300/jit/x64_generator.h"

namespace dsp56k::jit::x64
{
    namespace
    {
        // Why a block is written again, its REP loops storing the pool.
        constexpr const char* RepeatChangesCache = "the repeated instruction changes the register cache";

        // Jumps and branches: the block's last instruction.
        void writeJump(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            Generator g(e, op.pc, next);
            const uint32_t cycles = dsp.getOpcodeCycles(op.pc);
            const bool back = !plan.targetFromReg && plan.target == e.blockStart;
            bool counted = false;
            // a jump back on a condition code goes round on the condition
            // itself (no side path before it: the count may come first)
            auto onCondition = [&](const Gp& taken) {
                e.counted(cycles);
                counted = true;
                e.jumpBackToHead(taken, true);
            };
            const Gp target = g.branch(plan, back && !plan.bitBranch ? onCondition : std::function<void(const Gp&)>());
            if (!counted)
            {
                e.counted(cycles);
                if (back)
                    e.jumpBackToHead(target, false);
            }
            e.spill();
            e.as.mov(dword_ptr(rbp, off(&DspRegs::pc)), target);
            e.flushCounters();
            e.loopEndAtExit(op.pc, op.len, back);
        }

        // JScc, BScc (and BSR Rn, always): when the condition holds, the
        // return address pushed and the PC set to the target, else on to
        // the next instruction.
        void writeConditionalCall(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            Generator g(e, op.pc, next);
            const bool always = plan.branch == Plan::Call;
            // (a call on a bit: the flags into SR first, while the
            // temporaries its test holds until the spill are free)
            if (plan.bitBranch)
                e.materialize();
            const Gp c = always ? Gp() : plan.bitBranch ? g.bitCondition(plan) : g.conditionHolds(plan.cc);
            const Gp target = e.tmpW();
            g.target(plan, target);
            e.counted(dsp.getOpcodeCycles(op.pc));
            e.spill();
            // both ways count and leave alike
            takenOrNext<BlockEmitter>(
                e,
                [&](const Label& no) {
                    if (always)
                        return;
                    e.as.test(c.r32(), c.r32());
                    e.as.jz(no);
                },
                [&] {
                    e.as.mov(dword_ptr(rbp, off(&DspRegs::pc)), target.r32());
                    // pushing SR reads the flags: none is left unread (a
                    // call on the condition codes has read them already)
                    if (plan.bitBranch)
                        e.as.mov(dword_ptr(rbp, off(&DspRegs::ccrDirty)), 0);
                    e.pushReturn(next);
                },
                op.pc, op.len, next);
        }

        // BRKcc: when the condition holds, the loop ends and the PC goes
        // past its last word; else on to the next instruction.
        void writeBreak(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            Generator g(e, op.pc, next);
            const Gp c = g.conditionHolds(plan.cc);
            e.counted(dsp.getOpcodeCycles(op.pc));
            e.spill();
            takenOrNext<BlockEmitter>(
                e,
                [&](const Label& no) {
                    e.as.test(c.r32(), c.r32());
                    e.as.jz(no);
                },
                [&] {
                    e.as.mov(eax, dword_ptr(rbp, off(&DspRegs::la)));
                    e.as.inc(eax);
                    e.as.and_(eax, 0xFFFFFF);
                    e.as.mov(dword_ptr(rbp, off(&DspRegs::pc)), eax);
                    e.doEnd();
                },
                op.pc, op.len, next);
        }

        // DO and DOR with a count given, from a register or from memory.
        void writeDo(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            Generator g(e, op.pc, next);
            Gp count;
            if (plan.countFromReg)
                count = g.registerValue(plan.countReg);
            else if (plan.countFromEa)
            {
                // the address register's update with the read
                g.run(plan);
                count = g.loaded();
            }
            e.counted(dsp.getOpcodeCycles(op.pc));
            e.spill();
            if (plan.countFromReg || plan.countFromEa)
                e.as.mov(edx, count.r32());
            else if (plan.countFromMem)
            {
                e.as.mov(rdx, uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(plan.countArea) + plan.count)));
                e.as.mov(edx, dword_ptr(rdx));
            }
            e.doStart(plan.target, plan.forever, plan.countFromReg || plan.countFromMem || plan.countFromEa, plan.count, next);
            e.flushCounters();
            e.loopEndAtExit(op.pc, op.len, false);
        }

        // The passes after the first, counted down in the scratch word. A
        // count that can reach 65,536 (from a register or memory; the
        // second scratch word holds where it started) looks every 65,536
        // passes whether the DSP was told to stop (watchStop), and leaves
        // the loop early then as the interpreter does. A count given
        // (passes, without watchStop) is set here, and counted down in edi
        // where the pass leaves it alone (not a temporary of the
        // instruction, no call out of it).
        // (With the block's spillRepeats the pool is empty at the head, the
        // caller having stored it, and each pass stores it again.)
        void repeatPasses(BlockEmitter& e, Generator& g, const Plan& plan, bool watchStop, uint32_t passes = 0)
        {
            const Label head = e.as.newLabel();
            const Label end = e.as.newLabel();
            BaseNode* const start = e.as.cursor();
            e.as.bind(head);
            const std::string before = e.snapshot();
            const uint32_t calls = e.callsOut();
            e.newInstruction();
            e.tmpHighReset();
            g.run(plan);
            e.spillBetweenPasses();
            if (e.snapshot() != before)
                e.fail(RepeatChangesCache);
            if (!watchStop)
            {
                const bool inReg = e.tmpHigh() < 5 && e.callsOut() == calls;
                BaseNode* const here = e.as.cursor();
                e.as.setCursor(start);
                if (inReg)
                    e.as.mov(edi, passes);
                else
                    e.as.mov(dword_ptr(rsp, BlockEmitter::ScratchOffset), passes);
                e.as.setCursor(here);
                if (inReg)
                    e.as.dec(edi);
                else
                    e.as.dec(dword_ptr(rsp, BlockEmitter::ScratchOffset));
                e.as.jnz(head);
                return;
            }
            e.as.dec(dword_ptr(rsp, BlockEmitter::ScratchOffset));
            e.as.jz(end);
            e.as.mov(eax, dword_ptr(rsp, BlockEmitter::ScratchOffset + 4));
            e.as.sub(eax, dword_ptr(rsp, BlockEmitter::ScratchOffset));
            e.as.test(eax, 0xFFFF);
            e.as.jnz(head);
            e.as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(e.watch.terminated)));
            e.as.cmp(byte_ptr(rax), 0);
            e.as.je(head);
            e.as.bind(end);
        }

        // The passes of a REP (body) where address registers stepping by
        // one round modulo buffers may be tested once for all passes:
        // written twice, with the registers known to point into plain
        // memory where the test before the first pass holds, and testing
        // each access (the words beyond through the core) where it fails;
        // the counts after both, by the caller.
        // (once, below: what repAddressesOnce gave, where the caller must
        // test before it commits an update the interpreter would make again)
        // The second writing, out of line, starts from the state the first
        // found, the flags left pending (both write the same instructions,
        // which leave the pool and the flags alike as a rule, the second's
        // registers loaded beyond the first's forgotten); where they end
        // otherwise, each puts the flags into SR and stores the pool. Each
        // gives back the temporaries its last pass held.
        template <typename Body> void repeatTestedOnce(BlockEmitter& e, bool once, const uint32_t (&below)[8], Body body)
        {
            if (!once)
            {
                body();
                return;
            }
            const uint32_t mark = e.tmpMark();
            const Label each = e.as.newLabel();
            const Label join = e.as.newLabel();
            for (uint32_t n = 0; n < 8; ++n)
                if (below[n])
                {
                    e.as.cmp(e.regW(P_R0 + n), below[n]);
                    e.as.jae(each);
                }
            // (the block's state without noting a read of the head's flags)
            const EmitterState::CallState before = e.EmitterState::callState();
            const bool vInL = e.vInL;
            for (uint32_t n = 0; n < 8; ++n)
                if (below[n])
                    e.setAddressBelow(n, below[n]);
            body();
            e.tmpRelease(mark);
            BaseNode* const plainEnd = e.as.cursor();
            const EmitterState::CallState plain = e.EmitterState::callState();
            const std::string plainState = e.snapshot();
            const bool plainVInL = e.vInL;
            // (out of the straight line: at the end of the code, which
            // everything written after this goes before)
            e.as.setCursor(e.as.lastNode());
            e.as.bind(each);
            e.restoreState(before);
            e.vInL = vInL;
            for (uint32_t n = 0; n < 8; ++n)
                if (below[n])
                    e.setAddressBelow(n, 0);
            body();
            e.tmpRelease(mark);
            // (the addresses of X and Y memory its accesses kept in free slots)
            e.forgetCleanBeyond(plain.pool);
            const bool differ = e.snapshot() != plainState || e.vInL != plainVInL;
            if (differ)
                e.spill();
            e.as.jmp(join);
            e.as.setCursor(plainEnd);
            if (differ)
            {
                e.restoreState(plain);
                e.vInL = plainVInL;
                e.spill();
                e.vInL = false;
            }
            e.as.bind(join);
            for (uint32_t n = 0; n < 8; ++n)
                if (below[n])
                    e.setAddressBelow(n, 0);
        }
        template <typename Body> void repeatTestedOnce(BlockEmitter& e, Generator& g, const Plan& plan, Body body)
        {
            uint32_t below[8]{};
            const bool once = g.repAddressesOnce(plan, below);
            repeatTestedOnce(e, once, below, body);
        }

        // REP with its count from a register, X:aa, Y:aa or X/Y:ea: the
        // count, read before the first pass changes it; the passes after
        // the first, and their number for the counters, in the scratch
        // words. A count of 0 is one pass. rc: the cycles of one pass.
        void repeatCounted(BlockEmitter& e, Generator& g, const BlockOp& op, const Plan& plan, uint32_t rc)
        {
            e.newInstruction();
            Gp count;
            if (op.a == Rep_S)
                count = g.registerValue(sourceCode((op.word >> 8) & 0x3F));
            else if (op.a == Rep_ea)
            {
                // a word beyond memory: the interpreter runs the REP (the
                // mode tests of the repeated instruction first)
                Plan countPlan;
                planRepCount(op.word, countPlan);
                g.checkModes(plan);
                count = g.repCount(countPlan);
            }
            else
            {
                const EMemArea area = (op.word >> 6) & 1 ? MemArea_Y : MemArea_X;
                count = e.tmpW();
                e.as.mov(count.r64(), uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(area) + ((op.word >> 8) & 0x3F))));
                e.as.mov(count, dword_ptr(count.r64()));
            }
            e.countsVary();
            e.as.and_(count, 0xFFFFFF);
            e.as.dec(count);
            e.as.mov(dword_ptr(rsp, BlockEmitter::ScratchOffset), count);
            e.as.mov(dword_ptr(rsp, BlockEmitter::ScratchOffset + 4), count);
            if (usesMemory(plan))
            {
                const Gp zero = e.tmpW();
                e.as.xor_(zero, zero);
                e.as.test(count, count);
                e.as.cmovs(count, zero);
                g.repAddressesInside(plan, count);
            }
            // (the address tests may still send the REP to the interpreter,
            // which reads its count again: before the count's update of Rn)
            uint32_t below[8]{};
            const bool once = g.repAddressesOnce(plan, below);
            g.commitRepCount();
            e.newInstruction();
            repeatTestedOnce(e, once, below, [&] {
                jit::repeatFirstPass(e, g, plan);
                e.spillBetweenPasses();
                const Label done = e.as.newLabel();
                e.as.cmp(dword_ptr(rsp, BlockEmitter::ScratchOffset), 0);
                e.as.jle(done);
                repeatPasses(e, g, plan, true);
                e.as.bind(done);
            });
            // the passes run after the first: all, or those before a stop
            e.newInstruction();
            const Gp n = e.tmp();
            const Gp zero = e.tmp();
            e.as.movsxd(n, dword_ptr(rsp, BlockEmitter::ScratchOffset + 4));
            e.as.movsxd(zero, dword_ptr(rsp, BlockEmitter::ScratchOffset));
            e.as.sub(n, zero);
            e.as.xor_(zero, zero);
            e.as.test(n, n);
            e.as.cmovs(n, zero);
            e.as.add(qword_ptr(rbp, off(&DspRegs::instructions)), n);
            e.as.imul(n, n, int32_t(rc));
            e.as.add(qword_ptr(rbp, off(&DspRegs::cycles)), n);
            e.counted(rc);
        }

        // REP #xxx: up to four passes written out, more as a loop (at most
        // 4,095 passes).
        void repeatImmediate(BlockEmitter& e, Generator& g, const BlockOp& op, const Plan& plan, uint32_t rc)
        {
            const uint32_t count = repImmediateCount(op.word);
            e.newInstruction();
            if (repDivideShape(op.word, plan) != RepDivideShape::None)
            {
                e.regW(P_SR);
                e.written(P_SR);
                g.repeatDivide(plan, count);
                for (uint32_t i = 0; i < count; ++i)
                    e.counted(rc);
                return;
            }
            if (usesMemory(plan))
            {
                const Gp passes = e.tmpW();
                e.as.mov(passes, count - 1);
                g.repAddressesInside(plan, passes);
                e.newInstruction();
            }
            repeatTestedOnce(e, g, plan, [&] {
                jit::repeatFirstPass(e, g, plan);
                jit::repeatLaterPasses(e, g, plan, count, [&] {
                    e.spillBetweenPasses();
                    repeatPasses(e, g, plan, false, count - 1);
                });
            });
            for (uint32_t i = 0; i < count; ++i)
                e.counted(rc);
        }

        // A REP and the instruction it repeats, generated (the interpreter
        // runs the whole REP when something sends it there).
        void writeRepeated(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan, bool last)
        {
            const uint32_t rpc = (op.pc + op.len) & 0xFFFFFF;
            const uint32_t after = (rpc + op.rlen) & 0xFFFFFF;
            Generator g(e, op.pc, after);
            g.preserveState = true;
            g.repeated = true;
            const uint32_t rc = dsp.getOpcodeCycles(rpc);
            if (op.a != Rep_xxx)
                repeatCounted(e, g, op, plan, rc);
            else
                repeatImmediate(e, g, op, plan, rc);
            jit::writeInstructionEnd(e, g, dsp.getOpcodeCycles(op.pc), rpc, op.rlen, after, last);
        }

        // IFcc and IFcc.U: the operation skipped when the condition does
        // not hold. The modes are tested and the flags put into SR before
        // the paths part, and the registers a data ALU operation uses are
        // in the pool on both (those it may change marked changed), so
        // that both leave the pool alike; where the operation changed it
        // all the same, both paths store it. IFcc puts the condition codes
        // back as they were, IFcc.U leaves the operation's in SR.
        void writeConditional(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan, bool last)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            Generator g(e, op.pc, next);
            jit::beginConditional(e, g, plan);
            const uint32_t mark = e.tmpMark();
            // a condition of one flag (C, Z, N, E or L clear or set) tested
            // in SR, which holds them all here
            static constexpr int flagOf[8] = {SR_C, -1, SR_Z, SR_N, -1, SR_E, SR_L, -1};
            const int flag = flagOf[plan.ifCc & 7];
            const Gp c = flag < 0 ? g.conditionHolds(plan.ifCc) : Gp();
            const auto note = e.callState().note;
            ifThen(
                e,
                [&](const Label& skip) {
                    if (flag >= 0)
                    {
                        e.as.test(e.regW(P_SR), 1u << flag);
                        if (plan.ifCc < 8)
                            e.as.jnz(skip);
                        else
                            e.as.jz(skip);
                    }
                    else
                    {
                        e.as.test(c.r32(), c.r32());
                        e.as.jz(skip);
                    }
                },
                [&] { jit::writeIfOperation(e, g, plan, mark, note); }, false, IfRelease::WhereChanged);
            e.vInL = false;
            jit::writeInstructionEnd(e, g, dsp.getOpcodeCycles(op.pc), op.pc, op.len, next, last);
        }

        // A generated instruction that does not leave the straight path:
        // the block goes on after it.
        void writeStraight(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan, bool last)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            Generator g(e, op.pc, next);
            g.run(plan);
            jit::writeInstructionEnd(e, g, dsp.getOpcodeCycles(op.pc), op.pc, op.len, next, last);
        }
    }

    namespace
    {
        // Writes what the generator of one instruction (JitOps) asks for:
        // a planned instruction, or a call into the core; written stays
        // false where the interpreter is to run it.
        class OpWriter final : public OpsWriter
        {
        public:
            OpWriter(BlockEmitter& e, DSP& dsp, const BlockOp& op, bool last, bool allowNative)
                : e(e), dsp(dsp), op(op), last(last), allowNative(allowNative)
            {
            }

            bool writePlanned(Plan& plan) override
            {
                if (!allowNative ||
                    !addressModesKnown(plan, dsp.regs(), dsp.memory(), e.addressing) || !covers(plan))
                    return false;
                const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
                if (readsConditionCodes(plan))
                    e.noteRead();
                writeSpinSkip();
                switch (plannedFlow(plan))
                {
                case PlannedFlow::Do: writeDo(e, dsp, op, plan); break;
                case PlannedFlow::EndDo:
                    e.newInstruction();
                    jit::writeEndDo(e, dsp.getOpcodeCycles(op.pc), op.pc, op.len, next, last);
                    break;
                case PlannedFlow::Break: writeBreak(e, dsp, op, plan); break;
                case PlannedFlow::ConditionalCall: writeConditionalCall(e, dsp, op, plan); break;
                case PlannedFlow::CallOrReturn:
                    e.newInstruction();
                    jit::writeCallOrReturn(e, plan, dsp.getOpcodeCycles(op.pc), op.pc, op.len, e.blockStart);
                    break;
                case PlannedFlow::Jump: writeJump(e, dsp, op, plan); break;
                case PlannedFlow::Conditional: writeConditional(e, dsp, op, plan, last); break;
                case PlannedFlow::Straight: writeStraight(e, dsp, op, plan, last); break;
                }
                written = true;
                return true;
            }

            void writeInterpreted() override { written = false; }

            bool writeCoreCall(CoreCall fn, uint32_t arg, int32_t cc) override
            {
                if (!allowNative)
                    return false;
                jit::writeCoreCallIf<Generator>(
                    e, dsp, op.pc, op.len, last, cc,
                    [&](const Gp& c, const Label& skip) {
                        e.as.test(c.r32(), c.r32());
                        e.as.jz(skip);
                    },
                    [&] { call(fn, [&] { e.as.mov(esi, arg); }); });
                written = true;
                return true;
            }

            bool writeCoreCallAt(CoreCall fn, uint32_t mmm, uint32_t rrr, uint32_t ext) override
            {
                if (!allowNative)
                    return false;
                if (!jit::writeCoreCallAtAddress<Generator>(e, dsp, op.pc, op.len, last, mmm, rrr, ext, [&](const Plan& plan, const auto& address) {
                        call(fn, [&] {
                            if (plan.targetFromReg)
                                e.as.mov(esi, address.r32());
                            else
                                e.as.mov(esi, plan.target);
                        });
                    }))
                    return false;
                written = true;
                return true;
            }

            bool repeatedWords(uint32_t& word, uint32_t& ext) override { return allowNative && op.repeatedWords(word, ext); }

            bool writeRepeat(Plan& repeated) override
            {
                if (!addressModesKnown(repeated, dsp.regs(), dsp.memory(), e.addressing) || !covers(repeated) || readsControl(repeated))
                    return false;
                if (readsConditionCodes(repeated))
                    e.noteRead();
                writeRepeated(e, dsp, op, repeated, last);
                written = true;
                return true;
            }

            bool written = false;

        private:
            // A loop polling a serial status flag: the skip to the next frame
            // sync called before the poll, the pool stored and the counters
            // as the skip adds to them.
            void writeSpinSkip()
            {
                const SpinSkip skip = btstSerialStatusSpinloop(dsp, op.a, op.pc, op.len, op.word, op.ext, e.addressing.periphStart);
                if (!skip)
                    return;
                e.spill();
                e.flushCounters();
                call(skip, [] {});
            }

            // fn(dsp, the word setArg leaves in esi; a function that takes
            // the DSP alone leaves esi be)
            template <typename Fn, typename SetArg> void call(Fn* fn, SetArg setArg)
            {
                static_assert(std::is_same_v<Fn*, CoreCall> || std::is_same_v<Fn*, SpinSkip>);
                setArg();
                e.as.mov(rdi, uint64_t(reinterpret_cast<uintptr_t>(&dsp)));
                e.as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(fn)));
                e.as.call(rax);
            }

            BlockEmitter& e;
            DSP& dsp;
            const BlockOp& op;
            const bool last, allowNative;
        };

        // The block's instructions one after the other; the number generated.
        uint32_t writeOps(BlockEmitter& e, DSP& dsp, const BlockScan& scan, bool allowNative)
        {
            uint32_t native = 0;
            bool pcKnown = true;    // the register file's PC is that of the next instruction
            for (const BlockOp& op : scan.ops)
            {
                const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
                const bool last = &op == &scan.ops.back();
                e.instructionBoundary(op.pc);
                const NopMarkers<BlockEmitter> markers(e);
                // (a REP with the instruction it repeats: one unit)
                const uint32_t after = (next + (op.repeats ? op.rlen : 0)) & 0xFFFFFF;
                OpWriter w(e, dsp, op, last, allowNative);
                JitOps ops(dsp.opcodes(), w, &dsp.regs(), e.addressing.busStart, e.addressing.busEnd,
                           JitOps::fastInterruptModeFor(e.blockStart, e.inVector, e.dynamicFastInterrupts));
                ops.emit(op.pc, op.word, op.ext);
                if (w.written)
                {
                    if (op.repeats && op.a != Rep_xxx && !last)
                        e.leaveIfUnitsDueAhead(after);
                    pcKnown = false;
                    native += op.repeats ? 2 : 1;
                    continue;
                }
                e.countsVary();
                e.interpreted(op.pc, after, last, pcKnown);
                if (!last)
                    e.leaveIfUnitsDueAhead(after);
                pcKnown = true;
            }
            return native;
        }

        void setUp(BlockEmitter& e, const BlockTarget& target, uint32_t pc)
        {
            e.helperStep = target.helpers.stepInterpreted;
            e.helperLoopEnd = target.helpers.loopEnd;
            e.helperDiscard = target.helpers.discard;
            e.helperServiceInLoop = target.helpers.serviceInLoop;
            e.helperBound = target.helpers.bound;
            e.helperPeriphRead = target.helpers.peripheralRead;
            e.helperPeriphWrite = target.helpers.peripheralWrite;
            e.helperProgramWrite = target.helpers.programWrite;
            e.helperSetModifier = target.helpers.setModifier;
            e.helperMemRead = target.helpers.memoryRead;
            e.helperMemWrite = target.helpers.memoryWrite;
            e.helperBusRead = target.helpers.externalBusRead;
            e.helperBusWrite = target.helpers.externalBusWrite;
            e.helperWait = target.helpers.wait;
            e.helperLongInterrupt = target.helpers.longInterrupt;
            e.inVector = target.vector;
            e.dynamicFastInterrupts = target.dynamicFastInterrupts;
            e.closedFormDivisions = target.closedFormDivisions;
            e.sixteenBit = (target.dsp.regs().sr >> SR_SA) & 1;
            e.modeSr = target.dsp.regs().sr & JitDspMode::SrBits;
            e.codeChanged = target.codeChanged;
            e.unitsStepped = target.unitsStepped;
            e.peripheralAccess = target.peripheralAccess;
            e.links = target.vector ? nullptr : target.links;
            e.blockStart = pc;
            e.watch = target.dsp.serviceWatch();
            e.dsp = target.directPeripherals ? &target.dsp : nullptr;
            e.addressing = target.addressing;
            e.addressing.periphStart = peripheralStart(target.dsp.regs().sr);
            e.nopMarkers = target.nopMarkers;
            e.loopExitPeriod = target.loopExitPeriod;
            if (target.validate)
                e.as.addDiagnosticOptions(asmjit::DiagnosticOptions::kValidateAssembler | asmjit::DiagnosticOptions::kValidateIntermediate);
        }

        // The last word of the hardware loop running when the block is
        // written, when the loop starts at the block's start and ends
        // inside it; ~0u otherwise.
        uint32_t loopInBlock(const DspRegs& r, const BlockScan& scan, uint32_t pc)
        {
            // (a block that changes the mode ends the run of its chain: it
            // never goes round in itself, as the next pass runs in the chain
            // of the new mode)
            // (one whose last instruction writes program memory goes round
            // only while that write changed no compiled word)
            if (!(r.sr & (1u << SR_LF)) || (scan.info.flags & JitBlockInfo::ModeChangeFlag))
                return ~0u;
            const uint32_t start = uint32_t(r.ss[r.sp & 15] >> 24) & 0xFFFFFF;
            const uint32_t la = r.la & 0xFFFFFF;
            return start == pc && la >= pc && la < scan.end ? la : ~0u;
        }
    }

    static BlockCode writeBlockOnce(Workspace& ws, WorkspacePool& pool, const ErrorCollector& errors, const BlockTarget& target,
                                    const BlockScan& scan, uint32_t pc, bool allowNative, bool spillRepeats,
                                    bool repeatsTestedOnceOnly)
    {
        DSP& dsp = target.dsp;
        // A block of a chain runs in the mode it was written for (an
        // interrupt vector's block, outside the chains, tests the modes);
        // one whose own code changes the mode does so with its last
        // instruction, or writes an M register whose uses test it, and goes
        // round a loop only while the mode is still its own.
        const bool trusted = !target.vector;
        const bool changesMode = scan.info.flags & JitBlockInfo::ModeChangeFlag;
        const bool writesProgram = scan.info.terminationReason == JitBlockInfo::TerminationReason::WritePMem;
        // A block that starts a hardware loop is written twice: first to
        // learn which registers its code holds at the loop's end, then
        // with them loaded on entry, so that the loop goes round without
        // storing and loading them.
        const uint32_t loopLast = allowNative ? loopInBlock(dsp.regs(), scan, pc) : ~0u;
        // So is a block whose last instruction jumps back to its start,
        // where no hardware loop ends inside it (tested at the head) and
        // its code does not change the mode.
        bool jumpBack = false;
        const uint32_t la = dsp.regs().la & 0xFFFFFF;
        if (allowNative && loopLast == ~0u && !changesMode && (!(dsp.regs().sr & (1u << SR_LF)) || la < pc || la >= scan.end))
        {
            const BlockOp& op = scan.ops.back();
            Plan plan;
            jumpBack = !op.repeats && planWord(op.pc, op.word, op.ext, op.a, op.b, plan) &&
                       addressModesKnown(plan, dsp.regs(), dsp.memory()) && covers(plan) &&
                       (plan.branch == Plan::Jump || plan.branch == Plan::CondJump) && plan.loop == Plan::NoLoop && !plan.targetFromReg && plan.target == pc;
        }
        // (what every writing of this block, scratch or kept, starts with)
        auto configure = [&](BlockEmitter& e) {
            setUp(e, target, pc);
            e.spillRepeats = spillRepeats;
            e.repeatsTestedOnceOnly = repeatsTestedOnceOnly;
            if (trusted)
                e.trustModes();
            e.changesMode = changesMode;
            e.writesProgram = writesProgram;
        };
        bool haveHead = false;
        BlockEmitter::LoopHead head;
        std::vector<PassBoundary> passBoundaries;
        if (loopLast != ~0u || jumpBack)
        {
            ErrorCollector scratchErrors;
            const WorkspaceLease scratch(pool, ws.code.environment(), &scratchErrors);
            BlockEmitter first(scratch->as, dsp.regs(), dsp.memory());
            configure(first);
            first.loopLast = loopLast;
            first.jumpBack = jumpBack;
            first.recordLoopEnd = true;
            first.prologue();
            // Address registers stepping through modulo buffers: taken as
            // pointing into plain memory at the head (tested there), which
            // holds at the loop's end when every step kept them in their
            // buffers; a buffer beyond plain memory where the block is
            // written is tested at each access instead.
            const DspRegs& r = dsp.regs();
            Memory& mem = dsp.memory();
            const uint32_t plain = first.addressing.plainLimit(std::min(mem.directLimit(MemArea_X), mem.directLimit(MemArea_Y)), true);
            for (uint32_t n = 0; n < 8; ++n)
            {
                const uint32_t mask = r.addressMask[n];
                const uint32_t limit = plain & ~mask;
                if (r.modulus[n] > 0 && (mask & 1) && uint32_t(r.modulus[n]) <= mask + 1 && mask < 0xFFFFFF && limit &&
                    (r.r[n] & 0xFFFFFF) < limit)
                    first.setAddressBelow(n, limit);
            }
            writeOps(first, dsp, scan, allowNative);
            if (first.recorded && !first.failed && scratchErrors.error == kErrorOk)
            {
                head = first.loopHead;
                haveHead = true;
            }
            if (!first.failed && scratchErrors.error == kErrorOk)
                passBoundaries = first.passBoundaries;
        }
        // The head as the block's code finds it: from its entry with the
        // registers loaded and the modes tested; the flags of the loop's
        // end left pending where nothing reads them before an instruction
        // sets them again (tried on a scratch writing first).
        // Where the head tests address registers stepping through modulo
        // buffers, the block is written a second time after the first,
        // with nothing known of them: a failed test goes on in it from
        // there (its code before that point, the same as the first's,
        // never runs), its accesses tested one by one. Where the head's
        // test of the modes or of the loop fails (the block entered
        // outside the loop it was written for, or in another), the block
        // goes on in a writing of its own as one that goes round in no
        // loop, after the others (entered with nothing pending and the
        // head's registers as the register file holds them).
        bool eachCopy = false;
        if (haveHead && !repeatsTestedOnceOnly)
            for (const uint32_t b : head.below)
                eachCopy |= b != 0;
        // (each copy going round goes to a head of its own, so each keeps
        // the flags pending there unless its own code reads them: the copy
        // testing each access, whose calls through the core read them,
        // leaves the first copy's passes as they would be without it; the
        // copy going round in no loop has no head)
        enum class Copy { Head, Each, Plain, Count };
        auto write = [&](Workspace& into, const bool (&keepFlags)[size_t(Copy::Count)], bool (&flagsRead)[size_t(Copy::Count)]) {
            const Label each = eachCopy ? into.as.newLabel() : Label();
            const Label plain = haveHead ? into.as.newLabel() : Label();
            auto writeCopy = [&](BlockEmitter& e, Copy copy, BlockCode& out) {
                configure(e);
                e.prologue();
                e.leaveIfUnitsDueInPass();
                if (copy == Copy::Plain)
                    e.as.bind(plain);
                else if (haveHead)
                {
                    e.loopLast = loopLast;
                    e.jumpBack = jumpBack;
                    e.loopHead = head;
                    if (copy == Copy::Each)
                        for (uint32_t& b : e.loopHead.below)
                            b = 0;
                    e.loadLoopHead();
                    const BlockOp& op = scan.ops.front();
                    Generator g(e, op.pc, (op.pc + op.len + (op.repeats ? op.rlen : 0)) & 0xFFFFFF);
                    g.checkLoopHeadModes(head.modeChecked, head.scaling, head.rounding, plain);
                    if (copy == Copy::Each)
                        e.as.bind(each);
                    else
                        g.checkLoopHeadAddresses(head.below, eachCopy ? each : plain);
                    if (jumpBack)
                        g.checkLoopHeadNoLoop(scan.end, plain);
                    else
                        g.checkLoopHeadEnd(loopLast, plain);
                    e.bindLoopHead(keepFlags[size_t(copy)]);
                }
                out.nativeInstructions = writeOps(e, dsp, scan, allowNative);
                // the boundaries of a loop's pass, else of the block's run
                out.passBoundaries = loopLast != ~0u || jumpBack ? passBoundaries : e.boundariesInPass(dsp.serviceInCycles());
                e.unitsDueInPass(out.passBoundaries.empty() ? 0 : out.passBoundaries.back().count);
            };
            BlockEmitter e(into.as, dsp.regs(), dsp.memory());
            BlockCode out;
            writeCopy(e, Copy::Head, out);
            bool copyFailed = false;
            const char* copyReason = nullptr;
            uint32_t copyAt = 0;
            // (the other writings at the end of the code, each written
            // whole before the first's epilogue, whose walk over the flags
            // follows the jumps into them)
            for (const Copy copy : {Copy::Each, Copy::Plain})
            {
                if (copy == Copy::Each ? !eachCopy : !haveHead)
                    continue;
                BaseNode* const here = into.as.cursor();
                into.as.setCursor(into.as.lastNode());
                BlockEmitter c(into.as, dsp.regs(), dsp.memory());
                BlockCode written;
                writeCopy(c, copy, written);
                c.epilogue();
                if (c.failed && !copyFailed)
                {
                    copyFailed = true;
                    copyReason = c.failReason;
                    copyAt = c.failedAt;
                }
                flagsRead[size_t(copy)] = c.headFlagsRead;
                into.as.setCursor(here);
            }
            e.epilogue();
            flagsRead[size_t(Copy::Head)] = e.headFlagsRead;
            for (const BaseNode* n = e.as.firstNode(); n; n = n->next())
                out.hostInstructions += n->isInst();
            if (&into == &ws && errors.error == kErrorOk)
                e.as.finalize();
            out.failed = e.failed || copyFailed;
            out.failReason = e.failed ? e.failReason : copyReason;
            out.failedAt = e.failed ? e.failedAt : copyAt;
            return out;
        };
        const bool pending = haveHead && head.lz.pending;
        bool keepFlags[size_t(Copy::Count)] = {pending, pending, pending};
        bool flagsRead[size_t(Copy::Count)] = {};
        if (pending)
        {
            ErrorCollector scratchErrors;
            const WorkspaceLease scratch(pool, ws.code.environment(), &scratchErrors);
            write(*scratch, keepFlags, flagsRead);
            for (size_t c = 0; c < size_t(Copy::Count); ++c)
                keepFlags[c] = !flagsRead[c];
        }
        return write(ws, keepFlags, flagsRead);
    }

    BlockCode writeBlock(Workspace& ws, WorkspacePool& pool, const ErrorCollector& errors, const BlockTarget& target, const BlockScan& scan,
                         uint32_t pc, bool allowNative)
    {
        bool spillRepeats = false, testedOnceOnly = false;
        BlockCode out = writeBlockOnce(ws, pool, errors, target, scan, pc, allowNative, spillRepeats, testedOnceOnly);
        // A REP whose pass leaves other registers in the pool than it
        // found (the pool full, its registers taken in another order):
        // written again with the pool stored around the passes; one whose
        // passes (or copy of a loop) testing each access need more
        // temporaries than there are: written again without them, leaving
        // for the interpreter where an address register tested once points
        // elsewhere; rather than the whole block going to the interpreter.
        while (allowNative && out.failed && errors.error == kErrorOk)
        {
            if (out.failReason == RepeatChangesCache && !spillRepeats)
                spillRepeats = true;
            else if (out.failReason == NoTemporaryLeft && !testedOnceOnly)
                testedOnceOnly = true;
            else
                break;
            ws.begin(Environment(ws.code.environment()), ws.code.errorHandler());
            out = writeBlockOnce(ws, pool, errors, target, scan, pc, allowNative, spillRepeats, testedOnceOnly);
        }
        return out;
    }
}
