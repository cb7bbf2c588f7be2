// The core's log lines name the function that wrote them and its source line
// before the message: "function@line: message".
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/esai.h"
#include "dsp56300/logging.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "log_line.h"

using dsptest::splitLogLine;

namespace
{
	// The log callback captures this object's address, so a machine has to stay where it was built
	// for as long as it lives. It is installed in the constructor body, after the members are
	// built, so whatever their construction logs does not reach lines.
	struct LoggingMachine
	{
		LoggingMachine() : mem(0x4000), dsp(mem, &periph, &periphY)
		{
			dsp56k::setLogFunction([this](const std::string& l) { lines.push_back(l); });
		}
		// The destructor body runs before the members are destroyed, so the callback is gone while
		// lines still exists.
		~LoggingMachine() { dsp56k::setLogFunction({}); }
		std::vector<std::string> lines;
		dsp56k::Memory mem;
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		// Declared after the memory and both peripheral blocks because members are built in
		// declaration order and its constructor takes all three.
		dsp56k::DSP dsp;
	};

	// Holds no line number: the test requires a positive one and compares those of the same
	// function with each other.
	struct Expected
	{
		const char* function;
		std::string message;
	};
}

TEST(DspLogLines, PeripheralMemoryAndBootLinesNameTheirFunctionAndLine)
{
	struct Case
	{
		const char* what;
		std::function<void(LoggingMachine&)> act;
		std::vector<Expected> lines;
	};
	const Case cases[] = {
		{"HDI08 port control", [](LoggingMachine& m) { m.periph.getHDI08().writePortControlRegister(0x40); },
		 {{"writePortControlRegister", "Write HDI08 HPCR 000040"}}},
		{"HDI08 data direction", [](LoggingMachine& m) {
			 m.periph.write(0xFFFFC8, 0x00000F);
			 m.periph.read(0xFFFFC8, dsp56k::Nop);
		 },
		 {{"writeHDDR", "Write HDDR: 00000f"}, {"readHDDR", "Read HDDR: 00000f"}}},
		{"HDI08 empty read", [](LoggingMachine& m) {
			 // A known PC makes the message predictable: 0x123 has to show up as PC=000123.
			 m.dsp.regs().pc = 0x123;
			 m.periph.getHDI08().readRX(dsp56k::Movep_Spp);
		 },
		 {{"readRX", "Empty read, PC=000123, processingMode=0"}}},
		{"ESAI control", [](LoggingMachine& m) { m.periph.write(0xFFFFB4, 0xFFFFFF); },
		 {{"writeControlRegister", "Write ESAI CR ffffff"}}},
		{"ESAI underrun", [](LoggingMachine& m) {
			 dsp56k::Esai& esai = m.periph.getEsai();
			 esai.writeTransmitClockControlRegister(1u << 9);	// two slots a frame
			 // Bit 9 alone gives the 000200 in the TCCR line. One word is written before the
			 // transmitter is enabled, then one between successive execTX calls. Three execTX
			 // calls yield two lines, the start and the end of the underrun, so one of them logs
			 // nothing.
			 esai.writeTX(0, 1);
			 esai.writeTransmitControlRegister(1);
			 esai.execTX();	// slot 1 not fed
			 esai.writeTX(0, 2);
			 esai.execTX();
			 esai.writeTX(0, 3);
			 esai.execTX();	// slot 1 fed again
		 },
		 {{"writeTransmitClockControlRegister", "Write ESAI TCCR 000200"},
		  {"writeTransmitControlRegister", "Write ESAI TCR 000001"},
		  {"execTX", "ESAI transmit underrun in slot 1 from frame 0, written is 000000, enabled is 000001"},
		  {"execTX", "ESAI transmit underrun in slot 1 ended in frame 1"}}},
		{"memory beyond its end", [](LoggingMachine& m) { m.mem.get(dsp56k::MemArea_X, 0x10000); },
		 {{"getSlow", "DSP 56300 ERROR: Memory Read: 010000"}}},
		{"boot loader", [](LoggingMachine& m) {
			 dsp56k::DspBoot boot(m.dsp);
			 // The first word is the count and the second the initial PC, so 0xA and 0xB are the
			 // two program words and the last one completes the boot.
			 for (uint32_t w : {2u, 0x100u, 0xAu, 0xBu})
				 boot.hdiWriteTX(w);
		 },
		 {{"writePortControlRegister", "Write HDI08 HPCR 000040"},
		  {"hdiWriteTX", "DSP Boot: 2 words, initial PC 000100"},
		  {"hdiWriteTX", "DSP Boot: finished"}}},
	};

	// Two different messages of one function come from two different lines.
	std::map<std::string, std::map<std::string, int>> linesOf;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		LoggingMachine m;
		m.lines.clear();
		c.act(m);
		// Must stop here on a mismatch, since the loop below indexes both lists by the same i.
		ASSERT_EQ(m.lines.size(), c.lines.size());
		for (size_t i = 0; i < c.lines.size(); ++i)
		{
			const auto split = splitLogLine(m.lines[i]);
			ASSERT_TRUE(split) << m.lines[i];
			EXPECT_EQ(split->function, c.lines[i].function) << m.lines[i];
			EXPECT_GT(split->line, 0) << m.lines[i];
			EXPECT_EQ(split->message, c.lines[i].message);
			// the line number is the one the function's call is written at: the
			// same text (its numbers aside) always from the same line, other
			// texts from others
			std::string text;
			// Dropping the digits turns "Write HDI08 HPCR 000040" into "Write HDI HPCR ". Hex
			// letters stay, so "00000f" still leaves an "f".
			for (const char ch : split->message)
				if (ch < '0' || ch > '9')
					text += ch;
			// Comparing the two results checks both directions at once. The map outlives each
			// case, so the HPCR line of the boot case is held to the source line seen in the port
			// control case.
			for (const auto& [other, line] : linesOf[split->function])
				EXPECT_EQ(other == text, line == split->line) << split->function << ": \"" << other << "\" and \"" << text << "\"";
			linesOf[split->function][text] = split->line;
		}
	}
}

TEST(DspLogLines, AFaultOfTheProgramIsLoggedByItsHandler)
{
	// STOP, and a multiple-wrap-around modifier whose size is no power of two.
	LoggingMachine m;
	m.mem.set(dsp56k::MemArea_P, 0x40, 0x000087);	// stop
	m.dsp.regs().pc = 0x40;
	m.dsp.exec();
	// The message shows the modifier without its bit 15: 0x8005 is reported as 000005.
	m.dsp.set_m(0, 0x8005);
	ASSERT_EQ(m.lines.size(), 2u);
	const auto stop = splitLogLine(m.lines[0]);
	const auto modifier = splitLogLine(m.lines[1]);
	ASSERT_TRUE(stop) << m.lines[0];
	ASSERT_TRUE(modifier) << m.lines[1];
	EXPECT_EQ(stop->function, "op_Stop");
	EXPECT_EQ(stop->message, "STOP instruction at PC 000040");
	EXPECT_EQ(modifier->function, "set_m");
	EXPECT_EQ(modifier->message, "Configured multiple-wrap-around mode with non power-of-two size!000005");
	EXPECT_GT(stop->line, 0);
	EXPECT_GT(modifier->line, 0);
}
