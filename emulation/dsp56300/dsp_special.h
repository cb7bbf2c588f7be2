// The interpreter's dispatch table and its specialised handlers: the generic
// handler of every instruction, then handlers whose opcode fields are fixed
// at build time (one per value combination), and per instruction the list of
// those with the field values each one stands for. Words of the multiply
// family and common pairs of a multiply and an XY move get handlers of their
// own as well. The table is built once at start-up, before any DSP, and only
// read afterwards (any thread); the lookups are made when the decode cache is
// filled, on the DSP thread, and allocate and lock nothing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/opcodes.h"

namespace dsp56k
{
    // One opcode field and the value a specialised handler was built for.
    struct FieldValue
    {
        Field field;
        uint32_t value;
    };

    // A specialised handler of an instruction and the field values it stands
    // for (at most four fields; the first fieldCount are used).
    struct Permutation
    {
        Instruction instruction;
        DSP::Handler handler;
        uint32_t fieldCount;
        std::array<FieldValue, 4> fields;
    };

    // Where the table holds a specialised handler, and its conditions.
    struct PermutationInfo
    {
        uint32_t index;
        std::vector<FieldValue> conditions;
    };
    using PermutationList = std::vector<PermutationInfo>;

    class Jumptable
    {
    public:
        // The generic handlers of every instruction in Instruction order, then
        // the specialised ones of ABS, AND, the XY double move and the single
        // X and Y moves (ea and aa forms), in that order.
        Jumptable();

        size_t size() const { return m_handlers.size(); }
        DSP::Handler handler(uint32_t index) const { return m_handlers[index]; }
        const PermutationList& permutations(Instruction i) const { return m_permutations[i]; }
        // The specialised handler whose field values the word holds, else the
        // generic handler of the instruction.
        DSP::Handler resolvePermutation(Instruction i, uint32_t op) const;

    private:
        void addPermutations(Instruction i, std::span<const Permutation> perms);

        std::vector<DSP::Handler> m_handlers;
        std::array<PermutationList, InstructionCount> m_permutations;
    };

    extern const Jumptable g_jumptable;

    // The generic handler of an instruction (also for the instructions whose
    // table entry is empty because their specialised handlers serve every word).
    DSP::Handler genericHandler(Instruction inst);
    // The specialised handler of a multiply-family word, or null.
    DSP::Handler specialisedHandler(Instruction inst, uint32_t op);
    // One handler for a multiply with an XY load of the data registers, or null.
    DSP::Handler fusedParallelHandler(Instruction alu, Instruction move, uint32_t op);
    // Whether a parallel move part reads or writes A or B (then its order against
    // the data ALU part matters).
    bool moveTouchesAccumulators(Instruction move, uint32_t op);

    // The specialised ABS and AND S,D (their bodies are the data ALU's).
    extern const std::array<Permutation, 2> g_permutationsAbs;
    extern const std::array<Permutation, 8> g_permutationsAnd_SD;
    // The specialised single X and Y moves (their bodies are the moves').
    extern const std::array<Permutation, 16> g_permutationsMovex_ea;
    extern const std::array<Permutation, 2> g_permutationsMovex_aa;
    extern const std::array<Permutation, 16> g_permutationsMovey_ea;
    extern const std::array<Permutation, 2> g_permutationsMovey_aa;
}
