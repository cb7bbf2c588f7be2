// The two host functions through which compiled code is entered: the run
// loop of one DSP batch (block after block, each after the DSP's per-step
// hook when that has work) and the run of one given run function. Also when
// the host code of a dropped block may really be freed (never while compiled
// code may still be running), and the AsmJit error handler and logger of the
// compiler's code holders.
// DSP thread only: the functions run, and nesting and the retired list change,
// on the thread that runs the DSP; nothing here locks. Generating the two
// functions allocates (at construction of the compiler only).
#pragma once
#include <asmjit/core.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dsp56300/dsp.h"

namespace dsp56k
{
    // Logs an AsmJit error as one line, naming the block being compiled when
    // there is one; the AsmJit call then fails with the error code.
    class AsmJitErrorHandler : public asmjit::ErrorHandler
    {
    public:
        void handleError(asmjit::Error err, const char* message, asmjit::BaseEmitter* origin) override;

        // What the line names of the block being compiled.
        struct Block
        {
            uint32_t pcFirst = 0;   // P address of its first instruction
            uint32_t memSize = 0;   // P words covered, extension words included
            std::string disasm;     // its instructions as text
        };
        // The block being compiled (null: none, as for the trampoline).
        const Block* block = nullptr;
        // Errors reported so far: code written with one is not run.
        uint32_t errors = 0;
    };

    // Hands AsmJit's listing to the log, one line per call.
    class AsmJitLogger : public asmjit::Logger
    {
    public:
        asmjit::Error _log(const char* data, size_t size) noexcept override;
    };

    namespace jit
    {
        // What the run loop's code holds, taken from the DSP when it is
        // generated: distances from the DSP object and fixed addresses.
        struct ExecLoopLayout
        {
            intptr_t runFuncTable = 0;  // DSP to its run-function table (DSP::RunFuncTable)
            intptr_t stepFunc = 0;      // DSP to its per-step hook
            intptr_t regs = 0;          // DSP to its register file
            intptr_t pc = 0;            // register file to PC
            uint64_t defaultStep = 0;   // the default per-step hook
            uint64_t target = 0;        // address of the next-due count
            uint64_t counter = 0;       // address of that count
        };
        // The host's writers of the two functions into an empty code holder.
        asmjit::Error writeExecLoop(asmjit::CodeHolder& code, const ExecLoopLayout& layout);
        asmjit::Error writeExecOne(asmjit::CodeHolder& code);
    }

    class JitTrampoline
    {
    public:
        // (DSP, passes, first): runs passes times eight steps, each the
        // per-step hook when it has work, then the current table's run
        // function of PC (the DSP's function for a PC past the table where it
        // is). The first pass starts at its step first (0 to 7), so that a
        // run of any number of steps is one call: passes * 8 - first steps.
        using ExecLoopFunc = void (*)(DSP*, uint32_t, uint32_t);
        // (register file, P address, run function): runs the one function.
        using ExecOneFunc = void (*)(DspRegs*, uint32_t, DspRunFunc);

        // blockCode: the runtime that holds the compiled blocks, which frees
        // released code. With codegenDiagnostics, AsmJit's listing of the
        // code holders prepared here goes to the log.
        JitTrampoline(DSP& dsp, asmjit::JitRuntime& blockCode, bool codegenDiagnostics = false);
        ~JitTrampoline();
        JitTrampoline(const JitTrampoline&) = delete;
        JitTrampoline& operator=(const JitTrampoline&) = delete;

        // Generate the functions into execLoop and execOne (left null, and
        // the failure logged, when the runtime cannot take them).
        void generateExecLoopFunc();
        void generateExecOneFunc();
        bool valid() const { return execLoop && execOne; }

        // Prepares a code holder for trampoline code: the runtime's
        // environment, no fixed base address, the logger with diagnostics on,
        // the error handler.
        void initCodeHolder(asmjit::CodeHolder& code);
        void setCodegenDiagnostics(bool on) { m_diagnostics = on; }

        // Takes a block's host code out of service: freed at once when no
        // compiled code runs, else retired until nesting returns to 0.
        void releaseCode(DspRunFunc f);
        // Frees every retired code address.
        void releaseRetiredCode();

        // Every entry into compiled code from host code raises nesting before
        // and lowers it after; the one that brings it back to 0 frees the
        // retired code. These bracket the two functions so.
        void runLoop(uint32_t passes, uint32_t first = 0)
        {
            ++nesting;
            execLoop(&m_dsp, passes, first);
            leave();
        }
        void runOne(DspRegs* regs, uint32_t pc, DspRunFunc f)
        {
            ++nesting;
            execOne(regs, pc, f);
            leave();
        }
        void leave()
        {
            if (--nesting == 0 && !retired.empty())
                releaseRetiredCode();
        }

    private:
        template <typename F> F add(asmjit::CodeHolder& code, const char* what, int line);

        DSP& m_dsp;
        asmjit::JitRuntime m_runtime;
        AsmJitLogger m_logger;
        AsmJitErrorHandler m_errorHandler;
        asmjit::JitRuntime& m_blockCode;
        bool m_diagnostics;

    public:
        ExecLoopFunc execLoop = nullptr;
        ExecOneFunc execOne = nullptr;
        // Entries into compiled code active now.
        int32_t nesting = 0;
        // Block code released while nesting was above 0.
        std::vector<DspRunFunc> retired;
    };
}
