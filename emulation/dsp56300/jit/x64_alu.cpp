// Generated data ALU instructions on x86-64: multiply and accumulate (also
// rounded), add, subtract, compare, test, transfer (also conditional), clear,
// the 24-bit logic and logical shifts, arithmetic shifts, ABS, NEG, RND, ADC,
// SBC, ADDL, ADDR, SUBL, SUBR, CMPM, MAX, MAXM, DIV, NORM, NORMF, CLB, MERGE,
// EXTRACT, EXTRACTU and INSERT, with their condition
// codes. Accumulators are held shifted up by 8 bits, so the host's
// 64-bit carry and overflow are the DSP's 56-bit ones.
#include "dsp56300/jit/x64_generator.h"

#include "dsp56300/jit/jit.h"

#include <algorithm>
#include <utility>

namespace dsp56k::jit::x64
{
    namespace
    {
        // The host turns a register into another in one step (BMI2).
        bool hostHasRorx()
        {
            static const bool has = asmjit::CpuInfo::host().features().x86().hasBMI2();
            return has;
        }
    }

    Gp Generator::accSource(const Plan& p)
    {
        const Gp t = e.tmp();
        const AccOperand source = accOperand(p);
        switch (source.kind)
        {
        case AccOperand::Immediate: as.mov(t, uint64_t(p.immValue)); break;
        case AccOperand::Accumulator: as.mov(t, e.reg(source.preg)); break;
        case AccOperand::Long:
            as.mov(t, e.reg(source.preg));
            if (e.sixteenBit)
            {
                // the two words' upper sixteen bits side by side, at bits
                // 47-32 and 31-16 of the 48
                const Gp low = e.tmp();
                as.mov(low.r32(), t.r32());
                as.and_(low.r32(), 0xFFFF00);
                as.shl(low, 8);
                as.shr(t, 32);
                as.shl(t, 32);
                as.or_(t, low);
            }
            as.shl(t, 16);
            as.sar(t, 8);
            break;
        case AccOperand::Word:
            as.mov(t, e.reg(source.preg));
            if (source.upper)
                as.shr(t, 24);
            // (sixteen-bit arithmetic: the word's upper sixteen bits only)
            if (e.sixteenBit)
                as.and_(t.r32(), 0xFFFF00);
            as.shl(t, 40);
            as.sar(t, 8);
            break;
        }
        return t;
    }

    namespace
    {
        // EXTRACT, EXTRACTU and INSERT in sixteen-bit arithmetic, on the
        // accumulators' 40-bit views: the core's handler runs them.
        void bitFieldSixteen(Jit* jit, uint32_t control, uint32_t request)
        {
            jit->dsp().saBitfield(control, request);
        }
    }

    void Generator::setFlags(const Gp& r, uint32_t clear, bool c, bool v)
    {
        if (r.id() != r11.id())
        {
            e.noteFlags(clear);
            as.mov(r11, r);
            e.flagStep(r11);
        }
        if (!c && !v)
        {
            as.xor_(r10d, r10d);
            e.flagStep(r10);
        }
        e.endFlags(clear, c, v);
        e.vInL = false;
    }

    void Generator::alu(const Plan& p)
    {
        dispatchAlu(*this, p);
    }

    void Generator::aluTest(const Plan&, uint32_t dp)
    {
        e.beginFlags(nzue | (1u << SR_V));
        setFlags(e.reg(dp), nzue | (1u << SR_V), false, false);
    }

    void Generator::aluTransfer(const Plan& p, uint32_t dp)
    {
        const Gp s = accSource(p);
        as.mov(e.reg(dp), s);
        e.written(dp);
    }

    void Generator::aluRound(const Plan&, uint32_t dp)
    {
        const uint32_t clear = nzue | (1u << SR_V);
        e.beginFlags(clear);
        const Gp d = e.reg(dp);
        // (a block of a chain knows RM: elsewhere it is read when run)
        round(d, e.modesKnown() ? roundingWritten() : Rounding::WhenRun);
        e.written(dp);
        setFlags(d, clear, false, false);
    }

    void Generator::aluMultiply(const Plan& p, uint32_t dp)
    {
        static constexpr uint8_t s1of[8] = {0, 1, 2, 3, 0, 1, 2, 3};    // x0 y0 x1 y1
        static constexpr uint8_t s2of[8] = {0, 1, 0, 1, 3, 0, 1, 2};
        const uint32_t clear = nzue | (1u << SR_V);
        e.beginFlags(clear);
        // A low word (X0, Y0) as a factor sign-extends into bits 9 up
        // at no cost: the product then lands where the accumulator holds
        // it (bit 8, one more for the fraction).
        // (turned in one step where the host has rorx)
        auto factor = [&](uint32_t which, uint32_t up) {
            const Gp t = e.tmp();
            const Operand word = e.half(which & 1 ? P_Y : P_X, which & 2);
            if (hostHasRorx())
                as.emit(Inst::kIdRorx, t, word, asmjit::Imm((which & 2) ? 48 : 24));
            else
            {
                as.emit(Inst::kIdMov, t, word);
                as.shl(t, (which & 2) ? 16 : 40);
            }
            as.sar(t, 40 - up);
            return t;
        };
        uint32_t w1 = s1of[p.qqq], w2 = s2of[p.qqq];
        if (w2 & 2)
            std::swap(w1, w2);
        const bool scaled = !(w2 & 2);
        const Gp s1 = factor(w1, 0);
        const Gp s2 = factor(w2, scaled ? 9 : 0);
        as.imul(s1, s2);
        if (!scaled)
            as.shl(s1, 9);
        if (p.negate)
            as.neg(s1);
        const Gp d = e.reg(dp);
        if (p.accumulate)
        {
            // an overflow sets V and L on a path of its own
            as.xor_(r10d, r10d);
            e.flagStep(r10);
            as.add(d, s1);
            overflowSetsVAndL(true);
        }
        else
            as.mov(d, s1);
        if (p.round)
            round(d, roundingWritten());
        e.written(dp);
        setFlags(d, clear, false, p.accumulate);
        // L is set with V where the sum overflows
        e.vInL = p.accumulate;
    }

    void Generator::aluMultiplyFactors(const Plan& p, uint32_t dp)
    {
        const uint32_t clear = nzue | (1u << SR_V);
        e.beginFlags(clear);
        auto factor = [&](uint32_t which, bool isUnsigned) {
            const Gp t = e.tmp();
            as.emit(Inst::kIdMov, t, e.half(which & 1 ? P_Y : P_X, which & 2));
            as.shl(t, (which & 2) ? 16 : 40);
            if (isUnsigned)
                as.shr(t, 40);
            else
                as.sar(t, 40);
            return t;
        };
        const Gp s1 = factor(p.f1, p.f1Unsigned);
        // (by a constant power of two, not negated: a shift)
        const int32_t power = p.f2Immediate && !p.negate ? powerOfTwo(p.immValue) : -1;
        if (power >= 0)
            as.shl(s1, uint32_t(9 + power));
        else
        {
            if (p.f2Immediate)
                as.imul(s1, s1, int32_t(p.immValue));
            else
                as.imul(s1, factor(p.f2, p.f2Unsigned));
            as.shl(s1, 9);
        }
        if (p.negate)
            as.neg(s1);
        const Gp d = e.reg(dp);
        if (p.dmac)
        {
            as.sar(d, 24);
            as.and_(d, -256);
        }
        if (p.accumulate)
        {
            // an overflow sets V and L on a path of its own
            as.xor_(r10d, r10d);
            e.flagStep(r10);
            as.add(d, s1);
            overflowSetsVAndL(true);
        }
        else
            as.mov(d, s1);
        if (p.round)
            round(d, roundingWritten());
        e.written(dp);
        setFlags(d, clear, false, p.accumulate);
        e.vInL = p.accumulate;
    }

    void Generator::aluCompareUnsigned(const Plan& p, uint32_t dp)
    {
        // C and N when D is below S, Z when they are equal, V cleared
        e.materialize();
        const Gp s = accSource(p);
        const Gp d = e.reg(dp);
        const Gp t = e.tmp();
        const Gp below = e.tmpW(), equal = e.tmpW();
        as.mov(t, d);
        as.shl(t, 8);
        as.shl(s, 8);
        as.xor_(below, below);
        as.xor_(equal, equal);
        as.cmp(t, s);
        as.setb(below.r8());
        as.sete(equal.r8());
        const Gp sr = e.regW(P_SR);
        as.and_(sr, ~((1u << SR_C) | (1u << SR_V) | (1u << SR_Z) | (1u << SR_N)));
        as.or_(sr, below);
        as.shl(below, SR_N);
        as.or_(sr, below);
        as.shl(equal, SR_Z);
        as.or_(sr, equal);
        e.written(P_SR);
    }

    Generator::Rounding Generator::roundingWritten() const
    {
        return twosComplementRounding(e.m_regs) ? Rounding::TwosComplement : Rounding::Convergent;
    }

    void Generator::round(const Gp& d, Rounding how)
    {
        // to nearest at bit 32 (bit 24 of the value; 33 scaling down, 31
        // up), a tie to even
        const uint32_t at = roundingBit(scalingOf(e.m_regs));
        const uint32_t mark = e.tmpMark();
        const Gp k = e.tmp();
        const Label notTie = as.newLabel();
        if (at > 32)
            as.mov(k, uint64_t(1) << (at - 1));
        else
            as.mov(k.r32(), 1u << (at - 1));
        as.add(d, k);
        // the two's complement rounding: a tie rounds up too
        if (how == Rounding::WhenRun)
        {
            as.test(e.regW(P_SR), 1u << SR_RM);
            as.jnz(notTie);
        }
        if (how != Rounding::TwosComplement)
        {
            // a tie: nothing below the kept bit
            if (at == 32)
                as.test(d.r32(), d.r32());
            else if (at < 32)
                as.test(d.r32(), (1u << at) - 1);
            else
            {
                as.mov(k, d);
                as.shl(k, 64 - at);
            }
            as.jnz(notTie);
            as.btr(d, at);
        }
        as.bind(notTie);
        as.shr(d, at);
        as.shl(d, at);
        e.tmpRelease(mark);
    }

    bool Generator::shiftOperands(const Plan& p, uint32_t dp, Gp& src, Gp& d)
    {
        e.beginFlags(nzue | 3u);
        src = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
        d = e.reg(dp);
        if (p.shift != 0)
            return false;
        if (d.id() != src.id())
            as.mov(d, src);
        as.xor_(r10d, r10d);
        return true;
    }

    void Generator::aluShiftLeft(const Plan& p, uint32_t dp)
    {
        if (p.shiftFromReg)
        {
            aluShiftByRegister(p, dp);
            return;
        }
        // by n (1 in the parallel form): C the last bit out, V when the
        // bits shifted through the sign were not all alike
        const uint32_t clear = nzue | 3u;
        const uint32_t n = p.shift;
        Gp src, d;
        if (!shiftOperands(p, dp, src, d))
        {
            const Gp t = e.tmp();
            if (n <= 56)
            {
                as.mov(r10, src);
                as.shr(r10, 64 - n);
                as.and_(r10d, 1);
            }
            else
                as.xor_(r10d, r10d);
            as.mov(t, src);
            as.sar(t, 63 - std::min<uint32_t>(n, 55));
            as.inc(t);
            as.cmp(t, 1);
            as.seta(t.r8());
            as.movzx(t.r32(), t.r8());
            as.shl(t.r32(), SR_V);
            as.or_(r10d, t.r32());
            if (n >= 56)
                as.xor_(d.r32(), d.r32());
            else
            {
                if (d.id() != src.id())
                    as.mov(d, src);
                as.shl(d, n);
            }
        }
        e.written(dp);
        setFlags(d, clear, true, true);
    }

    void Generator::aluShiftRight(const Plan& p, uint32_t dp)
    {
        if (p.shiftFromReg)
        {
            aluShiftByRegister(p, dp);
            return;
        }
        const uint32_t clear = nzue | 3u;
        const uint32_t n = p.shift;
        Gp src, d;
        if (!shiftOperands(p, dp, src, d))
        {
            as.mov(r10, src);
            as.shr(r10, n <= 56 ? n + 7 : 63);
            as.and_(r10d, 1);
            if (d.id() != src.id())
                as.mov(d, src);
            as.sar(d, std::min<uint32_t>(n + 8, 63));
            as.shl(d, 8);
        }
        e.written(dp);
        setFlags(d, clear, true, false);
    }

    void Generator::aluTransferIf(const Plan& p, uint32_t dp)
    {
        const Gp c = condition(p.cc);
        if (p.tccAcc)
        {
            const Gp s = accSource(p);
            const Gp d = e.reg(dp);
            as.test(c, c);
            as.cmovnz(d, s);
            e.written(dp);
        }
        if (p.tccR)
        {
            const Gp src = e.regW(P_R0 + p.rSrc);
            const Gp dst = e.regW(P_R0 + p.rDst);
            as.test(c, c);
            as.cmovnz(dst, src);
            e.written(P_R0 + p.rDst);
        }
    }

    void Generator::aluAbsNegate(const Plan& p, uint32_t dp)
    {
        // the most negative value stays as it is, with V
        const uint32_t clear = nzue | (1u << SR_V);
        e.beginFlags(clear);
        const Gp d = e.reg(dp);
        const Gp t = e.tmp();
        as.mov(t, d);
        as.neg(t);
        as.seto(r10b);
        as.movzx(r10d, r10b);
        as.shl(r10d, SR_V);
        if (p.alu == Plan::Neg)
            as.mov(d, t);
        else
        {
            as.test(d, d);
            as.cmovs(d, t);
        }
        e.written(dp);
        setFlags(d, clear, false, true);
    }

    void Generator::addWithCarry(const Plan& p, uint32_t dp)
    {
        // ADC, SBC: X or Y with C added or taken away as one unit of the
        // lowest bit, by the host's add and subtract with carry. For ADC
        // the source's low byte is all ones, so that a carry coming in at
        // bit 0 runs on into bit 8 and none does without it; for SBC a
        // borrow at bit 0 runs through the clear low bytes by itself. The
        // host's carry and overflow are then those of the whole sum.
        e.materialize();
        const Gp sr = e.regW(P_SR);
        const Gp s = accSource(p);
        const Gp d = e.reg(dp);
        if (p.alu == Plan::Add)
            as.or_(s, 0xFF);
        as.xor_(r10d, r10d);
        as.xor_(r11d, r11d);
        as.bt(sr, 0);
        if (p.alu == Plan::Add)
            as.adc(d, s);
        else
            as.sbb(d, s);
        as.setc(r10b);
        as.seto(r11b);
        as.and_(d, -256);
        as.shl(r11d, SR_V);
        as.or_(r10d, r11d);
        e.written(dp);
        setFlags(d, nzue | 3u, true, true);
    }

    void Generator::aluCompareMagnitude(const Plan& p, uint32_t dp)
    {
        // |D| - |S|, C when |D| is below |S| (without sign), V cleared
        const uint32_t clear = nzue | 3u;
        e.beginFlags(clear);
        const Gp s = accSource(p);
        const Gp d = e.reg(dp);
        const Gp ad = e.tmp();
        as.mov(ad, d);
        as.neg(ad);
        as.cmovs(ad, d);
        as.mov(r11, s);
        as.neg(r11);
        as.cmovs(r11, s);
        as.sub(ad, r11);
        as.setc(r10b);
        as.movzx(r10d, r10b);
        setFlags(ad, clear, true, false);
    }

    void Generator::aluScaled(const Plan& p, uint32_t dp)
    {
        // D doubled or halved, then the other accumulator added or taken
        // away. ADDL: doubling past the sign overflows too. ADDR: an
        // overflow counts only in saturation mode. SUBL and SUBR: C (SUBL
        // V too) when the sign of D changed, L untouched.
        const uint32_t clear = p.subtract ? (p.doubled ? nzue : nzue | 1u) : nzue | 3u;
        e.beginFlags(clear);
        const Gp d = e.reg(dp);
        const Gp s = e.reg(p.d ? P_A : P_B);
        const Gp t = e.tmp();
        as.mov(t, d);
        if (p.doubled)
            as.shl(t, 1);
        else
        {
            as.sar(t, 1);
            as.and_(t, -256);
        }
        if (p.subtract)
        {
            as.sub(t, s);
            as.mov(r10, d);
            as.xor_(r10, t);
            as.shr(r10, 63);
            as.mov(d, t);
            e.written(dp);
            if (!p.doubled)
            {
                setFlags(d, clear, true, false);
                return;
            }
            // V without L: straight into SR, the rest left pending
            const Gp sr = e.regW(P_SR);
            as.and_(sr, ~3u);
            as.or_(sr, r10d);
            as.shl(r10d, SR_V);
            as.or_(sr, r10d);
            e.written(P_SR);
            setFlags(d, clear, false, false);
            return;
        }
        if (p.doubled)
        {
            as.mov(r11, d);
            as.xor_(r11, t);
            as.shr(r11, 63);
        }
        else
            as.xor_(r11d, r11d);
        as.mov(d, t);
        as.add(d, s);
        as.setc(r10b);
        as.seto(t.r8());
        as.movzx(r10d, r10b);
        as.movzx(t.r32(), t.r8());
        if (!p.doubled)
        {
            // ADDR's overflow only in saturation mode
            const int sm = e.modeBit(SR_SM);
            if (sm < 0)
            {
                const Gp sr = e.regW(P_SR);
                as.mov(r11d, sr);
                as.shr(r11d, SR_SM);
                as.and_(t.r32(), r11d);
            }
            else if (sm == 0)
                as.xor_(t.r32(), t.r32());
            as.xor_(r11d, r11d);
        }
        as.or_(t.r32(), r11d);
        as.shl(t.r32(), SR_V);
        as.or_(r10d, t.r32());
        e.written(dp);
        setFlags(d, clear, true, true);
    }

    void Generator::aluMax(const Plan& p, uint32_t)
    {
        // B = A when A is not below B (by magnitude for MAXM); C when it is
        e.materialize();
        const Gp sr = e.regW(P_SR);
        // (A only read: from the register file where the pool does not hold it)
        const Operand a = e.valueOf(P_A);
        const Gp b = e.reg(P_B);
        const Gp c = e.tmpW();
        as.xor_(c, c);
        if (p.alu == Plan::Max)
        {
            as.emit(Inst::kIdCmp, a, b);
            as.setl(c.r8());
            as.emit(Inst::kIdCmovge, b, a);
        }
        else
        {
            // the magnitudes in r10 and r11, free once the flags are in SR
            as.emit(Inst::kIdMov, r10, a);
            as.neg(r10);
            as.emit(Inst::kIdCmovs, r10, a);
            as.mov(r11, b);
            as.neg(r11);
            as.cmovs(r11, b);
            as.cmp(r10, r11);
            as.setb(c.r8());
            as.emit(Inst::kIdCmovae, b, a);
        }
        e.written(P_B);
        as.and_(sr, ~1u);
        as.or_(sr, c);
        e.written(P_SR);
    }

    void Generator::aluLogicalShift(const Plan& p, uint32_t dp)
    {
        const bool rotate = p.alu == Plan::Rol || p.alu == Plan::Ror;
        Gp in;
        if (rotate)
        {
            // C in: pending still when the last flags set it (a run of
            // rotations keeps it in r10), else SR's
            in = e.tmpW();
            const LazyFlags& lz = e.pendingFlags();
            if (lz.pending && (lz.clear & (1u << SR_C)))
            {
                if (lz.c)
                {
                    as.mov(in, r10d);
                    as.and_(in, 1);
                }
                else
                    as.xor_(in, in);
            }
            else
            {
                as.mov(in, e.regW(P_SR));
                as.and_(in, 1);
            }
        }
        e.beginFlags(logicFlags(p.alu != Plan::Not));
        const Gp n = p.shiftFromReg ? readReg(g_sssRegisterCodes[p.sss], false).r64() : Gp();
        const Gp d = e.reg(dp);
        const Gp a1 = e.tmpW();
        const Gp c = e.tmpW();
        if (!rotate)
        {
            as.mov(a1.r64(), d);
            as.shr(a1.r64(), 32);
            as.and_(a1, 0xFFFFFF);
        }
        switch (p.alu)
        {
        case Plan::Lsl:
            // shifted in 64 bits: C is bit 24 (0 by 0 or beyond 24)
            if (p.shiftFromReg)
            {
                as.and_(n.r32(), 63);
                shiftBy(Shift::Left, a1.r64(), n);
            }
            else
                as.shl(a1.r64(), p.shift);
            as.mov(c.r64(), a1.r64());
            as.shr(c.r64(), 24);
            as.and_(c, 1);
            as.and_(a1, 0xFFFFFF);
            break;
        case Plan::Lsr:
            // one bit below the word kept for C
            as.add(a1, a1);
            if (p.shiftFromReg)
            {
                as.and_(n.r32(), 63);
                shiftBy(Shift::Right, a1.r64(), n);
            }
            else
                as.shr(a1, p.shift);
            as.mov(c, a1);
            as.and_(c, 1);
            as.shr(a1, 1);
            break;
        case Plan::Rol: case Plan::Ror:
        {
            // in place: the word one bit up (down) with C in at its end,
            // the rest of the accumulator kept (c and in hold the masks
            // for the while, C out taken before the accumulator changes);
            // then the word for the flags at the top of t
            const Gp t = a1.r64();
            const bool rol = p.alu == Plan::Rol;
            if (rol)
                as.lea(t, x86::ptr(d, d));
            else
            {
                as.mov(t, d);
                as.shr(t, 1);
            }
            as.mov(c.r64(), uint64_t(rol ? 0xFFFFFEull : 0x7FFFFFull) << 32);
            as.and_(t, c.r64());
            as.shl(in.r64(), rol ? 32 : 55);
            as.or_(t, in.r64());
            as.mov(c.r64(), d);
            as.shr(c.r64(), rol ? 55 : 32);
            as.and_(c, 1);
            as.mov(in.r64(), 0xFF000000FFFFFFFFull);
            as.and_(d, in.r64());
            as.or_(d, t);
            e.written(dp);
            as.shl(t, 8);
            setLogicFlags(t, &c, true);
            return;
        }
        default:    // NOT
            as.xor_(a1, 0xFFFFFF);
            break;
        }
        insert24(d, a1, 32, true);
        e.written(dp);
        setLogicFlags(a1, p.alu == Plan::Not ? nullptr : &c);
    }

    void Generator::aluShiftByRegister(const Plan& p, uint32_t dp)
    {
        // as by #n, n the register's low six bits: ASL with C the last bit
        // out and V when the bits shifted through the sign differ; ASR
        // with C the last bit out (the sign beyond 56)
        const uint32_t clear = nzue | 3u;
        e.beginFlags(clear);
        const Gp n = readReg(g_sssRegisterCodes[p.sss], false).r64();
        const Gp src = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
        const Gp d = e.reg(dp);
        const Gp t = e.tmp(), k = e.tmp();
        as.and_(n.r32(), 63);
        if (p.alu == Plan::Asl)
        {
            // C: bit 64 - n of the held value, for n from 1 to 56
            as.mov(t.r32(), 64);
            as.sub(t.r32(), n.r32());
            as.mov(r10, src);
            shiftBy(Shift::Right, r10, t);
            as.and_(r10d, 1);
            as.xor_(k.r32(), k.r32());
            as.cmp(n.r32(), 1);
            as.cmovb(r10d, k.r32());
            as.cmp(n.r32(), 56);
            as.cmova(r10d, k.r32());
            // V: the top 64 - (55 - min(n, 55)) bits not all alike
            as.mov(k.r32(), 55);
            as.cmp(n.r32(), k.r32());
            as.cmovbe(k.r32(), n.r32());
            as.mov(t.r32(), 63);
            as.sub(t.r32(), k.r32());
            as.mov(k, src);
            shiftBy(Shift::Arithmetic, k, t);
            as.inc(k);
            as.cmp(k, 1);
            as.seta(t.r8());
            as.movzx(t.r32(), t.r8());
            as.shl(t.r32(), SR_V);
            as.or_(r10d, t.r32());
            // the value: 0 from 56 up
            as.mov(t, src);
            shiftBy(Shift::Left, t, n);
            as.xor_(k.r32(), k.r32());
            as.cmp(n.r32(), 56);
            as.cmovb(k, t);
            as.mov(d, k);
            e.written(dp);
            setFlags(d, clear, true, true);
            return;
        }
        // C: bit n + 7 of the held value (63, the sign, from 57 up), none by 0
        as.lea(k.r32(), x86::ptr(n, 7));
        as.mov(t.r32(), 63);
        as.cmp(k.r32(), t.r32());
        as.cmova(k.r32(), t.r32());
        as.mov(r10, src);
        shiftBy(Shift::Right, r10, k);
        as.and_(r10d, 1);
        as.xor_(t.r32(), t.r32());
        as.test(n.r32(), n.r32());
        as.cmovz(r10d, t.r32());
        // the value: shifted right by n + 8 (63 at most), the low byte cleared
        as.lea(k.r32(), x86::ptr(n, 8));
        as.mov(t.r32(), 63);
        as.cmp(k.r32(), t.r32());
        as.cmova(k.r32(), t.r32());
        as.mov(t, src);
        shiftBy(Shift::Arithmetic, t, k);
        as.shl(t, 8);
        as.mov(d, t);
        e.written(dp);
        setFlags(d, clear, true, false);
    }

    void Generator::aluControlLogic(const Plan& p)
    {
        // MR and CCR are SR's second and first bytes, COM and EOM OMR's first and second
        const uint32_t imm = uint32_t(p.immValue) & 0xFF;
        const uint32_t shift = p.qqq == 0 || p.qqq == 3 ? 8 : 0;
        const uint32_t bits = imm << shift;
        const uint32_t mask = bits | ~(0xFFu << shift);
        e.materialize();
        if (p.qqq <= 1)
        {
            const Gp sr = e.regW(P_SR);
            // ANDI or ORI on MR that may change the scaling mode: the N, U
            // and E still unread come out under the new one, and the modes
            // are tested again by what follows
            const bool scaling = p.qqq == 0 && ((p.alu == Plan::AndControl ? ~mask : bits) & ((1u << SR_S0) | (1u << SR_S1)));
            const bool rescale = scaling && e.flagNote().where != EmitterState::FlagNote::Empty;
            const uint32_t mark = e.tmpMark();
            Gp old;
            if (rescale)
            {
                e.flushNote();
                old = e.tmpW();
                as.mov(old, sr);
            }
            if (p.alu == Plan::AndControl)
                as.and_(sr, mask & 0xFFFFFF);
            else
                as.or_(sr, bits);
            e.written(P_SR);
            if (rescale)
                e.rescaleNote(old);
            e.tmpRelease(mark);
            // (SC changed too: the sixteen-bit address mode is tested from
            // here on)
            const bool addressMode = p.qqq == 0 && ((p.alu == Plan::AndControl ? ~mask : bits) & (1u << SR_SC));
            if (scaling || addressMode)
                e.forgetModes();
        }
        else if (p.alu == Plan::AndControl)
            as.and_(x86::dword_ptr(rbp, off(&DspRegs::omr)), int32_t(mask & 0xFFFFFF));
        else
            as.or_(x86::dword_ptr(rbp, off(&DspRegs::omr)), int32_t(bits));
    }

    void Generator::aluDivide(const Plan& p, uint32_t dp)
    {
        // one step of a division: D shifted left with C coming in, S
        // added or taken away by the signs; C the quotient bit
        e.materialize();
        const Gp sr = e.regW(P_SR);
        const Gp d = e.reg(dp);
        const Gp s = e.tmp();
        const Gp old = e.tmp();
        const Gp t = e.tmp();
        as.emit(Inst::kIdMov, s, e.half(p.jjj & 1 ? P_Y : P_X, p.jjj & 2));
        if (p.jjj & 2)
            as.shr(s, 24);
        as.shl(s, 40);
        as.sar(s, 8);
        as.mov(old, d);
        as.mov(t.r32(), sr);
        as.and_(t.r32(), 1);
        as.shl(t, 8);
        as.mov(d, old);
        as.shl(d, 1);
        as.or_(d, t);
        const Label same = as.newLabel();
        const Label done = as.newLabel();
        as.mov(t, old);
        as.xor_(t, s);
        as.jns(same);
        as.add(d, s);
        as.jmp(done);
        as.bind(same);
        as.sub(d, s);
        as.bind(done);
        e.written(dp);
        // V and L: the sign changed in the shift; C
        as.mov(t, old);
        as.shl(t, 1);
        as.xor_(t, old);
        as.shr(t, 63);
        as.and_(sr, ~3u);
        as.shl(t.r32(), SR_V);
        as.or_(sr, t.r32());
        as.shl(t.r32(), SR_L - SR_V);
        as.or_(sr, t.r32());
        as.mov(t, d);
        as.shr(t, 63);
        as.xor_(t.r32(), 1);
        as.or_(sr, t.r32());
        e.written(P_SR);
    }

    void Generator::repeatDivide(const Plan& p, uint32_t passes)
    {
        // Each step adds |S| to D shifted left (the quotient bit C coming
        // in at its foot) where D was negative and takes it away otherwise,
        // which is the single step's choice by the signs of D and S. After
        // the first step C is D's sign inverted, so a later one adds
        // D < 0 ? |S| : 256 - |S| (C and the divisor together), chosen from
        // the flags of the step before. V is that of the last step; every
        // step's goes into L.
        const uint32_t dp = p.d ? P_B : P_A;
        e.materialize();
        const Gp sr = e.regW(P_SR);
        const Gp d = e.reg(dp);
        const Gp s = e.tmp();
        const Gp a = e.tmp();
        const Gp t = e.tmp();
        const Gp u = e.tmp();
        const Gp v = e.tmp();
        as.emit(Inst::kIdMov, s, e.half(p.jjj & 1 ? P_Y : P_X, p.jjj & 2));
        if (p.jjj & 2)
            as.shr(s, 24);
        as.shl(s, 40);
        as.sar(s, 8);
        as.mov(t, s);
        as.sar(t, 63);
        as.xor_(s, t);
        as.sub(s, t);
        const Label general = as.newLabel();
        const Label end = as.newLabel();
        // (its variable shift counts in cl: a is rcx as the unit's second
        // temporary)
        if (repDivideClosedForm(passes) && a.id() == x86::Gp::kIdCx)
            closedFormDivide(passes, sr, d, s, a, t, u, general, end);
        as.bind(general);
        as.mov(a.r32(), 256);
        as.sub(a, s);
        // the first step: C from SR
        as.mov(u.r32(), sr);
        as.and_(u.r32(), 1);
        as.shl(u.r32(), 8);
        as.mov(t, u);
        as.sub(t, s);
        as.add(u, s);
        as.test(d, d);
        as.cmovs(t, u);
        as.lea(v, x86::ptr(d, d));
        as.xor_(v, d);
        as.add(d, d);
        as.add(d, t);
        const auto step = [&](bool flagsLive) {
            if (!flagsLive)
                as.test(d, d);
            as.mov(t, a);
            as.cmovs(t, s);
            as.lea(u, x86::ptr(d, d));
            as.xor_(u, d);
            as.or_(v, u);
            as.add(d, d);
            as.add(d, t);
        };
        if (passes > RepDivideUnrolledPasses)
        {
            // the steps between the first and the last as a counted loop
            const Label head = as.newLabel();
            as.mov(x86::dword_ptr(x86::rsp, BlockEmitter::ScratchOffset), passes - 2);
            as.bind(head);
            step(false);
            as.dec(x86::dword_ptr(x86::rsp, BlockEmitter::ScratchOffset));
            as.jnz(head);
            as.test(d, d);
        }
        else
            for (uint32_t i = 2; i < passes; ++i)
                step(true);
        if (passes > 1)
        {
            // the last step, its V kept apart
            as.mov(t, a);
            as.cmovs(t, s);
            as.lea(u, x86::ptr(d, d));
            as.xor_(u, d);
            as.or_(v, u);
            as.add(d, d);
            as.add(d, t);
        }
        else
            as.mov(u, v);
        e.written(dp);
        // C := D >= 0, V of the last step, L or every step's V
        as.setns(t.r8());
        as.movzx(t.r32(), t.r8());
        as.shr(u, 63);
        as.shl(u.r32(), SR_V);
        as.or_(t.r32(), u.r32());
        as.shr(v, 63);
        as.shl(v.r32(), SR_L);
        as.or_(t.r32(), v.r32());
        as.and_(sr, ~3u);
        as.or_(sr, t.r32());
        e.written(P_SR);
        as.bind(end);
    }

    void Generator::closedFormDivide(uint32_t passes, const Gp& sr, const Gp& d, const Gp& s, const Gp& cx, const Gp& t,
                                     const Gp& u, const Label& general, const Label& end)
    {
        // With |S| = 2^k and 0 <= D < |S| no step overflows, and each one
        // moves D's bits below bit k up by one, the bit leaving at k
        // becoming the next C and the C before coming in at the foot. After
        // n of them: D's bits below k - n moved up by n, the incoming C
        // below them and D's top n - 1 bits below that; the last bit to
        // leave (bit k - n) is C, D is less |S| where it is clear. (k is
        // at least 32 in the accumulators' form, so k - (n - 1) > 8.)
        // cx must be rcx, for the shift by k.
        as.lea(t, x86::ptr(s, -1));
        as.test(t, s);
        as.jnz(general);
        as.cmp(d, s);
        as.jae(general);
        as.bsf(cx, s);
        as.sub(cx.r32(), passes - 1);
        as.mov(t, d);
        as.shr(t, cx.r8());
        as.shl(t, 8);
        as.lea(u, x86::ptr(s, s, 0, -1));
        as.shl(d, passes);
        as.and_(d, u);
        as.sub(d, s);
        as.add(d, t);
        as.mov(u.r32(), sr);
        as.and_(u.r32(), 1);
        as.shl(u.r32(), passes + 7);
        as.add(d, u);
        // C := D >= 0, V clear, L as it was
        as.setns(t.r8());
        as.movzx(t.r32(), t.r8());
        as.and_(sr, ~3u);
        as.or_(sr, t.r32());
        if (e.closedFormDivisions)
        {
            as.mov(t, uint64_t(reinterpret_cast<uintptr_t>(e.closedFormDivisions)));
            as.inc(x86::qword_ptr(t));
        }
        as.jmp(end);
    }

    void Generator::setLogicFlags(const Gp& r, const Gp* c, bool atTop)
    {
        // V cleared, N and Z of the 24-bit result, C from c when given, U
        // and E as they were: left pending, the word at the top of r11 (N
        // its sign, Z when all of it is 0); r is used up, or is at the
        // top already with atTop
        const uint32_t clear = logicFlags(c != nullptr);
        if (c)
        {
            as.mov(r10d, c->r32());
            e.flagStep(r10);
        }
        if (!atTop)
            as.shl(r.r64(), 40);
        setFlags(r.r64(), clear, c != nullptr, false);
    }

    void Generator::aluAddSubtract(const Plan& p, uint32_t dp)
    {
        if (p.carry)
        {
            addWithCarry(p, dp);
            return;
        }
        const uint32_t clear = nzue | 3u;
        e.beginFlags(clear);
        const Gp s = accSource(p);
        const Gp d = e.reg(dp);
        Gp r = d;
        if (p.alu == Plan::Cmp)
        {
            r = r11;
            as.mov(r, d);
        }
        as.xor_(r10d, r10d);
        if (p.alu == Plan::Add)
            as.add(r, s);
        else
            as.sub(r, s);
        // a carry out of the add, a borrow of the subtraction; an
        // overflow sets V and L on a path of its own
        as.setc(r10b);
        overflowSetsVAndL();
        if (p.alu != Plan::Cmp)
            e.written(dp);
        setFlags(r, clear, true, true);
        e.vInL = true;
    }

    void Generator::overflowSetsVAndL(bool onlyInSaturation)
    {
        // (saturation mode known when the block was written: no test of it)
        const int sm = onlyInSaturation ? e.modeBit(SR_SM) : 1;
        if (sm == 0)
            return;
        onlyInSaturation = sm < 0;
        const Gp sr = e.regW(P_SR);
        const Label overflow = as.newLabel();
        const Label back = as.newLabel();
        as.jo(overflow);
        as.bind(back);
        e.written(P_SR);
        Builder& b = as;
        e.cold([&b, sr, overflow, back, onlyInSaturation] {
            b.bind(overflow);
            if (onlyInSaturation)
            {
                b.test(sr, 1u << SR_SM);
                b.jz(back);
            }
            b.or_(r10d, 1u << SR_V);
            b.or_(sr, 1u << SR_L);
            b.jmp(back);
        });
    }

    void Generator::aluLogic(const Plan& p, uint32_t dp)
    {
        e.beginFlags(logicFlags(false));
        const Gp s = e.tmpW();
        if (p.immediate)
            as.mov(s, uint32_t(p.immValue) & 0xFFFFFF);
        else
        {
            as.emit(Inst::kIdMov, s.r64(), e.half(p.jjj & 1 ? P_Y : P_X, p.jjj & 2));
            if (p.jjj & 2)
                as.shr(s.r64(), 24);
            as.and_(s, 0xFFFFFF);
        }
        const Gp d = e.reg(dp);
        const Gp r = e.tmpW();
        as.mov(r.r64(), d);
        as.shr(r.r64(), 32);
        as.and_(r, 0xFFFFFF);
        if (p.alu == Plan::And)
            as.and_(r, s);
        else if (p.alu == Plan::Or)
            as.or_(r, s);
        else
            as.xor_(r, s);
        insert24(d, r, 32);
        e.written(dp);
        setLogicFlags(r, nullptr);
    }

    void Generator::aluClear(const Plan&, uint32_t dp)
    {
        e.materialize();
        as.xor_(e.regW(dp), e.regW(dp));
        e.written(dp);
        const Gp sr = e.regW(P_SR);
        as.and_(sr, ~((1u << SR_V) | (1u << SR_N) | (1u << SR_E)));
        as.or_(sr, (1u << SR_Z) | (1u << SR_U));
        e.written(P_SR);
    }

    void Generator::aluCountLeadingBits(const Plan& p, uint32_t dp)
    {
        // 8 minus the sign bits after the first (0 for 0), as a 24-bit
        // number into D1; the source's low byte is always clear, so it is
        // 0 exactly when its bits and its sign's differ nowhere
        e.beginFlags(logicFlags(false));
        const Gp s = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
        const Gp t = e.tmp();
        const Gp r = e.tmpW();
        const Label zero = as.newLabel();
        as.mov(t, s);
        as.sar(t, 63);
        as.xor_(t, s);
        as.xor_(r, r);
        as.bsr(t, t);
        as.jz(zero);
        // highest differing bit b: 62 - b sign bits after the first
        as.lea(r, x86::ptr(t, -54));
        as.and_(r, 0xFFFFFF);
        as.bind(zero);
        const Gp d = e.reg(dp);
        as.mov(d, r.r64());
        as.shl(d, 40);
        as.sar(d, 8);
        e.written(dp);
        setLogicFlags(r, nullptr);
    }

    void Generator::aluMerge(const Plan& p, uint32_t dp)
    {
        // D1's low 12 bits under the source's low 12
        e.beginFlags(logicFlags(false));
        const Gp s = readReg(g_sssRegisterCodes[p.sss], false);
        const Gp d = e.reg(dp);
        const Gp r = e.tmpW();
        if (e.sixteenBit)
        {
            // the source's bits 15-8 over D1's 15-8, in D1's bits 23-8;
            // D1's and D0's bits 7-0 cleared
            as.mov(r.r64(), d);
            as.shr(r.r64(), 32);
            as.and_(r, 0xFF00);
            as.and_(s, 0xFF00);
            as.shl(s, 8);
            as.or_(r, s);
            const Gp m = e.tmp();
            as.mov(m, ~0x00FFFFFF0000FF00ull);
            as.and_(d, m);
            as.mov(m.r32(), r);
            as.shl(m, 32);
            as.or_(d, m);
            e.written(dp);
            setLogicFlags(r, nullptr);
            return;
        }
        as.mov(r.r64(), d);
        as.shr(r.r64(), 32);
        as.and_(r, 0xFFF);
        as.shl(s, 12);
        as.or_(r, s);
        as.and_(r, 0xFFFFFF);
        insert24(d, r, 32);
        e.written(dp);
        setLogicFlags(r, nullptr);
    }

    void Generator::bitFieldCall(const Plan& p)
    {
        // the registers and the flags into the register file, the pool
        // empty after (the handler changes D and SR)
        e.spill();
        e.callOut(uint64_t(reinterpret_cast<uintptr_t>(&bitFieldSixteen)),
                  {p.control, bitFieldRequest(p)});
    }

    void Generator::aluExtract(const Plan& p, uint32_t dp)
    {
        if (e.sixteenBit)
        {
            bitFieldCall(p);
            return;
        }
        const uint32_t clear = nzue | 3u;
        e.beginFlags(clear);
        const Gp s = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
        const Gp d = e.reg(dp);
        if (p.fieldInRegister)
        {
            const Gp width = e.tmp();
            Gp offset;
            fieldControl(p, width, offset);
            const Gp field = e.tmp(), mask = e.tmp();
            const Label zero = as.newLabel(), done = as.newLabel();
            as.mov(field, s);
            as.shr(field, 8);
            shiftBy(Shift::Right, field, offset);
            as.mov(mask, 1);
            shiftBy(Shift::Left, mask, width);
            as.sub(mask, 1);
            as.and_(field, mask);
            if (p.signedField)
            {
                // from the field's top bit (the bits above the 56 are zeros)
                as.mov(mask, 64);
                as.sub(mask, width);
                shiftBy(Shift::Left, field, mask);
                shiftBy(Shift::Arithmetic, field, mask);
            }
            // no field: a width of 0 or over 56, an offset over 55
            as.mov(mask.r32(), width.r32());
            as.sub(mask.r32(), 1);
            as.cmp(mask.r32(), 55);
            as.ja(zero);
            as.cmp(offset.r32(), 55);
            as.ja(zero);
            as.shl(field, 8);
            as.mov(d, field);
            as.jmp(done);
            as.bind(zero);
            as.xor_(d.r32(), d.r32());
            as.bind(done);
        }
        else if (p.width == 0 || p.width > 56 || p.offset > 55)
            as.xor_(d.r32(), d.r32());
        else
        {
            // the field's bits above the 56 are zeros: no sign then
            const uint32_t w = std::min(p.width, 56 - p.offset);
            const uint32_t top = 8 + p.offset + w;
            const Gp t = e.tmp();
            as.mov(t, s);
            if (top < 64)
                as.shl(t, 64 - top);
            if (p.signedField && p.offset + p.width <= 56)
                as.sar(t, 64 - w);
            else
                as.shr(t, 64 - w);
            as.shl(t, 8);
            as.mov(d, t);
        }
        e.written(dp);
        setFlags(d, clear, false, false);
    }

    void Generator::aluInsert(const Plan& p, uint32_t dp)
    {
        if (e.sixteenBit)
        {
            bitFieldCall(p);
            return;
        }
        const uint32_t clear = nzue | 3u;
        e.beginFlags(clear);
        const Gp s = readReg(g_qqqRegisterCodes[p.qqq], false).r64();
        const Gp d = e.reg(dp);
        if (p.fieldInRegister)
        {
            const Gp width = e.tmp();
            Gp offset;
            fieldControl(p, width, offset);
            const Gp mask = e.tmp();
            as.mov(mask, 1);
            shiftBy(Shift::Left, mask, width);
            as.sub(mask, 1);
            as.and_(s, mask);
            shiftBy(Shift::Left, s, offset);
            shiftBy(Shift::Left, mask, offset);
            as.not_(mask);
            // the field's bits above the 56 fall out of D
            as.shr(d, 8);
            as.and_(d, mask);
            as.or_(d, s);
            as.shl(d, 8);
        }
        else if (p.width != 0 && p.offset < 56)
        {
            const uint32_t w = std::min(p.width, 56 - p.offset);
            const uint32_t pos = 8 + p.offset;
            const uint64_t mask = (w >= 64 ? ~0ull : ((1ull << w) - 1)) << pos;
            const Gp m = e.tmp();
            as.mov(m, mask);
            as.shl(s, pos);
            as.and_(s, m);
            as.not_(m);
            as.and_(d, m);
            as.or_(d, s);
        }
        e.written(dp);
        setFlags(d, clear, false, false);
    }

    void Generator::shiftBy(Shift kind, const Gp& x, const Gp& count)
    {
        auto shift = [&](const Gp& r) {
            if (kind == Shift::Left)
                as.shl(r, cl);
            else if (kind == Shift::Right)
                as.shr(r, cl);
            else
                as.sar(r, cl);
        };
        if (count.id() == Gp::kIdCx)
        {
            shift(x);
            return;
        }
        // the count into CL and back; x may be the one swapped out of RCX
        as.xchg(rcx, count.r64());
        shift(x.id() == Gp::kIdCx ? count.r64() : x);
        as.xchg(rcx, count.r64());
    }

    void Generator::aluNormalise(const Plan& p, uint32_t dp)
    {
        // one step: with E shifted right and Rn up by one; else when
        // unnormalised and not zero shifted left and Rn down
        const uint32_t clear = nzue | (1u << SR_V);
        e.materialize();
        // (N, U and E read here: none unread in the register file where
        // neither step is taken; each step stores its own result's)
        e.flushNote();
        const Gp sr = e.regW(P_SR);
        const Gp d = e.reg(dp);
        const Gp rn = e.regW(P_R0 + p.n);
        const Gp wrap = e.tmpW();
        const Gp t = e.tmpW();
        const Label notE = as.newLabel();
        const Label done = as.newLabel();
        // Rn wraps at sixteen bits in the sixteen-bit address mode
        const int sc = e.modeBit(SR_SC);
        as.mov(wrap, sc > 0 ? 0xFFFF : 0xFFFFFF);
        if (sc < 0)
        {
            as.mov(t, 0xFFFF);
            as.test(sr, 1u << SR_SC);
            as.cmovnz(wrap, t);
        }
        as.test(sr, 1u << SR_E);
        as.jz(notE);
        as.sar(d, 1);
        as.and_(d, -256);
        as.inc(rn);
        as.and_(rn, wrap);
        setFlags(d, clear, false, false);
        e.materialize();
        as.jmp(done);
        as.bind(notE);
        as.mov(t, sr);
        as.and_(t, (1u << SR_U) | (1u << SR_Z));
        as.cmp(t, 1u << SR_U);
        as.jne(done);
        as.mov(t.r64(), d);
        as.shl(d, 1);
        as.dec(rn);
        as.and_(rn, wrap);
        as.xor_(t.r64(), d);
        as.shr(t.r64(), 63);
        as.shl(t, SR_V);
        as.mov(r10d, t);
        setFlags(d, clear, false, true);
        e.materialize();
        as.bind(done);
        e.written(dp);
        e.written(P_R0 + p.n);
    }

    void Generator::aluNormaliseFast(const Plan& p, uint32_t dp)
    {
        // D shifted left by minus S when S is negative (V when bits of
        // the sign were lost), else right by S; C kept
        const uint32_t clear = nzue | (1u << SR_V);
        e.beginFlags(clear);
        const Gp n = readReg(g_sssRegisterCodes[p.sss], false).r64();
        const Gp d = e.reg(dp);
        const Gp t = e.tmp(), k = e.tmp(), v = e.tmp();
        const Label right = as.newLabel();
        const Label done = as.newLabel();
        as.shl(n, 40);
        as.sar(n, 40);
        as.jns(right);
        as.neg(n);
        as.and_(n, 63);
        as.mov(k, 55);
        as.cmp(n, k);
        as.cmovbe(k, n);
        // the bits shifted through the sign: all of them alike, or V
        as.mov(t, 63);
        as.sub(t, k);
        as.mov(k, d);
        shiftBy(Shift::Arithmetic, k, t);
        as.add(k, 1);
        as.xor_(v.r32(), v.r32());
        as.cmp(k, 1);
        as.seta(v.r8());
        as.mov(t, d);
        shiftBy(Shift::Left, t, n);
        as.xor_(k.r32(), k.r32());
        as.cmp(n, 56);
        as.cmovb(k, t);
        as.mov(d, k);
        as.jmp(done);
        as.bind(right);
        as.and_(n, 63);
        as.add(n, 8);
        as.mov(k, 63);
        as.cmp(n, k);
        as.cmova(n, k);
        shiftBy(Shift::Arithmetic, d, n);
        as.shl(d, 8);
        as.xor_(v.r32(), v.r32());
        as.bind(done);
        as.mov(r10d, v.r32());
        as.shl(r10d, SR_V);
        e.written(dp);
        setFlags(d, clear, false, true);
    }

    void Generator::fieldControl(const Plan& p, const Gp& width, Gp& offset)
    {
        offset = readReg(g_sssRegisterCodes[p.sss], false).r64();
        as.mov(width.r32(), offset.r32());
        as.shr(width.r32(), 12);
        as.and_(width.r32(), 0x3F);
        as.and_(offset.r32(), 0x3F);
    }
}
