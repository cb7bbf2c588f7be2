// Decoding for the compiler: the parallel moves, the dispatch of an
// instruction word to its group's decoder, and the analyses of a plan against
// the DSP's modes.
#include "dsp56300/jit/jit_plan.h"

#include <algorithm>

namespace dsp56k::jit
{
    // The 6-bit code of the control register in bits 0 to 4 of a MOVEC,
    // 0 for codes naming none.
    uint32_t controlCode(uint32_t word)
    {
        static constexpr uint8_t codes[32] = {32, 33, 34, 35, 36, 37, 38, 39, 0, 0, 42, 0, 0, 0, 0, 0,
                                              48, 49, 0, 0, 0, 0, 0, 0, 56, 57, 58, 59, 60, 61, 62, 63};
        return codes[word & 0x1F];
    }
    bool controlWritable(uint32_t code) { return (code >= 32 && code <= 39) || code == 42 || code == 48 || code == 49 || code >= 56; }

    // A MOVEC to M0-M7 (the address modes), SR (the scaling and rounding
    // modes, interrupt masks) or OMR, ANDI or ORI on MR or OMR: generated
    // code after it would be written for the old modes, so the block ends there.
    // The same for the moves of memory or a register into one of them
    // through a 6-bit register field.
    bool writesMode(uint32_t word, Instruction a)
    {
        // ANDI and ORI on MR (interrupt masks, scaling) and OMR
        if (a == Andi || a == Ori)
            return (word & 3) != 1;
        auto modeRegister = [](uint32_t code) { return (code >= 32 && code <= 39) || code == 57 || code == 58; };
        switch (a)
        {
        case Movex_Rnxxxx: case Movey_Rnxxxx: return (word & 0x40) && modeRegister(word & 0x3F);
        case Movem_ea: case Movem_aa: return (word & 0x8000) && modeRegister(word & 0x3F);
        case Movep_Spp: case Movep_SXqq: case Movep_SYqq: return !(word & 0x8000) && modeRegister((word >> 8) & 0x3F);
        case Movec_S1D2:
            if (!(word & 0x8000))
                return modeRegister((word >> 8) & 0x3F);
            break;
        // BCLR, BSET and BCHG on M0-M7, SR or OMR
        case Bclr_D: case Bset_D: case Bchg_D: return modeRegister((word >> 8) & 0x3F);
        default: break;
        }
        if (!((a == Movec_S1D2 && (word & 0x8000)) || a == Movec_xx || ((a == Movec_ea || a == Movec_aa) && (word & 0x8000))))
            return false;
        const uint32_t c = word & 0x1F;
        return c < 8 || c == 25 || c == 26;
    }

    bool planEa(uint32_t mmm, uint32_t rrr, uint32_t ext, bool load, Ea& ea)
    {
        ea.mmm = mmm;
        ea.n = rrr;
        if (mmm != 6)
            return true;
        if (rrr == 4 && load)
            ea.immediate = true;
        else if (rrr == 0 || rrr == 4)
            ea.absolute = true;
        else
            return false;
        ea.value = ext & 0xFFFFFF;
        return true;
    }

    // X:aa or Y:aa from the word's short address field, else the
    // effective address of its mode and register fields.
    bool planAddress(bool shortAddress, uint32_t word, uint32_t ext, bool load, Ea& ea)
    {
        if (shortAddress)
        {
            ea.absolute = true;
            ea.value = (word >> 8) & 0x3F;
            return true;
        }
        return planEa((word >> 11) & 7, (word >> 8) & 7, ext, load, ea);
    }

    // A bit operation on the peripheral register of its pp ($FFFFC0 up)
    // or qq ($FFFF80 up) field (or at its absolute address), as calls
    // into the units.
    bool planPeripheralBit(uint32_t word, Instruction inst, MemMove& m)
    {
        if (!m.ea.absolute)
            m.ea.value = (hasField(inst, Field_pppppp) ? 0xFFFFC0 : 0xFFFF80) + ((word >> 8) & 0x3F);
        m.ea.absolute = true;
        m.routed = m.periph = true;
        m.inst = inst;
        return true;
    }

    // A move of a register with X or Y memory: an effective address goes
    // through the core's routing, at a peripheral address as a call.
    bool planRoutedAddress(bool shortAddress, uint32_t word, uint32_t ext, MemMove& m, Instruction inst)
    {
        if (!planAddress(shortAddress, word, ext, m.load, m.ea))
            return false;
        if (!shortAddress)
        {
            m.routed = true;
            m.periph = m.ea.absolute && m.ea.value >= 0xFFFF80;
            m.inst = inst;
        }
        return true;
    }

    namespace
    {
        // Notes in p (moveWritesD) a parallel move's destination code in the
        // accumulator that the data ALU instruction beside it writes (alu;
        // InvalidInstruction when none): A, B or any of their parts, the
        // extension byte included. Always false: every such move is generated.
        bool conflictsWithAlu(Instruction alu, uint32_t word, uint32_t code, Plan& p)
        {
            const bool withAlu = alu != InvalidInstruction;
            const bool aluD = alu == Maxm || ((word >> 3) & 1); // MAXM writes B
            if (!withAlu || !isAccCode(code))
                return false;
            const bool writesD = alu != Cmp_S1S2 && alu != Cmpm_S1S2 && alu != Tst;
            if (!writesD || bool(code & 1) != aluD)
                return false;
            p.moveWritesD = true;
            return false;
        }

        // Immediate and register moves, address register updates and LUA.
        Planned planRegisterMove(uint32_t word, Instruction move, Instruction alu, Plan& p)
        {
            const bool withAlu = alu != InvalidInstruction;
            switch (move)
            {
            case Move_xx:
            {
                p.move = Plan::Imm;
                p.dst = (word >> 16) & 0x1F;
                const uint32_t imm = (word >> 8) & 0xFF;
                p.value = (p.dst >= 4 && p.dst <= 7) || p.dst == 14 || p.dst == 15 ? imm << 16 : imm;
                if (!writable(p.dst) || conflictsWithAlu(alu, word, p.dst, p))
                    return Planned::No;
                return Planned::Yes;
            }
            case Mover:
                p.move = Plan::RegReg;
                p.src = sourceCode((word >> 13) & 0x1F);
                p.dst = (word >> 8) & 0x1F;
                if (!readable(p.src) || !writable(p.dst) || conflictsWithAlu(alu, word, p.dst, p))
                    return Planned::No;
                return Planned::Yes;
            case Move_ea:
                p.move = Plan::Update;
                p.n = (word >> 8) & 7;
                p.mm = (word >> 11) & 3;
                return Planned::Yes;
            case Lua_Rn:
            {
                // a seven-bit displacement, Rn's modifier applied; into R0-R7 or N0-N7
                p.move = Plan::Lua;
                p.n = (word >> 8) & 7;
                p.displaced = true;
                const uint32_t raw = (((word >> 11) & 7) << 4) | ((word >> 4) & 15);
                p.value = uint32_t(int32_t(raw << 25) >> 25);
                p.dst = 16 + (word & 15);
                return Planned::Yes;
            }
            case Lua_ea:
                if (withAlu)
                    return Planned::No;
                p.move = Plan::Lua;
                p.n = (word >> 8) & 7;
                p.mm = (word >> 11) & 3;
                p.dst = word & 0x1F;
                if (p.dst < 16)
                    return Planned::No;
                return Planned::Yes;
            default:
                return Planned::OtherGroup;
            }
        }

        // X, Y, L and XY moves with memory.
        Planned planMemoryMove(uint32_t word, uint32_t ext, Instruction move, Instruction alu, Plan& p)
        {
            switch (move)
            {
            case Movex_ea: case Movey_ea: case Movex_aa: case Movey_aa:
            {
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = move == Movex_ea || move == Movex_aa ? MemArea_X : MemArea_Y;
                m.load = (word & 0x8000) != 0;
                m.reg = (((word >> 20) & 3) << 3) | ((word >> 16) & 7);
                if (!planRoutedAddress(move == Movex_aa || move == Movey_aa, word, ext, m, move))
                    return Planned::No;
                if (m.load ? !writable(m.reg) || conflictsWithAlu(alu, word, m.reg, p) : !readable(m.reg))
                    return Planned::No;
                if (!m.load)
                    m.reg = sourceCode(m.reg);
                return Planned::Yes;
            }
            case Movex_Rnxxx: case Movey_Rnxxx: case Movex_Rnxxxx: case Movey_Rnxxxx:
            {
                // X:(Rn + displacement) or Y:, Rn left as it is; plain memory, not routed
                const bool shortForm = move == Movex_Rnxxx || move == Movey_Rnxxx;
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = move == Movex_Rnxxx || move == Movex_Rnxxxx ? MemArea_X : MemArea_Y;
                m.ea.mmm = EaDisplaced;
                m.ea.n = (word >> 8) & 7;
                if (shortForm)
                {
                    const uint32_t raw = (((word >> 11) & 0x3F) << 1) | ((word >> 6) & 1);
                    m.ea.value = uint32_t(int32_t(raw << 25) >> 25);
                    m.load = (word & 0x10) != 0;
                    m.reg = word & 0xF;
                }
                else
                {
                    m.ea.value = uint32_t(int32_t(ext << 8) >> 8);
                    m.load = (word & 0x40) != 0;
                    m.reg = word & 0x3F;
                }
                if (!m.load)
                    m.reg = sourceCode(m.reg);
                return planned(m.load ? movableWrite(m.reg) : movableRead(m.reg));
            }
            case Movexr_ea: case Moveyr_ea:
            {
                // memory with one of four registers, and an accumulator
                // (limited) into a data register of the other side
                static constexpr uint32_t xRegs[4] = {4, 5, 14, 15};
                static constexpr uint32_t yRegs[4] = {6, 7, 14, 15};
                const bool x = move == Movexr_ea;
                p.move = Plan::MemReg;
                MemMove& m = p.m[0];
                m.area = x ? MemArea_X : MemArea_Y;
                m.load = (word & 0x8000) != 0;
                m.reg = x ? xRegs[(word >> 18) & 3] : yRegs[(word >> 16) & 3];
                p.src = 14 + ((word >> (x ? 17 : 19)) & 1);
                p.dst = x ? ((word >> 16) & 1 ? 7 : 6) : ((word >> 18) & 1 ? 5 : 4);
                if (!planRoutedAddress(false, word, ext, m, move))
                    return Planned::No;
                return planned(!(m.load && conflictsWithAlu(alu, word, m.reg, p)));
            }
            case Movexr_A: case Moveyr_A:
            {
                // A or B (limited) to X:ea or Y:ea, X0 or Y0 into it
                const bool x = move == Movexr_A;
                p.move = Plan::MemReg;
                MemMove& m = p.m[0];
                m.area = x ? MemArea_X : MemArea_Y;
                m.load = false;
                m.reg = 14 + ((word >> 16) & 1);
                p.src = x ? 4 : 6;
                p.dst = m.reg;
                if (!planAddress(false, word, ext, false, m.ea))
                    return Planned::No;
                return planned(!conflictsWithAlu(alu, word, p.dst, p));
            }
            case Movel_ea: case Movel_aa:
            {
                p.move = Plan::L;
                p.dst = (((word >> 19) & 1) << 2) | ((word >> 16) & 3);
                MemMove& mx = p.m[0];
                mx.area = MemArea_X;
                mx.load = (word & 0x8000) != 0;
                if (!planAddress(move == Movel_aa, word, ext, mx.load, mx.ea))
                    return Planned::No;
                p.m[1] = mx;
                p.m[1].area = MemArea_Y;
                if (mx.load)
                {
                    static constexpr uint8_t writesA[8] = {1, 0, 0, 0, 1, 0, 1, 1};
                    static constexpr uint8_t writesB[8] = {0, 1, 0, 0, 0, 1, 1, 1};
                    if ((writesA[p.dst] && conflictsWithAlu(alu, word, 12, p)) || (writesB[p.dst] && conflictsWithAlu(alu, word, 13, p)))
                        return Planned::No;
                }
                return Planned::Yes;
            }
            case Movexy:
            {
                static constexpr uint32_t xRegs[4] = {4, 5, 14, 15};
                static constexpr uint32_t yRegs[4] = {6, 7, 14, 15};
                p.move = Plan::XY;
                const uint32_t rx = (word >> 8) & 7;
                MemMove& mx = p.m[0];
                MemMove& my = p.m[1];
                mx.area = MemArea_X;
                my.area = MemArea_Y;
                // MM of the XY moves: (Rn), (Rn)+Nn, (Rn)-, (Rn)+
                static constexpr uint32_t modes[4] = {4, 1, 2, 3};
                mx.ea.n = rx;
                mx.ea.mmm = modes[(word >> 11) & 3];
                my.ea.n = ((rx & 4) ? 0 : 4) + ((word >> 13) & 3);
                my.ea.mmm = modes[(word >> 20) & 3];
                mx.load = (word & 0x8000) != 0;
                my.load = (word & 0x400000) != 0;
                mx.reg = xRegs[(word >> 18) & 3];
                my.reg = yRegs[(word >> 16) & 3];
                if ((mx.load && conflictsWithAlu(alu, word, mx.reg, p)) || (my.load && conflictsWithAlu(alu, word, my.reg, p)))
                    return Planned::No;
                return Planned::Yes;
            }
            default:
                return Planned::OtherGroup;
            }
        }
    }

    bool planParallelMove(uint32_t word, uint32_t ext, Instruction move, Instruction alu, Plan& p)
    {
        if (move == InvalidInstruction)
            return true;
        Planned r = planRegisterMove(word, move, alu, p);
        if (r == Planned::OtherGroup)
            r = planMemoryMove(word, ext, move, alu, p);
        return r == Planned::Yes;
    }

    bool planWord(uint32_t pc, uint32_t word, uint32_t ext, Instruction a, Instruction b, Plan& p)
    {
        auto isMove = [](Instruction i) {
            switch (i)
            {
            case Move_xx: case Mover: case Move_ea: case Movex_ea: case Movey_ea: case Movex_aa: case Movey_aa:
            case Movexy: case Lua_ea: case Movel_ea: case Movel_aa: case Lua_Rn: case Movex_Rnxxx: case Movey_Rnxxx:
            case Movex_Rnxxxx: case Movey_Rnxxxx: case Movexr_ea: case Moveyr_ea: case Movexr_A: case Moveyr_A:
                return true;
            default:
                return false;
            }
        };
        Instruction move = InvalidInstruction, alu = InvalidInstruction;
        if (word == 0)
            return true;    // NOP
        // (PUNLOCK's address updates its register where the mode does so:
        // that form stays with the interpreter)
        const bool updates = a == Punlock && ((word >> 11) & 7) != 4 && ((word >> 11) & 7) != 5 && ((word >> 11) & 7) != 6;
        if (b == InvalidInstruction && !updates && (notImplemented(a) || undefinedWord(word, a)))
            return true;    // nothing to do
        if (b == InvalidInstruction && isMove(a))
            move = a;
        else
        {
            alu = a;
            move = b == Move_Nop ? InvalidInstruction : b;
            if (move == Ifcc || move == Ifcc_U)
            {
                // (not of a Tcc, whose own condition takes the field)
                p.ifCondition = true;
                p.ifCc = (word >> 8) & 15;
                move = InvalidInstruction;
                if (alu == Tcc_S1D1 || alu == Tcc_S1D1S2D2 || alu == Tcc_S2D2)
                    return false;
            }
            if (move != InvalidInstruction && !isMove(move))
                return false;
        }
        const bool withAlu = alu != InvalidInstruction;
        p.moveInst = move;
        if (!planParallelMove(word, ext, move, alu, p))
            return false;
        if (!withAlu)
            return true;
        p.d = (word >> 3) & 1;
        Planned r = planDataAlu(word, ext, alu, move, p);
        if (r == Planned::OtherGroup)
            r = planProgramControl(pc, word, ext, alu, move, p);
        return r == Planned::Yes;
    }

    // Registers updated in linear or modulo arithmetic, multiple-wrap-
    // around and bit-reversed where support allows, and absolute
    // addresses in plain memory or where memory holds no word; the rest
    // stays with the interpreter.
    bool addressModesKnown(const Plan& p, const DspRegs& r, const Memory& mem, AddressSupport support)
    {
        auto known = [&](uint32_t n) {
            const uint32_t mask = r.addressMask[n];
            const int32_t modulus = r.modulus[n];
            if (mask == 0)
                return support.bitReversed;
            if (modulus == 0)
                return mask == 0xFFFFFF;    // linear
            if (modulus < 0)
                return support.multiWrap;
            return true;
        };
        if ((p.move == Plan::Update || p.move == Plan::Lua || (p.targetFromReg && p.targetMmm != 4)) && !known(p.n))
            return false;
        if (p.countFromMem && p.count >= mem.directLimit(p.countArea))
            return false;
        support.periphStart = peripheralStart(r.sr);
        for (uint32_t i = 0; i < memoryOperands(p); ++i)
        {
            const Ea& ea = p.m[i].ea;
            if (!ea.absolute && !ea.immediate && ea.mmm != 4 && !known(ea.n))
                return false;
            if (!ea.absolute)
                continue;
            // (a routed access at the external bus or at the peripherals of
            // this mode that the generator's routing did not mark)
            const bool routed = p.m[i].routed && p.m[i].area != MemArea_P;
            if (routed && support.busAddress(ea.value) && !p.m[i].bus)
                return false;
            if (!p.m[i].periph && !support.plainAt(ea.value, mem.directLimit(p.m[i].area), routed) &&
                !absentWord(p.m[i], mem, support))
                return false;
        }
        return true;
    }

    bool absentWord(const MemMove& m, const Memory& mem, const AddressSupport& support)
    {
        if (!m.ea.absolute || m.periph || m.bus)
            return false;
        const uint32_t a = m.ea.value;
        if (m.routed && m.area != MemArea_P && (a >= support.periphStart || support.busAddress(a)))
            return false;
        EMemArea area = m.area;
        mem.memTranslateAddress(area, a);
        return a >= mem.size(area);
    }

    // A repeated instruction loads no address register, and its P
    // addresses, checked once for all passes, count linearly. X and Y
    // addresses are told apart on every pass, so their registers may
    // also wrap in a modulo buffer.
    bool repeatableMemory(const Plan& p, const DspRegs& r)
    {
        if (!usesMemory(p))
            return true;
        if (p.move == Plan::Mem && p.m[0].load && p.m[0].reg >= 16 && p.m[0].reg < 32)
            return false;
        for (uint32_t i = 0; i < memoryOperands(p); ++i)
        {
            const Ea& ea = p.m[i].ea;
            if (ea.absolute || ea.immediate)
                continue;
            const bool linear = r.modulus[ea.n] == 0 && r.addressMask[ea.n] == 0xFFFFFF;
            if (!linear && p.m[i].area == MemArea_P)
                return false;
        }
        return true;
    }

    // The count of REP X:ea or Y:ea: a word of memory (the peripheral
    // registers are not asked) through an address register.
    bool planRepCount(uint32_t word, Plan& p)
    {
        p.move = Plan::Mem;
        p.countFromEa = true;
        MemMove& m = p.m[0];
        m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
        m.load = true;
        return ((word >> 11) & 7) != 6 && planAddress(false, word, 0, true, m.ea);
    }

    // REP with an immediate count, one from a register (accumulators
    // aside: their limiting sets a flag), one from plain X:aa or Y:aa,
    // or from X:ea or Y:ea through an address register.
    bool repCountKnown(uint32_t word, Instruction a, const DspRegs& r, const Memory& mem, AddressSupport support)
    {
        switch (a)
        {
        case Rep_xxx:
            return true;
        case Rep_ea:
        {
            Plan p;
            return planRepCount(word, p) && addressModesKnown(p, r, mem, support);
        }
        case Rep_S:
        {
            const uint32_t code = (word >> 8) & 0x3F;
            return readable(code) && code != 14 && code != 15;
        }
        case Rep_aa:
            return ((word >> 8) & 0x3F) < mem.directLimit((word >> 6) & 1 ? MemArea_Y : MemArea_X);
        default:
            return false;
        }
    }

    bool dependsOnScaling(const Plan& p)
    {
        // Accumulators read with limiting, the N, U, E flags of the data
        // ALU operations and the rounding depend on the scaling mode.
        auto limited = [](uint32_t code) { return code == 14 || code == 15; };
        bool r = false;
        switch (p.move)
        {
        case Plan::RegReg: r = limited(p.src); break;
        case Plan::Mem: r = !p.m[0].load && limited(p.m[0].reg); break;
        case Plan::MemReg: r = limited(p.src) || (!p.m[0].load && limited(p.m[0].reg)); break;
        case Plan::XY: r = (!p.m[0].load && limited(p.m[0].reg)) || (!p.m[1].load && limited(p.m[1].reg)); break;
        case Plan::L: r = !p.m[0].load && p.dst >= 4; break;
        default: break;
        }
        if (p.bitOp != Plan::NoBit && !p.bitMem)
            r = limited(p.bitReg);
        switch (p.alu)
        {
        case Plan::Mul: case Plan::Add: case Plan::Sub: case Plan::Cmp: case Plan::Tst: case Plan::Asl: case Plan::Asr:
        case Plan::Abs: case Plan::Neg: case Plan::Rnd: case Plan::Cmpm: case Plan::Scaled: case Plan::Norm: case Plan::Normf:
        case Plan::Extract: case Plan::Insert:
            return true;
        default:
            return r;
        }
    }

    DirectRegister directRegister(DSP* dsp, const MemMove& m, bool read, uint32_t tempsFree, uint32_t tempsNeeded)
    {
        if (!dsp || tempsNeeded > tempsFree)
            return {};
        IPeripherals* p = dsp->getPeriph(m.area);
        if (!p)
            return {};
        const uint32_t addr = m.ea.value | 0xFF0000;
        return read ? p->directRead(addr) : p->directWrite(addr);
    }
}
