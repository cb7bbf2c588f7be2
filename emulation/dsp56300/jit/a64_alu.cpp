// Generated data ALU instructions: arithmetic, logic, shifts, multiplication,
// division, normalisation and bit fields, with their condition codes.
#include "dsp56300/jit/a64_generator.h"

#include "dsp56300/jit/jit.h"

#include <algorithm>

namespace dsp56k::jit::aarch64
{
    GpX Generator::accSource(const Plan& p)
    {
        const GpX t = e.tmp();
        const AccOperand source = accOperand(p);
        switch (source.kind)
        {
        case AccOperand::Immediate: e.mov64(t, uint64_t(p.immValue)); break;
        case AccOperand::Accumulator: as.mov(t, e.reg(source.preg)); break;
        case AccOperand::Long:
            if (e.sixteenBit)
            {
                // the two words' upper sixteen bits side by side, at bits
                // 47-32 and 31-16 of the 48
                const GpX src = e.reg(source.preg);
                as.and_(t, src, 0xFFFF00000000ull);
                as.lsr(t, t, 16);
                as.bfxil(t, src, 8, 16);
                as.lsl(t, t, 32);
                as.asr(t, t, 8);
                break;
            }
            as.lsl(t, e.reg(source.preg), 16);
            as.asr(t, t, 8);
            break;
        case AccOperand::Word:
        {
            const GpX src = e.reg(source.preg);
            if (e.sixteenBit)
            {
                // the word's upper sixteen bits only
                as.lsr(t, src, source.upper ? 32 : 8);
                as.sbfiz(t, t, 40, 16);
                break;
            }
            if (source.upper)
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

    namespace
    {
        // EXTRACT, EXTRACTU and INSERT in sixteen-bit arithmetic, on the
        // accumulators' 40-bit views: the core's handler runs them.
        void bitFieldSixteen(Jit* jit, uint32_t inst, uint32_t op, uint32_t control)
        {
            jit->dsp().bitFieldFromCode(Instruction(inst), op, control);
        }
    }

    void Generator::bitFieldCall(const Plan& p)
    {
        // the registers and the flags into the register file, the pool
        // empty after (the handler changes D and SR)
        e.spill();
        as.mov(x0, x19);
        e.mov32(w1, uint32_t(bitFieldInstruction(p)));
        e.mov32(w2, bitFieldWord(p));
        e.mov32(w3, p.control);
        e.callHelper(e.literal(uint64_t(reinterpret_cast<uintptr_t>(&bitFieldSixteen))));
    }

    GpW Generator::logicSource(const Plan& p)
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

    void Generator::setFlags(const GpX& r, uint32_t clear, const GpW* c, const GpW* v)
    {
        e.beginFlags(clear);
        as.mov(x13, r);
        e.flagStep(x13);
        if (c)
        {
            as.mov(w14, *c);
            e.flagStep(x14);
        }
        if (v)
        {
            as.mov(w15, *v);
            e.flagStep(x15);
        }
        e.endFlags(clear, c != nullptr, v != nullptr);
    }

    void Generator::setLogicFlags(const GpW& r, const GpW* c)
    {
        // left pending: the word at the top of x13 (N its sign, Z when all
        // of it is 0), U and E as they were
        const uint32_t clear = (1u << SR_V) | (1u << SR_N) | (1u << SR_Z) | (c ? 1u << SR_C : 0);
        e.beginFlags(clear);
        as.lsl(x13, GpX(r.id()), 40);
        e.flagStep(x13);
        if (c)
        {
            as.mov(w14, *c);
            e.flagStep(x14);
        }
        e.endFlags(clear, c != nullptr, false);
    }

    Generator::Rounding Generator::roundingWritten() const
    {
        return twosComplementRounding(e.m_regs) ? Rounding::TwosComplement : Rounding::Convergent;
    }

    void Generator::round(const GpX& d, const GpX& k, Rounding how)
    {
        // to nearest at bit 32 (bit 24 of the value; 33 scaling down, 31
        // up), a tie to even
        const uint32_t at = roundingBit(scalingOf(e.m_regs));
        const uint64_t below = (uint64_t(1) << at) - 1;
        e.mov64(k, uint64_t(1) << (at - 1));
        as.add(d, d, k);
        const Label notTie = as.newLabel();
        // the two's complement rounding: a tie rounds up too
        if (how == Rounding::WhenRun)
            as.tbnz(e.regW(P_SR), SR_RM, notTie);
        if (how != Rounding::TwosComplement)
        {
            as.tst(d, below);
            as.b_ne(notTie);
            as.and_(d, d, ~(uint64_t(1) << at));
        }
        as.bind(notTie);
        as.and_(d, d, ~below);
    }

    void Generator::fieldControl(const Plan& p, const GpX& width, const GpX& offset)
    {
        static constexpr uint32_t codes[8] = {0, 0, 12, 13, 4, 6, 5, 7};    // A1 B1 X0 Y0 X1 Y1
        const GpW c = readReg(codes[p.sss], false);
        as.ubfx(GpW(width.id()), c, 12, 6);
        as.and_(GpW(offset.id()), c, 0x3F);
    }

    void Generator::extractByRegister(const Plan& p, const GpX& s, const GpX& d)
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

    void Generator::insertByRegister(const Plan& p, const GpW& s, const GpX& d)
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

    void Generator::addWithCarry(const Plan& p)
    {
        // ADC, SBC: X or Y with C added or taken away as one unit of the
        // lowest bit, by the host's add and subtract with carry. For ADC
        // the source's low byte is all ones, so that a carry coming in at
        // bit 0 runs on into bit 8 and none does without it; SBC takes the
        // inverted borrow, which runs through the clear low bytes by
        // itself. The host's carry and overflow are then those of the
        // whole sum.
        const uint32_t dp = p.d ? P_B : P_A;
        e.materialize();
        const GpW sr = e.regW(P_SR);
        const GpX s = accSource(p);
        const GpX d = e.reg(dp);
        const GpW c = e.tmpW();
        const GpW v = e.tmpW();
        as.ubfx(c, sr, 0, 1);
        if (p.alu == Plan::Add)
            as.orr(s, s, 0xFF);
        else
            as.eor(c, c, 1);
        // the carry register into the host carry
        as.cmp(c, 1);
        if (p.alu == Plan::Add)
        {
            as.adcs(d, d, s);
            as.cset(c, CC::kHS);
        }
        else
        {
            as.sbcs(d, d, s);
            as.cset(c, CC::kLO);
        }
        as.cset(v, CC::kVS);
        as.and_(d, d, ~uint64_t(0xFF));
        e.written(dp);
        setFlags(d, nzue | 3u, &c, &v);
    }

    void Generator::alu(const Plan& p)
    {
        dispatchAlu(*this, p);
    }

    void Generator::aluMultiply(const Plan& p, uint32_t dp)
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
            smOnly(v);
        }
        else
            as.mov(d, s1);
        if (p.round)
            round(d, s2, roundingWritten());
        e.written(dp);
        setFlags(d, nzue | (1u << SR_V), nullptr, p.accumulate ? &v : nullptr);
    }

    void Generator::aluMultiplyFactors(const Plan& p, uint32_t dp)
    {
        auto factor = [&](uint32_t which, bool isUnsigned) {
            const GpX t = e.tmp();
            const GpX r = e.reg(which & 1 ? P_Y : P_X);
            if (isUnsigned)
                as.ubfx(t, r, (which & 2) ? 24 : 0, 24);
            else
                as.sbfx(t, r, (which & 2) ? 24 : 0, 24);
            return t;
        };
        const GpX s1 = factor(p.f1, p.f1Unsigned);
        GpX s2;
        if (p.f2Immediate)
        {
            s2 = e.tmp();
            e.mov64(s2, uint64_t(p.immValue));
        }
        else
            s2 = factor(p.f2, p.f2Unsigned);
        as.mul(s1, s1, s2);
        as.lsl(s1, s1, 9);
        if (p.negate)
            as.neg(s1, s1);
        const GpX d = e.reg(dp);
        if (p.dmac)
        {
            as.asr(d, d, 24);
            as.and_(d, d, ~uint64_t(0xFF));
        }
        const GpW v = e.tmpW();
        if (p.accumulate)
        {
            as.adds(d, d, s1);
            as.cset(v, CC::kVS);
            // an unsigned-by-unsigned MAC flags the overflow in any mode
            if (!(p.f1Unsigned && p.f2Unsigned && !p.dmac))
                smOnly(v);
        }
        else
            as.mov(d, s1);
        if (p.round)
            round(d, s2, roundingWritten());
        e.written(dp);
        setFlags(d, nzue | (1u << SR_V), nullptr, p.accumulate ? &v : nullptr);
    }

    void Generator::aluCompareUnsigned(const Plan& p, uint32_t dp)
    {
        // C and N when D is below S, Z when they are equal, V cleared
        e.materialize();
        const GpX s = accSource(p);
        const GpX d = e.reg(dp);
        const GpX t = e.tmp();
        const GpW f = e.tmpW();
        as.lsl(t, d, 8);
        as.lsl(s, s, 8);
        const GpW sr = e.regW(P_SR);
        e.clearBits(sr, (1u << SR_C) | (1u << SR_V) | (1u << SR_Z) | (1u << SR_N));
        as.cmp(t, s);
        as.cset(f, CC::kLO);
        as.orr(sr, sr, f);
        as.orr(sr, sr, f, arm::lsl(SR_N));
        as.cset(f, CC::kEQ);
        as.orr(sr, sr, f, arm::lsl(SR_Z));
        e.written(P_SR);
    }

    void Generator::aluAddSubtract(const Plan& p, uint32_t dp)
    {
        if (p.carry)
        {
            addWithCarry(p);
            return;
        }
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
    }

    void Generator::aluTest(const Plan& p, uint32_t dp)
    {
        setFlags(e.reg(dp), nzue | (1u << SR_V), nullptr, nullptr);
    }

    void Generator::aluCompareMagnitude(const Plan& p, uint32_t dp)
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
    }

    void Generator::smOnly(const GpW& v)
    {
        // an overflow of the sum counts only in saturation mode
        const int sm = e.modeBit(SR_SM);
        if (sm == 0)
            e.mov32(v, 0);
        if (sm >= 0)
            return;
        const GpW t = e.tmpW();
        as.ubfx(t, e.regW(P_SR), SR_SM, 1);
        as.and_(v, v, t);
    }

    void Generator::aluScaled(const Plan& p, uint32_t dp)
    {
        // D doubled or halved, then the other accumulator added or
        // taken away. ADDL: doubling past the sign overflows too. ADDR: an
        // overflow counts only in saturation mode. SUBL and SUBR: C (SUBL
        // V too) when the sign of D changed, L untouched.
        const GpX d = e.reg(dp);
        const GpX s = e.reg(p.d ? P_A : P_B);
        const GpX t = e.tmp();
        const GpW v = e.tmpW();
        const GpW c = e.tmpW();
        if (p.subtract)
        {
            if (p.doubled)
                as.lsl(t, d, 1);
            else
            {
                as.asr(t, d, 1);
                as.and_(t, t, ~uint64_t(0xFF));
            }
            as.sub(t, t, s);
            const GpX m = e.tmp();
            as.eor(m, d, t);
            as.lsr(m, m, 63);
            as.mov(d, t);
            as.mov(c, GpW(m.id()));
            e.written(dp);
            if (!p.doubled)
            {
                setFlags(d, nzue | 1u, &c, nullptr);
                return;
            }
            // V without L: straight into SR, the rest left pending
            setFlags(d, nzue, nullptr, nullptr);
            const GpW sr = e.regW(P_SR);
            as.bfi(sr, c, SR_C, 1);
            as.bfi(sr, c, SR_V, 1);
            e.written(P_SR);
            return;
        }
        if (p.doubled)
        {
            as.lsl(t, d, 1);
            const GpX m = e.tmp();
            as.eor(m, d, t);
            as.lsr(m, m, 63);
            as.adds(d, t, s);
            as.cset(v, CC::kVS);
            as.orr(v, v, GpW(m.id()));
        }
        else
        {
            as.asr(t, d, 1);
            as.and_(t, t, ~uint64_t(0xFF));
            as.adds(d, t, s);
            as.cset(v, CC::kVS);
            smOnly(v);
        }
        as.cset(c, CC::kHS);
        e.written(dp);
        setFlags(d, nzue | 3u, &c, &v);
    }

    void Generator::aluMax(const Plan& p, uint32_t dp)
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
    }

    void Generator::aluNormalise(const Plan& p, uint32_t dp)
    {
        // one step: with E shifted right and Rn up by one; else
        // when unnormalised and not zero shifted left and Rn down
        e.materialize();
        // (N, U and E read here: none unread in the register file where
        // neither step is taken; each step stores its own result's)
        e.flushNote();
        const GpW sr = e.regW(P_SR);
        const GpX d = e.reg(dp);
        const GpW rn = e.regW(P_R0 + p.n);
        const GpW wrap = e.tmpW();
        const GpW t = e.tmpW();
        // (Rn wraps at sixteen bits in the sixteen-bit address mode)
        const int sc = e.modeBit(SR_SC);
        e.mov32(wrap, sc > 0 ? 0xFFFF : 0xFFFFFF);
        if (sc < 0)
        {
            e.mov32(t, 0xFFFF);
            as.tst(sr, 1u << SR_SC);
            as.csel(wrap, t, wrap, CC::kNE);
        }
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
    }

    void Generator::aluNormaliseFast(const Plan& p, uint32_t dp)
    {
        // D shifted left by minus S when S is negative (V when
        // bits of the sign were lost), else right by S; C kept
        static constexpr uint32_t codes[8] = {0, 0, 12, 13, 4, 6, 5, 7};    // A1 B1 X0 Y0 X1 Y1
        const GpW sw = readReg(codes[p.sss], false);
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
    }

    void Generator::aluCountLeadingBits(const Plan& p, uint32_t dp)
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
    }

    void Generator::aluMerge(const Plan& p, uint32_t dp)
    {
        static constexpr uint32_t codes[8] = {0, 0, 12, 13, 4, 6, 5, 7};    // A1 B1 X0 Y0 X1 Y1
        const GpW s = readReg(codes[p.sss], false);
        const GpX d = e.reg(dp);
        const GpW r = e.tmpW();
        if (e.sixteenBit)
        {
            // the source's bits 15-8 over D1's 15-8, in D1's bits 23-8;
            // D1's and D0's bits 7-0 cleared
            as.ubfx(GpX(r.id()), d, 32, 16);
            as.and_(r, r, 0xFF00);
            as.lsr(s, s, 8);
            as.bfi(r, s, 16, 8);
            const GpX keep = e.tmp();
            e.mov64(keep, ~0x00FFFFFF0000FF00ull);
            as.and_(d, d, keep);
            as.orr(d, d, GpX(r.id()), arm::lsl(32));
            e.written(dp);
            setLogicFlags(r, nullptr);
            return;
        }
        as.ubfx(GpX(r.id()), d, 32, 12);
        as.bfi(r, s, 12, 12);
        as.bfi(d, GpX(r.id()), 32, 24);
        e.written(dp);
        setLogicFlags(r, nullptr);
    }

    void Generator::aluExtract(const Plan& p, uint32_t dp)
    {
        if (e.sixteenBit)
        {
            bitFieldCall(p);
            return;
        }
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
    }

    void Generator::aluInsert(const Plan& p, uint32_t dp)
    {
        static constexpr uint32_t codes[8] = {0, 0, 8, 9, 4, 6, 5, 7};  // A0 B0 X0 Y0 X1 Y1
        if (e.sixteenBit)
        {
            bitFieldCall(p);
            return;
        }
        const GpW s = readReg(codes[p.qqq], false);
        const GpX d = e.reg(dp);
        if (p.fieldInRegister)
            insertByRegister(p, s, d);
        else if (p.width != 0 && p.offset < 56)
            as.bfi(d, GpX(s.id()), 8 + p.offset, std::min(p.width, 56 - p.offset));
        e.written(dp);
        setFlags(d, nzue | 3u, nullptr, nullptr);
    }

    void Generator::aluTransfer(const Plan& p, uint32_t dp)
    {
        const GpX s = accSource(p);
        as.mov(e.reg(dp), s);
        e.written(dp);
    }

    void Generator::aluClear(const Plan& p, uint32_t dp)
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
    }

    void Generator::aluLogic(const Plan& p, uint32_t dp)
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
    }

    void Generator::aluShiftLeft(const Plan& p, uint32_t dp)
    {
        if (p.shiftFromReg)
        {
            aluShiftByRegister(p, dp);
            return;
        }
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
    }

    void Generator::aluShiftRight(const Plan& p, uint32_t dp)
    {
        if (p.shiftFromReg)
        {
            aluShiftByRegister(p, dp);
            return;
        }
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
    }

    void Generator::aluRound(const Plan& p, uint32_t dp)
    {
        const GpX d = e.reg(dp);
        // (a block of a chain knows RM: elsewhere it is read when run)
        round(d, e.tmp(), e.modesKnown() ? roundingWritten() : Rounding::WhenRun);
        e.written(dp);
        setFlags(d, nzue | (1u << SR_V), nullptr, nullptr);
    }

    void Generator::aluTransferIf(const Plan& p, uint32_t dp)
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
    }

    void Generator::aluAbsNegate(const Plan& p, uint32_t dp)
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
    }

    void Generator::aluDivide(const Plan& p, uint32_t dp)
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
    }

    void Generator::aluLogicalShift(const Plan& p, uint32_t dp)
    {
        static constexpr uint32_t codes[8] = {0, 0, 12, 13, 4, 6, 5, 7};    // A1 B1 X0 Y0 X1 Y1
        const GpW n = p.shiftFromReg ? readReg(codes[p.sss], false) : GpW();
        const GpX d = e.reg(dp);
        const GpW a1 = e.tmpW();
        const GpW c = e.tmpW();
        const GpX a1x(a1.id()), nx(n.id());
        as.ubfx(a1x, d, 32, 24);
        switch (p.alu)
        {
        case Plan::Lsl:
            // shifted in 64 bits: C is bit 24 (0 by 0 or beyond 24)
            if (p.shiftFromReg)
            {
                as.and_(n, n, 63);
                as.lsl(a1x, a1x, nx);
            }
            else if (p.shift)
                as.lsl(a1x, a1x, p.shift);
            as.ubfx(GpX(c.id()), a1x, 24, 1);
            as.and_(a1, a1, 0xFFFFFF);
            break;
        case Plan::Lsr:
            // one bit below the word kept for C
            as.lsl(a1x, a1x, 1);
            if (p.shiftFromReg)
            {
                as.and_(n, n, 63);
                as.lsr(a1x, a1x, nx);
            }
            else if (p.shift)
                as.lsr(a1x, a1x, p.shift);
            as.and_(c, a1, 1);
            as.lsr(a1x, a1x, 1);
            break;
        case Plan::Rol: case Plan::Ror:
        {
            // C in: pending still when the last flags set it (a run of
            // rotations keeps it in w14), else SR's
            const GpW in = e.tmpW();
            const LazyFlags& lz = e.pendingFlags();
            if (lz.pending && (lz.clear & (1u << SR_C)))
            {
                if (lz.c)
                    as.and_(in, w14, 1);
                else
                    as.mov(in, wzr);
            }
            else
                as.and_(in, e.regW(P_SR), 1);
            if (p.alu == Plan::Rol)
            {
                as.ubfx(c, a1, 23, 1);
                as.orr(a1, in, a1, arm::lsl(1));
                as.and_(a1, a1, 0xFFFFFF);
            }
            else
            {
                as.and_(c, a1, 1);
                as.lsr(a1, a1, 1);
                as.orr(a1, a1, in, arm::lsl(23));
            }
            break;
        }
        default:    // NOT
            as.eor(a1, a1, 0xFFFFFF);
            break;
        }
        as.bfi(d, a1x, 32, 24);
        e.written(dp);
        setLogicFlags(a1, p.alu == Plan::Not ? nullptr : &c);
    }

    void Generator::aluShiftByRegister(const Plan& p, uint32_t dp)
    {
        // as by #n, n the register's low six bits: ASL with C the last bit
        // out and V when the bits shifted through the sign differ; ASR
        // with C the last bit out (the sign beyond 56)
        static constexpr uint32_t codes[8] = {0, 0, 12, 13, 4, 6, 5, 7};    // A1 B1 X0 Y0 X1 Y1
        const GpW nw = readReg(codes[p.sss], false);
        const GpX n(nw.id());
        const GpX src = e.reg(p.fromOther ? (p.d ? P_A : P_B) : dp);
        const GpX d = e.reg(dp);
        const GpX t = e.tmp(), k = e.tmp(), c = e.tmp();
        as.and_(n, n, 63);
        if (p.alu == Plan::Asl)
        {
            const GpX v = e.tmp();
            // C: bit 64 - n of the held value, for n from 1 to 56
            e.mov32(GpW(t.id()), 64);
            as.sub(t, t, n);
            as.lsr(c, src, t);
            as.and_(c, c, 1);
            as.cmp(n, 1);
            as.csel(c, xzr, c, CC::kLO);
            as.cmp(n, 56);
            as.csel(c, xzr, c, CC::kHI);
            // V: the top 64 - (55 - min(n, 55)) bits not all alike
            e.mov32(GpW(k.id()), 55);
            as.cmp(n, k);
            as.csel(k, n, k, CC::kLS);
            e.mov32(GpW(t.id()), 63);
            as.sub(k, t, k);
            as.asr(v, src, k);
            as.add(v, v, 1);
            as.cmp(v, 1);
            as.cset(v, CC::kHI);
            // the value: 0 from 56 up
            as.lsl(t, src, n);
            as.cmp(n, 56);
            as.csel(d, t, xzr, CC::kLO);
            e.written(dp);
            const GpW cw(c.id()), vw(v.id());
            setFlags(d, nzue | 3u, &cw, &vw);
            return;
        }
        // C: bit n + 7 of the held value (63, the sign, from 57 up), none by 0
        e.mov32(GpW(t.id()), 63);
        as.add(k, n, 7);
        as.cmp(k, t);
        as.csel(k, k, t, CC::kLS);
        as.lsr(c, src, k);
        as.and_(c, c, 1);
        as.cmp(n, 0);
        as.csel(c, xzr, c, CC::kEQ);
        // the value: shifted right by n + 8 (63 at most), the low byte cleared
        as.add(k, n, 8);
        as.cmp(k, t);
        as.csel(k, k, t, CC::kLS);
        as.asr(d, src, k);
        as.lsl(d, d, 8);
        e.written(dp);
        const GpW cw(c.id());
        setFlags(d, nzue | 3u, &cw, nullptr);
    }

    void Generator::aluControlLogic(const Plan& p)
    {
        // MR and CCR are SR's second and first bytes, COM and EOM OMR's first and second
        const uint32_t imm = uint32_t(p.immValue) & 0xFF;
        const uint32_t shift = p.qqq == 0 || p.qqq == 3 ? 8 : 0;
        const uint32_t bits = imm << shift;
        e.materialize();
        const GpW t = e.tmpW();
        if (p.qqq <= 1)
        {
            const GpW sr = e.regW(P_SR);
            // ANDI or ORI on MR that may change the scaling mode: the N, U
            // and E still unread come out under the new one, and the modes
            // are tested again by what follows
            const uint32_t changed = p.alu == Plan::AndControl ? (0xFFu << shift) & ~bits : bits;
            const bool scaling = p.qqq == 0 && (changed & ((1u << SR_S0) | (1u << SR_S1)));
            const bool rescale = scaling && e.flagNote().where != EmitterState::FlagNote::Empty;
            GpW old;
            if (rescale)
            {
                e.flushNote();
                old = e.tmpW();
                as.mov(old, sr);
            }
            if (p.alu == Plan::AndControl)
                e.clearBits(sr, (0xFFu << shift) & ~bits);
            else if (bits)
            {
                e.mov32(t, bits);
                as.orr(sr, sr, t);
            }
            e.written(P_SR);
            if (rescale)
                e.rescaleNote(old);
            // (SC changed too: the sixteen-bit address mode is tested from here on)
            if (scaling || (p.qqq == 0 && (changed & (1u << SR_SC))))
                e.forgetModes();
            return;
        }
        const GpW o = e.tmpW();
        e.dspRegs.getOMR(o);
        if (p.alu == Plan::AndControl)
            e.clearBits(o, (0xFFu << shift) & ~bits);
        else if (bits)
        {
            e.mov32(t, bits);
            as.orr(o, o, t);
        }
        e.dspRegs.setOMR(o);
    }
}
