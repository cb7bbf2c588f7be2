/*
 * Decodes 24-bit instruction words by comparing them with a table of bit patterns, and answers
 * questions about the result: length, flags, cycles and whether program memory is written. The
 * constructor sorts the table rows into non-parallel instructions, parallel moves and parallel ALU
 * operations, and a lookup walks one of these lists until a row both matches the bits and passes
 * the operand checks. A parallel word is looked up twice, once for its move and once for its ALU
 * half. Operand fields are located once from the pattern letters and then read from a table.
 */
#include "dsp56300/opcodes.h"

#include <cstring>

namespace dsp56k
{
    namespace
    {
        // Collects the places where the pattern holds c. The first character stands for bit 23 and
        // the last for bit 0, so a pattern starting with "01" sets bit 23 in the mask for '0' and
        // bit 22 in the mask for '1'. Operand letters end up in neither mask.
        constexpr uint32_t patternMask(const char* p, char c)
        {
            uint32_t m = 0;
            for (int i = 0; i < 24; ++i)
                if (p[i] == c)
                    m |= 1u << (23 - i);
            return m;
        }

        // Indexed by Instruction, so the rows must stand in the order of that enum. Both tables
        // include the same rows, which keeps patterns and mnemonics in step.
        constexpr OpcodeInfo g_opcodes[InstructionCount] = {
#define ROW(name, mn, pat, syn, ext, flags) \
    {name, pat, syn, ext, patternMask(pat, '0'), patternMask(pat, '1'), flags},
#include "dsp56300/opcode_rows.inc"
#undef ROW
        };

        // The name the disassembler prints for each row, indexed like the table.
        constexpr const char* g_mnemonics[InstructionCount] = {
#define ROW(name, mn, pat, syn, ext, flags) mn,
#include "dsp56300/opcode_rows.inc"
#undef ROW
        };

        // A field is identified by its letter and the exact length of its run, since one letter
        // serves several widths.
        struct FieldKind
        {
            char letter;
            uint32_t width;
        };

        // Indexed by Field: an entry added or moved here needs the same change in that enum. The
        // two '?' entries are the 8-bit and 16-bit gaps that a parallel row leaves for its other
        // half.
        constexpr FieldKind g_fieldKinds[FieldCount] = {
            {'a', 1}, {'a', 3}, {'a', 4}, {'a', 5}, {'a', 6}, {'a', 12}, {'b', 5}, {'C', 4},
            {'d', 1}, {'d', 2}, {'d', 3}, {'d', 4}, {'d', 5}, {'d', 6}, {'D', 1}, {'D', 4}, {'D', 5},
            {'D', 6}, {'e', 1}, {'e', 2}, {'E', 2}, {'e', 5}, {'e', 6}, {'f', 2}, {'F', 1}, {'g', 3},
            {'h', 4}, {'i', 1}, {'i', 5}, {'i', 6}, {'i', 8}, {'J', 1}, {'J', 2}, {'J', 3}, {'k', 1},
            {'L', 1}, {'L', 2}, {'m', 2}, {'M', 2}, {'M', 3}, {'p', 6}, {'q', 2}, {'q', 3}, {'q', 1}, {'q', 5},
            {'q', 6}, {'Q', 2}, {'Q', 3}, {'Q', 4}, {'r', 2}, {'R', 3}, {'s', 1}, {'s', 3}, {'s', 4},
            {'s', 5}, {'S', 1}, {'S', 3}, {'t', 3}, {'T', 3}, {'w', 1}, {'W', 1}, {'l', 1}, {'o', 1}, {'o', 2},
            {'o', 3}, {'o', 4}, {'o', 5}, {'o', 6}, {'?', 8}, {'?', 16},
        };

        // Holds the place of every field in every pattern, so that reading an operand needs no
        // search through the text.
        struct FieldTable
        {
            RuntimeFieldInfo info[InstructionCount][FieldCount];

            FieldTable()
            {
                for (uint32_t i = 0; i < InstructionCount; ++i)
                {
                    const char* p = g_opcodes[i].pattern;
                    for (uint32_t f = 0; f < FieldCount; ++f)
                    {
                        const auto& k = g_fieldKinds[f];
                        uint32_t pos = 0;
                        while (pos < 24)
                        {
                            if (p[pos] != k.letter)
                            {
                                ++pos;
                                continue;
                            }
                            uint32_t end = pos;
                            while (end < 24 && p[end] == k.letter)
                                ++end;
                            // Only a run of exactly this width counts, and the leftmost one wins.
                            // A run of six d is skipped as a whole when the three-bit d field is
                            // sought, not read as two of them.
                            if (end - pos == k.width)
                            {
                                // Lowest bit, width and mask. A six-letter run starting at
                                // character 2 gives 24 - 2 - 6 = 16, 6 and 0x3F. A field without a
                                // matching run keeps its initial entry.
                                info[i][f] = {24 - pos - k.width, k.width, (1u << k.width) - 1};
                                break;
                            }
                            pos = end;
                        }
                    }
                }
            }
        };

        // A static inside the function is built at the first call, so the table is complete even
        // if another file's static initialiser asks first.
        const FieldTable& fieldTable()
        {
            static const FieldTable t;
            return t;
        }

        // Forces the table to be built before any DSP thread runs.
        const FieldTable& g_fieldTableInit = fieldTable();

        // Tells whether a register code names a register the instruction accepts. Codes 0 to 3
        // pass only for the four address-calculating instructions listed. The refused codes from
        // 0x28 up can occur only in six-bit fields; 0x2A, 0x30 and 0x31 between them are accepted.
        bool validRegisterCode(Instruction inst, uint32_t v)
        {
            if (v < 4)
                return inst == Lra_Rn || inst == Lra_xxxx || inst == Lua_ea || inst == Lua_Rn;
            if (v == 0x28 || v == 0x29 || (v >= 0x2B && v <= 0x2F) || (v >= 0x32 && v <= 0x37))
                return false;
            return true;
        }

        // Second stage of a match, for words whose fixed bits fit but whose operand bits do not. A
        // refusal does not make the word illegal at once: the search goes on with the next row.
        bool checkValid(const OpcodeInfo& oi, uint32_t word, bool parallel)
        {
            const Instruction inst = oi.instruction;
            // A word has bits 0 to 23, but five bits can express up to 31.
            if (hasField(inst, Field_bbbbb) && getFieldValue(inst, Field_bbbbb, word) > 23)
                return false;
            // Which source codes are refused depends on the kind of instruction. In parallel words
            // code 0 is refused for add and subtract, and codes 1 to 3 for the compares and Tfr;
            // in non-parallel ones codes 1 to 3 are refused throughout.
            if (hasField(inst, Field_JJJ))
            {
                const uint32_t jjj = getFieldValue(inst, Field_JJJ, word);
                if (parallel)
                {
                    if ((inst == Add_SD || inst == Sub_SD) && jjj == 0)
                        return false;
                    if ((inst == Cmp_S1S2 || inst == Cmpm_S1S2 || inst == Tfr) && jjj >= 1 && jjj <= 3)
                        return false;
                }
                else if (jjj >= 1 && jjj <= 3)
                    return false;
            }
            if (hasField(inst, Field_DDDD) && getFieldValue(inst, Field_DDDD, word) < 4)
                return false;
            if (hasField(inst, Field_dddddd) && !validRegisterCode(inst, getFieldValue(inst, Field_dddddd, word)))
                return false;
            if (hasField(inst, Field_ddddd) && !validRegisterCode(inst, getFieldValue(inst, Field_ddddd, word)))
                return false;
            if (hasField(inst, Field_dd) && hasField(inst, Field_ddd))
            {
                // The register code is split over two fields here: dd = 1 and ddd = 2 make code
                // 10.
                const uint32_t v = (getFieldValue(inst, Field_dd, word) << 3) | getFieldValue(inst, Field_ddd, word);
                if (!validRegisterCode(inst, v))
                    return false;
            }
            if (hasField(inst, Field_eeeee) && !validRegisterCode(inst, getFieldValue(inst, Field_eeeee, word)))
                return false;
            if (hasField(inst, Field_eeeeee) && !validRegisterCode(inst, getFieldValue(inst, Field_eeeeee, word)))
                return false;
            // The constant is a set with one bit per code: 0 to 7, 10, 16, 17 and 24 to 31 are
            // accepted.
            if (hasField(inst, Field_DDDDD) && !((0xFF0304FFu >> getFieldValue(inst, Field_DDDDD, word)) & 1))
                return false;
            // Mode 6 takes its operand from the extension word, and the register bits select how:
            // 4 means immediate data, 0 an absolute address, and the others do not exist. The row
            // must allow the form, and immediate data needs W = 1 because it can only be a source.
            if (hasField(inst, Field_MMM) && getFieldValue(inst, Field_MMM, word) == 6)
            {
                const uint32_t rrr = getFieldValue(inst, Field_RRR, word);
                if (rrr == 4)
                {
                    if (!(oi.extensionWord & ExtImmediate))
                        return false;
                    if (hasField(inst, Field_W) && getFieldValue(inst, Field_W, word) != 1)
                        return false;
                }
                else if (rrr == 0)
                {
                    if (!(oi.extensionWord & ExtAbsoluteEa))
                        return false;
                }
                else
                    return false;
            }
            return true;
        }

        // Base cost and additions by addressing mode: extra1 applies to modes 0, 1, 5 and 7, while
        // extra2 and extra3 are added together for mode 6.
        struct Cycles
        {
            uint8_t base, extra1, extra2, extra3;
        };

        struct CycleTable
        {
            Cycles c[InstructionCount];
            void set(std::initializer_list<Instruction> list, Cycles v)
            {
                for (auto i : list)
                    c[i] = v;
            }
            // Instructions not listed cost one cycle. If an instruction stands in two lists, the
            // later call wins.
            CycleTable()
            {
                for (auto& e : c)
                    e = {1, 0, 0, 0};
                set({Movexr_A, Moveyr_A}, {1, 1, 0, 0});
                set({Movel_ea}, {1, 1, 1, 0});
                set({Movex_ea, Movexr_ea, Movey_ea, Moveyr_ea, Movec_ea}, {1, 1, 1, 1});
                set({Add_xxxx, And_xxxx, Cmp_xxxxS2, Eor_xxxx, Or_xxxx, Sub_xxxx, Maci_xxxx, Macri_xxxx, Mpyi, Mpyri,
                     Extract_CoS2, Extractu_CoS2, Insert_CoS2, Bchg_aa, Bchg_pp, Bchg_qq, Bchg_D, Bclr_aa, Bclr_pp,
                     Bclr_qq, Bclr_D, Bset_aa, Bset_pp, Bset_qq, Bset_D, Btst_aa, Btst_pp, Btst_qq, Btst_D, Movex_aa,
                     Movey_aa, Movex_Rnxxx, Movey_Rnxxx},
                    {2, 0, 0, 0});
                set({Bchg_ea, Bclr_ea, Bset_ea, Btst_ea, Movep_ppea, Movep_Xqqea, Movep_Yqqea, Movep_eapp, Movep_eaqq,
                     Plock, Punlock},
                    {2, 1, 1, 0});
                set({Andi, Ori, Jmp_xxx, Jsr_xxx, Lra_Rn, Lra_xxxx, Lua_ea, Lua_Rn, Movex_Rnxxxx, Movey_Rnxxxx, Rti, Rts},
                    {3, 0, 0, 0});
                set({Jmp_ea, Jsr_ea}, {3, 1, 1, 0});
                set({Bcc_xxx, Bcc_Rn, Bra_xxxx, Bra_xxx, Bra_Rn, BScc_xxx, BScc_Rn, Bsr_xxx, Bsr_Rn, DoForever,
                     DorForever, Jcc_xxx, Jcc_ea, Jscc_xxx, Jscc_ea, Jclr_aa, Jclr_pp, Jclr_qq, Jclr_S, Jsclr_aa,
                     Jsclr_pp, Jsclr_qq, Jsclr_S, Jset_aa, Jset_pp, Jset_qq, Jset_S, Jsset_aa, Jsset_pp, Jsset_qq,
                     Jsset_S, Plockr, Punlockr},
                    {4, 0, 0, 0});
                set({Jclr_ea, Jsclr_ea, Jset_ea, Jsset_ea}, {4, 1, 0, 0});
                set({Bcc_xxxx, BScc_xxxx, Bsr_xxxx, BRKcc, Debugcc, Illegal, Norm, Brclr_aa, Brclr_pp, Brclr_qq,
                     Brclr_S, Brset_aa, Brset_pp, Brset_qq, Brset_S, Bsclr_aa, Bsclr_pp, Bsclr_qq, Bsclr_S, Bsset_aa,
                     Bsset_pp, Bsset_qq, Bsset_S, Do_aa, Do_xxx, Do_S, Dor_aa, Dor_xxx, Dor_S, Rep_aa, Rep_xxx, Rep_S},
                    {5, 0, 0, 0});
                set({Brclr_ea, Brset_ea, Bsclr_ea, Bsset_ea, Do_ea, Dor_ea, Rep_ea}, {5, 1, 0, 0});
                set({Movem_aa}, {6, 0, 0, 0});
                set({Movem_ea}, {6, 1, 1, 0});
                set({Reset}, {7, 0, 0, 0});
                set({Trap, Trapcc}, {9, 0, 0, 0});
                set({Stop, Wait}, {10, 0, 0, 0});
            }
        };

        const CycleTable g_cycles;
    }

    // Does no check that the pattern has the field; callers ask hasField first where it may be
    // missing.
    const RuntimeFieldInfo& getFieldInfo(Instruction i, Field f)
    {
        return fieldTable().info[i][f];
    }

    const char* mnemonic(Instruction i)
    {
        if (i < 0 || i >= InstructionCount)
            return "?";
        return g_mnemonics[i];
    }

    Opcodes::Opcodes()
    {
        // The lists keep table order, and the first valid match wins, so the order of the rows
        // decides when a word fits more than one.
        for (const auto& oi : g_opcodes)
        {
            if (oi.instruction == ResolveCache)
                continue;
            const bool alu8 = hasField(oi.instruction, Field_AluOperation);
            const bool move16 = hasField(oi.instruction, Field_MoveOperation);
            // A row with a 16-bit gap describes only the low ALU byte, and one with an 8-bit gap
            // only the move above it. Rows without a gap cover the whole word.
            if (move16 && !alu8)
                m_parallelAlu.push_back(&oi);
            else if (!move16 && !alu8)
                m_nonParallel.push_back(&oi);
            else
                m_parallelMove.push_back(&oi);
        }
    }

    // The index is used as it is and has to be below InstructionCount.
    const OpcodeInfo& Opcodes::getOpcodeInfoAt(uint32_t index)
    {
        return g_opcodes[index];
    }

    const OpcodeInfo* Opcodes::findOpcodeInfo(uint32_t word, const std::vector<const OpcodeInfo*>& list, bool parallel) const
    {
        for (const auto* oi : list)
            if (oi->matches(word) && checkValid(*oi, word, parallel))
                return oi;
        return nullptr;
    }

    // Never returns null: a word without a valid row yields the Illegal row. The move and ALU
    // lookups below return null instead, so their callers have to test.
    const OpcodeInfo* Opcodes::findNonParallelOpcodeInfo(uint32_t word) const
    {
        const auto* oi = findOpcodeInfo(word, m_nonParallel, false);
        return oi ? oi : &g_opcodes[Illegal];
    }

    const OpcodeInfo* Opcodes::findParallelMoveOpcodeInfo(uint32_t word) const
    {
        return findOpcodeInfo(word, m_parallelMove, true);
    }

    const OpcodeInfo* Opcodes::findParallelAluOpcodeInfo(uint32_t word) const
    {
        return findOpcodeInfo(word, m_parallelAlu, true);
    }

    // Returns the move row and passes the ALU row out through alu. Without a valid move the result
    // is Illegal with alu null. A low byte of 0 carries no ALU operation, so the second search is
    // skipped.
    const OpcodeInfo* Opcodes::findParallelOpcodeInfo(uint32_t word, const OpcodeInfo*& alu) const
    {
        alu = nullptr;
        const auto* move = findParallelMoveOpcodeInfo(word);
        if (!move)
            return &g_opcodes[Illegal];
        if (word & 0xFF)
            alu = findParallelAluOpcodeInfo(word);
        return move;
    }

    // Returns how many instructions the word holds. With two, a is the ALU operation and b the
    // move; with one, it is in a, and b is InvalidInstruction. A move without an ALU half
    // therefore arrives in a, so callers cannot tell the kind from the position.
    uint32_t Opcodes::getInstructionTypes(uint32_t word, Instruction& a, Instruction& b) const
    {
        b = InvalidInstruction;
        // The zero word is settled as Nop before any table search.
        if (word == 0)
        {
            a = Nop;
            return 1;
        }
        if (isParallelOpcode(word))
        {
            const OpcodeInfo* alu;
            const auto* move = findParallelOpcodeInfo(word, alu);
            if (alu)
            {
                a = alu->instruction;
                b = move->instruction;
                return 2;
            }
            a = move->instruction;
            return 1;
        }
        a = findNonParallelOpcodeInfo(word)->instruction;
        return 1;
    }

    namespace
    {
        // Words taken up by one half of an instruction; a negative value, standing for no
        // instruction, takes 0.
        uint32_t instructionLength(Instruction i, uint32_t word)
        {
            if (i < 0)
                return 0;
            const auto ext = g_opcodes[i].extensionWord;
            if (ext == 0)
                return 1;
            // These are comparisons for equality, not bit tests: a row that combines several
            // extension kinds falls through to the mode check below.
            if (ext == ExtAbsoluteAddress || ext == ExtDisplacement)
                return 2;
            if (!hasField(i, Field_MMM))
                return 2;
            // An effective address needs the extra word only in mode 6; with the other modes the
            // same instruction is one word long.
            return getFieldValue(i, Field_MMM, word) == 6 ? 2 : 1;
        }
    }

    uint32_t Opcodes::getOpcodeLength(uint32_t word, Instruction a, Instruction b)
    {
        if (word == 0)
            return 1;
        const uint32_t la = instructionLength(a, word);
        const uint32_t lb = instructionLength(b, word);
        // Both halves share one opcode word and its extension, so the longer one counts: a move of
        // 2 and an ALU operation of 1 give 2, not 3.
        return la > lb ? la : lb;
    }

    uint32_t Opcodes::getOpcodeLength(uint32_t word) const
    {
        Instruction a, b;
        getInstructionTypes(word, a, b);
        return getOpcodeLength(word, a, b);
    }

    // Reports only moves whose destination is P by their encoding. A write to X or Y that reaches
    // P through shared external memory gives false here.
    bool Opcodes::writesToPMemory(uint32_t word) const
    {
        if (word == 0)
            return false;
        Instruction i;
        if (isParallelOpcode(word))
        {
            const auto* move = findParallelMoveOpcodeInfo(word);
            if (!move)
                return false;
            i = move->instruction;
        }
        else
            i = findNonParallelOpcodeInfo(word)->instruction;
        switch (i)
        {
        case Movem_ea:
        case Movem_aa:
        case Movep_eapp:
            // The direction bit is clear when P is the destination; for Movep_eaqq it is read
            // directly from bit 14.
            return getFieldValue(i, Field_W, word) == 0;
        case Movep_eaqq:
            return ((word >> 14) & 1) == 0;
        default:
            return false;
        }
    }

    uint32_t Opcodes::getFlags(Instruction a, Instruction b)
    {
        // Flags of both halves are merged; a negative instruction adds none.
        return (a >= 0 ? g_opcodes[a].flags : 0) | (b >= 0 ? g_opcodes[b].flags : 0);
    }

    // Cycles for one half: the base cost plus what the addressing mode adds. Movex_ea costs 2 in
    // mode 0, 3 in mode 6 and 1 in mode 3.
    uint32_t calcCycles(Instruction inst, uint32_t word)
    {
        if (inst < 0)
            return 0;
        // The table holds 2 for these, which applies to the W = 0 direction only.
        if ((inst == Movex_aa || inst == Movey_aa) && getFieldValue(inst, Field_W, word) == 1)
            return 1;
        const auto& e = g_cycles.c[inst];
        const uint32_t c = e.base ? e.base : 1;
        if (!e.extra1 && !e.extra2 && !e.extra3)
            return c;
        uint32_t m;
        // MM has two bits, so of the modes below only 0 and 1 can add anything for it; modes 5 to
        // 7 need the three-bit field.
        if (hasField(inst, Field_MM))
            m = getFieldValue(inst, Field_MM, word);
        else if (hasField(inst, Field_MMM))
            m = getFieldValue(inst, Field_MMM, word);
        else
            return c;
        if (m == 0 || m == 1 || m == 5 || m == 7)
            return c + e.extra1;
        if (m == 6)
            return c + e.extra2 + e.extra3;
        return c;
    }

    // The halves of a parallel instruction run together, so the slower one sets the time and the
    // costs are not added.
    uint32_t calcCycles(Instruction a, Instruction b, uint32_t word)
    {
        const uint32_t ca = calcCycles(a, word);
        const uint32_t cb = calcCycles(b, word);
        return ca > cb ? ca : cb;
    }
}
