// Memory operands of generated AArch64 code (see a64_mem.h).
#include "dsp56300/jit/a64_mem.h"

namespace dsp56k::jit::aarch64
{
    bool Jitmem::makeRelativePtr(arm::Mem& out, const void* p, const void* base, const GpX& baseReg, uint32_t size)
    {
        const int64_t d = int64_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base));
        if (d != int64_t(int32_t(d)) || !reachable(d, size))
            return false;
        out = d ? ptr(baseReg, int32_t(d)) : ptr(baseReg);
        return true;
    }

    const uint32_t* Jitmem::getMemAreaHostPtr(EMemArea area) const
    {
        return area <= MemArea_Y ? e.m_mem.areaBase(area) : nullptr;
    }

    Jitmem::MemoryRef Jitmem::getMemAreaPtr(EMemArea area, uint32_t addr, MemoryRef&& ref, bool baseOnly)
    {
        const uint64_t host = uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area))) + 4ull * addr;
        if (ref.holdsAddress())
        {
            const int64_t d = int64_t(host - ref.hostAddress);
            if (d == 0 || (!baseOnly && reachable(d, 4)))
            {
                ref.operand = d ? ptr(ref.baseReg, int32_t(d)) : ptr(ref.baseReg);
                return std::move(ref);
            }
        }
        const arm::Mem m = baseOnly ? arm::Mem() : e.dspPool().makeDspPtr(reinterpret_cast<const void*>(uintptr_t(host)), 4);
        if (isValid(m))
        {
            ref.operand = m;
            return std::move(ref);
        }
        return copyHostAddressToReg(area, addr, ref);
    }

    Jitmem::MemoryRef Jitmem::copyHostAddressToReg(EMemArea area, uint32_t addr, const MemoryRef& ref)
    {
        MemoryRef r;
        r.owner = std::make_unique<RegGP>(e);
        r.baseReg = r.owner->get();
        copyHostAddressToReg(r.baseReg, area, addr, ref);
        e.m_mem.memTranslateAddress(area, addr);
        r.hostAddress = uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area))) + 4ull * addr;
        r.operand = ptr(r.baseReg);
        return r;
    }

    void Jitmem::copyHostAddressToReg(const GpX& v, EMemArea area, uint32_t addr, const MemoryRef& ref)
    {
        // (a bridged word lives in P; in the mirrored layout every area's
        // word is the same one)
        e.m_mem.memTranslateAddress(area, addr);
        const uint64_t target = uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area))) + 4ull * addr;
        auto addFrom = [&](const GpX& base, int64_t d) {
            const uint64_t a = uint64_t(d < 0 ? -d : d);
            if (a < 4096 || ((a & 0xFFF) == 0 && (a >> 12) < 4096))
            {
                if (d == 0)
                {
                    if (v.id() != base.id())
                        as.mov(v, base);
                }
                else if (d < 0)
                    as.sub(v, base, a);
                else
                    as.add(v, base, a);
                return true;
            }
            return false;
        };
        if (ref.holdsAddress() && addFrom(ref.baseReg, int64_t(target - ref.hostAddress)))
            return;
        if (addFrom(x20, int64_t(target - uint64_t(reinterpret_cast<uintptr_t>(&e.m_regs)))))
            return;
        e.mov64(v, target);
    }

    Jitmem::MemoryRef Jitmem::readDspMemory(const GpW& dst, EMemArea area, uint32_t addr, MemoryRef&& ref)
    {
        e.m_mem.memTranslateAddress(area, addr);
        if (addr >= e.m_mem.size(area))
            return std::move(ref);
        MemoryRef r = getMemAreaPtr(area, addr, std::move(ref), false);
        as.ldr(dst, r.operand);
        return r;
    }

    Jitmem::MemoryRef Jitmem::writeDspMemory(EMemArea area, uint32_t addr, const GpW& v, MemoryRef&& ref)
    {
        e.m_mem.memTranslateAddress(area, addr);
        if (addr >= e.m_mem.size(area))
            return std::move(ref);
        MemoryRef r = getMemAreaPtr(area, addr, std::move(ref), false);
        as.and_(v, v, 0xFFFFFF);
        as.str(v, r.operand);
        return r;
    }

    Jitmem::MemoryRef Jitmem::getMemAreaPtr(EMemArea area, const GpW& addr, MemoryRef&& ref, const GpX& spare)
    {
        const uint64_t base = uint64_t(reinterpret_cast<uintptr_t>(getMemAreaHostPtr(area)));
        if (!ref.holdsAddress() || ref.hostAddress != base)
        {
            MemoryRef r;
            r.baseReg = spare;
            r.hostAddress = base;
            e.mov64(spare, base);
            ref = std::move(r);
        }
        ref.operand = ptr(ref.baseReg, GpX(addr.id()), arm::lsl(2));
        return std::move(ref);
    }

    Jitmem::MemoryRef Jitmem::readDspMemory(const GpW& dst, EMemArea area, const GpW& addr, const GpX& spare, MemoryRef&& ref)
    {
        MemoryRef r = getMemAreaPtr(area, addr, std::move(ref), spare);
        as.ldr(dst, r.operand);
        return r;
    }

    Jitmem::MemoryRef Jitmem::writeDspMemory(EMemArea area, const GpW& addr, const GpW& v, const GpX& spare, MemoryRef&& ref)
    {
        MemoryRef r = getMemAreaPtr(area, addr, std::move(ref), spare);
        as.and_(v, v, 0xFFFFFF);
        as.str(v, r.operand);
        return r;
    }

    Jitmem::MemoryRef Jitmem::readDspMemory(DspValue& dst, EMemArea area, uint32_t addr, MemoryRef&& ref)
    {
        if (!dst.hasReg())
            dst.temp(DspValue::Temp24);
        return readDspMemory(r32(dst), area, addr, std::move(ref));
    }

    Jitmem::MemoryRef Jitmem::writeDspMemory(EMemArea area, uint32_t addr, DspValue& v, MemoryRef&& ref)
    {
        return writeDspMemory(area, addr, r32(v), std::move(ref));
    }

    Jitmem::MemoryRef Jitmem::getMemAreaPtr(DspValue& spare, EMemArea area, const GpW& addr, MemoryRef&& ref)
    {
        if (!spare.hasReg())
            spare.temp(DspValue::Memory);
        return getMemAreaPtr(area, addr, std::move(ref), r64(spare));
    }

    Jitmem::MemoryRef Jitmem::readDspMemory(DspValue& dst, EMemArea area, const GpW& addr, DspValue& spare, MemoryRef&& ref)
    {
        if (!dst.hasReg())
            dst.temp(DspValue::Temp24);
        MemoryRef r = getMemAreaPtr(spare, area, addr, std::move(ref));
        as.ldr(r32(dst), r.operand);
        return r;
    }

    Jitmem::MemoryRef Jitmem::writeDspMemory(EMemArea area, const GpW& addr, DspValue& v, DspValue& spare, MemoryRef&& ref)
    {
        const GpW w = r32(v);
        MemoryRef r = getMemAreaPtr(spare, area, addr, std::move(ref));
        as.and_(w, w, 0xFFFFFF);
        as.str(w, r.operand);
        return r;
    }

    Jitmem::MemoryRef Jitmem::readDspMemory(DspValue& dst, EMemArea area, const GpW& addr, MemoryRef&& ref)
    {
        // The area's base only for this access (no reference kept after
        // it): in the destination's own register, which the load then
        // overwrites, unless that register holds the address.
        if (!dst.hasReg())
            dst.temp(DspValue::Temp24);
        if (dst.get().id() == addr.id())
        {
            DspValue spare(e, false, true);
            readDspMemory(dst, area, addr, spare, std::move(ref));
            return noRef();
        }
        const MemoryRef r = getMemAreaPtr(area, addr, std::move(ref), r64(dst));
        as.ldr(r32(dst), r.operand);
        return noRef();
    }

    Jitmem::MemoryRef Jitmem::writeDspMemory(EMemArea area, const GpW& addr, DspValue& v, MemoryRef&& ref)
    {
        // (the area's base in the scratch register: the store follows at once)
        DspValue spare(e, false, true);
        writeDspMemory(area, addr, v, spare, std::move(ref));
        return noRef();
    }

    void Jitmem::readPeriph(const GpW& dst, EMemArea area, uint32_t addr, Instruction inst)
    {
        const FuncArg a0(e, 0), a1(e, 1), a2(e, 2), a3(e, 3);
        as.mov(x0, x19);
        e.mov32(w1, uint32_t(area));
        e.mov32(w2, addr);
        e.mov32(w3, uint32_t(inst));
        e.callHelper(e.m_periphRead);
        if (dst.id() != w0.id())
            as.mov(dst, w0);
    }

    void Jitmem::writePeriph(EMemArea area, uint32_t addr, const GpW& v)
    {
        // the word first: it may be in an argument register set below
        const FuncArg a0(e, 0), a1(e, 1), a2(e, 2), a3(e, 3);
        as.mov(w3, v);
        as.mov(x0, x19);
        e.mov32(w1, uint32_t(area));
        e.mov32(w2, addr);
        e.callHelper(e.m_periphWrite);
    }

    void Jitmem::readExternalBus(const GpW& dst, EMemArea area, uint32_t addr)
    {
        const FuncArg a0(e, 0), a1(e, 1), a2(e, 2);
        as.mov(x0, x19);
        e.mov32(w1, uint32_t(area));
        e.mov32(w2, addr);
        e.callHelper(e.m_busRead);
        if (dst.id() != w0.id())
            as.mov(dst, w0);
    }

    void Jitmem::writeExternalBus(EMemArea area, uint32_t addr, const GpW& v)
    {
        const FuncArg a0(e, 0), a1(e, 1), a2(e, 2), a3(e, 3);
        as.mov(w3, v);
        as.mov(x0, x19);
        e.mov32(w1, uint32_t(area));
        e.mov32(w2, addr);
        e.callHelper(e.m_busWrite);
    }
}
