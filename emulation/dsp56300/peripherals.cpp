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
		default: return m_regs[addr & 0x7F];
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
		default: m_regs[addr & 0x7F] = value & 0xFFFFFF; return;
		}
	}
}
