// Cycles per sample of the serial audio clock from PCTL, EXTAL, a given
// sample rate, an override and the speed, worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp56300/logging.h"
#include "dsp56300/peripherals.h"

TEST(DspSerialClock, CyclesPerSample)
{
	struct Case
	{
		uint32_t pctl, samplerate, override_, speed;
		uint32_t cycles;
		bool logs;
	};
	const Case cases[] = {
		{0, 0, 0, 100, 2133, false},
		{0, 0, 1000, 50, 500, false},
		{0x000009, 0, 0, 100, 1280, true},
		{0x000009, 44100, 0, 100, 1360, true},
		{0x000009, 44100, 0, 50, 680, true},
		// pd 2 and df shift 1: 120 MHz / 4 = 30 MHz
		{0x101009, 44100, 0, 100, 340, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.pctl) + "/" + std::to_string(c.samplerate) + "/" + std::to_string(c.speed));
		std::vector<std::string> log;
		dsp56k::setLogFunction([&](const std::string& l) { log.push_back(l); });
		dsp56k::PeripheralsNop owner;
		dsp56k::EsxiClock clock(owner);
		clock.setExternalClockFrequency(12000000);
		ASSERT_TRUE(clock.setSpeedPercent(c.speed));
		clock.setSamplerate(c.samplerate);
		clock.setCyclesPerSample(c.override_);
		log.clear();
		clock.setPCTL(c.pctl);
		dsp56k::setLogFunction({});
		EXPECT_EQ(clock.getCyclesPerSample(), c.cycles);
		EXPECT_EQ(!log.empty(), c.logs);
		if (c.logs)
		{
			ASSERT_EQ(log.size(), 1u);
			EXPECT_EQ(log[0].rfind("Clock speed changed to: ", 0), 0u) << log[0];
			EXPECT_NE(log[0].find(" => cycles per sample=" + std::to_string(c.cycles)), std::string::npos) << log[0];
		}
	}
}
