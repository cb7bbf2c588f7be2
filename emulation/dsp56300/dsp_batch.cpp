// The DSP's batch runner: on the compiler where the core is built with it
// (TDL_DSP_JIT), else on the interpreter. The only file of the core that
// differs between the two builds, so that the rest is compiled once for both.
#include <algorithm>
#include <atomic>
#include <cstddef>

#include "dsp56300/dsp.h"

#include "dsp56300/jit/jit.h"

namespace dsp56k
{
    namespace
    {
        // The counts are kept per thread that runs batches, each thread's on
        // a cache line of its own, and summed where they are read: a count
        // shared by all the DSP threads took its line from another core at
        // nearly every batch of every DSP. A thread takes a free slot at its
        // first batch and gives it back when it ends; the slot keeps its
        // counts for the next thread that takes it, so the sums never go
        // back. Threads beyond the slots share the last one.
        struct alignas(64) CountSlot
        {
            std::atomic<uint64_t> generated{0};
            std::atomic<uint64_t> interpreted{0};
            std::atomic<bool> taken{false};
        };
        constexpr size_t CountSlots = 64;
        CountSlot g_counts[CountSlots];
        CountSlot& g_sharedCounts = g_counts[CountSlots - 1];

        struct ThreadCounts
        {
            CountSlot* slot = nullptr;
            ThreadCounts()
            {
                for (size_t i = 0; i + 1 < CountSlots && !slot; ++i)
                {
                    bool expected = false;
                    if (g_counts[i].taken.compare_exchange_strong(expected, true, std::memory_order_acquire))
                        slot = &g_counts[i];
                }
            }
            ~ThreadCounts()
            {
                if (slot)
                    slot->taken.store(false, std::memory_order_release);
            }
            void add(uint64_t generated, uint64_t interpreted)
            {
                if (slot)
                {
                    // this thread alone writes its slot
                    slot->generated.store(slot->generated.load(std::memory_order_relaxed) + generated, std::memory_order_relaxed);
                    slot->interpreted.store(slot->interpreted.load(std::memory_order_relaxed) + interpreted, std::memory_order_relaxed);
                    return;
                }
                g_sharedCounts.generated.fetch_add(generated, std::memory_order_relaxed);
                g_sharedCounts.interpreted.fetch_add(interpreted, std::memory_order_relaxed);
            }
        };
        thread_local ThreadCounts t_counts;
    }

    BatchInstructionCounts batchInstructionCounts()
    {
        BatchInstructionCounts c;
        for (const CountSlot& s : g_counts)
        {
            c.generated += s.generated.load(std::memory_order_relaxed);
            c.interpreted += s.interpreted.load(std::memory_order_relaxed);
        }
        return c;
    }

    void DSP::JitConfigDeleter::operator()(JitConfig* config) const
    {
        delete config;
    }

    JitConfig DSP::jitConfig() const
    {
        return m_jitConfig ? *m_jitConfig : JitConfig{};
    }

    void DSP::setJitConfig(const JitConfig& config)
    {
        if (m_jitConfig)
            *m_jitConfig = config;
        else
            m_jitConfig.reset(new JitConfig(config));
        updateExternalBusRange();
#ifdef TDL_DSP_JIT
        if (m_jit)
            m_jit->setConfig(config);
#endif
    }

    void DSP::updateExternalBusRange()
    {
        const uint32_t start = m_jitConfig ? m_jitConfig->externalBusStart : 0;
        const uint32_t end = m_jitConfig ? m_jitConfig->externalBusEnd : 0;
        m_busStart = start;
        m_busSize = m_externalBus && end > start ? end - start : 0;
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
            t_counts.add(ran - interpreted - waited, interpreted);
        }
    }

    void DSP::reportCompiledBlocks(DebuggerInterface& debugger) const
    {
#ifdef TDL_DSP_JIT
        if (m_jit)
            m_jit->onDebuggerAttached(debugger);
#else
        (void)debugger;
#endif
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
                m_jit.reset(new Jit(*this, jitConfig()));
            const uint64_t n0 = m_jit->stats().interpretedInstructions;
            const uint64_t blocks = m_jit->runBatch(uint32_t(std::min<uint64_t>(count, 1u << 28)));
            if (regs().instructions >= i0)
                tally(regs().instructions - i0, m_jit->stats().interpretedInstructions - n0, m_waitedInstructions - w0);
            publishState();
            return blocks;
        }
#endif
        const uint64_t steps = run(count);
        const uint64_t waited = m_waitedInstructions - w0;
        if (regs().instructions >= i0)
            tally(regs().instructions - i0, regs().instructions - i0 - std::min(waited, regs().instructions - i0), waited);
        publishState();
        return steps;
    }
}
