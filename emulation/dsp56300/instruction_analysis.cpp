/*
 * Works out from a decoded instruction and its opcode word which registers it reads and writes,
 * where it branches and which memory address it uses. Operand fields are turned into Register
 * values, and convert() breaks those into the bits of a RegisterMask, so that overlapping names
 * such as A and A1 can be compared. getRegisters() first adds what the opcode's flags and
 * addressing modes imply, then takes the operands from a table of field rules or, for instructions
 * without a rule, from a switch. The Opcodes members decode a word into up to two instructions and
 * combine or choose between their results.
 */
#include "dsp56300/instruction_analysis.h"

#include <array>
#include <vector>

namespace dsp56k
{
    namespace
    {
        using R = Register;

        // The accumulator that d does not name: a set bit means B, so the other one is A.
        R otherAccumulator(uint32_t d) { return d ? R::A : R::B; }

        R accumulator(uint32_t d) { return d ? R::B : R::A; }

        // Only for registers with a bit of their own. Composite ones such as A or SR must go
        // through convert().
        constexpr RegisterMask bit(R r) { return RegisterMask(uint64_t(1) << uint32_t(r)); }

        // These count in LC alone, so general() must tell them from loops that also use LA.
        bool isRep(Instruction i) { return i == Rep_ea || i == Rep_aa || i == Rep_xxx || i == Rep_S; }

        // Registers an effective-address mode touches: mode m (MMM, or MM used
        // like the first four MMM modes) with address register n.
        void eaRegisters(RegisterMask& written, RegisterMask& read, uint32_t m, uint32_t n)
        {
            // Mn and Nn always carry the same number as Rn, so one index gives all three.
            const R r = R::R0 + int32_t(n);
            const R nn = R::N0 + int32_t(n);
            const R mm = R::M0 + int32_t(n);
            // Octal 60 and 64 take their operand from the extension word, so no address register
            // is involved.
            if (m == 6 && (n == 0 || n == 4))
                return; // absolute address or immediate
            read |= bit(r);
            // Modes 0 and 1 step Rn by Nn afterwards, and mode 5 adds Nn to form the address.
            if (m == 0 || m == 1 || m == 5)
                read |= bit(nn);
            // Modes 4 and 5 leave Rn unchanged. The others update it, and the modifier decides how
            // that update wraps. For (R2)+, m = 3 and n = 2, this gives R2 and M2 read and R2
            // written.
            if (m != 4 && m != 5)
            {
                written |= bit(r);
                read |= bit(mm);
            }
            // The indexed address is also computed under the modifier, though Rn keeps its value:
            // (R2+N2) reads R2, N2 and M2 and writes none of them.
            if (m == 5)
                read |= bit(mm);
        }
    }

    // The general register code. Shorter fields use the same table and reach only its first
    // entries: four bits stop at B, five bits at N7. Codes without a register give Invalid.
    Register getRegisterDDDDDD(uint32_t code)
    {
        static constexpr R low[16] = {R::X0, R::X1, R::Y0, R::Y1, R::X0, R::X1, R::Y0, R::Y1,
                                      R::A0, R::B0, R::A2, R::B2, R::A1, R::B1, R::A,  R::B};
        if (code < 16)
            return low[code];
        // The ranges below rely on R0 to R7, N0 to N7 and M0 to M7 being consecutive in Register.
        // Code 19 gives R3, 29 gives N5 and 34 gives M2.
        if (code < 24)
            return R::R0 + int32_t(code - 16);
        if (code < 32)
            return R::N0 + int32_t(code - 24);
        if (code < 40)
            return R::M0 + int32_t(code - 32);
        switch (code)
        {
        case 42: return R::EP;
        case 48: return R::VBA;
        case 49: return R::SC;
        case 56: return R::SZ;
        case 57: return R::SR;
        case 58: return R::OMR;
        case 59: return R::SP;
        case 60: return R::SSH;
        case 61: return R::SSL;
        case 62: return R::LA;
        case 63: return R::LC;
        default: return R::Invalid;
        }
    }

    // The control registers, numbered like codes 32 to 63 of getRegisterDDDDDD() less 32: SR is 25
    // here and 57 there.
    Register getRegister_ddddd_pcr(uint32_t code)
    {
        if (code < 8)
            return R::M0 + int32_t(code);
        switch (code)
        {
        case 10: return R::EP;
        case 16: return R::VBA;
        case 17: return R::SC;
        case 24: return R::SZ;
        case 25: return R::SR;
        case 26: return R::OMR;
        case 27: return R::SP;
        case 28: return R::SSH;
        case 29: return R::SSL;
        case 30: return R::LA;
        case 31: return R::LC;
        default: return R::Invalid;
        }
    }

    // Source operand of two-operand arithmetic. Codes 0 and 1 stand for the accumulator that is
    // not the destination d, so the result depends on both arguments: code 1 with d = 1 is A, and
    // with d = 0 it is B.
    Register getRegister_JJJ(uint32_t code, uint32_t d)
    {
        static constexpr R regs[8] = {R::Invalid, R::Invalid, R::X, R::Y, R::X0, R::Y0, R::X1, R::Y1};
        if (code < 2)
            return otherAccumulator(d);
        return code < 8 ? regs[code] : R::Invalid;
    }

    // Differs from getRegister_sss() only in codes 2 and 3, which are the low accumulator words A0
    // and B0 here and the middle words A1 and B1 there.
    Register getRegister_qqq(uint32_t code)
    {
        static constexpr R regs[8] = {R::Invalid, R::Invalid, R::A0, R::B0, R::X0, R::Y0, R::X1, R::Y1};
        return code < 8 ? regs[code] : R::Invalid;
    }

    Register getRegister_RRR(uint32_t code) { return code < 8 ? R::R0 + int32_t(code) : R::Invalid; }

    Register getRegister_sss(uint32_t code)
    {
        static constexpr R regs[8] = {R::Invalid, R::Invalid, R::A1, R::B1, R::X0, R::Y0, R::X1, R::Y1};
        return code < 8 ? regs[code] : R::Invalid;
    }

    // Breaks a register into the parts that have mask bits. Two names for overlapping storage then
    // share bits: an instruction writing CCR is seen to affect one reading SR, because SR contains
    // the CCR bit. Values outside the enumeration give an empty mask.
    RegisterMask convert(Register r)
    {
        const int32_t n = int32_t(r);
        if (n < 0 || n >= int32_t(R::Count))
            return RegisterMask::None;
        // Relies on the order of Register: everything up to COM has its own bit, everything after
        // it is composite.
        if (r <= R::COM)
            return bit(r);
        switch (r)
        {
        case R::A: return bit(R::A0) | bit(R::A1) | bit(R::A2);
        case R::B: return bit(R::B0) | bit(R::B1) | bit(R::B2);
        case R::A10: return bit(R::A0) | bit(R::A1);
        case R::B10: return bit(R::B0) | bit(R::B1);
        case R::AB:
        case R::BA: return convert(R::A) | convert(R::B);
        case R::X: return bit(R::X0) | bit(R::X1);
        case R::Y: return bit(R::Y0) | bit(R::Y1);
        case R::SR: return bit(R::EMR) | bit(R::MR) | bit(R::CCR);
        case R::OMR: return bit(R::EOM) | bit(R::COM);
        default: break;
        }
        // multiplier operand pairs, in the order X0X0 .. Y1X1
        static constexpr R pairs[16][2] = {
            {R::X0, R::X0}, {R::X0, R::X1}, {R::X1, R::X0}, {R::X1, R::X1}, {R::Y0, R::Y0}, {R::Y0, R::Y1},
            {R::Y1, R::Y0}, {R::Y1, R::Y1}, {R::X0, R::Y0}, {R::X0, R::Y1}, {R::X1, R::Y0}, {R::X1, R::Y1},
            {R::Y0, R::X0}, {R::Y0, R::X1}, {R::Y1, R::X0}, {R::Y1, R::X1}};
        // Whatever the switch did not handle is taken for an operand pair, so a new composite
        // register needs a case above. Y0X1 is at index 13 and gives the bits of Y0 and X1; X0X0
        // gives a single bit.
        const auto& p = pairs[n - int32_t(R::X0X0)];
        return bit(p[0]) | bit(p[1]);
    }

    // Joins an operand split over two places in the word, with a as the upper bits. With dd = 1
    // and a three-bit ddd = 3 the result is (1 << 3) | 3 = 11.
    uint32_t getFieldValue(Instruction inst, Field a, Field b, uint32_t word)
    {
        return (getFieldValue(inst, a, word) << getFieldInfo(inst, b).length) | getFieldValue(inst, b, word);
    }

    // Register named by one operand field. The same field letter can mean different things in
    // different instructions, so some cases also look at inst or at a second field. Invalid means
    // that the instruction lacks the field or that its value names no register.
    Register getRegister(Instruction inst, Field field, uint32_t word)
    {
        if (inst < 0 || inst >= InstructionCount || !hasField(inst, field))
            return R::Invalid;
        const uint32_t v = getFieldValue(inst, field, word);
        // Needed by the codes that mean the other accumulator. An instruction without a d bit
        // counts as having A as destination.
        auto dField = [&] { return hasField(inst, Field_d) ? getFieldValue(inst, Field_d, word) : 0u; };

        switch (field)
        {
        case Field_CCCC: return R::CCR;
        case Field_d:
        case Field_D: return accumulator(v);
        case Field_dd:
        case Field_ddd:
            // One five-bit code in two halves, and either half may be asked for. Both must exist:
            // dd = 1 with ddd = 3 is code 11, B2.
            if (!hasField(inst, Field_dd) || !hasField(inst, Field_ddd))
                return R::Invalid;
            return getRegisterDDDDDD(getFieldValue(inst, Field_dd, Field_ddd, word));
        // The upper half of the range selects offset registers: 10 gives N2.
        case Field_dddd: return v < 8 ? R::R0 + int32_t(v) : R::N0 + int32_t(v - 8);
        case Field_ddddd:
        case Field_dddddd:
        case Field_DDDD:
        case Field_DDDDDD:
        case Field_eeeee:
        case Field_eeeeee: return getRegisterDDDDDD(v);
        case Field_DDDDD: return getRegister_ddddd_pcr(v);
        case Field_e: return v ? R::X1 : R::X0;
        case Field_ee:
        {
            static constexpr R regs[4] = {R::X0, R::X1, R::A, R::B};
            return regs[v];
        }
        case Field_EE:
        {
            static constexpr R regs[4] = {R::MR, R::CCR, R::COM, R::EOM};
            return regs[v];
        }
        // The code picks from the X or the Y input registers depending on the move: value 1 is X1
        // for Movexr_ea but Y1 for Moveyr_ea and Movexy, while 2 and 3 are the accumulators in
        // both.
        case Field_ff:
        {
            static constexpr R xRegs[4] = {R::X0, R::X1, R::A, R::B};
            static constexpr R yRegs[4] = {R::Y0, R::Y1, R::A, R::B};
            if (inst == Movexr_ea)
                return xRegs[v];
            if (inst == Moveyr_ea || inst == Movexy)
                return yRegs[v];
            return R::Invalid;
        }
        case Field_F: return v ? R::Y1 : R::Y0;
        case Field_ggg:
        {
            static constexpr R regs[8] = {R::Invalid, R::Invalid, R::Invalid, R::Invalid, R::X0, R::Y0, R::X1, R::Y1};
            // Unlike getRegister_JJJ(), only code 0 means the other accumulator, and codes 1 to 3
            // name nothing.
            return v == 0 ? otherAccumulator(dField()) : regs[v];
        }
        case Field_J: return v ? R::Y : R::X;
        case Field_JJ:
        case Field_qq:
        {
            static constexpr R regs[4] = {R::X0, R::Y0, R::X1, R::Y1};
            return regs[v];
        }
        case Field_JJJ: return getRegister_JJJ(v, dField());
        case Field_L:
        case Field_LL:
        {
            // L is the upper bit and LL the lower part of one index: L = 1 with LL = 2 gives 6,
            // the pair AB.
            if (!hasField(inst, Field_L) || !hasField(inst, Field_LL))
                return R::Invalid;
            static constexpr R regs[8] = {R::A10, R::B10, R::X, R::Y, R::A, R::B, R::AB, R::BA};
            return regs[getFieldValue(inst, Field_L, Field_LL, word)];
        }
        case Field_qqq: return getRegister_qqq(v);
        case Field_QQ:
        {
            static constexpr R regs[4] = {R::Y1, R::X0, R::Y0, R::X1};
            return regs[v];
        }
        case Field_QQQ:
        case Field_QQQQ:
        {
            // The three-bit QQQ reaches only the first eight pairs; QQQQ uses all sixteen.
            static constexpr R regs[16] = {R::X0X0, R::Y0Y0, R::X1X0, R::Y1Y0, R::X0Y1, R::Y0X0, R::X1Y0, R::Y1X1,
                                           R::X1X1, R::Y1Y1, R::X0X1, R::Y0Y1, R::Y1X0, R::X0Y0, R::Y0X1, R::X1Y1};
            return regs[v];
        }
        case Field_rr:
        {
            // The second address register of a parallel move comes from the bank that RRR does not
            // use. With RRR = 1, a value of 2 means R6; with RRR = 5 it means R2.
            const uint32_t rrr = hasField(inst, Field_RRR) ? getFieldValue(inst, Field_RRR, word) : 0;
            return R::R0 + int32_t(rrr < 4 ? v + 4 : v);
        }
        case Field_RRR:
        case Field_ttt:
        case Field_TTT: return getRegister_RRR(v);
        case Field_s:
            // In other instructions this field is a memory space bit, as getMemoryAddress() reads
            // it, so only the listed ones yield an accumulator.
            if (inst == Extract_S1S2 || inst == Extract_CoS2 || inst == Extractu_S1S2 || inst == Extractu_CoS2)
                return accumulator(v);
            return R::Invalid;
        case Field_S:
            // As with Field_s, the letter also serves as a memory space bit elsewhere, hence the
            // explicit list.
            if (inst == Asl_ii || inst == Asl_S1S2D || inst == Asr_ii || inst == Asr_S1S2D || inst == Clb || inst == Vsl)
                return accumulator(v);
            return R::Invalid;
        case Field_sss:
        case Field_SSS: return getRegister_sss(v);
        default: return R::Invalid;
        }
    }

    namespace
    {
        // Operand fields an instruction reads, reads and writes, and writes.
        struct FieldRule
        {
            std::vector<Instruction> instructions;
            // The initialisers below follow this order. The row for Add_SD, for example, reads
            // Field_JJJ and both reads and writes Field_d.
            std::vector<Field> read, readWrite, written;
        };

        // Operand rules for instructions whose fields have fixed roles. A row states operands
        // only; condition codes, PC, stack and address registers come from RegisterUse::general().
        // An instruction listed here never reaches special(), so adding a row for one handled
        // there replaces its case. If an instruction stood in two rows, the later one would win in
        // fieldRule().
        const std::vector<FieldRule>& fieldRules()
        {
            // never destroyed: a DSP thread may still compile while the program exits
            static const std::vector<FieldRule>& rules = *new const std::vector<FieldRule>{
            {{Abs, Asl_D, Asr_D, Dec, Inc, Neg, Not, Add_xx, Add_xxxx, And_xx, And_xxxx, Eor_xx, Eor_xxxx, Or_xx,
              Or_xxxx, Sub_xx, Sub_xxxx, Rnd, Rol, Ror},
             {}, {Field_d}, {}},
            {{ADC, Sbc}, {Field_J}, {Field_d}, {}},
            {{Add_SD, Sub_SD}, {Field_JJJ}, {Field_d}, {}},
            {{And_SD, Eor_SD, Or_SD, Div}, {Field_JJ}, {Field_d}, {}},
            {{Andi, Ori}, {}, {Field_EE}, {}},
            {{Asl_ii, Asl_S1S2D, Asr_ii, Asr_S1S2D}, {Field_S}, {}, {Field_D}},
            {{Bchg_D, Bclr_D, Bset_D, Brclr_S, Brset_S, Bsclr_S, Bsset_S}, {}, {Field_DDDDDD}, {}},
            {{Btst_D, Do_S, Dor_S, Jclr_S, Jsclr_S, Jset_S, Jsset_S}, {Field_DDDDDD}, {}, {}},
            {{Clr}, {}, {}, {Field_d}},
            {{Cmp_S1S2, Cmpm_S1S2}, {Field_d, Field_JJJ}, {}, {}},
            {{Cmp_xxS2, Cmp_xxxxS2, Tst}, {Field_d}, {}, {}},
            {{Cmpu_S1S2}, {Field_ggg, Field_d}, {}, {}},
            {{Dmac, Macsu}, {Field_QQQQ}, {Field_d}, {}},
            {{Mac_S1S2, Macr_S1S2}, {Field_QQQ}, {Field_d}, {}},
            {{Mac_S, Macr_S}, {Field_QQ}, {Field_d}, {}},
            {{Maci_xxxx, Macri_xxxx}, {Field_qq}, {Field_d}, {}},
            {{Mpy_S1S2D, Mpyr_S1S2D}, {Field_QQQ}, {}, {Field_d}},
            {{Mpy_SD, Mpyr_SD}, {Field_QQ}, {}, {Field_d}},
            {{Mpy_su}, {Field_QQQQ}, {}, {Field_d}},
            {{Mpyi, Mpyri}, {Field_qq}, {}, {Field_d}},
            {{Extract_S1S2, Extract_CoS2, Extractu_S1S2, Extractu_CoS2}, {Field_s}, {}, {Field_D}},
            {{Insert_S1S2, Insert_CoS2}, {Field_qqq}, {}, {Field_D}},
            {{Merge}, {Field_SSS}, {}, {Field_D}},
            {{Lsl_D, Lsl_ii, Lsr_D, Lsr_ii}, {}, {Field_D}, {}},
            {{Lsl_SD, Lsr_SD}, {Field_sss}, {Field_D}, {}},
            {{Lua_ea, Move_xx}, {}, {}, {Field_ddddd}},
            {{Mover}, {Field_eeeee}, {}, {Field_ddddd}},
            {{Movec_xx}, {}, {}, {Field_DDDDD}},
            {{Rep_S}, {Field_dddddd}, {}, {}},
            {{Norm}, {Field_RRR}, {Field_d}, {}},
            {{Normf}, {Field_sss}, {Field_D}, {}},
            {{Tcc_S1D1, Tfr}, {Field_JJJ}, {}, {Field_d}},
            {{Tcc_S1D1S2D2}, {Field_ttt, Field_JJJ}, {}, {Field_TTT, Field_d}},
            {{Tcc_S2D2}, {Field_ttt}, {}, {Field_TTT}},
            {{Vsl}, {Field_S}, {}, {}},
            };
            return rules;
        }

        // Rule of one instruction, or null when the table has none. The index is not checked here;
        // getRegisters() has already rejected values out of range.
        const FieldRule* fieldRule(Instruction inst)
        {
            // an array: nothing to destroy at exit while a DSP thread may still compile
            static const std::array<const FieldRule*, InstructionCount> byInstruction = [] {
                std::array<const FieldRule*, InstructionCount> t{};
                for (const auto& r : fieldRules())
                    for (Instruction i : r.instructions)
                        t[i] = &r;
                return t;
            }();
            return byInstruction[inst];
        }

        // The registers one instruction reads and writes, gathered into the two masks.
        struct RegisterUse
        {
            // References to the caller's masks. The methods only add bits, so the masks must be
            // cleared before the first call.
            RegisterMask& written;
            RegisterMask& read;
            Instruction inst;
            uint32_t word;

            RegisterMask reg(Field f) const { return convert(getRegister(inst, f, word)); }
            void rd(Field f) { read |= reg(f); }
            void wr(Field f) { written |= reg(f); }
            void rw(Field f) { rd(f); wr(f); }
            void rdR(R r) { read |= convert(r); }
            void wrR(R r) { written |= convert(r); }
            void rwR(R r) { rdR(r); wrR(r); }
            // The field is written when the W bit equals writeWhenSet, else read.
            void byW(Field f, bool writeWhenSet)
            {
                // W set normally means a move from memory into the register, so most callers pass
                // true. For peripheral moves the bit describes the peripheral side, and they pass
                // false.
                const bool w = getFieldValue(inst, Field_W, word) != 0;
                if (w == writeWhenSet)
                    wr(f);
                else
                    rd(f);
            }
            // The modifier register that goes with the address register in the field.
            void modifierOf(Field f)
            {
                const R r = getRegister(inst, f, word);
                // Invalid has no register number to carry over. For a valid one the numbers match,
                // so R3 leads to M3.
                if (r != R::Invalid)
                    rdR(R::M0 + (int32_t(r) - int32_t(R::R0)));
            }

            // What the opcode's flags imply (condition codes, PC and stack,
            // loop registers) and the registers of its effective address.
            void general()
            {
                // The opcode table is indexed by the Instruction value itself.
                const OpcodeInfo& info = Opcodes::getOpcodeInfoAt(uint32_t(inst));
                if ((info.flags & Flag_Conditional) && hasField(inst, Field_CCCC))
                    rdR(R::CCR);
                if (info.flags & Flag_Branch)
                    wrR(R::PC);
                // A call pushes the return address and the status onto the system stack, whose top
                // is SSH and SSL.
                if (info.flags & Flag_Subroutine)
                {
                    wrR(R::SSH);
                    wrR(R::SSL);
                }
                if (inst == Rts || inst == Rti)
                {
                    // A return takes PC from the stack, and Rti restores the status register as
                    // well.
                    wrR(R::PC);
                    rdR(R::SSH);
                    if (inst == Rti)
                        wrR(R::SR);
                }
                // Tested before the loop flag, so that a repeat is not also reported as using LA.
                if (isRep(inst))
                    rwR(R::LC);
                else if (info.flags & Flag_Loop)
                {
                    rwR(R::LA);
                    rwR(R::LC);
                }
                if (info.flags & Flag_Alu)
                    wrR(R::CCR);
                // A word has a single main addressing mode, in the short or the long field; RRR
                // names its address register in both cases.
                if (hasField(inst, Field_MM) || hasField(inst, Field_MMM))
                {
                    const uint32_t m = hasField(inst, Field_MM) ? getFieldValue(inst, Field_MM, word) : getFieldValue(inst, Field_MMM, word);
                    eaRegisters(written, read, m, getFieldValue(inst, Field_RRR, word));
                }
                if (hasField(inst, Field_mm))
                {
                    const R r = getRegister(inst, Field_rr, word);
                    // eaRegisters() wants a register number, so R6 is turned back into 6.
                    // getRegister() has already applied the opposite-bank rule to rr.
                    eaRegisters(written, read, getFieldValue(inst, Field_mm, word), uint32_t(int32_t(r) - int32_t(R::R0)));
                }
            }

            // The operand fields of each instruction whose rule the field table cannot state.
            void special()
            {
                switch (inst)
                {
                case Addl: case Addr: case Subl: case Subr:
                    rw(Field_d);
                    // The second operand is implied: with d = 0, A is read and written and B is
                    // read.
                    rdR(otherAccumulator(getFieldValue(inst, Field_d, word)));
                    break;
                case Bcc_xxxx: case Bcc_xxx: case Bra_xxxx: case Bra_xxx: case BScc_xxxx: case BScc_xxx: case Bsr_xxxx:
                case Bsr_xxx:
                    // The target is relative, so PC is an input. Its being written comes from the
                    // branch flag in general().
                    rdR(R::PC);
                    break;
                case Bcc_Rn: case Bra_Rn: case BScc_Rn: case Bsr_Rn:
                    rdR(R::PC);
                    rd(Field_RRR);
                    break;
                case BRKcc:
                case Enddo:
                    // both end the loop and pop its stack entry; BRKcc also jumps
                    if (inst == BRKcc)
                    {
                        wrR(R::PC);
                        rwR(R::SR);
                    }
                    // Ending a loop brings back the enclosing loop's LA and LC from the stack,
                    // which makes the stack words inputs and moves SP.
                    wrR(R::LA);
                    wrR(R::LC);
                    rwR(R::SP);
                    rdR(R::SSH);
                    rdR(R::SSL);
                    break;
                case Clb:
                    rw(Field_D);
                    // Reading both accumulators covers the source, whichever one Field_S names.
                    rdR(otherAccumulator(getFieldValue(inst, Field_D, word)));
                    break;
                case Lra_Rn:
                    rdR(R::PC);
                    rd(Field_RRR);
                    wr(Field_ddddd);
                    break;
                case Lra_xxxx:
                    rdR(R::PC);
                    wr(Field_ddddd);
                    break;
                case Lua_Rn:
                    rd(Field_RRR);
                    // The sum of base and offset is formed under the modifier. Rn itself is not
                    // changed, so it is only read.
                    modifierOf(Field_RRR);
                    wr(Field_dddd);
                    break;
                case Max: case Maxm:
                    // Neither operand is encoded. B counts as written although it takes A's value
                    // only when the comparison says so.
                    rdR(R::A);
                    rdR(R::B);
                    wrR(R::B);
                    break;
                case Movex_ea: case Movex_aa: case Movey_ea: case Movey_aa:
                    // Naming one half of the split register code is enough, since getRegister()
                    // joins it with Field_dd.
                    byW(Field_ddd, true);
                    break;
                case Movex_Rnxxxx: case Movey_Rnxxxx:
                    // The displacement forms have no mode field, so general() does not see the
                    // base register; it and its modifier are added here.
                    rd(Field_RRR);
                    modifierOf(Field_RRR);
                    byW(Field_DDDDDD, true);
                    break;
                case Movex_Rnxxx: case Movey_Rnxxx:
                    rd(Field_RRR);
                    modifierOf(Field_RRR);
                    byW(Field_DDDD, true);
                    break;
                case Movexr_ea:
                    // Two moves in one word: the accumulator goes to Y0 or Y1 whatever W says,
                    // while W gives the direction of the memory move for ff.
                    rd(Field_d);
                    wr(Field_F);
                    byW(Field_ff, true);
                    break;
                case Moveyr_ea:
                    rd(Field_d);
                    wr(Field_e);
                    byW(Field_ff, true);
                    break;
                case Movexr_A:
                    // The accumulator is stored to memory and then reloaded from X0, so it is both
                    // read and written.
                    rw(Field_d);
                    rdR(R::X0);
                    break;
                case Moveyr_A:
                    rw(Field_d);
                    rdR(R::Y0);
                    break;
                case Movel_ea: case Movel_aa:
                    byW(Field_LL, true);
                    break;
                case Movexy:
                    byW(Field_ee, true);
                    // The X and Y moves have separate direction bits: W for ee above, w for ff
                    // here. One can load while the other stores.
                    if (getFieldValue(inst, Field_w, word))
                        wr(Field_ff);
                    else
                        rd(Field_ff);
                    break;
                case Movec_ea: case Movec_aa:
                    byW(Field_DDDDD, true);
                    break;
                case Movec_S1D2:
                    // A move between two registers: W only swaps the roles, so one side is written
                    // and the other read in either case.
                    if (getFieldValue(inst, Field_W, word))
                    {
                        wr(Field_DDDDD);
                        rd(Field_eeeeee);
                    }
                    else
                    {
                        wr(Field_eeeeee);
                        rd(Field_DDDDD);
                    }
                    break;
                case Movem_ea: case Movem_aa:
                    byW(Field_dddddd, true);
                    break;
                case Movep_Spp: case Movep_SXqq: case Movep_SYqq:
                    // With W set the peripheral is written, so the register is the source.
                    byW(Field_dddddd, false);
                    break;
                default:
                    break;
                }
            }
        };
    }

    // Fills both masks for one instruction, after clearing them. A register that is both input and
    // result appears in both. Mac_S1S2 with QQQ = 4 and d = 0 reads X0, Y1 and the three parts of
    // A, and writes the parts of A. An instruction out of range leaves both masks empty.
    void getRegisters(RegisterMask& written, RegisterMask& read, Instruction inst, uint32_t word)
    {
        written = RegisterMask::None;
        read = RegisterMask::None;
        if (inst < 0 || inst >= InstructionCount)
            return;

        RegisterUse use{written, read, inst, word};
        use.general();
        if (const FieldRule* rule = fieldRule(inst))
        {
            for (Field f : rule->read)
                use.rd(f);
            for (Field f : rule->readWrite)
                use.rw(f);
            for (Field f : rule->written)
                use.wr(f);
            return;
        }
        use.special();
    }

    // Target address of a branch, or one of two markers: NoBranchTarget when there is none to
    // report, RuntimeTarget when it depends on a register. ext is the word after the opcode, and
    // relative targets count from the pc passed in.
    uint32_t getBranchTarget(Instruction inst, uint32_t word, uint32_t ext, uint32_t pc)
    {
        if (inst < 0 || inst >= InstructionCount)
            return NoBranchTarget;
        const OpcodeInfo& info = Opcodes::getOpcodeInfoAt(uint32_t(inst));
        if (!(info.flags & Flag_Branch))
            return NoBranchTarget;
        if (info.extensionWord & ExtAbsoluteAddress)
            return ext;
        // The displacement is a signed 24-bit value: pc 0x100 with ext 0xFFFFF0 gives 0xF0.
        if (info.extensionWord & ExtDisplacement)
            return pc + uint32_t(sext(ext, 24));
        // Nine signed bits in two parts: aaaa = 15 and aaaaa = 30 make 0x1FE, which is -2, so the
        // target is pc - 2.
        if (hasField(inst, Field_aaaa) && hasField(inst, Field_aaaaa))
            return pc + uint32_t(sext(getFieldValue(inst, Field_aaaa, Field_aaaaa, word), 9));
        // A short absolute address, not added to pc.
        if (hasField(inst, Field_aaaaaaaaaaaa))
            return getFieldValue(inst, Field_aaaaaaaaaaaa, word);
        if (hasField(inst, Field_MMM) && hasField(inst, Field_RRR))
        {
            const uint32_t mmmrrr = getFieldValue(inst, Field_MMM, Field_RRR, word);
            return mmmrrr == 060 || mmmrrr == 064 ? ext : RuntimeTarget;
        }
        // This is reached by branches that add an address register to PC, whose value is known
        // only when they run.
        if (hasField(inst, Field_RRR))
            return RuntimeTarget;
        return NoBranchTarget;
    }

    // Address and memory space of a move's memory operand. The result is true once an address was
    // set, which may be RuntimeTarget. On false, area can already hold a space, so callers must go
    // by the result. Instructions without a W bit are not reported at all.
    bool getMemoryAddress(uint32_t& address, EMemArea& area, Instruction inst, uint32_t word, uint32_t ext)
    {
        address = NoMemoryAddress;
        area = MemArea_COUNT;
        if (inst < 0 || inst >= InstructionCount || !hasField(inst, Field_W))
            return false;

        // Without a space bit the area follows from the position in Instruction: everything
        // between the two ends of a range counts as X or Y, so the enumeration's order matters
        // here.
        if (hasField(inst, Field_S))
            area = getFieldValue(inst, Field_S, word) ? MemArea_Y : MemArea_X;
        else if (inst >= Movex_ea && inst <= Movexr_A)
            area = MemArea_X;
        else if (inst >= Movey_ea && inst <= Moveyr_A)
            area = MemArea_Y;
        else if (inst == Movem_ea || inst == Movem_aa)
            area = MemArea_P;

        if (hasField(inst, Field_aaaaaa))
        {
            address = getFieldValue(inst, Field_aaaaaa, word);
            return true;
        }
        bool result = false;
        if (hasField(inst, Field_MMM) && hasField(inst, Field_RRR))
        {
            // Only the absolute mode, octal 60, has its address in the extension word; the other
            // modes yield RuntimeTarget.
            address = getFieldValue(inst, Field_MMM, Field_RRR, word) == 060 ? ext : RuntimeTarget;
            result = true;
        }
        // A peripheral move may also have a general address, found just above. The peripheral side
        // replaces it, together with its area: pppppp = 5 gives 0xFFFFC5.
        if (hasField(inst, Field_s) && hasField(inst, Field_pppppp))
        {
            area = getFieldValue(inst, Field_s, word) ? MemArea_Y : MemArea_X;
            address = 0xFFFFC0 + getFieldValue(inst, Field_pppppp, word);
            return true;
        }
        return result;
    }

    // Merges the two instructions a word can hold, such as an arithmetic operation and a parallel
    // move. A register read by one and loaded by the other ends up in both masks, with no order
    // between them. The result is false when neither touches a known register.
    bool Opcodes::getRegisters(RegisterMask& written, RegisterMask& read, uint32_t word, Instruction a, Instruction b)
    {
        written = RegisterMask::None;
        read = RegisterMask::None;
        for (const Instruction i : {a, b})
        {
            // A negative value means there is no instruction in this half.
            if (i < 0 || i == Nop)
                continue;
            // The inner call clears its outputs, so each instruction gets its own masks; passing
            // written and read directly would lose the first one's bits.
            RegisterMask w, r;
            dsp56k::getRegisters(w, r, i, word);
            written |= w;
            read |= r;
        }
        return any(written) || any(read);
    }

    bool Opcodes::getRegisters(RegisterMask& written, RegisterMask& read, uint32_t word) const
    {
        Instruction a, b;
        getInstructionTypes(word, a, b);
        return getRegisters(written, read, word, a, b);
    }

    // Reports a single address: the second instruction is asked only when the first has none. Its
    // call resets both outputs, so an area left by the first does not survive.
    bool Opcodes::getMemoryAddress(uint32_t& address, EMemArea& area, uint32_t word, uint32_t ext) const
    {
        Instruction a, b;
        getInstructionTypes(word, a, b);
        if (dsp56k::getMemoryAddress(address, area, a, word, ext))
            return true;
        return dsp56k::getMemoryAddress(address, area, b, word, ext);
    }
}
