// Decoding of the data ALU instructions for the compiler.
#include "dsp56300/jit/jit_plan.h"

namespace dsp56k::jit
{
    namespace
    {
        // NORM, NORMF, CLB, MERGE, EXTRACT, EXTRACTU and INSERT: no parallel move.
        Planned planFieldAlu(uint32_t word, uint32_t ext, Instruction alu, Instruction move, Plan& p)
        {
            // Each case refuses a parallel move before it writes to p. An instruction of another
            // kind returns OtherGroup with p untouched, so planDataAlu can offer it to the next
            // helper, while a No ends that search at once.
            switch (alu)
            {
            case Norm:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.alu = Plan::Norm;
                // The destination is not decoded in this case: p.d stays as it was on entry.
                p.n = (word >> 8) & 7;
                return Planned::Yes;
            case Normf:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.alu = Plan::Normf;
                p.d = word & 1;
                p.sss = (word >> 1) & 7;
                // Register codes 0 and 1 do not pass. The plan is already partly filled by this
                // point, so its contents mean something only when the answer is Yes.
                return planned(p.sss >= 2);
            case Clb:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.alu = Plan::Clb;
                p.d = word & 1;
                // Bit 1 names the source accumulator and bit 0 the destination; the plan keeps
                // just whether they differ. Low bits 10 give d = 0 with fromOther true, low bits
                // 11 give d = 1 with fromOther false.
                p.fromOther = bool((word >> 1) & 1) != p.d;
                return Planned::Yes;
            case Merge:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.alu = Plan::Merge;
                p.d = word & 1;
                p.sss = (word >> 1) & 7;
                return planned(p.sss >= 2);
            case Extract_S1S2: case Extractu_S1S2: case Insert_S1S2:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.alu = alu == Insert_S1S2 ? Plan::Insert : Plan::Extract;
                p.signedField = alu == Extract_S1S2;
                p.fieldInRegister = true;
                p.d = word & 1;
                p.fromOther = bool((word >> 4) & 1) != p.d;
                // Bit 4 is read twice, alone as the source accumulator behind fromOther and as the
                // low bit of qqq. INSERT is the one form whose qqq is tested below, so an extract
                // with qqq 0 or 1 still passes.
                p.qqq = (word >> 4) & 7;
                p.sss = (word >> 1) & 7;
                return planned(p.sss >= 2 && (alu != Insert_S1S2 || p.qqq >= 2));
            case Extract_CoS2: case Extractu_CoS2: case Insert_CoS2:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.alu = alu == Insert_CoS2 ? Plan::Insert : Plan::Extract;
                p.signedField = alu == Extract_CoS2;
                p.d = word & 1;
                p.fromOther = bool((word >> 4) & 1) != p.d;
                p.qqq = (word >> 4) & 7;
                // The extension word holds the width in bits 12 to 17 and the offset in bits 0 to
                // 5: $008010 gives width 8 and offset 16. p.control keeps all 24 bits as well.
                // fieldInRegister is not set here, which tells this form from the register form
                // above.
                p.width = (ext >> 12) & 0x3F;
                p.offset = ext & 0x3F;
                p.control = ext & 0xFFFFFF;
                return planned(alu != Insert_CoS2 || p.qqq >= 2);
            default:
                return Planned::OtherGroup;
            }
        }

        // MPY, MPYR, MAC and MACR in all their forms, and DMAC.
        Planned planMultiplyAlu(uint32_t word, uint32_t ext, Instruction alu, Plan& p)
        {
            // The parallel move is not passed in, so it cannot cause a refusal here: the listed
            // forms all answer Yes and the rest OtherGroup.
            switch (alu)
            {
            case Mpy_S1S2D: case Mpyr_S1S2D: case Mac_S1S2: case Macr_S1S2:
                p.alu = Plan::Mul;
                // This form hands over its factor pair as the single code qqq and leaves p.factors
                // alone. The cases below set p.factors and give the factors separately, in f1 and
                // f2 or in f1 and immValue.
                p.qqq = (word >> 4) & 7;
                p.negate = (word >> 2) & 1;
                p.accumulate = alu == Mac_S1S2 || alu == Macr_S1S2;
                p.round = alu == Mpyr_S1S2D || alu == Macr_S1S2;
                return Planned::Yes;
            case Mpy_SD: case Mpyr_SD: case Mac_S: case Macr_S:
            {
                // S times $800000 shifted right by n: signed for MPY, unsigned for MAC
                static constexpr uint8_t QQ[4] = {3, 0, 1, 2};  // y1 x0 y0 x1
                const uint32_t n = (word >> 8) & 0x1F;
                const uint32_t raw = 0x800000u >> n;
                p.alu = Plan::Mul;
                p.factors = p.f2Immediate = true;
                // The field is not in the numbering that f1 uses, so it goes through the table:
                // field 0 becomes 3 and field 3 becomes 2.
                p.f1 = QQ[(word >> 4) & 3];
                p.negate = (word >> 2) & 1;
                p.accumulate = alu == Mac_S || alu == Macr_S;
                p.round = alu == Mpyr_SD || alu == Macr_S;
                // The sign matters just for n = 0, where raw is $800000: MPY gets -$800000 and MAC
                // +$800000. For n = 1 both get $400000. From n = 24 on the bit has been shifted
                // out and the factor is 0.
                p.immValue = n >= 24 ? 0 : p.accumulate ? int64_t(raw) : int64_t(int32_t(raw << 8) >> 8);
                return Planned::Yes;
            }
            case Mpyi: case Mpyri: case Maci_xxxx: case Macri_xxxx:
                p.alu = Plan::Mul;
                p.factors = p.f2Immediate = true;
                // Here the field is already in the numbering of f1 and needs no table.
                p.f1 = (word >> 4) & 3;
                p.negate = (word >> 2) & 1;
                p.accumulate = alu == Maci_xxxx || alu == Macri_xxxx;
                p.round = alu == Mpyri || alu == Macri_xxxx;
                // The 24-bit constant is sign extended for MPYI and MACI alike, by moving its bit
                // 23 to bit 31 and back: $FFFFFF becomes -1.
                p.immValue = int32_t((ext & 0xFFFFFF) << 8) >> 8;
                return Planned::Yes;
            case Mpy_su: case Macsu: case Dmac:
            {
                static constexpr uint8_t s1of[16] = {0, 1, 2, 3, 0, 1, 2, 3, 2, 3, 0, 1, 3, 0, 1, 2};
                static constexpr uint8_t s2of[16] = {0, 1, 0, 1, 3, 0, 1, 2, 2, 3, 2, 3, 0, 1, 2, 3};
                const bool uu = (word >> 6) & 1;
                p.alu = Plan::Mul;
                p.factors = true;
                // Both tables are read with the same four bits, so their entries must be kept in
                // step. Index 4, for example, gives f1 = 0 and f2 = 3.
                p.f1 = s1of[word & 15];
                p.f2 = s2of[word & 15];
                p.negate = (word >> 4) & 1;
                p.d = (word >> 5) & 1;
                p.accumulate = alu != Mpy_su;
                p.dmac = alu == Dmac;
                p.f1Unsigned = uu;
                // For MPY and MAC the second factor is unsigned in any case and uu decides the
                // first. DMAC has three combinations: uu set makes both unsigned, bit 8 alone
                // makes the second unsigned, and neither leaves both signed.
                p.f2Unsigned = alu == Dmac ? uu || ((word >> 8) & 1) : true;
                return Planned::Yes;
            }
            default:
                return Planned::OtherGroup;
            }
        }

        // The arithmetic and logical shifts and the rotations.
        Planned planShiftAlu(uint32_t word, Instruction alu, Plan& p)
        {
            // The shift count comes from the instruction word, from a register (shiftFromReg) or,
            // in the short forms with D alone, from neither: those write just p.alu and keep the
            // p.d and p.shift found on entry.
            switch (alu)
            {
            case Asl_ii: case Asr_ii:
                p.alu = alu == Asl_ii ? Plan::Asl : Plan::Asr;
                p.d = word & 1;
                // The source accumulator is in bit 7 because bits 1 to 6 hold the count. A low
                // byte of $90 gives d = 0, fromOther true and a shift of 8.
                p.fromOther = bool((word >> 7) & 1) != p.d;
                p.shift = (word >> 1) & 0x3F;
                return Planned::Yes;
            case Asl_D: p.alu = Plan::Asl; return Planned::Yes;
            case Asr_D: p.alu = Plan::Asr; return Planned::Yes;
            case Lsl_D: p.alu = Plan::Lsl; return Planned::Yes;
            case Lsr_D: p.alu = Plan::Lsr; return Planned::Yes;
            case Lsl_ii: case Lsr_ii:
                p.alu = alu == Lsl_ii ? Plan::Lsl : Plan::Lsr;
                p.d = word & 1;
                // The count has five bits here, 0 to 31, against six for ASL and ASR, and there is
                // no separate source accumulator to decode.
                p.shift = (word >> 1) & 0x1F;
                return Planned::Yes;
            case Lsl_SD: case Lsr_SD:
                p.alu = alu == Lsl_SD ? Plan::Lsl : Plan::Lsr;
                p.d = word & 1;
                p.shiftFromReg = true;
                p.sss = (word >> 1) & 7;
                return planned(p.sss >= 2);
            case Asl_S1S2D: case Asr_S1S2D:
                p.alu = alu == Asl_S1S2D ? Plan::Asl : Plan::Asr;
                p.d = word & 1;
                // With the count in a register, bits 1 to 3 hold its code and the source
                // accumulator moves down to bit 4.
                p.fromOther = bool((word >> 4) & 1) != p.d;
                p.shiftFromReg = true;
                p.sss = (word >> 1) & 7;
                return planned(p.sss >= 2);
            case Rol: p.alu = Plan::Rol; return Planned::Yes;
            case Ror: p.alu = Plan::Ror; return Planned::Yes;
            default:
                return Planned::OtherGroup;
            }
        }
    }

    // The three helpers are asked in turn and the first answer other than OtherGroup is final;
    // what none of them knows falls through to the switch. Many cases, such as Add_SD, do not
    // write p.d, so the destination is whatever the caller has put there. A final OtherGroup
    // leaves p unwritten.
    Planned planDataAlu(uint32_t word, uint32_t ext, Instruction alu, Instruction move, Plan& p)
    {
        Planned group = planFieldAlu(word, ext, alu, move, p);
        if (group == Planned::OtherGroup)
            group = planMultiplyAlu(word, ext, alu, p);
        if (group == Planned::OtherGroup)
            group = planShiftAlu(word, alu, p);
        if (group != Planned::OtherGroup)
            return group;
        switch (alu)
        {
        case Cmpu_S1S2:
        {
            // the other accumulator, or X0, Y0, X1, Y1 into the middle word
            const uint32_t ggg = (word >> 1) & 7;
            p.alu = Plan::Cmpu;
            p.d = word & 1;
            // Codes 0 to 3 all fold into 0, the other accumulator, and 4 to 7 are kept: ggg = 5
            // gives jjj = 5.
            p.jjj = ggg < 4 ? 0 : ggg;
            return Planned::Yes;
        }
        case Add_SD: p.alu = Plan::Add; p.jjj = (word >> 4) & 7; return Planned::Yes;
        case Sub_SD: p.alu = Plan::Sub; p.jjj = (word >> 4) & 7; return Planned::Yes;
        case Cmp_S1S2: p.alu = Plan::Cmp; p.jjj = (word >> 4) & 7; return Planned::Yes;
        case Tfr: p.alu = Plan::Tfr; p.jjj = (word >> 4) & 7; return Planned::Yes;
        case Add_xx: case Sub_xx: case Cmp_xxS2:
        case Add_xxxx: case Sub_xxxx: case Cmp_xxxxS2:
        {
            const bool longForm = alu == Add_xxxx || alu == Sub_xxxx || alu == Cmp_xxxxS2;
            p.alu = alu == Add_xx || alu == Add_xxxx ? Plan::Add : alu == Sub_xx || alu == Sub_xxxx ? Plan::Sub : Plan::Cmp;
            p.immediate = true;
            // The accumulator is held eight bits up, so its middle word starts at bit 32. A long
            // $000001 and a short 1 both become 1 << 32. The long form is sign extended, $800000
            // giving a negative value, while the short form is 0 to 63.
            p.immValue = longForm ? int64_t(int32_t((ext & 0xFFFFFF) << 8)) << 24 : int64_t((word >> 8) & 0x3F) << 32;
            return Planned::Yes;
        }
        // The logical operations take two bits of source code, so jjj is 0 to 3 here and not 0 to
        // 7 as for ADD.
        case And_SD: p.alu = Plan::And; p.jjj = (word >> 4) & 3; return Planned::Yes;
        case Or_SD: p.alu = Plan::Or; p.jjj = (word >> 4) & 3; return Planned::Yes;
        case Eor_SD: p.alu = Plan::Eor; p.jjj = (word >> 4) & 3; return Planned::Yes;
        case And_xx: case Or_xx: case Eor_xx: case And_xxxx: case Or_xxxx: case Eor_xxxx:
        {
            const bool longForm = alu == And_xxxx || alu == Or_xxxx || alu == Eor_xxxx;
            p.alu = alu == And_xx || alu == And_xxxx ? Plan::And : alu == Or_xx || alu == Or_xxxx ? Plan::Or : Plan::Eor;
            p.immediate = true;
            // Unlike the arithmetic immediates, this one stays right aligned and is not sign
            // extended.
            p.immValue = longForm ? (ext & 0xFFFFFF) : ((word >> 8) & 0x3F);
            return Planned::Yes;
        }
        case Tst: p.alu = Plan::Tst; return Planned::Yes;
        case ADC: case Sbc:
            p.alu = alu == ADC ? Plan::Add : Plan::Sub;
            p.carry = true;
            // Bit 4 chooses between codes 2 and 3 of the numbering that ADD and SUB use, since the
            // plan is one of theirs with carry added.
            p.jjj = 2 + ((word >> 4) & 1);
            return Planned::Yes;
        case Cmpm_S1S2: p.alu = Plan::Cmpm; p.jjj = (word >> 4) & 7; return Planned::Yes;
        case Addl: case Subl: case Addr: case Subr:
            p.alu = Plan::Scaled;
            // Two flags tell the four apart: ADDL is doubled, SUBR subtracts, SUBL does both and
            // ADDR neither.
            p.subtract = alu == Subl || alu == Subr;
            p.doubled = alu == Addl || alu == Subl;
            return Planned::Yes;
        case Max: case Maxm:
            p.alu = alu == Max ? Plan::Max : Plan::Maxm;
            // The destination is fixed for these two, so it overrides any p.d from the caller.
            p.d = true;
            return Planned::Yes;
        case Div: p.alu = Plan::Div; p.jjj = (word >> 4) & 3; return Planned::Yes;
        case Abs: p.alu = Plan::Abs; return Planned::Yes;
        case Rnd: p.alu = Plan::Rnd; p.round = true; return Planned::Yes;
        case Tcc_S1D1: case Tcc_S1D1S2D2: case Tcc_S2D2:
            p.alu = Plan::Tcc;
            p.cc = (word >> 12) & 15;
            p.jjj = (word >> 4) & 7;
            // The accumulator pair and the address register pair can move separately or together.
            // rSrc and rDst are filled in every form, so tccR has to be tested before they are
            // used.
            p.tccAcc = alu != Tcc_S2D2;
            p.tccR = alu != Tcc_S1D1;
            p.rSrc = (word >> 8) & 7;
            p.rDst = word & 7;
            return Planned::Yes;
        case Neg: p.alu = Plan::Neg; return Planned::Yes;
        case Inc: case Dec:
            // one unit of the lowest bit: the flags of ADD and SUB give
            // the carry at zero and the overflow at the extremes
            p.alu = alu == Inc ? Plan::Add : Plan::Sub;
            p.d = word & 1;
            p.immediate = true;
            // Bit 8 is the accumulator's lowest bit in the same scaling as the ADD immediates
            // above.
            p.immValue = 0x100;
            return Planned::Yes;
        case Clr: p.alu = Plan::Clr; return Planned::Yes;
        case Not: p.alu = Plan::Not; return Planned::Yes;
        case Andi: case Ori:
            if (move != InvalidInstruction)
                return Planned::No;
            p.alu = alu == Andi ? Plan::AndControl : Plan::OrControl;
            // Two bits choose the control register and the byte above them is the mask. BTST of
            // immediate data, in planBitInstruction, builds this same kind of plan with qqq = 1
            // for CCR.
            p.qqq = word & 3;
            p.immValue = (word >> 8) & 0xFF;
            return Planned::Yes;
        default:
            return Planned::OtherGroup;
        }
    }
}
