// The BriskBass record: its written forms, what the reader takes and refuses,
// the factory sounds and their summaries, the string display words.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

#include "instruments/brisk_strings/bass_params.hpp"

namespace {

using briskbass::BriskBassParams;
using briskbass::Strings;
using briskbass::Technique;

// The placeholder key shows that a read replaces the record instead of merging into it: reading
// "{}" must leave an empty patch, not "unchanged". A failed read only records an expectation, so
// the caller still gets a record back and its own checks run too.
BriskBassParams bass_reads(const std::string& text) {
    BriskBassParams p;
    p.patch = "unchanged";
    const std::string err = briskbass::parse_params(text, p);
    EXPECT_EQ(err, "") << text;
    return p;
}

// Returns the error text so a caller can also look for words in it. Only the patch field is
// compared afterwards, as the sign that the refused text left the caller's record alone.
std::string bass_fails(const std::string& text) {
    BriskBassParams p;
    p.patch = "unchanged";
    const std::string err = briskbass::parse_params(text, p);
    EXPECT_FALSE(err.empty()) << text;
    EXPECT_EQ(p.patch, "unchanged") << "a failed read changed the record: " << text;
    return err;
}

}  // namespace

TEST(BassParams, EmptyFormsReadAsTheFirstFactorySoundWithoutItsKey) {
    for (const char* text : {"{}", "[]"}) {
        BriskBassParams p = bass_reads(text);
        EXPECT_EQ(p.patch, "");
        // The defaults carry an empty key while the factory sound has its own, so the key is
        // filled in by hand before the whole records are compared.
        p.patch = "Factory/Studio Finger";
        EXPECT_TRUE(p.eq(briskbass::first())) << text;
    }
    // Legato is on by default, so a written false shows that the key is really taken while the
    // fields left out keep their defaults.
    const BriskBassParams off = bass_reads(R"({"legato":false})");
    EXPECT_FALSE(off.legato);
    EXPECT_EQ(off.amp, briskbass::AmpKind::Tube);
    EXPECT_EQ(off.cab, briskbass::BassCab::FourTen);
    EXPECT_FALSE(off.five);
}

TEST(BassParams, FormsAndRefusals) {
    // The array form goes by position: patch, technique, strings, five. A short array is accepted,
    // and the fields after its end keep their defaults, here legato on and a 60 ms slide.
    const BriskBassParams a = bass_reads(R"(["x","Slap","Fretless",true])");
    EXPECT_EQ(a.patch, "x");
    EXPECT_EQ(a.technique, Technique::Slap);
    EXPECT_EQ(a.strings, Strings::Fretless);
    EXPECT_TRUE(a.five);
    EXPECT_TRUE(a.legato);
    EXPECT_EQ(a.slide_ms, 60.0f);
    // An enum may also be written as an object with the name as its single key and null as its
    // value.
    EXPECT_EQ(bass_reads(R"({"amp":{"Grind":null}})").amp, briskbass::AmpKind::Grind);
    // An unknown key is skipped together with its whole nested value, and reading goes on with the
    // keys after it.
    EXPECT_EQ(bass_reads(R"({"other":{"a":[1,{"b":null}]},"tone":0.2})").tone, 0.2f);
    // The reader does not clamp: numbers far outside a sensible setting arrive in the record
    // exactly as written.
    const BriskBassParams wild = bass_reads(R"({"slide_ms":5000,"volume_db":-80,"sustain":2})");
    EXPECT_EQ(wild.slide_ms, 5000.0f);
    EXPECT_EQ(wild.volume_db, -80.0f);
    EXPECT_EQ(wild.sustain, 2.0f);
    std::string twenty_nine = "[\"\"";
    for (int i = 0; i < 28; ++i) twenty_nine += i == 0 ? ",\"Finger\"" : i == 1 ? ",\"Round\"" : ",0";
    twenty_nine += "]";
    bass_fails(twenty_nine);
    // Among these are a repeated key, summary labels used as names ("DI", "Roundwound"), a number
    // for a switch, a name in the wrong case, and top-level values that are neither object nor
    // array.
    for (const char* text : {R"({"tone":0.1,"tone":0.2})", R"({"amp":"DI"})", R"({"strings":"Roundwound"})",
                             R"({"five":1})", R"({"technique":"finger"})", "null", "7", R"("BriskBass")"})
        bass_fails(text);
    EXPECT_NE(bass_fails(R"({"amp":"DI"})").find("Vintage"), std::string::npos) << "the error lists the names";
}

TEST(BassParams, NonFiniteValuesSaveAsNullAndReadBackAsTheirDefaults) {
    BriskBassParams p = briskbass::presets()[4].params;
    p.tension = std::numeric_limits<float>::quiet_NaN();
    p.volume_db = std::numeric_limits<float>::infinity();
    const std::string text = briskbass::to_json(p, true);
    EXPECT_NE(text.find("\"tension\": null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"volume_db\": null"), std::string::npos);
    // A null number is no error when read; it stands for the field's default, so one bad value
    // does not cost the user the whole sound. Slap, which is not the default technique, shows that
    // the other fields survive.
    const BriskBassParams back = bass_reads(text);
    EXPECT_EQ(back.tension, 0.35f);
    EXPECT_EQ(back.volume_db, 0.0f);
    EXPECT_EQ(back.technique, Technique::Slap);
}

TEST(BassParams, FactorySoundsRoundTripByteForByteAndSummarise) {
    const auto rows = briskbass::presets();
    // This has to stop the test on a mismatch, because the loop below uses the row number to index
    // the ten expected summaries.
    ASSERT_EQ(rows.size(), 10u);
    const char* want[] = {
        "Finger · Roundwound · Tube", "Finger · Flatwound · Vintage", "Finger · Roundwound · DI",
        "Pick · Roundwound · Tube",   "Slap · Roundwound · DI",       "Finger · Fretless · DI",
        "Pick · Roundwound · Grind",  "Pick · Roundwound · Tube",     "Finger · Roundwound · DI",
        "Finger · Flatwound · Vintage",
    };
    std::set<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(row.params.patch, std::string("Factory/") + row.name);
        EXPECT_EQ(row.params.detail(), want[i]) << row.name;
        // Only the five-string sound has the B string, only Slap Funk changes
        // the tension, only Fretless Mwah the slide time.
        EXPECT_EQ(row.params.five, i == 8) << row.name;
        EXPECT_EQ(row.params.tension != 0.35f, i == 4) << row.name;
        EXPECT_EQ(row.params.slide_ms != 60.0f, i == 5) << row.name;
        for (bool pretty : {false, true}) {
            const std::string text = briskbass::to_json(row.params, pretty);
            BriskBassParams back;
            // Text to record to text: the record comparison catches a lost or altered field, and
            // the second write catches any change in the bytes. A failed read ends the test, since
            // the comparisons after it would mean nothing.
            ASSERT_EQ(briskbass::parse_params(text, back), "") << row.name;
            EXPECT_TRUE(back.eq(row.params)) << row.name;
            EXPECT_EQ(briskbass::to_json(back, pretty), text) << row.name;
        }
    }
    BriskBassParams odd;
    odd.technique = Technique::Slap;
    odd.strings = Strings::Flat;
    odd.amp = briskbass::AmpKind::Grind;
    // A changed tone leaves no trace in the summary, which here names just the technique, strings
    // and amp.
    odd.tone = 0.0f;
    EXPECT_EQ(odd.detail(), "Slap \u00B7 Flatwound \u00B7 Grind");
}

TEST(BassParams, StringDisplayWords) {
    EXPECT_EQ(briskbass::unpack_shown(briskbass::silent_word), (briskbass::Shown{-1, 0.0f}));
    // A negative fret gives the silent word whatever the level, so the 0.3 is dropped.
    EXPECT_EQ(briskbass::pack_shown(-1, 0.3f), briskbass::silent_word);
    EXPECT_EQ(briskbass::unpack_shown(briskbass::pack_shown(7, 0.5f)), (briskbass::Shown{7, 0.5f}));
}
