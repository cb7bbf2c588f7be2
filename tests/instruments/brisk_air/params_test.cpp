// The BriskAir record: its written forms, the reader's defaults and errors,
// the factory table and the one-line summaries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/brisk_air/params.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "json/codec.hpp"
#include "common/record_reads.hpp"

namespace {

using briskair::BreathCtl;
using briskair::BriskAirParams;
using briskair::PlayMode;
using briskair::Wind;

// Sends JSON text through the record's parser and compares whole records, then does the same
// through the instrument record that wraps it. Two helpers carry the direct tests: air_reads
// returns the parsed record and air_fails the error text. Both pass on the players field with 77,
// a count that no expected record here holds. The factory tests take rows by index, so the order
// of the table matters to them as much as its values.
BriskAirParams air_reads(const std::string& text) {
    return record_reads::reads(&briskair::parse_params, &BriskAirParams::players, std::uint8_t{77}, text);
}

// The error of a text that must not read; the record given stays as it was.
std::string air_fails(const std::string& text) {
    // The error text is returned so a caller can search it for a field or choice; a caller that
    // drops it checks only that the text is refused.
    return record_reads::fails(&briskair::parse_params, &BriskAirParams::players, std::uint8_t{77}, text);
}

}  // namespace

TEST(AirRecord, EmptyObjectAndEmptyArrayReadAsTheDefaults) {
    // Chosen defaults are pinned by value first, because most later tests build their expected
    // record from a default one and would not notice a default that moved.
    const BriskAirParams d{};
    EXPECT_EQ(d.model, Wind::Flute);
    EXPECT_EQ(d.mode, PlayMode::Solo);
    EXPECT_TRUE(d.legato);
    EXPECT_EQ(d.breath_ctl, BreathCtl::Any);
    EXPECT_EQ(d.players, 1);
    EXPECT_EQ(d.breath, 0.55f);
    EXPECT_EQ(d.release_ms, 120.0f);
    EXPECT_EQ(d.low_cut, 40.0f);
    EXPECT_EQ(air_reads("{}"), d);
    EXPECT_EQ(air_reads("[]"), d);
}

TEST(AirRecord, WritesAllFieldsInOrderAndReadsThemBackExactly) {
    const std::string text = briskair::to_json(BriskAirParams{}, false);
    // The order is part of the format, since the array form has no names and fills the fields by
    // position.
    EXPECT_EQ(text,
              R"({"patch":"","model":"Flute","breath":0.55,"embouchure":0.5,"tone":0.5,"noise":0.28,"growl":0.0,)"
              R"("flutter":0.0,"attack_ms":40.0,"tongue":0.5,"release_ms":120.0,"vel_sens":0.7,"breath_ctl":"Any",)"
              R"("vib_depth":16.0,"vib_rate":5.2,"vib_delay":0.35,"vib_breath":0.3,"scoop":0.0,"scoop_ms":90.0,)"
              R"("fall":0.0,"mode":"Solo","legato":true,"glide_ms":0.0,"players":1,"spread":0.4,"width":0.5,)"
              R"("octave":0,"bright":0.0,"low_cut":40.0,"room":0.22,"room_size":0.45,"volume_db":0.0})");
    // Odd values, out-of-range values and every enumeration survive both forms.
    BriskAirParams p;
    p.patch = "Mine/Ünïcode \"quoted\"";
    p.model = Wind::Tuba;
    // Values outside the musical range are kept as they are: neither the writer nor the reader
    // limits them.
    p.breath = 3.0f;
    p.embouchure = 0.1f + 0.2f;
    p.tone = 1e-30f;
    p.breath_ctl = BreathCtl::Aftertouch;
    p.mode = PlayMode::Section;
    p.legato = false;
    p.players = 9;
    p.octave = 7;
    p.volume_db = -80.0f;
    // This is the very next float above 5.2, so the written number needs enough digits to tell two
    // neighbouring floats apart.
    p.vib_rate = std::nextafter(5.2f, 10.0f);
    for (bool pretty : {false, true}) {
        const std::string t = briskair::to_json(p, pretty);
        EXPECT_EQ(air_reads(t), p) << t;
        // Writing the parsed record again has to give the same text, in the compact and in the
        // pretty form.
        EXPECT_EQ(briskair::to_json(air_reads(t), pretty), t);
    }
}

TEST(AirRecord, ObjectFormTakesAnyOrderSkipsStrangersAndRefusesRepeats) {
    // The unknown field holds nested arrays and an object, which must be skipped as a whole for
    // the model after them to be read.
    const BriskAirParams p = air_reads(R"({"extra":[1,{"a":[null]}],"model":"Tuba"})");
    BriskAirParams want;
    want.model = Wind::Tuba;
    EXPECT_EQ(p, want);
    EXPECT_NE(air_fails(R"({"noise":0.1,"noise":0.2})").find("duplicate field `noise`"), std::string::npos);
    // A whole number is accepted for a float field such as breath.
    EXPECT_EQ(air_reads(R"({"octave":-2,"breath":1})").octave, -2);
    EXPECT_EQ(air_reads(R"({"breath":1})").breath, 1.0f);
    // A choice may also be written as an object with its name as the key and null as the value; a
    // value other than null, as in the mode case of the failing texts, is refused.
    EXPECT_EQ(air_reads(R"({"model":{"Oboe":null}})").model, Wind::Oboe);
}

TEST(AirRecord, ArrayFormFillsTheTailAndRefusesTooMany) {
    // Three elements fill patch, model and breath, and the other fields keep their defaults.
    const BriskAirParams p = air_reads(R"(["Mine/Reed","Oboe",0.8])");
    BriskAirParams want;
    want.patch = "Mine/Reed";
    want.model = Wind::Oboe;
    want.breath = 0.8f;
    EXPECT_EQ(p, want);
    std::string full = "[\"\",\"Flute\"";
    // The record has 32 fields. Positions 12, 20 and 21 are breath_ctl, mode and legato, which
    // need a name or a boolean; the other positions after the first two accept 0.
    for (int i = 2; i < 32; ++i) full += i == 12 ? ",\"Any\"" : i == 20 ? ",\"Solo\"" : i == 21 ? ",true" : ",0";
    // Players sits at position 23 with a default of 1, so reading 0 shows that the array was
    // followed that far.
    EXPECT_EQ(air_reads(full + "]").players, 0);
    // One more element makes 33, and the record is refused rather than cut.
    air_fails(full + ",0]");
}

TEST(AirRecord, BadValuesFailTheWholeRecord) {
    // Names must match in case and spelling. Numbers must fit the field: 300 is over the 255 that
    // an 8-bit count holds, and 3000000000 does not fit a signed 32-bit integer. A document that
    // is neither an object nor an array fails as well.
    for (const char* bad : {R"({"breath_ctl":"Mod wheel"})", R"({"breath_ctl":"modwheel"})", R"({"model":"flute"})",
                            R"({"players":2.5})", R"({"players":300})", R"({"players":-1})", R"({"octave":1.5})",
                            R"({"octave":3000000000})", R"({"legato":1})", R"({"patch":5})", R"({"breath":"x"})",
                            R"({"mode":{"Solo":1}})", "\"Flute\"", "5", "null", "true"})
        air_fails(bad);
    EXPECT_NE(air_fails(R"({"breath_ctl":"Mod wheel"})").find("ModWheel"), std::string::npos) << "names the valid choices";
}

TEST(AirRecord, NonFiniteValuesSaveAsNullAndReadBackAsTheDefault) {
    BriskAirParams p;
    p.breath = std::numeric_limits<float>::quiet_NaN();
    p.volume_db = std::numeric_limits<float>::infinity();
    p.bright = -std::numeric_limits<float>::infinity();
    // JSON has no form for NaN or infinity, so null stands in for both.
    const std::string text = briskair::to_json(p, false);
    EXPECT_NE(text.find(R"("breath":null)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("volume_db":null)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("bright":null)"), std::string::npos) << text;
    // Comparing with a default record also proves the NaN is gone, since a NaN left in any
    // compared field would make the two unequal.
    EXPECT_EQ(air_reads(text), BriskAirParams{});
    // Also in the array form and inside a project's instrument record.
    EXPECT_EQ(air_reads(R"(["",  "Horn", null])").breath, 0.55f);
    instrument::Instrument inst;
    // read_document returns the error text, so an empty string means success.
    ASSERT_EQ(json::read_document(R"({"BriskAir":{"room":null,"model":"Horn"}})", inst), "");
    // This has to be an ASSERT: the lines after it follow the pointer, which is null when the
    // instrument holds another type.
    ASSERT_NE(inst.record<briskair::BriskAirParams>(), nullptr);
    EXPECT_EQ(inst.record<briskair::BriskAirParams>()->room, 0.22f);
    EXPECT_EQ(inst.record<briskair::BriskAirParams>()->model, Wind::Horn);
}

TEST(AirRecord, TheInstrumentRecordHoldsItTypedAndWritesItBack) {
    const auto rows = briskair::presets();
    for (const auto& row : rows) {
        const instrument::Instrument inst = instrument::Instrument::of(row.params);
        for (bool pretty : {false, true}) {
            std::string text;
            ASSERT_TRUE(json::write_document(text, inst, pretty));
            // rfind with position 0 can match only at the start, so this checks that the text
            // begins with the type's name as its single outer key.
            EXPECT_EQ(text.rfind(pretty ? "{\n  \"BriskAir\": {" : "{\"BriskAir\":{", 0), 0u) << text;
            instrument::Instrument back;
            ASSERT_EQ(json::read_document(text, back), "") << text;
            EXPECT_EQ(back, inst) << row.name;
            std::string again;
            ASSERT_TRUE(json::write_document(again, back, pretty));
            // Comparing the text as well as the record catches a field that the writer might print
            // differently after a round trip.
            EXPECT_EQ(again, text) << row.name;
        }
    }
    // A BriskAir record with a bad body fails the instrument record.
    instrument::Instrument inst;
    // The error comes from inside the nested record and still has to reach the caller of the outer
    // read.
    EXPECT_NE(json::read_document(R"({"BriskAir":{"players":2.5}})", inst), "");
    EXPECT_NE(json::read_document(R"({"BriskAir":"Flute"})", inst), "");
}

// ------------------------------------------------------------ factory sounds

TEST(AirFactory, ThirtyFourSoundsInTheirCategories) {
    const auto rows = briskair::presets();
    ASSERT_EQ(rows.size(), 34u);
    EXPECT_STREQ(rows.front().name, "Concert Flute");
    EXPECT_STREQ(rows.front().category, "Flutes");
    EXPECT_STREQ(rows.back().name, "Ocarina Mist");
    EXPECT_STREQ(rows.back().category, "Ambient");
    const std::vector<std::pair<std::string, std::size_t>> cats{{"Flutes", 6}, {"Reeds", 7},    {"Brass", 7},
                                                                {"World", 4},  {"Ensemble", 6}, {"Ambient", 4}};
    // The index runs on across the categories, so the rows must be grouped in this order: Reeds
    // start at 6, Brass at 13, World at 20, Ensemble at 24 and Ambient at 30.
    std::size_t i = 0;
    for (const auto& [cat, count] : cats)
        for (std::size_t k = 0; k < count; ++k, ++i) {
            const auto& row = rows[i];
            EXPECT_EQ(row.category, cat) << row.name;
            EXPECT_EQ(row.params.patch, std::string("Factory/") + row.name);
            const bool section = cat == "Ensemble" || cat == "Ambient";
            EXPECT_EQ(row.params.mode, section ? PlayMode::Section : PlayMode::Solo) << row.name;
            // Only solo sounds are held to one player; section sounds choose their own count.
            if (!section) { EXPECT_EQ(row.params.players, 1) << row.name; }
            // Fields no factory sound changes.
            EXPECT_EQ(row.params.embouchure, 0.5f);
            EXPECT_EQ(row.params.vel_sens, 0.7f);
            EXPECT_EQ(row.params.breath_ctl, BreathCtl::Any);
            EXPECT_TRUE(row.params.legato);
            EXPECT_EQ(row.params.octave, 0);
            EXPECT_EQ(row.params.low_cut, 40.0f);
            EXPECT_EQ(row.params.volume_db, 0.0f);
        }
    EXPECT_EQ(briskair::first(), rows.front().params);
    EXPECT_EQ(briskair::first().patch, "Factory/Concert Flute");
    // A few rows field by field.
    const BriskAirParams& fall = rows[19].params;
    EXPECT_STREQ(rows[19].name, "Brass Fall");
    EXPECT_EQ(fall.model, Wind::Trumpet);
    EXPECT_EQ(fall.release_ms, 450.0f);
    EXPECT_EQ(fall.scoop, 1.5f);
    EXPECT_EQ(fall.scoop_ms, 110.0f);
    EXPECT_EQ(fall.fall, 5.0f);
    EXPECT_EQ(fall.vib_delay, 0.35f);
    const BriskAirParams& vessel = rows[21].params;
    // The record's own default is 0.35, so this row starts from other values than a plain record
    // does.
    EXPECT_EQ(vessel.vib_delay, 0.3f);  // keeps the base's
    EXPECT_EQ(vessel.vib_breath, 0.3f);
    EXPECT_EQ(rows[28].params.players, 4);
    EXPECT_EQ(rows[28].params.room_size, 0.7f);
}

TEST(AirFactory, Summaries) {
    const auto rows = briskair::presets();
    auto detail_of = [&](const char* name) {
        for (const auto& r : rows)
            if (std::string(r.name) == name) return r.params.detail();
        // An unknown name gives a text that matches no expected summary, so a renamed sound fails
        // its comparison.
        return std::string("?");
    };
    const std::vector<std::pair<const char*, const char*>> want{
        {"Concert Flute", "Flute"},
        {"Flutter Flute", "Flute · Flutter"},
        {"Soprano Sax", "Soprano · Scoop"},
        {"Tenor Growl", "Tenor sax · Growl · Scoop · Fall"},
        {"Brass Fall", "Trumpet · Scoop · Fall"},
        {"Shakuhachi Breath", "End-blown · Scoop"},
        {"Flute Choir", "Flute · Section ×3"},
        {"Sax Section", "Alto sax · Section ×3 · Scoop"},
        {"Horn Section", "Horn · Section ×4"},
        {"Ocarina Mist", "Vessel · Section ×2"},
        {"Bass Clarinet", "Bass clar."},
    };
    for (const auto& [name, text] : want) EXPECT_EQ(detail_of(name), text) << name;

    BriskAirParams p;
    // An effect is named only above 0.05. Exactly 0.05 adds no word, and the slightly larger
    // 0.0500001 does.
    p.growl = p.flutter = p.scoop = p.fall = 0.05f;
    EXPECT_EQ(p.detail(), "Flute");
    p.scoop = 0.0500001f;
    EXPECT_EQ(p.detail(), "Flute · Scoop");
    // The other three effects stay at 0.05 and add nothing, so only the section part varies from
    // here.
    p.scoop = 0;
    p.mode = PlayMode::Section;
    // The shown count is held between 1 and 4: 0 reads as ×1 and 9 as ×4. A section shows its
    // count even when it is 1.
    for (auto [players, word] : std::vector<std::pair<int, const char*>>{{0, "×1"}, {2, "×2"}, {9, "×4"}}) {
        p.players = static_cast<std::uint8_t>(players);
        EXPECT_EQ(p.detail(), std::string("Flute · Section ") + word);
    }
    p.mode = PlayMode::Solo;
    // A solo sound shows its count only above one player, with the same upper limit, so 7 reads as
    // ×4.
    for (auto [players, text] : std::vector<std::pair<int, const char*>>{
             {0, "Flute"}, {1, "Flute"}, {3, "Flute · ×3"}, {7, "Flute · ×4"}}) {
        p.players = static_cast<std::uint8_t>(players);
        EXPECT_EQ(p.detail(), text);
    }
    // The summary never looks at the key or at fields beyond its own.
    p.players = 1;
    p.patch = "Mine/Whatever";
    p.breath = 0.9f;
    p.room = 1.0f;
    EXPECT_EQ(p.detail(), "Flute");
    // 200 is no listed instrument, and the summary falls back to the word for the flute.
    p.model = static_cast<Wind>(200);
    EXPECT_EQ(p.detail(), "Flute");
}
