// Rewrites the instruction list of one finished block before it becomes
// machine code: folds and propagates constants, turns reloads of values
// copied into vector registers back into register moves, and drops
// instructions whose results nobody reads.
// Runs on the DSP thread while a block is compiled; allocates its working
// lists.
#pragma once
#include <cstdint>

#include <asmjit/arm.h>
#include <asmjit/arm/a64builder.h>

#include "dsp56300/jit/jit_emitter.h"

namespace dsp56k
{
    class JitOptimizer
    {
    public:
        // Register slots: general registers 0-31, vector registers 32-63,
        // anything else 64.
        static constexpr uint32_t SlotCount = 65;

        explicit JitOptimizer(JitEmitter& builder) : m_builder(builder) {}

        // Runs the three passes in turn until a round changes nothing;
        // returns the number of changes.
        uint32_t optimize();

        uint32_t constantFolding();
        uint32_t spillCopyPropagation();
        uint32_t deadCodeElimination();

        // Whether the host flags written at the node may still be read.
        bool areFlagsLive(const asmjit::BaseNode* node) const;

        static uint32_t regIndex(asmjit::RegGroup group, uint32_t id);
        static uint32_t regIndex(const asmjit::Operand_& op, bool& valid);

        static bool isControlFlow(const asmjit::InstNode* node);
        static bool readsFlags(const asmjit::InstNode* node, const asmjit::InstRWInfo& info);
        static bool writesFlags(const asmjit::InstNode* node, const asmjit::InstRWInfo& info);
        static bool isSideEffectFree(const asmjit::InstNode* node);
        static uint64_t maskToRegSize(const asmjit::Operand_& op, uint64_t value);

    private:
        bool query(const asmjit::InstNode* node, asmjit::InstRWInfo& info) const;

        JitEmitter& m_builder;
    };
}
