// The x86-64 writers of the trampoline's run loop and run-one function.
// Between the calls the loop keeps what it needs in the callee-saved
// registers: rbp the DSP, rbx the register file, r12 the address of the count
// the next-due count is compared with, r13 the address of the next-due
// count, r14 the default per-step hook, r15 the passes left. The DSP's hook
// and run-function table (its entries, their number, the function for a PC
// past them) are read at their distances from rbp, PC at
// its offset from rbx.
#include <asmjit/x86.h>

#include <cstddef>

#include "dsp56300/jit/jit_trampoline.h"

namespace dsp56k::jit
{
    using namespace asmjit;
    using namespace asmjit::x86;

    namespace
    {
        bool fitsDisplacement(intptr_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
    }

    Error writeExecLoop(CodeHolder& code, const ExecLoopLayout& l)
    {
        if (!fitsDisplacement(l.runFuncTable + 64) || !fitsDisplacement(l.stepFunc) || !fitsDisplacement(l.regs) || !fitsDisplacement(l.pc))
            return kErrorInvalidDisplacement;
        Assembler as(&code);
        as.addDiagnosticOptions(DiagnosticOptions::kValidateAssembler);
        const Gp saved[] = {rbp, rbx, r12, r13, r14, r15};
        for (const Gp& r : saved)
            as.push(r);
        // six pushes and the return address: 8 more keep rsp 16-aligned at the calls
        as.sub(rsp, 8);
        Label head = as.newLabel(), done = as.newLabel();
        Label beyond[8], next[8], enter[8];
        for (int step = 0; step < 8; ++step)
        {
            beyond[step] = as.newLabel();
            next[step] = as.newLabel();
            enter[step] = as.newLabel();
        }
        const int32_t table = int32_t(l.runFuncTable);
        as.mov(rbp, rdi);
        as.mov(r15d, esi);
        as.lea(rbx, ptr(rdi, int32_t(l.regs)));
        as.mov(r12, imm(l.counter));
        as.mov(r13, imm(l.target));
        as.mov(r14, imm(l.defaultStep));
        // no passes asked for: none run (the count would wrap round)
        as.test(r15d, r15d);
        as.jz(done);
        // the first pass from its step edx on
        for (int step = 1; step < 8; ++step)
        {
            as.cmp(edx, step);
            as.je(enter[step]);
        }
        as.align(AlignMode::kCode, 64);
        as.bind(head);
        for (int step = 0; step < 8; ++step)
        {
            Label hook = as.newLabel(), run = as.newLabel();
            as.bind(enter[step]);
            // the hook each time: the last block, the hook or an interrupt may have changed it
            as.mov(rax, qword_ptr(rbp, int32_t(l.stepFunc)));
            as.cmp(rax, r14);
            as.jne(hook);
            // the default hook only where the units are due
            as.mov(rcx, qword_ptr(r13));
            as.cmp(rcx, qword_ptr(r12));
            as.ja(run);
            as.bind(hook);
            as.mov(rdi, rbp);
            as.call(rax);
            as.bind(run);
            // the table and PC each time: a new chain, a grown table, a taken interrupt
            as.mov(esi, dword_ptr(rbx, int32_t(l.pc)));
            as.cmp(esi, dword_ptr(rbp, table + int32_t(offsetof(DSP::RunFuncTable, count))));
            as.jae(beyond[step]);
            as.mov(rax, qword_ptr(rbp, table + int32_t(offsetof(DSP::RunFuncTable, funcs))));
            as.mov(rdi, rbx);
            as.call(qword_ptr(rax, rsi, 3));
            as.bind(next[step]);
        }
        as.dec(r15d);
        as.jnz(head);
        as.bind(done);
        as.add(rsp, 8);
        for (int i = 5; i >= 0; --i)
            as.pop(saved[i]);
        as.ret();
        // out of the way: a PC past the table's end, the DSP's function for it
        for (int step = 0; step < 8; ++step)
        {
            as.bind(beyond[step]);
            as.mov(rdi, rbp);
            as.call(qword_ptr(rbp, table + int32_t(offsetof(DSP::RunFuncTable, beyond))));
            as.jmp(next[step]);
        }
        return kErrorOk;
    }

    Error writeExecOne(CodeHolder& code)
    {
        Assembler as(&code);
        as.addDiagnosticOptions(DiagnosticOptions::kValidateAssembler);
        // rbx holds the register file for the function, as in the run loop;
        // one push and the return address keep rsp 16-aligned at the call
        as.push(rbx);
        as.mov(rbx, rdi);
        as.call(rdx);
        as.pop(rbx);
        as.ret();
        return kErrorOk;
    }
}
