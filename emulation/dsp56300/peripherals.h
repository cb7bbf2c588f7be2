#pragma once
// What the DSP core needs of a peripheral block: the registers at the top of
// X or Y space, a reset, and a service step driven by the instruction count.
#include <array>
#include <cstdint>

#include "dma.h"
#include "esai.h"
#include "essi.h"
#include "hdi08.h"
#include "timers.h"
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
		// Asks the core to service this block within n instructions (0: at once); any thread.
		void setDelayCycles(uint32_t n);
		DSP* dsp() const { return m_dsp; }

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

namespace dsp56k
{
	// X peripheral page of a DSP56362: host interface, serial audio clock and
	// ESAI; the other units keep their registers as plain storage for now.
	class Peripherals56362 : public IPeripherals
	{
	public:
		Peripherals56362() : m_dma(*this), m_hdi08(*this), m_clock(*this), m_esai(*this, m_clock), m_timers(*this, 0x54)
		{
			m_regs.fill(0);
			m_clock.addEsxi(&m_esai);
			m_hdi08.setDma(&m_dma, 16, 17);
			m_esai.setDma(&m_dma, 11, 12);
		}

		void setDSP(DSP* dsp) override
		{
			IPeripherals::setDSP(dsp);
			m_clock.setDSP(dsp);
		}
		uint32_t read(uint32_t addr, Instruction inst) override;
		void write(uint32_t addr, uint32_t value) override;
		void reset() override
		{
			m_hdi08.reset();
			m_esai.reset();
		}
		void terminate() override
		{
			m_hdi08.terminate();
			m_esai.terminate();
		}
		uint32_t exec() override
		{
			const uint32_t a = m_hdi08.exec();
			const uint32_t b = m_clock.exec();
			const uint32_t c = m_timers.exec();
			const uint32_t d = m_dma.exec();
			const uint32_t ab = a < b ? a : b;
			const uint32_t cd = c < d ? c : d;
			return ab < cd ? ab : cd;
		}

		HDI08& getHDI08() { return m_hdi08; }
		Esai& getEsai() { return m_esai; }
		EsxiClock& getEsaiClock() { return m_clock; }
		Timers& getTimers() { return m_timers; }
		Dma& getDma() { return m_dma; }

	private:
		Dma m_dma;
		HDI08 m_hdi08;
		EsxiClock m_clock;
		Esai m_esai;
		Timers m_timers;
		std::array<uint32_t, 128> m_regs{};
	};
}

namespace dsp56k
{
	// X peripheral page of a DSP56303: host interface, serial audio clock,
	// two ESSI units, DMA and timers.
	class Peripherals56303 : public IPeripherals
	{
	public:
		Peripherals56303();

		void setDSP(DSP* dsp) override
		{
			IPeripherals::setDSP(dsp);
			m_clock.setDSP(dsp);
		}
		uint32_t read(uint32_t addr, Instruction inst) override;
		void write(uint32_t addr, uint32_t value) override;
		// The ESSI units keep their state over a reset.
		void reset() override { m_hdi08.reset(); }
		void terminate() override
		{
			m_hdi08.terminate();
			m_essi[0].terminate();
			m_essi[1].terminate();
		}
		uint32_t exec() override
		{
			const uint32_t a = m_hdi08.exec();
			const uint32_t b = m_clock.exec();
			const uint32_t c = m_timers.exec();
			const uint32_t d = m_dma.exec();
			const uint32_t ab = a < b ? a : b;
			const uint32_t cd = c < d ? c : d;
			return ab < cd ? ab : cd;
		}

		HDI08& getHDI08() { return m_hdi08; }
		Essi& getEssi(uint32_t index) { return m_essi[index & 1]; }
		EsxiClock& getEssiClock() { return m_clock; }
		Timers& getTimers() { return m_timers; }
		Dma& getDma() { return m_dma; }

	private:
		Dma m_dma;
		HDI08 m_hdi08;
		EsxiClock m_clock;
		std::array<Essi, 2> m_essi;
		Timers m_timers;
		std::array<uint32_t, 128> m_regs{};
	};
}
