// The data ALU's hold on accumulator A or B while the AArch64 back end writes
// one instruction: AluRef, the pool's own host register for the accumulator,
// or, in a parallel instruction whose move reads the accumulator the ALU
// writes, its shadow, so that the move still reads the value from before the
// instruction; AluReg, a copy of the accumulator in a temporary, written
// back the same way.
// Used on the DSP thread while a block is compiled; allocates nothing, locks
// nothing.
#pragma once
#include <cstdint>

#include "dsp56300/jit/a64_dsp_value.h"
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

    // A copy of accumulator A or B in one of the instruction's temporaries:
    // loaded unless write-only, written back as a 56-bit value when it goes
    // unless read-only (in a parallel instruction whose move reads the
    // accumulator, into its shadow, as every data ALU write of it).
    class AluReg
    {
    public:
        // index 0: A, 1: B.
        AluReg(BlockEmitter& e, uint32_t index, bool readOnly = false, bool writeOnly = false)
            : m_e(e), m_index(index), m_readOnly(readOnly), m_reg(e)
        {
            if (writeOnly || !m_reg.isAcquired())
                return;
            // (the shadow once this instruction wrote it: the value the
            // data ALU sees)
            const PoolReg shadow = PoolReg(DspAwrite + index);
            JitDspRegPool& pool = e.dspPool();
            if (AluRef::toShadow(e, index, true) && pool.isLocked(shadow))
            {
                bool ok = false;
                e.as.mov(m_reg.get(), e.take(shadow, true, false, ok));
                return;
            }
            e.dspRegs.getALU(m_reg.get(), index);
        }
        ~AluReg() { release(); }
        AluReg(const AluReg&) = delete;
        AluReg& operator=(const AluReg&) = delete;

        GpX get() const { return m_reg.get(); }
        operator GpX() const { return get(); }

        // The temporary given back now, a writable copy written back first.
        void release()
        {
            if (!m_reg.isAcquired())
                return;
            if (!m_readOnly)
            {
                DspValue v(m_e);
                v.set(m_reg.get(), DspValue::Temp56);
                m_e.dspRegs.setALU(m_index, v);
            }
            m_reg.release();
        }

    private:
        BlockEmitter& m_e;
        const uint32_t m_index;
        const bool m_readOnly;
        RegGP m_reg;
    };
}
