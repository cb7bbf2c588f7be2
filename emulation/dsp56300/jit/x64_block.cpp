// Writing one block in x86-64 code: its instructions one after the other,
// each generated or handed to the interpreter, and the jumps, branches,
// calls, returns and hardware loops that end a block, and REP with an
// immediate count.
#include "dsp56300/jit/jit_backend.h"

#include <algorithm>
#include <string>

#include "dsp56300/jit/jit_dispatch.h"
#include "dsp56300/jit/jit_plan.h"
#include "dsp56300/jit/x64_emitter.h"
#include "dsp56300/jit/x64_generator.h"

namespace dsp56k::jit::x64
{
    namespace
    {
        // Jumps and branches: the block's last instruction.
        void writeJump(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            Generator g(e, op.pc, next);
            const Gp target = g.branch(plan);
            e.counted(dsp.getOpcodeCycles(op.pc));
            e.spill();
            e.as.mov(dword_ptr(rbp, off(&DspRegs::pc)), target);
            e.flushCounters();
            e.loopEndAtExit(op.pc, op.len, plan.target == e.blockStart);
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
            const Label no = e.as.newLabel();
            const Label done = e.as.newLabel();
            e.as.test(c.r32(), c.r32());
            e.as.jz(no);
            e.as.mov(eax, dword_ptr(rbp, off(&DspRegs::la)));
            e.as.inc(eax);
            e.as.and_(eax, 0xFFFFFF);
            e.as.mov(dword_ptr(rbp, off(&DspRegs::pc)), eax);
            e.doEnd();
            e.as.jmp(done);
            e.as.bind(no);
            e.storePc(next);
            e.as.bind(done);
            e.flushCounters();
            e.loopEndAtExit(op.pc, op.len, false);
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

        void writeEndDo(BlockEmitter& e, DSP& dsp, const BlockOp& op, bool last)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            e.counted(dsp.getOpcodeCycles(op.pc));
            e.spill();
            e.doEnd();
            e.newInstruction();
            e.loopEndGuard(op.pc, op.len);
            if (last)
                e.storePc(next);
        }

        // REP #xxx of a generated instruction without memory operands:
        // up to four passes written out, more as a loop counted down in
        // the frame. The first pass makes every check and loads the
        // registers; the later ones find them so.
        void writeRepeat(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan, bool last)
        {
            const uint32_t rpc = (op.pc + op.len) & 0xFFFFFF;
            const uint32_t after = (rpc + op.rlen) & 0xFFFFFF;
            const uint32_t count = std::max<uint32_t>(1, ((op.word >> 8) & 0xFF) | ((op.word & 0xF) << 8));
            const uint32_t rc = dsp.getOpcodeCycles(rpc);
            Generator g(e, op.pc, after);
            e.newInstruction();
            // SR counted as changed before the first pass, as every later
            // pass finds it
            e.regW(P_SR);
            e.written(P_SR);
            g.run(plan);
            if (count > 4)
            {
                e.as.mov(dword_ptr(rsp, BlockEmitter::ScratchOffset), count - 1);
                const Label head = e.as.newLabel();
                e.as.bind(head);
                const std::string before = e.snapshot();
                e.newInstruction();
                g.run(plan);
                if (e.snapshot() != before)
                    e.failed = true;
                e.as.dec(dword_ptr(rsp, BlockEmitter::ScratchOffset));
                e.as.jnz(head);
            }
            else
                for (uint32_t i = 1; i < count; ++i)
                {
                    e.newInstruction();
                    g.run(plan);
                }
            for (uint32_t i = 0; i < count; ++i)
                e.counted(rc);
            e.counted(dsp.getOpcodeCycles(op.pc));
            e.newInstruction();
            e.loopEndGuard(rpc, op.rlen);
            if (last)
                e.storePc(after);
        }

        // A generated instruction that does not leave the straight path:
        // the block goes on after it.
        void writeStraight(BlockEmitter& e, DSP& dsp, const BlockOp& op, const Plan& plan, bool last)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            e.newInstruction();
            Generator g(e, op.pc, next);
            g.run(plan);
            e.counted(dsp.getOpcodeCycles(op.pc));
            e.newInstruction();
            e.loopEndGuard(op.pc, op.len);
            if (g.calledOut())
                e.leaveIfServiceDue(next);
            if (g.mayLeave())
                e.leaveIfFlagged(next);
            if (last)
                e.storePc(next);
        }
    }

    BlockCode writeBlock(CodeHolder& code, const ErrorCollector& errors, const BlockTarget& target, const BlockScan& scan, uint32_t pc,
                         bool allowNative)
    {
        DSP& dsp = target.dsp;
        BlockEmitter e(code, dsp.regs(), dsp.memory());
        e.helperStep = target.helpers.stepInterpreted;
        e.helperLoopEnd = target.helpers.loopEnd;
        e.helperDiscard = target.helpers.discard;
        e.helperPeriphRead = target.helpers.peripheralRead;
        e.helperPeriphWrite = target.helpers.peripheralWrite;
        e.helperProgramWrite = target.helpers.programWrite;
        e.helperSetModifier = target.helpers.setModifier;
        e.helperMemRead = target.helpers.memoryRead;
        e.helperMemWrite = target.helpers.memoryWrite;
        e.codeChanged = target.codeChanged;
        e.blockStart = pc;
        e.watch = dsp.serviceWatch();
        e.prologue();
        BlockCode out;
        bool pcKnown = true;    // the register file's PC is that of the next instruction
        for (const BlockOp& op : scan.ops)
        {
            const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
            const bool last = &op == &scan.ops.back();
            if (op.repeats)
            {
                Plan rplan;
                const uint32_t rpc = next;
                if (allowNative && op.a == Rep_xxx && planWord(rpc, op.rword, op.rext, op.ra, op.rb, rplan) &&
                    addressModesKnown(rplan, dsp.regs(), dsp.memory()) && covers(rplan) && !usesMemory(rplan) && !readsControl(rplan) &&
                    rplan.branch == Plan::NoBranch && rplan.loop == Plan::NoLoop)
                {
                    writeRepeat(e, dsp, op, rplan, last);
                    out.nativeInstructions += 2;
                    pcKnown = false;
                    continue;
                }
                // REP and the instruction it repeats, on the interpreter
                e.interpreted(op.pc, (next + op.rlen) & 0xFFFFFF, last, pcKnown);
                pcKnown = true;
                continue;
            }
            Plan plan;
            if (allowNative && planWord(op.pc, op.word, op.ext, op.a, op.b, plan) && addressModesKnown(plan, dsp.regs(), dsp.memory()) &&
                covers(plan))
            {
                if (plan.loop == Plan::DoLoop)
                    writeDo(e, dsp, op, plan);
                else if (plan.loop == Plan::EndDo)
                    writeEndDo(e, dsp, op, last);
                else if (plan.loop == Plan::Brk)
                    writeBreak(e, dsp, op, plan);
                else if (plan.branch == Plan::Call || plan.branch == Plan::Return)
                {
                    e.newInstruction();
                    jit::writeCallOrReturn(e, plan, dsp.getOpcodeCycles(op.pc), op.pc, op.len, e.blockStart);
                }
                else if (plan.branch != Plan::NoBranch)
                    writeJump(e, dsp, op, plan);
                else
                    writeStraight(e, dsp, op, plan, last);
                pcKnown = false;
                ++out.nativeInstructions;
                continue;
            }
            e.interpreted(op.pc, next, last, pcKnown);
            pcKnown = true;
        }
        e.epilogue();
        for (const BaseNode* n = e.as.firstNode(); n; n = n->next())
            out.hostInstructions += n->isInst();
        if (errors.error == kErrorOk)
            e.as.finalize();
        out.failed = e.failed;
        return out;
    }
}
