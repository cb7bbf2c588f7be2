/*
 * Checks how effect settings and insert slots are read from and written to JSON, comparing exact
 * text as well as values. An effect is an object with a single key, the kind name, whose value is
 * that kind's record. Some kinds are typed, with a reader of their own, and the rest keep their
 * record as it was read, so many checks branch on `is_typed_kind`. `read` returns an empty string
 * on success and the error text otherwise. The slot tests build on the effect tests, since each
 * slot carries an effect, and `gain_slot` supplies their sample values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fx/insert.hpp"
#include "json/codec.hpp"
#include "json_helpers.hpp"

namespace {

using insert::Fx;
using insert::Insert;

using jt::read;
using jt::write;

// The kinds as files name them, in declaration order.
const char* const kKinds[] = {
    "Echo",  "Space",  "Phaser",    "Flanger", "Chorus",    "Ensemble", "Rotary",  "Crusher",
    "Amp",   "Pitch",  "Tune",      "Eq",      "Comp",      "Multiband", "Limiter", "Tape",
    "AudioUnit", "Passive", "Nebulo", "Opto",  "Plushen",   "Gain",     "Tuner",   "Glimmerloom",
};

// Follows the order of `kKinds`, because the unknown-variant message is compared whole: a kind
// added or moved there changes the expected text too.
std::string all_kinds_listed() {
    std::string s = "one of ";
    for (std::size_t i = 0; i < std::size(kKinds); ++i) s += std::string(i ? ", " : "") + "`" + kKinds[i] + "`";
    return s;
}

// `at` has to occur in `text`. The search result is not checked, and a miss would wrap round to a
// small, plausible column.
struct ErrorCase {
    std::string text;
    const char* at;  // the error points at the last byte of the last match of this
    std::string error;
};

std::string expected_error(const ErrorCase& c) {
    // `rfind` counts from 0 and columns from 1, so start plus length is the column of the last
    // byte. In `{"Gain":5}` the 5 is at offset 8, giving column 9.
    const std::size_t col = c.text.rfind(c.at) + std::strlen(c.at);
    return c.error + " at line 1 column " + std::to_string(col);
}

// ------------------------------------------------------------- effect settings

TEST(InsertFx, EveryKindNameReadsInOrder) {
    // Fatal on a mismatch, since the loop indexes both tables with the size of `kKinds`.
    ASSERT_EQ(insert::kind_names.size(), std::size(kKinds));
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        EXPECT_STREQ(insert::kind_names[i], kKinds[i]);
        EXPECT_EQ(insert::kind_index(kKinds[i]), i);
        Fx fx;
        // A kind kept as read carries any record; a typed kind's record is
        // read by its own reader, which names a missing member or fills in
        // defaults and drops the unknown one.
        const std::string text = std::string("{\"") + kKinds[i] + "\":{\"x\":1}}";
        if (insert::is_typed_kind(kKinds[i])) {
            const std::string err = read(text, fx);
            if (err.empty())
                EXPECT_EQ(write(fx).find("\"x\""), std::string::npos) << kKinds[i];
            else
                EXPECT_NE(err.find("missing field"), std::string::npos) << kKinds[i];
            // Replaces whatever the read above left, as it may have failed, so that the round trip
            // and the kind check after the branches start from a value of this kind.
            fx = *Fx::of_kind(kKinds[i]);
            Fx back;
            ASSERT_EQ(read(write(fx), back), "") << kKinds[i];
            EXPECT_EQ(back, fx);
        } else {
            ASSERT_EQ(read(text, fx), "") << kKinds[i];
            // Array-form records are carried as well.
            ASSERT_EQ(read(std::string("{\"") + kKinds[i] + "\":[1,2]}", fx), "") << kKinds[i];
        }
        EXPECT_EQ(fx.kind(), kKinds[i]);
    }
    EXPECT_EQ(insert::kind_index("EQ"), std::nullopt);  // the display name is not a kind name
}

TEST(InsertFx, ReadErrors) {
    const std::string listed = all_kinds_listed();
    // An envelope holds one kind only. With two, the error is expected at the colon after the
    // second key, not at the comma before it.
    const ErrorCase cases[] = {
        {R"("Gain")", "\"Gain\"", "invalid type: unit variant, expected struct variant"},
        {R"("Reverb")", "\"Reverb\"", "unknown variant `Reverb`, expected " + listed},
        {R"({})", "{}", "expected value"},
        {R"({"Gain":{"gain_db":1},"Tuner":{}})", "\"Tuner\":", "expected value"},
        {R"({"Glimmerloom":{},"Tuner":{}})", "\"Tuner\":", "expected value"},
        {R"({"Gain":5})", "5", "invalid type: integer `5`, expected struct GainParams"},
        {R"({"Nebulo":null})", "null", "invalid type: null, expected struct Nebulo"},
        {R"({"Passive":"x"})", "\"x\"", "invalid type: string \"x\", expected struct PassiveEqParams"},
        {R"(true)", "true", "invalid type: boolean `true`, expected enum Fx"},
    };
    for (const auto& c : cases) {
        Fx fx;
        EXPECT_EQ(read(c.text, fx), expected_error(c)) << c.text;
    }
    Fx fx;
    // `rfind(prefix, 0) == 0` is a starts-with test, so the position at the end of the message is
    // left open here.
    EXPECT_EQ(read("[]", fx).rfind("invalid type: sequence, expected enum Fx", 0), 0u);
    EXPECT_NE(read(R"({"Gain":{"gain_db":-6.0})", fx), "");  // unclosed envelope
}

TEST(InsertFx, SettingsWrittenBackTokenForToken) {
    const std::string text = R"({"AudioUnit":{"sync":true,"time":[0.25,1e-7],"mode":"Tape","note":{"Eighth":null}}})";
    Fx fx;
    ASSERT_EQ(read(text, fx), "");
    EXPECT_EQ(write(fx), text);
    Fx back;
    ASSERT_EQ(read(write(fx, true), back), "");
    EXPECT_EQ(back, fx);
}

TEST(InsertFx, TypedKindsRoundTripByteForByte) {
    // Every typed kind, with awkward values in its record, is written, read
    // and written again to the same bytes, compact and indented; a record in
    // array form or with its keys shuffled reads to the same settings.
    eq::Eq e;
    e.hq = false;
    e.out_db = -0.1f;
    e.bands[2].hz = 1234.567f;
    e.bands[2].db = 1e-7f;
    e.bands[3].slope = 3;
    comp::Comp c;
    // The largest 64-bit value. A detour through a double, exact only up to 2^53, would change it.
    c.sidechain = 18446744073709551615u;
    c.sc_pad = 7;
    c.threshold_db = -33.3f;
    c.mode = comp::Mode::VariMu;
    fx_master::LimiterParams l;
    l.character = fx_master::LimitCharacter::Smooth;
    l.dither = fx_master::LimitDither::Bits16Shaped;
    // Above 2147483647, so a signed 32-bit step on the way would not hold it.
    l.lufs_reset = 4000000000u;
    l.tone_db = 0.30000001f;
    nebulo::Nebulo n;
    n.mode = nebulo::Mode::Swell;
    n.interval = -7.0f;
    n.freeze = true;
    gain::GainParams g;
    g.gain_db = -200.0f;
    g.pan = -0.25f;
    g.swap = true;
    tuner::TunerParams t;
    t.ref_hz = 432.1f;
    t.tuning = 200;
    t.strobe = true;
    // This list is written by hand: a kind that becomes typed gets these checks only once it is
    // added here.
    const std::vector<Fx> all{Fx(e), Fx(c), Fx(l), Fx(n), Fx(g), Fx(t)};
    for (const Fx& fx : all) {
        SCOPED_TRACE(std::string(fx.kind()));
        EXPECT_TRUE(insert::is_typed_kind(fx.kind()));
        EXPECT_FALSE(fx.is_kept());
        for (bool pretty : {false, true}) {
            const std::string text = write(fx, pretty);
            Fx back;
            ASSERT_EQ(read(text, back), "") << text;
            EXPECT_EQ(back, fx);
            // Comparing text also covers member order and number spelling, which equality of
            // values does not show.
            EXPECT_EQ(write(back, pretty), text);
        }
        // The value-tree form reads back to the same settings.
        const auto again = Fx::from_value(fx.kind(), fx.settings_value());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, fx);
    }
    // Shuffled keys and the array form of a record.
    Fx a, b;
    ASSERT_EQ(read(R"({"Gain":{"swap":true,"gain_db":-3}})", a), "");
    // Array elements follow the member order seen in the written form below: gain_db, pan, width,
    // invert_l, invert_r, swap. The 0, 1 and two falses equal the defaults that the object form
    // leaves out, so both reads agree.
    ASSERT_EQ(read(R"({"Gain":[-3,0,1,false,false,true]})", b), "");
    EXPECT_EQ(a, b);
    EXPECT_EQ(write(a), R"({"Gain":{"gain_db":-3.0,"pan":0.0,"width":1.0,"invert_l":false,"invert_r":false,"swap":true}})");
}

TEST(InsertFx, KeptKindsRoundTripByteForByte) {
    // A kind not typed yet keeps its record exactly, whatever it holds.
    for (const char* kind : kKinds) {
        if (insert::is_typed_kind(kind)) continue;
        SCOPED_TRACE(kind);
        // `2.50` and `-0.0` must survive as spelled. Parsing to a double and printing the shortest
        // form would turn the first into 2.5.
        const std::string text = std::string(R"({")") + kind +
                                 R"(":{"a":[1,2.50,-0.0,1e300],"b":{"c":null,"d":"é\n"},"e":true,"z":0.1}})";
        Fx fx;
        ASSERT_EQ(read(text, fx), "");
        EXPECT_TRUE(fx.is_kept());
        EXPECT_EQ(write(fx), text);
        Fx back;
        ASSERT_EQ(read(write(fx, true), back), "");
        EXPECT_EQ(back, fx);
        // The value has been through the indented layout by now, so this shows that whitespace is
        // not part of the kept record.
        EXPECT_EQ(write(back), text);
    }
}

TEST(InsertFx, FailedReadLeavesTheValueAlone) {
    Fx fx;
    ASSERT_EQ(read(R"({"Gain":{"gain_db":-6.0}})", fx), "");
    const Fx before = fx;
    // The first record is valid and differs from the stored one, and the error comes only at the
    // second key. A reader that stored as it went would leave -3 behind.
    EXPECT_NE(read(R"({"Gain":{"gain_db":-3.0},"Tuner":{}})", fx), "");
    EXPECT_EQ(fx, before);
}

// ------------------------------------------------------------- insert slots

Insert gain_slot(std::uint64_t id, std::string preset = {}) {
    Insert s;
    s.id = id;
    s.on = false;
    // EXPECT rather than ASSERT, because the fatal form needs a function returning void.
    EXPECT_EQ(read(R"({"Gain":{"gain_db":-6.0}})", s.fx), "");
    s.preset = std::move(preset);
    return s;
}

TEST(InsertSlot, WrittenInMemberOrderPresetOnlyWhenSet) {
    // All six members appear although `gain_slot` reads only `gain_db`: the reader fills in the
    // defaults and the writer leaves none out.
    const std::string gain = R"({"Gain":{"gain_db":-6.0,"pan":0.0,"width":1.0,"invert_l":false,"invert_r":false,)"
                             R"("swap":false}})";
    EXPECT_EQ(write(gain_slot(3)), R"({"id":3,"on":false,"fx":)" + gain + "}");
    EXPECT_EQ(write(gain_slot(18446744073709551615u, "factory/Vocal/Warm")),
              R"({"id":18446744073709551615,"on":false,"fx":)" + gain + R"(,"preset":"factory/Vocal/Warm"})");
    EXPECT_EQ(write(gain_slot(3), true),
              "{\n  \"id\": 3,\n  \"on\": false,\n  \"fx\": {\n    \"Gain\": {\n      \"gain_db\": -6.0,\n"
              "      \"pan\": 0.0,\n      \"width\": 1.0,\n      \"invert_l\": false,\n      \"invert_r\": false,\n"
              "      \"swap\": false\n    }\n  }\n}");
}

TEST(InsertSlot, ReadsObjectAndArrayForms) {
    const std::string fx = R"({"Gain":{"gain_db":-6.0}})";
    const struct {
        std::string text;
        Insert want;
    } cases[] = {
        {R"({"id":3,"on":false,"fx":)" + fx + "}", gain_slot(3)},
        {R"({"fx":)" + fx + R"(,"preset":"a/b","junk":[{}],"on":false,"id":3})", gain_slot(3, "a/b")},
        {"[3,false," + fx + "]", gain_slot(3)},
        {"[3,false," + fx + ",\"a/b\"]", gain_slot(3, "a/b")},
    };
    for (const auto& c : cases) {
        Insert got;
        // Inputs without a preset must clear this, not merely leave it untouched; the wanted slot
        // then has an empty one.
        got.preset = "stale";
        ASSERT_EQ(read(c.text, got), "") << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(InsertSlot, ReadErrors) {
    const std::string fx = R"({"Gain":{"gain_db":-6.0}})";
    // A missing member is known only at the closing brace, so the error points there, while a
    // duplicate is reported at the second key. `preset` may be absent but not null, and the array
    // form takes three or four elements.
    const ErrorCase cases[] = {
        // Missing members are reported in the order id, on, fx.
        {"{}", "}", "missing field `id`"},
        {R"({"fx":)" + fx + "}", "}}", "missing field `id`"},
        {R"({"id":1,"on":true})", "}", "missing field `fx`"},
        {R"({"id":1,"on":true,"id":2,"fx":)" + fx + "}", "\"id\"", "duplicate field `id`"},
        {R"({"id":-1,"on":true,"fx":)" + fx + "}", "-1", "invalid value: integer `-1`, expected u64"},
        {R"({"id":1,"on":true,"fx":)" + fx + R"(,"preset":null})", "null",
         "invalid type: null, expected a string"},
        {"[3,false]", "]", "invalid length 2, expected struct Insert with 4 elements"},
        {"[3,false," + fx + ",\"a\",0]", "0", "trailing characters"},
    };
    for (const auto& c : cases) {
        Insert s;
        const std::string err = read(c.text, s);
        // The position of "trailing characters" is the byte after the last value.
        if (c.error == "trailing characters")
            EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << ": " << err;
        else
            EXPECT_EQ(err, expected_error(c)) << c.text;
    }
}

TEST(InsertSlot, ListFailsOnItsFirstBadSlot) {
    // An empty Tuner record is valid, its members taking their defaults, so only the third slot
    // below can cause the failure.
    const std::string good = R"({"id":1,"on":true,"fx":{"Tuner":{}}})";
    std::vector<Insert> list;
    ASSERT_EQ(read("[" + good + "," + good + "]", list), "");
    EXPECT_EQ(list.size(), 2u);
    // A bare kind name is not an effect, and one such slot fails the whole list even after two
    // good ones. What `list` holds afterwards is not checked.
    EXPECT_NE(read("[" + good + R"(,{"id":2,"on":true,"fx":"Tuner"}])", list), "");
}

TEST(InsertSlot, RoundTripBothLayouts) {
    // Covers a slot with no preset and one whose preset contains quotes, which must be escaped on
    // writing and restored on reading.
    const Insert slots[] = {gain_slot(0), gain_slot(42, "user/Drums/Snare \"fat\"")};
    for (const Insert& s : slots) {
        for (bool pretty : {false, true}) {
            const std::string text = write(s, pretty);
            Insert back;
            ASSERT_EQ(read(text, back), "") << text;
            EXPECT_EQ(back, s);
            EXPECT_EQ(write(back, pretty), text);
        }
    }
}

}  // namespace
