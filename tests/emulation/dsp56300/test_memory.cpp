// Memory: external memory shared by X, Y and P above the bridge, with and
// without the host mapping, mirrors of external memory into internal ranges,
// the decode cache following program words changed through a mirror, and the
// access validator a memory keeps for its owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"
#include "log_line.h"

using dsp56k::Memory;
using dsp56k::MemoryMirror;
using dsp56k::MemArea_P;
using dsp56k::MemArea_X;
using dsp56k::MemArea_Y;

namespace
{
	// Collects the core's log lines for the life of one test.
	struct MemoryLogCapture
	{
		MemoryLogCapture()
		{
			dsp56k::setLogFunction([this](const std::string& l) { lines.push_back(l); });
		}
		~MemoryLogCapture() { dsp56k::setLogFunction({}); }
		bool has(const std::string& text) const
		{
			for (const auto& l : lines)
				if (l.find(text) != std::string::npos)
					return true;
			return false;
		}
		std::vector<std::string> lines;
	};

	// A mirror that can never be mapped: it forces the software fold.
	const std::vector<MemoryMirror> NoMapping = {{0x400, 0, 0x9000}};
}

TEST(DspMemory, ExternalMemoryIsSharedAboveTheBridge)
{
	MemoryLogCapture log;
	for (bool mapped : {true, false})
	{
		SCOPED_TRACE(mapped ? "host mapping" : "software fold");
		Memory mem(0x10000, 0x10000, 0x8000, mapped ? std::vector<MemoryMirror>{} : NoMapping);
		if (mapped && !mem.hasMemoryBuffer())
			GTEST_SKIP() << "the host refused the shared mapping";
		EXPECT_EQ(mem.hasMemoryBuffer(), mapped);

		mem.set(MemArea_X, 0x9000, 0x123456);
		EXPECT_EQ(mem.get(MemArea_X, 0x9000), 0x123456u);
		EXPECT_EQ(mem.get(MemArea_Y, 0x9000), 0x123456u);
		EXPECT_EQ(mem.get(MemArea_P, 0x9000), 0x123456u);
		mem.set(MemArea_Y, 0xFFFF, 0xFEDCBA);
		EXPECT_EQ(mem.get(MemArea_P, 0xFFFF), 0xFEDCBAu);

		// Internal memory stays private to each area, right up to the bridge.
		mem.set(MemArea_X, 0x7FFF, 0x111111);
		mem.set(MemArea_Y, 0x7FFF, 0x222222);
		mem.set(MemArea_P, 0x7FFF, 0x333333);
		EXPECT_EQ(mem.get(MemArea_X, 0x7FFF), 0x111111u);
		EXPECT_EQ(mem.get(MemArea_Y, 0x7FFF), 0x222222u);
		EXPECT_EQ(mem.get(MemArea_P, 0x7FFF), 0x333333u);

		// Words are 24 bits; the setup's own test words are gone.
		mem.set(MemArea_P, 0x8000, 0xFF654321);
		EXPECT_EQ(mem.get(MemArea_X, 0x8000), 0x654321u);
		EXPECT_EQ(mem.get(MemArea_X, 0x8001), 0u);
		EXPECT_EQ(mem.get(MemArea_Y, 0x8002), 0u);
	}
	EXPECT_TRUE(log.has("Memory mirrors are not available without the host MMU, they are ignored"));
}

TEST(DspMemory, AddressesOutsideMemoryNeverCrash)
{
	MemoryLogCapture log;
	for (bool mapped : {true, false})
	{
		SCOPED_TRACE(mapped ? "host mapping" : "software fold");
		Memory mem(0x10000, 0x10000, 0x8000, mapped ? std::vector<MemoryMirror>{} : NoMapping);
		for (auto area : {MemArea_P, MemArea_X, MemArea_Y})
		{
			for (uint32_t a : {0x10000u, 0x123456u, 0xFFFFFFu, 0x1000000u, 0xFFFFFFFFu})
			{
				log.lines.clear();
				mem.set(area, a, 0x777777);
				EXPECT_EQ(mem.get(area, a), 0u) << std::hex << a;
				ASSERT_FALSE(log.lines.empty());
				EXPECT_EQ(dsptest::logMessage(log.lines.back()), "DSP 56300 ERROR: Memory Read: " + dsp56k::hex6(a));
			}
		}
		// Nothing of those writes landed in memory.
		for (uint32_t a = 0x8000; a < 0x10000; a += 0x100)
			ASSERT_EQ(mem.get(MemArea_P, a), 0u) << std::hex << a;
	}
}

TEST(DspMemory, MirrorsShowExternalWords)
{
	MemoryLogCapture log;
	// Two mirrors: one of external words far up, one of the start of external memory.
	Memory mem(0x20000, 0x20000, 0x8000, {{0x400, 0x400, 0x9000}, {0x2000, 0x800, 0x8000}});
	if (!mem.hasMemoryBuffer())
		GTEST_SKIP() << "the host refused the shared mapping";
	EXPECT_TRUE(log.has("MMU based DSP memory setup successful"));
	ASSERT_EQ(mem.mirrors().size(), 2u);

	struct Case
	{
		dsp56k::EMemArea writeArea;
		uint32_t writeAddr;
		uint32_t readAddr;	// read back in every area
	};
	const Case cases[] = {
		{MemArea_X, 0x400, 0x9000},	 {MemArea_P, 0x9000, 0x400}, {MemArea_Y, 0x7FF, 0x93FF},
		{MemArea_P, 0x2000, 0x8000}, {MemArea_X, 0x87FF, 0x27FF}, {MemArea_Y, 0x1FF00, 0x1FF00},
	};
	uint32_t value = 0x100001;
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.writeAddr));
		mem.set(c.writeArea, c.writeAddr, ++value);
		for (auto area : {MemArea_P, MemArea_X, MemArea_Y})
		{
			EXPECT_EQ(mem.get(area, c.writeAddr), value);
			EXPECT_EQ(mem.get(area, c.readAddr), value);
		}
	}

	// Just outside a mirror, internal memory is private again.
	mem.set(MemArea_X, 0x3FF, 0xAAAAAA);
	mem.set(MemArea_X, 0x800, 0xBBBBBB);
	mem.set(MemArea_X, 0x2800, 0xCCCCCC);
	for (uint32_t a : {0x3FFu, 0x800u, 0x2800u})
	{
		EXPECT_NE(mem.get(MemArea_Y, a), mem.get(MemArea_X, a));
		EXPECT_EQ(mem.get(MemArea_P, a), 0u);
	}
	EXPECT_NE(mem.get(MemArea_X, 0x8FFF), 0xAAAAAAu);
	EXPECT_EQ(mem.get(MemArea_X, 0x9400), 0u);
}

TEST(DspMemory, BadMirrorsFallBackToTheFold)
{
	MemoryLogCapture log;
	struct Case
	{
		const char* what;
		std::vector<MemoryMirror> mirrors;
	};
	const Case cases[] = {
		{"empty", {{0x400, 0, 0x9000}}},
		{"at address 0", {{0, 0x400, 0x9000}}},
		{"out of order", {{0x1000, 0x400, 0x9000}, {0x400, 0x400, 0xA000}}},
		{"overlapping", {{0x400, 0x800, 0x9000}, {0x800, 0x400, 0xA000}}},
		{"past the bridge", {{0x7C00, 0x800, 0x9000}}},
		{"below the bridge", {{0x400, 0x400, 0x7000}}},
		{"past external memory", {{0x400, 0x800, 0xFC00}}},
		{"off a page", {{0x401, 0x400, 0x9000}}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		log.lines.clear();
		Memory mem(0x10000, 0x10000, 0x8000, c.mirrors);
		EXPECT_FALSE(mem.hasMemoryBuffer());
		EXPECT_TRUE(mem.mirrors().empty());
		EXPECT_TRUE(log.has("Memory mirrors are not available without the host MMU, they are ignored"));
		// The memory still works, without the mirror.
		mem.set(MemArea_X, 0x9000, 0x123456);
		EXPECT_EQ(mem.get(MemArea_P, 0x9000), 0x123456u);
		EXPECT_EQ(mem.get(MemArea_X, 0x400), 0u);
		EXPECT_EQ(mem.get(MemArea_X, 0x7FFF), 0u);
	}
}

TEST(DspMemory, ExternalMemoryCoversTheLargerSizeAndFlatMemoryNeverFolds)
{
	MemoryLogCapture log;
	// External memory reaches the larger of the two sizes, even with a small program memory.
	for (bool mapped : {true, false})
	{
		Memory mem(0x4000, 0x10000, 0x8000, mapped ? std::vector<MemoryMirror>{} : NoMapping);
		mem.set(MemArea_X, 0x9000, 0x123456);
		EXPECT_EQ(mem.get(MemArea_Y, 0x9000), 0x123456u);
		EXPECT_EQ(mem.get(MemArea_P, 0x9000), 0x123456u);
	}

	// One size for all areas: no address ever folds.
	Memory flat(0x4000);
	EXPECT_FALSE(flat.hasMemoryBuffer());
	flat.set(MemArea_X, 0x3FFF, 0x111111);
	EXPECT_EQ(flat.get(MemArea_P, 0x3FFF), 0u);
	EXPECT_EQ(flat.get(MemArea_Y, 0x3FFF), 0u);
}

TEST(DspMemory, ProgramWritesThroughAMirrorReachTheDecoder)
{
	MemoryLogCapture log;
	Memory mem(0x10000, 0x10000, 0x8000, {{0x400, 0x400, 0x9000}});
	if (!mem.hasMemoryBuffer())
		GTEST_SKIP() << "the host refused the shared mapping";
	dsp56k::PeripheralsNop periphX, periphY;
	dsp56k::DSP dsp(mem, &periphX, &periphY);
	dsp56k::OMFLoader loader;
	ASSERT_TRUE(loader.load(dsptest::lodToOmf(dsptest::programPath("mirror")), mem));
	dsp.clearOpcodeCache();

	auto label = [&](const std::string& name) {
		for (const auto& [addr, sym] : mem.getSymbols().at('P'))
			if (sym.names.count(name))
				return addr;
		return 0xFFFFFFFFu;
	};
	auto runTo = [&](const std::string& name) {
		const uint32_t target = label(name);
		for (int i = 0; i < 1000 && dsp.regs().pc != target; ++i)
			dsp.exec();
		return dsp.regs().pc == target;
	};

	dsp.regs().pc = label("start");
	ASSERT_TRUE(runTo("first"));
	EXPECT_EQ(mem.get(MemArea_X, 0x100), 0x110000u);

	// The routine at $400 is now decoded and cached; replace its first word
	// through the external address it mirrors, as a program would.
	const uint32_t sub = label("routine"), alt = label("alt");
	ASSERT_EQ(sub, 0x400u);
	dsp.memWriteP(0x9000, mem.get(MemArea_P, alt));
	EXPECT_EQ(mem.get(MemArea_P, sub), mem.get(MemArea_P, alt));
	ASSERT_TRUE(runTo("done"));
	EXPECT_EQ(mem.get(MemArea_X, 0x101), 0x220000u);
}

namespace
{
	// Refuses writes to X from `first` on, accepts everything else.
	struct XWriteFence final : dsp56k::IMemoryValidator
	{
		uint32_t first;
		explicit XWriteFence(uint32_t f) : first(f) {}
		bool memValidateAccess(dsp56k::EMemArea area, uint32_t address, bool write) const override
		{
			return !(write && area == MemArea_X && address >= first);
		}
	};
}

TEST(DspMemory, TheDefaultValidatorAcceptsEveryAccess)
{
	const dsp56k::DefaultMemoryValidator v;
	for (const auto area : {MemArea_P, MemArea_X, MemArea_Y, dsp56k::MemArea_COUNT})
		for (const uint32_t address : {0u, 0x1FFFu, 0x80000u, 0xFFFFFFu, 0xFFFFFFFFu})
			for (const bool write : {false, true})
				EXPECT_TRUE(v.memValidateAccess(area, address, write)) << area << " " << address << " " << write;
}

TEST(DspMemory, AMemoryKeepsItsValidatorAndIsNotHeldBackByIt)
{
	const XWriteFence fence(0x100);
	struct Case
	{
		const char* name;
		std::unique_ptr<Memory> mem;
	};
	Case cases[] = {
		{"flat", std::make_unique<Memory>(fence, 0x1000)},
		{"bridged", std::make_unique<Memory>(fence, 0x2000, 0x1000, 0x800)},
		{"folded", std::make_unique<Memory>(fence, 0x2000, 0x1000, 0x800, NoMapping)},
	};
	for (auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		Memory& mem = *c.mem;
		ASSERT_EQ(&mem.validator(), &fence);
		// The owner's answers come from its validator: the accepted and the refused range.
		EXPECT_TRUE(mem.validator().memValidateAccess(MemArea_X, 0xFF, true));
		EXPECT_FALSE(mem.validator().memValidateAccess(MemArea_X, 0x100, true));
		EXPECT_TRUE(mem.validator().memValidateAccess(MemArea_X, 0x100, false));
		EXPECT_TRUE(mem.validator().memValidateAccess(MemArea_Y, 0x100, true));
		// The memory's own writes are not checked against it.
		mem.set(MemArea_X, 0xFF, 0x123456);
		mem.set(MemArea_X, 0x100, 0x654321);
		EXPECT_EQ(mem.get(MemArea_X, 0xFF), 0x123456u);
		EXPECT_EQ(mem.get(MemArea_X, 0x100), 0x654321u);
	}
	// Built without one, a memory keeps a validator that accepts everything.
	const Memory flat(0x100), bridged(0x2000, 0x1000, 0x800);
	for (const Memory* mem : {&flat, &bridged})
	{
		EXPECT_NE(dynamic_cast<const dsp56k::DefaultMemoryValidator*>(&mem->validator()), nullptr);
		EXPECT_TRUE(mem->validator().memValidateAccess(MemArea_X, 0x100, true));
	}
}

// Without the host mapping a memory's words lie in one buffer, its own or the
// caller's: X, Y and then P when X and Y are the smaller, else P, X and Y;
// P as large as the larger size (external memory folds onto it), X and Y up
// to the bridge. Every word of every area is the caller's word at its place,
// and nothing is written beside the buffer.
TEST(DspMemory, TheWordsLieInTheCallersBufferInAreaOrder)
{
	const MemoryLogCapture log;
	const dsp56k::DefaultMemoryValidator v;
	struct Case
	{
		const char* name;
		uint32_t pSize, xySize, bridge;
		bool flat;  // built with one size
		size_t words, p, x, y;  // buffer length, each area's first word
	};
	const Case cases[] = {
		{"flat", 0x1000, 0x1000, 0x1000, true, 0x3000, 0, 0x1000, 0x2000},
		{"the Virus's", 0x40000, 0x40000, 0x20000, false, 0x80000, 0x40000, 0, 0x20000},
		{"a smaller P", 0x4000, 0x10000, 0x8000, false, 0x20000, 0x10000, 0, 0x8000},
		{"no bridge, P the smaller", 0x800, 0x1000, 0, false, 0x2800, 0, 0x800, 0x1800},
		{"no bridge, X and Y the smaller", 0x2000, 0x1000, 0, false, 0x4000, 0x2000, 0, 0x1000},
	};
	constexpr uint32_t Fence = 0xFEFEFEFE;
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(Memory::bufferWords(c.pSize, c.xySize, c.bridge), c.words);
		// One word of fence on each side of the buffer.
		std::vector<uint32_t> buffer(c.words + 2, Fence);
		uint32_t* words = buffer.data() + 1;
		const auto mem = c.flat ? std::make_unique<Memory>(v, c.pSize, words)
		                        : std::make_unique<Memory>(v, c.pSize, c.xySize, c.bridge, words, NoMapping);
		ASSERT_FALSE(mem->hasMemoryBuffer());
		EXPECT_EQ(mem->areaBase(MemArea_P), words + c.p);
		EXPECT_EQ(mem->areaBase(MemArea_X), words + c.x);
		EXPECT_EQ(mem->areaBase(MemArea_Y), words + c.y);
		for (const auto area : {MemArea_P, MemArea_X, MemArea_Y})
			for (uint32_t a = 0; a < mem->size(area); ++a)
				mem->set(area, a, (uint32_t(area) << 20) ^ a);
		EXPECT_EQ(buffer.front(), Fence);
		EXPECT_EQ(buffer.back(), Fence);
		for (const auto& [area, first] : {std::pair{MemArea_P, c.p}, std::pair{MemArea_X, c.x}, std::pair{MemArea_Y, c.y}})
			for (uint32_t a = 0; a < mem->size(area); a += 0x3F)
				ASSERT_EQ(words[first + a], ((uint32_t(area) << 20) ^ a) & 0xFFFFFF) << area << ":" << a;
		if (c.bridge != 0 && c.bridge < c.xySize)
		{
			// External memory, reached through X, is P's words in the buffer.
			dsp56k::EMemArea area = MemArea_X;
			uint32_t address = c.bridge + 5;
			mem->dspWrite(area, address, 0x13579B);
			EXPECT_EQ(area, MemArea_P);
			EXPECT_EQ(words[c.p + c.bridge + 5], 0x13579Bu);
		}

		// The memory's own buffer is laid out alike.
		const auto own = c.flat ? std::make_unique<Memory>(v, c.pSize)
		                        : std::make_unique<Memory>(v, c.pSize, c.xySize, c.bridge, NoMapping);
		const uint32_t* first = std::min({own->areaBase(MemArea_P), own->areaBase(MemArea_X), own->areaBase(MemArea_Y)});
		EXPECT_EQ(own->areaBase(MemArea_P) - first, ptrdiff_t(c.p));
		EXPECT_EQ(own->areaBase(MemArea_X) - first, ptrdiff_t(c.x));
		EXPECT_EQ(own->areaBase(MemArea_Y) - first, ptrdiff_t(c.y));
	}

	// With the host mapping the caller's buffer is left alone.
	std::vector<uint32_t> buffer(Memory::bufferWords(0x10000, 0x10000, 0x8000), Fence);
	Memory mapped(v, 0x10000, 0x10000, 0x8000, buffer.data());
	if (!mapped.hasMemoryBuffer())
		GTEST_SKIP() << "the host refused the shared mapping";
	for (const auto area : {MemArea_P, MemArea_X, MemArea_Y})
		for (uint32_t a = 0; a < 0x10000; a += 0x101)
			mapped.set(area, a, 0x123456);
	EXPECT_EQ(std::count(buffer.begin(), buffer.end(), Fence), ptrdiff_t(buffer.size()));
}
