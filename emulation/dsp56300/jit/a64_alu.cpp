// Generated data ALU instructions: arithmetic, logic, shifts, multiplication,
// division, normalisation and bit fields, with their condition codes.
#include "dsp56300/jit/a64_generator.h"

#include "dsp56300/jit/a64_alu_regs.h"

#include "dsp56300/jit/a64_dsp_value.h"

#include "dsp56300/jit/jit.h"

#include <algorithm>

namespace dsp56k::jit::aarch64
{
    namespace
    {
        // DSP register p as the pool holds it, for reading (write() on the
        // value marks it changed).
        DspValue dspReg(BlockEmitter& e, uint32_t p)
        {
            return DspValue(e, p, true, false);
        }

        // X0 or X1 (of P_X), Y0 or Y1 (of P_Y), upper the high half.
        uint32_t half(uint32_t whole, bool upper)
        {
            return (whole == P_Y ? BlockEmitter::P_Y0 : BlockEmitter::P_X0) + (upper ? 1 : 0);
        }

        // The accumulator an operation changes in place (D; B for MAX and
        // MAXM), marked written: its pool register, or in a parallel
        // instruction whose move reads it, its shadow (the move
        // then reads the value from before; the shadow goes into the
        // accumulator at the instruction's end). read: its value is used.
        DspValue accD(BlockEmitter& e, uint32_t dp, bool read = true)
        {
            const uint32_t index = dp == P_B ? 1 : 0;
            if (!AluRef::toShadow(e, index, true))
                return DspValue(e, dp, read, true);
            AluRef ref(e, index, read, true);
            DspValue v(e);
            v.set(ref.get(), DspValue::Temp56);
            return v;
        }

        // A general temporary of type t, given back when the value goes.
        DspValue temp(BlockEmitter& e, DspValue::Type t)
        {
            DspValue v(e);
            v.temp(t);
            return v;
        }

        // The constant v of type t (an immediate type) in a general
        // temporary, for host instructions that take only registers.
        DspValue immediateInTemp(BlockEmitter& e, uint64_t v, DspValue::Type t)
        {
            DspValue r(e, v, t);
            r.toTemp();
            return r;
        }

        // The host register of value v in its 64-bit and 32-bit view.
        GpX x(const DspValue& v) { return r64(v); }
        GpW w(const DspValue& v) { return r32(v); }

        // d := src shifted left by n (n from 0 to 63; 0 from 56 up), and v
        // := 1 where the shift loses bits of the sign: the top 64 - (55 -
        // min(n, 55)) bits of src not all alike. t a temporary; d may be
        // src.
        void shiftLeftKeepingOverflow(JitEmitter& as, BlockEmitter& e, const DspValue& n, const DspValue& src,
                                      const DspValue& d, const DspValue& t, const DspValue& v)
        {
            e.mov32(w(t), 55);
            as.cmp(x(n), x(t));
            as.csel(x(t), x(n), x(t), CC::kLS);
            e.mov32(w(v), 63);
            as.sub(x(t), x(v), x(t));
            as.asr(x(v), x(src), x(t));
            as.add(x(v), x(v), 1);
            as.cmp(x(v), 1);
            as.cset(w(v), CC::kHI);
            as.lsl(x(t), x(src), x(n));
            as.cmp(x(n), 56);
            as.csel(x(d), x(t), xzr, CC::kLO);
        }
    }

    DspValue Generator::accSource(const Plan& p)
    {
        const AccOperand source = accOperand(p);
        // (an immediate in the accumulators' form, in a register: the
        // generators shift and add it there)
        if (source.kind == AccOperand::Immediate)
            return immediateInTemp(e, uint64_t(p.immValue), DspValue::Immediate56);
        DspValue t = temp(e, DspValue::Temp56);
        switch (source.kind)
        {
        case AccOperand::Immediate: break;
        case AccOperand::Accumulator: dspReg(e, source.preg).copyTo(t); break;
        case AccOperand::Long:
        {
            // X or Y whole, the halves written since merged in
            const uint32_t index = source.preg == P_Y ? 1 : 0;
            if (e.sixteenBit)
            {
                // the two words' upper sixteen bits side by side, at bits
                // 47-32 and 31-16 of the 48
                const DspValue src = temp(e, DspValue::Temp56);
                e.wholeXY(x(src), index);
                as.and_(x(t), x(src), 0xFFFF00000000ull);
                as.lsr(x(t), x(t), 16);
                as.bfxil(x(t), x(src), 8, 16);
                as.lsl(x(t), x(t), 32);
                as.asr(x(t), x(t), 8);
                break;
            }
            e.wholeXY(x(t), index);
            as.lsl(x(t), x(t), 16);
            as.asr(x(t), x(t), 8);
            break;
        }
        case AccOperand::Word:
        {
            // X0, X1, Y0 or Y1
            const DspValue src = dspReg(e, half(source.preg, source.upper));
            if (e.sixteenBit)
            {
                // the word's upper sixteen bits only
                as.lsr(x(t), x(src), 8);
                as.sbfiz(x(t), x(t), 40, 16);
                break;
            }
            as.sbfiz(x(t), x(src), 32, 24);
            break;
        }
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

    void Generator::bitFieldCall(const Plan& p)
    {
        // the registers and the flags into the register file, the pool
        // empty after (the handler changes D and SR)
        e.spill();
        as.mov(x0, x19);
        e.mov32(w1, p.control);
        e.mov32(w2, bitFieldRequest(p));
        e.callHelper(e.literal(uint64_t(reinterpret_cast<uintptr_t>(&bitFieldSixteen))));
    }

    DspValue Generator::logicSource(const Plan& p)
    {
        // (the generators shift and combine the source in place: an
        // immediate comes in a register too)
        if (p.immediate)
            return immediateInTemp(e, uint32_t(p.immValue), DspValue::Immediate24);
        DspValue t = temp(e, DspValue::Temp24);
        const DspValue src = dspReg(e, half(p.jjj & 1 ? P_Y : P_X, p.jjj & 2));
        as.mov(w(t), w(src));
        return t;
    }

    void Generator::setFlags(const DspValue& r, uint32_t clear, const DspValue* c, const DspValue* v)
    {
        e.beginFlags(clear);
        as.fmov(regFlagResult.d(), x(r));
        e.flagStep(regFlagResult);
        if (c)
        {
            as.fmov(regFlagC.s(), w(*c));
            e.flagStep(regFlagC);
        }
        if (v)
        {
            as.fmov(regFlagV.s(), w(*v));
            e.flagStep(regFlagV);
        }
        e.endFlags(clear, c != nullptr, v != nullptr);
    }

    void Generator::setLogicFlags(const DspValue& r, const DspValue* c)
    {
        // left pending: the 24-bit word as it is (N its sign, Z when all of
        // it is 0; moved to the top of the result where read), U and E as
        // they were
        const uint32_t clear = (1u << SR_V) | (1u << SR_N) | (1u << SR_Z) | (c ? 1u << SR_C : 0);
        e.beginFlags(clear);
        as.fmov(regFlagResult.d(), x(r));
        e.flagStep(regFlagResult);
        if (c)
        {
            as.fmov(regFlagC.s(), w(*c));
            e.flagStep(regFlagC);
        }
        e.endFlags(clear, c != nullptr, false);
    }

    Generator::Rounding Generator::roundingWritten() const
    {
        return twosComplementRounding(e.m_regs) ? Rounding::TwosComplement : Rounding::Convergent;
    }

    void Generator::round(const DspValue& d, const DspValue& k, Rounding how)
    {
        // to nearest at bit 32 (bit 24 of the value; 33 scaling down, 31
        // up), a tie to even
        const uint32_t at = roundingBit(scalingOf(e.m_regs));
        const uint64_t below = (uint64_t(1) << at) - 1;
        e.mov64(x(k), uint64_t(1) << (at - 1));
        as.add(x(d), x(d), x(k));
        const Label notTie = as.newLabel();
        // the two's complement rounding: a tie rounds up too
        if (how == Rounding::WhenRun)
        {
            const DspValue sr = dspReg(e, P_SR);
            as.tbnz(w(sr), SR_RM, notTie);
        }
        if (how != Rounding::TwosComplement)
        {
            as.tst(x(d), below);
            as.b_ne(notTie);
            as.and_(x(d), x(d), ~(uint64_t(1) << at));
        }
        as.bind(notTie);
        as.and_(x(d), x(d), ~below);
    }

    void Generator::fieldControl(const Plan& p, const DspValue& width, const DspValue& offset)
    {
        const DspValue c = readReg(g_sssRegisterCodes[p.sss], false);
        as.ubfx(w(width), w(c), 12, 6);
        as.and_(w(offset), w(c), 0x3F);
    }

    void Generator::extractByRegister(const Plan& p, const DspValue& s, const DspValue& d)
    {
        // (four at once: the control word's read goes before the field's
        // and the mask's, and the width's register takes the test of the
        // offset)
        const DspValue width = temp(e, DspValue::Temp24), offset = temp(e, DspValue::Temp24);
        fieldControl(p, width, offset);
        const DspValue field = temp(e, DspValue::Temp56), mask = temp(e, DspValue::Temp56);
        as.ubfx(x(field), x(s), 8, 56);
        as.lsr(x(field), x(field), x(offset));
        as.mov(x(mask), 1);
        as.lsl(x(mask), x(mask), x(width));
        as.sub(x(mask), x(mask), 1);
        as.and_(x(field), x(field), x(mask));
        if (p.signedField)
        {
            // from the field's top bit (the bits above the 56 are zeros)
            as.mov(x(mask), 64);
            as.sub(x(mask), x(mask), x(width));
            as.lsl(x(field), x(field), x(mask));
            as.asr(x(field), x(field), x(mask));
        }
        // (a width of 0 or above 56, an offset above 55: 0)
        as.sub(w(mask), w(width), 1);
        as.cmp(w(mask), 55);
        as.cset(w(mask), CC::kHI);
        as.cmp(w(offset), 55);
        as.cset(w(width), CC::kHI);
        as.orr(x(mask), x(mask), x(width));
        as.lsl(x(field), x(field), 8);
        as.cmp(x(mask), 0);
        as.csel(x(d), x(field), xzr, CC::kEQ);
    }

    void Generator::insertByRegister(const Plan& p, const DspValue& s, const DspValue& d)
    {
        // (four at once with the source: the control word's read goes
        // before the mask's, the width's register takes the field's bits
        // and D is worked on in place, every read of the source done
        // before it changes)
        const DspValue width = temp(e, DspValue::Temp24), offset = temp(e, DspValue::Temp24);
        fieldControl(p, width, offset);
        const DspValue mask = temp(e, DspValue::Temp56);
        const GpX bits = x(width);
        as.mov(x(mask), 1);
        as.lsl(x(mask), x(mask), x(width));
        as.sub(x(mask), x(mask), 1);
        as.and_(bits, x(s), x(mask));
        as.lsl(bits, bits, x(offset));
        as.lsl(x(mask), x(mask), x(offset));
        as.and_(bits, bits, x(mask));
        as.lsr(x(d), x(d), 8);
        as.bic(x(d), x(d), x(mask));
        as.orr(x(d), x(d), bits);
        as.lsl(x(d), x(d), 8);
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
        const DspValue sr = dspReg(e, P_SR);
        const DspValue s = accSource(p);
        DspValue d = accD(e, dp);
        const DspValue c = temp(e, DspValue::Temp24);
        const DspValue v = temp(e, DspValue::Temp24);
        as.ubfx(w(c), w(sr), 0, 1);
        if (p.alu == Plan::Add)
            as.orr(x(s), x(s), 0xFF);
        else
            as.eor(w(c), w(c), 1);
        // the carry register into the host carry
        as.cmp(w(c), 1);
        if (p.alu == Plan::Add)
        {
            as.adcs(x(d), x(d), x(s));
            as.cset(w(c), CC::kHS);
        }
        else
        {
            as.sbcs(x(d), x(d), x(s));
            as.cset(w(c), CC::kLO);
        }
        as.cset(w(v), CC::kVS);
        as.and_(x(d), x(d), ~uint64_t(0xFF));
        d.write();
        setFlags(d, nzue | 3u, &c, &v);
    }

    void Generator::alu(const Plan& p)
    {
        dispatchAlu(*this, p);
    }

    namespace
    {
        // The pool's bits of the accumulators a parallel move reads.
        RegisterMask moveAccumulators(const Plan& p)
        {
            uint64_t bits = 0;
            auto code = [&](uint32_t c) {
                if (c >= 8 && c < 16)
                    bits |= accumulatorBits(c & 1);
            };
            switch (p.move)
            {
            case Plan::RegReg: code(p.src); break;
            case Plan::MemReg: code(p.src); break;
            case Plan::L:
                if (!p.m[0].load)
                {
                    const LongPair pair = longPair(p.dst);
                    code(pair.hi);
                    code(pair.lo);
                }
                break;
            default: break;
            }
            if (p.move == Plan::Mem || p.move == Plan::XY || p.move == Plan::MemReg)
                for (uint32_t i = 0; i < memoryOperands(p); ++i)
                    if (!p.m[i].load && !p.m[i].ea.immediate)
                        code(p.m[i].reg);
            return RegisterMask(bits);
        }
    }

    bool Generator::aluBesideMove(const Plan& p)
    {
        return p.alu != Plan::NoAlu && p.move != Plan::NoMove && !p.moveWritesD && p.bitOp == Plan::NoBit && !p.countFromEa;
    }

    bool Generator::aluThenMove(const Plan& p, Operands& o)
    {
        if (!aluBesideMove(p))
            return false;
        JitDspRegPool& pool = e.dspPool();
        pool.setIsParallelOp(true, moveAccumulators(p));
        alu(p);
        placeAddresses(p, o);
        runReads(p, o);
        runWrites(p, o);
        // (SR stays where the flags are pending, as for every take)
        const bool guardSr = e.pendingFlags().pending && !pool.isLocked(DspSR);
        if (guardSr)
            pool.lock(DspSR);
        pool.parallelOpEpilog();
        if (guardSr)
            pool.unlock(DspSR);
        pool.setIsParallelOp(false, RegisterMask::None);
        return true;
    }

    void Generator::aluMultiply(const Plan& p, uint32_t dp)
    {
        static constexpr uint8_t s1of[8] = {0, 1, 2, 3, 0, 1, 2, 3};    // x0 y0 x1 y1
        static constexpr uint8_t s2of[8] = {0, 1, 0, 1, 3, 0, 1, 2};
        auto factor = [&](uint32_t which) {
            DspValue t = temp(e, DspValue::Temp56);
            const DspValue r = dspReg(e, half(which & 1 ? P_Y : P_X, which & 2));
            as.sbfx(x(t), x(r), 0, 24);
            return t;
        };
        // (one temporary: the second factor in the scratch, the overflow
        // in the product's register once summed, the rounding's constant
        // in the scratch)
        DspValue s1 = factor(s1of[p.qqq]);
        {
            const RegScratch s2(e);
            const DspValue r = dspReg(e, half(s2of[p.qqq] & 1 ? P_Y : P_X, s2of[p.qqq] & 2));
            as.sbfx(s2.get(), x(r), 0, 24);
            if (p.negate)
                as.mneg(x(s1), x(s1), s2.get());
            else
                as.mul(x(s1), x(s1), s2.get());
        }
        as.lsl(x(s1), x(s1), 9);
        DspValue d = accD(e, dp, p.accumulate);
        const DspValue v = held(w(s1));
        if (p.accumulate)
        {
            as.adds(x(d), x(d), x(s1));
            as.cset(w(v), CC::kVS);
            smOnly(v);
        }
        else
        {
            s1.copyTo(d);
            s1.release();
        }
        if (p.round)
        {
            const RegScratch k(e);
            round(d, held(GpW(k.get().id())), roundingWritten());
        }
        d.write();
        setFlags(d, nzue | (1u << SR_V), nullptr, p.accumulate ? &v : nullptr);
    }

    void Generator::aluMultiplyFactors(const Plan& p, uint32_t dp)
    {
        auto factor = [&](uint32_t which, bool isUnsigned) {
            DspValue t = temp(e, DspValue::Temp56);
            const DspValue r = dspReg(e, half(which & 1 ? P_Y : P_X, which & 2));
            if (isUnsigned)
                as.mov(w(t), w(r));
            else
                as.sbfx(x(t), x(r), 0, 24);
            return t;
        };
        DspValue s1 = factor(p.f1, p.f1Unsigned);
        // (by a constant power of two, not negated: a shift; another
        // immediate factor as the multiply takes it, in a register)
        const int32_t power = p.f2Immediate && !p.negate ? powerOfTwo(p.immValue) : -1;
        const DspValue s2 = power >= 0      ? temp(e, DspValue::Temp56)
                            : p.f2Immediate ? immediateInTemp(e, uint64_t(p.immValue), DspValue::Immediate56)
                                            : factor(p.f2, p.f2Unsigned);
        if (power >= 0)
            as.lsl(x(s1), x(s1), uint32_t(9 + power));
        else
        {
            if (p.negate)
                as.mneg(x(s1), x(s1), x(s2));
            else
                as.mul(x(s1), x(s1), x(s2));
            as.lsl(x(s1), x(s1), 9);
        }
        DspValue d = accD(e, dp, p.accumulate || p.dmac);
        if (p.dmac)
        {
            as.asr(x(d), x(d), 24);
            as.and_(x(d), x(d), ~uint64_t(0xFF));
        }
        // (as for the multiply above)
        const DspValue& v = s2;
        if (p.accumulate)
        {
            as.adds(x(d), x(d), x(s1));
            as.cset(w(v), CC::kVS);
            smOnly(v);
        }
        else
            s1.copyTo(d);
        if (p.round)
            round(d, s1, roundingWritten());
        // (the product's register goes back before the flags)
        s1.release();
        d.write();
        setFlags(d, nzue | (1u << SR_V), nullptr, p.accumulate ? &v : nullptr);
    }

    void Generator::aluCompareUnsigned(const Plan& p, uint32_t dp)
    {
        // C and N when D is below S, Z when they are equal, V cleared
        e.materialize();
        const DspValue s = accSource(p);
        const DspValue d = dspReg(e, dp);
        const DspValue t = temp(e, DspValue::Temp56);
        const DspValue f = temp(e, DspValue::Temp24);
        as.lsl(x(t), x(d), 8);
        as.lsl(x(s), x(s), 8);
        DspValue sr = dspReg(e, P_SR);
        e.clearBits(w(sr), (1u << SR_C) | (1u << SR_V) | (1u << SR_Z) | (1u << SR_N));
        as.cmp(x(t), x(s));
        as.cset(w(f), CC::kLO);
        as.orr(w(sr), w(sr), w(f));
        as.orr(w(sr), w(sr), w(f), arm::lsl(SR_N));
        as.cset(w(f), CC::kEQ);
        as.orr(w(sr), w(sr), w(f), arm::lsl(SR_Z));
        sr.write();
    }

    void Generator::aluAddSubtract(const Plan& p, uint32_t dp)
    {
        if (p.carry)
        {
            addWithCarry(p);
            return;
        }
        // (the source is in a temporary of its own: CMP leaves the
        // difference there)
        const DspValue s = accSource(p);
        DspValue d = p.alu == Plan::Cmp ? dspReg(e, dp) : accD(e, dp);
        const DspValue& r = p.alu == Plan::Cmp ? s : d;
        // Earlier pending flags brought into SR first (that takes a
        // temporary of its own); then C and V go through the scratch
        // straight into their flags' registers, beside the source, the
        // destination and what the move beside holds.
        const uint32_t clear = nzue | 3u;
        e.beginFlags(clear);
        if (p.alu == Plan::Add)
            as.adds(x(r), x(d), x(s));
        else
            as.subs(x(r), x(d), x(s));
        {
            const RegScratch cvReg(e);
            const GpW cv = GpW(cvReg.get().id());
            as.cset(cv, p.alu == Plan::Add ? CC::kHS : CC::kLO);
            as.fmov(regFlagC.s(), cv);
            e.flagStep(regFlagC);
            as.cset(cv, CC::kVS);
            as.fmov(regFlagV.s(), cv);
            e.flagStep(regFlagV);
        }
        if (p.alu != Plan::Cmp)
            d.write();
        as.fmov(regFlagResult.d(), x(r));
        e.flagStep(regFlagResult);
        e.endFlags(clear, true, true);
    }

    void Generator::aluTest(const Plan& p, uint32_t dp)
    {
        setFlags(dspReg(e, dp), nzue | (1u << SR_V), nullptr, nullptr);
    }

    void Generator::aluCompareMagnitude(const Plan& p, uint32_t dp)
    {
        // |D| - |S|, C when |D| is below |S| (without sign), V cleared
        // (|S| in the source's own temporary, C there after the subtraction)
        const DspValue s = accSource(p);
        const DspValue d = dspReg(e, dp);
        const DspValue ad = temp(e, DspValue::Temp56);
        as.cmp(x(d), 0);
        as.cneg(x(ad), x(d), CC::kLT);
        as.cmp(x(s), 0);
        as.cneg(x(s), x(s), CC::kLT);
        as.subs(x(ad), x(ad), x(s));
        const DspValue c = held(w(s));
        as.cset(w(c), CC::kLO);
        setFlags(ad, nzue | 3u, &c, nullptr);
    }

    void Generator::smOnly(const DspValue& v)
    {
        // an overflow of the sum counts only in saturation mode
        const int sm = e.modeBit(SR_SM);
        if (sm == 0)
            e.mov32(w(v), 0);
        if (sm >= 0)
            return;
        const DspValue sr = dspReg(e, P_SR);
        const RegScratch t(e);
        const GpW tw(t.get().id());
        as.ubfx(tw, w(sr), SR_SM, 1);
        as.and_(w(v), w(v), tw);
    }

    void Generator::aluScaled(const Plan& p, uint32_t dp)
    {
        // D doubled or halved, then the other accumulator added or
        // taken away. ADDL: doubling past the sign overflows too. ADDR: an
        // overflow counts only in saturation mode. SUBL and SUBR: C (SUBL
        // V too) when the sign of D changed, L untouched.
        DspValue d = accD(e, dp);
        const DspValue s = dspReg(e, p.d ? P_A : P_B);
        const DspValue t = temp(e, DspValue::Temp56);
        if (p.subtract)
        {
            if (p.doubled)
                as.lsl(x(t), x(d), 1);
            else
            {
                as.asr(x(t), x(d), 1);
                as.and_(x(t), x(t), ~uint64_t(0xFF));
            }
            as.sub(x(t), x(t), x(s));
            // C: the sign changed
            const DspValue c = temp(e, DspValue::Temp24);
            as.eor(x(c), x(d), x(t));
            as.lsr(x(c), x(c), 63);
            t.copyTo(d);
            d.write();
            if (!p.doubled)
            {
                setFlags(d, nzue | 1u, &c, nullptr);
                return;
            }
            // V without L: straight into SR, the rest left pending
            setFlags(d, nzue, nullptr, nullptr);
            DspValue sr = dspReg(e, P_SR);
            as.bfi(w(sr), w(c), SR_C, 1);
            as.bfi(w(sr), w(c), SR_V, 1);
            sr.write();
            return;
        }
        // (C goes into the shifted value's register once the sum is made)
        const DspValue v = temp(e, DspValue::Temp24);
        const DspValue c = held(w(t));
        if (p.doubled)
        {
            // V also where the doubling changed the sign
            as.lsl(x(t), x(d), 1);
            as.eor(x(v), x(d), x(t));
            as.lsr(x(v), x(v), 63);
            as.adds(x(d), x(t), x(s));
            as.csinc(w(v), w(v), wzr, CC::kVC);
            as.cset(w(c), CC::kHS);
        }
        else
        {
            as.asr(x(t), x(d), 1);
            as.and_(x(t), x(t), ~uint64_t(0xFF));
            as.adds(x(d), x(t), x(s));
            as.cset(w(c), CC::kHS);
            as.cset(w(v), CC::kVS);
            smOnly(v);
        }
        d.write();
        setFlags(d, nzue | 3u, &c, &v);
    }

    void Generator::aluMax(const Plan& p, uint32_t dp)
    {
        // B = A when A is not below B (by magnitude for MAXM); C when it is
        e.materialize();
        DspValue sr = dspReg(e, P_SR);
        const DspValue a = dspReg(e, P_A);
        DspValue b = accD(e, P_B);
        const DspValue c = temp(e, DspValue::Temp24);
        if (p.alu == Plan::Max)
        {
            as.cmp(x(a), x(b));
            as.cset(w(c), CC::kLT);
            as.csel(x(b), x(a), x(b), CC::kGE);
        }
        else
        {
            const DspValue aa = temp(e, DspValue::Temp56);
            const DspValue ab = temp(e, DspValue::Temp56);
            as.cmp(x(a), 0);
            as.cneg(x(aa), x(a), CC::kLT);
            as.cmp(x(b), 0);
            as.cneg(x(ab), x(b), CC::kLT);
            as.cmp(x(aa), x(ab));
            as.cset(w(c), CC::kLO);
            as.csel(x(b), x(a), x(b), CC::kHS);
        }
        b.write();
        as.bfi(w(sr), w(c), 0, 1);
        sr.write();
    }

    void Generator::aluNormalise(const Plan& p, uint32_t dp)
    {
        // one step: with E shifted right and Rn up by one; else
        // when unnormalised and not zero shifted left and Rn down
        e.materialize();
        // (N, U and E read here: none unread in the register file where
        // neither step is taken; each step stores its own result's)
        e.flushNote();
        const DspValue sr = dspReg(e, P_SR);
        DspValue d = accD(e, dp);
        DspValue rn = dspReg(e, P_R0 + p.n);
        const DspValue wrap = temp(e, DspValue::Temp24);
        const DspValue t = temp(e, DspValue::Temp24);
        // (Rn wraps at sixteen bits in the sixteen-bit address mode)
        const int sc = e.modeBit(SR_SC);
        e.mov32(w(wrap), sc > 0 ? 0xFFFF : 0xFFFFFF);
        if (sc < 0)
        {
            e.mov32(w(t), 0xFFFF);
            as.tst(w(sr), 1u << SR_SC);
            as.csel(w(wrap), w(t), w(wrap), CC::kNE);
        }
        const Label notE = as.newLabel();
        const Label done = as.newLabel();
        as.tbz(w(sr), uint32_t(SR_E), notE);
        as.asr(x(d), x(d), 1);
        as.and_(x(d), x(d), ~uint64_t(0xFF));
        as.add(w(rn), w(rn), 1);
        as.and_(w(rn), w(rn), w(wrap));
        setFlags(d, nzue | (1u << SR_V), nullptr, nullptr);
        e.materialize();
        as.b(done);
        as.bind(notE);
        {
            const DspValue z = temp(e, DspValue::Temp24);
            as.ubfx(w(t), w(sr), uint32_t(SR_U), 1);
            as.ubfx(w(z), w(sr), uint32_t(SR_Z), 1);
            as.bic(w(t), w(t), w(z));
            as.cbz(w(t), done);
        }
        // (the bit of V where the old value was; the test's temporary
        // given back first)
        DspValue old = temp(e, DspValue::Temp56);
        d.copyTo(old);
        as.lsl(x(d), x(d), 1);
        as.sub(w(rn), w(rn), 1);
        as.and_(w(rn), w(rn), w(wrap));
        as.eor(x(old), x(old), x(d));
        as.lsr(x(old), x(old), 63);
        old.set(old.get(), DspValue::Temp24);
        setFlags(d, nzue | (1u << SR_V), nullptr, &old);
        e.materialize();
        as.bind(done);
        d.write();
        rn.write();
    }

    void Generator::aluNormaliseFast(const Plan& p, uint32_t dp)
    {
        // D shifted left by minus S when S is negative (V when
        // bits of the sign were lost), else right by S; C kept
        // (four at once: the source's read given back once S is in n, and
        // all but D and V before the flags)
        DspValue n = temp(e, DspValue::Temp56);
        {
            const DspValue sw = readReg(g_sssRegisterCodes[p.sss], false);
            as.sbfx(x(n), x(sw), 0, 24);
        }
        DspValue d = accD(e, dp);
        DspValue t = temp(e, DspValue::Temp56);
        const DspValue v = temp(e, DspValue::Temp24);
        const Label right = as.newLabel();
        const Label done = as.newLabel();
        as.tbz(x(n), 63, right);
        as.neg(x(n), x(n));
        as.and_(x(n), x(n), 63);
        shiftLeftKeepingOverflow(as, e, n, d, d, t, v);
        as.b(done);
        as.bind(right);
        as.and_(x(n), x(n), 63);
        as.add(x(n), x(n), 8);
        e.mov32(w(t), 63);
        as.cmp(x(n), x(t));
        as.csel(x(n), x(n), x(t), CC::kLS);
        as.asr(x(d), x(d), x(n));
        as.lsl(x(d), x(d), 8);
        as.mov(x(v), 0);
        as.bind(done);
        d.write();
        n.release();
        t.release();
        setFlags(d, nzue | (1u << SR_V), nullptr, &v);
    }

    void Generator::aluCountLeadingBits(const Plan& p, uint32_t dp)
    {
        // 8 minus the sign bits after the first (0 for 0), as a 24-bit number into D1
        const DspValue s = dspReg(e, p.fromOther ? (p.d ? P_A : P_B) : dp);
        const DspValue r = temp(e, DspValue::Temp24);
        const DspValue t = temp(e, DspValue::Temp24);
        as.cls(x(r), x(s));
        as.mov(w(t), 8);
        as.sub(w(r), w(t), w(r));
        as.cmp(x(s), 0);
        as.csel(w(r), wzr, w(r), CC::kEQ);
        as.and_(w(r), w(r), 0xFFFFFF);
        DspValue d = accD(e, dp);
        as.sbfiz(x(d), x(r), 32, 24);
        d.write();
        setLogicFlags(r, nullptr);
    }

    void Generator::aluMerge(const Plan& p, uint32_t dp)
    {
        const DspValue s = readReg(g_sssRegisterCodes[p.sss], false);
        DspValue d = accD(e, dp);
        const DspValue r = temp(e, DspValue::Temp24);
        if (e.sixteenBit)
        {
            // the source's bits 15-8 over D1's 15-8, in D1's bits 23-8;
            // D1's and D0's bits 7-0 cleared
            as.ubfx(x(r), x(d), 32, 16);
            as.and_(w(r), w(r), 0xFF00);
            as.lsr(w(s), w(s), 8);
            as.bfi(w(r), w(s), 16, 8);
            const DspValue keep = immediateInTemp(e, ~0x00FFFFFF0000FF00ull, DspValue::Immediate56);
            as.and_(x(d), x(d), x(keep));
            as.orr(x(d), x(d), x(r), arm::lsl(32));
            d.write();
            setLogicFlags(r, nullptr);
            return;
        }
        as.ubfx(x(r), x(d), 32, 12);
        as.bfi(w(r), w(s), 12, 12);
        as.bfi(x(d), x(r), 32, 24);
        d.write();
        setLogicFlags(r, nullptr);
    }

    void Generator::aluExtract(const Plan& p, uint32_t dp)
    {
        if (e.sixteenBit)
        {
            bitFieldCall(p);
            return;
        }
        const DspValue s = dspReg(e, p.fromOther ? (p.d ? P_A : P_B) : dp);
        DspValue d = accD(e, dp);
        if (p.fieldInRegister)
            extractByRegister(p, s, d);
        else if (p.width == 0 || p.width > 56 || p.offset > 55)
            as.mov(x(d), 0);
        else
        {
            // the field's bits above the 56 are zeros: no sign then
            const uint32_t width = std::min(p.width, 56 - p.offset);
            const DspValue t = temp(e, DspValue::Temp56);
            if (p.signedField && p.offset + p.width <= 56)
                as.sbfx(x(t), x(s), 8 + p.offset, width);
            else
                as.ubfx(x(t), x(s), 8 + p.offset, width);
            as.lsl(x(d), x(t), 8);
        }
        d.write();
        setFlags(d, nzue | 3u, nullptr, nullptr);
    }

    void Generator::aluInsert(const Plan& p, uint32_t dp)
    {
        if (e.sixteenBit)
        {
            bitFieldCall(p);
            return;
        }
        const DspValue s = readReg(g_qqqRegisterCodes[p.qqq], false);
        DspValue d = accD(e, dp);
        if (p.fieldInRegister)
            insertByRegister(p, s, d);
        else if (p.width != 0 && p.offset < 56)
            as.bfi(x(d), x(s), 8 + p.offset, std::min(p.width, 56 - p.offset));
        d.write();
        setFlags(d, nzue | 3u, nullptr, nullptr);
    }

    void Generator::aluTransfer(const Plan& p, uint32_t dp)
    {
        const DspValue s = accSource(p);
        DspValue d = accD(e, dp);
        s.copyTo(d);
        d.write();
    }

    void Generator::aluClear(const Plan& p, uint32_t dp)
    {
        {
            DspValue d = accD(e, dp, false);
            as.mov(x(d), 0);
            d.write();
        }
        e.materialize();
        DspValue sr = dspReg(e, P_SR);
        e.clearBits(w(sr), (1u << SR_V) | (1u << SR_N) | (1u << SR_E));
        const DspValue t = immediateInTemp(e, (1u << SR_Z) | (1u << SR_U), DspValue::Immediate24);
        as.orr(w(sr), w(sr), w(t));
        sr.write();
    }

    void Generator::aluLogic(const Plan& p, uint32_t dp)
    {
        // (a half of X or Y read where the pool holds it)
        const DspValue s = p.immediate ? logicSource(p) : dspReg(e, half(p.jjj & 1 ? P_Y : P_X, p.jjj & 2));
        DspValue d = accD(e, dp);
        const DspValue r = temp(e, DspValue::Temp24);
        as.ubfx(x(r), x(d), 32, 24);
        if (p.alu == Plan::And)
            as.and_(w(r), w(r), w(s));
        else if (p.alu == Plan::Or)
            as.orr(w(r), w(r), w(s));
        else
            as.eor(w(r), w(r), w(s));
        as.bfi(x(d), x(r), 32, 24);
        d.write();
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
        const DspValue src = dspReg(e, p.fromOther ? (p.d ? P_A : P_B) : dp);
        DspValue d = accD(e, dp);
        const DspValue c = temp(e, DspValue::Temp24);
        const DspValue v = temp(e, DspValue::Temp24);
        if (n == 0)
        {
            src.copyTo(d);
            as.mov(w(c), 0);
            as.mov(x(v), 0);
        }
        else
        {
            if (n <= 56)
                as.ubfx(x(c), x(src), 64 - n, 1);
            else
                as.mov(w(c), 0);
            as.asr(x(v), x(src), 63 - std::min<uint32_t>(n, 55));
            as.add(x(v), x(v), 1);
            as.cmp(x(v), 1);
            as.cset(x(v), CC::kHI);
            if (n >= 56)
                as.mov(x(d), 0);
            else
                as.lsl(x(d), x(src), n);
        }
        d.write();
        setFlags(d, nzue | 3u, &c, &v);
    }

    void Generator::aluShiftRight(const Plan& p, uint32_t dp)
    {
        if (p.shiftFromReg)
        {
            aluShiftByRegister(p, dp);
            return;
        }
        const uint32_t n = p.shift;
        const DspValue src = dspReg(e, p.fromOther ? (p.d ? P_A : P_B) : dp);
        DspValue d = accD(e, dp);
        const DspValue c = temp(e, DspValue::Temp24);
        if (n == 0)
        {
            src.copyTo(d);
            as.mov(w(c), 0);
        }
        else
        {
            if (n <= 56)
                as.ubfx(x(c), x(src), n + 7, 1);
            else
                as.lsr(x(c), x(src), 63);
            as.asr(x(d), x(src), std::min<uint32_t>(n + 8, 63));
            as.lsl(x(d), x(d), 8);
        }
        d.write();
        setFlags(d, nzue | 3u, &c, nullptr);
    }

    void Generator::aluRound(const Plan& p, uint32_t dp)
    {
        DspValue d = accD(e, dp);
        // (a block of a chain knows RM: elsewhere it is read when run)
        round(d, temp(e, DspValue::Temp56), e.modesKnown() ? roundingWritten() : Rounding::WhenRun);
        d.write();
        setFlags(d, nzue | (1u << SR_V), nullptr, nullptr);
    }

    void Generator::aluTransferIf(const Plan& p, uint32_t dp)
    {
        const DspValue c = condition(p.cc);
        if (p.tccAcc)
        {
            const DspValue s = accSource(p);
            DspValue d = accD(e, dp);
            as.cmp(w(c), 0);
            as.csel(x(d), x(s), x(d), CC::kNE);
            d.write();
        }
        if (p.tccR)
        {
            const DspValue src = dspReg(e, P_R0 + p.rSrc);
            DspValue dst = dspReg(e, P_R0 + p.rDst);
            as.cmp(w(c), 0);
            as.csel(w(dst), w(src), w(dst), CC::kNE);
            dst.write();
        }
    }

    void Generator::aluAbsNegate(const Plan& p, uint32_t dp)
    {
        // the most negative value stays as it is, with V
        DspValue d = accD(e, dp);
        const DspValue t = temp(e, DspValue::Temp56);
        const DspValue v = temp(e, DspValue::Temp24);
        as.negs(x(t), x(d));
        as.cset(w(v), CC::kVS);
        if (p.alu == Plan::Neg)
            t.copyTo(d);
        else
        {
            as.cmp(x(d), 0);
            as.csel(x(d), x(t), x(d), CC::kLT);
        }
        d.write();
        setFlags(d, nzue | (1u << SR_V), nullptr, &v);
    }

    void Generator::aluDivide(const Plan& p, uint32_t dp)
    {
        // one step of a division: D shifted left with C coming in,
        // S added or taken away by the signs; C the quotient bit
        e.materialize();
        DspValue sr = dspReg(e, P_SR);
        DspValue d = accD(e, dp);
        // the divisor in the accumulators' form
        DspValue s = logicSource(p);
        s.set(s.get(), DspValue::Temp56);
        DspValue old = temp(e, DspValue::Temp56);
        const DspValue t = temp(e, DspValue::Temp56);
        as.sbfiz(x(s), x(s), 32, 24);
        d.copyTo(old);
        as.and_(w(t), w(sr), 1);
        as.lsl(x(d), x(old), 1);
        as.orr(x(d), x(d), x(t), arm::lsl(8));
        as.eor(x(t), x(old), x(s));
        const Label same = as.newLabel();
        const Label done = as.newLabel();
        as.tbz(x(t), 63, same);
        as.add(x(d), x(d), x(s));
        as.b(done);
        as.bind(same);
        as.sub(x(d), x(d), x(s));
        as.bind(done);
        d.write();
        as.eor(x(t), x(old), x(old), arm::lsl(1));
        as.lsr(x(t), x(t), 63);
        as.and_(w(sr), w(sr), ~3u);
        as.orr(w(sr), w(sr), w(t), arm::lsl(SR_V));
        as.orr(w(sr), w(sr), w(t), arm::lsl(SR_L));
        as.lsr(x(t), x(d), 63);
        as.eor(x(t), x(t), 1);
        as.orr(w(sr), w(sr), w(t));
        sr.write();
    }

    void Generator::repeatDivide(const Plan& p, uint32_t passes)
    {
        // Each step adds |S| to D shifted left (the quotient bit C coming
        // in at its foot) where D was negative and takes it away otherwise,
        // which is the single step's choice by the signs of D and S. After
        // the first step C is D's sign inverted, so a later one adds
        // D < 0 ? |S| : 256 - |S| (C and the divisor together), chosen from
        // the flags of the step before. V is that of the last step; every
        // step's goes into L. Four temporaries: |S|, 256 - |S|, the step's
        // addend and the steps' V.
        const uint32_t dp = p.d ? P_B : P_A;
        e.materialize();
        DspValue sr = dspReg(e, P_SR);
        DspValue d = accD(e, dp);
        DspValue s = logicSource(p);
        s.set(s.get(), DspValue::Temp56);
        const DspValue a = temp(e, DspValue::Temp56);
        const DspValue t = temp(e, DspValue::Temp56);
        const DspValue v = temp(e, DspValue::Temp56);
        as.sbfiz(x(s), x(s), 32, 24);
        as.cmp(x(s), 0);
        as.cneg(x(s), x(s), CC::kMI);
        const Label general = as.newLabel();
        const Label end = as.newLabel();
        if (repDivideClosedForm(passes))
            closedFormDivide(passes, sr, d, s, a, t, v, general, end);
        as.bind(general);
        // the first step: C from SR
        as.ubfiz(w(t), w(sr), 8, 1);
        as.add(x(a), x(t), x(s));
        as.sub(x(t), x(t), x(s));
        as.cmp(x(d), 0);
        as.csel(x(t), x(a), x(t), CC::kMI);
        as.eor(x(v), x(d), x(d), arm::lsl(1));
        as.adds(x(d), x(t), x(d), arm::lsl(1));
        if (passes > 1)
        {
            as.mov(w(a), 256);
            as.sub(x(a), x(a), x(s));
        }
        const auto step = [&] {
            as.eor(x(t), x(d), x(d), arm::lsl(1));
            as.orr(x(v), x(v), x(t));
            as.csel(x(t), x(s), x(a), CC::kMI);
            as.adds(x(d), x(t), x(d), arm::lsl(1));
        };
        if (passes > RepDivideUnrolledPasses)
        {
            // the steps between the first and the last as a counted loop
            const Label head = as.newLabel();
            as.mov(w(t), passes - 2);
            as.str(w(t), ptr(sp, BlockEmitter::ScratchOffset));
            as.bind(head);
            as.cmp(x(d), 0);
            step();
            as.ldr(w(t), ptr(sp, BlockEmitter::ScratchOffset));
            as.subs(w(t), w(t), 1);
            as.str(w(t), ptr(sp, BlockEmitter::ScratchOffset));
            as.b_ne(head);
            as.cmp(x(d), 0);
        }
        else
            for (uint32_t i = 2; i < passes; ++i)
                step();
        if (passes > 1)
        {
            // the last step, its V kept apart
            as.eor(x(t), x(d), x(d), arm::lsl(1));
            as.orr(x(v), x(v), x(t));
            as.csel(x(a), x(s), x(a), CC::kMI);
            as.lsr(x(t), x(t), 63);
            as.adds(x(d), x(a), x(d), arm::lsl(1));
        }
        else
            as.lsr(x(t), x(v), 63);
        d.write();
        // C := D >= 0, V of the last step, L or every step's V
        as.cset(w(a), CC::kPL);
        as.orr(w(a), w(a), w(t), arm::lsl(SR_V));
        as.lsr(x(v), x(v), 63);
        as.orr(w(a), w(a), w(v), arm::lsl(SR_L));
        as.and_(w(sr), w(sr), ~3u);
        as.orr(w(sr), w(sr), w(a));
        sr.write();
        as.bind(end);
    }

    void Generator::closedFormDivide(uint32_t passes, const DspValue& sr, const DspValue& d, const DspValue& s,
                                     const DspValue& a, const DspValue& t, const DspValue& v, const Label& general,
                                     const Label& end)
    {
        // With |S| = 2^k and 0 <= D < |S| no step overflows, and each one
        // moves D's bits below bit k up by one, the bit leaving at k
        // becoming the next C and the C before coming in at the foot. After
        // n of them: D's bits below k - n moved up by n, the incoming C
        // below them and D's top n - 1 bits below that; the last bit to
        // leave (bit k - n) is C, D is less |S| where it is clear. (k is
        // at least 32 in the accumulators' form, so k - (n - 1) > 8.)
        as.sub(x(t), x(s), 1);
        as.tst(x(t), x(s));
        as.b_ne(general);
        as.cmp(x(d), x(s));
        as.b_hs(general);
        as.add(x(v), x(s), x(t));
        as.rbit(x(t), x(s));
        as.clz(x(t), x(t));
        as.sub(x(t), x(t), passes - 1);
        as.lsr(x(a), x(d), x(t));
        as.and_(x(d), x(v), x(d), arm::lsl(passes));
        as.sub(x(d), x(d), x(s));
        as.add(x(d), x(d), x(a), arm::lsl(8));
        as.ubfiz(w(t), w(sr), passes + 7, 1);
        as.adds(x(d), x(d), x(t));
        // C := D >= 0, V clear, L as it was
        as.cset(w(a), CC::kPL);
        as.and_(w(sr), w(sr), ~3u);
        as.orr(w(sr), w(sr), w(a));
        if (e.closedFormDivisions)
        {
            e.mov64(x(t), uint64_t(reinterpret_cast<uintptr_t>(e.closedFormDivisions)));
            as.ldr(x(a), ptr(x(t)));
            as.add(x(a), x(a), 1);
            as.str(x(a), ptr(x(t)));
        }
        as.b(end);
    }

    void Generator::aluLogicalShift(const Plan& p, uint32_t dp)
    {
        const DspValue n = p.shiftFromReg ? readReg(g_sssRegisterCodes[p.sss], false) : DspValue(e);
        DspValue d = accD(e, dp);
        const DspValue a1 = temp(e, DspValue::Temp24);
        // (NOT leaves C alone)
        const DspValue c = p.alu == Plan::Not ? DspValue(e) : temp(e, DspValue::Temp24);
        as.ubfx(x(a1), x(d), 32, 24);
        switch (p.alu)
        {
        case Plan::Lsl:
            // shifted in 64 bits: C is bit 24 (0 by 0 or beyond 24)
            if (p.shiftFromReg)
            {
                as.and_(w(n), w(n), 63);
                as.lsl(x(a1), x(a1), x(n));
            }
            else if (p.shift)
                as.lsl(x(a1), x(a1), p.shift);
            as.ubfx(x(c), x(a1), 24, 1);
            as.and_(w(a1), w(a1), 0xFFFFFF);
            break;
        case Plan::Lsr:
            // one bit below the word kept for C
            as.lsl(x(a1), x(a1), 1);
            if (p.shiftFromReg)
            {
                as.and_(w(n), w(n), 63);
                as.lsr(x(a1), x(a1), x(n));
            }
            else if (p.shift)
                as.lsr(x(a1), x(a1), p.shift);
            as.and_(w(c), w(a1), 1);
            as.lsr(x(a1), x(a1), 1);
            break;
        case Plan::Rol: case Plan::Ror:
        {
            // C in: pending still when the last flags set it (a run of
            // rotations keeps it there), else SR's; in the scratch (the
            // move beside may hold temporaries of its own)
            const RegScratch inReg(e);
            const GpW in = GpW(inReg.get().id());
            const LazyFlags& lz = e.pendingFlags();
            if (lz.pending && (lz.clear & (1u << SR_C)))
            {
                if (lz.c)
                {
                    as.fmov(in, regFlagC.s());
                    as.and_(in, in, 1);
                }
                else
                    as.mov(in, wzr);
            }
            else
            {
                const DspValue sr = dspReg(e, P_SR);
                as.and_(in, w(sr), 1);
            }
            if (p.alu == Plan::Rol)
            {
                as.ubfx(w(c), w(a1), 23, 1);
                as.orr(w(a1), in, w(a1), arm::lsl(1));
                as.and_(w(a1), w(a1), 0xFFFFFF);
            }
            else
            {
                as.and_(w(c), w(a1), 1);
                as.lsr(w(a1), w(a1), 1);
                as.orr(w(a1), w(a1), in, arm::lsl(23));
            }
            break;
        }
        default:    // NOT
            as.eor(w(a1), w(a1), 0xFFFFFF);
            break;
        }
        as.bfi(x(d), x(a1), 32, 24);
        d.write();
        setLogicFlags(a1, p.alu == Plan::Not ? nullptr : &c);
    }

    void Generator::aluShiftByRegister(const Plan& p, uint32_t dp)
    {
        // as by #n, n the register's low six bits: ASL with C the last bit
        // out and V when the bits shifted through the sign differ; ASR
        // with C the last bit out (the sign beyond 56)
        const DspValue n = readReg(g_sssRegisterCodes[p.sss], false);
        const DspValue src = dspReg(e, p.fromOther ? (p.d ? P_A : P_B) : dp);
        DspValue d = accD(e, dp);
        const DspValue t = temp(e, DspValue::Temp56);
        const DspValue c = temp(e, DspValue::Temp24);
        as.and_(x(n), x(n), 63);
        if (p.alu == Plan::Asl)
        {
            // (four at once: C made before V's temporary is taken)
            // C: bit 64 - n of the held value, for n from 1 to 56
            e.mov32(w(t), 64);
            as.sub(x(t), x(t), x(n));
            as.lsr(x(c), x(src), x(t));
            as.and_(x(c), x(c), 1);
            as.cmp(x(n), 1);
            as.csel(x(c), xzr, x(c), CC::kLO);
            as.cmp(x(n), 56);
            as.csel(x(c), xzr, x(c), CC::kHI);
            // V: the top 64 - (55 - min(n, 55)) bits not all alike
            // and the value, 0 from 56 up
            const DspValue v = temp(e, DspValue::Temp24);
            shiftLeftKeepingOverflow(as, e, n, src, d, t, v);
            d.write();
            setFlags(d, nzue | 3u, &c, &v);
            return;
        }
        // C: bit n + 7 of the held value (63, the sign, from 57 up), none by 0
        const DspValue k = temp(e, DspValue::Temp56);
        e.mov32(w(t), 63);
        as.add(x(k), x(n), 7);
        as.cmp(x(k), x(t));
        as.csel(x(k), x(k), x(t), CC::kLS);
        as.lsr(x(c), x(src), x(k));
        as.and_(x(c), x(c), 1);
        as.cmp(x(n), 0);
        as.csel(x(c), xzr, x(c), CC::kEQ);
        // the value: shifted right by n + 8 (63 at most), the low byte cleared
        as.add(x(k), x(n), 8);
        as.cmp(x(k), x(t));
        as.csel(x(k), x(k), x(t), CC::kLS);
        as.asr(x(d), x(src), x(k));
        as.lsl(x(d), x(d), 8);
        d.write();
        setFlags(d, nzue | 3u, &c, nullptr);
    }

    void Generator::aluControlLogic(const Plan& p)
    {
        // MR and CCR are SR's second and first bytes, COM and EOM OMR's first and second
        const uint32_t imm = uint32_t(p.immValue) & 0xFF;
        const uint32_t shift = p.qqq == 0 || p.qqq == 3 ? 8 : 0;
        const uint32_t bits = imm << shift;
        e.materialize();
        if (p.qqq <= 1)
        {
            DspValue sr = dspReg(e, P_SR);
            // ANDI or ORI on MR that may change the scaling mode: the N, U
            // and E still unread come out under the new one, and the modes
            // are tested again by what follows
            const uint32_t changed = p.alu == Plan::AndControl ? (0xFFu << shift) & ~bits : bits;
            const bool scaling = p.qqq == 0 && (changed & ((1u << SR_S0) | (1u << SR_S1)));
            const bool rescale = scaling && e.flagNote().where != EmitterState::FlagNote::Empty;
            // (SR from before in a pool temporary: the rework takes three
            // of x10 to x13 while it is held)
            DspValue old(e, true);
            if (rescale)
            {
                e.flushNote();
                old.temp(DspValue::Temp24);
                as.mov(w(old), w(sr));
            }
            if (p.alu == Plan::AndControl)
                e.clearBits(w(sr), (0xFFu << shift) & ~bits);
            else if (bits)
            {
                // (given back before the scaling's rework, which takes three)
                const DspValue t = temp(e, DspValue::Temp24);
                e.mov32(w(t), bits);
                as.orr(w(sr), w(sr), w(t));
            }
            sr.write();
            if (rescale)
                e.rescaleNote(w(old));
            // (SC changed too: the sixteen-bit address mode is tested from here on)
            if (scaling || (p.qqq == 0 && (changed & (1u << SR_SC))))
                e.forgetModes();
            return;
        }
        const DspValue o = temp(e, DspValue::Temp24);
        e.dspRegs.getOMR(w(o));
        if (p.alu == Plan::AndControl)
            e.clearBits(w(o), (0xFFu << shift) & ~bits);
        else if (bits)
        {
            const DspValue t = temp(e, DspValue::Temp24);
            e.mov32(w(t), bits);
            as.orr(w(o), w(o), w(t));
        }
        e.dspRegs.setOMR(w(o));
    }
}
