/*
 * Checks that MIDI effect records turn into exact JSON text and come back unchanged, and that bad
 * text is refused with a precise message. Text goes in through read(), whose string result is
 * empty on success, and comes out through compact() or pretty(). Two sample lists feed the tests:
 * every_default() with untouched effects and edited_effects() with changed ones, both in the order
 * of the variant's kinds, so an effect's index() can look up its partner. The cases run from
 * writing, through defaults and accepted forms, to errors, chain entries and round trips.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "json/codec.hpp"
#include "json_helpers.hpp"
#include "midifx/midifx.hpp"

namespace {

using midifx::MidiFx;
using Entry = std::pair<bool, MidiFx>;

using jt::compact;
using jt::pretty;

// Reads `text`; returns the error (empty on success).
template <class T>
std::string read(std::string_view text, T& out) {
    // T varies across the tests: a whole effect, a bare Arp, an on/off pair with its effect, or a
    // vector of such pairs.
    return json::read_document(text, out);
}

// A failed read is reported with EXPECT, so the calling test carries on with whatever effect is
// left. Callers that dereference get<...>() on the result without a null check therefore rely on
// the read having given the kind they name.
MidiFx read_ok(std::string_view text) {
    MidiFx fx;
    const std::string err = read(text, fx);
    EXPECT_EQ(err, "") << text;
    return fx;
}

// One effect of every kind, each at its defaults.
std::vector<MidiFx> every_default() {
    // The order matters: tests compare positions here with index(), with the display names and
    // with the expected texts. A new kind has to be added at its variant position, together with
    // its entry in those tables.
    return {MidiFx{midifx::Arp{}},    MidiFx{midifx::Chord{}},  MidiFx{midifx::NoteLength{}},
            MidiFx{midifx::Pitch{}},  MidiFx{midifx::Random{}}, MidiFx{midifx::Scale{}},
            MidiFx{midifx::Velocity{}}};
}

// ------------------------------------------------------------- writing

TEST(MidiFxWrite, DefaultRecordOfEveryKind) {
    // Adjacent raw strings join into one, so a comma marks the end of a record: the arpeggiator
    // takes three literals and Pitch takes one. Field order inside the text is part of what is
    // checked, since the comparison is on whole strings.
    const char* const expected[] = {
        R"({"Arpeggiator":{"style":"Up","sync":true,"div":"Sixteenth","feel":"Straight","hz":8.0,"gate":0.5,)"
        R"("steps":1,"distance":12,"swing":0.5,"retrigger":"Off","retrig_beats":4,"repeats":0,"vel_fixed":false,)"
        R"("vel":100,"hold":false}})",
        R"({"Chord":{"notes":[{"on":true,"shift":4,"vel":1.0},{"on":true,"shift":7,"vel":1.0},)"
        R"({"on":false,"shift":0,"vel":1.0},{"on":false,"shift":0,"vel":1.0},{"on":false,"shift":0,"vel":1.0},)"
        R"({"on":false,"shift":0,"vel":1.0}]}})",
        R"({"NoteLength":{"mode":"Time","sync":true,"div":"Sixteenth","feel":"Straight","ms":250.0,"gate":1.0,)"
        R"("trigger":"NoteOn","release_vel":false,"decay_ms":1000.0,"key_scale":0.0}})",
        R"({"Pitch":{"transpose":0,"lowest":0,"range":127,"mode":"Block"}})",
        R"({"Random":{"chance":0.5,"choices":1,"scale":12,"sign":"Add","mode":"Random"}})",
        R"({"Scale":{"key":0,"scale":"Major","transpose":0}})",
        R"({"Velocity":{"drive":0.0,"compand":0.0,"out_lo":0,"out_hi":127,"lowest":0,"range":127,"random":0,)"
        R"("mode":"Clip","op":"NoteOn"}})",
    };
    const auto fxs = every_default();
    // Stops the test on a count mismatch, for instance after a lost comma has merged two records,
    // before the loop could index past the shorter list.
    ASSERT_EQ(fxs.size(), std::size(expected));
    for (std::size_t i = 0; i < fxs.size(); ++i) EXPECT_EQ(compact(fxs[i]), expected[i]) << fxs[i].kind();
}

// A chain entry is written as a two-element array, the flag first and the tagged effect second,
// without field names of its own.
TEST(MidiFxWrite, ChainEntryCompact) {
    EXPECT_EQ(compact(Entry{true, MidiFx{midifx::Scale{}}}),
              R"([true,{"Scale":{"key":0,"scale":"Major","transpose":0}}])");
    EXPECT_EQ(compact(Entry{false, MidiFx{midifx::Pitch{}}}),
              R"([false,{"Pitch":{"transpose":0,"lowest":0,"range":127,"mode":"Block"}}])");
}

// Pins two spaces per level, one space after a colon and no line break after the last brace.
TEST(MidiFxWrite, IndentedLayout) {
    EXPECT_EQ(pretty(MidiFx{midifx::Scale{}}),
              "{\n  \"Scale\": {\n    \"key\": 0,\n    \"scale\": \"Major\",\n    \"transpose\": 0\n  }\n}");
}

TEST(MidiFxWrite, NegativeAndFloatFieldsAtTheirWidth) {
    midifx::Arp a;
    a.distance = -48;
    a.hz = 0.1f;
    a.swing = 0.66f;
    // The commas that end the two float patterns below matter. Widened to double, 0.66f is about
    // 0.66000002622604, and a search for "swing":0.66 without the comma would match that text as
    // well.
    const std::string s = compact(MidiFx{a});
    EXPECT_NE(s.find(R"("distance":-48)"), std::string::npos) << s;
    // Written from the 32-bit value: no double-width noise digits.
    EXPECT_NE(s.find(R"("hz":0.1,)"), std::string::npos) << s;
    EXPECT_NE(s.find(R"("swing":0.66,)"), std::string::npos) << s;
}

TEST(MidiFxKinds, TagsAndDisplayNamesFollowTheVariantOrder) {
    const auto fxs = every_default();
    const char* const display[] = {"Arpeggiator", "Chord", "Note Length", "Pitch", "Random", "Scale", "Velocity"};
    // rfind(prefix, 0) can match only at position 0, so a result of 0 means the text starts with
    // the prefix, here {"Pitch": for the Pitch effect.
    for (std::size_t i = 0; i < fxs.size(); ++i) {
        EXPECT_EQ(fxs[i].index(), i);
        EXPECT_STREQ(fxs[i].display_name(), display[i]);
        // The tag a record is written under is the kind name.
        EXPECT_EQ(compact(fxs[i]).rfind(std::string("{\"") + fxs[i].kind() + "\":", 0), 0u);
    }
    EXPECT_EQ(MidiFx{}.index(), 0u);  // a new effect defaults to an arpeggiator
}

// ------------------------------------------------------------- reading: defaults and forms

TEST(MidiFxRead, EmptyRecordAndEmptyArrayGiveDefaults) {
    // An empty object and an empty array both mean "no field given", so both must equal the
    // untouched effect of that kind.
    for (const MidiFx& want : every_default()) {
        const std::string tag = want.kind();
        EXPECT_EQ(read_ok("{\"" + tag + "\":{}}"), want) << tag;
        EXPECT_EQ(read_ok("{\"" + tag + "\":[]}"), want) << tag;
        // A record read over a different one still takes every default.
        MidiFx fx{midifx::Velocity{.drive = 3.0f, .out_hi = 9}};
        // The effect read over has to be of another kind than the text and hold edited values.
        // Velocity serves for six kinds; when the text itself is a Velocity record, an edited
        // arpeggiator takes its place.
        if (tag == "Velocity") fx = MidiFx{midifx::Arp{.hz = 2.0f}};
        EXPECT_EQ(read("{\"" + tag + "\":{}}", fx), "");
        EXPECT_EQ(fx, want) << tag;
    }
}

// Leaving out "notes" and giving six empty notes are different things. The first keeps the chord's
// own defaults, with two notes on at shifts 4 and 7; the second replaces the whole array, and each
// note falls back to off, shift 0, vel 1.
TEST(MidiFxRead, ChordDefaultsDifferFromNoteDefaults) {
    const MidiFx fx = read_ok(R"({"Chord":{}})");
    const auto* c = fx.get<midifx::Chord>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->notes[0], (midifx::ChordNote{true, 4, 1.0f}));
    EXPECT_EQ(c->notes[1], (midifx::ChordNote{true, 7, 1.0f}));
    for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ(c->notes[i], midifx::ChordNote{}) << i;

    // Empty note objects inside "notes" take the single note's defaults: off.
    const MidiFx empty = read_ok(R"({"Chord":{"notes":[{},{},{},{},{},{}]}})");
    for (const auto& n : empty.get<midifx::Chord>()->notes) {
        EXPECT_FALSE(n.on);
        EXPECT_EQ(n.shift, 0);
        EXPECT_EQ(n.vel, 1.0f);
    }
}

TEST(MidiFxRead, ChordNeedsExactlySixNotes) {
    const std::string note = R"({"on":true,"shift":3})";
    // The counts sit on both sides of six. Too many notes must give the same message as too few,
    // and an empty list is an error here although an empty record is not.
    for (int n : {0, 1, 5, 7}) {
        std::string text = R"({"Chord":{"notes":[)";
        // The comma goes in front of each note but the first, so n = 0 gives an empty array and no
        // count leaves a trailing comma.
        for (int i = 0; i < n; ++i) text += (i ? "," : "") + note;
        text += "]}}";
        MidiFx fx;
        const std::string err = read(text, fx);
        EXPECT_NE(err.find("expected an array of length 6"), std::string::npos) << n << ": " << err;
    }
}

TEST(MidiFxRead, KeyOrderAndUnknownKeysDoNotMatter) {
    midifx::Scale want;
    want.key = 7;
    want.scale = midifx::ScaleKind::Dorian;
    want.transpose = -3;
    // The unknown "color" holds an array with an object inside, so the reader has to skip a
    // complete nested value and then still find "scale" and "key" behind it.
    EXPECT_EQ(read_ok(R"({"Scale":{"transpose":-3,"color":[1,{"x":null}],"scale":"Dorian","key":7}})"),
              MidiFx{want});
}

TEST(MidiFxRead, ArrayFormShortTakesDefaultsLongFails) {
    midifx::Pitch want;
    want.transpose = -12;
    want.lowest = 36;
    // Array elements fill the fields in written order: transpose, lowest, range, mode. Two
    // elements leave range at 127 and mode at Block, which is why the short and the full form give
    // the same effect. A fifth element has no field to go to and fails.
    EXPECT_EQ(read_ok(R"({"Pitch":[-12,36]})"), MidiFx{want});
    EXPECT_EQ(read_ok(R"({"Pitch":[-12,36,127,"Block"]})"), MidiFx{want});
    MidiFx fx;
    EXPECT_NE(read(R"({"Pitch":[-12,36,127,"Block",0]})", fx).find("trailing characters"), std::string::npos);
}

// A variant may be written as a plain name or as an object with the name as its key and null as
// its value. One record mixes both forms.
TEST(MidiFxRead, EnumByNameOrNullObject) {
    midifx::NoteLength want;
    want.div = midifx::Div::Quarter;
    want.trigger = midifx::Trigger::NoteOff;
    EXPECT_EQ(read_ok(R"({"NoteLength":{"div":{"Quarter":null},"trigger":"NoteOff"}})"), MidiFx{want});
}

TEST(MidiFxRead, NumbersAtEachWidth) {
    // The values sit at the ends of their types: 255 for u8, -128 for i8, and -32768 and 32767 for
    // i16 further down. A float field also takes a number written as an integer, as "hz":8 shows.
    const MidiFx fx = read_ok(R"({"Arpeggiator":{"hz":8,"steps":255,"distance":-128,"gate":1e-7}})");
    const auto* a = fx.get<midifx::Arp>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->hz, 8.0f);
    EXPECT_EQ(a->steps, 255);
    EXPECT_EQ(a->distance, -128);
    EXPECT_EQ(a->gate, 1e-7f);
    EXPECT_EQ(read_ok(R"({"Pitch":{"transpose":-32768}})").get<midifx::Pitch>()->transpose, -32768);
    EXPECT_EQ(read_ok(R"({"Pitch":{"transpose":32767}})").get<midifx::Pitch>()->transpose, 32767);
}

// Reading checks that a number fits the field's type, not that it makes sense for the effect: 200
// fits u8 and is kept. Code that uses a record must not take a successful read as proof of a
// sensible range.
TEST(MidiFxRead, OutOfRangeValuesAreKeptAsRead) {
    EXPECT_EQ(read_ok(R"({"Arpeggiator":{"steps":9}})").get<midifx::Arp>()->steps, 9);
    EXPECT_EQ(read_ok(R"({"Scale":{"key":200}})").get<midifx::Scale>()->key, 200);
    EXPECT_EQ(read_ok(R"({"Random":{"chance":7.5}})").get<midifx::Random>()->chance, 7.5f);
}

// ------------------------------------------------------------- reading: errors

struct ErrorCase {
    const char* text;
    const char* at;     // the error points at the last byte of the last match of this (a key's colon)
    const char* error;  // the message before the position
};

// The full error text: the message, then the line and the column of `at`'s last byte.
std::string expected_error(const ErrorCase& c) {
    // For {"Arpeggiator":{"steps":256}} the last "256" starts at index 24, and 24 + 3 = 27 is the
    // one-based column of the 6. Searching from the end picks the second "key" in the
    // duplicate-key case. `at` must occur in the text: npos plus its length would wrap round to a
    // small, meaningless column.
    const std::string text = c.text;
    const std::size_t col = text.rfind(c.at) + std::strlen(c.at);
    return std::string(c.error) + " at line 1 column " + std::to_string(col);
}

TEST(MidiFxRead, Errors) {
    // Bad values are reported at their last byte, while an unknown kind or a second kind is
    // reported at the colon after its key. The list in an unknown-variant message follows the
    // variant order, and with just two choices the wording changes to "expected `A` or `B`".
    const ErrorCase cases[] = {
        {R"({"Arpeggiator":{"steps":256}})", "256", "invalid value: integer `256`, expected u8"},
        {R"({"Arpeggiator":{"steps":-1}})", "-1", "invalid value: integer `-1`, expected u8"},
        {R"({"Arpeggiator":{"steps":2.5}})", "2.5", "invalid type: floating point `2.5`, expected u8"},
        {R"({"Arpeggiator":{"distance":128}})", "128", "invalid value: integer `128`, expected i8"},
        {R"({"Arpeggiator":{"distance":-129}})", "-129", "invalid value: integer `-129`, expected i8"},
        {R"({"Pitch":{"transpose":32768}})", "32768", "invalid value: integer `32768`, expected i16"},
        {R"({"Pitch":{"transpose":1.5}})", "1.5", "invalid type: floating point `1.5`, expected i16"},
        {R"({"Arpeggiator":{"sync":1}})", "1", "invalid type: integer `1`, expected a boolean"},
        {R"({"Arpeggiator":{"div":"quarter"}})", "\"quarter\"",
         "unknown variant `quarter`, expected one of `Whole`, `Half`, `Quarter`, `Eighth`, `Sixteenth`, "
         "`ThirtySecond`"},
        {R"({"NoteLength":{"mode":"Fixed"}})", "\"Fixed\"", "unknown variant `Fixed`, expected `Time` or `FromInput`"},
        {R"({"Echo":{}})", "\"Echo\":",
         "unknown variant `Echo`, expected one of `Arpeggiator`, `Chord`, `NoteLength`, `Pitch`, `Random`, "
         "`Scale`, `Velocity`"},
        {R"({"arpeggiator":{}})", "\"arpeggiator\":",
         "unknown variant `arpeggiator`, expected one of `Arpeggiator`, `Chord`, `NoteLength`, `Pitch`, `Random`, "
         "`Scale`, `Velocity`"},
        {R"("Scale")", "\"Scale\"", "invalid type: unit variant, expected struct variant"},
        {R"({"Scale":{},"Pitch":{}})", "\"Pitch\":", "expected value"},
        {R"({})", "{}", "expected value"},
        {R"({"Scale":{"key":1,"key":1}})", "\"key\"", "duplicate field `key`"},
        {R"({"Scale":null})", "null", "invalid type: null, expected struct Scale"},
        {R"(7)", "7", "invalid type: integer `7`, expected enum MidiFx"},
    };
    // Compares the whole message with its position, so a change of wording or of the reported
    // column fails here.
    for (const auto& c : cases) {
        MidiFx fx;
        EXPECT_EQ(read(c.text, fx), expected_error(c)) << c.text;
    }
}

// What else a field, an enum or a record may not be: an enum object with a
// value or another key, an integer written with a fraction or an exponent,
// a value of another JSON type, a key twice inside a note.
TEST(MidiFxRead, ValueFormsThatFail) {
    struct Case {
        const char* text;
        const char* error;  // the start of the message
    };
    // How a number is written decides its type: 4.0, 1e2 and 10E-1 are floating point to the
    // reader even though their values are whole, so integer fields refuse them.
    const Case cases[] = {
        {R"({"Arpeggiator":{"div":{"Quarter":1}}})", "invalid type: integer `1`, expected unit"},
        {R"({"Arpeggiator":{"div":{"Quarter":null,"Half":null}}})", "expected value"},
        {R"({"Arpeggiator":{"div":{}}})", "expected value"},
        {R"({"Arpeggiator":{"div":{"quarter":null}}})", "unknown variant `quarter`, expected one of `Whole`, `Half`"},
        {R"({"Arpeggiator":{"div":4}})", "invalid type: integer `4`, expected enum Div"},
        {R"({"Arpeggiator":{"steps":4.0}})", "invalid type: floating point `4.0`, expected u8"},
        {R"({"Arpeggiator":{"steps":1e2}})", "invalid type: floating point `100.0`, expected u8"},
        {R"({"Scale":{"key":10E-1}})", "invalid type: floating point `1.0`, expected u8"},
        {R"({"Arpeggiator":{"steps":true}})", "invalid type: boolean `true`, expected u8"},
        {R"({"Arpeggiator":{"steps":"4"}})", "invalid type: string \"4\", expected u8"},
        {R"({"Arpeggiator":{"steps":null}})", "invalid type: null, expected u8"},
        {R"({"Arpeggiator":{"hz":"8"}})", "invalid type: string \"8\", expected f32"},
        {R"({"Arpeggiator":{"hz":true}})", "invalid type: boolean `true`, expected f32"},
        {R"({"Chord":{"notes":[{"on":true,"on":false},{},{},{},{},{}]}})", "duplicate field `on`"},
        {R"({"Chord":{"notes":[{},{},{},{},{},{}],"notes":[{},{},{},{},{},{}]}})", "duplicate field `notes`"},
        {R"({"Chord":{"notes":[[true,3,0.5,1],[],{},{},{},{}]}})", "trailing characters"},
        {R"({"Chord":{"notes":null}})", "invalid type: null, expected a sequence"},
        {R"({"Pitch":[1,2,3,"fold"]})", "unknown variant `fold`, expected `Block` or `Fold`"},
    };
    for (const Case& c : cases) {
        // Starts from an edited Scale so that a reset or half-done read shows. That counts most
        // for the {"Scale":{"key":10E-1}} case, which is of the same kind and would otherwise
        // alter key 3 in place.
        MidiFx fx{midifx::Scale{.key = 3}};
        const MidiFx before = fx;
        const std::string err = read(c.text, fx);
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << ": " << err;
        EXPECT_EQ(fx, before) << "a failed read leaves the effect: " << c.text;
    }
    // A note may come as an array of its fields too, the rest at defaults.
    const MidiFx chord = read_ok(R"({"Chord":{"notes":[[true,3,0.5],[],{},{},{},{}]}})");
    // The short array fills on, shift and vel in that order. The empty array beside it gives a
    // single note's defaults, not those the chord has at that position.
    EXPECT_EQ(chord.get<midifx::Chord>()->notes[0], (midifx::ChordNote{true, 3, 0.5f}));
    EXPECT_EQ(chord.get<midifx::Chord>()->notes[1], midifx::ChordNote{});
    // Integers written as -0 are whole numbers.
    EXPECT_EQ(read_ok(R"({"Arpeggiator":{"distance":-0}})").get<midifx::Arp>()->distance, 0);
}

TEST(MidiFxChainEntry, NeedsExactlyTwoElements) {
    const std::string scale = R"({"Scale":{}})";
    Entry e;
    // Column 6 is the closing bracket of [true], the first place where the missing second element
    // can be noticed.
    EXPECT_EQ(read("[true]", e), "invalid length 1, expected a tuple of size 2 at line 1 column 6");
    EXPECT_NE(read("[true," + scale + ",0]", e).find("trailing characters"), std::string::npos);
    EXPECT_NE(read("[1," + scale + "]", e).find("expected a boolean"), std::string::npos);
    // Unlike an effect record, a chain entry has no object form; its two parts are known by
    // position alone.
    EXPECT_NE(read(R"({"on":true,"fx":)" + scale + "}", e).find("invalid type: map, expected a sequence"), std::string::npos);
    EXPECT_NE(read("[]", e).find("invalid length 0"), std::string::npos);

    ASSERT_EQ(read("[false," + scale + "]", e), "");
    EXPECT_FALSE(e.first);
    EXPECT_EQ(e.second, MidiFx{midifx::Scale{}});

    std::vector<Entry> chain;
    // The second entry uses the array form of Pitch, so 5 lands in transpose and the other fields
    // keep their defaults.
    ASSERT_EQ(read("[[true," + scale + R"(],[false,{"Pitch":[5]}]])", chain), "");
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_TRUE(chain[0].first);
    EXPECT_EQ(chain[1].second.get<midifx::Pitch>()->transpose, 5);
    // One bad entry fails the whole chain.
    EXPECT_NE(read("[[true," + scale + R"(],[false,{"Pitch":[5.5]}]])", chain), "");
}

// ------------------------------------------------------------- round trips

std::vector<MidiFx> edited_effects() {
    // Each effect must differ from its kind's defaults, because otherwise a field that is dropped
    // on writing and refilled on reading would go unnoticed. The arpeggiator has to stay first,
    // since the last test takes element 0 as an Arp.
    midifx::Arp arp;
    arp.style = midifx::ArpStyle::Chord;
    arp.sync = false;
    arp.div = midifx::Div::ThirtySecond;
    arp.feel = midifx::Feel::Dotted;
    arp.hz = 0.1f;
    // This is the closest float below 2, so a writer that emits too few digits would turn it into
    // 2.0 and fail the round trip.
    arp.gate = 1.9999999f;
    arp.steps = 4;
    arp.distance = -48;
    arp.swing = 0.7071f;
    arp.retrigger = midifx::Retrig::Beat;
    arp.retrig_beats = 16;
    arp.repeats = 255;
    arp.vel_fixed = true;
    arp.vel = 1;
    arp.hold = true;

    midifx::Chord chord;
    // Shifts climb by 13 from -36 to 29, which fits int8, with the on flag alternating. The cast
    // is needed because braces refuse a narrowing from int.
    for (std::size_t i = 0; i < 6; ++i)
        chord.notes[i] = {i % 2 == 0, static_cast<std::int8_t>(-36 + 13 * static_cast<int>(i)),
                          0.1f * static_cast<float>(i)};

    // The brace lists below fill fields by position, so reordering a struct's fields changes what
    // these values mean. They mix tiny, huge and endless-decimal floats such as 1e-5, 1e20 and
    // 1/3.
    midifx::NoteLength len{midifx::LenMode::FromInput, false, midifx::Div::Whole, midifx::Feel::Triplet,
                           1e-5f, 3.3333333f, midifx::Trigger::NoteOff, true, 60000.0f, -0.25f};
    midifx::Pitch pitch{-128, 20, 90, midifx::RangeMode::Fold};
    midifx::Random random{1.0f / 3.0f, 24, 7, midifx::RandSign::Bi, midifx::RandMode::Alternate};
    midifx::Scale scale{11, midifx::ScaleKind::Chromatic, 36};
    midifx::Velocity vel{-64.0f, 1e20f, 5, 120, 10, 100, 64, midifx::VelMode::Fixed, midifx::VelOp::Both};
    return {MidiFx{arp}, MidiFx{chord}, MidiFx{len}, MidiFx{pitch}, MidiFx{random}, MidiFx{scale}, MidiFx{vel}};
}

bool same_bits(const MidiFx& a, const MidiFx& b) {
    // Equality of floats plus the written text: -0.0 and 0.0 compare equal but write differently.
    return a == b && compact(a) == compact(b);
}

TEST(MidiFxRoundTrip, BothLayoutsGiveTheSameRecord) {
    const auto defaults = every_default();
    for (const MidiFx& fx : edited_effects()) {
        // Every effect here is edited away from its kind's defaults.
        EXPECT_NE(fx, defaults[fx.index()]) << fx.kind();
        // The indentation must not influence what is read, so both layouts are held to the same
        // comparison.
        for (bool indented : {false, true}) {
            std::string text;
            ASSERT_TRUE(json::write_document(text, fx, indented));
            MidiFx back;
            ASSERT_EQ(read(text, back), "") << text;
            EXPECT_TRUE(same_bits(back, fx)) << text;
        }
    }
}

TEST(MidiFxRoundTrip, NegativeZeroKeepsItsSign) {
    midifx::NoteLength len;
    len.key_scale = -0.0f;
    const std::string text = compact(MidiFx{len});
    EXPECT_NE(text.find(R"("key_scale":-0.0)"), std::string::npos) << text;
    const MidiFx back = read_ok(text);
    // An equality check would pass even with the sign lost, as -0.0 == 0.0; signbit sees the
    // difference.
    EXPECT_TRUE(std::signbit(back.get<midifx::NoteLength>()->key_scale));
}

TEST(MidiFxRoundTrip, NonFiniteFloatStillReadsBack) {
    // Editing never makes one, but whatever is written must open again.
    midifx::Arp arp;
    // JSON has no form for NaN or infinity, so both are written as null. In a float field null
    // reads as the default, here hz 8.0 and gate 0.5, whereas null in an integer field such as
    // steps is an error.
    arp.hz = std::numeric_limits<float>::quiet_NaN();
    arp.gate = std::numeric_limits<float>::infinity();
    const std::string text = compact(MidiFx{arp});
    EXPECT_NE(text.find(R"("hz":null,"gate":null)"), std::string::npos) << text;
    const MidiFx back = read_ok(text);
    EXPECT_EQ(back, MidiFx{midifx::Arp{}});
}

TEST(MidiFxRoundTrip, ArpOnItsOwn) {
    // The dereference copies the Arp before the temporary list is destroyed at the end of this
    // statement; keeping the pointer instead would leave it dangling.
    const midifx::Arp arp = *edited_effects()[0].get<midifx::Arp>();
    // Written on its own, the record has no kind tag around it, so the text begins directly with
    // its first field.
    const std::string text = compact(arp);
    EXPECT_EQ(text.rfind(R"({"style":"Chord","sync":false,)", 0), 0u) << text;
    midifx::Arp back;
    ASSERT_EQ(read(text, back), "");
    EXPECT_EQ(back, arp);
}

}  // namespace
