// The Ferrovox patch tools: morphing between two patches and mutating one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "instruments/ferrovox/patches.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

namespace {

using synth::SynthParams;
using K = synthfx::PedalKind;
using D = modmatrix::Dst;

// An unknown key throws instead of returning a default patch. A misspelt name then fails the test
// that asked for it, rather than letting it compare two unrelated records.
SynthParams library(std::string_view key) {
    const auto p = fvx_patches::find(key);
    if (!p) throw std::runtime_error("no patch " + std::string(key));
    return fvx_patches::loaded(*p);
}

// ------------------------------------------------------------- morph

TEST(FvxMorph, EndsGiveTheTwoPatches) {
    // The pairs differ widely, so a field that morph fails to carry over at an end has a good
    // chance of showing up in the whole-record comparison.
    const std::pair<const char*, const char*> pairs[] = {
        {"Showcase/Acid Pattern", "Classics/Frozen Lake"},
        {"Bass/Reese", "Pad/Glass Pad"},
        {"Showcase/Belliverse", "Showcase/Pressure Strings"},
        {"Poly/Dub Chord", "FX & Texture/Laser Zap"},
    };
    for (const auto& [ka, kb] : pairs) {
        SynthParams a = library(ka), b = library(kb);
        // The two side-chain settings are made to differ, and b's pad is emptied, so the checks
        // can tell whose setting the result carries.
        a.sc.source = 3;
        a.sc.pad = 1;
        b.sc.source = 9;
        b.sc.pad.reset();
        // The side-chain source and pad stay with a even when the morph ends fully on b. The
        // expected record for that end is therefore b with a's two values put in.
        SynthParams b_keyed_by_a = b;
        b_keyed_by_a.sc.source = a.sc.source;
        b_keyed_by_a.sc.pad = a.sc.pad;

        // Positions outside 0 to 1 must act as the nearest end. Extrapolating to -1e30 would push
        // the blended numbers far out of range, so exact equality proves the position is clamped.
        for (float at : {0.0f, -0.3f, -1e30f}) EXPECT_TRUE(fvx_patches::morph(a, b, at) == a) << ka << " at " << at;
        for (float at : {1.0f, 1.7f, 1e30f})
            EXPECT_TRUE(fvx_patches::morph(a, b, at) == b_keyed_by_a) << kb << " at " << at;
        // The patch name is text and cannot blend, so it switches with the nearer side: still a's
        // at 0.49, and b's at the far end.
        EXPECT_EQ(fvx_patches::morph(a, b, 1.0f).patch, kb);
        EXPECT_EQ(fvx_patches::morph(a, b, 0.49f).patch, ka);
    }
}

// With equal ends the difference is zero, so a + 0 x t must return the same bits at every
// position. Exact equality catches any rounding added on the way.
TEST(FvxMorph, PatchWithItselfStaysPut) {
    for (const char* key : {"Showcase/Wavetable Choir", "Classics/Murda Keys", "Keys/Plushen EP"}) {
        const SynthParams p = library(key);
        for (float at : {0.0f, 0.3f, 0.5f, 0.77f, 1.0f}) EXPECT_TRUE(fvx_patches::morph(p, p, at) == p) << key << at;
    }
}

// Real fields blend in proportion, while switches and enums jump to b at exactly 0.5. Cutoff goes
// from the default 3000 towards 200: 3000 - 2800 x 0.5 = 1600, and 3000 - 2800 x 0.25 = 2300.
// Unison is a whole number: 1.5 rounds to 2 at the middle, while 1.4999 rounds to 1 just below it.
TEST(FvxMorph, HalfwayAndQuarter) {
    SynthParams a{}, b{};
    b.sync = true;
    b.mode = synth::FilterMode::Hp;
    b.osc1.wave = synth::Wave::Table;
    b.unison = 2;
    b.cutoff = 200.0f;
    b.reso = 0.6f;
    b.mpe = true;

    const SynthParams half = fvx_patches::morph(a, b, 0.5f);
    EXPECT_TRUE(half.sync);
    EXPECT_EQ(half.mode, synth::FilterMode::Hp);
    EXPECT_EQ(half.osc1.wave, synth::Wave::Table);
    EXPECT_TRUE(half.mpe);
    EXPECT_EQ(half.unison, 2);
    EXPECT_EQ(half.cutoff, 1600.0f);
    EXPECT_FLOAT_EQ(half.reso, 0.4f);

    const SynthParams below = fvx_patches::morph(a, b, 0.4999f);
    EXPECT_FALSE(below.sync);
    EXPECT_EQ(below.mode, synth::FilterMode::Lp24);
    EXPECT_EQ(below.unison, 1);

    EXPECT_EQ(fvx_patches::morph(a, b, 0.25f).cutoff, 2300.0f);
}

// A blended real is the double A + (B - A) x t narrowed to 32 bits, ties to
// even: values at t = 0.25 and 0.5 often fall exactly between two floats.
TEST(FvxMorph, BlendedRealsAreNarrowedOnce) {
    struct Case {
        float a, b, t;
    };
    const Case cases[] = {
        {0.8f, 0.7f, 0.25f}, {0.4f, 0.3f, 0.5f},  {0.6f, 0.45f, 0.5f}, {0.7f, 0.15f, 0.25f},
        {1.2f, 0.9f, 0.5f},  {-7.0f, -6.9f, 0.5f}, {0.3f, 0.25f, 0.73f}, {3000.0f, 200.0f, 0.25f},
    };
    for (const Case& c : cases) {
        // The differences and the product are taken in double, with t widened from its float
        // value, so the cast on the next line is the only rounding to 32 bits. Doing the sum in
        // float could land one step away.
        const double v = static_cast<double>(c.a) + (static_cast<double>(c.b) - static_cast<double>(c.a)) * c.t;
        const float want = static_cast<float>(v);
        SynthParams a{}, b{};
        // The same pair of values goes into fields at different depths of the record: an
        // oscillator, an envelope, a pedal and the top level.
        a.osc1.level = a.fenv.s = a.pedals[2].a = a.volume_db = c.a;
        b.osc1.level = b.fenv.s = b.pedals[2].a = b.volume_db = c.b;
        // Each side has one link, so the amounts blend by position although the destinations
        // differ.
        a.macros[0].links = {{D::Cutoff, c.a}};
        b.macros[0].links = {{D::Reso, c.b}};
        const SynthParams m = fvx_patches::morph(a, b, c.t);
        // EXPECT_EQ is needed here because EXPECT_FLOAT_EQ accepts values a few steps apart and
        // would hide a second rounding.
        for (float got : {m.osc1.level, m.fenv.s, m.pedals[2].a, m.volume_db, m.macros[0].links.at(0).amount})
            EXPECT_EQ(got, want) << c.a << " to " << c.b << " at " << c.t;
    }
}

TEST(FvxMorph, PedalsMixByPositionWhateverTheirKinds) {
    SynthParams a{}, b{};
    for (std::size_t i = 0; i < 6; ++i) {
        b.pedals[i].kind = K::Stutter;
        b.pedals[i].on = true;
        b.pedals[i].a = 1.0f;
        b.pedals[i].mix = 0.0f;
    }
    // At 0.25 the kind and the switch still come from a, but the amounts already move, even though
    // they belong to different kinds of pedal. With b's mix at 0, the blend leaves three quarters
    // of a's mix.
    const SynthParams low = fvx_patches::morph(a, b, 0.25f);
    const SynthParams high = fvx_patches::morph(a, b, 0.5f);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(low.pedals[i].kind, a.pedals[i].kind);
        EXPECT_FALSE(low.pedals[i].on);
        EXPECT_FLOAT_EQ(low.pedals[i].a, a.pedals[i].a + (1.0f - a.pedals[i].a) * 0.25f);
        EXPECT_FLOAT_EQ(low.pedals[i].mix, a.pedals[i].mix * 0.75f);
        EXPECT_EQ(high.pedals[i].kind, K::Stutter);
        EXPECT_TRUE(high.pedals[i].on);
        EXPECT_FLOAT_EQ(high.pedals[i].a, (a.pedals[i].a + 1.0f) * 0.5f);
    }
    // Boards of different lengths are taken whole from the nearer patch.
    b.pedals.pop_back();
    EXPECT_TRUE(fvx_patches::morph(a, b, 0.3f).pedals == a.pedals);
    EXPECT_TRUE(fvx_patches::morph(a, b, 0.6f).pedals == b.pedals);
}

TEST(FvxMorph, WholeNumbersRoundHalfAwayFromZero) {
    struct Case {
        std::int8_t a, b;
        float at;
        std::int8_t expected;
    };
    // Traced: -2 + 5 x 0.5 = 0.5 gives 1, and -2 + 1 x 0.5 = -1.5 gives -2, so halves move away
    // from zero on both sides. 5 - 8 x 0.8 = -1.4 gives -1, the nearest whole number.
    const Case cases[] = {{-2, 3, 0.5f, 1}, {-2, -1, 0.5f, -2}, {0, 12, 0.25f, 3}, {-12, 12, 0.5f, 0}, {5, -3, 0.8f, -1}};
    for (const Case& c : cases) {
        SynthParams a{}, b{};
        a.arp.arp.distance = c.a;
        b.arp.arp.distance = c.b;
        EXPECT_EQ(fvx_patches::morph(a, b, c.at).arp.arp.distance, c.expected) << int(c.a) << " " << int(c.b);
    }
    SynthParams a{}, b{};
    a.osc2.table = 1;
    b.osc2.table = 6;
    EXPECT_EQ(fvx_patches::morph(a, b, 0.5f).osc2.table, 4);  // 3.5 rounds up
    a.quality = 0;
    b.quality = 2;
    // Quality blends as a number too: 0 + 2 x 0.2 = 0.4, which rounds to 0.
    EXPECT_EQ(fvx_patches::morph(a, b, 0.2f).quality, 0);
}

TEST(FvxMorph, MacroLinks) {
    SynthParams a{}, b{};
    a.macros[0].links = {{D::Cutoff, 0.2f}, {D::Reso, 0.4f}};
    b.macros[0].links = {{D::Drive, 1.0f}, {D::Pan, 0.0f}, {D::Sub, 0.5f}};
    // Lists of two and three links cannot be paired up, so the nearer patch's list is taken whole.
    EXPECT_EQ(fvx_patches::morph(a, b, 0.4f).macros[0].links, a.macros[0].links);
    EXPECT_EQ(fvx_patches::morph(a, b, 0.5f).macros[0].links, b.macros[0].links);

    // With two links on each side they pair by position. At 0.25 the amounts are 0.2 + 0.8 x 0.25
    // = 0.4 and 0.4 - 0.4 x 0.25 = 0.3, while each destination comes from the nearer patch.
    b.macros[0].links.pop_back();
    const auto early = fvx_patches::morph(a, b, 0.25f).macros[0].links;
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0].dst, D::Cutoff);
    EXPECT_FLOAT_EQ(early[0].amount, 0.4f);
    EXPECT_FLOAT_EQ(early[1].amount, 0.3f);
    EXPECT_EQ(fvx_patches::morph(a, b, 0.5f).macros[0].links[1].dst, D::Pan);

    b.macros[2].name = "Wobble";
    EXPECT_EQ(fvx_patches::morph(a, b, 0.49f).macros[2].name, "Macro 3");
    EXPECT_EQ(fvx_patches::morph(a, b, 0.5f).macros[2].name, "Wobble");
}

// Values that do not survive the blend leave the nearer patch whole.
TEST(FvxMorph, UnreadableBlendsFallBackToTheNearerPatch) {
    SynthParams a = library("Bass/Reese"), b = library("Pad/Warm Pad");
    a.sc.source = 4;
    b.sc.source = 8;

    // A position of NaN falls on b's side, and the side-chain setting still stays with a.
    const SynthParams lost = fvx_patches::morph(a, b, NAN);
    SynthParams expected = b;
    expected.sc.source = 4;
    expected.sc.pad = a.sc.pad;
    EXPECT_TRUE(lost == expected);

    SynthParams broken = a;
    broken.cutoff = NAN;
    const SynthParams near_a = fvx_patches::morph(broken, b, 0.25f);
    // NaN never equals itself, so the record cannot be compared whole. The test checks cutoff with
    // isnan and then a second field.
    EXPECT_TRUE(std::isnan(near_a.cutoff));
    EXPECT_EQ(near_a.reso, a.reso);  // nothing blended

    // On b's side the bad cutoff gives way to b's good one, so the record is readable and the
    // other fields blend as usual. This matches TreeBlend, where values of unlike type are taken
    // from the nearer side.
    const SynthParams near_b = fvx_patches::morph(broken, b, 0.75f);
    EXPECT_EQ(near_b.cutoff, b.cutoff);
    EXPECT_FLOAT_EQ(near_b.reso, a.reso + (b.reso - a.reso) * 0.75f);
}

// Parses both texts, blends the trees and writes the result compactly, so cases can be compared as
// strings. An empty string from the reader means success. EXPECT is used because the fatal ASSERT
// macros cannot appear in a function that returns a value.
std::string mixed(const std::string& a, const std::string& b, double t) {
    json::Value va, vb;
    EXPECT_EQ(json::read_document(a, va), "");
    EXPECT_EQ(json::read_document(b, vb), "");
    std::string out;
    json::write_document(out, fvx_patches::morph_mix(va, vb, t), false);
    return out;
}

// The blend follows a's shape: a key found only in a stays and one found only in b is dropped,
// even at 0.9. Arrays of equal length blend item by item, and others come whole from the nearer
// side. Unlike morph, the position is not clamped here: 0 to 10 at 2.0 gives 20.
TEST(FvxMorph, TreeBlend) {
    struct Case {
        const char *a, *b;
        double t;
        const char* expected;
    };
    // The integer cases cover the ends of the 64-bit ranges: the largest unsigned value survives t
    // = 0 exactly, and a start above the signed range stops at 0 instead of reaching -1. Integers
    // stay integers and reals keep their decimal point. In the 1e308 case the difference overflows
    // to infinity, which is written as null.
    const Case cases[] = {
        {R"({"x":1,"y":"s"})", R"({"x":3,"z":true})", 0.5, R"({"x":2,"y":"s"})"},
        {R"({"x":1,"y":"s"})", R"({"x":3,"z":true})", 0.9, R"({"x":3,"y":"s"})"},
        {"18446744073709551615", "0", 0.0, "18446744073709551615"},
        {"-5", "5", 0.25, "-3"},
        {"-1", "0", 0.6, "0"},
        {"3", "-7", 0.5, "-2"},
        {"9223372036854775808", "-1", 1.0, "0"},
        {"0", "10", 2.0, "20"},
        {"0.5", "2", 0.5, "1.25"},
        {"1.0", "3.0", 0.5, "2.0"},
        {"1e308", "-1e308", -1.0, "null"},
        {"[1,2]", "[3]", 0.4, "[1,2]"},
        {"[1,2]", "[3]", 0.5, "[3]"},
        {"[]", "[]", 0.7, "[]"},
        {R"(["a",[2,4]])", R"(["b",[4,8]])", 0.5, R"(["b",[3,6]])"},
        {"null", "1", 0.2, "null"},
        {"true", "false", 0.5, "false"},
        {"1", "\"x\"", 0.49, "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(mixed(c.a, c.b, c.t), c.expected) << c.a << " " << c.b << " " << c.t;
}

// ------------------------------------------------------------- mutate

// The fields mutate may move, read from a record.
std::vector<float> nudged(const SynthParams& p) {
    // The order is a contract with the ranges table and the tests below, which go by index. The
    // first 28 entries do not depend on the operator, its amount is second to last, and drift is
    // last.
    return {p.cutoff,    p.reso,      p.drive,      p.env_amt,    p.osc1.fine,  p.osc1.pw,     p.osc1.pos,
            p.osc2.fine, p.osc2.pw,   p.osc2.pos,   p.osc2.level, p.fm,         p.sub,         p.noise,
            p.detune,    p.hyper,     p.fenv.a,     p.fenv.d,     p.fenv.s,     p.fenv.r,      p.aenv.a,
            p.aenv.d,    p.aenv.s,    p.aenv.r,     p.lfo1.rate,  p.lfo1.cutoff, p.lfo2.rate,  p.lfo2.cutoff,
            p.fm_op.amount, p.character.drift};
}

// Both bounds are inclusive.
struct Range {
    float lo, hi;
};
// Entry i bounds field i of nudged, so the two lists must change together. For example, index 16
// is the filter envelope's attack, from 0.001 to 4.
const Range ranges[] = {
    {40, 18000}, {0, 0.9f}, {0, 1}, {-4, 6},    {-30, 30}, {0.1f, 0.9f}, {0, 1},    {-30, 30}, {0.1f, 0.9f}, {0, 1},
    {0, 1},      {0, 1},    {0, 1}, {0, 0.6f},  {0, 0.6f}, {0, 1},       {0.001f, 4}, {0.02f, 6}, {0, 1},    {0.02f, 6},
    {0.001f, 4}, {0.02f, 6}, {0, 1}, {0.02f, 6}, {0.05f, 20}, {0, 3},     {0.05f, 20}, {0, 3},     {0, 1},    {0, 1},
};

// Every field mutate does not list stays as it was.
SynthParams without_nudged(SynthParams p) {
    // Works on a copy and gives every field that nudged lists a fixed value, so two records
    // compare equal when the remaining fields agree. A field newly moved by mutate has to be added
    // here as well.
    const SynthParams z{};
    p.cutoff = p.reso = p.drive = p.env_amt = p.fm = p.sub = p.noise = p.detune = p.hyper = 0;
    p.osc1.fine = p.osc1.pw = p.osc1.pos = p.osc2.fine = p.osc2.pw = p.osc2.pos = p.osc2.level = 0;
    p.fenv = p.aenv = z.fenv;
    p.lfo1.rate = p.lfo1.cutoff = p.lfo2.rate = p.lfo2.cutoff = 0;
    p.fm_op.amount = 0;
    p.character.drift = 0;
    return p;
}

TEST(FvxMutate, StrengthZeroOnlyClamps) {
    SynthParams p{};
    p.cutoff = 30;
    p.osc1.fine = 45;
    p.env_amt = 8;
    // Negative and NaN strengths count as zero, so no field moves. The three values set outside
    // their ranges are still pulled to the nearest bound: 30 to 40, 45 to 30 and 8 to 6.
    for (float strength : {0.0f, -0.5f, -1e9f, NAN}) {
        const SynthParams m = fvx_patches::mutate(p, 12345, strength);
        SynthParams expected = p;
        expected.cutoff = 40;
        expected.osc1.fine = 30;
        expected.env_amt = 6;
        EXPECT_TRUE(m == expected) << strength;
    }
}

TEST(FvxMutate, SameInputsSameResult) {
    const SynthParams p = library("Showcase/Belliverse");
    for (float strength : {0.1f, 0.3f, 1.0f}) {
        EXPECT_TRUE(fvx_patches::mutate(p, 77, strength) == fvx_patches::mutate(p, 77, strength));
        EXPECT_TRUE(fvx_patches::mutate(p, 2, strength) == fvx_patches::mutate(p, 3, strength));  // 2 | 1 == 3
        // These seeds become 5 and 7 once the lowest bit is set, so the results must differ.
        EXPECT_FALSE(fvx_patches::mutate(p, 4, strength) == fvx_patches::mutate(p, 6, strength));
    }
    // Strength is capped at 1, so 4.0 gives the same result as 1.0.
    EXPECT_TRUE(fvx_patches::mutate(p, 9, 1.0f) == fvx_patches::mutate(p, 9, 4.0f));
    // Seed 0 becomes 1 by the same rule.
    EXPECT_TRUE(fvx_patches::mutate(p, 0, 0.3f) == fvx_patches::mutate(p, 1, 0.3f));
}

TEST(FvxMutate, StaysInsideItsRangesAndLeavesTheRestAlone) {
    for (const char* key : {"Classics/Init", "Bass/Acid Line", "Showcase/Fold Bass", "FX & Texture/Black Hole"}) {
        const SynthParams p = library(key);
        for (std::uint64_t seed = 1; seed < 400; seed += 7) {
            for (float strength : {0.1f, 0.3f, 1.0f}) {
                const SynthParams m = fvx_patches::mutate(p, seed * 0x9e3779b97f4a7c15ull, strength);
                const auto v = nudged(m);
                // The loop stops before the last entry, drift, which is checked on its own below.
                for (std::size_t i = 0; i + 1 < v.size(); ++i) {
                    if (i == v.size() - 2 && !p.fm_op.on) continue;  // the operator's amount is not touched
                    EXPECT_GE(v[i], ranges[i].lo) << key << " field " << i;
                    EXPECT_LE(v[i], ranges[i].hi) << key << " field " << i;
                }
                EXPECT_GE(v.back(), 0.0f);
                EXPECT_LE(v.back(), 1.0f);
                if (!p.fm_op.on) { EXPECT_EQ(m.fm_op.amount, p.fm_op.amount); }
                // Clearing the movable fields on both sides leaves only what mutate must not
                // touch.
                EXPECT_TRUE(without_nudged(m) == without_nudged(p)) << key;
            }
        }
    }
}

// At full strength the cutoff moves by at most √450 either way, and a small
// strength keeps every move small.
TEST(FvxMutate, StrengthScalesTheMoves) {
    SynthParams p{};
    // The cutoff range of 40 to 18000 spans a factor of 450, and full strength moves by up to half
    // of it on a log scale, about 21.2 times. From 1000 the low end is about 47, still inside the
    // range, while the high end is held at 18000, a factor of 18.
    p.cutoff = 1000;
    double widest = 1.0, narrowest = 1.0;
    for (std::uint64_t i = 1; i < 3000; ++i) {
        const std::uint64_t seed = i * 0x9e3779b97f4a7c15ull;  // clock-like seeds, spread over all bits
        const double f = fvx_patches::mutate(p, seed, 1.0f).cutoff / 1000.0;
        widest = std::max(widest, f);
        narrowest = std::min(narrowest, f);
        const SynthParams small = fvx_patches::mutate(p, seed, 0.1f);
        // The bounds are the strength times the width of the range: 0.1 x 0.9 = 0.09 here, and 0.1
        // x 60 = 6 for the fine tuning. The small extra terms allow for float rounding.
        EXPECT_LE(std::fabs(small.reso - p.reso), 0.09f + 1e-6f);
        EXPECT_LE(std::fabs(small.osc1.fine - p.osc1.fine), 6.0f + 1e-4f);
        // A tenth of the full log move is a factor of about 1.36, so the cutoff stays between
        // roughly 737 and 1357.
        EXPECT_LE(std::fabs(std::log(small.cutoff / 1000.0)), 0.05 * std::log(450.0) + 1e-6);
    }
    EXPECT_LE(widest, std::sqrt(450.0) * (1 + 1e-6));
    EXPECT_GE(narrowest, 1.0 / std::sqrt(450.0) * (1 - 1e-6));
    EXPECT_GT(widest, 10.0);  // the full range is used
    EXPECT_LT(narrowest, 0.1);
}

// Both patches get the same seeds and differ only in the operator's switch, so any difference in
// the results comes from the extra draw.
TEST(FvxMutate, OperatorAmountDrawOnlyWhenTheOperatorRuns) {
    SynthParams off{};
    SynthParams on{};
    on.fm_op.on = true;
    int drift_differs = 0;
    for (std::uint64_t i = 1; i < 50; ++i) {
        const std::uint64_t seed = i * 0x9e3779b97f4a7c15ull;
        const SynthParams a = fvx_patches::mutate(off, seed, 0.5f);
        const SynthParams b = fvx_patches::mutate(on, seed, 0.5f);
        const auto va = nudged(a), vb = nudged(b);
        // Entries 0 to 27 are drawn before the operator's amount, so the switch cannot affect
        // them.
        for (std::size_t i = 0; i < 28; ++i) EXPECT_EQ(va[i], vb[i]) << i;  // the same first 28 draws
        EXPECT_EQ(a.fm_op.amount, off.fm_op.amount);
        // Drift is drawn after the amount, so a running operator shifts it to a later draw.
        drift_differs += a.character.drift != b.character.drift;
    }
    // Two different draws can still end on the same drift, so the test asks for a difference in
    // more than 25 of the 49 seeds, not in all of them.
    EXPECT_GT(drift_differs, 25);
}

}  // namespace
