// Generated branches, bit operations, REP counts and system stack entries.
#include "dsp56300/jit/a64_generator.h"

namespace dsp56k::jit::aarch64
{
    void Generator::target(const Plan& p, const GpW& out)
    {
        if (!p.targetFromReg)
        {
            e.mov32(out, p.target);
            return;
        }
        if (p.targetMmm == 4)
        {
            // Rn plus the instruction's address
            const GpW t = e.tmpW();
            e.mov32(t, p.target);
            as.add(out, e.regW(P_R0 + p.n), t);
            as.and_(out, 0xFFFFFF);
            return;
        }
        // Rn's effective address, Rn updated by its mode
        GpW addr = out, newR;
        bool updates = false;
        address(p.n, p.targetMmm, addr, newR, updates);
        if (updates)
        {
            as.mov(e.regW(P_R0 + p.n), newR);
            e.written(P_R0 + p.n);
        }
    }

    GpW Generator::branch(const Plan& p)
    {
        if (p.bitBranch)
            run(p);
        const GpW pcReg = e.tmpW();
        target(p, pcReg);
        if (p.branch == Plan::CondJump)
        {
            GpW c = m_bitValue;
            if (p.bitBranch)
            {
                if (!p.bitWanted)
                    as.eor(c, c, 1);
            }
            else
                c = condition(p.cc);
            const GpW nx = e.tmpW();
            e.mov32(nx, m_next);
            as.cmp(c, 0);
            as.csel(pcReg, pcReg, nx, CC::kNE);
        }
        return pcReg;
    }

    GpW Generator::repCount(const Plan& p)
    {
        const MemMove& m = p.m[0];
        GpW addr = e.tmpW();
        m_countR = GpW();
        m_countUpdates = false;
        address(m.ea.n, m.ea.mmm, addr, m_countR, m_countUpdates);
        m_countN = m.ea.n;
        checkAddress(addr, m.area, false);
        const GpW t = e.tmpW();
        m_memory.readDspMemory(t, m.area, addr, e.tmp(), Jitmem::noRef());
        return t;
    }

    void Generator::commitRepCount()
    {
        if (!m_countUpdates)
            return;
        as.mov(e.regW(P_R0 + m_countN), m_countR);
        e.written(P_R0 + m_countN);
        m_countUpdates = false;
    }

    void Generator::repAddressesInside(const Plan& p, const GpX& passes)
    {
        forEachProgramOperand(p, [&](const MemMove& m) {
            const uint32_t mark = e.tmpMark();
            const GpX first = e.tmp(), step = e.tmp(), limit = e.tmp();
            as.mov(GpW(first.id()), e.regW(P_R0 + m.ea.n));
            switch (m.ea.mmm)
            {
            case 0: case 1: case 5:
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
            as.madd(first, passes, step, first);
            as.cmp(first, limit);
            as.b_hs(side());
            e.tmpRelease(mark);
        });
    }

    GpX Generator::stackEntry()
    {
        const GpX i = e.tmp();
        const GpX entry = e.tmp();
        e.dspRegs.getSS(entry, i, entry);
        return entry;
    }

    void Generator::storeStackEntry(const GpX& entry)
    {
        const GpX i = e.tmp();
        const GpX base = e.tmp();
        e.dspRegs.setSS(entry, i, base);
    }

    void Generator::stepStack(bool up)
    {
        const GpW sp = e.tmpW();
        e.stepStack(up, sp, e.tmpW());
    }

    void Generator::bitOperation(const Plan& p, const GpW& v)
    {
        const GpW old = e.tmpW();
        m_bitValue = old;
        if (p.bit < 24)
            as.ubfx(old, v, p.bit, 1);
        else
            as.mov(old, 0);
        if (p.bitBranch)
            return;
        e.materialize();
        const GpW sr = e.regW(P_SR);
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
