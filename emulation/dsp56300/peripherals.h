#pragma once
// What the DSP core needs of a peripheral block: the registers at the top of
// X or Y space, a reset, and a service step driven by the instruction count.
#include <array>
#include <cstdint>

#include "dax.h"
#include "dma.h"
#include "esai.h"
#include "essi.h"
#include "hdi08.h"
#include "shi.h"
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
	// What both X blocks hold at the same addresses: host interface, DMA,
	// timers and the serial audio clock with its PLL control.
	class PeripheralsXBase : public IPeripherals
	{
	public:
		void setDSP(DSP* dsp) override
		{
			IPeripherals::setDSP(dsp);
			m_clock.setDSP(dsp);
		}
		uint32_t exec() override;

		HDI08& getHDI08() { return m_hdi08; }
		Timers& getTimers() { return m_timers; }
		Dma& getDma() { return m_dma; }

	protected:
		PeripheralsXBase(uint32_t timerVectors) : m_dma(*this), m_hdi08(*this), m_clock(*this), m_timers(*this, timerVectors)
		{
			m_regs.fill(0);
			m_hdi08.setDma(&m_dma, 16, 17);
		}
		// False when addr belongs to none of the shared units.
		bool readShared(uint32_t addr, Instruction inst, uint32_t& out);
		bool writeShared(uint32_t addr, uint32_t value);

		Dma m_dma;
		HDI08 m_hdi08;
		EsxiClock m_clock;
		Timers m_timers;
		// Plain storage for the addresses no unit decodes.
		std::array<uint32_t, 128> m_regs{};
	};

	// X peripheral page of a DSP56362: the shared units, the ESAI, the serial
	// host interface and the digital audio transmitter.
	class Peripherals56362 : public PeripheralsXBase
	{
	public:
		Peripherals56362() : PeripheralsXBase(0x54), m_esai(*this, m_clock), m_shi(*this), m_dax(*this)
		{
			m_clock.addEsxi(&m_esai);
			m_esai.setDma(&m_dma, 11, 12);
		}

		uint32_t read(uint32_t addr, Instruction inst) override;
		void write(uint32_t addr, uint32_t value) override;
		void reset() override
		{
			m_hdi08.reset();
			m_esai.reset();
			m_shi.reset();
			m_dax.reset();
		}
		uint32_t exec() override;
		void terminate() override
		{
			m_hdi08.terminate();
			m_esai.terminate();
		}

		Esai& getEsai() { return m_esai; }
		EsxiClock& getEsaiClock() { return m_clock; }
		Shi& getShi() { return m_shi; }
		Dax& getDax() { return m_dax; }

	private:
		Esai m_esai;
		Shi m_shi;
		Dax m_dax;
	};

	// X peripheral page of a DSP56303: the shared units and two ESSI units.
	class Peripherals56303 : public PeripheralsXBase
	{
	public:
		Peripherals56303();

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

		Essi& getEssi(uint32_t index) { return m_essi[index & 1]; }
		EsxiClock& getEssiClock() { return m_clock; }

	private:
		std::array<Essi, 2> m_essi;
	};
}
