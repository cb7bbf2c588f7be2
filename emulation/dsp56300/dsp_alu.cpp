// Data ALU: arithmetic, logic, shifts, multiplication, division and bit fields.
#include "dsp56300/dsp.h"

#include <utility>

#include "dsp56300/dsp_special.h"

namespace dsp56k
{
    namespace
    {
        using i128 = __int128;
        // An accumulator keeps its 56 bits in bits 63-8 of an int64_t: the extension byte in bits
        // 63-56, the middle 24-bit word in bits 55-32 and the low word in bits 31-8, with bits 7-0
        // zero. So the 64-bit sign and overflow are also those of the 56-bit value, and its
        // minimum is the int64_t minimum.
        constexpr int64_t AccMin = int64_t(0x8000000000000000ull);
        constexpr int64_t Unit = 0x100; // one unit of the accumulator's lowest bit

        inline bool dBit3(uint32_t op) { return (op >> 3) & 1; }
        // True when the exact result does not survive a round trip through int64_t, which given
        // the top alignment is a 56-bit signed overflow.
        inline bool overflows(i128 v) { return v != i128(int64_t(v)); }
    }

    // ---------------------------------------------------------------- add / sub

    void DSP::alu_add(bool d, int64_t s, bool withCarry)
    {
        int64_t& D = acc(d);
        // The incoming carry is read here, before setCV_L replaces it with the outgoing one.
        const int64_t cin = withCarry && flag(SR_C) ? Unit : 0;
        const i128 full = i128(D) + s + cin;
        // Summed in 128 bits so that bit 64 is the carry out, even when s plus the carry alone
        // wraps. With D = 0xFFFFFFFFFFFFFF00, s = 0 and C set, the sum is 2^64: the result is 0
        // and C is set again.
        const unsigned __int128 ufull = (unsigned __int128)uint64_t(D) + uint64_t(s) + uint64_t(cin);
        const int64_t r = int64_t(uint64_t(ufull));
        setCV_L((ufull >> 64) != 0, overflows(full));
        D = r;
        setNZUE(r);
    }

    void DSP::alu_sub(bool d, int64_t s, bool withBorrow)
    {
        int64_t& D = acc(d);
        const int64_t bin = withBorrow && flag(SR_C) ? Unit : 0;
        const i128 full = i128(D) - s - bin;
        // The subtrahend and the borrow are added in 128 bits. With s = 0xFFFFFFFFFFFFFF00 and a
        // borrow in, they make 2^64, which exceeds D whatever D holds; in 64 bits they would wrap
        // to 0 and the borrow would be lost.
        const bool borrow = (unsigned __int128)uint64_t(D) < (unsigned __int128)uint64_t(s) + uint64_t(bin);
        const int64_t r = int64_t(uint64_t(D) - uint64_t(s) - uint64_t(bin));
        setCV_L(borrow, overflows(full));
        D = r;
        setNZUE(r);
    }

    // Does the subtraction of alu_sub for its flags alone: D is a copy here, so the accumulator
    // stays as it was.
    void DSP::alu_cmp(bool d, int64_t s, bool magnitude)
    {
        int64_t D = acc(d);
        if (magnitude)
        {
            // The magnitudes are taken by unsigned negation, where AccMin becomes 2^63; negating
            // it as a signed value would be undefined.
            const uint64_t ad = D < 0 ? uint64_t(0) - uint64_t(D) : uint64_t(D);
            const uint64_t as = s < 0 ? uint64_t(0) - uint64_t(s) : uint64_t(s);
            const int64_t r = int64_t(ad - as);
            setFlag(SR_C, ad < as);
            setFlag(SR_V, false);
            setNZUE(r);
            return;
        }
        const i128 full = i128(D) - s;
        setCV_L(uint64_t(D) < uint64_t(s), overflows(full));
        setNZUE(int64_t(uint64_t(D) - uint64_t(s)));
    }

    void DSP::op_Add_SD(uint32_t op) { alu_add(dBit3(op), readJJJ((op >> 4) & 7, dBit3(op)), false); }
    // The six-bit immediate is zero-extended to 0..63 and lands in the low bits of the middle
    // word, so #1 adds 1 << 32, not one Unit.
    void DSP::op_Add_xx(uint32_t op) { alu_add(dBit3(op), int64_t((op >> 8) & 0x3F) << 32, false); }
    void DSP::op_Add_xxxx(uint32_t op) { alu_add(dBit3(op), acc24(consumeExt()), false); }
    // Bit 4 chooses between readJJJ codes 2 and 3, the two sources this encoding can name.
    void DSP::op_ADC(uint32_t op) { alu_add(dBit3(op), readJJJ(2 + ((op >> 4) & 1), dBit3(op)), true); }
    void DSP::op_Sub_SD(uint32_t op) { alu_sub(dBit3(op), readJJJ((op >> 4) & 7, dBit3(op)), false); }
    void DSP::op_Sub_xx(uint32_t op) { alu_sub(dBit3(op), int64_t((op >> 8) & 0x3F) << 32, false); }
    void DSP::op_Sub_xxxx(uint32_t op) { alu_sub(dBit3(op), acc24(consumeExt()), false); }
    void DSP::op_Sbc(uint32_t op) { alu_sub(dBit3(op), readJJJ(2 + ((op >> 4) & 1), dBit3(op)), true); }
    void DSP::op_Cmp_S1S2(uint32_t op) { alu_cmp(dBit3(op), readJJJ((op >> 4) & 7, dBit3(op)), false); }
    void DSP::op_Cmp_xxS2(uint32_t op) { alu_cmp(dBit3(op), int64_t((op >> 8) & 0x3F) << 32, false); }
    void DSP::op_Cmp_xxxxS2(uint32_t op) { alu_cmp(dBit3(op), acc24(consumeExt()), false); }
    void DSP::op_Cmpm_S1S2(uint32_t op) { alu_cmp(dBit3(op), readJJJ((op >> 4) & 7, dBit3(op)), true); }

    void DSP::op_Cmpu_S1S2(uint32_t op)
    {
        const bool d = op & 1;
        const uint32_t ggg = (op >> 1) & 7;
        // Codes 0 to 3 all mean the other accumulator; from 4 upwards the code has the meaning
        // readJJJ gives it.
        alu_cmpu(d, ggg < 4 ? acc(!d) : readJJJ(ggg, d));
    }

    // Compares bits 47-0 as unsigned numbers and ignores the extension byte. A destination of
    // 0x01:000000:000000 therefore equals a source of 0 and sets Z.
    void DSP::alu_cmpu(bool d, int64_t s)
    {
        const uint64_t mask48 = 0xFFFFFFFFFFFFull;
        const uint64_t s1 = (uint64_t(s) >> 8) & mask48;
        const uint64_t s2 = (uint64_t(acc(d)) >> 8) & mask48;
        // Flags still pending from an earlier result are settled before Z and N are written by
        // hand, so U and E of that result are kept and a later refresh does not overwrite the new
        // values.
        updateDirtyCCR();
        setFlag(SR_C, s2 < s1);
        setFlag(SR_V, false);
        setFlag(SR_Z, s1 == s2);
        setFlag(SR_N, s2 < s1);
    }

    // ADDL, SUBL (D doubled) and ADDR, SUBR (D halved), with the other accumulator as S.
    // ADDL flags a carry and an overflow of the addition, or of the doubling.
    // ADDR flags the carry; its overflow counts (V and L) only in saturation mode.
    // SUBL and SUBR set C when the sign of D changed, SUBL V too; neither touches L,
    // SUBR leaves V alone.
    void DSP::alu_addSubScaled(bool d, bool subtract, bool doubled)
    {
        int64_t& D = acc(d);
        const int64_t old = D;
        // Halving is an arithmetic shift, and the bit that drops below bit 8 must be masked off to
        // keep bits 7-0 zero: 0x300 becomes 0x180, then 0x100. Doubling goes through uint64_t so
        // that a sign change just wraps.
        const int64_t scaled = doubled ? int64_t(uint64_t(D) << 1) : (D >> 1) & ~int64_t(0xFF);
        const int64_t s = acc(!d);
        const int64_t r = int64_t(subtract ? uint64_t(scaled) - uint64_t(s) : uint64_t(scaled) + uint64_t(s));
        if (subtract)
        {
            const bool signChanged = (old ^ r) < 0;
            // C and V are bits 0 and 1 of SR, hence the mask 3 when both are rewritten and 1 when
            // V has to survive.
            uint32_t sr = m_regs.sr & ~(doubled ? 3u : 1u);
            sr |= uint32_t(signChanged);
            if (doubled)
                sr |= uint32_t(signChanged) << SR_V;
            m_regs.sr = sr;
        }
        else
        {
            const i128 full = i128(scaled) + s;
            const bool c = (unsigned __int128)uint64_t(scaled) + uint64_t(s) > 0xFFFFFFFFFFFFFFFFull;
            // The doubling overflows when it flips bit 63, for example 0x40 in the top byte
            // becoming 0x80. This is checked apart from the addition because scaled has already
            // wrapped by then.
            const bool v = doubled ? overflows(full) || (old ^ scaled) < 0 : overflows(full) && flag(SR_SM);
            setCV_L(c, v);
        }
        D = r;
        setNZUE(r);
    }

    void DSP::op_Addl(uint32_t op) { alu_addl(dBit3(op)); }
    void DSP::op_Subl(uint32_t op) { alu_addSubScaled(dBit3(op), true, true); }
    void DSP::op_Addr(uint32_t op) { alu_addr(dBit3(op)); }
    void DSP::op_Subr(uint32_t op) { alu_addSubScaled(dBit3(op), true, false); }

    // ABS and NEG leave the most negative value as it is and flag the overflow.
    void DSP::alu_absNeg(bool d, bool negate)
    {
        int64_t& D = acc(d);
        // AccMin has no positive counterpart in 56 bits, and negating it in int64_t would be
        // undefined, so it is caught before the negation. L is set here but not cleared, while V
        // follows each result.
        const bool ovf = D == AccMin;
        if (ovf)
            setFlag(SR_L, true);
        else if (negate || D < 0)
            D = -D;
        setFlag(SR_V, ovf);
        setNZUE(D);
    }

    void DSP::op_Abs(uint32_t op) { alu_abs(dBit3(op)); }

    // ABS with its accumulator fixed.
    template <uint32_t D> void DSP::opCE_Abs(uint32_t)
    {
        // Repeats the ABS path of alu_absNeg with the accumulator known at compile time and the
        // opcode word unused. A change to the value or flag rules there has to be made here too.
        int64_t& r = D ? m_regs.b : m_regs.a;
        const bool ovf = r == AccMin;
        if (ovf)
            setFlag(SR_L, true);
        else if (r < 0)
            r = -r;
        setFlag(SR_V, ovf);
        setNZUE(r);
    }
    void DSP::op_Neg(uint32_t op) { alu_neg(dBit3(op)); }

    void DSP::op_Inc(uint32_t op)
    {
        int64_t& D = acc(op & 1);
        // The largest accumulator value is the one that overflows when a Unit is added, so it must
        // be tested before D changes.
        const bool v = D == int64_t(0x7FFFFFFFFFFFFF00ll);
        D = int64_t(uint64_t(D) + Unit);
        // D already holds the sum here. It is 0 just when the old value was 0xFFFFFFFFFFFFFF00,
        // the one case that carries out.
        setCV_L(D == 0, v);
        setNZUE(D);
    }

    void DSP::op_Dec(uint32_t op)
    {
        int64_t& D = acc(op & 1);
        // Subtracting one Unit borrows from zero alone and overflows from AccMin alone; both tests
        // need the old value.
        const bool c = D == 0;
        const bool v = D == AccMin;
        D = int64_t(uint64_t(D) - Unit);
        setCV_L(c, v);
        setNZUE(D);
    }

    void DSP::op_Clr(uint32_t op) { alu_clr(dBit3(op)); }

    void DSP::alu_clr(bool d)
    {
        acc(d) = 0;
        // The flags of a zero result are constants, so they are written in one step: Z and U set,
        // V, N and E clear. C and L keep their values.
        m_regs.sr = (m_regs.sr & ~((1u << SR_V) | (1u << SR_N) | (1u << SR_E))) | (1u << SR_Z) | (1u << SR_U);
        // N, Z, U and E are now final, so nothing may stay pending, or a later refresh would
        // rebuild flags from an older result.
        m_regs.ccrDirty = 0;
    }

    void DSP::op_Tst(uint32_t op) { alu_tst(dBit3(op)); }

    void DSP::alu_tst(bool d)
    {
        updateDirtyCCR();
        setFlag(SR_V, false);
        setNZUE(acc(d));
    }

    void DSP::op_Tfr(uint32_t op)
    {
        const bool d = dBit3(op);
        alu_tfr(d, readJJJ((op >> 4) & 7, d));
    }

    void DSP::op_Max(uint32_t)
    {
        // A signed comparison. A tie counts as a transfer and clears C; C is set when B was
        // already the larger.
        if (m_regs.a >= m_regs.b)
        {
            m_regs.b = m_regs.a;
            setFlag(SR_C, false);
        }
        else
            setFlag(SR_C, true);
    }

    void DSP::op_Maxm(uint32_t)
    {
        // The magnitudes serve the comparison only, and the copy keeps the sign: with A = -5 and B
        // = 3, B becomes -5. Unsigned negation lets AccMin count as 2^63.
        const uint64_t aa = m_regs.a < 0 ? uint64_t(0) - uint64_t(m_regs.a) : uint64_t(m_regs.a);
        const uint64_t ab = m_regs.b < 0 ? uint64_t(0) - uint64_t(m_regs.b) : uint64_t(m_regs.b);
        if (aa >= ab)
        {
            m_regs.b = m_regs.a;
            setFlag(SR_C, false);
        }
        else
            setFlag(SR_C, true);
    }

    void DSP::op_Tcc_S1D1(uint32_t op)
    {
        // The condition sits in bits 15-12, clear of the source and destination fields in bits
        // 6-3, so op_Tfr can decode the same word unchanged. When the condition fails nothing is
        // written.
        if (decode_cccc((op >> 12) & 15))
            op_Tfr(op);
    }

    void DSP::op_Tcc_S1D1S2D2(uint32_t op)
    {
        if (decode_cccc((op >> 12) & 15))
        {
            op_Tfr(op);
            // Bits 10-8 name the source address register and bits 2-0 the destination, independent
            // of the accumulator transfer.
            m_regs.r[op & 7] = m_regs.r[(op >> 8) & 7];
        }
    }

    void DSP::op_Tcc_S2D2(uint32_t op)
    {
        if (decode_cccc((op >> 12) & 15))
            m_regs.r[op & 7] = m_regs.r[(op >> 8) & 7];
    }

    // ---------------------------------------------------------------- logic

    void DSP::alu_logic24(bool d, uint32_t result)
    {
        int64_t& D = acc(d);
        // Callers may pass bits above 23, as NOT and the left shifts do. The inverse of 0xFFFFFF
        // is 0xFF000000, and without the mask it would miss Z.
        result &= 0xFFFFFF;
        // Replaces the middle word alone; the extension byte and the low word pass through. N and
        // Z below therefore describe 24 bits, not the whole accumulator.
        D = int64_t((uint64_t(D) & ~0x00FFFFFF00000000ull) | (uint64_t(result) << 32));
        uint32_t sr = m_regs.sr & ~((1u << SR_V) | (1u << SR_N) | (1u << SR_Z));
        if (result & 0x800000)
            sr |= 1u << SR_N;
        if (result == 0)
            sr |= 1u << SR_Z;
        m_regs.sr = sr;
        // U and E stay those of the last result, unread as they were
        m_regs.ccrDirty &= ~(1u << SR_N);
    }

    namespace
    {
        inline uint32_t a1of(int64_t v) { return uint32_t(v >> 32) & 0xFFFFFF; }
    }

    void DSP::alu_and(bool d, uint32_t s) { alu_logic24(d, a1of(acc(d)) & s); }
    void DSP::alu_or(bool d, uint32_t s) { alu_logic24(d, a1of(acc(d)) | s); }
    void DSP::alu_eor(bool d, uint32_t s) { alu_logic24(d, a1of(acc(d)) ^ s); }
    void DSP::alu_not(bool d) { alu_logic24(d, ~a1of(acc(d))); }

    void DSP::op_And_SD(uint32_t op) { alu_and(dBit3(op), readJJ((op >> 4) & 3)); }
    // AND with its accumulator (d) and its source (JJ) fixed.
    template <uint32_t D, uint32_t JJ> void DSP::opCE_And_SD(uint32_t) { alu_and(D, readJJ(JJ)); }
    // The immediate is zero-extended, so this AND also clears bits 23-6 of the middle word.
    void DSP::op_And_xx(uint32_t op) { alu_and(dBit3(op), (op >> 8) & 0x3F); }
    void DSP::op_And_xxxx(uint32_t op) { const uint32_t w = consumeExt(); alu_and(dBit3(op), w); }
    void DSP::op_Or_SD(uint32_t op) { alu_or(dBit3(op), readJJ((op >> 4) & 3)); }
    void DSP::op_Or_xx(uint32_t op) { alu_or(dBit3(op), (op >> 8) & 0x3F); }
    void DSP::op_Or_xxxx(uint32_t op) { const uint32_t w = consumeExt(); alu_or(dBit3(op), w); }
    void DSP::op_Eor_SD(uint32_t op) { alu_eor(dBit3(op), readJJ((op >> 4) & 3)); }
    void DSP::op_Eor_xx(uint32_t op) { alu_eor(dBit3(op), (op >> 8) & 0x3F); }
    void DSP::op_Eor_xxxx(uint32_t op) { const uint32_t w = consumeExt(); alu_eor(dBit3(op), w); }
    void DSP::op_Not(uint32_t op) { alu_not(dBit3(op)); }

    void DSP::op_Rol(uint32_t op) { alu_rol(dBit3(op)); }

    void DSP::alu_rol(bool d)
    {
        updateDirtyCCR();
        const uint32_t v = a1of(acc(d));
        const bool c = (v >> 23) & 1;
        // The old C enters at bit 0, so C may be overwritten only after this line; the outgoing
        // bit 23 waits in c. With 0x800001 and C clear the word becomes 0x000002 and C is set.
        alu_logic24(d, (v << 1) | uint32_t(flag(SR_C)));
        setFlag(SR_C, c);
    }

    void DSP::op_Ror(uint32_t op)
    {
        updateDirtyCCR();
        const bool d = dBit3(op);
        const uint32_t v = a1of(acc(d));
        const bool c = v & 1;
        // The mirror of alu_rol: the old C enters at bit 23 and bit 0 leaves into C. 0x000001 with
        // C set becomes 0x800000, and C stays set.
        alu_logic24(d, (v >> 1) | (uint32_t(flag(SR_C)) << 23));
        setFlag(SR_C, c);
    }

    void DSP::op_Andi(uint32_t op)
    {
        const uint32_t imm = (op >> 8) & 0xFF;
        const uint32_t oldSr = m_regs.sr;
        // Bits 1-0 select the byte: 0 is SR bits 15-8, 1 is SR bits 7-0, 2 is OMR bits 7-0 and 3
        // is OMR bits 15-8. The constant ORed into each mask is all ones outside that byte, so the
        // neighbouring bytes survive the AND.
        switch (op & 3)
        {
        // This byte holds the scaling mode bits, on which U and E depend. Pending flags belong to
        // a result made under the old mode, which is why the previous SR is handed over.
        case 0: m_regs.sr &= (imm << 8) | 0xFF00FF; rescaleDirtyCCR(oldSr); break;
        case 1: m_regs.sr &= imm | 0xFFFF00; updateDirtyCCR(); break;
        case 2: m_regs.omr &= imm | 0xFFFF00; break;
        default: m_regs.omr &= (imm << 8) | 0xFF00FF; break;
        }
    }

    void DSP::op_Ori(uint32_t op)
    {
        const uint32_t imm = (op >> 8) & 0xFF;
        const uint32_t oldSr = m_regs.sr;
        switch (op & 3)
        {
        case 0: m_regs.sr |= imm << 8; rescaleDirtyCCR(oldSr); break;
        case 1: m_regs.sr |= imm; updateDirtyCCR(); break;
        case 2: m_regs.omr |= imm; break;
        default: m_regs.omr |= imm << 8; break;
        }
    }

    // ---------------------------------------------------------------- shifts

    void DSP::alu_asl(bool dst, int64_t src, uint32_t n)
    {
        n &= 63;
        const int64_t v = src >> 8; // 56-bit value, sign-extended
        bool c = false, ovf = false;
        int64_t r = 0;
        if (n == 0)
            r = src;
        else
        {
            // C takes the last bit shifted out, bit 56 - n of the 56-bit value: the sign bit for n
            // = 1, bit 0 for n = 56. A count of 0 copies the source and leaves c false.
            c = n <= 56 ? ((v >> (56 - n)) & 1) : false;
            // V is set unless the sign bit and the n bits below it are all equal. For n = 1 and a
            // value with just bit 54 set, top is 1, neither 0 nor -1, so the shift overflows. The
            // clamp keeps the shift count from going negative.
            const int64_t top = v >> (55 - (n > 55 ? 55 : n));
            ovf = !(top == 0 || top == -1);
            r = n + 8 >= 64 ? 0 : int64_t(uint64_t(src) << n);
        }
        // The source came in by value, so the destination may be the same accumulator.
        acc(dst) = r;
        setCV_L(c, ovf);
        setNZUE(r);
    }

    void DSP::alu_asr(bool dst, int64_t src, uint32_t n)
    {
        n &= 63;
        const int64_t v = src >> 8;
        bool c = false;
        int64_t r = src;
        if (n)
        {
            // C takes the last bit shifted out, bit n - 1, so 3 shifted by 1 gives 1 and sets C.
            // Past 56 places just copies of the sign are left to come out.
            c = n <= 56 ? ((v >> (n - 1)) & 1) : (v < 0);
            // Shifting the 56-bit value and realigning it afterwards drops the lost bits cleanly;
            // shifting src itself would push them into bits 7-0.
            r = (v >> (n > 63 ? 63 : n)) << 8;
        }
        acc(dst) = r;
        setFlag(SR_C, c);
        setFlag(SR_V, false);
        setNZUE(r);
    }

    void DSP::op_Asl_D(uint32_t op) { alu_asl(dBit3(op), acc(dBit3(op)), 1); }
    void DSP::op_Asr_D(uint32_t op) { alu_asr(dBit3(op), acc(dBit3(op)), 1); }
    // In the two-operand forms the destination is bit 0 and the source accumulator has a field of
    // its own, so the two may differ.
    void DSP::op_Asl_ii(uint32_t op) { alu_asl(op & 1, acc((op >> 7) & 1), (op >> 1) & 0x3F); }
    void DSP::op_Asr_ii(uint32_t op) { alu_asr(op & 1, acc((op >> 7) & 1), (op >> 1) & 0x3F); }
    void DSP::op_Asl_S1S2D(uint32_t op) { alu_asl(op & 1, acc((op >> 4) & 1), readSSS((op >> 1) & 7) & 0x3F); }
    void DSP::op_Asr_S1S2D(uint32_t op) { alu_asr(op & 1, acc((op >> 4) & 1), readSSS((op >> 1) & 7) & 0x3F); }

    void DSP::alu_lsl(bool d, uint32_t n)
    {
        const uint32_t v = a1of(acc(d));
        bool c = false;
        uint32_t r = v;
        if (n >= 1 && n <= 24)
        {
            // C is the last bit shifted out. 0x123456 shifted by 4 has bit 20 set, so C is set and
            // the word becomes 0x234560 once alu_logic24 has masked it. A count of 0 keeps the
            // word and clears C; above 24 both become 0.
            c = (v >> (24 - n)) & 1;
            r = n == 24 ? 0 : (v << n);
        }
        else if (n > 24)
            r = 0;
        alu_logic24(d, r);
        setFlag(SR_C, c);
    }

    void DSP::alu_lsr(bool d, uint32_t n)
    {
        const uint32_t v = a1of(acc(d));
        bool c = false;
        uint32_t r = v;
        if (n >= 1 && n <= 24)
        {
            // The last bit out is bit n - 1: 0x123456 shifted by 4 gives 0x012345, and bit 3 is 0,
            // so C is clear.
            c = (v >> (n - 1)) & 1;
            r = n == 24 ? 0 : (v >> n);
        }
        else if (n > 24)
            r = 0;
        alu_logic24(d, r);
        setFlag(SR_C, c);
    }

    void DSP::op_Lsl_D(uint32_t op) { alu_lsl(dBit3(op), 1); }
    void DSP::op_Lsr_D(uint32_t op) { alu_lsr(dBit3(op), 1); }
    // An immediate count has five bits (0..31), a register count in the forms below six (0..63),
    // so both can reach the branch for counts above 24.
    void DSP::op_Lsl_ii(uint32_t op) { alu_lsl(op & 1, (op >> 1) & 0x1F); }
    void DSP::op_Lsr_ii(uint32_t op) { alu_lsr(op & 1, (op >> 1) & 0x1F); }
    void DSP::op_Lsl_SD(uint32_t op) { alu_lsl(op & 1, readSSS((op >> 1) & 7) & 0x3F); }
    void DSP::op_Lsr_SD(uint32_t op) { alu_lsr(op & 1, readSSS((op >> 1) & 7) & 0x3F); }

    // ---------------------------------------------------------------- multiply

    int64_t DSP::rounded(int64_t v) const
    {
        // k is half of the lowest bit that survives, and the scaling mode moves that bit: bit 32
        // is kept without scaling, bit 31 with S1, bit 33 with S0. S1 is tested first and wins if
        // both are set.
        const uint32_t sr = m_regs.sr;
        int64_t k;
        if (sr & (1u << SR_S1))
            k = int64_t(1) << 30;
        else if (sr & (1u << SR_S0))
            k = int64_t(1) << 32;
        else
            k = int64_t(1) << 31;
        uint64_t sum = uint64_t(v) + uint64_t(k);
        const uint64_t low = (uint64_t(k) << 1) - 1;
        // With RM clear, ties go to the even neighbour. All-zero low bits after adding k mean the
        // value lay exactly halfway, so the lowest kept bit is cleared. Unscaled, 1.5 in the
        // middle word gives 2, and 2.5 first gives 3, then 2. With RM set, 2.5 stays at 3.
        if (!(sr & (1u << SR_RM)) && (sum & low) == 0)
            sum &= ~(uint64_t(k) << 1);
        sum &= ~low;
        return int64_t(sum);
    }

    namespace
    {
        // Fractional product: the shift of 9 is one place to drop the doubled sign bit and eight
        // to align with the accumulator. 0x400000 squared (0.5 * 0.5) gives 2^53, a middle word of
        // 0x200000 or 0.25. Even -1 * -1 gives just 2^55, so the negation cannot overflow.
        inline int64_t product(uint32_t s1, uint32_t s2, bool negate)
        {
            const int64_t p = int64_t(sext24(s1)) * int64_t(sext24(s2));
            const int64_t r = int64_t(uint64_t(p) << 9);
            return negate ? -r : r;
        }
    }

    // MPY, MPYR, MAC, MACR S1,S2,D: QQQ in bits 6-4, d bit 3, k bit 2,
    // accumulate bit 1, round bit 0.
    void DSP::alu_multiply(uint32_t op)
    {
        uint32_t s2;
        // readQQQ1 returns the first factor and fills in s2 through its second argument.
        const uint32_t s1 = readQQQ1((op >> 4) & 7, s2);
        alu_mpy(dBit3(op), product(s1, s2, (op >> 2) & 1), (op >> 1) & 1, op & 1);
    }
    void DSP::op_Mpy_S1S2D(uint32_t op) { alu_multiply(op); }
    void DSP::op_Mpyr_S1S2D(uint32_t op) { alu_multiply(op); }
    void DSP::op_Mac_S1S2(uint32_t op) { alu_multiply(op); }
    void DSP::op_Macr_S1S2(uint32_t op) { alu_multiply(op); }

    namespace
    {
        // This two-bit code and the one of QQReg name the same four registers in different orders
        // and must not be swapped: code 0 is the low half of x here and the high half of y there.
        // The immediate-word multiplies use this one, the S,#n forms the other.
        uint32_t qqReg(const DspRegs& r, uint32_t qq)
        {
            switch (qq & 3)
            {
            case 0: return uint32_t(r.x) & 0xFFFFFF;
            case 1: return uint32_t(r.y) & 0xFFFFFF;
            case 2: return uint32_t(r.x >> 24) & 0xFFFFFF;
            default: return uint32_t(r.y >> 24) & 0xFFFFFF;
            }
        }
        uint32_t QQReg(const DspRegs& r, uint32_t qq)
        {
            switch (qq & 3)
            {
            case 0: return uint32_t(r.y >> 24) & 0xFFFFFF;
            case 1: return uint32_t(r.x) & 0xFFFFFF;
            case 2: return uint32_t(r.y) & 0xFFFFFF;
            default: return uint32_t(r.x >> 24) & 0xFFFFFF;
            }
        }
    }

    // S,#n forms: the second factor is $800000 shifted right by n, signed for
    // MPY(R) (n = 0 multiplies by -1) and unsigned for MAC(R) (n = 0 adds S).
    void DSP::alu_mulShifted(uint32_t op, bool accumulate, bool round)
    {
        const uint32_t n = (op >> 8) & 0x1F;
        const uint32_t s = QQReg(m_regs, (op >> 4) & 3);
        const uint32_t raw = 0x800000u >> n;
        // For n = 2 the factor is 0x200000, or 0.25. With S = 0x400000 the shifted product is
        // 2^52, a middle word of 0x100000, or 0.125. Signed and unsigned readings differ at n = 0
        // alone, where bit 23 is set.
        const int64_t factor = n >= 24 ? 0 : (accumulate ? int64_t(raw) : int64_t(sext24(raw)));
        const int64_t p = int64_t(uint64_t(int64_t(sext24(s)) * factor) << 9);
        alu_mpy(dBit3(op), (op >> 2) & 1 ? -p : p, accumulate, round);
    }

    void DSP::op_Mpy_SD(uint32_t op) { alu_mulShifted(op, false, false); }
    void DSP::op_Mpyr_SD(uint32_t op) { alu_mulShifted(op, false, true); }
    void DSP::op_Mac_S(uint32_t op) { alu_mulShifted(op, true, false); }
    void DSP::op_Macr_S(uint32_t op) { alu_mulShifted(op, true, true); }

    // MPYI, MPYRI, MACI, MACRI: the immediate in the extension word.
    void DSP::alu_mpyImmediate(uint32_t op, bool accumulate, bool round)
    {
        const uint32_t w = consumeExt();
        // Both factors are signed here, and bit 2 negates the product before it is accumulated or
        // rounded.
        alu_mpy(dBit3(op), product(qqReg(m_regs, (op >> 4) & 3), w, (op >> 2) & 1), accumulate, round);
    }
    void DSP::op_Mpyi(uint32_t op) { alu_mpyImmediate(op, false, false); }
    void DSP::op_Mpyri(uint32_t op) { alu_mpyImmediate(op, false, true); }
    void DSP::op_Maci_xxxx(uint32_t op) { alu_mpyImmediate(op, true, false); }
    void DSP::op_Macri_xxxx(uint32_t op) { alu_mpyImmediate(op, true, true); }

    namespace
    {
        // Like product, but each factor has its own signedness: 0x800000 counts as +2^23 when
        // unsigned and -2^23 when signed. The largest unsigned product stays below 2^57 after the
        // shift, so negating it cannot overflow.
        int64_t mixedProduct(uint32_t s1, uint32_t s2, bool s1Unsigned, bool s2Unsigned, bool negate)
        {
            const i128 a = s1Unsigned ? i128(s1 & 0xFFFFFF) : i128(sext24(s1));
            const i128 b = s2Unsigned ? i128(s2 & 0xFFFFFF) : i128(sext24(s2));
            const int64_t r = int64_t(uint64_t((unsigned __int128)(a * b) << 9));
            return negate ? -r : r;
        }
    }

    // S1 signed (unsigned when uu) times S2 unsigned.
    void DSP::alu_mpysuuu(bool d, uint32_t s1, uint32_t s2, bool negate, bool accumulate, bool uu)
    {
        alu_mpy(d, mixedProduct(s1, s2, uu, true, negate), accumulate, false);
    }

    void DSP::alu_mac(bool d, uint32_t s1, uint32_t s2, bool negate, bool uu) { alu_mpysuuu(d, s1, s2, negate, true, uu); }

    // D shifted right by 24 bits (its sign kept), plus the product.
    void DSP::alu_dmac(bool d, uint32_t s1, uint32_t s2, bool negate, bool s1Unsigned, bool s2Unsigned)
    {
        int64_t& D = acc(d);
        // The shift must come before alu_mpy, which accumulates into the same register. The old
        // middle word moves into the low word, so a middle word of 1 becomes one Unit, and the
        // mask clears what fell below bit 8. This lines up partial products of a multi-word
        // multiplication.
        D = (D >> 24) & ~int64_t(0xFF);
        alu_mpy(d, mixedProduct(s1, s2, s1Unsigned, s2Unsigned, negate), true, false);
    }

    void DSP::op_Mpy_su(uint32_t op)
    {
        uint32_t s2;
        const uint32_t s1 = readQQQQ(op & 15, s2);
        // These encodings put d in bit 5 and the negation in bit 4, not in bits 3 and 2 as
        // alu_multiply expects.
        alu_mpysuuu((op >> 5) & 1, s1, s2, (op >> 4) & 1, false, (op >> 6) & 1);
    }

    void DSP::op_Macsu(uint32_t op)
    {
        uint32_t s2;
        const uint32_t s1 = readQQQQ(op & 15, s2);
        alu_mac((op >> 5) & 1, s1, s2, (op >> 4) & 1, (op >> 6) & 1);
    }

    void DSP::op_Dmac(uint32_t op)
    {
        uint32_t s2;
        const uint32_t s1 = readQQQQ(op & 15, s2);
        const bool uu = (op >> 6) & 1;
        // Bit 6 makes both factors unsigned and overrides bit 8; bit 8 alone makes just S2
        // unsigned; with neither, both are signed.
        const bool su = !uu && ((op >> 8) & 1);
        alu_dmac((op >> 5) & 1, s1, s2, (op >> 4) & 1, uu, uu || su);
    }

    void DSP::alu_rnd(bool d)
    {
        int64_t& D = acc(d);
        D = rounded(D);
        setFlag(SR_V, false);
        setNZUE(D);
    }

    void DSP::op_Rnd(uint32_t op) { alu_rnd(dBit3(op)); }

    // ---------------------------------------------------------------- divide, normalise

    void DSP::op_Div(uint32_t op)
    {
        const bool d = dBit3(op);
        int64_t& D = acc(d);
        const int64_t old = D;
        const uint32_t s = readJJ((op >> 4) & 3);
        // One step of a non-restoring division. D is doubled, and C, the quotient bit of the
        // previous step, enters at the lowest accumulator bit, so repeated steps collect the
        // quotient there.
        int64_t shifted = int64_t((uint64_t(old) << 1) | (flag(SR_C) ? Unit : 0));
        const int64_t s32 = int64_t(uint64_t(int64_t(sext24(s))) << 32);
        // The divisor is added when its sign differs from that of D, else subtracted, which drives
        // the remainder towards zero. With D = 0.25, S = 0.5 and C clear, 0.5 - 0.5 leaves 0 and C
        // becomes 1; the next step goes negative and gives 0.
        if ((old < 0) != bool((s >> 23) & 1))
            shifted = int64_t(uint64_t(shifted) + uint64_t(s32));
        else
            shifted = int64_t(uint64_t(shifted) - uint64_t(s32));
        D = shifted;
        // V reports that the doubling changed the sign of the old D, whatever the addition or
        // subtraction did afterwards.
        const bool v = ((old ^ (old << 1)) < 0);
        setFlag(SR_C, shifted >= 0);
        setFlag(SR_V, v);
        if (v)
            setFlag(SR_L, true);
    }

    void DSP::op_Norm(uint32_t op)
    {
        const bool d = dBit3(op);
        int64_t& D = acc(d);
        const uint32_t rn = (op >> 8) & 7;
        // The exponent in Rn wraps at the address width: counting down from 0 gives 0xFFFF with SC
        // set, else 0xFFFFFF.
        const uint32_t wrap = flag(SR_SC) ? 0xFFFF : 0xFFFFFF;
        // E, U and Z decide the direction below, so they must first be brought up to date with the
        // last result.
        updateDirtyCCR();
        if (flag(SR_E))
        {
            D = (D >> 1) & ~int64_t(0xFF);
            m_regs.r[rn] = (m_regs.r[rn] + 1) & wrap;
            setFlag(SR_V, false);
            setNZUE(D);
        }
        else if (flag(SR_U) && !flag(SR_Z))
        {
            // One place per call. Unscaled, a middle word of 0x100000 needs two calls to reach
            // 0x400000, and Rn drops by 2. If E is clear and the value is normalised or zero,
            // neither branch runs and D, Rn and the flags stay as they are.
            const int64_t old = D;
            D = int64_t(uint64_t(D) << 1);
            m_regs.r[rn] = (m_regs.r[rn] - 1) & wrap;
            const bool v = (old ^ D) < 0;
            setFlag(SR_V, v);
            if (v)
                setFlag(SR_L, true);
            setNZUE(D);
        }
    }

    void DSP::op_Normf(uint32_t op)
    {
        const bool d = op & 1;
        const int32_t s = sext24(readSSS((op >> 1) & 7));
        updateDirtyCCR();
        // The shift helpers overwrite C, which this instruction has to preserve, so it is saved
        // here and put back afterwards.
        const uint32_t c = flag(SR_C);
        if (s < 0)
            alu_asl(d, acc(d), uint32_t(-s) & 63);
        else
            alu_asr(d, acc(d), uint32_t(s) & 63);
        setFlag(SR_C, c);
        if (s >= 0)
            setFlag(SR_V, false);
    }

    void DSP::op_Clb(uint32_t op)
    {
        const int64_t s = acc((op >> 1) & 1);
        int32_t result = 0;
        // Zero is handled apart and gives 0; the loop would count all 56 bits and give -47, as it
        // does for a value of all ones.
        if (s != 0)
        {
            const int64_t v = s >> 8;   // 56-bit value
            const bool sign = v < 0;
            int k = 0;
            for (int bit = 55; bit >= 0 && (((v >> bit) & 1) != 0) == sign; --bit)
                ++k;
            // A normalised value has nine equal leading bits, the extension byte and the sign of
            // the middle word, and gives 0. A middle word of 0x100000 has 11 leading zeros and
            // gives -2; an extension byte of 0x01 has 7 and gives 2.
            result = 9 - k;
        }
        acc(op & 1) = acc24(uint32_t(result) & 0xFFFFFF);
        setFlag(SR_N, result < 0);
        setFlag(SR_Z, result == 0);
        setFlag(SR_V, false);
        // N was written directly, so its pending mark is dropped, or a later refresh would replace
        // it. U and E keep their state.
        m_regs.ccrDirty &= ~(1u << SR_N);
    }

    // ---------------------------------------------------------------- bit fields

    void DSP::alu_insertExtract(Instruction inst, uint32_t op, uint32_t control)
    {
        if (sixteenBit())
        {
            alu_insertExtractSixteen(inst, op, control);
            return;
        }
        // The control word holds the width in bits 17-12 and the offset in bits 5-0, so 0x008004
        // means eight bits from bit 4.
        const uint32_t width = (control >> 12) & 0x3F;
        const uint32_t offset = control & 0x3F;
        const bool d = op & 1;
        int64_t r;
        if (inst == Insert_S1S2 || inst == Insert_CoS2)
        {
            const uint32_t data = insertSource(op);
            uint64_t v = uint64_t(acc(d)) >> 8; // 56 bits
            // An empty field, or one starting above bit 55, leaves the accumulator value
            // unchanged, though the flags are still set from it.
            if (width != 0 && offset < 56)
            {
                const uint64_t fieldMask = (width >= 64 ? ~0ull : ((1ull << width) - 1)) << offset;
                // The source supplies 24 bits at most, so a wider field is filled with zeros above
                // them. With width 8, offset 4 and data 0xAB, the mask is 0xFF0 and the bits
                // inserted are 0xAB0. Anything past bit 55 is lost in the final shift by 8.
                const uint64_t dataBits = (uint64_t(data) & (width >= 24 ? 0xFFFFFFull : ((1ull << width) - 1))) << offset;
                v = (v & ~fieldMask) | (dataBits & fieldMask);
            }
            r = int64_t(v << 8);
        }
        else
        {
            const bool s = (op >> 4) & 1;
            const uint64_t src = (uint64_t(acc(s)) >> 8) & 0xFFFFFFFFFFFFFFull;
            // Width 0 must be excluded here, since the sign test below shifts by width - 1.
            if (width == 0 || width > 56 || offset > 55)
                r = 0;
            else
            {
                // src is zero above bit 55, so a field that runs past the top reads zeros there.
                uint64_t field = (src >> offset) & ((1ull << width) - 1);
                // The signed forms copy the field's top bit upwards: a four-bit field of 0xA
                // becomes -6, while the unsigned forms keep 10.
                if ((inst == Extract_S1S2 || inst == Extract_CoS2) && ((field >> (width - 1)) & 1))
                    field |= ~((1ull << width) - 1);
                r = int64_t(field << 8);
            }
        }
        acc(d) = r;
        setFlag(SR_C, false);
        setFlag(SR_V, false);
        setNZUE(r);
    }

    uint32_t DSP::insertSource(uint32_t op)
    {
        // codes 2 and 3 read A0 and B0, the others the register SSS names
        switch ((op >> 4) & 7)
        {
        case 2: return uint32_t(m_regs.a >> 8) & 0xFFFFFF;
        case 3: return uint32_t(m_regs.b >> 8) & 0xFFFFFF;
        default: return readSSS((op >> 4) & 7);
        }
    }

    void DSP::alu_insertExtractSixteen(Instruction inst, uint32_t op, uint32_t control)
    {
        // A register's control word holds the width in bits 21-16 and the
        // offset in bits 13-8, an immediate one in bits 13-8 and 5-0.
        const bool immediate = inst == Extract_CoS2 || inst == Extractu_CoS2 || inst == Insert_CoS2;
        const uint32_t width = (control >> (immediate ? 8 : 16)) & 0x3F;
        const uint32_t offset = (control >> (immediate ? 0 : 8)) & 0x3F;
        const bool d = op & 1;
        // The 40-bit view of an accumulator: A2 and A1 bits 23-8 over A0
        // bits 23-8 (sign-extended from bit 39 here).
        auto view = [](int64_t a) { return ((a >> 40) * 65536) | ((a >> 16) & 0xFFFF); };
        constexpr uint64_t mask40 = (1ull << 40) - 1;
        uint64_t v;
        if (inst == Insert_S1S2 || inst == Insert_CoS2)
        {
            const uint32_t data = regToBus16(insertSource(op));
            // The width is taken modulo 32 and then capped at the 16 bits the source supplies.
            const uint32_t w = (width & 31) < 16 ? width & 31 : 16;
            v = uint64_t(view(acc(d))) & mask40;
            if (w != 0 && offset >= 16)
            {
                // Insert offsets count from 16: an offset of 24 with width 8 fills bits 15-8 of
                // the 40-bit view. Below 16 nothing is inserted.
                const uint32_t at = offset - 16;
                const uint64_t fieldMask = (((1ull << w) - 1) << at) & mask40;
                v = (v & ~fieldMask) | ((uint64_t(data) << at) & fieldMask);
            }
        }
        else
        {
            const int64_t src = view(acc((op >> 4) & 1));
            if (width == 0 || offset > 39)
                v = 0;
            else
            {
                // src is sign-extended, so a field that runs past bit 39 picks up copies of the
                // sign, where the 24-bit path reads zeros.
                const uint64_t shifted = uint64_t(src >> offset);
                const uint64_t low = width >= 64 ? ~0ull : (1ull << width) - 1;
                v = shifted & low;
                if ((inst == Extract_S1S2 || inst == Extract_CoS2) && width < 64 && ((v >> (width - 1)) & 1))
                    v |= ~low;
                v &= mask40;
            }
        }
        // stored back through the view, A1 and A0 bits 7-0 clear
        const int64_t r = (int64_t(v << 24) >> 24 >> 16) * (int64_t(1) << 40) | int64_t((v & 0xFFFF) << 16);
        // For v = 0x123456789A the stored value is 0x12345600789A0000: extension byte 0x12, middle
        // word 0x345600 and low word 0x789A00.
        acc(d) = r;
        setFlag(SR_C, false);
        setFlag(SR_V, false);
        setNZUE(r);
    }

    void DSP::op_Extract_S1S2(uint32_t op) { alu_insertExtract(Extract_S1S2, op, readSSS((op >> 1) & 7)); }
    void DSP::op_Extract_CoS2(uint32_t op) { alu_insertExtract(Extract_CoS2, op, consumeExt()); }
    void DSP::op_Extractu_S1S2(uint32_t op) { alu_insertExtract(Extractu_S1S2, op, readSSS((op >> 1) & 7)); }
    void DSP::op_Extractu_CoS2(uint32_t op) { alu_insertExtract(Extractu_CoS2, op, consumeExt()); }
    void DSP::op_Insert_S1S2(uint32_t op) { alu_insertExtract(Insert_S1S2, op, readSSS((op >> 1) & 7)); }
    void DSP::op_Insert_CoS2(uint32_t op) { alu_insertExtract(Insert_CoS2, op, consumeExt()); }

    void DSP::op_Merge(uint32_t op)
    {
        const bool d = op & 1;
        const uint32_t s = readSSS((op >> 1) & 7);
        const uint32_t d1 = a1of(acc(d));
        int64_t& D = acc(d);
        updateDirtyCCR();
        if (sixteenBit())
        {
            // S bits 15-8 over D1 bits 15-8, in D1 bits 23-8; D1 and D0
            // bits 7-0 clear
            const uint32_t r = ((s & 0xFF00) << 8) | (d1 & 0xFF00);
            D = int64_t((uint64_t(D) & ~0x00FFFFFF0000FF00ull) | (uint64_t(r) << 32));
            setFlag(SR_N, (r >> 23) & 1);
            setFlag(SR_Z, r == 0);
            setFlag(SR_V, false);
            return;
        }
        // The low 12 bits of S go above the low 12 bits of the old middle word: 0x000ABC merged
        // into 0x123456 gives 0xABC456. The extension byte and the low word are kept, and N and Z
        // describe the 24-bit result.
        const uint32_t r = ((s & 0xFFF) << 12) | (d1 & 0xFFF);
        D = int64_t((uint64_t(D) & ~0x00FFFFFF00000000ull) | (uint64_t(r) << 32));
        setFlag(SR_N, (r >> 23) & 1);
        setFlag(SR_Z, r == 0);
        setFlag(SR_V, false);
    }

    void DSP::op_Vsl(uint32_t) { errNotImplemented("VSL"); }

    namespace
    {
        template <size_t... N>
        constexpr std::array<Permutation, sizeof...(N)> absPermutations(std::index_sequence<N...>)
        {
            // Expands to one entry per accumulator, pairing the handler instance with the field
            // value it was built for. The two must agree, because opCE_Abs does not look at the
            // opcode.
            return {Permutation{Abs, &DSP::opCE_Abs<N>, 1, {{{Field_d, N}}}}...};
        }

        // index = d + 2 * JJ
        template <size_t... N>
        constexpr std::array<Permutation, sizeof...(N)> andPermutations(std::index_sequence<N...>)
        {
            // Bit 0 of N is d and the bits above it are JJ, so entry 5 stands for d = 1, JJ = 2.
            // Handler and field values are both derived from N, which keeps them in step.
            return {Permutation{And_SD, &DSP::opCE_And_SD<N & 1, (N >> 1)>, 2, {{{Field_d, N & 1}, {Field_JJ, N >> 1}}}}...};
        }
    }

    // constinit makes the compiler reject the tables unless they are built at compile time, so
    // they are ready before any dynamic initialiser runs. The sequence lengths must match the
    // array sizes: 2 values of d here, 2 * 4 for d and JJ below.
    constinit const std::array<Permutation, 2> g_permutationsAbs = absPermutations(std::make_index_sequence<2>());
    constinit const std::array<Permutation, 8> g_permutationsAnd_SD = andPermutations(std::make_index_sequence<8>());
}
