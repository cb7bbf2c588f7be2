/*
 * Writes the AArch64 sequences of the helpers that take more than one instruction or must choose a
 * form by the operand's value or width.
 */
#include "dsp56300/jit/jit_emitter.h"

namespace dsp56k
{
    namespace
    {
        // What one add or sub takes as its immediate: 12 bits, or 12 bits
        // shifted up by 12.
        bool fitsAddSubImmediate(uint32_t v) { return v < 4096 || (v & ~0xFFF000u) == 0; }
    }

    void JitEmitter::bsr(const Gp& d, const GpW& s)
    {
        // clz gives 32 for 0, so the result is 31 - 32 = -1; for 0x10 it gives 27, hence 4.
        clz(d.w(), s);
        Builder::neg(d, d);
        Builder::add(d, d, Imm(31));
    }

    void JitEmitter::clr(const Gp& d)
    {
        if (d.isGpW())
            Builder::mov(d, asmjit::a64::wzr);
        else
            Builder::mov(d, asmjit::a64::xzr);
    }

    void JitEmitter::bitTest(const Gp& d, uint32_t bit)
    {
        if (bit < 32)
            tst(d.w(), Imm(uint32_t(1) << bit));
        else
            tst(d.x(), Imm(uint64_t(1) << bit));
    }

    void JitEmitter::call(const void* f)
    {
        // blr overwrites x30 with the return address anyway, so the target costs no further
        // register.
        Builder::mov(asmjit::a64::x30, Imm(reinterpret_cast<uint64_t>(f)));
        blr(asmjit::a64::x30);
    }

    bool JitEmitter::lea_(const GpX& d, const GpX& s, int32_t offset)
    {
        const uint32_t u = uint32_t(offset);
        if (fitsAddSubImmediate(u))
        {
            Builder::add(d, s, Imm(u));
            return true;
        }
        // A negative offset: -16 is 0xFFFFFFF0 in u, too wide for add, but its negation 16 fits
        // sub.
        if (fitsAddSubImmediate(0u - u))
        {
            Builder::sub(d, s, Imm(0u - u));
            return true;
        }
        // Building the offset in d would destroy s before the add reads it.
        if (d.id() == s.id())
            return false;
        Builder::mov(d, Imm(int64_t(offset)));
        Builder::add(d, d, s);
        return true;
    }

    bool JitEmitter::lea_(const GpX& d, const GpX& s, const void* p, const void* base)
    {
        const auto offset = reinterpret_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(base);
        return lea_(d, s, int32_t(offset));
    }
}
