// Generated branches, bit operations, REP counts and system stack entries.
#include "dsp56300/jit/a64_generator.h"

namespace dsp56k::jit::aarch64
{
    namespace
    {
        // A general temporary of type t for the scope it is held in.
        DspValue scoped(BlockEmitter& e, DspValue::Type t)
        {
            DspValue v(e);
            v.temp(t);
            return v;
        }
    }

    void Generator::target(const Plan& p, const DspValue& out)
    {
        // Leaves the destination in out. A fixed target is a plain constant. A register target is
        // computed when the generated code runs, and mode 4 leaves Rn as it is.
        const GpW o = r32(out);
        if (!p.targetFromReg)
        {
            e.mov32(o, p.target);
            return;
        }
        if (p.targetMmm == 4)
        {
            // Rn plus the instruction's address
            const DspValue t = scoped(e, DspValue::Temp24);
            e.mov32(r32(t), p.target);
            as.add(o, e.regW(P_R0 + p.n), r32(t));
            // The sum wraps within 24 bits: 0xFFFFF0 plus 0x20 gives 0x1000010, which the mask
            // turns into 0x000010.
            as.and_(o, 0xFFFFFF);
            return;
        }
        // Rn's effective address, Rn updated by its mode
        GpW addr = o, newR;
        bool updates = false;
        address(p.n, p.targetMmm, addr, newR, updates);
        if (updates)
        {
            as.mov(e.regW(P_R0 + p.n), newR);
            e.written(P_R0 + p.n);
        }
    }

    DspValue Generator::branch(const Plan& p)
    {
        if (p.bitBranch)
            run(p);
        DspValue pc = scoped(e, DspValue::Temp24);
        target(p, pc);
        if (p.branch == Plan::CondJump)
        {
            // The condition is reduced to nonzero meaning jump. bitOperation left 0 or 1 in
            // m_bitValue, so a branch that wants the bit clear flips it with the exclusive or.
            DspValue c = p.bitBranch ? std::move(m_bitValue) : condition(p.cc);
            if (p.bitBranch && !p.bitWanted)
                as.eor(r32(c), r32(c), 1);
            // (the next address in the condition's register once it is tested)
            as.cmp(r32(c), 0);
            e.mov32(r32(c), m_next);
            // The load of m_next sits between compare and select, so it must leave the flags
            // alone. A nonzero condition keeps the target, zero selects the next address.
            as.csel(r32(pc), r32(pc), r32(c), CC::kNE);
        }
        return pc;
    }

    DspValue Generator::repCount(const Plan& p)
    {
        const MemMove& m = p.m[0];
        // (the count replaces the address in its register)
        DspValue count = scoped(e, DspValue::Temp24);
        GpW addr = r32(count);
        // Rn's new value is only held here and reaches the register through commitRepCount. Both
        // fields are reset first so that nothing from an earlier count is committed.
        m_countR = GpW();
        m_countUpdates = false;
        address(m.ea.n, m.ea.mmm, addr, m_countR, m_countUpdates);
        m_countN = m.ea.n;
        checkAddress(addr, m.area, false);
        {
            const RegGP scratch(e);
            m_memory.readDspMemory(addr, m.area, addr, scratch.get(), Jitmem::noRef());
        }
        return count;
    }

    void Generator::commitRepCount()
    {
        if (!m_countUpdates)
            return;
        as.mov(e.regW(P_R0 + m_countN), m_countR);
        e.written(P_R0 + m_countN);
        // Cleared so that a second call emits nothing.
        m_countUpdates = false;
    }

    void Generator::repAddressesInside(const Plan& p, const GpX& passes)
    {
        forEachProgramOperand(p, [&](const MemMove& m) {
            // (the limit in the scratch: the count may still be held beside
            // the passes)
            const RegGP firstReg(e), stepReg(e);
            const RegScratch limitReg(e);
            // The addresses change by a fixed step, so testing the first one and first + passes *
            // step bounds those between. Either one at or above the limit goes to the side exit.
            const GpX first = firstReg, step = stepReg, limit = limitReg.get();
            as.mov(GpW(first.id()), e.regW(P_R0 + m.ea.n));
            switch (m.ea.mmm)
            {
            case 0: case 1: case 5:
                // The 24-bit offset is sign-extended, so 0xFFFFFE counts as a step of -2.
                as.sbfx(step, GpX(e.reg(P_N0 + m.ea.n).id()), 0, 24);
                if (m.ea.mmm == 0)
                    as.neg(step, step);
                break;
            case 2: case 7: as.mov(step, -1); break;
            case 3: as.mov(step, 1); break;
            default: as.mov(step, 0); break;
            }
            if (m.ea.mmm == 5 || m.ea.mmm == 7)
            {
                // the offset of the first address, then no step
                as.add(first, step);
                if (m.ea.mmm == 5)
                    as.mov(step, 0);
            }
            e.mov32(GpW(limit.id()), e.m_mem.directLimit(m.area));
            as.cmp(first, limit);
            as.b_hs(side());
            // A run below zero is caught too: first 2, step -1 and 5 passes give -3, which is a
            // huge number in the unsigned compare.
            as.madd(first, passes, step, first);
            as.cmp(first, limit);
            as.b_hs(side());
        });
    }

    GpX Generator::stackEntry()
    {
        const RegGP i(e);
        const GpX entry = e.tmp();
        e.dspRegs.getSS(entry, i, entry);
        return entry;
    }

    void Generator::storeStackEntry(const GpX& entry)
    {
        const RegGP i(e), base(e);
        e.dspRegs.setSS(entry, i, base);
    }

    void Generator::stepStack(bool up)
    {
        const RegGP sp(e), sc(e);
        e.stepStack(up, sp.w(), sc.w());
    }

    void Generator::bitOperation(const Plan& p, const DspValue& value)
    {
        // The bit is copied out before value is changed, so the caller sees its old state. Bit
        // numbers of 24 and above read as 0 and change nothing.
        m_bitValue.temp(DspValue::Temp24);
        const GpW old = r32(m_bitValue);
        const GpW v = r32(value);
        if (p.bit < 24)
            as.ubfx(old, v, p.bit, 1);
        else
            as.mov(old, 0);
        // A branch only needs the bit in m_bitValue: SR and value stay untouched.
        if (p.bitBranch)
            return;
        e.materialize();
        const GpW sr = e.regW(P_SR);
        // The old bit becomes bit 0 of SR. With bit 3, value 0x08 and BitChange, that is 1, and
        // value ends as 0.
        as.bfi(sr, old, 0, 1);
        e.written(P_SR);
        if (p.bit >= 24)
            return;
        const uint32_t mask = 1u << p.bit;
        switch (p.bitOp)
        {
        case Plan::BitClear: as.and_(v, ~mask); break;
        case Plan::BitSet: as.or_(v, mask); break;
        case Plan::BitChange: as.eor(v, v, mask); break;
        default: break;
        }
    }
}
