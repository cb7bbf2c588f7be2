/*
 * Pins the JSON form of automation lanes, points, patterns, targets and recording modes, for
 * writing and for reading. Most tests write a value with compact or pretty and compare the text,
 * or pass text through read_ok or read_err and compare the value or the start of the error
 * message. Targets, shapes and modes are checked by position as well as by name, so reordering or
 * renaming one of them fails here. The tests don't depend on each other's results; they share only
 * a sample lane built anew for each call and a constant table of targets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "automation/automation.hpp"
#include "automation/autorec.hpp"
#include "json/codec.hpp"

#include "automation/autorec_json.hpp"

#include "json_helpers.hpp"

namespace {

using jt::compact;
using jt::pretty;
using jt::read_ok;
using jt::read_err;
using jt::starts_with;

using namespace automation;

// The members written to JSON are moved off their defaults here, so one that is dropped or swapped
// shows up in the text or in a comparison. The run-time member held is left unset, and tests that
// need it set it themselves.
Lane sample_lane() {
    Lane l;
    l.id = 41;
    l.target = Fx{{12, 3}};
    l.on = false;
    // The times are out of order on purpose, with -96 after 48000: points are written and read
    // back in stored order, without sorting.
    l.points = {{0, 0.1f, 0.0f}, {48000, 0.75f, -0.5f}, {-96, 1.0f, 0.25f}};
    Pattern p;
    p.id = 42;
    p.start = 96000;
    p.len = 192000;
    p.shape = Shape::Steps;
    p.cycle = 0.125;
    p.phase = 0.3f;
    p.depth = 1.0f;
    p.center = 0.2f;
    p.curve = -1.0f;
    p.random = 0.05f;
    // Larger than a signed 32-bit integer can hold, so a reader or writer that went through int
    // would spoil it.
    p.seed = 4000000000u;
    p.width = 0.1f;
    // The second pattern is all defaults, which shows that default values are written out too.
    l.patterns = {p, Pattern{}};
    l.info = params::Info{0x8003, "Echo: Time", 0.01f, 2.0f, true, false};
    return l;
}

// ------------------------------------------------------------------ writing

TEST(AutomationWrite, LaneCompactTextHasAllMembersInOrder) {
    // Floats are written with the few digits that identify them at float width, so 0.1f gives 0.1
    // and not the longer decimal of its double value. Whole floats keep a ".0", while integers
    // such as the info id 0x8003 are plain decimals, 32771.
    EXPECT_EQ(compact(sample_lane()),
              R"({"id":41,"target":{"Fx":[12,3]},"on":false,)"
              R"("points":[{"t":0,"v":0.1,"curve":0.0},{"t":48000,"v":0.75,"curve":-0.5},{"t":-96,"v":1.0,"curve":0.25}],)"
              R"("patterns":[{"id":42,"start":96000,"len":192000,"shape":"Steps","cycle":0.125,"phase":0.3,)"
              R"("depth":1.0,"center":0.2,"curve":-1.0,"random":0.05,"seed":4000000000,"width":0.1},)"
              R"({"id":0,"start":0,"len":0,"shape":"Sine","cycle":1.0,"phase":0.0,"depth":0.6,"center":0.5,)"
              R"("curve":0.0,"random":0.0,"seed":1,"width":0.5}],)"
              R"("info":{"id":32771,"name":"Echo: Time","lo":0.01,"hi":2.0,"log":true,"switch":false}})");
}

// The writer leaves no key out: empty lists become [] and missing info becomes null. The held
// value is the exception, and it must not appear in the text at all.
TEST(AutomationWrite, EmptyListsAndAbsentInfoAreStillWritten) {
    Lane l;
    l.id = 7;
    l.held = 0.9f;  // run-time only
    EXPECT_EQ(compact(l), R"({"id":7,"target":"Volume","on":true,"points":[],"patterns":[],"info":null})");
}

// Nested objects and lists indent by two more spaces for each level, but an empty list stays on
// its key's line.
TEST(AutomationWrite, PrettyLayoutPutsEachMemberOnItsOwnLine) {
    Lane l;
    l.id = 2;
    l.target = Send{1};
    l.points = {{10, 0.5f, 0.0f}};
    EXPECT_EQ(pretty(l),
              "{\n"
              "  \"id\": 2,\n"
              "  \"target\": {\n"
              "    \"Send\": 1\n"
              "  },\n"
              "  \"on\": true,\n"
              "  \"points\": [\n"
              "    {\n"
              "      \"t\": 10,\n"
              "      \"v\": 0.5,\n"
              "      \"curve\": 0.0\n"
              "    }\n"
              "  ],\n"
              "  \"patterns\": [],\n"
              "  \"info\": null\n"
              "}");
}

// ------------------------------------------------------------------ targets

struct TargetCase {
    Target target;
    // Written without spaces, because the write test searches for it inside compact output. The
    // same text is also put into a lane for reading.
    const char* text;
};

// The rows must follow the order of the alternatives in Target, since the test below compares each
// row's position with the variant index. The Inst and Fx rows use large ids, among them the
// highest unsigned 64-bit insert id, to catch a narrowing on the way through the text.
const std::vector<TargetCase>& target_cases() {
    static const std::vector<TargetCase> cases{
        {Volume{}, R"("Volume")"},
        {Pan{}, R"("Pan")"},
        {Width{}, R"("Width")"},
        {Send{3}, R"({"Send":3})"},
        {CompThreshold{}, R"("CompThreshold")"},
        {SynthCutoff{}, R"("SynthCutoff")"},
        {SynthReso{}, R"("SynthReso")"},
        {SynthDrive{}, R"("SynthDrive")"},
        {SynthEnv{}, R"("SynthEnv")"},
        {SynthFm{}, R"("SynthFm")"},
        {SynthFx{}, R"("SynthFx")"},
        {SynthReverb{}, R"("SynthReverb")"},
        {SynthVolume{}, R"("SynthVolume")"},
        {Inst{0x40000007u}, R"({"Inst":1073741831})"},
        {Fx{{18446744073709551615ull, 0x8700u}}, R"({"Fx":[18446744073709551615,34560]})"},
    };
    return cases;
}

// The smallest lane that reads without error, apart from the target. The target text goes in
// unchanged, so tests can pass malformed ones too.
std::string lane_with_target(const std::string& target) {
    return R"({"id":1,"target":)" + target + R"(,"points":[]})";
}

TEST(AutomationTarget, EveryVariantWritesAndReadsBackInDeclarationOrder) {
    const auto& cases = target_cases();
    // A new alternative in Target fails here until it gets a row in the table.
    ASSERT_EQ(cases.size(), std::variant_size_v<Target>);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TargetCase& c = cases[i];
        EXPECT_EQ(c.target.index(), i) << c.text;
        Lane l;
        l.id = 1;
        l.target = c.target;
        const std::string text = compact(l);
        // The key before and the comma after make this match the whole target value, not a part of
        // a longer one.
        EXPECT_NE(text.find(std::string("\"target\":") + c.text + ","), std::string::npos) << text;
        const Lane back = read_ok<Lane>(lane_with_target(c.text));
        EXPECT_EQ(back.target, c.target) << c.text;
    }
}

// Both numbers of the pair are integers, so swapping them would still parse. The two accessors
// tell which is which.
TEST(AutomationTarget, FxReadsInsertIdThenParameterId) {
    const Lane l = read_ok<Lane>(lane_with_target(R"({"Fx": [12, 3]})"));
    ASSERT_TRUE(std::holds_alternative<Fx>(l.target));
    EXPECT_EQ(std::get<Fx>(l.target).insert(), 12u);
    EXPECT_EQ(std::get<Fx>(l.target).param(), 3u);
    EXPECT_NE(compact(l).find(R"("target":{"Fx":[12,3]})"), std::string::npos);
}

// A target without a payload may be written as a bare string or as an object whose value is null;
// the writer itself uses the string.
TEST(AutomationTarget, UnitVariantAlsoReadsFromObjectWithNull) {
    EXPECT_EQ(read_ok<Lane>(lane_with_target(R"({"Pan": null})")).target, Target(Pan{}));
}

// The cases cover a payload that is missing, of the wrong type or out of range (256 does not fit
// in u8), a pair with one or three numbers, two targets in one object, and names that differ only
// in case.
TEST(AutomationTarget, BadTargetsAreRefusedWithTheReaderMessage) {
    const struct {
        const char* target;
        const char* error;
    } cases[] = {
        {R"("Send")", "invalid type: unit variant, expected newtype variant"},
        {R"("Inst")", "invalid type: unit variant, expected newtype variant"},
        {R"("Fx")", "invalid type: unit variant, expected newtype variant"},
        {R"("Gain")",
         "unknown variant `Gain`, expected one of `Volume`, `Pan`, `Width`, `Send`, `CompThreshold`, "
         "`SynthCutoff`, `SynthReso`, `SynthDrive`, `SynthEnv`, `SynthFm`, `SynthFx`, `SynthReverb`, "
         "`SynthVolume`, `Inst`, `Fx`"},
        {R"("volume")", "unknown variant `volume`"},
        {R"({"Send": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"Send": -1})", "invalid value: integer `-1`, expected u8"},
        {R"({"Inst": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"Fx": [12]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"Fx": [12, 3, 4]})", "trailing characters"},
        {R"({"Fx": 12})", "invalid type: integer `12`, expected a sequence"},
        {R"({"Send": 1, "Pan": null})", "expected value"},
        {R"({})", "expected value"},
        {R"(5)", "invalid type: integer `5`, expected enum Target"},
    };
    for (const auto& c : cases) {
        const std::string err = read_err<Lane>(lane_with_target(c.target));
        EXPECT_TRUE(starts_with(err, c.error)) << c.target << " gave: " << err;
        EXPECT_NE(err.find(" at line 1 column "), std::string::npos) << err;
    }
}

// The kind counts as well as the number: Inst 2 and Send 2 hold the same value but are different
// targets. A default Target is Volume, the first alternative.
TEST(AutomationTarget, EqualityComparesKindAndPayload) {
    EXPECT_EQ(Target(Send{2}), Target(Send{2}));
    EXPECT_NE(Target(Send{2}), Target(Send{3}));
    EXPECT_NE(Target(Inst{2}), Target(Send{2}));
    EXPECT_EQ(Target(Fx{{5, 9}}), Target(Fx{{5, 9}}));
    EXPECT_NE(Target(Fx{{5, 9}}), Target(Fx{{6, 9}}));
    EXPECT_NE(Target(Fx{{5, 9}}), Target(Fx{{5, 8}}));
    EXPECT_NE(Target(SynthFm{}), Target(SynthFx{}));
    EXPECT_EQ(Target(), Target(Volume{}));
}

// Runs the predicate over the whole table, so a target wrongly counted as a synth control fails as
// surely as a missing one. The result follows the table's order.
TEST(AutomationTarget, SynthTargetsAreTheEightPatchControls) {
    std::vector<std::string> synth;
    for (const TargetCase& c : target_cases())
        if (is_synth_target(c.target)) synth.push_back(target_name(c.target));
    EXPECT_EQ(synth, (std::vector<std::string>{"SynthCutoff", "SynthReso", "SynthDrive", "SynthEnv", "SynthFm",
                                                "SynthFx", "SynthReverb", "SynthVolume"}));
}

// ------------------------------------------------------------------ reading defaults

TEST(AutomationRead, LaneWithoutOnPatternsAndInfoIsAnActiveBareLane) {
    // Keys may come in any order, as here with the id last. A point without a curve gets 0.
    Lane l = read_ok<Lane>(R"({"points": [{"t": 5, "v": 0.25}], "target": "Width", "id": 9})");
    EXPECT_EQ(l.id, 9u);
    EXPECT_EQ(l.target, Target(Width{}));
    EXPECT_TRUE(l.on);
    ASSERT_EQ(l.points.size(), 1u);
    EXPECT_EQ(l.points[0], (Point{5, 0.25f, 0.0f}));
    EXPECT_TRUE(l.patterns.empty());
    EXPECT_FALSE(l.info.has_value());
    EXPECT_FALSE(l.held.has_value());
}

// Unlike a lane or a point, a pattern has no required key. The defaults are spelled out because
// comparing with Pattern{} alone would still pass if a default changed in the struct, and stored
// patterns lacking that key would then read differently.
TEST(AutomationRead, EmptyPatternTakesEveryDefault) {
    const Pattern p = read_ok<Pattern>("{}");
    EXPECT_EQ(p.id, 0u);
    EXPECT_EQ(p.start, 0);
    EXPECT_EQ(p.len, 0);
    EXPECT_EQ(p.shape, Shape::Sine);
    EXPECT_EQ(p.cycle, 1.0);
    EXPECT_EQ(p.phase, 0.0f);
    EXPECT_EQ(p.depth, 0.6f);
    EXPECT_EQ(p.center, 0.5f);
    EXPECT_EQ(p.curve, 0.0f);
    EXPECT_EQ(p.random, 0.0f);
    EXPECT_EQ(p.seed, 1u);
    EXPECT_EQ(p.width, 0.5f);
    EXPECT_EQ(p, Pattern{});
}

TEST(AutomationRead, PatternKeysReadIndependently) {
    // The cycle is a floating-point member, yet a whole number without a decimal point is accepted
    // for it.
    const Pattern p = read_ok<Pattern>(R"({"seed": 77, "shape": "SawDown", "cycle": 4})");
    Pattern want;
    want.seed = 77;
    want.shape = Shape::SawDown;
    want.cycle = 4.0;
    EXPECT_EQ(p, want);
}

TEST(AutomationRead, ShapeNamesInDeclarationOrder) {
    const char* names[] = {"Sine", "Triangle", "SawUp", "SawDown", "Square", "Random", "Steps"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Pattern p;
        // Casting the index ties the order of the enum to the list of names, so inserting a shape
        // in the middle fails here.
        p.shape = static_cast<Shape>(i);
        const std::string text = compact(p);
        EXPECT_NE(text.find(std::string("\"shape\":\"") + names[i] + "\""), std::string::npos) << text;
        EXPECT_EQ(read_ok<Pattern>(text).shape, p.shape);
    }
    EXPECT_TRUE(starts_with(read_err<Pattern>(R"({"shape": "Saw"})"),
                            "unknown variant `Saw`, expected one of `Sine`, `Triangle`, `SawUp`, `SawDown`, "
                            "`Square`, `Random`, `Steps`"));
}

// Null and a missing key mean the same when reading, though the writer uses only null.
TEST(AutomationRead, InfoNullOrAbsentIsNone) {
    EXPECT_FALSE(read_ok<Lane>(R"({"id":1,"target":"Pan","points":[],"info":null})").info.has_value());
    const Lane l = read_ok<Lane>(
        R"({"id":1,"target":{"Inst":4},"points":[],"info":{"id":4,"name":"Cutoff","lo":20,"hi":20000,"log":true,"switch":false}})");
    ASSERT_TRUE(l.info.has_value());
    EXPECT_EQ(*l.info, (params::Info{4, "Cutoff", 20.0f, 20000.0f, true, false}));
}

// An unknown key is skipped with its whole value, however deeply nested. The key held is treated
// like any other unknown one, so a file can't set it.
TEST(AutomationRead, UnknownKeysAreSkipped) {
    const Lane l = read_ok<Lane>(R"({"id":1,"extra":{"deep":[1,{"x":null}]},"target":"Pan","points":[],"held":0.5})");
    EXPECT_EQ(l.target, Target(Pan{}));
    EXPECT_FALSE(l.held.has_value());
}

TEST(AutomationRead, HeldNeverSurvivesReading) {
    Lane l = sample_lane();
    l.held = 0.4f;
    Lane back;
    // Set beforehand, so the test fails if reading merely leaves the old value in place. It has to
    // be cleared.
    back.held = 0.2f;
    EXPECT_EQ(json::read_document(compact(l), back), "");
    EXPECT_FALSE(back.held.has_value());
    EXPECT_EQ(back, l);  // equality looks at stored members only
}

// A lane needs id, target and points; when several are missing, the first in member order is
// named, as for the text holding only "on". A repeated key is refused even with the same value.
// Null is not taken as an empty list of points, although it is accepted for info.
TEST(AutomationRead, MissingRequiredKeysAndOtherErrors) {
    const struct {
        const char* text;
        const char* error;
    } lanes[] = {
        {R"({"target":"Pan","points":[]})", "missing field `id`"},
        {R"({"id":1,"points":[]})", "missing field `target`"},
        {R"({"id":1,"target":"Pan"})", "missing field `points`"},
        {R"({"on":true})", "missing field `id`"},
        {R"({"id":1,"target":"Pan","points":[],"id":1})", "duplicate field `id`"},
        {R"({"id":1,"target":"Pan","points":[{"v":0.5}]})", "missing field `t`"},
        {R"({"id":1,"target":"Pan","points":[{"t":3}]})", "missing field `v`"},
        {R"({"id":1,"target":"Pan","points":[{"t":1.5,"v":0}]})", "invalid type: floating point `1.5`, expected i64"},
        {R"({"id":-1,"target":"Pan","points":[]})", "invalid value: integer `-1`, expected u64"},
        {R"({"id":1,"target":"Pan","points":[],"on":1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"id":1,"target":"Pan","points":null})", "invalid type: null, expected a sequence"},
        {R"({"id":1,"target":"Pan","points":[],"patterns":[{"seed":-4}]})", "invalid value: integer `-4`, expected u32"},
        {R"({"id":1,"target":"Pan","points":[],"info":{"id":1,"name":"x","lo":0,"hi":1,"log":false}})",
         "missing field `switch`"},
        {R"("Lane")", "invalid type: string \"Lane\", expected struct Lane"},
        {R"([1,"Pan"])", "invalid length 2, expected struct Lane with 6 elements"},
        {R"([1,"Pan",true,[],[],null,7])", "trailing characters"},
        {R"([[1]])", "invalid type: sequence, expected u64"},
    };
    for (const auto& c : lanes) {
        const std::string err = read_err<Lane>(c.text);
        EXPECT_TRUE(starts_with(err, c.error)) << c.text << " gave: " << err;
    }
}

// An array gives the members by position, in the order they are written: id, target, on, points,
// patterns, info. Members with defaults may be left off at the end, so the two-number point gets
// curve 0 and the lane gets no patterns and no info.
TEST(AutomationRead, ArrayFormReadsMembersInOrderAndFillsTrailingDefaults) {
    const Lane l = read_ok<Lane>(R"([5, {"Send": 0}, false, [[10, 0.5], [20, 1, 0.5]]])");
    EXPECT_EQ(l.id, 5u);
    EXPECT_EQ(l.target, Target(Send{0}));
    EXPECT_FALSE(l.on);
    EXPECT_EQ(l.points, (std::vector<Point>{{10, 0.5f, 0.0f}, {20, 1.0f, 0.5f}}));
    EXPECT_TRUE(l.patterns.empty());
    EXPECT_FALSE(l.info.has_value());

    const Pattern p = read_ok<Pattern>(R"([3, 100, 200, "Square"])");
    EXPECT_EQ(p.id, 3u);
    EXPECT_EQ(p.len, 200);
    EXPECT_EQ(p.shape, Shape::Square);
    EXPECT_EQ(p.depth, 0.6f);
    EXPECT_EQ(p.seed, 1u);
    // The value of a point has no default, so one number is too few. A pattern has twelve members,
    // so the thirteenth entry in the next text is refused.
    EXPECT_TRUE(starts_with(read_err<Point>("[1]"), "invalid length 1, expected struct Point with 3 elements"));
    EXPECT_TRUE(starts_with(read_err<Pattern>("[0,0,0,\"Sine\",1,0,0.6,0.5,0,0,1,0.5,9]"), "trailing characters"));
}

// ------------------------------------------------------------------ round trips

TEST(AutomationRoundTrip, BothLayoutsKeepEveryValueBitForBit) {
    // These values have no short exact decimal, so a writer that rounded to a fixed number of
    // digits would lose bits. The cycle is a double and needs more digits than the floats around
    // it.
    Lane l = sample_lane();
    l.points.push_back({1, 0.1f + 0.2f, 1e-7f});
    l.patterns[0].cycle = 1.0 / 3.0;
    l.patterns[0].phase = 0.33333334f;
    for (bool indented : {false, true}) {
        std::string text;
        ASSERT_TRUE(json::write_document(text, l, indented));
        const Lane back = read_ok<Lane>(text);
        EXPECT_EQ(back, l) << text;
        // The equality above treats 0.0 and -0.0 as the same; comparing the bytes does not.
        for (std::size_t i = 0; i < l.points.size(); ++i)
            EXPECT_EQ(std::memcmp(&back.points[i].v, &l.points[i].v, sizeof(float)), 0);
        // Writing the value that was read must give the same text again, so loading and saving
        // does not alter a file.
        EXPECT_EQ(compact(back), compact(l));
    }
}

TEST(AutomationRoundTrip, NegativeZeroAndTinyFloatsStayAtTheirWidth) {
    // The curve must come out as 1.5e-7. Widened to double before printing, it would show a long
    // tail of digits.
    Point p{-5, -0.0f, 1.5e-7f};
    const std::string text = compact(p);
    EXPECT_EQ(text, R"({"t":-5,"v":-0.0,"curve":1.5e-7})");
    const Point back = read_ok<Point>(text);
    // Since -0.0 == 0.0, comparing values would not notice a lost sign.
    EXPECT_TRUE(std::signbit(back.v));
    EXPECT_EQ(back.curve, p.curve);
}

// ------------------------------------------------------------------ mode

TEST(AutomationMode, FiveNamesInOrderReadAsStringOrObject) {
    // The names are checked against mode_names as well as the JSON text, so the two can't drift
    // apart. Casting the index pins the numeric order of the modes. Like the targets without a
    // payload, a mode also reads from an object with a null value.
    const char* names[] = {"Off", "Read", "Touch", "Latch", "Write"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const auto m = static_cast<autorec::Mode>(i);
        EXPECT_STREQ(autorec::mode_names[i], names[i]);
        EXPECT_EQ(compact(m), std::string("\"") + names[i] + "\"");
        EXPECT_EQ(read_ok<autorec::Mode>(std::string("\"") + names[i] + "\""), m);
        EXPECT_EQ(read_ok<autorec::Mode>(std::string("{\"") + names[i] + "\": null}"), m);
    }
    EXPECT_TRUE(starts_with(read_err<autorec::Mode>(R"("Auto")"),
                            "unknown variant `Auto`, expected one of `Off`, `Read`, `Touch`, `Latch`, `Write`"));
}

}  // namespace
