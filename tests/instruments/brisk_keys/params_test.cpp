// The BriskKeys record: its written forms, the reader's defaults and
// errors, the factory sounds and the one-line summary.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "json/codec.hpp"
#include "json/json.hpp"

namespace {

using briskkeys::BriskKeysParams;

// Reads a text that must parse. The record starts with hardness 99, a value no default has, so a
// comparison of the result also shows that the reader sets fields the text leaves out instead of
// keeping what the caller's record held.
BriskKeysParams keys_reads(const std::string& text) {
    BriskKeysParams p;
    p.hardness = 99;
    const std::string err = briskkeys::parse_params(text, p);
    EXPECT_EQ(err, "") << text;
    return p;
}

// The error of a text that must not read; the record given stays as it was.
std::string keys_fails(const std::string& text) {
    BriskKeysParams p;
    // The marker shows a half-done read: in the repeated-hardness text the first value, 0.1, is
    // good and the error comes only at the second, yet 99 must still be here afterwards.
    p.hardness = 99;
    const std::string err = briskkeys::parse_params(text, p);
    EXPECT_FALSE(err.empty()) << text;
    EXPECT_EQ(p.hardness, 99) << "a failed read changed the record: " << text;
    return err;
}

}  // namespace

// An absent field takes the value of the first factory sound, not zero. Only the key differs: a
// text without one gives an empty patch, so the result is not taken for the factory sound itself.
TEST(KeysRecord, EmptyObjectAndEmptyArrayReadAsTheFirstSoundWithoutItsKey) {
    BriskKeysParams want = briskkeys::first();
    want.patch.clear();
    EXPECT_EQ(keys_reads("{}"), want);
    EXPECT_EQ(keys_reads("[]"), want);
}

TEST(KeysRecord, WrittenInFieldOrderAndReadBackIdentical) {
    BriskKeysParams p;
    p.patch = "Keys/My \"quoted\" sound";
    p.model = briskkeys::Model::Celesta;
    p.hardness = 3.0f;      // outside the engine's range: kept as it is
    p.volume_db = -80.0f;
    // About 13 float steps above 0.1f, so a writer that rounds to a few digits would fail the
    // exact comparison after reading back; 1/3 below tests the same.
    p.trem_rate = 0.1f + 1e-7f;
    p.autopan = false;
    p.detune = 1.0f / 3.0f;
    const std::string compact = briskkeys::to_json(p, false);
    EXPECT_EQ(compact.substr(0, 60), R"({"patch":"Keys/My \"quoted\" sound","model":"Celesta","hardn)");
    EXPECT_NE(compact.find(R"("hardness":3.0,)"), std::string::npos) << compact;
    // The closing brace in the pattern pins volume_db as the last field.
    EXPECT_NE(compact.find(R"("volume_db":-80.0})"), std::string::npos) << compact;
    EXPECT_NE(compact.find(R"("strike":0.4,"mechanics":0.35,)"), std::string::npos) << compact;
    EXPECT_NE(compact.find(R"("autopan":false,)"), std::string::npos) << compact;
    // The keys in declaration order, each once.
    const char* keys[] = {"patch", "model", "hardness", "dynamics", "strike", "mechanics", "decay", "detune",
                          "stiffness", "damper", "resonance", "stretch", "bell", "pickup", "bark", "body", "lid",
                          "tone", "width", "trem", "trem_rate", "autopan", "chorus", "phaser", "room", "size",
                          "volume_db"};
    // Each search starts just past the previous hit, so a key written earlier than its place in
    // the list is not found and the test stops there.
    std::size_t at = 0;
    for (const char* k : keys) {
        const std::size_t found = compact.find(std::string("\"") + k + "\":", at);
        ASSERT_NE(found, std::string::npos) << k;
        at = found + 1;
    }
    EXPECT_EQ(keys_reads(compact), p);
    const std::string pretty = briskkeys::to_json(p, true);
    EXPECT_NE(pretty.find("\n  \"model\": \"Celesta\""), std::string::npos) << pretty;
    EXPECT_EQ(keys_reads(pretty), p);
    // Writing what was read must give the same text again, so loading and saving a sound leaves
    // its file unchanged.
    EXPECT_EQ(briskkeys::to_json(keys_reads(pretty), true), pretty);
}

// The unknown value is nested on purpose: the reader has to step over the whole array, with the
// object inside it, to reach the end of the record.
TEST(KeysRecord, ObjectFormSkipsUnknownKeysAndRefusesRepeatedOnes) {
    const BriskKeysParams p = keys_reads(R"({"model":"Toy","extra":[1,{"a":[2,3]},"x"]})");
    BriskKeysParams want;
    want.model = briskkeys::Model::Toy;
    EXPECT_EQ(p, want);
    EXPECT_NE(keys_fails(R"({"hardness":0.1,"hardness":0.2})").find("duplicate field `hardness`"), std::string::npos);
}

// Elements are matched by position, in the order of the written fields: patch, model, hardness and
// so on. Moving a field in the record therefore changes the meaning of array texts.
TEST(KeysRecord, ArrayFormFillsTheMissingTailAndRefusesExtraElements) {
    const BriskKeysParams p = keys_reads(R"(["Mine","Reed",0.9])");
    BriskKeysParams want;
    want.patch = "Mine";
    want.model = briskkeys::Model::Reed;
    want.hardness = 0.9f;
    EXPECT_EQ(p, want);
    std::string full = R"(["",{"Clav":null})";
    // Two elements are already there, so i from 2 to 26 makes 27, one for each field. Position 21
    // is autopan, the one switch among the numbers, and needs true where the others take 0.5.
    for (int i = 2; i < 27; ++i) full += i == 21 ? ",true" : ",0.5";
    const BriskKeysParams all = keys_reads(full + "]");
    EXPECT_EQ(all.model, briskkeys::Model::Clav);
    EXPECT_EQ(all.volume_db, 0.5f);
    // One more element makes 28, one past the last field.
    keys_fails(full + ",0.5]");
}

TEST(KeysRecord, BadValuesFailTheWholeRecord) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {R"({"model":"Tine EP"})", "Grand"},  // a display name is no variant name; the error lists the names
        {R"({"model":"grand"})", "Celesta"},
        {R"({"model":{"Grand":1}})", ""},
        {R"({"autopan":1})", ""},
        {R"({"patch":3})", ""},
        {R"({"decay":"0.5"})", ""},
        {R"("Grand")", ""},
        {"null", ""},
        {"true", ""},
        {"4", ""},
    };
    for (const Case& c : cases) {
        const std::string err = keys_fails(c.text);
        // An empty expectation is found in any string, so those cases only ask for some error,
        // which keys_fails has already checked.
        EXPECT_NE(err.find(c.says), std::string::npos) << c.text << ": " << err;
    }
}

// JSON has no way to write NaN or infinity, so null stands in for them. One bad number then costs
// only its own field: decay keeps its 0.9.
TEST(KeysRecord, NonFiniteValuesSaveAsNullAndReadBackAsTheirDefaults) {
    BriskKeysParams p;
    p.hardness = std::numeric_limits<float>::quiet_NaN();
    p.room = std::numeric_limits<float>::infinity();
    p.volume_db = -std::numeric_limits<float>::infinity();
    p.decay = 0.9f;
    const std::string text = briskkeys::to_json(p, false);
    EXPECT_NE(text.find(R"("hardness":null)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("room":null)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("volume_db":null)"), std::string::npos) << text;
    const BriskKeysParams back = keys_reads(text);
    const BriskKeysParams d;
    EXPECT_EQ(back.hardness, d.hardness);
    EXPECT_EQ(back.room, d.room);
    EXPECT_EQ(back.volume_db, d.volume_db);
    EXPECT_EQ(back.decay, 0.9f);
    // The same in the array form.
    EXPECT_EQ(keys_reads(R"(["","Grand",null])").hardness, d.hardness);
}

TEST(KeysRecord, TravelsInsideTheInstrumentRecord) {
    BriskKeysParams p = briskkeys::presets()[19].params;
    p.volume_db = -3.5f;
    const instrument::Instrument inst = instrument::Instrument::of(p);
    std::string text;
    json::write_document(text, inst, true);
    // Searching backwards from position 0 can only match at the very start, so this checks how the
    // text begins.
    EXPECT_EQ(text.rfind("{\n  \"BriskKeys\": {\n    \"patch\": \"Factory/Reed Growl\"", 0), 0u) << text;
    instrument::Instrument back;
    ASSERT_EQ(json::read_document(text, back), "");
    // Must stop the test on failure, since the next line dereferences the record.
    ASSERT_TRUE(back.is<briskkeys::BriskKeysParams>());
    EXPECT_EQ(*back.record<briskkeys::BriskKeysParams>(), p);
    EXPECT_EQ(back, inst);
    std::string again;
    json::write_document(again, back, true);
    EXPECT_EQ(again, text);
    // A failure inside fails the instrument record.
    instrument::Instrument bad;
    EXPECT_NE(json::read_document(R"({"BriskKeys":{"model":"Organ"}})", bad), "");
}

TEST(KeysFactory, ThirtySoundsInCategoryOrderEachKeyedByItsName) {
    const auto rows = briskkeys::presets();
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_STREQ(rows.front().name, "Concert Grand");
    EXPECT_STREQ(rows.front().category, "Grand");
    EXPECT_STREQ(rows.back().name, "Broken Toy");
    EXPECT_STREQ(rows.back().category, "Bells");
    std::set<std::string> names;
    const char* order[] = {"Grand", "Upright", "Tine EP", "Reed EP", "Clav", "Bells"};
    // The position in the order only moves forward. A Grand sound after an Upright one would run
    // it to 6, past the end, and fail below.
    std::size_t cat = 0;
    for (const auto& r : rows) {
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        EXPECT_EQ(r.params.patch, std::string("Factory/") + r.name);
        while (cat < 6 && std::string(order[cat]) != r.category) ++cat;
        ASSERT_LT(cat, 6u) << r.name << " out of category order";
        // Celesta and Toy sounds share the category Bells, which is neither model's display name;
        // for the other models the two names agree.
        if (r.params.model != briskkeys::Model::Celesta && r.params.model != briskkeys::Model::Toy) {
            EXPECT_EQ(briskkeys::display_name(r.params.model), r.category) << r.name;
        }
        EXPECT_EQ(r.params.stretch, 0.5f) << r.name;
        EXPECT_EQ(r.params.volume_db, 0.0f) << r.name;
        EXPECT_EQ(r.params.autopan, std::string(r.name) != "Reed Tremolo") << r.name;
        // Every sound writes and reads back byte for byte.
        const std::string text = briskkeys::to_json(r.params, true);
        EXPECT_EQ(briskkeys::to_json(keys_reads(text), true), text) << r.name;
    }
    EXPECT_EQ(briskkeys::first(), rows.front().params);
    // A sample of the table's values.
    EXPECT_EQ(rows[1].params.hardness, 0.72f);
    EXPECT_EQ(rows[1].params.lid, 1.0f);
    EXPECT_EQ(rows[14].params.trem_rate, 4.2f);
    EXPECT_EQ(rows[25].params.damper, 0.0f);
    EXPECT_EQ(rows[29].params.detune, 1.0f);
    EXPECT_EQ(rows[7].params.size, 0.92f);
}

TEST(KeysFactory, SummariesNameTheModelAndTheEffectsInUse) {
    const auto rows = briskkeys::presets();
    auto by_name = [&](const char* n) {
        for (const auto& r : rows)
            if (std::string(r.name) == n) return r.params;
        // A lambda that returns a value cannot use the ASSERT macros, so an unknown name is
        // recorded as a failure and the default record goes back to the caller.
        ADD_FAILURE() << n;
        return BriskKeysParams{};
    };
    EXPECT_EQ(by_name("Concert Grand").detail(), "Grand \u00B7 Room 18%");
    EXPECT_EQ(by_name("Pop Stage Grand").detail(), "Grand \u00B7 Chorus \u00B7 Room 20%");
    EXPECT_EQ(by_name("Tine Tremolo").detail(), "Tine EP \u00B7 Auto-pan \u00B7 Room 15%");
    EXPECT_EQ(by_name("Reed Tremolo").detail(), "Reed EP \u00B7 Tremolo \u00B7 Room 14%");
    EXPECT_EQ(by_name("Clav Phaser").detail(), "Clav \u00B7 Phaser \u00B7 Room 10%");
    EXPECT_EQ(by_name("Glass Celesta").detail(), "Celesta \u00B7 Chorus \u00B7 Room 50%");
    BriskKeysParams p;
    // An effect must lie above 0.02 to be named.
    p.trem = p.chorus = p.phaser = p.room = 0.02f;  // at the threshold: left out
    EXPECT_EQ(p.detail(), "Grand");
    p.trem = 0.5f;
    p.autopan = false;
    EXPECT_EQ(p.detail(), "Grand \u00B7 Tremolo");
    // 0.125 is exact in binary, so this is a true half: 12.5 percent shows as 12, not 13.
    p.room = 0.125f;
    EXPECT_EQ(p.detail(), "Grand \u00B7 Tremolo \u00B7 Room 12%");
    p.room = 1.0f;
    p.model = briskkeys::Model::Toy;
    // The summary comes from the model and the effects; the key does not show in it.
    p.patch = "Mine/Whatever";
    EXPECT_EQ(p.detail(), "Toy \u00B7 Tremolo \u00B7 Room 100%");
}
