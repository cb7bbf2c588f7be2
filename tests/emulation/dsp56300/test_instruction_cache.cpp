// The instruction cache model as DSP programs see it through PLOCK and PFREE.
#include <gtest/gtest.h>

#include <array>

#include "dsp_test_helpers.h"

using namespace dsptest;
using dsp56k::InstructionCache;

namespace
{
	constexpr uint32_t PlockAbs = 0x0BF081;	// plock p:xxxx
	constexpr uint32_t PlockR0 = 0x0BE081;	// plock (r0)
	constexpr uint32_t InstructionCachePfree = 0x000002;

	std::array<uint8_t, 8> lru(const InstructionCache& c) { return c.lruList(); }

	// Runs the words placed at $40 one instruction at a time.
	void runWords(Machine& m, const std::vector<uint32_t>& words, uint32_t steps)
	{
		for (size_t i = 0; i < words.size(); ++i)
			m.setP(0x40 + uint32_t(i), words[i]);
		m.dsp.clearOpcodeCache();
		m.dsp.regs().pc = 0x40;
		for (uint32_t i = 0; i < steps; ++i)
			m.dsp.exec();
	}
}

TEST(DspInstructionCache, PlockTakesTheLeastRecentlyUsedSectorAndReusesItsBlock)
{
	Machine m;
	const auto& c = m.dsp.getInstructionCache();
	EXPECT_EQ(lru(c), (std::array<uint8_t, 8>{7, 6, 5, 4, 3, 2, 1, 0}));

	m.dsp.regs().r[0] = 0x150;
	runWords(m, {PlockAbs, 0x000123, PlockR0}, 1);
	EXPECT_EQ(c.tag(0), 0x100u);
	EXPECT_TRUE(c.isLocked(0));
	EXPECT_EQ(lru(c), (std::array<uint8_t, 8>{0, 7, 6, 5, 4, 3, 2, 1}));
	EXPECT_EQ(m.dsp.regs().pc, 0x42u) << "two words";

	// The same 128-word block: the same sector, nothing else taken.
	m.dsp.exec();
	EXPECT_EQ(c.tag(0), 0x100u);
	for (uint32_t s = 1; s < 8; ++s)
		EXPECT_EQ(c.tag(s), InstructionCache::NoTag) << s;
	EXPECT_EQ(lru(c), (std::array<uint8_t, 8>{0, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(DspInstructionCache, AllSectorsLockedRefusesANewBlockUntilPfree)
{
	Machine m;
	auto& c = m.dsp.getInstructionCache();
	std::vector<uint32_t> words;
	for (uint32_t i = 0; i < 9; ++i)
	{
		words.push_back(PlockAbs);
		words.push_back(0x1000 + i * 0x80);
	}
	runWords(m, words, 8);
	for (uint32_t s = 0; s < 8; ++s)
		EXPECT_TRUE(c.isLocked(s)) << s;
	const auto before = lru(c);
	std::array<uint32_t, 8> tags{};
	for (uint32_t s = 0; s < 8; ++s)
		tags[s] = c.tag(s);

	m.dsp.exec();	// the ninth block
	EXPECT_EQ(lru(c), before);
	for (uint32_t s = 0; s < 8; ++s)
		EXPECT_EQ(c.tag(s), tags[s]) << s;
	EXPECT_EQ(m.dsp.regs().pc, 0x40u + 18) << "the program goes on";
	EXPECT_EQ(c.findLRUSector(), InstructionCache::NoSector);

	// PFREE unlocks every sector; the next lock replaces the least recently used one.
	runWords(m, {InstructionCachePfree, PlockAbs, 0x2000}, 2);
	for (uint32_t s = 0; s < 8; ++s)
		EXPECT_FALSE(c.isLocked(s) && c.tag(s) != 0x2000) << s;
	EXPECT_EQ(c.tag(lru(c)[0]), 0x2000u);
	EXPECT_EQ(lru(c)[0], 0u) << "sector 0 was locked first, so it was the least recently used";
}

TEST(DspInstructionCache, FlushAndResetEmptySectors)
{
	Machine m;
	auto& c = m.dsp.getInstructionCache();
	EXPECT_TRUE(c.plock(0x345));
	const uint32_t s = c.lruList()[0];
	c.flushSector(s);
	EXPECT_FALSE(c.isLocked(s));
	EXPECT_EQ(c.tag(s), InstructionCache::NoTag);

	c.plock(0x800);
	m.dsp.resetHW();
	for (uint32_t i = 0; i < 8; ++i)
	{
		EXPECT_EQ(c.tag(i), InstructionCache::NoTag);
		EXPECT_FALSE(c.isLocked(i));
	}
	EXPECT_EQ(lru(c), (std::array<uint8_t, 8>{7, 6, 5, 4, 3, 2, 1, 0}));
	// Fetches read program memory whatever the cache holds.
	m.setP(0x810, 0x123456);
	EXPECT_EQ(c.fetch(m.mem, 0x810, false), 0x123456u);
}
