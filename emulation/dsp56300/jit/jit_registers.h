// The compiler's view of the DSP register file, shared by every host back
// end: the offsets generated code addresses, the DSP registers a block keeps
// in host registers, which pool slot holds which of them, and the condition
// codes left pending. Which host register stands behind each slot is the back
// end's choice.
// Used on the DSP thread while a block is compiled; allocates and locks nothing.
#pragma once
#include <cstdint>

#include "dsp56300/dsp.h"

namespace dsp56k::jit
{
    // The offset of a member of the register file.
    template <typename T> int32_t off(T DspRegs::*m)
    {
        static const DspRegs r{};
        return int32_t(reinterpret_cast<const char*>(&(r.*m)) - reinterpret_cast<const char*>(&r));
    }

    // The DSP registers generated code keeps in host registers; the
    // x86-64 back end also keeps the addresses of X and Y memory in pool
    // slots nothing else needs (never written back).
    enum PReg : uint32_t
    {
        P_SR, P_A, P_B, P_X, P_Y, P_R0, P_N0 = P_R0 + 8, P_XBase = P_N0 + 8, P_YBase, P_Count
    };

    inline int32_t pregOffset(uint32_t p)
    {
        switch (p)
        {
        case P_SR: return off(&DspRegs::sr);
        case P_A: return off(&DspRegs::a);
        case P_B: return off(&DspRegs::b);
        case P_X: return off(&DspRegs::x);
        case P_Y: return off(&DspRegs::y);
        default: return p < P_N0 ? off(&DspRegs::r) + int32_t(p - P_R0) * 4 : off(&DspRegs::n) + int32_t(p - P_N0) * 4;
        }
    }
    // A and B (56 bits), X and Y (48 bits) take 64 bits; the others 32.
    inline bool preg64(uint32_t p) { return p >= P_A && p <= P_Y; }

    // Which DSP register each pool slot holds (the x86-64 back end's host
    // registers; the AArch64 one has a pool of its own, a64_regpool) and
    // whether it changed since it was loaded. Decided while the block is
    // written, so every path through the code sees the same assignment.
    constexpr uint32_t PoolSlots = 8;
    struct Pool
    {
        Pool()
        {
            for (auto& s : slotOf)
                s = -1;
            for (auto& o : owner)
                o = -1;
        }
        int8_t slotOf[P_Count];
        int8_t owner[PoolSlots];
        bool dirty[P_Count]{};
        // X and Y on x86-64: the slot's low 24 bits are X0 (Y0) and the
        // rest of it says nothing; X1 (Y1) is the register file's.
        bool low[P_Count]{};
        uint32_t stamp[P_Count]{};

        // The slot to load a register into, among the first slots: a free
        // one, else the one used longest ago that no register of the present
        // instruction (stamped now) holds, nor SR while flags are pending
        // (keepSr); its owner is to be evicted first. -1 when there is none.
        int choose(uint32_t slots, uint32_t now, bool keepSr) const
        {
            for (uint32_t i = 0; i < slots; ++i)
                if (owner[i] < 0)
                    return int(i);
            int s = -1;
            uint32_t best = ~0u;
            for (uint32_t i = 0; i < slots; ++i)
            {
                const uint32_t q = uint32_t(owner[i]);
                if (q == P_SR && keepSr)
                    continue;
                if (stamp[q] != now && stamp[q] < best)
                {
                    best = stamp[q];
                    s = int(i);
                }
            }
            return s;
        }
        // p now in slot s, as loaded (clean).
        void assign(uint32_t p, int s)
        {
            owner[s] = int8_t(p);
            slotOf[p] = int8_t(s);
            dirty[p] = false;
            low[p] = false;
        }
        // p no longer in a slot.
        void release(uint32_t p)
        {
            owner[slotOf[p]] = -1;
            slotOf[p] = -1;
            dirty[p] = false;
            low[p] = false;
        }
    };

    // The two 24-bit halves an L move's LLL field names, high word first, as
    // codes of the 6-bit register field. A10 and B10 (lll 0, 1) and A and B
    // (4, 5) are the middle words of one accumulator (acc, P_A or P_B);
    // limited marks A and B, read through the limiter and written
    // sign-extended into the extension, where A10 and B10 keep it.
    struct LongPair
    {
        uint32_t hi = 0, lo = 0;
        bool accumulator = false, limited = false;
        uint32_t acc = P_A;
    };
    inline LongPair longPair(uint32_t lll)
    {
        switch (lll & 7)
        {
        case 0: return {0x0C, 0x08, true, false, P_A};
        case 1: return {0x0D, 0x09, true, false, P_B};
        case 2: return {0x05, 0x04};
        case 3: return {0x07, 0x06};
        case 4: return {0x0E, 0x0E, true, true, P_A};
        case 5: return {0x0F, 0x0F, true, true, P_B};
        case 6: return {0x0E, 0x0F};
        default: return {0x0F, 0x0E};
        }
    }

    // The condition codes of the last flag-setting instruction, not yet in
    // SR (on AArch64 its result in v0, C in v30, V in v31). SR gets them
    // only where something reads it.
    struct LazyFlags
    {
        bool pending = false;
        uint32_t clear = 0; // the SR bits the instruction sets or clears, L aside
        bool c = false, v = false;
    };
}
