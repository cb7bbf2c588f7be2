// Names of peripheral registers and interrupt vectors, handed to the
// disassembler by each block and unit.
#include <string>

#include "disassembler.h"
#include "memory.h"
#include "peripherals.h"

namespace dsp56k
{
	namespace
	{
		void x(Disassembler& d, uint32_t addr, const std::string& name) { d.addSymbol(MemArea_X, addr, name); }
		void vector(Disassembler& d, uint32_t addr, const std::string& name) { d.addSymbol(MemArea_P, addr, name); }
	}

	void PeripheralsXBase::setXRegisterSymbols(Disassembler& d)
	{
		for (uint32_t c = 0; c < 6; ++c)
		{
			// Channel 5 at $FFFFD8 up to channel 0 at $FFFFEC.
			const uint32_t base = 0xFFFFD8 + 4 * (5 - c);
			const std::string n = std::to_string(c);
			x(d, base + 0, "M_DCR" + n);
			x(d, base + 1, "M_DCO" + n);
			x(d, base + 2, "M_DDR" + n);
			x(d, base + 3, "M_DSR" + n);
		}
		for (uint32_t i = 0; i < 4; ++i)
		{
			x(d, 0xFFFFF0 + i, "M_DOR" + std::to_string(3 - i));
			x(d, 0xFFFFF9 - i, "M_AAR" + std::to_string(i));
		}
		x(d, 0xFFFFF4, "M_DSTR");
		x(d, 0xFFFFF5, "M_IDR");
		x(d, 0xFFFFFA, "M_DCR");
		x(d, 0xFFFFFB, "M_BCR");
		x(d, 0xFFFFFC, "M_OGDB");
		x(d, 0xFFFFFD, "M_PCTL");
		x(d, 0xFFFFFE, "M_IPRP");
		x(d, 0xFFFFFF, "M_IPRC");
	}

	void Timers::setSymbols(Disassembler& d) const
	{
		static const char* const regs[4] = {"M_TCR", "M_TCPR", "M_TLR", "M_TCSR"};
		for (uint32_t t = 0; t < 3; ++t)
		{
			// Timer 0 at $FFFF8C-$FFFF8F down to timer 2 at $FFFF84-$FFFF87.
			const uint32_t base = 0xFFFF84 + 4 * (2 - t);
			for (uint32_t r = 0; r < 4; ++r)
				x(d, base + r, regs[r] + std::to_string(t));
			vector(d, m_vectorBase + 4 * t, "int_timer" + std::to_string(t) + "_compare");
			vector(d, m_vectorBase + 4 * t + 2, "int_timer" + std::to_string(t) + "_overflow");
		}
		x(d, 0xFFFF83, "M_TPLR");
		x(d, 0xFFFF82, "M_TPCR");
	}

	void Esai::setSymbols(Disassembler& d, uint32_t area) const
	{
		const bool second = area == MemArea_Y;
		const uint32_t base = second ? 0xFFFF80 : 0xFFFFA0;
		const std::string suffix = second ? "_1" : "";
		auto reg = [&](uint32_t offset, const std::string& name) { d.addSymbol(area, base + offset, "M_" + name + suffix); };
		for (uint32_t i = 0; i < 6; ++i)
			reg(i, "TX" + std::to_string(i));
		reg(6, "TSR");
		for (uint32_t i = 0; i < 4; ++i)
			reg(8 + i, "RX" + std::to_string(i));
		static const char* const control[] = {"SAISR", "SAICR", "TCR", "TCCR", "RCR", "RCCR", "TSMA", "TSMB", "RSMA", "RSMB"};
		for (uint32_t i = 0; i < 10; ++i)
			reg(0x13 + i, control[i]);
		if (second)
		{
			d.addSymbol(area, 0xFFFF9D, "M_PDRE");
			d.addSymbol(area, 0xFFFF9E, "M_PRRE");
			d.addSymbol(area, 0xFFFF9F, "M_PCRE");
		}
		else
		{
			d.addSymbol(area, 0xFFFFBD, "M_PDRC");
			d.addSymbol(area, 0xFFFFBE, "M_PRRC");
			d.addSymbol(area, 0xFFFFBF, "M_PCRC");
		}
		static const char* const vectors[] = {"ReceiveData",  "ReceiveEvenData",  "ReceiveDataException",  "ReceiveLastSlot",
											  "TransmitData", "TransmitEvenData", "TransmitDataException", "TransmitLastSlot"};
		const std::string prefix = second ? "int_ESAI1_" : "int_ESAI_";
		for (uint32_t i = 0; i < 8; ++i)
			vector(d, VecRxData + 2 * i + m_vectorOffset, prefix + vectors[i]);
	}

	void Essi::setSymbols(Disassembler& d) const
	{
		// ESSI1 sits sixteen words below ESSI0.
		const uint32_t off = 0x10 * m_index;
		const std::string n = std::to_string(m_index);
		for (uint32_t i = 0; i < 3; ++i)
			x(d, 0xFFFFBC - i - off, "M_TX" + n + std::to_string(i));
		x(d, 0xFFFFB9 - off, "M_TSR" + n);
		x(d, 0xFFFFB8 - off, "M_RX" + n);
		x(d, 0xFFFFB7 - off, "M_SSISR" + n);
		x(d, 0xFFFFB6 - off, "M_CRB" + n);
		x(d, 0xFFFFB5 - off, "M_CRA" + n);
		x(d, 0xFFFFB4 - off, "M_TSMA" + n);
		x(d, 0xFFFFB3 - off, "M_TSMB" + n);
		x(d, 0xFFFFB2 - off, "M_RSMA" + n);
		x(d, 0xFFFFB1 - off, "M_RSMB" + n);
		// The port registers: C for ESSI0, D for ESSI1.
		const std::string port = m_index ? "D" : "C";
		x(d, 0xFFFFBD - off, "M_PDR" + port);
		x(d, 0xFFFFBE - off, "M_PRR" + port);
		x(d, 0xFFFFBF - off, "M_PCR" + port);
		static const char* const vectors[] = {"ReceiveData",  "ReceiveDataException",  "ReceiveLastSlot",
											  "TransmitData", "TransmitDataException", "TransmitLastSlot"};
		for (uint32_t i = 0; i < 6; ++i)
			vector(d, VecRxData + 2 * i + 16 * m_index, "int_ESSI" + n + "_" + vectors[i]);
	}

	void Peripherals56303::setSymbols(Disassembler& d) const
	{
		m_essi[0].setSymbols(d);
		m_essi[1].setSymbols(d);
		m_timers.setSymbols(d);
		setXRegisterSymbols(d);
	}

	void Peripherals56362::setSymbols(Disassembler& d) const
	{
		m_shi.setSymbols(d);
		m_dax.setSymbols(d);
		static const std::pair<uint32_t, const char*> vectors[] = {
			{0x00, "reset"},	  {0x02, "stackerror"}, {0x04, "illegal"},	  {0x06, "debug"},		{0x08, "trap"},
			{0x0A, "nmi"},		  {0x0C, "reserved0C"}, {0x0E, "reserved0E"}, {0x10, "irqA"},		{0x12, "irqB"},
			{0x14, "irqC"},		  {0x16, "irqD"},		{0x24, "reserved24"}, {0x26, "reserved26"}, {0x4C, "reserved4c"},
			{0x4E, "reserved4e"}, {0x50, "reserved50"}, {0x52, "reserved52"}, {0x66, "reserved66"}};
		for (const auto& [addr, name] : vectors)
			vector(d, addr, std::string("int_") + name);
		for (uint32_t c = 0; c < 6; ++c)
			vector(d, 0x18 + 2 * c, "int_dma" + std::to_string(c));
		m_esai.setSymbols(d, MemArea_X);
		m_timers.setSymbols(d);
		setXRegisterSymbols(d);
	}

	void Peripherals56367::setSymbols(Disassembler& d) const
	{
		m_esai.setSymbols(d, MemArea_Y);
	}
}
