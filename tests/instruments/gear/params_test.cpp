// The library emulators' parameter tables: their sizes and unique edit ids,
// where a value is read in a patch (bits of the first message, the JP-8000's
// patch message), the microQ parameter change an edit sends with the other
// parameters at its address, and the texts of values.
#include <gtest/gtest.h>

#include <set>

#include "instruments/gear/params.hpp"

namespace gear_params {

using gear::Gear;

// Finds a parameter by its section title and name, and the first match wins. The reference is used
// long after the loop has ended, so the tables from gear::sections must outlive this call.
const gear::ParamDef& def(Gear kind, const std::string& section, const std::string& name) {
    for (const auto& s : gear::sections(kind))
        if (s.title == section)
            for (const auto& d : s.defs)
                if (d.name == name) return d;
    // A misspelt title or name ends the test with both words in the message, as there is no entry
    // a reference could point to.
    throw std::runtime_error(section + " / " + name);
}

// Walks each kind's whole table and compares the totals with fixed counts, so adding or removing a
// parameter means changing the row for its kind here too.
TEST(GearParams, EveryKindHasItsSectionsAndUniqueIds) {
    struct Case {
        Gear kind;
        std::size_t sections, defs;
    };
    // Starwell's row expects an empty table: its loops never run, and all three totals must come
    // out as 0.
    for (const Case& c : {Case{Gear::Quillon, 22, 232}, Case{Gear::Tarnfell, 12, 42}, Case{Gear::Kd7521, 13, 40},
                          Case{Gear::Pelloria, 17, 88}, Case{Gear::Starwell, 0, 0}}) {
        std::size_t n = 0;
        // A set drops repeats, so its size equals n only if no id occurs twice within the kind.
        std::set<std::uint16_t> ids;
        for (const auto& s : gear::sections(c.kind)) {
            n += s.defs.size();
            for (const auto& d : s.defs) {
                ids.insert(d.id);
                EXPECT_LE(d.min, d.max) << s.title << " / " << d.name;
                EXPECT_EQ(d.sysex, c.kind == Gear::Quillon ? 1 : 0) << d.name;
                // every value in range has a text or shows its number
                for (std::int32_t v = d.min; v <= d.max; ++v)
                    if (static_cast<std::size_t>(v) >= d.texts.size()) {
                        // Only values past the end of texts must give something to show. Those
                        // inside may have an empty text, as the octave has at 17. A negative v
                        // turns into a huge number in the cast and so counts as past the end.
                        EXPECT_FALSE(gear::value_text(d, v).empty());
                    }
            }
        }
        EXPECT_EQ(gear::sections(c.kind).size(), c.sections) << int(c.kind);
        EXPECT_EQ(n, c.defs) << int(c.kind);
        EXPECT_EQ(ids.size(), n) << "ids are unique within kind " << int(c.kind);
    }
    // These microQ ids are 1000 + 8 * address + lowest bit: 1468 is 1000 + 8 * 58 + 4, so address
    // 58 from bit 4 upwards. 1001 would be bit 1 of address 0, where no parameter starts.
    EXPECT_EQ(def(Gear::Quillon, "Voice Mode", "Unisono Coun").id, 1468);
    EXPECT_EQ(gear::find_def(Gear::Quillon, 1468)->name, "Unisono Coun");
    EXPECT_EQ(gear::find_def(Gear::Quillon, 1001), nullptr);
    EXPECT_EQ(def(Gear::Quillon, "Filter 2", "Pan Mod").address, 115);
    EXPECT_EQ(def(Gear::Quillon, "Standard Modulations", "Slot 8 S Amt").address, 287 + 21);
    EXPECT_EQ(def(Gear::Quillon, "Envelope 4", "Release").address, 241);
}

TEST(GearParams, ValuesAreReadWhereThePatchKeepsThem) {
    std::vector<std::uint8_t> nord(20, 0);
    // The cutoff is split over two bytes, low half first: 0x07 * 16 + 0x0A = 122.
    nord[12] = 0x0A;
    nord[13] = 0x07;
    const std::vector<std::vector<std::uint8_t>> patch{nord};
    EXPECT_EQ(gear::current_value(def(Gear::Tarnfell, "Filter", "Cutoff"), patch), 122);
    // Keeps bytes 0 to 12, so the low half is still there and the high half is gone. The answer
    // must be no value at all, not the 10 that the remaining half would give.
    const std::vector<std::vector<std::uint8_t>> cut{std::vector<std::uint8_t>(nord.begin(), nord.begin() + 13)};
    EXPECT_EQ(gear::current_value(def(Gear::Tarnfell, "Filter", "Cutoff"), cut), std::nullopt)
        << "a part beyond the message spoils the value";
    EXPECT_EQ(gear::current_value(def(Gear::Tarnfell, "Filter", "Cutoff"), {}), std::nullopt);

    // the JP-8000 reads its patch message, wherever it is in the patch
    const auto& level = def(Gear::Kd7521, "Amplifier", "Level");  // byte 61
    std::vector<std::uint8_t> jp(80, 0);
    // Bytes 6 and 8 are what sets this message apart from the one below, which has the same length
    // but holds 5 everywhere. Without that check its byte 61 would be read as a level of 5.
    jp[6] = 0x01;
    jp[8] = 0x40;
    jp[61] = 99;
    const std::vector<std::vector<std::uint8_t>> other{std::vector<std::uint8_t>(80, 5)};
    EXPECT_EQ(gear::current_value(level, other), std::nullopt);
    EXPECT_EQ(gear::current_value(level, std::vector<std::vector<std::uint8_t>>{other[0], jp}), 99);
    // With 63 bytes the last index is 62, so byte 61 still exists but is one of the final two,
    // which don't count as data.
    jp.resize(63);
    EXPECT_EQ(gear::current_value(level, std::vector<std::vector<std::uint8_t>>{jp}), std::nullopt)
        << "the byte must lie two before the message's end";
}

TEST(GearParams, AMicroQEditSendsItsAddressWithItsNeighbours) {
    // Stands for a patch without edits: every id is answered with nothing.
    auto none = [](std::uint16_t) { return std::optional<std::uint32_t>(); };
    auto edits = [](std::map<std::uint16_t, std::uint32_t> e) {
        // The map is captured by value because the returned function is called after the parameter
        // e has gone.
        return [e](std::uint16_t id) { return e.count(id) ? std::optional<std::uint32_t>(e.at(id)) : std::nullopt; };
    };
    // Id 1008 is address 1, bit 0. With an empty patch message the value byte comes from the edit
    // alone, 64 = 0x40. Bytes 6 and 7 carry the address, byte 8 the value.
    const auto octave = gear::parameter_change(Gear::Quillon, 1008, edits({{1008, 64}}), {});
    ASSERT_TRUE(octave);
    EXPECT_EQ(*octave, (std::array<std::uint8_t, 10>{0xF0, 0x3E, 0x10, 0x00, 0x20, 0x00, 0x00, 0x01, 0x40, 0xF7}));

    std::vector<std::uint8_t> first(100, 0);
    // Address 58 is read from byte 65, so the values start 7 bytes into the message.
    first[65] = 0x01;  // the voice mode
    const auto unison = gear::parameter_change(Gear::Quillon, 1468, edits({{1468, 3}}), first);
    ASSERT_TRUE(unison);
    EXPECT_EQ((*unison)[6], 0);
    EXPECT_EQ((*unison)[7], 58);
    // The edit 3 moves up to bit 4 and gives 0x30, and the patch's 0x01 stays in the low bits.
    // Sending 0x30 alone would reset the voice mode.
    EXPECT_EQ((*unison)[8], 0x31) << "the edit's bits beside the patch's";
    // Id 1464 is bit 0 of the same address 58, so its edit to 0 replaces the patch's 1.
    const auto both = gear::parameter_change(Gear::Quillon, 1468, edits({{1468, 3}, {1464, 0}}), first);
    EXPECT_EQ((*both)[8], 0x30) << "an edit of the neighbour wins over the patch";
    const auto high = gear::parameter_change(Gear::Quillon, 1000 + 8 * 311, edits({{1000 + 8 * 311, 2}}), {});
    ASSERT_TRUE(high);
    // A MIDI data byte holds 7 bits, so the address is split: 311 = 2 * 128 + 55 goes out as 2,
    // then 55.
    EXPECT_EQ((*high)[6], 311 >> 7);
    EXPECT_EQ((*high)[7], 311 & 0x7F);

    EXPECT_FALSE(gear::parameter_change(Gear::Quillon, 1001, none, {})) << "no such parameter";
    EXPECT_FALSE(gear::parameter_change(Gear::Tarnfell, 74, none, {})) << "controllers go out as they are";
    EXPECT_FALSE(gear::parameter_change(Gear::Starwell, 2005, none, {}));
}

TEST(GearParams, ValueTexts) {
    const auto& octave = def(Gear::Quillon, "Oscillator 1", "Octave");
    const auto& key = def(Gear::Quillon, "Oscillator 1", "Key Track");
    const auto& clock = def(Gear::Quillon, "Arpeggiator", "Clock");
    const auto& phase = def(Gear::Pelloria, "LFO 2", "Phase");
    const auto& semi = def(Gear::Quillon, "Oscillator 1", "Semi");
    const auto& notes = def(Gear::Quillon, "Arpeggiator", "Max Notes");
    const auto& w2 = def(Gear::Pelloria, "Amplifier", "Keytrack");
    const auto& lfo = def(Gear::Kd7521, "Amplifier", "Lfo1 Depth");
    const auto& track = def(Gear::Pelloria, "Oscillator 1", "Key Track");
    struct Case {
        const gear::ParamDef* d;
        std::int32_t v;
        const char* text;
    };
    // Rounding differs from table to table. The microQ key track rounds down, so 1 (-196.875)
    // gives -197% and 127 (+196.875) gives +196%, while the Pelloria amplifier shows +197% for the
    // same 127. Octaves lie 12 steps apart around 64, which leaves 17 without a text. Semi writes
    // its centre as "+0", the octave as "0". Lfo1 Depth is v - 64 and gains its letter between 84
    // and 85.
    for (const Case& c : {Case{&octave, 64, "0"}, Case{&octave, 16, "-4"}, Case{&octave, 112, "+4"},
                          Case{&octave, 17, ""}, Case{&key, 0, "-200%"}, Case{&key, 1, "-197%"},
                          Case{&key, 64, "0%"}, Case{&key, 65, "+3%"}, Case{&key, 127, "+196%"},
                          Case{&w2, 127, "+197%"}, Case{&clock, 0, "1/64"}, Case{&clock, 2, "5/192"},
                          Case{&clock, 125, "1/1 T"}, Case{&phase, 0, "Free"}, Case{&phase, 1, "3\u00B0"},
                          Case{&phase, 72, "202\u00B0"}, Case{&phase, 64, "180\u00B0"}, Case{&semi, 52, "-12"},
                          Case{&semi, 76, "+12"}, Case{&semi, 64, "+0"}, Case{&semi, 70, "+6"}, Case{&notes, 0, "1"}, Case{&lfo, 84, "20"},
                          Case{&lfo, 85, "R 21"}, Case{&lfo, 1, "L -63"}, Case{&track, 38, "90%"},
                          Case{&track, 39, "91%"}, Case{&track, 76, "200%"}})
        EXPECT_EQ(gear::value_text(*c.d, c.v), c.text) << c.d->name << " " << c.v;
}

}  // namespace gear_params
