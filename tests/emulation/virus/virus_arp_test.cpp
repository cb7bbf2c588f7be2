// The Virus's arpeggiator on the host side: the factory patterns found in
// DSP memory (a table of cases for what makes a candidate good), the
// patterns compiled into steps with the Virus's swing and note length, a
// part's single turned into settings (clock divisions, the TI's user
// pattern), and a machine whose firmware has no patterns keeping its own.
#include <gtest/gtest.h>

#include "virusLib/arpeggiator.h"

using namespace virusLib;

namespace {

// The table at p:$300 naming patterns at x:$500.., each pattern of
// `events` events of one step at velocity 100 (a duration of 0 for `zero`).
void table(dsp56k::Memory& m, uint32_t at, uint32_t first, uint32_t count, int zero = -1) {
    const uint32_t words[6] = {0x56F400, first, 0x0110C2, 0x44F400, first + count - 1, 0x200045};
    for (uint32_t i = 0; i < 6; ++i) m.set(dsp56k::MemArea_P, at + i, words[i]);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t pattern = 0x2000 + ((first >> 4) & 0xFF) * 16 + k * 16;
        m.set(dsp56k::MemArea_X, first + k, pattern);
        for (uint32_t e = 0; e < 2; ++e) {
            m.set(dsp56k::MemArea_X, pattern + 3 * e, 0x010000);
            m.set(dsp56k::MemArea_X, pattern + 3 * e + 1, int(k) == zero ? 0 : 0x010000);
            m.set(dsp56k::MemArea_X, pattern + 3 * e + 2, 100u << 16);
        }
        m.set(dsp56k::MemArea_X, pattern + 6, 0xFF0000);
    }
}

TEST(VirusArpeggiator, PatternsAreFoundInDspMemory) {
    {
        dsp56k::Memory m(0x4000);
        Arpeggiator arp;
        EXPECT_FALSE(arp.readPatterns(m, DeviceModel::C)) << "no table";
        EXPECT_FALSE(arp.hasPatterns());
    }
    {
        // A candidate whose pattern 2 lasts nothing is passed over for the next one.
        dsp56k::Memory m(0x4000);
        table(m, 0x300, 0x500, 4, 2);
        table(m, 0x380, 0x600, 3);
        Arpeggiator arp;
        ASSERT_TRUE(arp.readPatterns(m, DeviceModel::C));
        ASSERT_EQ(arp.patterns().size(), 3u);
        ASSERT_EQ(arp.patterns()[0].size(), 2u);
        EXPECT_EQ(arp.patterns()[0][0].velocity, 100);
        EXPECT_EQ(arp.patterns()[0][0].duration, 0x10000u);
    }
    {
        // The TI family leaves pattern 0 out (it is the user pattern).
        dsp56k::Memory m(0x4000);
        table(m, 0x300, 0x500, 3, 0);
        Arpeggiator arp;
        EXPECT_FALSE(arp.readPatterns(m, DeviceModel::C));
        ASSERT_TRUE(arp.readPatterns(m, DeviceModel::TI));
        EXPECT_TRUE(arp.patterns()[0].empty());
    }
}

TEST(VirusArpeggiator, CompiledStepsCarrySwingAndNoteLength) {
    const std::vector<Arpeggiator::Event> pair{{0x10000, 0x10000, 100}, {0x10000, 0x10000, 90}};
    struct Case {
        uint32_t noteLength, swing;
        float gate0, length0, length1;
    };
    for (const Case& c : {Case{64, 0, 1.0f, 1.0f, 1.0f}, Case{64, 64, 1.0f, 1.25f, 0.75f}, Case{32, 0, 0.5f, 1.0f, 1.0f}}) {
        std::vector<synthLib::ArpStep> steps;
        Arpeggiator::compile(pair, 24, c.noteLength, c.swing, true, steps);
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_FLOAT_EQ(steps[0].gate, c.gate0) << c.noteLength << "/" << c.swing;
        EXPECT_FLOAT_EQ(steps[0].length, c.length0) << c.noteLength << "/" << c.swing;
        EXPECT_FLOAT_EQ(steps[1].length, c.length1) << c.noteLength << "/" << c.swing;
        EXPECT_EQ(steps[1].velocityOffset, -10);
        EXPECT_TRUE(steps[0].active);
    }
}

TEST(VirusArpeggiator, ASinglesArpeggiatorBecomesSettings) {
    Arpeggiator arp;
    Arpeggiator::Block b{};
    EXPECT_EQ(arp.createSettings(3, b).mode, 0) << "mode 0 leaves the part off";
    b[0] = 7;
    EXPECT_EQ(arp.createSettings(3, b).mode, 0) << "and so does 7";
    b[0] = 1;
    b[2] = 6;  // (6 & 3) + 1 octaves
    b[6] = 57;
    struct Clock {
        uint8_t byte;
        uint16_t ticks;
    };
    for (const Clock& c : {Clock{0, 3}, Clock{4, 24}, Clock{200, 192}}) {
        b[7] = c.byte;
        const auto s = arp.createSettings(3, b);
        EXPECT_EQ(s.stepNumerator, c.ticks) << int(c.byte);
        EXPECT_EQ(s.stepDenominator, 384);
        EXPECT_EQ(s.channel, 3);
        EXPECT_EQ(s.octaves, 3);
        EXPECT_FLOAT_EQ(s.tempo, 120.0f);
    }
    {
        // The Virus A counts its steps in halves: clock byte 4 gives 48 ticks.
        dsp56k::Memory m(0x4000);
        table(m, 0x300, 0x500, 2);
        Arpeggiator a;
        ASSERT_TRUE(a.readPatterns(m, DeviceModel::A));
        b[7] = 4;
        const auto s = a.createSettings(3, b);
        EXPECT_EQ(s.stepNumerator, 48);
        EXPECT_FLOAT_EQ(s.grid, 0.5f);
        EXPECT_EQ(s.steps.size(), 2u) << "pattern 1";
    }

    // The TI's user pattern: flags 1, 0, 1, 0 make two notes of two steps;
    // 0, 1, 0, 0 a rest of one step and a note of three.
    dsp56k::Memory m(0x4000);
    table(m, 0x300, 0x500, 2);
    Arpeggiator ti;
    ASSERT_TRUE(ti.readPatterns(m, DeviceModel::TI));
    Arpeggiator::Block u{};
    u[0] = 1;
    u[4] = 64;
    u[7] = 4;
    u[8] = 3;
    for (int j = 0; j < 4; ++j) u[9 + 3 * j] = 128;  // a step length of a whole step: 128 * 512 = 0x10000
    struct User {
        std::array<uint8_t, 4> flags;
        std::vector<float> lengths;
        std::vector<bool> active;
    };
    for (const User& c : {User{{1, 0, 1, 0}, {2, 2}, {true, true}}, User{{0, 1, 0, 0}, {1, 3}, {false, true}}}) {
        for (int j = 0; j < 4; ++j) {
            u[11 + 3 * j] = c.flags[size_t(j)];
            u[10 + 3 * j] = 100;
        }
        const auto s = ti.createSettings(0, u);
        ASSERT_EQ(s.steps.size(), c.lengths.size());
        for (size_t i = 0; i < s.steps.size(); ++i) {
            EXPECT_FLOAT_EQ(s.steps[i].length, c.lengths[i]);
            EXPECT_EQ(bool(s.steps[i].active), c.active[i]);
        }
        EXPECT_FALSE(s.cutOnNewChord) << "the TI family keeps playing on a new chord";
    }
}

// A part whose single has mode 0 or 7 plays nothing of its own and leaves its
// notes to the machine; mode 1 takes them and plays them on its steps.
TEST(VirusArpeggiator, APartThatIsOffLetsItsNotesThrough) {
    dsp56k::Memory m(0x4000);
    table(m, 0x300, 0x500, 2);
    Arpeggiator arp;
    ASSERT_TRUE(arp.readPatterns(m, DeviceModel::C));
    struct Case {
        uint8_t mode;
        bool through;
    };
    for (const Case& c : {Case{0, true}, Case{7, true}, Case{1, false}}) {
        ROMFile::TPreset single{};
        single[129] = c.mode;
        single[133] = 64;
        single[145] = 4;
        std::array<const ROMFile::TPreset*, 16> singles{};
        singles[2] = &single;
        std::vector<synthLib::SMidiEvent> in, out;
        in.emplace_back(synthLib::MidiEventSource::Host, synthLib::MidiStatusByte(0x92), 60, 100);
        arp.process(singles, in, out, 4096, 48000.0f);
        EXPECT_EQ(in.size(), c.through ? 1u : 0u) << int(c.mode);
        EXPECT_EQ(out.empty(), c.through) << int(c.mode);
        for (const auto& e : out) EXPECT_EQ(e.status & 0x0F, 2) << "on the part's own channel";
    }
}

}  // namespace
