// Decoding of program control for the compiler: jumps, branches and calls,
// the bit instructions, hardware loops, and the moves with control registers,
// program memory and peripherals.
#include "dsp56300/jit/jit_plan.h"

namespace dsp56k::jit
{
    namespace
    {
        // The target of JMP, Jcc, JSR or JScc through its effective
        // address: the absolute address of the extension word, or the
        // address register in any of its modes, updated or indexed by its
        // modifier; false for the undefined words of mode 6.
        bool jumpEa(uint32_t word, uint32_t ext, Plan& p)
        {
            // Nothing is written to p until the mode is known to be valid, so a false result
            // leaves the plan as it was.
            const uint32_t mmm = (word >> 11) & 7, rrr = (word >> 8) & 7;
            if (mmm == 6)
            {
                // Both accepted codes of mode 6 take the extension word as the target.
                if (rrr != 0 && rrr != 4)
                    return false;
                p.target = ext & 0xFFFFFF;
                return true;
            }
            p.targetFromReg = true;
            p.targetMmm = mmm;
            // With targetFromReg set, p.target is what the register's address is relative to: 0
            // here, and the instruction's own address in the Bsr_Rn and Bra_Rn cases of
            // planBranch.
            p.target = 0;
            p.n = rrr;
            return true;
        }

        // Jumps, branches, calls, RTS, RTI and WAIT, and LRA, which needs
        // the instruction's address (with no parallel move).
        Planned planBranch(uint32_t pc, uint32_t word, uint32_t ext, Instruction inst, Instruction move, Plan& p)
        {
            // Every case listed refuses a parallel move. Relative targets are worked out here from
            // pc, so apart from the register forms the plan holds a finished 24-bit address.
            switch (inst)
            {
            case Jmp_xxx: case Jcc_xxx:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.branch = inst == Jmp_xxx ? Plan::Jump : Plan::CondJump;
                // Twelve bits of target reach $000 to $FFF; the condition sits just above them, in
                // bits 12 to 15. It is copied for JMP too, whose kind is the unconditional Jump.
                p.target = word & 0xFFF;
                p.cc = (word >> 12) & 15;
                return Planned::Yes;
            case Jmp_ea: case Jcc_ea:
            {
                if (move != InvalidInstruction || !jumpEa(word, ext, p))
                    return Planned::No;
                p.branch = inst == Jmp_ea ? Plan::Jump : Plan::CondJump;
                // The condition is in the low four bits here because the mode field takes bits 11
                // to 13.
                p.cc = word & 15;
                return Planned::Yes;
            }
            case Jsr_xxx:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.branch = Plan::Call;
                p.target = word & 0xFFF;
                return Planned::Yes;
            case Jsr_ea:
                if (move != InvalidInstruction || !jumpEa(word, ext, p))
                    return Planned::No;
                p.branch = Plan::Call;
                return Planned::Yes;
            case Bsr_xxx: case Bsr_xxxx:
            {
                if (move != InvalidInstruction)
                    return Planned::No;
                // The nine-bit displacement is split in the word: its top four bits are bits 6 to
                // 9 and its low five are bits 0 to 4. Shifting by 23 both ways extends the sign,
                // for a range of -256 to 255: $1FE becomes -2.
                const uint32_t v = (((word >> 6) & 0xF) << 5) | (word & 0x1F);
                const int32_t disp = inst == Bsr_xxx ? int32_t(v << 23) >> 23 : int32_t(ext);
                p.branch = Plan::Call;
                // The mask makes a long displacement work without sign extension: pc = $100 with
                // ext = $FFFFFE adds up to $10000FE, which is cut to $0000FE, two words back.
                p.target = uint32_t(int32_t(pc) + disp) & 0xFFFFFF;
                return Planned::Yes;
            }
            case Rts:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.branch = Plan::Return;
                return Planned::Yes;
            case Jscc_xxx:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.branch = Plan::CondCall;
                p.target = word & 0xFFF;
                // As for Jcc_xxx, the condition is above the twelve bits of the target.
                p.cc = (word >> 12) & 15;
                return Planned::Yes;
            case Jscc_ea:
                if (move != InvalidInstruction || !jumpEa(word, ext, p))
                    return Planned::No;
                p.branch = Plan::CondCall;
                p.cc = word & 15;
                return Planned::Yes;
            case BScc_xxx: case BScc_xxxx:
            {
                if (move != InvalidInstruction)
                    return Planned::No;
                const uint32_t v = (((word >> 6) & 0xF) << 5) | (word & 0x1F);
                const int32_t disp = inst == BScc_xxx ? int32_t(v << 23) >> 23 : int32_t(ext);
                p.branch = Plan::CondCall;
                p.target = uint32_t(int32_t(pc) + disp) & 0xFFFFFF;
                // In the short form the low bits belong to the displacement, so the condition is
                // in bits 12 to 15; the long form has its displacement in the extension word and
                // the condition in bits 0 to 3.
                p.cc = inst == BScc_xxx ? (word >> 12) & 15 : word & 15;
                return Planned::Yes;
            }
            case BScc_Rn: case Bsr_Rn:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.branch = inst == Bsr_Rn ? Plan::Call : Plan::CondCall;
                p.targetFromReg = true;
                // The register holds a displacement, so the instruction's address is stored as the
                // base to add it to. The sum can't be formed here, as the register is known only
                // when the program runs.
                p.target = pc;
                p.n = (word >> 8) & 7;
                p.cc = word & 15;
                return Planned::Yes;
            case Bra_Rn: case Bcc_Rn:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.branch = inst == Bra_Rn ? Plan::Jump : Plan::CondJump;
                p.targetFromReg = true;
                // The base for the register's displacement, as in the call forms above.
                p.target = pc;
                p.n = (word >> 8) & 7;
                p.cc = word & 15;
                return Planned::Yes;
            case Lra_Rn:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.move = Plan::RegReg;
                // Codes 16 to 23 are the address registers, so rrr = 3 gives 19. The plan is an
                // ordinary register move with the instruction's address added on the way, by value
                // and plusValue.
                p.src = 16 + ((word >> 8) & 7);
                p.dst = word & 0x1F;
                p.value = pc;
                p.plusValue = true;
                return planned(writable(p.dst));
            case Lra_xxxx:
                // the address relative to the instruction's: a constant here
                if (move != InvalidInstruction)
                    return Planned::No;
                p.move = Plan::Imm;
                p.dst = word & 0x1F;
                // The sum wraps at 24 bits, so an extension word of $FFFFFF yields the address one
                // below the instruction.
                p.value = (pc + ext) & 0xFFFFFF;
                return planned(writable(p.dst));
            case Rti:
                if (move != InvalidInstruction)
                    return Planned::No;
                // Kept apart from RTS, which plans a plain Return.
                p.branch = Plan::ReturnFromInterrupt;
                return Planned::Yes;
            case Wait:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.branch = Plan::Wait;
                return Planned::Yes;
            case Bra_xxx: case Bcc_xxx: case Bra_xxxx: case Bcc_xxxx:
            {
                if (move != InvalidInstruction)
                    return Planned::No;
                const uint32_t v = (((word >> 6) & 0xF) << 5) | (word & 0x1F);
                // The short forms use the same split nine-bit displacement as BSR, the long forms
                // the extension word.
                const int32_t disp = inst == Bra_xxx || inst == Bcc_xxx ? int32_t(v << 23) >> 23 : int32_t(ext);
                p.branch = inst == Bra_xxx || inst == Bra_xxxx ? Plan::Jump : Plan::CondJump;
                p.target = uint32_t(int32_t(pc) + disp) & 0xFFFFFF;
                p.cc = inst == Bcc_xxx ? (word >> 12) & 15 : word & 15;
                return Planned::Yes;
            }
            default:
                return Planned::OtherGroup;
            }
        }

        // The bit tests and changes, and the jumps and branches on a bit.
        Planned planBitInstruction(uint32_t pc, uint32_t word, uint32_t ext, Instruction inst, Instruction move, Plan& p)
        {
            // There are two families: a bit test that decides a jump or call, and a test or change
            // of a bit with no branch. Each takes its operand from a register, from a peripheral
            // register, or from X or Y memory through a short or a full address.
            switch (inst)
            {
            case Jclr_ea: case Jset_ea: case Brclr_ea: case Brset_ea: case Jclr_aa: case Jset_aa: case Brclr_aa:
            case Brset_aa: case Jclr_S: case Jset_S: case Brclr_S: case Brset_S: case Jclr_pp: case Jset_pp:
            case Brclr_pp: case Brset_pp: case Jclr_qq: case Jset_qq: case Brclr_qq: case Brset_qq:
            case Jsclr_ea: case Jsset_ea: case Bsclr_ea: case Bsset_ea: case Jsclr_aa: case Jsset_aa: case Bsclr_aa:
            case Bsset_aa: case Jsclr_S: case Jsset_S: case Bsclr_S: case Bsset_S: case Jsclr_pp: case Jsset_pp:
            case Bsclr_pp: case Bsset_pp: case Jsclr_qq: case Jsset_qq: case Bsclr_qq: case Bsset_qq:
            {
                // a bit test and a jump to the extension word's target, or
                // a subroutine call there
                if (move != InvalidInstruction)
                    return Planned::No;
                // These ranges depend on the order of the Instruction enumeration: all forms of
                // JSCLR, JSSET, BSCLR and BSSET must stand between their _ea and _S entries. A
                // form moved outside would be planned as a jump instead of a call.
                const bool call = (inst >= Jsclr_ea && inst <= Jsclr_S) || (inst >= Jsset_ea && inst <= Jsset_S) ||
                                  (inst >= Bsclr_ea && inst <= Bsclr_S) || (inst >= Bsset_ea && inst <= Bsset_S);
                // BRCLR, BRSET, BSCLR and BSSET count their target from the instruction; the J
                // forms give it as an absolute address. The last two again rely on the
                // enumeration's order.
                const bool relative = inst == Brclr_ea || inst == Brset_ea || inst == Brclr_aa || inst == Brset_aa ||
                                      inst == Brclr_S || inst == Brset_S || inst == Brclr_pp || inst == Brset_pp || inst == Brclr_qq ||
                                      inst == Brset_qq || (inst >= Bsclr_ea && inst <= Bsclr_S) || (inst >= Bsset_ea && inst <= Bsset_S);
                const bool isEa = inst == Jclr_ea || inst == Jset_ea || inst == Brclr_ea || inst == Brset_ea || inst == Jsclr_ea ||
                                  inst == Jsset_ea || inst == Bsclr_ea || inst == Bsset_ea;
                // Mode 6 would need an extension word for the operand, but that word already holds
                // the branch target.
                if (isEa && ((word >> 11) & 7) == 6)
                    return Planned::No;
                p.bitOp = Plan::BitTest;
                p.bitBranch = true;
                // True for the forms that branch on a set bit and false for those that branch on a
                // clear one. With bitBranch set, this takes the place of a condition code, and
                // p.cc is not written.
                p.bitWanted = inst == Jset_ea || inst == Jset_aa || inst == Jset_S || inst == Brset_ea || inst == Brset_aa ||
                              inst == Brset_S || inst == Jset_pp || inst == Jset_qq || inst == Brset_pp || inst == Brset_qq ||
                              (inst >= Jsset_ea && inst <= Jsset_S) || (inst >= Bsset_ea && inst <= Bsset_S);
                p.branch = call ? Plan::CondCall : Plan::CondJump;
                // The relative sum wraps at 24 bits, so a backward branch needs no sign extension.
                p.target = relative ? (pc + ext) & 0xFFFFFF : ext & 0xFFFFFF;
                p.bit = word & 0x1F;
                if (inst == Jclr_S || inst == Jset_S || inst == Brclr_S || inst == Brset_S || inst == Jsclr_S || inst == Jsset_S ||
                    inst == Bsclr_S || inst == Bsset_S)
                {
                    // a data ALU, address or control register, read as
                    // MOVEC reads it (reading SSH pops)
                    p.bitReg = sourceCode((word >> 8) & 0x3F);
                    // A code passes if it is readable, a writable control register, or names no
                    // register at all; others are refused. p.m[0] is left alone, as bitMem stays
                    // unset.
                    return planned(readable(p.bitReg) || controlWritable(p.bitReg) || namesNoRegister(p.bitReg));
                }
                p.bitMem = true;
                MemMove& m = p.m[0];
                m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                m.load = true;
                // The pp and qq forms carry their address in their own field, so planPeripheralBit
                // completes the operand and planAddress is not used.
                if (hasField(inst, Field_pppppp) || hasField(inst, Field_qqqqqq))
                    return planned(planPeripheralBit(word, inst, m));
                m.routed = isEa;
                m.inst = inst;
                // The first argument selects the short address form, which is what the aa forms
                // are once peripherals and registers have been dealt with above.
                return planned(planAddress(!isEa, word, ext, false, m.ea));
            }
            case Btst_ea: case Bclr_ea: case Bset_ea: case Bchg_ea: case Btst_aa: case Bclr_aa: case Bset_aa:
            case Bchg_aa: case Btst_D: case Bclr_D: case Bset_D: case Bchg_D: case Btst_pp: case Bclr_pp: case Bset_pp:
            case Bchg_pp: case Btst_qq: case Bclr_qq: case Bset_qq: case Bchg_qq:
            {
                if (move != InvalidInstruction)
                    return Planned::No;
                // The default can only be BCHG, because the outer labels admit just these four
                // operations.
                switch (inst)
                {
                case Btst_ea: case Btst_aa: case Btst_D: case Btst_pp: case Btst_qq: p.bitOp = Plan::BitTest; break;
                case Bclr_ea: case Bclr_aa: case Bclr_D: case Bclr_pp: case Bclr_qq: p.bitOp = Plan::BitClear; break;
                case Bset_ea: case Bset_aa: case Bset_D: case Bset_pp: case Bset_qq: p.bitOp = Plan::BitSet; break;
                default: p.bitOp = Plan::BitChange; break;
                }
                p.bit = word & 0x1F;
                // The field value $34 is mode 6 with register 4, where the extension word is the
                // operand itself and not an address.
                if (inst == Btst_ea && ((word >> 8) & 0x3F) == 0x34)
                {
                    // BTST of immediate data: C is the extension word's bit,
                    // known here, set or cleared as ORI or ANDI on CCR would
                    const bool set = p.bit < 24 && ((ext >> p.bit) & 1);
                    // The bit operation is withdrawn, since the plan becomes a control register
                    // one: OR with $01 sets C, AND with $FE clears it, and the other CCR bits keep
                    // their values.
                    p.bitOp = Plan::NoBit;
                    p.alu = set ? Plan::OrControl : Plan::AndControl;
                    p.qqq = 1;
                    p.immValue = set ? 0x01 : 0xFE;
                    return Planned::Yes;
                }
                if (inst == Btst_D || inst == Bclr_D || inst == Bset_D || inst == Bchg_D)
                {
                    // a data ALU, address or control register (MOVEC's
                    // reads and writes: reading SSH pops, writing it pushes)
                    p.bitReg = (word >> 8) & 0x3F;
                    return planned((readable(p.bitReg) && writable(p.bitReg)) || controlWritable(p.bitReg) ||
                                   namesNoRegister(p.bitReg));
                }
                p.bitMem = true;
                MemMove& m = p.m[0];
                m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                // The operand is described as a load even for the operations that change it,
                // because the old bit has to be read first.
                m.load = true;
                if (hasField(inst, Field_pppppp) || hasField(inst, Field_qqqqqq))
                    return planned(planPeripheralBit(word, inst, m));
                const bool shortAddress = inst == Btst_aa || inst == Bclr_aa || inst == Bset_aa || inst == Bchg_aa;
                m.routed = !shortAddress;
                m.inst = inst;
                // The address has to be decoded before the peripheral test below, which looks at
                // m.ea. The branch family needs no such test, having refused mode 6 and with it
                // absolute addresses.
                if (!planAddress(shortAddress, word, ext, false, m.ea))
                    return Planned::No;
                // an absolute address at the peripherals: calls, as for pp and qq
                if (m.routed && m.ea.absolute && m.ea.value >= 0xFFFF80)
                    return planned(planPeripheralBit(word, inst, m));
                return Planned::Yes;
            }
            default:
                return Planned::OtherGroup;
            }
        }

        // DO, DOR, ENDDO and BRKcc.
        Planned planLoop(uint32_t pc, uint32_t word, uint32_t ext, Instruction inst, Instruction move, Plan& p)
        {
            // The start of a loop records its end address in p.target and one source for the
            // count: a constant, a register, a short address, an effective address or, for the
            // forever forms, none.
            switch (inst)
            {
            case Do_xxx: case Dor_xxx: case Do_S: case Dor_S: case DoForever: case DorForever: case Do_aa: case Dor_aa:
            {
                if (move != InvalidInstruction)
                    return Planned::No;
                const bool relative = inst == Dor_xxx || inst == Dor_S || inst == DorForever || inst == Dor_aa;
                p.loop = Plan::DoLoop;
                // DOR counts the end address from the instruction, wrapping at 24 bits, and DO
                // takes the extension word as it is.
                p.target = (relative ? pc + ext : ext) & 0xFFFFFF;
                p.forever = inst == DoForever || inst == DorForever;
                // The twelve-bit count has its low eight bits in bits 8 to 15 and its top four in
                // bits 0 to 3: a middle byte of $34 with a low digit of 2 gives $234, or 564. A
                // count of 0 is passed on unchanged.
                if (inst == Do_xxx || inst == Dor_xxx)
                    p.count = ((word >> 8) & 0xFF) | ((word & 0xF) << 8);
                else if (inst == Do_S || inst == Dor_S)
                {
                    p.countFromReg = true;
                    // Codes 14 and 15, which the test below shuts out, are A and B.
                    p.countReg = sourceCode((word >> 8) & 0x3F);
                    // a count read from A or B is limited by the scaling
                    // mode, which the loop's start does not check: the
                    // interpreter takes it, as it takes REP's
                    return planned(readable(p.countReg) && p.countReg != 14 && p.countReg != 15);
                }
                else if (inst == Do_aa || inst == Dor_aa)
                {
                    p.countFromMem = true;
                    // With countFromMem set, p.count is not the count but the six-bit address to
                    // read it from, in the area given by countArea.
                    p.count = (word >> 8) & 0x3F;
                    p.countArea = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                }
                return Planned::Yes;
            }
            case Do_ea: case Dor_ea:
            {
                // the count from X or Y memory or a peripheral register,
                // through an address register
                if (move != InvalidInstruction || ((word >> 11) & 7) == 6)
                    return Planned::No;
                // Mode 6 has been refused by now, because the single extension word is taken by
                // the loop's end address.
                p.loop = Plan::DoLoop;
                p.target = (inst == Dor_ea ? pc + ext : ext) & 0xFFFFFF;
                p.countFromEa = true;
                // The count is fetched by an ordinary memory load planned in p.m[0]; countFromEa
                // marks that what it reads is the loop count and not a value for a register.
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                m.load = true;
                return planned(planRoutedAddress(false, word, ext, m, inst));
            }
            case Enddo:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.loop = Plan::EndDo;
                return Planned::Yes;
            case BRKcc:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.loop = Plan::Brk;
                // The condition sits in the low four bits, as in the long branches.
                p.cc = word & 15;
                return Planned::Yes;
            default:
                return Planned::OtherGroup;
            }
        }

        // MOVEP: a peripheral register with a register, X, Y or P memory or #xxxx.
        Planned planPeripheralMove(uint32_t word, uint32_t ext, Instruction inst, Instruction move, Plan& p)
        {
            // The first group moves between a peripheral register and memory and needs two memory
            // operands; the second moves between a peripheral register and a core register and
            // needs one.
            switch (inst)
            {
            case Movep_ppea: case Movep_Xqqea: case Movep_Yqqea: case Movep_eapp: case Movep_eaqq:
            {
                // between a peripheral register and X, Y or P memory (or #xxxx)
                if (move != InvalidInstruction)
                    return Planned::No;
                const EMemArea s6 = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                // Both sides are built in local variables and copied to the plan at the end, once
                // their direction is known, so a refused address leaves p unchanged.
                MemMove periph, other;
                periph.ea.absolute = true;
                periph.routed = periph.periph = true;
                periph.inst = inst;
                periph.area = (word >> 16) & 1 ? MemArea_Y : MemArea_X;
                // The six-bit field counts from $FFFFC0 for pp and from $FFFF80 for qq, so field 5
                // means $FFFFC5 or $FFFF85. Together they cover the top 128 words of the area.
                periph.ea.value = (hasField(inst, Field_pppppp) ? 0xFFFFC0 : 0xFFFF80) + (word & 0x3F);
                other.area = s6;
                bool toPeripheral = (word & 0x8000) != 0;
                // The values set so far fit Movep_ppea; the other forms correct the area or the
                // direction here, before the load flags are derived from them.
                switch (inst)
                {
                case Movep_Xqqea: periph.area = MemArea_X; break;
                case Movep_Yqqea: periph.area = MemArea_Y; break;
                case Movep_eapp: other.area = MemArea_P; break;
                case Movep_eaqq:
                    // Bit 6 is free to choose the peripheral's area because the other side is
                    // program memory. The direction is in bit 14 for this form, not in bit 15.
                    periph.area = s6;
                    other.area = MemArea_P;
                    toPeripheral = (word & 0x4000) != 0;
                    break;
                default: break;
                }
                // Exactly one side is a load: the one the data comes from.
                other.load = toPeripheral;
                periph.load = !toPeripheral;
                // Program memory goes through planAddress, X and Y through planRoutedAddress,
                // which also gets the instruction.
                if (other.area == MemArea_P ? !planAddress(false, word, ext, other.load, other.ea)
                                            : !planRoutedAddress(false, word, ext, other, inst))
                    return Planned::No;
                p.move = Plan::Transfer;
                // The source always goes to m[0] and the destination to m[1], so the read comes
                // first whichever way the data moves.
                p.m[0] = toPeripheral ? other : periph;
                p.m[1] = toPeripheral ? periph : other;
                return Planned::Yes;
            }
            case Movep_Spp: case Movep_SXqq: case Movep_SYqq:
            {
                // a register and a peripheral register
                if (move != InvalidInstruction)
                    return Planned::No;
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                if (inst == Movep_Spp)
                {
                    m.area = (word >> 16) & 1 ? MemArea_Y : MemArea_X;
                    m.ea.value = 0xFFFFC0 + (word & 0x3F);
                }
                else
                {
                    m.area = inst == Movep_SYqq ? MemArea_Y : MemArea_X;
                    // The qq field is not contiguous here: bit 6 supplies its top bit and bits 0
                    // to 4 the rest. Bit 6 set with low bits of 3 gives $23, hence the address
                    // $FFFFA3.
                    m.ea.value = 0xFFFF80 + ((((word >> 6) & 1) << 5) | (word & 0x1F));
                }
                m.ea.absolute = true;
                // A load goes from the peripheral to the register, so bit 15 has the opposite
                // sense to MOVEM and MOVEC, where a set bit means a load.
                m.load = !(word & 0x8000);
                m.reg = (word >> 8) & 0x3F;
                m.routed = m.periph = true;
                m.inst = inst;
                if (!m.load)
                    m.reg = sourceCode(m.reg);
                // The register is tested for the direction it is used in: it is written by a load
                // and read by a store.
                return planned(m.load ? movableWrite(m.reg) : movableRead(m.reg));
            }
            default:
                return Planned::OtherGroup;
            }
        }

        // MOVEM and MOVEC.
        Planned planControlMove(uint32_t word, uint32_t ext, Instruction inst, Instruction move, Plan& p)
        {
            switch (inst)
            {
            case Movem_ea: case Movem_aa:
            {
                // a register and program memory
                if (move != InvalidInstruction)
                    return Planned::No;
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = MemArea_P;
                // A load reads program memory into the register.
                m.load = (word & 0x8000) != 0;
                m.reg = word & 0x3F;
                if (!planAddress(inst == Movem_aa, word, ext, m.load, m.ea))
                    return Planned::No;
                // storing the address register itself: the core stores it as updated
                if (!m.load && !m.ea.absolute && m.reg == 16 + m.ea.n)
                    return Planned::No;
                // The code is translated only now, since the comparison with 16 + n above needs
                // the one from the instruction word.
                if (!m.load)
                    m.reg = sourceCode(m.reg);
                return planned(m.load ? movableWrite(m.reg) : movableRead(m.reg));
            }
            case Movec_S1D2:
            {
                // between a register and a control register (reading SSH
                // pops the stack, writing it pushes)
                if (move != InvalidInstruction || !controlCode(word))
                    return Planned::No;
                p.move = Plan::RegReg;
                // Bit 15 set means a write to the control register, and then both ends are tested.
                // In the other direction only the destination is, as controlCode has already been
                // found to be nonzero.
                if (word & 0x8000)
                {
                    p.src = sourceCode((word >> 8) & 0x3F);
                    p.dst = controlCode(word);
                    return planned(movableRead(p.src) && controlWritable(p.dst));
                }
                p.src = controlCode(word);
                p.dst = (word >> 8) & 0x3F;
                return planned(movableWrite(p.dst));
            }
            case Movec_ea: case Movec_aa:
            {
                // between X or Y memory (or #xxxx) and a control register
                if (move != InvalidInstruction || !controlCode(word))
                    return Planned::No;
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                m.load = (word & 0x8000) != 0;
                // The control register is always the register side of this move; bit 15 just sets
                // the direction.
                m.reg = controlCode(word);
                if (!planRoutedAddress(inst == Movec_aa, word, ext, m, inst))
                    return Planned::No;
                // A store only reads the control register and passes without a further test, but a
                // load has to name one that can be written.
                return planned(!m.load || controlWritable(m.reg));
            }
            case Movec_xx:
                if (move != InvalidInstruction)
                    return Planned::No;
                p.move = Plan::Imm;
                p.dst = controlCode(word);
                // The byte is not sign extended: $FF gives 255.
                p.value = (word >> 8) & 0xFF;
                return planned(controlWritable(p.dst));
            default:
                return Planned::OtherGroup;
            }
        }
    }

    // The groups are tried in turn until one answers other than OtherGroup, so a No from the group
    // that knows the instruction is final and no later one sees it. The address pc goes to the
    // first three alone, as they hold the relative forms. OtherGroup comes back when none of the
    // five knows the instruction, and p may be partly filled after a No.
    Planned planProgramControl(uint32_t pc, uint32_t word, uint32_t ext, Instruction a, Instruction move, Plan& p)
    {
        Planned r = planBranch(pc, word, ext, a, move, p);
        if (r == Planned::OtherGroup)
            r = planBitInstruction(pc, word, ext, a, move, p);
        if (r == Planned::OtherGroup)
            r = planLoop(pc, word, ext, a, move, p);
        if (r == Planned::OtherGroup)
            r = planPeripheralMove(word, ext, a, move, p);
        if (r == Planned::OtherGroup)
            r = planControlMove(word, ext, a, move, p);
        return r;
    }
}
