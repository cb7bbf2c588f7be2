/*
 * Checks the JSON form and the play order of the live set types. Sets built in code go through
 * write and are compared with exact text, while literal JSON goes through read_ok or read_err to
 * check the values, the defaults or the error message. The round-trip test joins both directions,
 * starting from the same populated set as the exact text test. The play order tests use no JSON:
 * they change a set step by step and call order() after each change, so their statements depend on
 * the ones before.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "json/codec.hpp"
#include "remote/live.hpp"

#include "json_helpers.hpp"

namespace {

using jt::read_ok;
using jt::read_err;
using jt::starts_with;
using jt::write;

using namespace live;

// Sets the id and name and leaves the other members at their defaults, so a test that uses it also
// relies on what a default patch holds.
LivePatch patch(std::uint64_t id, std::string name) {
    LivePatch p;
    p.id = id;
    p.name = std::move(name);
    return p;
}

// Pairs a patch that has its optional members filled with one left at defaults, so both a value
// and null are written for tempo, program and dice. The quotes in the first name need escaping,
// and the set lists cover a repeated patch (11, 10, 11) and no patches. The exact text in the
// compact writing test mirrors these values, so change the two together.
LiveSet sample_set() {
    LiveSet s;
    LivePatch a = patch(10, "Strings \"A\"");
    a.color = {255, 0, 17};
    a.layers = {Layer{4, 0, 59, 1, 127, -12, true}, Layer{5, 60, 127, 64, 127, 7, false}};
    a.tempo = 92.5;
    a.program = 3;
    a.note = "capo 2";
    a.dice = 1;
    s.patches = {a, patch(11, "Lead")};
    s.setlists = {Setlist{20, "Friday", {11, 10, 11}}, Setlist{21, "Empty", {}}};
    s.current = 11;
    s.setlist = 20;
    s.next_cc = 64;
    s.prev_cc = 67;
    s.genre = "Ambient";
    return s;
}

// ------------------------------------------------------------------ writing

TEST(LiveWrite, CompactTextHasEveryKeyInTableOrder) {
    // The adjacent raw strings join into one line without spaces. Since the whole text is
    // compared, reordering keys or leaving out an empty one fails here.
    EXPECT_EQ(write(sample_set()),
              R"({"patches":[{"id":10,"name":"Strings \"A\"","color":[255,0,17],)"
              R"("layers":[{"track":4,"lo":0,"hi":59,"vlo":1,"vhi":127,"transpose":-12,"on":true},)"
              R"({"track":5,"lo":60,"hi":127,"vlo":64,"vhi":127,"transpose":7,"on":false}],)"
              R"("tempo":92.5,"program":3,"note":"capo 2","dice":1},)"
              R"({"id":11,"name":"Lead","color":[0,0,0],"layers":[],"tempo":null,"program":null,"note":"","dice":null}],)"
              R"("setlists":[{"id":20,"name":"Friday","patches":[11,10,11]},{"id":21,"name":"Empty","patches":[]}],)"
              R"("current":11,"setlist":20,"next_cc":64,"prev_cc":67,"genre":"Ambient"})");
}

TEST(LiveWrite, DefaultSetWritesAllSevenKeys) {
    // Optionals without a value are written as null and empty lists as [], so the keys stay
    // present even when there is nothing to store.
    EXPECT_EQ(write(LiveSet{}),
              R"({"patches":[],"setlists":[],"current":null,"setlist":null,"next_cc":0,"prev_cc":0,"genre":""})");
}

TEST(LiveWrite, NonFiniteTempoIsWrittenAsNullAndReadsAsNone) {
    LivePatch p = patch(1, "x");
    // JSON has no NaN literal, so the number turns into null and comes back as an empty optional.
    // The patch does not survive a round trip here, and NaN never equals itself, which is why the
    // text and has_value are checked instead of the whole patch.
    p.tempo = std::nan("");
    const std::string text = write(p);
    EXPECT_NE(text.find(R"("tempo":null)"), std::string::npos) << text;
    EXPECT_FALSE(read_ok<LivePatch>(text).tempo.has_value());
}

// ------------------------------------------------------------------ reading defaults

TEST(LiveRead, EmptyObjectIsTheDefaultSet) {
    const LiveSet s = read_ok<LiveSet>("{}");
    EXPECT_TRUE(s.patches.empty());
    EXPECT_TRUE(s.setlists.empty());
    EXPECT_FALSE(s.current.has_value());
    EXPECT_FALSE(s.setlist.has_value());
    EXPECT_EQ(s.next_cc, 0);
    EXPECT_EQ(s.prev_cc, 0);
    EXPECT_EQ(s.genre, "");
    // The whole-value comparison also covers members not checked one by one above.
    EXPECT_EQ(s, LiveSet{});
    // The array form may stop early too: with no elements at all, the members take their defaults.
    EXPECT_EQ(read_ok<LiveSet>("[]"), LiveSet{});
}

TEST(LiveRead, LayerWithOnlyATrackIsFullRange) {
    const Layer l = read_ok<Layer>(R"({"track": 8})");
    EXPECT_EQ(l.track, 8u);
    EXPECT_EQ(l.lo, 0);
    EXPECT_EQ(l.hi, 127);
    EXPECT_EQ(l.vlo, 1);
    EXPECT_EQ(l.vhi, 127);
    EXPECT_EQ(l.transpose, 0);
    EXPECT_TRUE(l.on);
    // Ties the reader's defaults to the struct's own, so that a layer made in code and one read
    // from a bare track cannot drift apart.
    Layer fresh;
    fresh.track = 8;
    EXPECT_EQ(l, fresh);
}

TEST(LiveRead, PatchWithoutOptionalKeys) {
    // The keys stand in a different order from the one they are written in; reading goes by name.
    const LivePatch p = read_ok<LivePatch>(R"({"color":[1,2,3],"name":"Pad","id":5})");
    EXPECT_EQ(p.id, 5u);
    EXPECT_EQ(p.name, "Pad");
    EXPECT_EQ(p.color, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_TRUE(p.layers.empty());
    EXPECT_FALSE(p.tempo.has_value());
    EXPECT_FALSE(p.program.has_value());
    EXPECT_EQ(p.note, "");
    EXPECT_FALSE(p.dice.has_value());
}

TEST(LiveRead, TempoAsIntegerFractionOrNull) {
    // Left open on purpose: each case appends a value and the closing brace.
    const char* base = R"({"id":1,"name":"a","color":[0,0,0],"tempo":)";
    EXPECT_EQ(read_ok<LivePatch>(std::string(base) + "92}").tempo, 92.0);
    EXPECT_EQ(read_ok<LivePatch>(std::string(base) + "92.0}").tempo, 92.0);
    EXPECT_FALSE(read_ok<LivePatch>(std::string(base) + "null}").tempo.has_value());
}

TEST(LiveRead, TransposeKeepsItsSign) {
    const Layer l = read_ok<Layer>(R"({"track":1,"transpose":-12})");
    EXPECT_EQ(l.transpose, -12);
    EXPECT_NE(write(l).find(R"("transpose":-12)"), std::string::npos);
    // -128 and 127 are the ends of the signed 8-bit range; one step further, -129 and 128, is an
    // error in the table of failing sets.
    EXPECT_EQ(read_ok<Layer>(R"({"track":1,"transpose":-128})").transpose, -128);
    EXPECT_EQ(read_ok<Layer>(R"({"track":1,"transpose":127})").transpose, 127);
}

TEST(LiveRead, ArrayFormsNeedTheirRequiredMembers) {
    // Elements fill the members in the order the keys are written. Id, name and color must be
    // there, and the remaining five fall back to defaults.
    EXPECT_EQ(read_ok<LivePatch>(R"([7, "Keys", [9, 8, 7]])"),
              (LivePatch{7, "Keys", {9, 8, 7}, {}, std::nullopt, std::nullopt, "", std::nullopt}));
    // A missing low velocity becomes 1, not 0, in the array form as well.
    EXPECT_EQ(read_ok<Layer>("[3]").vlo, 1);
    EXPECT_EQ(read_ok<Layer>("[3, 10, 20, 30, 40, -1, false]"), (Layer{3, 10, 20, 30, 40, -1, false}));
    EXPECT_EQ(read_ok<Setlist>(R"([2, "Set"])"), (Setlist{2, "Set", {}}));
    // The third position is current, after patches and setlists.
    EXPECT_EQ(read_ok<LiveSet>("[[], [], 4]").current, 4u);

    // A short array is reported with the length found and the struct's full member count, not the
    // number required: two elements give "length 2" against 8, although three would do. One
    // element too many is reported as trailing characters instead.
    const struct {
        // A function pointer lets one table hold readers for different types.
        std::string (*read)(const std::string&);
        const char* text;
        const char* error;
    } cases[] = {
        {read_err<LivePatch>, R"([7, "Keys"])", "invalid length 2, expected struct LivePatch with 8 elements"},
        {read_err<Layer>, "[]", "invalid length 0, expected struct Layer with 7 elements"},
        {read_err<Setlist>, "[2]", "invalid length 1, expected struct Setlist with 3 elements"},
        {read_err<Setlist>, R"([2, "a", [], 4])", "trailing characters"},
        {read_err<LiveSet>, R"([[], [], null, null, 0, 0, "", 1])", "trailing characters"},
    };
    for (const auto& c : cases) {
        const std::string err = c.read(c.text);
        EXPECT_TRUE(starts_with(err, c.error)) << c.text << " gave: " << err;
    }
}

TEST(LiveRead, ErrorsFailTheWholeSet) {
    // Every text is read as a whole LiveSet, so a fault deep inside a layer has to surface from
    // the outermost read. An integer outside the range is an invalid value (256 for u8), while a
    // fraction is an invalid type, even 128.0. A repeated key fails even when both values are
    // equal.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"patches":[{"id":1,"name":"a"}]})", "missing field `color`"},
        {R"({"patches":[{"name":"a","color":[0,0,0]}]})", "missing field `id`"},
        {R"({"patches":[{"id":1,"color":[0,0,0]}]})", "missing field `name`"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0]}]})", "invalid length 2, expected an array of length 3"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0,0,0]}]})", "invalid length 4, expected an array of length 3"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0,256]}]})", "invalid value: integer `256`, expected u8"},
        {R"({"patches":[{"id":"1","name":"a","color":[0,0,0]}]})", "invalid type: string \"1\", expected u64"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0,0],"program":1.5}]})",
         "invalid type: floating point `1.5`, expected u8"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0,0],"layers":[{"lo":3}]}]})", "missing field `track`"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0,0],"layers":[{"track":1,"lo":300}]}]})",
         "invalid value: integer `300`, expected u8"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0,0],"layers":[{"track":1,"transpose":128}]}]})",
         "invalid value: integer `128`, expected i8"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0,0],"layers":[{"track":1,"transpose":-129}]}]})",
         "invalid value: integer `-129`, expected i8"},
        {R"({"patches":[{"id":1,"name":"a","color":[0,0,0],"layers":[{"track":1,"transpose":-1.5}]}]})",
         "invalid type: floating point `-1.5`, expected i8"},
        {R"({"setlists":[{"name":"s"}]})", "missing field `id`"},
        {R"({"setlists":[{"id":2}]})", "missing field `name`"},
        {R"({"setlists":[{"id":2,"name":"s","patches":[-1]}]})", "invalid value: integer `-1`, expected u64"},
        {R"({"current":-3})", "invalid value: integer `-3`, expected u64"},
        {R"({"next_cc":128.0})", "invalid type: floating point `128.0`, expected u8"},
        {R"({"genre":null})", "invalid type: null, expected a string"},
        {R"({"genre":"a","genre":"a"})", "duplicate field `genre`"},
        {R"("live")", "invalid type: string \"live\", expected struct LiveSet"},
    };
    for (const auto& c : cases) {
        const std::string err = read_err<LiveSet>(c.text);
        // Only the start is compared, because the position follows the message.
        EXPECT_TRUE(starts_with(err, c.error)) << c.text << " gave: " << err;
        // The inputs have no line breaks, so the line is 1; the column is left open.
        EXPECT_NE(err.find(" at line 1 column "), std::string::npos) << err;
    }
}

TEST(LiveRead, UnknownKeysAreIgnored) {
    // Tries an unknown key both at the top level and inside a patch, where its value is an object
    // that has to be skipped whole.
    const LiveSet s = read_ok<LiveSet>(R"({"version":3,"patches":[{"id":1,"name":"a","color":[0,0,0],"x":{}}]})");
    ASSERT_EQ(s.patches.size(), 1u);
    EXPECT_EQ(s.patches[0].id, 1u);
}

// ------------------------------------------------------------------ round trips

TEST(LiveRoundTrip, BothLayoutsGiveTheSameSet) {
    LiveSet s = sample_set();
    // A third has no finite decimal form, so equality after reading holds only if enough digits
    // are written to restore the same double.
    s.patches[0].tempo = 1.0 / 3.0;
    for (bool indented : {false, true}) {
        const std::string text = write(s, indented);
        const LiveSet back = read_ok<LiveSet>(text);
        EXPECT_EQ(back, s) << text;
        // Both sides use the compact layout, so indentation in the text that was read must leave
        // no trace.
        EXPECT_EQ(write(back), write(s));
    }
}

// ------------------------------------------------------------------ play order

TEST(LiveOrder, SetlistEntriesThatNameExistingPatches) {
    LiveSet s;
    s.patches = {patch(1, "A"), patch(2, "B")};
    s.setlists = {Setlist{9, "Show", {1, 2, 1}}};
    s.setlist = 9;
    EXPECT_EQ(s.order(), (std::vector<std::uint64_t>{1, 2, 1}));

    // The set list still names patch 2, which is now gone: its entry is skipped and both entries
    // for patch 1 stay, so 1, 2, 1 becomes 1, 1.
    s.patches = {patch(1, "A")};
    EXPECT_EQ(s.order(), (std::vector<std::uint64_t>{1, 1}));

    s.patches.clear();
    EXPECT_TRUE(s.order().empty());
}

TEST(LiveOrder, LibraryOrderWithoutAnExistingSetlist) {
    LiveSet s;
    // The ids are out of order so that a sorted result would show: library order is the order of
    // this list.
    s.patches = {patch(3, "C"), patch(1, "A"), patch(2, "B")};
    // A set list that exists but is not chosen has no effect.
    s.setlists = {Setlist{9, "Show", {2}}};
    EXPECT_EQ(s.order(), (std::vector<std::uint64_t>{3, 1, 2}));
    s.setlist = 8;  // names no setlist
    EXPECT_EQ(s.order(), (std::vector<std::uint64_t>{3, 1, 2}));
    // Now the id matches, and the order shrinks from three patches to the single one listed.
    s.setlist = 9;
    EXPECT_EQ(s.order(), (std::vector<std::uint64_t>{2}));
    EXPECT_TRUE(LiveSet{}.order().empty());
}

}  // namespace
