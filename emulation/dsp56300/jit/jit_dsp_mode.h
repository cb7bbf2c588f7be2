// The DSP mode compiled code is written for: the address-register classes
// the modifier registers select and the status-register bits that change how
// instructions work (scaling, sixteen-bit modes, saturation, rounding), in one
// 32-bit word. DSP states with equal words share the same compiled blocks.
// Plain values, used on the DSP thread; locks and allocates nothing.
#pragma once
#include <cstdint>

#include "dsp56300/dsp.h"

namespace dsp56k
{
    // The kind of arithmetic an address register updates with, from the low
    // sixteen bits of its modifier register.
    enum class AddressingMode : uint32_t
    {
        Modulo = 0,             // 0x0001 to 0x7FFF
        MultiWrapModulo = 1,    // bit 15 set, not 0xFFFF
        Bitreverse = 2,         // 0x0000
        Linear = 3,             // 0xFFFF
    };

    constexpr AddressingMode calcAddressingMode(uint32_t m)
    {
        // (m + 1) & 0xFFFE is 0 for the low sixteen bits 0x0000 and 0xFFFF
        return AddressingMode((((m + 1) & 0xFFFE) == 0 ? 2u : 0u) | ((m >> 15) & 1));
    }

    struct JitDspMode
    {
        // SR bits kept in the word (S0, S1, SC, SA, SM, RM), in SR's places,
        // and the word's bits that hold them (the low sixteen hold M0-M7's).
        static constexpr uint32_t SrBits = 0x322C00;
        static constexpr uint32_t SrPart = SrBits << 8;

        uint32_t word = 0;

        // The mode of the DSP's present M0-M7 and SR.
        void initialize(const DspRegs& r) { word = addressingBits(r) | srBits(r.sr); }
        // The word's parts of M0-M7 and of SR.
        static uint32_t addressingBits(const DspRegs& r)
        {
            uint32_t w = 0;
            for (uint32_t n = 0; n < 8; ++n)
                w |= uint32_t(calcAddressingMode(r.m[n])) << (2 * n);
            return w;
        }
        static uint32_t srBits(uint32_t sr) { return (sr & SrBits) << 8; }
        void initialize(const DSP& dsp) { initialize(dsp.regs()); }

        AddressingMode getAddressingMode(uint32_t n) const { return AddressingMode((word >> (2 * n)) & 3); }
        // An SR value holding only the kept bits.
        uint32_t getSR() const { return word >> 8 & 0xFFFF00; }
        // Whether SR bit `bit` (8 to 23) is set in the word.
        bool testSR(uint32_t bit) const { return (word >> (bit + 8)) & 1; }

        bool operator==(const JitDspMode& o) const { return word == o.word; }
        bool operator!=(const JitDspMode& o) const { return word != o.word; }
    };
}
