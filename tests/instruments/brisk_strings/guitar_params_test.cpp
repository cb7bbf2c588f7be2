// The BriskGuitar record: its written forms, what the reader takes and
// refuses, the factory sounds and their summaries, the string display words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "instruments/brisk_strings/guitar_params.hpp"

namespace {

using briskguitar::AmpKind;
using briskguitar::Body;
using briskguitar::BriskGuitarParams;
using briskguitar::Pickup;

// Starts from a non-default key, so a test that expects an empty patch also proves that the reader
// overwrites what the record held before. The record is returned even when the read fails.
BriskGuitarParams guitar_reads(const std::string& text) {
    BriskGuitarParams p;
    p.patch = "unchanged";
    const std::string err = briskguitar::parse_params(text, p);
    EXPECT_EQ(err, "") << text;
    return p;
}

// Hands back the message for further checks. The reader must not touch the caller's record until
// the whole text is accepted; the patch stands in for the full record here.
std::string guitar_fails(const std::string& text) {
    BriskGuitarParams p;
    p.patch = "unchanged";
    const std::string err = briskguitar::parse_params(text, p);
    EXPECT_FALSE(err.empty()) << text;
    EXPECT_EQ(p.patch, "unchanged") << "a failed read changed the record: " << text;
    return err;
}

}  // namespace

TEST(GuitarParams, EmptyFormsReadAsTheDefaultRecord) {
    for (const char* text : {"{}", "[]"}) {
        const BriskGuitarParams p = guitar_reads(text);
        // Equality includes the key, so this also requires the "unchanged" set by the helper to be
        // gone.
        EXPECT_TRUE(p.eq(BriskGuitarParams{})) << text;
        EXPECT_EQ(p.body, Body::SingleCoil);
        EXPECT_EQ(p.pickup, Pickup::MidBridge);
        EXPECT_EQ(p.amp, AmpKind::Clean);
        EXPECT_EQ(p.cab, briskguitar::GuitarCab::Open1x12);
        EXPECT_TRUE(p.legato);
        EXPECT_TRUE(p.verb_on);
        EXPECT_EQ(p.patch, "");
    }
    // The default record is not the first factory sound: that one has a "Factory/" key and the
    // NeckMid pickup, where the default has MidBridge.
    EXPECT_FALSE(guitar_reads("{}").eq(briskguitar::first()));
}

TEST(GuitarParams, ObjectFormTakesKeysByExactNameAndSkipsOthers) {
    // Two keys here are unknown: "extra", whose nested value must be skipped as a whole, and
    // "Tone", which differs from a real key only in its case. Neither is an error, and the keys
    // around them still count.
    const BriskGuitarParams p = guitar_reads(R"({"amp":"Lead","extra":[1,{"a":[null]}],"strum":true,"Tone":0.1})");
    BriskGuitarParams want;
    want.amp = AmpKind::Lead;
    want.strum = true;
    EXPECT_TRUE(p.eq(want));
    EXPECT_EQ(p.tone, 0.75f) << "\"Tone\" is not a key of the record";
    EXPECT_EQ(guitar_reads(R"({"strum_ms":40})").strum_ms, 40.0f);
    EXPECT_EQ(guitar_reads(R"({"pickup":"NeckMid"})").pickup, Pickup::NeckMid);
    // The object spelling of an enum, name as key and null as value, reads the same as the plain
    // string.
    EXPECT_EQ(guitar_reads(R"({"pickup":{"NeckMid":null}})").pickup, Pickup::NeckMid);
    // Values beyond every range are kept as they are.
    const BriskGuitarParams wild = guitar_reads(R"({"volume_db":-80,"delay_fb":1.5})");
    EXPECT_EQ(wild.volume_db, -80.0f);
    EXPECT_EQ(wild.delay_fb, 1.5f);
}

TEST(GuitarParams, ArrayFormTakesFieldsInOrder) {
    // Elements are matched by position, so adding, removing or moving a field changes what
    // existing arrays mean. Three elements set patch, body and pickup; the rest stay at their
    // defaults.
    const BriskGuitarParams p = guitar_reads(R"(["x","Humbucker","Bridge"])");
    EXPECT_EQ(p.patch, "x");
    EXPECT_EQ(p.body, Body::Humbucker);
    EXPECT_EQ(p.pickup, Pickup::Bridge);
    EXPECT_EQ(p.tone, 0.75f);
    EXPECT_TRUE(p.verb_on);
    // All 52 read; a 53rd fails.
    BriskGuitarParams f = briskguitar::first();
    // These are the first factory sound's values in field order under the key "k", so a field read
    // into the wrong place shows up as a difference from that sound. Whole numbers such as 40 are
    // accepted for float fields.
    const char* fields52 =
        R"(["k","SingleCoil","NeckMid",0.75,1,"Pick",0.5,0.35,0,0.4,false,40,"Alternate",true,70,false,false,0.55,0.7,0.3,0.35,0,true,0.35,false,0.4,0.5,false,0.4,0.8,false,0.5,5,false,0.25,380,0.35,true,0.22,0.4,"Clean","Open1x12",0.3,0.5,0.5,0.55,0.5,0.5,0.3,false,false,0])";
    BriskGuitarParams a = guitar_reads(fields52);
    f.patch = "k";
    EXPECT_TRUE(a.eq(f));
    std::string too_long(fields52);
    // Inserts just before the closing bracket. The text was accepted a moment ago, so the extra
    // element alone causes the refusal.
    too_long.insert(too_long.size() - 1, ",0");
    guitar_fails(too_long);
}

TEST(GuitarParams, RefusedInputs) {
    for (const char* text : {
             R"({"tone":0.1,"tone":0.2})",       // a key twice
             R"({"pickup":"N+M"})",              // a summary label is not a name
             R"({"body":"singlecoil"})",         // names are case-sensitive
             R"({"body":{"SingleCoil":null,"JazzBox":null}})",
             R"({"strum":1})",                   // a number for a switch
             R"({"patch":3})",
             R"("BriskGuitar")", "null", "true", "4",
         })
        guitar_fails(text);
    // An unknown enum name is answered with the accepted names, so a new amp kind should appear in
    // this message as well.
    EXPECT_NE(guitar_fails(R"({"amp":"Amp"})").find("HighGain"), std::string::npos) << "the error lists the names";
}

TEST(GuitarParams, NonFiniteValuesSaveAsNullAndReadBackAsTheirDefaults) {
    // The first factory sound is used because its pickup differs from the default; after the read,
    // NeckMid can only have come from the saved text.
    BriskGuitarParams p = briskguitar::first();
    p.tone = std::numeric_limits<float>::quiet_NaN();
    p.delay_ms = std::numeric_limits<float>::infinity();
    p.volume_db = -std::numeric_limits<float>::infinity();
    const std::string text = briskguitar::to_json(p, false);
    EXPECT_NE(text.find("\"tone\":null"), std::string::npos);
    EXPECT_NE(text.find("\"delay_ms\":null"), std::string::npos);
    EXPECT_NE(text.find("\"volume_db\":null"), std::string::npos);
    const BriskGuitarParams back = guitar_reads(text);
    EXPECT_EQ(back.tone, BriskGuitarParams{}.tone);
    EXPECT_EQ(back.delay_ms, BriskGuitarParams{}.delay_ms);
    EXPECT_EQ(back.volume_db, BriskGuitarParams{}.volume_db);
    EXPECT_EQ(back.pickup, Pickup::NeckMid) << "the rest of the record is kept";
    // In the array form too.
    EXPECT_EQ(guitar_reads(R"(["","SingleCoil","MidBridge",null])").tone, 0.75f);
}

TEST(GuitarParams, FloatsAreWrittenInTheirShortestForm) {
    const std::string text = briskguitar::to_json(BriskGuitarParams{}, false);
    // The nearest float to 0.35 is about 0.349999994, yet the text must show the few digits that
    // lead back to the same float. The comma in the search text marks the end of the number, so
    // extra digits would not match.
    EXPECT_NE(text.find("\"pick_pos\":0.35,"), std::string::npos) << text;
    // A whole number keeps its ".0", so a float field still looks like a float in the text.
    EXPECT_NE(text.find("\"delay_ms\":380.0,"), std::string::npos) << text;
    EXPECT_EQ(text.substr(0, 11), "{\"patch\":\"\"");
}

TEST(GuitarParams, EqualityComparesEveryFieldAndTheKey) {
    BriskGuitarParams a, b;
    EXPECT_TRUE(a.eq(b));
    b.patch = "Factory/x";
    EXPECT_FALSE(a.eq(b));
    // Copies the key back, so that the next comparison depends on the sign of zero alone.
    b = a;
    b.volume_db = -0.0f;
    EXPECT_TRUE(a.eq(b)) << "0 equals -0";
    b.mic = std::numeric_limits<float>::quiet_NaN();
    // Even a record compared with itself is unequal once it holds a NaN. Fields are compared as
    // floats, so comparing raw bytes would break both this check and the one for -0.
    EXPECT_FALSE(b.eq(b)) << "a NaN equals nothing";
}

TEST(GuitarParams, FactorySoundsRoundTripByteForByte) {
    const auto rows = briskguitar::presets();
    // Changing the number of factory sounds also means extending the summaries in the Summaries
    // test, which are matched by position.
    ASSERT_EQ(rows.size(), 29u);
    std::set<std::string> names;
    for (const auto& row : rows) {
        EXPECT_TRUE(names.insert(row.name).second) << "two sounds named " << row.name;
        EXPECT_EQ(row.params.patch, std::string("Factory/") + row.name);
        for (bool pretty : {false, true}) {
            const std::string text = briskguitar::to_json(row.params, pretty);
            BriskGuitarParams back;
            // Both layouts must lead back to the same record and then to the same bytes. A failed
            // read stops the test at once, as there would be no record worth comparing.
            ASSERT_EQ(briskguitar::parse_params(text, back), "") << row.name;
            EXPECT_TRUE(back.eq(row.params)) << row.name;
            EXPECT_EQ(briskguitar::to_json(back, pretty), text) << row.name;
        }
    }
    EXPECT_TRUE(briskguitar::first().eq(rows[0].params));
    // Each call builds a fresh table.
    auto again = briskguitar::presets();
    // Edits one returned table and asks for another: a shared table would show the changed tone in
    // the next call.
    again[0].params.tone = 0.0f;
    EXPECT_TRUE(briskguitar::presets()[0].params.eq(rows[0].params));
    // Categories stand together in their order.
    std::size_t cat = 0;
    // The position in the category list only moves forward. With categories A, B and rows A, B, A,
    // the last row searches on from B, runs off the end and fails; an unknown category does the
    // same. A category without sounds is simply passed over.
    for (const auto& row : rows) {
        while (cat < briskguitar::categories.size() && std::string(row.category) != briskguitar::categories[cat]) ++cat;
        EXPECT_LT(cat, briskguitar::categories.size()) << row.name;
    }
}

TEST(GuitarParams, Summaries) {
    // Body, pickup and amp are always named, using display labels that differ from the enum names:
    // MidBridge is shown as "M+B".
    EXPECT_EQ(BriskGuitarParams{}.detail(), "Single coil \u00B7 M+B \u00B7 Clean");
    BriskGuitarParams p;
    // Drive, Strum and Harmonics are added only when switched on, and in this fixed order after
    // the amp.
    p.od_on = p.strum = p.harmonics = true;
    p.amp = AmpKind::Direct;
    p.body = Body::JazzBox;
    p.pickup = Pickup::Middle;
    EXPECT_EQ(p.detail(), "Jazz box \u00B7 Mid \u00B7 DI \u00B7 Drive \u00B7 Strum \u00B7 Harmonics");
    const char* want[] = {
        "Single coil · N+M · Clean",          "Single coil · M+B · Clean",
        "Humbucker · Neck · Clean",           "Single coil · Bridge · Clean",
        "Single coil · Bridge · Clean",       "Single coil · N+M · Crunch",
        "Humbucker · Bridge · Crunch · Strum", "Single coil · Neck · Crunch",
        "Semi-hollow · N+B · Crunch",         "Humbucker · Bridge · Crunch · Strum",
        "Single coil · M+B · Clean · Drive",  "Humbucker · Bridge · Lead",
        "Humbucker · Neck · Lead · Drive",    "Semi-hollow · Bridge · Lead",
        "Humbucker · Bridge · High gain",     "Single coil · Neck · Crunch · Drive",
        "Humbucker · Bridge · High gain",     "Humbucker · Bridge · Crunch · Strum",
        "Single coil · N+M · Clean · Strum",  "Jazz box · Neck · Clean",
        "Jazz box · Neck · Clean · Strum",    "Semi-hollow · Neck · Clean",
        "Single coil · N+M · Clean · Strum",  "Single coil · M+B · Clean · Strum",
        "Single coil · Bridge · Clean",       "Semi-hollow · Neck · Clean",
        "Single coil · N+M · Clean · Harmonics", "Single coil · N+M · Clean · Strum",
        "Semi-hollow · Neck · Clean",
    };
    const auto rows = briskguitar::presets();
    // Row i is checked against entry i, so inserting or moving a factory sound needs the same
    // change in the list above.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].params.detail(), want[i]) << rows[i].name;
}

TEST(GuitarParams, StringDisplayWords) {
    using briskguitar::Shown;
    EXPECT_EQ(briskguitar::unpack_shown(briskguitar::silent_word), (Shown{-1, false, 0.0f}));
    // Without a fret the flag and the level are both discarded, so silence has a single form.
    EXPECT_EQ(briskguitar::pack_shown(-1, true, 0.5f), briskguitar::silent_word);
    EXPECT_EQ(briskguitar::unpack_shown(briskguitar::pack_shown(3, false, 0.5f)), (Shown{3, false, 0.5f}));
    // Fret, flag and level must come back independently of each other. The levels are compared
    // exactly, and 0.5 and 0.25 have to survive the packing unrounded.
    EXPECT_EQ(briskguitar::unpack_shown(briskguitar::pack_shown(12, true, 0.25f)), (Shown{12, true, 0.25f}));
}
