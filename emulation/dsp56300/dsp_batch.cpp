// The DSP's batch runner: on the compiler where the core is built with it
// (TDL_DSP_JIT), else on the interpreter. The only file of the core that
// differs between the two builds, so that the rest is compiled once for both.
#include <algorithm>

#include "dsp56300/dsp.h"

#ifdef TDL_DSP_JIT
#include "dsp56300/jit/jit.h"
#endif

namespace dsp56k
{
    namespace
    {
        std::atomic<uint64_t> g_generated{0};
        std::atomic<uint64_t> g_interpreted{0};
    }

    BatchInstructionCounts batchInstructionCounts()
    {
        return {g_generated.load(std::memory_order_relaxed), g_interpreted.load(std::memory_order_relaxed)};
    }

    void DSP::JitDeleter::operator()(Jit* jit) const
    {
#ifdef TDL_DSP_JIT
        delete jit;
#else
        (void)jit; // never made without the compiler
#endif
    }

    namespace
    {
        // One batch's tally: of ran steps, interpreted ran on the interpreter
        // and waited were WAIT's sleep (a reset inside the batch leaves it out).
        void tally(uint64_t ran, uint64_t interpreted, uint64_t waited)
        {
            if (interpreted + waited > ran)
                return;
            g_interpreted.fetch_add(interpreted, std::memory_order_relaxed);
            g_generated.fetch_add(ran - interpreted - waited, std::memory_order_relaxed);
        }
    }

    uint64_t DSP::runBatch(uint64_t count)
    {
        const uint64_t i0 = regs().instructions, w0 = m_waitedInstructions;
#ifdef TDL_DSP_JIT
        // The machines run on the compiler once its back end for this
        // host generates every instruction group; until then on the
        // interpreter.
        if constexpr (JitGeneratesAllGroups)
        {
            if (!m_jit)
                m_jit.reset(new Jit(*this));
            // (the instructions up to the units' service on the interpreter too)
            auto interpreted = [&] { return m_jit->stats().interpretedInstructions + m_jit->stats().instructionsToService; };
            const uint64_t n0 = interpreted();
            const uint64_t blocks = m_jit->run(count * 8);
            if (regs().instructions >= i0)
                tally(regs().instructions - i0, interpreted() - n0, m_waitedInstructions - w0);
            return blocks;
        }
#endif
        const uint64_t steps = run(count);
        const uint64_t waited = m_waitedInstructions - w0;
        if (regs().instructions >= i0)
            tally(regs().instructions - i0, regs().instructions - i0 - std::min(waited, regs().instructions - i0), waited);
        return steps;
    }
}
