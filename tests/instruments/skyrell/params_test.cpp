// The Skyrell record: its written forms, the reader's defaults and errors,
// the factory table, the summaries and display texts, and the engine's
// sine table and voice lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/skyrell/engine.hpp"
#include "instruments/skyrell/params.hpp"
#include "json/codec.hpp"
#include "common/record_reads.hpp"

namespace {

using skyrell::SkyrellParams;

// The helper gets the parser, the octave member and 77, an octave no expected record here holds,
// so a 77 left in a result would break the comparison of whole records.
SkyrellParams sky_reads(const std::string& text) {
    return record_reads::reads(&skyrell::parse_params, &SkyrellParams::octave, std::int32_t{77}, text);
}

// The error of a text that must not read; the record given stays as it was.
std::string sky_fails(const std::string& text) {
    return record_reads::fails(&skyrell::parse_params, &SkyrellParams::octave, std::int32_t{77}, text);
}

const SkyrellParams& preset(const char* name) {
    // Static because the function returns references into this table; an automatic copy would be
    // gone by the time the caller reads it.
    static const auto rows = skyrell::presets();
    for (const auto& r : rows)
        if (std::string(r.name) == name) return r.params;
    // ADD_FAILURE marks the test failed but does not stop it, so a reference must still be
    // returned. The first row serves, which needs a table that is not empty.
    ADD_FAILURE() << name;
    return rows.front().params;
}

}  // namespace

TEST(SkyrellRecord, DefaultsComeFromTheTableAndReadFromEmptyForms) {
    const SkyrellParams d = SkyrellParams::defaults();
    EXPECT_EQ(d.patch, "");
    EXPECT_EQ(d.octave, 0);
    // The same index r picks the field in the record and its row in the table, so number(r) and
    // PARAMS must keep one order.
    for (std::size_t r = 0; r < skyrell::PARAMS.size(); ++r) EXPECT_EQ(d.number(r), skyrell::PARAMS[r].def) << r;
    // Literal values pin the table itself; the loop above would still pass if a table default and
    // the record changed together.
    EXPECT_EQ(d.ripple, 0.45f);
    EXPECT_EQ(d.attack_ms, 600.0f);
    EXPECT_EQ(d.echo_time, 0.55f);
    EXPECT_EQ(sky_reads("{}"), d);
    EXPECT_EQ(sky_reads("[]"), d);
    EXPECT_EQ(sky_reads(" \n{\"night\":0.9}").night, 0.9f);
    SkyrellParams night = d;
    night.night = 0.9f;
    EXPECT_EQ(sky_reads(R"({"night":0.9})"), night);
}

TEST(SkyrellRecord, WritesAllFieldsInOrderAndReadsThemBackExactly) {
    // The literal fixes the field order, which the array form depends on, and the number forms:
    // whole floats keep ".0" while octave is written as an integer.
    EXPECT_EQ(skyrell::to_json(SkyrellParams{}, false),
              R"({"patch":"","night":0.5,"glow":0.5,"ripple":0.45,"pulse":0.25,"shimmer":0.3,"drift":0.3,)"
              R"("bells":0.0,"sparkle":0.3,"wind":0.12,"width":0.7,"sky":0.35,"attack_ms":600.0,)"
              R"("release_ms":2500.0,"touch":0.6,"cabin":0.3,"ice":0.12,"echo":0.3,"echo_time":0.55,)"
              R"("echo_depth":0.45,"volume_db":0.0,"fade":0.0,"octave":0})");
    SkyrellParams p;
    // Non-ASCII letters and embedded quotes must come back unchanged from the written text.
    p.patch = "Mine/Ünïcode \"quoted\"";
    p.glow = 0.1f + 0.2f;
    p.attack_ms = 1e6f;  // out of range: kept
    p.volume_db = -80.0f;
    // The next float above 0.25, about 0.25000003. A writer that rounded to six digits would give
    // back plain 0.25 and fail the equality.
    p.pulse = std::nextafter(0.25f, 1.0f);
    p.octave = -9;
    for (bool pretty : {false, true}) {
        const std::string t = skyrell::to_json(p, pretty);
        EXPECT_EQ(sky_reads(t), p) << t;
        // Writing what was just read must give the same text, so opening and saving a record
        // alters nothing.
        EXPECT_EQ(skyrell::to_json(sky_reads(t), pretty), t);
    }
}

TEST(SkyrellRecord, ObjectFormTakesAnyOrderSkipsStrangersAndRefusesRepeats) {
    SkyrellParams want;
    want.night = 1.0f;
    // The unknown key holds nested arrays and objects, so the reader has to skip a whole value to
    // reach night. The integer 1 is accepted for a float field.
    EXPECT_EQ(sky_reads(R"({"extra":[1,{"a":[null]}],"night":1})"), want);
    want.octave = -2;
    want.patch = "A\nB";
    // In the raw string \n is two characters, a JSON escape that the reader turns into the line
    // break of want.patch.
    EXPECT_EQ(sky_reads(R"({"octave":-2,"patch":"A\nB","night":1})"), want);
    EXPECT_EQ(sky_reads(R"({"attack_ms":1e6})").attack_ms, 1000000.0f);
    EXPECT_EQ(sky_reads(R"({"Night":0.1})"), SkyrellParams{}) << "keys are matched case-sensitively";
    // A repeat is refused even when both values are equal.
    EXPECT_NE(sky_fails(R"({"night":0.2,"night":0.2})").find("duplicate field `night`"), std::string::npos);
}

TEST(SkyrellRecord, ArrayFormFillsTheTailAndRefusesTooMany) {
    SkyrellParams want;
    want.patch = "Mine/Pad";
    want.night = 0.9f;
    EXPECT_EQ(sky_reads(R"(["Mine/Pad",0.9])"), want);
    // Holds the patch and then 21 numbers, night to fade, with the bracket left open so that each
    // check adds its own ending. The next element is the 23rd and last field, octave.
    std::string full = "[\"\"";
    for (int i = 1; i < 22; ++i) full += ",0.5";
    EXPECT_EQ(sky_reads(full + ",3]").octave, 3);
    EXPECT_EQ(sky_reads(full + ",3]").fade, 0.5f);
    // A 24th element and a bare comma after the last field give different errors, so each message
    // is checked by itself.
    EXPECT_NE(sky_fails(full + ",3,0]").find("trailing characters"), std::string::npos);
    EXPECT_NE(sky_fails(full + ",3,]").find("trailing comma"), std::string::npos);
}

TEST(SkyrellRecord, BadValuesFailTheWholeRecord) {
    // Some less obvious cases: 3000000000 is above the int32 maximum of 2147483647, octave refuses
    // null although the float fields accept it, [5] puts a number where patch belongs, and the
    // last text lacks its closing brace.
    for (const char* bad : {R"({"octave":1.5})", R"({"octave":3000000000})", R"({"octave":null})", R"({"patch":5})",
                            R"({"glow":"x"})", R"({"glow":[0.5]})", "\"Skyrell\"", "5", "null", "true", R"([5])",
                            R"({"night":0.5)"})
        sky_fails(bad);
    EXPECT_NE(sky_fails("7").find("expected struct SkyrellParams"), std::string::npos);
}

TEST(SkyrellRecord, NonFiniteValuesSaveAsNullAndReadBackAsTheDefault) {
    SkyrellParams p;
    p.glow = std::numeric_limits<float>::quiet_NaN();
    p.attack_ms = std::numeric_limits<float>::infinity();
    p.volume_db = -std::numeric_limits<float>::infinity();
    p.night = 0.8f;
    // JSON has no form for NaN or the infinities, hence null. What was lost comes back as the
    // field's default, not as zero: attack_ms returns as 600.
    const std::string text = skyrell::to_json(p, false);
    EXPECT_NE(text.find(R"("glow":null)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("attack_ms":null)"), std::string::npos) << text;
    SkyrellParams want;
    want.night = 0.8f;
    EXPECT_EQ(sky_reads(text), want);
    // In the array form a null still takes up its position, here those of night and glow.
    EXPECT_EQ(sky_reads(R"(["",null,null])"), SkyrellParams{});
}

TEST(SkyrellRecord, TheInstrumentRecordHoldsItTypedAndWritesItBack) {
    for (const auto& row : skyrell::presets()) {
        const instrument::Instrument inst = instrument::Instrument::of(row.params);
        for (bool pretty : {false, true}) {
            std::string text;
            ASSERT_TRUE(json::write_document(text, inst, pretty));
            // rfind with position 0 can match only at the start, so this is a prefix test: the
            // text must open with the kind's name as key.
            EXPECT_EQ(text.rfind(pretty ? "{\n  \"Skyrell\": {" : "{\"Skyrell\":{", 0), 0u) << text;
            instrument::Instrument back;
            // read_document returns the error text, so an empty string means success.
            ASSERT_EQ(json::read_document(text, back), "") << text;
            EXPECT_EQ(back, inst) << row.name;
            std::string again;
            ASSERT_TRUE(json::write_document(again, back, pretty));
            EXPECT_EQ(again, text) << row.name;
        }
    }
    // A Skyrell track without a sound of its own is the default sound.
    instrument::Instrument bare;
    // Only the kind is set and no record is stored, yet record() must give a pointer to the
    // default sound. Asked of an instrument of another kind, it gives null.
    bare.data.kind = "Skyrell";
    ASSERT_NE(bare.record<skyrell::SkyrellParams>(), nullptr);
    EXPECT_EQ(*bare.record<skyrell::SkyrellParams>(), SkyrellParams{});
    EXPECT_EQ(instrument::Instrument::of(synth::SynthParams::defaults()).record<skyrell::SkyrellParams>(), nullptr);
    // Null numbers open as defaults inside a project's record; a bad body fails it.
    instrument::Instrument inst;
    ASSERT_EQ(json::read_document(R"({"Skyrell":{"sky":null,"octave":1}})", inst), "");
    ASSERT_NE(inst.record<skyrell::SkyrellParams>(), nullptr);
    EXPECT_EQ(inst.record<skyrell::SkyrellParams>()->sky, 0.35f);
    EXPECT_EQ(inst.record<skyrell::SkyrellParams>()->octave, 1);
    EXPECT_NE(json::read_document(R"({"Skyrell":{"octave":1.5}})", inst), "");
    EXPECT_NE(json::read_document(R"({"Skyrell":"pad"})", inst), "");
}

// ------------------------------------------------------------ factory sounds

TEST(SkyrellFactory, TwentyFiveSoundsInSixCategories) {
    const auto rows = skyrell::presets();
    // An ASSERT, since the loops below index rows up to 5 + 5 × 4 = 25 without a check of their
    // own.
    ASSERT_EQ(rows.size(), 25u);
    const std::vector<std::pair<std::string, std::size_t>> cats{{"Aurora Pads", 5},  {"Starfields", 4},
                                                                {"Fjord Echoes", 4}, {"Ice Bells", 4},
                                                                {"Winter Drones", 4}, {"Cabin Keys", 4}};
    // Runs on across the categories, so the rows must also lie grouped in this order.
    std::size_t i = 0;
    for (const auto& [cat, count] : cats)
        for (std::size_t k = 0; k < count; ++k, ++i) {
            EXPECT_EQ(rows[i].category, cat) << rows[i].name;
            EXPECT_EQ(rows[i].params.patch, std::string("Factory/") + rows[i].name);
            // Fields no factory sound changes.
            EXPECT_EQ(rows[i].params.touch, 0.6f);
            EXPECT_EQ(rows[i].params.volume_db, 0.0f);
        }
    // The first sound is the defaults under its own key.
    SkyrellParams first = skyrell::first();
    EXPECT_EQ(first.patch, "Factory/Northern Veil");
    // The defaults have an empty patch, so the key must go before the whole records can compare
    // equal.
    first.patch.clear();
    EXPECT_EQ(first, SkyrellParams::defaults());
    // A few rows field by field.
    const SkyrellParams& deep = preset("Deep Water");
    EXPECT_EQ(deep.octave, -1);
    EXPECT_EQ(deep.echo_depth, 0.8f);
    EXPECT_EQ(deep.echo_time, 0.95f);
    EXPECT_EQ(deep.glow, 0.25f);
    EXPECT_EQ(deep.night, 0.5f);
    EXPECT_EQ(preset("Snow Globe").octave, 1);
    EXPECT_EQ(preset("Woodstove").cabin, 1.0f);
    EXPECT_EQ(preset("Woodstove").sparkle, 0.0f);
    EXPECT_EQ(preset("Glacier").release_ms, 10000.0f);
    EXPECT_EQ(preset("Polar Silk").width, 1.0f);
    EXPECT_EQ(rows.back().params.echo_time, 0.3f);
    EXPECT_STREQ(rows.back().name, "Ember Keys");
}

TEST(SkyrellFactory, Summaries) {
    const std::vector<std::pair<const char*, const char*>> want{
        {"Northern Veil", "Soft"},
        {"Ice Bells", "Struck · Bells · Ice · Fading"},
        {"Polar Night", "Slow bloom"},
        {"Starfield", "Soft · Stars"},
        {"Fjord Answer", "Soft · Fjord echo"},
        {"Frost Wind", "Slow bloom · Wind"},
        {"Violet Hour", "Soft · Shimmer"},
        {"Snow Globe", "Struck · Bells · Stars · Fading"},
    };
    for (const auto& [name, text] : want) EXPECT_EQ(preset(name).detail(), text) << name;
    // The other fields stay at their defaults, which add no words, leaving the attack word alone.
    // Both 40 and 1500 ms still read as Soft; 39.9 is already Struck.
    SkyrellParams p;
    p.attack_ms = 40.0f;
    EXPECT_EQ(p.detail(), "Soft");
    p.attack_ms = 1500.0f;
    EXPECT_EQ(p.detail(), "Soft");
    p.attack_ms = 39.9f;
    EXPECT_EQ(p.detail(), "Struck");
}

TEST(SkyrellFactory, DisplayTexts) {
    struct Case {
        std::size_t row;
        float value;
        const char* text;
    };
    // Rows count the number fields only, without patch. Row 0 shows a word near its ends but a
    // percentage at exactly 0.2. Times turn from ms to seconds at 1000, row 17 holds seconds and
    // shows 0.55 as 550 ms, and a zero level still gets a plus sign.
    const std::vector<Case> cases{
        {0, 0.2f, "20%"},         {0, 0.19f, "dusk"},     {0, 0.81f, "midnight"}, {0, 0.5f, "50%"},
        {3, 0.25f, "0.25 Hz"},    {11, 999.0f, "999 ms"}, {11, 1000.0f, "1.00 s"}, {12, 2500.0f, "2.50 s"},
        {17, 0.55f, "550 ms"},    {19, 0.0f, "+0.0 dB"},  {19, -6.5f, "-6.5 dB"}, {1, 0.45f, "45%"},
        {20, 1.0f, "100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(skyrell::show(c.row, c.value), c.text) << c.row << " " << c.value;
}

// ------------------------------------------------------------ engine helpers

TEST(SkyrellTables, SineTable) {
    const std::vector<float> t = skyrell::sine_table();
    // 4096 steps to a turn plus one entry for the full turn, so index i + 1 is valid for every
    // step i up to 4095.
    ASSERT_EQ(t.size(), 4097u);
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1024], 1.0f);
    EXPECT_EQ(t[3072], -1.0f);
    // These small errors are part of the expected table: the float nearest π lies about 8.74e-8
    // above it, so its sine is just below zero, and at 2π the error doubles with the opposite
    // sign. An end entry copied from t[0] would fail.
    EXPECT_NEAR(t[2048], -8.74e-8, 1e-9);
    EXPECT_NEAR(t[4096], 1.75e-7, 1e-8);
    EXPECT_NE(t[4096], 0.0f);
    for (std::size_t i = 0; i < t.size(); i += 97) EXPECT_NEAR(t[i], std::sin(2.0 * M_PI * i / 4096.0), 1e-6) << i;
}

TEST(SkyrellTables, VoiceLists) {
    std::array<skyrell::Voice, skyrell::voice_count> v{};
    EXPECT_EQ(skyrell::live_voices(v, 0, 24).size, 0u);
    EXPECT_EQ(skyrell::held_notes(v).size, 0u);
    v[2].active = true;  // on
    v[2].note = 60;
    v[5].active = true;  // on, released: still live, not held
    v[5].released = true;
    v[5].note = 64;
    v[9].active = true;  // taken for a new note
    v[9].fast = true;
    v[9].released = true;
    // Voice 5 shows that a released voice stays live; voice 9 differs from it by being fast, and
    // that takes it off the list. Items are voice indices in rising order.
    const auto live = skyrell::live_voices(v, 0, 24);
    ASSERT_EQ(live.size, 2u);
    EXPECT_EQ(live.items[0], 2);
    EXPECT_EQ(live.items[1], 5);
    // Starting at index 3 passes over voice 2 and leaves voice 5.
    EXPECT_EQ(skyrell::live_voices(v, 3, 24).size, 1u);
    const auto held = skyrell::held_notes(v);
    ASSERT_EQ(held.size, 1u);
    // Held items are note numbers, not voice indices: 60, not 2.
    EXPECT_EQ(held.items[0], 60);

    v[1].serial = 7;
    v[4].serial = 3;
    // The same serial as voice 4, to test a tie: the lowest serial is the oldest, and among equals
    // the one listed first wins, so 4 and not 6.
    v[6].serial = 3;
    skyrell::IndexList list;
    for (std::uint8_t i : {1, 4, 6}) list.push(i);
    const auto oldest = skyrell::oldest_voice(v, list);
    EXPECT_EQ(oldest.serial, 3u);
    EXPECT_EQ(oldest.index, 4);
}
