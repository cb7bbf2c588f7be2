// The steps of one generated instruction on x86-64, and which planned
// instructions have generated code.
#include "dsp56300/jit/x64_generator.h"

namespace dsp56k::jit::x64
{
    namespace
    {
        // Registers the x86-64 moves read and write: X0 to B2, A and B, R0 to N7.
        bool moveRegister(uint32_t code) { return code >= 4 && code <= 31; }

        // Control registers MOVEC reads: M0 to M7, EP, VBA, SC, SZ, SR,
        // OMR, SP, the stack's SSH (which pops) and SSL, LA, LC.
        // (with the codes that name no register: read as $BADBAD, written to nothing)
        bool controlRead(uint32_t code)
        {
            return (code >= 32 && code <= 39) || code == 42 || code == 48 || code == 49 || (code >= 56 && code <= 63) ||
                   namesNoRegister(code);
        }

        // Control registers MOVEC writes: the same (M0 to M7 through the
        // core, which works out the address mode; SSH pushes).
        bool controlWrite(uint32_t code) { return controlRead(code); }

        // X, Y and P memory and peripheral registers (as calls into the
        // units; so are writes of P memory, which may drop compiled code).
        bool coversMemory(const MemMove& m)
        {
            return (m.area == MemArea_X || m.area == MemArea_Y || (m.area == MemArea_P && !m.periph)) &&
                   (moveRegister(m.reg) || (m.load ? controlWrite(m.reg) : controlRead(m.reg)));
        }

        // X, Y or P memory, a peripheral register, or an immediate source.
        bool coversTransferSide(const MemMove& m)
        {
            return m.area == MemArea_X || m.area == MemArea_Y || m.area == MemArea_P || m.ea.immediate;
        }

        bool coversMove(const Plan& p)
        {
            switch (p.move)
            {
            case Plan::NoMove: return true;
            case Plan::Imm: return moveRegister(p.dst) || controlWrite(p.dst);
            case Plan::RegReg: return (moveRegister(p.src) || controlRead(p.src)) && (moveRegister(p.dst) || controlWrite(p.dst));
            case Plan::Update: return true;
            case Plan::Lua: return moveRegister(p.dst);
            case Plan::Mem: return coversMemory(p.m[0]);
            case Plan::MemReg: return coversMemory(p.m[0]) && moveRegister(p.src) && moveRegister(p.dst);
            case Plan::XY: return coversMemory(p.m[0]) && coversMemory(p.m[1]);
            case Plan::L: return !p.m[0].periph && !p.m[1].periph;
            case Plan::Transfer: return coversTransferSide(p.m[0]) && coversTransferSide(p.m[1]);
            default: return false;
            }
        }

        bool coversAlu(const Plan& p)
        {
            switch (p.alu)
            {
            case Plan::NoAlu: case Plan::Tst: case Plan::Tfr: case Plan::Clr: case Plan::And: case Plan::Or: case Plan::Eor:
            case Plan::Mul: case Plan::Asl: case Plan::Asr: case Plan::Rnd: case Plan::Tcc: case Plan::Abs: case Plan::Neg:
            case Plan::Add: case Plan::Sub: case Plan::Cmp: case Plan::Cmpm: case Plan::Scaled: case Plan::Max: case Plan::Maxm:
            case Plan::Lsl: case Plan::Lsr: case Plan::Div: case Plan::Clb: case Plan::Merge:
            case Plan::Norm: case Plan::Normf: case Plan::Extract: case Plan::Insert: case Plan::Rol: case Plan::Ror:
            case Plan::Not: case Plan::AndControl: case Plan::OrControl: case Plan::Cmpu:
                return true;
            default:
                return false;
            }
        }
    }

    bool readsControl(const Plan& p)
    {
        // (a bit operation on a control register reads and writes it
        // through the register file on every pass, LC aside, which no
        // repeated instruction uses)
        if (p.bitOp != Plan::NoBit)
            return !p.bitMem && p.bitReg == 63;
        if (p.move == Plan::RegReg)
            return controlRead(p.src);
        for (uint32_t i = 0; i < memoryOperands(p); ++i)
            if (!p.m[i].load && controlRead(p.m[i].reg))
                return true;
        return false;
    }

    bool covers(const Plan& p)
    {
        const bool branch = p.branch == Plan::NoBranch || p.branch == Plan::Jump || p.branch == Plan::CondJump ||
                            p.branch == Plan::Call || p.branch == Plan::CondCall || p.branch == Plan::Return ||
                            p.branch == Plan::ReturnFromInterrupt ||
                            p.branch == Plan::Wait;
        const bool loop = p.loop == Plan::NoLoop || p.loop == Plan::EndDo || p.loop == Plan::Brk ||
                          (p.loop == Plan::DoLoop &&
                           (p.countFromEa ? p.m[0].area == MemArea_X || p.m[0].area == MemArea_Y
                                          : !p.countFromReg || moveRegister(p.countReg)));
        const bool bits = p.bitOp == Plan::NoBit ||
                          (p.bitMem ? p.m[0].area == MemArea_X || p.m[0].area == MemArea_Y
                                    : moveRegister(p.bitReg) || controlRead(p.bitReg));
        const bool move = p.bitMem || p.countFromEa || coversMove(p);
        return bits && branch && loop && move && coversAlu(p);
    }

    void Generator::bitOperation(const Plan& p, const Gp& v)
    {
        const Gp old = e.tmpW();
        m_bitValue = old;
        if (p.bit < 24)
        {
            as.mov(old, v);
            as.shr(old, p.bit);
            as.and_(old, 1);
        }
        else
            as.xor_(old, old);
        if (p.bitBranch)
            return;
        // C the bit as it was
        e.materialize();
        const Gp sr = e.regW(P_SR);
        as.and_(sr, ~1u);
        as.or_(sr, old);
        e.written(P_SR);
        if (p.bit >= 24)
            return;
        const uint32_t mask = 1u << p.bit;
        switch (p.bitOp)
        {
        case Plan::BitClear: as.and_(v, ~mask); break;
        case Plan::BitSet: as.or_(v, mask); break;
        case Plan::BitChange: as.xor_(v, mask); break;
        default: break;
        }
    }

    Gp Generator::condition(uint32_t cc)
    {
        // C, N, V and Z straight from the pending flags where the last
        // flag-setting instruction wrote them all (they stay pending)
        static constexpr uint32_t needs[8] = {1u << SR_C, (1u << SR_N) | (1u << SR_V), 1u << SR_Z, 1u << SR_N, 0, 0, 0,
                                              (1u << SR_Z) | (1u << SR_N) | (1u << SR_V)};
        const LazyFlags& lz = e.pendingFlags();
        const uint32_t need = needs[cc & 7];
        if (need && lz.pending && (lz.clear & need) == need)
        {
            const Gp t = e.tmpW();
            const Gp u = e.tmpW();
            auto n = [&](const Gp& d) {
                as.mov(d.r64(), r11);
                as.shr(d.r64(), 63);
            };
            auto v = [&](const Gp& d) {
                if (!lz.v)
                    as.xor_(d, d);
                else
                {
                    as.mov(d, r10d);
                    as.shr(d, SR_V);
                    as.and_(d, 1);
                }
            };
            auto z = [&](const Gp& d) {
                as.xor_(d, d);
                as.test(r11, r11);
                as.sete(d.r8());
            };
            switch (cc & 7)
            {
            case 0:
                if (lz.c)
                {
                    as.mov(t, r10d);
                    as.and_(t, 1);
                }
                else
                    as.xor_(t, t);
                break;
            case 1: n(t); v(u); as.xor_(t, u); break;
            case 2: z(t); break;
            case 3: n(t); break;
            default: n(t); v(u); as.xor_(t, u); z(u); as.or_(t, u); break;
            }
            if (cc < 8)
                as.xor_(t, 1);
            return t;
        }
        e.materialize();
        const Gp sr = e.regW(P_SR);
        const Gp t = e.tmpW();
        const Gp u = e.tmpW();
        auto bit = [&](const Gp& d, uint32_t n) {
            as.mov(d, sr);
            as.shr(d, n);
            as.and_(d, 1);
        };
        switch (cc & 7)
        {
        case 0: bit(t, SR_C); break;
        case 1: bit(t, SR_V); bit(u, SR_N); as.xor_(t, u); break;     // N xor V
        case 2: bit(t, SR_Z); break;
        case 3: bit(t, SR_N); break;
        case 4:
            // Z, or neither U nor E
            as.xor_(t, t);
            as.test(sr, (1u << SR_U) | (1u << SR_E));
            as.sete(t.r8());
            bit(u, SR_Z);
            as.or_(t, u);
            break;
        case 5: bit(t, SR_E); break;
        case 6: bit(t, SR_L); break;
        default:
            // Z, or N xor V
            bit(t, SR_V);
            bit(u, SR_N);
            as.xor_(t, u);
            bit(u, SR_Z);
            as.or_(t, u);
            break;
        }
        if (cc < 8)
            as.xor_(t, 1);
        return t;
    }

    void Generator::target(const Plan& p, const Gp& pcReg)
    {
        if (!p.targetFromReg)
        {
            as.mov(pcReg, p.target);
            return;
        }
        static constexpr uint32_t kinds[4] = {2, 1, 3, 0};  // -N, +N, -1, +1
        const uint32_t pr = P_R0 + p.n;
        switch (p.targetMmm)
        {
        case 4:
            as.mov(pcReg, e.regW(pr));
            as.add(pcReg, p.target);
            as.and_(pcReg, 0xFFFFFF);
            return;
        case 5:
            // (Rn+Nn): Rn stays
            modified(p.n, 1, pcReg);
            return;
        case 7:
            // -(Rn): the target is Rn after its step down
            modified(p.n, 3, pcReg);
            as.mov(e.regW(pr), pcReg);
            e.written(pr);
            return;
        default:
            // the post-updates: the target is Rn before its update
            as.mov(pcReg, e.regW(pr));
            modified(p.n, kinds[p.targetMmm & 3], e.regW(pr));
            e.written(pr);
            return;
        }
    }

    Gp Generator::branch(const Plan& p, const std::function<void(const Gp&)>& onCondition)
    {
        if (p.bitBranch)
        {
            // the bit alone lives on past its test: into the first
            // temporary, the address's and the word's free again
            const uint32_t before = e.tmpMark();
            run(p);
            e.tmpRelease(before);
            const Gp bit = e.tmpW();
            if (bit.id() != m_bitValue.id())
                as.mov(bit, m_bitValue);
            m_bitValue = bit;
        }
        const Gp pcReg = e.tmpW();
        const uint32_t mark = e.tmpMark();
        if (p.branch == Plan::CondJump)
        {
            Gp c = m_bitValue;
            if (p.bitBranch)
            {
                if (!p.bitWanted)
                    as.xor_(c, 1);
            }
            else
                c = condition(p.cc);
            if (onCondition)
                onCondition(c);
            const Gp nx = e.tmpW();
            as.mov(nx, m_next);
            target(p, pcReg);
            as.test(c, c);
            as.cmovz(pcReg, nx);
        }
        else
            target(p, pcReg);
        // the PC alone lives on (the flags may still be pending)
        e.tmpRelease(mark);
        return pcReg;
    }

    void Generator::checkModes(const Plan& p)
    {
        const bool rounding = needsRoundingMode(p);
        if ((dependsOnScaling(p) || p.round) && !e.modesChecked(rounding))
            checkScaling(rounding);
        forEachModifiedAddress(p, [&](uint32_t n) { checkAddressMode(n); });
    }

    void Generator::checkScaling(bool rounding)
    {
        if (e.modesKnown())
        {
            // (SR in a host register all the same: the flags that follow
            // and a loop's head keep it there)
            e.regW(P_SR);
            e.setModesChecked(rounding);
            return;
        }
        if (compareModes(rounding) == 0)
            as.jnz(side());
        else
        {
            // written for a scaling or rounding mode: dropped when another
            // one runs it
            as.jne(e.sideExit(m_pc, m_next, true));
        }
        e.setModesChecked(rounding);
    }

    uint32_t Generator::compareModes(bool rounding)
    {
        const uint32_t mask = (3u << SR_S0) | (rounding ? 1u << SR_RM : 0);
        const uint32_t modes = (scalingOf(e.m_regs) << SR_S0) | (rounding && twosComplementRounding(e.m_regs) ? 1u << SR_RM : 0);
        if (modes == 0)
        {
            as.test(e.regW(P_SR), mask);
            return modes;
        }
        const uint32_t mark = e.tmpMark();
        const Gp t = e.tmpW();
        as.mov(t, e.regW(P_SR));
        as.and_(t, mask);
        as.cmp(t, modes);
        e.tmpRelease(mark);
        return modes;
    }

    void Generator::checkLoopHeadModes(const bool (&addressModes)[8], bool scaling, bool rounding, const Label& other)
    {
        if (scaling && e.modesKnown())
            checkScaling(rounding);
        else if (scaling && !e.modesChecked(rounding))
        {
            compareModes(rounding);
            as.jne(other);
            e.setModesChecked(rounding);
        }
        for (uint32_t n = 0; n < 8; ++n)
            if (addressModes[n] && !e.modeChecked(n))
            {
                const int32_t mod = e.m_regs.modulus[n];
                const uint32_t mask = e.m_regs.addressMask[n];
                as.cmp(dword_ptr(rbp, off(&DspRegs::modulus) + int32_t(n) * 4), mod);
                as.jne(other);
                as.cmp(dword_ptr(rbp, off(&DspRegs::addressMask) + int32_t(n) * 4), mask);
                as.jne(other);
                if (!(mod == 0 && mask == 0xFFFFFF))
                {
                    as.cmp(dword_ptr(rbp, off(&DspRegs::m) + int32_t(n) * 4), e.m_regs.m[n]);
                    as.jne(other);
                }
                e.setModeChecked(n);
            }
    }

    void Generator::checkLoopHeadAddresses(const uint32_t (&below)[8], const Label& other)
    {
        for (uint32_t n = 0; n < 8; ++n)
            if (below[n])
            {
                as.cmp(e.regW(P_R0 + n), below[n]);
                as.jae(other);
                e.setAddressBelow(n, below[n]);
            }
    }

    void Generator::checkLoopHeadEnd(uint32_t la, const Label& other)
    {
        as.cmp(dword_ptr(rbp, off(&DspRegs::la)), la);
        as.jne(other);
        // the loop's start: the top entry's SSH
        const uint32_t mark = e.tmpMark();
        const Gp t = e.tmp();
        as.mov(t.r32(), dword_ptr(rbp, off(&DspRegs::sp)));
        as.and_(t.r32(), 15);
        as.mov(t, qword_ptr(rbp, t, 3, off(&DspRegs::ss)));
        as.shr(t, 24);
        as.and_(t.r32(), 0xFFFFFF);
        as.cmp(t.r32(), e.blockStart);
        as.jne(other);
        e.tmpRelease(mark);
        e.laKnown = true;
        e.startKnown = true;
    }

    void Generator::checkLoopHeadNoLoop(uint32_t end, const Label& other)
    {
        const Label none = as.newLabel();
        as.test(e.regW(P_SR), 1u << SR_LF);
        as.jz(none);
        const uint32_t mark = e.tmpMark();
        const Gp t = e.tmpW();
        as.mov(t, dword_ptr(rbp, off(&DspRegs::la)));
        as.sub(t, e.blockStart);
        as.cmp(t, end - e.blockStart);
        as.jb(other);
        e.tmpRelease(mark);
        as.bind(none);
        e.noLoopEnd = true;
    }

    void Generator::run(const Plan& p)
    {
        Operands o;
        const uint32_t mark = e.tmpMark();
        // 1. Every check that may send the instruction to the
        // interpreter, before anything changes.
        checkModes(p);
        runAddresses(p, o);
        // 2. What the move reads, before the ALU changes anything.
        runReads(p, o);
        if (p.bitOp != Plan::NoBit)
        {
            // a bit operation (no move, no ALU) on memory or a register
            if (!p.bitMem)
                o.moved[0] = readReg(p.bitReg);
            bitOperation(p, o.moved[0]);
            if (p.bitOp != Plan::BitTest)
            {
                if (p.bitMem && p.m[0].periph)
                    peripheralWrite(p.m[0], o.moved[0]);
                else if (p.bitMem)
                    storeOperand(p, o, 0, o.moved[0]);
                else
                    writeReg(p.bitReg, o.moved[0]);
            }
            updateAddresses(p, o);
            return;
        }
        // 3. Address registers and memory, which the ALU does not read;
        // the values for registers stay, in the first temporaries.
        runStores(p, o, mark);
        // 4. The ALU.
        if (!p.moveWritesD)
        {
            alu(p);
            // 5. The move's writes of registers.
            runWrites(p, o);
            return;
        }
        // The accumulator both write: the move writes into its value from
        // before the ALU, and the ALU's result replaces that where it
        // differs from the value before (kept in the frame meanwhile).
        const uint32_t dp = p.d ? P_B : P_A;
        const Mem before = qword_ptr(rsp, BlockEmitter::SharedAccOffset);
        const Mem result = qword_ptr(rsp, BlockEmitter::SharedAccOffset + 8);
        as.mov(before, e.reg(dp));
        alu(p);
        {
            const Gp d = e.reg(dp);
            as.mov(result, d);
            as.mov(d, before);
            e.written(dp);
        }
        runWrites(p, o);
        e.tmpRelease(mark);
        const Gp r = e.tmp();
        const Gp d = e.reg(dp);
        as.mov(r, result);
        as.cmp(r, before);
        as.cmovne(d, r);
        e.written(dp);
    }

    void Generator::runAddresses(const Plan& p, Operands& o)
    {
        static constexpr uint32_t kinds[4] = {2, 1, 3, 0};  // -N, +N, -1, +1
        o.memCount = memoryOperands(p);
        for (uint32_t i = 0; i < o.memCount; ++i)
            o.dynamic[i] = dynamicOperand(p, i);
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            const MemMove& m = p.m[i];
            if (m.ea.immediate || m.periph)
                continue;
            if (p.move == Plan::L && i == 1)
            {
                // the Y half at the X half's address
                o.addr[1].addr = o.addr[0].addr;
                o.addr[1].constant = o.addr[0].constant;
                o.addr[1].value = o.addr[0].value;
                o.addr[1].absent = o.addr[0].absent;
                continue;
            }
            Operands::Addr& a = o.addr[i];
            // (Rn) and the post-update modes address through Rn's pool
            // register itself: Rn changes only after every access
            if (m.ea.absolute && !o.dynamic[i] && e.addressing.plainAt(m.ea.value, e.m_mem.directLimit(m.area), m.routed))
            {
                // plain memory at an address known now
                a.constant = true;
                a.value = m.ea.value;
                continue;
            }
            if (m.ea.absolute && !o.dynamic[i] && absentWord(m, e.m_mem, e.addressing))
            {
                a.absent = true;
                continue;
            }
            if (m.ea.absolute)
            {
                a.addr = e.tmpW();
                as.mov(a.addr, m.ea.value);
            }
            else
                switch (m.ea.mmm)
                {
                case 4: a.addr = e.regW(P_R0 + m.ea.n); a.reg = int(m.ea.n); break;
                case 5: a.addr = e.tmpW(); modified(m.ea.n, 1, a.addr); break;
                case EaDisplaced: a.addr = e.tmpW(); displaced(m.ea.n, int32_t(m.ea.value), a.addr); break;
                case 7:
                    // -(Rn): the address is the new Rn
                    a.addr = e.tmpW();
                    modified(m.ea.n, 3, a.addr);
                    a.update = a.preDecrement = true;
                    break;
                default:
                    a.addr = e.regW(P_R0 + m.ea.n);
                    a.reg = int(m.ea.n);
                    a.update = true;
                    a.kind = kinds[m.ea.mmm & 3];
                    break;
                }
            if (!o.dynamic[i])
                checkAddress(a.addr, m.area, m.routed, a.reg);
        }
    }

    void Generator::runReads(const Plan& p, Operands& o)
    {
        if (p.move == Plan::RegReg)
        {
            o.moved[0] = readReg(p.src);
            if (p.plusValue)
            {
                as.add(o.moved[0], p.value);
                as.and_(o.moved[0], 0xFFFFFF);
            }
        }
        else if (p.move == Plan::Lua)
        {
            static constexpr uint32_t kinds[4] = {2, 1, 3, 0};  // -N, +N, -1, +1
            o.moved[0] = e.tmpW();
            if (p.displaced)
                displaced(p.n, int32_t(p.value), o.moved[0]);
            else
                modified(p.n, kinds[p.mm & 3], o.moved[0]);
        }
        else if (p.move == Plan::Imm)
        {
            o.moved[0] = e.tmpW();
            as.mov(o.moved[0], p.value & 0xFFFFFF);
        }
        if (p.move == Plan::L && !p.m[0].load)
        {
            readLLL(p.dst, o.moved[0], o.moved[1]);
            return;
        }
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            const MemMove& m = p.m[i];
            if (m.ea.immediate)
            {
                o.moved[i] = e.tmpW();
                as.mov(o.moved[i], m.ea.value & 0xFFFFFF);
            }
            else if (m.load && m.periph)
                o.moved[i] = peripheralRead(m);
            else if (m.load)
            {
                // plain memory holds 24-bit words
                o.clean[i] = (!o.dynamic[i] && m.area != MemArea_P) || knownPlain(m, o.addr[i].reg);
                o.moved[i] = loadOperand(p, o, i);
            }
            else if (p.move != Plan::Transfer)
                o.moved[i] = readReg(m.reg);
        }
        // (after the memory's word: kept in a later temporary)
        if (p.move == Plan::MemReg)
            o.moved[1] = readReg(p.src);
    }

    void Generator::updateAddresses(const Plan& p, const Operands& o)
    {
        static constexpr uint32_t kinds[4] = {2, 1, 3, 0};  // -N, +N, -1, +1
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            const Operands::Addr& a = o.addr[i];
            if (!a.update)
                continue;
            const uint32_t n = p.m[i].ea.n;
            const uint32_t pr = P_R0 + n;
            const uint32_t below = e.addressBelow(n);
            if (a.preDecrement)
                as.mov(e.regW(pr), a.addr);
            else
                modified(n, a.kind, e.regW(pr));
            e.written(pr);
            if (!a.preDecrement && below && staysBelow(n, a.kind, below))
                e.setAddressBelow(n, below);
        }
        if (p.move == Plan::Update)
        {
            modified(p.n, kinds[p.mm & 3], e.regW(P_R0 + p.n));
            e.written(P_R0 + p.n);
        }
    }

    void Generator::runStores(const Plan& p, Operands& o, uint32_t mark)
    {
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            const MemMove& m = p.m[i];
            // a transfer stores what its first operand read
            const Gp v = p.move == Plan::Transfer ? o.moved[0] : o.moved[i];
            if (m.load)
                continue;
            if (m.periph)
                peripheralWrite(m, v);
            else if (o.addr[i].absent)
                continue;
            else if (m.area == MemArea_P && o.addr[i].constant)
            {
                const Gp addr = e.tmpW();
                as.mov(addr, o.addr[i].value);
                programWrite(addr, v);
            }
            else if (m.area == MemArea_P)
                programWrite(o.addr[i].addr, v);
            else
                storeOperand(p, o, i, v);
        }
        if (p.move == Plan::Transfer)
        {
            updateAddresses(p, o);
            return;
        }
        // the address registers updated in place
        updateAddresses(p, o);
        // the registers' values down to the first temporaries (each moves
        // to a lower one, so none is overwritten before it is read)
        e.tmpRelease(mark);
        auto keep = [&](Gp& v) {
            const Gp t = e.tmpW();
            if (t.id() != v.id())
                as.mov(t, v.r32());
            v = t;
        };
        if (p.move == Plan::RegReg || p.move == Plan::Imm || p.move == Plan::Lua)
            keep(o.moved[0]);
        for (uint32_t i = 0; i < o.memCount; ++i)
            if (p.m[i].load)
                keep(o.moved[i]);
        if (p.move == Plan::MemReg)
            keep(o.moved[1]);
    }

    void Generator::runWrites(const Plan& p, Operands& o)
    {
        if (p.move == Plan::Transfer)
            return;
        if (p.move == Plan::L)
        {
            if (p.m[0].load)
                writeLLL(p.dst, o.moved[0], o.moved[1]);
            return;
        }
        // (MOVE #xx gives X0 to Y1, A and B a fraction, as without the
        // sixteen-bit mode)
        const bool fraction = p.move == Plan::Imm && p.moveInst == Move_xx && (p.dst < 8 || p.dst == 14 || p.dst == 15);
        if (p.move == Plan::RegReg || p.move == Plan::Imm || p.move == Plan::Lua)
            writeReg(p.dst, o.moved[0], false, !fraction);
        if (p.move == Plan::MemReg)
            writeReg(p.dst, o.moved[1]);
        if (p.countFromEa)
        {
            // DO's count, for the loop's start
            m_loaded = o.moved[0];
            return;
        }
        for (uint32_t i = 0; i < o.memCount; ++i)
            if (p.m[i].load)
                writeReg(p.m[i].reg, o.moved[i], o.clean[i]);
    }
}
