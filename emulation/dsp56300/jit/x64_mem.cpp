// Memory operands of generated x86-64 code (see x64_mem.h).
#include "dsp56300/jit/x64_mem.h"

#include <utility>

namespace dsp56k::jit::x64
{
    // The cast to 32 bits and back is the reach test used throughout these methods: 0x7FFFFFFF
    // survives it, 0x80000000 comes back negative and fails. A result of 0 stands both for p equal
    // to base and for a distance out of reach, so a caller that must tell them apart needs
    // makeRelativePtr.
    int64_t Jitmem::pointerOffset(const void* p, const void* base)
    {
        const int64_t d = int64_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base));
        return d == int64_t(int32_t(d)) ? d : 0;
    }

    bool Jitmem::makeRelativePtr(Mem& out, const void* p, const void* base, const Gp& baseReg, uint32_t size)
    {
        const int64_t d = int64_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base));
        if (d != int64_t(int32_t(d)))
            return false;
        out = ptr(baseReg.r64(), int32_t(d), size);
        return true;
    }

    // reg is written only on the fallback path. Where the field is within reach of rbp, which
    // holds the register file's address in generated code, no instruction is emitted and reg keeps
    // its old value, so callers must use the returned operand and not expect p in reg.
    Mem Jitmem::makePtr(const Gp& reg, const void* p, uint32_t size)
    {
        Mem m;
        if (makeRelativePtr(m, p, &e.m_regs, rbp, size))
            return m;
        as.mov(reg.r64(), uint64_t(reinterpret_cast<uintptr_t>(p)));
        return ptr(reg.r64(), 0, size);
    }

    // The index counts in units of 1 << shift bytes: with shift 2, index 3 addresses base + 12.
    Mem Jitmem::makePtr(const Gp& base, const Gp& index, uint32_t shift, uint32_t size)
    {
        return ptr(base.r64(), index.r64(), shift, 0, size);
    }

    Mem Jitmem::makePtr(const Gp& base, uint32_t size)
    {
        return ptr(base.r64(), 0, size);
    }

    const uint32_t* Jitmem::getMemAreaHostPtr(EMemArea area) const
    {
        return area <= MemArea_Y ? e.m_mem.areaBase(area) : nullptr;
    }

    bool Jitmem::hasMmuSupport() const
    {
        // without the fold onto P every word of X and Y is its area's own
        return e.m_mem.directLimit(MemArea_X) == e.m_mem.size(MemArea_X) &&
               e.m_mem.directLimit(MemArea_Y) == e.m_mem.size(MemArea_Y);
    }

    Gp Jitmem::poolBase(EMemArea area, int32_t& disp)
    {
        disp = 0;
        if (area != MemArea_X && area != MemArea_Y)
            return Gp();
        const Gp base = e.areaBaseReg(area);
        if (base.isValid())
            return base;
        // X and Y lie at a fixed distance from each other: the one whose
        // address is in the pool reaches the other
        const EMemArea other = area == MemArea_X ? MemArea_Y : MemArea_X;
        // The other area's base is asked for only when the pool already holds it; otherwise the
        // caller falls back to a 64-bit immediate.
        if (!e.cached(other == MemArea_X ? P_XBase : P_YBase))
            return Gp();
        // A distance in bytes, not words: with X at host 0x10000 and Y at 0x50000, a Y access
        // through X's register gets the displacement 0x40000.
        const int64_t distance = int64_t(reinterpret_cast<intptr_t>(e.m_mem.areaBase(area))) -
                                 int64_t(reinterpret_cast<intptr_t>(e.m_mem.areaBase(other)));
        if (distance != int64_t(int32_t(distance)))
            return Gp();
        const Gp otherBase = e.areaBaseReg(other);
        if (otherBase.isValid())
            disp = int32_t(distance);
        return otherBase;
    }

    // The 64-bit view of addr is the index, so its bits above the 24-bit address must be zero.
    // Words take four bytes, hence the shift by 2: address 0x100 lies 0x400 bytes above the base.
    // word is left untouched on false.
    bool Jitmem::pooledWord(EMemArea area, const Gp& addr, Mem& word)
    {
        int32_t disp = 0;
        const Gp base = poolBase(area, disp);
        if (!base.isValid())
            return false;
        word = dword_ptr(base, addr.r64(), 2, disp);
        return true;
    }

    // Tries the operands from cheapest to dearest; the first three emit no address computation.
    // With baseOnly the steps that could give a displacement are skipped, so the word is either
    // exactly where ref points or gets a register of its own.
    Jitmem::MemoryRef Jitmem::getMemAreaPtr(EMemArea area, uint32_t addr, MemoryRef&& ref, bool baseOnly)
    {
        const uint64_t host = uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area))) + 4ull * addr;
        auto fits = [&](int64_t d) { return d == int64_t(int32_t(d)) && (!baseOnly || d == 0); };
        // 1. the reference's own register
        if (ref.holdsAddress())
        {
            // The unsigned difference wraps and reads as a signed distance, so words below the
            // held address are reached too: host 0xFF8 against 0x1000 gives -8.
            const int64_t d = int64_t(host - ref.hostAddress);
            if (fits(d))
            {
                ref.operand = dword_ptr(ref.baseReg, int32_t(d));
                return std::move(ref);
            }
        }
        if (!baseOnly)
        {
            // 2. a word close to the register file
            Mem m;
            if (makeRelativePtr(m, reinterpret_cast<const void*>(uintptr_t(host)), &e.m_regs, rbp, 4))
            {
                // Only the operand changes here and in step 3; the reference keeps its register
                // and host address, so a later access can still start from them.
                ref.operand = m;
                return std::move(ref);
            }
            // 3. the area's base in a pool register
            int32_t disp = 0;
            const Gp base = poolBase(area, disp);
            const int64_t d = int64_t(disp) + 4ll * addr;
            if (base.isValid() && d == int64_t(int32_t(d)))
            {
                ref.operand = dword_ptr(base, int32_t(d));
                return std::move(ref);
            }
        }
        // 4. a register of its own
        return copyHostAddressToReg(area, addr, ref);
    }

    Jitmem::MemoryRef Jitmem::getMemAreaPtr(EMemArea area, const Gp& addr, const Gp& spare)
    {
        MemoryRef ref;
        int32_t disp = 0;
        const Gp base = poolBase(area, disp);
        if (base.isValid())
        {
            ref.operand = dword_ptr(base, addr.r64(), 2, disp);
            return ref;
        }
        // spare must not be addr's register: this load would destroy the index before the operand
        // uses it. The reference records the area's base, not the accessed word, as what spare
        // holds.
        as.mov(spare.r64(), uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area))));
        ref.baseReg = spare.r64();
        ref.hostAddress = uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area)));
        ref.operand = dword_ptr(spare.r64(), addr.r64(), 2);
        return ref;
    }

    Jitmem::MemoryRef Jitmem::copyHostAddressToReg(EMemArea area, uint32_t addr, const MemoryRef& ref)
    {
        MemoryRef r;
        r.baseReg = e.tmp();
        copyHostAddressToReg(r.baseReg, area, addr, ref);
        // The call above translated its own copies of area and addr. The same translation is
        // needed here so that hostAddress describes the word the register really points to; later
        // accesses compute their displacements from it.
        e.m_mem.memTranslateAddress(area, addr);
        r.hostAddress = uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area))) + 4ull * addr;
        r.operand = dword_ptr(r.baseReg);
        return r;
    }

    // Picks the shortest way to form the address: nothing or a register move when ref holds it
    // exactly, LEA from ref or from rbp within 32 bits, else the 64-bit immediate. None of these
    // changes the host flags. If v is ref's own register and the address differs, ref no longer
    // describes it afterwards.
    void Jitmem::copyHostAddressToReg(const Gp& v, EMemArea area, uint32_t addr, const MemoryRef& ref)
    {
        // (a bridged word lives in P; in the mirrored layout every area's
        // word is the same one)
        e.m_mem.memTranslateAddress(area, addr);
        const uint64_t target = uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area))) + 4ull * addr;
        const Gp dst = v.r64();
        if (ref.holdsAddress())
        {
            const int64_t d = int64_t(target - ref.hostAddress);
            if (d == 0)
            {
                if (dst.id() != ref.baseReg.id())
                    as.mov(dst, ref.baseReg);
                return;
            }
            if (d == int64_t(int32_t(d)))
            {
                as.lea(dst, ptr(ref.baseReg, int32_t(d)));
                return;
            }
        }
        const int64_t fromRegs = int64_t(target - uint64_t(reinterpret_cast<uintptr_t>(&e.m_regs)));
        if (fromRegs && fromRegs == int64_t(int32_t(fromRegs)))
        {
            as.lea(dst, ptr(rbp, int32_t(fromRegs)));
            return;
        }
        as.mov(dst, target);
    }

    Jitmem::MemoryRef Jitmem::readDspMemory(const Gp& dst, EMemArea area, uint32_t addr, MemoryRef&& ref)
    {
        e.m_mem.memTranslateAddress(area, addr);
        // Beyond the area's size nothing is emitted: dst keeps its old value and the reference
        // passes on unchanged.
        if (addr >= e.m_mem.size(area))
            return std::move(ref);
        MemoryRef r = getMemAreaPtr(area, addr, std::move(ref), false);
        readDspMemory(dst, r);
        return r;
    }

    void Jitmem::readDspMemory(const Gp& dst, EMemArea area, const Gp& addr)
    {
        // the destination serves as the base unless it is the address
        const Gp spare = dst.id() != addr.id() ? dst.r64() : e.tmp();
        // When dst serves as the base, the load overwrites it, so this reference ends here and is
        // not handed to the caller.
        const MemoryRef r = getMemAreaPtr(area, addr, spare);
        as.mov(dst.r32(), r.operand);
    }

    void Jitmem::readDspMemory(const Gp& dst, const MemoryRef& ref)
    {
        as.mov(dst.r32(), ref.operand);
    }

    Jitmem::MemoryRef Jitmem::writeDspMemory(EMemArea area, uint32_t addr, const Gp& v, MemoryRef&& ref)
    {
        e.m_mem.memTranslateAddress(area, addr);
        if (addr >= e.m_mem.size(area))
            return std::move(ref);
        MemoryRef r = getMemAreaPtr(area, addr, std::move(ref), false);
        writeDspMemory(r, v);
        return r;
    }

    // The pool is asked first so that a temporary is taken only when the base has to be loaded; it
    // is released again once the store is emitted.
    void Jitmem::writeDspMemory(EMemArea area, const Gp& addr, const Gp& v)
    {
        const uint32_t mark = e.tmpMark();
        int32_t disp = 0;
        const bool pooled = poolBase(area, disp).isValid();
        const MemoryRef r = getMemAreaPtr(area, addr, pooled ? Gp() : e.tmp());
        // Memory words are kept with their top byte clear: 0xFF123456 is stored as 0x123456. The
        // AND changes v for later users and overwrites the host flags, so no pending condition may
        // be carried in them across a store.
        as.and_(v.r32(), 0xFFFFFF);
        as.mov(r.operand, v.r32());
        e.tmpRelease(mark);
    }

    void Jitmem::writeDspMemory(const MemoryRef& ref, const Gp& v)
    {
        as.and_(v.r32(), 0xFFFFFF);
        as.mov(ref.operand, v.r32());
    }

    void Jitmem::readPeriph(const Gp& dst, EMemArea area, uint32_t addr, Instruction inst)
    {
        e.callOut(e.helperPeriphRead, {uint32_t(area), addr, uint32_t(inst)});
        // The helper's result arrives in r11d, so it has to be moved out before anything else uses
        // that register.
        as.mov(dst.r32(), r11d);
    }

    void Jitmem::writePeriph(EMemArea area, uint32_t addr, const Gp& v)
    {
        e.callOut(e.helperPeriphWrite, {uint32_t(area), addr, v});
    }

    void Jitmem::readExternalBus(const Gp& dst, EMemArea area, uint32_t addr)
    {
        // the units are not stepped for the bus
        e.callOut(e.helperBusRead, {uint32_t(area), addr});
        as.mov(dst.r32(), r11d);
    }

    void Jitmem::writeExternalBus(EMemArea area, uint32_t addr, const Gp& v)
    {
        // Masked before the call, since the helper receives v itself as its argument; writePeriph
        // leaves this to its caller.
        as.and_(v.r32(), 0xFFFFFF);
        e.callOut(e.helperBusWrite, {uint32_t(area), addr, v});
    }
}
