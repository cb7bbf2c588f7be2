// Glimmerloom's settings: the record in files, the numbered parameters, their
// display texts and the slot summary.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fx/glimmerloom/params.hpp"
#include "fx/insert.hpp"
#include "json/codec.hpp"

using glimmerloom::GlimmerloomParams;

namespace {

// A failed write is recorded with the writer's own error but does not stop the test. Whatever text
// was produced is still returned, so the caller's checks run on it too.
std::string text_of(const GlimmerloomParams& p, bool pretty = false) {
    std::string out, err;
    EXPECT_TRUE(json::write_document(out, p, pretty, &err)) << err;
    return out;
}

// Reads the record alone and inside an insert; both must agree.
std::string read(const std::string& text, GlimmerloomParams& out) {
    // The result of this first read is what the caller gets, both the error and the filled `out`.
    // The second read is only there for comparison.
    const std::string alone = json::read_document(text, out);
    insert::Fx fx;
    // The text is pasted in as a member's value, so it must be one complete JSON value. Broken
    // text then breaks the insert document as well.
    const std::string as_insert = json::read_document("{\"Glimmerloom\":" + text + "}", fx);
    // Only success or failure has to match. The wording of the two errors may differ because the
    // second reader meets the record one level deeper.
    EXPECT_EQ(alone.empty(), as_insert.empty()) << text;
    if (as_insert.empty()) {
        EXPECT_NE(fx.get<GlimmerloomParams>(), nullptr);
        if (const auto* g = fx.get<GlimmerloomParams>()) { EXPECT_EQ(*g, out); }
    }
    return alone;
}

}  // namespace

TEST(GlimmerRecord, WritesEveryNumberInOrderAndReadsBack) {
    GlimmerloomParams p;
    const std::string t = text_of(p);
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(t.rfind(R"({"glimmer":0.0,"shuttle":0.0,"order":0.0,"input_db":0.0,"gate_db":-96.0,"comp":0.25,)", 0), 0u);
    EXPECT_NE(t.find(R"("swell_ms":600.0,)"), std::string::npos);
    // The closing brace in the pattern shows that this is the last member written when no path is
    // set.
    EXPECT_NE(t.find(R"("odd_lowcut":80.0})"), std::string::npos);
    EXPECT_EQ(t.find("ir_file"), std::string::npos);  // absent: not written
    // Field n is parameter n, and the member order is the parameter order.
    std::size_t at = 0;
    for (std::size_t n = 0; n < glimmerloom::PARAM_COUNT; ++n) {
        // Each search starts where the previous key was found, so a key written out of order comes
        // back as npos. The quotes and the colon keep a short key such as `drive` from matching
        // inside `drive_type`.
        const std::size_t k = t.find(std::string("\"") + glimmerloom::PARAMS[n].key + "\":", at);
        // This must stop the test, since npos would otherwise become the next search's start.
        ASSERT_NE(k, std::string::npos) << n;
        at = k;
    }
    // Every value changed and a path: both layouts read back equal.
    for (std::size_t n = 0; n < glimmerloom::PARAM_COUNT; ++n) *glimmerloom::field(p, n) = 0.125f * n - 3.3f;
    // The numbers set just above run in steps of 0.125 from -3.3, so no two fields share a value
    // and a swapped pair would show in the comparison.
    p.ir_file = "/irs/a b.wav";
    for (bool pretty : {false, true}) {
        GlimmerloomParams back;
        ASSERT_EQ(read(text_of(p, pretty), back), "");
        EXPECT_EQ(back, p);
    }
    GlimmerloomParams neg;
    // The value lies far below the default of -96 and must come back as it is: reading does not
    // clamp.
    neg.gate_db = -200.0f;
    GlimmerloomParams back;
    ASSERT_EQ(read(text_of(neg), back), "");
    EXPECT_EQ(back.gate_db, -200.0f);
    EXPECT_NE(text_of(back).find(R"("gate_db":-200.0)"), std::string::npos);
}

TEST(GlimmerRecord, ReaderFormsAndFailures) {
    GlimmerloomParams p;
    ASSERT_EQ(read("{}", p), "");
    EXPECT_EQ(p, GlimmerloomParams{});
    // A null path means no path, and a whole number is accepted for a float field.
    ASSERT_EQ(read(R"({"ir_file":null,"amp":2})", p), "");
    EXPECT_FALSE(p.ir_file);
    EXPECT_EQ(p.amp, 2.0f);
    // Unknown members are skipped whatever they hold; the neighbours are read.
    ASSERT_EQ(read(R"({"glimmer":0.5,"x":{"a":[1,2]},"y":"s","z":[1],"w":3,"shuttle":0.25})", p), "");
    EXPECT_EQ(p.glimmer, 0.5f);
    EXPECT_EQ(p.shuttle, 0.25f);
    // Array form: one element sets the first field, the rest keep defaults.
    ASSERT_EQ(read("[0.7]", p), "");
    // `p` still held shuttle 0.25 from the read before. Equality with a record that differs from
    // the defaults only in `glimmer` therefore also proves that a read starts from defaults, not
    // from the old contents.
    GlimmerloomParams want;
    want.glimmer = 0.7f;
    EXPECT_EQ(p, want);
    // The 96 numbers come first and the path is element 97. The text keeps its trailing comma so
    // that the failing case below can add its own ending: there null fills the path and the 0 is
    // one element too many.
    std::string full = "[";
    for (int i = 0; i < 96; ++i) full += "1,";
    ASSERT_EQ(read(full + "\"/x.wav\"]", p), "");
    EXPECT_EQ(p.odd_lowcut, 1.0f);
    EXPECT_EQ(p.ir_file, std::optional<std::string>("/x.wav"));

    struct Bad {
        std::string text, error;
    };
    for (const Bad& b : {
             Bad{R"({"delay_ms":"420"})", "invalid type: string"},
             Bad{R"({"delay_ms":420,"delay_ms":400})", "duplicate field `delay_ms`"},
             Bad{R"({"ir_file":3})", "invalid type"},
             Bad{full + "null,0]", "trailing characters"},
             Bad{"\"x\"", "expected struct GlimmerloomParams"},
         }) {
        // A fresh record for each case keeps one failure from affecting the next. `read` also
        // checks that the same text fails inside an insert.
        GlimmerloomParams q;
        const std::string e = read(b.text, q);
        // A substring is enough, so the message may carry more detail, such as a position.
        EXPECT_NE(e.find(b.error), std::string::npos) << b.text << " -> " << e;
    }
}

TEST(GlimmerRecord, NumbersThatAreNotFiniteSaveAndOpenAsTheirDefaults) {
    GlimmerloomParams p;
    p.delay_ms = std::numeric_limits<float>::quiet_NaN();
    p.verb_decay = std::numeric_limits<float>::infinity();
    p.input_db = -std::numeric_limits<float>::infinity();
    p.glimmer = 0.75f;
    // JSON has no NaN or infinity, so the writer puts null and the reader turns null in a number
    // field into that field's default. Fields are compared singly because `p` itself holds a NaN,
    // which never equals anything.
    const std::string t = text_of(p);
    EXPECT_NE(t.find(R"("delay_ms":null)"), std::string::npos);
    for (const std::string& text : {t, text_of(p, true)}) {
        GlimmerloomParams back;
        ASSERT_EQ(read(text, back), "") << text;
        EXPECT_EQ(back.delay_ms, 420.0f);
        EXPECT_EQ(back.verb_decay, 3.5f);
        EXPECT_EQ(back.input_db, 0.0f);
        EXPECT_EQ(back.glimmer, 0.75f);
    }
    // The same in the array form, and inside a whole insert slot.
    GlimmerloomParams back;
    // The null still takes up its place: shuttle gets its default 0.0 and the 1 lands in the third
    // field, `order`.
    ASSERT_EQ(read("[0.5,null,1]", back), "");
    EXPECT_EQ(back.shuttle, 0.0f);
    EXPECT_EQ(back.order, 1.0f);
    insert::Insert slot;
    slot.fx = p;
    std::string doc;
    ASSERT_TRUE(json::write_document(doc, slot, false));
    insert::Insert slot_back;
    ASSERT_EQ(json::read_document(doc, slot_back), "");
    ASSERT_NE(slot_back.fx.get<GlimmerloomParams>(), nullptr);
    EXPECT_EQ(slot_back.fx.get<GlimmerloomParams>()->delay_ms, 420.0f);
}

TEST(GlimmerRecord, PathThatIsNotUtf8IsNotWritten) {
    GlimmerloomParams p;
    // The byte 0xFF cannot occur in UTF-8. `text_of` is not used here because it expects the write
    // to succeed.
    p.ir_file = std::string("/irs/\xff.wav");
    std::string out, err;
    EXPECT_FALSE(json::write_document(out, p, false, &err));
    EXPECT_NE(err.find("path contains invalid UTF-8 characters"), std::string::npos) << err;
}

TEST(GlimmerRecord, FreshRecordDiffersInSixNumbers) {
    const GlimmerloomParams d, f = GlimmerloomParams::fresh();
    // Keys are collected in parameter order, so the expected list must follow the table's order
    // too.
    std::vector<std::string> differ;
    for (std::size_t n = 0; n < glimmerloom::PARAM_COUNT; ++n)
        if (glimmerloom::value(d, n) != glimmerloom::value(f, n)) differ.push_back(glimmerloom::PARAMS[n].key);
    EXPECT_EQ(differ, (std::vector<std::string>{"amp", "amp_gain", "room", "mod_mix", "delay_mix", "verb_mix"}));
    EXPECT_EQ(f.amp, 1.0f);
    // A new insert of the kind starts from it.
    const auto fx = insert::Fx::of_kind("Glimmerloom");
    ASSERT_TRUE(fx && fx->get<GlimmerloomParams>());
    EXPECT_EQ(*fx->get<GlimmerloomParams>(), f);
    // The two escaped bytes are the UTF-8 middle dot. Amp 1 reads as Sparkle here, while the plain
    // defaults give Clean.
    EXPECT_EQ(fx->detail(), "Sparkle \xC2\xB7 Chorus \xC2\xB7 Tape \xC2\xB7 Hall");
}

TEST(GlimmerParams, TableAccessAndTexts) {
    GlimmerloomParams p;
    // Index 96 is one past the last parameter. Each accessor answers it with a neutral result:
    // zero, a null pointer or an empty text.
    EXPECT_EQ(glimmerloom::value(p, 96), 0.0f);
    EXPECT_EQ(glimmerloom::field(p, 96), nullptr);
    EXPECT_EQ(glimmerloom::show(96, 1.0f), "");
    *glimmerloom::field(p, 42) = 777.0f;
    EXPECT_EQ(p.delay_ms, 777.0f);
    for (std::size_t n = 0; n < glimmerloom::PARAM_COUNT; ++n) {
        const auto& row = glimmerloom::PARAMS[n];
        // Defaults are stated both in the table and in the struct, so a change to one needs the
        // same change in the other.
        EXPECT_EQ(row.def, glimmerloom::value(GlimmerloomParams{}, n)) << row.name;
        // A parameter with texts is a choice, and its upper limit must be the index of the last
        // text.
        if (!row.texts.empty()) { EXPECT_EQ(row.hi, static_cast<float>(row.texts.size() - 1)) << row.name; }
        EXPECT_EQ(glimmerloom::param_index(row.key), n);
    }
    struct Case {
        std::size_t n;
        float x;
        const char* text;
    };
    // Choices round and then clamp: for parameter 13, 2.5 becomes 3 (Edge), 2.4 becomes 2 (Clean)
    // and 9 stops at the last entry. Numbers pick their format from the raw value before rounding,
    // so 999.6 prints as "1000 ms" while 1000 switches to "1.00 s", and -89.6 prints as "-90 dB"
    // while -90 itself is Off.
    for (const Case& c : {Case{13, 2.5f, "Edge"}, Case{13, 2.4f, "Clean"}, Case{13, -1.0f, "Off"},
                          Case{13, 9.0f, "Crunch"}, Case{13, std::numeric_limits<float>::quiet_NaN(), "Off"},
                          Case{13, std::numeric_limits<float>::infinity(), "Crunch"},
                          Case{13, -std::numeric_limits<float>::infinity(), "Off"}, Case{4, -90.0f, "Off"},
                          Case{4, -89.6f, "-90 dB"}, Case{4, -30.0f, "-30 dB"}, Case{42, 999.6f, "1000 ms"},
                          Case{42, 1000.0f, "1.00 s"}, Case{42, 2000.0f, "2.00 s"}, Case{34, 0.999f, "1.00 Hz"},
                          Case{34, 1.0f, "1.0 Hz"}, Case{34, 0.03f, "0.03 Hz"}, Case{3, 0.0f, "+0.0 dB"},
                          Case{3, 12.0f, "+12.0 dB"}, Case{3, -6.5f, "-6.5 dB"}, Case{73, 1.5f, "150%"},
                          Case{6, 0.85f, "85%"}, Case{64, 9.0f, "Shuttle"}, Case{50, 3.5f, "3.5 s"},
                          Case{58, 120.0f, "120 Hz"}, Case{89, 19.0f, "Dark ravine"}})
        EXPECT_EQ(glimmerloom::show(c.n, c.x), c.text) << c.n << " " << c.x;
}

TEST(GlimmerParams, ChoiceIndexRoundsAndTakesNaNAndBelowZeroAsTheFirstAndInfinityAsTheLast) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float v;
        // `last` is the highest valid index, not the number of choices, so 0 means a single
        // choice.
        std::size_t last, want;
    };
    // Halves go up, so 2.5 gives 3 and not the even 2. Values such as 1e30 need a limit before
    // conversion, as a float too large for the integer type has no defined result.
    for (const Case& c : {Case{0.0f, 4, 0}, Case{0.49f, 4, 0}, Case{0.5f, 4, 1}, Case{2.5f, 4, 3}, Case{3.4f, 4, 3},
                          Case{4.0f, 4, 4}, Case{1e30f, 4, 4}, Case{-2.0f, 4, 0}, Case{-0.5f, 4, 0}, Case{inf, 4, 4},
                          Case{inf, 11, 11}, Case{-inf, 4, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 4, 0},
                          Case{-std::numeric_limits<float>::quiet_NaN(), 4, 0}, Case{7.0f, 0, 0}, Case{inf, 0, 0}})
        EXPECT_EQ(glimmerloom::choice(c.v, c.last), c.want) << c.v << " of " << c.last;
}

TEST(GlimmerParams, SummaryLine) {
    GlimmerloomParams p;
    EXPECT_EQ(p.detail(), "Clean \xC2\xB7 Chorus \xC2\xB7 Tape \xC2\xB7 Hall");
    p.mod_on = p.delay_on = p.verb_on = 0.0f;
    p.amp = 0.0f;
    EXPECT_EQ(p.detail(), "dry");
    // 0.4 rounds to choice 0, which is off, so the line stays "dry"; 0.5 rounds to 1 and names the
    // model.
    p.amp = 0.4f;
    EXPECT_EQ(p.detail(), "dry");
    p.amp = 0.5f;
    EXPECT_EQ(p.detail(), "Sparkle");
    // The sections are switched on in a different order from the one expected below, which shows
    // that the line has a fixed order of its own: drive, amp, odd space, lo-fi.
    p.odd_on = p.lofi_on = 1.0f;
    p.odd_ir = 19.0f;
    p.lofi_type = 1.0f;
    p.drive_on = 1.0f;
    p.drive_type = 3.0f;
    EXPECT_EQ(p.detail(), "Boost \xC2\xB7 Sparkle \xC2\xB7 Dark ravine \xC2\xB7 VHS");
}
