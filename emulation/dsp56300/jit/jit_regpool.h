// A pool of interchangeable AArch64 host registers that a block writer hands
// out, and the scoped holder that borrows one of them for a scope. The pool
// is a stack: the first register of its list goes out first, and a register
// given back is the next one handed out, so a register further down the list
// goes out for the first time only while all those before it are held. A
// holder may borrow
// weakly: a strong request finding the pool empty then takes
// the register of the oldest weak holder back.
// Used by the thread that compiles a block (the DSP thread); allocates only
// when the pool holds more registers than it was built with, locks nothing.
#pragma once
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

#include <asmjit/arm.h>

#include "dsp56300/jit/jit_stack_helper.h"

namespace dsp56k
{
    class JitScopedReg;

    class JitRegpool
    {
    public:
        explicit JitRegpool(std::initializer_list<asmjit::arm::Reg> regs) { reset(regs); }

        JitRegpool(const JitRegpool&) = delete;
        JitRegpool& operator=(const JitRegpool&) = delete;

        // Every register of the list available again, the first on top;
        // no weak holder left.
        void reset(std::initializer_list<asmjit::arm::Reg> regs)
        {
            m_weak.clear();
            m_available.assign(std::rbegin(regs), std::rend(regs));
            m_all.assign(regs.begin(), regs.end());
        }
        // Every register of the list, in its order.
        const std::vector<asmjit::arm::Reg>& registers() const { return m_all; }

        // The register on top, for holder (recorded when weak; null for a
        // register given back with put(register)). A strong request finding
        // none takes the oldest weak holder's register back first. Throws
        // when nothing can be handed out.
        inline asmjit::arm::Reg get(JitScopedReg* holder, bool weak);
        // The holder's register available again; the holder leaves the weak list.
        inline void put(JitScopedReg* holder, bool);
        void put(const asmjit::arm::Reg& r) { giveBack(r); }

        bool empty() const { return m_available.empty(); }
        // Whether get (weak or strong) would hand out a register.
        bool canHandOut(bool weak) const { return !m_available.empty() || (!weak && !m_weak.empty()); }
        size_t available() const { return m_available.size(); }
        // (false for a register that is not one of the pool's)
        bool isInUse(const asmjit::arm::Reg& r) const
        {
            auto same = [&](const asmjit::arm::Reg& a) { return a.group() == r.group() && a.id() == r.id(); };
            return std::any_of(m_all.begin(), m_all.end(), same) && std::none_of(m_available.begin(), m_available.end(), same);
        }

    private:
        friend class JitScopedReg;
        // A weak holder moved: the list follows it.
        void rehome(JitScopedReg* from, JitScopedReg* to)
        {
            std::replace(m_weak.begin(), m_weak.end(), from, to);
        }
        // On top: the next one handed out.
        void giveBack(const asmjit::arm::Reg& r) { m_available.push_back(r); }
        asmjit::arm::Reg take()
        {
            const asmjit::arm::Reg r = m_available.back();
            m_available.pop_back();
            return r;
        }

        std::vector<asmjit::arm::Reg> m_available;
        std::vector<asmjit::arm::Reg> m_all;
        std::vector<JitScopedReg*> m_weak;   // oldest first
    };

    // One register of a pool, held until release or the end of the scope.
    // The block's stack helper (when given) learns that the register was used.
    class JitScopedReg
    {
    public:
        JitScopedReg(JitRegpool& pool, JitStackHelper* stack, bool acquireNow, bool weak)
            : m_pool(&pool), m_stack(stack), m_weak(weak)
        {
            if (acquireNow)
                acquire();
        }
        ~JitScopedReg() { release(); }

        JitScopedReg(const JitScopedReg&) = delete;
        JitScopedReg& operator=(const JitScopedReg&) = delete;
        // Takes over o's register and both flags (o holds nothing after).
        JitScopedReg& operator=(JitScopedReg&& o) noexcept
        {
            if (this == &o)
                return *this;
            release();
            m_pool = o.m_pool;
            m_stack = o.m_stack;
            m_reg = o.m_reg;
            m_acquired = o.m_acquired;
            m_weak = o.m_weak;
            if (m_acquired && m_weak)
                m_pool->rehome(&o, this);
            o.m_acquired = false;
            o.m_reg = asmjit::arm::Reg();
            return *this;
        }

        void acquire()
        {
            if (m_acquired)
                return;
            m_reg = m_pool->get(this, m_weak);
            if (m_stack)
                m_stack->setUsed(m_reg);
            m_acquired = true;
        }
        void release()
        {
            if (!m_acquired)
                return;
            m_pool->put(this, m_weak);
            m_acquired = false;
            m_reg = asmjit::arm::Reg();
        }

        bool isAcquired() const { return m_acquired; }
        bool isWeak() const { return m_weak; }
        const asmjit::arm::Reg& reg() const { return m_reg; }

    private:
        friend class JitRegpool;
        asmjit::arm::Reg m_reg;
        JitRegpool* m_pool;
        JitStackHelper* m_stack;
        bool m_acquired = false;
        bool m_weak;
    };

    asmjit::arm::Reg JitRegpool::get(JitScopedReg* holder, bool weak)
    {
        if (weak)
        {
            if (m_available.empty())
                throw std::runtime_error("DSP JIT: no more temporary registers left");
            m_weak.push_back(holder);
            return take();
        }
        if (m_available.empty())
        {
            if (m_weak.empty())
                throw std::runtime_error("DSP JIT: no more temporary registers left");
            m_weak.front()->release();
            if (m_available.empty())
                throw std::runtime_error("DSP JIT: unable to spill a temporary register");
        }
        return take();
    }

    void JitRegpool::put(JitScopedReg* holder, bool)
    {
        giveBack(holder->m_reg);
        const auto it = std::find(m_weak.begin(), m_weak.end(), holder);
        if (it != m_weak.end())
            m_weak.erase(it);
    }
}
