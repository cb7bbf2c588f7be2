// The data ALU's hold on accumulator A or B while the AArch64 back end writes
// one instruction: AluRef, the pool's own host register for the accumulator,
// or, in a parallel instruction whose move reads the accumulator the ALU
// writes, its shadow, so that the move still reads the value from before the
// instruction.
// Used on the DSP thread while a block is compiled; allocates nothing, locks
// nothing.
#pragma once
#include <cstdint>

#include "dsp56300/jit/a64_emitter.h"

namespace dsp56k::jit::aarch64
{
    // The bits of A (7) and B (56) in a RegisterMask of the pool.
    inline uint64_t accumulatorBits(uint32_t index) { return index ? 56u : 7u; }

    class AluRef
    {
    public:
        // index 0: A, 1: B; read and write: the reference's intents.
        AluRef(BlockEmitter& e, uint32_t index, bool read = true, bool write = true)
            : m_e(e), m_index(index), m_read(read), m_write(write)
        {
        }
        ~AluRef()
        {
            if (m_locked)
                m_e.dspPool().unlock(accumulator());
        }
        AluRef(const AluRef&) = delete;
        AluRef& operator=(const AluRef&) = delete;

        // Whether a write goes to the shadow: in a parallel instruction
        // whose move reads the accumulator.
        static bool toShadow(BlockEmitter& e, uint32_t index, bool write)
        {
            const JitDspRegPool& pool = e.dspPool();
            return write && pool.parallelOp() && (uint64_t(pool.parallelOpMoveRegs()) & accumulatorBits(index));
        }

        // The host register, decided on the first call: the shadow (a copy
        // of the accumulator when reading; locked until the instruction's
        // end, where parallelOpEpilog moves it into the accumulator), or
        // the accumulator's own register, locked while this reference lives.
        GpX get()
        {
            if (m_have)
                return m_reg;
            m_have = true;
            JitDspRegPool& pool = m_e.dspPool();
            const PoolReg acc = accumulator();
            const PoolReg shadow = PoolReg(DspAwrite + m_index);
            bool ok = false;
            if (toShadow(m_e, m_index, m_write))
            {
                m_shadow = true;
                const bool shadowWasLocked = pool.isLocked(shadow);
                GpX a;
                bool lockedAcc = false;
                if (m_read)
                {
                    a = m_e.take(acc, true, false, ok);
                    lockedAcc = ok && !pool.isLocked(acc);
                    if (lockedAcc)
                        pool.lock(acc);
                }
                m_reg = m_e.take(shadow, false, true, ok);
                if (ok && !pool.isLocked(shadow))
                    pool.lock(shadow);
                if (m_read && !shadowWasLocked)
                    m_e.as.mov(m_reg, a);
                if (lockedAcc)
                    pool.unlock(acc);
                return m_reg;
            }
            m_reg = m_e.take(acc, m_read, m_write, ok);
            m_locked = ok && !pool.isLocked(acc);
            if (m_locked)
                pool.lock(acc);
            return m_reg;
        }
        // Whether get gave the shadow.
        bool shadowed() const { return m_shadow; }

    private:
        PoolReg accumulator() const { return PoolReg(DspA + m_index); }

        BlockEmitter& m_e;
        const uint32_t m_index;
        const bool m_read, m_write;
        bool m_have = false, m_locked = false, m_shadow = false;
        GpX m_reg;
    };
}
