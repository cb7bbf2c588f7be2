// Text dumps of memory, the pattern that marks words never written, and
// the memory's symbol names.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dsp56300/memory.h"
#include "dsp_test_helpers.h"

TEST(DspMemoryDumps, TextDumpHasEightWordsALine)
{
	dsp56k::Memory mem(0x100);
	// Word a holds a in each of its three bytes, so 0x10 prints as 101010 and a misplaced word
	// shows in the text.
	for (uint32_t a = 0; a < 0x20; ++a)
		mem.set(dsp56k::MemArea_Y, a, a * 0x010101);
	dsptest::TempDir dir("dump");
	const auto path = (dir.path / "y.txt").string();
	// Ten words from 0x10 give one full line and a second, at 0x18, that ends after its two words
	// without padding.
	ASSERT_TRUE(mem.saveAsText(path, dsp56k::MemArea_Y, 0x10, 10));
	std::ifstream f(path);
	std::stringstream s;
	s << f.rdbuf();
	EXPECT_EQ(s.str(),
			  "0x000010: 101010 111111 121212 131313 141414 151515 161616 171717\n"
			  "0x000018: 181818 191919\n");
}

TEST(DspMemoryDumps, TheFirstNameInOrderIsTheSymbol)
{
	dsp56k::Memory mem(0x100);
	// "b" goes in before "a", so the answer "a" can't come from insertion order.
	mem.setSymbol('P', 0x40, "b");
	mem.setSymbol('P', 0x40, "a");
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_P, 0x40), "a");
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_P, 0x41), "");
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_X, 0x40), "");
}

TEST(DspMemoryDumps, TheInitPatternMarksWordsNeverWritten)
{
	for (auto area : {dsp56k::MemArea_P, dsp56k::MemArea_X, dsp56k::MemArea_Y})
	{
		dsp56k::Memory mem(0x100);
		mem.fillWithInitPattern();
		// The value written is the pattern itself: cut to 24 bits it reads 0xCABCAB, so even this
		// write can be told from an untouched word.
		mem.set(area, 0x20, 0xABCABCAB);
		for (uint32_t a : {0x0u, 0x1Fu, 0x21u, 0xFFu})
			EXPECT_EQ(mem.get(area, a), 0xABCABCABu) << "area " << area << " word " << a << ": never written";
		EXPECT_EQ(mem.get(area, 0x20), 0xCABCABu) << "area " << area << ": a written word has 24 bits";
	}
}
