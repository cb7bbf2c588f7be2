/*
 * Emits AArch64 code that saves and restores host registers on the stack, and tracks at compile
 * time what that code will have there. m_pushedBytes counts how far the generated code has lowered
 * sp, and m_pushed keeps the saved registers with their depths. Registers reported through setUsed
 * are saved by pushAllUsed at a place that PushAllUsed marked earlier; this has to happen before
 * popAll emits the restores.
 */
#include "dsp56300/jit/jit_stack_helper.h"

#include <algorithm>

namespace dsp56k
{
    namespace
    {
        using asmjit::arm::GpX;
        using asmjit::arm::Reg;
        using asmjit::arm::VecV;

        // The register as the used list keeps it: one entry whatever the view.
        Reg wholeRegister(const Reg& r)
        {
            // w19 and x19 both become x19, so the used list holds no second entry for another
            // view.
            if (r.isGp())
                return GpX(r.id());
            if (r.isVec())
                return VecV(r.id());
            return Reg();
        }

        bool sameRegister(const Reg& a, const Reg& b) { return a.group() == b.group() && a.id() == b.id(); }
    }

    JitStackHelper::JitStackHelper(JitEmitter& e) : m_e(e)
    {
        m_pushed.reserve(32);
        m_used.reserve(32);
    }

    JitStackHelper::~JitStackHelper() { popAll(); }

    void JitStackHelper::push(const GpX& r)
    {
        m_e.push(r);
        // The recorded offset is the depth just after the push, so the slot lies at sp +
        // (m_pushedBytes - offset): after three 16-byte pushes the first, with offset 16, is at sp
        // + 32.
        m_pushedBytes += pushSize(r);
        m_pushed.push_back({m_pushedBytes, r});
    }

    void JitStackHelper::push(const VecV& r)
    {
        // sp goes down first, so the value is not stored below it.
        stackRegSub(pushSize(r));
        m_e.movq(asmjit::arm::ptr(asmjit::a64::sp), r);
        m_pushedBytes += pushSize(r);
        m_pushed.push_back({m_pushedBytes, r});
    }

    void JitStackHelper::pop(const GpX& r)
    {
        // (nothing pushed: nothing to restore)
        if (m_pushed.empty())
            return;
        // The newest entry is dropped whichever register r is, so pops have to mirror the pushes
        // in reverse order.
        m_pushed.pop_back();
        m_pushedBytes -= pushSize(r);
        m_e.pop(r);
    }

    void JitStackHelper::pop(const VecV& r)
    {
        // (nothing pushed: nothing to restore)
        if (m_pushed.empty())
            return;
        m_pushed.pop_back();
        m_pushedBytes -= pushSize(r);
        m_e.movq(r, asmjit::arm::ptr(asmjit::a64::sp));
        stackRegAdd(pushSize(r));
    }

    void JitStackHelper::pop(const Reg& r)
    {
        if (r.isGp())
            pop(GpX(r.id()));
        else if (r.isVec())
            pop(VecV(r.id()));
    }

    void JitStackHelper::pop()
    {
        if (!m_pushed.empty())
            pop(m_pushed.back().reg);
    }

    // Emits the adjustment only; keeping m_pushedBytes in step is left to the caller.
    void JitStackHelper::stackRegSub(uint32_t n)
    {
        if (n)
            m_e.sub(asmjit::a64::sp, asmjit::a64::sp, asmjit::Imm(n));
    }

    void JitStackHelper::stackRegAdd(uint32_t n)
    {
        if (n)
            m_e.add(asmjit::a64::sp, asmjit::a64::sp, asmjit::Imm(n));
    }

    bool JitStackHelper::isNonVolatile(const Reg& r)
    {
        if (r.isGp())
            return r.id() >= 18 && r.id() <= 29;
        if (r.isVec())
            return r.id() >= 8 && r.id() <= 15;
        return false;
    }

    void JitStackHelper::setUsed(const Reg& r)
    {
        if ((r.isGp() || r.isVec()) && !isUsed(r))
            m_used.push_back(wholeRegister(r));
    }

    void JitStackHelper::setUnused(const Reg& r)
    {
        m_used.erase(std::remove_if(m_used.begin(), m_used.end(), [&](const Reg& u) { return sameRegister(u, r); }), m_used.end());
    }

    bool JitStackHelper::isUsed(const Reg& r) const
    {
        return std::any_of(m_used.begin(), m_used.end(), [&](const Reg& u) { return sameRegister(u, r); });
    }

    void JitStackHelper::pushAllUsed(asmjit::BaseNode* at)
    {
        m_e.setCursor(at);

        std::vector<Reg> keep;
        keep.reserve(m_used.size());
        bool anyVector = false;
        for (const Reg& r : m_used)
            if (blockMustPreserve(r))
            {
                keep.push_back(r);
                anyVector |= r.isVec();
            }

        if (anyVector)
        {
            // one sp adjustment, then plain offset stores
            const uint32_t total = uint32_t(16 * keep.size());
            stackRegSub(total);
            m_pushedBytes += total;
            for (uint32_t k = 0; k < keep.size(); ++k)
            {
                const auto slot = asmjit::arm::ptr(asmjit::a64::sp, int32_t(16 * k));
                if (keep[k].isVec())
                    m_e.movq(slot, VecV(keep[k].id()));
                else
                    m_e.str(GpX(keep[k].id()), slot);
                // Slot k = 0 lies at sp and so has the greatest depth: starting from depth 0,
                // three registers get offsets 48, 32 and 16. The last entry is thus the one
                // farthest from sp, so these entries have to be restored by offset, as popAll
                // does, and not by pop().
                m_pushed.push_back({m_pushedBytes - 16 * k, keep[k]});
            }
        }
        else
        {
            for (const Reg& r : keep)
                push(GpX(r.id()));
        }

        m_e.setCursor(m_e.lastNode());
    }

    void JitStackHelper::popAll()
    {
        if (m_pushed.empty())
            return;
        const bool anyVector = std::any_of(m_pushed.begin(), m_pushed.end(), [](const PushedReg& p) { return p.reg.isVec(); });
        if (!anyVector)
        {
            while (!m_pushed.empty())
                pop();
            return;
        }
        std::vector<PushedReg> order = m_pushed;
        // Greatest depth first: a register saved twice is loaded last from its smallest offset and
        // ends with the outermost value.
        std::stable_sort(order.begin(), order.end(), [](const PushedReg& a, const PushedReg& b) { return a.offset > b.offset; });
        for (const PushedReg& p : order)
        {
            const auto slot = asmjit::arm::ptr(asmjit::a64::sp, int32_t(m_pushedBytes - p.offset));
            if (p.reg.isVec())
                m_e.movq(VecV(p.reg.id()), slot);
            else
                m_e.ldr(GpX(p.reg.id()), slot);
        }
        // sp moves only after the last load, because the slots are addressed from it.
        stackRegAdd(m_pushedBytes);
        m_pushedBytes = 0;
        m_pushed.clear();
    }

    bool JitStackHelper::isPushed(const Reg& r) const
    {
        return std::any_of(m_pushed.begin(), m_pushed.end(), [&](const PushedReg& p) { return sameRegister(p.reg, r); });
    }

    void JitStackHelper::call(const std::function<void()>& gen)
    {
        LiveAtCall live;
        if (m_liveAtCall)
            m_liveAtCall(live);
        // Built before align is computed, so that anything it pushes is counted; destroyed on
        // return, after the padding has been removed.
        const PushBeforeFunctionCall saves(*this, live);
        // (sp 16-byte aligned at the call; every slot is 16 bytes already)
        const uint32_t align = (16 - (m_pushedBytes & 15)) & 15;
        stackRegSub(align);
        // Counted while gen runs, so that pushes or a nested call inside it start from the true
        // depth. At 24 bytes align is 8; at 32 the outer mask turns 16 into 0.
        m_pushedBytes += align;
        gen();
        stackRegAdd(align);
        m_pushedBytes -= align;
    }

    void JitStackHelper::call(const void* f)
    {
        call([&] { m_e.call(f); });
    }

    void JitStackHelper::reset()
    {
        // Drops the records without emitting code, so a popAll after this restores nothing.
        m_used.clear();
        m_pushed.clear();
        m_pushedBytes = 0;
    }

    PushAllUsed::PushAllUsed(JitStackHelper& stack, JitEmitter& e, bool begin) : m_stack(stack), m_e(e)
    {
        if (begin)
            this->begin();
    }

    PushAllUsed::~PushAllUsed() { end(); }

    void PushAllUsed::begin()
    {
        // Which registers need saving is known only once the body is written, so just the place is
        // kept here. A null cursor is a valid place, ahead of the first node, which is why m_begun
        // is a separate flag.
        m_node = m_e.cursor();
        m_begun = true;
    }

    void PushAllUsed::end()
    {
        if (!m_begun)
            return;
        // Cleared so that the destructor, after an explicit end(), does not emit the saves again.
        m_begun = false;
        m_stack.pushAllUsed(m_node);
        m_node = nullptr;
    }
}
