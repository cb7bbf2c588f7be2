// Data moves, branches, bit tests, loops and program control.
#include "dsp56300/dsp.h"

#include <utility>

#include "dsp56300/dsp_special.h"
#include "dsp56300/logging.h"

namespace dsp56k
{
    namespace
    {
        inline uint32_t mmm(uint32_t op) { return (op >> 11) & 7; }
        inline uint32_t rrr(uint32_t op) { return (op >> 8) & 7; }
        inline EMemArea spaceS6(uint32_t op) { return (op >> 6) & 1 ? MemArea_Y : MemArea_X; }
    }

    // ---------------------------------------------------------------- parallel moves

    void DSP::op_Move_Nop(uint32_t) {}
    void DSP::op_Nop(uint32_t) {}

    // The byte has a writer of its own because its place in the word depends on the target: on the
    // DSP56300 it fills the high byte of x0, x1, y0, y1, a and b, and the low byte of other
    // registers.
    void DSP::op_Move_xx(uint32_t op) { writeReg5Imm8((op >> 16) & 0x1F, (op >> 8) & 0xFF); }

    void DSP::op_Mover(uint32_t op) { writeReg6((op >> 8) & 0x1F, readReg6((op >> 13) & 0x1F)); }

    // Wanted only for the update of the address register that decode_MMMRRR makes on the way; the
    // address it returns is dropped and no memory is touched.
    void DSP::op_Move_ea(uint32_t op) { decode_MMMRRR((op >> 11) & 3, rrr(op)); }

    namespace
    {
        // The register code lies in two pieces with bit 19 left out between them: bits 20 and 21
        // give its upper part, bits 16 to 18 its lower. Upper 1 and lower 2 give 1 * 8 + 2 = 10.
        inline uint32_t ddddd_xy(uint32_t op) { return (((op >> 20) & 3) << 3) | ((op >> 16) & 7); }
    }

    // X or Y memory and a register; the ea forms go to the peripherals at the top of the space.
    template <EMemArea Area, Instruction Inst>
    [[gnu::always_inline]] inline void DSP::moveXY_ea(uint32_t op, bool load, uint32_t m)
    {
        const uint32_t reg = ddddd_xy(op);
        const uint32_t r = rrr(op);
        if (load)
        {
            // An immediate operand is the extension word itself, so it must not go through
            // decode_MMMRRR and be used as an address.
            const uint32_t v = isImmediate(m, r) ? consumeExt() : readMemRouted(Area, decode_MMMRRR(m, r), Inst);
            writeReg6(reg, v);
        }
        else
        {
            // The register is read before the address is decoded. If it is also the address
            // register of an updating mode, the value stored is the one from before the update.
            const uint32_t v = readReg6(reg);
            const uint32_t addr = m == 6 ? consumeExt() : decode_MMMRRR(m, r);
            writeMemRouted(Area, addr, v);
        }
    }

    // The general form takes the direction from bit 15 and the mode from the opcode at run time;
    // the opCE forms below pass the same two as constants to the same inlined body.
    template <EMemArea Area, Instruction Inst>
    void DSP::moveXY_ea(uint32_t op)
    {
        moveXY_ea<Area, Inst>(op, (op & 0x8000) != 0, mmm(op));
    }

    template <EMemArea Area>
    [[gnu::always_inline]] inline void DSP::moveXY_aa(uint32_t op, bool load)
    {
        // Six bits reach addresses 0 to 63 only, far from the peripherals at the top of the space,
        // so the access goes to memory without routing.
        const uint32_t addr = (op >> 8) & 0x3F;
        if (load)
            writeReg6(ddddd_xy(op), m_memory.get(Area, addr));
        else
            memWrite(Area, addr, readReg6(ddddd_xy(op)));
    }

    template <EMemArea Area>
    void DSP::moveXY_aa(uint32_t op)
    {
        moveXY_aa<Area>(op, (op & 0x8000) != 0);
    }

    void DSP::op_Movex_ea(uint32_t op) { moveXY_ea<MemArea_X, Movex_ea>(op); }
    void DSP::op_Movey_ea(uint32_t op) { moveXY_ea<MemArea_Y, Movey_ea>(op); }
    void DSP::op_Movex_aa(uint32_t op) { moveXY_aa<MemArea_X>(op); }
    void DSP::op_Movey_aa(uint32_t op) { moveXY_aa<MemArea_Y>(op); }

    // The same with W and MMM fixed: one handler per value pair.
    template <uint32_t W, uint32_t MMM> void DSP::opCE_Movex_ea(uint32_t op) { moveXY_ea<MemArea_X, Movex_ea>(op, W, MMM); }
    template <uint32_t W, uint32_t MMM> void DSP::opCE_Movey_ea(uint32_t op) { moveXY_ea<MemArea_Y, Movey_ea>(op, W, MMM); }
    // W converts to the load flag: 1 loads the register from memory, 0 stores it.
    template <uint32_t W> void DSP::opCE_Movex_aa(uint32_t op) { moveXY_aa<MemArea_X>(op, W); }
    template <uint32_t W> void DSP::opCE_Movey_aa(uint32_t op) { moveXY_aa<MemArea_Y>(op, W); }

    namespace
    {
        // index = W + 2 * MMM
        template <Instruction I, size_t... N>
        constexpr std::array<Permutation, sizeof...(N)> moveEaPermutations(std::index_sequence<N...>)
        {
            // N unpacks as W in bit 0 and MMM above it: N = 13 gives W = 1 and MMM = 6, a load in
            // mode 6. The field list must name the same values as the template arguments, since it
            // states which opcodes the handler is for.
            if constexpr (I == Movex_ea)
                return {Permutation{I, &DSP::opCE_Movex_ea<N & 1, (N >> 1)>, 2, {{{Field_W, N & 1}, {Field_MMM, N >> 1}}}}...};
            else
                return {Permutation{I, &DSP::opCE_Movey_ea<N & 1, (N >> 1)>, 2, {{{Field_W, N & 1}, {Field_MMM, N >> 1}}}}...};
        }

        template <Instruction I, size_t... N>
        constexpr std::array<Permutation, sizeof...(N)> moveAaPermutations(std::index_sequence<N...>)
        {
            // W is the only field fixed here, so the index is W itself.
            if constexpr (I == Movex_aa)
                return {Permutation{I, &DSP::opCE_Movex_aa<N>, 1, {{{Field_W, N}}}}...};
            else
                return {Permutation{I, &DSP::opCE_Movey_aa<N>, 1, {{{Field_W, N}}}}...};
        }
    }

    // Two directions times eight modes make 16 entries. constinit has them built at compile time,
    // so they are ready before any constructor of a static object runs.
    constinit const std::array<Permutation, 16> g_permutationsMovex_ea = moveEaPermutations<Movex_ea>(std::make_index_sequence<16>());
    constinit const std::array<Permutation, 2> g_permutationsMovex_aa = moveAaPermutations<Movex_aa>(std::make_index_sequence<2>());
    constinit const std::array<Permutation, 16> g_permutationsMovey_ea = moveEaPermutations<Movey_ea>(std::make_index_sequence<16>());
    constinit const std::array<Permutation, 2> g_permutationsMovey_aa = moveAaPermutations<Movey_aa>(std::make_index_sequence<2>());

    // Class I moves: an accumulator goes to a data register of the other side
    // (regTarget), and memory of one space meets one of four registers (ff).
    void DSP::moveClassI(EMemArea area, Instruction inst, uint32_t op, bool d, uint32_t regTarget, uint32_t ffReg)
    {
        // The accumulator is read before anything is written, because ffReg may name the same
        // accumulator. When a is both moved out and loaded from memory, regTarget gets the old a.
        const uint32_t accValue = readAcc24(acc(d));
        const uint32_t m = mmm(op), r = rrr(op);
        if (op & 0x8000)
        {
            const uint32_t v = isImmediate(m, r) ? consumeExt() : readMemRouted(area, decode_MMMRRR(m, r), inst);
            writeReg6(regTarget, accValue);
            writeReg6(ffReg, v);
        }
        else
        {
            // The stored register is read before the address is decoded, and mode 6 means an
            // absolute address here, as a store has no immediate form.
            const uint32_t v = readReg6(ffReg);
            const uint32_t addr = m == 6 ? consumeExt() : decode_MMMRRR(m, r);
            writeReg6(regTarget, accValue);
            writeMemRouted(area, addr, v);
        }
    }

    // Bit 17 picks the accumulator, bit 16 its target y0 or y1 (codes 6 and 7), and bits 18 and 19
    // the register that meets X memory: x0, x1, a or b.
    void DSP::op_Movexr_ea(uint32_t op)
    {
        static constexpr uint32_t xRegs[4] = {4, 5, 14, 15};
        moveClassI(MemArea_X, Movexr_ea, op, (op >> 17) & 1, (op >> 16) & 1 ? 7 : 6, xRegs[(op >> 18) & 3]);
    }

    // The mirror of op_Movexr_ea with the fields swapped: bit 19 picks the accumulator, bit 18 the
    // target x0 or x1, and bits 16 and 17 the register that meets Y memory.
    void DSP::op_Moveyr_ea(uint32_t op)
    {
        static constexpr uint32_t yRegs[4] = {6, 7, 14, 15};
        moveClassI(MemArea_Y, Moveyr_ea, op, (op >> 19) & 1, (op >> 18) & 1 ? 5 : 4, yRegs[(op >> 16) & 3]);
    }

    void DSP::op_Movexr_A(uint32_t op)
    {
        const bool d = (op >> 16) & 1;
        const uint32_t addr = decode_MMMRRR(mmm(op), rrr(op));
        // The old accumulator must reach memory before the next line overwrites it with x0 (code
        // 4).
        memWrite(MemArea_X, addr, readAcc24(acc(d)));
        acc(d) = accFromBus(readReg6(4));
    }

    void DSP::op_Moveyr_A(uint32_t op)
    {
        const bool d = (op >> 16) & 1;
        const uint32_t addr = decode_MMMRRR(mmm(op), rrr(op));
        // The same order as in op_Movexr_A: store the accumulator first, then load it, here from
        // y0 (code 6).
        memWrite(MemArea_Y, addr, readAcc24(acc(d)));
        acc(d) = accFromBus(readReg6(6));
    }

    namespace
    {
        // Bit 19 becomes the top bit of the code and bits 16 and 17 the lower two, so a set bit 19
        // with 2 below gives 6.
        inline uint32_t lll(uint32_t op) { return (((op >> 19) & 1) << 2) | ((op >> 16) & 3); }
    }

    // A long move uses one address in both spaces, with the high word in X and the low word in Y.
    // The address is decoded once, so an updating mode steps its register once and not once per
    // space.
    void DSP::op_Movel_ea(uint32_t op)
    {
        const uint32_t m = mmm(op), r = rrr(op);
        if (op & 0x8000)
        {
            if (isImmediate(m, r))
            {
                // There is only one extension word, and it fills both halves. It is kept in v
                // because a second consumeExt would swallow the next instruction.
                const uint32_t v = consumeExt();
                writeLLL(lll(op), v, v);
                return;
            }
            const uint32_t addr = decode_MMMRRR(m, r);
            writeLLL(lll(op), m_memory.get(MemArea_X, addr), m_memory.get(MemArea_Y, addr));
        }
        else
        {
            uint32_t hi, lo;
            // Both halves are read before the address is decoded, so the data does not depend on
            // what decoding does to the address register.
            readLLL(lll(op), hi, lo);
            const uint32_t addr = m == 6 ? consumeExt() : decode_MMMRRR(m, r);
            memWrite(MemArea_X, addr, hi);
            memWrite(MemArea_Y, addr, lo);
        }
    }

    void DSP::op_Movel_aa(uint32_t op)
    {
        const uint32_t addr = (op >> 8) & 0x3F;
        if (op & 0x8000)
            writeLLL(lll(op), m_memory.get(MemArea_X, addr), m_memory.get(MemArea_Y, addr));
        else
        {
            uint32_t hi, lo;
            readLLL(lll(op), hi, lo);
            memWrite(MemArea_X, addr, hi);
            memWrite(MemArea_Y, addr, lo);
        }
    }

    void DSP::op_Movexy(uint32_t op)
    {
        static constexpr uint32_t xRegs[4] = {4, 5, 14, 15};
        static constexpr uint32_t yRegs[4] = {6, 7, 14, 15};
        const uint32_t rx = rrr(op);
        // Two bits are enough for the second register because it comes from the other bank of
        // four: rx = 1 with field 2 gives 4 + 2 = 6, and rx = 5 with field 2 gives 2. The two
        // address updates thus never hit the same register.
        const uint32_t ry = ((rx & 4) ? 0 : 4) + ((op >> 13) & 3);
        const uint32_t ax = decode_XMove_MMRRR((op >> 11) & 3, rx);
        const uint32_t ay = decode_XMove_MMRRR((op >> 20) & 3, ry);
        const bool loadX = op & 0x8000;
        const bool loadY = op & 0x400000;
        const uint32_t ee = xRegs[(op >> 18) & 3];
        const uint32_t ff = yRegs[(op >> 16) & 3];
        uint32_t vx, vy;
        // Both sources are read first, then memory is written, then the registers. The moves count
        // as simultaneous: when a is stored to Y while X loads a, Y must receive the old a.
        vx = loadX ? m_memory.get(MemArea_X, ax) : readReg6(ee);
        vy = loadY ? m_memory.get(MemArea_Y, ay) : readReg6(ff);
        if (!loadX)
            memWrite(MemArea_X, ax, vx);
        if (!loadY)
            memWrite(MemArea_Y, ay, vy);
        if (loadX)
            writeReg6(ee, vx);
        if (loadY)
            writeReg6(ff, vy);
    }

    namespace
    {
        inline int32_t disp7(uint32_t op)
        {
            // Bits 11 to 16 are the upper six bits and bit 6 the lowest. Shifting left by 25 and
            // back copies the sign, for a range of -64 to 63: 0x7f gives -1 and 0x40 gives -64.
            const uint32_t v = (((op >> 11) & 0x3F) << 1) | ((op >> 6) & 1);
            return int32_t(v << 25) >> 25;
        }
    }

    // (Rn + displacement): memory only, Rn unchanged.
    void DSP::moveRelative(EMemArea area, uint32_t op, int32_t disp, bool load, uint32_t reg)
    {
        const uint32_t n = rrr(op);
        // The register number goes along with its value so that updateAddr can apply the
        // addressing rules of that register. The result is used as the address and not written
        // back.
        const uint32_t addr = updateAddr(n, m_regs.r[n], disp, false);
        if (load)
            writeReg6(reg, m_memory.get(area, addr));
        else
            memWrite(area, addr, readReg6(reg));
    }

    // With a long displacement, bit 6 is the direction and the low six bits are the register. The
    // extension word is sign-extended from 24 bits, so 0xffffff means -1.
    void DSP::op_Movex_Rnxxxx(uint32_t op) { moveRelative(MemArea_X, op, sext24(consumeExt()), op & 0x40, op & 0x3F); }
    void DSP::op_Movey_Rnxxxx(uint32_t op) { moveRelative(MemArea_Y, op, sext24(consumeExt()), op & 0x40, op & 0x3F); }
    // In the short form bit 6 belongs to the displacement, so the direction moves to bit 4 and
    // four bits are left for the register.
    void DSP::op_Movex_Rnxxx(uint32_t op) { moveRelative(MemArea_X, op, disp7(op), op & 0x10, op & 0xF); }
    void DSP::op_Movey_Rnxxx(uint32_t op) { moveRelative(MemArea_Y, op, disp7(op), op & 0x10, op & 0xF); }

    // ---------------------------------------------------------------- MOVEC, MOVEM, MOVEP

    void DSP::op_Movec_ea(uint32_t op)
    {
        const EMemArea area = spaceS6(op);
        const uint32_t m = mmm(op), r = rrr(op);
        if (op & 0x8000)
        {
            const uint32_t v = isImmediate(m, r) ? consumeExt() : readMemRouted(area, decode_MMMRRR(m, r), Movec_ea);
            writeRegPCR(op & 0x1F, v);
        }
        else
        {
            // The control register is read before decoding, which may change an address register
            // or consume the extension word.
            const uint32_t v = readRegPCR(op & 0x1F);
            writeMemRouted(area, m == 6 ? consumeExt() : decode_MMMRRR(m, r), v);
        }
    }

    void DSP::op_Movec_aa(uint32_t op)
    {
        const EMemArea area = spaceS6(op);
        const uint32_t addr = (op >> 8) & 0x3F;
        if (op & 0x8000)
            writeRegPCR(op & 0x1F, m_memory.get(area, addr));
        else
            memWrite(area, addr, readRegPCR(op & 0x1F));
    }

    // Bit 15 tells which side is the control register's: set, it is written from the six-bit
    // register code; clear, it is the source.
    void DSP::op_Movec_S1D2(uint32_t op)
    {
        if (op & 0x8000)
            writeRegPCR(op & 0x1F, readReg6((op >> 8) & 0x3F));
        else
            writeReg6((op >> 8) & 0x3F, readRegPCR(op & 0x1F));
    }

    // The byte is zero-extended into the low bits, unlike in op_Move_xx, where its place depends
    // on the register.
    void DSP::op_Movec_xx(uint32_t op) { writeRegPCR(op & 0x1F, (op >> 8) & 0xFF); }

    // Moves between program memory and a register. Writes go through memWriteP and not straight to
    // m_memory, so keep that path for anything that changes program words.
    void DSP::op_Movem_ea(uint32_t op)
    {
        const uint32_t m = mmm(op), r = rrr(op);
        if (op & 0x8000)
        {
            const uint32_t v = isImmediate(m, r) ? consumeExt() : m_memory.get(MemArea_P, decode_MMMRRR(m, r));
            writeReg6(op & 0x3F, v);
        }
        else
        {
            const uint32_t addr = decode_MMMRRR(m, r);
            memWriteP(addr, readReg6(op & 0x3F));
        }
    }

    void DSP::op_Movem_aa(uint32_t op)
    {
        const uint32_t addr = (op >> 8) & 0x3F;
        if (op & 0x8000)
            writeReg6(op & 0x3F, m_memory.get(MemArea_P, addr));
        else
            memWriteP(addr, readReg6(op & 0x3F));
    }

    void DSP::op_Movep_ppea(uint32_t op)
    {
        const EMemArea periph = (op >> 16) & 1 ? MemArea_Y : MemArea_X;
        // The six bits count from the start of the top 64 addresses, 0xffffc0 to 0xffffff: a field
        // of 0x2d gives 0xffffed. Bit 16 picks the peripheral's space, while bit 6 picks that of
        // the memory operand.
        const uint32_t pp = 0xFFFFC0 + (op & 0x3F);
        const EMemArea area = spaceS6(op);
        const uint32_t m = mmm(op), r = rrr(op);
        if (op & 0x8000)
        {
            const uint32_t v = isImmediate(m, r) ? consumeExt() : readMemRouted(area, decode_MMMRRR(m, r), Movep_ppea);
            memWritePeriph(periph, pp, v);
        }
        else
        {
            const uint32_t addr = m == 6 ? consumeExt() : decode_MMMRRR(m, r);
            writeMemRouted(area, addr, memReadPeriph(periph, pp, Movep_ppea));
        }
    }

    void DSP::movepQqEa(EMemArea periph, Instruction inst, uint32_t op)
    {
        // The qq range is the 64 addresses just below the pp range, 0xffff80 to 0xffffbf. The
        // peripheral's space is not in a common bit, so the two callers fix it.
        const uint32_t qq = 0xFFFF80 + (op & 0x3F);
        const EMemArea area = spaceS6(op);
        const uint32_t m = mmm(op), r = rrr(op);
        if (op & 0x8000)
        {
            const uint32_t v = isImmediate(m, r) ? consumeExt() : readMemRouted(area, decode_MMMRRR(m, r), inst);
            memWritePeriph(periph, qq, v);
        }
        else
        {
            const uint32_t v = memReadPeriph(periph, qq, inst);
            writeMemRouted(area, m == 6 ? consumeExt() : decode_MMMRRR(m, r), v);
        }
    }

    void DSP::op_Movep_Xqqea(uint32_t op) { movepQqEa(MemArea_X, Movep_Xqqea, op); }
    void DSP::op_Movep_Yqqea(uint32_t op) { movepQqEa(MemArea_Y, Movep_Yqqea, op); }

    // Program memory and a peripheral register.
    void DSP::movepProgram(EMemArea periph, uint32_t periphAddr, bool toPeripheral, Instruction inst, uint32_t op)
    {
        // Shared by the pp and qq forms, which differ in where direction, space and address lie in
        // the opcode; the callers decode those, and only the program address is decoded here.
        const uint32_t m = mmm(op), r = rrr(op);
        if (toPeripheral)
        {
            const uint32_t v = isImmediate(m, r) ? consumeExt() : m_memory.get(MemArea_P, decode_MMMRRR(m, r));
            memWritePeriph(periph, periphAddr, v);
        }
        else
        {
            const uint32_t addr = m == 6 ? consumeExt() : decode_MMMRRR(m, r);
            memWriteP(addr, memReadPeriph(periph, periphAddr, inst));
        }
    }

    void DSP::op_Movep_eapp(uint32_t op)
    {
        movepProgram((op >> 16) & 1 ? MemArea_Y : MemArea_X, 0xFFFFC0 + (op & 0x3F), op & 0x8000, Movep_eapp, op);
    }

    void DSP::op_Movep_eaqq(uint32_t op)
    {
        // The direction is in bit 14 here, not in bit 15 as in op_Movep_eapp, and bit 6 gives the
        // space of the peripheral because the other operand is program memory.
        movepProgram(spaceS6(op), 0xFFFF80 + (op & 0x3F), op & 0x4000, Movep_eaqq, op);
    }

    void DSP::op_Movep_Spp(uint32_t op)
    {
        const EMemArea periph = (op >> 16) & 1 ? MemArea_Y : MemArea_X;
        const uint32_t pp = 0xFFFFC0 + (op & 0x3F);
        if (op & 0x8000)
            memWritePeriph(periph, pp, readReg6((op >> 8) & 0x3F));
        else
            writeReg6((op >> 8) & 0x3F, memReadPeriph(periph, pp, Movep_Spp));
    }

    void DSP::movepRegQq(EMemArea periph, Instruction inst, uint32_t op)
    {
        // The address field is split: bit 6 is its top bit and bits 0 to 4 the rest, with bit 5
        // skipped. Bit 6 set and a low part of 3 give 0x23, so the address is 0xffffa3.
        const uint32_t qq = 0xFFFF80 + ((((op >> 6) & 1) << 5) | (op & 0x1F));
        if (op & 0x8000)
            memWritePeriph(periph, qq, readReg6((op >> 8) & 0x3F));
        else
            writeReg6((op >> 8) & 0x3F, memReadPeriph(periph, qq, inst));
    }

    void DSP::op_Movep_SXqq(uint32_t op) { movepRegQq(MemArea_X, Movep_SXqq, op); }
    void DSP::op_Movep_SYqq(uint32_t op) { movepRegQq(MemArea_Y, Movep_SYqq, op); }

    // ---------------------------------------------------------------- LUA, LRA

    void DSP::op_Lua_ea(uint32_t op)
    {
        // Computes what an address update would give and puts it into the destination; the source
        // register keeps its value unless it is the destination as well. The modes are minus Nn,
        // plus Nn, minus 1 and plus 1.
        const uint32_t n = rrr(op);
        const uint32_t rn = m_regs.r[n];
        const int32_t nn = sext24(m_regs.n[n]);
        uint32_t v;
        switch ((op >> 11) & 3)
        {
        case 0: v = updateAddr(n, rn, -nn, true); break;
        case 1: v = updateAddr(n, rn, nn, true); break;
        case 2: v = updateAddr(n, rn, -1, false); break;
        default: v = updateAddr(n, rn, 1, false); break;
        }
        writeReg6(op & 0x1F, v);
    }

    void DSP::op_Lua_Rn(uint32_t op)
    {
        const uint32_t n = rrr(op);
        // The offset is split into bits 11 to 13 and bits 4 to 7 and sign-extended from seven
        // bits: 7 and 15 give 127, which is -1.
        const uint32_t raw = (((op >> 11) & 7) << 4) | ((op >> 4) & 15);
        const int32_t offset = int32_t(raw << 25) >> 25;
        const uint32_t v = updateAddr(n, m_regs.r[n], offset, false);
        // Codes 0 to 7 are the address registers and 8 to 15 the offset registers, so 10 writes
        // n2.
        const uint32_t dddd = op & 15;
        if (dddd < 8)
            m_regs.r[dddd] = v;
        else
            m_regs.n[dddd - 8] = v;
    }

    // Relative to the address of the instruction itself, not to pc, which has already moved on.
    // The mask keeps the sum within 24 bits.
    void DSP::op_Lra_Rn(uint32_t op) { writeReg6(op & 0x1F, (m_pcCurrentOp + m_regs.r[rrr(op)]) & 0xFFFFFF); }
    void DSP::op_Lra_xxxx(uint32_t op) { writeReg6(op & 0x1F, (m_pcCurrentOp + consumeExt()) & 0xFFFFFF); }

    // ---------------------------------------------------------------- branches

    namespace
    {
        inline int32_t disp9(uint32_t op)
        {
            // The upper four bits come from bits 6 to 9 and the lower five from bits 0 to 4, for a
            // range of -256 to 255. 0xf and 0x1e give 0x1fe, which is -2.
            const uint32_t v = (((op >> 6) & 0xF) << 5) | (op & 0x1F);
            return int32_t(v << 23) >> 23;
        }
    }

    void DSP::op_Bcc_xxxx(uint32_t op)
    {
        // Consumed before the condition is looked at: on a branch not taken, pc must still step
        // over the displacement, or it would be run as an instruction.
        const uint32_t d = consumeExt();
        if (decode_cccc(op & 15))
            jumpTo(m_pcCurrentOp + d);
    }
    void DSP::op_Bcc_xxx(uint32_t op)
    {
        // The condition lies in bits 12 to 15 here because the short displacement takes up the low
        // bits, where the other forms keep it.
        if (decode_cccc((op >> 12) & 15))
            jumpTo(m_pcCurrentOp + disp9(op));
    }
    void DSP::op_Bcc_Rn(uint32_t op)
    {
        if (decode_cccc(op & 15))
            jumpTo(m_pcCurrentOp + m_regs.r[rrr(op)]);
    }
    void DSP::op_Bra_xxxx(uint32_t) { jumpTo(m_pcCurrentOp + consumeExt()); }
    void DSP::op_Bra_xxx(uint32_t op) { jumpTo(m_pcCurrentOp + disp9(op)); }
    void DSP::op_Bra_Rn(uint32_t op) { jumpTo(m_pcCurrentOp + m_regs.r[rrr(op)]); }
    void DSP::op_BScc_xxxx(uint32_t op)
    {
        const uint32_t d = consumeExt();
        if (decode_cccc(op & 15))
            jsrTo(m_pcCurrentOp + d);
    }
    void DSP::op_BScc_xxx(uint32_t op)
    {
        if (decode_cccc((op >> 12) & 15))
            jsrTo(m_pcCurrentOp + disp9(op));
    }
    void DSP::op_BScc_Rn(uint32_t op)
    {
        if (decode_cccc(op & 15))
            jsrTo(m_pcCurrentOp + m_regs.r[rrr(op)]);
    }
    // The extension word is consumed before jsrTo runs, so pc already points behind both words
    // when the subroutine is entered.
    void DSP::op_Bsr_xxxx(uint32_t) { const uint32_t d = consumeExt(); jsrTo(m_pcCurrentOp + d); }
    void DSP::op_Bsr_xxx(uint32_t op) { jsrTo(m_pcCurrentOp + disp9(op)); }
    void DSP::op_Bsr_Rn(uint32_t op) { jsrTo(m_pcCurrentOp + m_regs.r[rrr(op)]); }

    void DSP::op_Jcc_xxx(uint32_t op)
    {
        // The short target is an absolute address of 12 bits, so it reaches only the first 4096
        // words of program memory.
        if (decode_cccc((op >> 12) & 15))
            jumpTo(op & 0xFFF);
    }
    void DSP::op_Jcc_ea(uint32_t op)
    {
        // Decoded even when the jump is not taken, because decoding also updates the address
        // register or takes the extension word.
        const uint32_t t = decode_MMMRRR(mmm(op), rrr(op));
        if (decode_cccc(op & 15))
            jumpTo(t);
    }
    void DSP::op_Jmp_xxx(uint32_t op) { jumpTo(op & 0xFFF); }
    void DSP::op_Jmp_ea(uint32_t op) { jumpTo(decode_MMMRRR(mmm(op), rrr(op))); }
    void DSP::op_Jscc_xxx(uint32_t op)
    {
        if (decode_cccc((op >> 12) & 15))
            jsrTo(op & 0xFFF);
    }
    void DSP::op_Jscc_ea(uint32_t op)
    {
        // As in op_Jcc_ea, the effects of decoding must happen whether or not the condition holds.
        const uint32_t t = decode_MMMRRR(mmm(op), rrr(op));
        if (decode_cccc(op & 15))
            jsrTo(t);
    }
    void DSP::op_Jsr_xxx(uint32_t op) { jsrTo(op & 0xFFF); }
    void DSP::op_Jsr_ea(uint32_t op) { jsrTo(decode_MMMRRR(mmm(op), rrr(op))); }

    // ---------------------------------------------------------------- bit instructions

    bool DSP::bitOnTarget(Instruction inst, uint32_t op, BitOp bop)
    {
        // Common to the bit instructions: finds the operand, reads it and returns the old bit.
        // Test stops there, leaving carry to the caller; the other operations set carry to the old
        // bit and write the word back.
        const uint32_t bit = op & 0x1F;
        const EMemArea area = spaceS6(op);
        uint32_t v;
        enum { Routed, Plain, Periph, Reg } kind;
        uint32_t addr = 0;
        // The fields an instruction has tell its kind of operand. kind and addr are kept so that
        // the write goes back the same way without decoding again, which would step an address
        // register twice.
        if (hasField(inst, Field_MMM))
        {
            addr = decode_MMMRRR(mmm(op), rrr(op));
            kind = Routed;
            // immediate data (BTST only): the extension word is the operand
            v = isImmediate(mmm(op), rrr(op)) ? addr : readMemRouted(area, addr, inst);
        }
        else if (hasField(inst, Field_aaaaaa))
        {
            addr = (op >> 8) & 0x3F;
            kind = Plain;
            v = m_memory.get(area, addr);
        }
        else if (hasField(inst, Field_pppppp))
        {
            // The bit instructions hold their address field in bits 8 to 13, because the low five
            // bits are the bit number.
            addr = 0xFFFFC0 + ((op >> 8) & 0x3F);
            kind = Periph;
            v = memReadPeriph(area, addr, inst);
        }
        else if (hasField(inst, Field_qqqqqq))
        {
            addr = 0xFFFF80 + ((op >> 8) & 0x3F);
            kind = Periph;
            v = memReadPeriph(area, addr, inst);
        }
        else
        {
            addr = (op >> 8) & 0x3F;
            kind = Reg;
            v = readReg6(addr);
        }
        // A word has 24 bits but the field can name up to 31. Numbers from 24 on read as clear and
        // get an empty mask, so they leave the word as it is.
        const bool old = bit < 24 && ((v >> bit) & 1);
        if (bop == BitOp::Test)
            return old;
        uint32_t nv = v;
        const uint32_t mask = bit < 24 ? (1u << bit) : 0;
        switch (bop)
        {
        case BitOp::Clear: nv &= ~mask; break;
        case BitOp::Set: nv |= mask; break;
        default: nv ^= mask; break;
        }
        // Carry is set before the write back. If the operand is the status register itself, the
        // written word lands last and its carry bit stands.
        setFlag(SR_C, old);
        switch (kind)
        {
        case Routed: writeMemRouted(area, addr, nv); break;
        case Plain: memWrite(area, addr, nv); break;
        case Periph: memWritePeriph(area, addr, nv); break;
        case Reg: writeReg6(addr, nv); break;
        }
        return old;
    }

// The returned bit is dropped, as bitOnTarget has already put it into carry. The BTST handlers
// have to set carry themselves.
#define BIT_MODIFY(NAME, OP)                                                                                           \
    void DSP::op_##NAME##_ea(uint32_t op) { bitOnTarget(NAME##_ea, op, OP); }                                          \
    void DSP::op_##NAME##_aa(uint32_t op) { bitOnTarget(NAME##_aa, op, OP); }                                          \
    void DSP::op_##NAME##_pp(uint32_t op) { bitOnTarget(NAME##_pp, op, OP); }                                          \
    void DSP::op_##NAME##_qq(uint32_t op) { bitOnTarget(NAME##_qq, op, OP); }                                          \
    void DSP::op_##NAME##_D(uint32_t op) { bitOnTarget(NAME##_D, op, OP); }

    BIT_MODIFY(Bchg, BitOp::Change)
    BIT_MODIFY(Bclr, BitOp::Clear)
    BIT_MODIFY(Bset, BitOp::Set)
#undef BIT_MODIFY

#define BIT_TEST(NAME)                                                                                                 \
    void DSP::op_##NAME##_aa(uint32_t op) { setFlag(SR_C, bitOnTarget(NAME##_aa, op, BitOp::Test)); }                  \
    void DSP::op_##NAME##_pp(uint32_t op) { setFlag(SR_C, bitOnTarget(NAME##_pp, op, BitOp::Test)); }                  \
    void DSP::op_##NAME##_D(uint32_t op) { setFlag(SR_C, bitOnTarget(NAME##_D, op, BitOp::Test)); }

    BIT_TEST(Btst)
#undef BIT_TEST
    void DSP::op_Btst_qq(uint32_t op)
    {
        setFlag(SR_C, bitOnTarget(Btst_qq, op, BitOp::Test));
        // Only for X space, where bit 6 is clear. The check comes after carry is set, and gets the
        // full peripheral address and the bit number.
        if (!((op >> 6) & 1))
            btstSpinCheck(0xFFFF80 + ((op >> 8) & 0x3F), op & 0x1F);
    }
    void DSP::op_Btst_ea(uint32_t op)
    {
        // 0x30 is mode 6 with register 0, an absolute address. Only then is m_opWordB, the
        // extension word, the address that was tested; with immediate data it is the operand.
        const bool absolute = ((op >> 8) & 0x3F) == 0x30;
        setFlag(SR_C, bitOnTarget(Btst_ea, op, BitOp::Test));
        if (absolute && !((op >> 6) & 1))
            btstSpinCheck(m_opWordB, op & 0x1F);
    }

    // Jumps, subroutine jumps and relative branches on a bit: absolute target
    // for the J forms, displacement from the instruction for the BR/BS forms.
#define BIT_BRANCH(NAME, WANT, ABS, SUB)                                                                               \
    void DSP::op_##NAME##_ea(uint32_t op) { bitBranch(NAME##_ea, op, WANT, ABS, SUB); }                                \
    void DSP::op_##NAME##_aa(uint32_t op) { bitBranch(NAME##_aa, op, WANT, ABS, SUB); }                                \
    void DSP::op_##NAME##_pp(uint32_t op) { bitBranch(NAME##_pp, op, WANT, ABS, SUB); }                                \
    void DSP::op_##NAME##_qq(uint32_t op) { bitBranch(NAME##_qq, op, WANT, ABS, SUB); }                                \
    void DSP::op_##NAME##_S(uint32_t op) { bitBranch(NAME##_S, op, WANT, ABS, SUB); }

// A macro, so INST is a constant and the test for a wait loop drops out of handlers it does not
// concern. The extension word is taken even when the branch is not. A qq form that targets itself,
// by ext equal to its own address or by displacement 0, is waiting for the bit: serialStatusSpin
// gets the address, the bit and the value that ends the wait. Jclr to itself loops while the bit
// is 0, so that value is true.
#define bitBranch(INST, OP, WANT, ABS, SUB)                                                                            \
    do                                                                                                                 \
    {                                                                                                                  \
        const bool bitValue = bitOnTarget(INST, OP, BitOp::Test);                                                      \
        const uint32_t ext = consumeExt();                                                                             \
        if ((INST == Jclr_qq || INST == Jset_qq || INST == Brclr_qq || INST == Brset_qq) &&                            \
            ((ABS) ? ext == m_pcCurrentOp : ext == 0))                                                                 \
            serialStatusSpin(0xFFFF80 + ((OP >> 8) & 0x3F), OP & 0x1F, !(WANT));                                       \
        if (bitValue == (WANT))                                                                                        \
        {                                                                                                              \
            const uint32_t target = (ABS) ? ext : m_pcCurrentOp + ext;                                                 \
            if (SUB)                                                                                                   \
                jsrTo(target);                                                                                         \
            else                                                                                                       \
                jumpTo(target);                                                                                        \
        }                                                                                                              \
    } while (false)

    // The arguments are the bit value that takes the branch, whether the target is absolute, and
    // whether it is a subroutine call. Both macros must still be defined here, since bitBranch
    // expands only as these lines do.
    BIT_BRANCH(Jclr, false, true, false)
    BIT_BRANCH(Jset, true, true, false)
    BIT_BRANCH(Jsclr, false, true, true)
    BIT_BRANCH(Jsset, true, true, true)
    BIT_BRANCH(Brclr, false, false, false)
    BIT_BRANCH(Brset, true, false, false)
    BIT_BRANCH(Bsclr, false, false, true)
    BIT_BRANCH(Bsset, true, false, true)
#undef bitBranch
#undef BIT_BRANCH

    // ---------------------------------------------------------------- loops

    namespace
    {
        // The low eight bits come from bits 8 to 15 and the upper four from bits 0 to 3: 0x34 and
        // 2 give 0x234, or 564. The largest count is 4095.
        inline uint32_t imm12(uint32_t op) { return ((op >> 8) & 0xFF) | ((op & 0xF) << 8); }
    }

    void DSP::op_Do_ea(uint32_t op)
    {
        // The count is fetched in a statement of its own: C++ does not fix the order in which
        // arguments are evaluated, and both decoding and consumeExt have side effects.
        const uint32_t count = readMemRouted(spaceS6(op), decode_MMMRRR(mmm(op), rrr(op)), Do_ea);
        doCounted(count, consumeExt());
    }
    void DSP::op_Do_aa(uint32_t op)
    {
        const uint32_t count = m_memory.get(spaceS6(op), (op >> 8) & 0x3F);
        doCounted(count, consumeExt());
    }
    void DSP::op_Do_xxx(uint32_t op) { doCounted(imm12(op), consumeExt()); }
    void DSP::op_Do_S(uint32_t op)
    {
        const uint32_t count = readReg6((op >> 8) & 0x3F);
        doCounted(count, consumeExt());
    }
    // There is no count, so 0 is passed and the last argument marks the loop as endless. It calls
    // doStart directly, since doCounted is for loops with a count.
    void DSP::op_DoForever(uint32_t) { const uint32_t la = consumeExt(); doStart(0, la, true); }

    // The DOR forms differ from DO only in the loop end, which is an offset from the instruction's
    // own address. With the instruction at $100 and an extension word of $10 it is $110.
    void DSP::op_Dor_ea(uint32_t op)
    {
        const uint32_t count = readMemRouted(spaceS6(op), decode_MMMRRR(mmm(op), rrr(op)), Dor_ea);
        doCounted(count, m_pcCurrentOp + consumeExt());
    }
    void DSP::op_Dor_aa(uint32_t op)
    {
        const uint32_t count = m_memory.get(spaceS6(op), (op >> 8) & 0x3F);
        doCounted(count, m_pcCurrentOp + consumeExt());
    }
    void DSP::op_Dor_xxx(uint32_t op) { doCounted(imm12(op), m_pcCurrentOp + consumeExt()); }
    void DSP::op_Dor_S(uint32_t op)
    {
        const uint32_t count = readReg6((op >> 8) & 0x3F);
        doCounted(count, m_pcCurrentOp + consumeExt());
    }
    void DSP::op_DorForever(uint32_t) { const uint32_t la = m_pcCurrentOp + consumeExt(); doStart(0, la, true); }

    void DSP::op_Enddo(uint32_t) { doEnd(); }

    void DSP::op_BRKcc(uint32_t op)
    {
        if (!decode_cccc(op & 15))
            return;
        // la must be read before doEnd, because ending a loop brings back the la of the loop
        // around it. With la = $105 execution goes on at $106.
        jumpTo(m_regs.la + 1);
        doEnd();
    }

    void DSP::op_Rep_ea(uint32_t op)
    {
        // Decoding happens once, before repExec, so an address register steps once and not once
        // per repetition.
        const uint32_t count = m_memory.get(spaceS6(op), decode_MMMRRR(mmm(op), rrr(op)));
        repExec(count);
    }
    void DSP::op_Rep_aa(uint32_t op) { repExec(m_memory.get(spaceS6(op), (op >> 8) & 0x3F)); }
    void DSP::op_Rep_xxx(uint32_t op) { repExec(imm12(op)); }
    void DSP::op_Rep_S(uint32_t op) { repExec(readReg6((op >> 8) & 0x3F)); }

    // ---------------------------------------------------------------- program control

    void DSP::op_Rts(uint32_t)
    {
        // The return address is read from the top entry before pop removes it. SR stays as the
        // subroutine left it, unlike in op_Rti.
        m_regs.pc = ssh();
        pop();
    }

    void DSP::op_Rti(uint32_t)
    {
        m_regs.pc = ssh();
        m_regs.sr = ssl();
        // The flags just restored are final. If the dirty marks stayed, flags still owed from an
        // earlier ALU result would later be worked out over them.
        m_regs.ccrDirty = 0;
        pop();
        m_mode = ProcessingMode::DefaultPreventInterrupt;
        // Must follow the change of m_mode, so that the step function is chosen for the new mode.
        updateStepFunc();
    }

    void DSP::op_Trap(uint32_t) {}
    void DSP::op_Trapcc(uint32_t op) { (void)decode_cccc(op & 15); }

    void DSP::op_Debug(uint32_t)
    {
        // The debugger and the callback are independent and either may be absent. pc is not
        // touched, so execution goes on behind the instruction once they return.
        DSP56K_LOG("Entering DEBUG mode");
        if (m_debugger)
            m_debugger->onDebugInstruction(*this);
        if (m_debugCallback)
            m_debugCallback();
    }

    void DSP::op_Debugcc(uint32_t op)
    {
        if (!decode_cccc(op & 15))
            return;
        DSP56K_LOG("Entering DEBUG mode because condition is met");
        op_Debug(op);
    }

    void DSP::op_Ifcc(uint32_t op)
    {
        // On a false condition the ALU half of the instruction is skipped altogether, so neither
        // accumulators nor flags change.
        if (!decode_cccc((op >> 8) & 15))
            return;
        // the condition codes (and which of them are unread) as they were
        const uint32_t ccr = m_regs.sr & 0xFF;
        const int64_t last = m_regs.lastAluResult;
        // The SR byte, the last result and the dirty marks belong together. Putting back SR alone
        // would let a later flag read work from the result of this operation.
        const uint32_t dirty = m_regs.ccrDirty;
        (this->*m_currentEntry->alu)(op);
        // Only the low byte is put back; the upper bits of SR keep what the ALU operation left
        // there.
        m_regs.sr = (m_regs.sr & ~0xFFu) | ccr;
        m_regs.lastAluResult = last;
        m_regs.ccrDirty = dirty;
    }

    void DSP::op_Ifcc_U(uint32_t op)
    {
        // The counterpart of op_Ifcc that lets the ALU operation update the condition codes, so
        // nothing is saved or restored.
        if (decode_cccc((op >> 8) & 15))
            (this->*m_currentEntry->alu)(op);
    }

    void DSP::op_Pflush(uint32_t) { errNotImplemented("PFLUSH"); }
    void DSP::op_Pflushun(uint32_t) {}
    void DSP::op_Pfree(uint32_t) { m_icache.pfree(); }
    void DSP::op_Plock(uint32_t op) { m_icache.plock(decode_MMMRRR(mmm(op), rrr(op))); }
    // errNotImplemented sets pc from the instruction's own address, so the word consumed here is
    // not counted twice.
    void DSP::op_Plockr(uint32_t) { consumeExt(); errNotImplemented("PLOCKR"); }
    void DSP::op_Punlock(uint32_t) { errNotImplemented("PUNLOCK"); }
    void DSP::op_Punlockr(uint32_t) { consumeExt(); errNotImplemented("PUNLOCKR"); }

    void DSP::op_Illegal(uint32_t) {}

    void DSP::op_Reset(uint32_t) { resetSW(); }

    void DSP::op_Stop(uint32_t)
    {
        // pc is put back to STOP below, so the instruction can run again and again; the flag keeps
        // the log to one line for a stop.
        if (!m_stopped)
            DSP56K_LOG("STOP instruction at PC " + hex6(m_pcCurrentOp));
        m_stopped = true;
        m_regs.pc = m_pcCurrentOp;
    }

    void DSP::op_Wait(uint32_t)
    {
        processExternalInterrupts();
        // External interrupts are taken in first, so that one which has just arrived counts. Only
        // the entry at the read position of the 1024-entry ring is looked at; if it is not masked
        // the wait ends, and pc already stands behind WAIT.
        if (hasPendingInterrupts() && !isInterruptMasked(m_pending[m_pendingRead & 1023]))
        {
            m_waiting = false;
            return;
        }
        // Sleep until the peripherals' next event: the counters jump ahead.
        const uint64_t t = m_periphTarget, i = serviceCount();
        // At least 32 steps: a target 100 ahead gives 100, one only 10 ahead gives 32. Testing t >
        // i first keeps the unsigned difference from wrapping when the target has passed.
        const uint64_t d = (t > i && t - i > 32) ? t - i : 32;
        m_regs.instructions += d;
        m_regs.cycles += d;
        // Kept apart so that runBatch can leave the slept steps out of its count of instructions
        // that were really run.
        m_waitedInstructions += d;
        m_waiting = true;
        // pc goes back to WAIT, so the next step comes here again and checks the interrupts anew
        // until one can be taken.
        m_regs.pc = m_pcCurrentOp;
    }
}
