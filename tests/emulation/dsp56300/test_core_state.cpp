// The core's state after construction and reset, register access by
// enumerator and the address-modifier state derived from each Mn write.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"
#include "dsp56300/memory.h"

namespace
{
    using namespace dsp56k;

    // A peripheral block that records the reads it is asked for.
    struct StateRecordingPeripherals : PeripheralsNop
    {
        // Records the address and instruction first, then forwards to the base, so the DSP still
        // gets the usual PeripheralsNop answer.
        uint32_t read(uint32_t addr, Instruction inst) override
        {
            reads.emplace_back(addr, inst);
            return PeripheralsNop::read(addr, inst);
        }
        std::vector<std::pair<uint32_t, Instruction>> reads;
    };

    // The member order matters: the DSP is given the memory and both peripheral blocks, so it is
    // declared last, built after them and destroyed before them.
    struct StateCore
    {
        Memory mem{0x1000};
        StateRecordingPeripherals px, py;
        DSP dsp{mem, &px, &py};
    };

    // Collects log lines for as long as it lives. The log function is global and captures this, so
    // the destructor must clear it, the object must stay where it was built, and two captures must
    // not overlap.
    struct StateLogCapture
    {
        StateLogCapture() { setLogFunction([this](const std::string& l) { lines.push_back(l); }); }
        ~StateLogCapture() { setLogFunction({}); }
        std::vector<std::string> lines;
    };
}

TEST(DspCoreState, ConstructionLeavesTheResetState)
{
    StateCore c;
    const auto& r = c.dsp.regs();
    EXPECT_EQ(r.pc, 0u);
    EXPECT_EQ(r.sr, 0xC00300u);
    EXPECT_EQ(r.omr, 0u);
    EXPECT_EQ(r.sp, 0u);
    EXPECT_EQ(r.sc, 0u);
    EXPECT_EQ(r.sz, 0xBADBADu);
    EXPECT_EQ(r.vba, 0u);
    // All ones in Mn means linear addressing: a full mask and modulus 0, the same pair the
    // modifier test expects for 0xFFFFFF.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(r.m[i], 0xFFFFFFu);
        EXPECT_EQ(r.addressMask[i], 0xFFFFFFu);
        EXPECT_EQ(r.modulus[i], 0);
        EXPECT_EQ(r.r[i], 0u);
        EXPECT_EQ(r.n[i], 0u);
    }
}

TEST(DspCoreState, HardwareResetKeepsOnlyTheStickyStatusBits)
{
    StateCore c;
    // Starting from all ones makes each bit that survives visible. The result is the construction
    // value 0xC00300 plus the carried-over bits 0x0410F0.
    c.dsp.regs().sr = 0xFFFFFF;
    c.dsp.regs().pc = 0x123;
    c.dsp.regs().instructions = 55;
    c.dsp.resetHW();
    EXPECT_EQ(c.dsp.regs().sr, 0xC413F0u);
    EXPECT_EQ(c.dsp.regs().pc, 0u);
    EXPECT_EQ(c.dsp.regs().instructions, 0u);
}

TEST(DspCoreState, ModifierWritesDeriveMaskAndModulus)
{
    // One write to M0 with the mask and modulus it must produce. For a plain modulo value the
    // modulus is m + 1 and the mask is the smallest run of ones covering m: 9 gives modulus 10 and
    // mask 0x0F, 0x010005 gives 0x10006 and 0x01FFFF. With bit 15 set in the 0x8007 and 0x8005
    // rows, the modulus is -1 and the mask is the low part as written; 5 is not a run of ones,
    // hence the warning.
    struct Case
    {
        uint32_t m;
        uint32_t mask;
        int32_t modulus;
        bool warns;
    };
    // Modulus 77 stands for "left as it was": reverse carry does not touch it.
    const Case cases[] = {
        {0x000000, 0x000000, 77, false},
        {0x00FFFF, 0xFFFFFF, 0, false},
        {0xFFFFFF, 0xFFFFFF, 0, false},
        {0x008007, 0x000007, -1, false},
        {0x008005, 0x000005, -1, true},
        {0x000009, 0x00000F, 10, false},
        {0x000001, 0x000001, 2, false},
        {0x007FFF, 0x007FFF, 0x8000, false},
        {0x010005, 0x01FFFF, 0x10006, false},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.m);
        StateCore c;
        // Construction leaves 0 here, which is also a valid result, so a distinct value is needed
        // to tell "not written" from "written as 0".
        c.dsp.regs().modulus[0] = 77;
        // Created after the core, so that only lines logged by set_m are counted.
        StateLogCapture log;
        c.dsp.set_m(0, k.m);
        // The register keeps the value as written, even 0x00FFFF, which acts like 0xFFFFFF.
        EXPECT_EQ(c.dsp.regs().m[0], k.m);
        EXPECT_EQ(c.dsp.regs().addressMask[0], k.mask);
        EXPECT_EQ(c.dsp.regs().modulus[0], k.modulus);
        bool warned = false;
        for (const auto& l : log.lines)
            if (l.find("Configured multiple-wrap-around mode with non power-of-two size!000005") != std::string::npos)
                warned = true;
        EXPECT_EQ(warned, k.warns);
        // Stricter than the search above: a write that should not warn must log nothing at all.
        EXPECT_EQ(log.lines.empty(), !k.warns);
    }
}

TEST(DspCoreState, AccessByEnumerator)
{
    StateCore c;
    EXPECT_TRUE(c.dsp.writeReg(EReg::a1, 0x123456));
    // The accumulator is stored shifted left by 8, so the shift back gives the 56-bit value with
    // A1 in bits 24 to 47.
    EXPECT_EQ(uint64_t(c.dsp.regs().a) >> 8, 0x123456000000ull);
    // Starts at -1 so that a read which left it alone would not pass for the expected 0.
    int64_t v = -1;
    EXPECT_TRUE(c.dsp.readRegToInt(EReg::a2, v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(c.dsp.readRegToInt(EReg::a, v));
    EXPECT_EQ(v, 0x123456000000ll);

    // Drops any reads made earlier, so that the count below covers the IPRC access alone.
    c.px.reads.clear();
    uint32_t w = 0;
    // IPRC lives in the X peripheral block, so reading it by enumerator becomes a peripheral read
    // at 0xFFFFFF, with Nop standing for "no instruction".
    EXPECT_TRUE(c.dsp.readReg(EReg::iprc, w));
    ASSERT_EQ(c.px.reads.size(), 1u);
    EXPECT_EQ(c.px.reads[0].first, 0xFFFFFFu);
    EXPECT_EQ(c.px.reads[0].second, Nop);
    EXPECT_TRUE(c.py.reads.empty());

    // Registers that cannot be written, and wide registers in the 24-bit form.
    for (EReg r : {EReg::ictr, EReg::hit, EReg::miss, EReg::replace, EReg::cyc, EReg::cnt1, EReg::cnt4, EReg::x,
                   EReg::a, EReg::a2, EReg::sc})
        EXPECT_FALSE(c.dsp.writeReg(r, 1)) << int(r);
    // A and A2 were readable through readRegToInt above; only the 24-bit form refuses them.
    for (EReg r : {EReg::x, EReg::y, EReg::a, EReg::b, EReg::a2, EReg::b2, EReg::sc})
        EXPECT_FALSE(c.dsp.readReg(r, w)) << int(r);

    // The counter is wider than the register: 0x1234567 loses its top digit and reads as 0x234567.
    c.dsp.regs().instructions = 0x1234567;
    EXPECT_TRUE(c.dsp.readReg(EReg::ictr, w));
    EXPECT_EQ(w, 0x234567u);
}

TEST(DspCoreState, ProgramWritesThatChangeNoWordTellTheCompilerNothing)
{
    struct Observer : ProgramObserver
    {
        void onProgramWrite(uint32_t a) override { writes.push_back(a); }
        void onProgramReset() override {}
        std::vector<uint32_t> writes;
    };
    // The same word again, or an address past program memory (the word goes
    // nowhere), leaves the compiler's code alone; a new word does not.
    struct Case
    {
        uint32_t addr, value;
        bool told;
    };
    // The second row writes the same address as the first with a different word. 0xFFF is the last
    // word of program memory and 0x1000 the first address past it.
    const Case cases[] = {
        {0x10, 0x000000, false},  {0x10, 0x000008, true},  {0xFFF, 0x000008, true},
        {0x1000, 0x000008, false}, {0x1001, 0x0C0000, false}, {0xFFFFFF, 0x000001, false},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.addr);
        Observer obs;
        StateCore c;
        // The table's boundary rows are only right for this size.
        ASSERT_EQ(c.mem.size(MemArea_P), 0x1000u);
        // Goes straight to the memory before the observer is registered, so it fixes the old word
        // without being reported.
        c.mem.set(MemArea_P, 0x10, 0x000000);
        c.dsp.setProgramObserver(&obs);
        StateLogCapture log;
        c.dsp.memWriteP(k.addr, k.value);
        EXPECT_EQ(!obs.writes.empty(), k.told);
        c.dsp.setProgramObserver(nullptr);
    }
}

TEST(DspCoreState, SystemStackWrapsAfterSixteenSlots)
{
    StateCore c;
    auto& r = c.dsp.regs();
    EXPECT_TRUE(c.dsp.writeReg(EReg::ssh, 0xABCDEF));
    const uint64_t slot0 = r.ss[0];
    // Moves the pointers by hand, so nothing is pushed. The read below can only return 0xABCDEF if
    // SP and SP + 16 select the same slot.
    for (int i = 0; i < 16; ++i)
    {
        ++r.sp;
        ++r.sc;
    }
    uint32_t w = 0;
    EXPECT_TRUE(c.dsp.readReg(EReg::ssh, w));
    EXPECT_EQ(w, 0xABCDEFu);
    EXPECT_EQ(r.ss[0], slot0);
}

TEST(DspCoreState, ProgramWriteInvalidatesEveryRangeShowingTheWord)
{
    // Two internal ranges show the same external words.
    Memory mem(0x10000, 0x10000, 0x8000, {{0x400, 0x400, 0x9000}, {0x1000, 0x400, 0x9000}});
    // The ranges show the same words only through the shared mapping; without it there is nothing
    // to test.
    if (!mem.hasMemoryBuffer())
        GTEST_SKIP() << "the host refused the shared mapping";
    struct Observer : ProgramObserver
    {
        void onProgramWrite(uint32_t a) override { writes.push_back(a); }
        void onProgramReset() override {}
        // Asks only whether the address was reported, so the order and repetition of reports are
        // left open.
        bool told(uint32_t a) const { return std::find(writes.begin(), writes.end(), a) != writes.end(); }
        std::vector<uint32_t> writes;
    } obs;
    StateRecordingPeripherals px, py;
    DSP dsp{mem, &px, &py};
    dsp.setProgramObserver(&obs);

    // An address to write and the other two that show the same word. The offset within the range
    // is what links them: 0x410 is 0x10 into the range at 0x400, so it also appears at 0x9000 +
    // 0x10 and 0x1000 + 0x10. The rows write through each internal range and through the external
    // address.
    struct Case
    {
        uint32_t written;
        std::vector<uint32_t> alsoShowing;
    };
    const Case cases[] = {
        {0x410, {0x9010, 0x1010}},
        {0x1020, {0x9020, 0x420}},
        {0x9030, {0x430, 0x1030}},
    };
    // Grows with each write so that the word really changes, since an unchanged word is not
    // reported. After the increment, value - 1 is the word just written.
    uint32_t value = 1;
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.written);
        obs.writes.clear();
        dsp.memWriteP(k.written, value++);
        EXPECT_TRUE(obs.told(k.written));
        for (uint32_t a : k.alsoShowing)
        {
            EXPECT_TRUE(obs.told(a)) << std::hex << a;
            EXPECT_EQ(mem.get(MemArea_P, a), value - 1) << std::hex << a;
        }
    }
    dsp.setProgramObserver(nullptr);
}

TEST(DspCoreState, EnumeratorWritesOfAccumulatorPartsKeepTheWordInEveryMode)
{
    // Written by enumerator, A0, A1, B0 and B1 take the low 24 bits of the
    // value as they stand and leave the rest of the accumulator alone, in
    // 24-bit and in sixteen-bit arithmetic alike.
    struct Case
    {
        EReg reg;
        uint64_t a, b;  // stored words after the write
    };
    // Each field has its own digits, so a write that spills over shows up: 0xAB is the extension
    // byte, 111111 is A1, 222222 is A0, and the low 8 bits are unused. B is laid out the same way.
    const uint64_t a0 = 0xAB11111122222200ull, b0 = 0xCD33333344444400ull;
    const Case cases[] = {
        {EReg::a0, 0xAB11111112345600ull, b0},
        {EReg::a1, 0xAB12345622222200ull, b0},
        {EReg::b0, a0, 0xCD33333312345600ull},
        {EReg::b1, 0xAB11111122222200ull, 0xCD12345644444400ull},
    };
    for (const bool sixteen : {false, true})
        for (const auto& k : cases)
        {
            SCOPED_TRACE(::testing::Message() << g_regNames[int(k.reg)] << (sixteen ? " sixteen-bit" : " 24-bit"));
            StateCore c;
            auto& r = c.dsp.regs();
            r.a = int64_t(a0);
            r.b = int64_t(b0);
            if (sixteen)
                r.sr |= 1u << SR_SA;
            // The 0xFF above bit 23 must be dropped; if it leaked, the A0 and B0 rows would show
            // it in A1 and B1.
            EXPECT_TRUE(c.dsp.writeReg(k.reg, 0xFF123456));
            EXPECT_EQ(uint64_t(r.a), k.a);
            EXPECT_EQ(uint64_t(r.b), k.b);
            uint32_t back = 0;
            EXPECT_TRUE(c.dsp.readReg(k.reg, back));
            EXPECT_EQ(back, 0x123456u);
        }
}

TEST(DspCoreState, AccessByTheRegistersOwnWidth)
{
    // Widths of the enumeration, by runs of equal width.
    const std::pair<EReg, unsigned> widths[] = {
        {EReg::x, 48},   {EReg::y, 48},    {EReg::a, 56},  {EReg::b, 56},  {EReg::x0, 24}, {EReg::a1, 24},
        {EReg::a2, 8},   {EReg::b0, 24},   {EReg::b2, 8},  {EReg::pc, 24}, {EReg::sz, 24}, {EReg::sc, 5},
        {EReg::vba, 24}, {EReg::aar3, 24}, {EReg::r0, 24}, {EReg::m7, 24}, {EReg::hit, 24}, {EReg::cnt4, 24},
    };
    // The table names samples from each run, not every enumerator; the count below covers the
    // rest.
    for (const auto& [reg, bits] : widths)
        EXPECT_EQ(g_regBitCount[int(reg)], bits) << g_regNames[int(reg)];
    int bits24 = 0;
    for (int i = 0; i < int(EReg::Count); ++i)
        bits24 += g_regBitCount[i] == 24;
    // Of 67 enumerators, four are wide (X, Y, A, B), two have 8 bits (A2, B2) and one has 5 (SC),
    // which leaves 60. Adding a register means updating this sum.
    EXPECT_EQ(bits24, 67 - 4 - 2 - 1);

    StateCore c;
    auto& r = c.dsp.regs();
    // accumulators: the 56-bit value, not sign-extended; stored shifted by 8
    EXPECT_TRUE(c.dsp.writeReg(EReg::a, RegType<long long, 56u>(0xFF800000123456ll)));
    EXPECT_EQ(uint64_t(r.a), 0xFF80000012345600ull);
    RegType<long long, 56u> acc;
    EXPECT_TRUE(c.dsp.readReg(EReg::a, acc));
    // Bit 55 is set, yet the value comes back positive: the upper bits of the long long stay
    // clear.
    EXPECT_EQ(acc.var, 0xFF800000123456ll);
    // The RegType width selects the overload, and each one refuses registers of another width,
    // even where the value would fit.
    EXPECT_FALSE(c.dsp.readReg(EReg::x, acc));
    EXPECT_FALSE(c.dsp.writeReg(EReg::a1, acc));
    // X and Y as stored
    EXPECT_TRUE(c.dsp.writeReg(EReg::y, RegType<long long, 48u>(0xABCDEF123456ll)));
    EXPECT_EQ(r.y, 0xABCDEF123456ull);
    RegType<long long, 48u> xy;
    EXPECT_TRUE(c.dsp.readReg(EReg::y, xy));
    EXPECT_EQ(xy.var, 0xABCDEF123456ll);
    EXPECT_FALSE(c.dsp.readReg(EReg::a, xy));
    // A2 and B2: the top byte of the stored word, the rest untouched
    EXPECT_TRUE(c.dsp.writeReg(EReg::b2, RegType<unsigned char, 8u>(0x7F)));
    // Puts bits below the extension byte between the write and the read, so the read must pick out
    // the top byte alone.
    r.b |= 0x1200;
    RegType<unsigned char, 8u> ext;
    EXPECT_TRUE(c.dsp.readReg(EReg::b2, ext));
    EXPECT_EQ(ext.var, 0x7F);
    EXPECT_EQ(uint64_t(r.b), 0x7F00000000001200ull);
    EXPECT_FALSE(c.dsp.readReg(EReg::sc, ext));
    // SC keeps five bits
    EXPECT_TRUE(c.dsp.writeReg(EReg::sc, RegType<unsigned char, 5u>(0x35)));
    // 0x35 is binary 110101; keeping the low five bits leaves 10101, which is 0x15.
    EXPECT_EQ(r.sc, 0x15);
    RegType<unsigned char, 5u> sc;
    EXPECT_TRUE(c.dsp.readReg(EReg::sc, sc));
    EXPECT_EQ(sc.var, 0x15);
    EXPECT_FALSE(c.dsp.writeReg(EReg::a2, sc));
    // 24-bit registers; the wide ones are not among them
    EXPECT_TRUE(c.dsp.writeReg(EReg::r3, RegType<int, 24u>(0x123456)));
    RegType<int, 24u> w;
    EXPECT_TRUE(c.dsp.readReg(EReg::r3, w));
    EXPECT_EQ(w.var, 0x123456);
    EXPECT_FALSE(c.dsp.readReg(EReg::a, w));
    EXPECT_FALSE(c.dsp.writeReg(EReg::sc, w));
    // ICTR has the right width but is read-only, so it is refused for a different reason than A
    // and SC.
    EXPECT_FALSE(c.dsp.writeReg(EReg::ictr, w));

    // SP and SC count together; the slot wraps after sixteen
    r.sp = 0;
    // SC still holds 0x15 from the write above; both counters must start equal for the checks that
    // follow.
    r.sc = 0;
    for (int i = 0; i < 16; ++i)
        c.dsp.incSP();
    // SP itself goes on to 16 and is not cut to the slot range; the wrap applies only when a slot
    // is selected.
    EXPECT_EQ(r.sp, 16u);
    EXPECT_EQ(r.sc, 16u);
    c.dsp.decSP();
    EXPECT_EQ(r.sp, 15u);
    EXPECT_EQ(r.sc, 15u);
}

TEST(DspCoreState, ShortPeripheralAddressesReachTheirBlock)
{
    StateCore c;
    c.px.reads.clear();
    c.py.reads.clear();
    // The short address is an offset from the base in the method's name: 0xFFFF80 + 0x05 =
    // 0xFFFF85, and below 0xFFFFC0 + 0x3F = 0xFFFFFF. The memory area picks the block, and the
    // instruction is passed on to it.
    c.dsp.memReadPeriphFFFF80(MemArea_X, 0x05, Movep_Xqqea);
    c.dsp.memReadPeriphFFFFC0(MemArea_Y, 0x3F, Nop);
    ASSERT_EQ(c.px.reads.size(), 1u);
    EXPECT_EQ(c.px.reads[0].first, 0xFFFF85u);
    EXPECT_EQ(c.px.reads[0].second, Movep_Xqqea);
    ASSERT_EQ(c.py.reads.size(), 1u);
    EXPECT_EQ(c.py.reads[0].first, 0xFFFFFFu);

    // A two-word jump with its target in the second word, which is why one fetch returns both the
    // opcode and the word after it.
    c.mem.set(MemArea_P, 0x20, 0x0AF080);
    c.mem.set(MemArea_P, 0x21, 0x000123);
    uint32_t op = 0, next = 0;
    c.dsp.memReadOpcode(0x20, op, next);
    EXPECT_EQ(op, 0x0AF080u);
    EXPECT_EQ(next, 0x000123u);
}
