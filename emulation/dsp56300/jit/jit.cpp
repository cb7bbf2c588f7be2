#include "jit.h"

#include <asmjit/arm.h>
#include <asmjit/arm/a64assembler.h>

#include <algorithm>
#include <chrono>

#include "dsp56300/logging.h"

namespace dsp56k
{
	namespace
	{
		void log(const char* func, int line, const std::string& msg)
		{
			logLine(std::string(func) + "@" + std::to_string(line) + ": " + msg);
		}

		// Collects AsmJit's errors instead of letting it abort.
		class ErrorCollector : public asmjit::ErrorHandler
		{
		public:
			void handleError(asmjit::Error err, const char* message, asmjit::BaseEmitter*) override
			{
				error = err;
				text = message;
			}
			asmjit::Error error = asmjit::kErrorOk;
			std::string text;
		};
	}

	// The executable memory of one DSP's blocks.
	class JitCode
	{
	public:
		asmjit::JitRuntime runtime;
	};

	Jit::Jit(DSP& dsp, const JitConfig& config) : m_dsp(dsp), m_config(config), m_code(std::make_unique<JitCode>())
	{
		const uint32_t size = dsp.memory().size(MemArea_P);
		m_funcs.assign(size, &Jit::funcCreate);
		m_blocks.resize(size);
		m_coveredBy.resize(size);
		m_dsp.setProgramObserver(this);
	}

	Jit::~Jit()
	{
		m_dsp.setProgramObserver(nullptr);
		for (auto& b : m_blocks)
			if (b.func)
				m_code->runtime.release(b.func);
		for (auto f : m_retired)
			m_code->runtime.release(f);
	}

	const JitBlock* Jit::blockAt(uint32_t pc) const
	{
		return pc < m_blocks.size() && m_blocks[pc].func ? &m_blocks[pc] : nullptr;
	}

	uint64_t Jit::run(uint64_t blocks)
	{
		const uint32_t size = uint32_t(m_funcs.size());
		uint64_t i = 0;
		++m_runDepth;
		for (; i < blocks && !m_dsp.isTerminated(); ++i)
		{
			m_dsp.serviceIfDue();
			const uint32_t pc = m_dsp.regs().pc;
			if (m_interpreterOnly || pc >= size)
			{
				m_dsp.execInstruction();
				continue;
			}
			m_codeChanged = false;
			m_funcs[pc](this, pc);
		}
		if (--m_runDepth == 0 && !m_retired.empty())
			releaseRetiredCode();
		return i;
	}

	void Jit::funcCreate(Jit* jit, uint32_t pc)
	{
		if (!jit->compile(pc))
		{
			// No code: this one instruction runs on the interpreter.
			jit->m_dsp.execInstruction();
			return;
		}
		jit->m_funcs[pc](jit, pc);
	}

	uint32_t Jit::stepInterpreted(Jit* jit, uint32_t expectedNext)
	{
		DSP& dsp = jit->m_dsp;
		dsp.execInstruction();
		return dsp.regs().pc == expectedNext && !jit->m_codeChanged && !dsp.serviceDue() && !dsp.isTerminated();
	}

	namespace
	{
		using namespace asmjit;
		using namespace asmjit::a64;
		using asmjit::arm::ptr;
		using asmjit::arm::ptr_post;
		using asmjit::arm::ptr_pre;

		template <typename T> int32_t off(T DspRegs::*m)
		{
			static const DspRegs r{};
			return int32_t(reinterpret_cast<const char*>(&(r.*m)) - reinterpret_cast<const char*>(&r));
		}

		// Writes one block: x19 holds the compiler, x20 the register file,
		// x9 to x12 are temporaries. Instruction and cycle counts of the
		// instructions generated here are added up at compile time and stored
		// before anything else looks at them.
		class BlockEmitter
		{
		public:
			BlockEmitter(CodeHolder& code, DspRegs& regs) : as(&code), m_regs(regs) {}

			void prologue()
			{
				as.stp(x29, x30, ptr_pre(sp, -32));
				as.stp(x19, x20, ptr(sp, 16));
				as.mov(x29, sp);
				as.mov(x19, x0);
				as.ldr(x20, ptr(literal(uint64_t(reinterpret_cast<uintptr_t>(&m_regs)))));
				m_exit = as.newLabel();
			}

			void epilogue()
			{
				flushCounters();
				as.bind(m_exit);
				as.ldp(x19, x20, ptr(sp, 16));
				as.ldp(x29, x30, ptr_post(sp, 32));
				as.ret(x30);
				as.align(AlignMode::kData, 8);
				for (const auto& [label, value] : m_literals)
				{
					as.bind(label);
					as.embedUInt64(value);
				}
			}

			void mov32(const GpW& r, uint32_t v)
			{
				if (v >> 16)
					as.ldr(GpX(r.id()), ptr(literal(v)));
				else
					as.movz(r, v);
			}

			Label literal(uint64_t v)
			{
				const Label l = as.newLabel();
				m_literals.emplace_back(l, v);
				return l;
			}

			void addCounter(int32_t offset, uint64_t n)
			{
				if (!n)
					return;
				as.ldr(x9, ptr(x20, offset));
				if (n < 4096)
					as.add(x9, x9, n);
				else
				{
					mov32(w10, uint32_t(n));
					as.add(x9, x9, x10);
				}
				as.str(x9, ptr(x20, offset));
			}

			// Stores the counts so far; on a side path that leaves the block
			// they stay pending for the main path.
			void storeCounters()
			{
				addCounter(off(&DspRegs::instructions), m_pendingInstructions);
				addCounter(off(&DspRegs::cycles), m_pendingCycles);
			}

			void flushCounters()
			{
				storeCounters();
				m_pendingInstructions = m_pendingCycles = 0;
			}

			void storePc(uint32_t pc)
			{
				mov32(w9, pc);
				as.str(w9, ptr(x20, off(&DspRegs::pc)));
			}

			// One instruction through the interpreter; leaves the block when
			// it reports that flow or code changed.
			void interpreted(uint32_t pc, uint32_t next, bool last, bool pcKnown)
			{
				flushCounters();
				if (!pcKnown)
					storePc(pc);
				as.mov(x0, x19);
				mov32(w1, next);
				as.ldr(x16, ptr(m_helper));
				as.blr(x16);
				if (!last)
					as.cbz(w0, m_exit);
			}

			// Generated instructions run only when no hardware loop ends after
			// them; at a loop end the interpreter takes the instruction.
			void loopEndGuard(uint32_t pc, uint32_t next, const Label& native)
			{
				as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
				as.tbz(w9, uint32_t(SR_LF), native);
				as.ldr(w9, ptr(x20, off(&DspRegs::la)));
				as.add(w9, w9, 1);
				as.and_(w9, w9, 0xFFFFFF);
				mov32(w10, next);
				as.cmp(w9, w10);
				as.b_ne(native);
				interpretAndLeave(pc, next);
			}

			// A side path: the interpreter runs the instruction, then the block returns.
			void interpretAndLeave(uint32_t pc, uint32_t next)
			{
				storeCounters();
				storePc(pc);
				as.mov(x0, x19);
				mov32(w1, next);
				as.ldr(x16, ptr(m_helper));
				as.blr(x16);
				as.b(m_exit);
			}

			void counted(uint32_t cycles)
			{
				++m_pendingInstructions;
				m_pendingCycles += cycles;
			}

			Assembler as;
			Label m_helper;

		private:
			DspRegs& m_regs;
			Label m_exit;
			uint64_t m_pendingInstructions = 0;
			uint64_t m_pendingCycles = 0;
			std::vector<std::pair<Label, uint64_t>> m_literals;
		};

		int32_t offX(uint32_t which) { return which ? off(&DspRegs::y) : off(&DspRegs::x); }

		// Register codes 16 to 31: R0-R7, N0-N7.
		int32_t offRN(uint32_t code)
		{
			return (code < 24 ? off(&DspRegs::r) : off(&DspRegs::n)) + int32_t(code & 7) * 4;
		}

		// w9 = Rn updated by the address mode mm ((Rn)-Nn, (Rn)+Nn, (Rn)-,
		// (Rn)+) in linear arithmetic. Modulo and bit-reverse registers take
		// the side path through the interpreter.
		void emitLinearUpdate(BlockEmitter& e, uint32_t n, uint32_t mm, uint32_t pc, uint32_t next)
		{
			auto& as = e.as;
			const Label slow = as.newLabel();
			const Label linear = as.newLabel();
			as.ldr(w10, ptr(x20, off(&DspRegs::modulus) + int32_t(n) * 4));
			as.cbnz(w10, slow);
			as.ldr(w10, ptr(x20, off(&DspRegs::addressMask) + int32_t(n) * 4));
			e.mov32(w11, 0xFFFFFF);
			as.cmp(w10, w11);
			as.b_eq(linear);
			as.bind(slow);
			e.interpretAndLeave(pc, next);
			as.bind(linear);
			as.ldr(w9, ptr(x20, off(&DspRegs::r) + int32_t(n) * 4));
			switch (mm)
			{
			case 0:
			case 1:
				as.ldr(w10, ptr(x20, off(&DspRegs::n) + int32_t(n) * 4));
				if (mm == 0)
					as.sub(w9, w9, w10);
				else
					as.add(w9, w9, w10);
				break;
			case 2: as.sub(w9, w9, 1); break;
			default: as.add(w9, w9, 1); break;
			}
			as.and_(w9, w9, 0xFFFFFF);
		}

		// Generates the instructions that need no condition codes and touch
		// only registers; false for every other word (the interpreter runs
		// it). With emit false it only answers.
		bool emitNative(BlockEmitter& e, uint32_t word, Instruction a, Instruction b, bool emit, uint32_t pc,
						uint32_t next)
		{
			auto& as = e.as;
			if (b == InvalidInstruction && (a == Move_ea || a == Lua_ea) && (a == Lua_ea || (word & 0xFF) == 0))
			{
				// the address update alone, or LUA: its result into another register
				const uint32_t n = (word >> 8) & 7;
				const uint32_t mm = (word >> 11) & 3;
				const uint32_t dst = word & 0x1F;
				if (a == Lua_ea && dst < 16)
					return false;
				if (!emit)
					return true;
				emitLinearUpdate(e, n, mm, pc, next);
				as.str(w9, ptr(x20, a == Lua_ea ? offRN(dst) : off(&DspRegs::r) + int32_t(n) * 4));
				return true;
			}
			if (word == 0)
				return true;	// NOP
			if (b == InvalidInstruction && a == Move_xx && (word & 0xFF) == 0)
			{
				const uint32_t code = (word >> 16) & 0x1F;
				const uint32_t imm = (word >> 8) & 0xFF;
				if (code >= 16)
				{
					if (!emit)
						return true;
					e.mov32(w9, imm);
					as.str(w9, ptr(x20, offRN(code)));
					return true;
				}
				if (code >= 4 && code <= 7)
				{
					if (!emit)
						return true;
					// X0, X1, Y0, Y1: the byte goes to the top of the 24-bit word
					const int32_t o = offX(code >= 6);
					as.ldr(x9, ptr(x20, o));
					e.mov32(w10, imm << 16);
					as.bfi(x9, x10, (code & 1) * 24, 24);
					as.str(x9, ptr(x20, o));
					return true;
				}
				if (code == 14 || code == 15)
				{
					if (!emit)
						return true;
					const int64_t v = int64_t(int32_t((imm << 16) << 8) >> 8) << 32;
					as.ldr(x9, ptr(e.literal(uint64_t(v))));
					as.str(x9, ptr(x20, code == 14 ? off(&DspRegs::a) : off(&DspRegs::b)));
					return true;
				}
				return false;
			}
			if (b == InvalidInstruction && a == Mover && (word & 0xFF) == 0)
			{
				const uint32_t src = (word >> 13) & 0x1F;
				const uint32_t dst = (word >> 8) & 0x1F;
				if (src < 16 || dst < 16)
					return false;
				if (!emit)
					return true;
				as.ldr(w9, ptr(x20, offRN(src)));
				as.str(w9, ptr(x20, offRN(dst)));
				return true;
			}
			if (a == Clr && b == Move_Nop)
			{
				if (!emit)
					return true;
				// D = 0: Z and U set, V, N and E cleared, the others kept
				as.str(xzr, ptr(x20, (word >> 3) & 1 ? off(&DspRegs::b) : off(&DspRegs::a)));
				as.ldr(w9, ptr(x20, off(&DspRegs::sr)));
				as.movz(w10, (1u << SR_V) | (1u << SR_N) | (1u << SR_E));
				as.bic(w9, w9, w10);
				as.movz(w10, (1u << SR_Z) | (1u << SR_U));
				as.orr(w9, w9, w10);
				as.str(w9, ptr(x20, off(&DspRegs::sr)));
				return true;
			}
			if (a == Tfr && b == Move_Nop)
			{
				const bool d = (word >> 3) & 1;
				const uint32_t jjj = (word >> 4) & 7;
				const int32_t dst = d ? off(&DspRegs::b) : off(&DspRegs::a);
				if (jjj != 0 && jjj < 4)
					return false;
				if (!emit)
					return true;
				if (jjj == 0)
				{
					as.ldr(x9, ptr(x20, d ? off(&DspRegs::a) : off(&DspRegs::b)));
					as.str(x9, ptr(x20, dst));
					return true;
				}
				// X0, Y0, X1, Y1 into the accumulator's middle word, sign-extended
				as.ldr(x9, ptr(x20, offX(jjj & 1)));
				as.sbfx(x9, x9, jjj >= 6 ? 24 : 0, 24);
				as.lsl(x9, x9, 32);
				as.str(x9, ptr(x20, dst));
				return true;
			}
			return false;
		}
	}

	bool Jit::compile(uint32_t pc)
	{
		const auto t0 = std::chrono::steady_clock::now();

		// Scan: consecutive instructions up to the first that may leave the
		// straight path or write program memory, or the block limit.
		const Opcodes& opcodes = m_dsp.opcodes();
		Memory& mem = m_dsp.memory();
		const uint32_t size = uint32_t(m_funcs.size());
		struct Op
		{
			uint32_t pc, len, word;
			Instruction a, b;
		};
		std::vector<Op> ops;
		uint32_t p = pc;
		while (p < size && ops.size() < m_config.maxInstructionsPerBlock)
		{
			uint32_t word, ext;
			mem.getOpcode(p, word, ext);
			Instruction a, b;
			opcodes.getInstructionTypes(word, a, b);
			const uint32_t len = Opcodes::getOpcodeLength(word, a, b);
			if (p + len > size)
				break;
			ops.push_back({p, len, word, a, b});
			p += len;
			const uint32_t flags = Opcodes::getFlags(a, b);
			if ((flags & (Flag_Branch | Flag_Loop | Flag_Return | Flag_Subroutine | Flag_CacheControl)) ||
				opcodes.writesToPMemory(word) || a == Illegal || a == Stop || a == Wait || a == Reset || a == Trap ||
				a == Trapcc || a == Enddo || a == BRKcc || a == Rti)
				break;
		}
		if (ops.empty())
			return false;

		ErrorCollector errors;
		CodeHolder code;
		code.init(m_code->runtime.environment());
		code.setErrorHandler(&errors);
		BlockEmitter e(code, m_dsp.regs());
		e.m_helper = e.literal(uint64_t(reinterpret_cast<uintptr_t>(&Jit::stepInterpreted)));
		e.prologue();
		uint32_t native = 0;
		bool pcKnown = true;	// the register file's PC is that of the next instruction
		for (const Op& op : ops)
		{
			const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
			const bool last = &op == &ops.back();
			const Label nativeLabel = e.as.newLabel();
			// Words without a generator go to the interpreter.
			if (emitNative(e, op.word, op.a, op.b, false, op.pc, next))
			{
				e.loopEndGuard(op.pc, next, nativeLabel);
				e.as.bind(nativeLabel);
				emitNative(e, op.word, op.a, op.b, true, op.pc, next);
				e.counted(m_dsp.getOpcodeCycles(op.pc));
				pcKnown = false;
				++native;
				if (last)
					e.storePc(next);
				continue;
			}
			e.interpreted(op.pc, next, last, pcKnown);
			pcKnown = true;
		}
		e.epilogue();

		if (errors.error != kErrorOk)
		{
			log(__func__, __LINE__, "code generation failed at $" + hex6(pc) + ": " + errors.text);
			return false;
		}
		const size_t bytes = code.codeSize();
		if (m_config.maxCodeBytes && m_codeBytes + bytes > m_config.maxCodeBytes)
		{
			fallBack("no executable memory left for the block at $" + hex6(pc));
			return false;
		}
		JitRunFunc fn = nullptr;
		const Error err = m_code->runtime.add(&fn, &code);
		if (err != kErrorOk || !fn)
		{
			fallBack(std::string("could not allocate executable memory (") + DebugUtils::errorAsString(err) + ")");
			return false;
		}

		JitBlock& block = m_blocks[pc];
		block.start = pc;
		block.words = p - pc;
		block.instructions = uint32_t(ops.size());
		block.nativeInstructions = native;
		block.codeBytes = bytes;
		block.func = fn;
		for (uint32_t a = pc; a < p; ++a)
			m_coveredBy[a].push_back(pc);
		m_funcs[pc] = fn;
		m_codeBytes += bytes;

		m_stats.blocksCompiled++;
		m_stats.instructionsCompiled += ops.size();
		m_stats.nativeInstructions += native;
		m_stats.wordsCompiled += block.words;
		m_stats.compileNanoseconds +=
			uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
		return true;
	}

	void Jit::fallBack(const std::string& why)
	{
		if (!m_interpreterOnly)
			log(__func__, __LINE__, why + "; the DSP goes on with the interpreter");
		m_interpreterOnly = true;
	}

	void Jit::onProgramWrite(uint32_t addr)
	{
		if (addr >= m_coveredBy.size())
			return;
		// discard() edits the list it is called for
		const std::vector<uint32_t> starts = m_coveredBy[addr];
		for (uint32_t s : starts)
			discard(s);
	}

	void Jit::onProgramReset()
	{
		for (uint32_t s = 0; s < m_blocks.size(); ++s)
			if (m_blocks[s].func)
				discard(s);
	}

	void Jit::discard(uint32_t start)
	{
		JitBlock& b = m_blocks[start];
		if (!b.func)
			return;
		for (uint32_t a = start; a < start + b.words; ++a)
		{
			auto& list = m_coveredBy[a];
			list.erase(std::remove(list.begin(), list.end(), start), list.end());
		}
		m_funcs[start] = &Jit::funcCreate;
		retire(b.func);
		m_codeBytes -= b.codeBytes;
		b = JitBlock{};
		m_codeChanged = true;
		m_stats.blocksDiscarded++;
	}

	void Jit::retire(JitRunFunc f)
	{
		if (m_runDepth)
			m_retired.push_back(f);
		else
			m_code->runtime.release(f);
	}

	void Jit::releaseRetiredCode()
	{
		if (m_runDepth)
			return;
		for (auto f : m_retired)
			m_code->runtime.release(f);
		m_retired.clear();
	}
}
