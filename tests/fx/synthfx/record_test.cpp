/*
 * Pins down the JSON form of two settings records, Pedal and Nebulo, and the tables and display
 * texts that go with them. Most tests send a record through text with the jt helpers, read it back
 * and compare the whole record, so a field lost on either side shows as an inequality. Refused
 * input is checked by looking for a fragment of the error message with Has. The value-tree readers
 * work on an already parsed json::Value and are held to the same results as the text readers. Knob
 * texts, sync divisions and the factory presets are checked by calling their functions directly,
 * with no JSON between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fx/space/nebulo.hpp"
#include "fx/synthfx/synthfx.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "json_helpers.hpp"

namespace {

using synthfx::Pedal;
using synthfx::PedalKind;
// Whether `text` holds `part`.
testing::AssertionResult Has(const std::string& text, const std::string& part) {
    // Returning an AssertionResult instead of a bool lets a failed check print both strings. An
    // empty part is found in any text, so it checks nothing about the message.
    if (text.find(part) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << text << "\" does not hold \"" << part << "\"";
}

// Serves both as input and as the exact expected output, so its keys must stay in the order the
// writer uses. The fractions 0.25, 0.5 and 0.75 are exact in binary, which is why floats read from
// it can be compared with EXPECT_EQ.
const std::string tube = R"({"kind":"Tube","on":true,"a":0.25,"b":0.5,"c":0.75,"mix":1.0,"sync":true})";

// ---------------------------------------------------------------- pedal record

TEST(PedalRecord, WritesKeysInOrderAndReadsBackInBothLayouts) {
    const Pedal p = jt::read_ok<Pedal>(tube);
    EXPECT_EQ(p.kind, PedalKind::Tube);
    EXPECT_TRUE(p.on);
    EXPECT_TRUE(p.sync);
    EXPECT_EQ(p.a, 0.25f);
    EXPECT_EQ(p.c, 0.75f);
    // A byte-for-byte match covers key order, the absence of spaces and the ".0" kept on whole
    // numbers.
    EXPECT_EQ(jt::compact(p), tube);
    EXPECT_EQ(jt::read_ok<Pedal>(jt::pretty(p)), p);
    // 32-bit floats keep their own shortest text
    Pedal q = p;
    q.a = 0.1f;
    // The float nearest 0.1, widened to double, prints as 0.10000000149..., so a writer that
    // widened first would fail here. The comma in the searched text makes sure no digits follow
    // the 1.
    EXPECT_NE(jt::compact(q).find("\"a\":0.1,"), std::string::npos);
    EXPECT_EQ(jt::read_ok<Pedal>(jt::compact(q)), q);
}

TEST(PedalRecord, DefaultBoardIsSixPedalsOffInOrder) {
    const auto board = synthfx::default_board();
    const std::vector<PedalKind> kinds{PedalKind::Tube,     PedalKind::AutoFilter, PedalKind::Chorus,
                                       PedalKind::Warp,     PedalKind::TapeEcho,   PedalKind::Cabinet};
    // Must stop the test on a mismatch, because the loop below indexes kinds by positions in
    // board.
    ASSERT_EQ(board.size(), kinds.size());
    for (std::size_t i = 0; i < board.size(); ++i) {
        EXPECT_EQ(board[i].kind, kinds[i]);
        EXPECT_FALSE(board[i].on);
        EXPECT_FALSE(board[i].sync);
    }
    // Index 2 is the Chorus and index 4 the TapeEcho in the list above.
    EXPECT_EQ(board[2].mix, 0.5f);
    EXPECT_EQ(board[4].a, 0.55f);
    EXPECT_EQ(board[4].mix, 0.35f);
    // the list reads back through the record's own reader
    EXPECT_EQ(jt::read_ok<std::vector<Pedal>>(jt::compact(board)), board);
}

TEST(PedalRecord, OnlySyncMayBeMissingAndTheFirstMissingKeyIsNamed) {
    // The keys come in reverse order, whole numbers stand in for floats, and the unknown key
    // colour holds nested data the reader has to skip. None of this may cause an error, and the
    // absent sync reads as false.
    const Pedal p = jt::read_ok<Pedal>(R"({"mix":0.5,"c":0,"b":0,"a":1,"on":false,"kind":"Ice","colour":[1,{"x":2}]})");
    EXPECT_FALSE(p.sync);
    EXPECT_EQ(p.kind, PedalKind::Ice);
    EXPECT_EQ(p.mix, 0.5f);
    // Each pass builds an object that lacks exactly one required key and expects the error to name
    // that key.
    for (const char* key : {"kind", "on", "a", "b", "c", "mix"}) {
        std::string text = "{";
        for (const char* k : {"kind", "on", "a", "b", "c", "mix"}) {
            if (std::string(k) == key) continue;
            // The size is still 1 while only the brace is there, so no comma is written before the
            // first key, even when kind is the one left out.
            if (text.size() > 1) text += ',';
            // Gives each key a value of its own type, so that the missing key is the only thing
            // wrong with the text.
            text += std::string("\"") + k + "\":" + (std::string(k) == "kind" ? "\"Fuzz\"" : k == std::string("on") ? "true" : "0.5");
        }
        text += "}";
        EXPECT_TRUE(Has(jt::read_err<Pedal>(text), std::string("missing field `") + key + "`")) << text;
    }
    // Five required keys are missing here; the error names on, the first of them in record order.
    EXPECT_TRUE(Has(jt::read_err<Pedal>(R"({"kind":"Fuzz"})"), "missing field `on`"));
}

TEST(PedalRecord, KindIsReadByExactVariantName) {
    // A variant may also be written as an object with one key whose value is null.
    EXPECT_EQ(jt::read_ok<Pedal>(R"({"kind":{"Exciter":null},"on":true,"a":0,"b":0,"c":0,"mix":0})").kind,
              PedalKind::Exciter);
    // Matching is case-sensitive, so tube is not Tube. The error has to list every accepted name,
    // which the loop below checks.
    const std::string err = jt::read_err<Pedal>(R"({"kind":"tube","on":true,"a":0,"b":0,"c":0,"mix":0})");
    EXPECT_TRUE(Has(err, "unknown variant `tube`"));
    for (const char* name : synthfx::pedal_kind_names) EXPECT_TRUE(Has(err, std::string("`") + name + "`"));
    // The cast relies on the enumerators running from 0 without gaps up to pedal_kind_count. A
    // kind whose written name and read name differ would fail its round trip here.
    for (std::size_t i = 0; i < synthfx::pedal_kind_count; ++i) {
        Pedal p;
        p.kind = static_cast<PedalKind>(i);
        EXPECT_EQ(jt::read_ok<Pedal>(jt::compact(p)).kind, p.kind);
    }
}

TEST(PedalRecord, ArrayFormAndBadShapes) {
    // In array form values are taken by position: kind, on, a, b, c, mix, sync. Six elements are
    // enough because only the last, sync, may be missing; 0.3 is the fifth and so lands in c.
    const Pedal p = jt::read_ok<Pedal>(R"(["Swell",true,0.1,0.2,0.3,0.4])");
    EXPECT_EQ(p.kind, PedalKind::Swell);
    EXPECT_FALSE(p.sync);
    EXPECT_EQ(p.c, 0.3f);
    struct Case {
        const char* text;
        const char* error;
    };
    // Five elements fail because mix is absent, although the message speaks of the full 7. With
    // eight, the reader takes seven and reports what follows as trailing. A number is not accepted
    // as a bool, nor a string as a float.
    const Case cases[] = {
        {R"(["Swell",true,0.1,0.2,0.3])", "invalid length 5, expected struct Pedal with 7 elements"},
        {R"(["Swell",true,0.1,0.2,0.3,0.4,false,1])", "trailing characters"},
        {R"("Swell")", "expected struct Pedal"},
        {R"({"kind":"Swell","on":1,"a":0,"b":0,"c":0,"mix":0})", "invalid type"},
        {R"({"kind":"Swell","on":true,"a":"x","b":0,"c":0,"mix":0})", "invalid type"},
        {R"({"kind":"Swell","on":true,"on":true,"a":0,"b":0,"c":0,"mix":0})", "duplicate field `on`"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Has(jt::read_err<Pedal>(c.text), c.error)) << c.text;
}

TEST(PedalRecord, ValueTreeFormMatchesTheText) {
    Pedal p = jt::read_ok<Pedal>(tube);
    const json::Value v = synthfx::to_value(p);
    ASSERT_EQ(v.kind, json::Value::Kind::Object);
    // Guards the indexing below; sync is written even though it is optional when reading.
    ASSERT_EQ(v.members.size(), 7u);
    EXPECT_EQ(v.members[0].first, "kind");
    EXPECT_EQ(v.members[0].second.text, "Tube");
    Pedal back;
    EXPECT_EQ(synthfx::from_value(v, back), "");
    EXPECT_EQ(back, p);

    json::Value broken = v;
    // Members keep record order: kind 0, on 1, a 2, b 3, c 4, mix 5. Adding a field before mix
    // would shift this index.
    broken.members.erase(broken.members.begin() + 5);  // mix
    Pedal untouched = back;
    EXPECT_TRUE(Has(synthfx::from_value(broken, untouched), "missing field `mix`"));
    EXPECT_EQ(untouched, back);
}

// ---------------------------------------------------------------- knob texts

TEST(PedalKnobText, TextsPerKindAndKnob) {
    struct Case {
        PedalKind kind;
        int knob;
        float value;
        const char* text;
    };
    // Many rows sit at the ends of a knob's range, where a wrong offset or span shows at once;
    // midpoints check the signed ranges. Fuzz knob 2 fits -18 + 24v, so 0.75 gives +0 dB and 1
    // gives +6 dB. LoFi runs backwards, from 12 bits at 0 down to 2 at 1. Rotary is probed on both
    // sides of its switch, 0.49 and 0.5.
    const Case cases[] = {
        {PedalKind::Resonator, 0, 1.0f, "C5"},       // MIDI note 84
        {PedalKind::Resonator, 0, 0.0f, "C0"},       // MIDI note 24
        {PedalKind::Resonator, 0, 0.5f, "F#2"},      // note 54
        {PedalKind::Resonator, 2, 0.99f, "Minor 7"},
        {PedalKind::Resonator, 2, 0.0f, "Octaves"},
        {PedalKind::Whammy, 0, 0.5f, "+0 st"},
        {PedalKind::Whammy, 0, 0.0f, "-24 st"},
        {PedalKind::Whammy, 0, 1.0f, "+24 st"},
        {PedalKind::Whammy, 1, 0.5f, "+0 ct"},
        {PedalKind::Whammy, 1, 0.0f, "-25 ct"},
        {PedalKind::Whammy, 3, 0.0f, "0%"},          // mix stays a percentage
        {PedalKind::TapeEcho, 0, 1.0f, "1.60 s"},
        {PedalKind::TapeEcho, 0, 0.0f, "40 ms"},
        {PedalKind::Reverse, 0, 1.0f, "900 ms"},
        {PedalKind::Swell, 0, 1.0f, "2.00 s"},
        {PedalKind::Exciter, 0, 1.0f, "10.0k"},
        {PedalKind::Exciter, 0, 0.0f, "1.5k"},
        {PedalKind::RingMod, 0, 0.0f, "30 Hz"},
        {PedalKind::RingMod, 0, 1.0f, "3.0k"},
        {PedalKind::Tremolo, 0, 0.0f, "0.50 Hz"},
        {PedalKind::Tremolo, 0, 1.0f, "16 Hz"},
        {PedalKind::Chorus, 0, 1.0f, "4.00 Hz"},
        {PedalKind::Flanger, 0, 1.0f, "4.00 Hz"},
        {PedalKind::Phaser, 0, 1.0f, "8.00 Hz"},
        {PedalKind::Vibe, 0, 1.0f, "10 Hz"},
        {PedalKind::Vibe, 0, 2.0f, "10 Hz"},         // curves clamp the value
        {PedalKind::LoFi, 0, 1.0f, "2 bit"},
        {PedalKind::LoFi, 0, 0.0f, "12 bit"},
        {PedalKind::Fuzz, 2, 0.75f, "+0 dB"},
        {PedalKind::Fuzz, 2, 0.0f, "-18 dB"},
        {PedalKind::Fuzz, 2, 1.0f, "+6 dB"},
        {PedalKind::Fuzz, 0, 0.45f, "45%"},
        {PedalKind::Rotary, 0, 0.49f, "Chorale"},
        {PedalKind::Rotary, 0, 0.5f, "Tremolo"},
        {PedalKind::Ice, 0, 0.5f, "+12 st"},
        {PedalKind::Ice, 0, 0.0f, "-12 st"},
        {PedalKind::Stutter, 0, 1.0f, "1/32"},
        {PedalKind::Stutter, 0, 0.4f, "1/8T"},
        {PedalKind::Cabinet, 0, 1.0f, "Radio"},
        {PedalKind::Cabinet, 0, 0.25f, "Brit 2x12"},
        {PedalKind::Tube, 1, 0.3f, "30%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(synthfx::knob_text(c.kind, c.knob, c.value), c.text)
            << synthfx::pedal_kind_names[static_cast<int>(c.kind)] << " knob " << c.knob << " " << c.value;
}

TEST(PedalKnobText, RateTextSwitchesUnitsAtItsBounds) {
    // The Exciter's rate is 1500 x (20/3)^v; the RingMod's 30 x 100^v: pick v
    // giving exactly the bounds.
    auto ring = [](double hz) { return static_cast<float>(std::log(hz / 30.0) / std::log(100.0)); };
    // Solving 30 x 100^v = 1000 gives v of about 0.761. At that bound the text must already be in
    // thousands, hence "1.0" and not "100".
    EXPECT_EQ(synthfx::knob_text(PedalKind::RingMod, 0, ring(1000.0)).substr(0, 3), "1.0");
    // The Tremolo rate is 0.5 x 2^(5v), so 10 Hz needs v = log2(20) / 5, about 0.864. Rounding v
    // to float can land the rate on either side of 10, so the text of either unit format is
    // accepted.
    const std::string ten = synthfx::knob_text(PedalKind::Tremolo, 0, static_cast<float>(std::log2(10.0 / 0.5) / 5.0));
    EXPECT_TRUE(ten == "10 Hz" || ten == "9.99 Hz" || ten == "10.00 Hz") << ten;
    // 9.99 Hz is far enough under the bound for float rounding not to matter, so only one text is
    // right.
    const std::string below = synthfx::knob_text(PedalKind::Tremolo, 0, static_cast<float>(std::log2(9.99 / 0.5) / 5.0));
    EXPECT_EQ(below, "9.99 Hz");
}

TEST(PedalSync, DivisionsByKnob) {
    EXPECT_STREQ(synthfx::sync_division(0.0f).name, "4 bars");
    // Beats are quarter notes, four to the bar: 4 bars make 16.
    EXPECT_EQ(synthfx::sync_division(0.0f).beats, 16.0);
    EXPECT_STREQ(synthfx::sync_division(0.5f).name, "1/4");
    EXPECT_STREQ(synthfx::sync_division(1.0f).name, "1/16");
    // Knob values outside 0..1 take the division at the nearer end.
    EXPECT_STREQ(synthfx::sync_division(5.0f).name, "1/16");
    EXPECT_STREQ(synthfx::sync_division(-1.0f).name, "4 bars");
    // Two thirds of a beat has no exact double, so this one is compared with a tolerance, unlike
    // the 16 above.
    EXPECT_NEAR(synthfx::sync_division(0.6f).beats, 2.0 / 3.0, 1e-12);
}

// ---------------------------------------------------------------- Nebulo record

using nebulo::Mode;
using nebulo::Nebulo;

TEST(NebuloRecord, DefaultsWrittenInOrderAndReadBack) {
    const Nebulo d{};
    const std::string text = jt::compact(d);
    // The literal fixes the key order, the default of every field, the mode written by name and
    // the shortest float text. A changed default has to be changed here too.
    EXPECT_EQ(text,
              R"({"on":false,"mode":"Hall","mix":0.3,"decay":3.5,"size":0.6,"predelay":0.02,"tone":0.6,)"
              R"("low_cut":120.0,"modulation":0.4,"shimmer":0.5,"interval":12.0,"freeze":false})");
    EXPECT_EQ(jt::read_ok<Nebulo>(text), d);
    EXPECT_EQ(jt::read_ok<Nebulo>(jt::pretty(d)), d);
    // Every Nebulo field may be missing, unlike Pedal, so an empty object and an empty array both
    // read as the defaults.
    EXPECT_EQ(jt::read_ok<Nebulo>("{}"), d);
    EXPECT_EQ(jt::read_ok<Nebulo>("[]"), d);
}

// Reads a record the three ways (text, value tree, quiet value tree) and
// checks that they agree.
struct ReadCase {
    const char* text;
    // Whether the record is accepted; all three readers must give this same answer.
    bool ok;
    const char* error;  // part of the text reader's error
};

// Every row is well-formed JSON, so a refusal comes from the record reader and not from the
// parser. The record has twelve fields: the long array fills them all and its thirteenth element
// is refused, while the three-element array leaves the rest at their defaults. An unknown key is
// skipped.
const ReadCase read_cases[] = {
    {R"({"mode":"Swell","decay":10})", true, ""},
    {R"({"mode":{"Plate":null}})", true, ""},
    {R"({"mode":"plate"})", false, "unknown variant `plate`"},
    {R"({"mode":{"Plate":1}})", false, ""},
    {R"({"mode":3})", false, "invalid type"},
    {R"([true,"Room",0.5])", true, ""},
    {R"([true,"Room",0.5,1,1,1,1,1,1,1,1,true,1])", false, "trailing characters"},
    {R"({"on":true,"colour":3})", true, ""},
    {R"({"on":1})", false, "invalid type"},
    {R"({"mix":"0.5"})", false, "invalid type"},
    {R"({"interval":-7,"low_cut":5e2})", true, ""},
    {R"("Hall")", false, "expected struct Nebulo"},
    {R"(12)", false, "expected struct Nebulo"},
    {R"(null)", false, "expected struct Nebulo"},
};

TEST(NebuloRecord, TextAndValueTreeReadersAgree) {
    for (const auto& c : read_cases) {
        Nebulo by_text;
        const std::string err = json::read_document(c.text, by_text);
        EXPECT_EQ(err.empty(), c.ok) << c.text << ": " << err;
        if (!c.ok) {
            EXPECT_TRUE(Has(err, c.error)) << c.text;
        }

        json::Value tree;
        ASSERT_EQ(json::read_document(c.text, tree), "") << c.text;
        // The 99 set below differs from the default decay of 3.5. A refused read must leave it in
        // place, while an accepted one must replace it even when the text has no decay: by_text
        // then holds 3.5, so the value readers have to start from defaults and not from the
        // target's old contents.
        Nebulo by_tree{}, quiet{};
        quiet.decay = 99.0f;  // left alone on failure
        by_tree.decay = 99.0f;
        EXPECT_EQ(nebulo::from_value(tree, by_tree).empty(), c.ok) << c.text;
        EXPECT_EQ(nebulo::read_value_quiet(tree, quiet), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(by_tree, by_text) << c.text;
            EXPECT_EQ(quiet, by_text) << c.text;
        } else {
            EXPECT_EQ(by_tree.decay, 99.0f);
            EXPECT_EQ(quiet.decay, 99.0f);
        }
    }
    // a key given twice: the text reader refuses it, and so do the value readers
    EXPECT_TRUE(Has(jt::read_err<Nebulo>(R"({"on":true,"on":false})"), "duplicate field `on`"));
    // Built by hand, since members is a list of pairs and can hold one key twice. The two on
    // entries have mix between them, so comparing neighbours alone would not find the repeat.
    json::Value twice = json::Value::object();
    json::Value yes;
    yes.kind = json::Value::Kind::True;
    twice.members = {{"on", yes}, {"mix", json::Value{}}, {"on", yes}};
    Nebulo untouched;
    EXPECT_TRUE(Has(nebulo::from_value(twice, untouched), "duplicate field `on`"));
    EXPECT_FALSE(nebulo::read_value_quiet(twice, untouched));
    EXPECT_EQ(untouched, Nebulo{});

    // Agreement alone would also hold if all readers were wrong in the same way, so a few fields
    // are checked against fixed values: those given, and a default that was left out.
    const Nebulo s = jt::read_ok<Nebulo>(R"({"mode":"Swell","decay":10})");
    EXPECT_EQ(s.mode, Mode::Swell);
    EXPECT_EQ(s.decay, 10.0f);
    EXPECT_EQ(s.mix, 0.3f);
    const Nebulo a = jt::read_ok<Nebulo>(R"([true,"Room",0.5])");
    EXPECT_TRUE(a.on);
    EXPECT_EQ(a.mode, Mode::Room);
    EXPECT_EQ(a.mix, 0.5f);
    EXPECT_EQ(a.decay, 3.5f);
    const std::string err = jt::read_err<Nebulo>(R"({"mode":"plate"})");
    for (const char* name : nebulo::mode_names) EXPECT_TRUE(Has(err, std::string("`") + name + "`"));
}

TEST(NebuloRecord, ValueTreeRoundTrip) {
    // Fields are moved off their defaults so that one dropped on the way shows. 0.123 is not exact
    // in binary and must still come back as the same float.
    Nebulo n;
    n.on = true;
    n.mode = Mode::Shimmer;
    n.interval = 7.0f;
    n.predelay = 0.123f;
    Nebulo back;
    EXPECT_EQ(nebulo::from_value(nebulo::to_value(n), back), "");
    EXPECT_EQ(back, n);
}

TEST(NebuloPresets, SixteenBasesInEightVariations) {
    const auto presets = nebulo::factory_presets();
    // 16 x 8 = 128; the fixed indices below, up to 127, depend on it.
    ASSERT_EQ(presets.size(), 128u);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const auto& p = presets[i];
        EXPECT_TRUE(p.settings.on);
        EXPECT_FALSE(p.settings.freeze);
        EXPECT_LE(p.settings.decay, 30.0f);
        EXPECT_GE(p.settings.decay, 0.2f);
        EXPECT_LE(p.settings.tone, 1.0f);
        EXPECT_LE(p.settings.mix, 1.0f);
        EXPECT_LE(p.settings.predelay, 0.5f);
        EXPECT_LE(p.settings.modulation, 1.0f);
        // Rounds down to the first preset of the group of eight: 27 - 27 % 8 = 24.
        const auto& base = presets[i - i % 8];
        EXPECT_EQ(p.category, base.category);
        if (i % 8 != 0) {
            // rfind with position 0 can only match at the start, so this is a prefix test: a
            // variation is named after its base, a space and a suffix.
            EXPECT_EQ(p.name.rfind(base.name + " ", 0), 0u) << p.name;
        }
        names.push_back(p.name);
    }
    // unique drops only equal neighbours, so the names are sorted first. It returns the end
    // iterator exactly when no name occurs twice.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(presets[0].name, "Tight Room");
    EXPECT_EQ(presets[127].name, "Fifth Shimmer Lush");
    // a variation changes only its own value
    const auto& hall = presets[3 * 8];
    const auto& dark = presets[3 * 8 + 3];
    // Putting the base's tone back into the variation must give the base again; whole-record
    // equality then shows that no other field was changed.
    Nebulo undo = dark.settings;
    undo.tone = hall.settings.tone;
    EXPECT_EQ(undo, hall.settings);
    EXPECT_LT(dark.settings.tone, hall.settings.tone);
}

}  // namespace
