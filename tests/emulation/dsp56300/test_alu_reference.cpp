// Data ALU instructions run by the interpreter against a reference written
// here from the instruction definitions on plain 56-bit integers: every pair
// of a table of edge values in A and B, with X and Y taken from their own
// table, under each scaling mode, in 24-bit and sixteen-bit arithmetic, with
// C clear and set. The unread flags are checked too: a change of the scaling
// mode by ORI or ANDI on MR before SR is read moves E and U.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace alu_reference
{
	constexpr uint32_t FC = 0x01, FV = 0x02, FZ = 0x04, FN = 0x08, FU = 0x10, FE = 0x20, FL = 0x40;
	// Bit 17 of SR selects sixteen-bit arithmetic. It is set in the start state and read back by
	// source(), which then drops the low byte of each register word.
	constexpr uint32_t SR_SA = 1u << 17;
	constexpr uint64_t M56 = (uint64_t(1) << 56) - 1;
	constexpr uint64_t M48 = (uint64_t(1) << 48) - 1;

	// 56-bit values as signed integers.
	int64_t s56(uint64_t v) { return int64_t((v & M56) << 8) >> 8; }
	// The low 56 bits without the sign. Carries and borrows are worked out on this form, where a
	// sum's bit 56 is the carry out; overflow is worked out on the signed form.
	uint64_t u56(int64_t v) { return uint64_t(v) & M56; }
	uint32_t bit(uint64_t v, int n) { return uint32_t((v >> n) & 1); }
	// The core keeps an accumulator in the top 56 bits of its 64-bit word, with the low eight bits
	// clear. The reference works on the value moved down, so 1 here is $000100 in the core's word.
	// The arithmetic shift keeps the sign.
	int64_t fromCore(int64_t a) { return a >> 8; }
	int64_t toCore(int64_t v) { return int64_t(uint64_t(s56(uint64_t(v))) << 8); }
	int64_t sx24(uint32_t v) { return int64_t(int32_t((v & 0xFFFFFF) << 8) >> 8); }

	// E, U and N of a 56-bit result under scaling mode S1:S0 (3 counts as none).
	uint32_t nue(uint64_t r, uint32_t mode)
	{
		// top is the lowest bit that must equal bit 55 for E to stay clear; u1 is the upper bit of
		// the pair compared for U. For $00:400000:000000 (bit 46), no scaling gives neither flag,
		// mode 1 gives U because bits 48 and 47 are equal, and mode 2 gives E because bit 46 is
		// now among the bits compared.
		int top, u1;
		switch (mode)
		{
		case 1: top = 48; u1 = 48; break;
		case 2: top = 46; u1 = 46; break;
		default: top = 47; u1 = 47; break;
		}
		bool allEqual = true;
		for (int b = 54; b >= top; --b)
			allEqual = allEqual && bit(r, b) == bit(r, 55);
		uint32_t f = 0;
		if (!allEqual)
			f |= FE;
		if (bit(r, u1) == bit(r, u1 - 1))
			f |= FU;
		if (bit(r, 55))
			f |= FN;
		return f;
	}

	// The state before or after one instruction. The accumulators are sign-extended values in the
	// low 56 bits, not in the core's layout, so runCore() converts them both ways. X and Y hold X1
	// and Y1 in bits 47 to 24 and X0 and Y0 below.
	struct Regs
	{
		int64_t a, b;	// 56-bit values
		uint64_t x, y;	// 48 bits
		uint32_t sr;
	};

	// AslD and AsrD shift the destination itself by one. Asl and Asr take a count and read the
	// accumulator opposite the destination.
	enum class Op
	{
		Add, Adc, Sub, Sbc, Cmp, Cmpm, Cmpu, Addl, Addr, Subl, Subr, Abs, Neg, Inc, Dec, Clr, Tst, Tfr, Max, Maxm,
		And, Or, Eor, Not, AslD, AsrD, Asl, Asr, Lsl, Lsr, Rol, Ror,
	};

	enum Src
	{
		SrcOtherAcc, SrcX, SrcY, SrcX0, SrcY0, SrcX1, SrcY1, SrcImm6, SrcImm24, SrcNone
	};

	// One row of the table: the words to run, and what reference() needs to work out the same
	// instruction without decoding them. The op, source, count and destination must therefore
	// agree with the bits in word, apart from the six-bit immediate, which is read from word
	// itself.
	struct Instr
	{
		const char* text;
		Op op;
		uint32_t word, ext;
		Src src = SrcNone;
		uint32_t count = 0;	// shifts by an immediate count
		bool countFromX0 = false;
		bool destB = false;	// the shifts with a source accumulator: D = B, S = A
	};

	uint32_t x0(const Regs& r) { return uint32_t(r.x) & 0xFFFFFF; }
	uint32_t x1(const Regs& r) { return uint32_t(r.x >> 24) & 0xFFFFFF; }
	uint32_t y0(const Regs& r) { return uint32_t(r.y) & 0xFFFFFF; }
	uint32_t y1(const Regs& r) { return uint32_t(r.y >> 24) & 0xFFFFFF; }

	// The source operand as a 56-bit value.
	int64_t source(const Instr& in, const Regs& r, bool d)
	{
		const bool sa = r.sr & SR_SA;
		// A 24-bit register lines up with A1, bits 47 to 24, and its sign fills the extension. In
		// sixteen-bit arithmetic its low byte is dropped first.
		auto reg24 = [&](uint32_t v) { return sa ? sx24(v & 0xFFFF00) << 24 : sx24(v) << 24; };
		auto reg48 = [&](uint32_t hi, uint32_t lo) {
			if (!sa)
				return int64_t(((uint64_t(hi) << 24 | lo) & M48) << 16) >> 8 >> 8;
			// Sixteen-bit arithmetic takes the upper sixteen bits of each half and packs them
			// together above sixteen zero bits: $123456:ABCDEF becomes $1234ABCD0000. The shifts
			// below then extend the sign from bit 47.
			const uint64_t v = (uint64_t(hi >> 8) << 32) | (uint64_t(lo >> 8) << 16);
			return int64_t(v << 16) >> 16;
		};
		switch (in.src)
		{
		case SrcOtherAcc: return d ? r.a : r.b;
		case SrcX: return reg48(x1(r), x0(r));
		case SrcY: return reg48(y1(r), y0(r));
		case SrcX0: return reg24(x0(r));
		case SrcY0: return reg24(y0(r));
		case SrcX1: return reg24(x1(r));
		case SrcY1: return reg24(y1(r));
		// The short immediate is unsigned and lines up with A1, so $3F gives $00:00003F:000000.
		// The long one below is sign-extended: $800000 gives $FF:800000:000000.
		case SrcImm6: return int64_t((in.word >> 8) & 0x3F) << 24;
		case SrcImm24: return sx24(in.ext) << 24;
		default: return 0;
		}
	}

	// The operand of the logic instructions: the bare 24 bits, with no sign extension and no low
	// byte dropped in sixteen-bit arithmetic, unlike source().
	uint32_t reg24Plain(const Instr& in, const Regs& r)
	{
		switch (in.src)
		{
		case SrcX0: return x0(r);
		case SrcY0: return y0(r);
		case SrcX1: return x1(r);
		case SrcY1: return y1(r);
		case SrcImm6: return (in.word >> 8) & 0x3F;
		case SrcImm24: return in.ext & 0xFFFFFF;
		default: return 0;
		}
	}

	// Tells whether an exact result lies outside the signed 56-bit range, -2^55 to 2^55 - 1. It
	// must get the result before it is cut to 56 bits, since the cut value is in range by
	// construction.
	bool overflow56(__int128 v) { return v > (__int128(1) << 55) - 1 || v < -(__int128(1) << 55); }
	// The result is unsigned so that the most negative accumulator, -2^55, keeps its true
	// magnitude of 2^55.
	uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(-v) : uint64_t(v); }

	// What the instruction leaves; mode is the scaling mode N, U and E come
	// out under when SR is read.
	Regs reference(const Instr& in, const Regs& r0, uint32_t mode)
	{
		Regs r = r0;
		const bool d = in.destB;
		int64_t& D = d ? r.b : r.a;
		// D refers into r, so the old value is copied before any case writes it. The cases and
		// d1() read Dv and can still take flags from the old value after D has changed.
		const int64_t Dv = D;
		const uint32_t cin = r0.sr & FC;
		uint32_t ccr = r0.sr & 0xFF;
		auto set = [&](uint32_t f, bool on) { ccr = on ? (ccr | f) : (ccr & ~f); };
		// a result left in D or compared: Z and the unread flags from it
		auto lazy = [&](uint64_t res) {
			set(FZ, (res & M56) == 0);
			// U, N and E come from the mode passed in, not from the mode bits in r0.sr. That is
			// how a scaling change between the instruction and the read of SR shows up in the
			// expected flags.
			ccr = (ccr & ~(FN | FU | FE)) | nue(res, mode);
		};
		auto withV = [&](bool v) {
			set(FV, v);
			// L is sticky: an overflow sets it, and a result without overflow clears V but leaves
			// L as it was.
			if (v)
				ccr |= FL;
		};
		auto d1 = [&]() { return uint32_t(uint64_t(Dv) >> 24) & 0xFFFFFF; };
		// Replaces only bits 47 to 24, so A2 and A0 keep their contents. N and Z describe the
		// 24-bit word, not the whole accumulator, and C, L, E and U stay as they came in. Rotates
		// and shifts set C themselves afterwards.
		auto logic = [&](uint32_t v) {
			v &= 0xFFFFFF;
			D = s56((u56(Dv) & ~(uint64_t(0xFFFFFF) << 24)) | (uint64_t(v) << 24));
			set(FV, false);
			set(FZ, v == 0);
			set(FN, v & 0x800000);
		};
		const int64_t S = source(in, r0, d);
		switch (in.op)
		{
		case Op::Add:
		case Op::Adc:
		{
			const uint32_t c = in.op == Op::Adc ? cin : 0;
			// Two 56-bit numbers and a carry fit in 57 bits, so whatever stands above bit 55 is
			// the carry. -1 + 1 gives exactly 2^56: C and Z are set, D becomes 0, and V stays
			// clear because the signed sum is 0.
			const uint64_t sum = u56(Dv) + u56(S) + c;
			set(FC, sum >> 56);
			withV(overflow56(__int128(Dv) + S + c));
			D = s56(sum);
			lazy(sum);
			break;
		}
		case Op::Sub:
		case Op::Sbc:
		case Op::Cmp:
		{
			// C is a borrow: it is set when D as an unsigned number is smaller than the source
			// plus the borrow coming in. 0 - 1 sets C and N. CMP takes the same path but leaves D
			// alone.
			const uint32_t c = in.op == Op::Sbc ? cin : 0;
			const uint64_t diff = u56(Dv) - u56(S) - c;
			set(FC, u56(Dv) < u56(S) + c);
			withV(overflow56(__int128(Dv) - S - c));
			if (in.op != Op::Cmp)
				D = s56(diff);
			lazy(diff);
			break;
		}
		case Op::Cmpm:
		{
			// Compares absolute values over the full 56 bits. When the first is smaller the
			// difference wraps round in 64 bits, and lazy() looks at its low 56 bits only, so N
			// comes out set.
			const uint64_t ad = magnitude(Dv), as = magnitude(S);
			set(FC, ad < as);
			set(FV, false);
			lazy(ad - as);
			break;
		}
		case Op::Cmpu:
		{
			// The extension bytes are masked off and the low 48 bits compared as unsigned numbers.
			// U and E are not touched, so unlike the other compares this one does not go through
			// lazy().
			const uint64_t s2 = u56(Dv) & M48, s1 = u56(S) & M48;
			set(FC, s2 < s1);
			set(FV, false);
			set(FZ, s1 == s2);
			set(FN, s2 < s1);
			break;
		}
		case Op::Addl:
		{
			const uint64_t twice = (u56(Dv) << 1) & M56;
			const uint64_t sum = twice + u56(S);
			set(FC, sum >> 56);
			withV(overflow56(__int128(s56(twice)) + S) || bit(u56(Dv), 55) != bit(u56(Dv), 54));
			D = s56(sum);
			lazy(sum);
			break;
		}
		case Op::Addr:
		{
			const uint64_t half = u56(Dv >> 1);
			const uint64_t sum = half + u56(S);
			set(FC, sum >> 56);
			set(FV, false);
			D = s56(sum);
			lazy(sum);
			break;
		}
		case Op::Subl:
		case Op::Subr:
		{
			const uint64_t scaled = in.op == Op::Subl ? (u56(Dv) << 1) & M56 : u56(Dv >> 1);
			const uint64_t diff = (scaled - u56(S)) & M56;
			const bool changed = bit(diff, 55) != bit(u56(Dv), 55);
			set(FC, changed);
			if (in.op == Op::Subl)
				set(FV, changed);
			D = s56(diff);
			lazy(diff);
			break;
		}
		case Op::Abs:
		case Op::Neg:
		{
			// -2^55 has no positive counterpart in 56 bits. D then keeps its value, and V and L
			// are set.
			const bool most = u56(Dv) == (uint64_t(1) << 55);
			if (!most)
				D = in.op == Op::Neg ? s56(uint64_t(-Dv)) : (Dv < 0 ? -Dv : Dv);
			withV(most);
			lazy(u56(D));
			break;
		}
		case Op::Inc:
		case Op::Dec:
		{
			// The unit is the lowest bit of A0. INC carries only when the result wraps to 0 and
			// overflows only from the largest positive value; DEC borrows only from 0 and
			// overflows only from the most negative value.
			const uint64_t res = (in.op == Op::Inc ? u56(Dv) + 1 : u56(Dv) - 1) & M56;
			if (in.op == Op::Inc)
			{
				set(FC, res == 0);
				withV(u56(Dv) == (uint64_t(1) << 55) - 1);
			}
			else
			{
				set(FC, Dv == 0);
				withV(u56(Dv) == (uint64_t(1) << 55));
			}
			D = s56(res);
			lazy(res);
			break;
		}
		case Op::Clr:
			D = 0;
			// The flags are fixed here instead of going through lazy(): zero has U set and E and N
			// clear in every scaling mode, so a later mode change cannot alter them.
			ccr = (ccr & (FC | FL)) | FZ | FU;
			break;
		case Op::Tst:
			set(FV, false);
			lazy(u56(Dv));
			break;
		// A transfer copies all 56 bits and leaves the whole CCR as it was.
		case Op::Tfr: D = S; break;
		case Op::Max:
		case Op::Maxm:
		{
			// The destination is B whatever destB says, so the case reads both accumulators
			// directly. A tie counts as taken and clears C. For MAXM a tie can still change B: A =
			// 1 and B = -1 leave B = 1.
			const bool take = in.op == Op::Max ? r0.a >= r0.b : magnitude(r0.a) >= magnitude(r0.b);
			if (take)
				r.b = r0.a;
			set(FC, !take);
			break;
		}
		case Op::And: logic(d1() & reg24Plain(in, r0)); break;
		case Op::Or: logic(d1() | reg24Plain(in, r0)); break;
		case Op::Eor: logic(d1() ^ reg24Plain(in, r0)); break;
		case Op::Not: logic(~d1()); break;
		case Op::Rol:
			// The old C enters at bit 0, and logic() cuts off the bit pushed out at the top. That
			// bit then becomes the new C, read from the old word. ROR does the same in the other
			// direction.
			logic((d1() << 1) | cin);
			set(FC, d1() & 0x800000);
			break;
		case Op::Ror:
			logic((d1() >> 1) | (cin << 23));
			set(FC, d1() & 1);
			break;
		case Op::AslD:
		case Op::AsrD:
		case Op::Asl:
		case Op::Asr:
		{
			const bool left = in.op == Op::AslD || in.op == Op::Asl;
			const int64_t src = (in.op == Op::AslD || in.op == Op::AsrD) ? Dv : (d ? r0.a : r0.b);
			// A count from X0 uses its low six bits, so it runs from 0 to 63 and can exceed the 56
			// bits of the accumulator.
			const uint32_t n = in.op == Op::AslD || in.op == Op::AsrD ? 1 : (in.countFromX0 ? x0(r0) & 0x3F : in.count);
			const uint64_t s = u56(src);
			uint64_t res;
			bool c = false, v = false;
			if (left)
			{
				res = n >= 56 ? 0 : (s << n) & M56;
				// C is the last bit shifted out: bit 55 for a count of 1, bit 0 for 56. A count of
				// 0, or one above 56, leaves C clear.
				if (n >= 1 && n <= 56)
					c = bit(s, 56 - int(n));
				// the n + 1 top bits (all 56 bits and the sign beyond) not all equal
				for (uint32_t k = 0; k <= n && k <= 55; ++k)
					v = v || bit(s, 55 - int(k)) != bit(s, 55);
				// V means that some bit passing through the sign position differed from the
				// original sign. Shifting $40:000000:000000 left by one compares bits 55 and 54,
				// which differ, so V and L are set.
				withV(v);
			}
			else
			{
				res = u56(src >> (n > 63 ? 63 : n));
				// Right shifts fill with the sign, so for counts above 56 the last bit out is a
				// copy of bit 55. A count of 0 leaves C clear.
				if (n >= 1)
					c = n <= 56 ? bit(s, int(n) - 1) : bit(s, 55);
				set(FV, false);
			}
			set(FC, c);
			D = s56(res);
			lazy(res);
			break;
		}
		case Op::Lsl:
		case Op::Lsr:
		{
			// Only the 24-bit middle word is shifted. At a count of 24 the word is 0 but C still
			// holds the last bit out; at 25 and above C is clear too.
			const uint32_t n = in.countFromX0 ? x0(r0) & 0x3F : in.count;
			const uint32_t v = d1();
			bool c = false;
			uint32_t res;
			if (in.op == Op::Lsl)
			{
				res = n >= 24 ? 0 : (v << n) & 0xFFFFFF;
				if (n >= 1 && n <= 24)
					c = (v >> (24 - n)) & 1;
			}
			else
			{
				res = n >= 24 ? 0 : v >> n;
				if (n >= 1 && n <= 24)
					c = (v >> (n - 1)) & 1;
			}
			logic(res);
			set(FC, c);
			break;
		}
		}
		// Only the CCR byte is replaced. The upper bits are those of the start state; the test
		// applies the scaling change to them itself.
		r.sr = (r0.sr & ~0xFFu) | ccr;
		return r;
	}

	constexpr uint32_t NoMove = 0x200000;

	std::vector<Instr> instructions()
	{
		std::vector<Instr> v;
		// parallel-move forms with no move; d is bit 3
		auto alu = [&](const char* t, Op op, uint32_t low, Src src, bool b = false) {
			v.push_back({t, op, NoMove | low | (b ? 8u : 0u), 0, src, 0, false, b});
		};
		// Indexed by the three-bit source field of the instruction word. Both 0 and 1 stand for
		// the other accumulator, because the instructions differ in which of the two codes they
		// use for it.
		const Src jjj[8] = {SrcOtherAcc, SrcOtherAcc, SrcX, SrcY, SrcX0, SrcY0, SrcX1, SrcY1};
		// the other accumulator is JJJ 1 for ADD and SUB, 0 for CMP, CMPM
		// and TFR (their words with 1 are MAX, MAXM, NOT and RND)
		for (uint32_t j : {1u, 2u, 3u, 4u, 5u, 6u, 7u})
		{
			const uint32_t k = j == 1 ? 0 : j;
			alu("add S,D", Op::Add, j << 4, jjj[j]);
			alu("sub S,D", Op::Sub, 0x04 | (j << 4), jjj[j]);
			// CMP, CMPM and TFR have no X or Y source (those words are ADC and SBC)
			if (k == 2 || k == 3)
				continue;
			alu("cmp S1,S2", Op::Cmp, 0x05 | (k << 4), jjj[k]);
			alu("cmpm S1,S2", Op::Cmpm, 0x07 | (k << 4), jjj[k]);
			alu("tfr S,D", Op::Tfr, 0x01 | (k << 4), jjj[k]);
		}
		alu("cmp a,b", Op::Cmp, 0x05, SrcOtherAcc, true);
		alu("tfr a,b", Op::Tfr, 0x01, SrcOtherAcc, true);
		alu("add a,b", Op::Add, 0x10, SrcOtherAcc, true);
		alu("sub a,b", Op::Sub, 0x14, SrcOtherAcc, true);
		alu("adc x,a", Op::Adc, 0x21, SrcX);
		alu("adc y,b", Op::Adc, 0x31, SrcY, true);
		alu("sbc x,a", Op::Sbc, 0x25, SrcX);
		alu("sbc y,b", Op::Sbc, 0x35, SrcY, true);
		alu("addl b,a", Op::Addl, 0x12, SrcOtherAcc);
		alu("addr b,a", Op::Addr, 0x02, SrcOtherAcc);
		alu("subl b,a", Op::Subl, 0x16, SrcOtherAcc);
		alu("subr b,a", Op::Subr, 0x06, SrcOtherAcc);
		alu("subl a,b", Op::Subl, 0x16, SrcOtherAcc, true);
		alu("abs a", Op::Abs, 0x26, SrcNone);
		alu("abs b", Op::Abs, 0x26, SrcNone, true);
		alu("neg a", Op::Neg, 0x36, SrcNone);
		alu("clr a", Op::Clr, 0x13, SrcNone);
		alu("tst a", Op::Tst, 0x03, SrcNone);
		alu("tst b", Op::Tst, 0x03, SrcNone, true);
		alu("max a,b", Op::Max, 0x1D, SrcNone);
		alu("maxm a,b", Op::Maxm, 0x15, SrcNone);
		for (uint32_t jj = 0; jj < 4; ++jj)
		{
			const Src s = jj == 0 ? SrcX0 : jj == 1 ? SrcY0 : jj == 2 ? SrcX1 : SrcY1;
			alu("and S,D", Op::And, 0x46 | (jj << 4), s);
			alu("and S,b", Op::And, 0x46 | (jj << 4), s, true);
			alu("or S,D", Op::Or, 0x42 | (jj << 4), s);
			alu("eor S,D", Op::Eor, 0x43 | (jj << 4), s);
		}
		alu("not a", Op::Not, 0x17, SrcNone);
		alu("rol a", Op::Rol, 0x37, SrcNone);
		alu("ror b", Op::Ror, 0x27, SrcNone, true);
		alu("asl a", Op::AslD, 0x32, SrcNone);
		alu("asr b", Op::AsrD, 0x22, SrcNone, true);
		alu("lsl a", Op::Lsl, 0x33, SrcNone);
		// alu() leaves the count at 0, which would mean no shift. The one-operand LSL and LSR
		// share the counted case in reference(), so they need a 1 here.
		v.back().count = 1;
		alu("lsr b", Op::Lsr, 0x23, SrcNone, true);
		v.back().count = 1;

		// #xx and #xxxx forms, d in bit 3
		for (uint32_t imm : {0u, 1u, 0x20u, 0x3Fu})
		{
			// The immediate sits in bits 13 to 8 of the word, where source() and reg24Plain() read
			// it back: $3F gives the word $017F80.
			v.push_back({"add #xx,a", Op::Add, 0x014080 | (imm << 8), 0, SrcImm6});
			v.push_back({"sub #xx,b", Op::Sub, 0x014084 | (imm << 8) | 8, 0, SrcImm6, 0, false, true});
			v.push_back({"cmp #xx,a", Op::Cmp, 0x014085 | (imm << 8), 0, SrcImm6});
			v.push_back({"and #xx,a", Op::And, 0x014086 | (imm << 8), 0, SrcImm6});
			v.push_back({"or #xx,b", Op::Or, 0x014082 | (imm << 8) | 8, 0, SrcImm6, 0, false, true});
			v.push_back({"eor #xx,a", Op::Eor, 0x014083 | (imm << 8), 0, SrcImm6});
		}
		for (uint32_t w : {0x000001u, 0x7FFFFFu, 0x800000u, 0xFFFFFFu, 0x123456u})
		{
			v.push_back({"add #xxxx,a", Op::Add, 0x0140C0, w, SrcImm24});
			v.push_back({"sub #xxxx,b", Op::Sub, 0x0140C4 | 8, w, SrcImm24, 0, false, true});
			v.push_back({"cmp #xxxx,a", Op::Cmp, 0x0140C5, w, SrcImm24});
			v.push_back({"and #xxxx,a", Op::And, 0x0140C6, w, SrcImm24});
			v.push_back({"or #xxxx,a", Op::Or, 0x0140C2, w, SrcImm24});
			v.push_back({"eor #xxxx,b", Op::Eor, 0x0140C3 | 8, w, SrcImm24, 0, false, true});
		}

		// the one-operand and compare forms with d in bit 0
		v.push_back({"inc a", Op::Inc, 0x000008, 0, SrcNone});
		v.push_back({"inc b", Op::Inc, 0x000009, 0, SrcNone, 0, false, true});
		v.push_back({"dec a", Op::Dec, 0x00000A, 0, SrcNone});
		v.push_back({"dec b", Op::Dec, 0x00000B, 0, SrcNone, 0, false, true});
		v.push_back({"cmpu b,a", Op::Cmpu, 0x0C1FF0, 0, SrcOtherAcc});
		v.push_back({"cmpu a,b", Op::Cmpu, 0x0C1FF1, 0, SrcOtherAcc, 0, false, true});
		v.push_back({"cmpu x0,a", Op::Cmpu, 0x0C1FF8, 0, SrcX0});
		v.push_back({"cmpu y1,b", Op::Cmpu, 0x0C1FFF, 0, SrcY1, 0, false, true});

		// shifts by a count: S = the accumulator in bit 7 (#ii) or 4 (sss), D in bit 0
		for (uint32_t n : {0u, 1u, 2u, 8u, 23u, 24u, 25u, 46u, 47u, 48u, 54u, 55u, 56u, 57u, 63u})
		{
			// The count goes in from bit 1 upwards, so 8 gives the word $0C1D11. The counts gather
			// round the widths of 24, 48 and 56 bits, where the result and the carry rule change.
			v.push_back({"asl #ii,a,b", Op::Asl, 0x0C1D00 | (n << 1) | 1, 0, SrcNone, n, false, true});
			v.push_back({"asr #ii,b,a", Op::Asr, 0x0C1C00 | 0x80 | (n << 1), 0, SrcNone, n, false, false});
		}
		for (uint32_t n : {0u, 1u, 5u, 12u, 23u, 24u, 25u, 31u})
		{
			v.push_back({"lsl #ii,a", Op::Lsl, 0x0C1E80 | (n << 1), 0, SrcNone, n});
			v.push_back({"lsr #ii,b", Op::Lsr, 0x0C1EC0 | (n << 1) | 1, 0, SrcNone, n, false, true});
		}
		// counts from X0 (sss = 4)
		v.push_back({"asl x0,a,b", Op::Asl, 0x0C1E40 | (4 << 1) | 1, 0, SrcNone, 0, true, true});
		v.push_back({"asr x0,b,a", Op::Asr, 0x0C1E60 | 0x10 | (4 << 1), 0, SrcNone, 0, true, false});
		v.push_back({"lsl x0,a", Op::Lsl, 0x0C1E10 | (4 << 1), 0, SrcNone, 0, true});
		v.push_back({"lsr x0,b", Op::Lsr, 0x0C1E30 | (4 << 1) | 1, 0, SrcNone, 0, true, true});
		return v;
	}

	// Builds the right-aligned, sign-extended form used throughout this namespace, so
	// $FF:FFFFFF:FFFFFF is -1. It is not the layout of the core's registers.
	int64_t acc(uint32_t a2, uint32_t a1, uint32_t a0)
	{
		return s56((uint64_t(a2 & 0xFF) << 48) | (uint64_t(a1 & 0xFFFFFF) << 24) | (a0 & 0xFFFFFF));
	}

	const std::vector<int64_t>& accValues()
	{
		static const std::vector<int64_t> v = {
			0, 1, -1, acc(0x7F, 0xFFFFFF, 0xFFFFFF), acc(0x80, 0, 0), acc(0, 0x800000, 0), acc(0, 0x7FFFFF, 0xFFFFFF),
			acc(0xFF, 0x800000, 0), acc(0xFF, 0x7FFFFF, 0xFFFFFF), acc(0, 0x400000, 0), acc(0x01, 0, 0), acc(0x40, 0, 0),
			acc(0xC0, 0, 0), acc(0x3F, 0xFFFFFF, 0xFFFFFF), acc(0, 0x123456, 0x789ABC), acc(0xFF, 0xFFFFFF, 0x000001),
			acc(0, 0, 0x800000), acc(0xFE, 0xDCBA98, 0x765432), acc(0, 0x000001, 0), acc(0xFF, 0xC00000, 0),
		};
		return v;
	}

	const std::vector<uint64_t>& regValues()
	{
		// The X0 halves also serve as shift counts through their low six bits: $000037 gives 55,
		// $000038 gives 56 and $FFFFFF gives 63, which covers both sides of the accumulator's
		// width.
		static const std::vector<uint64_t> v = {
			0, 0x800000000000ull, 0x7FFFFFFFFFFFull, 0x000001000000ull, 0xFFFFFFFFFFFFull, 0x123456ABCDEFull,
			0x000017FFFFFFull, 0x800000800000ull, 0x00FF00000037ull, 0xFFFF00000001ull, 0x7FFFFF000038ull,
		};
		return v;
	}

	std::string hex56(int64_t v)
	{
		char s[32];
		const uint64_t u = u56(v);
		std::snprintf(s, sizeof(s), "%02x:%06x:%06x", unsigned(u >> 48), unsigned(u >> 24) & 0xFFFFFF, unsigned(u) & 0xFFFFFF);
		return s;
	}

	// Runs one instruction from the state in, then (when modeChange is not
	// 0) the MR change word; gives A, B and the SR read through the register
	// interface.
	Regs runCore(Machine& m, uint32_t at, const Regs& in, uint32_t modeChange)
	{
		auto& r = m.dsp.regs();
		r.a = toCore(in.a);
		r.b = toCore(in.b);
		r.x = in.x;
		r.y = in.y;
		r.sr = in.sr;
		// One machine serves all the runs, so flags left unread by the run before must be dropped.
		// Otherwise they could replace the CCR bits just put into SR.
		r.ccrDirty = 0;
		r.pc = at;
		m.dsp.exec();
		// The change word stands directly after the instruction in program memory, so a second
		// step runs it. SR is not read in between, which is what leaves U and E to be worked out
		// under the new mode.
		if (modeChange)
			m.dsp.exec();
		Regs out = in;
		out.a = fromCore(r.a);
		out.b = fromCore(r.b);
		out.x = r.x;
		out.y = r.y;
		uint32_t sr = 0;
		m.dsp.readReg(dsp56k::EReg::sr, sr);
		out.sr = sr;
		return out;
	}
}

// Writes every instruction into program memory once, then runs each from 20 by 20 accumulator
// pairs in twelve variants and compares A, B and SR with reference().
TEST(DspAluReference, ArithmeticLogicAndShiftsAgainstTheDefinitions)
{
	using namespace alu_reference;
	const auto list = instructions();
	Machine m;
	// Each instruction at its own place, followed by ORI #$08,MR (scale up)
	// and at the next place by ANDI #$F3,MR (no scaling).
	constexpr uint32_t oriUp = 0x0008F8, andiNone = 0x00F3B8;
	for (size_t i = 0; i < list.size(); ++i)
	{
		// Eight words for each instruction: the first four hold it with the change to scaling up,
		// the last four hold it again with the change to no scaling. An instruction of two words
		// and its change word take three, so the halves do not overlap.
		const uint32_t at = 0x100 + 8 * uint32_t(i);
		m.setP(at, list[i].word);
		m.setP(at + 1, list[i].ext);
		const uint32_t len = m.dsp.opcodes().getOpcodeLength(list[i].word);
		// Must come after the extension word is written: for a one-word instruction the change
		// word takes that very place, for a two-word one it goes just behind.
		m.setP(at + len, oriUp);
		m.setP(at + 4, list[i].word);
		m.setP(at + 5, list[i].ext);
		m.setP(at + 4 + len, andiNone);
	}
	m.dsp.clearOpcodeCache();

	const auto& accs = accValues();
	const auto& regs = regValues();
	size_t failures = 0, runs = 0;
	// The limit is looked at between instructions only, so a failing instruction still runs all
	// its 4800 cases and may report more than twenty failures.
	for (size_t i = 0; i < list.size() && failures < 20; ++i)
	{
		const Instr& in = list[i];
		const uint32_t at = 0x100 + 8 * uint32_t(i);
		for (size_t ia = 0; ia < accs.size(); ++ia)
			for (size_t ib = 0; ib < accs.size(); ++ib)
				for (uint32_t variant = 0; variant < 12; ++variant)
				{
					Regs start;
					start.a = accs[ia];
					start.b = accs[ib];
					// The indices mix the loop counters so that X and Y vary against A and B
					// without two more loops. With ia = 1, ib = 2 and variant 3, both come to
					// index 6.
					start.x = regs[(ia + ib + variant) % regs.size()];
					start.y = regs[(ia * 3 + ib + 1) % regs.size()];
					// variants 0-3: each scaling mode; 4-7: the same in sixteen-bit
					// arithmetic; 8, 9: no scaling then scale up; 10, 11: scale up then none
					uint32_t mode = variant & 3, modeAfter = mode;
					// C follows the low bit of the variant. L, U and E are set beforehand in part
					// of the runs, so that an instruction which should leave them alone is caught
					// if it clears them. Variant 1 with ia and ib at 0 starts from SR = $000701.
					uint32_t sr = 0x300 | (mode << 10) | (variant & 1 ? alu_reference::FC : 0) | (ib & 1 ? alu_reference::FL : 0) | (ia & 2 ? alu_reference::FU | alu_reference::FE : 0);
					if (variant >= 4 && variant < 8)
						sr |= SR_SA;
					uint32_t entry = at, change = 0;
					if (variant == 8 || variant == 9)
					{
						// Variant 9 has already put a 1 into the mode field, so both mode bits are
						// cleared before the run starts without scaling.
						sr = (sr & ~(3u << 10));
						mode = 0;
						modeAfter = 2;
						change = oriUp;
					}
					else if (variant >= 10)
					{
						sr = (sr & ~(3u << 10)) | (2u << 10);
						mode = 2;
						modeAfter = 0;
						entry = at + 4;
						change = andiNone;
					}
					start.sr = sr;
					Regs expect = reference(in, start, modeAfter);
					// reference() supplies the CCR byte; the bits above it are the start value
					// with the change applied. In variant 8, $000300 becomes $000B00 after ORI.
					expect.sr = (expect.sr & 0xFF) | (change == oriUp ? (sr | (2u << 10)) & ~0xFFu : change ? sr & ~(3u << 10) & ~0xFFu : sr & ~0xFFu);
					const Regs got = runCore(m, entry, start, change);
					++runs;
					if (got.a != expect.a || got.b != expect.b || got.sr != expect.sr)
					{
						++failures;
						ADD_FAILURE() << in.text << " word " << std::hex << in.word << " ext " << in.ext << " A=" << hex56(start.a)
									  << " B=" << hex56(start.b) << " X=" << start.x << " Y=" << start.y << " SR=" << start.sr
									  << " mode after " << modeAfter << ": A " << hex56(got.a) << " (expected " << hex56(expect.a)
									  << ") B " << hex56(got.b) << " (expected " << hex56(expect.b) << ") SR " << got.sr
									  << " (expected " << expect.sr << ")";
					}
				}
	}
	// Guards against a loop that passes by running next to nothing. At 4800 runs for each
	// instruction, at least 21 instructions must have been run.
	EXPECT_GT(runs, 100000u);
}
