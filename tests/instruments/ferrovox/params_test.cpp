// The Ferrovox patch record: the Init patch, equality, the written forms and
// the reader's defaults and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "instruments/ferrovox/params.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "json_values.hpp"

namespace {

using json::Value;
using synth::SynthParams;

// JSON has no number for either value, so the writer puts null in their place. A record holding a
// NaN also never equals itself, which is why the tests below compare against patched-up copies.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ------------------------------------------------------------ helpers

std::string compact(const SynthParams& p) { return synth::to_json(p, false); }

// The message of a text that must not read; the record given stays as it was.
std::string synth_fails(const std::string& text) {
    // The record starts as the Init patch with one field moved off its Init value of 3000. A
    // reader that filled or reset the caller's record before noticing the error would lose the
    // 1234. Only this field is watched, and the checks do not stop the test, so the message is
    // returned either way.
    SynthParams p = SynthParams::defaults();
    p.cutoff = 1234.0f;
    const std::string err = synth::from_json(text, p);
    EXPECT_FALSE(err.empty()) << text;
    EXPECT_EQ(p.cutoff, 1234.0f) << "a failed read changed the record: " << text;
    return err;
}

// Reads into a default-constructed record, which the Init test shows to equal the Init patch. Keys
// that are missing or null therefore end up with Init values. A failure is recorded but the record
// is still returned, so the caller's own checks run as well.
SynthParams synth_reads(const std::string& text) {
    SynthParams p;
    const std::string err = synth::from_json(text, p);
    EXPECT_EQ(err, "") << text;
    return p;
}

// The message without its place.
std::string message(const std::string& err) {
    const auto at = err.rfind(" at line ");
    return at == std::string::npos ? err : err.substr(0, at);
}

using jt::arr;
using jt::boolean;
using jt::null;
using jt::num;
using jt::obj;
using jt::str;

// Writes the compact form, keeping members in the order the tree holds them. Trees that are not
// valid records can be written too, which is how the failing inputs are made.
std::string text_of(const Value& v) {
    std::string s;
    EXPECT_TRUE(json::write_document(s, v, false));
    return s;
}

// The Init patch as an object tree whose members can be replaced by key.
struct Doc {
    // The tree from to_value has its keys in byte order, so a text made from a Doc starts with
    // "aenv" and not "osc1". Tests that need declaration order parse the compact text instead.
    Value root = synth::to_value(SynthParams::defaults());

    // The member at a dotted path ("osc1.level"); it must exist.
    Value& at(const std::string& path) {
        // Walks one key per turn. For "osc1.level" the first turn takes "osc1" (dot at 4) and
        // moves b to 5; the second finds no further dot, looks up "level" and returns it. Only
        // object members are searched, so a path cannot go through a list element.
        Value* v = &root;
        std::size_t b = 0;
        while (true) {
            const auto dot = path.find('.', b);
            const std::string key = path.substr(b, dot == std::string::npos ? std::string::npos : dot - b);
            Value* next = nullptr;
            for (auto& m : v->members)
                if (m.first == key) next = &m.second;
            // A reference has to be returned even here, so the root stands in once the failure is
            // recorded. This keeps a mistyped path from passing unnoticed.
            if (!next) {
                ADD_FAILURE() << "no member " << path;
                return root;
            }
            v = next;
            if (dot == std::string::npos) return *v;
            b = dot + 1;
        }
    }
    // Replaces a member that is already there; at() reports a failure for a new key. To test
    // unknown keys, the tests insert them into the finished text. Returning the Doc lets calls be
    // chained on a temporary.
    Doc& set(const std::string& path, Value v) {
        at(path) = std::move(v);
        return *this;
    }
    Doc& erase(const std::string& path) {
        // Splits at the last dot: "osc1.level" gives the parent "osc1" and the key "level", while
        // a path without a dot removes a member of the root.
        const auto dot = path.rfind('.');
        Value& parent = dot == std::string::npos ? root : at(path.substr(0, dot));
        const std::string key = dot == std::string::npos ? path : path.substr(dot + 1);
        // The size is taken first so that exactly one removal can be proved. Without that check a
        // misspelt key would leave the document whole, and a test of a missing field would be
        // reading a complete record.
        const auto before = parent.members.size();
        std::erase_if(parent.members, [&](const auto& m) { return m.first == key; });
        EXPECT_EQ(parent.members.size(), before - 1) << path;
        return *this;
    }
    std::string text() const { return text_of(root); }
};

// A patch that differs from Init in every sub-record.
SynthParams edited() {
    // Starts from the default record, so whatever is not assigned keeps its Init value. The brace
    // lists below are positional: they follow the member order of each sub-record, and swapping
    // two members of the same type there would compile and silently change what this patch holds.
    SynthParams p;
    p.osc1 = {synth::Wave::Table, 7.0f, -3.5f, 0.25f, 0.9f, 5, 0.625f};
    p.osc2.wave = synth::Wave::Hypersaw;
    p.sync = true;
    p.fm = 0.125f;
    p.sub = 0.3f;
    p.noise = 1e-7f;
    p.ring = 0.5f;
    p.hyper = 0.9f;
    p.mode = synth::FilterMode::Comb;
    p.cutoff = 880.5f;
    p.reso = 0.7f;
    p.drive = 0.35f;
    p.env_amt = -4.0f;
    p.key_track = 1.0f;
    p.vel_filter = 0.1f;
    p.fenv = {0.01f, 1.5f, 0.0f, 2.0f};
    p.aenv = {0.0005f, 10.0f, 1.0f, 0.005f};
    p.vel_amp = 0.0f;
    p.lfo1 = {synth::LfoShape::Random, 12.5f, 0.5f, 2.0f, 0.3f, 0.2f, true, 14, true, 1.5f};
    p.lfo2.shape = synth::LfoShape::Square;
    p.unison = 8;
    p.detune = 0.4f;
    p.spread = 1.0f;
    p.mono = true;
    p.legato = false;
    p.glide = 0.2f;
    p.bend_range = 12.0f;
    p.volume_db = -1.5f;
    p.fm_op = {true, 3.5f, 7.0f, 0.9f, 0.2f, synth::FmTarget::Osc2, {0.002f, 0.3f, 0.5f, 0.6f}, 0.75f};
    p.character = {0.1f, 0.2f, 0.3f, 0.4f};
    // Removing the second of six pedals makes the list length differ from Init and shifts the
    // later ones down. Indexes 2 and 3 below therefore mean the fourth and fifth pedals of the
    // Init patch.
    p.pedals.erase(p.pedals.begin() + 1);
    p.pedals[0].on = true;
    p.pedals[2].sync = true;
    p.pedals[3].kind = synthfx::PedalKind::Exciter;
    p.nebulo.on = true;
    p.nebulo.mode = nebulo::Mode::Shimmer;
    p.nebulo.decay = 8.0f;
    p.out = {0.5f, 80.0f, 12000.0f, 0.8f};
    // The source is the largest 64-bit unsigned value, 2^64 - 1. A double cannot hold it exactly,
    // so the round trip only succeeds if integers are read and written without passing through a
    // floating-point number.
    p.sc = {std::uint64_t{18446744073709551615ull}, std::uint8_t{38}, 1.0f, 300.0f, 6.0f, -2.0f, 0.5f, 3.0f, -0.5f, 0.25f};
    // The quote, the backslash and the newline must each be escaped in JSON, so the round trip
    // covers string escaping in both directions.
    p.patch = "Showcase/Bel\"li\\verse\n";
    p.osc3 = {synth::Wave::Pulse, -24.0f, 50.0f, 0.05f, 0.4f, 255, 1.0f};
    p.filter2 = {true, synth::FilterMode::Formant, 1500.0f, 0.6f, 0.2f, 3.0f, 0.5f, true};
    p.menv = {0.1f, 0.02f, 0.5f, 1.0f, 0.4f, 2.0f, -0.75f};
    p.matrix[3] = {true, modmatrix::Src::Lfo2, modmatrix::Dst::Cutoff2, -0.5f, modmatrix::Src::ModWheel};
    p.macros[1].name = "Brightness";
    p.macros[1].value = 0.75f;
    p.macros[1].links = {{modmatrix::Dst::Cutoff, 0.5f}, {modmatrix::Dst::Reverb, -1.0f}};
    // Leaves three macros. Like the shortened pedal list, this shows that a list which is present
    // replaces the Init list as a whole and is not merged into it or filled up to four.
    p.macros.pop_back();
    p.arp.on = true;
    p.arp.arp.style = midifx::ArpStyle::UpDown;
    p.arp.arp.distance = -12;
    p.arp.steps = 13;
    p.arp.pattern[4] = {false, true, true};
    // The last of the sixteen entries, beyond the 13 steps set above. The pattern keeps its full
    // length whatever the step count is, so this entry has to survive a round trip too.
    p.arp.pattern[15].accent = true;
    p.mpe = true;
    p.mpe_bend = 24.0f;
    p.quality = 2;
    return p;
}

// ------------------------------------------------------------ the Init patch

TEST(SynthInit, CompactTextOfTheInitPatch) {
    const SynthParams p = SynthParams::defaults();
    const std::string text = compact(p);
    const std::string head =
        R"({"osc1":{"wave":"Saw","semi":0.0,"fine":0.0,"pw":0.5,"level":0.8,"table":0,"pos":0.0},)"
        R"("osc2":{"wave":"Saw","semi":0.0,"fine":7.0,"pw":0.5,"level":0.6,"table":0,"pos":0.0},)"
        R"("sync":false,"fm":0.0,"sub":0.0,)";
    // Comparing a prefix pins the key order, the absence of spaces and the number forms: reals
    // keep a decimal point even when whole (0.0), while integers such as the table index have
    // none.
    EXPECT_EQ(text.substr(0, head.size()), head);
    // An absent optional is written as null and not left out, so the key set of a written patch
    // does not depend on its contents.
    EXPECT_NE(text.find(R"("sc":{"source":null,"pad":null,"attack":5.0,"release":160.0,"gain":0.0,)"
                        R"("cutoff":0.0,"duck":0.0,"pitch":0.0,"fm":0.0,"fx":0.0})"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("mode":"Lp24","cutoff":3000.0,)"), std::string::npos);
    EXPECT_NE(text.find(R"("volume_db":-6.0,)"), std::string::npos);
    EXPECT_NE(text.find(R"(,"patch":"",)"), std::string::npos);
    // The closing brace in the pattern also pins "quality" as the last key of the record.
    EXPECT_NE(text.find(R"("mpe":false,"mpe_bend":48.0,"quality":1})"), std::string::npos);

    ASSERT_EQ(p.pedals.size(), 6u);
    ASSERT_EQ(p.macros.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.macros[i].name, "Macro " + std::to_string(i + 1));
        EXPECT_EQ(p.macros[i].value, 0.0f);
        EXPECT_TRUE(p.macros[i].links.empty());
    }
    EXPECT_EQ(p.matrix.size(), 8u);
    for (const auto& s : p.matrix) EXPECT_EQ(s, modmatrix::Slot{});
    EXPECT_EQ(p.arp.pattern.size(), 16u);
    for (const auto& s : p.arp.pattern) EXPECT_EQ(s, (synth::ArpStep{true, false, false}));

    EXPECT_EQ(synth_reads(text), SynthParams::defaults());
    EXPECT_EQ(SynthParams::defaults(), SynthParams::defaults());
    // synth_reads depends on this equality, because it reads into a default-constructed record and
    // expects Init values wherever the text says nothing.
    EXPECT_EQ(SynthParams{}, SynthParams::defaults());
}

TEST(SynthInit, EveryKeyInDeclarationOrder) {
    const Value tree = [] {
        Value v;
        // The tree is parsed from the text on purpose: parsing keeps the members in document
        // order, whereas to_value would return them sorted and hide a change of order.
        json::read_document(compact(SynthParams::defaults()), v);
        return v;
    }();
    const std::vector<std::string> keys{
        "osc1",      "osc2",      "sync",    "fm",      "sub",     "noise",      "ring",     "hyper",  "mode",
        "cutoff",    "reso",      "drive",   "env_amt", "key_track", "vel_filter", "fenv",   "aenv",   "vel_amp",
        "lfo1",      "lfo2",      "unison",  "detune",  "spread",  "mono",       "legato",   "glide",  "bend_range",
        "volume_db", "fm_op",     "character", "pedals", "nebulo", "out",        "sc",       "patch",  "osc3",
        "filter2",   "menv",      "matrix",  "macros",  "arp",     "mpe",        "mpe_bend", "quality"};
    std::vector<std::string> got;
    for (const auto& m : tree.members) got.push_back(m.first);
    EXPECT_EQ(got, keys);
    // Ties the list above to the record, so a new field needs its key at the declared place in the
    // list. The position also matters to readers of the array form, where values are matched by
    // place.
    EXPECT_EQ(keys.size(), SynthParams::field_count);
}

// ------------------------------------------------------------ equality

TEST(SynthEquality, FieldByField) {
    const SynthParams a = edited();
    EXPECT_EQ(SynthParams(a), a);

    SynthParams nan = a;
    nan.cutoff = kNaN;
    EXPECT_NE(SynthParams(nan), nan);  // a NaN equals nothing, not even itself

    // Both zeros compare equal as floats, yet the sign is kept in the text. Equal records can
    // therefore have different texts, and comparing texts is the stricter test.
    SynthParams zero = a, minus_zero = a;
    zero.glide = 0.0f;
    minus_zero.glide = -0.0f;
    EXPECT_EQ(zero, minus_zero);
    EXPECT_NE(compact(zero).find(R"("glide":0.0,)"), std::string::npos);
    EXPECT_NE(compact(minus_zero).find(R"("glide":-0.0,)"), std::string::npos);

    // An absent source is absent, whatever was stored before.
    SynthParams was = a, never = a;
    // One optional is filled and then emptied, the other only emptied. They must compare equal, so
    // equality may not look at a value left over from before the reset.
    was.sc.source = 77;
    was.sc.source.reset();
    never.sc.source.reset();
    EXPECT_EQ(was, never);
    // Zero is a valid source and distinct from none, so presence must be tested on the optional
    // itself and not on its value.
    SynthParams present0 = never;
    present0.sc.source = 0;
    EXPECT_NE(present0, never);
    EXPECT_NE(compact(present0).find(R"("sc":{"source":0,)"), std::string::npos);
    EXPECT_NE(compact(never).find(R"("sc":{"source":null,)"), std::string::npos);

    SynthParams other_key = a;
    other_key.patch += "x";
    EXPECT_NE(other_key, a);
    SynthParams swapped = a;
    // The order of the pedals is part of the patch. The two exchanged here do differ, since
    // edited() switched on the first one.
    std::swap(swapped.pedals[0], swapped.pedals[1]);
    EXPECT_NE(swapped, a);

    // An emptied list must be written as [] and not dropped: a missing "pedals" key reads as the
    // six Init pedals, so leaving it out would bring them back on opening.
    SynthParams no_pedals = SynthParams::defaults();
    no_pedals.pedals.clear();
    EXPECT_NE(no_pedals, SynthParams::defaults());
    EXPECT_NE(compact(no_pedals).find(R"("pedals":[],)"), std::string::npos);
}

// ------------------------------------------------------------ written forms

TEST(SynthText, RoundTripsCompactAndIndented) {
    for (const SynthParams& p : {SynthParams::defaults(), edited()}) {
        for (bool pretty : {false, true}) {
            const std::string text = synth::to_json(p, pretty);
            const SynthParams back = synth_reads(text);
            EXPECT_EQ(back, p) << text;
            // Writing the result again catches what record equality lets through, such as a zero
            // that lost its sign.
            EXPECT_EQ(synth::to_json(back, pretty), text);
        }
        // Both forms hold the same document.
        EXPECT_EQ(synth_reads(synth::to_json(p, true)), synth_reads(synth::to_json(p, false)));
    }
}

TEST(SynthText, IndentedLayout) {
    // Emptying the pedals brings the layout of an empty list into the text: it stays on one line,
    // while a filled list such as the matrix puts each element on lines of its own, two spaces
    // deeper per level.
    SynthParams p = SynthParams::defaults();
    p.pedals.clear();
    const std::string text = synth::to_json(p, true);
    const std::string head =
        "{\n"
        "  \"osc1\": {\n"
        "    \"wave\": \"Saw\",\n"
        "    \"semi\": 0.0,\n"
        "    \"fine\": 0.0,\n"
        "    \"pw\": 0.5,\n"
        "    \"level\": 0.8,\n"
        "    \"table\": 0,\n"
        "    \"pos\": 0.0\n"
        "  },\n"
        "  \"osc2\": {\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\n  \"pedals\": [],\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"matrix\": [\n    {\n      \"on\": false,\n"), std::string::npos);
    EXPECT_NE(text.find("\n  \"macros\": [\n    {\n      \"name\": \"Macro 1\",\n      \"value\": 0.0,\n"
                        "      \"links\": []\n    },\n"),
              std::string::npos);
    // The text ends at the closing brace, with no newline after it.
    const std::string tail = "\n  \"mpe_bend\": 48.0,\n  \"quality\": 1\n}";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(text.find('\t'), std::string::npos);
}

// Non-finite reals are written as null and read back as the value the field
// had before reading: the Init value of that field.
TEST(SynthText, NonFiniteValuesSaveAndOpen) {
    // Starting from edited() matters for the fields compared with Init below: cutoff, for example,
    // was 880.5 before it became NaN, so getting 3000 back shows that the Init value was used.
    SynthParams p = edited();
    p.cutoff = kNaN;
    p.glide = kInf;
    p.osc3.semi = -kInf;     // a required member of a record that is itself optional
    p.lfo2.rate = kNaN;      // a required member of lfo2
    p.fm_op.env.s = kInf;
    p.sc.attack = kNaN;
    p.menv.curve = kNaN;
    p.nebulo.mix = kNaN;     // records of other parts
    p.matrix[0].amount = kInf;
    p.macros[0].value = kNaN;
    p.arp.arp.gate = kNaN;

    const SynthParams init = SynthParams::defaults();
    for (bool pretty : {false, true}) {
        const std::string text = synth::to_json(p, pretty);
        EXPECT_NE(text.find(pretty ? "\"cutoff\": null" : "\"cutoff\":null"), std::string::npos);
        const SynthParams back = synth_reads(text);
        EXPECT_EQ(back.cutoff, init.cutoff);
        EXPECT_EQ(back.glide, init.glide);
        EXPECT_EQ(back.osc3.semi, init.osc3.semi);
        EXPECT_EQ(back.lfo2.rate, init.lfo2.rate);
        EXPECT_EQ(back.fm_op.env.s, init.fm_op.env.s);
        EXPECT_EQ(back.sc.attack, init.sc.attack);
        EXPECT_EQ(back.menv.curve, init.menv.curve);
        EXPECT_EQ(back.nebulo.mix, init.nebulo.mix);
        // For these three only finiteness is required here; the exact values they fall back to are
        // not pinned by this test.
        EXPECT_TRUE(std::isfinite(back.matrix[0].amount));
        EXPECT_TRUE(std::isfinite(back.macros[0].value));
        EXPECT_TRUE(std::isfinite(back.arp.arp.gate));
        // Everything else came back as written.
        SynthParams expect = p;
        // p still holds the NaNs and infinities and could never equal a record that was read. Each
        // field made non-finite above takes the value read back, and the final comparison then
        // covers all the rest. A field added to the first list must be added here as well.
        expect.cutoff = back.cutoff;
        expect.glide = back.glide;
        expect.osc3.semi = back.osc3.semi;
        expect.lfo2.rate = back.lfo2.rate;
        expect.fm_op.env.s = back.fm_op.env.s;
        expect.sc.attack = back.sc.attack;
        expect.menv.curve = back.menv.curve;
        expect.nebulo.mix = back.nebulo.mix;
        expect.matrix[0].amount = back.matrix[0].amount;
        expect.macros[0].value = back.macros[0].value;
        expect.arp.arp.gate = back.arp.arp.gate;
        EXPECT_EQ(back, expect);
    }
}

TEST(SynthText, NumbersBeyondTheFloatRangeStayFinite) {
    // Both numbers fit a double but not a float, whose largest value is about 3.4028235e38. They
    // are clamped to the nearest finite end, keeping the sign, instead of becoming infinite. A
    // number too large even for a double, such as 1e999, is an error instead, as the message tests
    // show.
    const auto big = synth_reads(Doc().set("cutoff", num("1e300")).set("glide", num("-4e38")).text());
    EXPECT_EQ(big.cutoff, std::numeric_limits<float>::max());
    EXPECT_EQ(big.glide, -std::numeric_limits<float>::max());
    // As a double this decimal lies slightly above the largest float, so it checks that the edge
    // itself reads as that float.
    EXPECT_EQ(synth_reads(Doc().set("cutoff", num("3.4028235e38")).text()).cutoff, std::numeric_limits<float>::max());
    // Smaller than the least positive float, so it becomes zero without an error.
    EXPECT_EQ(synth_reads(Doc().set("cutoff", num("1e-50")).text()).cutoff, 0.0f);
}

// ------------------------------------------------------------ defaults on reading

TEST(SynthRead, TheLastSixteenKeysMayBeMissing) {
    Doc d;
    for (const char* k : {"fm_op", "character", "pedals", "nebulo", "out", "sc", "patch", "osc3", "filter2", "menv",
                          "matrix", "macros", "arp", "mpe", "mpe_bend", "quality"})
        d.erase(k);
    // A value other than Init's in a key that remains shows that the text was really read and that
    // the filled-in defaults did not overwrite it.
    d.set("cutoff", num("500.0"));
    SynthParams expect = SynthParams::defaults();
    expect.cutoff = 500.0f;
    const SynthParams p = synth_reads(d.text());
    EXPECT_EQ(p, expect);
    EXPECT_EQ(p.pedals.size(), 6u);
    EXPECT_EQ(p.macros.size(), 4u);
    EXPECT_EQ(p.mpe_bend, 48.0f);
    EXPECT_EQ(p.quality, 1);
}

TEST(SynthRead, SubRecordDefaults) {
    const SynthParams init = SynthParams::defaults();
    struct Case {
        const char* key;
        Value value;
    };
    // Records every key of which may be missing read as their Init values
    // from an empty object and from an empty array.
    for (const char* key : {"fm_op", "character", "out", "sc", "filter2", "menv", "arp"}) {
        for (const Value& empty : {obj({}), arr({})}) {
            const SynthParams p = synth_reads(Doc().set(key, empty).text());
            EXPECT_EQ(p, init) << key << " " << text_of(empty);
        }
    }
    // Optional members of records that also have required ones.
    SynthParams p = synth_reads(Doc().erase("osc1.table").erase("osc1.pos").set("osc2.table", num("3")).text());
    EXPECT_EQ(p.osc1.table, 0);
    EXPECT_EQ(p.osc1.pos, 0.0f);
    EXPECT_EQ(p.osc2.table, 3);
    p = synth_reads(Doc().erase("lfo2.sync").erase("lfo2.div").erase("lfo2.retrig").erase("lfo2.fade").text());
    EXPECT_EQ(p.lfo2, init.lfo2);
    // In array form only trailing optional members can be left out. These are the six required
    // values, so sync, div, retrig and fade take their defaults: false, 6, false and 0.
    p = synth_reads(Doc().set("lfo1", arr({str("Saw"), num("1"), num("0"), num("0"), num("0"), num("0")})).text());
    EXPECT_EQ(p.lfo1, (synth::Lfo{synth::LfoShape::Saw, 1.0f, 0, 0, 0, 0, false, 6, false, 0.0f}));
    // Steps of the pattern.
    std::vector<Value> steps(16, obj({}));
    // A step given in part fills the rest from a default step: as an object by key, as an array by
    // position. [true,true] sets the first two flags and leaves the third false.
    steps[2] = obj({{"on", boolean(false)}});
    steps[3] = arr({boolean(true), boolean(true)});
    p = synth_reads(Doc().set("arp", obj({{"pattern", arr(steps)}})).text());
    EXPECT_EQ(p.arp.pattern[2], (synth::ArpStep{false, false, false}));
    EXPECT_EQ(p.arp.pattern[3], (synth::ArpStep{true, true, false}));
    EXPECT_EQ(p.arp.pattern[0], synth::ArpStep{});
    // The object held only "pattern", so the step count comes from its default of 8 and not from
    // the 16 entries given.
    EXPECT_EQ(p.arp.steps, 8);
    // The side chain: a null source with a pad.
    p = synth_reads(Doc().set("sc", obj({{"source", null()}, {"pad", num("3")}})).text());
    EXPECT_FALSE(p.sc.source);
    EXPECT_EQ(p.sc.pad, std::optional<std::uint8_t>(3));
    EXPECT_EQ(p.sc.attack, 5.0f);
    // Empty lists stay empty.
    p = synth_reads(Doc().set("pedals", arr({})).set("macros", arr({})).text());
    EXPECT_TRUE(p.pedals.empty());
    EXPECT_TRUE(p.macros.empty());
}

TEST(SynthRead, FormsThatRead) {
    // Keys in any order, unknown keys skipped (twice, deep ones included),
    // whole numbers for reals, enumerations as objects.
    const SynthParams p = synth_reads(Doc()
                                    .set("cutoff", num("3000"))
                                    .set("mode", obj({{"Hp", null()}}))
                                    .text()
                                    .insert(1, R"("Osc1":[1,{"a":[2,[3]]}],"zz":1,"zz":{"b":null},)"));
    EXPECT_EQ(p.cutoff, 3000.0f);
    EXPECT_EQ(p.mode, synth::FilterMode::Hp);
    // The plain string and the one-key object give the same record, and the skipped keys left no
    // trace. One of those was "Osc1", so key names are matched with regard to case.
    EXPECT_EQ(synth_reads(Doc().set("mode", str("Hp")).text()), p);

    // Four numbers make an envelope.
    EXPECT_EQ(synth_reads(Doc().set("fenv", arr({num("1"), num("2"), num("0.5"), num("3")})).text()).fenv,
              (synth::Adsr{1.0f, 2.0f, 0.5f, 3.0f}));

    // The whole record as an array of its first 28 values.
    Value in_order;
    // Values in an array are matched by position, so they must come in declaration order; parsing
    // the compact text provides it, while to_value would sort them by key.
    json::read_document(compact(edited()), in_order);
    Value list = arr({});
    // Items 0 to 27 are osc1 to volume_db, the required fields. The sixteen optional ones after
    // them must come back as Init, which is what the assignments below build.
    for (std::size_t i = 0; i < 28; ++i) list.items.push_back(in_order.members[i].second);
    SynthParams expect = edited();
    const SynthParams init = SynthParams::defaults();
    expect.fm_op = init.fm_op;
    expect.character = init.character;
    expect.pedals = init.pedals;
    expect.nebulo = init.nebulo;
    expect.out = init.out;
    expect.sc = init.sc;
    expect.patch = init.patch;
    expect.osc3 = init.osc3;
    expect.filter2 = init.filter2;
    expect.menv = init.menv;
    expect.matrix = init.matrix;
    expect.macros = init.macros;
    expect.arp = init.arp;
    expect.mpe = init.mpe;
    expect.mpe_bend = init.mpe_bend;
    expect.quality = init.quality;
    EXPECT_EQ(synth_reads(text_of(list)), expect);
    // All 44 values.
    Value all = arr({});
    for (const auto& m : in_order.members) all.items.push_back(m.second);
    EXPECT_EQ(synth_reads(text_of(all)), edited());
}

// ------------------------------------------------------------ messages

TEST(SynthRead, MessagesForValuesThatDoNotFit) {
    const std::string variants = "`Lp24`, `Lp12`, `Bp`, `Hp`, `Notch`, `Ladder`, `Acid`, `Formant`, `Comb`";
    // Empty objects are complete matrix slots, so only the count is wrong in the cases that use
    // these lists. Seven are reported as a wrong length, but with nine the reader stops after the
    // eighth and complains about what follows.
    std::vector<Value> seven(7, obj({})), nine(9, obj({}));
    struct Case {
        std::string text;
        std::string message;
    };
    // The first missing field in declaration order is named: with volume_db and mono both gone it
    // is mono. For integer fields, a whole number out of range is an invalid value, while anything
    // written with a point or exponent is an invalid type, even when whole: 1e2 is reported as
    // `100.0`.
    const std::vector<Case> cases{
        {"{}", "missing field `osc1`"},
        {Doc().erase("osc1").text().insert(1, R"("Osc1":{},)"), "missing field `osc1`"},
        {Doc().erase("volume_db").erase("mono").text(), "missing field `mono`"},
        {Doc().set("fm_op", null()).text(), "invalid type: null, expected struct FmOp"},
        {Doc().set("osc1", num("5")).text(), "invalid type: integer `5`, expected struct Osc"},
        {Doc().set("fenv", str("x")).text(), "invalid type: string \"x\", expected struct Adsr"},
        {Doc().set("cutoff", str("loud")).text(), "invalid type: string \"loud\", expected f32"},
        {Doc().set("cutoff", boolean(true)).text(), "invalid type: boolean `true`, expected f32"},
        {Doc().set("unison", num("300")).text(), "invalid value: integer `300`, expected u8"},
        {Doc().set("unison", num("2.0")).text(), "invalid type: floating point `2.0`, expected u8"},
        {Doc().set("unison", num("1e2")).text(), "invalid type: floating point `100.0`, expected u8"},
        {Doc().set("unison", num("-1")).text(), "invalid value: integer `-1`, expected u8"},
        {Doc().set("unison", arr({})).text(), "invalid type: sequence, expected u8"},
        {Doc().set("sync", num("1")).text(), "invalid type: integer `1`, expected a boolean"},
        {Doc().set("legato", null()).text(), "invalid type: null, expected a boolean"},
        {Doc().set("patch", num("5")).text(), "invalid type: integer `5`, expected a string"},
        {Doc().set("sc.source", num("-1")).text(), "invalid value: integer `-1`, expected u64"},
        {Doc().set("sc.source", num("1.5")).text(), "invalid type: floating point `1.5`, expected u64"},
        {Doc().set("sc.pad", num("256")).text(), "invalid value: integer `256`, expected u8"},
        {Doc().set("mode", str("hp")).text(), "unknown variant `hp`, expected one of " + variants},
        {Doc().set("mode", num("3")).text(), "expected value"},
        {Doc().set("mode", arr({str("Hp")})).text(), "expected value"},
        {Doc().set("mode", null()).text(), "expected value"},
        {Doc().set("mode", obj({{"Hp", num("1")}})).text(), "invalid type: integer `1`, expected unit"},
        {Doc().set("mode", obj({})).text(), "expected value"},
        {Doc().set("mode", obj({{"Hp", null()}, {"Bp", null()}})).text(), "expected value"},
        {Doc().set("mode", obj({{"hp", null()}})).text(), "unknown variant `hp`, expected one of " + variants},
        {Doc().set("osc1.wave", str("Square")).text(),
         "unknown variant `Square`, expected one of `Saw`, `Pulse`, `Triangle`, `Sine`, `Hypersaw`, `Table`"},
        {Doc().set("lfo1.shape", str("Tri")).text(),
         "unknown variant `Tri`, expected one of `Sine`, `Triangle`, `Saw`, `Square`, `Random`"},
        {Doc().set("fm_op.target", str("All")).text(), "unknown variant `All`, expected one of `Osc1`, `Osc2`, `Both`"},
        {Doc().set("fenv", arr({num("1"), num("2"), num("3")})).text(),
         "invalid length 3, expected struct Adsr with 4 elements"},
        {Doc().set("osc1", arr({})).text(), "invalid length 0, expected struct Osc with 7 elements"},
        {Doc().set("lfo1", arr({str("Saw"), num("1")})).text(), "invalid length 2, expected struct Lfo with 10 elements"},
        {Doc().set("fenv", arr({num("1"), num("2"), num("3"), num("4"), num("5")})).text(), "trailing characters"},
        {Doc().erase("osc1.level").text(), "missing field `level`"},
        {Doc().erase("osc1.level").erase("osc1.pw").text(), "missing field `pw`"},
        {Doc().erase("lfo2.amp").text(), "missing field `amp`"},
        {Doc().set("matrix", arr(seven)).text(), "invalid length 7, expected an array of length 8"},
        {Doc().set("matrix", arr(nine)).text(), "trailing characters"},
        {Doc().set("matrix", obj({})).text(), "invalid type: map, expected an array of length 8"},
        {Doc().set("arp.pattern", arr({})).text(), "invalid length 0, expected an array of length 16"},
        {Doc().set("pedals", obj({})).text(), "invalid type: map, expected a sequence"},
        {Doc().set("pedals", null()).text(), "invalid type: null, expected a sequence"},
        {Doc().set("macros", str("")).text(), "invalid type: string \"\", expected a sequence"},
        {Doc().set("arp.steps", num("16.5")).text(), "invalid type: floating point `16.5`, expected u8"},
        {Doc().set("quality", num("-0.5")).text(), "invalid type: floating point `-0.5`, expected u8"},
    };
    // Each case goes through synth_fails, so it also checks that the failed read left the record
    // alone.
    for (const auto& c : cases) EXPECT_EQ(message(synth_fails(c.text)), c.message) << c.text;
}

TEST(SynthRead, MessagesForTextThatIsNoJson) {
    const std::string init = compact(SynthParams::defaults());
    // Without its braces the member list can be wrapped again with something broken after it. The
    // required fields are all present then, so the message comes from the broken part and not from
    // a missing field.
    const std::string body = init.substr(1, init.size() - 2);  // the members without braces
    struct Case {
        std::string text;
        std::string message;
    };
    // The 60-character cut ends right after the key "level" in osc1, before its colon, hence the
    // message about an object; it depends on the exact length of the Init text. A repeated key is
    // an error only when the record knows it: unknown keys may repeat, as FormsThatRead shows.
    const std::vector<Case> cases{
        {"", "EOF while parsing a value"},
        {"   ", "EOF while parsing a value"},
        {"{", "EOF while parsing an object"},
        {"[", "EOF while parsing a list"},
        {R"({"osc1":)", "EOF while parsing a value"},
        {init.substr(0, 60), "EOF while parsing an object"},
        {"{" + body + ",}", "trailing comma"},
        {R"([{"wave":"Saw","semi":0,"fine":0,"pw":0,"level":0},])", "trailing comma"},
        {"{" + body + " \"x\":1}", "expected `,` or `}`"},
        {R"({"osc1" {}})", "expected `:`"},
        {"{" + body + ",7:1}", "key must be a string"},
        {R"({"osc1":{"wave":"Saw","semi":-,"fine":0}})", "invalid number"},
        {R"({"osc1":{"wave":"Saw","semi":1e999,"fine":0}})", "number out of range"},
        {R"({"osc1":{"wave":"Saw","semi":01}})", "invalid number"},
        {R"({"osc1":{"wave":"Saw","semi":0,"semi":0}})", "duplicate field `semi`"},
        {"{" + body + ",\"cutoff\":3000.0}", "duplicate field `cutoff`"},
        {"{" + body + ",\"zz\":[1 2]}", "expected `,` or `]`"},
        {"{" + body + ",\"zz\":tru}", "expected ident"},
        {init + "x", "trailing characters"},
        {init + " {}", "trailing characters"},
        {"x", "expected value"},
    };
    for (const auto& c : cases) EXPECT_EQ(message(synth_fails(c.text)), c.message) << c.text;

    // White space may surround the record.
    EXPECT_EQ(synth_reads(" \n\t" + init + "\r\n "), SynthParams::defaults());

    // Deep nesting fails with a message, not a crash: an unknown key's value
    // still counts against the nesting allowance of 128 levels.
    std::string deep = "{\"zz\":" + std::string(200, '[') + std::string(200, ']') + "," + body + "}";
    EXPECT_EQ(message(synth_fails(deep)), "recursion limit exceeded");
    // One hundred lists inside the record's own object stay under the allowance, so the same shape
    // with less depth reads normally. Together the two texts show that depth alone caused the
    // failure.
    std::string fits = "{\"zz\":" + std::string(100, '[') + std::string(100, ']') + "," + body + "}";
    EXPECT_EQ(synth_reads(fits), SynthParams::defaults());
}

TEST(SynthRead, PlacesInMessages) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Lines and columns count from 1 and name the last character read. In {"osc1":5} the 5 is the
    // ninth character; null on the second line ends at column 15; a duplicate is placed at the
    // closing quote of the repeated key, and a short array or a missing field at the closing
    // bracket.
    const std::vector<Case> cases{
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"osc1":5})", "invalid type: integer `5`, expected struct Osc at line 1 column 9"},
        {"{\n  \"fm_op\": null\n}", "invalid type: null, expected struct FmOp at line 2 column 15"},
        {"{\n  \"fm_op\": {}\n}", "missing field `osc1` at line 3 column 1"},
        {"{\n\"osc1\": {\"wave\": \"Saw\", \"wave\": 1}}", "duplicate field `wave` at line 2 column 30"},
        {"{\"osc1\": [\"Saw\", 1, 2]\n}", "invalid length 3, expected struct Osc with 7 elements at line 1 column 22"},
    };
    // The whole message is compared here, without message(), because the place is what is being
    // tested.
    for (const auto& c : cases) EXPECT_EQ(synth_fails(c.text), c.error) << c.text;
}

TEST(SynthRead, WholeRecordAsAnArray) {
    Value in_order;
    json::read_document(compact(SynthParams::defaults()), in_order);
    // Builds the array form from the first n values in declaration order; n may not exceed the 44
    // members.
    auto first = [&](std::size_t n) {
        Value list = arr({});
        for (std::size_t i = 0; i < n; ++i) list.items.push_back(in_order.members[i].second);
        return list;
    };
    EXPECT_EQ(synth_reads(text_of(first(28))), SynthParams::defaults());
    // The 28th value, volume_db, is the last required one, so 27 values are too few. The message
    // still names the full count of 44, not the least number that would be accepted.
    EXPECT_EQ(message(synth_fails(text_of(first(27)))), "invalid length 27, expected struct SynthParams with 44 elements");
    Value too_many = first(44);
    too_many.items.push_back(num("0"));
    EXPECT_EQ(message(synth_fails(text_of(too_many))), "trailing characters");
}

// ------------------------------------------------------------ value tree

TEST(SynthTree, KeysSortedAndRealsWidened) {
    SynthParams p = SynthParams::defaults();
    p.out.lpf = kInf;
    p.sc.pad = 3;
    const Value tree = synth::to_value(p);
    // Every object of the tree keeps its keys in byte order.
    std::vector<const Value*> todo{&tree};
    std::size_t objects = 0;
    while (!todo.empty()) {
        // The walk keeps its own list of nodes still to visit. The order of visits does not
        // matter, because each object's keys are checked on their own, and the pointers stay valid
        // because the tree is not changed.
        const Value* v = todo.back();
        todo.pop_back();
        if (v->kind == Value::Kind::Object) {
            ++objects;
            // Starting at 1 lets objects with no member or one member pass without comparing. The
            // strict comparison also rules out a key that occurs twice.
            for (std::size_t i = 1; i < v->members.size(); ++i)
                EXPECT_LT(v->members[i - 1].first, v->members[i].first);
            for (const auto& m : v->members) todo.push_back(&m.second);
        }
        if (v->kind == Value::Kind::Array)
            for (const auto& e : v->items) todo.push_back(&e);
    }
    // Guards the walk itself: if it stopped near the root, the order checks would pass while
    // having looked at almost nothing.
    EXPECT_GT(objects, 40u);
    EXPECT_EQ(tree.members.front().first, "aenv");
    EXPECT_EQ(tree.members[1].first, "arp");
    EXPECT_EQ(tree.members[2].first, "bend_range");

    // The tree is put into a Doc only to look members up by dotted path.
    Doc d;
    d.root = tree;
    // In the tree a float is widened to double before it is printed, so 0.2f shows the digits of
    // its nearest float value. The text form writes floats in their short form, such as 0.8 for a
    // level. Values a float holds exactly, like 3000.0, look the same in both.
    EXPECT_EQ(d.at("reso").text, "0.20000000298023224");
    EXPECT_EQ(d.at("fenv.s").text, "0.30000001192092896");
    EXPECT_EQ(d.at("cutoff").text, "3000.0");
    EXPECT_EQ(d.at("unison").text, "1");
    EXPECT_EQ(d.at("arp.arp.distance").text, "12");
    EXPECT_EQ(d.at("out.lpf").kind, Value::Kind::Null);
    EXPECT_EQ(d.at("sc.source").kind, Value::Kind::Null);
    EXPECT_EQ(d.at("sc.pad").text, "3");
    EXPECT_EQ(d.at("mode").text, "Lp24");
    EXPECT_EQ(d.at("nebulo.mode").text, "Hall");
    EXPECT_EQ(d.at("matrix").items.size(), 8u);
    EXPECT_EQ(d.at("arp.pattern").items.size(), 16u);
}

TEST(SynthTree, RoundTripAndMessages) {
    for (const SynthParams& p : {SynthParams::defaults(), edited()}) {
        SynthParams back;
        // Success is the empty string, as with from_json.
        EXPECT_EQ(synth::from_value(synth::to_value(p), back), "");
        EXPECT_EQ(back, p);
    }

    Value in_order;
    json::read_document(compact(SynthParams::defaults()), in_order);
    Value list45 = arr({});
    for (const auto& m : in_order.members) list45.items.push_back(m.second);
    // One value more than the record has fields. The tree reader names the length of such a list,
    // where the text reader reports trailing characters, and its errors carry no line or column.
    list45.items.push_back(num("1"));
    std::vector<Value> nine(9, obj({}));

    struct Case {
        Value tree;
        std::string error;
    };
    const std::vector<Case> cases{
        {obj({}), "missing field `osc1`"},
        {list45, "invalid length 45, expected fewer elements in array"},
        {Doc().set("fenv", arr({num("1"), num("2"), num("3"), num("4"), num("5"), num("6")})).root,
         "invalid length 6, expected fewer elements in array"},
        {Doc().set("matrix", arr(nine)).root, "invalid length 9, expected fewer elements in array"},
        {Doc().set("mode", obj({{"Hp", null()}, {"Bp", null()}})).root,
         "invalid value: map, expected map with a single key"},
        {Doc().set("mode", obj({})).root, "invalid value: map, expected map with a single key"},
        {Doc().set("mode", num("3")).root, "invalid type: integer `3`, expected string or map"},
        {Doc().set("mode", obj({{"Hp", num("1")}})).root, "invalid type: integer `1`, expected unit"},
        {Doc().set("cutoff", str("x")).root, "invalid type: string \"x\", expected f32"},
        {Doc().set("pedals", arr({obj({})})).root, "missing field `kind`"},
    };
    for (const auto& c : cases) {
        SynthParams p = SynthParams::defaults();
        // Serves the same purpose as in synth_fails: a value away from Init that a failed read
        // must leave in place.
        p.cutoff = 99.0f;
        EXPECT_EQ(synth::from_value(c.tree, p), c.error) << text_of(c.tree);
        EXPECT_EQ(p.cutoff, 99.0f);
    }
    // The enumeration as a one-key object reads as from text.
    SynthParams hp;
    EXPECT_EQ(synth::from_value(Doc().set("mode", obj({{"Hp", null()}})).root, hp), "");
    EXPECT_EQ(hp.mode, synth::FilterMode::Hp);
}

// Sub-records read on their own (other instruments hold envelopes and filter
// modes) by the same rules.
TEST(SynthRead, SubRecordsOnTheirOwn) {
    synth::Adsr env{1, 2, 0.5f, 3};
    // The null leaves s at the 0.5 set above, so the fallback is whatever the target holds before
    // the read, and not a fixed default. Patches fall back to Init values only because they are
    // read into a record that starts as Init.
    EXPECT_EQ(json::read_document(R"({"a":0.1,"d":0.2,"s":null,"r":0.4})", env), "");
    EXPECT_EQ(env, (synth::Adsr{0.1f, 0.2f, 0.5f, 0.4f}));  // null keeps the value held
    EXPECT_EQ(json::read_document(R"([1,2,3])", env), "invalid length 3, expected struct Adsr with 4 elements at line 1 column 7");
    // The three numbers were valid by themselves, yet none of them reached the envelope: a failed
    // read changes nothing here either.
    EXPECT_EQ(env, (synth::Adsr{0.1f, 0.2f, 0.5f, 0.4f}));
    synth::FilterMode m = synth::FilterMode::Lp24;
    EXPECT_EQ(json::read_document(R"({"Ladder":null})", m), "");
    EXPECT_EQ(m, synth::FilterMode::Ladder);
    std::string out;
    json::write_document(out, synth::FilterMode::Formant, false);
    EXPECT_EQ(out, "\"Formant\"");
}

}  // namespace

namespace {

// The arpeggiator's record inside a patch is the one a track's MIDI effect
// chain holds: the same text written, and the same text read back.
TEST(SynthArp, TheRecordReadsAndWritesAsInAChainEntry) {
    midifx::Arp a;
    a.style = midifx::ArpStyle::Diverge;
    a.sync = false;
    a.div = midifx::Div::Eighth;
    a.feel = midifx::Feel::Triplet;
    a.hz = 0.1f;
    a.steps = 3;
    a.distance = -7;
    a.swing = 0.66f;
    a.retrigger = midifx::Retrig::Beat;
    a.vel_fixed = true;
    a.vel = 1;
    a.hold = true;
    std::string record, entry;
    ASSERT_TRUE(json::write_document(record, a, false));
    // A chain entry is a pair of a flag and an effect, written as a two-element array. The effect
    // is an object whose single key names its kind and whose value is the record.
    ASSERT_TRUE(json::write_document(entry, std::pair<bool, midifx::MidiFx>{true, midifx::MidiFx{a}}, false));
    // The expected text is built from the record written on its own, so the two forms must agree
    // byte for byte, key order and number forms included.
    EXPECT_EQ(entry, R"([true,{"Arpeggiator":)" + record + "}]");
    SynthParams p = SynthParams::defaults();
    p.arp.arp = a;
    EXPECT_NE(compact(p).find(R"("arp":{"on":false,"arp":)" + record + ","), std::string::npos) << compact(p);
    // read back from the chain entry's text, keys in another order and one unknown
    Value from_entry;
    // Reading into a plain value keeps each key, the unknown "color" too. It is therefore still in
    // the patch text made below, and it is the arpeggiator's own reader that has to skip it.
    ASSERT_EQ(json::read_document(R"({"hold":true,"vel":1,"color":3,"vel_fixed":true,"retrigger":"Beat","swing":0.66,)"
                                  R"("distance":-7,"steps":3,"hz":0.1,"feel":"Triplet","div":"Eighth","sync":false,)"
                                  R"("style":"Diverge"})",
                                  from_entry),
              "");
    EXPECT_EQ(synth_reads(Doc().set("arp.arp", from_entry).text()).arp.arp, a);
    // and what fails in a chain entry fails here too
    EXPECT_EQ(message(synth_fails(Doc().set("arp.arp", obj({{"steps", num("256")}})).text())),
              "invalid value: integer `256`, expected u8");
    // Variant names are matched with regard to case, so "quarter" is unknown although `Quarter` is
    // in the list.
    EXPECT_EQ(message(synth_fails(Doc().set("arp.arp", obj({{"div", str("quarter")}})).text())),
              "unknown variant `quarter`, expected one of `Whole`, `Half`, `Quarter`, `Eighth`, `Sixteenth`, `ThirtySecond`");
}

}  // namespace
