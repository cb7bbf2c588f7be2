// The trampoline's two functions (the host's writers in x64_trampoline.cpp and
// a64_trampoline.cpp), the lifetime of compiled code, and the AsmJit error
// handler and logger of the compiler's code holders.
#include "dsp56300/jit/jit_trampoline.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "dsp56300/logging.h"

namespace dsp56k
{
    namespace
    {
        void logDiagnostic(const char* func, int line, const std::string& msg)
        {
            logLine(func, line, msg);
        }

        // Signed: an object lying below the DSP in memory gives a negative distance.
        intptr_t hostDistance(const void* from, const void* to)
        {
            return reinterpret_cast<const uint8_t*>(to) - reinterpret_cast<const uint8_t*>(from);
        }

        template <typename F> uint64_t hostAddress(F f) { return uint64_t(reinterpret_cast<uintptr_t>(f)); }

        // Takes the lowest four bits each turn and puts their digit in front, so 0x1A0 grows as
        // "0", "a0", "1a0". The test comes after the first digit, so 0 gives "0" and not an empty
        // text.
        std::string lowerHexDigits(uint32_t v)
        {
            static const char digits[] = "0123456789abcdef";
            std::string s;
            do
            {
                s.insert(s.begin(), digits[v & 15]);
                v >>= 4;
            } while (v);
            return s;
        }
    }

    // The run loop reads the next-due count with a plain 64-bit load.
    static_assert(std::atomic<uint64_t>::is_always_lock_free && sizeof(std::atomic<uint64_t>) == sizeof(uint64_t));

    // Returns normally, so a writer that ignores the emitter's return codes carries on past the
    // error. The raised count is what then tells the generating functions to discard the code.
    void AsmJitErrorHandler::handleError(asmjit::Error err, const char* message, asmjit::BaseEmitter*)
    {
        ++errors;
        const std::string text = "Error: " + std::to_string(err) + " - " + (message ? message : "");
        if (block)
            logDiagnostic("handleError", 14, text + ", block at PC " + hex6(block->pcFirst) + ", P mem size " + lowerHexDigits(block->memSize) +
                                       ", disasm = " + block->disasm);
        else
            logDiagnostic("handleError", 18, text);
    }

    asmjit::Error AsmJitLogger::_log(const char* data, size_t size) noexcept
    {
        // The function is noexcept: a bad_alloc leaving it would end the process.
        try
        {
            // (size SIZE_MAX: up to the terminating zero)
            std::string text(data, size == SIZE_MAX ? std::strlen(data) : strnlen(data, size));
            // One newline at most is dropped; back() is undefined on an empty string, hence the
            // test before it.
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            logDiagnostic("_log", 30, text);
        }
        catch (const std::bad_alloc&)
        {
            // the line could not be built: nothing is logged
            return asmjit::Error(2);
        }
        return asmjit::kErrorOk;
    }

    // Generates nothing: both function pointers stay null until the generate functions have run,
    // and runLoop and runOne call them untested, so valid() must hold first.
    JitTrampoline::JitTrampoline(DSP& dsp, asmjit::JitRuntime& blockCode, bool codegenDiagnostics)
        : m_dsp(dsp), m_blockCode(blockCode), m_diagnostics(codegenDiagnostics)
    {
    }

    // The retired code belongs to the block runtime, which the compiler frees
    // before this: nothing is released here.
    JitTrampoline::~JitTrampoline() = default;

    // Expects a fresh holder, which keeps pointers to this object's logger and error handler and
    // so must not outlive it. The diagnostics flag is read here: a later change affects only
    // holders prepared after it.
    void JitTrampoline::initCodeHolder(asmjit::CodeHolder& code)
    {
        code.init(m_runtime.environment());
        if (m_diagnostics)
            code.setLogger(&m_logger);
        code.setErrorHandler(&m_errorHandler);
    }

    // The runtime copies the code into executable memory of its own, so the result outlives the
    // caller's holder and lasts as long as m_runtime.
    template <typename F> F JitTrampoline::add(asmjit::CodeHolder& code, const char* what, int line)
    {
        F f = nullptr;
        if (const asmjit::Error err = m_runtime.add(&f, &code); err != asmjit::kErrorOk)
        {
            logDiagnostic(what, line, std::string("The code runtime did not take the function: ") + asmjit::DebugUtils::errorAsString(err));
            return nullptr;
        }
        return f;
    }

    void JitTrampoline::generateExecLoopFunc()
    {
        const DSP& d = m_dsp;
        jit::ExecLoopLayout layout;
        layout.runFuncTable = hostDistance(&d, d.runFuncTableAddress());
        layout.stepFunc = hostDistance(&d, d.stepFuncAddress());
        layout.regs = hostDistance(&d, &d.regs());
        // Counted from the register file, not the DSP: PC lies at DSP + regs + pc.
        layout.pc = offsetof(DspRegs, pc);
        layout.defaultStep = hostAddress(d.defaultStepFunc());
        layout.target = hostAddress(d.peripheralTargetAddress());
        layout.counter = hostAddress(d.serviceCountAddress());
        asmjit::CodeHolder code;
        initCodeHolder(code);
        // Cleared first, so that a failure in writing or in adding leaves null and valid() false.
        execLoop = nullptr;
        // The count is never reset: 3 before and 3 after means this function was written without a
        // reported error, whatever failed earlier.
        const uint32_t errorsBefore = m_errorHandler.errors;
        if (jit::writeExecLoop(code, layout) == asmjit::kErrorOk && m_errorHandler.errors == errorsBefore)
            execLoop = add<ExecLoopFunc>(code, "generateExecLoopFunc", __LINE__);
    }

    void JitTrampoline::generateExecOneFunc()
    {
        asmjit::CodeHolder code;
        initCodeHolder(code);
        execOne = nullptr;
        const uint32_t errorsBefore = m_errorHandler.errors;
        if (jit::writeExecOne(code) == asmjit::kErrorOk && m_errorHandler.errors == errorsBefore)
            execOne = add<ExecOneFunc>(code, "generateExecOneFunc", __LINE__);
    }

    // A block can be dropped by something it called itself, and its code must still be there to
    // return to. With nesting at 2, the address waits through the inner leave() and is freed by
    // the outer one. Each address may be given once, as the list is not searched for duplicates.
    void JitTrampoline::releaseCode(DspRunFunc f)
    {
        if (nesting == 0)
            m_blockCode.release(f);
        else
            retired.push_back(f);
    }

    // Does not test nesting itself: the caller must know that it is 0, as leave() does.
    void JitTrampoline::releaseRetiredCode()
    {
        for (DspRunFunc f : retired)
            m_blockCode.release(f);
        retired.clear();
    }
}
