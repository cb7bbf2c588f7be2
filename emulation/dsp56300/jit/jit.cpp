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

	bool Jit::compile(uint32_t pc)
	{
		using namespace asmjit;
		using namespace asmjit::a64;
		using asmjit::arm::ptr;
		using asmjit::arm::ptr_pre;
		using asmjit::arm::ptr_post;
		const auto t0 = std::chrono::steady_clock::now();

		// Scan: consecutive instructions up to the first that may leave the
		// straight path or write program memory, or the block limit.
		const Opcodes& opcodes = m_dsp.opcodes();
		Memory& mem = m_dsp.memory();
		const uint32_t size = uint32_t(m_funcs.size());
		struct Op
		{
			uint32_t pc, len;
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
			ops.push_back({p, len});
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
		Assembler as(&code);

		// x19: the compiler, kept across the calls into the interpreter.
		const Label exit = as.newLabel();
		const Label helper = as.newLabel();
		as.stp(x29, x30, ptr_pre(sp, -32));
		as.str(x19, ptr(sp, 16));
		as.mov(x29, sp);
		as.mov(x19, x0);
		as.ldr(x16, ptr(helper));
		as.str(x16, ptr(sp, 24));
		for (const Op& op : ops)
		{
			const uint32_t next = (op.pc + op.len) & 0xFFFFFF;
			as.mov(x0, x19);
			as.movz(w1, next & 0xFFFF);
			if (next >> 16)
				as.movk(w1, next >> 16, 16);
			as.ldr(x16, ptr(sp, 24));
			as.blr(x16);
			if (&op != &ops.back())
				as.cbz(w0, exit);
		}
		as.bind(exit);
		as.ldr(x19, ptr(sp, 16));
		as.ldp(x29, x30, ptr_post(sp, 32));
		as.ret(x30);
		as.align(AlignMode::kData, 8);
		as.bind(helper);
		as.embedUInt64(uint64_t(reinterpret_cast<uintptr_t>(&Jit::stepInterpreted)));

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
		block.codeBytes = bytes;
		block.func = fn;
		for (uint32_t a = pc; a < p; ++a)
			m_coveredBy[a].push_back(pc);
		m_funcs[pc] = fn;
		m_codeBytes += bytes;

		m_stats.blocksCompiled++;
		m_stats.instructionsCompiled += ops.size();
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
