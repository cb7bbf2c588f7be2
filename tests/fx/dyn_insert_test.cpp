// The EQ, compressor and limiter inserts read their kept records like the file
// reader does, and refuse what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fx/dyn_insert.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

namespace {

// Round trip through the JSON text: the record is written, then parsed back, so a quiet reader
// gets what a saved document would hold. Both steps use EXPECT, so a failure is reported but the
// value parsed so far is still returned and the calling test runs on.
template <class T>
json::Value kept(const T& rec) {
    std::string text, err;
    EXPECT_TRUE(json::write_document(text, rec, false, &err)) << err;
    json::Value v;
    EXPECT_EQ(json::read_document(text, v), "");
    return v;
}

// Parses hand-written JSON, which lets a test leave out members or give them wrong types.
// read_document returns its error text, so an empty string means success.
json::Value kept_text(const std::string& text) {
    json::Value v;
    EXPECT_EQ(json::read_document(text, v), "");
    return v;
}

}  // namespace

TEST(DynInsert, QuietReadersAgreeWithTheFileReaders) {
    eq::Eq e = eq::Eq::defaults();
    e.hq = false;
    // The fractions set here (-3.5, 1234.5, 7.25) are exact in binary, so the exact comparison
    // below does not hinge on decimal rounding.
    e.out_db = -3.5f;
    e.bands[2] = {eq::Kind::HighShelf, false, 1234.5f, 7.25f, 2.0f, 3};
    eq::Eq got;
    // Room for the largest band count is set aside before the read, so adding bands up to
    // MAX_BANDS does not reallocate.
    got.bands.reserve(eq::EqState::MAX_BANDS);
    ASSERT_TRUE(dyn::read_eq_quiet(kept(e), got));
    EXPECT_EQ(got, e);

    comp::Comp c = comp::Comp::defaults();
    c.on = true;
    c.mode = comp::Mode::VariMu;
    c.sidechain = 42;
    c.sc_pad = 3;
    c.lookahead_ms = 2.5f;
    c.delta = true;
    comp::Comp cg;
    ASSERT_TRUE(dyn::read_comp_quiet(kept(c), cg));
    EXPECT_EQ(cg, c);
    // Only the required members: the rest takes a new compressor's values.
    ASSERT_TRUE(dyn::read_comp_quiet(
        kept_text(R"({"on":false,"threshold_db":-18,"ratio":3,"attack_ms":10,"release_ms":120,"makeup_db":0})"),
        cg));
    // cg still held the VariMu settings of the read before, so equality here also shows that
    // members left out are reset and do not keep their old values.
    EXPECT_EQ(cg, comp::Comp::defaults());
}

TEST(DynInsert, QuietReadersRefuseWhatTheFileReadersRefuse) {
    eq::Eq got;
    got.bands.reserve(eq::EqState::MAX_BANDS);
    comp::Comp cg;
    EXPECT_FALSE(dyn::read_eq_quiet(kept_text(R"({"on":true,"bands":[]})"), got));  // no out_db
    // The band has no slope.
    EXPECT_FALSE(dyn::read_eq_quiet(
        kept_text(R"({"on":true,"out_db":0,"bands":[{"kind":"Bell","on":true,"hz":1,"db":0,"q":1}]})"), got));
    // The band is complete, but its kind is not one the reader knows.
    EXPECT_FALSE(dyn::read_eq_quiet(
        kept_text(R"({"on":true,"out_db":0,"bands":[{"kind":"Notch","on":true,"hz":1,"db":0,"q":1,"slope":1}]})"),
        got));
    // The ratio is missing.
    EXPECT_FALSE(dyn::read_comp_quiet(
        kept_text(R"({"on":true,"threshold_db":-18,"attack_ms":10,"release_ms":120,"makeup_db":0})"), cg));
    // Every required member is present, but "on" is a string where a boolean is needed.
    EXPECT_FALSE(dyn::read_comp_quiet(kept_text(R"({"on":"yes","threshold_db":-18,"ratio":3,"attack_ms":10,)"
                                                R"("release_ms":120,"makeup_db":0})"),
                                      cg));
    EXPECT_FALSE(dyn::read_comp_quiet(kept_text("[1,2]"), cg));
}

TEST(DynInsert, LimiterReadsItsRecordAndRunsAsAnInsert) {
    fx_master::LimiterParams got;
    // Only the required members: the rest takes a new limiter's values.
    ASSERT_TRUE(dyn::read_limiter_quiet(
        kept_text(R"({"gain_db":0,"ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2})"), got));
    EXPECT_EQ(got, fx_master::LimiterParams{});
    // Optional members are read by name, and a member the reader does not know is skipped without
    // failing the read.
    ASSERT_TRUE(dyn::read_limiter_quiet(
        kept_text(R"({"gain_db":6,"ceiling_db":-0.5,"release_ms":80,"true_peak":false,"lookahead_ms":1.5,)"
                  R"("character":"Loud","lufs_reset":3,"dither":"Bits16Shaped","unknown":1})"),
        got));
    EXPECT_EQ(got.character, fx_master::LimitCharacter::Loud);
    EXPECT_EQ(got.dither, fx_master::LimitDither::Bits16Shaped);
    EXPECT_EQ(got.lufs_reset, 3u);
    EXPECT_FALSE(got.true_peak);
    // A limiter record may also be an array, read by position: gain 2, ceiling -3, release 100,
    // true peak on, look-ahead 4.
    ASSERT_TRUE(dyn::read_limiter_quiet(kept_text(R"([2,-3,100,true,4])"), got));
    EXPECT_EQ(got.ceiling_db, -3.0f);
    EXPECT_EQ(got.lookahead_ms, 4.0f);
    // In turn: look-ahead missing by name, the array one element short, an unknown character name,
    // and text in place of a number.
    for (const char* bad : {R"({"gain_db":0,"ceiling_db":-1,"release_ms":120,"true_peak":true})",
                            R"([0,-1,120,true])",
                            R"({"gain_db":0,"ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2,)"
                            R"("character":"Brickwall"})",
                            R"({"gain_db":"loud","ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2})"})
        EXPECT_FALSE(dyn::read_limiter_quiet(kept_text(bad), got)) << bad;

    insert::Fx fx = *insert::Fx::from_value(
        "Limiter", kept_text(R"({"gain_db":12,"ceiling_db":-1,"release_ms":120,"true_peak":true,"lookahead_ms":2})"));
    // 2 ms at 48 kHz is 96 frames of look-ahead; the limiter reports 15 more on top.
    EXPECT_EQ(insert::latency(fx, 48000), 111u);
    auto st = insert::build_state(fx, 48000, nullptr);
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st->kind(), "Limiter");
    std::vector<float> l(4800), r(4800);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = static_cast<float>(std::sin(0.13 * static_cast<double>(i)));
    st->process(fx, l.data(), r.data(), l.size(), 48000.0f, 120.0);
    // The ceiling of -1 dB is about 0.891 linear; the small margin allows for float rounding.
    for (float x : l) ASSERT_LE(std::abs(x), std::pow(10.0f, -1.0f / 20.0f) + 1e-6f);
    ASSERT_TRUE(st->gain_reduction().has_value());
    // A full-scale sine raised by 12 dB must come down about 13 dB to stay under -1 dB, so the
    // meter has to read well below -10.
    EXPECT_LT(*st->gain_reduction(), -10.0f);
    // Settings without the required members are no limiter's settings.
    std::string error;
    // On failure from_value returns an empty result and writes the reason to error, which must
    // name a missing member.
    EXPECT_FALSE(insert::Fx::from_value("Limiter", kept_text(R"({"gain_db":12})"), &error));
    EXPECT_NE(error.find("missing field `ceiling_db`"), std::string::npos) << error;
}
