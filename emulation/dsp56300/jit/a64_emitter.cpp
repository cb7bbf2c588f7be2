// The AArch64 block writer's frame, register pool, condition codes, exits,
// loop ends and system stack.
#include "dsp56300/jit/a64_emitter.h"
#include "dsp56300/jit/jit_dsp_mode.h"
#include "dsp56300/jit/jit_flag_liveness.h"
#include "dsp56300/jit/jit_if.h"
#include "dsp56300/jit/jit_plan.h"

#include <algorithm>

namespace dsp56k::jit::aarch64
{
    void BlockEmitter::prologue()
    {
        // the pool registers' saves go first, when the block is written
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

    void BlockEmitter::findChild()
    {
        const Label plain = as.newLabel();
        const Label check = as.newLabel();
        const Label done = as.newLabel();
        as.ldr(w9, ptr(x20, off(&DspRegs::pc)));
        for (const BlockLink& c : links->child)
        {
            if (!c.func)
                continue;
            const Label other = as.newLabel();
            mov32(w10, c.pc);
            as.cmp(w9, w10);
            as.jnz(other);
            mov64(x17, c.func);
            mov32(w1, c.pc);
            as.jmp(check);
            as.bind(other);
        }
        as.jmp(plain);
        as.bind(check);
        // the chain's mode still, and nothing for the run loop to do
        as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
        mov32(w10, links->srBits);
        as.and_(w9, w9, w10);
        mov32(w10, links->srExpected);
        as.cmp(w9, w10);
        as.jnz(plain);
        branchIfServiceDue(plain);
        for (const bool* flag : {codeChanged, links->modeCheck, links->unitsServed, links->interpreterOnly})
        {
            mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(flag)));
            as.ldrb(w10, ptr(x9));
            as.cbnz(w10, plain);
        }
        // one of the run's blocks
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(links->budget)));
        as.ldr(x10, ptr(x9));
        as.cbz(x10, plain);
        as.sub(x10, x10, 1);
        as.str(x10, ptr(x9));
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(links->count)));
        as.ldr(x10, ptr(x9));
        as.add(x10, x10, 1);
        as.str(x10, ptr(x9));
        // as the run loop's service before a block notes it
        as.ldr(x10, ptr(x20, off(&DspRegs::instructions)));
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.servedAt)));
        as.str(x10, ptr(x9));
        as.mov(x0, x20);
        as.jmp(done);
        as.bind(plain);
        as.mov(x17, 0);
        as.bind(done);
    }

    void BlockEmitter::leaveIfModeChanged()
    {
        // (in line: this may be a path out of line itself; w9 and w10 scratch)
        as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
        mov32(w10, JitDspMode::SrBits);
        as.and_(w9, w9, w10);
        mov32(w10, modeSr);
        as.cmp(w9, w10);
        as.jnz(m_exit);
    }

    void BlockEmitter::goRound()
    {
        if (changesMode || srWrittenInBlock)
            leaveIfModeChanged();
        if (writesProgram)
        {
            // (w9 scratch, as above)
            mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
            as.ldrb(w9, ptr(x9));
            as.cbnz(w9, m_exit);
        }
        as.jmp(m_bodyStart);
    }

    void BlockEmitter::epilogue()
    {
        spill();
        flushCounters();
        as.bind(m_exit);
        const bool linked = links && links->any();
        if (linked)
            findChild();
        as.ldp(x19, x20, ptr(sp, 16));
        as.ldp(x29, x30, ptr_post(sp, FrameSize));
        m_restoreAt = as.cursor();
        if (linked)
        {
            const Label back = as.newLabel();
            as.cbz(x17, back);
            as.br(x17);
            as.bind(back);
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
        // x13, x14 and x15 as bits of a set.
        constexpr uint32_t FlagRegs = 7;
        uint32_t flagRegBit(const Operand& o)
        {
            if (!o.isReg() || !o.as<BaseReg>().isGp() || o.id() < 13 || o.id() > 15)
                return 0;
            return 1u << (o.id() - 13);
        }

        // How an instruction treats x13 to x15: the set it reads and the
        // set it writes (a write of a W register clears the upper half, so
        // every write is whole; one that keeps other bits reads too).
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
                // change x13 to x15 as the ABI allows
                u.kills = FlagRegs;
                return u;
            }
            InstRWInfo info;
            const bool known = InstAPI::queryRWInfo(as.arch(), n.baseInst(), n.operands(), n.opCount(), &info) == kErrorOk;
            for (uint32_t i = 0; i < n.opCount(); ++i)
            {
                const Operand& o = n.op(i);
                if (o.isMem())
                {
                    const auto& m = o.as<a64::Mem>();
                    if (m.hasBaseReg() && m.baseId() >= 13 && m.baseId() <= 15)
                        u.reads |= uint8_t(1u << (m.baseId() - 13));
                    if (m.hasIndexReg() && m.indexId() >= 13 && m.indexId() <= 15)
                        u.reads |= uint8_t(1u << (m.indexId() - 13));
                    continue;
                }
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
            const uint32_t bit = 1u << (f.reg - 13);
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
        as.ldr(x11, ptr(x20, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
        as.ldr(x12, ptr(count));
        as.add(x11, x12);
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
        as.ldr(x10, ptr(x9));
        as.cmp(x11, x10);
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
            mov32(w17, factor);
            as.madd(x0, n, x17, x0);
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
        m_stack.call([&] {
            as.ldr(x16, ptr(fn));
            as.blr(x16);
        });
    }

    void BlockEmitter::liveAtCall(JitStackHelper::LiveAtCall& live)
    {
        // the temporaries held and the pending flags' registers (x13 the
        // result, w14 C, w15 V); the pool's host registers (x21 to x28) a
        // called function keeps itself
        for (uint32_t i = 1; i <= 12; ++i)
            if (m_temps.isInUse(GpX(i)))
                live.gps.push_back(GpX(i));
        if (m_lazy.pending)
        {
            live.gps.push_back(x13);
            if (m_lazy.c)
                live.gps.push_back(x14);
            if (m_lazy.v)
                live.gps.push_back(x15);
        }
        // (spilled values in vector registers the callee may change, unless
        // saveForCall keeps them already; the pool stays as it is, as a
        // loop or a branch's other path expects)
        if (!m_callSaved)
            live.vecs = spillsToKeep(m_dsp.capture());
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
        m_stack.setUsed(x21);
        return x21;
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
        const PoolReg r = toPoolReg(p);
        if (cached(p))
            return GpW(m_dsp.get(r, true, false).id());
        const GpW t = tmpW();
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
        // fields, after a written whole (x9 scratch, as for the note after)
        for (const PoolReg lo : {DspX0, DspY0})
        {
            const PoolReg hi = PoolReg(lo + 1);
            const bool lw = flagTest(pool.written, lo) && pool.hostRegs.isUsed(lo);
            const bool hw = flagTest(pool.written, hi) && pool.hostRegs.isUsed(hi);
            if (!lw && !hw)
                continue;
            const int32_t o = JitDspRegPool::fieldOffset(lo);
            as.ldr(x9, ptr(x20, o));
            if (lw)
                as.bfi(x9, pool.hostRegs.usedMap[lo], 0, 24);
            if (hw)
                as.bfi(x9, pool.hostRegs.usedMap[hi], 24, 24);
            as.str(x9, ptr(x20, o));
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
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
        as.ldrb(w10, ptr(x9));
        as.cbnz(w10, cold);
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
        as.ldr(w16, ptr(sp, LeaveOffset));
        as.cbnz(w16, cold);
        as.bind(back);
        const CallState state = exitState();
        m_cold.push_back([this, cold, back, state, next] {
            const Label leave = as.newLabel();
            as.bind(cold);
            as.str(wzr, ptr(sp, LeaveOffset));
            branchIfServiceDue(leave, state.pi, state.pcyc);
            mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
            as.ldrb(w10, ptr(x9));
            as.cbz(w10, back);
            as.bind(leave);
            stubFlush(state);
            storePc(next);
            as.jmp(m_exit);
        });
    }

    uint32_t BlockEmitter::liveTemps() const
    {
        uint32_t live = 0;
        for (uint32_t i = 1; i <= 12; ++i)
            if (m_temps.isInUse(GpX(i)))
                live |= 1u << i;
        return live;
    }

    namespace
    {
        // What a call out of the middle of an instruction must keep:
        // the temporaries in use and the registers the pending flags are
        // made of (x13 the result, w14 C, w15 V).
        std::vector<GpX> callSaves(const BlockEmitter::CallSave& s)
        {
            std::vector<GpX> regs;
            for (uint32_t i = 0; i <= 12; ++i)
                if (s.liveTemps & (1u << i))
                    regs.push_back(GpX(i));
            if (s.lz.pending)
            {
                regs.push_back(x13);
                if (s.lz.c)
                    regs.push_back(x14);
                if (s.lz.v)
                    regs.push_back(x15);
            }
            return regs;
        }
    }

    void BlockEmitter::saveForCall(const CallSave& s)
    {
        for (const GpX& r : callSaves(s))
            m_stack.push(r);
        for (const VecV& v : spillsToKeep(s.dsp))
            m_stack.push(v);
        ++m_callSaved;
        storeWritten(s.dsp);
        storeNote(s.note, w9);
        if (s.lz.pending)
        {
            as.mov(w11, srOf(s.dsp, w11));
            emitFlags(s.lz, w11, x9, x10);
            as.str(w11, ptr(x20, off(&DspRegs::sr)));
        }
        addCounters(s.pi, s.pcyc);
    }

    void BlockEmitter::restoreAfterCall(const CallSave& s)
    {
        addCounter(off(&DspRegs::instructions), s.pi, true);
        addCounter(off(&DspRegs::cycles), s.pcyc, true);
        --m_callSaved;
        const std::vector<VecV> spills = spillsToKeep(s.dsp);
        for (auto it = spills.rbegin(); it != spills.rend(); ++it)
            m_stack.pop(*it);
        const std::vector<GpX> regs = callSaves(s);
        for (auto it = regs.rbegin(); it != regs.rend(); ++it)
            m_stack.pop(*it);
    }

    void BlockEmitter::spill()
    {
        materialize();
        flushNote();
        // (what an instruction still holds is given up too: nothing is
        // cached after this)
        m_instrLocks = 0;
        m_dsp.unlockAll();
        m_dsp.releaseAll();
        forgetPool();
    }

    void BlockEmitter::emitFlags(const LazyFlags& lz, const GpW& sr, const GpX& s1, const GpX& s2, int scalingMode)
    {
        const GpW w1(s1.id()), w2(s2.id());
        // N, U and E from the top bits by the table of the block's scaling mode
        const uint32_t scaling = scalingMode < 0 ? scalingOf(m_regs) : uint32_t(scalingMode);
        if (scaling == 1 || scaling == 2)
        {
            as.lsr(s1, x13, 53);
            mov64(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueScaled.v[scaling - 1][0])));
        }
        else
        {
            as.lsr(s1, x13, 54);
            mov64(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueNoScaling.v[0])));
        }
        as.ldrb(w1, ptr(s2, s1));
        as.cmp(x13, 0);
        as.cset(w2, CC::kEQ);
        as.orr(w1, w1, w2, arm::lsl(SR_Z));
        // a 24-bit logic result leaves U and E as they were
        constexpr uint32_t ueBits = (1u << SR_U) | (1u << SR_E);
        if ((lz.clear & ueBits) != ueBits)
            as.and_(w1, lz.clear & ~ueBits);
        if (lz.c)
            as.or_(w1, w14);
        if (lz.v)
        {
            as.orr(w1, w1, w15, arm::lsl(SR_V));
            as.orr(w1, w1, w15, arm::lsl(SR_L));
        }
        if (a64::Utils::isLogicalImm(~lz.clear, 32))
            as.and_(sr, ~lz.clear);
        else
        {
            mov32(w2, lz.clear);
            as.bic(sr, sr, w2);
        }
        as.or_(sr, w1);
    }

    void BlockEmitter::storeNote(const FlagNote& n, const GpW& scratch)
    {
        switch (n.where)
        {
        case FlagNote::Pending:
            as.str(x13, ptr(x20, off(&DspRegs::lastAluResult)));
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
        // (x17 is the flags' scratch wherever they are written out)
        storeNote(m_note, w17);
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
        emitFlags(m_lazy, regW(P_SR), x16, x17, scalingMode);
        written(P_SR);
        m_lazy.pending = false;
    }

    void BlockEmitter::beginFlags(uint32_t clear)
    {
        // the note taken over only in part: stored while x13 holds its result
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
            as.orr(sr, sr, w15, arm::lsl(SR_L));
            written(P_SR);
        }
        m_lazy.pending = false;
    }

    void BlockEmitter::stubFlush(const CallState& state)
    {
        addCounters(state.pi, state.pcyc);
        const LazyFlags& lz = state.lz;
        storeWritten(state.dsp);
        storeNote(state.note, w9);
        if (lz.pending)
        {
            const GpW sr = srOf(state.dsp, w11);
            emitFlags(lz, sr, x9, x10);
            as.str(sr, ptr(x20, off(&DspRegs::sr)));
        }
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
            return x17;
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
        // in a fast interrupt the units wait for its end; at an instruction
        // looked at already they stay as that look left them
        mov64(x16, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
        as.ldr(w17, ptr(x16));
        as.cmp(w17, uint32_t(ProcessingMode::FastInterrupt));
        as.jz(looked);
        as.ldr(s, ptr(x20, off(&DspRegs::instructions)));
        mov64(x16, uint64_t(reinterpret_cast<uintptr_t>(watch.servedAt)));
        as.ldr(x17, ptr(x16));
        as.cmp(s, x17);
        as.jz(looked);
        mov64(x16, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
        as.ldr(x17, ptr(x16));
        as.ldr(x16, ptr(x20, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
        as.cmp(x16, x17);
        as.b_hs(due);
        mov64(x16, uint64_t(reinterpret_cast<uintptr_t>(watch.servedAt)));
        as.str(s, ptr(x16));
        as.bind(looked);
    }

    void BlockEmitter::clearBits(const GpW& r, uint32_t mask)
    {
        if (a64::Utils::isLogicalImm(~mask, 32))
            as.and_(r, ~mask);
        else
        {
            const GpW t = tmpW();
            mov32(t, mask);
            as.bic(r, r, t);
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
        m_cold.push_back([this, cold, back, state, opPc, len, next] {
            as.bind(cold);
            // (LA as the block holds it here: the pool may have it written)
            const GpW la = pooledOf(state.dsp, DspLA, w9);
            if (la.id() != w9.id())
                as.mov(w9, la);
            as.inc(w9);
            as.and_(w9, 0xFFFFFF);
            mov32(w10, next);
            as.cmp(w9, w10);
            as.jnz(back);
            stubFlush(state);
            storePc(next);
            loopAgainOrEnd(opPc, len);
        });
    }

    void BlockEmitter::loopAgainOrEnd(uint32_t opPc, uint32_t len)
    {
        const Label again = as.newLabel();
        const Label last = as.newLabel();
        as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
        as.tbnz(w9, uint32_t(SR_FV), again);
        dspRegs.loadLC(w10);
        as.cmp(w10, 1);
        as.b_ls(last);
        as.dec(w10);
        dspRegs.storeLC(w10);
        // the loop's start from SSH of the top stack entry
        auto loopStartToPc = [this] {
            dspRegs.getSS(x11, x9, x10);
            as.ubfx(x11, x11, 24, 24);
            as.str(w11, ptr(x20, off(&DspRegs::pc)));
        };
        if (loopExitPeriod)
        {
            // a count that is a multiple of the period leaves the block
            mov32(w11, loopExitPeriod - 1);
            as.tst(w10, w11);
            as.jnz(again);
            loopStartToPc();
            as.jmp(m_exit);
        }
        as.bind(again);
        loopStartToPc();
        if (srWrittenInBlock)
        {
            as.jmp(m_exit);
        }
        else
        {
            mov32(w12, blockStart);
            as.cmp(w11, w12);
            as.jnz(m_exit);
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
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
        as.ldr(w10, ptr(x9));
        as.cbz(w10, interrupts);
        as.cmp(w10, uint32_t(ProcessingMode::LongInterrupt));
        as.jnz(due);
        as.jmp(units);
        as.bind(interrupts);
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.pendingWrite)));
        as.ldr(x10, ptr(x9));
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.pendingRead)));
        as.ldr(x11, ptr(x9));
        as.cmp(x10, x11);
        as.jnz(due);
        as.bind(units);
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
        as.ldr(x10, ptr(x9));
        // the count the units' target is in
        const uint64_t pending = watch.cycles ? pendingCycles : pendingInstructions;
        as.ldr(x11, ptr(x20, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
        if (pending)
        {
            // those generated but not yet in the counter
            mov32(w12, uint32_t(pending));
            as.add(x11, x12);
        }
        as.cmp(x11, x10);
        as.b_hs(due);
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(watch.terminated)));
        as.ldrb(w10, ptr(x9));
        as.cbnz(w10, due);
    }

    void BlockEmitter::branchIfUnitsStepped(const Label& due)
    {
        // (their target has moved on: the test for a service finds none,
        // though the pass took one; the block returns)
        if (!peripheralAccess || !unitsStepped)
            return;
        const Label none = as.newLabel();
        mov64(x9, uint64_t(reinterpret_cast<uintptr_t>(unitsStepped)));
        as.ldrb(w10, ptr(x9));
        as.cbz(w10, none);
        as.strb(wzr, ptr(x9));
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
            as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
            as.tbnz(w9, uint32_t(SR_FV), round);
            dspRegs.loadLC(w9);
            mov32(w10, loopExitPeriod - 1);
            as.tst(w9, w10);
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
        as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
        as.tbz(w9, uint32_t(SR_LF), noLoopEnd);
        dspRegs.loadLA(w9);
        as.inc(w9);
        as.and_(w9, 0xFFFFFF);
        as.ldr(w10, ptr(x20, off(&DspRegs::pc)));
        as.cmp(w9, w10);
        as.jz(call);
        as.bind(noLoopEnd);
        if (!mayReturnHere)
            as.jmp(done);
        else
        {
            as.ldr(w9, ptr(x20, off(&DspRegs::pc)));
            mov32(w10, blockStart);
            as.cmp(w9, w10);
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
        mov32(w9, ret);
        as.ldr(w10, ptr(x20, off(&DspRegs::sr)));
        push();
    }

    void BlockEmitter::push()
    {
        stepStack(true);
        as.and_(w10, 0xFFFFFF);
        as.and_(w9, 0xFFFFFF);
        as.orr(x10, x10, x9, arm::lsl(24));
        dspRegs.setSS(x10, x11, x12, true);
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

    void BlockEmitter::topEntry()
    {
        dspRegs.getSS(x9, x11, x12);
    }

    void BlockEmitter::doStart(uint32_t la, bool forever, bool countInReg, uint32_t count, uint32_t next)
    {
        const Label go = as.newLabel();
        const Label done = as.newLabel();
        if (!forever)
        {
            if (countInReg)
                as.and_(w16, 0xFFFFFF);
            else
                mov32(w16, count & 0xFFFFFF);
            if (countInReg || (count & 0xFFFFFF) == 0)
            {
                {
                    // a count of 0: 65,536 passes in the sixteen-bit mode, else none
                    const SkipLabel<BlockEmitter> none(*this);
                    as.cbnz(w16, go);
                    const int sc = modeBit(SR_SC);
                    if (sc < 0)
                    {
                        as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
                        as.tbz(w9, uint32_t(SR_SC), none);
                    }
                    if (sc != 0)
                    {
                        mov32(w16, 65536);
                        as.jmp(go);
                    }
                }
                storePc((la + 1) & 0xFFFFFF);
                as.jmp(done);
            }
        }
        as.bind(go);
        dspRegs.loadLA(w9);
        dspRegs.loadLC(w10);
        push();
        mov32(w9, la);
        dspRegs.storeLA(w9);
        if (!forever)
            dspRegs.storeLC(w16);
        mov32(w9, next);
        as.ldr(w10, ptr(x20, off(&DspRegs::sr)));
        push();
        // SR pushed: the flags count as read (a skipped loop pushes nothing)
        as.str(wzr, ptr(x20, off(&DspRegs::ccrDirty)));
        as.ldr(w10, ptr(x20, off(&DspRegs::sr)));
        as.or_(w10, 1u << SR_LF);
        if (forever)
            as.or_(w10, 1u << SR_FV);
        else
            as.and_(w10, ~(1u << SR_FV));
        as.str(w10, ptr(x20, off(&DspRegs::sr)));
        storePc(next);
        as.bind(done);
    }

    void BlockEmitter::doEnd()
    {
        topEntry();
        mov32(w10, (1u << SR_LF) | (1u << SR_FV));
        as.and_(w9, w10);
        as.ldr(w11, ptr(x20, off(&DspRegs::sr)));
        as.bic(w11, w11, w10);
        as.or_(w11, w9);
        as.str(w11, ptr(x20, off(&DspRegs::sr)));
        pop();
        topEntry();
        as.ubfx(x10, x9, 24, 24);
        dspRegs.storeLA(w10);
        as.and_(w9, 0xFFFFFF);
        dspRegs.storeLC(w9);
        pop();
    }

    void BlockEmitter::popReturn()
    {
        topEntry();
        as.ubfx(x9, x9, 24, 24);
        as.str(w9, ptr(x20, off(&DspRegs::pc)));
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
        mov64(x10, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
        mov32(w11, uint32_t(ProcessingMode::DefaultPreventInterrupt));
        as.str(w11, ptr(x10));
        // the run loop's hook has work again: the mode's step back to the default
        mov64(x10, uint64_t(reinterpret_cast<uintptr_t>(watch.stepFunc)));
        mov64(x11, uint64_t(reinterpret_cast<uintptr_t>(watch.serviceStep)));
        as.str(x11, ptr(x10));
        topEntry();
        as.and_(w10, w9, 0xFFFFFF);
        as.str(w10, ptr(x20, off(&DspRegs::sr)));
        as.ubfx(x9, x9, 24, 24);
        as.str(w9, ptr(x20, off(&DspRegs::pc)));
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
