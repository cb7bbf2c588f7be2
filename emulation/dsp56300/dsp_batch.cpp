// The DSP's batch runner: on the compiler where the core is built with it
// (TDL_DSP_JIT), else on the interpreter. The only file of the core that
// differs between the two builds, so that the rest is compiled once for both.
#include "dsp56300/dsp.h"

#ifdef TDL_DSP_JIT
#include "dsp56300/jit/jit.h"
#endif

namespace dsp56k
{
    void DSP::JitDeleter::operator()(Jit* jit) const
    {
#ifdef TDL_DSP_JIT
        delete jit;
#else
        (void)jit; // never made without the compiler
#endif
    }

    uint64_t DSP::runBatch(uint64_t count)
    {
#ifdef TDL_DSP_JIT
        // The machines run on the compiler once its back end for this
        // host generates every instruction group; until then on the
        // interpreter.
        if constexpr (JitGeneratesAllGroups)
        {
            if (!m_jit)
                m_jit.reset(new Jit(*this));
            return m_jit->run(count * 8);
        }
#endif
        return run(count);
    }
}
