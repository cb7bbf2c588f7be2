// The host stack of one AArch64 block: the registers the block uses that its
// caller expects kept are saved at the block's start once its whole body is
// known (the saves are inserted at the node recorded there) and restored
// before it returns; single registers can be pushed and popped in 16-byte
// slots, so that sp stays aligned, and a call out of the block is written
// with the registers its callee may change saved around it.
// Used by the thread that compiles a block (the DSP thread); allocates the
// short lists of a call's saves, and room when a block uses more than 32
// registers; locks nothing.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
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

        // ---- calls out of generated code

        // The registers a called function may change that hold something
        // at a call: told by the block writer when the call is written.
        struct LiveAtCall
        {
            std::vector<asmjit::arm::GpX> gps;
            std::vector<asmjit::arm::VecV> vecs;
        };
        void setLiveAtCall(std::function<void(LiveAtCall&)> f) { m_liveAtCall = std::move(f); }
        // The call gen writes, with the live registers saved around it
        // (vector registers first, then general ones; restored the other
        // way round). Those an enclosing save keeps already, and the
        // registered arguments, are not saved again.
        void call(const std::function<void()>& gen);
        // A call of f (mov x30, f; blr x30) the same way.
        void call(const void* f);

        // The argument registers (0 to 7) being loaded for a call.
        void registerFuncArg(uint32_t n) { m_funcArgs |= uint8_t(1u << n); }
        void unregisterFuncArg(uint32_t n) { m_funcArgs &= uint8_t(~(1u << n)); }
        // Whether r is one of the first count argument registers (x0 on).
        static bool isFuncArg(const asmjit::arm::GpX& r, uint32_t count) { return r.id() < std::min<uint32_t>(count, 8); }
        bool isUsedFuncArg(const asmjit::arm::GpX& r) const { return r.id() < 8 && ((m_funcArgs >> r.id()) & 1); }
        // Whether r is saved on the stack now (by a push not yet popped).
        bool isPushed(const asmjit::arm::Reg& r) const;

        uint32_t pushedBytes() const { return m_pushedBytes; }
        const std::vector<PushedReg>& pushedRegs() const { return m_pushed; }

    private:
        JitEmitter& m_e;
        uint32_t m_pushedBytes = 0;
        std::vector<PushedReg> m_pushed;
        std::vector<asmjit::arm::Reg> m_used;
        std::function<void(LiveAtCall&)> m_liveAtCall;
        uint8_t m_funcArgs = 0;
    };

    // Registers pushed for a scope, popped newest first at its end. A
    // general register the block keeps for its caller and a vector register
    // a called function keeps are not pushed (nothing changes them).
    template <typename R> class PushRegs
    {
    public:
        explicit PushRegs(JitStackHelper& stack) : m_stack(stack) {}
        ~PushRegs()
        {
            for (auto it = m_pushed.rbegin(); it != m_pushed.rend(); ++it)
                m_stack.pop(*it);
        }
        PushRegs(const PushRegs&) = delete;
        PushRegs& operator=(const PushRegs&) = delete;

        void push(const R& r)
        {
            if (r.isNone() || r.id() == asmjit::BaseReg::kIdBad || JitStackHelper::isNonVolatile(r))
                return;
            m_pushed.push_back(r);
            m_stack.push(r);
        }

    protected:
        JitStackHelper& m_stack;

    private:
        std::vector<R> m_pushed;
    };

    // The live general registers of a call, but its arguments and those an
    // enclosing save keeps.
    class PushGPRegs : public PushRegs<asmjit::arm::GpX>
    {
    public:
        PushGPRegs(JitStackHelper& stack, const std::vector<asmjit::arm::GpX>& live) : PushRegs(stack)
        {
            for (const asmjit::arm::GpX& r : live)
                if (!stack.isUsedFuncArg(r) && !stack.isPushed(r))
                    push(r);
        }
    };

    // The live vector registers of a call, but those an enclosing save keeps.
    class PushXMMRegs : public PushRegs<asmjit::arm::VecV>
    {
    public:
        PushXMMRegs(JitStackHelper& stack, const std::vector<asmjit::arm::VecV>& live) : PushRegs(stack)
        {
            for (const asmjit::arm::VecV& r : live)
                if (!stack.isPushed(r))
                    push(r);
        }
    };

    // Everything a call must keep: the vector registers pushed first, the
    // general ones after them; popped the other way round.
    class PushBeforeFunctionCall
    {
    public:
        PushBeforeFunctionCall(JitStackHelper& stack, const JitStackHelper::LiveAtCall& live)
            : m_xmm(stack, live.vecs), m_gp(stack, live.gps)
        {
        }

    private:
        PushXMMRegs m_xmm;
        PushGPRegs m_gp;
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
