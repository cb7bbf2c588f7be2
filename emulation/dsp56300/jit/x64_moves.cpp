// Generated data moves on x86-64: registers by their codes, address
// arithmetic (linear, modulo and bit-reversed), X, Y and P memory, and peripheral registers
// through the core.
#include "dsp56300/jit/x64_generator.h"

#include <algorithm>
#include <utility>

namespace dsp56k::jit::x64
{
    void Generator::checkAddressMode(uint32_t n)
    {
        if (e.modeChecked(n))
            return;
        const int32_t mod = e.m_regs.modulus[n];
        const uint32_t mask = e.m_regs.addressMask[n];
        const Label changed = e.sideExit(m_pc, m_next, true);
        as.cmp(dword_ptr(rbp, off(&DspRegs::modulus) + int32_t(n) * 4), mod);
        as.jne(changed);
        as.cmp(dword_ptr(rbp, off(&DspRegs::addressMask) + int32_t(n) * 4), mask);
        as.jne(changed);
        if (!(mod == 0 && mask == 0xFFFFFF))
        {
            as.cmp(dword_ptr(rbp, off(&DspRegs::m) + int32_t(n) * 4), e.m_regs.m[n]);
            as.jne(changed);
        }
        e.setModeChecked(n);
    }

    void Generator::modified(uint32_t n, uint32_t kind, const Gp& out)
    {
        const int32_t mod = e.m_regs.modulus[n];
        const uint32_t mask = e.m_regs.addressMask[n];
        const bool linear = mod == 0 && mask == 0xFFFFFF;
        checkAddressMode(n);
        const Gp r = e.regW(P_R0 + n);
        auto from = [&] {
            if (out.id() != r.id())
                as.mov(out, r);
        };
        if (mask == 0)
        {
            // Bit-reversed: the offset added with the carry running from
            // the top bit down, as an addition of both reversed
            const uint32_t mark = e.tmpMark();
            Gp offset;
            if (kind == 1 || kind == 2)
            {
                offset = e.tmpW();
                as.emit(Inst::kIdMov, offset, e.wordOf(P_N0 + n));
                reverse24(offset);
            }
            from();
            if (kind == 0 || kind == 3)
                reversedStep(out, kind == 3, asmjit::Imm(0x800000));
            else
                reversedStep(out, kind == 2, offset);
            e.tmpRelease(mark);
            return;
        }
        if (mod == -1)
        {
            // Multiple wrap-around: the bits of the mask step round, those
            // above it stay
            const uint32_t mark = e.tmpMark();
            const Gp t = e.tmpW();
            as.mov(t, r);
            as.and_(t, mask);
            if (kind == 0)
                as.inc(t);
            else if (kind == 3)
                as.dec(t);
            else
                as.emit(kind == 1 ? Inst::kIdAdd : Inst::kIdSub, t, e.wordOf(P_N0 + n));
            as.and_(t, mask);
            from();
            as.and_(out, ~mask & 0xFFFFFF);
            as.or_(out, t);
            e.tmpRelease(mark);
            return;
        }
        if (linear || ((kind == 0 || kind == 3) && !(mask & 1)))
        {
            from();
            if (kind == 0)
                as.inc(out);
            else if (kind == 3)
                as.dec(out);
            else
                as.emit(kind == 1 ? Inst::kIdAdd : Inst::kIdSub, out, e.wordOf(P_N0 + n));
            as.and_(out, 0xFFFFFF);
            return;
        }
        // Modulo buffer (its mask all ones below the top bit): one
        // correction at most in each direction; an offset that is a
        // multiple of the buffer size moves linearly.
        const uint32_t mark = e.tmpMark();
        if ((kind == 0 || kind == 3) && uint32_t(mod) == mask + 1)
        {
            // a buffer of a power of two: the low bits step round, the
            // base stays (in place in the low byte for a buffer of 256)
            if (out.id() == r.id() && mask == 0xFF)
            {
                if (kind == 0)
                    as.inc(r.r8());
                else
                    as.dec(r.r8());
                return;
            }
            // a step to the next word, which goes round to the other end
            // of the buffer on a path of its own where Rn was at an end:
            // the step is all the next one waits for
            if (mask < 0x7FFFFF)
            {
                const Label wrap = as.newLabel();
                const Label back = as.newLabel();
                if (kind == 0)
                {
                    as.lea(out, ptr(r.r64(), 1));
                    as.test(out, mask);
                    as.jz(wrap);
                }
                else
                {
                    as.test(r, mask);
                    as.jz(wrap);
                    as.lea(out, ptr(r.r64(), -1));
                }
                as.bind(back);
                Builder& b = as;
                const int32_t round = kind == 0 ? -mod : int32_t(mask);
                const bool after = kind == 0;
                e.cold([&b, r, out, round, after, wrap, back] {
                    b.bind(wrap);
                    if (after)
                        b.sub(out, -round);
                    else
                        b.lea(out, ptr(r.r64(), round));
                    b.jmp(back);
                });
                e.tmpRelease(mark);
                return;
            }
            // (the low bits turned to the top, stepped there with the
            // carry dropped, turned back)
            const uint32_t bits = uint32_t(__builtin_popcount(mask));
            if (out.id() != r.id())
                as.mov(out, r);
            as.ror(out, bits);
            if (kind == 0)
                as.add(out, 1u << (32 - bits));
            else
                as.sub(out, 1u << (32 - bits));
            as.rol(out, bits);
            e.tmpRelease(mark);
            return;
        }
        if (kind == 0)
        {
            // Rn + 1 wraps to the base when Rn is at the buffer's top (or
            // beyond it), on a path of its own: the step itself is all
            // the next one waits for. It stays within 24 bits either way.
            const Gp t = e.tmpW();
            const Label wrap = as.newLabel();
            const Label back = as.newLabel();
            const uint32_t top = e.m_regs.m[n];
            if (top && !(top & (top - 1)) && mask == 2 * top - 1)
            {
                // a top of a power of two: at it or beyond it is its bit set
                as.test(r, top);
                as.jnz(wrap);
            }
            else
            {
                as.mov(t, r);
                as.and_(t, mask);
                as.cmp(t, top);
                as.jae(wrap);
            }
            as.lea(out, ptr(r.r64(), 1));
            as.bind(back);
            Builder& b = as;
            e.cold([&b, r, out, mod, wrap, back] {
                b.bind(wrap);
                b.lea(out, ptr(r.r64(), 1 - mod));
                b.jmp(back);
            });
            e.tmpRelease(mark);
            return;
        }
        const Label done = as.newLabel();
        const Gp base = e.tmpW();
        if (kind == 0 || kind == 3)
        {
            as.mov(base, r);
            as.and_(base, ~mask);
            from();
            if (kind == 0)
                as.inc(out);
            else
                as.dec(out);
        }
        else
        {
            const Gp offset = base;
            as.emit(Inst::kIdMov, offset, e.wordOf(P_N0 + n));
            as.shl(offset, 8);
            as.sar(offset, 8);
            if (kind == 2)
                as.neg(offset);
            from();
            as.add(out, offset);
            as.test(offset, mask);
            as.jz(done);
            // the base, from Rn as it was (out - offset)
            as.neg(offset);
            as.add(base, out);
            as.and_(base, ~mask);
        }
        // Rn + 1 is never below the base
        wrapModulo(n, out, base, mod, kind != 0, done);
        as.and_(out, 0xFFFFFF);
        e.tmpRelease(mark);
    }

    void Generator::reverse24(const Gp& v)
    {
        const Gp v32 = v.r32();
        // the 32 bits reversed (bytes, then nibbles, pairs and bits within
        // them), the low 24 then at the top; the other half of each swap
        // in the stack's red zone, so that no register is taken
        const Mem spare = dword_ptr(rsp, -8);
        as.bswap(v32);
        for (const auto& [mask, s] : {std::pair{0x0F0F0F0Fu, 4u}, std::pair{0x33333333u, 2u}, std::pair{0x55555555u, 1u}})
        {
            as.mov(spare, v32);
            as.shr(v32, s);
            as.and_(v32, mask);
            as.and_(spare, mask);
            as.shl(spare, s);
            as.or_(v32, spare);
        }
        as.shr(v32, 8);
    }

    void Generator::reversedStep(const Gp& out, bool subtract, const asmjit::Operand& amount)
    {
        reverse24(out);
        as.emit(subtract ? asmjit::x86::Inst::kIdSub : asmjit::x86::Inst::kIdAdd, out, amount);
        as.and_(out, 0xFFFFFF);
        reverse24(out);
    }

    void Generator::wrapModulo(uint32_t n, const Gp& out, const Gp& base, int32_t mod, bool below, const Label& done)
    {
        if (below)
        {
            const Label notBelow = as.newLabel();
            as.cmp(out, base);
            as.jge(notBelow);
            as.add(out, mod);
            as.bind(notBelow);
        }
        as.add(base, e.m_regs.m[n]);
        as.cmp(out, base);
        as.jle(done);
        as.sub(out, mod);
        as.bind(done);
    }

    void Generator::displaced(uint32_t n, int32_t disp, const Gp& out)
    {
        const int32_t mod = e.m_regs.modulus[n];
        const uint32_t mask = e.m_regs.addressMask[n];
        checkAddressMode(n);
        const Gp r = e.regW(P_R0 + n);
        const uint32_t mark = e.tmpMark();
        const uint32_t magnitude = disp < 0 ? uint32_t(-disp) : uint32_t(disp);
        if (mask == 0)
        {
            // bit-reversed: both reversed, added, reversed back
            as.mov(out, r);
            reversedStep(out, disp < 0, asmjit::Imm(bitrev24(magnitude)));
            e.tmpRelease(mark);
            return;
        }
        if (mod == -1)
        {
            // multiple wrap-around: the bits of the mask step round, those
            // above it stay
            const Gp t = e.tmpW();
            as.mov(t, r);
            as.and_(t, mask);
            as.add(t, disp);
            as.and_(t, mask);
            as.mov(out, r);
            as.and_(out, ~mask & 0xFFFFFF);
            as.or_(out, t);
            e.tmpRelease(mark);
            return;
        }
        // a modulo buffer corrects once each way, unless the offset is a
        // multiple of its size
        const bool corrected = displacementWraps(mod, mask, magnitude);
        Gp base;
        if (corrected)
        {
            base = e.tmpW();
            as.mov(base, r);
            as.and_(base, ~mask);
        }
        as.lea(out, ptr(r.r64(), disp));
        if (corrected)
            wrapModulo(n, out, base, mod, true, as.newLabel());
        as.and_(out, 0xFFFFFF);
        e.tmpRelease(mark);
    }

    void Generator::checkAddress(const Gp& addr, EMemArea area, bool routed, int n)
    {
        const uint32_t l1 = plainLimit(area, routed);
        if (n >= 0 && e.addressBelow(uint32_t(n)) && e.addressBelow(uint32_t(n)) <= l1)
            return;
        as.cmp(addr, l1);
        as.jae(side());
        if (n >= 0)
            e.setAddressBelow(uint32_t(n), l1);
    }

    bool Generator::staysBelow(uint32_t n, uint32_t kind, uint32_t limit) const
    {
        // a step of one in a modulo buffer lands between the buffer's
        // base and its base plus the mask (Rn beyond the buffer's top included)
        const int32_t mod = e.m_regs.modulus[n];
        const uint32_t mask = e.m_regs.addressMask[n];
        const bool linear = mod == 0 && mask == 0xFFFFFF;
        return !linear && (kind == 0 || kind == 3) && (mask & 1) && mod > 0 && uint32_t(mod) <= mask + 1 && mask < 0xFFFFFF &&
               limit % (mask + 1) == 0;
    }

    bool Generator::pooledWord(EMemArea area, const Gp& addr, Mem& word)
    {
        return m_memory.pooledWord(area, addr, word);
    }

    Gp Generator::load(EMemArea area, const Gp& addr)
    {
        const Gp t = e.tmp();
        m_memory.readDspMemory(t, area, addr);
        return t.r32();
    }

    void Generator::store(EMemArea area, const Gp& addr, const Gp& v)
    {
        if (e.addressing.writesThroughCore && area != MemArea_P)
        {
            // the core's memory write, the block's state kept around it
            // (the arguments from the saved words: they may be in the
            // argument registers)
            const auto state = e.callState();
            e.saveForCall(state);
            as.mov(esi, uint32_t(area));
            if (BlockEmitter::savedSlot(addr) < 0)
                as.mov(edx, addr.r32());
            else
                as.mov(edx, dword_ptr(rsp, BlockEmitter::savedSlot(addr)));
            if (BlockEmitter::savedSlot(v) < 0)
                as.mov(ecx, v.r32());
            else
                as.mov(ecx, dword_ptr(rsp, BlockEmitter::savedSlot(v)));
            e.callHelper(e.helperMemWrite);
            e.restoreAfterCall(state);
            return;
        }
        m_memory.writeDspMemory(area, addr, v);
    }

    void Generator::insert24(const Gp& r, const Gp& v, uint32_t shift, bool clean)
    {
        // the field turned down to the bottom, replaced, turned back (a
        // temporary's value, which the write uses up, is cut in place)
        const uint32_t mark = e.tmpMark();
        const bool temporary = v.id() == Gp::kIdAx || v.id() == Gp::kIdCx || v.id() == Gp::kIdDx || v.id() == Gp::kIdSi ||
                               v.id() == Gp::kIdDi;
        const Gp bits = temporary ? v.r32() : e.tmpW();
        if (!temporary)
            as.mov(bits, v.r32());
        if (!clean || !temporary)
            as.and_(bits, 0xFFFFFF);
        if (shift)
            as.ror(r, shift);
        as.and_(r, int32_t(0xFF000000));
        as.or_(r, bits.r64());
        if (shift)
            as.rol(r, shift);
        e.tmpRelease(mark);
    }

    namespace
    {
        bool isTemporary(const Gp& v)
        {
            return v.id() == Gp::kIdAx || v.id() == Gp::kIdCx || v.id() == Gp::kIdDx || v.id() == Gp::kIdSi || v.id() == Gp::kIdDi;
        }
    }

    Gp Generator::busToView(const Gp& v)
    {
        const Gp t = isTemporary(v) ? v.r32() : e.tmpW();
        as.movzx(t, v.r16());
        as.shl(t, 8);
        return t;
    }

    void Generator::accFromBus16(const Gp& acc, const Gp& v)
    {
        as.movsx(acc, v.r16());
        as.shl(acc, 40);
    }

    Gp Generator::readReg(uint32_t code, bool busView)
    {
        const Gp t = e.tmpW();
        if (namesNoRegister(code))
        {
            as.mov(t, 0xBADBAD);
            return t;
        }
        const Gp tq = t.r64();
        auto field = [&](uint32_t p, uint32_t shift) {
            if (p == P_X || p == P_Y)
                as.emit(Inst::kIdMov, tq, shift ? e.highOf(p) : Operand(e.regLow(p)));
            else
                as.mov(tq, e.reg(p));
            if (shift)
                as.shr(tq, shift);
            as.and_(t, 0xFFFFFF);
        };
        switch (code)
        {
        case 4: field(P_X, 0); break;
        case 5: field(P_X, 24); break;
        case 6: field(P_Y, 0); break;
        case 7: field(P_Y, 24); break;
        case 8: case 9: field(code == 8 ? P_A : P_B, 8); break;
        case 12: case 13: field(code == 12 ? P_A : P_B, 32); break;
        case 10: case 11:
            // the extension word, sign-extended
            as.mov(tq, e.reg(code == 10 ? P_A : P_B));
            as.sar(tq, 56);
            as.and_(t, 0xFFFFFF);
            break;
        case 14: case 15: readLimited(e.reg(code == 14 ? P_A : P_B), t); break;
        // control registers (MOVEC) from the register file
        case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
            as.mov(t, dword_ptr(rbp, off(&DspRegs::m) + int32_t(code - 32) * 4));
            break;
        case 42: as.mov(t, dword_ptr(rbp, off(&DspRegs::ep))); break;
        case 48: as.mov(t, dword_ptr(rbp, off(&DspRegs::vba))); break;
        case 49: as.movzx(t, byte_ptr(rbp, off(&DspRegs::sc))); break;
        case 56: as.mov(t, dword_ptr(rbp, off(&DspRegs::sz))); break;
        case 57: e.materialize(); as.mov(t, e.regW(P_SR)); break;
        case 58: as.mov(t, dword_ptr(rbp, off(&DspRegs::omr))); break;
        case 59: as.mov(t, dword_ptr(rbp, off(&DspRegs::sp))); as.and_(t, 0xFFFFFF); break;
        case 60: case 61:
        {
            // SSH pops, SSL does not
            const uint32_t mark = e.tmpMark();
            const Gp entry = stackEntry();
            as.mov(tq, entry);
            if (code == 60)
                as.shr(tq, 24);
            as.and_(t, 0xFFFFFF);
            if (code == 60)
                stepStack(false);
            e.tmpRelease(mark);
            break;
        }
        case 62: as.mov(t, dword_ptr(rbp, off(&DspRegs::la))); break;
        case 63: as.mov(t, dword_ptr(rbp, off(&DspRegs::lc))); break;
        default:
            as.mov(t, e.regW(code < 24 ? P_R0 + (code - 16) : P_N0 + (code - 24)));
            break;
        }
        // the sixteen-bit view: bits 23-8 onto the bus's 15-0
        if (busView && e.sixteenBit && sixteenBitView(code))
        {
            as.shr(t, 8);
            as.movzx(t, t.r16());
        }
        return t;
    }

    void Generator::writeReg(uint32_t code, const Gp& word, bool clean, bool busView)
    {
        if (namesNoRegister(code))
            return;
        const uint32_t mark = e.tmpMark();
        Gp v = word;
        const bool sixteen = busView && e.sixteenBit;
        if (sixteen && sixteenBitView(code))
        {
            v = busToView(word);
            clean = true;
        }
        if (sixteen && (code == 14 || code == 15))
        {
            accFromBus16(e.reg(code == 14 ? P_A : P_B), v);
            e.written(code == 14 ? P_A : P_B);
            e.tmpRelease(mark);
            return;
        }
        switch (code)
        {
        case 4: case 5: case 6: case 7:
        {
            const uint32_t p = code < 6 ? P_X : P_Y;
            // X0 or Y0 of a register changed whole, written by a repeated
            // instruction: the register file takes the whole word before
            // the first pass, the host register then the low word alone
            // (one move at each pass after)
            if (!(code & 1) && !e.lowWritable(p) && repeated)
                e.storeWhole(p);
            if (!(code & 1) && e.lowWritable(p))
                e.writeLow(p, v);
            else
            {
                insert24(e.reg(p), v, (code & 1) * 24, clean);
                e.written(p);
            }
            break;
        }
        case 8: case 9: insert24(e.reg(code == 8 ? P_A : P_B), v, 8, clean); e.written(code == 8 ? P_A : P_B); break;
        case 12: case 13: insert24(e.reg(code == 12 ? P_A : P_B), v, 32, clean); e.written(code == 12 ? P_A : P_B); break;
        case 10: case 11:
        {
            // the low eight bits into the top byte
            const Gp acc = e.reg(code == 10 ? P_A : P_B);
            const uint32_t mark = e.tmpMark();
            const Gp bits = e.tmp();
            as.movzx(bits.r32(), v.r8());
            as.shl(bits, 56);
            as.shl(acc, 8);
            as.shr(acc, 8);
            as.or_(acc, bits);
            e.tmpRelease(mark);
            e.written(code == 10 ? P_A : P_B);
            break;
        }
        // control registers (MOVEC) in the register file
        case 42: as.mov(dword_ptr(rbp, off(&DspRegs::ep)), v.r32()); break;
        case 48: as.mov(dword_ptr(rbp, off(&DspRegs::vba)), v.r32()); break;
        case 49: as.and_(v.r32(), 0x1F); as.mov(byte_ptr(rbp, off(&DspRegs::sc)), v.r8()); break;
        case 56: as.mov(dword_ptr(rbp, off(&DspRegs::sz)), v.r32()); break;
        case 57: e.srWritten(v); break;
        case 58: as.mov(dword_ptr(rbp, off(&DspRegs::omr)), v.r32()); break;
        case 59: as.mov(dword_ptr(rbp, off(&DspRegs::sp)), v.r32()); e.startKnown = false; break;
        case 62: as.mov(dword_ptr(rbp, off(&DspRegs::la)), v.r32()); e.laKnown = e.noLoopEnd = false; break;
        case 63: as.mov(dword_ptr(rbp, off(&DspRegs::lc)), v.r32()); break;
        case 60: case 61:
        {
            // SSH pushes and sets only the new top slot's SSH (its SSL is
            // what the slot held); SSL changes the top entry
            const uint32_t mark = e.tmpMark();
            if (code == 60)
                stepStack(true);
            const Gp entry = stackEntry();
            insert24(entry, v, code == 60 ? 24 : 0);
            storeStackEntry(entry);
            e.tmpRelease(mark);
            break;
        }
        case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39:
            // the address mode of the register follows from M: the core
            // works it out (the block ends after this)
            e.writeBack();
            e.callOut(e.helperSetModifier, {code - 32, v});
            break;
        case 14: case 15:
        {
            // the word sign-extended into A2, A0 cleared
            const Gp acc = e.reg(code == 14 ? P_A : P_B);
            as.mov(acc.r32(), v.r32());
            as.shl(acc, 40);
            as.sar(acc, 8);
            e.written(code == 14 ? P_A : P_B);
            break;
        }
        default:
        {
            const uint32_t p = code < 24 ? P_R0 + (code - 16) : P_N0 + (code - 24);
            as.mov(e.regW(p), v.r32());
            as.and_(e.regW(p), 0xFFFFFF);
            e.written(p);
            break;
        }
        }
        e.tmpRelease(mark);
    }

    void Generator::readLLL(uint32_t lll, Gp& hi, Gp& lo)
    {
        const LongPair pair = longPair(lll);
        if (!pair.limited)
        {
            hi = readReg(pair.hi);
            lo = readReg(pair.lo);
            return;
        }
        hi = e.tmpW();
        lo = e.tmpW();
        readLimited(e.reg(pair.acc), hi, &lo);
    }

    void Generator::writeLLL(uint32_t lll, const Gp& hi, const Gp& lo)
    {
        const LongPair pair = longPair(lll);
        if (!pair.accumulator)
        {
            writeReg(pair.hi, hi);
            writeReg(pair.lo, lo);
            return;
        }
        const Gp acc = e.reg(pair.acc);
        const uint32_t mark = e.tmpMark();
        if (pair.limited && e.sixteenBit)
        {
            // the two sixteen-bit words at A1's and A0's bits 23-8, the
            // sign above, zeros between and below
            const Gp t = e.tmp();
            accFromBus16(acc, hi);
            as.movzx(t.r32(), lo.r16());
            as.shl(t, 24);
            as.or_(acc, t);
            e.written(pair.acc);
            e.tmpRelease(mark);
            return;
        }
        if (pair.limited)
        {
            // sign-extended into A2
            as.mov(acc.r32(), hi.r32());
            as.shl(acc, 40);
            as.sar(acc, 8);
            insert24(acc, lo, 8);
        }
        else if (e.sixteenBit)
        {
            insert24(acc, busToView(hi), 32, true);
            insert24(acc, busToView(lo), 8, true);
        }
        else
        {
            insert24(acc, hi, 32);
            insert24(acc, lo, 8);
        }
        e.written(pair.acc);
        e.tmpRelease(mark);
    }

    void Generator::readLimited(const Gp& acc, const Gp& hi, const Gp* lo)
    {
        const uint32_t scaling = scalingOf(e.m_regs);
        if (scaling != 0 && !e.modesChecked(false))
            checkScaling(false);
        const uint32_t mark = e.tmpMark();
        const Gp top = e.tmp();
        const Gp sr = e.regW(P_SR);
        const Label fits = as.newLabel();
        const Label done = as.newLabel();
        const bool limitFirst = scaling >= 2;
        const Label limit = limitFirst ? as.newLabel() : Label();
        // S: the two bits below the top of the moved data differ, 46 and
        // 45 of the value (54 and 53 as held), 47 and 46 scaling down, 45
        // and 44 up
        static constexpr uint32_t below[4] = {46, 47, 45, 45};
        as.mov(top, acc);
        as.shl(top, 1);
        as.xor_(top, acc);
        as.shr(top, 8 + below[scaling]);
        as.and_(top.r32(), 1);
        as.shl(top.r32(), SR_S);
        as.or_(sr, top.r32());
        e.written(P_SR);
        // the value as the shifter passes it: halved scaling down, doubled
        // up (a value whose top two bits differ limited before, by its own
        // sign, which its doubling would lose; as one word and as 48 bits)
        Gp v = acc, sign = acc;
        if (scaling == 1)
        {
            v = e.tmp();
            as.mov(v, acc);
            as.sar(v, 1);
            sign = v;
        }
        else if (scaling != 0)
        {
            v = e.tmp();
            if (limitFirst)
            {
                as.mov(v, acc);
                as.shl(v, 1);
                as.xor_(v, acc);
                as.js(limit);
            }
            as.mov(v, acc);
            as.shl(v, 1);
        }
        // the value fits in 48 bits when bits 55 to 47 are all alike
        as.mov(top, v);
        as.sar(top, 55);
        as.inc(top);
        as.cmp(top, 1);
        as.jbe(fits);
        if (limitFirst)
            as.bind(limit);
        // (sixteen-bit arithmetic: the largest sixteen-bit words, the
        // high one sign-extended to 24 bits)
        const bool sixteen = e.sixteenBit;
        as.or_(sr, 1u << SR_L);
        as.mov(hi, sixteen ? 0x007FFF : 0x7FFFFF);
        as.mov(top.r32(), sixteen ? 0xFF8000 : 0x800000);
        as.test(sign, sign);
        as.cmovs(hi, top.r32());
        if (lo)
        {
            as.mov(*lo, sixteen ? 0xFFFF : 0xFFFFFF);
            as.mov(top.r32(), 0);
            as.cmovs(*lo, top.r32());
        }
        as.jmp(done);
        as.bind(fits);
        as.mov(hi.r64(), v);
        if (sixteen)
            as.sar(hi.r64(), 40);
        else
            as.shr(hi.r64(), 32);
        as.and_(hi, 0xFFFFFF);
        if (lo)
        {
            as.mov(lo->r64(), v);
            as.shr(lo->r64(), sixteen ? 24 : 8);
            as.and_(*lo, sixteen ? 0xFFFF : 0xFFFFFF);
        }
        as.bind(done);
        e.tmpRelease(mark);
    }

    Gp Generator::peripheralRead(const MemMove& m)
    {
        m_calledOut = true;
        if (m.bus && !preserveState)
        {
            // the external bus: one call, the units not stepped for it
            e.writeBack();
            e.flushCounters();
            const Gp t = e.tmpW();
            m_memory.readExternalBus(t, m.area, m.ea.value);
            return t;
        }
        if (preserveState)
        {
            const Gp t = e.tmpW();
            const auto state = e.callState();
            e.saveForCall(state);
            as.mov(esi, uint32_t(m.area));
            as.mov(edx, m.ea.value);
            as.mov(ecx, uint32_t(m.inst));
            e.callHelper(m.bus ? e.helperBusRead : e.helperPeriphRead);
            as.mov(qword_ptr(rsp, BlockEmitter::savedSlot(t)), rax);
            e.restoreAfterCall(state);
            as.and_(t, 0xFFFFFF);
            return t;
        }
        e.writeBack();
        e.flushCounters();
        // the result and two scratch temporaries
        const DirectRegister d = directRegister(e.dsp, m, true, 5 - e.tmpMark(), 3);
        if (d.kind != DirectRegister::Kind::None)
        {
            const Gp t = e.tmpW();
            const uint32_t mark = e.tmpMark();
            const Gp s1 = e.tmp(), s2 = e.tmp();
            const Label slow = as.newLabel(), done = as.newLabel();
            e.branchIfUnitsDue(slow, s1, s2);
            directRead(d, t, s1);
            as.bind(done);
            e.coldCallOut(slow, done, e.helperPeriphRead, {uint32_t(m.area), m.ea.value, uint32_t(m.inst)}, &t);
            e.tmpRelease(mark);
            return t;
        }
        const Gp t = e.tmpW();
        m_memory.readPeriph(t, m.area, m.ea.value, m.inst);
        return t;
    }

    void Generator::directRead(const DirectRegister& d, const Gp& t, const Gp& s)
    {
        auto word = [&](const void* w) {
            as.mov(s, uint64_t(reinterpret_cast<uintptr_t>(w)));
            return dword_ptr(s);
        };
        if (d.kind == DirectRegister::Kind::EsaiRx)
        {
            const Label off = as.newLabel(), unread = as.newLabel(), done = as.newLabel();
            as.test(word(d.enabled), int32_t(d.bit));
            as.jz(off);
            as.and_(word(d.pending), int32_t(~d.bit));
            as.jnz(unread);
            as.and_(word(d.status), int32_t(~(Esai::ROE | Esai::RDF | Esai::REDF | Esai::RODF)));
            as.bind(unread);
            as.mov(t, word(d.word));
            as.and_(t, 0xFFFFFF);
            as.jmp(done);
            as.bind(off);
            as.xor_(t, t);
            as.bind(done);
            return;
        }
        as.mov(t, word(d.word));
        as.and_(t, 0xFFFFFF);
    }

    void Generator::directWrite(const DirectRegister& d, const Gp& v, const Gp& s1, const Gp& s2)
    {
        auto word = [&](const void* w) {
            as.mov(s1, uint64_t(reinterpret_cast<uintptr_t>(w)));
            return dword_ptr(s1);
        };
        const Label partial = as.newLabel();
        as.mov(word(d.word), v.r32());
        as.or_(word(d.pending), int32_t(d.bit));
        as.mov(s2.r32(), dword_ptr(s1));
        as.mov(s1.r32(), word(d.enabled));
        as.and_(s1.r32(), 0x3F);
        as.cmp(s1.r32(), s2.r32());
        as.jne(partial);
        as.and_(word(d.status), int32_t(~(Esai::TUE | Esai::TDE | Esai::TEDE | Esai::TODE)));
        as.bind(partial);
    }

    void Generator::peripheralWrite(const MemMove& m, const Gp& v)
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
            as.mov(esi, uint32_t(m.area));
            as.mov(edx, m.ea.value);
            as.mov(ecx, dword_ptr(rsp, BlockEmitter::savedSlot(v)));
            as.and_(ecx, 0xFFFFFF);
            e.callHelper(m.bus ? e.helperBusWrite : e.helperPeriphWrite);
            e.restoreAfterCall(state);
            m_calledOut = true;
            return;
        }
        e.writeBack();
        e.flushCounters();
        as.and_(v.r32(), 0xFFFFFF);
        // two scratch temporaries beside the value
        const DirectRegister d = directRegister(e.dsp, m, false, 5 - e.tmpMark(), 2);
        if (d.kind == DirectRegister::Kind::EsaiTx)
        {
            m_calledOut = true;
            const uint32_t mark = e.tmpMark();
            const Gp s1 = e.tmp(), s2 = e.tmp();
            const Label slow = as.newLabel(), done = as.newLabel();
            e.branchIfUnitsDue(slow, s1, s2);
            directWrite(d, v, s1, s2);
            as.bind(done);
            e.coldCallOut(slow, done, e.helperPeriphWrite, {uint32_t(m.area), m.ea.value, v}, nullptr);
            e.tmpRelease(mark);
            return;
        }
        m_memory.writePeriph(m.area, m.ea.value, v);
        m_calledOut = true;
    }

    void Generator::programWrite(const Gp& addr, const Gp& v)
    {
        e.writeBack();
        e.flushCounters();
        as.and_(v.r32(), 0xFFFFFF);
        e.callOut(e.helperProgramWrite, {addr, v});
        m_calledOut = true;
    }

    Gp Generator::stackEntry()
    {
        const Gp i = e.tmp();
        as.mov(i.r32(), dword_ptr(rbp, off(&DspRegs::sp)));
        as.and_(i.r32(), 15);
        as.mov(i, qword_ptr(rbp, i, 3, off(&DspRegs::ss)));
        return i;
    }

    void Generator::storeStackEntry(const Gp& entry)
    {
        e.startKnown = false;
        const uint32_t mark = e.tmpMark();
        const Gp i = e.tmp();
        as.mov(i.r32(), dword_ptr(rbp, off(&DspRegs::sp)));
        as.and_(i.r32(), 15);
        as.mov(qword_ptr(rbp, i, 3, off(&DspRegs::ss)), entry);
        e.tmpRelease(mark);
    }

    void Generator::stepStack(bool up)
    {
        e.startKnown = false;
        const uint32_t mark = e.tmpMark();
        const Gp t = e.tmpW();
        as.mov(t, dword_ptr(rbp, off(&DspRegs::sp)));
        if (up)
            as.inc(t);
        else
            as.dec(t);
        as.mov(dword_ptr(rbp, off(&DspRegs::sp)), t);
        as.movzx(t, byte_ptr(rbp, off(&DspRegs::sc)));
        if (up)
            as.inc(t);
        else
            as.dec(t);
        as.and_(t, 0x1F);
        as.mov(byte_ptr(rbp, off(&DspRegs::sc)), t.r8());
        e.tmpRelease(mark);
    }

    bool Generator::dynamicOperand(const Plan& p, uint32_t i)
    {
        const MemMove& m = p.m[i];
        return !m.periph && !m.ea.absolute && !m.ea.immediate && m.area != MemArea_P && i < memoryOperands(p);
    }

    Gp Generator::loadOperand(const Plan& p, Operands& o, uint32_t i)
    {
        if (o.addr[i].absent)
        {
            // no word there: the core reads 0
            const Gp t = e.tmpW();
            as.mov(t, 0);   // (the host flags left as they are)
            return t;
        }
        if (o.addr[i].constant)
        {
            // the word's host address known while compiling
            const Gp t = e.tmpW();
            o.ref = m_memory.readDspMemory(t, p.m[i].area, o.addr[i].value, std::move(o.ref));
            return t;
        }
        if (o.dynamic[i])
            return dynamicAccess(p.m[i], o.addr[i].addr, nullptr, o.addr[i].reg);
        return load(p.m[i].area, o.addr[i].addr);
    }

    void Generator::storeOperand(const Plan& p, Operands& o, uint32_t i, const Gp& v)
    {
        if (o.addr[i].absent)
            return;     // no word there: the core drops the write
        if (o.addr[i].constant)
        {
            if (e.addressing.writesThroughCore && p.m[i].area != MemArea_P)
            {
                const uint32_t mark = e.tmpMark();
                const Gp addr = e.tmpW();
                as.mov(addr, o.addr[i].value);
                store(p.m[i].area, addr, v);
                e.tmpRelease(mark);
                return;
            }
            o.ref = m_memory.writeDspMemory(p.m[i].area, o.addr[i].value, v, std::move(o.ref));
            return;
        }
        if (o.dynamic[i])
            dynamicAccess(p.m[i], o.addr[i].addr, &v, o.addr[i].reg);
        else
            store(p.m[i].area, o.addr[i].addr, v);
    }

    uint32_t Generator::plainLimit(EMemArea area, bool routed) const
    {
        return e.addressing.plainLimit(e.m_mem.directLimit(area), routed);
    }

    bool Generator::knownPlain(const MemMove& m, int n) const
    {
        const uint32_t l1 = plainLimit(m.area, m.routed);
        return n >= 0 && e.addressBelow(uint32_t(n)) && e.addressBelow(uint32_t(n)) <= l1;
    }

    Gp Generator::dynamicAccess(const MemMove& m, const Gp& addr, const Gp* value, int n)
    {
        const bool isLoad = !value;
        const uint32_t limit = e.m_mem.directLimit(m.area);
        const uint32_t l1 = plainLimit(m.area, m.routed);
        if (knownPlain(m, n))
        {
            // plain memory
            if (isLoad)
                return load(m.area, addr);
            store(m.area, addr, *value);
            return Gp();
        }
        const Gp t = isLoad ? e.tmpW() : Gp();
        const Label cold = as.newLabel();
        const Label mem = as.newLabel();
        const Label join = as.newLabel();
        // the memory's address into a pool slot before the paths part
        Mem pooled;
        const bool havePooled = pooledWord(m.area, addr, pooled);
        as.cmp(addr, l1);
        as.jae(cold);
        as.bind(mem);
        if (isLoad && havePooled)
            as.mov(t, pooled);
        else if (isLoad)
        {
            const uint32_t mark = e.tmpMark();
            const Gp base = e.tmp();
            as.mov(base, uint64_t(reinterpret_cast<uintptr_t>(e.m_mem.areaBase(m.area))));
            as.mov(t, dword_ptr(base, addr.r64(), 2));
            e.tmpRelease(mark);
        }
        else
            store(m.area, addr, *value);
        as.bind(join);
        m_mayLeave = m_mayLeave || m.routed;
        const auto state = e.callState();
        const Gp v = isLoad ? t : *value;
        BlockEmitter& em = e;
        // (routed: the external bus's range before the rest)
        const bool bus = m.routed && e.addressing.busEnd > e.addressing.busStart;
        const uint32_t busStart = e.addressing.busStart, busEnd = e.addressing.busEnd;
        const uint32_t periphStart = e.addressing.periphStart;
        e.cold([&em, m, addr, v, isLoad, state, cold, mem, join, limit, l1, periphStart, bus, busStart, busEnd] {
            Builder& as = em.as;
            const Label periph = as.newLabel();
            const Label core = as.newLabel();
            const Label external = as.newLabel();
            as.bind(cold);
            if (bus)
            {
                const Label outside = as.newLabel();
                as.cmp(addr, busStart);
                as.jb(outside);
                as.cmp(addr, busEnd);
                as.jb(external);
                as.bind(outside);
            }
            if (m.routed)
            {
                // (the peripherals' start is that of the block's mode)
                // plain memory above the external bus
                if (std::min(limit, periphStart) > l1)
                {
                    as.cmp(addr, std::min(limit, periphStart));
                    as.jb(mem);
                }
                as.cmp(addr, periphStart);
                as.jae(periph);
            }
            // through the core's memory, a peripheral register or the
            // external bus (2)
            for (int toPeripheral = 0; toPeripheral < (bus ? 3 : m.routed ? 2 : 1); ++toPeripheral)
            {
                as.bind(toPeripheral == 2 ? external : toPeripheral ? periph : core);
                em.saveForCall(state);
                // the arguments from the saved words (they may be in the
                // argument registers)
                // (a pool register the call keeps may hold the address)
                as.mov(esi, uint32_t(m.area));
                if (BlockEmitter::savedSlot(addr) < 0)
                    as.mov(edx, addr.r32());
                else
                    as.mov(edx, dword_ptr(rsp, BlockEmitter::savedSlot(addr)));
                if (!isLoad)
                {
                    if (BlockEmitter::savedSlot(v) < 0)
                        as.mov(ecx, v.r32());
                    else
                        as.mov(ecx, dword_ptr(rsp, BlockEmitter::savedSlot(v)));
                    as.and_(ecx, 0xFFFFFF);
                }
                else if (toPeripheral == 1)
                    as.mov(ecx, uint32_t(m.inst));
                if (toPeripheral == 2)
                    em.callHelper(isLoad ? em.helperBusRead : em.helperBusWrite);
                else
                    em.callHelper(isLoad ? (toPeripheral ? em.helperPeriphRead : em.helperMemRead)
                                         : (toPeripheral ? em.helperPeriphWrite : em.helperMemWrite));
                // a load's word comes back in its register
                if (isLoad)
                    as.mov(qword_ptr(rsp, BlockEmitter::savedSlot(v)), rax);
                em.restoreAfterCall(state);
                if (isLoad)
                    as.and_(v, 0xFFFFFF);
                if (toPeripheral)
                    as.mov(dword_ptr(rsp, BlockEmitter::LeaveOffset), 1);
                as.jmp(join);
            }
        });
        return t;
    }

    Gp Generator::repCount(const Plan& p)
    {
        static constexpr uint32_t kinds[4] = {2, 1, 3, 0};  // -N, +N, -1, +1
        const MemMove& m = p.m[0];
        const Gp addr = e.tmpW();
        const uint32_t n = m.ea.n;
        m_countN = n;
        m_countUpdates = false;
        switch (m.ea.mmm)
        {
        case 4: as.mov(addr, e.regW(P_R0 + n)); break;
        case 5: modified(n, 1, addr); break;
        case 7:
            m_countR = e.tmpW();
            modified(n, 3, m_countR);
            as.mov(addr, m_countR);
            m_countUpdates = true;
            break;
        default:
            m_countR = e.tmpW();
            as.mov(addr, e.regW(P_R0 + n));
            modified(n, kinds[m.ea.mmm & 3], m_countR);
            m_countUpdates = true;
            break;
        }
        checkAddress(addr, m.area, false);
        return load(m.area, addr);
    }

    void Generator::commitRepCount()
    {
        if (!m_countUpdates)
            return;
        as.mov(e.regW(P_R0 + m_countN), m_countR);
        e.written(P_R0 + m_countN);
        m_countUpdates = false;
    }

    bool Generator::repAddressesOnce(const Plan& p, uint32_t (&below)[8])
    {
        if (p.move == Plan::L)
            return false;
        bool any = false;
        for (uint32_t i = 0; i < memoryOperands(p); ++i)
        {
            const MemMove& m = p.m[i];
            if (!dynamicOperand(p, i))
                continue;
            const uint32_t n = m.ea.n;
            const uint32_t l1 = plainLimit(m.area, m.routed);
            if (knownPlain(m, int(n)))
                continue;
            // (Rn)- and (Rn)+
            if ((m.ea.mmm != 2 && m.ea.mmm != 3) || !staysBelow(n, m.ea.mmm == 3 ? 0 : 3, l1))
                continue;
            checkAddressMode(n);
            e.regW(P_R0 + n);
            below[n] = below[n] ? std::min(below[n], l1) : l1;
            any = true;
        }
        if (!any || !e.repeatsTestedOnceOnly)
            return any;
        // (passes testing each access that needed more temporaries than
        // there are: where a register points elsewhere, the interpreter
        // runs the instruction)
        for (uint32_t n = 0; n < 8; ++n)
            if (below[n])
            {
                as.cmp(e.regW(P_R0 + n), below[n]);
                as.jae(side());
                e.setAddressBelow(n, below[n]);
            }
        return false;
    }

    void Generator::repAddressesInside(const Plan& p, const Gp& passes)
    {
        forEachProgramOperand(p, [&](const MemMove& m) {
            const uint32_t mark = e.tmpMark();
            const Gp first = e.tmp(), step = e.tmp();
            as.mov(first.r32(), e.regW(P_R0 + m.ea.n));
            switch (m.ea.mmm)
            {
            case 0: case 1: case 5:
                // Nn sign-extended from 24 bits
                as.mov(step.r32(), e.regW(P_N0 + m.ea.n));
                as.shl(step, 40);
                as.sar(step, 40);
                if (m.ea.mmm == 0)
                    as.neg(step);
                break;
            case 2: case 7: as.mov(step, -1); break;
            case 3: as.mov(step, 1); break;
            default: as.xor_(step.r32(), step.r32()); break;
            }
            if (m.ea.mmm == 5 || m.ea.mmm == 7)
            {
                // the offset of the first address, then no step
                as.add(first, step);
                if (m.ea.mmm == 5)
                    as.xor_(step.r32(), step.r32());
            }
            const uint32_t limit = e.m_mem.directLimit(m.area);
            as.cmp(first, limit);
            as.jae(side());
            as.movsxd(passes.r64(), passes.r32());
            as.imul(step, passes.r64());
            as.add(first, step);
            as.cmp(first, limit);
            as.jae(side());
            e.tmpRelease(mark);
        });
    }
}
