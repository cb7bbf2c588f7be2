// The compiler against the interpreter: the same programs from the same
// register states must leave every register, the stack, the loop registers,
// the memories and both counters alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <set>
#include <thread>
#include <tuple>

#include <sys/stat.h>

#include "dsp56300/disassembler.h"
#include "dsp56300/instruction_analysis.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/jit/jit.h"
#include "dsp56300/jit/jit_backend.h"
#include "dsp56300/jit/jit_block.h"
#include "dsp56300/jit/jit_func_args.h"
#include "dsp56300/jit/jit_ops.h"
#include "dsp56300/jit/jit_profiling.h"
#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"
#include "support/dsp_core_differences.hpp"
#include "scaling_cases.h"
#include "condition_model.h"

using namespace dsptest;
using namespace dsp56k;

namespace
{
	constexpr uint32_t MemSize = 0x4000;

	uint64_t memoryHash(const Memory& mem, EMemArea area)
	{
		uint64_t h = 1469598103934665603ull;
		for (uint32_t a = 0; a < MemSize; ++a)
			h = (h ^ mem.get(area, a)) * 1099511628211ull;
		return h;
	}

	// Every difference between the two machines, one per line.
	std::string differences(const Machine& a, const Machine& b)
	{
		std::ostringstream out;
		out << coreDifferences(a.dsp, b.dsp, "interpreter", "compiled", Waiting::Ignored);
		auto cmp = [&](const char* name, uint64_t u, uint64_t v) {
			if (u != v)
				out << name << ": interpreter " << std::hex << u << ", compiled " << v << std::dec << "\n";
		};
		// the peripheral registers of both spaces (reading them changes nothing)
		auto& pa = const_cast<Machine&>(a);
		auto& pb = const_cast<Machine&>(b);
		for (uint32_t i = 0; i < 0x80; ++i)
		{
			const std::string n = std::to_string(i);
			cmp(("x peripheral " + n).c_str(), pa.periphX.read(0xFFFF80 + i, Nop), pb.periphX.read(0xFFFF80 + i, Nop));
			cmp(("y peripheral " + n).c_str(), pa.periphY.read(0xFFFF80 + i, Nop), pb.periphY.read(0xFFFF80 + i, Nop));
		}
		// the memories word by word, hashed for the message when they differ
		for (const auto& [name, area] : {std::pair{"x memory", MemArea_X}, std::pair{"y memory", MemArea_Y},
										 std::pair{"p memory", MemArea_P}})
			if (std::memcmp(a.mem.areaBase(area), b.mem.areaBase(area), MemSize * sizeof(uint32_t)) != 0)
				cmp(name, memoryHash(a.mem, area), memoryHash(b.mem, area));
		return out.str();
	}

	// The compiler's configuration of most tests here: the defaults with
	// every address mode generated (bit-reversed updates are off by default).
	JitConfig generatingAll()
	{
		JitConfig config;
		config.supportBitreverseAddressing = true;
		return config;
	}

	// One machine run by the interpreter and its twin run by the compiler.
	struct Twins
	{
		// (memory words compared: the first MemSize of each area)
		explicit Twins(uint32_t memSize = MemSize, const JitConfig& config = generatingAll())
			: interpreted(memSize), compiled(memSize), compiler(compiled.dsp, config)
		{
			// peripheral registers that all read apart
			for (Machine* m : {&interpreted, &compiled})
				for (uint32_t i = 0; i < 0x80; ++i)
				{
					m->periphX.write(0xFFFF80 + i, 0x5A0000 + i);
					m->periphY.write(0xFFFF80 + i, 0xA50000 + i);
				}
		}

		void setP(uint32_t a, uint32_t v)
		{
			interpreted.setP(a, v);
			compiled.setP(a, v);
		}
		// Words into program memory from at on, and PC there.
		void program(uint32_t at, std::initializer_list<uint32_t> words)
		{
			for (uint32_t w : words)
				setP(at++, w);
			interpreted.dsp.regs().pc = at - uint32_t(words.size());
			compiled.dsp.regs().pc = interpreted.dsp.regs().pc;
		}
		void setRegs(const DspRegs& r)
		{
			interpreted.dsp.regs() = r;
			compiled.dsp.regs() = r;
		}
		// Words into program memory from $100 on, then a jump to itself;
		// returns that jump's address, where a run of the words ends.
		uint32_t programThenPark(std::vector<uint32_t> words)
		{
			const uint32_t park = 0x100 + uint32_t(words.size());
			words.push_back(0x0C0000 | park);	// jmp to itself
			for (uint32_t i = 0; i < words.size(); ++i)
				setP(0x100 + i, words[i]);
			return park;
		}
		// Loads a firmware into both, its interrupts unmasked.
		bool loadUnmasked(const std::string& name)
		{
			if (!interpreted.load(name) || !compiled.load(name))
				return false;
			DspRegs r = interpreted.dsp.regs();
			r.sr &= ~(3u << SR_I0);
			setRegs(r);
			return true;
		}
		// One block as generated code (or, with batches set, one pass of
		// eight through the DSP batch's run loop), then the interpreter to
		// the same instruction count; that count.
		uint64_t step()
		{
			if (batches)
				compiler.runBatch(1);
			else
				compiler.run(1);
			const uint64_t target = compiled.dsp.regs().instructions;
			while (interpreted.dsp.regs().instructions < target)
				interpreted.dsp.exec();
			return target;
		}
		// Blocks as generated code in one run of the compiler (mode checks
		// and all between them as in a machine's batch), then the
		// interpreter to the same instruction count.
		void batch(uint64_t blocks)
		{
			compiler.run(blocks);
			while (interpreted.dsp.regs().instructions < compiled.dsp.regs().instructions)
				interpreted.dsp.exec();
		}
		// The same interrupt raised in both.
		void interrupt(uint32_t vector)
		{
			for (Machine* m : {&interpreted, &compiled})
				m->dsp.injectInterrupt(vector);
		}

		// Runs the compiled twin block by block, the interpreter to the same
		// instruction count after each block; stops at the first difference,
		// at stopPc or after the given number of blocks. Returns the differences.
		std::string run(uint64_t blocks, uint32_t stopPc = 0xFFFFFFFF)
		{
			for (uint64_t i = 0; i < blocks; ++i)
			{
				if (compiled.dsp.regs().pc == stopPc)
					break;
				step();
				const std::string d = differences(interpreted, compiled);
				if (!d.empty())
					return "after block " + std::to_string(i) + " (pc now " + std::to_string(compiled.dsp.regs().pc) + "):\n" + d;
			}
			return {};
		}

		// Like run, with the fast interrupt at vector 0x20 raised in both at
		// the same instruction now and then: first after `first`
		// instructions, then `gap` plus a spread that varies with the block
		// count. Stops at the first difference or after maxBlocks.
		struct Interrupted
		{
			std::string differences;
			uint64_t blocks = 0, interrupts = 0;
		};
		Interrupted runInterrupted(uint64_t maxBlocks, uint64_t first, uint64_t gap, uint64_t spreadMod, uint64_t spreadStep)
		{
			Interrupted r;
			uint64_t next = first;
			while (r.blocks < maxBlocks && r.differences.empty())
			{
				const uint64_t target = step();
				++r.blocks;
				r.differences = differences(interpreted, compiled);
				if (target >= next)
				{
					interrupt(0x20);
					++r.interrupts;
					next = target + gap + (r.blocks % spreadMod) * spreadStep;
				}
			}
			return r;
		}

		Machine interpreted;
		Machine compiled;
		Jit compiler;
		bool batches = false;
	};

	// Random programs built from the opcode table's patterns.
	class ProgramMaker
	{
	public:
		explicit ProgramMaker(uint32_t seed) : m_rng(seed) {}

		uint32_t rnd(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(m_rng); }

		// An instruction that neither leaves the straight path nor touches
		// the stack, loop or mode registers, peripherals or program memory.
		bool plain(uint32_t word)
		{
			Instruction a, b;
			m_opcodes.getInstructionTypes(word, a, b);
			for (Instruction i : {a, b})
			{
				if (i < 0)
					continue;
				if (Opcodes::getFlags(i, InvalidInstruction) &
					(Flag_Branch | Flag_Loop | Flag_Return | Flag_Subroutine | Flag_CacheControl))
					return false;
				switch (i)
				{
				case Illegal: case Stop: case Wait: case Reset: case Debug: case Debugcc: case Trap: case Trapcc:
				case Enddo: case BRKcc: case Movem_ea: case Movem_aa: case ResolveCache: case Parallel:
				case Vsl:	// not implemented by the interpreter either
					return false;
				default:
					break;
				}
				if (hasField(i, Field_pppppp) || hasField(i, Field_qqqqqq) || hasField(i, Field_qqqqq) ||
					(hasField(i, Field_q) && hasField(i, Field_qqqqq)))
					return false;
				if (i >= Movep_ppea && i <= Movep_SYqq)
					return false;
			}
			RegisterMask w, r;
			m_opcodes.getRegisters(w, r, word);
			const RegisterMask special = convert(Register::PC) | convert(Register::LA) | convert(Register::LC) |
										 convert(Register::SSH) | convert(Register::SSL) | convert(Register::SP) |
										 convert(Register::SC) | convert(Register::SZ) | convert(Register::VBA) |
										 convert(Register::EP) | convert(Register::EMR) | convert(Register::MR) |
										 convert(Register::OMR);
			if (any(w & special) || any(r & (convert(Register::SSH) | convert(Register::SSL))))
				return false;
			return true;
		}

		// Words of one plain instruction (one or two).
		std::vector<uint32_t> plainInstruction()
		{
			for (;;)
			{
				const auto& oi = Opcodes::getOpcodeInfoAt(rnd(InstructionCount));
				uint32_t word = oi.mask1 | (rnd(0x1000000) & ~(oi.mask0 | oi.mask1));
				// Moves without an ALU part and ALU operations without a move
				// are common in real code; random bits seldom give them.
				if (oi.pattern[0] == '?' && rnd(3) == 0)
					word = 0x200000 | (word & 0xFF);
				else if (isParallelOpcode(word) && rnd(3) == 0)
					word &= ~0xFFu;
				if (!plain(word))
					continue;
				if (m_opcodes.getOpcodeLength(word) == 2)
					return {word, rnd(MemSize)};
				return {word};
			}
		}

		// A data ALU operation with a parallel move, as the inner loops of
		// signal processing are written: XY moves, X or Y moves, immediate
		// and register moves, address updates, or none; the ALU byte at random.
		std::vector<uint32_t> parallelInstruction()
		{
			for (;;)
			{
				const uint32_t alu = m_multiplies && rnd(2) ? 0x80 | rnd(0x80) : rnd(0x100);
				uint32_t word = 0;
				bool ext = false;
				switch (rnd(7))
				{
				case 6:	// L:ea or L:aa
				{
					const uint32_t mmm = rnd(8);
					const uint32_t rrr = mmm == 6 ? (rnd(2) ? 4 : 0) : rnd(8);
					const bool shortForm = rnd(4) == 0;
					word = 0x400000 | (rnd(2) << 19) | (rnd(4) << 16) | (rnd(2) << 15) |
						   (shortForm ? rnd(0x40) << 8 : 0x4000 | (mmm << 11) | (rrr << 8));
					ext = !shortForm && mmm == 6;
					break;
				}
				case 0: case 1: word = 0x800000 | (rnd(0x8000) << 8); break;	// X:ea Y:ea
				case 2:
				{
					const uint32_t mmm = rnd(8);
					const uint32_t rrr = mmm == 6 ? (rnd(2) ? 4 : 0) : rnd(8);
					word = 0x404000 | (rnd(4) << 20) | (rnd(2) << 19) | (rnd(8) << 16) | (rnd(2) << 15) | (mmm << 11) | (rrr << 8);
					ext = mmm == 6;
					break;
				}
				case 3: word = 0x200000 | (rnd(0x20) << 16) | (rnd(0x100) << 8); break;	// #xx,D or S,D
				case 4: word = 0x204000 | (rnd(4) << 11) | (rnd(8) << 8); break;			// ea update
				default: word = 0x200000; break;											// ALU alone
				}
				word |= alu;
				if (!plain(word))
					continue;
				// peripheral registers at the top of X and Y now and then
				if (m_opcodes.getOpcodeLength(word) == 2 || ext)
					return {word, rnd(2) ? rnd(MemSize) : rnd(6) == 0 ? 0xFFFF80 + rnd(0x80) : rnd(0x1000000)};
				return {word};
			}
		}

		// Between instructions that set condition codes, mostly multiplies
		// and additions with their moves: what reads them (MOVEC of SR,
		// Tcc, IFcc, ADC, SBC, ROL, ROR) or changes some (ANDI/ORI on CCR),
		// and (with scalingChanges) changes of the scaling mode by ANDI/ORI
		// on MR.
		std::vector<uint32_t> conditionCodeInstruction()
		{
			static constexpr uint32_t regs[] = {4, 5, 6, 7, 0x18, 0x19, 0x1A, 0x1B};	// X0 X1 Y0 Y1 N0-N3
			static constexpr uint32_t jjj[] = {0, 4, 5, 6, 7};
			if (m_rotations)
				switch (rnd(6))
				{
				case 0: case 1: case 2:
				{
					// a run of ROL and ROR on A or B, now and then with a move
					std::vector<uint32_t> run;
					for (uint32_t i = 0, n = 1 + rnd(6); i < n; ++i)
						run.push_back((rnd(4) ? 0x200000u : 0x44D800u) | (rnd(2) ? 0x37u : 0x27u) | (rnd(2) << 3));
					return run;
				}
				case 3:	// IFcc / IFcc.U on CS or CC
				{
					const uint32_t w = 0x202000 | (rnd(2) << 12) | (carryCondition() << 8) | rnd(0x100);
					if (plain(w))
						return {w};
					break;
				}
				case 4: return {0x020000 | (carryCondition() << 12) | (jjj[rnd(5)] << 4) | (rnd(2) << 3)};	// Tcc S1,D1 on CS or CC
				default: break;
				}
			for (;;)
			{
				switch (rnd(14))
				{
				case 0: return {0x0440B9 | (regs[rnd(8)] << 8)};	// movec sr,D
				case 1: return {(rnd(2) ? 0x0000B9u : 0x0000F9u) | (rnd(0x100) << 8)};	// andi / ori #xx,ccr
				case 2:	// IFcc / IFcc.U
				{
					const uint32_t w = 0x202000 | (rnd(2) << 12) | (rnd(16) << 8) | rnd(0x100);
					if (plain(w))
						return {w};
					continue;
				}
				case 3:	// adc / sbc S,A or B
					return {0x200021 | (rnd(2) << 2) | (rnd(2) << 4) | (rnd(2) << 3)};
				case 4: return {(rnd(2) ? 0x200037u : 0x200027u) | (rnd(2) << 3)};	// rol / ror
				case 5: return {0x020000 | (rnd(16) << 12) | (jjj[rnd(5)] << 4) | (rnd(2) << 3)};	// Tcc S1,D1
				case 6:	// andi / ori #xx,mr on the scaling mode (what works unread N, U and E out again) or the interrupt mask
					if (m_scalingChanges || m_maskChanges)
					{
						static constexpr uint32_t scaling[] = {0x04, 0x08, 0x0C}, mask[] = {0x01, 0x02, 0x03};
						const uint32_t bits = m_maskChanges ? mask[rnd(3)] : scaling[rnd(3)];
						return {rnd(2) ? 0x0000B8u | ((~bits & 0xFF) << 8) : 0x0000F8u | (bits << 8)};
					}
					[[fallthrough]];
				default:
				{
					m_multiplies = true;
					const auto w = parallelInstruction();
					m_multiplies = false;
					return w;
				}
				}
			}
		}

		// Non-parallel ALU forms with immediates, and data ALU work without moves.
		std::vector<uint32_t> immediateAlu()
		{
			static constexpr uint32_t ops[] = {0x0, 0x4, 0x5, 0x6, 0x2, 0x3};	// add sub cmp and or eor
			const uint32_t op = ops[rnd(6)] | (rnd(2) << 3);
			if (rnd(4) == 0)	// Tcc S1,D1 / Tcc S1,D1 S2,D2 / Tcc S2,D2
			{
				static constexpr uint32_t jjj[] = {0, 4, 5, 6, 7};
				switch (rnd(3))
				{
				case 0: return {0x020000 | (rnd(16) << 12) | (jjj[rnd(5)] << 4) | (rnd(2) << 3)};
				case 1: return {0x030000 | (rnd(16) << 12) | (rnd(8) << 8) | (jjj[rnd(5)] << 4) | (rnd(2) << 3) | rnd(8)};
				default: return {0x020800 | (rnd(16) << 12) | (rnd(8) << 8) | rnd(8)};
				}
			}
			if (rnd(4) == 0)	// BTST, BCLR, BSET, BCHG #n on X:ea, Y:ea, X:aa, Y:aa, a register, X/Y:pp or X/Y:qq
			{
				static constexpr uint32_t kinds[4][5] = {{0x0B4020, 0x0B0020, 0x0BC060, 0x0B8020, 0x014020},	// btst ea, aa, D, pp, qq
														 {0x0A4000, 0x0A0000, 0x0AC040, 0x0A8000, 0x010000},	// bclr
														 {0x0A4020, 0x0A0020, 0x0AC060, 0x0A8020, 0x010020},	// bset
														 {0x0B4000, 0x0B0000, 0x0BC040, 0x0B8000, 0x014000}};	// bchg
				const uint32_t* k = kinds[rnd(4)];
				const uint32_t bit = rnd(4) == 0 ? rnd(32) : rnd(24);
				switch (rnd(5))
				{
				case 3: return {k[3] | (rnd(0x40) << 8) | (rnd(2) << 6) | bit};
				case 4: return {k[4] | (rnd(0x40) << 8) | (rnd(2) << 6) | bit};
				case 0:
				{
					const uint32_t mmm = rnd(8);
					const uint32_t rrr = mmm == 6 ? (rnd(2) ? 4 : 0) : rnd(8);
					const uint32_t w = k[0] | (mmm << 11) | (rrr << 8) | (rnd(2) << 6) | bit;
					if (mmm == 6)
						return {w, rnd(3) ? rnd(MemSize) : 0xFFFF80 + rnd(0x80)};
					return {w};
				}
				case 1: return {k[1] | (rnd(0x40) << 8) | (rnd(2) << 6) | bit};
				default:
				{
					static constexpr uint32_t regs[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 20, 24, 27};
					return {k[2] | (regs[rnd(14)] << 8) | bit};
				}
				}
			}
			if (rnd(8) == 0)	// MOVEC of a control register (SSL through the interpreter) to a register
			{
				static constexpr uint32_t control[] = {0, 1, 5, 7, 10, 16, 17, 24, 25, 26, 27, 29, 30, 31};
				static constexpr uint32_t regs[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 19, 24, 30};
				return {0x0440A0 | (regs[rnd(14)] << 8) | control[rnd(14)]};
			}
			if (rnd(16) == 0)	// MOVEC between X:aa, Y:aa, X:ea, Y:ea or #xxxx and EP, VBA, SC, SZ, OMR, LA, LC or an address modifier
			{
				static constexpr uint32_t control[] = {10, 16, 17, 24, 26, 30, 31, 0, 1, 2, 3, 4, 5, 6, 7};
				const uint32_t c = control[rnd(15)];
				const uint32_t w = (rnd(2) << 15) | (rnd(2) << 6) | c;
				if (rnd(3) == 0)
					return {0x050020 | w | (rnd(0x40) << 8)};	// X/Y:aa
				const uint32_t mmm = rnd(8);
				const uint32_t rrr = mmm == 6 ? (rnd(2) ? 4 : 0) : rnd(8);
				const uint32_t word = 0x054020 | w | (mmm << 11) | (rrr << 8);
				if (mmm == 6)
					return {word, rnd(2) ? rnd(MemSize) : rnd(0x1000000)};
				return {word};
			}
			if (rnd(12) == 0)	// MOVEC of a register or #xx to EP, VBA, SC, SZ, OMR or an address modifier
			{
				static constexpr uint32_t control[] = {10, 16, 17, 24, 26, 0, 1, 2, 3, 4, 5, 6, 7};
				static constexpr uint32_t regs[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 19, 24, 30};
				if (rnd(2))
					return {0x0500A0 | (rnd(0x100) << 8) | control[rnd(13)]};
				return {0x04C0A0 | (regs[rnd(14)] << 8) | control[rnd(13)]};
			}
			if (rnd(10) == 0)	// MOVEM between a register and P:ea or P:aa (never over the program)
			{
				static constexpr uint32_t regs[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 19, 24, 30};
				const uint32_t w = (rnd(2) << 15) | regs[rnd(14)];
				if (rnd(3) == 0)	// P:aa below the program; written only above the vectors and their services the tests place there
				{
					const uint32_t aa = rnd(0x40);
					return {0x070000 | w | ((w & 0x8000) || aa >= 0x28 ? aa : 0x28 + aa % 0x18) << 8};
				}
				static constexpr uint32_t mmms[] = {0, 1, 2, 3, 4, 5, 7};
				return {0x074080 | w | (mmms[rnd(7)] << 11) | (rnd(8) << 8)};	// P:ea through Rn, which points past it
			}
			if (rnd(10) == 0)	// MOVEP between a register and X:pp, Y:pp, X:qq or Y:qq
			{
				static constexpr uint32_t regs[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 19, 24, 30};
				const uint32_t w = (rnd(2) << 15) | (regs[rnd(14)] << 8);
				switch (rnd(3))
				{
				case 0: return {0x084000 | (rnd(2) << 16) | w | rnd(0x40)};				// movep S,X/Y:pp or X/Y:pp,D
				case 1: return {0x044080 | w | (rnd(2) << 6) | rnd(0x20)};				// movep S,X:qq or X:qq,D
				default: return {0x044020 | w | (rnd(2) << 6) | rnd(0x20)};			// movep S,Y:qq or Y:qq,D
				}
			}
			if (rnd(12) == 0)	// MOVEP between X:pp, Y:pp, X:qq or Y:qq and X:ea, Y:ea, #xxxx or P:ea
			{
				static constexpr uint32_t mmms[] = {0, 1, 2, 3, 4, 5, 7};
				const bool abs = rnd(3) == 0;
				const uint32_t in = rnd(2);	// into the peripheral
				const uint32_t ea = abs ? (6 << 11) | ((in && rnd(2) ? 4 : 0) << 8) : (mmms[rnd(7)] << 11) | (rnd(8) << 8);
				const uint32_t sp = rnd(2) << 6, pp = rnd(0x40);
				uint32_t w;
				switch (rnd(5))
				{
				case 0: w = 0x084080 | (rnd(2) << 16) | (in << 15) | ea | sp | pp; break;	// X/Y:pp and X/Y:ea
				case 1: w = 0x074000 | (in << 15) | ea | sp | pp; break;					// X:qq and X/Y:ea
				case 2: w = 0x070080 | (in << 15) | ea | sp | pp; break;					// Y:qq and X/Y:ea
				case 3:																		// X/Y:pp and P:ea
					if (!in)
						return {0x084040 | (rnd(2) << 16) | (6 << 11) | pp, 0x3000 + rnd(0x800)};
					w = 0x084040 | (rnd(2) << 16) | 0x8000 | ea | pp;
					break;
				default:																	// X/Y:qq and P:ea
					if (!in)
						return {0x008000 | (6 << 11) | sp | pp, 0x3000 + rnd(0x800)};
					w = 0x00C000 | ea | sp | pp;
					break;
				}
				if (abs)
					return {w, rnd(2) ? rnd(MemSize) : rnd(0x1000000)};
				return {w};
			}
			if (rnd(6) == 0)	// NORM, CLB, MERGE, or a bit field from the extension word
			{
				// fields at the edges of the 56 bits now and then
				const uint32_t width = rnd(4) == 0 ? 54 + rnd(4) : rnd(4) == 0 ? 0 : 1 + rnd(32);
				const uint32_t offset = rnd(4) == 0 ? 50 + rnd(14) : rnd(40);
				const uint32_t field = (width << 12) | offset;
				if (rnd(3) == 0)	// the field from a register
				{
					const uint32_t sss = (2 + rnd(6)) << 1;
					switch (rnd(3))
					{
					case 0: return {0x0C1A00 | (rnd(2) << 4) | sss | rnd(2)};				// extract S1,S2,D
					case 1: return {0x0C1A80 | (rnd(2) << 4) | sss | rnd(2)};				// extractu S1,S2,D
					default: return {0x0C1B00 | ((2 + rnd(6)) << 4) | sss | rnd(2)};		// insert S1,S2,D
					}
				}
				switch (rnd(6))
				{
				case 0:
					if (rnd(2))
						return {0x0C1E20 | ((2 + rnd(6)) << 1) | rnd(2)};		// normf S,D
					return {0x01D815 | (rnd(8) << 8) | (rnd(2) << 3)};	// norm Rn,D
				case 1: return {0x0C1E00 | rnd(4)};								// clb S,D
				case 2: return {0x0C1B80 | ((2 + rnd(6)) << 1) | rnd(2)};		// merge S,D
				case 3: return {0x0C1800 | (rnd(2) << 4) | rnd(2), field};		// extract #co,S,D
				case 4: return {0x0C1880 | (rnd(2) << 4) | rnd(2), field};		// extractu #co,S,D
				default: return {0x0C1900 | ((2 + rnd(6)) << 4) | rnd(2), field};	// insert #co,S,D
				}
			}
			if (rnd(3) == 0)	// ASL or ASR #n,S,D
				return {0x0C1C00 | (rnd(2) << 8) | (rnd(2) << 7) | (rnd(64) << 1) | rnd(2)};
			if (rnd(2))
				return {0x014080 | (rnd(0x40) << 8) | op};	// #xx
			return {0x0140C0 | op, rnd(0x1000000)};		// #xxxx
		}

		// An address for an address register: X or Y memory, a peripheral
		// register ($FFFF80 up), or now and then a word beyond memory
		// that is a peripheral register only in the sixteen-bit mode.
		uint32_t memoryOrPeripheral()
		{
			const uint32_t k = rnd(8);
			return k < 4 ? 0xFFFF80 + rnd(0x80) : k < 7 ? rnd(MemSize) : 0xFF80 + rnd(0x80);
		}

		// Rk = address: move #>address,Rk.
		std::vector<uint32_t> pointAt(uint32_t k, uint32_t address) { return {0x60F400 | (k << 16), address}; }

		// An access through Rk in one of its modes, which the DSP routes to
		// memory or to a peripheral register by the address: X or Y moves
		// (with an ALU part now and then), MOVEC, bit operations, MOVEP
		// between a peripheral register and X:(Rk) or Y:(Rk); and L moves,
		// which reach memory only.
		std::vector<uint32_t> throughRegister(uint32_t k, bool withAlu)
		{
			static constexpr uint32_t mmms[] = {0, 1, 2, 3, 4, 5, 7};
			static constexpr uint32_t regs[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 24, 27};
			for (;;)
			{
				const uint32_t ea = (mmms[rnd(7)] << 11) | (k << 8);
				const uint32_t s = rnd(2);
				switch (rnd(7))
				{
				case 6:
				{
					uint32_t w = 0x404000 | (rnd(2) << 19) | (rnd(4) << 16) | (rnd(2) << 15) | ea;	// L:(Rk) and a pair
					if (withAlu && rnd(2))
						w |= rnd(0x100);
					if (!plain(w))
						continue;
					return {w};
				}
				case 0: case 1:
				{
					const uint32_t reg = regs[rnd(14)];
					uint32_t w = 0x404000 | ((reg >> 3) << 20) | (s << 19) | ((reg & 7) << 16) | (rnd(2) << 15) | ea;
					if (withAlu && rnd(2))
						w |= rnd(0x100);
					if (!plain(w))
						continue;
					return {w};
				}
				case 2:
				{
					// EP, VBA, SZ or a modifier from it; any of them, LA and LC too, into it
					static constexpr uint32_t in[] = {10, 16, 24, 0, 1, 2, 3, 4, 5, 6, 7};
					static constexpr uint32_t out[] = {10, 16, 24, 0, 1, 2, 3, 30, 31};
					const bool load = rnd(2);
					return {0x054020 | (uint32_t(load) << 15) | ea | (s << 6) | (load ? in[rnd(11)] : out[rnd(9)])};
				}
				case 3:
				{
					static constexpr uint32_t kinds[4] = {0x0B4020, 0x0A4000, 0x0A4020, 0x0B4000};	// btst bclr bset bchg
					return {kinds[rnd(4)] | ea | (s << 6) | (rnd(4) == 0 ? rnd(32) : rnd(24))};
				}
				default:
				{
					const uint32_t in = rnd(2) << 15;	// into the peripheral register
					const uint32_t sp = s << 6, pp = rnd(0x40);
					switch (rnd(3))
					{
					case 0: return {0x084080 | (rnd(2) << 16) | in | ea | sp | pp};	// X/Y:pp and X/Y:(Rk)
					case 1: return {0x074000 | in | ea | sp | pp};					// X:qq and X/Y:(Rk)
					default: return {0x070080 | in | ea | sp | pp};					// Y:qq and X/Y:(Rk)
					}
				}
				}
			}
		}

		// A transfer the peripherals see: MOVEP between a register and
		// X:pp, Y:pp, X:qq or Y:qq, or an access through Rk.
		std::vector<uint32_t> peripheralTransfer(uint32_t k, bool withAlu)
		{
			static constexpr uint32_t regs[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 19, 24, 30};
			const uint32_t w = (rnd(2) << 15) | (regs[rnd(14)] << 8);
			switch (rnd(4))
			{
			case 0: return {0x084000 | (rnd(2) << 16) | w | rnd(0x40)};	// movep S,X/Y:pp or X/Y:pp,D
			case 1: return {0x044080 | w | (rnd(2) << 6) | rnd(0x20)};	// movep S,X:qq or X:qq,D
			default: return throughRegister(k, withAlu);
			}
		}

		// MOVECs that push an entry by writing SSH (from a register or
		// #xx), may write and read its SSL and read SP, and pop it again by
		// reading SSH or by writing SP back as it was.
		std::vector<uint32_t> stackMoves()
		{
			static constexpr uint32_t regs[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 19, 24, 30};
			auto reg = [&] { return regs[rnd(14)]; };
			std::vector<uint32_t> w;
			const bool bySp = rnd(3) == 0;
			const uint32_t keep = 25 + rnd(7);	// N1 to N7 keep SP
			if (bySp)
				w.push_back(0x0440BB | (keep << 8));	// movec sp,Nk
			w.push_back(rnd(3) ? 0x04C0BC | (reg() << 8) : 0x0500BC | (rnd(0x100) << 8));	// movec S,ssh / #xx,ssh
			if (rnd(2))
				w.push_back(0x04C0BD | (reg() << 8));	// movec S,ssl
			if (rnd(2))
				w.push_back(0x0440BD | (reg() << 8));	// movec ssl,D
			if (rnd(3) == 0)
				w.push_back(0x0440BB | (reg() << 8));	// movec sp,D
			w.push_back(bySp ? 0x04C0BB | (keep << 8) : 0x0440BC | (reg() << 8));	// movec Nk,sp / ssh,D
			return w;
		}

		struct Unit
		{
			std::vector<uint32_t> words;
			enum Kind { Plain, Branch, BitBranch, Do, Rep, Call } kind = Plain;
			uint32_t target = 0;	// unit index a branch goes to, the last unit of a loop body, or a subroutine
			bool relative = false;	// DOR: the loop end relative to the DOR
			bool inLoop = false;	// part of a loop body: no branch goes there
		};

		// A hardware loop: DO or DOR with an immediate count of 1 to 4, a
		// count of 0 to 4 in Nn (0 skips the body), or forever (left by a
		// pair of BRKcc of opposite conditions at its start, so a branch
		// into the body cannot keep it going); in the body
		// plain instructions, now and then a nested loop, an ENDDO or a
		// BRKcc.
		template <typename Instr>
		void addLoop(std::vector<Unit>& units, const Instr& instruction, uint32_t depth, bool zeroCounts)
		{
			Unit u;
			u.kind = Unit::Do;
			const uint32_t form = rnd(8);
			u.relative = form & 1;
			switch (form)
			{
			case 6: case 7:
			{
				// DO/DOR X:(Rk) or Y:(Rk), the count stored there through Nn
				// just before, in memory or a peripheral register; no branch
				// goes past the storing
				const uint32_t k = rnd(8), n = rnd(8), s = rnd(2);
				units.push_back({pointAt(k, memoryOrPeripheral())});
				units.push_back({{0x200000 | ((24 + n) << 16) | ((zeroCounts ? rnd(5) : 1 + rnd(4)) << 8)}});	// move #c,Nn
				units.push_back({{0x704000 | (s << 19) | (n << 16) | (4 << 11) | (k << 8)}});	// move Nn,X:(Rk) or Y:(Rk)
				units.back().inLoop = true;
				u.words = {0x064000 | (u.relative << 4) | (rnd(5) << 11) | (k << 8) | (s << 6), 0};	// DO/DOR X/Y:(Rk)[+-]
				u.inLoop = true;
				break;
			}
			case 0: case 1: u.words = {0x060080 | (u.relative << 4) | ((1 + rnd(4)) << 8), 0}; break;	// DO/DOR #n
			case 2: case 3:
			{
				const uint32_t n = rnd(8);
				units.push_back({{0x200000 | ((24 + n) << 16) | ((zeroCounts ? rnd(5) : 1 + rnd(4)) << 8)}});	// move #c,Nn
				u.words = {0x06C000 | (u.relative << 4) | ((24 + n) << 8), 0};		// DO/DOR Nn
				u.inLoop = true;	// no branch goes past the setting (Nn may hold a peripheral register's word)
				break;
			}
			default: u.words = {u.relative ? 0x000202u : 0x000203u, 0}; break;		// DO/DOR FOREVER
			}
			const size_t at = units.size();
			units.push_back(u);
			if (form == 4 || form == 5)
			{
				const uint32_t cc = rnd(16);
				units.push_back({{0x000210u | cc}});
				units.push_back({{0x000210u | (cc ^ 8)}});
			}
			const uint32_t body = 1 + rnd(4);
			const uint32_t exitAt = rnd(6) == 0 ? rnd(body) : body;
			for (uint32_t i = 0; i < body; ++i)
			{
				if (i == exitAt)
					units.push_back({{rnd(2) ? 0x00008Cu : 0x000210u | rnd(16)}});	// ENDDO or BRKcc
				if (depth == 0 && rnd(5) == 0)
					addLoop(units, instruction, depth + 1, zeroCounts);
				else
					units.push_back({instruction()});
			}
			units[at].target = uint32_t(units.size()) - 1;
			for (size_t i = at + 1; i < units.size(); ++i)
				units[i].inLoop = true;
		}

		// A program at base: plain instructions, forward branches, DO loops
		// with counts 1 to 4 and REPs with counts 1 to 5 (to 12, and REP #24
		// of DIV, with the data ALU mix), subroutine calls, then an endless
		// jump and the subroutines. Returns the address of that last jump.
		uint32_t make(Twins& t, uint32_t base, uint32_t count, bool dataAlu = false, bool conditionCodes = false)
		{
			auto instruction = [&] {
				if (conditionCodes && rnd(4) != 0)
					return conditionCodeInstruction();
				if (!dataAlu)
					return plainInstruction();
				const uint32_t k = rnd(8);
				return k < 5 ? parallelInstruction() : k < 6 ? immediateAlu() : plainInstruction();
			};
			std::vector<Unit> units;
			std::vector<std::vector<uint32_t>> subs;	// bodies, each ends with RTS
			while (units.size() < count)
			{
				const uint32_t kind = rnd(20);
				if (kind == 3)
				{
					Unit u;
					u.kind = Unit::Call;
					u.target = uint32_t(subs.size());
					u.words = {0, 0};
					units.push_back(u);
					std::vector<uint32_t> body;
					for (uint32_t i = 0, n = 1 + rnd(3); i < n; ++i)
					{
						const auto w = instruction();
						body.insert(body.end(), w.begin(), w.end());
					}
					body.push_back(0x00000C);	// RTS
					subs.push_back(body);
					continue;
				}
				if (kind == 0 && units.size() + 6 < count)
				{
					Unit u;
					u.kind = rnd(3) == 0 ? Unit::BitBranch : Unit::Branch;
					u.words = {0, 0};
					u.target = uint32_t(units.size()) + 1 + rnd(5);
					units.push_back(u);
				}
				else if (kind == 4 && dataAlu)
					units.push_back({stackMoves()});
				else if (kind == 1 && units.size() + 6 < count)
					addLoop(units, instruction, 0, !dataAlu);	// the data ALU mix may read a count of 0 as 65536
				else if (kind == 5)
				{
					// accesses through an address register that points at
					// memory or a peripheral register
					const uint32_t k = rnd(8);
					units.push_back({pointAt(k, memoryOrPeripheral())});
					for (uint32_t i = 0, n = 1 + rnd(3); i < n; ++i)
						units.push_back({throughRegister(k, dataAlu)});
				}
				else if (kind == 2)
				{
					// now and then of a transfer the peripherals see
					const bool peripheral = rnd(3) == 0;
					const uint32_t k = rnd(8);
					if (peripheral)
						units.push_back({pointAt(k, memoryOrPeripheral())});
					Unit u;
					u.kind = Unit::Rep;
					u.words = {0x0600A0 | ((1 + rnd(dataAlu ? 12 : 5)) << 8)};	// REP #n
					const uint32_t form = rnd(4);
					if (form)
					{
						// REP Nn, REP X:aa / Y:aa or REP X:(Rj) / Y:(Rj), the count
						// (0 to 5) set just before; no branch goes past the setting.
						const uint32_t n = rnd(8), aa = rnd(0x40), y = rnd(2), j = rnd(8);
						if (form == 3)
							units.push_back({pointAt(j, rnd(8) ? rnd(MemSize) : memoryOrPeripheral())});
						units.push_back({{0x200000 | ((24 + n) << 16) | (rnd(6) << 8)}});	// move #c,Nn
						if (form == 1)
							u.words = {0x06C020 | ((24 + n) << 8)};	// REP Nn
						else if (form == 3)
						{
							units.push_back({{0x704000 | (y << 19) | (n << 16) | (4 << 11) | (j << 8)}});	// move Nn,X:(Rj) or Y:(Rj)
							units.back().inLoop = true;
							u.words = {0x064020 | (rnd(5) << 11) | (j << 8) | (y << 6)};	// REP X:(Rj)[+-] or Y:(Rj)[+-]
						}
						else
						{
							units.push_back({{0x700000 | (y << 19) | (n << 16) | (aa << 8)}});	// move Nn,X:aa or Y:aa
							units.back().inLoop = true;
							u.words = {0x060020 | (aa << 8) | (y << 6)};	// REP X:aa or Y:aa
						}
						u.inLoop = true;
					}
					units.push_back(u);
					if (dataAlu && rnd(4) == 0)
					{
						u.words = {0x0618A0};	// REP #24
						units.back() = u;
						units.push_back({{0x018040 | (rnd(4) << 4) | (rnd(2) << 3)}});	// DIV S,D
					}
					else
					{
						units.push_back({peripheral ? peripheralTransfer(k, dataAlu) : instruction()});
						units.back().inLoop = units[units.size() - 2].inLoop;
					}
				}
				else
					units.push_back({instruction()});
			}
			// Addresses; branches are one word.
			std::vector<uint32_t> addr;
			uint32_t a = base;
			for (auto& u : units)
			{
				if (u.kind == Unit::Branch)
					u.words = {0};
				addr.push_back(a);
				a += uint32_t(u.words.size());
			}
			const uint32_t end = a;
			addr.push_back(end);
			// Branches into a loop body would reach BRKcc or the loop end
			// with another loop's LA, and may go back for good.
			for (auto& u : units)
				if (u.kind == Unit::Branch || u.kind == Unit::BitBranch)
					while (u.target < units.size() && units[u.target].inLoop)
						++u.target;
			for (size_t i = 0; i < units.size(); ++i)
			{
				auto& u = units[i];
				if (u.kind == Unit::Branch)
				{
					const uint32_t to = addr[std::min<size_t>(u.target, units.size())];
					switch (rnd(3))
					{
					case 0: u.words[0] = 0x0C0000 | to; break;									// JMP xxx
					case 1: u.words[0] = 0x0E0000 | (branchCondition() << 12) | to; break;		// Jcc xxx
					default:
					{
						const uint32_t d = (to - addr[i]) & 0x1FF;	// Bcc xxx
						u.words[0] = 0x050400 | (branchCondition() << 12) | ((d >> 5) << 6) | (d & 0x1F);
						break;
					}
					}
				}
				else if (u.kind == Unit::BitBranch)
				{
					// JCLR, JSET, BRCLR, BRSET on X:ea, Y:ea, X:aa, Y:aa, a register, X/Y:pp or X/Y:qq
					const uint32_t to = addr[std::min<size_t>(u.target, units.size())];
					const bool relative = rnd(2);
					const uint32_t set = rnd(2) << 5;
					const uint32_t bit = rnd(24) | (rnd(2) << 6);
					static constexpr uint32_t regs[] = {4, 5, 6, 7, 12, 13, 14, 15, 16, 24};
					switch (rnd(5))
					{
					case 3: u.words[0] = (relative ? 0x0CC000 : 0x0A8080) | (rnd(0x40) << 8) | set | bit; break;
					case 4: u.words[0] = (relative ? 0x048000 : 0x018080) | (rnd(0x40) << 8) | set | bit; break;
					case 0:
					{
						static constexpr uint32_t mmms[] = {0, 1, 2, 3, 4, 5, 7};
						u.words[0] = (relative ? 0x0C8000 : 0x0A4080) | (mmms[rnd(7)] << 11) | (rnd(8) << 8) | set | bit;
						break;
					}
					case 1: u.words[0] = (relative ? 0x0C8080 : 0x0A0080) | (rnd(0x40) << 8) | set | bit; break;
					default: u.words[0] = (relative ? 0x0CC080 : 0x0AC000) | (regs[rnd(10)] << 8) | set | (bit & 0x1F); break;
					}
					u.words[1] = relative ? (to - addr[i]) & 0xFFFFFF : to;
				}
				else if (u.kind == Unit::Do)
					u.words[1] = u.relative ? (addr[u.target + 1] - 1 - addr[i]) & 0xFFFFFF : addr[u.target + 1] - 1;
				for (size_t w = 0; w < u.words.size(); ++w)
					t.setP(addr[i] + uint32_t(w), u.words[w]);
			}
			t.setP(end, 0x0C0000 | end);	// JMP to itself
			std::vector<uint32_t> subAddr;
			a = end + 1;
			for (const auto& body : subs)
			{
				subAddr.push_back(a);
				for (uint32_t w : body)
					t.setP(a++, w);
			}
			for (size_t i = 0; i < units.size(); ++i)
			{
				const auto& u = units[i];
				if (u.kind != Unit::Call)
					continue;
				const uint32_t to = subAddr[u.target];
				switch (rnd(3))
				{
				case 0: t.setP(addr[i], 0x0D0000 | to); t.setP(addr[i] + 1, 0); break;	// JSR xxx, NOP
				case 1: t.setP(addr[i], 0x0BF080); t.setP(addr[i] + 1, to); break;		// JSR ea
				default: t.setP(addr[i], 0x0D1080); t.setP(addr[i] + 1, (to - addr[i]) & 0xFFFFFF); break;	// BSR xxxx
				}
			}
			return end;
		}

		DspRegs registers(const DspRegs& start)
		{
			DspRegs r = start;
			auto r48 = [&] { return (uint64_t(rnd(0x1000000)) << 24) | rnd(0x1000000); };
			r.x = r48();
			r.y = r48();
			r.a = int64_t((uint64_t(rnd(0x1000000)) << 40) | (uint64_t(rnd(0x1000000)) << 16)) >> 8 << 8;
			r.b = int64_t((uint64_t(rnd(0x1000000)) << 40) | (uint64_t(rnd(0x1000000)) << 16)) >> 8 << 8;
			if (rnd(2))
				r.a >>= 8 * rnd(4);	// small values too, whose flags differ
			r.a &= ~int64_t(0xFF);
			for (int i = 0; i < 8; ++i)
			{
				r.r[i] = 0x800 + rnd(0x2000);
				r.n[i] = rnd(0x40);
			}
			r.sr = (r.sr & ~0xFFu) | rnd(0x100);
			return r;
		}

		// Registers at the edges: accumulators at the largest values and
		// beyond 48 bits, factors of -1, scaling and rounding modes, the
		// sixteen-bit mode, modulo and other address modes, and address
		// registers pointing at the peripherals now and then.
		void edges(Twins& t)
		{
			DspRegs r = t.compiled.dsp.regs();
			static constexpr uint64_t accs[] = {0, 0x7FFFFFFFFFFFFF00ull, 0x8000000000000000ull, 0x007FFFFF00000000ull,
												0x0080000000000000ull, 0xFF80000000000000ull, 0xFFFFFFFFFFFFFF00ull,
												0x00FFFFFFFFFFFF00ull, 0x0000000080000000ull, 0x0000000180000000ull};
			if (rnd(2))
				r.a = int64_t(accs[rnd(10)]);
			if (rnd(2))
				r.b = int64_t(accs[rnd(10)]);
			if (rnd(3) == 0)
				r.x = 0x800000800000ull;
			if (rnd(3) == 0)
				r.y = (uint64_t(rnd(2) ? 0x800000 : 0x7FFFFF) << 24) | 0x800000;
			if (rnd(3) == 0)
				r.sr |= (1u + rnd(3)) << SR_S0;
			if (rnd(4) == 0)
				r.sr |= 1u << SR_RM;
			if (rnd(8) == 0)
				r.sr |= 1u << SR_SC;
			if (rnd(6) == 0)
				r.r[rnd(8)] = 0xFFFFC0 + rnd(0x40);
			t.setRegs(r);
			static constexpr uint32_t ms[] = {0xFFFFFF, 0x0F, 0x3F, 0x02, 0x1F, 0x7F, 0x8000 | 0x0F, 0x0, 0x100F};
			for (uint32_t i = 0, n = rnd(6); i < n; ++i)
			{
				const uint32_t reg = rnd(8), m = ms[rnd(9)];
				t.interpreted.dsp.set_m(reg, m);
				t.compiled.dsp.set_m(reg, m);
			}
		}

		// Runs of rotations among the readers of condition codes (with
		// make's conditionCodes), branches mostly on CS and CC.
		void rotations() { m_rotations = true; }
		// Changes of the scaling mode by ANDI and ORI on MR among them.
		void scalingChanges() { m_scalingChanges = true; }
		// Changes of the interrupt mask by ANDI and ORI on MR among them
		// (in their place).
		void maskChanges() { m_maskChanges = true; }

		// A branch's condition: CS or CC for the most part among rotations.
		uint32_t branchCondition() { return m_rotations && rnd(3) ? carryCondition() : rnd(16); }
		uint32_t carryCondition() { return rnd(2) ? 0 : 8; }

		Opcodes m_opcodes;
		std::mt19937 m_rng;
		bool m_multiplies = false;	// half the parallel instructions multiply
		bool m_rotations = false;
		bool m_scalingChanges = false;
		bool m_maskChanges = false;
	};

	// How many seeds a random test runs: its own number, or DSP_JIT_SEEDS
	// for a longer sweep by hand.
	uint32_t seeds(uint32_t n)
	{
		const char* env = std::getenv("DSP_JIT_SEEDS");
		return env && std::atoi(env) > 0 ? uint32_t(std::atoi(env)) : n;
	}

	// Whether a line of the log is the compiler's report of a block whose
	// host code could not be written (the block then runs through the
	// interpreter).
	bool generationFailure(const std::string& line)
	{
		return line.find("code generation failed") != std::string::npos || line.rfind("handleError@", 0) == 0;
	}

	// Those reports, one per line; anything else logged goes on to the
	// usual log.
	struct GenerationFailures
	{
		GenerationFailures()
		{
			setLogFunction([this](const std::string& line) {
				if (generationFailure(line))
					lines += line + "\n";
				else
					std::fputs((line + "\n").c_str(), stderr);
			});
		}
		~GenerationFailures() { setLogFunction({}); }
		std::string lines;
	};

	// Swallows the log but for those reports, which fail the test, and
	// counts the lines of blocks written again with every instruction
	// through the interpreter (their generators could not write them).
	struct QuietLog
	{
		QuietLog()
		{
			setLogFunction([this](const std::string& line) {
				if (generationFailure(line))
					failures += line + "\n";
				if (line.find("is written again, all interpreted") == std::string::npos)
					return;
				++rewritten;
				if (line.find("no temporary register left") != std::string::npos ||
					line.find("no pool temporary left") != std::string::npos)
					wantingTemporaries += line + "\n";
			});
		}
		~QuietLog()
		{
			setLogFunction({});
			EXPECT_EQ(failures, "") << "blocks whose host code could not be written";
		}
		std::string failures;
		uint64_t rewritten = 0;
		// (the lines of those whose generators ran out of temporaries)
		std::string wantingTemporaries;
	};
}

TEST(DspCompiler, AssembledProgramsMatchTheInterpreter)
{
	// (every block of them is written as host code: long ones too, whose
	// cold paths lie far from their straight line)
	for (const char* name : {"alu", "moves", "flow", "mirror", "pool"})
	{
		GenerationFailures failures;
		Twins t;
		ASSERT_TRUE(t.interpreted.load(name)) << name;
		ASSERT_TRUE(t.compiled.load(name)) << name;
		t.compiled.dsp.regs() = t.interpreted.dsp.regs();
		const uint32_t done = t.compiled.symbol("done");
		EXPECT_EQ(t.run(100000, done), "") << name;
		EXPECT_EQ(t.compiled.dsp.regs().pc, done) << name;
		EXPECT_GT(t.compiler.stats().blocksCompiled, 0u);
		EXPECT_EQ(failures.lines, "") << name;
	}
}

TEST(DspCompiler, TheLongestBlocksAreWrittenWholeAndMatchTheInterpreter)
{
	// Blocks of as many instructions as a block takes, each storing
	// through an address register (tested against the memory's end on a
	// path out of line) and watching for a loop's end: their paths out of
	// line lie far from the straight line, and the whole block is written
	// as host code all the same. One block is the body of a loop, whose
	// end, reached at its last instruction, takes such a path each pass.
	struct Case
	{
		const char* name;
		std::vector<uint32_t> pattern;
		bool loop;
	};
	const Case cases[] = {
		{"add and store", {0x545840, 0x055939}, false},		// add x0,a a1,x:(r0)+; movec sr,x:(r1)+
		{"negate and store", {0x55583E, 0x545859}, false},		// neg b b1,x:(r0)+; tfr y0,b a1,x:(r0)+
		{"multiply and store", {0xF098D2, 0x505800}, false},	// mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0; move a0,x:(r0)+
		{"add and store, three passes", {0x545840, 0x055939}, true},
	};
	const uint32_t longest = JitConfig{}.maxInstructionsPerBlock;
	for (const Case& c : cases)
	{
		GenerationFailures failures;
		Twins t;
		// (a loop: DO #3 up to the body's last instruction, the body and the
		// jump after it a block)
		std::vector<uint32_t> words;
		if (c.loop)
			words = {0x060380, 0x100 + 2 + longest - 2};
		const size_t body = words.size();
		while (words.size() - body + 1 < longest)
			words.push_back(c.pattern[(words.size() - body) % c.pattern.size()]);
		const uint32_t park = t.programThenPark(words);
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.r[0] = 0x200;
		r.r[1] = 0x600;
		r.r[4] = 0x200;
		r.x = 0x123456654321ull;
		r.y = 0x0ABCDE7EDCBAull;
		t.setRegs(r);
		EXPECT_EQ(t.run(10, park), "") << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.name;
		// (the loop's last pass leaves the block at the jump, which the run stops at)
		EXPECT_EQ(t.compiled.dsp.regs().instructions, c.loop ? 1 + 3 * (longest - 1) : longest) << c.name;
		const JitStats& s = t.compiler.stats();
		EXPECT_EQ(s.blocksCompiled, c.loop ? 2u : 1u) << c.name;
		EXPECT_EQ(s.nativeInstructions, s.instructionsCompiled) << c.name;
		EXPECT_EQ(s.interpretedInstructions, 0u) << c.name;
		EXPECT_EQ(failures.lines, "") << c.name;
	}
}

TEST(DspCompiler, SelfCheckOfASyntheticFirmwareRunBlockByBlock)
{
	// selfcheck.asm for a few million instructions, each block run as
	// generated code and the same instructions on the interpreter, the
	// registers compared after every block and everything every 256
	// blocks; a fast and a long interrupt raised in both at the same
	// instruction now and then.
	QuietLog quiet;
	Twins t;
	ASSERT_TRUE(t.loadUnmasked("selfcheck"));
	auto sameRegisters = [](const DspRegs& x, const DspRegs& y) {
		bool same = x.x == y.x && x.y == y.y && x.a == y.a && x.b == y.b && x.sr == y.sr && x.pc == y.pc && x.la == y.la &&
					x.lc == y.lc && x.sp == y.sp && x.sc == y.sc && x.omr == y.omr && x.cycles == y.cycles;
		for (int i = 0; i < 8; ++i)
			same = same && x.r[i] == y.r[i] && x.n[i] == y.n[i] && x.m[i] == y.m[i];
		for (int i = 0; i < 16; ++i)
			same = same && x.ss[i] == y.ss[i];
		return same;
	};
	constexpr uint64_t Instructions = 3000000;
	uint64_t blocks = 0, interrupts = 0, nextInterrupt = 5000;
	std::string d;
	while (t.compiled.dsp.regs().instructions < Instructions && d.empty())
	{
		const uint64_t target = t.step();
		++blocks;
		if (!sameRegisters(t.interpreted.dsp.regs(), t.compiled.dsp.regs()) || (blocks & 255) == 0)
			d = differences(t.interpreted, t.compiled);
		if (target >= nextInterrupt)
		{
			t.interrupt(interrupts & 1 ? 0x22 : 0x20);
			++interrupts;
			nextInterrupt = target + 3000 + (blocks % 7) * 211;
		}
	}
	EXPECT_EQ(d, "") << "after block " << blocks << ", pc " << std::hex << t.compiled.dsp.regs().pc;
	EXPECT_EQ(differences(t.interpreted, t.compiled), "");
	EXPECT_GE(t.compiled.dsp.regs().instructions, Instructions);
	EXPECT_GT(interrupts, 500u);
	EXPECT_NE(t.compiled.y(0x400), 0u) << "the long interrupt ran";
	// nearly all of it ran as generated code
	EXPECT_LT(t.compiler.stats().interpretedInstructions * 100, Instructions);
}

TEST(DspCompiler, LoopsGoingRoundInsideTheirBlocksMatchTheInterpreter)
{
	// loops.asm block by block, everything compared after each block, with
	// a fast interrupt raised in both at the same instruction now and then:
	// hardware loops and a block jumping back to itself go round without
	// leaving their blocks, a loop's first instruction reads the flags its
	// end left, and one such block is reached inside a hardware loop after
	// it was written outside any.
	QuietLog quiet;
	Twins t;
	ASSERT_TRUE(t.loadUnmasked("loops"));
	for (Machine* m : {&t.interpreted, &t.compiled})
		for (uint32_t i = 0; i < 0x100; ++i)
		{
			// positive factors: B's sums overflow in the end
			m->mem.set(MemArea_X, 0x200 + i, (i * 0x35E1B) & 0x7FFFFF);
			m->mem.set(MemArea_Y, 0x300 + i, (i * 0x7A3C5) & 0x7FFFFF);
		}
	const auto r = t.runInterrupted(3000, 500, 300, 7, 37);
	EXPECT_EQ(r.differences, "") << "after block " << r.blocks << ", pc " << std::hex << t.compiled.dsp.regs().pc;
	EXPECT_GT(r.interrupts, 20u);
	// the multiply-accumulates overflowed (a sticky L)
	EXPECT_NE(t.compiled.dsp.regs().sr & (1u << SR_L), 0u);
	// most of it ran as generated code
	EXPECT_LT(t.compiler.stats().interpretedInstructions * 10, t.compiled.dsp.regs().instructions);
}

TEST(DspCompiler, OneWordOfXOrYWrittenAloneMatchesTheInterpreter)
{
	// halves.asm block by block, everything compared after each block, with
	// a fast interrupt that reads X1 and writes Y1 raised in both at the
	// same instruction now and then: X0 and Y0 loaded in loops that go
	// round inside their blocks while X and Y are read whole, by their high
	// words, stored, and their high words written.
	QuietLog quiet;
	Twins t;
	ASSERT_TRUE(t.loadUnmasked("halves"));
	for (Machine* m : {&t.interpreted, &t.compiled})
		for (uint32_t i = 0; i < 0x100; ++i)
		{
			m->mem.set(MemArea_X, 0x200 + i, (i * 0x9E3779) & 0xFFFFFF);
			m->mem.set(MemArea_Y, 0x300 + i, (i * 0x7F4A7C) & 0xFFFFFF);
			m->mem.set(MemArea_X, 0x400 + i, (i * 0x3C6EF3) & 0xFFFFFF);
			m->mem.set(MemArea_Y, 0x400 + i, (i * 0x2545F5) & 0xFFFFFF);
		}
	const auto r = t.runInterrupted(4000, 400, 200, 11, 29);
	EXPECT_EQ(r.differences, "") << "after block " << r.blocks << ", pc " << std::hex << t.compiled.dsp.regs().pc;
	EXPECT_GT(r.interrupts, 20u);
	// it went round main more than once
	EXPECT_GT(t.compiled.dsp.regs().instructions, 20000u);
	// most of it ran as generated code
	EXPECT_LT(t.compiler.stats().interpretedInstructions * 10, t.compiled.dsp.regs().instructions);
}

TEST(DspCompiler, RandomProgramsMatchTheInterpreter)
{
	QuietLog quiet;
	uint64_t native = 0;
	for (uint32_t seed = 1; seed <= seeds(60); ++seed)
	{
		Twins t;
		ProgramMaker maker(seed);
		const uint32_t end = maker.make(t, 0x100, 80);
		DspRegs r = maker.registers(t.interpreted.dsp.regs());
		r.pc = 0x100;
		t.setRegs(r);
		const std::string d = t.run(4000, end);
		ASSERT_EQ(d, "") << "seed " << seed;
		EXPECT_EQ(t.compiled.dsp.regs().pc, end) << "seed " << seed;
		native += t.compiler.stats().nativeInstructions;
	}
	// some of it ran as generated code, not only through the interpreter
	EXPECT_GT(native, 100u);
}

TEST(DspCompiler, RandomDataAluProgramsMatchTheInterpreter)
{
	// Multiplies, additions, logic and shifts with their parallel moves, at
	// the edges of overflow, limiting, scaling and modulo buffers.
	QuietLog quiet;
	uint64_t native = 0, instructions = 0, optimized = 0;
	for (uint32_t seed = 1; seed <= seeds(150); ++seed)
	{
		Twins t;
		ProgramMaker maker(1000 + seed);
		const uint32_t end = maker.make(t, 0x100, 80, true);
		DspRegs r = maker.registers(t.interpreted.dsp.regs());
		r.pc = 0x100;
		t.setRegs(r);
		maker.edges(t);
		const std::string d = t.run(4000, end);
		ASSERT_EQ(d, "") << "seed " << 1000 + seed;
		EXPECT_EQ(t.compiled.dsp.regs().pc, end) << "seed " << 1000 + seed;
		native += t.compiler.stats().nativeInstructions;
		instructions += t.compiler.stats().instructionsCompiled;
		optimized += t.compiler.stats().optimizerChanges;
	}
	// most of it ran as generated code, which the optimizer (AArch64
	// only) rewrote in places
	EXPECT_GT(native * 2, instructions);
#if defined(__aarch64__)
	EXPECT_GT(optimized, 0u);
#else
	EXPECT_EQ(optimized, 0u);
#endif
}

TEST(DspCompiler, ConditionCodesLeftUnmadeWhereOverwrittenMatchTheInterpreter)
{
	// Runs of multiplies and additions, each of whose condition codes the
	// next overwrites, among instructions that read them (MOVEC of SR,
	// Tcc, IFcc, ADC, ROL, conditional jumps and branches, BRKcc), change
	// some (ANDI/ORI on CCR) or the scaling mode they come out under
	// (ANDI/ORI on MR), in REPs and hardware loops, and at the ends of
	// blocks: SR as the interpreter leaves it at every block's end. A
	// block a generator cannot write would be counted and logged once; on
	// both hosts none is (a REP whose pass changes the registers the block
	// keeps in host registers, and multiplies beside two (Rn)+Nn updates,
	// among them).
	QuietLog quiet;
	uint64_t native = 0, instructions = 0, rewritten = 0;
	for (uint32_t seed = 1; seed <= seeds(150); ++seed)
	{
		Twins t;
		ProgramMaker maker(5000 + seed);
		maker.scalingChanges();
		const uint32_t end = maker.make(t, 0x100, 80, true, true);
		DspRegs r = maker.registers(t.interpreted.dsp.regs());
		r.pc = 0x100;
		t.setRegs(r);
		maker.edges(t);
		const std::string d = t.run(4000, end);
		ASSERT_EQ(d, "") << "seed " << 5000 + seed;
		EXPECT_EQ(t.compiled.dsp.regs().pc, end) << "seed " << 5000 + seed;
		native += t.compiler.stats().nativeInstructions;
		instructions += t.compiler.stats().instructionsCompiled;
		rewritten += t.compiler.stats().blocksRewritten;
	}
	EXPECT_GT(native * 2, instructions);
	EXPECT_EQ(rewritten, 0u);
	EXPECT_EQ(rewritten, quiet.rewritten);
}

TEST(DspCompiler, RunsOfRotationsWithTheCarryReadBetweenMatchTheInterpreter)
{
	// Runs of ROL and ROR, each taking the carry the one before left (still
	// pending then), among what reads it: ADC and SBC, MOVEC of SR, Tcc,
	// IFcc and conditional jumps and branches on CS and CC, the ends of
	// REPs and hardware loops and of blocks, and what sets the other
	// condition codes (multiplies, additions, logic and shifts).
	QuietLog quiet;
	uint64_t native = 0, instructions = 0;
	for (uint32_t seed = 1; seed <= seeds(150); ++seed)
	{
		Twins t;
		ProgramMaker maker(9000 + seed);
		maker.rotations();
		const uint32_t end = maker.make(t, 0x100, 80, true, true);
		DspRegs r = maker.registers(t.interpreted.dsp.regs());
		r.pc = 0x100;
		t.setRegs(r);
		maker.edges(t);
		const std::string d = t.run(4000, end);
		ASSERT_EQ(d, "") << "seed " << 9000 + seed;
		EXPECT_EQ(t.compiled.dsp.regs().pc, end) << "seed " << 9000 + seed;
		native += t.compiler.stats().nativeInstructions;
		instructions += t.compiler.stats().instructionsCompiled;
	}
	EXPECT_GT(native * 2, instructions);
}

TEST(DspCompiler, HardwareLoopsStartEndAndBreakInGeneratedCode)
{
	// INC and DEC count in the low word of the accumulators (a unit is
	// 0x100 in the register file's layout).
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;	// at $100; each ends with JMP to itself at stop
		uint32_t stop;
		int64_t a, b;	// after, from a = 3, b = 0
	};
	const Case cases[] = {
		{"forever left by BRKEQ", {0x000203, 0x103, 0x00000A, 0x00021A, 0x0C0104}, 0x104, 0, 0},
		{"nested", {0x060380, 0x105, 0x060280, 0x104, 0x000009, 0x000008, 0x0C0106}, 0x106, 6, 6},
		{"nested, one end", {0x060280, 0x104, 0x060380, 0x104, 0x000009, 0x0C0105}, 0x105, 3, 6},
		{"ENDDO", {0x060580, 0x104, 0x000009, 0x00008C, 0x000008, 0x0C0105}, 0x105, 4, 1},
		{"count 0 in N0 skips", {0x380000, 0x06D800, 0x103, 0x000009, 0x000008, 0x0C0105}, 0x105, 4, 0},
		{"count 2 in N0", {0x380200, 0x06D800, 0x103, 0x000009, 0x000008, 0x0C0105}, 0x105, 4, 2},
		{"DOR", {0x060290, 0x3, 0x000009, 0x000009, 0x0C0104}, 0x104, 3, 4},
		{"BRKcc not taken", {0x060380, 0x103, 0x000009, 0x00021A, 0x0C0104}, 0x104, 3, 3},
		{"count 5 from X:$10", {0x061000, 0x103, 0x000009, 0x000008, 0x0C0104}, 0x104, 8, 5},
		{"count 0 from Y:$11 skips", {0x061140, 0x103, 0x000009, 0x000008, 0x0C0104}, 0x104, 3, 0},
		{"DOR, count 2 from Y:$12", {0x061250, 0x3, 0x000009, 0x000008, 0x0C0104}, 0x104, 5, 2},
		// through R0 = $10, R1 = $11, R2 = $12
		{"count 5 from X:(R0)+", {0x065800, 0x103, 0x000009, 0x000008, 0x0C0104}, 0x104, 8, 5},
		{"count 0 from Y:(R1) skips", {0x066140, 0x103, 0x000009, 0x000008, 0x0C0104}, 0x104, 3, 0},
		{"DOR, count 2 from Y:(R2)-", {0x065250, 0x3, 0x000009, 0x000008, 0x0C0104}, 0x104, 5, 2},
	};
	for (const Case& c : cases)
	{
		Twins t;
		uint32_t at = 0x100;
		for (uint32_t w : c.words)
			t.setP(at++, w);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->mem.set(MemArea_X, 0x10, 5);
			m->mem.set(MemArea_Y, 0x11, 0);
			m->mem.set(MemArea_Y, 0x12, 2);
		}
		DspRegs r = t.interpreted.dsp.regs();
		r.pc = 0x100;
		r.a = 3 << 8;
		r.b = 0;
		r.la = 0x1234;
		r.lc = 0x77;
		for (uint32_t i = 0; i < 3; ++i)
			r.r[i] = 0x10 + i;
		t.setRegs(r);
		EXPECT_EQ(t.run(200, c.stop), "") << c.name;
		const DspRegs& o = t.compiled.dsp.regs();
		EXPECT_EQ(o.pc, c.stop) << c.name;
		EXPECT_EQ(o.a, c.a << 8) << c.name;
		EXPECT_EQ(o.b, c.b << 8) << c.name;
		// the loop state as before the DO
		EXPECT_EQ(o.sp, r.sp) << c.name;
		EXPECT_EQ(o.la, r.la) << c.name;
		EXPECT_EQ(o.lc, r.lc) << c.name;
		EXPECT_EQ(o.sr & ((1u << SR_LF) | (1u << SR_FV)), r.sr & ((1u << SR_LF) | (1u << SR_FV))) << c.name;
		{
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << c.name;
		}
	}
}

TEST(DspCompiler, BranchesEndingALoopBodyMatchTheInterpreter)
{
	// A jump or call as the last instruction of a DO loop's body (at LA):
	// the loop goes round or ends only where it lands at the address after
	// the body, as in the interpreter; elsewhere it leaves the loop running
	// (LF set, its entries on the stack). The same with the configuration's
	// switch for branches at a loop's end on.
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;	// at $100: DO #n,$103 / inc b / the branch at $103, then more
		uint32_t stop;					// ~0u: none reached, the run compared only
		bool conditional = false;		// the switch on: the compiler says it is a conditional branch
	};
	const Case cases[] = {
		{"JMP to after the body", {0x060380, 0x103, 0x000009, 0x0C0104, 0x0C0104}, 0x104},
		{"JMP back into the body", {0x060380, 0x103, 0x000009, 0x0C0102, 0x0C0104}, ~0u},
		{"JMP to the loop's start", {0x060380, 0x103, 0x000009, 0x0C0100, 0x0C0104}, ~0u},
		{"JNE to after the body, taken until A is 0", {0x060580, 0x103, 0x00000A, 0x0E2104, 0x0C0104}, 0x104, true},
		{"JEQ elsewhere, taken once A is 0", {0x060580, 0x103, 0x00000A, 0x0EA106, 0x0C0104, 0, 0x0C0106}, 0x106, true},
		{"JSR, RTS to after the body", {0x060380, 0x103, 0x000009, 0x0D0106, 0x0C0104, 0, 0x000008, 0x00000C}, 0x104},
		{"JSR to after the body", {0x060380, 0x103, 0x000009, 0x0D0104, 0x0C0104}, 0x104},
	};
	for (const bool atLoopEnd : {false, true})
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.name) + (atLoopEnd ? ", switch on" : ""));
			std::set<std::string> told;
			uint32_t tellings = 0;
			setLogFunction([&](const std::string& l) {
				if (l.rfind("getInfo@", 0) == 0)
				{
					told.insert(l);
					++tellings;
				}
			});
			JitConfig config = generatingAll();
			config.supportBranchAtLoopEnd = atLoopEnd;
			Twins t(MemSize, config);
			uint32_t at = 0x100;
			for (uint32_t w : c.words)
				t.setP(at++, w);
			DspRegs r = t.interpreted.dsp.regs();
			r.pc = 0x100;
			r.a = 3 << 8;
			r.la = 0x1234;
			r.lc = 0x77;
			t.setRegs(r);
			ASSERT_EQ(t.run(200, c.stop), "");
			if (c.stop != ~0u)
			{
				EXPECT_EQ(t.compiled.dsp.regs().pc, c.stop);
			}
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled);
			setLogFunction({});
			// (once for each compilation of the body's block)
			if (atLoopEnd && c.conditional)
			{
				EXPECT_EQ(told, (std::set<std::string>{"getInfo@327: Conditional branch at the end of a DO loop at 000103, supportBranchAtLoopEnd "
														"does not cover this - the loop will run a single iteration and leave LA/LC on the stack"}));
				EXPECT_LE(tellings, t.compiler.stats().blocksCompiled);
			}
			else
				EXPECT_EQ(tellings, 0u);
		}
}

TEST(DspCompiler, ALoopBodyInOneBlockGoesRoundWithoutLeavingIt)
{
	Twins t;
	t.program(0x100, {0x066480, 0x103, 0x000009, 0x000008, 0x0C0104});	// do #100,$103: inc b, inc a; jmp *
	t.compiler.run(1);	// the DO
	const uint64_t before = t.compiled.dsp.regs().instructions;
	t.compiler.run(1);	// the body, every pass
	EXPECT_EQ(t.compiled.dsp.regs().instructions - before, 200u);
	EXPECT_EQ(t.compiled.dsp.regs().pc, 0x104u);
	while (t.interpreted.dsp.regs().instructions < t.compiled.dsp.regs().instructions)
		t.interpreted.dsp.exec();
	EXPECT_EQ(differences(t.interpreted, t.compiled), "");
}

TEST(DspCompiler, ALoopGoingRoundInItsBlockLeavesItAtCountsThatAreMultiplesOfTheExitPeriod)
{
	// do #100 over a body of two instructions, generated, with the first
	// run on the interpreter (a bit-reversed step the configuration leaves
	// out) or ending in a branch never taken:
	// the body's block goes round in itself and, with a period, returns to
	// the run at each count that is a multiple of it; every return matches
	// the interpreter.
	struct Body
	{
		const char* name;
		uint32_t first, last;
	};
	static constexpr Body bodies[] = {
		{"generated", 0x000009, 0x000008},			// inc b, inc a
		{"interpreted first", 0x44D800, 0x000008},	// move x:(r0)+,x0, inc a
		{"branch not taken last", 0x000008, 0x0E8200},	// inc a, jcs $200
	};
	constexpr uint32_t Count = 100;
	for (const Body& body : bodies)
		for (const uint32_t period : {0u, 1u, 4u, 32u})
		{
			const std::string name = std::string(body.name) + ", period " + std::to_string(period);
			JitConfig config;
			config.loopExitPeriod = period;
			Twins t(MemSize, config);
			t.program(0x100, {0x060080 | (Count << 8), 0x103, body.first, body.last, 0x0C0104});	// do #Count,$103; jmp *
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				m->dsp.regs().r[0] = 0x43;
				m->dsp.regs().n[0] = 0x04;
				m->dsp.set_m(0, 0);
			}
			t.step();	// the DO
			uint32_t runs = 0;
			while (t.compiled.dsp.regs().pc != 0x104 && runs <= Count)
			{
				t.step();
				++runs;
				ASSERT_EQ(differences(t.interpreted, t.compiled), "") << name << ", run " << runs;
				if (t.compiled.dsp.regs().pc == 0x102)
				{
					ASSERT_NE(period, 0u) << name << ": left the block before the loop ended";
					EXPECT_EQ(t.compiled.dsp.regs().lc % period, 0u) << name << ", run " << runs;
				}
			}
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x104u) << name;
			// the counts after each pass but the last run Count-1 down to 1
			EXPECT_EQ(runs, (period ? (Count - 1) / period : 0) + 1) << name;
			EXPECT_EQ(t.compiled.dsp.regs().instructions, t.interpreted.dsp.regs().instructions) << name;
		}
}

TEST(DspCompiler, GeneratedInstructionsAtALoopEndLoop)
{
	Twins t;
	t.setP(0x100, 0x060380);	// do #3,$105
	t.setP(0x101, 0x000104);
	t.setP(0x102, 0x200009);	// tfr a,b
	t.setP(0x103, 0x381000);	// move #$10,n0
	t.setP(0x104, 0x310500);	// move #$05,r1 (the loop's last instruction)
	t.setP(0x105, 0x0C0105);	// jmp $105
	DspRegs r = t.interpreted.dsp.regs();
	r.pc = 0x100;
	r.a = int64_t(0x12345678) << 16;
	t.setRegs(r);
	EXPECT_EQ(t.run(40, 0x105), "");
	EXPECT_EQ(t.compiled.dsp.regs().pc, 0x105u);
	EXPECT_EQ(t.compiled.dsp.regs().lc, t.interpreted.dsp.regs().lc);
	EXPECT_EQ(t.compiled.dsp.regs().b, r.a);
	EXPECT_EQ(t.compiled.dsp.regs().r[1], 5u);
	EXPECT_GT(t.compiler.stats().nativeInstructions, 0u);
}

TEST(DspCompiler, AddressUpdatesInLinearAndModuloRegisters)
{
	Twins t;
	// r0 linear, r1 a modulo-16 buffer.
	t.program(0x100, {
		0x205800,	// move (r0)+
		0x204800,	// move (r0)+n0
		0x205900,	// move (r1)+
		0x205900,	// move (r1)+
		0x044019,	// lua (r0)-n0,n1
		0x045018,	// lua (r0)-,n0
		0x0C0106,	// jmp $106
	});
	DspRegs& r = t.compiled.dsp.regs();
	r.r[0] = 0x20;
	r.n[0] = 0xFFFFF0;	// -16
	r.r[1] = 0x1E;
	t.setRegs(r);
	t.interpreted.dsp.set_m(1, 0x0F);
	t.compiled.dsp.set_m(1, 0x0F);
	EXPECT_EQ(t.run(20, 0x106), "");
	EXPECT_EQ(t.compiled.dsp.regs().r[1], 0x10u);	// wrapped inside its buffer
	EXPECT_EQ(t.compiled.dsp.regs().r[0], 0x11u);
	EXPECT_GT(t.compiler.stats().nativeInstructions, 0u);
}

TEST(DspCompiler, StepsByOneThroughBuffersOfAPowerOfTwoMatchTheInterpreter)
{
	// (Rn)+, (Rn)-, -(Rn) and the parallel updates in buffers of 2 to 256
	// words, from every address at and around the buffers' ends (Rn beyond
	// the buffer included), beside a MAC reading both memories
	QuietLog quiet;
	for (const uint32_t m : {0xFFu, 0x7Fu, 0x01u, 0x0Fu})
		for (const uint32_t base : {0x100u, 0x200u, 0x1300u})
			for (const uint32_t at : {0u, 1u, m - 1, m, m + 1, 2 * m, 3 * m + 2})
			{
				Twins t;
				t.program(0x100, {
					0xF098D2,	// mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0
					0x205A00,	// move (r2)+
					0x4C5100,	// move x0,y:(r1)-
					0x44C000 | (7 << 11) | (3 << 8),	// move x:-(r3),x0
					0x205200,	// move (r2)-
					0xF098D2,	// mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0
					0x0C0106,	// jmp $106
				});
				DspRegs& r = t.compiled.dsp.regs();
				for (uint32_t n = 0; n < 8; ++n)
					r.r[n] = base + at + n % 2;
				t.setRegs(r);
				for (const uint32_t n : {0u, 1u, 2u, 3u, 4u})
				{
					t.interpreted.dsp.set_m(n, m);
					t.compiled.dsp.set_m(n, m);
				}
				EXPECT_EQ(t.run(20, 0x106), "") << "m " << m << " at " << base + at;
				EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << "m " << m;
			}
}

TEST(DspCompiler, AnAddressModeChangeRunsTheBlocksWrittenForTheNewMode)
{
	Twins t;
	t.program(0x100, {
		0x205900,	// move (r1)+    r1 linear when first compiled
		0x050FA1,	// movec #$0f,m1 (the interpreter runs it)
		0x205900,	// move (r1)+    now in a modulo-16 buffer
		0x205900,	// move (r1)+
		0x0C0100,	// jmp $100
	});
	DspRegs& r = t.compiled.dsp.regs();
	r.r[1] = 0x1D;
	t.setRegs(r);
	EXPECT_EQ(t.run(12), "");
	// the linear mode's blocks stay, the modulo mode has blocks of its own
	EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u);
	EXPECT_EQ(t.compiler.chainCount(), 2u);
	EXPECT_EQ(t.compiled.dsp.regs().m[1], 0x0Fu);
	EXPECT_GE(t.compiled.dsp.regs().r[1], 0x10u);	// stays inside its buffer
	EXPECT_LT(t.compiled.dsp.regs().r[1], 0x20u);
	EXPECT_GT(t.compiler.stats().nativeInstructions, 0u);
}

TEST(DspCompiler, DspStatesWithTheSameModeShareTheirBlocksAndOthersGetTheirOwn)
{
	// The kind of arithmetic of an address register, from M's low sixteen bits.
	const std::pair<uint32_t, AddressingMode> kinds[] = {
		{0x000001, AddressingMode::Modulo},	{0x007FFF, AddressingMode::Modulo},
		{0x008000, AddressingMode::MultiWrapModulo}, {0x00FFFE, AddressingMode::MultiWrapModulo},
		{0x000000, AddressingMode::Bitreverse}, {0xFF0000, AddressingMode::Bitreverse},
		{0x00FFFF, AddressingMode::Linear},	{0xFFFFFF, AddressingMode::Linear},
	};
	for (const auto& [m, kind] : kinds)
		EXPECT_EQ(calcAddressingMode(m), kind) << std::hex << m;

	// A loop stepping R0 and counting in A runs in one state and then in
	// another: states of the same mode run the first state's blocks (a
	// block written for one modulus tells another apart when it runs and
	// is written again), the others blocks of their own; either way as on
	// the interpreter.
	struct Case
	{
		const char* name;
		uint32_t m0Before, m0After;
		uint32_t srAfter;	// bits changed after (from 0x300)
		bool sameMode;
		bool rewritten;	// the block dropped and written again
	};
	const Case cases[] = {
		{"another modulus of the same kind", 0x00000F, 0x00003F, 0, true, true},
		{"linear written two ways", 0x00FFFF, 0xFFFFFF, 0, true, false},
		{"the condition codes", 0xFFFFFF, 0xFFFFFF, 0x0D, true, false},
		{"the interrupt mask", 0xFFFFFF, 0xFFFFFF, 3u << SR_I0, true, false},
		{"cache enabled", 0xFFFFFF, 0xFFFFFF, 1u << SR_CE, true, false},
		{"sixteen-bit compatibility", 0xFFFFFF, 0xFFFFFF, 1u << SR_SC, false, false},
		{"sixteen-bit arithmetic", 0xFFFFFF, 0xFFFFFF, 1u << SR_SA, false, false},
		{"scaling down", 0xFFFFFF, 0xFFFFFF, 1u << SR_S0, false, false},
		{"saturation", 0xFFFFFF, 0xFFFFFF, 1u << SR_SM, false, false},
		{"two's complement rounding", 0xFFFFFF, 0xFFFFFF, 1u << SR_RM, false, false},
		{"linear to bit-reversed", 0xFFFFFF, 0x000000, 0, false, false},
		{"modulo to multiple wrap-around", 0x000003, 0x008003, 0, false, false},
	};
	for (const Case& c : cases)
	{
		Twins t;
		t.program(0x100, {0x205800, 0x000008, 0x0C0100});	// move (r0)+ / inc a / jmp $100
		for (const uint32_t pass : {0u, 1u})
		{
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				DspRegs& r = m->dsp.regs();
				r.pc = 0x100;
				r.sr = 0x300 ^ (pass ? c.srAfter : 0);
				m->dsp.set_m(0, pass ? c.m0After : c.m0Before);
			}
			ASSERT_EQ(t.run(8), "") << c.name << (pass ? ", after" : ", before");
		}
		EXPECT_EQ(t.compiler.chainCount(), c.sameMode ? 1u : 2u) << c.name;
		if (c.rewritten)
		{
			EXPECT_GE(t.compiler.stats().blocksDiscarded, 1u) << c.name;
			EXPECT_GT(t.compiler.stats().blocksCompiled, 1u) << c.name;
		}
		else
		{
			EXPECT_EQ(t.compiler.stats().blocksCompiled, c.sameMode ? 1u : 2u) << c.name;
			EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u) << c.name;
		}
	}
}

TEST(DspCompiler, TheRunFunctionsOfThePresentModeArePublishedToTheDspAndRunWithItsRegisters)
{
	// No table before the first run; then the present mode's, whose entry
	// at a block's start runs the block given the register file alone; a
	// table of its own for another mode, the first one again on the way back.
	Twins t;
	EXPECT_EQ(t.compiler.currentChain(), nullptr);
	EXPECT_EQ(t.compiled.dsp.runFuncTable(), nullptr);
	t.setP(0x200, 0x0C0200);	// jmp $200
	t.program(0x100, {0x000008, 0x0C0200});	// inc a / jmp $200
	ASSERT_EQ(t.run(2, 0x200), "");
	DspRunFunc* const plain = t.compiled.dsp.runFuncTable();
	ASSERT_NE(plain, nullptr);
	// published with its length, so the run loop reaches every entry
	EXPECT_GT(t.compiled.dsp.runFuncCount(), 0x100u);
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->dsp.regs().pc = 0x100;
	plain[0x100](&t.compiled.dsp.regs(), 0x100);
	while (t.interpreted.dsp.regs().instructions < t.compiled.dsp.regs().instructions)
		t.interpreted.dsp.exec();
	EXPECT_EQ(differences(t.interpreted, t.compiled), "");
	EXPECT_EQ(t.compiled.dsp.regs().pc, 0x200u);
	for (const uint32_t sr : {0x300u | (1u << SR_SA), 0x300u})
	{
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->dsp.regs().pc = 0x100;
			m->dsp.regs().sr = sr;
		}
		ASSERT_EQ(t.run(2, 0x200), "");
		EXPECT_EQ(t.compiled.dsp.runFuncTable() == plain, sr == 0x300u) << std::hex << sr;
	}
}

TEST(DspCompiler, AProgramWriteDropsTheBlocksOfEveryModeAndAnUnchangedWordDropsNone)
{
	// The same block compiled without and with sixteen-bit arithmetic; a
	// word of it rewritten from outside while the one mode runs drops both,
	// the other's too, and both modes run the new word. Generated code
	// storing the value a word already holds, and the same from outside,
	// drop nothing.
	Twins t;
	// move (r0)+ / inc a / movem x0,p:$140 / jmp $100
	t.program(0x100, {0x205800, 0x000008, 0x077084, 0x000140, 0x0C0100});
	auto runIn = [&](bool sixteen) {
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			DspRegs& r = m->dsp.regs();
			r.pc = 0x100;
			r.sr = 0x300 | (sixteen ? 1u << SR_SA : 0);
			r.x = 0x000000;	// x0: what P:$140 holds
		}
		return t.run(6);
	};
	ASSERT_EQ(runIn(false), "");
	ASSERT_EQ(runIn(true), "");
	ASSERT_EQ(t.compiler.chainCount(), 2u);
	const uint64_t compiled = t.compiler.stats().blocksCompiled;
	EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u) << "the store of an unchanged word dropped code";
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->dsp.memWriteP(0x101, m->mem.get(MemArea_P, 0x101));
	EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u) << "an unchanged word written from outside dropped code";
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->dsp.memWriteP(0x101, 0x000009);	// inc b
	EXPECT_EQ(t.compiler.stats().blocksDiscarded, 2u) << "one block in each mode";
	ASSERT_EQ(runIn(false), "");
	ASSERT_EQ(runIn(true), "");
	EXPECT_EQ(t.compiler.stats().blocksCompiled, compiled + 2);
	EXPECT_NE(t.compiled.dsp.regs().b, 0) << "the new word never ran";
}

TEST(DspCompiler, ABlockThatCannotBeMadeRunsOnTheInterpreterAndIsTriedAgainOnlyWhenItsWordsChange)
{
	// A loop whose block at $100 neither writing can make: entered again and
	// again, it is tried once and logged once, runs on the interpreter as
	// the interpreter runs it, and is tried again once one of its words
	// changes (once more, refused again; then made, when it can be). A
	// word outside the block leaves it alone.
	std::vector<std::string> fatal;
	setLogFunction([&](const std::string& line) {
		if (line.find("FATAL: code generation failed for PC 000100") != std::string::npos)
			fatal.push_back(line);
	});
	struct Restore
	{
		~Restore() { setLogFunction({}); }
	} restore;
	Twins t;
	// inc a / inc b / jmp $100
	t.program(0x100, {0x000008, 0x000009, 0x0C0100});
	t.compiler.refuseBlocks([](uint32_t pc) { return pc == 0x100; });
	ASSERT_EQ(t.run(300), "");
	EXPECT_EQ(fatal.size(), 1u) << "each entry tried the block again";
	EXPECT_EQ(t.compiler.stats().blocksFailed, 1u);
	EXPECT_GT(t.compiled.dsp.regs().a, 100) << "the loop did not go round";
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->dsp.memWriteP(0x140, 0x000009);	// a word outside it
	ASSERT_EQ(t.run(100), "");
	EXPECT_EQ(fatal.size(), 1u) << "a word outside the block had it tried again";
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->dsp.memWriteP(0x101, 0x000008);	// inc a
	ASSERT_EQ(t.run(100), "");
	EXPECT_EQ(fatal.size(), 2u) << "a changed word of the block: tried again once";
	t.compiler.refuseBlocks({});
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->dsp.memWriteP(0x101, 0x000009);	// inc b
	const uint64_t compiled = t.compiler.stats().blocksCompiled;
	ASSERT_EQ(t.run(100), "");
	EXPECT_EQ(fatal.size(), 2u);
	EXPECT_GT(t.compiler.stats().blocksCompiled, compiled) << "the block was not made once it could be";
	EXPECT_EQ(t.compiler.stats().blocksFailed, 2u);
}

TEST(DspCompiler, TheRunFunctionsOfThePresentModeCoverEveryProgramWordWrittenAndAnotherModesWhenItComesBack)
{
	// A loop run in two modes (the second current); a word written high
	// in P: the present mode's table reaches it at once, the first mode's
	// when that mode is current again, and both run the loop as before.
	Twins t;
	t.program(0x100, {0x205800, 0x000008, 0x0C0100});	// move (r0)+ / inc a / jmp $100
	auto runIn = [&](bool sixteen) {
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			DspRegs& r = m->dsp.regs();
			r.pc = 0x100;
			r.sr = 0x300 | (sixteen ? 1u << SR_SA : 0);
		}
		return t.run(6);
	};
	ASSERT_EQ(runIn(false), "");
	ASSERT_EQ(runIn(true), "");
	ASSERT_EQ(t.compiler.chainCount(), 2u);
	const uint32_t high = MemSize - 0x10;
	ASSERT_LT(t.compiler.currentChain()->funcs.size(), high) << "the tables reach the word already";
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->dsp.memWriteP(high, 0x000008);
	EXPECT_GT(t.compiler.currentChain()->funcs.size(), high);
	EXPECT_GT(t.compiled.dsp.runFuncCount(), high);
	ASSERT_EQ(runIn(false), "");
	EXPECT_GT(t.compiler.currentChain()->funcs.size(), high);
	EXPECT_GT(t.compiled.dsp.runFuncCount(), high);
	ASSERT_EQ(runIn(true), "");
}

TEST(DspCompiler, AProgramWriteThroughAMirrorDropsTheCodeAtEveryAddressShowingTheWord)
{
	// External P:$9000 shown at $400 and at $3000 too: the same INC A and a
	// jump to a parking jump at each, compiled at all three. Rewritten
	// through one alias from outside (DEC A), and then back by generated
	// code through another, every address runs the word written last.
	dsp56k::Memory mem(0x20000, 0x20000, 0x8000, {{0x400, 0x400, 0x9000}, {0x3000, 0x400, 0x9000}});
	if (!mem.hasMemoryBuffer())
		GTEST_SKIP() << "the host refused the shared mapping";
	PeripheralsNop px, py;
	DSP dsp(mem, &px, &py);
	Jit jit(dsp, generatingAll());
	mem.set(MemArea_P, 0x9000, 0x000008);	// inc a
	mem.set(MemArea_P, 0x9001, 0x0C0100);	// jmp $100
	mem.set(MemArea_P, 0x100, 0x0C0100);	// jmp $100
	mem.set(MemArea_P, 0x200, 0x077084);	// movem x0,p:$3000
	mem.set(MemArea_P, 0x201, 0x003000);
	mem.set(MemArea_P, 0x202, 0x0C0100);
	dsp.clearOpcodeCache();
	auto runAt = [&](uint32_t pc) {
		dsp.regs().pc = pc;
		for (int k = 0; k < 8 && dsp.regs().pc != 0x100; ++k)
			jit.run(1);
		return dsp.regs().pc == 0x100;
	};
	// (A counts in units of one INC A)
	ASSERT_TRUE(runAt(0x400));
	const int64_t one = dsp.regs().a;
	ASSERT_NE(one, 0);
	auto a1 = [&] { return dsp.regs().a / one; };
	for (const uint32_t at : {0x3000u, 0x9000u})
		ASSERT_TRUE(runAt(at)) << std::hex << at;
	ASSERT_EQ(a1(), 3);
	dsp.memWriteP(0x400, 0x00000A);	// dec a
	for (const uint32_t at : {0x400u, 0x3000u, 0x9000u})
		ASSERT_TRUE(runAt(at)) << std::hex << at;
	EXPECT_EQ(a1(), 0) << "a stale INC A ran after the word was written from outside";
	dsp.regs().x = 0x000008;	// x0: inc a
	ASSERT_TRUE(runAt(0x200));
	for (const uint32_t at : {0x400u, 0x3000u, 0x9000u})
		ASSERT_TRUE(runAt(at)) << std::hex << at;
	EXPECT_EQ(a1(), 3) << "a stale DEC A ran after generated code wrote the word";
	EXPECT_GE(jit.stats().blocksDiscarded, 6u);
}

// Runs from the DSP's PC to `at`, generated or interpreted, and says in
// `out` whether every instruction was generated.
static void runToTheEnd(DSP& dsp, uint32_t at, bool compiled, std::ostream& out)
{
	if (compiled)
	{
		Jit jit(dsp, generatingAll());
		for (int i = 0; i < 64 && dsp.regs().pc != at; ++i)
			jit.run(1);
		const bool all = jit.stats().nativeInstructions == jit.stats().instructionsCompiled && jit.stats().interpretedInstructions == 0;
		out << (all ? "all generated; " : "not all generated; ");
	}
	else
	{
		for (int i = 0; i < 256 && dsp.regs().pc != at; ++i)
			dsp.exec();
		out << "all generated; ";
	}
}

// Words of their own at the X addresses around the bridge start, and at the
// Y addresses below it (from the bridge start on, Y's words are P's).
template <size_t N>
static void fillAroundTheBridge(dsp56k::Memory& mem, const uint32_t (&xs)[N])
{
	for (uint32_t i = 0; i < N; ++i)
	{
		mem.set(MemArea_X, xs[i], 0x100000 * (i + 1) + 0x11 * i);
		if (xs[i] < 0x8000)
			mem.set(MemArea_Y, xs[i], 0x0A0000 + 0x101 * i);
	}
}

// X, Y and P share their words from the bridge start ($8000) on: moves at
// absolute addresses on either side of it, L moves (two words at one
// address) included, leave the registers and the words as the interpreter
// leaves them, in the memory layout the host gives.
TEST(DspCompiler, AbsoluteMovesAcrossTheBridgeStartMatchTheInterpreter)
{
	const std::vector<std::string> lines = {
		"move x:$7fff,a", "move a,y:$8000", "move x:$8000,b", "move b,x:$8001", "move y:$8001,x1",
		"move x,l:$8010", "move l:$8010,y", "move y,l:$7ff0", "move l:$7ff0,b", "movem x0,p:$8020",
		"move y:$8020,a1", "move x:$7ffe,y1", "move y1,y:$7ffe", "bset #3,y:$8002", "bclr #0,x:$8002",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size());
	auto runOn = [&](bool compiled, bool& mirrored) {
		dsp56k::Memory mem(0x10000, 0x10000, 0x8000);
		mirrored = mem.hasMemoryBuffer();
		PeripheralsNop px, py;
		DSP dsp(mem, &px, &py);
		uint32_t at = 0x100;
		for (const auto& [w, ext] : words)
		{
			mem.set(MemArea_P, at++, w);
			mem.set(MemArea_P, at++, ext);
		}
		mem.set(MemArea_P, at, 0x0C0000 | at);
		const uint32_t xs[] = {0x7FF0, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0x8002, 0x8010, 0x8020};
		fillAroundTheBridge(mem, xs);
		dsp.clearOpcodeCache();
		dsp.regs().sr = 0x300;
		dsp.regs().x = 0x123456789ABCull;
		dsp.regs().pc = 0x100;
		std::ostringstream out;
		out << std::hex;
		runToTheEnd(dsp, at, compiled, out);
		const DspRegs& r = dsp.regs();
		out << "pc " << r.pc << " a " << r.a << " b " << r.b << " x " << r.x << " y " << r.y << "; ";
		for (uint32_t a : xs)
			out << a << ": " << mem.get(MemArea_X, a) << " " << mem.get(MemArea_Y, a) << " " << mem.get(MemArea_P, a) << "; ";
		return out.str();
	};
	bool mirrored = false;
	const std::string interpreted = runOn(false, mirrored);
	EXPECT_EQ(runOn(true, mirrored), interpreted) << (mirrored ? "mirrored layout" : "plain layout");
}

// The same through address registers: single, L and XY moves, bit changes,
// a P write and a repeated move whose addresses lie on either side of the
// bridge start, at the last word of memory and beyond it, leave registers
// and words as the interpreter leaves them (the words from the bridge start
// on are P's, whichever space names them).
TEST(DspCompiler, MovesThroughRegistersAcrossTheBridgeStartMatchTheInterpreter)
{
	QuietLog quiet;
	const std::vector<std::string> lines = {
		"move x:(r0),a", "move a,y:(r1)", "move x:(r1),b", "move b,x:(r3)", "move y:(r3),x1",
		"move x,l:(r6)", "move l:(r6),y", "move y,l:(r7)", "move l:(r7),b", "move l:(r0),a",
		"move x:(r1),x0 y:(r6),y1", "move x0,x:(r0) y1,y:(r7)", "move x:(r2),x1 y:(r5),y0",
		"move a,x:(r3) b,y:(r4)", "bset #3,y:(r1)", "bclr #0,x:(r0)", "bchg #5,y:(r3)",
		"movem x0,p:(r6)", "move y:(r6),a1", "move x:(r4),b", "move x:(r5),y0", "move b,y:(r5)",
		"move l:(r4),y", "rep #4", "move b,y:(r2)+", "move y:(r1)+,a1",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size());
	auto runOn = [&](bool compiled, bool& mirrored) {
		dsp56k::Memory mem(0x10000, 0x10000, 0x8000);
		mirrored = mem.hasMemoryBuffer();
		PeripheralsNop px, py;
		DSP dsp(mem, &px, &py);
		uint32_t at = 0x100;
		for (const auto& [w, ext] : words)
		{
			mem.set(MemArea_P, at, w);
			at += Opcodes().getOpcodeLength(w);
		}
		mem.set(MemArea_P, at, 0x0C0000 | at);
		const uint32_t xs[] = {0x7FF0, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0x8002, 0x8010, 0xFFFF};
		fillAroundTheBridge(mem, xs);
		dsp.clearOpcodeCache();
		DspRegs& r = dsp.regs();
		r.sr = 0x300;
		r.x = 0x123456789ABCull;
		r.y = 0x0FEDCB0A9876ull;
		const uint32_t rs[8] = {0x7FFF, 0x8000, 0x7FFE, 0x8001, 0xFFFF, 0x10000, 0x8010, 0x7FF0};
		for (uint32_t i = 0; i < 8; ++i)
			r.r[i] = rs[i];
		r.pc = 0x100;
		std::ostringstream out;
		out << std::hex;
		runToTheEnd(dsp, at, compiled, out);
		out << "pc " << r.pc << " a " << r.a << " b " << r.b << " x " << r.x << " y " << r.y << "; r";
		for (uint32_t i = 0; i < 8; ++i)
			out << " " << r.r[i];
		out << "; ";
		for (uint32_t a : xs)
			out << a << ": " << mem.get(MemArea_X, a) << " " << mem.get(MemArea_Y, a) << " " << mem.get(MemArea_P, a) << "; ";
		return out.str();
	};
	bool mirrored = false;
	const std::string interpreted = runOn(false, mirrored);
	EXPECT_EQ(runOn(true, mirrored), interpreted) << (mirrored ? "mirrored layout" : "plain layout");
}

// Whether a block's code may step the peripheral units itself: a word at a
// peripheral's absolute address does, one on the external bus or in plain
// memory does not, an address known only at run time does (routed through
// the core), and so does the instruction a REP repeats.
TEST(DspCompiler, BlocksThatMayStepTheUnitsAreThoseReachingAPeripheral)
{
	struct Case
	{
		std::vector<std::string> lines;
		bool steps;
	};
	const std::vector<Case> cases = {
		{{"move x:$ffffc5,a"}, true},
		{{"move a,y:$ffffc4"}, true},
		{{"move x:$2010,a"}, false},
		{{"move x:(r0),a"}, true},
		{{"move x:$100,a"}, false},
		{{"asl a"}, false},
		{{"rep #4", "move x:(r0)+,a"}, true},
	};
	const Opcodes opcodes;
	dsp56k::jit::AddressSupport support;
	support.busStart = 0x2000;
	support.busEnd = 0x3000;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(joinedLines(c.lines));
		const auto words = assembleLines(c.lines);
		ASSERT_EQ(words.size(), c.lines.size());
		dsp56k::Memory mem(0x10000);
		PeripheralsNop px, py;
		DSP dsp(mem, &px, &py);
		uint32_t at = 0x100;
		for (const auto& [w, ext] : words)
		{
			mem.set(MemArea_P, at, w);
			mem.set(MemArea_P, at + 1, ext);
			at += opcodes.getOpcodeLength(w);
		}
		dsp.clearOpcodeCache();
		// (a REP and the instruction it repeats are one operation of the scan)
		const dsp56k::jit::BlockScan scan = dsp56k::jit::scanBlock(dsp, 0x100, 0x10000, 1, support);
		ASSERT_EQ(scan.ops.size(), 1u);
		ASSERT_EQ(scan.ops[0].repeats, c.lines.size() == 2);
		ASSERT_EQ(dsp56k::jit::dspInstructions(scan), c.lines.size());
		EXPECT_EQ(dsp56k::jit::mayStepUnits(scan, dsp56k::jit::peripheralStart(dsp.regs().sr), support), c.steps);
	}
}

TEST(DspCompiler, TheLoopBookKeepsTheEndOfEachDoLoopAndMovesItWhereLaWasWritten)
{
	// A DO compiled joins the book with its end (LA + 1) and the loop runs
	// as on the interpreter.
	{
		Twins t;
		// do #3,$103 / inc a / inc b / jmp $104
		t.program(0x100, {0x060380, 0x000103, 0x000008, 0x000009, 0x0C0104});
		ASSERT_EQ(t.run(8, 0x104), "");
		EXPECT_EQ(t.compiler.loops(), (std::map<uint32_t, uint32_t>{{0x100, 0x104}}));
	}
	// LA written by the core inside a loop whose DO is compiled: the book
	// follows it, and the loop ends where the interpreter ends it. The
	// MOVEC is a fast interrupt's, from inside the loop, or a register
	// write from outside; x0 holds the new LA.
	// do #6,$105 / inc a / inc b / inc a / nop / jmp $106
	const std::vector<uint32_t> loop = {0x060680, 0x000105, 0x000008, 0x000009, 0x000008, 0x000000, 0x0C0106};
	const auto movec = assembleLines({"movec x0,la", "nop"});
	ASSERT_EQ(movec.size(), 2u);
	for (const uint32_t la : {0x103u, 0x104u, 0x105u})
		for (const bool fromOutside : {false, true})
		{
			SCOPED_TRACE((fromOutside ? "a register write of LA " : "a fast interrupt's MOVEC to LA ") + std::to_string(la));
			Twins t;
			for (uint32_t i = 0; i < loop.size(); ++i)
				t.setP(0x100 + i, loop[i]);
			t.setP(0x20, movec[0].first);
			t.setP(0x21, movec[1].first);
			DspRegs r = t.compiled.dsp.regs();
			r.pc = 0x100;
			r.sr &= ~(3u << SR_I0);
			r.x = la;
			t.setRegs(r);
			ASSERT_EQ(t.run(1), "");
			ASSERT_EQ(t.compiler.loops(), (std::map<uint32_t, uint32_t>{{0x100, 0x106}}));
			ASSERT_TRUE(t.compiled.dsp.regs().sr & (1u << SR_LF)) << "the loop has ended already";
			if (fromOutside)
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->dsp.writeReg(EReg::la, la);
			else
				t.interrupt(0x20);
			ASSERT_EQ(t.run(200, 0x106), "");
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x106u);
			EXPECT_EQ(t.compiler.loops(), (std::map<uint32_t, uint32_t>{{0x100, la + 1}}));
		}
	// The loop's first instruction, in the block of the body, moves its end
	// to the next one (x0 holds the new LA): that instruction ends each pass.
	{
		Twins t;
		// do #3,$105 / movec x0,la / inc a / inc b / nop / jmp $106
		const std::vector<uint32_t> moved = {0x060380, 0x000105, movec[0].first, 0x000008, 0x000009, 0x000000, 0x0C0106};
		for (uint32_t i = 0; i < moved.size(); ++i)
			t.setP(0x100 + i, moved[i]);
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.x = 0x103;
		t.setRegs(r);
		ASSERT_EQ(t.run(200, 0x106), "");
		EXPECT_EQ(t.compiled.dsp.regs().pc, 0x106u);
		EXPECT_EQ(t.compiled.dsp.regs().a, uint64_t(3) << 8) << "one increment of A a pass";
	}
	// The book's own cases, on the system stack a DSP would have inside
	// the loops.
	std::vector<std::string> logged;
	setLogFunction([&](const std::string& line) { logged.push_back(line); });
	Machine m(MemSize);
	Jit jit(m.dsp);
	DspRegs& r = m.dsp.regs();
	auto inLoops = [&](std::initializer_list<uint32_t> doAddresses, uint32_t la) {
		r.sp = uint32_t(doAddresses.size());
		uint32_t i = 1;
		for (const uint32_t at : doAddresses)
			r.ss[i++] = uint64_t(at + 2) << 24;	// SSH: the loop's first address
		r.la = la;
		jit.checkLoopEnd();
	};
	auto endOf = [&](uint32_t begin) { return jit.loops().count(begin) ? jit.loops().at(begin) : 0u; };
	jit.addLoop(0x200, 0x210);
	jit.addLoop(0x200, 0x220);
	EXPECT_EQ(endOf(0x200), 0x210u) << "a second end for a known loop";
	inLoops({}, 0x21F);
	EXPECT_EQ(endOf(0x200), 0x210u) << "no loop on the stack";
	inLoops({0x200}, 0x21F);
	EXPECT_EQ(endOf(0x200), 0x220u) << "LA written inside the loop";
	inLoops({0x200, 0x300}, 0x22F);
	EXPECT_EQ(endOf(0x200), 0x230u) << "the outer loop, the inner one unknown";
	jit.addLoop(0x280, 0x240);
	inLoops({0x200}, 0x23F);
	EXPECT_EQ(endOf(0x200), 0x230u) << "onto another loop's end";
	setLogFunction({});
	EXPECT_EQ(logged, (std::vector<std::string>{"Jit@154: No profiler detected", "moveLoopEnd@420: LA write moves the loop starting at 000200 to end at "
																		"000240, where another loop ends already, ignored"}));
	jit.removeLoop(0x200);
	EXPECT_EQ(jit.loops(), (std::map<uint32_t, uint32_t>{{0x280, 0x240}}));
}

TEST(DspCompiler, BlocksAreWrittenInWorkspacesReusedFromOneBlockToTheNext)
{
	// Forty blocks, each inc a and a jump on to the next, then a DO loop
	// going round in its block (written twice on some hosts) and a park:
	// compiled with links (children written while their parent is) and
	// without, then all dropped and compiled again. The workspaces stay
	// those the first blocks took; the results are the interpreter's.
	for (const bool link : {true, false})
	{
		SCOPED_TRACE(link ? "linked" : "unlinked");
		JitConfig config = generatingAll();
		config.linkBlocks = link;
		Twins t(MemSize, config);
		constexpr uint32_t Blocks = 40;
		std::vector<uint32_t> words;
		for (uint32_t i = 0; i < Blocks; ++i)
		{
			words.push_back(0x000008);	// inc a
			words.push_back(0x0C0000 | (0x100 + 2 * (i + 1)));	// jmp to the next
		}
		const uint32_t loop = 0x100 + 2 * Blocks;
		words.insert(words.end(), {0x060380, loop + 3, 0x000009});	// do #3,body end / inc b
		const uint32_t park = t.programThenPark(words);
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->dsp.regs().pc = 0x100;
		ASSERT_EQ(t.run(200, park), "");
		const uint64_t compiled = t.compiler.stats().blocksCompiled;
		ASSERT_GE(compiled, uint64_t(Blocks));
		const size_t built = t.compiler.workspacesBuilt();
		EXPECT_GE(built, 1u);
		EXPECT_LE(built, 3u) << "a block takes its own and its scratch writings' at most";
		t.compiler.destroyAllBlocks();
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->dsp.regs().pc = 0x100;
		ASSERT_EQ(t.run(200, park), "");
		EXPECT_GE(t.compiler.stats().blocksCompiled, compiled + Blocks);
		EXPECT_EQ(t.compiler.workspacesBuilt(), built) << "compiled again in the workspaces built already";
	}
}

TEST(DspCompiler, ABlockCompiledBeforeItsLoopWasKnownIsDroppedAlsoWhereTheLoopsDoIsItsChild)
{
	// do #3,$104 / nop / inc a / inc b / nop / jmp $100, entered at $103
	// inside the loop's body: the block there covers the body's last word
	// without ending with it, compiled before the DO joined the book. It is
	// dropped when the DO's block is compiled, whether that happens on its
	// own when the run reaches the DO (no links) or as the block's child,
	// while the block itself is still being compiled (links); the loop
	// runs as on the interpreter.
	for (const bool link : {false, true})
	{
		SCOPED_TRACE(link ? "the DO compiled as the block's child" : "the DO compiled on its own");
		JitConfig config = generatingAll();
		config.linkBlocks = link;
		Twins t(MemSize, config);
		t.program(0x100, {0x060380, 0x000104, 0x000000, 0x000008, 0x000009, 0x000000, 0x0C0100});
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->dsp.regs().pc = 0x103;
		uint32_t blocks = 0;
		while (t.compiler.loops().empty() && blocks < 4)
		{
			ASSERT_EQ(t.run(1), "");
			++blocks;
		}
		EXPECT_EQ(t.compiler.loops(), (std::map<uint32_t, uint32_t>{{0x100, 0x105}}));
		EXPECT_EQ(t.compiler.blockAt(0x103), nullptr) << "the block written without the loop's end is kept";
		// (the loop runs again and again, as on the interpreter)
		EXPECT_EQ(t.run(40), "");
		EXPECT_GT(t.compiled.dsp.regs().a, 8 << 8);
	}
}

TEST(DspCompiler, BlocksJumpIntoTheirChildrenAndMatchTheUnlinkedRunAndTheInterpreter)
{
	// Four blocks going round: $100 and $200 jump on, $300 jumps back on
	// carry set and else falls through to $302, which jumps back too. With
	// links the blocks go from one into the next without the run loop in
	// between; the run loop's steps are as many either way, each jump into
	// a child a block on top of them, so that a run of n steps with j such
	// jumps ends where the unlinked run of n + j steps ends, with the same
	// registers as the interpreter. Then a program write
	// into a child (the second block's shift made the other way) drops
	// the block that jumps into it, and the mode chain of another scaling
	// (set from outside) has its own blocks and links.
	auto make = [](bool link) {
		JitConfig config = generatingAll();
		config.linkBlocks = link;
		auto t = std::make_unique<Twins>(MemSize, config);
		t->program(0x300, {0x0C1D02, 0x0E8100});	// asl #1,a,a  jcs $100
		t->program(0x302, {0x0C0100});	// jmp $100
		t->program(0x200, {0x21C400, 0x0C1D02, 0x0C0300});	// move a,x0  asl #1,a,a  jmp $300
		t->program(0x100, {0x0C1D02, 0x0C0200});	// asl #1,a,a  jmp $200
		DspRegs r = t->compiled.dsp.regs();
		r.a = int64_t(0x005A3C96) << 32 | int64_t(0x5A0000) << 8;
		t->setRegs(r);
		return t;
	};
	auto interpretTo = [](Twins& t) {
		while (t.interpreted.dsp.regs().instructions < t.compiled.dsp.regs().instructions)
			t.interpreted.dsp.exec();
		return differences(t.interpreted, t.compiled);
	};
	const std::unique_ptr<Twins> linked = make(true), unlinked = make(false);
	const struct Step
	{
		const char* name;
		std::function<void(Twins&)> change;
	} steps[] = {
		{"first run", [](Twins&) {}},
		{"the child rewritten",
		 [](Twins& t) {
			 for (Machine* m : {&t.interpreted, &t.compiled})
				 m->dsp.memWriteP(0x201, 0x0C1C02);	// asr #1,a,a
		 }},
		{"another scaling",
		 [](Twins& t) {
			 for (Machine* m : {&t.interpreted, &t.compiled})
				 m->dsp.regs().sr |= 1u << SR_S0;
		 }},
	};
	for (const Step& step : steps)
	{
		for (Twins* t : {linked.get(), unlinked.get()})
			step.change(*t);
		const uint64_t jumps = linked->compiler.stats().linkedJumps;
		EXPECT_EQ(linked->compiler.run(200), 200u) << step.name;
		const uint64_t linkedBlocks = 200 + linked->compiler.stats().linkedJumps - jumps;
		EXPECT_EQ(unlinked->compiler.run(linkedBlocks), linkedBlocks) << step.name;
		EXPECT_GT(linked->compiler.stats().linkedJumps, jumps) << step.name;
		EXPECT_EQ(unlinked->compiler.stats().linkedJumps, 0u) << step.name;
		EXPECT_EQ(linked->compiled.dsp.regs().instructions, unlinked->compiled.dsp.regs().instructions) << step.name;
		EXPECT_EQ(interpretTo(*linked), "") << step.name;
		EXPECT_EQ(interpretTo(*unlinked), "") << step.name;
		// the links of the chain of the mode the DSP is in
		const JitBlockChain* chain = linked->compiler.currentChain();
		ASSERT_NE(chain, nullptr) << step.name;
		auto block = [&](uint32_t pc) { return pc < chain->cache.size() ? chain->cache[pc].block : nullptr; };
		// Every link is one of the program's flow edges and is noted at
		// its child; the edge into the block compiled first stays with the
		// run loop (that block was being compiled when the others asked
		// for it).
		const std::tuple<uint32_t, uint32_t, uint32_t> edges[] = {
			{0x100, 0x200, ~0u}, {0x200, 0x300, ~0u}, {0x300, 0x100, 0x302}, {0x302, 0x100, ~0u}};
		uint32_t links = 0;
		for (const auto& [parent, child, second] : edges)
		{
			ASSERT_NE(block(parent), nullptr) << step.name << " " << parent;
			const uint32_t got[] = {block(parent)->childPC, block(parent)->secondChildPC};
			const uint32_t want[] = {child, second};
			for (int k = 0; k < 2; ++k)
			{
				if (got[k] == ~0u)
					continue;
				EXPECT_EQ(got[k], want[k]) << step.name << " " << parent;
				ASSERT_NE(block(got[k]), nullptr) << step.name << " " << got[k];
				EXPECT_TRUE(block(got[k])->parents.count(parent)) << step.name << " " << parent;
				++links;
			}
		}
		EXPECT_GE(links, 3u) << step.name;
	}
	EXPECT_EQ(linked->compiler.chainCount(), 2u);
}

TEST(DspCompiler, LinkedBlocksTakeTheUnitsServiceAndInterruptsWhereTheRunLoopTakesThem)
{
	// The units ask for service every 23 instructions and raise the fast
	// interrupt at $20 (a shift of A the other way) at every third
	// service; the program is the chain of jumping blocks. Linked and
	// unlinked, the units run at the same instruction counts and the DSP
	// ends in the same state: a jump into a child never passes a service.
	class Units : public dsptest::StoragePeripherals
	{
	public:
		uint32_t exec() override
		{
			at.push_back(dsp()->regs().instructions);
			if (at.size() % 3 == 0)
				dsp()->injectInterrupt(0x20);
			return 23;
		}
		std::vector<uint64_t> at;
	};
	struct Run
	{
		explicit Run(bool link) : mem(MemSize), dsp(mem, &units, &periphY), compiler(dsp, config(link))
		{
			const std::pair<uint32_t, std::vector<uint32_t>> code[] = {
				{0x20, {0x0C1C02, 0x000000}},	// asr #1,a,a  nop
				{0x100, {0x0C1D02, 0x0C0200}},	// asl #1,a,a  jmp $200
				{0x200, {0x21C400, 0x0C1D02, 0x0C0300}},	// move a,x0  asl #1,a,a  jmp $300
				{0x300, {0x0C1D02, 0x0E8100, 0x0C0100}},	// asl #1,a,a  jcs $100  jmp $100
			};
			for (const auto& [at, words] : code)
				for (uint32_t i = 0; i < words.size(); ++i)
					mem.set(MemArea_P, at + i, words[i]);
			dsp.clearOpcodeCache();
			DspRegs& r = dsp.regs();
			r.pc = 0x100;
			r.sr &= ~(3u << SR_I0);
			r.a = int64_t(0x005A3C96) << 32 | int64_t(0x5A0000) << 8;
		}
		static JitConfig config(bool link)
		{
			JitConfig c = generatingAll();
			c.linkBlocks = link;
			return c;
		}
		Memory mem;
		Units units;
		dsptest::StoragePeripherals periphY;
		DSP dsp;
		Jit compiler;
	};
	// (each jump into a child is a block on top of the batch's steps: the
	// unlinked run has as many more steps)
	Run linked(true), unlinked(false);
	for (int batch = 0; batch < 8; ++batch)
	{
		const uint64_t jumps = linked.compiler.stats().linkedJumps;
		linked.compiler.run(128);
		unlinked.compiler.run(128 + linked.compiler.stats().linkedJumps - jumps);
	}
	EXPECT_GT(linked.compiler.stats().linkedJumps, 0u);
	EXPECT_EQ(unlinked.compiler.stats().linkedJumps, 0u);
	EXPECT_GT(linked.units.at.size(), 20u);
	EXPECT_EQ(linked.units.at, unlinked.units.at);
	EXPECT_EQ(coreDifferences(unlinked.dsp, linked.dsp, "unlinked", "linked", Waiting::Ignored), "");
}

TEST(DspCompiler, AOneInstructionBlockDroppedByAProgramWriteIsKeptForWhenItsWordComesBack)
{
	// JMP $200 at $100 is a block of its own; rewritten to JMP $300 and
	// back, the first block's code runs again, not compiled anew; a third
	// instruction is compiled. Off, every rewrite compiles.
	for (const bool cache : {true, false})
	{
		JitConfig config = generatingAll();
		config.cacheSingleOpBlocks = cache;
		Twins t(MemSize, config);
		for (const uint32_t park : {0x200u, 0x300u, 0x400u})
			t.setP(park, 0x0C0000 | park);
		t.program(0x100, {0x0C0200});
		const uint32_t words[] = {0x0C0200, 0x0C0300, 0x0C0200, 0x0C0300, 0x0C0400};
		const uint64_t reused[] = {0, 0, 1, 2, 2};
		for (size_t i = 0; i < std::size(words); ++i)
		{
			const std::string name = std::string(cache ? "kept" : "not kept") + ", write " + std::to_string(i);
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				m->dsp.memWriteP(0x100, words[i]);
				m->dsp.regs().pc = 0x100;
			}
			ASSERT_EQ(t.run(1), "") << name;
			EXPECT_EQ(t.compiled.dsp.regs().pc, words[i] & 0xFFFF) << name;
			EXPECT_EQ(t.compiler.stats().singleOpsReused, cache ? reused[i] : 0u) << name;
		}
		// (and the three jump targets, each compiled once as the child of
		// the first block that jumps there)
		EXPECT_EQ(t.compiler.stats().blocksCompiled, (cache ? 3u : 5u) + 3u);
	}
}

TEST(DspCompiler, ARepeatedMemoryAccessLeavingMemoryMatchesTheInterpreter)
{
	// Shrunk from a random program: the second pass of the repeated bit test
	// reads beyond X and Y memory, which only the interpreter does.
	QuietLog quiet;
	Twins t;
	t.program(0x100, {
		0x0602A0,	// rep #2
		0x0B4277,	// btst #23,y:(r2)-n2
		0x0C1D02,	// asl #1,a,a
		0x0C0103,	// jmp $103
	});
	DspRegs& r = t.compiled.dsp.regs();
	r.r[2] = MemSize - 0x10;
	r.n[2] = 0xFFFFF0;	// -16: the second pass reads at MemSize
	r.a = int64_t(0x12345600) << 8;
	t.setRegs(r);
	EXPECT_EQ(t.run(10, 0x103), "");
	EXPECT_EQ(t.compiled.dsp.regs().r[2], MemSize + 0x10);
}

TEST(DspCompiler, BlocksEndAtFlowChangesAndCoverTheirWords)
{
	// (the units step at the block's end: it runs whole, one block)
	JitConfig whole;
	whole.unitsAtEveryBoundary = false;
	Twins t(MemSize, whole);
	// move #1,r0 / move #>$123456,x0 (two words) / jmp $100
	t.setP(0x100, 0x300100);
	t.setP(0x101, 0x44F400);
	t.setP(0x102, 0x123456);
	t.setP(0x103, 0x0C0100);
	t.compiled.dsp.regs().pc = 0x100;
	t.interpreted.dsp.regs().pc = 0x100;
	EXPECT_EQ(t.run(3), "");
	const JitBlockRuntimeData* b = t.compiler.blockAt(0x100);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->instructions, 3u);
	EXPECT_EQ(b->words, 4u);
	EXPECT_EQ(t.compiler.stats().blocksCompiled, 1u);
}

TEST(DspCompiler, ProgramWritesDropTheCodeCompiledFromTheWord)
{
	Twins t;
	for (uint32_t a = 0x100; a < 0x110; ++a)
		t.setP(a, 0x000000);	// nop
	t.setP(0x110, 0x0C0100);	// jmp $100
	t.compiled.dsp.regs().pc = 0x100;
	t.interpreted.dsp.regs().pc = 0x100;
	ASSERT_EQ(t.run(2), "");
	ASSERT_NE(t.compiler.blockAt(0x100), nullptr);

	// A write from outside (a host boot, DMA) through the core.
	t.interpreted.dsp.memWriteP(0x108, 0x200013);	// clr a
	t.compiled.dsp.memWriteP(0x108, 0x200013);
	EXPECT_EQ(t.compiler.blockAt(0x100), nullptr);
	EXPECT_EQ(t.compiler.stats().blocksDiscarded, 1u);
	// Nothing ran while it was dropped, so its code is already freed.
	EXPECT_EQ(t.compiler.retiredCount(), 0u);
	EXPECT_EQ(t.run(4), "");
	EXPECT_EQ(t.compiled.dsp.regs().a, 0);

	// Clearing the whole decode cache (a new program was loaded) drops every block.
	ASSERT_NE(t.compiler.blockAt(0x100), nullptr);
	t.compiled.dsp.clearOpcodeCache();
	EXPECT_EQ(t.compiler.blockAt(0x100), nullptr);
	EXPECT_EQ(t.compiler.retiredCount(), 0u);
}

TEST(DspCompiler, SelfModifyingCodeNeverRunsAStaleBlock)
{
	Twins t;
	t.setP(0x100, 0x44F400);	// move #>$000008,x0  (the word of inc a)
	t.setP(0x101, 0x000008);
	t.setP(0x102, 0x077084);	// movem x0,p:$104
	t.setP(0x103, 0x000104);
	t.setP(0x104, 0x000000);	// nop, replaced by inc a
	t.setP(0x105, 0x000000);	// nop
	t.setP(0x106, 0x0C0106);	// jmp $106
	DspRegs r = t.interpreted.dsp.regs();
	r.a = 0;
	// First the code at $104 runs and is compiled with its nop.
	r.pc = 0x104;
	t.setRegs(r);
	ASSERT_EQ(t.run(2, 0x106), "");
	ASSERT_NE(t.compiler.blockAt(0x104), nullptr);
	EXPECT_EQ(t.compiled.dsp.regs().a, 0);

	// Then the program stores inc a over it from compiled code and runs on into it.
	t.compiled.dsp.regs().pc = 0x100;
	t.interpreted.dsp.regs().pc = 0x100;
	EXPECT_EQ(t.run(20, 0x106), "");
	EXPECT_EQ(t.compiled.p(0x104), 0x000008u);
	EXPECT_EQ(t.compiled.dsp.regs().a, int64_t(1) << 8);
	// The old block was dropped while compiled code ran and freed when it returned.
	EXPECT_GE(t.compiler.stats().blocksDiscarded, 1u);
	EXPECT_EQ(t.compiler.retiredCount(), 0u);
}

TEST(DspCompiler, ALoopBodyWhoseLastInstructionRewritesProgramMemoryRunsTheNewCodeOnItsNextPass)
{
	// do #3 over a body ending with movem x0,p:(r0); x0 holds the word of
	// add y1,b (y1 = $010000, one unit of B1 a pass): the passes after the
	// one that stored it run it where it was stored.
	constexpr uint32_t AddA = 0x200070, AddB = 0x200078, Movem = 0x076084;
	struct Case
	{
		const char* name;
		std::vector<uint32_t> body;	// from $107; the loop's last word is $106 + its size
		uint32_t r0;
		uint32_t x0;
		int64_t a, b;	// units of A1 and B1 after the loop
	};
	const Case cases[] = {
		{"the last instruction rewrites itself", {AddA, Movem}, 0x108, AddB, 3, 2},
		{"the last instruction rewrites the first", {AddA, Movem}, 0x107, AddB, 1, 2},
		{"a one-instruction body rewrites itself", {Movem}, 0x107, AddB, 0, 2},
		{"the word stored is the one there already", {AddA, Movem}, 0x108, Movem, 3, 0},
	};
	for (const bool period : {false, true})
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.name) + (period ? ", with a loop exit period" : ""));
			JitConfig config = generatingAll();
			if (period)
				config.loopExitPeriod = 2;
			Twins t(MemSize, config);
			const uint32_t end = 0x107 + uint32_t(c.body.size());
			std::vector<uint32_t> words = {0x270100, 0x60F400, c.r0, 0x44F400, c.x0, 0x060380, end - 1};
			words.insert(words.end(), c.body.begin(), c.body.end());
			const uint32_t park = t.programThenPark(words);
			ASSERT_EQ(park, end);
			DspRegs r = t.compiled.dsp.regs();
			r.pc = 0x100;
			t.setRegs(r);
			EXPECT_EQ(t.run(50, park), "");
			const DspRegs& o = t.compiled.dsp.regs();
			EXPECT_EQ(o.pc, park);
			EXPECT_EQ(o.a, c.a << 48);
			EXPECT_EQ(o.b, c.b << 48);
		}
}

TEST(DspCompiler, NoExecutableMemoryFallsBackToTheInterpreter)
{
	std::vector<std::string> lines;
	setLogFunction([&](const std::string& l) { lines.push_back(l); });
	Machine interpreted(MemSize), compiled(MemSize);
	JitConfig config;
	config.maxCodeBytes = 1;	// nothing fits
	Jit jit(compiled.dsp, config);
	ASSERT_TRUE(interpreted.load("alu"));
	ASSERT_TRUE(compiled.load("alu"));
	const uint32_t done = compiled.symbol("done");
	for (int i = 0; i < 100000 && compiled.dsp.regs().pc != done; ++i)
		jit.run(1);
	setLogFunction({});
	ASSERT_TRUE(interpreted.runTo("done"));
	EXPECT_TRUE(jit.interpreterOnly());
	EXPECT_EQ(jit.stats().blocksCompiled, 0u);
	EXPECT_EQ(differences(interpreted, compiled), "");
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0], "Jit@154: No profiler detected");
	EXPECT_NE(lines[1].find("goes on with the interpreter"), std::string::npos) << lines[1];
}

TEST(DspCompiler, RepeatedMemoryMovesNearTheEndsOfMemoryMatchTheInterpreter)
{
	// REP #n, REP N7 and REP X:$10 of a move through R0 in each address
	// mode, with passes that stay in X memory or leave it part way.
	QuietLog quiet;
	uint64_t native = 0;
	for (const uint32_t mmm : {0u, 1u, 2u, 3u, 5u, 7u})
		for (const bool load : {true, false})
			for (const uint32_t count : {3u, 6u})
				for (const uint32_t form : {0u, 1u, 2u})
				{
					const bool up = mmm == 1 || mmm == 3 || mmm == 5;
					if (!up && !load)
						continue;	// below 0 are peripherals
					Twins t;
					static constexpr uint32_t reps[] = {0x0600A0, 0x06DF20, 0x061020};	// rep #n, rep n7, rep x:$10
					t.program(0x100, {
						reps[form] | (form == 0 ? count << 8 : 0),
						(load ? 0x44C000u : 0x444000u) | (mmm << 11),	// move x:ea,x0 or x0,x:ea through r0
						0x0C0102,	// jmp $102
					});
					DspRegs r = t.compiled.dsp.regs();
					r.r[0] = up ? MemSize - 3 : 2;
					r.n[0] = mmm == 5 ? 2 : 1;
					r.n[7] = count;
					r.x = 0x123456;
					t.setRegs(r);
					t.interpreted.mem.set(MemArea_X, 0x10, count);
					t.compiled.mem.set(MemArea_X, 0x10, count);
					const std::string name = "mode " + std::to_string(mmm) + (load ? " load" : " store") + " count " +
											 std::to_string(count) + " form " + std::to_string(form);
					EXPECT_EQ(t.run(10, 0x102), "") << name;
					EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u) << name;
					native += t.compiler.stats().nativeInstructions;
				}
	if (jitGenerates(JitGroup::Repeats))
	{
		EXPECT_GT(native, 0u);
	}
}

TEST(DspCompiler, ControlRegisterReadsMatchTheInterpreter)
{
	// Each control register into R1, and into Y:(R0)+, right after an
	// addition whose condition codes are still pending (SR), with every
	// register holding its own value; all three instructions generated
	// (SSH pops the stack).
	static constexpr uint32_t control[] = {0, 3, 7, 10, 16, 17, 24, 25, 26, 27, 28, 29, 30, 31};
	for (const bool toMemory : {false, true})
		for (const uint32_t c : control)
		{
			Twins t;
			t.program(0x100, {
				0x200040,													// add x0,a
				(toMemory ? 0x055860 : 0x0440A0 | (17 << 8)) | c,			// movec <control>,r1 or y:(r0)+
				0x0C0102,													// jmp $102
			});
			DspRegs r = t.compiled.dsp.regs();
			r.x = 0;
			r.a = 0;	// Z and U set
			for (uint32_t i = 0; i < 8; ++i)
				r.m[i] = 0xFFFFFF - i;
			r.r[0] = 0x20;
			r.ep = 0x1111;
			r.vba = 0x2200;
			r.sc = 0x23;
			r.sz = 0x3333;
			r.omr = 0x000306;
			r.la = 0x4444;
			r.lc = 0x5555;
			r.sp = 2;
			r.ss[2] = 0x000123000456ull;
			t.setRegs(r);
			const std::string name = "control " + std::to_string(c) + (toMemory ? " to memory" : "");
			EXPECT_EQ(t.run(10, 0x102), "") << name;
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u) << name;
			EXPECT_NE(toMemory ? t.compiled.y(0x20) : t.compiled.dsp.regs().r[1], 0u) << name;
			// without that group, SSH and SSL go to the interpreter
			if (jitGenerates(JitGroup::StackAndModifiers) || (c != 28 && c != 29))
			{
				EXPECT_EQ(t.compiler.stats().nativeInstructions, 3u) << name;
			}
		}
}

TEST(DspCompiler, ControlRegisterWritesMatchTheInterpreter)
{
	// MOVEC X0,<control> and MOVEC #xx,<control> after an addition whose
	// condition codes are pending; after SR, a limited move and RND that
	// depend on the scaling and rounding modes just written; the address
	// modifiers, OMR and the stack registers.
	static constexpr uint32_t values[] = {0x000000, 0x000400, 0x000800, 0x200000, 0x0000FF, 0xC00300, 0x0000AB, 0x00800F};
	static constexpr uint32_t control[] = {0, 5, 7, 10, 16, 17, 24, 25, 26, 27, 28, 29, 30, 31};
	for (const uint32_t c : control)
		for (const uint32_t v : values)
			for (const bool immediate : {false, true})
			{
				if (immediate && v > 0xFF)
					continue;
				Twins t;
				t.program(0x100, {
					0x200050,	// add y0,a
					immediate ? 0x0500A0 | (v << 8) | c : 0x04C4A0 | c,	// movec #xx or x0 to the control register
					0x21C500,	// move a,x1
					0x200019,	// rnd b
					0x0C0104,	// jmp $104
				});
				DspRegs r = t.compiled.dsp.regs();
				r.x = v;
				r.y = 0x400000;
				r.a = int64_t(0x3FFFFF) << 32;	// overflows into the extension
				r.b = int64_t(0x123456) << 32 | int64_t(0x800000) << 8;
				r.la = 0x2000;
				r.lc = 7;
				r.sp = 3;
				for (uint32_t i = 0; i < 16; ++i)
					r.ss[i] = 0x111111000000ull * (i + 1) + i;
				t.setRegs(r);
				const std::string name = "control " + std::to_string(c) + " value " + std::to_string(v);
				EXPECT_EQ(t.run(10, 0x104), "") << name;
				EXPECT_EQ(t.compiled.dsp.regs().pc, 0x104u) << name;
				// without that group, the writes of the modifiers and the
				// stack's SSH and SSL go to the interpreter; the move and
				// RND after a scaling mode written to SR are generated for it
				if (jitGenerates(JitGroup::StackAndModifiers) || (c >= 10 && c != 28 && c != 29))
				{
					EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << name;
				}
			}
}

// Every 6-bit register code (the data ALU registers and their parts, the
// address registers, the control registers and the codes naming none) read
// onto the bus, written from it, changed by a bit and, for the 5-bit codes,
// written with an 8-bit immediate: registers, memory and the stack as the
// interpreter leaves them.
TEST(DspCompiler, EveryRegisterCodeMovesAsTheInterpreterMovesIt)
{
	QuietLog quiet;
	struct Form
	{
		const char* name;
		uint32_t word;
		uint32_t shift;	// where the code goes
		bool ext;		// an offset word follows
	};
	const Form forms[] = {
		{"move D,x:(r0+5)", 0x0A7080, 0, true},
		{"move x:(r0+5),D", 0x0A70C0, 0, true},
		{"bset #3,D", 0x0AC063, 8, false},
		{"bclr #23,D", 0x0AC057, 8, false},
		{"move #$80,D", 0x208000, 16, false},
		{"move #$7f,D", 0x207F00, 16, false},
	};
	for (const Form& f : forms)
		for (uint32_t code = 0; code < 64; ++code)
			for (const uint32_t word : {0x000080u, 0xC00301u, 0x7FFFFFu})
			{
				const bool immediate = f.shift == 16;
				if ((immediate && code >= 32) || (!f.ext && word != 0x000080u))
					continue;
				Twins t;
				const uint32_t op = f.word | (code << f.shift);
				if (f.ext)
					t.program(0x100, {op, 5, 0x0C0102});
				else
					t.program(0x100, {op, 0x0C0101});
				const uint32_t end = f.ext ? 0x102 : 0x101;
				DspRegs r = t.compiled.dsp.regs();
				r.x = 0x123456ABCDEFull;
				r.y = 0x800001FEDCBAull;
				r.a = int64_t(0x01234567ull) << 32 | 0x89ABCDull << 8;	// beyond 48 bits: limited
				r.b = int64_t(0xFF800000ull) << 32 | 0x000001ull << 8;
				for (uint32_t i = 0; i < 8; ++i)
				{
					r.r[i] = 0x20 + i;
					r.n[i] = 0x110 + i;
					r.m[i] = 0xFFFFFF;
				}
				r.ep = 0x1111;
				r.vba = 0x2200;
				r.sc = 0x13;
				r.sz = 0x3333;
				r.sr = 0x0C0300;
				r.omr = 0x000306;
				r.la = 0x4444;
				r.lc = 0x5555;
				r.sp = 2;
				r.ss[1] = 0x000777000888ull;
				r.ss[2] = 0x000123000456ull;
				t.setRegs(r);
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->mem.set(MemArea_X, 0x25, word);
				EXPECT_EQ(t.run(4, end), "") << f.name << " with code " << code << ", word " << std::hex << word;
				EXPECT_EQ(t.compiled.dsp.regs().pc, end) << f.name << " with code " << code;
			}
}

TEST(DspCompiler, ARepeatedInstructionStopsWhenTheDspIsToldToAsInTheInterpreter)
{
	if (!(jitGenerates(JitGroup::Repeats)))
		GTEST_SKIP() << "this host's back end hands REP to the interpreter";
	// REP N7 of a move 16,777,215 times while another thread tells the DSP
	// to stop: the generated passes end after a whole number of 65,536 past
	// the first, and the interpreter repeating the move that many
	// times ends in the same state. A stop that comes before the block runs
	// or after the last pass proves nothing and is tried again.
	// (off, the block runs the jump after the REP; on, the units come due
	// at the boundary right after the REP and the block leaves there, the
	// jump not run: the count ends on 3, or 2, past a whole number of 65,536)
	for (const bool everyBoundary : {false, true})
	{
		SCOPED_TRACE(everyBoundary ? "units at every boundary" : "units at the blocks' ends");
		JitConfig config;
		config.unitsAtEveryBoundary = everyBoundary;
		const uint64_t pastPasses = everyBoundary ? 1 : 2;
		int stoppedInside = 0;
		for (int attempt = 0; attempt < 6 && stoppedInside == 0; ++attempt)
		{
			Twins t(MemSize, config);
			t.program(0x100, {
				0x06DF20,	// rep n7
				0x446000,	// move x0,x:(r0)
				0x0C0102,	// jmp $102
			});
			DspRegs r = t.compiled.dsp.regs();
			r.x = 1;
			r.r[0] = 0x20;
			r.a = 0;
			r.n[7] = 0xFFFFFF;
			t.setRegs(r);
			std::atomic<bool> started{false};
			std::thread stopper([&] {
				while (!started.load())
					std::this_thread::yield();
				std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
				t.compiled.dsp.terminate();
			});
			started = true;
			t.compiler.run(1);
			stopper.join();
			// the REP and the jump aside, each pass counts one instruction
			const uint64_t counted = t.compiled.dsp.regs().instructions;
			if (counted == 0)
				continue;
			ASSERT_EQ(t.compiled.dsp.regs().pc, 0x102u);
			if (counted == 0xFFFFFF + 2 || counted == 0xFFFFFF + 1)
				continue;
			const uint64_t passes = counted - pastPasses;
			++stoppedInside;
			EXPECT_EQ((passes - 1) % 65536, 0u) << passes;
			if (jitGenerates(JitGroup::Repeats))
			{
				EXPECT_GT(t.compiler.stats().nativeInstructions, 0u);
			}
			t.interpreted.dsp.regs().n[7] = uint32_t(passes);
			while (t.interpreted.dsp.regs().instructions < t.compiled.dsp.regs().instructions)
				t.interpreted.dsp.exec();
			t.interpreted.dsp.regs().n[7] = 0xFFFFFF;
			EXPECT_EQ(differences(t.interpreted, t.compiled), "") << passes << " passes";
		}
		EXPECT_EQ(stoppedInside, 1) << "the repeated passes never stopped part way";
	}
}

TEST(DspCompiler, KeepsTablesByProgramWordOnlyForTheUnitsAtEveryBoundary)
{
	// one entry per P word (96 MiB on an 8 M-word P) that only the units'
	// step at every boundary looks at
	for (const bool everyBoundary : {false, true})
	{
		Machine m(MemSize);
		JitConfig config;
		config.unitsAtEveryBoundary = everyBoundary;
		Jit compiler(m.dsp, config);
		// (the tables are the chain's, made by the first run)
		compiler.run(1);
		const size_t words = m.dsp.memory().size(MemArea_P);
		ASSERT_GT(words, 0u);
		EXPECT_EQ(compiler.boundaryTableBytes(), everyBoundary ? words * (sizeof(void*) + sizeof(uint32_t)) : 0u)
			<< (everyBoundary ? "on" : "off");
	}
}

TEST(DspCompiler, ScalingBitAsDocumented)
{
	// The moves are generated for no scaling; the scaled modes leave the
	// generated code for the interpreter.
	uint64_t runs = 0, generated = 0;
	scaling::checkAll(
		[&](Machine& m, uint32_t stop) {
			Jit jit(m.dsp);
			for (int i = 0; i < 4 && m.dsp.regs().pc != stop; ++i)
				jit.run(1);
			++runs;
			const JitBlockRuntimeData* b = jit.blockAt(0x100);
			generated += b && b->nativeInstructions > 0;
		},
		[] { return std::make_unique<Machine>(MemSize); });
	EXPECT_EQ(generated, runs);
}

TEST(DspCompiler, RepeatedDataAluInstructionsMatchTheInterpreter)
{
	// REP #n, REP N7 and REP X:$10 of instructions that set condition codes
	// (some with a parallel move, some with condition codes left pending,
	// some writing them at once), after an addition whose codes are still
	// pending, and a move of SR after: all of it generated, the repeated
	// passes in a loop from six on.
	static constexpr uint32_t ops[] = {
		0x200040,	// add x0,a
		0x446040,	// add x0,a x0,x:(r0)
		0x200032,	// asl a
		0x018040,	// div x0,a
		0x200019,	// rnd b
		0x200050,	// add y0,a
		0x200046,	// and x0,a
		0x200021,	// adc x,a
		0x200012,	// addl b,a
		0x200015,	// maxm a,b
		0x20004F,	// cmpm x0,b
		0xFE5CE6,	// mac -x1,y0,a b,x:(r4)+ y:(r2)+,a (the move loads A too)
		0xDBD3F1,	// mpyr y1,x1,a x:(r3)-,a y:(r6)+n6,b
		0x2055C2,	// mac x0,y1,a (r5)+n5
	};
	for (const uint32_t op : ops)
		for (const uint32_t count : {1u, 3u, 6u, 0u})
			for (const uint32_t form : {0u, 1u, 2u})
			{
				Twins t;
				static constexpr uint32_t reps[] = {0x0600A0, 0x06DF20, 0x061020};	// rep #n, rep n7, rep x:$10
				t.program(0x100, {
					0x200050,	// add y0,a
					reps[form] | (form == 0 ? count << 8 : 0),
					op,
					0x0451B9,	// movec sr,r1
					0x0C0104,	// jmp $104
				});
				DspRegs r = t.compiled.dsp.regs();
				r.x = 0x400000;
				r.y = 0x600000;
				r.a = int64_t(0x3FFFFF) << 32;
				r.b = int64_t(0x123456) << 32 | int64_t(0x800000) << 8;
				r.r[0] = 0x20;
				r.n[7] = count;
				t.setRegs(r);
				t.interpreted.mem.set(MemArea_X, 0x10, count);
				t.compiled.mem.set(MemArea_X, 0x10, count);
				const std::string name = "op " + std::to_string(op) + " count " + std::to_string(count) + " form " +
										 std::to_string(form);
				EXPECT_EQ(t.run(10, 0x104), "") << name;
				EXPECT_EQ(t.compiled.dsp.regs().pc, 0x104u) << name;
				const JitBlockRuntimeData* b = t.compiler.blockAt(0x100);
				ASSERT_NE(b, nullptr) << name;
				// the REP and its instruction count two, compiled and generated
				EXPECT_EQ(b->instructions, 5u) << name;
				if (jitGenerates(JitGroup::Repeats))
				{
					EXPECT_EQ(b->nativeInstructions, 5u) << name;
				}
				if (jitGenerates(JitGroup::Repeats))
				{
					EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << name;
				}
			}
}

TEST(DspCompiler, RepeatCountsFromZeroToTheLargestRunAsInTheInterpreter)
{
	// REP #n and REP N7 with counts 0 (SR's SC bit clear and set), 1, 2 and
	// the largest each form holds (4,095 immediate, 65,535 in N7), of an
	// instruction counting its passes, a NOP (only counted) and a DIV
	// (written as one unit): a count of 0 is one pass, the SC bit alike.
	// Interpreter and compiled code agree on every register, the executed
	// instructions and the cycles; both count 2 + passes instructions (the
	// REP, the passes, the jump) and each pass past the first adds the
	// cycles of one.
	struct Count
	{
		uint32_t n;
		bool sixteenBit;
	};
	static constexpr Count counts[] = {{1, false}, {2, false}, {0, false}, {0, true}, {0xFFF, false}, {0xFFFF, false}};
	static constexpr std::pair<uint32_t, const char*> ops[] = {
		{0x000008, "inc a"}, {0x000000, "nop"}, {0x018040, "div x0,a"}};
	for (const auto& [op, opName] : ops)
		for (const bool fromRegister : {false, true})
		{
			uint64_t oneCycles[2] = {0, 0};	// count 1: the interpreter's, the compiled twin's
			uint64_t passCycles = 0;
			int64_t onePass = 0;	// what one pass adds to A
			for (const Count& c : counts)
			{
				if (!fromRegister && c.n > 0xFFF)
					continue;
				Twins t;
				const uint32_t rep = fromRegister ? 0x06DF20u	// rep n7
												  : 0x0600A0u | (c.n & 0xFF) << 8 | c.n >> 8;	// rep #n
				t.program(0x100, {rep, op, 0x0C0102});	// ..., jmp to itself
				DspRegs r = t.compiled.dsp.regs();
				r.sr = c.sixteenBit ? 1u << SR_SC : 0u;
				r.x = 0x200000;
				r.a = int64_t(0x000123) << 24;
				r.n[7] = c.n;
				r.lc = 0x77;
				t.setRegs(r);
				const std::string name = std::string(opName) + (fromRegister ? ", rep n7 = " : ", rep #") +
										 std::to_string(c.n) + (c.sixteenBit ? ", SC set" : "");
				EXPECT_EQ(t.run(10, 0x102), "") << name;
				ASSERT_EQ(t.compiled.dsp.regs().pc, 0x102u) << name;
				const uint64_t passes = c.n == 0 ? 1 : c.n;
				for (const Machine* m : {&t.interpreted, &t.compiled})
				{
					EXPECT_EQ(m->dsp.regs().instructions, 2 + passes) << name;
					EXPECT_EQ(m->dsp.regs().lc, 0x77u) << name;
				}
				const int64_t added = t.compiled.dsp.regs().a - r.a;
				if (c.n == 1)
				{
					onePass = added;
				}
				else if (op == 0x000008)
				{
					EXPECT_EQ(added, int64_t(passes) * onePass) << name;
				}
				// the REP and its passes written as host code, none handed
				// to the interpreter
				if (jitGenerates(JitGroup::Repeats))
				{
					EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << name;
				}
				const uint64_t cycles[2] = {t.interpreted.dsp.regs().cycles, t.compiled.dsp.regs().cycles};
				if (c.n == 1)
				{
					oneCycles[0] = cycles[0];
					oneCycles[1] = cycles[1];
				}
				else if (c.n == 2)
					passCycles = cycles[0] - oneCycles[0];
				else
				{
					ASSERT_GT(passCycles, 0u) << name;
					EXPECT_EQ(cycles[0], oneCycles[0] + (passes - 1) * passCycles) << name;
					EXPECT_EQ(cycles[1], oneCycles[1] + (passes - 1) * passCycles) << name;
				}
			}
		}
}

TEST(DspCompiler, LongRepeatsOfInstructionsThatCallOutMatchTheInterpreter)
{
	// REP #n with n past the passes written out, of moves through the
	// peripheral registers and beyond memory (calls out of generated code
	// inside the passes' loop) and of instructions that keep several
	// temporaries, against the interpreter: the passes' count survives
	// what each pass does.
	QuietLog quiet;
	static constexpr uint32_t ops[] = {
		0x08C609,	// movep y0,x:$ffffc9
		0x085C88,	// movep x:$ffffc8,x:(r4)+
		0x56DD00,	// move x:(r5)+,a
		0x07DE0D,	// movep x:(r6)+,x:$ffff8d
		0xF098D2,	// mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0
		0xF0C8D2,	// mac x0,y0,a x:(r0)+,x0 y:(r5)+,y0
		0x018040,	// div x0,a
		0x446040,	// add x0,a x0,x:(r0)
	};
	for (const uint32_t op : ops)
		for (const uint32_t count : {5u, 9u, 23u})
		{
			Twins t;
			t.program(0x100, {
				0x0600A0 | count << 8,	// rep #count
				op,
				0x000008,				// inc a
				0x0C0103,				// jmp $103
			});
			DspRegs r = t.compiled.dsp.regs();
			r.x = 0x400000;
			r.y = 0x123456;
			r.a = int64_t(0x3FFFFF) << 32;
			r.r[0] = 0x20;
			r.r[4] = 0xFFFFA0;
			r.r[5] = 0xFFFF90;
			r.r[6] = 0xFFFFB0;
			t.setRegs(r);
			const std::string name = "op " + std::to_string(op) + " count " + std::to_string(count);
			EXPECT_EQ(t.run(10, 0x103), "") << name;
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x103u) << name;
			// the repeat ran as generated code, its passes in the loop
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << name;
		}
}

// The registers the repeated-MAC tests start from at PC $100: the status
// register's condition codes and both accumulators varying with `k`, X and
// Y with the given high words over fixed low words.
DspRegs repeatedMacRegs(const Twins& t, uint32_t k, uint32_t xHigh, uint32_t yHigh)
{
	DspRegs r = t.compiled.dsp.regs();
	r.pc = 0x100;
	r.sr = 0x300 | (k * 37 & 0xFF);
	r.a = int64_t(0x00123456789ABCull + k * 0x10203);
	r.b = int64_t(0xFF876543210000ull - k * 0x30201);
	r.x = 0x400000 | (uint64_t(xHigh) << 24);
	r.y = 0x2AAAAA | (uint64_t(yHigh) << 24);
	return r;
}

// The block at $100 written whole as host code (where the compiler
// generates repeats).
void expectRepeatGenerated(const Twins& t, const std::string& name)
{
	if (!jitGenerates(JitGroup::Repeats))
		return;
	const JitBlockRuntimeData* b = t.compiler.blockAt(0x100);
	ASSERT_NE(b, nullptr) << name;
	EXPECT_EQ(b->nativeInstructions, b->instructions) << name;
}

TEST(DspCompiler, RepeatedMovesThroughModuloBuffersMatchTheInterpreter)
{
	// REP #n, REP N7 and REP X:$10 of instructions whose parallel moves step
	// through modulo buffers (sizes 4, 5, 13 and 16 at $40, and bit-reversed),
	// R0 starting at the buffer's base, in it, at its top and just above it,
	// with counts of 0 to 40 (passes that go round the buffer several times)
	// and every condition code set or clear on the way in: generated where
	// the buffer is a modulo one, the same registers and memory as the
	// interpreter's after.
	const std::vector<std::string> lines = {
		"mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0", "mac y0,x1,b x:(r0)-,x1 y:(r4)+n4,y1", "move x:(r0)+n0,a",
		"add x0,a a,x:(r0)+", "move b,y:(r0)-n0", "move l:(r0)+,b",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	struct Buffer
	{
		uint32_t m;
		const char* name;
	};
	static constexpr Buffer buffers[] = {{3, "modulo 4"}, {4, "modulo 5"}, {12, "modulo 13"}, {15, "modulo 16"}, {0, "bit-reversed"}};
	static constexpr uint32_t reps[] = {0x0600A0, 0x06DF20, 0x061020};	// rep #n, rep n7, rep x:$10
	uint32_t k = 0;
	for (size_t i = 0; i < lines.size(); ++i)
		for (const uint32_t count : {0u, 1u, 2u, 5u, 17u, 40u})
			for (const uint32_t form : {0u, 1u, 2u})
			{
				for (const Buffer& buf : buffers)
				{
					// a block written for one buffer (a new mode drops it)
					Twins t;
					t.program(0x100, {reps[form] | (form == 0 ? (count & 0xFF) << 8 | (count >> 8) : 0), words[i].first, 0x0C0102});
					const uint32_t size = buf.m == 0 ? 16 : buf.m + 1;
					for (const uint32_t start : {0u, size / 2, size - 1, size})
					{
						const std::string name = lines[i] + ", " + buf.name + ", start +" + std::to_string(start) +
												 ", count " + std::to_string(count) + ", form " + std::to_string(form);
						DspRegs r = repeatedMacRegs(t, k, 0x5A5A5A, 0x654321);
						r.r[0] = 0x40 + start;
						r.n[0] = buf.m == 0 ? 8 : 3;	// a step of 3, or half the bit-reversed buffer
						r.r[4] = 0x87;
						r.n[4] = 5;
						r.n[7] = count;
						t.setRegs(r);
						for (Machine* m : {&t.interpreted, &t.compiled})
						{
							m->dsp.set_m(0, buf.m);
							m->dsp.set_m(4, 7);	// R4 in an 8-word buffer at $80
							m->mem.set(MemArea_X, 0x10, count);
							for (uint32_t a = 0x40; a < 0x90; ++a)
							{
								m->mem.set(MemArea_X, a, (a * 0x010307 + k) & 0xFFFFFF);
								m->mem.set(MemArea_Y, a, (a * 0x0A0B0C ^ k) & 0xFFFFFF);
							}
						}
						ASSERT_EQ(t.run(10, 0x102), "") << name;
						EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u) << name;
						expectRepeatGenerated(t, name);
						++k;
					}
				}
			}
}

TEST(DspCompiler, RepeatedModuloStepsOutsidePlainMemoryMatchTheInterpreter)
{
	// REP #15 and REP N7 of MACs whose X and Y moves step round 16-word
	// modulo buffers, the block written with both buffers in plain memory
	// and then run with either one in the last buffer of memory, in the
	// peripheral registers or back in plain memory, every start in its
	// buffer and every condition code on the way in: the same registers and
	// memory as the interpreter's after each run.
	QuietLog quiet;
	const std::vector<std::string> lines = {"mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0", "mac x1,y0,b x:(r0)-,x1 y:(r4)-,y0"};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	static constexpr uint32_t bases[] = {0x40, 0x3FF0, 0xFFFFC0, 0xFFFFF0};
	static constexpr const char* baseNames[] = {"$40", "$3ff0", "$ffffc0", "$fffff0"};
	uint32_t k = 0;
	for (size_t i = 0; i < lines.size(); ++i)
		for (const uint32_t rep : {0x060FA0u, 0x06DF20u})	// rep #15, rep n7
		{
			Twins t;
			t.program(0x100, {rep, words[i].first, 0x0C0102});
			for (Machine* m : {&t.interpreted, &t.compiled})
				for (uint32_t a = 0; a < MemSize; ++a)
				{
					m->mem.set(MemArea_X, a, (a * 0x010307) & 0xFFFFFF);
					m->mem.set(MemArea_Y, a, (a * 0x0A0B0C) & 0xFFFFFF);
				}
			// the first run writes the block for plain memory
			for (const uint32_t x : {0u, 1u, 2u, 3u, 0u})
				for (const uint32_t y : {0u, 1u, 2u, 3u})
					for (const uint32_t start : {0u, 7u, 15u})
					{
						const std::string name = lines[i] + (rep == 0x060FA0u ? ", rep #15" : ", rep n7") + ", x buffer " +
												 baseNames[x] + ", y buffer " + baseNames[y] +
												 ", start +" + std::to_string(start);
						DspRegs r = repeatedMacRegs(t, k, 0x5A5A5A, 0x654321);
						r.r[0] = bases[x] + start;
						r.r[4] = bases[y] + (15 - start);
						r.n[7] = 15;
						t.setRegs(r);
						for (Machine* m : {&t.interpreted, &t.compiled})
						{
							m->dsp.set_m(0, 15);
							m->dsp.set_m(4, 15);
						}
						const uint64_t interpreted = t.compiler.stats().interpretedInstructions;
						ASSERT_EQ(t.run(10, 0x102), "") << name;
						EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u) << name;
						expectRepeatGenerated(t, name);
						// with both buffers in plain memory the passes run as host code
						if (x < 2 && y < 2 && jitGenerates(JitGroup::Repeats)) {
							EXPECT_EQ(t.compiler.stats().interpretedInstructions, interpreted) << name << " ran interpreted";
						}
						++k;
					}
		}
}

TEST(DspCompiler, RepeatedLowWordWritesAfterWholeChangesMatchTheInterpreter)
{
	// X1 and Y1 (or X and Y whole) changed just before a REP of a MAC that
	// loads X0 and Y0 on every pass, then X and Y read whole and by their
	// high words after it: the high words the instructions before left,
	// for counts written out pass by pass and counts looped.
	const std::vector<std::string> before = {"move #>$5a5a5a,x1", "move #>$2b2b2b,y1", "move l:(r2)+,x", "move l:(r2)+,y"};
	const std::vector<std::string> after = {"mac x1,y1,b x,l:(r3)+", "add y,b", "move x1,y:(r1)+", "move y1,x:(r1)+"};
	const auto pre = assembleLines(before);
	const auto post = assembleLines(after);
	ASSERT_EQ(pre.size(), before.size()) << "a56 failed";
	ASSERT_EQ(post.size(), after.size()) << "a56 failed";
	const auto mac = assembleLines({"mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0"});
	ASSERT_EQ(mac.size(), 1u) << "a56 failed";
	uint32_t k = 0;
	for (const auto& [first, second] : {std::pair{0u, 1u}, std::pair{2u, 3u}})
		for (const uint32_t count : {1u, 2u, 4u, 5u, 15u})
			for (const bool fromRegister : {false, true})
		{
			Twins t;
			// rep #count, or rep n7 holding it
			const uint32_t rep = fromRegister ? 0x06DF20u : 0x0600A0 | count << 8;
			t.program(0x100, {pre[first].first, pre[second].first, rep, mac[0].first, post[0].first,
							  post[1].first, post[2].first, post[3].first, 0x0C0108});
			const std::string name = before[first] + " / " + before[second] + (fromRegister ? ", rep n7 = " : ", rep #") + std::to_string(count);
			DspRegs r = repeatedMacRegs(t, k, 0x171717, 0x626262);
			r.n[7] = count;
			r.r[0] = 0x40;
			r.r[1] = 0x200;
			r.r[2] = 0x300;
			r.r[3] = 0x340;
			r.r[4] = 0x80;
			t.setRegs(r);
			for (Machine* m : {&t.interpreted, &t.compiled})
				for (const uint32_t base : {0x40u, 0x300u})
					for (uint32_t a = base; a < base + 0x50; ++a)
					{
						m->mem.set(MemArea_X, a, (a * 0x010307 + k) & 0xFFFFFF);
						m->mem.set(MemArea_Y, a, (a * 0x0A0B0C ^ k) & 0xFFFFFF);
					}
			ASSERT_EQ(t.run(10, 0x108), "") << name;
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x108u) << name;
			expectRepeatGenerated(t, name);
			if (jitGenerates(JitGroup::Repeats)) {
				EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << name << " ran interpreted";
			}
			++k;
		}
}

TEST(DspCompiler, CountsReadThroughBitReversedRegistersAreGeneratedAndMatchTheInterpreter)
{
	// REP and DO with their counts from X:ea or Y:ea through a register
	// counting bit-reversed, in every update mode, stepping by a bit
	// of the buffer or by none: the count, the register after and the
	// repeated or looped additions as the interpreter's, all generated.
	uint32_t k = 0;
	for (uint32_t mmm = 0; mmm < 5; ++mmm)
		for (const bool loop : {false, true})
			for (const uint32_t n : {0u, 3u, 6u})
				for (const uint32_t s : {0u, 1u})
					for (const uint32_t step : {1u, 8u, 0x20u})
					{
						Twins t;
						const uint32_t ea = (mmm << 11) | (n << 8) | (s << 6);
						uint32_t stop = 0x102;
						if (loop)
						{
							t.program(0x100, {0x064000 | ea, 0x102, 0x200040, 0x0C0103});	// do x/y:ea,$102 / add x0,a
							stop = 0x103;
						}
						else
							t.program(0x100, {0x064020 | ea, 0x200040, 0x0C0102});	// rep x/y:ea / add x0,a
						DspRegs r = t.compiled.dsp.regs();
						r.pc = 0x100;
						r.r[n] = 0x40 + (k * 7 & 0x3F);
						r.n[n] = step;
						r.x = 0x010203;
						r.a = int64_t(k) << 32;
						r.sr = 0x300 | (k * 29 & 0xFF);
						t.setRegs(r);
						for (Machine* m : {&t.interpreted, &t.compiled})
						{
							m->dsp.set_m(n, 0);
							for (uint32_t a = 0; a < 0x100; ++a)
							{
								m->mem.set(MemArea_X, a, 1 + (a * 5 + k) % 6);
								m->mem.set(MemArea_Y, a, (a * 3 + k) % 7);
							}
						}
						const std::string name = std::string(loop ? "do" : "rep") + " mmm " + std::to_string(mmm) + " r" +
												 std::to_string(n) + (s ? " y" : " x") + " step " + std::to_string(step);
						ASSERT_EQ(t.run(10, stop), "") << name;
						EXPECT_EQ(t.compiled.dsp.regs().pc, stop) << name;
						EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << name;
						++k;
					}
}

TEST(DspCompiler, AModifierWrittenByGeneratedCodeEndsTheBlockAndTheNextUsesTheNewMode)
{
	// MOVEC to M1 between moves through R1, from a register and as a
	// constant: the block ends after the MOVEC, M1's modulus and mask are
	// the interpreter's (a bit-reversed M1 keeps the modulus of the buffer
	// it had), and the moves after it wrap in the new buffer (or count
	// linearly, or bit-reversed), every instruction generated.
	QuietLog quiet;	// (a multiple-wrap-around size that is no power of two is reported)
	for (const std::string form : {"movec x1,m1", "movec #xxxx,m1", "movec #xx,m1"})
		for (const uint32_t m : {0x00000Fu, 0xFFFFFFu, 0x000007u, 0x000FFFu, 0x000005u, 0x00FFFFu, 0x008007u, 0x008005u,
								 0x000000u, 0x010005u, 0x010004u})
		{
			const bool shortForm = form == "movec #xx,m1";
			if (shortForm && m > 0xFF)
				continue;
			char hex[16];
			std::snprintf(hex, sizeof(hex), "$%06x", m);
			const std::string name = form + " m " + hex;
			std::vector<uint32_t> words = {0x205900};	// move (r1)+
			if (shortForm)
				words.push_back(0x0500A1 | (m << 8));
			else if (form == "movec #xxxx,m1")
				words.insert(words.end(), {0x05F421, m});
			else
			{
				const auto movec = assembleLines({form});
				ASSERT_EQ(movec.size(), 1u) << name;
				words.push_back(movec[0].first);
			}
			words.insert(words.end(), {0x205900, 0x205900, 0x205900, 0x0C0100});	// move (r1)+ (3); jmp $100
			Twins t;
			for (uint32_t i = 0; i < words.size(); ++i)
				t.setP(0x100 + i, words[i]);
			DspRegs r = t.compiled.dsp.regs();
			r.pc = 0x100;
			r.r[1] = 0x1C;
			r.x = uint64_t(m) << 24;
			t.setRegs(r);
			for (Machine* x : {&t.interpreted, &t.compiled})
				x->dsp.set_m(1, 0x00000F);	// a buffer of 16 before
			EXPECT_EQ(t.run(12), "") << name;
			const DspRegs& ri = t.interpreted.dsp.regs();
			const DspRegs& rc = t.compiled.dsp.regs();
			EXPECT_EQ(rc.m[1], m) << name;
			EXPECT_EQ(rc.modulus[1], ri.modulus[1]) << name;
			EXPECT_EQ(rc.addressMask[1], ri.addressMask[1]) << name;
			EXPECT_NE(t.compiler.blockAt(0x100 + uint32_t(words.size()) - 4), nullptr) << name;
			if (jitGenerates(JitGroup::StackAndModifiers))
			{
				EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << name;
			}
		}
}

TEST(DspCompiler, ExtensionWordMovesAreGeneratedAndMatchTheInterpreter)
{
	// A2 and B2 read sign-extended and written from the low eight bits:
	// with registers, immediates, memory, read beside a data ALU
	// instruction, as a loop count and as a repeat count. (A move into
	// A2 or B2 beside a data ALU instruction stays with the interpreter.)
	Twins t;
	t.program(0x100, {
		0x214400,			// move a2,x0
		0x216700,			// move b2,y1
		0x20AA00,			// move x1,a2
		0x20CB00,			// move y0,b2
		0x2A8500,			// move #$85,a2
		0x525800,			// move a2,x:(r0)+
		0x53D900,			// move x:(r1)+,b2
		0x5B7000, 0x000010,	// move b2,y:$10
		0x214640,			// add x0,a a2,y0
		0x52E100,			// move x:(r1),a2
		0x06CA00, 0x00010D,	// do a2,$10d
		0x525800,			// move a2,x:(r0)+
		0x53D100,			// move x:(r1)-,b2
		0x06CB20,			// rep b2
		0x000009,			// inc b
		0x0C0111,			// jmp $111
	});
	DspRegs r = t.compiled.dsp.regs();
	r.a = int64_t(0xFE123456789A00ull);	// A2 $fe
	r.b = int64_t(0x017FFFFF000000ull);
	r.x = uint64_t(0x1234A7) << 24;		// X1
	r.y = 0x000002;						// Y0
	r.r[0] = 0x20;
	r.r[1] = 0x30;
	t.setRegs(r);
	for (Machine* m : {&t.interpreted, &t.compiled})
	{
		m->mem.set(MemArea_X, 0x30, 0x000003);
		m->mem.set(MemArea_X, 0x31, 0x000004);
	}
	EXPECT_EQ(t.run(20, 0x111), "");
	const DspRegs& o = t.compiled.dsp.regs();
	EXPECT_EQ(o.pc, 0x111u);
	EXPECT_EQ(t.compiled.x(0x20), 0xFFFF85u) << "A2 read sign-extended";
	EXPECT_EQ(t.compiled.y(0x10), 0x000003u);
	EXPECT_EQ(o.r[0], 0x25u) << "the loop ran four times";
	EXPECT_EQ(uint64_t(o.b) >> 56, 0x04u) << "b2 from memory, then four incs of b";
	if (jitGenerates(JitGroup::ExtensionWords))
	{
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u);
	}
}

TEST(DspCompiler, StackRegisterMovesPushAndPopAsTheInterpreterDoes)
{
	// Writing SSH pushes, reading it pops; SSL is the top entry's low word;
	// SP written sets the stack position.
	Twins t;
	t.program(0x100, {
		0x04C4BC,	// movec x0,ssh
		0x04C6BD,	// movec y0,ssl
		0x05AABC,	// movec #$aa,ssh
		0x0440BD | (17 << 8),	// movec ssl,r1
		0x0440BC | (18 << 8),	// movec ssh,r2
		0x0440BC | (19 << 8),	// movec ssh,r3
		0x0440BB | (20 << 8),	// movec sp,r4
		0x0505BB,	// movec #5,sp
		0x0440BD | (21 << 8),	// movec ssl,r5
		0x0C0109,	// jmp $109
	});
	DspRegs r = t.compiled.dsp.regs();
	r.x = 0x123456;
	r.y = 0x654321;
	r.sp = 1;
	r.sc = 1;
	for (uint32_t i = 0; i < 16; ++i)
		r.ss[i] = 0x010101000000ull * (i + 1) + 0x10 * i;
	t.setRegs(r);
	EXPECT_EQ(t.run(10, 0x109), "");
	const DspRegs& o = t.compiled.dsp.regs();
	EXPECT_EQ(o.r[1], 0x30u);	// the second push sets only SSH: the place keeps its own SSL
	EXPECT_EQ(o.r[2], 0xAAu);
	EXPECT_EQ(o.r[3], 0x123456u);
	EXPECT_EQ(o.r[4], 1u);
	EXPECT_EQ(o.sp, 5u);
	EXPECT_EQ(o.r[5], 0x50u);
	if (jitGenerates(JitGroup::StackAndModifiers))
	{
		EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled);
	}
}

TEST(DspCompiler, CommonDataAluInstructionsAtTheEdgesMatchTheInterpreter)
{
	// The multiply (also rounded), add, subtract, compare, test, transfer
	// (also conditional), clear, logic, shift, ABS, NEG, RND and DIV
	// instructions with their parallel moves, and the L moves, which every back end
	// generates: each twice in a row (the first one's overflow leaves a
	// sticky L under the second one's flags), then a move that leaves the
	// flags as they are, from accumulators and factors at the edges
	// (overflow, carry and borrow, a moved accumulator limited).
	const std::vector<std::string> lines = {
		"mac x0,y0,a", "mac -x1,y1,b", "mpy x0,x0,a", "mpy -y0,y0,b", "mac y0,x1,b x:(r0)+,x0 y:(r4)+,y0",
		"add x,a", "add b,a", "add y1,b a,x1", "sub y0,b", "sub a,b x:(r0)-,y1", "sub x,a", "cmp x1,a", "cmp b,a",
		"tst a", "tst b a,y:(r4)+n4", "tfr x0,a a,x:(r0)+", "tfr b,a", "clr b a,y:(r4)-", "and x0,a", "or y1,b",
		"eor x1,a b,x0", "move a,x0", "move b,y1", "move x:(r0)+n0,a", "move y:-(r4),b1", "move #$12,a1",
		"move x0,y:(r4+n4)", "macr x0,y0,a", "mpyr -x1,y1,b x:(r0)+,x1", "rnd a", "rnd b a,x0", "asl a", "asr b",
		"abs a", "neg b", "abs b x:(r0)+,a", "tgt x0,a", "tlt b,a r0,r1", "tne y1,b", "tle a,b r4,r5",
		"move a,l:(r0)+", "move b,l:(r4)-", "move ab,l:(r0)", "move ba,l:(r0)+n0", "move x,l:(r4)+", "move a10,l:(r0)",
		"move l:(r0)+,a", "move l:(r4)-,b10", "move l:(r0),y", "move l:(r0)+n0,ba", "div x0,a", "div y1,b",
		// the move writing the accumulator the operation writes: the
		// operation's result where it changed the value, else the move's
		"mpy x0,y0,a x:(r0)+,a y:(r4)+,y0", "mpy -x1,y1,b x:(r0)+,x0 y:(r4)-,b", "mpyr x0,y0,a x:(r0)-,x1 y:(r4)+n4,a",
		"macr -x1,y0,b b,x:(r0)+ y:(r4)-,b", "mac y1,x1,a x:(r0)+,a a,y:(r4)+", "adc x,a x:(r0)+,a y:(r4)+,y0",
		"adc y,b x:(r0)+,x1 y:(r4)+,b", "sbc x,b x:(r0)-,b y:(r4)+,y1", "sbc y,a a,x:(r0)+ y:(r4)-,a",
		"mpy x0,x0,a x:(r0)+,a", "add b,a x:(r0)+n0,a1", "mac x0,y0,b y:(r4)+,b0", "abs a #$12,a", "neg b a,b",
		"mpy x0,y0,a l:(r0)+,a", "mac x0,y0,a a,x:(r0)+ x0,a", "sub x0,b x:(r0)+,b b,y1",
		// the move reading the accumulator the operation writes (the value
		// from before the operation), or writing a half of X or Y the
		// operation reads (the operation's the one from before)
		"mac x0,y0,a a,x0", "add x,a a,x1", "mpy x1,y1,b b,l:(r0)+", "add x,b x:(r0)+,x0 b,y:(r4)+",
		"sub y1,a a,x:(r0)+ y:(r4)+,y1", "asl b b1,x:(r0)+", "rnd a a0,y:(r4)+", "tfr y0,b b,y0",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	const auto tail = assembleLines({"move x0,x:(r1)"});
	ASSERT_EQ(tail.size(), 1u);
	static constexpr uint64_t accs[] = {0, 0x7FFFFFFFFFFFFF00ull, 0x8000000000000000ull, 0x007FFFFF00000000ull,
										0x0080000000000000ull, 0xFF80000000000000ull, 0xFFFFFFFFFFFFFF00ull,
										0x7F80000000000000ull};
	static constexpr uint64_t factors[] = {0x7FFFFF800000ull, 0x7FFFFF7FFFFFull, 0x800000800000ull, 0x000001FFFFFFull,
										   0x000000000000ull};
	for (size_t i = 0; i < lines.size(); ++i)
	{
		Twins t;
		t.program(0x100, {words[i].first, words[i].first, tail[0].first, 0x0C0103});
		uint32_t k = 0;
		for (const uint64_t a : accs)
			for (const uint64_t f : factors)
			{
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x100;
				r.a = int64_t(a);
				r.b = int64_t(accs[(k * 3) % 8]);
				r.x = f;
				r.y = factors[(k + 2) % 5];
				r.sr = 0x300 | (k & 1 ? 1u << SR_C : 0) | (k & 2 ? 1u << SR_V : 0);
				r.r[0] = 0x10 + k;
				r.r[4] = 0x20 + k;
				r.n[0] = 3;
				r.n[4] = 0xFFFFFE;
				t.setRegs(r);
				t.compiled.mem.set(MemArea_X, 0x10 + k, uint32_t(f) & 0xFFFFFF);
				t.interpreted.mem.set(MemArea_X, 0x10 + k, uint32_t(f) & 0xFFFFFF);
				const std::string d = t.run(2, 0x103);
				ASSERT_EQ(d, "") << lines[i] << " a " << std::hex << a << " x " << f;
				++k;
			}
		// on every host, all generated
		EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << lines[i];
	}
}

TEST(DspCompiler, ConditionsReadRightAfterTheInstructionThatSetTheFlags)
{
	// Each condition read by a conditional transfer and by a conditional
	// jump straight after an instruction that sets the flags (which may
	// still be pending then), from accumulators and factors at the edges.
	const std::vector<std::string> setters = {"add x0,a", "sub y0,a", "cmp x1,a", "tst a", "mac x0,y0,a", "asl a", "neg a", "addl b,a"};
	const std::vector<std::string> conditions = {"cc", "cs", "ge", "lt", "ne", "eq", "pl", "mi", "gt", "le", "ec", "es", "lc", "ls", "nn", "nr"};
	std::vector<std::string> lines = setters;
	for (const std::string& c : conditions)
	{
		lines.push_back("t" + c + " x1,b");
		lines.push_back("j" + c + " $140");
	}
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	static constexpr uint64_t accs[] = {0, 0x7FFFFFFFFFFFFF00ull, 0x8000000000000000ull, 0x007FFFFF00000000ull,
										0xFF80000000000000ull, 0xFFFFFFFFFFFFFF00ull};
	static constexpr uint64_t factors[] = {0x7FFFFF800000ull, 0x800000800000ull, 0x000001FFFFFFull, 0x000000000000ull};
	for (size_t s = 0; s < setters.size(); ++s)
		for (size_t c = 0; c < conditions.size(); ++c)
		{
			const auto& tcc = words[setters.size() + 2 * c];
			const auto& jcc = words[setters.size() + 2 * c + 1];
			Twins t;
			// setter, Tcc, setter, Jcc $140; at $140 and after the jump: JMP to itself
			t.program(0x100, {words[s].first, tcc.first, words[s].first, jcc.first, jcc.second, 0x0C0105});
			t.setP(0x140, 0x0C0140);
			uint32_t k = 0;
			for (const uint64_t a : accs)
				for (const uint64_t f : factors)
				{
					DspRegs r = t.compiled.dsp.regs();
					r.pc = 0x100;
					r.a = int64_t(a);
					r.b = int64_t(accs[(k * 5) % 6]);
					r.x = f;
					r.y = factors[(k + 1) % 4];
					r.sr = 0x300 | (k & 1 ? 1u << SR_C : 0) | (k & 2 ? 1u << SR_V : 0) | (k & 4 ? 1u << SR_L : 0);
					t.setRegs(r);
					const std::string d = t.run(1);
					ASSERT_EQ(d, "") << setters[s] << " then " << conditions[c] << " a " << std::hex << a << " x " << f;
					++k;
				}
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled)
				<< setters[s] << " then " << conditions[c];
		}
}

TEST(DspCompiler, MoreDataAluInstructionsMatchTheInterpreter)
{
	// ADC, SBC, ADDL, ADDR, SUBL, SUBR, CMPM, MAX, MAXM, NORM, CLB, MERGE,
	// EXTRACT, EXTRACTU and INSERT with a field from the extension word or a register,
	// each from accumulators at the edges and condition codes that steer
	// them (C, E, U, Z, the sixteen-bit mode for NORM's register); every
	// one generated.
	struct Op
	{
		std::vector<uint32_t> words;
		const char* name;
	};
	const Op ops[] = {
		{{0x200021}, "adc x,a"}, {{0x200039}, "adc y,b"}, {{0x200025}, "sbc x,a"}, {{0x20003D}, "sbc y,b"},
		{{0x200012}, "addl b,a"}, {{0x20001A}, "addl a,b"}, {{0x200002}, "addr b,a"}, {{0x20000A}, "addr a,b"},
		{{0x200016}, "subl b,a"}, {{0x20001E}, "subl a,b"}, {{0x200006}, "subr b,a"}, {{0x20000E}, "subr a,b"},
		{{0x200007}, "cmpm b,a"}, {{0x20004F}, "cmpm x0,b"}, {{0x20007F}, "cmpm y1,b"},
		{{0x20001D}, "max a,b"}, {{0x200015}, "maxm a,b"}, {{0x44F41D, 0x123456}, "max a,b #>$123456,x0"},
		// B from the move too: A where MAX or MAXM changed B, else the move's word
		{{0xFC9815}, "maxm a,b x:(r0)+,b y:(r4)+,y0"}, {{0xF39815}, "maxm a,b x:(r0)+,x0 y:(r4)+,b"},
		{{0xFB181D}, "max a,b a,x:(r0)+ y:(r4)+,b"}, {{0x907015}, "maxm a,b x0,x:(r0)- y0,y:(r7)+n7"},
		{{0x01DB15}, "norm r3,a"}, {{0x01DB1D}, "norm r3,b"},
		{{0x0C1E01}, "clb a,b"}, {{0x0C1E03}, "clb b,b"}, {{0x0C1E00}, "clb a,a"},
		{{0x0C1B8C}, "merge x1,a"}, {{0x0C1B85}, "merge a1,b"},
		{{0x0C1801, 0x008004}, "extract #8/4,a,b"}, {{0x0C1810, 0x018014}, "extract #24/20,b,a"},
		{{0x0C1800, 0x038000}, "extract #56/0,a,a"}, {{0x0C1801, 0x010030}, "extract #16/48,a,b"},
		{{0x0C1801, 0x000003}, "extract #0/3,a,b"}, {{0x0C1801, 0x039000}, "extract #57/0,a,b"},
		{{0x0C1881, 0x008004}, "extractu #8/4,a,b"}, {{0x0C1891, 0x02801E}, "extractu #40/30,b,b"},
		{{0x0C1881, 0x00803C}, "extractu #8/60,a,b"},
		{{0x0C1940, 0x008004}, "insert #8/4,x0,a"}, {{0x0C1921, 0x020010}, "insert #32/16,a0,b"},
		{{0x0C1970, 0x018028}, "insert #24/40,y1,a"}, {{0x0C1951, 0x000005}, "insert #0/5,y0,b"},
		{{0x0C1961, 0x00C037}, "insert #12/55,x1,b"},
		// the field from a register: X and Y change with every state below
		{{0x0C1A09}, "extract x0,a,b"}, {{0x0C1A1E}, "extract y1,b,a"}, {{0x0C1A8C}, "extractu x1,a,a"},
		{{0x0C1A97}, "extractu b1,b,b"}, {{0x0C1B58}, "insert x0,y0,a"}, {{0x0C1B2F}, "insert y1,a0,b"},
		{{0x0C1B65}, "insert a1,x1,b"},
		// the control word or the field from D's own halves
		{{0x0C1B24}, "insert a1,a0,a"}, {{0x0C1B37}, "insert b1,b0,b"}, {{0x0C1A04}, "extract a1,a,a"},
		{{0x0C1A96}, "extractu b1,b,a"},
		{{0x0C1E28}, "normf x0,a"}, {{0x0C1E2F}, "normf y1,b"}, {{0x0C1E25}, "normf a1,b"},
		{{0x44F400, 0xFFFFF8, 0x0C1E28}, "normf x0,a by -8"}, {{0x44F400, 0xFFFFC8, 0x0C1E28}, "normf x0,a by -56"},
		{{0x44F400, 0x00003F, 0x0C1E29}, "normf x0,b by 63"}, {{0x44F400, 0xFFFFFF, 0x0C1E29}, "normf x0,b by -1"},
	};
	static constexpr uint64_t accs[] = {0, 0x7FFFFFFFFFFFFF00ull, 0x8000000000000000ull, 0x007FFFFF00000000ull,
										0x0080000000000000ull, 0xFF80000000000000ull, 0xFFFFFFFFFFFFFF00ull,
										0x0000000180000000ull, 0x00C0000000000100ull, 0xFF3FFFFFFFFFFF00ull};
	static constexpr uint32_t srs[] = {0x300, 0x301, 0x300 | (1u << SR_E), 0x300 | (1u << SR_U),
									   0x300 | (1u << SR_U) | (1u << SR_Z), 0x301 | (1u << SR_U) | (1u << SR_SC),
									   0x300 | (1u << SR_E) | (1u << SR_SC)};
	for (const Op& op : ops)
	{
		Twins t;
		const uint32_t stop = t.programThenPark(op.words);
		uint32_t k = 0;
		for (const uint64_t a : accs)
			for (const uint64_t b : accs)
			{
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x100;
				r.a = int64_t(a);
				r.b = int64_t(b);
				r.x = 0x800000A5A5A5ull + k * 0x010203040506ull;
				r.y = 0x7FFFFF000001ull ^ (uint64_t(k) << 20);
				r.sr = srs[k % 7];
				r.r[3] = (k & 1) ? 0 : 0xFFFFFF;
				t.setRegs(r);
				const std::string d = t.run(2, stop);
				ASSERT_EQ(d, "") << op.name << " a " << std::hex << a << " b " << b << " sr " << r.sr;
				++k;
			}
		EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << op.name;
	}
}

namespace
{
	// An instruction form to check: its words, and its name for messages.
	struct Form
	{
		std::vector<uint32_t> words;
		std::string name;
	};

	// Each form, followed by a jump to itself, from random register states
	// (every condition code byte among them; A1, B1, X0, Y0, X1 and Y1
	// often holding a shift count at an edge), run by the compiler and by
	// the interpreter alike; and every one of them generated. With
	// memoryAndModes X and Y memory hold random words and each address
	// register is linear or a modulo buffer of random size; with
	// bitReversed, half of them count bit-reversed instead.
	void checkForms(const std::vector<Form>& forms, uint32_t states, uint32_t seed, bool memoryAndModes = false,
					bool bitReversed = false)
	{
		std::mt19937 rng(seed);
		auto rnd = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); };
		static constexpr uint64_t counts[] = {0, 1, 2, 7, 8, 23, 24, 25, 31, 32, 47, 48, 55, 56, 57, 62, 63, 64, 0x3F, 0x7F};
		auto word = [&]() -> uint64_t { return rnd(2) ? rnd(0x1000000) : (rnd(0x40000) << 6) | counts[rnd(std::size(counts))]; };
		for (const Form& f : forms)
		{
			Twins t;
			const uint32_t stop = t.programThenPark(f.words);
			if (memoryAndModes)
				for (uint32_t a = 0; a < MemSize; ++a)
					for (const EMemArea area : {MemArea_X, MemArea_Y})
					{
						const uint32_t v = uint32_t(rnd(0x1000000));
						t.interpreted.mem.set(area, a, v);
						t.compiled.mem.set(area, a, v);
					}
			for (uint32_t k = 0; k < states; ++k)
			{
				if (memoryAndModes)
					for (uint32_t n = 0; n < 8; ++n)
					{
						uint32_t m = rnd(3) == 0 ? 0xFFFFFF : uint32_t(rnd(2) ? 1 + rnd(0x40) : 1 + rnd(0x3FFF));
						if (bitReversed && rnd(2))
							m = rnd(4) ? 0 : uint32_t(1 + rnd(0xFF)) << 16;	// the low sixteen bits clear
						t.interpreted.dsp.set_m(n, m);
						t.compiled.dsp.set_m(n, m);
					}
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x100;
				// accumulators: extension byte, A1 (a count now and then), A0
				auto acc = [&]() { return int64_t((rnd(0x100) << 56) | (word() << 32) | (rnd(0x1000000) << 8)); };
				r.a = acc();
				r.b = acc();
				r.x = (word() << 24) | word();
				r.y = (word() << 24) | word();
				r.sr = 0x300 | uint32_t(rnd(4) == 0 ? k & 0xFF : rnd(0x100));
				for (auto& rn : r.r)
					rn = uint32_t(rnd(2) ? rnd(0x100) : rnd(0x1000000));
				r.r[0] = uint32_t(rnd(0x100));
				if (memoryAndModes)
					for (uint32_t n = 0; n < 8; ++n)
					{
						// inside memory mostly, near its ends now and then
						r.r[n] = uint32_t(rnd(4) ? rnd(MemSize) : rnd(2) ? rnd(0x40) : MemSize - 1 - rnd(0x40));
						r.n[n] = uint32_t(rnd(2) ? rnd(0x80) : 0x1000000 - rnd(0x80));
					}
				r.omr = uint32_t(rnd(0x100)) << 8;
				t.setRegs(r);
				const std::string d = t.run(2, stop);
				ASSERT_EQ(d, "") << f.name << " a " << std::hex << r.a << " b " << r.b << " x " << r.x << " y " << r.y << " sr "
								 << r.sr;
			}
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << f.name << " not generated";
		}
	}

	std::string hexWord(uint32_t w)
	{
		std::ostringstream o;
		o << std::hex << w;
		return o.str();
	}
}

TEST(DspCompiler, ShiftsRotatesAndControlLogicInEveryFormAreGeneratedAndMatchTheInterpreter)
{
	// LSL and LSR by every #n and by each register, ASL and ASR by each
	// register from either accumulator, ROL, ROR and NOT alone and with a
	// parallel move, ANDI and ORI on MR, CCR, COM and EOM
	static const char* const sources[8] = {"", "", "a1", "b1", "x0", "y0", "x1", "y1"};
	std::vector<Form> forms;
	for (uint32_t d = 0; d < 2; ++d)
	{
		const std::string dn = d ? "b" : "a";
		for (uint32_t n = 0; n < 32; ++n)
		{
			forms.push_back({{0x0C1E80 | (n << 1) | d}, "lsl #" + std::to_string(n) + "," + dn});
			forms.push_back({{0x0C1EC0 | (n << 1) | d}, "lsr #" + std::to_string(n) + "," + dn});
		}
		for (uint32_t sss = 2; sss < 8; ++sss)
		{
			forms.push_back({{0x0C1E10 | (sss << 1) | d}, std::string("lsl ") + sources[sss] + "," + dn});
			forms.push_back({{0x0C1E30 | (sss << 1) | d}, std::string("lsr ") + sources[sss] + "," + dn});
			for (uint32_t s = 0; s < 2; ++s)
			{
				const std::string sn = s ? "b" : "a";
				forms.push_back({{0x0C1E40 | (s << 4) | (sss << 1) | d}, "asl " + std::string(sources[sss]) + "," + sn + "," + dn});
				forms.push_back({{0x0C1E60 | (s << 4) | (sss << 1) | d}, "asr " + std::string(sources[sss]) + "," + sn + "," + dn});
			}
		}
		for (const auto& [alu, name] : {std::pair{0x37u, "rol "}, std::pair{0x27u, "ror "}, std::pair{0x17u, "not "}})
		{
			forms.push_back({{0x200000 | alu | (d << 3)}, name + dn});
			forms.push_back({{0x44D800 | alu | (d << 3)}, name + dn + " x:(r0)+,x0"});
		}
	}
	static const char* const dests[4] = {"mr", "ccr", "com", "eom"};
	for (uint32_t ee = 0; ee < 4; ++ee)
		for (const uint32_t imm : {0x00u, 0xFFu, 0x5Au, 0xA5u, 0xFCu, 0x03u})
		{
			forms.push_back({{0x0000B8 | (imm << 8) | ee}, "andi #$" + hexWord(imm) + "," + dests[ee]});
			forms.push_back({{0x0000F8 | (imm << 8) | ee}, "ori #$" + hexWord(imm) + "," + dests[ee]});
		}
	checkForms(forms, seeds(96), 161);
}

TEST(DspCompiler, MultipliesByImmediatesMixedSignsAndUnsignedComparesAreGeneratedAndMatchTheInterpreter)
{
	// MPY, MPYR, MAC, MACR by #n and MPYI, MPYRI, MACI, MACRI, each with
	// every source, destination and sign; MPY and MAC signed by unsigned
	// and unsigned by unsigned, DMAC in its three kinds, with every pair of
	// factors (a sample of them); CMPU with every source
	std::mt19937 rng(162);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	static const char* const kinds[4] = {"mpy", "mpyr", "mac", "macr"};
	std::vector<Form> forms;
	for (uint32_t v = 0; v < 4; ++v)
		for (uint32_t f = 0; f < 16; ++f)
		{
			// f: QQ (or qq), d and k
			for (const uint32_t n : {0u, 1u, 23u, 24u, 31u, rnd(32)})
				forms.push_back({{0x0100C0 | (n << 8) | (f << 2) | v}, std::string(kinds[v]) + " S,#" + std::to_string(n) + " " + hexWord(f)});
			for (const uint32_t ext : {0x800000u, 0x7FFFFFu, 0x000001u, rnd(0x1000000)})
				forms.push_back({{0x0141C0 | (f << 2) | v, ext}, std::string(kinds[v]) + "i #$" + hexWord(ext) + " " + hexWord(f)});
		}
	static const char* const mixed[3] = {"mpysu", "macsu", "dmac"};
	static constexpr uint32_t mixedBase[3] = {0x012780, 0x012680, 0x012480};
	for (uint32_t m = 0; m < 3; ++m)
		for (uint32_t i = 0; i < 48; ++i)
		{
			const uint32_t w = mixedBase[m] | (m == 2 ? rnd(2) << 8 : 0) | (rnd(2) << 6) | rnd(0x40);
			forms.push_back({{w}, std::string(mixed[m]) + " " + hexWord(w)});
		}
	for (uint32_t g = 0; g < 16; ++g)
		forms.push_back({{0x0C1FF0 | g}, "cmpu " + hexWord(g)});
	checkForms(forms, seeds(24), 163);
}

// REP of DIV: every pass count around the edges of the written-out and the
// looping forms, counted by an immediate and by N7, into either accumulator
// by each of the four divisors, from random dividends and divisors of both
// signs (also below the divisor, as a division has them, and powers of two)
// with C and L set or clear: the results, C, V and L, are the interpreter's.
TEST(DspCompiler, RepeatedDivisionsMatchTheInterpreterForEveryPassCount)
{
	std::vector<uint32_t> counts;
	for (uint32_t n = 1; n <= 30; ++n)
		counts.push_back(n);
	for (uint32_t n : {63u, 64u, 65u, 100u, 4095u})
		counts.push_back(n);
	std::mt19937 rng(1462);
	const auto word = [&] { return uint32_t(rng()) & 0xFFFFFF; };
	const auto acc56 = [](uint64_t a56) { return int64_t(a56 << 8); };
	uint32_t checked = 0;
	for (uint32_t n : counts)
		for (bool byRegister : {false, true})
			for (uint32_t d = 0; d < 2; ++d)
				for (uint32_t jj = 0; jj < 4; ++jj)
					for (uint32_t k = 0; k < 4; ++k)
					{
						const uint32_t rep = byRegister ? 0x06DF20u : 0x0600A0u | ((n & 0xFF) << 8) | (n >> 8);
						const uint32_t div = 0x018040u | (jj << 4) | (d << 3);
						Twins t;
						const uint32_t park = t.programThenPark({rep, div});
						DspRegs r = t.compiled.dsp.regs();
						r.pc = 0x100;
						r.n[7] = n;
						r.x = (uint64_t(word()) << 24) | word();
						r.y = (uint64_t(word()) << 24) | word();
						uint32_t s = uint32_t((jj & 1 ? r.y : r.x) >> (jj & 2 ? 24 : 0)) & 0xFFFFFF;
						if (k == 1)
						{
							// a power of two, either sign
							s = (0x800000u >> (rng() % 23)) ^ (rng() & 1 ? 0xFFFFFFu : 0u);
							s &= 0xFFFFFF;
							const uint64_t other = (jj & 1 ? r.y : r.x) & (jj & 2 ? 0xFFFFFFull : 0xFFFFFF000000ull);
							(jj & 1 ? r.y : r.x) = other | (uint64_t(s) << (jj & 2 ? 24 : 0));
						}
						uint64_t dividend = (uint64_t(word()) << 32) | (uint64_t(word()) << 8) | uint64_t(rng() & 0xFF);
						if (k < 2)
						{
							// below the divisor, with a random fraction below it
							const uint64_t mag = uint64_t(s & 0x800000 ? (0x1000000 - s) : s);
							dividend = mag > 1 ? ((uint64_t(rng()) % (mag - 1)) << 24) | word() : word();
							if (rng() & 1)
								dividend = 0 - dividend;
						}
						(d ? r.b : r.a) = acc56(dividend & 0xFFFFFFFFFFFFFFull);
						r.sr = (r.sr & ~((1u << SR_C) | (1u << SR_V) | (1u << SR_L))) | ((rng() & 1) << SR_C) |
							   ((rng() & 1) << SR_V) | ((k == 3) << SR_L);
						t.setRegs(r);
						EXPECT_EQ(t.run(2, park), "") << (byRegister ? "rep n7 " : "rep #") << n << ", div jj=" << jj << " into " << "ab"[d] << ", case " << k;
						EXPECT_EQ(t.compiled.dsp.regs().instructions, t.interpreted.dsp.regs().instructions);
						++checked;
					}
	EXPECT_EQ(checked, counts.size() * 2 * 2 * 4 * 4);
}

// REP #n DIV is one unit of branch-free steps up to 24 passes, each as long
// as the one before, and a host loop beyond, which is as long for any count
// (of the same size: a larger one's counter additions take longer
// constants). From 4 passes to 24 a shortcut for a divisor of a power of
// two comes first, as long for every count.
TEST(DspCompiler, RepeatedDivisionsAreWrittenOutThenLooped)
{
	const auto hostInstructions = [](uint32_t n) {
		Twins t;
		const uint32_t park = t.programThenPark({0x0600A0u | ((n & 0xFF) << 8) | (n >> 8), 0x018040});
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.x = 0x000000300000ull;
		r.a = int64_t(0x00000012345600ull) << 8;
		t.setRegs(r);
		EXPECT_EQ(t.run(2, park), "") << n;
		// (counted on AArch64, where the unit keeps to four temporaries)
		EXPECT_LE(t.compiler.stats().tempsHeld[size_t(Rep_xxx)], 4u) << n;
		return t.compiler.stats().hostInstructions;
	};
	const uint64_t two = hostInstructions(2), three = hostInstructions(3);
	const uint64_t step = three - two;
	EXPECT_GT(three, two);
	EXPECT_LE(step, 8u) << "a written-out step is a few host instructions";
	const uint64_t shortcut = hostInstructions(4) - (two + 2 * step);
	EXPECT_GT(shortcut, 0u);
	EXPECT_LE(shortcut, 30u) << "the shortcut is a few host instructions";
	for (uint32_t n = 4; n <= 24; ++n)
		EXPECT_EQ(hostInstructions(n), two + step * (n - 2) + shortcut) << n;
	const uint64_t loop = hostInstructions(25);
	EXPECT_LT(loop, hostInstructions(24));
	for (uint32_t n : {26u, 64u, 65u})
		EXPECT_EQ(hostInstructions(n), loop) << n;
}

namespace
{
	// Runs REP #n DIV (a DIV S,D word) once from the given registers in both
	// twins, compiled with its shortcut counted; returns the differences
	// from the interpreter, and in took whether the shortcut was taken.
	struct CountedDivision
	{
		Twins t{MemSize, [] {
			JitConfig c = generatingAll();
			c.countClosedFormDivisions = true;
			return c;
		}()};
		uint32_t park;
		CountedDivision(uint32_t n, uint32_t div) : park(t.programThenPark({0x0600A0u | ((n & 0xFF) << 8) | (n >> 8), div})) {}
		std::string run(const DspRegs& from, bool& took)
		{
			DspRegs r = from;
			r.pc = 0x100;
			r.instructions = t.compiled.dsp.regs().instructions;
			r.cycles = t.compiled.dsp.regs().cycles;
			t.interpreted.dsp.regs().instructions = r.instructions;
			t.setRegs(r);
			t.interpreted.dsp.regs().instructions = r.instructions;
			const uint64_t before = t.compiler.stats().closedFormDivisions;
			const std::string d = t.run(2, park);
			const uint64_t runs = t.compiler.stats().closedFormDivisions - before;
			EXPECT_LE(runs, 1u);
			took = runs == 1;
			return d;
		}
	};
}

// REP #n DIV by a power of two of either sign, 2^t at the divisor's place
// (A1) for every t, from 4 passes to 24, into either accumulator by each of
// the four divisors: a dividend 0 <= D < |S| (A0 anything) takes the
// shortcut, which gives the interpreter's D, C, V and L (Z, N, U and E as
// they were) with C and L set or clear; a negative dividend, one of |S| or
// more and a divisor of no power of two take the steps.
TEST(DspCompiler, RepeatedDivisionsByAPowerOfTwoTakeTheShortcutAsTheStepsWouldGo)
{
	std::mt19937_64 rng(1623);
	const auto acc56 = [](uint64_t a56) { return int64_t(a56 << 8); };
	uint32_t shortcuts = 0, steps = 0;
	for (uint32_t n = 4; n <= 24; ++n)
	{
		const uint32_t jj = n % 4, d = (n / 4) & 1;
		CountedDivision unit(n, 0x018040u | (jj << 4) | (d << 3));
		for (uint32_t tz = 0; tz < 24; ++tz)
			for (const bool negative : {false, true})
			{
				if (tz == 23 && !negative)
					continue;	// (+2^23 is no 24-bit word)
				const uint32_t mag = 1u << tz;
				const uint32_t s = negative ? (0x1000000u - mag) & 0xFFFFFF : mag;
				const uint64_t limit = uint64_t(mag) << 24;	// |S| as the 56-bit accumulator
				struct Dividend
				{
					uint64_t d56;
					bool takes;
				};
				std::vector<Dividend> dividends = {{0, true}, {limit - 1, true}, {limit >> 1, true},
												   {rng() % limit, true}, {rng() % (limit >> (rng() % (tz + 24))), true},
												   {limit, false}, {limit + (rng() % limit), false},
												   {0 - (1 + rng() % limit), false}, {0 - limit, false}};
				// by no power of two: 3 * 2^(t-1) (3 for t = 0), -(2^23 - 1) for t = 23
				const uint32_t m3 = tz ? (mag | (mag >> 1)) : 3;
				const uint32_t other = negative ? (tz == 23 ? 0x800001u : (0x1000000u - m3) & 0xFFFFFF) : m3;
				for (uint32_t c = 0; c < 2; ++c)
					for (size_t i = 0; i < dividends.size() + 1; ++i)
					{
						const bool byOther = i == dividends.size();
						const Dividend dv = byOther ? Dividend{rng() % limit, false} : dividends[i];
						const uint32_t divisor = byOther ? other : s;
						DspRegs r = unit.t.compiled.dsp.regs();
						r.x = (uint64_t(rng() & 0xFFFFFF) << 24) | (rng() & 0xFFFFFF);
						r.y = (uint64_t(rng() & 0xFFFFFF) << 24) | (rng() & 0xFFFFFF);
						(jj & 1 ? r.y : r.x) = ((jj & 1 ? r.y : r.x) & (jj & 2 ? 0xFFFFFFull : 0xFFFFFF000000ull)) |
											   (uint64_t(divisor) << (jj & 2 ? 24 : 0));
						(d ? r.b : r.a) = acc56(dv.d56 & 0xFFFFFFFFFFFFFFull);
						(d ? r.a : r.b) = acc56(rng() & 0xFFFFFFFFFFFFFFull);
						// C as the case has it, the other CCR bits at random
						r.sr = (r.sr & ~0xFFu) | (uint32_t(rng()) & 0xFE) | c;
						bool took = false;
						EXPECT_EQ(unit.run(r, took), "") << "rep #" << n << " div by $" << std::hex << divisor << " of $"
														 << dv.d56 << " with c=" << c;
						EXPECT_EQ(took, dv.takes) << "rep #" << n << " div by $" << std::hex << divisor << " of $" << dv.d56;
						(took ? shortcuts : steps)++;
					}
			}
	}
	EXPECT_EQ(shortcuts, 21u * 47u * 2u * 5u);
	EXPECT_EQ(steps, 21u * 47u * 2u * 5u);
}

// REP #24 DIV X0,A by $000100 from an A below it at A1 takes the shortcut,
// from a negative A the steps; REP #25 takes the counted steps and REP #1
// is one step with the incoming C, neither with a shortcut. Each gives the
// interpreter's A and C.
TEST(DspCompiler, RepeatedDivisionsTakeTheShortcutOnlyWhereItHolds)
{
	struct Case
	{
		uint32_t n;
		uint64_t a56;
		uint32_t c;
		bool takes;
	};
	const Case cases[] = {
		{24, 0x000000FFABCDEFull, 0, true},  {24, 0x000000FFABCDEFull, 1, true},	{24, 0x00000000000001ull, 1, true},
		{24, 0xFFFFFFFFABCDEFull, 0, false}, {24, 0xFFFFFF00000000ull, 1, false}, {24, 0x00000100000000ull, 0, false},
		{25, 0x000000FFABCDEFull, 1, false}, {1, 0x000000FFABCDEFull, 1, false},	 {1, 0x000000FFABCDEFull, 0, false},
		{4, 0x00000080000000ull, 1, true},	 {3, 0x00000080000000ull, 1, false},
	};
	for (const Case& k : cases)
	{
		CountedDivision unit(k.n, 0x018040);	// div x0,a
		DspRegs r = unit.t.compiled.dsp.regs();
		r.x = 0x000000000100ull;
		r.a = int64_t(k.a56 << 8);
		r.sr = (r.sr & ~1u) | k.c;
		bool took = false;
		EXPECT_EQ(unit.run(r, took), "") << "rep #" << k.n << " of $" << std::hex << k.a56 << " c=" << k.c;
		EXPECT_EQ(took, k.takes) << "rep #" << k.n << " of $" << std::hex << k.a56 << " c=" << k.c;
	}
}

// A multiply by a constant power of two is a shift: its block is shorter
// than the same multiply by a constant that is none (MPY S,#1 is by 2^-1,
// MPY S,#0 by -1.0; MPYI #$000400 by 2^-13, MPYI #$000401 by no power of
// two); negated, both multiply. The results are the interpreter's.
TEST(DspCompiler, MultipliesByAConstantPowerOfTwoAreShifts)
{
	auto hostInstructions = [](std::initializer_list<uint32_t> words) {
		Twins t;
		std::vector<uint32_t> program(words);
		program.push_back(0x0C0000 | (0x100 + uint32_t(program.size())));
		for (uint32_t i = 0; i < program.size(); ++i)
			t.setP(0x100 + i, program[i]);
		t.program(0x100, {program[0]});
		DspRegs r = t.compiled.dsp.regs();
		r.x = 0x000000654321ull;
		r.a = int64_t(0x00123456ull) << 32;
		t.setRegs(r);
		EXPECT_EQ(t.run(1), "") << std::hex << program[0];
		return t.compiler.stats().hostInstructions;
	};
	struct Case
	{
		const char* name;
		std::vector<uint32_t> power, other;	// by a power of two, by another constant
		bool shorter;
	};
	const std::vector<Case> cases = {
		{"mpy x0,#n,a", {0x0101D0}, {0x0100D0}, true},
		{"mac x0,#n,a", {0x0101D2}, {0x0100D2 | (24u << 8)}, true},	// (#24: by 0)
		{"mpyi #n,x0,a", {0x0141C0, 0x000400}, {0x0141C0, 0x000401}, true},
		{"maci #n,x0,a", {0x0141C2, 0x000400}, {0x0141C2, 0x000401}, true},
		{"mpy -x0,#n,a", {0x0101D4}, {0x0100D4}, false},
		{"mpyi -#n,x0,a", {0x0141C4, 0x000400}, {0x0141C4, 0x000401}, false},
	};
	for (const Case& c : cases)
	{
		auto run = [&](const std::vector<uint32_t>& w) {
			return w.size() == 1 ? hostInstructions({w[0]}) : hostInstructions({w[0], w[1]});
		};
		const uint64_t power = run(c.power), other = run(c.other);
		if (c.shorter)
		{
			EXPECT_LT(power, other) << c.name;
		}
		else
		{
			EXPECT_EQ(power, other) << c.name;
		}
	}
}

TEST(DspCompiler, LoadsOfAddressesRelativeToTheInstructionAreGeneratedAndMatchTheInterpreter)
{
	// LRA xxxx,D and LRA Rn,D into every register they may name, backwards
	// and forwards (the address registers at random)
	std::vector<Form> forms;
	for (uint32_t d = 4; d < 32; ++d)
	{
		for (const uint32_t ext : {0x000010u, 0xFFFFF0u, 0x7FFFFFu, 0x800000u})
			forms.push_back({{0x044040 | d, ext}, "lra $" + hexWord(ext) + " to " + std::to_string(d)});
		for (uint32_t n = 0; n < 8; ++n)
			forms.push_back({{0x04C000 | (n << 8) | d}, "lra r" + std::to_string(n) + " to " + std::to_string(d)});
	}
	checkForms(forms, seeds(8), 166);
}

TEST(DspCompiler, MovesAndAddressLoadsRelativeToARegisterAreGeneratedAndMatchTheInterpreter)
{
	// X:(Rn+xxx), Y:(Rn+xxx) and their long forms both ways with every
	// register they name, LUA (Rn+aa) into every address and offset
	// register, in linear and modulo registers, with displacements at the
	// edges of their ranges and at random
	std::mt19937 rng(171);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	std::vector<Form> forms;
	for (uint32_t y = 0; y < 2; ++y)
		for (uint32_t w = 0; w < 2; ++w)
		{
			const std::string side = std::string(y ? "y" : "x") + (w ? " load " : " store ");
			for (uint32_t reg = 4; reg < 16; ++reg)
				for (const uint32_t raw : {0x00u, 0x01u, 0x3Fu, 0x40u, 0x7Fu, rnd(0x80)})
				{
					const uint32_t n = rnd(8);
					const uint32_t word = 0x020080 | ((raw >> 1) << 11) | (n << 8) | ((raw & 1) << 6) | (y << 5) | (w << 4) | reg;
					forms.push_back({{word}, side + "(r" + std::to_string(n) + "+" + hexWord(raw) + ") reg " + std::to_string(reg)});
				}
			for (uint32_t reg = 4; reg < 32; ++reg)
				for (const uint32_t ext : {0x000000u, 0x000001u, 0xFFFFFFu, 0x7FFFFFu, 0x800000u, 0xFFFFC0u, rnd(0x100)})
				{
					const uint32_t n = rnd(8);
					const uint32_t word = (y ? 0x0B7080u : 0x0A7080u) | (n << 8) | (w << 6) | reg;
					forms.push_back({{word, ext}, side + "(r" + std::to_string(n) + "+$" + hexWord(ext) + ") reg " + std::to_string(reg)});
				}
		}
	for (uint32_t d = 0; d < 16; ++d)
		for (const uint32_t raw : {0x00u, 0x01u, 0x3Fu, 0x40u, 0x7Fu, rnd(0x80), rnd(0x80)})
		{
			const uint32_t n = rnd(8);
			forms.push_back({{0x040000 | ((raw >> 4) << 11) | (n << 8) | ((raw & 15) << 4) | d},
							 "lua (r" + std::to_string(n) + "+" + hexWord(raw) + ") to " + std::to_string(d)});
		}
	checkForms(forms, seeds(16), 172, true);
}

TEST(DspCompiler, BitReversedAddressingIsGeneratedAndMatchesTheInterpreter)
{
	// Moves of X, Y, both and L memory both ways through every address
	// mode, address register updates, LUA by steps, by Nn and by a
	// displacement, and moves at a displacement from a register: in
	// registers counting bit-reversed, linear or in modulo buffers, with
	// offsets small (the addresses staying in memory) and large
	std::mt19937 rng(175);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	static constexpr uint32_t modes[] = {0, 1, 2, 3, 4, 5, 7};
	std::vector<Form> forms;
	for (const uint32_t mmm : modes)
		for (uint32_t n = 0; n < 8; ++n)
		{
			const std::string ea = " ea " + std::to_string(mmm) + std::to_string(n);
			const uint32_t f = (mmm << 11) | (n << 8);
			forms.push_back({{0x44C000 | f}, "move x:ea,x0" + ea});
			forms.push_back({{0x4C4000 | f}, "move x0,y:ea" + ea});
			forms.push_back({{0x40C000 | f}, "move l:ea,a10" + ea});
			forms.push_back({{0x414000 | f}, "move b10,l:ea" + ea});
		}
	for (uint32_t mmX = 0; mmX < 4; ++mmX)
		for (uint32_t mmY = 0; mmY < 4; ++mmY)
			for (uint32_t i = 0; i < 2; ++i)
			{
				// X:(Rn) and Y:(Rm) through the other bank, both loads, beside a
				// MAC (also where both step by their offsets)
				const uint32_t rrr = rnd(8), rr = rnd(4);
				const uint32_t alu = 0xD2;
				forms.push_back({{0xC08000 | (mmY << 20) | (rr << 13) | (mmX << 11) | (rrr << 8) | alu},
								 "xy modes " + std::to_string(mmX) + std::to_string(mmY) + " r" + std::to_string(rrr)});
			}
	// both sides stepping by their offsets beside every multiply form, each
	// register pair, loads and stores of X0, X1, Y0 and Y1
	for (uint32_t rrr = 0; rrr < 8; ++rrr)
		for (uint32_t rr = 0; rr < 4; ++rr)
		{
			const uint32_t alu = 0x80 | rnd(0x80);
			forms.push_back({{0x808000 | (uint32_t(rnd(2)) << 22) | (1u << 20) | (rnd(2) << 18) | (rnd(2) << 16) |
							  (rnd(2) << 15) | (rr << 13) | (1u << 11) | (rrr << 8) | alu},
							 "xy by n0..n7 r" + std::to_string(rrr) + " r" + std::to_string(rr) + " alu " + hexWord(alu)});
		}
	for (uint32_t mm = 0; mm < 4; ++mm)
		for (uint32_t n = 0; n < 8; ++n)
		{
			forms.push_back({{0x204000 | (mm << 11) | (n << 8)}, "update mm " + std::to_string(mm) + " r" + std::to_string(n)});
			const uint32_t d = rnd(16);
			forms.push_back({{0x044000 | (mm << 11) | (n << 8) | 0x10 | d},
							 "lua mm " + std::to_string(mm) + " r" + std::to_string(n) + " to " + std::to_string(d)});
		}
	for (uint32_t n = 0; n < 8; ++n)
		for (const uint32_t raw : {0x01u, 0x40u, 0x7Fu, rnd(0x80)})
		{
			forms.push_back({{0x040000 | ((raw >> 4) << 11) | (n << 8) | ((raw & 15) << 4) | rnd(16)},
							 "lua (r" + std::to_string(n) + "+" + hexWord(raw) + ")"});
			forms.push_back({{0x020080 | ((raw >> 1) << 11) | (n << 8) | ((raw & 1) << 6) | (rnd(2) << 5) | (rnd(2) << 4) | 4},
							 "x0 at (r" + std::to_string(n) + "+" + hexWord(raw) + ")"});
		}
	for (uint32_t n = 0; n < 8; ++n)
		for (const uint32_t ext : {0x000001u, 0x000100u, 0xFFFFFFu, 0x800000u, rnd(0x1000000)})
			forms.push_back({{0x0A7080u | (rnd(2) << 16) | (n << 8) | (rnd(2) << 6) | 5, ext},
							 "x1 at (r" + std::to_string(n) + "+$" + hexWord(ext) + ")"});
	checkForms(forms, seeds(16), 176, true, true);
}

TEST(DspCompiler, ClassOneMovesBesideTheDataAluAreGeneratedAndMatchTheInterpreter)
{
	// X:ea with one of four registers and an accumulator into Y0 or Y1
	// (and the Y side mirrored), both ways, through every address mode,
	// absolute addresses, a peripheral register and immediates; A or B to
	// memory with X0 or Y0 into it; beside no operation, a test, a clear
	// and a multiply-accumulate of the accumulator the move leaves alone
	std::mt19937 rng(173);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	// (mode, register, extension word); a peripheral register only where
	// the move is routed to the peripherals
	auto ea = [&](bool load, bool routed) -> std::tuple<uint32_t, uint32_t, uint32_t> {
		switch (rnd(6))
		{
		case 0: return {6, 0, rnd(MemSize)};
		case 1: return {6, load ? 4u : 0u, load ? rnd(0x1000000) : routed ? 0xFFFFC0 + rnd(0x40) : rnd(MemSize)};
		default:
		{
			static constexpr uint32_t modes[6] = {0, 1, 2, 3, 4, 5};
			const uint32_t m = rnd(7);
			return {m == 6 ? 7 : modes[m], rnd(8), 0};
		}
		}
	};
	// the ALU byte: nothing, TST, CLR or MAC of the accumulator other than written
	auto alus = [&](int writtenAcc) {
		std::vector<uint32_t> r = {0x00, 0x03 | (rnd(2) << 3)};
		for (const uint32_t base : {0x13u, 0x82u})
			for (uint32_t d = 0; d < 2; ++d)
				if (int(d) != writtenAcc)
					r.push_back(base | (d << 3));
		return r;
	};
	std::vector<Form> forms;
	auto add = [&](uint32_t word, bool load, bool routed, int writtenAcc, const std::string& name) {
		for (const uint32_t alu : alus(writtenAcc))
		{
			const auto [m, r, ext] = ea(load, routed);
			const uint32_t w = word | (m << 11) | (r << 8) | alu;
			std::vector<uint32_t> words = {w};
			if (m == 6)
				words.push_back(ext);
			forms.push_back({words, name + " ea " + std::to_string(m) + std::to_string(r) + " alu " + hexWord(alu)});
		}
	};
	for (uint32_t y = 0; y < 2; ++y)
		for (uint32_t ff = 0; ff < 4; ++ff)
			for (uint32_t d = 0; d < 2; ++d)
				for (uint32_t f = 0; f < 2; ++f)
					for (uint32_t w = 0; w < 2; ++w)
					{
						const uint32_t word = y ? 0x104000 | (d << 19) | (f << 18) | (ff << 16) | (w << 15)
												: 0x100000 | (ff << 18) | (d << 17) | (f << 16) | (w << 15);
						const int written = w && ff >= 2 ? int(ff & 1) : -1;
						add(word, w, true, written, std::string(y ? "moveyr" : "movexr") + " ff " + std::to_string(ff) + " d " +
												  std::to_string(d) + " f " + std::to_string(f) + " w " + std::to_string(w));
					}
	for (uint32_t y = 0; y < 2; ++y)
		for (uint32_t d = 0; d < 2; ++d)
			for (uint32_t i = 0; i < 3; ++i)
				add(0x080000 | (d << 16) | (y << 15), false, false, int(d), std::string(y ? "y0 -> " : "x0 -> ") + (d ? "b" : "a"));
	checkForms(forms, seeds(16), 174, true);
}

TEST(DspCompiler, BranchesByAnAddressRegisterAreGeneratedAndMatchTheInterpreter)
{
	// BRA Rn and Bcc Rn on every condition, forwards and backwards, after
	// an instruction that sets the flags; wherever they land, a jump to itself
	std::mt19937 rng(167);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	for (uint32_t n = 0; n < 8; ++n)
		for (uint32_t cc = 0; cc < 17; ++cc)
		{
			Twins t;
			const uint32_t branch = cc == 16 ? 0x0D18C0 | (n << 8) : 0x0D1840 | (n << 8) | cc;
			t.program(0x200, {0x200013 | (rnd(2) << 3), 0x200044, branch});	// clr a or b, sub x0,a, the branch
			for (uint32_t a = 0x100; a < 0x300; ++a)
				if (a < 0x200 || a > 0x202)
					t.setP(a, 0x0C0000 | a);
			for (uint32_t k = 0; k < seeds(16); ++k)
			{
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x200;
				r.r[n] = (k & 1) ? rnd(0x80) : (0x1000000 - 0x80 + rnd(0x80)) & 0xFFFFFF;
				r.x = (uint64_t(rnd(0x1000000)) << 24) | (k & 2 ? rnd(0x1000000) : 0);
				r.sr = 0x300 | rnd(0x100);
				t.setRegs(r);
				const std::string d = t.run(2);
				ASSERT_EQ(d, "") << "r" << n << " cc " << cc << " r " << std::hex << r.r[n];
			}
			const JitBlockRuntimeData* b = t.compiler.blockAt(0x200);
			ASSERT_NE(b, nullptr);
			EXPECT_EQ(b->nativeInstructions, b->instructions) << "r" << n << " cc " << cc << " not generated";
		}
}

TEST(DspCompiler, ConditionalCallsAreGeneratedAndMatchTheInterpreter)
{
	// JScc xxx, JScc ea, BScc xxx, BScc xxxx and BScc Rn on every
	// condition, and BSR Rn, after an instruction that sets the flags;
	// wherever they land, a jump to itself
	std::mt19937 rng(168);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	std::vector<std::pair<std::vector<uint32_t>, std::string>> calls;
	for (uint32_t cc = 0; cc < 16; ++cc)
	{
		const std::string c = std::to_string(cc);
		calls.push_back({{0x0F0000 | (cc << 12) | 0x280}, "jscc #" + c + " $280"});
		calls.push_back({{0x0BF0A0 | cc, 0x000150}, "jscc #" + c + " >$150"});
		calls.push_back({{0x050000 | (cc << 12) | (0x2 << 6) | 0x10}, "bscc #" + c + " +$50"});
		calls.push_back({{0x0D1000 | cc, 0xFFFF40}, "bscc #" + c + " -$c0"});
		calls.push_back({{0x0D1800 | (rnd(8) << 8) | cc}, "bscc #" + c + " rn"});
	}
	for (uint32_t n = 0; n < 8; ++n)
		calls.push_back({{0x0D1880 | (n << 8)}, "bsr r" + std::to_string(n)});
	for (const auto& [words, name] : calls)
	{
		Twins t;
		std::vector<uint32_t> program = {0x200013 | (rnd(2) << 3), 0x200044};	// clr a or b, sub x0,a
		program.insert(program.end(), words.begin(), words.end());
		for (uint32_t a = 0x100; a < 0x300; ++a)
			t.setP(a, 0x0C0000 | a);
		for (uint32_t i = 0; i < program.size(); ++i)
			t.setP(0x200 + i, program[i]);
		for (uint32_t k = 0; k < seeds(16); ++k)
		{
			DspRegs r = t.compiled.dsp.regs();
			r.pc = 0x200;
			for (uint32_t n = 0; n < 8; ++n)
				r.r[n] = (k & 1) ? rnd(0x80) : (0x1000000 - 0x80 + rnd(0x80)) & 0xFFFFFF;
			r.x = (uint64_t(rnd(0x1000000)) << 24) | (k & 2 ? rnd(0x1000000) : 0);
			r.sr = 0x300 | rnd(0x100);
			r.sp = rnd(15);
			r.sc = r.sp;
			t.setRegs(r);
			const std::string d = t.run(2);
			ASSERT_EQ(d, "") << name << " sr " << std::hex << r.sr;
		}
		const JitBlockRuntimeData* b = t.compiler.blockAt(0x200);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(b->nativeInstructions, b->instructions) << name << " not generated";
	}
}

namespace
{
	// The word of a bit pattern as the opcode table writes it, each field
	// letter given its value (its bits from the pattern's left).
	uint32_t encode(const std::string& pattern, const std::map<char, uint32_t>& fields)
	{
		std::map<char, int> left;
		for (char c : pattern)
			if (c != '0' && c != '1')
				++left[c];
		uint32_t w = 0;
		for (char c : pattern)
		{
			uint32_t bit = c == '1';
			if (c != '0' && c != '1')
				bit = (fields.at(c) >> --left[c]) & 1;
			w = (w << 1) | bit;
		}
		return w;
	}
}

TEST(DspCompiler, SubroutineCallsOnABitAreGeneratedAndMatchTheInterpreter)
{
	// JSCLR, JSSET, BSCLR and BSSET on a bit of X or Y memory through
	// (R0), of X:aa or Y:aa, of a peripheral register (pp and qq) and of
	// a register, the bits at random (X:$FFFFB3, the serial status the
	// interpreter polls ahead, aside); wherever they land, a jump to itself
	std::mt19937 rng(169);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	struct Kind
	{
		const char* name;
		const char* pattern;
		bool relative;
	};
	static const Kind kinds[] = {
		{"jsclr ea", "0000101101MMMRRR1S0bbbbb", false}, {"jsclr aa", "0000101100aaaaaa1S0bbbbb", false},
		{"jsclr pp", "0000101110pppppp1S0bbbbb", false}, {"jsclr qq", "0000000111qqqqqq1S0bbbbb", false},
		{"jsclr S", "0000101111DDDDDD000bbbbb", false},	 {"jsset ea", "0000101101MMMRRR1S1bbbbb", false},
		{"jsset aa", "0000101100aaaaaa1S1bbbbb", false}, {"jsset pp", "0000101110pppppp1S1bbbbb", false},
		{"jsset qq", "0000000111qqqqqq1S1bbbbb", false}, {"jsset S", "0000101111DDDDDD001bbbbb", false},
		{"bsclr ea", "0000110110MMMRRR0S0bbbbb", true},	 {"bsclr aa", "0000110110aaaaaa1S0bbbbb", true},
		{"bsclr pp", "0000110111pppppp0S0bbbbb", true},	 {"bsclr qq", "0000010010qqqqqq1S0bbbbb", true},
		{"bsclr S", "0000110111DDDDDD100bbbbb", true},	 {"bsset ea", "0000110110MMMRRR0S1bbbbb", true},
		{"bsset aa", "0000110110aaaaaa1S1bbbbb", true},	 {"bsset pp", "0000110111pppppp0S1bbbbb", true},
		{"bsset qq", "0000010010qqqqqq1S1bbbbb", true},	 {"bsset S", "0000110111DDDDDD101bbbbb", true},
	};
	static constexpr uint32_t registers[] = {4, 5, 6, 7, 8, 9, 12, 13, 16, 20, 24, 27};
	for (const Kind& kind : kinds)
		for (uint32_t i = 0; i < 6; ++i)
		{
			const uint32_t word = encode(kind.pattern, {{'M', 4}, {'R', 0}, {'S', rnd(2)}, {'b', rnd(24)}, {'a', 0x10 + rnd(0x20)},
														{'p', rnd(0x40)}, {'q', (0x34 + rnd(0x3F)) & 0x3F}, {'D', registers[rnd(std::size(registers))]}});
			const uint32_t ext = kind.relative ? (rnd(2) ? 0x40 + rnd(0x40) : 0x1000000 - 0x40 - rnd(0x40)) : 0x140 + rnd(0x100);
			Twins t;
			for (uint32_t a = 0x100; a < 0x300; ++a)
				t.setP(a, 0x0C0000 | a);
			t.setP(0x200, word);
			t.setP(0x201, ext);
			for (uint32_t k = 0; k < seeds(16); ++k)
			{
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x200;
				r.r[0] = 0x10 + rnd(0x20);
				r.a = int64_t(uint64_t(rnd(0x1000000)) << 32);
				r.b = int64_t(uint64_t(rnd(0x1000000)) << 32);
				r.x = (uint64_t(rnd(0x1000000)) << 24) | rnd(0x1000000);
				r.y = (uint64_t(rnd(0x1000000)) << 24) | rnd(0x1000000);
				r.sr = 0x300 | rnd(0x100);
				r.sp = rnd(15);
				r.sc = r.sp;
				t.setRegs(r);
				for (uint32_t a = 0x10; a < 0x30; ++a)
					for (const EMemArea area : {MemArea_X, MemArea_Y})
					{
						const uint32_t v = rnd(0x1000000);
						t.interpreted.mem.set(area, a, v);
						t.compiled.mem.set(area, a, v);
					}
				const std::string d = t.run(2);
				ASSERT_EQ(d, "") << kind.name << " " << hexWord(word) << " sr " << std::hex << r.sr;
			}
			const JitBlockRuntimeData* b = t.compiler.blockAt(0x200);
			ASSERT_NE(b, nullptr);
			EXPECT_EQ(b->nativeInstructions, b->instructions) << kind.name << " " << hexWord(word) << " not generated";
		}
}

TEST(DspCompiler, ASubroutineCallOnABitReadsTheFlagsLeftUnreadOnlyWhenTaken)
{
	// ADD leaves N, U and E unread; a taken JSCLR, JSSET, BSCLR or BSSET
	// pushes SR, which reads them, so that ORI #4,MR (scale down) at the
	// target leaves them as they were; not taken, ORI works out the
	// unread ones again under the new mode
	struct Case
	{
		uint32_t word, ext;
		const char* name;
	};
	static constexpr Case cases[] = {
		{0x0B1080, 0x140, "jsclr #0,x:$10,$140"},
		{0x0B10A0, 0x140, "jsset #0,x:$10,$140"},
		{0x0D9080, 0x03F, "bsclr #0,x:$10,$140"},
		{0x0D90A0, 0x03F, "bsset #0,x:$10,$140"},
	};
	for (const Case& c : cases)
		for (const uint32_t bit : {0u, 1u})
			for (const uint64_t x0 : {0x400000ull, 0x200000ull, 0xC00000ull})
			{
				Twins t;
				// add x0,a; the call; ori #4,mr after it and at its target
				t.program(0x100, {0x200040, c.word, c.ext, 0x0004F8, 0x0C0104});
				t.program(0x140, {0x0004F8, 0x0C0141});
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->mem.set(MemArea_X, 0x10, bit);
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x100;
				r.a = 0;
				r.x = x0;
				r.sr = 0x300;
				t.setRegs(r);
				const bool taken = (bit != 0) == ((c.word & 0x20) != 0);
				const uint32_t stop = taken ? 0x141 : 0x104;
				EXPECT_EQ(t.run(4, stop), "") << c.name << " x:$10 " << bit << " x0 " << std::hex << x0;
				EXPECT_EQ(t.compiled.dsp.regs().pc, stop) << c.name << " x:$10 " << bit;
				// every one generated
				EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.name;
			}
}

TEST(DspCompiler, ConditionallyRunDataAluOperationsAreGeneratedAndMatchTheInterpreter)
{
	// IFcc (condition codes kept) and IFcc.U (set by the operation) on every
	// condition, of additions, multiplies, shifts, rotates, logic and tests
	static constexpr std::pair<uint32_t, const char*> alus[] = {
		{0x40, "add x0,a"}, {0xD2, "mac x0,y0,a"}, {0x32, "asl a"}, {0x3F, "rol b"}, {0x36, "neg a"}, {0x0B, "tst b"},
		{0x34, "sub y,a"}, {0x13, "clr a"}, {0x17, "not a"}, {0x5E, "and y0,b"}, {0x18, "add a,b"}, {0xF7, "mpyr -y1,x1,b"}};
	std::vector<Form> forms;
	for (uint32_t cc = 0; cc < 16; ++cc)
		for (const auto& [alu, name] : alus)
		{
			forms.push_back({{0x202000 | (cc << 8) | alu}, std::string(name) + " if" + std::to_string(cc)});
			forms.push_back({{0x203000 | (cc << 8) | alu}, std::string(name) + " if" + std::to_string(cc) + ".u"});
		}
	// runs of them among operations and moves that set and read the flags
	// and the registers before and after them, and address register
	// updates that crowd the registers the block keeps in the host's
	std::mt19937 rng(176);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	static constexpr uint32_t others[] = {0x200040, 0x44D800 | 0x18, 0x200013, 0x21C400, 0x0C1E88, 0x200037, 0x4C5900};
	for (uint32_t i = 0; i < 96; ++i)
	{
		Form f;
		for (uint32_t k = 0; k < 8; ++k)
		{
			const auto& [alu, name] = alus[rnd(std::size(alus))];
			const uint32_t kind = rnd(6);
			const uint32_t w = kind == 0   ? others[rnd(std::size(others))]
							   : kind == 1 ? 0x205800 | (rnd(8) << 8)	// move (rn)+
										   : (rnd(2) ? 0x202000 : 0x203000) | (rnd(16) << 8) | alu;
			f.words.push_back(w);
			f.name += hexWord(w) + " ";
		}
		forms.push_back(f);
	}
	checkForms(forms, seeds(24), 170);
}

TEST(DspCompiler, AReturnFromInterruptIsGeneratedAndMatchesTheInterpreter)
{
	// RTI after a move and an ALU instruction: from random stacks (PC and
	// SR of the entry at random, the loop flag among them), and ending the
	// service routine of an interrupt taken from a loop at random points
	std::mt19937 rng(164);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	Twins t;
	t.setP(0x10, 0x0D0100);	// the vector: jsr $100
	t.program(0x100, {0x44D800 | 0x13, 0x000004});	// clr a x:(r0)+,x0 / rti
	for (uint32_t a = 0x200; a < 0x210; ++a)
		t.setP(a, 0x000008 | (a & 1 ? 0x10 : 0));	// inc a, inc b, ...
	t.setP(0x210, 0x0C0200);	// jmp $200
	for (uint32_t k = 0; k < seeds(200); ++k)
	{
		DspRegs r = t.compiled.dsp.regs();
		const bool fromStack = k & 1;
		r.pc = fromStack ? 0x100 : 0x200 + rnd(16);
		r.sp = 1 + rnd(14);
		r.sc = r.sp;
		for (auto& e : r.ss)
			e = (uint64_t(0x200 + rnd(16)) << 24) | rnd(0x1000000);
		r.sr = (fromStack ? 0x300 : 0) | rnd(0x100);
		r.la = 0x200 + rnd(16);
		r.lc = 1 + rnd(4);
		r.r[0] = rnd(0x100);
		t.setRegs(r);
		if (!fromStack)
			t.interrupt(0x10);
		const std::string d = t.run(4);
		ASSERT_EQ(d, "") << (fromStack ? "from the stack, entry " : "from an interrupt at ") << std::hex
						 << (fromStack ? r.ss[r.sp & 15] : r.pc);
	}
	const JitBlockRuntimeData* service = t.compiler.blockAt(0x100);
	ASSERT_NE(service, nullptr);
	EXPECT_EQ(service->nativeInstructions, service->instructions) << "the service routine is not all generated";
}

TEST(DspCompiler, WaitIsGeneratedSleepsAndWakesForAnInterruptAsInTheInterpreter)
{
	// a main loop of wait / jmp, interrupts raised now and then (masked
	// in some states), whose service routine ends with RTI (compiled code
	// takes interrupts between blocks only: WAIT starts its block here)
	std::mt19937 rng(165);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	Twins t;
	t.setP(0x10, 0x0D0100);	// the vector: jsr $100
	t.program(0x100, {0x000008, 0x000004});	// inc a / rti
	t.setP(0x200, 0x000086);	// wait
	t.setP(0x201, 0x0C0200);	// jmp $200
	DspRegs r = t.compiled.dsp.regs();
	r.pc = 0x200;
	r.sr = 0;
	t.setRegs(r);
	for (uint32_t k = 0; k < seeds(300); ++k)
	{
		if (rnd(3) == 0)
			t.interrupt(0x10);
		if (rnd(20) == 0)
			for (Machine* m : {&t.interpreted, &t.compiled})
				m->dsp.regs().sr ^= 3u << SR_I0;	// masked, or unmasked again
		const std::string d = t.run(1);
		ASSERT_EQ(d, "") << "step " << k;
	}
	EXPECT_GT(t.compiled.dsp.waitedInstructions(), 0u) << "it never slept";
	EXPECT_GT(t.compiled.dsp.regs().a, 0) << "no interrupt was served";
	EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << "not generated";
}

TEST(DspCompiler, FastInterruptVectorsRunAsGeneratedCodeAndMatchTheInterpreter)
{
	// a fast interrupt of two one-word instructions and one of LUA and a
	// two-word move, raised now and then (masked in some states) over a
	// compiled main loop; halfway the first vector is rewritten. Without
	// sixteen-bit arithmetic, with it, and with it switched on a quarter
	// of the way (the main loop then runs on blocks written for that mode).
	// In a memory of more than $FF80 words with the moves' addresses from
	// $FF80 on: in the 24-bit address mode, in the sixteen-bit one (where
	// they are the peripheral registers), and with that switched on.
	struct Case
	{
		const char* name;
		uint32_t sr, switchedOn;	// SR at the start, bits set a quarter of the way
		bool high;					// the large memory, the moves at $FF80 up
	};
	for (const Case& c : {Case{"without SA", 0, 0, false}, Case{"with SA", 1u << SR_SA, 0, false},
						  Case{"SA switched on", 0, 1u << SR_SA, false}, Case{"24-bit addresses", 0, 0, true},
						  Case{"sixteen-bit addresses", 1u << SR_SC, 0, true},
						  Case{"sixteen-bit addresses switched on", 0, 1u << SR_SC, true}})
	{
		SCOPED_TRACE(c.name);
		std::mt19937 rng(175);
		auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
		Twins t(c.high ? 0x20000 : MemSize);
		t.setP(0x10, 0x000008);	// inc a
		t.setP(0x11, 0x565900);	// move a,x:(r1)+
		t.setP(0x12, 0x040212);	// lua (r2+1),r2
		t.setP(0x13, 0x0A7085);	// move x:(r0+$20),x1
		t.setP(0x14, 0x000020);
		t.program(0x200, {0x000009, 0x0C0200});	// inc b / jmp $200
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x200;
		r.sr = c.sr;
		r.r[0] = c.high ? 0xFF60 : 0x40;
		r.r[1] = c.high ? 0xFF80 : 0x80;
		r.m[1] = c.high ? 0x3F : 0xFFFFFF;	// (in a buffer of the peripherals' size)
		t.setRegs(r);
		for (uint32_t a = 0; a < 0x100; ++a)
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				m->mem.set(MemArea_X, a, 0x010101 * a);
				m->mem.set(MemArea_X, 0xFF00 + a, 0x020202 * a);
			}
		const uint32_t steps = seeds(400);
		for (uint32_t k = 0; k < steps; ++k)
		{
			if (c.switchedOn && k == steps / 4)
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->dsp.regs().sr |= c.switchedOn;
			// one waiting at a time (compiled code takes interrupts between
			// blocks only)
			if (rnd(3) == 0 && !t.compiled.dsp.hasPendingInterrupts())
				t.interrupt(rnd(2) ? 0x10 : 0x12);
			if (rnd(20) == 0)
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->dsp.regs().sr ^= 3u << SR_I0;	// masked, or unmasked again
			if (k == steps / 2)
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->dsp.memWriteP(0x10, 0x00000A);	// dec a
			std::string d = t.run(1);
			// (the twins compare the first words of memory only)
			for (uint32_t a = 0xFF00; a < 0x10000 && c.high; ++a)
				if (t.interpreted.mem.get(MemArea_X, a) != t.compiled.mem.get(MemArea_X, a))
					d += "x:" + std::to_string(a) + " differs\n";
			ASSERT_EQ(d, "") << "step " << k;
		}
		// R1 (its buffer's passes aside) and R2 count the services of each
		// vector: two instructions each, all generated
		const DspRegs& after = t.compiled.dsp.regs();
		EXPECT_NE(after.r[1], r.r[1]) << "the first vector was never served";
		EXPECT_GT(after.r[2], r.r[2]) << "the second vector was never served";
		if (!c.high)
		{
			EXPECT_EQ(t.compiler.stats().vectorInstructions, 2 * ((after.r[1] - 0x80) + (after.r[2] - r.r[2])));
		}
		EXPECT_EQ(t.compiler.stats().vectorInstructions % 2, 0u);
		EXPECT_GE(t.compiler.stats().vectorInstructions, 2 * (after.r[2] - r.r[2]));
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u);
		EXPECT_EQ(t.compiler.chainCount(), c.switchedOn ? 2u : 1u);
	}
}

TEST(DspCompiler, RandomFastInterruptPairsMatchTheInterpreter)
{
	// Fast interrupts of two random plain instructions (data ALU operations
	// with their moves, moves, address updates, two-word forms too) over a
	// random main program, raised now and then with the mask changed at
	// random; everything compared after every block. Most pairs run as one
	// block, the rest one instruction at a time. Every pair is written as
	// host code, a multiply beside an XY move that stores A and B through
	// two (Rn)+Nn updates too (the offset registers read where they are,
	// leaving their pool slots free for the operands).
	QuietLog quiet;
	uint64_t pairs = 0, taken = 0;
	for (uint32_t seed = 1; seed <= seeds(30); ++seed)
	{
		Twins t;
		ProgramMaker maker(4000 + seed);
		const bool dataAlu = seed & 1;
		const uint32_t end = maker.make(t, 0x400, 40, dataAlu, seed % 3 == 0);
		t.setP(end, 0x0C0400);	// jmp $400, for good
		std::vector<uint32_t> words = maker.plainInstruction();
		if (seed % 4 != 0)
			while (words.size() != 1)
				words = maker.plainInstruction();
		const std::vector<uint32_t> second = seed % 2 ? maker.parallelInstruction() : maker.plainInstruction();
		words.insert(words.end(), second.begin(), second.end());
		for (size_t i = 0; i < words.size(); ++i)
			t.setP(0x20 + uint32_t(i), words[i]);
		DspRegs r = maker.registers(t.interpreted.dsp.regs());
		r.pc = 0x400;
		r.sr &= ~(3u << SR_I0);
		t.setRegs(r);
		for (uint32_t k = 0; k < 600; ++k)
		{
			const bool atRest = t.compiled.dsp.getProcessingMode() == ProcessingMode::Default;
			if (atRest && !t.compiled.dsp.hasPendingInterrupts() && maker.rnd(3) == 0)
			{
				t.interrupt(0x20);
				++taken;
			}
			if (atRest && maker.rnd(24) == 0)
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->dsp.regs().sr ^= 3u << SR_I0;
			const std::string d = t.run(1);
			ASSERT_EQ(d, "") << "seed " << seed << ", step " << k << ", vector " << std::hex << words[0];
		}
		pairs += t.compiler.stats().vectorPairs;
	}
	EXPECT_GT(taken, 1000u);
	EXPECT_GT(pairs * 3, taken) << "few pairs ran as one block";
	EXPECT_EQ(quiet.rewritten, 0u) << "blocks written again, all interpreted";
}

namespace
{
	// Units that ask for service every few dozen instructions, from a
	// seventh of their steps at once again as well (as a host port's DMA
	// reading the port does), and now and then raise the fast interrupt at
	// $20 or the long one at $22 from their step. Some of their steps
	// rewrite a word of program memory (as DMA into P memory does), turning
	// an INC A there into INC B and back. Every step leaves garbage in the
	// registers a call may change, so that compiled code that takes one of
	// them as kept across the call goes wrong.
	class TickingUnits : public dsptest::StoragePeripherals
	{
	public:
		TickingUnits(uint32_t seed, uint32_t rewritten) : m_state(seed | 1), m_rewritten(rewritten) {}
		uint64_t longLoopSteps = 0;	// steps inside the long interrupt's loop at $302-$303
		uint32_t exec() override
		{
			m_state = m_state * 1103515245u + 12345u;
			if (dsp() && (m_state >> 16) % 9 == 0)
				dsp()->injectInterrupt(0x20);
			if (dsp() && (m_state >> 16) % 9 == 4)
				dsp()->injectInterrupt(0x22);
			if (dsp() && (m_state >> 8) % 7 == 0)
				dsp()->requestPeripheralService(0);
			if (dsp() && (m_state >> 12) % 23 == 0)
				dsp()->memWriteP(m_rewritten, dsp()->memory().get(MemArea_P, m_rewritten) ^ 1);
			if (dsp() && dsp()->getProcessingMode() == ProcessingMode::LongInterrupt && dsp()->regs().pc >= 0x302 &&
				dsp()->regs().pc <= 0x303)
				++longLoopSteps;
			clobberCallerSaved(m_state);
			return 5 + (m_state >> 20) % 60;
		}

	private:
		static void clobberCallerSaved(uint64_t g)
		{
			g = g * 0x9E3779B97F4A7C15ull | 1;
#if defined(__x86_64__)
			asm volatile("mov %0, %%rcx\n\tmov %0, %%rdx\n\tmov %0, %%rsi\n\tmov %0, %%rdi\n\t"
						 "mov %0, %%r8\n\tmov %0, %%r9\n\tmov %0, %%r10\n\tmov %0, %%r11\n\t"
						 "movq %0, %%xmm0\n\tmovq %0, %%xmm1\n\tmovq %0, %%xmm2\n\tmovq %0, %%xmm3"
						 :
						 : "a"(g)
						 : "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3");
#elif defined(__aarch64__)
			asm volatile("mov x9, %0\n\tmov x10, %0\n\tmov x11, %0\n\tmov x12, %0\n\tmov x13, %0\n\t"
						 "mov x14, %0\n\tmov x15, %0\n\tmov x16, %0\n\tmov x17, %0\n\t"
						 "fmov d0, %0\n\tfmov d1, %0\n\tfmov d2, %0\n\tfmov d3, %0\n\t"
						 "fmov d16, %0\n\tfmov d29, %0\n\tfmov d30, %0\n\tfmov d31, %0"
						 :
						 : "r"(g)
						 : "x9", "x10", "x11", "x12", "x13", "x14", "x15", "x16", "x17", "v0", "v1", "v2", "v3", "v16",
						   "v29", "v30", "v31");
#else
			(void)g;
#endif
		}

		uint32_t m_state;
		uint32_t m_rewritten;
	};

	struct TickingMachine
	{
		TickingMachine(uint32_t seed, uint32_t rewritten) : mem(MemSize), units(seed, rewritten), dsp(mem, &units, &other) {}
		Memory mem;
		TickingUnits units;
		PeripheralsNop other;
		DSP dsp;
	};

	// The services both tests take: a fast one at $20 (inc a, inc b) and a
	// long one at $22 that runs a loop of thirty passes in a subroutine.
	void setServices(Twins& t)
	{
		t.setP(0x20, 0x000008);	// inc a
		t.setP(0x21, 0x000009);	// inc b
		t.setP(0x22, 0x0D0300);	// jsr $300
		t.setP(0x23, 0x000000);
		t.setP(0x300, 0x061E80);	// do #30,$303
		t.setP(0x301, 0x000303);
		t.setP(0x302, 0x000008);	// inc a
		t.setP(0x303, 0x000009);	// inc b
		t.setP(0x304, 0x000004);	// rti
	}
}

TEST(DspCompiler, ServicesTakenInsideLoopsMatchBlocksThatReturnForThem)
{
	// Random programs (loops, REPs, calls, branches; the whole program a
	// loop that jumps back to its start, which opens with a DO loop over a
	// word the units rewrite) on the units above, the interrupt mask flipped
	// at random; the long interrupt's routine, called from its vector, is a
	// DO loop too. One compiler steps the units from inside a loop that
	// meets a service and goes round, the other returns for every service
	// (as all do on AArch64). Neither links its blocks (the jumps into
	// children, blocks on top of the run loop's steps too, are compared with
	// the unlinked run elsewhere), so that every block the other runs is a
	// step of the run loop; after every run of 64 steps of the first and as
	// many more steps of the other as the first ran blocks on top of its
	// steps (the blocks its services in place stood for) both have run as many instructions,
	// and every register, memory word, the core's mode and whether
	// interrupts wait are the same (where the first run's last block
	// stepped the units in place and returned for the rest of that service,
	// both run one step more, the other's taking the whole service there);
	// both with the units stepped where blocks end and at every boundary.
	QuietLog quiet;
	constexpr uint32_t Rewritten = 0x402;
	uint64_t inPlace = 0, longServices = 0;
	for (const bool exact : {false, true})
	for (uint32_t seed = 1; seed <= seeds(24); ++seed)
	{
		SCOPED_TRACE(exact ? "units stepped at every boundary" : "units stepped where blocks end");
		Twins maker_t;	// for the program maker's registers
		ProgramMaker maker(7000 + seed);
		TickingMachine a(seed, Rewritten), b(seed, Rewritten);
		const bool dataAlu = seed & 1, conditionCodes = seed % 3 == 0;
		// the program into the twins, then copied into both machines
		// (NEG leaves its flags pending with V not yet in L: the INC at the
		// head adds it there, from what the head holds as the flags' state)
		maker_t.setP(0x400, 0x062880);	// do #40,$403
		maker_t.setP(0x401, 0x000403);
		maker_t.setP(Rewritten, 0x000008);	// inc a (or inc b)
		maker_t.setP(0x403, 0x200036);	// neg a
		const uint32_t end = maker.make(maker_t, 0x404, 30 + maker.rnd(30), dataAlu, conditionCodes);
		maker_t.setP(end, 0x0C0400);	// jmp $400, for good
		setServices(maker_t);
		DspRegs r = maker.registers(maker_t.interpreted.dsp.regs());
		r.pc = 0x400;
		r.sr &= ~(3u << SR_I0);
		for (TickingMachine* m : {&a, &b})
		{
			for (uint32_t area : {MemArea_X, MemArea_Y, MemArea_P})
				for (uint32_t w = 0; w < MemSize; ++w)
					m->mem.set(EMemArea(area), w, maker_t.interpreted.mem.get(EMemArea(area), w));
			m->dsp.clearOpcodeCache();
			m->dsp.regs() = r;
		}
		JitConfig inPlaceConfig, returns;
		inPlaceConfig.unitsAtEveryBoundary = returns.unitsAtEveryBoundary = exact;
		returns.serviceLoopsInPlace = false;
		returns.linkBlocks = inPlaceConfig.linkBlocks = false;
		Jit ja(a.dsp, inPlaceConfig), jb(b.dsp, returns);
		for (uint32_t k = 0; k < 300; ++k)
		{
			if (a.dsp.getProcessingMode() == ProcessingMode::Default && maker.rnd(20) == 0)
				for (TickingMachine* m : {&a, &b})
					m->dsp.regs().sr ^= 3u << SR_I0;
			for (uint64_t steps = 64; steps; steps = ja.serviceUnfinished() ? 1 : 0)
			{
				const uint64_t onTop = ja.stats().blocksOnTop;
				ja.run(steps);
				jb.run(steps + ja.stats().blocksOnTop - onTop);
			}
			ASSERT_EQ(jb.stats().blocksOnTop, 0u);
			ASSERT_EQ(coreDifferences(a.dsp, b.dsp, "in place", "returning"), "") << "seed " << seed << ", run " << k;
			for (uint32_t area : {MemArea_X, MemArea_Y, MemArea_P})
				ASSERT_EQ(std::memcmp(a.mem.areaBase(EMemArea(area)), b.mem.areaBase(EMemArea(area)), MemSize * sizeof(uint32_t)), 0)
					<< "seed " << seed << ", run " << k << ", area " << area;
		}
		EXPECT_EQ(jb.stats().servicesInPlace, 0u);
		inPlace += ja.stats().servicesInPlace;
		longServices += a.units.longLoopSteps;
	}
	EXPECT_GT(longServices, 10u * seeds(24)) << "few services fell inside the long interrupt's loop";
	// (the AArch64 blocks return for every service)
#if defined(__aarch64__)
	EXPECT_EQ(inPlace, 0u);
#else
	EXPECT_GT(inPlace, 20u * seeds(24)) << "few services were taken inside a loop";
#endif
}

TEST(DspCompiler, InterruptServicesOverRandomProgramsMatchTheInterpreter)
{
	// Random programs (loops, REPs, calls, branches) interrupted now and
	// then through a fast vector and through vectors that enter long
	// interrupts by JSR xxx, JSR ea, BSR xxxx and, second, after an
	// instruction, each to a random service routine of its own ending with
	// RTI; the interrupt mask changed at random (from outside, and by ANDI
	// and ORI on MR in the programs), so that interrupts wait and are taken
	// later, some as soon as RTI takes back an SR that lets them in (after
	// the one instruction that follows RTI), and the SR the services return
	// to differs. The
	// registers, memories and the core's mode are compared after every block.
	QuietLog quiet;
	struct Vector
	{
		uint32_t at;
		uint32_t generated;	// vector instructions run as generated code per service
		uint32_t taken = 0;
	};
	uint64_t longServices = 0, counted = 0, overwritten = 0;
	// block by block, and in the DSP's batches through the run loop
	for (const bool batches : {false, true})
	for (uint32_t seed = 1; seed <= seeds(20); ++seed)
	{
		SCOPED_TRACE(batches ? "batches" : "blocks");
		Twins t;
		t.batches = batches;
		ProgramMaker maker(1000 + seed);
		maker.maskChanges();
		const bool dataAlu = seed & 1, conditionCodes = seed % 3 == 0;
		const uint32_t end = maker.make(t, 0x400, 60, dataAlu, conditionCodes);
		t.setP(end, 0x0C0400);	// jmp $400, for good
		std::vector<Vector> vectors = {{0x10, 2}, {0x12, 1}, {0x14, 1}, {0x16, 1}, {0x18, 2}};
		std::vector<uint32_t> services;
		for (uint32_t k = 0; k < 4; ++k)
		{
			const uint32_t at = 0x800 + 0x200 * k;
			const uint32_t last = maker.make(t, at, 4 + maker.rnd(12), dataAlu, conditionCodes);
			t.setP(last, 0x000004);	// rti
			services.push_back(at);
		}
		t.setP(0x10, 0x000009);	// inc b
		t.setP(0x11, 0x000008);	// inc a
		t.setP(0x12, 0x0D0000 | services[0]);	// jsr xxx
		t.setP(0x13, 0x000000);
		t.setP(0x14, 0x0BF080);	// jsr ea
		t.setP(0x15, services[1]);
		t.setP(0x16, 0x0D1080);	// bsr xxxx
		t.setP(0x17, (services[2] - 0x16) & 0xFFFFFF);
		t.setP(0x18, 0x000008);	// inc a
		t.setP(0x19, 0x0D0000 | services[3]);	// jsr xxx
		std::vector<uint32_t> vectorWords;
		for (uint32_t w = 0x10; w < 0x1A; ++w)
			vectorWords.push_back(t.interpreted.mem.get(MemArea_P, w));
		DspRegs r = maker.registers(t.interpreted.dsp.regs());
		r.pc = 0x400;
		r.sr &= ~(3u << SR_I0);
		t.setRegs(r);
		Vector* last = nullptr;
		for (uint32_t k = 0; k < 1200; ++k)
		{
			// one waiting at a time, raised and (un)masked where both take it
			// at the next block's start (compiled code takes interrupts
			// between blocks only, and after RTI the next instruction first),
			// raised in long interrupts too (to wait for RTI)
			const ProcessingMode mode = t.compiled.dsp.getProcessingMode();
			const bool atRest = mode == ProcessingMode::Default;
			if ((atRest || mode == ProcessingMode::LongInterrupt) && !t.compiled.dsp.hasPendingInterrupts() && maker.rnd(4) == 0)
			{
				last = &vectors[maker.rnd(uint32_t(vectors.size()))];
				++last->taken;
				t.interrupt(last->at);
			}
			if (atRest && maker.rnd(16) == 0)
			{
				const uint32_t mask = (1 + maker.rnd(3)) << SR_I0;
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->dsp.regs().sr ^= mask;
			}
			const std::string d = t.run(1);
			ASSERT_EQ(d, "") << "seed " << seed << ", step " << k;
			ASSERT_EQ(t.compiled.dsp.getProcessingMode(), t.interpreted.dsp.getProcessingMode()) << "seed " << seed << ", step " << k;
		}
		if (last && t.compiled.dsp.hasPendingInterrupts())
			--last->taken;
		// every vector's instructions generated, the calls that enter the
		// long interrupts too (unless a MOVEM through an address register the
		// program moved wrote over the table: then the vectors run other
		// instructions than counted here, and only the results are compared)
		bool vectorsKept = true;
		for (uint32_t w = 0; w < vectorWords.size(); ++w)
			vectorsKept &= t.interpreted.mem.get(MemArea_P, 0x10 + w) == vectorWords[w];
		if (!vectorsKept)
		{
			++overwritten;
			continue;
		}
		++counted;
		uint64_t expected = 0;
		for (const Vector& v : vectors)
		{
			expected += uint64_t(v.taken) * v.generated;
			if (v.at != 0x10)
				longServices += v.taken;
		}
		EXPECT_EQ(t.compiler.stats().vectorInstructions, expected) << "seed " << seed;
	}
	EXPECT_GT(longServices, 400u) << "few long interrupts were served";
	EXPECT_GT(counted, 10 * overwritten) << "the programs wrote over the vectors in many runs";
}

namespace
{
	// Units whose every read tells how many times they were stepped and at
	// which instruction count the last step came, so that a step taken
	// early, late, twice or not at all changes what the program reads.
	// They ask for no step of their own (only requests step them), so that
	// they are stepped where a test puts them.
	class StepCountingUnits : public dsptest::StoragePeripherals
	{
	public:
		uint64_t steps = 0, lastAt = 0;
		uint32_t distance = 1u << 30;
		// Set: each step asks for the next after 1 to 24 (instructions or
		// cycles), now and then at once.
		uint32_t shortSteps = 0;
		// Set: the core stops at that step (a run that would go on for
		// good ends there).
		uint64_t stopAt = 0;
		uint32_t exec() override
		{
			++steps;
			lastAt = dsp() ? dsp()->regs().instructions : 0;
			if (stopAt && steps >= stopAt && dsp())
				dsp()->terminate();
			if (!shortSteps)
				return distance;
			shortSteps = shortSteps * 1103515245u + 12345u;
			const uint32_t r = shortSteps >> 12;
			return r % 17 == 0 ? 0 : 1 + (r >> 5) % 24;
		}
		uint32_t read(uint32_t addr, Instruction i) override
		{
			return (dsptest::StoragePeripherals::read(addr, i) + (steps << 12) + (lastAt & 0xFFF)) & 0xFFFFFF;
		}
	};

	struct StepCountingMachine
	{
		// The units in both spaces (a second block would ask for its own
		// steps); or, where they ask for a step every 16,384 instructions
		// of their own as well, plain registers in Y.
		explicit StepCountingMachine(bool ownSteps = false) : mem(MemSize), dsp(mem, &units, ownSteps ? static_cast<IPeripherals*>(&other) : &units)
		{
			if (ownSteps)
				units.distance = 16384;
		}
		Memory mem;
		StepCountingUnits units;
		dsptest::StoragePeripherals other;
		DSP dsp;
	};

	// The registers, memories, the units' steps and their target.
	std::string stepDifferences(const StepCountingMachine& a, const StepCountingMachine& b)
	{
		std::ostringstream out;
		out << coreDifferences(a.dsp, b.dsp, "interpreter", "compiled", Waiting::Ignored);
		auto cmp = [&](const char* name, uint64_t u, uint64_t v) {
			if (u != v)
				out << name << ": interpreter " << std::hex << u << ", compiled " << v << std::dec << "\n";
		};
		cmp("units' steps", a.units.steps, b.units.steps);
		cmp("units' last step at", a.units.lastAt, b.units.lastAt);
		cmp("units' target", a.dsp.getPeripheralTarget(), b.dsp.getPeripheralTarget());
		for (const auto& [name, area] : {std::pair{"x memory", MemArea_X}, std::pair{"y memory", MemArea_Y},
										 std::pair{"p memory", MemArea_P}})
			if (std::memcmp(a.mem.areaBase(area), b.mem.areaBase(area), MemSize * sizeof(uint32_t)) != 0)
				cmp(name, memoryHash(a.mem, area), memoryHash(b.mem, area));
		return out.str();
	}

	// The interpreter run on to the compiled core's instruction count. A
	// run's last block may step the units at the boundary it ends at (a
	// service in place at a loop's end, before the block returns): the
	// interpreter steps them there too, as its next instruction's service
	// would.
	void interpretTo(StepCountingMachine& interpreted, const StepCountingMachine& compiled)
	{
		const uint64_t at = compiled.dsp.regs().instructions;
		while (interpreted.dsp.regs().instructions < at)
			interpreted.dsp.exec();
		if (compiled.units.lastAt == at && compiled.units.steps == interpreted.units.steps + 1)
			interpreted.dsp.peripheralsIfDue();
	}
}

TEST(DspCompiler, ALoopWhosePeripheralReadsStepTheUnitsReturnsWithinTheStepsOfItsRun)
{
	// A loop going round inside its block that reads a peripheral register
	// in every pass, on units due once a pass at that read: the read steps
	// them, so their target has moved on when the loop's end looks. Such a
	// pass is a service taken in place all the same: a run of n steps of the
	// run loop steps the units at most twice per step and returns (the
	// units stop the core at their 1000th step, which ends a run that would
	// go on for good). Loops that go round from their head and, over an
	// instruction the interpreter runs, from the block's start; with the
	// units stepped where blocks end (the default) and at every boundary,
	// where each return matches the interpreter.
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;	// from $100 on
		uint32_t first;					// the count at the first read, where the units are first due
		uint32_t pass;					// instructions per pass: the units' distance
	};
	const Case cases[] = {
		{"a jump back", {0x000008, 0x094702, 0x0C0100}, 1, 3},		// inc a / movep y:<<$ffffc2,y1 / jmp $100
		{"a bit test on the register jumping back", {0x000008, 0x0A82D7, 0x000100}, 1, 2},	// inc a / jclr #23,y:<<$ffffc2,$100
		{"DO FOREVER", {0x000203, 0x000103, 0x000008, 0x094702, 0x0C0104}, 2, 2},	// do forever,$103: inc a, movep / jmp *
		{"DO #255", {0x06FF80, 0x000103, 0x000008, 0x094702, 0x0C0104}, 2, 2},		// do #255,$103: inc a, movep / jmp *
		{"a read through an address register", {0x000008, 0x4CE000, 0x0C0100}, 1, 3},	// inc a / move y:(r0),y1 / jmp $100
		// (the bit-reversed update goes to the interpreter, which the block
		// goes on from: it goes round from its start)
		{"a jump back over an instruction the interpreter runs", {0x000008, 0x094702, 0x204900, 0x0C0100}, 1, 4},	// inc a / movep / move (r1)+n1 / jmp $100
		{"DO FOREVER over an instruction the interpreter runs", {0x000203, 0x000104, 0x000008, 0x094702, 0x204900, 0x0C0105}, 2, 3},
	};
	for (const Case& c : cases)
		for (const bool exact : {false, true})
			for (const bool direct : {true, false})
				for (const uint64_t perRun : {1u, 4u})
				{
					SCOPED_TRACE(std::string(c.name) + (exact ? ", units at every boundary" : ", units where blocks end") +
								 (direct ? ", direct peripherals" : ", calls out") + ", steps per run " + std::to_string(perRun));
					StepCountingMachine interpreted, compiled;
					for (StepCountingMachine* m : {&interpreted, &compiled})
					{
						for (uint32_t i = 0; i < c.words.size(); ++i)
							m->mem.set(MemArea_P, 0x100 + i, c.words[i]);
						m->units.distance = c.pass;
						m->units.stopAt = 1000;
						m->dsp.clearOpcodeCache();
						m->dsp.regs().pc = 0x100;
						m->dsp.regs().r[0] = 0xFFFFC2;
						m->dsp.regs().r[1] = 0x40;
						m->dsp.regs().n[1] = 0x04;
						m->dsp.set_m(1, 0);
						m->dsp.setPeripheralTarget(c.first);
					}
					JitConfig config;
					config.directPeripherals = direct;
					config.unitsAtEveryBoundary = exact;
					Jit compiler(compiled.dsp, config);
					for (uint32_t k = 0; k < 30; ++k)
					{
						const uint64_t before = compiled.units.steps;
						compiler.run(perRun);
						ASSERT_FALSE(compiled.dsp.isTerminated()) << "run " << k << " did not return";
						ASSERT_LE(compiled.units.steps - before, 2 * perRun) << "run " << k;
						if (exact)
						{
							interpretTo(interpreted, compiled);
							ASSERT_EQ(stepDifferences(interpreted, compiled), "") << "run " << k;
						}
					}
					EXPECT_GE(compiled.units.steps, 10u) << "the units were seldom due";
				}
}

TEST(DspCompiler, LongInterruptServicesGoOnPastPeripheralAccessesAsTheInterpreterDoes)
{
	// A service routine of peripheral moves between data ALU work, entered
	// by JSR from its vector, over random programs. A second interrupt
	// raised with it (a function of the machine's, which changes no
	// register) waits among the pending ones for the service's RTI, so
	// that, with the units not due, the compiled service runs from its
	// first instruction to RTI in one block (compiled code goes on past
	// each access where the interpreter would service nothing); with the
	// units asked for service some instructions on, the block leaves
	// where they are due. The units' reads tell how often and when they
	// were stepped; the registers, memories, the units' steps and target
	// and the core's mode are compared after every block, the functions
	// run at the end. Over the programs that run far enough, the units ask
	// for a step of their own every 16,384 instructions too, which comes
	// due inside blocks and inside the passes of DO and DOR loops going
	// round in their blocks.
	QuietLog quiet;
	static constexpr uint32_t service[] = {
		0x044EC8,	// movep x:<<$ffffa8,a
		0x200040,	// add x0,a
		0x04CEC0,	// movep a,x:<<$ffffa0
		0x0447D3,	// movep x:<<$ffffb3,y1
		0x200070,	// add y1,a
		0x04CEC1,	// movep a,x:<<$ffffa1
		0x044FC9,	// movep x:<<$ffffa9,b
		0x200018,	// add a,b
		0x04CFC2,	// movep b,x:<<$ffffa2
		0x000004,	// rti
	};
	constexpr uint32_t at = 0x800, words = uint32_t(std::size(service));
	uint64_t whole = 0, alongside = 0, cut = 0;
	struct Run
	{
		uint32_t seed;
		bool ownSteps;
	};
	std::vector<Run> runs;
	for (uint32_t seed = 1; seed <= seeds(20); ++seed)
		runs.push_back({seed, false});
	// programs whose loops reach the units' own step inside a loop's body
	for (uint32_t seed : {1, 17, 19, 29, 33, 42, 54, 69, 75, 76, 85, 89, 93, 101, 102, 112, 131})
		runs.push_back({seed, true});
	// (a fault ends the program's run, not the test's)
	auto runOne = [&](uint32_t seed, bool ownSteps) {
		SCOPED_TRACE(ownSteps ? "units with steps of their own" : "units stepped on request");
		Twins maker_t;	// for the program maker
		ProgramMaker maker(7000 + seed);
		const uint32_t end = maker.make(maker_t, 0x400, 60, seed & 1, seed % 3 == 0);
		maker_t.setP(end, 0x0C0400);	// jmp $400, for good
		for (uint32_t i = 0; i < words; ++i)
			maker_t.setP(at + i, service[i]);
		maker_t.setP(0x12, 0x0D0000 | at);	// jsr $800
		maker_t.setP(0x13, 0x000000);
		DspRegs r = maker.registers(maker_t.interpreted.dsp.regs());
		r.pc = 0x400;
		r.sr &= ~(3u << SR_I0);
		StepCountingMachine interpreted(ownSteps), compiled(ownSteps);
		for (StepCountingMachine* m : {&interpreted, &compiled})
		{
			for (uint32_t area : {MemArea_X, MemArea_Y, MemArea_P})
				for (uint32_t w = 0; w < MemSize; ++w)
					m->mem.set(EMemArea(area), w, maker_t.interpreted.mem.get(EMemArea(area), w));
			// peripheral registers that all read apart
			for (uint32_t i = 0; i < 0x80; ++i)
				m->units.write(0xFFFF80 + i, 0x5A0000 + (i << 8));
			m->dsp.clearOpcodeCache();
			m->dsp.regs() = r;
		}
		JitConfig exact;
		exact.unitsAtEveryBoundary = true;
		Jit compiler(compiled.dsp, exact);
		uint32_t ranInterpreted = 0, ranCompiled = 0, raised = 0;
		const uint32_t func = interpreted.dsp.registerInterruptFunc([&] { ++ranInterpreted; });
		ASSERT_EQ(compiled.dsp.registerInterruptFunc([&] { ++ranCompiled; }), func);
		auto interrupt = [&](uint32_t vector) {
			for (StepCountingMachine* m : {&interpreted, &compiled})
				m->dsp.injectInterrupt(vector);
		};
		DSP& c = compiled.dsp;
		// (the blocks of one instruction after RTI, where an interrupt
		// waits, make the runs with steps of their own longer)
		const uint32_t blocks = ownSteps ? 2000 : 1500;
		for (uint32_t k = 0; k < blocks; ++k)
		{
			bool entering = false, withFunc = false, soon = false;
			if (c.getProcessingMode() == ProcessingMode::Default && !c.hasPendingInterrupts() && maker.rnd(3) == 0)
			{
				entering = true;
				interrupt(0x12);
				withFunc = maker.rnd(2) == 0;
				if (withFunc)
				{
					interrupt(func);
					++raised;
				}
				// the units due in the middle of the service: at its first
				// instruction (which runs right after the vector's JSR, no
				// service between them), right after its first access, or
				// before the third or fourth instruction, which the second
				// access ends
				static constexpr uint32_t distances[] = {1, 2, 4, 5};
				soon = maker.rnd(4) == 0;
				if (soon)
				{
					const uint32_t distance = distances[maker.rnd(4)];
					for (StepCountingMachine* m : {&interpreted, &compiled})
						m->dsp.requestPeripheralService(distance);
					// (a request never puts the units' target later)
					soon = c.getPeripheralTarget() == c.regs().instructions + distance;
				}
			}
			const uint64_t leftBefore = c.getPeripheralTarget() - c.regs().instructions;
			// the first boundary with a service inside the routine: after
			// the JSR and the routine's first instruction
			const uint64_t firstService = c.regs().instructions + 2;
			const uint64_t stepsBefore = compiled.units.steps;
			compiler.run(1);
			while (interpreted.dsp.regs().instructions < c.regs().instructions)
				interpreted.dsp.exec();
			ASSERT_EQ(stepDifferences(interpreted, compiled), "") << "seed " << seed << ", step " << k;
			ASSERT_EQ(c.getProcessingMode(), interpreted.dsp.getProcessingMode()) << "seed " << seed << ", step " << k;
			if (!entering)
				continue;
			if (soon)
			{
				// the block left at the first service they were due at,
				// inside the routine
				++cut;
				EXPECT_EQ(c.getProcessingMode(), ProcessingMode::LongInterrupt) << "seed " << seed << ", step " << k;
				EXPECT_LT(c.regs().pc, at + words - 1) << "seed " << seed << ", step " << k;
				EXPECT_EQ(compiled.units.steps, stepsBefore) << "seed " << seed << ", step " << k;
				EXPECT_EQ(c.regs().instructions, std::max(c.getPeripheralTarget(), firstService)) << "seed " << seed << ", step " << k;
			}
			else if (leftBefore > 4 * words)
			{
				// from the vector to RTI in the one block
				++whole;
				alongside += withFunc;
				EXPECT_EQ(c.getProcessingMode(), ProcessingMode::DefaultPreventInterrupt) << "seed " << seed << ", step " << k;
				EXPECT_EQ(c.hasPendingInterrupts(), withFunc) << "seed " << seed << ", step " << k;
				EXPECT_EQ(compiled.units.steps, stepsBefore) << "seed " << seed << ", step " << k;
			}
		}
		// the last one may still wait in either
		EXPECT_LE(raised - ranInterpreted, 1u) << "seed " << seed;
		EXPECT_LE(raised - ranCompiled, 1u) << "seed " << seed;
		// (the programs picked run far enough for steps of their own)
		if (ownSteps)
		{
			EXPECT_GE(compiled.units.lastAt, 16384u) << "seed " << seed;
		}
	};
	for (const auto& [seed, ownSteps] : runs)
		runOne(seed, ownSteps);
	EXPECT_GT(whole, 1000u);
	EXPECT_GT(alongside, 400u) << "few services ran with an interrupt waiting";
	EXPECT_GT(cut, 200u);
}

TEST(DspCompiler, UnitsDueAroundAnInterruptServiceStepWhereTheInterpreterStepsThem)
{
	// The interpreter runs the instruction after a service with no service
	// before it: after a fast interrupt's two vector instructions, after a
	// long interrupt's JSR (the routine's first instruction), and after RTI
	// (the interrupted program's next). A program of peripheral moves is
	// interrupted at each of its instructions, through either vector, with
	// the units due at each of the next instructions (inside the routine's
	// block too, between its accesses); the units' reads tell how often and
	// when they were stepped, and the registers, memories, the units' steps
	// and target are compared after every block.
	QuietLog quiet;
	static constexpr uint32_t program[] = {
		0x044EC8,	// movep x:<<$ffffa8,a
		0x044FC9,	// movep x:<<$ffffa9,b
		0x04CEC0,	// movep a,x:<<$ffffa0
		0x0447D3,	// movep x:<<$ffffb3,y1
		0x0C0400,	// jmp $400
	};
	static constexpr uint32_t service[] = {
		0x044EC9,	// movep x:<<$ffffa9,a
		0x200040,	// add x0,a
		0x000004,	// rti
	};
	struct Case
	{
		uint32_t vector;
		const char* what;
	};
	static constexpr Case cases[] = {{0x10, "fast interrupt"}, {0x12, "long interrupt"}};
	for (const Case& cs : cases)
		for (uint32_t before = 1; before <= 5; ++before)
			for (uint32_t distance = 0; distance <= 8; ++distance)
			{
				StepCountingMachine interpreted, compiled;
				for (StepCountingMachine* m : {&interpreted, &compiled})
				{
					for (uint32_t i = 0; i < std::size(program); ++i)
						m->mem.set(MemArea_P, 0x400 + i, program[i]);
					for (uint32_t i = 0; i < std::size(service); ++i)
						m->mem.set(MemArea_P, 0x800 + i, service[i]);
					m->mem.set(MemArea_P, 0x10, 0x000009);	// inc b
					m->mem.set(MemArea_P, 0x11, 0x000008);	// inc a
					m->mem.set(MemArea_P, 0x12, 0x0D0800);	// jsr $800
					m->mem.set(MemArea_P, 0x13, 0x000000);
					for (uint32_t i = 0; i < 0x80; ++i)
						m->units.write(0xFFFF80 + i, 0x5A0000 + (i << 8));
					// (the program's loop goes round inside its block until they are due)
					m->units.distance = 50;
					m->dsp.clearOpcodeCache();
					m->dsp.regs().pc = 0x400;
					m->dsp.regs().sr &= ~(3u << SR_I0);
					// the units' first step, then on into the program
					for (uint32_t i = 0; i < before; ++i)
						m->dsp.exec();
					m->dsp.injectInterrupt(cs.vector);
					m->dsp.requestPeripheralService(distance);
				}
				const std::string where = std::string(cs.what) + ", after " + std::to_string(before) + ", due in " + std::to_string(distance);
				ASSERT_EQ(compiled.dsp.getPeripheralTarget(), distance ? compiled.dsp.regs().instructions + distance : 0) << where;
				JitConfig exact;
				exact.unitsAtEveryBoundary = true;
				Jit compiler(compiled.dsp, exact);
				DSP& c = compiled.dsp;
				for (uint32_t k = 0; k < 8; ++k)
				{
					compiler.run(1);
					while (interpreted.dsp.regs().instructions < c.regs().instructions)
						interpreted.dsp.exec();
					ASSERT_EQ(stepDifferences(interpreted, compiled), "") << where << ", block " << k;
					ASSERT_EQ(c.getProcessingMode(), interpreted.dsp.getProcessingMode()) << where << ", block " << k;
				}
				// the units' step for the request, and the service's RTI, behind
				EXPECT_GE(compiled.units.steps, 2u) << where;
				EXPECT_EQ(c.getProcessingMode(), ProcessingMode::Default) << where;
			}
}

TEST(DspCompiler, UnitsDueInsideBlocksAndLoopPassesStepWhereTheInterpreterStepsThem)
{
	// Random programs after a DO loop that holds a nested DO loop and a REP
	// (the whole program a loop jumping back to it), on units that ask for
	// their next step after 1 to 24 instructions, or cycles, and raise a
	// fast interrupt and a long one whose routine is a DO loop too: the
	// units come due at every kind of boundary, inside blocks and inside
	// the passes of loops going round in their blocks, and are stepped at
	// the same instruction as on the interpreter. The units' reads tell how
	// often and when they were stepped; the registers, memories, the units'
	// steps and target and the core's mode are compared after every run,
	// of one step of the run loop, or of 64 (where a loop serves in place,
	// the instructions up to the boundary and the rest of the pass run from
	// inside it).
	QuietLog quiet;
	static constexpr uint32_t head[] = {
		0x063C80, 0x000408,	// do #60,$408
		0x060380, 0x000405,	// do #3,$405
		0x000008,			// inc a
		0x000009,			// inc b
		0x0603A0,			// rep #3
		0x200032,			// asl a
		0x200040,			// add x0,a
	};
	uint64_t bounded = 0, steps = 0, inPlace = 0;
	for (const uint64_t perRun : {1u, 64u})
		for (const bool cycles : {false, true})
			for (uint32_t seed = 1; seed <= seeds(16); ++seed)
			{
				SCOPED_TRACE(cycles ? "units counting cycles" : "units counting instructions");
				SCOPED_TRACE("blocks per run " + std::to_string(perRun));
				Twins maker_t;	// for the program maker
				ProgramMaker maker(12000 + seed);
				for (uint32_t i = 0; i < std::size(head); ++i)
					maker_t.setP(0x400 + i, head[i]);
				const uint32_t end = maker.make(maker_t, 0x400 + uint32_t(std::size(head)), 40, seed & 1, seed % 3 == 0);
				maker_t.setP(end, 0x0C0400);	// jmp $400, for good
				setServices(maker_t);
				DspRegs r = maker.registers(maker_t.interpreted.dsp.regs());
				r.pc = 0x400;
				r.sr &= ~(3u << SR_I0);
				StepCountingMachine interpreted, compiled;
				for (StepCountingMachine* m : {&interpreted, &compiled})
				{
					for (uint32_t area : {MemArea_X, MemArea_Y, MemArea_P})
						for (uint32_t w = 0; w < MemSize; ++w)
							m->mem.set(EMemArea(area), w, maker_t.interpreted.mem.get(EMemArea(area), w));
					for (uint32_t i = 0; i < 0x80; ++i)
						m->units.write(0xFFFF80 + i, 0x5A0000 + (i << 8));
					m->units.shortSteps = seed;
					m->dsp.setServiceInCycles(cycles);
					m->dsp.clearOpcodeCache();
					m->dsp.regs() = r;
				}
				JitConfig exact;
				exact.unitsAtEveryBoundary = true;
				Jit compiler(compiled.dsp, exact);
				DSP& c = compiled.dsp;
				auto runOne = [&] {
					for (uint32_t k = 0; k < 3000; ++k)
					{
						// now and then an interrupt, fast or long, where the
						// block left (inside the loops, at the units' boundaries)
						if (c.getProcessingMode() == ProcessingMode::Default && !c.hasPendingInterrupts() && maker.rnd(8) == 0)
						{
							const uint32_t vector = maker.rnd(2) ? 0x20 : 0x22;
							for (StepCountingMachine* m : {&interpreted, &compiled})
								m->dsp.injectInterrupt(vector);
						}
						compiler.run(perRun);
						interpretTo(interpreted, compiled);
						ASSERT_EQ(stepDifferences(interpreted, compiled), "") << "seed " << seed << ", run " << k;
						ASSERT_EQ(c.getProcessingMode(), interpreted.dsp.getProcessingMode()) << "seed " << seed << ", run " << k;
					}
				};
				runOne();
				// (it ran far)
				EXPECT_GT(c.regs().instructions, 3000u) << "seed " << seed;
				bounded += compiler.stats().boundedRuns;
				steps += compiled.units.steps;
				if (perRun > 1)
					inPlace += compiler.stats().servicesInPlace;
			}
	EXPECT_GT(steps, 40000u);
	// where the units came due inside a block or a pass, the instructions
	// up to there ran as a block of their own
	EXPECT_GT(bounded * 4, steps) << "few services came inside blocks";
#if defined(__x86_64__)
	// (loops serve in place on x86-64 only)
	EXPECT_GT(inPlace, 1000u) << "few loops served in place";
#endif
}

TEST(DspCompiler, BlocksOfAPassesFirstInstructionsGoWithTheirBlockWhenTheAddressModeChanges)
{
	// A DO loop that steps R0, on units that ask for their next step after
	// 1 to 24 instructions: the passes' first instructions run as blocks of
	// their own. When M0 changes to another kind of arithmetic, the loop's
	// block and those blocks are compiled once for the new mode, next to
	// the old mode's, which stay; M0 = 7 after 15, both modulo, shares the
	// chain (a block written for M0 = 15 tells the modulus apart when it
	// runs). The program runs as on the interpreter throughout, one step a
	// run and 64.
	QuietLog quiet;
	static constexpr uint32_t program[] = {
		0x063C80, 0x000404,	// do #60,$404
		0x205800,			// move (r0)+
		0x000008,			// inc a
		0x000009,			// inc b
		0x0C0400,			// jmp $400
	};
	for (const uint64_t perRun : {1u, 64u})
		for (uint32_t seed = 1; seed <= 4; ++seed)
		{
			const std::string where = "seed " + std::to_string(seed) + ", blocks per run " + std::to_string(perRun);
			StepCountingMachine interpreted, compiled;
			for (StepCountingMachine* m : {&interpreted, &compiled})
			{
				for (uint32_t i = 0; i < std::size(program); ++i)
					m->mem.set(MemArea_P, 0x400 + i, program[i]);
				m->units.shortSteps = seed;
				m->dsp.clearOpcodeCache();
				m->dsp.regs().pc = 0x400;
			}
			JitConfig exact;
			exact.unitsAtEveryBoundary = true;
			Jit compiler(compiled.dsp, exact);
			auto runFor = [&](uint32_t runs) {
				for (uint32_t k = 0; k < runs; ++k)
				{
					compiler.run(perRun);
					interpretTo(interpreted, compiled);
					ASSERT_EQ(stepDifferences(interpreted, compiled), "") << where << ", run " << k;
				}
			};
			runFor(3000);
			ASSERT_GT(compiler.stats().boundedRuns, 100u) << where << ": few services came inside the loop's passes";
			const uint64_t firstBlocks = compiler.stats().blocksCompiled;
			for (const uint32_t m : {0x00000Fu, 0xFFFFFFu, 0x000007u})
			{
				const JitStats before = compiler.stats();
				for (StepCountingMachine* mc : {&interpreted, &compiled})
					mc->dsp.set_m(0, m);
				runFor(3000);
				const JitStats& after = compiler.stats();
				const std::string now = where + ", m0 " + std::to_string(m);
				// the program's blocks, at most once each for a new mode
				EXPECT_LE(after.blocksCompiled - before.blocksCompiled, firstBlocks) << now;
				// (back to linear: the first blocks, kept, run again)
				if (m == 0xFFFFFFu)
				{
					EXPECT_EQ(after.blocksCompiled, before.blocksCompiled) << now;
				}
				EXPECT_EQ(compiler.chainCount(), 2u) << now;
				// the pass's first one, two and three instructions, at most
				// once for the new mode (and as many dropped)
				EXPECT_LE(after.boundedBlocks - before.boundedBlocks, 3u) << now;
				EXPECT_LE(after.boundedDiscarded - before.boundedDiscarded, 3u) << now;
				EXPECT_GT(after.boundedRuns - before.boundedRuns, 100u) << now;
			}
		}
}

namespace
{
	// A DSP with the peripherals of the 56362 (DMA, host port) run by the compiler.
	struct PeripheralMachine
	{
		PeripheralMachine() : mem(MemSize), dsp(mem, &periph, &periphY), jit(dsp)
		{
			dsp.regs().sr &= ~(3u << SR_I0);
			dsp.regs().pc = 0x100;
		}
		// Runs blocks until PC reaches the address.
		bool runTo(uint32_t pc, uint32_t blocks = 1000)
		{
			for (uint32_t i = 0; i < blocks && dsp.regs().pc != pc; ++i)
				jit.run(1);
			return dsp.regs().pc == pc;
		}
		// A call of a subroutine that counts in A: jsr $200 / jmp $101 and inc a / rts.
		void callAndSubroutine()
		{
			for (const auto& [a, w] : {std::pair{0x100u, 0x0D0200u}, std::pair{0x101u, 0x0C0101u},
									   std::pair{0x200u, 0x000008u}, std::pair{0x201u, 0x00000Cu}})
				mem.set(MemArea_P, a, w);
		}
		Memory mem;
		Peripherals56362 periph;
		PeripheralsNop periphY;
		DSP dsp;
		Jit jit;
	};

	constexpr uint32_t DmaEnable = 1u << 23;
	constexpr uint32_t DmaBlockOnEnable = 3u << 19;
	constexpr uint32_t DmaWordPerRequest = 1u << 19;
	constexpr uint32_t DmaLinear = (5u << 7) | (5u << 4);
	constexpr uint32_t DmaFromHostToLinear = (5u << 7) | (4u << 4);
	constexpr uint32_t DmaXToP = 2u << 2;
	constexpr uint32_t DmaRequestHostReceive = 16u << 11;
}

TEST(DspCompiler, CodeRewrittenByDmaRunsAsRewritten)
{
	// A subroutine runs compiled, a DMA block copy from X memory writes new
	// code over it, and the next call runs the new code.
	PeripheralMachine m;
	m.callAndSubroutine();
	for (const auto& [a, w] : {std::pair{0x300u, 0x000009u}, std::pair{0x301u, 0x000009u}, std::pair{0x302u, 0x00000Cu}})
		m.mem.set(MemArea_X, a, w);	// inc b, inc b, rts
	ASSERT_TRUE(m.runTo(0x101));
	EXPECT_EQ(m.dsp.regs().a, int64_t(1) << 8);
	ASSERT_NE(m.jit.blockAt(0x200), nullptr);

	dmaChannel(m.periph, 0, 0x300, 0x200, 2, DmaEnable | DmaBlockOnEnable | DmaLinear | DmaXToP);
	EXPECT_EQ(m.mem.get(MemArea_P, 0x202), 0x00000Cu);
	EXPECT_EQ(m.jit.blockAt(0x200), nullptr) << "the block of the old code is dropped";
	m.dsp.regs().pc = 0x100;
	ASSERT_TRUE(m.runTo(0x101));
	EXPECT_EQ(m.dsp.regs().a, int64_t(1) << 8);
	EXPECT_EQ(m.dsp.regs().b, int64_t(2) << 8);
	EXPECT_EQ(m.jit.retiredCount(), 0u);
}

TEST(DspCompiler, ADmaStartedByAGeneratedMoveOverItsOwnBlockLeavesTheBlock)
{
	// A move to DCR0 starts a DMA block copy from X memory over the next
	// instruction of the same block: the block returns after the move, and
	// the rewritten instruction runs, not the compiled one. The move is a
	// MOVEP to the pp address, or a move through R0, which points there.
	for (const uint32_t move : {0x08C42Cu, 0x446000u})	// movep x0,x:<<$ffffec / move x0,x:(r0)
	{
		PeripheralMachine m;
		for (const auto& [a, w] : {std::pair{0x100u, move}, std::pair{0x101u, 0x000008u}, std::pair{0x102u, 0x0C0102u}})
			m.mem.set(MemArea_P, a, w);	// the move / inc a / jmp $102
		m.mem.set(MemArea_X, 0x300, 0x000009);	// inc b
		dmaChannel(m.periph, 0, 0x300, 0x101, 0, 0);
		m.dsp.regs().x = DmaEnable | DmaBlockOnEnable | DmaLinear | DmaXToP;
		m.dsp.regs().r[0] = 0xFFFFEC;
		m.dsp.regs().a = m.dsp.regs().b = 0;
		ASSERT_TRUE(m.runTo(0x102)) << move;
		EXPECT_EQ(m.mem.get(MemArea_P, 0x101), 0x000009u) << move;
		EXPECT_EQ(m.dsp.regs().a, 0) << move;
		EXPECT_EQ(m.dsp.regs().b, int64_t(1) << 8) << move;
		EXPECT_GE(m.jit.stats().blocksDiscarded, 1u) << move;
		if (jitGenerates(JitGroup::Peripherals) && jitGenerates(JitGroup::BeyondMemory))
		{
			EXPECT_EQ(m.jit.stats().interpretedInstructions, 0u) << "the move was generated " << move;
		}
	}
}

TEST(DspCompiler, CodeRewrittenThroughTheHostPortRunsAsRewritten)
{
	// Words the host sends land in P memory by DMA word transfers while the
	// compiled program waits in a loop; then it calls the new code. A boot
	// through the host port over compiled code runs the booted program.
	QuietLog quiet;
	PeripheralMachine m;
	m.callAndSubroutine();
	ASSERT_TRUE(m.runTo(0x101));
	ASSERT_NE(m.jit.blockAt(0x200), nullptr);
	auto& hdi = m.periph.getHDI08();
	hdi.setRxMinInterval(0);
	hdi.writePortControlRegister(1u << HDI08::HPCR_HEN);
	dmaChannel(m.periph, 1, 0xFFFFC6, 0x200, 2, DmaEnable | DmaWordPerRequest | DmaRequestHostReceive | DmaFromHostToLinear | DmaXToP);
	const uint32_t words[3] = {0x000009, 0x000009, 0x00000C};	// inc b, inc b, rts
	hdi.writeRX(words, 3);
	for (int i = 0; i < 200 && m.mem.get(MemArea_P, 0x202) != 0x00000C; ++i)
		m.jit.run(1);
	ASSERT_EQ(m.mem.get(MemArea_P, 0x202), 0x00000Cu);
	EXPECT_EQ(m.jit.blockAt(0x200), nullptr);
	m.dsp.regs().pc = 0x100;
	ASSERT_TRUE(m.runTo(0x101));
	EXPECT_EQ(m.dsp.regs().a, int64_t(1) << 8);
	EXPECT_EQ(m.dsp.regs().b, int64_t(2) << 8);

	// The boot loader writes a program over the compiled loop and starts it.
	ASSERT_NE(m.jit.blockAt(0x100), nullptr);
	DspBoot boot(m.dsp);
	boot.hdiWriteTX(2);
	boot.hdiWriteTX(0x100);
	boot.hdiWriteTX(0x200013);	// clr a
	EXPECT_TRUE(boot.hdiWriteTX(0x0C0101));	// jmp $101
	EXPECT_EQ(m.jit.blockAt(0x100), nullptr);
	ASSERT_TRUE(m.runTo(0x101));
	EXPECT_EQ(m.dsp.regs().a, 0);
	EXPECT_EQ(m.dsp.regs().b, int64_t(2) << 8);
}

TEST(DspCompiler, ALoopCounterReadInsideARepeatMatchesTheInterpreter)
{
	// LC counts the passes of a REP: MOVEC LC,B0 repeated (shrunk from a
	// random program, where the count came from memory and was 0).
	for (const uint32_t rep : {0x0603A0u /* rep #3 */, 0x062520u /* rep x:<$25 */})
	{
		Twins t;
		t.program(0x100, {rep, 0x0449BF /* movec lc,b0 */, 0x0C0102});
		DspRegs r = t.compiled.dsp.regs();
		r.lc = 0x1234;
		r.b = 0;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->mem.set(MemArea_X, 0x25, 0);
		EXPECT_EQ(t.run(10, 0x102), "") << std::hex << rep;
		EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u);
	}
}

TEST(DspCompiler, ARepeatedInstructionWritingTheLoopCounterEndsWithinItsCount)
{
	// LC counts the passes; the repeated instruction raising it (bit 13 set
	// on every pass) must not keep the repeat going: at most the count's
	// passes, LC as before afterwards. One lowering it ends the repeat
	// where LC runs out.
	struct Case
	{
		std::string rep, repeated;
		uint64_t passes;
	};
	const std::vector<Case> cases = {
		{"rep #24", "bset #13,lc", 24},	 // LC 23 -> $2017: would go round for ever
		{"rep x0", "bset #13,lc", 24},	 // the same counted from a register
		{"rep #24", "bclr #4,lc", 8},	 // LC 23 -> 7: seven passes more
		{"rep #1", "bset #20,lc", 1},
		{"rep #0", "bset #20,lc", 1},
	};
	for (const Case& c : cases)
	{
		const auto words = assembleLines({c.rep, c.repeated});
		ASSERT_EQ(words.size(), 2u);
		Twins t;
		const uint32_t park = t.programThenPark({words[0].first, words[1].first});
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.lc = 0x000055;
		r.x = 24;
		t.setRegs(r);
		// the interpreter's one step: the REP with all its passes
		Machine lone;
		for (uint32_t i = 0; i < 3; ++i)
			lone.setP(0x100 + i, t.compiled.mem.get(MemArea_P, 0x100 + i));
		lone.dsp.regs() = r;
		lone.dsp.exec();
		EXPECT_EQ(lone.dsp.regs().pc, park) << c.rep << " " << c.repeated;
		EXPECT_EQ(lone.dsp.regs().lc, 0x000055u) << c.rep << " " << c.repeated;
		EXPECT_EQ(lone.dsp.regs().instructions - r.instructions, 1 + c.passes) << c.rep << " " << c.repeated;
		// generated code alike
		EXPECT_EQ(t.run(4, park), "") << c.rep << " " << c.repeated;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.rep << " " << c.repeated;
		EXPECT_EQ(t.compiled.dsp.regs().lc, 0x000055u) << c.rep << " " << c.repeated;
	}
}

TEST(DspCompiler, PeripheralBitsAndMovesWithMemoryAreGeneratedAndMatchTheInterpreter)
{
	// Bit operations at every kind of peripheral address and MOVEP between
	// peripheral registers and memory through address registers, all generated.
	Twins t;
	t.program(0x100, {
		0x0A7023, 0xFFFF85,	// bset #3,x:$ffff85
		0x0A7052, 0xFFFF90,	// bclr #18,y:$ffff90
		0x0B8500,			// bchg #0,x:$ffffc5
		0x015364,			// btst #4,y:$ffff93
		0x0858C7,			// movep x:$ffffc7,y:(r0)+
		0x07A18A,			// movep x:(r1),y:$ffff8a
		0x0C010A,			// jmp $10a
	});
	DspRegs r = t.compiled.dsp.regs();
	r.r[0] = 0x10;
	r.r[1] = 0x20;
	t.setRegs(r);
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->mem.set(MemArea_X, 0x20, 0x123456);
	EXPECT_EQ(t.run(10, 0x10A), "");
	EXPECT_EQ(t.compiled.dsp.regs().pc, 0x10Au);
	EXPECT_EQ(t.compiled.periphX.read(0xFFFF85, Nop), 0x5A0000u + 5 + 8);
	EXPECT_EQ(t.compiled.periphY.read(0xFFFF8A, Nop), 0x123456u);
	EXPECT_EQ(t.compiled.mem.get(MemArea_Y, 0x10), 0x5A0047u);
	if (jitGenerates(JitGroup::Peripherals))
	{
		ASSERT_NE(t.compiler.blockAt(0x100), nullptr);
		EXPECT_EQ(t.compiler.blockAt(0x100)->nativeInstructions, 7u);
	}
}

TEST(DspCompiler, PeripheralMovesAreGeneratedAsCallsIntoTheUnits)
{
	// The host-port firmware: MOVEP to and from the host registers are
	// generated as calls into the peripherals; a word the host sends raises
	// the receive interrupt, whose routine echoes it plus one.
	QuietLog quiet;
	PeripheralMachine m;
	OMFLoader loader;
	loader.load(lodToOmf(programPath("echo")), m.mem);
	m.dsp.clearOpcodeCache();
	m.dsp.regs().pc = 0;
	auto& hdi = m.periph.getHDI08();
	hdi.setRxMinInterval(0);
	for (int i = 0; i < 50; ++i)
		m.jit.run(1);
	for (const uint32_t v : {0x000010u, 0x7FFFFEu, 0xFFFFFFu, 0x123456u})
	{
		hdi.writeRX(&v, 1);
		for (int i = 0; i < 500 && !hdi.hasTX(); ++i)
			m.jit.run(1);
		ASSERT_TRUE(hdi.hasTX()) << v;
		EXPECT_EQ(hdi.readTX(), (v + 1) & 0xFFFFFF);
	}
	EXPECT_GT(m.dsp.regs().r[5], 0u) << "the main program ran between the interrupts";
	// movep x:$ffc6,a, add x0,a and the bit jump on the host status register generated
	uint32_t rxint = 0;
	for (const auto& [addr, sym] : m.mem.getSymbols().at('P'))
		if (sym.names.count("rxint"))
			rxint = addr;
	const JitBlockRuntimeData* b = m.jit.blockAt(rxint);
	ASSERT_NE(b, nullptr);
	if (jitGenerates(JitGroup::Peripherals))
	{
		EXPECT_EQ(b->nativeInstructions, 3u);
	}
	if (jitGenerates(JitGroup::Peripherals))
	{
		EXPECT_EQ(b->nativeInstructions, b->instructions);
	}
	// the setting up of the host port at start too, its ANDI on MR with it
	const JitBlockRuntimeData* s = m.jit.blockAt(0x100);
	ASSERT_NE(s, nullptr);
	if (jitGenerates(JitGroup::Peripherals))
	{
		EXPECT_EQ(s->nativeInstructions, s->instructions);
	}
}

TEST(DspCompiler, PeripheralRegistersInEveryFormAreGeneratedAsCallsIntoTheUnits)
{
	// periph.asm: MOVEP between the pp and qq registers and registers,
	// X, Y and P memory and immediates, absolute addresses at the top of X
	// and Y, bit operations and jumps on peripheral bits, inside a loop too.
	Twins t;
	ASSERT_TRUE(t.interpreted.load("periph"));
	ASSERT_TRUE(t.compiled.load("periph"));
	t.compiled.dsp.regs() = t.interpreted.dsp.regs();
	const uint32_t done = t.compiled.symbol("done");
	EXPECT_EQ(t.run(200, done), "");
	EXPECT_EQ(t.compiled.dsp.regs().pc, done);
	// what reached the peripheral registers
	EXPECT_EQ(t.compiled.periphX.read(0xFFFFC8, Nop), 0x654321u);
	EXPECT_EQ(t.compiled.periphY.read(0xFFFFC9, Nop), 0x000777u);
	EXPECT_EQ(t.compiled.periphX.read(0xFFFFC4, Nop), 0x12345Eu) << "x0, then bit 3 set";
	EXPECT_EQ(t.compiled.periphX.read(0xFFFF90, Nop), 0x250046u) << "a from y:$ffffc6, then bit 23 changed";
	EXPECT_EQ(t.compiled.dsp.regs().r[2], 0u) << "jset on bit 3 jumped";
	if (jitGenerates(JitGroup::Peripherals))
	{
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u);
		EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled);
	}
}

TEST(DspCompiler, PollingASerialStatusFlagSkipsToTheNextFrameSyncInCompiledCode)
{
	// A program that waits for the ESAI's transmit flag (JCLR on itself, or
	// BTST and BCC back to it) before each word: each slot costs a few
	// blocks of generated code while the counters advance a whole frame sync.
	QuietLog quiet;
	for (const bool btst : {false, true})
	{
		SCOPED_TRACE(btst ? "btst, bcc" : "jclr");
		PeripheralMachine m;
		m.periph.getEsaiClock().setCyclesPerSample(1000);
		std::vector<std::pair<uint32_t, uint32_t>> prog = {
			{0x40, 0x46F400}, {0x41, 0x000200}, {0x42, 0x04C6D6},	// move #>$200,y0 / movep y0,x:<<$ffffb6 (TCCR)
			{0x43, 0x46F400}, {0x44, 0x000001}, {0x45, 0x04C6D5},	// move #>1,y0 / movep y0,x:<<$ffffb5 (TCR: TE0)
			{0x46, 0x44F400}, {0x47, 0x000100},						// move #>$100,x0
		};
		if (btst)
			prog.insert(prog.end(), {{0x48, 0x0B702F}, {0x49, 0xFFFFB3},	// wait: btst #15,x:$ffffb3
									 {0x4A, 0x0507DE},						// bcc wait
									 {0x4B, 0x04CEC0},						// movep a,x:<<$ffffa0
									 {0x4C, 0x200040},						// add x0,a
									 {0x4D, 0x0C0048}});					// jmp <wait
		else
			prog.insert(prog.end(), {{0x48, 0x01B38F}, {0x49, 0x000048},	// wait: jclr #15,x:<<$ffffb3,wait
									 {0x4A, 0x04CEC0},						// movep a,x:<<$ffffa0
									 {0x4B, 0x200040},						// add x0,a
									 {0x4C, 0x0C0048}});					// jmp <wait
		for (const auto& [a, w] : prog)
			m.mem.set(MemArea_P, a, w);
		m.dsp.clearOpcodeCache();
		m.dsp.regs().pc = 0x40;
		m.dsp.regs().a = 0;
		uint64_t blocks = 0;
		std::vector<uint32_t> samples;
		while (blocks < 200000 && samples.size() < 400)
		{
			m.jit.run(1);
			++blocks;
			while (m.periph.getEsai().hasTxFrame())
			{
				const auto f = m.periph.getEsai().readTxFrame();
				for (uint32_t s = 0; s < f.slotCount; ++s)
					samples.push_back(f.slots[s][0]);
			}
		}
		ASSERT_EQ(samples.size(), 400u);
		EXPECT_LT(blocks, 400u * 10);
		EXPECT_NEAR(double(m.dsp.regs().instructions) / 400.0, 1000.0, 20.0);
		size_t breaks = 0;
		for (size_t i = 4; i < samples.size(); ++i)
			if (((samples[i] - samples[i - 1]) & 0xFFFFFF) != 0x100)
				++breaks;
		EXPECT_EQ(breaks, 0u);
		EXPECT_GT(m.jit.stats().nativeInstructions, 0u);
		EXPECT_EQ(m.jit.stats().interpretedInstructions, 0u) << "the polling loop is generated code";
	}
}

// BSET, BCLR and BCHG on the serial status registers (pp, qq and absolute
// forms) are generated as a read and a write of the register through the
// units, as on any other peripheral register; only the bit tests, whose
// polling loops the interpreter skips ahead, stay with it.
TEST(DspCompiler, BitChangesOnTheSerialStatusRegistersAreGeneratedAsCallsIntoTheUnits)
{
	QuietLog quiet;
	// (a56 writes the qq forms as pp forms of the registers 64 words up:
	// those are given as their words)
	const char* lines[] = {"dc $013323 ; bset #3,x:<<$ffffb3", "dc $01370F ; bclr #15,x:<<$ffffb7",
						   "dc $016700 ; bchg #0,x:<<$ffffa7", "bset #2,x:$ffffb3", "bclr #6,x:$ffffb7",
						   "bchg #7,x:$ffffa7", "dc $013337 ; bset #23,x:<<$ffffb3", "bchg #5,x:(r0)"};
	for (const char* line : lines)
		for (uint32_t value : {0x000000u, 0xFFFFFFu, 0x00A5A5u})
		{
			const auto words = assembleLines({line});
			ASSERT_EQ(words.size(), 1u) << line;
			std::vector<uint32_t> prog = {words[0].first};
			if (Opcodes().getOpcodeLength(words[0].first) == 2)
				prog.push_back(words[0].second);
			Twins t;
			const uint32_t park = t.programThenPark(prog);
			DspRegs r = t.interpreted.dsp.regs();
			r.pc = 0x100;
			r.r[0] = 0xFFFFA7;
			r.sr = 0x300 | (value & 1);
			t.setRegs(r);
			for (Machine* m : {&t.interpreted, &t.compiled})
				for (uint32_t a : {0xFFFFB3u, 0xFFFFB7u, 0xFFFFA7u})
					m->periphX.write(a, value);
			EXPECT_EQ(t.run(4, park), "") << line;
			EXPECT_EQ(t.compiled.dsp.regs().pc, park) << line;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << line;
		}
}

TEST(DspCompiler, ProgramMemoryReadsMatchTheInterpreter)
{
	// MOVEM from P memory through R0 (in the program, and beyond the end
	// of memory, where the interpreter reads) and from an absolute address.
	struct Case
	{
		uint32_t word;
		const char* name;
	};
	const Case cases[] = {
		{0x07E084, "movem p:(r0),x0"}, {0x07D88D, "movem p:(r0)+,b1"}, {0x07C88F, "movem p:(r0)-,b"},
		{0x078511, "movem p:$05,r1"},
	};
	for (const Case& c : cases)
		for (const uint32_t r0 : {0x100u, 0x101u, 0xFFFFFFu})
		{
			Twins t;
			t.program(0x100, {c.word, 0x0C0101});	// then jmp $101
			for (Machine* m : {&t.interpreted, &t.compiled})
				m->mem.set(MemArea_P, 0x05, 0xA5A5A5);
			DspRegs r = t.compiled.dsp.regs();
			r.r[0] = r0;
			t.setRegs(r);
			const std::string name = std::string(c.name) + " r0 " + std::to_string(r0);
			EXPECT_EQ(t.run(4, 0x101), "") << name;
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x101u) << name;
			if (r0 != 0xFFFFFF)
			{
				EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << name;
			}
		}
}

TEST(DspCompiler, RepeatedProgramMemoryReadsStayInsideOrGoToTheInterpreter)
{
	// REP #n and REP N7 of MOVEM from P memory through R0, counting up, down
	// and by N0: passes that stay in P memory are generated; a REP whose
	// passes would leave it runs on the interpreter as a whole.
	struct Case
	{
		uint32_t word;
		uint32_t r0;
		bool inside;
		const char* name;
	};
	const Case cases[] = {
		{0x07D884, 0x200, true, "movem p:(r0)+,x0"},
		{0x07D884, MemSize - 3, false, "movem p:(r0)+,x0 at the end"},
		{0x07D084, 0x200, true, "movem p:(r0)-,x0"},
		{0x07D084, 2, false, "movem p:(r0)-,x0 below 0"},
		{0x07C884, 0x200, true, "movem p:(r0)+n0,x0"},
		{0x07C884, MemSize - 9, false, "movem p:(r0)+n0,x0 at the end"},
	};
	for (const Case& c : cases)
		for (const uint32_t rep : {0x0606A0u, 0x06DF20u})	// rep #6, rep n7
		{
			Twins t;
			t.program(0x100, {rep, c.word, 0x0C0102});	// then jmp $102
			for (Machine* m : {&t.interpreted, &t.compiled})
				for (uint32_t a = 0; a < 8; ++a)
				{
					m->mem.set(MemArea_P, 0x1FA + a, 0x100 + a);
					m->mem.set(MemArea_P, MemSize - 8 + a, 0x200 + a);
				}
			DspRegs r = t.compiled.dsp.regs();
			r.r[0] = c.r0;
			r.n[0] = 2;
			r.n[7] = 6;
			t.setRegs(r);
			const std::string name = std::string(c.name) + (rep == 0x0606A0u ? " rep #6" : " rep n7");
			EXPECT_EQ(t.run(4, 0x102), "") << name;
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u) << name;
			if (jitGenerates(JitGroup::Repeats))
			{
				EXPECT_EQ(t.compiler.stats().interpretedInstructions == 0, c.inside) << name;
			}
		}
}

TEST(DspCompiler, ProgramMemoryMovesAreGeneratedAndAWriteOverTheBlockLeavesIt)
{
	// MOVEM reads and writes of P memory generated; a write over an
	// instruction later in the same block drops the block, which returns
	// at once, and the rewritten instruction runs.
	Twins t;
	t.program(0x100, {
		0x07E084,	// movem p:(r0),x0
		0x07D88D,	// movem p:(r0)+,b1
		0x07608E,	// movem a,p:(r0)  (over the nop below: $000008, inc a)
		0x000000,	// nop
		0x070511,	// movem r1,p:$05
		0x0C0105,	// jmp $105
	});
	DspRegs r = t.compiled.dsp.regs();
	r.r[0] = 0x102;
	r.r[1] = 0x123456;
	r.a = int64_t(0x000008) << 32;	// A1 = 8, the word of inc a
	t.setRegs(r);
	EXPECT_EQ(t.run(10, 0x105), "");
	const DspRegs& o = t.compiled.dsp.regs();
	EXPECT_EQ(o.pc, 0x105u);
	EXPECT_EQ(t.compiled.p(0x103), 0x000008u);
	EXPECT_EQ(t.compiled.p(0x05), 0x123456u);
	EXPECT_EQ(o.a, (int64_t(0x000008) << 32) + 0x100) << "the rewritten instruction ran";
	EXPECT_GE(t.compiler.stats().blocksDiscarded, 1u);
	if (jitGenerates(JitGroup::ProgramWrites))
	{
		EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled);
	}

	// Shrunk from a random program: the core stores the address register
	// as its mode updates it first.
	Twins s;
	s.program(0x100, {0x077890, 0x0C0101});	// movem r0,p:-(r0) / jmp $101
	r = s.compiled.dsp.regs();
	r.r[0] = 0x787;
	s.setRegs(r);
	for (Machine* m : {&s.interpreted, &s.compiled})
		m->dsp.set_m(0, 0x100F);
	EXPECT_EQ(s.run(4, 0x101), "");
	EXPECT_EQ(s.compiled.p(0x786), 0x786u);

	// MOVEP from a peripheral register and from X memory into P memory
	// through an address register.
	Twins u;
	u.program(0x100, {
		0x08594A,	// movep x:<<$ffffca,p:(r1)+
		0x009147,	// movep y:<<$ffff87,p:(r1)-
		0x08D945,	// movep p:(r1)+,x:<<$ffffc5
		0x00D946,	// movep p:(r1)+,y:<<$ffff86
		0x0C0104,	// jmp $104
	});
	r = u.compiled.dsp.regs();
	r.r[1] = 0x20;
	u.setRegs(r);
	EXPECT_EQ(u.run(6, 0x104), "");
	EXPECT_EQ(u.compiled.p(0x20), 0x5A004Au);
	EXPECT_EQ(u.compiled.p(0x21), 0xA50007u);
	EXPECT_EQ(u.compiled.periphY.read(0xFFFF86, Nop), 0xA50007u);
	if (jitGenerates(JitGroup::ProgramWrites))
	{
		EXPECT_EQ(u.compiler.stats().interpretedInstructions, 0u);
	}
}

TEST(DspCompiler, ListingsOfCompiledBlocksNameTheirInstructions)
{
	// With a listing directory every compiled block gets a file named by
	// its words and how often it was compiled ("_P" when it ends in a
	// program memory write, "_L" when it holds the end of the hardware loop
	// it was compiled in); two-word instructions give two lines, the loop's
	// end and the block's write-back of flags and registers a line each.
	TempDir dir("jit_listings");
	auto read = [&](const char* name) {
		std::ifstream f(dir.path / name);
		std::stringstream s;
		s << f.rdbuf();
		return s.str();
	};
	std::string first, second;
	{
		Machine m(MemSize);
		JitConfig config;
		config.listingDirectory = dir.path.string();
		Jit jit(m.dsp, config);
		for (const auto& [a, w] : {std::pair{0x100u, 0x44F400u}, std::pair{0x101u, 0x123456u},	// move #>$123456,x0
								   std::pair{0x102u, 0x000008u},								// inc a
								   std::pair{0x103u, 0x070504u},								// movem x0,p:$05
								   std::pair{0x104u, 0x0C0104u}})								// jmp $104
			m.setP(a, w);
		m.dsp.regs().pc = 0x100;
		jit.run(1);
		m.dsp.memWriteP(0x102, 0x000009);	// inc b: the block is compiled again
		m.dsp.regs().pc = 0x100;
		jit.run(1);
	}	// the compiler gone: every listing written
	first = read("000100-000103_1_P.asm");
	second = read("000100-000103_2_P.asm");
	EXPECT_EQ(first, "<prolog>\nmove    #>$123456,x0\ndc      $123456\ninc     a\nmove    x0,p:<$5\n<ccrUpdate>\n<release>\n<epilog>\n");
	EXPECT_NE(second.find("inc     b\n"), std::string::npos) << second;

	// do #100,$103: inc b, inc a; jmp *. The loop's body is compiled while
	// the loop runs: its end comes after inc a.
	{
		Machine m(MemSize);
		JitConfig config;
		config.listingDirectory = dir.path.string();
		Jit jit(m.dsp, config);
		for (const auto& [a, w] : {std::pair{0x100u, 0x066480u}, std::pair{0x101u, 0x000103u}, std::pair{0x102u, 0x000009u},
								   std::pair{0x103u, 0x000008u}, std::pair{0x104u, 0x0C0104u}})
			m.setP(a, w);
		m.dsp.regs().pc = 0x100;
		jit.run(2);
	}
	EXPECT_EQ(read("000102-000104_1_L.asm"), "<prolog>\ninc     b\ninc     a\n<loop>\njmp     func_000104\n<ccrUpdate>\n<release>\n<epilog>\n");
	EXPECT_EQ(read("000100-000101_1.asm"), "<prolog>\ndo      #<$64,>$104\ndc      $000103\n<ccrUpdate>\n<release>\n<epilog>\n")
		<< "the loop's start knows no loop yet";
}

TEST(DspCompiler, EveryListingQueuedIsWrittenBeforeTheCompilerIsGoneAlsoPastAFullQueue)
{
	// 300 blocks of one jump each, more than the 128 listings the queue
	// holds: the compiler waits for room, and its end writes the rest.
	TempDir dir("jit_listing_queue");
	constexpr uint32_t Blocks = 300;
	// The writer held at its first listing (a pipe that nobody reads yet)
	// until a listing has found the queue full: the one after it waits,
	// then every listing is written.
	{
		const std::filesystem::path held = dir.path / "000100-000100_1.asm";
		ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
		Machine m(MemSize);
		std::string firstListing;
		std::optional<JitProfilingSupport> support(std::in_place, m.dsp, dir.path.string());
		std::thread reader([&] {
			while (support->waitsForRoom() == 0)
				std::this_thread::yield();
			std::ifstream in(held);
			std::stringstream text;
			text << in.rdbuf();
			firstListing = text.str();
		});
		for (uint32_t i = 0; i < Blocks; ++i)
			support->addBlock(0x100 + i, 1, JitProfilingSupport::Ending::Plain, {{0x100 + i, 0x0C0000 | (0x100 + i + 1), 0, 1, {}}});
		EXPECT_GE(support->waitsForRoom(), 1u);
		support.reset();
		reader.join();
		EXPECT_EQ(firstListing, "<prolog>\njmp     func_000101\n<epilog>\n");
		uint32_t files = 0;
		for (const auto& e : std::filesystem::directory_iterator(dir.path))
			files += e.path().extension() == ".asm";
		EXPECT_EQ(files, Blocks);
		std::filesystem::remove_all(dir.path);
		std::filesystem::create_directories(dir.path);
	}
	// The same through the compiler, which queues a listing per block.
	{
		Machine m(MemSize);
		JitConfig config;
		config.listingDirectory = dir.path.string();
		config.linkBlocks = false;
		Jit jit(m.dsp, config);
		for (uint32_t i = 0; i < Blocks; ++i)
			m.setP(0x100 + i, 0x0C0000 | (0x100 + i + 1));	// jmp to the next word
		m.setP(0x100 + Blocks, 0x0C0000 | (0x100 + Blocks));	// jmp to itself
		m.dsp.regs().pc = 0x100;
		jit.run(Blocks + 1);
		ASSERT_EQ(m.dsp.regs().pc, 0x100 + Blocks);
	}
	uint32_t files = 0;
	for (const auto& e : std::filesystem::directory_iterator(dir.path))
		files += e.path().extension() == ".asm";
	EXPECT_EQ(files, Blocks + 1);
	char name[32];
	std::snprintf(name, sizeof(name), "%06x-%06x_1.asm", 0x100 + Blocks - 1, 0x100 + Blocks - 1);
	std::ifstream last(dir.path / name);
	std::stringstream text;
	text << last.rdbuf();
	EXPECT_NE(text.str().find("<prolog>\njmp"), std::string::npos) << name << ": " << text.str();
}

TEST(DspCompiler, MovesThatReadAndWriteTheSameRegisterKeepTheirOrder)
{
	// Each program ends in JMP to itself; the results are worked out by hand
	// and must hold in both twins.
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;
		std::function<void(DspRegs&, Machine&)> setup;
		std::function<void(const DspRegs&, const Machine&)> check;
	};
	const int64_t A1 = int64_t(1) << 32;	// the accumulator's middle word in the register file
	const Case cases[] = {
		{"move r0,x:(r0)+ stores the old r0", {0x605800},
		 [](DspRegs& r, Machine&) { r.r[0] = 0x20; },
		 [](const DspRegs& r, const Machine& m) {
			 EXPECT_EQ(m.x(0x20), 0x20u);
			 EXPECT_EQ(r.r[0], 0x21u);
		 }},
		{"move x:(r0)+,r0 keeps the word read", {0x60D800},
		 [](DspRegs& r, Machine& m) {
			 r.r[0] = 0x20;
			 m.mem.set(MemArea_X, 0x20, 0x30);
		 },
		 [](const DspRegs& r, const Machine&) { EXPECT_EQ(r.r[0], 0x30u); }},
		{"add x0,a a,x:(r1)+ stores a as it was", {0x565940},
		 [&](DspRegs& r, Machine&) {
			 r.a = 0x100000 * A1;
			 r.x = 0x010000;
			 r.r[1] = 0x40;
		 },
		 [&](const DspRegs& r, const Machine& m) {
			 EXPECT_EQ(m.x(0x40), 0x100000u);
			 EXPECT_EQ(r.a, 0x110000 * A1);
			 EXPECT_EQ(r.r[1], 0x41u);
		 }},
		{"move a,x:(r0)+ a,y0 limits once", {0x181800},
		 [&](DspRegs& r, Machine&) {
			 r.a = int64_t(1) << 56;	// A2 = 1: beyond the 48 bits, positive
			 r.r[0] = 0x20;
			 r.sr &= ~(1u << SR_L);
		 },
		 [](const DspRegs& r, const Machine& m) {
			 EXPECT_EQ(m.x(0x20), 0x7FFFFFu);
			 EXPECT_EQ(r.y & 0xFFFFFF, 0x7FFFFFu);
			 EXPECT_NE(r.sr & (1u << SR_L), 0u);
		 }},
		{"move x:(r0)+,a a,y:(r6)+ stores the old a first", {0xBAD800},
		 [&](DspRegs& r, Machine& m) {
			 r.a = 0x123456 * A1;
			 r.r[0] = 0x20;
			 r.r[6] = 0x50;
			 m.mem.set(MemArea_X, 0x20, 0x654321);
		 },
		 [&](const DspRegs& r, const Machine& m) {
			 EXPECT_EQ(m.y(0x50), 0x123456u);
			 EXPECT_EQ(r.a, 0x654321 * A1);
		 }},
		{"rep #1 of move x0,x:(r0)+ stores once", {0x0601A0, 0x445800},
		 [](DspRegs& r, Machine&) {
			 r.x = 0x777777;
			 r.r[0] = 0x20;
		 },
		 [](const DspRegs& r, const Machine& m) {
			 EXPECT_EQ(m.x(0x20), 0x777777u);
			 EXPECT_EQ(m.x(0x21), 0u);
			 EXPECT_EQ(r.r[0], 0x21u);
		 }},
		{"movec #$12,omr is an integer", {0x0512BA},
		 [](DspRegs&, Machine&) {},
		 [](const DspRegs& r, const Machine&) { EXPECT_EQ(r.omr & 0xFF, 0x12u); }},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		Twins t;
		const uint32_t end = t.programThenPark(c.words);
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		c.setup(r, t.compiled);
		c.setup(r, t.interpreted);
		t.setRegs(r);
		EXPECT_EQ(t.run(8, end), "");
		ASSERT_EQ(t.compiled.dsp.regs().pc, end);
		for (const Machine* m : {&t.interpreted, &t.compiled})
			c.check(m->dsp.regs(), *m);
	}
}

TEST(DspCompiler, BranchTargetsAndReturnAddressesAreWorkedOutAsTheInstructionSetDefines)
{
	// Each program sits at $100; the target, the pushed return address and
	// the address registers are worked out by hand and must hold in both twins.
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;
		std::function<void(DspRegs&)> setup;
		uint32_t target;
		std::function<void(const DspRegs&)> check;
	};
	const auto none = [](DspRegs&) {};
	const auto nothing = [](const DspRegs&) {};
	const auto carry = [](bool c) { return [c](DspRegs& r) { r.sr = (r.sr & ~(1u << SR_C)) | (c ? 1u << SR_C : 0u); }; };
	const Case cases[] = {
		{"bra with a nine-bit displacement of -1", {0x050FDF}, none, 0x0FF, nothing},
		{"bra with a nine-bit displacement of +255", {0x050DDF}, none, 0x1FF, nothing},
		{"bra with a nine-bit displacement of -256", {0x050E00}, none, 0x000, nothing},
		{"bra r1 backwards", {0x0D19C0}, [](DspRegs& r) { r.r[1] = 0xFFFFFE; }, 0x0FE, nothing},
		{"bra r1 forwards", {0x0D19C0}, [](DspRegs& r) { r.r[1] = 0x10; }, 0x110, nothing},
		{"bsr with an extension word returns two words on", {0x0D1080, 0x000020}, none, 0x120,
		 [](const DspRegs& r) {
			 EXPECT_EQ(r.sp & 0xF, 1u);
			 EXPECT_EQ(uint32_t(r.ss[1] >> 24) & 0xFFFFFF, 0x102u);
		 }},
		{"bsr r2 returns one word on", {0x0D1A80}, [](DspRegs& r) { r.r[2] = 0x30; }, 0x130,
		 [](const DspRegs& r) { EXPECT_EQ(uint32_t(r.ss[1] >> 24) & 0xFFFFFF, 0x101u); }},
		{"jmp to the top of the short range", {0x0C0FFF}, none, 0xFFF, nothing},
		{"jmp through an extension word", {0x0AF080, 0x003456}, none, 0x3456, nothing},
		{"jscc (r3)+ not taken still steps r3", {0x0BDBA0}, [&](DspRegs& r) { carry(true)(r); r.r[3] = 0x40; }, 0x101,
		 [](const DspRegs& r) {
			 EXPECT_EQ(r.r[3], 0x41u);
			 EXPECT_EQ(r.sp & 0xF, 0u);
		 }},
		{"jscc (r3)+ taken", {0x0BDBA0}, [&](DspRegs& r) { carry(false)(r); r.r[3] = 0x40; }, 0x040,
		 [](const DspRegs& r) {
			 EXPECT_EQ(r.r[3], 0x41u);
			 EXPECT_EQ(uint32_t(r.ss[1] >> 24) & 0xFFFFFF, 0x101u);
		 }},
		{"bcc with an extension word not taken", {0x0D1040, 0x000020}, carry(true), 0x102, nothing},
		{"bcc with an extension word taken", {0x0D1040, 0x000020}, carry(false), 0x120, nothing},
		// The short forms carry their condition in bits 12-15.
		{"bcs short taken", {0x058410}, carry(true), 0x110, nothing},
		{"bcs short not taken", {0x058410}, carry(false), 0x101, nothing},
		{"jscs short taken", {0x0F8040}, carry(true), 0x040,
		 [](const DspRegs& r) { EXPECT_EQ(uint32_t(r.ss[1] >> 24) & 0xFFFFFF, 0x101u); }},
		{"jscs short not taken", {0x0F8040}, carry(false), 0x101, [](const DspRegs& r) { EXPECT_EQ(r.sp & 0xF, 0u); }},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		Twins t;
		for (uint32_t i = 0; i < c.words.size(); ++i)
			t.setP(0x100 + i, c.words[i]);
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.sp = 0;
		c.setup(r);
		t.setRegs(r);
		EXPECT_EQ(t.run(1), "");
		for (const Machine* m : {&t.interpreted, &t.compiled})
		{
			EXPECT_EQ(m->dsp.regs().pc, c.target);
			c.check(m->dsp.regs());
		}
	}
	// A branch to itself through a zero extension word stays where it is.
	Twins t;
	t.setP(0x100, 0x0D10C0);
	t.setP(0x101, 0x000000);
	DspRegs r = t.compiled.dsp.regs();
	r.pc = 0x100;
	t.setRegs(r);
	EXPECT_EQ(t.run(3), "");
	EXPECT_EQ(t.compiled.dsp.regs().pc, 0x100u);
	EXPECT_GE(t.compiled.dsp.regs().instructions, 3u);
}

TEST(DspCompiler, MultiplyDivideAndNormaliseGiveTheResultsWorkedOutByHand)
{
	// Accumulators in the register file's form: the 56 bits shifted left by 8.
	const auto acc = [](uint64_t a56) { return int64_t(a56 << 8); };
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;
		std::function<void(DspRegs&)> setup;
		std::function<void(const DspRegs&)> check;
	};
	const Case cases[] = {
		{"mpy x0,x0,a of -1.0 squared is +1.0 without overflow", {0x200080},
		 [](DspRegs& r) { r.x = 0x800000; },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0x00800000000000ull));
			 EXPECT_EQ(r.sr & (1u << SR_V), 0u);
		 }},
		{"div x0,a with the carry set shifts it in before subtracting", {0x018040},
		 [&](DspRegs& r) {
			 r.x = 0x000100;
			 r.a = acc(0x00000080000000ull);
			 r.sr |= 1u << SR_C;
		 },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0x00000000000001ull));
			 EXPECT_NE(r.sr & (1u << SR_C), 0u) << "the inverted sign of the result";
		 }},
		{"rep #24 div x0,a of 0.5 leaves the quotient in a0", {0x0618A0, 0x018040},
		 [&](DspRegs& r) {
			 r.x = 0x000100;
			 r.a = acc(0x00000080000000ull);
			 r.sr &= ~(1u << SR_C);
		 },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0xFFFFFF00400000ull));
			 EXPECT_EQ(r.sr & (1u << SR_C), 0u);
		 }},
		{"rep #24 div x0,a of a negative dividend", {0x0618A0, 0x018040},
		 [&](DspRegs& r) {
			 r.x = 0x000100;
			 r.a = acc(0xFFFFFF80000000ull);
			 r.sr &= ~(1u << SR_C);
		 },
		 [](const DspRegs&) {}},
		{"mpy x0,#1,a halves", {0x0101D0},
		 [](DspRegs& r) { r.x = 0x400000; },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0x00200000000000ull)); }},
		{"mpy x0,#3,a multiplies by an eighth ($100000)", {0x0103D0},
		 [](DspRegs& r) { r.x = 0x400000; },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0x00080000000000ull)); }},
		{"mpy x0,#0,a multiplies by -1.0", {0x0100D0},
		 [](DspRegs& r) { r.x = 0x400000; },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0xFFC00000000000ull)); }},
		{"mpyi #$000400,x0,a", {0x0141C0, 0x000400},
		 [](DspRegs& r) { r.x = 0x000100; },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0x00000000080000ull)); }},
		{"mpyi #$ffffff,x0,a takes the immediate as a signed word", {0x0141C0, 0xFFFFFF},
		 [](DspRegs& r) { r.x = 0x000100; },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0xFFFFFFFFFFFE00ull)); }},
		{"mac x0,x0,a clears v", {0x200082},
		 [](DspRegs& r) {
			 r.x = 0x400000;
			 r.a = 0;
			 r.sr |= 1u << SR_V;
		 },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0x00200000000000ull));
			 EXPECT_EQ(r.sr & (1u << SR_V), 0u);
		 }},
		{"macuu x0,x0,a", {0x0126C0},
		 [&](DspRegs& r) {
			 r.x = 0x400000;
			 r.a = acc(0x00000000000001ull);
		 },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0x00200000000001ull)); }},
		// $7F:FFFFFF:FFFFFF plus $FFFFFF squared unsigned and doubled ($1FFFFFC000002)
		// wraps outside saturation mode: V cleared, L as it was
		{"macuu x0,x0,a overflowing without saturation mode clears v and keeps l clear", {0x0126C0},
		 [&](DspRegs& r) {
			 r.x = 0xFFFFFF;
			 r.a = acc(0x7FFFFFFFFFFFFFull);
			 r.sr = (r.sr & ~((1u << SR_SM) | (1u << SR_L))) | (1u << SR_V);
		 },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0x81FFFFFC000001ull));
			 EXPECT_EQ(r.sr & ((1u << SR_V) | (1u << SR_L)), 0u);
		 }},
		{"macuu x0,x0,a overflowing without saturation mode keeps l set", {0x0126C0},
		 [&](DspRegs& r) {
			 r.x = 0xFFFFFF;
			 r.a = acc(0x7FFFFFFFFFFFFFull);
			 r.sr = (r.sr & ~((1u << SR_SM) | (1u << SR_V))) | (1u << SR_L);
		 },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0x81FFFFFC000001ull));
			 EXPECT_EQ(r.sr & ((1u << SR_V) | (1u << SR_L)), 1u << SR_L);
		 }},
		{"clb a,a of 0", {0x0C1E00}, [](DspRegs& r) { r.a = 0; }, [](const DspRegs& r) { EXPECT_EQ(r.a, 0); }},
		{"clb a,a of all ones", {0x0C1E00}, [](DspRegs& r) { r.a = -256; },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0xFFFFFFD1000000ull)); }},
		{"clb a,a of a normalised a", {0x0C1E00}, [&](DspRegs& r) { r.a = acc(0x00400000000000ull); },
		 [](const DspRegs& r) { EXPECT_EQ(r.a, 0); }},
		{"normf x0,a by -2 shifts left by 2", {0x0C1E28},
		 [&](DspRegs& r) {
			 r.x = 0xFFFFFE;
			 r.a = acc(0x00000100000000ull);
		 },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0x00000400000000ull)); }},
		{"normf x0,a by 2 shifts right by 2", {0x0C1E28},
		 [&](DspRegs& r) {
			 r.x = 0x000002;
			 r.a = acc(0x00000100000000ull);
		 },
		 [&](const DspRegs& r) { EXPECT_EQ(r.a, acc(0x00000040000000ull)); }},
		// NORM steps by the flags as a test of A left them.
		{"norm r0,a of a normalised a changes nothing", {0x01D815},
		 [&](DspRegs& r) {
			 r.a = acc(0x00400000000000ull);
			 r.r[0] = 5;
			 r.sr = (r.sr & ~((1u << SR_E) | (1u << SR_U) | (1u << SR_Z))) | (1u << SR_C);
		 },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0x00400000000000ull));
			 EXPECT_EQ(r.r[0], 5u);
			 EXPECT_NE(r.sr & (1u << SR_C), 0u) << "the carry is kept";
		 }},
		{"norm r0,a of an unnormalised a shifts left", {0x01D815},
		 [&](DspRegs& r) {
			 r.a = acc(0x00200000000000ull);
			 r.r[0] = 5;
			 r.sr = (r.sr & ~((1u << SR_C) | (1u << SR_E) | (1u << SR_Z))) | (1u << SR_U);
		 },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0x00400000000000ull));
			 EXPECT_EQ(r.r[0], 4u);
		 }},
		{"norm r0,a of an a in its extension shifts right", {0x01D815},
		 [&](DspRegs& r) {
			 r.a = acc(0x01000000000000ull);
			 r.r[0] = 5;
			 r.sr = (r.sr & ~((1u << SR_C) | (1u << SR_U) | (1u << SR_Z))) | (1u << SR_E);
		 },
		 [&](const DspRegs& r) {
			 EXPECT_EQ(r.a, acc(0x00800000000000ull));
			 EXPECT_EQ(r.r[0], 6u);
			 EXPECT_EQ(r.sr & (1u << SR_C), 0u) << "the carry is kept";
		 }},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		Twins t;
		const uint32_t end = t.programThenPark(c.words);
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		c.setup(r);
		t.setRegs(r);
		EXPECT_EQ(t.run(8, end), "");
		ASSERT_EQ(t.compiled.dsp.regs().pc, end);
		for (const Machine* m : {&t.interpreted, &t.compiled})
			c.check(m->dsp.regs());
	}
}

TEST(DspCompiler, ControlRegisterMovesWithMemoryMatchTheInterpreter)
{
	Twins t;
	t.program(0x100, {
		0x059021,			// movec x:$10,m1 (ends the block)
		0x055861,			// movec m1,y:(r0)+
		0x05F43E, 0x001234,	// movec #>$1234,la
		0x05113C,			// movec ssh,x:$11 (pops)
		0x0C0105,			// jmp $105
	});
	for (Machine* m : {&t.interpreted, &t.compiled})
		m->mem.set(MemArea_X, 0x10, 0x00000F);
	DspRegs r = t.compiled.dsp.regs();
	r.r[0] = 0x20;
	r.sp = 2;
	r.ss[2] = 0x000777000888ull;
	t.setRegs(r);
	EXPECT_EQ(t.run(10, 0x105), "");
	const DspRegs& o = t.compiled.dsp.regs();
	EXPECT_EQ(o.m[1], 0x0Fu);
	EXPECT_EQ(t.compiled.y(0x20), 0x0Fu);
	EXPECT_EQ(o.r[0], 0x21u);
	EXPECT_EQ(o.la, 0x1234u);
	EXPECT_EQ(t.compiled.x(0x11), 0x777u);
	EXPECT_EQ(o.sp, 1u);
	if (jitGenerates(JitGroup::StackAndModifiers))
	{
		EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled);
	}
}

TEST(DspCompiler, AccessesThroughAnAddressRegisterReachMemoryOrThePeripheralsAsItPoints)
{
	// Each instruction generated once, with its address registers pointing
	// at peripheral registers, then at memory (in the sixteen-bit mode too,
	// where $FF80 up are the peripherals).
	struct Case
	{
		const char* name;
		uint32_t peripheral, memory;	// the address registers' bases
		bool sixteenBit;
	};
	for (const Case& c : {Case{"peripherals", 0xFFFF80, 0x20, false}, Case{"memory", 0x40, 0x20, false},
						  Case{"sixteen-bit peripherals", 0xFF80, 0x20, true}})
	{
		Twins t;
		t.program(0x100, {
			0x44D800,	// move x:(r0)+,x0
			0x4C5900,	// move x0,y:(r1)+
			0x05E22A,	// movec x:(r2),ep
			0x056078,	// movec sz,y:(r0)
			0x0A5A23,	// bset #3,x:(r2)+
			0x0850C5,	// movep x:$ffffc5,y:(r0)-
			0x07D80C,	// movep x:(r0)+,x:$ffff8c
			0x0B6227,	// btst #7,x:(r2)
			0x0C0109,	// jmp $109
		});
		DspRegs r = t.compiled.dsp.regs();
		r.r[0] = c.peripheral + 5;
		r.r[1] = c.memory;
		r.r[2] = c.peripheral + 0x10;
		r.sz = 0x000777;
		if (c.sixteenBit)
			r.sr |= 1u << SR_SC;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
			for (uint32_t a = 0; a < 0x80; ++a)
			{
				m->mem.set(MemArea_X, a, 0x100000 + a);
				m->mem.set(MemArea_Y, a, 0x200000 + a);
			}
		EXPECT_EQ(t.run(10, 0x109), "") << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().pc, 0x109u) << c.name;
		if (jitGenerates(JitGroup::BeyondMemory))
		{
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << c.name;
		}
		if (jitGenerates(JitGroup::BeyondMemory))
		{
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.name;
		}
		// what went where
		const bool toPeripherals = c.peripheral >= 0xFF80;
		const uint32_t x0 = uint32_t(t.compiled.dsp.regs().x & 0xFFFFFF);
		EXPECT_EQ(x0, toPeripherals ? 0x5A0005u : 0x100045u) << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().ep, toPeripherals ? 0x5A0010u : 0x100050u) << c.name;
		if (toPeripherals)
		{
			EXPECT_EQ(t.compiled.periphY.read(0xFFFF86, Nop), 0x5A0045u) << c.name << ": movep x:$ffffc5,y:(r0)- after movec sz,y:(r0)";
			EXPECT_EQ(t.compiled.periphX.read(0xFFFF90, Nop), 0x5A0018u) << c.name;
			EXPECT_EQ(t.compiled.periphX.read(0xFFFF8C, Nop), 0x5A0005u) << c.name;
		}
		else
		{
			EXPECT_EQ(t.compiled.y(0x46), 0x5A0045u) << c.name;
			EXPECT_EQ(t.compiled.x(0x50), 0x100058u) << c.name;
			EXPECT_EQ(t.compiled.periphX.read(0xFFFF8C, Nop), 0x100045u) << c.name;
		}
	}
}

namespace
{
	// An external bus that keeps the words written to it and every access
	// made, in order (reads of unwritten words give a word of their address).
	struct RecordingBus : IExternalBus
	{
		std::map<uint32_t, uint32_t> words;
		std::vector<std::string> accesses;

		uint32_t read(uint32_t address) override
		{
			accesses.push_back("read " + std::to_string(address));
			const auto it = words.find(address);
			return it != words.end() ? it->second : 0x300000 | (address & 0xFFFF);
		}
		void write(uint32_t address, uint32_t value) override
		{
			accesses.push_back("write " + std::to_string(address) + " " + std::to_string(value));
			words[address] = value;
		}
	};
}

TEST(DspCompiler, AccessesInTheExternalBussRangeReachTheBusFromGeneratedCodeAsFromTheInterpreter)
{
	// The same routed accesses (through address registers, at absolute
	// addresses, the peripheral forms) and short-address moves with the
	// bus's range in plain memory, from address 0, above memory, over the
	// peripheral registers and empty: the interpreter and generated code
	// reach the same words of memory, the peripherals and the bus.
	QuietLog quiet;
	struct Case
	{
		const char* name;
		uint32_t start, end;	// the bus's range
		uint32_t base;			// where R0 and R2 point, and the absolute address
		bool installed;			// a bus handed to the DSPs
		bool reached;			// the bus sees accesses
	};
	for (const Case& c : {Case{"plain memory", 0x40, 0x60, 0x40, true, true}, Case{"from address 0", 0, 0x100, 0x10, true, true},
						  Case{"above memory", 0x8000, 0x9000, 0x8100, true, true},
						  Case{"over the peripherals", 0xFFFF80, 0xFFFFA0, 0xFFFF80, true, true},
						  Case{"none configured", 0, 0, 0x40, true, false},
						  Case{"configured, no bus installed", 0x40, 0x60, 0x40, false, false}})
	{
		JitConfig config = generatingAll();
		config.externalBusStart = c.start;
		config.externalBusEnd = c.end;
		Twins t(MemSize, config);
		RecordingBus interpretedBus, compiledBus;
		t.interpreted.dsp.setJitConfig(config);
		t.compiled.dsp.setJitConfig(config);
		if (c.installed)
		{
			t.interpreted.dsp.setExternalBus(&interpretedBus);
			t.compiled.dsp.setExternalBus(&compiledBus);
		}
		t.program(0x100, {
			0x44D800,	// move x:(r0)+,x0
			0x4C5900,	// move x0,y:(r1)+
			0x05E22A,	// movec x:(r2),ep
			0x056078,	// movec sz,y:(r0)
			0x0A5A23,	// bset #3,x:(r2)+
			0x0850C5,	// movep x:$ffffc5,y:(r0)-
			0x07D80C,	// movep x:(r0)+,x:$ffff8c
			0x0B6227,	// btst #7,x:(r2)
			0x45F000, c.base + 3,	// move x:abs,x1
			0x447000, c.base + 4,	// move x0,x:abs
			0x0A7023, c.base + 7,	// bset #3,x:abs
			0x0A8523,	// bset #3,x:$ffff85 (qq)
			0x0602A0,	// rep #2
			0x45F000, c.base + 3,	// move x:abs,x1
			0x0603A0,	// rep #3
			0x447000, c.base + 4,	// move x0,x:abs
			0x0C0116,	// jmp $116
		});
		DspRegs r = t.compiled.dsp.regs();
		r.r[0] = c.base + 5;
		r.r[1] = 0x200;
		r.r[2] = c.base + 0x10;
		r.sz = 0x000777;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
			for (uint32_t a = 0; a < 0x80; ++a)
			{
				m->mem.set(MemArea_X, a, 0x100000 + a);
				m->mem.set(MemArea_Y, a, 0x200000 + a);
			}
		EXPECT_EQ(t.run(20, 0x116), "") << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().pc, 0x116u) << c.name;
		EXPECT_EQ(compiledBus.accesses, interpretedBus.accesses) << c.name;
		// every instruction generated, the bus's among them
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.name;
		EXPECT_EQ(!compiledBus.accesses.empty(), c.reached) << c.name;
		if (c.reached)
		{
			// x0 from the bus, its word written back there; memory
			// behind the range left alone
			EXPECT_EQ(uint32_t(t.compiled.dsp.regs().x & 0xFFFFFF), 0x300000u | ((c.base + 5) & 0xFFFF)) << c.name;
			EXPECT_EQ(compiledBus.words[c.base + 4], 0x300000u | ((c.base + 5) & 0xFFFF)) << c.name;
			if (c.base + 4 < 0x80)
			{
				EXPECT_EQ(t.compiled.x(c.base + 4), 0x100000u + c.base + 4) << c.name;
			}
		}
	}
}

TEST(DspCompiler, StoresThroughTheCoresMemoryWriteMatchTheInterpreter)
{
	// Assembled and random programs with every X and Y store of generated
	// code through the core's memory write, and with the block's own
	// stores: the results equal the interpreter's either way, and only the
	// first calls the core for words of plain memory.
	QuietLog quiet;
	uint64_t coreWrites[2] = {0, 0};
	for (const bool throughCore : {false, true})
	{
		JitConfig config = generatingAll();
		config.memoryWritesThroughDsp = throughCore;
		const char* how = throughCore ? "through the core" : "stored by the block";
		for (const char* name : {"moves", "alu"})
		{
			Twins t(MemSize, config);
			ASSERT_TRUE(t.interpreted.load(name)) << name;
			ASSERT_TRUE(t.compiled.load(name)) << name;
			t.compiled.dsp.regs() = t.interpreted.dsp.regs();
			const uint32_t done = t.compiled.symbol("done");
			EXPECT_EQ(t.run(100000, done), "") << name << ", " << how;
			EXPECT_EQ(t.compiled.dsp.regs().pc, done) << name << ", " << how;
			coreWrites[throughCore] += t.compiler.stats().coreMemoryWrites;
		}
		for (uint32_t seed = 1; seed <= seeds(20); ++seed)
		{
			Twins t(MemSize, config);
			ProgramMaker maker(seed);
			const uint32_t end = maker.make(t, 0x100, 80);
			DspRegs r = maker.registers(t.interpreted.dsp.regs());
			r.pc = 0x100;
			t.setRegs(r);
			ASSERT_EQ(t.run(4000, end), "") << "seed " << seed << ", " << how;
			coreWrites[throughCore] += t.compiler.stats().coreMemoryWrites;
		}
	}
	EXPECT_GT(coreWrites[1], coreWrites[0] + 100);
}

TEST(DspCompiler, LoopCountsFromThePeripheralsAndRepeatedPeripheralTransfersAreGenerated)
{
	// DO and DOR with the count at X:(Rn) or Y:(Rn), in a peripheral
	// register or in memory; REP of MOVEP between registers, between
	// peripheral registers, and of X moves walking through the peripheral
	// registers; REP with the count at Y:(Rn)+.
	Twins t;
	t.program(0x100, {
		0x065B00, 0x000102,	// do x:(r3)+,$102 (a peripheral register: 3)
		0x000008,			// inc a
		0x066150, 0x000002,	// dor y:(r1),$105 (memory: 2)
		0x000009,			// inc b
		0x0603A0,			// rep #3
		0x08C609,			// movep y0,x:$ffffc9
		0x0604A0,			// rep #4
		0x56DD00,			// move x:(r5)+,a
		0x0602A0,			// rep #2
		0x085C88,			// movep x:$ffffc8,x:(r4)+
		0x06DC20,			// rep n4
		0x07DE0D,			// movep x:(r6)+,x:$ffff8d
		0x065960,			// rep y:(r1)+
		0x000009,			// inc b
		0x0C0110,			// jmp $110
	});
	DspRegs r = t.compiled.dsp.regs();
	r.r[1] = 0x30;
	r.r[3] = 0xFFFF88;
	r.r[4] = 0xFFFFA0;
	r.r[5] = 0xFFFF90;
	r.r[6] = 0xFFFFB0;
	r.n[4] = 3;
	r.y = 0x000000ABCDEFull;
	r.a = r.b = 0;
	t.setRegs(r);
	for (Machine* m : {&t.interpreted, &t.compiled})
	{
		m->periphX.write(0xFFFF88, 3);
		m->mem.set(MemArea_Y, 0x30, 2);
	}
	EXPECT_EQ(t.run(20, 0x110), "");
	const DspRegs& o = t.compiled.dsp.regs();
	EXPECT_EQ(o.pc, 0x110u);
	EXPECT_EQ(o.a, int64_t(0x5A0013) << 32) << "the loop ran 3 times, then a took the last of four peripheral registers";
	EXPECT_EQ(o.b, int64_t(4) << 8);
	EXPECT_EQ(o.r[1], 0x31u);
	EXPECT_EQ(o.r[3], 0xFFFF89u);
	EXPECT_EQ(o.r[5], 0xFFFF94u);
	EXPECT_EQ(t.compiled.periphX.read(0xFFFFC9, Nop), 0xABCDEFu);
	EXPECT_EQ(t.compiled.periphX.read(0xFFFFA1, Nop), 0x5A0048u);
	EXPECT_EQ(t.compiled.periphX.read(0xFFFF8D, Nop), 0x5A0032u) << "the third of three from x:(r6)+";
	if (jitGenerates(JitGroup::Repeats) && jitGenerates(JitGroup::Peripherals) && jitGenerates(JitGroup::BeyondMemory))
	{
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u);
	}
}

TEST(DspCompiler, LongMovesThroughARegisterAtThePeripheralAddressesAreGeneratedAsMemoryMoves)
{
	// L: moves are memory moves whatever the address: through a register
	// pointing at the peripheral registers they read the words beyond
	// memory as 0 (with the core's log line) and write nothing, in
	// generated code.
	QuietLog quiet;
	Twins t;
	t.program(0x100, {
		0x49D800,	// move l:(r0)+,b
		0x485900,	// move a,l:(r1)+
		0x4AE200,	// move l:(r2),ab
		0x0C0103,	// jmp $103
	});
	DspRegs r = t.compiled.dsp.regs();
	r.r[0] = 0xFFFF90;
	r.r[1] = 0xFFFFA0;
	r.r[2] = 0x10;
	r.a = int64_t(0x00123456789ABC00ll);
	r.b = int64_t(0x00111111222222) << 8;
	t.setRegs(r);
	for (Machine* m : {&t.interpreted, &t.compiled})
	{
		m->mem.set(MemArea_X, 0x10, 0x000001);
		m->mem.set(MemArea_Y, 0x10, 0x000002);
	}
	EXPECT_EQ(t.run(10, 0x103), "");
	const DspRegs& o = t.compiled.dsp.regs();
	EXPECT_EQ(o.pc, 0x103u);
	EXPECT_EQ(o.r[0], 0xFFFF91u);
	EXPECT_EQ(o.r[1], 0xFFFFA1u);
	EXPECT_EQ(t.compiled.periphX.read(0xFFFFA0, Nop), 0x5A0020u) << "the peripheral register is left alone";
	EXPECT_EQ(o.b, int64_t(2) << 32) << "b from Y:$10 after the zeros from beyond memory";
	EXPECT_EQ(o.a, int64_t(1) << 32) << "a from X:$10";
	if (jitGenerates(JitGroup::BeyondMemory))
	{
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u);
	}
}

TEST(DspCompiler, AccessesThroughARegisterInALargerMemoryReachItAboveFF80)
{
	// With more than $FF80 words, X:(Rn) at $10000 is memory, and a
	// peripheral register in the sixteen-bit mode, as are $FF80 to $FFFF;
	// $FFFF85 is one either way.
	for (const bool sixteenBit : {false, true})
	{
		Twins t(0x20000);
		t.program(0x100, {
			0x44D800,	// move x:(r0)+,x0
			0x4C6100,	// move x0,y:(r1)
			0x56E200,	// move x:(r2),a
			0x47E300,	// move x:(r3),y1
			0x4F6400,	// move y1,y:(r4)
			0x0C0105,	// jmp $105
		});
		DspRegs r = t.compiled.dsp.regs();
		r.r[0] = 0x10000;
		r.r[1] = 0x1FFFF;
		r.r[2] = 0xFFFF85;
		r.r[3] = 0xFF80;
		r.r[4] = 0xFFFF;
		if (sixteenBit)
			r.sr |= 1u << SR_SC;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->mem.set(MemArea_X, 0x10000, 0x0ABCDE);
			m->mem.set(MemArea_X, 0xFF80, 0x0FF800);
			m->mem.set(MemArea_Y, 0xFFFF, 0x0FFFF0);
		}
		EXPECT_EQ(t.run(10, 0x105), "") << sixteenBit;
		EXPECT_EQ(t.compiled.dsp.regs().pc, 0x105u);
		const uint32_t x0 = uint32_t(t.compiled.dsp.regs().x & 0xFFFFFF);
		EXPECT_EQ(x0, sixteenBit ? 0x5A0000u : 0x0ABCDEu) << sixteenBit;
		EXPECT_EQ(t.compiled.y(0x1FFFF), sixteenBit ? 0u : 0x0ABCDEu) << sixteenBit;
		EXPECT_EQ(t.compiled.dsp.regs().a, int64_t(0x5A0005) << 32) << sixteenBit;
		const uint32_t y1 = uint32_t(t.compiled.dsp.regs().y >> 24) & 0xFFFFFF;
		EXPECT_EQ(y1, sixteenBit ? 0x5A0000u : 0x0FF800u) << sixteenBit;
		EXPECT_EQ(t.compiled.y(0xFFFF), sixteenBit ? 0x0FFFF0u : 0x0FF800u) << sixteenBit;
		for (const uint32_t a : {0xFF80u, 0xFFFFu, 0x10000u, 0x1FFFFu})
		{
			EXPECT_EQ(t.compiled.x(a), t.interpreted.x(a)) << sixteenBit << " x:" << a;
			EXPECT_EQ(t.compiled.y(a), t.interpreted.y(a)) << sixteenBit << " y:" << a;
		}
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << sixteenBit;
	}
}

// Absolute addresses in a memory of more than $FF80 words, in both address
// modes: $10000 and $1FFFF are memory words, $FFFF85 a peripheral register,
// $FFFF7F lies beyond the memory; $FF80 to $FFFF are memory words in the
// 24-bit mode and the peripheral registers in the sixteen-bit mode (L and
// P moves reach memory in both). Reads, writes, L, P and bit moves. Registers, memory
// and peripherals stay as the interpreter leaves them, and only the word
// beyond memory is left to the interpreter.
TEST(DspCompiler, AbsoluteAddressesInALargerMemoryReachMemoryOrThePeripheralsAsInTheInterpreter)
{
	const std::vector<std::string> lines = {
		"move x:$10000,x0", "move x0,y:$1ffff", "move x:$ffff85,a", "move y:$ffff7f,b", "move x,l:$1fff0",
		"move l:$10000,y", "bset #1,x:$1fff0", "move y1,x:$ffff86", "move x:$ffff86,b",
		"move x:$ff80,x1", "move y:$ffff,y0", "move y0,x:$ff81", "move x1,y:$fffe", "move l:$ff90,a",
		"move b,l:$ffff", "bset #2,x:$ff82", "bclr #3,y:$ff85", "bchg #4,x:$fffd", "btst #5,y:$ffc0",
		"move x:$ff83,b", "move y:$ff85,a",
		"dc $07F00C,$00FF90 ; movep x:$ff90,x:$ffff8c (a56 writes it as the pp form of $ffffcc)",
		"dc $07F04D,$00FF91 ; movep y:$ff91,x:$ffff8d", "movec m2,x:$ff87",
		"movec y:$ff84,m3", "movem p:$10004,x0", "movem x1,p:$1fff8", "movem p:$ff84,y0",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size());
	// then repeated reads and writes at those addresses (REP #3, REP #2)
	const std::vector<std::string> repeatedLines = {"move x:$ff8a,a", "move y:$ff8c,b", "move a,x:$ff8b", "move b,y:$fffe"};
	const auto repeated = assembleLines(repeatedLines);
	ASSERT_EQ(repeated.size(), repeatedLines.size());
	for (const bool sixteenBit : {false, true})
	{
		const char* mode = sixteenBit ? "sixteen-bit addresses" : "24-bit addresses";
		Twins t(0x20000);
		uint32_t at = 0x100;
		for (const auto& [w, ext] : words)
		{
			t.setP(at++, w);
			t.setP(at++, ext);
		}
		for (uint32_t i = 0; i < repeated.size(); ++i)
		{
			t.setP(at++, i & 1 ? 0x0602A0 : 0x0603A0);
			t.setP(at++, repeated[i].first);
			t.setP(at++, repeated[i].second);
		}
		t.setP(at, 0x0C0000 | at);
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.x = 0x13579B2468ACull;
		if (sixteenBit)
			r.sr |= 1u << SR_SC;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->mem.set(MemArea_X, 0x10000, 0x0ABCDE);
			m->mem.set(MemArea_Y, 0x10000, 0x0FEDCB);
			m->mem.set(MemArea_P, 0x10004, 0x0C0DE4);
			for (uint32_t a = 0xFF80; a < 0x10000; ++a)
			{
				m->mem.set(MemArea_X, a, 0x300000 + a);
				m->mem.set(MemArea_Y, a, 0x400000 + a);
				m->mem.set(MemArea_P, a, 0x500000 + a);
			}
		}
		EXPECT_EQ(t.run(40, at), "") << mode;
		EXPECT_EQ(t.compiled.dsp.regs().pc, at);
		// (the twins compare the first words of memory only)
		uint32_t differing = 0;
		for (const EMemArea area : {MemArea_X, MemArea_Y, MemArea_P})
			for (uint32_t a = 0xFF00; a < 0x20000; ++a)
				differing += t.interpreted.mem.get(area, a) != t.compiled.mem.get(area, a);
		EXPECT_EQ(differing, 0u) << mode;
		// what went where: x1 from X:$FF80 (memory or its register), y0
		// from Y:$FFFF written to X:$FF81 (the register's word leaves the
		// memory word alone)
		const uint32_t x1 = uint32_t(t.compiled.dsp.regs().x >> 24) & 0xFFFFFF;
		EXPECT_EQ(x1, sixteenBit ? 0x5A0000u : 0x30FF80u) << mode;
		EXPECT_EQ(t.compiled.mem.get(MemArea_X, 0xFF81), sixteenBit ? 0x30FF81u : 0x40FFFFu) << mode;
		EXPECT_EQ(t.compiled.mem.get(MemArea_P, 0x1FFF8), x1) << mode;
		// the repeated moves: the last words read, the words written
		EXPECT_EQ(t.compiled.dsp.regs().a, t.interpreted.dsp.regs().a) << mode;
		EXPECT_EQ(t.compiled.dsp.regs().b, t.interpreted.dsp.regs().b) << mode;
		EXPECT_EQ(uint32_t(t.compiled.dsp.regs().a >> 32) & 0xFFFFFF, sixteenBit ? 0x5A000Au : 0x30FF8Au) << mode;
		for (const uint32_t a : {0xFFFF8Bu, 0xFFFFFEu})
		{
			EXPECT_EQ(t.compiled.periphX.read(a, Nop), t.interpreted.periphX.read(a, Nop)) << mode << " x:" << a;
			EXPECT_EQ(t.compiled.periphY.read(a, Nop), t.interpreted.periphY.read(a, Nop)) << mode << " y:" << a;
		}
		EXPECT_EQ(t.compiled.periphX.read(0xFFFF8B, Nop), sixteenBit ? 0x5A000Au : 0x5A000Bu) << mode;
		// every instruction generated, the read beyond memory too (it
		// reads 0; a peripheral register's in the sixteen-bit mode)
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << mode;
	}
}

TEST(DspCompiler, SerialServicesReachTheEsaiInPlaceAsTheirCallsDo)
{
	// Services of every receive and transmit slot, as the machines' serial
	// firmware runs them: the receive service reads the status (a MOVEP and
	// a BTST) and the four receive registers, the transmit service writes
	// the six transmit registers with status reads between them. Compiled
	// code that reads and writes those registers itself, against compiled
	// code that calls the peripherals' read and write on every access (the
	// interpreter services the units between all instructions, where a
	// block looks at them at its accesses and its end only). The cases
	// enable every register or leave the last receiver and transmitter off
	// (read as 0; written without clearing the status), count the units'
	// service in instructions or in cycles, and run the frame syncs at two
	// rates; the units are asked for service a few instructions on at
	// random, so that they fall due at a register access too. The main
	// loop's stretch of NOPs (a REP, which takes no interrupt) makes the
	// receive service miss slots now and then, so that a receive register
	// is read with the overrun flag set, and the received words carry bits
	// above the 24 the registers hold (read into an accumulator, a data
	// register, memory and an offset register). The registers, the memories, the
	// ESAI's status, the units' target and the transmitted frames are
	// compared after every block.
	QuietLog quiet;
	static constexpr uint32_t program[][2] = {
		{0x30, 0x0BF080}, {0x31, 0x000116},		// jsr rxint
		{0x38, 0x0BF080}, {0x39, 0x000125},		// jsr txint
		{0x100, 0x46F400}, {0x101, 0x000200},	// move #>$200,y0
		{0x102, 0x04C6D6},						// movep y0,x:<<$ffffb6 (TCCR: two slots a frame)
		{0x103, 0x04C6D8},						// movep y0,x:<<$ffffb8 (RCCR)
		{0x104, 0x46F400}, {0x105, 0x40000F},	// move #>$40000F,y0 (the case's RCR)
		{0x106, 0x04C6D7},						// movep y0,x:<<$ffffb7
		{0x107, 0x46F400}, {0x108, 0x40003F},	// move #>$40003F,y0 (the case's TCR)
		{0x109, 0x04C6D5},						// movep y0,x:<<$ffffb5
		{0x10A, 0x314000}, {0x10B, 0x053FA1},	// move #$40,r1 / movec #63,m1
		{0x10C, 0x328000}, {0x10D, 0x051FA2},	// move #$80,r2 / movec #31,m2
		{0x10E, 0x33C000}, {0x10F, 0x053FA3},	// move #$c0,r3 / movec #63,m3
		{0x110, 0x00FCB8},						// andi #$fc,mr
		{0x111, 0x200040},						// loop: add x0,a
		{0x112, 0x547000}, {0x113, 0x000010},	// move a1,x:$10
		{0x114, 0x0AF080}, {0x115, 0x000150},	// jmp stretch
		{0x116, 0x0447D3},						// rxint: movep x:<<$ffffb3,y1
		{0x117, 0x0B7026}, {0x118, 0xFFFFB3},	// btst #6,x:$ffffb3
		{0x119, 0x0446C8}, {0x11A, 0x465900},	// movep x:<<$ffffa8,y0 / move y0,x:(r1)+
		{0x11B, 0x075929}, {0x11C, 0x000000},	// movep x:<<$ffffa9,x:(r1)+ / nop
		{0x11D, 0x045CCA}, {0x11E, 0x000000},	// movep x:<<$ffffaa,n4 / nop
		{0x11F, 0x044FCB}, {0x120, 0x575900},	// movep x:<<$ffffab,b / move b,x:(r1)+
		{0x121, 0x475900},						// move y1,x:(r1)+
		{0x122, 0x044FD3}, {0x123, 0x575900},	// movep x:<<$ffffb3,b / move b,x:(r1)+
		{0x124, 0x0C0140},						// jmp rxend
		{0x125, 0x0446D3},						// txint: movep x:<<$ffffb3,y0
		{0x126, 0x57DA00},						// move x:(r2)+,b
		{0x127, 0x200058},						// add y0,b
		{0x128, 0x04CFC0}, {0x129, 0x04CFC1},	// movep b,x:<<$ffffa0 / movep b,x:<<$ffffa1
		{0x12A, 0x200048},						// add x0,b
		{0x12B, 0x04CFC2}, {0x12C, 0x04CFC3},	// movep b,x:<<$ffffa2 / movep b,x:<<$ffffa3
		{0x12D, 0x0447D3}, {0x12E, 0x475B00},	// movep x:<<$ffffb3,y1 / move y1,x:(r3)+
		{0x12F, 0x04CFC4}, {0x130, 0x04CFC5},	// movep b,x:<<$ffffa4 / movep b,x:<<$ffffa5
		{0x131, 0x0447D3}, {0x132, 0x475B00},	// movep x:<<$ffffb3,y1 / move y1,x:(r3)+
		{0x133, 0x0C0142},						// jmp txend
		{0x140, 0x205D00}, {0x141, 0x000004},	// rxend: move (r5)+ (the services counted) / rti
		{0x142, 0x205E00}, {0x143, 0x000004},	// txend: move (r6)+ / rti
		{0x150, 0x0658A2}, {0x151, 0x000000},	// stretch: rep #$258 / nop
		{0x152, 0x0C0111},						// jmp loop
	};
	struct EsaiMachine
	{
		EsaiMachine() : mem(MemSize), dsp(mem, &periph, &periphY) {}
		Memory mem;
		Peripherals56362 periph;
		PeripheralsNop periphY;
		DSP dsp;
	};
	struct Case
	{
		uint32_t rcr, tcr;
		bool inCycles;
		uint32_t cyclesPerSample;
	};
	const Case cases[] = {
		{0x40000F, 0x40003F, true, 400},  {0x40000F, 0x40003F, false, 400}, {0x400007, 0x40001F, true, 400},
		{0x400007, 0x40001F, false, 170}, {0x40000F, 0x40003F, true, 170},
	};
	for (const Case& c : cases)
	{
		const std::string name = "RCR " + hex6(c.rcr) + ", TCR " + hex6(c.tcr) + (c.inCycles ? ", cycles " : ", instructions ") +
								 std::to_string(c.cyclesPerSample);
		SCOPED_TRACE(name);
		EsaiMachine calling, compiled;
		for (EsaiMachine* m : {&calling, &compiled})
		{
			m->dsp.setServiceInCycles(c.inCycles);
			m->periph.getEsaiClock().setCyclesPerSample(c.cyclesPerSample);
			for (const auto& [a, w] : program)
				m->mem.set(MemArea_P, a, w);
			m->mem.set(MemArea_P, 0x105, c.rcr);
			m->mem.set(MemArea_P, 0x108, c.tcr);
			for (uint32_t i = 0; i < 32; ++i)
				m->mem.set(MemArea_X, 0x80 + i, (i * 0x10101) & 0xFFFFFF);
			m->dsp.clearOpcodeCache();
			DspRegs& r = m->dsp.regs();
			r.sr &= ~(3u << SR_I0);
			r.pc = 0x100;
			r.x = 0x000003000020ull;
			r.a = 0;
			r.r[5] = r.r[6] = 0;
			r.m[5] = r.m[6] = 0xFFFFFF;
		}
		// (both look at the units at the accesses and the blocks' ends:
		// stepped at every boundary, the units are seldom due at an access)
		JitConfig callsOut, direct;
		callsOut.directPeripherals = false;
		callsOut.unitsAtEveryBoundary = direct.unitsAtEveryBoundary = false;
		Jit reference(calling.dsp, callsOut), compiler(compiled.dsp, direct);
		std::mt19937 rng(77);
		uint32_t word = 1;
		std::vector<TxFrame> sentCalling, sentCompiled;
		auto take = [](EsaiMachine& m, std::vector<TxFrame>& out) {
			TxFrame f;
			while (m.periph.getEsai().tryReadTxFrame(f))
				out.push_back(f);
		};
		// the units' steps inside a call the compiled code made at an
		// access (not those of the run between blocks)
		uint32_t stepsAtAccesses = 0;
		uint64_t callsSeen = 0;
		compiled.periph.setCustomExec([&] {
			const uint64_t calls = compiler.stats().peripheralCalls;
			stepsAtAccesses += calls != callsSeen;
			callsSeen = calls;
			return 16384u;
		});
		uint32_t overrunsCleared = 0;
		for (uint32_t k = 0; k < 20000; ++k)
		{
			// the same input frames and the same requests for service, the
			// two at the same instruction
			if (compiled.periph.getEsai().rxBacklog() < 4)
			{
				RxFrame f;
				f.slotCount = 2;
				for (auto& slot : f.slots)
					for (auto& w : slot)
						w = word++ * 0x9E3779B1u;
				for (EsaiMachine* m : {&calling, &compiled})
					m->periph.getEsai().tryWriteRxFrame(f);
			}
			if (rng() % 4 == 0)
			{
				const uint32_t distance = 1 + rng() % 6;
				for (EsaiMachine* m : {&calling, &compiled})
					m->dsp.requestPeripheralService(distance);
			}
			const uint32_t statusBefore = compiled.periph.getEsai().readStatusRegister();
			compiler.run(1);
			reference.run(1);
			take(calling, sentCalling);
			take(compiled, sentCompiled);
			ASSERT_EQ(coreDifferences(calling.dsp, compiled.dsp, "calling out", "in place", Waiting::Ignored), "") << "block " << k;
			ASSERT_EQ(calling.dsp.getProcessingMode(), compiled.dsp.getProcessingMode()) << "block " << k;
			ASSERT_EQ(calling.dsp.getPeripheralTarget(), compiled.dsp.getPeripheralTarget()) << "block " << k;
			const uint32_t status = compiled.periph.getEsai().readStatusRegister();
			overrunsCleared += (statusBefore & Esai::ROE) && !(status & Esai::ROE);
			ASSERT_EQ(calling.periph.getEsai().readStatusRegister(), status) << "block " << k;
			for (const EMemArea area : {MemArea_X, MemArea_Y})
				ASSERT_EQ(std::memcmp(calling.mem.areaBase(area), compiled.mem.areaBase(area), MemSize * sizeof(uint32_t)), 0)
					<< "block " << k << ", area " << int(area);
		}
		ASSERT_EQ(sentCalling.size(), sentCompiled.size());
		for (size_t i = 0; i < sentCompiled.size(); ++i)
		{
			ASSERT_EQ(sentCalling[i].slotCount, sentCompiled[i].slotCount) << "frame " << i;
			for (uint32_t s = 0; s < sentCompiled[i].slotCount; ++s)
				ASSERT_EQ(sentCalling[i].slots[s], sentCompiled[i].slots[s]) << "frame " << i << ", slot " << s;
		}
		// both services ran often, the frames went out, and the units were
		// due at an access often
		const uint32_t rxServices = compiled.dsp.regs().r[5], txServices = compiled.dsp.regs().r[6];
		EXPECT_GT(rxServices, 300u);
		EXPECT_GT(txServices, 300u);
		EXPECT_GT(sentCompiled.size(), 300u);
		// a receive register read with the overrun flag set, which its
		// read cleared (seldom: after RTI the receive service waiting
		// starts one instruction on, so it misses a slot only behind the
		// stretch)
		EXPECT_GT(overrunsCleared, 10u);
		// the services' register accesses compiled (at most one instruction
		// of each receive service left to the interpreter: its BTST); the
		// reference calls out at every one of them (six MOVEPs a receive
		// service, nine a transmit one), the compiler only where the units
		// were due, which they were at an access often
		if (jitGenerates(JitGroup::Peripherals))
		{
			EXPECT_LE(compiler.stats().interpretedInstructions, rxServices + 2);
			const uint64_t accesses = 6ull * rxServices + 9ull * txServices;
			EXPECT_GE(reference.stats().peripheralCalls, accesses);
			EXPECT_LT(compiler.stats().peripheralCalls * 10, accesses);
			EXPECT_GT(stepsAtAccesses, 20u);
		}
	}
}

namespace
{
	// One instruction word from its opcode row's bit pattern: the bits of
	// each letter take that letter's value, most significant first; bits of
	// letters not given are 0.
	uint32_t encode(const char* pattern, std::initializer_list<std::pair<char, uint32_t>> fields)
	{
		uint32_t word = 0;
		std::map<char, int> left;
		for (const char* p = pattern; *p; ++p)
			if (*p != '0' && *p != '1')
				++left[*p];
		for (const char* p = pattern; *p; ++p)
		{
			word <<= 1;
			if (*p == '1')
				word |= 1;
			else if (*p != '0')
			{
				const int bit = --left[*p];
				for (const auto& [c, v] : fields)
					if (c == *p)
						word |= (v >> bit) & 1;
			}
		}
		return word;
	}

	// A data ALU operation without a parallel move.
	constexpr uint32_t alu(uint32_t op) { return 0x200000 | op; }

	// An accumulator from its three parts, in the register file's form.
	constexpr int64_t acc(uint64_t a2, uint64_t a1, uint64_t a0)
	{
		return int64_t(((a2 & 0xFF) << 56) | ((a1 & 0xFFFFFF) << 32) | ((a0 & 0xFFFFFF) << 8));
	}

	// A program from p:$100 on, the registers and memory it starts from, and
	// the state it must leave, worked out by hand.
	struct HandCase
	{
		const char* what;
		std::vector<uint32_t> words;
		std::function<void(DSP&, Memory&)> setup;
		std::function<void(const DspRegs&, const Memory&, std::ostream&)> check;
		uint32_t stop = ~0u;	// where the program ends (~0: right after its words)
		// generated for no scaling and the convergent rounding only: in the
		// other modes the compiler hands the instruction to the interpreter
		bool handedOver = false;
		uint32_t memSize = 0x4000;	// words of each memory
	};

	template <typename T, typename U> void want(std::ostream& out, const char* name, T got, U expected)
	{
		if (uint64_t(got) != uint64_t(expected))
			out << name << " is " << std::hex << uint64_t(got) << ", not " << uint64_t(expected) << std::dec << "; ";
	}

	uint32_t ccr(const DspRegs& r, uint32_t bit) { return (r.sr >> bit) & 1; }

	// Runs the case on the interpreter or the compiler; what differs from the
	// hand-worked state.
	std::string runHandCase(const HandCase& c, bool compiled, bool handedOver = false)
	{
		Machine m(c.memSize);
		const uint32_t stop = c.stop != ~0u ? c.stop : 0x100 + uint32_t(c.words.size());
		for (size_t i = 0; i < c.words.size(); ++i)
			m.setP(0x100 + uint32_t(i), c.words[i]);
		// the program ends in a jump to itself (and so does any branch target)
		m.setP(stop, 0x0C0000 | stop);
		if (stop != 0x100 + c.words.size())
			m.setP(0x100 + uint32_t(c.words.size()), 0x0C0000 | (0x100 + uint32_t(c.words.size())));
		m.dsp.clearOpcodeCache();
		m.dsp.regs().sr = 0x300;
		c.setup(m.dsp, m.mem);
		m.dsp.regs().pc = 0x100;
		if (compiled)
		{
			Jit jit(m.dsp, generatingAll());
			for (int i = 0; i < 64 && m.dsp.regs().pc != stop; ++i)
				jit.run(1);
			// every instruction generated, none handed to the interpreter
			const bool all =
				jit.stats().nativeInstructions == jit.stats().instructionsCompiled && jit.stats().interpretedInstructions == 0;
			if (all == handedOver)
				return all ? "all generated" : "not all generated";
		}
		else
			for (int i = 0; i < 4096 && m.dsp.regs().pc != stop; ++i)
				m.dsp.exec();
		std::ostringstream out;
		want(out, "pc", m.dsp.regs().pc, stop);
		c.check(m.dsp.regs(), m.mem, out);
		return out.str();
	}

	void setM(DSP& d, uint32_t n, uint32_t m) { d.set_m(n, m); }

	// The first word a line assembles to, or all ones when it assembles to none.
	uint32_t firstWordOf(const std::string& line)
	{
		const auto w = assembleLines({line});
		return w.empty() ? 0xFFFFFFFFu : w[0].first;
	}
}

TEST(DspCompiler, EdgeCasesWorkedByHandInGeneratedCodeAndInTheInterpreter)
{
	using R = const DspRegs&;
	using M = const Memory&;
	using O = std::ostream&;
	const auto move = firstWordOf;
	auto move2 = [](const std::string& line) {
		const auto w = assembleLines({line});
		return w.empty() ? std::vector<uint32_t>{0xFFFFFFFFu} : std::vector<uint32_t>{w[0].first, w[0].second};
	};
	const uint32_t postInc = move("move x:(r0)+,x0");
	const uint32_t postIncN = move("move x:(r0)+n0,x0");
	std::vector<HandCase> cases = {
		// address updates
		{"modulo 10, 9 (R0)+", {postInc}, [](DSP& d, Memory&) { setM(d, 0, 9); d.regs().r[0] = 9; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0); }},
		{"modulo 10, 0 (R0)-", {move("move x:(r0)-,x0")}, [](DSP& d, Memory&) { setM(d, 0, 9); d.regs().r[0] = 0; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 9); }},
		{"modulo 10, 7 (R0)+N0 5", {postIncN}, [](DSP& d, Memory&) { setM(d, 0, 9); d.regs().r[0] = 7; d.regs().n[0] = 5; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 2); }},
		{"modulo 10, 7 (R0)+N0 16", {postIncN}, [](DSP& d, Memory&) { setM(d, 0, 9); d.regs().r[0] = 7; d.regs().n[0] = 16; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 23); }},
		{"modulo 10, 1 (R0)+N0 -2", {postIncN},
		 [](DSP& d, Memory&) { setM(d, 0, 9); d.regs().r[0] = 1; d.regs().n[0] = 0xFFFFFE; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 9); }},
		{"multiple wrap 16, $1F (R0)+", {postInc}, [](DSP& d, Memory&) { setM(d, 0, 0x800F); d.regs().r[0] = 0x1F; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x10); }},
		{"reverse carry 0 (R0)+", {postInc}, [](DSP& d, Memory&) { setM(d, 0, 0); d.regs().r[0] = 0; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 1); }},
		{"reverse carry 1 (R0)+", {postInc}, [](DSP& d, Memory&) { setM(d, 0, 0); d.regs().r[0] = 1; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0); }},
		{"reverse carry 0 (R0)+N0 8", {postIncN}, [](DSP& d, Memory&) { setM(d, 0, 0); d.regs().r[0] = 0; d.regs().n[0] = 8; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 8); }},
		{"reverse carry 8 (R0)+N0 8", {postIncN}, [](DSP& d, Memory&) { setM(d, 0, 0); d.regs().r[0] = 8; d.regs().n[0] = 8; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 4); }},
		{"linear $FFFFFF (R0)+", {postInc}, [](DSP& d, Memory&) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0xFFFFFF; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0); }},
		{"(R0+N0) keeps R0", {move("move x:(r0+n0),x0")},
		 [](DSP& d, Memory& m) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x10; d.regs().n[0] = 3; m.set(MemArea_X, 0x13, 0x123456); },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x10); want(o, "x0", r.x & 0xFFFFFF, 0x123456); }},
		{"LUA (R0)+N0,R1", {move("lua (r0)+n0,r1")},
		 [](DSP& d, Memory&) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x10; d.regs().n[0] = 3; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x10); want(o, "r1", r.r[1], 0x13); }},
		{"-(R0) before the access", {move("move x:-(r0),x0")},
		 [](DSP& d, Memory& m) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 5; m.set(MemArea_X, 4, 0x111111); },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 4); want(o, "x0", r.x & 0xFFFFFF, 0x111111); }},
		// register transfers
		{"#$80 into X0, R0 and A", {move("move #$80,x0"), move("move #$80,r0"), move("move #$80,a")}, [](DSP&, Memory&) {},
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x800000); want(o, "r0", r.r[0], 0x80); want(o, "a", r.a, acc(0xFF, 0x800000, 0)); }},
		{"A $01:0:0 read limited", {move("move a,x0")}, [](DSP& d, Memory&) { d.regs().a = acc(1, 0, 0); },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x7FFFFF); want(o, "L", ccr(r, SR_L), 1); }},
		{"A $FF:0:0 read limited", {move("move a,x0")}, [](DSP& d, Memory&) { d.regs().a = acc(0xFF, 0, 0); },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x800000); want(o, "L", ccr(r, SR_L), 1); }},
		{"A $FF:800000:0 read as it is", {move("move a,x0")}, [](DSP& d, Memory&) { d.regs().a = acc(0xFF, 0x800000, 0); },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x800000); want(o, "L", ccr(r, SR_L), 0); }},
		{"A scaled down", {move("move a,x0")},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 1, 0); d.regs().sr |= 1u << SR_S0; },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0); }},
		{"A $00:FFFFFF:0 scaled down fits", {move("move a,x0")},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0xFFFFFF, 0); d.regs().sr |= 1u << SR_S0; },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x7FFFFF); want(o, "L", ccr(r, SR_L), 0); }},
		{"B $FF:000000:0 scaled down", {move("move b,x1")},
		 [](DSP& d, Memory&) { d.regs().b = acc(0xFF, 0, 0); d.regs().sr |= 1u << SR_S0; },
		 [](R r, M, O o) { want(o, "x1", (r.x >> 24) & 0xFFFFFF, 0x800000); want(o, "L", ccr(r, SR_L), 0); }},
		{"A $00:200000:0 scaled up", {move("move a,x0")},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0x200000, 0x800000); d.regs().sr |= 1u << SR_S1; },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x400001); want(o, "L", ccr(r, SR_L), 0); }},
		{"A scaled up", {move("move a,x0")},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0x400000, 0); d.regs().sr |= 1u << SR_S1; },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x7FFFFF); want(o, "L", ccr(r, SR_L), 1); }},
		{"A2 read sign-extended", {move("move a2,x0"), move("move b2,x1")},
		 [](DSP& d, Memory&) { d.regs().a = acc(0x80, 0, 0); d.regs().b = acc(0x7F, 0, 0); },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0xFFFF80); want(o, "x1", r.x >> 24, 0x7F); }},
		{"R0 stored before its update", {move("move r0,x:(r0)+")},
		 [](DSP& d, Memory&) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x20; },
		 [](R r, M m, O o) { want(o, "r0", r.r[0], 0x21); want(o, "x:$20", m.get(MemArea_X, 0x20), 0x20); }},
		{"R0 loaded over its update", {move("move x:(r0)+,r0")},
		 [](DSP& d, Memory& m) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x20; m.set(MemArea_X, 0x20, 0x777); },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x777); }},
		{"A stored as before the addition", {move("add x0,a a,x:(r1)+")},
		 [](DSP& d, Memory&) { setM(d, 1, 0xFFFFFF); d.regs().r[1] = 0x30; d.regs().a = acc(0, 0x100000, 0); d.regs().x = 0x100000; },
		 [](R r, M m, O o) { want(o, "x:$30", m.get(MemArea_X, 0x30), 0x100000); want(o, "a", r.a, acc(0, 0x200000, 0)); }},
		{"MAC storing A and B through two (Rn)+Nn updates, modulo and linear", {move("mac x0,y0,a a,x:(r0)+n0 b,y:(r4)+n4")},
		 [](DSP& d, Memory&) {
			 setM(d, 0, 9);
			 setM(d, 4, 0xFFFFFF);
			 d.regs().r[0] = 8;
			 d.regs().n[0] = 3;
			 d.regs().r[4] = 0x40;
			 d.regs().n[4] = 5;
			 d.regs().a = acc(0, 0x100000, 0);
			 d.regs().b = acc(0, 0x200000, 0);
			 d.regs().x = 0x400000;
			 d.regs().y = 0x400000;
		 },
		 [](R r, M m, O o) {
			 want(o, "r0", r.r[0], 1);
			 want(o, "r4", r.r[4], 0x45);
			 want(o, "x:$8", m.get(MemArea_X, 8), 0x100000);
			 want(o, "y:$40", m.get(MemArea_Y, 0x40), 0x200000);
			 want(o, "a", r.a, acc(0, 0x300000, 0));
		 }},
		{"A limited once for two moves", {move("move a,x:(r0)+ a,y0")},
		 [](DSP& d, Memory&) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x30; d.regs().a = acc(1, 0, 0); },
		 [](R r, M m, O o) { want(o, "x:$30", m.get(MemArea_X, 0x30), 0x7FFFFF); want(o, "y0", r.y & 0xFFFFFF, 0x7FFFFF); want(o, "L", ccr(r, SR_L), 1); }},
		{"MOVEC #$12,OMR", {move("movec #$12,omr")}, [](DSP&, Memory&) {}, [](R r, M, O o) { want(o, "omr", r.omr & 0xFFFFFF, 0x12); }},
		// memory at addresses known while compiling (the memory is $4000 words)
		{"X:$3FFF, the last word, read", move2("move x:$3fff,x0"), [](DSP&, Memory& m) { m.set(MemArea_X, 0x3FFF, 0x123456); },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x123456); }},
		{"Y:$4000, past the end, reads 0", move2("move y:$4000,y0"),
		 [](DSP& d, Memory&) { d.regs().y = 0x555555; }, [](R r, M, O o) { want(o, "y0", r.y & 0xFFFFFF, 0); }},
		{"X0 to Y:$3FFF, the last word", move2("move x0,y:$3fff"), [](DSP& d, Memory&) { d.regs().x = 0xABCDEF; },
		 [](R, M m, O o) { want(o, "y:$3fff", m.get(MemArea_Y, 0x3FFF), 0xABCDEF); want(o, "x:$3fff", m.get(MemArea_X, 0x3FFF), 0); }},
		{"L:$20 read, X half to X1 and Y half to X0", move2("move l:$20,x"),
		 [](DSP&, Memory& m) { m.set(MemArea_X, 0x20, 0x111111); m.set(MemArea_Y, 0x20, 0x222222); },
		 [](R r, M, O o) { want(o, "x", r.x, 0x111111222222ull); }},
		{"X written to L:$21", move2("move x,l:$21"), [](DSP& d, Memory&) { d.regs().x = 0x333333444444ull; },
		 [](R, M m, O o) { want(o, "x:$21", m.get(MemArea_X, 0x21), 0x333333); want(o, "y:$21", m.get(MemArea_Y, 0x21), 0x444444); }},
		{"X:$22 read, then written to Y:$23 and X:$3FF0 in one block",
		 [&] {
			 std::vector<uint32_t> w;
			 for (const char* line : {"move x:$22,x0", "move x0,y:$23", "move x0,x:$3ff0"})
				 for (uint32_t word : move2(line))
					 w.push_back(word);
			 return w;
		 }(),
		 [](DSP&, Memory& m) { m.set(MemArea_X, 0x22, 0x0F0F0F); },
		 [](R r, M m, O o) {
			 want(o, "x0", r.x & 0xFFFFFF, 0x0F0F0F);
			 want(o, "y:$23", m.get(MemArea_Y, 0x23), 0x0F0F0F);
			 want(o, "x:$3ff0", m.get(MemArea_X, 0x3FF0), 0x0F0F0F);
		 }},
		{"BCHG #5 of Y:$3FF0 read and written back", move2("bchg #5,y:$3ff0"), [](DSP&, Memory& m) { m.set(MemArea_Y, 0x3FF0, 0x800021); },
		 [](R r, M m, O o) { want(o, "y:$3ff0", m.get(MemArea_Y, 0x3FF0), 0x800001); want(o, "C", ccr(r, SR_C), 1); }},
		{"P:$3000 read", move2("movem p:$3000,x1"), [](DSP&, Memory& m) { m.set(MemArea_P, 0x3000, 0x654321); },
		 [](R r, M, O o) { want(o, "x1", r.x >> 24, 0x654321); }},
		// arithmetic
		{"ADD #1,A at A1's LSB", {encode("0000000101iiiiii10ood000", {{'i', 1}})}, [](DSP& d, Memory&) { d.regs().a = 0; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 1, 0)); }},
		{"ADDL B,A doubling overflows", {alu(0x12)}, [](DSP& d, Memory&) { d.regs().a = acc(0x40, 0, 0); d.regs().b = 0; },
		 [](R r, M, O o) { want(o, "V", ccr(r, SR_V), 1); want(o, "L", ccr(r, SR_L), 1); }},
		{"ABS of the most negative", {alu(0x26)}, [](DSP& d, Memory&) { d.regs().a = acc(0x80, 0, 0); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0x80, 0, 0)); want(o, "V", ccr(r, SR_V), 1); want(o, "L", ccr(r, SR_L), 1); }},
		{"NEG of the most negative", {alu(0x36)}, [](DSP& d, Memory&) { d.regs().a = acc(0x80, 0, 0); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0x80, 0, 0)); want(o, "V", ccr(r, SR_V), 1); want(o, "L", ccr(r, SR_L), 1); }},
		{"CMPU ignores the extensions", {encode("00001100000111111111gggd", {{'g', 0}, {'d', 0}})},
		 [](DSP& d, Memory&) { d.regs().a = acc(0xFF, 1, 0); d.regs().b = acc(0, 1, 0); d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "Z", ccr(r, SR_Z), 1); want(o, "C", ccr(r, SR_C), 0); want(o, "N", ccr(r, SR_N), 0); }},
		{"MAX A,B with A = B", {alu(0x1D)},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0x123456, 0x10); d.regs().b = acc(0, 0x123456, 0x10); d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0, 0x123456, 0x10)); want(o, "C", ccr(r, SR_C), 0); }},
		{"RND convergent, even", {alu(0x11)}, [](DSP& d, Memory&) { d.regs().a = acc(0, 2, 0x800000); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 2, 0)); }},
		{"RND two's complement, even", {alu(0x11)},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 2, 0x800000); d.regs().sr |= 1u << SR_RM; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 3, 0)); }},
		{"RND two's complement, odd", {alu(0x11)},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 3, 0x800000); d.regs().sr |= 1u << SR_RM; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 4, 0)); }},
		{"RND two's complement, negative half", {alu(0x19)},
		 [](DSP& d, Memory&) { d.regs().b = acc(0xFF, 0xFFFFFE, 0x800000); d.regs().sr |= 1u << SR_RM; },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0xFF, 0xFFFFFF, 0)); want(o, "N", ccr(r, SR_N), 1); want(o, "Z", ccr(r, SR_Z), 0); }},
		{"RND convergent, negative half", {alu(0x19)}, [](DSP& d, Memory&) { d.regs().b = acc(0xFF, 0xFFFFFE, 0x800000); },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0xFF, 0xFFFFFE, 0)); }},
		{"RND two's complement, below half", {alu(0x11)},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 2, 0x7FFFFF); d.regs().sr |= 1u << SR_RM; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 2, 0)); }},
		{"RND two's complement into the extension", {alu(0x11)},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0x7FFFFF, 0x800000); d.regs().sr |= 1u << SR_RM; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x800000, 0)); want(o, "E", ccr(r, SR_E), 1); want(o, "V", ccr(r, SR_V), 0); }},
		{"RND convergent, odd", {alu(0x11)}, [](DSP& d, Memory&) { d.regs().a = acc(0, 3, 0x800000); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 4, 0)); }},
		{"ADC with C adds one unit", {alu(0x21)},
		 [](DSP& d, Memory&) { d.regs().a = 0; d.regs().x = 0; d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0, 1)); }},
		// logic, shifts and rotates
		{"AND #0,A clears A1 only", {encode("0000000101iiiiii10ood110", {})},
		 [](DSP& d, Memory&) { d.regs().a = acc(0x12, 0x345678, 0x9ABCDE); d.regs().sr |= 1u << SR_C | 1u << SR_V | 1u << SR_N; },
		 [](R r, M, O o) {
			 want(o, "a", r.a, acc(0x12, 0, 0x9ABCDE)); want(o, "Z", ccr(r, SR_Z), 1); want(o, "N", ccr(r, SR_N), 0);
			 want(o, "V", ccr(r, SR_V), 0); want(o, "C", ccr(r, SR_C), 1); }},
		{"EOR X0,A flips A1 bit 23", {alu(0x43)}, [](DSP& d, Memory&) { d.regs().a = 0; d.regs().x = 0x800000; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x800000, 0)); want(o, "N", ccr(r, SR_N), 1); }},
		{"ASL #0,A,A", {encode("0000110000011101SiiiiiiD", {})},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0x123456, 0); d.regs().sr |= 1u << SR_C | 1u << SR_V; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x123456, 0)); want(o, "C", ccr(r, SR_C), 0); want(o, "V", ccr(r, SR_V), 0); }},
		{"ASL A out of range", {alu(0x32)}, [](DSP& d, Memory&) { d.regs().a = acc(0x40, 0, 0); },
		 [](R r, M, O o) {
			 want(o, "a", r.a, acc(0x80, 0, 0)); want(o, "C", ccr(r, SR_C), 0); want(o, "V", ccr(r, SR_V), 1); want(o, "L", ccr(r, SR_L), 1); }},
		{"ASR #1,A,A of one unit", {encode("0000110000011100SiiiiiiD", {{'i', 1}})}, [](DSP& d, Memory&) { d.regs().a = acc(0, 0, 1); },
		 [](R r, M, O o) { want(o, "a", r.a, 0); want(o, "C", ccr(r, SR_C), 1); }},
		{"LSL #24,A", {encode("000011000001111010iiiiiD", {{'i', 24}})}, [](DSP& d, Memory&) { d.regs().a = acc(0, 1, 0); },
		 [](R r, M, O o) { want(o, "a", r.a, 0); want(o, "C", ccr(r, SR_C), 1); want(o, "Z", ccr(r, SR_Z), 1); }},
		{"LSR A of 1", {alu(0x23)}, [](DSP& d, Memory&) { d.regs().a = acc(0, 1, 0); d.regs().sr |= 1u << SR_N; },
		 [](R r, M, O o) { want(o, "a", r.a, 0); want(o, "C", ccr(r, SR_C), 1); want(o, "Z", ccr(r, SR_Z), 1); want(o, "N", ccr(r, SR_N), 0); }},
		{"ROL A through C", {alu(0x37)}, [](DSP& d, Memory&) { d.regs().a = acc(0, 0x800000, 0); d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 1, 0)); want(o, "C", ccr(r, SR_C), 1); want(o, "N", ccr(r, SR_N), 0); }},
		{"ROR A through C", {alu(0x27)}, [](DSP& d, Memory&) { d.regs().a = acc(0, 1, 0); d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x800000, 0)); want(o, "C", ccr(r, SR_C), 1); want(o, "N", ccr(r, SR_N), 1); }},
		{"ANDI #$FE,CCR", {move("andi #$fe,ccr")}, [](DSP& d, Memory&) { d.regs().sr |= 0xFF; },
		 [](R r, M, O o) { want(o, "ccr", r.sr & 0xFF, 0xFE); }},
		// condition codes of a test
		{"TST of 0", {alu(0x03)}, [](DSP& d, Memory&) { d.regs().a = 0; },
		 [](R r, M, O o) { want(o, "Z", ccr(r, SR_Z), 1); want(o, "E", ccr(r, SR_E), 0); want(o, "U", ccr(r, SR_U), 1); want(o, "N", ccr(r, SR_N), 0); }},
		{"TST of -1", {alu(0x03)}, [](DSP& d, Memory&) { d.regs().a = acc(0xFF, 0xFFFFFF, 0xFFFFFF); },
		 [](R r, M, O o) { want(o, "Z", ccr(r, SR_Z), 0); want(o, "E", ccr(r, SR_E), 0); want(o, "U", ccr(r, SR_U), 1); want(o, "N", ccr(r, SR_N), 1); }},
		{"TST of 2^47", {alu(0x03)}, [](DSP& d, Memory&) { d.regs().a = acc(0, 0x800000, 0); },
		 [](R r, M, O o) { want(o, "E", ccr(r, SR_E), 1); want(o, "U", ccr(r, SR_U), 0); want(o, "N", ccr(r, SR_N), 0); }},
		{"TST of bit 46 alone", {alu(0x03)}, [](DSP& d, Memory&) { d.regs().a = acc(0, 0x400000, 0); },
		 [](R r, M, O o) { want(o, "E", ccr(r, SR_E), 0); want(o, "U", ccr(r, SR_U), 0); }},
		{"TST of bits 47 and 46", {alu(0x03)}, [](DSP& d, Memory&) { d.regs().a = acc(0xFF, 0xC00000, 0); },
		 [](R r, M, O o) { want(o, "E", ccr(r, SR_E), 0); want(o, "U", ccr(r, SR_U), 1); want(o, "N", ccr(r, SR_N), 1); }},
		// multiply and normalise
		{"MPY X0,X0,A of -1", {alu(0x80)}, [](DSP& d, Memory&) { d.regs().x = 0x800000; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x800000, 0)); want(o, "V", ccr(r, SR_V), 0); }},
		{"MPY by #3 is by 2^-3", {encode("00000001000sssss11QQdk00", {{'s', 3}})},
		 [](DSP& d, Memory&) { d.regs().x = 0x400000400000ull; d.regs().y = 0x400000400000ull; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x080000, 0)); }},
		{"MPY by #1 is by 2^-1", {encode("00000001000sssss11QQdk00", {{'s', 1}})},
		 [](DSP& d, Memory&) { d.regs().x = 0x400000400000ull; d.regs().y = 0x400000400000ull; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x200000, 0)); }},
		{"MPY by #0 is by -1", {encode("00000001000sssss11QQdk00", {})},
		 [](DSP& d, Memory&) { d.regs().x = 0x400000400000ull; d.regs().y = 0x400000400000ull; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0xFF, 0xC00000, 0)); }},
		{"MAC clears V", {alu(0x82)},
		 [](DSP& d, Memory&) { d.regs().x = 0x400000; d.regs().a = 0; d.regs().sr |= 1u << SR_V; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x200000, 0)); want(o, "V", ccr(r, SR_V), 0); }},
		{"CLB of 0", {encode("0000110000011110000000SD", {{'D', 1}})}, [](DSP& d, Memory&) { d.regs().a = 0; d.regs().b = acc(1, 2, 3); },
		 [](R r, M, O o) { want(o, "b", r.b, 0); }},
		{"CLB of -1", {encode("0000110000011110000000SD", {{'D', 1}})}, [](DSP& d, Memory&) { d.regs().a = acc(0xFF, 0xFFFFFF, 0xFFFFFF); },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0xFF, 0xFFFFD1, 0)); }},
		{"CLB of a normalised value", {encode("0000110000011110000000SD", {{'D', 1}})},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0x400000, 0); d.regs().b = acc(1, 2, 3); },
		 [](R r, M, O o) { want(o, "b", r.b, 0); }},
		{"NORM R0,A of a normalised value", {encode("0000000111011RRR0001d101", {})},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0x400000, 0); d.regs().r[0] = 5; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x400000, 0)); want(o, "r0", r.r[0], 5); }},
		// bits
		{"BSET of a set bit sets C", move2("bset #0,x:$10"), [](DSP&, Memory& m) { m.set(MemArea_X, 0x10, 0x000001); },
		 [](R r, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 1); want(o, "C", ccr(r, SR_C), 1); }},
		{"BCLR of a clear bit clears C", move2("bclr #23,y:$3f"),
		 [](DSP& d, Memory& m) { m.set(MemArea_Y, 0x3F, 0x400000); d.regs().sr |= 1u << SR_C; },
		 [](R r, M m, O o) { want(o, "y:$3f", m.get(MemArea_Y, 0x3F), 0x400000); want(o, "C", ccr(r, SR_C), 0); }},
		{"BSET #23,A reads A as a move", {move("bset #23,a")}, [](DSP& d, Memory&) { d.regs().a = acc(0, 0x400000, 0x123456); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0xFF, 0xC00000, 0)); }},
		{"BSET #3,SR", {move("bset #3,sr")}, [](DSP&, Memory&) {},
		 [](R r, M, O o) { want(o, "N", ccr(r, SR_N), 1); want(o, "C", ccr(r, SR_C), 0); }},
		{"BCLR #0,SR clears C", {move("bclr #0,sr")}, [](DSP& d, Memory&) { d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "C", ccr(r, SR_C), 0); }},
		// on SSH the read pops and the write pushes back into the same
		// place, whose SSL stays; the entry below has another SSL
		{"BSET #3,SSH keeps the entry's SSL", {move("bset #3,ssh")},
		 [](DSP& d, Memory&) { d.regs().sp = 2; d.regs().sc = 2; d.regs().ss[1] = 0x1111110000AAull; d.regs().ss[2] = 0x000100000055ull; },
		 [](R r, M, O o) {
			 want(o, "sp", r.sp, 2); want(o, "sc", r.sc, 2); want(o, "C", ccr(r, SR_C), 0);
			 want(o, "ssh", (r.ss[2] >> 24) & 0xFFFFFF, 0x108); want(o, "ssl", r.ss[2] & 0xFFFFFF, 0x55);
			 want(o, "entry below", r.ss[1], 0x1111110000AAull);
		 }},
		{"BCHG #23,SSH sets C from the old bit and keeps the SSL", {move("bchg #23,ssh")},
		 [](DSP& d, Memory&) { d.regs().sp = 17; d.regs().sc = 17; d.regs().ss[0] = 0x222222000011ull; d.regs().ss[1] = 0x800001000302ull; },
		 [](R r, M, O o) {
			 want(o, "sp", r.sp, 17); want(o, "C", ccr(r, SR_C), 1);
			 want(o, "ssh", (r.ss[1] >> 24) & 0xFFFFFF, 0x000001); want(o, "ssl", r.ss[1] & 0xFFFFFF, 0x302);
		 }},
		{"BCLR #9,SSH then RTI returns there with the entry's SR", {move("bclr #9,ssh"), move("rti")},
		 [](DSP& d, Memory&) { d.regs().sp = 2; d.regs().sc = 2; d.regs().ss[1] = 0x000000000000ull; d.regs().ss[2] = 0x000320000305ull; },
		 [](R r, M, O o) { want(o, "sp", r.sp, 1); want(o, "sr", r.sr, 0x305); }, 0x120},
		{"MOVEC X0,SSH then MOVEC X1,SSL fills the new entry", {move("movec x0,ssh"), move("movec x1,ssl")},
		 [](DSP& d, Memory&) { d.regs().sp = 4; d.regs().sc = 4; d.regs().x = 0x123456ABCDEFull; d.regs().ss[5] = 0x999999888888ull; },
		 [](R r, M, O o) { want(o, "sp", r.sp, 5); want(o, "sc", r.sc, 5); want(o, "entry", r.ss[5], 0xABCDEF123456ull); }},
		// $FF80 to $FFFF in a memory of more than $FF80 words: memory in the
		// 24-bit address mode, the peripheral registers in the sixteen-bit
		// one (L moves reach memory in both); the serial status registers'
		// bit operations stay with the interpreter there as at $FFFFxx
		{"X:$FF80 read from memory", move2("move x:$ff80,x0"), [](DSP&, Memory& m) { m.set(MemArea_X, 0xFF80, 0x123456); },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x123456); }, ~0u, false, 0x20000},
		{"X:$FF80 read from its register, sixteen-bit", move2("move x:$ff80,x0"),
		 [](DSP& d, Memory& m) { m.set(MemArea_X, 0xFF80, 0x123456); d.getPeriph(MemArea_X)->write(0xFFFF80, 0x654321); d.regs().sr |= 1u << SR_SC; },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x654321); }, ~0u, false, 0x20000},
		{"Y:$FFFF written to memory", move2("move x0,y:$ffff"), [](DSP& d, Memory&) { d.regs().x = 0xABCDEF; },
		 [](R, M m, O o) { want(o, "y:$ffff", m.get(MemArea_Y, 0xFFFF), 0xABCDEF); }, ~0u, false, 0x20000},
		{"Y:$FFFF written to its register, sixteen-bit", {move2("move x0,y:$ffff")[0], move2("move x0,y:$ffff")[1], move2("move y:$ffff,x1")[0],
		 move2("move y:$ffff,x1")[1]},
		 [](DSP& d, Memory& m) { d.regs().x = 0xABCDEF; m.set(MemArea_Y, 0xFFFF, 0x111111); d.regs().sr |= 1u << SR_SC; },
		 [](R r, M m, O o) { want(o, "y:$ffff", m.get(MemArea_Y, 0xFFFF), 0x111111); want(o, "x1", r.x >> 24, 0xABCDEF); }, ~0u, false, 0x20000},
		{"L:$FFC0 read from memory, sixteen-bit", move2("move l:$ffc0,a"),
		 [](DSP& d, Memory& m) { m.set(MemArea_X, 0xFFC0, 0x123456); m.set(MemArea_Y, 0xFFC0, 0x789ABC); d.regs().sr |= 1u << SR_SC; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x123456, 0x789ABC)); }, ~0u, false, 0x20000},
		{"L:$FFFE written to memory, sixteen-bit", move2("move x,l:$fffe"),
		 [](DSP& d, Memory&) { d.regs().x = 0x13579B2468ACull; d.regs().sr |= 1u << SR_SC; },
		 [](R, M m, O o) { want(o, "x:$fffe", m.get(MemArea_X, 0xFFFE), 0x13579B); want(o, "y:$fffe", m.get(MemArea_Y, 0xFFFE), 0x2468AC); },
		 ~0u, false, 0x20000},
		{"BSET at X:$FFF0 in memory", move2("bset #4,x:$fff0"), [](DSP&, Memory& m) { m.set(MemArea_X, 0xFFF0, 0x000001); },
		 [](R r, M m, O o) { want(o, "x:$fff0", m.get(MemArea_X, 0xFFF0), 0x000011); want(o, "C", ccr(r, SR_C), 0); }, ~0u, false, 0x20000},
		{"BCLR at Y:$FF85 on its register, sixteen-bit", move2("bclr #0,y:$ff85"),
		 [](DSP& d, Memory& m) { m.set(MemArea_Y, 0xFF85, 0x000001); d.getPeriph(MemArea_Y)->write(0xFFFF85, 0x000003); d.regs().sr |= 1u << SR_SC; },
		 [](R r, M m, O o) { want(o, "y:$ff85", m.get(MemArea_Y, 0xFF85), 1); want(o, "C", ccr(r, SR_C), 1); }, ~0u, false, 0x20000},
		{"BSET #13,SR: the moves after it reach the registers", {move("bset #13,sr"), move("move x:(r0),x0"), move2("move x1,y:$ff86")[0],
		 move2("move x1,y:$ff86")[1]},
		 [](DSP& d, Memory& m) {
			 d.regs().r[0] = 0xFF85;
			 d.regs().x = 0xABCDEF000000ull;
			 m.set(MemArea_X, 0xFF85, 0x123456);
			 m.set(MemArea_Y, 0xFF86, 0x111111);
			 d.getPeriph(MemArea_X)->write(0xFFFF85, 0x654321);
		 },
		 [](R r, M m, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x654321); want(o, "y:$ff86", m.get(MemArea_Y, 0xFF86), 0x111111); }, ~0u, false,
		 0x20000},
		{"BTST at X:$FFB3, sixteen-bit", move2("btst #0,x:$ffb3"),
		 [](DSP& d, Memory& m) { m.set(MemArea_X, 0xFFB3, 0x000001); d.regs().sr |= 1u << SR_SC; },
		 [](R r, M, O o) { want(o, "C", ccr(r, SR_C), 0); }, ~0u, false, 0x20000},
		{"EXTRACT of width 0", {encode("0000110000011000000s000D", {{'D', 1}}), 0x000004},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0, 0xFF0); d.regs().b = acc(1, 2, 3); },
		 [](R r, M, O o) { want(o, "b", r.b, 0); want(o, "Z", ccr(r, SR_Z), 1); }},
		{"EXTRACT signed", {encode("0000110000011000000s000D", {{'D', 1}}), 0x008004}, [](DSP& d, Memory&) { d.regs().a = acc(0, 0, 0xFF0); },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0xFF, 0xFFFFFF, 0xFFFFFF)); }},
		{"EXTRACTU", {encode("0000110000011000100s000D", {{'D', 1}}), 0x008004}, [](DSP& d, Memory&) { d.regs().a = acc(0, 0, 0xFF0); },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0, 0, 0xFF)); }},
		{"INSERT", {encode("00001100000110010qqq000D", {{'q', 4}}), 0x008010},
		 [](DSP& d, Memory&) { d.regs().a = 0; d.regs().x = 0xAB; d.regs().sr |= 1u << SR_C | 1u << SR_V; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0, 0xAB0000)); want(o, "C", ccr(r, SR_C), 0); want(o, "V", ccr(r, SR_V), 0); }},
		{"MERGE X0,A", {encode("00001100000110111000SSSD", {{'S', 4}})},
		 [](DSP& d, Memory&) { d.regs().a = acc(0x12, 0xABCDEF, 0x654321); d.regs().x = 0x123456; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0x12, 0x456DEF, 0x654321)); want(o, "N", ccr(r, SR_N), 0); want(o, "Z", ccr(r, SR_Z), 0); }},
		// branches
		{"BRA R0 backwards", {encode("0000110100011RRR11000000", {})}, [](DSP& d, Memory&) { d.regs().r[0] = 0xFFFFFE; },
		 [](R, M, O) {}, 0xFE},
		{"BRA xxx -1", {encode("00000101000011aaaa0aaaaa", {{'a', 0x1FF}})}, [](DSP&, Memory&) {}, [](R, M, O) {}, 0xFF},
		{"BRA xxx +255", {encode("00000101000011aaaa0aaaaa", {{'a', 0x0FF}})}, [](DSP&, Memory&) {}, [](R, M, O) {}, 0x1FF},
		{"BRA xxx -256", {encode("00000101000011aaaa0aaaaa", {{'a', 0x100}})}, [](DSP&, Memory&) {}, [](R, M, O) {}, 0x000},
		{"BSR xxxx pushes two words on", {encode("000011010001000010000000", {}), 0x10}, [](DSP&, Memory&) {},
		 [](R r, M, O o) { want(o, "ssh", (r.ss[r.sp & 15] >> 24) & 0xFFFFFF, 0x102); want(o, "sp", r.sp & 15, 1); }, 0x110},
		{"BRCLR on (R0)+ not taken", {encode("0000110010MMMRRR0S0bbbbb", {{'M', 3}, {'b', 3}}), 0x20},
		 [](DSP& d, Memory& m) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x40; m.set(MemArea_X, 0x40, 8); d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x41); want(o, "C", ccr(r, SR_C), 1); }},
		{"BRCLR on (R0)+ taken", {encode("0000110010MMMRRR0S0bbbbb", {{'M', 3}, {'b', 3}}), 0x20},
		 [](DSP& d, Memory& m) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x40; m.set(MemArea_X, 0x40, 0xF7); d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x41); want(o, "C", ccr(r, SR_C), 1); }, 0x120},
		{"JScc (R0)+ not taken steps R0", {encode("0000101111MMMRRR1010CCCC", {{'M', 3}, {'C', 8}})},
		 [](DSP& d, Memory&) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x130; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x131); want(o, "sp", r.sp & 15, 0); }},
		{"JScc (R0)+ taken steps R0 and pushes", {encode("0000101111MMMRRR1010CCCC", {{'M', 3}, {'C', 8}})},
		 [](DSP& d, Memory&) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x130; d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x131); want(o, "sp", r.sp & 15, 1); want(o, "ssh", (r.ss[r.sp & 15] >> 24) & 0xFFFFFF, 0x101); }, 0x130},
		{"JMP (R0)", {encode("0000101011MMMRRR10000000", {{'M', 4}})}, [](DSP& d, Memory&) { d.regs().r[0] = 0x130; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x130); }, 0x130},
		{"JSR (R0) pushes the next word", {encode("0000101111MMMRRR10000000", {{'M', 4}})}, [](DSP& d, Memory&) { d.regs().r[0] = 0x130; },
		 [](R r, M, O o) { want(o, "sp", r.sp & 15, 1); want(o, "ssh", (r.ss[r.sp & 15] >> 24) & 0xFFFFFF, 0x101); }, 0x130},
		{"JScc (R0) taken", {encode("0000101111MMMRRR1010CCCC", {{'M', 4}, {'C', 8}})},
		 [](DSP& d, Memory&) { d.regs().r[0] = 0x130; d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "sp", r.sp & 15, 1); want(o, "ssh", (r.ss[r.sp & 15] >> 24) & 0xFFFFFF, 0x101); }, 0x130},
		{"JScc (R0) not taken", {encode("0000101111MMMRRR1010CCCC", {{'M', 4}, {'C', 8}})}, [](DSP& d, Memory&) { d.regs().r[0] = 0x130; },
		 [](R r, M, O o) { want(o, "sp", r.sp & 15, 0); }},
		{"Jcc (R0) taken", {encode("0000101011MMMRRR1010CCCC", {{'M', 4}, {'C', 8}})},
		 [](DSP& d, Memory&) { d.regs().r[0] = 0x130; d.regs().sr |= 1u << SR_C; }, [](R, M, O) {}, 0x130},
		{"Jcc (R0) not taken", {encode("0000101011MMMRRR1010CCCC", {{'M', 4}, {'C', 8}})}, [](DSP& d, Memory&) { d.regs().r[0] = 0x130; },
		 [](R, M, O) {}},
		// jumps through an updated or indexed address register (a modulo
		// 10 buffer at $110, reverse carry, multiple wrap-around of 16)
		{"JMP (R0)+ at a modulo buffer's top", {encode("0000101011MMMRRR10000000", {{'M', 3}})},
		 [](DSP& d, Memory&) { setM(d, 0, 9); d.regs().r[0] = 0x119; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x110); }, 0x119},
		{"JMP -(R0) at a modulo buffer's bottom", {encode("0000101011MMMRRR10000000", {{'M', 7}})},
		 [](DSP& d, Memory&) { setM(d, 0, 9); d.regs().r[0] = 0x110; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x119); }, 0x119},
		{"JMP (R0+N0) with N0 -2 wraps, R0 stays", {encode("0000101011MMMRRR10000000", {{'M', 5}})},
		 [](DSP& d, Memory&) { setM(d, 0, 9); d.regs().r[0] = 0x111; d.regs().n[0] = 0xFFFFFE; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x111); }, 0x119},
		{"JSR (R0)-N0 with N0 -16 pushes the next word", {encode("0000101111MMMRRR10000000", {{'M', 0}})},
		 [](DSP& d, Memory&) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x130; d.regs().n[0] = 0xFFFFF0; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x140); want(o, "sp", r.sp & 15, 1); want(o, "ssh", (r.ss[r.sp & 15] >> 24) & 0xFFFFFF, 0x101); },
		 0x130},
		{"JMP (R0)+N0 reverse carry", {encode("0000101011MMMRRR10000000", {{'M', 1}})},
		 [](DSP& d, Memory&) { setM(d, 0, 0); d.regs().r[0] = 0x108; d.regs().n[0] = 8; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x104); }, 0x108},
		{"Jcc (R0)- multiple wrap-around not taken steps R0", {encode("0000101011MMMRRR1010CCCC", {{'M', 2}, {'C', 8}})},
		 [](DSP& d, Memory&) { setM(d, 0, 0x800F); d.regs().r[0] = 0x110; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x11F); }},
		{"JScc -(R0) taken pushes and lands after the step", {encode("0000101111MMMRRR1010CCCC", {{'M', 7}, {'C', 8}})},
		 [](DSP& d, Memory&) { setM(d, 0, 0xFFFFFF); d.regs().r[0] = 0x131; d.regs().sr |= 1u << SR_C; },
		 [](R r, M, O o) { want(o, "r0", r.r[0], 0x130); want(o, "sp", r.sp & 15, 1); want(o, "ssh", (r.ss[r.sp & 15] >> 24) & 0xFFFFFF, 0x101); },
		 0x130},
		{"BRCLR #23,A tests A as read by a move", {encode("0000110011DDDDDD100bbbbb", {{'D', 0x0E}, {'b', 23}}), 0x20},
		 [](DSP& d, Memory&) { d.regs().a = acc(1, 0, 0); },
		 [](R r, M, O o) { want(o, "L", ccr(r, SR_L), 1); }, 0x120},
	};
	Opcodes opcodes;
	Disassembler dis(opcodes);
	for (const HandCase& c : cases)
	{
		std::string text;
		for (uint32_t w : c.words)
			ASSERT_NE(w, 0xFFFFFFFFu) << c.what << ": a56 failed";
		dis.disassemble(text, c.words[0], c.words.size() > 1 ? c.words[1] : 0, 0x100);
		EXPECT_EQ(runHandCase(c, false), "") << c.what << " (" << text << ") on the interpreter";
		EXPECT_EQ(runHandCase(c, true, c.handedOver), "") << c.what << " (" << text << ") in generated code";
	}
}

// N, U and E of a result nobody has read yet come out under the scaling mode
// in force when they are read: ANDI and ORI on MR between the result and the
// read change them, a read (or ANDI/ORI on CCR) in between fixes them.
// A = $00:400000:000000 has E and U clear without scaling, U set scaling
// down (bits 48 and 47 equal) and E set scaling up (bits 55-46 not equal).
TEST(DspCompiler, FlagsOfAnUnreadResultComeOutUnderTheScalingModeOfTheirReading)
{
	using R = const DspRegs&;
	using M = const Memory&;
	using O = std::ostream&;
	const auto w = firstWordOf;
	constexpr uint32_t S0 = 1u << SR_S0, S1 = 1u << SR_S1;
	constexpr uint32_t U = 1u << SR_U, E = 1u << SR_E;
	auto start = [](uint32_t modes) {
		return [modes](DSP& d, Memory&) { d.regs().a = 0; d.regs().x = 0x400000; d.regs().sr |= modes; };
	};
	auto flags = [](uint32_t modes, uint32_t ccr) {
		return [modes, ccr](R r, M, O o) {
			want(o, "a", r.a, acc(0, 0x400000, 0));
			want(o, "sr", r.sr, 0x300 | modes | ccr);
		};
	};
	const uint32_t add = w("add x0,a");
	// a jump to the next word (at $101, $102)
	const uint32_t jmpNext = 0x0C0102, jmpNext2 = 0x0C0103;
	const std::vector<HandCase> both = {
		{"ADD, then ORI setting S0", {add, w("ori #$04,mr")}, start(0), flags(S0, U)},
		{"ADD, then ORI setting S1", {add, w("ori #$08,mr")}, start(0), flags(S1, E)},
		{"ADD scaling down, then ANDI clearing S0", {add, w("andi #$fb,mr")}, start(S0), flags(0, 0)},
		{"ADD scaling down, then ORI setting S1 (both: no scaling)", {add, w("ori #$08,mr")}, start(S0), flags(S0 | S1, 0)},
		{"ADD, ORI on MR leaving the scaling mode", {add, w("ori #$01,mr")}, start(0), flags(0x100, 0)},
		{"ADD, a read of SR, then ORI setting S0", {add, w("movec sr,x1"), w("ori #$04,mr")}, start(0),
		 [](R r, M, O o) { want(o, "x1", (r.x >> 24) & 0xFFFFFF, 0x300); want(o, "sr", r.sr, 0x300 | (1u << SR_S0)); }},
		{"ADD, ORI on CCR, then ORI setting S0", {add, w("ori #$00,ccr"), w("ori #$04,mr")}, start(0), flags(S0, 0)},
		{"ADD, then BSET setting S0", {add, w("bset #10,sr")}, start(0), flags(S0, 0)},
		{"ADD, BTST of SR, then ORI setting S1", {add, w("btst #3,sr"), w("ori #$08,mr")}, start(0), flags(S1, 0)},
		{"ADD, BCLR of M0, then ORI setting S0", {add, w("bclr #23,m0"), w("ori #$04,mr")}, start(0), flags(S0, U | 1)},
		{"ADD, Tcc of R2 into itself, then ORI setting S0", {add, 0x020A02 /* tcc r2,r2 */, w("ori #$04,mr")}, start(0), flags(S0, 0)},
		{"ADD, Tcc of R2 into itself, then ORI setting S1", {add, 0x02AA02 /* teq r2,r2 */, w("ori #$08,mr")}, start(0), flags(S1, 0)},
		{"ADD, a branch on a flag (to the next word), then ORI setting S0", {add, 0x0E0102 /* jcc $102 */, w("ori #$04,mr")}, start(0),
		 flags(S0, 0)},
		{"CLR, then ORI setting S1", {w("clr a"), w("ori #$08,mr")}, start(0),
		 [](R r, M, O o) { want(o, "a", r.a, 0); want(o, "sr", r.sr, 0x300 | (1u << SR_S1) | (1u << SR_U) | (1u << SR_Z)); }},
		// the result's block ends before the ORI: the note goes with it
		{"ADD, a jump (to the next word), then ORI setting S0", {add, jmpNext, w("ori #$04,mr")}, start(0), flags(S0, U)},
		{"ADD, a jump, then ANDI clearing S0", {add, jmpNext, w("andi #$fb,mr")}, start(S0), flags(0, 0)},
		{"ADD, a jump, a read of SR, then ORI setting S0", {add, jmpNext, w("movec sr,x1"), w("ori #$04,mr")}, start(0),
		 [](R r, M, O o) { want(o, "x1", (r.x >> 24) & 0xFFFFFF, 0x300); want(o, "sr", r.sr, 0x300 | (1u << SR_S0)); }},
		{"ADD, a jump, a branch on a flag, then ORI setting S0", {add, jmpNext, 0x0E0103 /* jcc $103 */, w("ori #$04,mr")}, start(0),
		 flags(S0, 0)},
		// a logic result sets N itself: U and E stay those of the ADD
		{"ADD, OR, then ORI setting S0", {add, w("or x0,a"), w("ori #$04,mr")}, start(0), flags(S0, U)},
		{"ADD, OR, then ORI setting S1", {add, w("or x0,a"), w("ori #$08,mr")}, start(0), flags(S1, E)},
		{"ADD, a jump, OR, then ORI setting S0", {add, jmpNext, w("or x0,a"), w("ori #$04,mr")}, start(0), flags(S0, U)},
		{"ADD, EOR of zero, then ORI setting S0", {add, w("eor y0,a"), w("ori #$04,mr")}, start(0), flags(S0, U)},
		// DO pushes SR (the flags read) when the loop runs, not when a count
		// of 0 skips it; a result inside the loop is read after it as any
		{"ADD, DO #1 over a NOP, then ORI setting S0", {add, 0x060180, 0x000103, 0x000000, w("ori #$04,mr")}, start(0), flags(S0, 0)},
		{"ADD, DO N0 with N0 0 (skipped), then ORI setting S0", {add, 0x06D800, 0x000103, 0x000000, w("ori #$04,mr")}, start(0),
		 flags(S0, U)},
		{"DO #1 over ADD and a NOP, then ORI setting S0", {0x060180, 0x000103, add, 0x000000, w("ori #$04,mr")}, start(0), flags(S0, U)},
		{"DO #1 in DO #1 over ADD and ORI setting S0", {0x060180, 0x000105, 0x060180, 0x000105, add, w("ori #$04,mr")}, start(0),
		 flags(S0, U)},
		// a call out of the block's code in between (a peripheral register written)
		{"ADD, MOVEP to a peripheral, then ORI setting S0", {add, 0x08C609 /* movep y0,x:$ffffc9 */, w("ori #$04,mr")}, start(0),
		 flags(S0, U)},
		{"ADD, MOVEP to a peripheral, a jump, then ORI setting S1", {add, 0x08C609, jmpNext2, w("ori #$08,mr")}, start(0),
		 flags(S1, E)},
	};
	for (const HandCase& c : both)
	{
		EXPECT_EQ(runHandCase(c, false), "") << c.what << " on the interpreter";
		EXPECT_EQ(runHandCase(c, true), "") << c.what << " in generated code";
	}
}

// BTST #n of immediate data (MMMRRR = 110100) tests the extension word
// itself: C takes its bit n, memory at that address is not read, the
// instruction is two words long and changes nothing else.
// JCLR, JSET, BRCLR and BRSET on a bit of X or Y memory through
// (Rn+Nn) and at an absolute short address, alone or after an addition
// whose flags are still to be worked out when the block ends, are
// generated, with no instruction left to the interpreter, and jump where
// the interpreter does: to the target when the bit is as wanted, else on.
TEST(DspCompiler, BitJumpsOnMemoryAreGeneratedAndMatchTheInterpreter)
{
	using R = const DspRegs&;
	using M = const Memory&;
	using O = std::ostream&;
	struct Form
	{
		const char* what;
		const char* pattern;	// M: MMMRRR or aa, S: X or Y, b: the bit
		uint32_t field, space;
		bool relative, wantsSet;
	};
	static constexpr Form forms[] = {
		{"jclr #3,x:(r0+n0)", "0000101001MMMMMM1S0bbbbb", 0x28, 0, false, false},
		{"jset #3,y:(r0+n0)", "0000101001MMMMMM1S1bbbbb", 0x28, 1, false, true},
		{"brclr #3,x:(r0+n0)", "0000110010MMMMMM0S0bbbbb", 0x28, 0, true, false},
		{"brset #3,y:(r0+n0)", "0000110010MMMMMM0S1bbbbb", 0x28, 1, true, true},
		{"jclr #3,y:<$12", "0000101000MMMMMM1S0bbbbb", 0x12, 1, false, false},
		{"jset #3,x:<$12", "0000101000MMMMMM1S1bbbbb", 0x12, 0, false, true},
		{"brclr #3,y:<$12", "0000110010MMMMMM1S0bbbbb", 0x12, 1, true, false},
		{"brset #3,x:<$12", "0000110010MMMMMM1S1bbbbb", 0x12, 0, true, true},
	};
	const uint32_t add = firstWordOf("add x0,a");
	for (const Form& f : forms)
		for (const bool afterAdd : {false, true})
			for (const uint32_t modifier : {0xFFFFFFu, 15u, 0x8003u})
				for (const uint32_t target : {0x120u, 0x100u})
					for (const bool bitSet : {false, true})
					{
						// a jump to the block's start only where it goes on
						if (target == 0x100 && (afterAdd || bitSet == f.wantsSet))
							continue;
						const uint32_t at = afterAdd ? 0x101 : 0x100;
						const uint32_t word = encode(f.pattern, {{'M', f.field}, {'S', f.space}, {'b', 3}});
						const uint32_t ext = f.relative ? target - at : target;
						HandCase c{f.what, afterAdd ? std::vector<uint32_t>{add, word, ext} : std::vector<uint32_t>{word, ext},
								   [bitSet, modifier](DSP& d, Memory& m) {
									   setM(d, 0, modifier);
									   d.regs().r[0] = 0x10;
									   d.regs().n[0] = 2;
									   for (const EMemArea area : {MemArea_X, MemArea_Y})
										   m.set(area, 0x12, bitSet ? 0xA50008 : 0xA50000);
								   },
								   [](R r, M, O o) { want(o, "r0", r.r[0], 0x10); }, bitSet == f.wantsSet ? target : at + 2};
						const std::string what = std::string(f.what) + (afterAdd ? " after ADD" : "") + ", m0 " +
												 std::to_string(modifier) + ", to " + std::to_string(target) +
												 (bitSet ? ", bit set" : ", bit clear");
						EXPECT_EQ(runHandCase(c, false), "") << what << " on the interpreter";
						EXPECT_EQ(runHandCase(c, true), "") << what << " in generated code";
					}
}

TEST(DspCompiler, BitTestsOfImmediateDataTestTheExtensionWord)
{
	using R = const DspRegs&;
	using M = const Memory&;
	using O = std::ostream&;
	auto btst = [](uint32_t bit, uint32_t space) { return encode("0000101101MMMRRR0S1bbbbb", {{'M', 6}, {'R', 4}, {'S', space}, {'b', bit}}); };
	// memory at the address the word would name holds the other bit value
	auto start = [](uint32_t c, uint32_t memory) {
		return [c, memory](DSP& d, Memory& m) {
			d.regs().sr |= c;
			for (uint32_t a : {0x7u, 0x8u})
			{
				m.set(MemArea_X, a, memory);
				m.set(MemArea_Y, a, memory);
			}
		};
	};
	auto carry = [](uint32_t c) {
		return [c](R r, M m, O o) {
			want(o, "sr", r.sr, 0x300 | c);
			want(o, "x:$8", m.get(MemArea_X, 8), m.get(MemArea_Y, 8));
		};
	};
	const std::vector<HandCase> cases = {
		{"BTST #3 of $000008 sets C", {btst(3, 0), 0x000008}, start(0, 0), carry(1)},
		{"BTST #2 of $000008 clears C", {btst(2, 0), 0x000008}, start(1, 0xFFFFFF), carry(0)},
		{"BTST #23 of $800000 (Y space bit) sets C", {btst(23, 1), 0x800000}, start(0, 0), carry(1)},
		{"BTST #0 of $000007 leaves C set", {btst(0, 0), 0x000007}, start(1, 0), carry(1)},
	};
	for (const HandCase& c : cases)
	{
		EXPECT_EQ(runHandCase(c, false), "") << c.what << " on the interpreter";
		EXPECT_EQ(runHandCase(c, true), "") << c.what << " in generated code";
	}
}

// Random EP, VBA, SZ, LA, LC and a system stack of 1-14 entries (SC
// following SP), drawn in that order.
static void randomLoopAndStackRegisters(DspRegs& r, std::mt19937& rng)
{
	r.ep = rng() & 0xFFFFFF;
	r.vba = rng() & 0xFFFF00;
	r.sz = rng() & 0xFFFFFF;
	r.la = 0x200 + rng() % 0x100;
	r.lc = rng() & 0xFFFF;
	r.sp = 1 + rng() % 14;
	r.sc = uint8_t(r.sp);
	for (auto& e : r.ss)
		e = (uint64_t(rng() & 0xFFFFFF) << 24) | (rng() & 0xFFFFFF);
}

// BTST, BCLR, BSET and BCHG on the control registers are generated (SSH
// read pops and written pushes, as MOVEC's), C the bit before the change,
// and the instructions after one that changes M0-M7, SR or OMR run in the
// new mode: a scaled read of A, a modulo step of R0.
TEST(DspCompiler, BitOperationsOnControlRegistersAreGeneratedAndMatchTheInterpreter)
{
	QuietLog quiet;
	static constexpr uint32_t codes[] = {0x20, 0x21, 0x27, 0x2A, 0x30, 0x31, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
	static constexpr uint32_t ops[] = {0x0BC060, 0x0AC040, 0x0AC060, 0x0BC040};	// btst bclr bset bchg #n,D
	const uint32_t after[] = {firstWordOf("move a,x0"), firstWordOf("move x:(r0)+,x1"), firstWordOf("add x0,a")};
	std::mt19937 rng(29);
	for (uint32_t code : codes)
		for (uint32_t op : ops)
			for (int k = 0; k < 12; ++k)
			{
				const uint32_t bit = k < 10 ? rng() % 24 : 24 + rng() % 8;
				const uint32_t word = op | (code << 8) | bit;
				Twins t;
				const uint32_t park = t.programThenPark({word, after[0], after[1], after[2]});
				DspRegs r = t.interpreted.dsp.regs();
				r.pc = 0x100;
				r.a = int64_t(uint64_t(rng()) << 32 | rng()) >> 8 << 8;
				r.x = (uint64_t(rng() & 0xFFFFFF) << 24) | (rng() & 0xFFFFFF);
				r.sr = 0x300 | (rng() & 0xFF) | (rng() & (3u << SR_S0)) | (rng() & (1u << SR_RM));
				r.omr = rng() & 0xFF;
				r.r[0] = 0x20 + rng() % 0x20;
				randomLoopAndStackRegisters(r, rng);
				t.setRegs(r);
				for (Machine* m : {&t.interpreted, &t.compiled})
					for (uint32_t i = 0; i < 8; ++i)
						m->dsp.set_m(i, k & 1 ? 0xFFFFFF : 0x00000F + i);
				const std::string what = hex6(word) + " bit " + std::to_string(bit);
				EXPECT_EQ(t.run(8, park), "") << what;
				EXPECT_EQ(t.compiled.dsp.regs().pc, park) << what;
				EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << what;
			}
}

TEST(DspCompiler, BitJumpsAndBranchesOnControlRegistersAreGeneratedAndMatchTheInterpreter)
{
	// JCLR, JSET, JSCLR, JSSET, BRCLR, BRSET, BSCLR and BSSET on every
	// control register and every bit (the forms taking turns over the bits;
	// SR with the flags of an addition still pending, SSH popped by the
	// read), taken or not, as the interpreter runs them.
	QuietLog quiet;
	static constexpr uint32_t codes[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x30,
										 0x31, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
	struct Form
	{
		const char* what;
		uint32_t word;
		uint32_t ext;	// to $140 from $101
	};
	static constexpr Form forms[] = {
		{"jclr", 0x0AC000, 0x140}, {"jset", 0x0AC020, 0x140}, {"jsclr", 0x0BC000, 0x140}, {"jsset", 0x0BC020, 0x140},
		{"brclr", 0x0CC080, 0x3F}, {"brset", 0x0CC0A0, 0x3F}, {"bsclr", 0x0DC080, 0x3F}, {"bsset", 0x0DC0A0, 0x3F},
	};
	std::mt19937 rng(31);
	for (const uint32_t code : codes)
		for (uint32_t bit = 0; bit < 25; ++bit)
		{
			const Form& f = forms[(bit + code) % 8];
			const uint32_t n = bit < 24 ? bit : 24 + rng() % 8;
			const uint32_t word = f.word | (code << 8) | n;
			Twins t;
			const uint32_t park =
				t.programThenPark({firstWordOf("add x0,a"), word, f.ext, firstWordOf("move a,x0")});
			t.setP(0x140, 0x0C0000 | park);	// the target: on to the park
			DspRegs r = t.interpreted.dsp.regs();
			r.pc = 0x100;
			r.a = int64_t(uint64_t(rng()) << 32 | rng()) >> 8 << 8;
			r.x = (uint64_t(rng() & 0xFFFFFF) << 24) | (rng() & 0xFFFFFF);
			r.sr = 0x300 | (rng() & 0xFF) | (rng() & (3u << SR_S0));
			r.omr = rng() & 0xFF;
			randomLoopAndStackRegisters(r, rng);
			t.setRegs(r);
			const uint32_t m = rng() & 0xFFFFFF;
			for (Machine* mach : {&t.interpreted, &t.compiled})
				for (uint32_t i = 0; i < 8; ++i)
					mach->dsp.set_m(i, bit & 1 ? 0xFFFFFF : (m >> i) & 0xFF);
			const std::string what = std::string(f.what) + " #" + std::to_string(n) + " code $" + hex6(code);
			EXPECT_EQ(t.run(8, park), "") << what;
			EXPECT_EQ(t.compiled.dsp.regs().pc, park) << what;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << what;
		}
}

// A bit operation on a control register repeated by REP is generated, its
// register read and written through the register file on every pass; those
// that write the modes (SR, OMR, M0-M7) end their block, and LC counts the
// passes: their REP stays with the interpreter on both hosts.
// The six-bit register codes that name no register (40, 41, 43-47, 50-55)
// are generated where an instruction names them: they read as the marker
// $BADBAD and take no write, as in the interpreter. A store through
// X:(Rn + xxxx) or Y:(Rn + xxxx) leaves the marker in memory.
// A load from an absolute X or Y address beyond memory is generated: the
// word reads as 0, as the core reads it (MPY beside MOVE Y:$5000,X0 among
// them).
TEST(DspCompiler, LoadsFromAbsoluteAddressesBeyondMemoryAreGeneratedAndReadZero)
{
	QuietLog quiet;
	struct Case
	{
		const char* what;
		std::vector<uint32_t> words;
	};
	const Case cases[] = {
		{"mpy -y1,y0,b y:$5000,x0", {0x4CF0BC, 0x005000}},
		{"move x:$7fff,a", {0x56F000, 0x007FFF}},
		{"move y:$4000,r3", {0x6BF000, 0x004000}},
		{"movec x:$6000,la", {0x05F03E, 0x006000}},
		{"move x:$3fff,a (the last word: memory)", {0x56F000, 0x003FFF}},
	};
	for (const Case& c : cases)
	{
		Twins t(0x4000);
		const uint32_t park = t.programThenPark(c.words);
		DspRegs r = t.interpreted.dsp.regs();
		r.pc = 0x100;
		r.x = 0x000000400000ull;
		r.y = 0x300000000000ull;
		r.a = accWords(0x00, 0x123456, 0x789ABC);
		r.r[3] = 0x1234;
		r.la = 0x4321;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->mem.set(MemArea_X, 0x3FFF, 0x654321);
		EXPECT_EQ(t.run(3, park), "") << c.what;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.what;
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.what;
	}
	// worked by hand: X0 is 0 after the load, B = -(0.375 * 0.25)
	Twins t(0x4000);
	const uint32_t park = t.programThenPark(cases[0].words);
	DspRegs r = t.interpreted.dsp.regs();
	r.pc = 0x100;
	r.x = 0x000000400000ull;
	r.y = 0x300000200000ull;
	t.setRegs(r);
	EXPECT_EQ(t.run(3, park), "");
	for (Machine* m : {&t.interpreted, &t.compiled})
	{
		EXPECT_EQ(m->dsp.regs().x & 0xFFFFFF, 0u);
		EXPECT_EQ(m->dsp.regs().b, accWords(0xFF, 0xF40000, 0x000000));
	}
}

TEST(DspCompiler, RegisterCodesNamingNoRegisterAreGeneratedAndMatchTheInterpreter)
{
	QuietLog quiet;
	static constexpr uint32_t codes[] = {40, 41, 43, 44, 45, 46, 47, 50, 51, 52, 53, 54, 55};
	struct Form
	{
		const char* what;
		uint32_t word;	// with the code in bits 13-8 (bit forms) or 5-0 (moves)
		bool move, store;
		uint32_t ext;
	};
	const Form forms[] = {
		{"btst #n,D", 0x0BC060 | 2, false, false, 0},  {"bclr #n,D", 0x0AC040 | 3, false, false, 0},
		{"bset #n,D", 0x0AC060 | 4, false, false, 0},  {"bchg #n,D", 0x0BC040 | 5, false, false, 0},
		{"jclr #n,D,xxxx", 0x0AC000 | 0, false, false, 0x000140}, {"jset #n,D,xxxx", 0x0AC020 | 0, false, false, 0x000140},
		{"move x:(r0+5),D", 0x0A70C0, true, false, 5},  {"move D,x:(r0+5)", 0x0A7080, true, true, 5},
		{"move y:(r0-3),D", 0x0B70C0, true, false, 0xFFFFFD}, {"move D,y:(r0-3)", 0x0B7080, true, true, 0xFFFFFD},
	};
	for (const Form& f : forms)
		for (const uint32_t code : codes)
		{
			const uint32_t word = f.move ? f.word | code : f.word | (code << 8);
			Twins t;
			const uint32_t park = t.programThenPark({word, f.ext, firstWordOf("move a,x0")});
			t.setP(0x140, 0x0C0000 | park);	// the bit jumps' target: on to the park
			DspRegs r = t.interpreted.dsp.regs();
			r.pc = 0x100;
			r.sr = 0x300;
			r.r[0] = 0x30;
			r.a = accWords(0x00, 0x123456, 0x000000);
			t.setRegs(r);
			const std::string what = std::string(f.what) + " code " + std::to_string(code);
			EXPECT_EQ(t.run(6, park), "") << what;
			EXPECT_EQ(t.compiled.dsp.regs().pc, park) << what;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << what;
			if (f.store)
			{
				for (Machine* m : {&t.interpreted, &t.compiled})
					EXPECT_EQ(m->mem.get(f.word >> 16 == 0x0A ? MemArea_X : MemArea_Y, (0x30 + f.ext) & 0xFFFFFF), 0xBADBADu) << what;
			}
			// C: bit n of the marker ($BADBAD: bits 2 and 3 set, 4 clear, 5 set)
			if (!f.move && f.ext == 0)
			{
				EXPECT_EQ(t.compiled.dsp.regs().sr & 1, (0xBADBADu >> (word & 0x1F)) & 1) << what;
			}
		}
}

TEST(DspCompiler, RepeatedBitOperationsOnControlRegistersAreGeneratedAndMatchTheInterpreter)
{
	QuietLog quiet;
	struct Code
	{
		uint32_t code;
		bool generated;
	};
	static constexpr Code codes[] = {{0x2A, true}, {0x30, true}, {0x31, true}, {0x38, true}, {0x3B, true}, {0x3C, true},
									 {0x3D, true}, {0x3E, true}, {0x20, false}, {0x39, false}, {0x3A, false}, {0x3F, false}};
	static constexpr uint32_t ops[] = {0x0BC060, 0x0AC040, 0x0AC060, 0x0BC040};	// btst bclr bset bchg #n,D
	std::mt19937 rng(31);
	for (const Code& c : codes)
		for (uint32_t op : ops)
			for (const uint32_t rep : {0x0603A0u /* rep #3 */, 0x0604A0u /* rep #4 */})
			{
				const uint32_t bit = rng() % 24;
				const uint32_t word = op | (c.code << 8) | bit;
				Twins t;
				const uint32_t park = t.programThenPark({rep, word, firstWordOf("move a,x0")});
				DspRegs r = t.interpreted.dsp.regs();
				r.pc = 0x100;
				r.a = int64_t(uint64_t(rng()) << 32 | rng()) >> 8 << 8;
				r.sr = 0x300 | (rng() & 0xFF);
				r.omr = rng() & 0xFF;
				randomLoopAndStackRegisters(r, rng);
				t.setRegs(r);
				// a BTST's passes only set C, the others change the register
				// on each: bit n flips back and forth under BCHG
				const std::string what = hex6(rep) + " " + hex6(word);
				EXPECT_EQ(t.run(8, park), "") << what;
				EXPECT_EQ(t.compiled.dsp.regs().pc, park) << what;
				if (c.generated)
				{
					EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << what;
				}
			}
}

TEST(DspCompiler, ShiftedAddSubtractAndAccumulateFlagsWorkedByHandInGeneratedCodeAndInTheInterpreter)
{
	// SUBL and SUBR set C when the sign of D changes (SUBL V with it) and
	// never touch L; SUBR leaves V alone. ADDR and the accumulating
	// multiplies flag an overflow of the sum only in saturation mode (SM).
	using R = const DspRegs&;
	using M = const Memory&;
	using O = std::ostream&;
	constexpr uint32_t C = 0x01, V = 0x02, Z = 0x04, N = 0x08, U = 0x10, E = 0x20, L = 0x40;
	constexpr uint32_t SM = 1u << SR_SM;
	auto regs = [](int64_t a, int64_t b, uint64_t x, uint32_t sr) {
		return [=](DSP& d, Memory&) { d.regs().a = a; d.regs().b = b; d.regs().x = x; d.regs().sr |= sr; };
	};
	auto result = [](int64_t a, uint32_t ccrBits) {
		return [=](R r, M, O o) { want(o, "a", r.a, a); want(o, "ccr", r.sr & 0xFF, ccrBits); };
	};
	const uint32_t maci = 0x0141C2;
	const std::vector<HandCase> cases = {
		{"SUBL B,A doubling into the sign: C and V, L left", {alu(0x16)}, regs(acc(0x40, 0, 0), 0, 0, 0),
		 result(acc(0x80, 0, 0), C | V | N | U | E)},
		{"SUBL B,A below zero: C and V", {alu(0x16)}, regs(acc(0, 0x100, 0), acc(0, 0x300, 0), 0, 0),
		 result(acc(0xFF, 0xFFFF00, 0), C | V | N | U)},
		{"SUBL B,A borrowing, sign kept: C and V cleared, L kept", {alu(0x16)},
		 regs(acc(0xFF, 0xFFFF00, 0), acc(0xFF, 0xFFFFFF, 0), 0, C | V | L), result(acc(0xFF, 0xFFFE01, 0), N | U | L)},
		{"SUBR B,A to zero: V and L kept", {alu(0x06)}, regs(acc(0, 0x200, 0), acc(0, 0x100, 0), 0, C | V | L),
		 result(0, V | L | Z | U)},
		{"SUBR B,A below zero: C", {alu(0x06)}, regs(acc(0, 0x100, 0), acc(0, 0x200, 0), 0, 0), result(acc(0xFF, 0xFFFE80, 0), C | N | U)},
		{"SUBR B,A borrowing, sign kept: C cleared", {alu(0x06)}, regs(acc(0xFF, 0xFFFF00, 0), acc(0xFF, 0xFFFFFF, 0), 0, C),
		 result(acc(0xFF, 0xFFFF81, 0), N | U)},
		{"SUBR B,A overflowing: C for the sign, V and L left", {alu(0x06)}, regs(acc(0x80, 0, 0), acc(0x7F, 0xFFFFFF, 0), 0, 0),
		 result(acc(0x40, 1, 0), C | U | E)},
		{"ADDR B,A overflowing: V cleared", {alu(0x02)}, regs(acc(0x7F, 0xFFFFFE, 0), acc(0x7F, 0, 0), 0, V),
		 result(acc(0xBE, 0xFFFFFF, 0), N | U | E)},
		{"ADDR B,A overflowing in saturation mode: V and L", {alu(0x02)}, regs(acc(0x7F, 0xFFFFFE, 0), acc(0x7F, 0, 0), 0, SM),
		 result(acc(0xBE, 0xFFFFFF, 0), V | L | N | U | E)},
		{"MAC X0,X0,A overflowing: V cleared, C kept", {alu(0x82)}, regs(acc(0x7F, 0x800000, 0), 0, 0x800000, C | V),
		 result(acc(0x80, 0, 0), C | N | U | E)},
		{"MAC X0,X0,A overflowing in saturation mode: V and L", {alu(0x82)}, regs(acc(0x7F, 0x800000, 0), 0, 0x800000, C | SM),
		 result(acc(0x80, 0, 0), C | V | L | N | U | E)},
		{"MACR X0,X0,A overflowing: V cleared", {alu(0x83)}, regs(acc(0x7F, 0x800000, 0), 0, 0x800000, V),
		 result(acc(0x80, 0, 0), N | U | E)},
		{"MACR X0,X0,A overflowing in saturation mode: V and L", {alu(0x83)}, regs(acc(0x7F, 0x800000, 0), 0, 0x800000, SM),
		 result(acc(0x80, 0, 0), V | L | N | U | E)},
		{"MACI #$400000,X0,A overflowing: V cleared", {maci, 0x400000}, regs(acc(0x7F, 0xF00000, 0), 0, 0x400000, V),
		 result(acc(0x80, 0x100000, 0), N | U | E)},
		{"MACI #$400000,X0,A overflowing in saturation mode: V and L", {maci, 0x400000}, regs(acc(0x7F, 0xF00000, 0), 0, 0x400000, SM),
		 result(acc(0x80, 0x100000, 0), V | L | N | U | E)},
	};
	Opcodes opcodes;
	Disassembler dis(opcodes);
	for (const HandCase& c : cases)
	{
		std::string text;
		dis.disassemble(text, c.words[0], c.words.size() > 1 ? c.words[1] : 0, 0x100);
		EXPECT_EQ(runHandCase(c, false), "") << c.what << " (" << text << ") on the interpreter";
		EXPECT_EQ(runHandCase(c, true), "") << c.what << " (" << text << ") in generated code";
	}
}

TEST(DspCompiler, SixteenBitArithmeticWorkedByHandInGeneratedCodeAndOnTheInterpreter)
{
	// With SR bit SA set the data ALU registers hold a 16-bit datum in bits
	// 23-8 and the data bus carries it in bits 15-0; the compiler writes
	// the blocks compiled in the mode for it, every instruction generated.
	using R = const DspRegs&;
	using M = const Memory&;
	using O = std::ostream&;
	const auto move = firstWordOf;
	constexpr uint32_t SA = 1u << SR_SA;
	auto sa = [](DSP& d) { d.regs().sr |= SA; };
	auto linear = [](DSP& d) { setM(d, 0, 0xFFFFFF); setM(d, 4, 0xFFFFFF); d.regs().r[0] = 0x10; d.regs().r[4] = 0x10; };
	const uint32_t toX10 = move("move a,x:<$10");
	const uint32_t longToX10 = move("move a,l:<$10");
	std::vector<HandCase> cases = {
		// register views and the accumulator written from the bus
		{"X0 into A", {move("move x0,a")}, [&](DSP& d, Memory&) { sa(d); d.regs().x = 0x123456; d.regs().a = acc(0x12, 0x345678, 0x9ABCDE); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x123400, 0)); }},
		{"X0 negative into B", {move("move x0,b")}, [&](DSP& d, Memory&) { sa(d); d.regs().x = 0x8765FF; },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0xFF, 0x876500, 0)); }},
		{"X0 to memory", {move("move x0,x:<$10")}, [&](DSP& d, Memory&) { sa(d); d.regs().x = 0x123456; },
		 [](R, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x001234); }},
		{"memory into Y1", {move("move y:<$10,y1")}, [&](DSP& d, Memory& m) { sa(d); m.set(MemArea_Y, 0x10, 0xAB1234); },
		 [](R r, M, O o) { want(o, "y1", r.y >> 24, 0x123400); }},
		{"X0 into A1, A2 and A0 kept", {move("move x0,a1")},
		 [&](DSP& d, Memory&) { sa(d); d.regs().x = 0x123456; d.regs().a = acc(0x12, 0x345678, 0x9ABCDE); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0x12, 0x123400, 0x9ABCDE)); }},
		{"A0 to memory", {move("move a0,x:<$10")}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0x12, 0x345678, 0x9ABCDE); },
		 [](R, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x009ABC); }},
		{"A2 to memory as without the mode", {move("move a2,x:<$10")}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0x80, 0, 0); },
		 [](R, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0xFFFF80); }},
		{"#$12 into A0, #$80 into X0 and A", {move("move #$12,a0"), move("move #$80,x0"), move("move #$80,b")},
		 [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0x12, 0x345678, 0x9ABCDE); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0x12, 0x345678, 0x001200)); want(o, "x0", r.x & 0xFFFFFF, 0x800000); want(o, "b", r.b, acc(0xFF, 0x800000, 0)); }},
		{"XY double move loads", {move("move x:(r0)+,x0 y:(r4)+,y0")},
		 [&](DSP& d, Memory& m) { sa(d); linear(d); m.set(MemArea_X, 0x10, 0x001234); m.set(MemArea_Y, 0x10, 0xFF5678); },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x123400); want(o, "y0", r.y & 0xFFFFFF, 0x567800); want(o, "r0", r.r[0], 0x11); }},
		{"MPY of the whole registers with an XY load", {move("mpy x0,x0,a x:(r0)+,x0 y:(r4)+,y0")},
		 [&](DSP& d, Memory& m) { sa(d); linear(d); d.regs().x = 0x000080; m.set(MemArea_X, 0x10, 0x001234); m.set(MemArea_Y, 0x10, 0x005678); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0, 0x008000)); want(o, "x0", r.x & 0xFFFFFF, 0x123400); want(o, "y0", r.y & 0xFFFFFF, 0x567800); }},
		{"XY double move stores", {move("move x1,x:(r0)+ y1,y:(r4)+")},
		 [&](DSP& d, Memory&) { sa(d); linear(d); d.regs().x = 0x123456000000ull; d.regs().y = 0xABCDEF000000ull; },
		 [](R, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x001234); want(o, "y:$10", m.get(MemArea_Y, 0x10), 0x00ABCD); }},
		{"A stored, X0 into A", {move("move a,x:(r0)+ x0,a")},
		 [&](DSP& d, Memory&) { sa(d); linear(d); d.regs().a = acc(0, 0x111111, 0); d.regs().x = 0x123456; },
		 [](R r, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x001111); want(o, "a", r.a, acc(0, 0x123400, 0)); }},
		// the accumulator read onto the bus: limited to sixteen bits
		{"A read in range", {toX10}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0, 0x123456, 0x789ABC); },
		 [](R r, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x001234); want(o, "L", ccr(r, SR_L), 0); }},
		{"A negative read sign-extended", {toX10}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0xFF, 0x876543, 0); },
		 [](R r, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0xFF8765); want(o, "L", ccr(r, SR_L), 0); }},
		{"A beyond 48 bits limited", {toX10}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0, 0x800000, 0); },
		 [](R r, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x007FFF); want(o, "L", ccr(r, SR_L), 1); }},
		{"A below 48 bits limited", {toX10}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0xFF, 0x7FFFFF, 0); },
		 [](R r, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0xFF8000); want(o, "L", ccr(r, SR_L), 1); }},
		{"A into X0 limited", {move("move a,x0")}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(1, 0, 0); },
		 [](R r, M, O o) { want(o, "x0", r.x & 0xFFFFFF, 0x7FFF00); want(o, "L", ccr(r, SR_L), 1); }},
		{"A scaled down", {toX10}, [&](DSP& d, Memory&) { sa(d); d.regs().sr |= 1u << SR_S0; d.regs().a = acc(0, 0x123456, 0); },
		 [](R, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x00091A); }},
		{"A scaled up", {toX10}, [&](DSP& d, Memory&) { sa(d); d.regs().sr |= 1u << SR_S1; d.regs().a = acc(0, 0x123456, 0); },
		 [](R, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x002468); }},
		{"A $40:0:0 scaled up limited by its sign", {toX10},
		 [&](DSP& d, Memory&) { sa(d); d.regs().sr |= 1u << SR_S1; d.regs().a = acc(0x40, 0, 0); },
		 [](R r, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x007FFF); want(o, "L", ccr(r, SR_L), 1); }},
		// long moves
		{"L: A in range", {longToX10}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0, 0x123456, 0x789ABC); },
		 [](R r, M m, O o) {
			 want(o, "x:$10", m.get(MemArea_X, 0x10), 0x001234); want(o, "y:$10", m.get(MemArea_Y, 0x10), 0x005678); want(o, "L", ccr(r, SR_L), 0); }},
		{"L: A limited", {longToX10}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(1, 0, 0); },
		 [](R r, M m, O o) {
			 want(o, "x:$10", m.get(MemArea_X, 0x10), 0x007FFF); want(o, "y:$10", m.get(MemArea_Y, 0x10), 0x00FFFF); want(o, "L", ccr(r, SR_L), 1); }},
		{"L: A negative limited", {longToX10}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0xFE, 0, 0); },
		 [](R r, M m, O o) {
			 want(o, "x:$10", m.get(MemArea_X, 0x10), 0xFF8000); want(o, "y:$10", m.get(MemArea_Y, 0x10), 0); want(o, "L", ccr(r, SR_L), 1); }},
		{"L: A scaled down", {longToX10}, [&](DSP& d, Memory&) { sa(d); d.regs().sr |= 1u << SR_S0; d.regs().a = acc(0, 0x123456, 0x789ABC); },
		 [](R, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x00091A); want(o, "y:$10", m.get(MemArea_Y, 0x10), 0x002B3C); }},
		{"L: into A", {move("move l:<$10,a")},
		 [&](DSP& d, Memory& m) { sa(d); m.set(MemArea_X, 0x10, 0xAB8234); m.set(MemArea_Y, 0x10, 0xCD5678); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0xFF, 0x823456, 0x780000)); }},
		{"L: A10 read and written", {move("move a10,l:<$10"), move("move l:<$11,b10")},
		 [&](DSP& d, Memory& m) {
			 sa(d); d.regs().a = acc(0x12, 0x345678, 0x9ABCDE); d.regs().b = acc(0x12, 0x345678, 0x9ABCDE);
			 m.set(MemArea_X, 0x11, 0x001234); m.set(MemArea_Y, 0x11, 0x005678); },
		 [](R r, M m, O o) {
			 want(o, "x:$10", m.get(MemArea_X, 0x10), 0x003456); want(o, "y:$10", m.get(MemArea_Y, 0x10), 0x009ABC);
			 want(o, "b", r.b, acc(0x12, 0x123400, 0x567800)); }},
		{"L: X read and Y written", {move("move x,l:<$10"), move("move l:<$11,y")},
		 [&](DSP& d, Memory& m) { sa(d); d.regs().x = 0x123456789ABCull; m.set(MemArea_X, 0x11, 0x001234); m.set(MemArea_Y, 0x11, 0x005678); },
		 [](R r, M m, O o) {
			 want(o, "x:$10", m.get(MemArea_X, 0x10), 0x001234); want(o, "y:$10", m.get(MemArea_Y, 0x10), 0x00789A);
			 want(o, "y", r.y, 0x123400567800ull); }},
		{"L: AB", {move("move ab,l:<$10"), move("move l:<$11,ba")},
		 [&](DSP& d, Memory& m) { sa(d); d.regs().a = acc(0, 0x123456, 0); d.regs().b = acc(1, 0, 0); m.set(MemArea_X, 0x11, 0x001234); m.set(MemArea_Y, 0x11, 0x008000); },
		 [](R r, M m, O o) {
			 want(o, "x:$10", m.get(MemArea_X, 0x10), 0x001234); want(o, "y:$10", m.get(MemArea_Y, 0x10), 0x007FFF);
			 want(o, "b", r.b, acc(0, 0x123400, 0)); want(o, "a", r.a, acc(0xFF, 0x800000, 0)); }},
		// the data ALU's inputs
		{"ADD X,A", {alu(0x20)}, [&](DSP& d, Memory&) { sa(d); d.regs().x = 0x123456789ABCull; d.regs().a = 0; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x123478, 0x9A0000)); }},
		{"ADD Y,A negative", {alu(0x30)}, [&](DSP& d, Memory&) { sa(d); d.regs().y = 0x8000FF0001FFull; d.regs().a = 0; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0xFF, 0x800000, 0x010000)); want(o, "N", ccr(r, SR_N), 1); }},
		{"ADD X0,A", {alu(0x40)}, [&](DSP& d, Memory&) { sa(d); d.regs().x = 0x8000FF; d.regs().a = acc(0, 0, 0x000001); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0xFF, 0x800000, 0x000001)); }},
		{"SUB Y1,B", {alu(0x7C)}, [&](DSP& d, Memory&) { sa(d); d.regs().y = 0x0001FF000000ull; d.regs().b = 0; },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0xFF, 0xFFFF00, 0)); }},
		{"TFR X1,A", {alu(0x61)}, [&](DSP& d, Memory&) { sa(d); d.regs().x = 0x1234FF000000ull; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0x123400, 0)); }},
		{"CMP Y0,A equal but for the low byte", {alu(0x55)}, [&](DSP& d, Memory&) { sa(d); d.regs().y = 0x1234FF; d.regs().a = acc(0, 0x123400, 0); },
		 [](R r, M, O o) { want(o, "Z", ccr(r, SR_Z), 1); }},
		{"RND as without the mode", {alu(0x11)}, [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0, 3, 0x800000); },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 4, 0)); }},
		// bit fields on the 40-bit view
		{"EXTRACTU #CO", {encode("0000110000011000100s000D", {{'D', 1}}), 0x000810},
		 [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0, 0x00AB00, 0); d.regs().b = acc(1, 2, 3); },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0, 0, 0x00AB00)); want(o, "Z", ccr(r, SR_Z), 0); }},
		{"EXTRACTU X0 control", {encode("0000110000011010100sSSSD", {{'S', 4}, {'D', 1}})},
		 [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0, 0x00AB00, 0); d.regs().x = 0x081000; },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0, 0, 0x00AB00)); }},
		{"EXTRACT signed", {encode("0000110000011000000s000D", {{'D', 1}}), 0x000414},
		 [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0, 0x00AB00, 0); },
		 [](R r, M, O o) { want(o, "b", r.b, acc(0xFF, 0xFFFF00, 0xFFFA00)); want(o, "N", ccr(r, SR_N), 1); }},
		{"EXTRACT beyond the view", {encode("0000110000011000000s000D", {{'D', 1}}), 0x000828},
		 [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0x7F, 0xFFFFFF, 0xFFFFFF); d.regs().b = acc(1, 2, 3); },
		 [](R r, M, O o) { want(o, "b", r.b, 0); want(o, "Z", ccr(r, SR_Z), 1); }},
		{"INSERT X0", {encode("00001100000110010qqq000D", {{'q', 4}}), 0x000814},
		 [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0, 0xFF, 0xFF); d.regs().x = 0xAB1234; d.regs().sr |= 1u << SR_C | 1u << SR_V; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0, 0, 0x012000)); want(o, "C", ccr(r, SR_C), 0); want(o, "V", ccr(r, SR_V), 0); }},
		{"INSERT below offset 16 leaves the view", {encode("00001100000110010qqq000D", {{'q', 4}}), 0x00080C},
		 [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0x12, 0x3456FF, 0x789AFF); d.regs().x = 0xAB1234; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0x12, 0x345600, 0x789A00)); }},
		{"MERGE X0,A", {encode("00001100000110111000SSSD", {{'S', 4}})},
		 [&](DSP& d, Memory&) { sa(d); d.regs().a = acc(0x12, 0xABCDEF, 0x654321); d.regs().x = 0x123456; },
		 [](R r, M, O o) { want(o, "a", r.a, acc(0x12, 0x34CD00, 0x654300)); want(o, "N", ccr(r, SR_N), 0); want(o, "Z", ccr(r, SR_Z), 0); }},
		// the mode set by the program
		{"MOVEC sets the mode for what follows", {move("movec x0,sr"), toX10},
		 [](DSP& d, Memory&) { d.regs().a = acc(0, 0x123456, 0); d.regs().x = 0x020300; },
		 [](R r, M m, O o) { want(o, "x:$10", m.get(MemArea_X, 0x10), 0x001234); want(o, "SA", (r.sr >> SR_SA) & 1, 1); }},
		{"MOVEC at a loop's end sets the mode for the passes after", {0x060380, 0x000103, move("move a,x:(r0)+"), move("movec r1,sr")},
		 [&](DSP& d, Memory&) { linear(d); d.regs().a = acc(0, 0x123456, 0); d.regs().r[1] = 0x028300; },
		 [](R r, M m, O o) {
			 want(o, "x:$10", m.get(MemArea_X, 0x10), 0x123456); want(o, "x:$11", m.get(MemArea_X, 0x11), 0x001234);
			 want(o, "x:$12", m.get(MemArea_X, 0x12), 0x001234); want(o, "SA", (r.sr >> SR_SA) & 1, 1); want(o, "LF", (r.sr >> SR_LF) & 1, 0); }},
	};
	Opcodes opcodes;
	Disassembler dis(opcodes);
	for (const HandCase& c : cases)
	{
		std::string text;
		for (uint32_t w : c.words)
			ASSERT_NE(w, 0xFFFFFFFFu) << c.what << ": a56 failed";
		dis.disassemble(text, c.words[0], c.words.size() > 1 ? c.words[1] : 0, 0x100);
		EXPECT_EQ(runHandCase(c, false), "") << c.what << " (" << text << ") on the interpreter";
		EXPECT_EQ(runHandCase(c, true), "") << c.what << " (" << text << ") in generated code";
	}
}

// In sixteen-bit arithmetic the core's handler runs EXTRACT, EXTRACTU and
// INSERT for generated code: the registers the block holds changed (the
// control word, the source, the destination's other half, the flags) are in
// the register file before the call, and what the call changed is read from
// there after it, by the instructions of the same block.
TEST(DspCompiler, SixteenBitBitFieldCallsSeeAndLeaveTheBlocksRegisters)
{
	QuietLog quiet;
	const auto w = [](const std::string& line) { return assembleLines({line})[0].first; };
	struct Case
	{
		const char* what;
		std::vector<uint32_t> words;
	};
	const Case cases[] = {
		{"extract x0,a,b after x0 and a changed, b read after",
		 {0x44F400, 0x080400, w("add y0,a"), 0x0C1A09 /* extract x0,a,b */, w("add b,a"), w("move b,x1")}},
		{"extractu x1,b,a after x1 and b changed, a and the flags read after",
		 {0x45F400, 0x0C0200, w("asl b"), 0x0C1A9C /* extractu x1,b,a */, w("move a,y1"), w("tfr a,b")}},
		{"insert y0,x1,b after y0 and b changed",
		 {0x46F400, 0x040800, w("move #$5a,b1"), w("add x1,b"), 0x0C1B6B /* insert y0,x1,b */, w("add b,a"), w("move b,x0")}},
		{"extract #co,b,a between changes of a",
		 {w("add x0,a"), 0x0C1810 /* extract #co,b,a */, 0x060300, w("add y1,a"), w("move a,x0")}},
	};
	for (const Case& c : cases)
		for (const uint32_t seed : {1u, 2u, 3u})
		{
			Twins t;
			const uint32_t park = t.programThenPark(c.words);
			std::mt19937 rng(seed);
			DspRegs r = t.interpreted.dsp.regs();
			r.pc = 0x100;
			r.sr = (0x300 | (1u << SR_SA)) | (rng() & 0x0F);
			r.a = int64_t(uint64_t(rng()) << 40 | uint64_t(rng() & 0xFFFF) << 24) >> 8 << 8;
			r.b = int64_t(uint64_t(rng()) << 40 | uint64_t(rng() & 0xFFFF) << 24) >> 8 << 8;
			r.x = (uint64_t(rng() & 0xFFFF00) << 24) | (rng() & 0xFFFF00);
			r.y = (uint64_t(rng() & 0xFFFF00) << 24) | (rng() & 0xFFFF00);
			t.setRegs(r);
			const std::string what = std::string(c.what) + " seed " + std::to_string(seed);
			EXPECT_EQ(t.run(4, park), "") << what;
			EXPECT_EQ(t.compiled.dsp.regs().pc, park) << what;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << what;
			EXPECT_GE(t.compiler.stats().nativeInstructions, c.words.size() - 1) << what;
		}
}

TEST(DspCompiler, RandomProgramsInSixteenBitArithmeticMatchTheInterpreter)
{
	// Random programs (data ALU instructions with their parallel moves,
	// bit fields, register and memory moves, loops and calls) at the edges
	// of limiting and scaling, run with SR bit SA set: most of it generated
	// for the mode, each block's state as the interpreter leaves it.
	QuietLog quiet;
	uint64_t native = 0, instructions = 0, finished = 0;
	for (uint32_t seed = 1; seed <= seeds(200); ++seed)
	{
		Twins t;
		ProgramMaker maker(12000 + seed);
		const uint32_t end = maker.make(t, 0x100, 80, seed % 4 != 0, seed % 5 == 0);
		DspRegs r = maker.registers(t.interpreted.dsp.regs());
		r.pc = 0x100;
		t.setRegs(r);
		maker.edges(t);
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->dsp.regs().sr |= 1u << SR_SA;
		const std::string d = t.run(4000, end);
		ASSERT_EQ(d, "") << "seed " << 12000 + seed;
		EXPECT_EQ((t.compiled.dsp.regs().sr >> SR_SA) & 1, 1u) << "seed " << 12000 + seed;
		// (a loop counted by a register's sixteen-bit view may outlast the run)
		finished += t.compiled.dsp.regs().pc == end;
		native += t.compiler.stats().nativeInstructions;
		instructions += t.compiler.stats().instructionsCompiled;
	}
	EXPECT_GT(finished * 4, seeds(200) * 3);
	EXPECT_GT(native * 2, instructions);
}

TEST(DspCompiler, ModesSwitchedInsideLoopsMatchTheInterpreter)
{
	// A hardware loop whose body switches a mode bit of SR, by a MOVEC to
	// SR at its end (every pass), by ANDI or ORI on MR at its end (once:
	// the scaling and address mode bits), both of which end the block, or
	// by a bit change of SR in its middle (run by the interpreter, the
	// block left after it), among data ALU instructions, NORM and moves:
	// the blocks written for one mode run in the other only after they
	// were written again.
	struct Mode
	{
		const char* name;
		uint32_t bit;
	};
	const Mode modes[] = {
		{"sixteen-bit arithmetic", SR_SA}, {"scaling down", SR_S0}, {"scaling up", SR_S1},
		{"two's-complement rounding", SR_RM}, {"saturation", SR_SM}, {"sixteen-bit addresses", SR_SC},
	};
	QuietLog quiet;
	const uint32_t toSr = firstWordOf("movec x0,sr");
	ASSERT_NE(toSr, 0xFFFFFFFFu);
	uint32_t salt = 0;
	for (const Mode& mode : modes)
	{
		const uint32_t bchg = encode("0000101111DDDDDD010bbbbb", {{'D', 0x39}, {'b', mode.bit}});
		const bool inMr = mode.bit >= 8 && mode.bit < 16;
		uint64_t native = 0, instructions = 0;
		for (uint32_t seed = 1; seed <= seeds(90); ++seed)
		{
			Twins t;
			ProgramMaker maker(13000 + salt + seed);
			// 0: MOVEC at the end; 1: the bit changed in the middle; 2: ANDI
			// or ORI on MR at the end (MOVEC for the bits outside MR)
			const uint32_t how = seed % 3;
			const bool set = (seed / 3) & 1;
			const bool atEnd = how != 1;
			std::vector<uint32_t> body;
			const uint32_t n = 3 + maker.rnd(6), at = maker.rnd(n);
			for (uint32_t i = 0; i < n; ++i)
			{
				if (!atEnd && i == at)
					body.push_back(bchg);
				const auto w = maker.parallelInstruction();
				body.insert(body.end(), w.begin(), w.end());
				// NORM now and then: it reads E and U, and its register
				// wraps at sixteen bits in the sixteen-bit address mode
				if (maker.rnd(3) == 0)
					body.push_back(encode("0000000111011RRR0001d101", {{'R', maker.rnd(8)}, {'d', maker.rnd(2)}}));
			}
			if (how == 2 && inMr)
			{
				const uint32_t imm = set ? 0xFF & ~(1u << (mode.bit - 8)) : 1u << (mode.bit - 8);
				body.push_back((imm << 8) | (set ? 0xB8 : 0xF8));	// andi / ori #imm,mr
			}
			else if (atEnd)
				body.push_back(toSr);
			std::vector<uint32_t> words = {0x060880, 0};	// do #8
			words.insert(words.end(), body.begin(), body.end());
			words[1] = 0x100 + uint32_t(words.size()) - 1;
			const uint32_t park = t.programThenPark(words);
			DspRegs r = maker.registers(t.interpreted.dsp.regs());
			r.pc = 0x100;
			t.setRegs(r);
			maker.edges(t);
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				DspRegs& regs = m->dsp.regs();
				// one scaling mode at a time
				regs.sr &= ~((1u << SR_S0) | (1u << SR_S1));
				if (set)
					regs.sr |= 1u << mode.bit;
				else
					regs.sr &= ~(1u << mode.bit);
				// the MOVEC's word: SR as it is with the bit changed, LF set
				regs.x = (regs.x & ~0xFFFFFFull) | ((regs.sr ^ (1u << mode.bit)) | (1u << SR_LF));
			}
			const std::string d = t.run(400, park);
			ASSERT_EQ(d, "") << mode.name << ", seed " << 13000 + salt + seed;
			EXPECT_EQ(t.compiled.dsp.regs().pc, park) << mode.name << ", seed " << 13000 + salt + seed;
			native += t.compiler.stats().nativeInstructions;
			instructions += t.compiler.stats().instructionsCompiled;
		}
		EXPECT_GT(native * 2, instructions) << mode.name;
		salt += 1000;
	}
}

TEST(DspCompiler, MultipleWrapAroundAddressingIsGeneratedAndMatchesTheInterpreter)
{
	// Every update form through registers in multiple-wrap-around mode (the
	// bits of M's low fourteen bits step round, those above stay), with
	// masks of a power of two and others, from addresses at and around the
	// ends of their buffers, with offsets inside and beyond a buffer and
	// negative ones
	QuietLog quiet;
	const std::vector<std::string> lines = {
		"move x:(r0)+,x0", "move x:(r1)-,x0", "move x:(r2)+n2,x0", "move x:(r3)-n3,x0", "move x:-(r0),x1",
		"move x:(r1+n1),x0", "lua (r2)+n2,r5", "lua (r3)-,n6", "move x0,y:(r0)+", "mac x0,y0,a x:(r1)+n1,x0 y:(r5)-,y0",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	const auto tail = assembleLines({"move x0,x:(r7)"});
	ASSERT_EQ(tail.size(), 1u);
	// a LUA with a short displacement, (Rn+aa)
	const uint32_t luaDisp = encode("0000010000aaaRRRaaaadddd", {{'a', 0x7E}, {'R', 1}, {'d', 5}});	// lua (r1-2),r5
	for (const uint32_t m : {0x800Fu, 0x8005u, 0x8001u, 0x80FFu, 0xBFFFu, 0x8C3Fu})
		for (const uint32_t at : {0u, 1u, 4u, 5u, 6u, 0xFu, 0x10u, 0x3Fu, 0xFFu})
			for (const uint32_t nval : {1u, 5u, 0x13u, 0xFFFFFEu, 0x100u})
				for (size_t i = 0; i <= lines.size(); ++i)
				{
					Twins t;
					const uint32_t w = i < lines.size() ? words[i].first : luaDisp;
					t.program(0x100, {w, w, tail[0].first, 0x0C0103});
					DspRegs r = t.compiled.dsp.regs();
					r.pc = 0x100;
					for (uint32_t n = 0; n < 7; ++n)
					{
						r.r[n] = 0x1000 + at + 0x20 * n;
						r.n[n] = nval;
					}
					r.r[7] = 0x3000;
					r.x = 0x123456654321ull;
					t.setRegs(r);
					for (const uint32_t n : {0u, 1u, 2u, 3u, 5u})
					{
						t.interpreted.dsp.set_m(n, m);
						t.compiled.dsp.set_m(n, m);
					}
					const char* what = i < lines.size() ? lines[i].c_str() : "lua (r1-2),r5";
					ASSERT_EQ(t.run(2, 0x103), "") << what << " m " << std::hex << m << " at " << at << " n " << nval;
					ASSERT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << what;
					ASSERT_EQ(t.compiler.stats().interpretedInstructions, 0u) << what;
				}
}

// PUNLOCK leaves the address register of its effective address as the
// interpreter does, in every mode (those that would update it included),
// and compiles to nothing: reported once when its block is compiled, never
// when it runs.
TEST(DspCompiler, PunlockLeavesItsAddressRegisterAsTheInterpreterDoesAndCompilesToNothing)
{
	for (const uint32_t mmm : {0u, 1u, 2u, 3u, 4u, 5u, 7u})
	{
		Twins t;
		const uint32_t word = encode("0000101011MMMRRR10000001", {{'M', mmm}});
		t.program(0x100, {word, 0x000000, 0x000000});
		DspRegs r = t.interpreted.dsp.regs();
		r.r[0] = 0x40;
		r.n[0] = 3;
		t.setRegs(r);
		testing::internal::CaptureStderr();
		t.compiler.run(1);
		const std::string compiledErr = testing::internal::GetCapturedStderr();
		testing::internal::CaptureStderr();
		const std::string d = t.run(2);
		(void)testing::internal::GetCapturedStderr();
		EXPECT_EQ(d, "") << "mode " << mmm;
		EXPECT_EQ(t.compiled.dsp.regs().r[0], 0x40u) << "mode " << mmm;
		EXPECT_EQ(t.compiled.dsp.regs().r[0], t.interpreted.dsp.regs().r[0]) << "mode " << mmm;
		char expected[64];
		std::snprintf(expected, sizeof expected, "*** JIT errNotImplemented: opcode=$%06X\n", unsigned(word));
		EXPECT_EQ(compiledErr, expected) << "mode " << mmm;
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << "mode " << mmm;
	}
}

// An AsmJit error met while a block is written is logged in one line that
// names the block: its first address, the P words it covers (a two-word
// instruction and a REP with the one it repeats counted whole) and its
// instructions.
TEST(DspCompiler, AnAssemblerErrorInABlockIsLoggedWithTheBlocksAddressSizeAndInstructions)
{
	const auto words = assembleLines({"rep #3", "asl a", "move #$123456,x0", "jmp $140"});
	ASSERT_EQ(words.size(), 4u);
	Machine m(0x10000);
	uint32_t at = 0x1234;
	Opcodes opcodes;
	for (const auto& [w, ext] : words)
	{
		m.mem.set(MemArea_P, at, w);
		m.mem.set(MemArea_P, at + 1, ext);
		at += opcodes.getOpcodeLength(w);
	}
	m.dsp.clearOpcodeCache();
	const jit::BlockScan scan = jit::scanBlock(m.dsp, 0x1234, 0x10000, 64, jit::AddressSupport{});
	ASSERT_EQ(scan.end, 0x123Au);
	std::vector<std::string> lines;
	setLogFunction([&](const std::string& l) { lines.push_back(l); });
	jit::logBlockError(m.dsp, scan, 0x1234, asmjit::kErrorInvalidLabel, "Invalid label");
	setLogFunction({});
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0], "handleError@14: Error: " + std::to_string(asmjit::kErrorInvalidLabel) +
						   " - Invalid label, block at PC 001234, P mem size 6, disasm = rep     #<$3; asl     a; move    #>$123456,x0; jmp     func_000140");
	EXPECT_TRUE(generationFailure(lines[0]));
}

TEST(DspCompiler, InstructionsWithoutATranslationAndUndefinedWordsCompileToNothingAndAreReportedOnce)
{
	// PFLUSH, PLOCKR, PUNLOCK, PUNLOCKR and VSL are generated as nothing
	// (the extension words of the two-word forms counted) and reported on
	// the standard error stream when their block is compiled; a word that
	// matches no instruction is reported in the log and the block goes on
	Opcodes opcodes;
	// the first word of the non-parallel range that matches no instruction
	uint32_t undefined = 0x000006;
	Instruction ua = InvalidInstruction, ub = InvalidInstruction;
	while (ua != Illegal && ++undefined < 0x100000)
		opcodes.getInstructionTypes(undefined, ua, ub);
	ASSERT_EQ(ua, Illegal);
	ASSERT_EQ(opcodes.getOpcodeLength(undefined), 1u);
	const uint32_t punlock = encode("0000101011MMMRRR10000001", {{'M', 4}});
	const uint32_t vsl = encode("0000101S11MMMRRR110i0000", {{'M', 4}, {'S', 1}});
	const auto moves = assembleLines({"move #$12,x0", "move #$34,x1"});
	ASSERT_EQ(moves.size(), 2u);
	Twins t;
	t.program(0x100, {0x000003, moves[0].first, 0x00000F, 0x000010, punlock, 0x00000E, 0x000020, vsl, undefined,
					  moves[1].first, 0x0C010A});
	std::vector<std::string> logged;
	std::string err;
	// twice from the start: the second time the blocks exist and nothing
	// is reported again; the interpreter after each run to the same count
	for (int run = 0; run < 2; ++run)
	{
		setLogFunction([&](const std::string& line) { logged.push_back(line); });
		testing::internal::CaptureStderr();
		t.compiled.dsp.regs().pc = 0x100;
		for (int i = 0; i < 32 && t.compiled.dsp.regs().pc != 0x10A; ++i)
			t.compiler.run(1);
		err += testing::internal::GetCapturedStderr();
		setLogFunction([](const std::string&) {});
		testing::internal::CaptureStderr();
		t.interpreted.dsp.regs().pc = 0x100;
		while (t.interpreted.dsp.regs().instructions < t.compiled.dsp.regs().instructions)
			t.interpreted.dsp.exec();
		(void)testing::internal::GetCapturedStderr();
	}
	setLogFunction({});
	EXPECT_EQ(err,
			  "*** JIT errNotImplemented: opcode=$000003\n*** JIT errNotImplemented: opcode=$00000F\n"
			  "*** JIT errNotImplemented: opcode=$0AE081\n*** JIT errNotImplemented: opcode=$00000E\n"
			  "*** JIT errNotImplemented: opcode=$0BE0C0\n");
	EXPECT_EQ(std::count(logged.begin(), logged.end(), "op_Illegal@687: Undefined opcode " + hex6(undefined) + " at 000108 runs as ILLEGAL"), 1)
		<< (logged.empty() ? "" : logged.front());
	EXPECT_EQ(t.compiled.dsp.regs().pc, 0x10Au);
	EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled);
	EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u);
	// the same registers, memories and counts as the interpreter's
	EXPECT_EQ(differences(t.interpreted, t.compiled), "");
	EXPECT_EQ(t.compiled.dsp.regs().x, 0x340000120000ull);
}

// The generator of one instruction decodes words of every row of the opcode
// table to the type the core decodes them to (a parallel pair as one), counts
// its words as the core does, and calls the generator of that type: the core
// entry point of the instructions left to the core (with PLOCK's address
// fields and the condition of DEBUGcc and TRAPcc), no code for those without a
// translation and for words matching no instruction, a plan for the rest.
TEST(DspCompiler, TheDispatcherDecodesEveryInstructionTypeAndCallsItsGenerator)
{
	struct Recorder final : jit::OpsWriter
	{
		enum Kind { None, Planned, Interpreted, Call, CallAt } kind = None;
		bool empty = false;
		CoreCall fn = nullptr;
		uint32_t arg = 0, mmm = 0, rrr = 0, ext = 0;
		int32_t cc = -2;
		bool writePlanned(jit::Plan& p) override
		{
			kind = Planned;
			empty = p.move == jit::Plan::NoMove && p.alu == jit::Plan::NoAlu && p.branch == jit::Plan::NoBranch &&
					p.loop == jit::Plan::NoLoop && p.bitOp == jit::Plan::NoBit && !p.ifCondition;
			return true;
		}
		void writeInterpreted() override { kind = Interpreted; }
		bool writeCoreCall(CoreCall f, uint32_t a, int32_t c) override
		{
			kind = Call;
			fn = f;
			arg = a;
			cc = c;
			return true;
		}
		bool writeCoreCallAt(CoreCall f, uint32_t m, uint32_t r, uint32_t e) override
		{
			kind = CallAt;
			fn = f;
			mmm = m;
			rrr = r;
			ext = e;
			return true;
		}
	};
	const Opcodes opcodes;
	std::mt19937 rng(11);
	testing::internal::CaptureStderr();
	uint32_t seen = 0;
	for (uint32_t row = 0; row < uint32_t(ResolveCache); ++row)
	{
		const OpcodeInfo& oi = Opcodes::getOpcodeInfoAt(row);
		for (int k = 0; k < 40; ++k)
		{
			const uint32_t word = oi.mask1 | (rng() & 0xFFFFFF & ~(oi.mask0 | oi.mask1));
			const uint32_t ext = rng() & 0xFFFFFF;
			Instruction a, b;
			opcodes.getInstructionTypes(word, a, b);
			Recorder w;
			JitOps ops(opcodes, w, nullptr, 0, 0);
			ops.emit(0x123, word, ext);
			const std::string what = std::string(oi.syntax) + " " + hex6(word);
			EXPECT_EQ(ops.opSize(), std::max(1u, opcodes.getOpcodeLength(word))) << what;
			EXPECT_EQ(ops.pcCurrentOp(), 0x123u) << what;
			EXPECT_EQ(ops.opWordB(), ext) << what;
			// the type as the core's decoder has it
			Instruction expected = a;
			if (b == Ifcc || b == Ifcc_U)
				expected = b;
			else if (b != InvalidInstruction && b != Move_Nop)
				expected = Parallel;
			else if (word == 0 || (b == InvalidInstruction && (a == Ifcc || a == Ifcc_U || a == Move_Nop)))
				expected = Nop;
			EXPECT_EQ(ops.instruction(), expected) << what;
			if (a != Instruction(row) || b != InvalidInstruction)
				continue;
			++seen;
			auto expectCall = [&](CoreCall fn, int32_t cc) {
				EXPECT_EQ(w.kind, Recorder::Call) << what;
				EXPECT_EQ(w.fn, fn) << what;
				EXPECT_EQ(w.arg, word) << what;
				EXPECT_EQ(w.cc, cc) << what;
			};
			auto expectNothing = [&] {
				EXPECT_EQ(w.kind, Recorder::Planned) << what;
				EXPECT_TRUE(w.empty) << what;
			};
			switch (a)
			{
			case Debug: expectCall(&callDSPDebug, -1); break;
			case Debugcc: expectCall(&callDSPDebug, int32_t(word & 15)); break;
			case Trap: expectCall(&callNativeDebugBreak, -1); break;
			case Trapcc: expectCall(&callNativeDebugBreak, int32_t(word & 15)); break;
			case Reset: expectCall(&callDSPReset, -1); break;
			case Pflushun: expectCall(&callDSPPflushun, -1); break;
			case Pfree: expectCall(&callDSPPfree, -1); break;
			case Illegal:
				if (word == 0x000005)
					expectCall(&callNativeDebugBreak, -1);
				else
					expectNothing();
				break;
			case Plock:
				EXPECT_EQ(w.kind, Recorder::CallAt) << what;
				EXPECT_EQ(w.fn, &callDSPPlock) << what;
				EXPECT_EQ(w.mmm, (word >> 11) & 7) << what;
				EXPECT_EQ(w.rrr, (word >> 8) & 7) << what;
				EXPECT_EQ(w.ext, ext) << what;
				break;
			case Pflush: case Plockr: case Punlock: case Punlockr: case Vsl: expectNothing(); break;
			case Nop: expectNothing(); break;
			default:
				EXPECT_TRUE(w.kind == Recorder::Planned || w.kind == Recorder::Interpreted) << what;
				break;
			}
		}
	}
	// the diagnostics only where asked for
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	EXPECT_GT(seen, 200u);
	// what the instruction tells the block compiler it wrote: P memory, LC, LA
	const std::pair<const char*, uint32_t> results[] = {
		{"movem x0,p:(r0)+", JitOps::ResultWritePMem}, {"movem p:(r0)+,x0", 0}, {"movec x0,lc", JitOps::ResultWriteLC},
		{"movec #$12,la", JitOps::ResultWriteLA}, {"do #3,$110", JitOps::ResultWriteLC | JitOps::ResultWriteLA},
		{"add x0,a x1,x:(r0)+", 0}};
	for (const auto& [line, flags] : results)
	{
		const auto words = assembleLines({line});
		ASSERT_EQ(words.size(), 1u) << line;
		Recorder w;
		JitOps ops(opcodes, w, nullptr, 0, 0);
		ops.emit(0x100, words[0].first, words[0].second);
		EXPECT_EQ(ops.resultFlags(), flags) << line;
	}
	// the peripheral range of the block's mode: from $FF80 in sixteen-bit
	// compatibility, else from $FFFF80; the external bus's range beside it
	Recorder w;
	DspRegs mode{};
	JitOps plain(opcodes, w, &mode, 0x20000, 0x30000);
	EXPECT_EQ(plain.getPeriphStartAddr(), 0xFFFF80u);
	EXPECT_FALSE(plain.isPeriphAddress(0xFFFF7F));
	EXPECT_TRUE(plain.isPeriphAddress(0xFFFF80));
	EXPECT_FALSE(plain.isCppHandledAddress(0xFF80));
	EXPECT_TRUE(plain.isCppHandledAddress(0x20000));
	EXPECT_FALSE(plain.isCppHandledAddress(0x30000));
	mode.sr |= 1u << SR_SC;
	JitOps compat(opcodes, w, &mode, 0, 0);
	EXPECT_EQ(compat.getPeriphStartAddr(), 0xFF80u);
	EXPECT_TRUE(compat.isPeriphAddress(0xFF80));
	EXPECT_FALSE(compat.isPeriphAddress(0xFF7F));
}

// DEBUG, DEBUGcc, TRAP, TRAPcc, ILLEGAL, RESET, PFLUSHUN, PFREE and PLOCK
// are generated as calls into the core (the debug hook, the software reset,
// the instruction cache), with the registers, the instruction cache and the
// debug callbacks as the interpreter leaves them: what the debugger changes
// holds after DEBUG, a false condition calls nothing, PLOCK locks the sector of its effective address, the address
// register updated as its mode says.
TEST(DspCompiler, InstructionsRunByTheCoreAreGeneratedAsCallsIntoItAndMatchTheInterpreter)
{
	const char* plock = "0000101111MMMRRR10000001";
	struct Case
	{
		const char* name;
		std::vector<uint32_t> words;
		int debugCalls;
		uint32_t lockedTag;		// a sector locked for this tag afterwards (0: none looked for)
		uint32_t r0;			// R0 afterwards (0: as the interpreter's only)
	};
	const Case cases[] = {
		{"debug", {0x000200}, 1, 0, 0},
		{"debugcs, carry set", {0x000308}, 1, 0, 0},
		{"debugcc, carry set", {0x000300}, 0, 0, 0},
		{"debugge, N and V apart", {0x000301}, 0, 0, 0},
		{"debuglt, N and V apart", {0x000309}, 1, 0, 0},
		{"trap", {0x000006}, 0, 0, 0},
		{"trapcs", {0x000018}, 0, 0, 0},
		{"illegal", {0x000005}, 0, 0, 0},
		{"reset", {0x000084}, 0, 0, 0},
		{"pflushun", {0x000001}, 0, 0, 0},
		{"pfree", {0x000002}, 0, 0, 0},
		{"plock $2345", {encode(plock, {{'M', 6}, {'R', 0}}), 0x002345}, 0, 0x002300, 0x1234},
		{"plock (r0)+", {encode(plock, {{'M', 3}, {'R', 0}})}, 0, 0x001200, 0x1235},
		{"plock (r0)-", {encode(plock, {{'M', 2}, {'R', 0}})}, 0, 0x001200, 0x1233},
		{"plock (r0)+n0", {encode(plock, {{'M', 1}, {'R', 0}})}, 0, 0x001200, 0x1534},
		{"plock (r0)", {encode(plock, {{'M', 4}, {'R', 0}})}, 0, 0x001200, 0x1234},
		{"plock (r0+n0)", {encode(plock, {{'M', 5}, {'R', 0}})}, 0, 0x001500, 0x1234},
		{"plock -(r0)", {encode(plock, {{'M', 7}, {'R', 0}})}, 0, 0x001200, 0x1233},
		{"plock (r1)+ modulo 8", {encode(plock, {{'M', 3}, {'R', 1}})}, 0, 0x000000, 0},
	};
	const auto moves = assembleLines({"move #$12,x0", "move #$34,x1"});
	ASSERT_EQ(moves.size(), 2u);
	setLogFunction([](const std::string&) {});
	for (const Case& c : cases)
	{
		Twins t;
		std::vector<uint32_t> program = {moves[0].first};
		program.insert(program.end(), c.words.begin(), c.words.end());
		program.push_back(moves[1].first);
		const uint32_t park = 0x100 + uint32_t(program.size());
		program.push_back(0x0C0000 | park);
		for (uint32_t i = 0; i < program.size(); ++i)
			t.setP(0x100 + i, program[i]);
		DspRegs r = t.interpreted.dsp.regs();
		r.pc = 0x100;
		r.sr = (r.sr & ~0xFFu) | (1u << SR_C) | (1u << SR_N);
		r.r[0] = 0x1234;
		r.n[0] = 0x300;
		r.r[1] = 0x0047;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->dsp.set_m(1, 7);
		// (the debug callback changes X0: the code after DEBUG sees the change)
		int debugInterpreted = 0, debugCompiled = 0;
		auto debugged = [](Machine& m, int& count) {
			return [&m, &count] {
				++count;
				m.dsp.regs().x = (m.dsp.regs().x & ~0xFFFFFFull) | 0x56;
			};
		};
		t.interpreted.dsp.setDebugCallback(debugged(t.interpreted, debugInterpreted));
		t.compiled.dsp.setDebugCallback(debugged(t.compiled, debugCompiled));
		EXPECT_EQ(t.run(8, park), "") << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().x, c.debugCalls ? 0x340000000056ull : 0x340000120000ull) << c.name;
		EXPECT_EQ(debugCompiled, c.debugCalls) << c.name;
		EXPECT_EQ(debugInterpreted, c.debugCalls) << c.name;
		const InstructionCache& ci = t.interpreted.dsp.getInstructionCache();
		const InstructionCache& cc = t.compiled.dsp.getInstructionCache();
		bool locked = false;
		for (uint32_t s = 0; s < InstructionCache::SectorCount; ++s)
		{
			EXPECT_EQ(cc.tag(s), ci.tag(s)) << c.name << ", sector " << s;
			EXPECT_EQ(cc.isLocked(s), ci.isLocked(s)) << c.name << ", sector " << s;
			locked |= cc.isLocked(s) && cc.tag(s) == c.lockedTag;
		}
		EXPECT_EQ(cc.lruList(), ci.lruList()) << c.name;
		if (c.lockedTag)
		{
			EXPECT_TRUE(locked) << c.name;
		}
		if (c.r0)
		{
			EXPECT_EQ(t.compiled.dsp.regs().r[0], c.r0) << c.name;
		}
		// every one of them in generated code
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.name;
	}
	setLogFunction({});
}

TEST(DspCompiler, JumpsAndCallsThroughAnAddressRegisterAreGeneratedAndMatchTheInterpreter)
{
	// JMP (Rn), JSR (Rn), Jcc (Rn) and JScc (Rn) on every condition, after
	// an instruction that sets the flags; wherever they land, a jump to itself
	std::mt19937 rng(331);
	auto rnd = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
	for (uint32_t n = 0; n < 8; ++n)
		for (uint32_t cc = 0; cc < 34; ++cc)
		{
			Twins t;
			const uint32_t ea = (4u << 3 | n) << 8;
			const uint32_t jump = cc == 32 ? 0x0AC080 | ea	// jmp (rn)
								: cc == 33 ? 0x0BC080 | ea	// jsr (rn)
								: cc < 16  ? 0x0AC0A0 | ea | cc			// jcc (rn)
										   : 0x0BC0A0 | ea | (cc - 16);	// jscc (rn)
			t.program(0x200, {0x200013 | (rnd(2) << 3), 0x200044, jump});	// clr a or b, sub x0,a, the jump
			for (uint32_t a = 0x100; a < 0x300; ++a)
				if (a < 0x200 || a > 0x202)
					t.setP(a, 0x0C0000 | a);
			for (uint32_t k = 0; k < seeds(16); ++k)
			{
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x200;
				r.r[n] = 0x100 + rnd(0x200);
				r.x = (uint64_t(rnd(0x1000000)) << 24) | (k & 2 ? rnd(0x1000000) : 0);
				r.sr = 0x300 | rnd(0x100);
				t.setRegs(r);
				const std::string d = t.run(2);
				ASSERT_EQ(d, "") << "r" << n << " form " << cc << " r " << std::hex << r.r[n];
			}
			const JitBlockRuntimeData* b = t.compiler.blockAt(0x200);
			ASSERT_NE(b, nullptr);
			EXPECT_EQ(b->nativeInstructions, b->instructions) << "r" << n << " form " << cc << " not generated";
		}
}

TEST(DspCompiler, JumpsAndCallsThroughUpdatedAddressRegistersAreGeneratedAndMatchTheInterpreter)
{
	// JMP, JSR, Jcc and JScc through (Rn)-Nn, (Rn)+Nn, (Rn)-, (Rn)+,
	// (Rn+Nn) and -(Rn), after an instruction that sets the flags, with
	// Rn linear, in modulo buffers (of a power of two and not), counting
	// with reverse carry or wrapping round a power of two: from each end
	// of the buffer and inside it, by offsets inside and beyond it and
	// negative ones. Wherever they land, a jump to itself; none of it (nor
	// the code there) handed to the interpreter.
	struct Modifier
	{
		uint32_t m;
		std::vector<uint32_t> rs, ns;
		const char* what;
	};
	const std::vector<Modifier> modifiers = {
		{0xFFFFFF, {0x101, 0x400, 0x6FF}, {0, 1, 0x20, 0xFFFFE0, 0xFFFFFF, 0x100}, "linear"},
		{0x00000F, {0x180, 0x18F, 0x185}, {1, 0xFFFFFF, 5, 0xFFFFFB, 16, 15}, "modulo 16"},
		{0x00000C, {0x1A0, 0x1AC, 0x1A6}, {1, 0xFFFFFF, 13, 7, 0xFFFFF9, 12, 0xFFFFF3}, "modulo 13"},
		{0x000027, {0x240, 0x267, 0x255}, {1, 0xFFFFFF, 40, 0x27, 0xFFFFD9, 3}, "modulo 40"},
		{0x000000, {0x300, 0x3FF, 0x355}, {0, 1, 8, 0x40, 0x80, 0xC4}, "reverse carry"},
		{0x00800F, {0x300, 0x30F, 0x3A7}, {1, 0xFFFFFF, 0x10, 0x11, 0xFFFFEF}, "multiple wrap 16"},
		{0x0080FF, {0x400, 0x4FF, 0x480}, {1, 0xFFFFFF, 0x100, 0x1FF, 0xFFFF01}, "multiple wrap 256"},
	};
	static constexpr uint32_t modes[] = {0, 1, 2, 3, 5, 7};
	static constexpr uint32_t program = 0x900;
	uint32_t form = 0;
	for (const Modifier& mod : modifiers)
		for (const uint32_t mmm : modes)
			for (uint32_t kind = 0; kind < 4; ++kind, ++form)
			{
				const uint32_t n = form % 8, cc = form % 16;
				const uint32_t ea = (mmm << 3 | n) << 8;
				static constexpr const char* kinds[] = {"jmp", "jsr", "jcc", "jscc"};
				const uint32_t jump = kind == 0 ? 0x0AC080 | ea : kind == 1 ? 0x0BC080 | ea : kind == 2 ? 0x0AC0A0 | ea | cc : 0x0BC0A0 | ea | cc;
				const std::string name = std::string(mod.what) + " " + kinds[kind] + " cc " + std::to_string(cc) + " mode " +
										 std::to_string(mmm) + " r" + std::to_string(n);
				Twins t;
				t.program(program, {0x200013 | ((form & 1) << 3), 0x200044, jump});	// clr a or b, sub x0,a, the jump
				for (uint32_t a = 0x100; a < program; ++a)
					t.setP(a, 0x0C0000 | a);
				t.setP(program + 3, 0x0C0000 | (program + 3));
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->dsp.set_m(n, mod.m);
				uint32_t k = 0;
				for (const uint32_t rn : mod.rs)
					for (const uint32_t nn : mod.ns)
					{
						DspRegs r = t.compiled.dsp.regs();
						r.pc = program;
						r.r[n] = rn;
						r.n[n] = nn;
						// X0 0 or not: C clear or set after the subtraction
						r.x = (uint64_t(0x123456 + k) << 24) | (k & 1 ? 0x000100u * (k + 1) : 0);
						r.sr = 0x300 | ((k * 0x25) & 0xFF);
						r.sp = k % 15;
						r.sc = r.sp;
						t.setRegs(r);
						++k;
						const std::string d = t.run(2);
						ASSERT_EQ(d, "") << name << " r " << std::hex << rn << " n " << nn;
						// it went where a jump to itself waits
						const uint32_t pc = t.compiled.dsp.regs().pc;
						ASSERT_TRUE((pc >= 0x100 && pc < program) || pc == program + 3) << name << " r " << std::hex << rn << " n " << nn << " pc " << pc;
					}
				const JitBlockRuntimeData* b = t.compiler.blockAt(program);
				ASSERT_NE(b, nullptr) << name;
				EXPECT_EQ(b->nativeInstructions, b->instructions) << name << " not generated";
				EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << name;
				EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << name << " handed to the interpreter";
			}
}

TEST(DspCompiler, RoundingInTheTwosComplementModeIsGeneratedAndMatchesTheInterpreter)
{
	// RND on A and B, alone and with parallel moves, in the convergent and
	// the two's complement rounding modes, from accumulators just below,
	// at and just above one half of the kept LSB (of either sign, with
	// even and odd LSBs, and where rounding carries into the extension);
	// alone, in a block with a rounding multiply and after one: every run
	// generated, none handed over.
	const std::vector<std::string> lines = {
		"rnd a", "rnd b", "rnd a x:(r0)+,x0", "rnd b y:(r4)-,y1", "rnd a b,x:(r0)+n0", "rnd b x0,y:(r4)",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	const auto macr = assembleLines({"macr x0,y0,b", "mpyr x1,y1,a"});
	ASSERT_EQ(macr.size(), 2u) << "a56 failed";
	static constexpr uint64_t a2a1[] = {0x00000002, 0x00000003, 0x007FFFFF, 0x00FFFFFF, 0xFFFFFFFE, 0xFFFFFFFF,
										0xFF800000, 0x7FFFFFFF, 0x80000000, 0x00000000};
	static constexpr uint64_t a0s[] = {0x800000, 0x7FFFFF, 0x800001, 0x000000, 0xFFFFFF};
	auto run = [&](const std::vector<uint32_t>& program, const std::string& name) {
		for (const bool rm : {false, true})
		{
			Twins t;
			std::vector<uint32_t> words = program;
			const uint32_t stop = 0x100 + uint32_t(words.size());
			words.push_back(0x0C0000 | stop);
			for (uint32_t i = 0; i < words.size(); ++i)
				t.setP(0x100 + i, words[i]);
			uint32_t k = 0;
			for (const uint64_t hi : a2a1)
				for (const uint64_t lo : a0s)
				{
					DspRegs r = t.compiled.dsp.regs();
					r.pc = 0x100;
					r.a = int64_t((hi << 32) | (lo << 8));
					r.b = int64_t((a2a1[(k * 3) % std::size(a2a1)] << 32) | (a0s[(k + 2) % std::size(a0s)] << 8));
					r.x = 0x400000C00000ull + k;
					r.y = 0x200000E00000ull + (k << 4);
					r.sr = 0x300 | ((k * 0x3B) & 0xFF) | (rm ? 1u << SR_RM : 0);
					r.r[0] = 0x10 + k;
					r.r[4] = 0x80 + k;
					r.n[0] = 3;
					t.setRegs(r);
					++k;
					const std::string d = t.run(3, stop);
					ASSERT_EQ(d, "") << name << (rm ? " two's complement" : " convergent") << " a " << std::hex << r.a << " b " << r.b;
				}
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << name;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << name << (rm ? " two's complement" : " convergent") << " handed over";
		}
	};
	for (size_t i = 0; i < lines.size(); ++i)
	{
		run({words[i].first}, lines[i]);
		run({words[i].first, words[(i + 1) % lines.size()].first}, lines[i] + ", " + lines[(i + 1) % lines.size()]);
		run({words[i].first, macr[i & 1].first}, lines[i] + " and a rounding multiply");
		run({macr[i & 1].first, words[i].first}, "a rounding multiply and " + lines[i]);
	}
}

TEST(DspCompiler, RoundingMultipliesInBothRoundingModesAreGeneratedAndMatchTheInterpreter)
{
	// MPYR, MACR, their shifted-constant and immediate forms and with a
	// parallel move, in the convergent and the two's complement rounding
	// modes: products and sums that land exactly on one half of the kept
	// LSB (even and odd), just off it, of either sign and carrying into the
	// extension. Generated for the mode the block is written in, none
	// handed over.
	std::vector<std::string> lines = {
		"mpyr x0,y0,a", "macr x0,y0,a", "mpyr -x0,y0,b", "macr -y1,x1,b", "macr x0,y0,a x:(r0)+,x1", "mpyr x0,y0,b a,y:(r4)-",
	};
	auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	// (forms the assembler does not take)
	const std::pair<const char*, std::pair<uint32_t, uint32_t>> encoded[] = {
		{"mpyr x0,#1,a", {encode("00000001000sssss11QQdk01", {{'s', 1}, {'Q', 1}}), 0xFFFFFFFFu}},
		{"macr -y0,#23,b", {encode("00000001000sssss11QQdk11", {{'s', 23}, {'Q', 2}, {'d', 1}, {'k', 1}}), 0xFFFFFFFFu}},
		{"mpyri #$400000,x0,a", {encode("0000000101ooooo111qqdk01", {{'q', 0}}), 0x400000}},
		{"macri -#$C00001,y0,b", {encode("0000000101ooooo111qqdk11", {{'q', 1}, {'d', 1}, {'k', 1}}), 0xC00001}},
	};
	for (const auto& [line, w] : encoded)
	{
		lines.push_back(line);
		words.push_back(w);
	}
	// X0, Y0 (X1 and Y1 from them), and the accumulators' A2:A1 and A0
	struct Operands
	{
		uint32_t x0, y0;
		uint64_t a2a1, a0;
	};
	static constexpr Operands operands[] = {
		{0x000001, 0x400000, 0x00000000, 0x000000},	// product $00:000000:800000, a tie on an even LSB
		{0x000003, 0x400000, 0x00000000, 0x000000},	// $00:000001:800000, a tie on an odd LSB
		{0xFFFFFF, 0x400000, 0x00000000, 0x000000},	// -$00:000000:800000, a negative tie
		{0x000001, 0x400000, 0x00123456, 0x000000},	// sums: on an even LSB
		{0x000001, 0x400000, 0x00123457, 0x000000},	// on an odd LSB
		{0x000001, 0x3FFFFF, 0x00000000, 0x000000},	// just below one half
		{0x000001, 0x400000, 0x00000000, 0x000001},	// just above
		{0x000000, 0x000000, 0x007FFFFF, 0x800000},	// a tie carrying into A2
		{0x000000, 0x123456, 0xFFFFFFFE, 0x800000},	// a negative tie, even
		{0x000000, 0x123456, 0xFFFFFFFF, 0x800000},	// odd
		{0x7FFFFF, 0x7FFFFF, 0x00000000, 0x800000},	// large products
		{0x800000, 0x800000, 0xFFFFFFFF, 0xFFFFFF},
		{0x800000, 0x7FFFFF, 0x00400000, 0x400000},
		{0x123456, 0x654321, 0xFFC00000, 0x000000},
	};
	for (size_t i = 0; i < lines.size(); ++i)
		for (const bool rm : {false, true})
		{
			Twins t;
			const bool two = words[i].second != 0xFFFFFFFFu && Opcodes().getOpcodeLength(words[i].first) == 2;
			const uint32_t stop = two ? 0x102 : 0x101;
			if (two)
				t.program(0x100, {words[i].first, words[i].second, 0x0C0000 | stop});
			else
				t.program(0x100, {words[i].first, 0x0C0000 | stop});
			uint32_t k = 0;
			for (const Operands& o : operands)
			{
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x100;
				r.x = (uint64_t(o.y0) << 24) | o.x0;
				r.y = (uint64_t(o.x0) << 24) | o.y0;
				r.a = int64_t((o.a2a1 << 32) | (o.a0 << 8));
				r.b = r.a;
				r.sr = 0x300 | ((k * 0x3B) & 0xBF) | (rm ? 1u << SR_RM : 0);
				r.r[0] = 0x10 + k;
				r.r[4] = 0x80 + k;
				t.setRegs(r);
				++k;
				const std::string d = t.run(3, stop);
				ASSERT_EQ(d, "") << lines[i] << (rm ? " two's complement" : " convergent") << " x0 " << std::hex << o.x0 << " y0 " << o.y0
								 << " a " << r.a;
			}
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << lines[i];
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << lines[i] << (rm ? " two's complement" : " convergent") << " handed over";
			EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u) << lines[i];
		}

	// Switched between the two rounding modes: each has blocks of its own,
	// written once and all generated, none dropped.
	Twins t;
	t.program(0x100, {words[1].first, words[1].first, 0x0C0102});
	const std::pair<bool, uint64_t> runs[] = {{true, 0}, {false, 0}, {false, 0}, {true, 0}, {false, 0}};
	for (const auto& [rm, handedOver] : runs)
	{
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.x = 0x000001;
		r.y = 0x400000;
		r.a = int64_t(0x0000000200000000ull);
		r.sr = 0x300 | (rm ? 1u << SR_RM : 0);
		t.setRegs(r);
		const uint64_t interpreted = t.compiler.stats().interpretedInstructions;
		ASSERT_EQ(t.run(4, 0x102), "") << (rm ? "two's complement" : "convergent");
		EXPECT_EQ(t.compiler.stats().interpretedInstructions - interpreted, handedOver) << (rm ? "two's complement" : "convergent");
		EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u);
	}
	EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u);
	EXPECT_EQ(t.compiler.chainCount(), 2u);
	EXPECT_EQ(t.compiler.stats().blocksCompiled, 2u);
}

TEST(DspCompiler, RegisterCodesZeroToThreeReadAsX0X1Y0Y1InGeneratedCode)
{
	// Codes 0-3 of the register fields read X0, X1, Y0 and Y1 as codes 4-7
	// do where the opcode table lets them stand (the DDDDDD fields): as the
	// source of displaced moves and of bit jumps, all generated; then as
	// the count of DO and DOR, from counts of 0 up. A write to them changes
	// nothing and stays with the interpreter.
	Opcodes opcodes;
	auto is = [&](uint32_t word, Instruction want) {
		Instruction a, b;
		opcodes.getInstructionTypes(word, a, b);
		return a == want || b == want;
	};
	std::vector<Form> forms;
	for (uint32_t c = 0; c < 4; ++c)
	{
		const std::string code = " code " + std::to_string(c);
		const std::vector<std::pair<std::vector<uint32_t>, Instruction>> words = {
			{{encode("0000101001110RRR1WDDDDDD", {{'D', c}}), 0x000010}, Movex_Rnxxxx},
			{{encode("0000101101110RRR1WDDDDDD", {{'D', c}}), 0xFFFFFE}, Movey_Rnxxxx},
			{{encode("0000101011DDDDDD000bbbbb", {{'D', c}, {'b', 3 + 6 * c}}), 0x000102}, Jclr_S},
			{{encode("0000101011DDDDDD001bbbbb", {{'D', c}, {'b', 23 - c}}), 0x000102}, Jset_S},
			{{encode("0000110011DDDDDD100bbbbb", {{'D', c}, {'b', c}}), 0x000002}, Brclr_S},
		};
		for (const auto& [w, inst] : words)
		{
			ASSERT_TRUE(is(w[0], inst)) << hexWord(w[0]) << code;
			forms.push_back({w, hexWord(w[0]) + code});
		}
	}
	checkForms(forms, seeds(24), 341);

	const uint32_t asl = encode("0010000000000000????????", {{'?', 0x32}});	// asl a
	for (uint32_t c = 0; c < 4; ++c)
		for (const bool relative : {false, true})
		{
			Twins t;
			const uint32_t stop = 0x104;
			if (relative)
				t.program(0x100, {encode("0000011011DDDDDD00010000", {{'D', c}}), 0x000003, asl, asl, 0x0C0000 | stop});
			else
				t.program(0x100, {encode("0000011011DDDDDD00000000", {{'D', c}}), 0x000103, asl, asl, 0x0C0000 | stop});
			ASSERT_TRUE(is(t.compiled.mem.get(MemArea_P, 0x100), relative ? Dor_S : Do_S));
			for (uint32_t k = 0; k < 8; ++k)
			{
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x100;
				r.x = (uint64_t((k + 5) % 8) << 24) | k;
				r.y = (uint64_t((k + 3) % 8) << 24) | ((k + 1) % 8);
				r.a = int64_t(0x0000123400000000ll + k);
				r.sr = 0x300;
				t.setRegs(r);
				const std::string d = t.run(40, stop);
				ASSERT_EQ(d, "") << (relative ? "dor" : "do") << " code " << c << " k " << k;
				ASSERT_EQ(t.compiled.dsp.regs().pc, stop);
			}
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << c;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << (relative ? "dor" : "do") << " code " << c << " handed over";
		}

	// writes: nothing changes, on the interpreter
	for (uint32_t c = 0; c < 4; ++c)
	{
		Twins t;
		const uint32_t load = encode("0000101001110RRR1WDDDDDD", {{'D', c}, {'W', 1}});
		ASSERT_TRUE(is(load, Movex_Rnxxxx)) << hexWord(load);
		t.program(0x100, {load, 0x000001, load, 0x0000002, 0x0C0104});
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.x = 0x111111222222ull;
		r.y = 0x333333444444ull;
		r.a = int64_t(0x0012345600000000ll);
		r.r[0] = 0x20;
		t.setRegs(r);
		ASSERT_EQ(t.run(4, 0x104), "") << c;
		EXPECT_EQ(t.compiled.dsp.regs().pc, 0x104u) << c;
		EXPECT_EQ(t.compiled.dsp.regs().x, 0x111111222222ull) << c;
		EXPECT_EQ(t.compiled.dsp.regs().y, 0x333333444444ull) << c;
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 2u) << c;
	}
}

TEST(DspCompiler, AccumulatorsReadByMovesInEveryScalingModeAreGeneratedAndMatchTheInterpreter)
{
	// A and B read by register, X, Y, XY, L, peripheral and control moves
	// and by a bit test, in each scaling mode (none, down, up, both bits),
	// from values that fit, that fit only once scaled and that do not, of
	// both signs, with the S bit's neighbours set and clear: generated for
	// the mode the block was written in, with the interpreter's shift, limit,
	// L and S. A block written in one mode run in another is dropped and
	// written again; data ALU operations that depend on the mode stay
	// with the interpreter while the DSP scales.
	const std::vector<std::string> lines = {
		"move a,x0", "move b,y1", "move a,b", "move b,x:(r0)+", "move a,y:(r4)-", "move a,x:(r0) b,y:(r4)",
		"move a,l:(r0)+", "move b,l:(r4)", "move ab,l:(r0)", "move ba,l:(r4)+", "move a,x:$10", "movec a,lc",
		"movep b,x:$ffffc5", "btst #23,a", "btst #0,b", "move a,r2", "tfr x0,b a,x1", "and x0,a b,y0",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	static constexpr uint64_t accs[] = {0, 0x007FFFFF00000000ull, 0x00FFFFFF00000000ull, 0x0100000000000000ull,
										0xFF00000000000000ull, 0xFF80000000000000ull, 0xFF7FFFFF00000000ull, 0x0040000000000000ull,
										0x003FFFFFFFFFFF00ull, 0x4000000000000000ull, 0xBFFFFFFFFFFFFF00ull, 0x7FFFFFFFFFFFFF00ull,
										0x8000000000000000ull, 0x0000000180000000ull, 0xFFC0000000000000ull, 0x0020000000000000ull};
	for (size_t i = 0; i < lines.size(); ++i)
		for (uint32_t scaling = 0; scaling < 4; ++scaling)
		{
			Twins t;
			const std::vector<uint32_t> program = {words[i].first, 0x0C0101};
			t.program(0x100, {program[0], program[1]});
			if (words[i].second != 0xFFFFFFFFu && Opcodes().getOpcodeLength(words[i].first) == 2)
				t.program(0x100, {words[i].first, words[i].second, 0x0C0102});
			const uint32_t stop = Opcodes().getOpcodeLength(words[i].first) == 2 ? 0x102 : 0x101;
			uint32_t k = 0;
			for (const uint64_t a : accs)
			{
				DspRegs r = t.compiled.dsp.regs();
				r.pc = 0x100;
				r.a = int64_t(a);
				r.b = int64_t(accs[(k * 5 + 3) % std::size(accs)]);
				r.x = 0x123456654321ull;
				r.y = 0x0F0F0FF0F0F0ull;
				r.sr = 0x300 | (scaling << SR_S0) | ((k & 3) << 6);	// L and S set or not
				r.r[0] = 0x20 + k;
				r.r[4] = 0x40 + k;
				r.omr = 0;
				t.setRegs(r);
				++k;
				const std::string d = t.run(2, stop);
				ASSERT_EQ(d, "") << lines[i] << " scaling " << scaling << " a " << std::hex << a << " b " << r.b;
			}
			EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << lines[i] << " scaling " << scaling;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << lines[i] << " scaling " << scaling << " handed over";
			EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u) << lines[i] << " scaling " << scaling;
		}

	// Scaling up, down, none and both ways: each scaling mode has blocks of
	// its own, all generated, none dropped; run again in a mode met before,
	// its blocks are reused.
	const auto add = assembleLines({"move a,x0", "add x0,b a,y0"});
	ASSERT_EQ(add.size(), 2u);
	Twins t;
	t.program(0x100, {add[0].first, add[1].first, 0x0C0102});
	const std::pair<uint32_t, uint64_t> runs[] = {{2, 0}, {1, 0}, {0, 0}, {3, 0}, {0, 0}};
	for (const auto& [scaling, handedOver] : runs)
	{
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.a = int64_t(0x0060000080000000ull);
		r.b = int64_t(0xFFF0000000000000ull);
		r.sr = 0x300 | (scaling << SR_S0);
		t.setRegs(r);
		const uint64_t interpreted = t.compiler.stats().interpretedInstructions;
		ASSERT_EQ(t.run(2, 0x102), "") << "scaling " << scaling;
		EXPECT_EQ(t.compiler.stats().interpretedInstructions - interpreted, handedOver) << "scaling " << scaling;
		EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u);
	}
	EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u);
	EXPECT_EQ(t.compiler.chainCount(), 4u);
	EXPECT_EQ(t.compiler.stats().blocksCompiled, 4u);
}

// Written while the DSP scales, a block of data ALU work that reads no
// accumulator by a move is generated for that mode: run without scaling,
// the mode without scaling has a block of its own, all generated. A DO whose
// count comes from an accumulator, limited by the mode, is the
// interpreter's in every mode.
TEST(DspCompiler, ModeChangesInsideOneBatchRunTheBlocksOfTheNewMode)
{
	// A loop changing a mode and reading A onto the bus under it, run as
	// one batch of blocks (no check between the compiler's runs in
	// between): each block after the change is the new mode's, as on the
	// interpreter, and the blocks of both modes stay.
	struct Case
	{
		const char* what;
		std::vector<std::string> on, off;
	};
	const Case cases[] = {
		{"scaling by ORI and ANDI on MR", {"ori #$04,mr"}, {"andi #$f3,mr"}},
		{"scaling up by MOVEC to SR", {"movec #$000800,sr"}, {"movec #$000000,sr"}},
		{"sixteen-bit arithmetic by MOVEC to SR", {"movec #$020000,sr"}, {"movec #$000000,sr"}},
		{"a modulo buffer by MOVEC to M0", {"movec x1,m0"}, {"movec y1,m0"}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		std::vector<std::string> lines = {"move a,x:(r0)+", "add x0,a"};
		lines.insert(lines.end(), c.on.begin(), c.on.end());
		lines.insert(lines.end(), {"move a,x:(r0)+", "add x0,a"});
		lines.insert(lines.end(), c.off.begin(), c.off.end());
		const auto words = assembleLines(lines);
		ASSERT_EQ(words.size(), lines.size());
		Twins t;
		std::vector<uint32_t> program;
		for (const auto& w : words)
			program.push_back(w.first);
		const uint32_t park = t.programThenPark(program);
		t.setP(park, 0x0C0100);	// jmp $100: round again
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.r[0] = 0x40;
		r.m[0] = 0xFFFFFF;
		r.x = 0x00000F000123ull;	// x1: M0 of a buffer of 16, x0 the step
		r.y = 0xFFFFFF000000ull;	// y1: M0 linear again
		r.a = accWords(0, 0x300000, 0);
		r.sr = 0x300;
		t.setRegs(r);
		t.batch(64);
		EXPECT_EQ(differences(t.interpreted, t.compiled), "");
		EXPECT_GT(t.compiled.dsp.regs().instructions, 64u) << "the loop went round";
		EXPECT_EQ(t.compiler.chainCount(), 2u);
	}
}

TEST(DspCompiler, ABlockWrittenWhileScalingIsWrittenAgainForAnotherMode)
{
	const auto alu = assembleLines({"mac x0,y0,a x:(r0)+,x1", "add x1,b"});
	ASSERT_EQ(alu.size(), 2u);
	{
		Twins t;
		t.program(0x100, {alu[0].first, alu[1].first, 0x0C0102});
		const std::pair<uint32_t, uint64_t> runs[] = {{1, 0}, {0, 0}, {0, 0}, {1, 0}};
		for (const auto& [scaling, handedOver] : runs)
		{
			DspRegs r = t.compiled.dsp.regs();
			r.pc = 0x100;
			r.r[0] = 0x10;
			r.x = 0x000000400000ull;	// x0
			r.y = 0x000000200000ull;	// y0
			r.a = int64_t(0x0000100000000000ull);
			r.b = int64_t(0x0000200000000000ull);
			r.sr = 0x300 | (scaling << SR_S0);
			t.setRegs(r);
			const uint64_t interpreted = t.compiler.stats().interpretedInstructions;
			ASSERT_EQ(t.run(4, 0x102), "") << "scaling " << scaling;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions - interpreted, handedOver) << "scaling " << scaling;
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x102u);
		}
		EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u);
		EXPECT_EQ(t.compiler.stats().blocksCompiled, 2u) << "written once for each mode";
	}
	const auto loop = assembleLines({"do a,$102", "nop"});
	ASSERT_EQ(loop.size(), 2u);
	for (const uint32_t scaling : {0u, 1u, 2u})
	{
		Twins t;
		t.program(0x100, {loop[0].first, 0x000102, 0x000000, 0x0C0103});
		for (const uint32_t run : {0u, scaling})
		{
			DspRegs r = t.compiled.dsp.regs();
			r.pc = 0x100;
			r.a = int64_t(0x0000001000000000ull);	// $00:000010:000000
			r.sr = 0x300 | (run << SR_S0);
			t.setRegs(r);
			ASSERT_EQ(t.run(40, 0x103), "") << "written unscaled, run with scaling " << run;
		}
	}
}

TEST(DspCompiler, LongMovesOfAccumulatorsAreScaledThenLimitedInEveryScalingMode)
{
	// A and B moved as 48 bits are shifted first (doubled scaling up,
	// halved down) and then limited to 48 bits by the sign of the shifted
	// value; doubling a value whose top two bits differ takes it beyond 48
	// bits, so it is limited by its own sign. A10 and B10 are moved as they
	// are; AB and BA limit each accumulator to 24 bits. Worked by hand:
	// values whose shifted value overflows, does not, is negative, or lies
	// exactly at a limit; X:$10 takes the high word, Y:$10 the low one.
	using R = const DspRegs&;
	using M = const Memory&;
	using O = std::ostream&;
	const auto move = firstWordOf;
	struct Long
	{
		const char* what;
		const char* line;
		uint32_t scaling;	// S1 and S0
		int64_t a, b;
		uint32_t hi, lo, l, s;
	};
	static constexpr uint32_t None = 0, Down = 1, Up = 2, Both = 3;
	const Long longs[] = {
		// scaling up
		{"up, top bits differ, positive", "move a,l:(r0)", Up, acc(0x40, 0, 0), 0, 0x7FFFFF, 0xFFFFFF, 1, 0},
		{"up, top bits differ, most negative", "move a,l:(r0)", Up, acc(0x80, 0, 0), 0, 0x800000, 0x000000, 1, 0},
		{"up, top bits differ, largest", "move a,l:(r0)", Up, acc(0x7F, 0xFFFFFF, 0xFFFFFF), 0, 0x7FFFFF, 0xFFFFFF, 1, 0},
		{"up, top bits differ, negative", "move a,l:(r0)", Up, acc(0xBF, 0xFFFFFF, 0xFFFFFF), 0, 0x800000, 0x000000, 1, 0},
		{"up, negative beyond 48 bits", "move a,l:(r0)", Up, acc(0xC0, 0, 0), 0, 0x800000, 0x000000, 1, 0},
		{"up, doubled just beyond the top", "move a,l:(r0)", Up, acc(0, 0x400000, 0), 0, 0x7FFFFF, 0xFFFFFF, 1, 0},
		{"up, doubled just below the top", "move a,l:(r0)", Up, acc(0, 0x3FFFFF, 0xFFFFFF), 0, 0x7FFFFF, 0xFFFFFE, 0, 0},
		{"up, doubled exactly the bottom", "move a,l:(r0)", Up, acc(0xFF, 0xC00000, 0), 0, 0x800000, 0x000000, 0, 0},
		{"up, doubled just below the bottom", "move a,l:(r0)", Up, acc(0xFF, 0xBFFFFF, 0xFFFFFF), 0, 0x800000, 0x000000, 1, 0},
		{"up, positive that fits", "move a,l:(r0)", Up, acc(0, 0x123456, 0x789ABC), 0, 0x2468AC, 0xF13578, 0, 1},
		{"up, negative that fits", "move a,l:(r0)", Up, acc(0xFF, 0xEDCBA9, 0x876543), 0, 0xDB9753, 0x0ECA86, 0, 1},
		{"up, B, top bits differ", "move b,l:(r0)", Up, 0, acc(0x40, 0x123456, 0), 0x7FFFFF, 0xFFFFFF, 1, 1},
		{"up, B, top bits differ, negative", "move b,l:(r0)", Up, 0, acc(0x9F, 0, 1), 0x800000, 0x000000, 1, 0},
		{"both bits scale up as S1 alone", "move a,l:(r0)", Both, acc(0x40, 0, 0), 0, 0x7FFFFF, 0xFFFFFF, 1, 0},
		{"up, A10 moved as it is", "move a10,l:(r0)", Up, acc(0x40, 0x654321, 0x123456), 0, 0x654321, 0x123456, 0, 0},
		{"up, B10 moved as it is", "move b10,l:(r0)", Up, 0, acc(0x80, 0x800000, 0x000001), 0x800000, 0x000001, 0, 0},
		{"up, AB each limited", "move ab,l:(r0)", Up, acc(0x40, 0, 0), acc(0xBF, 0xFFFFFF, 0xFFFFFF), 0x7FFFFF, 0x800000, 1, 0},
		{"up, BA each doubled", "move ba,l:(r0)", Up, acc(0, 0x123456, 0), acc(0xFF, 0xC00000, 0), 0x800000, 0x2468AC, 0, 1},
		// scaling down
		{"down, halved just beyond the top", "move a,l:(r0)", Down, acc(1, 0, 0), 0, 0x7FFFFF, 0xFFFFFF, 1, 0},
		{"down, halved at the top", "move a,l:(r0)", Down, acc(0, 0xFFFFFF, 0xFFFFFF), 0, 0x7FFFFF, 0xFFFFFF, 0, 0},
		{"down, halved beyond the bottom", "move a,l:(r0)", Down, acc(0xFE, 0xFFFFFF, 0xFFFFFF), 0, 0x800000, 0x000000, 1, 0},
		{"down, halved exactly the bottom", "move a,l:(r0)", Down, acc(0xFF, 0, 1), 0, 0x800000, 0x000000, 0, 0},
		{"down, the low bit shifted out", "move b,l:(r0)", Down, 0, acc(0, 0, 1), 0x000000, 0x000000, 0, 0},
		// no scaling
		{"none, at the top", "move a,l:(r0)", None, acc(0, 0x7FFFFF, 0xFFFFFF), 0, 0x7FFFFF, 0xFFFFFF, 0, 0},
		{"none, just beyond the top", "move a,l:(r0)", None, acc(0, 0x800000, 0), 0, 0x7FFFFF, 0xFFFFFF, 1, 0},
		{"none, top bits differ", "move a,l:(r0)", None, acc(0x40, 0, 0), 0, 0x7FFFFF, 0xFFFFFF, 1, 0},
	};
	for (const Long& l : longs)
	{
		const HandCase c{l.what, {move(l.line)},
						 [&l](DSP& d, Memory&) {
							 d.regs().sr = 0x300 | (l.scaling << SR_S0);
							 d.regs().a = l.a;
							 d.regs().b = l.b;
							 d.regs().r[0] = 0x10;
						 },
						 [&l](R r, M m, O o) {
							 want(o, "high", m.get(MemArea_X, 0x10), l.hi);
							 want(o, "low", m.get(MemArea_Y, 0x10), l.lo);
							 want(o, "L", ccr(r, SR_L), l.l);
							 want(o, "S", ccr(r, SR_S), l.s);
							 want(o, "a", r.a, l.a);
							 want(o, "b", r.b, l.b);
						 }};
		ASSERT_NE(c.words[0], 0xFFFFFFFFu) << l.line << ": a56 failed";
		EXPECT_EQ(runHandCase(c, false), "") << l.what << " (" << l.line << ") on the interpreter";
		EXPECT_EQ(runHandCase(c, true), "") << l.what << " (" << l.line << ") in generated code";
	}
}

TEST(DspCompiler, DataAluOperationsInEveryScalingModeAreGeneratedAndMatchTheInterpreter)
{
	// The data ALU operations whose extension and unnormalised flags (E from
	// bit 48 of the value up scaling down, from 46 up) or whose rounding
	// (at bit 25 down, 23 up) depend on the scaling mode, alone and followed
	// by another that takes their flags (NORM reads E and U) and repeated,
	// in each mode
	// (none, down, up, both bits), from accumulators just inside and
	// outside each mode's bounds: generated for the mode the block is
	// written in, in both rounding modes, none handed over, none dropped.
	std::vector<std::string> lines = {
		"add x0,a", "sub y,b", "add x,a a,x0", "cmp x0,a", "cmpm y0,b", "tst a", "asl a", "asr b", "abs a", "neg b",
		"rnd a", "rnd b", "addl b,a", "addr a,b", "subl b,a", "subr a,b", "adc y,a", "sbc x,b", "mpy x0,y0,a",
		"mpy -x0,y0,b x:(r0)+,x1", "mac x1,y1,a b,y:(r4)+", "mpyr x0,y0,a", "macr -x1,y0,b x:(r0)+,x0", "norm r3,a",
		"tfr a,b", "and x0,a", "clr b",
	};
	auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	// (forms the assembler does not take)
	const std::pair<const char*, std::pair<uint32_t, uint32_t>> encoded[] = {
		{"asl #3,a,b", {encode("0000110000011101SiiiiiiD", {{'i', 3}, {'D', 1}}), 0}},
		{"asr #5,b,a", {encode("0000110000011100SiiiiiiD", {{'S', 1}, {'i', 5}}), 0}},
		{"asl x0,b,a", {encode("0000110000011110010SsssD", {{'S', 1}, {'s', 4}}), 0}},
		{"normf x1,b", {encode("00001100000111100010sssD", {{'s', 6}, {'D', 1}}), 0}},
		{"extract x1,a,b", {encode("0000110000011010000sSSSD", {{'S', 6}, {'D', 1}}), 0}},
		{"insert x0,y1,a", {encode("00001100000110110qqqSSSD", {{'q', 4}, {'S', 7}}), 0}},
		{"inc a", {encode("00000000000000000000100d", {}), 0}},
		{"dec b", {encode("00000000000000000000101d", {{'d', 1}}), 0}},
		{"mpyr x0,#1,b", {encode("00000001000sssss11QQdk01", {{'s', 1}, {'Q', 1}, {'d', 1}}), 0}},
		{"macri #$C00001,y0,a", {encode("0000000101ooooo111qqdk11", {{'q', 1}}), 0xC00001}},
	};
	for (const auto& [line, w] : encoded)
	{
		lines.push_back(line);
		words.push_back(w);
	}
	static constexpr uint64_t accs[] = {0, 0x007FFFFF00000000ull, 0x0080000000000000ull, 0x00FFFFFF00000000ull,
										0x0100000000000000ull, 0xFEFFFFFFFFFFFF00ull, 0xFF00000000000000ull, 0xFF7FFFFF00000000ull,
										0xFF80000000000000ull, 0x0040000000000000ull, 0x003FFFFFFFFFFF00ull, 0xFFC0000000000000ull,
										0xFFBFFFFFFFFFFF00ull, 0x0000000180000000ull, 0x0000000100000000ull + (0x400000ull << 8),
										0x0000000200000000ull + (0x800000ull << 8), 0x0000000100000000ull + (0x200000ull << 8),
										0x4000000000000000ull, 0x7FFFFFFFFFFFFF00ull, 0x8000000000000000ull};
	const uint32_t tst = assembleLines({"tst b"})[0].first;
	const uint32_t norm = assembleLines({"norm r2,b"})[0].first;
	const uint32_t rep3 = assembleLines({"rep #3"})[0].first;
	for (size_t i = 0; i < lines.size(); ++i)
		for (const uint32_t follow : {0u, 1u, 2u, 3u})
			for (uint32_t scaling = 0; scaling < 4; ++scaling)
			{
				Twins t;
				std::vector<uint32_t> program = {words[i].first};
				if (follow == 3)
					program.insert(program.begin(), rep3);
				const bool two = words[i].second != 0 && Opcodes().getOpcodeLength(words[i].first) == 2;
				if (two)
					program.push_back(words[i].second);
				if (follow == 1)
					program.push_back(tst);
				else if (follow == 2)
					program.push_back(norm);
				const uint32_t stop = 0x100 + uint32_t(program.size());
				program.push_back(0x0C0000 | stop);
				for (uint32_t w = 0; w < program.size(); ++w)
					t.setP(0x100 + w, program[w]);
				uint32_t k = 0;
				for (const uint64_t a : accs)
				{
					DspRegs r = t.compiled.dsp.regs();
					r.pc = 0x100;
					r.a = int64_t(a);
					r.b = int64_t(accs[(k * 7 + 3) % std::size(accs)]);
					r.x = 0x400000C00000ull + 0x010203ull * k;
					r.y = 0x200000E00000ull + (uint64_t(k) << 30) + (k << 4);
					// C, V, Z, N, U, E, L and S set or not, the rounding mode
					// the same in a block
					r.sr = 0x300 | (scaling << SR_S0) | ((k * 0x3B) & 0xFF) | ((i & 1) << SR_RM);
					r.r[0] = 0x10 + k;
					r.r[2] = 0x20 + k;
					r.r[3] = 0x30 + k;
					r.r[4] = 0x80 + k;
					t.setRegs(r);
					++k;
					const std::string d = t.run(4, stop);
					ASSERT_EQ(d, "") << lines[i] << " follow " << follow << " scaling " << scaling << " a " << std::hex << a << " b " << r.b;
				}
				const std::string name = lines[i] + " follow " + std::to_string(follow) + " scaling " + std::to_string(scaling);
				EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << name;
				EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << name << " handed over";
				EXPECT_EQ(t.compiler.stats().blocksDiscarded, 0u) << name;
			}
}

TEST(DspCompiler, BusTransfersGiveTheDataPathsValues)
{
	// One move between a register and the bus, with the values worked out
	// from the data shifter and limiter and the sign of an 8-bit immediate,
	// on generated code and the interpreter.
	enum class Where { X0, R0, A, XMem, LMem };
	struct Case
	{
		const char* text;
		uint32_t word;
		uint32_t sr;		// before (mode bits)
		int64_t a;
		uint32_t x0;
		uint32_t xmem;		// x:$10 before
		Where where;
		uint64_t expected;	// for LMem: x word in bits 24-47, y word below
		bool limited;
	};
	constexpr uint32_t S0 = 1u << 10, S1 = 1u << 11;
	using scaling::acc;
	const Case cases[] = {
		{"move a,x0 of the largest positive", 0x21C400, 0, acc(0x00, 0x7FFFFF, 0), 0, 0, Where::X0, 0x7FFFFF, false},
		{"move a,x0 beyond the positive range", 0x21C400, 0, acc(0x01, 0, 0), 0, 0, Where::X0, 0x7FFFFF, true},
		{"move a,x0 beyond the negative range", 0x21C400, 0, acc(0xFF, 0, 0), 0, 0, Where::X0, 0x800000, true},
		{"move a,x0 of the most negative", 0x21C400, 0, acc(0xFF, 0x800000, 0), 0, 0, Where::X0, 0x800000, false},
		{"move a,x0 scaling down", 0x21C400, S0, acc(0x00, 0x000001, 0), 0, 0, Where::X0, 0, false},
		{"move a,x0 scaling up", 0x21C400, S1, acc(0x00, 0x400000, 0), 0, 0, Where::X0, 0x7FFFFF, true},
		{"move a2,x0 negative", 0x214400, 0, acc(0x80, 0, 0), 0, 0, Where::X0, 0xFFFF80, false},
		{"move a2,x0 positive", 0x214400, 0, acc(0x7F, 0, 0), 0, 0, Where::X0, 0x00007F, false},
		{"move #$80,x0", 0x248000, 0, 0, 0, 0, Where::X0, 0x800000, false},
		{"move #$80,r0", 0x308000, 0, 0, 0, 0, Where::R0, 0x000080, false},
		{"move #$80,a", 0x2E8000, 0, 0, 0, 0, Where::A, uint64_t(acc(0xFF, 0x800000, 0)), false},
		{"move a,l:$10 beyond the positive range", 0x481000, 0, acc(0x01, 0x123456, 0x789ABC), 0, 0, Where::LMem,
		 0x7FFFFFFFFFFFull, true},
		{"move a,l:$10 beyond the negative range", 0x481000, 0, acc(0xFE, 0x123456, 0x789ABC), 0, 0, Where::LMem,
		 0x800000000000ull, true},
		{"move a10,l:$10 unlimited", 0x401000, 0, acc(0x01, 0x123456, 0x789ABC), 0, 0, Where::LMem,
		 0x123456789ABCull, false},
		{"move x0,x:$10", 0x441000, 0, 0, 0x123456, 0, Where::XMem, 0x123456, false},
		{"move x:$10,x0", 0x449000, 0, 0, 0, 0x654321, Where::X0, 0x654321, false},
	};
	for (const Case& k : cases)
	{
		SCOPED_TRACE(k.text);
		Twins t;
		t.program(0x100, {k.word, 0x0C0101});	// the move; jmp $101
		DspRegs r = t.compiled.dsp.regs();
		r.sr = (r.sr & ~0xFFFFu) | k.sr | 0x300;
		r.a = k.a;
		r.x = k.x0;
		r.r[0] = 0x40;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->mem.set(MemArea_X, 0x10, k.xmem);
			m->mem.set(MemArea_Y, 0x10, 0);
		}
		EXPECT_EQ(t.run(4, 0x101), "");
		ASSERT_EQ(t.compiled.dsp.regs().pc, 0x101u);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			const DspRegs& after = m->dsp.regs();
			uint64_t got = 0;
			switch (k.where)
			{
			case Where::X0: got = after.x & 0xFFFFFF; break;
			case Where::R0: got = after.r[0]; break;
			case Where::A: got = uint64_t(after.a); break;
			case Where::XMem: got = m->x(0x10); break;
			case Where::LMem: got = (uint64_t(m->x(0x10)) << 24) | m->y(0x10); break;
			}
			EXPECT_EQ(got, k.expected) << std::hex << got << (m == &t.compiled ? " generated" : " interpreted");
			EXPECT_EQ((after.sr >> SR_L) & 1, k.limited ? 1u : 0u) << (m == &t.compiled ? "generated" : "interpreted");
		}
	}
}

TEST(DspCompiler, LongInterruptRoutineRunsWithoutScalingSixteenBitModeOrLoop)
{
	// A compiled JSR in a vector starts the long interrupt as the
	// interpreter does: the program's SR pushed, the routine run with no
	// scaling (its accumulator move unscaled), in 24-bit arithmetic and
	// outside the program's loop; RTI brings the program's SR back. (The
	// move of A = $400000 sets the scaling bit S, as it does unscaled.)
	// The program calls the routine itself first (RTI returning from the
	// call), so that its blocks exist in the program's mode too: the
	// interrupt's routine runs the blocks of its own mode, block by block
	// and in one batch of blocks, where the entry and RTI switch modes
	// between blocks. Where the vector's blocks read the processing mode
	// when they run, the same; and the program's own flow running into
	// the vector's JSR makes an ordinary call there (the routine in the
	// program's SR, RTI returning after the JSR).
	QuietLog quiet;
	const auto words = assembleLines({"move a,x:<$10", "movec sr,x:<$11", "movec ssl,x:<$12", "rti"});
	ASSERT_EQ(words.size(), 4u);
	struct Case
	{
		const char* what;
		uint32_t sr, inRoutine;
	};
	const Case cases[] = {
		{"scaling down", 0xC00400, 0xC00080},
		{"scaling up", 0xC00800, 0xC00080},
		{"sixteen-bit arithmetic", 0xC20000, 0xC00080},
		{"loop forever", 0xC18000, 0xC00080},
		{"all of them, DM and CCR kept", 0xC3CC05, 0xC04085},
	};
	for (const Case& c : cases)
		for (const bool dynamic : {false, true})
		for (const bool batch : {false, true})
		{
			SCOPED_TRACE(std::string(c.what) + (batch ? ", one batch" : ", block by block") +
						 (dynamic ? ", mode read when run" : ""));
			JitConfig config = generatingAll();
			config.dynamicFastInterrupts = dynamic;
			Twins t(MemSize, config);
			const uint32_t park = t.programThenPark({0x0D0800});	// jsr $800
			t.setP(0x22, 0x0D0800);	// jsr $800
			t.setP(0x23, 0x000000);
			t.setP(0x24, 0x0C0000 | park);	// jmp park
			for (uint32_t i = 0; i < words.size(); ++i)
				t.setP(0x800 + i, words[i].first);
			DspRegs r = t.compiled.dsp.regs();
			r.pc = 0x100;
			r.la = 0x3000;	// (no loop end in reach)
			r.a = accWords(0, 0x400000, 0);
			r.sr = c.sr;
			t.setRegs(r);
			ASSERT_EQ(t.run(8, park), "");
			ASSERT_EQ(t.compiled.dsp.regs().pc, park);
			t.interrupt(0x22);
			if (batch)
				t.batch(8);
			else
				for (int i = 0; i < 4; ++i)
					t.step();
			EXPECT_EQ(t.compiled.x(0x11), c.inRoutine) << "the routine's SR";
			EXPECT_EQ(t.compiled.x(0x12), c.sr) << "the program's SR pushed";
			EXPECT_EQ(t.compiled.x(0x10), 0x400000u) << "the routine's move unscaled";
			EXPECT_EQ(t.compiled.dsp.getProcessingMode(), ProcessingMode::Default);
			EXPECT_EQ(t.compiled.dsp.regs().sr, c.sr);
			// (back in the blocks of the program's mode)
			EXPECT_EQ(t.compiler.currentChain()->mode.getSR(), c.sr & JitDspMode::SrBits);
			EXPECT_LE(t.compiled.dsp.regs().pc, park);
			EXPECT_EQ(differences(t.interpreted, t.compiled), "");
			// the program's flow at the vector
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				m->dsp.regs().pc = 0x22;
				m->mem.set(MemArea_X, 0x11, 0);
			}
			ASSERT_EQ(t.run(16, park), "");
			ASSERT_EQ(t.compiled.dsp.regs().pc, park);
			// (above the condition codes, which the routine's move sets)
			EXPECT_EQ(t.compiled.x(0x11) & 0xFFFF00, c.sr & 0xFFFF00) << "the routine's SR, an ordinary call";
			EXPECT_EQ(t.compiled.x(0x12), c.sr) << "the program's SR pushed";
			EXPECT_EQ(t.compiled.dsp.getProcessingMode(), ProcessingMode::Default);
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u);
			EXPECT_EQ(differences(t.interpreted, t.compiled), "");
		}
}

TEST(DspCompiler, AddressUpdatesTheConfigurationLeavesOutRunOnTheInterpreterAlike)
{
	// Moves through R0 stepping bit-reversed (M0 = 0) or in a multiple-wrap-
	// around buffer (M0 = $8007): generated where the configuration allows
	// that arithmetic, else run on the interpreter, with the same results.
	struct Case
	{
		const char* name;
		uint32_t m0;
		bool bitReversed, multiWrap, generated;
	};
	static constexpr Case cases[] = {
		{"bit-reversed, default", 0x000000, false, true, false},
		{"bit-reversed, supported", 0x000000, true, true, true},
		{"multiple wrap-around, default", 0x008007, false, true, true},
		{"multiple wrap-around, left out", 0x008007, false, false, false},
		{"linear, nothing supported", 0xFFFFFF, false, false, true},
	};
	for (const Case& c : cases)
	{
		JitConfig config;
		config.supportBitreverseAddressing = c.bitReversed;
		config.supportMultiWrapModulo = c.multiWrap;
		Twins t(MemSize, config);
		for (uint32_t i = 0; i < 16; ++i)
			for (Machine* m : {&t.interpreted, &t.compiled})
				m->mem.set(MemArea_X, 0x40 + i, 0x010000 * (i + 1));
		const uint32_t park = t.programThenPark({0x44D800, 0x44D800, 0x44D800, 0x44D800, 0x44D800});	// move x:(r0)+,x0
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->dsp.regs().pc = 0x100;
			m->dsp.regs().r[0] = 0x43;
			m->dsp.regs().n[0] = 0x04;
			m->dsp.set_m(0, c.m0);
		}
		EXPECT_EQ(t.run(20, park), "") << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.name;
		const JitBlockRuntimeData* b = t.compiler.blockAt(0x100);
		ASSERT_NE(b, nullptr) << c.name;
		EXPECT_EQ(b->instructions, 6u) << c.name;
		EXPECT_EQ(b->nativeInstructions, c.generated ? 6u : 1u) << c.name;	// the jump is always generated
	}
}

TEST(DspCompiler, BlockLengthFollowsTheConfigurationOfItsStartAddress)
{
	// 100 NOPs and a jump: one block without a limit, blocks of the limit
	// with one (64 by default), and where getBlockConfig answers for an
	// address its own limit there, the compiler's own elsewhere.
	struct Case
	{
		const char* name;
		uint32_t limit;
		bool ownAtStart;	// one instruction for the block at $100
		std::vector<std::pair<uint32_t, uint32_t>> blocks;	// start, instructions
	};
	const Case cases[] = {
		{"no limit", 0, false, {{0x100, 101}}},
		{"default limit", JitConfig{}.maxInstructionsPerBlock, false, {{0x100, 64}, {0x140, 37}}},
		{"own configuration at the start", 0, true, {{0x100, 1}, {0x101, 100}}},
		{"own configuration and limit 40", 40, true, {{0x100, 1}, {0x101, 40}, {0x129, 40}, {0x151, 20}}},
	};
	for (const Case& c : cases)
	{
		JitConfig config;
		config.maxInstructionsPerBlock = c.limit;
		std::vector<uint32_t> asked;
		if (c.ownAtStart)
			config.getBlockConfig = [&asked](uint32_t pc) -> std::optional<JitConfig> {
				asked.push_back(pc);
				if (pc != 0x100)
					return std::nullopt;
				JitConfig own;
				own.maxInstructionsPerBlock = 1;
				return own;
			};
		Twins t(MemSize, config);
		const uint32_t park = t.programThenPark(std::vector<uint32_t>(100, 0x000000));
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->dsp.regs().pc = 0x100;
		EXPECT_EQ(t.run(20, park), "") << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.name;
		for (const auto& [start, instructions] : c.blocks)
		{
			const JitBlockRuntimeData* b = t.compiler.blockAt(start);
			ASSERT_NE(b, nullptr) << c.name << " at " << start;
			EXPECT_EQ(b->instructions, instructions) << c.name << " at " << start;
		}
		EXPECT_EQ(t.compiler.stats().blocksCompiled, c.blocks.size()) << c.name;
		if (c.ownAtStart)
		{
			std::vector<uint32_t> starts;
			for (const auto& [start, instructions] : c.blocks)
				starts.push_back(start);
			EXPECT_EQ(asked, starts) << c.name;
		}
	}
}

TEST(DspCompiler, NopMarkersAndValidationLeaveResultsAlike)
{
	// With a NOP before and after every instruction's code, and with every
	// host instruction validated as it is written: the ALU firmware gives
	// the interpreter's results with no code generation error more, and the
	// markers add two host instructions per instruction (100 NOPs and a
	// jump: one block).
	QuietLog quiet;
	struct Run
	{
		std::string differences;
		uint64_t hostInstructions = 0;
		std::string errors;
	};
	auto runOne = [](bool markers, bool validate, bool firmware) {
		std::vector<std::string> lines;
		setLogFunction([&](const std::string& l) { lines.push_back(l); });
		JitConfig config = generatingAll();
		config.optimizeBlocks = false;
		config.emitNopMarkers = markers;
		config.codegenDiagnostics = validate;
		Run r;
		{
			Twins t(MemSize, config);
			uint32_t stop = 0;
			if (firmware)
			{
				if (!t.interpreted.load("alu") || !t.compiled.load("alu"))
					r.differences = "no firmware";
				stop = t.compiled.symbol("done");
			}
			else
			{
				stop = t.programThenPark(std::vector<uint32_t>(100, 0x000000));	// nop
				for (Machine* m : {&t.interpreted, &t.compiled})
					m->dsp.regs().pc = 0x100;
			}
			r.differences += t.run(100000, stop);
			if (t.compiled.dsp.regs().pc != stop)
				r.differences += "not done";
			r.hostInstructions = t.compiler.stats().hostInstructions;
		}
		setLogFunction({});
		for (const std::string& l : lines)
			if (l.find("failed") != std::string::npos)
				r.errors += l + "\n";
		return r;
	};
	const Run plain = runOne(false, false, false);
	ASSERT_EQ(plain.differences, "");
	const Run aluPlain = runOne(false, false, true);
	ASSERT_EQ(aluPlain.differences, "");
	for (const auto& [markers, validate] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}})
	{
		const std::string name = std::string(markers ? "markers " : "") + (validate ? "validated" : "");
		const Run alu = runOne(markers, validate, true);
		EXPECT_EQ(alu.differences, "") << name;
		EXPECT_EQ(alu.errors, aluPlain.errors) << name;
		const Run moves = runOne(markers, validate, false);
		EXPECT_EQ(moves.differences, "") << name;
		EXPECT_EQ(moves.hostInstructions, plain.hostInstructions + (markers ? 2 * 101 : 0)) << name;
	}
}

TEST(DspCompiler, TheDspsBatchesCompileWithTheConfigurationStoredInIt)
{
	// The machine stores a configuration before the DSP runs: the compiler
	// of its batches asks that configuration's getBlockConfig for every
	// block; one stored while it runs serves the blocks compiled after it.
	Machine m(MemSize);
	for (uint32_t a = 0; a < 8; ++a)
		m.setP(0x100 + a, 0x000000);	// nop
	m.setP(0x108, 0x0C0100);	// jmp $100
	m.setP(0x200, 0x0C0200);	// jmp $200
	m.dsp.regs().pc = 0x100;
	EXPECT_EQ(m.dsp.jitConfig().maxInstructionsPerBlock, JitConfig{}.maxInstructionsPerBlock);
	std::vector<uint32_t> first, second;
	JitConfig config = m.dsp.jitConfig();
	config.maxInstructionsPerBlock = 3;
	config.getBlockConfig = [&first](uint32_t pc) -> std::optional<JitConfig> {
		first.push_back(pc);
		return std::nullopt;
	};
	m.dsp.setJitConfig(config);
	EXPECT_EQ(m.dsp.jitConfig().maxInstructionsPerBlock, 3u);
	for (int i = 0; i < 4; ++i)
		m.dsp.runBatch(1);
	EXPECT_EQ(first, (std::vector<uint32_t>{0x100, 0x103, 0x106}));
	config.getBlockConfig = [&second](uint32_t pc) -> std::optional<JitConfig> {
		second.push_back(pc);
		return std::nullopt;
	};
	m.dsp.setJitConfig(config);
	m.dsp.regs().pc = 0x200;
	m.dsp.runBatch(1);
	EXPECT_EQ(first.size(), 3u);
	EXPECT_EQ(second, (std::vector<uint32_t>{0x200}));
}

TEST(DspCompiler, AWordCompiledCodeRewritesUnderABlockIsCompiledOnItsOwnAfterwards)
{
	// $100: movem x0,p:$104, then NOPs from $102 and the parked jump at
	// $106. The block from $102 is compiled first; the MOVEM then rewrites
	// $104 under it (clr a). Tracked, the words compiled afresh are the
	// blocks $102-$103, $104 alone and $105 on; untracked, one block again.
	for (const bool track : {true, false})
	{
		JitConfig config;
		config.trackVolatilePMemory = track;
		Twins t(MemSize, config);
		const uint32_t park = t.programThenPark({0x077084, 0x000104, 0x000000, 0x000000, 0x000000, 0x000000});
		ASSERT_EQ(park, 0x106u);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->dsp.regs().pc = 0x102;
			m->dsp.regs().x = 0x200013;	// clr a
			m->dsp.regs().a = 0x1234560000ull;
		}
		EXPECT_EQ(t.run(10, park), "") << track;
		ASSERT_NE(t.compiler.blockAt(0x102), nullptr);
		EXPECT_EQ(t.compiler.blockAt(0x102)->words, 5u);
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->dsp.regs().pc = 0x100;
		EXPECT_EQ(t.run(10, park), "") << track;
		EXPECT_EQ(t.compiled.mem.get(MemArea_P, 0x104), 0x200013u);
		EXPECT_EQ(t.compiled.dsp.regs().a, 0u) << "the rewritten word ran";
		using Blocks = std::vector<std::pair<uint32_t, uint32_t>>;	// start, words
		const Blocks expected = track ? Blocks{{0x102, 2}, {0x104, 1}, {0x105, 2}} : Blocks{{0x102, 5}};
		for (const auto& [start, words] : expected)
		{
			const JitBlockRuntimeData* b = t.compiler.blockAt(start);
			ASSERT_NE(b, nullptr) << track << " at " << start;
			EXPECT_EQ(b->words, words) << track << " at " << start;
		}
	}
}

TEST(DspCompiler, TheCompilerSaysWhetherItWritesListingsForAProfiler)
{
	// One line when the compiler is built: no profiler without a listing
	// directory, a detected one with it.
	TempDir dir("jit_profiler_lines");
	struct Case
	{
		std::string directory;
		const char* line;
	};
	const Case cases[] = {
		{"", "Jit@154: No profiler detected"},
		{dir.path.string(), "Jit@141: Detected profiler, generating additional data for it"},
	};
	for (const Case& c : cases)
	{
		Machine m(MemSize);
		std::vector<std::string> lines;
		setLogFunction([&](const std::string& l) { lines.push_back(l); });
		{
			JitConfig config;
			config.listingDirectory = c.directory;
			Jit jit(m.dsp, config);
		}
		setLogFunction({});
		EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.directory;
	}
}

TEST(DspCompiler, AConstantMultipleWrapAroundSizeThatIsNoPowerOfTwoIsReportedWhenCompiled)
{
	// Writing M with a constant: the compiler says once, as it compiles the
	// write, when a multiple-wrap-around size is not a power of two; the
	// size is used as written, as the interpreter uses it.
	struct Case
	{
		const char* what;
		uint32_t word;
		uint32_t value;
		std::vector<std::string> lines;
	};
	const std::string line = "setM@130: Configured multiple-wrap-around mode with non power-of-two size!";
	const Case cases[] = {
		{"movec #$8005,m1", 0x05F421, 0x008005, {line + "000005"}},
		{"movec #$8007,m1", 0x05F421, 0x008007, {}},
		{"movec #$c00b,m2 (bit 14 not part of the size)", 0x05F422, 0x00C00B, {line + "00000b"}},
		{"movec #$ffff,m1 (linear)", 0x05F421, 0x00FFFF, {}},
		{"movec #$0005,m1 (modulo)", 0x05F421, 0x000005, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		std::vector<std::string> lines;
		setLogFunction([&](const std::string& l) {
			if (l.rfind("setM@", 0) == 0)
				lines.push_back(l);
		});
		std::string differences;
		{
			Twins t;
			// the write and a jump back: one block, compiled once
			t.program(0x100, {c.word, c.value, 0x000000, 0x0C0100});
			differences = t.run(1);
		}
		setLogFunction({});
		EXPECT_EQ(differences, "");
		EXPECT_EQ(lines, c.lines);
	}
}

TEST(DspCompiler, ABlockWhoseCodeOutgrowsItsBranchesIsCompiledShorter)
{
	// The ALU firmware's straight stretches make blocks of the default 64
	// instructions whose host code (AArch64) grows beyond the reach of its
	// test-bit branches: each is compiled again with fewer instructions,
	// every instruction generated, nothing reported as failed.
	std::vector<std::string> lines;
	setLogFunction([&](const std::string& l) { lines.push_back(l); });
	std::string differences;
	JitStats stats;
	{
		Twins t;
		ASSERT_TRUE(t.interpreted.load("alu"));
		ASSERT_TRUE(t.compiled.load("alu"));
		differences = t.run(100000, t.compiled.symbol("done"));
		EXPECT_EQ(t.compiled.dsp.regs().pc, t.compiled.symbol("done"));
		stats = t.compiler.stats();
	}
	setLogFunction({});
	EXPECT_EQ(differences, "");
	EXPECT_EQ(stats.nativeInstructions, stats.instructionsCompiled);
	EXPECT_EQ(stats.interpretedInstructions, 0u);
	for (const std::string& l : lines)
		EXPECT_EQ(l.find("failed"), std::string::npos) << l;
}

TEST(DspCompiler, CompiledReturnFromInterruptGivesTheRunLoopsHookWorkAgain)
{
	// RTI in compiled code leaves the long interrupt as the interpreter's
	// does: the step after it has work (the mode's change back, waiting
	// interrupts), so the per-step hook is no longer the default one.
	QuietLog quiet;
	Machine m(MemSize);
	m.setP(0x22, 0x0D0800);	// jsr $800
	m.setP(0x800, 0x000004);	// rti
	m.dsp.clearOpcodeCache();
	m.dsp.regs().pc = 0x100;
	m.dsp.regs().sr &= ~0x300u;
	m.dsp.setPeripheralTarget(~0ull);
	Jit jit(m.dsp);
	m.dsp.injectInterrupt(0x22);
	jit.run(1);	// the vector's JSR, then the routine's block
	ASSERT_NE(jit.blockAt(0x800), nullptr);
	EXPECT_GT(jit.blockAt(0x800)->nativeInstructions, 0u);
	EXPECT_EQ(m.dsp.getProcessingMode(), ProcessingMode::DefaultPreventInterrupt);
	EXPECT_EQ(m.dsp.regs().pc, 0x100u);
	EXPECT_NE(m.dsp.stepFunc(), m.dsp.defaultStepFunc());
}

// The call arguments' parallel move, run on a register file of numbers:
// every target ends with what its source held before the move, whatever
// the order of the pairs, the overlaps between targets and sources, and
// the cycles among them (opened through the scratch register), the moves
// made in the order of the rule.
TEST(DspCompiler, CallArgumentsReachTheirRegistersWithoutOverwritingASourceFirst)
{
	struct Reg
	{
		uint32_t n;
		uint32_t id() const { return n; }
	};
	// order: the moves as made, walking the pairs in their order again and
	// again, each moved once its target is no pending pair's source ("s0"
	// parks pair 0's source, "0s" sets its target from there)
	struct Case
	{
		const char* what;
		std::vector<uint32_t> targets, sources;
		const char* order;
	};
	const std::vector<Case> cases = {
		{"the value in the address's argument", {0, 2, 3}, {20, 5, 2}, "0 2 1"},
		{"the address in the value's argument", {0, 2, 3}, {20, 3, 7}, "0 1 2"},
		{"each in its own place", {1, 2, 3}, {1, 2, 3}, "0 1 2"},
		{"a chain", {1, 2, 3}, {2, 3, 4}, "0 1 2"},
		{"a chain given backwards", {3, 2, 1}, {4, 3, 2}, "2 1 0"},
		{"a swap", {1, 2}, {2, 1}, "s0 1 0s"},
		{"a rotation of three", {1, 2, 3}, {2, 3, 1}, "s0 1 2 0s"},
		{"a swap beside a register in place", {1, 2, 3}, {2, 1, 3}, "2 s0 1 0s"},
		{"one source for two targets", {1, 2}, {1, 1}, "1 0"},
	};
	for (const Case& c : cases)
	{
		uint32_t file[32];
		for (uint32_t i = 0; i < 32; ++i)
			file[i] = 1000 + i;
		uint32_t scratch = 0;
		uint32_t moves = 0;
		std::string order;
		auto note = [&](const std::string& step) { order += (order.empty() ? "" : " ") + step; };
		std::vector<Reg> targets, sources;
		for (uint32_t t : c.targets)
			targets.push_back({t});
		for (uint32_t s : c.sources)
			sources.push_back({s});
		const bool done = jit::assignFuncArgs<Reg>(
			targets, sources,
			[&](uint32_t i, const Reg& t, const Reg& s) {
				file[t.n] = file[s.n];
				++moves;
				note(std::to_string(i));
			},
			[&](const Reg& s) {
				scratch = file[s.n];
				for (size_t i = 0; i < c.sources.size(); ++i)
					if (c.sources[i] == s.n)
					{
						note("s" + std::to_string(i));
						break;
					}
			},
			[&](uint32_t i, const Reg& t) {
				file[t.n] = scratch;
				++moves;
				note(std::to_string(i) + "s");
			});
		EXPECT_TRUE(done) << c.what;
		EXPECT_EQ(moves, c.targets.size()) << c.what;
		EXPECT_EQ(order, c.order) << c.what;
		for (size_t i = 0; i < c.targets.size(); ++i)
			EXPECT_EQ(file[c.targets[i]], 1000 + c.sources[i]) << c.what << ": target " << c.targets[i];
	}
	// without a scratch register a cycle is left to the caller
	uint32_t file[4] = {0, 1, 2, 3};
	const bool done = jit::assignFuncArgs<Reg>({{1}, {2}}, {{2}, {1}},
											   [&](uint32_t, const Reg& t, const Reg& s) { file[t.n] = file[s.n]; });
	EXPECT_FALSE(done);
	EXPECT_EQ(file[1], 1u);
	EXPECT_EQ(file[2], 2u);
}

TEST(DspCompiler, MovesHoldFewTemporaryRegistersAtOnce)
{
	// The random programs, the assembled ones and the moves in every form
	// compiled: of the code of each move instruction alone (no data ALU
	// operation beside it), the most temporary host registers it held at
	// once, by group: four, what a move's code keeps to, where the
	// instruction's operands allow it.
	struct Group
	{
		const char* name;
		std::vector<Instruction> types;
		uint32_t most;
	};
	const Group groups[] = {
		{"register to register", {Mover, Movec_S1D2}, 4},
		{"immediate data", {Move_xx, Movec_xx}, 4},
		{"address register updates", {Move_ea, Lua_ea, Lua_Rn}, 4},
		{"X or Y memory", {Movex_ea, Movex_aa, Movey_ea, Movey_aa, Movex_Rnxxxx, Movex_Rnxxx, Movey_Rnxxxx, Movey_Rnxxx}, 4},
		{"memory and register", {Movexr_ea, Movexr_A, Moveyr_ea, Moveyr_A}, 4},
		{"L memory", {Movel_ea, Movel_aa}, 4},
		// (two updated address registers and two words at once: the
		// addresses are the registers themselves)
		{"X and Y memory", {Movexy}, 4},
		{"control registers with memory", {Movec_ea, Movec_aa}, 4},
		{"program memory", {Movem_ea, Movem_aa}, 4},
		// (the destination's address worked out again after the call,
		// into the registers it had before)
		{"peripherals", {Movep_ppea, Movep_Xqqea, Movep_Yqqea, Movep_eapp, Movep_eaqq, Movep_Spp, Movep_SXqq, Movep_SYqq}, 4},
	};
	std::array<uint8_t, InstructionCount> held{};
	uint64_t hostInstructions = 0, blocks = 0, rewritten = 0;
	// (the blocks written again because an instruction ran out of
	// temporaries, each with its program and instruction word)
	std::string wanting;
	// (the host instructions a block of the random and assembled programs;
	// a block that asked for a fifth temporary is written again
	// interpreted, its count lost: none may be)
	auto collect = [&](const Jit& compiler, bool measured = true) {
		for (size_t i = 0; i < held.size(); ++i)
			held[i] = std::max(held[i], compiler.stats().tempsHeld[i]);
		rewritten += compiler.stats().blocksRewritten;
		if (!measured)
			return;
		hostInstructions += compiler.stats().hostInstructions;
		blocks += compiler.stats().blocksCompiled;
	};
	{
		QuietLog quiet;
		for (uint32_t seed = 1; seed <= 60; ++seed)
		{
			Twins t;
			ProgramMaker maker(seed);
			const uint32_t end = maker.make(t, 0x100, 80, seed % 2 == 0, seed % 3 == 0);
			DspRegs r = maker.registers(t.interpreted.dsp.regs());
			r.pc = 0x100;
			if (seed % 4 == 0)
				r.sr |= 1u << SR_SA;
			t.setRegs(r);
			ASSERT_EQ(t.run(4000, end), "") << "seed " << seed;
			if (!quiet.wantingTemporaries.empty())
				wanting += "seed " + std::to_string(seed) + ": " + quiet.wantingTemporaries;
			quiet.wantingTemporaries.clear();
			collect(t.compiler);
		}
	}
	for (const char* name : {"alu", "moves", "flow", "mirror"})
	{
		QuietLog quiet;
		Twins t;
		ASSERT_TRUE(t.interpreted.load(name)) << name;
		ASSERT_TRUE(t.compiled.load(name)) << name;
		t.compiled.dsp.regs() = t.interpreted.dsp.regs();
		EXPECT_EQ(t.run(100000, t.compiled.symbol("done")), "") << name;
		if (!quiet.wantingTemporaries.empty())
			wanting += std::string(name) + ": " + quiet.wantingTemporaries;
		collect(t.compiler);
	}
	// Forms the programs above leave out, each a block of its own after an
	// instruction that leaves its flags pending (ADD, or a multiply, a
	// logic or a rotation whose flags the next brings into SR): the bit
	// operations on the control registers, alone and repeated; ADD and
	// SUB beside moves; address steps by an Nn the block has not read yet,
	// in multiple wrap-around, modulo and linear modes, of moves, jumps,
	// calls, rotations and REP counts; MOVE into SSH with a displacement;
	// P memory reads repeated by a register's count.
	{
		std::vector<std::vector<uint32_t>> bodies;
		static constexpr uint32_t codes[] = {0x20, 0x2A, 0x30, 0x31, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
		static constexpr uint32_t ops[] = {0x0BC060, 0x0AC040, 0x0AC060, 0x0BC040};	// btst bclr bset bchg #n,D
		for (uint32_t code : codes)
			for (uint32_t op : ops)
				for (uint32_t bit : {3u, 9u, 21u})
				{
					bodies.push_back({op | (code << 8) | bit});
					bodies.push_back({0x0603A0, op | (code << 8) | bit});	// rep #3
				}
		bodies.push_back({0x0A76FC, 0x000000});	// move x:(r6+0),ssh
		const std::vector<std::string> lines = {
			"sub x0,b x:(r0)+,b b,y1", "add y,a x:(r0)+n0,x0 y:(r4)+n4,y0", "sub x1,b b,x:(r0)+n0", "add x0,a x:(r0)-n0,a",
			"sub y0,b b,y:-(r0)", "add x1,a l:(r0)+n0,y", "sub y1,b (r0)+n0", "add y,b x:(r0+n0),y1",
			"rol a x:(r0)+n0,x0 y:(r4)+n4,y0", "ror b a,x:(r0)-n0", "lsl a x:(r0)+n0,x1", "move x:(r0)-n0,x0 y:(r4)-n4,y0",
			"lua (r0)+n0,r1", "move (r4)-n4", "jscc (r0)+n0", "jscs (r0)-n0", "jcc (r4)+n4", "jsr (r0)-n0",
			"jmp (r4)+n4", "jscc (r0)+", "jscs -(r0)", "jscc (r0+n0)", "rep x:(r0)+n0", "movem p:(r0)+n0,x0"};
		const auto words = assembleLines(lines);
		ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
		for (size_t i = 0; i < lines.size(); ++i)
			bodies.push_back({words[i].first});
		bodies.push_back({0x06DF20, words.back().first});	// rep n7, movem p:(r0)+n0,x0
		// The accumulator the data ALU writes loaded by the move too: maxm
		// a,b x:(r7+n7),b b,y1; maxm a,b y:-(r3),b2; adc y,b y:(r2+n2),b0;
		// sbc x,a x:(r1)+,a a,y0; rol b l:(r0)+,b
		for (uint32_t word : {0x1FAF15u, 0x5BFB15u, 0x59EA39u, 0x189925u, 0x49D83Fu})
			bodies.push_back({word});
		const uint32_t before[] = {firstWordOf("add x0,a"), firstWordOf("mac x0,y0,b"), firstWordOf("and x1,a"),
								   firstWordOf("rol b")};
		// M registers: multiple wrap-around in 8 and 16 words, a 13-word
		// buffer, linear
		static constexpr uint32_t modes[] = {0x008007, 0x00800F, 0x00000C, 0xFFFFFF};
		QuietLog quiet;
		std::mt19937 rng(41);
		uint32_t k = 0;
		for (const std::vector<uint32_t>& body : bodies)
			for (uint32_t m : modes)
			{
				++k;
				Twins t;
				std::vector<uint32_t> program = {before[(k + k / 4) % 4]};
				program.insert(program.end(), body.begin(), body.end());
				program.push_back(firstWordOf("move a,x0"));
				const uint32_t park = t.programThenPark(program);
				DspRegs r = t.interpreted.dsp.regs();
				r.pc = 0x100;
				r.a = int64_t(uint64_t(0x12345678u + k * 0x9E3779B9u) << 24) >> 8;
				r.b = int64_t(uint64_t(0x7FEDCBA9u - k * 0x3C6EF372u) << 24) >> 8;
				r.x = (uint64_t((0x400000 + k * 0x10203) & 0xFFFFFF) << 24) | ((0x654321 ^ (k * 0x1111)) & 0xFFFFFF);
				r.y = (uint64_t((0xC00000 - k * 0x30201) & 0xFFFFFF) << 24) | ((0x123456 + k * 0x2222) & 0xFFFFFF);
				r.sr = 0x300 | (k * 7 & 0xFF);
				for (uint32_t i = 0; i < 8; ++i)
				{
					r.r[i] = 0x40 + 0x10 * i + k % 8;
					r.n[i] = 3 + i;
				}
				r.n[7] = 4;
				randomLoopAndStackRegisters(r, rng);
				t.setRegs(r);
				for (Machine* mc : {&t.interpreted, &t.compiled})
				{
					for (uint32_t i = 0; i < 8; ++i)
						mc->dsp.set_m(i, m);
					for (uint32_t a = 0; a < 0x100; ++a)
					{
						// (X words small: a REP's count)
						mc->mem.set(MemArea_X, a, (a * 0x0307 + k) & 0x3FF);
						mc->mem.set(MemArea_Y, a, (a * 0x0A0B0C ^ k) & 0xFFFFFF);
						mc->setP(a, 0x0C0000 | park);	// a jump or call lands on a jump to the end
					}
				}
				const std::string what = hex6(body.back()) + " M $" + hex6(m);
				EXPECT_EQ(t.run(12, park), "") << what;
				EXPECT_EQ(t.compiler.stats().blocksRewritten, 0u) << what;
				if (!quiet.wantingTemporaries.empty())
					wanting += what + ": " + quiet.wantingTemporaries;
				quiet.wantingTemporaries.clear();
				collect(t.compiler, false);
			}
	}
	bool counted = false;
	for (uint8_t h : held)
		counted = counted || h != 0;
	if (!counted)
		GTEST_SKIP() << "this host's back end does not count its temporaries";
	EXPECT_EQ(rewritten, 0u) << "blocks written again interpreted";
	EXPECT_EQ(wanting, "") << "instructions that ran out of temporaries";
	std::string seen;
	for (const Group& g : groups)
	{
		uint32_t most = 0;
		for (Instruction i : g.types)
			most = std::max<uint32_t>(most, held[size_t(i)]);
		seen += std::string(g.name) + ": " + std::to_string(most) + "\n";
		EXPECT_GT(most, 0u) << g.name << " not compiled";
		EXPECT_LE(most, g.most) << g.name;
	}
	// Every other instruction type compiled, with its parallel moves:
	// four as well (a REP's count is that of the instruction it repeats,
	// its code written with the REP's), but for any listed here, held at
	// the most it reaches, so that none climbs back.
	const std::map<Instruction, uint32_t> above = {};
	static const char* const typeNames[InstructionCount] = {
#define ROW(name, mn, pat, syn, ext, flags) #name,
#include "dsp56300/opcode_rows.inc"
#undef ROW
	};
	std::string heavy;
	for (size_t i = 0; i < held.size(); ++i)
	{
		if (held[i] == 0)
			continue;
		const Instruction type = Instruction(i);
		const auto it = above.find(type);
		const uint32_t most = it == above.end() ? 4u : it->second;
		EXPECT_LE(held[i], most) << typeNames[i];
		if (held[i] > 4)
			heavy += std::string(" ") + typeNames[i] + " " + std::to_string(held[i]);
	}
	for (const auto& [type, most] : above)
		EXPECT_GT(most, 4u) << typeNames[type] << " listed at four or fewer";
	std::printf("%s%.1f host instructions a block\nabove four:%s\n", seen.c_str(),
				double(hostInstructions) / double(std::max<uint64_t>(blocks, 1)), heavy.c_str());
}

// A read through the core on a side path while the pool holds every host
// register it has, and more in vector registers: the call saves them all,
// and the word read goes into its temporary's save slot far above the
// stack pointer (beyond a pair store's reach). The block is written whole
// as one, not halved for want of reach, and reads what the interpreter does.
TEST(DspCompiler, ReadThroughTheCoreWithEveryRegisterSavedKeepsItsBlockWhole)
{
	std::vector<std::string> lines;
	for (uint32_t n = 0; n < 8; ++n)
		lines.push_back("move (r" + std::to_string(n) + ")+n" + std::to_string(n));
	for (const char* l : {"add x0,a", "sub y0,b", "move x:(r6),a", "move a,x:(r5)+", "move b,y:(r4)+"})
		lines.push_back(l);
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	// (r6 lands on a peripheral register, the others in memory)
	for (const uint32_t r6 : {0xFFFF90u, 0xFFFFC5u, 0x000200u})
	{
		QuietLog quiet;
		Twins t;
		std::vector<uint32_t> program;
		for (const auto& w : words)
			program.push_back(w.first);
		const uint32_t park = t.programThenPark(program);
		DspRegs r = t.interpreted.dsp.regs();
		r.pc = 0x100;
		r.sr = 0x300;
		r.a = 0x00123456789ABCll;
		r.b = -0x0000FEDCBA9876ll;
		r.x = 0x400000765432ull;
		r.y = 0xC00000123456ull;
		for (uint32_t n = 0; n < 8; ++n)
		{
			r.r[n] = 0x100 + 0x40 * n;
			r.n[n] = n + 1;
		}
		r.r[6] = (r6 - r.n[6]) & 0xFFFFFF;
		t.setRegs(r);
		const std::string what = "r6 $" + hex6(r6);
		EXPECT_EQ(t.run(4, park), "") << what;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << what;
		const JitBlockRuntimeData* block = t.compiler.blockAt(0x100);
		ASSERT_NE(block, nullptr) << what;
		EXPECT_GE(block->instructions, lines.size()) << what << ": the block was split";
		EXPECT_EQ(block->nativeInstructions, block->instructions) << what;
		EXPECT_EQ(t.compiler.stats().blocksRewritten, 0u) << what;
	}
}

TEST(DspCompiler, DataAluBesideEveryMoveAddressMatchesTheInterpreter)
{
	// The data ALU operations whose code shares the temporaries with the
	// move beside it (ADDL, ADDR, SUBL, SUBR, CMP, CMPM, the multiplies,
	// NOT, CLR, ADD and SUB), each beside moves through every address form
	// worked out after the operation: (R0)+N0 in a 13-word modulo buffer,
	// -(R0), (R0+N0), X and Y both stepping, L, an address register update
	// alone, the memory word into the accumulator the operation writes, and
	// that accumulator stored; with saturation and the two's complement
	// rounding on and off: the registers and memory as the interpreter leaves
	// them, the block generated whole and written once.
	const std::vector<std::string> operations = {"addl b,a", "addr a,b", "subl b,a", "subr a,b", "cmp x0,a",
												 "cmpm y1,b", "mac y0,x0,a", "macr -y1,x1,b", "mpy x0,y1,a",
												 "mpyr x1,y0,b", "not a", "clr b", "add y,a", "sub x1,b"};
	const std::vector<std::string> moves = {"x:(r0)+n0,x0", "b,y:-(r0)", "x:(r0+n0),y1", "x:(r0)+n0,x0 y:(r4)+n4,y0",
											"l:(r0)+,y", "(r0)+n0", "x:(r0)-,a", "b,x:(r0)+n0"};
	std::vector<std::string> lines;
	for (const std::string& op : operations)
		for (const std::string& move : moves)
			lines.push_back(op + " " + move);
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	QuietLog quiet;
	uint32_t k = 0;
	for (size_t i = 0; i < lines.size(); ++i)
		for (const uint32_t modes : {0u, 1u << SR_SM, 1u << SR_RM, (1u << SR_SM) | (1u << SR_RM)})
		{
			const std::string name = lines[i] + ", SR modes $" + hex6(modes);
			Twins t;
			t.program(0x100, {words[i].first, 0x0C0101});	// the instruction, then jmp to itself
			DspRegs r = repeatedMacRegs(t, k, (0x7FFFFF - k * 0x10101) & 0xFFFFFF, (0x800001 + k * 0x20304) & 0xFFFFFF);
			r.sr = (r.sr & ~((1u << SR_SM) | (1u << SR_RM))) | modes;
			r.r[0] = 0x40 + k % 13;
			r.n[0] = 3;
			r.r[4] = 0x80 + k % 8;
			r.n[4] = 5;
			t.setRegs(r);
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				m->dsp.set_m(0, 12);	// R0 in a 13-word buffer at $40
				m->dsp.set_m(4, 7);		// R4 in an 8-word buffer at $80
				for (uint32_t a = 0x30; a < 0x90; ++a)
				{
					m->mem.set(MemArea_X, a, (a * 0x010307 + k * 0x1111) & 0xFFFFFF);
					m->mem.set(MemArea_Y, a, (a * 0x0A0B0C ^ k * 0x2323) & 0xFFFFFF);
				}
			}
			ASSERT_EQ(t.run(10, 0x101), "") << name;
			EXPECT_EQ(t.compiled.dsp.regs().pc, 0x101u) << name;
			const JitBlockRuntimeData* b = t.compiler.blockAt(0x100);
			ASSERT_NE(b, nullptr) << name;
			EXPECT_EQ(b->nativeInstructions, b->instructions) << name;
			++k;
		}
	EXPECT_EQ(quiet.rewritten, 0u);
}

TEST(DspCompiler, DataAluWritesOfAnAccumulatorTheMoveBesideReadsMatchTheInterpreter)
{
	// Each data ALU operation that writes A (MAX and MAXM: B) beside a move
	// that reads that accumulator, as a register, into X or Y memory, into
	// both, into L memory and into X beside a Y write: the move reads the
	// accumulator from before the operation, which then holds the result;
	// accumulators at the edges (overflowing when doubled, most negative),
	// every block generated whole and written once.
	const std::vector<std::string> operations = {"addl b,a", "addr b,a", "subl b,a", "subr b,a", "adc x,a", "sbc y,a",
												 "abs a", "neg a", "rnd a", "asl a", "asr a", "lsl a", "ror a",
												 "tfr b,a", "add x1,a", "clr a", "macr x0,y0,a", "and x0,a", "tst a"};
	const std::vector<std::string> moves = {"a,x0", "a,x:(r0)+", "a,y:(r4)-n4", "a,x:(r0)+n0 a,y:(r4)+",
											"a,l:(r0)+", "a10,l:(r0)-", "x:(r0)+,x0 a,y1", "a,x1 y:(r4)+,y0"};
	std::vector<std::string> lines;
	std::vector<uint32_t> aluBytes;
	for (const std::string& op : operations)
		for (const std::string& move : moves)
		{
			lines.push_back(op + " " + move);
			aluBytes.push_back(0);
		}
	// MAX and MAXM (which the assembler leaves out) beside the same moves
	// of B: ADD's words with the operation's byte
	for (const uint32_t op : {0x1Du, 0x15u})
		for (std::string move : moves)
		{
			for (size_t at = 0; (at = move.find('a', at)) != std::string::npos && at + 1 < move.size() &&
								(move[at + 1] == ',' || move[at + 1] == '1');)
				move[at] = 'b';
			lines.push_back("add x0,a " + move);
			aluBytes.push_back(op);
		}
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size()) << "a56 failed";
	static constexpr uint64_t accs[] = {0x0040000000000000ull, 0x0080000000000000ull, 0x00FFFFFFFFFFFFFFull,
										0x007FFFFF80000000ull, 0x0000000000800000ull, 0x00C0000000000001ull};
	QuietLog quiet;
	uint32_t k = 0;
	for (size_t i = 0; i < lines.size(); ++i)
	{
		const uint32_t word = aluBytes[i] ? (words[i].first & ~0xFFu) | aluBytes[i] : words[i].first;
		const std::string name = aluBytes[i] ? hex6(word) : lines[i];
		for (uint32_t v = 0; v < 6; ++v, ++k)
		{
			Twins t;
			t.program(0x100, {word, 0x0C0101});	// the instruction, then jmp to itself
			DspRegs r = t.interpreted.dsp.regs();
			r.pc = 0x100;
			// (the register file's form: the 56 bits shifted left by 8)
			r.a = int64_t(accs[v] << 8);
			r.b = int64_t(accs[(v + 3 + k) % 6] << 8);
			r.x = (0x800001A5A5A5ull + k * 0x010203040506ull) & 0xFFFFFFFFFFFFull;
			r.y = (0x7FFFFF000001ull ^ (uint64_t(k) << 20)) & 0xFFFFFFFFFFFFull;
			r.sr = 0x300 | (k & 1) | (k % 3 == 0 ? 1u << SR_SM : 0);
			r.r[0] = 0x40 + k % 8;
			r.n[0] = 3;
			r.r[4] = 0x80 + k % 8;
			r.n[4] = 5;
			t.setRegs(r);
			ASSERT_EQ(t.run(10, 0x101), "") << name << ", A " << v;
			const JitBlockRuntimeData* b = t.compiler.blockAt(0x100);
			ASSERT_NE(b, nullptr) << name;
			EXPECT_EQ(b->nativeInstructions, b->instructions) << name;
		}
	}
	EXPECT_EQ(quiet.rewritten, 0u);
}

TEST(DspCompiler, SixteenRegistersHeldAcrossAPeripheralAccessMatchTheInterpreter)
{
	// R0-R7 and N0-N7 all held by one block (more than the callee-saved
	// host registers the pool has), a call into the peripherals between
	// their reads and their uses: every register and stored word as the
	// interpreter has them.
	auto load = [](uint32_t k) { return 0x40D800u | (3u << 20) | (k << 16) | (k << 8); };	// move x:(rk)+,nk
	auto store = [](uint32_t k) { return 0x405800u | (3u << 20) | (k << 16) | (k << 8); };	// move nk,x:(rk)+
	struct Case
	{
		const char* name;
		std::vector<uint32_t> between;
		uint32_t r7;
	};
	const Case cases[] = {
		{"a write of a peripheral register", {0x707000, 0xFFFF90}, 0xB0},	// move n0,x:$ffff90
		{"a read of a peripheral register", {0x56F000, 0xFFFF91}, 0xB0},	// move x:$ffff91,a
		{"R7 reaching the peripherals when running", {}, 0xFFFF92},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		QuietLog quiet;
		Twins t;
		std::vector<uint32_t> words;
		for (uint32_t k = 0; k < 8; ++k)
			words.push_back(load(k));
		words.insert(words.end(), c.between.begin(), c.between.end());
		for (uint32_t k = 0; k < 8; ++k)
			words.push_back(store(k));
		const uint32_t end = 0x100 + uint32_t(words.size());
		words.push_back(0x0C0000 | end);	// jmp to itself
		for (size_t i = 0; i < words.size(); ++i)
			t.setP(0x100 + uint32_t(i), words[i]);
		DspRegs r = t.interpreted.dsp.regs();
		r.pc = 0x100;
		for (uint32_t k = 0; k < 8; ++k)
		{
			r.r[k] = k == 7 ? c.r7 : 0x40 + 0x10 * k;
			r.n[k] = 0x111111 * (k + 1);
		}
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
			for (uint32_t a = 0x40; a < 0xC0; ++a)
				m->mem.set(MemArea_X, a, (a * 0x010203) & 0xFFFFFF);
		EXPECT_EQ(t.run(20, end), "");
		EXPECT_EQ(t.compiled.dsp.regs().pc, end);
		const JitBlockRuntimeData* b = t.compiler.blockAt(0x100);
		ASSERT_NE(b, nullptr);
		if (jitGenerates(JitGroup::Peripherals))
		{
			EXPECT_EQ(b->nativeInstructions, b->instructions);
		}
	}
}

TEST(DspCompiler, AddressUpdatesAtTheEdgesOfEachArithmeticGiveTheHardwareResults)
{
	// One update of r0 (move (r0)+, (r0)-, (r0)+n0 or -(r0) by move x:-(r0),x0)
	// under each kind of arithmetic, at the places where it wraps or carries:
	// the compiled result is the hardware's and the interpreter's.
	struct Case
	{
		const char* name;
		uint32_t word, m, r, n;
		uint32_t expected;
	};
	constexpr uint32_t Inc = 0x205800, Dec = 0x205000, IncN = 0x204800, PreDec = 0x44C000 | (7 << 11);
	static constexpr Case cases[] = {
		{"modulo 10 up from the top", Inc, 9, 9, 0, 0},
		{"modulo 10 down from the bottom", Dec, 9, 0, 0, 9},
		{"modulo 10 by 5 over the top", IncN, 9, 7, 5, 2},
		{"modulo 10 by 16, a multiple of the mask's size", IncN, 9, 7, 16, 0x17},
		{"modulo 10 by -2 under the bottom", IncN, 9, 0x21, 0xFFFFFE, 0x29},
		{"multiple wrap-around 16 up", Inc, 0x800F, 0x1F, 0, 0x10},
		{"reverse carry up from 0", Inc, 0, 0, 0, 1},
		{"reverse carry up from 1", Inc, 0, 1, 0, 0},
		{"reverse carry by 8 from 0", IncN, 0, 0, 8, 8},
		{"reverse carry by 8 from 8", IncN, 0, 8, 8, 4},
		{"linear up from the top", Inc, 0xFFFFFF, 0xFFFFFF, 0, 0},
		{"linear pre-decrement", PreDec, 0xFFFFFF, 0x40, 0, 0x3F},
	};
	for (const Case& c : cases)
	{
		Twins t;
		t.program(0x100, {c.word, 0x0C0101});
		DspRegs r = t.compiled.dsp.regs();
		r.r[0] = c.r;
		r.n[0] = c.n;
		t.setRegs(r);
		t.interpreted.dsp.set_m(0, c.m);
		t.compiled.dsp.set_m(0, c.m);
		EXPECT_EQ(t.run(10, 0x101), "") << c.name;
		EXPECT_EQ(t.compiled.dsp.regs().r[0], c.expected) << c.name;
		EXPECT_EQ(t.compiler.stats().nativeInstructions, t.compiler.stats().instructionsCompiled) << c.name;
	}
}

TEST(DspCompiler, EachConditionOfAJumpHoldsUnderExactlyTheConditionCodesItNames)
{
	// Jcc $200 under every one of the sixteen conditions, from every
	// combination of C, V, Z, N, U, E and L: the compiled jump is taken
	// exactly when the condition holds.
	const auto holds = dsptest::conditionHolds;
	for (uint32_t cc = 0; cc < 16; ++cc)
		for (uint32_t ccr = 0; ccr < 0x80; ++ccr)
		{
			Twins t;
			t.program(0x100, {0x0E0200 | (cc << 12), 0x0C0101});	// jcc $200; jmp *
			t.setP(0x200, 0x0C0200);
			DspRegs r = t.compiled.dsp.regs();
			r.sr = (r.sr & ~0xFFu) | ccr;
			t.setRegs(r);
			const uint32_t to = holds(cc, ccr) ? 0x200 : 0x101;
			EXPECT_EQ(t.run(4, to), "") << "cc " << cc << " ccr " << ccr;
			ASSERT_EQ(t.compiled.dsp.regs().pc, to) << "cc " << cc << " ccr " << ccr;
			EXPECT_GT(t.compiler.stats().nativeInstructions, 0u);
		}
}

TEST(DspCompiler, TheExtensionAndUnnormalisedBitsOfAResultFollowTheScalingMode)
{
	// tst a on values at the edges of the extension and of normalisation,
	// under no scaling, scaling down and scaling up: E is set when the bits
	// from 47 (48 down, 46 up) to 55 are not all equal, U when bits 47 and
	// 46 (48 and 47 down, 46 and 45 up) are equal; a jump on ES, NN and NR
	// reads them.
	static constexpr int64_t values[] = {0, -1, int64_t(1) << 47, int64_t(3) << 46, int64_t(1) << 46, int64_t(1) << 45,
										 -(int64_t(1) << 46), -(int64_t(1) << 47), -(int64_t(1) << 48), int64_t(1) << 48};
	for (const uint32_t scaling : {0u, 1u, 2u})	// none, down (S0), up (S1)
		for (const int64_t v : values)
			for (const uint32_t cc : {13u, 4u, 12u})	// es, nn, nr
			{
				const uint32_t top = 55, from = scaling == 1 ? 48 : scaling == 2 ? 46 : 47;
				const uint64_t bits = uint64_t(v) & ((uint64_t(1) << 56) - 1);
				const uint64_t field = bits >> from, ones = (uint64_t(1) << (top - from + 1)) - 1;
				const bool e = field != 0 && field != ones;
				const bool u = ((bits >> from) & 1) == ((bits >> (from - 1)) & 1);
				const bool z = bits == 0;
				const bool taken = cc == 13 ? e : cc == 4 ? !z && (u || e) : z || (!u && !e);
				Twins t;
				t.program(0x100, {0x200003, 0x0E0200 | (cc << 12), 0x0C0102});	// tst a; jcc $200; jmp *
				t.setP(0x200, 0x0C0200);
				DspRegs r = t.compiled.dsp.regs();
				r.a = int64_t(uint64_t(v) << 8);
				r.sr = (r.sr & ~(0xFFu | (3u << SR_S0))) | (scaling << SR_S0);
				t.setRegs(r);
				const std::string name = "scaling " + std::to_string(scaling) + " value " + std::to_string(v) + " cc " + std::to_string(cc);
				const uint32_t to = taken ? 0x200 : 0x102;
				EXPECT_EQ(t.run(4, to), "") << name;
				EXPECT_EQ(t.compiled.dsp.regs().pc, to) << name;
				EXPECT_EQ((t.compiled.dsp.regs().sr >> 4) & 3, (e ? 2u : 0u) | (u ? 1u : 0u)) << name;
			}
}

TEST(DspCompiler, BranchesJumpsAndCallsContinueAtTheirTargetsAndPushTheirReturnAddresses)
{
	// One branch, jump or call at $1000 (r0 = $FFFFFE, -2, or as given),
	// with C clear: CC (0) holds and CS (8) does not. The block ends at it;
	// the next PC, the pushed return address (0 without a call) and r0 are
	// the hardware's.
	struct Case
	{
		const char* name;
		uint32_t word, ext, r0, pc, pushed, r0After;
	};
	constexpr uint32_t At = 0x1000, R = 0xFFFFFE;
	static constexpr Case cases[] = {
		{"bra xxx -1", 0x050C00 | (0xF << 6) | 0x1F, 0, R, At - 1, 0, R},
		{"bra xxx +255", 0x050C00 | (0x7 << 6) | 0x1F, 0, R, At + 255, 0, R},
		{"bra xxx -256", 0x050C00 | (0x8 << 6), 0, R, At - 256, 0, R},
		{"bra xxxx 0", 0x0D10C0, 0, R, At, 0, R},
		{"bra xxxx -3", 0x0D10C0, 0xFFFFFD, R, At - 3, 0, R},
		{"bra r0 -2", 0x0D18C0, 0, R, At - 2, 0, R},
		{"bra r0 +16", 0x0D18C0, 0, 0x10, At + 0x10, 0, 0x10},
		{"bsr xxxx", 0x0D1080, 0x20, R, At + 0x20, At + 2, R},
		{"bsr xxx", 0x050800 | 0x05, 0, R, At + 5, At + 1, R},
		{"bsr r0", 0x0D1880, 0, R, At - 2, At + 1, R},
		{"bcc xxx taken", 0x050400 | 0x03, 0, R, At + 3, 0, R},
		{"bcs xxx not taken", 0x050400 | (8 << 12) | 0x03, 0, R, At + 1, 0, R},
		{"bcc xxxx taken", 0x0D1040, 0x40, R, At + 0x40, 0, R},
		{"bcs xxxx not taken", 0x0D1040 | 8, 0x40, R, At + 2, 0, R},
		{"bcc r0 taken", 0x0D1840, 0, R, At - 2, 0, R},
		{"bcs r0 not taken", 0x0D1840 | 8, 0, R, At + 1, 0, R},
		{"bscc r0 taken", 0x0D1800, 0, R, At - 2, At + 1, R},
		{"bscs r0 not taken", 0x0D1800 | 8, 0, R, At + 1, 0, R},
		{"bscc xxxx taken", 0x0D1000, 0x10, R, At + 0x10, At + 2, R},
		{"jmp xxx", 0x0C0FFF, 0, R, 0xFFF, 0, R},
		{"jmp absolute ea", 0x0AF080, 0x123456, R, 0x123456, 0, R},
		{"jmp (r0)+", 0x0AD880, 0, 0x2000, 0x2000, 0, 0x2001},
		{"jsr xxx", 0x0D0123, 0, R, 0x123, At + 1, R},
		{"jcc xxx taken", 0x0E0123, 0, R, 0x123, 0, R},
		{"jcs xxx not taken", 0x0E8123, 0, R, At + 1, 0, R},
		{"jcs absolute ea not taken", 0x0AF0A8, 0x123456, R, At + 2, 0, R},
		{"jscc xxx taken", 0x0F0123, 0, R, 0x123, At + 1, R},
		{"jscs xxx not taken", 0x0F8123, 0, R, At + 1, 0, R},
		{"jscc (r0)+ taken", 0x0BD8A0, 0, 0x2000, 0x2000, At + 1, 0x2001},
		{"jscs (r0)+ not taken", 0x0BD8A8, 0, 0x2000, At + 1, 0, 0x2001},
		{"jcs (r0)+ not taken", 0x0AD8A8, 0, 0x2000, At + 1, 0, 0x2001},
	};
	for (const Case& c : cases)
	{
		Twins t;
		t.program(At, {c.word, c.ext});
		DspRegs r = t.compiled.dsp.regs();
		r.r[0] = c.r0;
		r.sr &= ~0xFFu;
		t.setRegs(r);
		const uint32_t sp = r.sp;
		EXPECT_EQ(t.run(1), "") << c.name;
		const DspRegs& after = t.compiled.dsp.regs();
		EXPECT_EQ(after.pc, c.pc & 0xFFFFFF) << c.name;
		EXPECT_EQ(after.r[0], c.r0After) << c.name;
		if (c.pushed)
		{
			EXPECT_EQ(after.sp, sp + 1) << c.name;
			EXPECT_EQ((after.ss[after.sp & 15] >> 24) & 0xFFFFFF, c.pushed) << c.name;
		}
		else
			EXPECT_EQ(after.sp, sp) << c.name;
		EXPECT_GT(t.compiler.stats().nativeInstructions, 0u) << c.name;
	}
}

TEST(DspCompiler, BitTestBranchesTestTheOldAddressAndKeepTheConditionCodes)
{
	// A bit test of X:(r0)+ at $1000 (X:$20 = $000008, bit 3 set; the word
	// after it the displacement or the target $10), with C and N set: the
	// branch is taken exactly when the bit matches, r0 steps whether or not,
	// the calls push the address two words on, and the condition codes stay.
	struct Case
	{
		const char* name;
		uint32_t word, pc, pushed;
	};
	constexpr uint32_t At = 0x1000;
	static constexpr Case cases[] = {
		{"brclr #3 not taken", 0x0C9800 | 3, At + 2, 0},
		{"brset #3 taken", 0x0C9820 | 3, At + 0x10, 0},
		{"brclr #2 taken", 0x0C9800 | 2, At + 0x10, 0},
		{"bsclr #2 taken", 0x0D9800 | 2, At + 0x10, At + 2},
		{"bsclr #3 not taken", 0x0D9800 | 3, At + 2, 0},
		{"jclr #2 taken", 0x0A5880 | 2, 0x10, 0},
		{"jset #2 not taken", 0x0A58A0 | 2, At + 2, 0},
		{"jsset #3 taken", 0x0B58A0 | 3, 0x10, At + 2},
	};
	for (const Case& c : cases)
	{
		Twins t;
		t.program(At, {c.word, 0x10});
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->mem.set(MemArea_X, 0x20, 0x000008);
		DspRegs r = t.compiled.dsp.regs();
		r.r[0] = 0x20;
		r.sr = (r.sr & ~0xFFu) | 0x09;
		t.setRegs(r);
		EXPECT_EQ(t.run(1), "") << c.name;
		const DspRegs& after = t.compiled.dsp.regs();
		EXPECT_EQ(after.pc, c.pc) << c.name;
		EXPECT_EQ(after.r[0], 0x21u) << c.name;
		EXPECT_EQ(after.sp, r.sp + (c.pushed ? 1 : 0)) << c.name;
		if (c.pushed)
		{
			EXPECT_EQ((after.ss[after.sp & 15] >> 24) & 0xFFFFFF, c.pushed) << c.name;
		}
		EXPECT_EQ(after.sr & 0xFF, 0x09u) << c.name;
		EXPECT_GT(t.compiler.stats().nativeInstructions, 0u) << c.name;
	}
}


// Polling loops on a serial interface's status flag are recognised when the
// block is compiled: BTST on the status register followed by Bcc or Jcc back
// to it on the carry (CC waits for the bit to be set, CS for it to clear),
// and BRCLR, BRSET, JCLR and JSET on it branching to themselves. Each gets
// the skip of its interface, flag and awaited value; every other form none.
TEST(DspCompiler, LoopsPollingASerialStatusFlagGetTheSkipOfTheirInterfaceAndFlag)
{
	enum Chip { Esai, Essi, Other };
	struct Case
	{
		const char* what;
		Chip chip;
		std::vector<uint32_t> words;	// from $100 on: the polling instruction (and its word), then the branch
		SpinSkip expected;
		uint32_t periphStart = 0xFFFF80;	// $FF80 in sixteen-bit mode
	};
	const Case cases[] = {
		{"btst #6,x:<<$ffffb3 / bcc back", Esai, {0x017326, 0x0507DF}, &callDspSkipToEsaiSlot<true, 6>},
		{"btst #6 / bcs back waits for clear", Esai, {0x017326, 0x0587DF}, &callDspSkipToEsaiSlot<false, 6>},
		{"btst #6 / beq back", Esai, {0x017326, 0x05A7DF}, nullptr},
		{"btst #8 / bcc back", Esai, {0x017328, 0x0507DF}, &callDspSkipToEsaiSlot<true, 8>},
		{"btst #13 / bcs back", Esai, {0x01732D, 0x0587DF}, &callDspSkipToEsaiSlot<false, 13>},
		{"btst #15,x:$ffffb3 (absolute) / bcc back", Esai, {0x0B702F, 0xFFFFB3, 0x0507DE}, &callDspSkipToEsaiSlot<true, 15>},
		{"btst #15,x:$ffffb3 / bcc long back", Esai, {0x0B702F, 0xFFFFB3, 0x0D1040, 0xFFFFFE}, &callDspSkipToEsaiSlot<true, 15>},
		{"btst #6 / jcc back", Esai, {0x017326, 0x0E0100}, &callDspSkipToEsaiSlot<true, 6>},
		{"btst #6 / jcs back (absolute ea)", Esai, {0x017326, 0x0AF0A8, 0x000100}, &callDspSkipToEsaiSlot<false, 6>},
		{"btst #6 / jcc through r0", Esai, {0x017326, 0x0AE0A0}, nullptr},
		{"btst #6,y:<<$ffffb3 / bcc back", Esai, {0x017366, 0x0507DF}, nullptr},
		{"btst #6,x:<<$ffffb4 / bcc back", Esai, {0x017426, 0x0507DF}, nullptr},
		{"btst #7 / bcc back: no flag of the table", Esai, {0x017327, 0x0507DF}, nullptr},
		{"btst #6,x:(r0) / bcc back", Esai, {0x0B6026, 0x0507DF}, nullptr},
		{"btst #6 / bcc elsewhere", Esai, {0x017326, 0x0507DE}, nullptr},
		{"btst #6 / nop", Esai, {0x017326, 0x000000}, nullptr},
		{"jclr #15,x:<<$ffffb3,* ", Esai, {0x01B38F, 0x000100}, &callDspSkipToEsaiSlot<true, 15>},
		{"jset #15,x:<<$ffffb3,*", Esai, {0x01B3AF, 0x000100}, &callDspSkipToEsaiSlot<false, 15>},
		{"jclr #15,x:<<$ffffb3 elsewhere", Esai, {0x01B38F, 0x000104}, nullptr},
		{"brclr #6,x:<<$ffffb3,*", Esai, {0x04B306, 0x000000}, &callDspSkipToEsaiSlot<true, 6>},
		// the bit branches do not look at the space bit: Y names the same poll
		{"brclr #6,y:<<$ffffb3,*", Esai, {0x04B346, 0x000000}, &callDspSkipToEsaiSlot<true, 6>},
		{"jset #15,y:<<$ffffb3,*", Esai, {0x01B3EF, 0x000100}, &callDspSkipToEsaiSlot<false, 15>},
		{"jclr #3,y:<<$ffffa7,* (essi 1)", Essi, {0x01A7C3, 0x000100}, &callDspSkipToEssiSlot<true, 1, 3>},
		{"brset #7,y:<<$ffffb7,* (essi 0)", Essi, {0x04B767, 0x000000}, &callDspSkipToEssiSlot<false, 0, 7>},
		{"brclr #7,x:<<$ffffb7,* (essi 0)", Essi, {0x04B707, 0x000000}, &callDspSkipToEssiSlot<true, 0, 7>},
		{"brset #7,x:<<$ffffb7,* (essi 0)", Essi, {0x04B727, 0x000000}, &callDspSkipToEssiSlot<false, 0, 7>},
		{"brclr #2,x:<<$ffffa7,* (essi 1)", Essi, {0x04A702, 0x000000}, &callDspSkipToEssiSlot<true, 1, 2>},
		{"jset #3,x:<<$ffffa7,* (essi 1)", Essi, {0x01A7A3, 0x000100}, &callDspSkipToEssiSlot<false, 1, 3>},
		{"btst #6,x:<<$ffffb7 / bcc back (essi 0)", Essi, {0x017726, 0x0507DF}, &callDspSkipToEssiSlot<true, 0, 6>},
		{"brclr #7,x:<<$ffffb7 one word on", Essi, {0x04B707, 0x000001}, nullptr},
		{"brclr #4,x:<<$ffffb7,*: no flag of the table", Essi, {0x04B704, 0x000000}, nullptr},
		{"brclr #6,x:<<$ffffb3,* on a 56303", Essi, {0x04B306, 0x000000}, nullptr},
		{"brclr #7,x:<<$ffffb7,* on a 56362", Esai, {0x04B707, 0x000000}, nullptr},
		{"btst #6,x:<<$ffffb3 / bcc back without serial peripherals", Other, {0x017326, 0x0507DF}, nullptr},
		// in sixteen-bit mode X:$FFB3 is the ESAI's status register, outside it plain memory
		{"btst #15,x:$ffb3 / bcs back, sixteen-bit", Esai, {0x0B702F, 0x00FFB3, 0x0587DE}, &callDspSkipToEsaiSlot<false, 15>, 0xFF80},
		{"btst #15,x:$ffb3 / bcs back", Esai, {0x0B702F, 0x00FFB3, 0x0587DE}, nullptr},
		{"btst #15,x:$ff7f / bcs back, sixteen-bit", Esai, {0x0B702F, 0x00FF7F, 0x0587DE}, nullptr, 0xFF80},
	};
	for (const Case& c : cases)
	{
		Memory mem(MemSize);
		Peripherals56362 esai;
		Peripherals56303 essi;
		PeripheralsNop nop, nopY;
		DSP dsp(mem, c.chip == Esai ? static_cast<IPeripherals*>(&esai) : c.chip == Essi ? static_cast<IPeripherals*>(&essi) : &nop, &nopY);
		for (size_t i = 0; i < c.words.size(); ++i)
			mem.set(MemArea_P, 0x100 + uint32_t(i), c.words[i]);
		const uint32_t word = c.words[0];
		const uint32_t len = dsp.opcodes().getOpcodeLength(word);
		Instruction a, b;
		dsp.opcodes().getInstructionTypes(word, a, b);
		EXPECT_EQ(btstSerialStatusSpinloop(dsp, a, 0x100, len, word, c.words[1], c.periphStart), c.expected) << c.what;
	}
}

// A bit branch polling the status register to itself skips to the next
// frame sync in the interpreter and in generated code alike, whichever space
// its space bit names (the read itself goes to the block it names).
TEST(DspCompiler, ABitBranchPollingTheSerialStatusSkipsInEitherSpaceInTheInterpreterAndInGeneratedCode)
{
	QuietLog quiet;
	struct EsaiMachine
	{
		EsaiMachine() : mem(MemSize), dsp(mem, &periph, &periphY) {}
		Memory mem;
		Peripherals56362 periph;
		PeripheralsNop periphY;
		DSP dsp;
	};
	// (the first step of each: one pass, skipped on to the frame sync
	// where RFS, bit 6, is clear in the ESAI's status; Y:$FFFFB3 reads 0)
	for (const uint32_t word : {0x04B306u /* brclr #6,x:<<$ffffb3,* */, 0x04B346u /* brclr #6,y:<<$ffffb3,* */,
								0x01B386u /* jclr #6,x:<<$ffffb3,* */, 0x01B3C6u /* jclr #6,y:<<$ffffb3,* */})
	{
		EsaiMachine interpreted, compiled;
		const uint32_t ext = (word >> 16) == 0x04 ? 0x000000 : 0x000040;
		// the transmitter on (TCCR, TCR: TE0) on the interpreter, then the poll
		const uint32_t prog[] = {0x46F400, 0x000200, 0x04C6D6, 0x46F400, 0x000001, 0x04C6D5, 0, 0, 0, 0, word, ext};
		for (EsaiMachine* m : {&interpreted, &compiled})
		{
			m->periph.getEsaiClock().setCyclesPerSample(1000);
			for (uint32_t i = 0; i < std::size(prog); ++i)
				m->mem.set(MemArea_P, 0x36 + i, prog[i]);
			m->dsp.clearOpcodeCache();
			m->dsp.regs().pc = 0x36;
			for (int i = 0; i < 9 && m->dsp.regs().pc != 0x40; ++i)
				m->dsp.exec();
			ASSERT_EQ(m->dsp.regs().pc, 0x40u);
		}
		ASSERT_EQ(interpreted.periph.getEsai().readStatusRegister() & (1u << 6), 0u);
		const uint32_t remaining = interpreted.periph.getEsaiClock().getRemainingInstructionsForFrameSync();
		ASSERT_GT(remaining, 1u);
		const uint64_t before = interpreted.dsp.regs().instructions;
		interpreted.dsp.exec();
		EXPECT_EQ(interpreted.dsp.regs().instructions - before, 1u + remaining) << std::hex << word;
		EXPECT_EQ(interpreted.dsp.regs().pc, 0x40u) << std::hex << word;
		Jit jit(compiled.dsp);
		jit.run(1);
		while (interpreted.dsp.regs().instructions < compiled.dsp.regs().instructions)
			interpreted.dsp.exec();
		EXPECT_EQ(coreDifferences(interpreted.dsp, compiled.dsp, "interpreter", "compiled", Waiting::Ignored), "")
			<< std::hex << word;
		EXPECT_GE(compiled.dsp.regs().instructions - before, 1u + remaining) << std::hex << word;
	}
}

// BTST on a serial status register that polls in no loop (what follows is
// no branch back to it) is generated as a read of the register, on the
// ESAI's and on both ESSIs', C the bit as the interpreter gives it.
TEST(DspCompiler, ABitTestOfASerialStatusRegisterOutsideAPollingLoopIsGenerated)
{
	QuietLog quiet;
	struct SerialMachine
	{
		explicit SerialMachine(bool essi) : mem(MemSize), dsp(mem, essi ? static_cast<IPeripherals*>(&essiBlock) : &esaiBlock, &periphY) {}
		Memory mem;
		Peripherals56362 esaiBlock;
		Peripherals56303 essiBlock;
		PeripheralsNop periphY;
		DSP dsp;
	};
	struct Case
	{
		const char* what;
		bool essi;
		std::vector<uint32_t> words;
	};
	const Case cases[] = {
		{"btst #6,x:<<$ffffb3 / nop", false, {0x017326, 0x000000}},
		{"btst #15,x:$ffffb3 / move sr,x0", false, {0x0B702F, 0xFFFFB3, 0x0444B9}},
		{"btst #13,x:<<$ffffb3 / bcs on", false, {0x01732D, 0x058401}},
		{"btst #7,x:<<$ffffb7 / nop (essi 0)", true, {0x017727, 0x000000}},
		{"btst #2,x:<<$ffffa7 / move sr,x0 (essi 1)", true, {0x016722, 0x0444B9}},
	};
	for (const Case& c : cases)
	{
		SerialMachine interpreted(c.essi), compiled(c.essi);
		std::vector<uint32_t> prog = c.words;
		const uint32_t park = 0x100 + uint32_t(prog.size());
		prog.push_back(0x0C0000 | park);
		for (SerialMachine* m : {&interpreted, &compiled})
		{
			for (uint32_t i = 0; i < prog.size(); ++i)
				m->mem.set(MemArea_P, 0x100 + i, prog[i]);
			m->dsp.clearOpcodeCache();
			m->dsp.regs().pc = 0x100;
			m->dsp.regs().sr = 0x301;
		}
		Jit jit(compiled.dsp);
		jit.run(1);
		while (interpreted.dsp.regs().instructions < compiled.dsp.regs().instructions)
			interpreted.dsp.exec();
		EXPECT_EQ(coreDifferences(interpreted.dsp, compiled.dsp, "interpreter", "compiled", Waiting::Ignored), "") << c.what;
		EXPECT_EQ(compiled.dsp.regs().pc, park) << c.what;
		EXPECT_EQ(jit.stats().interpretedInstructions, 0u) << c.what;
		EXPECT_GE(jit.stats().nativeInstructions, 2u) << c.what;
	}
}

// The skip adds the instructions up to the next frame sync to both counters
// where the flag does not have the awaited value yet, nothing where it has.
TEST(DspCompiler, ASerialStatusSkipMovesTheCountersOnToTheNextFrameSyncOnlyWhileTheFlagIsNotThere)
{
	Memory mem(MemSize);
	Peripherals56362 esai;
	PeripheralsNop nopY;
	DSP dsp(mem, &esai, &nopY);
	esai.getEsaiClock().setCyclesPerSample(1000);
	// the transmitter on (TCCR, TCR: TE0), then a few instructions
	const uint32_t prog[] = {0x46F400, 0x000200, 0x04C6D6, 0x46F400, 0x000001, 0x04C6D5, 0, 0, 0, 0};
	for (uint32_t i = 0; i < std::size(prog); ++i)
		mem.set(MemArea_P, 0x40 + i, prog[i]);
	dsp.regs().pc = 0x40;
	for (int i = 0; i < 8; ++i)
		dsp.exec();
	const bool set = (esai.getEsai().readStatusRegister() >> 15) & 1;
	const uint32_t remaining = esai.getEsaiClock().getRemainingInstructionsForFrameSync();
	ASSERT_GT(remaining, 0u);
	for (const bool waitForSet : {false, true})
	{
		const uint64_t instructions = dsp.regs().instructions, cycles = dsp.regs().cycles;
		(waitForSet ? &callDspSkipToEsaiSlot<true, 15> : &callDspSkipToEsaiSlot<false, 15>)(&dsp);
		const uint64_t skipped = waitForSet == set ? 0 : remaining;
		EXPECT_EQ(dsp.regs().instructions - instructions, skipped) << waitForSet;
		EXPECT_EQ(dsp.regs().cycles - cycles, skipped) << waitForSet;
	}
	const uint64_t instructions = dsp.regs().instructions, cycles = dsp.regs().cycles;
	skipToFrameSync(&dsp, 7);
	EXPECT_EQ(dsp.regs().instructions, instructions + 7);
	EXPECT_EQ(dsp.regs().cycles, cycles + 7);
}

// A loop waiting for the ESAI's transmit flag through BTST on its status
// register's absolute address skips alike in the interpreter and in
// generated code: X:$FFFFB3, and X:$FFB3 in sixteen-bit mode (where it is
// that register). Both counters and each frame sent match after every block.
TEST(DspCompiler, APollingLoopOnTheSerialStatusRegisterSkipsAlikeInTheInterpreterAndInGeneratedCode)
{
	QuietLog quiet;
	struct EsaiMachine
	{
		EsaiMachine() : mem(MemSize), dsp(mem, &periph, &periphY) {}
		Memory mem;
		Peripherals56362 periph;
		PeripheralsNop periphY;
		DSP dsp;
	};
	for (const bool sixteenBit : {false, true})
	{
		SCOPED_TRACE(sixteenBit ? "x:$ffb3, sixteen-bit" : "x:$ffffb3");
		EsaiMachine interpreted, compiled;
		const std::vector<std::pair<uint32_t, uint32_t>> prog = {
			{0x40, 0x46F400}, {0x41, 0x000200}, {0x42, 0x04C6D6},	// move #>$200,y0 / movep y0,x:<<$ffffb6 (TCCR)
			{0x43, 0x46F400}, {0x44, 0x000001}, {0x45, 0x04C6D5},	// move #>1,y0 / movep y0,x:<<$ffffb5 (TCR: TE0)
			{0x46, 0x44F400}, {0x47, 0x000100},						// move #>$100,x0
			{0x48, 0x0B702F}, {0x49, sixteenBit ? 0x00FFB3u : 0xFFFFB3u},	// wait: btst #15,x:$ffb3 (x:$ffffb3)
			{0x4A, 0x0507DE},										// bcc wait
			{0x4B, 0x04CEC0},										// movep a,x:<<$ffffa0
			{0x4C, 0x200040},										// add x0,a
			{0x4D, 0x0C0048},										// jmp <wait
		};
		for (EsaiMachine* m : {&interpreted, &compiled})
		{
			m->periph.getEsaiClock().setCyclesPerSample(1000);
			for (const auto& [a, w] : prog)
				m->mem.set(MemArea_P, a, w);
			m->dsp.clearOpcodeCache();
			DspRegs& r = m->dsp.regs();
			r.pc = 0x40;
			r.a = 0;
			if (sixteenBit)
				r.sr |= 1u << SR_SC;
		}
		Jit jit(compiled.dsp);
		std::vector<uint32_t> sent[2];
		auto take = [](EsaiMachine& m, std::vector<uint32_t>& out) {
			while (m.periph.getEsai().hasTxFrame())
			{
				const auto f = m.periph.getEsai().readTxFrame();
				for (uint32_t s = 0; s < f.slotCount; ++s)
					out.push_back(f.slots[s][0]);
			}
		};
		std::string differences;
		uint64_t blocks = 0;
		while (blocks < 20000 && sent[1].size() < 50 && differences.empty())
		{
			jit.run(1);
			++blocks;
			while (interpreted.dsp.regs().instructions < compiled.dsp.regs().instructions)
				interpreted.dsp.exec();
			take(interpreted, sent[0]);
			take(compiled, sent[1]);
			differences = coreDifferences(interpreted.dsp, compiled.dsp, "interpreter", "compiled", Waiting::Ignored);
		}
		EXPECT_EQ(differences, "") << "after block " << blocks;
		EXPECT_EQ(sent[0], sent[1]);
		ASSERT_EQ(sent[1].size(), 50u);
		EXPECT_LT(blocks, 50u * 10) << "a few blocks a slot: the loop skips";
		EXPECT_NEAR(double(compiled.dsp.regs().instructions) / 50.0, 1000.0, 50.0);
	}
}

// The moves whose six-bit register field names a control register (the
// displaced moves, MOVE(M), MOVEP and MOVE(C) S1,D2 on both sides) are
// generated: M registers, EP, VBA, SC, SZ, SR, OMR, SP, SSH (popping and
// pushing), SSL, LA and LC, with the block ending after a write of the
// modes it was written for.
TEST(DspCompiler, ControlRegistersNamedByTheSixBitRegisterFieldsOfMovesAreGeneratedAndMatchTheInterpreter)
{
	struct Case
	{
		const char* what;
		std::vector<uint32_t> words;
	};
	const Case cases[] = {
		{"move m3,x:(r0+5)", {0x0A70A3, 0x000005}},
		{"move y:(r1+3),m2", {0x0B71E2, 0x000003}},
		{"move ssh,x:(r2+1)", {0x0A72BC, 0x000001}},
		{"move x:(r3+0),la", {0x0A73FE, 0x000000}},
		{"move x:(r4-1),sr", {0x0A74F9, 0xFFFFFF}},
		{"move omr,y:(r5+2)", {0x0B75BA, 0x000002}},
		{"move x:(r6+0),ssh", {0x0A76FC, 0x000000}},
		{"movem omr,p:$20", {0x07203A}},
		{"movem p:$21,vba", {0x07A130}},
		{"movem sz,p:(r0)+", {0x075838}},
		{"movem p:(r1)+,m7", {0x07D9A7}},
		{"movep sp,x:$ffffc5", {0x08FB05}},
		{"movep x:$ffff85,ep", {0x046A85}},
		{"movep y:$ffff86,lc", {0x047F26}},
		{"movec sc,m3", {0x0463B1}},
		{"movec ep,vba", {0x04EAB0}},
		{"movec la,ssl", {0x047DBE}},
		{"movec m4,omr", {0x04E4BA}},
	};
	for (const Case& c : cases)
	{
		Twins t;
		std::vector<uint32_t> words = c.words;
		words.push_back(0x000008);	// inc a, after the block a mode write ends
		const uint32_t park = t.programThenPark(words);
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		for (uint32_t i = 0; i < 8; ++i)
		{
			r.r[i] = 0x40 + 0x10 * i;
			r.n[i] = 1;
			r.m[i] = i == 3 ? 0x00000F : 0xFFFFFF;
		}
		r.ep = 0x123456;
		r.vba = 0x000200;
		r.sc = 3;
		r.sz = 0x000456;
		r.la = 0x000789;
		r.lc = 0x000042;
		r.sp = 2;
		r.ss[1] = (uint64_t(0x000111) << 24) | 0x000222;
		r.ss[2] = (uint64_t(0x000333) << 24) | 0x000444;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
			for (uint32_t a = 0; a < 0x100; ++a)
			{
				m->mem.set(MemArea_X, a, 0x010000 + a);
				m->mem.set(MemArea_Y, a, 0x020000 + a);
				m->mem.set(MemArea_P, a, 0x000010 + (a & 7));
			}
		// peripheral words that are sensible register values
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->periphX.write(0xFFFF85, 0x000ABC);
			m->periphY.write(0xFFFF86, 0x000033);
		}
		EXPECT_EQ(t.run(4, park), "") << c.what;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.what;
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.what;
	}
}

// A parallel move into A2 or B2 is generated beside a data ALU operation
// that leaves that accumulator alone: one that writes the other, and TST
// and CMP, which write none.
// A move into the extension byte (A2, B2) of the accumulator that the data
// ALU operation beside it writes is generated: where the operation changes
// the accumulator its result stays, where it leaves it as it was (adding
// zero, OR with zero) the byte the move wrote stays.
TEST(DspCompiler, AnExtensionByteMovedBesideADataAluOperationOnTheSameAccumulatorIsGenerated)
{
	const std::vector<std::string> lines = {
		"add x0,a x:(r0)+,a2", "or x0,a #$15,a2", "add x0,b b,b2", "asl a a1,a2", "mac x0,y0,b y:$5,b2", "tfr x0,a y:(r0)-,a2",
		"move #$81,a2",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size());
	for (size_t i = 0; i < lines.size(); ++i)
		for (const uint32_t x0 : {0x000000u, 0x400000u})
		{
			Twins t;
			std::vector<uint32_t> prog = {words[i].first};
			if (t.compiled.dsp.opcodes().getOpcodeLength(words[i].first) == 2)
				prog.push_back(words[i].second);
			const uint32_t park = t.programThenPark(prog);
			DspRegs r = t.compiled.dsp.regs();
			r.pc = 0x100;
			r.a = accWords(0x01, 0x234567, 0x89ABCD);
			r.b = accWords(0xFF, 0xCBA987, 0x654321);
			r.x = 0x7F0000000000ull | x0;
			r.y = 0x2000000C0000ull;
			r.r[0] = 0x20;
			t.setRegs(r);
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				m->mem.set(MemArea_X, 0x20, 0x0000A5);
				m->mem.set(MemArea_Y, 0x20, 0x00007E);
				m->mem.set(MemArea_Y, 0x05, 0x00017F);
			}
			EXPECT_EQ(t.run(3, park), "") << lines[i] << " x0 " << x0;
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << lines[i] << " x0 " << x0;
		}
	// worked by hand: adding zero leaves A, so the byte moved in stays;
	// adding X0 replaces A whole with the sum
	for (const uint32_t x0 : {0x000000u, 0x400000u})
	{
		Twins t;
		const uint32_t park = t.programThenPark({words[0].first});
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.a = accWords(0x01, 0x234567, 0x89ABCD);
		r.x = x0;
		r.r[0] = 0x20;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
			m->mem.set(MemArea_X, 0x20, 0x0000A5);
		EXPECT_EQ(t.run(3, park), "");
		const int64_t expected = x0 ? accWords(0x01, 0x634567, 0x89ABCD) : accWords(0xA5, 0x234567, 0x89ABCD);
		for (Machine* m : {&t.interpreted, &t.compiled})
			EXPECT_EQ(m->dsp.regs().a, expected) << std::hex << x0;
	}
}

TEST(DspCompiler, AnExtensionByteMovedBesideADataAluOperationOnTheOtherAccumulatorIsGenerated)
{
	const std::vector<std::string> lines = {
		"add x0,a #$15,b2", "tst a #$81,a2", "asl b x:(r0)+,a2", "cmp x0,b a1,b2", "mac x0,y0,a y:$5,b2", "tfr a,b x1,a2",
	};
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size());
	for (size_t i = 0; i < lines.size(); ++i)
	{
		Twins t;
		std::vector<uint32_t> prog = {words[i].first};
		if (t.compiled.dsp.opcodes().getOpcodeLength(words[i].first) == 2)
			prog.push_back(words[i].second);
		const uint32_t park = t.programThenPark(prog);
		DspRegs r = t.compiled.dsp.regs();
		r.pc = 0x100;
		r.a = accWords(0x01, 0x234567, 0x89ABCD);
		r.b = accWords(0xFF, 0xCBA987, 0x654321);
		r.x = 0x7F0000400000ull;
		r.y = 0x2000000C0000ull;
		r.r[0] = 0x20;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->mem.set(MemArea_X, 0x20, 0x0000A5);
			m->mem.set(MemArea_Y, 0x05, 0x00017F);
		}
		EXPECT_EQ(t.run(3, park), "") << lines[i];
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << lines[i];
	}
}

namespace
{
	// The words of one assembled instruction per line, laid out one after
	// the other.
	std::vector<uint32_t> programWords(const std::vector<std::string>& lines)
	{
		const auto words = assembleLines(lines);
		std::vector<uint32_t> out;
		if (words.size() != lines.size())
			return out;
		for (const auto& [w, ext] : words)
		{
			out.push_back(w);
			if (Opcodes().getOpcodeLength(w) == 2)
				out.push_back(ext);
		}
		return out;
	}
}

// Stores, loads, L moves, bit operations, MOVEC, MOVEM and MOVEP at
// absolute addresses where memory holds no word (the first word beyond X,
// Y or P and one far beyond), beside the last word of memory, alone and
// repeated once and several times: the load takes 0 and the store is
// dropped, as the core does, in both address modes and with the stores
// through the core's memory write too, and nothing runs on the
// interpreter.
TEST(DspCompiler, AccessesAtAbsoluteAddressesBeyondMemoryAreGeneratedAsTheCoreRunsThem)
{
	QuietLog quiet;
	const std::vector<std::vector<std::string>> cases = {
		{"move x0,x:$3fff", "move x:$3fff,b"},
		{"move x0,x:$4000", "move x:$4000,b"},
		{"move y1,y:$4000", "move y:$4000,a"},
		{"move x1,y:$fff0", "move y:$fff0,x0"},
		{"move a,l:$3fff", "move l:$3fff,b"},
		{"move a,l:$4000", "move l:$4000,b"},
		{"move l:$4000,y", "move l:$7fff,x"},
		{"move y,l:$4000", "move l:$4000,y"},
		{"bset #1,x:$4000", "move x:$4000,a"},
		{"bclr #23,y:$4000"},
		{"bchg #0,x:$6000"},
		{"btst #5,y:$4000"},
		{"movec m2,x:$4000", "movec x:$4000,m3"},
		{"movec y:$5000,la", "movec sr,y:$5000"},
		{"movem x0,p:$4000", "movem p:$4000,y0"},
		{"movem p:$3fff,y0", "movem a1,p:$7000"},
		{"move x:$4000,a b,y0", "move y:$4000,b"},
		{"move a,x:$4000 b,y1", "move x:$4000,x1"},
		{"dc $07F00C,$004000 ; movep x:$4000,x:$ffff8c", "dc $07F04D,$004001 ; movep y:$4001,x:$ffff8d"},
		{"dc $07700C,$004000 ; movep x:$ffff8c,x:$4000", "move x:$4000,y1"},
		{"rep #1", "move x0,x:$4000", "move x:$4000,a"},
		{"rep #3", "move a,x:$4000", "move x:$4000,b"},
		{"rep #3", "move x:$4000,a", "move x0,x:$3fff"},
		{"rep #7", "move a,l:$4000", "move l:$4000,y"},
		{"rep #2", "bchg #4,y:$4000", "btst #4,y:$4000"},
		{"rep #5", "mac x0,y0,a y:$4000,x1", "move x1,x:$3ffe"},
	};
	for (const bool sixteenBit : {false, true})
		for (const bool throughCore : {false, true})
			for (const auto& lines : cases)
			{
				const std::string what = joinedLines(lines) + (sixteenBit ? " (sixteen-bit addresses)" : "") +
										 (throughCore ? " (stores through the core)" : "");
				const std::vector<uint32_t> words = programWords(lines);
				ASSERT_FALSE(words.empty()) << what;
				JitConfig config = generatingAll();
				config.memoryWritesThroughDsp = throughCore;
				Twins t(MemSize, config);
				const uint32_t park = t.programThenPark(words);
				DspRegs r = t.interpreted.dsp.regs();
				r.pc = 0x100;
				r.x = 0x123456654321ull;
				r.y = 0x400000200000ull;
				r.a = accWords(0x00, 0x123456, 0x789ABC);
				r.b = accWords(0xFF, 0x876543, 0x210FED);
				r.sr = (r.sr & ~1u) | 1u;	// C set: a bit test beyond memory clears it
				if (sixteenBit)
					r.sr |= 1u << SR_SC;
				t.setRegs(r);
				for (Machine* m : {&t.interpreted, &t.compiled})
				{
					m->mem.set(MemArea_X, 0x3FFF, 0x654321);
					m->mem.set(MemArea_Y, 0x3FFF, 0x0BCDEF);
					m->mem.set(MemArea_P, 0x3FFF, 0x0ABCDE);
				}
				EXPECT_EQ(t.run(8, park), "") << what;
				EXPECT_EQ(t.compiled.dsp.regs().pc, park) << what;
				EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << what;
			}

	// worked by hand: a load beyond memory gives 0, a bit change there
	// stores nothing (the bit read back is clear) and tests the clear bit
	Twins t;
	const uint32_t park = t.programThenPark(programWords({"move l:$4000,b", "bset #1,x:$4000", "move x:$4000,a"}));
	DspRegs r = t.interpreted.dsp.regs();
	r.pc = 0x100;
	r.a = accWords(0x00, 0x123456, 0x789ABC);
	r.b = accWords(0xFF, 0x876543, 0x210FED);
	r.sr |= 1u;
	t.setRegs(r);
	EXPECT_EQ(t.run(4, park), "");
	EXPECT_EQ(t.compiled.dsp.regs().b, 0);
	EXPECT_EQ(t.compiled.dsp.regs().a, 0);
	EXPECT_EQ(t.compiled.dsp.regs().sr & 1u, 0u) << "the bit of a word beyond memory is clear";
	EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u);
}

// The same in the layouts of a memory with a bridge ($8000 on, of $10000
// words; mirrored where the host maps it, else folded onto P) and of one
// without a bridge: the words at $FFFF, $10000 and $1FFFF, stored, loaded
// and repeated, leave the registers and the last words as the
// interpreter leaves them, all generated.
TEST(DspCompiler, AccessesBeyondABridgedMemoryAreGeneratedAsTheCoreRunsThem)
{
	QuietLog quiet;
	const std::vector<std::string> lines = {
		"move x0,x:$ffff", "move x:$ffff,a", "move y1,y:$10000", "move y:$10000,b", "move a,l:$1ffff",
		"move l:$1ffff,y", "bset #3,x:$10000", "movem x1,p:$10000", "movem p:$10000,x0", "rep #3",
		"move b,y:$10001", "move x0,x:$7fff", "move x:$7fff,a",
	};
	const std::vector<uint32_t> words = programWords(lines);
	ASSERT_FALSE(words.empty());
	for (const uint32_t bridge : {0x8000u, 0u})
	{
		auto runOn = [&](bool compiled, std::string& layout) {
			dsp56k::Memory mem(0x10000, 0x10000, bridge);
			layout = bridge == 0 ? "no bridge" : mem.hasMemoryBuffer() ? "mirrored layout" : "plain layout";
			PeripheralsNop px, py;
			DSP dsp(mem, &px, &py);
			uint32_t at = 0x100;
			for (const uint32_t w : words)
				mem.set(MemArea_P, at++, w);
			mem.set(MemArea_P, at, 0x0C0000 | at);
			for (const uint32_t a : {0x7FFFu, 0x8000u, 0xFFFFu})
			{
				mem.set(MemArea_X, a, 0x100000 + a);
				mem.set(MemArea_Y, a, 0x200000 + a);
				mem.set(MemArea_P, a, 0x300000 + a);
			}
			dsp.clearOpcodeCache();
			DspRegs& r = dsp.regs();
			r.sr = 0x300;
			r.x = 0x123456789ABCull;
			r.y = 0x0FEDCB0A9876ull;
			r.a = accWords(0x00, 0x123456, 0x789ABC);
			r.b = accWords(0xFF, 0x876543, 0x210FED);
			r.pc = 0x100;
			std::ostringstream out;
			out << std::hex;
			runToTheEnd(dsp, at, compiled, out);
			out << "pc " << r.pc << " a " << r.a << " b " << r.b << " x " << r.x << " y " << r.y << " sr " << r.sr << "; ";
			for (const uint32_t a : {0x7FFFu, 0x8000u, 0xFFFEu, 0xFFFFu})
				out << a << ": " << mem.get(MemArea_X, a) << " " << mem.get(MemArea_Y, a) << " " << mem.get(MemArea_P, a) << "; ";
			return out.str();
		};
		std::string layout;
		const std::string interpreted = runOn(false, layout);
		const std::string compiled = runOn(true, layout);
		EXPECT_EQ(compiled, interpreted) << layout;
		EXPECT_NE(compiled.find("all generated"), std::string::npos) << layout;
	}
}

// REP of AND Y0,A Y:(R7)+,B2 ($5BDF56), and of its store form, with R7
// stepping a modulo buffer that lies wholly beyond memory, starts at the
// first word beyond it, ends at its last word, or straddles its end (and
// wraps back into it), repeated once, a few times and as a host loop, by an
// immediate count and from a register; the same in a DO loop that goes
// round inside its block. Registers and the words at the end of memory
// as in the interpreter, all generated.
TEST(DspCompiler, RepeatedMovesThroughAModuloBufferBeyondMemoryAreGenerated)
{
	QuietLog quiet;
	struct Case
	{
		const char* what;
		std::vector<std::string> lines;
		uint32_t memSize, r7, m7;
	};
	const char* load = "and y0,a y:(r7)+,b2";
	const char* store = "and y0,a b,y:(r7)+";
	const std::vector<Case> cases = {
		{"wholly beyond, one pass", {"rep #1", load}, 0x4000, 0x5008, 0xF},
		{"wholly beyond, three passes", {"rep #3", load}, 0x4000, 0x5008, 0xF},
		{"wholly beyond, wrapping", {"rep #20", load}, 0x4000, 0x500C, 0xF},
		{"wholly beyond, counted by X0", {"rep x0", load}, 0x4000, 0x5008, 0xF},
		{"wholly beyond, stores", {"rep #6", store}, 0x4000, 0x500E, 0xF},
		{"from the first word beyond", {"rep #3", load}, 0x4000, 0x4000, 0xF},
		{"the buffer ending at the last word", {"rep #3", load}, 0x4000, 0x3FFE, 0xF},
		{"the last word, stores", {"rep #3", store}, 0x4000, 0x3FFE, 0xF},
		{"straddling the end", {"rep #5", load}, 0x6000, 0x5FFE, 0x2FFF},
		{"straddling the end, wrapping into memory", {"rep #4", load}, 0x6000, 0x6FFE, 0x2FFF},
		{"straddling the end, as a host loop", {"rep #30", load}, 0x6000, 0x5FF0, 0x2FFF},
		{"straddling the end, stores", {"rep #6", store}, 0x6000, 0x6FFD, 0x2FFF},
		{"straddling the end, counted by X0", {"rep x0", store}, 0x6000, 0x5FFD, 0x2FFF},
		{"a DO loop, wholly beyond", {"do #20,*+4", load, "move x0,x:(r7)+"}, 0x4000, 0x5008, 0xF},
		{"a DO loop, straddling", {"do #20,*+4", store, "move x:(r7)+,x1"}, 0x6000, 0x5FF8, 0x2FFF},
	};
	for (const Case& c : cases)
	{
		const std::vector<uint32_t> words = programWords(c.lines);
		ASSERT_FALSE(words.empty()) << c.what;
		Twins t(c.memSize);
		const uint32_t park = t.programThenPark(words);
		DspRegs r = t.interpreted.dsp.regs();
		r.pc = 0x100;
		r.x = 0x654321000007ull;	// X0 = 7 passes
		r.y = 0x111111F0F0F0ull;
		r.a = accWords(0x00, 0x123456, 0x789ABC);
		r.b = accWords(0x3C, 0x223456, 0x789ABC);
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->dsp.set_m(7, c.m7);
			m->dsp.regs().r[7] = c.r7;
			for (uint32_t a = c.memSize - 0x20; a < c.memSize; ++a)
				m->mem.set(MemArea_Y, a, 0x0100A5 + a);
		}
		EXPECT_EQ(t.run(40, park), "") << c.what;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.what;
		// (the twins compare the first words of memory only)
		for (uint32_t a = c.memSize - 0x20; a < c.memSize; ++a)
		{
			EXPECT_EQ(t.compiled.mem.get(MemArea_Y, a), t.interpreted.mem.get(MemArea_Y, a)) << c.what << " y:" << a;
			EXPECT_EQ(t.compiled.mem.get(MemArea_X, a), t.interpreted.mem.get(MemArea_X, a)) << c.what << " x:" << a;
		}
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.what;
	}
}

// A REP or loop block written while R7 points into plain memory, run again
// with R7 elsewhere: beyond memory its accesses are tested one by one (the
// words beyond read as 0, stores dropped), nothing interpreted. So also a
// data ALU operation beside two moves through R3 and R7 both stepping
// modulo buffers (the most temporaries a pass testing each access holds).
TEST(DspCompiler, RepeatedMovesWrittenInsideMemoryRunAlsoBeyondIt)
{
	QuietLog quiet;
	struct Case
	{
		const char* what;
		std::vector<std::string> lines;
		uint32_t r7Written, r7Run, m7;
		// R3 in a buffer of 16 where the block is written, and where run
		uint32_t r3Run = ~0u;
	};
	const char* load = "and y0,a y:(r7)+,b2";
	const char* store = "and y0,a b,y:(r7)+";
	const char* both = "move x:(r3)+,x1 y:(r7)+,y1";
	const char* two = "and y0,a x:(r3)+,x1 y:(r7)+,b";
	const char* twoStores = "and y0,a a,x:(r3)+ b,y:(r7)+";
	const uint32_t memSize = 0x4000;
	const std::vector<Case> cases = {
		{"one pass, beyond", {"rep #1", load}, 0x3F00, 0x5008, 0xF},
		{"three passes, beyond", {"rep #3", load}, 0x3F00, 0x5008, 0xF},
		{"a host loop, beyond and wrapping", {"rep #20", load}, 0x3F00, 0x500C, 0xF},
		{"counted by X0, beyond", {"rep x0", load}, 0x3F00, 0x5008, 0xF},
		{"counted by X0, stores beyond", {"rep x0", store}, 0x3F00, 0x500E, 0xF},
		{"stores, from the first word beyond", {"rep #6", store}, 0x3F00, 0x4000, 0xF},
		{"stores, the last buffer inside", {"rep #6", store}, 0x3F00, 0x3FF3, 0xF},
		{"two registers, one beyond", {"rep #5", both}, 0x3F00, 0x4001, 0xF},
		{"a DO loop, beyond", {"do #20,*+4", load, "move x0,x:(r7)+"}, 0x3F00, 0x5008, 0xF},
		{"a DO loop, stores from the first word beyond", {"do #20,*+4", store, "move x:(r7)+,x1"}, 0x3F00, 0x4000, 0xF},
		{"a DO loop, the last buffer inside", {"do #20,*+4", store, "move x:(r7)+,x1"}, 0x3F00, 0x3FF5, 0xF},
		{"a DO loop of two registers, one beyond", {"do #20,*+4", both, "move x0,x:(r3)+"}, 0x3F00, 0x4002, 0xF},
		{"ALU and two moves, three passes, both beyond", {"rep #3", two}, 0x3F00, 0x5008, 0xF, 0x6004},
		{"ALU and two moves, a host loop, both beyond", {"rep #20", two}, 0x3F00, 0x500C, 0xF, 0x6008},
		{"ALU and two moves, counted by X0, both beyond", {"rep x0", two}, 0x3F00, 0x5008, 0xF, 0x6004},
		{"ALU and two moves, counted by X0, from the first words beyond", {"rep x0", twoStores}, 0x3F00, 0x4000, 0xF, 0x4000},
		{"ALU and two moves, a host loop, from the first words beyond", {"rep #20", twoStores}, 0x3F00, 0x4000, 0xF, 0x4000},
		{"ALU and two moves, R3 beyond only", {"rep #6", two}, 0x3F00, 0x3F04, 0xF, 0x4000},
		{"ALU and two moves, R7 beyond only", {"rep #6", twoStores}, 0x3F00, 0x4000, 0xF, 0x3FF2},
		{"ALU and two moves, the last buffers inside", {"rep #20", twoStores}, 0x3F00, 0x3FF3, 0xF, 0x3FF1},
		{"ALU and two moves, counted by X0, the last buffers inside", {"rep x0", two}, 0x3F00, 0x3FF3, 0xF, 0x3FF1},
		{"a DO loop of ALU and two moves, both beyond", {"do #20,*+4", two, "move x0,x:(r3)+"}, 0x3F00, 0x5008, 0xF, 0x6004},
		{"a DO loop of ALU and two moves, from the first words beyond", {"do #20,*+4", twoStores, "move y:(r7)+,x1"}, 0x3F00, 0x4000, 0xF, 0x4000},
		{"a DO loop of ALU and two moves, the last buffers inside", {"do #20,*+4", twoStores, "move x0,x:(r3)+"}, 0x3F00, 0x3FF3, 0xF, 0x3FF1},
	};
	for (const Case& c : cases)
	{
		const std::vector<uint32_t> words = programWords(c.lines);
		ASSERT_FALSE(words.empty()) << c.what;
		Twins t(memSize);
		const uint32_t park = t.programThenPark(words);
		DspRegs r = t.interpreted.dsp.regs();
		r.x = 0x654321000007ull;	// X0 = 7 passes
		r.y = 0x111111F0F0F0ull;
		r.a = accWords(0x00, 0x123456, 0x789ABC);
		r.b = accWords(0x3C, 0x223456, 0x789ABC);
		r.r[3] = memSize - 3;
		for (Machine* m : {&t.interpreted, &t.compiled})
			for (uint32_t a = 0; a < 0x20; ++a)
			{
				m->mem.set(MemArea_Y, memSize - 0x20 + a, 0x0100A5 + a);
				m->mem.set(MemArea_Y, 0x3F00 + a, 0x0200A5 + a);
				m->mem.set(MemArea_X, memSize - 0x20 + a, 0x0300A5 + a);
				m->mem.set(MemArea_X, 0x3F00 + a, 0x0400A5 + a);
			}
		for (const uint32_t r7 : {c.r7Written, c.r7Run})
		{
			r.pc = 0x100;
			t.setRegs(r);
			for (Machine* m : {&t.interpreted, &t.compiled})
			{
				m->dsp.set_m(7, c.m7);
				m->dsp.regs().r[7] = r7;
				if (c.r3Run != ~0u)
				{
					m->dsp.set_m(3, 0xF);
					m->dsp.regs().r[3] = r7 == c.r7Written ? 0x3F12 : c.r3Run;
				}
			}
			EXPECT_EQ(t.run(40, park), "") << c.what << " R7 " << r7;
			EXPECT_EQ(t.compiled.dsp.regs().pc, park) << c.what;
			r = t.compiled.dsp.regs();
		}
		// (the twins compare the first words of memory only)
		for (uint32_t a = memSize - 0x20; a < memSize; ++a)
		{
			EXPECT_EQ(t.compiled.mem.get(MemArea_Y, a), t.interpreted.mem.get(MemArea_Y, a)) << c.what << " y:" << a;
			EXPECT_EQ(t.compiled.mem.get(MemArea_X, a), t.interpreted.mem.get(MemArea_X, a)) << c.what << " x:" << a;
		}
		EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.what;
	}
}

// A block written going round in a loop, entered later where the loop it
// was written for does not run: a DO body's block outside any loop, in a
// loop ending elsewhere, in one ending at its end that started elsewhere,
// and in one whose body is its first instruction; a block jumping back to
// its start entered where a loop ends inside it; each also with its
// address register written for a modulo buffer stepping linearly when
// entered. Registers and memory as in the interpreter, nothing
// interpreted: the block goes on in its writing that goes round in no loop.
TEST(DspCompiler, ALoopBlockEnteredWhereItsLoopDoesNotRunIsGenerated)
{
	QuietLog quiet;
	struct Entry
	{
		const char* what;
		uint32_t pc;
		bool loop;		// LF set, the loop's LA and start as given
		uint32_t la = 0, start = 0, lc = 0;
	};
	struct Case
	{
		const char* what;
		std::vector<std::string> lines;
		std::vector<Entry> entries;
	};
	const std::vector<Case> cases = {
		{"a DO body",
		 {"do #4,*+4", "add x0,a x:(r0)+,x1", "asl b a,y:(r4)+"},
		 {{"written in its loop", 0x100, false},
		  {"outside any loop", 0x102, false},
		  {"in a loop ending elsewhere", 0x102, true, 0x200, 0x1F0, 3},
		  {"in a loop ending at its end, started elsewhere", 0x102, true, 0x103, 0x103, 3},
		  {"in a loop of its first instruction", 0x102, true, 0x102, 0x102, 3}}},
		{"a block jumping back to its start",
		 {"add y1,a x:(r0)+,x1", "sub x0,b y:(r4)+,y1", "jgt $100"},
		 {{"written outside any loop", 0x100, false},
		  {"in a loop of its first instruction", 0x100, true, 0x100, 0x100, 3},
		  {"in a loop ending at its second instruction", 0x100, true, 0x101, 0x100, 2}}},
	};
	for (const Case& c : cases)
		for (const bool linearWhenEntered : {false, true})
		{
			const std::vector<uint32_t> words = programWords(c.lines);
			ASSERT_FALSE(words.empty()) << c.what;
			Twins t;
			const uint32_t park = t.programThenPark(words);
			for (Machine* m : {&t.interpreted, &t.compiled})
				for (uint32_t a = 0; a < 0x40; ++a)
				{
					m->mem.set(MemArea_X, 0x200 + a, 0x010203 * (a + 1) & 0xFFFFFF);
					m->mem.set(MemArea_Y, 0x300 + a, 0x030201 * (a + 3) & 0xFFFFFF);
				}
			bool first = true;
			for (const Entry& en : c.entries)
			{
				const std::string what = std::string(c.what) + ", " + en.what + (linearWhenEntered && !first ? ", linear" : "");
				DspRegs r = t.compiled.dsp.regs();
				r.pc = en.pc;
				r.x = 0x000100000100ull;
				r.a = accWords(0x00, 0x123456, 0x789ABC);
				r.b = accWords(0x00, 0x000400, 0x000000);
				r.r[0] = 0x204;
				r.r[4] = 0x307;
				r.sr &= ~((1u << SR_LF) | (1u << SR_FV));
				r.sp = 0;
				if (en.loop)
				{
					// as a DO leaves it: LA and LC of no loop, then the
					// loop's start and SR without LF
					r.ss[1] = (uint64_t(0x000123) << 24) | 0x45;
					r.ss[2] = (uint64_t(en.start) << 24) | r.sr;
					r.sp = 2;
					r.la = en.la;
					r.lc = en.lc;
					r.sr |= 1u << SR_LF;
				}
				t.setRegs(r);
				for (Machine* m : {&t.interpreted, &t.compiled})
				{
					const uint32_t mod = linearWhenEntered && !first ? 0xFFFFFF : 0x3F;
					m->dsp.set_m(0, mod);
					m->dsp.set_m(4, mod);
				}
				EXPECT_EQ(t.run(60, park), "") << what;
				EXPECT_EQ(t.compiled.dsp.regs().pc, park) << what;
				if (en.la < 0x200)
				{
					EXPECT_EQ(t.compiled.dsp.regs().sr & (1u << SR_LF), 0u) << what << ": the loop has not ended";
				}
				first = false;
			}
			EXPECT_EQ(t.compiler.stats().interpretedInstructions, 0u) << c.what << (linearWhenEntered ? ", linear" : "");
		}
}

// A REP counted from X:(R0)+ whose repeated instruction has two moves (too
// many temporaries to write its passes twice): where R7 points beyond plain
// memory the interpreter runs the REP from its start, so R0 must not have
// been stepped yet, nor the count read from the next word.
TEST(DspCompiler, ARepCountedFromMemorySentToTheInterpreterReadsItsCountOnce)
{
	QuietLog quiet;
	const uint32_t memSize = 0x4000;
	const std::vector<uint32_t> words = programWords(std::vector<std::string>{"rep x:(r0)+", "and y0,a x:(r3)+,x1 y:(r7)+,b"});
	ASSERT_FALSE(words.empty());
	Twins t(memSize);
	const uint32_t park = t.programThenPark(words);
	DspRegs r = t.interpreted.dsp.regs();
	r.y = 0x111111F0F0F0ull;
	r.a = accWords(0x00, 0x123456, 0x789ABC);
	r.b = accWords(0x3C, 0x223456, 0x789ABC);
	for (Machine* m : {&t.interpreted, &t.compiled})
		for (uint32_t a = 0; a < 4; ++a)
			m->mem.set(MemArea_X, 0x10 + a, 3 + 2 * a);	// counts 3, 5, 7, 9
	r.r[0] = 0x10;
	for (const uint32_t r7 : {0x3F00u, 0x5008u, 0x3F04u, 0x500Cu})
	{
		r.pc = 0x100;
		r.r[3] = 0x20;
		t.setRegs(r);
		for (Machine* m : {&t.interpreted, &t.compiled})
		{
			m->dsp.set_m(7, 0xF);
			m->dsp.regs().r[7] = r7;
		}
		EXPECT_EQ(t.run(40, park), "") << "R7 " << r7;
		EXPECT_EQ(t.compiled.dsp.regs().pc, park);
		r = t.compiled.dsp.regs();
	}
	EXPECT_EQ(t.compiled.dsp.regs().r[0], 0x14u) << "R0 stepped once for each REP";
}
