// Static facts about one decoded instruction: the registers it reads and
// writes, where it branches and which memory operand it touches. Used to size
// and end compiled blocks and by the disassembler's label collection.
// Pure functions of an opcode: any thread; allocates and locks nothing.
#pragma once
#include <cstdint>

#include "dsp56300/memory.h"
#include "dsp56300/opcodes.h"

namespace dsp56k
{
    enum class Register : int32_t
    {
        Invalid = -1,
        // single registers (their bit in a RegisterMask)
        A0, A1, A2, B0, B1, B2, X0, X1, Y0, Y1,
        R0, R1, R2, R3, R4, R5, R6, R7,
        N0, N1, N2, N3, N4, N5, N6, N7,
        M0, M1, M2, M3, M4, M5, M6, M7,
        PC, LA, LC, SSH, SSL, SP, SC, EP, VBA, SZ,
        EMR, MR, CCR,   // the three bytes of SR, high to low
        EOM, COM,       // the two mode bytes of OMR
        // groups
        A, B, A10, B10, AB, BA, X, Y,
        X0X0, X0X1, X1X0, X1X1, Y0Y0, Y0Y1, Y1Y0, Y1Y1,
        X0Y0, X0Y1, X1Y0, X1Y1, Y0X0, Y0X1, Y1X0, Y1X1,
        SR, OMR,
        Count
    };

    inline Register operator+(Register r, int32_t n) { return Register(int32_t(r) + n); }

    // A set of single registers: bit n stands for Register n (0 to 48).
    enum class RegisterMask : uint64_t
    {
        None = 0
    };

    inline RegisterMask operator|(RegisterMask a, RegisterMask b) { return RegisterMask(uint64_t(a) | uint64_t(b)); }
    inline RegisterMask operator&(RegisterMask a, RegisterMask b) { return RegisterMask(uint64_t(a) & uint64_t(b)); }
    inline RegisterMask& operator|=(RegisterMask& a, RegisterMask b) { return a = a | b; }
    inline bool any(RegisterMask m) { return uint64_t(m) != 0; }

    RegisterMask convert(Register r);

    constexpr uint32_t NoBranchTarget = 0xFFFFFFFF;
    constexpr uint32_t RuntimeTarget = 0xFF000000;  // address known only from register contents
    constexpr uint32_t NoMemoryAddress = 0xFFFFFFFF;

    // Register code decoders.
    Register getRegisterDDDDDD(uint32_t code);          // the 6-bit register code
    Register getRegister_ddddd_pcr(uint32_t code);      // 5-bit program-control codes of MOVEC
    Register getRegister_JJJ(uint32_t code, uint32_t d);    // d names the destination accumulator
    Register getRegister_qqq(uint32_t code);
    Register getRegister_RRR(uint32_t code);
    Register getRegister_sss(uint32_t code);

    // The register an operand field of the instruction names, Invalid when the
    // instruction has no such field or the field names no register.
    Register getRegister(Instruction inst, Field field, uint32_t word);

    // Registers one instruction writes and reads (both masks cleared first).
    void getRegisters(RegisterMask& written, RegisterMask& read, Instruction inst, uint32_t word);

    // Where the instruction branches to: NoBranchTarget for instructions without
    // a target, RuntimeTarget when it is in a register.
    uint32_t getBranchTarget(Instruction inst, uint32_t word, uint32_t ext, uint32_t pc);

    // The memory operand of the instruction. address is RuntimeTarget when it is
    // computed from registers; area is MemArea_COUNT when the space is not known.
    bool getMemoryAddress(uint32_t& address, EMemArea& area, Instruction inst, uint32_t word, uint32_t ext);

    // Two fields joined: a above b.
    uint32_t getFieldValue(Instruction inst, Field a, Field b, uint32_t word);

}
