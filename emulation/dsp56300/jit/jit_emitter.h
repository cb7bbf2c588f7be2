// The AArch64 instruction list every DSP block is written into: AsmJit's
// a64::Builder (nodes that may still be inspected, inserted at any node and
// rewritten until finalize) with a set of short helpers named in the x86
// vocabulary the two back ends share (movq, lea_, test_, cmov, push, jz, ...).
// Each helper writes one fixed AArch64 sequence; only test_ and bitTest touch
// the host condition flags.
// Used by the thread that compiles a block (the DSP thread); locks nothing.
#pragma once
#include <concepts>
#include <cstdint>

#include <asmjit/arm.h>
#include <asmjit/arm/a64builder.h>

namespace dsp56k
{
    class JitEmitter : public asmjit::a64::Builder
    {
    public:
        using Gp = asmjit::arm::Gp;
        using GpW = asmjit::arm::GpW;
        using GpX = asmjit::arm::GpX;
        using VecV = asmjit::arm::VecV;
        using Mem = asmjit::arm::Mem;
        using Imm = asmjit::Imm;
        using Label = asmjit::Label;
        using CondCode = asmjit::arm::CondCode;

        explicit JitEmitter(asmjit::CodeHolder* code = nullptr) noexcept : Builder(code) {}
        ~JitEmitter() noexcept override = default;

        // The builder's own forms of the names the helpers add to.
        using Builder::add;
        using Builder::and_;
        using Builder::mov;
        using Builder::neg;
        using Builder::ret;
        using Builder::sub;

        // d = d op s; the flags stay as they were.
        void add(const Gp& d, const Gp& s) { Builder::add(d, d, s); }
        void add(const Gp& d, const Imm& s) { Builder::add(d, d, s); }
        void sub(const Gp& d, const Gp& s) { Builder::sub(d, d, s); }
        void sub(const Gp& d, const Imm& s) { Builder::sub(d, d, s); }
        void and_(const Gp& d, const Gp& s) { Builder::and_(d, d, s); }
        void and_(const Gp& d, const Imm& s) { Builder::and_(d, d, s); }
        void or_(const Gp& d, const Gp& s) { orr(d, d, s); }
        void or_(const Gp& d, const Imm& s) { orr(d, d, s); }
        void xor_(const Gp& d, const Gp& s) { eor(d, d, s); }
        void shl(const Gp& d, const Gp& s) { lsl(d, d, s); }
        void shl(const Gp& d, const Imm& s) { lsl(d, d, s); }
        void sal(const Gp& d, const Imm& s) { lsl(d, d, s); }
        void shr(const Gp& d, const Gp& s) { lsr(d, d, s); }
        void shr(const Gp& d, const Imm& s) { lsr(d, d, s); }
        void sar(const Gp& d, const Imm& s) { asr(d, d, s); }
        void inc(const Gp& d) { Builder::add(d, d, Imm(1)); }
        void dec(const Gp& d) { Builder::sub(d, d, Imm(1)); }
        void neg(const Gp& d) { Builder::neg(d, d); }

        // d = the index of the highest set bit of s, -1 (all ones) for 0.
        void bsr(const Gp& d, const GpW& s);
        // d = 0 (a W view clears the whole register too).
        void clr(const Gp& d);

        // The flags from d AND s: N and Z, C and V cleared.
        void test_(const Gp& d) { tst(d, d); }
        void test_(const Gp& d, const Imm& s) { tst(d, s); }
        // Z set when the bit of d is clear (the W view for bits 0 to 31).
        void bitTest(const Gp& d, uint32_t bit);

        // d = s where cc holds.
        void cmov(CondCode cc, const Gp& d, const Gp& s) { csel(d, s, d, cc); }

        void jmp(const Label& l) { b(l); }
        void jz(const Label& l) { b_eq(l); }
        void jnz(const Label& l) { b_ne(l); }
        void jle(const Label& l) { b_le(l); }
        void jge(const Label& l) { b_ge(l); }
        void jg(const Label& l) { b_gt(l); }
        // unsigned below: carry clear
        void jb(const Label& l) { b_lo(l); }
        void ret() { Builder::ret(asmjit::a64::x30); }

        // A call of the host function at f through x30 (which it overwrites;
        // nothing is saved).
        void call(const void* f);

        // One 16-byte stack slot per register, so that sp stays aligned.
        void push(const Gp& r) { str(r, asmjit::arm::ptr_pre(asmjit::a64::sp, -16)); }
        void pop(const Gp& r) { ldr(r, asmjit::arm::ptr_post(asmjit::a64::sp, 16)); }

        // Stores and loads at the register's width (only for a memory
        // operand itself: a plain number stays the builder's immediate).
        template <typename M> requires std::same_as<M, Mem>
        void mov(const M& m, const Gp& r) { str(r, m); }
        template <typename M> requires std::same_as<M, Mem>
        void mov(const Gp& r, const M& m) { ldr(r, m); }
        void move(const Gp& r, const Mem& m) { ldr(r, m); }

        // 32 or 64 bits between a general and a vector register or memory.
        void movd(const VecV& v, const Gp& r) { fmov(v.s(), r.w()); }
        void movd(const Gp& r, const VecV& v) { fmov(r.w(), v.s()); }
        void movq(const VecV& v, const Gp& r) { fmov(v.d(), r.x()); }
        void movq(const Gp& r, const VecV& v) { fmov(r.x(), v.d()); }
        void movd(const VecV& v, const Mem& m) { ldr(v.s(), m); }
        void movd(const Mem& m, const VecV& v) { str(v.s(), m); }
        void movq(const VecV& v, const Mem& m) { ldr(v.d(), m); }
        void movq(const Mem& m, const VecV& v) { str(v.d(), m); }
        // Register copies: movq the low 64 bits (the rest cleared), movdqa
        // all 128. A scalar fmov takes no whole-register operands.
        void movq(const VecV& d, const VecV& s) { fmov(d.d(), s.d()); }
        void movdqa(const VecV& d, const VecV& s) { mov(d.b16(), s.b16()); }

        // d = s + offset in as few instructions as the immediates allow;
        // false, with nothing written, when it takes a second register and
        // d is s.
        bool lea_(const GpX& d, const GpX& s, int32_t offset);
        // d = s + (p - base): the address of a host object at a fixed
        // distance from the one whose address s holds.
        bool lea_(const GpX& d, const GpX& s, const void* p, const void* base);
    };
}
