// Writing one block in AArch64 code: its instructions one after the other,
// each generated or handed to the interpreter, REP with the instruction it
// repeats, and the hardware loops, calls, returns and jumps that end a block.
#include "dsp56300/jit/jit_backend.h"

#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dsp56300/jit/a64_emitter.h"
#include "dsp56300/jit/a64_generator.h"
#include "dsp56300/jit/jit_dispatch.h"
#include "dsp56300/jit/jit_if.h"
#include "dsp56300/jit/jit_dsp_mode.h"
#include "dsp56300/jit/jit_ops.h"
#include "dsp56300/jit/jit_optimizer.h"
#include "dsp56300/jit/jit_plan.h"

namespace dsp56k::jit::aarch64
{
    namespace
    {
        // ---------------------------------------------------------------- REP

        // The passes after the first, counted down in the scratch word. A
        // count that can reach 65,536 (from a register or X:aa, Y:aa; the
        // first of the two scratch words holds the count down, the second
        // where it started) looks every 65,536 passes whether the DSP was
        // told to stop (watchStop), and leaves the loop early then as the
        // interpreter does.
        void repeatPasses(BlockEmitter& e, Generator& g, const Plan& plan, bool watchStop)
        {
            const Label head = e.as.newLabel();
            const Label end = e.as.newLabel();
            e.as.bind(head);
            const auto before = e.snapshot();
            e.newInstruction();
            const uint32_t mark = e.tmpMark();
            g.run(plan);
            if (e.snapshot() != before)
                e.fail("the repeated instruction changes the register cache");
            // (the pass's temporaries given back before the count's)
            e.tmpRelease(mark);
            const RegGP leftReg(e), tReg(e);
            const GpW left = leftReg.w(), t = tReg.w();
            e.as.ldr(left, ptr(sp, BlockEmitter::ScratchOffset));
            e.as.subs(left, left, 1);
            e.as.str(left, ptr(sp, BlockEmitter::ScratchOffset));
            if (!watchStop)
            {
                e.as.jnz(head);
                return;
            }
            e.as.jz(end);
            e.as.ldr(t, ptr(sp, BlockEmitter::ScratchOffset + 4));
            e.as.sub(t, t, left);
            e.as.tst(t, 0xFFFF);
            e.as.jnz(head);
            e.mov64(tReg, uint64_t(reinterpret_cast<uintptr_t>(e.watch.terminated)));
            e.as.ldrb(left, ptr(tReg.get()));
            e.as.cbz(left, head);
            e.as.bind(end);
        }

        // REP with its count from a register, X:aa, Y:aa or X/Y:ea: the
        // count, read before the first pass changes it; the passes after
        // the first, and their number for the counters, in the scratch
        // words. A count of 0 is one pass. rc: the cycles of one pass.
        void repeatCounted(BlockEmitter& e, Generator& g, const BlockOp& op, const Plan& plan, uint32_t rc)
        {
            e.countsVary();
            e.newInstruction();
            {
            // (from a register or X:ea, Y:ea taken once the count is read,
            // whose reading holds temporaries of its own)
            RegGP leftReg(e, op.a != Rep_ea && op.a != Rep_S);
            if (op.a == Rep_S)
            {
                const DspValue count = g.registerValue(sourceCode((op.word >> 8) & 0x3F));
                leftReg.acquire();
                e.as.sub(leftReg.w(), r32(count), 1);
            }
            else if (op.a == Rep_ea)
            {
                // a word beyond memory: the interpreter runs the REP
                // (the mode tests of the repeated instruction first)
                Plan countPlan;
                planRepCount(op.word, countPlan);
                g.checkModes(plan);
                const DspValue count = g.repCount(countPlan);
                leftReg.acquire();
                e.as.sub(leftReg.w(), r32(count), 1);
            }
            else
            {
                const GpW left = leftReg.w();
                const EMemArea area = (op.word >> 6) & 1 ? MemArea_Y : MemArea_X;
                e.mov64(leftReg, uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(area) + ((op.word >> 8) & 0x3F))));
                e.as.ldr(left, ptr(leftReg.get()));
                e.as.dec(left);
            }
            const GpW left = leftReg.w();
            e.as.str(left, ptr(sp, BlockEmitter::ScratchOffset));
            e.as.str(left, ptr(sp, BlockEmitter::ScratchOffset + 4));
            if (usesMemory(plan))
            {
                e.as.cmp(left, 0);
                e.as.csel(left, left, wzr, CC::kGT);
                g.repAddressesInside(plan, leftReg);
            }
            }
            g.commitRepCount();
            e.newInstruction();
            const uint32_t mark = e.tmpMark();
            jit::repeatFirstPass(e, g, plan);
            e.tmpRelease(mark);
            const Label done = e.as.newLabel();
            {
                const RegGP left(e);
                e.as.ldr(left.w(), ptr(sp, BlockEmitter::ScratchOffset));
                e.as.cmp(left.w(), 0);
                e.as.b_le(done);
            }
            repeatPasses(e, g, plan, true);
            e.as.bind(done);
            e.tmpRelease(mark);
            // the passes run after the first: all, or those before a stop
            const RegGP passesReg(e);
            const GpW passes = passesReg.w();
            {
                const RegGP left(e);
                e.as.ldr(passes, ptr(sp, BlockEmitter::ScratchOffset + 4));
                e.as.ldr(left.w(), ptr(sp, BlockEmitter::ScratchOffset));
                e.as.sub(passes, passes, left.w());
            }
            e.as.cmp(passes, 0);
            e.as.csel(passes, passes, wzr, CC::kGT);
            e.addCounterTimes(off(&DspRegs::instructions), passesReg, 1);
            e.addCounterTimes(off(&DspRegs::cycles), passesReg, rc);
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
                {
                    const RegGP passes(e);
                    e.mov32(passes.w(), count - 1);
                    g.repAddressesInside(plan, passes);
                }
                e.newInstruction();
            }
            const uint32_t mark = e.tmpMark();
            jit::repeatFirstPass(e, g, plan);
            jit::repeatImmediatePasses(e, g, plan, count, rc, [&] {
                // (the first pass's temporaries given back before the count's)
                e.tmpRelease(mark);
                {
                    const RegGP passes(e);
                    e.mov32(passes.w(), count - 1);
                    e.as.str(passes.w(), ptr(sp, BlockEmitter::ScratchOffset));
                }
                repeatPasses(e, g, plan, false);
            });
        }

        // A REP and the instruction it repeats, generated (the interpreter
        // runs the whole REP when something sends it there).
        void writeRepeated(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan, bool last)
        {
            const uint32_t rpc = op.pc + op.len;
            const uint32_t after = (rpc + op.rlen) & 0xFFFFFF;
            if (readsConditionCodes(plan))
                e.noteRead();
            Generator g(e, op.pc, after);
            g.preserveState = true;
            const uint32_t rc = dsp.getOpcodeCycles(rpc);
            if (op.a != Rep_xxx)
                repeatCounted(e, g, op, plan, rc);
            else
                repeatImmediate(e, g, op, plan, rc);
            jit::writeInstructionEnd(e, g, dsp.getOpcodeCycles(op.pc), rpc, op.rlen, after, last);
        }

        // ---------------------------------------------------------------- loops and flow

        // DO and DOR: the count survives the spill in a temporary; the
        // temporaries that read it go back before the loop's start.
        void writeDo(BlockEmitter& e, Generator& g, const Plan& plan, uint32_t cycles, uint32_t opPc, uint32_t opLen, uint32_t next)
        {
            const uint32_t mark = e.tmpMark();
            DspValue count(e);
            if (plan.countFromReg)
                count = g.registerValue(plan.countReg);
            else if (plan.countFromEa)
            {
                g.run(plan);
                count = g.loaded();
            }
            e.counted(cycles);
            e.spill();
            const RegGP countReg(e);
            if (plan.countFromReg || plan.countFromEa)
                e.as.mov(countReg.w(), r32(count));
            else if (plan.countFromMem)
            {
                e.mov64(countReg, uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(plan.countArea) + plan.count)));
                e.as.ldr(countReg.w(), ptr(countReg.get()));
            }
            count = DspValue(e);
            e.tmpRelease(mark);
            e.doStart(plan.target, plan.forever, plan.countFromReg || plan.countFromMem || plan.countFromEa, plan.count, next, countReg.w());
            e.flushCounters();
            e.loopEndAtExit(opPc, opLen, false);
        }

        // JScc, BScc (and BSR Rn, always): when cc holds, the return
        // address pushed and the PC set to the target, else on to the next
        // instruction.
        void writeConditionalCall(BlockEmitter& e, Generator& g, const Plan& plan, uint32_t cycles, uint32_t opPc, uint32_t opLen,
                                  uint32_t next)
        {
            const bool always = plan.branch == Plan::Call;
            const uint32_t mark = e.tmpMark();
            DspValue c = always ? DspValue(e) : plan.bitBranch ? g.bitCondition(plan) : g.conditionHolds(plan.cc);
            DspValue target(e);
            target.temp(DspValue::Temp24);
            g.target(plan, target);
            e.counted(cycles);
            e.spill();
            // both ways count and leave alike
            takenOrNext<BlockEmitter>(
                e,
                [&](const Label& no) {
                    if (!always)
                        e.as.cbz(r32(c), no);
                },
                [&] {
                    // (the condition, the target and the test's temporaries
                    // given back before the push, which holds three)
                    c.release();
                    e.as.str(r32(target), ptr(x20, off(&DspRegs::pc)));
                    target.release();
                    e.tmpRelease(mark);
                    // pushing SR reads the flags: none is left unread (a
                    // call on the condition codes has read them already)
                    if (plan.bitBranch)
                        e.as.str(wzr, ptr(x20, off(&DspRegs::ccrDirty)));
                    e.pushReturn(next);
                },
                opPc, opLen, next);
        }

        // BRKcc: when cc holds, the loop ends and the PC goes past LA.
        void writeBreak(BlockEmitter& e, Generator& g, const Plan& plan, uint32_t cycles, uint32_t opPc, uint32_t opLen, uint32_t next)
        {
            const DspValue c = g.conditionHolds(plan.cc);
            e.counted(cycles);
            e.spill();
            takenOrNext<BlockEmitter>(
                e, [&](const Label& no) { e.as.cbz(r32(c), no); },
                [&] {
                    {
                        const RegGP la(e);
                        e.dspRegs.loadLA(la.w());
                        e.as.add(la.w(), la.w(), 1);
                        e.as.and_(la.w(), la.w(), 0xFFFFFF);
                        e.as.str(la.w(), ptr(x20, off(&DspRegs::pc)));
                    }
                    e.doEnd();
                },
                opPc, opLen, next);
        }

        // Jumps and branches, also on a bit.
        void writeJump(BlockEmitter& e, Generator& g, const Plan& plan, uint32_t cycles, uint32_t opPc, uint32_t opLen, uint32_t blockStart)
        {
            const uint32_t mark = e.tmpMark();
            DspValue target = g.branch(plan);
            e.counted(cycles);
            e.spill();
            e.as.str(r32(target), ptr(x20, off(&DspRegs::pc)));
            // the PC stored: the instruction's temporaries go back before
            // the loop end's test
            target = DspValue(e);
            e.tmpRelease(mark);
            e.flushCounters();
            e.loopEndAtExit(opPc, opLen, !plan.targetFromReg && plan.target == blockStart);
        }

        // Any other generated instruction: the block goes on after it.
        // IFcc and IFcc.U: the operation skipped when cc does not hold. The
        // modes are tested and the flags put into SR before the paths
        // part, and the registers a data ALU operation uses are in the
        // pool on both (those it may change marked changed), so that both
        // leave the pool alike; where the operation changed it all the
        // same, both paths store it. IFcc puts the condition codes back as
        // they were, IFcc.U leaves the operation's in SR.
        void writeConditional(BlockEmitter& e, Generator& g, const Plan& plan, uint32_t cycles, uint32_t opPc, uint32_t opLen,
                              uint32_t next, bool last)
        {
            jit::beginConditional(e, g, plan);
            const uint32_t mark = e.tmpMark();
            DspValue c = g.conditionHolds(plan.ifCc);
            const auto note = e.callState().note;
            ifThen(
                e, [&](const Label& skip) { e.as.cbz(r32(c), skip); },
                [&] {
                    // the operation takes the condition's temporary
                    c.release();
                    jit::writeIfOperation(e, g, plan, mark, note);
                },
                false, IfRelease::WhereChanged);
            jit::writeInstructionEnd(e, g, cycles, opPc, opLen, next, last);
        }

        void writeStraight(BlockEmitter& e, Generator& g, const Plan& plan, uint32_t cycles, uint32_t opPc, uint32_t opLen, uint32_t next,
                           bool last)
        {
            g.run(plan);
            jit::writeInstructionEnd(e, g, cycles, opPc, opLen, next, last);
        }

        // One planned instruction.
        void writeInstruction(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan, bool last, uint32_t blockStart)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            const uint32_t cycles = dsp.getOpcodeCycles(op.pc);
            e.newInstruction();
            if (readsConditionCodes(plan))
                e.noteRead();
            Generator g(e, op.pc, next);
            switch (plannedFlow(plan))
            {
            case PlannedFlow::Do: writeDo(e, g, plan, cycles, op.pc, op.len, next); return;
            case PlannedFlow::EndDo: jit::writeEndDo(e, cycles, op.pc, op.len, next, last); return;
            case PlannedFlow::Break: writeBreak(e, g, plan, cycles, op.pc, op.len, next); return;
            case PlannedFlow::ConditionalCall: writeConditionalCall(e, g, plan, cycles, op.pc, op.len, next); return;
            case PlannedFlow::CallOrReturn: jit::writeCallOrReturn(e, plan, cycles, op.pc, op.len, blockStart); return;
            case PlannedFlow::Jump: writeJump(e, g, plan, cycles, op.pc, op.len, blockStart); return;
            case PlannedFlow::Conditional: writeConditional(e, g, plan, cycles, op.pc, op.len, next, last); return;
            case PlannedFlow::Straight: writeStraight(e, g, plan, cycles, op.pc, op.len, next, last); return;
            }
        }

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
                if (!allowNative || !addressModesKnown(plan, dsp.regs(), dsp.memory(), e.addressing))
                    return false;
                writeSpinSkip();
                writeInstruction(e, dsp, op, plan, last, e.blockStart);
                written = true;
                return true;
            }

            void writeInterpreted() override { written = false; }

            bool writeCoreCall(CoreCall fn, uint32_t arg, int32_t cc) override
            {
                if (!allowNative)
                    return false;
                jit::writeCoreCallIf<Generator>(
                    e, dsp, op.pc, op.len, last, cc, [&](const DspValue& c, const Label& skip) { e.as.cbz(r32(c), skip); },
                    [&] { call(fn, [&] { e.mov32(w1, arg); }); });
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
                                e.as.mov(w1, address);
                            else
                                e.mov32(w1, plan.target);
                        });
                    }))
                    return false;
                written = true;
                return true;
            }

            bool repeatedWords(uint32_t& word, uint32_t& ext) override { return allowNative && op.repeatedWords(word, ext); }

            bool writeRepeat(Plan& repeated) override
            {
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

            // fn(dsp, the word setArg leaves in w1; a function that takes
            // the DSP alone leaves w1 be)
            template <typename Fn, typename SetArg> void call(Fn* fn, SetArg setArg)
            {
                static_assert(std::is_same_v<Fn*, CoreCall> || std::is_same_v<Fn*, SpinSkip>);
                const FuncArg a0(e, 0), a1(e, 1);
                setArg();
                e.as.ldr(x0, ptr(e.literal(uint64_t(reinterpret_cast<uintptr_t>(&dsp)))));
                e.callHelper(e.literal(uint64_t(reinterpret_cast<uintptr_t>(fn))));
            }

            BlockEmitter& e;
            DSP& dsp;
            const BlockOp& op;
            const bool last, allowNative;
        };

        // The compiler's entry points, as literals generated code loads.
        void bindHelpers(BlockEmitter& e, const Helpers& h)
        {
            e.m_helper = e.literal(h.stepInterpreted);
            e.m_loopEnd = e.literal(h.loopEnd);
            e.m_discard = e.literal(h.discard);
            e.m_modeCheck = e.literal(h.modeCheck);
            e.m_periphRead = e.literal(h.peripheralRead);
            e.m_periphWrite = e.literal(h.peripheralWrite);
            e.m_programWrite = e.literal(h.programWrite);
            e.m_memRead = e.literal(h.memoryRead);
            e.m_memWrite = e.literal(h.memoryWrite);
            e.m_busRead = e.literal(h.externalBusRead);
            e.m_busWrite = e.literal(h.externalBusWrite);
            e.m_wait = e.literal(h.wait);
            e.m_longInterrupt = e.literal(h.longInterrupt);
            if (h.bound)
                e.m_bound = e.literal(h.bound);
        }

        // ---------------------------------------------------------------- layout

        // The most bytes a node of the instruction list becomes: one word an
        // instruction, up to four for a MOV of an immediate (which the
        // assembler may write as MOVZ and MOVKs).
        size_t largestSize(const BaseNode* n)
        {
            if (n->isInst())
            {
                const InstNode* i = n->as<InstNode>();
                if (i->id() == Inst::kIdMov)
                    for (uint32_t k = 0; k < i->opCount(); ++k)
                        if (i->op(k).isImm())
                            return 16;
                return 4;
            }
            if (n->isAlign())
                return n->as<AlignNode>()->alignment();
            if (n->isEmbedData())
            {
                const EmbedDataNode* d = n->as<EmbedDataNode>();
                return d->dataSize() * d->repeatCount();
            }
            if (n->isEmbedLabel() || n->isEmbedLabelDelta())
                return 8;
            return 0;
        }

        // TBZ and TBNZ reach 32 KiB either way, less than a long block's
        // distance from its straight line to the cold paths after its exit.
        // A test whose target may lie beyond that becomes the opposite test
        // over a plain branch (which reaches 128 MiB); the straight line
        // then takes a branch where it fell through, so only the far ones
        // are turned. Distances are bounded from above node by node, and
        // each test turned makes the code longer, so they are measured
        // again until none is out of reach.
        void reachFarBitTests(Builder& as)
        {
            constexpr int64_t Forward = 32764, Backward = -32768;
            size_t longest = 0;
            for (const BaseNode* n = as.firstNode(); n; n = n->next())
                longest += largestSize(n);
            if (longest <= size_t(Forward))
                return;
            BaseNode* const cursor = as.cursor();
            for (;;)
            {
                std::unordered_map<uint32_t, int64_t> labels;
                std::vector<std::pair<InstNode*, int64_t>> tests;
                int64_t at = 0;
                for (BaseNode* n = as.firstNode(); n; n = n->next())
                {
                    if (n->isLabel())
                        labels[n->as<LabelNode>()->labelId()] = at;
                    else if (n->isInst() && (n->as<InstNode>()->id() == Inst::kIdTbz || n->as<InstNode>()->id() == Inst::kIdTbnz))
                        tests.emplace_back(n->as<InstNode>(), at);
                    at += int64_t(largestSize(n));
                }
                bool turned = false;
                for (const auto& [test, from] : tests)
                {
                    const auto target = labels.find(test->op(2).id());
                    if (target == labels.end())
                        continue;
                    const int64_t distance = target->second - from;
                    if (distance >= Backward && distance <= Forward)
                        continue;
                    const Gp reg = test->op(0).as<Gp>();
                    const uint64_t bit = test->op(1).as<Imm>().valueAs<uint64_t>();
                    const Label far = test->op(2).as<Label>();
                    const bool ifSet = test->id() == Inst::kIdTbnz;
                    const Label near = as.newLabel();
                    as.setCursor(test);
                    if (ifSet)
                        as.tbz(reg, bit, near);
                    else
                        as.tbnz(reg, bit, near);
                    as.b(far);
                    as.bind(near);
                    as.removeNode(test);
                    turned = true;
                }
                if (!turned)
                    break;
            }
            as.setCursor(cursor);
        }
    }

    BlockCode writeBlock(Workspace& ws, WorkspacePool&, const ErrorCollector& errors, const BlockTarget& target, const BlockScan& scan,
                         uint32_t pc, bool allowNative)
    {
        DSP& dsp = target.dsp;
        BlockEmitter e(ws.as, dsp.regs(), dsp.memory());
        bindHelpers(e, target.helpers);
        e.codeChanged = target.codeChanged;
        e.unitsStepped = target.unitsStepped;
        e.peripheralAccess = target.peripheralAccess;
        e.links = target.vector ? nullptr : target.links;
        e.inVector = target.vector;
        e.dynamicFastInterrupts = target.dynamicFastInterrupts;
        e.closedFormDivisions = target.closedFormDivisions;
        // A block of a chain runs in the mode it was written for (an
        // interrupt vector's block, outside the chains, tests the modes);
        // one whose own code changes the mode does so with its last
        // instruction, or writes an M register whose uses test it, and goes
        // round a loop only while the mode is still its own.
        if (!target.vector)
            e.trustModes();
        e.changesMode = scan.info.flags & JitBlockInfo::ModeChangeFlag;
        e.writesProgram = scan.info.terminationReason == JitBlockInfo::TerminationReason::WritePMem;
        e.sixteenBit = (dsp.regs().sr >> SR_SA) & 1;
        e.modeSr = dsp.regs().sr & JitDspMode::SrBits;
        e.watch = dsp.serviceWatch();
        e.dsp = target.directPeripherals ? &dsp : nullptr;
        e.addressing = target.addressing;
        e.addressing.periphStart = peripheralStart(dsp.regs().sr);
        e.nopMarkers = target.nopMarkers;
        e.loopExitPeriod = target.loopExitPeriod;
        if (target.validate)
            e.as.addDiagnosticOptions(asmjit::DiagnosticOptions::kValidateAssembler | asmjit::DiagnosticOptions::kValidateIntermediate);
        e.blockStart = pc;
        e.prologue();
        // (also where a loop goes round through the prologue)
        e.leaveIfUnitsDueInPass(target.helpers.bound != 0);
        BlockCode out;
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
            e.tempsHeldFrom();
            ops.emit(op.pc, op.word, op.ext);
            if (w.written)
            {
                out.tempsHeld.emplace_back(op.a, uint8_t(e.tempsHeldMost()));
                if (op.repeats && op.a != Rep_xxx && !last)
                    e.leaveIfUnitsDueAhead(after);
                pcKnown = false;
                out.nativeInstructions += op.repeats ? 2 : 1;
                continue;
            }
            e.countsVary();
            e.interpreted(op.pc, after, last, pcKnown);
            if (!last)
                e.leaveIfUnitsDueAhead(after);
            pcKnown = true;
        }
        out.passBoundaries = e.boundariesInPass(dsp.serviceInCycles());
        e.unitsDueInPass(out.passBoundaries.empty() ? 0 : out.passBoundaries.back().count);
        e.epilogue();
        if (target.optimize && !e.failed && errors.error == kErrorOk)
            out.optimizerChanges = JitOptimizer(e.as).optimize();
        reachFarBitTests(e.as);
        for (const BaseNode* n = e.as.firstNode(); n; n = n->next())
            out.hostInstructions += n->isInst();
        e.as.finalize();
        out.failed = e.failed;
        out.failReason = e.failReason;
        out.failedAt = e.failedAt;
        return out;
    }
}
