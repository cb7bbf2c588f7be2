// The AArch64 writers of the trampoline's run loop and run-one function.
// Between the calls the loop keeps what it needs in callee-saved registers:
// x22 the DSP, x20 the register file (where every block expects it), x24 the
// address of the DSP's run-function table (its entries, their number and
// the function for a PC past them), x26 that of its per-step
// hook, x25 that of PC, x19 the default per-step hook, x21 the address of the
// next-due count, x27 that of the count it is compared with, w23 the passes
// left.
#include <asmjit/arm.h>
#include <asmjit/arm/a64assembler.h>

#include <cstddef>

#include "dsp56300/jit/jit_trampoline.h"

namespace dsp56k::jit
{
    using namespace asmjit;
    using namespace asmjit::a64;
    using asmjit::arm::ptr;
    using asmjit::arm::ptr_post;
    using asmjit::arm::ptr_pre;

    namespace
    {
        // One register in a 16-byte slot of the stack.
        void pushSlot(Assembler& as, const GpX& r) { as.str(r, ptr_pre(sp, -16)); }
        void popSlot(Assembler& as, const GpX& r) { as.ldr(r, ptr_post(sp, 16)); }

        void movImm64(Assembler& as, const GpX& r, uint64_t v)
        {
            as.movz(r, v & 0xFFFF);
            for (uint32_t shift = 16; shift < 64; shift += 16)
                if ((v >> shift) & 0xFFFF)
                    as.movk(r, (v >> shift) & 0xFFFF, arm::lsl(shift));
        }

        // dst = src + a constant distance (x16 as scratch where it is too far for one add).
        void addDistance(Assembler& as, const GpX& dst, const GpX& src, intptr_t distance)
        {
            if (distance >= 0 && distance < 4096)
                as.add(dst, src, uint32_t(distance));
            else
            {
                movImm64(as, x16, uint64_t(distance));
                as.add(dst, src, x16);
            }
        }
    }

    Error writeExecLoop(CodeHolder& code, const ExecLoopLayout& l)
    {
        Assembler as(&code);
        as.addDiagnosticOptions(DiagnosticOptions::kValidateAssembler);
        const GpX saved[] = {x22, x23, x20, x24, x26, x25, x19, x21, x27, x30};
        for (const GpX& r : saved)
            pushSlot(as, r);
        Label head = as.newLabel(), done = as.newLabel();
        Label beyond[8], next[8], enter[8];
        for (int step = 0; step < 8; ++step)
        {
            beyond[step] = as.newLabel();
            next[step] = as.newLabel();
            enter[step] = as.newLabel();
        }
        as.mov(x22, x0);
        as.mov(w23, w1);
        addDistance(as, x24, x0, l.runFuncTable);
        addDistance(as, x26, x0, l.stepFunc);
        addDistance(as, x25, x0, l.regs + l.pc);
        movImm64(as, x19, l.defaultStep);
        movImm64(as, x21, l.target);
        movImm64(as, x27, l.counter);
        addDistance(as, x20, x22, l.regs);
        // no passes asked for: none run (the count would wrap round)
        as.cbz(w23, done);
        // the first pass from its step w2 on
        for (int step = 1; step < 8; ++step)
        {
            as.cmp(w2, step);
            as.b_eq(enter[step]);
        }
        as.align(AlignMode::kCode, 64);
        as.bind(head);
        for (int step = 0; step < 8; ++step)
        {
            Label hook = as.newLabel(), run = as.newLabel();
            as.bind(enter[step]);
            // the hook each time: the last block, the hook or an interrupt may have changed it
            as.ldr(x2, ptr(x26));
            as.cmp(x2, x19);
            as.b_ne(hook);
            // the default hook only where the units are due
            as.ldr(x0, ptr(x21));
            as.ldr(x1, ptr(x27));
            as.cmp(x0, x1);
            as.b_hi(run);
            as.bind(hook);
            as.mov(x0, x22);
            as.blr(x2);
            as.bind(run);
            // the table and PC each time: a new chain, a grown table, a taken interrupt
            as.ldr(w1, ptr(x25));
            as.ldr(w3, ptr(x24, int32_t(offsetof(DSP::RunFuncTable, count))));
            as.cmp(w1, w3);
            as.b_hs(beyond[step]);
            as.ldr(x2, ptr(x24, int32_t(offsetof(DSP::RunFuncTable, funcs))));
            as.ldr(x2, ptr(x2, x1, arm::lsl(3)));
            as.mov(x0, x20);
            as.blr(x2);
            as.bind(next[step]);
        }
        as.subs(w23, w23, 1);
        as.b_ne(head);
        as.bind(done);
        for (int i = 9; i >= 0; --i)
            popSlot(as, saved[i]);
        as.ret(x30);
        // out of the way: a PC past the table's end, the DSP's function for it
        for (int step = 0; step < 8; ++step)
        {
            as.bind(beyond[step]);
            as.mov(x0, x22);
            as.ldr(x2, ptr(x24, int32_t(offsetof(DSP::RunFuncTable, beyond))));
            as.blr(x2);
            as.b(next[step]);
        }
        return kErrorOk;
    }

    Error writeExecOne(CodeHolder& code)
    {
        Assembler as(&code);
        as.addDiagnosticOptions(DiagnosticOptions::kValidateAssembler);
        pushSlot(as, x20);
        as.mov(x20, x0);
        pushSlot(as, x30);
        as.blr(x2);
        popSlot(as, x30);
        popSlot(as, x20);
        as.ret(x30);
        return kErrorOk;
    }
}
