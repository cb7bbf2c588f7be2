// The interpreter's dispatch table, and handlers specialised for the values
// of their register fields for the instructions that dominate
// signal-processing loops: XY double moves and the multiply family of
// parallel instructions (the specialised ABS, AND and single X and Y moves
// are with their generic handlers).
#include <utility>

#include "dsp56300/dsp.h"
#include "dsp56300/dsp_special.h"

namespace dsp56k
{
    // Turns opcode fields into template arguments, so that a handler has its registers and
    // directions fixed at compile time. Index sequences instantiate one handler per field
    // combination into tables, and the lookup functions pack the fields of a word in the same bit
    // order; the two sides must change together. The dispatch table keeps the generic handlers
    // first and appends specialised ones, which are found by comparing field values instead.
    // Whether a move touches an accumulator decides if it may simply run after its multiply.
    template <uint32_t W, uint32_t w, uint32_t ee, uint32_t ff, bool Inc>
    [[gnu::always_inline]] inline void DSP::opCE_Movexy(uint32_t op)
    {
        // Only entries 2 and 3 reach writeReg6, for A and B, because ee 0 and 1 load X0 and X1
        // directly.
        static constexpr uint32_t xRegs[4] = {4, 5, 14, 15};
        static constexpr uint32_t yRegs[4] = {6, 7, 14, 15};
        // The mode is processor state and not part of the opcode word, so it cannot be a template
        // argument and is tested on each run.
        if (sixteenBit())
        {
            // the registers through their sixteen-bit views
            op_Movexy(op);
            return;
        }
        const uint32_t rx = (op >> 8) & 7;
        // The Y address register comes from the bank that rx does not use: with rx = 2 a field of
        // 1 gives R5, with rx = 6 it gives R1. The two address updates therefore never hit the
        // same register.
        const uint32_t ry = ((rx & 4) ? 0 : 4) + ((op >> 13) & 3);
        // Inc stands for mode 3 in both fields. The word is not checked here, so whoever selects
        // the handler has to test them.
        const uint32_t ax = Inc ? postIncrement(rx) : decode_XMove_MMRRR((op >> 11) & 3, rx);
        const uint32_t ay = Inc ? postIncrement(ry) : decode_XMove_MMRRR((op >> 20) & 3, ry);
        uint32_t vx, vy;
        // Both values are fetched before anything is written. With W = 1, ee = 2, w = 0 and ff = 2
        // the word loads A from X and stores A to Y, and the store must see the old A.
        if constexpr (W)
            vx = m_memory.get(MemArea_X, ax);
        else if constexpr (ee == 0)
            vx = reg_x0();
        else if constexpr (ee == 1)
            vx = reg_x1();
        else
            vx = readAcc24(ee == 2 ? m_regs.a : m_regs.b);
        if constexpr (w)
            vy = m_memory.get(MemArea_Y, ay);
        else if constexpr (ff == 0)
            vy = reg_y0();
        else if constexpr (ff == 1)
            vy = reg_y1();
        else
            vy = readAcc24(ff == 2 ? m_regs.a : m_regs.b);
        if constexpr (!W)
            memWrite(MemArea_X, ax, vx);
        if constexpr (!w)
            memWrite(MemArea_Y, ay, vy);
        if constexpr (W)
        {
            if constexpr (ee == 0)
                set_x0(vx);
            else if constexpr (ee == 1)
                set_x1(vx);
            else
                writeReg6(xRegs[ee], vx);
        }
        if constexpr (w)
        {
            if constexpr (ff == 0)
                set_y0(vy);
            else if constexpr (ff == 1)
                set_y1(vy);
            else
                writeReg6(yRegs[ff], vy);
        }
    }

    template <uint32_t QQQ, uint32_t D, uint32_t K, bool Accumulate, bool Round>
    [[gnu::always_inline]] inline void DSP::opCE_Mul(uint32_t op)
    {
        uint32_t s2;
        const uint32_t s1 = readQQQ1(QQQ, s2);
        // Each shift pair sign-extends 24 bits. The final 9 is one bit for the fractional format
        // and eight to put a 56-bit result at the top of 64 bits: 0x400000 squared (0.5 * 0.5) is
        // 2^44 and becomes 2^53. The largest magnitude, 0x800000 squared, ends as 2^55, so the
        // negation for K cannot overflow.
        const int64_t p = int64_t(uint64_t(int64_t(int32_t(s1 << 8) >> 8) * int64_t(int32_t(s2 << 8) >> 8)) << 9);
        alu_mpy(D, K ? -p : p, Accumulate, Round);
    }

    // The multiply can finish, including its write to D, before the move starts, because a move
    // limited to these loads never reads or replaces D.
    template <uint32_t QQQ, uint32_t D, uint32_t K, bool Accumulate, bool Round, uint32_t ee, uint32_t ff, bool Inc>
    void DSP::opCE_MulMovexy(uint32_t op)
    {
        // The move loads only X0/X1 and Y0/Y1, which the multiply reads first.
        opCE_Mul<QQQ, D, K, Accumulate, Round>(op);
        opCE_Movexy<1, 1, ee, ff, Inc>(op);
    }

    void DSP::op_ParallelPlain(uint32_t op)
    {
        // The move part neither reads nor writes an accumulator: no ordering to keep.
        const CacheEntry& e = *m_currentEntry;
        // Fetched before the first call, so the second does not depend on the entry after the ALU
        // handler has run.
        const Handler move = e.move;
        (this->*e.alu)(op);
        (this->*move)(op);
    }

    namespace
    {
        // index = W + 2 * w + 4 * ee + 16 * ff
        template <size_t... I>
        constexpr std::array<Permutation, sizeof...(I)> movexyPermutations(std::index_sequence<I...>)
        {
            return {Permutation{Movexy, &DSP::opCE_Movexy<I & 1, (I >> 1) & 1, (I >> 2) & 3, (I >> 4) & 3>, 4,
                                {{{Field_W, I & 1}, {Field_w, (I >> 1) & 1}, {Field_ee, (I >> 2) & 3}, {Field_ff, (I >> 4) & 3}}}}...};
        }

        // constinit guarantees that the table is complete before the constructor of g_jumptable,
        // which runs at start-up, copies from it.
        constinit const std::array<Permutation, 64> g_permutationsMovexy = movexyPermutations(std::make_index_sequence<64>());

        // Indexed by Instruction, so the rows of the include have to stand in the order of that
        // enumeration.
        const DSP::Handler g_handlers[InstructionCount] = {
#define ROW(name, mn, pat, syn, ext, flags) &DSP::op_##name,
#include "dsp56300/opcode_rows.inc"
#undef ROW
        };

        template <bool Acc, bool Round, size_t... I>
        constexpr std::array<DSP::Handler, 32> mulTable(std::index_sequence<I...>)
        {
            // index = QQQ * 4 + d * 2 + k
            return {&DSP::opCE_Mul<(I >> 2) & 7, (I >> 1) & 1, I & 1, Acc, Round>...};
        }

        // QQQ = 5, d = 1, k = 0 gives 22; with ee = 1 and ff = 0 that becomes 22 * 4 + 2 = 90, and
        // with inc = 1 the index is 181.
        template <bool Acc, bool Round, size_t... I>
        constexpr std::array<DSP::Handler, 256> fusedTable(std::index_sequence<I...>)
        {
            // index = ((QQQ * 4 + d * 2 + k) * 4 + ee * 2 + ff) * 2 + inc, ee and ff 0 or 1
            return {&DSP::opCE_MulMovexy<(I >> 5) & 7, (I >> 4) & 1, (I >> 3) & 1, Acc, Round, (I >> 2) & 1, (I >> 1) & 1, (I & 1) != 0>...};
        }

        const auto g_fusedMpy = fusedTable<false, false>(std::make_index_sequence<256>());
        const auto g_fusedMac = fusedTable<true, false>(std::make_index_sequence<256>());
        const auto g_fusedMpyr = fusedTable<false, true>(std::make_index_sequence<256>());
        const auto g_fusedMacr = fusedTable<true, true>(std::make_index_sequence<256>());
        const auto g_mpy = mulTable<false, false>(std::make_index_sequence<32>());
        const auto g_mpyr = mulTable<false, true>(std::make_index_sequence<32>());
        const auto g_mac = mulTable<true, false>(std::make_index_sequence<32>());
        const auto g_macr = mulTable<true, true>(std::make_index_sequence<32>());
    }

    Jumptable::Jumptable()
    {
        // 110 is the sum of the tables added below, 2 + 8 + 64 + 16 + 2 + 16 + 2, so the appends
        // need no reallocation.
        m_handlers.reserve(InstructionCount + 110);
        m_handlers.assign(std::begin(g_handlers), std::end(g_handlers));
        // Every word of these is served by one of their specialised handlers.
        for (Instruction i : {Movex_ea, Movex_aa, Movey_ea, Movey_aa})
            m_handlers[i] = nullptr;
        addPermutations(Abs, g_permutationsAbs);
        addPermutations(And_SD, g_permutationsAnd_SD);
        addPermutations(Movexy, g_permutationsMovexy);
        addPermutations(Movex_ea, g_permutationsMovex_ea);
        addPermutations(Movex_aa, g_permutationsMovex_aa);
        addPermutations(Movey_ea, g_permutationsMovey_ea);
        addPermutations(Movey_aa, g_permutationsMovey_aa);
    }

    // Appends the handlers and files their conditions under i. The slot number is taken before the
    // push, when the size is still the index of the next element.
    void Jumptable::addPermutations(Instruction i, std::span<const Permutation> perms)
    {
        PermutationList& list = m_permutations[i];
        list.clear();
        for (const Permutation& p : perms)
        {
            list.push_back({uint32_t(m_handlers.size()), {p.fields.begin(), p.fields.begin() + p.fieldCount}});
            m_handlers.push_back(p.handler);
        }
    }

    // Scans the list in order and returns the first entry whose conditions all hold; an entry
    // without conditions would match every word.
    DSP::Handler Jumptable::resolvePermutation(Instruction i, uint32_t op) const
    {
        for (const PermutationInfo& info : m_permutations[i])
        {
            bool all = true;
            for (const FieldValue& c : info.conditions)
                all = all && getFieldValue(i, c.field, op) == c.value;
            if (all)
                return m_handlers[info.index];
        }
        // The slot equals the instruction number because the generic handlers were placed first.
        // For the four instructions cleared in the constructor this is null.
        return m_handlers[i];
    }

    // Defined after the handler tables of this unit, which its constructor reads.
    const Jumptable g_jumptable;

    DSP::Handler genericHandler(Instruction inst) { return g_handlers[inst]; }

    // Bits 6 to 4 hold QQQ, bit 3 d and bit 2 k: a low byte of 0x58 gives 5, 1 and 0, hence index
    // 22. Each table covers all 32 combinations, so these four instructions always get a handler.
    DSP::Handler specialisedHandler(Instruction inst, uint32_t op)
    {
        switch (inst)
        {
        case Mpy_S1S2D: return g_mpy[(((op >> 4) & 7) << 2) | (((op >> 3) & 1) << 1) | ((op >> 2) & 1)];
        case Mpyr_S1S2D: return g_mpyr[(((op >> 4) & 7) << 2) | (((op >> 3) & 1) << 1) | ((op >> 2) & 1)];
        case Mac_S1S2: return g_mac[(((op >> 4) & 7) << 2) | (((op >> 3) & 1) << 1) | ((op >> 2) & 1)];
        case Macr_S1S2: return g_macr[(((op >> 4) & 7) << 2) | (((op >> 3) & 1) << 1) | ((op >> 2) & 1)];
        default: return nullptr;
        }
    }

    DSP::Handler fusedParallelHandler(Instruction alu, Instruction move, uint32_t op)
    {
        if (move != Movexy)
            return nullptr;
        const uint32_t W = (op >> 15) & 1, w = (op >> 22) & 1, ee = (op >> 18) & 3, ff = (op >> 16) & 3;
        // The fused tables exist only for two loads into X0 or X1 and Y0 or Y1; stores and
        // accumulator destinations go back to the caller as null.
        if (!W || !w || ee > 1 || ff > 1)
            return nullptr;
        // Both updates (Rn)+ (MM = 3 in both fields) take the form without the mode switch.
        const uint32_t inc = ((op >> 11) & 3) == 3 && ((op >> 20) & 3) == 3;
        const uint32_t idx = (((((((op >> 4) & 7) << 2) | (((op >> 3) & 1) << 1) | ((op >> 2) & 1)) << 2) | (ee << 1) | ff) << 1) | inc;
        switch (alu)
        {
        case Mpy_S1S2D: return g_fusedMpy[idx];
        case Mac_S1S2: return g_fusedMac[idx];
        case Mpyr_S1S2D: return g_fusedMpyr[idx];
        case Macr_S1S2: return g_fusedMacr[idx];
        default: return nullptr;
        }
    }

    // Answers from the register fields of the word alone, counting sources as well as
    // destinations.
    bool moveTouchesAccumulators(Instruction move, uint32_t op)
    {
        auto isAcc5 = [](uint32_t code) { return code >= 8 && code <= 15; };
        switch (move)
        {
        case Move_Nop: case Move_ea:
            return false;
        case Move_xx:
            return isAcc5((op >> 16) & 0x1F);
        case Mover:
            return isAcc5((op >> 13) & 0x1F) || isAcc5((op >> 8) & 0x1F);
        // The register code is split: bits 21 and 20 are its upper part, bits 18 to 16 its lower.
        // Values 1 and 6 join to 14, which counts as an accumulator.
        case Movex_ea: case Movey_ea: case Movex_aa: case Movey_aa:
            return isAcc5((((op >> 20) & 3) << 3) | ((op >> 16) & 7));
        case Movexy:
            return ((op >> 18) & 3) >= 2 || ((op >> 16) & 3) >= 2;
        // An unlisted move is assumed to touch them, which at worst keeps an ordering that was not
        // needed.
        default:
            return true;
        }
    }
}
