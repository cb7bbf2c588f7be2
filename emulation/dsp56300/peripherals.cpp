#include "peripherals.h"

namespace dsp56k
{
	uint32_t Peripherals56362::read(uint32_t addr, Instruction inst)
	{
		switch (addr)
		{
		case 0xFFFFC2: return m_hdi08.readControlRegister();
		case 0xFFFFC3: return m_hdi08.readStatusRegister();
		case 0xFFFFC4: return m_hdi08.readPortControlRegister();
		case 0xFFFFC6: return m_hdi08.readRX(inst);
		case 0xFFFFC8: return m_hdi08.readHDDR();
		case 0xFFFFC9: return m_hdi08.readHDR();
		case 0xFFFFF5: return 0x362;
		case 0xFFFF82: return m_timers.tpcr();
		case 0xFFFFF4: return m_dma.getDSTR();
		case 0xFFFFF0: case 0xFFFFF1: case 0xFFFFF2: case 0xFFFFF3: return m_dma.getDOR(3 - (addr - 0xFFFFF0));
		case 0xFFFF83: return m_timers.tplr();
		case 0xFFFFFD: return m_clock.getPCTL();
		case 0xFFFFA8: case 0xFFFFA9: case 0xFFFFAA: case 0xFFFFAB: return m_esai.readRX(addr - 0xFFFFA8);
		case 0xFFFFB3: return m_esai.readStatusRegister();
		case 0xFFFFB4: return m_esai.readControlRegister();
		case 0xFFFFB5: return m_esai.readTCR();
		case 0xFFFFB6: return m_esai.readTCCR();
		case 0xFFFFB7: return m_esai.readRCR();
		case 0xFFFFB8: return m_esai.readRCCR();
		case 0xFFFFB9: case 0xFFFFBA: case 0xFFFFBB: case 0xFFFFBC: return m_esai.slotMask(addr - 0xFFFFB9);
		default:
			if (addr >= 0xFFFFD8 && addr <= 0xFFFFEF)
			{
				// Four registers a channel from $FFFFEC (channel 0) down: DCR, DCO, DDR, DSR.
				auto& c = m_dma.channel(5 - (addr - 0xFFFFD8) / 4);
				switch ((addr - 0xFFFFD8) & 3)
				{
				case 0: return c.getDCR();
				case 1: return c.getDCO();
				case 2: return c.getDDR();
				default: return c.getDSR();
				}
			}
			if (addr >= 0xFFFF84 && addr <= 0xFFFF8F)
			{
				// Four registers a timer from $FFFF8C (timer 0) down: TCR, TCPR, TLR, TCSR.
				const auto& t = m_timers.timer(2 - int((addr - 0xFFFF84) / 4));
				switch ((addr - 0xFFFF84) & 3)
				{
				case 0: return t.tcr;
				case 1: return t.tcpr;
				case 2: return t.tlr;
				default: return t.tcsr;
				}
			}
			return m_regs[addr & 0x7F];
		}
	}

	void Peripherals56362::write(uint32_t addr, uint32_t value)
	{
		switch (addr)
		{
		case 0xFFFFC2: m_hdi08.writeControlRegister(value); return;
		case 0xFFFFC3: return;
		case 0xFFFFC4: m_hdi08.writePortControlRegister(value); return;
		case 0xFFFFC7: m_hdi08.writeTX(value); return;
		case 0xFFFFC8: m_hdi08.writeHDDR(value); return;
		case 0xFFFFC9: m_hdi08.writeHDR(value); return;
		case 0xFFFFFD: m_clock.setPCTL(value); return;
		case 0xFFFFA0: case 0xFFFFA1: case 0xFFFFA2: case 0xFFFFA3: case 0xFFFFA4: case 0xFFFFA5:
			m_esai.writeTX(addr - 0xFFFFA0, value);
			return;
		case 0xFFFFA6: m_esai.writeTSR(); return;
		case 0xFFFFB3: m_esai.writeStatusRegister(value); return;
		case 0xFFFFB4: m_esai.writeControlRegister(value); return;
		case 0xFFFFB5: m_esai.writeTransmitControlRegister(value); return;
		case 0xFFFFB6: m_esai.writeTransmitClockControlRegister(value); return;
		case 0xFFFFB7: m_esai.writeReceiveControlRegister(value); return;
		case 0xFFFFB8: m_esai.writeReceiveClockControlRegister(value); return;
		case 0xFFFFB9: case 0xFFFFBA: case 0xFFFFBB: case 0xFFFFBC: m_esai.slotMask(addr - 0xFFFFB9) = value; return;
		case 0xFFFF82: m_timers.writeTPCR(value); return;
		case 0xFFFFF0: case 0xFFFFF1: case 0xFFFFF2: case 0xFFFFF3: m_dma.setDOR(3 - (addr - 0xFFFFF0), value); return;
		case 0xFFFF83: m_timers.writeTPLR(value); return;
		default:
			if (addr >= 0xFFFFD8 && addr <= 0xFFFFEF)
			{
				auto& c = m_dma.channel(5 - (addr - 0xFFFFD8) / 4);
				switch ((addr - 0xFFFFD8) & 3)
				{
				case 0: c.setDCR(value); return;
				case 1: c.setDCO(value); return;
				case 2: c.setDDR(value); return;
				default: c.setDSR(value); return;
				}
			}
			if (addr >= 0xFFFF84 && addr <= 0xFFFF8F)
			{
				const int t = 2 - int((addr - 0xFFFF84) / 4);
				switch ((addr - 0xFFFF84) & 3)
				{
				case 0: m_timers.writeTCR(t, value); return;
				case 1: m_timers.writeTCPR(t, value); return;
				case 2: m_timers.writeTLR(t, value); return;
				default: m_timers.writeTCSR(t, value); return;
				}
			}
			m_regs[addr & 0x7F] = value & 0xFFFFFF;
			return;
		}
	}
}
