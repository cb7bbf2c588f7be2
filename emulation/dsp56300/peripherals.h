#pragma once
// What the DSP core needs of a peripheral block: the registers at the top of
// X or Y space, a reset, and a service step driven by the instruction count.
#include <array>
#include <cstdint>

#include "opcodes.h"

namespace dsp56k
{
	class DSP;

	class IPeripherals
	{
	public:
		virtual ~IPeripherals() = default;
		virtual void setDSP(DSP* dsp) { m_dsp = dsp; }
		// addr is a full 24-bit address at or above $FF0000; inst is the
		// instruction doing the read (a status test may leave data unconsumed).
		virtual uint32_t read(uint32_t addr, Instruction inst) = 0;
		virtual void write(uint32_t addr, uint32_t value) = 0;
		virtual void reset() {}
		virtual void terminate() {}
		// Services the block; returns how many instructions may run until it
		// needs service again.
		virtual uint32_t exec() { return 16384; }

	protected:
		DSP* m_dsp = nullptr;
	};

	// A block with no units: its registers only keep what is written.
	class PeripheralsNop : public IPeripherals
	{
	public:
		uint32_t read(uint32_t addr, Instruction) override { return m_regs[addr & 0x7F]; }
		void write(uint32_t addr, uint32_t value) override { m_regs[addr & 0x7F] = value & 0xFFFFFF; }
		void reset() override { m_regs.fill(0); }

	private:
		std::array<uint32_t, 128> m_regs{};
	};
}
