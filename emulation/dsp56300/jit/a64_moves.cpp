// Generated data moves: registers by their codes, address arithmetic (linear,
// modulo and bit-reversed), X, Y, L and P memory, and peripheral registers
// through the core.
#include "dsp56300/jit/a64_generator.h"
#include "dsp56300/jit/jit_func_args.h"

#include <algorithm>

namespace dsp56k::jit::aarch64
{
    namespace
    {
        // The temporaries taken with tmp() in a scope (the words of
        // registers read from the register file, BlockEmitter::wordOf)
        // given back at its end.
        struct TmpScope
        {
            explicit TmpScope(BlockEmitter& e) : e(e), mark(e.tmpMark()) {}
            ~TmpScope() { e.tmpRelease(mark); }
            TmpScope(const TmpScope&) = delete;
            TmpScope& operator=(const TmpScope&) = delete;
            BlockEmitter& e;
            const uint32_t mark;
        };
    }

    void Generator::address(uint32_t n, uint32_t mmm, GpW& addrOut, GpW& newR, bool& updates)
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

    void Generator::update(uint32_t n, uint32_t mm, const GpW& out)
    {
        static constexpr uint32_t kinds[4] = {2, 1, 3, 0};  // -N, +N, -1, +1
        modified(n, kinds[mm & 3], out);
    }

    void Generator::checkAddressMode(uint32_t n)
    {
        const int32_t mod = e.m_regs.modulus[n];
        const uint32_t mask = e.m_regs.addressMask[n];
        const bool linear = mod == 0 && mask == 0xFFFFFF;
        if (!e.modeChecked(n))
        {
            // (the constants compared with in the scratch: the step that
            // follows holds its own temporaries beside the caller's)
            const RegGP ra(e);
            const RegScratch rt(e);
            const GpW a = ra.w(), t = GpW(rt.get().id());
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
            e.setModeChecked(n);
        }
    }

    void Generator::reversedStep(const GpW& out, const GpW& r, const GpW* by, bool down)
    {
        as.rbit(out, r);
        as.and_(out, out, 0xFFFFFF00u);
        if (!by)
            as.eor(out, out, 0x80000000u);
        else if (down)
            as.sub(out, out, *by);
        else
            as.add(out, out, *by);
        as.rbit(out, out);
    }

    void Generator::modified(uint32_t n, uint32_t kind, const GpW& out)
    {
        const int32_t mod = e.m_regs.modulus[n];
        const uint32_t mask = e.m_regs.addressMask[n];
        const bool linear = mod == 0 && mask == 0xFFFFFF;
        checkAddressMode(n);
        const GpW r = e.regW(P_R0 + n);
        const TmpScope nWord(e);
        if (mask == 0)
        {
            if (kind == 0 || kind == 3)
                reversedStep(out, r, nullptr, false);
            else
            {
                // (Nn read into the offset's own register where not held)
                const RegGP offset(e);
                as.rbit(offset.w(), e.wordInto(P_N0 + n, offset.w()));
                as.and_(offset.w(), offset.w(), 0xFFFFFF00u);
                const GpW o = offset.w();
                reversedStep(out, r, &o, kind == 2);
            }
            return;
        }
        if (mod == -1)
        {
            // Multiple wrap-around: the bits of the mask step round, those
            // above it stay. Worked out in out itself with one temporary
            // (Nn read into it where not held; the mask an immediate where
            // the instructions take it, else in the scratch)
            const RegGP rt(e);
            const GpW t = rt.w();
            const bool immediate = a64::Utils::isLogicalImm(mask, 32) && a64::Utils::isLogicalImm(~mask, 32);
            RegScratch rm(e, false);
            const GpW m = GpW(rm.get().id());
            GpW by = t;
            if (kind == 1 || kind == 2)
                by = e.wordInto(P_N0 + n, t);
            if (!immediate)
            {
                rm.acquire();
                e.mov32(m, mask);
            }
            if (immediate)
                as.and_(out, r, mask);
            else
                as.and_(out, r, m);
            if (kind == 0)
                as.add(out, out, 1);
            else if (kind == 3)
                as.sub(out, out, 1);
            else if (kind == 1)
                as.add(out, out, by);
            else
                as.sub(out, out, by);
            if (immediate)
            {
                as.and_(out, out, mask);
                as.and_(t, r, ~mask);
            }
            else
            {
                as.and_(out, out, m);
                as.bic(t, r, m);
            }
            as.orr(out, out, t);
            return;
        }
        if (linear)
        {
            if (kind == 0)
                as.add(out, r, 1);
            else if (kind == 3)
                as.sub(out, r, 1);
            else if (kind == 1)
                as.add(out, r, e.wordOf(P_N0 + n));
            else
                as.sub(out, r, e.wordOf(P_N0 + n));
            as.and_(out, out, 0xFFFFFF);
            return;
        }
        // Modulo buffer: one correction at most in each direction; an
        // offset that is a multiple of the buffer size moves linearly.
        const Label done = as.newLabel();
        if (kind == 0 || kind == 3)
        {
            if (kind == 0)
                as.add(out, r, 1);
            else
                as.sub(out, r, 1);
            if (!(mask & 1))
            {
                as.and_(out, out, 0xFFFFFF);
                return;
            }
        }
        else
        {
            // (the offset's magnitude tested against the mask, a run of
            // low ones, then given back)
            const RegGP roffset(e);
            const GpW offset = roffset.w();
            // (Nn read into the offset's own register where not held)
            as.sbfx(offset, e.wordInto(P_N0 + n, offset), 0, 24);
            if (kind == 2)
                as.neg(offset, offset);
            as.add(out, r, offset);
            as.cmp(offset, 0);
            as.cneg(offset, offset, CC::kLT);
            if (a64::Utils::isLogicalImm(mask, 32))
                as.tst(offset, mask);
            else
            {
                const RegGP m(e);
                e.mov32(m.w(), mask);
                as.tst(offset, m.w());
            }
            as.b_eq(done);
        }
        // Where the new address lies against the buffer: its distance d
        // from the buffer's base (Rn without the mask's bits), below 0 or
        // above M corrected by the modulus (the modulus and M as
        // immediates where the instructions take them).
        const RegGP rd(e);
        const GpW d = rd.w();
        if (a64::Utils::isLogicalImm(~mask, 32))
            as.and_(d, r, ~mask);
        else
        {
            e.mov32(d, mask);
            as.bic(d, r, d);
        }
        as.sub(d, out, d);
        auto addConstant = [&](const GpW& to, uint32_t c, bool subtract) {
            if (c < 4096 || ((c & 0xFFF) == 0 && c < 0x1000000))
            {
                if (subtract)
                    as.sub(to, to, c);
                else
                    as.add(to, to, c);
                return;
            }
            // (in the scratch: the caller's temporaries are held beside)
            const RegScratch t(e);
            const GpW tw = GpW(t.get().id());
            e.mov32(tw, c);
            if (subtract)
                as.sub(to, to, tw);
            else
                as.add(to, to, tw);
        };
        if (kind != 0)
        {
            // Rn + 1 is never below the base
            const Label notBelow = as.newLabel();
            as.cmp(d, 0);
            as.b_ge(notBelow);
            addConstant(out, uint32_t(mod), false);
            addConstant(d, uint32_t(mod), false);
            as.bind(notBelow);
        }
        const uint32_t m = e.m_regs.m[n];
        if (m < 4096 || ((m & 0xFFF) == 0 && m < 0x1000000))
            as.cmp(d, m);
        else
        {
            const RegScratch t(e);
            const GpW tw = GpW(t.get().id());
            e.mov32(tw, m);
            as.cmp(d, tw);
        }
        as.b_le(done);
        addConstant(out, uint32_t(mod), true);
        as.bind(done);
        as.and_(out, out, 0xFFFFFF);
    }

    void Generator::displaced(uint32_t n, int32_t disp, const GpW& out)
    {
        const int32_t mod = e.m_regs.modulus[n];
        const uint32_t mask = e.m_regs.addressMask[n];
        checkAddressMode(n);
        const GpW r = e.regW(P_R0 + n);
        const uint32_t magnitude = disp < 0 ? uint32_t(-disp) : uint32_t(disp);
        if (mask == 0)
        {
            const RegGP rt(e);
            const GpW t = rt.w();
            e.mov32(t, bitrev24(magnitude) << 8);   // reversed at the top of the word
            reversedStep(out, r, &t, disp < 0);
            return;
        }
        if (mod == -1)
        {
            // multiple wrap-around: the bits of the mask step round, those
            // above it stay
            const RegGP rt(e), rd(e);
            const GpW t = rt.w(), d = rd.w();
            e.mov32(t, mask);
            e.mov32(d, uint32_t(disp));
            as.and_(out, r, t);
            as.add(out, out, d);
            as.and_(out, out, t);
            as.bic(d, r, t);
            as.orr(out, out, d);
            return;
        }
        // a modulo buffer corrects once each way, unless the offset is a
        // multiple of its size
        const bool corrected = displacementWraps(mod, mask, magnitude);
        const RegGP rt(e);
        const GpW t = rt.w();
        e.mov32(t, uint32_t(disp));
        as.add(out, r, t);
        if (corrected)
        {
            const RegGP rbase(e);
            const GpW base = rbase.w();
            const Label notBelow = as.newLabel();
            const Label done = as.newLabel();
            e.mov32(t, mask);
            as.bic(base, r, t);
            as.cmp(out, base);
            as.b_ge(notBelow);
            e.mov32(t, uint32_t(mod));
            as.add(out, out, t);
            as.bind(notBelow);
            e.mov32(t, e.m_regs.m[n]);
            as.add(t, base, t);
            as.cmp(out, t);
            as.b_le(done);
            e.mov32(t, uint32_t(mod));
            as.sub(out, out, t);
            as.bind(done);
        }
        as.and_(out, out, 0xFFFFFF);
    }

    void Generator::checkAddress(const GpW& addr, EMemArea area, bool routed)
    {
        const uint32_t l1 = e.addressing.plainLimit(e.m_mem.directLimit(area), routed);
        if (l1 < 4096 || ((l1 & 0xFFF) == 0 && l1 < 0x1000000))
            as.cmp(addr, l1);
        else
        {
            const RegGP t(e);
            e.mov32(t.w(), l1);
            as.cmp(addr, t.w());
        }
        as.b_hs(side());
    }

    DspValue Generator::readReg(uint32_t code, bool busView, bool forInstruction)
    {
        if (code >= 16 && code < 32)
        {
            // an address or offset register: the value is its pool register
            // (copied into an instruction's temporary where it is held past
            // the value, as the registers may change meanwhile)
            DspValue r(e);
            if (code < 24)
                e.dspRegs.getR(r, code - 16);
            else
                e.dspRegs.getN(r, code - 24);
            if (!forInstruction || r.isTemp())
                return r;
            DspValue held = instructionWord();
            r.copyTo(r32(held));
            return held;
        }
        DspValue v = forInstruction ? instructionWord() : DspValue(e);
        if (!forInstruction)
            v.temp(DspValue::Temp24);
        const GpW t = r32(v);
        switch (code)
        {
        case 4: case 5: case 6: case 7:
        {
            // a half of X or Y, its pool register held only for the copy
            const DSPReg h(e, int32_t(BlockEmitter::halfOf(code)), true, false);
            as.mov(t, GpW(h.get().id()));
            break;
        }
        case 8: case 9: as.ubfx(GpX(t.id()), e.reg(code == 8 ? P_A : P_B), 8, 24); break;
        case 10: case 11:
            // the extension word, sign-extended
            as.asr(GpX(t.id()), e.reg(code == 10 ? P_A : P_B), 56);
            as.and_(t, t, 0xFFFFFF);
            break;
        case 12: case 13: as.ubfx(GpX(t.id()), e.reg(code == 12 ? P_A : P_B), 32, 24); break;
        case 14: case 15: readLimited(e.reg(code == 14 ? P_A : P_B), t, nullptr); break;
        // control registers (MOVEC)
        case 42: e.dspRegs.getEP(v); break;
        case 48: e.dspRegs.getVBA(v); break;
        case 49: e.dspRegs.getSC(t); break;
        case 56: e.dspRegs.getSZ(v); break;
        case 57:
        {
            DspValue sr(e);
            e.dspRegs.getSR(sr);
            as.mov(t, r32(sr));
            break;
        }
        case 58: e.dspRegs.getOMR(v); break;
        case 59: e.dspRegs.getSP(v); as.and_(t, t, 0xFFFFFF); break;
        case 60: case 61:
        {
            // SSH pops, SSL does not (the entry's index and the stack's
            // address are scratch, then SP and SC as they step)
            const RegGP index(e), base(e);
            e.dspRegs.getSS(GpX(t.id()), index.get(), base.get());
            as.ubfx(GpX(t.id()), GpX(t.id()), code == 60 ? 24 : 0, 24);
            if (code == 60)
                e.stepStack(false, index.w(), base.w());
            break;
        }
        case 62: e.dspRegs.getLA(v); break;
        case 63: e.dspRegs.getLC(v); break;
        case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: e.dspRegs.getM(v, code - 32); break;
        default:
            // a code that names no register
            if (namesNoRegister(code))
                e.mov32(t, 0xBADBAD);
            break;
        }
        // the sixteen-bit view: bits 23-8 onto the bus's 15-0
        if (busView && e.sixteenBit && sixteenBitView(code))
            as.ubfx(t, t, 8, 16);
        return v;
    }

    void Generator::writeReg(uint32_t code, const GpW& word, bool busView)
    {
        DspValue v(e);
        v.set(word, DspValue::Temp24);
        writeReg(code, v, busView);
    }

    void Generator::writeReg(uint32_t code, DspValue& value, bool busView)
    {
        if (code >= 16 && code < 32 && !(busView && e.sixteenBit && sixteenBitView(code)))
        {
            // an address or offset register: a value that is the register
            // itself is only marked written; a constant goes in as it is
            if (code < 24)
                e.dspRegs.setR(code - 16, value);
            else
                e.dspRegs.setN(code - 24, value);
            return;
        }
        if (code >= 32 && code < 40)
        {
            // (a constant stays one: its mode's values are worked out now)
            e.dspRegs.setM(code - 32, value);
            return;
        }
        const GpW word = r32(value);
        const TmpScope scope(e);
        const bool sixteen = busView && e.sixteenBit;
        if (sixteen && code >= 4 && code < 8)
        {
            // the bus's bits 15-0 into the half's 23-8, its 7-0 cleared
            const DSPReg h(e, int32_t(BlockEmitter::halfOf(code)), false, true);
            as.ubfiz(GpW(h.get().id()), word, 8, 16);
            return;
        }
        if (sixteen && code >= 4 && sixteenBitView(code))
        {
            // the bus's bits 15-0 into the view's 23-8, its 7-0 cleared
            const uint32_t p = code < 8 ? (code < 6 ? P_X : P_Y) : (code & 1) ? P_B : P_A;
            const uint32_t at = code < 8 ? (code & 1) * 24 : code < 10 ? 8 : 32;
            const GpX d = e.reg(p);
            as.bfi(d, GpX(word.id()), at + 8, 16);
            as.bfi(d, xzr, at, 8);
            e.written(p);
            return;
        }
        const GpW v = word;
        const GpX vx(v.id());
        if (sixteen && (code == 14 || code == 15))
        {
            // the sixteen bits in A1's 23-8, the sign above, zeros below
            as.sbfiz(e.reg(code == 14 ? P_A : P_B), vx, 40, 16);
            e.written(code == 14 ? P_A : P_B);
            return;
        }
        switch (code)
        {
        case 4: case 5: case 6: case 7:
        {
            const DSPReg h(e, int32_t(BlockEmitter::halfOf(code)), false, true);
            as.and_(GpW(h.get().id()), v, 0xFFFFFF);
            break;
        }
        case 8: case 9: as.bfi(e.reg(code == 8 ? P_A : P_B), vx, 8, 24); e.written(code == 8 ? P_A : P_B); break;
        case 12: case 13: as.bfi(e.reg(code == 12 ? P_A : P_B), vx, 32, 24); e.written(code == 12 ? P_A : P_B); break;
        case 10: case 11: as.bfi(e.reg(code == 10 ? P_A : P_B), vx, 56, 8); e.written(code == 10 ? P_A : P_B); break;
        case 14: case 15: as.sbfiz(e.reg(code == 14 ? P_A : P_B), vx, 32, 24); e.written(code == 14 ? P_A : P_B); break;
        // control registers (MOVEC)
        case 42: e.dspRegs.setEP(value); break;
        case 48: e.dspRegs.setVBA(value); break;
        case 49: as.and_(v, v, 0x1F); e.dspRegs.setSC(v); break;
        case 56: e.dspRegs.setSZ(value); break;
        case 57: e.dspRegs.setSR(value); break;
        case 58: e.dspRegs.setOMR(value); break;
        case 59: e.dspRegs.setSP(value); break;
        case 60: case 61:
        {
            // SSH pushes (the new top slot keeps its SSL), SSL does not:
            // the entry read into the scratch, its half set, stored back at
            // the same place (two temporaries beside the value, which a bit
            // operation's own may be held with)
            const RegGP index(e), base(e);
            if (code == 60)
                e.stepStack(true, index.w(), base.w());
            const RegScratch entry(e);
            e.dspRegs.modifySS([&](const GpX& x) { as.bfi(x, GpX(v.id()), code == 60 ? 24 : 0, 24); }, index.get(), base.get(),
                               entry.get(), true, true, code == 60);
            break;
        }
        case 62: e.dspRegs.setLA(value); break;
        case 63: e.dspRegs.setLC(value); break;
        default:
            break;
        }
    }

    void Generator::readLimited(const GpX& acc, const GpW& hi, const GpW* lo)
    {
        const uint32_t scaling = scalingOf(e.m_regs);
        if (scaling != 0 && !e.modesChecked(false))
            checkScaling(false);
        // (the high word's register is the scratch until the word is
        // written; the value the shifter passes is read from the
        // accumulator where it lies: halved scaling down, doubled up)
        const GpX top(hi.id());
        const int32_t shift = scaling == 0 ? 0 : scaling == 1 ? 1 : -1;
        const Label fits = as.newLabel();
        const Label done = as.newLabel();
        const bool limitFirst = scaling >= 2;
        const Label limit = limitFirst ? as.newLabel() : Label();
        {
            // S: the two bits below the top of the moved data differ (46
            // and 45 of the value, 47 and 46 scaling down, 45 and 44 up)
            static constexpr uint32_t below[4] = {46, 47, 45, 45};
            const GpW sr = e.regW(P_SR);
            as.eor(top, acc, acc, arm::lsl(1));
            as.ubfx(top, top, 8 + below[scaling], 1);
            as.orr(sr, sr, GpW(top.id()), arm::lsl(SR_S));
            e.written(P_SR);
        }
        // Whether the value fits: its bits from 55 up all alike. Doubled,
        // a value whose top two bits differ is limited before, by its own
        // sign, which its doubling would lose; else its bits 54 to 62.
        if (limitFirst)
        {
            as.eor(top, acc, acc, arm::lsl(1));
            as.tbnz(top, 63, limit);
            as.sbfx(top, acc, 54, 9);
        }
        else
            as.asr(top, acc, uint32_t(55 + shift));
        as.add(top, top, 1);
        as.cmp(top, 1);
        as.b_ls(fits);
        if (limitFirst)
            as.bind(limit);
        // (sixteen-bit arithmetic: the largest sixteen-bit words, the
        // high one sign-extended to 24 bits; the negative limit is the
        // positive one's 24 bits inverted)
        const bool sixteen = e.sixteenBit;
        const GpW sr = e.regW(P_SR);
        as.orr(sr, sr, 1u << SR_L);
        e.written(P_SR);
        e.mov32(hi, sixteen ? 0x007FFF : 0x7FFFFF);
        as.cmp(acc, 0);
        as.cinv(hi, hi, CC::kLT);
        as.and_(hi, hi, 0xFFFFFF);
        if (lo)
        {
            e.mov32(*lo, sixteen ? 0xFFFF : 0xFFFFFF);
            as.csel(*lo, wzr, *lo, CC::kLT);
        }
        as.b(done);
        as.bind(fits);
        const uint32_t at = uint32_t(int32_t(sixteen ? 40 : 32) + shift);
        if (sixteen)
        {
            as.sbfx(GpX(hi.id()), acc, at, 16);
            as.and_(hi, hi, 0xFFFFFF);
            if (lo)
                as.ubfx(GpX(lo->id()), acc, uint32_t(24 + shift), 16);
        }
        else
        {
            as.ubfx(GpX(hi.id()), acc, at, 24);
            if (lo)
                as.ubfx(GpX(lo->id()), acc, uint32_t(8 + shift), 24);
        }
        as.bind(done);
    }

    void Generator::store(EMemArea area, const GpW& addr, const GpW& v)
    {
        if (e.addressing.writesThroughCore && area != MemArea_P)
        {
            // the core's memory write, the block's state kept around it
            const auto state = e.callState();
            e.saveForCall(state);
            // (from before the saves, which use temporaries)
            e.savedValues({w2, w3}, {addr, v});
            as.mov(x0, x19);
            e.mov32(w1, uint32_t(area));
            e.callHelper(e.m_memWrite);
            e.restoreAfterCall(state);
            return;
        }
        // (the area's base in a temporary of the access's own)
        DspValue value(e);
        value.set(v, DspValue::Temp24);
        m_memory.writeDspMemory(area, addr, value, Jitmem::noRef());
    }

    void Generator::readLLL(uint32_t lll, GpW& hi, GpW& lo)
    {
        const LongPair pair = longPair(lll);
        if (!pair.accumulator)
        {
            hi = registerWord(pair.hi);
            lo = registerWord(pair.lo);
            return;
        }
        if (pair.limited)
        {
            hi = e.tmpW();
            lo = e.tmpW();
            readLimited(e.reg(pair.acc), hi, &lo);
            return;
        }
        const GpX acc = e.reg(pair.acc);
        hi = e.tmpW();
        lo = e.tmpW();
        // (sixteen-bit arithmetic: A1's and A0's bits 23-8)
        if (e.sixteenBit)
        {
            as.ubfx(GpX(hi.id()), acc, 40, 16);
            as.ubfx(GpX(lo.id()), acc, 16, 16);
            return;
        }
        as.ubfx(GpX(hi.id()), acc, 32, 24);
        as.ubfx(GpX(lo.id()), acc, 8, 24);
    }

    void Generator::writeLLL(uint32_t lll, const GpW& hi, const GpW& lo)
    {
        const LongPair pair = longPair(lll);
        if (!pair.accumulator)
        {
            writeReg(pair.hi, hi);
            writeReg(pair.lo, lo);
            return;
        }
        const GpX acc = e.reg(pair.acc);
        if (e.sixteenBit)
        {
            // the two sixteen-bit words at A1's and A0's bits 23-8 (A and
            // B: the sign above, zeros between and below; A10 and B10: A2
            // kept)
            if (pair.limited)
                as.sbfiz(acc, GpX(hi.id()), 40, 16);
            else
            {
                as.and_(acc, acc, 0xFF00000000000000ull);
                as.bfi(acc, GpX(hi.id()), 40, 16);
            }
            as.bfi(acc, GpX(lo.id()), pair.limited ? 24 : 16, 16);
            e.written(pair.acc);
            return;
        }
        if (pair.limited)
            as.sbfiz(acc, GpX(hi.id()), 32, 24);
        else
        {
            as.and_(acc, acc, 0xFF00000000000000ull);
            as.bfi(acc, GpX(hi.id()), 32, 24);
        }
        as.bfi(acc, GpX(lo.id()), 8, 24);
        e.written(pair.acc);
    }

    namespace
    {
        // The core's read of m's register called (the word in w0); also
        // from cold paths, written after the instruction's generator is gone.
        void periphReadCall(BlockEmitter& e, const MemMove& m) { Jitmem(e).readPeriph(w0, m.area, m.ea.value, m.inst); }
    }

    void Generator::callPeripheralRead(const MemMove& m) { periphReadCall(e, m); }

    GpW Generator::peripheralRead(const MemMove& m)
    {
        if (m.bus && !preserveState)
        {
            // the external bus: one call, the units not stepped for it
            e.writeBack();
            e.flushCounters();
            m_memory.readExternalBus(w0, m.area, m.ea.value);
            m_calledOut = true;
            const GpW t = e.tmpW();
            as.mov(t, w0);
            return t;
        }
        if (preserveState)
        {
            const GpW t = e.tmpW();
            const auto state = e.callState();
            e.saveForCall(state);
            if (m.bus)
                m_memory.readExternalBus(w0, m.area, m.ea.value);
            else
                callPeripheralRead(m);
            e.intoSaved(t, w0);
            e.restoreAfterCall(state);
            m_calledOut = true;
            return t;
        }
        e.writeBack();
        e.flushCounters();
        // the result (scratch until the register is read)
        // (the word's temporary and one more)
        const DirectRegister d = directRegister(e.dsp, m, true, e.tmpsLeft(), 2);
        if (d.kind != DirectRegister::Kind::None)
        {
            m_calledOut = true;
            // (the slow path's call keeps what the block holds here: its
            // saves are written after the block, for the state of here)
            const auto state = e.callState();
            const GpW t = e.tmpW();
            const Label slow = as.newLabel(), done = as.newLabel();
            // (t free until the register is read)
            e.branchIfUnitsDue(slow, GpX(t.id()));
            directRead(d, t);
            as.bind(done);
            // (the generator is gone when cold paths are written)
            BlockEmitter& em = e;
            e.cold([&em, m, t, slow, done, state] {
                em.as.bind(slow);
                em.saveForCall(state);
                periphReadCall(em, m);
                em.as.mov(t, w0);
                em.restoreAfterCall(state);
                em.as.b(done);
            });
            return t;
        }
        callPeripheralRead(m);
        m_calledOut = true;
        const GpW t = e.tmpW();
        as.mov(t, w0);
        return t;
    }

    void Generator::directRead(const DirectRegister& d, const GpW& t)
    {
        // (t holds the flags' words until it takes the register's)
        const RegGP aReg(e);
        const GpX a = aReg;
        auto at = [&](const void* w) {
            e.mov64(a, uint64_t(reinterpret_cast<uintptr_t>(w)));
            return ptr(a);
        };
        if (d.kind == DirectRegister::Kind::EsaiRx)
        {
            const Label off = as.newLabel(), unread = as.newLabel(), done = as.newLabel();
            as.ldr(t, at(d.enabled));
            as.tst(t, d.bit);
            as.b_eq(off);
            as.ldr(t, at(d.pending));
            e.clearBits(t, d.bit);
            as.str(t, ptr(a));
            as.cbnz(t, unread);
            as.ldr(t, at(d.status));
            e.clearBits(t, Esai::ROE | Esai::RDF | Esai::REDF | Esai::RODF);
            as.str(t, ptr(a));
            as.bind(unread);
            as.ldr(t, at(d.word));
            as.and_(t, t, 0xFFFFFF);
            as.b(done);
            as.bind(off);
            as.mov(t, wzr);
            as.bind(done);
            return;
        }
        as.ldr(t, at(d.word));
        as.and_(t, t, 0xFFFFFF);
    }

    void Generator::directWrite(const DirectRegister& d, const GpW& v, const GpW& s)
    {
        const RegGP aReg(e);
        const GpX a = aReg;
        const GpW aw = aReg.w();
        auto at = [&](const void* w) {
            e.mov64(a, uint64_t(reinterpret_cast<uintptr_t>(w)));
            return ptr(a);
        };
        const Label partial = as.newLabel();
        as.and_(s, v, 0xFFFFFF);
        as.str(s, at(d.word));
        // s: the pending words, against the enabled ones
        as.ldr(s, at(d.pending));
        as.orr(s, s, d.bit);
        as.str(s, ptr(a));
        as.ldr(aw, at(d.enabled));
        as.and_(aw, aw, 0x3F);
        as.cmp(aw, s);
        as.b_ne(partial);
        as.ldr(s, at(d.status));
        e.clearBits(s, Esai::TUE | Esai::TDE | Esai::TEDE | Esai::TODE);
        as.str(s, ptr(a));
        as.bind(partial);
    }

    void Generator::programWrite(const GpW& addr, const GpW& v)
    {
        e.writeBack();
        e.flushCounters();
        // address and value into w1 and w2 as one parallel move (either
        // may be in the other's argument register), the compiler into x0
        const FuncArg a0(e, 0), a1(e, 1), a2(e, 2);
        assignFuncArgs<GpW>(
            {w1, w2}, {addr, v},
            [&](uint32_t, const GpW& t, const GpW& s) {
                if (t.id() != s.id())
                    as.mov(t, s);
            },
            [&](const GpW& s) { as.mov(w0, s); }, [&](uint32_t, const GpW& t) { as.mov(t, w0); });
        as.mov(x0, x19);
        e.callHelper(e.m_programWrite);
        m_calledOut = true;
    }

    void Generator::peripheralWrite(const MemMove& m, const GpW& v)
    {
        if (m.bus && !preserveState)
        {
            e.writeBack();
            e.flushCounters();
            m_memory.writeExternalBus(m.area, m.ea.value, v);
            m_calledOut = true;
            return;
        }
        if (preserveState)
        {
            const auto state = e.callState();
            e.saveForCall(state);
            // (v as before the saves, which use temporaries)
            e.savedValues({v}, {v});
            if (m.bus)
                m_memory.writeExternalBus(m.area, m.ea.value, v);
            else
                m_memory.writePeriph(m.area, m.ea.value, v);
            e.restoreAfterCall(state);
            m_calledOut = true;
            return;
        }
        e.writeBack();
        e.flushCounters();
        // a scratch temporary beside the value
        const DirectRegister d = directRegister(e.dsp, m, false, e.tmpsLeft(), 2);
        if (d.kind == DirectRegister::Kind::EsaiTx)
        {
            m_calledOut = true;
            const auto state = e.callState();
            const uint32_t mark = e.tmpMark();
            const GpW s = e.tmpW();
            const Label slow = as.newLabel(), done = as.newLabel();
            e.branchIfUnitsDue(slow, GpX(s.id()));
            directWrite(d, v, s);
            as.bind(done);
            e.tmpRelease(mark);
            // (the generator is gone when cold paths are written; the
            // call keeps what the block holds here, as above)
            BlockEmitter& em = e;
            e.cold([&em, m, v, slow, done, state] {
                em.as.bind(slow);
                em.saveForCall(state);
                em.savedValues({v}, {v});
                Jitmem(em).writePeriph(m.area, m.ea.value, v);
                em.restoreAfterCall(state);
                em.as.b(done);
            });
            return;
        }
        m_memory.writePeriph(m.area, m.ea.value, v);
        m_calledOut = true;
    }

    Generator::Dynamic Generator::dynamicBegin(const MemMove& m, const GpW& addr)
    {
        Dynamic d;
        d.cold = as.newLabel();
        d.mem = as.newLabel();
        d.join = as.newLabel();
        d.addr = addr;
        d.m = m;
        d.limit = e.m_mem.directLimit(m.area);
        e.cmp32(addr, e.addressing.plainLimit(d.limit, m.routed));
        as.b_hs(d.cold);
        as.bind(d.mem);
        return d;
    }

    void Generator::dynamicClassify(BlockEmitter& e, const Dynamic& d, const Label& periph, const Label& external)
    {
        Builder& as = e.as;
        if (!d.m.routed)
            return;
        if (e.addressing.busEnd > e.addressing.busStart)
        {
            // the external bus's range before the rest
            const Label outside = as.newLabel();
            e.cmp32(d.addr, e.addressing.busStart);
            as.b_lo(outside);
            e.cmp32(d.addr, e.addressing.busEnd);
            as.b_lo(external);
            as.bind(outside);
        }
        // (the peripherals' start is that of the block's mode)
        const uint32_t periphStart = e.addressing.periphStart;
        if (std::min(d.limit, periphStart) > e.addressing.plainLimit(d.limit, true))
        {
            // plain memory above the external bus
            e.cmp32(d.addr, std::min(d.limit, periphStart));
            as.b_lo(d.mem);
        }
        e.cmp32(d.addr, periphStart);
        as.b_hs(periph);
    }

    GpW Generator::dynamicAccess(const MemMove& m, const GpW& addr, const GpW* value)
    {
        const bool load = !value;
        GpW t;
        if (load)
            t = e.tmpW();
        const Dynamic d = dynamicBegin(m, addr);
        if (load)
        {
            // (the area's base only for the load)
            DspValue dst(e);
            dst.set(t, DspValue::Temp24);
            m_memory.readDspMemory(dst, m.area, addr, Jitmem::noRef());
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
            const Label external = as.newLabel();
            const bool bus = d.m.routed && e.addressing.busEnd > e.addressing.busStart;
            as.bind(d.cold);
            dynamicClassify(e, d, periph, external);
            // through the core's memory, a peripheral register or the
            // external bus (2)
            for (int toPeripheral = 0; toPeripheral < (bus ? 3 : d.m.routed ? 2 : 1); ++toPeripheral)
            {
                if (toPeripheral)
                    as.bind(toPeripheral == 2 ? external : periph);
                e.saveForCall(state);
                // (address and word from before the saves, which use temporaries)
                if (load)
                    e.savedValues({w2}, {d.addr});
                else
                    e.savedValues({w2, w3}, {d.addr, v});
                as.mov(x0, x19);
                e.mov32(w1, uint32_t(d.m.area));
                if (load && toPeripheral == 1)
                    e.mov32(w3, uint32_t(d.m.inst));
                if (toPeripheral == 2)
                    e.callHelper(load ? e.m_busRead : e.m_busWrite);
                else
                    e.callHelper(load ? (toPeripheral ? e.m_periphRead : e.m_memRead) : (toPeripheral ? e.m_periphWrite : e.m_memWrite));
                if (load)
                    e.intoSaved(v, w0);
                e.restoreAfterCall(state);
                if (toPeripheral)
                    flagLeave(e);
                as.b(d.join);
            }
        });
        return t;
    }

    void Generator::flagLeave(BlockEmitter& e)
    {
        const RegScratch t(e);
        e.mov32(w0, 1);
        e.as.str(w0, ptr(sp, BlockEmitter::LeaveOffset));
    }
}
