// How generated x86-64 code reaches X, Y and P memory and host fields:
// operands for fields of host structures near the register file, for DSP
// words at addresses known while compiling or held in a register, a host
// address kept in a register from one access of an instruction to the next
// (MemoryRef), and the parallel move of call arguments into their
// registers. Reads and writes of whole words only; where an address leads
// (peripherals, external bus, beyond plain memory) is the move writer's
// decision.
// Used on the DSP thread while a block is compiled; emits code, allocates
// nothing when the code runs, locks nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "dsp56300/jit/jit_func_args.h"
#include "dsp56300/jit/x64_emitter.h"
#include "dsp56300/jit/jit_memory_ref.h"
#include "dsp56300/opcodes.h"

namespace dsp56k::jit::x64
{
    class Jitmem
    {
    public:
        // A host address a register holds between the accesses of one
        // instruction, so that the next access to a nearby word needs no
        // new 64-bit address. Moved from one access to the next, never
        // copied: an access takes the reference and returns the one the
        // next access uses. The register is one of the instruction's
        // temporaries (its owner), alive until the instruction releases
        // them.
        using MemoryRef = jit::HostAddressRef<Gp, Mem>;

        explicit Jitmem(BlockEmitter& e) : e(e), as(e.as) {}

        // ---- operands of host fields

        // p - base when it fits in 32 signed bits, else 0.
        static int64_t pointerOffset(const void* p, const void* base);
        // out = [baseReg + (p - base)] for an access of size bytes; false
        // (out untouched) when the distance does not fit the displacement
        // (32 signed bits on this host, at every width).
        static bool makeRelativePtr(Mem& out, const void* p, const void* base, const Gp& baseReg, uint32_t size);
        // The operand of the host field p: relative to the register file
        // where it reaches, else reg (64 bits) loaded with p.
        Mem makePtr(const Gp& reg, const void* p, uint32_t size);
        static Mem makePtr(const Gp& base, const Gp& index, uint32_t shift, uint32_t size);
        static Mem makePtr(const Gp& base, uint32_t size);

        // ---- DSP memory

        static MemoryRef noRef() { return MemoryRef(); }
        // The host base of an area's words (null above Y).
        const uint32_t* getMemAreaHostPtr(EMemArea area) const;
        // Whether X, Y and P each back the whole address space (no fold
        // onto P above the bridge start).
        bool hasMmuSupport() const;

        // The operand of the word at a compile-time address: through ref's
        // register when it holds the word's address or one within reach,
        // else through a pool register holding the area's base, else a new
        // register (copyHostAddressToReg). baseOnly: only an operand
        // without displacement is taken from ref.
        MemoryRef getMemAreaPtr(EMemArea area, uint32_t addr, MemoryRef&& ref, bool baseOnly = false);
        // The operand of the word at the run-time address in addr (32-bit
        // view, 24-bit value): the area's base (or the other data area's
        // at their fixed distance) from the pool, else loaded into spare
        // (a 64-bit register the caller gives, which may be the load's
        // destination).
        MemoryRef getMemAreaPtr(EMemArea area, const Gp& addr, const Gp& spare);
        // A new reference whose register (a new temporary) holds the
        // word's host address, operand [that register].
        MemoryRef copyHostAddressToReg(EMemArea area, uint32_t addr, const MemoryRef& ref);
        // The word's host address into v (64 bits), from ref's register
        // when it holds one, else from the register file's address or as
        // a 64-bit immediate.
        void copyHostAddressToReg(const Gp& v, EMemArea area, uint32_t addr, const MemoryRef& ref);

        // dst (32-bit view) = the word; the reference the next access uses.
        // The compile-time forms expect an address below the area's plain
        // words (Memory::directLimit): the move writer tests that.
        MemoryRef readDspMemory(const Gp& dst, EMemArea area, uint32_t addr, MemoryRef&& ref);
        void readDspMemory(const Gp& dst, EMemArea area, const Gp& addr);
        void readDspMemory(const Gp& dst, const MemoryRef& ref);
        // The word = v's 24 bits (v's upper bits cleared in place).
        MemoryRef writeDspMemory(EMemArea area, uint32_t addr, const Gp& v, MemoryRef&& ref);
        void writeDspMemory(EMemArea area, const Gp& addr, const Gp& v);
        void writeDspMemory(const MemoryRef& ref, const Gp& v);

        // ---- peripherals and the external bus (calls into the core, after
        // writeBack and flushCounters; the result in dst's 32-bit view)

        void readPeriph(const Gp& dst, EMemArea area, uint32_t addr, Instruction inst);
        // (v already a 24-bit word)
        void writePeriph(EMemArea area, uint32_t addr, const Gp& v);
        void readExternalBus(const Gp& dst, EMemArea area, uint32_t addr);
        void writeExternalBus(EMemArea area, uint32_t addr, const Gp& v);

        // The area's base in a pool register (or the other data area's at
        // their distance: displacement in disp); invalid when neither.
        Gp poolBase(EMemArea area, int32_t& disp);
        // word = the operand of the run-time address addr through poolBase;
        // false when no pool register reaches the area.
        bool pooledWord(EMemArea area, const Gp& addr, Mem& word);

    private:

        BlockEmitter& e;
        Builder& as;
    };
}
