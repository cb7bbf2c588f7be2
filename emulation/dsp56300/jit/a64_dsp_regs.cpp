// The AArch64 generators' access to the DSP registers (see a64_dsp_regs.h).
#include "dsp56300/jit/a64_dsp_regs.h"

#include "dsp56300/jit/a64_alu_regs.h"
#include "dsp56300/jit/a64_dsp_value.h"
#include "dsp56300/jit/a64_emitter.h"
#include "dsp56300/jit/a64_mem.h"

#include <utility>

namespace dsp56k::jit::aarch64
{
    JitDspRegs::JitDspRegs(BlockEmitter& b) : block(b), emitter(b.as) {}

    // ---- address, offset and modifier registers

    void JitDspRegs::getR(DspValue& dst, uint32_t i) { dst = DspValue(block, P_R0 + i, true, false); }
    void JitDspRegs::getN(DspValue& dst, uint32_t i) { dst = DspValue(block, P_N0 + i, true, false); }

    void JitDspRegs::getM(DspValue& dst, uint32_t i) { getPooled(dst, PoolReg(DspM0 + i)); }

    void JitDspRegs::getPooled(DspValue& dst, PoolReg r)
    {
        if (!dst.hasReg())
        {
            dst = DspValue(block, poolP(r), true, false);
            return;
        }
        const GpX h = block.reg(poolP(r));
        if (h.id() != dst.get().id())
            emitter.mov(r32(dst), GpW(h.id()));
    }

    void JitDspRegs::setPooled(PoolReg r, DspValue& v)
    {
        const uint32_t p = poolP(r);
        if (v.isDspReg(p))
        {
            block.written(p);
            return;
        }
        // (nothing evicts the register before it is filled)
        bool ok = false;
        const GpW h(block.take(r, false, true, ok).id());
        if (v.isImmediate())
            block.mov32(h, v.imm24());
        else
            emitter.mov(h, r32(v));
    }

    void JitDspRegs::setR(uint32_t i, DspValue& v) { setRN(P_R0 + i, v); }
    void JitDspRegs::setN(uint32_t i, DspValue& v) { setRN(P_N0 + i, v); }

    void JitDspRegs::setRN(uint32_t p, DspValue& v)
    {
        if (v.isDspReg(p))
        {
            block.written(p);
            return;
        }
        if (v.isImmediate())
        {
            block.mov32(block.regW(p), v.imm24());
            block.written(p);
            return;
        }
        // (24 bits kept, as the interpreter keeps in the sixteen-bit
        // compatibility mode too)
        emitter.and_(block.regW(p), r32(v), 0xFFFFFF);
        block.written(p);
    }

    namespace
    {
        // Every bit below v's highest set one set, as far as 16 bits down.
        constexpr uint32_t smear(uint32_t v)
        {
            v |= v >> 1;
            v |= v >> 2;
            v |= v >> 4;
            v |= v >> 8;
            return v;
        }
    }

    void JitDspRegs::setM(uint32_t i, DspValue& v)
    {
        // Mn and the two values of its addressing mode, as the core's
        // interpreter works them out: bit-reversed (Mn's low 16 bits 0) the
        // mask 0 and the modulus as it was; linear (0xFFFF) the modulus 0
        // and the mask all 24 bits; multiple wrap-around (bit 15 set) the
        // mask Mn's low 14 bits and the modulus all ones; else a modulo
        // buffer: the mask Mn smeared, the modulus Mn + 1.
        const PoolReg m = PoolReg(DspM0 + i), mod = PoolReg(DspM0mod + i), mask = PoolReg(DspM0mask + i);
        auto constant = [&](PoolReg r, uint32_t c) {
            bool ok = false;
            block.mov32(GpW(block.take(r, false, true, ok).id()), c);
        };
        uint32_t k = 8;
        for (uint32_t j = 0; j < 8; ++j)
            if (j != i && v.isDspReg(poolP(PoolReg(DspM0 + j))))
                k = j;
        if (v.isImmediate())
        {
            const uint32_t value = v.imm24();
            setPooled(m, v);
            const uint32_t low = value & 0xFFFF;
            if (low == 0)
                constant(mask, 0);
            else if (low == 0xFFFF)
            {
                constant(mod, 0);
                constant(mask, 0xFFFFFF);
            }
            else if (value & 0x8000)
            {
                // (a size that is not a power of two is reported once, where
                // the instruction is planned)
                constant(mask, value & 0x3FFF);
                constant(mod, 0xFFFFFFFFu);
            }
            else
            {
                constant(mask, smear(value));
                constant(mod, value + 1);
            }
        }
        else if (k < 8)
        {
            // another M register's value: its mode's values as they are
            setPooled(m, v);
            for (const auto& [to, from] : {std::pair{mod, PoolReg(DspM0mod + k)}, std::pair{mask, PoolReg(DspM0mask + k)}})
            {
                DspValue src(block, poolP(from), true, false);
                setPooled(to, src);
            }
        }
        else
        {
            DSPReg mr(block, poolP(m), false, true);
            const GpW r(mr.get().id());
            emitter.and_(r, r32(v), 0xFFFFFF);
            // (the modulus read: a bit-reversed Mn leaves it as it was)
            DSPReg modr(block, poolP(mod), true, true), maskr(block, poolP(mask), false, true);
            const GpW md(modr.get().id()), mk(maskr.get().id());
            const RegGP rt(block);
            const GpW t = rt.w();
            const Label linear = emitter.newLabel(), reverse = emitter.newLabel(), modulo = emitter.newLabel(),
                        end = emitter.newLabel();
            emitter.add(t, r, 1);
            emitter.tst(t, 0xFFFF);
            emitter.b_eq(linear);
            emitter.tst(r, 0xFFFF);
            emitter.b_eq(reverse);
            emitter.tbz(r, 15, modulo);
            emitter.and_(mk, r, 0x3FFF);
            emitter.mov(md, -1);
            emitter.b(end);
            emitter.bind(reverse);
            emitter.mov(mk, wzr);
            emitter.b(end);
            emitter.bind(modulo);
            emitter.orr(mk, r, r, arm::lsr(1));
            emitter.orr(mk, mk, mk, arm::lsr(2));
            emitter.orr(mk, mk, mk, arm::lsr(4));
            emitter.orr(mk, mk, mk, arm::lsr(8));
            emitter.add(md, r, 1);
            emitter.b(end);
            emitter.bind(linear);
            emitter.mov(md, wzr);
            block.mov32(mk, 0xFFFFFF);
            emitter.bind(end);
        }
        // The compiler looks at the addressing modes again after the block
        // (which ends here). (The pending flags first: the call may change
        // the registers holding them.)
        block.materialize();
        const FuncArg a0(block, 0);
        emitter.mov(x0, x19);
        block.callHelper(block.m_modeCheck);
    }

    GpW JitDspRegs::maskSC1624(const GpW& r, bool mask24)
    {
        // (the interpreter keeps all 24 bits of an address register in the
        // sixteen-bit compatibility mode too)
        if (mask24)
            emitter.and_(r, r, 0xFFFFFF);
        return r;
    }

    // ---- status and loop registers

    GpX JitDspRegs::getSR(AccessType a)
    {
        if (a & Read)
            block.materialize();
        const GpX h = block.reg(P_SR);
        if (a & Write)
            block.written(P_SR);
        return h;
    }

    void JitDspRegs::getSR(DspValue& dst)
    {
        // (the pending flags first: the value read is the whole SR)
        block.materialize();
        dst = DspValue(block, P_SR, true, false);
    }

    GpX JitDspRegs::getLA(AccessType a) { return take(DspLA, a); }
    GpX JitDspRegs::getLC(AccessType a) { return take(DspLC, a); }

    GpX JitDspRegs::take(PoolReg r, AccessType a)
    {
        if (a & Read)
        {
            const GpX h = block.reg(poolP(r));
            if (a & Write)
                block.written(poolP(r));
            return h;
        }
        bool ok = false;
        return block.take(r, false, true, ok);
    }

    void JitDspRegs::getLA(DspValue& dst) { getPooled(dst, DspLA); }
    void JitDspRegs::getLC(DspValue& dst) { getPooled(dst, DspLC); }

    void JitDspRegs::setSR(DspValue& v) { block.srWritten(r32(v)); }
    void JitDspRegs::setLA(DspValue& v) { setPooled(DspLA, v); }
    void JitDspRegs::setLC(DspValue& v) { setPooled(DspLC, v); }
    void JitDspRegs::setPC(DspValue& v) { block.dspPool().write(DspPC, v); }

    // ---- accumulators and input registers

    void JitDspRegs::getALU(const GpX& dst, uint32_t i)
    {
        const GpX h = block.reg(P_A + i);
        if (h.id() != dst.id())
            emitter.mov(dst, h);
    }

    DspValue JitDspRegs::getALU(uint32_t i) { return DspValue(block, P_A + i, true, false); }

    PoolReg JitDspRegs::aluTarget(uint32_t i) const
    {
        return PoolReg((AluRef::toShadow(block, i, true) ? DspAwrite : DspA) + i);
    }

    void JitDspRegs::lockShadow(PoolReg target)
    {
        JitDspRegPool& p = block.dspPool();
        if (JitDspRegPool::isShadow(target) && p.isInUse(target) && !p.isLocked(target))
            p.lock(target);
    }

    GpX JitDspRegs::setALU(uint32_t i, DspValue& v, bool mask)
    {
        const PoolReg target = aluTarget(i);
        block.dspPool().write(target, v);
        // (held since the write: nothing is loaded)
        bool ok = false;
        const GpX h = block.take(target, true, true, ok);
        if (mask)
            mask56(h);
        lockShadow(target);
        return h;
    }

    void JitDspRegs::clrALU(uint32_t i)
    {
        const PoolReg target = aluTarget(i);
        bool ok = false;
        emitter.clr(block.take(target, false, true, ok));
        lockShadow(target);
    }

    void JitDspRegs::mask56(const GpX& r) { emitter.and_(r, r, 0xFFFFFFFFFFFFFF00ull); }
    void JitDspRegs::mask48(const GpX& r) { emitter.ubfx(r, r, 0, 48); }

    void JitDspRegs::getXY(const GpX& dst, uint32_t i) { block.wholeXY(dst, i); }

    // ---- the register file only

    void JitDspRegs::load24(const GpW& r, uint32_t DspRegs::*field) { pool().movDspReg(r, field); }
    void JitDspRegs::store24(uint32_t DspRegs::*field, const GpW& r) { pool().movDspReg(field, r); }
    void JitDspRegs::load24(DspValue& dst, uint32_t DspRegs::*field) { pool().movDspReg(dst, field); }
    void JitDspRegs::store24(uint32_t DspRegs::*field, DspValue& v) { pool().movDspReg(field, v); }
    void JitDspRegs::getSC(DspValue& dst) { pool().movDspReg(dst, &DspRegs::sc); }
    void JitDspRegs::setSC(DspValue& v) { pool().movDspReg(&DspRegs::sc, v); }
    void JitDspRegs::getSC(const GpW& r) { emitter.ldrb(r, ptr(x20, jit::off(&DspRegs::sc))); }
    void JitDspRegs::setSC(const GpW& r) { emitter.strb(r, ptr(x20, jit::off(&DspRegs::sc))); }

    // ---- the system stack

    asmjit::arm::Mem JitDspRegs::ssEntry(const GpX& index, const GpX& base, bool haveSP)
    {
        const GpW i(index.id());
        if (!haveSP)
            getSP(i);
        emitter.and_(i, i, 15);
        emitter.add(base, x20, jit::off(&DspRegs::ss));
        return ptr(base, index, arm::lsl(3));
    }

    void JitDspRegs::getSS(const GpX& v, const GpX& index, const GpX& base, bool haveSP) { emitter.ldr(v, ssEntry(index, base, haveSP)); }
    void JitDspRegs::setSS(const GpX& v, const GpX& index, const GpX& base, bool haveSP) { emitter.str(v, ssEntry(index, base, haveSP)); }

    void JitDspRegs::modifySS(const std::function<void(const GpX&)>& f, const GpX& index, const GpX& base, const GpX& value,
                              bool read, bool write, bool haveSP)
    {
        const asmjit::arm::Mem entry = ssEntry(index, base, haveSP);
        if (read)
            emitter.ldr(value, entry);
        f(value);
        if (write)
            emitter.str(value, entry);
    }

    JitDspRegPool& JitDspRegs::pool() { return block.dspPool(); }

    uint32_t JitDspRegs::ccrDirty() const
    {
        const LazyFlags& lz = block.pendingFlags();
        return lz.pending ? lz.clear & 0xFF : 0;
    }
}

// The pool's and the pairs' members that take or give values: they bind
// through the block writer, which the pool's own build (its tests on any
// host) leaves out.
namespace dsp56k
{
    using jit::aarch64::BlockEmitter;
    using jit::aarch64::DspValue;
    using jit::aarch64::poolP;
    using asmjit::arm::GpX;

    DspValue JitDspRegPool::read(PoolReg r) { return DspValue(*block.owner, poolP(r), true, false); }

    void JitDspRegPool::write(PoolReg r, DspValue& v)
    {
        BlockEmitter& e = *block.owner;
        if (v.isPoolReg(r))
        {
            v.write();
            return;
        }
        bool ok = false;
        v.copyTo(e.take(r, false, true, ok));
    }

    asmjit::arm::Mem JitDspRegPool::makeDspPtr(const void* p, uint32_t size) const
    {
        asmjit::arm::Mem m;
        if (!jit::aarch64::Jitmem::makeRelativePtr(m, p, &block.owner->m_regs, asmjit::a64::x20, size))
            return asmjit::arm::Mem();
        return m;
    }

    namespace
    {
        // A destination read from a field of bits bits: a temporary of
        // that width unless it has a register of that width already.
        void fieldDestination(DspValue& v, uint32_t bits, DspValue::Type temp)
        {
            if (!v.hasReg() || v.getBitCount() != bits)
                v.temp(temp);
        }
    }

    void JitDspRegPool::movDspReg(uint32_t DspRegs::*field, DspValue& v)
    {
        mov(makeDspPtr(jit::off(field), 4), GpX(jit::aarch64::r32(v).id()), 4);
    }

    void JitDspRegPool::movDspReg(DspValue& v, uint32_t DspRegs::*field)
    {
        fieldDestination(v, 24, DspValue::Temp24);
        mov(GpX(v.get().id()), makeDspPtr(jit::off(field), 4), 4);
    }

    void JitDspRegPool::movDspReg(uint8_t DspRegs::*field, DspValue& v)
    {
        mov(makeDspPtr(jit::off(field), 1), GpX(jit::aarch64::r32(v).id()), 1);
    }

    void JitDspRegPool::movDspReg(DspValue& v, uint8_t DspRegs::*field)
    {
        fieldDestination(v, 8, DspValue::Temp8);
        mov(GpX(v.get().id()), makeDspPtr(jit::off(field), 1), 1);
    }

    DspValue JitRegPoolRegPair::get0(bool read, bool write) { return DspValue(getBlock(), poolP(low), read, write); }
    DspValue JitRegPoolRegPair::get1(bool read, bool write) { return DspValue(getBlock(), poolP(high), read, write); }
    void JitRegPoolRegPair::set0(DspValue& v) { pool.write(low, v); }
    void JitRegPoolRegPair::set1(DspValue& v) { pool.write(high, v); }
    BlockEmitter& JitRegPoolRegPair::getBlock() const { return *pool.owner(); }
}
