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

    // The DSP registers generated code keeps in host registers.
    enum PReg : uint32_t
    {
        P_SR, P_A, P_B, P_X, P_Y, P_R0, P_N0 = P_R0 + 8, P_Count = P_N0 + 8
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

    // Which DSP register each pool slot holds (on AArch64, x21 to x28) and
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
        uint32_t stamp[P_Count]{};
    };

    // The condition codes of the last flag-setting instruction, not yet in
    // SR (on AArch64 its result in x13, C in w14, V in w15). SR gets them
    // only where something reads it.
    struct LazyFlags
    {
        bool pending = false;
        uint32_t clear = 0; // the SR bits the instruction sets or clears, L aside
        bool c = false, v = false;
    };
}
