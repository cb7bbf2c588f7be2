// Multiplies, rounding, division steps, normalisation, leading-bit counts and
// bit fields run by the interpreter against a reference written here from the
// instruction definitions on plain integers, over tables of edge operands,
// each scaling mode, both rounding modes and, for the bit fields and MERGE,
// sixteen-bit arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace mul_reference
{
	constexpr uint32_t FC = 0x01, FV = 0x02, FZ = 0x04, FN = 0x08, FU = 0x10, FE = 0x20, FL = 0x40;
	constexpr uint32_t SR_SC = 1u << 13, SR_SA = 1u << 17, SR_SM = 1u << 20, SR_RM = 1u << 21;
	// Accumulators in this namespace are 56-bit values aligned at bit 0, while the core keeps them
	// 8 bits higher; runCore converts between the two.
	constexpr uint64_t M56 = (uint64_t(1) << 56) - 1;
	constexpr uint64_t M40 = (uint64_t(1) << 40) - 1;
	constexpr uint32_t NoMove = 0x200000;

	// Shifting left by 8 brings bit 55 to the sign position of the int64_t, and the arithmetic
	// shift back copies it down, so 0x80000000000000 becomes -2^55.
	int64_t s56(uint64_t v) { return int64_t((v & M56) << 8) >> 8; }
	uint64_t u56(int64_t v) { return uint64_t(v) & M56; }
	uint32_t bit(uint64_t v, int n) { return uint32_t((v >> n) & 1); }
	int64_t sx24(uint32_t v) { return int64_t(int32_t((v & 0xFFFFFF) << 8) >> 8); }

	// Gives E, U and N for a 56-bit result. E is clear when bits 55 down to top are all equal, and
	// U is set when bits top and top-1 are equal. For 00:800000:000000 bit 47 is set: unscaled,
	// top is 47 and E is set; in mode 1 top is 48 and E is clear. Mode 3 uses the unscaled
	// position.
	uint32_t nue(uint64_t r, uint32_t mode)
	{
		const int top = mode == 1 ? 48 : mode == 2 ? 46 : 47;
		bool allEqual = true;
		for (int b = 54; b >= top; --b)
			allEqual = allEqual && bit(r, b) == bit(r, 55);
		return (allEqual ? 0 : FE) | (bit(r, top) == bit(r, top - 1) ? FU : 0) | (bit(r, 55) ? FN : 0);
	}

	// The state that reference and runCore both take and return. Accumulators are sign-extended
	// from bit 55, X and Y hold two 24-bit halves each, and R2 is the address register NORM counts
	// in.
	struct Regs
	{
		int64_t a = 0, b = 0;
		uint64_t x = 0, y = 0;
		uint32_t sr = 0, r2 = 0;
	};

	uint32_t x0(const Regs& r) { return uint32_t(r.x) & 0xFFFFFF; }
	uint32_t x1(const Regs& r) { return uint32_t(r.x >> 24) & 0xFFFFFF; }
	uint32_t y0(const Regs& r) { return uint32_t(r.y) & 0xFFFFFF; }
	uint32_t y1(const Regs& r) { return uint32_t(r.y >> 24) & 0xFFFFFF; }

	// register codes of QQQQ (the first eight are QQQ)
	void pairOf(const Regs& r, uint32_t q, uint32_t& s1, uint32_t& s2)
	{
		// The order within a pair matters to the mixed products, where the first register is the
		// signed one. Callers mask q to at most 15.
		const uint32_t X0 = x0(r), X1 = x1(r), Y0 = y0(r), Y1 = y1(r);
		const uint32_t t[16][2] = {{X0, X0}, {Y0, Y0}, {X1, X0}, {Y1, Y0}, {X0, Y1}, {Y0, X0}, {X1, Y0}, {Y1, X1},
								   {X1, X1}, {Y1, Y1}, {X0, X1}, {Y0, Y1}, {Y1, X0}, {X0, Y0}, {Y0, X1}, {X1, Y1}};
		s1 = t[q][0];
		s2 = t[q][1];
	}

	// sss / SSS codes 2-7 and qqq codes 2-7
	uint32_t sssReg(const Regs& r, uint32_t c)
	{
		// Codes 2 and 3 give A1 and B1, the middle words. Codes 0 and 1 name no register here and
		// return a conspicuous value.
		switch (c)
		{
		case 2: return uint32_t(u56(r.a) >> 24) & 0xFFFFFF;
		case 3: return uint32_t(u56(r.b) >> 24) & 0xFFFFFF;
		case 4: return x0(r);
		case 5: return y0(r);
		case 6: return x1(r);
		case 7: return y1(r);
		default: return 0xBADBAD;
		}
	}
	uint32_t qqqReg(const Regs& r, uint32_t c)
	{
		// Differs from sssReg in codes 2 and 3 alone: these are the low words A0 and B0.
		if (c == 2)
			return uint32_t(u56(r.a)) & 0xFFFFFF;
		if (c == 3)
			return uint32_t(u56(r.b)) & 0xFFFFFF;
		return sssReg(r, c);
	}

	uint32_t modeOf(uint32_t sr) { const uint32_t m = (sr >> 10) & 3; return m; }

	// Adds half of the last kept unit, then clears everything below that unit. On an exact tie the
	// sum's low bits are all zero, and without RM the last kept bit is cleared too: 123456:800000
	// sums to 123457:000000 and drops back to 123456, while 123457:800000 reaches 123458, already
	// even. S1 is tested before S0, so both set behave like S1 alone.
	uint64_t rounding(uint64_t v, uint32_t sr)
	{
		const uint64_t k = sr & (1u << 11) ? uint64_t(1) << 22 : sr & (1u << 10) ? uint64_t(1) << 24 : uint64_t(1) << 23;
		uint64_t sum = (v + k) & M56;
		if (!(sr & SR_RM) && (sum & (2 * k - 1)) == 0)
			sum &= ~(2 * k);
		return sum & ~(2 * k - 1);
	}

	// A kind groups the encodings that share one decoding; MPY or MAC, the sign, rounding and the
	// registers are then read from bits of the word.
	enum class Kind
	{
		Mul, MulShifted, MulImm, MulMixed, Dmac, Rnd, Div, Norm, Normf, Clb, Extract, Insert, Merge
	};

	struct Instr
	{
		std::string text;
		Kind kind;
		uint32_t word, ext = 0;
	};

	// 40-bit view of an accumulator in sixteen-bit arithmetic, and back
	uint64_t view40(int64_t a)
	{
		// Bits 55-32, which are A2 and the upper sixteen bits of A1, become view bits 39-16; the
		// upper sixteen bits of A0 become view bits 15-0. The low bytes of A1 and A0 are dropped.
		const uint64_t u = u56(a);
		return ((u >> 32) << 16 | ((u >> 8) & 0xFFFF)) & M40;
	}
	int64_t fromView40(uint64_t v)
	{
		const int64_t sv = int64_t(v << 24) >> 24;	// sign from view bit 39
		// The low bytes of A1 and A0 come back as zero, so a trip through the view clears them.
		return s56((uint64_t(sv >> 16) << 32) | ((v & 0xFFFF) << 8));
	}

	// Computes the state after one instruction. Sources come from the untouched r0 and results go
	// to r, so a destination that also supplies an operand is still read with its old value.
	Regs reference(const Instr& in, const Regs& r0)
	{
		Regs r = r0;
		const uint32_t w = in.word;
		const uint32_t mode = modeOf(r0.sr);
		const bool sa = r0.sr & SR_SA;
		uint32_t ccr = r0.sr & 0xFF;
		auto set = [&](uint32_t f, bool on) { ccr = on ? (ccr | f) : (ccr & ~f); };
		// Sets Z, N, U and E from the full 56-bit result. V, C and L are left to each
		// instruction's own case.
		auto lazy = [&](uint64_t res) {
			set(FZ, (res & M56) == 0);
			ccr = (ccr & ~(FN | FU | FE)) | nue(res, mode);
		};
		// the product family: p a 56-bit value, then MPY stores it, MAC adds it
		auto product = [&](bool d, int64_t p, bool neg, bool accumulate, bool round) {
			// The sign is applied to the product before the addition, and rounding comes last, so
			// a rounding MAC rounds the sum and not the product.
			int64_t& D = d ? r.b : r.a;
			if (neg)
				p = -p;
			uint64_t res = accumulate ? u56(D) + u56(p) : u56(p);
			res &= M56;
			if (round)
				res = rounding(res, r0.sr);
			D = s56(res);
			set(FV, false);
			lazy(res);
		};
		switch (in.kind)
		{
		case Kind::Mul:
		{
			uint32_t s1, s2;
			pairOf(r0, (w >> 4) & 7, s1, s2);
			// The factor 2 aligns the product of two fractions: 0x400000 * 0x400000 * 2 = 2^45,
			// which is 00:200000:000000, or 0.5 * 0.5 = 0.25.
			product((w >> 3) & 1, sx24(s1) * sx24(s2) * 2, (w >> 2) & 1, (w >> 1) & 1, w & 1);
			break;
		}
		case Kind::MulShifted:
		{
			const uint32_t n = (w >> 8) & 0x1F;
			// This QQ table has another order than the one for immediate multiplies below; the two
			// can't be shared.
			const uint32_t qq[4] = {y1(r0), x0(r0), y0(r0), x1(r0)};
			const bool accumulate = (w >> 1) & 1;
			// The factor is 2^-n as a 24-bit fraction. MPY and MAC differ at n = 0, where 0x800000
			// is -1 when sign-extended but +1 when accumulating; from n = 24 on the bit is shifted
			// out and the factor is 0.
			const int64_t factor = n >= 24 ? 0 : accumulate ? int64_t(0x800000u >> n) : sx24(0x800000u >> n);
			product((w >> 3) & 1, sx24(qq[(w >> 4) & 3]) * factor * 2, (w >> 2) & 1, accumulate, w & 1);
			break;
		}
		case Kind::MulImm:
		{
			const uint32_t qq[4] = {x0(r0), y0(r0), x1(r0), y1(r0)};
			product((w >> 3) & 1, sx24(qq[(w >> 4) & 3]) * sx24(in.ext) * 2, (w >> 2) & 1, (w >> 1) & 1, w & 1);
			break;
		}
		case Kind::MulMixed:
		case Kind::Dmac:
		{
			uint32_t s1, s2;
			pairOf(r0, w & 15, s1, s2);
			const bool uu = (w >> 6) & 1;
			const bool su = in.kind == Kind::MulMixed ? !uu : !uu && ((w >> 8) & 1);
			const bool ss = !uu && !su;
			const __int128 f1 = uu ? __int128(s1) : __int128(sx24(s1));
			// With su the first operand is signed and the second unsigned: 0xFFFFFF counts as -1
			// in s1 but as 16777215 in s2. For DMAC the uu bit overrides the su bit.
			const __int128 f2 = ss ? __int128(sx24(s2)) : __int128(s2);
			const int64_t p = int64_t(uint64_t(f1 * f2 * 2) & M56);
			const bool d = (w >> 5) & 1;
			bool accumulate = in.kind == Kind::Dmac || !((w >> 8) & 1);	// MPY su/uu have bit 8 set, MAC su/uu clear
			if (in.kind == Kind::Dmac)
			{
				int64_t& D = d ? r.b : r.a;
				// DMAC moves the old accumulator down one word, keeping its sign, before the
				// product is added: 00:000001:000000 becomes 00:000000:000001. It must happen
				// before product(), which reads the destination again.
				D = D >> 24;
			}
			// p was masked to 56 bits, so its sign has to be restored before product() can negate
			// it.
			product(d, s56(uint64_t(p)), (w >> 4) & 1, accumulate, false);
			break;
		}
		case Kind::Rnd:
		{
			int64_t& D = (w >> 3) & 1 ? r.b : r.a;
			const uint64_t res = rounding(u56(D), r0.sr);
			D = s56(res);
			set(FV, false);
			lazy(res);
			break;
		}
		case Kind::Div:
		{
			int64_t& D = (w >> 3) & 1 ? r.b : r.a;
			const uint32_t jj[4] = {x0(r0), y0(r0), x1(r0), y1(r0)};
			const uint32_t s = jj[(w >> 4) & 3];
			const uint64_t old = u56(D);
			// One step shifts the accumulator left with the old C entering at bit 0, then adds the
			// divisor to bits 55-24 if the signs differ or subtracts it if they agree. From 0 with
			// C clear and a divisor of 0x400000 this gives FF:C00000:000000. C becomes the inverse
			// of the new sign, here 0.
			uint64_t shifted = ((old << 1) | (r0.sr & FC)) & M56;
			uint64_t top = shifted >> 24;	// bits 55-24
			if (bit(old, 55) != bit(s, 23))
				top += uint64_t(sx24(s));
			else
				top -= uint64_t(sx24(s));
			shifted = ((top << 24) | (shifted & 0xFFFFFF)) & M56;
			D = s56(shifted);
			set(FC, !bit(shifted, 55));
			// The shift overflows when it changes the sign, that is when the old bits 55 and 54
			// differ. L is raised along with V but not cleared when V is.
			const bool v = bit(old, 55) != bit(old, 54);
			set(FV, v);
			if (v)
				ccr |= FL;
			break;
		}
		case Kind::Norm:
		{
			int64_t& D = (w >> 3) & 1 ? r.b : r.a;
			// With SC set R2 counts in sixteen bits: 0xFFFF + 1 gives 0, and 0 - 1 gives 0xFFFF
			// instead of 0xFFFFFF.
			const uint32_t wrap = r0.sr & SR_SC ? 0xFFFF : 0xFFFFFF;
			// The direction comes from the E, U and Z bits on entry, not from the accumulator.
			// When neither branch is taken, the accumulator, R2 and the flags all stay as they
			// were.
			if (ccr & FE)
			{
				D = D >> 1;
				r.r2 = (r0.r2 + 1) & wrap;
				set(FV, false);
				lazy(u56(D));
			}
			else if ((ccr & FU) && !(ccr & FZ))
			{
				const uint64_t old = u56(D);
				D = s56(old << 1);
				r.r2 = (r0.r2 - 1) & wrap;
				const bool v = bit(old, 55) != bit(old, 54);
				set(FV, v);
				if (v)
					ccr |= FL;
				lazy(u56(D));
			}
			break;
		}
		case Kind::Normf:
		{
			const bool d = w & 1;
			int64_t& D = d ? r.b : r.a;
			const int64_t s = sx24(sssReg(r0, (w >> 1) & 7));
			const uint64_t v = u56(D);
			uint64_t res;
			if (s < 0)
			{
				// A negative count shifts left, which fits what CLB produces: for 1 CLB gives -46,
				// and 1 << 46 is the normalised 00:400000:000000.
				const uint32_t n = uint32_t(-s) & 63;
				res = n >= 56 ? 0 : (v << n) & M56;
				bool ovf = false;
				// V is set if any bit that passes through the sign position differs from the
				// original sign. A shift by 1 compares bit 54; the limit of 55 keeps the bit index
				// from going negative.
				for (uint32_t k = 0; k <= n && k <= 55; ++k)
					ovf = ovf || bit(v, 55 - int(k)) != bit(v, 55);
				set(FV, ovf);
				if (ovf)
					ccr |= FL;
			}
			else
			{
				const uint32_t n = uint32_t(s) & 63;
				// D is signed, so this shift fills with the sign, and counts of 56 to 63 leave
				// nothing but sign bits.
				res = u56(D >> n);
				set(FV, false);
			}
			D = s56(res);
			lazy(res);
			break;
		}
		case Kind::Clb:
		{
			const uint64_t s = u56((w >> 1) & 1 ? r0.b : r0.a);
			int32_t result = 0;
			if (s != 0)
			{
				// k is the length of the run of sign bits from bit 55 down. A value of -1 is one
				// long run: k stops at 56 and the result is -47. Zero would give the same, so it
				// is handled apart and yields 0.
				int k = 0;
				while (k < 56 && bit(s, 55 - k) == bit(s, 55))
					++k;
				result = 9 - k;
			}
			(w & 1 ? r.b : r.a) = int64_t(result) << 24;
			set(FN, result < 0);
			set(FZ, result == 0);
			set(FV, false);
			break;
		}
		case Kind::Extract:
		{
			const bool immediate = ((w >> 8) & 0xFF) == 0x18;
			const bool unsignedField = (w >> 7) & 1;
			const uint32_t ctl = immediate ? in.ext : sssReg(r0, (w >> 1) & 7);
			const int64_t src = (w >> 4) & 1 ? r0.b : r0.a;
			int64_t& D = w & 1 ? r.b : r.a;
			uint64_t res;
			if (!sa)
			{
				// In 24-bit mode the control word has the width in bits 17-12 and the offset in
				// bits 5-0: 0x008004 takes 8 bits from bit 4.
				const uint32_t width = (ctl >> 12) & 0x3F, off = ctl & 0x3F;
				if (width == 0 || width > 56)
					res = 0;
				else
				{
					// The source is masked to 56 bits first, so positions of the field above bit
					// 55 read as zero, not as copies of the sign.
					uint64_t field = (u56(src) >> off) & ((uint64_t(1) << width) - 1);
					if (!unsignedField && bit(field, int(width) - 1))
						field |= ~((uint64_t(1) << width) - 1);
					res = field & M56;
				}
				D = s56(res);
				lazy(res);
			}
			else
			{
				// Sixteen-bit mode uses another layout, and it depends on where the control comes
				// from: width in bits 13-8 and offset in 5-0 of an extension word, but width in
				// bits 21-16 and offset in 13-8 of a register.
				const uint32_t width = immediate ? (ctl >> 8) & 0x3F : (ctl >> 16) & 0x3F;
				const uint32_t off = immediate ? ctl & 0x3F : (ctl >> 8) & 0x3F;
				uint64_t v = 0;
				if (width != 0 && off <= 39)
				{
					// Here the view is sign-extended before the shift, so a field reaching past
					// view bit 39 picks up copies of the sign, unlike the 24-bit case.
					const int64_t sv = int64_t(view40(src) << 24) >> 24;
					v = uint64_t(sv >> off) & ((uint64_t(1) << width) - 1);
					if (!unsignedField && bit(v, int(width) - 1))
						v |= ~((uint64_t(1) << width) - 1);
					v &= M40;
				}
				D = fromView40(v);
				lazy(u56(D));
			}
			set(FC, false);
			set(FV, false);
			break;
		}
		case Kind::Insert:
		{
			const bool immediate = ((w >> 8) & 0xFF) == 0x19;
			const uint32_t ctl = immediate ? in.ext : sssReg(r0, (w >> 1) & 7);
			const uint32_t data = qqqReg(r0, (w >> 4) & 7);
			int64_t& D = w & 1 ? r.b : r.a;
			if (!sa)
			{
				const uint32_t width = (ctl >> 12) & 0x3F, off = ctl & 0x3F;
				uint64_t v = u56(D);
				for (uint32_t i = 0; i < width; ++i)
				{
					// Bits are placed one at a time so that a field running past bit 55 is cut off
					// there. The source has 24 bits, and wider fields are filled with zeros above
					// them.
					const uint32_t at = off + i;
					if (at > 55)
						break;
					const uint32_t b = i < 24 ? bit(data, int(i)) : 0;
					v = (v & ~(uint64_t(1) << at)) | (uint64_t(b) << at);
				}
				D = s56(v);
			}
			else
			{
				const uint32_t wRaw = immediate ? (ctl >> 8) & 0x3F : (ctl >> 16) & 0x3F;
				const uint32_t off = immediate ? ctl & 0x3F : (ctl >> 8) & 0x3F;
				// The width is taken modulo 32 and then limited to the sixteen source bits: 0x38
				// becomes 24 and then 16, and 0x20 becomes 0.
				const uint32_t width = (wRaw & 31) < 16 ? (wRaw & 31) : 16;
				const uint32_t d16 = (data >> 8) & 0xFFFF;
				uint64_t v = view40(D);
				if (width != 0 && off >= 16)
					for (uint32_t i = 0; i < width; ++i)
					{
						// Offsets count from 16 here, so offset 16 lands on view bit 0; smaller
						// offsets insert nothing.
						const uint32_t at = off - 16 + i;
						if (at > 39)
							break;
						v = (v & ~(uint64_t(1) << at)) | (uint64_t(bit(d16, int(i))) << at);
					}
				D = fromView40(v);
			}
			set(FC, false);
			set(FV, false);
			lazy(u56(D));
			break;
		}
		case Kind::Merge:
		{
			int64_t& D = w & 1 ? r.b : r.a;
			const uint32_t s = sssReg(r0, (w >> 1) & 7);
			uint64_t v = u56(D);
			const uint32_t d1 = uint32_t(v >> 24) & 0xFFFFFF;
			uint32_t n1;
			if (!sa)
				n1 = ((s & 0xFFF) << 12) | (d1 & 0xFFF);
			else
			{
				// In sixteen-bit mode bytes are merged instead: bits 15-8 of S become bits 23-16,
				// the destination's own bits 15-8 stay, and the low bytes of the middle and low
				// words are cleared.
				n1 = (((s >> 8) & 0xFF) << 16) | (((d1 >> 8) & 0xFF) << 8);
				v &= ~uint64_t(0xFF);
			}
			v = (v & ~(uint64_t(0xFFFFFF) << 24)) | (uint64_t(n1) << 24);
			// N and Z below describe the merged middle word alone, so Z can be set while the other
			// parts of the accumulator are not zero. E and U are not touched.
			D = s56(v);
			set(FN, n1 & 0x800000);
			set(FZ, n1 == 0);
			set(FV, false);
			break;
		}
		}
		// Mode bits above the low byte pass through unchanged.
		r.sr = (r0.sr & ~0xFFu) | ccr;
		return r;
	}

	int64_t acc(uint32_t a2, uint32_t a1, uint32_t a0)
	{
		return s56((uint64_t(a2 & 0xFF) << 48) | (uint64_t(a1 & 0xFFFFFF) << 24) | (a0 & 0xFFFFFF));
	}

	std::string hex56(int64_t v)
	{
		char s[32];
		const uint64_t u = u56(v);
		std::snprintf(s, sizeof(s), "%02x:%06x:%06x", unsigned(u >> 48), unsigned(u >> 24) & 0xFFFFFF, unsigned(u) & 0xFFFFFF);
		return s;
	}

	// Builds the test list by ORing register and option fields into base opcodes. The dkar value
	// is bits 3-0 of the multiply words: 8 selects B, 4 negates, 2 accumulates and 1 rounds.
	std::vector<Instr> instructions()
	{
		std::vector<Instr> v;
		char t[64];
		for (uint32_t qqq = 0; qqq < 8; ++qqq)
			for (uint32_t kar = 0; kar < 16; ++kar)	// d k accumulate round
			{
				std::snprintf(t, sizeof(t), "mul QQQ %u dkar %x", qqq, kar);
				v.push_back({t, Kind::Mul, NoMove | 0x80 | (qqq << 4) | kar});
			}
		// The counts sit on both sides of the limits in the factor: 0 for the sign, 23 for the
		// last bit that survives, 24 and 31 for none.
		for (uint32_t n : {0u, 1u, 2u, 12u, 23u, 24u, 31u})
			for (uint32_t qq = 0; qq < 4; ++qq)
				for (uint32_t kar : {0u, 1u, 2u, 3u, 4u, 6u, 11u, 15u})
				{
					std::snprintf(t, sizeof(t), "mul S,#%u QQ %u dkar %x", n, qq, kar);
					v.push_back({t, Kind::MulShifted, 0x0100C0 | (n << 8) | (qq << 4) | kar});
				}
		for (uint32_t imm : {0x000001u, 0x400000u, 0x7FFFFFu, 0x800000u, 0xFFFFFFu, 0x123456u})
			for (uint32_t qq = 0; qq < 4; ++qq)
				for (uint32_t kar : {0u, 1u, 2u, 3u, 5u, 14u})
				{
					std::snprintf(t, sizeof(t), "mul #%06x qq %u dkar %x", imm, qq, kar);
					v.push_back({t, Kind::MulImm, 0x0141C0 | (qq << 4) | kar, imm});
				}
		for (uint32_t q = 0; q < 16; ++q)
			for (uint32_t sdk = 0; sdk < 8; ++sdk)
			{
				std::snprintf(t, sizeof(t), "mpy su/uu QQQQ %u sdk %u", q, sdk);
				v.push_back({t, Kind::MulMixed, 0x012780 | (sdk << 4) | q});
				std::snprintf(t, sizeof(t), "mac su/uu QQQQ %u sdk %u", q, sdk);
				v.push_back({t, Kind::MulMixed, 0x012680 | (sdk << 4) | q});
			}
		for (uint32_t q : {0u, 2u, 7u, 8u, 13u, 15u})
			for (uint32_t bits = 0; bits < 16; ++bits)	// bit 8 su, bit 6 uu, bit 5 d, bit 4 k
			{
				std::snprintf(t, sizeof(t), "dmac QQQQ %u bits %x", q, bits);
				// Bit 3 of the counter moves up by 5 to word bit 8, and its low three bits move up
				// by 4 to word bits 6-4.
				v.push_back({t, Kind::Dmac, 0x012480 | ((bits & 8) << 5) | ((bits & 7) << 4) | q});
			}
		v.push_back({"rnd a", Kind::Rnd, NoMove | 0x11});
		v.push_back({"rnd b", Kind::Rnd, NoMove | 0x19});
		for (uint32_t jj = 0; jj < 4; ++jj)
			for (uint32_t d = 0; d < 2; ++d)
			{
				std::snprintf(t, sizeof(t), "div JJ %u d %u", jj, d);
				v.push_back({t, Kind::Div, 0x018040 | (jj << 4) | (d << 3)});
			}
		// The address register field is 2, because R2 is the one that Regs carries.
		v.push_back({"norm r2,a", Kind::Norm, 0x01D815 | (2 << 8)});
		v.push_back({"norm r2,b", Kind::Norm, 0x01D815 | (2 << 8) | 8});
		for (uint32_t sss = 2; sss < 8; ++sss)
		{
			std::snprintf(t, sizeof(t), "normf sss %u,a", sss);
			v.push_back({t, Kind::Normf, 0x0C1E20 | (sss << 1)});
			std::snprintf(t, sizeof(t), "merge sss %u,b", sss);
			v.push_back({t, Kind::Merge, 0x0C1B80 | (sss << 1) | 1});
		}
		for (uint32_t sd = 0; sd < 4; ++sd)
			v.push_back({"clb", Kind::Clb, 0x0C1E00 | sd});
		// bit fields with the control word in X0 or X1, or in the extension word
		for (uint32_t sss : {4u, 6u})
			for (uint32_t sd = 0; sd < 4; ++sd)	// bit 4 source, bit 0 destination
			{
				// Bit 1 of sd moves to word bit 4 and bit 0 stays, so the loop covers the four
				// pairs of source and destination.
				const uint32_t low = ((sd & 2) << 3) | (sss << 1) | (sd & 1);
				v.push_back({"extract S1,S2,D", Kind::Extract, 0x0C1A00 | low});
				v.push_back({"extractu S1,S2,D", Kind::Extract, 0x0C1A80 | low});
			}
		for (uint32_t qqq = 2; qqq < 8; ++qqq)
			for (uint32_t sss : {4u, 6u})
				v.push_back({"insert S1,S2,D", Kind::Insert, 0x0C1B00 | (qqq << 4) | (sss << 1) | (qqq & 1)});
		// The same word means different fields in the two modes: 0x000810 is width 0 at offset 16
		// in 24-bit mode, but width 8 at offset 16 in sixteen-bit mode.
		const uint32_t controls[] = {0x000000, 0x008000, 0x008004, 0x018010, 0x030000, 0x038010, 0x008030, 0x001037,
									 0x00C02C, 0x010008, 0x00F001, 0x000810, 0x000418, 0x001020, 0x000F00, 0x001008};
		for (uint32_t c : controls)
			for (uint32_t sd = 0; sd < 4; ++sd)
			{
				v.push_back({"extract #CO,S2,D", Kind::Extract, 0x0C1800 | ((sd & 2) << 3) | (sd & 1), c});
				v.push_back({"extractu #CO,S2,D", Kind::Extract, 0x0C1880 | ((sd & 2) << 3) | (sd & 1), c});
				v.push_back({"insert #CO,S2,D", Kind::Insert, 0x0C1900 | ((2 + sd) << 4) | (sd & 1), c});
			}
		return v;
	}

	struct Operands
	{
		std::vector<int64_t> accs;
		std::vector<uint64_t> regs;
	};

	const Operands& operands()
	{
		static const Operands o = {
			{0, 1, -1, acc(0x7F, 0xFFFFFF, 0xFFFFFF), acc(0x80, 0, 0), acc(0, 0x800000, 0), acc(0xFF, 0x7FFFFF, 0xFFFFFF),
			 acc(0, 0x123456, 0x800000), acc(0, 0x123457, 0x800000), acc(0, 0x123456, 0x400000), acc(0, 0x400000, 0),
			 acc(0x01, 0, 0), acc(0xFF, 0xC00000, 0x000001), acc(0, 0, 1), acc(0x3F, 0xFFFFFF, 0xC00000),
			 acc(0xFE, 0xDCBA98, 0x765432), acc(0, 0x7FFFFF, 0x7FFFFF), acc(0, 0x000001, 0x000000)},
			// X and Y: operands (and control words) in each half
			{0, 0x800000800000ull, 0x7FFFFF7FFFFFull, 0xFFFFFFFFFFFFull, 0x400000C00000ull, 0x123456FEDCBAull,
			 0x000001FFFFFFull, 0x008000018010ull, 0x038010008004ull, 0x001037F00FFFull, 0xFFFFE0000001ull,
			 0x3F0000000018ull, 0x00C02C001008ull},
		};
		return o;
	}

	// Runs the instruction at the given address once from the given state. Accumulators go in
	// shifted up by 8 and come back shifted down; X and Y in the result are copies of the input
	// and are not read back.
	Regs runCore(Machine& m, uint32_t at, const Regs& in)
	{
		auto& r = m.dsp.regs();
		r.a = int64_t(u56(in.a) << 8);
		r.b = int64_t(u56(in.b) << 8);
		r.x = in.x;
		r.y = in.y;
		r.sr = in.sr;
		r.r[2] = in.r2;
		// SR has just been written directly, so no flags left pending by the previous run may be
		// folded into it.
		r.ccrDirty = 0;
		r.pc = at;
		m.dsp.exec();
		Regs out = in;
		out.a = r.a >> 8;
		out.b = r.b >> 8;
		out.r2 = r.r[2];
		uint32_t sr = 0;
		// Read through readReg and not from r.sr, so that flags still pending after this
		// instruction are included.
		m.dsp.readReg(dsp56k::EReg::sr, sr);
		out.sr = sr;
		return out;
	}

	void checkAll()
	{
	const auto list = instructions();
	// One machine serves all runs, which is why runCore reloads every register it compares.
	// Instruction i sits at 0x100 + 2 * i with a slot for its extension word, zero where it has
	// none.
	Machine m;
	for (size_t i = 0; i < list.size(); ++i)
	{
		m.setP(0x100 + 2 * uint32_t(i), list[i].word);
		m.setP(0x101 + 2 * uint32_t(i), list[i].ext);
	}
	m.dsp.clearOpcodeCache();
	const auto& o = operands();
	size_t failures = 0, runs = 0;
	// The failure limit is tested between instructions, so a single wrong instruction can still
	// report more than 20 failures.
	for (size_t i = 0; i < list.size() && failures < 20; ++i)
	{
		const Instr& in = list[i];
		const bool fields = in.kind == Kind::Extract || in.kind == Kind::Insert || in.kind == Kind::Merge;
		for (size_t ia = 0; ia < o.accs.size(); ++ia)
			for (size_t ib = 0; ib < o.accs.size(); ib += 3)
				for (uint32_t variant = 0; variant < 16; ++variant)
				{
					Regs s;
					s.a = o.accs[ia];
					// Adding the variant fills the gaps left by stepping ib by 3. X and Y below
					// advance at different rates, so their pairing changes from run to run.
					s.b = o.accs[(ib + variant) % o.accs.size()];
					s.x = o.regs[(ia + ib + variant) % o.regs.size()];
					s.y = o.regs[(ia * 5 + ib + 2 * variant + 1) % o.regs.size()];
					// Values at the edge of the sixteen-bit range. SC follows variant bit 1, so
					// 0xFFFF occurs with and without it, and 0 occurs with it.
					s.r2 = variant & 1 ? 0x00FFFF : variant & 2 ? 0 : 0x001234;
					// scaling mode, rounding mode, C, E/U/Z, SC; SA for the fields
					s.sr = 0x300 | ((variant & 3) << 10) | (variant & 4 ? SR_RM : 0) | (variant & 8 ? FC | FL : 0) |
						   ((ia + variant) % 3 == 0 ? FE : (ia + variant) % 3 == 1 ? FU : FU | FZ) | (variant & 2 ? SR_SC : 0) |
						   (fields && (variant & 1) ? SR_SA : 0);
					if (in.kind == Kind::Extract || in.kind == Kind::Insert)
					{
						// the widths and offsets the left-open cases exclude
						const Regs probe = s;
						const uint32_t w = in.word;
						// The mask ignores bit 8, so this one test recognises the immediate forms
						// of both EXTRACT and INSERT.
						const bool immediate = ((w >> 8) & 0xFE) == 0x18;
						const uint32_t ctl = immediate ? in.ext : sssReg(probe, (w >> 1) & 7);
						if (!(s.sr & SR_SA) && (ctl & 0x3F) > 55)
							continue;
						if ((s.sr & SR_SA) && in.kind == Kind::Extract &&
							((immediate ? ctl >> 8 : ctl >> 16) & 0x3F) > 40)
							continue;
					}
					const Regs expect = reference(in, s);
					Regs got = runCore(m, 0x100 + 2 * uint32_t(i), s);
					++runs;
					// The second path runs when the first agreed; otherwise got keeps the
					// interpreter's wrong result for the report.
					if ((in.kind == Kind::Extract || in.kind == Kind::Insert) && got.a == expect.a && got.b == expect.b &&
						got.sr == expect.sr)
					{
						// the service compiled code calls, from the same state, with
						// the word's fields in its request word
						const uint32_t w = in.word;
						const bool immediate = ((w >> 8) & 0xFE) == 0x18;
						// Bits 1-0 select extract, extractu or insert, bit 2 marks a control
						// register, bit 3 is the destination, bit 4 the extract source, bits 7-5
						// the insert source and bits 10-8 the control register. Extracting from A
						// to B with the control in X0 gives 0x40C.
						const uint32_t request = (in.kind == Kind::Insert ? 2 : (w >> 7) & 1) | (immediate ? 0 : 4) |
												 ((w & 1) << 3) | (in.kind == Kind::Insert ? ((w >> 4) & 7) << 5 : ((w >> 4) & 1) << 4) |
												 (immediate ? 0 : ((w >> 1) & 7) << 8);
						// Running the instruction again reloads X and Y; A, B and SR, which it
						// changes, are then put back so that saBitfield starts from the state s.
						runCore(m, 0x100 + 2 * uint32_t(i), s);
						auto& r = m.dsp.regs();
						r.a = int64_t(u56(s.a) << 8);
						r.b = int64_t(u56(s.b) << 8);
						r.sr = s.sr;
						r.ccrDirty = 0;
						m.dsp.saBitfield(immediate ? in.ext : 0, request);
						got.a = r.a >> 8;
						got.b = r.b >> 8;
						m.dsp.readReg(dsp56k::EReg::sr, got.sr);
					}
					if (got.a != expect.a || got.b != expect.b || got.sr != expect.sr || got.r2 != expect.r2)
					{
						++failures;
						ADD_FAILURE() << in.text << " word " << std::hex << in.word << " ext " << in.ext << " A=" << hex56(s.a)
									  << " B=" << hex56(s.b) << " X=" << s.x << " Y=" << s.y << " SR=" << s.sr << " R2=" << s.r2
									  << ": A " << hex56(got.a) << " (expected " << hex56(expect.a) << ") B " << hex56(got.b)
									  << " (expected " << hex56(expect.b) << ") SR " << got.sr << " (expected " << expect.sr
									  << ") R2 " << got.r2 << " (expected " << expect.r2 << ")";
					}
				}
	}
	// Skipped combinations are not counted, so this keeps the test from passing after comparing
	// little or nothing.
	EXPECT_GT(runs, 100000u);
}
}

TEST(DspMultiplyReference, MultipliesRoundingDivisionNormalisingAndFieldsAgainstTheDefinitions)
{
	mul_reference::checkAll();
}
