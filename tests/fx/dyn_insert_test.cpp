// The EQ and compressor inserts read their kept records like the file
// reader does, and refuse what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "fx/dyn_insert.hpp"
#include "fx/insert.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"

namespace {

template <class T>
json::Value kept(const T& rec) {
    std::string text, err;
    EXPECT_TRUE(json::write_document(text, rec, false, &err)) << err;
    json::Value v;
    EXPECT_EQ(json::read_document(text, v), "");
    return v;
}

json::Value kept_text(const std::string& text) {
    json::Value v;
    EXPECT_EQ(json::read_document(text, v), "");
    return v;
}

}  // namespace

TEST(DynInsert, QuietReadersAgreeWithTheFileReaders) {
    eq::Eq e = eq::Eq::defaults();
    e.hq = false;
    e.out_db = -3.5f;
    e.bands[2] = {eq::Kind::HighShelf, false, 1234.5f, 7.25f, 2.0f, 3};
    eq::Eq got;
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
    EXPECT_EQ(cg, comp::Comp::defaults());
}

TEST(DynInsert, QuietReadersRefuseWhatTheFileReadersRefuse) {
    eq::Eq got;
    got.bands.reserve(eq::EqState::MAX_BANDS);
    comp::Comp cg;
    EXPECT_FALSE(dyn::read_eq_quiet(kept_text(R"({"on":true,"bands":[]})"), got));  // no out_db
    EXPECT_FALSE(dyn::read_eq_quiet(
        kept_text(R"({"on":true,"out_db":0,"bands":[{"kind":"Bell","on":true,"hz":1,"db":0,"q":1}]})"), got));
    EXPECT_FALSE(dyn::read_eq_quiet(
        kept_text(R"({"on":true,"out_db":0,"bands":[{"kind":"Notch","on":true,"hz":1,"db":0,"q":1,"slope":1}]})"),
        got));
    EXPECT_FALSE(dyn::read_comp_quiet(
        kept_text(R"({"on":true,"threshold_db":-18,"attack_ms":10,"release_ms":120,"makeup_db":0})"), cg));
    EXPECT_FALSE(dyn::read_comp_quiet(kept_text(R"({"on":"yes","threshold_db":-18,"ratio":3,"attack_ms":10,)"
                                                R"("release_ms":120,"makeup_db":0})"),
                                      cg));
    EXPECT_FALSE(dyn::read_comp_quiet(kept_text("[1,2]"), cg));
}
