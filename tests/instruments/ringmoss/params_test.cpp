// Ringmoss's record: its JSON forms (numbers that are not finite included),
// its numbered parameters and their display texts, its one-line summary,
// the factory sounds and the display slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "instruments/ringmoss/params.hpp"
#include "json/codec.hpp"

using ringmoss::RingmossParams;
namespace ix = ringmoss::ix;

namespace {

// Reads text into a record that already holds an odd cutoff and returns the result. The check on
// the error text does not stop the test, so on a failed read the caller still gets a record back
// and its own comparison reports as well.
RingmossParams parsed(const std::string& text) {
    RingmossParams p;
    p.cutoff = -5.0f;  // a value no reader gives, to see that a read replaced the whole record
    const std::string err = ringmoss::parse_params(text, p);
    EXPECT_EQ(err, "") << text;
    return p;
}

// Counterpart of parsed for text that must not be accepted. The grit of 0.77 is set beforehand, so
// a reader that wrote fields before finding the error would show up here. The error text is
// returned, and callers only ask that it is not empty, leaving the wording free.
std::string refused(const std::string& text) {
    RingmossParams p;
    p.grit = 0.77f;
    const std::string err = ringmoss::parse_params(text, p);
    EXPECT_EQ(p.grit, 0.77f) << "a failed read leaves the record as it was";
    return err;
}

}  // namespace

TEST(RingmossRecord, ObjectAndArrayForms) {
    EXPECT_EQ(parsed("{}"), RingmossParams{});
    RingmossParams only_cutoff;
    only_cutoff.cutoff = 800.0f;
    EXPECT_EQ(parsed(R"({"cutoff":800})"), only_cutoff);
    RingmossParams grit;
    grit.grit = 0.5f;
    EXPECT_EQ(parsed(R"({"other":[1,{"a":[2]}],"grit":0.5})"), grit) << "an unknown member is skipped";
    RingmossParams arr;
    arr.patch = "Mine/One";
    arr.osc1_wave = 1;
    arr.osc1_tune = 0;
    // The array form goes by position: the patch name comes first, then the numbered parameters
    // from index 0. Elements left off the end keep their defaults, which is why three elements are
    // enough here.
    EXPECT_EQ(parsed(R"(["Mine/One",1,0])"), arr);

    // The patch string plus 57 zeros makes 58 elements, one for the name and one for each index
    // from 0 to 56. That is the longest array accepted. The grit of 0 shows that the zeros were
    // read, and one more element turns the whole text into an error.
    std::string full = "[\"\"";
    for (int i = 0; i < 57; ++i) full += ",0";
    EXPECT_EQ(parsed(full + "]").grit, 0.0f);
    EXPECT_NE(refused(full + ",0]"), "") << "59 elements";
    // Types are not converted: a number in quotes, a number as the patch name and a boolean as a
    // cutoff are all errors. So are a member given twice, even though an unknown member is let
    // through, and a top level that is neither object nor array.
    EXPECT_NE(refused(R"({"cutoff":"800"})"), "");
    EXPECT_NE(refused(R"({"cutoff":800,"cutoff":900})"), "");
    EXPECT_NE(refused(R"({"patch":3})"), "");
    EXPECT_NE(refused("7"), "");
    EXPECT_NE(refused(R"({"cutoff":true})"), "");
}

TEST(RingmossRecord, WrittenInTableOrderAndReadBack) {
    const RingmossParams hypa = ringmoss::first();
    for (bool pretty : {false, true}) {
        const std::string text = ringmoss::to_json(hypa, pretty);
        EXPECT_EQ(parsed(text), hypa);
        // The search starts at the patch key and moves forward only, so a key written ahead of its
        // table position is not found again and ends the test. Searching with both quotes keeps a
        // short key from matching inside a longer one that begins the same way.
        std::size_t at = text.find("\"patch\"");
        ASSERT_NE(at, std::string::npos);
        for (const auto& row : ringmoss::PARAMS) {
            const std::size_t next = text.find('"' + std::string(row.key) + '"', at);
            ASSERT_NE(next, std::string::npos) << row.key;
            EXPECT_GT(next, at) << row.key;
            at = next;
        }
    }
    // The compact form puts no space after the colon, and a whole number keeps its decimal part.
    EXPECT_NE(ringmoss::to_json(RingmossParams{}, false).find("\"cutoff\":2200.0"), std::string::npos);
}

TEST(RingmossRecord, NumbersThatAreNotFiniteSaveAndOpenAsTheirDefaults) {
    // A record holding NaN and infinities, inside a track's instrument record:
    // it saves, and opens with those fields at their defaults.
    RingmossParams odd = ringmoss::first();
    odd.cutoff = std::numeric_limits<float>::quiet_NaN();
    odd.master = std::numeric_limits<float>::infinity();
    odd.pitch_env = -std::numeric_limits<float>::infinity();
    const instrument::Instrument inst = instrument::Instrument::of(odd);
    std::string text;
    json::write_document(text, inst, false);
    instrument::Instrument back;
    ASSERT_EQ(json::read_document(text, back), "") << text;
    // Stops the test before the pointer is dereferenced below, should the instrument have come
    // back as another kind.
    ASSERT_TRUE(back.record<ringmoss::RingmossParams>());
    // Starts from the damaged record, so every other field must survive the trip unchanged. The
    // three replaced values are the defaults of a plain record, not those of the first sound:
    // cutoff returns as 2200, although that sound has 3800. They must be replaced because a NaN
    // left in want would make the comparison fail even on a correct read.
    RingmossParams want = odd;
    want.cutoff = 2200.0f;
    want.master = 0.74f;
    want.pitch_env = 0.0f;
    EXPECT_EQ(*back.record<ringmoss::RingmossParams>(), want);
    // A null written by hand reads the same way.
    EXPECT_EQ(parsed(R"({"resonance":null})").resonance, 0.2f);
    // A NaN never equals, 0 equals -0.
    RingmossParams a, b;
    // Equality goes by float value, not by bytes. A bytewise comparison would get both cases the
    // other way round: the two zeros differ in their sign bit, while a NaN matches its own bits.
    a.drive = 0.0f;
    b.drive = -0.0f;
    EXPECT_TRUE(a.eq(b));
    a.drive = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(a.eq(a));
}

TEST(RingmossRecord, NumberedFields) {
    RingmossParams p;
    EXPECT_EQ(ringmoss::value(p, 0), 1.0f);
    EXPECT_EQ(ringmoss::value(p, 56), 0.0f);
    // Index 57 is one past the last parameter. Reading there gives 0, while asking for the field
    // gives a null pointer, so code that writes through field must keep its index in range.
    EXPECT_EQ(ringmoss::value(p, 57), 0.0f);
    EXPECT_EQ(ringmoss::field(p, 57), nullptr);
    *ringmoss::field(p, 13) = 800.0f;
    RingmossParams want;
    want.cutoff = 800.0f;
    EXPECT_EQ(p, want);
    // Every index names its own member and the table's default is the record's.
    for (std::size_t i = 0; i < ringmoss::param_count; ++i) {
        // A fresh record each round, so that marks from earlier rounds do not linger. After the
        // mark is written through index i, exactly that index may read 1234.5. Two indices leading
        // to the same member would show as a second match.
        RingmossParams q;
        EXPECT_EQ(ringmoss::value(q, i), ringmoss::PARAMS[i].def) << i;
        *ringmoss::field(q, i) = 1234.5f;
        for (std::size_t j = 0; j < ringmoss::param_count; ++j)
            EXPECT_EQ(ringmoss::value(q, j) == 1234.5f, i == j) << i << " " << j;
    }
    EXPECT_STREQ(ringmoss::PARAMS[ix::lfo_filter].label, "LFO > Filter");
    EXPECT_TRUE(ringmoss::PARAMS[ix::cutoff].log && ringmoss::PARAMS[ix::flt_r].log);
    EXPECT_FALSE(ringmoss::PARAMS[ix::amp_s].log);
}

TEST(RingmossRecord, DisplayTexts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Units switch at a threshold: 999 stays in Hz while 1000 becomes 1.0 kHz, and 0.999 shows as
    // 999 ms while 1 becomes 1.00 s. Index 28 stores a position from 0 to 1 that is shown on an
    // exponential scale from 0.05 to 20 Hz. The expected texts fit 0.05 * 400^v, so 0.42 gives
    // about 0.62 Hz, and -1 is held at the low end. Index 52 shows twice its stored value as a
    // percentage, unlike index 50.
    const std::vector<std::tuple<std::size_t, float, std::string>> cases{
        {0, 1.4f, "Super"},          {0, -3, "Saw"},          {0, 99, "Sine"},         {0, nan, "Saw"},
        {41, 1, "1 oct"},            {41, 0, "1 oct"},        {41, 2.6f, "3 oct"},     {38, 0.5f, "On"},
        {13, 999, "999 Hz"},         {13, 1000, "1.0 kHz"},   {13, 16000, "16.0 kHz"}, {13, 2200, "2.2 kHz"},
        {20, 0.999f, "999 ms"},      {20, 1, "1.00 s"},       {23, 1.25f, "1.25 s"},   {21, 0.45f, "450 ms"},
        {1, 12, "+12 st"},           {7, -5, "-5 st"},        {1, 0, "+0 st"},         {8, 7, "+7 ct"},
        {2, -7.4f, "-7 ct"},         {17, 0.46f, "+46%"},     {17, -1, "-100%"},       {17, 0, "+0%"},
        {19, 0, "+0.0 st"},          {19, -12.5f, "-12.5 st"}, {28, 0.42f, "0.62 Hz"}, {28, 1, "20.00 Hz"},
        {28, -1, "0.05 Hz"},         {52, 0.5f, "100%"},      {52, 1, "200%"},         {50, 0.74f, "74%"},
        {54, 7, "Hands Up"},         {45, 2, "1/8."},         {31, 3, "1/8T"},         {16, 4, "Acid"},
    };
    for (const auto& [index, v, text] : cases) EXPECT_EQ(ringmoss::show(index, v), text) << index << " " << v;
}

TEST(RingmossRecord, Summary) {
    // The wave name comes first, then the features that are in use. The default filter type adds
    // no word, whereas the default pump does.
    EXPECT_EQ(RingmossParams{}.detail(), "Super \u00B7 Pumping");
    RingmossParams p;
    p.osc1_wave = 0;
    p.filter_type = 4;
    p.arp = 1;
    p.gate = 0.5f;
    // Pump is on by default, so it has to be zeroed for Pumping to drop out of the text.
    p.pump = 0;
    p.grit = 0.2f;
    p.play_mode = 2;
    p.chord = 3;
    p.glide = 0.1f;
    EXPECT_EQ(p.detail(), "Saw \u00B7 Acid \u00B7 Arp \u00B7 Gated \u00B7 Gritty \u00B7 Mono \u00B7 Chord \u00B7 Glide");
}

TEST(RingmossFactory, TableOrderKeysAndCategories) {
    const auto all = ringmoss::presets();
    // An assertion that ends the test, because the indexing below reaches up to 144.
    ASSERT_EQ(all.size(), 145u);
    EXPECT_EQ(ringmoss_factory::factory().size(), 129u);
    EXPECT_STREQ(all[0].name, "Hypa Saw");
    EXPECT_STREQ(all[0].category, "Signature");
    EXPECT_STREQ(all[0].description, "Festival supersaw chords");
    const std::map<std::size_t, const char*> named{{8, "Crystal Keys"}, {11, "Hoover Rave"}, {31, "Love Hate"},
                                                   {66, "Sky Arp"},      {97, "Screech Up"},  {127, "Soft Super"},
                                                   {128, "Ratatata Bass"}, {129, "Disco Ball"}, {144, "Kick Sub"}};
    for (const auto& [i, name] : named) EXPECT_STREQ(all[i].name, name) << i;
    std::map<std::string, int> sizes;
    std::set<std::string> names;
    for (const auto& e : all) {
        ++sizes[e.category];
        // The set refuses a name it already holds, so second is false on a duplicate. The sets of
        // names in the next test rely on this uniqueness.
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_EQ(e.params.patch, std::string("Factory/") + e.name);
        EXPECT_EQ(e.params.osc1_fine, 0.0f) << e.name;
        EXPECT_EQ(e.params.gate_rate, 4.0f) << e.name;
        EXPECT_GE(e.params.master, 0.328f) << e.name;
        EXPECT_LE(e.params.master, 1.0f) << e.name;
        for (std::size_t i = 0; i < ringmoss::param_count; ++i) {
            const auto& row = ringmoss::PARAMS[i];
            const float v = ringmoss::value(e.params, i);
            // Written as two comparisons that must both hold, so a NaN fails as well as a value
            // outside the range.
            EXPECT_TRUE(v >= row.min && v <= row.max) << e.name << " " << row.key << " " << v;
        }
    }
    const std::map<std::string, int> want{{"Signature", 15}, {"Keys", 10},  {"Hard Leads", 10}, {"Stabs", 16},
                                          {"Leads", 11},     {"Basses", 16}, {"Pads", 13},      {"Arps", 12},
                                          {"Effects", 10},   {"Plucks", 8},  {"Festival", 8},   {"Party", 16}};
    // Comparing whole maps also catches a misspelled category, since counting it would have added
    // an extra entry. The sizes add up to the 145 sounds.
    EXPECT_EQ(sizes, want);
    // These 15 indices are the whole Signature category, which is not one unbroken run: 8 and 30
    // fall outside it, and 128 sits far from the rest.
    for (std::size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 27, 28, 29, 31, 128}) EXPECT_STREQ(all[i].category, "Signature");

    // The first sound is Hypa Saw, not the default record.
    const RingmossParams first = ringmoss::first();
    EXPECT_EQ(first.patch, "Factory/Hypa Saw");
    EXPECT_EQ(first.osc1_detune, 0.82f);
    EXPECT_EQ(first.cutoff, 3800.0f);
    EXPECT_EQ(first.master, 0.637f);
    EXPECT_EQ(first.hype, 0.15f);
    // Disco Ball is the default record with five fields changed.
    RingmossParams disco = all[129].params;
    // Counts over the numbered parameters only, so the patch name, which differs too, is not among
    // the five.
    int differing = 0;
    for (std::size_t i = 0; i < ringmoss::param_count; ++i)
        differing += ringmoss::value(disco, i) != ringmoss::PARAMS[i].def;
    EXPECT_EQ(differing, 5);
    EXPECT_EQ(disco.gate_pattern, 2.0f);
    EXPECT_EQ(disco.master, 0.831f);
}

TEST(RingmossFactory, WhatEachSoundSwitchesOn) {
    const auto all = ringmoss::presets();
    using Set = std::set<std::string>;
    // Collects the names of the sounds that satisfy a condition. Comparing the result with a full
    // list reports a sound that gained a setting as well as one that lost it, and table order does
    // not matter. Adding or retuning a factory sound therefore means updating the lists it belongs
    // to.
    auto where = [&](auto pred) {
        Set s;
        for (const auto& e : all)
            if (pred(e.params)) s.insert(e.name);
        return s;
    };
    EXPECT_EQ(where([](const RingmossParams& p) { return p.arp > 0.5f; }),
              (Set{"Spaceman", "Chip Lead", "Sky Arp", "Gate Arp", "Down Arp", "Spark Arp", "Euro Arp", "Echo Arp",
                   "Bell Arp", "Chip Run", "Pulse Run", "Hoover Seq", "Minor Run", "Trance Arp"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.gate > 0; }),
              (Set{"Trance Gate", "Gate Hoover", "Noise Gate", "Disco Ball", "Gate Rave", "Build Riser",
                   "Hands Up Gate"}));
    auto chord = [&](float c) { return where([c](const RingmossParams& p) { return p.chord == c; }); };
    EXPECT_EQ(chord(4), (Set{"Thunder Brass", "Euro Stab", "Drop Saw", "Rave Chord", "Fanfare", "Disco Hit",
                             "Bright Stab", "Soft Chord", "Stadium Hands", "Hands Up Gate"}));
    EXPECT_EQ(chord(1), (Set{"Fifth Stab", "Fifth Saw", "Fifth Pluck", "Power Hit", "Dark Fifth"}));
    EXPECT_EQ(chord(2), (Set{"Stack Saw", "Octave Saw", "Oct Hit", "Hoover Oct"}));
    EXPECT_EQ(chord(3), (Set{"Minor Stab", "House Chord", "Minor House", "Minor Rave"}));
    EXPECT_EQ(chord(5), (Set{"Sus Hit"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.play_mode == 1; }),
              (Set{"Hurrikan", "Sub Drop", "Mindreader", "Rehab", "Wide Reese", "Growl", "Donk", "Saw Sub",
                   "Square Bass", "Rubber", "Octave Sub", "Womp", "Roller", "Hard Bass", "Fog Reese", "Mid Growl",
                   "Ratatata Bass", "Rumble 150", "Kick Sub"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.play_mode == 2; }),
              (Set{"Tekkno Screech", "Arrow Lead", "Hoover Rave", "Night Drive", "Vowel Lead", "Reverse Bass",
                   "Love Hate", "Acid Line", "Talk Bass", "Screech Up", "Pitch Fall", "Hard Lead", "Terror Saw",
                   "Rise Lead", "Formant", "Alarm", "Gate Hoover", "Oct Lead", "Acid Riot", "Gabber Screech",
                   "Metal Hoover", "Trancecore Lead"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.filter_type == 3; }),
              (Set{"Vowel Lead", "Choir Pad", "Talk Bass", "Vowel Pad", "Formant", "Wind"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.filter_type == 2; }),
              (Set{"Noise Sweep", "Riser", "Build Riser"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.filter_type == 4; }), (Set{"Acid Line", "Acid Riot"}));
    // No factory sound uses this filter type, so the empty set is the expected answer.
    EXPECT_EQ(where([](const RingmossParams& p) { return p.filter_type == 1; }), Set{});
    EXPECT_EQ(where([](const RingmossParams& p) { return p.lfo_sync == 1; }),
              (Set{"Hurrikan", "Rehab", "Growl", "Mid Growl", "Formant"}));
    // Both sounds here, and both in the lfo_div check that follows, are also in the lfo_sync list
    // above.
    EXPECT_EQ(where([](const RingmossParams& p) { return p.lfo_shape == 1; }), (Set{"Hurrikan", "Growl"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.lfo_div == 4; }), (Set{"Rehab", "Growl"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.noise > 0; }),
              (Set{"Noise Sweep", "Air Pad", "Fog Bed", "Riser", "Impact", "Noise Gate", "Wind", "Build Riser"}));
    EXPECT_EQ(where([](const RingmossParams& p) { return p.hype > 0; }),
              (Set{"Hypa Saw", "Spaceman", "Best Day", "Hands Up", "Hats Off", "Drop Saw", "Bright Stab", "Riser",
                   "Disco Ball", "Stadium Hands", "Build Riser", "Hands Up Gate", "Trancecore Lead"}));
    for (const auto& e : all) {
        if (e.params.arp <= 0.5f) continue;
        // Made a std::string so that the comparisons below go by text and not by pointer.
        const std::string n = e.name;
        // Each chain names the exceptions and ends with the common value. Hoover Seq, for example,
        // gets 1 octave, rate 2, mode 0 and gate 0.6, while Euro Arp matches no exception and gets
        // 2, 4, 0 and 0.45.
        const float oct = n == "Spaceman" || n == "Chip Run" ? 3 : n == "Chip Lead" || n == "Hoover Seq" ? 1 : 2;
        EXPECT_EQ(e.params.arp_oct, oct) << n;
        const float rate = n == "Echo Arp" || n == "Hoover Seq" ? 2 : 4;
        EXPECT_EQ(e.params.arp_rate, rate) << n;
        const float mode = n == "Down Arp" || n == "Minor Run" ? 1 : n == "Spark Arp" ? 3 : 0;
        EXPECT_EQ(e.params.arp_mode, mode) << n;
        const float gate = n == "Gate Arp" ? 0.2f : n == "Hoover Seq" ? 0.6f : 0.45f;
        EXPECT_EQ(e.params.arp_gate, gate) << n;
    }
}

TEST(RingmossShown, SlotsReadCleaned) {
    // The slots are shared by the whole program and outlive a test, so they are zeroed here and
    // again at the end.
    for (auto& s : ringmoss::SHOWN) s.store(0.0f);
    ringmoss::Shown fresh = ringmoss::shown();
    EXPECT_EQ(fresh.voices[0].note, 0) << "before any engine ran: notes 0, not -1";
    EXPECT_EQ(fresh.peak_both, 0.0f);
    // Voices take slots in pairs, note then level, so slots 0, 2, 4 and 6 are the notes of voices
    // 0 to 3 and slot 5 is the level of voice 2. Notes are rounded down: -0.4 gives -1, where
    // cutting off the fraction would give 0, and 60.9 gives 60.
    ringmoss::SHOWN[0].store(-0.4f);
    ringmoss::SHOWN[2].store(60.9f);
    ringmoss::SHOWN[4].store(std::numeric_limits<float>::quiet_NaN());
    ringmoss::SHOWN[5].store(std::numeric_limits<float>::infinity());
    // Too large for a 32-bit integer. Converting such a float directly is undefined in C++, so the
    // reader has to limit it first, and the note comes out as the largest value. NaN and infinity
    // read as 0 instead.
    ringmoss::SHOWN[6].store(1e12f);
    ringmoss::SHOWN[49].store(0.25f);
    ringmoss::SHOWN[56].store(1.5f);
    const ringmoss::Shown s = ringmoss::shown();
    EXPECT_EQ(s.voices[0].note, -1);
    EXPECT_EQ(s.voices[1].note, 60);
    EXPECT_EQ(s.voices[2].note, 0);
    EXPECT_EQ(s.voices[2].level, 0.0f);
    EXPECT_EQ(s.voices[3].note, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(s.gate_gain, 0.25f);
    EXPECT_EQ(s.peak_both, 1.5f);
    for (auto& slot : ringmoss::SHOWN) slot.store(0.0f);
}
