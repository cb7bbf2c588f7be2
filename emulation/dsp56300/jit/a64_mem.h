// How generated AArch64 code reaches X, Y and P memory and host fields:
// operands for fields of host structures near the register file (x20), for
// DSP words at addresses known while compiling, and a host address kept in
// a register from one access of an instruction to the next (MemoryRef), so
// that nearby words need no new 64-bit address. Whole words only; where
// an address leads (peripherals, external bus, beyond plain memory) is the
// move writer's decision.
// Used on the DSP thread while a block is compiled; emits code, allocates
// nothing when the code runs, locks nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>

#include "dsp56300/jit/a64_dsp_value.h"
#include "dsp56300/jit/a64_emitter.h"
#include "dsp56300/opcodes.h"

namespace dsp56k::jit::aarch64
{
    class Jitmem
    {
    public:
        // A host address a register holds from one access of an
        // instruction to the next; moved on, never copied, so one register
        // never stands for two references. A register the reference loaded
        // itself is its own (a general temporary, given back with it);
        // one borrowed from a spare value stays the value's.
        struct MemoryRef
        {
            std::unique_ptr<RegGP> owner;   // null: the register is not the reference's own
            GpX baseReg;                    // holds hostAddress; invalid when none
            arm::Mem operand;               // the last access's operand (32-bit)
            uint64_t hostAddress = 0;       // 0: no address held

            MemoryRef() = default;
            MemoryRef(const MemoryRef&) = delete;
            MemoryRef& operator=(const MemoryRef&) = delete;
            MemoryRef(MemoryRef&& o) noexcept { *this = std::move(o); }
            MemoryRef& operator=(MemoryRef&& o) noexcept
            {
                if (this != &o)
                {
                    owner = std::move(o.owner);
                    baseReg = o.baseReg;
                    operand = o.operand;
                    hostAddress = o.hostAddress;
                    o.baseReg = GpX();
                    o.operand = arm::Mem();
                    o.hostAddress = 0;
                }
                return *this;
            }
            bool holdsAddress() const { return hostAddress != 0 && baseReg.isValid(); }
        };

        explicit Jitmem(BlockEmitter& e) : e(e), as(e.as) {}

        // p - base when it fits in 32 signed bits, else 0.
        static int64_t pointerOffset(const void* p, const void* base)
        {
            const int64_t d = int64_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base));
            return d == int64_t(int32_t(d)) ? d : 0;
        }
        // Whether [base + d] is one access of size bytes: -256 to 255 at
        // any width (the unscaled offset), or a multiple of the size from
        // 0 to 4095 times the size for 4 and 8 bytes (the scaled one).
        static bool reachable(int64_t d, uint32_t size) { return JitDspRegPool::reachable(d, size); }
        // out = [baseReg + (p - base)] when reachable; false otherwise.
        static bool makeRelativePtr(arm::Mem& out, const void* p, const void* base, const GpX& baseReg, uint32_t size);

        static MemoryRef noRef() { return MemoryRef(); }
        // The host base of an area's words (null above Y).
        const uint32_t* getMemAreaHostPtr(EMemArea area) const;

        // The operand of the word at a compile-time address: through ref's
        // register when the word is within reach of it, else relative to
        // the register file, else a new register (copyHostAddressToReg).
        // baseOnly: only an operand without offset is taken from ref.
        MemoryRef getMemAreaPtr(EMemArea area, uint32_t addr, MemoryRef&& ref, bool baseOnly = false);
        // A new reference whose register (a general temporary of its own)
        // holds the word's host address, operand [that register].
        MemoryRef copyHostAddressToReg(EMemArea area, uint32_t addr, const MemoryRef& ref);
        // The word's host address into v: from ref's register by one add or
        // subtract where the distance allows, else as a 64-bit constant.
        void copyHostAddressToReg(const GpX& v, EMemArea area, uint32_t addr, const MemoryRef& ref);

        // dst = the word at a compile-time address below the area's plain
        // words (Memory::directLimit; the move writer tests that); the
        // reference the next access uses.
        MemoryRef readDspMemory(const GpW& dst, EMemArea area, uint32_t addr, MemoryRef&& ref);
        // The word = v's 24 bits (v's upper bits cleared in place).
        MemoryRef writeDspMemory(EMemArea area, uint32_t addr, const GpW& v, MemoryRef&& ref);

        // The operand of the word at the run-time address in addr (a
        // 24-bit value): [area base + addr * 4], the base from ref's
        // register when it holds exactly that, else loaded into spare.
        MemoryRef getMemAreaPtr(EMemArea area, const GpW& addr, MemoryRef&& ref, const GpX& spare);
        // dst = the word at a run-time address below the area's plain words
        // (tested by the move writer); spare takes the area's base.
        MemoryRef readDspMemory(const GpW& dst, EMemArea area, const GpW& addr, const GpX& spare, MemoryRef&& ref);
        // The word = v's 24 bits at a run-time address.
        MemoryRef writeDspMemory(EMemArea area, const GpW& addr, const GpW& v, const GpX& spare, MemoryRef&& ref);

        // The same with values: the destination of a read made a host
        // register first (a temporary when it has none), a stored value
        // made one where it is a constant. A run-time address's area base
        // goes into spare (a temporary of its own when spare has no
        // register; the forms without spare use the scratch x0, given
        // back after the access, or for a read the destination's register
        // where it is not the address's).
        MemoryRef readDspMemory(DspValue& dst, EMemArea area, uint32_t addr, MemoryRef&& ref);
        MemoryRef writeDspMemory(EMemArea area, uint32_t addr, DspValue& v, MemoryRef&& ref);
        MemoryRef getMemAreaPtr(DspValue& spare, EMemArea area, const GpW& addr, MemoryRef&& ref);
        MemoryRef readDspMemory(DspValue& dst, EMemArea area, const GpW& addr, DspValue& spare, MemoryRef&& ref);
        MemoryRef writeDspMemory(EMemArea area, const GpW& addr, DspValue& v, DspValue& spare, MemoryRef&& ref);
        MemoryRef readDspMemory(DspValue& dst, EMemArea area, const GpW& addr, MemoryRef&& ref);
        MemoryRef writeDspMemory(EMemArea area, const GpW& addr, DspValue& v, MemoryRef&& ref);

        // ---- peripherals and the external bus: calls into the core with
        // the compiler in x0, the area, the address and the instruction
        // (reads) or the word (writes) after it, the result of a read in
        // dst (w0 itself: left there). Every temporary may change.

        void readPeriph(const GpW& dst, EMemArea area, uint32_t addr, Instruction inst);
        void writePeriph(EMemArea area, uint32_t addr, const GpW& v);
        void readExternalBus(const GpW& dst, EMemArea area, uint32_t addr);
        void writeExternalBus(EMemArea area, uint32_t addr, const GpW& v);

    private:
        BlockEmitter& e;
        JitEmitter& as;
    };
}
