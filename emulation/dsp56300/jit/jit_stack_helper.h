// The host stack of one AArch64 block: the registers the block uses that its
// caller expects kept are saved at the block's start once its whole body is
// known (the saves are inserted at the node recorded there) and restored
// before it returns; single registers can be pushed and popped in 16-byte
// slots, so that sp stays aligned.
// Used by the thread that compiles a block (the DSP thread); allocates only
// when a block uses more than 32 registers; locks nothing.
#pragma once
#include <cstdint>
#include <vector>

#include <asmjit/arm.h>

#include "dsp56300/jit/jit_emitter.h"

namespace dsp56k
{
    class JitStackHelper
    {
    public:
        struct PushedReg
        {
            uint32_t offset;	// the pushed bytes once the register was pushed
            asmjit::arm::Reg reg;
        };

        explicit JitStackHelper(JitEmitter& e);
        // Restores what is still pushed.
        ~JitStackHelper();

        JitStackHelper(const JitStackHelper&) = delete;
        JitStackHelper& operator=(const JitStackHelper&) = delete;

        void push(const asmjit::arm::GpX& r);
        // The low 64 bits (all a called function keeps of a vector register).
        void push(const asmjit::arm::VecV& r);
        void pop(const asmjit::arm::GpX& r);
        void pop(const asmjit::arm::VecV& r);
        // A general or vector register; anything else is ignored.
        void pop(const asmjit::arm::Reg& r);
        // The register pushed last.
        void pop();

        static uint32_t pushSize(const asmjit::arm::Reg&) { return 16; }
        void stackRegSub(uint32_t n);
        void stackRegAdd(uint32_t n);

        // The saves of the used registers the block must keep, written
        // after `at` (at the list's start for null); the insertion point is
        // the list's end again afterwards.
        void pushAllUsed(asmjit::BaseNode* at);
        // Restores everything pushed, at the insertion point.
        void popAll();

        // x18 to x29, and v8 to v15: kept for the caller by the block, and
        // for the block by any function it calls.
        static bool isNonVolatile(const asmjit::arm::Reg& r);
        static bool blockMustPreserve(const asmjit::arm::Reg& r) { return isNonVolatile(r); }

        // The registers the block uses, each once, in order of first use
        // (general and vector registers only).
        void setUsed(const asmjit::arm::Reg& r);
        void setUnused(const asmjit::arm::Reg& r);
        bool isUsed(const asmjit::arm::Reg& r) const;

        // Forgets the used and pushed registers, writing nothing.
        void reset();

        uint32_t pushedBytes() const { return m_pushedBytes; }
        const std::vector<PushedReg>& pushedRegs() const { return m_pushed; }

    private:
        JitEmitter& m_e;
        uint32_t m_pushedBytes = 0;
        std::vector<PushedReg> m_pushed;
        std::vector<asmjit::arm::Reg> m_used;
    };

    // Where a block's saves go: the insertion point when begun; on end (or
    // when it goes away unended) the saves of what the block used are
    // written there.
    class PushAllUsed
    {
    public:
        PushAllUsed(JitStackHelper& stack, JitEmitter& e, bool begin);
        ~PushAllUsed();

        PushAllUsed(const PushAllUsed&) = delete;
        PushAllUsed& operator=(const PushAllUsed&) = delete;

        void begin();
        void end();

    private:
        JitStackHelper& m_stack;
        JitEmitter& m_e;
        asmjit::BaseNode* m_node = nullptr;
        bool m_begun = false;
    };
}
