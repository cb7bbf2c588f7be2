// The x86-64 block writer's frame, register pool, condition codes, exits,
// loop ends and system stack.
#include "dsp56300/jit/x64_emitter.h"

#include "dsp56300/jit/jit_func_args.h"

#include <algorithm>
#include <array>
#include "dsp56300/jit/jit_dsp_mode.h"
#include "dsp56300/jit/jit_flag_liveness.h"
#include "dsp56300/jit/jit_if.h"
#include "dsp56300/jit/jit_plan.h"

namespace dsp56k::jit::x64
{
    // The host register behind each pool slot.
    Gp BlockEmitter::slotReg(uint32_t s)
    {
        static constexpr uint32_t ids[HostPoolSlots] = {Gp::kIdBx, 12, 13, 14, 15, 8, 9};
        return gpq(ids[s]);
    }

    namespace
    {
        void loadPreg(Builder& as, const Gp& r, uint32_t p, Memory& mem)
        {
            if (p == P_XBase || p == P_YBase)
                as.mov(r, uint64_t(reinterpret_cast<uintptr_t>(mem.areaBase(p == P_XBase ? MemArea_X : MemArea_Y))));
            else if (preg64(p))
                as.mov(r, qword_ptr(rbp, pregOffset(p)));
            else
                as.mov(r.r32(), dword_ptr(rbp, pregOffset(p)));
        }

        void storePreg(Builder& as, const Gp& r, uint32_t p)
        {
            if (preg64(p))
                as.mov(qword_ptr(rbp, pregOffset(p)), r);
            else
                as.mov(dword_ptr(rbp, pregOffset(p)), r.r32());
        }
    }

    void BlockEmitter::prologue()
    {
        // Entered with rsp 8 below a multiple of 16: six pushes and the
        // frame leave it aligned for calls.
        as.push(rbx);
        as.push(rbp);
        as.push(r12);
        as.push(r13);
        as.push(r14);
        as.push(r15);
        static_assert((6 * 8 + 8 + FrameSize) % 16 == 0);
        as.sub(rsp, FrameSize);
        // entered with the register file, the compiler in the word before it
        as.mov(rbp, rdi);
        as.mov(rax, qword_ptr(rdi, -int32_t(sizeof(void*))));
        as.mov(qword_ptr(rsp, JitOffset), rax);
        as.mov(dword_ptr(rsp, LeaveOffset), 0);
        m_exit = as.newLabel();
        m_bodyStart = as.newLabel();
        // (the head a block going round jumps back to, padded with long
        // NOPs: every entry of the block runs through the padding)
        as.addEncodingOptions(asmjit::EncodingOptions::kOptimizedAlign);
        as.align(asmjit::AlignMode::kCode, 16);
        as.bind(m_bodyStart);
    }

    void BlockEmitter::jumpToChild()
    {
        const Label plain = as.newLabel();
        const Label check = as.newLabel();
        // the child's code in rdx, its start in esi
        as.mov(eax, dword_ptr(rbp, off(&DspRegs::pc)));
        for (const BlockLink& c : links->child)
        {
            if (!c.func)
                continue;
            const Label other = as.newLabel();
            as.cmp(eax, c.pc);
            as.jne(other);
            as.mov(rdx, c.func);
            as.mov(esi, c.pc);
            as.jmp(check);
            as.bind(other);
        }
        as.jmp(plain);
        as.bind(check);
        // the chain's mode still, and nothing for the run loop to do
        as.mov(ecx, dword_ptr(rbp, off(&DspRegs::sr)));
        as.and_(ecx, links->srBits);
        as.cmp(ecx, links->srExpected);
        as.jne(plain);
        branchIfServiceDue(plain);
        // (words near the register file through rbp, others through rax)
        auto at = [&](const void* p, uint32_t size) {
            const int64_t d = int64_t(reinterpret_cast<uintptr_t>(p)) - int64_t(reinterpret_cast<uintptr_t>(&m_regs));
            if (d == int64_t(int32_t(d)))
                return ptr(rbp, int32_t(d), size);
            as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(p)));
            return ptr(rax, 0, size);
        };
        for (const bool* flag : {codeChanged, links->modeCheck, links->unitsServed, links->interpreterOnly})
        {
            as.cmp(at(flag, 1), 0);
            as.jne(plain);
        }
        // one of the run's blocks
        as.cmp(at(links->budget, 8), 0);
        as.je(plain);
        as.dec(at(links->budget, 8));
        as.inc(at(links->count, 8));
        // as the run loop's service before a block notes it
        as.mov(rcx, qword_ptr(rbp, off(&DspRegs::instructions)));
        as.mov(at(watch.servedAt, 8), rcx);
        as.mov(rdi, rbp);
        popFrame();
        as.jmp(rdx);
        as.bind(plain);
    }

    void BlockEmitter::popFrame()
    {
        as.add(rsp, FrameSize);
        as.pop(r15);
        as.pop(r14);
        as.pop(r13);
        as.pop(r12);
        as.pop(rbp);
        as.pop(rbx);
    }

    void BlockEmitter::leaveIfModeChanged()
    {
        // (in line: this may be a path out of line itself; rcx scratch)
        as.mov(ecx, dword_ptr(rbp, off(&DspRegs::sr)));
        as.and_(ecx, JitDspMode::SrBits);
        as.cmp(ecx, modeSr);
        as.jne(m_exit);
    }

    void BlockEmitter::goRound()
    {
        if (changesMode || srWrittenInBlock)
            leaveIfModeChanged();
        if (writesProgram)
        {
            // (rcx scratch, as above)
            as.mov(rcx, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
            as.cmp(byte_ptr(rcx), 0);
            as.jne(m_exit);
        }
        as.jmp(m_bodyStart);
    }

    void BlockEmitter::epilogue()
    {
        spill();
        flushCounters();
        as.bind(m_exit);
        if (links && links->any())
            jumpToChild();
        popFrame();
        as.ret();
        // Paths seldom taken, out of the straight line.
        for (size_t i = 0; i < m_cold.size(); ++i)
            m_cold[i]();
        dropUnreadFlagSteps();
    }

    namespace
    {
        // r10 and r11 as bits of a set, and the host's flags (which tell
        // whether what an instruction changed in one of them is read).
        constexpr uint32_t FlagRegs = 3;
        constexpr uint32_t HostFlags = 4;
        uint32_t flagRegBit(uint32_t id) { return id == 10 ? 1u : id == 11 ? 2u : 0u; }

        uint32_t flagRegsOf(const Operand& o)
        {
            if (o.isReg() && o.as<BaseReg>().isGp())
                return flagRegBit(o.id());
            if (o.isMem())
            {
                const Mem& m = o.as<Mem>();
                return (m.hasBaseReg() ? flagRegBit(m.baseId()) : 0u) | (m.hasIndexReg() ? flagRegBit(m.indexId()) : 0u);
            }
            return 0;
        }

        // What an instruction is to the walk over r10 and r11.
        enum class FlowKind : uint8_t { Other, Jcc, SetCmov };

        FlowKind flowKind(InstId id)
        {
            // an array: nothing to destroy at exit while a DSP thread may still compile
            static const std::array<FlowKind, Inst::_kIdCount> kinds = [] {
                std::array<FlowKind, Inst::_kIdCount> k{};
                k.fill(FlowKind::Other);
                for (uint32_t c = 0; c <= uint32_t(CondCode::kMaxValue); ++c)
                {
                    k[Inst::jccFromCond(CondCode(c))] = FlowKind::Jcc;
                    k[Inst::setccFromCond(CondCode(c))] = FlowKind::SetCmov;
                    k[Inst::cmovccFromCond(CondCode(c))] = FlowKind::SetCmov;
                }
                return k;
            }();
            return id < kinds.size() ? kinds[id] : FlowKind::Other;
        }

        // How an instruction treats r10 and r11: the set it reads and the
        // set it writes whole (a write of part of one reads it too). An
        // instruction that only changes one of them (and the host's flags)
        // reads what it reads for that register alone: where the register
        // and the host's flags it sets are not read after it, neither is
        // anything it read.
        struct FlagRegUse
        {
            uint8_t reads = 0;      // whatever comes after
            uint8_t kills = 0;      // written whole
            uint8_t feeds = 0;      // the one register changed, when only that
            uint8_t feedReads = 0;  // what it reads to change it
            bool setsHostFlags = false;
            bool readsHostFlags = false;
        };

        // The host's flags set whole, and read.
        bool setsHostFlags(InstId id)
        {
            return id == Inst::kIdAdd || id == Inst::kIdSub || id == Inst::kIdAnd || id == Inst::kIdOr ||
                   id == Inst::kIdXor || id == Inst::kIdCmp || id == Inst::kIdTest || id == Inst::kIdNeg;
        }
        bool readsHostFlags(InstId id)
        {
            return id == Inst::kIdAdc || id == Inst::kIdSbb || id == Inst::kIdRcl || id == Inst::kIdRcr ||
                   flowKind(id) != FlowKind::Other;
        }

        FlagRegUse flagRegUse(const InstNode& n)
        {
            FlagRegUse u;
            const InstId id = n.id();
            const uint32_t count = n.opCount();
            u.setsHostFlags = setsHostFlags(id);
            u.readsHostFlags = readsHostFlags(id);
            if (id == Inst::kIdCall)
            {
                // the helpers leave r10 and r11 as the ABI allows (and read
                // neither)
                u.kills = FlagRegs | HostFlags;
                return u;
            }
            uint32_t srcs = 0;
            for (uint32_t i = 1; i < count; ++i)
                srcs |= flagRegsOf(n.op(i));
            const uint32_t first = count ? flagRegsOf(n.op(0)) : 0u;
            if (!(first | srcs))
                return u;
            const Operand& d = n.op(0);
            const uint32_t dest = d.isReg() ? first : 0u;
            const bool whole = dest && (d.as<Gp>().isGpd() || d.as<Gp>().isGpq());
            const bool pureWrite = id == Inst::kIdMov || id == Inst::kIdMovzx || id == Inst::kIdMovsx ||
                                   id == Inst::kIdMovsxd || id == Inst::kIdLea || id == Inst::kIdPop;
            const bool selfClear = (id == Inst::kIdXor || id == Inst::kIdSub) && count == 2 && n.op(1).isReg() &&
                                   n.op(1).id() == d.id();
            if (whole && (pureWrite || selfClear))
            {
                u.kills = uint8_t(dest);
                u.reads = uint8_t(selfClear ? 0u : srcs);
                return u;
            }
            const bool changesDest =
                id == Inst::kIdAdd || id == Inst::kIdSub || id == Inst::kIdAnd || id == Inst::kIdOr ||
                id == Inst::kIdXor || id == Inst::kIdShl || id == Inst::kIdShr || id == Inst::kIdSar ||
                id == Inst::kIdInc || id == Inst::kIdDec || id == Inst::kIdNeg || id == Inst::kIdNot ||
                id == Inst::kIdMov || id == Inst::kIdMovzx || flowKind(id) == FlowKind::SetCmov;
            if (dest && changesDest)
            {
                u.feeds = uint8_t(dest);
                u.feedReads = uint8_t(dest | srcs);
                return u;
            }
            u.reads = uint8_t(first | srcs);
            return u;
        }
    }

    void BlockEmitter::dropUnreadFlagSteps()
    {
        const auto flowOf = [](const InstNode& inst) {
            const InstId id = inst.id();
            const bool jump = id == Inst::kIdJmp;
            if (id == Inst::kIdRet)
                return FlagFlowTarget{FlagFlow::Return};
            if (!jump && flowKind(id) != FlowKind::Jcc)
                return FlagFlowTarget{};
            const uint32_t target = inst.opCount() && inst.op(0).isLabel() ? inst.op(0).id() : ~0u;
            return FlagFlowTarget{jump ? FlagFlow::Jump : FlagFlow::Branch, target};
        };
        const auto useOf = [](const InstNode& inst) { return flagRegUse(inst); };
        const auto before = [](uint32_t live, const FlagRegUse& u, FlagFlow) {
            const bool flagsRead = u.setsHostFlags && (live & HostFlags);
            if (u.setsHostFlags)
                live &= ~HostFlags;
            if (u.feeds)
                live = (live & u.feeds) || flagsRead ? live | u.feedReads : live;
            else
                live = (live & ~uint32_t(u.kills)) | u.reads;
            if (u.readsHostFlags)
                live |= HostFlags;
            return live;
        };
        // (only a whole write of the register it names)
        const auto unread = [](const FlagStep& f, const FlagRegUse& u, uint32_t after) {
            return u.kills == flagRegBit(f.reg) && !(after & flagRegBit(f.reg)) && !(u.setsHostFlags && (after & HostFlags));
        };
        jit::dropUnreadFlagSteps(as, m_flagSteps, FlagRegs | HostFlags, flowOf, useOf, before, unread);
    }

    void BlockEmitter::storePc(uint32_t pc)
    {
        as.mov(dword_ptr(rbp, off(&DspRegs::pc)), pc);
    }

    void BlockEmitter::loadJit()
    {
        as.mov(rdi, qword_ptr(rsp, JitOffset + m_pushed));
    }

    void BlockEmitter::callOut(uint64_t fn, std::initializer_list<CallArg> args)
    {
        static constexpr uint32_t tmpIds[] = {Gp::kIdAx, Gp::kIdCx, Gp::kIdDx, Gp::kIdSi, Gp::kIdDi};
        static const Gp argRegs[3] = {esi, edx, ecx};
        ++m_callsOut;
        if (args.size() > 3)
        {
            fail("a call with more than three arguments");
            return;
        }
        std::vector<Gp> saved;
        for (uint32_t t = 0; t < m_tmpNext && t < 5; ++t)
            saved.push_back(gpq(tmpIds[t]));
        saved.push_back(r8);
        saved.push_back(r9);
        const bool pad = saved.size() & 1;
        for (const Gp& r : saved)
            as.push(r);
        if (pad)
            as.sub(rsp, 8);
        m_pushed = int32_t(saved.size() + pad) * 8;
        // the register arguments as one parallel move (pushing left them
        // as they were), the constants after them
        std::vector<Gp> targets, sources;
        uint32_t i = 0;
        bool r10Source = false;
        for (const CallArg& a : args)
        {
            if (a.isReg)
            {
                targets.push_back(argRegs[i]);
                sources.push_back(a.reg.r32());
                r10Source = r10Source || a.reg.id() == r10.id();
            }
            ++i;
        }
        const Gp scratch = r10Source ? r11d : r10d;
        assignFuncArgs<Gp>(
            targets, sources,
            [&](uint32_t, const Gp& t, const Gp& s) {
                if (t.id() != s.id())
                    as.mov(t, s);
            },
            [&](const Gp& s) { as.mov(scratch, s); }, [&](uint32_t, const Gp& t) { as.mov(t, scratch); });
        i = 0;
        for (const CallArg& a : args)
        {
            if (!a.isReg)
                as.mov(argRegs[i], a.value);
            ++i;
        }
        callHelper(fn);
        as.mov(r11d, eax);
        if (pad)
            as.add(rsp, 8);
        for (size_t k = saved.size(); k-- > 0;)
            as.pop(saved[k]);
        m_pushed = 0;
    }

    void BlockEmitter::coldCallOut(const Label& from, const Label& back, uint64_t fn, std::initializer_list<CallArg> args,
                                   const Gp* result)
    {
        const std::vector<CallArg> list(args);
        // r11d carries the one register argument past the others
        size_t registers = 0;
        for (const CallArg& a : list)
            registers += a.isReg;
        if (registers > 1 || list.size() > 3)
        {
            fail("a call with more than one register argument or three arguments");
            return;
        }
        ++m_callsOut;
        const bool hasResult = result != nullptr;
        const Gp res = hasResult ? *result : Gp();
        m_cold.push_back([this, from, back, fn, list, hasResult, res] {
            static const Gp saved[] = {rax, rcx, rdx, rsi, rdi, r8, r9};
            static const Gp argRegs[3] = {esi, edx, ecx};
            as.bind(from);
            for (const Gp& r : saved)
                as.push(r);
            as.sub(rsp, 8);
            m_pushed = int32_t(std::size(saved) + 1) * 8;
            // a register argument before any argument register is set
            for (const CallArg& a : list)
                if (a.isReg)
                    as.mov(r11d, a.reg.r32());
            for (size_t i = 0; i < list.size() && i < 3; ++i)
            {
                if (list[i].isReg)
                    as.mov(argRegs[i], r11d);
                else
                    as.mov(argRegs[i], list[i].value);
            }
            callHelper(fn);
            as.mov(r11d, eax);
            as.add(rsp, 8);
            for (size_t k = std::size(saved); k-- > 0;)
                as.pop(saved[k]);
            m_pushed = 0;
            if (hasResult)
                as.mov(res.r32(), r11d);
            as.jmp(back);
        });
    }

    void BlockEmitter::branchIfUnitsDue(const Label& due, const Gp& s1, const Gp& s2)
    {
        static_assert(sizeof(ProcessingMode) == 4);
        const Label looked = as.newLabel();
        // in a fast interrupt the units wait for its end; at an instruction
        // looked at already they stay as that look left them
        as.mov(s2, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
        as.cmp(dword_ptr(s2), int32_t(ProcessingMode::FastInterrupt));
        as.je(looked);
        as.mov(s1, qword_ptr(rbp, off(&DspRegs::instructions)));
        as.mov(s2, uint64_t(reinterpret_cast<uintptr_t>(watch.servedAt)));
        as.cmp(s1, qword_ptr(s2));
        as.je(looked);
        as.mov(s2, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
        as.mov(s2, qword_ptr(s2));
        as.cmp(qword_ptr(rbp, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)), s2);
        as.jae(due);
        as.mov(s2, uint64_t(reinterpret_cast<uintptr_t>(watch.servedAt)));
        as.mov(qword_ptr(s2), s1);
        as.bind(looked);
    }

    void BlockEmitter::callHelper(uint64_t fn)
    {
        loadJit();
        as.mov(rax, fn);
        as.call(rax);
    }

    void BlockEmitter::addCounters(uint64_t instructions, uint64_t cycles)
    {
        auto add = [&](int32_t offset, uint64_t n) {
            if (!n)
                return;
            if (n < 0x80000000u)
                as.add(qword_ptr(rbp, offset), uint32_t(n));
            else
            {
                as.mov(r11, n);
                as.add(qword_ptr(rbp, offset), r11);
            }
        };
        add(off(&DspRegs::instructions), instructions);
        add(off(&DspRegs::cycles), cycles);
    }

    void BlockEmitter::flushCounters()
    {
        uint64_t instructions = 0, cycles = 0;
        takeCounts(instructions, cycles);
        addCounters(instructions, cycles);
    }

    Gp BlockEmitter::reg(uint32_t p)
    {
        const Gp r = regLow(p);
        if (m_pool.low[p])
        {
            mergeHigh(r, p);
            m_pool.low[p] = false;
        }
        return r;
    }

    Gp BlockEmitter::regLow(uint32_t p)
    {
        const int s = useSlot(p, HostPoolSlots, [&](uint32_t q) { evict(q); }, [&](uint32_t slot) { loadPreg(as, slotReg(slot), p, m_mem); });
        return slotReg(s < 0 ? 0 : uint32_t(s));
    }

    void BlockEmitter::mergeHigh(const Gp& r, uint32_t p)
    {
        // the low word kept, the rest from the register file
        as.xor_(r, qword_ptr(rbp, pregOffset(p)));
        as.and_(r.r32(), 0xFFFFFF);
        as.xor_(r, qword_ptr(rbp, pregOffset(p)));
    }

    void BlockEmitter::writeLow(uint32_t p, const Gp& v)
    {
        const Gp r = regLow(p);
        if (r.id() != v.id())
            as.mov(r.r32(), v.r32());
        m_pool.low[p] = true;
        written(p);
    }

    void BlockEmitter::storeWhole(uint32_t p)
    {
        storePreg(as, reg(p), p);
        m_pool.dirty[p] = false;
    }

    void BlockEmitter::storePooled(const Pool& pool, uint32_t p)
    {
        const Gp r = slotReg(uint32_t(pool.slotOf[p]));
        if (pool.low[p])
            mergeHigh(r, p);
        storePreg(as, r, p);
    }

    Gp BlockEmitter::areaBaseReg(EMemArea area)
    {
        if (area != MemArea_X && area != MemArea_Y)
            return Gp();
        const uint32_t p = area == MemArea_X ? P_XBase : P_YBase;
        bool free = cached(p);
        for (uint32_t s = 0; s < HostPoolSlots && !free; ++s)
            free = m_pool.owner[s] < 0;
        if (!free)
            return Gp();
        const Gp r = reg(p);
        // the first to give way when a register needs the slot (used at once)
        m_pool.stamp[p] = 0;
        return r;
    }

    void BlockEmitter::evict(uint32_t p)
    {
        if (m_pool.dirty[p])
            storePooled(m_pool, p);
        m_pool.release(p);
    }

    void BlockEmitter::storeDirty(const Pool& pool)
    {
        for (uint32_t p = 0; p < P_Count; ++p)
            if (pool.slotOf[p] >= 0 && pool.dirty[p])
                storePooled(pool, p);
    }

    void BlockEmitter::emitFlags(const LazyFlags& lz, const Gp& sr, const Gp& s1, const Gp& s2, bool lDone, int scalingMode)
    {
        const Gp w1 = s1.r32(), w2 = s2.r32();
        // N, U and E from the top bits by the table of the block's scaling
        // mode (the top ten by the interpreter's with none), Z
        const uint32_t scaling = scalingMode < 0 ? scalingOf(m_regs) : uint32_t(scalingMode);
        const bool scaled = scaling == 1 || scaling == 2;
        as.mov(s1, r11);
        as.shr(s1, scaled ? 53 : 54);
        as.mov(s2, uint64_t(reinterpret_cast<uintptr_t>(scaled ? &g_nueScaled.v[scaling - 1][0] : &g_nueNoScaling.v[0])));
        as.movzx(w1, byte_ptr(s2, s1));
        as.xor_(w2, w2);
        as.test(r11, r11);
        as.sete(s2.r8());
        as.shl(w2, SR_Z);
        as.or_(w1, w2);
        // a 24-bit logic result leaves U and E as they were
        constexpr uint32_t ueBits = (1u << SR_U) | (1u << SR_E);
        if ((lz.clear & ueBits) != ueBits)
            as.and_(w1, lz.clear);
        if (lz.c || lz.v)
            as.or_(w1, r10d);
        if (lz.v && !lDone)
        {
            // L sticks
            as.mov(w2, r10d);
            as.and_(w2, 1u << SR_V);
            as.shl(w2, SR_L - SR_V);
            as.or_(w1, w2);
        }
        as.and_(sr.r32(), ~lz.clear);
        as.or_(sr.r32(), w1);
    }

    void BlockEmitter::storeNote(const FlagNote& n)
    {
        switch (n.where)
        {
        case FlagNote::Pending:
            as.mov(qword_ptr(rbp, off(&DspRegs::lastAluResult)), r11);
            as.mov(dword_ptr(rbp, off(&DspRegs::ccrDirty)), NoteBits);
            break;
        case FlagNote::Empty: as.mov(dword_ptr(rbp, off(&DspRegs::ccrDirty)), 0); break;
        case FlagNote::File:
            if (n.drop)
                as.and_(dword_ptr(rbp, off(&DspRegs::ccrDirty)), int32_t(~n.drop));
            break;
        }
    }

    void BlockEmitter::flushNote()
    {
        storeNote(m_note);
        m_note = FlagNote();
    }

    void BlockEmitter::rescaleNote(const Gp& oldSr)
    {
        // where S1 and S0 changed and the register file notes flags
        // unread: those worked out again from its result under the new
        // mode (by the table of that mode, none for S1 and S0 both set)
        const uint32_t mark = tmpMark();
        const Gp m = tmpW(), s1 = tmp(), s2 = tmp();
        const Gp sr = regW(P_SR);
        const Label done = as.newLabel(), down = as.newLabel(), up = as.newLabel(), look = as.newLabel();
        as.mov(m, oldSr);
        as.xor_(m, sr);
        as.test(m, (1u << SR_S0) | (1u << SR_S1));
        as.jz(done);
        as.mov(m, dword_ptr(rbp, off(&DspRegs::ccrDirty)));
        as.and_(m, NoteBits);
        as.jz(done);
        as.mov(s1, qword_ptr(rbp, off(&DspRegs::lastAluResult)));
        as.mov(s2.r32(), sr);
        as.shr(s2.r32(), SR_S0);
        as.and_(s2.r32(), 3);
        as.cmp(s2.r32(), 1);
        as.je(down);
        as.cmp(s2.r32(), 2);
        as.je(up);
        as.shr(s1, 54);
        as.mov(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueNoScaling.v[0])));
        as.jmp(look);
        as.bind(down);
        as.shr(s1, 53);
        as.mov(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueScaled.v[0][0])));
        as.jmp(look);
        as.bind(up);
        as.shr(s1, 53);
        as.mov(s2, uint64_t(reinterpret_cast<uintptr_t>(&g_nueScaled.v[1][0])));
        as.bind(look);
        as.movzx(s1.r32(), byte_ptr(s2, s1));
        as.and_(s1.r32(), m);
        as.not_(m);
        as.and_(sr, m);
        as.or_(sr, s1.r32());
        as.bind(done);
        written(P_SR);
        tmpRelease(mark);
    }

    void BlockEmitter::materialize(int scalingMode)
    {
        if (!m_lazy.pending)
            return;
        if (m_note.where == FlagNote::Pending)
            flushNote();
        if (m_headFlags)
            headFlagsRead = true;
        const uint32_t mark = tmpMark();
        const Gp s1 = tmp(), s2 = tmp();
        emitFlags(m_lazy, reg(P_SR), s1, s2, vInL, scalingMode);
        written(P_SR);
        tmpRelease(mark);
        m_lazy.pending = false;
    }

    void BlockEmitter::beginFlags(uint32_t clear)
    {
        noteFlags(clear);
        const Gp sr = regW(P_SR);
        if (!m_lazy.pending)
            return;
        if (m_lazy.clear & ~clear)
        {
            materialize();
            m_headFlags = false;
            return;
        }
        m_headFlags = false;
        if (m_lazy.v && !vInL)
        {
            // L sticks (r10 is the new instruction's from here)
            if (m_lazy.c)
                as.and_(r10d, 1u << SR_V);
            as.shl(r10d, SR_L - SR_V);
            as.or_(sr, r10d);
            written(P_SR);
        }
        m_lazy.pending = false;
    }

    void BlockEmitter::stubFlush(const CallState& state)
    {
        addCounters(state.pi, state.pcyc);
        const Pool& pool = state.pool;
        const LazyFlags& lz = state.lz;
        storeDirty(pool);
        storeNote(state.note);
        if (lz.pending)
        {
            const Gp sr = slotReg(uint32_t(pool.slotOf[P_SR]));
            emitFlags(lz, sr, rax, rcx);
            as.mov(dword_ptr(rbp, off(&DspRegs::sr)), sr.r32());
        }
    }

    void BlockEmitter::writeBack()
    {
        materialize();
        flushNote();
        storeDirty(m_pool);
        for (auto& d : m_pool.dirty)
            d = false;
    }

    void BlockEmitter::spill()
    {
        ++m_spills;
        laKnown = false;
        startKnown = false;
        noLoopEnd = false;
        materialize();
        flushNote();
        storeDirty(m_pool);
        forgetPool();
        for (auto& b : m_below)
            b = 0;
    }

    Gp BlockEmitter::tmp()
    {
        static constexpr uint32_t ids[] = {Gp::kIdAx, Gp::kIdCx, Gp::kIdDx, Gp::kIdSi, Gp::kIdDi};
        if (m_tmpNext >= sizeof(ids) / sizeof(ids[0]))
        {
            fail(NoTemporaryLeft);
            return rdi;
        }
        const Gp t = gpq(ids[m_tmpNext++]);
        m_tmpHigh = std::max(m_tmpHigh, m_tmpNext);
        return t;
    }

    Label BlockEmitter::sideExit(uint32_t pc, uint32_t next, bool discard)
    {
        const Label l = as.newLabel();
        const CallState state = callState();
        m_cold.push_back([this, l, state, pc, next, discard] {
            as.bind(l);
            stubFlush(state);
            if (discard)
            {
                as.mov(esi, blockStart);
                callHelper(helperDiscard);
            }
            storePc(pc);
            as.mov(esi, next);
            callHelper(helperStep);
            as.jmp(m_exit);
        });
        return l;
    }

    void BlockEmitter::loopEndGuard(uint32_t opPc, uint32_t len)
    {
        const uint32_t next = (opPc + len) & 0xFFFFFF;
        const Label cold = as.newLabel();
        const Label back = as.newLabel();
        regW(P_SR);
        const bool end = ((next - 1) & 0xFFFFFF) == loopLast;
        if ((laKnown && !end) || noLoopEnd)
            return;
        // LA (24 bits) is that of this instruction only at the end of a
        // loop: tested first, as LF is set all through a loop's body
        if (laKnown)
            as.jmp(cold);
        else
        {
            as.cmp(dword_ptr(rbp, off(&DspRegs::la)), (next - 1) & 0xFFFFFF);
            as.je(cold);
        }
        as.bind(back);
        const CallState state = callState();
        if (end)
        {
            if (recordLoopEnd)
                recordHead(state);
            else if (!srWrittenInBlock && loopBackInPlace(state) && belowAsHead(m_below))
            {
                const bool lDone = vInL;
                const bool start = startKnown;
                const uint64_t last = lastBoundaryInPass(watch.cycles);
                m_cold.push_back([this, cold, back, state, lDone, start, opPc, len, last] {
                    as.bind(cold);
                    loopBack(state, lDone, start, opPc, len, back, last);
                });
                return;
            }
        }
        m_cold.push_back([this, cold, back, state, opPc, len, next] {
            as.bind(cold);
            as.test(slotReg(uint32_t(state.pool.slotOf[P_SR])).r32(), 1u << SR_LF);
            as.jz(back);
            stubFlush(state);
            storePc(next);
            loopAgainOrEnd(opPc, len);
        });
    }

    void BlockEmitter::recordHead(const CallState& state)
    {
        if (!passSeen)
        {
            passBoundaries = boundariesInPass(watch.cycles);
            passSeen = true;
        }
        if (recorded || m_spills != 0 || state.pool.slotOf[P_SR] < 0)
            return;
        // the head of the second writing: this state, the flags in SR,
        // and the modes tested so far
        loopHead.pool = state.pool;
        loopHead.pool.dirty[P_SR] = loopHead.pool.dirty[P_SR] || state.lz.pending;
        for (auto& t : loopHead.pool.stamp)
            t = 0;
        for (uint32_t n = 0; n < 8; ++n)
            loopHead.modeChecked[n] = m_modeChecked[n];
        loopHead.scaling = m_scalingChecked;
        loopHead.rounding = m_roundingChecked;
        for (uint32_t n = 0; n < 8; ++n)
            loopHead.below[n] = state.pool.slotOf[P_R0 + n] >= 0 ? m_below[n] : 0;
        loopHead.lz = state.lz;
        loopHead.vInL = vInL;
        recorded = true;
    }

    void BlockEmitter::jumpBackToHead(const Gp& target, bool isCondition)
    {
        regW(P_SR);
        if (recordLoopEnd)
        {
            recordHead(EmitterState::callState());
            return;
        }
        const CallState s = callState();
        if (!jumpBack || !loopBackInPlace(s) || !belowAsHead(m_below))
            return;
        // the jump goes elsewhere, or a hardware loop may end at it: as any jump
        const Label other = as.newLabel();
        if (isCondition)
        {
            as.test(target.r32(), target.r32());
            as.jz(other);
        }
        else
        {
            as.cmp(target.r32(), blockStart);
            as.jne(other);
        }
        if (!noLoopEnd)
        {
            // (a loop may end here)
            as.test(slotReg(uint32_t(s.pool.slotOf[P_SR])).r32(), 1u << SR_LF);
            as.jnz(other);
        }
        toHead(s, vInL, lastBoundaryInPass(watch.cycles));
        as.bind(other);
    }

    void BlockEmitter::toHead(const CallState& s, bool lDone, uint64_t last)
    {
        const Gp sr = slotReg(uint32_t(s.pool.slotOf[P_SR])).r32();
        const Label due = as.newLabel();
        // the head finds the note in the register file
        storeNote(s.note);
        // the flags into SR, unless the head takes them as pending as they are
        const LazyFlags& h = loopHead.lz;
        const bool asHead = h.pending && s.lz.pending && s.lz.clear == h.clear && s.lz.c == h.c && s.lz.v == h.v &&
                            lDone == loopHead.vInL;
        if (s.lz.pending && !asHead)
            emitFlags(s.lz, sr, rax, rcx, lDone);
        if (h.pending && !asHead)
            as.xor_(r10d, r10d);
        // due at the head or at a boundary inside the next pass (last: the
        // count at the last boundary inside it, where the units step at
        // every boundary), tested on the count as it was before the pass's
        // were added (which the test then need not wait for)
        if (!helperBound)
            last = 0;
        if (last)
        {
            branchIfServiceDue(due, s.pi + last, s.pcyc + last, true);
            branchIfUnitsStepped(due);
        }
        addCounters(s.pi, s.pcyc);
        if (!last)
        {
            branchIfServiceDue(due);
            branchIfUnitsStepped(due);
        }
        // a pass whose last instruction changed a compiled word leaves, so
        // that the next pass runs the new code (as goRound)
        const Label changed = as.newLabel();
        if (writesProgram)
        {
            as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
            as.cmp(byte_ptr(rax), 0);
            as.jne(changed);
        }
        // what the head takes as unchanged since it was loaded
        for (uint32_t p = 0; p < P_Count; ++p)
        {
            if (s.pool.slotOf[p] < 0)
                continue;
            const Gp r = slotReg(uint32_t(s.pool.slotOf[p]));
            const bool dirty = s.pool.dirty[p] || (p == P_SR && s.lz.pending);
            const bool low = s.pool.low[p], headLow = loopHead.pool.low[p];
            // the head holds the whole word, or takes the high word from
            // the register file
            if (low && !headLow)
                mergeHigh(r, p);
            if (dirty && (!loopHead.pool.dirty[p] || (!low && headLow)))
            {
                if (low && headLow)
                    mergeHigh(r, p);
                storePreg(as, r, p);
            }
        }
        as.jmp(m_loopHead);
        if (writesProgram)
        {
            // the pass done: the block returns at its start
            as.bind(changed);
            if (asHead)
                emitFlags(s.lz, sr, rax, rcx, lDone);
            storeDirty(s.pool);
            as.mov(dword_ptr(rbp, off(&DspRegs::sr)), sr);
            storePc(blockStart);
            as.jmp(m_exit);
        }
        // a service due: the block returns at its start, or steps the units
        // in place and goes round with the head's registers from the file
        as.bind(due);
        if (last)
            addCounters(s.pi, s.pcyc);
        if (asHead)
            emitFlags(s.lz, sr, rax, rcx, lDone);
        storeDirty(s.pool);
        as.mov(dword_ptr(rbp, off(&DspRegs::sr)), sr);
        storePc(blockStart);
        if (!helperServiceInLoop || inVector || m_spillsAtHead != 0)
        {
            as.jmp(m_exit);
            return;
        }
        // (the helper reads it only where the units step at every boundary)
        if (last)
            as.mov(esi, uint32_t(last));
        callHelper(helperServiceInLoop);
        as.test(eax, eax);
        as.jz(m_exit);
        for (uint32_t p = 0; p < P_Count; ++p)
            if (loopHead.pool.slotOf[p] >= 0)
                loadPreg(as, slotReg(uint32_t(loopHead.pool.slotOf[p])), p, m_mem);
        // the flags are in SR: those the head takes as pending add nothing
        if (h.pending)
            as.xor_(r10d, r10d);
        as.jmp(m_loopHead);
    }

    void BlockEmitter::branchIfUnitsStepped(const Label& due)
    {
        // (their target has moved on: the test for a service finds none,
        // though the pass took one; the run counts it as one taken in
        // place, or the block returns)
        if (!peripheralAccess || !unitsStepped)
            return;
        const Label none = as.newLabel();
        as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(unitsStepped)));
        as.cmp(byte_ptr(rax), 0);
        as.je(none);
        as.mov(byte_ptr(rax), 0);
        as.jmp(due);
        as.bind(none);
    }

    InstNode* BlockEmitter::compareCountAhead()
    {
        const int64_t d = int64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)) - int64_t(reinterpret_cast<uintptr_t>(&m_regs));
        as.mov(rcx, qword_ptr(rbp, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
        as.add(rcx, 0x7FFFFFFF);
        InstNode* const add = as.cursor()->as<InstNode>();
        if (d == int64_t(int32_t(d)))
            as.cmp(rcx, qword_ptr(rbp, int32_t(d)));
        else
        {
            as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(watch.periphTarget)));
            as.cmp(rcx, qword_ptr(rax));
        }
        return add;
    }

    void BlockEmitter::leaveIfUnitsDueInPass()
    {
        if (!helperBound)
            return;
        m_dueCold = as.newLabel();
        m_dueBack = as.newLabel();
        m_dueFirst = as.cursor();
        // (the count is set once the block's instructions are written)
        m_dueAdd = compareCountAhead();
        as.jae(m_dueCold);
        as.bind(m_dueBack);
        m_dueLast = as.cursor();
    }

    void BlockEmitter::leaveIfUnitsDueAhead(uint32_t next)
    {
        if (!helperBound)
            return;
        const Label cold = as.newLabel();
        m_dueAhead.push_back({compareCountAhead(), boundaryCount(), watch.cycles ? m_pendingCycles : m_pendingInstructions});
        as.jae(cold);
        exitFromCold(cold, next);
    }

    void BlockEmitter::unitsDueInPass(uint64_t last)
    {
        for (const DueAhead& d : m_dueAhead)
        {
            const uint64_t ahead = d.pending + staticCountAhead(d.boundary, watch.cycles);
            d.add->setOp(1, Imm(int64_t(std::min<uint64_t>(ahead, 0x7FFFFFFF))));
        }
        if (!m_dueAdd)
            return;
        if (!last || last >= 0x80000000u)
        {
            as.removeNodes(m_dueFirst->next(), m_dueLast);
            m_dueAdd = nullptr;
            return;
        }
        m_dueAdd->setOp(1, Imm(int64_t(last)));
        // (nothing is in the pool yet, and the PC is the block's start)
        m_cold.push_back([this] {
            as.bind(m_dueCold);
            as.mov(esi, blockStart);
            callHelper(helperBound);
            as.test(eax, eax);
            as.jnz(m_dueBack);
            as.jmp(m_exit);
        });
    }

    void BlockEmitter::loadLoopHead()
    {
        for (uint32_t p = 0; p < P_Count; ++p)
            if (loopHead.pool.slotOf[p] >= 0)
                loadPreg(as, slotReg(uint32_t(loopHead.pool.slotOf[p])), p, m_mem);
        m_pool = loopHead.pool;
    }

    void BlockEmitter::bindLoopHead(bool keepFlags)
    {
        if (keepFlags && loopHead.lz.pending)
        {
            // on entry the flags are in SR: the pending ones say nothing
            // (and add nothing to L)
            as.xor_(r10d, r10d);
            m_lazy = loopHead.lz;
            vInL = loopHead.vInL;
            m_headFlags = true;
        }
        else
            loopHead.lz.pending = false;
        m_note = FlagNote();
        m_loopHead = as.newLabel();
        // (at the start of a 64-byte line: the host's fetch of a loop that
        // goes round in its block depends on where the head falls, and the
        // same loop ran up to a sixth slower after a few bytes more or less
        // before it)
        as.align(asmjit::AlignMode::kCode, 64);
        as.bind(m_loopHead);
        m_spillsAtHead = m_spills;
        m_headNoLoopEnd = noLoopEnd;
    }

    bool BlockEmitter::loopBackInPlace(const CallState& s) const
    {
        if (recordLoopEnd || m_spillsAtHead == ~0u || m_spills != m_spillsAtHead || s.pool.slotOf[P_SR] < 0)
            return false;
        // what the head tested of the loop registers still holds
        if ((loopLast != ~0u && !laKnown) || (m_headNoLoopEnd && !noLoopEnd))
            return false;
        for (uint32_t p = 0; p < P_Count; ++p)
            if (s.pool.slotOf[p] != loopHead.pool.slotOf[p])
                return false;
        return true;
    }

    bool BlockEmitter::belowAsHead(const uint32_t (&below)[8]) const
    {
        for (uint32_t n = 0; n < 8; ++n)
            if (loopHead.below[n] && (!below[n] || below[n] > loopHead.below[n]))
                return false;
        return true;
    }

    void BlockEmitter::loopBack(const CallState& s, bool lDone, bool start, uint32_t opPc, uint32_t len, const Label& back, uint64_t last)
    {
        // Reached with LA this instruction's: the loop goes round from
        // here when its start is this block's and LC says another pass,
        // with every register where the head has it; else as any loop end.
        const uint32_t next = (opPc + len) & 0xFFFFFF;
        const Gp sr = slotReg(uint32_t(s.pool.slotOf[P_SR])).r32();
        const Label slow = as.newLabel();
        const Label again = as.newLabel();
        as.test(sr, 1u << SR_LF);
        as.jz(back);
        if (!start)
        {
            as.mov(eax, dword_ptr(rbp, off(&DspRegs::sp)));
            as.and_(eax, 15);
            as.mov(rax, qword_ptr(rbp, rax, 3, off(&DspRegs::ss)));
            as.shr(rax, 24);
            as.and_(eax, 0xFFFFFF);
            as.cmp(eax, blockStart);
            as.jne(slow);
        }
        as.test(sr, 1u << SR_FV);
        as.jnz(again);
        as.cmp(dword_ptr(rbp, off(&DspRegs::lc)), 1);
        as.jbe(slow);
        if (loopExitPeriod)
        {
            // the pass that leaves the block goes the slow way, which leaves
            as.mov(eax, dword_ptr(rbp, off(&DspRegs::lc)));
            as.dec(eax);
            as.test(eax, loopExitPeriod - 1);
            as.jz(slow);
        }
        as.dec(dword_ptr(rbp, off(&DspRegs::lc)));
        as.bind(again);
        toHead(s, lDone, last);
        as.bind(slow);
        stubFlush(s);
        storePc(next);
        loopAgainOrEnd(opPc, len);
    }

    void BlockEmitter::loopAgainOrEnd(uint32_t opPc, uint32_t len)
    {
        const Label again = as.newLabel();
        const Label last = as.newLabel();
        as.test(dword_ptr(rbp, off(&DspRegs::sr)), 1u << SR_FV);
        as.jnz(again);
        as.mov(eax, dword_ptr(rbp, off(&DspRegs::lc)));
        as.cmp(eax, 1);
        as.jbe(last);
        as.dec(eax);
        as.mov(dword_ptr(rbp, off(&DspRegs::lc)), eax);
        // the loop's start from SSH of the top stack entry
        auto loopStartToPc = [this] {
            as.mov(eax, dword_ptr(rbp, off(&DspRegs::sp)));
            as.and_(eax, 15);
            as.mov(rax, qword_ptr(rbp, rax, 3, off(&DspRegs::ss)));
            as.shr(rax, 24);
            as.and_(eax, 0xFFFFFF);
            as.mov(dword_ptr(rbp, off(&DspRegs::pc)), eax);
        };
        if (loopExitPeriod)
        {
            // a count that is a multiple of the period leaves the block
            as.test(eax, loopExitPeriod - 1);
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
            as.cmp(eax, blockStart);
            as.jne(m_exit);
            branchIfServiceDue(m_exit);
            branchIfUnitsStepped(m_exit);
            goRound();
        }
        as.bind(last);
        loopEndCall(opPc, len);
    }

    void BlockEmitter::branchIfServiceDue(const Label& due, uint64_t pendingInstructions, uint64_t pendingCycles, bool asDistance)
    {
        static_assert(sizeof(ProcessingMode) == 4 && int(ProcessingMode::Default) == 0);
        // the DSP's words beside its register file through rbp, others
        // through scratch (rax, rcx)
        auto at = [&](const void* p, uint32_t size, const Gp& scratch) {
            const int64_t d = int64_t(reinterpret_cast<uintptr_t>(p)) - int64_t(reinterpret_cast<uintptr_t>(&m_regs));
            if (d == int64_t(int32_t(d)))
                return ptr(rbp, int32_t(d), size);
            as.mov(scratch, uint64_t(reinterpret_cast<uintptr_t>(p)));
            return ptr(scratch, 0, size);
        };
        // in a long interrupt, waiting interrupts wait for RTI: only the
        // units' target counts there
        const Label interrupts = as.newLabel();
        const Label units = as.newLabel();
        as.mov(ecx, at(watch.mode, 4, rax));
        as.test(ecx, ecx);
        as.jz(interrupts);
        as.cmp(ecx, int32_t(ProcessingMode::LongInterrupt));
        as.jne(due);
        as.jmp(units);
        as.bind(interrupts);
        as.mov(rcx, at(watch.pendingWrite, 8, rax));
        as.cmp(rcx, at(watch.pendingRead, 8, rax));
        as.jne(due);
        as.bind(units);
        // the count the units' target is in, with what is generated but not yet counted
        const uint64_t pending = watch.cycles ? pendingCycles : pendingInstructions;
        if (asDistance && pending && pending < 0x80000000u)
        {
            // (the distance to the target, signed: past it, it is below 0;
            // the targets are counts a distance of at most 2^32 on)
            as.mov(rcx, at(watch.periphTarget, 8, rax));
            as.sub(rcx, qword_ptr(rbp, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
            as.cmp(rcx, uint32_t(pending));
            as.jle(due);
        }
        else
        {
            as.mov(rcx, qword_ptr(rbp, watch.cycles ? off(&DspRegs::cycles) : off(&DspRegs::instructions)));
            if (pending)
                as.add(rcx, uint32_t(pending));
            as.cmp(rcx, at(watch.periphTarget, 8, rax));
            as.jae(due);
        }
        as.cmp(at(watch.terminated, 1, rax), 0);
        as.jne(due);
    }

    void BlockEmitter::leaveIfServiceDue(uint32_t next)
    {
        const Label cold = as.newLabel();
        branchIfServiceDue(cold, m_pendingInstructions, m_pendingCycles);
        as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
        as.cmp(byte_ptr(rax), 0);
        as.jne(cold);
        exitFromCold(cold, next);
    }

    void BlockEmitter::exitFromCold(const Label& cold, uint32_t next)
    {
        const CallState state = callState();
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
        as.cmp(dword_ptr(rsp, LeaveOffset), 0);
        as.jne(cold);
        as.bind(back);
        const CallState state = callState();
        m_cold.push_back([this, cold, back, state, next] {
            const Label leave = as.newLabel();
            as.bind(cold);
            as.mov(dword_ptr(rsp, LeaveOffset), 0);
            branchIfServiceDue(leave, state.pi, state.pcyc);
            as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(codeChanged)));
            as.cmp(byte_ptr(rax), 0);
            as.je(back);
            as.bind(leave);
            stubFlush(state);
            storePc(next);
            as.jmp(m_exit);
        });
    }

    namespace
    {
        // The registers a side path's call keeps, by their words below the frame.
        constexpr uint32_t savedIds[] = {Gp::kIdAx, Gp::kIdCx, Gp::kIdDx, Gp::kIdSi, Gp::kIdDi, 8, 9, 10, 11};
    }

    int32_t BlockEmitter::savedSlot(const Gp& r)
    {
        for (uint32_t k = 0; k < sizeof(savedIds) / sizeof(savedIds[0]); ++k)
            if (savedIds[k] == r.id())
                return int32_t(k) * 8;
        return -1;
    }

    void BlockEmitter::saveForCall(const CallState& s)
    {
        static_assert(SavedCallSize % 16 == 0 && SavedCallSize >= int32_t(sizeof(savedIds) / sizeof(savedIds[0])) * 8);
        as.sub(rsp, SavedCallSize);
        for (uint32_t k = 0; k < sizeof(savedIds) / sizeof(savedIds[0]); ++k)
            as.mov(qword_ptr(rsp, int32_t(k) * 8), gpq(savedIds[k]));
        m_pushed = SavedCallSize;
        storeDirty(s.pool);
        storeNote(s.note);
        if (s.lz.pending)
        {
            as.mov(edx, pooled(s.pool, P_SR).r32());
            emitFlags(s.lz, edx, rax, rcx);
            as.mov(dword_ptr(rbp, off(&DspRegs::sr)), edx);
        }
        addCounters(s.pi, s.pcyc);
    }

    void BlockEmitter::restoreAfterCall(const CallState& s)
    {
        if (s.pi)
            as.sub(qword_ptr(rbp, off(&DspRegs::instructions)), uint32_t(s.pi));
        if (s.pcyc)
            as.sub(qword_ptr(rbp, off(&DspRegs::cycles)), uint32_t(s.pcyc));
        for (uint32_t k = 0; k < sizeof(savedIds) / sizeof(savedIds[0]); ++k)
            as.mov(gpq(savedIds[k]), qword_ptr(rsp, int32_t(k) * 8));
        as.add(rsp, SavedCallSize);
        m_pushed = 0;
    }

    void BlockEmitter::loopEndCall(uint32_t opPc, uint32_t len)
    {
        as.mov(esi, opPc);
        as.mov(edx, len);
        as.mov(ecx, blockStart);
        callHelper(helperLoopEnd);
        as.test(eax, eax);
        as.jz(m_exit);
        if (loopExitPeriod)
        {
            // an enclosing loop went round to the block's start
            const Label round = as.newLabel();
            as.test(dword_ptr(rbp, off(&DspRegs::sr)), 1u << SR_FV);
            as.jnz(round);
            as.test(dword_ptr(rbp, off(&DspRegs::lc)), loopExitPeriod - 1);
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
        as.test(dword_ptr(rbp, off(&DspRegs::sr)), 1u << SR_LF);
        as.jz(noLoopEnd);
        as.mov(eax, dword_ptr(rbp, off(&DspRegs::la)));
        as.inc(eax);
        as.and_(eax, 0xFFFFFF);
        as.cmp(eax, dword_ptr(rbp, off(&DspRegs::pc)));
        as.je(call);
        as.bind(noLoopEnd);
        if (!mayReturnHere)
            as.jmp(done);
        else
        {
            as.cmp(dword_ptr(rbp, off(&DspRegs::pc)), blockStart);
            as.jne(done);
            branchIfServiceDue(done);
            branchIfUnitsStepped(done);
            goRound();
        }
        as.bind(call);
        loopEndCall(opPc, len);
        as.bind(done);
    }

    void BlockEmitter::stepStack(bool up)
    {
        startKnown = false;
        as.mov(eax, dword_ptr(rbp, off(&DspRegs::sp)));
        as.movzx(ecx, byte_ptr(rbp, off(&DspRegs::sc)));
        if (up)
        {
            as.inc(eax);
            as.inc(ecx);
        }
        else
        {
            as.dec(eax);
            as.dec(ecx);
        }
        as.mov(dword_ptr(rbp, off(&DspRegs::sp)), eax);
        as.and_(ecx, 0x1F);
        as.mov(byte_ptr(rbp, off(&DspRegs::sc)), cl);
    }

    void BlockEmitter::push()
    {
        startKnown = false;
        stepStack(true);
        as.and_(edi, 0xFFFFFF);
        as.and_(esi, 0xFFFFFF);
        as.shl(rsi, 24);
        as.or_(rdi, rsi);
        as.and_(eax, 15);
        as.mov(qword_ptr(rbp, rax, 3, off(&DspRegs::ss)), rdi);
    }

    void BlockEmitter::topEntry()
    {
        as.mov(eax, dword_ptr(rbp, off(&DspRegs::sp)));
        as.and_(eax, 15);
        as.mov(rax, qword_ptr(rbp, rax, 3, off(&DspRegs::ss)));
    }

    void BlockEmitter::pushReturn(uint32_t ret)
    {
        as.mov(esi, ret);
        as.mov(edi, dword_ptr(rbp, off(&DspRegs::sr)));
        push();
    }

    void BlockEmitter::popReturn()
    {
        topEntry();
        as.shr(rax, 24);
        as.and_(eax, 0xFFFFFF);
        as.mov(dword_ptr(rbp, off(&DspRegs::pc)), eax);
        stepStack(false);
    }

    void BlockEmitter::callWait(uint32_t pc)
    {
        as.mov(esi, pc);
        callHelper(helperWait);
    }

    void BlockEmitter::callLongInterrupt(uint32_t ret, bool ifFast)
    {
        as.mov(esi, ifFast ? 1 : 0);
        callHelper(helperLongInterrupt);
        if (!ifFast)
            return;
        const Label entered = as.newLabel();
        as.test(eax, eax);
        as.jnz(entered);
        pushReturn(ret);
        as.bind(entered);
    }

    void BlockEmitter::popReturnFromInterrupt()
    {
        topEntry();
        as.mov(edx, eax);
        as.and_(edx, 0xFFFFFF);
        as.mov(dword_ptr(rbp, off(&DspRegs::sr)), edx);
        as.shr(rax, 24);
        as.and_(eax, 0xFFFFFF);
        as.mov(dword_ptr(rbp, off(&DspRegs::pc)), eax);
        stepStack(false);
        as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(watch.mode)));
        as.mov(dword_ptr(rax), int32_t(ProcessingMode::DefaultPreventInterrupt));
        // the run loop's hook has work again: the mode's step back to the default
        as.mov(rax, uint64_t(reinterpret_cast<uintptr_t>(watch.stepFunc)));
        as.mov(rdx, uint64_t(reinterpret_cast<uintptr_t>(watch.serviceStep)));
        as.mov(qword_ptr(rax), rdx);
    }

    void BlockEmitter::doStart(uint32_t la, bool forever, bool countInReg, uint32_t count, uint32_t next)
    {
        laKnown = false;
        noLoopEnd = false;
        const Label go = as.newLabel();
        const Label done = as.newLabel();
        if (!forever)
        {
            if (countInReg)
                as.and_(edx, 0xFFFFFF);
            else
                as.mov(edx, count & 0xFFFFFF);
            if (countInReg || (count & 0xFFFFFF) == 0)
            {
                {
                    // a count of 0: 65,536 passes in the sixteen-bit mode, else none
                    const SkipLabel<BlockEmitter> none(*this);
                    as.test(edx, edx);
                    as.jnz(go);
                    const int sc = modeBit(SR_SC);
                    if (sc < 0)
                    {
                        as.test(dword_ptr(rbp, off(&DspRegs::sr)), 1u << SR_SC);
                        as.jz(none);
                    }
                    if (sc != 0)
                    {
                        as.mov(edx, 65536);
                        as.jmp(go);
                    }
                }
                storePc((la + 1) & 0xFFFFFF);
                as.jmp(done);
            }
        }
        as.bind(go);
        as.mov(esi, dword_ptr(rbp, off(&DspRegs::la)));
        as.mov(edi, dword_ptr(rbp, off(&DspRegs::lc)));
        push();
        as.mov(dword_ptr(rbp, off(&DspRegs::la)), la);
        if (!forever)
            as.mov(dword_ptr(rbp, off(&DspRegs::lc)), edx);
        as.mov(esi, next);
        as.mov(edi, dword_ptr(rbp, off(&DspRegs::sr)));
        push();
        // SR pushed: the flags count as read (a skipped loop pushes nothing)
        as.mov(dword_ptr(rbp, off(&DspRegs::ccrDirty)), 0);
        as.mov(eax, dword_ptr(rbp, off(&DspRegs::sr)));
        as.or_(eax, 1u << SR_LF);
        if (forever)
            as.or_(eax, 1u << SR_FV);
        else
            as.and_(eax, ~(1u << SR_FV));
        as.mov(dword_ptr(rbp, off(&DspRegs::sr)), eax);
        storePc(next);
        as.bind(done);
    }

    void BlockEmitter::doEnd()
    {
        laKnown = false;
        noLoopEnd = false;
        constexpr uint32_t loopBits = (1u << SR_LF) | (1u << SR_FV);
        topEntry();
        as.and_(eax, loopBits);
        as.mov(edx, dword_ptr(rbp, off(&DspRegs::sr)));
        as.and_(edx, ~loopBits);
        as.or_(edx, eax);
        as.mov(dword_ptr(rbp, off(&DspRegs::sr)), edx);
        stepStack(false);
        topEntry();
        as.mov(rcx, rax);
        as.shr(rcx, 24);
        as.and_(ecx, 0xFFFFFF);
        as.mov(dword_ptr(rbp, off(&DspRegs::la)), ecx);
        as.and_(eax, 0xFFFFFF);
        as.mov(dword_ptr(rbp, off(&DspRegs::lc)), eax);
        stepStack(false);
    }

    void BlockEmitter::interpreted(uint32_t pc, uint32_t next, bool last, bool pcKnown)
    {
        spill();
        flushCounters();
        if (!pcKnown)
            storePc(pc);
        as.mov(esi, next);
        callHelper(helperStep);
        if (!last)
        {
            as.test(eax, eax);
            as.jz(m_exit);
        }
    }
}
