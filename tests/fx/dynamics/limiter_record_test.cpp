/*
 * Checks that limiter settings keep their values through JSON, both on their own and inside an
 * insert effect. The tests read short records over settings that already hold other values,
 * compare written text character for character, and write, read and rewrite each factory preset.
 * Preset names, order and a few values are pinned too.
 */
#include <gtest/gtest.h>

#include <string>

#include "fx/insert.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "json/codec.hpp"

namespace {

using fx_master::LimiterParams;

// Returns the reader's error message, which is empty when the text was accepted; `p` is
// overwritten in place.
std::string read(const std::string& text, LimiterParams& p) { return json::read_document(text, p); }

TEST(LimiterRecord, MembersLeftOutTakeANewLimitersValues) {
    LimiterParams p;
    // Start from values that are not the defaults: a reader that merely skipped absent members
    // would leave Loud and 0.3 behind and fail the comparison.
    p.character = fx_master::LimitCharacter::Loud;
    p.width = 0.3f;
    ASSERT_EQ(read(R"({"gain_db":0,"ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2})", p), "");
    EXPECT_EQ(p, LimiterParams{});
    // The values in the text equal the defaults, so whichever member is cut out, the result must
    // still equal a new record.
    for (const char* key : {"gain_db", "ceiling_db", "release_ms", "true_peak", "lookahead_ms"}) {
        std::string text = R"({"gain_db":0,"ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2})";
        const std::size_t at = text.find(std::string("\"") + key + "\"");
        const std::size_t end = text.find_first_of(",}", at);
        text.erase(at, end - at + (text[end] == ',' ? 1 : 0));
        // Cutting the last member stops at the closing brace and leaves `true,}`; the comma before
        // the brace has to go or the text is not valid JSON.
        if (text[text.size() - 2] == ',') text.erase(text.size() - 2, 1);
        p.width = 0.3f;
        EXPECT_EQ(read(text, p), "") << text;
        EXPECT_EQ(p, LimiterParams{}) << text;
    }
    p.width = 0.3f;
    // An array fills members by position: 1 is the gain, and the absent fifth element gives the
    // default look-ahead.
    EXPECT_EQ(read("[1,-1,120,true]", p), "");
    EXPECT_EQ(p.gain_db, 1.0f);
    EXPECT_EQ(p.lookahead_ms, LimiterParams{}.lookahead_ms);
    EXPECT_EQ(p.width, LimiterParams{}.width);
    EXPECT_EQ(read("[0,-1,120,true,2]", p), "");
    EXPECT_NE(read(R"({"gain_db":0,"ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2,)"
                   R"("character":"Brickwall"})",
                   p)
                  .find("unknown variant `Brickwall`, expected one of `Clean`, `Auto`, `Smooth`, `Loud`"),
              std::string::npos);
}

TEST(LimiterRecord, WrittenInMemberOrderAndReadBack) {
    LimiterParams p;
    p.lufs_reset = 7;
    p.dither = fx_master::LimitDither::Bits24;
    std::string text;
    ASSERT_TRUE(json::write_document(text, p, false));
    // Adding, moving or renaming a member, or changing a default, changes this text.
    EXPECT_EQ(text,
              R"({"gain_db":0.0,"ceiling_db":-1.0,"release_ms":120.0,"true_peak":true,"lookahead_ms":2.0,)"
              R"("character":"Auto","punch":0.0,"warmth":0.0,"glue":0.0,"tone_db":0.0,"width":1.0,)"
              R"("mono_bass_hz":0.0,"target_lufs":-14.0,"lufs_reset":7,"knee_db":1.0,"link":1.0,"dither":"Bits24"})");
    LimiterParams back;
    ASSERT_EQ(read(text, back), "");
    EXPECT_EQ(back, p);
    LimiterParams odd;
    odd.gain_db = -2.5f;
    odd.ceiling_db = -0.3f;
    EXPECT_EQ(odd.detail(), "-2.5 dB in, ceiling -0.3 dB, Auto");
}

TEST(LimiterRecord, FactoryPresets) {
    const auto all = fx_master::limiter_factory_presets();
    ASSERT_EQ(all.size(), 128u);
    EXPECT_EQ(all.front().name, "Streaming Master");
    EXPECT_EQ(all[1].name, "Streaming Master Harder");
    EXPECT_EQ(all[2].name, "Streaming Master Softer");
    EXPECT_EQ(all.back().name, "Sixteen Bit Export Punchy");
    EXPECT_EQ(all.back().category, "Broadcast");
    EXPECT_EQ(all.back().settings.dither, fx_master::LimitDither::Bits16Shaped);
    auto named = [&](const std::string& n) -> const LimiterParams& {
        for (const auto& p : all)
            if (p.name == n) return p.settings;
        // An unknown name fails the test but still returns a valid reference, so the remaining
        // checks run.
        ADD_FAILURE() << n;
        return all.front().settings;
    };
    EXPECT_EQ(named("Drum Smash Softer").gain_db, 5.0f);
    EXPECT_EQ(named("Maximum Harder").gain_db, 15.0f);
    EXPECT_EQ(named("Podcast Level Brighter").tone_db, 2.5f);
    EXPECT_EQ(named("Club Master Wide").width, 1.25f);
    // 0.9 has no exact float form, so a few units of rounding are allowed; the values above are
    // exact in binary.
    EXPECT_FLOAT_EQ(named("Drum Smash Punchy").punch, 0.9f);
    for (const auto& p : all) {
        EXPECT_TRUE(p.settings.true_peak) << p.name;
        EXPECT_EQ(p.settings.lufs_reset, 0u) << p.name;
        // Each one is stored and read back to the same bytes.
        const insert::Fx fx(p.settings);
        std::string text, again;
        ASSERT_TRUE(json::write_document(text, fx, true));
        insert::Fx back;
        ASSERT_EQ(json::read_document(text, back), "");
        ASSERT_TRUE(json::write_document(again, back, true));
        EXPECT_EQ(again, text) << p.name;
    }
}

}  // namespace
