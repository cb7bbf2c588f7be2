#include "dsp56300/jit/jit.h"
#include "dsp56300/jit/jit_optimizer.h"
#include "dsp56300/jit/jit_profiling.h"

#include <asmjit/arm.h>
#include <asmjit/arm/a64builder.h>

#include <asmjit/arm/a64utils.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "dsp56300/instruction_analysis.h"
#include "dsp56300/logging.h"

namespace dsp56k
{
    namespace
    {
        void log(const char* func, int line, const std::string& msg)
        {
            logLine(std::string(func) + "@" + std::to_string(line) + ": " + msg);
        }

        // Collects AsmJit's errors instead of letting it abort.
        class ErrorCollector : public asmjit::ErrorHandler
        {
        public:
            void handleError(asmjit::Error err, const char* message, asmjit::BaseEmitter*) override
            {
                error = err;
                text = message;
            }
            asmjit::Error error = asmjit::kErrorOk;
            std::string text;
        };
    }

    // The executable memory of one DSP's blocks.
    class JitCode
    {
    public:
        asmjit::JitRuntime runtime;
    };

    Jit::Jit(DSP& dsp, const JitConfig& config) : m_dsp(dsp), m_config(config), m_code(std::make_unique<JitCode>())
    {
        const uint32_t size = dsp.memory().size(MemArea_P);
        m_funcs.assign(size, &Jit::funcCreate);
        m_blocks.resize(size);
        m_coveredBy.resize(size);
        m_dsp.setProgramObserver(this);
        if (!config.listingDirectory.empty())
        {
            try
            {
                m_profiling = std::make_unique<JitProfilingSupport>(dsp, config.listingDirectory);
            }
            catch (const std::exception& e)
            {
                log(__func__, __LINE__, std::string("Failed to create profiler: ") + e.what());
            }
        }
    }

    Jit::~Jit()
    {
        m_dsp.setProgramObserver(nullptr);
        for (auto& b : m_blocks)
            if (b.func)
                m_code->runtime.release(b.func);
        for (auto f : m_retired)
            m_code->runtime.release(f);
    }

    const JitBlock* Jit::blockAt(uint32_t pc) const
    {
        return pc < m_blocks.size() && m_blocks[pc].func ? &m_blocks[pc] : nullptr;
    }

    void Jit::interpret()
    {
        const uint64_t before = m_dsp.regs().instructions;
        m_dsp.execInstruction();
        m_stats.interpretedInstructions += m_dsp.regs().instructions - before;
    }

    uint64_t Jit::run(uint64_t blocks)
    {
        const uint32_t size = uint32_t(m_funcs.size());
        uint64_t i = 0;
        ++m_runDepth;
        const uint64_t& count = m_dsp.regs().instructions;
        for (; i < blocks && !m_dsp.isTerminated(); ++i)
        {
            const uint64_t before = count;
            m_dsp.serviceIfDue();
            m_stats.interpretedInstructions += count - before;
            const uint32_t pc = m_dsp.regs().pc;
            if (m_interpreterOnly || pc >= size)
            {
                interpret();
                continue;
            }
            m_codeChanged = false;
            m_funcs[pc](this, pc);
        }
        if (--m_runDepth == 0 && !m_retired.empty())
            releaseRetiredCode();
        return i;
    }

    void Jit::funcCreate(Jit* jit, uint32_t pc)
    {
        if (!jit->compile(pc))
        {
            // No code: this one instruction runs on the interpreter.
            jit->interpret();
            return;
        }
        jit->m_funcs[pc](jit, pc);
    }

    uint32_t Jit::stepInterpreted(Jit* jit, uint32_t expectedNext)
    {
        DSP& dsp = jit->m_dsp;
        jit->interpret();
        return dsp.regs().pc == expectedNext && !jit->m_codeChanged && !dsp.serviceDue() && !dsp.isTerminated();
    }

    namespace
    {
        using namespace asmjit;
        using namespace asmjit::a64;
        using asmjit::arm::ptr;
        using asmjit::arm::ptr_post;
        using asmjit::arm::ptr_pre;
        using CC = asmjit::arm::CondCode;

        template <typename T> int32_t off(T DspRegs::*m)
        {
            static const DspRegs r{};
            return int32_t(reinterpret_cast<const char*>(&(r.*m)) - reinterpret_cast<const char*>(&r));
        }

        // The DSP registers generated code keeps in host registers.
        enum PReg : uint32_t
        {
            P_SR, P_A, P_B, P_X, P_Y, P_R0, P_N0 = P_R0 + 8, P_Count = P_N0 + 8
        };

        int32_t pregOffset(uint32_t p)
        {
            switch (p)
            {
            case P_SR: return off(&DspRegs::sr);
            case P_A: return off(&DspRegs::a);
            case P_B: return off(&DspRegs::b);
            case P_X: return off(&DspRegs::x);
            case P_Y: return off(&DspRegs::y);
            default: return p < P_N0 ? off(&DspRegs::r) + int32_t(p - P_R0) * 4 : off(&DspRegs::n) + int32_t(p - P_N0) * 4;
            }
        }
        bool preg64(uint32_t p) { return p >= P_A && p <= P_Y; }

        // Which DSP register each of x21 to x28 holds and whether it changed
        // since it was loaded. Decided while the block is written, so every
        // path through the code sees the same assignment.
        constexpr uint32_t PoolSlots = 8;
        struct Pool
        {
            Pool()
            {
                for (auto& s : slotOf)
                    s = -1;
                for (auto& o : owner)
                    o = -1;
            }
            int8_t slotOf[P_Count];
            int8_t owner[PoolSlots];
            bool dirty[P_Count]{};
            uint32_t stamp[P_Count]{};
        };

        // The condition codes of the last flag-setting instruction, not yet
        // in SR: its result in x13, C in w14, V in w15. SR gets them only
        // where something reads it.
        struct LazyFlags
        {
            bool pending = false;
            uint32_t clear = 0; // the SR bits the instruction sets or clears, L aside
            bool c = false, v = false;
        };

        // Writes one block: x19 holds the compiler, x20 the register file,
        // x21 to x28 the pooled DSP registers, x0 to x12 are temporaries of
        // one instruction, x13 to x15 pending flags, x16 and x17 scratch. Instruction and cycle counts of the
        // generated instructions are added up at compile time and stored
        // before anything else looks at them.
        class BlockEmitter
        {
        public:
            BlockEmitter(CodeHolder& code, DspRegs& regs, Memory& mem) : as(&code), m_regs(regs), m_mem(mem) {}

            // Saved registers, then scratch words: a repeat count and where
            // it started, and whether a call out of an instruction's side
            // path asks the block to look for due services after it.
            static constexpr int32_t FrameSize = 112;
            static constexpr int32_t ScratchOffset = 96;
            static constexpr int32_t LeaveOffset = 104;
            // Temporaries and pending flags kept on the stack around a call
            // that leaves the block's state as it was.
            static constexpr int32_t SavedCallRegs = 128;

            void prologue()
            {
                as.stp(x29, x30, ptr_pre(sp, -FrameSize));
                as.stp(x19, x20, ptr(sp, 16));
                as.stp(x21, x22, ptr(sp, 32));
                as.stp(x23, x24, ptr(sp, 48));
                as.stp(x25, x26, ptr(sp, 64));
                as.stp(x27, x28, ptr(sp, 80));
                as.mov(x29, sp);
                as.mov(x19, x0);
                as.ldr(x20, ptr(literal(uint64_t(reinterpret_cast<uintptr_t>(&m_regs)))));
                as.str(wzr, ptr(sp, LeaveOffset));
                m_exit = as.newLabel();
                m_bodyStart = as.newLabel();
                as.bind(m_bodyStart);
            }

            void epilogue()
            {
                spill();
                flushCounters();
                as.bind(m_exit);
                as.ldp(x19, x20, ptr(sp, 16));
                as.ldp(x21, x22, ptr(sp, 32));
                as.ldp(x23, x24, ptr(sp, 48));
                as.ldp(x25, x26, ptr(sp, 64));
                as.ldp(x27, x28, ptr(sp, 80));
                as.ldp(x29, x30, ptr_post(sp, FrameSize));
                as.ret(x30);
                // Paths seldom taken, out of the straight line.
                for (size_t i = 0; i < m_cold.size(); ++i)
                    m_cold[i]();
                as.align(AlignMode::kData, 8);
                for (const auto& [label, value] : m_literals)
                {
                    as.bind(label);
                    as.embedUInt64(value);
                }
            }

            void mov32(const GpW& r, uint32_t v)
            {
                if (v >> 16)
                {
                    if ((v & 0xFFFF) == 0)
                        as.movz(r, v >> 16, arm::lsl(16));
                    else
                    {
                        as.movz(r, v & 0xFFFF);
                        as.movk(r, v >> 16, arm::lsl(16));
                    }
                }
                else
                    as.movz(r, v);
            }

            void mov64(const GpX& r, uint64_t v)
            {
                if (v >> 32)
                    as.ldr(r, ptr(literal(v)));
                else
                    mov32(GpW(r.id()), uint32_t(v));
            }

            Label literal(uint64_t v)
            {
                for (const auto& [label, value] : m_literals)
                    if (value == v)
                        return label;
                const Label l = as.newLabel();
                m_literals.emplace_back(l, v);
                return l;
            }

            // A counter raised (or with down lowered) by n.
            void addCounter(int32_t offset, uint64_t n, bool down = false)
            {
                if (!n)
                    return;
                as.ldr(x9, ptr(x20, offset));
                if (n < 4096)
                {
                    if (down)
                        as.sub(x9, x9, n);
                    else
                        as.add(x9, x9, n);
                }
                else
                {
                    mov32(w10, uint32_t(n));
                    if (down)
                        as.sub(x9, x9, x10);
                    else
                        as.add(x9, x9, x10);
                }
                as.str(x9, ptr(x20, offset));
            }

            // A counter raised by a number known only when running (in n) times a factor.
            void addCounterTimes(int32_t offset, const GpX& n, uint32_t factor)
            {
                as.ldr(x9, ptr(x20, offset));
                if (factor == 1)
                    as.add(x9, x9, n);
                else
                {
                    mov32(w10, factor);
                    as.madd(x9, n, x10, x9);
                }
                as.str(x9, ptr(x20, offset));
            }

            void addCounters(uint64_t instructions, uint64_t cycles)
            {
                addCounter(off(&DspRegs::instructions), instructions);
                addCounter(off(&DspRegs::cycles), cycles);
            }

            void flushCounters()
            {
                addCounters(m_pendingInstructions, m_pendingCycles);
                m_pendingInstructions = m_pendingCycles = 0;
            }

            void storePc(uint32_t pc)
            {
                mov32(w9, pc);
                as.str(w9, ptr(x20, off(&DspRegs::pc)));
            }

            void callHelper(const Label& fn)
            {
                as.ldr(x16, ptr(fn));
                as.blr(x16);
            }

            // ---- register pool

            void newInstruction()
            {
                ++m_stamp;
                m_tmpNext = 0;
            }

            GpX reg(uint32_t p)
            {
                int s = m_pool.slotOf[p];
                if (s < 0)
                {
                    for (uint32_t i = 0; i < PoolSlots && s < 0; ++i)
                        if (m_pool.owner[i] < 0)
                            s = int(i);
                    if (s < 0)
                    {
                        // the register unused longest, not one of this instruction's
                        uint32_t best = ~0u;
                        for (uint32_t i = 0; i < PoolSlots; ++i)
                        {
                            const uint32_t q = uint32_t(m_pool.owner[i]);
                            if (q == P_SR && m_lazy.pending)
                                continue;
                            if (m_pool.stamp[q] != m_stamp && m_pool.stamp[q] < best)
                            {
                                best = m_pool.stamp[q];
                                s = int(i);
                            }
                        }
                        if (s < 0)
                        {
                            failed = true;
                            return x21;
                        }
                        evict(uint32_t(m_pool.owner[s]));
                    }
                    m_pool.owner[s] = int8_t(p);
                    m_pool.slotOf[p] = int8_t(s);
                    m_pool.dirty[p] = false;
                    if (preg64(p))
                        as.ldr(GpX(21 + s), ptr(x20, pregOffset(p)));
                    else
                        as.ldr(GpW(21 + s), ptr(x20, pregOffset(p)));
                }
                m_pool.stamp[p] = m_stamp;
                return GpX(21 + uint32_t(s));
            }
            GpW regW(uint32_t p) { return GpW(reg(p).id()); }
            bool cached(uint32_t p) const { return m_pool.slotOf[p] >= 0; }
            void written(uint32_t p) { m_pool.dirty[p] = true; }

            void storeDirty(const Pool& pool)
            {
                for (uint32_t p = 0; p < P_Count; ++p)
                    if (pool.slotOf[p] >= 0 && pool.dirty[p])
                    {
                        if (preg64(p))
                            as.str(GpX(21 + pool.slotOf[p]), ptr(x20, pregOffset(p)));
                        else
                            as.str(GpW(21 + pool.slotOf[p]), ptr(x20, pregOffset(p)));
                    }
            }

            // The pending flags into SR and the changed registers into the
            // register file, which they stay in (before a call that may
            // look at the DSP's state).
            void writeBack()
            {
                materialize();
                storeDirty(m_pool);
                for (auto& d : m_pool.dirty)
                    d = false;
            }

            // After an instruction that called out to the peripherals: the
            // block returns when a service became due (an interrupt
            // requested, the units due again, the DSP told to stop) or code
            // changed.
            void leaveIfServiceDue(uint32_t next)
            {
                const Label cold = as.newLabel();
                branchIfServiceDue(cold, m_pendingInstructions);
                mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
                as.ldrb(w10, ptr(x9));
                as.cbnz(w10, cold);
                const Pool pool = m_pool;
                const LazyFlags lz = m_lazy;
                const uint64_t pi = m_pendingInstructions, pcyc = m_pendingCycles;
                m_cold.push_back([this, cold, pool, lz, pi, pcyc, next] {
                    as.bind(cold);
                    addCounters(pi, pcyc);
                    stubFlush(pool, lz);
                    storePc(next);
                    as.b(m_exit);
                });
            }

            // After an instruction whose side path may have called out to
            // the peripherals: when it did, the block returns if a service
            // became due or code changed, as after leaveIfServiceDue.
            void leaveIfFlagged(uint32_t next)
            {
                const Label cold = as.newLabel();
                const Label back = as.newLabel();
                as.ldr(w16, ptr(sp, LeaveOffset));
                as.cbnz(w16, cold);
                as.bind(back);
                const Pool pool = m_pool;
                const LazyFlags lz = m_lazy;
                const uint64_t pi = m_pendingInstructions, pcyc = m_pendingCycles;
                m_cold.push_back([this, cold, back, pool, lz, pi, pcyc, next] {
                    const Label leave = as.newLabel();
                    as.bind(cold);
                    as.str(wzr, ptr(sp, LeaveOffset));
                    branchIfServiceDue(leave, pi);
                    mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
                    as.ldrb(w10, ptr(x9));
                    as.cbz(w10, back);
                    as.bind(leave);
                    addCounters(pi, pcyc);
                    stubFlush(pool, lz);
                    storePc(next);
                    as.b(m_exit);
                });
            }

            // A call out of the middle of an instruction that leaves the
            // block's state as it was (the register pool, the pending flags,
            // the temporaries): the callee finds the changed registers, the
            // flags and the counters in the register file.
            struct CallState
            {
                Pool pool;
                LazyFlags lz;
                uint64_t pi = 0, pcyc = 0;
            };
            CallState callState() const { return {m_pool, m_lazy, m_pendingInstructions, m_pendingCycles}; }
            void saveForCall(const CallState& s)
            {
                as.stp(x0, x1, ptr_pre(sp, -SavedCallRegs));
                for (uint32_t i = 2; i < 16; i += 2)
                    as.stp(GpX(i), GpX(i + 1), ptr(sp, int32_t(i) * 8));
                storeDirty(s.pool);
                if (s.lz.pending)
                {
                    as.mov(w11, GpW(21 + uint32_t(s.pool.slotOf[P_SR])));
                    emitFlags(s.lz, w11, x9, x10);
                    as.str(w11, ptr(x20, off(&DspRegs::sr)));
                }
                addCounters(s.pi, s.pcyc);
            }
            void restoreAfterCall(const CallState& s)
            {
                addCounter(off(&DspRegs::instructions), s.pi, true);
                addCounter(off(&DspRegs::cycles), s.pcyc, true);
                for (uint32_t i = 2; i < 16; i += 2)
                    as.ldp(GpX(i), GpX(i + 1), ptr(sp, int32_t(i) * 8));
                as.ldp(x0, x1, ptr_post(sp, SavedCallRegs));
            }
            // Code out of the straight line, written after the block's exit.
            void cold(std::function<void()> f) { m_cold.push_back(std::move(f)); }

            // Writes the changed registers back and forgets them all: before
            // the interpreter runs and where the block ends.
            void spill()
            {
                materialize();
                storeDirty(m_pool);
                m_pool = Pool();
                for (auto& c : m_modeChecked)
                    c = false;
                m_scalingChecked = m_roundingChecked = false;
            }

            // ---- condition codes

            void emitFlags(const LazyFlags& lz, const GpW& sr, const GpX& s1, const GpX& s2)
            {
                const GpW w1(s1.id()), w2(s2.id());
                as.lsr(s1, x13, 54);
                mov64(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueNoScaling.v[0])));
                as.ldrb(w1, ptr(s2, s1));
                as.cmp(x13, 0);
                as.cset(w2, CC::kEQ);
                as.orr(w1, w1, w2, arm::lsl(SR_Z));
                if (lz.c)
                    as.orr(w1, w1, w14);
                if (lz.v)
                {
                    as.orr(w1, w1, w15, arm::lsl(SR_V));
                    as.orr(w1, w1, w15, arm::lsl(SR_L));
                }
                if (a64::Utils::isLogicalImm(~lz.clear, 32))
                    as.and_(sr, sr, ~lz.clear);
                else
                {
                    mov32(w2, lz.clear);
                    as.bic(sr, sr, w2);
                }
                as.orr(sr, sr, w1);
            }

            // The pending flags into SR.
            void materialize()
            {
                if (!m_lazy.pending)
                    return;
                emitFlags(m_lazy, regW(P_SR), x16, x17);
                written(P_SR);
                m_lazy.pending = false;
            }

            // Before an instruction sets flags that clear those bits: the
            // pending flags it does not cover go into SR first.
            void beginFlags(uint32_t clear)
            {
                const GpW sr = regW(P_SR);
                if (!m_lazy.pending)
                    return;
                if (m_lazy.clear & ~clear)
                {
                    materialize();
                    return;
                }
                if (m_lazy.v)
                {
                    // L sticks
                    as.orr(sr, sr, w15, arm::lsl(SR_L));
                    written(P_SR);
                }
                m_lazy.pending = false;
            }
            void endFlags(uint32_t clear, bool c, bool v) { m_lazy = {true, clear, c, v}; }

            // A side path's copy of the registers and flags into the register file.
            void stubFlush(const Pool& pool, const LazyFlags& lz)
            {
                storeDirty(pool);
                if (lz.pending)
                {
                    const GpW sr(21 + uint32_t(pool.slotOf[P_SR]));
                    emitFlags(lz, sr, x9, x10);
                    as.str(sr, ptr(x20, off(&DspRegs::sr)));
                }
            }

            // ---- address modes known when the block was written

            // What a loop's back edge must find as its head left it.
            std::string snapshot() const
            {
                std::string out(reinterpret_cast<const char*>(m_pool.slotOf), sizeof(m_pool.slotOf));
                out.append(reinterpret_cast<const char*>(m_pool.dirty), sizeof(m_pool.dirty));
                out += char(m_lazy.pending) + char(m_lazy.c) * 2 + char(m_lazy.v) * 4;
                out.append(reinterpret_cast<const char*>(&m_lazy.clear), sizeof(m_lazy.clear));
                return out;
            }

            // The scaling and rounding modes change only through the
            // interpreter: once checked, they hold until the next spill.
            bool modesChecked(bool rounding) const { return m_scalingChecked && (!rounding || m_roundingChecked); }
            void setModesChecked(bool rounding)
            {
                m_scalingChecked = true;
                m_roundingChecked = m_roundingChecked || rounding;
            }

            // SR written whole: pending flags are gone, and the scaling and
            // rounding modes are checked again where next needed.
            void srWritten(const GpW& v)
            {
                m_lazy.pending = false;
                as.mov(regW(P_SR), v);
                written(P_SR);
                m_scalingChecked = m_roundingChecked = false;
            }

            bool modeChecked(uint32_t n) const { return m_modeChecked[n]; }
            void setModeChecked(uint32_t n) { m_modeChecked[n] = true; }

            // ---- temporaries of one instruction

            GpX tmp()
            {
                static constexpr uint32_t ids[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
                if (m_tmpNext >= sizeof(ids) / sizeof(ids[0]))
                {
                    failed = true;
                    return x17;
                }
                return GpX(ids[m_tmpNext++]);
            }
            GpW tmpW() { return GpW(tmp().id()); }
            uint32_t tmpMark() const { return m_tmpNext; }
            void tmpRelease(uint32_t mark) { m_tmpNext = mark; }

            // Clears the bits of mask in a 32-bit register.
            void clearBits(const GpW& r, uint32_t mask)
            {
                if (a64::Utils::isLogicalImm(~mask, 32))
                    as.and_(r, r, ~mask);
                else
                {
                    const GpW t = tmpW();
                    mov32(t, mask);
                    as.bic(r, r, t);
                }
            }

            // ---- leaving the block

            // A side path taken before the instruction changed anything: the
            // interpreter runs it, then the block returns.
            // With discard, the block is dropped first (what it was written
            // for no longer holds) and written afresh when next run.
            Label sideExit(uint32_t pc, uint32_t next, bool discard = false)
            {
                const Label l = as.newLabel();
                const Pool pool = m_pool;
                const LazyFlags lz = m_lazy;
                const uint64_t pi = m_pendingInstructions, pcyc = m_pendingCycles;
                m_cold.push_back([this, l, pool, lz, pi, pcyc, pc, next, discard] {
                    as.bind(l);
                    addCounters(pi, pcyc);
                    stubFlush(pool, lz);
                    if (discard)
                    {
                        as.mov(x0, x19);
                        mov32(w1, blockStart);
                        callHelper(m_discard);
                    }
                    storePc(pc);
                    as.mov(x0, x19);
                    mov32(w1, next);
                    callHelper(m_helper);
                    as.b(m_exit);
                });
                return l;
            }

            // After a generated instruction (counted already): when a hardware
            // loop ends here, it goes round again or ends and the block returns.
            void loopEndGuard(uint32_t opPc, uint32_t len)
            {
                const uint32_t next = (opPc + len) & 0xFFFFFF;
                const Label cold = as.newLabel();
                const Label back = as.newLabel();
                as.tbnz(regW(P_SR), uint32_t(SR_LF), cold);
                as.bind(back);
                const Pool pool = m_pool;
                const LazyFlags lz = m_lazy;
                const uint64_t pi = m_pendingInstructions, pcyc = m_pendingCycles;
                m_cold.push_back([this, cold, back, pool, lz, pi, pcyc, opPc, len, next] {
                    as.bind(cold);
                    as.ldr(w9, ptr(x20, off(&DspRegs::la)));
                    as.add(w9, w9, 1);
                    as.and_(w9, w9, 0xFFFFFF);
                    mov32(w10, next);
                    as.cmp(w9, w10);
                    as.b_ne(back);
                    addCounters(pi, pcyc);
                    stubFlush(pool, lz);
                    storePc(next);
                    loopAgainOrEnd(opPc, len);
                });
            }

            // A hardware loop's end reached (everything stored, PC past the
            // last instruction): a forever loop or one with LC above 1 goes
            // back to its start, which, when it is this block's, runs here
            // while no service is due. The last pass ends in the helper.
            void loopAgainOrEnd(uint32_t opPc, uint32_t len)
            {
                const Label again = as.newLabel();
                const Label last = as.newLabel();
                as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
                as.tbnz(w9, uint32_t(SR_FV), again);
                as.ldr(w10, ptr(x20, off(&DspRegs::lc)));
                as.cmp(w10, 1);
                as.b_ls(last);
                as.sub(w10, w10, 1);
                as.str(w10, ptr(x20, off(&DspRegs::lc)));
                as.bind(again);
                as.ldr(w9, ptr(x20, off(&DspRegs::sp)));
                as.and_(w9, w9, 15);
                as.add(x10, x20, off(&DspRegs::ss));
                as.ldr(x11, ptr(x10, x9, arm::lsl(3)));
                as.ubfx(x11, x11, 24, 24);
                as.str(w11, ptr(x20, off(&DspRegs::pc)));
                mov32(w12, blockStart);
                as.cmp(w11, w12);
                as.b_ne(m_exit);
                branchIfServiceDue(m_exit);
                as.b(m_bodyStart);
                as.bind(last);
                loopEndCall(opPc, len);
            }

            // What the DSP's serviceDue() tests, in place: a processing mode
            // other than the default, the peripheral target reached, a
            // pending interrupt, or the DSP told to stop.
            void branchIfServiceDue(const Label& due, uint64_t pendingInstructions = 0)
            {
                static_assert(sizeof(ProcessingMode) == 4 && int(ProcessingMode::Default) == 0);
                mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
                as.ldr(w10, ptr(x9));
                as.cbnz(w10, due);
                mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
                as.ldr(x10, ptr(x9));
                as.ldr(x11, ptr(x20, off(&DspRegs::instructions)));
                if (pendingInstructions)
                {
                    // those generated but not yet in the counter
                    mov32(w12, uint32_t(pendingInstructions));
                    as.add(x11, x11, x12);
                }
                as.cmp(x11, x10);
                as.b_hs(due);
                mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.pendingWrite)));
                as.ldr(x10, ptr(x9));
                mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.pendingRead)));
                as.ldr(x11, ptr(x9));
                as.cmp(x10, x11);
                as.b_ne(due);
                mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.terminated)));
                as.ldrb(w10, ptr(x9));
                as.cbnz(w10, due);
            }

            // Calls the loop end helper with everything stored; goes round
            // the block again from its start when the helper says so.
            void loopEndCall(uint32_t opPc, uint32_t len)
            {
                as.mov(x0, x19);
                mov32(w1, opPc);
                mov32(w2, len);
                mov32(w3, blockStart);
                callHelper(m_loopEnd);
                as.cbz(w0, m_exit);
                as.b(m_bodyStart);
            }

            // The end of a block whose last instruction was a generated
            // branch, everything stored: the loop end check with the PC as it
            // is, and a branch back to the block's start stays in the block.
            void loopEndAtExit(uint32_t opPc, uint32_t len, bool mayReturnHere)
            {
                const Label call = as.newLabel();
                const Label noLoopEnd = as.newLabel();
                const Label done = as.newLabel();
                as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
                as.tbz(w9, uint32_t(SR_LF), noLoopEnd);
                as.ldr(w9, ptr(x20, off(&DspRegs::la)));
                as.add(w9, w9, 1);
                as.and_(w9, w9, 0xFFFFFF);
                as.ldr(w10, ptr(x20, off(&DspRegs::pc)));
                as.cmp(w9, w10);
                as.b_eq(call);
                as.bind(noLoopEnd);
                if (!mayReturnHere)
                    as.b(done);
                else
                {
                    as.ldr(w9, ptr(x20, off(&DspRegs::pc)));
                    mov32(w10, blockStart);
                    as.cmp(w9, w10);
                    as.b_ne(done);
                    branchIfServiceDue(done);
                    as.b(m_bodyStart);
                }
                as.bind(call);
                loopEndCall(opPc, len);
                as.bind(done);
            }

            // A subroutine call's push of the return address and SR onto the
            // system stack (everything stored).
            void pushReturn(uint32_t ret)
            {
                mov32(w9, ret);
                as.ldr(w10, ptr(x20, off(&DspRegs::sr)));
                push();
            }

            // One system stack entry: SSH from w9, SSL from w10 (everything stored).
            void push()
            {
                stepStack(true);
                as.and_(w10, w10, 0xFFFFFF);
                as.and_(w9, w9, 0xFFFFFF);
                as.orr(x10, x10, x9, arm::lsl(24));
                as.and_(w11, w11, 15);
                as.add(x12, x20, off(&DspRegs::ss));
                as.str(x10, ptr(x12, x11, arm::lsl(3)));
            }

            void pop() { stepStack(false); }

            // SP and the stack counter one up or down; the new SP in sp
            // (w11 unless given), sc a scratch register.
            void stepStack(bool up, const GpW& sp = w11, const GpW& sc = w12)
            {
                as.ldr(sp, ptr(x20, off(&DspRegs::sp)));
                as.ldrb(sc, ptr(x20, off(&DspRegs::sc)));
                if (up)
                {
                    as.add(sp, sp, 1);
                    as.add(sc, sc, 1);
                }
                else
                {
                    as.sub(sp, sp, 1);
                    as.sub(sc, sc, 1);
                }
                as.str(sp, ptr(x20, off(&DspRegs::sp)));
                as.and_(sc, sc, 0x1F);
                as.strb(sc, ptr(x20, off(&DspRegs::sc)));
            }

            // x9 = the top stack entry.
            void topEntry()
            {
                as.ldr(w11, ptr(x20, off(&DspRegs::sp)));
                as.and_(w11, w11, 15);
                as.add(x12, x20, off(&DspRegs::ss));
                as.ldr(x9, ptr(x12, x11, arm::lsl(3)));
            }

            // DO and DOR (everything stored; a count from a register in
            // w16): LA and LC pushed, then the PC after the DO and SR; LF
            // set, FV for a forever loop. A count of 0 skips the body
            // unless the sixteen-bit mode reads it as 65536.
            void doStart(uint32_t la, bool forever, bool countInReg, uint32_t count, uint32_t next)
            {
                const Label go = as.newLabel();
                const Label done = as.newLabel();
                if (!forever)
                {
                    if (countInReg)
                        as.and_(w16, w16, 0xFFFFFF);
                    else
                        mov32(w16, count & 0xFFFFFF);
                    if (countInReg || (count & 0xFFFFFF) == 0)
                    {
                        const Label skip = as.newLabel();
                        as.cbnz(w16, go);
                        as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
                        as.tbz(w9, uint32_t(SR_SC), skip);
                        mov32(w16, 65536);
                        as.b(go);
                        as.bind(skip);
                        storePc((la + 1) & 0xFFFFFF);
                        as.b(done);
                    }
                }
                as.bind(go);
                as.ldr(w9, ptr(x20, off(&DspRegs::la)));
                as.ldr(w10, ptr(x20, off(&DspRegs::lc)));
                push();
                mov32(w9, la);
                as.str(w9, ptr(x20, off(&DspRegs::la)));
                if (!forever)
                    as.str(w16, ptr(x20, off(&DspRegs::lc)));
                mov32(w9, next);
                as.ldr(w10, ptr(x20, off(&DspRegs::sr)));
                push();
                as.ldr(w10, ptr(x20, off(&DspRegs::sr)));
                as.orr(w10, w10, 1u << SR_LF);
                if (forever)
                    as.orr(w10, w10, 1u << SR_FV);
                else
                    as.and_(w10, w10, ~(1u << SR_FV));
                as.str(w10, ptr(x20, off(&DspRegs::sr)));
                storePc(next);
                as.bind(done);
            }

            // ENDDO, and a BRKcc taken (everything stored): LF and FV from
            // the saved SR, LA and LC from the entry below it, both popped.
            void doEnd()
            {
                topEntry();
                mov32(w10, (1u << SR_LF) | (1u << SR_FV));
                as.and_(w9, w9, w10);
                as.ldr(w11, ptr(x20, off(&DspRegs::sr)));
                as.bic(w11, w11, w10);
                as.orr(w11, w11, w9);
                as.str(w11, ptr(x20, off(&DspRegs::sr)));
                pop();
                topEntry();
                as.ubfx(x10, x9, 24, 24);
                as.str(w10, ptr(x20, off(&DspRegs::la)));
                as.and_(w9, w9, 0xFFFFFF);
                as.str(w9, ptr(x20, off(&DspRegs::lc)));
                pop();
            }

            // RTS: the PC from the top of the system stack, which is popped.
            void popReturn()
            {
                topEntry();
                as.ubfx(x9, x9, 24, 24);
                as.str(w9, ptr(x20, off(&DspRegs::pc)));
                pop();
            }

            // One instruction through the interpreter; leaves the block when
            // it reports that flow or code changed.
            void interpreted(uint32_t pc, uint32_t next, bool last, bool pcKnown)
            {
                spill();
                flushCounters();
                if (!pcKnown)
                    storePc(pc);
                as.mov(x0, x19);
                mov32(w1, next);
                callHelper(m_helper);
                if (!last)
                    as.cbz(w0, m_exit);
            }

            void counted(uint32_t cycles)
            {
                ++m_pendingInstructions;
                m_pendingCycles += cycles;
            }

            Builder as;
            Label m_helper;
            Label m_loopEnd;
            Label m_discard;
            Label m_setM;
            Label m_periphRead;
            Label m_periphWrite;
            Label m_programWrite;
            Label m_memRead;
            Label m_memWrite;
            const bool* codeChanged = nullptr;
            DSP::ServiceWatch watch{};
            uint32_t blockStart = 0;
            bool failed = false;
            DspRegs& m_regs;
            Memory& m_mem;

        private:
            void evict(uint32_t p)
            {
                const int s = m_pool.slotOf[p];
                if (m_pool.dirty[p])
                {
                    if (preg64(p))
                        as.str(GpX(21 + s), ptr(x20, pregOffset(p)));
                    else
                        as.str(GpW(21 + s), ptr(x20, pregOffset(p)));
                }
                m_pool.owner[s] = -1;
                m_pool.slotOf[p] = -1;
                m_pool.dirty[p] = false;
            }

            Label m_exit;
            Label m_bodyStart;
            uint64_t m_pendingInstructions = 0;
            uint64_t m_pendingCycles = 0;
            std::vector<std::pair<Label, uint64_t>> m_literals;
            std::vector<std::function<void()>> m_cold;
            Pool m_pool;
            LazyFlags m_lazy;
            bool m_modeChecked[8]{};
            bool m_scalingChecked = false;
            bool m_roundingChecked = false;
            uint32_t m_stamp = 1;
            uint32_t m_tmpNext = 0;
        };

        // ---------------------------------------------------------------- what one word does

        // An effective address: post-update modes 0-3, (Rn) 4, (Rn+Nn) 5,
        // -(Rn) 7; absolute or immediate from the extension word.
        struct Ea
        {
            uint32_t mmm = 4, n = 0;
            bool absolute = false, immediate = false;
            uint32_t value = 0;
        };

        struct MemMove
        {
            EMemArea area = MemArea_X;
            Ea ea;
            bool load = false, routed = false;
            bool periph = false;    // a peripheral register at an absolute address: a call
            Instruction inst = InvalidInstruction;  // what the peripheral is told
            uint32_t reg = 0;   // 6-bit register code
        };

        struct Plan
        {
            // L: X and Y at one address, both halves of a register pair (dst:
            // LLL); Transfer: from memory m[0] to memory m[1]
            enum MoveKind { NoMove, Imm, RegReg, Update, Lua, Mem, XY, L, Transfer } move = NoMove;
            uint32_t dst = 0, src = 0, value = 0, n = 0, mm = 0;
            MemMove m[2];
            Instruction moveInst = InvalidInstruction;

            enum AluKind { NoAlu, Mul, Add, Sub, Cmp, Tst, And, Or, Eor, Asl, Asr, Lsl, Lsr, Clr, Tfr, Div, Abs, Neg, Rnd, Tcc,
                           Cmpm, Scaled, Max, Maxm, Norm, Normf, Clb, Merge, Extract, Insert } alu = NoAlu;
            bool d = false;
            bool carry = false;                     // ADC, SBC: C comes in
            bool subtract = false, doubled = false; // ADDL, SUBL, ADDR, SUBR
            bool signedField = false;               // EXTRACT (EXTRACTU: false)
            uint32_t width = 0, offset = 0;         // bit field of EXTRACT, EXTRACTU, INSERT #CO
            uint32_t sss = 0;                       // MERGE: its 24-bit source; the bit field's control word
            bool fieldInRegister = false;           // EXTRACT, EXTRACTU, INSERT with the control word in sss
            bool fromOther = false; // ASL, ASR #n: the source is the other accumulator
            bool tccAcc = false, tccR = false;  // Tcc: what moves when cc holds
            // BTST, BCLR, BSET, BCHG: of m[0] (memory) or a register
            enum BitKind { NoBit, BitTest, BitClear, BitSet, BitChange } bitOp = NoBit;
            bool bitMem = false;
            bool bitBranch = false, bitWanted = false;  // JCLR, JSET, BRCLR, BRSET: jump when the bit is bitWanted
            uint32_t bit = 0, bitReg = 0;
            uint32_t rSrc = 0, rDst = 0;
            uint32_t shift = 1;
            uint32_t jjj = 0;   // source of ADD, SUB, CMP, TFR as the interpreter reads it
            bool immediate = false;
            int64_t immValue = 0;   // accumulator form (ADD, SUB, CMP) or 24 bits (logic)
            uint32_t qqq = 0;
            bool negate = false, accumulate = false, round = false;

            enum BranchKind { NoBranch, Jump, CondJump, Call, Return } branch = NoBranch;
            uint32_t target = 0, cc = 0;

            // DO and DOR (target: LA; count immediate or from the register
            // countReg), ENDDO, BRKcc (cc)
            enum LoopKind { NoLoop, DoLoop, EndDo, Brk } loop = NoLoop;
            bool forever = false, countFromReg = false, countFromMem = false;
            bool countFromEa = false;   // DO, DOR X/Y:ea: the count is m[0], read through the routing
            uint32_t count = 0, countReg = 0;   // count: the address for a count from memory
            EMemArea countArea = MemArea_X;
        };

        // How many of m[] the plan uses.
        uint32_t memoryOperands(const Plan& p)
        {
            return p.move == Plan::XY || p.move == Plan::L || p.move == Plan::Transfer ? 2 : p.move == Plan::Mem || p.bitMem ? 1 : 0;
        }

        bool readable(uint32_t code) { return (code >= 4 && code <= 9) || (code >= 12 && code <= 31); }
        bool writable(uint32_t code) { return readable(code); }
        bool isAccCode(uint32_t code) { return code >= 8 && code <= 15; }
        // The 6-bit code of the control register in bits 0 to 4 of a MOVEC,
        // 0 for codes naming none.
        uint32_t controlCode(uint32_t word)
        {
            static constexpr uint8_t codes[32] = {32, 33, 34, 35, 36, 37, 38, 39, 0, 0, 42, 0, 0, 0, 0, 0,
                                                  48, 49, 0, 0, 0, 0, 0, 0, 56, 57, 58, 59, 60, 61, 62, 63};
            return codes[word & 0x1F];
        }
        bool controlWritable(uint32_t code) { return (code >= 32 && code <= 39) || code == 42 || code == 48 || code == 49 || code >= 56; }

        // A MOVEC to M0-M7 (the address modes), SR (the scaling and rounding
        // modes, interrupt masks) or OMR: generated code after it would be
        // written for the old modes, so the block ends there.
        bool writesMode(uint32_t word, Instruction a)
        {
            if (!((a == Movec_S1D2 && (word & 0x8000)) || a == Movec_xx || ((a == Movec_ea || a == Movec_aa) && (word & 0x8000))))
                return false;
            const uint32_t c = word & 0x1F;
            return c < 8 || c == 25 || c == 26;
        }

        bool planEa(uint32_t mmm, uint32_t rrr, uint32_t ext, bool load, Ea& ea)
        {
            ea.mmm = mmm;
            ea.n = rrr;
            if (mmm != 6)
                return true;
            if (rrr == 4 && load)
                ea.immediate = true;
            else if (rrr == 0 || rrr == 4)
                ea.absolute = true;
            else
                return false;
            ea.value = ext & 0xFFFFFF;
            return true;
        }

        // X:aa or Y:aa from the word's short address field, else the
        // effective address of its mode and register fields.
        bool planAddress(bool shortAddress, uint32_t word, uint32_t ext, bool load, Ea& ea)
        {
            if (shortAddress)
            {
                ea.absolute = true;
                ea.value = (word >> 8) & 0x3F;
                return true;
            }
            return planEa((word >> 11) & 7, (word >> 8) & 7, ext, load, ea);
        }

        // A bit operation on the peripheral register of its pp ($FFFFC0 up)
        // or qq ($FFFF80 up) field (or at its absolute address), as calls
        // into the units. The serial
        // status register stays with the interpreter, which skips loops
        // polling it ahead to the next frame sync.
        bool planPeripheralBit(uint32_t word, Instruction inst, MemMove& m)
        {
            if (!m.ea.absolute)
                m.ea.value = (hasField(inst, Field_pppppp) ? 0xFFFFC0 : 0xFFFF80) + ((word >> 8) & 0x3F);
            m.ea.absolute = true;
            m.routed = m.periph = true;
            m.inst = inst;
            return !(m.area == MemArea_X && m.ea.value == 0xFFFFB3);
        }

        // A move of a register with X or Y memory: an effective address goes
        // through the core's routing, at a peripheral address as a call.
        bool planRoutedAddress(bool shortAddress, uint32_t word, uint32_t ext, MemMove& m, Instruction inst)
        {
            if (!planAddress(shortAddress, word, ext, m.load, m.ea))
                return false;
            if (!shortAddress)
            {
                m.routed = true;
                m.periph = m.ea.absolute && m.ea.value >= 0xFFFF80;
                m.inst = inst;
            }
            return true;
        }

        // The register fields of the word, or false when it has no generator.
        bool planWord(uint32_t pc, uint32_t word, uint32_t ext, Instruction a, Instruction b, Plan& p)
        {
            auto isMove = [](Instruction i) {
                switch (i)
                {
                case Move_xx: case Mover: case Move_ea: case Movex_ea: case Movey_ea: case Movex_aa: case Movey_aa:
                case Movexy: case Lua_ea: case Movel_ea: case Movel_aa:
                    return true;
                default:
                    return false;
                }
            };
            Instruction move = InvalidInstruction, alu = InvalidInstruction;
            if (word == 0)
                return true;    // NOP
            if (b == InvalidInstruction && isMove(a))
                move = a;
            else
            {
                alu = a;
                move = b == Move_Nop ? InvalidInstruction : b;
                if (move != InvalidInstruction && !isMove(move))
                    return false;
            }
            const bool withAlu = alu != InvalidInstruction;
            p.moveInst = move;
            // A move may write the accumulator the ALU leaves alone.
            const bool aluD = alu == Maxm || ((word >> 3) & 1); // MAXM writes B
            auto conflicts = [&](uint32_t code) {
                if (!withAlu || !isAccCode(code))
                    return false;
                if (code == 10 || code == 11)
                    return true;
                return alu != Cmp_S1S2 && alu != Cmpm_S1S2 && alu != Tst && bool(code & 1) == aluD;
            };

            switch (move)
            {
            case InvalidInstruction:
                break;
            case Move_xx:
            {
                p.move = Plan::Imm;
                p.dst = (word >> 16) & 0x1F;
                const uint32_t imm = (word >> 8) & 0xFF;
                p.value = (p.dst >= 4 && p.dst <= 7) || p.dst == 14 || p.dst == 15 ? imm << 16 : imm;
                if (!writable(p.dst) || conflicts(p.dst))
                    return false;
                break;
            }
            case Mover:
                p.move = Plan::RegReg;
                p.src = (word >> 13) & 0x1F;
                p.dst = (word >> 8) & 0x1F;
                if (!readable(p.src) || !writable(p.dst) || conflicts(p.dst))
                    return false;
                break;
            case Move_ea:
                p.move = Plan::Update;
                p.n = (word >> 8) & 7;
                p.mm = (word >> 11) & 3;
                break;
            case Lua_ea:
                if (withAlu)
                    return false;
                p.move = Plan::Lua;
                p.n = (word >> 8) & 7;
                p.mm = (word >> 11) & 3;
                p.dst = word & 0x1F;
                if (p.dst < 16)
                    return false;
                break;
            case Movex_ea: case Movey_ea: case Movex_aa: case Movey_aa:
            {
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = move == Movex_ea || move == Movex_aa ? MemArea_X : MemArea_Y;
                m.load = (word & 0x8000) != 0;
                m.reg = (((word >> 20) & 3) << 3) | ((word >> 16) & 7);
                if (!planRoutedAddress(move == Movex_aa || move == Movey_aa, word, ext, m, move))
                    return false;
                if (m.load ? !writable(m.reg) || conflicts(m.reg) : !readable(m.reg))
                    return false;
                break;
            }
            case Movel_ea: case Movel_aa:
            {
                p.move = Plan::L;
                p.dst = (((word >> 19) & 1) << 2) | ((word >> 16) & 3);
                MemMove& mx = p.m[0];
                mx.area = MemArea_X;
                mx.load = (word & 0x8000) != 0;
                if (!planAddress(move == Movel_aa, word, ext, mx.load, mx.ea))
                    return false;
                p.m[1] = mx;
                p.m[1].area = MemArea_Y;
                if (mx.load)
                {
                    static constexpr uint8_t writesA[8] = {1, 0, 0, 0, 1, 0, 1, 1};
                    static constexpr uint8_t writesB[8] = {0, 1, 0, 0, 0, 1, 1, 1};
                    if ((writesA[p.dst] && conflicts(12)) || (writesB[p.dst] && conflicts(13)))
                        return false;
                }
                break;
            }
            case Movexy:
            {
                static constexpr uint32_t xRegs[4] = {4, 5, 14, 15};
                static constexpr uint32_t yRegs[4] = {6, 7, 14, 15};
                p.move = Plan::XY;
                const uint32_t rx = (word >> 8) & 7;
                MemMove& mx = p.m[0];
                MemMove& my = p.m[1];
                mx.area = MemArea_X;
                my.area = MemArea_Y;
                // MM of the XY moves: (Rn), (Rn)+Nn, (Rn)-, (Rn)+
                static constexpr uint32_t modes[4] = {4, 1, 2, 3};
                mx.ea.n = rx;
                mx.ea.mmm = modes[(word >> 11) & 3];
                my.ea.n = ((rx & 4) ? 0 : 4) + ((word >> 13) & 3);
                my.ea.mmm = modes[(word >> 20) & 3];
                mx.load = (word & 0x8000) != 0;
                my.load = (word & 0x400000) != 0;
                mx.reg = xRegs[(word >> 18) & 3];
                my.reg = yRegs[(word >> 16) & 3];
                if ((mx.load && conflicts(mx.reg)) || (my.load && conflicts(my.reg)))
                    return false;
                break;
            }
            default:
                return false;
            }

            if (!withAlu)
                return true;
            p.d = (word >> 3) & 1;
            switch (alu)
            {
            case Mpy_S1S2D: case Mpyr_S1S2D: case Mac_S1S2: case Macr_S1S2:
                p.alu = Plan::Mul;
                p.qqq = (word >> 4) & 7;
                p.negate = (word >> 2) & 1;
                p.accumulate = alu == Mac_S1S2 || alu == Macr_S1S2;
                p.round = alu == Mpyr_S1S2D || alu == Macr_S1S2;
                return true;
            case Add_SD: p.alu = Plan::Add; p.jjj = (word >> 4) & 7; return true;
            case Sub_SD: p.alu = Plan::Sub; p.jjj = (word >> 4) & 7; return true;
            case Cmp_S1S2: p.alu = Plan::Cmp; p.jjj = (word >> 4) & 7; return true;
            case Tfr: p.alu = Plan::Tfr; p.jjj = (word >> 4) & 7; return true;
            case Add_xx: case Sub_xx: case Cmp_xxS2:
            case Add_xxxx: case Sub_xxxx: case Cmp_xxxxS2:
            {
                const bool longForm = alu == Add_xxxx || alu == Sub_xxxx || alu == Cmp_xxxxS2;
                p.alu = alu == Add_xx || alu == Add_xxxx ? Plan::Add : alu == Sub_xx || alu == Sub_xxxx ? Plan::Sub : Plan::Cmp;
                p.immediate = true;
                p.immValue = longForm ? int64_t(int32_t((ext & 0xFFFFFF) << 8)) << 24 : int64_t((word >> 8) & 0x3F) << 32;
                return true;
            }
            case And_SD: p.alu = Plan::And; p.jjj = (word >> 4) & 3; return true;
            case Or_SD: p.alu = Plan::Or; p.jjj = (word >> 4) & 3; return true;
            case Eor_SD: p.alu = Plan::Eor; p.jjj = (word >> 4) & 3; return true;
            case And_xx: case Or_xx: case Eor_xx: case And_xxxx: case Or_xxxx: case Eor_xxxx:
            {
                const bool longForm = alu == And_xxxx || alu == Or_xxxx || alu == Eor_xxxx;
                p.alu = alu == And_xx || alu == And_xxxx ? Plan::And : alu == Or_xx || alu == Or_xxxx ? Plan::Or : Plan::Eor;
                p.immediate = true;
                p.immValue = longForm ? (ext & 0xFFFFFF) : ((word >> 8) & 0x3F);
                return true;
            }
            case Tst: p.alu = Plan::Tst; return true;
            case ADC: case Sbc:
                p.alu = alu == ADC ? Plan::Add : Plan::Sub;
                p.carry = true;
                p.jjj = 2 + ((word >> 4) & 1);
                return true;
            case Cmpm_S1S2: p.alu = Plan::Cmpm; p.jjj = (word >> 4) & 7; return true;
            case Addl: case Subl: case Addr: case Subr:
                p.alu = Plan::Scaled;
                p.subtract = alu == Subl || alu == Subr;
                p.doubled = alu == Addl || alu == Subl;
                return true;
            case Max: case Maxm:
                p.alu = alu == Max ? Plan::Max : Plan::Maxm;
                p.d = true;
                return true;
            case Norm:
                if (move != InvalidInstruction)
                    return false;
                p.alu = Plan::Norm;
                p.n = (word >> 8) & 7;
                return true;
            case Normf:
                if (move != InvalidInstruction)
                    return false;
                p.alu = Plan::Normf;
                p.d = word & 1;
                p.sss = (word >> 1) & 7;
                return p.sss >= 2;
            case Clb:
                if (move != InvalidInstruction)
                    return false;
                p.alu = Plan::Clb;
                p.d = word & 1;
                p.fromOther = bool((word >> 1) & 1) != p.d;
                return true;
            case Merge:
                if (move != InvalidInstruction)
                    return false;
                p.alu = Plan::Merge;
                p.d = word & 1;
                p.sss = (word >> 1) & 7;
                return p.sss >= 2;
            case Extract_S1S2: case Extractu_S1S2: case Insert_S1S2:
                if (move != InvalidInstruction)
                    return false;
                p.alu = alu == Insert_S1S2 ? Plan::Insert : Plan::Extract;
                p.signedField = alu == Extract_S1S2;
                p.fieldInRegister = true;
                p.d = word & 1;
                p.fromOther = bool((word >> 4) & 1) != p.d;
                p.qqq = (word >> 4) & 7;
                p.sss = (word >> 1) & 7;
                return p.sss >= 2 && (alu != Insert_S1S2 || p.qqq >= 2);
            case Extract_CoS2: case Extractu_CoS2: case Insert_CoS2:
                if (move != InvalidInstruction)
                    return false;
                p.alu = alu == Insert_CoS2 ? Plan::Insert : Plan::Extract;
                p.signedField = alu == Extract_CoS2;
                p.d = word & 1;
                p.fromOther = bool((word >> 4) & 1) != p.d;
                p.qqq = (word >> 4) & 7;
                p.width = (ext >> 12) & 0x3F;
                p.offset = ext & 0x3F;
                return alu != Insert_CoS2 || p.qqq >= 2;
            case Div: p.alu = Plan::Div; p.jjj = (word >> 4) & 3; return true;
            case Abs: p.alu = Plan::Abs; return true;
            case Rnd: p.alu = Plan::Rnd; p.round = true; return true;
            case Tcc_S1D1: case Tcc_S1D1S2D2: case Tcc_S2D2:
                p.alu = Plan::Tcc;
                p.cc = (word >> 12) & 15;
                p.jjj = (word >> 4) & 7;
                p.tccAcc = alu != Tcc_S2D2;
                p.tccR = alu != Tcc_S1D1;
                p.rSrc = (word >> 8) & 7;
                p.rDst = word & 7;
                return true;
            case Neg: p.alu = Plan::Neg; return true;
            case Asl_ii: case Asr_ii:
                p.alu = alu == Asl_ii ? Plan::Asl : Plan::Asr;
                p.d = word & 1;
                p.fromOther = bool((word >> 7) & 1) != p.d;
                p.shift = (word >> 1) & 0x3F;
                return true;
            case Inc: case Dec:
                // one unit of the lowest bit: the flags of ADD and SUB give
                // the carry at zero and the overflow at the extremes
                p.alu = alu == Inc ? Plan::Add : Plan::Sub;
                p.d = word & 1;
                p.immediate = true;
                p.immValue = 0x100;
                return true;
            case Clr: p.alu = Plan::Clr; return true;
            case Asl_D: p.alu = Plan::Asl; return true;
            case Asr_D: p.alu = Plan::Asr; return true;
            case Lsl_D: p.alu = Plan::Lsl; return true;
            case Lsr_D: p.alu = Plan::Lsr; return true;
            case Jmp_xxx: case Jcc_xxx:
                if (move != InvalidInstruction)
                    return false;
                p.branch = alu == Jmp_xxx ? Plan::Jump : Plan::CondJump;
                p.target = word & 0xFFF;
                p.cc = (word >> 12) & 15;
                return true;
            case Jmp_ea: case Jcc_ea:
            {
                if (move != InvalidInstruction || ((word >> 11) & 7) != 6 || (((word >> 8) & 7) != 0 && ((word >> 8) & 7) != 4))
                    return false;
                p.branch = alu == Jmp_ea ? Plan::Jump : Plan::CondJump;
                p.target = ext & 0xFFFFFF;
                p.cc = word & 15;
                return true;
            }
            case Jsr_xxx:
                if (move != InvalidInstruction)
                    return false;
                p.branch = Plan::Call;
                p.target = word & 0xFFF;
                return true;
            case Jsr_ea:
                if (move != InvalidInstruction || ((word >> 11) & 7) != 6 || (((word >> 8) & 7) != 0 && ((word >> 8) & 7) != 4))
                    return false;
                p.branch = Plan::Call;
                p.target = ext & 0xFFFFFF;
                return true;
            case Bsr_xxx: case Bsr_xxxx:
            {
                if (move != InvalidInstruction)
                    return false;
                const uint32_t v = (((word >> 6) & 0xF) << 5) | (word & 0x1F);
                const int32_t disp = alu == Bsr_xxx ? int32_t(v << 23) >> 23 : int32_t(ext);
                p.branch = Plan::Call;
                p.target = uint32_t(int32_t(pc) + disp) & 0xFFFFFF;
                return true;
            }
            case Jclr_ea: case Jset_ea: case Brclr_ea: case Brset_ea: case Jclr_aa: case Jset_aa: case Brclr_aa:
            case Brset_aa: case Jclr_S: case Jset_S: case Brclr_S: case Brset_S: case Jclr_pp: case Jset_pp:
            case Brclr_pp: case Brset_pp: case Jclr_qq: case Jset_qq: case Brclr_qq: case Brset_qq:
            {
                // a bit test and a jump to the extension word's target
                if (move != InvalidInstruction)
                    return false;
                const bool relative = alu == Brclr_ea || alu == Brset_ea || alu == Brclr_aa || alu == Brset_aa ||
                                      alu == Brclr_S || alu == Brset_S || alu == Brclr_pp || alu == Brset_pp || alu == Brclr_qq ||
                                      alu == Brset_qq;
                const bool isEa = alu == Jclr_ea || alu == Jset_ea || alu == Brclr_ea || alu == Brset_ea;
                if (isEa && ((word >> 11) & 7) == 6)
                    return false;
                p.bitOp = Plan::BitTest;
                p.bitBranch = true;
                p.bitWanted = alu == Jset_ea || alu == Jset_aa || alu == Jset_S || alu == Brset_ea || alu == Brset_aa ||
                              alu == Brset_S || alu == Jset_pp || alu == Jset_qq || alu == Brset_pp || alu == Brset_qq;
                p.branch = Plan::CondJump;
                p.target = relative ? (pc + ext) & 0xFFFFFF : ext & 0xFFFFFF;
                p.bit = word & 0x1F;
                if (alu == Jclr_S || alu == Jset_S || alu == Brclr_S || alu == Brset_S)
                {
                    p.bitReg = (word >> 8) & 0x3F;
                    return readable(p.bitReg);
                }
                p.bitMem = true;
                MemMove& m = p.m[0];
                m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                m.load = true;
                if (hasField(alu, Field_pppppp) || hasField(alu, Field_qqqqqq))
                    return planPeripheralBit(word, alu, m);
                m.routed = isEa;
                return planAddress(!isEa, word, ext, false, m.ea);
            }
            case Btst_ea: case Bclr_ea: case Bset_ea: case Bchg_ea: case Btst_aa: case Bclr_aa: case Bset_aa:
            case Bchg_aa: case Btst_D: case Bclr_D: case Bset_D: case Bchg_D: case Btst_pp: case Bclr_pp: case Bset_pp:
            case Bchg_pp: case Btst_qq: case Bclr_qq: case Bset_qq: case Bchg_qq:
            {
                if (move != InvalidInstruction)
                    return false;
                switch (alu)
                {
                case Btst_ea: case Btst_aa: case Btst_D: case Btst_pp: case Btst_qq: p.bitOp = Plan::BitTest; break;
                case Bclr_ea: case Bclr_aa: case Bclr_D: case Bclr_pp: case Bclr_qq: p.bitOp = Plan::BitClear; break;
                case Bset_ea: case Bset_aa: case Bset_D: case Bset_pp: case Bset_qq: p.bitOp = Plan::BitSet; break;
                default: p.bitOp = Plan::BitChange; break;
                }
                p.bit = word & 0x1F;
                if (alu == Btst_D || alu == Bclr_D || alu == Bset_D || alu == Bchg_D)
                {
                    p.bitReg = (word >> 8) & 0x3F;
                    return readable(p.bitReg) && writable(p.bitReg);
                }
                p.bitMem = true;
                MemMove& m = p.m[0];
                m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                m.load = true;
                if (hasField(alu, Field_pppppp) || hasField(alu, Field_qqqqqq))
                    return planPeripheralBit(word, alu, m);
                const bool shortAddress = alu == Btst_aa || alu == Bclr_aa || alu == Bset_aa || alu == Bchg_aa;
                m.routed = !shortAddress;
                if (!planAddress(shortAddress, word, ext, false, m.ea))
                    return false;
                // an absolute address at the peripherals: calls, as for pp and qq
                if (m.routed && m.ea.absolute && m.ea.value >= 0xFFFF80)
                    return planPeripheralBit(word, alu, m);
                return true;
            }
            case Rts:
                if (move != InvalidInstruction)
                    return false;
                p.branch = Plan::Return;
                return true;
            case Movem_ea: case Movem_aa:
            {
                // a register and program memory
                if (move != InvalidInstruction)
                    return false;
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = MemArea_P;
                m.load = (word & 0x8000) != 0;
                m.reg = word & 0x3F;
                if (!planAddress(alu == Movem_aa, word, ext, m.load, m.ea))
                    return false;
                // storing the address register itself: the core stores it as updated
                if (!m.load && !m.ea.absolute && m.reg == 16 + m.ea.n)
                    return false;
                return m.load ? writable(m.reg) : readable(m.reg);
            }
            case Movep_ppea: case Movep_Xqqea: case Movep_Yqqea: case Movep_eapp: case Movep_eaqq:
            {
                // between a peripheral register and X, Y or P memory (or #xxxx)
                if (move != InvalidInstruction)
                    return false;
                const EMemArea s6 = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                MemMove periph, other;
                periph.ea.absolute = true;
                periph.routed = periph.periph = true;
                periph.inst = alu;
                periph.area = (word >> 16) & 1 ? MemArea_Y : MemArea_X;
                periph.ea.value = (hasField(alu, Field_pppppp) ? 0xFFFFC0 : 0xFFFF80) + (word & 0x3F);
                other.area = s6;
                bool toPeripheral = (word & 0x8000) != 0;
                switch (alu)
                {
                case Movep_Xqqea: periph.area = MemArea_X; break;
                case Movep_Yqqea: periph.area = MemArea_Y; break;
                case Movep_eapp: other.area = MemArea_P; break;
                case Movep_eaqq:
                    periph.area = s6;
                    other.area = MemArea_P;
                    toPeripheral = (word & 0x4000) != 0;
                    break;
                default: break;
                }
                other.load = toPeripheral;
                periph.load = !toPeripheral;
                if (other.area == MemArea_P ? !planAddress(false, word, ext, other.load, other.ea)
                                            : !planRoutedAddress(false, word, ext, other, alu))
                    return false;
                p.move = Plan::Transfer;
                p.m[0] = toPeripheral ? other : periph;
                p.m[1] = toPeripheral ? periph : other;
                return true;
            }
            case Movep_Spp: case Movep_SXqq: case Movep_SYqq:
            {
                // a register and a peripheral register
                if (move != InvalidInstruction)
                    return false;
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                if (alu == Movep_Spp)
                {
                    m.area = (word >> 16) & 1 ? MemArea_Y : MemArea_X;
                    m.ea.value = 0xFFFFC0 + (word & 0x3F);
                }
                else
                {
                    m.area = alu == Movep_SYqq ? MemArea_Y : MemArea_X;
                    m.ea.value = 0xFFFF80 + ((((word >> 6) & 1) << 5) | (word & 0x1F));
                }
                m.ea.absolute = true;
                m.load = !(word & 0x8000);
                m.reg = (word >> 8) & 0x3F;
                m.routed = m.periph = true;
                m.inst = alu;
                return m.load ? writable(m.reg) : readable(m.reg);
            }
            case Do_xxx: case Dor_xxx: case Do_S: case Dor_S: case DoForever: case DorForever: case Do_aa: case Dor_aa:
            {
                if (move != InvalidInstruction)
                    return false;
                const bool relative = alu == Dor_xxx || alu == Dor_S || alu == DorForever || alu == Dor_aa;
                p.loop = Plan::DoLoop;
                p.target = (relative ? pc + ext : ext) & 0xFFFFFF;
                p.forever = alu == DoForever || alu == DorForever;
                if (alu == Do_xxx || alu == Dor_xxx)
                    p.count = ((word >> 8) & 0xFF) | ((word & 0xF) << 8);
                else if (alu == Do_S || alu == Dor_S)
                {
                    p.countFromReg = true;
                    p.countReg = (word >> 8) & 0x3F;
                    return readable(p.countReg);
                }
                else if (alu == Do_aa || alu == Dor_aa)
                {
                    p.countFromMem = true;
                    p.count = (word >> 8) & 0x3F;
                    p.countArea = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                }
                return true;
            }
            case Do_ea: case Dor_ea:
            {
                // the count from X or Y memory or a peripheral register,
                // through an address register
                if (move != InvalidInstruction || ((word >> 11) & 7) == 6)
                    return false;
                p.loop = Plan::DoLoop;
                p.target = (alu == Dor_ea ? pc + ext : ext) & 0xFFFFFF;
                p.countFromEa = true;
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                m.load = true;
                return planRoutedAddress(false, word, ext, m, alu);
            }
            case Movec_S1D2:
            {
                // between a register and a control register (reading SSH
                // pops the stack, writing it pushes)
                if (move != InvalidInstruction || !controlCode(word))
                    return false;
                p.move = Plan::RegReg;
                if (word & 0x8000)
                {
                    p.src = (word >> 8) & 0x3F;
                    p.dst = controlCode(word);
                    return readable(p.src) && controlWritable(p.dst);
                }
                p.src = controlCode(word);
                p.dst = (word >> 8) & 0x3F;
                return writable(p.dst);
            }
            case Movec_ea: case Movec_aa:
            {
                // between X or Y memory (or #xxxx) and a control register
                if (move != InvalidInstruction || !controlCode(word))
                    return false;
                p.move = Plan::Mem;
                MemMove& m = p.m[0];
                m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
                m.load = (word & 0x8000) != 0;
                m.reg = controlCode(word);
                if (!planRoutedAddress(alu == Movec_aa, word, ext, m, alu))
                    return false;
                return !m.load || controlWritable(m.reg);
            }
            case Movec_xx:
                if (move != InvalidInstruction)
                    return false;
                p.move = Plan::Imm;
                p.dst = controlCode(word);
                p.value = (word >> 8) & 0xFF;
                return controlWritable(p.dst);
            case Enddo:
                if (move != InvalidInstruction)
                    return false;
                p.loop = Plan::EndDo;
                return true;
            case BRKcc:
                if (move != InvalidInstruction)
                    return false;
                p.loop = Plan::Brk;
                p.cc = word & 15;
                return true;
            case Bra_xxx: case Bcc_xxx: case Bra_xxxx: case Bcc_xxxx:
            {
                if (move != InvalidInstruction)
                    return false;
                const uint32_t v = (((word >> 6) & 0xF) << 5) | (word & 0x1F);
                const int32_t disp = alu == Bra_xxx || alu == Bcc_xxx ? int32_t(v << 23) >> 23 : int32_t(ext);
                p.branch = alu == Bra_xxx || alu == Bra_xxxx ? Plan::Jump : Plan::CondJump;
                p.target = uint32_t(int32_t(pc) + disp) & 0xFFFFFF;
                p.cc = alu == Bcc_xxx ? (word >> 12) & 15 : word & 15;
                return true;
            }
            default:
                return false;
            }
        }

        // Registers updated in linear or modulo arithmetic only, and
        // absolute addresses in plain memory; the rest stays with the
        // interpreter.
        bool addressModesKnown(const Plan& p, const DspRegs& r, const Memory& mem)
        {
            auto known = [&](uint32_t n) {
                return (r.modulus[n] == 0 && r.addressMask[n] == 0xFFFFFF) || (r.modulus[n] > 0 && r.addressMask[n] != 0);
            };
            if ((p.move == Plan::Update || p.move == Plan::Lua) && !known(p.n))
                return false;
            if (p.countFromMem && p.count >= mem.directLimit(p.countArea))
                return false;
            for (uint32_t i = 0; i < memoryOperands(p); ++i)
            {
                const Ea& ea = p.m[i].ea;
                if (!ea.absolute && !ea.immediate && ea.mmm != 4 && !known(ea.n))
                    return false;
                if (ea.absolute && !p.m[i].periph && ea.value >= std::min<uint32_t>(mem.directLimit(p.m[i].area), 0xFF80))
                    return false;
            }
            return true;
        }

        // X or Y memory operands.
        bool usesMemory(const Plan& p)
        {
            return memoryOperands(p) != 0;
        }

        // A repeated instruction's memory addresses can be checked once for
        // all passes: their registers count linearly and the instruction
        // loads no address register.
        bool repeatableMemory(const Plan& p, const DspRegs& r)
        {
            if (!usesMemory(p))
                return true;
            if (p.move == Plan::Mem && p.m[0].load && p.m[0].reg >= 16 && p.m[0].reg < 32)
                return false;
            for (uint32_t i = 0; i < memoryOperands(p); ++i)
            {
                const Ea& ea = p.m[i].ea;
                if (!ea.absolute && !ea.immediate && (r.modulus[ea.n] != 0 || r.addressMask[ea.n] != 0xFFFFFF))
                    return false;
            }
            return true;
        }

        // The count of REP X:ea or Y:ea: a word of memory (the peripheral
        // registers are not asked) through an address register.
        bool planRepCount(uint32_t word, Plan& p)
        {
            p.move = Plan::Mem;
            p.countFromEa = true;
            MemMove& m = p.m[0];
            m.area = (word >> 6) & 1 ? MemArea_Y : MemArea_X;
            m.load = true;
            return ((word >> 11) & 7) != 6 && planAddress(false, word, 0, true, m.ea);
        }

        // REP with an immediate count, one from a register (accumulators
        // aside: their limiting sets a flag), one from plain X:aa or Y:aa,
        // or from X:ea or Y:ea through an address register.
        bool repCountKnown(uint32_t word, Instruction a, const DspRegs& r, const Memory& mem)
        {
            switch (a)
            {
            case Rep_xxx:
                return true;
            case Rep_ea:
            {
                Plan p;
                return planRepCount(word, p) && addressModesKnown(p, r, mem);
            }
            case Rep_S:
            {
                const uint32_t code = (word >> 8) & 0x3F;
                return readable(code) && code != 14 && code != 15;
            }
            case Rep_aa:
                return ((word >> 8) & 0x3F) < mem.directLimit((word >> 6) & 1 ? MemArea_Y : MemArea_X);
            default:
                return false;
            }
        }

        bool needsNoScaling(const Plan& p)
        {
            // Accumulators read with limiting, and the N, U, E flags, depend
            // on the scaling mode; generated code knows only "no scaling".
            auto limited = [](uint32_t code) { return code == 14 || code == 15; };
            bool r = false;
            switch (p.move)
            {
            case Plan::RegReg: r = limited(p.src); break;
            case Plan::Mem: r = !p.m[0].load && limited(p.m[0].reg); break;
            case Plan::XY: r = (!p.m[0].load && limited(p.m[0].reg)) || (!p.m[1].load && limited(p.m[1].reg)); break;
            case Plan::L: r = !p.m[0].load && p.dst >= 4; break;
            default: break;
            }
            if (p.bitOp != Plan::NoBit && !p.bitMem)
                r = limited(p.bitReg);
            switch (p.alu)
            {
            case Plan::Mul: case Plan::Add: case Plan::Sub: case Plan::Cmp: case Plan::Tst: case Plan::Asl: case Plan::Asr:
            case Plan::Abs: case Plan::Neg: case Plan::Rnd: case Plan::Cmpm: case Plan::Scaled: case Plan::Norm: case Plan::Normf:
            case Plan::Extract: case Plan::Insert:
                return true;
            default:
                return r;
            }
        }

        // Generates one planned instruction.
        class Generator
        {
        public:
            Generator(BlockEmitter& e, uint32_t pc, uint32_t next) : e(e), as(e.as), m_pc(pc), m_next(next) {}

            // The tests of the modes the instruction's code is written for
            // (scaling and rounding, the address registers' arithmetic);
            // each is made once per stretch of generated code.
            void checkModes(const Plan& p)
            {
                if ((needsNoScaling(p) || p.round) && !e.modesChecked(p.round))
                {
                    const GpW sr = e.regW(P_SR);
                    const uint32_t mask = (3u << SR_S0) | (p.round ? 1u << SR_RM : 0);
                    if (a64::Utils::isLogicalImm(mask, 32))
                        as.tst(sr, mask);
                    else
                    {
                        const GpW t = e.tmpW();
                        e.mov32(t, mask);
                        as.tst(sr, t);
                    }
                    as.b_ne(side());
                    e.setModesChecked(p.round);
                }
                for (uint32_t i = 0; i < memoryOperands(p); ++i)
                {
                    const Ea& ea = p.m[i].ea;
                    if (!ea.absolute && !ea.immediate && ea.mmm != 4)
                        checkAddressMode(ea.n);
                }
                if (p.move == Plan::Update || p.move == Plan::Lua)
                    checkAddressMode(p.n);
            }

            void run(const Plan& p)
            {
                // 1. Every check that may send the instruction to the
                // interpreter, before anything changes.
                checkModes(p);
                struct Addr
                {
                    GpW addr, newR;
                    bool update = false;
                } addr[2];
                const uint32_t memCount = memoryOperands(p);
                // X and Y addresses in a register, told apart when running:
                // memory in line; on a side path a peripheral register (where
                // the core routes the move there), or a word beyond plain
                // memory through the core.
                bool dynamic[2] = {false, false};
                for (uint32_t i = 0; i < memCount; ++i)
                {
                    const MemMove& m = p.m[i];
                    dynamic[i] = !m.periph && !m.ea.absolute && !m.ea.immediate && m.area != MemArea_P;
                    m_mayLeave = m_mayLeave || (dynamic[i] && m.routed);
                }
                auto addressOf = [&](uint32_t i) {
                    const Ea& ea = p.m[i].ea;
                    addr[i] = Addr{};
                    addr[i].addr = e.tmpW();
                    if (ea.absolute)
                        e.mov32(addr[i].addr, ea.value);
                    else
                        address(ea.n, ea.mmm, addr[i].addr, addr[i].newR, addr[i].update);
                };
                for (uint32_t i = 0; i < memCount; ++i)
                {
                    const Ea& ea = p.m[i].ea;
                    if (ea.immediate || p.m[i].periph)
                        continue;
                    if (p.move == Plan::L && i == 1)
                    {
                        // the Y half at the X half's address
                        addr[1].addr = addr[0].addr;
                        continue;
                    }
                    addressOf(i);
                    if (!dynamic[i])
                        checkAddress(addr[i].addr, p.m[i].area, p.m[i].routed);
                }
                GpW updated;
                if (p.move == Plan::Update || p.move == Plan::Lua)
                {
                    updated = e.tmpW();
                    update(p.n, p.mm, updated);
                }

                // 2. What the move reads, before the ALU changes anything.
                GpW moved[2];
                if (p.move == Plan::RegReg)
                    moved[0] = readReg(p.src);
                else if (p.move == Plan::Imm)
                {
                    moved[0] = e.tmpW();
                    e.mov32(moved[0], p.value);
                }
                if (p.move == Plan::L && !p.m[0].load)
                    readLLL(p.dst, moved[0], moved[1]);
                for (uint32_t i = 0; i < memCount; ++i)
                {
                    const MemMove& m = p.m[i];
                    if (m.ea.immediate)
                    {
                        moved[i] = e.tmpW();
                        e.mov32(moved[i], m.ea.value);
                    }
                    else if ((p.move == Plan::L || p.move == Plan::Transfer) && !m.load)
                        continue;
                    else if (m.load && m.periph)
                    {
                        moved[i] = peripheralRead(m);
                        // the call took the temporaries: the destination's
                        // address again, from the registers it left alone
                        if (p.move == Plan::Transfer && !p.m[1].periph && !preserveState)
                            addressOf(1);
                    }
                    else if (m.load && dynamic[i])
                        moved[i] = dynamicLoad(m, addr[i].addr);
                    else if (m.load)
                    {
                        moved[i] = e.tmpW();
                        const GpX base = e.tmp();
                        e.mov64(base, uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(m.area))));
                        as.ldr(moved[i], ptr(base, GpX(addr[i].addr.id()), arm::lsl(2)));
                    }
                    else
                        moved[i] = readReg(m.reg);
                }

                // 3. The ALU, or the bit operation.
                if (p.bitOp != Plan::NoBit)
                {
                    if (!p.bitMem)
                        moved[0] = readReg(p.bitReg);
                    bitOperation(p, moved[0]);
                }
                alu(p);

                // 4. The move's writes: address registers, memory, registers.
                for (uint32_t i = 0; i < memCount; ++i)
                    if (addr[i].update)
                    {
                        as.mov(e.regW(P_R0 + p.m[i].ea.n), addr[i].newR);
                        e.written(P_R0 + p.m[i].ea.n);
                    }
                if (p.move == Plan::Update)
                {
                    as.mov(e.regW(P_R0 + p.n), updated);
                    e.written(P_R0 + p.n);
                }
                else if (p.move == Plan::Lua)
                    writeReg(p.dst, updated);
                if (p.bitOp != Plan::NoBit && p.bitOp != Plan::BitTest)
                {
                    if (p.bitMem && p.m[0].periph)
                        peripheralWrite(p.m[0], moved[0]);
                    else if (p.bitMem && dynamic[0])
                        dynamicStore(p.m[0], addr[0].addr, moved[0]);
                    else if (p.bitMem)
                        store(p.m[0].area, addr[0].addr, moved[0]);
                    else
                        writeReg(p.bitReg, moved[0]);
                }
                if (p.bitOp != Plan::NoBit)
                    return;
                for (uint32_t i = 0; i < memCount; ++i)
                {
                    const GpW v = p.move == Plan::Transfer ? moved[0] : moved[i];
                    if (!p.m[i].load && p.m[i].periph)
                        peripheralWrite(p.m[i], v);
                    else if (!p.m[i].load && p.m[i].area == MemArea_P)
                        programWrite(addr[i].addr, v);
                    else if (!p.m[i].load && dynamic[i])
                        dynamicStore(p.m[i], addr[i].addr, v);
                    else if (!p.m[i].load)
                        store(p.m[i].area, addr[i].addr, v);
                }
                if (p.move == Plan::Transfer)
                    return;
                if (p.move == Plan::RegReg || p.move == Plan::Imm)
                    writeReg(p.dst, moved[0]);
                if (p.move == Plan::L)
                {
                    if (p.m[0].load)
                        writeLLL(p.dst, moved[0], moved[1]);
                }
                else if (p.countFromEa)
                    m_loaded = moved[0];
                else
                    for (uint32_t i = 0; i < memCount; ++i)
                        if (p.m[i].load)
                            writeReg(p.m[i].reg, moved[i]);
            }

            // The PC after a branch, in a temporary.
            GpW branch(const Plan& p)
            {
                if (p.bitBranch)
                    run(p);
                const GpW pcReg = e.tmpW();
                e.mov32(pcReg, p.target);
                if (p.branch == Plan::CondJump)
                {
                    GpW c = m_bitValue;
                    if (p.bitBranch)
                    {
                        if (!p.bitWanted)
                            as.eor(c, c, 1);
                    }
                    else
                        c = condition(p.cc);
                    const GpW nx = e.tmpW();
                    e.mov32(nx, m_next);
                    as.cmp(c, 0);
                    as.csel(pcReg, pcReg, nx, CC::kNE);
                }
                return pcReg;
            }

            GpW conditionHolds(uint32_t cc) { return condition(cc); }
            // The instruction called out to the peripherals.
            bool calledOut() const { return m_calledOut; }
            // It may have, on a side path that asks the block to look for
            // due services after it (BlockEmitter::leaveIfFlagged).
            bool mayLeave() const { return m_mayLeave; }
            // The count a DO read from memory or a peripheral register.
            GpW loaded() const { return m_loaded; }

            // The count of REP X:ea or Y:ea from memory; the update of the
            // address register waits for commitRepCount, after the last test
            // that may still send the REP to the interpreter.
            GpW repCount(const Plan& p)
            {
                const MemMove& m = p.m[0];
                GpW addr = e.tmpW();
                m_countR = GpW();
                m_countUpdates = false;
                address(m.ea.n, m.ea.mmm, addr, m_countR, m_countUpdates);
                m_countN = m.ea.n;
                checkAddress(addr, m.area, false);
                const GpW t = e.tmpW();
                const GpX base = e.tmp();
                e.mov64(base, uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(m.area))));
                as.ldr(t, ptr(base, GpX(addr.id()), arm::lsl(2)));
                return t;
            }
            void commitRepCount()
            {
                if (!m_countUpdates)
                    return;
                as.mov(e.regW(P_R0 + m_countN), m_countR);
                e.written(P_R0 + m_countN);
                m_countUpdates = false;
            }
            // Calls out of the instruction leave the block's state as it
            // was (the passes of a REP all start alike).
            bool preserveState = false;
            GpW registerValue(uint32_t code) { return readReg(code); }

            // Before a repeated access of P memory: leaves for the
            // interpreter (which runs the whole REP) unless the addresses of
            // every pass stay in plain memory. passes holds the passes after
            // the first; the address registers count linearly (checked when
            // compiling). X and Y addresses are told apart on every pass.
            void repAddressesInside(const Plan& p, const GpX& passes)
            {
                for (uint32_t i = 0; i < memoryOperands(p); ++i)
                {
                    const MemMove& m = p.m[i];
                    if (m.ea.absolute || m.ea.immediate || m.area != MemArea_P)
                        continue;
                    const uint32_t mark = e.tmpMark();
                    const GpX first = e.tmp(), step = e.tmp(), limit = e.tmp();
                    as.mov(GpW(first.id()), e.regW(P_R0 + m.ea.n));
                    switch (m.ea.mmm)
                    {
                    case 0: case 1: case 5:
                        as.sbfx(step, GpX(e.reg(P_N0 + m.ea.n).id()), 0, 24);
                        if (m.ea.mmm == 0)
                            as.neg(step, step);
                        break;
                    case 2: case 7: as.mov(step, -1); break;
                    case 3: as.mov(step, 1); break;
                    default: as.mov(step, 0); break;
                    }
                    if (m.ea.mmm == 5 || m.ea.mmm == 7)
                    {
                        // the offset of the first address, then no step
                        as.add(first, first, step);
                        if (m.ea.mmm == 5)
                            as.mov(step, 0);
                    }
                    e.mov32(GpW(limit.id()), e.m_mem.directLimit(m.area));
                    as.cmp(first, limit);
                    as.b_hs(side());
                    as.madd(first, passes, step, first);
                    as.cmp(first, limit);
                    as.b_hs(side());
                    e.tmpRelease(mark);
                }
            }

        private:
            Label side()
            {
                return e.sideExit(m_pc, m_next);
            }

            // 1 when the condition code cc holds.
            GpW condition(uint32_t cc)
            {
                e.materialize();
                const GpW sr = e.regW(P_SR);
                const GpW t = e.tmpW();
                const GpW u = e.tmpW();
                switch (cc & 7)
                {
                case 0: as.and_(t, sr, 1); break;
                case 1: as.lsr(t, sr, 1); as.eor(t, t, sr, arm::lsr(3)); as.and_(t, t, 1); break;
                case 2: as.ubfx(t, sr, 2, 1); break;
                case 3: as.ubfx(t, sr, 3, 1); break;
                case 4:
                    as.tst(sr, 0x30);
                    as.cset(t, CC::kEQ);
                    as.ubfx(u, sr, 2, 1);
                    as.orr(t, t, u);
                    break;
                case 5: as.ubfx(t, sr, 5, 1); break;
                case 6: as.ubfx(t, sr, 6, 1); break;
                default:
                    as.lsr(t, sr, 1);
                    as.eor(t, t, sr, arm::lsr(3));
                    as.ubfx(u, sr, 2, 1);
                    as.orr(t, t, u);
                    as.and_(t, t, 1);
                    break;
                }
                if (cc < 8)
                    as.eor(t, t, 1);
                return t;
            }

            // The address of mode mmm of Rn and its new Rn; modulo buffers
            // wrap, other address modes go to the interpreter.
            void address(uint32_t n, uint32_t mmm, GpW& addrOut, GpW& newR, bool& updates)
            {
                const GpW r = e.regW(P_R0 + n);
                switch (mmm)
                {
                case 4:
                    as.mov(addrOut, r);
                    return;
                case 5:
                    modified(n, 1, addrOut);
                    return;
                case 7:
                    newR = e.tmpW();
                    modified(n, 3, newR);
                    as.mov(addrOut, newR);
                    updates = true;
                    return;
                default:
                    as.mov(addrOut, r);
                    newR = e.tmpW();
                    update(n, mmm, newR);
                    updates = true;
                    return;
                }
            }

            // Rn updated by mm: (Rn)-Nn, (Rn)+Nn, (Rn)-, (Rn)+.
            void update(uint32_t n, uint32_t mm, const GpW& out)
            {
                static constexpr uint32_t kinds[4] = {2, 1, 3, 0};  // -N, +N, -1, +1
                modified(n, kinds[mm & 3], out);
            }

            // out = Rn + offset in the register's arithmetic; kind 0: +1,
            // 1: +Nn, 2: -Nn, 3: -1. The code is written for the mode the
            // register had when the block was compiled (linear or a modulo
            // buffer); once per stretch of generated code a check drops the
            // block when the mode changed since.
            void checkAddressMode(uint32_t n)
            {
                const int32_t mod = e.m_regs.modulus[n];
                const uint32_t mask = e.m_regs.addressMask[n];
                const bool linear = mod == 0 && mask == 0xFFFFFF;
                if (!e.modeChecked(n))
                {
                    const uint32_t mark = e.tmpMark();
                    const GpW a = e.tmpW();
                    const GpW t = e.tmpW();
                    const Label changed = e.sideExit(m_pc, m_next, true);
                    as.ldr(a, ptr(x20, off(&DspRegs::modulus) + int32_t(n) * 4));
                    e.mov32(t, uint32_t(mod));
                    as.cmp(a, t);
                    as.b_ne(changed);
                    as.ldr(a, ptr(x20, off(&DspRegs::addressMask) + int32_t(n) * 4));
                    e.mov32(t, mask);
                    as.cmp(a, t);
                    as.b_ne(changed);
                    if (!linear)
                    {
                        as.ldr(a, ptr(x20, off(&DspRegs::m) + int32_t(n) * 4));
                        e.mov32(t, e.m_regs.m[n]);
                        as.cmp(a, t);
                        as.b_ne(changed);
                    }
                    e.tmpRelease(mark);
                    e.setModeChecked(n);
                }
            }

            void modified(uint32_t n, uint32_t kind, const GpW& out)
            {
                const int32_t mod = e.m_regs.modulus[n];
                const uint32_t mask = e.m_regs.addressMask[n];
                const bool linear = mod == 0 && mask == 0xFFFFFF;
                checkAddressMode(n);
                const GpW r = e.regW(P_R0 + n);
                const uint32_t mark = e.tmpMark();
                if (linear)
                {
                    if (kind == 0)
                        as.add(out, r, 1);
                    else if (kind == 3)
                        as.sub(out, r, 1);
                    else if (kind == 1)
                        as.add(out, r, e.regW(P_N0 + n));
                    else
                        as.sub(out, r, e.regW(P_N0 + n));
                    as.and_(out, out, 0xFFFFFF);
                    return;
                }
                // Modulo buffer: one correction at most in each direction; an
                // offset that is a multiple of the buffer size moves linearly.
                const Label done = as.newLabel();
                const GpW modReg = e.tmpW();
                e.mov32(modReg, uint32_t(mod));
                if (kind == 0 || kind == 3)
                {
                    if (kind == 0)
                        as.add(out, r, 1);
                    else
                        as.sub(out, r, 1);
                    if (!(mask & 1))
                    {
                        as.and_(out, out, 0xFFFFFF);
                        e.tmpRelease(mark);
                        return;
                    }
                }
                else
                {
                    const GpW offset = e.tmpW();
                    const GpW absO = e.tmpW();
                    as.sbfx(offset, e.regW(P_N0 + n), 0, 24);
                    if (kind == 2)
                        as.neg(offset, offset);
                    as.add(out, r, offset);
                    as.cmp(offset, 0);
                    as.cneg(absO, offset, CC::kLT);
                    const GpW maskReg = e.tmpW();
                    e.mov32(maskReg, mask);
                    as.tst(absO, maskReg);
                    as.b_eq(done);
                }
                const GpW base = e.tmpW();
                const GpW t = e.tmpW();
                e.mov32(t, mask);
                as.bic(base, r, t);
                if (kind != 0)
                {
                    // Rn + 1 is never below the base
                    const Label notBelow = as.newLabel();
                    as.cmp(out, base);
                    as.b_ge(notBelow);
                    as.add(out, out, modReg);
                    as.bind(notBelow);
                }
                e.mov32(t, e.m_regs.m[n]);
                as.add(t, base, t);
                as.cmp(out, t);
                as.b_le(done);
                as.sub(out, out, modReg);
                as.bind(done);
                as.and_(out, out, 0xFFFFFF);
                e.tmpRelease(mark);
            }

            // Words outside plain memory (peripherals, folded external
            // memory) go to the interpreter.
            void checkAddress(const GpW& addr, EMemArea area, bool routed)
            {
                const uint32_t limit = e.m_mem.directLimit(area);
                const uint32_t l1 = routed ? std::min<uint32_t>(limit, 0xFF80) : limit;
                const uint32_t l2 = routed ? std::min<uint32_t>(limit, 0xFFFF80) : limit;
                const uint32_t mark = e.tmpMark();
                const GpW t = e.tmpW();
                e.mov32(t, l1);
                as.cmp(addr, t);
                if (l2 > l1)
                {
                    const Label ok = as.newLabel();
                    as.b_lo(ok);
                    as.tbnz(e.regW(P_SR), uint32_t(SR_SC), side());
                    e.mov32(t, l2);
                    as.cmp(addr, t);
                    as.b_hs(side());
                    as.bind(ok);
                }
                else
                    as.b_hs(side());
                e.tmpRelease(mark);
            }

            // A register by its 6-bit code, as the interpreter's moves read it.
            GpW readReg(uint32_t code)
            {
                const GpW t = e.tmpW();
                switch (code)
                {
                case 4: as.ubfx(t, e.regW(P_X), 0, 24); break;
                case 5: as.ubfx(GpX(t.id()), e.reg(P_X), 24, 24); break;
                case 6: as.ubfx(t, e.regW(P_Y), 0, 24); break;
                case 7: as.ubfx(GpX(t.id()), e.reg(P_Y), 24, 24); break;
                case 8: case 9: as.ubfx(GpX(t.id()), e.reg(code == 8 ? P_A : P_B), 8, 24); break;
                case 12: case 13: as.ubfx(GpX(t.id()), e.reg(code == 12 ? P_A : P_B), 32, 24); break;
                case 14: case 15: readLimited(e.reg(code == 14 ? P_A : P_B), t, nullptr); break;
                // control registers (MOVEC)
                case 42: as.ldr(t, ptr(x20, off(&DspRegs::ep))); break;
                case 48: as.ldr(t, ptr(x20, off(&DspRegs::vba))); break;
                case 49: as.ldrb(t, ptr(x20, off(&DspRegs::sc))); break;
                case 56: as.ldr(t, ptr(x20, off(&DspRegs::sz))); break;
                case 57: e.materialize(); as.mov(t, e.regW(P_SR)); break;
                case 58: as.ldr(t, ptr(x20, off(&DspRegs::omr))); break;
                case 59: as.ldr(t, ptr(x20, off(&DspRegs::sp))); as.and_(t, t, 0xFFFFFF); break;
                case 60: case 61:
                {
                    // SSH pops, SSL does not
                    const uint32_t mark = e.tmpMark();
                    const GpX entry = stackEntry();
                    as.ubfx(GpX(t.id()), entry, code == 60 ? 24 : 0, 24);
                    if (code == 60)
                        stepStack(false);
                    e.tmpRelease(mark);
                    break;
                }
                case 62: as.ldr(t, ptr(x20, off(&DspRegs::la))); break;
                case 63: as.ldr(t, ptr(x20, off(&DspRegs::lc))); break;
                case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
                    as.ldr(t, ptr(x20, off(&DspRegs::m) + int32_t(code - 32) * 4));
                    break;
                default:
                    as.mov(t, e.regW(code < 24 ? P_R0 + (code - 16) : P_N0 + (code - 24)));
                    break;
                }
                return t;
            }

            void writeReg(uint32_t code, const GpW& v)
            {
                const GpX vx(v.id());
                switch (code)
                {
                case 4: case 5: as.bfi(e.reg(P_X), vx, (code & 1) * 24, 24); e.written(P_X); break;
                case 6: case 7: as.bfi(e.reg(P_Y), vx, (code & 1) * 24, 24); e.written(P_Y); break;
                case 8: case 9: as.bfi(e.reg(code == 8 ? P_A : P_B), vx, 8, 24); e.written(code == 8 ? P_A : P_B); break;
                case 12: case 13: as.bfi(e.reg(code == 12 ? P_A : P_B), vx, 32, 24); e.written(code == 12 ? P_A : P_B); break;
                case 14: case 15: as.sbfiz(e.reg(code == 14 ? P_A : P_B), vx, 32, 24); e.written(code == 14 ? P_A : P_B); break;
                // control registers (MOVEC)
                case 42: as.str(v, ptr(x20, off(&DspRegs::ep))); break;
                case 48: as.str(v, ptr(x20, off(&DspRegs::vba))); break;
                case 49: as.and_(v, v, 0x1F); as.strb(v, ptr(x20, off(&DspRegs::sc))); break;
                case 56: as.str(v, ptr(x20, off(&DspRegs::sz))); break;
                case 57: e.srWritten(v); break;
                case 58: as.str(v, ptr(x20, off(&DspRegs::omr))); break;
                case 59: as.str(v, ptr(x20, off(&DspRegs::sp))); break;
                case 60:
                {
                    // a push: the new entry's SSL is the old top's
                    const uint32_t mark = e.tmpMark();
                    const GpX entry = stackEntry();
                    stepStack(true);
                    as.bfi(entry, GpX(v.id()), 24, 24);
                    storeStackEntry(entry);
                    e.tmpRelease(mark);
                    break;
                }
                case 61:
                {
                    const uint32_t mark = e.tmpMark();
                    const GpX entry = stackEntry();
                    as.bfi(entry, GpX(v.id()), 0, 24);
                    storeStackEntry(entry);
                    e.tmpRelease(mark);
                    break;
                }
                case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
                {
                    // the address mode of the register follows from M: the
                    // core works it out (the block ends after this)
                    e.materialize();
                    as.mov(w2, v);
                    as.mov(x0, x19);
                    e.mov32(w1, code - 32);
                    e.callHelper(e.m_setM);
                    break;
                }
                case 62: as.str(v, ptr(x20, off(&DspRegs::la))); break;
                case 63: as.str(v, ptr(x20, off(&DspRegs::lc))); break;
                default:
                {
                    const uint32_t p = code < 24 ? P_R0 + (code - 16) : P_N0 + (code - 24);
                    as.and_(e.regW(p), v, 0xFFFFFF);
                    e.written(p);
                    break;
                }
                }
            }

            // An accumulator's middle word (and with lo its low word), limited
            // to the largest value of the sign when it does not fit; L then set.
            // S is set when bits 46 and 45 differ (the data grew; generated
            // code runs with no scaling only).
            void readLimited(const GpX& acc, const GpW& hi, const GpW* lo)
            {
                const uint32_t mark = e.tmpMark();
                const GpX top = e.tmp();
                const Label fits = as.newLabel();
                const Label done = as.newLabel();
                {
                    const GpW sr = e.regW(P_SR);
                    as.eor(top, acc, acc, arm::lsl(1));
                    as.ubfx(top, top, 8 + 46, 1);
                    as.orr(sr, sr, GpW(top.id()), arm::lsl(SR_S));
                    e.written(P_SR);
                }
                as.asr(top, acc, 55);
                as.add(top, top, 1);
                as.cmp(top, 1);
                as.b_ls(fits);
                const GpW sr = e.regW(P_SR);
                as.orr(sr, sr, 1u << SR_L);
                e.written(P_SR);
                e.mov32(hi, 0x7FFFFF);
                e.mov32(GpW(top.id()), 0x800000);
                as.cmp(acc, 0);
                as.csel(hi, GpW(top.id()), hi, CC::kLT);
                if (lo)
                {
                    e.mov32(*lo, 0xFFFFFF);
                    as.csel(*lo, wzr, *lo, CC::kLT);
                }
                as.b(done);
                as.bind(fits);
                as.ubfx(GpX(hi.id()), acc, 32, 24);
                if (lo)
                    as.ubfx(GpX(lo->id()), acc, 8, 24);
                as.bind(done);
                e.tmpRelease(mark);
            }

            // The system stack entry SP points at, in a temporary.
            GpX stackEntry()
            {
                const GpX i = e.tmp();
                const GpX entry = e.tmp();
                as.ldr(GpW(i.id()), ptr(x20, off(&DspRegs::sp)));
                as.and_(i, i, 15);
                as.add(entry, x20, off(&DspRegs::ss));
                as.ldr(entry, ptr(entry, i, arm::lsl(3)));
                return entry;
            }
            void storeStackEntry(const GpX& entry)
            {
                const GpX i = e.tmp();
                const GpX base = e.tmp();
                as.ldr(GpW(i.id()), ptr(x20, off(&DspRegs::sp)));
                as.and_(i, i, 15);
                as.add(base, x20, off(&DspRegs::ss));
                as.str(entry, ptr(base, i, arm::lsl(3)));
            }
            // SP and SC one up or down, in temporaries.
            void stepStack(bool up)
            {
                const GpW sp = e.tmpW();
                e.stepStack(up, sp, e.tmpW());
            }

            void store(EMemArea area, const GpW& addr, const GpW& v)
            {
                const GpX base = e.tmp();
                e.mov64(base, uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(area))));
                as.and_(v, v, 0xFFFFFF);
                as.str(v, ptr(base, GpX(addr.id()), arm::lsl(2)));
            }

            // C the bit as it was; v changed as the operation says.
            void bitOperation(const Plan& p, const GpW& v)
            {
                const GpW old = e.tmpW();
                m_bitValue = old;
                if (p.bit < 24)
                    as.ubfx(old, v, p.bit, 1);
                else
                    as.mov(old, 0);
                if (p.bitBranch)
                    return;
                e.materialize();
                const GpW sr = e.regW(P_SR);
                as.bfi(sr, old, 0, 1);
                e.written(P_SR);
                if (p.bit >= 24)
                    return;
                const uint32_t mask = 1u << p.bit;
                switch (p.bitOp)
                {
                case Plan::BitClear: as.and_(v, v, ~mask); break;
                case Plan::BitSet: as.orr(v, v, mask); break;
                case Plan::BitChange: as.eor(v, v, mask); break;
                default: break;
                }
            }

            // A register pair by its LLL code: A10, B10, X, Y, A, B (limited
            // to 48 bits), AB, BA.
            void readLLL(uint32_t lll, GpW& hi, GpW& lo)
            {
                switch (lll)
                {
                case 0: case 1:
                {
                    const GpX acc = e.reg(lll ? P_B : P_A);
                    hi = e.tmpW();
                    lo = e.tmpW();
                    as.ubfx(GpX(hi.id()), acc, 32, 24);
                    as.ubfx(GpX(lo.id()), acc, 8, 24);
                    return;
                }
                case 2: hi = readReg(5); lo = readReg(4); return;
                case 3: hi = readReg(7); lo = readReg(6); return;
                case 4: case 5:
                    hi = e.tmpW();
                    lo = e.tmpW();
                    readLimited(e.reg(lll == 5 ? P_B : P_A), hi, &lo);
                    return;
                case 6: hi = readReg(14); lo = readReg(15); return;
                default: hi = readReg(15); lo = readReg(14); return;
                }
            }

            void writeLLL(uint32_t lll, const GpW& hi, const GpW& lo)
            {
                switch (lll)
                {
                case 0: case 1: case 4: case 5:
                {
                    const uint32_t p = (lll & 1) ? P_B : P_A;
                    const GpX acc = e.reg(p);
                    if (lll >= 4)
                        as.sbfiz(acc, GpX(hi.id()), 32, 24);
                    else
                    {
                        as.and_(acc, acc, 0xFF00000000000000ull);
                        as.bfi(acc, GpX(hi.id()), 32, 24);
                    }
                    as.bfi(acc, GpX(lo.id()), 8, 24);
                    e.written(p);
                    return;
                }
                case 2: writeReg(5, hi); writeReg(4, lo); return;
                case 3: writeReg(7, hi); writeReg(6, lo); return;
                case 6: writeReg(14, hi); writeReg(15, lo); return;
                default: writeReg(15, hi); writeReg(14, lo); return;
                }
            }

            // ADD, SUB, CMP and TFR sources as the interpreter reads them.
            GpX accSource(const Plan& p)
            {
                const GpX t = e.tmp();
                if (p.immediate)
                {
                    e.mov64(t, uint64_t(p.immValue));
                    return t;
                }
                switch (p.jjj)
                {
                case 0: case 1: as.mov(t, e.reg(p.d ? P_A : P_B)); break;
                case 2: case 3:
                    as.lsl(t, e.reg(p.jjj == 2 ? P_X : P_Y), 16);
                    as.asr(t, t, 8);
                    break;
                default:
                {
                    // X0, Y0, X1, Y1 into the middle word, sign-extended
                    const GpX src = e.reg(p.jjj & 1 ? P_Y : P_X);
                    if (p.jjj >= 6)
                    {
                        as.lsr(t, src, 24);
                        as.sbfiz(t, t, 32, 24);
                    }
                    else
                        as.sbfiz(t, src, 32, 24);
                    break;
                }
                }
                return t;
            }

            // 24-bit operand of the logic instructions.
            GpW logicSource(const Plan& p)
            {
                const GpW t = e.tmpW();
                if (p.immediate)
                    e.mov32(t, uint32_t(p.immValue));
                else
                {
                    const GpX src = e.reg(p.jjj & 1 ? P_Y : P_X);
                    as.ubfx(GpX(t.id()), src, (p.jjj & 2) ? 24 : 0, 24);
                }
                return t;
            }

            // SR without the bits of clear, then N, U, E and Z of r (no
            // scaling), V and L from v when given, C from c when given; left
            // pending until something reads them.
            void setFlags(const GpX& r, uint32_t clear, const GpW* c, const GpW* v)
            {
                e.beginFlags(clear);
                as.mov(x13, r);
                if (c)
                    as.mov(w14, *c);
                if (v)
                    as.mov(w15, *v);
                e.endFlags(clear, c != nullptr, v != nullptr);
            }

            // The flags of the 24-bit logic results: V cleared, N and Z of
            // the result, C from c when given.
            void setLogicFlags(const GpW& r, const GpW* c)
            {
                e.materialize();
                const GpW sr = e.regW(P_SR);
                const GpW t = e.tmpW();
                e.clearBits(sr, (1u << SR_V) | (1u << SR_N) | (1u << SR_Z) | (c ? 1u << SR_C : 0));
                as.ubfx(t, r, 23, 1);
                as.orr(sr, sr, t, arm::lsl(SR_N));
                as.cmp(r, 0);
                as.cset(t, CC::kEQ);
                as.orr(sr, sr, t, arm::lsl(SR_Z));
                if (c)
                    as.orr(sr, sr, *c);
                e.written(P_SR);
            }

            // d rounded to nearest at bit 32, a tie to even (no scaling, not
            // the two's complement rounding mode).
            void round(const GpX& d, const GpX& k)
            {
                e.mov64(k, uint64_t(1) << 31);
                as.add(d, d, k);
                const Label notTie = as.newLabel();
                as.tst(d, 0xFFFFFFFFull);
                as.b_ne(notTie);
                as.and_(d, d, ~(uint64_t(1) << 32));
                as.bind(notTie);
                as.and_(d, d, 0xFFFFFFFF00000000ull);
            }

            // The width (bits 12 to 17) and offset (bits 0 to 5) of a bit
            // field's control word from a register.
            void fieldControl(const Plan& p, const GpX& width, const GpX& offset)
            {
                static constexpr uint32_t codes[8] = {0, 0, 12, 13, 4, 6, 5, 7};    // A1 B1 X0 Y0 X1 Y1
                const GpW c = readReg(codes[p.sss]);
                as.ubfx(GpW(width.id()), c, 12, 6);
                as.and_(GpW(offset.id()), c, 0x3F);
            }

            // EXTRACT, EXTRACTU: the field of S's 56 bits into D, sign-extended
            // or not; 0 for a width of 0 or above 56 or an offset above 55.
            void extractByRegister(const Plan& p, const GpX& s, const GpX& d)
            {
                const GpX width = e.tmp(), offset = e.tmp(), field = e.tmp(), mask = e.tmp(), bad = e.tmp();
                fieldControl(p, width, offset);
                as.ubfx(field, s, 8, 56);
                as.lsr(field, field, offset);
                as.mov(mask, 1);
                as.lsl(mask, mask, width);
                as.sub(mask, mask, 1);
                as.and_(field, field, mask);
                if (p.signedField)
                {
                    // from the field's top bit (the bits above the 56 are zeros)
                    as.mov(mask, 64);
                    as.sub(mask, mask, width);
                    as.lsl(field, field, mask);
                    as.asr(field, field, mask);
                }
                as.sub(GpW(bad.id()), GpW(width.id()), 1);
                as.cmp(GpW(bad.id()), 55);
                as.cset(GpW(bad.id()), CC::kHI);
                as.cmp(GpW(offset.id()), 55);
                as.cset(GpW(mask.id()), CC::kHI);
                as.orr(bad, bad, mask);
                as.lsl(field, field, 8);
                as.cmp(bad, 0);
                as.csel(d, field, xzr, CC::kEQ);
            }

            // INSERT: the low bits of s into D's 56 bits at the field (bits
            // of the field above the 56 fall away: an offset above 55 leaves
            // D as it was).
            void insertByRegister(const Plan& p, const GpW& s, const GpX& d)
            {
                const GpX width = e.tmp(), offset = e.tmp(), v = e.tmp(), mask = e.tmp(), bits = e.tmp();
                fieldControl(p, width, offset);
                as.lsr(v, d, 8);
                as.mov(mask, 1);
                as.lsl(mask, mask, width);
                as.sub(mask, mask, 1);
                as.and_(bits, GpX(s.id()), mask);
                as.lsl(bits, bits, offset);
                as.lsl(mask, mask, offset);
                as.bic(v, v, mask);
                as.and_(bits, bits, mask);
                as.orr(v, v, bits);
                as.lsl(d, v, 8);
            }

            // ADC and SBC: X or Y with C added or taken away as one unit of the lowest bit.
            void addWithCarry(const Plan& p)
            {
                constexpr uint32_t nzue = 0x3C;
                const uint32_t dp = p.d ? P_B : P_A;
                e.materialize();
                const GpW sr = e.regW(P_SR);
                const GpX s = accSource(p);
                const GpX d = e.reg(dp);
                const GpX cin = e.tmp();
                const GpX old = e.tmp();
                const GpW c = e.tmpW();
                const GpW c2 = e.tmpW();
                const GpX v = e.tmp();
                as.ubfx(GpW(cin.id()), sr, 0, 1);
                as.lsl(cin, cin, 8);
                as.mov(old, d);
                if (p.alu == Plan::Add)
                {
                    as.adds(d, old, s);
                    as.cset(c, CC::kHS);
                    as.adds(d, d, cin);
                    as.cset(c2, CC::kHS);
                    // V: both operands of one sign, the result of the other
                    as.eor(v, old, d);
                    as.eor(cin, s, d);
                    as.and_(v, v, cin);
                }
                else
                {
                    as.subs(d, old, s);
                    as.cset(c, CC::kLO);
                    as.subs(d, d, cin);
                    as.cset(c2, CC::kLO);
                    // V: operands of two signs, the result not of D's
                    as.eor(v, old, s);
                    as.eor(cin, old, d);
                    as.and_(v, v, cin);
                }
                as.orr(c, c, c2);
                as.lsr(v, v, 63);
                e.written(dp);
                const GpW vw(v.id());
                setFlags(d, nzue | 3u, &c, &vw);
            }

            void alu(const Plan& p)
            {
                const uint32_t dp = p.d ? P_B : P_A;
                constexpr uint32_t nzue = 0x3C;
                switch (p.alu)
                {
                case Plan::NoAlu:
                    return;
                case Plan::Mul:
                {
                    static constexpr uint8_t s1of[8] = {0, 1, 2, 3, 0, 1, 2, 3};    // x0 y0 x1 y1
                    static constexpr uint8_t s2of[8] = {0, 1, 0, 1, 3, 0, 1, 2};
                    auto factor = [&](uint32_t which) {
                        const GpX t = e.tmp();
                        as.sbfx(t, e.reg(which & 1 ? P_Y : P_X), (which & 2) ? 24 : 0, 24);
                        return t;
                    };
                    const GpX s1 = factor(s1of[p.qqq]);
                    const GpX s2 = factor(s2of[p.qqq]);
                    as.mul(s1, s1, s2);
                    as.lsl(s1, s1, 9);
                    if (p.negate)
                        as.neg(s1, s1);
                    const GpX d = e.reg(dp);
                    const GpW v = e.tmpW();
                    if (p.accumulate)
                    {
                        as.adds(d, d, s1);
                        as.cset(v, CC::kVS);
                    }
                    else
                        as.mov(d, s1);
                    if (p.round)
                        round(d, s2);
                    e.written(dp);
                    setFlags(d, nzue | (1u << SR_V), nullptr, p.accumulate ? &v : nullptr);
                    return;
                }
                case Plan::Add: case Plan::Sub:
                    if (p.carry)
                    {
                        addWithCarry(p);
                        return;
                    }
                    [[fallthrough]];
                case Plan::Cmp:
                {
                    const GpX s = accSource(p);
                    const GpX d = e.reg(dp);
                    const GpX r = p.alu == Plan::Cmp ? e.tmp() : d;
                    if (p.alu == Plan::Add)
                        as.adds(r, d, s);
                    else
                        as.subs(r, d, s);
                    const GpW c = e.tmpW();
                    const GpW v = e.tmpW();
                    as.cset(c, p.alu == Plan::Add ? CC::kHS : CC::kLO);
                    as.cset(v, CC::kVS);
                    if (p.alu != Plan::Cmp)
                        e.written(dp);
                    setFlags(r, nzue | 3u, &c, &v);
                    return;
                }
                case Plan::Tst:
                    setFlags(e.reg(dp), nzue | (1u << SR_V), nullptr, nullptr);
                    return;
                case Plan::Cmpm:
                {
                    // |D| - |S|, C when |D| is below |S| (without sign), V cleared
                    const GpX s = accSource(p);
                    const GpX d = e.reg(dp);
                    const GpX ad = e.tmp();
                    const GpX as_ = e.tmp();
                    as.cmp(d, 0);
                    as.cneg(ad, d, CC::kLT);
                    as.cmp(s, 0);
                    as.cneg(as_, s, CC::kLT);
                    as.subs(ad, ad, as_);
                    const GpW c = e.tmpW();
                    as.cset(c, CC::kLO);
                    setFlags(ad, nzue | 3u, &c, nullptr);
                    return;
                }
                case Plan::Scaled:
                {
                    // D doubled or halved, then the other accumulator added or
                    // taken away; doubling past the sign overflows too
                    const GpX d = e.reg(dp);
                    const GpX s = e.reg(p.d ? P_A : P_B);
                    const GpX t = e.tmp();
                    const GpW v = e.tmpW();
                    const GpW c = e.tmpW();
                    if (p.doubled)
                    {
                        as.lsl(t, d, 1);
                        const GpX m = e.tmp();
                        as.eor(m, d, t);
                        as.lsr(m, m, 63);
                        if (p.subtract)
                            as.subs(d, t, s);
                        else
                            as.adds(d, t, s);
                        as.cset(v, CC::kVS);
                        as.orr(v, v, GpW(m.id()));
                    }
                    else
                    {
                        as.asr(t, d, 1);
                        as.and_(t, t, ~uint64_t(0xFF));
                        if (p.subtract)
                            as.subs(d, t, s);
                        else
                            as.adds(d, t, s);
                        as.cset(v, CC::kVS);
                    }
                    as.cset(c, p.subtract ? CC::kLO : CC::kHS);
                    e.written(dp);
                    setFlags(d, nzue | 3u, &c, &v);
                    return;
                }
                case Plan::Max: case Plan::Maxm:
                {
                    // B = A when A is not below B (by magnitude for MAXM); C when it is
                    e.materialize();
                    const GpW sr = e.regW(P_SR);
                    const GpX a = e.reg(P_A);
                    const GpX b = e.reg(P_B);
                    const GpW c = e.tmpW();
                    if (p.alu == Plan::Max)
                    {
                        as.cmp(a, b);
                        as.cset(c, CC::kLT);
                        as.csel(b, a, b, CC::kGE);
                    }
                    else
                    {
                        const GpX aa = e.tmp();
                        const GpX ab = e.tmp();
                        as.cmp(a, 0);
                        as.cneg(aa, a, CC::kLT);
                        as.cmp(b, 0);
                        as.cneg(ab, b, CC::kLT);
                        as.cmp(aa, ab);
                        as.cset(c, CC::kLO);
                        as.csel(b, a, b, CC::kHS);
                    }
                    e.written(P_B);
                    as.bfi(sr, c, 0, 1);
                    e.written(P_SR);
                    return;
                }
                case Plan::Norm:
                {
                    // one step: with E shifted right and Rn up by one; else
                    // when unnormalised and not zero shifted left and Rn down
                    e.materialize();
                    const GpW sr = e.regW(P_SR);
                    const GpX d = e.reg(dp);
                    const GpW rn = e.regW(P_R0 + p.n);
                    const GpW wrap = e.tmpW();
                    const GpW t = e.tmpW();
                    e.mov32(wrap, 0xFFFFFF);
                    e.mov32(t, 0xFFFF);
                    as.tst(sr, 1u << SR_SC);
                    as.csel(wrap, t, wrap, CC::kNE);
                    const Label notE = as.newLabel();
                    const Label done = as.newLabel();
                    as.tbz(sr, uint32_t(SR_E), notE);
                    as.asr(d, d, 1);
                    as.and_(d, d, ~uint64_t(0xFF));
                    as.add(rn, rn, 1);
                    as.and_(rn, rn, wrap);
                    setFlags(d, nzue | (1u << SR_V), nullptr, nullptr);
                    e.materialize();
                    as.b(done);
                    as.bind(notE);
                    as.ubfx(t, sr, uint32_t(SR_U), 1);
                    const GpW z = e.tmpW();
                    as.ubfx(z, sr, uint32_t(SR_Z), 1);
                    as.bic(t, t, z);
                    as.cbz(t, done);
                    const GpX old = e.tmp();
                    as.mov(old, d);
                    as.lsl(d, d, 1);
                    as.sub(rn, rn, 1);
                    as.and_(rn, rn, wrap);
                    as.eor(old, old, d);
                    as.lsr(old, old, 63);
                    const GpW v(old.id());
                    setFlags(d, nzue | (1u << SR_V), nullptr, &v);
                    e.materialize();
                    as.bind(done);
                    e.written(dp);
                    e.written(P_R0 + p.n);
                    return;
                }
                case Plan::Normf:
                {
                    // D shifted left by minus S when S is negative (V when
                    // bits of the sign were lost), else right by S; C kept
                    static constexpr uint32_t codes[8] = {0, 0, 12, 13, 4, 6, 5, 7};    // A1 B1 X0 Y0 X1 Y1
                    const GpW sw = readReg(codes[p.sss]);
                    const GpX d = e.reg(dp);
                    const GpX n = e.tmp(), t = e.tmp(), k = e.tmp(), v = e.tmp();
                    const Label right = as.newLabel();
                    const Label done = as.newLabel();
                    as.sbfx(n, GpX(sw.id()), 0, 24);
                    as.tbz(n, 63, right);
                    as.neg(n, n);
                    as.and_(n, n, 63);
                    e.mov32(GpW(k.id()), 55);
                    as.cmp(n, k);
                    as.csel(k, n, k, CC::kLS);
                    e.mov32(GpW(t.id()), 63);
                    as.sub(k, t, k);
                    as.asr(t, d, k);
                    as.add(t, t, 1);
                    as.cmp(t, 1);
                    as.cset(GpW(v.id()), CC::kHI);
                    as.lsl(t, d, n);
                    as.cmp(n, 56);
                    as.csel(d, t, xzr, CC::kLO);
                    as.b(done);
                    as.bind(right);
                    as.and_(n, n, 63);
                    as.add(n, n, 8);
                    e.mov32(GpW(k.id()), 63);
                    as.cmp(n, k);
                    as.csel(n, n, k, CC::kLS);
                    as.asr(d, d, n);
                    as.lsl(d, d, 8);
                    as.mov(v, 0);
                    as.bind(done);
                    e.written(dp);
                    const GpW vw(v.id());
                    setFlags(d, nzue | (1u << SR_V), nullptr, &vw);
                    return;
                }
                case Plan::Clb:
                {
                    // 8 minus the sign bits after the first (0 for 0), as a 24-bit number into D1
                    const GpX s = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
                    const GpW r = e.tmpW();
                    const GpW t = e.tmpW();
                    as.cls(GpX(r.id()), s);
                    as.mov(t, 8);
                    as.sub(r, t, r);
                    as.cmp(s, 0);
                    as.csel(r, wzr, r, CC::kEQ);
                    as.and_(r, r, 0xFFFFFF);
                    const GpX d = e.reg(dp);
                    as.sbfiz(d, GpX(r.id()), 32, 24);
                    e.written(dp);
                    setLogicFlags(r, nullptr);
                    return;
                }
                case Plan::Merge:
                {
                    static constexpr uint32_t codes[8] = {0, 0, 12, 13, 4, 6, 5, 7};    // A1 B1 X0 Y0 X1 Y1
                    const GpW s = readReg(codes[p.sss]);
                    const GpX d = e.reg(dp);
                    const GpW r = e.tmpW();
                    as.ubfx(GpX(r.id()), d, 32, 12);
                    as.bfi(r, s, 12, 12);
                    as.bfi(d, GpX(r.id()), 32, 24);
                    e.written(dp);
                    setLogicFlags(r, nullptr);
                    return;
                }
                case Plan::Extract:
                {
                    const GpX s = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
                    const GpX d = e.reg(dp);
                    if (p.fieldInRegister)
                        extractByRegister(p, s, d);
                    else if (p.width == 0 || p.width > 56 || p.offset > 55)
                        as.mov(d, 0);
                    else
                    {
                        // the field's bits above the 56 are zeros: no sign then
                        const uint32_t w = std::min(p.width, 56 - p.offset);
                        const GpX t = e.tmp();
                        if (p.signedField && p.offset + p.width <= 56)
                            as.sbfx(t, s, 8 + p.offset, w);
                        else
                            as.ubfx(t, s, 8 + p.offset, w);
                        as.lsl(d, t, 8);
                    }
                    e.written(dp);
                    setFlags(d, nzue | 3u, nullptr, nullptr);
                    return;
                }
                case Plan::Insert:
                {
                    static constexpr uint32_t codes[8] = {0, 0, 8, 9, 4, 6, 5, 7};  // A0 B0 X0 Y0 X1 Y1
                    const GpW s = readReg(codes[p.qqq]);
                    const GpX d = e.reg(dp);
                    if (p.fieldInRegister)
                        insertByRegister(p, s, d);
                    else if (p.width != 0 && p.offset < 56)
                        as.bfi(d, GpX(s.id()), 8 + p.offset, std::min(p.width, 56 - p.offset));
                    e.written(dp);
                    setFlags(d, nzue | 3u, nullptr, nullptr);
                    return;
                }
                case Plan::Tfr:
                {
                    const GpX s = accSource(p);
                    as.mov(e.reg(dp), s);
                    e.written(dp);
                    return;
                }
                case Plan::Clr:
                {
                    as.mov(e.reg(dp), 0);
                    e.written(dp);
                    e.materialize();
                    const GpW sr = e.regW(P_SR);
                    e.clearBits(sr, (1u << SR_V) | (1u << SR_N) | (1u << SR_E));
                    const GpW t = e.tmpW();
                    e.mov32(t, (1u << SR_Z) | (1u << SR_U));
                    as.orr(sr, sr, t);
                    e.written(P_SR);
                    return;
                }
                case Plan::And: case Plan::Or: case Plan::Eor:
                {
                    const GpW s = logicSource(p);
                    const GpX d = e.reg(dp);
                    const GpW r = e.tmpW();
                    as.ubfx(GpX(r.id()), d, 32, 24);
                    if (p.alu == Plan::And)
                        as.and_(r, r, s);
                    else if (p.alu == Plan::Or)
                        as.orr(r, r, s);
                    else
                        as.eor(r, r, s);
                    as.bfi(d, GpX(r.id()), 32, 24);
                    e.written(dp);
                    setLogicFlags(r, nullptr);
                    return;
                }
                case Plan::Asl:
                {
                    // by n (1 in the parallel form): C the last bit out, V when
                    // the bits shifted through the sign were not all alike
                    const uint32_t n = p.shift;
                    const GpX src = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
                    const GpX d = e.reg(dp);
                    const GpW c = e.tmpW();
                    const GpX v = e.tmp();
                    if (n == 0)
                    {
                        as.mov(d, src);
                        as.mov(c, 0);
                        as.mov(v, 0);
                    }
                    else
                    {
                        if (n <= 56)
                            as.ubfx(GpX(c.id()), src, 64 - n, 1);
                        else
                            as.mov(c, 0);
                        as.asr(v, src, 63 - std::min<uint32_t>(n, 55));
                        as.add(v, v, 1);
                        as.cmp(v, 1);
                        as.cset(v, CC::kHI);
                        if (n >= 56)
                            as.mov(d, 0);
                        else
                            as.lsl(d, src, n);
                    }
                    e.written(dp);
                    const GpW vw(v.id());
                    setFlags(d, nzue | 3u, &c, &vw);
                    return;
                }
                case Plan::Asr:
                {
                    const uint32_t n = p.shift;
                    const GpX src = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
                    const GpX d = e.reg(dp);
                    const GpW c = e.tmpW();
                    if (n == 0)
                    {
                        as.mov(d, src);
                        as.mov(c, 0);
                    }
                    else
                    {
                        if (n <= 56)
                            as.ubfx(GpX(c.id()), src, n + 7, 1);
                        else
                            as.lsr(GpX(c.id()), src, 63);
                        as.asr(d, src, std::min<uint32_t>(n + 8, 63));
                        as.lsl(d, d, 8);
                    }
                    e.written(dp);
                    setFlags(d, nzue | 3u, &c, nullptr);
                    return;
                }
                case Plan::Rnd:
                {
                    const GpX d = e.reg(dp);
                    round(d, e.tmp());
                    e.written(dp);
                    setFlags(d, nzue | (1u << SR_V), nullptr, nullptr);
                    return;
                }
                case Plan::Tcc:
                {
                    const GpW c = condition(p.cc);
                    if (p.tccAcc)
                    {
                        const GpX s = accSource(p);
                        const GpX d = e.reg(dp);
                        as.cmp(c, 0);
                        as.csel(d, s, d, CC::kNE);
                        e.written(dp);
                    }
                    if (p.tccR)
                    {
                        const GpW src = e.regW(P_R0 + p.rSrc);
                        const GpW dst = e.regW(P_R0 + p.rDst);
                        as.cmp(c, 0);
                        as.csel(dst, src, dst, CC::kNE);
                        e.written(P_R0 + p.rDst);
                    }
                    return;
                }
                case Plan::Abs: case Plan::Neg:
                {
                    // the most negative value stays as it is, with V
                    const GpX d = e.reg(dp);
                    const GpX t = e.tmp();
                    const GpW v = e.tmpW();
                    as.negs(t, d);
                    as.cset(v, CC::kVS);
                    if (p.alu == Plan::Neg)
                        as.mov(d, t);
                    else
                    {
                        as.cmp(d, 0);
                        as.csel(d, t, d, CC::kLT);
                    }
                    e.written(dp);
                    setFlags(d, nzue | (1u << SR_V), nullptr, &v);
                    return;
                }
                case Plan::Div:
                {
                    // one step of a division: D shifted left with C coming in,
                    // S added or taken away by the signs; C the quotient bit
                    e.materialize();
                    const GpW sr = e.regW(P_SR);
                    const GpX d = e.reg(dp);
                    const GpX s32 = GpX(logicSource(p).id());
                    const GpX old = e.tmp();
                    const GpX t = e.tmp();
                    as.sbfiz(s32, s32, 32, 24);
                    as.mov(old, d);
                    as.and_(GpW(t.id()), sr, 1);
                    as.lsl(d, old, 1);
                    as.orr(d, d, t, arm::lsl(8));
                    as.eor(t, old, s32);
                    const Label same = as.newLabel();
                    const Label done = as.newLabel();
                    as.tbz(t, 63, same);
                    as.add(d, d, s32);
                    as.b(done);
                    as.bind(same);
                    as.sub(d, d, s32);
                    as.bind(done);
                    e.written(dp);
                    as.eor(t, old, old, arm::lsl(1));
                    as.lsr(t, t, 63);
                    as.and_(sr, sr, ~3u);
                    as.orr(sr, sr, GpW(t.id()), arm::lsl(SR_V));
                    as.orr(sr, sr, GpW(t.id()), arm::lsl(SR_L));
                    as.lsr(t, d, 63);
                    as.eor(t, t, 1);
                    as.orr(sr, sr, GpW(t.id()));
                    e.written(P_SR);
                    return;
                }
                case Plan::Lsl: case Plan::Lsr:
                {
                    const GpX d = e.reg(dp);
                    const GpW a1 = e.tmpW();
                    const GpW c = e.tmpW();
                    as.ubfx(GpX(a1.id()), d, 32, 24);
                    if (p.alu == Plan::Lsl)
                    {
                        as.ubfx(c, a1, 23, 1);
                        as.lsl(a1, a1, 1);
                        as.and_(a1, a1, 0xFFFFFF);
                    }
                    else
                    {
                        as.and_(c, a1, 1);
                        as.lsr(a1, a1, 1);
                    }
                    as.bfi(d, GpX(a1.id()), 32, 24);
                    e.written(dp);
                    setLogicFlags(a1, &c);
                    return;
                }
                }
            }

            // A peripheral register through the core, which sees the
            // register file and the counters as before this instruction.
            GpW peripheralRead(const MemMove& m)
            {
                if (preserveState)
                {
                    const GpW t = e.tmpW();
                    const auto state = e.callState();
                    e.saveForCall(state);
                    as.mov(x0, x19);
                    e.mov32(w1, uint32_t(m.area));
                    e.mov32(w2, m.ea.value);
                    e.mov32(w3, uint32_t(m.inst));
                    e.callHelper(e.m_periphRead);
                    as.mov(w16, w0);
                    e.restoreAfterCall(state);
                    as.mov(t, w16);
                    m_calledOut = true;
                    return t;
                }
                e.writeBack();
                e.flushCounters();
                as.mov(x0, x19);
                e.mov32(w1, uint32_t(m.area));
                e.mov32(w2, m.ea.value);
                e.mov32(w3, uint32_t(m.inst));
                e.callHelper(e.m_periphRead);
                m_calledOut = true;
                const GpW t = e.tmpW();
                as.mov(t, w0);
                return t;
            }
            // Through the core, which drops the code compiled from the word.
            void programWrite(const GpW& addr, const GpW& v)
            {
                e.writeBack();
                e.flushCounters();
                const uint32_t mark = e.tmpMark();
                const GpW a = e.tmpW();
                const GpW value = e.tmpW();
                as.mov(a, addr);
                as.mov(value, v);
                as.mov(w1, a);
                as.mov(w2, value);
                as.mov(x0, x19);
                e.callHelper(e.m_programWrite);
                e.tmpRelease(mark);
                m_calledOut = true;
            }
            void peripheralWrite(const MemMove& m, const GpW& v)
            {
                if (preserveState)
                {
                    const auto state = e.callState();
                    as.mov(w17, v); // saving uses temporaries
                    e.saveForCall(state);
                    as.mov(x0, x19);
                    e.mov32(w1, uint32_t(m.area));
                    e.mov32(w2, m.ea.value);
                    as.mov(w3, w17);
                    e.callHelper(e.m_periphWrite);
                    e.restoreAfterCall(state);
                    m_calledOut = true;
                    return;
                }
                e.writeBack();
                e.flushCounters();
                as.mov(w3, v);
                as.mov(x0, x19);
                e.mov32(w1, uint32_t(m.area));
                e.mov32(w2, m.ea.value);
                e.callHelper(e.m_periphWrite);
                m_calledOut = true;
            }

            // A run-time X or Y address: plain memory below the smaller of
            // the area's plain words and (where the core routes the move)
            // $FF80, tested in line. Beyond, on a side path: a peripheral
            // register ($FFFF80 up, $FF80 up in the sixteen-bit mode) for a
            // routed move, plain memory up to the area's end, or a word the
            // core reads and writes itself (memory beyond the area, folded
            // external memory). Both paths end with the same registers.
            struct Dynamic
            {
                Label cold, mem, join;
                GpW addr, sr;
                bool srCached = false;
                uint32_t limit = 0;
                MemMove m;
            };
            Dynamic dynamicBegin(const MemMove& m, const GpW& addr)
            {
                Dynamic d;
                d.cold = as.newLabel();
                d.mem = as.newLabel();
                d.join = as.newLabel();
                d.addr = addr;
                d.m = m;
                d.limit = e.m_mem.directLimit(m.area);
                // SR's sixteen-bit mode from its host register when it has
                // one (the register file's may be older), else from the file
                d.srCached = e.cached(P_SR);
                if (d.srCached)
                    d.sr = e.regW(P_SR);
                const uint32_t l1 = m.routed ? std::min<uint32_t>(d.limit, 0xFF80) : d.limit;
                if (l1 < 4096 || ((l1 & 0xFFF) == 0 && l1 < 0x1000000))
                    as.cmp(addr, l1);
                else
                {
                    e.mov32(w16, l1);
                    as.cmp(addr, w16);
                }
                as.b_hs(d.cold);
                as.bind(d.mem);
                return d;
            }
            // The side path's choice: to mem, to periph, or falls through to
            // the core's memory.
            static void dynamicClassify(BlockEmitter& e, const Dynamic& d, const Label& periph)
            {
                Builder& as = e.as;
                if (!d.m.routed)
                    return;
                const Label sc = as.newLabel();
                if (d.srCached)
                    as.tbnz(d.sr, uint32_t(SR_SC), sc);
                else
                {
                    as.ldr(w16, ptr(x20, off(&DspRegs::sr)));
                    as.tbnz(w16, uint32_t(SR_SC), sc);
                }
                if (d.limit > 0xFF80)
                {
                    e.mov32(w16, std::min<uint32_t>(d.limit, 0xFFFF80));
                    as.cmp(d.addr, w16);
                    as.b_lo(d.mem);
                }
                e.mov32(w16, 0xFFFF80);
                as.cmp(d.addr, w16);
                as.b_hs(periph);
                const Label core = as.newLabel();
                as.b(core);
                as.bind(sc);
                e.mov32(w16, 0xFF80);
                as.cmp(d.addr, w16);
                as.b_hs(periph);
                as.bind(core);
            }

            GpW dynamicLoad(const MemMove& m, const GpW& addr) { return dynamicAccess(m, addr, nullptr); }
            void dynamicStore(const MemMove& m, const GpW& addr, const GpW& v) { dynamicAccess(m, addr, &v); }

            // A load (value null; the word is returned in a temporary) or a
            // store of value.
            GpW dynamicAccess(const MemMove& m, const GpW& addr, const GpW* value)
            {
                const bool load = !value;
                GpW t;
                GpX base;
                if (load)
                {
                    t = e.tmpW();
                    base = e.tmp();
                }
                const Dynamic d = dynamicBegin(m, addr);
                if (load)
                {
                    e.mov64(base, uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(m.area))));
                    as.ldr(t, ptr(base, GpX(addr.id()), arm::lsl(2)));
                }
                else
                    store(m.area, addr, *value);
                as.bind(d.join);
                const auto state = e.callState();
                const GpW v = load ? t : *value;
                BlockEmitter& e = this->e;
                e.cold([&e, v, load, d, state] {
                    Builder& as = e.as;
                    const Label periph = as.newLabel();
                    as.bind(d.cold);
                    dynamicClassify(e, d, periph);
                    // through the core's memory, or a peripheral register
                    for (int toPeripheral = 0; toPeripheral < (d.m.routed ? 2 : 1); ++toPeripheral)
                    {
                        if (toPeripheral)
                            as.bind(periph);
                        as.mov(w16, d.addr);    // saving uses temporaries
                        if (!load)
                            as.mov(w17, v);
                        e.saveForCall(state);
                        as.mov(x0, x19);
                        e.mov32(w1, uint32_t(d.m.area));
                        as.mov(w2, w16);
                        if (!load)
                            as.mov(w3, w17);
                        else if (toPeripheral)
                            e.mov32(w3, uint32_t(d.m.inst));
                        e.callHelper(load ? (toPeripheral ? e.m_periphRead : e.m_memRead) : (toPeripheral ? e.m_periphWrite : e.m_memWrite));
                        if (load)
                            as.mov(w16, w0);
                        e.restoreAfterCall(state);
                        if (load)
                            as.mov(v, w16);
                        if (toPeripheral)
                            flagLeave(e);
                        as.b(d.join);
                    }
                });
                return t;
            }

            static void flagLeave(BlockEmitter& e)
            {
                e.mov32(w16, 1);
                e.as.str(w16, ptr(sp, BlockEmitter::LeaveOffset));
            }

            BlockEmitter& e;
            Builder& as;
            bool m_calledOut = false;
            bool m_mayLeave = false;
            GpW m_loaded;
            GpW m_countR;
            uint32_t m_countN = 0;
            bool m_countUpdates = false;
            uint32_t m_pc, m_next;
            GpW m_bitValue; // the tested bit of a bit operation
        };
    }

    bool Jit::compile(uint32_t pc)
    {
        const auto t0 = std::chrono::steady_clock::now();

        // Scan: consecutive instructions up to the first that may leave the
        // straight path or write program memory, or the block limit.
        const Opcodes& opcodes = m_dsp.opcodes();
        Memory& mem = m_dsp.memory();
        const uint32_t size = uint32_t(m_funcs.size());
        struct Op
        {
            uint32_t pc, len, word, ext;
            Instruction a, b;
            // REP of a generated instruction (memory operands only through
            // linearly counting registers): the repeated instruction's word.
            bool repeats = false;
            uint32_t rword = 0, rext = 0, rlen = 0;
            Instruction ra = InvalidInstruction, rb = InvalidInstruction;
        };
        std::vector<Op> ops;
        uint32_t p = pc;
        while (p < size && ops.size() < m_config.maxInstructionsPerBlock)
        {
            uint32_t word, ext;
            mem.getOpcode(p, word, ext);
            Instruction a, b;
            opcodes.getInstructionTypes(word, a, b);
            const uint32_t len = Opcodes::getOpcodeLength(word, a, b);
            if (p + len > size)
                break;
            ops.push_back({p, len, word, ext, a, b});
            p += len;
            if (repCountKnown(word, a, m_dsp.regs(), mem) && p < size)
            {
                Op& op = ops.back();
                mem.getOpcode(p, op.rword, op.rext);
                opcodes.getInstructionTypes(op.rword, op.ra, op.rb);
                op.rlen = Opcodes::getOpcodeLength(op.rword, op.ra, op.rb);
                // LC is the pass counter while a REP runs: an instruction
                // using it repeats in the interpreter.
                RegisterMask written, read;
                opcodes.getRegisters(written, read, op.rword);
                Plan plan;
                // REP X:(Rn)+ of an instruction addressing through Rn: its
                // addresses are checked before Rn is updated
                auto sharesCountRegister = [&](const Plan& rp) {
                    Plan cp;
                    if (a != Rep_ea || !planRepCount(word, cp) || cp.m[0].ea.mmm == 4 || cp.m[0].ea.mmm == 5)
                        return false;
                    for (uint32_t i = 0; i < memoryOperands(rp); ++i)
                        if (!rp.m[i].ea.absolute && !rp.m[i].ea.immediate && rp.m[i].ea.n == cp.m[0].ea.n)
                            return true;
                    return false;
                };
                if (p + op.rlen <= size && !any((written | read) & convert(Register::LC)) &&
                    planWord(p, op.rword, op.rext, op.ra, op.rb, plan) &&
                    addressModesKnown(plan, m_dsp.regs(), mem) && plan.branch == Plan::NoBranch && repeatableMemory(plan, m_dsp.regs()) &&
                    !opcodes.writesToPMemory(op.rword) && !writesMode(op.rword, op.ra) && !sharesCountRegister(plan))
                {
                    op.repeats = true;
                    p += op.rlen;
                    continue;
                }
            }
            // After a mode change (a MOVEC to SR may also unmask an
            // interrupt, taken where the block ends).
            if (writesMode(word, a))
                break;
            const uint32_t flags = Opcodes::getFlags(a, b);
            if ((flags & (Flag_Branch | Flag_Loop | Flag_Return | Flag_Subroutine | Flag_CacheControl)) ||
                opcodes.writesToPMemory(word) || a == Illegal || a == Stop || a == Wait || a == Reset || a == Trap ||
                a == Trapcc || a == BRKcc || a == Rti)
                break;
        }
        if (ops.empty())
            return false;

        // A block the generators cannot write is written again with every
        // instruction through the interpreter.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const bool allowNative = attempt == 0;
            ErrorCollector errors;
            CodeHolder code;
            code.init(m_code->runtime.environment());
            code.setErrorHandler(&errors);
            BlockEmitter e(code, m_dsp.regs(), mem);
            e.m_helper = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::stepInterpreted)));
            e.m_loopEnd = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::loopEndFromCode)));
            e.m_discard = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::discardFromCode)));
            e.m_setM = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::setModifierFromCode)));
            e.m_periphRead = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::peripheralReadFromCode)));
            e.m_periphWrite = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::peripheralWriteFromCode)));
            e.m_programWrite = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::programWriteFromCode)));
            e.m_memRead = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::memoryReadFromCode)));
            e.m_memWrite = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::memoryWriteFromCode)));
            e.codeChanged = &m_codeChanged;
            e.watch = m_dsp.serviceWatch();
            e.blockStart = pc;
            e.prologue();
            uint32_t native = 0;
            bool pcKnown = true;    // the register file's PC is that of the next instruction
            for (const Op& op : ops)
            {
                const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
                const bool last = &op == &ops.back();
                Plan plan;
                if (op.repeats)
                {
                    // The first time through here, or the interpreter for the
                    // whole REP when something sends it there.
                    const uint32_t rpc = op.pc + op.len;
                    const uint32_t after = (rpc + op.rlen) & 0xFFFFFF;
                    const uint32_t count = std::max<uint32_t>(1, ((op.word >> 8) & 0xFF) | ((op.word & 0xF) << 8));
                    if (!allowNative)
                    {
                        e.interpreted(op.pc, after, last, pcKnown);
                        pcKnown = true;
                        continue;
                    }
                    planWord(rpc, op.rword, op.rext, op.ra, op.rb, plan);
                    Generator g(e, op.pc, after);
                    g.preserveState = true;
                    const uint32_t rc = m_dsp.getOpcodeCycles(rpc);
                    // The passes after the first, counted down in the scratch word.
                    // A count that can reach 65,536 (from a register or X:aa,
                    // Y:aa; the first of the two scratch words holds the count
                    // down, the second where it started) looks every 65,536
                    // passes whether the DSP was told to stop, and leaves the
                    // loop early then as the interpreter does.
                    // The first pass: SR is counted as changed before it, as every
                    // later pass finds it (a sticky L from the pass before).
                    auto firstPass = [&] {
                        e.regW(P_SR);
                        e.written(P_SR);
                        g.run(plan);
                    };
                    auto passes = [&](bool watchStop) {
                        const Label head = e.as.newLabel();
                        const Label end = e.as.newLabel();
                        e.as.bind(head);
                        const auto before = e.snapshot();
                        e.newInstruction();
                        g.run(plan);
                        if (e.snapshot() != before)
                            e.failed = true;
                        e.as.ldr(w16, ptr(sp, BlockEmitter::ScratchOffset));
                        e.as.subs(w16, w16, 1);
                        e.as.str(w16, ptr(sp, BlockEmitter::ScratchOffset));
                        if (!watchStop)
                        {
                            e.as.b_ne(head);
                            return;
                        }
                        e.as.b_eq(end);
                        e.as.ldr(w11, ptr(sp, BlockEmitter::ScratchOffset + 4));
                        e.as.sub(w11, w11, w16);
                        e.as.tst(w11, 0xFFFF);
                        e.as.b_ne(head);
                        e.mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(e.watch.terminated)));
                        e.as.ldrb(w10, ptr(x9));
                        e.as.cbz(w10, head);
                        e.as.bind(end);
                    };
                    if (op.a != Rep_xxx)
                    {
                        // The count, read before the first pass changes it; the
                        // passes after the first, and their number for the
                        // counters, in the scratch words. A count of 0 is one pass.
                        e.newInstruction();
                        if (op.a == Rep_S)
                            e.as.sub(w16, g.registerValue((op.word >> 8) & 0x3F), 1);
                        else if (op.a == Rep_ea)
                        {
                            // a word beyond memory: the interpreter runs the REP
                            // (the mode tests of the repeated instruction first)
                            Plan countPlan;
                            planRepCount(op.word, countPlan);
                            g.checkModes(plan);
                            e.as.sub(w16, g.repCount(countPlan), 1);
                        }
                        else
                        {
                            const EMemArea area = (op.word >> 6) & 1 ? MemArea_Y : MemArea_X;
                            e.mov64(x16, uint64_t(reinterpret_cast<uintptr_t>(mem.areaBase(area) + ((op.word >> 8) & 0x3F))));
                            e.as.ldr(w16, ptr(x16));
                            e.as.sub(w16, w16, 1);
                        }
                        e.as.str(w16, ptr(sp, BlockEmitter::ScratchOffset));
                        e.as.str(w16, ptr(sp, BlockEmitter::ScratchOffset + 4));
                        if (usesMemory(plan))
                        {
                            e.as.cmp(w16, 0);
                            e.as.csel(w16, w16, wzr, CC::kGT);
                            g.repAddressesInside(plan, x16);
                        }
                        g.commitRepCount();
                        e.newInstruction();
                        firstPass();
                        const Label done = e.as.newLabel();
                        e.as.ldr(w16, ptr(sp, BlockEmitter::ScratchOffset));
                        e.as.cmp(w16, 0);
                        e.as.b_le(done);
                        passes(true);
                        e.as.bind(done);
                        // the passes run after the first: all, or those before a stop
                        e.as.ldr(w16, ptr(sp, BlockEmitter::ScratchOffset + 4));
                        e.as.ldr(w11, ptr(sp, BlockEmitter::ScratchOffset));
                        e.as.sub(w16, w16, w11);
                        e.as.cmp(w16, 0);
                        e.as.csel(w16, w16, wzr, CC::kGT);
                        e.addCounterTimes(off(&DspRegs::instructions), x16, 1);
                        e.addCounterTimes(off(&DspRegs::cycles), x16, rc);
                        e.counted(rc);
                    }
                    else
                    {
                        e.newInstruction();
                        if (usesMemory(plan))
                        {
                            e.mov32(w16, count - 1);
                            g.repAddressesInside(plan, x16);
                            e.newInstruction();
                        }
                        firstPass();
                        if (count > 4)
                        {
                            e.mov32(w16, count - 1);
                            e.as.str(w16, ptr(sp, BlockEmitter::ScratchOffset));
                            passes(false);  // at most 4,095 passes
                        }
                        else
                            for (uint32_t i = 1; i < count; ++i)
                            {
                                e.newInstruction();
                                g.run(plan);
                            }
                        for (uint32_t i = 0; i < count; ++i)
                            e.counted(rc);
                    }
                    e.counted(m_dsp.getOpcodeCycles(op.pc));
                    e.newInstruction();
                    e.loopEndGuard(rpc, op.rlen);
                    if (g.calledOut())
                        e.leaveIfServiceDue(after);
                    if (g.mayLeave())
                        e.leaveIfFlagged(after);
                    if (last)
                        e.storePc(after);
                    pcKnown = false;
                    native += 2;
                    continue;
                }
                if (allowNative && planWord(op.pc, op.word, op.ext, op.a, op.b, plan) && addressModesKnown(plan, m_dsp.regs(), mem))
                {
                    e.newInstruction();
                    Generator g(e, op.pc, next);
                    if (plan.loop == Plan::DoLoop)
                    {
                        // the count survives the spill in a temporary
                        GpW count = w16;
                        if (plan.countFromReg)
                            count = g.registerValue(plan.countReg);
                        else if (plan.countFromEa)
                        {
                            g.run(plan);
                            count = g.loaded();
                        }
                        e.counted(m_dsp.getOpcodeCycles(op.pc));
                        e.spill();
                        if (plan.countFromReg || plan.countFromEa)
                            e.as.mov(w16, count);
                        else if (plan.countFromMem)
                        {
                            e.mov64(x16, uint64_t(reinterpret_cast<uintptr_t>(mem.areaBase(plan.countArea) + plan.count)));
                            e.as.ldr(w16, ptr(x16));
                        }
                        e.doStart(plan.target, plan.forever, plan.countFromReg || plan.countFromMem || plan.countFromEa, plan.count, next);
                        e.flushCounters();
                        e.loopEndAtExit(op.pc, op.len, false);
                    }
                    else if (plan.loop == Plan::EndDo)
                    {
                        e.counted(m_dsp.getOpcodeCycles(op.pc));
                        e.spill();
                        e.doEnd();
                        e.newInstruction();
                        e.loopEndGuard(op.pc, op.len);
                        if (last)
                            e.storePc(next);
                    }
                    else if (plan.loop == Plan::Brk)
                    {
                        const GpW c = g.conditionHolds(plan.cc);
                        e.counted(m_dsp.getOpcodeCycles(op.pc));
                        e.spill();
                        const Label no = e.as.newLabel();
                        const Label done = e.as.newLabel();
                        e.as.cbz(c, no);
                        e.as.ldr(w9, ptr(x20, off(&DspRegs::la)));
                        e.as.add(w9, w9, 1);
                        e.as.and_(w9, w9, 0xFFFFFF);
                        e.as.str(w9, ptr(x20, off(&DspRegs::pc)));
                        e.doEnd();
                        e.as.b(done);
                        e.as.bind(no);
                        e.storePc(next);
                        e.as.bind(done);
                        e.flushCounters();
                        e.loopEndAtExit(op.pc, op.len, false);
                    }
                    else if (plan.branch == Plan::Call || plan.branch == Plan::Return)
                    {
                        e.counted(m_dsp.getOpcodeCycles(op.pc));
                        e.spill();
                        if (plan.branch == Plan::Call)
                        {
                            e.pushReturn(next);
                            e.storePc(plan.target);
                        }
                        else
                            e.popReturn();
                        e.flushCounters();
                        e.loopEndAtExit(op.pc, op.len, plan.branch == Plan::Return || plan.target == pc);
                    }
                    else if (plan.branch != Plan::NoBranch)
                    {
                        const GpW target = g.branch(plan);
                        e.counted(m_dsp.getOpcodeCycles(op.pc));
                        e.spill();
                        e.as.str(target, ptr(x20, off(&DspRegs::pc)));
                        e.flushCounters();
                        e.loopEndAtExit(op.pc, op.len, plan.target == pc);
                    }
                    else
                    {
                        g.run(plan);
                        e.counted(m_dsp.getOpcodeCycles(op.pc));
                        e.newInstruction();
                        e.loopEndGuard(op.pc, op.len);
                        if (g.calledOut())
                            e.leaveIfServiceDue(next);
                        if (g.mayLeave())
                            e.leaveIfFlagged(next);
                        if (last)
                            e.storePc(next);
                    }
                    pcKnown = false;
                    ++native;
                    continue;
                }
                e.interpreted(op.pc, next, last, pcKnown);
                pcKnown = true;
            }
            e.epilogue();
            uint32_t optimized = 0;
            if (m_config.optimizeBlocks && !e.failed && errors.error == kErrorOk)
                optimized = JitOptimizer(e.as).optimize();
            uint32_t hostInstructions = 0;
            for (const BaseNode* n = e.as.firstNode(); n; n = n->next())
                hostInstructions += n->isInst();
            e.as.finalize();

            if (e.failed || errors.error != kErrorOk)
            {
                if (errors.error != kErrorOk)
                    log(__func__, __LINE__, "code generation failed at $" + hex6(pc) + ": " + errors.text);
                continue;
            }
            const size_t bytes = code.codeSize();
            if (m_config.maxCodeBytes && m_codeBytes + bytes > m_config.maxCodeBytes)
            {
                fallBack("no executable memory left for the block at $" + hex6(pc));
                return false;
            }
            JitRunFunc fn = nullptr;
            const Error err = m_code->runtime.add(&fn, &code);
            if (err != kErrorOk || !fn)
            {
                fallBack(std::string("could not allocate executable memory (") + DebugUtils::errorAsString(err) + ")");
                return false;
            }

            // A REP and the instruction it repeats are two instructions, as
            // they are two of the natively generated ones.
            uint32_t instructions = 0;
            for (const Op& op : ops)
                instructions += op.repeats ? 2 : 1;
            JitBlock& block = m_blocks[pc];
            block.start = pc;
            block.words = p - pc;
            block.instructions = instructions;
            block.nativeInstructions = native;
            block.codeBytes = bytes;
            block.func = fn;
            for (uint32_t a = pc; a < p; ++a)
                m_coveredBy[a].push_back(pc);
            m_funcs[pc] = fn;
            m_codeBytes += bytes;

            m_stats.blocksCompiled++;
            m_stats.hostInstructions += hostInstructions;
            m_stats.optimizerChanges += optimized;
            m_stats.instructionsCompiled += instructions;
            m_stats.nativeInstructions += native;
            m_stats.wordsCompiled += block.words;
            if (m_profiling)
            {
                std::vector<JitProfilingSupport::Instr> listing;
                for (const Op& op : ops)
                {
                    listing.push_back({op.pc, op.word, op.ext, op.len});
                    if (op.repeats)
                        listing.push_back({(op.pc + op.len) & 0xFFFFFF, op.rword, op.rext, op.rlen});
                }
                m_profiling->addBlock(pc, block.words, opcodes.writesToPMemory(ops.back().word), std::move(listing));
            }
            m_stats.compileNanoseconds +=
                uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
            return true;
        }
        return false;
    }

    void Jit::fallBack(const std::string& why)
    {
        if (!m_interpreterOnly)
            log(__func__, __LINE__, why + "; the DSP goes on with the interpreter");
        m_interpreterOnly = true;
    }

    void Jit::onProgramWrite(uint32_t addr)
    {
        if (addr >= m_coveredBy.size())
            return;
        // discard() edits the list it is called for
        const std::vector<uint32_t> starts = m_coveredBy[addr];
        for (uint32_t s : starts)
            discard(s);
    }

    uint32_t Jit::loopEndFromCode(Jit* jit, uint32_t opPc, uint32_t opLen, uint32_t start)
    {
        DSP& dsp = jit->m_dsp;
        dsp.loopEndAfter(opPc, opLen);
        return dsp.regs().pc == start && !jit->m_codeChanged && !dsp.serviceDue() && !dsp.isTerminated();
    }

    void Jit::discardFromCode(Jit* jit, uint32_t start)
    {
        jit->discard(start);
    }

    void Jit::setModifierFromCode(Jit* jit, uint32_t n, uint32_t value)
    {
        jit->m_dsp.set_m(n, value);
    }

    uint32_t Jit::peripheralReadFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t inst)
    {
        jit->m_dsp.peripheralsIfDue();
        return jit->m_dsp.memReadPeriph(EMemArea(area), addr, Instruction(inst));
    }

    uint32_t Jit::memoryReadFromCode(Jit* jit, uint32_t area, uint32_t addr)
    {
        return jit->m_dsp.memRead(EMemArea(area), addr);
    }

    void Jit::memoryWriteFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t value)
    {
        jit->m_dsp.memWrite(EMemArea(area), addr, value);
    }

    void Jit::programWriteFromCode(Jit* jit, uint32_t addr, uint32_t value)
    {
        jit->m_dsp.memWriteP(addr, value);
    }

    void Jit::peripheralWriteFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t value)
    {
        jit->m_dsp.peripheralsIfDue();
        jit->m_dsp.memWritePeriph(EMemArea(area), addr, value);
    }

    void Jit::onProgramReset()
    {
        for (uint32_t s = 0; s < m_blocks.size(); ++s)
            if (m_blocks[s].func)
                discard(s);
    }

    void Jit::discard(uint32_t start)
    {
        JitBlock& b = m_blocks[start];
        if (!b.func)
            return;
        for (uint32_t a = start; a < start + b.words; ++a)
        {
            auto& list = m_coveredBy[a];
            list.erase(std::remove(list.begin(), list.end(), start), list.end());
        }
        m_funcs[start] = &Jit::funcCreate;
        retire(b.func);
        m_codeBytes -= b.codeBytes;
        b = JitBlock{};
        m_codeChanged = true;
        m_stats.blocksDiscarded++;
    }

    void Jit::retire(JitRunFunc f)
    {
        if (m_runDepth)
            m_retired.push_back(f);
        else
            m_code->runtime.release(f);
    }

    void Jit::releaseRetiredCode()
    {
        if (m_runDepth)
            return;
        for (auto f : m_retired)
            m_code->runtime.release(f);
        m_retired.clear();
    }
}
