// Writing one block in x86-64 code: its instructions one after the other,
// each generated or handed to the interpreter, and the jumps and branches
// that end a block.
#include "dsp56300/jit/jit_backend.h"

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
                // REP and the instruction it repeats, on the interpreter
                e.interpreted(op.pc, (next + op.rlen) & 0xFFFFFF, last, pcKnown);
                pcKnown = true;
                continue;
            }
            Plan plan;
            if (allowNative && planWord(op.pc, op.word, op.ext, op.a, op.b, plan) && addressModesKnown(plan, dsp.regs(), dsp.memory()) &&
                covers(plan))
            {
                if (plan.branch != Plan::NoBranch)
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
