// The Briskbeat kit record: the starting kit, shape repair, lane rotation and
// the written forms with the reader's defaults and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/briskbeat/params.hpp"
#include "json/codec.hpp"
#include "json/json.hpp"

namespace {

using briskbeat::BriskParams;
using briskbeat::Lane;
using briskbeat::Model;
using briskbeat::Pad;

// The 99 is a marker: "{}" has to bring base_note back as 36, so a reader that fills in only the
// members it finds would show up. A failed parse is reported, but the record is still returned to
// the caller.
BriskParams beat_reads(const std::string& text) {
    BriskParams p;
    p.base_note = 99;
    const std::string err = briskbeat::parse_params(text, p);
    EXPECT_EQ(err, "") << text;
    return p;
}

// The error of a text that must not read; the record given stays as it was.
std::string beat_fails(const std::string& text) {
    BriskParams p;
    p.base_note = 99;
    const std::string err = briskbeat::parse_params(text, p);
    EXPECT_FALSE(err.empty()) << text;
    EXPECT_EQ(p.base_note, 99) << "a failed read changed the record: " << text;
    // Pads start out empty, so this also catches a reader that stores part of its result: in
    // [[],{},{},36,"",1] the error comes after five good values, and none of them may reach the
    // caller's record.
    EXPECT_TRUE(p.pads.empty());
    return err;
}

// Indexed by pad number. "Tom" stands twice, for pads 5 and 6, so a name does not identify a pad.
const char* const kit_names[] = {"Kick", "Snare",  "Clap",   "Closed hat", "Open hat", "Tom",   "Tom",   "Cymbal",
                                 "Rim",  "Cowbell", "Clave", "Shaker",     "FM perc",  "Modal", "Zap",   "Noise"};

// Gives indices in ascending order, ready to compare with a literal list. It looks at the whole
// steps vector and ignores len, so steps past the loop end count too.
std::vector<std::size_t> steps_on(const Lane& l) {
    std::vector<std::size_t> on;
    for (std::size_t i = 0; i < l.steps.size(); ++i)
        if (l.steps[i].on) on.push_back(i);
    return on;
}

// ASSERT needs a void function, and a failure leaves only this helper. The size checks come before
// the indexing that relies on them.
void expect_starting_kit(const BriskParams& p) {
    ASSERT_EQ(p.pads.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(p.pads[i].name, kit_names[i]) << i;
    ASSERT_EQ(p.seq.lanes.size(), 16u);
    EXPECT_FALSE(p.seq.on);
    EXPECT_EQ(p.seq.rate, 1);
    EXPECT_EQ(steps_on(p.seq.lanes[0]), (std::vector<std::size_t>{0, 8}));
    EXPECT_EQ(steps_on(p.seq.lanes[1]), (std::vector<std::size_t>{4, 12}));
    EXPECT_EQ(steps_on(p.seq.lanes[3]), (std::vector<std::size_t>{0, 2, 4, 6, 8, 10, 12, 14}));
    for (std::size_t l : {2, 4, 5, 15}) EXPECT_TRUE(steps_on(p.seq.lanes[l]).empty()) << l;
    EXPECT_EQ(p.master, briskbeat::Master{});
    EXPECT_EQ(p.base_note, 36);
    EXPECT_EQ(p.preset, "");
}

TEST(BriskParams, StartingKit) {
    const BriskParams p = BriskParams::defaults();
    expect_starting_kit(p);
    // Both toms share model and name; only the tuning, 5 down and 3 up, tells them apart.
    EXPECT_EQ(p.pads[5].model, Model::Tom);
    EXPECT_EQ(p.pads[6].model, Model::Tom);
    EXPECT_EQ(p.pads[5].tune, -5.0f);
    EXPECT_EQ(p.pads[6].tune, 3.0f);
    EXPECT_EQ(p.pads[3].choke, 1);
    EXPECT_EQ(p.pads[4].choke, 1);
    EXPECT_EQ(p.pads[0].choke, 0);
    // The comparison is the expected value, so this checks both ways: Cymbal (7), FM perc (12) and
    // Modal (13) must be poly and the other thirteen must not.
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(p.pads[i].poly, i == 7 || i == 12 || i == 13) << "pad " << i;
    // The model's own values, not the default pad's.
    EXPECT_EQ(p.pads[0].decay, 0.45f);
    // A plain Pad has sweep 0.5 and decay 0.5, so a kit built from default pads would fail on 0.55
    // and 0.45 here.
    EXPECT_EQ(p.pads[0].sweep, 0.55f);
    EXPECT_EQ(p.pads[13].sweep, 0.0f);
}

// Pad{} names Kick as its model but does not carry that model's values (decay 0.5 against 0.45),
// so even for_model(Kick) has to differ from it.
TEST(BriskParams, DefaultPadDiffersFromEveryModel) {
    const Pad d{};
    EXPECT_EQ(d.model, Model::Kick);
    EXPECT_TRUE(d.to_main);
    EXPECT_TRUE(d.name.empty());
    for (std::size_t m = 0; m < briskbeat::model_count; ++m) {
        // The cast needs the enumerators to run from 0 without gaps, in the same order as
        // model_names.
        const Pad p = Pad::for_model(static_cast<Model>(m));
        EXPECT_EQ(p.model, static_cast<Model>(m));
        EXPECT_NE(p, d) << briskbeat::model_names[m];
        EXPECT_TRUE(p.name.empty());
        // Only the model's five controls, poly and choke move.
        Pad back = p;
        // Undoing the permitted changes and comparing whole pads shows that nothing else moved. If
        // for_model starts to set another field, the comparison below fails until that field is
        // put back here too.
        back.model = d.model;
        back.decay = d.decay, back.tone = d.tone, back.snap = d.snap, back.color = d.color, back.sweep = d.sweep;
        back.poly = d.poly, back.choke = d.choke;
        EXPECT_EQ(back, d) << briskbeat::model_names[m];
    }
    EXPECT_EQ(briskbeat::display_name(Model::ClosedHat), "Closed hat");
    EXPECT_EQ(briskbeat::display_name(Model::FmKick), "FM kick");
}

TEST(BriskParams, SaneRepairsOnlyTheShape) {
    BriskParams empty;
    // With both lists empty, sane() has to build all 16 pads and 16 lanes itself. The fillers are
    // plain Pad{} and Lane{}, not the starting kit.
    empty.seq.lanes.clear();
    empty.seq.swing = 0.4f;
    empty.master.verb_type = 9;
    empty.base_note = 50;
    empty.preset = "user:Mine";
    empty.sane();
    ASSERT_EQ(empty.pads.size(), 16u);
    for (const Pad& p : empty.pads) EXPECT_EQ(p, Pad{});
    ASSERT_EQ(empty.seq.lanes.size(), 16u);
    for (const Lane& l : empty.seq.lanes) EXPECT_EQ(l, Lane{});
    EXPECT_EQ(empty.seq.swing, 0.4f);
    EXPECT_EQ(empty.master.verb_type, 9);
    EXPECT_EQ(empty.base_note, 50);
    EXPECT_EQ(empty.preset, "user:Mine");

    BriskParams many = BriskParams::defaults();
    // Pads 16 to 19 are the surplus. Cutting from the end keeps "Noise" at 15, and the level of 50
    // stays because sane() does not limit values.
    many.pads.resize(20, Pad::for_model(Model::Zap));
    many.pads[0].level = 50.0f;
    many.sane();
    ASSERT_EQ(many.pads.size(), 16u);
    EXPECT_EQ(many.pads[15].name, "Noise");
    EXPECT_EQ(many.pads[0].level, 50.0f);

    BriskParams few = BriskParams::defaults();
    few.pads.resize(3);
    few.seq.lanes.resize(20);
    // Loop lengths are held to 1..32: 0 becomes 1, 200 becomes 32, and 7 is left alone. Step lists
    // are cut or filled to 32, tried here with 40 and 3.
    few.seq.lanes[0].len = 0;
    few.seq.lanes[1].len = 200;
    few.seq.lanes[2].steps.resize(40);
    few.seq.lanes[3].steps.resize(3);
    few.seq.lanes[4].len = 7;
    few.sane();
    ASSERT_EQ(few.pads.size(), 16u);
    EXPECT_EQ(few.pads[2].name, "Clap");
    EXPECT_EQ(few.pads[3], Pad{});
    ASSERT_EQ(few.seq.lanes.size(), 16u);
    for (const Lane& l : few.seq.lanes) EXPECT_EQ(l.steps.size(), 32u);
    EXPECT_EQ(few.seq.lanes[0].len, 1);
    EXPECT_EQ(few.seq.lanes[1].len, 32);
    EXPECT_EQ(few.seq.lanes[4].len, 7);
    // This lane had its even steps on. Cutting it to three left 0 and 2, and the 29 steps added
    // are default ones, which are off.
    EXPECT_EQ(steps_on(few.seq.lanes[3]), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(few.seq.lanes[3].steps[31], briskbeat::Step{});

    // A second repair must find nothing to do.
    BriskParams twice = few;
    twice.sane();
    EXPECT_EQ(twice, few);
}

TEST(BriskParams, ShiftRotatesWithinTheLoop) {
    Lane l;
    // Each step's prob is set to its own index, so after a shift the value tells where the step
    // came from.
    for (std::size_t i = 0; i < 32; ++i) l.steps[i].prob = static_cast<std::uint8_t>(i);
    const Lane orig = l;
    // Whole turns of the 16-step loop, in either direction, must change nothing.
    for (int s : {0, 16, -16, 32}) {
        Lane c = orig;
        c.shift(s);
        EXPECT_EQ(c, orig) << s;
    }
    Lane r = orig;
    r.shift(1);
    // A positive shift moves steps later: 15 wraps to 0, 0 goes to 1, and so on. Steps 16 to 31
    // lie outside the loop and stay put.
    EXPECT_EQ(r.steps[0].prob, 15);
    for (std::size_t i = 1; i < 16; ++i) EXPECT_EQ(r.steps[i].prob, i - 1);
    for (std::size_t i = 16; i < 32; ++i) EXPECT_EQ(r.steps[i].prob, i);
    Lane b = orig;
    b.shift(-1);
    EXPECT_EQ(b.steps[15].prob, 0);
    EXPECT_EQ(b.steps[0].prob, 1);
    b.shift(1);
    EXPECT_EQ(b, orig);
    // The whole step moves.
    Lane w = orig;
    w.steps[2].on = true, w.steps[2].accent = true, w.steps[2].ratchet = 3;
    // The remainder of -35 by 16 is -3 in C++, so it must be brought up to 13 before use; step 2
    // then lands on 2 + 13 = 15.
    w.shift(-35);  // = -3 on a 16-step loop
    EXPECT_TRUE(w.steps[15].on);
    EXPECT_TRUE(w.steps[15].accent);
    EXPECT_EQ(w.steps[15].ratchet, 3);
    // A loop of 0 or 1 steps has nothing to rotate, and taking a remainder by 0 would be
    // undefined.
    for (std::uint8_t len : {0, 1}) {
        Lane one = orig;
        one.len = len;
        const Lane before = one;
        one.shift(5);
        EXPECT_EQ(one, before);
    }
    Lane shortl;  // fewer steps than its length: only existing steps move
    // len is still 16 here, so rotating by len alone would reach past the four steps that exist.
    shortl.steps.resize(4);
    shortl.steps[0].on = true;
    shortl.shift(1);
    EXPECT_EQ(steps_on(shortl), (std::vector<std::size_t>{1}));
}

// ------------------------------------------------------------ JSON

TEST(BriskParamsJson, CompactFormIsExact) {
    // One pad and one lane with a single step keep the expected text short while still showing all
    // the members of each type.
    BriskParams p;
    Pad pad;
    pad.model = Model::Snare;
    pad.name = "Snare";
    p.pads = {pad};
    Lane lane;
    lane.steps.resize(1);
    lane.steps[0].on = true;
    p.seq.lanes = {lane};
    // The member order matters beyond looks, since the array form reads fields by position. Floats
    // keep a decimal point (0.0) and integers have none.
    const std::string want =
        R"({"pads":[{"model":"Snare","name":"Snare","level":0.0,"pan":0.0,"tune":0.0,"decay":0.5,"tone":0.5,"snap":0.3,"color":0.5,"sweep":0.5,"drive":0.0,"crush":0.0,"filter":0.0,"reso":0.2,"vel":0.6,"choke":0,"verb":0.0,"delay":0.0,"mute":false,"poly":false,"attack":0.0,"transient":0.0,"noise":0.0,"ring":0.0,"ring_hz":0.5,"low":0.0,"high":0.0,"width":0.0,"shape":0,"sends":[],"to_main":true,"punch_send":0.0,"tape_send":0.0}],"seq":{"on":false,"rate":1,"swing":0.0,"accent":0.35,"lanes":[{"steps":[{"on":true,"accent":false,"prob":100,"ratchet":1}],"len":16}]},"master":{"volume_db":0.0,"punch":0.25,"tape":0.15,"verb_type":0,"verb_size":0.4,"verb":0.6,"delay_div":3,"delay_fb":0.35,"delay":0.6,"width":1.0,"tune_all":0.0,"decay_all":0.0,"tone_all":0.0,"drive_all":0.0,"punch_on":true,"tape_on":true,"verb_on":true,"delay_on":true,"punch_ret":0.8,"tape_ret":0.8},"base_note":36,"preset":""})";
    EXPECT_EQ(briskbeat::to_json(p, false), want);
    // The single pad and single step come back as they are: reading does not fill lists up to 16
    // or 32, which is left to sane().
    EXPECT_EQ(beat_reads(want), p);
}

// A record with every kind of value away from its default.
BriskParams busy() {
    BriskParams p = BriskParams::defaults();
    p.pads[2].sends = {{7, -3.5f, true}, {12, 0.25f, false}};
    p.pads[2].to_main = false;
    // Quote, newline and backslash all need escaping in the written string.
    p.pads[4].name = "Hat \"open\"\n\\";
    p.pads[9].level = 1e-7f;
    p.pads[9].pan = -0.333333f;
    p.pads[9].shape = 255;
    p.pads[15].model = Model::Shaker;
    p.seq.on = true;
    p.seq.swing = 0.7f;
    p.seq.lanes[7].len = 5;
    // Step 31 lies far past the loop length of 5 and must still be written and read.
    p.seq.lanes[7].steps[31] = {true, true, 0, 4};
    // A 17th lane with three steps is a shape sane() would change, so the round trip also shows
    // that neither writer nor reader repairs anything.
    p.seq.lanes.resize(17);
    p.seq.lanes[16].steps.resize(3);
    p.master.width = 2.0f;
    p.master.delay_on = false;
    p.base_note = 0;
    p.preset = "user:Kits/Mine";
    return p;
}

TEST(BriskParamsJson, RoundTripIsByteExactInBothLayouts) {
    for (const BriskParams& p : {BriskParams::defaults(), busy(), BriskParams{}}) {
        const std::string compact = briskbeat::to_json(p, false);
        const std::string pretty = briskbeat::to_json(p, true);
        EXPECT_EQ(beat_reads(compact), p);
        EXPECT_EQ(beat_reads(pretty), p);
        EXPECT_EQ(briskbeat::to_json(beat_reads(compact), false), compact);
        EXPECT_EQ(briskbeat::to_json(beat_reads(pretty), true), pretty);
        // The layouts differ only in white space outside strings.
        std::string squeezed;
        // White space may be dropped only outside strings, because names such as "Closed hat"
        // contain spaces.
        bool in_str = false;
        for (std::size_t i = 0; i < pretty.size(); ++i) {
            const char c = pretty[i];
            if (in_str) {
                squeezed += c;
                // The character after a backslash is copied unseen; otherwise the escaped quotes
                // in the busy kit's hat name would end the string early.
                if (c == '\\') squeezed += pretty[++i];
                else if (c == '"') in_str = false;
            } else if (c == '"') {
                in_str = true;
                squeezed += c;
            } else if (c != ' ' && c != '\n') {
                squeezed += c;
            }
        }
        EXPECT_EQ(squeezed, compact);
    }
    const std::string pretty = briskbeat::to_json(BriskParams{}, true);
    // An empty list stays on one line as [], while filled objects indent by two spaces per level.
    EXPECT_NE(pretty.find("\n  \"pads\": [],\n  \"seq\": {\n    \"on\": false,"), std::string::npos) << pretty;
}

TEST(BriskParamsJson, NonFiniteSavesAsNullAndReadsAsTheDefault) {
    BriskParams p = BriskParams::defaults();
    // NaN never equals itself, so this test compares single fields and written text, not the whole
    // record with its source.
    p.pads[0].decay = std::numeric_limits<float>::quiet_NaN();
    p.pads[1].reso = std::numeric_limits<float>::infinity();
    p.seq.accent = -std::numeric_limits<float>::infinity();
    p.master.verb = std::numeric_limits<float>::quiet_NaN();
    const std::string text = briskbeat::to_json(p, false);
    EXPECT_NE(text.find("\"decay\":null"), std::string::npos);
    EXPECT_NE(text.find("\"reso\":null"), std::string::npos);
    const BriskParams back = beat_reads(text);
    EXPECT_EQ(back.pads[0].decay, 0.5f);  // the default pad's, not the kick's
    EXPECT_EQ(back.pads[1].reso, 0.2f);
    EXPECT_EQ(back.seq.accent, 0.35f);
    EXPECT_EQ(back.master.verb, 0.6f);
    EXPECT_EQ(back.pads[0].tone, p.pads[0].tone);
    // Written again, only the nulls changed.
    EXPECT_EQ(briskbeat::to_json(beat_reads(briskbeat::to_json(back, false)), false), briskbeat::to_json(back, false));
}

TEST(BriskParamsJson, MissingMembersTakeTheirTypesDefaults) {
    // Which default applies depends on the level that is missing: no "pads" or "seq" at all gives
    // the starting kit, while a "seq" without lanes gives silent lanes.
    expect_starting_kit(beat_reads("{}"));
    expect_starting_kit(beat_reads(" \n{ } \n "));

    const BriskParams empty_seq = beat_reads(R"({"seq":{}})");
    EXPECT_EQ(empty_seq.seq, briskbeat::Seq::defaults());
    for (const Lane& l : empty_seq.seq.lanes) EXPECT_TRUE(steps_on(l).empty());
    EXPECT_EQ(empty_seq.pads.size(), 16u);

    // An empty list that is written out counts as given, so it stays empty, and sane() then adds
    // plain pads.
    BriskParams no_pads = beat_reads(R"({"pads":[]})");
    EXPECT_TRUE(no_pads.pads.empty());
    no_pads.sane();
    for (const Pad& p : no_pads.pads) EXPECT_EQ(p, Pad{});

    // The unknown member is skipped with its nested value. Naming a model does not bring in that
    // model's settings; the other fields are those of Pad{}.
    const BriskParams snare = beat_reads(R"({"pads":[{"model":"Snare","colour":[1,{"x":2}]}]})");
    ASSERT_EQ(snare.pads.size(), 1u);
    Pad want;
    want.model = Model::Snare;
    EXPECT_EQ(snare.pads[0], want);

    // Missing steps give 32 default ones, but a written empty list stays empty, and a len of 0 is
    // kept for sane() to raise.
    const BriskParams lanes = beat_reads(R"({"seq":{"lanes":[{"len":0},{"steps":[]}]}})");
    ASSERT_EQ(lanes.seq.lanes.size(), 2u);
    EXPECT_EQ(lanes.seq.lanes[0].steps.size(), 32u);
    EXPECT_EQ(lanes.seq.lanes[0].len, 0);
    EXPECT_TRUE(lanes.seq.lanes[1].steps.empty());
    EXPECT_EQ(lanes.seq.lanes[1].len, 16);

    // The array form: fields by position, the rest by default.
    const BriskParams arr = beat_reads(R"({"pads":[["Clap","C",-6]],"master":[-3,1]})");
    EXPECT_EQ(arr.pads[0].model, Model::Clap);
    EXPECT_EQ(arr.pads[0].name, "C");
    EXPECT_EQ(arr.pads[0].level, -6.0f);
    EXPECT_EQ(arr.pads[0].reso, 0.2f);
    EXPECT_EQ(arr.master.volume_db, -3.0f);
    EXPECT_EQ(arr.master.punch, 1.0f);
    EXPECT_EQ(arr.master.tape, 0.15f);
}

TEST(BriskParamsJson, ValuesOfTheWrongFormFail) {
    // Accepted forms first.
    EXPECT_EQ(beat_reads(R"({"pads":[{"level":3}]})").pads[0].level, 3.0f);
    EXPECT_EQ(beat_reads(R"({"pads":[{"level":-2.5e1}]})").pads[0].level, -25.0f);
    // A model may also be an object with the name as its one key and null as the value; two keys
    // or another value are refused below.
    EXPECT_EQ(beat_reads(R"({"pads":[{"model":{"Snare":null}}]})").pads[0].model, Model::Snare);
    EXPECT_EQ(beat_reads(R"({"pads":[{"choke":255}]})").pads[0].choke, 255);

    // Covers numbers out of range or with a fraction (even 1.0), wrong types, repeated members,
    // one element too many in an array form, text after the value, and text that is empty or cut
    // off.
    const char* bad[] = {
        R"({"pads":[{"choke":256}]})",
        R"({"pads":[{"choke":-1}]})",
        R"({"pads":[{"choke":1.5}]})",
        R"({"pads":[{"choke":1.0}]})",
        R"({"pads":[{"level":"3"}]})",
        R"({"pads":[{"mute":1}]})",
        R"({"pads":[{"model":{"Snare":null,"Clap":null}}]})",
        R"({"pads":[{"model":{"Snare":1}}]})",
        R"({"pads":{}})",
        R"({"seq":{"lanes":[{"steps":[{"on":true,"on":false}]}]}})",
        R"({"seq":[true,1,0.0,0.35,[],"extra"]})",
        R"([[],{},{},36,"",1])",
        R"({"preset":3})",
        "{} {}",
        "{},",
        "",
        "[",
        "7",
    };
    for (const char* t : bad) beat_fails(t);

    EXPECT_NE(beat_fails(R"({"base_note":1,"base_note":2})").find("base_note"), std::string::npos);
    // Model names must match exactly: neither lower case nor the display name will do. The message
    // has to list all the accepted names.
    for (const char* t : {R"({"pads":[{"model":"snare"}]})", R"({"pads":[{"model":"Closed hat"}]})"}) {
        const std::string e = beat_fails(t);
        for (const char* n : briskbeat::model_names) EXPECT_NE(e.find(n), std::string::npos) << e;
        EXPECT_NE(e.find(" at line 1 column "), std::string::npos) << e;
    }
    const std::string place = beat_fails("{\n  \"pads\": [\n    {\"shape\": 1.5}\n  ]\n}");
    EXPECT_NE(place.find("line 3"), std::string::npos) << place;

    std::string deep;
    // The nested objects are never closed and "preset" wants a string, so the reader must return
    // with an error however deep the text goes.
    for (int i = 0; i < 130; ++i) deep += R"({"preset":)";
    beat_fails(deep);
    // White space after the value is fine, unlike a second value. The temporary record lives until
    // the end of the full expression, long enough for the call.
    EXPECT_EQ(briskbeat::parse_params("{}  \n\t\n", *std::make_unique<BriskParams>()), "");
}

TEST(BriskParamsJson, ReadersAtThePlace) {
    // The readers share one cursor. Each must consume exactly its own value, or the following
    // next_element() would not find the comma or the closing bracket.
    json::In in(R"([{"model":"Rim"}, {"on":true}, {"width":0.5}, "Modal"])");
    in.begin_array();
    ASSERT_TRUE(in.next_element());
    EXPECT_EQ(briskbeat::read_pad(in).model, Model::Rim);
    ASSERT_TRUE(in.next_element());
    EXPECT_TRUE(briskbeat::read_seq(in).on);
    ASSERT_TRUE(in.next_element());
    EXPECT_EQ(briskbeat::read_master(in).width, 0.5f);
    ASSERT_TRUE(in.next_element());
    EXPECT_EQ(briskbeat::read_model(in), Model::Modal);
    EXPECT_FALSE(in.next_element());

    // The writer of the surrounding document decides the layout.
    std::string s;
    // The output goes into s, and false selects the compact layout, so serialize() must add
    // nothing of its own around the record.
    json::Out o(s, false);
    o.begin_array();
    BriskParams::defaults().serialize(o);
    o.end_array();
    EXPECT_EQ(s, "[" + briskbeat::to_json(BriskParams::defaults(), false) + "]");
}

}  // namespace
