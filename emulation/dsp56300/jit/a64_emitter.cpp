// The AArch64 block writer's frame, register pool, condition codes, exits,
// loop ends and system stack.
#include "dsp56300/jit/a64_emitter.h"
#include "dsp56300/jit/jit_dsp_mode.h"
#include "dsp56300/jit/jit_flag_liveness.h"
#include "dsp56300/jit/jit_func_args.h"
#include "dsp56300/jit/jit_if.h"
#include "dsp56300/jit/jit_plan.h"

#include <algorithm>

namespace dsp56k::jit::aarch64
{
    void BlockEmitter::prologue()
    {
        // the saves of the preserved registers the block used (spill
        // registers v8 to v15) go first, when the block is written
        m_saves.begin();
        as.stp(x29, x30, ptr_pre(sp, -FrameSize));
        as.stp(x19, x20, ptr(sp, 16));
        as.mov(x29, sp);
        // entered with the register file, the compiler in the word before it
        as.mov(x20, x0);
        as.sub(x19, x0, sizeof(void*));
        as.ldr(x19, ptr(x19));
        as.str(wzr, ptr(sp, LeaveOffset));
        m_exit = as.newLabel();
        m_bodyStart = as.newLabel();
        as.bind(m_bodyStart);
    }

    void BlockEmitter::findChild(const GpX& child)
    {
        const Label plain = as.newLabel();
        const Label check = as.newLabel();
        const Label done = as.newLabel();
        {
            const RegGP aReg(*this), bReg(*this);
            const GpW a = aReg.w(), b = bReg.w();
            as.ldr(a, ptr(x20, off(&DspRegs::pc)));
            for (const BlockLink& c : links->child)
            {
                if (!c.func)
                    continue;
                const Label other = as.newLabel();
                mov32(b, c.pc);
                as.cmp(a, b);
                as.jnz(other);
                mov64(child, c.func);
                as.jmp(check);
                as.bind(other);
            }
            as.jmp(plain);
            as.bind(check);
            // the chain's mode still, and nothing for the run loop to do
            as.ldr(a, ptr(x20, off(&DspRegs::sr)));
            mov32(b, links->srBits);
            as.and_(a, a, b);
            mov32(b, links->srExpected);
            as.cmp(a, b);
            as.jnz(plain);
        }
        branchIfServiceDue(plain);
        const RegGP addrReg(*this), valueReg(*this);
        const GpX addr = addrReg, value = valueReg;
        const GpW b = valueReg.w();
        for (const bool* flag : {codeChanged, links->modeCheck, links->unitsServed, links->interpreterOnly})
        {
            mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(flag)));
            as.ldrb(b, ptr(addr));
            as.cbnz(b, plain);
        }
        // one of the run's blocks
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(links->budget)));
        as.ldr(value, ptr(addr));
        as.cbz(value, plain);
        as.sub(value, value, 1);
        as.str(value, ptr(addr));
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(links->count)));
        as.ldr(value, ptr(addr));
        as.add(value, value, 1);
        as.str(value, ptr(addr));
        // as the run loop's service before a block notes it
        as.ldr(value, ptr(x20, off(&DspRegs::instructions)));
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(watch.servedAt)));
        as.str(value, ptr(addr));
        // (the child's arguments: the register file and the PC, which is c.pc;
        // loaded last, as the tests above take temporaries)
        as.mov(x0, x20);
        as.ldr(w1, ptr(x20, off(&DspRegs::pc)));
        as.jmp(done);
        as.bind(plain);
        as.mov(child, 0);
        as.bind(done);
    }

    void BlockEmitter::leaveIfModeChanged()
    {
        // (in line: this may be a path out of line itself)
        const RegGP srReg(*this), bitsReg(*this);
        const GpW sr = srReg.w(), bits = bitsReg.w();
        as.ldr(sr, ptr(x20, off(&DspRegs::sr)));
        mov32(bits, JitDspMode::SrBits);
        as.and_(sr, sr, bits);
        mov32(bits, modeSr);
        as.cmp(sr, bits);
        as.jnz(m_exit);
    }

    void BlockEmitter::goRound()
    {
        if (changesMode || srWrittenInBlock)
            leaveIfModeChanged();
        if (writesProgram)
        {
            const RegGP t(*this);
            mov64(t, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
            as.ldrb(t.w(), ptr(t.get()));
            as.cbnz(t.w(), m_exit);
        }
        as.jmp(m_bodyStart);
    }

    void BlockEmitter::epilogue()
    {
        spill();
        flushCounters();
        as.bind(m_exit);
        const bool linked = links && links->any();
        {
            // the child's code in a temporary past x0 and x1, its arguments
            // (the restores after the frame's touch no temporary; the pool,
            // x1 among its registers, holds nothing here)
            RegGP first(*this, false), second(*this, false);
            GpX child = x0;
            if (linked)
            {
                first.acquire();
                child = first;
                if (child.id() <= 1)
                {
                    second.acquire();
                    child = second;
                }
                findChild(child);
            }
            as.ldp(x19, x20, ptr(sp, 16));
            as.ldp(x29, x30, ptr_post(sp, FrameSize));
            m_restoreAt = as.cursor();
            if (linked)
            {
                const Label back = as.newLabel();
                as.cbz(child, back);
                as.br(child);
                as.bind(back);
            }
        }
        as.ret();
        // Paths seldom taken, out of the straight line.
        for (size_t i = 0; i < m_cold.size(); ++i)
            m_cold[i]();
        // Every pool register the block uses is known now (the paths
        // above included): their saves at the start, restores at the exit.
        m_saves.end();
        as.setCursor(m_restoreAt);
        m_stack.popAll();
        as.setCursor(as.lastNode());
        m_stack.reset();
        dropUnreadFlagSteps();
        as.align(AlignMode::kData, 8);
        for (const auto& [label, value] : m_literals)
        {
            as.bind(label);
            as.embedUInt64(value);
        }
    }

    namespace
    {
        // The pending flags' vector registers (result, C, V) as bits of a set.
        constexpr uint32_t FlagRegs = 7;
        uint32_t flagRegBitOfId(uint32_t id)
        {
            if (id == regFlagResult.id())
                return 1;
            if (id == regFlagC.id())
                return 2;
            if (id == regFlagV.id())
                return 4;
            return 0;
        }
        uint32_t flagRegBit(const Operand& o)
        {
            if (!o.isReg() || o.as<BaseReg>().group() != RegGroup::kVec)
                return 0;
            return flagRegBitOfId(o.id());
        }

        // How an instruction treats the pending flags' registers: the set
        // it reads and the set it writes (a write of a scalar view clears
        // the rest of the register, so every write is whole; one that keeps
        // other bits reads too).
        struct FlagRegUse
        {
            uint8_t reads = 0;
            uint8_t kills = 0;
        };

        FlagRegUse flagRegUse(const Builder& as, const InstNode& n)
        {
            FlagRegUse u;
            if (n.baseInst().realId() == Inst::kIdBlr)
            {
                // the helpers take their arguments in x0 to x7 and may
                // change the flags' vector registers as the ABI allows
                u.kills = FlagRegs;
                return u;
            }
            InstRWInfo info;
            const bool known = InstAPI::queryRWInfo(as.arch(), n.baseInst(), n.operands(), n.opCount(), &info) == kErrorOk;
            for (uint32_t i = 0; i < n.opCount(); ++i)
            {
                const Operand& o = n.op(i);
                // (a memory operand's registers are general ones)
                if (o.isMem())
                    continue;
                const uint32_t bit = flagRegBit(o);
                if (!bit)
                    continue;
                if (!known || i >= info.opCount() || info.operand(i).isRead())
                    u.reads |= uint8_t(bit);
                else if (info.operand(i).isWrite())
                    u.kills |= uint8_t(bit);
            }
            return u;
        }
    }

    void BlockEmitter::dropUnreadFlagSteps()
    {
        const auto flowOf = [](const InstNode& inst) {
            const InstId id = inst.baseInst().realId();
            uint32_t target = ~0u;
            for (uint32_t i = 0; i < inst.opCount(); ++i)
                if (inst.op(i).isLabel())
                    target = inst.op(i).id();
            if (id == Inst::kIdRet)
                return FlagFlowTarget{FlagFlow::Return};
            if (id == Inst::kIdBr || id == Inst::kIdBl)
                return FlagFlowTarget{FlagFlow::Unknown};
            if (target == ~0u)
                return FlagFlowTarget{};
            // B without a condition goes only there; B.cond, CBZ, CBNZ, TBZ,
            // TBNZ (and ADR) also on
            const bool jump = id == Inst::kIdB && inst.baseInst().armCondCode() == arm::CondCode::kAL;
            return FlagFlowTarget{jump ? FlagFlow::Jump : FlagFlow::Branch, target};
        };
        const auto useOf = [this](const InstNode& inst) { return flagRegUse(as, inst); };
        const auto before = [](uint32_t live, const FlagRegUse& u, FlagFlow) {
            return (live & ~uint32_t(u.kills)) | u.reads;
        };
        // (only a plain write of the register it names)
        const auto unread = [](const FlagStep& f, const FlagRegUse& u, uint32_t after) {
            const uint32_t bit = flagRegBitOfId(f.reg);
            return u.kills == bit && !u.reads && !(after & bit);
        };
        jit::dropUnreadFlagSteps(as, m_flagSteps, FlagRegs, flowOf, useOf, before, unread);
    }

    void BlockEmitter::mov32(const GpW& r, uint32_t v)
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

    void BlockEmitter::mov64(const GpX& r, uint64_t v)
    {
        if (v >> 32)
            as.ldr(r, ptr(literal(v)));
        else
            mov32(GpW(r.id()), uint32_t(v));
    }

    void BlockEmitter::compareCountAhead(const Label& count)
    {
        const RegGP nowReg(*this), otherReg(*this);
        const GpX now = nowReg, other = otherReg;
        as.ldr(now, ptr(x20, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
        as.ldr(other, ptr(count));
        as.add(now, other);
        mov64(other, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
        as.ldr(other, ptr(other));
        as.cmp(now, other);
    }

    void BlockEmitter::leaveIfUnitsDueInPass(bool helper)
    {
        if (!helper)
            return;
        m_dueCold = as.newLabel();
        m_dueBack = as.newLabel();
        m_dueFirst = as.cursor();
        // (the count is set once the block's instructions are written)
        const Label count = as.newLabel();
        m_dueLiteral = m_literals.size();
        m_literals.emplace_back(count, 0);
        compareCountAhead(count);
        as.b_hs(m_dueCold);
        as.bind(m_dueBack);
        m_dueLast = as.cursor();
    }

    void BlockEmitter::leaveIfUnitsDueAhead(uint32_t next)
    {
        // (only with the compiler's helper, see leaveIfUnitsDueInPass)
        if (!m_dueFirst)
            return;
        const Label cold = as.newLabel();
        // (the count is set once the block's instructions are written: a
        // literal of its own, which nothing else shares)
        const Label count = as.newLabel();
        m_dueAhead.push_back({m_literals.size(), boundaryCount(), watch.cycles ? m_pendingCycles : m_pendingInstructions});
        m_literals.emplace_back(count, 0);
        m_aheadLiterals.push_back(m_literals.size() - 1);
        compareCountAhead(count);
        as.b_hs(cold);
        exitFromCold(cold, next);
    }

    void BlockEmitter::unitsDueInPass(uint64_t last)
    {
        for (const DueAhead& d : m_dueAhead)
            m_literals[d.literal].second = d.pending + staticCountAhead(d.boundary, watch.cycles);
        if (m_dueLiteral == ~size_t(0))
            return;
        if (!last)
        {
            // (the literal stays, read by nothing)
            as.removeNodes(m_dueFirst->next(), m_dueLast);
            m_dueLiteral = ~size_t(0);
            return;
        }
        m_literals[m_dueLiteral].second = last;
        // (nothing is in the pool yet, and the PC is the block's start)
        cold([this] {
            as.bind(m_dueCold);
            {
                const FuncArg a0(*this, 0), a1(*this, 1);
                as.mov(x0, x19);
                mov32(w1, blockStart);
                callHelper(m_bound);
            }
            as.cbnz(w0, m_dueBack);
            as.jmp(m_exit);
        });
    }

    Label BlockEmitter::literal(uint64_t v)
    {
        // (not the units' tests' counts, set later)
        for (size_t i = 0; i < m_literals.size(); ++i)
            if (m_literals[i].second == v && i != m_dueLiteral &&
                std::find(m_aheadLiterals.begin(), m_aheadLiterals.end(), i) == m_aheadLiterals.end())
                return m_literals[i].first;
        const Label l = as.newLabel();
        m_literals.emplace_back(l, v);
        return l;
    }

    void BlockEmitter::addCounter(int32_t offset, uint64_t n, bool down)
    {
        if (!n)
            return;
        const RegScratch s(*this);
        as.ldr(x0, ptr(x20, offset));
        // (24 bits at a time: the low twelve, then the high twelve shifted)
        for (uint64_t left = n; left;)
        {
            const uint64_t part = std::min<uint64_t>(left, 0xFFFFFF);
            left -= part;
            for (const uint64_t chunk : {part & 0xFFF, part & 0xFFF000})
            {
                if (!chunk)
                    continue;
                if (down)
                    as.sub(x0, x0, chunk);
                else
                    as.add(x0, x0, chunk);
            }
        }
        as.str(x0, ptr(x20, offset));
    }

    void BlockEmitter::addCounterTimes(int32_t offset, const GpX& n, uint32_t factor)
    {
        const RegScratch s(*this);
        as.ldr(x0, ptr(x20, offset));
        if (factor == 1)
            as.add(x0, n);
        else
        {
            const RegGP f(*this);
            mov32(f.w(), factor);
            as.madd(x0, n, f.get(), x0);
        }
        as.str(x0, ptr(x20, offset));
    }

    void BlockEmitter::addCounters(uint64_t instructions, uint64_t cycles)
    {
        addCounter(off(&DspRegs::instructions), instructions);
        addCounter(off(&DspRegs::cycles), cycles);
    }

    void BlockEmitter::flushCounters()
    {
        uint64_t instructions = 0, cycles = 0;
        takeCounts(instructions, cycles);
        addCounters(instructions, cycles);
    }

    void BlockEmitter::storePc(uint32_t pc)
    {
        const RegScratch s(*this);
        mov32(w0, pc);
        as.str(w0, ptr(x20, off(&DspRegs::pc)));
    }

    namespace
    {
        // The vector registers the pending flags lz are made of, which a
        // called function may change.
        std::vector<VecV> flagSaves(const LazyFlags& lz)
        {
            std::vector<VecV> regs;
            if (!lz.pending)
                return regs;
            regs.push_back(regFlagResult);
            if (lz.c)
                regs.push_back(regFlagC);
            if (lz.v)
                regs.push_back(regFlagV);
            return regs;
        }
    }

    std::vector<VecV> BlockEmitter::spillsToKeep(const JitDspRegPool::State& s)
    {
        std::vector<VecV> keep;
        for (uint32_t i = 0; i < DspCount; ++i)
            if (s.spillRegs.isUsed(PoolReg(i)) && !JitStackHelper::isNonVolatile(s.spillRegs.usedMap[i].reg))
                keep.push_back(s.spillRegs.usedMap[i].reg);
        return keep;
    }

    void BlockEmitter::callHelper(const Label& fn)
    {
        // (through x30, which the call overwrites anyway)
        m_stack.call([&] {
            as.ldr(x30, ptr(fn));
            as.blr(x30);
        });
    }

    void BlockEmitter::liveAtCall(JitStackHelper::LiveAtCall& live)
    {
        // the temporaries held, the pool's host registers holding a value
        // (the callee may change every one) and the pending flags' registers
        for (const GpX& r : g_regGPTemps)
            if (m_temps.isInUse(r))
                live.gps.push_back(r);
        if (!m_callSaved)
            for (const GpX& r : g_dspPoolGps)
                if (poolHoldsVolatile(r))
                    live.gps.push_back(r);
        // (spilled values in vector registers the callee may change, unless
        // saveForCall keeps them already; the pool stays as it is, as a
        // loop or a branch's other path expects)
        if (!m_callSaved)
        {
            live.vecs = flagSaves(m_lazy);
            for (const VecV& v : spillsToKeep(m_dsp.capture()))
                live.vecs.push_back(v);
        }
        // (and the vector temporary while held, also where saveForCall
        // kept it already: it may have been taken after those saves)
        if (m_xmmTemps.isInUse(regXMMTempA))
            live.vecs.push_back(regXMMTempA);
    }

    GpX BlockEmitter::take(PoolReg r, bool read, bool write, bool& ok)
    {
        // SR stays while flags are pending (they are put into it)
        const bool guardSr = m_lazy.pending && r != DspSR && !m_dsp.isLocked(DspSR);
        if (guardSr)
            m_dsp.lock(DspSR);
        const GpX h = m_dsp.get(r, read, write);
        if (guardSr)
            m_dsp.unlock(DspSR);
        ok = h.id() != BaseReg::kIdBad;
        if (ok)
            return h;
        // (the pool failed the block: it is not run)
        m_stack.setUsed(g_dspPoolGps[0]);
        return g_dspPoolGps[0];
    }

    GpX BlockEmitter::reg(uint32_t p)
    {
        const PoolReg r = toPoolReg(p);
        bool ok = false;
        const GpX h = take(r, true, false, ok);
        if (!ok)
            return h;
        if (!m_dsp.isLocked(r))
            m_dsp.lock(r);
        flagSet(m_instrLocks, r);
        return h;
    }

    void BlockEmitter::wholeXY(const GpX& d, uint32_t index)
    {
        const bool guardSr = m_lazy.pending && !m_dsp.isLocked(DspSR);
        if (guardSr)
            m_dsp.lock(DspSR);
        m_dsp.getXY(d, index);
        if (guardSr)
            m_dsp.unlock(DspSR);
    }

    bool BlockEmitter::cached(uint32_t p) const
    {
        const PoolReg r = toPoolReg(p);
        return m_dsp.isInUse(r) && !m_dsp.isSpilled(r);
    }

    GpW BlockEmitter::wordOf(uint32_t p)
    {
        if (cached(p))
            return GpW(m_dsp.get(toPoolReg(p), true, false).id());
        return wordInto(p, tmpW());
    }

    GpW BlockEmitter::wordInto(uint32_t p, const GpW& t)
    {
        const PoolReg r = toPoolReg(p);
        if (cached(p))
            return GpW(m_dsp.get(r, true, false).id());
        if (m_dsp.isSpilled(r))
            m_dsp.get(GpX(t.id()), r, true, false);
        else
            as.ldr(t, ptr(x20, pregOffset(p)));
        return t;
    }

    void BlockEmitter::storeWritten(const JitDspRegPool::State& pool)
    {
        for (uint32_t i = 0; i < DspCount; ++i)
        {
            const PoolReg r = PoolReg(i);
            // (a shadow still locked holds a parallel instruction's result
            // that is not the accumulator's yet)
            if (!flagTest(pool.written, r) || JitDspRegPool::isHalf(r) || (JitDspRegPool::isShadow(r) && flagTest(pool.locked, r)))
                continue;
            const int32_t o = JitDspRegPool::fieldOffset(r);
            const bool wide = JitDspRegPool::is64(r);
            if (pool.hostRegs.isUsed(r))
            {
                const GpX h = pool.hostRegs.usedMap[i];
                if (wide)
                    as.str(h, ptr(x20, o));
                else
                    as.str(GpW(h.id()), ptr(x20, o));
            }
            else if (pool.spillRegs.isUsed(r))
            {
                const VecV v = pool.spillRegs.usedMap[i].reg;
                if (wide)
                    as.movq(ptr(x20, o), v);
                else
                    as.movd(ptr(x20, o), v);
            }
        }
        // the written halves of X and Y (never spilled) into their 64-bit
        // fields, after a written whole
        for (const PoolReg lo : {DspX0, DspY0})
        {
            const PoolReg hi = PoolReg(lo + 1);
            const bool lw = flagTest(pool.written, lo) && pool.hostRegs.isUsed(lo);
            const bool hw = flagTest(pool.written, hi) && pool.hostRegs.isUsed(hi);
            if (!lw && !hw)
                continue;
            const int32_t o = JitDspRegPool::fieldOffset(lo);
            const RegScratch t(*this);
            as.ldr(x0, ptr(x20, o));
            if (lw)
                as.bfi(x0, pool.hostRegs.usedMap[lo], 0, 24);
            if (hw)
                as.bfi(x0, pool.hostRegs.usedMap[hi], 24, 24);
            as.str(x0, ptr(x20, o));
        }
    }

    GpW BlockEmitter::pooledOf(const JitDspRegPool::State& s, PoolReg r, const GpW& scratch)
    {
        // (a spilled register's move is kept in s only where it was written)
        if (s.hostRegs.isUsed(r))
            return GpW(s.hostRegs.usedMap[r].id());
        if (s.spillRegs.isUsed(r) && flagTest(s.written, r))
            as.movd(scratch, s.spillRegs.usedMap[r].reg);
        else
            as.ldr(scratch, ptr(x20, JitDspRegPool::fieldOffset(r)));
        return scratch;
    }

    GpW BlockEmitter::srOf(const JitDspRegPool::State& s, const GpW& scratch)
    {
        if (s.hostRegs.isUsed(DspSR))
            return GpW(s.hostRegs.usedMap[DspSR].id());
        if (s.spillRegs.isUsed(DspSR))
            as.movd(scratch, s.spillRegs.usedMap[DspSR].reg);
        else
            as.ldr(scratch, ptr(x20, off(&DspRegs::sr)));
        return scratch;
    }

    void BlockEmitter::writeBack()
    {
        materialize();
        flushNote();
        m_dsp.debugStoreAll();
        m_dsp.clearWrittenAll();
    }

    void BlockEmitter::leaveIfServiceDue(uint32_t next)
    {
        const Label cold = as.newLabel();
        branchIfServiceDue(cold, m_pendingInstructions, m_pendingCycles);
        {
            const RegGP t(*this);
            mov64(t, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
            as.ldrb(t.w(), ptr(t.get()));
            as.cbnz(t.w(), cold);
        }
        exitFromCold(cold, next);
    }

    void BlockEmitter::exitFromCold(const Label& cold, uint32_t next)
    {
        const CallState state = exitState();
        m_cold.push_back([this, cold, state, next] {
            as.bind(cold);
            stubFlush(state);
            storePc(next);
            as.jmp(m_exit);
        });
    }

    void BlockEmitter::leaveIfFlagged(uint32_t next)
    {
        const Label cold = as.newLabel();
        const Label back = as.newLabel();
        {
            const RegGP t(*this);
            as.ldr(t.w(), ptr(sp, LeaveOffset));
            as.cbnz(t.w(), cold);
        }
        as.bind(back);
        const CallState state = exitState();
        // (the way back is at an instruction's end, where no temporary
        // holds a value)
        m_cold.push_back([this, cold, back, state, next] {
            const Label leave = as.newLabel();
            as.bind(cold);
            as.str(wzr, ptr(sp, LeaveOffset));
            branchIfServiceDue(leave, state.pi, state.pcyc);
            {
                const RegGP t(*this);
                mov64(t, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
                as.ldrb(t.w(), ptr(t.get()));
                as.cbz(t.w(), back);
            }
            as.bind(leave);
            stubFlush(state);
            storePc(next);
            as.jmp(m_exit);
        });
    }

    uint32_t BlockEmitter::liveTemps() const
    {
        uint32_t live = 0;
        for (const GpX& r : g_regGPTemps)
            if (m_temps.isInUse(r))
                live |= 1u << r.id();
        return live;
    }

    namespace
    {
        // What a call out of the middle of an instruction must keep of
        // the general registers: the temporaries in use, and the pool's
        // registers holding a value that the callee may change.
        std::vector<GpX> callSaves(const BlockEmitter::CallSave& s)
        {
            std::vector<GpX> regs;
            for (const GpX& r : g_regGPTemps)
                if (s.liveTemps & (1u << r.id()))
                    regs.push_back(r);
            for (const GpX& r : g_dspPoolGps)
                if (!JitStackHelper::isNonVolatile(r) &&
                    std::any_of(s.dsp.hostRegs.usedMap.begin(), s.dsp.hostRegs.usedMap.end(),
                                [&](const GpX& h) { return h.isGp() && h.id() == r.id(); }))
                    regs.push_back(r);
            return regs;
        }
    }

    void BlockEmitter::saveForCall(const CallSave& s)
    {
        for (const GpX& r : callSaves(s))
            m_stack.push(r);
        for (const VecV& v : flagSaves(s.lz))
            m_stack.push(v);
        for (const VecV& v : spillsToKeep(s.dsp))
            m_stack.push(v);
        if (s.vectorTemp)
            m_stack.push(regXMMTempA);
        ++m_callSaved;
        storeWritten(s.dsp);
        flushFlags(s.dsp, s.note, s.lz, false);
        addCounters(s.pi, s.pcyc);
    }

    void BlockEmitter::restoreAfterCall(const CallSave& s)
    {
        addCounter(off(&DspRegs::instructions), s.pi, true);
        addCounter(off(&DspRegs::cycles), s.pcyc, true);
        --m_callSaved;
        if (s.vectorTemp)
            m_stack.pop(regXMMTempA);
        const std::vector<VecV> spills = spillsToKeep(s.dsp);
        for (auto it = spills.rbegin(); it != spills.rend(); ++it)
            m_stack.pop(*it);
        const std::vector<VecV> flags = flagSaves(s.lz);
        for (auto it = flags.rbegin(); it != flags.rend(); ++it)
            m_stack.pop(*it);
        const std::vector<GpX> regs = callSaves(s);
        for (auto it = regs.rbegin(); it != regs.rend(); ++it)
            m_stack.pop(*it);
    }

    namespace
    {
        // Where the newest push of r sits above sp, or -1.
        int32_t slotOf(const JitStackHelper& stack, uint32_t id)
        {
            const auto& pushed = stack.pushedRegs();
            for (auto it = pushed.rbegin(); it != pushed.rend(); ++it)
                if (it->reg.isGp() && it->reg.id() == id)
                    return int32_t(stack.pushedBytes() - it->offset);
            return -1;
        }
    }

    void BlockEmitter::savedValues(const std::vector<GpW>& targets, const std::vector<GpW>& sources)
    {
        // the registers as they are first (their moves read what the slots'
        // loads overwrite), then the slots
        std::vector<GpW> moveTo, moveFrom;
        for (size_t i = 0; i < targets.size(); ++i)
        {
            if (slotOf(m_stack, sources[i].id()) >= 0)
                continue;
            const bool temp = std::any_of(m_temps.registers().begin(), m_temps.registers().end(),
                                          [&](const arm::Reg& r) { return r.id() == sources[i].id(); });
            if (sources[i].id() == 0 || temp)
            {
                fail("a value kept across a call's saves was not saved");
                return;
            }
            moveTo.push_back(targets[i]);
            moveFrom.push_back(sources[i]);
        }
        // (a cycle opened through x0, which the call's arguments set last)
        const bool moved = assignFuncArgs<GpW>(
            moveTo, moveFrom,
            [&](uint32_t, const GpW& t, const GpW& f) {
                if (t.id() != f.id())
                    as.mov(t, f);
            },
            [&](const GpW& f) { as.mov(w0, f); }, [&](uint32_t, const GpW& t) { as.mov(t, w0); });
        if (!moved)
        {
            fail("the values kept across a call's saves go round in a cycle");
            return;
        }
        for (size_t i = 0; i < targets.size(); ++i)
        {
            const int32_t slot = slotOf(m_stack, sources[i].id());
            if (slot >= 0)
                as.ldr(targets[i], ptr(sp, slot));
        }
    }

    void BlockEmitter::intoSaved(const GpW& r, const GpW& v)
    {
        const int32_t slot = slotOf(m_stack, r.id());
        if (slot < 0)
        {
            if (r.id() != v.id())
                as.mov(r, v);
            return;
        }
        // (the register's upper half cleared, as a 32-bit move would; a pair
        // of words reaches 252 bytes above sp, a single word further, so a
        // slot above that of a call with many saves takes two stores rather
        // than failing the block for a displacement out of reach)
        if (slot <= 252)
            as.stp(v, wzr, ptr(sp, slot));
        else
        {
            as.str(v, ptr(sp, slot));
            as.str(wzr, ptr(sp, slot + 4));
        }
    }

    void BlockEmitter::spill()
    {
        materialize();
        flushNote();
        // (what an instruction still holds is given up too: nothing is
        // cached after this; a pool temporary would lose its register)
        if (m_dsp.tempsHeld())
            fail("a pool temporary is held where everything is written back");
        m_instrLocks = 0;
        m_dsp.unlockAll();
        m_dsp.releaseAll();
        forgetPool();
    }

    void BlockEmitter::emitFlagsInto(const LazyFlags& lz, const GpX& s1, const GpX& s2, const std::function<GpW()>& srReg)
    {
        const GpW w1(s1.id()), w2(s2.id());
        emitFlagBits(lz, s1, s2, -1);
        // SR's bits the flags leave into s2, a run of cleared bits at a
        // time (each run's complement an immediate), then the flags added
        // (the first run's AND reads SR where it is)
        const GpW sr = srReg();
        GpW kept = sr;
        for (uint32_t bit = 0; bit < 32;)
        {
            if (!(lz.clear & (1u << bit)))
            {
                ++bit;
                continue;
            }
            uint32_t run = 0;
            while (bit + run < 32 && (lz.clear & (1u << (bit + run))))
                ++run;
            const uint32_t bits = run == 32 ? 0xFFFFFFFFu : ((1u << run) - 1) << bit;
            if (bits == 0xFFFFFFFFu)
                as.mov(w2, wzr);
            else
                as.and_(w2, kept, ~bits);
            kept = w2;
            bit += run;
        }
        as.orr(w1, w1, kept);
    }

    void BlockEmitter::emitFlags(const LazyFlags& lz, const GpW& sr, const GpX& s1, const GpX& s2, int scalingMode)
    {
        const GpW w1(s1.id()), w2(s2.id());
        emitFlagBits(lz, s1, s2, scalingMode);
        if (a64::Utils::isLogicalImm(~lz.clear, 32))
            as.and_(sr, ~lz.clear);
        else
        {
            mov32(w2, lz.clear);
            as.bic(sr, sr, w2);
        }
        as.or_(sr, w1);
    }

    void BlockEmitter::emitFlagBits(const LazyFlags& lz, const GpX& s1, const GpX& s2, int scalingMode)
    {
        const GpW w1(s1.id()), w2(s2.id());
        // N, U and E from the top bits by the table of the block's scaling mode
        const uint32_t scaling = scalingMode < 0 ? scalingOf(m_regs) : uint32_t(scalingMode);
        // a 24-bit logic result (its word as it is, moved to the top here)
        // leaves U and E as they were
        constexpr uint32_t ueBits = (1u << SR_U) | (1u << SR_E);
        const bool word = (lz.clear & ueBits) != ueBits;
        as.fmov(s1, regFlagResult.d());
        if (word)
            as.lsl(s1, s1, 40);
        // (Z from the host flags, which nothing below changes before cset)
        as.cmp(s1, 0);
        if (scaling == 1 || scaling == 2)
        {
            as.lsr(s1, s1, 53);
            mov64(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueScaled.v[scaling - 1][0])));
        }
        else
        {
            as.lsr(s1, s1, 54);
            mov64(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueNoScaling.v[0])));
        }
        as.ldrb(w1, ptr(s2, s1));
        as.cset(w2, CC::kEQ);
        as.orr(w1, w1, w2, arm::lsl(SR_Z));
        if (word)
            as.and_(w1, lz.clear & ~ueBits);
        if (lz.c)
        {
            as.fmov(w2, regFlagC.s());
            as.or_(w1, w2);
        }
        if (lz.v)
        {
            as.fmov(w2, regFlagV.s());
            as.orr(w1, w1, w2, arm::lsl(SR_V));
            as.orr(w1, w1, w2, arm::lsl(SR_L));
        }
    }

    void BlockEmitter::storeNote(const FlagNote& n, const GpW& scratch)
    {
        switch (n.where)
        {
        case FlagNote::Pending:
            // (a result with N, U and E pending is an accumulator's, in
            // its register-file form)
            as.str(regFlagResult.d(), ptr(x20, off(&DspRegs::lastAluResult)));
            mov32(scratch, NoteBits);
            as.str(scratch, ptr(x20, off(&DspRegs::ccrDirty)));
            break;
        case FlagNote::Empty: as.str(wzr, ptr(x20, off(&DspRegs::ccrDirty))); break;
        case FlagNote::File:
            if (n.drop)
            {
                as.ldr(scratch, ptr(x20, off(&DspRegs::ccrDirty)));
                for (uint32_t bit = 1; bit <= n.drop; bit <<= 1)
                    if (n.drop & bit)
                        as.and_(scratch, scratch, ~bit);
                as.str(scratch, ptr(x20, off(&DspRegs::ccrDirty)));
            }
            break;
        }
    }

    void BlockEmitter::flushNote()
    {
        const RegScratch t(*this);
        storeNote(m_note, w0);
        m_note = FlagNote();
    }

    void BlockEmitter::rescaleNote(const GpW& oldSr)
    {
        // where S1 and S0 changed and the register file notes flags
        // unread: those worked out again from its result under the new
        // mode (by the table of that mode, none for S1 and S0 both set)
        const RegGP mReg(*this), s1Reg(*this), s2Reg(*this);
        const GpW m = mReg.w();
        const GpX s1 = s1Reg, s2 = s2Reg;
        const GpW w1(s1.id()), w2(s2.id());
        const GpW sr = regW(P_SR);
        const Label done = as.newLabel(), down = as.newLabel(), up = as.newLabel(), look = as.newLabel();
        as.eor(m, oldSr, sr);
        as.tst(m, (1u << SR_S0) | (1u << SR_S1));
        as.b_eq(done);
        as.ldr(m, ptr(x20, off(&DspRegs::ccrDirty)));
        as.ands(m, m, NoteBits);
        as.b_eq(done);
        as.ldr(s1, ptr(x20, off(&DspRegs::lastAluResult)));
        as.ubfx(w2, sr, SR_S0, 2);
        as.cmp(w2, 1);
        as.b_eq(down);
        as.cmp(w2, 2);
        as.b_eq(up);
        as.lsr(s1, s1, 54);
        mov64(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueNoScaling.v[0])));
        as.b(look);
        as.bind(down);
        as.lsr(s1, s1, 53);
        mov64(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueScaled.v[0][0])));
        as.b(look);
        as.bind(up);
        as.lsr(s1, s1, 53);
        mov64(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueScaled.v[1][0])));
        as.bind(look);
        as.ldrb(w1, ptr(s2, s1));
        as.and_(w1, w1, m);
        as.bic(sr, sr, m);
        as.orr(sr, sr, w1);
        as.bind(done);
        written(P_SR);
    }

    void BlockEmitter::materialize(int scalingMode)
    {
        if (!m_lazy.pending)
            return;
        if (m_note.where == FlagNote::Pending)
            flushNote();
        // (the scratch and one temporary: this may come inside an
        // instruction that holds others)
        const GpW sr = regW(P_SR);
        const RegScratch s1(*this);
        const RegGP s2(*this);
        emitFlags(m_lazy, sr, s1.get(), s2, scalingMode);
        written(P_SR);
        m_lazy.pending = false;
    }

    void BlockEmitter::beginFlags(uint32_t clear)
    {
        // the note taken over only in part: stored while the flags' register
        // holds its result
        if (noteKeepsPending(clear))
            flushNote();
        noteTakes(clear);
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
            const RegScratch v(*this);
            as.fmov(w0, regFlagV.s());
            as.orr(sr, sr, w0, arm::lsl(SR_L));
            written(P_SR);
        }
        m_lazy.pending = false;
    }

    void BlockEmitter::flushFlags(const JitDspRegPool::State& pool, const FlagNote& note, const LazyFlags& lz, bool leaving)
    {
        {
            const RegScratch t(*this);
            storeNote(note, w0);
        }
        if (!lz.pending)
            return;
        // (SR's host register is left as it is: the flags stay pending
        // where the code goes on. The scratch and one temporary, as this
        // comes before calls out of instructions that hold others)
        (void)leaving;
        const RegScratch s1(*this);
        if (TempCount - tmpsLeft() >= MostHeld)
        {
            // the instruction holds four already: before a call, whose
            // saves have pushed them, one is borrowed and loaded back from
            // its slot
            for (const arm::Reg& r : m_temps.registers())
            {
                const int32_t slot = slotOf(m_stack, r.id());
                if (slot < 0 || m_stack.isUsedFuncArg(GpX(r.id())))
                    continue;
                const GpX s2(r.id());
                emitFlagsInto(lz, s1.get(), s2, [&] { return srOf(pool, GpW(s2.id())); });
                as.str(GpW(s1.get().id()), ptr(x20, off(&DspRegs::sr)));
                as.ldr(s2, ptr(sp, slot));
                return;
            }
        }
        const RegGP s2(*this);
        emitFlagsInto(lz, s1.get(), s2, [&] { return srOf(pool, s2.w()); });
        as.str(GpW(s1.get().id()), ptr(x20, off(&DspRegs::sr)));
    }

    void BlockEmitter::stubFlush(const CallState& state)
    {
        addCounters(state.pi, state.pcyc);
        const LazyFlags& lz = state.lz;
        storeWritten(state.dsp);
        flushFlags(state.dsp, state.note, lz, true);
    }

    void BlockEmitter::srWritten(const GpW& v)
    {
        srWrittenInBlock = true;
        forgetSr();
        as.mov(regW(P_SR), v);
        written(P_SR);
    }

    GpX BlockEmitter::tmp()
    {
        // (run out: the block is written again, all interpreted, rather than
        // the compiler failing)
        if (m_temps.empty())
        {
            fail("no temporary register left");
            return standIn();
        }
        const arm::Reg r = m_temps.get(nullptr, false);
        m_tmpTaken.push_back(r);
        noteTempsHeld();
        return GpX(r.id());
    }

    void BlockEmitter::branchIfUnitsDue(const Label& due, const GpX& s)
    {
        static_assert(sizeof(ProcessingMode) == 4);
        const Label looked = as.newLabel();
        const RegGP aReg(*this);
        const GpX a = aReg;
        const GpW sw(s.id());
        // in a fast interrupt the units wait for its end; at an instruction
        // looked at already they stay as that look left them
        mov64(a, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
        as.ldr(sw, ptr(a));
        as.cmp(sw, uint32_t(ProcessingMode::FastInterrupt));
        as.jz(looked);
        mov64(a, uint64_t(reinterpret_cast<uintptr_t>(watch.servedAt)));
        as.ldr(s, ptr(a));
        as.ldr(a, ptr(x20, off(&DspRegs::instructions)));
        as.cmp(a, s);
        as.jz(looked);
        mov64(a, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
        as.ldr(s, ptr(a));
        as.ldr(a, ptr(x20, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
        as.cmp(a, s);
        as.b_hs(due);
        as.ldr(s, ptr(x20, off(&DspRegs::instructions)));
        mov64(a, uint64_t(reinterpret_cast<uintptr_t>(watch.servedAt)));
        as.str(s, ptr(a));
        as.bind(looked);
    }

    void BlockEmitter::cmp32(const GpW& r, uint32_t v)
    {
        if (v < 4096 || ((v & 0xFFF) == 0 && v < 0x1000000))
        {
            as.cmp(r, v);
            return;
        }
        if (!m_scratchClaimed && !m_stack.isUsedFuncArg(x0) && r.id() != 0)
        {
            const RegScratch t(*this);
            mov32(w0, v);
            as.cmp(r, w0);
            return;
        }
        const RegGP t(*this);
        mov32(t.w(), v);
        as.cmp(r, t.w());
    }

    void BlockEmitter::clearBits(const GpW& r, uint32_t mask)
    {
        if (a64::Utils::isLogicalImm(~mask, 32))
            as.and_(r, ~mask);
        else
        {
            const RegGP t(*this);
            mov32(t.w(), mask);
            as.bic(r, r, t.w());
        }
    }

    Label BlockEmitter::sideExit(uint32_t pc, uint32_t next, bool discard)
    {
        const Label l = as.newLabel();
        const CallState state = exitState();
        m_cold.push_back([this, l, state, pc, next, discard] {
            as.bind(l);
            stubFlush(state);
            if (discard)
            {
                const FuncArg a0(*this, 0), a1(*this, 1);
                as.mov(x0, x19);
                mov32(w1, blockStart);
                callHelper(m_discard);
            }
            storePc(pc);
            {
                const FuncArg a0(*this, 0), a1(*this, 1);
                as.mov(x0, x19);
                mov32(w1, next);
                callHelper(m_helper);
            }
            as.jmp(m_exit);
        });
        return l;
    }

    void BlockEmitter::loopEndGuard(uint32_t opPc, uint32_t len)
    {
        const uint32_t next = (opPc + len) & 0xFFFFFF;
        const Label cold = as.newLabel();
        const Label back = as.newLabel();
        as.tbnz(regW(P_SR), uint32_t(SR_LF), cold);
        as.bind(back);
        const CallState state = exitState();
        // (the way back is at an instruction's end, where no temporary
        // holds a value)
        m_cold.push_back([this, cold, back, state, opPc, len, next] {
            as.bind(cold);
            {
                // (LA as the block holds it here: the pool may have it written)
                const RegGP endReg(*this), nextReg(*this);
                const GpW end = endReg.w();
                const GpW la = pooledOf(state.dsp, DspLA, end);
                if (la.id() != end.id())
                    as.mov(end, la);
                as.inc(end);
                as.and_(end, 0xFFFFFF);
                mov32(nextReg.w(), next);
                as.cmp(end, nextReg.w());
                as.jnz(back);
            }
            stubFlush(state);
            storePc(next);
            loopAgainOrEnd(opPc, len);
        });
    }

    void BlockEmitter::loopAgainOrEnd(uint32_t opPc, uint32_t len)
    {
        const Label again = as.newLabel();
        const Label last = as.newLabel();
        {
            const RegGP srReg(*this), lcReg(*this), pcReg(*this);
            const GpW sr = srReg.w(), lc = lcReg.w(), pc = pcReg.w();
            as.ldr(sr, ptr(x20, off(&DspRegs::sr)));
            as.tbnz(sr, uint32_t(SR_FV), again);
            dspRegs.loadLC(lc);
            as.cmp(lc, 1);
            as.b_ls(last);
            as.dec(lc);
            dspRegs.storeLC(lc);
            // the loop's start from SSH of the top stack entry (SR's and
            // LC's registers the entry's index and base)
            auto loopStartToPc = [&] {
                dspRegs.getSS(pcReg, srReg, lcReg);
                as.ubfx(pcReg.get(), pcReg.get(), 24, 24);
                as.str(pc, ptr(x20, off(&DspRegs::pc)));
            };
            if (loopExitPeriod)
            {
                // a count that is a multiple of the period leaves the block
                {
                    const RegGP period(*this);
                    mov32(period.w(), loopExitPeriod - 1);
                    as.tst(lc, period.w());
                }
                as.jnz(again);
                loopStartToPc();
                as.jmp(m_exit);
            }
            as.bind(again);
            loopStartToPc();
            if (srWrittenInBlock)
                as.jmp(m_exit);
            else
            {
                {
                    const RegGP start(*this);
                    mov32(start.w(), blockStart);
                    as.cmp(pc, start.w());
                }
                as.jnz(m_exit);
            }
        }
        if (!srWrittenInBlock)
        {
            branchIfServiceDue(m_exit);
            branchIfUnitsStepped(m_exit);
            goRound();
        }
        as.bind(last);
        loopEndCall(opPc, len);
    }

    void BlockEmitter::branchIfServiceDue(const Label& due, uint64_t pendingInstructions, uint64_t pendingCycles)
    {
        static_assert(sizeof(ProcessingMode) == 4 && int(ProcessingMode::Default) == 0);
        // in a long interrupt, waiting interrupts wait for RTI: only the
        // units' target counts there
        const Label interrupts = as.newLabel();
        const Label units = as.newLabel();
        const RegGP addrReg(*this), aReg(*this), bReg(*this);
        const GpX addr = addrReg, a = aReg, b = bReg;
        const GpW aw(a.id());
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
        as.ldr(aw, ptr(addr));
        as.cbz(aw, interrupts);
        as.cmp(aw, uint32_t(ProcessingMode::LongInterrupt));
        as.jnz(due);
        as.jmp(units);
        as.bind(interrupts);
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(watch.pendingWrite)));
        as.ldr(a, ptr(addr));
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(watch.pendingRead)));
        as.ldr(b, ptr(addr));
        as.cmp(a, b);
        as.jnz(due);
        as.bind(units);
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
        as.ldr(a, ptr(addr));
        // the count the units' target is in
        const uint64_t pending = watch.cycles ? pendingCycles : pendingInstructions;
        as.ldr(b, ptr(x20, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
        if (pending)
        {
            // those generated but not yet in the counter
            mov32(GpW(addr.id()), uint32_t(pending));
            as.add(b, addr);
        }
        as.cmp(b, a);
        as.b_hs(due);
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(watch.terminated)));
        as.ldrb(aw, ptr(addr));
        as.cbnz(aw, due);
    }

    void BlockEmitter::branchIfUnitsStepped(const Label& due)
    {
        // (their target has moved on: the test for a service finds none,
        // though the pass took one; the block returns)
        if (!peripheralAccess || !unitsStepped)
            return;
        const Label none = as.newLabel();
        const RegGP addr(*this), flag(*this);
        mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(unitsStepped)));
        as.ldrb(flag.w(), ptr(addr.get()));
        as.cbz(flag.w(), none);
        as.strb(wzr, ptr(addr.get()));
        as.jmp(due);
        as.bind(none);
    }

    void BlockEmitter::loopEndCall(uint32_t opPc, uint32_t len)
    {
        {
            const FuncArg a0(*this, 0), a1(*this, 1), a2(*this, 2), a3(*this, 3);
            as.mov(x0, x19);
            mov32(w1, opPc);
            mov32(w2, len);
            mov32(w3, blockStart);
            callHelper(m_loopEnd);
        }
        as.cbz(w0, m_exit);
        if (loopExitPeriod)
        {
            // an enclosing loop went round to the block's start
            const Label round = as.newLabel();
            const RegGP aReg(*this), bReg(*this);
            const GpW a = aReg.w(), b = bReg.w();
            as.ldr(a, ptr(x20, off(&DspRegs::sr)));
            as.tbnz(a, uint32_t(SR_FV), round);
            dspRegs.loadLC(a);
            mov32(b, loopExitPeriod - 1);
            as.tst(a, b);
            as.jz(m_exit);
            as.bind(round);
        }
        goRound();
    }

    void BlockEmitter::loopEndAtExit(uint32_t opPc, uint32_t len, bool mayReturnHere)
    {
        const Label call = as.newLabel();
        const Label noLoopEnd = as.newLabel();
        const Label done = as.newLabel();
        {
            const RegGP aReg(*this), bReg(*this);
            const GpW a = aReg.w(), b = bReg.w();
            as.ldr(a, ptr(x20, off(&DspRegs::sr)));
            as.tbz(a, uint32_t(SR_LF), noLoopEnd);
            dspRegs.loadLA(a);
            as.inc(a);
            as.and_(a, 0xFFFFFF);
            as.ldr(b, ptr(x20, off(&DspRegs::pc)));
            as.cmp(a, b);
            as.jz(call);
        }
        as.bind(noLoopEnd);
        if (!mayReturnHere)
            as.jmp(done);
        else
        {
            {
                const RegGP aReg(*this), bReg(*this);
                const GpW a = aReg.w(), b = bReg.w();
                as.ldr(a, ptr(x20, off(&DspRegs::pc)));
                mov32(b, blockStart);
                as.cmp(a, b);
            }
            as.jnz(done);
            branchIfServiceDue(done);
            branchIfUnitsStepped(done);
            goRound();
        }
        as.bind(call);
        loopEndCall(opPc, len);
        as.bind(done);
    }

    void BlockEmitter::pushReturn(uint32_t ret)
    {
        const RegGP ssh(*this), ssl(*this);
        mov32(ssh.w(), ret);
        as.ldr(ssl.w(), ptr(x20, off(&DspRegs::sr)));
        push(ssh.w(), ssl.w());
    }

    void BlockEmitter::push(const GpW& ssh, const GpW& ssl)
    {
        // the entry made first, so that ssh takes the new SP and the
        // push holds one temporary of its own
        const GpX entry(ssl.id());
        as.and_(ssl, 0xFFFFFF);
        as.and_(ssh, 0xFFFFFF);
        as.orr(entry, entry, GpX(ssh.id()), arm::lsl(24));
        const RegGP base(*this);
        stepStack(true, ssh, base.w());
        dspRegs.setSS(entry, GpX(ssh.id()), base, true);
    }

    void BlockEmitter::pop()
    {
        const RegGP index(*this), sc(*this);
        stepStack(false, index.w(), sc.w());
    }

    void BlockEmitter::stepStack(bool up, const GpW& sp, const GpW& sc)
    {
        dspRegs.getSP(sp);
        dspRegs.getSC(sc);
        if (up)
        {
            as.inc(sp);
            as.inc(sc);
        }
        else
        {
            as.dec(sp);
            as.dec(sc);
        }
        dspRegs.setSP(sp);
        as.and_(sc, 0x1F);
        dspRegs.setSC(sc);
    }

    void BlockEmitter::topEntry(const GpX& v)
    {
        const RegGP index(*this), base(*this);
        dspRegs.getSS(v, index, base);
    }

    void BlockEmitter::doStart(uint32_t la, bool forever, bool countInReg, uint32_t count, uint32_t next, const GpW& countReg)
    {
        const Label go = as.newLabel();
        const Label done = as.newLabel();
        if (!forever)
        {
            if (countInReg)
                as.and_(countReg, countReg, 0xFFFFFF);
            else
                mov32(countReg, count & 0xFFFFFF);
            if (countInReg || (count & 0xFFFFFF) == 0)
            {
                {
                    // a count of 0: 65,536 passes in the sixteen-bit mode, else none
                    const SkipLabel<BlockEmitter> none(*this);
                    as.cbnz(countReg, go);
                    const int sc = modeBit(SR_SC);
                    if (sc < 0)
                    {
                        const RegScratch t(*this);
                        as.ldr(w0, ptr(x20, off(&DspRegs::sr)));
                        as.tbz(w0, uint32_t(SR_SC), none);
                    }
                    if (sc != 0)
                    {
                        mov32(countReg, 65536);
                        as.jmp(go);
                    }
                }
                storePc((la + 1) & 0xFFFFFF);
                as.jmp(done);
            }
        }
        as.bind(go);
        {
            const RegGP ssh(*this), ssl(*this);
            dspRegs.loadLA(ssh.w());
            dspRegs.loadLC(ssl.w());
            push(ssh.w(), ssl.w());
            mov32(ssh.w(), la);
            dspRegs.storeLA(ssh.w());
            if (!forever)
                dspRegs.storeLC(countReg);
            mov32(ssh.w(), next);
            as.ldr(ssl.w(), ptr(x20, off(&DspRegs::sr)));
            push(ssh.w(), ssl.w());
        }
        // SR pushed: the flags count as read (a skipped loop pushes nothing)
        as.str(wzr, ptr(x20, off(&DspRegs::ccrDirty)));
        {
            const RegGP srReg(*this);
            const GpW sr = srReg.w();
            as.ldr(sr, ptr(x20, off(&DspRegs::sr)));
            as.or_(sr, 1u << SR_LF);
            if (forever)
                as.or_(sr, 1u << SR_FV);
            else
                as.and_(sr, ~(1u << SR_FV));
            as.str(sr, ptr(x20, off(&DspRegs::sr)));
        }
        storePc(next);
        as.bind(done);
    }

    void BlockEmitter::doEnd()
    {
        // (the top entry read with `other` as its index: three temporaries
        // at most, none held across a pop)
        {
            const RegGP entryReg(*this), otherReg(*this);
            const GpX entry = entryReg, other = otherReg;
            const GpW e(entry.id()), o(other.id());
            // LF and FV from the saved SR
            {
                const RegGP base(*this);
                dspRegs.getSS(entry, other, base);
            }
            mov32(o, (1u << SR_LF) | (1u << SR_FV));
            as.and_(e, o);
            const RegGP srReg(*this);
            const GpW sr = srReg.w();
            as.ldr(sr, ptr(x20, off(&DspRegs::sr)));
            as.bic(sr, sr, o);
            as.or_(sr, e);
            as.str(sr, ptr(x20, off(&DspRegs::sr)));
        }
        pop();
        {
            // LA and LC from the entry below
            const RegGP entryReg(*this), otherReg(*this);
            const GpX entry = entryReg, other = otherReg;
            const GpW e(entry.id()), o(other.id());
            {
                const RegGP base(*this);
                dspRegs.getSS(entry, other, base);
            }
            as.ubfx(other, entry, 24, 24);
            dspRegs.storeLA(o);
            as.and_(e, 0xFFFFFF);
            dspRegs.storeLC(e);
        }
        pop();
    }

    void BlockEmitter::popReturn()
    {
        {
            const RegGP entryReg(*this);
            const GpX entry = entryReg;
            topEntry(entry);
            as.ubfx(entry, entry, 24, 24);
            as.str(GpW(entry.id()), ptr(x20, off(&DspRegs::pc)));
        }
        pop();
    }

    void BlockEmitter::callWait(uint32_t pc)
    {
        const FuncArg a0(*this, 0), a1(*this, 1);
        as.mov(x0, x19);
        mov32(w1, pc);
        callHelper(m_wait);
    }

    void BlockEmitter::callLongInterrupt(uint32_t ret, bool ifFast)
    {
        {
            const FuncArg a0(*this, 0), a1(*this, 1);
            as.mov(x0, x19);
            mov32(w1, ifFast ? 1 : 0);
            callHelper(m_longInterrupt);
        }
        if (!ifFast)
            return;
        const Label entered = as.newLabel();
        as.cbnz(w0, entered);
        pushReturn(ret);
        as.bind(entered);
    }

    void BlockEmitter::popReturnFromInterrupt()
    {
        {
            const RegGP addrReg(*this), valueReg(*this);
            const GpX addr = addrReg, value = valueReg;
            mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
            mov32(GpW(value.id()), uint32_t(ProcessingMode::DefaultPreventInterrupt));
            as.str(GpW(value.id()), ptr(addr));
            // the run loop's hook has work again: the mode's step back to the default
            mov64(addr, uint64_t(reinterpret_cast<uintptr_t>(watch.stepFunc)));
            mov64(value, uint64_t(reinterpret_cast<uintptr_t>(watch.serviceStep)));
            as.str(value, ptr(addr));
        }
        {
            const RegGP entryReg(*this), srReg(*this);
            const GpX entry = entryReg;
            topEntry(entry);
            as.and_(srReg.w(), GpW(entry.id()), 0xFFFFFF);
            as.str(srReg.w(), ptr(x20, off(&DspRegs::sr)));
            as.ubfx(entry, entry, 24, 24);
            as.str(GpW(entry.id()), ptr(x20, off(&DspRegs::pc)));
        }
        pop();
    }

    void BlockEmitter::interpreted(uint32_t pc, uint32_t next, bool last, bool pcKnown)
    {
        spill();
        flushCounters();
        if (!pcKnown)
            storePc(pc);
        {
            const FuncArg a0(*this, 0), a1(*this, 1);
            as.mov(x0, x19);
            mov32(w1, next);
            callHelper(m_helper);
        }
        if (!last)
            as.cbz(w0, m_exit);
    }
}

