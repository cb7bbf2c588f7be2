/*
 * Checks the JSON form of the EQ and compressor records through read and write, where read fills a
 * record and returns an error text that is empty on success. The expected text is built by hand
 * from lists of key and value text, so a changed default, key name or member order in the records
 * shows up as a mismatch. Most reads go into a record already holding other values, because a
 * reader that leaves a member untouched would otherwise pass unseen. The same lists serve the full
 * text, texts with one key left out and, for the compressor, the array form.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fx/dynamics/comp.hpp"
#include "fx/eq/eq.hpp"
#include "json/codec.hpp"
#include "json_helpers.hpp"

namespace {

using jt::read;
using jt::starts_with;
using jt::write;

using Members = std::vector<std::pair<std::string, std::string>>;

// Values are pasted in as raw JSON, so a string value must bring its own quotes, as "\"Clean\""
// does. The key named by leave_out is dropped and the order of the rest is kept.
std::string object(const Members& m, const std::string& leave_out = {}) {
    std::string s = "{";
    for (const auto& [k, v] : m) {
        if (k == leave_out) continue;
        // The length tells whether a member has been written yet. Going by position in the list
        // instead would put a comma right after the brace when the first member is the one left
        // out.
        if (s.size() > 1) s += ',';
        s += '"' + k + "\":" + v;
    }
    return s + "}";
}

// ------------------------------------------------------------------ EQ

struct BandRow {
    // Frequency and Q are kept as text because they go into the expected JSON exactly as spelled,
    // "30.0" and not 30.
    const char* kind;
    const char* hz;
    const char* q;
    int slope;
    bool on;
};

// The eight bands of a new EQ, all at 0 dB.
const BandRow kNewBands[] = {
    {"HighPass", "30.0", "0.71", 2, false},  {"LowShelf", "80.0", "0.71", 1, true},
    {"Bell", "200.0", "0.9", 1, true},       {"Bell", "600.0", "0.9", 1, true},
    {"Bell", "2000.0", "0.9", 1, true},      {"Bell", "5000.0", "0.9", 1, true},
    {"HighShelf", "10000.0", "0.71", 1, true}, {"LowPass", "18000.0", "0.71", 2, false},
};

// The order here is the order the writer is expected to use, and also the order in which the array
// form of a band is read.
Members band_members(const BandRow& b) {
    return {{"kind", std::string("\"") + b.kind + "\""},
            {"on", b.on ? "true" : "false"},
            {"hz", b.hz},
            {"db", "0.0"},
            {"q", b.q},
            {"slope", std::to_string(b.slope)}};
}

std::string new_bands_text() {
    std::string s = "[";
    for (const auto& b : kNewBands) {
        if (s.size() > 1) s += ',';
        s += object(band_members(b));
    }
    return s + "]";
}

// The order matters: the default text is compared character by character, with hq second and
// out_db last.
Members new_eq_members() {
    return {{"on", "true"}, {"hq", "true"}, {"bands", new_bands_text()}, {"out_db", "0.0"}};
}

// A record far from the defaults, so that a reader leaving old values in
// place or filling the wrong default shows.
eq::Eq odd_eq() {
    eq::Eq e;
    e.on = false;
    e.hq = false;
    e.out_db = -3.7f;
    // Three bands against the eight of a new EQ, so a list that was kept or merged differs in
    // length. The slopes 255 and 0 are the two ends of a u8, and 1e-7 and 1.5e13 try very small
    // and very large floats in the text.
    e.bands = {{eq::Kind::LowPass, false, 12345.6f, -0.1f, 0.33f, 7},
               {eq::Kind::HighShelf, true, 1e-7f, 1.5e13f, 24.0f, 255},
               {eq::Kind::Bell, true, 440.0f, -0.0f, 0.1f, 0}};
    return e;
}

TEST(EqRecord, NewEqWritesTheDefaultText) {
    EXPECT_EQ(write(eq::Eq::defaults(), false), object(new_eq_members()));
    // Later tests use eq::Eq{} as the expected new record, which holds only while it equals
    // defaults().
    EXPECT_EQ(eq::Eq{}, eq::Eq::defaults());
    ASSERT_EQ(eq::Eq::defaults().bands.size(), 8u);
}

TEST(EqRecord, BothLayoutsReadBackEqual) {
    // The third record has an empty band list, which must come back empty and not as the eight
    // default bands.
    for (const eq::Eq& e : {eq::Eq::defaults(), odd_eq(), eq::Eq{true, false, {}, 6.0f}}) {
        for (bool pretty : {false, true}) {
            const std::string text = write(e, pretty);
            // The start record is the other one in some rounds but equal to e in others, such as
            // odd_eq() in the compact layout. The extra band pushed next makes the start differ
            // there too, and shows whether reading replaces the list or adds to it.
            eq::Eq back = pretty ? eq::Eq::defaults() : odd_eq();
            back.bands.push_back({});
            ASSERT_EQ(read(text, back), "") << text;
            EXPECT_EQ(back, e) << text;
            // Writing the record again must give the same characters, which also catches a
            // difference that record equality might let through.
            EXPECT_EQ(write(back, pretty), text);
        }
    }
}

TEST(EqRecord, PrettyLayoutHasOneMemberPerLine) {
    const eq::Eq e{true, false, {{eq::Kind::Bell, true, 100.0f, 1.5f, 0.9f, 1}}, 0.0f};
    // Two spaces per level. Floats with a whole value keep their ".0" while slope, an integer, has
    // none.
    EXPECT_EQ(write(e, true),
              "{\n"
              "  \"on\": true,\n"
              "  \"hq\": false,\n"
              "  \"bands\": [\n"
              "    {\n"
              "      \"kind\": \"Bell\",\n"
              "      \"on\": true,\n"
              "      \"hz\": 100.0,\n"
              "      \"db\": 1.5,\n"
              "      \"q\": 0.9,\n"
              "      \"slope\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"out_db\": 0.0\n"
              "}");
}

TEST(EqRecord, MissingHqReadsAsOnInAnyKeyOrder) {
    eq::Eq e = odd_eq();
    ASSERT_EQ(read(R"({"out_db": 2, "bands": [], "on": false})", e), "");
    // The record started with hq off and the text does not name it, so true can only come from the
    // default.
    EXPECT_TRUE(e.hq);
    EXPECT_FALSE(e.on);
    EXPECT_TRUE(e.bands.empty());
    EXPECT_EQ(e.out_db, 2.0f);
}

// Records of earlier builds lack members: each takes a new EQ's (or band's) value.
TEST(EqRecord, KeysLeftOutTakeANewRecordsValues) {
    for (const char* key : {"on", "bands", "out_db"}) {
        eq::Eq e = odd_eq();
        // The members that stay in the text hold a new EQ's values, so the whole record must equal
        // eq::Eq{}, whichever key was dropped.
        ASSERT_EQ(read(object(new_eq_members(), key), e), "") << key;
        EXPECT_EQ(e, eq::Eq{}) << key;
    }
    eq::Eq e = odd_eq();
    // The reverse case: hq is the one key given, and on, bands and out_db are filled in around it.
    ASSERT_EQ(read(R"({"hq": false})", e), "");
    eq::Eq want{};
    want.hq = false;
    EXPECT_EQ(e, want);

    for (const char* key : {"kind", "on", "hz", "db", "q", "slope"}) {
        // Row 2 is the 200 Hz bell, with one of its six keys dropped. The same e is read into each
        // round, so the size check below also shows that the list is replaced.
        const std::string text = R"({"on":true,"bands":[)" + object(band_members(kNewBands[2]), key) + R"(],"out_db":0})";
        ASSERT_EQ(read(text, e), "") << text;
        ASSERT_EQ(e.bands.size(), 1u);
        // A key missing inside a band is filled from eq::Band{}, not from the new EQ's band at
        // that position. With "hz" left out, the expected frequency is eq::Band{}.hz and not the
        // 200.0 of this row.
        eq::Band band = eq::Eq{}.bands[2];  // the band the text holds
        std::string name = key;
        if (name == "kind") band.kind = eq::Band{}.kind;
        if (name == "on") band.on = eq::Band{}.on;
        if (name == "hz") band.hz = eq::Band{}.hz;
        if (name == "db") band.db = eq::Band{}.db;
        if (name == "q") band.q = eq::Band{}.q;
        if (name == "slope") band.slope = eq::Band{}.slope;
        EXPECT_EQ(e.bands[0], band) << key;
    }
}

TEST(EqRecord, KindNamesReadByExactName) {
    const std::pair<const char*, eq::Kind> names[] = {{"HighPass", eq::Kind::HighPass},
                                                      {"LowShelf", eq::Kind::LowShelf},
                                                      {"Bell", eq::Kind::Bell},
                                                      {"HighShelf", eq::Kind::HighShelf},
                                                      {"LowPass", eq::Kind::LowPass}};
    for (const auto& [name, kind] : names) {
        // A kind may be spelled as a plain string or as a map with that one name and a null value.
        const std::string forms[] = {std::string("\"") + name + "\"", std::string("{\"") + name + "\": null}"};
        for (const std::string& spelled : forms) {
            eq::Band b{};
            // Start from a kind other than the expected one, so that a reader which skips the
            // member fails. Bell is the usual start, so Bell itself needs another.
            b.kind = kind == eq::Kind::Bell ? eq::Kind::LowPass : eq::Kind::Bell;
            const std::string text = R"({"kind":)" + spelled + R"(,"on":true,"hz":1,"db":0,"q":1,"slope":1})";
            ASSERT_EQ(read(text, b), "") << text;
            EXPECT_EQ(b.kind, kind) << text;
            // Whichever form was read, the plain string is written.
            EXPECT_TRUE(starts_with(write(b, false), std::string("{\"kind\":\"") + name + "\","));
        }
    }
}

// One refused text and its error. The message is compared by its beginning, so what follows, such
// as the position, is free to vary.
struct BadCase {
    const char* text;
    const char* error;  // start of the expected message
};

TEST(EqRecord, BadInputIsRefusedWithItsReason) {
    // Slope must be an integer in 0 to 255: -1 and 256 lie just outside, and 2.0 is refused
    // although its value is whole. A kind given as a map may hold one name, so a second key is an
    // error.
    const BadCase cases[] = {
        {R"({"kind":"bell","on":true,"hz":1,"db":0,"q":1,"slope":1})",
         "unknown variant `bell`, expected one of `HighPass`, `LowShelf`, `Bell`, `HighShelf`, `LowPass`"},
        {R"({"kind":{"Bell":null,"x":null},"on":true,"hz":1,"db":0,"q":1,"slope":1})", "expected value"},
        {R"({"kind":3,"on":true,"hz":1,"db":0,"q":1,"slope":1})", "invalid type: integer `3`"},
        {R"({"kind":"Bell","on":true,"hz":1,"db":0,"q":1,"slope":2.0})",
         "invalid type: floating point `2.0`, expected u8"},
        {R"({"kind":"Bell","on":true,"hz":1,"db":0,"q":1,"slope":-1})", "invalid value: integer `-1`, expected u8"},
        {R"({"kind":"Bell","on":true,"hz":1,"db":0,"q":1,"slope":256})",
         "invalid value: integer `256`, expected u8"},
        {R"({"kind":"Bell","on":1,"hz":1,"db":0,"q":1,"slope":1})", "invalid type: integer `1`"},
        {R"({"kind":"Bell","on":true,"hz":"1","db":0,"q":1,"slope":1})", "invalid type: string \"1\""},
        {R"({"kind":"Bell","on":true,"on":true,"hz":1,"db":0,"q":1,"slope":1})", "duplicate field `on`"},
    };
    for (const auto& c : cases) {
        eq::Band b;
        // The streamed part runs only when the check fails, so the second read is there just to
        // print the message.
        EXPECT_TRUE(starts_with(read(c.text, b), c.error)) << c.text << "\n -> " << read(c.text, b);
    }

    // The array form takes four values, so a fifth is refused. An unknown key is no error in
    // itself, but its value must still be valid JSON.
    const BadCase eq_cases[] = {
        {R"({"on":true,"on":true,"bands":[],"out_db":0})", "duplicate field `on`"},
        {R"({"on":true,"bands":{},"out_db":0})", "invalid type: map, expected a sequence"},
        {"[true, true, [], 0, 0]", "trailing characters"},
        {R"({"on":true,"bands":[],"out_db":0,"extra":{"a":[1,}})", "expected value"},
        {"true", "invalid type: boolean `true`, expected struct Eq"},
        // The first bad band fails the whole list.
        {R"({"on":true,"bands":[{"kind":"Bell","on":true,"hz":1,"db":0,"q":1,"slope":1},{"kind":"bell"}],"out_db":0})",
         "unknown variant `bell`"},
    };
    for (const auto& c : eq_cases) {
        eq::Eq e;
        EXPECT_TRUE(starts_with(read(c.text, e), c.error)) << c.text << "\n -> " << read(c.text, e);
    }
}

TEST(EqRecord, ArrayFormReadsLikeTheObjectForm) {
    const std::string bands = new_bands_text();
    eq::Eq from_object = odd_eq();
    eq::Eq from_array = odd_eq();
    ASSERT_EQ(read(R"({"on":false,"hq":false,"bands":)" + bands + R"(,"out_db":-1.5})", from_object), "");
    // By position the values are on, hq, bands and out_db, the order in which the members are
    // written.
    ASSERT_EQ(read("[false, false, " + bands + ", -1.5]", from_array), "");
    EXPECT_EQ(from_array, from_object);
    EXPECT_FALSE(from_array.hq);
    EXPECT_EQ(from_array.bands, eq::Eq::defaults().bands);

    eq::Band b;
    ASSERT_EQ(read(R"(["LowPass", true, 120, -2, 0.5, 3])", b), "");
    EXPECT_EQ(b, (eq::Band{eq::Kind::LowPass, true, 120.0f, -2.0f, 0.5f, 3}));
}

TEST(EqRecord, UnknownKeysAreSkippedWithTheirValues) {
    eq::Eq e = odd_eq();
    const std::string text = R"({"new":{"a":[1,{"b":null}]},"on":true,"bands":[],"out_db":0,"later":"x"})";
    ASSERT_EQ(read(text, e), "");
    // An empty list in the text gives no bands, unlike a missing "bands" key, which gives the
    // eight of a new EQ. hq is not in the text and reads as on.
    EXPECT_EQ(e, (eq::Eq{true, true, {}, 0.0f}));
}

TEST(EqRecord, FloatsKeepTheirOwnWidth) {
    // An integer is read as a float; an f32 value is written from the f32,
    // not from a widened double.
    eq::Eq e;
    // Widened to double, 0.1f is 0.10000000149011612, and those digits would appear if the writer
    // went through a double.
    ASSERT_EQ(read(R"({"on":true,"bands":[],"out_db":0.1})", e), "");
    EXPECT_EQ(e.out_db, 0.1f);
    EXPECT_EQ(write(e, false), R"({"on":true,"hq":true,"bands":[],"out_db":0.1})");
    // An integer in the text does not survive as one: 120 is read into a float and written back as
    // 120.0.
    ASSERT_EQ(read(R"({"on":true,"bands":[],"out_db":120})", e), "");
    EXPECT_EQ(write(e, false), R"({"on":true,"hq":true,"bands":[],"out_db":120.0})");
}

// ------------------------------------------------------------------ compressor

// A new channel's compressor, member by member in written order.
Members new_comp_members() {
    // This order is checked twice, by the default text and by the array form, which reads values
    // by position. A new member must go in at the place where it is written.
    return {
        {"on", "false"},         {"mode", "\"Clean\""},     {"threshold_db", "-18.0"}, {"ratio", "3.0"},
        {"knee_db", "6.0"},      {"attack_ms", "10.0"},     {"release_ms", "120.0"},   {"auto_release", "false"},
        {"makeup_db", "0.0"},    {"auto_gain", "false"},    {"sc_hpf_hz", "0.0"},      {"mix", "1.0"},
        {"drive", "0.0"},        {"stereo_link", "true"},   {"sidechain", "null"},     {"sc_pad", "null"},
        {"sc_lpf_hz", "0.0"},    {"sc_listen", "false"},    {"input_db", "0.0"},       {"range_db", "60.0"},
        {"lookahead_ms", "0.0"}, {"link", "1.0"},           {"mid_side", "false"},     {"sc_bell_hz", "3000.0"},
        {"sc_bell_db", "0.0"},   {"delta", "false"},
    };
}


// Each of the 26 fields differs from a new compressor's, so a field that a reader fails to set or
// to fill with its default shows in the comparison.
comp::Comp odd_comp() {
    comp::Comp c;
    c.on = true;
    c.mode = comp::Mode::VariMu;
    c.threshold_db = -40.5f;
    c.ratio = 0.5f;
    c.knee_db = 0.1f;
    c.attack_ms = 0.05f;
    c.release_ms = 2000.0f;
    c.auto_release = true;
    c.makeup_db = 12.25f;
    c.auto_gain = true;
    c.sc_hpf_hz = 3500.0f;
    c.mix = 0.35f;
    c.drive = 0.9f;
    c.stereo_link = false;
    // The largest u64. A reader that went through a double would lose it, since a double holds
    // integers exactly only up to 2^53.
    c.sidechain = 18446744073709551615ull;
    c.sc_pad = 255;
    c.sc_lpf_hz = 9000.0f;
    c.sc_listen = true;
    c.input_db = -96.0f;
    c.range_db = 8.0f;
    c.lookahead_ms = 1.5f;
    c.link = 0.25f;
    c.mid_side = true;
    c.sc_bell_hz = 7000.0f;
    c.sc_bell_db = 9.0f;
    c.delta = true;
    return c;
}

TEST(CompRecord, NewCompressorWritesTheDefaultText) {
    EXPECT_EQ(write(comp::Comp::defaults(), false), object(new_comp_members()));
    EXPECT_EQ(comp::Comp{}, comp::Comp::defaults());
}

TEST(CompRecord, BothLayoutsReadBackEqual) {
    // A sidechain without a pad. Its read starts from odd_comp(), which differs only in the pad,
    // so the null in the text must clear the 255 already there.
    comp::Comp no_pad = odd_comp();
    no_pad.sc_pad.reset();
    comp::Comp pad_zero = comp::Comp::defaults();
    // Zero is a set value for both optional members, and must not be taken for an absent one.
    pad_zero.sidechain = 0;
    pad_zero.sc_pad = 0;
    for (const comp::Comp& c : {comp::Comp::defaults(), odd_comp(), no_pad, pad_zero}) {
        for (bool pretty : {false, true}) {
            const std::string text = write(c, pretty);
            // The start differs from c in all four cases: defaults for odd_comp(), odd_comp() for
            // the others.
            comp::Comp back = c == odd_comp() ? comp::Comp::defaults() : odd_comp();
            ASSERT_EQ(read(text, back), "") << text;
            EXPECT_EQ(back, c) << text;
            EXPECT_EQ(write(back, pretty), text);
        }
    }
    // An unset pad and pad 0 are different records with different text.
    EXPECT_NE(pad_zero, comp::Comp::defaults());
    EXPECT_NE(write(pad_zero, false), write(comp::Comp::defaults(), false));
}

TEST(CompRecord, OnlyTheRequiredKeysGiveTheNewCompressorValues) {
    comp::Comp c = odd_comp();
    // Six keys in the reverse of the written order, with integers for the float members. The other
    // twenty members must come from the defaults.
    const std::string text =
        R"({"makeup_db":2,"release_ms":80,"attack_ms":5,"ratio":4,"threshold_db":-20,"on":true})";
    ASSERT_EQ(read(text, c), "");
    comp::Comp expected = comp::Comp::defaults();
    expected.on = true;
    expected.threshold_db = -20.0f;
    expected.ratio = 4.0f;
    expected.attack_ms = 5.0f;
    expected.release_ms = 80.0f;
    expected.makeup_db = 2.0f;
    EXPECT_EQ(c, expected);
    EXPECT_FALSE(c.sc_pad.has_value());
    EXPECT_FALSE(c.sidechain.has_value());
}

TEST(CompRecord, EveryKeyMayBeLeftOut) {
    // Each key may be left out on its own, and takes a new compressor's value.
    for (const auto& [key, value] : new_comp_members()) {
        comp::Comp c = odd_comp();
        // For sidechain and sc_pad, leaving the key out must clear the old value just as a null
        // does.
        ASSERT_EQ(read(object(new_comp_members(), key), c), "") << key;
        EXPECT_EQ(c, comp::Comp::defaults()) << key;
    }
}

TEST(CompRecord, ModeNamesReadByExactName) {
    const std::pair<const char*, comp::Mode> names[] = {{"Clean", comp::Mode::Clean}, {"Vca", comp::Mode::Vca},
                                                        {"Bus", comp::Mode::Bus},     {"Fet", comp::Mode::Fet},
                                                        {"Opto", comp::Mode::Opto},   {"VariMu", comp::Mode::VariMu}};
    const std::string required = R"("on":true,"threshold_db":-20,"ratio":4,"attack_ms":5,"release_ms":80,"makeup_db":0)";
    for (const auto& [name, mode] : names) {
        const std::string forms[] = {std::string("\"") + name + "\"", std::string("{\"") + name + "\":null}"};
        for (const std::string& spelled : forms) {
            comp::Comp c;
            // Start from a mode other than the expected one, so that a mode left unread fails.
            c.mode = mode == comp::Mode::Fet ? comp::Mode::Bus : comp::Mode::Fet;
            ASSERT_EQ(read("{\"mode\":" + spelled + "," + required + "}", c), "") << spelled;
            EXPECT_EQ(c.mode, mode);
            // Searched for inside the text because "on" is written before mode.
            EXPECT_NE(write(c, false).find(std::string("\"mode\":\"") + name + "\""), std::string::npos);
        }
    }
}

TEST(CompRecord, BadInputIsRefusedWithItsReason) {
    const std::string required = R"("on":true,"threshold_db":-20,"ratio":4,"attack_ms":5,"release_ms":80,"makeup_db":0)";
    // Each fragment is appended to the valid members above, so "on" alone is enough to make a
    // duplicate. Null is refused for a plain boolean such as stereo_link, though sidechain and
    // sc_pad accept it.
    const BadCase cases[] = {
        {R"("mode":"vca")", "unknown variant `vca`, expected one of `Clean`, `Vca`, `Bus`, `Fet`, `Opto`, `VariMu`"},
        {R"("mode":{})", "expected value"},
        {R"("mode":{"Vca":1})", "invalid type: integer `1`, expected unit"},
        {R"("sc_pad":256)", "invalid value: integer `256`, expected u8"},
        {R"("sc_pad":1.0)", "invalid type: floating point `1.0`, expected u8"},
        {R"("sidechain":-3)", "invalid value: integer `-3`, expected u64"},
        {R"("stereo_link":null)", "invalid type: null, expected a boolean"},
        {R"("on":true)", "duplicate field `on`"},
    };
    for (const auto& c : cases) {
        const std::string text = "{" + required + "," + c.text + "}";
        comp::Comp r;
        const std::string err = read(text, r);
        EXPECT_TRUE(starts_with(err, c.error)) << text << "\n -> " << err;
        EXPECT_NE(err.find(" at line 1 column "), std::string::npos) << err;
    }
}

TEST(CompRecord, NullKeyAndPadMeanNone) {
    comp::Comp c = odd_comp();
    // The default text spells out null for sidechain and sc_pad, and both were set in the start
    // record.
    ASSERT_EQ(read(object(new_comp_members()), c), "");
    EXPECT_EQ(c, comp::Comp::defaults());
    EXPECT_FALSE(c.sidechain.has_value());
    EXPECT_FALSE(c.sc_pad.has_value());
}

TEST(CompRecord, ArrayFormReadsValuesInMemberOrder) {
    std::string all = "[";
    std::string upto_required;  // the values up to and including the last required one
    for (const auto& [key, value] : new_comp_members()) {
        if (all.size() > 1) all += ',';
        all += value;
        // Copied before the closing bracket is added, so it holds the first nine values and the
        // test closes it itself.
        if (key == "makeup_db") upto_required = all;
    }
    all += "]";

    // All 26 values by position read like the object form.
    comp::Comp c = odd_comp();
    ASSERT_EQ(read(all, c), "");
    EXPECT_EQ(c, comp::Comp::defaults());

    // Leaving out the trailing members that have defaults fills those in.
    c = odd_comp();
    ASSERT_EQ(read(upto_required + "]", c), "") << upto_required;
    EXPECT_EQ(c, comp::Comp::defaults());

    // Shorter still: the rest take their defaults too.
    c = odd_comp();
    // Seven values stop before auto_release and makeup_db, so even makeup_db takes its default
    // here.
    ASSERT_EQ(read(R"([true, "Opto", -24, 3, 8, 10, 120])", c), "");
    comp::Comp seven = comp::Comp::defaults();
    seven.on = true;
    seven.mode = comp::Mode::Opto;
    seven.threshold_db = -24.0f;
    seven.ratio = 3.0f;
    seven.knee_db = 8.0f;
    seven.attack_ms = 10.0f;
    seven.release_ms = 120.0f;
    EXPECT_EQ(c, seven);
    comp::Comp r;
    // The closing bracket is taken off and a 27th value added. An array has no room for extras,
    // whereas the EQ's object form skips keys it does not know.
    EXPECT_TRUE(starts_with(read(all.substr(0, all.size() - 1) + ",false]", r), "trailing characters"));
}

}  // namespace
