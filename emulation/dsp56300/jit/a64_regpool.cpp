// The AArch64 pool of DSP registers (see a64_regpool.h).
#include "dsp56300/jit/a64_regpool.h"

#include <algorithm>

#include "dsp56300/jit/jit_registers.h"

namespace dsp56k
{
    using asmjit::arm::GpW;
    using asmjit::arm::GpX;
    using asmjit::arm::Mem;
    using asmjit::arm::VecV;
    using asmjit::arm::ptr;

    namespace
    {
        // Empty slots of the maps hold default-constructed registers. These helpers reject them,
        // so two empty slots do not compare as the same register.
        bool validGp(const GpX& r) { return r.isGp() && r.id() != asmjit::BaseReg::kIdBad; }
        bool sameGp(const GpX& a, const GpX& b) { return validGp(a) && validGp(b) && a.id() == b.id(); }
        bool sameVec(const VecV& a, const VecV& b) { return a.isVec() && b.isVec() && a.id() != asmjit::BaseReg::kIdBad && a.id() == b.id(); }

        constexpr uint64_t bit(uint32_t n) { return uint64_t(1) << n; }
    }

    // ---- RegisterList

    template <typename T> bool JitDspRegPool::RegisterList<T>::acquire(T& out, PoolReg r, bool front)
    {
        // The used list runs from least to most recently used, and makeSpace looks for victims
        // from its start. A hit moves r to the end, unless front is set, which leaves the order as
        // it was.
        if (valid(usedMap[r]))
        {
            if (!front)
            {
                used.erase(std::find(used.begin(), used.end(), r));
                used.push_back(r);
            }
            out = usedMap[r];
            return true;
        }
        // Nothing is evicted here: the caller has to make room first and must handle false.
        if (available.empty())
            return false;
        out = available.front();
        available.erase(available.begin());
        usedMap[r] = out;
        // With front set, a new entry goes to the start of the list and so is the first candidate
        // for eviction.
        if (front)
            used.insert(used.begin(), r);
        else
            used.push_back(r);
        return true;
    }

    template <typename T> bool JitDspRegPool::RegisterList<T>::release(T& out, PoolReg r, bool front)
    {
        // Only the bookkeeping changes here. The value stays in the register until something else
        // is put there, so callers can still store or copy it through out.
        if (!valid(usedMap[r]))
            return false;
        out = usedMap[r];
        // Put at the front, the register is the next one acquire hands out; put at the back, it is
        // reused last.
        if (front)
            available.insert(available.begin(), out);
        else
            available.push_back(out);
        used.erase(std::find(used.begin(), used.end(), r));
        usedMap[r] = T{};
        return true;
    }

    // The member templates are defined in this source file, so they are instantiated here for the
    // two register kinds the pool uses.
    template class JitDspRegPool::RegisterList<GpX>;
    template class JitDspRegPool::RegisterList<JitDspRegPool::SpillReg>;

    // ---- the pool

    JitDspRegPool::JitDspRegPool(const Block& b)
        : block(b), pairX(*this, DspX, DspX0, DspX1), pairY(*this, DspY, DspY0, DspY1)
    {
        clear();
    }

    JitDspRegPool::~JitDspRegPool()
    {
        // release() refuses locked registers, so the locks are dropped before the last write-back.
        lockedDspRegs = 0;
        releaseWritten();
    }

    // Forgets where everything is held without emitting a store, so written values must have been
    // released before. The spill records and the list of used spill registers are left alone.
    void JitDspRegPool::clear()
    {
        hostRegs.clear(g_dspPoolGps);
        std::array<SpillReg, g_dspPoolXmms.size()> spills;
        for (size_t i = 0; i < spills.size(); ++i)
            spills[i] = {g_dspPoolXmms[i], 0};
        spillRegs.clear(spills);
        lockedDspRegs = writtenDspRegs = loadedDspRegs = spilledDspRegs = 0;
        availableTemps.clear();
        for (uint32_t t = TempA; t <= TempH; ++t)
            availableTemps.push_back(PoolReg(t));
    }

    void JitDspRegPool::reset()
    {
        clear();
        spillRecord.fill(SpillRecord{});
        isParallelOp = false;
        parallelOpRegs = RegisterMask::None;
        repeatFlag = false;
    }

    // Byte offset of r's field from regDspPtr, or -1 for a register without one, such as a
    // temporary. The first three range tests rely on the enum starting with R, N and M in that
    // order. R3, for example, is at the start of r plus 12.
    int32_t JitDspRegPool::fieldOffset(PoolReg r)
    {
        using jit::off;
        if (r <= DspR7)
            return off(&DspRegs::r) + int32_t(r - DspR0) * 4;
        if (r <= DspN7)
            return off(&DspRegs::n) + int32_t(r - DspN0) * 4;
        if (r <= DspM7)
            return off(&DspRegs::m) + int32_t(r - DspM0) * 4;
        if (r >= DspM0mod && r <= DspM7mod)
            return off(&DspRegs::modulus) + int32_t(r - DspM0mod) * 4;
        if (r >= DspM0mask && r <= DspM7mask)
            return off(&DspRegs::addressMask) + int32_t(r - DspM0mask) * 4;
        switch (r)
        {
        // The write shadow shares its accumulator's field, so storing either one sets the
        // accumulator.
        case DspA:
        case DspAwrite: return off(&DspRegs::a);
        case DspB:
        case DspBwrite: return off(&DspRegs::b);
        // The halves have no field of their own. Each gets the offset of the whole pair and has to
        // be extracted from it or merged into it.
        case DspX:
        case DspX0:
        case DspX1: return off(&DspRegs::x);
        case DspY:
        case DspY0:
        case DspY1: return off(&DspRegs::y);
        case DspPC: return off(&DspRegs::pc);
        case DspSR: return off(&DspRegs::sr);
        case DspLC: return off(&DspRegs::lc);
        case DspLA: return off(&DspRegs::la);
        default: return -1;
        }
    }

    Mem JitDspRegPool::makeDspPtr(int32_t offset) const { return ptr(regDspPtr, offset); }

    Mem JitDspRegPool::makeDspPtr(int32_t offset, uint32_t size)
    {
        // An empty operand tells the caller that the field cannot be addressed directly from
        // regDspPtr.
        if (!reachable(offset, size))
            return Mem();
        return offset ? ptr(regDspPtr, offset) : ptr(regDspPtr);
    }

    void JitDspRegPool::mov(const Mem& m, const GpX& r, uint32_t size)
    {
        JitEmitter& as = asm_();
        switch (size)
        {
        case 1: as.strb(GpW(r.id()), m); return;
        case 4: as.str(GpW(r.id()), m); return;
        case 8: as.str(r, m); return;
        default: fail("a store of a width the register file has none of was asked for"); return;
        }
    }

    void JitDspRegPool::mov(const GpX& r, const Mem& m, uint32_t size)
    {
        JitEmitter& as = asm_();
        switch (size)
        {
        // Byte and word loads go to the W register, which clears the upper half of the X register.
        case 1: as.ldrb(GpW(r.id()), m); return;
        case 4: as.ldr(GpW(r.id()), m); return;
        case 8: as.ldr(r, m); return;
        default: fail("a load of a width the register file has none of was asked for"); return;
        }
    }

    void JitDspRegPool::movd(const Mem& m, const SpillReg& s) { asm_().movd(m, s.reg); }
    void JitDspRegPool::movd(const SpillReg& s, const Mem& m) { asm_().movd(s.reg, m); }
    void JitDspRegPool::movq(const Mem& m, const SpillReg& s) { asm_().movq(m, s.reg); }
    void JitDspRegPool::movq(const SpillReg& s, const Mem& m) { asm_().movq(s.reg, m); }

    void JitDspRegPool::movDspReg(uint32_t DspRegs::*field, const GpW& r) { mov(makeDspPtr(jit::off(field), 4), GpX(r.id()), 4); }
    void JitDspRegPool::movDspReg(uint32_t DspRegs::*field, const SpillReg& s) { movd(makeDspPtr(jit::off(field), 4), s); }
    void JitDspRegPool::movDspReg(const GpW& r, uint32_t DspRegs::*field) { mov(GpX(r.id()), makeDspPtr(jit::off(field), 4), 4); }
    void JitDspRegPool::movDspReg(uint64_t DspRegs::*field, const SpillReg& s) { movq(makeDspPtr(jit::off(field), 8), s); }
    void JitDspRegPool::movDspReg(const GpX& r, uint64_t DspRegs::*field) { mov(r, makeDspPtr(jit::off(field), 8), 8); }

    void JitDspRegPool::spillMove(const SpillReg& s, const GpX& h)
    {
        // This move gets no spill record, so removeSpillMove cannot take it out again later.
        stack().setUsed(s.reg);
        asm_().movq(s.reg, h);
    }

    // Returns the host register holding r. The lookup goes from a host register, to a spill
    // register copied into the hint, to a newly acquired register filled from the spill register
    // or by load(). With read false, the content of a new register is undefined until the caller
    // writes it.
    GpX JitDspRegPool::get(const GpX& hint, PoolReg r, bool read, bool write)
    {
        if (r >= DspCount)
        {
            fail("a register outside the pool was asked for");
            return GpX();
        }
        if (write)
        {
            // Marked before the caller has emitted its write, so from here on an eviction or
            // release will store the register.
            setWritten(r);
            // Overwriting an accumulator without reading it makes the value waiting in its shadow
            // obsolete. Clearing the written flag first keeps release() from storing it over the
            // new result.
            if (!read && (r == DspA || r == DspB))
            {
                const PoolReg shadow = r == DspA ? DspAwrite : DspBwrite;
                if (isInUse(shadow))
                {
                    clearWritten(shadow);
                    release(shadow);
                }
            }
        }

        GpX h;
        if (hostRegs.isUsed(r))
        {
            // On a hit this only refreshes r's place in the order of use.
            hostRegs.acquire(h, r, repeatFlag);
            return h;
        }

        // A plain read of a spilled value can go straight into the caller's register. No host
        // register is taken, and the value stays where it was spilled.
        if (!write && read && validGp(hint) && isSpilled(r))
        {
            const SpillReg& s = spillRegs.usedMap[r];
            setUsed(s.reg);
            asm_().movq(hint, s.reg);
            // The spill register has now been read, so the move that filled it must stay. Emptying
            // the record makes that final.
            spillRecord[r] = {};
            return hint;
        }

        if (hostRegs.available.empty())
            makeSpace(r);

        // This fails if makeSpace found nothing to evict, for instance because the host registers
        // are all locked.
        if (!hostRegs.acquire(h, r, repeatFlag))
        {
            fail("every pool register is locked");
            return GpX();
        }
        stack().setUsed(h);

        // A spilled value is copied back if it is wanted. If it is about to be overwritten and its
        // spill register was not read since, the spill move itself is deleted. Otherwise the move
        // stays and its register counts as used.
        if (isSpilled(r))
        {
            SpillReg s;
            spillRegs.release(s, r, repeatFlag);
            if (read)
            {
                setUsed(s.reg);
                asm_().movq(h, s.reg);
            }
            else if (spillRecord[r].pending())
                removeSpillMove(r);
            else
                setUsed(s.reg);
            flagClear(spilledDspRegs, r);
            spillRecord[r] = {};
        }
        else if (read)
            load(h, r);
        return h;
    }

    void JitDspRegPool::read(const GpX& dst, PoolReg r)
    {
        const GpX h = get(dst, r, true, false);
        // get() may have returned dst itself, having used it as the hint, or a pool register that
        // still has to be copied.
        if (validGp(h) && !sameGp(h, dst))
            asm_().mov(dst, h);
    }

    bool JitDspRegPool::move(const GpX& dst, PoolReg r)
    {
        if (r >= DspCount)
            return false;
        // Copies the current value without changing where it is held, its place in the order or
        // its flags. False means the pool does not hold r, and the caller has to load it from
        // memory, as the pair's get() does.
        if (hostRegs.isUsed(r))
        {
            const GpX h = hostRegs.usedMap[r];
            if (!sameGp(h, dst))
                asm_().mov(dst, h);
            return true;
        }
        if (spillRegs.isUsed(r))
        {
            spillMove(r, dst, spillRegs.usedMap[r]);
            return true;
        }
        return false;
    }

    bool JitDspRegPool::move(PoolReg dst, PoolReg src)
    {
        // Works only if both registers are already held, in either kind of register. The written
        // flag of dst is left to the caller, as parallelOpEpilog shows.
        if (dst >= DspCount || src >= DspCount)
            return false;
        const bool dh = hostRegs.isUsed(dst), ds = spillRegs.isUsed(dst);
        const bool sh = hostRegs.isUsed(src), ss = spillRegs.isUsed(src);
        if (sh && dh)
        {
            asm_().mov(hostRegs.usedMap[dst], hostRegs.usedMap[src]);
            return true;
        }
        if (sh && ds)
        {
            spillMove(dst, spillRegs.usedMap[dst], hostRegs.usedMap[src]);
            return true;
        }
        if (ss && dh)
        {
            spillMove(src, hostRegs.usedMap[dst], spillRegs.usedMap[src]);
            return true;
        }
        if (ss && ds)
        {
            // (the source's spill register is read here: its move stays)
            spillRecord[src] = {};
            // (and the destination's earlier content is overwritten: its
            // own move is not needed)
            removeSpillMove(dst);
            spillMove(spillRegs.usedMap[dst], spillRegs.usedMap[src]);
            return true;
        }
        return false;
    }

    bool JitDspRegPool::isInUse(const GpX& r) const
    {
        return std::any_of(hostRegs.usedMap.begin(), hostRegs.usedMap.end(), [&](const GpX& h) { return sameGp(h, r); });
    }

    bool JitDspRegPool::isInUse(const VecV& r) const
    {
        return std::any_of(spillRegs.usedMap.begin(), spillRegs.usedMap.end(), [&](const SpillReg& s) { return sameVec(s.reg, r); });
    }

    void JitDspRegPool::setUsed(const VecV& r)
    {
        // Spill registers listed here hold a value that gets read. releaseAll marks the pool's
        // other ones as unused on the stack. clear() leaves the list alone, so it keeps growing
        // across write-backs.
        if (std::none_of(usedSpillRegs.begin(), usedSpillRegs.end(), [&](const VecV& v) { return sameVec(v, r); }))
            usedSpillRegs.push_back(r);
    }

    // ---- locks

    RegisterMask JitDspRegPool::toRegisterMask(PoolReg r, bool forWriting) const
    {
        // Bit layout: A takes bits 0 to 2, B 3 to 5, X0, X1, Y0 and Y1 6 to 9, then eight bits
        // each for R, N and M from 10, 18 and 26.
        uint64_t m = 0;
        if (r <= DspR7)
            m = bit(10 + (r - DspR0));
        else if (r <= DspN7)
            m = bit(18 + (r - DspN0));
        else if (r <= DspM7)
            m = bit(26 + (r - DspM0));
        else if (r >= DspM0mod && r <= DspM7mod)
            m = bit(26 + (r - DspM0mod));
        else if (r >= DspM0mask && r <= DspM7mask)
            m = bit(26 + (r - DspM0mask));
        else
            switch (r)
            {
            // In a parallel instruction, writes to an accumulator go to its shadow, so the
            // instruction's other part can still read the old value. parallelOpEpilog moves the
            // result over afterwards.
            case DspA: m = forWriting && isParallelOp ? 0 : 7; break;
            case DspB: m = forWriting && isParallelOp ? 0 : 56; break;
            case DspAwrite: m = forWriting && isParallelOp ? 7 : 0; break;
            case DspBwrite: m = forWriting && isParallelOp ? 56 : 0; break;
            case DspX: m = 192; break;
            case DspY: m = 768; break;
            case DspX0: m = 64; break;
            case DspX1: m = 128; break;
            case DspY0: m = 256; break;
            case DspY1: m = 512; break;
            case DspPC: m = bit(34); break;
            case DspSR: m = 0x700000000000ull; break;
            case DspLC: m = bit(36); break;
            case DspLA: m = bit(35); break;
            default: m = 0; break;
            }
        return RegisterMask(m);
    }

    std::vector<PoolReg> JitDspRegPool::lock(RegisterMask readMask, RegisterMask writeMask)
    {
        // Brings each register the masks name into the pool and pins it there. Only those locked
        // by this call are returned, so passing the list to unlock() leaves a lock taken earlier
        // in place.
        std::vector<PoolReg> locked;
        for (uint32_t i = 0; i < DspCount; ++i)
        {
            const PoolReg p = PoolReg(i);
            const uint64_t whole = uint64_t(toRegisterMask(p, false));
            uint64_t rd = uint64_t(toRegisterMask(p, false)) & uint64_t(readMask);
            uint64_t wr = uint64_t(toRegisterMask(p, true)) & uint64_t(writeMask);
            // A whole counts only if both its halves are asked for. A mask of 64 names X0 alone
            // and differs from X's 192, so X is left out; with 192, X, X0 and X1 are all locked.
            if (p == DspX || p == DspY)
            {
                if (rd != whole)
                    rd = 0;
                if (wr != whole)
                    wr = 0;
            }
            if (!rd && !wr)
                continue;
            get(p, rd != 0, wr != 0);
            if (!isLocked(p))
            {
                lock(p);
                locked.push_back(p);
            }
        }
        return locked;
    }

    void JitDspRegPool::unlock(const std::vector<PoolReg>& regs)
    {
        for (const PoolReg r : regs)
            unlock(r);
    }

    // ---- release and write-back

    bool JitDspRegPool::release(PoolReg r)
    {
        // False means that a lock kept r where it is. A register the pool does not hold counts as
        // released and gives true.
        if (r >= DspCount || isLocked(r))
            return false;
        flagClear(loadedDspRegs, r);

        GpX h;
        if (hostRegs.release(h, r, repeatFlag))
        {
            // An unwritten value equals what can be loaded again, so it is dropped without a
            // store.
            if (isWritten(r))
            {
                store(r, h);
                clearWritten(r);
            }
            return true;
        }

        SpillReg s;
        if (spillRegs.release(s, r, repeatFlag))
        {
            flagClear(spilledDspRegs, r);
            SpillRecord& rec = spillRecord[r];
            if (isWritten(r))
            {
                // If the spill register was not read yet, the detour through it can go: the move
                // into it is replaced by a store from the original host register at the same
                // place. Storing at the current cursor would be wrong, as that host register may
                // hold another value by now.
                if (rec.pending())
                {
                    // stored from the host register it left, right after
                    // the place it left it (that register held it there)
                    JitEmitter& as = asm_();
                    asmjit::BaseNode* const back = as.cursor();
                    as.setCursor(rec.move);
                    store(r, rec.from);
                    asmjit::BaseNode* const stored = as.cursor();
                    as.removeNode(rec.move);
                    // If the cursor was on the deleted move, it continues after the new store.
                    // Otherwise it goes back to where code was being emitted.
                    as.setCursor(back == rec.move ? stored : back);
                }
                else
                    store(r, s);
                clearWritten(r);
            }
            else if (rec.pending())
                removeSpillMove(r);
            rec = {};
            return true;
        }
        return true;
    }

    void JitDspRegPool::discard(PoolReg r)
    {
        if (r >= DspCount)
            return;
        // With the written flag gone, release() drops the value instead of storing it.
        clearWritten(r);
        release(r);
    }

    void JitDspRegPool::releaseAll()
    {
        // A locked register would be skipped by release() and then forgotten by clear(), losing
        // its value.
        if (lockedDspRegs)
            fail("a pool register is still locked where everything is written back");
        for (uint32_t i = 0; i < DspCount; ++i)
            release(PoolReg(i));
        // Spill registers that were never read have had their moves deleted, so the stack is told
        // that they are unused.
        for (const VecV& v : g_dspPoolXmms)
            if (std::none_of(usedSpillRegs.begin(), usedSpillRegs.end(), [&](const VecV& u) { return sameVec(u, v); }))
                stack().setUnused(v);
        clear();
    }

    void JitDspRegPool::releaseByFlags(DspRegFlags flags)
    {
        for (uint32_t i = 0; i < DspCount; ++i)
            if (flagTest(flags, PoolReg(i)))
                release(PoolReg(i));
    }

    void JitDspRegPool::releaseNonLocked()
    {
        for (uint32_t i = 0; i < DspCount; ++i)
            if (!isLocked(PoolReg(i)))
                release(PoolReg(i));
    }

    void JitDspRegPool::debugStoreAll()
    {
        // (a written whole before its halves, which are newer)
        auto storeOne = [this](PoolReg r) {
            // Emits stores only: registers stay held and written flags stay set, so the pool's
            // state is the same afterwards.
            if (hostRegs.isUsed(r))
                store(r, hostRegs.usedMap[r]);
            else if (spillRegs.isUsed(r))
            {
                store(r, spillRegs.usedMap[r]);
                // The store reads the spill register, so a later release must not delete the move
                // that filled it.
                spillRecord[r] = {};
            }
        };
        for (const PoolReg r : {DspX, DspY})
            if (isWritten(r))
                storeOne(r);
        pairX.debugStore();
        pairY.debugStore();
        for (uint32_t i = 0; i < DspCount; ++i)
        {
            const PoolReg r = PoolReg(i);
            // A locked shadow is the result of a parallel instruction that has not ended. Its
            // field is the accumulator's, whose old value must not be replaced yet.
            if (!isWritten(r) || isHalf(r) || r == DspX || r == DspY || (isShadow(r) && isLocked(r)))
                continue;
            storeOne(r);
        }
    }

    // ---- state

    JitDspRegPool::State JitDspRegPool::capture(bool storesOnly)
    {
        // A State carries no spill records, so code continuing from it may read the spill
        // registers. Their pending moves are made final before the copy; with storesOnly, just
        // those of written registers and SR.
        for (uint32_t i = 0; i < DspCount; ++i)
            if (spillRecord[i].pending() && (!storesOnly || isWritten(PoolReg(i)) || i == DspSR))
            {
                setUsed(spillRegs.usedMap[i].reg);
                spillRecord[i] = {};
            }
        return {lockedDspRegs, writtenDspRegs, loadedDspRegs, spilledDspRegs, hostRegs, spillRegs, availableTemps};
    }

    void JitDspRegPool::restore(const State& s)
    {
        // Emits no code: the generated code reaching this place must already have its values laid
        // out as s says.
        lockedDspRegs = s.locked;
        writtenDspRegs = s.written;
        loadedDspRegs = s.loaded;
        spilledDspRegs = s.spilled;
        hostRegs = s.hostRegs;
        spillRegs = s.spillRegs;
        availableTemps = s.availableTemps;
        // The records describe moves on another path, which must not be deleted from here. The
        // spill registers in s therefore all count as used.
        spillRecord.fill(SpillRecord{});
        for (uint32_t i = 0; i < DspCount; ++i)
            if (spillRegs.isUsed(PoolReg(i)))
                setUsed(spillRegs.usedMap[i].reg);
    }

    std::string JitDspRegPool::signature() const
    {
        // Three characters for each register: host register id, spill register id, with 0xFF for
        // none, and the written flag. Equal strings mean the same placement and pending stores.
        // Locks and the order of use are not part of it.
        std::string out;
        out.reserve(DspCount * 3);
        for (uint32_t i = 0; i < DspCount; ++i)
        {
            out += char(hostRegs.isUsed(PoolReg(i)) ? hostRegs.usedMap[i].id() : 0xFF);
            out += char(spillRegs.isUsed(PoolReg(i)) ? spillRegs.usedMap[i].reg.id() : 0xFF);
            out += char(isWritten(PoolReg(i)));
        }
        return out;
    }

    // ---- room

    bool JitDspRegPool::canMakeSpace(PoolReg candidate, PoolReg excluded) const
    {
        if (candidate == excluded || isLocked(candidate))
            return false;
        // store() ignores a half held in a spill register, so a written half must not be spilled
        // or its value would be lost.
        return !(isHalf(candidate) && isWritten(candidate));
    }

    bool JitDspRegPool::canMakeSpace(PoolReg excluded) const
    {
        return std::any_of(hostRegs.used.begin(), hostRegs.used.end(), [&](PoolReg c) { return canMakeSpace(c, excluded); });
    }

    void JitDspRegPool::makeSpace(PoolReg excluded)
    {
        // The spill side is emptied first, because the host value evicted below needs a place to
        // go. An unwritten entry is preferred, as releasing it needs no store.
        if (spillRegs.available.empty())
        {
            PoolReg victim = DspCount;
            for (const PoolReg c : spillRegs.used)
                if (c != excluded && !isWritten(c))
                {
                    victim = c;
                    break;
                }
            // With only written entries left, the least recently used one is given up and stored.
            if (victim == DspCount)
                for (const PoolReg c : spillRegs.used)
                    if (c != excluded)
                    {
                        victim = c;
                        break;
                    }
            if (victim != DspCount)
                release(victim);
        }

        PoolReg v = DspCount;
        // The least recently used register that may go is taken, whether written or not. Spilling
        // an unwritten one saves loading it from memory again.
        for (const PoolReg c : hostRegs.used)
            if (canMakeSpace(c, excluded))
            {
                v = c;
                break;
            }
        if (v == DspCount)
        {
            // only written halves of X and Y may go: the least recently
            // used one is stored into its pair's field (a half is never
            // spilled), which gives its host register back
            for (const PoolReg c : hostRegs.used)
                if (c != excluded && !isLocked(c) && isHalf(c))
                {
                    release(c);
                    return;
                }
            return;
        }

        GpX h;
        // The host register is free in the books here but still holds the value, since no code is
        // emitted before the store or the spill move below.
        hostRegs.release(h, v, repeatFlag);
        SpillReg s;
        if (!spillRegs.acquire(s, v, repeatFlag))
        {
            // (nothing to spill into: the value goes to the register file)
            if (isWritten(v))
            {
                store(v, h);
                clearWritten(v);
            }
            return;
        }
        flagSet(spilledDspRegs, v);
        spillMove(v, s, h);
    }

    // ---- temporaries

    PoolReg JitDspRegPool::aquireTemp()
    {
        if (availableTemps.empty())
        {
            fail("no pool temporary left");
            // DspCount is no valid register, and get() rejects it in turn.
            return DspCount;
        }
        const PoolReg t = availableTemps.back();
        availableTemps.pop_back();
        return t;
    }

    void JitDspRegPool::releaseTemp(PoolReg r)
    {
        // (one the pool holds no more, after a clear or a state from before
        // it was taken, is not handed out twice)
        if (!isTemp(r) || !isTempHeld(r))
            return;
        // A temporary has no field in the register file, so releasing it loses its value.
        availableTemps.push_back(r);
        release(r);
    }

    bool JitDspRegPool::isTempHeld(PoolReg r) const
    {
        return isTemp(r) && std::find(availableTemps.begin(), availableTemps.end(), r) == availableTemps.end();
    }

    // ---- parallel instructions

    void JitDspRegPool::parallelOpEpilog()
    {
        parallelOpEpilog(DspA, DspAwrite);
        parallelOpEpilog(DspB, DspBwrite);
    }

    void JitDspRegPool::parallelOpEpilog(PoolReg acc, PoolReg shadow)
    {
        // A locked shadow marks an accumulator written by the parallel instruction. Without the
        // lock there is nothing to transfer.
        if (!isLocked(shadow))
            return;
        // Unlocked first, because both load() and release() treat a locked shadow differently.
        unlock(shadow);
        if (isInUse(acc))
        {
            move(acc, shadow);
            setWritten(acc);
        }
        else
            get(acc, true, true);
        // The accumulator now owns the result. Clearing the flag keeps the shadow's copy from
        // being stored as well.
        clearWritten(shadow);
        release(shadow);
    }

    // ---- loads, stores and moves

    void JitDspRegPool::load(const GpX& h, PoolReg r)
    {
        // Fills h with r's current value, which may be newer in another pool register than in
        // memory: an accumulator may be in its shadow, and a half in its whole.
        flagSet(loadedDspRegs, r);
        JitEmitter& as = asm_();
        const GpW w(h.id());
        switch (r)
        {
        case DspA:
        case DspB:
        {
            const PoolReg shadow = r == DspA ? DspAwrite : DspBwrite;
            // An unlocked shadow holds the newest value. A locked one belongs to the instruction
            // being generated, whose reads must still see the old accumulator from memory.
            if (!isLocked(shadow) && isInUse(shadow))
            {
                move(h, shadow);
                // Memory still has the old value, so the duty to store it passes from the shadow
                // to the accumulator.
                if (!isParallelOp)
                {
                    clearWritten(shadow);
                    release(shadow);
                    setWritten(r);
                }
            }
            else
                as.ldr(h, makeDspPtr(fieldOffset(r)));
            return;
        }
        case DspX:
        case DspY: as.ldr(h, makeDspPtr(fieldOffset(r))); return;
        case DspX0: pairX.load0(w); return;
        case DspX1: pairX.load1(w); return;
        case DspY0: pairY.load0(w); return;
        case DspY1: pairY.load1(w); return;
        // Shadows are only written, so there is no earlier value to load.
        case DspAwrite:
        case DspBwrite: return;
        default:
            if (isTemp(r))
                return;
            as.ldr(w, makeDspPtr(fieldOffset(r)));
            return;
        }
    }

    void JitDspRegPool::store(PoolReg r, const GpX& h)
    {
        JitEmitter& as = asm_();
        const GpW w(h.id());
        switch (r)
        {
        // The shadow is stored straight into the accumulator's field. For a half, the pair merges
        // it into the whole 48-bit field.
        case DspA:
        case DspB:
        case DspAwrite:
        case DspBwrite: as.str(h, makeDspPtr(fieldOffset(r))); return;
        // (the halves, stored after the whole, carry their newer values)
        case DspX:
        case DspY: as.str(h, makeDspPtr(fieldOffset(r))); return;
        case DspX0: pairX.store0(w); return;
        case DspX1: pairX.store1(w); return;
        case DspY0: pairY.store0(w); return;
        case DspY1: pairY.store1(w); return;
        default:
            if (isTemp(r))
                return;
            as.str(w, makeDspPtr(fieldOffset(r)));
            return;
        }
    }

    void JitDspRegPool::store(PoolReg r, const SpillReg& s)
    {
        // The spill register is read here, so it must count as used.
        setUsed(s.reg);
        // A half found in a spill register is unwritten, and a temporary has no field. Neither
        // needs a store.
        if (isHalf(r) || isTemp(r))
            return;
        if (is64(r))
            movq(makeDspPtr(fieldOffset(r)), s);
        else
            movd(makeDspPtr(fieldOffset(r)), s);
    }

    void JitDspRegPool::spillMove(PoolReg r, const SpillReg& s, const GpX& h)
    {
        JitEmitter& as = asm_();
        stack().setUsed(s.reg);
        SpillRecord& rec = spillRecord[r];
        // Remembers the move and its source so that it can still be deleted, or turned into a
        // store by release(), as long as nothing has read the spill register.
        rec.before = as.cursor();
        rec.from = h;
        as.movq(s.reg, h);
        // After the move is emitted, the cursor is on the move itself.
        rec.move = as.cursor();
    }

    void JitDspRegPool::spillMove(PoolReg r, const GpX& h, const SpillReg& s)
    {
        // Reading the spill register makes its move necessary, so the record is emptied.
        setUsed(s.reg);
        asm_().movq(h, s.reg);
        spillRecord[r] = {};
    }

    void JitDspRegPool::spillMove(const SpillReg& d, const SpillReg& s)
    {
        setUsed(d.reg);
        setUsed(s.reg);
        asm_().movdqa(d.reg, s.reg);
    }

    void JitDspRegPool::removeSpillMove(PoolReg r)
    {
        SpillRecord& rec = spillRecord[r];
        if (!rec.pending())
            return;
        JitEmitter& as = asm_();
        // The cursor must not stay on a node that is being removed, so it first steps back to the
        // node before.
        if (as.cursor() == rec.move)
            as.setCursor(rec.move->prev());
        as.removeNode(rec.move);
        rec = {};
    }

    // ---- pairs

    namespace
    {
        // The register a half's write-back merges in: a general temporary,
        // or, while an instruction holds them all, one of them pushed for
        // the while and popped after (none of the registers in avoid).
        class PairTemp
        {
        public:
            PairTemp(JitDspRegPool& pool, std::initializer_list<uint32_t> avoid)
                : m_pool(pool), m_reg(pool.temps(), &pool.stack(), false, false)
            {
                // The scoped register is taken only if one is free; otherwise m_reg stays empty
                // and the push below is used.
                if (pool.temps().canHandOut(false))
                {
                    m_reg.acquire();
                    m_x = GpX(m_reg.reg().id());
                    return;
                }
                // The avoided registers hold the values to be merged. Picking one would overwrite
                // its value before it is read.
                for (const asmjit::arm::Reg& r : pool.temps().registers())
                {
                    if (std::find(avoid.begin(), avoid.end(), r.id()) != avoid.end())
                        continue;
                    m_x = GpX(r.id());
                    m_pushed = true;
                    pool.stack().push(m_x);
                    return;
                }
            }
            ~PairTemp()
            {
                // The pop is emitted where the owner's scope ends, so the store through the
                // temporary has to come before that.
                if (m_pushed)
                    m_pool.stack().pop(m_x);
            }
            PairTemp(const PairTemp&) = delete;
            PairTemp& operator=(const PairTemp&) = delete;
            const GpX& get() const { return m_x; }

        private:
            JitDspRegPool& m_pool;
            JitScopedReg m_reg;
            GpX m_x;
            bool m_pushed = false;
        };
    }

    JitEmitter& JitRegPoolRegPair::asm_() const { return pool.asm_(); }
    int32_t JitRegPoolRegPair::dspReg() const { return JitDspRegPool::fieldOffset(combined); }

    void JitRegPoolRegPair::merge(const GpX& d, const GpW& lo, const GpW& hi)
    {
        // The high half goes to bits 24 to 47 and the low half to bits 0 to 23: 0x123456 and
        // 0xABCDEF give 0x123456ABCDEF. The shift overwrites d first, so d must not be the
        // register holding lo.
        asm_().lsl(d, GpX(hi.id()), 24);
        replaceLow(d, lo);
    }
    void JitRegPoolRegPair::replaceLow(const GpX& d, const GpW& lo) { asm_().bfi(d, GpX(lo.id()), 0, 24); }
    void JitRegPoolRegPair::replaceHigh(const GpX& d, const GpW& hi) { asm_().bfi(d, GpX(hi.id()), 24, 24); }
    void JitRegPoolRegPair::extractLow(const GpW& d, const GpX& s) { asm_().ubfx(GpX(d.id()), s, 0, 24); }
    void JitRegPoolRegPair::extractHigh(const GpW& d, const GpX& s) { asm_().ubfx(GpX(d.id()), s, 24, 24); }
    void JitRegPoolRegPair::mov(const GpW& d, const GpW& s)
    {
        if (d.id() != s.id())
            asm_().mov(d, s);
    }
    void JitRegPoolRegPair::mov(const GpW& d, PoolReg r) { mov(d, GpW(pool.get(r, true, false).id())); }

    void JitRegPoolRegPair::get(const GpX& d)
    {
        // Leaves the pair's newest 48-bit value in d. Written halves are newer than the whole,
        // wherever that is held, so they are merged over it first.
        const bool lw = pool.isWritten(low), hw = pool.isWritten(high);
        if ((lw || hw) && !pool.hostRegs.isUsed(combined) && pool.hostRegs.available.empty() && !pool.canMakeSpace(combined))
        {
            // (no host register for the whole: merged into d alone, from
            // the register file or its spill register)
            if (lw && hw)
                merge(d, GpW(pool.hostRegs.usedMap[low].id()), GpW(pool.hostRegs.usedMap[high].id()));
            else
            {
                if (!pool.move(d, combined))
                    asm_().ldr(d, pool.makeDspPtr(dspReg()));
                if (lw)
                    replaceLow(d, GpW(pool.hostRegs.usedMap[low].id()));
                else
                    replaceHigh(d, GpW(pool.hostRegs.usedMap[high].id()));
            }
            return;
        }
        if (lw || hw)
        {
            // The old value is read only if one half has to come from it. Two written halves
            // replace all 48 bits.
            const GpX whole = pool.get(combined, !(lw && hw), false);
            const bool locked = pool.isLocked(combined);
            // Locked so that fetching the halves cannot evict the whole. The merged whole is not
            // marked written: the halves keep that duty.
            pool.lock(combined);
            if (lw && hw)
                merge(whole, GpW(pool.get(low, true, false).id()), GpW(pool.get(high, true, false).id()));
            else if (lw)
                replaceLow(whole, GpW(pool.get(low, true, false).id()));
            else
                replaceHigh(whole, GpW(pool.get(high, true, false).id()));
            if (whole.id() != d.id())
                asm_().mov(d, whole);
            // A lock that was there before this call belongs to someone else and stays.
            if (!locked)
                pool.unlock(combined);
            return;
        }
        // No half is written here, so a held whole is up to date.
        if (pool.isInUse(combined))
        {
            pool.read(d, combined);
            return;
        }
        // Both halves are held and unwritten, so the whole is put together from them without a
        // load from memory.
        if (pool.hostRegs.isUsed(low) && pool.hostRegs.isUsed(high))
        {
            // (the high half first: d may not hold the low half yet)
            GpX lo = pool.get(low, true, false);
            const bool lowLocked = pool.isLocked(low);
            pool.lock(low);
            const GpX hi = pool.get(high, true, false);
            lo = pool.get(low, true, false);
            if (!lowLocked)
                pool.unlock(low);
            asm_().lsl(d, hi, 24);
            replaceLow(d, GpW(lo.id()));
            return;
        }
        pool.read(d, combined);
    }

    void JitRegPoolRegPair::get0(const GpW& d) { mov(d, low); }
    void JitRegPoolRegPair::get1(const GpW& d) { mov(d, high); }

    void JitRegPoolRegPair::load0(const GpW& d)
    {
        const GpX dx(d.id());
        if (pool.isInUse(combined))
        {
            // dx is passed as the hint, so a spilled whole is copied straight into the half's own
            // register. No further host register is needed, and this load cannot evict anything.
            const GpX whole = pool.get(dx, combined, true, false);
            extractLow(d, whole);
            return;
        }
        asm_().ldr(dx, pool.makeDspPtr(dspReg()));
        asm_().and_(d, d, 0xFFFFFF);
    }

    void JitRegPoolRegPair::load1(const GpW& d)
    {
        const GpX dx(d.id());
        if (pool.isInUse(combined))
        {
            const GpX whole = pool.get(dx, combined, true, false);
            extractHigh(d, whole);
            return;
        }
        asm_().ldr(dx, pool.makeDspPtr(dspReg()));
        // Shifting is enough for the high half as long as bits 48 and up of the field are zero.
        asm_().lsr(dx, dx, 24);
    }

    void JitRegPoolRegPair::store0(const GpW& s)
    {
        // Writes the low half into the pair's field. release() has already taken it off the host
        // list by now but not yet cleared its written flag, so the value arrives in s.
        wholeFirst();
        // If the high half is waiting too, both go out in one store, which needs no load of the
        // old field.
        if (pool.isWritten(low) && pool.isWritten(high) && pool.hostRegs.isUsed(high))
        {
            store01(s, GpW(pool.hostRegs.usedMap[high].id()));
            return;
        }
        const PairTemp t(pool, {s.id()});
        const GpX tx = t.get();
        // The other half has to survive, so the field is read, changed and written back.
        asm_().ldr(tx, pool.makeDspPtr(dspReg()));
        replaceLow(tx, s);
        asm_().str(tx, pool.makeDspPtr(dspReg()));
        // A whole still in the pool would now be older than memory, so it is given the new half
        // too.
        wholeTakes(low, s);
    }

    void JitRegPoolRegPair::store1(const GpW& s)
    {
        wholeFirst();
        if (pool.isWritten(low) && pool.isWritten(high) && pool.hostRegs.isUsed(low))
        {
            store01(GpW(pool.hostRegs.usedMap[low].id()), s);
            return;
        }
        const PairTemp t(pool, {s.id()});
        const GpX tx = t.get();
        asm_().ldr(tx, pool.makeDspPtr(dspReg()));
        replaceHigh(tx, s);
        asm_().str(tx, pool.makeDspPtr(dspReg()));
        wholeTakes(high, s);
    }

    void JitRegPoolRegPair::store01(const GpW& l, const GpW& h)
    {
        const PairTemp t(pool, {l.id(), h.id()});
        const GpX tx = t.get();
        merge(tx, l, h);
        asm_().str(tx, pool.makeDspPtr(dspReg()));
        // Both flags are cleared here, as the half that was not asked for is stored too and need
        // not be stored again.
        pool.clearWritten(low);
        pool.clearWritten(high);
        wholeTakes(low, l);
        wholeTakes(high, h);
    }

    void JitRegPoolRegPair::wholeFirst()
    {
        // (stored and dropped: its store would otherwise cover the half's)
        if (pool.isWritten(combined) && !pool.isLocked(combined))
            pool.release(combined);
    }

    void JitRegPoolRegPair::wholeTakes(PoolReg half, const GpW& s)
    {
        // A whole in a host register can take the half in place. One in a spill register would
        // have to be fetched first, so it is dropped and loaded again when needed.
        if (pool.hostRegs.isUsed(combined))
        {
            const GpX whole = pool.hostRegs.usedMap[combined];
            if (half == low)
                replaceLow(whole, s);
            else
                replaceHigh(whole, s);
        }
        else if (pool.spillRegs.isUsed(combined))
            pool.discard(combined);  // (stale now, and never stored)
    }

    void JitRegPoolRegPair::halvesStored()
    {
        // Brings a held whole up to date with the written halves. It emits no store and leaves
        // their written flags set.
        for (const PoolReg half : {low, high})
            if (pool.isWritten(half) && pool.hostRegs.isUsed(half))
                wholeTakes(half, GpW(pool.hostRegs.usedMap[half].id()));
    }

    void JitRegPoolRegPair::debugStore()
    {
        const bool lw = pool.isWritten(low), hw = pool.isWritten(high);
        if (!lw && !hw)
            return;
        // A half that is not held gives an invalid id, which matches none of the temporaries and
        // so excludes nothing.
        const PairTemp t(pool, {pool.hostRegs.usedMap[low].id(), pool.hostRegs.usedMap[high].id()});
        const GpX tx = t.get();
        // Only written halves replace their part of the field; the other part is stored back as it
        // was read. The flags stay set, so the later regular store still happens.
        asm_().ldr(tx, pool.makeDspPtr(dspReg()));
        if (lw)
            replaceLow(tx, GpW(pool.hostRegs.usedMap[low].id()));
        if (hw)
            replaceHigh(tx, GpW(pool.hostRegs.usedMap[high].id()));
        asm_().str(tx, pool.makeDspPtr(dspReg()));
    }
}
