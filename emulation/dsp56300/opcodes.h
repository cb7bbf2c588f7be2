// Instruction set of the DSP56300 family: one table row per instruction, the
// operand fields of each row and the lookups that tell which instruction a
// 24-bit program word holds.
// The tables are built once and then only read: any thread; lookups allocate
// and lock nothing.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace dsp56k
{
    enum class RegisterMask : uint64_t;
    enum EMemArea : uint32_t;

    enum Instruction : int32_t
    {
        InvalidInstruction = -1,
#define ROW(name, mn, pat, syn, ext, flags) name,
#include "dsp56300/opcode_rows.inc"
#undef ROW
        InstructionCount
    };

    enum Field : uint32_t
    {
        Field_a, Field_aaa, Field_aaaa, Field_aaaaa, Field_aaaaaa, Field_aaaaaaaaaaaa, Field_bbbbb, Field_CCCC,
        Field_d, Field_dd, Field_ddd, Field_dddd, Field_ddddd, Field_dddddd, Field_D, Field_DDDD, Field_DDDDD,
        Field_DDDDDD, Field_e, Field_ee, Field_EE, Field_eeeee, Field_eeeeee, Field_ff, Field_F, Field_ggg,
        Field_hhhh, Field_i, Field_iiiii, Field_iiiiii, Field_iiiiiiii, Field_J, Field_JJ, Field_JJJ, Field_k,
        Field_L, Field_LL, Field_mm, Field_MM, Field_MMM, Field_pppppp, Field_qq, Field_qqq, Field_q, Field_qqqqq,
        Field_qqqqqq, Field_QQ, Field_QQQ, Field_QQQQ, Field_rr, Field_RRR, Field_s, Field_sss, Field_ssss,
        Field_sssss, Field_S, Field_SSS, Field_ttt, Field_TTT, Field_w, Field_W, Field_l, Field_o, Field_oo,
        Field_ooo, Field_oooo, Field_ooooo, Field_oooooo, Field_AluOperation, Field_MoveOperation, FieldCount
    };

    enum ExtensionWord : uint32_t
    {
        ExtAbsoluteEa = 1,
        ExtImmediate = 2,
        ExtAbsoluteAddress = 4,
        ExtDisplacement = 8,
    };

    enum InstructionFlags : uint32_t
    {
        Flag_Branch = 0x1,
        Flag_Loop = 0x2,
        Flag_Conditional = 0x4,
        Flag_CacheControl = 0x8,
        Flag_Return = 0x10,
        Flag_RepImmediate = 0x20,
        Flag_RepDynamic = 0x40,
        Flag_Subroutine = 0x80,
        Flag_Alu = 0x100,
        Flag_ReturnFromInterrupt = 0x200,
        Flag_DoLoop = 0x400,
    };

    struct OpcodeInfo
    {
        Instruction instruction;
        const char* pattern;
        const char* syntax;
        uint32_t extensionWord;
        uint32_t mask0;
        uint32_t mask1;
        uint32_t flags;

        bool matches(uint32_t word) const { return (word & (mask0 | mask1)) == mask1; }
    };

    struct RuntimeFieldInfo
    {
        uint32_t shift = 0;
        uint32_t length = 0;
        uint32_t mask = 0;
    };

    const RuntimeFieldInfo& getFieldInfo(Instruction i, Field f);
    inline bool hasField(Instruction i, Field f) { return getFieldInfo(i, f).length != 0; }
    inline uint32_t getFieldValue(Instruction i, Field f, uint32_t word)
    {
        const auto& fi = getFieldInfo(i, f);
        return (word >> fi.shift) & fi.mask;
    }

    // True for words that hold a parallel move, possibly with a data-ALU operation.
    inline bool isParallelOpcode(uint32_t word)
    {
        return word >= 0x100000 || (word & 0xFE4000) == 0x080000;
    }

    class Opcodes
    {
    public:
        Opcodes();

        const OpcodeInfo* findNonParallelOpcodeInfo(uint32_t word) const;
        const OpcodeInfo* findParallelMoveOpcodeInfo(uint32_t word) const;
        const OpcodeInfo* findParallelAluOpcodeInfo(uint32_t word) const;
        const OpcodeInfo* findParallelOpcodeInfo(uint32_t word, const OpcodeInfo*& alu) const;

        static const OpcodeInfo& getOpcodeInfoAt(uint32_t index);

        // Number of instructions in the word (1 or 2); a is the data-ALU part
        // of a parallel pair (or the only instruction), b the move part.
        uint32_t getInstructionTypes(uint32_t word, Instruction& a, Instruction& b) const;
        uint32_t getOpcodeLength(uint32_t word) const;
        static uint32_t getOpcodeLength(uint32_t word, Instruction a, Instruction b);
        bool writesToPMemory(uint32_t word) const;
        static uint32_t getFlags(Instruction a, Instruction b);

        // Registers both halves of a parallel word write and read; true when
        // any register is touched (instruction_analysis.cpp).
        bool getRegisters(RegisterMask& written, RegisterMask& read, uint32_t word) const;
        static bool getRegisters(RegisterMask& written, RegisterMask& read, uint32_t word, Instruction a, Instruction b);
        // The memory operand of the word, data-ALU half first, then the move half.
        bool getMemoryAddress(uint32_t& address, EMemArea& area, uint32_t word, uint32_t ext) const;

    private:
        const OpcodeInfo* findOpcodeInfo(uint32_t word, const std::vector<const OpcodeInfo*>& list, bool parallel) const;

        std::vector<const OpcodeInfo*> m_nonParallel;
        std::vector<const OpcodeInfo*> m_parallelMove;
        std::vector<const OpcodeInfo*> m_parallelAlu;
    };

    // Clock cycles of one instruction (the larger of both for a parallel pair).
    uint32_t calcCycles(Instruction inst, uint32_t word);
    uint32_t calcCycles(Instruction a, Instruction b, uint32_t word);

    const char* mnemonic(Instruction i);

    // The low `bits` bits of v as a two's-complement number.
    inline int32_t sext(uint32_t v, int bits) { return int32_t(v << (32 - bits)) >> (32 - bits); }
    // A 24-bit word as a two's-complement number.
    inline int32_t sext24(uint32_t v) { return int32_t(v << 8) >> 8; }
}
